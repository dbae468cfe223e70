// Progress records: percentages, time texts, triggers, the bar's geometry and the task
// stack that every progress callback shares.
#include "core/velm.Progress.types.h"

#include "core/tests/FakeClock.h"

#include <QRect>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// A callback that only records what it was asked to show.
class TRecordingCB : public TCustomPTaskCB {
public:
    bool QueryStoped() override { return false; }
    // Holds copies, so an earlier display can still be examined after later ones.
    std::vector<TProgressDrawer> Shown;
    int Begins = 0;
    int Ends = 0;

protected:
    void BeginDisplay() override { ++Begins; }
    void Display(const TProgressDrawer& drawer) override { Shown.push_back(drawer); }
    void EndDisplay() override { ++Ends; }
};

} // namespace

// Units are cut off, not rounded: 59999 ms is 59 seconds and 3599999 ms is 59 minutes. The spacing
// belongs to the expected text: a leading single digit is followed by a space, two digits are not,
// and neither are the minutes after an hour.
TEST(MSecToTimeText, SecondsMinutesAndHours) {
    struct {
        uint32_t ms;
        QString text;
    } rows[] = {
        {0, u"0 秒"_qs},
        {59999, u"59秒"_qs},
        {60000, u"1 分钟"_qs},
        {3599999, u"59分钟"_qs},
        {3600000, u"1 小时"_qs},
        {3660000, u"1 小时 1分钟"_qs},
        {7260000, u"2 小时 1分钟"_qs},
        {36000000, u"10小时"_qs},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.ms);
        EXPECT_EQ(MSecToTimeText(row.ms), row.text);
    }
}

// Halves move away from zero: 1*1/2 gives 1 and -1*1/2 gives -1. A zero divisor gives -1, and so
// does a result too large for int, such as 0x7FFFFFFF*4/2. Since -1 can also be a proper result,
// it does not prove a failure by itself.
TEST(MulDiv, RoundsHalfAwayFromZeroAndRefusesZeroDivisor) {
    struct {
        int a, b, c, result;
    } rows[] = {
        {304, 50, 100, 152},  {1, 1, 2, 1},  {-1, 1, 2, -1},         {3, 1, 2, 2},
        {-50, 120, 100, -60}, {7, 1, 0, -1}, {0x7FFFFFFF, 4, 2, -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.a << "*" << row.b << "/" << row.c);
        EXPECT_EQ(MulDiv(row.a, row.b, row.c), row.result);
    }
}

TEST(TProgressPostion, PercentAndText) {
    TProgressPostion position;
    position.SetValue(1, 8);
    EXPECT_EQ(position.Percent(), 12); // 12.5 rounds to even
    EXPECT_EQ(position.Text(u"读取"_qs), u"读取 1/8"_qs);
    position.SetValue(3, 0);
    EXPECT_EQ(position.Percent(), 100) << "an empty range is complete, not a division by zero";
    EXPECT_EQ((TTaskInfo{u"x"_qs, 0, 0, 1}.Percent()), 100);
    // The last two fields are the number of steps and the current step: 1 of 4 is 25 percent. With
    // no steps at all, the line above expects 100.
    EXPECT_EQ((TTaskInfo{u"x"_qs, 0, 4, 1}.Percent()), 25);
}

TEST(TTimeTriger, FiresOnlyAfterMoreThanTheIntervalAndAcrossTheWrap) {
    test::TFakeClock clock;
    clock.Now = 0xFFFFFFF0u; // 16 ms before the tick count wraps
    TTimeTriger trigger;
    trigger.Init(20);
    // The tick count passes its 32-bit end here and lands on 4. Unsigned subtraction still yields
    // 20, which equals the interval but does not exceed it, so nothing fires yet.
    clock.Now += 20;
    EXPECT_FALSE(trigger.Triggered());
    clock.Now += 1;
    EXPECT_TRUE(trigger.Triggered());
    EXPECT_FALSE(trigger.Triggered()) << "a trigger restarts the interval";
    EXPECT_EQ(trigger.FTrigCnt, 1);
    // 21 ms have passed since Init, so this brings the total to 61234. ElapsedMS gives that total,
    // which shows that firing restarts the interval but not the elapsed time.
    clock.Now += 61234 - 21;
    EXPECT_EQ(trigger.ElapsedMS(), 61234u);
    uint32_t sec = 0, ms = 0;
    trigger.ElapsedSecMs(sec, ms);
    EXPECT_EQ(sec, 61u);
    EXPECT_EQ(ms, 234u);
    EXPECT_EQ(trigger.ElapsedText(), u"1 分钟"_qs);
}

TEST(TProgressDrawer, BarGeometry) {
    const QRect rect(10, 5, 306, 24); // the bar spans width - 2 = 304 pixels
    TProgressDrawer drawer;
    drawer.bMarquee = true;
    drawer.tickCnt = 2000; // half of the 4 s cycle
    // Half of the cycle puts the block's right edge at half of 304, which is 152. With a block
    // width of 102, it starts 50 pixels into the bar.
    EXPECT_EQ(drawer.BarRect(rect), QRect(10 + 152 - 102, 5, 102, 24));
    // 200 ms into the second cycle the right edge is at about 15 pixels, less than the block's
    // width, so the left edge is held at the bar's start.
    drawer.tickCnt = 4200;
    EXPECT_EQ(drawer.BarRect(rect).left(), 10) << "a block entering the bar starts at its left edge";
    drawer.bMarquee = false;
    drawer.Percent = 25;
    // 25 percent of 304 pixels is 76. The values 250 and -5 below are limited to the full width
    // and to nothing.
    EXPECT_EQ(drawer.BarRect(rect), QRect(10, 5, 76, 24));
    drawer.Percent = 250;
    EXPECT_EQ(drawer.BarRect(rect).width(), 304) << "the bar never leaves its rectangle";
    drawer.Percent = -5;
    EXPECT_EQ(drawer.BarRect(rect).width(), 0);
}

TEST(TRunOneOnTime, RefusesWhileHeld) {
    TRunOneOnTime guard;
    guard.Init();
    EXPECT_TRUE(guard.TryEnter());
    // The guard does not count entries: even the same thread is refused until Leave.
    EXPECT_FALSE(guard.TryEnter());
    guard.Leave();
    EXPECT_TRUE(guard.TryEnter());
}

TEST(TCustomPTaskCB, DisplayCallsWithoutTaskShowNothing) {
    Ref<TRecordingCB> cb(new TRecordingCB);
    // S_FALSE tells the caller that nothing was displayed, without being an error code.
    EXPECT_EQ(cb->ShowText(u"a"_qs), S_FALSE);
    EXPECT_EQ(cb->ShowPosition(u"a"_qs, 10, 50), S_FALSE);
    EXPECT_EQ(cb->ShowMarquee(u"a"_qs, 10), S_FALSE);
    cb->EndTask(); // ending with nothing open is harmless
    EXPECT_TRUE(cb->Shown.empty());
    EXPECT_EQ(cb->Begins + cb->Ends, 0);
    EXPECT_TRUE(cb->IsReady());
}

TEST(TCustomPTaskCB, NestedTasksShowAllNamesAndAdvanceTheOuterStep) {
    test::TFakeClock clock;
    Ref<TRecordingCB> cb(new TRecordingCB);
    cb->BeginStepTask(u"A"_qs, 4);
    clock.Now += 500;
    cb->BeginTask(u"B"_qs);
    EXPECT_EQ(cb->Begins, 1) << "one display for all nested tasks";
    // 2500 ms after A began but 2000 after B, so the tick count checked below reveals which task
    // the time is taken from.
    clock.Now += 2000;
    EXPECT_EQ(cb->ShowText(u"t"_qs), S_OK);
    const TProgressDrawer& shown = cb->Shown.back();
    EXPECT_EQ(shown.TaskName, u"A|B"_qs);
    EXPECT_EQ(shown.Info, u"t"_qs);
    EXPECT_TRUE(shown.bMarquee);
    EXPECT_EQ(shown.tickCnt, 2000u) << "ShowText is timed from the innermost task";
    EXPECT_EQ(shown.Percent, 50);
    EXPECT_EQ(shown.StepPercent, 25) << "step 1 of the outermost task's 4";

    cb->EndTask();
    // Ending B completed one step of A, from 1 to 2. The next display therefore shows 2 of 4, or
    // 50 percent.
    EXPECT_EQ(cb->TaskList().back().StepIndex, 2);
    EXPECT_EQ(cb->ShowPosition(u"p"_qs, 70, 30), S_OK);
    EXPECT_EQ(cb->Shown.back().TaskName, u"A"_qs);
    EXPECT_EQ(cb->Shown.back().StepPercent, 50);
    EXPECT_EQ(cb->Shown.back().Percent, 30);
    EXPECT_FALSE(cb->Shown.back().bMarquee);
    // The display stays open while A is still running; it closes together with the outermost task.
    EXPECT_EQ(cb->Ends, 0);
    cb->EndTask();
    EXPECT_EQ(cb->Ends, 1);
    EXPECT_EQ(cb->ShowText(u"late"_qs), S_FALSE);
}
