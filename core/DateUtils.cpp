// Calendar helpers over TDateTime.
#include "core/DateUtils.h"

#include "core/SysUtils.h"

#include <cmath>
#include <cstdlib>

namespace kv {

namespace {

// A constant offset on both sides, so it cancels out when MilliSecondsBetween subtracts two
// moments.
constexpr int64_t DateDelta = 693594; // days from 0001-01-01 to 1899-12-31
constexpr double ApproxDaysPerMonth = 30.4375;

TDateTime EndOfDayOf(TDateTime date) {
    return CombineDateTime(DateOf(date), EncodeTime(23, 59, 59, 999));
}

} // namespace

int YearOf(TDateTime value) {
    int y, m, d;
    DecodeDate(value, y, m, d);
    return y;
}

int MonthOf(TDateTime value) {
    int y, m, d;
    DecodeDate(value, y, m, d);
    return m;
}

int DayOf(TDateTime value) {
    int y, m, d;
    DecodeDate(value, y, m, d);
    return d;
}

int DayOfTheWeek(TDateTime value) {
    // Turns the Sunday-first count into the Monday-first one: Sunday 1 gives 6 % 7 + 1 = 7, Monday
    // 2 gives 7 % 7 + 1 = 1.
    return (DayOfWeek(value) + 5) % 7 + 1;
}

int DayOfTheYear(TDateTime value) {
    return int(DateOf(value).Value - EncodeDate(YearOf(value), 1, 1).Value) + 1;
}

int WeekOfTheYear(TDateTime value, int& year) {
    // The week belongs to the year of its Thursday.
    TDateTime thursday(DateOf(value).Value - DayOfTheWeek(value) + 4);
    // Friday 2016-01-01 steps back one day to Thursday 2015-12-31, day 365, and (365 - 1) / 7 + 1
    // makes it week 53 of 2015.
    year = YearOf(thursday);
    return (DayOfTheYear(thursday) - 1) / 7 + 1;
}

int WeekOfTheYear(TDateTime value) {
    int year;
    return WeekOfTheYear(value, year);
}

int WeeksInYear(int year) {
    // 28 December always lies in the last week of its year.
    return WeekOfTheYear(EncodeDate(year, 12, 28));
}

bool TryEncodeDateWeek(int year, int week, int dayOfWeek, TDateTime& out) {
    // The year is tested before WeeksInYear runs, because that encodes a date in the year and
    // would raise instead of answering false.
    if (year < 1 || year > 9999 || week < 1 || dayOfWeek < 1 || dayOfWeek > 7 || week > WeeksInYear(year))
        return false;
    TDateTime jan4 = EncodeDate(year, 1, 4); // always in week 1
    // For 2015, 4 January is a Sunday, so week 1 starts six days earlier on 2014-12-29; week 53,
    // day 5 adds 52 * 7 + 4 days and lands on 2016-01-01.
    double monday = jan4.Value - (DayOfTheWeek(jan4) - 1);
    TDateTime result(monday + (week - 1) * 7 + (dayOfWeek - 1));
    // The last week can run into the next calendar year, so the result's own year is checked too;
    // out is written only on success.
    if (YearOf(result) < 1 || YearOf(result) > 9999) return false;
    out = result;
    return true;
}

TDateTime EncodeDateWeek(int year, int week, int dayOfWeek) {
    TDateTime d;
    if (!TryEncodeDateWeek(year, week, dayOfWeek, d))
        throw EConvertError(QStringLiteral("Invalid argument to date encode: week %1 of %2, day %3")
                                .arg(week)
                                .arg(year)
                                .arg(dayOfWeek));
    return d;
}

TDateTime StartOfTheDay(TDateTime value) {
    return DateOf(value);
}

TDateTime EndOfTheDay(TDateTime value) {
    return EndOfDayOf(value);
}

TDateTime StartOfTheWeek(TDateTime value) {
    return TDateTime(DateOf(value).Value - (DayOfTheWeek(value) - 1));
}

TDateTime EndOfTheWeek(TDateTime value) {
    // A Wednesday (3) moves 4 days on to Sunday; a Sunday stays where it is.
    return EndOfDayOf(TDateTime(DateOf(value).Value + (7 - DayOfTheWeek(value))));
}

TDateTime StartOfTheMonth(TDateTime value) {
    int y, m, d;
    DecodeDate(value, y, m, d);
    return EncodeDate(y, m, 1);
}

TDateTime EndOfTheMonth(TDateTime value) {
    int y, m, d;
    DecodeDate(value, y, m, d);
    return EndOfDayOf(EncodeDate(y, m, DaysInAMonth(y, m)));
}

TDateTime StartOfTheYear(TDateTime value) {
    return EncodeDate(YearOf(value), 1, 1);
}

TDateTime EndOfTheYear(TDateTime value) {
    return EndOfDayOf(EncodeDate(YearOf(value), 12, 31));
}

TDateTime RangeEndOfTheDay(TDateTime value) {
    return CombineDateTime(DateOf(value), EncodeTime(23, 59, 59, 998));
}

TDateTime IncDay(TDateTime value, int days) {
    // Before 1899-12-30 the time of day counts away from zero: step the date, keep the time.
    return CombineDateTime(TDateTime(DateOf(value).Value + days), TimeOf(value));
}

TDateTime IncWeek(TDateTime value, int weeks) {
    return IncDay(value, weeks * 7);
}

TDateTime IncYear(TDateTime value, int years) {
    // Going through IncMonth turns 29 February into 28 February when the target year is not a leap
    // year.
    return IncMonth(value, years * 12);
}

TDateTime Today() {
    return Date();
}

TDateTime Yesterday() {
    return TDateTime(Date().Value - 1);
}

TDateTime Tomorrow() {
    return TDateTime(Date().Value + 1);
}

bool IsSameDay(TDateTime a, TDateTime b) {
    return DateOf(a) == DateOf(b);
}

int64_t DateTimeToMilliseconds(TDateTime value) {
    // Must come before the cast: converting an infinite, NaN or far too large double to int64_t is
    // undefined.
    CheckDateTimeRange(value);
    int64_t days = int64_t(std::trunc(value.Value)) + DateDelta;
    // The time is rounded to the nearest millisecond on its own and added to the whole days, which
    // also holds before 1899-12-30, where the fraction of the raw value is negative.
    return days * MSecsPerDay + std::llround(TimeOf(value).Value * MSecsPerDay);
}

int64_t MilliSecondsBetween(TDateTime a, TDateTime b) {
    return std::llabs(DateTimeToMilliseconds(a) - DateTimeToMilliseconds(b));
}

int64_t SecondsBetween(TDateTime a, TDateTime b) {
    return MilliSecondsBetween(a, b) / 1000;
}

int64_t MinutesBetween(TDateTime a, TDateTime b) {
    return MilliSecondsBetween(a, b) / (60 * 1000);
}

int64_t HoursBetween(TDateTime a, TDateTime b) {
    return MilliSecondsBetween(a, b) / (60 * 60 * 1000);
}

int DaysBetween(TDateTime a, TDateTime b) {
    // Counts full 24-hour spans, not changes of date: 23:00 to 01:00 the next day is 0. The range
    // check on both moments keeps the result within int.
    return int(MilliSecondsBetween(a, b) / MSecsPerDay);
}

int WeeksBetween(TDateTime a, TDateTime b) {
    return int(MilliSecondsBetween(a, b) / (int64_t(MSecsPerDay) * 7));
}

int MonthsBetween(TDateTime a, TDateTime b) {
    // An estimate that ignores the calendar: 31 days give 1, but 1 February to 1 March of a common
    // year is 28 / 30.4375, so 0.
    return int(double(MilliSecondsBetween(a, b)) / MSecsPerDay / ApproxDaysPerMonth);
}

} // namespace kv
