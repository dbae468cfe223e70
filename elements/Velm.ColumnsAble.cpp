// The column model: header clicks, visible positions, the saved layout and the column menu.
#include "elements/Velm.ColumnsAble.h"

#include "core/SysUtils.h"
#include "core/Velm.Prog.h"
#include "core/velm.HoldMenu.h"

#include <QAction>

#include <algorithm>

namespace kv {

namespace {

// Get_AttrValue joins its lists with this break and LayoutLines splits on it, so a change here
// must suit both directions and the layouts already stored.
const QString LineBreak = QStringLiteral("\r\n");

// The lines of a saved list. Every entry counts, an empty last one too, so that a list whose
// last column has no display caption comes back whole.
QStringList LayoutLines(const QString& Text) {
    // An empty text gives one empty entry, which is right for a single column without a display
    // caption, and a lone break gives two.
    return Text.split(LineBreak);
}

} // namespace

QString ShownCaption(const TCellColumn& Column) {
    return Column.DispCaption.isEmpty() ? Column.Caption : Column.DispCaption;
}

// Puts the column items of the menu into the order the view shows. DisplayOrder[p] is the visible
// position shown at place p, and hidden columns keep their slots. With columns A, B, C, D, B
// hidden and DisplayOrder 2, 0, 1, visible is 0, 2, 3 and the items become D, B, A, C.
HRESULT InitColumnMenu(IColumnsAble* Columns, QList<QAction*>& Items, const QList<int>& DisplayOrder) {
    const int first = int(Items.size());
    // Runs before the columns are read, because Init may be what loads them. The reordering below
    // counts on one item per column, appended from first on in array order.
    const HRESULT result = Columns->Init(Items);
    const TCellColumns columns = Columns->Get_AllCellCounms();
    QList<int> visible; // the array index of each visible position
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].Visible) visible << i;
    // DisplayOrder has to be a permutation of 0..n-1. A gap, a duplicate or a wrong length leaves
    // the menu in array order, still with the result of Init.
    QList<int> sorted = DisplayOrder;
    std::sort(sorted.begin(), sorted.end());
    for (int p = 0; p < sorted.size(); ++p)
        if (sorted[p] != p) return result;
    if (sorted.size() != visible.size() || Items.size() < first + columns.size()) return result;
    // A copy, since the loop writes into the slots it would otherwise still have to read from.
    const QList<QAction*> before = Items.mid(first, columns.size());
    for (int p = 0; p < visible.size(); ++p)
        Items[first + visible[p]] = before[visible[DisplayOrder[p]]];
    return result;
}

void SwapCellColumns(TCellColumns& Columns, int Index1, int Index2) {
    Columns.swapItemsAt(Index1, Index2);
}

// Returns false at the first line that is not a number; Values then holds the numbers read before
// it.
bool LinesToIntegers(const QString& Text, QList<int>& Values) {
    Values.clear();
    // Handled apart because splitting an empty text gives one empty line, which would fail as a
    // number instead of meaning an empty list.
    if (Text.isEmpty()) return true;
    for (const QString& line : LayoutLines(Text)) {
        int value = 0;
        if (!TryStrToInt(line, value)) return false;
        Values.append(value);
    }
    return true;
}

// The slot is handed out by reference so that a dialog can be put in from elsewhere. While it is
// empty, DesignColumns returns 1 and no dialog is shown.
TColumnDesignDialog& ColumnDesignDialogSlot() {
    static TColumnDesignDialog Slot;
    return Slot;
}

TColumnsAbleOp::TColumnsAbleOp(IInterface* Controller) : TContainedObject(Controller) {}
TColumnsAbleOp::~TColumnsAbleOp() = default;

QString TColumnsAbleOp::Get_ColumnModeCaption() {
    return u"列模式"_qs;
}

// A list that is not empty counts as initialized, so IniTCellColumns will not replace it with the
// saved or default columns. An empty one leaves the flag as it was.
void TColumnsAbleOp::Set_AllCellCounms(const TCellColumns& Columns) {
    FAllCellColumns = Columns;
    if (!Columns.isEmpty()) FCellColumnsInited = true;
}

bool TColumnsAbleOp::Get_ColumnVisible(int Index) {
    return Index >= 0 && Index < FAllCellColumns.size() && FAllCellColumns[Index].Visible;
}

void TColumnsAbleOp::Set_ColumnVisible(int Index, bool Visible) {
    if (Index >= 0 && Index < FAllCellColumns.size()) FAllCellColumns[Index].Visible = Visible;
}

// Turns a position among the visible columns into an array index by counting past the hidden ones.
// With the middle one of three columns hidden, position 1 gives 2 and position 2 gives -1.
int TColumnsAbleOp::Get_SequenceCounmIndex(int VisibleIndex) {
    if (VisibleIndex < 0) return -1;
    int visible = 0;
    for (int i = 0; i < FAllCellColumns.size(); ++i) {
        if (!FAllCellColumns[i].Visible) continue;
        if (visible == VisibleIndex) return i;
        ++visible;
    }
    return -1;
}

TCellColumn TColumnsAbleOp::Get_SequenceCellColumn(int VisibleIndex) {
    const int index = Get_SequenceCounmIndex(VisibleIndex);
    return index < 0 ? TCellColumn{} : FAllCellColumns[index];
}

// An unknown position answers 0, which is also a valid absolute index; a caller that must tell
// them apart asks Get_SequenceCounmIndex, which gives -1.
int TColumnsAbleOp::Get_AbsolteCounmIndex(int VisibleIndex) {
    const int index = Get_SequenceCounmIndex(VisibleIndex);
    return index < 0 ? 0 : FAllCellColumns[index].AbsoluteIndex;
}

// FSortIndex is an absolute index, so it is matched against AbsoluteIndex and not the array
// position, which changes when columns are moved. A hidden sort column gives -1.
int TColumnsAbleOp::GetVisibleSortIndex() {
    if (FSortIndex < 0 || FSortIndex >= FAllCellColumns.size()) return -1;
    int visible = 0;
    for (const TCellColumn& column : FAllCellColumns) {
        if (!column.Visible) continue;
        if (column.AbsoluteIndex == FSortIndex) return visible;
        ++visible;
    }
    return -1;
}

// FSortSequence keeps the chosen columns with the latest first, and choosing the first one again
// turns the direction round. Choosing 2, 2, 5 gives up, down, up and leaves 5, 2. Earlier entries
// are not removed, so choosing 2 once more gives 2, 5, 2.
void TColumnsAbleOp::SetSortIndex(int AbsoluteIndex) {
    FSortIndex = AbsoluteIndex;
    if (FSortSequence.isEmpty()) {
        FSortSequence.append(AbsoluteIndex);
        FSortDirection = updUp;
    } else if (FSortSequence.first() == AbsoluteIndex) {
        FSortDirection = FSortDirection == updUp ? updDown : updUp;
    } else {
        FSortDirection = updUp;
        FSortSequence.prepend(AbsoluteIndex);
    }
}

void TColumnsAbleOp::SetVisibleSortIndex(int VisibleIndex) {
    const int index = Get_SequenceCounmIndex(VisibleIndex);
    if (index >= 0) SetSortIndex(FAllCellColumns[index].AbsoluteIndex);
}

QString TColumnsAbleOp::GetSumCaption() {
    for (const TCellColumn& column : FAllCellColumns)
        if (column.AbsoluteIndex == FDefaultSumColumnIndex) return column.Caption;
    return u"合计"_qs;
}

int TColumnsAbleOp::Get_VisibleCount() {
    return int(std::count_if(FAllCellColumns.cbegin(), FAllCellColumns.cend(),
                             [](const TCellColumn& column) { return column.Visible; }));
}

QString TColumnsAbleOp::Get_VisibleCaption(int VisibleIndex) {
    const int index = Get_SequenceCounmIndex(VisibleIndex);
    return index < 0 ? QString() : ShownCaption(FAllCellColumns[index]);
}

void TColumnsAbleOp::ShowAll() {
    for (TCellColumn& column : FAllCellColumns) column.Visible = true;
}

// Loading, saving and deleting a layout all go through this key. The controller's own unique
// string comes first; without it the key is the parent's class name followed by its IID.
QString TColumnsAbleOp::Get_SaveKey() {
    if (const Ref<IColumnUniqueElement> unique = Supports<IColumnUniqueElement>(Controller()))
        return unique->Get_ColumnUniqueString();
    if (const Ref<IParentUniqueElement> parent = Supports<IParentUniqueElement>(Controller()))
        return ClassNameOf(parent->Get_ElementClass()) + parent->IID().ToString();
    return {};
}

Ref<IProgramOption> TColumnsAbleOp::Options() {
    IProgram* prog = GetProgram();
    return prog ? prog->Get_Option() : Ref<IProgramOption>();
}

// Without options or a stored text the columns stay untouched. Past that point they are rebuilt
// from the defaults, even when the result is S_FALSE.
HRESULT TColumnsAbleOp::LoadSavedLayout() {
    const Ref<IProgramOption> options = Options();
    if (!options) return S_FALSE;
    QString text;
    if (!options->GetColumnOption(Get_SaveKey(), text)) return S_FALSE;
    // The stored sequence is a permutation of the default columns, and their captions come from
    // the defaults too, so these must be in place before the text is applied.
    const HRESULT defaults = IniTCellColumnsWithDefault();
    if (defaults != S_OK) return defaults;
    // Set_AttrValue raises this flag while the text is applied; it is cleared first so that an
    // earlier load cannot count for this one.
    FSequenceParsed = false;
    if (!FTagXmlOp) FTagXmlOp = std::make_unique<TTagXmlOp>(static_cast<IXmlAttrObject*>(this));
    FTagXmlOp->Set_XMLValue(text);
    return FSequenceParsed ? S_OK : S_FALSE;
}

void TColumnsAbleOp::SaveLayout() {
    const Ref<IProgramOption> options = Options();
    if (!options) return;
    if (!FTagXmlOp) FTagXmlOp = std::make_unique<TTagXmlOp>(static_cast<IXmlAttrObject*>(this));
    options->SetColumnOption(Get_SaveKey(), FTagXmlOp->Get_XMLValue());
}

HRESULT TColumnsAbleOp::IniTCellColumnsWithSaved() {
    const HRESULT result = LoadSavedLayout();
    // A load that fails also clears the flag, so the next IniTCellColumns builds the columns anew.
    FCellColumnsInited = result == S_OK;
    return result;
}

// Tries the saved layout, then the defaults. If neither gives S_OK, for example because the source
// has no columns yet, the flag stays false and a later call tries again.
HRESULT TColumnsAbleOp::IniTCellColumns() {
    if (FCellColumnsInited) return S_OK;
    if (IniTCellColumnsWithSaved() == S_OK) return S_OK;
    const HRESULT result = IniTCellColumnsWithDefault();
    FCellColumnsInited = result == S_OK;
    return result;
}

// Removes the stored layout; the columns in memory stay as they are.
int TColumnsAbleOp::ClearCellColumnsOption() {
    if (const Ref<IProgramOption> options = Options()) options->DeleteColumnOption(Get_SaveKey());
    return 1;
}

// Direction 0 loads the saved layout and 1 stores the current one; other values do nothing and
// give S_FALSE.
HRESULT TColumnsAbleOp::Synchronization(int Direction, IProgressTaskCallback*) {
    if (Direction == 0) return IniTCellColumnsWithSaved();
    if (Direction == 1) {
        SaveLayout();
        return S_OK;
    }
    return S_FALSE;
}

QString TColumnsAbleOp::Get_TagName() {
    return u"ColumnsAble"_qs;
}

// The positions must match the case numbers in Get_AttrValue and Set_AttrValue.
QString TColumnsAbleOp::Get_AttrName(int Index) {
    static const QString names[] = {u"AbsoluteIndexSequence"_qs, u"DisplayCaptions"_qs, u"Captions"_qs,
                                    u"VisibleSet"_qs};
    return Index >= 0 && Index < 4 ? names[Index] : QString();
}

Variant TColumnsAbleOp::Get_AttrValue(int Index) {
    QStringList lines;
    switch (Index) {
    case 0:
        for (const TCellColumn& column : FAllCellColumns) lines << QString::number(column.AbsoluteIndex);
        return lines.join(LineBreak);
    case 1:
        for (const TCellColumn& column : FAllCellColumns) lines << column.DispCaption;
        return lines.join(LineBreak);
    case 2:
        for (const TCellColumn& column : FAllCellColumns) lines << column.Caption;
        return lines.join(LineBreak);
    // Bit i stands for array position i, so columns 0 and 2 visible give 5. The value goes out as
    // a signed int, negative when position 31 is visible, and is turned back to unsigned on
    // reading.
    case 3: {
        uint32_t bits = 0;
        for (int i = 0; i < std::min<int>(32, FAllCellColumns.size()); ++i)
            if (FAllCellColumns[i].Visible) bits |= 1u << i;
        return int(int32_t(bits));
    }
    default:
        return {};
    }
}

// Display captions and visible bits are stored by position in the saved order, so the sequence has
// to be applied before them. Captions (2) are written but not read back; they stay those of the
// defaults.
void TColumnsAbleOp::Set_AttrValue(int Index, const Variant& Value) {
    if (Value.IsEmpty()) return; // the tag is missing: that part stays
    const QString text = Value.ToString();
    const int count = FAllCellColumns.size();
    switch (Index) {
    case 0: {
        QList<int> order;
        if (!LinesToIntegers(text, order)) return;
        // Raised once the numbers are readable, before the length and permutation tests. A
        // sequence that fails those tests leaves the default order, and LoadSavedLayout still
        // gives S_OK.
        FSequenceParsed = true;
        if (order.size() != count) return;
        QList<int> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < count; ++i)
            if (sorted[i] != i) return;
        // Copied because the loop overwrites the array it picks from. Order 2, 0, 1 over A, B, C
        // gives C, A, B.
        const TCellColumns defaults = FAllCellColumns;
        for (int i = 0; i < count; ++i) FAllCellColumns[i] = defaults[order[i]];
        return;
    }
    case 1: {
        const QStringList lines = LayoutLines(text);
        if (lines.size() != count) return;
        for (int i = 0; i < count; ++i) FAllCellColumns[i].DispCaption = lines[i];
        return;
    }
    case 3: {
        int bits = 0;
        if (!TryStrToInt(text, bits)) return;
        // The test of i comes first because shifting a 32-bit value by 32 or more is undefined;
        // positions from 32 on become hidden.
        for (int i = 0; i < count; ++i) FAllCellColumns[i].Visible = i < 32 && (uint32_t(bits) >> i & 1u);
        return;
    }
    default:
        return;
    }
}

// A viewer is handled by the first interface it supports, in the order cell, grid, html, preview.
// OnlyCellAndHtml leaves out the previews; grids are still reloaded.
void TColumnsAbleOp::ReloadColumnViews(bool OnlyCellAndHtml) {
    const Ref<IUISilk> silk = Supports<IUISilk>(Controller());
    if (!silk) return;
    silk->DoForInUI([OnlyCellAndHtml](IViewer* viewer) {
        if (const Ref<ICellView> cells = Supports<ICellView>(viewer)) {
            cells->ReloadColumns();
            cells->RefreshUI();
        } else if (const Ref<IGridView> grid = Supports<IGridView>(viewer)) {
            grid->ReloadColumns(false);
            grid->RefreshUI();
        } else if (const Ref<IHtmlView> html = Supports<IHtmlView>(viewer)) {
            html->ReLoadNavtive();
        } else if (const Ref<IPreviewView> preview = Supports<IPreviewView>(viewer); preview && !OnlyCellAndHtml) {
            preview->ReLoadNavtive();
        }
    });
}

// Appends one item per column in array order, then a separator and three commands; InitColumnMenu
// relies on the column items coming first.
HRESULT TColumnsAbleOp::Init(QList<QAction*>& Items) {
    IniTCellColumns();
    // The items keep the model (and so its list) alive: one may be chosen after the list that
    // made the menu was let go.
    const Ref<TColumnsAbleOp> self(this);
    for (int i = 0; i < FAllCellColumns.size(); ++i) {
        TMenuMaker maker;
        maker.Caption = ShownCaption(FAllCellColumns[i]);
        maker.AutoCheck = true;
        maker.Checked = FAllCellColumns[i].Visible;
        // The column at array position 0 cannot be switched off from the menu.
        maker.Enabled = i > 0;
        maker.OnClick = [self, i](QObject* sender) {
            const auto* item = qobject_cast<QAction*>(sender);
            self->Set_ColumnVisible(i, item && item->isChecked());
            self->ReloadColumnViews();
        };
        Items.append(maker.Build());
    }
    Items.append(NewSeparatorItem());
    TMenuMaker all{u"显示所有列(&A)"_qs, [self](QObject*) {
                       self->ShowAll();
                       self->ReloadColumnViews();
                   }};
    // Calls the default initialization directly, since IniTCellColumns returns at once when
    // columns are already there. The stored layout is deleted as well, or the next load would
    // bring it back.
    TMenuMaker reset{u"重置显示列(&D)"_qs, [self](QObject*) {
                         self->IniTCellColumnsWithDefault();
                         self->ClearCellColumnsOption();
                         self->ReloadColumnViews(true);
                     }};
    TMenuMaker design{u"自定义显示列(&O)"_qs, [self](QObject*) {
                          if (self->DesignColumns() == S_OK) self->ReloadColumnViews();
                      }};
    Items << all.Build() << reset.Build() << design.Build();
    return S_OK;
}

HRESULT TColumnsAbleOp::InitContextMenu(QList<QAction*>& Items, const TGUID&) {
    return Init(Items);
}

// Returns 0 when the dialog was accepted, which the menu command compares with S_OK, and 1 when
// there is no dialog or it was given up. The layout is stored if the controller has its own unique
// string and the dialog asked for it as the default.
int TColumnsAbleOp::DesignColumns() {
    const bool canSave = bool(Supports<IColumnUniqueElement>(Controller()));
    IniTCellColumns();
    const TColumnDesignDialog& dialog = ColumnDesignDialogSlot();
    if (!dialog) return 1;
    bool asDefault = false;
    if (dialog(this, canSave, asDefault) != 0) return 1;
    if (canSave && asDefault) SaveLayout();
    return 0;
}

// Builds the columns in a local list, so a missing or empty source leaves the former ones in
// place. Priorities 0, 1, 0 show the first and third column.
HRESULT TDesignAbleCellsetColumnsAbleOp::IniTCellColumnsWithDefault() {
    const Ref<IDesignAbleCellset> cells = Supports<IDesignAbleCellset>(Controller());
    if (!cells) return E_FAIL;
    const int count = cells->ColumnCount();
    if (count <= 0) return S_FALSE;
    TCellColumns columns;
    for (int i = 0; i < count; ++i) {
        TCellColumn column;
        column.Caption = cells->ColumnCaption(i);
        // The column's number in the source, which stays with it when the array is reordered.
        column.AbsoluteIndex = i;
        column.Visible = cells->ColumnPriority(i) == 0;
        columns.append(column);
    }
    FAllCellColumns = columns;
    FSortIndex = cells->DefaultSortColumn();
    FSortDirection = cells->DefaultSortDirection();
    return S_OK;
}

// The old columns stay until the next IniTCellColumns reloads them. Setting the same index again
// keeps the current columns and their changes.
void TMutiColumnsAbleOp::Set_ItemIndex(int Value) {
    if (Value == FItemIndex) return;
    FItemIndex = Value;
    FCellColumnsInited = false;
}

// Has the chosen model rebuild its own defaults, then takes over its columns and sort. An index
// outside the list gives S_FALSE and changes nothing.
HRESULT TMutiColumnsAbleOp::IniTCellColumnsWithDefault() {
    if (FItemIndex < 0 || FItemIndex >= FColumnsAbles.size()) return S_FALSE;
    IColumnsAble* chosen = FColumnsAbles[FItemIndex].get();
    const HRESULT result = chosen->IniTCellColumnsWithDefault();
    if (result != S_OK) return result;
    FAllCellColumns = chosen->Get_AllCellCounms();
    FSortIndex = chosen->Get_SortIndex();
    FSortDirection = chosen->GetSortDirection();
    return S_OK;
}

} // namespace kv
