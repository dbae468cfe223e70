// The bar control: buttons in one row, hover that repaints only the touched parts, the cursor
// and hint of the topmost part, the element under a click, and tool buttons following their
// actions. Also renders a shortcut bar and a command bar to /tmp for a look.
#include "Core.UI/uRgnGraphic.h"

#include "Core.UI/Velm.RgnPart.Tab.h"
#include "Core.UI/Velm.RgnPart.ToolBtn.h"
#include "Core.UI/tests/TestParts.h"
#include "core/tests/TestShots.h"
#include "accountbook/Velm.Navbar.Maker.h"
#include "core/Velm.Prog.h"
#include "core/tests/TestApp.h"

#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QPaintEvent>
#include <QTest>
#include <QToolTip>

namespace kv {
namespace {

// Records the area of every paint.
class TProbeGraphic : public TRgnGraphic {
public:
    // Painted joins the areas of the paints since the last reset, while Paints counts them. The
    // count is what proves that a step caused no paint or exactly one.
    QRegion Painted;
    int Paints = 0;

protected:
    void paintEvent(QPaintEvent* e) override {
        Painted += e->region();
        ++Paints;
        TRgnGraphic::paintEvent(e);
    }
};

// Runs the event loop for a few short rounds, since update() leaves its paint waiting in the
// queue. A check made without it could see the state before the repaint.
void Settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(5);
    }
}

class RgnGraphic : public ::testing::Test {
protected:
    RgnGraphic() {
        Bar.resize(300, 40);
        Bar.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Bar));
        // Qt drops a move to where the pointer already is: start from a spot without parts.
        QTest::mouseMove(&Bar, {299, 39});
    }
    // Appends the part, which puts it above the earlier ones where they overlap. The origin is
    // left alone, so the caller places it afterwards with AlgnRgnsOneRow or SetRgnOrigin. The
    // returned reference lets a test go on changing or reading the same part.
    Ref<TFixedPart> Add(QSize size, QColor color, QString hint = {}, int status = 0) {
        Ref<TFixedPart> part(new TFixedPart(size, color, hint, status));
        Bar.Rgns.append(part);
        return part;
    }
    // Settles before clearing, otherwise a paint still waiting from the setup would be counted
    // against the step under test.
    void ResetProbe() {
        Settle();
        Bar.Painted = QRegion();
        Bar.Paints = 0;
    }

    // App is declared ahead of Bar so that the application exists before the widget is built and
    // is still there when it is destroyed.
    TTestApp App;
    TProbeGraphic Bar;
};

TEST_F(RgnGraphic, OneRowPlacesPartsSideBySide) {
    Ref<TFixedPart> a = Add({50, 30}, Qt::red);
    Ref<TFixedPart> b = Add({60, 35}, Qt::green);
    Ref<TFixedPart> c = Add({70, 30}, Qt::blue);
    // Parts follow each other without a gap: 4 + 50 = 54, 54 + 60 = 114, and 114 + 70 = 184 is
    // where the row ends. The row is as high as its tallest part, 35. QRect's two-point form takes
    // the last pixels inside, hence 183 and 34.
    QRect row = Bar.AlgnRgnsOneRow({4, 0});
    EXPECT_EQ(row, QRect(QPoint(4, 0), QPoint(183, 34))); // left 4, top 0, right 184, bottom 35
    EXPECT_EQ(a->GetRgnOrigin(), QPoint(4, 0));
    EXPECT_EQ(b->GetRgnOrigin(), QPoint(54, 0));
    EXPECT_EQ(c->GetRgnOrigin(), QPoint(114, 0));
    // Aligning again starts from the new point and does not add to the earlier origins.
    EXPECT_EQ(Bar.AlgnRgnsOneRow({7, 3}), QRect(7, 3, 180, 35));
    Bar.Clear();
    EXPECT_TRUE(Bar.isBlank());
    // With no parts the result keeps the starting point and has no size.
    EXPECT_EQ(Bar.AlgnRgnsOneRow({4, 0}), QRect(4, 0, 0, 0));
}

TEST_F(RgnGraphic, HoverRepaintsOnlyTheOldAndNewPart) {
    Add({50, 30}, Qt::red);
    Add({60, 30}, Qt::green);
    Add({70, 30}, Qt::blue);
    Bar.AlgnRgnsOneRow({0, 0});
    Bar.update();
    ResetProbe();

    QTest::mouseMove(&Bar, {10, 10});
    Settle();
    EXPECT_EQ(Bar.LastRgnIndex(), 0);
    // The part covers 50 by 30 pixels, and its repaint takes one more at the right and bottom.
    EXPECT_EQ(Bar.Painted.boundingRect(), QRect(0, 0, 51, 31));

    ResetProbe();
    QTest::mouseMove(&Bar, {20, 12});
    Settle();
    EXPECT_EQ(Bar.Paints, 0) << "moving within one part repaints nothing";

    ResetProbe();
    QTest::mouseMove(&Bar, {70, 12});
    Settle();
    EXPECT_EQ(Bar.LastRgnIndex(), 1);
    // Two parts change their look: the one left behind from x 0 and the new one up to x 110 with
    // its extra pixel, 111 columns in all. The third part beyond must stay untouched.
    EXPECT_EQ(Bar.Painted.boundingRect(), QRect(0, 0, 111, 31));
    EXPECT_FALSE(Bar.Painted.contains(QPoint(150, 10)));

    ResetProbe();
    QTest::mouseMove(&Bar, {250, 12});
    Settle();
    EXPECT_EQ(Bar.LastRgnIndex(), -1);
    // Leaving for empty space repaints just the part that was hot, x 50 to 110.
    EXPECT_EQ(Bar.Painted.boundingRect(), QRect(50, 0, 61, 31));
}

TEST_F(RgnGraphic, TopmostPartAnswersCursorAndHint) {
    Ref<TFixedPart> below = Add({100, 30}, Qt::red, QStringLiteral("下面"), 4);
    Ref<TFixedPart> above = Add({50, 30}, Qt::blue, QStringLiteral("上面"), 3);
    // The second part covers x 50 to 99 of the first, so a point at 60 hits both and a point at 10
    // only the first.
    above->SetRgnOrigin({50, 0});
    struct Row {
        const char* name;
        QPoint p;
        int status;
        Qt::CursorShape cursor;
        QString hint;
    } rows[] = {
        {"no part", {200, 10}, 0, Qt::ArrowCursor, QString()},
        {"overlap: the later part", {60, 10}, 3, Qt::ArrowCursor, QStringLiteral("上面")},
        {"only the first part", {10, 10}, 4, Qt::PointingHandCursor, QStringLiteral("下面")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTest::mouseMove(&Bar, row.p);
        Settle();
        EXPECT_EQ(Bar.Query_paStatus_ByPt(row.p), row.status);
        EXPECT_EQ(Bar.cursor().shape(), row.cursor);
        // Sending the help event directly asks for the hint at once, without waiting for the
        // tooltip delay.
        QHelpEvent help(QEvent::ToolTip, row.p, Bar.mapToGlobal(row.p));
        QCoreApplication::sendEvent(&Bar, &help);
        EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), row.hint);
    }
    // The tooltip belongs to the whole application, so it is hidden here and cannot carry over
    // into a later test.
    QToolTip::hideText();
}

TEST_F(RgnGraphic, ClickOnTabHandsOutTheShortcutsElement) {
    Ref<TInterfaceList> items(new TInterfaceList);
    Ref<TFakeShortCut> shortcut(new TFakeShortCut(QStringLiteral("客户")));
    items->Add(shortcut);
    items->Add(Ref<IInterface>(new TFakeTextElement(QStringLiteral("出库单"))));
    Bar.Rgns = BuildTabBarRgns(items.get(), 30);
    Bar.AlgnRgnsOneRow({2, 2});

    Ref<IInterface> touched;
    int status = -1;
    QObject::connect(&Bar, &TRgnHost::OnMouseUp, [&](Qt::MouseButton, QPoint p) {
        status = Bar.Query_paStatus_ByPt(p);
        // The handler asks for an element only when the status lies from 2 to 4; a status of 0, as
        // on the page's own title, means there is nothing to open.
        if (status >= 2 && status <= 4) touched = Bar.Query_Element_ByPt(p);
    });
    QTest::mouseClick(&Bar, Qt::LeftButton, {}, {10, 10});
    EXPECT_EQ(status, 4);
    // The tab hands out the element the shortcut points to, not the shortcut object itself.
    EXPECT_EQ(touched, shortcut->Target);

    const QPoint onActive = Bar.Rgns[1]->DrawRectInClient().center();
    QTest::mouseClick(&Bar, Qt::LeftButton, {}, onActive);
    EXPECT_EQ(status, 0);
}

// A period report's bar at its first month: "<" leads nowhere, so it is drawn grey (not as a
// link, nor as the page's own title) and a click on it finds nothing.
TEST_F(RgnGraphic, ADisabledStepIsGreyAndLeadsNowhere) {
    Ref<TInterfaceList> items(new TInterfaceList);
    items->Add(Ref<IInterface>(MakeRef<TDisabledTextElement>(QStringLiteral("<"))));
    items->Add(Ref<IInterface>(new TFakeTextElement(QStringLiteral("2015年 6月"))));
    Ref<TFakeShortCut> next(new TFakeShortCut(QStringLiteral(">")));
    items->Add(next);
    Bar.Rgns = BuildTabBarRgns(items.get(), 30);
    ASSERT_EQ(Bar.Rgns.size(), 3);
    // The cast tells the tab kinds apart: the disabled step must be built as a normal tab with its
    // enabled flag off, and not as a title.
    auto* step = dynamic_cast<TBtnPart_NormalTab*>(Bar.Rgns[0].get());
    ASSERT_TRUE(step) << "a tab like the live \">\", not the page's own title";
    EXPECT_FALSE(step->bEnAble);
    Bar.AlgnRgnsOneRow({2, 2});

    Ref<IInterface> touched;
    int status = -1;
    QObject::connect(&Bar, &TRgnHost::OnMouseUp, [&](Qt::MouseButton, QPoint p) {
        status = Bar.Query_paStatus_ByPt(p);
        // The element is asked for whatever the status is, so a disabled tab has to return nothing
        // by itself.
        touched = Bar.Query_Element_ByPt(p);
    });
    const QRect back = Bar.Rgns[0]->DrawRectInClient(), ahead = Bar.Rgns[2]->DrawRectInClient();
    QTest::mouseMove(&Bar, back.center());
    Settle();
    EXPECT_EQ(Bar.cursor().shape(), Qt::ArrowCursor);
    QTest::mouseClick(&Bar, Qt::LeftButton, {}, back.center());
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(touched);
    QTest::mouseClick(&Bar, Qt::LeftButton, {}, ahead.center());
    EXPECT_EQ(touched, next->Target);

    // The pointer goes to the empty corner before the picture is taken, so no tab shows its hover
    // look and the text colours can be compared.
    QTest::mouseMove(&Bar, {299, 39});
    Settle();
    const QImage shot = Bar.grab().toImage();
    EXPECT_TRUE(shot.save(ShotPath(QStringLiteral("coreui_disabled_step.png"))));
    // Finds the darkest grey level in a rectangle, both edges included. On a light tab that is the
    // text, so the result tells grey text from dark without depending on the shape of the letters.
    const auto darkest = [&](const QRect& r) {
        int least = 255;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) least = std::min(least, qGray(shot.pixel(x, y)));
        return least;
    };
    EXPECT_GT(darkest(back), 120) << "the dead end's text is grey";
    EXPECT_LT(darkest(ahead), 60) << "the live end's text is dark";
}

TEST_F(RgnGraphic, StatusCheckRepaintsWhenAButtonChanges) {
    bool available = true;
    TToolBtnBuilder builder;
    builder.Title = QStringLiteral("审核");
    builder.BtnHeight = 30;
    // The button asks this function for its state, and the function reads the local flag by
    // reference, so the test can switch the button by assigning to it.
    builder.ActionEvent = builder.Build_ActionEvent([&] { return available; }, [](QObject*) {});
    Bar.Rgns = {builder.Build(), Ref<IRgnPart>(new TFixedPart({40, 30}, Qt::gray))};
    Bar.AlgnRgnsOneRow({0, 0});
    ResetProbe();
    Bar.CheckStatus();
    Settle();
    EXPECT_EQ(Bar.Paints, 0);
    available = false;
    // CheckChanged() also takes note of the new state. That is why setting the flag back to true
    // counts as another change and the CheckStatus() below paints once; had the false not been
    // kept, the two states would be equal and nothing would be painted.
    EXPECT_TRUE(Bar.CheckChanged());
    available = true;
    Bar.CheckStatus();
    Settle();
    EXPECT_EQ(Bar.Paints, 1);
}

TEST_F(RgnGraphic, BarsRenderForALook) {
    Ref<TInterfaceList> items(new TInterfaceList);
    Ref<TFakeShortCut> gone(new TFakeShortCut(QStringLiteral("已删除的客户")));
    // A shortcut whose element is gone, to have its tab in the picture between two live ones.
    gone->Target.reset();
    items->Add(Ref<IInterface>(new TFakeShortCut(QStringLiteral("配件资料"))));
    items->Add(gone);
    items->Add(Ref<IInterface>(new TFakeShortCut(QStringLiteral("供应商"))));
    items->Add(Ref<IInterface>(new TFakeTextElement(QStringLiteral("入库单"))));
    Bar.resize(420, 36);
    Bar.Rgns = BuildTabBarRgns(items.get(), 30);
    Bar.AlgnRgnsOneRow({2, 4});
    Bar.Query_Element_ByPt(Bar.Rgns[1]->DrawRectInClient().center()); // the lost shortcut
    QTest::mouseMove(&Bar, Bar.Rgns[0]->DrawRectInClient().center());
    Settle();
    QImage tabs = Bar.grab().toImage();
    EXPECT_TRUE(tabs.save(ShotPath(QStringLiteral("coreui_shortcut_bar.png"))));
    // The sample lies 12 pixels above the centre of a tab 30 high, close to its top edge and away
    // from the caption. Tab 2 is the comparison because it is a live shortcut like tab 0.
    EXPECT_NE(tabs.pixelColor(Bar.Rgns[0]->DrawRectInClient().center() + QPoint(0, -12)),
              tabs.pixelColor(Bar.Rgns[2]->DrawRectInClient().center() + QPoint(0, -12)))
        << "the hot tab has its gradient face";

    TImageList images(16, 16);
    QImage strip(32, 16, QImage::Format_RGB32);
    strip.fill(QColor(40, 120, 200));
    images.AddMasked(strip, 0x00FF00);
    QList<Ref<IRgnPart>> buttons;
    for (const char* title : {"新增", "保存", "打印"}) {
        TToolBtnBuilder builder;
        builder.Images = &images;
        builder.disableImages = &images;
        builder.ImageIndex = 0;
        builder.Title = QString::fromUtf8(title);
        builder.BtnHeight = 28;
        builder.Magin = {4, 4, 4, 4};
        builder.BackGroundColor = QColor(240, 240, 240);
        // The size is read before the append, so the third button, built when two are in the list,
        // is the disabled one.
        builder.EnAble = buttons.size() != 2;
        buttons.append(builder.Build());
    }
    Bar.Rgns = buttons;
    Bar.AlgnRgnsOneRow({2, 4});
    QTest::mouseMove(&Bar, Bar.Rgns[1]->DrawRectInClient().center());
    Settle();
    EXPECT_TRUE(Bar.grab().save(ShotPath(QStringLiteral("coreui_command_bar.png"))));
}

} // namespace
} // namespace kv
