// The editable grid: the grid core with a rectangular selection (Shift extends it), columns
// the user drags to another place, Tab stops per column, and one in-place text editor that
// edits the current cell. TVelmCustomGrid holds the behaviour, TVelmCustomDrawGrid turns its
// hooks into events, TVelmDrawGrid is the control as forms use it, TVelmInplaceEdit is the
// editor.
//
// Design:
//  1. The editor is made once (CreateEditor) on first need, lives in the viewport until the
//     grid goes, and holds at most one cell (FInplaceCol, FInplaceRow; -1 when none). Every
//     change the user makes is written back through SetEditText of the cell it holds; text set
//     by code is never written back. Hiding it writes back first.
//  2. The editor shows on the current cell only while CanEditShow: goEditing without
//     goRowSelect, EditorMode on, and the grid active or goAlwaysShowEditor.
//  3. The selection is the rectangle spanned by the current cell and the anchor; without
//     goRangeSelect the anchor follows the current cell.
//  4. After every scroll the whole grid is repainted and the editor put back on its cell.
#pragma once

#include "Core.UI/Velm.GridCore.h"

#include <QElapsedTimer>
#include <QFlags>
#include <QLineEdit>
#include <QList>
#include <QString>

#include <functional>

class QTimer;

namespace kv {

// What the cell editor offers beside typing; the styles past esPickList are served by the
// line-editing grid's editor.
enum TEditStyle { esSimple, esEllipsis, esPickList, esBoolean, esCaptionBoolean, esDate };

class TVelmCustomGrid;

class TVelmInplaceEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TVelmInplaceEdit(TVelmCustomGrid* grid);

    TVelmCustomGrid* Grid() const { return FGrid; }
    // Text set by code: shown without being written back.
    void SetTextQuietly(const QString& text);
    // Puts the editor on a viewport rectangle (hidden when it is empty) and gives it the focus
    // when the grid has it.
    void Move(const QRect& rect);
    // Hides the editor, repaints the cell under it and gives the focus back to the grid.
    void HideEditor();
    // Remembers the grid's last left press, so that a click soon after counts as a double click.
    void SetClickTime() { FClickTime.start(); }

    virtual void UpdateTextRect();
    // Empties the text, then takes mask, text and maximal length of the grid's current cell.
    virtual void UpdateContents();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // What Enter does to the text: selects all of it, or takes the selection away when all
    // is selected.
    void ToggleWholeSelection();
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    TVelmCustomGrid* FGrid;
    QElapsedTimer FClickTime;
    bool FSettingText = false;
};

class TVelmCustomGrid : public TVelmGridCore {
    Q_OBJECT
public:
    enum TGridOption : uint16_t {
        goFixedVertLine = 0x1,
        goFixedHorzLine = 0x2,
        goVertLine = 0x4,
        goHorzLine = 0x8,
        goRangeSelect = 0x10,
        goDrawFocusSelected = 0x20,
        goRowSizing = 0x40,
        goColSizing = 0x80,
        goRowMoving = 0x100,
        goColMoving = 0x200,
        goEditing = 0x400,
        goTabs = 0x800,
        goRowSelect = 0x1000,
        goAlwaysShowEditor = 0x2000,
        goThumbTracking = 0x4000
    };
    Q_DECLARE_FLAGS(TGridOptions, TGridOption)

    explicit TVelmCustomGrid(QWidget* parent = nullptr);
    ~TVelmCustomGrid() override;

    TGridOptions Options() const { return FOptions; }
    void SetOptions(TGridOptions value);
    bool ReturnAsTab() const { return FReturnAsTab; }
    void SetReturnAsTab(bool value) { FReturnAsTab = value; }
    bool DefaultDrawing() const { return FDefaultDrawing; }
    void SetDefaultDrawing(bool value);
    bool TabStops(int32_t index) const;
    void SetTabStops(int32_t index, bool value);
    // 24 for a fixed row, DefaultRowHeight for any other.
    int RowHeights(int32_t index) const;
    // Every data row takes the height, clamped to the height of "a" through four times it.
    void SetRowHeights(int32_t index, int value);

    TGridRect Selection() const;
    void SetSelection(const TGridRect& value);
    TGridCoord Anchor() const { return FAnchor; }

    bool EditorMode() const { return FEditorMode; }
    void SetEditorMode(bool value);
    void ShowEditor();
    void HideEditor();
    // Shows the editor and posts the typed text to it.
    void ShowEditorChar(const QString& text);
    void UpdateEdit();
    void HideEdit();
    void UpdateText();
    void InvalidateEditor();
    TVelmInplaceEdit* InplaceEditor() const { return FInplaceEdit; }
    int32_t InplaceCol() const { return FInplaceCol; }
    int32_t InplaceRow() const { return FInplaceRow; }

    void FocusCell(int32_t ACol, int32_t ARow, bool MoveAnchor) override;

    virtual bool CanEditAcceptKey(QChar key);
    virtual bool CanEditModify() { return FCanEditModify; }
    virtual QString GetEditText(int32_t ACol, int32_t ARow);
    virtual QString GetEditMask(int32_t ACol, int32_t ARow);
    virtual void SetEditText(int32_t ACol, int32_t ARow, const QString& Value);
    // The editor's maximal length; 0 for none, -1 for a cell that cannot be changed.
    virtual int GetEditLimit() { return 0; }
    virtual TEditStyle GetEditStyle(int32_t ACol, int32_t ARow);

    // The grid's key handling, as the editor passes keys on.
    void GridKeyDown(QKeyEvent* event) { KeyDown(event); }
    void DblClick();

protected:
    bool HasCoreOption(TCoreOption option) const override;
    virtual TVelmInplaceEdit* CreateEditor();
    virtual bool CanEditShow() const;
    virtual void RowMoved(int32_t FromIndex, int32_t ToIndex);
    // Moves the selection or the column drop place one cell toward the pointer.
    virtual void TimedScroll(int dx, int dy);
    virtual bool BeginColumnDrag(int32_t& Origin, int32_t& Destination, QPoint MousePt);
    virtual bool CheckColumnDrag(int32_t& Origin, int32_t& Destination, QPoint MousePt);
    virtual bool EndColumnDrag(int32_t& Origin, int32_t& Destination, QPoint MousePt);

    void Initialize() override;
    void MoveCurrent(int32_t ACol, int32_t ARow, bool MoveAnchor, bool Show) override;
    void MoveAnchor(TGridCoord anchor);
    bool IsCellSelected(int32_t ACol, int32_t ARow) const override;
    void ScrollContent(TGridCoord old) override;
    void TopLeftChanged() override;
    void ColWidthsChanged() override;
    void RowHeightsChanged() override;
    void SizeChanged(int32_t OldColCount, int32_t OldRowCount) override;
    void ColumnMoved(int32_t FromIndex, int32_t ToIndex) override;
    void PrepareNavigation(TGridNavigation& navigation) const override;
    void KeyDown(QKeyEvent* event) override;
    void OpenEditorByKey() override { SetEditorMode(true); }
    void MouseDown(QMouseEvent* event, QPoint client, bool doubleClick) override;
    void MouseMove(QMouseEvent* event, QPoint client) override;
    void MouseUp(QMouseEvent* event, QPoint client) override;
    // Resolves the default drawing's colours once for the paint, then paints.
    void PaintGrid(QPainter& canvas, const QRect& clip) override;
    // The default drawing (background, text pen, raised edge of fixed cells, focus) around
    // DrawCell, which leaves the painter as it found it.
    void PaintCell(int32_t ACol, int32_t ARow, const QRect& rect, TGridDrawState state) override;
    void PaintOverlay(const TGridDrawInfo& info) override;
    // Frames the rectangle, draws a focus rectangle on it and writes the column number.
    void DrawFoot(int32_t ACol, const QRect& ARect, TGridDrawState AState) override;
    TColor FootFillColor() const override { return Color(); }
    TColor FootLineColor() const override { return clBlack; }
    TColor FootTextColor() const override { return clWindowText; }
    void inputMethodEvent(QInputMethodEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool ScrollsByPixels() const override { return ColCount() == 1; }

private:
    friend class TVelmInplaceEdit;
    void FocusChanged(QWidget* old, QWidget* now);
    void OnSelectTimer();
    QRect MoveLineRect() const;

    TGridOptions FOptions{goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect};
    bool FReturnAsTab = false;
    TGridCoord FAnchor{1, 1};
    bool FCanEditModify = true;
    int32_t FMoveIndex = -1;
    int32_t FMovePos = -1;
    TVelmInplaceEdit* FInplaceEdit = nullptr;
    int32_t FInplaceCol = -1;
    int32_t FInplaceRow = -1;
    bool FDefaultDrawing = true;
    // The default drawing's colours, system colours resolved through the palette once a paint.
    struct TCellColors {
        QColor Highlight, HighlightText, Fixed, Cell, Text, Light, Shadow;
    } FCellColors;
    bool FEditorMode = false;
    QList<bool> FTabStops; // empty: every column is a stop
    QTimer* FTimer = nullptr;
    QMetaObject::Connection FFocusConnection;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TVelmCustomGrid::TGridOptions)

// The editable grid with its hooks as events.
class TVelmCustomDrawGrid : public TVelmCustomGrid {
    Q_OBJECT
public:
    using TVelmCustomGrid::TVelmCustomGrid;

    std::function<void(int32_t FromIndex, int32_t ToIndex)> OnColumnMoved;
    std::function<void(int32_t ACol, int32_t ARow, const QRect& Rect, TGridDrawState State)> OnDrawCell;
    std::function<void(int32_t ACol, int32_t ARow, QString& Value)> OnGetEditMask;
    std::function<void(int32_t ACol, int32_t ARow, QString& Value)> OnGetEditText;
    std::function<void(int32_t FromIndex, int32_t ToIndex)> OnRowMoved;
    std::function<void(int32_t ACol, int32_t ARow, bool& CanSelect)> OnSelectCell;
    std::function<void(int32_t ACol, int32_t ARow, const QString& Value)> OnSetEditText;
    std::function<void()> OnTopLeftChanged;

    QString GetEditText(int32_t ACol, int32_t ARow) override;
    QString GetEditMask(int32_t ACol, int32_t ARow) override;
    void SetEditText(int32_t ACol, int32_t ARow, const QString& Value) override;

protected:
    void ColumnMoved(int32_t FromIndex, int32_t ToIndex) override;
    void DrawCell(int32_t ACol, int32_t ARow, const QRect& ARect, TGridDrawState AState) override;
    void RowMoved(int32_t FromIndex, int32_t ToIndex) override;
    bool SelectCell(int32_t ACol, int32_t ARow) override;
    void TopLeftChanged() override;
};

// The editable grid as forms place it.
class TVelmDrawGrid : public TVelmCustomDrawGrid {
    Q_OBJECT
public:
    using TVelmCustomDrawGrid::TVelmCustomDrawGrid;
};

} // namespace kv
