// The grid core shared by the line grid and the editable grid: an owner-drawn grid on a scroll
// area with columns of their own widths, rows of one height, fixed header rows and columns,
// a foot band pinned to the bottom, scroll bars with proportional thumbs over 0..127, sizing
// of columns and rows with the mouse, and keyboard and wheel navigation of a current cell.
// It holds no cell data: a subclass draws each cell and answers the number of rows, and the
// rows are never counted or stored, so any number of rows costs what the visible ones cost.
//
// Design:
//  1. "Client" coordinates cover the area inside the frame and the scroll bars; every
//     rectangle and hit test of the grid is in them. The fixed rows (header), the fixed
//     columns (row numbers), their corner and the foot band sit in viewport margins as parts
//     of their own; the viewport shows the scrolling cells. Each part paints its slice through
//     the one PaintGrid, from the one layout (CalcDrawInfo).
//  2. Painting reads only cells that meet the painted rectangle.
//  3. The row axis is unbounded: rows past Get_RowCount are laid out, painted and hit like
//     any other, and the subclass decides what they show.
//  4. TopLeft stays within (FixedCols, FixedRows)..the largest first cells that still show the
//     last column and row, except where a caller sets LeftCol or TopRow directly.
#pragma once

#include "Core.UI/Velm.Canvas.helper.h"
#include "Core.UI/Velm.GridLayout.h"

#include <QAbstractScrollArea>
#include <QList>
#include <QPoint>
#include <QRect>

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>

class QPainter;

namespace kv {

// A right click on a pinned part of a scroll area (column header, row numbers, their corner)
// reaches the area as an ignored event, and QAbstractScrollArea drops those. Given such an event
// under one of Parts (or a child of one), this sends it on to the viewport at the same screen
// point, where the area's context-menu handling runs as for a click on the cells (viewport
// coordinates, so they may lie left of or above the cells). True when it was sent.
bool ForwardPartContextMenu(QAbstractScrollArea* Area, QEvent* Event, std::initializer_list<const QWidget*> Parts);

class TVelmGridCore : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
    enum TBorderStyle { bsNone, bsSingle };

    explicit TVelmGridCore(QWidget* parent = nullptr);
    ~TVelmGridCore() override;

    int32_t Col() const { return FCurrent.X; }
    int32_t Row() const { return FCurrent.Y; }
    void SetCol(int32_t value);
    void SetRow(int32_t value);
    int32_t LeftCol() const { return FTopLeft.X; }
    int32_t TopRow() const { return FTopLeft.Y; }
    void SetLeftCol(int32_t value);
    void SetTopRow(int32_t value);
    int32_t ColCount() const { return FColCount; }
    void SetColCount(int32_t value);
    int ColWidths(int32_t index) const;
    void SetColWidths(int32_t index, int value);
    int DefaultColWidth() const { return FDefaultColWidth; }
    void SetDefaultColWidth(int value);
    int DefaultRowHeight() const { return FDefaultRowHeight; }
    virtual void SetDefaultRowHeight(int value);
    int DefaultColumnHeight() const { return FDefaultColumnHeight; }
    int DefaultFootHeight() const { return FDefaultFootHeight; }
    int32_t FixedCols() const { return FFixedCols; }
    void SetFixedCols(int32_t value);
    int32_t FixedRows() const { return FFixedRows; }
    void SetFixedRows(int32_t value);
    TColor FixedColor() const { return FFixedColor; }
    void SetFixedColor(TColor value);
    TColor Color() const { return FColor; }
    void SetColor(TColor value);
    int GridLineWidth() const { return FGridLineWidth; }
    void SetGridLineWidth(int value);
    TScrollStyle ScrollBars() const { return FScrollBars; }
    void SetScrollBars(TScrollStyle value);
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle value);
    bool ShowFoot() const { return FShowFoot; }
    void SetShowFoot(bool value);

    int32_t VisibleColCount() const;
    int32_t VisibleRowCount() const;
    int32_t Get_PageColCount() const;
    int32_t Get_PageRowCount() const;
    int GridWidth() const;
    int GridHeight() const;
    int MaxHORZPosInt() const { return GridScrollRange - FnpageWidth; }
    int MaxVertPosInt() const { return GridScrollRange - FnpageHeight; }
    QPoint HitTest() const { return FHitTest; }
    // How far a grid of one column is scrolled, in pixels.
    int ColOffset() const { return FColOffset; }
    TGridState GridState() const { return FGridState; }

    // Number of rows, fixed ones included; the data decides it.
    virtual int32_t Get_RowCount() const { return 100; }

    // The layout of the client area; the foot band is not part of the rows' height.
    void CalcDrawInfo(TGridDrawInfo& info) const;
    // The foot band's rectangle; false without ShowFoot.
    bool CalcFootRect(QRect& rect) const;
    QRect CellRect(int32_t ACol, int32_t ARow) const;
    QRect BoxRect(int32_t ALeft, int32_t ATop, int32_t ARight, int32_t ABottom) const;
    TGridCoord MouseCoord(int X, int Y) const;
    bool MouseToCell(int X, int Y, int32_t& ACol, int32_t& ARow) const;
    // The client area's size and where a point of this widget lies in client coordinates.
    QSize ClientSize() const;
    QPoint WidgetToClient(QPoint p) const;
    QPoint ClientToWidget(QPoint p) const { return p - WidgetToClient(QPoint(0, 0)); }
    // A client rectangle in the viewport's own coordinates (where the scrolling cells are).
    QRect ClientToViewport(const QRect& rect) const;
    // The first cells from which the cell is still fully shown.
    TGridCoord CalcMaxTopLeft(TGridCoord coord) const;

    virtual void FocusCell(int32_t ACol, int32_t ARow, bool MoveAnchor);
    void MoveColumn(int32_t FromIndex, int32_t ToIndex);
    virtual void DeleteColumn(int32_t ACol);
    virtual void DeleteRow(int32_t ARow) { Q_UNUSED(ARow); }

    void InvalidateCell(int32_t ACol, int32_t ARow);
    void InvalidateCol(int32_t ACol);
    void InvalidateRow(int32_t ARow);
    void InvalidateRect(const TGridRect& rect);
    // Repaints everything and updates the scroll range and page.
    void InvalidateGrid();
    void InvalidateFoot();
    // Repaints a rectangle of client coordinates on whichever parts it touches.
    void InvalidateClientRect(const QRect& rect);

    // The grid has the keyboard focus (itself or a child such as its editor) in the active window.
    bool IsActiveControl() const;

    // The painter of the paint in progress; DrawCell and DrawFoot draw on it.
    QPainter* Canvas() const { return FCanvas; }
    // Measures the letter height that bounds row sizing; the grid's font unless set.
    void SetTextMeasurer(std::shared_ptr<const ITextMeasurer> measurer) { FMeasurer = std::move(measurer); }

    // The colour of the lines of the fixed cells ($00BBGGRR).
    static constexpr TColor FixedLineColor = 0x687D7E;

    std::function<void()> OnClick;
    std::function<void()> OnDblClick;

protected:
    // The options both grids know; each grid keeps its own option set and answers these.
    enum TCoreOption {
        coFixedVertLine,
        coFixedHorzLine,
        coVertLine,
        coHorzLine,
        coRowSizing,
        coColSizing,
        coTabs,
        coThumbTracking
    };
    virtual bool HasCoreOption(TCoreOption option) const = 0;

    virtual void DrawCell(int32_t ACol, int32_t ARow, const QRect& ARect, TGridDrawState AState) = 0;
    virtual void DrawFoot(int32_t ACol, const QRect& ARect, TGridDrawState AState) = 0;
    virtual bool SelectCell(int32_t ACol, int32_t ARow);
    virtual bool IsCellSelected(int32_t ACol, int32_t ARow) const;
    virtual void CalcSizingState(int X, int Y, TGridState& State, int32_t& Index, int& SizingPos, int& SizingOfs);
    virtual void ColWidthsChanged();
    virtual void RowHeightsChanged();
    virtual void SizeChanged(int32_t OldColCount, int32_t OldRowCount);
    virtual void TopLeftChanged();
    virtual void ColumnMoved(int32_t FromIndex, int32_t ToIndex);
    virtual bool CanGridAcceptKey(int key, Qt::KeyboardModifiers modifiers);

    // Makes a cell current (ignored for a negative index, a column past the last or a cell
    // SelectCell refuses), scrolls it into view with Show, and repaints the cells that show
    // it: old and new cell, their header cells and row-number cells.
    virtual void MoveCurrent(int32_t ACol, int32_t ARow, bool MoveAnchor, bool Show);
    // Moves the top-left corner without clamping and shows the new content. The line grid
    // moves what is on screen and repaints only what is uncovered (the foot band and the
    // strip above it stay); the editable grid repaints everything.
    void MoveTopLeft(int32_t ALeft, int32_t ATop);
    // Shows the content after the top-left corner moved from `old`.
    virtual void ScrollContent(TGridCoord old);
    void ClampInView(TGridCoord coord);

    // The navigation state the key table needs; subclasses add their own switches.
    virtual void PrepareNavigation(TGridNavigation& navigation) const;
    virtual void KeyDown(QKeyEvent* event);
    virtual void OpenEditorByKey() {}

    // Mouse handling in client coordinates, whichever part the pointer is over.
    virtual void MouseDown(QMouseEvent* event, QPoint client, bool doubleClick) = 0;
    // The pointer moved: follows a sizing line, else shows the sizing cursor over a zone.
    virtual void MouseMove(QMouseEvent* event, QPoint client);
    virtual void MouseUp(QMouseEvent* event, QPoint client) = 0;
    virtual bool DoMouseWheelDown();
    virtual bool DoMouseWheelUp();
    // Starts sizing when the point lies in a sizing zone.
    bool TryStartSizing(QPoint client);
    // Applies a size above 1 pixel: the column's width, or for a row the height of every
    // data row, clamped to LetterHeight through four times it.
    void EndSizing();
    void CancelMode();

    // Painting, in client coordinates, of the cells meeting `clip`.
    virtual void PaintGrid(QPainter& canvas, const QRect& clip);
    // One cell of a region: its state completed, drawn, and its focus shown.
    virtual void PaintCell(int32_t ACol, int32_t ARow, const QRect& rect, TGridDrawState state);
    // The foot band, its lines and its cells.
    virtual void PaintFoot(const TGridDrawInfo& info, const QRect& clip);
    // Drawn over the cells: the sizing line.
    virtual void PaintOverlay(const TGridDrawInfo& info);
    // A grid of one column scrolls by pixels: the column starts ColOffset pixels left of the
    // client area, the bar runs over 0..(column width - visible width) with line steps of
    // the width of "0". Layout and painting then work in coordinates ColOffset to the right
    // of the client's; CellRect, MouseCoord and the sizing zones speak client coordinates.
    virtual bool ScrollsByPixels() const { return false; }
    // The line grid leaves a row that would reach into the foot band undrawn.
    virtual bool SkipsRowUnderFoot() const { return false; }
    void DrawFocusRect(const QRect& rect);

    void UpdateScrollRange();
    void UpdateScrollPage();
    void UpdateScrollPos();
    void ScrollRequest(Qt::Orientation orientation, TGridScrollRequest request, int position);
    // Lays the parts out after a change of the fixed cells or the foot band.
    void UpdateMargins();
    void UpdateAllParts();
    // Sets the cursor of every part.
    void SetPartsCursor(Qt::CursorShape shape);
    // The height of a row: the header height for a fixed row, DefaultRowHeight for any other.
    int RowExtent(int32_t row) const { return row < FFixedRows ? FDefaultColumnHeight : FDefaultRowHeight; }
    // The height of "a" in the grid's font, the smallest row the mouse may size.
    int LetterHeight() const;
    // Puts the top-left corner and the current cell at (FixedCols, FixedRows).
    virtual void Initialize();
    // The look of the foot band: its fill, its lines and its text.
    virtual TColor FootFillColor() const { return 0xDEEBEF; }
    virtual TColor FootLineColor() const { return FixedLineColor; }
    virtual TColor FootTextColor() const;

    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusOutEvent(QFocusEvent* event) override;

    TGridCoord FCurrent{1, 1};
    TGridCoord FTopLeft{1, 1};
    TGridState FGridState = gsNormal;
    int32_t FSizingIndex = -1;
    int FSizingPos = 0;
    int FSizingOfs = 0;
    QPoint FHitTest;
    int FnpageHeight = 0;
    int FnpageWidth = 0;

private:
    void SetColOffset(int value);
    int FColOffset = 0;
    friend class TGridPart;
    void PartPaint(QWidget* part, QPaintEvent* event);
    void PartMouse(QWidget* part, QMouseEvent* event);
    QPoint PartOrigin(const QWidget* part) const; // the part's top-left in client coordinates
    void PaintRegion(const TGridDrawInfo& info, const QRect& clip, int32_t firstCol, int32_t firstRow,
                     const QRect& bounds, TGridDrawState state);
    void PaintLines(const TGridDrawInfo& info, int32_t firstCol, int32_t firstRow, const QRect& bounds,
                    bool horzOn, bool vertOn, TColor onColor, TColor offColor);
    void SetSizingLine(int pos);
    TGridAxisDrawInfo HorzAxis(int extent) const;
    TGridAxisDrawInfo VertAxis(int extent) const;
    void ApplyScrollBarPolicy();
    void ApplyColCount(int32_t value);

    int32_t FColCount = 5;
    QList<int> FColWidths; // empty until a width is set, then one width per column
    int FDefaultColWidth = 64;
    int FDefaultRowHeight = 24;
    int FDefaultColumnHeight = 24;
    int FDefaultFootHeight = 24;
    int32_t FFixedCols = 1;
    int32_t FFixedRows = 1;
    TColor FFixedColor = clBtnFace;
    TColor FColor = clWindow;
    int FGridLineWidth = 1;
    TScrollStyle FScrollBars = ssBoth;
    TBorderStyle FBorderStyle = bsSingle;
    bool FShowFoot = false;
    bool FUpdatingRange = false;
    bool FPlacingBars = false; // UpdateScrollPos is placing the sliders
    bool FHorzScrollable = false;
    bool FVertScrollable = false;
    std::shared_ptr<const ITextMeasurer> FMeasurer;
    QPainter* FCanvas = nullptr;
    // Corner, header, row numbers and foot band.
    std::array<QWidget*, 4> FParts{};
};

} // namespace kv
