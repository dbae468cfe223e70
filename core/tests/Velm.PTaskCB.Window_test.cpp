// The window progress callback and its progress window: the pooled window, the disabling of
// the other windows, the stop button (also under a modal dialog, pressed through the window
// system) and what the window shows.
#include "core/Velm.PTaskCB.Window.h"

#include "core/Velm.FmProgress.h"
#include "core/Velm.PTaskCB.Builder.h"
#include "core/tests/TestApp.h"
#include "core/tests/TestModal.h"
#include "core/tests/TestShots.h"
#include "core/velm.ProgressWorker.h"
#include "core/tests/ChildProgram.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace kv;
using namespace kv::test;
using namespace std::chrono_literals;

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

// A task started while a modal dialog runs, whether its work runs on a thread of its own, in
// the worker's steps on the calling thread or in a loop of its own, shows the progress window
// over the dialog with the keyboard focus, and the user's click or Alt+T (typed to the window
// that has the focus) stops the task. Afterwards the dialog is usable again, has the focus back
// on the control that had it, and the window belongs to no dialog.
TEST_F(TWindowPTaskCBTest, AStopUnderAModalDialogTakesTheUsersClickAndKey) {
    struct TKind {
        const char* Name;
        std::function<HRESULT(TProgressWorker&)> Run;
    };
    const TKind kinds[] = {
        {"work on a thread",
         [](TProgressWorker& worker) {
             return worker.DoTimeconsumingProc([](TProgressInfo& info) {
                 // Bounded: a stop that never comes fails the test, it does not hang it.
                 for (auto until = std::chrono::steady_clock::now() + 120s;
                      !info.bCanceled && std::chrono::steady_clock::now() < until;)
                     std::this_thread::sleep_for(1ms);
                 return S_OK;
             });
         }},
        {"steps on the calling thread",
         [](TProgressWorker& worker) {
             return worker.ForLoop(0, 120000, [](int) { std::this_thread::sleep_for(1ms); });
         }},
        {"a loop of its own that reports to the callback",
         [](TProgressWorker& worker) {
             IProgressTaskCallback* callback = worker.pTaskCB.get();
             TTaskScope task(callback, u"导出"_qs);
             for (int row = 0; row < 120000; ++row) {
                 callback->ShowPosition(u"导出"_qs, uint32_t(row), row / 1200);
                 if (callback->QueryStoped()) return S_FALSE;
                 std::this_thread::sleep_for(1ms);
             }
             return S_OK;
         }},
    };
    for (const TKind& kind : kinds)
        for (const TStopPress how : {TStopPress::Click, TStopPress::Key}) {
            SCOPED_TRACE(kind.Name);
            SCOPED_TRACE(how == TStopPress::Click ? "click" : "Alt+T");
            QDialog dialog;
            dialog.setWindowTitle(u"向导"_qs);
            dialog.resize(480, 320);
            auto* next = new QPushButton(u"下一步"_qs, &dialog);
            next->move(360, 280);
            auto* name = new QLineEdit(&dialog);
            name->move(20, 20);
            const Ref<TWindowPTaskCB> cb(new TWindowPTaskCB);
            TProgressWorker worker;
            worker.TaskName = u"读取"_qs;
            worker.pTaskCB = cb;
            bool taken = false;
            bool focusedWhileShown = false;
            bool focusBack = false;
            bool enabledWhileShown = true;
            QPointer<TFmProgress> shown;
            HRESULT result = E_FAIL;
            QTimer user; // the user, once the window shows
            user.setInterval(20);
            QObject::connect(&user, &QTimer::timeout, [&] {
                TFmProgress* window = cb->Window();
                if (!window || !window->isVisible()) return;
                user.stop();
                shown = window;
                enabledWhileShown = dialog.isEnabled();
                focusedWhileShown = QTest::qWaitFor(
                    [window] { return QGuiApplication::focusWindow() == window->windowHandle(); }, 10000);
                if (kind.Name == kinds[0].Name && how == TStopPress::Click) {
                    QPixmap shot = dialog.grab();
                    QPainter(&shot).drawPixmap(window->mapToGlobal(QPoint()) - dialog.mapToGlobal(QPoint()),
                                               window->grab());
                    shot.save(ShotPath(u"progress-over-modal-dialog.png"_qs));
                }
                taken = PressStop(*window, how);
                if (!taken) window->Estop->click(); // past the blocking, so the test ends
            });
            QTimer::singleShot(0, &dialog, [&] {
                (void)QTest::qWaitForWindowActive(&dialog);
                name->setFocus();
                user.start();
                result = kind.Run(worker);
                focusBack = QTest::qWaitFor([&] { return QApplication::focusWidget() == name; }, 10000);
                dialog.accept();
            });
            dialog.exec();
            EXPECT_TRUE(focusedWhileShown) << "the keys went on reaching the dialog";
            EXPECT_TRUE(taken) << "the modal dialog kept the press from the progress window";
            EXPECT_TRUE(focusBack) << "the dialog's control did not get the focus back";
            EXPECT_EQ(result, S_FALSE);
            ASSERT_TRUE(shown);
            EXPECT_FALSE(enabledWhileShown) << "the dialog takes no input while its task runs";
            EXPECT_TRUE(dialog.isEnabled());
            EXPECT_FALSE(shown->isVisible());
            EXPECT_EQ(shown->parentWidget(), nullptr) << "the idle window outlives the dialog";
        }
}

// Over a window of the program (a read that waits on a stalled server), the progress window
// takes the keyboard focus when it shows: Alt+T typed to the window that has the focus stops
// the task at once. When it goes, the window has its focus back on the control that had it.
TEST_F(TWindowPTaskCBTest, TheProgressWindowTakesTheFocusAndGivesItBack) {
    QWidget main;
    main.resize(480, 320);
    auto* search = new QLineEdit(&main);
    search->move(20, 20);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    search->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), search);
    const Ref<TWindowPTaskCB> cb(new TWindowPTaskCB);
    TProgressWorker worker;
    worker.TaskName = u"读取"_qs;
    worker.pTaskCB = cb;
    bool focused = false, onStop = false, taken = false;
    TWhenProgressShows user([&](TFmProgress& window) {
        focused = QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == window.windowHandle(); }, 10000);
        onStop = QApplication::focusWidget() == window.Estop;
        window.grab().save(ShotPath(u"progress-focused.png"_qs));
        taken = PressStop(window, TStopPress::Key);
        if (!taken) window.Estop->click(); // so that the test ends
    });
    const HRESULT result = worker.DoTimeconsumingProc([](TProgressInfo& info) {
        for (auto until = std::chrono::steady_clock::now() + 120s; !info.bCanceled && std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(1ms);
        return S_OK;
    });
    ASSERT_TRUE(user.Shown);
    EXPECT_TRUE(focused) << "the keys went on reaching the window below";
    EXPECT_TRUE(onStop);
    EXPECT_TRUE(taken) << "Alt+T did not reach the stop";
    EXPECT_EQ(result, S_FALSE);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == search; }, 10000))
        << "the window's control did not get the focus back";
    EXPECT_TRUE(main.isActiveWindow());
}

// The offscreen platform activates every window it shows; a bare X server, as on many a
// thin client, activates a window only when the program asks. Qt's minimal platform behaves
// as the latter: there the progress window must ask for the focus itself, and give it back.
TEST_F(TWindowPTaskCBTest, TheProgressWindowHasTheFocusAlsoWhereShowingAWindowActivatesNothing) {
    if (qEnvironmentVariable("QT_QPA_PLATFORM") == u"minimal"_qs) GTEST_SKIP() << "already there";
    TChildProgram child;
    ASSERT_TRUE(child.Start(QCoreApplication::applicationFilePath(),
                            {u"--gtest_filter=TWindowPTaskCBTest.AStopUnderAModalDialogTakesTheUsersClickAndKey:"
                             "TWindowPTaskCBTest.TheProgressWindowTakesTheFocusAndGivesItBack"_qs},
                            {{u"QT_QPA_PLATFORM"_qs, u"minimal"_qs}}));
    ASSERT_TRUE(child.WaitForFinished(300000));
    EXPECT_EQ(child.ExitCode(), 0) << child.Output().toStdString();
    EXPECT_TRUE(child.Output().contains("[  PASSED  ] 2 tests.")) << child.Output().toStdString();
}
