// The out-store convert, manager and registration; the out-store ware lines.
#include "vouchers/Vr.OutStoreRoom.List.h"

#include "core/SysUtils.h"
#include "core/velm.ECS.h"
#include "elements/Kv.AccountBook.Slots.h"
#include "product/Kv.AccountBook.Buff.h"

namespace kv {

// Puts out-store vouchers and their ware lines into lists and registers both with the account
// book. Each manager creates a convert and gives it the manager's own book, through which rows are
// read. A TOutWareOneRow then answers list cells and analysis keys from its detail record, looking
// up customer and period through the book when asked. Column numbers 0 to 19 mean the same in all
// its column methods, and the user's rights decide which prices and costs are shown.
Ref<IVoucherConvert> TOutStoreRoomManager::CreateVoucherConvert() {
    const Ref<TOutStoreRoomConvert> convert = MakeRef<TOutStoreRoomConvert>();
    convert->Set_AccountBook(Get_AccountBook().get());
    return convert;
}

const TStockManagerLists& TOutStoreRoomManager::ListIIDs() const {
    // Static because the caller receives a reference; the identities are given by position, from
    // drafts to all.
    static const TStockManagerLists iids{OutStoreDraftsIID,     OutStoreNoPeriodIID, OutStoreThisWeekIID,
                                         OutStoreThisMonthIID,  OutStorePriorMonthIID, OutStoreThisYearIID,
                                         OutStoreAllIID};
    return iids;
}

void RegisterOutStoreRoomKind() {
    RegisterStockVoucherKind<TOutStoreRoomManager, TAdVOutStoreRoomElement, TOutStoreRoomConvert>(OutStoreRoomVTypeIID);
}

// ---- The out-store ware lines

namespace {

// The position is the column number used by Columns, ColumnsPriority, ColumnStyle, Values and
// RichValue, so inserting a caption means renumbering all of them.
const char16_t* const OutCaptions[] = {u"配件编号", u"名称",     u"规格型号", u"路径",     u"数量",
                                       u"单价",     u"折扣",     u"合计",     u"移动成本", u"成本合计",
                                       u"毛利",     u"毛利率",   u"库房",     u"客户",     u"单据编号",
                                       u"出库类型", u"单据备注", u"日期",     u"账期",     u"过账时间"};

} // namespace

// Null without a book; Values and Get_KeyValue then show an empty text.
Ref<ICustElement> TOutWareOneRow::Cust() {
    return Kept<ICustElement>(FCust, detail.OrganIID, [this] {
        const Ref<IKvAccountBookElement> book = KvBook();
        return book ? book->GetCustElement(detail.OrganIID) : Ref<ICustElement>();
    });
}

Ref<IPeriodElement> TOutWareOneRow::Period() {
    return Kept<IPeriodElement>(FPeriod, detail.VPeriodIID, [this] {
        const Ref<IKvAccountBookElement> book = KvBook();
        return book ? book->GetPeriodElement(detail.VPeriodIID) : Ref<IPeriodElement>();
    });
}

QString TOutWareOneRow::Columns(int Index) {
    return Index >= 0 && Index < 20 ? QString::fromUtf16(OutCaptions[Index]) : QString();
}

int TOutWareOneRow::ColumnsPriority(int Index) {
    switch (Index) {
    case 0: case 1: case 2: case 4: case 5: case 6: case 7: case 12: case 13: case 15: case 17: case 18: return 0;
    default: return -1;
    }
}

// The rights tested here must match those in Values: a column masked here is returned empty there.
// A change to one alone would leave a value under a mask or an empty cell styled as money.
uint32_t TOutWareOneRow::ColumnStyle(int Index) {
    const TKvPower power = Power();
    // The masked cost cells carry no alignment, unlike the masked prices.
    switch (Index) {
    case 4: return ecsNumber;
    case 5: return power.CanViewRetailPrice() ? ecsCurrency : ecsMasked | ecsAlignRight;
    case 6: return ecsNumber | ecsPercent;
    case 7: return power.CanViewRetailPrice() ? ecsCurrency | ecsSum : ecsMasked | ecsAlignRight;
    case 8: return power.CanViewTransferPrice() ? ecsCurrency : ecsMasked;
    case 9: return power.CanViewTransferPrice() ? ecsCurrency | ecsSum : ecsMasked;
    // Profit needs both rights, since together with one of the two prices it would give away the
    // other.
    case 10: return power.CanViewTransferPrice() && power.CanViewRetailPrice() ? ecsCurrency | ecsSum : ecsMasked;
    case 11: return power.CanViewTransferPrice() && power.CanViewRetailPrice() ? ecsNumber | ecsPercentAlt : ecsMasked;
    case 15: return ecsText | ecsLines;
    case 17: case 19: return ecsDate;
    default: return ecsText;
    }
}

Variant TOutWareOneRow::Values(int Index) {
    const Variant empty{QString()};
    switch (Index) {
    case 0: case 1: case 2: case 3: return WareText(Index);
    case 4: return detail.Amount;
    case 5: return Power().CanViewRetailPrice() ? Variant(detail.PerPrice) : empty;
    case 6: return detail.VDiscount;
    case 7: return Power().CanViewRetailPrice() ? Variant(Total()) : empty;
    case 8: case 9: {
        // The cost depends on the ware, so a row whose ware cannot be found shows blank instead of
        // a cost of zero.
        if (!Ware() || !Power().CanViewTransferPrice()) return empty;
        return Index == 8 ? MovingCost() : MovingCost() * detail.Amount;
    }
    case 10: case 11: {
        const TKvPower power = Power();
        if (!Ware() || !power.CanViewTransferPrice() || !power.CanViewRetailPrice()) return empty;
        const Currency cost = MovingCost();
        // Profit is answered before the zero test because it is a difference and exists at zero
        // cost too; only the margin below divides by the cost.
        if (Index == 10) return LineProfit(detail.PerPrice, detail.VDiscount, cost, detail.Amount);
        if (cost.IsZero()) return empty;
        // Works on raw values, and dividing by 10000 takes out the scale of the raw discount, so
        // net and cost are in the same unit. Raw price 1000000 with raw discount 9000 gives net
        // 900000; against raw cost 600000 the margin is (900000 - 600000) / 600000 = 0.5. Long
        // double keeps the product from being rounded to the currency's own steps.
        const long double net = static_cast<long double>(detail.PerPrice.Raw()) * detail.VDiscount.Raw() / 10000.0L;
        return double((net - cost.Raw()) / cost.Raw());
    }
    case 12: {
        const Ref<IStoreRoomElement> room = StoreRoom();
        return room ? room->Caption() : QString();
    }
    case 13: {
        const Ref<ICustElement> cust = Cust();
        return cust ? cust->Caption() : QString();
    }
    case 14: return detail.VSN;
    case 15: return CatalogName();
    case 16: return detail.Comments;
    case 17: return detail.VrDate;
    case 18: {
        const Ref<IPeriodElement> period = Period();
        return period ? period->Get_YMCaption() : QString();
    }
    case 19: return detail.EstablishTime;
    default: return empty;
    }
}

Variant TOutWareOneRow::RichValue(int Index) {
    if (Index == 15) return u"现款销售\r\n挂账销售\r\n赠送出库\r\n三包出库"_qs;
    if (Index >= 0 && Index < 20) return Columns(Index);
    return {};
}

QString TOutWareOneRow::Get_KeyLabel(int Index) {
    switch (Index) {
    case 0: return u"出库类型"_qs;
    case 1: return u"库房"_qs;
    case 2: return u"客户"_qs;
    default: return {};
    }
}

// The index matches Get_KeyLabel and stays below Get_KeyCount, which is 3. Rows whose store room
// or customer cannot be found share the empty text as their key and so fall into one group.
QString TOutWareOneRow::Get_KeyValue(int Index) {
    switch (Index) {
    case 0: return CatalogName();
    case 1: {
        const Ref<IStoreRoomElement> room = StoreRoom();
        return room ? room->Caption() : QString();
    }
    case 2: {
        const Ref<ICustElement> cust = Cust();
        return cust ? cust->Caption() : QString();
    }
    default: return {};
    }
}

QString TOutWareConvert::Get_FdList() { return RWareOutColumnList(); }

Ref<IDateMarshalConvert> TOutWareManager::CreateElementConvert() {
    // The book is set before the convert is handed out, so the caller never holds one without it
    // being assigned from this manager.
    const Ref<TOutWareConvert> convert = MakeRef<TOutWareConvert>();
    convert->Set_AccountBook(Get_AccountBook().get());
    return convert;
}

const std::array<TGUID, 6>& TOutWareManager::ListIIDs() const {
    static const std::array<TGUID, 6> iids = {
        TGUID::FromLiteral("{90899D56-C9F3-4547-AAB5-BF9AF2197546}"),
        TGUID::FromLiteral("{C8339170-756E-4DDD-BE91-E9A9040300D6}"),
        TGUID::FromLiteral("{7CCA144C-FC8C-457F-8115-BF4FCB6E5270}"),
        TGUID::FromLiteral("{B6DDA3FE-40A1-4D10-B177-04D09468EB79}"),
        TGUID::FromLiteral("{32814A47-E917-4403-BDCB-6D0ACB054922}"),
        TGUID::FromLiteral("{78882939-D32A-4F2C-9F10-DE464295D8BA}")};
    return iids;
}

void RegisterOutWareManager() {
    TKvBookKind kind;
    // Called with a book, it makes a fresh manager for that book, so managers of different books
    // share nothing through this function.
    kind.NewManager = [](IKvAccountBookElement* Book) {
        const Ref<TOutWareManager> manager = MakeRef<TOutWareManager>();
        manager->Set_AccountBook(Book);
        // The returned reference is built before the local one is released, which keeps the
        // manager alive across the return.
        return Ref<IInterface>(static_cast<IViewElement2*>(manager.get()));
    };
    // The same IID is the manager's unique IID, the type of its convert and the LinesManagerIID of
    // the voucher manager. It has to stay equal in all of them, or the voucher bar would ask for a
    // manager that is not registered. The kind is moved from here and must not be used afterwards.
    RegisterKvBookKind(OutStoreLinesManagerIID, std::move(kind));
}

} // namespace kv
