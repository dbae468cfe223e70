// The in-store convert, manager and registration.
#include "vouchers/Vr.InStoreRoom.List.h"

#include "elements/Kv.AccountBook.Slots.h"
#include "elements/Sql.OLE.h"

namespace kv {

Ref<IInterface> TInStoreRoomConvert::RowToElement(const QList<Variant>& ArrList, int Flag) {
    if (Flag == 1) return OLE().CreateElement<TSrchInStoreRoomElement>(ArrList);
    return OLE().CreateElement<TAdVInStoreRoomElement>(ArrList);
}

Ref<IVoucherConvert> TInStoreRoomManager::CreateVoucherConvert() {
    const Ref<TInStoreRoomConvert> convert = MakeRef<TInStoreRoomConvert>();
    convert->Set_AccountBook(Get_AccountBook().get());
    return convert;
}

HRESULT TInStoreRoomManager::ReadList(IInterfaceList* List, IProgressTaskCallback*) {
    if (!Get_VoucherConvert()) return S_OK;
    auto add = [List](const Ref<IInterface>& Item) {
        if (Item) List->Add(Item);
    };
    add(VrCollectionBuilder(InStoreDraftsIID).CreateDraft(false));
    const Ref<IKvAccountBookElement> book = Supports<IKvAccountBookElement>(Get_AccountBook());
    Ref<IPeriodElement> period = book ? book->Get_CurrentPeriodElement() : Ref<IPeriodElement>();
    if (period) {
        add(VrCollectionBuilder(InStoreNoPeriodIID).CreateNoPeriodCollection(false));
        for (int i = 0; i < 3 && period; ++i, period = period->Get_PriorPeriod())
            add(CreateVr_Collection_WhatPeriod(period.get()));
    } else {
        add(CreateVr_Collection_ThisWeek(InStoreThisWeekIID));
        add(CreateVr_Collection_ThisMonth(InStoreThisMonthIID));
        add(CreateVr_Collection_PriorMonth(InStorePriorMonthIID));
    }
    add(CreateVr_Collection_ThisYear(InStoreThisYearIID));
    add(VrCollectionBuilder(InStoreThisYearIID).CreateQueryDateRangeView(false));
    add(CreateVr_Collection_AllRow(InStoreAllIID));
    return S_OK;
}

void RegisterInStoreRoomKind() {
    TKvBookKind kind;
    kind.NewManager = [](IKvAccountBookElement* Book) {
        const Ref<TInStoreRoomManager> manager = MakeRef<TInStoreRoomManager>();
        manager->Set_AccountBook(Book);
        return Ref<IInterface>(static_cast<ICollection*>(manager.get()));
    };
    kind.ElementByIID = [](IKvAccountBookElement* Book, const TGUID& IID) {
        const Ref<TAdVInStoreRoomElement> element =
            TOLE{Ref<ISqlAccountBookElement>(Book)}.GetElement<TAdVInStoreRoomElement>(IID);
        return element ? Ref<IInterface>(static_cast<IVoucherElement*>(element.get())) : Ref<IInterface>();
    };
    kind.NewVoucherConvert = [](IKvAccountBookElement* Book) {
        const Ref<TInStoreRoomConvert> convert = MakeRef<TInStoreRoomConvert>();
        convert->Set_AccountBook(Book);
        return Ref<IVoucherConvert>(convert);
    };
    RegisterKvBookKind(InStoreRoomVTypeIID, std::move(kind));
}

} // namespace kv
