// The in-store ware lines: rows, convert and manager.
#include "vouchers/Vr.InStoreRomm.List.h"

#include "core/SysUtils.h"
#include "core/velm.ECS.h"
#include "elements/Kv.AccountBook.Slots.h"
#include "elements/Kv.Collections.Element.h"
#include "elements/Sql.Collections.DateMarshal.h"
#include "elements/Sql.DbAtomBeElement.h"
#include "elements/Sql.EmCollections.Builder.h"
#include "product/Kv.AccountBook.Buff.h"
#include "product/Kv.Func.h"
#include "vouchers/Vr.InStoreRoom.h"

namespace kv {

namespace {

// P / Scale as a fixed-point value, rounded half to even. Exact in 128 bits: raws stay below
// 10^13 for any amount the book holds.
Currency RoundScaled(__int128 P, __int128 Scale) {
    // Division truncates toward zero and the remainder takes P's sign. With Scale 10, 25 gives q 2
    // and a tie, and stays 2 as even; 35 gives q 3 and goes to 4. The step's direction comes from
    // P, since q may be 0: -7 gives q 0 and ends at -1.
    __int128 q = P / Scale;
    const __int128 r = P % Scale;
    const __int128 twice = (r < 0 ? -r : r) * 2;
    if (twice > Scale || (twice == Scale && q % 2 != 0)) q += P < 0 ? -1 : 1;
    return Currency::FromRaw(int64_t(q));
}

constexpr __int128 Scale = 10000;

} // namespace

Currency CurrencyProduct(Currency A, Currency B, Currency C) {
    return RoundScaled(__int128(A.Raw()) * B.Raw() * C.Raw(), Scale * Scale);
}

// C is multiplied by Scale to match P × D, which carries the scale twice. With P 10, D 0.9, C 7
// and A 3 the bracket is 9 × 10^8 - 7 × 10^8; times 30000 and divided by 10^8 it is raw 60000, or
// 6.
Currency LineProfit(Currency P, Currency D, Currency C, Currency A) {
    return RoundScaled((__int128(P.Raw()) * D.Raw() - __int128(C.Raw()) * Scale) * A.Raw(), Scale * Scale);
}

// ---- TWareLineRow

HRESULT TWareLineRow::LoadVArry(const QList<Variant>& VArry) {
    // A Null leaves the column at the value detail already had.
    for (int i = 0; i < VArry.size(); ++i)
        if (!VArry[i].IsNull()) detail.SetValue(i, VArry[i]);
    return S_OK;
}

QString TWareLineRow::ComeFrom() {
    return Format(u"%s.items[%s]", {detail.VTypeIID.ToString(), detail.VIID.ToString()});
}

Ref<IKvAccountBookElement> TWareLineRow::KvBook() { return Supports<IKvAccountBookElement>(Get_AccountBook()); }

TKvPower TWareLineRow::Power() { return TKvPower{Supports<IAuthorityAccountBook>(Get_AccountBook())}; }

// Kept clears the buffer for a null GUID. A lookup that finds nothing is not remembered, so the
// next call asks the book again.
Ref<IWareElement> TWareLineRow::Ware() {
    return Kept<IWareElement>(FWare, detail.WareIID, [this] {
        const Ref<IKvAccountBookElement> book = KvBook();
        return book ? book->GetWareElement(detail.WareIID) : Ref<IWareElement>();
    });
}

Ref<IStoreRoomElement> TWareLineRow::StoreRoom() {
    return Kept<IStoreRoomElement>(FStoreRoom, detail.StoreRoomIID, [this] {
        const Ref<IKvAccountBookElement> book = KvBook();
        return book ? book->GetStoreRoomElement(detail.StoreRoomIID) : Ref<IStoreRoomElement>();
    });
}

// The optional tells "not yet asked" from a cost of 0. The first answer stays for the row's life,
// even the 0 of a missing ware, so the ware and period GUIDs must be in detail before the first
// call.
Currency TWareLineRow::MovingCost() {
    if (!FMovingCost) {
        const Ref<IWareElement> ware = Ware();
        FMovingCost = ware ? ware->Query_PeriodPrice(detail.VPeriodIID) : Currency();
    }
    return *FMovingCost;
}

QString TWareLineRow::WareText(int Index) {
    const Ref<IWareElement> ware = Ware();
    if (!ware) return {};
    switch (Index) {
    case 0: return ware->Get_SerialCode();
    case 1: return ware->Get_WareName();
    case 2: return ware->Get_OtherDeploy();
    default: {
        const Ref<IInFolderElement> folder = Supports<IInFolderElement>(ware);
        return folder ? folder->Get_FullPath() : QString();
    }
    }
}

QString TWareLineRow::CatalogName() {
    QString name;
    InOutCatalogName(detail.CatalogIID, name);
    return name;
}

// ---- TInWareOneRow

namespace {

constexpr uint32_t PriceMasked = ecsMasked | ecsAlignRight;

// The position is the column index that Values, ColumnStyle and ColumnsPriority switch on. A
// column added or moved here must change in those three too, and in the count of 19.
const char16_t* const InCaptions[] = {u"配件编号", u"名称",     u"规格型号", u"路径",       u"数量",
                                      u"单价",     u"折扣",     u"合计",     u"参考进价",   u"参考进价合计",
                                      u"移动成本", u"成本合计", u"库房",     u"供货商",     u"单据编号",
                                      u"入库类型", u"单据备注", u"日期",     u"过账时间"};

} // namespace

Ref<IProviderElement> TInWareOneRow::Provider() {
    return Kept<IProviderElement>(FProvider, detail.OrganIID, [this] {
        const Ref<IKvAccountBookElement> book = KvBook();
        return book ? book->GetProviderElement(detail.OrganIID) : Ref<IProviderElement>();
    });
}

QString TInWareOneRow::Columns(int Index) {
    return Index >= 0 && Index < 19 ? QString::fromUtf16(InCaptions[Index]) : QString();
}

int TInWareOneRow::ColumnsPriority(int Index) {
    switch (Index) {
    case 0: case 1: case 2: case 4: case 5: case 6: case 7: case 12: case 13: case 15: case 17: case 18: return 0;
    default: return -1;
    }
}

// Three separate rights guard the money columns: 5 and 7, 8 and 9, 10 and 11. Values tests the
// same right for the same column, and the two must stay in step, or a filled cell could be masked
// or an empty one left unmasked.
uint32_t TInWareOneRow::ColumnStyle(int Index) {
    const TKvPower power = Power();
    switch (Index) {
    case 4: return ecsNumber;
    case 5: return power.CanViewReferInPrice() ? ecsCurrency : PriceMasked;
    case 6: return ecsNumber | ecsPercent;
    case 7: return power.CanViewReferInPrice() ? ecsCurrency | ecsSum : PriceMasked;
    case 8: return power.CanViewRealInPrice() ? ecsCurrency : PriceMasked;
    case 9: return power.CanViewRealInPrice() ? ecsCurrency | ecsSum : PriceMasked;
    case 10: return power.CanViewTransferPrice() ? ecsCurrency : PriceMasked;
    case 11: return power.CanViewTransferPrice() ? ecsCurrency | ecsSum : PriceMasked;
    case 17: case 18: return ecsDate;
    default: return ecsText;
    }
}

Variant TInWareOneRow::Values(int Index) {
    const Variant empty{QString()};
    switch (Index) {
    case 0: case 1: case 2: case 3: return WareText(Index);
    case 4: return detail.Amount;
    case 5: return Power().CanViewReferInPrice() ? Variant(detail.PerPrice) : empty;
    case 6: return detail.VDiscount;
    // Total includes the discount, unlike GetSum: 10 pieces at 20 with discount 0.9 show 180, not
    // 200.
    case 7: return Power().CanViewReferInPrice() ? Variant(Total()) : empty;
    // This price comes from the ware element, not from the row. At 12.5 and a quantity of 4,
    // column 8 shows 12.5 and column 9 shows 50.
    case 8: case 9: {
        const Ref<IWareElement> ware = Ware();
        if (!ware || !Power().CanViewRealInPrice()) return empty;
        const Currency price = ware->Get_InStandPrice();
        return Index == 8 ? price : price * detail.Amount;
    }
    case 10: case 11: {
        // The ware is tested first because MovingCost answers 0 without one, and the cell would
        // then show a cost instead of staying empty.
        if (!Ware() || !Power().CanViewTransferPrice()) return empty;
        return Index == 10 ? MovingCost() : MovingCost() * detail.Amount;
    }
    case 12: {
        const Ref<IStoreRoomElement> room = StoreRoom();
        return room ? room->Caption() : QString();
    }
    case 13: {
        const Ref<IProviderElement> provider = Provider();
        return provider ? provider->Caption() : QString();
    }
    case 14: return detail.VSN;
    case 15: return CatalogName();
    case 16: return detail.Comments;
    case 17: return detail.VrDate;
    case 18: return detail.EstablishTime;
    default: return empty;
    }
}

// ---- TInWareConvert

QString TInWareConvert::Get_FdList() { return RWareInColumnList(); }

// ---- TWareLinesManager

HRESULT TWareLinesManager::ReadList(IInterfaceList* List, IProgressTaskCallback*) {
    // Without a convert no list can be built; the result is an empty list and still S_OK.
    const Ref<IDateMarshalConvert> convert = Get_ElementConvert();
    if (!convert) return S_OK;
    const std::array<TGUID, 6>& iids = ListIIDs();
    const Ref<IOVAccountBookElement> ov = Supports<IOVAccountBookElement>(Get_AccountBook());
    auto add = [List](const Ref<IInterface>& Item) {
        if (Item) List->Add(Item);
    };
    auto range = [&](int Kind, const TGUID& IID) { add(NewDateRangeCollection(ov.get(), Kind, convert.get(), IID)); };
    const TElementCollectionBuilder builder = ElementCollectionBuilder(iids[5]);
    const Ref<IKvAccountBookElement> book = Supports<IKvAccountBookElement>(Get_AccountBook());
    // A book with a current period gets the list without a period, then the current period and up
    // to two before it. The loop ends early when no prior period is left, so a book in its second
    // period gets two period lists.
    if (Ref<IPeriodElement> period = book ? book->Get_CurrentPeriodElement() : Ref<IPeriodElement>()) {
        add(builder.CreateNoPeriodCollection());
        for (int i = 0; i < 3 && period; ++i, period = period->Get_PriorPeriod())
            add(builder.CreatePeriodCollection(period.get()));
    } else {
        // Here the kind number and the identity's slot are the same; below they part, as kind 7
        // takes slot 5.
        for (int kind = 0; kind < 4; ++kind) range(kind, iids[kind]);
    }
    range(4, iids[4]);
    range(6, GUID_NULL);
    range(7, iids[5]);
    return S_OK;
}

int TWareLinesManager::Init_NavBars(IInterfaceList* Navlinks) {
    TNavbarMaker bar;
    const Ref<ISqlAccountBookElement> book = Get_AccountBook();
    const QString path = VoucherTypeIID().ToString();
    // The link's function holds its own reference to the book and a copy of the path, so it does
    // not depend on this call's locals.
    bar.AddLink(MakeLink(VoucherText(), [book, path] { return book->QuerySyntaxObject(path); }));
    bar.AddText(u"配件清单"_qs);
    return bar.BuildTo(Navlinks);
}

// ---- TInWareManager

Ref<IDateMarshalConvert> TInWareManager::CreateElementConvert() {
    const Ref<TInWareConvert> convert = MakeRef<TInWareConvert>();
    convert->Set_AccountBook(Get_AccountBook().get());
    return convert;
}

// ReadList picks these by position, so their order matters. The array is static, which keeps the
// returned reference valid.
const std::array<TGUID, 6>& TInWareManager::ListIIDs() const {
    static const std::array<TGUID, 6> iids = {
        TGUID::FromLiteral("{C7BDF19D-17AC-4002-8C59-F6D51115842C}"),
        TGUID::FromLiteral("{66EAB008-B283-4E37-82E4-828E98F95309}"),
        TGUID::FromLiteral("{3D282D0D-47DF-4123-B164-E37076FC43E3}"),
        TGUID::FromLiteral("{0AAD61C7-EC2D-4D51-9B1D-F8D4C80E359A}"),
        TGUID::FromLiteral("{32814A47-E917-4403-BDCB-6D0ACB054922}"),
        TGUID::FromLiteral("{20D41011-A18C-477C-BC7A-CADFECD5D2EA}")};
    return iids;
}

TGUID TInWareManager::VoucherTypeIID() const { return InStoreRoomVTypeIID; }

void RegisterInWareManager() {
    TKvBookKind kind;
    kind.NewManager = [](IKvAccountBookElement* Book) {
        const Ref<TInWareManager> manager = MakeRef<TInWareManager>();
        manager->Set_AccountBook(Book);
        // The cast names the interface through which the manager is handed out as IInterface.
        return Ref<IInterface>(static_cast<IViewElement2*>(manager.get()));
    };
    RegisterKvBookKind(InWareManagerIID, std::move(kind));
}

} // namespace kv
