// The balloon hint's timing, its close on the user's next action, and its texts.
#include "core/tests/TestApp.h"
#include "core/velm.Ballon.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

using namespace kv;

namespace {

class TCtrBalloonTest : public ::testing::Test {
public:
    // sendEvent delivers before it returns and does not take the event over, so a temporary will
    // do and the balloon can be checked on the next line.
    void Send(QEvent&& event) { QApplication::sendEvent(&target, &event); }
    static QMouseEvent Mouse(QEvent::Type type, Qt::MouseButton button = Qt::NoButton) {
        return QMouseEvent(type, QPointF(5, 5), QPointF(5, 5), button, button, Qt::NoModifier);
    }
    static QKeyEvent Key(bool autoRepeat) {
        return QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), autoRepeat);
    }
    // Members are built in this order and destroyed in reverse. Widgets need a running
    // QApplication, so app has to stay ahead of balloon and target.
    TTestApp app;
    TCtrBalloon balloon;
    QWidget target;
};

} // namespace

TEST_F(TCtrBalloonTest, TimerIntervalFollowsTheMode) {
    // Action mode ignores the 9000 and waits 2000 ms; a time-out of 300 is raised to 500. In
    // automatic mode two characters of title and text give 2000 ms, thirty give 3000. The -1 is
    // never compared, because no timer runs in that row.
    struct Row {
        const char* name;
        TAutoCloseMode mode;
        int timeOut;
        QString title, text;
        int interval;
        bool runs;
    } rows[] = {
        {"action", acAction, 9000, "t", "m", 2000, true},
        {"time-out", acTimeOut, 7000, "t", "m", 7000, true},
        {"short time-out", acTimeOut, 300, "t", "m", 500, true},
        {"auto short", acAutoCalc, 0, "t", "m", 2000, true},
        {"auto long", acAutoCalc, 0, QString(10, 'x'), QString(20, 'y'), 3000, true},
        {"none", acNone, 0, "t", "m", -1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        balloon.SetAutoCloseMode(row.mode);
        balloon.SetTimeOut(row.timeOut);
        balloon.SetTitle(row.title);
        balloon.SetMessageText(row.text);
        balloon.Show(100, 100);
        EXPECT_TRUE(balloon.Showing());
        EXPECT_EQ(balloon.TimerActive(), row.runs);
        if (row.runs) {
            EXPECT_EQ(balloon.TimerInterval(), row.interval);
        }
        balloon.Close();
    }
}

TEST_F(TCtrBalloonTest, ActionModeClosesOnTheFirstActionAfterTheTimer) {
    struct Row {
        const char* name;
        std::function<void(TCtrBalloonTest&)> act;
        bool closes;
    } rows[] = {
        {"mouse move", [](TCtrBalloonTest& t) { t.Send(Mouse(QEvent::MouseMove)); }, true},
        {"button", [](TCtrBalloonTest& t) { t.Send(Mouse(QEvent::MouseButtonPress, Qt::LeftButton)); }, true},
        {"new key", [](TCtrBalloonTest& t) { t.Send(Key(false)); }, true},
        {"repeated key", [](TCtrBalloonTest& t) { t.Send(Key(true)); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        balloon.SetAutoCloseMode(acAction);
        balloon.Show(50, 50);
        // Actions before the timer has fired must not close the balloon.
        Send(Mouse(QEvent::MouseMove));
        Send(Key(false));
        EXPECT_TRUE(balloon.Showing()) << "closed before its 2 s";
        // Calling Timer directly stands for the 2 s running out. In this mode it only stops the
        // timer and leaves the balloon open for the next action, as the repeated key row shows.
        balloon.Timer();
        EXPECT_FALSE(balloon.TimerActive());
        row.act(*this);
        EXPECT_EQ(balloon.Showing(), !row.closes);
        // After the repeated key the balloon is still open and would carry over into the next row;
        // in the other rows Close meets a balloon already closed.
        balloon.Close();
        Send(Mouse(QEvent::MouseMove)); // the watch went with the balloon
    }
}

TEST_F(TCtrBalloonTest, TimerClosesInOtherModes) {
    balloon.SetAutoCloseMode(acTimeOut);
    balloon.Show(10, 10);
    balloon.Timer();
    EXPECT_FALSE(balloon.Showing());
    EXPECT_FALSE(balloon.isVisible());
}

TEST_F(TCtrBalloonTest, TextsAndClick) {
    EXPECT_EQ(balloon.TitleText(), "Orvane标题");
    balloon.SetTitle("必录项");
    // An empty title leaves the earlier one in place.
    balloon.SetTitle(QString());
    EXPECT_EQ(balloon.TitleText(), "必录项");
    // Blanks are trimmed before the text is cut to 256 characters. Cut first, the two leading
    // blanks would use up places and only 254 characters would be left.
    balloon.SetMessageText("  " + QString(300, QChar(u'长')) + "  ");
    int clicks = 0;
    balloon.SetOnClick([&] { ++clicks; });
    balloon.Show(200, 300);
    EXPECT_EQ(balloon.ToolText(), QString(256, QChar(u'长')));
    EXPECT_EQ(balloon.TipPoint(), QPoint(200, 300));
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(20, 20), balloon.mapToGlobal(QPointF(20, 20)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&balloon, &click);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(balloon.Showing());
}

TEST_F(TCtrBalloonTest, ShowAtControlPointsAtItsCentre) {
    QWidget window;
    // The control is declared after its parent so that it is destroyed first and leaves the
    // parent's child list; the parent would otherwise delete an object on the stack.
    QWidget control(&window);
    control.setGeometry(10, 20, 100, 40);
    window.show();
    balloon.Show(&control);
    // The centre follows QRect's integer rule: 100 x 40 spans 0 to 99 and 0 to 39, and halving
    // gives 49 and 19.
    EXPECT_EQ(balloon.TipPoint(), control.mapToGlobal(QPoint(49, 19)));
}
