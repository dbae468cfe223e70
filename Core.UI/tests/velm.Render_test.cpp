// The cell renderer: hit zones by geometry, font choice by style and pointer, and pictures of
// drawn cells and ledger money columns. The printed table: rows that fit with the footer's
// count text, the squeezed first row, the column fit, the footer sums and the line space.
#include "Core.UI/velm.Render.h"

#include "Core.UI/tests/ImageProbe.h"
#include "accountbook/tests/TestAccountBook.h"
#include "core/TextMeasurer.h"
#include "elements/tests/TestCellset.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

// Cells are 7 pixels per character and 14 pixels per line in the geometry tests.
const TFixedTextMeasurer Measurer(7, 14);
// Covers x 100..299 and y 50..79. The text zone is 6 pixels in at each side, 188 wide, and the
// 14-pixel line starts at 50 + (30 - 14) / 2 = 58. The expected pixels in the tests below follow
// from these numbers, so a change here moves them all.
const QRect Cell(100, 50, 200, 30); // text zone x 106..293; a line is centred at y 58..71

// Builds a cell on the common rectangle. The default hit point lies outside it, so a test that
// names no pointer gets a cell that is not hovered. MouseDowned, Selected and Sorted keep their
// defaults until the caller sets them.
TCellRender Render(ECSStyle style, const Variant& value, QPoint hit = {-1, -1}) {
    TCellRender r;
    r.CellRect = Cell;
    r.nStyle = style;
    r.v = value;
    r.HitPt = hit;
    return r;
}

// Paints the background before the grid content, because the fill would otherwise cover the text.
// The 320 by 100 image leaves a margin on all four sides of the cell.
QImage DrawCell(const TCellRender& r) {
    return PaintedImage(320, 100, [&](QPainter& p) {
        r.DrawBackground(p);
        r.DrawGrid(p);
    });
}

} // namespace

// The cell is half open: x 299 is its last column and 300 is already out. The button's inner area
// is smaller, 3 pixels in at the left and right (x 103..296) and 2 at the top (from y 52), so a
// hit can be in the cell and still miss the button.
TEST(TCellRender, HitZonesByGeometry) {
    struct Row {
        const char* name;
        QPoint hit;
        bool inCell, inButton;
    } rows[] = {
        {"top-left corner", {100, 50}, true, false},
        {"right edge excluded", {300, 60}, false, false},
        {"last column", {299, 60}, true, false},
        {"bottom edge excluded", {150, 80}, false, false},
        {"button inner left", {103, 60}, true, true},
        {"button margin left", {102, 60}, true, false},
        {"button inner top", {150, 52}, true, true},
        {"button margin top", {150, 51}, true, false},
        {"button inner right", {296, 60}, true, true},
        {"button margin right", {297, 60}, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TCellRender r = Render(ecsButton, Variant(u"x"), row.hit);
        EXPECT_EQ(r.HitInCell(), row.inCell);
        EXPECT_EQ(r.HitInButton(), row.inButton);
    }
}

// With 7 pixels a character "abc" is 21 wide. Left-aligned it covers x 106..126, right-aligned
// 273..293, and centred it starts near 106 + (188 - 21) / 2 = 189. The link answers on that
// stretch of the line alone, not on the whole cell.
TEST(TCellRender, HrefZoneIsWhereTheTextIsDrawn) {
    const QString longText(40, u'x'); // 280 pixels, elided to the 188 of the text zone
    struct Row {
        const char* name;
        ECSStyle style;
        Variant value;
        QPoint hit;
        bool on;
    } rows[] = {
        {"left first pixel", ecsHref, Variant(u"abc"), {106, 65}, true},
        {"left last pixel", ecsHref, Variant(u"abc"), {126, 65}, true},
        {"left beside the text", ecsHref, Variant(u"abc"), {127, 65}, false},
        {"left far beside", ecsHref, Variant(u"abc"), {200, 65}, false},
        {"left in the margin", ecsHref, Variant(u"abc"), {103, 65}, false},
        {"above the line", ecsHref, Variant(u"abc"), {110, 57}, false},
        {"top of the line", ecsHref, Variant(u"abc"), {110, 58}, true},
        {"below the line", ecsHref, Variant(u"abc"), {110, 72}, false},
        {"right aligned on", ecsHref | ecsAlignRight, Variant(u"abc"), {280, 65}, true},
        {"right aligned beside", ecsHref | ecsAlignRight, Variant(u"abc"), {110, 65}, false},
        {"centred on", ecsHref | ecsAlignCenter, Variant(u"abc"), {195, 65}, true},
        {"centred beside", ecsHref | ecsAlignCenter, Variant(u"abc"), {180, 65}, false},
        {"text kind right", ecsHref | ecsText | ecsAlignRight, Variant(u"abc"), {290, 65}, true},
        {"money is right aligned", ecsHref | ecsCurrency | ecsAlignLeft, Variant(5), {290, 65}, true},
        {"elided text ends at the zone", ecsHref, Variant(longText), {293, 65}, true},
        {"elided text not past it", ecsHref, Variant(longText), {295, 65}, false},
        {"outside the cell", ecsHref, Variant(u"abc"), {99, 65}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Render(row.style, row.value, row.hit).HitOnHrefText(Measurer), row.on);
    }
}

// Colours are TColor values with red in the lowest byte, so 0x0000FF is red and 0xFF0000 is blue.
// Several rows set two competing styles to fix which one wins: red over gray, olive over violet,
// masked over the negative amount's red, and the pressed link's colour over red.
TEST(TCellRender, FontByStyleAndPointer) {
    using V = TCellRender::TVariant;
    // The first point is on "abc" (x 106..126), the second is in the cell but past the text, and
    // the third is outside the cell. A link tells all of them apart, while a button only needs to
    // know whether it is hovered.
    const QPoint onText(110, 65), beside(250, 65), outside(10, 10);
    struct Row {
        const char* name;
        ECSStyle style;
        Variant value;
        QPoint hit;
        bool down;
        V variant;
        TColor color;
        bool underline, bold;
    } rows[] = {
        {"plain", 0, Variant(u"a"), outside, false, V::Grid, 0x000000, false, false},
        {"red before gray", ecsColorRed | ecsColorGray, Variant(u"a"), outside, false, V::Grid, 0x0000FF, false, false},
        {"olive", ecsColorOlive | ecsColorViolet, Variant(u"a"), outside, false, V::Grid, 0x008080, false, false},
        {"violet bold", ecsColorViolet | ecsBold, Variant(u"a"), outside, false, V::Grid, 0xFF33CC, false, true},
        {"negative amount", ecsCurrency, Variant(-5), outside, false, V::Grid, 0x0000BF, false, false},
        {"negative olive amount", ecsCurrency | ecsColorOlive, Variant(-5), outside, false, V::Grid, 0x0080BF, false, false},
        {"positive amount", ecsCurrency, Variant(5), outside, false, V::Grid, 0x000000, false, false},
        {"negative number is not money", ecsNumber, Variant(-5), outside, false, V::Grid, 0x000000, false, false},
        {"masked", ecsMasked | ecsCurrency, Variant(-5), outside, false, V::Grid, 0x544E43, false, false},
        {"link on text", ecsHref, Variant(u"abc"), onText, false, V::Grid, 0xAF0000, true, false},
        {"link pressed", ecsHref | ecsColorRed, Variant(u"abc"), onText, true, V::Grid, 0xFF0000, true, false},
        {"link beside, grid", ecsHref, Variant(u"abc"), beside, false, V::Grid, 0x8A0000, false, false},
        {"link beside, list", ecsHref, Variant(u"abc"), beside, false, V::List, 0x450000, false, false},
        {"button hovered", ecsButton, Variant(u"abc"), beside, false, V::Grid, 0x000000, false, false},
        {"button not hovered", ecsButton | ecsBold, Variant(u"abc"), outside, false, V::Grid, 0x000000, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TCellRender r = Render(row.style, row.value, row.hit);
        // Has to be set before FontFor, which picks the pressed link's colour from it.
        r.MouseDowned = row.down;
        // The measurer is needed because a link's colour and underline depend on whether the
        // pointer is on the text itself, and that takes the text's width.
        TCellRender::TCellFont font = r.FontFor(Measurer, row.variant);
        EXPECT_EQ(font.Color, row.color);
        EXPECT_EQ(font.Underline, row.underline);
        EXPECT_EQ(font.Bold, row.bold);
    }
}

// The marks show up on the hovered cell only. In the other rows the expected mark colour equals
// the fill, which means that nothing is drawn at those pixels.
TEST(TCellRender, BackgroundAndCommentMark) {
    struct Row {
        const char* name;
        bool selected, sorted, hover;
        QRgb fill, mark;
    } rows[] = {
        {"plain", false, false, false, qRgb(255, 255, 255), qRgb(255, 255, 255)},
        {"sorted", false, true, false, qRgb(247, 247, 247), qRgb(247, 247, 247)},
        {"selected keeps the control's fill", true, true, false, qRgb(0, 0, 255), qRgb(0, 0, 255)},
        {"hovered comment", false, false, true, qRgb(255, 255, 255), qRgb(218, 165, 32)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QImage image = WhiteImage(320, 100);
        // Blue plays the part of what the control painted earlier. A selected cell must leave it
        // untouched, so blue is expected there, while the other cells must cover it with their own
        // fill.
        image.fill(Qt::blue);
        TCellRender r = Render(ecsComment, Variant(), row.hover ? QPoint(150, 60) : QPoint(-1, -1));
        r.Selected = row.selected;
        r.Sorted = row.sorted;
        QPainter p(&image);
        r.DrawBackground(p);
        // Painting has to be finished before the pixels are read.
        p.end();
        EXPECT_EQ(image.pixel(150, 60), row.fill);
        // The three marks: 2 by 2 pixels, 3 in from the lower right corner, then 4 and 8 to the left.
        for (int x : {297, 298, 293, 294, 289, 290}) EXPECT_EQ(image.pixel(x, 77), row.mark) << x;
        // The corner pixel and the gap between two marks (x 295, between 293..294 and 297..298)
        // keep the fill, so one solid bar would fail here.
        EXPECT_EQ(image.pixel(299, 79), row.fill);
        EXPECT_EQ(image.pixel(295, 77), row.fill);
    }
}

// Draws with a real font, so edges and colours have tolerances: glyphs may stand a few pixels in
// from the zone's edge, and smoothing may lighten the ink. Money and numbers go to the right even
// with ecsAlignLeft, but the negative red is for money alone.
TEST(TCellRender, DrawsAmountsRightAndNegativeInRed) {
    struct Row {
        const char* name;
        ECSStyle style;
        Variant value;
        bool right;
        QRgb ink;
    } rows[] = {
        {"negative money", ecsCurrency | ecsAlignLeft, Variant(-5), true, qRgb(191, 0, 0)},
        {"positive money", ecsCurrency, Variant(5), true, qRgb(0, 0, 0)},
        {"number ignores left", ecsNumber | ecsAlignLeft, Variant(-5), true, qRgb(0, 0, 0)},
        {"text left", ecsText, Variant(u"12"), false, qRgb(0, 0, 0)},
        {"red text", ecsText | ecsColorRed, Variant(u"12"), false, qRgb(255, 0, 0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QImage image = DrawCell(Render(row.style, row.value));
        QRect ink = InkBounds(image, Cell);
        // Without any ink the edge checks below would say nothing about the alignment, so the row
        // stops here.
        ASSERT_FALSE(ink.isEmpty());
        if (row.right) {
            EXPECT_LE(ink.right(), 293);
            EXPECT_GE(ink.right(), 289);
        } else {
            EXPECT_GE(ink.left(), 106);
            EXPECT_LE(ink.left(), 109);
        }
        // Smoothed edges fade towards white, so the darkest pixel comes closest to the pen's
        // colour.
        QRgb darkest = DarkestPixel(image, Cell);
        EXPECT_NEAR(qRed(darkest), qRed(row.ink), 40);
        EXPECT_NEAR(qGreen(darkest), qGreen(row.ink), 40);
        EXPECT_NEAR(qBlue(darkest), qBlue(row.ink), 40);
    }
}

TEST(TCellRender, DrawsBooleansAsCheckBoxes) {
    // The box is a square of at most 15 pixels centred in the text zone.
    TestApp(); // system colours come from the application's palette
    // The text zone is 188 wide and the cell 30 high, so the box starts at 106 + (188 - 15) / 2 =
    // 192 and 50 + (30 - 15) / 2 = 57, both rounded down. The inside leaves out 2 pixels all
    // round, so the frame is not taken for a check mark.
    const QRect box(192, 57, 15, 15), inside = box.adjusted(2, 2, -2, -2);
    const QRgb windowText = ToQColor(clWindowText).rgb(), grayText = ToQColor(clGrayText).rgb();
    // Marks are found by their exact system colour, so smoothed pixels in between count as neither
    // black nor grey.
    auto black = [&](QRgb p) { return p == windowText; };
    auto grey = [&](QRgb p) { return p == grayText; };
    // Of the numbers shown, -1 is checked and 1 is not. The three gray texts keep the box, and
    // "gray_false" leaves it empty. Any text that is not recognised as a state, such as "maybe",
    // falls back to plain text.
    struct Row {
        const char* name;
        Variant value;
        bool boxed, blackMark, greyMark;
    } rows[] = {
        {"true", Variant(true), true, true, false},
        {"false", Variant(false), true, false, false},
        {"minus one is true", Variant(-1), true, true, false},
        {"one is not true", Variant(1), true, false, false},
        {"gray", Variant(u"gray"), true, false, true},
        {"gray_true", Variant(u"gray_true"), true, false, true},
        {"gray_false", Variant(u"gray_false"), true, false, false},
        {"other text", Variant(u"maybe"), false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QImage image = DrawCell(Render(ecsBoolean, row.value));
        // The middle of the box's left edge, (192, 64), is a pixel of the frame. Either colour
        // passes, so this test fixes that there is a box but not which colour its frame has.
        const QRgb frame = image.pixel(box.left(), box.center().y());
        EXPECT_EQ(black(frame) || grey(frame), row.boxed);
        EXPECT_EQ(!InkBounds(image, inside, black).isEmpty(), row.blackMark);
        EXPECT_EQ(!InkBounds(image, inside, grey).isEmpty(), row.greyMark);
        if (!row.boxed) {
            EXPECT_GE(InkBounds(image, Cell).right(), 289); // drawn as text, right-aligned
        }
    }
}

TEST(TCellRender, HoveredButtonGetsAFrame) {
    TestApp();
    TCellRender r = Render(ecsButton, Variant(u"go"), QPoint(150, 60));
    const QRgb face = ToQColor(clBtnFace).rgb();
    // On a white button face the last check could not tell a cell with a frame from one without.
    ASSERT_NE(face, qRgb(255, 255, 255));
    EXPECT_EQ(DrawCell(r).pixel(250, 55), face);
    r.MouseDowned = true;
    EXPECT_EQ(DrawCell(r).pixel(250, 55), face);
    // x 101 lies before the inner area, which starts at 103. The button is still marked as
    // pressed, so this also shows that pressing alone draws no face.
    r.HitPt = QPoint(101, 60); // in the cell, not in its inner area
    EXPECT_EQ(DrawCell(r).pixel(250, 55), qRgb(255, 255, 255));
}

// Line cells of the editing grid: marks under the text, ledger amounts and captioned Booleans.
TEST(TCellRender, EditCellsShowMarksLedgersAndCaptionedBooleans) {
    TestApp();
    const QRgb highlight = ToQColor(clHighlight).rgb(), red = qRgb(255, 0, 0);
    // The marks are told apart by colour alone, so an error and a warning must not look the same.
    ASSERT_NE(highlight, red);
    auto paint = [](ECSStyle style, const Variant& value, const QString& caption = {}) {
        // Draws straight onto the white image without DrawBackground, so whatever colour is found
        // comes from DrawEditCell.
        return PaintedImage(320, 100, [&](QPainter& p) { Render(style, value).DrawEditCell(p, caption); });
    };
    struct Row {
        const char* name;
        ECSStyle style;
        Variant value;
        QRgb mark; // white: no mark
        int left, right; // where the mark lies
    } rows[] = {
        {"price too high", ecsCurrency | ecsMarkError, Variant(12.5), red, 255, 293},
        {"price too low", ecsCurrency | ecsMarkWarning, Variant(12.5), highlight, 255, 293},
        {"error under a text", ecsText | ecsMarkError, Variant(u"abc"), red, 106, 130},
        {"an empty text is marked as wide as AB", ecsText | ecsMarkWarning, Variant(u""_qs), highlight, 106, 125},
        {"no mark", ecsCurrency, Variant(12.5), qRgb(255, 255, 255), 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QImage image = paint(row.style, row.value);
        const QRect mark = InkBounds(image, Cell, [&](QRgb p) { return p == row.mark; });
        // White stands for "no mark" and also matches the empty background, so this case must
        // leave before the geometry checks. It looks for either mark colour anywhere in the cell
        // instead.
        if (row.mark == qRgb(255, 255, 255)) {
            EXPECT_EQ(InkBounds(image, Cell, [&](QRgb p) { return p == red || p == highlight; }), QRect());
            continue;
        }
        ASSERT_FALSE(mark.isEmpty());
        EXPECT_GE(mark.left(), row.left);
        EXPECT_LE(mark.right(), row.right);
        // At least 10 wide and at most 3 high: a line under the text, neither a stray pixel nor a
        // filled area.
        EXPECT_GE(mark.width(), 10);
        EXPECT_LE(mark.height(), 3);
        // Pure red has a gray value of 87, below the limit of 100, so an error mark is counted in
        // this rectangle too. That moves the centre down and makes the next check a little
        // stricter for errors.
        const QRect text = InkBounds(image, Cell, [](QRgb p) { return qGray(p) < 100; });
        EXPECT_GT(mark.top(), text.center().y() + 3); // along the bottom of the text
    }

    // An amount on ledger paper: the red decimal-point line runs through the cell.
    const QImage ledger = paint(ecsCurrency | ecsLedger, Variant(Currency(12)));
    // The line is pure red (255, 0, 0), while negative amounts are drawn in (191, 0, 0), so the
    // exact match cannot mistake digits for the line. Equal heights mean that it spans all 30
    // pixels.
    EXPECT_EQ(InkBounds(ledger, Cell, [&](QRgb p) { return p == red; }).height(), Cell.height());
    // On a selected line the columns go over the selection background the grid painted.
    const QRgb selection = qRgb(0x33, 0x66, 0xCC);
    TCellRender selected = Render(ecsCurrency | ecsLedger, Variant(Currency(12)));
    selected.Selected = true;
    const QImage onSelection = PaintedImage(320, 100, [&](QPainter& p) {
        // Does the grid's part first: the selection is already on the canvas when the cell is
        // drawn over it.
        p.fillRect(Cell, QColor(selection));
        selected.DrawEditCell(p, QString());
    });
    // The amount 12 fills only the columns at the right, so this pixel near the left edge shows
    // the background. It must still be the selection colour, not white paper.
    EXPECT_EQ(onSelection.pixel(Cell.left() + 3, Cell.center().y()), selection);
    EXPECT_EQ(InkBounds(onSelection, Cell, [&](QRgb p) { return p == red; }).height(), Cell.height());
    // A text in a money column stays a text.
    EXPECT_TRUE(InkBounds(paint(ecsCurrency | ecsLedger, Variant(u"-"_qs)), Cell, [&](QRgb p) { return p == red; })
                    .isEmpty());

    // A captioned Boolean: the box at the left, the caption beside it; a text that is no
    // Boolean greys the box.
    const QRgb windowText = ToQColor(clWindowText).rgb(), grayText = ToQColor(clGrayText).rgb();
    // The square starts 3 pixels into the cell, at x 103, and the box sits (24 - 15) / 2 = 4
    // pixels further in, rounded down, at 107.
    const QRect box(107, 57, 15, 15); // 15 pixels centred in the 24-pixel square at the left
    // The text "False" is read as a Boolean and gives a normal empty box. "?" cannot be read as
    // one and gives a grey frame without a black check.
    for (const auto& [value, checked, grey] : {std::tuple{Variant(true), true, false},
                                               std::tuple{Variant(u"False"_qs), false, false},
                                               std::tuple{Variant(u"?"_qs), false, true}}) {
        SCOPED_TRACE(value.ToString().toStdString());
        const QImage image = paint(ecsBoolean | ecsBoolCaption, value, u"含税"_qs);
        const QRgb frame = image.pixel(box.left(), box.center().y());
        EXPECT_EQ(frame, grey ? grayText : windowText);
        // Three pixels are cut off on each side, so the black frame is not counted as a check.
        EXPECT_EQ(!InkBounds(image, box.adjusted(3, 3, -3, -3), [&](QRgb p) { return p == windowText; }).isEmpty(),
                  checked);
        // The search starts to the right of the box, so that its frame is not taken for the
        // caption's ink.
        const QRect caption = InkBounds(image, QRect(RightEdge(box), Cell.top(), 100, Cell.height()));
        EXPECT_FALSE(caption.isEmpty());
        EXPECT_LE(caption.left(), 103 + 24 + 6); // beside the square
    }
}

namespace {

// Ledger paper 221 pixels wide: 212 for the ten columns, each 21 wide, 2 spare at the left;
// column c starts at 2 + 22 c, the line before it at 1 + 22 c.
const QRect Ledger(0, 0, 221, 28);
// Leaves out the lines between the columns. Column 0 covers x 2..22 and column 9 covers 200..220,
// which is the paper's last pixel.
QRect LedgerColumn(int c) {
    return QRect(2 + 22 * c, 0, 21, 28);
}

// The image is exactly as large as the ledger and starts at its origin, so ledger coordinates are
// image coordinates.
QImage Ledgered(Currency amount) {
    return PaintedImage(Ledger.width(), Ledger.height(), [&](QPainter& p) { DrawMoneyColumns(p, Ledger, amount); });
}

// The character as the ledger draws it alone in a blank column.
QImage Glyph(QChar c, QRgb color) {
    // Has the size of one ledger column, which lets a test compare the two images pixel by pixel.
    // The result holds for whatever font the painter has, as long as DrawMoneyColumns centres its
    // characters with the same flags.
    return PaintedImage(21, 28, [&](QPainter& p) {
        p.setPen(QColor(color));
        QRect r(0, 0, 21, 28);
        DrawTextFlags(p, r, QString(c), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    });
}

} // namespace

// Eight columns hold the whole part and two the decimals, without a point. FromRaw counts
// ten-thousandths: 12345000 is 1234.50 and shows as 123450 at the right. The minus sign takes a
// column of its own, so -12345678 needs eleven and fills the paper with asterisks, just as nine
// whole digits do.
TEST(DrawMoneyColumns, OneCharacterPerColumn) {
    struct Row {
        const char* name;
        Currency amount;
        QString columns; // what each of the ten columns shows; blank for none
        QRgb ink;
    } rows[] = {
        {"amount", Currency::FromRaw(12345000), u"    123450"_qs, qRgb(0, 0, 0)},
        {"negative", Currency(-5), u"      -500"_qs, qRgb(191, 0, 0)},
        {"below one", Currency::FromRaw(5000), u"        50"_qs, qRgb(0, 0, 0)},
        {"eight whole digits fit", Currency(12345678), u"1234567800"_qs, qRgb(0, 0, 0)},
        {"nine whole digits overflow", Currency(123456789), u"**********"_qs, qRgb(0, 0, 0)},
        {"negative eight digits overflow", Currency(-12345678), u"**********"_qs, qRgb(191, 0, 0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QImage image = Ledgered(row.amount);
        for (int c = 0; c < 10; ++c) {
            SCOPED_TRACE(c);
            // The copy has its own origin at (0, 0), so it can be compared with a Glyph image
            // directly.
            QImage column = image.copy(LedgerColumn(c));
            // A blank column must have no ink at all. The dividing lines cannot disturb this, as
            // they lie between the columns and are not part of the copy.
            if (row.columns[c] == u' ')
                EXPECT_TRUE(InkBounds(column, column.rect()).isEmpty());
            else
                EXPECT_EQ(column, Glyph(row.columns[c], row.ink));
        }
    }
}

// Line i stands before column i, at x 22 i + 1. Red comes before column 8, where the decimals
// start (x 177), and black before columns 2 and 5, which splits the eight whole digits into 2, 3
// and 3. The first and last pixel rows show that the lines run the full height.
TEST(DrawMoneyColumns, LinesMarkThousandsAndThePoint) {
    QImage image = Ledgered(Currency());
    const QRgb silver = qRgb(192, 192, 192), black = qRgb(0, 0, 0), red = qRgb(255, 0, 0);
    const QRgb lines[] = {silver, black, silver, silver, black, silver, silver, red, silver};
    for (int i = 1; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(image.pixel(22 * i + 1, 0), lines[i - 1]);
        EXPECT_EQ(image.pixel(22 * i + 1, 27), lines[i - 1]);
    }
    EXPECT_EQ(image.pixel(0, 10), qRgb(255, 255, 255)); // spare pixels at the left, no line
}

namespace {

using namespace kv::test;


// The table: 7 pixels a character, 14 a line (Measurer above); 254 pixels an inch.
constexpr int Dpi = 254;

// A row whose columns carry chosen styles.
class TStyledRow : public TCellRow {
public:
    TStyledRow(QList<Variant> values, QList<uint32_t> styles) : TCellRow(std::move(values)), Styles(std::move(styles)) {}
    // A column beyond the list of styles counts as plain text, so a row may carry more values than
    // styles.
    uint32_t ColumnStyle(int Index) override { return Styles.value(Index, ecsText); }
    QList<uint32_t> Styles;
};

// Row i holds the text 名i and the number i, counted from 0. Tests rely on this: the first four
// rows add up to 6, and the row at index 20 is 名20 although its sequence number is 21.
Ref<TCellList> Rows(int Count, QList<uint32_t> Styles = {ecsText, ecsText}) {
    Ref<TCellList> list = MakeRef<TCellList>();
    for (int i = 0; i < Count; ++i)
        list->AddRow(MakeRef<TStyledRow>(QList<Variant>{Variant(u"名"_qs + QString::number(i)), Variant(i)}, Styles));
    return list;
}

struct TableRenderTest : ::testing::Test {
    TProgramScope Program;
    TCellsetHelpersScope Helpers;
    // Holds a reference to the list, since Table is given the plain pointer and the callers often
    // pass a temporary. Members are destroyed in reverse order, so Table goes before Cells, and
    // Cells before the two scopes.
    Ref<ICellSet> Cells;
    TTableRender Table;

    // Lays out a list from the row at index From, counted from 0, and can be called again with
    // another list. It does not reset LineSpace. The canvas starts at (10, 20) rather than at the
    // origin, and the results are compared by size, not by position.
    void Lay(const Ref<TCellList>& List, int Height, int From = 0, bool Sequence = true, int Width = 400) {
        Cells = Supports<ICellSet>(List);
        // The columns are set up before Layout, which works out their widths.
        Cells->GetColumnsAble()->IniTCellColumns();
        Table.Cellset = Cells.get();
        Table.CanvasRect = QRect(10, 20, Width, Height);
        Table.FromIndex = From;
        Table.bWithSequence = Sequence;
        Table.bWithFOOTSUM = true;
        Table.Layout(Measurer, Dpi);
    }
    // The footer is the last entry of RowHights, so this is meaningful only after a layout with
    // the footer turned on. With a sequence column the texts start with that column, and the
    // list's own columns follow from index 1.
    QStringList FooterTexts() const {
        QStringList texts;
        for (int c = 0; c < Table.FColCount; ++c) texts << Table.CellValue(c, int(Table.RowHights.size()) - 1).Text;
        return texts;
    }
};

TEST_F(TableRenderTest, FooterCountsTheRowsDrawnOfTheList) {
    // A height of 14 * 17 + 5 holds 17 lines: the header, 15 rows and the footer, with 5 pixels
    // too few for another row. Starting at index 20 this draws rows 21 to 35. The count is a range
    // only when part of the list is drawn, and it is left out without the sequence column.
    const struct {
        const char* name;
        int height, from;
        bool sequence;
        int drawn;
        QStringList footer;
    } rows[] = {
        {"the whole list", 1000, 0, true, 57, {u"页"_qs, u"57行"_qs, QString()}},
        {"rows 21 to 35", 14 * 17 + 5, 20, true, 15, {u"页"_qs, u"21-35/57行"_qs, QString()}},
        {"no sequence column", 1000, 0, false, 57, {u"页"_qs, QString()}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Lay(Rows(57), row.height, row.from, row.sequence);
        EXPECT_EQ(Table.FDrawedRowCnt, row.drawn);
        EXPECT_EQ(Table.RowHights.size(), row.drawn + 2) << "header, rows, footer";
        EXPECT_EQ(FooterTexts(), row.footer);
        EXPECT_LE(Table.FTableRect.height(), row.height);
    }
    // Laid out once more because the loop ended on a table without a sequence column. Row 0 is the
    // header, so the first row of data is at index 1.
    Lay(Rows(57), 14 * 17 + 5, 20);
    EXPECT_EQ(Table.CellValue(0, 1).Text, u"21"_qs) << "the sequence goes on from the first row drawn";
    EXPECT_EQ(Table.CellValue(1, 1).Text, u"名20"_qs);
}

// The hundred characters wrap into far more lines than a height of 60 can hold. The row is cut to
// the 32 pixels left over and the second row is not drawn, so the table ends exactly at the given
// height.
TEST_F(TableRenderTest, AFirstRowTooTallIsSqueezedAndARowAlwaysGoesOnThePage) {
    Ref<TCellList> list = MakeRef<TCellList>();
    list->AddRow(MakeRef<TStyledRow>(QList<Variant>{Variant(QString(100, u'长')), Variant(1)}, QList<uint32_t>{ecsText, ecsText}));
    list->AddRow(MakeRef<TStyledRow>(QList<Variant>{Variant(u"短"_qs), Variant(2)}, QList<uint32_t>{ecsText, ecsText}));
    Lay(list, 60);
    EXPECT_EQ(Table.FDrawedRowCnt, 1);
    EXPECT_EQ(Table.RowHights[1], 60 - 14 - 14) << "the room left under the header and above the footer";
    EXPECT_EQ(Table.FTableRect.height(), 60);

    // Header and footer need 28 pixels and there are 20. One row of a single line is still laid
    // out, even though the table then runs over its height.
    Lay(Rows(3), 20); // not even the header and the footer fit
    EXPECT_EQ(Table.FDrawedRowCnt, 1) << "a page loop must still move on";
    EXPECT_EQ(Table.RowHights[1], 14);
}

TEST_F(TableRenderTest, ColumnsFillTheWidthAndSqueezeToTheirMinimum) {
    Lay(Rows(5), 500, 0, true, 400);
    int sum = 0;
    for (int w : Table.ColWidths) sum += w;
    EXPECT_EQ(sum, 400) << "narrow columns widen to fill the table";
    EXPECT_GT(Table.ColWidths[1], Table.NativeColWidths[1]);

    // Growing scales the natural widths: 300 / 200 = 1.5. Shrinking starts from the minimums: 200
    // - 100 leaves 100 to share by slacks of 150 and 50, so 50 + 75 and 50 + 25. If the minimums
    // themselves do not fit, they are scaled, here by 100 / 200. Rounding can miss the width: 2.5
    // and 2.5 become 2 and 2, one pixel short of 5.
    const struct {
        const char* name;
        QList<int> natural, minimum;
        int width;
        QList<int> fitted;
    } rows[] = {
        {"natural widths grow", {100, 100}, {50, 50}, 300, {150, 150}},
        {"room shared by slack", {200, 100}, {50, 50}, 200, {125, 75}},
        {"minimum widths scaled", {200, 100}, {150, 50}, 100, {75, 25}},
        {"halves round to even", {1, 1}, {1, 1}, 5, {2, 2}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TColZoom({row.natural, row.minimum}).ZoomToWidth(row.width), row.fitted);
    }
}

TEST_F(TableRenderTest, FooterSumsTheNumbersOfThePageOnly) {
    const uint32_t sum = ecsNumber | ecsSum;
    // The height takes six lines: header, four rows and footer. The numbers 4 to 9 are in the list
    // but not on this page, so they must not enter the sum.
    Lay(Rows(10, {ecsText, sum}), 14 * 6 + 3);
    ASSERT_EQ(Table.FDrawedRowCnt, 4);
    EXPECT_EQ(FooterTexts().value(2), u"6"_qs) << "0 + 1 + 2 + 3";

    Ref<TCellList> words = MakeRef<TCellList>();
    for (int i = 0; i < 3; ++i)
        words->AddRow(MakeRef<TStyledRow>(QList<Variant>{Variant(u"a"_qs), Variant(u"无"_qs)}, QList<uint32_t>{ecsText, sum}));
    // The column has number and sum styles but its values are words. The footer then stays blank
    // instead of showing 0, which would look like a real total.
    Lay(words, 500);
    EXPECT_EQ(FooterTexts().value(2), QString()) << "no number in the column: an empty sum";
}

// Does not use Lay, which measures lines of 14 pixels: half of 14 is a whole number and would hide
// the rounding. With 17 the extra is 8.5, rounded up to 9, which makes 26 for the header, both
// rows and the footer alike.
TEST_F(TableRenderTest, LineSpaceAddsToEveryRow) {
    const TFixedTextMeasurer tall(7, 17);
    Table.LineSpace = 1.5;
    // The list is a temporary, and Cells keeps it alive for the layout.
    Cells = Supports<ICellSet>(Rows(2));
    Cells->GetColumnsAble()->IniTCellColumns();
    Table.Cellset = Cells.get();
    Table.CanvasRect = QRect(0, 0, 400, 500);
    Table.bWithFOOTSUM = true;
    Table.Layout(tall, Dpi);
    EXPECT_EQ(Table.RowHights, (QList<int>{26, 26, 26, 26})) << "17 and ceil(0.5 x 17)";
}

} // namespace
