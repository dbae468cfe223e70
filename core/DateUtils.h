// Calendar helpers over TDateTime: parts of a date, starts and ends of days, weeks, months
// and years, ISO 8601 weeks, stepping by days and weeks, and whole spans between moments.
// Weeks run from Monday to Sunday. Pure functions of their arguments; "today" is asked only
// by Today, Yesterday and Tomorrow.
#pragma once

#include "core/DateTime.h"

#include <cstdint>

namespace kv {

int YearOf(TDateTime value);
int MonthOf(TDateTime value);
int DayOf(TDateTime value);
// 1 = Monday ... 7 = Sunday (ISO 8601); DayOfWeek of DateTime.h counts from Sunday.
int DayOfTheWeek(TDateTime value);
// 1 for 1 January.
int DayOfTheYear(TDateTime value);

// ISO 8601 week number (1 to 53) of the date; `year` receives the week-numbering year,
// which differs from the calendar year around New Year (2016-01-01 is week 53 of 2015).
int WeekOfTheYear(TDateTime value, int& year);
int WeekOfTheYear(TDateTime value);
// 52 or 53: the number of ISO weeks of the week-numbering year.
int WeeksInYear(int year);
// The day `dayOfWeek` (1 = Monday) of ISO week `week` of `year`, at midnight; raises
// EConvertError when the year has no such week. The Try form answers false instead.
TDateTime EncodeDateWeek(int year, int week, int dayOfWeek = 1);
bool TryEncodeDateWeek(int year, int week, int dayOfWeek, TDateTime& out);

TDateTime StartOfTheDay(TDateTime value);  // 00:00:00.000
TDateTime EndOfTheDay(TDateTime value);    // 23:59:59.999
TDateTime StartOfTheWeek(TDateTime value); // Monday 00:00:00.000
TDateTime EndOfTheWeek(TDateTime value);   // Sunday 23:59:59.999
TDateTime StartOfTheMonth(TDateTime value);
TDateTime EndOfTheMonth(TDateTime value);
TDateTime StartOfTheYear(TDateTime value);
TDateTime EndOfTheYear(TDateTime value);
// The last moment of a date range that ends on that day: 23:59:59.998, 1 ms before the end
// of the day, so that a range read back from whole-millisecond storage still ends that day.
TDateTime RangeEndOfTheDay(TDateTime value);

TDateTime IncDay(TDateTime value, int days = 1);
TDateTime IncWeek(TDateTime value, int weeks = 1);
TDateTime IncYear(TDateTime value, int years = 1);

TDateTime Today();     // midnight of the computer's date
TDateTime Yesterday(); // midnight of the day before
TDateTime Tomorrow();  // midnight of the day after
bool IsSameDay(TDateTime a, TDateTime b);

// The moment as milliseconds since 0001-01-01 00:00 of the calendar: exact differences of
// moments without rounding errors of doubles.
int64_t DateTimeToMilliseconds(TDateTime value);

// Whole units between two moments, never negative, fractions discarded. Months count as
// 30.4375 days on average.
int64_t MilliSecondsBetween(TDateTime a, TDateTime b);
int64_t SecondsBetween(TDateTime a, TDateTime b);
int64_t MinutesBetween(TDateTime a, TDateTime b);
int64_t HoursBetween(TDateTime a, TDateTime b);
int DaysBetween(TDateTime a, TDateTime b);
int WeeksBetween(TDateTime a, TDateTime b);
int MonthsBetween(TDateTime a, TDateTime b);

} // namespace kv
