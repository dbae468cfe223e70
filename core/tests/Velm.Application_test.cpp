// The program's application: an exception that leaves an event handler is shown and the loop
// goes on; Qt's own buttons read in Chinese.
#include "core/Exception.h"
#include "core/UIService.h"
#include "core/Velm.Application.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// This executable runs on the program's own application object, made before any test asks
// for an application.
const bool Made = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "core_tests";
    static char* argv[] = {name, nullptr};
    new TGuardedApplication(argc, argv);
    return true;
}();

class TGuardedApplicationTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Made); }
    TScriptedUIService ui;
};

} // namespace

// A handler that throws past its own code (a paint or key handler, not a connected slot):
// the application shows the text in the error box and the loop delivers the next event.
TEST_F(TGuardedApplicationTest, ApplicationShowsAnExceptionThatLeavesAnEventHandler) {
    struct TThrowing : QWidget {
        int Keys = 0;
        void keyPressEvent(QKeyEvent*) override {
            ++Keys;
            throw Exception(QStringLiteral("选择配件失败"));
        }
    } widget;
    ASSERT_NE(dynamic_cast<TGuardedApplication*>(QApplication::instance()), nullptr);
    for (int i = 0; i < 2; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&widget, &press);
    }
    EXPECT_EQ(widget.Keys, 2);
    ASSERT_EQ(ui.ShownOf(TUIKind::Error).size(), 2);
    EXPECT_EQ(ui.Shown[0].Text, QStringLiteral("选择配件失败"));
}

// The Qt service's question box, as a user sees it: its buttons read in Chinese.
TEST_F(TGuardedApplicationTest, QtMessageBoxButtonsReadInChinese) {
    ASSERT_TRUE(LoadQtTranslations());
    struct Row {
        TUIKind kind;
        QStringList buttons;
    } rows[] = {{TUIKind::OkCancel, {QStringLiteral("确定"), QStringLiteral("取消")}},
                {TUIKind::YesNo, {QStringLiteral("是"), QStringLiteral("否")}}};
    SetUIService(nullptr);
    for (const Row& row : rows) {
        QStringList seen;
        QTimer::singleShot(0, [&seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            for (QAbstractButton* button : box->buttons())
                seen << button->text().remove(QLatin1Char('&')).section(QLatin1Char('('), 0, 0);
            box->reject();
        });
        UIService().MessageBox(row.kind, QStringLiteral("删除"), QStringLiteral("确实要删除吗?"));
        seen.sort();
        QStringList expected = row.buttons;
        expected.sort();
        EXPECT_EQ(seen, expected);
    }
    SetUIService(&ui);
}
