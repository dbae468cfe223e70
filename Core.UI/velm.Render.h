// The cell renderer: draws one cell of an owner-drawn grid or list from its value and style
// word, with hover and press feedback for links, buttons and comments, and answers where the
// pointer lies relative to the cell and its text. DrawMoneyColumns draws an amount on ledger
// paper, one digit per column, for printed money cells marked ecsLedger. TTableRender lays a
// cellset out as a printed table (header, the rows that fit, footer sums) and draws it.
#pragma once

#include "Core.UI/Velm.Canvas.helper.h"
#include "core/Currency.h"
#include "core/Variant.h"
#include "core/velm.ECS.h"

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class QFontMetrics;
class QPainter;

namespace kv {

class ICellSet;
class ITextMeasurer;

// Filled by the control before each call; the rectangle and the pointer are in canvas
// coordinates.
struct TCellRender {
    // The cell view's list and the grid view tint links differently.
    enum class TVariant { List, Grid };
    struct TCellFont {
        TColor Color = clBlack; // $00BBGGRR, system colours resolved
        bool Underline = false;
        bool Bold = false;
    };

    QRect CellRect;
    Variant v;
    ECSStyle nStyle = 0;
    bool Focused = false;  // kept for the caller; drawing does not depend on it
    bool Selected = false; // the control has painted the selection background
    bool Sorted = false;   // the cell's column is the sort column
    QPoint HitPt{-1, -1};  // the pointer
    bool MouseDowned = false;

    QString Text() const { return FormatECSValue(nStyle, v); }
    bool IsButton() const { return nStyle & ecsButton; }
    bool IsHref() const { return nStyle & ecsHref; }
    // A money cell holding a numeric value below zero.
    bool IsNegativeAmount() const;
    // The pointer in the cell, right and bottom edges excluded.
    bool HitInCell() const;
    // The pointer in the cell's inner area: 3 pixels in from left and right, 2 from top and bottom.
    bool HitInButton() const;
    // The pointer on the cell's text where drawing puts it, measured in the canvas font.
    bool HitOnHrefText(const ITextMeasurer& measurer) const;
    // The sorted or plain background unless selected, and the comment mark while hovered.
    void DrawBackground(QPainter& canvas) const;
    // Colour and style of the cell's font: colour bits, masked, negative amounts, link and
    // button hover, bold.
    TCellFont FontFor(const ITextMeasurer& measurer, TVariant variant) const;
    // The cell's content: its text, check box or button frame, on the drawn background.
    void DrawList(QPainter& canvas) const { Draw(canvas, TVariant::List); }
    void DrawGrid(QPainter& canvas) const { Draw(canvas, TVariant::Grid); }
    // A line cell of the editing grid: an amount marked ecsLedger in ledger digit columns, a
    // Boolean marked ecsBoolCaption as a check box at the left followed by BoolCaption (the
    // row's caption of the column), anything else as DrawGrid draws it with its marks.
    void DrawEditCell(QPainter& canvas, const QString& BoolCaption) const;
    // The mark under the text: a zigzag as wide as the text (at least "AB" unless a number),
    // in the highlight colour for ecsMarkWarning, for ecsMarkError in red under numbers and
    // amounts and in the highlight colour under other cells; nothing without a mark.
    void DrawMarks(QPainter& canvas) const;

private:
    void Draw(QPainter& canvas, TVariant variant) const;
    QRect TextRect() const;
    uint32_t TextAlignment() const;
};

// The amount on ledger paper over `rect`: ten digit columns with two decimals, silver column
// lines, black thousands lines and a red decimal-point line; a negative amount in dark red; an
// amount too long for the columns as asterisks.
void DrawMoneyColumns(QPainter& canvas, const QRect& rect, Currency amount);
// The least width of ledger paper on which every digit, sign and point of Metrics' font stands
// whole in its column, with a pixel on each side.
int MoneyColumnsMinWidth(const QFontMetrics& Metrics);

// Inner spacing of a box: margin, border and padding, each by edge.
struct TBoxEdges {
    QMargins Margin, Border, Padding;
    void Clear() { *this = TBoxEdges(); }
    // The rectangle less the three sets of edges on each side.
    QRect InnerRect(const QRect& r) const;
};

// Natural and minimum widths of columns, fitted to a width: natural widths scaled when they
// fit (also growing), else minimum widths plus a share of the room left by their slack, else
// minimum widths scaled down. Products round to the nearest integer, halves to even.
struct TColZoom {
    QList<int> NativeColWidths;
    QList<int> MinColWidths;
    QList<int> ZoomToWidth(int Width) const;
};

// A cellset laid out as a table in CanvasRect: header row, the data rows from FromIndex that
// fit, an optional sequence column and footer row (the page's sums and the row count) and grid
// lines. All sizes are pixels of the canvas; hundredths of a millimetre convert by the
// canvas's pixels per inch.
//
// Invariants:
//  1. After Layout, RowHights holds the header, FDrawedRowCnt rows and, with bWithFOOTSUM, the
//     footer; ColWidths holds FColCount widths that fill CanvasRect's width.
//  2. Whenever a row remains from FromIndex, at least one row is placed: a first row taller
//     than the room left is squeezed into it (never below the minimum row height), so a page
//     loop over the cellset always moves on.
//  3. A cell whose read raises shows the error's text; the table goes on.
struct TTableRender {
    struct TCellValue {
        QString Text;
        bool BoolValue = false;
        uint32_t TextFormat = 0;
        bool Bold = false;
        bool bZoomToFitRect = false;
        bool bZoomToFitWidth = false;
        bool bBool = false;
    };

    QRect CanvasRect;
    ICellSet* Cellset = nullptr;
    int FromIndex = 0;
    bool bWithSequence = false;
    bool bWithFOOTSUM = false;
    bool bWithGRIDLINE = false;
    double LineSpace = 1.0;
    // Measures the regular text; null: the canvas font.
    const ITextMeasurer* Measurer = nullptr;

    QRect FTableRect;
    int FColCount = 0;
    int FDrawedRowCnt = 0;
    int FMinRowHeight = 1;
    QList<ECSStyle> nStyles;
    QList<int> ColWidths;
    QList<int> RowHights;
    QList<int> NativeColWidths;
    QList<int> MinColWidths;
    int FPixelsPerInch = 96;

    // Columns and rows for the canvas (its font and resolution).
    void Layout(QPainter& canvas);
    // The same with a measurer and a resolution of its own.
    void Layout(const ITextMeasurer& measurer, int PixelsPerInch);
    // Layout, then the cells and, with bWithGRIDLINE, the grid in the canvas's pen.
    void Draw(QPainter& canvas);
    // What cell (column, row) of the laid-out table shows; row 0 is the header.
    TCellValue CellValue(int Col, int Row) const;
    // Hundredths of a millimetre in pixels.
    int MM(int n) const;

private:
    // The cell of a row from FromIndex on, read once.
    const TECSValue& CellAt(int Column, int Row) const;
    int RowCount() const;
    int VisibleCount() const;
    void LayoutColumns(const ITextMeasurer& measurer);
    void LayoutRows(const ITextMeasurer& measurer);
    int ExtraSpace() const;

    mutable std::vector<std::vector<std::optional<TECSValue>>> FCells; // by row from FromIndex, then column
};

} // namespace kv
