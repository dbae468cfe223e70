// The page drawer: its vertical arithmetic and font shrinking, the pictures it scales, the
// report page's rectangles and page marks.
#include "views/Velm.WmfDrawer.h"

#include "Core.UI/Velm.Canvas.helper.h"
#include "core/tests/TestApp.h"
#include "core/velm.ECS.h"
#include "core/velm.Progress.types.h"

#include <QPainter>
#include <QPicture>

#include <cmath>

#include <gtest/gtest.h>

using namespace kv;

namespace {

struct WmfDrawerTest : ::testing::Test {
    TWmfDrawer Drawer;
    // TestApp comes first because fonts and painting in Qt need the application object. The factor
    // 1.25 set here is the line spacing behind the expected heights: two lines take 2 × 1.25 = 2.5
    // text heights.
    void SetUp() override {
        TestApp();
        Drawer.BeginPage(210, 297);
        Drawer.SetFontBase(11, 1.25);
    }
    // A test may end the page itself to look at the picture; the page is ended here only if its
    // canvas is still there.
    void TearDown() override {
        if (Drawer.Canvas) Drawer.EndPage();
    }
    // QFont gives -1 here for a font sized in points, so the checks rely on the drawer setting its
    // fonts in pixels.
    int FontPixels() const { return Drawer.Canvas->font().pixelSize(); }
};

// The ink inside a rectangle of a page played on an image at the page's resolution.
int InkIn(const TWmfPage& Page, const QRect& R) {
    QImage image(Page.Picture->boundingRect().size(), QImage::Format_RGB32);
    // A new QImage has undefined contents, so without the fill stray dark pixels could count as
    // ink.
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter canvas(&image);
        PlayPage(canvas, Page);
    }
    int ink = 0;
    // right() and bottom() are inclusive in QRect: left 100 and width 40 run from 100 to 139.
    // Greys of 128 and above, such as faint smoothed edges, do not count.
    for (int y = R.top(); y <= R.bottom(); ++y)
        for (int x = R.left(); x <= R.right(); ++x) ink += qGray(image.pixel(x, y)) < 128;
    return ink;
}

TEST_F(WmfDrawerTest, LinesAndFooterBandsAdvanceByTheFont) {
    // Measured before FontTitle, so h is the height of the base font. The footer height below is
    // expected in terms of it although the title font is then set.
    const int h = Drawer.TextHeight();
    int y = 100;
    Drawer.AddLines(y, 2);
    EXPECT_EQ(y, 100 + int(std::ceil(h * 2.5)));
    Drawer.FontTitle();
    const int title = FontPixels();
    EXPECT_EQ(Drawer.FooterHeight(0), 0);
    EXPECT_EQ(FontPixels(), title) << "no footer keeps the font";
    // Gap and lines are rounded up separately. With h = 51 that is 26 + 128 = 154, while rounding
    // the sum 25.5 + 127.5 would give 153.
    EXPECT_EQ(Drawer.FooterHeight(2), int(std::ceil(h * 0.5)) + int(std::ceil(h * 2 * 1.25)));
    // 210 mm is 21000 hundredths and an inch is 2540, so at 600 dots per inch, for example, the
    // page would be about 4961 wide.
    EXPECT_EQ(Drawer.PageWidth(), MulDiv(21000, Drawer.DpiX, 2540));
}

// A cell's text clipped to a rectangle too small for it leaves the lines drawn after it on the
// page played into an image at its own size; a one-line text is never cut to its rectangle.
TEST_F(WmfDrawerTest, LinesAfterAClippedTextStayOnThePicture) {
    const int h = Drawer.TextHeight();
    TCanvasHelper::DrawTextInRect(*Drawer.Canvas, QRect(100, 100, 40, h / 2), u"金额:-1,234.50元"_qs, DT_LEFT | DT_TOP);
    Drawer.LineUnder(QRect(100, 300, 600, 1));
    Drawer.FontBig();
    const int big = Drawer.TextHeight();
    // The box is half as high as the text, so the ink looked for below it shows that the text was
    // not clipped.
    Drawer.DrawCenterText(QRect(100, 400, 600, big / 2), u"合计(金额大写)张三"_qs);
    const TWmfPage page = Drawer.EndPage();
    EXPECT_GT(InkIn(page, QRect(100, 300, 600, 1)), 500) << "the line after the clipped text";
    EXPECT_GT(InkIn(page, QRect(100, 400 + big / 2, 600, big / 2)), 20) << "the lower half of the centred line";
}

TEST_F(WmfDrawerTest, ShrinkingStopsAtFivePoints) {
    // A box one pixel high cannot hold three lines at any size, so the shrinking runs to its lower
    // limit.
    Drawer.SetFontPoints(6, false);
    EXPECT_FALSE(Drawer.ShrinkFontToFit(QRect(0, 0, 100, 1), 3)) << "at 6 points no fit: down to 5, false";
    EXPECT_EQ(FontPixels(), qRound(5 * Drawer.DpiY / 72.0));
    Drawer.SetFontPoints(20, false);
    const QRect roomy(0, 0, 100, Drawer.TextHeight() * 4);
    EXPECT_TRUE(Drawer.ShrinkFontToFit(roomy, 2));
}

TEST_F(WmfDrawerTest, PicturesShrinkToTheirBoxButNeverGrow) {
    const QImage small(20, 10, QImage::Format_RGB32);
    const QSize smallSize = Drawer.PictureSize(small);
    const QRect box(0, 0, smallSize.width() * 3, smallSize.height() * 3);
    // Six times the width and three times the height of small make it twice as wide as the box.
    // Fitting the width halves it, so it fills half the box's height.
    const QImage wide(small.width() * 6, small.height() * 3, QImage::Format_RGB32);
    EXPECT_EQ(Drawer.PictureSize(wide).width(), box.width() * 2) << "twice as wide as the box, as high as it";
    {
        // A drawer of its own, so that the fixture's page stays open for TearDown.
        TWmfDrawer probe;
        probe.BeginPage(210, 297);
        QImage black(wide.size(), QImage::Format_RGB32);
        black.fill(Qt::black);
        probe.DrawPicture(box, black);
        const TWmfPage page = probe.EndPage();
        // The tolerance of twice the width allows two rows of pixels for rounding; the empty check
        // below also starts two rows under the middle.
        EXPECT_NEAR(InkIn(page, QRect(0, 0, box.width(), box.height())), box.width() * box.height() / 2,
                    box.width() * 2) << "half the box's height";
        EXPECT_EQ(InkIn(page, QRect(0, box.height() / 2 + 2, box.width(), box.height() / 2 - 2)), 0);
    }
}

TEST_F(WmfDrawerTest, ReportPageRectangles) {
    TWmfTitleLayout layout;
    layout.Init(Drawer, QMargins(15, 15, 15, 15), 2);
    const int mm15 = Drawer.MMX(15);
    // The corner points are inclusive, hence the -1 on the far side; the right + 1 further down
    // undoes the same offset.
    EXPECT_EQ(layout.InnerRect(), QRect(QPoint(mm15, mm15), QPoint(Drawer.PageWidth() - mm15 - 1, Drawer.PageHeight() - mm15 - 1)));
    EXPECT_EQ(BottomEdge(layout.BodyRect()) + layout.FooterHeight, BottomEdge(layout.InnerRect()));
    EXPECT_EQ(layout.FooterRect().top(), BottomEdge(layout.BodyRect()));
    EXPECT_EQ(layout.RightBoxRect().right() + 1, Drawer.PageWidth() - mm15) << "the logo box ends at the right margin";
    EXPECT_EQ(layout.PageNoRect().width(), layout.TitleLine);
    EXPECT_EQ(layout.BoxWidth, 2 * layout.TitleLine);
}

TEST(DrawPageNumberMarks, EveryPageGetsItsNumberAndTheTotal) {
    TestApp();
    TWmfPages pages;
    for (int i = 0; i < 2; ++i) {
        TWmfDrawer drawer;
        drawer.BeginPage(210, 297);
        pages << drawer.EndPage();
    }
    const QRect mark(50, 10, 100, 60);
    // The mark's place is blank beforehand, so ink found there later comes from
    // DrawPageNumberMarks.
    EXPECT_EQ(InkIn(pages[0], mark), 0);
    // Marks are added to pages already ended, because the total is known only once all of them
    // exist.
    DrawPageNumberMarks(mark, pages);
    EXPECT_GT(InkIn(pages[0], mark), 20);
    EXPECT_GT(InkIn(pages[1], mark), 20);
    EXPECT_EQ(InkIn(pages[1], QRect(400, 400, 100, 100)), 0) << "only the mark is added";
}

} // namespace
