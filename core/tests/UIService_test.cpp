// The guard and the scripted user-interface service that every widget test relies on, and the
// program's own notices beside its windows and its progress window.
#include "core/Exception.h"
#include "core/UIService.h"
#include "core/Velm.FmProgress.h"
#include "core/Velm.PTaskCB.Window.h"
#include "core/tests/TestApp.h"
#include "core/tests/TestModal.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kv;
using namespace kv::test;

namespace {

class UIServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        QApplication::setApplicationDisplayName(QStringLiteral("zezer"));
    }
    TScriptedUIService ui;
};

} // namespace

TEST_F(UIServiceTest, GuardShowsOneErrorBoxExceptForAbort) {
    struct Row {
        const char* name;
        std::function<void()> body;
        QString caption;
        bool completes;
        int boxes;
        QString shownCaption, shownText;
    } rows[] = {
        {"done", [] {}, "过账中断", true, 0, {}, {}},
        {"refusal", [] { throw Exception("数据已更改"); }, "过账中断", false, 1, "过账中断", "数据已更改"},
        {"abort", [] { Abort(); }, "过账中断", false, 0, {}, {}},
        {"std", [] { throw std::runtime_error("bad"); }, "删除中断", false, 1, "删除中断", "bad"},
        {"foreign", [] { throw 42; }, "删除中断", false, 1, "删除中断", "Unknown exception"},
        {"no caption", [] { throw Exception("x"); }, QString(), false, 1, "zezer", "x"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ui.Shown.clear();
        EXPECT_EQ(Guard(row.body, row.caption), row.completes);
        ASSERT_EQ(ui.Shown.size(), row.boxes);
        if (row.boxes) {
            EXPECT_EQ(ui.Shown[0].Kind, TUIKind::Error);
            EXPECT_EQ(ui.Shown[0].Caption, row.shownCaption);
            EXPECT_EQ(ui.Shown[0].Text, row.shownText);
        }
    }
}

TEST_F(UIServiceTest, GuardedSlotKeepsExceptionsFromQt) {
    QAction action;
    int runs = 0;
    QObject::connect(&action, &QAction::triggered, &action,
                     Guarded(
                         [&] {
                             ++runs;
                             throw Exception("refused");
                         },
                         QStringLiteral("编辑中断")));
    bool seen = false;
    QObject::connect(&action, &QAction::toggled, &action, Guarded([&](bool checked) { seen = checked; }));
    action.setCheckable(true);
    action.trigger();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(seen);
    ASSERT_EQ(ui.Shown.size(), 1);
    EXPECT_EQ(ui.Shown[0].Caption, "编辑中断");
}

TEST_F(UIServiceTest, ScriptAnswersInOrderAndDefaultsToCancel) {
    ui.AnswerQuestion(true);
    ui.AnswerQuestion(false);
    ui.AnswerInput("abc");
    EXPECT_TRUE(UIService().MessageBox(TUIKind::YesNo, "a", "1"));
    EXPECT_TRUE(UIService().MessageBox(TUIKind::Warning, "w", "-"));
    EXPECT_FALSE(UIService().MessageBox(TUIKind::OkCancel, "b", "2"));
    EXPECT_FALSE(UIService().MessageBox(TUIKind::OkCancel, "c", "unscripted"));
    QString text = "old";
    EXPECT_TRUE(UIService().InputQuery("i", "prompt", text));
    EXPECT_EQ(text, "abc");
    EXPECT_FALSE(UIService().InputQuery("i", "prompt", text));
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(ui.Shown.size(), 6);
    EXPECT_EQ(ui.ShownOf(TUIKind::OkCancel).size(), 2);
    EXPECT_EQ(ui.Unused(), 0);
}

// What a text carries after the details mark is the box's details, whichever way the box is
// asked for (a message box, an exception through the guard); the text alone has none.
TEST_F(UIServiceTest, ABoxShowsTheDetailsItsTextCarriesApart) {
    UIService().MessageBox(TUIKind::Info, "plain", "只有正文");
    UIService().MessageBox(TUIKind::YesNo, "q", WithDetails("保存失败\n原因: 磁盘已满", "详情: full"));
    Guard([] { throw Exception(WithDetails(WithDetails("写入失败", "详情: a"), "SQL: b")); }, "g");
    ASSERT_EQ(ui.Shown.size(), 3);
    EXPECT_EQ(ui.Shown[0].Text, "只有正文");
    EXPECT_EQ(ui.Shown[0].Details, "");
    EXPECT_EQ(ui.Shown[1].Text, "保存失败\n原因: 磁盘已满");
    EXPECT_EQ(ui.Shown[1].Details, "详情: full");
    EXPECT_EQ(ui.Shown[2].Text, "写入失败");
    EXPECT_EQ(ui.Shown[2].Details, "详情: a\nSQL: b");
    EXPECT_EQ(WithDetails("正文", ""), "正文");
}

TEST_F(UIServiceTest, NestedScriptsRestoreTheOuterService) {
    {
        TScriptedUIService inner;
        UIService().MessageBox(TUIKind::Info, "inner", "");
        EXPECT_EQ(inner.Shown.size(), 1);
    }
    UIService().MessageBox(TUIKind::Info, "outer", "");
    ASSERT_EQ(ui.Shown.size(), 1);
    EXPECT_EQ(ui.Shown[0].Caption, "outer");
}

TEST_F(UIServiceTest, DialogsRunTheScriptedActions) {
    QDialog dialog;
    dialog.setWindowTitle("编辑");
    ui.AnswerDialog([](QDialog& d) { d.accept(); });
    ui.AnswerDialog([](QDialog&) {}); // left open: closed as by the user
    EXPECT_EQ(UIService().ExecDialog(dialog), QDialog::Accepted);
    EXPECT_EQ(UIService().ExecDialog(dialog), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(UIService().ExecDialog(dialog), QDialog::Rejected); // unscripted
    ASSERT_EQ(ui.ShownOf(TUIKind::Dialog).size(), 3);
    EXPECT_EQ(ui.Shown[0].Caption, "编辑");
}

TEST_F(UIServiceTest, MenuChoiceTriggersTheItem) {
    QMenu menu;
    menu.addAction("存为草稿(&D)");
    QAction* post = menu.addAction("单据过帐(&P)");
    int posted = 0;
    QObject::connect(post, &QAction::triggered, [&] { ++posted; });
    ui.ChooseMenuItem("单据过帐(&P)");
    EXPECT_EQ(UIService().PopupMenu(menu, QPoint()), post);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(UIService().PopupMenu(menu, QPoint()), nullptr);
    EXPECT_EQ(ui.ShownOf(TUIKind::Menu).size(), 2);
}

// The program's own notice returns at once and stands in front of the window that takes the
// user's input. Over a window it holds that window, as a modal box does, and leaves the others;
// a second notice of the same text raises the one open. Over a progress window it is the
// window's child and holds nothing, so that the stop answers a click through the window system
// while it is open. Each goes at its OK.
TEST_F(UIServiceTest, ANoticeReturnsAtOnceInFrontOfTheWindowThatTakesTheInput) {
    TQtUIService qt;
    const QString text = QStringLiteral("正在执行任务，请先停止后再关闭。");
    // The notices open in front of Owner.
    const auto notices = [](QWidget* Owner) {
        QList<QMessageBox*> open;
        for (QMessageBox* box : Owner->findChildren<QMessageBox*>(Qt::FindDirectChildrenOnly))
            if (box->isVisible()) open << box;
        return open;
    };
    const auto ok = [](QMessageBox* Box) {
        const QPointer<QMessageBox> box(Box);
        ClickThroughWindow(*box->button(QMessageBox::Ok));
        return QTest::qWaitFor([&] { return !box; }, 10000);
    };

    QWidget other, window;
    int otherClicks = 0, windowClicks = 0;
    for (auto [w, clicks] : {std::pair{&other, &otherClicks}, std::pair{&window, &windowClicks}}) {
        w->resize(400, 300);
        auto* button = new QPushButton(QStringLiteral("停止"), w);
        QObject::connect(button, &QPushButton::clicked, [clicks] { ++*clicks; });
        w->show();
    }
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    qt.Notice(TUIKind::Warning, QString(), text);
    qt.Notice(TUIKind::Warning, QString(), text);
    ASSERT_EQ(notices(&window).size(), 1);
    ClickThroughWindow(*window.findChild<QPushButton*>());
    ClickThroughWindow(*other.findChild<QPushButton*>());
    EXPECT_EQ(windowClicks, 0) << "the notice holds its window";
    EXPECT_EQ(otherClicks, 1) << "and leaves the others";
    EXPECT_TRUE(ok(notices(&window).value(0)));

    const Ref<TWindowPTaskCB> cb(new TWindowPTaskCB);
    cb->BeginTask(QStringLiteral("读取"));
    cb->ShowMarquee(QStringLiteral("尚未应答"), 1000);
    TFmProgress* progress = cb->Window();
    ASSERT_TRUE(progress);
    ASSERT_TRUE(QTest::qWaitFor([&] { return progress->isVisible(); }, 10000));
    qt.Notice(TUIKind::Warning, QString(), text);
    ASSERT_EQ(notices(progress).size(), 1);
    ClickThroughWindow(*progress->Estop);
    EXPECT_TRUE(cb->QueryStoped()) << "the stop answers while the notice is open";
    EXPECT_TRUE(ok(notices(progress).value(0)));
    cb->EndTask();
}
