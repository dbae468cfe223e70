// The balloon hint window: layout, painting, timing and the watch on the user's next action.
#include "core/velm.Ballon.h"
#include "core/UIService.h"
#include "core/Velm.Fonts.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>
#include <QWindow>

namespace kv {

namespace {

// Lays out, places, paints and closes a balloon window whose stem touches a screen point. Show
// runs Prepare, which measures the texts and starts the timer, then Place, which picks the side
// and the stem position that paintEvent later reads. Close undoes this by stopping the timer,
// removing the watches and hiding the window. In mode acAction the timer does not close the
// balloon but starts an application-wide watch for the user's next action. ShowBalloonAt drives
// one shared instance, so settings it does not touch carry over between calls.
constexpr int Margin = 8;
constexpr int StemHeight = 12;
constexpr int StemHalf = 8;
constexpr int IconSize = 16;
constexpr int MaxToolText = 256;

// Prepare measures and paintEvent draws with these same flags; if they differed, the text would no
// longer fit its measured rectangle.
int TextFlags(int maxWidth) {
    return Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs | (maxWidth > 0 ? Qt::TextWordWrap : 0);
}

// The default serves bfInfo; bfNone does not get here because paintEvent tests for it first.
QStyle::StandardPixmap IconPixmap(TBalloonFlags icon) {
    switch (icon) {
    case bfWarning:
        return QStyle::SP_MessageBoxWarning;
    case bfError:
        return QStyle::SP_MessageBoxCritical;
    default:
        return QStyle::SP_MessageBoxInformation;
    }
}

} // namespace

TCtrBalloon::TCtrBalloon()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      FBackGroundColor(QApplication::palette().color(QPalette::ToolTipBase)),
      FTitleText(QStringLiteral("Orvane标题")), FMessageText(QStringLiteral("Orvane信息")),
      FFont(ProgramFont(QStringLiteral("Tahoma"), 8)) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The window is a plain rectangle, so the corners and the strip beside the stem have to stay
    // transparent.
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    FTimer.setInterval(2000);
    // A repeating timer, so Timer() has to stop it itself.
    FTimer.setSingleShot(false);
    QObject::connect(&FTimer, &QTimer::timeout, this, Guarded([this] { Timer(); }));
}

TCtrBalloon::~TCtrBalloon() {
    RemoveWatches();
}

void TCtrBalloon::SetTitle(const QString& text) {
    if (!text.isEmpty()) FTitleText = text;
}

void TCtrBalloon::SetFont(const QFont* font) {
    if (font) FFont = *font;
}

void TCtrBalloon::Show(QWidget* control) {
    Q_ASSERT(control);
    // In screen coordinates: a 100 by 20 control at (200, 300) puts the tip at (249, 309), as
    // QRect counts its last pixel as inside.
    QRect anchor(control->mapToGlobal(QPoint(0, 0)), control->size());
    Show(anchor.center().x(), anchor.center().y());
}

void TCtrBalloon::Show(int x, int y) {
    FTip = QPoint(x, y);
    // Prepare must come before Place, which needs the new width() and height() to choose the side
    // and the left edge.
    Prepare();
    Place();
    show();
    raise();
    FShowing = true;
    // This watch starts at once, while keys and mouse are watched only after the first timer run.
    if (FAutoCloseMode == acAction)
        FActiveWindowWatch =
            QObject::connect(qApp, &QGuiApplication::focusWindowChanged, this, Guarded([this] { Close(); }));
}

void TCtrBalloon::Prepare() {
    if (FShowing) Close();
    FToolText = FMessageText.trimmed().left(MaxToolText);
    FTextColor = QApplication::palette().color(QPalette::ToolTipText);

    QFont titleFont = FFont;
    titleFont.setBold(true);
    const int wide = FMaxTipWidth > 0 ? FMaxTipWidth : 100000;
    // The title is measured without wrapping even when a maximum width is set; only the message
    // wraps.
    QRect title = QFontMetrics(titleFont).boundingRect(QRect(0, 0, wide, 100000), TextFlags(-1), FTitleText);
    QRect text =
        QFontMetrics(FFont).boundingRect(QRect(0, 0, wide, 100000), TextFlags(FMaxTipWidth), FToolText);
    const int iconWidth = FBalloonIcon % 4 != bfNone ? IconSize + 6 : 0;
    const int titleHeight = std::max(title.height(), iconWidth ? IconSize : 0);
    FTitleRect = QRect(Margin + iconWidth, Margin, title.width(), titleHeight);
    // QRect::bottom() is the last row inside, hence the + 1. A title 16 high covers rows 8 to 23,
    // so the text starts at 28; a text 13 high then gives a body of 49 and a window of 61 with the
    // stem.
    FTextRect = QRect(Margin, FTitleRect.bottom() + 1 + 4, text.width(), text.height());
    const int width = std::max(FTitleRect.right(), FTextRect.right()) + 1 + Margin;
    const int height = FTextRect.bottom() + 1 + Margin;
    // The minimum width of 32 also keeps the bounds of the clamp in Place in order: 8 to 24 at the
    // narrowest.
    resize(std::max(width, 4 * StemHalf), height + StemHeight);

    switch (FAutoCloseMode) {
    case acAction:
        FTimer.setInterval(2000);
        break;
    case acTimeOut:
        FTimer.setInterval(FTimeOut <= 500 ? 500 : FTimeOut);
        break;
    case acAutoCalc:
        // 100 ms for each character, at least 2 seconds: 4 in the title and 30 in the message give
        // 3400 ms. The full message counts, not the shortened FToolText.
        FTimer.setInterval(std::max(2000, int(FTitleText.size() + FMessageText.size()) * 100));
        break;
    case acNone:
        break;
    }
    if (FAutoCloseMode != acNone) FTimer.start();
}

void TCtrBalloon::Place() {
    QScreen* screen = QGuiApplication::screenAt(FTip);
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect area =
        screen ? screen->availableGeometry() : QRect(FTip - QPoint(1000, 1000), QSize(2000, 2000));
    // Below the tip if the whole window fits there. With 61 rows and an area ending at row 1039, a
    // tip at y 900 hangs below (961 <= 1040), while one at 1000 goes above, with its top at 939.
    FStemUp = FTip.y() + height() <= area.bottom() + 1;
    int left = FTip.x() - 2 * StemHalf;
    // The left bound is applied last, so a balloon wider than the area keeps its left edge
    // visible. For a tip at x 1900, width 200 and an area of columns 0 to 1919, left moves from
    // 1884 to 1720 and the stem sits at 180.
    left = std::max(area.left(), std::min(left, area.right() + 1 - width()));
    FStemX = std::clamp(FTip.x() - left, StemHalf, width() - StemHalf);
    move(left, FStemUp ? FTip.y() : FTip.y() - height());
}

void TCtrBalloon::Close() {
    if (!FShowing) return;
    FTimer.stop();
    // The watches go before hide(), so a focus change caused by hiding cannot call Close again.
    RemoveWatches();
    hide();
    FShowing = false;
}

void TCtrBalloon::Timer() {
    FTimer.stop();
    if (FAutoCloseMode != acAction) {
        Close();
        return;
    }
    // Installing the watch twice would overwrite FFocusWatch and leave the first connection
    // without a handle to remove it.
    if (!FShowing || FWatchingActions) return;
    qApp->installEventFilter(this);
    FWatchingActions = true;
    FFocusWatch = QObject::connect(qApp, &QApplication::focusChanged, this, Guarded([this] { Close(); }));
}

void TCtrBalloon::RemoveWatches() {
    if (FWatchingActions) qApp->removeEventFilter(this);
    FWatchingActions = false;
    // Disconnecting an empty or already ended connection does nothing, so this can run in every
    // mode and more than once.
    QObject::disconnect(FFocusWatch);
    QObject::disconnect(FActiveWindowWatch);
}

bool TCtrBalloon::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        // A key held down since before the balloon appeared sends repeats, which are not a new
        // action.
        if (static_cast<QKeyEvent*>(event)->isAutoRepeat()) break;
        [[fallthrough]];
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        Guard([this] { Close(); });
        break;
    default:
        break;
    }
    // The base class returns false, so the key or click that closes the balloon still reaches its
    // target.
    return QWidget::eventFilter(watched, event);
}

void TCtrBalloon::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !FShowing) return;
    // The handler runs before Close, so it still finds Showing() true.
    Guard([this] {
        if (FOnClick) FOnClick();
    });
    Close();
}

void TCtrBalloon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int top = FStemUp ? StemHeight : 0;
    // The half-pixel inset centres the one-pixel outline on whole pixels and keeps it inside the
    // window.
    const QRectF body(0.5, top + 0.5, width() - 1.0, height() - StemHeight - 1.0);
    QPainterPath shape;
    shape.addRoundedRect(body, 6, 6);
    QPolygonF stem;
    if (FStemUp)
        stem << QPointF(FStemX - StemHalf, top + 1) << QPointF(FStemX, 0.5)
             << QPointF(FStemX + StemHalf, top + 1);
    else
        stem << QPointF(FStemX - StemHalf, body.bottom() - 1) << QPointF(FStemX, height() - 0.5)
             << QPointF(FStemX + StemHalf, body.bottom() - 1);
    shape.addPolygon(stem);
    // The stem overlaps the body by a pixel; merging the two shapes removes the line that would
    // otherwise cross the stem's base.
    shape = shape.simplified();
    p.fillPath(shape, FBackGroundColor);
    p.setPen(FTextColor);
    p.drawPath(shape);

    // Prepare lays the rectangles out as if the body began at row 0, so a stem on top shifts icon
    // and texts down by StemHeight.
    const QPoint offset(0, top);
    if (FBalloonIcon % 4 != bfNone)
        style()
            ->standardIcon(IconPixmap(TBalloonFlags(FBalloonIcon % 4)))
            .paint(&p, QRect(QPoint(Margin, Margin) + offset, QSize(IconSize, IconSize)));
    QFont titleFont = FFont;
    titleFont.setBold(true);
    p.setFont(titleFont);
    p.drawText(FTitleRect.translated(offset), TextFlags(-1) | Qt::AlignVCenter, FTitleText);
    p.setFont(FFont);
    p.drawText(FTextRect.translated(offset), TextFlags(FMaxTipWidth), FToolText);
}

TCtrBalloon& SharedBalloon() {
    static TCtrBalloon* balloon = nullptr;
    if (!balloon) {
        balloon = new TCtrBalloon;
        // The window goes with the application; a later application makes a new one.
        qAddPostRoutine([] {
            delete balloon;
            balloon = nullptr;
        });
    }
    return *balloon;
}

void ShowBalloonAt(const QString& title, const QString& text, int icon, const QPoint& globalTip) {
    TCtrBalloon& balloon = SharedBalloon();
    // Set on each call because another user of the shared balloon may have left a different mode.
    // An empty title keeps the one shown before.
    balloon.SetAutoCloseMode(acAction);
    balloon.SetTitle(title);
    balloon.SetMessageText(text);
    balloon.SetBalloonIcon(icon >= 0 && icon <= 3 ? TBalloonFlags(icon) : bfInfo);
    balloon.Show(globalTip.x(), globalTip.y());
}

} // namespace kv
