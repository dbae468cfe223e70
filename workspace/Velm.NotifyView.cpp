// The notice view: card layout, painting, scrolling, hover and clicks.
#include "workspace/Velm.NotifyView.h"

#include "core/UIService.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <utility>

namespace kv {

namespace {

// Lays notice cards out in a column, scrolls it and routes mouse and keys to it. A change to the
// cards goes through Relayout, which fills the tops and heights that painting, hit testing and
// scrolling all read, and then through the scroll bar update. Keys, wheel and bar actions are
// first turned into the codes below and meet in VScroll, which moves FTopLeft. Mouse points are
// shifted by FTopLeft into content coordinates and then into the card's own before the card is
// asked what lies there.
constexpr int LineUpCode = 0;
constexpr int LineDownCode = 1;
constexpr int PageUpCode = 2;
constexpr int PageDownCode = 3;
constexpr int ThumbTrackCode = 5;
constexpr int TopCode = 6;
constexpr int BottomCode = 7;

// The scroll code of a key, -1 for a key the view leaves to others.
int KeyScrollCode(int key, Qt::KeyboardModifiers modifiers) {
    // Other modifier bits, such as the keypad one, are masked off so that they don't spoil the
    // comparisons. Ctrl+Shift+Home equals neither NoModifier nor ControlModifier and gives -1.
    const Qt::KeyboardModifiers shift =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const bool none = shift == Qt::NoModifier;
    const bool ctrl = shift == Qt::ControlModifier;
    switch (key) {
    case Qt::Key_Home:
        return none || ctrl ? TopCode : -1;
    case Qt::Key_End:
        return none || ctrl ? BottomCode : -1;
    case Qt::Key_Up:
        return none || shift == Qt::ShiftModifier ? LineUpCode : ctrl ? PageUpCode : -1;
    case Qt::Key_Down:
        return none || shift == Qt::ShiftModifier ? LineDownCode : ctrl ? PageDownCode : -1;
    case Qt::Key_PageDown:
        return none ? PageDownCode : ctrl ? BottomCode : -1;
    case Qt::Key_PageUp:
        return none ? PageUpCode : ctrl ? TopCode : -1;
    default:
        return -1;
    }
}

} // namespace

TNotifyView::TNotifyView(QWidget* parent) : QWidget(parent), FBar(new QScrollBar(Qt::Vertical, this)) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Qt then skips clearing the background, so paintEvent has to fill the whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    HideVertScrollBar(FBar);
    // Keeps the focus on the view when the bar is clicked, so keyPressEvent goes on receiving the
    // keys.
    FBar->setFocusPolicy(Qt::NoFocus);
    // Qt emits actionTriggered when the slider position has moved but the bar's value has not,
    // which is why OnBarAction reads sliderPosition for a drag.
    connect(FBar, &QScrollBar::actionTriggered, this, Guarded([this](int action) { OnBarAction(action); }));
}

TNotifyView::~TNotifyView() = default;

// ---- the cards

void TNotifyView::Add(const Ref<INotifyItem>& item) {
    FItems.append(item);
    InvalidWithScroll();
}

void TNotifyView::Insert(const Ref<INotifyItem>& item) {
    FItems.prepend(item);
    InvalidWithScroll();
}

// Takes out the first match only, so a card added twice stays once. An unknown card changes
// nothing.
void TNotifyView::Remove(const Ref<INotifyItem>& item) {
    const int index = int(FItems.indexOf(item));
    if (index < 0) return;
    Delete(index);
    InvalidWithScroll();
}

void TNotifyView::LoadItems(const QList<Ref<INotifyItem>>& items) {
    FItems = items;
    FTopLeft = QPoint(0, 0);
    InvalidWithScroll();
}

// Recomputes the layout but neither updates the scroll bar nor repaints; Remove and Click follow
// it with InvalidWithScroll for that.
void TNotifyView::Delete(int Index) {
    if (Index < 0 || Index >= FItems.size()) return;
    FItems.removeAt(Index);
    FHoverIndex = -1; // the cards moved: the next mouse move finds the one under it
    Relayout();
}

// Keeps FTops and FHeights the same length as FItems, since the other methods index all three
// alike. Cards 50 and 30 high get tops 24 and 75, and ContentHeight then gives 75 + 30 + 1 = 106.
void TNotifyView::Relayout() {
    FTops.assign(size_t(FItems.size()), 0);
    FHeights.assign(size_t(FItems.size()), 0);
    int top = ListTop;
    for (int i = 0; i < FItems.size(); ++i) {
        FTops[size_t(i)] = top;
        FHeights[size_t(i)] = FItems[i]->GetHeight(nullptr, width());
        top += FHeights[size_t(i)] + 1;
    }
}

int TNotifyView::ContentHeight() const {
    // Without cards the vectors are empty, and back() on them would be undefined.
    if (FItems.isEmpty()) return 0;
    return FTops.back() + FHeights.back() + 1;
}

QRect TNotifyView::ItemRect(int Index) const {
    return QRect(0, FTops[size_t(Index)], width(), FHeights[size_t(Index)]);
}

// The margin above the first card and the one-pixel gaps belong to no card and give -1.
int TNotifyView::ItemAt(const QPoint& client) const {
    const QPoint content = client + FTopLeft;
    for (int i = 0; i < FItems.size(); ++i)
        if (ItemRect(i).contains(content)) return i;
    return -1;
}

// ---- scrolling

void TNotifyView::UpdateScrollInfo() {
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    FVert.ViewSize = height();
    FVert.AllSize = ContentHeight();
    // The track length leaves out one scroll bar extent at each end.
    FVert.BarSize = height() - 2 * extent;
    // Zero when everything fits: the bar then gets no width and paintEvent gives the cards the
    // full width.
    FScrollWidth = FVert.NeedScroll() ? extent : 0;
    PlaceScrollBar();
}

void TNotifyView::PlaceScrollBar() {
    FBar->setGeometry(width() - FScrollWidth, 0, FScrollWidth, height());
}

void TNotifyView::InvalidWithScroll() {
    // Must come first, as UpdateScrollInfo measures the content from the tops and heights computed
    // here.
    Relayout();
    if (FItems.isEmpty()) {
        FScrollWidth = 0;
        HideVertScrollBar(FBar);
    } else {
        UpdateScrollInfo();
        FVert.UpdateScrollBar(FBar, FTopLeft.y());
    }
    update();
}

void TNotifyView::VScroll(int Code, int ThumbPos) {
    int y = FTopLeft.y();
    switch (Code) {
    case LineUpCode:
        y = FVert.LineUp(y);
        break;
    case LineDownCode:
        y = FVert.LineDown(y);
        break;
    case PageUpCode:
        y = FVert.PageUp(y);
        break;
    case PageDownCode:
        y = FVert.PageDown(y);
        break;
    case ThumbTrackCode:
        // A drag supplies the bar's position, which is converted to a content position and put
        // back on the bar as given. The other codes work out a content position and let
        // SetScrollPos place the bar.
        FTopLeft.setY(FVert.BarToPos(ThumbPos));
        FVert.SetBarPos(FBar, ThumbPos);
        update();
        return;
    case TopCode:
        y = 0;
        break;
    case BottomCode:
        if (FItems.isEmpty()) return; // no card to measure the bottom by
        // Puts the end of the content at the view's lower edge: 106 high in a view of 100 scrolls
        // to 6.
        y = ContentHeight() - height();
        break;
    default:
        return;
    }
    FTopLeft.setY(y);
    FVert.SetScrollPos(FBar, y);
    update();
}

void TNotifyView::OnBarAction(int action) {
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        VScroll(LineUpCode);
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        VScroll(LineDownCode);
        break;
    case QAbstractSlider::SliderPageStepSub:
        VScroll(PageUpCode);
        break;
    case QAbstractSlider::SliderPageStepAdd:
        VScroll(PageDownCode);
        break;
    case QAbstractSlider::SliderToMinimum:
        VScroll(TopCode);
        break;
    case QAbstractSlider::SliderToMaximum:
        VScroll(BottomCode);
        break;
    case QAbstractSlider::SliderMove:
        VScroll(ThumbTrackCode, FBar->sliderPosition());
        break;
    default:
        break;
    }
}

// With tops 24 and 75 and heights 50 and 30, scroll position 73 still gives card 0, while 74 gives
// card 1.
int TNotifyView::TopLeftPageindex() const {
    for (int i = 0; i < FItems.size(); ++i)
        if (FTops[size_t(i)] + FHeights[size_t(i)] > FTopLeft.y()) return i;
    return int(FItems.size()) - 1;
}

void TNotifyView::SetTopLeftPageindex(int Index) {
    if (Index < 0 || Index >= FItems.size()) return;
    // A card with its top at 75 scrolls the view to 51, so it is drawn at client y 24.
    FTopLeft.setY(FTops[size_t(Index)] - ListTop);
    FVert.SetScrollPos(FBar, FTopLeft.y());
    update();
}

// ---- painting

void TNotifyView::paintEvent(QPaintEvent*) {
    QPainter canvas(this);
    canvas.fillRect(rect(), palette().color(QPalette::Window));
    const QRect client(0, 0, width() - FScrollWidth, height());
    for (int i = 0; i < FItems.size(); ++i) {
        QRect card = ItemRect(i).translated(-FTopLeft);
        if (!card.intersects(client)) continue;
        // Only the right edge moves. The origin stays the one that Click and mouseMoveEvent
        // subtract, so drawing and hit testing agree.
        card.setRight(card.right() - FScrollWidth);
        canvas.fillRect(card, Qt::white);
        // The card draws and later hit-tests in its own coordinates.
        canvas.save();
        canvas.translate(card.topLeft());
        FItems[i]->Draw(&canvas, QRect(QPoint(0, 0), card.size()), i == FHoverIndex);
        canvas.restore();
    }
}

// ---- keys, wheel and mouse

void TNotifyView::keyPressEvent(QKeyEvent* event) {
    const int code = KeyScrollCode(event->key(), event->modifiers());
    if (code < 0) {
        // The base class ignores the event, which lets the parent widget handle the key.
        QWidget::keyPressEvent(event);
        return;
    }
    Guard([&] { VScroll(code); });
}

void TNotifyView::wheelEvent(QWheelEvent* event) {
    // One event scrolls one line, however large its delta is.
    Guard([&] { VScroll(event->angleDelta().y() <= 0 ? LineDownCode : LineUpCode); });
    event->accept();
}

// The focus request can be refused; the press is then not recorded and its release makes no click.
bool TNotifyView::TakeFocusForClick() {
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);
    return hasFocus();
}

void TNotifyView::mousePressEvent(QMouseEvent* event) {
    FHitTest = event->position().toPoint();
    FPressed = event->button() == Qt::LeftButton && TakeFocusForClick();
}

void TNotifyView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends this event in place of the second press, so without it the second release would
    // find FPressed false and be lost.
    mousePressEvent(event);
}

void TNotifyView::mouseReleaseEvent(QMouseEvent* event) {
    // The exchange runs first and clears the flag on a release of any button, so a right release
    // during a left press cancels the click.
    if (!std::exchange(FPressed, false) || event->button() != Qt::LeftButton) return;
    FHitTest = event->position().toPoint();
    Guard([this] { Click(); });
}

void TNotifyView::Click() {
    const int index = ItemAt(FHitTest);
    if (index < 0) return;
    // The copied reference keeps the card alive while its own calls and the handler run, even if
    // the list drops it.
    const Ref<INotifyItem> item = FItems[index];
    item->DoView();
    // A click at y 30 with the view scrolled to 51 and the card's top at 75 becomes y 6 within the
    // card.
    const QPoint point = FHitTest + FTopLeft - ItemRect(index).topLeft();
    const int status = item->HitTest(point);
    switch (status) {
    case 2:
    case 3:
    case 4:
        if (OnItemClick) OnItemClick(this, index, item->GetLinkElement(point), status);
        break;
    case NotifyHitClose:
        Delete(index);
        InvalidWithScroll();
        break;
    case NotifyHitAction:
        item->DoAction();
        break;
    default:
        break;
    }
}

void TNotifyView::mouseMoveEvent(QMouseEvent* event) {
    FHitTest = event->position().toPoint();
    const int index = ItemAt(FHitTest);
    // Repaints only when the mouse passes to another card, not on each move.
    if (index != FHoverIndex) {
        FHoverIndex = index;
        update();
    }
    if (index < 0) {
        unsetCursor();
        return;
    }
    const QPoint point = FHitTest + FTopLeft - ItemRect(index).topLeft();
    const int status = FItems[index]->HitTest(point);
    if (status == 2 || status == 4)
        setCursor(Qt::PointingHandCursor);
    else if (status == 3)
        setCursor(Qt::ArrowCursor);
    else
        unsetCursor();
}

void TNotifyView::leaveEvent(QEvent*) {
    // No more moves arrive once the mouse is outside, so the highlight would otherwise stay.
    if (FHoverIndex != -1) {
        FHoverIndex = -1;
        update();
    }
}

void TNotifyView::resizeEvent(QResizeEvent*) {
    // Card heights depend on the width, so they are measured again before the scroll sizes are
    // taken from them.
    Relayout();
    if (FItems.isEmpty()) {
        PlaceScrollBar();
        return;
    }
    UpdateScrollInfo();
    FVert.UpdateScrollBar(FBar, FTopLeft.y());
    update();
}

void TNotifyView::showEvent(QShowEvent*) {
    if (FItems.isEmpty()) return;
    UpdateScrollInfo();
    FVert.UpdateScrollBar(FBar, FTopLeft.y());
}

} // namespace kv
