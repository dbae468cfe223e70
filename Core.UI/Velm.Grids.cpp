// The editable grid, its events and its cell editor.
#include "Core.UI/Velm.Grids.h"

#include "core/UIService.h"
#include "core/velm.ECS.h"
#include "core/velm.MsgBox.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QTimer>

#include <algorithm>

namespace kv {

namespace {

// Implements an editable grid over TVelmGridCore, with one line edit laid over the current cell.
// Keys and mouse move FCurrent and FAnchor, whose bounding rectangle is the selection, and
// UpdateEdit then loads and places the editor if CanEditShow agrees. Edited text goes back through
// UpdateText to the cell in FInplaceCol and FInplaceRow, where -1 means that no cell is loaded, so
// it has to be written before those indexes change. FGridState tells the mouse handlers, the
// scroll timer and the painting which drag is under way. TVelmCustomDrawGrid passes the virtual
// hooks on to optional callbacks.
constexpr int SelectTimerMs = 60;
constexpr int MoveLineWidth = 5;

// Backspace counts as text besides the printable characters, so it opens the editor too. The empty
// test must come first, as text[0] needs a character.
bool IsTextKey(const QString& text) {
    return !text.isEmpty() && (text[0] == u'\b' || text[0].isPrint());
}

} // namespace

// ---- the cell editor ----------------------------------------------------------------------

TVelmInplaceEdit::TVelmInplaceEdit(TVelmCustomGrid* grid) : QLineEdit(grid->viewport()), FGrid(grid) {
    // The edit is a child of the viewport, so its geometry is in viewport coordinates; UpdateEdit
    // converts the cell's rect for that reason.
    setFrame(false);
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    // Enter and the arrows move between the grid's cells, not between the form's controls.
    setProperty(OwnsNavigationKeysProperty, true);
    hide();
    // Each change by the user is written to the grid at once. FSettingText holds back the changes
    // made by code, which would otherwise be stored as if typed.
    connect(this, &QLineEdit::textChanged, this, Guarded([this] {
                if (!FSettingText) FGrid->UpdateText();
            }));
}

void TVelmInplaceEdit::SetTextQuietly(const QString& text) {
    // textChanged is emitted inside setText, so the flag only has to cover that call.
    FSettingText = true;
    setText(text);
    FSettingText = false;
}

void TVelmInplaceEdit::UpdateTextRect() {
    setTextMargins(2, 0, 2, 0);
}

void TVelmInplaceEdit::UpdateContents() {
    // Loading a cell passes through an empty text and a new mask; with the flag off, those steps
    // would be written into the cell.
    FSettingText = true;
    clear();
    setInputMask(FGrid->GetEditMask(FGrid->Col(), FGrid->Row()));
    setText(FGrid->GetEditText(FGrid->Col(), FGrid->Row()));
    const int limit = FGrid->GetEditLimit();
    // A limit of 0 or less leaves the length at 32767. UpdateEdit gives -1 the further meaning of
    // a read-only cell.
    setMaxLength(limit > 0 ? limit : 32767);
    FSettingText = false;
}

void TVelmInplaceEdit::Move(const QRect& rect) {
    // An empty rect hides the edit but keeps its cell and text, since the grid's FInplaceCol and
    // FInplaceRow are not touched.
    if (rect.isEmpty()) {
        hide();
        return;
    }
    setGeometry(rect);
    UpdateTextRect();
    show();
    // The focus is taken over from the grid alone, so an editor that is always shown does not
    // steal it from another control.
    if (FGrid->hasFocus()) setFocus(Qt::OtherFocusReason);
}

void TVelmInplaceEdit::HideEditor() {
    if (isHidden()) return;
    // Read before hide(), because Qt takes the focus away from a widget that is being hidden.
    const bool hadFocus = hasFocus();
    hide();
    if (hadFocus) FGrid->setFocus(Qt::OtherFocusReason);
    // PaintCell leaves out the focused cell while the editor covers it, so the uncovered area has
    // to be painted again.
    FGrid->viewport()->update(geometry());
}

bool TVelmInplaceEdit::event(QEvent* e) {
    // QWidget::event would use Tab to change the focus before keyPressEvent saw it, so with goTabs
    // the key is caught here. Accepting ShortcutOverride makes Qt deliver the key as an ordinary
    // key press instead of a shortcut.
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(e);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (tab && (FGrid->Options() & TVelmCustomGrid::goTabs) && !(key->modifiers() & Qt::AltModifier)) {
            if (e->type() == QEvent::KeyPress) keyPressEvent(key);
            e->accept();
            return true;
        }
    }
    return QLineEdit::event(e);
}

void TVelmInplaceEdit::keyPressEvent(QKeyEvent* e) {
    const Qt::KeyboardModifiers mods = e->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    // The caret at one end with no partial selection.
    const bool whole = !hasSelectedText() || selectedText().size() == text().size();
    // After selectAll the caret stands at the end. In a filled cell of an always-shown editor,
    // Right then leaves the cell at once, while Left first works within the text.
    const bool atLeft = cursorPosition() == 0 && whole;
    const bool atRight = cursorPosition() == text().size() && whole;
    const bool alwaysShow = FGrid->Options() & TVelmCustomGrid::goAlwaysShowEditor;
    switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Escape:
        // These keys go to the grid whatever the caret position, as a one-line edit has no use for
        // vertical movement.
        FGrid->GridKeyDown(e);
        e->accept();
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (!(mods & Qt::AltModifier)) {
            FGrid->GridKeyDown(e);
            e->accept();
            return;
        }
        break;
    case Qt::Key_Insert:
        // Insert with a modifier stays with the line edit, which may use it for the clipboard.
        if (mods == Qt::NoModifier) {
            FGrid->GridKeyDown(e);
            e->accept();
            return;
        }
        break;
    case Qt::Key_Left:
    case Qt::Key_Home:
        // An editor opened on demand keeps Left and Home for its caret. Only an always-shown one
        // hands them on, with Ctrl or at the left end.
        if (alwaysShow && (ctrl || atLeft)) {
            FGrid->GridKeyDown(e);
            e->accept();
            return;
        }
        break;
    case Qt::Key_Right:
    case Qt::Key_End:
        if (alwaysShow && (ctrl || atRight)) {
            FGrid->GridKeyDown(e);
            e->accept();
            return;
        }
        break;
    case Qt::Key_Delete:
        if (ctrl) {
            FGrid->GridKeyDown(e);
            e->accept();
            return;
        }
        break;
    case Qt::Key_F2:
        deselect();
        end(false);
        e->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        ToggleWholeSelection();
        e->accept();
        return;
    default: break;
    }
    const QString t = e->text();
    // Only printable characters are put to CanEditAcceptKey; Backspace and other control
    // characters go straight to the line edit.
    if (!t.isEmpty() && t[0].isPrint() && !FGrid->CanEditAcceptKey(t[0])) {
        QApplication::beep();
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

// Switches between the whole text selected and the caret at its end. A partial selection counts as
// not whole and grows to the full text.
void TVelmInplaceEdit::ToggleWholeSelection() {
    if (hasSelectedText() && selectedText().size() == text().size()) {
        deselect();
        end(false);
    } else {
        selectAll();
    }
}

void TVelmInplaceEdit::mousePressEvent(QMouseEvent* e) {
    // The first press of a double click may land on the grid and open the editor under the
    // pointer, so the second arrives here as a plain press. Inside the double-click interval it is
    // passed on as the grid's double click.
    if (e->button() == Qt::LeftButton && FClickTime.isValid() &&
        FClickTime.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval()) {
        // Cleared so that a third quick press is an ordinary click again.
        FClickTime.invalidate();
        FGrid->DblClick();
        e->accept();
        return;
    }
    QLineEdit::mousePressEvent(e);
}

void TVelmInplaceEdit::mouseDoubleClickEvent(QMouseEvent* e) {
    FGrid->DblClick();
    e->accept();
}

// ---- the grid -----------------------------------------------------------------------------

TVelmCustomGrid::TVelmCustomGrid(QWidget* parent) : TVelmGridCore(parent) {
    FTimer = new QTimer(this);
    FTimer->setInterval(SelectTimerMs);
    connect(FTimer, &QTimer::timeout, this, [this] { OnSelectTimer(); });
    // The connection is kept because the destructor has to cut it before the base classes are torn
    // down.
    FFocusConnection = connect(qApp, &QApplication::focusChanged, this,
                               Guarded([this](QWidget* old, QWidget* now) { FocusChanged(old, now); }));
    // Called from a constructor, this runs the version of this class and not an override further
    // down.
    Initialize();
    UpdateMargins();
}

TVelmCustomGrid::~TVelmCustomGrid() {
    // The focus leaves while QWidget's destructor runs, when this class is gone.
    disconnect(FFocusConnection);
}

bool TVelmCustomGrid::HasCoreOption(TCoreOption option) const {
    // Indexed by the value of TCoreOption, so the entries must stay in the order of that enum.
    static const TGridOption map[] = {goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine,
                                      goRowSizing,     goColSizing,     goTabs,     goThumbTracking};
    return FOptions.testFlag(map[option]);
}

void TVelmCustomGrid::SetOptions(TGridOptions value) {
    if (value == FOptions) return;
    // Selecting whole rows excludes the cell editor (see CanEditShow), so the always-shown option
    // is dropped before the options are stored.
    if (value & goRowSelect) value &= ~goAlwaysShowEditor;
    FOptions = value;
    setAttribute(Qt::WA_InputMethodEnabled, value & goEditing);
    // HideEditor still writes the pending text back. With goEditing on but goAlwaysShowEditor off,
    // an open editor is left as it is.
    if (!(value & goEditing))
        HideEditor();
    else if (value & goAlwaysShowEditor)
        ShowEditor();
    UpdateMargins();
    InvalidateGrid();
}

void TVelmCustomGrid::SetDefaultDrawing(bool value) {
    if (value == FDefaultDrawing) return;
    FDefaultDrawing = value;
    UpdateAllParts();
}

bool TVelmCustomGrid::TabStops(int32_t index) const {
    // An empty list means that each column is a Tab stop, so the list costs nothing until
    // SetTabStops is first used.
    if (FTabStops.isEmpty()) return true;
    return index >= 0 && index < FTabStops.size() ? FTabStops[index] : true;
}

void TVelmCustomGrid::SetTabStops(int32_t index, bool value) {
    if (index < 0 || index >= ColCount()) RaiseGridError(SGridIndexOutOfRange);
    // Filled with true on first use, which leaves the other columns the stops they were.
    if (FTabStops.isEmpty()) ResizeGridList(FTabStops, ColCount(), true);
    FTabStops[index] = value;
}

int TVelmCustomGrid::RowHeights(int32_t index) const {
    return RowExtent(index);
}

// The index is ignored: rows share one height, kept between one and four letter heights. With a
// letter height of 16, a value of 100 becomes 64 and 5 becomes 16.
void TVelmCustomGrid::SetRowHeights(int32_t, int value) {
    const int h = std::max(1, LetterHeight());
    SetDefaultRowHeight(std::clamp(value, h, 4 * h));
    InvalidateGrid();
}

void TVelmCustomGrid::Initialize() {
    TVelmGridCore::Initialize();
    // Anchor and current cell start out equal, so the selection is a single cell.
    FAnchor = FCurrent;
}

// FAnchor may lie on either side of FCurrent; the minimum and maximum put the corners in order.
TGridRect TVelmCustomGrid::Selection() const {
    return {std::min(FCurrent.X, FAnchor.X), std::min(FCurrent.Y, FAnchor.Y), std::max(FCurrent.X, FAnchor.X),
            std::max(FCurrent.Y, FAnchor.Y)};
}

// Sets both corners directly: SelectCell is not asked, the view does not scroll and the editor
// stays where it is.
void TVelmCustomGrid::SetSelection(const TGridRect& value) {
    const TGridRect old = Selection();
    FAnchor = value.TopLeft();
    FCurrent = value.BottomRight();
    InvalidateRect(old);
    InvalidateRect(Selection());
}

bool TVelmCustomGrid::IsCellSelected(int32_t ACol, int32_t ARow) const {
    const TGridRect s = Selection();
    return ACol >= s.Left && ACol <= s.Right && ARow >= s.Top && ARow <= s.Bottom;
}

// ---- current cell, anchor, scrolling ------------------------------------------------------

void TVelmCustomGrid::MoveCurrent(int32_t ACol, int32_t ARow, bool MoveAnchor, bool Show) {
    // SelectCell is asked last, with indexes already checked, and a refusal leaves everything
    // unchanged. The row has no upper test, as the sheet runs on below the data.
    if (ACol < 0 || ARow < 0 || ACol >= ColCount() || !SelectCell(ACol, ARow)) return;
    const TGridRect oldSel = Selection();
    const TGridCoord old = FCurrent;
    // Writes the text back and clears FEditorMode, so a following UpdateEdit shows nothing until
    // ShowEditor is called again.
    if (!(FOptions & goAlwaysShowEditor)) HideEditor();
    FCurrent = {ACol, ARow};
    if (FOptions & goRowSelect) {
        // Anchor in the last column and current cell in the first scrolling one make Selection
        // span the row: with five columns, one of them fixed, row 3 gives columns 1 to 4.
        FAnchor = {ColCount() - 1, ARow};
        FCurrent.X = FixedCols();
    } else if (MoveAnchor || !(FOptions & goRangeSelect)) {
        // Without goRangeSelect the anchor follows on each move. With it, MoveAnchor = false
        // stretches the selection from the old anchor.
        FAnchor = FCurrent;
    }
    if (Show) ClampInView(FCurrent);
    InvalidateRect(oldSel);
    InvalidateRect(Selection());
    InvalidateCell(old.X, old.Y);
    // The heading cells in row 0 and column 0 are repainted for the old and the new position, in
    // case their look depends on the current cell.
    if (old.X != FCurrent.X) InvalidateCell(old.X, 0);
    if (old.Y != FCurrent.Y) InvalidateCell(0, old.Y);
    InvalidateCell(FCurrent.X, FCurrent.Y);
    if (old.X != FCurrent.X) InvalidateCell(FCurrent.X, 0);
    if (old.Y != FCurrent.Y) InvalidateCell(0, FCurrent.Y);
}

void TVelmCustomGrid::MoveAnchor(TGridCoord anchor) {
    // Without range selection there is no separate anchor to drag, so the current cell moves
    // instead.
    if (!(FOptions & goRangeSelect)) {
        MoveCurrent(anchor.X, anchor.Y, true, true);
        return;
    }
    const TGridRect oldSel = Selection();
    FAnchor = anchor;
    if (FOptions & goRowSelect) FAnchor.X = ColCount() - 1;
    // Scrolls to the cell that was asked for, not to FAnchor, which row selection has just moved
    // to the last column; the view would otherwise jump sideways.
    ClampInView(anchor);
    InvalidateRect(oldSel);
    InvalidateRect(Selection());
}

void TVelmCustomGrid::FocusCell(int32_t ACol, int32_t ARow, bool MoveAnchor) {
    MoveCurrent(ACol, ARow, MoveAnchor, true);
    // Runs after the move, since the editor is loaded and placed from Col() and Row().
    UpdateEdit();
}

void TVelmCustomGrid::ScrollContent(TGridCoord) {
    // The distance is ignored and everything is repainted.
    UpdateAllParts();
}

void TVelmCustomGrid::TopLeftChanged() {
    // Keeps an open editor on its cell while the grid scrolls; only its place changes, not its
    // text.
    if (FInplaceEdit && FInplaceEdit->isVisible()) FInplaceEdit->Move(ClientToViewport(CellRect(Col(), Row())));
}

void TVelmCustomGrid::ColWidthsChanged() {
    TVelmGridCore::ColWidthsChanged();
    // The editor is fitted again once the base class has dealt with the new widths.
    UpdateEdit();
}

void TVelmCustomGrid::RowHeightsChanged() {
    TVelmGridCore::RowHeightsChanged();
    UpdateEdit();
}

void TVelmCustomGrid::SizeChanged(int32_t OldColCount, int32_t OldRowCount) {
    // New columns become Tab stops. An empty list stays empty, as it already stands for that.
    if (!FTabStops.isEmpty()) ResizeGridList(FTabStops, ColCount(), true);
    // Without this a removed column could stay inside the selection.
    FAnchor.X = std::min(FAnchor.X, ColCount() - 1);
    TVelmGridCore::SizeChanged(OldColCount, OldRowCount);
}

void TVelmCustomGrid::ColumnMoved(int32_t FromIndex, int32_t ToIndex) {
    // The Tab stop travels with its column.
    if (!FTabStops.isEmpty()) FTabStops.move(FromIndex, ToIndex);
    TVelmGridCore::ColumnMoved(FromIndex, ToIndex);
}

void TVelmCustomGrid::RowMoved(int32_t, int32_t) {}

// ---- editor -------------------------------------------------------------------------------

TVelmInplaceEdit* TVelmCustomGrid::CreateEditor() {
    return new TVelmInplaceEdit(this);
}

bool TVelmCustomGrid::CanEditShow() const {
    // FEditorMode is the wish to edit and the rest says whether it can be granted now. Without
    // goAlwaysShowEditor the grid must also be the active control.
    return (FOptions & goEditing) && !(FOptions & goRowSelect) && FEditorMode && isVisible() &&
           (IsActiveControl() || (FOptions & goAlwaysShowEditor));
}

// This and the hooks that follow are neutral defaults: all characters accepted, empty text and
// mask, nothing stored. A derived grid supplies the data.
bool TVelmCustomGrid::CanEditAcceptKey(QChar) {
    return true;
}

QString TVelmCustomGrid::GetEditText(int32_t, int32_t) {
    return QString();
}

QString TVelmCustomGrid::GetEditMask(int32_t, int32_t) {
    return QString();
}

void TVelmCustomGrid::SetEditText(int32_t, int32_t, const QString&) {}

TEditStyle TVelmCustomGrid::GetEditStyle(int32_t, int32_t) {
    return esSimple;
}

void TVelmCustomGrid::SetEditorMode(bool value) {
    if (!value) {
        HideEditor();
        return;
    }
    ShowEditor();
    if (FInplaceEdit && FInplaceEdit->isVisible()) {
        // UpdateEdit selects the whole text when it loads a cell; here the caret goes to the end
        // instead, so typing adds to the text.
        FInplaceEdit->deselect();
        FInplaceEdit->end(false);
    }
}

void TVelmCustomGrid::ShowEditor() {
    // Must be set before UpdateEdit, whose CanEditShow test reads it.
    FEditorMode = true;
    UpdateEdit();
}

void TVelmCustomGrid::HideEditor() {
    // HideEdit alone keeps FEditorMode, so the next UpdateEdit could bring the editor back.
    // Clearing it here ends the editing.
    FEditorMode = false;
    HideEdit();
}

void TVelmCustomGrid::ShowEditorChar(const QString& text) {
    ShowEditor();
    // The character is posted, so the editor gets it after the present key event is done. As the
    // text was just selected on loading, a printable one replaces it. Key code 0 makes the editor
    // go by the text alone. Qt deletes the posted event.
    if (FInplaceEdit && FInplaceEdit->isVisible())
        QCoreApplication::postEvent(FInplaceEdit, new QKeyEvent(QEvent::KeyPress, 0, Qt::NoModifier, text));
}

void TVelmCustomGrid::UpdateEdit() {
    if (!CanEditShow()) return;
    auto load = [this] {
        // The cell is noted before its contents load, because UpdateText writes to these indexes
        // and not to the current cell.
        FInplaceCol = Col();
        FInplaceRow = Row();
        FInplaceEdit->UpdateContents();
        // An edit limit of -1 marks the cell as read-only.
        FCanEditModify = GetEditLimit() != -1;
        FInplaceEdit->setReadOnly(!CanEditModify());
        FInplaceEdit->selectAll();
    };
    // The editor is created at the first need and then reused for each cell.
    if (!FInplaceEdit) {
        FInplaceEdit = CreateEditor();
        FInplaceEdit->setFont(font());
        load();
    } else if (FInplaceCol != Col() || FInplaceRow != Row()) {
        // Stores the old cell's text before load() overwrites it. It also hands the focus back to
        // the grid, from which Move takes it again.
        HideEdit();
        load();
    }
    FInplaceEdit->Move(ClientToViewport(CellRect(Col(), Row())));
}

void TVelmCustomGrid::UpdateText() {
    // Runs on each change and again from HideEdit, so SetEditText may get the same text more than
    // once for a cell.
    if (FInplaceEdit && FInplaceCol != -1 && FInplaceRow != -1)
        SetEditText(FInplaceCol, FInplaceRow, FInplaceEdit->text());
}

void TVelmCustomGrid::HideEdit() {
    if (!FInplaceEdit) return;
    // The text must be written while the indexes still name its cell. Setting them to -1 then
    // makes the next UpdateEdit reload, even for the same cell.
    if (FInplaceCol != -1) UpdateText();
    FInplaceCol = -1;
    FInplaceRow = -1;
    FInplaceEdit->HideEditor();
}

void TVelmCustomGrid::InvalidateEditor() {
    // Forgetting the cell first keeps HideEdit from storing the text, so the editor is reloaded
    // from the grid and what it held is dropped.
    FInplaceCol = -1;
    FInplaceRow = -1;
    UpdateEdit();
}

void TVelmCustomGrid::FocusChanged(QWidget* old, QWidget* now) {
    // The editor is a descendant of the grid, so focus passing between the two does not count as
    // leaving.
    auto inside = [this](QWidget* w) { return w && (w == this || isAncestorOf(w)); };
    const bool editorShown = FInplaceEdit && FInplaceEdit->isVisible();
    // Happens before the early return below, because the focus may have come from inside the grid.
    if (now == this && editorShown) FInplaceEdit->setFocus(Qt::OtherFocusReason); // typing goes on there
    if (inside(old) == inside(now)) return;
    InvalidateCell(Col(), Row());
    if (inside(now)) {
        UpdateEdit(); // getting the focus reloads the editor
    } else if (!(FOptions & goAlwaysShowEditor)) {
        HideEditor();
    }
}

void TVelmCustomGrid::inputMethodEvent(QInputMethodEvent* e) {
    // A composition typed on the grid opens the editor, which takes it from there.
    if ((FOptions & goEditing) && !(FInplaceEdit && FInplaceEdit->isVisible())) ShowEditor();
    if (FInplaceEdit && FInplaceEdit->isVisible()) {
        // Sent directly, not posted, since the event belongs to the caller and is gone after this
        // call.
        QCoreApplication::sendEvent(FInplaceEdit, e);
        return;
    }
    TVelmGridCore::inputMethodEvent(e);
}

void TVelmCustomGrid::changeEvent(QEvent* e) {
    TVelmGridCore::changeEvent(e);
    if (e->type() == QEvent::FontChange && FInplaceEdit) FInplaceEdit->setFont(font());
}

// ---- keys ---------------------------------------------------------------------------------

void TVelmCustomGrid::PrepareNavigation(TGridNavigation& g) const {
    // The base class fills in the geometry first; the lines below add what only this grid knows.
    TVelmGridCore::PrepareNavigation(g);
    g.RowSelect = FOptions & goRowSelect;
    g.EditorKey = true;
    // Left empty without a list, which the key table reads as each column being a stop.
    if (!FTabStops.isEmpty()) g.TabStop = [this](int32_t col) { return TabStops(col); };
}

void TVelmCustomGrid::KeyDown(QKeyEvent* e) {
    TVelmGridCore::KeyDown(e);
    const QString text = e->text();
    const bool plain = !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    // Enter opens or closes the editor. With goAlwaysShowEditor it changes nothing here and is
    // merely accepted.
    if (text == u"\r") {
        if (!(FOptions & goAlwaysShowEditor)) {
            if (FInplaceEdit && FInplaceEdit->isVisible()) HideEditor();
            else ShowEditor();
        }
        e->accept();
    } else if ((FOptions & goEditing) && plain && IsTextKey(text)) {
        // Typing on a cell starts editing with that character. Ctrl and Alt combinations are left
        // out, as they are commands and not text.
        ShowEditorChar(text);
        e->accept();
    }
}

// ---- mouse --------------------------------------------------------------------------------

void TVelmCustomGrid::DblClick() {
    if (OnDblClick) OnDblClick();
}

void TVelmCustomGrid::MouseDown(QMouseEvent* e, QPoint client, bool doubleClick) {
    // Stores and hides the edit before the click moves anything, yet leaves FEditorMode as it was.
    HideEdit();
    setFocus(Qt::MouseFocusReason);
    if (!IsActiveControl()) return;
    if (e->button() != Qt::LeftButton) return;
    // Starts the time that the editor's mousePressEvent checks, so a second click landing on the
    // editor still counts as a double click.
    if (FInplaceEdit) FInplaceEdit->SetClickTime();
    if (doubleClick) {
        DblClick();
        return;
    }
    // Comes before the cell lookup, so a press that starts sizing neither selects a cell nor drags
    // a column.
    if (TryStartSizing(client)) return;
    const TGridCoord cell = MouseCoord(client.x(), client.y());
    if (cell.X < 0) return;
    if (cell.X >= FixedCols() && cell.Y >= FixedRows()) {
        if (FOptions & goEditing) {
            if (cell == FCurrent) {
                // A click on the current cell opens the editor and puts the caret under the
                // pointer, in place of the full selection made on loading.
                ShowEditor();
                if (FInplaceEdit && FInplaceEdit->isVisible()) {
                    FInplaceEdit->deselect();
                    FInplaceEdit->setCursorPosition(
                        FInplaceEdit->cursorPositionAt(FInplaceEdit->mapFrom(this, e->position().toPoint())));
                }
            } else {
                // A click on another cell only moves there. MoveCurrent has closed the editor
                // unless goAlwaysShowEditor is set, so UpdateEdit shows it just in that case.
                MoveCurrent(cell.X, cell.Y, true, true);
                UpdateEdit();
            }
            if (OnClick) OnClick();
        } else {
            // Without editing, the press starts a drag selection. The timer scrolls while the
            // pointer is held outside, and OnClick waits for MouseUp.
            FGridState = gsSelecting;
            FTimer->start();
            if (e->modifiers() & Qt::ShiftModifier) MoveAnchor(cell);
            else MoveCurrent(cell.X, cell.Y, true, true);
        }
        return;
    }
    if ((FOptions & goColMoving) && cell.Y < FixedRows() && cell.X >= FixedCols()) {
        int32_t origin = cell.X, destination = cell.X;
        // The hook may refuse the drag or change both indexes, so they are stored only afterwards.
        if (!BeginColumnDrag(origin, destination, client)) return;
        FGridState = gsColMoving;
        FMoveIndex = origin;
        FMovePos = destination;
        FTimer->start();
        InvalidateClientRect(MoveLineRect());
    }
}

QRect TVelmCustomGrid::MoveLineRect() const {
    // The drop line: at the right edge of the place when moving right, else at its left edge.
    const QRect cell = CellRect(FMovePos, 0);
    if (cell.isEmpty()) return QRect();
    // With a cell at 100 of width 50, right() is 149: moving right puts the line's centre at 150
    // and the rect at 148 to 152.
    const int x = FMovePos > FMoveIndex ? cell.right() + 1 : cell.left();
    return QRect(x - MoveLineWidth / 2, 0, MoveLineWidth, GridHeight());
}

void TVelmCustomGrid::MouseMove(QMouseEvent* e, QPoint client) {
    switch (FGridState) {
    case gsSelecting: {
        TGridDrawInfo info;
        CalcDrawInfo(info);
        const TGridCoord cell = MouseCoord(client.x(), client.y());
        // Accepts cells up to the partly shown one after the last full cell. Going further is left
        // to the timer, which scrolls at a steady rate instead of with each mouse event.
        if (cell.X >= FixedCols() && cell.Y >= FixedRows() && cell.X <= info.Horz.LastFullVisibleCell + 1 &&
            cell.Y <= info.Vert.LastFullVisibleCell + 1)
            MoveAnchor(cell);
        return;
    }
    case gsColMoving: {
        TGridDrawInfo info;
        CalcDrawInfo(info);
        int32_t col = AxisCellAt(info.Horz, client.x());
        if (col < FixedCols() || col < 0) return;
        int32_t origin = FMoveIndex;
        // The hook may turn down the place or change `col`, and the line then stays or goes where
        // the hook says.
        if (col != FMovePos && CheckColumnDrag(origin, col, client)) {
            // MoveLineRect depends on FMovePos, so the old line must be invalidated before the
            // change and the new one after it.
            InvalidateClientRect(MoveLineRect());
            FMovePos = col;
            InvalidateClientRect(MoveLineRect());
        }
        return;
    }
    default: TVelmGridCore::MouseMove(e, client);
    }
}

void TVelmCustomGrid::MouseUp(QMouseEvent* e, QPoint client) {
    const TGridState state = FGridState;
    FTimer->stop();
    switch (state) {
    case gsSelecting:
        // Takes in the final pointer position, and needs FGridState to be still gsSelecting.
        MouseMove(e, client);
        // Reset before OnClick, so a handler finds the drag already finished.
        FGridState = gsNormal;
        if (OnClick) OnClick();
        break;
    case gsColSizing:
    case gsRowSizing: EndSizing(); break;
    case gsColMoving: {
        // Erases the drop line while FMovePos still tells where it is.
        InvalidateClientRect(MoveLineRect());
        FGridState = gsNormal;
        int32_t origin = FMoveIndex, destination = FMovePos;
        if (EndColumnDrag(origin, destination, client) && origin != destination) MoveColumn(origin, destination);
        break;
    }
    default: break;
    }
    FGridState = gsNormal;
}

void TVelmCustomGrid::OnSelectTimer() {
    if (FGridState != gsSelecting && FGridState != gsColMoving) {
        FTimer->stop();
        return;
    }
    TGridDrawInfo info;
    CalcDrawInfo(info);
    const QPoint p = HitTest();
    // With FixedBoundary 20 and GridBoundary 300, x = 10 gives -1, 150 gives 0 and 300 gives 1.
    // The fixed cells thus count as being before the view.
    const int dx = p.x() < info.Horz.FixedBoundary ? -1 : p.x() >= info.Horz.GridBoundary ? 1 : 0;
    const int dy = p.y() < info.Vert.FixedBoundary ? -1 : p.y() >= info.Vert.GridBoundary ? 1 : 0;
    // A column drag scrolls sideways only, so its vertical distance is ignored.
    if (dx != 0 || (dy != 0 && FGridState == gsSelecting)) TimedScroll(dx, FGridState == gsSelecting ? dy : 0);
}

void TVelmCustomGrid::TimedScroll(int dx, int dy) {
    auto clampCol = [this](int32_t c) { return std::clamp(c, FixedCols(), ColCount() - 1); };
    if (FGridState == gsColMoving) {
        // CalcMaxTopLeft stops the scrolling once the last column is in view.
        const int32_t left = std::clamp(LeftCol() + dx, FixedCols(), CalcMaxTopLeft({ColCount() - 1, 0}).X);
        if (left != LeftCol()) MoveTopLeft(left, TopRow());
        TGridDrawInfo info;
        // Computed after the scroll, because the drop position below is the last full column of
        // the new view.
        CalcDrawInfo(info);
        InvalidateClientRect(MoveLineRect());
        FMovePos = clampCol(dx < 0 ? LeftCol() : info.Horz.LastFullVisibleCell);
        InvalidateClientRect(MoveLineRect());
        return;
    }
    // The selection's edge goes one cell past what is shown, so the grid scrolls each tick.
    TGridDrawInfo info;
    CalcDrawInfo(info);
    // Without range selection MoveAnchor moves the current cell, so the step has to start there.
    const TGridCoord from = (FOptions & goRangeSelect) ? FAnchor : FCurrent;
    auto step = [](int32_t at, int d, int32_t first, int32_t last) {
        // With 9 as the last full column, a start at 5 and d = 1 give 10; MoveAnchor scrolls that
        // into view and the next tick goes on from there. Backwards, with 3 as the first column
        // shown, the result is 2.
        return d > 0 ? std::max(at, last) + 1 : d < 0 ? std::min(at, first) - 1 : at;
    };
    const TGridCoord to{clampCol(step(from.X, dx, LeftCol(), info.Horz.LastFullVisibleCell)),
                        std::clamp(step(from.Y, dy, TopRow(), info.Vert.LastFullVisibleCell), FixedRows(),
                                   std::max(FixedRows(), Get_RowCount() - 1))};
    // At the end of the grid the clamped target equals the start, and there is nothing to move or
    // repaint.
    if (!(to == from)) MoveAnchor(to);
}

// The three drag hooks allow everything by default. Refusing here prevents the drag, in
// CheckColumnDrag it keeps the last place, and in EndColumnDrag it drops the move. The indexes are
// passed by reference, so an override can redirect them.
bool TVelmCustomGrid::BeginColumnDrag(int32_t&, int32_t&, QPoint) {
    return true;
}

bool TVelmCustomGrid::CheckColumnDrag(int32_t&, int32_t&, QPoint) {
    return true;
}

bool TVelmCustomGrid::EndColumnDrag(int32_t&, int32_t&, QPoint) {
    return true;
}

// ---- painting -----------------------------------------------------------------------------

void TVelmCustomGrid::PaintGrid(QPainter& canvas, const QRect& clip) {
    // The colours are looked up once for each paint and reused by PaintCell. They are assigned by
    // position, so their order must match TCellColors.
    FCellColors = {ToQColor(clHighlight),
                   ToQColor(clSystemColor | COLOR_HIGHLIGHTTEXT),
                   ToQColor(FixedColor()),
                   ToQColor(Color()),
                   ToQColor(clWindowText),
                   ToQColor(clSystemColor | COLOR_BTNHIGHLIGHT),
                   ToQColor(clSystemColor | COLOR_BTNSHADOW)};
    TVelmGridCore::PaintGrid(canvas, clip);
}

void TVelmCustomGrid::PaintCell(int32_t ACol, int32_t ARow, const QRect& rect, TGridDrawState state) {
    QPainter& canvas = *Canvas();
    const bool focused = ACol == FCurrent.X && ARow == FCurrent.Y && IsActiveControl();
    if (focused) state |= gdFocused;
    // Fixed cells are left out even where a selection set from code covers them.
    if (!(state & gdFixed) && IsCellSelected(ACol, ARow)) state |= gdSelected;
    // The editor shows the cell it edits.
    if (focused && (FOptions & goEditing) && FEditorMode && FInplaceEdit && FInplaceEdit->isVisible()) return;
    TPenFontKeeper keeper(canvas);
    const TCellColors& colors = FCellColors;
    if (FDefaultDrawing) {
        // The focused cell keeps the plain background inside a selection, which makes it stand
        // out, unless goDrawFocusSelected or goRowSelect is set.
        if ((state & gdSelected) && (!focused || (FOptions & (goDrawFocusSelected | goRowSelect)))) {
            canvas.fillRect(rect, colors.Highlight);
            keeper.SetPen(colors.HighlightText);
        } else {
            canvas.fillRect(rect, state & gdFixed ? colors.Fixed : colors.Cell);
            keeper.SetPen(colors.Text);
        }
    }
    // Comes after the background and before the edges and focus frame, so the cell's own drawing
    // cannot cover those.
    DrawCell(ACol, ARow, rect, state);
    if (!FDefaultDrawing) return;
    if (state & gdFixed) {
        // A raised inner edge.
        if (FOptions & goFixedVertLine) {
            canvas.fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), colors.Light);
            canvas.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), colors.Shadow);
        }
        if (FOptions & goFixedHorzLine) {
            canvas.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), colors.Light);
            canvas.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), colors.Shadow);
        }
    }
    const bool editorAlways = (FOptions & goEditing) && (FOptions & goAlwaysShowEditor);
    // With row selection the frame is drawn around the whole row in PaintOverlay, not around a
    // single cell.
    if (focused && !editorAlways && !(FOptions & goRowSelect)) DrawFocusRect(rect);
}

void TVelmCustomGrid::PaintOverlay(const TGridDrawInfo& info) {
    TVelmGridCore::PaintOverlay(info);
    QPainter& canvas = *Canvas();
    if ((FOptions & goRowSelect) && IsActiveControl()) {
        const TGridRect s = Selection();
        const QRect r = BoxRect(s.Left, s.Top, s.Right, s.Bottom);
        if (!r.isEmpty()) DrawFocusRect(r.translated(ColOffset(), 0)); // painted in scrolled terms
    }
    if (FGridState == gsColMoving) {
        const QRect line = MoveLineRect();
        if (line.isEmpty()) return;
        TPainterStateSaver saver(canvas);
        canvas.setPen(QPen(Qt::black, MoveLineWidth, Qt::DotLine, Qt::FlatCap));
        // The pen is centred on its line, so x is the middle of the strip: a strip from 148 to 152
        // is drawn at 150.
        const int x = line.left() + MoveLineWidth / 2;
        canvas.drawLine(x, 0, x, info.Vert.GridBoundary);
    }
}

void TVelmCustomGrid::DrawFoot(int32_t ACol, const QRect& ARect, TGridDrawState) {
    QPainter& canvas = *Canvas();
    TPainterStateSaver saver(canvas);
    canvas.setBrush(Qt::NoBrush);
    // QPainter's drawRect with a one-pixel pen covers one pixel more than the rect's width and
    // height, hence the -1.
    canvas.drawRect(ARect.adjusted(0, 0, -1, -1));
    DrawFocusRect(ARect.adjusted(1, 1, -1, -1));
    QRect text = ARect.adjusted(3, 3, -3, -3);
    DrawTextFlags(canvas, text, QString::number(ACol), DT_LEFT | DT_SINGLELINE);
}

// ---- events -------------------------------------------------------------------------------

QString TVelmCustomDrawGrid::GetEditText(int32_t ACol, int32_t ARow) {
    QString value;
    // Without a handler the cell reads as empty text; the mask below works the same way.
    if (OnGetEditText) OnGetEditText(ACol, ARow, value);
    return value;
}

QString TVelmCustomDrawGrid::GetEditMask(int32_t ACol, int32_t ARow) {
    QString value;
    if (OnGetEditMask) OnGetEditMask(ACol, ARow, value);
    return value;
}

void TVelmCustomDrawGrid::SetEditText(int32_t ACol, int32_t ARow, const QString& Value) {
    if (OnSetEditText) OnSetEditText(ACol, ARow, Value);
}

void TVelmCustomDrawGrid::ColumnMoved(int32_t FromIndex, int32_t ToIndex) {
    // The base class runs first, so the handler already sees the Tab stops in their new order.
    TVelmCustomGrid::ColumnMoved(FromIndex, ToIndex);
    if (OnColumnMoved) OnColumnMoved(FromIndex, ToIndex);
}

void TVelmCustomDrawGrid::DrawCell(int32_t ACol, int32_t ARow, const QRect& ARect, TGridDrawState AState) {
    // Without a handler the cell shows only the background and edges that PaintCell gives it.
    if (OnDrawCell) OnDrawCell(ACol, ARow, ARect, AState);
}

void TVelmCustomDrawGrid::RowMoved(int32_t FromIndex, int32_t ToIndex) {
    TVelmCustomGrid::RowMoved(FromIndex, ToIndex);
    if (OnRowMoved) OnRowMoved(FromIndex, ToIndex);
}

bool TVelmCustomDrawGrid::SelectCell(int32_t ACol, int32_t ARow) {
    // Selection is allowed unless the handler clears the flag. MoveCurrent asks before it changes
    // anything, so a refusal leaves the old cell and editor in place.
    bool can = true;
    if (OnSelectCell) OnSelectCell(ACol, ARow, can);
    return can;
}

void TVelmCustomDrawGrid::TopLeftChanged() {
    // An open editor has already followed the scroll when the handler is called.
    TVelmCustomGrid::TopLeftChanged();
    if (OnTopLeftChanged) OnTopLeftChanged();
}

} // namespace kv
