// The diagram control: the repaint area of a hover change, lines redrawn there, panning with
// the pressed mouse, zooming and drilling through map levels with the wheel, and the copy.
#include "Core.UI/uRgnControl.h"

#include "Core.UI/tests/TestParts.h"
#include "core/tests/TestApp.h"
#include "core/tests/TestShots.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QTest>
#include <QWheelEvent>

namespace kv {
namespace {

// The tests send mouse, wheel and paint events to a TRgnControl and check which part is hot, what
// was repainted, and where pan, zoom and map level end up. Parts are plain coloured rectangles,
// red lines, or map regions that link to a deeper engine. A probe subclass gathers the painted
// area, which a test clears before the step it measures. Hover and wheel depend on the part under
// the pointer, so tests move the mouse there before turning the wheel. The shared fixture shows
// the control first, because painting needs an exposed window.
class TRedLine : public TLinePart {
public:
    TRedLine(QPoint a, QPoint b) {
        FromP = a;
        ToP = b;
    }
    // Both ends go through RgnToClient, so the line follows pan and zoom. The painter's state is
    // saved and restored to keep the red pen from reaching parts drawn later.
    void DrawRgn(QPainter& canvas, bool) override {
        canvas.save();
        canvas.setPen(QPen(Qt::red, 1));
        canvas.drawLine(RgnToClient(FromP), RgnToClient(ToP));
        canvas.restore();
    }
};

// One map level held in memory. Get_Rgns hands out references to the same part objects, which lets
// a test compare the control's list with Parts directly, and it reports false when the level has
// no parts.
class TFakeMapEngine : public TLifeObject, public virtual IMapEngine {
public:
    explicit TFakeMapEngine(QString name) : Name(std::move(name)) {}
    bool Get_Rgns(QList<Ref<IRgnPart>>& parts) override {
        parts = Parts;
        return !parts.isEmpty();
    }
    QString Get_EngineName() override { return Name; }
    Ref<IMapEngine> Get_ParentEngine() override { return Ref<IMapEngine>(Parent); }

    QString Name;
    QList<Ref<IRgnPart>> Parts;
    IMapEngine* Parent = nullptr; // not counted: the parent's parts hold this engine
};

// A region that may lead to a deeper level. A null Next stands for a region with nothing below it,
// the case in which the wheel must leave the engine as it is.
class TMapRegion : public TFixedPart, public virtual IMapPart {
public:
    TMapRegion(QRect r, Ref<IMapEngine> next) : TFixedPart(r.size(), Qt::yellow), Next(std::move(next)) {
        SetRgnOrigin(r.topLeft());
    }
    Ref<IMapEngine> Query_LinkMapEngine() override { return Next; }
    Ref<IMapEngine> Next;
};

class TProbeControl : public TRgnControl {
public:
    QRegion Painted;

protected:
    void paintEvent(QPaintEvent* e) override {
        Painted += e->region();
        TRgnControl::paintEvent(e);
    }
};

// update() merely posts a paint, so the event loop has to run before Painted can be read. Several
// rounds with short waits also let follow-up events arrive.
void Settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(5);
    }
}

// A delta of 120 is one notch of a common wheel, and the sign gives the direction. sendEvent
// delivers at once and takes no ownership, so the event can live on the stack.
void Wheel(QWidget* w, QPoint p, int delta) {
    QWheelEvent e(p, w->mapToGlobal(p), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &e);
}

Ref<TFixedPart> Part(QRect r, QColor color = Qt::gray) {
    Ref<TFixedPart> part(new TFixedPart(r.size(), color));
    part->SetRgnOrigin(r.topLeft());
    return part;
}

class RgnControl : public ::testing::Test {
protected:
    RgnControl() {
        Diagram.resize(200, 150);
        Diagram.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Diagram));
        // Qt drops a move to where the pointer already is: start from a spot without parts.
        QTest::mouseMove(&Diagram, {199, 149});
    }
    // App stands before Diagram so that it is built first and destroyed last, as a widget needs a
    // living application around it.
    TTestApp App;
    TProbeControl Diagram;
};

TEST_F(RgnControl, InvalidRectTakesInThePartsDrawnAboveThatOverlap) {
    // Later parts are drawn above earlier ones. Starting from part 0 (10 to 49), part 1 (40 to 79)
    // overlaps it, and part 2 (70 to 109) overlaps part 1 but not part 0. The area must therefore
    // grow step by step to 10 to 109, which is 100 pixels each way. With five parts, index 5 is
    // the first one past the end.
    Diagram.Rgns = {Part({10, 10, 40, 40}), Part({40, 40, 40, 40}), Part({70, 70, 40, 40}),
                    Part({150, 10, 20, 20}), Ref<IRgnPart>(new TRedLine({0, 0}, {5, 5}))};
    struct Row {
        const char* name;
        int index;
        bool ok;
        QRect rect;
    } rows[] = {
        {"a chain of overlaps above", 0, true, QRect(10, 10, 100, 100)},
        {"nothing above overlaps", 3, true, QRect(150, 10, 20, 20)},
        {"past the end", 5, false, QRect()},
        {"no index", -1, false, QRect()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QRect r;
        EXPECT_EQ(Diagram.TryCalcInvalidRect(row.index, r), row.ok);
        if (row.ok) {
            EXPECT_EQ(r, row.rect);
        }
    }
}

TEST_F(RgnControl, HoverRepaintsTheUnionClippedAndRedrawsLinesThere) {
    Diagram.Rgns = {Part({10, 10, 40, 40}), Part({120, 100, 100, 100}),
                    Ref<IRgnPart>(new TRedLine({30, 0}, {30, 140}))};
    Diagram.update();
    Settle();
    Diagram.Painted = QRegion();
    QTest::mouseMove(&Diagram, {20, 20});
    Settle();
    ASSERT_EQ(Diagram.LastRgnIndex(), 0);
    // Part 0 repaints with one extra pixel at the right and bottom, x 10 to 50. The line at x 30
    // runs from y 0 to 140 and stretches the area to 141 rows.
    EXPECT_EQ(Diagram.Painted.boundingRect(), QRect(10, 0, 41, 141))
        << "the line above the part is repainted too";

    Diagram.Painted = QRegion();
    QTest::mouseMove(&Diagram, {150, 120});
    Settle();
    ASSERT_EQ(Diagram.LastRgnIndex(), 1);
    // Old and new part together would reach x 219 and y 199, but the control ends at 199 and 149.
    EXPECT_EQ(Diagram.Painted.boundingRect(), QRect(10, 0, 190, 150)) << "clipped to the control";

    // A repaint of the part's area alone draws the line that crosses it.
    QImage picture(Diagram.size(), QImage::Format_RGB32);
    picture.fill(Qt::black);
    // The render is limited to the part's own area: (30, 30) lies on the line, (20, 30) on the
    // part beside it, and (100, 100) outside keeps the black fill.
    Diagram.render(&picture, QPoint(10, 10), QRegion(10, 10, 40, 40)); // drawn where it lies
    picture.save(ShotPath(QStringLiteral("coreui_diagram_repaint.png")));
    EXPECT_EQ(picture.pixelColor(30, 30), QColor(Qt::red));
    EXPECT_EQ(picture.pixelColor(20, 30), QColor(Qt::gray));
    EXPECT_EQ(picture.pixelColor(100, 100), QColor(Qt::black));
}

TEST_F(RgnControl, PressAndMovePansAndTellsADragFromAClick) {
    Diagram.Rgns = {Part({10, 10, 40, 40}), Part({100, 10, 40, 40})};
    int clicks = 0;
    bool draggedAtClick = false;
    QObject::connect(&Diagram, &TRgnHost::OnClick, [&] {
        ++clicks;
        // The drag flag is read inside the handler, at the moment a user of the control would ask
        // for it.
        draggedAtClick = Diagram.MovedAfterMouseDown();
    });
    QTest::mousePress(&Diagram, Qt::LeftButton, {}, {50, 50});
    EXPECT_TRUE(Diagram.MouseDowned());
    QTest::mouseMove(&Diagram, {55, 50});
    EXPECT_FALSE(Diagram.MovedAfterMouseDown());
    EXPECT_EQ(Diagram.Rgns[0]->GetRgnOrigin(), QPoint(15, 10));
    // The second part began at x 100 and now also stands at 15: the control gives its parts one
    // common origin instead of shifting each by the distance moved.
    EXPECT_EQ(Diagram.Rgns[1]->GetRgnOrigin(), QPoint(15, 10)) << "all parts share the pan";
    QTest::mouseMove(&Diagram, {61, 47});
    // Five pixels from the press did not count as a drag, eleven do. The origin follows the
    // pointer in both cases: 10 + 11 = 21 and 10 - 3 = 7.
    EXPECT_TRUE(Diagram.MovedAfterMouseDown());
    EXPECT_EQ(Diagram.Rgns[0]->GetRgnOrigin(), QPoint(21, 7));
    QTest::mouseRelease(&Diagram, Qt::LeftButton, {}, {61, 47});
    EXPECT_FALSE(Diagram.MouseDowned());
    // A drag still ends in OnClick, so a handler has to ask MovedAfterMouseDown() to tell the two
    // apart.
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(draggedAtClick);

    QTest::mouseClick(&Diagram, Qt::LeftButton, {}, {120, 20});
    EXPECT_EQ(clicks, 2);
    EXPECT_FALSE(draggedAtClick);
}

TEST_F(RgnControl, WheelZoomsAboutThePointerOnlyOverAPart) {
    Diagram.Rgns = {Part({10, 10, 40, 40}), Part({100, 10, 40, 40})};
    QTest::mouseMove(&Diagram, {180, 140});
    Wheel(&Diagram, {180, 140}, 120);
    EXPECT_EQ(Diagram.ZoomValue(), 1.0) << "over empty space";

    QTest::mouseMove(&Diagram, {30, 30});
    ASSERT_EQ(Diagram.LastRgnIndex(), 0);
    Wheel(&Diagram, {30, 30}, 120);
    EXPECT_DOUBLE_EQ(Diagram.ZoomValue(), 1.1);
    EXPECT_DOUBLE_EQ(Diagram.Rgns[1]->GetZoomValue(), 1.1);
    // The region point under the pointer stays there.
    TRgnTransform t;
    t.Init(Diagram.Rgns[0]->GetRgnOrigin(), Diagram.Rgns[0]->GetZoomValue());
    // Before the zoom the pointer at 30 was 20 from the origin 10. At 1.1 that region point lies
    // 22 from the origin, so the origin has to move to 8 for it to stay under the pointer.
    EXPECT_EQ(t.ClientPointToRgn({30, 30}), QPoint(20, 20));

    Diagram.Zoom({0, 0}, 0); // ignored
    EXPECT_DOUBLE_EQ(Diagram.ZoomValue(), 1.1);
}

TEST_F(RgnControl, WheelBeyondTheLimitsDrillsThroughMapLevels) {
    Ref<TFakeMapEngine> country(new TFakeMapEngine(QStringLiteral("全国")));
    Ref<TFakeMapEngine> province(new TFakeMapEngine(QStringLiteral("广东")));
    // Parent is a plain pointer, so country must outlive province here; the local reference above
    // holds it to the end of the test.
    province->Parent = country.get();
    province->Parts = {Part({0, 0, 150, 100})};
    Ref<TMapRegion> withLevel(new TMapRegion({5, 5, 30, 30}, province));
    Ref<TMapRegion> withoutLevel(new TMapRegion({50, 5, 30, 30}, nullptr));
    country->Parts = {withLevel, withoutLevel};
    Diagram.SetMapEngine(country);
    ASSERT_EQ(Diagram.Rgns.size(), 2);
    int changes = 0;
    QObject::connect(&Diagram, &TRgnControl::OnEngineChange, [&] { ++changes; });

    Diagram.Zoom({0, 0}, 1.9);
    // The rectangle is asked for after the zoom, because zooming moves and enlarges the parts on
    // screen.
    QTest::mouseMove(&Diagram, withoutLevel->DrawRectInClient().center());
    ASSERT_EQ(Diagram.LastRgnIndex(), 1);
    Wheel(&Diagram, withoutLevel->DrawRectInClient().center(), 120);
    EXPECT_EQ(Diagram.MapEngine(), Ref<IMapEngine>(country));
    EXPECT_DOUBLE_EQ(Diagram.ZoomValue(), 1.9) << "2.09 is never applied";
    EXPECT_EQ(changes, 0);

    QTest::mouseMove(&Diagram, withLevel->DrawRectInClient().center());
    ASSERT_EQ(Diagram.LastRgnIndex(), 0);
    Wheel(&Diagram, withLevel->DrawRectInClient().center(), 120);
    EXPECT_EQ(Diagram.MapEngine(), Ref<IMapEngine>(province));
    EXPECT_EQ(Diagram.Rgns, province->Parts);
    // The hot index pointed into the replaced list, so it must be reset along with the parts.
    EXPECT_EQ(Diagram.LastRgnIndex(), -1);
    EXPECT_EQ(changes, 1);

    Diagram.Zoom({0, 0}, 0.5);
    // Two moves make sure that the last one goes to a new spot and is not dropped, so the control
    // looks up the part of the new level.
    QTest::mouseMove(&Diagram, {20, 20});
    QTest::mouseMove(&Diagram, {10, 10});
    ASSERT_EQ(Diagram.LastRgnIndex(), 0);
    Wheel(&Diagram, {10, 10}, -120);
    EXPECT_EQ(Diagram.MapEngine(), Ref<IMapEngine>(country));
    EXPECT_EQ(changes, 2);
}

TEST_F(RgnControl, CopyPutsTheDrawingFromTheOriginOnTheClipboard) {
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    Diagram.CopyToCLipBoard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before")) << "no parts: nothing copied";

    Diagram.Rgns = {Part({20, 30, 40, 20}, Qt::blue), Part({50, 40, 30, 30}, Qt::green)};
    // Hovering part 0 first gives the copy a hot look it could wrongly take over.
    QTest::mouseMove(&Diagram, {25, 35});
    Diagram.CopyToCLipBoard();
    QImage copy = QGuiApplication::clipboard()->image();
    // The picture starts at the control's origin, not at the first part. The parts end at x 80 and
    // y 70, and 10 more pixels are added on both axes.
    ASSERT_EQ(copy.size(), QSize(80 + 10, 70 + 10));
    EXPECT_EQ(copy.pixelColor(5, 5), QColor(Qt::white));
    EXPECT_EQ(copy.pixelColor(25, 35), QColor(Qt::blue)) << "drawn without hover";
    EXPECT_EQ(copy.pixelColor(70, 60), QColor(Qt::green));
}

} // namespace
} // namespace kv
