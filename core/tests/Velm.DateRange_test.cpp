// Calendar periods: ranges, steps and captions relative to today.
#include "core/Velm.DateRange.h"

#include "core/DateUtils.h"
#include "core/SysUtils.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::DateRange;

namespace {

// Builds calendar periods from fixed numbers or dates and compares their bounds, neighbours and
// captions with known values. The captions are mostly asked with a given "today", so those results
// do not depend on the clock; a period put on the present day by SetCurrent is asked without one.
// Moment writes a time down to the millisecond, so that a period's end can be compared exactly, as
// text.
QString Moment(TDateTime t) {
    return FormatDateTime(u"yyyy-mm-dd hh:nn:ss.zzz", t);
}

} // namespace

TEST(TMonth, LeapFebruaryEndsAtTheLastMillisecondButOne) {
    TMonth m;
    m.Init(2016, 2);
    EXPECT_EQ(Moment(m.StartDate()), u"2016-02-01 00:00:00.000"_qs);
    EXPECT_EQ(Moment(m.EndDate()), u"2016-02-29 23:59:59.998"_qs);
    EXPECT_TRUE(m.Contains(m.EndDate()));
    EXPECT_TRUE(m.Contains(EncodeDate(2016, 2, 1)));
    EXPECT_FALSE(m.Contains(EncodeDate(2016, 3, 1)));
    m.Init(2015, 2);
    EXPECT_EQ(Moment(m.GetRange().Too), u"2015-02-28 23:59:59.998"_qs);
}

TEST(TMonth, StepsAndCaptions) {
    TMonth m;
    m.Init(2015, 12);
    EXPECT_EQ(m.Next(), (TMonth{2016, 1}));
    EXPECT_EQ(m.Prior(), (TMonth{2015, 11}));
    // Next and Prior return a new month and leave m at December 2015, so m can serve as the
    // expected value.
    EXPECT_EQ((TMonth{2016, 1}).Prior(), m);
    // February has no 31st, so "last month" has to be found by year and month, not by the same day
    // one month back.
    const TDateTime march31 = EncodeDateTime(2016, 3, 31, 9, 0, 0, 0);
    EXPECT_EQ((TMonth{2016, 3}).Caption(march31), u"本月"_qs);
    EXPECT_EQ((TMonth{2016, 2}).Caption(march31), u"上月"_qs);
    EXPECT_EQ((TMonth{2016, 1}).Caption(march31), u"2016年01月"_qs);
    EXPECT_EQ((TMonth{2016, 1}).LongCaption(), u"2016年 1月"_qs);
    EXPECT_EQ((TMonth{2015, 12}).Caption(EncodeDate(2016, 1, 5)), u"上月"_qs);
    m.SetCurrent();
    EXPECT_EQ(m.Caption(), u"本月"_qs);
}

TEST(TWeek, IsoWeeksAroundNewYear) {
    TWeek w;
    w.FromDate(EncodeDate(2016, 1, 1));
    // An ISO week belongs to the year of its Thursday: 1 January 2016 is a Friday, its Thursday is
    // 31 December 2015.
    EXPECT_EQ(w, (TWeek{2015, 53}));
    EXPECT_EQ(w.StartDate(), EncodeDate(2015, 12, 28));
    EXPECT_EQ(Moment(w.EndDate()), u"2016-01-03 23:59:59.998"_qs);
    EXPECT_EQ(w.Caption(EncodeDate(2016, 3, 1)), u"2015年53周"_qs);
    EXPECT_EQ(w.Next(), (TWeek{2016, 1}));
    EXPECT_EQ(w.Prior(), (TWeek{2015, 52}));
    w.FromDate(EncodeDate(2014, 12, 29));
    // Here the Thursday is 1 January 2015, so a Monday in December already belongs to the next
    // year's week 1.
    EXPECT_EQ(w, (TWeek{2015, 1}));
    EXPECT_EQ(w.Prior(), (TWeek{2014, 52}));
    EXPECT_EQ((TWeek{2016, 2}).Caption(EncodeDate(2016, 3, 1)), u"2016年02周"_qs);
}

TEST(TWeek, CaptionsRelativeToToday) {
    // Sunday closes the ISO week that began on 4 January; weeks counted from Sunday would give
    // other captions.
    const TDateTime sunday = EncodeDate(2016, 1, 10); // week 1 of 2016
    EXPECT_EQ((TWeek{2016, 1}).Caption(sunday), u"本周"_qs);
    EXPECT_EQ((TWeek{2015, 53}).Caption(sunday), u"上周"_qs);
    TWeek w;
    w.SetCurrent();
    EXPECT_EQ(w.Caption(), u"本周"_qs);
    EXPECT_EQ(w.Prior().Caption(), u"上周"_qs);
}

TEST(TWeek, WeekThatTheYearLacksRaises) {
    TWeek w;
    // 2016 has 52 ISO weeks. Init takes the number unchecked; the error comes when a date is
    // worked out from it.
    w.Init(2016, 53);
    EXPECT_THROW(w.StartDate(), EConvertError);
    EXPECT_THROW(w.EndDate(), EConvertError);
    EXPECT_THROW(w.GetRange(), EConvertError);
    EXPECT_THROW(w.Next(), EConvertError);
    EXPECT_THROW(w.Prior(), EConvertError);
}

TEST(TDay, StepsRangesAndCaptions) {
    TDay d;
    d.Init(2016, 2, 29);
    EXPECT_EQ(d.Next(), (TDay{2016, 3, 1}));
    EXPECT_EQ((TDay{2016, 1, 1}).Prior(), (TDay{2015, 12, 31}));
    EXPECT_EQ(Moment(d.StartDate()), u"2016-02-29 00:00:00.000"_qs);
    EXPECT_EQ(Moment(d.EndDate()), u"2016-02-29 23:59:59.998"_qs);
    const TDateTime today = EncodeDateTime(2016, 2, 29, 18, 0, 0, 0);
    EXPECT_EQ(d.Caption(today), u"今日"_qs);
    EXPECT_EQ((TDay{2016, 2, 28}).Caption(today), u"昨日"_qs);
    EXPECT_EQ((TDay{2016, 3, 1}).Caption(today), u"明日"_qs);
    EXPECT_EQ((TDay{2016, 3, 2}).Caption(today), u"2016年 3月 2 日"_qs);
    EXPECT_EQ(d.LongCaption(), u"2016年 2月 29 日"_qs);
    d.SetCurrent();
    EXPECT_EQ(d.Caption(), u"今日"_qs);
    EXPECT_EQ(d.Next().Caption(), u"明日"_qs);
}

TEST(TYear, RangeAndCaptions) {
    TYear y;
    y.FromDate(EncodeDate(2015, 7, 3));
    EXPECT_EQ(Moment(y.StartDate()), u"2015-01-01 00:00:00.000"_qs);
    EXPECT_EQ(Moment(y.EndDate()), u"2015-12-31 23:59:59.998"_qs);
    EXPECT_EQ(y.Caption(EncodeDate(2015, 1, 1)), u"本年"_qs);
    EXPECT_EQ(y.Caption(EncodeDate(2016, 12, 31)), u"去年"_qs);
    EXPECT_EQ(y.Caption(EncodeDate(2017, 1, 1)), u"2015年"_qs);
}

TEST(TDateRange, DaysBetweenIsSignedAndDiscardsFractions) {
    TDateRange r;
    r.Init(EncodeDate(2016, 3, 3), EncodeDate(2016, 3, 1));
    EXPECT_EQ(r.DaysBetween(), -2);
    // From noon on the 1st to 11:00 on the 3rd is 47 hours, about 1.96 days, cut to 1.
    r.Init(EncodeDateTime(2016, 3, 1, 12, 0, 0, 0), EncodeDateTime(2016, 3, 3, 11, 0, 0, 0));
    EXPECT_EQ(r.DaysBetween(), 1);
}
