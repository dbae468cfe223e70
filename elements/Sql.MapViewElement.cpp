// The map view element: its caption, its bar with the pivot analysis of the same list, and the
// slot that makes it.
#include "elements/Sql.MapViewElement.h"

#include "accountbook/Velm.AccountBook.h"
#include "accountbook/Velm.Navbar.Maker.h"
#include "core/SysUtils.h"
#include "elements/Sql.PiVotViewElement.h"

namespace kv {

// Presents another view element as a map, holding a reference to it and taking the caption text
// from it. The bar is built from that element and its first row, and a query for its cause is
// handed on to it. RegisterMapView has to run before the books' slot can make these views.
QString TDbMapViewElement::Caption() {
    return Format(u"%s -地图", {ViewElement->Caption()});
}

int TDbMapViewElement::Init_NavBars(IInterfaceList* Navlinks) {
    TMapNavbarMaker maker;
    TLinkValue map;
    const Ref<IInterface> first = FirstDataRow(ViewElement.get());
    // Only maker.Pivot reaches the bar; the map link is dropped with the local. Without a book the
    // pivot link keeps its default.
    if (HasAccountBook()) MapPivotLinks(Get_AccountBook().get(), ViewElement.get(), first.get(), map, maker.Pivot);
    maker.Source = ViewElement;
    return maker.Make(Navlinks);
}

HRESULT TDbMapViewElement::QueryInterface(const TGUID& IID, Ref<IInterface>& Out) {
    if (IID != ICauseElement::InterfaceIID) return TSimpleDbELement::QueryInterface(IID, Out);
    return QueryAnalysedCause(ViewElement.get(), Out);
}

void RegisterMapView() {
    AccountBookSlots().NewMapView = [](ISqlAccountBookElement* Book, IViewElement* View) {
        if (!View) return Ref<IViewElement>();
        const Ref<TDbMapViewElement> map = MakeRef<TDbMapViewElement>(Ref<IViewElement>(View));
        map->Set_AccountBook(Book);
        return Ref<IViewElement>(map);
    };
}

} // namespace kv
