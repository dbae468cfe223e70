// Number and date texts: parsing, the Format routine and number and date-time patterns.
#include "core/SysUtils.h"
#include "core/Variant.h"

#include <gtest/gtest.h>

using namespace kv;

// Checks the number and date routines mostly through tables of input and expected text, each
// walked by a loop that names the failing row. Doubles are rounded from their exact binary value
// and Currency from its whole number of ten-thousandths, so the same decimal can round
// differently. Bad input shows as EConvertError from Format and as false from the TryStrTo
// functions.
TEST(SysUtils, FloatToStrUsesFifteenDigits) {
    struct Row {
        double value;
        const char16_t* text;
    } rows[] = {{0, u"0"},
                {1.5, u"1.5"},
                {-0.25, u"-0.25"},
                {1e20, u"1E20"},
                {1e-5, u"1E-5"},
                {0.0001, u"0.0001"},
                {123456789012345.0, u"123456789012345"},
                {0.1 + 0.2, u"0.3"},
                {1e15, u"1E15"},
                {2.0 / 3, u"0.666666666666667"}};
    // 0.1 + 0.2 is slightly more than 0.3, but the excess lies beyond the fifteenth digit.
    // 123456789012345 has fifteen digits and stays plain; 1e15 has sixteen and turns scientific.
    // Among small numbers 0.0001 is still plain and 1e-5 is not.
    for (const Row& row : rows)
        EXPECT_EQ(FloatToStr(row.value), QString::fromUtf16(row.text)) << row.value;
}

TEST(SysUtils, ParsesNumbersWithoutLocale) {
    double d;
    EXPECT_TRUE(TryStrToFloat(u"+1.5e3", d));
    EXPECT_EQ(d, 1500);
    EXPECT_FALSE(TryStrToFloat(u"1,5", d));
    EXPECT_FALSE(TryStrToFloat(u"nan", d));
    EXPECT_FALSE(TryStrToFloat(u"", d));
    int64_t i;
    // Blanks around the number are dropped and $ marks hexadecimal: FF is 255.
    EXPECT_TRUE(TryStrToInt64(u" $FF ", i));
    EXPECT_EQ(i, 255);
    // The lowest int64 value is accepted, though its magnitude is one more than the highest; the
    // same digits without the minus sign are refused.
    EXPECT_TRUE(TryStrToInt64(u"-9223372036854775808", i));
    EXPECT_FALSE(TryStrToInt64(u"9223372036854775808", i));
    EXPECT_FALSE(TryStrToInt64(u"12a", i));
}

TEST(SysUtils, FormatCases) {
    struct Row {
        const char16_t* format;
        std::initializer_list<Variant> args;
        const char16_t* expected;
    };
    // An index also moves the running position: in "%1:s %0:s %s" the last specifier follows
    // argument 0 and takes argument 1, giving "b a b". A star uses up an argument before the
    // value, so {4, 7} prints 7 in width 4. A precision pads integers with zeros but cuts texts,
    // and %x and %u show -1 as 32 bits.
    const Row rows[] = {
        {u"%s-%d", {u"A", 7}, u"A-7"},
        {u"%1:s %0:s %s", {u"a", u"b"}, u"b a b"},
        {u"[%5s][%-5s]", {u"ab", u"cd"}, u"[   ab][cd   ]"},
        {u"[%*d]", {4, 7}, u"[   7]"},
        {u"%.3d|%.3d", {5, -5}, u"005|-005"},
        {u"%x|%x|%.4x", {255, -1, 10}, u"FF|FFFFFFFF|000A"},
        {u"%u", {-1}, u"4294967295"},
        {u"%.2f|%f|%.0f", {2.675, 1.0, 0.5}, u"2.67|1.00|1"},
        {u"%.2f", {0.125}, u"0.13"},
        {u"%.2f", {Currency::FromRaw(1250)}, u"0.13"},
        {u"%.2f", {-0.001}, u"0.00"},
        {u"%n", {1234567.891}, u"1,234,567.89"},
        {u"%.1n", {-999.95}, u"-1,000.0"},
        {u"%m", {-1234.5}, u"\u00A5-1,234.50"},
        {u"%e|%.2e", {1234.5, 1234.5}, u"1.23450000000000E+003|1.2E+003"},
        {u"%g|%g|%g", {0.5, 1e20, 100.0}, u"0.5|1E+020|100"},
        {u"%.3s|100%%", {u"abcdef"}, u"abc|100%"},
        {u"%s%s", {1.5, Variant::Null()}, u"1.5"},
        {u"%d", {u"12"}, u"12"},
        {u"用户 %0:s 没有权限进行 %1:s 操作", {u"张三", u"过帐"}, u"用户 张三 没有权限进行 过帐 操作"},
    };
    // Ties go away from zero: 0.125 is exact in binary and gives 0.13. 2.675 is stored slightly
    // lower, so it is no tie and gives 2.67.
    for (const Row& row : rows) {
        SCOPED_TRACE(QString::fromUtf16(row.format).toStdString());
        EXPECT_EQ(Format(QString::fromUtf16(row.format), row.args), QString::fromUtf16(row.expected));
    }
}

// Covers missing, unsuitable and out-of-range arguments and broken specifiers. The width 2^40 must
// be checked before it is narrowed: cut to 32 bits it would be 0 and pass.
TEST(SysUtils, FormatRefusesBadTextsAndArguments) {
    EXPECT_THROW(Format(u"%d", {}), EConvertError);
    // A fraction is refused for %d, although the text "12" is accepted above; a text has to hold
    // an integer.
    EXPECT_THROW(Format(u"%d", {1.5}), EConvertError);
    EXPECT_THROW(Format(u"%d", {u"abc"}), EConvertError);
    EXPECT_THROW(Format(u"%q", {1}), EConvertError);
    EXPECT_THROW(Format(u"abc %", {1}), EConvertError);
    EXPECT_THROW(Format(u"%5:s", {1}), EConvertError);
    EXPECT_EQ(Format(u"no specifiers", {1}), u"no specifiers"_qs);
    // Widths and precisions from "*" are held to the limit of written ones.
    EXPECT_THROW(Format(u"%*d", {int64_t(1) << 40, 1}), EConvertError);
    EXPECT_THROW(Format(u"%*d", {2000000000, 1}), EConvertError);
    EXPECT_THROW(Format(u"%.*d", {2000000000, 1}), EConvertError);
    EXPECT_THROW(Format(u"%100001d", {1}), EConvertError);
    EXPECT_EQ(Format(u"%*d|%-*d", {3, 7, 3, 8}), u"  7|8  "_qs);
}

TEST(SysUtils, FormatFloatPatterns) {
    // In a pattern 0 forces a digit, while # shows one only where needed: "#.##" gives ".5" for
    // 0.5 and nothing for 0. Semicolons part the sections for positive, negative and zero values.
    // An empty negative section falls back on the first with a minus sign, so "0.00;;'zero'" turns
    // -1 into "-1.00".
    struct Row {
        const char16_t* format;
        double value;
        const char16_t* expected;
    } rows[] = {
        {u"0.00", 1234.567, u"1234.57"},
        {u",0.00", 1234567.891, u"1,234,567.89"},
        {u",0.00", -1234.5, u"-1,234.50"},
        {u",0.00", 0, u"0.00"},
        {u"#,##0.##", 0.5, u"0.5"},
        {u"#,##0.##", 1234, u"1,234"},
        {u"#,##0.00", 999.995, u"1,000.00"},
        {u"#.##", 0, u""},
        {u"#.##", 0.5, u".5"},
        {u".00", 12.5, u"12.50"},
        {u"000", 7, u"007"},
        {u"0", 1234.5, u"1235"},
        {u"0", -0.5, u"-1"},
        {u"0.", 2.5, u"3"},
        {u"0.######", 2.5, u"2.5"},
        {u",0.########", 1234.5, u"1,234.5"},
        {u",0.00##", 1234.5, u"1,234.50"},
        {u",0.00##", 1.2345, u"1.2345"},
        {u"0.00", 0.005, u"0.01"},
        {u"0.00", 2.675, u"2.67"}, // 2.67499999999999982 as a double
        {u"0.00", -0.001, u"0.00"},
        {u"0.00;(0.00)", -5, u"(5.00)"},
        {u"0.00;;'zero'", -1, u"-1.00"},
        {u"0.00;(0.00);'zero'", 0, u"zero"},
        {u"0.00;(0.00);'-'", -0.001, u"-"},
        {u"0.## 厘米", 29.7, u"29.7 厘米"},
        {u"\"¥\"#,##0.00", -5, u"-¥5.00"},
        {u"'#'0", 5, u"#5"},
        {u"0.00E+00", 1234.5, u"1.23E+03"},
        {u"0.0E-0", 0.00012, u"1.2E-4"},
        {u"0.0E+000", -0.00012, u"-1.2E-004"},
        // optional places behind zeros after the point
        {u"0.##", 0.05, u"0.05"},
        {u"#.##", 0.005, u".01"},
        {u",0.######", 0.0123, u"0.0123"},
        {u"0.####", -0.0001, u"-0.0001"},
        {u"0.0#", 1.05, u"1.05"},
        // a zero in scientific notation still shows a digit
        {u"#.###E-0", 0, u"0E0"},
        {u"#.00E+0", 0, u"0.00E+0"},
        {u"0.00E+00", 0, u"0.00E+00"},
        {u"", 1.5, u"1.5"},
        {u",0.00", 1e20, u"1E20"},
    };
    // The zero section is chosen after rounding: -0.001 under "0.00;(0.00);'-'" gives "-", and
    // under plain "0.00" it loses its sign. E+ shows the sign of any exponent, E- only a minus.
    // 1e20 is too large for ",0.00" and comes out in general form.
    for (const Row& row : rows) {
        SCOPED_TRACE(QString::fromUtf16(row.format).toStdString() + " " + std::to_string(row.value));
        EXPECT_EQ(FormatFloat(QString::fromUtf16(row.format), row.value), QString::fromUtf16(row.expected));
    }
}

TEST(SysUtils, FormatCurrRoundsFromExactDecimals) {
    // 26750 stands for exactly 2.6750, a true tie that goes up to 2.68, where the double 2.675
    // gives 2.67.
    EXPECT_EQ(FormatCurr(u",0.00", Currency::FromRaw(26750)), u"2.68"_qs);
    // The lowest raw value has no positive counterpart in int64, so its digits cannot be had by
    // simply negating it.
    EXPECT_EQ(FormatCurr(u",0.00", Currency::FromRaw(-9223372036854775807 - 1)),
              u"-922,337,203,685,477.58"_qs);
    EXPECT_EQ(FormatCurr(u",0.######", Currency::FromRaw(25000)), u"2.5"_qs);
    // -49 is -0.0049 and rounds to zero, which drops the sign; -50 is a tie and goes away from
    // zero to -0.01.
    EXPECT_EQ(FormatCurr(u"0.00", Currency::FromRaw(-49)), u"0.00"_qs);
    EXPECT_EQ(FormatCurr(u"0.00", Currency::FromRaw(-50)), u"-0.01"_qs);
    EXPECT_EQ(FormatCurr(u"0.##", Currency::FromRaw(500)), u"0.05"_qs);
    EXPECT_EQ(FormatCurr(u",0.######", Currency::FromRaw(123)), u"0.0123"_qs);
    EXPECT_EQ(FormatCurr(u"#.##", Currency::FromRaw(-50)), u"-.01"_qs);
}

TEST(SysUtils, FormatDateTimePatterns) {
    const TDateTime t = EncodeDateTime(2015, 7, 3, 15, 4, 5, 67); // a Friday
    struct Row {
        const char16_t* format;
        const char16_t* expected;
    } rows[] = {
        {u"yyyy-mm-dd hh:nn:ss", u"2015-07-03 15:04:05"},
        {u"yyyy年m月d日", u"2015年7月3日"},
        {u"yy/m/d", u"15-7-3"},
        {u"hh:mm", u"15:04"},
        {u"hh:nn:ss.zzz|z", u"15:04:05.067|67"},
        {u"ddddd|dddddd", u"2015-07-03|2015年7月3日"},
        {u"c", u"2015-07-03 15:04:05"},
        {u"ddd dddd mmm mmmm", u"周五 星期五 7月 七月"},
        {u"h:nn am/pm|h:nn A/P|hh ampm", u"3:04 pm|3:04 P|03 下午"},
        {u"t|tt", u"15:04|15:04:05"},
        {u"进销存帐套yyyy-mm-dd(hhnnss)", u"进销存帐套2015-07-03(150405)"},
        {u"'yyyy'yyyy\"mm\"", u"yyyy2015mm"},
    };
    // Straight after an hour mm means minutes, elsewhere the month: "hh:mm" gives 15:04 but
    // "yyyy-mm-dd" gives 07. An am/pm mark turns the hour before it to the twelve-hour clock, so
    // the formatter must know of the mark before it writes the hour.
    for (const Row& row : rows) {
        SCOPED_TRACE(QString::fromUtf16(row.format).toStdString());
        EXPECT_EQ(FormatDateTime(QString::fromUtf16(row.format), t), QString::fromUtf16(row.expected));
    }
    // A value without a time of day shows only its date under "c".
    EXPECT_EQ(FormatDateTime(u"c", EncodeDate(2016, 2, 29)), u"2016-02-29"_qs);
    EXPECT_EQ(FormatDateTime(u"h am/pm", EncodeTime(0, 30, 0, 0)), u"12 am"_qs);
}

TEST(SysUtils, TryStrToCurrIsExact) {
    struct Row {
        const char16_t* text;
        bool ok;
        int64_t raw;
    } rows[] = {
        {u" 12 ", true, 120000},
        {u"1.23455", true, 12346}, // ties go to even
        {u"1.23445", true, 12344},
        {u"-0.00005", true, 0},
        {u"1.000050000000000000000000001", true, 10001},
        {u"1e3", true, 10000000},
        {u"-.5", true, -5000},
        {u"922337203685477.5807", true, 9223372036854775807},
        {u"-922337203685477.5808", true, -9223372036854775807 - 1},
        {u"922337203685477.5808", false, 0},
        {u"12,345", false, 0},
        {u".", false, 0},
        {u"", false, 0},
        {u"1e", false, 0},
    };
    // Raw values count ten-thousandths, so 12 is 120000. 1.23455 lies halfway between 12345 and
    // 12346 and takes the even one; FormatCurr instead rounds ties away from zero. The final 1 of
    // 1.000050000000000000000000001 lifts it above the tie to 10001, a digit that a detour through
    // double would lose.
    for (const Row& row : rows) {
        SCOPED_TRACE(QString::fromUtf16(row.text).toStdString());
        // Starts at -1, which no row expects, so a failed call that sets the result to zero is
        // caught.
        Currency c = Currency::FromRaw(-1);
        EXPECT_EQ(TryStrToCurr(QString::fromUtf16(row.text), c), row.ok);
        EXPECT_EQ(c.Raw(), row.ok ? row.raw : -1); // unchanged on failure
    }
}

TEST(SysUtils, FormatByteSizeSteps) {
    struct Row {
        int64_t size;
        const char16_t* text;
    } rows[] = {{0, u"0"},
                {1, u"<1KB"},
                {1023, u"<1KB"},
                {1024, u"1KB"},
                {1048575, u"1023KB"},
                {1048576, u"1.0MB"},
                {1572864, u"1.5MB"},
                {1073741823, u"1024.0MB"},
                {1073741824, u"1.00GB"},
                {int64_t(5) * 1073741824 / 4, u"1.25GB"}};
    // The unit is chosen from the byte count before rounding, so one byte short of 1GB shows as
    // 1024.0MB. Kilobytes are cut and not rounded: 1048575 bytes are almost 1024KB but show as
    // 1023KB. Zero has no unit, and 1 to 1023 bytes share "<1KB".
    for (const Row& row : rows) {
        SCOPED_TRACE(row.size);
        EXPECT_EQ(FormatByteSize(row.size), QString::fromUtf16(row.text));
    }
}
