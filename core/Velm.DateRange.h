// Calendar periods as small values: a year, a month, an ISO week, a day, and a free range.
// Each gives its first and last moment (the last day at 23:59:59.998) and a caption relative
// to today for navigation bars and chart axes. The records live in namespace DateRange
// because the month object of uCommClass is also called TMonth.
// Captions take "today" as an argument where tests need to fix it; the plain forms ask Now().
#pragma once

#include "core/DateTime.h"
#include "core/uCommFunc.h"

#include <QString>

#include <cstdint>

namespace kv::DateRange {

struct TYear {
    int32_t Year = 0;

    void Init(int year) { Year = year; }
    void FromDate(TDateTime date);
    TDateTime StartDate() const; // 1 January 00:00:00.000
    TDateTime EndDate() const;   // 31 December 23:59:59.998
    TBetweenAnd GetRange() const;
    // "本年", "去年", or "%d年".
    QString Caption(TDateTime today) const;
    QString Caption() const;
    bool operator==(const TYear&) const = default;
};

struct TMonth {
    int32_t Year = 0;
    int32_t Month = 0; // 1 to 12

    void Init(int year, int month) {
        Year = year;
        Month = month;
    }
    void FromDate(TDateTime date);
    void SetCurrent();
    TMonth Next() const;
    TMonth Prior() const;
    TDateTime StartDate() const;
    TDateTime EndDate() const;
    TBetweenAnd GetRange() const;
    bool Contains(TDateTime date) const;
    // "本月", "上月", or "%d年%.2d月".
    QString Caption(TDateTime today) const;
    QString Caption() const;
    // "%d年%2d月".
    QString LongCaption() const;
    bool operator==(const TMonth&) const = default;
};

// An ISO 8601 week: Year is the year the week number belongs to.
// A Year and Week that form no ISO week raise EConvertError in StartDate, EndDate, GetRange,
// Next and Prior; FromDate never makes one.
struct TWeek {
    int32_t Year = 0;
    int32_t Week = 0;

    void Init(int year, int week) {
        Year = year;
        Week = week;
    }
    void FromDate(TDateTime date);
    void SetCurrent();
    TWeek Next() const;
    TWeek Prior() const;
    TDateTime StartDate() const; // Monday 00:00:00.000
    TDateTime EndDate() const;   // Sunday 23:59:59.998
    TBetweenAnd GetRange() const;
    // "本周", "上周", or "%d年%.2d周".
    QString Caption(TDateTime today) const;
    QString Caption() const;
    bool operator==(const TWeek&) const = default;
};

struct TDay {
    int32_t Year = 0;
    int32_t Month = 0;
    int32_t Day = 0;

    void Init(int year, int month, int day) {
        Year = year;
        Month = month;
        Day = day;
    }
    void FromDate(TDateTime date);
    void SetCurrent();
    TDay Next() const;
    TDay Prior() const;
    TDateTime AsDate() const;    // raises EConvertError for an impossible day
    TDateTime StartDate() const; // the first of the month plus Day - 1 days
    TDateTime EndDate() const;   // that day at 23:59:59.998
    TBetweenAnd GetRange() const;
    // "今日", "昨日", "明日", or LongCaption.
    QString Caption(TDateTime today) const;
    QString Caption() const;
    // "%d年 %d月 %d 日".
    QString LongCaption() const;
    bool operator==(const TDay&) const = default;
};

struct TDateRange {
    TDateTime From;
    TDateTime Too;

    void Init(TDateTime from, TDateTime too) {
        From = from;
        Too = too;
    }
    // Whole days from From to Too, fractions discarded; negative when From is later.
    int DaysBetween() const;
};

} // namespace kv::DateRange
