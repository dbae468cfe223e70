// The out-store voucher: the post check with the stock rule, hold options, cost, list and
// search rows and analysis values.
#include "vouchers/Vr.OutStoreRoom.h"

#include "accountbook/Kv.Power.h"
#include "basedata/B.Cust.h"
#include "basedata/B.Partner.def.h"
#include "core/SysUtils.h"
#include "core/uCommFunc.h"
#include "core/velm.ECS.h"
#include "core/velm.HoldMenu.h"
#include "elements/Sql.DbAtomBeElement.h"
#include "product/Kv.def.h"
#include "vouchers/Vr.OutStoreRoom.EditContext.h"

namespace kv {

namespace {

// The masked cell of a column the user may not see: masked and right-aligned.
constexpr uint32_t MaskedStyle = ecsMasked | ecsAlignRight;
// The customer column and the employee column carry low style bits that the list output reads.
constexpr uint32_t CustColumnStyle = ecsText | 0x00000001u;
constexpr uint32_t EmployeeColumnStyle = ecsText | ecsLines;
constexpr uint32_t RatioStyle = ecsNumber | ecsPercentAlt;

// A / B - 1 as a float; "DIV0" when B is 0.
Variant RatioLess1(Currency A, Currency B) {
    // Tested first because a division of doubles by zero would give infinity or NaN; the caller
    // gets a text in place of a number.
    if (B.IsZero()) return Variant(u"DIV0"_qs);
    // With A 120 and B 80 the answer is 0.5, a rise of one half over B.
    return Variant(A.ToDouble() / B.ToDouble() - 1.0);
}

} // namespace

// The one kind object is built at the first call and handed out by reference, so every voucher of
// this kind shares it. Its values are matched by position to the members of TStockVoucherKind.
const TStockVoucherKind& OutStoreRoomKind() {
    static const TStockVoucherKind kind{OutStoreRoomTbName,
                                        u"RwareOut",
                                        false,
                                        OrganTypeCust,
                                        IOutStoreRoomElement::InterfaceIID,
                                        u"OutStoreRoom",
                                        u"OutStoreRoom",
                                        u"出库",
                                        WareReceiveMoneyTbName,
                                        KvReceiptTypeIID,
                                        CatalogCashSaleIID};
    return kind;
}

// Maps this kind's row to the names the shared stock part works with. The values are matched by
// position, so a change of order in TStockVoucherFields must be repeated here.
TStockVoucherFields TOutStoreRoomElement::Fields() const {
    return {Detail.Cust_IID,   Detail.StoreRoomIID, Detail.CatalogIID,
            Detail.VPeriodIID, Detail.EmployeeName, Detail.WareSetXML,
            Detail.WareAmount, Detail.WareAmountbeforeDiscount, Detail.FirstReceived};
}

Ref<IObjEditContext> TOutStoreRoomElement::Class_EditContext() { return MakeRef<TOutStoreRoomEditContext>(); }
Ref<IObjAppendContext> TOutStoreRoomElement::Class_AppendContext() { return MakeRef<TOutStoreRoomAppendContext>(); }

// Runs the shared check first, then looks for deleted wares over the whole list, then walks the
// lines for rights and stock. The first failure fills Reason and ends the check, so a user sees
// one fault at a time.
bool TOutStoreRoomElement::Check_Post(QString& Reason) {
    if (!TStockVoucherElement::Check_Post(Reason)) return false;
    const Ref<ICollection> set = Supports<ICollection>(GetWareCellset());
    // Without a cellset the list stays null; the loop below tests for that, and no line is then
    // checked.
    const Ref<IInterfaceList> lines = set ? set->Get_Elements() : Ref<IInterfaceList>();
    const TKvPower power{Supports<IAuthorityAccountBook>(Get_AccountBook())};
    // Both rights are read once before the loop, so all lines are judged by the same answer.
    const bool mayRed = power.CanRedOutStore();
    const bool mayZero = power.CanZeroPriceOut();
    // The wares still found in the table serve both the search for lost lines and the stock sum.
    const QSet<TGUID> inTable = WaresInTable(Get_SqlDataConn().get(), lines.get());
    if (const int lost = FirstLostWareLine(lines.get(), inTable); lost >= 0) {
        Reason = Format(u"第 %d 行配件清单无效,无法过账出库", {lost + 1});
        return false;
    }
    // The lines of one ware are added up against its stock: held one by one, they would let the
    // stock go negative without the right.
    const QSet<TGUID> short_ =
        power.CanNegativeStock() ? QSet<TGUID>() : ShortOfStockWares(lines.get(), Detail.StoreRoomIID, inTable);
    for (int i = 0; lines && i < lines->Count(); ++i) {
        const Ref<IWareRow> row = Supports<IWareRow>(lines->Get(i));
        if (!row) continue;
        const Ref<IWareElement> ware = row->Get_WareElement();
        if (!ware) continue;
        const QString name = ware->Get_WareName();
        // Currency() is zero and the comparison is strict: a quantity of -1 needs the right for
        // red lines, a quantity of 0 does not.
        if (!mayRed && row->Get_Number() < Currency()) {
            Reason = Format(u"配件 %s 无权红字出库,无法出库过账", {name});
            return false;
        }
        if (!mayZero && row->Get_PerPrice().IsZero()) {
            Reason = Format(u"配件 %s 不能零价格出库,无法出库过账", {name});
            return false;
        }
        // With 5 in stock and two lines of 3 for one ware, the sum of 6 puts the ware into the
        // set, and the first of the two lines is the one refused. With the right to negative stock
        // the set is empty and nothing stops here.
        if (short_.contains(ware->IID())) {
            Reason = Format(u"配件 %s 库存不足,无法出库过账", {name});
            return false;
        }
    }
    return true;
}

void TOutStoreRoomElement::ClearByHold(int Flags) {
    // The copy must be taken before the base clears the row, as the held values are put back from
    // it.
    const TKvDataView::OutStoreRoom previous = Detail;
    // Bits 1 and 2 are the base's part; the higher bits are handled here. Flags 12, for example,
    // passes 0 to the base and then restores store room and catalog.
    TStockVoucherElement::ClearByHold(Flags & 3);
    if (Flags & 4) Detail.StoreRoomIID = previous.StoreRoomIID;
    if (Flags & 8) Detail.CatalogIID = previous.CatalogIID;
    if (Flags & 16) Detail.EmployeeName = previous.EmployeeName;
}

bool TOutStoreRoomElement::Init_HoldMenu(THoldMenu& HoldMenus) {
    HoldMenus.Clear();
    HoldMenus.UniqueString = ClassName();
    // The items follow the order of the bits in ClearByHold: number 1, date 2, store room 4,
    // catalog 8, and the employee added below 16. Together they make the 31 of Get_Holdset, so a
    // new item needs a bit in the same place.
    for (const char16_t* caption : {u"自动编号", u"保持日期", u"保持库房", u"保持出库方式"})
        HoldMenus.AddItem(QString::fromUtf16(caption), true);
    HoldMenus.AddItem(u"保持经办人"_qs, false);
    return true;
}

// Goes through the cache in FCust, keyed by the customer IID in the row; the function passed in
// does the fetch from the book. Without a book the answer is null, so callers test it.
Ref<ICustElement> TOutStoreRoomElement::Get_CustElement() {
    return CachedElement(FCust, Detail.Cust_IID, [this](const TGUID& IID) {
        const Ref<IKvAccountBookElement> book = KvBook();
        return book ? book->GetCustElement(IID) : Ref<ICustElement>();
    });
}

QString TOutStoreRoomElement::Get_IDCard() {
    // A null customer, or one of another class, makes the cast give null and the card number
    // empty.
    const auto* cust = dynamic_cast<TCustElement*>(Get_CustElement().get());
    return cust ? cust->Detail.IDCard.trimmed() : QString();
}

QString TOutStoreRoomElement::OrganHrefText() {
    const Ref<IHrefElement> link = Supports<IHrefElement>(Get_CustElement());
    return link ? link->Get_HrefText() : QString();
}

// Needs both a status of 0 or 1 and the cash sale catalog; any other issue kind is refused
// whatever its status.
bool TOutStoreRoomElement::OffersCashSettle() {
    const int status = GetVrStatus();
    return (status == 0 || status == 1) && Detail.CatalogIID == CatalogCashSaleIID;
}

// The current line text and period go in at each call, which lets the keeper notice that a
// remembered cost no longer fits. The cost, profit and margin columns can thus each call this
// without asking the book again.
Currency TOutStoreRoomElement::Query_WareCost() {
    return FCost.Get(KvBook().get(), Detail.WareSetXML, Detail.VPeriodIID);
}

// Asked afresh at each call and not kept, so the list's styles and values follow the right as it
// stands at that moment.
bool TOutStoreRoomElement::MaySeeCost() {
    return TKvPower{Supports<IAuthorityAccountBook>(Get_AccountBook())}.CanViewTransferPrice();
}

// ---- Printing

TPageVoucherText TOutStoreRoomElement::PageText() {
    const TPrintLayerOutStoreroom& layer = PrintLayerdetail();
    const Ref<ICustElement> cust = Get_CustElement();
    const QString room = CaptionOf(StoreRoomElement().get());
    const QString catalog = InOutCatalogName(Detail.CatalogIID);
    const QString date = FormatDateTime(u"dddddd", GetVrDate());
    TPageVoucherText text;
    text.Title = LayerTitle(layer);
    // Six texts go with six layout numbers; the two lists must keep the same length and order.
    text.Head << TPageHeadLine{{u"客户名称:"_qs, CaptionOf(cust.get()), u"电话:"_qs, PhoneOf(cust.get()), u"单号:"_qs, GetSN()},
                               {4, 2, 0x800404, 2, 0x200004, 2}};
    // The employee adds a label and a value, so this line has eight texts and eight layout
    // numbers, against six in the other branch. Change texts and numbers together.
    if (layer.bPrintEmployee)
        text.Head << TPageHeadLine{{u"出库仓库:"_qs, room, u"类型:"_qs, catalog, u"经办人:"_qs, Detail.EmployeeName,
                                    u"日期:"_qs, date},
                                   {4, 2, 0x800004, 2, 0x800404, 2, 0x200004, 2}};
    else
        text.Head << TPageHeadLine{{u"出库仓库:"_qs, room, u"类型:"_qs, catalog, u"日期:"_qs, date},
                                   {4, 2, 0x800004, 2, 0x200004, 2}};
    text.Closing = PageTotalsText(Get_DisCount(), Get_DisCountText(), GetSum());
    text.Comments = GetComments();
    return text;
}

// Each of the three rows has six cells. The empty ones hold the places between, so that the
// right-hand labels all stand in the fifth cell and their values in the sixth.
TPageVoucherExport TOutStoreRoomElement::ExportText() {
    const Ref<ICustElement> cust = Get_CustElement();
    return {u"配件出库单"_qs,
            {{u"客户:"_qs, CaptionOf(cust.get()), PhoneOf(cust.get()), QString(), u"单号:"_qs, GetSN()},
             {u"库房:"_qs, CaptionOf(StoreRoomElement().get()), QString(), QString(), u"日期:"_qs,
              FormatDateTime(u"ddddd", GetVrDate())},
             {u"出库方式:"_qs, InOutCatalogName(Detail.CatalogIID), QString(), QString(), u"经办人:"_qs,
              Detail.EmployeeName}}};
}

// ---- List and search rows

QString TOutStoreRoomElement::VrInfColumns(int Index) {
    static const char16_t* const Captions[] = {
        u"单据编号", u"库房",     u"客户",     u"客户电话", u"客户路径", u"出库类别",  u"配件金额 ",
        u"现结金额", u"优惠额",   u"优惠率",   u"配件成本 ", u"毛利",    u"毛利率",    u"配件数量",
        u"清单行数", u"配件清单", u"现结",     u"经办人",   u"出库日期", u"账期",      u"备注"};
    // The bound must equal the length of Captions and VrInfColumnCount. A position here is the
    // Index of the style, priority and value methods too, so a column that is moved or inserted
    // has to be moved in all of them.
    return Index >= 0 && Index < 21 ? QString::fromUtf16(Captions[Index]) : QString();
}

// Phone, folder path, discount, cost, profit, both ratios and the line count answer -1, the other
// columns 0.
int TOutStoreRoomElement::VrInfColumnsPriority(int Index) {
    switch (Index) {
    case 3:
    case 4:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 14:
        return -1;
    default:
        return 0;
    }
}

uint32_t TOutStoreRoomElement::VrInfColumnsStyle(int Index) {
    switch (Index) {
    case 2:
        return CustColumnStyle;
    case 6:
    case 7:
    case 8:
        return ecsCurrency | ecsSum;
    case 9:
        // No ecsSum here, since ratios of single vouchers do not add up to the ratio of the whole
        // list.
        return RatioStyle;
    case 10:
    case 11:
        // The style follows the same right as the value in VrInfValues: without it the cell is
        // masked and its value is an empty text.
        return MaySeeCost() ? ecsCurrency | ecsSum : MaskedStyle;
    case 12:
        return MaySeeCost() ? RatioStyle : MaskedStyle;
    case 13:
    case 14:
        return ecsNumber | ecsSum;
    case 16:
        return ecsBoolean;
    case 17:
        return EmployeeColumnStyle;
    case 18:
        return ecsDate;
    default:
        return ecsText;
    }
}

Variant TOutStoreRoomElement::VrInfValues(int Index) {
    // Store room and customer may be null; both then show as an empty text.
    auto caption = [](const Ref<IElement>& E) { return E ? E->Caption() : QString(); };
    switch (Index) {
    case 0:
        return Variant(GetSN());
    case 1:
        return Variant(caption(Get_StoreRoomElement()));
    case 2:
        return Variant(caption(Get_CustElement()));
    case 3: {
        const Ref<IOrganElement2> organ = Supports<IOrganElement2>(Get_CustElement());
        return Variant(organ ? organ->Get_Phone() : QString());
    }
    case 4: {
        const Ref<IInFolderElement> place = Supports<IInFolderElement>(Get_CustElement());
        return Variant(place ? place->Get_FullPath() : QString());
    }
    case 5:
        return Variant(InOutCatalogName(Detail.CatalogIID));
    case 6:
        return Variant(Detail.WareAmount);
    case 7:
        return Variant(Detail.FirstReceived);
    case 8:
        // The lines' sum before discount less the voucher's amount: 100 and 80 give 20. A
        // surcharge gives a negative figure.
        return Variant(Detail.WareAmountbeforeDiscount - Detail.WareAmount);
    case 9:
        // Measured against the amount after discount: 100 and 80 give 100 / 80 - 1 = 0.25. An
        // amount of 0 gives "DIV0".
        return RatioLess1(Detail.WareAmountbeforeDiscount, Detail.WareAmount);
    case 10:
        // The right is tested before the cost is queried, so a user without it causes no cost
        // query here.
        return MaySeeCost() ? Variant(Query_WareCost()) : Variant(QString());
    case 11:
        return MaySeeCost() ? Variant(Detail.WareAmount - Query_WareCost()) : Variant(QString());
    case 12:
        // Profit over cost, not over sales: an amount of 120 with a cost of 80 gives 0.5. A cost
        // of 0 gives "DIV0".
        return MaySeeCost() ? RatioLess1(Detail.WareAmount, Query_WareCost()) : Variant(QString());
    case 13:
        return Variant(Detail.WareNumber);
    case 14:
        return Variant(Detail.WaresetLineCnt);
    case 15:
        return Variant(Detail.WareSetSummary);
    case 16:
        // Not a stored flag: it is true as soon as the received amount differs from zero.
        return Variant(!Detail.FirstReceived.IsZero());
    case 17:
        return Variant(Detail.EmployeeName);
    case 18:
        return Variant(GetVrDate());
    case 19: {
        const Ref<IPeriodElement> period = Get_PeriodElement();
        // Without a period element the column shows the text for a voucher still waiting to be
        // closed.
        return Variant(period ? period->Get_YMCaption() : u"待结帐"_qs);
    }
    case 20:
        return Variant(GetComments());
    default:
        return Variant(QString());
    }
}

Variant TOutStoreRoomElement::VrInfRichValues(int Index) {
    switch (Index) {
    case 2: {
        const Ref<ICustElement> cust = Get_CustElement();
        return cust ? Variant(cust->Hint()) : Variant(QString());
    }
    // The catalog column answers "经办人" and the employee column the first four catalog names.
    case 5:
        return Variant(u"经办人"_qs);
    case 17:
        return Variant(u"现款销售\r\n挂账销售\r\n赠送出库\r\n三包出库"_qs);
    default:
        // The remaining columns answer their own caption, and an index out of range the empty text
        // of VrInfColumns.
        return Variant(VrInfColumns(Index));
    }
}

Variant TOutStoreRoomElement::SearchValues(int Index) {
    // The shared search row gets the first say; an index it has no value for falls through to the
    // base.
    if (const auto value = TSearchRowValues{Get_CustElement(), Detail.EmployeeName, Detail.WareSetSummary, Detail.WareAmount}.Value(Index))
        return *value;
    return TStockVoucherElement::SearchValues(Index);
}

// ---- Analysis rows

QString TOutStoreRoomElement::Get_ValueCaption(int Index) {
    static const char16_t* const Captions[] = {u"出库金额", u"成本", u"毛利润", u"毛利率", u"调价"};
    // These five positions are shared by Get_Value, Get_FloatValue and Get_ValueExpression and
    // must match Get_ValueCount.
    return Index >= 0 && Index < 5 ? QString::fromUtf16(Captions[Index]) : QString();
}

Variant TOutStoreRoomElement::Get_Value(int Index) {
    switch (Index) {
    case 0:
        return Variant(Detail.WareAmount);
    case 1:
        return Variant(Query_WareCost());
    case 2:
        return Variant(Detail.WareAmount - Query_WareCost());
    case 3:
        // Only a text: the margin of a group is worked out through the expression "ratio(2,1)"
        // from the columns 2 and 1, and Get_FloatValue answers 0 for this index.
        return Variant(u"毛利率"_qs);
    case 4:
        // The sign is the reverse of the discount column in the list: 80 after and 100 before give
        // -20, so a price cut counts as negative.
        return Variant(Detail.WareAmount - Detail.WareAmountbeforeDiscount);
    default:
        return Variant(QString());
    }
}

double TOutStoreRoomElement::Get_FloatValue(int Index) {
    switch (Index) {
    case 0:
        return Detail.WareAmount.ToDouble();
    case 1:
        return Query_WareCost().ToDouble();
    case 2:
        return (Detail.WareAmount - Query_WareCost()).ToDouble();
    case 4:
        return (Detail.WareAmount - Detail.WareAmountbeforeDiscount).ToDouble();
    default:
        return 0;
    }
}

QString TOutStoreRoomElement::Get_ValueExpression(int Index) {
    const TKvPower power{Supports<IAuthorityAccountBook>(Get_AccountBook())};
    // The rights sit in functions so that each is asked only for a column that depends on it.
    const auto cost = [&] { return power.CanViewTransferPrice(); };
    const auto retail = [&] { return power.CanViewRetailPrice(); };
    const QString sum = u"sum"_qs, none = u"nopower"_qs;
    switch (Index) {
    case 0: return sum;
    case 1: return cost() ? sum : none;
    // The amount in column 0 is open to all, and amount less profit is the cost; profit therefore
    // needs the cost right as well as the retail right.
    case 2: return cost() && retail() ? sum : none;
    case 3: return cost() && retail() ? u"ratio(2,1)"_qs : none;
    case 4: return retail() ? sum : none;
    default: return {};
    }
}

QString TOutStoreRoomElement::Get_KeyLabel(int Index) {
    static const char16_t* const Labels[] = {u"出库类型", u"库房", u"经办人", u"客户"};
    return Index >= 0 && Index < 4 ? QString::fromUtf16(Labels[Index]) : QString();
}

// The cases follow the labels of Get_KeyLabel. A missing store room or customer gives an empty
// key, so such vouchers share one key value.
QString TOutStoreRoomElement::Get_KeyValue(int Index) {
    switch (Index) {
    case 0:
        return InOutCatalogName(Detail.CatalogIID);
    case 1: {
        const Ref<IStoreRoomElement> room = Get_StoreRoomElement();
        return room ? room->Caption() : QString();
    }
    case 2:
        return Detail.EmployeeName;
    case 3: {
        const Ref<ICustElement2> cust = Supports<ICustElement2>(Get_CustElement());
        return cust ? cust->Get_CustName() : QString();
    }
    default:
        return {};
    }
}

} // namespace kv
