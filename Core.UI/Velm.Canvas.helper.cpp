// Canvas helpers: colours, texts by flags, check boxes and the TCanvasHelper routines.
#include "Core.UI/Velm.Canvas.helper.h"

#include "core/velm.ECS.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>
#include <QPalette>
#include <QPolygon>
#include <qdrawutil.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <memory>

namespace kv {

namespace {

// The exclusive right and bottom edges, as rectangles of the stored layouts count them.
TColor FromQColor(const QColor& c) {
    // Red goes into the lowest byte and blue into the third: QColor(0, 120, 215) becomes 0xD77800.
    return TColor(c.red()) | TColor(c.green()) << 8 | TColor(c.blue()) << 16;
}

// Line breaks as CR LF, CR or LF all become LF, the one break the painter knows.
QString NormalizeBreaks(const QString& text) {
    if (!text.contains(u'\r')) return text;
    QString s = text;
    // The pair has to go first; replacing single CRs before it would turn one CR LF into two
    // breaks.
    s.replace(u"\r\n"_qs, u"\n"_qs);
    s.replace(u'\r', u'\n');
    return s;
}

Qt::Alignment HorzAlignment(uint32_t flags) {
    // Right wins when both flags are set, as it does in PlaceTextRect.
    if (flags & DT_RIGHT) return Qt::AlignRight;
    if (flags & DT_CENTER) return Qt::AlignHCenter;
    return Qt::AlignLeft;
}

// The font's em height in device pixels.
double PixelHeight(const QFont& font, const QPainter& canvas) {
    if (font.pixelSize() > 0) return font.pixelSize();
    int dpi = canvas.device() ? canvas.device()->logicalDpiY() : 96;
    // A point is 1/72 inch, so 9 points at 96 dpi are 12 pixels.
    return font.pointSizeF() * dpi / 72.0;
}

// Whether a character is drawn as one glyph of its own advance whatever stands beside it:
// printable Latin, CJK ideographs and punctuation, kana and full-width forms. Marks, joiners,
// controls, surrogates and scripts shaped in context are not.
bool StandsAlone(QChar c) {
    const char16_t u = c.unicode();
    if (u >= 0x20 && u < 0x7F) return true;
    if (u < 0xA0) return false;
    if (!(u < 0x250 || (u >= 0x3000 && u < 0xA000) || (u >= 0xFF01 && u < 0xFFEF))) return false;
    // The ranges above still hold a few characters that do not stand alone, such as the soft
    // hyphen U+00AD and the combining kana voice mark U+3099; their category sorts them out.
    switch (c.category()) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
    case QChar::Other_Control:
        return false;
    default:
        return true;
    }
}

// The advances of single characters in a few fonts of the painters of one thread, each
// looked up once: a grid draws the same characters in one or two fonts over and over.
class TAdvanceCache {
public:
    // The advances of `font` on a device of `dpi` dots per inch.
    struct TFontAdvances {
        // Font and Dpi are the key of the slot; a null Metrics marks a slot not yet filled.
        QFont Font;
        int Dpi = 0;
        std::unique_ptr<QFontMetricsF> Metrics;
        std::array<qreal, 0x5F> Ascii; // ' ' to '~', negative until looked up
        QHash<char16_t, qreal> Others;

        qreal Advance(QChar c) {
            const char16_t u = c.unicode();
            if (u >= 0x20 && u < 0x7F) {
                qreal& a = Ascii[u - 0x20];
                if (a < 0) a = Metrics->horizontalAdvance(c);
                return a;
            }
            auto found = Others.constFind(u);
            if (found == Others.constEnd()) found = Others.insert(u, Metrics->horizontalAdvance(c));
            return *found;
        }
    };

    // Finds the slot of this font and dpi, or takes over the next one in turn. The reference is
    // good until its slot is taken over, so it should be used at once and not be kept across
    // further calls.
    TFontAdvances& For(const QFont& font, int dpi) {
        for (TFontAdvances& f : FFonts)
            if (f.Metrics && f.Dpi == dpi && f.Font == font) return f;
        TFontAdvances& f = FFonts[FNext];
        FNext = (FNext + 1) % FFonts.size();
        f.Font = font;
        f.Dpi = dpi;
        f.Metrics = std::make_unique<QFontMetricsF>(font);
        // Advances left from the slot's former font would be wrong for the new one, so both tables
        // start afresh; -1 means not looked up yet.
        f.Ascii.fill(-1);
        f.Others.clear();
        return f;
    }

private:
    std::array<TFontAdvances, 4> FFonts;
    size_t FNext = 0;
};

// Whether one line of the text surely fits `width` pixels in the painter's font, judged
// without shaping it: the characters' own advances, with an eighth and a pixel to spare for
// kerning, stay within the width. False when it cannot tell (other characters, spacing or
// capitals set in the font).
bool SurelyFits(const QPainter& canvas, const QString& text, int width) {
    const QFont& font = canvas.font();
    // Spacing and capitals change what is drawn without showing in the single advances, so the sum
    // would prove nothing.
    if (font.letterSpacing() != 0 || font.wordSpacing() != 0 || font.capitalization() != QFont::MixedCase) return false;
    // A width of 91 leaves 90 / 1.125 = 80 pixels for the plain sum of the advances.
    const qreal room = (width - 1) / 1.125;
    if (room < 0) return text.isEmpty();
    // Made once per thread and never deleted: fonts must not outlive the application's font cache at exit.
    thread_local TAdvanceCache* cache = new TAdvanceCache;
    TAdvanceCache::TFontAdvances& advances = cache->For(font, canvas.device() ? canvas.device()->logicalDpiY() : 0);
    qreal sum = 0;
    for (QChar c : text) {
        // False only sends the caller to the exact, slower measuring, so any doubt may end here.
        if (!StandsAlone(c)) return false;
        sum += advances.Advance(c);
        if (sum > room) return false;
    }
    return true;
}

// Zoom scales up or down until the text meets the rectangle, Shrink does so only when the text is
// too large, and ShrinkWidth looks at the width alone and lets the height be.
enum class TFit { Zoom, Shrink, ShrinkWidth };

// Measures the text in the current font, derives a ratio from the rectangle and draws with a
// scaled font. Text measuring 50 x 10 in a 100 x 30 rectangle has ratios 2 and 3: Zoom doubles the
// font, the other two keep it. Text measuring 200 x 10 gets 0.5 in every mode.
void DrawFittedText(QPainter& canvas, const QRect& rect, const QString& text, uint32_t flags, TFit fit) {
    QRect measured = rect;
    DrawTextFlags(canvas, measured, text, DT_CALCRECT | ((flags & DT_WORDBREAK) ? DT_WORDBREAK : DT_SINGLELINE));
    // 0 stands for leaving the font as it is, which also covers text without a measurable size and
    // avoids dividing by zero.
    double ratio = 0;
    if (measured.width() > 0 && measured.height() > 0) {
        double rW = double(rect.width()) / measured.width();
        double rH = double(rect.height()) / measured.height();
        double both = std::min(rW, rH);
        if (fit == TFit::Zoom || (fit == TFit::Shrink && both < 1))
            ratio = both;
        else if (fit == TFit::ShrinkWidth && rW < 1)
            ratio = rW;
    }
    TPainterStateSaver saver(canvas);
    if (ratio > 0) {
        QFont font = canvas.font();
        // Rounded down so that the scaled font does not exceed the ratio, and kept at 1 or more
        // because Qt refuses a pixel size of 0.
        font.setPixelSize(std::max(1, int(std::floor(PixelHeight(font, canvas) * ratio))));
        canvas.setFont(font);
    }
    QRect target = rect;
    DrawTextFlags(canvas, target, text, flags);
}

} // namespace

TColor ColorToRGB(TColor color) {
    // Without the system tag in the top byte the value is already a colour; the top byte is cut
    // off. With the tag, the low byte is an index into the table below.
    if ((color & 0xFF000000u) != clSystemColor) return color & 0x00FFFFFFu;
    struct SysColor {
        int Index;
        QPalette::ColorGroup Group;
        QPalette::ColorRole Role;
        TColor Fixed; // when no palette speaks for it
    };
    static const SysColor colors[] = {
        {COLOR_WINDOW, QPalette::Active, QPalette::Base, 0xFFFFFF},
        {COLOR_WINDOWTEXT, QPalette::Active, QPalette::Text, 0x000000},
        {COLOR_HIGHLIGHT, QPalette::Active, QPalette::Highlight, 0xD77800},
        {COLOR_HIGHLIGHTTEXT, QPalette::Active, QPalette::HighlightedText, 0xFFFFFF},
        {COLOR_BTNFACE, QPalette::Active, QPalette::Button, 0xF0F0F0},
        {COLOR_BTNSHADOW, QPalette::Active, QPalette::Dark, 0xA0A0A0},
        {COLOR_GRAYTEXT, QPalette::Disabled, QPalette::Text, 0x6D6D6D},
        {COLOR_BTNTEXT, QPalette::Active, QPalette::ButtonText, 0x000000},
        {COLOR_INACTIVECAPTIONTEXT, QPalette::Active, QPalette::NColorRoles, 0x544E43},
        {COLOR_BTNHIGHLIGHT, QPalette::Active, QPalette::Light, 0xFFFFFF},
    };
    const int index = int(color & 0xFF);
    for (const SysColor& c : colors) {
        if (c.Index != index) continue;
        // NColorRoles marks an entry without a palette role. The fixed colour also serves before
        // an application object exists, when there is no palette to ask.
        if (c.Role == QPalette::NColorRoles || !qGuiApp) return c.Fixed;
        return FromQColor(QGuiApplication::palette().color(c.Group, c.Role));
    }
    // A system index missing from the table becomes black.
    return clBlack;
}

QColor ToQColor(TColor color) {
    TColor rgb = ColorToRGB(color);
    return QColor(int(rgb & 0xFF), int(rgb >> 8 & 0xFF), int(rgb >> 16 & 0xFF));
}

TPainterStateSaver::TPainterStateSaver(QPainter& canvas) : FCanvas(canvas) {
    FCanvas.save();
}

TPainterStateSaver::~TPainterStateSaver() {
    FCanvas.restore();
}

// Puts back just what was changed: each optional is filled at the first change with the value
// found then, so later changes do not overwrite it and an untouched property costs nothing.
TPenFontKeeper::~TPenFontKeeper() {
    if (FPen) FCanvas.setPen(*FPen);
    if (FFont) FCanvas.setFont(*FFont);
    if (FMode) FCanvas.setBackgroundMode(*FMode);
}

void TPenFontKeeper::SetPen(const QColor& color) {
    // The painter itself skips a pen equal to its own.
    if (!FPen) FPen = FCanvas.pen();
    FCanvas.setPen(color);
}

void TPenFontKeeper::SetFont(const QFont& font) {
    // An equal font is left in place, which saves both the copy for the restore and the change
    // itself.
    if (FCanvas.font() == font) return;
    if (!FFont) FFont = FCanvas.font();
    FCanvas.setFont(font);
}

void TPenFontKeeper::SetTransparentBk() {
    if (FCanvas.backgroundMode() == Qt::TransparentMode) return;
    if (!FMode) FMode = FCanvas.backgroundMode();
    FCanvas.setBackgroundMode(Qt::TransparentMode);
}

TFontMeasurer::TFontMeasurer(const QPainter& canvas) : FMetrics(canvas.fontMetrics()) {}

int TFontMeasurer::TextWidth(const QString& text) const {
    return FMetrics.horizontalAdvance(text);
}

int TFontMeasurer::TextHeight() const {
    return FMetrics.height();
}

int TFontMeasurer::WrappedHeight(const QString& text, int width) const {
    // One line that fits needs no layout of its own.
    if (!text.contains(u'\n') && !text.contains(u'\r') && FMetrics.horizontalAdvance(text) <= width) return FMetrics.height();
    // The rectangle's height of 1 does not limit the result, as wrapped text grows past it; the
    // width is kept at 1 or more so that there is a column to wrap in.
    return FMetrics.boundingRect(QRect(0, 0, std::max(width, 1), 1), Qt::TextWordWrap, text).height();
}

// Measures without wrapping: several lines come from breaks in the text alone, the widest one
// giving the width. The result starts at the rectangle's top left corner whatever the alignment
// flags say; PlaceTextRect does the aligning.
QRect CalcTextRect(const ITextMeasurer& measurer, const QRect& rect, const QString& text, uint32_t flags) {
    int width = 0, lines = 1;
    if (flags & DT_SINGLELINE) {
        width = measurer.TextWidth(text);
        // An elided text takes no more than the rectangle: 120 pixels of text in a width of 80
        // count as 80.
        if (flags & DT_END_ELLIPSIS) width = std::min(width, std::max(rect.width(), 0));
    } else {
        const QStringList parts = NormalizeBreaks(text).split(u'\n');
        for (const QString& line : parts) width = std::max(width, measurer.TextWidth(line));
        lines = int(parts.size());
    }
    return QRect(rect.topLeft(), QSize(width, lines * measurer.TextHeight()));
}

// The measured rectangle shares the corner of the given one, so the gap between their edges is the
// shift. Text 40 wide in a width of 100 moves by 60 for right and by 30 for centre; text 140 wide
// moves by -40 for right and sticks out on the left.
QRect PlaceTextRect(const ITextMeasurer& measurer, const QRect& rect, const QString& text, uint32_t flags) {
    QRect m = CalcTextRect(measurer, rect, text, flags);
    int dx = 0, dy = 0;
    if (flags & DT_RIGHT)
        dx = RightEdge(rect) - RightEdge(m);
    else if (flags & DT_CENTER)
        dx = (RightEdge(rect) - RightEdge(m)) / 2;
    // Vertical flags count for a single line only; text of several lines stays at the top, as in
    // DrawTextFlags.
    if (flags & DT_SINGLELINE) {
        if (flags & DT_BOTTOM)
            dy = BottomEdge(rect) - BottomEdge(m);
        else if (flags & DT_VCENTER)
            dy = (BottomEdge(rect) - BottomEdge(m)) / 2;
    }
    return m.translated(dx, dy);
}

// With DT_CALCRECT nothing is drawn and rect is overwritten with the measured size, so callers
// that still need their rectangle pass a copy. Otherwise rect is left alone and the text drawn.
// Both ways answer the text's height.
int DrawTextFlags(QPainter& canvas, QRect& rect, const QString& text, uint32_t flags) {
    const bool single = flags & DT_SINGLELINE;
    // DT_SINGLELINE wins over DT_WORDBREAK when both are given.
    const bool wrap = !single && (flags & DT_WORDBREAK);
    if (flags & DT_CALCRECT) {
        if (wrap) {
            // The height is practically unlimited, yet a quarter of the int range, so that adding
            // it to the top coordinate does not overflow.
            QRect bounds = canvas.fontMetrics().boundingRect(QRect(rect.x(), rect.y(), std::max(rect.width(), 1), INT_MAX / 4),
                                                             Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                                                             NormalizeBreaks(text));
            rect = QRect(rect.topLeft(), bounds.size());
        } else {
            rect = CalcTextRect(TFontMeasurer(canvas), rect, text, flags);
        }
        return rect.height();
    }
    int qtFlags = int(HorzAlignment(flags));
    QString shown = text;
    if (single) {
        qtFlags |= Qt::TextSingleLine;
        if (flags & DT_BOTTOM)
            qtFlags |= Qt::AlignBottom;
        else if (flags & DT_VCENTER)
            qtFlags |= Qt::AlignVCenter;
        else
            qtFlags |= Qt::AlignTop;
        // Eliding measures the shaped text, which costs about as much as drawing it: a text
        // that surely fits is drawn as it is, as eliding would leave it.
        if ((flags & DT_END_ELLIPSIS) && !SurelyFits(canvas, text, rect.width()))
            shown = canvas.fontMetrics().elidedText(text, Qt::ElideRight, std::max(rect.width(), 0), Qt::TextSingleLine);
    } else {
        qtFlags |= Qt::AlignTop;
        if (wrap) qtFlags |= Qt::TextWordWrap;
        shown = NormalizeBreaks(text);
    }
    if (flags & DT_NOCLIP) qtFlags |= Qt::TextDontClip;
    QRect drawn;
    // The height comes from the bounds the painter reports, which can be larger or smaller than
    // the rectangle's height.
    canvas.drawText(rect, qtFlags, shown, &drawn);
    return drawn.height();
}

void DrawCheckBox(QPainter& canvas, const QRect& rect, bool checked, bool inactive) {
    const int side = std::min({rect.width(), rect.height(), 15});
    // The mark is inset by 3 pixels on each side, so a box below 6 would leave it a negative size.
    if (side < 6) return;
    QRect box(0, 0, side, side);
    box.moveCenter(rect.center());
    TPainterStateSaver saver(canvas);
    // Smoothing would blur the one-pixel frame over two pixel rows.
    canvas.setRenderHint(QPainter::Antialiasing, false);
    canvas.fillRect(box, ToQColor(inactive ? clBtnFace : clWindow));
    const QColor ink = ToQColor(inactive ? clGrayText : clWindowText);
    canvas.setPen(QPen(ink, 1));
    canvas.setBrush(Qt::NoBrush);
    // A one-pixel outline covers one pixel more than the rectangle's size to the right and below,
    // hence the -1 to stay on the filled box.
    canvas.drawRect(box.adjusted(0, 0, -1, -1));
    if (!checked) return;
    const QRect in = box.adjusted(3, 3, -3, -3);
    // In a box of 15 at 0, 0 the inset square runs from 3 to 11, and the mark goes from (3, 7)
    // down to (6, 11) and up to (11, 3).
    const QPoint mark[] = {QPoint(in.left(), in.top() + in.height() / 2),
                           QPoint(in.left() + in.width() / 3, in.bottom()), QPoint(in.right(), in.top())};
    // The stroke grows with the box: 2 pixels from a side of 14 on, 1 below.
    canvas.setPen(QPen(ink, std::max(1, side / 7), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    canvas.drawPolyline(mark, 3);
}

void DrawPushFrame(QPainter& canvas, const QRect& rect, bool pushed) {
    QBrush face(ToQColor(clBtnFace));
    // The brush fills the inside as well, so whatever belongs on the button has to be drawn after
    // this call.
    qDrawShadePanel(&canvas, rect, QGuiApplication::palette(), pushed, 1, &face);
}

void TCanvasHelper::DrawLine(QPainter& canvas, QPoint a, QPoint b) {
    canvas.drawLine(a, b);
}

void TCanvasHelper::DrawCountBadge(QPainter& canvas, const QRect& rect, int number) {
    TPainterStateSaver saver(canvas);
    canvas.setRenderHint(QPainter::Antialiasing, true);
    canvas.setPen(QColor(251, 142, 15));
    canvas.setBrush(QColor(244, 108, 8));
    canvas.drawEllipse(rect.adjusted(0, 0, -1, -1));
    canvas.setPen(Qt::white);
    // The inset keeps the digits off the curve of the ellipse, and a number too wide for it gets a
    // smaller font instead of being cut.
    DrawTextShrinkToWidth(canvas, rect.adjusted(3, 3, -3, -3), QString::number(number),
                          DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void TCanvasHelper::DrawZigzagLine(QPainter& canvas, const QRect& rect, TColor color) {
    const int step = rect.height();
    if (step <= 0) return; // no room for a zigzag, and no division by zero
    QPolygon points;
    // Each point lies one rectangle height further right, alternating between top and bottom, so
    // the strokes slope at 45 degrees. A rectangle 18 wide and 4 high gives 18 / 4 = 4 points at
    // 0, 4, 8 and 12; the rest of the width stays empty.
    for (int i = 0; i < rect.width() / step; ++i) points << QPoint(rect.left() + i * step, i % 2 ? BottomEdge(rect) : rect.top());
    TPainterStateSaver saver(canvas);
    // Starting from the painter's own pen keeps its width and style; just the colour is replaced.
    QPen pen = canvas.pen();
    pen.setColor(ToQColor(color));
    canvas.setPen(pen);
    canvas.drawPolyline(points);
}

void TCanvasHelper::FillRectColor(QPainter& canvas, const QRect& rect, TColor color) {
    canvas.fillRect(rect, ToQColor(color));
}

void TCanvasHelper::GradientFill(QPainter& canvas, TColor startColor, TColor endColor, TGradientDirection direction,
                                 const QRect& rect) {
    // The colours run along the line between these two points: along the top edge for horizontal,
    // down the left edge otherwise.
    QLinearGradient gradient(rect.topLeft(),
                             direction == TGradientDirection::gdHorizontal ? QPoint(RightEdge(rect), rect.top())
                                                                           : QPoint(rect.left(), BottomEdge(rect)));
    gradient.setColorAt(0, ToQColor(startColor));
    gradient.setColorAt(1, ToQColor(endColor));
    canvas.fillRect(rect, gradient);
}

// Maps windowExt logical units onto viewportExt device units, keeping both origins: 100 units on
// 200 pixels draw at double size. The mapping stays on the painter, so a caller that wants the old
// one back has to save the state first.
void TCanvasHelper::SetScaleMapping(QPainter& canvas, QSize windowExt, QSize viewportExt) {
    // An empty size has no scale and would mean a division by zero, so the mapping is then left
    // unchanged.
    if (windowExt.isEmpty() || viewportExt.isEmpty()) return;
    const QRect window = canvas.window(), viewport = canvas.viewport();
    canvas.setWindow(window.x(), window.y(), windowExt.width(), windowExt.height());
    canvas.setViewport(viewport.x(), viewport.y(), viewportExt.width(), viewportExt.height());
}

void TCanvasHelper::SetTransparentBk(QPainter& canvas) {
    canvas.setBackgroundMode(Qt::TransparentMode);
}

// The first table row whose flag is set decides, in the order of the table and not of the bits:
// 0x6 matches 0x2 before 0x4 and is not bold. With base size 9, 0x200 gives 7 points and 0x1 gives
// 18 bold. Without a match the font stays as it was.
void TCanvasHelper::SetFontByFlags(QPainter& canvas, uint16_t flags, int baseSize) {
    struct Choice {
        uint16_t Flag;
        int Size;      // added to the base size, or the size itself when Absolute
        bool Absolute;
        bool Bold;
    };
    static const Choice choices[] = {
        {0x1, 18, true, true},    {0x2, 0, false, false},  {0x20, 1, false, false}, {0x10, 2, false, false},
        {0x100, -1, false, false}, {0x200, -2, false, false}, {0x4, 0, false, true}, {0x40, 1, false, true},
    };
    for (const Choice& c : choices) {
        if (!(flags & c.Flag)) continue;
        QFont font = canvas.font();
        // A small base size with a negative step could reach 0 or less, which Qt does not accept
        // as a point size.
        font.setPointSize(std::max(1, c.Absolute ? c.Size : baseSize + c.Size));
        font.setBold(c.Bold);
        canvas.setFont(font);
        return;
    }
}

int TCanvasHelper::TextHeightInWidth(QPainter& canvas, const QString& text, int width) {
    // The height of 0 plays no part, since measuring replaces it; a width below 1 is wrapped as 1.
    QRect r(0, 0, width, 0);
    return DrawTextFlags(canvas, r, text, DT_CALCRECT | DT_WORDBREAK);
}

void TCanvasHelper::DrawTextInRect(QPainter& canvas, const QRect& rect, const QString& text, uint32_t flags) {
    QRect r = rect;
    DrawTextFlags(canvas, r, text, flags);
}

void TCanvasHelper::DrawTextZoomToFit(QPainter& canvas, const QRect& rect, const QString& text, uint32_t flags) {
    DrawFittedText(canvas, rect, text, flags, TFit::Zoom);
}

void TCanvasHelper::DrawTextShrinkToFit(QPainter& canvas, const QRect& rect, const QString& text, uint32_t flags) {
    DrawFittedText(canvas, rect, text, flags, TFit::Shrink);
}

void TCanvasHelper::DrawTextShrinkToWidth(QPainter& canvas, const QRect& rect, const QString& text,
                                          uint32_t flags) {
    DrawFittedText(canvas, rect, text, flags, TFit::ShrinkWidth);
}

// Draws the texts from left to right on one line, x being the running position. For each text its
// flags choose the font, then may move x to a stop, then may change the pen or drop the text; the
// text is drawn at x and x moves past it. The saver at the top undoes the font and pen changes at
// the end.
void TCanvasHelper::DrawColumnsText(QPainter& canvas, const QRect& rect, int baseSize, const QList<uint32_t>& flags,
                                    const QStringList& texts) {
    TPainterStateSaver saver(canvas);
    const int w = rect.width();
    int x = rect.left();
    // Forward to the next multiple of `step` from the left edge (x itself when on one).
    auto nextStop = [&](int step) {
        // With the left edge at 10, x at 47 and a step of 20, the offset 37 is rounded up to 40
        // and x becomes 50. A step of 0, as w / 4 gives in a very narrow rectangle, leaves x
        // alone.
        if (step > 0) x = rect.left() + (x - rect.left() + step - 1) / step * step;
    };
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const bool hasFlags = i < flags.size();
        const uint32_t f = hasFlags ? flags[i] : 0;
        // A text beyond the end of the flags list gets the base size, not bold, and follows
        // directly on the text before it. Flags without a size bit keep the font of the previous
        // column.
        SetFontByFlags(canvas, hasFlags ? uint16_t(f & 0xFFFF) : uint16_t(0x2), baseSize);
        if (hasFlags) {
            // One position flag takes effect, the first in this order. Those setting x outright
            // may also move it back to the left, over text already drawn; the nextStop ones go
            // forward or stay. In a width of 300, 0x1000000 means 100 from the left edge and
            // 0x200000 means 225.
            if (f & 0x1000000)
                x = rect.left() + w / 3;
            else if (f & 0x2000000)
                x = RightEdge(rect) - w / 3;
            else if (f & 0x4000000)
                x = rect.left() + w / 2;
            else if (f & 0x8000000)
                x = rect.left() + w / 4;
            else if (f & 0x100000)
                x = rect.left() + w / 2;
            else if (f & 0x200000)
                x = RightEdge(rect) - w / 4;
            else if (f & 0x400000)
                nextStop(w / 3);
            else if (f & 0x800000)
                nextStop(w / 4);
            else if (f & 0x10000)
                nextStop(w / 5);
            else if (f & 0x20000)
                nextStop(w / 6);
            else if (f & 0x40000)
                nextStop(canvas.fontMetrics().horizontalAdvance(u"中文"_qs));
            // Nothing sets the pen back within the loop, so the texts that follow are blue too.
            if (f & 0x80000) canvas.setPen(ToQColor(clBlue));
            // Such a text is drawn only when at least two more follow and the next one is not
            // empty. Of four texts, the second passes the count with 2 left, the third fails with
            // 1. A dropped text does not add its width, but its stop, font and colour stay in
            // force.
            if ((f & 0x400) && !(texts.size() - 1 - i >= 2 && !texts[i + 1].isEmpty())) continue;
        }
        QRect r(QPoint(x, rect.top()), QPoint(rect.right(), rect.bottom()));
        // A larger column font stands taller than the line's rectangle: never cut it.
        DrawTextFlags(canvas, r, texts[i], DT_LEFT | DT_TOP | DT_NOCLIP);
        // Measured in the font the text was drawn with, so this has to come before the next column
        // changes it.
        x += canvas.fontMetrics().horizontalAdvance(texts[i]);
    }
}

} // namespace kv
