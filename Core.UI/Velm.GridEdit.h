// The line-editing grid: the editable grid over a row set (IRowSet) in which the lines of a
// voucher are typed. Grid column c shows row-set column c - 1 and grid row r row-set row r - 1;
// column 0 holds the row numbers and row 0 the captions. Half a page of empty lines follows the
// last line, a step from a filled last line onto the first empty one appends a row, the foot
// band shows the line count and the column sums, a line chosen by its number can be inserted,
// deleted or cleared, and element lists (or plain text lines) are pasted over the lines.
// TAdvInplaceEdit is its cell editor with an ellipsis button, a drop-down pick list
// (TAdvPopupListbox), check boxes and the default element selection.
//
// Design:
//  1. Every change of the editor is written to the row set at once (SetEditText); the editor is
//     reloaded only when it moves to another cell or a command changed the cell under it.
//  2. Painting never reads the row set, whose cells may read the book: every line's cells (value,
//     style, check-box caption), the captions and the foot's count and sums are read when the
//     lines are bound and after each change the grid makes or is told of (ReadLines) and kept;
//     painting draws only the kept values. A cell whose read failed is kept as not read and
//     drawn so ("未能读取"), never as an empty or a default value; the next ReadLines reads it
//     again.
//  3. The pick list is a frameless tool window that never takes the focus: the editor keeps
//     it and hands the keys on to the open list.
#pragma once

#include "Core.UI/Velm.Grids.h"
#include "core/Interface.h"
#include "core/Variant.h"
#include "core/uinterface.h"

#include <QElapsedTimer>
#include <QListWidget>
#include <QStringList>

#include <functional>

class QAction;

namespace kv {

class TAdvDrawGrid;

// The drop-down list of a pick-list cell: a bordered top-level tool window that is shown
// without activation. Typed characters select the first item that starts with them.
class TAdvPopupListbox : public QListWidget {
    Q_OBJECT
public:
    static constexpr int ItemHeight = 20;
    static constexpr int MaxSearchLength = 32;
    static constexpr int SearchResetMs = 2000;

    TAdvPopupListbox();
    void SetItems(const QStringList& items);
    QString SearchText() const { return FSearchText; }

    // A left release on the list, with whether it lies inside it.
    std::function<void(bool inside)> OnMouseUp;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString FSearchText;
    QElapsedTimer FSearchTickCount;
};

class TAdvInplaceEdit : public TVelmInplaceEdit {
    Q_OBJECT
public:
    explicit TAdvInplaceEdit(TAdvDrawGrid* grid);
    ~TAdvInplaceEdit() override;

    // The form's list provider: fills Items for the cell; true takes them as the list.
    std::function<bool(int32_t ACol, int32_t ARow, QStringList& Items)> OnGetPickListItems;
    // The button's command, called with the grid; without it the default selection runs.
    std::function<void(TAdvDrawGrid* Sender)> OnEditButtonClick;

    TAdvDrawGrid* AdvGrid() const { return FAdvGrid; }
    TEditStyle EditStyle() const { return FEditStyle; }
    QString BooleanCaption() const { return FBooleanCaption; }
    int ButtonWidth() const { return FButtonWidth; }
    bool ListVisible() const { return FListVisible; }
    bool ButtonPressed() const { return FPressed; }
    TAdvPopupListbox* PickList() const { return FPickList; }
    Ref<IInterfaceList> PickInterfaceList() const { return FPickInterfaceList; }

    void UpdateContents() override;
    void UpdateTextRect() override;

    virtual void DoEditButtonClick();
    // Enter and Esc on the open list, Alt+Up and Alt+Down; true when the key was used.
    virtual bool DoListKeyDown(QKeyEvent* event);
    virtual void DoGetPickListItems();
    virtual void OpenPickList();
    virtual void ClosePickList(bool Accept);
    // Fills the cell, and the lines below it, from the row set's element selection.
    void DoDefaultSelect();

    bool IsBooleanEditor() const { return FEditStyle == esBoolean || FEditStyle == esCaptionBoolean; }
    // "-1" and "0", non-zero numbers and the words True and False; other text is False.
    bool GetCheckValue() const;
    // Whether the text reads as a check value at all (otherwise the box shows greyed).
    bool IsCheckText() const;
    void SetCheckValue(bool Value);
    // In the editor's coordinates.
    QRect EditButtonRect() const;
    bool IsOverEditButton(QPoint p) const;
    bool IsOverCheckBox(QPoint p) const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void FlipCheck();
    void TrackEditButton(int X, int Y);
    void StopButtonTracking();
    // The value and element of a list item: the text after the first "=", or the whole text.
    void ItemValue(int index, QString& value, Ref<IInterface>& element) const;
    void WriteValue(const QString& value, const Ref<IInterface>& element);
    void PasteText();

    TAdvDrawGrid* FAdvGrid;
    int FButtonWidth;
    TAdvPopupListbox* FPickList = nullptr;
    QWidget* FActiveList = nullptr;
    TEditStyle FEditStyle = esSimple;
    bool FListVisible = false;
    bool FTracking = false;
    bool FPressed = false;
    bool FPickListLoaded = false;
    bool FMouseInControl = false;
    QString FBooleanCaption;
    Ref<IInterfaceList> FPickInterfaceList;
    QStringList FItems;
};

class TAdvDrawGrid : public TVelmDrawGrid {
    Q_OBJECT
public:
    explicit TAdvDrawGrid(QWidget* parent = nullptr);
    ~TAdvDrawGrid() override;

    Ref<IRowSet> RowSet() const { return FRowSet; }
    // Binds the lines; null keeps the row set there is.
    void SetRowSet(const Ref<IRowSet>& Value);
    bool CanEdit() const { return FCanEdit; }
    void SetCanEdit(bool Value) { FCanEdit = Value; }
    // Makes the cell editor; without it a plain editor is made.
    std::function<TVelmInplaceEdit*(TAdvDrawGrid* Sender)> OnCreateEditorEvent;

    int32_t RowSelectIndex() const { return FRowSelectIndex; }
    bool MustShowEditor() const { return FMustShowEditor; }

    // The items of a right click at a client point; true means no menu. The caller owns them.
    bool InitContextMenu(QPoint MousePos, QList<QAction*>& ContextMenu);
    void InsertGridRowEvent();
    void DelGridRowEvent();
    void ClearGridRowEvent();
    void UpdateInplaceEditContents();
    // Pastes an element list of the clipboard over the lines from the current one, or else its
    // text, one line per row down the current column.
    void PasteFromClipboard();
    // Reads every line's cells, the captions, the line count and the column sums again, keeps
    // them and repaints the lines and the foot. Whoever changes the lines outside the grid calls it.
    void ReadLines();
    int LineReads() const { return FLineReads; }
    // The text a cell of a line shows as last read ("未能读取" when its read failed; empty for
    // a grid row without a line).
    QString KeptText(int32_t ACol, int32_t ARow) const;
    // The count the foot shows after "计": the lines, or a ware set's wares.
    int FootCount() const { return FFootCount; }
    // The scroll range after the lines changed.
    void UpdateGridScrollRange() { UpdateScrollRange(); }

    int32_t Get_RowCount() const override;
    QString GetEditText(int32_t ACol, int32_t ARow) override;
    void SetEditText(int32_t ACol, int32_t ARow, const QString& Value) override;
    TEditStyle GetEditStyle(int32_t ACol, int32_t ARow) override;

    QString GetCellText(int32_t ACol, int32_t ARow);
    // Widens each column to its caption and the texts of its first 50 lines (a captioned check
    // box with its box), as a user drags a column wide enough; never narrows one.
    void FitColumnsToContent();
    void SetCellVariant(int32_t ACol, int32_t ARow, const Variant& V);
    Variant GetCellRichValue(int32_t ACol, int32_t ARow);
    QString GetBooleanCaption(int32_t ACol, int32_t ARow);
    void SelectLine(int32_t ARow);
    void ClearLineSelect();

    // One foot value by its style word: colour, alignment, check box.
    void DrawFootECSRect(QPainter& canvas, const QRect& Rect, uint32_t nStyle, const Variant& V);

    // What a cell whose read failed shows.
    static inline const QString NotReadText = QStringLiteral("未能读取");

    // The brush colours of the line grid's cells ($00BBGGRR).
    static constexpr TColor FixedFill = 0xDEEBEF;
    static constexpr TColor CurrentFill = 0x6FC0FF;
    static constexpr TColor SelectedNumberFill = 0x903F00;
    static constexpr TColor SelectedLineFill = 0xEACAB6;

protected:
    TVelmInplaceEdit* CreateEditor() override;
    void DrawCell(int32_t ACol, int32_t ARow, const QRect& ARect, TGridDrawState AState) override;
    void DrawFoot(int32_t ACol, const QRect& ARect, TGridDrawState AState) override;
    bool SelectCell(int32_t ACol, int32_t ARow) override;
    void TopLeftChanged() override;
    void MouseDown(QMouseEvent* event, QPoint client, bool doubleClick) override;
    void MouseMove(QMouseEvent* event, QPoint client) override;
    bool DoMouseWheelDown() override;
    bool DoMouseWheelUp() override;
    void KeyDown(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    // A new font widens the ledger columns to it.
    void changeEvent(QEvent* event) override;

private:
    void PrepareCellCanvas(QPainter& canvas, int32_t ACol, int32_t ARow);
    struct TKeptCell;
    // The kept cell of a line (grid coordinates); null for a grid row without a line.
    const TKeptCell* KeptCell(int32_t ACol, int32_t ARow) const;
    void RowSetWritten(int32_t ARow);
    // Widens every column of ledger amounts (by the row set's column style) to the least width
    // on which its digits stand whole at the grid's font; never narrows one.
    void FitLedgerColumns();
    void FixedPartsChanged();

    TGridCoord FCurrCellHit{0, 0};
    int32_t FRowSelectIndex = 0;
    bool FMustShowEditor = false;
    bool FCanEdit = true;
    Ref<IRowSet> FRowSet;
    // A line's cell as last read.
    struct TKeptCell {
        bool Read = false; // false: its read failed
        Variant Value;
        uint32_t Style = 0;
        QString BooleanCaption;
    };
    // What ReadLines kept: each line's cells, the captions, the column styles, the line count and
    // each row-set column's sum.
    QList<QList<TKeptCell>> FKeptLines;
    QStringList FKeptCaptions;
    QList<uint32_t> FKeptColumnStyles;
    int FFootCount = 0;
    QList<Variant> FFootSums;
    int FLineReads = 0;
    QMetaObject::Connection FFocusConnection;
};

} // namespace kv
