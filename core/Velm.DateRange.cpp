// Calendar periods and their captions.
#include "core/Velm.DateRange.h"

#include "core/DateUtils.h"
#include "core/SysUtils.h"

namespace kv::DateRange {

// ---- TYear ----

void TYear::FromDate(TDateTime date) {
    Year = YearOf(date);
}

TDateTime TYear::StartDate() const {
    return EncodeDate(Year, 1, 1);
}

TDateTime TYear::EndDate() const {
    return RangeEndOfTheDay(EncodeDate(Year, 12, 31));
}

TBetweenAnd TYear::GetRange() const {
    return {StartDate(), EndDate()};
}

QString TYear::Caption(TDateTime today) const {
    // With today in 2024, 2024 reads 本年 and 2023 reads 去年; 2025 has no word of its own and reads
    // 2025年.
    int current = YearOf(today);
    if (Year == current) return QStringLiteral("本年");
    if (Year == current - 1) return QStringLiteral("去年");
    return Format(u"%d年", {Year});
}

QString TYear::Caption() const {
    return Caption(Now());
}

// ---- TMonth ----

void TMonth::FromDate(TDateTime date) {
    int d;
    DecodeDate(date, Year, Month, d);
}

void TMonth::SetCurrent() {
    FromDate(Now());
}

TMonth TMonth::Next() const {
    TMonth m;
    // Stepping from the first of the month keeps the day valid in every month, and IncMonth
    // carries the year: December 2024 gives January 2025.
    m.FromDate(IncMonth(StartDate(), 1));
    return m;
}

TMonth TMonth::Prior() const {
    TMonth m;
    m.FromDate(IncMonth(StartDate(), -1));
    return m;
}

TDateTime TMonth::StartDate() const {
    return EncodeDate(Year, Month, 1);
}

TDateTime TMonth::EndDate() const {
    return RangeEndOfTheDay(EndOfTheMonth(StartDate()));
}

TBetweenAnd TMonth::GetRange() const {
    return {StartDate(), EndDate()};
}

bool TMonth::Contains(TDateTime date) const {
    // Both ends count, so the first moment of the month and EndDate itself are inside.
    return StartDate() <= date && date <= EndDate();
}

QString TMonth::Caption(TDateTime today) const {
    TMonth current, last;
    current.FromDate(today);
    // Only year and month of the shifted date are compared, so its day does not matter; for a
    // today in January 2025, 上月 is December 2024.
    last.FromDate(IncMonth(today, -1));
    if (*this == current) return QStringLiteral("本月");
    if (*this == last) return QStringLiteral("上月");
    return Format(u"%d年%.2d月", {Year, Month});
}

QString TMonth::Caption() const {
    return Caption(Now());
}

QString TMonth::LongCaption() const {
    // Pads the month with a blank where Caption pads with a zero: March 2024 gives "2024年 3月" here
    // and "2024年03月" there.
    return Format(u"%d年%2d月", {Year, Month});
}

// ---- TWeek ----

void TWeek::FromDate(TDateTime date) {
    // The call also sets Year, which can differ from the calendar year: 30 December 2024 belongs
    // to week 1 of 2025.
    Week = WeekOfTheYear(date, Year);
}

void TWeek::SetCurrent() {
    FromDate(Now());
}

TWeek TWeek::Next() const {
    TWeek w;
    // Moving the Monday by seven days and decoding again avoids asking whether the year has 52 or
    // 53 weeks: week 52 of 2024 starts on 23 December, and seven days later is week 1 of 2025.
    w.FromDate(TDateTime(StartDate().Value + 7));
    return w;
}

TWeek TWeek::Prior() const {
    TWeek w;
    w.FromDate(TDateTime(StartDate().Value - 7));
    return w;
}

TDateTime TWeek::StartDate() const {
    return EncodeDateWeek(Year, Week, 1);
}

TDateTime TWeek::EndDate() const {
    return RangeEndOfTheDay(EncodeDateWeek(Year, Week, 7));
}

TBetweenAnd TWeek::GetRange() const {
    return {StartDate(), EndDate()};
}

QString TWeek::Caption(TDateTime today) const {
    TWeek current, last;
    current.FromDate(today);
    last.FromDate(TDateTime(today.Value - 7));
    if (*this == current) return QStringLiteral("本周");
    if (*this == last) return QStringLiteral("上周");
    return Format(u"%d年%.2d周", {Year, Week});
}

QString TWeek::Caption() const {
    return Caption(Now());
}

// ---- TDay ----

void TDay::FromDate(TDateTime date) {
    DecodeDate(date, Year, Month, Day);
}

void TDay::SetCurrent() {
    FromDate(Now());
}

TDay TDay::Next() const {
    TDay d;
    // A date's value counts days, so adding 1 crosses month and year ends: 31 January gives 1
    // February.
    d.FromDate(TDateTime(AsDate().Value + 1));
    return d;
}

TDay TDay::Prior() const {
    TDay d;
    d.FromDate(TDateTime(AsDate().Value - 1));
    return d;
}

TDateTime TDay::AsDate() const {
    return EncodeDate(Year, Month, Day);
}

TDateTime TDay::StartDate() const {
    // Unlike AsDate, this lets a Day past the month's end run on into the next month: 30 February
    // 2024 becomes 1 March 2024.
    return TDateTime(EncodeDate(Year, Month, 1).Value + (Day - 1));
}

TDateTime TDay::EndDate() const {
    return RangeEndOfTheDay(StartDate());
}

TBetweenAnd TDay::GetRange() const {
    return {StartDate(), EndDate()};
}

QString TDay::Caption(TDateTime today) const {
    TDay current;
    current.FromDate(today);
    if (*this == current) return QStringLiteral("今日");
    // The neighbours are derived from today, not from this day, so an impossible date raises
    // nothing here and simply gets LongCaption.
    if (*this == current.Prior()) return QStringLiteral("昨日");
    if (*this == current.Next()) return QStringLiteral("明日");
    return LongCaption();
}

QString TDay::Caption() const {
    return Caption(Now());
}

QString TDay::LongCaption() const {
    return Format(u"%d年 %d月 %d 日", {Year, Month, Day});
}

// ---- TDateRange ----

int TDateRange::DaysBetween() const {
    // Subtracts whole milliseconds, and the integer division then cuts toward zero: 1 January
    // 18:00 to 3 January 12:00 is 42 hours and gives 1, the reverse gives -1.
    int64_t ms = DateTimeToMilliseconds(Too) - DateTimeToMilliseconds(From);
    return int(ms / MSecsPerDay);
}

} // namespace kv::DateRange
