// The tab control as the user works it: clicks on tabs with the veto, the badge, scrolling the
// selected tab into view, hover, accelerators, the collapsed vertical strip, and the layout's
// geometry. Renders the strip to /tmp for a look.
#include "Core.UI/uTabs.h"

#include "core/tests/TestApp.h"
#include "core/tests/TestShots.h"

#include <gtest/gtest.h>

#include <QPaintEvent>
#include <QTest>

namespace kv {
namespace {

// The tests click, hover and type on a TVelmTabControl with four tabs and check selection, events,
// painting and geometry. The fixture's handlers turn signals into counters: Changes, Clicks and
// Asked record what happened, while Refused is set by a test to make the veto handler say no.
// Style, sequence, orientation and size all feed the layout, so expected rectangles hold for the
// settings made just before them. Painting is measured by clearing the probe's region, acting,
// letting events run and reading it.
class TProbeTabs : public TVelmTabControl {
public:
    QRegion Painted;

protected:
    void paintEvent(QPaintEvent* e) override {
        Painted += e->region();
        TVelmTabControl::paintEvent(e);
    }
};

// Gives posted paints and the layout of child widgets time to arrive; reading Painted straight
// after a mouse move could find it still empty.
void Settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(5);
    }
}

// Counts pixels in a loose band around orange, so blended edges of the badge count too. White
// fails on blue, pure red and pure yellow on green. The right and bottom edges are included, as
// QRect reports the last pixel inside.
int OrangePixels(const QImage& image, const QRect& r) {
    int count = 0;
    for (int x = r.left(); x <= r.right(); ++x)
        for (int y = r.top(); y <= r.bottom(); ++y) {
            QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() > 70 && c.green() < 170 && c.blue() < 80) ++count;
        }
    return count;
}

// The main window's strip: cut corners of 2, tabs 56 by 35.
class TabControl : public ::testing::Test {
protected:
    TabControl() {
        Tabs.SetTabStyle(tsCutCorner);
        Tabs.SetCutCornerSize(2);
        Tabs.SetTabWidth(56);
        Tabs.SetTabHeight(35);
        Tabs.resize(200, 120);
        for (const char* caption : {"业务", "资料", "报表", "系统"})
            Tabs.Tabs().Add()->SetCaption(QString::fromUtf8(caption));
        QObject::connect(&Tabs, &TvlCustomTabControl::OnChange, [this] { ++Changes; });
        QObject::connect(&Tabs, &TvlCustomTabControl::OnTabClick, [this] { ++Clicks; });
        QObject::connect(&Tabs, &TvlCustomTabControl::OnChanging, [this](int index, bool& allow) {
            Asked << index;
            allow = !Refused.contains(index);
        });
        // The handlers are already connected, so this first selection can leave traces; the
        // counters are cleared right after it to let tests start from zero.
        Tabs.SetTabIndex(0);
        Changes = 0;
        Asked.clear();
        Tabs.show();
        Tabs.activateWindow();
        // Focus and the Alt accelerator need an active window, not merely a visible one.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Tabs));
        // Qt drops a move to where the pointer already is: start from the card.
        QTest::mouseMove(&Tabs, {199, 119});
    }
    // Reads the rectangle at the time of the call, so the point follows scrolling and changes of
    // style.
    QPoint CentreOf(int index) { return Tabs.Tabs()[index]->TabRect().center(); }

    TTestApp App;
    TProbeTabs Tabs;
    int Changes = 0;
    int Clicks = 0;
    // Indexes for which OnChanging was raised, in order, including those refused.
    QList<int> Asked;
    QList<int> Refused;
};

TEST_F(TabControl, ClicksSelectRaiseTabClickAndHonourTheVeto) {
    QTest::mouseClick(&Tabs, Qt::LeftButton, {}, CentreOf(1));
    EXPECT_EQ(Tabs.TabIndex(), 1);
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(Clicks, 1);
    EXPECT_EQ(Asked, QList<int>{1});

    // A click on the selected tab still raises OnTabClick, though neither the index nor OnChange
    // moves.
    QTest::mouseClick(&Tabs, Qt::LeftButton, {}, CentreOf(1));
    EXPECT_EQ(Changes, 1) << "the selected tab again: no change";
    EXPECT_EQ(Clicks, 2);
    EXPECT_TRUE(Tabs.hasFocus());

    Refused = {2};
    QTest::mouseClick(&Tabs, Qt::LeftButton, {}, CentreOf(2));
    EXPECT_EQ(Tabs.TabIndex(), 1);
    EXPECT_EQ(Changes, 1);
    // A refused change raises no tab click either, so a click handler can rely on the tab being
    // selected.
    EXPECT_EQ(Clicks, 2);

    Tabs.Tabs()[0]->SetEnabled(false);
    QTest::mouseClick(&Tabs, Qt::LeftButton, {}, CentreOf(0));
    EXPECT_EQ(Tabs.TabIndex(), 1);
    EXPECT_EQ(Clicks, 2);

    QTest::mouseClick(&Tabs, Qt::LeftButton, {}, {100, 100}); // the card
    EXPECT_EQ(Clicks, 2);
    QTest::mouseClick(&Tabs, Qt::RightButton, {}, CentreOf(3));
    EXPECT_EQ(Tabs.TabIndex(), 1);
}

TEST_F(TabControl, ClearEmptiesWithoutChangeEvents) {
    Tabs.Tabs().Clear();
    EXPECT_EQ(Tabs.TabIndex(), -1);
    EXPECT_EQ(Changes, 0);
    EXPECT_EQ(Tabs.TabAtPos(10, 10), -1);
    EXPECT_EQ(Tabs.DisplayRect(), Tabs.rect());
    // An index without a tab is dropped rather than stored, so the selection stays at -1.
    Tabs.SetTabIndex(5);
    EXPECT_EQ(Tabs.TabIndex(), -1);
}

TEST_F(TabControl, OnlyTabsThatFitAreInViewAndTheSelectedOneIsBroughtIn) {
    struct Expect {
        int index;
        bool inView;
        QRect rect;
    };
    auto check = [&](const char* name, std::initializer_list<Expect> rows) {
        SCOPED_TRACE(name);
        for (const Expect& row : rows) {
            SCOPED_TRACE(row.index);
            EXPECT_EQ(Tabs.Tabs()[row.index]->InView(), row.inView);
            // The rectangle is compared just for tabs in view, as one scrolled out has no place to
            // check.
            if (row.inView) {
                EXPECT_EQ(Tabs.Tabs()[row.index]->TabRect(), row.rect);
            }
        }
    };
    EXPECT_EQ(Tabs.FixedDimension(), 35);
    // Cut-corner tabs stand 2 pixels apart.
    check(
        "start",
        {{0, true, {0, 0, 56, 35}}, {1, true, {58, 0, 56, 35}}, {2, true, {116, 0, 56, 35}}, {3, false, {}}});
    EXPECT_EQ(Tabs.TabAtPos(190, 10), -1);

    QTest::mouseClick(&Tabs, Qt::LeftButton, {}, CentreOf(2));
    Tabs.SetTabIndex(3);
    // Scrolling goes just far enough: with tab 1 first, the fourth takes the place from 116 to 172
    // and fits.
    EXPECT_EQ(Tabs.FirstInView(), 1);
    check("fourth selected", {{0, false, {}}, {1, true, {0, 0, 56, 35}}, {3, true, {116, 0, 56, 35}}});
    EXPECT_EQ(Tabs.TabAtPos(150, 10), 3);

    Tabs.resize(240, 120);
    // The fourth tab ends at 230, which fits into 240, so the strip scrolls back without a change
    // of selection.
    EXPECT_EQ(Tabs.FirstInView(), 0) << "all fit again";
    check("wider", {{0, true, {0, 0, 56, 35}}, {3, true, {174, 0, 56, 35}}});
    Tabs.resize(200, 120);

    Tabs.SetTabIndex(0);
    EXPECT_EQ(Tabs.FirstInView(), 0);
    check("back to the first", {{0, true, {0, 0, 56, 35}}, {3, false, {}}});
    // The card starts below the 35 pixel strip and reaches one pixel past the control at the right
    // and bottom: 201 wide, and 120 - 35 + 1 = 86 high.
    EXPECT_EQ(Tabs.DisplayRect(), QRect(0, 35, 201, 86));
}

TEST_F(TabControl, ShapesAndRunsByStyle) {
    // The cut corner sits on the outer right corner.
    EXPECT_EQ(Tabs.TabPolygon(1), QPolygon({{58, 35}, {58, 0}, {112, 0}, {114, 2}, {114, 35}}));
    EXPECT_TRUE(Tabs.TabPolygon(3).isEmpty());
    EXPECT_EQ(Tabs.TabAtPos(113, 0), -1) << "inside the rectangle, outside the cut";
    EXPECT_EQ(Tabs.TabAtPos(111, 0), 1);

    Tabs.SetTabStyle(tsSingleSlant); // overlap by half the thickness less one: 17 - 1
    // The second tab starts at 56 - 16 = 40, inside the rectangle of the first, so hit tests have
    // to go by the shape.
    EXPECT_EQ(Tabs.Tabs()[1]->TabRect(), QRect(40, 0, 56, 35));
    EXPECT_EQ(Tabs.TabPolygon(0), QPolygon({{0, 35}, {0, 2}, {2, 0}, {21, 0}, {56, 35}}));
    // The slant of tab 0 runs from (21, 0) to (56, 35). At y 5 it has reached x 26, so 45 is
    // outside it; at y 30 it has reached 51, so 45 is inside and the selected tab wins.
    EXPECT_EQ(Tabs.TabAtPos(45, 5), 1) << "beside the slant the next tab answers";
    EXPECT_EQ(Tabs.TabAtPos(45, 30), 0) << "the selected tab lies on top";

    Tabs.SetTabStyle(tsRoundCorners); // 2 apart, the selected one grown by 2 at the sides and top
    EXPECT_EQ(Tabs.Tabs()[0]->TabRect(), QRect(2, 2, 56, 33));
    // Growing by 2 on both sides gives 56 + 4 = 60 and at the top 33 + 2 = 35; the bounding
    // rectangle of a polygon counts its last points too, hence 61 and 36.
    EXPECT_EQ(Tabs.TabPolygon(0).boundingRect(), QRect(0, 0, 61, 36));

    Tabs.SetTabSequence(tsReverse);
    EXPECT_EQ(Tabs.Tabs()[0]->TabRect(), QRect(200 - 2 - 56, 2, 56, 33)) << "the first tab at the far end";
}

TEST_F(TabControl, BadgeShowsTheNoticeCountUntilItIsZero) {
    Tabs.Tabs()[1]->SetNoticeNum(3);
    const QRect tab = Tabs.Tabs()[1]->TabRect();
    // For the tab at 58 to 113 this gives columns 94 to 107, as right() is the last pixel inside.
    // The left 20 columns serve as the counter-check.
    const QRect badge(tab.right() - 5 - 14, tab.top() + 5, 14, 14); // top right of the text area
    QImage picture = Tabs.grab().toImage();
    picture.save(ShotPath(QStringLiteral("coreui_tabs_badge.png")));
    EXPECT_GT(OrangePixels(picture, badge), 40);
    EXPECT_EQ(OrangePixels(picture, QRect(tab.left(), tab.top(), 20, 35)), 0);

    Tabs.Tabs()[1]->SetNoticeNum(0);
    EXPECT_EQ(OrangePixels(Tabs.grab().toImage(), badge), 0);
}

TEST_F(TabControl, HoverRepaintsOnlyTheTabsWhoseStateChanged) {
    QTest::mouseMove(&Tabs, {150, 80});
    Settle();
    Tabs.Painted = QRegion();
    QTest::mouseMove(&Tabs, CentreOf(1));
    Settle();
    EXPECT_EQ(Tabs.HotIndex(), 1);
    // The tab's 58 to 113 is widened by one pixel on both sides and at the bottom, x 57 to 114.
    EXPECT_EQ(Tabs.Painted.boundingRect(), QRect(57, 0, 58, 36));

    Tabs.Painted = QRegion();
    QTest::mouseMove(&Tabs, CentreOf(1) + QPoint(3, 3));
    Settle();
    EXPECT_TRUE(Tabs.Painted.isEmpty());

    QTest::mouseMove(&Tabs, CentreOf(2));
    Settle();
    EXPECT_EQ(Tabs.HotIndex(), 2);
    // The tab left behind and the new one, which ends at 171, make one area from 57 to 172.
    EXPECT_EQ(Tabs.Painted.boundingRect(), QRect(57, 0, 116, 36));

    QTest::mouseMove(&Tabs, {150, 80});
    EXPECT_EQ(Tabs.HotIndex(), -1);
}

TEST_F(TabControl, TabHintsReplaceTheControlsHintWhileHovering) {
    Tabs.setToolTip(QStringLiteral("任务栏"));
    Tabs.SetTabHints(true);
    Tabs.Tabs()[2]->SetHint(QStringLiteral("报表中心"));
    QTest::mouseMove(&Tabs, CentreOf(2));
    EXPECT_EQ(Tabs.toolTip(), QStringLiteral("报表中心"));
    QTest::mouseMove(&Tabs, {190, 10}); // the strip beside the tabs
    // Beside the tabs the hint is empty, yet over the card the control's own text returns, so it
    // has to be kept while hovering replaces it.
    EXPECT_EQ(Tabs.toolTip(), QString());
    QTest::mouseMove(&Tabs, {100, 100}); // the card
    EXPECT_EQ(Tabs.toolTip(), QStringLiteral("任务栏"));
}

TEST_F(TabControl, UnselectableSelectedTabPassesTheSelectionOn) {
    Tabs.SetTabIndex(1);
    Changes = 0;
    Asked.clear();
    Refused = {2};
    Tabs.Tabs()[1]->SetVisible(false);
    // The search for a new selection goes to the later tabs first and asks the veto for each
    // candidate: 2 refuses, 3 accepts, and tab 0 is not asked.
    EXPECT_EQ(Asked, (QList<int>{2, 3}));
    EXPECT_EQ(Tabs.TabIndex(), 3);
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(Tabs.Tabs()[2]->TabRect(), QRect(58, 0, 56, 35)) << "the hidden tab takes no place";

    // Without this the veto would still refuse tab 2, the nearest one left before the disabled
    // tab.
    Refused.clear();
    Tabs.Tabs()[3]->SetEnabled(false);
    EXPECT_EQ(Tabs.TabIndex(), 2) << "none after: the nearest before";
}

TEST_F(TabControl, AcceleratorSelectsItsTab) {
    Tabs.Tabs()[3]->SetCaption(QStringLiteral("系统(&S)"));
    QTest::keyClick(&Tabs, Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(Tabs.TabIndex(), 3);
    // The accelerator counts as a click on the tab, so OnTabClick is raised as with the mouse.
    EXPECT_EQ(Clicks, 1);
}

TEST_F(TabControl, RegionCacheCapacity) {
    TRzTabRegionCache& cache = Tabs.RegionCache();
    EXPECT_EQ(cache.Capacity(), 1);
    for (int bad : {0, -2}) {
        try {
            cache.SetCapacity(bad);
            ADD_FAILURE() << bad;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Capacity must be -1 (to cache all regions) or > 0"));
        }
    }
    // With no limit set, the hit tests on tabs 0 and 1 leave at least two regions in the cache.
    // Lowering the capacity afterwards must drop the surplus at once, not at the next lookup.
    cache.SetCapacity(-1);
    Tabs.TabAtPos(10, 10);
    Tabs.TabAtPos(70, 10);
    EXPECT_GE(cache.Count(), 2);
    cache.SetCapacity(1);
    EXPECT_EQ(cache.Count(), 1);
}

TEST_F(TabControl, CollapsedStripRunsTopToBottomWithoutCard) {
    // The control lays out its child widgets over the card. The page is local and goes before its
    // parent, which then no longer has it as a child to delete.
    QWidget page(&Tabs);
    Settle();
    EXPECT_EQ(page.geometry(), QRect(0, 35, 201, 86)) << "a page fills the card";
    Tabs.Tabs()[0]->SetNoticeNum(12);
    Tabs.SetTabIndex(1);
    Tabs.grab().save(ShotPath(QStringLiteral("coreui_tabs_top.png")));

    Tabs.SetTabOrientation(toLeft);
    Tabs.SetTabSequence(tsReverse);
    // On a vertical strip width and height trade places: 35 is now the thickness and 56 the length
    // of a tab along the strip.
    Tabs.SetTabWidth(35);
    Tabs.SetTabHeight(56);
    Tabs.SetShowCard(false);
    Tabs.resize(35, 260);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Tabs.Tabs()[i]->TabRect(), QRect(0, 58 * i, 35, 56));
    }
    // Without a card the display area shrinks to one pixel outside the control, which takes the
    // page out of sight without hiding it.
    EXPECT_EQ(Tabs.DisplayRect(), QRect(-2, -2, 1, 1));
    EXPECT_EQ(page.geometry(), QRect(-2, -2, 1, 1));
    EXPECT_EQ(Tabs.TabAtPos(17, 60), 1);
    QImage picture = Tabs.grab().toImage();
    picture.save(ShotPath(QStringLiteral("coreui_tabs_collapsed.png")));
    // No outline on a vertical strip: the tab's outer column is the control's face.
    EXPECT_EQ(picture.pixelColor(0, 80), Tabs.palette().color(QPalette::Window));

    Tabs.SetTabSequence(tsStandard);
    // In standard sequence the first tab sits at the bottom end, 260 - 56 = 204.
    EXPECT_EQ(Tabs.Tabs()[0]->TabRect(), QRect(0, 260 - 56, 35, 56)) << "standard runs bottom to top";
}

} // namespace
} // namespace kv
