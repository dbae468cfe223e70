// Calendar helpers: ISO weeks, month arithmetic, starts and ends of periods, whole spans.
#include "core/DateUtils.h"
#include "core/SysUtils.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kv;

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
    EXPECT_EQ(WeeksInYear(2015), 53);
    EXPECT_EQ(WeeksInYear(2016), 52);
    EXPECT_EQ(WeeksInYear(2020), 53);
    EXPECT_EQ(EncodeDateWeek(2015, 53), EncodeDate(2015, 12, 28));
    EXPECT_EQ(EncodeDateWeek(2015, 1, 7), EncodeDate(2015, 1, 4));
    EXPECT_THROW(EncodeDateWeek(2016, 53), EConvertError);
    EXPECT_THROW(EncodeDateWeek(2016, 0), EConvertError);
}

TEST(DateUtils, EveryDayRoundTripsThroughItsIsoWeek) {
    for (double day = EncodeDate(1999, 12, 1); day < EncodeDate(2031, 2, 1); ++day) {
        TDateTime date(day);
        int year;
        int week = WeekOfTheYear(date, year);
        ASSERT_EQ(EncodeDateWeek(year, week, DayOfTheWeek(date)), date) << DateTimeToStr(date).toStdString();
        ASSERT_EQ(StartOfTheWeek(date), EncodeDateWeek(year, week, 1)) << DateTimeToStr(date).toStdString();
    }
}

TEST(DateUtils, WeekdaysCountFromSundayOrMonday) {
    EXPECT_EQ(DayOfWeek(EncodeDate(2015, 7, 3)), 6); // Friday
    EXPECT_EQ(DayOfTheWeek(EncodeDate(2015, 7, 3)), 5);
    EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 30)), 7); // Saturday, day 0
    EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 24)), 1); // Sunday, before day 0
    EXPECT_EQ(DayOfTheWeek(EncodeDate(1899, 12, 24)), 7);
}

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
    EXPECT_THROW(IncMonth(EncodeDate(9999, 12, 1), 1), EConvertError);
}

TEST(DateUtils, StartsAndEndsOfPeriods) {
    const TDateTime t = EncodeDateTime(2016, 2, 10, 13, 0, 0, 0); // a Wednesday
    EXPECT_EQ(FormatDateTime(u"yyyy-mm-dd hh:nn:ss.zzz", EndOfTheMonth(t)), u"2016-02-29 23:59:59.999"_qs);
    EXPECT_EQ(StartOfTheMonth(t), EncodeDate(2016, 2, 1));
    EXPECT_EQ(StartOfTheWeek(t), EncodeDate(2016, 2, 8));
    EXPECT_EQ(FormatDateTime(u"yyyy-mm-dd hh:nn:ss.zzz", EndOfTheWeek(t)), u"2016-02-14 23:59:59.999"_qs);
    EXPECT_EQ(StartOfTheWeek(EncodeDate(2016, 2, 14)), EncodeDate(2016, 2, 8)); // Sunday ends the week
    EXPECT_EQ(StartOfTheYear(t), EncodeDate(2016, 1, 1));
    EXPECT_EQ(FormatDateTime(u"yyyy-mm-dd hh:nn:ss.zzz", EndOfTheYear(t)), u"2016-12-31 23:59:59.999"_qs);
    EXPECT_EQ(DayOfTheYear(EncodeDate(2016, 12, 31)), 366);
    EXPECT_EQ(IncDay(t, -10), EncodeDateTime(2016, 1, 31, 13, 0, 0, 0));
    EXPECT_EQ(IncDay(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), 1), EncodeTime(6, 0, 0, 0));
}

TEST(DateUtils, SpansCountWholeUnitsWithoutRoundingErrors) {
    const TDateTime a = EncodeDateTime(2015, 7, 1, 10, 0, 0, 0);
    EXPECT_EQ(HoursBetween(a, EncodeDateTime(2015, 7, 1, 13, 0, 0, 0)), 3);
    EXPECT_EQ(HoursBetween(EncodeDateTime(2015, 7, 1, 12, 59, 59, 999), a), 2);
    EXPECT_EQ(DaysBetween(a, EncodeDateTime(2015, 7, 3, 9, 59, 0, 0)), 1);
    EXPECT_EQ(DaysBetween(EncodeDateTime(2015, 7, 3, 10, 0, 0, 0), a), 2);
    EXPECT_EQ(MonthsBetween(a, IncDay(a, 30)), 0);
    EXPECT_EQ(MonthsBetween(a, IncDay(a, 31)), 1);
    EXPECT_EQ(WeeksBetween(a, IncDay(a, 13)), 1);
    EXPECT_EQ(SecondsBetween(EncodeDateTime(1899, 12, 29, 23, 59, 59, 0), EncodeTime(0, 0, 1, 0)), 2);
}

TEST(DateUtils, DatesFarOutOfTheCalendarRaise) {
    for (double v : {1e300, -1e300, 1e10, std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(v);
        const TDateTime t(v);
        int y, m, d;
        EXPECT_THROW(DecodeDate(t, y, m, d), EConvertError);
        EXPECT_THROW(DecodeTime(t, y, m, d, y), EConvertError);
        EXPECT_THROW(YearOf(t), EConvertError);
        EXPECT_THROW(DayOfWeek(t), EConvertError);
        EXPECT_THROW(DateTimeToMilliseconds(t), EConvertError);
        EXPECT_THROW(FormatDateTime(u"yyyy-mm-dd", t), EConvertError);
    }
    EXPECT_EQ(YearOf(EncodeDate(9999, 12, 31)), 9999);
}
