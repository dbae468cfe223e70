// The in-store voucher: storage with its stock rows, checks, hold options, page and list rows.
#include "vouchers/Vr.InStoreRoom.h"

#include "accountbook/Kv.Power.h"
#include "basedata/B.Partner.def.h"
#include "core/SysUtils.h"
#include "core/uCommFunc.h"
#include "core/velm.ECS.h"
#include "core/velm.HoldMenu.h"
#include "product/Kv.def.h"
#include "vouchers/Vr.InStoreRoom.EditContext.h"

namespace kv {

const TStockVoucherKind& InStoreRoomKind() {
    // One instance is made on first use and shared by the in-store vouchers, so the reference
    // stays valid. The entries are matched by position; inserting one shifts the meaning of those
    // after it.
    static const TStockVoucherKind kind{InStoreRoomTbName,
                                        u"RwareIn",
                                        true,
                                        OrganTypeProvider,
                                        IInStoreRoomElement::InterfaceIID,
                                        u"InStoreRoom",
                                        u"InStoreRoom",
                                        u"入库",
                                        WarePayMoneyTbName,
                                        KvPaymentTypeIID,
                                        CatalogCashPurchaseIID};
    return kind;
}

TStockVoucherFields TInStoreRoomElement::Fields() const {
    // The order here is the contract with the shared stock-voucher part: two neighbouring entries
    // of the same type, such as the amount and the amount before discount, could be swapped
    // without a compile error.
    return {Detail.Provider_IID, Detail.StoreRoomIID,    Detail.CatalogIID,
            Detail.VPeriodIID,   Detail.EmployeeName,    Detail.WareSetXML,
            Detail.WareAmount,   Detail.WareAmountbeforeDiscount, Detail.FirstPayed};
}

Ref<IObjEditContext> TInStoreRoomElement::Class_EditContext() { return MakeRef<TInStoreRoomEditContext>(); }
Ref<IObjAppendContext> TInStoreRoomElement::Class_AppendContext() { return MakeRef<TInStoreRoomAppendContext>(); }

bool TInStoreRoomElement::Check_Post(QString& Reason) {
    // The shared checks come first and leave their own reason; the ware lines are looked at only
    // once those pass.
    if (!TStockVoucherElement::Check_Post(Reason)) return false;
    const Ref<ICollection> set = Supports<ICollection>(GetWareCellset());
    const Ref<IInterfaceList> lines = set ? set->Get_Elements() : Ref<IInterfaceList>();
    const int lost = FirstLostWareLine(lines.get(), WaresInTable(Get_SqlDataConn().get(), lines.get()));
    if (lost < 0) return true;
    Reason = Format(u"第 %d 行配件清单无效,无法过账出库", {lost + 1});
    return false;
}

void TInStoreRoomElement::ClearByHold(int Flags) {
    // The copy must be taken before the base clears the voucher, since the values to hold are
    // restored from it afterwards.
    const TKvDataView::InstoreRoom previous = Detail;
    // The mask passes on just the bits for number and date. With Flags 20 (4 + 16) the base gets
    // 0, then provider and catalog come back from the copy, while store room and employee stay as
    // the base left them.
    TStockVoucherElement::ClearByHold(Flags & 3);
    if (Flags & 4) Detail.Provider_IID = previous.Provider_IID;
    if (Flags & 8) Detail.StoreRoomIID = previous.StoreRoomIID;
    if (Flags & 16) Detail.CatalogIID = previous.CatalogIID;
    if (Flags & 32) Detail.EmployeeName = previous.EmployeeName;
}

bool TInStoreRoomElement::Init_HoldMenu(THoldMenu& HoldMenus) {
    HoldMenus.Clear();
    HoldMenus.UniqueString = ClassName();
    // The items follow the bit order of ClearByHold: 1, 2, 4, 8 and 16 here, then 32 for the
    // employee below. Keep both in step when adding an option. The employee is the one item added
    // with false.
    for (const char16_t* caption : {u"自动编号", u"保持日期", u"保持供货商", u"保持库房", u"保持入库方式"})
        HoldMenus.AddItem(QString::fromUtf16(caption), true);
    HoldMenus.AddItem(u"保持经办人"_qs, false);
    return true;
}

Ref<IProviderElement> TInStoreRoomElement::Get_ProviderElement() {
    // The lookup goes through FProvider, so the book is asked again only when the IID has changed.
    // Without a book the answer is null, which callers have to expect.
    return CachedElement(FProvider, Detail.Provider_IID, [this](const TGUID& IID) {
        const Ref<IKvAccountBookElement> book = KvBook();
        return book ? book->GetProviderElement(IID) : Ref<IProviderElement>();
    });
}

QString TInStoreRoomElement::OrganHrefText() {
    // A missing provider, or one that offers no link, gives an empty text.
    const Ref<IHrefElement> link = Supports<IHrefElement>(Get_ProviderElement());
    return link ? link->Get_HrefText() : QString();
}

bool TInStoreRoomElement::ShowsTotalLine() {
    // The right is asked of the voucher's account book on each call, so the answer is not kept in
    // the voucher.
    return TKvPower{Supports<IAuthorityAccountBook>(Get_AccountBook())}.CanViewReferInPrice();
}

// ---- Printing

TPageVoucherText TInStoreRoomElement::PageText() {
    const TPrintLayerPageVoucher& layer = PrintLayerdetail();
    const Ref<IProviderElement> provider = Get_ProviderElement();
    TPageVoucherText text;
    text.Title = LayerTitle(layer);
    // Each head line pairs its texts with a list of numbers by position: six texts and six numbers
    // here, eight and eight in the next. A text added to one list needs its number in the other.
    text.Head << TPageHeadLine{{u"供货商:"_qs, CaptionOf(provider.get()), u"电话:"_qs, PhoneOf(provider.get()), u"单号:"_qs, GetSN()},
                               {4, 2, 0x800004, 2, 0x200004, 2}}
              << TPageHeadLine{{u"入库仓库:"_qs, CaptionOf(StoreRoomElement().get()), u"类型:"_qs,
                                InOutCatalogName(Detail.CatalogIID), u"经办人:"_qs, Detail.EmployeeName, u"日期:"_qs,
                                FormatDateTime(u"ddddd", GetVrDate())},
                               {4, 2, 0x800004, 2, 0x800004, 2, 0x800004, 2}};
    // The closing line is built from the discount, its text and the amount after discount.
    text.Closing = PageTotalsText(Get_DisCount(), Get_DisCountText(), Detail.WareAmount);
    text.Comments = GetComments();
    return text;
}

TPageVoucherExport TInStoreRoomElement::ExportText() {
    const Ref<IProviderElement> provider = Get_ProviderElement();
    const QString date = FormatDateTime(u"ddddd", GetVrDate());
    // Each row has six cells. The empty strings fill the gaps, so that the second label and its
    // value stay in the fifth and sixth columns in all three rows.
    return {u"配件入库单"_qs,
            {{u"供货商:"_qs, CaptionOf(provider.get()), PhoneOf(provider.get()), QString(), u"单号:"_qs, GetSN()},
             {u"库房:"_qs, CaptionOf(StoreRoomElement().get()), QString(), QString(), u"日期:"_qs, date},
             {u"入库方式:"_qs, InOutCatalogName(Detail.CatalogIID), QString(), QString(), u"经办人:"_qs,
              Detail.EmployeeName}}};
}

// ---- List and search rows

QString TInStoreRoomElement::VrInfColumns(int Index) {
    // The position in this table is the column index that the priority, style and value methods
    // also switch on. Moving or adding a caption means changing those and VrInfColumnCount
    // together.
    static const char16_t* const Captions[] = {
        u"单据编号", u"库房",     u"供货商",   u"供方电话", u"入库类别", u"配件金额 ", u"现结金额 ", u"优惠额 ",
        u"配件数量", u"清单行数", u"配件清单", u"经办人",   u"现结",     u"入库日期",  u"帐期",      u"备注"};
    // The bound 16 is the length of the table; an index outside it gives an empty caption instead
    // of reading past the end.
    return Index >= 0 && Index < 16 ? QString::fromUtf16(Captions[Index]) : QString();
}

int TInStoreRoomElement::VrInfColumnsPriority(int Index) {
    // Provider phone, discount and line count get -1, the other columns 0.
    return Index == 3 || Index == 7 || Index == 9 ? -1 : 0;
}

uint32_t TInStoreRoomElement::VrInfColumnsStyle(int Index) {
    // Amount, cash paid, ware number and line count also carry the sum flag; the discount in
    // column 7 is shown as currency without it. Unlisted indexes fall to plain text.
    switch (Index) {
    case 5:
    case 6:
        return ecsCurrency | ecsSum;
    case 7:
        return ecsCurrency;
    case 8:
    case 9:
        return ecsNumber | ecsSum;
    case 12:
        return ecsBoolean;
    case 13:
        return ecsDate;
    default:
        return ecsText;
    }
}

Variant TInStoreRoomElement::VrInfValues(int Index) {
    // Store room and provider may be null, for which the cell stays empty.
    auto caption = [](const Ref<IElement>& E) { return E ? E->Caption() : QString(); };
    switch (Index) {
    case 0:
        return Variant(GetSN());
    case 1:
        return Variant(caption(Get_StoreRoomElement()));
    case 2:
        return Variant(caption(Get_ProviderElement()));
    case 3: {
        // The phone is not part of the provider interface used here, so it is reached through
        // IOrganElement2, with an empty text if that is not answered.
        const Ref<IOrganElement2> organ = Supports<IOrganElement2>(Get_ProviderElement());
        return Variant(organ ? organ->Get_Phone() : QString());
    }
    case 4:
        return Variant(InOutCatalogName(Detail.CatalogIID));
    case 5:
        return Variant(Detail.WareAmount);
    case 6:
        return Variant(Detail.FirstPayed);
    case 7:
        // The discount is derived, not stored: 1000 before discount and an amount of 950 show 50.
        return Variant(Detail.WareAmountbeforeDiscount - Detail.WareAmount);
    case 8:
        return Variant(Detail.WareNumber);
    case 9:
        return Variant(Detail.WaresetLineCnt);
    case 10:
        return Variant(Detail.WareSetSummary);
    case 11:
        return Variant(Detail.EmployeeName);
    case 12:
        // The flag follows from the cash paid: any amount above zero counts as settled in cash, so
        // it agrees with column 6.
        return Variant(Detail.FirstPayed > Currency());
    case 13:
        return Variant(GetVrDate());
    case 14: {
        // A voucher without a period has not been closed into one yet and shows "待结帐" instead of a
        // month.
        const Ref<IPeriodElement> period = Get_PeriodElement();
        return Variant(period ? period->Get_YMCaption() : u"待结帐"_qs);
    }
    case 15:
        return Variant(GetComments());
    default:
        return Variant(QString());
    }
}

Variant TInStoreRoomElement::SearchValues(int Index) {
    // The shared search columns are tried first with this voucher's values; an index they do not
    // answer goes on to the base.
    if (const auto value = TSearchRowValues{Get_ProviderElement(), Detail.EmployeeName, Detail.WareSetSummary, Detail.WareAmount}.Value(Index))
        return *value;
    return TStockVoucherElement::SearchValues(Index);
}

} // namespace kv
