// Calendar helpers: ISO weeks, month arithmetic, starts and ends of periods, whole spans.
#include "core/DateUtils.h"
#include "core/SysUtils.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

using namespace kv;

// An ISO week belongs to the year that holds its Thursday. Friday 2016-01-01 has its Thursday on
// 2015-12-31, so it falls in week 53 of 2015; Monday 2014-12-29 has its Thursday on 2015-01-01, so
// it falls in week 1 of 2015.
TEST(DateUtils, IsoWeeksAroundNewYear) {
    struct Row {
        int y, m, d;
        int weekYear, week;
    } rows[] = {
        {2016, 1, 1, 2015, 53},  {2014, 12, 29, 2015, 1}, {2015, 12, 31, 2015, 53}, {2017, 1, 1, 2016, 52},
        {2018, 12, 31, 2019, 1}, {2021, 1, 3, 2020, 53},  {2015, 7, 3, 2015, 27},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.y << "-" << row.m << "-" << row.d);
        int year = 0;
        EXPECT_EQ(WeekOfTheYear(EncodeDate(row.y, row.m, row.d), year), row.week);
        EXPECT_EQ(year, row.weekYear);
    }
    // A year has 53 weeks when it starts on a Thursday (2015), or is a leap year starting on a
    // Wednesday (2020). 2016 starts on a Friday and has 52.
    EXPECT_EQ(WeeksInYear(2015), 53);
    EXPECT_EQ(WeeksInYear(2016), 52);
    EXPECT_EQ(WeeksInYear(2020), 53);
    // Without a day argument the week's Monday is returned; day 7 is its Sunday.
    EXPECT_EQ(EncodeDateWeek(2015, 53), EncodeDate(2015, 12, 28));
    EXPECT_EQ(EncodeDateWeek(2015, 1, 7), EncodeDate(2015, 1, 4));
    // Week 53 of a 52-week year must raise rather than roll over into week 1 of the next year.
    EXPECT_THROW(EncodeDateWeek(2016, 53), EConvertError);
    EXPECT_THROW(EncodeDateWeek(2016, 0), EConvertError);
}

TEST(DateUtils, EveryDayRoundTripsThroughItsIsoWeek) {
    // Whole day numbers are exact in a double, so stepping by 1 gathers no rounding error.
    for (double day = EncodeDate(1999, 12, 1); day < EncodeDate(2031, 2, 1); ++day) {
        TDateTime date(day);
        int year;
        // This call fills year, so it stands apart from the EncodeDateWeek call: the order in
        // which arguments are evaluated is unspecified.
        int week = WeekOfTheYear(date, year);
        ASSERT_EQ(EncodeDateWeek(year, week, DayOfTheWeek(date)), date) << DateTimeToStr(date).toStdString();
        ASSERT_EQ(StartOfTheWeek(date), EncodeDateWeek(year, week, 1)) << DateTimeToStr(date).toStdString();
    }
}

// DayOfWeek runs from Sunday 1 to Saturday 7, DayOfTheWeek from Monday 1 to Sunday 7. 1899-12-24
// is day -6, where C++'s % gives a negative remainder, so a plain modulo would leave the range 1
// to 7.
TEST(DateUtils, WeekdaysCountFromSundayOrMonday) {
    EXPECT_EQ(DayOfWeek(EncodeDate(2015, 7, 3)), 6); // Friday
    EXPECT_EQ(DayOfTheWeek(EncodeDate(2015, 7, 3)), 5);
    EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 30)), 7); // Saturday, day 0
    EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 24)), 1); // Sunday, before day 0
    EXPECT_EQ(DayOfTheWeek(EncodeDate(1899, 12, 24)), 7);
}

// A day the target month lacks becomes that month's last day: January 31 plus one month is
// February 29 in 2016 but February 28 in 2015. Negative counts borrow years: January 2016 less 13
// months is December 2014.
TEST(DateUtils, IncMonthKeepsTimeAndClampsTheDay) {
    struct Row {
        const char* name;
        TDateTime from;
        int months;
        TDateTime expected;
    } rows[] = {
        {"into leap February", EncodeDate(2016, 1, 31), 1, EncodeDate(2016, 2, 29)},
        {"into February", EncodeDate(2015, 1, 31), 1, EncodeDate(2015, 2, 28)},
        {"across the year, time kept", EncodeDateTime(2015, 12, 15, 10, 30, 0, 0), 1,
         EncodeDateTime(2016, 1, 15, 10, 30, 0, 0)},
        {"back from March 31", EncodeDate(2016, 3, 31), -1, EncodeDate(2016, 2, 29)},
        {"back over a year", EncodeDate(2016, 1, 15), -13, EncodeDate(2014, 12, 15)},
        {"a year from leap day", EncodeDate(2016, 2, 29), 12, EncodeDate(2017, 2, 28)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DateTimeToStr(IncMonth(row.from, row.months)), DateTimeToStr(row.expected));
    }
    // One month further would be year 10000, past the calendar's last year.
    EXPECT_THROW(IncMonth(EncodeDate(9999, 12, 1), 1), EConvertError);
}

TEST(DateUtils, StartsAndEndsOfPeriods) {
    const TDateTime t = EncodeDateTime(2016, 2, 10, 13, 0, 0, 0); // a Wednesday
    // An end of period is its last millisecond, not the next period's start. The pattern writes
    // minutes as nn because mm is the month.
    EXPECT_EQ(FormatDateTime(u"yyyy-mm-dd hh:nn:ss.zzz", EndOfTheMonth(t)), u"2016-02-29 23:59:59.999"_qs);
    EXPECT_EQ(StartOfTheMonth(t), EncodeDate(2016, 2, 1));
    EXPECT_EQ(StartOfTheWeek(t), EncodeDate(2016, 2, 8));
    EXPECT_EQ(FormatDateTime(u"yyyy-mm-dd hh:nn:ss.zzz", EndOfTheWeek(t)), u"2016-02-14 23:59:59.999"_qs);
    EXPECT_EQ(StartOfTheWeek(EncodeDate(2016, 2, 14)), EncodeDate(2016, 2, 8)); // Sunday ends the week
    EXPECT_EQ(StartOfTheYear(t), EncodeDate(2016, 1, 1));
    EXPECT_EQ(FormatDateTime(u"yyyy-mm-dd hh:nn:ss.zzz", EndOfTheYear(t)), u"2016-12-31 23:59:59.999"_qs);
    EXPECT_EQ(DayOfTheYear(EncodeDate(2016, 12, 31)), 366);
    EXPECT_EQ(IncDay(t, -10), EncodeDateTime(2016, 1, 31, 13, 0, 0, 0));
    // Crosses day 0 from below: 06:00 on the day before it, plus one day, must equal the bare time
    // 06:00.
    EXPECT_EQ(IncDay(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), 1), EncodeTime(6, 0, 0, 0));
}

// Spans drop the unfinished unit and ignore the order of the arguments: 10:00 to 12:59:59.999 is 2
// hours, and a span one minute short of two days is 1 day.
TEST(DateUtils, SpansCountWholeUnitsWithoutRoundingErrors) {
    const TDateTime a = EncodeDateTime(2015, 7, 1, 10, 0, 0, 0);
    EXPECT_EQ(HoursBetween(a, EncodeDateTime(2015, 7, 1, 13, 0, 0, 0)), 3);
    EXPECT_EQ(HoursBetween(EncodeDateTime(2015, 7, 1, 12, 59, 59, 999), a), 2);
    EXPECT_EQ(DaysBetween(a, EncodeDateTime(2015, 7, 3, 9, 59, 0, 0)), 1);
    EXPECT_EQ(DaysBetween(EncodeDateTime(2015, 7, 3, 10, 0, 0, 0), a), 2);
    // From July 1, 30 days reach July 31, still short of a month; 31 days reach August 1.
    EXPECT_EQ(MonthsBetween(a, IncDay(a, 30)), 0);
    EXPECT_EQ(MonthsBetween(a, IncDay(a, 31)), 1);
    EXPECT_EQ(WeeksBetween(a, IncDay(a, 13)), 1);
    // One second before midnight to one second after it, across day 0, where day numbers change
    // sign.
    EXPECT_EQ(SecondsBetween(EncodeDateTime(1899, 12, 29, 23, 59, 59, 0), EncodeTime(0, 0, 1, 0)), 2);
}

// Converting such a double to an integer is undefined in C++, so the range must be checked first.
// NaN compares false with everything, so a check that only asks whether a value is too small or
// too large would let it pass.
TEST(DateUtils, DatesFarOutOfTheCalendarRaise) {
    for (double v : {1e300, -1e300, 1e10, std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(v);
        // Construction stands outside the EXPECT_THROW lines: it must accept any double, and only
        // reading the date raises.
        const TDateTime t(v);
        int y, m, d;
        EXPECT_THROW(DecodeDate(t, y, m, d), EConvertError);
        // y is passed twice merely to fill the fourth output; no value is looked at, since the
        // call must raise.
        EXPECT_THROW(DecodeTime(t, y, m, d, y), EConvertError);
        EXPECT_THROW(YearOf(t), EConvertError);
        EXPECT_THROW(DayOfWeek(t), EConvertError);
        EXPECT_THROW(DateTimeToMilliseconds(t), EConvertError);
        EXPECT_THROW(FormatDateTime(u"yyyy-mm-dd", t), EConvertError);
    }
    EXPECT_EQ(YearOf(EncodeDate(9999, 12, 31)), 9999);
}

// Texts read as dates, as UTF-16 and as UTF-8 bytes alike.
TEST(DateUtils, DateTextsReadAlikeInBothForms) {
    // The text as both forms: nullopt where it is no date.
    const auto read = [](const char16_t* chars) -> std::optional<TDateTime> {
        const QString text = QStringView(chars).toString(); // keeps a leading byte-order mark
        const QByteArray utf8 = text.toUtf8();
        // Both start at the same value, so the comparison below also holds for a failed read that
        // leaves its output alone, and shows up one that changes only one of them.
        TDateTime wide(-1), narrow(-1);
        const bool wideRead = TryStrToDateTime(text, wide);
        EXPECT_EQ(TryStrToDateTime(utf8.constData(), utf8.size(), narrow), wideRead) << text.toStdString();
        EXPECT_EQ(narrow, wide) << text.toStdString();
        return wideRead ? std::optional(wide) : std::nullopt;
    };
    struct Row {
        const char16_t* text;
        TDateTime date;
    };
    const TDateTime day = EncodeDate(2015, 7, 5);
    // Fractions of a second are decimal, so .5 is 500 ms and .25 is 250 ms. A time without a date
    // falls on day 0.
    const Row dates[] = {
        {u"2015-07-05", day},
        {u"2015/7/5", day},
        {u"2015-07-05 00:00:00", day},
        {u"2015-07-05 10:05:09", EncodeDateTime(2015, 7, 5, 10, 5, 9, 0)},
        {u"2015-07-05T10:05", EncodeDateTime(2015, 7, 5, 10, 5, 0, 0)},
        {u"2024-02-29 23:59:59.5", EncodeDateTime(2024, 2, 29, 23, 59, 59, 500)},
        {u"1899-12-29 06:00", EncodeDateTime(1899, 12, 29, 6, 0, 0, 0)},
        {u"0001-01-01", EncodeDate(1, 1, 1)},
        {u"9999-12-31", EncodeDate(9999, 12, 31)},
        {u"\t 2015-07-05 \r\n", day},
        {u"\u00a02015-07-05\u3000", day}, // white space beyond ASCII
        {u"10:05", EncodeTime(10, 5, 0, 0)},
        {u"10:05:09.25", EncodeTime(10, 5, 9, 250)},
    };
    for (const Row& row : dates)
        EXPECT_EQ(read(row.text), row.date);
    // Near misses: 1900 is no leap year, as a century must divide by 400; separators may not be
    // mixed; a year has no fifth digit, a fraction no fourth; hour 24 is refused with or without a
    // date.
    const char16_t* noDates[] = {u"",
                                 u"  ",
                                 u"2023-02-29",
                                 u"1900-02-29",
                                 u"2015-13-01",
                                 u"0000-01-01",
                                 u"12015-07-05",
                                 u"2015-07/05",
                                 u"2015-07-05x",
                                 u"2015-07-05 24:00",
                                 u"2015-07-05 10:05:09.1234",
                                 u"24:00",
                                 u"abc",
                                 u"\uff12\uff10\uff11\uff15-07-05", // full-width digits
                                 u"\ufeff2015-07-05"};              // a kept byte-order mark
    for (const char16_t* text : noDates)
        EXPECT_EQ(read(text), std::nullopt);
}

// Every day of the calendar encodes to the day count that decodes to it.
TEST(DateUtils, EveryDayEncodesAsItDecodes) {
    const double first = EncodeDate(1, 1, 1), last = EncodeDate(9999, 12, 31);
    // Years 1 to 9999 hold 9999 * 365 + 2424 leap days = 3652059 days, so first and last lie one
    // less apart.
    EXPECT_EQ(last - first, 3652058);
    for (double days = first; days <= last; ++days) {
        int y, m, d;
        DecodeDate(TDateTime(days), y, m, d);
        TDateTime encoded;
        ASSERT_TRUE(TryEncodeDate(y, m, d, encoded)) << days;
        // Compares the raw day count, so even a tiny fraction left by the encoding fails. ASSERT
        // ends the run at the first bad day instead of reporting millions.
        ASSERT_EQ(encoded.Value, days) << y << '-' << m << '-' << d;
    }
}
