// In-memory lists: rows, columns, captions, navigation bars and the cellset filter.
#include "elements/Velm.ListItemCollection.h"

#include "accountbook/Velm.Navbar.Maker.h"
#include "core/SysUtils.h"
#include "core/velm.Progress.types.h"
#include "elements/Sql.DBElement.h"
#include "elements/Velm.CellsetFilter.h"
#include "elements/Velm.ColumnsAble.h"

namespace kv {

// TLIstItemCollection

void TLIstItemCollection::AddRows(IInterfaceList* Rows) {
    // A null Rows adds nothing, so NewListItemCollection may pass one and still get an empty list.
    if (!Rows) return;
    // The cast gives null for a list without ITeam, such as the grid view's filter list unless its
    // base has one; its rows are then added without being registered.
    ITeam* team = dynamic_cast<ITeam*>(this);
    const Ref<IInterfaceList> elements = GetElements();
    for (int i = 0; i < Rows->Count(); ++i) {
        const Ref<IInterface> row = Rows->Get(i);
        if (team)
            if (const Ref<ITeamSilk> silk = Supports<ITeamSilk>(row)) silk->RegTeam(team);
        elements->Add(row);
    }
}

void TLIstItemCollection::CopyColumns(const TCellColumns& Columns) {
    // A list that answers no IColumnsAble is left as it is.
    if (const Ref<IColumnsAble> model = Supports<IColumnsAble>(static_cast<IViewElement*>(this)))
        model->Set_AllCellCounms(Columns);
}

void TLIstItemCollection::CopyColumnsOf(IColumnsAble* Source) {
    if (!Source) return;
    const Ref<IColumnsAble> model = Supports<IColumnsAble>(static_cast<IViewElement*>(this));
    if (!model) return;
    model->Set_AllCellCounms(Source->Get_AllCellCounms());
    // The sort setters belong to TColumnsAbleOp, so a model of another class gets the columns
    // alone.
    if (auto* op = dynamic_cast<TColumnsAbleOp*>(model.get())) {
        // A negative index means the source has no sort column: the model then keeps its own
        // index, though it still takes the direction.
        if (Source->Get_SortIndex() >= 0) op->SetSortIndex(Source->Get_SortIndex());
        op->SetSortDirection(Source->GetSortDirection());
    }
}

// TFilterByCellViewCollection

QString TFilterByCellViewCollection::Caption() {
    if (!FTitle.isEmpty()) return FTitle;
    if (!FNavtiveElement) return u"搜索过滤结果"_qs;
    Ref<IInterface> root = FNavtiveElement;
    // A chain that leads back to an element already passed has no root.
    QList<IInterface*> seen;
    // Climbs from source to source until an element is no filter result. For a filter B over a
    // filter A over a list L, B starts at A, moves to L and stops there, so the caption is L's
    // with the suffix.
    while (const Ref<ICauseElement> cause = Supports<ICauseElement>(root)) {
        if (seen.contains(root.get())) return u"搜索过滤结果"_qs;
        seen << root.get();
        root = cause->Get_NavtiveElement();
    }
    const Ref<IElement> element = Supports<IElement>(root);
    return element ? element->Caption() + u"(筛选)"_qs : u"搜索过滤结果"_qs;
}

int TFilterByCellViewCollection::Init_NavBars(IInterfaceList* Navlinks) {
    TCollNavBarmaker maker;
    const Ref<IInterfaceList> rows = GetElements();
    // The first row speaks for the whole list, so an empty list gets no map or pivot link. The
    // condition and the source below are set either way.
    if (rows->Count() > 0)
        if (const Ref<IAccountBookSyntax> syntax = Supports<IAccountBookSyntax>(rows->Get(0))) {
            Ref<ISqlAccountBookElement> book;
            try {
                book = syntax->Get_AccountBook();
            } catch (const Exception&) {
                // Rows of no book offer no map or pivot link; nothing is read or written.
            }
            if (book) MapPivotLinks(book.get(), this, rows->Get(0).get(), maker.Map, maker.Pivot);
        }
    maker.ThisText = FilterStr;
    maker.NavtiveElement = FNavtiveElement;
    return maker.Make(Navlinks);
}

Ref<IColumnUniqueElement> TFilterByCellViewCollection::ColumnUnique() {
    if (FColumnUniqueElement) return FColumnUniqueElement;
    // When the source is itself such a filter list, its own QueryInterface repeats this test, so
    // the key is found through several nested filters.
    return Supports<IColumnUniqueElement>(FNavtiveElement);
}

QString TFilterByCellViewCollection::Get_ColumnUniqueString() {
    const Ref<IColumnUniqueElement> unique = ColumnUnique();
    return unique ? unique->Get_ColumnUniqueString() : TLIstItemCollection::Get_ColumnUniqueString();
}

void TFilterByCellViewCollection::RemoveElement(IInterface* Element) {
    const Ref<IInterfaceList> rows = GetElements();
    // The kept rows are held by reference here, so that clearing the list cannot release them
    // before they are added again. Each entry equal to Element is dropped, duplicates included,
    // and the order of the others stays.
    QList<Ref<IInterface>> kept;
    for (int i = 0; i < rows->Count(); ++i)
        if (rows->Get(i).get() != Element) kept << rows->Get(i);
    // Nothing matched, so the list is not cleared and refilled for nothing.
    if (kept.size() == rows->Count()) return;
    rows->Clear();
    for (const Ref<IInterface>& row : kept) rows->Add(row);
}

HRESULT TFilterByCellViewCollection::QueryInterface(const TGUID& IID, Ref<IInterface>& Out) {
    // The class implements the interface in every case, so the base would answer yes even with no
    // layout key to give; the refusal has to come first.
    if (IID == IColumnUniqueElement::InterfaceIID && !ColumnUnique()) return E_NOINTERFACE;
    return TLIstItemCollection::QueryInterface(IID, Out);
}

// TFilterViewByGridViewCollection

QString TFilterViewByGridViewCollection::Caption() {
    return FTitle.isEmpty() ? u"搜索过滤结果"_qs : FTitle;
}

int TFilterViewByGridViewCollection::Init_NavBars(IInterfaceList* Navlinks) {
    TNavbarMaker maker;
    maker.AddText(FilterStr);
    Ref<IInterface> element = FNavtiveElement;
    // Each link carries a filter's condition and leads to that filter's result. The bound also
    // ends a chain that runs in a circle. With filters F3, F2 and F1 behind this one, all three
    // are linked and the list under F1 follows by its caption; with a fourth, the loop stops at
    // the oldest filter, which is then shown by caption instead of condition.
    for (int i = 0; i < 3; ++i) {
        const Ref<ICauseElement> cause = Supports<ICauseElement>(element);
        if (!cause) break;
        TLinkValue link;
        link.FLable = cause->Get_FilterStr();
        link.Assign(element);
        maker.Append(link);
        element = cause->Get_NavtiveElement();
    }
    // The loop leaves the first element not yet linked here, so no element of a plain chain
    // appears twice.
    if (const Ref<IViewElement> view = Supports<IViewElement>(element)) {
        TLinkValue link;
        link.FLable = view->Caption();
        link.Assign(element);
        maker.Append(link);
    }
    return maker.BuildTo(Navlinks);
}

// The filter

HRESULT ExecuteCellsetFilter(IInterface* Controller, ICellSet* Cells, IColumnsAble* Columns,
                             const TCellsetFilterData& Filter, const QString& TaskName,
                             IProgressTaskCallback* Callback, Ref<IInterface>& Result) {
    Q_ASSERT(Cells);
    // The loop works on its own copy: a change to the caller's filter while the callback runs
    // cannot mix two conditions in one result, and the text stored below is the condition that was
    // applied.
    const TCellsetFilterData filter = Filter;
    if (Columns) Columns->IniTCellColumns();
    const Ref<IInterfaceList> rows = Cells->Get_Elements();
    const Ref<IInterfaceList> found = MakeRef<TInterfaceList>();
    bool stopped = false;
    {
        TTaskScope task(Callback, TaskName);
        TTimeTriger trigger;
        trigger.Init(20);
        const int count = rows->Count();
        for (int i = 0; i < count; ++i) {
            // The user's stop is asked for only when the trigger fires, and without a callback the
            // filter runs to the end.
            if (Callback && trigger.Triggered()) {
                // The percentage counts finished rows while the text names the current one: at i =
                // 50 of 200 it shows 51/200 and 25. The 64-bit product keeps i * 100 from
                // overflowing in a very long list.
                Callback->ShowPosition(Format(u"%s %d/%d", {u"过滤"_qs, i + 1, count}), trigger.ElapsedMS(),
                                       int(int64_t(i) * 100 / count));
                if (Callback->QueryStoped()) {
                    stopped = true;
                    break;
                }
            }
            const int column = filter.ColumnIndex;
            // The cell is asked for by row index and the element taken by the same index, so both
            // must keep the same order while the loop runs.
            if (CellValueMatchFilter(Cells->CellSet_Get_CellValue(column, i), Cells->Cellset_Get_CellStyle(column, i),
                                     filter))
                found->Add(rows->Get(i));
        }
    }
    const Ref<IViewElement> view = Supports<IViewElement>(Controller);
    // A controller that is no view element falls to the cell view's list, as does any view kind
    // other than 2.
    if (view && view->ViewBy() == 2) {
        const Ref<TFilterViewByGridViewCollection> list =
            NewListItemCollection<TFilterViewByGridViewCollection>(found.get(), Columns);
        list->FNavtiveElement = Ref<IInterface>(Controller);
        list->FilterStr = filter.Text();
        Result = Ref<IInterface>(static_cast<IViewElement*>(list.get()));
    } else {
        const Ref<TFilterByCellViewCollection> list =
            NewListItemCollection<TFilterByCellViewCollection>(found.get(), Columns);
        list->FNavtiveElement = Ref<IInterface>(Controller);
        list->FilterStr = filter.Text();
        Result = Ref<IInterface>(static_cast<IViewElement*>(list.get()));
    }
    return stopped ? S_FALSE : S_OK;
}

} // namespace kv
