// Calendar arithmetic on day counts since 1899-12-30.
#include "core/DateTime.h"

#include "core/SysUtils.h"
#include "core/uCommFunc.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace kv {

namespace {

constexpr int DateDelta = 693594; // days from 0001-01-01 to 1899-12-31

constexpr double MaxDayCount = 1e9; // about 2.7 million years: whole days stay exact

// The time of day rounded to the millisecond; MSecsPerDay when it rounds up to midnight.
int64_t RoundedMillisOfDay(TDateTime value) {
    // The check must come first: a NaN or a huge value has no usable result from llround.
    CheckDateTimeRange(value);
    // The fraction is taken without its sign because time counts away from zero: -1.25 is 06:00 on
    // 1899-12-29.
    double frac = std::fabs(value.Value - std::trunc(value.Value));
    return int64_t(std::llround(frac * MSecsPerDay));
}

// The same, kept within its own day.
int64_t MillisOfDay(TDateTime value) {
    // Callers that return only a time have no date to carry into, so a value that rounds up to
    // midnight stays at 23:59:59.999.
    return std::min<int64_t>(RoundedMillisOfDay(value), MSecsPerDay - 1);
}

void SplitMillis(int64_t ms, int& hour, int& min, int& sec, int& msec) {
    hour = int(ms / 3600000);
    min = int(ms / 60000 % 60);
    sec = int(ms / 1000 % 60);
    msec = int(ms % 1000);
}

// The date and time readers take the text as UTF-16 code units or as plain ASCII bytes.
template <class C> using TText = std::basic_string_view<C>;

// Reads up to maxDigits digits and leaves pos on the first character not taken, so the caller sees
// any surplus digit as a wrong separator. Returns -1 when there is no digit, which keeps a missing
// number apart from 0. The callers ask for at most 4 digits, so value cannot overflow.
template <class C> int ReadNumber(TText<C> s, size_t& pos, int maxDigits) {
    int value = 0, digits = 0;
    while (pos < s.size() && digits < maxDigits && s[pos] >= C('0') && s[pos] <= C('9')) {
        value = value * 10 + (s[pos] - C('0'));
        ++pos;
        ++digits;
    }
    return digits == 0 ? -1 : value;
}

// Reads hour:minute, with optional seconds and up to three decimals. Text after the time is left
// unread: the caller must check that pos has reached the end.
template <class C> bool ReadTime(TText<C> s, size_t& pos, TDateTime& out) {
    int hour = ReadNumber(s, pos, 2);
    if (hour < 0 || pos >= s.size() || s[pos] != C(':')) return false;
    ++pos;
    int min = ReadNumber(s, pos, 2), sec = 0, msec = 0;
    if (min < 0) return false;
    if (pos < s.size() && s[pos] == C(':')) {
        ++pos;
        sec = ReadNumber(s, pos, 2);
        if (sec < 0) return false;
        if (pos < s.size() && s[pos] == C('.')) {
            ++pos;
            size_t start = pos;
            msec = ReadNumber(s, pos, 3);
            if (msec < 0) return false;
            // The decimals are a fraction, not a count of milliseconds: ".5" reads as 5 with one
            // digit, and two more tens make it 500.
            for (size_t n = pos - start; n < 3; ++n)
                msec *= 10;
        }
    }
    return TryEncodeTime(hour, min, sec, msec, out);
}

// A trimmed text's date, date and time, or time.
template <class C> bool ReadDateTime(TText<C> s, TDateTime& out) {
    size_t pos = 0;
    constexpr size_t none = TText<C>::npos;
    // A colon without a date separator means a time alone; the shortest such text is "1:2".
    if (s.size() >= 3 && s.find(C(':')) != none && s.find(C('-')) == none && s.find(C('/')) == none) {
        TDateTime t;
        if (!ReadTime(s, pos, t) || pos != s.size()) return false;
        out = t;
        return true;
    }
    int year = ReadNumber(s, pos, 4);
    if (year < 0 || pos >= s.size() || (s[pos] != C('-') && s[pos] != C('/'))) return false;
    // The second separator must equal the first, so "2024-1/5" is refused. The year is taken as
    // written: "24-1-5" is the year 24.
    const C sep = s[pos++];
    int month = ReadNumber(s, pos, 2);
    if (month < 0 || pos >= s.size() || s[pos] != sep) return false;
    ++pos;
    int day = ReadNumber(s, pos, 2);
    TDateTime d;
    if (day < 0 || !TryEncodeDate(year, month, day, d)) return false;
    if (pos < s.size()) {
        if (s[pos] != C(' ') && s[pos] != C('T')) return false;
        // Several blanks or a T may stand between date and time, but a time must follow:
        // "2024-1-5T" fails in ReadTime.
        while (pos < s.size() && (s[pos] == C(' ') || s[pos] == C('T')))
            ++pos;
        TDateTime t;
        if (!ReadTime(s, pos, t) || pos != s.size()) return false;
        d = CombineDateTime(d, t);
    }
    // out is written only once the whole text has been accepted, so a failed read leaves the
    // caller's value alone.
    out = d;
    return true;
}

// The white space that QStringView::trimmed takes off, among the ASCII characters.
bool IsAsciiSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The days of a year before each month's first, in a common year.
constexpr int DaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

} // namespace

bool IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInAMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    Q_ASSERT(month >= 1 && month <= 12);
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
    // The month is tested before DaysInAMonth is called, because that function indexes a table
    // with it.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month))
        return false;
    // The leap day counts from March on: 2024-03-01 is day 59 + 1 + 1 = 61 of its year.
    const int days = DaysBeforeMonth[month - 1] + (month > 2 && IsLeapYear(year) ? 1 : 0) + day;
    int i = year - 1;
    // Adds the days of the i full years before this one, with their leap days. For 2024-03-01, i
    // is 2023: 738395 + 505 - 20 + 5 + 61 - 693594 = 45352.
    out = TDateTime(double(i * 365 + i / 4 - i / 100 + i / 400 + days - DateDelta));
    return true;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& out) {
    if (hour < 0 || hour >= 24 || min < 0 || min >= 60 || sec < 0 || sec >= 60 || msec < 0 || msec >= 1000)
        return false;
    // A time is a fraction of a day, so 18:00 is 0.75.
    out = TDateTime(double(((hour * 60 + min) * 60 + sec) * 1000 + msec) / MSecsPerDay);
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime d;
    if (!TryEncodeDate(year, month, day, d))
        throw EConvertError(
            QStringLiteral("Invalid argument to date encode: %1-%2-%3").arg(year).arg(month).arg(day));
    return d;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
    TDateTime t;
    if (!TryEncodeTime(hour, min, sec, msec, t))
        throw EConvertError(QStringLiteral("Invalid argument to time encode: %1:%2:%3.%4")
                                .arg(hour)
                                .arg(min)
                                .arg(sec)
                                .arg(msec));
    return t;
}

// Expects a date of whole days and a time from 0 up to 1. Day -2 with 0.75 gives -2.75, which is
// 18:00 on 1899-12-28; adding would give -1.25, a moment of the next day.
TDateTime CombineDateTime(TDateTime date, TDateTime time) {
    // Before 1899-12-30 the day count is negative and the time of day counts away from zero.
    return TDateTime(date.Value < 0 ? date.Value - time.Value : date.Value + time.Value);
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec) {
    return CombineDateTime(EncodeDate(year, month, day), EncodeTime(hour, min, sec, msec));
}

void CheckDateTimeRange(TDateTime value) {
    // The test is negated so that a NaN, which fails every comparison, is refused as well.
    if (!(std::fabs(value.Value) <= MaxDayCount))
        throw EConvertError(QStringLiteral("Invalid date value %1: outside the calendar").arg(value.Value));
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
    CheckDateTimeRange(value);
    int64_t t = int64_t(std::trunc(value.Value)) + DateDelta; // days since 0001-01-01, 1-based
    // Days before 0001-01-01 have no date here and come back as 0, 0, 0 rather than as an
    // exception.
    if (t <= 0) {
        year = month = day = 0;
        return;
    }
    --t;
    int y = 1;
    // Peels off whole cycles of 400, 100, 4 and 1 years from the zero-based day, longest first.
    int64_t n400 = t / 146097;
    t %= 146097;
    y += int(n400 * 400);
    int64_t n100 = t / 36524;
    // The last day of a 400-year cycle, such as 2000-12-31, divides to 4 because its last century
    // is a day longer. It belongs to the fourth century, index 3.
    if (n100 == 4) n100 = 3;
    t -= n100 * 36524;
    y += int(n100 * 100);
    int64_t n4 = t / 1461;
    t %= 1461;
    y += int(n4 * 4);
    int64_t n1 = t / 365;
    // The same holds for 31 December of a leap year: day 1460 of the four years gives 4, but lies
    // in the year with index 3.
    if (n1 == 4) n1 = 3;
    t -= n1 * 365;
    y += int(n1);
    int m = 1;
    while (t >= DaysInAMonth(y, m)) {
        t -= DaysInAMonth(y, m);
        ++m;
    }
    year = y;
    month = m;
    day = int(t) + 1;
}

void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec) {
    SplitMillis(MillisOfDay(value), hour, min, sec, msec);
}

void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& min, int& sec,
                    int& msec) {
    // The moment is rounded as a whole: less than half a millisecond before midnight is the
    // next day's midnight. The next calendar day is one more day count on either side of 1899.
    int64_t ms = RoundedMillisOfDay(value);
    double days = std::trunc(value.Value);
    if (ms >= MSecsPerDay) {
        ms = 0;
        // For example 45352.999999999 is less than 0.1 ms short of midnight and becomes day 45353
        // at 00:00.
        days += 1;
    }
    DecodeDate(TDateTime(days), year, month, day);
    SplitMillis(ms, hour, min, sec, msec);
}

int DayOfWeek(TDateTime value) {
    // 1899-12-30 was a Saturday
    CheckDateTimeRange(value);
    int64_t days = int64_t(std::trunc(value.Value));
    // Sunday is 1 and Saturday 7: day 0 gives 6 + 1 = 7. Adding 7 and reducing again is for days
    // before 1899-12-30, where the first remainder can be negative.
    return int(((days + 6) % 7 + 7) % 7) + 1;
}

TDateTime IncMonth(TDateTime value, int months) {
    int y, m, d;
    DecodeDate(value, y, m, d);
    // Counts months from year 0, so months may be negative and cross years freely.
    int64_t index = int64_t(y) * 12 + (m - 1) + months;
    int year = int(index / 12), month = int(index % 12) + 1;
    // The day is held to the length of the new month: 2024-01-31 plus one month is 2024-02-29.
    // Below year 1 the month may be out of range, so DaysInAMonth is not asked and EncodeDate
    // raises the error.
    TDateTime date = EncodeDate(year, month, std::min(d, year >= 1 ? DaysInAMonth(year, month) : d));
    return CombineDateTime(date, TimeOf(value));
}

TDateTime DateOf(TDateTime value) {
    // Truncation, not floor, gives the date on both sides of day 0, as the time counts away from
    // zero.
    return TDateTime(std::trunc(value.Value));
}

TDateTime TimeOf(TDateTime value) {
    // The result is rounded to the millisecond and is not negative, even for a negative date,
    // which is the form CombineDateTime expects.
    return TDateTime(double(MillisOfDay(value)) / MSecsPerDay);
}

TDateTime FromQDateTime(const QDateTime& value) {
    QDate d = value.date();
    QTime t = value.time();
    // An invalid QDateTime has year 0 and so ends in EConvertError.
    return EncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
}

QDateTime ToQDateTime(TDateTime value) {
    int y, m, d, h, n, s, z;
    DecodeDateTime(value, y, m, d, h, n, s, z);
    // A value before year 1 decodes to zeros, which make an invalid QDate.
    return QDateTime(QDate(y, m, d), QTime(h, n, s, z));
}

TDateTime Now() {
    return FromQDateTime(QDateTime::currentDateTime());
}

TDateTime Date() {
    return DateOf(Now());
}

QString DateTimeToStr(TDateTime value) {
    int y, m, d, h, n, s, z;
    DecodeDateTime(value, y, m, d, h, n, s, z);
    QString text = QStringLiteral("%1-%2-%3")
                       .arg(y, 4, 10, QLatin1Char('0'))
                       .arg(m, 2, 10, QLatin1Char('0'))
                       .arg(d, 2, 10, QLatin1Char('0'));
    // Midnight is written as the date alone. Milliseconds are not printed, though they are enough
    // to bring the time out.
    if (h || n || s || z)
        text += QStringLiteral(" %1:%2:%3")
                    .arg(h, 2, 10, QLatin1Char('0'))
                    .arg(n, 2, 10, QLatin1Char('0'))
                    .arg(s, 2, 10, QLatin1Char('0'));
    return text;
}

bool TryStrToDateTime(QStringView text, TDateTime& out) {
    const QStringView s = text.trimmed();
    return ReadDateTime(TText<char16_t>(s.utf16(), size_t(s.size())), out);
}

bool TryStrToDateTime(const char* Text, qsizetype Size, TDateTime& out) {
    // The view uses Size alone, so the text needs no terminating zero.
    TText<char> s(Text, size_t(Size));
    // Beyond ASCII only white space at either end could still leave a date: the text is then
    // read as characters.
    if (std::any_of(s.begin(), s.end(), [](char c) { return uint8_t(c) >= 0x80; }))
        return TryStrToDateTime(Utf8Text(QByteArrayView(Text, Size)), out);
    while (!s.empty() && IsAsciiSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsAsciiSpace(s.back()))
        s.remove_suffix(1);
    return ReadDateTime(s, out);
}

} // namespace kv
