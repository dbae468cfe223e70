// Collection sums and word filter, list rows as a designable source, editable rows as a row set.
#include "elements/Velm.CollectionOp.h"

#include "accountbook/Sql.AuthoritySet.h"
#include "core/Velm.HtmlMaker.h"
#include "core/velm.ECS.h"
#include "core/velm.XMLWriter.h"
#include "core/Velm.Prog.h"
#include "elements/Sql.DbAtomBeElement.h"
#include "elements/Sql.DbListItemCollection.h"
#include "elements/Velm.CellsetOp.h"
#include "elements/Velm.DesignAbleCellset.h"
#include "elements/Velm.Element.def.h"
#include "elements/Velm.ListItemCollection.h"
#include "elements/Velm.SelectedRange.h"

#include <algorithm>
#include <vector>

namespace kv {

namespace {

// Stands in for a caption or cell when nothing at hand can answer it, and so differs from the
// empty Variant a missing list row gives.
const QString Unknown = QStringLiteral("未知");

// Pairs the interface GUIDs with a factory, so no helper exists until the factory is called with a
// controller. T needs a constructor taking only the controller.
template <class T> TCollectionHelperSlot SlotOf(QList<TGUID> Serves) {
    return {std::move(Serves), [](IInterface* Controller) { return std::make_unique<T>(Controller); }};
}

// The bounds test lets callers pass row numbers unchecked: a null list, a negative index or one at
// or past Count gives an empty reference. With 3 items, index 2 is the last that answers and 3
// gives nothing.
Ref<IInterface> ItemAt(IInterfaceList* List, int Index) {
    return List && Index >= 0 && Index < List->Count() ? List->Get(Index) : Ref<IInterface>();
}

// The program's collection factory: the in-memory list of the kind over the detail rows.
Ref<IInterface> NewCollectionOfKind(const TNewCollectionArgs& Args) {
    // There is no default branch: a kind outside these three falls through to the empty reference
    // at the end, so callers have to allow for a null collection.
    switch (Args.Kind) {
    case TCollectionKind::FilterViewByGridView: {
        const Ref<TFilterViewByGridViewCollection> list =
            NewListItemCollection<TFilterViewByGridViewCollection>(Args.Detail, Args.Columns);
        // An absent title or filter text becomes an empty string, so the new list holds plain
        // strings and the difference between absent and empty ends here.
        list->FTitle = Args.Title.value_or(QString());
        list->FilterStr = Args.FilterStr.value_or(QString());
        list->FNavtiveElement = Ref<IInterface>(Args.NativeElement);
        return Ref<IInterface>(static_cast<IViewElement*>(list.get()));
    }
    case TCollectionKind::FilterByCellView: {
        const Ref<TFilterByCellViewCollection> list =
            NewListItemCollection<TFilterByCellViewCollection>(Args.Detail, Args.Columns);
        list->FTitle = Args.Title.value_or(QString());
        list->FilterStr = Args.FilterStr.value_or(QString());
        list->FNavtiveElement = Ref<IInterface>(Args.NativeElement);
        return Ref<IInterface>(static_cast<IViewElement*>(list.get()));
    }
    case TCollectionKind::SelectedRange: {
        // Unlike the two filter lists, a selected range takes no title from the arguments;
        // Args.Title is not read for this kind.
        const Ref<TSelectedRange> range = NewSelectedRange(Args.Detail, Args.Columns);
        range->FilterStr = Args.FilterStr.value_or(QString());
        range->FNavtiveElement = Ref<IInterface>(Args.NativeElement);
        return Ref<IInterface>(static_cast<IViewElement*>(range.get()));
    }
    }
    return {};
}

// The cellset operators of a rights set: its row set as a designable source with every column,
// the designable cellset over it and the cellset operations (HTML) over that.
TAuthoritySetOperators NewAuthoritySetOperators(IInterface* Controller) {
    // The three operators are given only the controller, so what one needs of another has to be
    // reached through it.
    struct TOperators {
        TRowsetOP Rowset;
        TDesignAbleCellsetOP Cells;
        TCellsetOP CellsetOp;
        bool ColumnsMade = false;
        explicit TOperators(IInterface* Controller) : Rowset(Controller), Cells(Controller), CellsetOp(Controller) {}
    };
    // Shared ownership lets copies of the returned function use the same operators and the same
    // ColumnsMade flag; the operators live until the last copy is gone.
    const auto ops = std::make_shared<TOperators>(Controller);
    return [ops](const TGUID& IID, Ref<IInterface>& Out) -> HRESULT {
        // The columns read the set's designable source, which the set answers only once it
        // holds these operators: they are made on the first request for the cells.
        if ((IID == ICellSet::InterfaceIID || IID == IHtmlAble::InterfaceIID) && !ops->ColumnsMade) {
            // Set before the call, because making the columns can come back to this function for
            // the designable source; a nested request for the cells then does not start the set-up
            // a second time.
            ops->ColumnsMade = true;
            ops->Cells.Columns().IniTCellColumns();
        }
        // This request does not trigger the column set-up, since the set-up itself depends on it.
        // A GUID matching none of the three answers S_FALSE and leaves Out untouched.
        if (IID == IDesignAbleCellset::InterfaceIID)
            Out = Ref<IInterface>(static_cast<IDesignAbleCellset*>(&ops->Rowset));
        else if (IID == ICellSet::InterfaceIID)
            Out = Ref<IInterface>(static_cast<ICellSet*>(&ops->Cells));
        else if (IID == IHtmlAble::InterfaceIID)
            Out = Ref<IInterface>(static_cast<IHtmlAble*>(&ops->CellsetOp));
        else
            return S_FALSE;
        return S_OK;
    };
}

} // namespace

// Start-up wiring of the program-wide slots. Each slot is assigned, not appended to, so a second
// call leaves one entry per slot.
void RegisterCellsetHelpers() {
    TCollectionHelperSlots& helperSlots = CollectionHelperSlots();
    helperSlots.ListItemCollectionOp = SlotOf<TLIstItemCollectionOP>({IDesignAbleCellset::InterfaceIID});
    // ICellsetFunc is listed for this helper although TCellsetOP implements it too. When moving a
    // GUID between these lists, check which class then has to answer it.
    helperSlots.DesignAbleCellsetOP = SlotOf<TDesignAbleCellsetOP>(
        {ICellSet::InterfaceIID, ICellsetFunc::InterfaceIID, IColumnsAble::InterfaceIID});
    helperSlots.CellsetOP = SlotOf<TCellsetOP>({ITextAble::InterfaceIID, ICSVAble::InterfaceIID,
                                                IExcelHtmlAble::InterfaceIID, ICopyToClipboardAAble::InterfaceIID});
    // IHtmlAble is listed here and not for CellsetOP, so HTML asked for through these slots comes
    // from TCollectoinOp::HtmlValue, which hands the elements to the HTML maker, and not from
    // TCellsetOP.
    helperSlots.CollectoinOp =
        SlotOf<TCollectoinOp>({ISumAble::InterfaceIID, IFilterAble::InterfaceIID, IHtmlAble::InterfaceIID});
    CellsetFilterSlot() = ExecuteCellsetFilter;
    ProgramSlots().NewCollection = NewCollectionOfKind;
    AuthoritySetSlots().NewOperators = NewAuthoritySetOperators;
}

// TCollectoinOp

HRESULT TCollectoinOp::HtmlValue(IProgressTaskCallback* Callback, QString& Text) {
    // The temporary list reference lasts until the whole statement ends, so the bare pointer stays
    // valid while the HTML is made.
    Text = TTableHtmlMaker::Collection_Html(Elements().get(), Callback);
    return S_OK;
}

// A controller that is no collection yields a new empty list instead of null, so the sum, the
// filters and the search simply find nothing.
Ref<IInterfaceList> TCollectoinOp::Elements() {
    const Ref<ICollection> collection = Supports<ICollection>(Controller());
    return collection ? collection->Get_Elements() : MakeRef<TInterfaceList>();
}

// Adds up what the collection holds now, without the synchronization that the filters and
// FindByIID run first. Elements without ISumAble count nothing, and an empty collection gives the
// default Currency.
Currency TCollectoinOp::GetSum() {
    const Ref<IInterfaceList> elements = Elements();
    Currency total;
    for (int i = 0; i < elements->Count(); ++i)
        if (const Ref<ISumAble> sum = Supports<ISumAble>(elements->Get(i))) total += sum->GetSum();
    return total;
}

// The ends are trimmed of all white space, but the inside is cut at the blank character alone, so
// a tab between two words keeps them together. " red box " gives "red" and "box".
QStringList SplitFilterWordsByBlank(const QString& Text) {
    QStringList words = Text.trimmed().split(u' ');
    words.removeAll(u" "_qs);
    return words;
}

// Synchronization has to come before Elements is read, or the filter would run over rows from
// before the update. No match is still S_OK, with an empty list.
HRESULT TCollectoinOp::FilterByText(const QString& Text, IProgressTaskCallback* Callback,
                                    Ref<IInterfaceList>& List) {
    SynchronizeElement(Controller(), Callback);
    List = FilterByWords(Elements().get(), Text);
    return S_OK;
}

HRESULT TCollectoinOp::FilterByValue(const Variant& Value, IProgressTaskCallback* Callback,
                                     Ref<IInterfaceList>& List) {
    SynchronizeElement(Controller(), Callback);
    List = FilterByTest(Elements().get(), ValueTest(Value));
    return S_OK;
}

// The text is split once, when the test is made, and the words are kept in it for every element.
// An element passes when it matches all words, in whatever order they stand; the first miss ends
// its check.
TFilterTest WordsTest(const QString& Text) {
    return [words = SplitFilterWordsByBlank(Text)](IFilterObject* Element) {
        return std::all_of(words.cbegin(), words.cend(), [&](const QString& word) { return Element->QueryMatchText(word); });
    };
}

// The value is captured by copy, so the test can outlive the argument it was made from.
TFilterTest ValueTest(const Variant& Value) {
    return [Value](IFilterObject* Element) { return Element->QueryMatchValue(Value); };
}

// Builds a new list in the source's order and leaves the source unchanged; both then refer to the
// same items. Elements without IFilterObject are dropped whatever the test says. Elements must not
// be null.
Ref<IInterfaceList> FilterByTest(IInterfaceList* Elements, const TFilterTest& Test) {
    const Ref<IInterfaceList> found = MakeRef<TInterfaceList>();
    for (int i = 0; i < Elements->Count(); ++i) {
        const Ref<IFilterObject> filter = Supports<IFilterObject>(Elements->Get(i));
        if (filter && Test(filter.get())) found->Add(Elements->Get(i));
    }
    return found;
}

// Synchronizes first and then searches; call FindLoadedByIID instead where the search must not
// start an update.
HRESULT TCollectoinOp::FindByIID(const TGUID& IID, IProgressTaskCallback* Callback, Ref<IInterface>& Element) {
    SynchronizeElement(Controller(), Callback);
    return FindLoadedByIID(IID, Element);
}

// Element is cleared before the scan, so a miss answers S_FALSE with a null result and no leftover
// from the caller. With duplicate IIDs the first in list order wins.
HRESULT TCollectoinOp::FindLoadedByIID(const TGUID& IID, Ref<IInterface>& Element) {
    const Ref<IInterfaceList> elements = Elements();
    Element = nullptr;
    for (int i = 0; i < elements->Count(); ++i) {
        const Ref<IUniqueObject> unique = Supports<IUniqueObject>(elements->Get(i));
        if (unique && unique->IID() == IID) {
            Element = elements->Get(i);
            return S_OK;
        }
    }
    return S_FALSE;
}

// TLIstItemCollectionOP

TGUID TLIstItemCollectionOP::IID() {
    return ControllerIID(Controller());
}

QString TLIstItemCollectionOP::Caption() {
    const Ref<IElement> element = Supports<IElement>(Controller());
    return element ? element->Caption() : QString();
}

// The separate flag records that the controller was asked, so a controller without ICollection is
// not asked again for each cell. The caller gets a bare pointer and must not keep it beyond the
// controller's life.
ICollection* TLIstItemCollectionOP::Collection() {
    if (!FCollectionAsked) {
        FCollection = Supports<ICollection>(Controller()).get();
        FCollectionAsked = true;
    }
    return FCollection;
}

Ref<IInterfaceList> TLIstItemCollectionOP::Get_Elements() {
    ICollection* collection = Collection();
    return collection ? collection->Get_Elements() : MakeRef<TInterfaceList>();
}

Ref<ISynchronizationAble> TLIstItemCollectionOP::GetSynchronizationAble() {
    return Supports<ISynchronizationAble>(Controller());
}

// The first row with IPriorityListItem speaks for the columns of the whole list. In a list of two
// folders followed by an item, the item at index 2 is taken. The scan runs anew on each call, so
// it follows a changed list.
Ref<IPriorityListItem> TLIstItemCollectionOP::FirstRow() {
    const Ref<IInterfaceList> elements = Get_Elements();
    for (int i = 0; i < elements->Count(); ++i)
        if (Ref<IPriorityListItem> row = Supports<IPriorityListItem>(elements->Get(i))) return row;
    return {};
}

Ref<IInterface> TLIstItemCollectionOP::Row(int Index) {
    return ItemAt(Get_Elements().get(), Index);
}

// A list that is empty or holds only folders has no columns, because there is no row to describe
// them.
int TLIstItemCollectionOP::ColumnCount() {
    const Ref<IPriorityListItem> first = FirstRow();
    return first ? first->ColumnCount() : 0;
}

QString TLIstItemCollectionOP::ColumnCaption(int Index) {
    const Ref<IPriorityListItem> first = FirstRow();
    return first ? first->Columns(Index) : Unknown;
}

int TLIstItemCollectionOP::ColumnPriority(int Index) {
    const Ref<IPriorityListItem> first = FirstRow();
    return first ? first->ColumnsPriority(Index) : 0;
}

// IExRichListItem is tried first because it alone takes Kind; with the order turned round, a row
// offering both would lose it. No row gives an empty Variant, a folder an empty text, and other
// rows the unknown text.
Variant TLIstItemCollectionOP::CellRichValue(int Column, int Row, uint32_t Kind) {
    const Ref<IInterface> row = this->Row(Row);
    if (!row) return {};
    if (const Ref<IExRichListItem> rich = Supports<IExRichListItem>(row)) return rich->RichValue(Column, Kind);
    if (const Ref<IRichListItem> rich = Supports<IRichListItem>(row)) return rich->RichValue(Column);
    if (Supports<IPathFolder>(row)) return QString();
    return Unknown;
}

// Column is ignored for a folder, which shows its caption in whatever column is asked. Keep is
// declared outside the test so that a reference placed in it lasts until Values has returned.
Variant TLIstItemCollectionOP::CellValue(int Column, int Row) {
    const Ref<IInterface> row = this->Row(Row);
    if (!row) return {};
    Ref<IPriorityListItem> keep;
    if (IPriorityListItem* item = FRowItem.Of(row.get(), keep)) return item->Values(Column);
    if (const Ref<IPathFolder> folder = Supports<IPathFolder>(row)) return folder->Caption();
    return Unknown;
}

TCellRangeRead TLIstItemCollectionOP::ColumnCells(int Column) {
    // The faster reading below bypasses the virtual CellValue. A derived class may answer it
    // differently, so anything but exactly this class is read cell by cell through its own
    // CellValue.
    if (typeid(*this) != typeid(TLIstItemCollectionOP))
        return [this, Column](int From, int To, const TCellVisit& Take) {
            // All the work is in the loop condition. For rows 2 to 4 with Take answering false at
            // row 3, rows 2 and 3 are read and row 4 is not.
            for (int row = From; row <= To && Take(row, CellValue(Column, row)); ++row) {
            }
        };
    // The list stays referenced for the whole sum. The plain list lends its rows; any other
    // list (one of its own class, or one that changes what Get answers) gives them by Get.
    const Ref<IInterfaceList> list = Get_Elements();
    // The null test must come first, as typeid needs an object to look at. The exact type is
    // compared because a derived list could answer Get differently from its stored items.
    auto* plain =
        list && typeid(*list) == typeid(TInterfaceList) ? dynamic_cast<TInterfaceList*>(list.get()) : nullptr;
    // The cell of a row as CellValue reads it, handed on.
    const auto take = [this, Column](IInterface* Item, int Row, const TCellVisit& Take) {
        // Declared before the lookup so that a reference put here holds the row interface until
        // its value has been read and handed on.
        Ref<IPriorityListItem> keep;
        if (!Item) return Take(Row, Variant()); // no row: an empty cell
        if (IPriorityListItem* face = FRowItem.Of(Item, keep)) return Take(Row, face->Values(Column));
        return Take(Row, CellValue(Column, Row)); // a folder's caption, or "未知"
    };
    // Plain is a bare pointer, so the list reference is captured beside it to keep the object
    // alive as long as the reader. The reader also uses this operator and must not outlive it.
    if (plain)
        return [list, plain, take](int From, int To, const TCellVisit& Take) {
            for (int row = From; row <= To; ++row) {
                // Taken again for every row: a read may add rows to the list.
                const std::span<const Ref<IInterface>> rows = plain->Items();
                // The cast turns a negative row into a huge number, so one comparison covers both
                // ends: row -1, like a row past the end, becomes a null item and an empty cell.
                // The item's own pointer is passed on, not its place in the list, so growth of the
                // list does not invalidate it.
                if (!take(size_t(row) < rows.size() ? rows[size_t(row)].get() : nullptr, row, Take)) return;
            }
        };
    // The temporary reference from ItemAt lasts through the call of take, which keeps an item
    // alive even if the list created it just for this Get.
    return [list, take](int From, int To, const TCellVisit& Take) {
        for (int row = From; row <= To; ++row)
            if (!take(ItemAt(list.get(), row).get(), row, Take)) return;
    };
}

namespace {

// A row of a list's own, its row interface found once: each cell as CellValue and CellStyle
// read it.
class TListRowCells final : public TRowCells {
public:
    // Both arguments are kept by reference and must outlive the object; RowCells meets this by
    // making it inside the reader, over the reader's own copy of the columns.
    TListRowCells(TLIstItemCollectionOP& Op, const QList<int>& Columns) : FOp(Op), FColumns(Columns) {}
    // The row at Index (null: the list has none there) and its list row interface.
    void Take(IInterface* Item, IPriorityListItem* Face, int Index) {
        FItem = Item;
        FFace = Face;
        FRow = Index;
    }
    // Index is a position in the requested columns, not a column of the list: with columns 4 and 7
    // requested, Value(1) reads column 7.
    Variant Value(int Index) override {
        const int column = FColumns[Index];
        if (FFace) return FFace->Values(column);
        return FItem ? FOp.CellValue(column, FRow) : Variant(); // a folder's caption, or "未知"
    }
    uint32_t Style(int Index) override {
        const int column = FColumns[Index];
        // The row's own column count is tested, as rows may have fewer columns than the one that
        // described the list. In a row of 3 columns, column 3 gets the plain text style, as do
        // folders and missing rows.
        if (!FFace || column < 0 || column >= FFace->ColumnCount()) return ecsText;
        return FFace->ColumnStyle(column);
    }

private:
    TLIstItemCollectionOP& FOp;
    const QList<int>& FColumns;
    IInterface* FItem = nullptr;
    IPriorityListItem* FFace = nullptr;
    int FRow = 0;
};

} // namespace

TRowCellsRead TLIstItemCollectionOP::RowCells(const QList<int>& Columns) {
    // Same exact-class rule as in ColumnCells, here guarding both CellValue and CellStyle against
    // being bypassed.
    if (typeid(*this) != typeid(TLIstItemCollectionOP))
        return CellByCellRows([this](int Column, int Row) { return CellValue(Column, Row); },
                              [this](int Column, int Row) { return CellStyle(Column, Row); }, Columns);
    const Ref<IInterfaceList> list = Get_Elements();
    auto* plain =
        list && typeid(*list) == typeid(TInterfaceList) ? dynamic_cast<TInterfaceList*>(list.get()) : nullptr;
    // Columns is copied into the reader because the caller's list may be gone when it runs, and
    // the list reference keeps plain valid. The operator itself is not kept alive by the reader.
    return [this, list, plain, Columns](int From, int To, const TRowCellsVisit& Take) {
        // One object serves all rows and is pointed at the next row each time, so a visitor that
        // stores its address would later see another row.
        TListRowCells cells(*this, Columns);
        for (int row = From; row <= To; ++row) {
            // The plain list lends its rows, taken again for every row (a read may add rows);
            // any other list gives them by Get.
            Ref<IInterface> held;
            IInterface* item = nullptr;
            if (plain) {
                const std::span<const Ref<IInterface>> rows = plain->Items();
                item = size_t(row) < rows.size() ? rows[size_t(row)].get() : nullptr;
            } else {
                held = ItemAt(list.get(), row);
                item = held.get();
            }
            Ref<IPriorityListItem> keep;
            cells.Take(item, item ? FRowItem.Of(item, keep) : nullptr, row);
            if (!Take(row, cells)) return;
        }
    };
}

// A missing row, a folder and a column outside the row's own range all fall back to the plain text
// style, so ColumnStyle is asked only for columns the row has.
uint32_t TLIstItemCollectionOP::CellStyle(int Column, int Row) {
    const Ref<IPriorityListItem> item = Supports<IPriorityListItem>(this->Row(Row));
    if (!item || Column < 0 || Column >= item->ColumnCount()) return ecsText;
    return item->ColumnStyle(Column);
}

// TChildFolderCollectionOP

bool TChildFolderCollectionOP::HasFolder() {
    const Ref<IInterfaceList> elements = Get_Elements();
    for (int i = 0; i < elements->Count(); ++i)
        if (Supports<IPathFolder>(elements->Get(i))) return true;
    return false;
}

// The index is ignored: whatever column is asked gets the same caption, and one folder among the
// elements is enough for the name caption.
QString TChildFolderCollectionOP::ColumnCaption(int) {
    return HasFolder() ? u"名称"_qs : Unknown;
}

// A missing row reads as the unknown text here, whereas TLIstItemCollectionOP::CellValue gives an
// empty Variant for it.
Variant TChildFolderCollectionOP::CellValue(int, int Row) {
    const Ref<IPathFolder> folder = Supports<IPathFolder>(this->Row(Row));
    return folder ? Variant(folder->Caption()) : Variant(Unknown);
}

uint32_t TChildFolderCollectionOP::CellStyle(int, int) {
    return ecsText;
}

// TRowCollectionOP

Ref<IRowCollection> TRowCollectionOP::Rows() {
    return Supports<IRowCollection>(Controller());
}

// A row made only to be asked about columns, so count, captions and styles are known even while
// the collection is empty. It is not added to the elements here. If none could be made, the next
// call tries again.
Ref<IRow> TRowCollectionOP::Prototype() {
    if (!FRow)
        if (const Ref<IRowCollection> rows = Rows()) FRow = rows->CreateNewRow();
    return FRow;
}

TGUID TRowCollectionOP::IID() {
    return ControllerIID(Controller());
}

QString TRowCollectionOP::Caption() {
    const Ref<IRowCollection> rows = Rows();
    return rows ? rows->Caption() : QString();
}

QString TRowCollectionOP::Hint() {
    const Ref<IRowCollection> rows = Rows();
    return rows ? rows->Hint() : QString();
}

Ref<IInterfaceList> TRowCollectionOP::Get_Elements() {
    const Ref<IRowCollection> rows = Rows();
    return rows ? rows->Get_Elements() : MakeRef<TInterfaceList>();
}

// Without a program the result is a null reference, not an empty list, so the caller must test it
// before use.
Ref<IInterfaceList> TRowCollectionOP::SelectNewElements(IInterface* Source, const QString& SearchText) {
    IProgram* prog = GetProgram();
    return prog ? prog->SelectElements(Source, SearchText) : Ref<IInterfaceList>();
}

Ref<IProgressTaskCallback> TRowCollectionOP::NewProgressCallback() {
    IProgram* prog = GetProgram();
    return prog ? prog->NewWindowProgressCallback() : Ref<IProgressTaskCallback>();
}

int TRowCollectionOP::Get_ColumnCount() {
    const Ref<IRow> row = Prototype();
    return row ? row->Get_ColumnCount() : 0;
}

QString TRowCollectionOP::Get_ColumnCaption(int Index) {
    const Ref<IRow> row = Prototype();
    return row ? row->Get_ColumnCaption(Index) : QString();
}

uint32_t TRowCollectionOP::Get_ColumnStyle(int Index) {
    const Ref<IRow> row = Prototype();
    return row ? row->Get_ColumnStyle(Index) : ecsText;
}

// The sum flag is read from each row's own style, so a column can be summed in some rows and
// passed over in others. A zero total is returned as an empty Variant: 5, a text and -5 skip the
// text, reach 0 and give an empty cell.
Variant TRowCollectionOP::Get_ColumnSum(int Index) {
    const Ref<IInterfaceList> elements = Get_Elements();
    Variant total = 0;
    for (int i = 0; i < elements->Count(); ++i) {
        const Ref<IRow> row = Supports<IRow>(elements->Get(i));
        if (!row || !(row->Get_ColumnStyle(Index) & ecsSum)) continue;
        const Variant value = row->Get_ColumnValue(Index);
        if (value.IsNumeric() && total.IsNumeric()) total = AddCellValue(total, value);
    }
    return total.ToDouble() == 0 ? Variant() : total;
}

// Gives null both for an index outside the list and for an element that is no IRow; the cell
// methods that go through it turn this into an empty value or the plain style.
Ref<IRow> TRowCollectionOP::Get_Row(int Index) {
    return Supports<IRow>(ItemAt(Get_Elements().get(), Index));
}

Variant TRowCollectionOP::Get_CellValue(int Column, int Row) {
    const Ref<IRow> row = Get_Row(Row);
    return row ? row->Get_ColumnValue(Column) : Variant();
}

Variant TRowCollectionOP::Get_CellRichValue(int Column, int Row) {
    const Ref<IRow> row = Get_Row(Row);
    return row ? row->Get_ColumnRichValue(Column) : Variant();
}

// Writing to a row that is not there does nothing and reports nothing; a caller that needs the row
// must create it first with NewRow or InsertRow.
void TRowCollectionOP::Set_CellValue(int Column, int Row, const Variant& Value) {
    if (const Ref<IRow> row = Get_Row(Row)) row->Set_ColumnValue(Column, Value);
}

uint32_t TRowCollectionOP::Get_CellStyle(int Column, int Row) {
    const Ref<IRow> row = Get_Row(Row);
    return row ? row->Get_ColumnStyle(Column) : ecsText;
}

// Asks the element itself for IHintRow instead of going through Get_Row, so a row without that
// interface has an empty hint.
QString TRowCollectionOP::Get_CellHint(int Column, int Row) {
    const Ref<IHintRow> row = Supports<IHintRow>(ItemAt(Get_Elements().get(), Row));
    return row ? row->GetHint(Column) : QString();
}

// A negative index makes InsertRow append.
Ref<IRow> TRowCollectionOP::NewRow() {
    return InsertRow(-1);
}

Ref<IRow> TRowCollectionOP::InsertRow(int Index) {
    const Ref<IRowCollection> rows = Rows();
    const Ref<IRow> row = rows ? rows->CreateNewRow() : Ref<IRow>();
    // Without a collection, or when it makes no row, null is returned before the list is touched.
    if (!row) return row;
    const Ref<IInterfaceList> elements = rows->Get_Elements();
    const int count = elements->Count();
    // An index equal to the count also appends: with 3 rows, index 3 adds at the end while index 2
    // goes before the last row.
    if (Index < 0 || Index >= count) {
        elements->Add(row);
        return row;
    }
    // The insertion is done by refilling the same list in the new order: A, B, C with X at index 1
    // becomes A, X, B, C. The vector holds a reference to every item, so Clear cannot free rows
    // whose last other reference was the list. Other users of the list see it empty in between.
    std::vector<Ref<IInterface>> items;
    for (int i = 0; i < count; ++i) items.push_back(elements->Get(i));
    items.insert(items.begin() + Index, row);
    elements->Clear();
    for (const Ref<IInterface>& item : items) elements->Add(item);
    return row;
}

// S_FALSE means there is no row collection and nothing was done; otherwise the collection's own
// result is passed on.
HRESULT TRowCollectionOP::OverwriteAfter(int Index, IInterfaceList* List) {
    const Ref<IRowCollection> rows = Rows();
    return rows ? rows->OverwriteAfter(Index, List) : S_FALSE;
}

// TRowsetOP

Ref<IRowSet> TRowsetOP::Rows() {
    return Supports<IRowSet>(Controller());
}

TGUID TRowsetOP::IID() {
    return ControllerIID(Controller());
}

QString TRowsetOP::Caption() {
    const Ref<IRowSet> rows = Rows();
    return rows ? rows->Caption() : QString();
}

int TRowsetOP::ColumnCount() {
    const Ref<IRowSet> rows = Rows();
    return rows ? rows->Get_ColumnCount() : 0;
}

// Without a row set the caption is the unknown text, while TRowCollectionOP answers an empty
// caption when it has no row to ask.
QString TRowsetOP::ColumnCaption(int Index) {
    const Ref<IRowSet> rows = Rows();
    return rows ? rows->Get_ColumnCaption(Index) : Unknown;
}

Ref<IInterfaceList> TRowsetOP::Get_Elements() {
    const Ref<IRowSet> rows = Rows();
    return rows ? rows->Get_Elements() : MakeRef<TInterfaceList>();
}

// The kind is dropped because the row set's rich value takes only column and row; different kinds
// therefore get the same answer.
Variant TRowsetOP::CellRichValue(int Column, int Row, uint32_t) {
    const Ref<IRowSet> rows = Rows();
    return rows ? rows->Get_CellRichValue(Column, Row) : Variant();
}

// Positions go to the row set unchecked, so what an out-of-range column or row gives is the row
// set's decision. Only a missing row set is handled here, with an empty value.
Variant TRowsetOP::CellValue(int Column, int Row) {
    const Ref<IRowSet> rows = Rows();
    return rows ? rows->Get_CellValue(Column, Row) : Variant();
}

uint32_t TRowsetOP::CellStyle(int Column, int Row) {
    const Ref<IRowSet> rows = Rows();
    return rows ? rows->Get_CellStyle(Column, Row) : ecsText;
}

// Null when the controller offers no synchronization, so callers must test the result.
Ref<ISynchronizationAble> TRowsetOP::GetSynchronizationAble() {
    return Supports<ISynchronizationAble>(Controller());
}

} // namespace kv
