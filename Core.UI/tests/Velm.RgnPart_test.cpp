// Region parts: the transform of a part, the hit tests and bounds of the three kinds, the
// polygon helpers and drawing a list of parts.
#include "Core.UI/Velm.RgnPart.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace kv {
namespace {

// Records its draws; a square in region coordinates.
class TProbeRect : public TRectPart {
public:
    // The rectangle is in region coordinates. The log is not owned and must outlive the part; null
    // means that draws are not recorded.
    explicit TProbeRect(QRect r, QList<QString>* log = nullptr, QString name = {}) : FLog(log), FName(name) {
        RectR = r;
    }
    void DrawRgn(QPainter&, bool hot) override {
        // The star marks a part drawn as hot, so a single log shows both the drawing order and
        // which part was highlighted.
        if (FLog) FLog->append(FName + (hot ? "*" : ""));
    }

private:
    QList<QString>* FLog;
    QString FName;
};

class TProbeLine : public TLinePart {
public:
    // The end points are kept in the order given, which decides the sign of the bounds' width and
    // height.
    TProbeLine(QPoint a, QPoint b, QList<QString>* log = nullptr) : FLog(log) {
        FromP = a;
        ToP = b;
    }
    void DrawRgn(QPainter&, bool) override {
        if (FLog) FLog->append("line");
    }

private:
    QList<QString>* FLog;
};

// Drawing does nothing here, as the polygon tests look at hits, bounds and centres.
class TProbePolygon : public TPolygonPart {
public:
    explicit TProbePolygon(QList<QPoint> points) { PolyPoints = points; }
    void DrawRgn(QPainter&, bool) override {}
};

// Two parts with equal rectangles still get different ids, so an id can tell them apart. The
// default caption is the class name.
TEST(TRgnPart, NewPartHasUnitTransformAndOwnIdentity) {
    Ref<TProbeRect> a(new TProbeRect(QRect(0, 0, 10, 10)));
    Ref<TProbeRect> b(new TProbeRect(QRect(0, 0, 10, 10)));
    EXPECT_EQ(a->GetZoomValue(), 1.0);
    EXPECT_EQ(a->GetRgnOrigin(), QPoint(0, 0));
    EXPECT_EQ(a->RgnToClient(QPoint(7, 3)), QPoint(7, 3));
    EXPECT_EQ(a->ClientToRgn(QPoint(7, 3)), QPoint(7, 3));
    EXPECT_NE(a->IID(), b->IID());
    EXPECT_EQ(a->Caption(), "TProbeRect");
}

TEST(TRgnPart, TransformBothWays) {
    Ref<TProbeRect> part(new TProbeRect(QRect(0, 0, 10, 10)));
    part->SetRgnOrigin(QPoint(10, 0));
    part->SetZoomValue(2);
    // The origin is added before the zoom is applied: x is (5 + 10) * 2 = 30 and y is (5 + 0) * 2
    // = 10. The way back divides first and then subtracts, 30 / 2 - 10 = 5.
    EXPECT_EQ(part->RgnToClient(QPoint(5, 5)), QPoint(30, 10));
    EXPECT_EQ(part->ClientToRgn(QPoint(30, 10)), QPoint(5, 5));
    EXPECT_EQ(part->DrawRectInClient(), QRect(20, 0, 20, 20));
    // With a zoom of zero the way back cannot divide. The answer is then the origin, (10, 0),
    // whatever point is asked for.
    part->SetZoomValue(0);
    EXPECT_EQ(part->ClientToRgn(QPoint(30, 10)), QPoint(10, 0));
}

// The rectangle covers x from 10 to 29 and y from 10 to 19. Leaving out the right and bottom edges
// means that two parts placed side by side do not both claim the pixel where they meet.
TEST(TRectPart, HitExcludesRightAndBottomEdges) {
    Ref<TProbeRect> part(new TProbeRect(QRect(10, 10, 20, 10)));
    struct Row {
        const char* name;
        QPoint p;
        bool in;
    } rows[] = {
        {"top left corner", {10, 10}, true}, {"inside", {29, 19}, true},     {"right edge", {30, 15}, false},
        {"bottom edge", {15, 20}, false},    {"left of it", {9, 15}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(part->ClientptIn(row.p), row.in);
    }
    // This rectangle shares just the pixel (29, 19) with the part, which is enough to touch. The
    // next one starts at x = 30, the first column outside.
    EXPECT_TRUE(part->MeInClientRect(QRect(29, 19, 5, 5)));
    EXPECT_FALSE(part->MeInClientRect(QRect(30, 10, 5, 5)));
}

// The hit test takes the line as endless, so (100, 100) hits although the segment stops at (10,
// 10). At x = 5 the diagonal is at y = 5: a point at 6 is one off and hits, one at 7 is two off
// and misses. A vertical line has no slope to work with, so there the sideways distance counts.
TEST(TLinePart, WholeLineWithinOnePixelIsHit) {
    Ref<TProbeLine> diagonal(new TProbeLine({0, 0}, {10, 10}));
    Ref<TProbeLine> vertical(new TProbeLine({5, 0}, {5, 10}));
    struct Row {
        const char* name;
        TLinePart* line;
        QPoint p;
        bool in;
    } rows[] = {
        {"one below", diagonal.get(), {5, 6}, true},
        {"two below", diagonal.get(), {5, 7}, false},
        {"beyond the segment", diagonal.get(), {100, 100}, true},
        {"vertical, on it", vertical.get(), {5, 50}, true},
        {"vertical, one beside", vertical.get(), {6, 3}, true},
        {"vertical, two beside", vertical.get(), {7, 3}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.line->ClientptIn(row.p), row.in);
    }
}

TEST(TLinePart, BoundsRunFromStartToEndAndTouchRectanglesTheyCross) {
    Ref<TProbeLine> line(new TProbeLine({20, 20}, {10, 5}));
    // Width and height are end minus start, 10 - 20 = -10 and 5 - 20 = -15, so they can be
    // negative. Code that needs a proper rectangle has to pass them through NormalRgnRect first,
    // which gives left 10, top 5 and size 10 by 15.
    EXPECT_EQ(line->RgnRect(), QRect(20, 20, -10, -15));
    EXPECT_EQ(NormalRgnRect(line->RgnRect()), QRect(10, 5, 10, 15));
    EXPECT_TRUE(line->MeInClientRect(QRect(0, 0, 12, 12)));
    EXPECT_FALSE(line->MeInClientRect(QRect(30, 30, 10, 10)));
}

// Here the right edge is in and the left edge is out, unlike the rectangle part. For two squares
// sharing a side, a point on that side still belongs to just one of them.
TEST(TPolygonPart, EvenOddHitOnTheSquare) {
    Ref<TProbePolygon> square(new TProbePolygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
    struct Row {
        const char* name;
        QPoint p;
        bool in;
    } rows[] = {
        {"centre", {5, 5}, true},   {"left edge", {0, 5}, false},    {"right edge", {10, 5}, true},
        {"top edge", {5, 0}, true}, {"bottom edge", {5, 10}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(square->ClientptIn(row.p), row.in);
    }
    // Two points enclose no area, so such a polygon is not hit.
    EXPECT_FALSE(TPolygonPart::PtInPoly({1, 1}, {{0, 0}, {10, 10}}));
    EXPECT_EQ(square->RgnRect(), QRect(0, 0, 10, 10));
    EXPECT_EQ(Ref<TProbePolygon>(new TProbePolygon({}))->RgnRect(), QRect(0, 0, 0, 0));
}

// The first rectangle lies wholly inside the polygon and holds none of its corners, so testing
// vertices alone would miss it. The second contains the corner (100, 100), and the third starts at
// x = 102, past the right side.
TEST(TPolygonPart, LargePolygonTouchesRectangleWithoutVertexInIt) {
    Ref<TProbePolygon> big(new TProbePolygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}}));
    EXPECT_TRUE(big->MeInClientRect(QRect(40, 40, 10, 10)));
    EXPECT_TRUE(big->MeInClientRect(QRect(95, 95, 10, 10)));
    EXPECT_FALSE(big->MeInClientRect(QRect(102, 0, 10, 10)));
}

TEST(TPolygonPart, CentreIsComputedOnceAndKept) {
    Ref<TProbePolygon> p(new TProbePolygon({{0, 0}, {9, 0}, {9, 5}}));
    EXPECT_EQ(TPolygonPart::CenterOfPoly({}), QPoint(0, 0));
    EXPECT_EQ(TPolygonPart::CenterOfPoly({{-3, 0}, {0, 0}}), QPoint(-1, 0)); // toward zero
    p->AutoCenter();
    // The centre is the mean of the vertices in whole numbers: (0 + 9 + 9) / 3 = 6, and (0 + 0 +
    // 5) / 3 is cut to 1.
    EXPECT_EQ(p->PolyCenter.GetBuffedValue(), QPoint(6, 1));
    // Replacing the points does not refresh the stored centre, so it no longer belongs to the
    // polygon's current shape.
    p->PolyPoints = {{100, 100}, {200, 100}, {200, 200}};
    EXPECT_EQ(p->PolyCenter.GetBuffedValue(), QPoint(6, 1));
}

TEST(TPolygonPart, RectByCenterPtStaysInsideTheBounds) {
    const QRect bounds(0, 0, 100, 50);
    // The point is 20 from the left and top edges, which are nearer than the right and bottom
    // ones. The rectangle reaches 20 each way and comes out as 40 by 40.
    EXPECT_EQ(TPolygonPart::RectByCenterPt(bounds, {20, 20}), QRect(0, 0, 40, 40));
    EXPECT_EQ(TPolygonPart::RectByCenterPt(bounds, {100, 25}), bounds); // right edge is outside
}

TEST(TRgnRender, DrawsInOrderOnlyWhatTouchesTheRectangle) {
    // The log is declared before the renderer, so it is still alive when the parts that point to
    // it are destroyed.
    QList<QString> log;
    TRgnRender render;
    render.RgnList = {Ref<IRgnPart>(new TProbeRect(QRect(0, 0, 10, 10), &log, "a")),
                      Ref<IRgnPart>(new TProbeLine({0, 50}, {100, 60}, &log)),
                      Ref<IRgnPart>(new TProbeRect(QRect(80, 0, 10, 10), &log, "b"))};
    QImage image(120, 80, QImage::Format_RGB32);
    QPainter canvas(&image);
    render.DrawAll(canvas, 2);
    EXPECT_EQ(log, (QList<QString>{"a", "line", "b*"}));
    log.clear();
    // Part 0 is named as hot but lies above y = 10, while the rectangle starts at y = 40. Being
    // hot does not get a part drawn outside the rectangle.
    render.DrawInRect(canvas, 0, QRect(0, 40, 50, 30));
    EXPECT_EQ(log, (QList<QString>{"line"}));

    QRect bounds(1, 2, 3, 4);
    render.ClientBounds(bounds);
    EXPECT_EQ(bounds, QRect(0, 0, 100, 60));
    QRect untouched(1, 2, 3, 4);
    // With no parts there are no bounds to give, so the caller's rectangle keeps its old value.
    TRgnRender().ClientBounds(untouched);
    EXPECT_EQ(untouched, QRect(1, 2, 3, 4));
    EXPECT_EQ(render.IndexAtPt({85, 5}), 2);
    EXPECT_EQ(render.IndexAtPt({50, 30}), -1);
}

TEST(TRgnRender, TopmostOfOverlappingPartsWins) {
    TRgnRender render;
    render.RgnList = {Ref<IRgnPart>(new TProbeRect(QRect(0, 0, 50, 50))),
                      Ref<IRgnPart>(new TProbeRect(QRect(20, 20, 50, 50)))};
    // Later parts are drawn over earlier ones, so at a point both cover, the higher index must win
    // for the mouse to pick the part the user sees.
    EXPECT_EQ(render.IndexAtPt({30, 30}), 1);
    EXPECT_EQ(render.IndexAtPt({10, 10}), 0);
}

} // namespace
} // namespace kv
