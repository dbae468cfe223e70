// The balloon hint: a tooltip-style window of our own with a title, an icon and a message,
// whose tip points at a screen point or a control. It closes itself after a time or at the
// user's next action. It never takes the focus and never blocks.
#pragma once

#include <QColor>
#include <QFont>
#include <QMetaObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace kv {

enum TBalloonFlags : int { bfNone, bfInfo, bfWarning, bfError };
enum TAutoCloseMode : int { acNone, acAction, acTimeOut, acAutoCalc };

// States and moves:
//  closed  --Show-->    showing; the timer runs unless the mode is acNone
//  showing --Timer-->   closed, or in mode acAction watching
//  watching --the first key press (not a repeat), mouse move, button press, double click,
//             wheel or focus change-->  closed; the watch removes itself
//  any     --Close, a left click on the balloon, or (acAction) a change of the active window--> closed
// Invariants:
//  1. Show closes a balloon still showing before it prepares the new one.
//  2. The action watch and the active-window watch exist only while showing in mode acAction.
//  3. In mode acAction the balloon stays at least 2000 ms: nothing the user does closes it
//     before the timer has run (except a change of the active window or a click on it).
class TCtrBalloon : public QWidget {
public:
    TCtrBalloon();
    ~TCtrBalloon() override;

    void SetTitle(const QString& text); // an empty text keeps the previous title
    void SetMessageText(const QString& text) { FMessageText = text; }
    void SetBalloonIcon(TBalloonFlags icon) { FBalloonIcon = icon; }
    void SetAutoCloseMode(TAutoCloseMode mode) { FAutoCloseMode = mode; }
    void SetTimeOut(int milliseconds) { FTimeOut = milliseconds; }
    void SetFont(const QFont* font); // a null font is ignored
    void SetOnClick(std::function<void()> handler) { FOnClick = std::move(handler); }
    void SetMaxTipWidth(int width) { FMaxTipWidth = width; } // -1: lines are not wrapped

    // The tip at the centre of the control.
    void Show(QWidget* control);
    // The tip at the screen point.
    void Show(int x, int y);
    void Close();

    bool Showing() const { return FShowing; }
    const QString& TitleText() const { return FTitleText; }
    const QString& ToolText() const { return FToolText; } // the message as shown
    QPoint TipPoint() const { return FTip; }
    int TimerInterval() const { return FTimer.interval(); }
    bool TimerActive() const { return FTimer.isActive(); }
    // What the timer does when it runs out; public so tests need not wait for it.
    void Timer();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Prepare();
    void Place();
    void RemoveWatches();

    bool FShowing = false;
    QColor FBackGroundColor;
    QColor FTextColor;
    TBalloonFlags FBalloonIcon = bfInfo;
    QString FTitleText;
    QString FMessageText;
    QString FToolText;
    QFont FFont;
    TAutoCloseMode FAutoCloseMode = acNone;
    int FTimeOut = 5000;
    QTimer FTimer;
    std::function<void()> FOnClick;
    int FMaxTipWidth = -1;

    QPoint FTip;
    bool FStemUp = true; // the balloon hangs below its tip
    int FStemX = 0;      // the tip's x inside the window
    QRect FTitleRect, FTextRect;
    bool FWatchingActions = false;
    QMetaObject::Connection FActiveWindowWatch;
    QMetaObject::Connection FFocusWatch;
};

// The one balloon of message boxes and input checks: created on first use, kept until the
// application ends.
TCtrBalloon& SharedBalloon();

// Shows the shared balloon in mode acAction with the title, message and icon (0 to 3; other
// values show the information icon), its tip at the screen point.
void ShowBalloonAt(const QString& title, const QString& text, int icon, const QPoint& globalTip);

} // namespace kv
