// Notices: the process-wide list with its view, and the card's layout, drawing and hits.
#include "core/velm.Notify.h"

#include "core/velm.HtmlPage.h"

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <qdrawutil.h>

#include <algorithm>
#include <vector>

namespace kv {

namespace {

// Keeps the process-wide list of notices, passes new ones to a connected view, and measures, draws
// and hit-tests each notice as a card. A card's geometry is held in FNativeLayout: Layout fills it
// from the font and the given rectangle, Draw calls Layout first, and HitTest and GetLinkElement
// test points against the result. Hit tests therefore need an earlier Layout or Draw, and points
// in the same coordinates as its rectangle. An item's view callback runs at most once, and taking
// the action counts as viewing.
constexpr int IconSide = 36;

// The screen's icon font (titles, measures) and message font (body, links).
QFont IconFont() {
    return QApplication::font();
}

QFont MessageFont() {
    return QApplication::font();
}

QFontMetrics MetricsOf(const QFont& font, QPainter* canvas) {
    // Metrics depend on the resolution of the device drawn on; without a canvas the font's default
    // metrics serve.
    return canvas && canvas->device() ? QFontMetrics(font, canvas->device()) : QFontMetrics(font);
}

int TextHeight(const QFontMetrics& metrics, const QString& text) {
    return metrics.boundingRect(QRect(), Qt::TextSingleLine, text).height();
}


// The text wrapped at words into the rectangle; the last line that fits ends in an
// ellipsis when text remains.
void DrawWrappedText(QPainter* canvas, const QRect& area, QString text) {
    // Pairs go first, so that a carriage return and line feed make one break and leave no stray
    // carriage return. QTextLayout breaks lines at the line separator, not at a line feed.
    text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    // Measuring and drawing both use the canvas's current font, so the caller sets it beforehand.
    const QFontMetrics metrics = MetricsOf(canvas->font(), canvas);
    const int lineHeight = metrics.lineSpacing();
    QTextLayout layout(text, canvas->font(), canvas->device());
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);

    // Lines are collected now and drawn after endLayout, since a layout must be finished before
    // its lines are drawn.
    std::vector<QTextLine> lines;
    QString tail;
    int tailY = -1;
    int y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(area.width());
        // An area lower than one line stops here at once, and nothing is drawn.
        if (y + lineHeight > area.height()) break;
        const bool more = line.textStart() + line.textLength() < text.size();
        // Looks one line ahead. With height 50 and lineHeight 20, the line at y = 0 is kept
        // because 40 fits; at y = 20 the next would end at 60, so this line is the last and is
        // elided if text follows it.
        if (more && y + 2 * lineHeight > area.height()) {
            // Takes all text from this line on, not just the line, so that elidedText finds it too
            // long and adds the ellipsis. Breaks become spaces because the tail is drawn as a
            // single line.
            QString rest = text.mid(line.textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            tail = metrics.elidedText(rest, Qt::ElideRight, area.width());
            tailY = y;
            break;
        }
        line.setPosition(QPointF(0, y));
        lines.push_back(line);
        y += lineHeight;
    }
    layout.endLayout();
    for (const QTextLine& line : lines)
        line.draw(canvas, area.topLeft());
    if (tailY >= 0)
        canvas->drawText(QRect(area.left(), area.top() + tailY, area.width(), lineHeight),
                         Qt::AlignLeft | Qt::TextSingleLine, tail);
}

void FillGradient(QPainter* canvas, const QRect& area, const QColor& top, const QColor& bottom) {
    // Both ends share the same x, so the colour changes only from top to bottom.
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    canvas->fillRect(area, gradient);
}

} // namespace

// Flags 1 to 4 take the style's message box icons; 5 and 7 to 10 take pictures from the resources.
// Any other flag, 6 included, and a picture that does not exist end at the application's window
// icon.
QIcon NoticeIcon(int flag) {
    QStyle* style = QApplication::style();
    switch (flag) {
    case 1:
        return style->standardIcon(QStyle::SP_MessageBoxInformation);
    case 2:
        return style->standardIcon(QStyle::SP_MessageBoxQuestion);
    case 3:
        return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case 4:
        return style->standardIcon(QStyle::SP_MessageBoxCritical);
    default:
        break;
    }
    const char* name = nullptr;
    switch (flag) {
    case 5:
        name = "ZIcon_Fun";
        break;
    case 7:
        name = "ZIcon_Broadcast";
        break;
    case 8:
        name = "ZIcon_Trade";
        break;
    case 9:
        name = "ZIcon_Vote";
        break;
    case 10:
        name = "ZIcon_Upgrade";
        break;
    default:
        break;
    }
    const QString path = name ? QStringLiteral(":/icons/%1.png").arg(QLatin1String(name)) : QString();
    // QIcon accepts a path without a file and would then paint nothing, so the file is checked
    // first.
    if (!path.isEmpty() && QFile::exists(path)) return QIcon(path);
    return QApplication::windowIcon();
}

// ---- TMsnLayout

QRect TMsnLayout::TitleRect() const {
    return QRect(Orgin, QSize(Size.width(), hTitleHeight));
}

QRect TMsnLayout::IconRect() const {
    // Shares its corner with the title bar and may reach below it; Draw moves the title text to
    // the right to make room.
    return QRect(Orgin, QSize(IconSide, IconSide));
}

QRect TMsnLayout::CloseRect() const {
    // A square as high as the title at its right end: with width 300 and title height 26 it starts
    // 274 from the left.
    return QRect(Orgin.x() + Size.width() - hTitleHeight, Orgin.y(), hTitleHeight, hTitleHeight);
}

QRect TMsnLayout::BodyRect() const {
    // The body begins below the taller of icon and title. With Orgin.y() 100, title height 26 and
    // card height 160, top is 136 and the body is 124 high.
    const int top = Orgin.y() + std::max(IconSide, int(hTitleHeight));
    return QRect(Orgin.x(), top, Size.width(), Orgin.y() + Size.height() - top);
}

QRect TMsnLayout::UrlRect() const {
    const QRect body = BodyRect();
    // Lies in the lower right corner inside the body, not below it.
    return QRect(body.x() + body.width() - wUrlWidth, body.y() + body.height() - hTitleHeight, wUrlWidth,
                 hTitleHeight);
}

QRect TMsnLayout::ActionRect() const {
    const QRect url = UrlRect();
    // Placed against the left side of the link's area, whether or not a details link is drawn
    // there.
    return QRect(url.x() - wActionWidth, url.y(), wActionWidth, hTitleHeight);
}

// ---- TMSNNotifyItem

TMSNNotifyItem::TMSNNotifyItem(TMSNMSG msg, TProcedure doViewP)
    : DoViewP(std::move(doViewP)), FMSG(std::move(msg)) {}

int TMSNNotifyItem::GetHeight(QPainter* canvas, int width) {
    const QFontMetrics metrics = MetricsOf(IconFont(), canvas);
    const int h = TextHeight(metrics, QStringLiteral("王A"));
    const int content =
        metrics
            .boundingRect(QRect(0, 0, std::max(width, 1), 0), Qt::AlignLeft | Qt::TextWordWrap, FMSG.Content)
            .height();
    // At least ten text heights, else the wrapped content plus four. With h = 16, content of 80
    // gives 160 and content of 200 gives 264.
    return std::max(10 * h, content + 4 * h);
}

void TMSNNotifyItem::Layout(QPainter* canvas, const QRect& rect) {
    const QFontMetrics metrics = MetricsOf(IconFont(), canvas);
    FNativeLayout.hIcoWidth = IconSide;
    FNativeLayout.hTitleHeight = TextHeight(metrics, QStringLiteral("中A")) + 10;
    // Measured from the very text that Draw writes, so the clickable area follows the visible
    // link.
    FNativeLayout.wUrlWidth = metrics.horizontalAdvance(QStringLiteral("了解详细"));
    // The caption is measured with one extra character at each end; Draw writes it without them,
    // which leaves a margin inside the button.
    FNativeLayout.wActionWidth = metrics.horizontalAdvance(QStringLiteral("左赶快行动右"));
    FNativeLayout.Orgin = rect.topLeft();
    FNativeLayout.Size = rect.size();
}

void TMSNNotifyItem::Draw(QPainter* canvas, const QRect& rect, bool hot) {
    Layout(canvas, rect);
    const TMsnLayout& l = FNativeLayout;
    // Paired with the restore at the end, so the caller's pen, font and background mode come back
    // unchanged.
    canvas->save();
    const QColor light(0xF8, 0xF8, 0xF8), pale(0xC7, 0xD4, 0xF1), blue(0x00, 0x00, 0xFF);
    // The whole card is filled first, because the title's gradient goes over its upper part.
    FillGradient(canvas, rect, light, pale);
    FillGradient(canvas, l.TitleRect(), pale, blue);
    canvas->setBackgroundMode(Qt::TransparentMode);

    QFont title = IconFont();
    title.setBold(true);
    canvas->setFont(title);
    canvas->setPen(QApplication::palette().color(QPalette::Base));
    canvas->drawText(l.TitleRect().adjusted(l.hIcoWidth, 0, 0, 0),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, FMSG.Title);

    canvas->setFont(MessageFont());
    canvas->setPen(Qt::black);
    DrawWrappedText(canvas, l.BodyRect().adjusted(4, 3, -4, -3), FMSG.Content);

    NoticeIcon(FMSG.Flag).paint(canvas, QRect(l.IconRect().topLeft(), QSize(32, 32)),
                                Qt::AlignLeft | Qt::AlignTop);

    if (HasDetails()) {
        canvas->setPen(Qt::blue);
        canvas->drawText(l.UrlRect(), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                         QStringLiteral("了解详细"));
    }
    if (FMSG.Event || FMSG.Link) {
        qDrawPlainRect(canvas, l.ActionRect(),
                       QApplication::palette().color(QPalette::Dark)); // a flat button
        // Black marks an event and blue a link; with both set the event wins, as in HitTest.
        canvas->setPen(FMSG.Event ? QColor(Qt::black) : QColor(Qt::blue));
        canvas->drawText(l.ActionRect(), Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("赶快行动"));
    }
    // The close button is painted only on a hot card, but HitTest answers for its corner in either
    // state.
    if (hot) {
        const QRect close = l.CloseRect().adjusted(3, 3, -3, -3);
        QApplication::style()->standardIcon(QStyle::SP_TitleBarCloseButton).paint(canvas, close);
    }
    canvas->restore();
}

Ref<IInterface> TMSNNotifyItem::GetLinkElement(const QPoint& point) {
    // Each call makes a new page element from the address, titled like the notice.
    if (HasDetails() && FNativeLayout.UrlRect().contains(point))
        return Ref<IInterface>(new TURLPageElement(FMSG.ContentURL, FMSG.Title));
    if (FMSG.Link && FNativeLayout.ActionRect().contains(point)) return FMSG.Link;
    return {};
}

int TMSNNotifyItem::HitTest(const QPoint& point) {
    const TMsnLayout& l = FNativeLayout;
    // Tested first, so the close corner wins wherever areas overlap on a small card.
    if (l.CloseRect().contains(point)) return NotifyHitClose;
    if (HasDetails() && l.UrlRect().contains(point)) return NotifyHitLink;
    if (l.ActionRect().contains(point)) {
        if (FMSG.Event) return NotifyHitAction;
        if (FMSG.Link) return NotifyHitLink;
    }
    return NotifyHitNothing;
}

void TMSNNotifyItem::DoView() {
    if (FViewed) return;
    // Set before the callback runs, so a callback that leads back to DoView does not run a second
    // time.
    FViewed = true;
    if (DoViewP) DoViewP();
}

void TMSNNotifyItem::DoAction() {
    // The view callback runs before the event, unless the item was viewed already.
    DoView();
    if (FMSG.Event) FMSG.Event();
}

// ---- TNotifyCenter

namespace {

// Kept for the whole process; the view is the program's notice tab, which disconnects itself.
struct TNotifyState {
    QList<Ref<INotifyItem>> Items; // newest first
    INotifyView* View = nullptr;
};

TNotifyState& State() {
    static TNotifyState state;
    return state;
}

} // namespace

void TNotifyCenter::Add(const Ref<INotifyItem>& item) {
    // Null items are kept out because GetNoticeNum calls each stored item without a test.
    if (!item) return;
    TNotifyState& state = State();
    // The item is in the list before the view hears of it, so a view that reads the list during
    // Insert finds it there.
    state.Items.prepend(item);
    if (state.View) state.View->Insert(item);
}

void TNotifyCenter::Add(const TMSNMSG& msg) {
    Add(Ref<INotifyItem>(MakeRef<TMSNNotifyItem>(msg)));
}

void TNotifyCenter::Add(const TMSNMSG& msg, TProcedure doViewP) {
    Add(Ref<INotifyItem>(MakeRef<TMSNNotifyItem>(msg, std::move(doViewP))));
}

void TNotifyCenter::Clear() {
    // The items are released when dying goes out of scope, after the shared list is already empty.
    // A destructor that calls back here would not meet a half-cleared list.
    QList<Ref<INotifyItem>> dying;
    dying.swap(State().Items);
}

void TNotifyCenter::ConnectView(INotifyView* view) {
    TNotifyState& state = State();
    state.View = view;
    // The view first receives what has gathered so far; later items reach it one by one through
    // Insert. A null view simply disconnects.
    if (view) view->LoadItems(state.Items);
}

void TNotifyCenter::DisconnectView() {
    // The view is a plain pointer and not owned, so this must run before the view is destroyed, or
    // the next Add would call a dead object.
    State().View = nullptr;
}

int TNotifyCenter::GetNoticeNum(TDateTime) {
    const QList<Ref<INotifyItem>>& items = State().Items;
    // Counts the items not yet viewed in the whole list, whatever time is passed.
    return int(std::count_if(items.begin(), items.end(),
                             [](const Ref<INotifyItem>& i) { return !i->Get_Viewed(); }));
}

QList<Ref<INotifyItem>> TNotifyCenter::ToArray(TDateTime) {
    // The caller gets its own list holding references to the same items; a later Add or Clear does
    // not change that list.
    return State().Items;
}

} // namespace kv
