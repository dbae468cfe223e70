// Hosts of region parts: hover, hit tests, cursor, hints and partial repaints, and the bar
// control that lays its buttons out in one row.
#include "Core.UI/uRgnGraphic.h"

#include "core/UIService.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace kv {

namespace {

// How long a part's hint stays up, in milliseconds.
constexpr int HintHideTimeout = 100000;

} // namespace

// ---- TRgnHost ----

TRgnHost::TRgnHost(QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the background for this widget, so paintEvent has to fill the whole area
    // it was asked to paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves arrive only while a button is down and hovering would not work.
    setMouseTracking(true);
}

void TRgnHost::Clear() {
    Rgns.clear();
    // The index refers to Rgns and must not outlive its entries.
    FLastRgnIndex = -1;
    update();
}

Ref<IInterface> TRgnHost::Query_Element_ByPt(QPoint clientPt) {
    int i = IndexAtPt(clientPt);
    return i < 0 ? Ref<IInterface>() : Rgns[i]->Query_Element_ByClientPt(clientPt);
}

int TRgnHost::Query_paStatus_ByPt(QPoint clientPt) {
    int i = IndexAtPt(clientPt);
    // The answer 0 also stands for no part at the point; TrackPointer treats it the same way and
    // shows the default cursor.
    return i < 0 ? 0 : Rgns[i]->Query_paStatus_ByClientPt(clientPt);
}

bool TRgnHost::TryCalcInvalidRect(int Index, QRect& rect) {
    if (Index < 0 || Index >= Rgns.size() || !Rgns[Index]) return false;
    rect = NormalRgnRect(Rgns[Index]->DrawRectInClient());
    // The rectangle grows during the pass, and each later part is tested against the grown one. If
    // part 1 touches part 0 and part 2 touches only part 1, a change of part 0 covers all three.
    // Parts before Index are not joined.
    for (int i = Index + 1; i < Rgns.size(); ++i) {
        if (Rgns[i] && Rgns[i]->MeInClientRect(rect))
            rect = UnionRgnRect(rect, NormalRgnRect(Rgns[i]->DrawRectInClient()));
    }
    return true;
}

void TRgnHost::InvalidIndex(int OldHoverIndex, int NewHoverIndex) {
    QRect oldRect, newRect;
    // An index of -1 yields no rectangle, so entering a part from empty ground repaints the new
    // part alone, and leaving one repaints the old alone.
    bool hasOld = TryCalcInvalidRect(OldHoverIndex, oldRect);
    bool hasNew = TryCalcInvalidRect(NewHoverIndex, newRect);
    if (!hasOld && !hasNew) return;
    QRect r = hasOld && hasNew ? UnionRgnRect(oldRect, newRect) : (hasOld ? oldRect : newRect);
    // A part's pen reaches its right and bottom edge pixels.
    InvalidateRect(r.adjusted(0, 0, 1, 1).intersected(rect()));
}

void TRgnHost::InvalidateRect(const QRect& r) {
    // A part panned out of view leaves nothing after the cut with the widget's area, and no
    // repaint is asked for.
    if (!r.isEmpty()) update(r);
}

bool TRgnHost::TrackPointer(QPoint clientPt) {
    FHitTest = clientPt;
    // While a button is held the widget keeps getting moves from outside its area; those count as
    // hovering nothing.
    int index = rect().contains(clientPt) ? IndexAtPt(clientPt) : -1;
    // The cursor is chosen before the test for an unchanged index, because the status is asked per
    // point and may differ within one part.
    switch (index < 0 ? 0 : Rgns[index]->Query_paStatus_ByClientPt(clientPt)) {
    case 2:
    case 4:
        setCursor(Qt::PointingHandCursor);
        break;
    case 3:
        setCursor(Qt::ArrowCursor);
        break;
    default:
        unsetCursor();
    }
    if (index == FLastRgnIndex) return false;
    int old = FLastRgnIndex;
    // The new index is stored before the repaint is requested, since painting reads it to know
    // which part is hovered.
    FLastRgnIndex = index;
    InvalidIndex(old, index);
    QToolTip::hideText();
    return true;
}

void TRgnHost::EndHover() {
    // Nothing was hovered, so there is nothing to repaint.
    if (FLastRgnIndex == -1) return;
    int old = FLastRgnIndex;
    FLastRgnIndex = -1;
    InvalidIndex(old, -1);
    QToolTip::hideText();
}

bool TRgnHost::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        Guard([&] {
            // The part is looked up afresh at the position of the help event rather than taken
            // from the hover index.
            int i = IndexAtPt(help->pos());
            QString hint = i < 0 ? QString() : Rgns[i]->Hint();
            if (hint.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), hint, this, QRect(), HintHideTimeout);
        });
        // The event is used up here even without a hint, so QWidget does not show the widget's own
        // tool tip.
        return true;
    }
    return QWidget::event(e);
}

void TRgnHost::paintEvent(QPaintEvent* e) {
    QPainter canvas(this);
    canvas.fillRect(e->rect(), palette().window());
    Guard([&] { DrawRgns(canvas, e->rect()); });
}

void TRgnHost::mouseMoveEvent(QMouseEvent* e) {
    Guard([&] { TrackPointer(e->position().toPoint()); });
    QWidget::mouseMoveEvent(e);
}

void TRgnHost::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) FLeftPressed = true;
    QWidget::mousePressEvent(e);
}

void TRgnHost::mouseReleaseEvent(QMouseEvent* e) {
    QPoint p = e->position().toPoint();
    emit OnMouseUp(e->button(), p);
    // A click needs a left press that began on this widget and a release inside it. OnMouseUp
    // above is emitted for each button and also for a release outside.
    if (e->button() == Qt::LeftButton && FLeftPressed) {
        // The flag is cleared before the signal, so a handler that runs its own event loop finds
        // the press already finished.
        FLeftPressed = false;
        if (rect().contains(p)) emit OnClick();
    }
    QWidget::mouseReleaseEvent(e);
}

void TRgnHost::leaveEvent(QEvent* e) {
    // No move reports that the pointer has left, so the hover is ended here.
    EndHover();
    QWidget::leaveEvent(e);
}

// ---- TRgnGraphic ----

TRgnGraphic::TRgnGraphic(QWidget* parent) : TRgnHost(parent) {}

QRect TRgnGraphic::AlgnRgnsOneRow(QPoint offsetpt) {
    // Measuring text needs a painter, and outside a paint event the widget has none to offer; a
    // one-pixel image supplies it, with the widget's font set.
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter canvas(&scratch);
    canvas.setFont(font());
    int x = offsetpt.x();
    int height = 0;
    for (const Ref<IRgnPart>& part : Rgns) {
        if (!part) continue;
        part->SetRgnOrigin(QPoint(x, offsetpt.y()));
        // The part must be sized before its rectangle is read, as its width decides where the next
        // one starts. From offset (5, 3), parts of 40 x 20 and 60 x 24 start at x = 5 and 45, and
        // the answer is 100 x 24 at (5, 3). Without parts both sizes are 0.
        part->DoAutoSize(canvas);
        QRect r = part->RgnRect();
        x += r.width();
        height = std::max(height, r.height());
    }
    return QRect(offsetpt.x(), offsetpt.y(), x - offsetpt.x(), height);
}

bool TRgnGraphic::CheckChanged() {
    bool changed = false;
    // The loop does not stop at the first change, so every part gets its check in the same pass.
    for (const Ref<IRgnPart>& part : Rgns)
        if (part && part->CheckStatusChanged()) changed = true;
    return changed;
}

void TRgnGraphic::CheckStatus() {
    if (CheckChanged()) update();
}

void TRgnGraphic::DrawRgns(QPainter& canvas, const QRect&) {
    // The update rectangle can be left aside because Qt clips the painter to the area being
    // repainted.
    Render().DrawAll(canvas, FLastRgnIndex);
}

} // namespace kv
