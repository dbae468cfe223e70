// TDateTime: a day count since 1899-12-30 with the time of day as its fraction, local
// time, and the calendar routines the program reads and writes dates with.
#pragma once

#include <QString>

#include <compare>
#include <cstdint>

class QDateTime;

namespace kv {

struct TDateTime {
    double Value = 0;

    constexpr TDateTime() = default;
    constexpr explicit TDateTime(double days) : Value(days) {}
    constexpr operator double() const { return Value; }

    TDateTime& operator+=(double days) {
        Value += days;
        return *this;
    }
    TDateTime& operator-=(double days) {
        Value -= days;
        return *this;
    }
    friend constexpr bool operator==(TDateTime, TDateTime) = default;
    friend constexpr auto operator<=>(TDateTime, TDateTime) = default;
};

inline constexpr int HoursPerDay = 24;
inline constexpr int MinsPerDay = 24 * 60;
inline constexpr int SecsPerDay = 24 * 60 * 60;
inline constexpr int MSecsPerDay = SecsPerDay * 1000;
inline constexpr double OneMillisecond = 1.0 / MSecsPerDay;
inline constexpr double OneSecond = 1.0 / SecsPerDay;

bool IsLeapYear(int year);
int DaysInAMonth(int year, int month);

// Raise EConvertError on an impossible date or time; the Try forms answer false instead.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& out);

// Values far outside the calendar (beyond a billion days either way, infinite or not a
// number) raise EConvertError in every routine that takes a date apart.
void CheckDateTimeRange(TDateTime value);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec);
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& min, int& sec,
                    int& msec);

// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime value);
// The same day and time `months` months later (earlier when negative); a day that the
// target month lacks becomes its last day (31 January + 1 month = 28 or 29 February).
TDateTime IncMonth(TDateTime value, int months = 1);

// A date (midnight) joined with a time of day.
TDateTime CombineDateTime(TDateTime date, TDateTime time);
// The date part (midnight) and the time part of a value.
TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);

TDateTime Now();  // the computer's local date and time, to the millisecond
TDateTime Date(); // today at midnight

TDateTime FromQDateTime(const QDateTime& value); // local time
QDateTime ToQDateTime(TDateTime value);          // local time

// "yyyy-mm-dd hh:nn:ss", or "yyyy-mm-dd" when the time of day is zero.
QString DateTimeToStr(TDateTime value);
// Reads "yyyy-mm-dd", "yyyy/mm/dd" or "yyyy-mm-dd hh:nn[:ss[.zzz]]" (also with a "T" between
// date and time), or a time "hh:nn[:ss]" alone; answers false on anything else.
bool TryStrToDateTime(QStringView text, TDateTime& out);
// The same for a UTF-8 text of Size bytes (a stored cell read without widening it).
bool TryStrToDateTime(const char* Text, qsizetype Size, TDateTime& out);

} // namespace kv
