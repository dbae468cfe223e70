// The cell renderer: draws one cell of an owner-drawn grid or list from its value and style
// word, with hover and press feedback for links, buttons and comments, and answers where the
// pointer lies relative to the cell and its text. DrawMoneyColumns draws an amount on ledger
// paper, one digit per column, for printed money cells marked ecsLedger.
#pragma once

#include "Core.UI/Velm.Canvas.helper.h"
#include "core/Currency.h"
#include "core/Variant.h"
#include "core/velm.ECS.h"

#include <QPoint>
#include <QRect>
#include <QString>

class QPainter;

namespace kv {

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

} // namespace kv
