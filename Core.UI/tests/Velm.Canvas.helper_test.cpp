// Canvas helpers: colours, fonts by flags, fitted and column texts, zigzags, badges, mapping.
#include "Core.UI/Velm.Canvas.helper.h"

#include "Core.UI/tests/ImageProbe.h"
#include "core/velm.ECS.h"

#include <QPalette>

#include <gtest/gtest.h>

using namespace kv;

// Colour numbers hold red in the low byte: 0xFF33CC splits into blue FF, green 33 and red CC,
// which gives QColor(204, 51, 255). TestApp() runs first because the last check reads the
// application's palette.
TEST(TCanvasHelper, ColoursAreStoredBlueGreenRed) {
    TestApp();
    EXPECT_EQ(ToQColor(0xFF33CC), QColor(204, 51, 255));
    EXPECT_EQ(ToQColor(clRed), QColor(255, 0, 0));
    EXPECT_EQ(ColorToRGB(0x12345678), 0x345678u); // the top byte is no colour
    // A system colour resolved to a fixed value, again blue first: red 0x43, green 0x4E, blue
    // 0x54.
    EXPECT_EQ(ColorToRGB(clInactiveCaptionText), 0x544E43u);
    // This system colour follows the palette instead, so the expectation is read from the palette
    // and holds under any theme.
    EXPECT_EQ(ToQColor(clWindow), QGuiApplication::palette().color(QPalette::Base));
}

// Flags change only size and weight, and when several are set one of them decides: 0x41 gives the
// 18 point bold title although 0x40 alone means base + 1 bold, and 0x2 with 0x4 gives the plain
// base although 0x4 alone is bold.
TEST(TCanvasHelper, SetFontByFlags) {
    struct Row {
        const char* name;
        uint16_t flags;
        int size; // 0: the font stays as it was
        bool bold;
    } rows[] = {
        {"none", 0x0, 0, false},
        {"not a font flag", 0x400, 0, false},
        {"title wins", 0x41, 18, true},
        {"base", 0x2 | 0x4, 9, false},
        {"base + 1", 0x20, 10, false},
        {"base + 2", 0x10, 11, false},
        {"base - 1", 0x100, 8, false},
        {"base - 2", 0x200, 7, false},
        {"base bold", 0x4, 9, true},
        {"base + 1 bold", 0x40, 10, true},
    };
    QImage image = WhiteImage(10, 10);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QPainter p(&image);
        // Size 30 is not among the sizes in the table, so finding it afterwards proves that the
        // font was left alone; italic shows that the other attributes survive a change of size.
        QFont start(QStringLiteral("WenQuanYi Micro Hei"), 30);
        start.setItalic(true);
        p.setFont(start);
        // The last argument is the base size: 0x20 gives 9 + 1 = 10, and 0x200 gives 9 - 2 = 7.
        TCanvasHelper::SetFontByFlags(p, row.flags, 9);
        EXPECT_EQ(p.font().pointSize(), row.size ? row.size : 30);
        EXPECT_EQ(p.font().bold(), row.bold);
        EXPECT_TRUE(p.font().italic());
    }
}

TEST(TCanvasHelper, FittedTexts) {
    const QRect box(10, 10, 60, 40);
    // Draws the text through one fitting routine, or for null plainly and without clipping. The
    // plain picture is the reference, and its ink may run past the box, which is how the test
    // knows that a text is too wide.
    auto draw = [&](void (*fit)(QPainter&, const QRect&, const QString&, uint32_t), const QString& text) {
        return PaintedImage(200, 60, [&](QPainter& p) {
            if (fit)
                fit(p, box, text, DT_LEFT | DT_TOP | DT_SINGLELINE);
            else
                TCanvasHelper::DrawTextInRect(p, box, text, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOCLIP);
            EXPECT_EQ(p.font(), TestFont()); // restored
        });
    };
    const QString fits = u"ab"_qs, wide = u"abcdefghijklmnop"_qs;
    const QRect all(0, 0, 200, 60);
    // A text that fits is drawn as it is by the shrinking routines.
    EXPECT_EQ(draw(TCanvasHelper::DrawTextShrinkToWidth, fits), draw(nullptr, fits));
    EXPECT_EQ(draw(TCanvasHelper::DrawTextShrinkToFit, fits), draw(nullptr, fits));
    // A wide text shrinks into the width.
    ASSERT_GT(InkBounds(draw(nullptr, wide), all).right(), box.right());
    QRect shrunk = InkBounds(draw(TCanvasHelper::DrawTextShrinkToWidth, wide), all);
    // The box covers x 10 to 69, so no ink may lie beyond 69. The next check wants ink wider than
    // 45 pixels, so that shrinking much further than needed fails as well.
    EXPECT_LE(shrunk.right(), box.right());
    EXPECT_GT(shrunk.width(), box.width() * 3 / 4);
    // Zooming grows a short text until the height fills the box.
    QRect plain = InkBounds(draw(nullptr, fits), all), zoomed = InkBounds(draw(TCanvasHelper::DrawTextZoomToFit, fits), all);
    // Growth is measured against the plain drawing of the same text, so the check does not depend
    // on the pixel height of the font's letters.
    EXPECT_GT(zoomed.height(), plain.height() * 3 / 2);
    EXPECT_LE(zoomed.bottom(), box.bottom());
}

TEST(TCanvasHelper, EllipsisDrawsTheTextAsItIsUnlessItDoesNotFit) {
    // Around each text's own width, in both weights and alignments, the drawing is exactly the
    // painter's drawing of the text as eliding leaves it: cut one pixel short, whole from its
    // own width on.
    const QString texts[] = {u"12345.67"_qs, u"AVAVWAVA To"_qs, u"刹车片（前轮）"_qs, u"e\u0301te\u0301"_qs, u"a\tb c"_qs,
                             u"office fjord"_qs};
    // The texts include kerned pairs, combining accents, full-width brackets, a tab and possible
    // ligatures, where the width of the whole can differ from the sum of its characters.
    for (const QString& text : texts) {
        for (bool bold : {false, true}) {
            for (uint32_t align : {uint32_t(DT_LEFT), uint32_t(DT_RIGHT)}) {
                QFont font = TestFont();
                font.setBold(bold);
                QImage probe = WhiteImage(1, 1);
                // The width is measured against an image of the same format as the one painted on,
                // so that own is the exact limit between a cut and a whole text.
                const int own = QFontMetrics(font, &probe).horizontalAdvance(text);
                // At own - 1 the text must be elided; from own on it must stay whole, and the
                // wider boxes make a wrong alignment visible.
                for (int width : {own - 1, own, own + 1, own + 9, own * 2}) {
                    SCOPED_TRACE(QStringLiteral("%1 bold %2 align %3 width %4").arg(text).arg(bold).arg(align).arg(width).toStdString());
                    const QRect box(4, 4, width, 22);
                    // The widest box starts at 4 and is own * 2 wide, so the image of own * 2 + 8
                    // leaves 4 pixels free on either side and the image edge cuts nothing off.
                    const QImage ours = PaintedImage(own * 2 + 8, 30, [&](QPainter& p) {
                        p.setFont(font);
                        QRect r = box;
                        DrawTextFlags(p, r, text, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | align);
                    });
                    const QImage painters = PaintedImage(own * 2 + 8, 30, [&](QPainter& p) {
                        p.setFont(font);
                        // The reference is elided first and then drawn without any fitting, so an
                        // equal image means the same cut, position and glyphs.
                        const QString shown = p.fontMetrics().elidedText(text, Qt::ElideRight, width, Qt::TextSingleLine);
                        const Qt::Alignment h = align == DT_RIGHT ? Qt::AlignRight : Qt::AlignLeft;
                        p.drawText(box, int(h | Qt::AlignVCenter | Qt::TextSingleLine), shown);
                    });
                    EXPECT_EQ(ours, painters);
                }
            }
        }
    }
}

TEST(TCanvasHelper, DrawColumnsText) {
    const QRect line(0, 0, 300, 24);
    // Each call paints a new image and also checks that the font and the pen colour are back,
    // since a column may switch to blue on its way.
    auto inkOf = [&](const QList<uint32_t>& flags, const QStringList& texts) {
        return PaintedImage(300, 24, [&](QPainter& p) {
            TCanvasHelper::DrawColumnsText(p, line, 10, flags, texts);
            EXPECT_EQ(p.font(), TestFont());
            EXPECT_EQ(p.pen().color(), QColor(Qt::black));
        });
    };
    // "B" moves to a third of the width, "C" to the next quarter stop after it.
    QImage moved = inkOf({0x2, 0x1000000 | 0x2, 0x800000 | 0x2}, {u"A"_qs, u"B"_qs, u"C"_qs});
    EXPECT_LT(InkBounds(moved, QRect(0, 0, 20, 24)).left(), 4);
    QRect b = InkBounds(moved, QRect(90, 0, 60, 24));
    // 300 / 3 = 100, with up to 3 pixels allowed for the blank at the letter's left side. Without
    // ink the bounds are empty with a left of 0, which fails here too.
    EXPECT_GE(b.left(), 100);
    EXPECT_LE(b.left(), 103);
    QRect c = InkBounds(moved, QRect(140, 0, 160, 24));
    // The quarter stops lie at 75, 150 and 225. "B" starts at 100, so the next stop after it is
    // 150.
    EXPECT_GE(c.left(), 150);
    EXPECT_LE(c.left(), 153);
    // A separator shows only before two more texts, the next of them not empty.
    const uint32_t sep = 0x400 | 0x2;
    EXPECT_NE(inkOf({0x2, sep, 0x2, 0x2}, {u"A"_qs, u"|"_qs, u"B"_qs, u"C"_qs}),
              inkOf({0x2, 0x2, 0x2}, {u"A"_qs, u"B"_qs, u"C"_qs}));
    // With only "B" after it the separator is dropped, and the picture equals one without it, so
    // it leaves no gap either.
    EXPECT_EQ(inkOf({0x2, sep, 0x2}, {u"A"_qs, u"|"_qs, u"B"_qs}), inkOf({0x2, 0x2}, {u"A"_qs, u"B"_qs}));
    // Two texts follow here, but the nearer one is empty, and that alone drops the separator.
    EXPECT_EQ(inkOf({0x2, sep, 0x2, 0x2}, {u"A"_qs, u"|"_qs, QString(), u"C"_qs}),
              inkOf({0x2, 0x2, 0x2}, {u"A"_qs, QString(), u"C"_qs}));
    // Texts past the flags are never separators.
    EXPECT_NE(inkOf({0x2}, {u"A"_qs, u"|"_qs, u"B"_qs}), inkOf({0x2}, {u"A"_qs, u"B"_qs}));
    // Blue from its text on.
    QImage blue = inkOf({0x2, 0x80000 | 0x2}, {u"AAA"_qs, u"BBB"_qs, u"CCC"_qs});
    // Exact colours are compared because smoothed glyph edges are mixtures that belong to neither
    // text.
    const QRgb black = qRgb(0, 0, 0), pureBlue = qRgb(0, 0, 255);
    QRect blackInk = InkBounds(blue, line, [&](QRgb p) { return p == black; });
    QRect blueInk = InkBounds(blue, line, [&](QRgb p) { return p == pureBlue; });
    ASSERT_FALSE(blackInk.isEmpty());
    ASSERT_FALSE(blueInk.isEmpty());
    EXPECT_LT(blackInk.right(), blueInk.left());
    // "CCC" has no flag of its own. Blue ink more than one and a half times as wide as "AAA" shows
    // that the colour lasts beyond "BBB".
    EXPECT_GT(blueInk.width(), blackInk.width() * 3 / 2);
}

TEST(TCanvasHelper, DrawZigzagLine) {
    QImage image = WhiteImage(60, 20);
    QPainter p(&image);
    p.setPen(QPen(Qt::green, 1));
    // The colour is blue first, so 0x0000FF is red. 42 / 4 gives ten points at x 0 to 36, on y 10
    // and y 14 in turn; (2, 12) lies halfway down the first stroke.
    TCanvasHelper::DrawZigzagLine(p, QRect(0, 10, 42, 4), 0x0000FF);
    TCanvasHelper::DrawZigzagLine(p, QRect(0, 0, 42, 0), 0x0000FF); // no height: nothing, no fault
    EXPECT_EQ(p.pen().color(), QColor(Qt::green));
    p.end();
    const QRgb red = qRgb(255, 0, 0);
    // Ten points, four pixels apart, alternating between top and bottom.
    for (QPoint pt : {QPoint(0, 10), QPoint(4, 14), QPoint(8, 10), QPoint(2, 12), QPoint(36, 14)})
        EXPECT_EQ(image.pixel(pt), red) << pt.x() << "," << pt.y();
    EXPECT_TRUE(InkBounds(image, QRect(37, 0, 23, 20)).isEmpty());
    // Rows 0 to 9 stay white, which covers both the space above the line and the call with no
    // height.
    EXPECT_TRUE(InkBounds(image, QRect(0, 0, 60, 10)).isEmpty());
}

TEST(TCanvasHelper, CountBadgeRestoresThePainter) {
    QImage image = WhiteImage(40, 40);
    QPainter p(&image);
    p.setFont(TestFont());
    p.setPen(Qt::green);
    p.setBrush(Qt::yellow);
    // Five digits are too wide for the badge at the test font's size, so the font must change
    // inside the call and be put back.
    TCanvasHelper::DrawCountBadge(p, QRect(0, 0, 40, 40), 12345);
    EXPECT_EQ(p.pen().color(), QColor(Qt::green));
    EXPECT_EQ(p.brush().color(), QColor(Qt::yellow));
    EXPECT_EQ(p.font(), TestFont());
    p.end();
    EXPECT_EQ(image.pixel(20, 5), qRgb(244, 108, 8)); // the fill, above the number
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255)); // outside the ellipse
    // The number in white, shrunk into the inner width.
    QRect number = InkBounds(image, QRect(1, 14, 38, 12), [](QRgb p) { return p == qRgb(255, 255, 255); });
    ASSERT_FALSE(number.isEmpty());
    EXPECT_GE(number.left(), 3);
    EXPECT_LE(number.right(), 36);
}

TEST(TCanvasHelper, ScaleMappingAndGradient) {
    QImage image = WhiteImage(100, 40);
    QPainter p(&image);
    // The gradient is painted before the mapping is set, so its rectangle is still in image
    // pixels.
    TCanvasHelper::GradientFill(p, 0x000000, 0xFFFFFF, TGradientDirection::gdHorizontal, QRect(0, 20, 100, 20));
    // 100 by 100 units map to 200 by 50 pixels: x doubles and y halves. The 10 by 10 square below
    // becomes 20 by 5, with (19, 4) as its last red pixel.
    TCanvasHelper::SetScaleMapping(p, QSize(100, 100), QSize(200, 50));
    // A source width of 0 gives no scale. The call must leave the earlier mapping in force, or the
    // square would land elsewhere.
    TCanvasHelper::SetScaleMapping(p, QSize(0, 100), QSize(200, 50)); // ignored
    TCanvasHelper::FillRectColor(p, QRect(0, 0, 10, 10), clRed);
    p.end();
    EXPECT_EQ(image.pixel(19, 4), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(20, 4), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(19, 5), qRgb(255, 255, 255));
    EXPECT_LT(qRed(image.pixel(1, 30)), 10);
    EXPECT_NEAR(qRed(image.pixel(50, 30)), 128, 10);
    EXPECT_GT(qRed(image.pixel(98, 30)), 245);
}
