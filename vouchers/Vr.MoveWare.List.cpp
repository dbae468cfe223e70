// The move convert and manager, the moved ware lines with their convert and manager, and the
// registration.
#include "vouchers/Vr.MoveWare.List.h"

#include "accountbook/Kv.Power.h"
#include "accountbook/Velm.Navbar.Maker.h"
#include "core/Velm.HtmlMaker.h"
#include "core/uCommFunc.h"
#include "core/velm.ECS.h"
#include "elements/Sql.EmCollections.Builder.h"

namespace kv {

// ---- The moves

Ref<IVoucherConvert> TMoveWareManager::CreateVoucherConvert() {
    const Ref<TMoveWareConvert> convert = MakeRef<TMoveWareConvert>();
    // The convert is given the manager's book before it is handed out, so callers need not set it
    // themselves.
    convert->Set_AccountBook(Get_AccountBook().get());
    return convert;
}

const TStockManagerLists& TMoveWareManager::ListIIDs() const {
    // Static because a reference is returned and must outlive the call. The values are matched by
    // position, so their order has to follow the fields of TStockManagerLists.
    static const TStockManagerLists iids{MoveDraftsIID,     MoveNoPeriodIID,   DateVrThisWeekIID, DateVrThisMonthIID,
                                         MovePriorMonthIID, DateVrThisYearIID, DateVrAllIID};
    return iids;
}

// ---- The moved lines

namespace {

// The right a user needs to see a column. Free needs none.
enum TRight { Free, PeriodCost, TransferPrice };

// All that is fixed about one column of the lines' list. The value itself comes from Values.
struct TLineColumn {
    const char16_t* Caption;
    int Priority;
    uint32_t Style;
    TRight Right;
};

// The position in this table is the column number, so a row inserted here shifts the later ones
// and the cases in Values must move with it. The size 18 is repeated in the range checks below.
// The price columns 7 to 10 carry a right, and both columns of a pair share it, because a total
// divided by the quantity would give the price away.
constexpr TLineColumn LineColumns[18] = {
    {u"配件编号", 0, ecsText, Free},
    {u"名称", 0, ecsText, Free},
    {u"规格型号", 0, ecsText, Free},
    {u"路径", -1, ecsText, Free},
    {u"数量", 0, ecsNumber, Free},
    {u"单价", 0, ecsCurrency, Free},
    {u"合计", 0, ecsCurrency | ecsSum, Free},
    {u"参考进价", -1, ecsCurrency, PeriodCost},
    {u"参考进价合计", -1, ecsCurrency | ecsSum, PeriodCost},
    {u"移动成本", -1, ecsCurrency, TransferPrice},
    {u"成本合计", -1, ecsCurrency | ecsSum, TransferPrice},
    {u"调出库房", 0, ecsText, Free},
    {u"调入库房", 0, ecsText, Free},
    {u"单据编号", 0, ecsText, Free},
    {u"单据备注", -1, ecsText, Free},
    {u"日期", 0, ecsDate, Free},
    {u"账期", 0, ecsText, Free},
    {u"过账时间", 0, ecsDate, Free},
};

// Empty for a null element, as when a room has been deleted.
QString CaptionOf(const Ref<IElement>& Element) { return Element ? Element->Caption() : QString(); }

} // namespace

// The path leads to the voucher that holds the line, found by its IID and type, not to the line
// itself.
QString TMoveWareOneRow::ComeFrom() { return FormatVoucherPath({detail.VIID, detail.VTypeIID}); }

// Quantity times unit price: 3 pieces at 12.50 give 37.50. The VDiscount read with the row is not
// applied.
Currency TMoveWareOneRow::GetSum() { return detail.Amount * detail.PerPrice; }

HRESULT TMoveWareOneRow::LoadVArry(const QList<Variant>& VArry) {
    // The position in the row is used as the field number, so the order of names in Get_FdList and
    // the numbering in detail.SetValue must agree. A null is skipped and leaves its field
    // unchanged.
    for (int i = 0; i < VArry.size(); ++i)
        if (!VArry[i].IsNull()) detail.SetValue(i, VArry[i]);
    // Must follow the loop, which is what fills detail.IID.
    SetUniqueIID(detail.IID);
    return S_OK;
}

// The ware is fetched on first need and kept for the following columns, since one row asks for it
// many times.
Ref<IWareElement> TMoveWareOneRow::WareElement() {
    return CachedElement(FWare, detail.WareIID, [this](const TGUID& IID) {
        const Ref<IKvAccountBookElement> book = KvBook();
        return book ? book->GetWareElement(IID) : Ref<IWareElement>();
    });
}

// The cache is passed in by reference, so one routine serves both rooms while each keeps its own
// element.
Ref<IStoreRoomElement> TMoveWareOneRow::Room(Ref<IStoreRoomElement>& Cache, const TGUID& IID) {
    return CachedElement(Cache, IID, [this](const TGUID& Room) {
        const Ref<IKvAccountBookElement> book = KvBook();
        return book ? book->GetStoreRoomElement(Room) : Ref<IStoreRoomElement>();
    });
}

// In a move's line StoreRoomIID is the room that receives the ware, and OrganIID holds the room it
// leaves. Swapping them would exchange columns 11 and 12.
Ref<IStoreRoomElement> TMoveWareOneRow::InStoreRoomElement() { return Room(FInRoom, detail.StoreRoomIID); }
Ref<IStoreRoomElement> TMoveWareOneRow::OutStoreRoomElement() { return Room(FOutRoom, detail.OrganIID); }

// Null when VPeriodIID leads to no period, and column 16 is then blank.
Ref<IPeriodElement> TMoveWareOneRow::PeriodElement() {
    return CachedElement(FPeriod, detail.VPeriodIID, [this](const TGUID& IID) {
        const Ref<IKvAccountBookElement> book = KvBook();
        return book ? book->GetPeriodElement(IID) : Ref<IPeriodElement>();
    });
}

Currency TMoveWareOneRow::PeriodPrice() {
    // Worked out on the first call and kept, because columns 9 and 10 both need it and the ware
    // has to be queried for it. The unit price is rounded to cents before column 10 multiplies it:
    // 2.346 becomes 2.35, and 10 pieces give 23.50, not 23.46.
    if (!FPeriodPrice) {
        const Ref<IWareElement> ware = WareElement();
        FPeriodPrice = ware ? RoundCurrTo(2, ware->Query_PeriodPrice(detail.VPeriodIID)) : Currency();
    }
    return *FPeriodPrice;
}

// ColumnStyle and Values both ask here, so the masking and the withheld value cannot disagree.
bool TMoveWareOneRow::MaySee(int Index) {
    // An index outside the table counts as free. The callers deal with it themselves, by a range
    // check or a default case.
    const TRight right = Index >= 0 && Index < 18 ? LineColumns[Index].Right : Free;
    if (right == Free) return true;
    // The rights are read from the book only for a column that needs one, so the free columns cost
    // no lookup.
    const TKvPower power{Supports<IAuthorityAccountBook>(Get_AccountBook())};
    return right == PeriodCost ? power.CanViewPeriodCost() : power.CanViewTransferPrice();
}

QString TMoveWareOneRow::Columns(int Index) {
    return Index >= 0 && Index < 18 ? QString::fromUtf16(LineColumns[Index].Caption) : QString();
}

// The table gives -1 to the path, the cost columns and the voucher's comments, and an unknown
// index is treated like them.
int TMoveWareOneRow::ColumnsPriority(int Index) { return Index >= 0 && Index < 18 ? LineColumns[Index].Priority : -1; }

uint32_t TMoveWareOneRow::ColumnStyle(int Index) {
    if (Index < 0 || Index >= 18) return ecsText;
    // Masking replaces the whole style from the table, including the sum flag of columns 8 and 10.
    return MaySee(Index) ? LineColumns[Index].Style : ecsMasked;
}

Variant TMoveWareOneRow::Values(int Index) {
    // Refused before anything is fetched: without the right the cell gets empty text, and the
    // amount does not reach the view.
    if (!MaySee(Index)) return Variant(QString());
    // Only columns 0 to 3 and 7 to 10 describe the ware, so the others do not cause a fetch.
    const Ref<IWareElement> ware = Index <= 3 || (Index >= 7 && Index <= 10) ? WareElement() : Ref<IWareElement>();
    switch (Index) {
    case 0:
        return Variant(ware ? ware->Get_SerialCode() : QString());
    case 1:
        return Variant(ware ? ware->Get_WareName() : QString());
    case 2:
        return Variant(ware ? ware->Get_OtherDeploy() : QString());
    case 3: {
        const Ref<IInFolderElement> place = Supports<IInFolderElement>(ware);
        return Variant(place ? place->Get_FullPath() : QString());
    }
    case 4:
        return Variant(detail.Amount);
    case 5:
        return Variant(detail.PerPrice);
    case 6:
        return Variant(GetSum());
    case 7:
        // Without a ware the price is unknown and shown as empty text. A zero would read as a real
        // price.
        return ware ? Variant(ware->Get_InStandPrice()) : Variant(QString());
    case 8:
        // Uses the ware's present reference price, not one stored in the line, so the figure can
        // change after the move was posted.
        return ware ? Variant(ware->Get_InStandPrice() * detail.Amount) : Variant(QString());
    case 9:
        return ware ? Variant(PeriodPrice()) : Variant(QString());
    case 10:
        return ware ? Variant(PeriodPrice() * detail.Amount) : Variant(QString());
    case 11:
        return Variant(CaptionOf(OutStoreRoomElement()));
    case 12:
        return Variant(CaptionOf(InStoreRoomElement()));
    case 13:
        return Variant(detail.VSN);
    case 14:
        return Variant(detail.Comments);
    case 15:
        return Variant(detail.VrDate);
    case 16: {
        const Ref<IPeriodElement> period = PeriodElement();
        return Variant(period ? period->Get_YMCaption() : QString());
    }
    case 17:
        return Variant(detail.EstablishTime);
    default:
        return Variant(QString());
    }
}

QString TMoveWareRowConvert::Get_FdList() {
    // LoadVArry takes the values by position, from IID at 0 to VPeriodIID at 16. Adding or moving
    // a name here shifts those after it.
    return u"IID,EstablishTime,VrDate,Comments,CatalogIID,WareIID,Amount,PerPrice,StoreRoomIID,OrganIID,OrganType,"
           u"VIID,VTypeIID,VDiscount,VSN,VSummyXML,VPeriodIID"_qs;
}

Ref<IDateMarshalConvert> TMWareManager::CreateElementConvert() {
    const Ref<TMoveWareRowConvert> convert = MakeRef<TMoveWareRowConvert>();
    convert->Set_AccountBook(Get_AccountBook().get());
    return convert;
}

HRESULT TMWareManager::ReadList(IInterfaceList* List, IProgressTaskCallback*) {
    // Without a convert no collection can be built. The list stays empty, and that is not an
    // error.
    if (!Get_ElementConvert()) return S_OK;
    // Make picks the builder's method, so the fixed lists share one path: build, drop a null
    // result, set the IID, add.
    auto add = [&](Ref<IInterface> (TElementCollectionBuilder::*Make)() const, const TGUID& IID) {
        const Ref<IInterface> list = (ElementCollectionBuilder(IID).*Make)();
        if (!list) return;
        // GUID_NULL marks a list without a fixed identity, such as the date range view. The cast
        // is needed because the builder returns a bare interface, and a list that is no
        // TUniqueElement is added without an IID.
        if (IID != GUID_NULL)
            if (auto* unique = dynamic_cast<TUniqueElement*>(list.get())) unique->SetUniqueIID(IID);
        List->Add(list);
    };
    const Ref<IKvAccountBookElement> book = Supports<IKvAccountBookElement>(Get_AccountBook());
    // With a settled period: the lines not yet settled and those of the last three periods.
    if (Ref<IPeriodElement> period = book ? book->Get_CurrentPeriodElement() : Ref<IPeriodElement>()) {
        // One builder without a fixed IID serves all the period lists, which therefore do not go
        // through add.
        const TElementCollectionBuilder builder = ElementCollectionBuilder(GUID_NULL);
        if (const Ref<IInterface> open = builder.CreateNoPeriodCollection()) List->Add(open);
        // Starts at the current period and goes back at most two more, ending sooner when there is
        // no earlier one.
        for (int i = 0; i < 3 && period; ++i, period = period->Get_PriorPeriod())
            if (const Ref<IInterface> closed = builder.CreatePeriodCollection(period.get())) List->Add(closed);
    } else {
        // The calendar lists, today's included, appear only while no period has been settled.
        add(&TElementCollectionBuilder::CreateToday, TGUID::FromLiteral("{783CCD6E-6E1A-41B2-92DC-12CCB3128EB1}"));
        add(&TElementCollectionBuilder::CreateThisWeek, TGUID::FromLiteral("{C8339170-756E-4DDD-BE91-E9A9040300D6}"));
        add(&TElementCollectionBuilder::CreateThisMonth, TGUID::FromLiteral("{7CCA144C-FC8C-457F-8115-BF4FCB6E5270}"));
        add(&TElementCollectionBuilder::CreatePriorMonth, TGUID::FromLiteral("{B6DDA3FE-40A1-4D10-B177-04D09468EB79}"));
    }
    add(&TElementCollectionBuilder::CreateThisYear, TGUID::FromLiteral("{32814A47-E917-4403-BDCB-6D0ACB054922}"));
    add(&TElementCollectionBuilder::CreateQueryDateRangeView, GUID_NULL);
    add(&TElementCollectionBuilder::CreateAllRow, TGUID::FromLiteral("{78882939-D32A-4F2C-9F10-DE464295D8BA}"));
    return S_OK;
}

int TMWareManager::Init_NavBars(IInterfaceList* Navlinks) {
    TNavbarMaker bar;
    const Ref<ISqlAccountBookElement> book = Get_AccountBook();
    // The function holds the book and looks up the moves by the text form of their type when it is
    // called, so building the bar does not load them.
    bar.AddLink(MakeLink(u"调拨单"_qs, [book]() -> Ref<IInterface> {
        return book ? book->QuerySyntaxObject(MoveWareVTypeIID.ToString()) : Ref<IInterface>();
    }));
    bar.AddText(u"配件清单"_qs);
    return bar.BuildTo(Navlinks);
}

void RegisterMoveWareKind() {
    // The moves register as a stock voucher kind with manager, element and convert. The lines are
    // no vouchers and need only a manager, so they are registered separately under their own IID.
    RegisterStockVoucherKind<TMoveWareManager, TAdVMoveWareElement, TMoveWareConvert>(MoveWareVTypeIID);
    TKvBookKind lines;
    lines.NewManager = [](IKvAccountBookElement* Book) {
        const Ref<TMWareManager> manager = MakeRef<TMWareManager>();
        manager->Set_AccountBook(Book);
        // The cast settles which base the manager is handed out through. The new Ref is made
        // before the local one ends, so the manager stays alive for the caller.
        return Ref<IInterface>(static_cast<IViewElement2*>(manager.get()));
    };
    RegisterKvBookKind(MoveLinesManagerIID, std::move(lines));
}

} // namespace kv
