// Hosts of region parts. TRgnHost is what both hosts share: the parts in drawing order, the
// hovered part, hit tests from the top part down, the cursor and hint of the part under the
// pointer, and repainting only the rectangles that a hover change touches. TRgnGraphic is the
// light control of the main window's bars: it draws every part, lays buttons out in one row
// and lets its owner bring tool buttons up to date with their actions.
#pragma once

#include "Core.UI/Velm.RgnPart.h"

#include <QWidget>

namespace kv {

class TRgnHost : public QWidget {
    Q_OBJECT
public:
    explicit TRgnHost(QWidget* parent = nullptr);

    // The parts, first drawn first. Set by the owner; call update() after changing them.
    QList<Ref<IRgnPart>> Rgns;

    int LastRgnIndex() const { return FLastRgnIndex; }
    QPoint HitTest() const { return FHitTest; }

    // Empties the parts and repaints.
    void Clear();
    bool isBlank() const { return Rgns.isEmpty(); }
    // The element of the topmost part hit by the client point; null when no part is hit.
    Ref<IInterface> Query_Element_ByPt(QPoint clientPt);
    // The hit status of the topmost part hit by the client point; 0 when no part is hit.
    int Query_paStatus_ByPt(QPoint clientPt);

    // The client bounds of the part at index, united with those of the parts drawn above it
    // that overlap them; false for an index outside the parts.
    bool TryCalcInvalidRect(int Index, QRect& rect);
    // Repaints the rectangles of the old and the new hovered part, clipped to the control.
    void InvalidIndex(int OldHoverIndex, int NewHoverIndex);
    // Repaints the rectangle without erasing it first.
    void InvalidateRect(const QRect& rect);

signals:
    void OnMouseUp(Qt::MouseButton button, QPoint clientPt);
    // A left press and release on the control.
    void OnClick();

protected:
    TRgnRender Render() const { return TRgnRender{Rgns}; }
    int IndexAtPt(QPoint clientPt) const { return Render().IndexAtPt(clientPt); }
    // Takes the pointer position: stores it, moves the hover to the part under it, sets the
    // cursor; answers whether the hovered part changed.
    bool TrackPointer(QPoint clientPt);
    // Hover ends (the pointer left the control).
    void EndHover();
    // Draws the parts into the paint event's area; the control's background is filled first.
    virtual void DrawRgns(QPainter& canvas, const QRect& updateRect) = 0;

    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

    int FLastRgnIndex = -1;
    QPoint FHitTest;
    bool FLeftPressed = false;
};

class TRgnGraphic : public TRgnHost {
    Q_OBJECT
public:
    explicit TRgnGraphic(QWidget* parent = nullptr);

    // Places the parts in one row from offsetpt, each sized in the control's font first;
    // answers the row's bounds (as high as the highest part).
    QRect AlgnRgnsOneRow(QPoint offsetpt);
    // Asks every part whether its drawn state changed; true when any did.
    bool CheckChanged();
    // Repaints when a part's state changed (tool buttons following their actions).
    void CheckStatus();

protected:
    void DrawRgns(QPainter& canvas, const QRect& updateRect) override;
};

} // namespace kv
