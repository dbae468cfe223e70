// Region parts: the transform, bounds and hit tests of rectangle, line and polygon parts, and
// the drawing of a list of parts.
#include "Core.UI/Velm.RgnPart.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kv {

// Maps parts between region and client coordinates and answers where they lie, which of them a
// repaint touches and which one is under the mouse. Hit tests bring the client point back into the
// region, while repaint tests carry the part's bounds out to the client. TRgnRender builds on
// these answers and walks its list forwards to draw and backwards to hit. Rectangle edges are
// computed as x + width and y + height, because QRect::right() and bottom() lie one less; mixing
// the two conventions would shift edges by a pixel.
bool PtInRgnRect(const QRect& r, QPoint p) {
    return p.x() >= r.x() && p.x() < r.x() + r.width() && p.y() >= r.y() && p.y() < r.y() + r.height();
}

void FillVerticalGradient(QPainter& canvas, const QRect& r, const QColor& top, const QColor& bottom) {
    QLinearGradient gradient(r.topLeft(), r.bottomLeft());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    canvas.fillRect(r, gradient);
}

QRect NormalRgnRect(const QRect& r) {
    // A negative size moves the origin: (10, 5) sized -4 by 3 becomes (6, 5) sized 4 by 3.
    return QRect(std::min(r.x(), r.x() + r.width()), std::min(r.y(), r.y() + r.height()), std::abs(r.width()),
                 std::abs(r.height()));
}

QRect UnionRgnRect(const QRect& a, const QRect& b) {
    const int left = std::min(a.x(), b.x());
    const int top = std::min(a.y(), b.y());
    // Working on edges lets a rectangle of zero width still count: x 0 to 10 joined with a
    // zero-width one at 20 gives a width of 20.
    const int right = std::max(a.x() + a.width(), b.x() + b.width());
    const int bottom = std::max(a.y() + a.height(), b.y() + b.height());
    return QRect(left, top, right - left, bottom - top);
}

// ---- TRgnPart ----

TRgnPart::TRgnPart() : FIID(CreateRandomGUID()) {}

QString TRgnPart::Caption() {
    return ClassName();
}

TRgnTransform TRgnPart::Transform() const {
    // Built anew at each call, so a changed origin or zoom takes effect at once with no cache to
    // refresh.
    TRgnTransform t;
    t.Init(FRgnOrigin, FZoomValue);
    return t;
}

// ---- TRectPart ----

bool TRectPart::MeInClientRect(const QRect& clientRect) {
    return DrawRectInClient().intersects(clientRect);
}

bool TRectPart::ClientptIn(QPoint clientPt) {
    return PtInRgnRect(RectR, ClientToRgn(clientPt));
}

// ---- TLinePart ----

QRect TLinePart::RgnRect() {
    return QRect(FromP.x(), FromP.y(), ToP.x() - FromP.x(), ToP.y() - FromP.y());
}

bool TLinePart::MeInClientRect(const QRect& clientRect) {
    QPoint a = RgnToClient(FromP);
    QPoint b = RgnToClient(ToP);
    // The ends may run in either direction, and a level or upright line has no thickness; sorting
    // and growing solve both. (10,5) to (2,5) becomes corners (1,4) and (11,6).
    QRect bounds(QPoint(std::min(a.x(), b.x()) - 1, std::min(a.y(), b.y()) - 1),
                 QPoint(std::max(a.x(), b.x()) + 1, std::max(a.y(), b.y()) + 1));
    return bounds.intersects(clientRect);
}

bool TLinePart::ClientptIn(QPoint clientPt) {
    QPoint p = ClientToRgn(clientPt);
    const QPoint& a = FromP;
    const QPoint& b = ToP;
    // Keeps the slope below from dividing by zero. It also takes the case of FromP equal to ToP,
    // which then hits along the whole column.
    if (a.x() == b.x()) return std::abs(p.x() - a.x()) <= 1;
    // Height of the line at the point's x, rounded up. From (0,0) to (10,5), x = 3 gives 1.5,
    // rounded to 2, so y from 1 to 3 hits. The tolerance is counted in region units.
    double yl = std::ceil(double(p.x() - a.x()) * (a.y() - b.y()) / (a.x() - b.x()) + a.y());
    return yl - 1 <= p.y() && p.y() <= yl + 1;
}

// ---- TPolygonPart ----

QRect TPolygonPart::RgnRect() {
    if (PolyPoints.isEmpty()) return QRect(0, 0, 0, 0);
    int left = PolyPoints[0].x(), right = left, top = PolyPoints[0].y(), bottom = top;
    for (QPoint p : PolyPoints) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    return QRect(left, top, right - left, bottom - top);
}

bool TPolygonPart::MeInClientRect(const QRect& clientRect) {
    for (QPoint p : RgnToClient(PolyPoints))
        if (PtInRgnRect(clientRect, p)) return true;
    // A polygon larger than the rectangle has no vertex in it but still shows there.
    if (PolyPoints.size() < 3) return false;
    // RgnRect ends exactly on the outermost vertices, so the extra pixel takes in the right and
    // bottom ones and gives a flat polygon some area. The box may touch where the polygon does
    // not; that costs only a needless draw.
    QRect bounds = DrawRectInClient();
    return bounds.adjusted(0, 0, 1, 1).intersects(clientRect);
}

bool TPolygonPart::ClientptIn(QPoint clientPt) {
    return PtInPoly(ClientToRgn(clientPt), PolyPoints);
}

void TPolygonPart::AutoCenter() {
    // The function reads this part's own PolyPoints when it runs, so it must not run after the
    // part is gone.
    PolyCenter.AssignFunc([this] { return CenterOfPoly(PolyPoints); });
}

QPoint TPolygonPart::CenterOfPoly(const QList<QPoint>& points) {
    if (points.isEmpty()) return {0, 0};
    // Summed in 64 bits so that many large coordinates do not overflow before the division.
    qint64 x = 0, y = 0;
    for (QPoint p : points) {
        x += p.x();
        y += p.y();
    }
    return QPoint(int(x / points.size()), int(y / points.size()));
}

bool TPolygonPart::PtInPoly(QPoint p, const QList<QPoint>& points) {
    const qsizetype n = points.size();
    if (n < 3) return false;
    bool inside = false;
    for (qsizetype i = 0, j = n - 1; i < n; j = i++) {
        const double xi = points[i].x(), yi = points[i].y();
        const double xj = points[j].x(), yj = points[j].y();
        if (yi == yj) continue;
        // Each edge owns its upper end but not its lower one, so a vertex where the outline passes
        // through a row counts once, not twice. Horizontal edges span no row.
        if (!((yi <= p.y() && p.y() < yj) || (yj <= p.y() && p.y() < yi))) continue;
        double crossX = xi - (xi - xj) * (yi - p.y()) / (yi - yj);
        // Counts crossings strictly to the left; an odd number means inside. For a square from
        // (0,0) to (10,10), point (5,5) passes only the edge at x = 0 and is inside.
        if (crossX < p.x()) inside = !inside;
    }
    return inside;
}

QRect TPolygonPart::RectByCenterPt(const QRect& bounds, QPoint center) {
    if (!PtInRgnRect(bounds, center)) return bounds;
    const int right = bounds.x() + bounds.width();
    const int bottom = bounds.y() + bounds.height();
    // The nearer edge limits each half. Bounds (0,0) sized 100 by 40 with centre (30,10) give
    // halves 30 and 10, hence (0,0) sized 60 by 20.
    int halfW = std::min(std::abs(center.x() - bounds.x()), std::abs(right - center.x()));
    int halfH = std::min(std::abs(center.y() - bounds.y()), std::abs(bottom - center.y()));
    return QRect(center.x() - halfW, center.y() - halfH, 2 * halfW, 2 * halfH);
}

// ---- TRgnRender ----

void TRgnRender::DrawAll(QPainter& canvas, int hotIndex) const {
    // Null entries are skipped but keep their place, so hotIndex is a list position as IndexAtPt
    // returns it; -1 makes no part hot.
    for (int i = 0; i < RgnList.size(); ++i)
        if (RgnList[i]) RgnList[i]->DrawRgn(canvas, i == hotIndex);
}

void TRgnRender::DrawInRect(QPainter& canvas, int hotIndex, const QRect& clientRect) const {
    for (int i = 0; i < RgnList.size(); ++i)
        if (RgnList[i] && RgnList[i]->MeInClientRect(clientRect)) RgnList[i]->DrawRgn(canvas, i == hotIndex);
}

void TRgnRender::ClientBounds(QRect& r) const {
    bool first = true;
    for (const Ref<IRgnPart>& part : RgnList) {
        if (!part) continue;
        QRect b = NormalRgnRect(part->DrawRectInClient());
        // The first part replaces whatever r held; later ones extend it. A list of nulls alone
        // leaves r untouched.
        r = first ? b : UnionRgnRect(r, b);
        first = false;
    }
}

int TRgnRender::IndexAtPt(QPoint clientPt) const {
    for (int i = int(RgnList.size()) - 1; i >= 0; --i)
        if (RgnList[i] && RgnList[i]->ClientptIn(clientPt)) return i;
    return -1;
}

} // namespace kv
