// Variant conversions, Currency arithmetic and the calendar of TDateTime.
#include "core/SysUtils.h"
#include "core/Variant.h"
#include "core/uBaseClass.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <vector>

using namespace kv;

// Empty and Null part ways on conversion, so callers must not treat them as one. Empty converts
// quietly to 0, empty text and false. Null gives empty text but raises EVariantError for a number,
// a currency, a date or a Boolean.
TEST(Variant, UnassignedAndNullStayApart) {
    Variant empty, null = Variant::Null();
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_TRUE(null.IsNull());
    EXPECT_NE(empty, null);
    EXPECT_EQ(empty.ToInt64(), 0);
    EXPECT_EQ(empty.ToString(), QString());
    EXPECT_FALSE(empty.ToBool());
    EXPECT_EQ(null.ToString(), QString());
    EXPECT_THROW(null.ToInt64(), EVariantError);
    EXPECT_THROW(null.ToCurrency(), EVariantError);
    EXPECT_THROW(null.ToDateTime(), EVariantError);
    EXPECT_THROW(null.ToBool(), EVariantError);
}

// Each value is read as text, integer and double. The integer is rounded half to even, not
// truncated: 2.5 gives 2, 3.5 gives 4. A date follows the same rule on its day number: 15:00 is
// 15/24 = 0.625 of a day, so 42208.625 becomes 42209, the day after. True counts as -1.
TEST(Variant, ConversionTable) {
    struct Row {
        const char* name;
        Variant value;
        QString text;
        int64_t integer;
        double real;
    } rows[] = {
        {"int", Variant(42), u"42"_qs, 42, 42},
        {"true", Variant(true), u"True"_qs, -1, -1},
        {"double half to even", Variant(2.5), u"2.5"_qs, 2, 2.5},
        {"currency", Variant(Currency::FromRaw(123450)), u"12.345"_qs, 12, 12.345},
        {"currency half to even", Variant(Currency::FromRaw(35000)), u"3.5"_qs, 4, 3.5},
        {"text int", Variant(u"-17"), u"-17"_qs, -17, -17},
        {"text float", Variant(u" 3.75 "), u" 3.75 "_qs, 4, 3.75},
        {"date", Variant(EncodeDateTime(2015, 7, 23, 15, 0, 0, 0)), u"2015-07-23 15:00:00"_qs, 42209,
         42208.625},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Text comes back untouched, blanks included, although the numeric conversions of the same
        // " 3.75 " ignore the blanks.
        EXPECT_EQ(row.value.ToString(), row.text);
        EXPECT_EQ(row.value.ToInt64(), row.integer);
        EXPECT_DOUBLE_EQ(row.value.ToDouble(), row.real);
    }
}

// Raw counts ten-thousandths, so 12345678901234.5678 is 123456789012345678. That is beyond 2^53,
// where a double no longer holds every integer, so a detour through double would lose the last
// digits. The tie rule sees the decimal text itself: 0.00005 is exactly half a raw unit and goes
// to 0, whereas the double written 0.00005 goes to 1.
TEST(Variant, TextToCurrencyIsExact) {
    struct Row {
        const char16_t* text;
        int64_t raw;
    } rows[] = {
        {u"12345678901234.5678", 123456789012345678},
        {u"922337203685477.5807", 9223372036854775807},
        {u"-922337203685477.5808", -9223372036854775807 - 1},
        {u" 0.00005 ", 0}, // ties of the text go to even
        {u"True", -10000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(QString::fromUtf16(row.text).toStdString());
        EXPECT_EQ(Variant(row.text).ToCurrency().Raw(), row.raw);
    }
    // One raw unit above the largest int64. The same digits with a minus sign are the smallest
    // int64 and convert in the table above.
    EXPECT_THROW(Variant(u"922337203685477.5808").ToCurrency(), EVariantError);
}

TEST(Variant, ImpossibleConversionsRaise) {
    // The whole text must be a number; a valid start such as "12" is not enough.
    EXPECT_THROW(Variant(u"12a").ToInt64(), EVariantError);
    EXPECT_THROW(Variant(u"abc").ToDouble(), EVariantError);
    EXPECT_THROW(Variant(u"not a date").ToDateTime(), EVariantError);
    EXPECT_THROW(Variant(u"{nope}").ToGUID(), EVariantError);
    EXPECT_THROW(Variant(1e30).ToCurrency(), EVariantError);
    // 2^62 fits an int64 but not an int, so narrowing has to raise instead of dropping the high
    // bits.
    EXPECT_THROW(Variant(int64_t(1) << 62).ToInt(), EVariantError);
    constexpr TGUID g = TGUID::FromLiteral("{FE1EAC36-498F-4F8C-BF06-47A5D6746E51}");
    EXPECT_EQ(Variant(g.ToString()).ToGUID(), g);
    EXPECT_EQ(Variant(u"2016-02-29 08:30:05").ToDateTime(), EncodeDateTime(2016, 2, 29, 8, 30, 5, 0));
}

// A product of two raws carries the scale twice and is divided by 10000 once: 15 * 1000 = 15000
// gives 1.5, which goes to the even 2, and 5 * 1000 gives 0.5, which goes to 0. Among doubles only
// exact binary fractions can be true ties, hence 1/32 (312.5 to 312) and 3/32 (937.5 to 938).
TEST(Currency, ProductsAndDoublesRoundHalfToEven) {
    struct Row {
        const char* name;
        Currency got;
        int64_t raw;
    } rows[] = {
        // A double rounds once, from its exact binary value scaled in extended precision:
        // 0.00005 lies just above the tie, 0.00035 just below it.
        {"double 0.00005 up", Currency::FromDouble(0.00005), 1},
        {"double -0.00005 down", Currency::FromDouble(-0.00005), -1},
        {"double 0.00035 down", Currency::FromDouble(0.00035), 3},
        {"double 1/32 exact tie to even 312", Currency::FromDouble(0.03125), 312},
        {"double 3/32 exact tie to even 938", Currency::FromDouble(0.09375), 938},
        {"double -1.23455", Currency::FromDouble(-1.2345), -12345},
        {"product 0.0005 * 0.1 = 0.00005 -> 0", Currency::FromRaw(5) * Currency::FromRaw(1000), 0},
        {"product 0.0015 * 0.1 = 0.00015 -> 0.0002", Currency::FromRaw(15) * Currency::FromRaw(1000), 2},
        {"product 12.5 * 3", Currency::FromRaw(125000) * Currency(3), 375000},
        {"negative product", Currency::FromRaw(-15) * Currency::FromRaw(1000), -2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.got.Raw(), row.raw);
    }
    EXPECT_EQ(CurrToStr(Currency::FromRaw(-10001)), u"-1.0001"_qs);
    EXPECT_EQ(CurrToStr(Currency(0)), u"0"_qs);
}

// FromDouble takes a shortcut when the double product is not near a tie; it must answer exactly as the
// extended-precision rounding for every double: decimals of every length, the neighbours of
// ties and of whole products, the edges of the shortcut and of the range, random bit patterns.
TEST(Currency, FromDoubleAnswersAsTheExtendedRounding) {
    // The fixed seed gives the same values on every run, so a failure can be repeated.
    std::mt19937_64 random(20151231);
    std::vector<double> values = {0.0, -0.0, 0x1p51 / 10000, -0x1p51 / 10000, 0x1p63 / 10000, -0x1p63 / 10000,
                                  std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max()};
    // Adds v and the four doubles on either side of it, nine values, so that both sides of a
    // rounding boundary are tried even when v itself is not exactly on it.
    const auto neighbours = [&values](double v) {
        double up = v, down = v;
        for (int i = 0; i < 4; ++i) {
            up = std::nextafter(up, HUGE_VAL);
            down = std::nextafter(down, -HUGE_VAL);
            values.push_back(up);
            values.push_back(down);
        }
        values.push_back(v);
    };
    for (int i = 0; i < 200000; ++i) {
        const int digits = int(random() % 9);
        // The cast to int64_t comes before the subtraction; in unsigned arithmetic a negative
        // result would wrap to a huge positive one.
        const double whole = double(int64_t(random() % 2000000000000) - 1000000000000) / std::pow(10.0, digits);
        values.push_back(whole);
        // Half a raw unit past a whole one: 3 + 0.5 over 10000 is 0.00035.
        const double tie = (double(int64_t(random() % 200000000) - 100000000) + 0.5) / 10000;
        neighbours(tie);
        // The shift leaves 52 random bits, so the raw amount lies from -2^51 up to just below
        // 2^51.
        neighbours(double(int64_t(random() >> 12) - (int64_t(1) << 51)) / 10000);
        uint64_t bits = random();
        double any;
        std::memcpy(&any, &bits, sizeof any);
        values.push_back(any);
    }
    neighbours(0x1p51 / 10000);
    neighbours(0x1p63 / 10000);
    for (const double v : values) {
        // An empty optional means that the conversion raised. Two empty ones compare equal, so
        // both ways must also refuse the same doubles.
        std::optional<int64_t> fast, slow;
        try {
            fast = Currency::FromDouble(v).Raw();
        } catch (const Exception&) {
        }
        try {
            slow = Currency::FromDoubleExtended(v).Raw();
        } catch (const Exception&) {
        }
        // ASSERT stops at the first difference among some four million values, and hexfloat prints
        // that double exactly.
        ASSERT_EQ(fast, slow) << std::hexfloat << v;
    }
}

// Two amounts of 900,000,000,000,000 add up past the range: every step that leaves it raises
// the product's error instead of wrapping round to a negative total.
TEST(Currency, SumsDifferencesAndProductsRaiseOnOverflow) {
    // The raw of big is 9 * 10^18, just under the int64 limit of about 9.22 * 10^18: it fits, and
    // so does its negation, but twice the amount does not.
    const Currency big = Currency::FromInt64(900'000'000'000'000);
    const Currency least = Currency::FromRaw(std::numeric_limits<int64_t>::min());
    const struct {
        const char* name;
        std::function<Currency()> step;
    } rows[] = {
        {"sum", [&] { return big + big; }},
        {"difference", [&] { return big - -big; }},
        {"negative sum", [&] { return -big - big; }},
        {"added in place", [&] { Currency c = big; return c += big; }},
        {"taken in place", [&] { Currency c = -big; return c -= big; }},
        {"negation of the least", [&] { return -least; }},
        {"times an integer", [&] { return big * 11; }},
        {"whole units", [&] { return Currency::FromInt64(std::numeric_limits<int64_t>::max() / 1000); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            row.step();
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            // The text is compared so that an exception raised for another reason does not pass as
            // an overflow.
            EXPECT_EQ(e.Message(), u"Currency overflow"_qs);
        }
    }
    // Up to the edge of the range the arithmetic stays exact.
    const Currency most = Currency::FromRaw(std::numeric_limits<int64_t>::max());
    // The order matters: most + big would raise before the subtraction could bring it back into
    // range.
    EXPECT_EQ((most - big + big).Raw(), most.Raw());
    EXPECT_EQ((least + most).Raw(), -1);
}

TEST(TDateTime, CalendarRoundTrips) {
    EXPECT_EQ(EncodeDate(1899, 12, 30).Value, 0);
    EXPECT_EQ(EncodeDate(1900, 1, 1).Value, 2);
    EXPECT_EQ(EncodeDate(2000, 3, 1).Value, 36586);
    EXPECT_EQ(DaysInAMonth(2016, 2), 29);
    EXPECT_EQ(DaysInAMonth(1900, 2), 28);
    EXPECT_EQ(DaysInAMonth(2000, 2), 29);
    TDateTime d;
    EXPECT_FALSE(TryEncodeDate(2015, 2, 29, d));
    // Runs from 0001-01-01 to the end of year 9999; the step of 997 days keeps the loop short
    // while landing on varied days and months.
    for (int day = -693593; day < 2958466; day += 997) {
        int y, m, dd;
        DecodeDate(TDateTime(day), y, m, dd);
        ASSERT_EQ(EncodeDate(y, m, dd).Value, day) << day;
    }
    int h, n, s, z;
    DecodeTime(EncodeTime(23, 59, 59, 999), h, n, s, z);
    EXPECT_EQ((std::array{h, n, s, z}), (std::array{23, 59, 59, 999}));
    TDateTime before = EncodeDateTime(1899, 12, 29, 12, 0, 0, 0); // day -1 at noon
    // Before day 0 the whole part is the day and the fraction still counts the time forward, so
    // noon of day -1 is -1.5 and not -0.5.
    EXPECT_EQ(before.Value, -1.5);
    EXPECT_EQ(DateTimeToStr(before), u"1899-12-29 12:00:00"_qs);
}

// Rounding to the millisecond must come before the split into date and time, so that it can carry
// into day, month and year. In the last row the value is -2 plus 0.4 ms, which reads as day -1 at
// 0.4 ms before midnight and so rounds to day 0, 1899-12-30.
TEST(TDateTime, DecodeRoundsToTheNearestMillisecond) {
    struct Row {
        const char* name;
        TDateTime value;
        std::array<int, 7> parts;
    } rows[] = {
        {"0.4 ms before midnight is the next day",
         TDateTime(EncodeDate(2015, 7, 31) + 1 - 0.4 * OneMillisecond),
         {2015, 8, 1, 0, 0, 0, 0}},
        {"0.6 ms before midnight is the last millisecond",
         TDateTime(EncodeDate(2015, 7, 31) + 1 - 0.6 * OneMillisecond),
         {2015, 7, 31, 23, 59, 59, 999}},
        {"the year ends",
         TDateTime(EncodeDate(2015, 12, 31) + 1 - 0.4 * OneMillisecond),
         {2016, 1, 1, 0, 0, 0, 0}},
        {"before 1899-12-30 the time counts away from zero",
         TDateTime(EncodeDate(1899, 12, 29) - 1 + 0.4 * OneMillisecond),
         {1899, 12, 30, 0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::array<int, 7> p;
        DecodeDateTime(row.value, p[0], p[1], p[2], p[3], p[4], p[5], p[6]);
        EXPECT_EQ(p, row.parts);
    }
    const TDateTime lateFriday(EncodeDate(2015, 7, 3) + 1 - 0.4 * OneMillisecond);
    // The time is left out because it is midnight after rounding; the weekday below likewise
    // belongs to the rounded date, a Saturday.
    EXPECT_EQ(DateTimeToStr(lateFriday), u"2015-07-04"_qs);
    EXPECT_EQ(FormatDateTime(u"yyyy-mm-dd dddd hh:nn:ss.zzz", lateFriday),
              u"2015-07-04 星期六 00:00:00.000"_qs);
}

TEST(Variant, HoldsAnInterfaceByReference) {
    struct TThing : TSimpleUniqueElement {
        TGUID IID() override { return GUID_NULL; }
    };
    Ref<TThing> thing = MakeRef<TThing>();
    Variant v = thing;
    EXPECT_EQ(v.VarType(), TVarType::Interface);
    EXPECT_EQ(v.ToInterface().get(), static_cast<IInterface*>(thing.get()));
    EXPECT_EQ(v.AsInterface<IUniqueObject>().get(), static_cast<IUniqueObject*>(thing.get()));
    // Asking for an interface the object lacks answers a null reference and does not raise, as
    // does asking a text variant below.
    EXPECT_FALSE(v.AsInterface<ICellSet>());
    EXPECT_EQ(v, Variant(thing));
    EXPECT_THROW(v.ToString(), EVariantError);
    EXPECT_THROW(v.ToDouble(), EVariantError);
    // A null reference makes an Empty variant, not an Interface variant holding null.
    EXPECT_TRUE(Variant(Ref<TThing>()).IsEmpty());
    EXPECT_FALSE(Variant(u"x").AsInterface<IUniqueObject>());
}
