// The diagram control: shows region parts (the boxes and arrows of a relation diagram, the
// regions of a map), repaints only what a hover change touches, pans with the pressed mouse,
// zooms with the wheel about the pointer, drills into and out of map levels through a map
// engine, and copies the drawing to the clipboard as a picture. The map engines themselves
// live with the map; this unit only declares what the control asks of them.
#pragma once

#include "Core.UI/uRgnGraphic.h"

#include <QImage>

namespace kv {

// A source of region parts.
class IRgnEngine : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{84AF3849-2630-4778-A7BB-B9682B319226}");
    // The engine's parts; false, with the list empty, when it has none.
    virtual bool Get_Rgns(QList<Ref<IRgnPart>>& parts) = 0;
};

// A map of one level (the country, a province).
class IMapEngine : public virtual IRgnEngine {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{EFACB13E-7299-41B8-A703-7B94F2219BC8}");
    virtual QString Get_EngineName() = 0;
    // The map one level up; null at the top.
    virtual Ref<IMapEngine> Get_ParentEngine() = 0;
};

// A region of a map that may open a map of its own.
class IMapPart : public virtual IRgnPart {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{6543567F-56B4-4D6B-AF81-F48305EF1BF7}");
    // The map of the region's next level; null when there is none.
    virtual Ref<IMapEngine> Query_LinkMapEngine() = 0;
};

// Invariants:
//  1. MovedAfterMouseDown is true only after the pointer went more than 10 pixels in x or y
//     from the press; every move while pressed pans, so the pressed region point stays under
//     the pointer.
//  2. The wheel acts only while a part is hovered; a zoom outside 0.5..2 never applies but
//     drills into the hovered map region (above) or out to the parent map (below).
//  3. A repaint draws every part that touches the repainted area, lines included.
class TRgnControl : public TRgnHost {
    Q_OBJECT
public:
    explicit TRgnControl(QWidget* parent = nullptr);

    bool MouseDowned() const { return FMouseDowned; }
    bool MovedAfterMouseDown() const { return FMovedAfterMouseDown; }
    bool ZoomByWheel() const { return FZoomByWheel; }
    void SetZoomByWheel(bool value) { FZoomByWheel = value; }
    // The first part's zoom; 1.0 without parts.
    double ZoomValue() const;

    Ref<IMapEngine> MapEngine() const { return FMapEngine; }
    // Shows the engine's parts (none leaves the parts as they are) and repaints.
    void SetMapEngine(const Ref<IMapEngine>& engine);

    // Every part takes the zoom, its origin chosen so that the region point under CenterdPt
    // stays there. A zoom of 0 or less is ignored.
    void Zoom(QPoint CenterdPt, double Value);
    // Every part's origin moves so that RgnPt lies under ClientPt.
    void LocateAtRgnPt(QPoint ClientPt, QPoint RgnPt);
    // The drawing, from the client origin to 10 pixels past the parts' joint bounds, on white;
    // without parts the clipboard is left as it is.
    void CopyToCLipBoard();
    const QImage& CLipBitMap() const { return FClipBitMap; }

signals:
    // The wheel changed the map engine.
    void OnEngineChange();

protected:
    void DrawRgns(QPainter& canvas, const QRect& updateRect) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void DragOrHover(QPoint clientPt);
    void WheelZoom(QPoint clientPt, int delta);
    void DrillTo(const Ref<IMapEngine>& engine);

    bool FMouseDowned = false;
    QPoint FMouseDownPt;
    QPoint FMouseDownRgnPt;
    bool FMovedAfterMouseDown = false;
    bool FZoomByWheel = false;
    Ref<IMapEngine> FMapEngine;
    QImage FClipBitMap;
};

} // namespace kv
