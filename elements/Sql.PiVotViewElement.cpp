// The pivot view element: its caption, its bar with the map of the same list, the analysed
// cause it answers for, and the slot that makes it.
#include "elements/Sql.PiVotViewElement.h"

#include "accountbook/Velm.AccountBook.h"
#include "accountbook/Velm.Navbar.Maker.h"
#include "core/SysUtils.h"

namespace kv {

// Wraps a view element as its pivot analysis and holds two helpers that the map view calls too.
// FirstDataRow goes from the view's data to its cell set and rows, giving null when the view, the
// cells or a first row is absent. That row helps settle the bar's map link, while a query for the
// cause goes to the shown element.
Ref<IInterface> FirstDataRow(IViewElement* View) {
    const Ref<ICellSet> cells = View ? View->Data().AsInterface<ICellSet>() : Ref<ICellSet>();
    const Ref<IInterfaceList> rows = cells ? cells->Get_Elements() : Ref<IInterfaceList>();
    return rows && rows->Count() > 0 ? rows->Get(0) : Ref<IInterface>();
}

QString TDbPivotViewElement::Caption() {
    return Format(u"%s -分析", {ViewElement->Caption()});
}

int TDbPivotViewElement::Init_NavBars(IInterfaceList* Navlinks) {
    TPiVotNavbarMaker maker;
    TLinkValue pivot;
    const Ref<IInterface> first = FirstDataRow(ViewElement.get());
    // The mirror of the map view's call: here the map link is kept and the pivot link dropped.
    if (HasAccountBook()) MapPivotLinks(Get_AccountBook().get(), ViewElement.get(), first.get(), maker.Map, pivot);
    maker.Source = ViewElement;
    return maker.Make(Navlinks);
}

HRESULT QueryAnalysedCause(IViewElement* View, Ref<IInterface>& Out) {
    const Ref<ICauseElement> cause = Supports<ICauseElement>(View);
    if (!cause) return E_NOINTERFACE;
    // The caller receives the shown element's cause, not the wrapper; without one, Out is left
    // untouched.
    Out = cause;
    return S_OK;
}

HRESULT TDbPivotViewElement::QueryInterface(const TGUID& IID, Ref<IInterface>& Out) {
    if (IID != ICauseElement::InterfaceIID) return TSimpleDbELement::QueryInterface(IID, Out);
    return QueryAnalysedCause(ViewElement.get(), Out);
}

void RegisterPivotView() {
    AccountBookSlots().NewPivotView = [](ISqlAccountBookElement* Book, IViewElement* View) {
        // A null view gives a null result, because the element's methods dereference ViewElement
        // without a check.
        if (!View) return Ref<IViewElement>();
        const Ref<TDbPivotViewElement> pivot = MakeRef<TDbPivotViewElement>(Ref<IViewElement>(View));
        pivot->Set_AccountBook(Book);
        return Ref<IViewElement>(pivot);
    };
}

} // namespace kv
