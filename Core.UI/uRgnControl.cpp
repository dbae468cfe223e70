// The diagram control: partial painting, panning, zooming, map levels and the clipboard copy.
#include "Core.UI/uRgnControl.h"

#include "core/UIService.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>
#include <cstdlib>

namespace kv {

namespace {

// A press followed by a move of more than this many pixels in x or y is a drag.
constexpr int DragDistance = 10;
// From zoom 1, seven steps up give about 1.95 and seven down about 0.51; the eighth would give
// 2.14 or 0.47, outside the limits, and drills instead.
constexpr double WheelStep = 1.1;
constexpr double MinZoom = 0.5;
constexpr double MaxZoom = 2.0;

// The origin that puts the region point under the client point at zoom z; a part with zoom 0
// has no such origin and keeps its own.
QPoint OriginFor(QPoint clientPt, QPoint rgnPt, double z, QPoint current) {
    if (z == 0) return current;
    // For a client x of 100, a region x of 30 and zoom 2 the origin is 50 - 30 = 20. Fractions
    // round up: a client x of 101 gives 51 - 30 = 21.
    return QPoint(int(std::ceil(clientPt.x() / z)) - rgnPt.x(), int(std::ceil(clientPt.y() / z)) - rgnPt.y());
}

// The transform is a snapshot of origin and zoom; take a new one after either changes.
TRgnTransform TransformOf(IRgnPart& part) {
    TRgnTransform t;
    t.Init(part.GetRgnOrigin(), part.GetZoomValue());
    return t;
}

// The wait cursor for the life of the object.
struct TWaitCursor {
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    // Qt stacks override cursors, so each set needs its restore; the destructor gives it on every
    // way out, exceptions included.
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

TRgnControl::TRgnControl(QWidget* parent) : TRgnHost(parent) {
    setFocusPolicy(Qt::StrongFocus);
}

double TRgnControl::ZoomValue() const {
    // The first part can speak for the rest because Zoom gives all parts the same value.
    return Rgns.isEmpty() || !Rgns[0] ? 1.0 : Rgns[0]->GetZoomValue();
}

void TRgnControl::SetMapEngine(const Ref<IMapEngine>& engine) {
    if (engine == FMapEngine) return;
    if (engine) {
        QList<Ref<IRgnPart>> parts;
        engine->Get_Rgns(parts);
        Rgns = parts;
        // The hover index counts in the old list and would point at an unrelated part in the new
        // one.
        FLastRgnIndex = -1;
    }
    FMapEngine = engine;
    update();
}

void TRgnControl::Zoom(QPoint CenterdPt, double Value) {
    if (Value <= 0) return;
    for (const Ref<IRgnPart>& part : Rgns) {
        if (!part) continue;
        // The point under the pointer must be read before SetZoomValue, while the part still has
        // the zoom it is shown with.
        QPoint r = TransformOf(*part).ClientPointToRgn(CenterdPt);
        part->SetZoomValue(Value);
        part->SetRgnOrigin(OriginFor(CenterdPt, r, Value, part->GetRgnOrigin()));
    }
    update();
}

void TRgnControl::LocateAtRgnPt(QPoint ClientPt, QPoint RgnPt) {
    for (const Ref<IRgnPart>& part : Rgns)
        if (part) part->SetRgnOrigin(OriginFor(ClientPt, RgnPt, part->GetZoomValue(), part->GetRgnOrigin()));
    update();
}

void TRgnControl::CopyToCLipBoard() {
    if (Rgns.isEmpty()) return;
    QRect bounds;
    Render().ClientBounds(bounds);
    // Bounds at x = 20 with a width of 300 give a picture 330 wide. The lower limit of 1 keeps the
    // image valid when the bounds lie left of or above the client origin.
    QSize size(std::max(1, bounds.x() + bounds.width() + 10), std::max(1, bounds.y() + bounds.height() + 10));
    if (FClipBitMap.size() != size) FClipBitMap = QImage(size, QImage::Format_RGB32);
    FClipBitMap.fill(Qt::white);
    {
        QPainter canvas(&FClipBitMap);
        canvas.setFont(font());
        // The index -1 stands for no hovered part, so the copy does not depend on where the
        // pointer is. The enclosing block ends the painter before the image goes to the clipboard.
        Render().DrawAll(canvas, -1);
    }
    QGuiApplication::clipboard()->setImage(FClipBitMap);
}

void TRgnControl::DrawRgns(QPainter& canvas, const QRect& updateRect) {
    Render().DrawInRect(canvas, FLastRgnIndex, updateRect);
}

void TRgnControl::mousePressEvent(QMouseEvent* e) {
    FMouseDowned = true;
    FMovedAfterMouseDown = false;
    FMouseDownPt = e->position().toPoint();
    if (!Rgns.isEmpty() && Rgns[0]) {
        // This region point is the anchor of the pan: each move puts it back under the pointer. It
        // is taken from the first part and applied to all.
        FMouseDownRgnPt = TransformOf(*Rgns[0]).ClientPointToRgn(FMouseDownPt);
    }
    if (!hasFocus() && focusPolicy() != Qt::NoFocus && isEnabled()) setFocus(Qt::MouseFocusReason);
    TRgnHost::mousePressEvent(e);
}

void TRgnControl::mouseMoveEvent(QMouseEvent* e) {
    Guard([&] { DragOrHover(e->position().toPoint()); });
    // The call skips TRgnHost's handler because DragOrHover has already tracked the pointer; going
    // through it would track the same move twice.
    QWidget::mouseMoveEvent(e);
}

void TRgnControl::DragOrHover(QPoint p) {
    // TrackPointer is true only when the hovered part changed, so focus is taken on entering a
    // part, not on every move.
    if (TrackPointer(p) && FZoomByWheel && FLastRgnIndex >= 0 && !hasFocus() && focusPolicy() != Qt::NoFocus)
        setFocus(Qt::MouseFocusReason);
    if (!FMouseDowned) return;
    // From a press at x = 100, a move to 110 is no drag yet, 111 is. The flag then stays set until
    // the next press, even if the pointer returns.
    if (!FMovedAfterMouseDown && (std::abs(p.x() - FMouseDownPt.x()) > DragDistance ||
                                  std::abs(p.y() - FMouseDownPt.y()) > DragDistance))
        FMovedAfterMouseDown = true;
    if (FMovedAfterMouseDown) setCursor(Qt::ArrowCursor);
    if (!Rgns.isEmpty()) LocateAtRgnPt(p, FMouseDownRgnPt);
}

void TRgnControl::mouseReleaseEvent(QMouseEvent* e) {
    // The base class emits OnMouseUp and OnClick, so their handlers still see MouseDowned as true
    // and can ask MovedAfterMouseDown to tell a click from a pan.
    TRgnHost::mouseReleaseEvent(e);
    FMouseDowned = false;
}

void TRgnControl::wheelEvent(QWheelEvent* e) {
    if (FLastRgnIndex < 0 || FLastRgnIndex >= Rgns.size() || e->angleDelta().y() == 0) {
        // An ignored wheel event goes on to the parent widget, which may scroll with it.
        e->ignore();
        return;
    }
    e->accept();
    Guard([&] { WheelZoom(e->position().toPoint(), e->angleDelta().y()); });
}

void TRgnControl::WheelZoom(QPoint p, int delta) {
    double zoom = delta < 0 ? ZoomValue() / WheelStep : ZoomValue() * WheelStep;
    if (zoom >= MinZoom && zoom <= MaxZoom) {
        Zoom(p, zoom);
        return;
    }
    TWaitCursor wait;
    if (zoom > MaxZoom) {
        if (Ref<IMapPart> part = Supports<IMapPart>(Rgns[FLastRgnIndex]))
            DrillTo(part->Query_LinkMapEngine());
    } else if (FMapEngine) {
        DrillTo(FMapEngine->Get_ParentEngine());
    }
}

void TRgnControl::DrillTo(const Ref<IMapEngine>& engine) {
    if (!engine) return;
    // The engine is switched before the signal, so a listener reads the new level from MapEngine.
    SetMapEngine(engine);
    emit OnEngineChange();
}

} // namespace kv
