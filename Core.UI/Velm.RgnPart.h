// Region parts: light drawn shapes that are not windows (tabs and tool buttons of a bar, boxes
// and arrows of a diagram, regions of a map). A host control keeps them in an array, draws them
// first to last and hit-tests them last to first. Each part carries its own transform from
// region to client coordinates, so a host pans and zooms a drawing by giving every part the
// same origin and zoom. The geometric kinds here answer bounds and hit tests; concrete parts
// draw themselves.
#pragma once

#include "core/Velm.Types.h"
#include "core/uBaseClass.h"
#include "core/uCommFunc.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

class QColor;
class QPainter;

namespace kv {

class IRgnPart : public virtual IUniqueObject {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{FAD851C5-3154-4471-9BBE-1A74FAB2652D}");
    virtual QString Caption() = 0;
    virtual QString Hint() = 0;
    // True when the part's drawn state changed since it was last drawn: the host repaints.
    virtual bool CheckStatusChanged() = 0;
    virtual void SetRgnOrigin(QPoint origin) = 0;
    virtual QPoint GetRgnOrigin() = 0;
    virtual void SetZoomValue(double zoom) = 0;
    virtual double GetZoomValue() = 0;
    // Bounds in region coordinates.
    virtual QRect RgnRect() = 0;
    // Hot when the part is the host's hovered one.
    virtual void DrawRgn(QPainter& canvas, bool hot) = 0;
    virtual bool ClientptIn(QPoint clientPt) = 0;
    // Whether the part touches the client rectangle, so that a repaint of it must draw the part.
    virtual bool MeInClientRect(const QRect& clientRect) = 0;
    // Bounds in client coordinates.
    virtual QRect DrawRectInClient() = 0;
    // Sizes the part to its text and images in the canvas's font.
    virtual void DoAutoSize(QPainter& canvas) = 0;
    // The element linked to the part at the point; null for none.
    virtual Ref<IInterface> Query_Element_ByClientPt(QPoint clientPt) = 0;
    // The hit status at the point: 0 nothing to act on, 2 and 4 a link (hand pointer), 3 a
    // command (arrow).
    virtual int Query_paStatus_ByClientPt(QPoint clientPt) = 0;
};

// A button of a bar (a tab or a tool button): sizes itself for the bar's canvas.
class IBtnPart : public virtual IRgnPart {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{E0A3FE0E-0877-421F-972D-41AD9C97A749}");
    virtual void AutoSizeBtn(QPainter& canvas) = 0;
};

// Identity, transform and the defaults of a part. A new part has a random IID, origin (0,0)
// and zoom 1.0, so its region and client coordinates coincide.
class TRgnPart : public TLifeObject, public virtual IRgnPart {
public:
    TRgnPart();

    TGUID IID() override { return FIID; }
    QString Caption() override; // the class name
    QString Hint() override { return {}; }
    bool CheckStatusChanged() override { return false; }
    void DoAutoSize(QPainter&) override {}
    Ref<IInterface> Query_Element_ByClientPt(QPoint) override { return {}; }
    int Query_paStatus_ByClientPt(QPoint) override { return 0; }

    void SetRgnOrigin(QPoint origin) override { FRgnOrigin = origin; }
    QPoint GetRgnOrigin() override { return FRgnOrigin; }
    void SetZoomValue(double zoom) override { FZoomValue = zoom; }
    double GetZoomValue() override { return FZoomValue; }

    TRgnTransform Transform() const;
    QPoint RgnToClient(QPoint p) const { return Transform().RgnPointToClient(p); }
    QRect RgnToClient(const QRect& r) const { return Transform().RgnRectToClient(r); }
    QList<QPoint> RgnToClient(const QList<QPoint>& points) const {
        return Transform().RgnPointsToClient(points);
    }
    QPoint ClientToRgn(QPoint p) const { return Transform().ClientPointToRgn(p); }

protected:
    TGUID FIID;
    QPoint FRgnOrigin;
    double FZoomValue = 1.0;
};

// Inner spacing that concrete parts keep around their content.
struct TRgnMargin {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};

class TRectPart : public TRgnPart {
public:
    QRect RectR; // region coordinates
    TRgnMargin Margin;

    QRect RgnRect() override { return RectR; }
    QRect DrawRectInClient() override { return RgnToClient(RectR); }
    bool MeInClientRect(const QRect& clientRect) override;
    // Right and bottom edges excluded.
    bool ClientptIn(QPoint clientPt) override;
};

// The whole straight line through FromP and ToP is hit-sensitive within one pixel above and
// below (a vertical line: one pixel left and right), not only the segment.
class TLinePart : public TRgnPart {
public:
    QPoint FromP;
    QPoint ToP;

    // From FromP to ToP, not normalised.
    QRect RgnRect() override;
    QRect DrawRectInClient() override { return RgnToClient(RgnRect()); }
    // The segment's client bounds, grown by one pixel, touch the rectangle.
    bool MeInClientRect(const QRect& clientRect) override;
    bool ClientptIn(QPoint clientPt) override;
};

class TPolygonPart : public TRgnPart {
public:
    QList<QPoint> PolyPoints; // region coordinates
    TRefValue<QPoint> PolyCenter;

    // The vertices' bounding box; empty without vertices.
    QRect RgnRect() override;
    QRect DrawRectInClient() override { return RgnToClient(RgnRect()); }
    // A vertex lies in the rectangle, or the polygon's client bounds cross it.
    bool MeInClientRect(const QRect& clientRect) override;
    bool ClientptIn(QPoint clientPt) override;

    // PolyCenter becomes CenterOfPoly of the vertices, computed at its first read and kept.
    void AutoCenter();
    // The vertex average, truncated toward zero; (0,0) without vertices.
    static QPoint CenterOfPoly(const QList<QPoint>& points);
    // Even-odd rule; nothing is inside fewer than three vertices.
    static bool PtInPoly(QPoint p, const QList<QPoint>& points);
    // The largest rectangle centred on the centre that stays in the bounds; the bounds when the
    // centre lies outside them.
    static QRect RectByCenterPt(const QRect& bounds, QPoint center);
};

// A list of parts in drawing order: the first is drawn first, the last lies on top.
struct TRgnRender {
    QList<Ref<IRgnPart>> RgnList;

    // Every part, hot for the part at hotIndex.
    void DrawAll(QPainter& canvas, int hotIndex) const;
    // Only the parts that touch the client rectangle.
    void DrawInRect(QPainter& canvas, int hotIndex, const QRect& clientRect) const;
    // The union of the parts' client bounds; r is left as it is when the list is empty.
    void ClientBounds(QRect& r) const;
    // The index of the topmost part hit by the client point; -1 for none.
    int IndexAtPt(QPoint clientPt) const;
};

// Right and bottom edges excluded; a rectangle of no or negative size holds no point.
bool PtInRgnRect(const QRect& r, QPoint p);
// A vertical linear gradient over the rectangle, top colour to bottom colour. Parts and tabs
// draw their faces with it until the shared canvas helpers take this over.
void FillVerticalGradient(QPainter& canvas, const QRect& r, const QColor& top, const QColor& bottom);
// The same area with non-negative width and height (a line's bounds may run backwards).
QRect NormalRgnRect(const QRect& r);
// The smallest rectangle holding both; both are taken as normalised.
QRect UnionRgnRect(const QRect& a, const QRect& b);

} // namespace kv
