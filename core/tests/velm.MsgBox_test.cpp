// Message boxes through the service, the balloon at a control on a hidden page, and the
// control routines of forms.
#include "core/UIService.h"
#include "core/tests/TestApp.h"
#include "core/velm.Ballon.h"
#include "core/velm.MsgBox.h"

#include <QButtonGroup>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// Covers message boxes, the balloon and small form routines. Where a test declares a
// TScriptedUIService, the boxes are recorded there and answered from the script; the hidden-page
// test declares none and reads the real SharedBalloon() instead. The other tests call the routines
// directly on small widget trees or an image and look at the state left behind: focus, parents,
// layout entries or pixels. The service is declared per test rather than in the fixture for this
// reason.
class TMsgBoxTest : public ::testing::Test {
protected:
    void SetUp() override { TestApp(); }
};

} // namespace

TEST_F(TMsgBoxTest, BoxesGoThroughTheService) {
    TScriptedUIService ui;
    TMsgBox box{"默认帐套", "确认"};
    box.Stop();
    box.Error();
    box.Info();
    box.Warning();
    // Answers are set before the box that needs them, since OkCancel and YesNo return the scripted
    // value at once.
    ui.AnswerQuestion(true);
    EXPECT_TRUE(box.OkCancel());
    ui.AnswerQuestion(false);
    EXPECT_FALSE(box.YesNo());
    QString text = "x";
    ui.AnswerInput("y");
    // The entered text comes back through the reference, so "x" is overwritten by the scripted
    // "y".
    EXPECT_TRUE(box.InputQuery(text));
    EXPECT_EQ(text, "y");
    box.BalloonAtPoint(1, 2, 9);
    // The kinds in call order. Stop and Error are both recorded as Error, which explains the
    // doubled first entry.
    const TUIKind kinds[] = {TUIKind::Error,    TUIKind::Error, TUIKind::Info,  TUIKind::Warning,
                             TUIKind::OkCancel, TUIKind::YesNo, TUIKind::Input, TUIKind::Balloon};
    // An assertion that ends the test, because the loop below indexes Shown by the length of
    // kinds.
    ASSERT_EQ(ui.Shown.size(), std::size(kinds));
    for (size_t i = 0; i < std::size(kinds); ++i) {
        EXPECT_EQ(ui.Shown[i].Kind, kinds[i]) << i;
        EXPECT_EQ(ui.Shown[i].Caption, "默认帐套");
        EXPECT_EQ(ui.Shown[i].Text, "确认");
    }
}

TEST_F(TMsgBoxTest, BalloonAtControlOnAHiddenPageBringsThePageForward) {
    QTabWidget tabs;
    auto* first = new QWidget;
    auto* second = new QWidget;
    auto* edit = new QLineEdit(second);
    tabs.addTab(first, "一");
    tabs.addTab(second, "二");
    tabs.resize(300, 200);
    tabs.show();
    // Makes sure the edit's page really starts hidden; otherwise the page switch below would prove
    // nothing.
    ASSERT_EQ(tabs.currentWidget(), first);

    TMsgBox{"必录项", "[用户名]不能为空。"}.BalloonAtControl(edit);
    EXPECT_EQ(tabs.currentWidget(), second);
    EXPECT_EQ(tabs.focusWidget(), edit);
    TCtrBalloon& balloon = SharedBalloon();
    EXPECT_TRUE(balloon.Showing());
    EXPECT_EQ(balloon.TitleText(), "必录项");
    EXPECT_EQ(balloon.ToolText(), "[用户名]不能为空。");
    // The balloon points at the middle of the control in screen coordinates, so the page must be
    // in front before the point means anything to the user.
    EXPECT_EQ(balloon.TipPoint(), edit->mapToGlobal(edit->rect().center()));

    // An empty title leaves the previous one standing instead of blanking it.
    TMsgBox{QString(), "second"}.BalloonAtControl(edit);
    EXPECT_EQ(balloon.TitleText(), "必录项");
    // The balloon is shared beyond this test, so it is closed before the tab widget goes away.
    balloon.Close();
}

TEST_F(TMsgBoxTest, RadioGroupAndTabTexts) {
    QWidget owner;
    QButtonGroup group;
    for (const char* text : {"现金", "银行"})
        group.addButton(new QRadioButton(QString::fromUtf8(text), &owner));
    EXPECT_EQ(GetRadioGroupText(&group), "");
    SetRadioGroupText(&group, "银行");
    EXPECT_EQ(GetRadioGroupText(&group), "银行");
    // No button carries this text. The earlier choice is cleared rather than kept, and the group's
    // text is empty again.
    SetRadioGroupText(&group, "支票");
    EXPECT_EQ(group.checkedButton(), nullptr);
    EXPECT_EQ(GetRadioGroupText(&group), "");

    QTabBar tabs;
    // A bar without tabs has no current one and gives an empty text.
    EXPECT_EQ(GetTabControlText(&tabs), "");
    tabs.addTab("本月");
    tabs.addTab("上月");
    tabs.setCurrentIndex(1);
    EXPECT_EQ(GetTabControlText(&tabs), "上月");
}

// The focus order is first, memo, last. Enter and Down step forwards from a one-line edit and Up
// steps back, so the consumed rows all arrive at memo. In the memo Enter has to stay a line break,
// so it is passed through.
TEST_F(TMsgBoxTest, EnterAndArrowsMoveTheFocusOnlyFromOneLineEdits) {
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* first = new QLineEdit;
    auto* memo = new QPlainTextEdit;
    auto* last = new QLineEdit;
    layout->addWidget(first);
    layout->addWidget(memo);
    layout->addWidget(last);
    form.show();
    struct Row {
        const char* name;
        QWidget* from;
        int key;
        bool consumed;
        QWidget* to;
    } rows[] = {
        {"enter", first, Qt::Key_Return, true, memo},
        {"keypad enter", first, Qt::Key_Enter, true, memo},
        {"down", first, Qt::Key_Down, true, memo},
        {"up", last, Qt::Key_Up, true, memo},
        {"enter in memo", memo, Qt::Key_Return, false, memo},
        {"other key", first, Qt::Key_A, false, first},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.from->setFocus();
        // FormKeyAsTab takes the key by reference and sets it to 0 when it has used it. The copy
        // keeps row.key intact for the comparison.
        int key = row.key;
        EXPECT_EQ(FormKeyAsTab(&form, key), row.consumed);
        EXPECT_EQ(key, row.consumed ? 0 : row.key);
        EXPECT_EQ(form.focusWidget(), row.to);
    }
    // A missing control counts as edit-like, so callers may pass a null focus widget.
    EXPECT_TRUE(IsEditLikeControl(nullptr));
    EXPECT_FALSE(IsEditLikeControl(memo));
    // A cell editor keeps Enter and the arrows for its grid.
    first->setProperty(OwnsNavigationKeysProperty, true);
    first->setFocus();
    int key = Qt::Key_Return;
    EXPECT_FALSE(FormKeyAsTab(&form, key));
    EXPECT_EQ(form.focusWidget(), first);
}

TEST_F(TMsgBoxTest, ShowOnlyChildKeepsTheOneControl) {
    // On the heap, because the test deletes the container itself to see whether the widgets it
    // keeps go with it.
    auto* container = new QWidget;
    new QVBoxLayout(container);
    // The QPointers turn null when their widgets are deleted, so the checks below can tell a kept
    // widget from a deleted one.
    QPointer<QWidget> other = new QWidget(container);
    container->layout()->addWidget(other);
    QPointer<QWidget> frame = new QWidget;
    ShowOnlyChild(container, frame);
    EXPECT_EQ(frame->parentWidget(), container);
    EXPECT_EQ(container->layout()->indexOf(frame), container->layout()->count() - 1);
    // The other child left the container and its layout, hidden but still owned.
    EXPECT_EQ(container->layout()->indexOf(other), -1);
    ASSERT_TRUE(other);
    EXPECT_NE(other->parentWidget(), nullptr);
    EXPECT_NE(other->parentWidget(), container);
    EXPECT_FALSE(other->isVisibleTo(container));

    // Docked again, the detached child comes back; the frame is kept in its turn.
    ShowOnlyChild(container, other);
    EXPECT_EQ(other->parentWidget(), container);
    EXPECT_TRUE(frame && frame->parentWidget());
    // Passing null docks nothing and empties the layout; the two former children are still owned.
    ShowOnlyChild(container, nullptr);
    EXPECT_EQ(container->layout()->count(), 0);
    delete container; // deletes what it keeps
    EXPECT_FALSE(other);
    EXPECT_FALSE(frame);
}

TEST_F(TMsgBoxTest, BalloonAtNoControlStillShowsTheMessage) {
    TScriptedUIService ui;
    // With no control to point at, the message falls back to a balloon of the UI service, so it is
    // not lost.
    TMsgBox{"必录项", "[用户名]不能为空。"}.BalloonAtControl(nullptr);
    ASSERT_EQ(ui.ShownOf(TUIKind::Balloon).size(), 1);
    EXPECT_EQ(ui.ShownOf(TUIKind::Balloon)[0].Text, QStringLiteral("[用户名]不能为空。"));
}

// The canvas helpers take a colour for one drawing and must leave the painter's own pen and brush
// as they were. Blue and green are set first because none of the helpers is given them.
TEST_F(TMsgBoxTest, CanvasColoursArePassing) {
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::blue);
    p.setBrush(Qt::green);
    CanvasFillRectColor(p, QRect(0, 0, 5, 5), Qt::red);
    CanvasRectangleColor(p, QRect(10, 10, 5, 5), Qt::black);
    CanvasPolylineColor(p, {QPoint(0, 19), QPoint(19, 19), QPoint(19, 0)}, 5, Qt::yellow);
    EXPECT_EQ(p.pen().color(), QColor(Qt::blue));
    EXPECT_EQ(p.brush().color(), QColor(Qt::green));
    // Painting ends before the image is read back.
    p.end();
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::red));
    // On the left edge of the rectangle that starts at x = 10; two pixels further right is inside
    // it and must still be white.
    EXPECT_EQ(image.pixelColor(10, 12), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(12, 12), QColor(Qt::white)); // outline only
    // The image is 20 by 20, so the line runs along the last row and up the last column.
    EXPECT_EQ(image.pixelColor(10, 19), QColor(Qt::yellow));
    EXPECT_EQ(image.pixelColor(19, 5), QColor(Qt::yellow));
}
