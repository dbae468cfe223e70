// Canvas helpers: what the program's own controls, printed pages and notice windows draw with,
// on a QPainter over any paint device (a widget, an image, a printer).
//  - Colours as the program stores them (TColor, $00BBGGRR; $FF0000nn is system colour nn).
//  - Text drawn and measured by DT_* flags (core/velm.ECS.h), the measurer of a real font, and
//    the flat check box and push-button frame of drawn cells.
//  - TCanvasHelper: lines, the count badge, zigzags, fills, gradients, scale mapping, fonts
//    chosen by flags, fitted texts and texts set in columns.
// Routines that change the painter only for their own drawing restore it before they return,
// also when drawing raises.
#pragma once

#include "core/TextMeasurer.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPen>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

class QPainter;

namespace kv {

using TColor = uint32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clSilver = 0xC0C0C0;

// System colours: the flag byte $FF and the colour's index.
inline constexpr TColor clSystemColor = 0xFF000000;
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;
inline constexpr TColor clWindow = clSystemColor | COLOR_WINDOW;
inline constexpr TColor clWindowText = clSystemColor | COLOR_WINDOWTEXT;
inline constexpr TColor clHighlight = clSystemColor | COLOR_HIGHLIGHT;
inline constexpr TColor clBtnFace = clSystemColor | COLOR_BTNFACE;
inline constexpr TColor clGrayText = clSystemColor | COLOR_GRAYTEXT;
inline constexpr TColor clInactiveCaptionText = clSystemColor | COLOR_INACTIVECAPTIONTEXT;

// The colour as $00BBGGRR, a system colour resolved through the application's palette.
TColor ColorToRGB(TColor color);
QColor ToQColor(TColor color);

// The measurer of a font as a paint device draws it.
class TFontMeasurer : public ITextMeasurer {
public:
    explicit TFontMeasurer(const QFontMetrics& metrics) : FMetrics(metrics) {}
    // The painter's current font on its device.
    explicit TFontMeasurer(const QPainter& canvas);
    int TextWidth(const QString& text) const override;
    int TextHeight() const override;
    int WrappedHeight(const QString& text, int width) const override;

private:
    QFontMetrics FMetrics;
};

// The extent of a text drawn by DT_* flags in `rect`, starting at its top-left: one line as
// wide as the text (no wider than the rectangle with DT_END_ELLIPSIS), or with DT_WORDBREAK
// the lines wrapped into the rectangle's width. Single lines are measured by `measurer`.
QRect CalcTextRect(const ITextMeasurer& measurer, const QRect& rect, const QString& text, uint32_t flags);
// Where a single line drawn by the flags lies: CalcTextRect aligned in `rect` as drawing
// aligns it (horizontally by DT_CENTER / DT_RIGHT, vertically by DT_VCENTER / DT_BOTTOM).
QRect PlaceTextRect(const ITextMeasurer& measurer, const QRect& rect, const QString& text, uint32_t flags);
// Draws the text in the rectangle by the flags: alignment, DT_VCENTER and DT_BOTTOM on a single
// line, DT_WORDBREAK, DT_END_ELLIPSIS on a single line, clipped to the rectangle unless
// DT_NOCLIP. With DT_CALCRECT nothing is drawn and `rect` becomes the text's extent.
// Returns the height of the text.
int DrawTextFlags(QPainter& canvas, QRect& rect, const QString& text, uint32_t flags);

// A flat monochrome check box, a square centred in the rectangle; greyed when inactive.
void DrawCheckBox(QPainter& canvas, const QRect& rect, bool checked, bool inactive);
// A push-button frame over the rectangle: raised (the pointer over it) or pushed.
void DrawPushFrame(QPainter& canvas, const QRect& rect, bool pushed);

// The exclusive right and bottom edges, as the stored layouts count rectangles.
inline int RightEdge(const QRect& r) {
    return r.x() + r.width();
}
inline int BottomEdge(const QRect& r) {
    return r.y() + r.height();
}

// Restores the painter's whole state when it goes, also on an exception.
class TPainterStateSaver {
public:
    explicit TPainterStateSaver(QPainter& canvas);
    ~TPainterStateSaver();
    TPainterStateSaver(const TPainterStateSaver&) = delete;
    TPainterStateSaver& operator=(const TPainterStateSaver&) = delete;

private:
    QPainter& FCanvas;
};

// Keeps the painter's pen, font and background mode and puts back, when it goes, those that
// were set through it: what a cell's drawing changes, at a fraction of the cost of saving the
// painter's whole state for each of the many cells a paint draws.
class TPenFontKeeper {
public:
    explicit TPenFontKeeper(QPainter& canvas) : FCanvas(canvas) {}
    ~TPenFontKeeper();
    TPenFontKeeper(const TPenFontKeeper&) = delete;
    TPenFontKeeper& operator=(const TPenFontKeeper&) = delete;
    void SetPen(const QColor& color);
    void SetFont(const QFont& font);
    void SetTransparentBk();

private:
    QPainter& FCanvas;
    std::optional<QPen> FPen;
    std::optional<QFont> FFont;
    std::optional<Qt::BGMode> FMode;
};

enum class TGradientDirection { gdHorizontal, gdVertical };

struct TCanvasHelper {
    // A line from A to B with the current pen.
    static void DrawLine(QPainter& canvas, QPoint a, QPoint b);
    // An orange ellipse with the number in white inside.
    static void DrawCountBadge(QPainter& canvas, const QRect& rect, int number);
    // A zigzag under a text, one segment per `height` pixels.
    static void DrawZigzagLine(QPainter& canvas, const QRect& rect, TColor color);
    static void FillRectColor(QPainter& canvas, const QRect& rect, TColor color);
    // A linear blend from left to right or from top to bottom.
    static void GradientFill(QPainter& canvas, TColor startColor, TColor endColor, TGradientDirection direction,
                             const QRect& rect);
    // Logical units become viewport / window device units; an empty extent leaves the mapping.
    static void SetScaleMapping(QPainter& canvas, QSize windowExt, QSize viewportExt);
    // Text leaves its background unpainted.
    static void SetTransparentBk(QPainter& canvas);
    // First match: $1 18 points bold; $2 base; $20 base + 1; $10 base + 2; $100 base - 1;
    // $200 base - 2; $4 base bold; $40 base + 1 bold (others regular); else the font stays.
    static void SetFontByFlags(QPainter& canvas, uint16_t flags, int baseSize);
    static int TextHeightInWidth(QPainter& canvas, const QString& text, int width);
    static void DrawTextInRect(QPainter& canvas, const QRect& rect, const QString& text, uint32_t flags);
    // The text drawn with its font scaled to fill the rectangle (grown or shrunk).
    static void DrawTextZoomToFit(QPainter& canvas, const QRect& rect, const QString& text, uint32_t flags);
    // The same, but a text that fits is drawn as it is.
    static void DrawTextShrinkToFit(QPainter& canvas, const QRect& rect, const QString& text, uint32_t flags);
    // Shrunk only to the rectangle's width.
    static void DrawTextShrinkToWidth(QPainter& canvas, const QRect& rect, const QString& text, uint32_t flags);
    // Texts one after another on one line from the rectangle's top-left. Entry i of `flags`
    // chooses text i's font (SetFontByFlags), may move its start to a fraction of the width or
    // to the next tab stop, turns the rest blue ($80000) or marks a separator ($400), drawn
    // only when two more texts follow and the next is not empty. Texts past the flags are
    // drawn in the base size.
    static void DrawColumnsText(QPainter& canvas, const QRect& rect, int baseSize, const QList<uint32_t>& flags,
                                const QStringList& texts);
};

} // namespace kv
