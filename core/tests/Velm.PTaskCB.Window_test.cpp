// The window progress callback and its progress window: the pooled window, the disabling of
// the other windows, the stop button and what the window shows.
#include "core/Velm.PTaskCB.Window.h"

#include "core/Velm.FmProgress.h"
#include "core/Velm.PTaskCB.Builder.h"
#include "core/tests/TestApp.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kv;

namespace {

class TWindowPTaskCBTest : public testing::Test {
protected:
    static void SetUpTestSuite() { TestApp(); }
};

} // namespace

TEST_F(TWindowPTaskCBTest, DisplayWithoutTaskShowsNoWindow) {
    Ref<TWindowPTaskCB> cb(new TWindowPTaskCB);
    EXPECT_EQ(cb->ShowText(u"x"_qs), S_FALSE);
    EXPECT_EQ(cb->ShowMarquee(u"x"_qs, 5), S_FALSE);
    EXPECT_EQ(cb->ShowPosition(u"x"_qs, 5, 5), S_FALSE);
    EXPECT_EQ(cb->Window(), nullptr);
    EXPECT_FALSE(cb->QueryStoped());
}

TEST_F(TWindowPTaskCBTest, BlocksOtherWindowsWhileATaskIsOpen) {
    QWidget main;
    main.show();
    QWidget alreadyDisabled;
    alreadyDisabled.setEnabled(false);
    alreadyDisabled.show();
    Ref<IProgressTaskCallback> cb = NewWindowProgressCallback();
    cb->BeginTask(u"A"_qs);
    cb->BeginTask(u"B"_qs);
    EXPECT_FALSE(main.isEnabled());
    cb->ShowMarquee(u"读取"_qs, 100);
    auto* window = dynamic_cast<TWindowPTaskCB*>(cb.get())->Window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isEnabled());
    cb->EndTask();
    EXPECT_FALSE(main.isEnabled()) << "the outer task is still open";
    cb->EndTask();
    EXPECT_TRUE(main.isEnabled());
    EXPECT_FALSE(alreadyDisabled.isEnabled()) << "only the windows it disabled are enabled again";
    EXPECT_FALSE(window->isVisible());
}

TEST_F(TWindowPTaskCBTest, AWindowGetsItsFocusedControlBackAfterTheTask) {
    QWidget main;
    auto* first = new QLineEdit(&main);
    auto* second = new QLineEdit(&main);
    second->move(0, 40);
    main.show();
    second->setFocus();
    ASSERT_EQ(main.focusWidget(), second);
    Ref<IProgressTaskCallback> cb = NewWindowProgressCallback();
    cb->BeginTask(u"A"_qs);
    EXPECT_NE(main.focusWidget(), second) << "disabling drops it";
    cb->EndTask();
    EXPECT_EQ(main.focusWidget(), second) << "not the first control " << first;
}

TEST_F(TWindowPTaskCBTest, ReleasingWithOpenTasksGivesEverythingBack) {
    QWidget main;
    main.show();
    TFmProgress* window;
    {
        Ref<TWindowPTaskCB> cb(new TWindowPTaskCB);
        cb->BeginTask(u"A"_qs);
        window = cb->Window();
        ASSERT_FALSE(main.isEnabled());
    }
    EXPECT_TRUE(main.isEnabled());
    Ref<TWindowPTaskCB> next(new TWindowPTaskCB);
    next->BeginTask(u"B"_qs);
    EXPECT_EQ(next->Window(), window) << "the window went back to the pool";
    next->EndTask();
}

TEST_F(TWindowPTaskCBTest, ALaterCallbackReusesTheWindowAndTwoOpenOnesDoNot) {
    Ref<TWindowPTaskCB> first(new TWindowPTaskCB);
    first->BeginTask(u"A"_qs);
    TFmProgress* window = first->Window();
    Ref<TWindowPTaskCB> second(new TWindowPTaskCB);
    second->BeginTask(u"B"_qs);
    EXPECT_NE(second->Window(), window);
    second->EndTask();
    first->EndTask();
    Ref<TWindowPTaskCB> third(new TWindowPTaskCB);
    third->BeginTask(u"C"_qs);
    EXPECT_EQ(third->Window(), window) << "the last window returned is taken first";
    third->EndTask();
}

TEST_F(TWindowPTaskCBTest, StopButtonStopsUntilTheNextTaskBegins) {
    Ref<TWindowPTaskCB> cb(new TWindowPTaskCB);
    cb->BeginTask(u"A"_qs);
    cb->ShowText(u"x"_qs);
    EXPECT_FALSE(cb->QueryStoped());
    cb->Window()->Estop->click();
    EXPECT_TRUE(cb->QueryStoped());
    cb->BeginTask(u"B"_qs);
    EXPECT_FALSE(cb->QueryStoped()) << "every BeginStepTask clears the stop flag";
    cb->EndTask();
    cb->EndTask();
    EXPECT_FALSE(cb->QueryStoped());
}

TEST_F(TWindowPTaskCBTest, WindowShowsNamesOpacityAndRemainingTime) {
    Ref<TWindowPTaskCB> cb(new TWindowPTaskCB);
    cb->BeginTask(u"下载"_qs);
    TFmProgress* window = cb->Window();
    EXPECT_EQ(window->size(), QSize(373, 120));
    EXPECT_EQ(window->Estop->text(), u"中止(&T)"_qs);

    cb->ShowMarquee(u"文件"_qs, 30000);
    cb->ShowPosition(u"文件"_qs, 0, 0);
    EXPECT_EQ(window->LTime->text(), u"时间："_qs) << "no estimate before anything is done";
    EXPECT_EQ(window->AlphaBlendValue(), 220);
    cb->ShowPosition(u"文件"_qs, 30000, 50);
    EXPECT_EQ(window->LTaskName->text(), u"下载"_qs);
    EXPECT_EQ(window->LTime->text(), u"估算剩余时间 30秒 "_qs);
    EXPECT_EQ(window->AlphaBlendValue(), 160);
    cb->ShowPosition(u"文件"_qs, 30000, 100);
    EXPECT_EQ(window->AlphaBlendValue(), 100);
    cb->ShowPosition(u"文件"_qs, 0xFFFFFFF0u, 1);
    EXPECT_EQ(window->LTime->text(), u"估算剩余时间 1193小时 2分钟 "_qs) << "no overflow";
    cb->ShowMarquee(u"文件"_qs, 30000);
    EXPECT_EQ(window->AlphaBlendValue(), 160);
    EXPECT_TRUE(window->LTime->text().isEmpty());
    EXPECT_FALSE(window->Image1->pixmap().isNull());
    cb->EndTask();
}
