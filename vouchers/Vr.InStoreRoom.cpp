// The in-store voucher: storage with its stock rows, checks, hold options, page and list rows.
#include "vouchers/Vr.InStoreRoom.h"

#include "accountbook/Kv.Power.h"
#include "basedata/B.Partner.def.h"
#include "accountbook/velm.SqlCmder.h"
#include "accountbook/velm.SqlMaker.h"
#include "core/SysUtils.h"
#include "core/Velm.HtmlMaker.h"
#include "core/Velm.Prog.h"
#include "core/uCommFunc.h"
#include "core/velm.ECS.h"
#include "core/velm.HoldMenu.h"
#include "core/velm.XMLWriter.h"
#include "elements/Velm.CellsetOp.h"
#include "product/Kv.def.h"
#include "vouchers/Vr.InStoreRoom.EditContext.h"


namespace kv {

namespace {

constexpr TGUID PaymentVTypeIID = TGUID::FromLiteral("{71B5A958-94B2-4236-B7F5-AE04AF2A1D85}");

Ref<IKvAccountBookElement> KvBook(ISqlAccountBookElement* Book) { return Supports<IKvAccountBookElement>(Book); }

} // namespace

Ref<IObjEditContext> TInStoreRoomElement::Class_EditContext() { return MakeRef<TInStoreRoomEditContext>(); }
Ref<IObjAppendContext> TInStoreRoomElement::Class_AppendContext() { return MakeRef<TInStoreRoomAppendContext>(); }

void TInStoreRoomElement::Set_Value(int Index, const Variant& Value) {
    if (Value.IsNull()) return;
    if (Index < VoucherPremColumnCount)
        TKvPeriodVoucher::Set_Value(Index, Value);
    else
        Detail.SetValue(Index - VoucherPremColumnCount, Value);
}

bool TInStoreRoomElement::Check_Invalid(QString& Reason) {
    if (!TKvPeriodVoucher::Check_Invalid(Reason)) return false;
    if (Detail.FirstPayed.IsZero()) return true;
    Reason = u"该单据已经现结,建议先弃结"_qs;
    return false;
}

bool TInStoreRoomElement::Check_Post(QString& Reason) {
    if (!TKvPeriodVoucher::Check_Post(Reason)) return false;
    const int lost = FirstLostWareLine(GetWareCellset().get());
    if (lost < 0) return true;
    Reason = Format(u"第 %d 行配件清单无效,无法过账出库", {lost + 1});
    return false;
}

TInStoreRoomBuff TInStoreRoomElement::AssignTo() {
    return TInStoreRoomBuff{Get_SqlDataConn(), PremDetail, Detail};
}

QString TInStoreRoomElement::InsertSql() {
    switch (GetVrStatus()) {
    case -1:
        return AssignTo().InsertSql();
    case 0:
        return WithStockRows(AssignTo().InsertSql());
    default:
        return {};
    }
}

QString TInStoreRoomElement::UpdateSql() {
    switch (GetVrStatus()) {
    case -1:
        return AssignTo().UpdateSql();
    case 0:
        return WithStockRows(AssignTo().UpdateSql());
    default:
        return {};
    }
}

QString TInStoreRoomElement::WithStockRows(const QString& VoucherSql) {
    const QString rows = StockRowsSql();
    return rows.isEmpty() ? VoucherSql : JoinSqls({VoucherSql, rows});
}

QString TInStoreRoomElement::StockRowsSql() {
    TWareIORec head;
    head.StoreRoomIID = Detail.StoreRoomIID;
    head.OrganIID = Detail.Provider_IID;
    head.OrganType = 2;
    head.CatalogIID = Detail.CatalogIID;
    head.VrDate = GetVrDate();
    head.Comments = GetComments();
    head.VIID = IID();
    head.VTypeIID = Class_VtypeIID();
    head.VDiscount = DisCountAsCurrency(Get_DisCount());
    head.VSN = GetSN();
    head.VSummyXML = Get_SummyXML();
    head.VHref = Href();
    const QStringList rows =
        StockRowSqls(KvBook(Get_AccountBook().get()).get(), Get_SqlDataConn().get(), Detail.WareSetXML, head, true);
    return rows.isEmpty() ? QString() : JoinSqls(rows);
}

QString TInStoreRoomElement::InvalidSql() {
    const int status = GetVrStatus();
    if (status == -1) return TKvPeriodVoucher::InvalidSql();
    if (status != 0 && status != 1) return {};
    const Ref<ISqlDataConn> conn = Get_SqlDataConn();
    const QString del = TVelmSqlMaker::Build_DelSql(
        u"RwareIn"_qs, Format(u"VIID=%0:s", {conn->Get_SqlMaker()->GUIDToSql(IID())}));
    return JoinSqls({TKvPeriodVoucher::InvalidSql(), del});
}

void TInStoreRoomElement::ClearByHold(int Flags) {
    const TKvDataView::InstoreRoom previous = Detail;
    TKvPeriodVoucher::ClearByHold(Flags & 3);
    if (Flags & 4) Detail.Provider_IID = previous.Provider_IID;
    if (Flags & 8) Detail.StoreRoomIID = previous.StoreRoomIID;
    if (Flags & 16) Detail.CatalogIID = previous.CatalogIID;
    if (Flags & 32) Detail.EmployeeName = previous.EmployeeName;
}

bool TInStoreRoomElement::Init_HoldMenu(THoldMenu& HoldMenus) {
    HoldMenus.Clear();
    HoldMenus.UniqueString = ClassName();
    for (const char16_t* caption : {u"自动编号", u"保持日期", u"保持供货商", u"保持库房", u"保持入库方式"})
        HoldMenus.AddItem(QString::fromUtf16(caption), true);
    HoldMenus.AddItem(u"保持经办人"_qs, false);
    return true;
}

void TInStoreRoomElement::Clear() {
    TKvPeriodVoucher::Clear();
    Detail.Clear();
}

Ref<IProviderElement> TInStoreRoomElement::Get_ProviderElement() {
    if (Detail.Provider_IID == GUID_NULL) return {};
    if (!FProvider || FProvider->IID() != Detail.Provider_IID) {
        const Ref<IKvAccountBookElement> book = KvBook(Get_AccountBook().get());
        FProvider = book ? book->GetProviderElement(Detail.Provider_IID) : Ref<IProviderElement>();
    }
    return FProvider;
}

Ref<IStoreRoomElement> TInStoreRoomElement::Get_StoreRoomElement() {
    if (Detail.StoreRoomIID == GUID_NULL) return {};
    if (!FStoreRoom || FStoreRoom->IID() != Detail.StoreRoomIID) {
        const Ref<IKvAccountBookElement> book = KvBook(Get_AccountBook().get());
        FStoreRoom = book ? book->GetStoreRoomElement(Detail.StoreRoomIID) : Ref<IStoreRoomElement>();
    }
    return FStoreRoom;
}

Ref<IInterface> TInStoreRoomElement::GetWareCellset() {
    if (!FWareCellset || FWareCellsetXml != Detail.WareSetXML) {
        FWareCellset = WareToCellset();
        FWareCellsetXml = Detail.WareSetXML;
    }
    return FWareCellset;
}

Ref<IInterface> TInStoreRoomElement::WareToCellset() {
    const Ref<IKvAccountBookElement> book = KvBook(Get_AccountBook().get());
    if (!book) return {};
    const Ref<IInterface> set =
        book->NewWareCellset(Detail.WareSetXML, IInStoreRoomElement::InterfaceIID, Detail.VPeriodIID);
    if (const Ref<IUISilk> silk = Supports<IUISilk>(static_cast<IVoucherElement*>(this)))
        if (const Ref<IUISilk> setSilk = Supports<IUISilk>(set)) setSilk->LinkFrameUiSilk(silk.get());
    // The new list keeps the columns the user arranged on the old one.
    const Ref<IColumnsAble> older = Supports<IColumnsAble>(FWareCellset);
    const Ref<IColumnsAble> newer = Supports<IColumnsAble>(set);
    if (older && newer) newer->Set_AllCellCounms(older->Get_AllCellCounms());
    return set;
}

Ref<IInterface> TInStoreRoomElement::WareToRowset() {
    const Ref<IKvAccountBookElement> book = KvBook(Get_AccountBook().get());
    return book ? book->NewWareRowset(Detail.WareSetXML, IInStoreRoomElement::InterfaceIID) : Ref<IInterface>();
}

QString TInStoreRoomElement::Get_SummyXML() {
    const Ref<TXMLDOMDocument> doc = MakeRef<TXMLDOMDocument>();
    doc->Node().AppendElement(u"InStoreRoom"_qs).SetAttribute(u"EmployeeName"_qs, Detail.EmployeeName);
    return doc->Xml();
}

QStringList TInStoreRoomElement::Init_EmployeeNames() {
    return DistinctVoucherTexts(Get_SqlDataConn().get(), QString::fromUtf16(InStoreRoomTbName), u"EmployeeName"_qs);
}

Ref<IInterface> TInStoreRoomElement::Query_CashPayMoney() {
    const Ref<ISqlDataConn> conn = Get_SqlDataConn();
    const QString where = TVelmSqlMaker::buildAndWherSql(
        {Format(u"VSourceIID=%s", {conn->Get_SqlMaker()->GUIDToSql(IID())}), TVrSqlMaker::SubWhere_NormalStatusVr()});
    const TGUID payment =
        TSqlVar{conn, TVelmSqlMaker::SelectValueSql(u"IID"_qs, QString::fromUtf16(WarePayMoneyTbName), where)}
            .Query_GUIDValue();
    if (payment == GUID_NULL) return {};
    const Ref<IOVAccountBookElement> book = Supports<IOVAccountBookElement>(Get_AccountBook());
    return book ? book->GetVoucherElement(PaymentVTypeIID, payment) : Ref<IInterface>();
}

QString TInStoreRoomElement::Content() {
    IProgram* prog = GetProgram();
    const QString page = prog ? prog->LoadResText(u"InStoreRoom"_qs) : QString();
    const Ref<IInterface> set = GetWareCellset();
    QString text;
    if (set) {
        const Currency amount = Detail.WareAmount, before = Detail.WareAmountbeforeDiscount;
        const QString amountText = before != amount
                                       ? Format(u"%s->%s", {CurrToTextWan(before), CurrToTextWan(amount)})
                                       : CurrToTextWan(amount);
        QString settleText;
        if (!Detail.FirstPayed.IsZero())
            settleText = Format(u"现结%s", {CurrToTextWan(Detail.FirstPayed)});
        else if (Detail.CatalogIID == CatalogCashPurchaseIID && !amount.IsZero())
            settleText = TVelmHtmlMaker::BtnHtml(u"现结"_qs, u"cashsettle"_qs);
        // The lines' table: the list's own, else the shared cellset output over it.
        QString lineHtml;
        if (const Ref<IHtmlAble> own = Supports<IHtmlAble>(set))
            own->HtmlValue(nullptr, lineHtml);
        else
            TCellsetOP(set.get()).HtmlValue(nullptr, lineHtml);
        if (TKvPower{Supports<IAuthorityAccountBook>(Get_AccountBook())}.CanViewReferInPrice())
            lineHtml += Format(u"总金额%0:s =%1:f * 配件款(%2:s)",
                               {CurrToStr(amount), double(Get_DisCount()), CurrToStr(before)});
        const Ref<IProviderElement> provider = Get_ProviderElement();
        const Ref<IHrefElement> providerLink = Supports<IHrefElement>(provider);
        const Ref<IHrefElement> roomLink = Supports<IHrefElement>(Get_StoreRoomElement());
        text = Format(page, {GetSN().toHtmlEscaped(), FormatDateTime(u"ddddd", GetVrDate()),
                             GetComments().toHtmlEscaped(), GetFootHtml(),
                             providerLink ? providerLink->Get_HrefText() : QString(),
                             roomLink ? roomLink->Get_HrefText() : QString(), InOutCatalogName(Detail.CatalogIID),
                             Detail.EmployeeName.toHtmlEscaped(), Format(u"%s %s", {amountText, settleText}),
                             lineHtml});
    }
    return text + GetVReplyHtml();
}

// ---- List and search rows

QString TInStoreRoomElement::VrInfColumns(int Index) {
    static const char16_t* const Captions[] = {
        u"单据编号", u"库房",     u"供货商",   u"供方电话", u"入库类别", u"配件金额 ", u"现结金额 ", u"优惠额 ",
        u"配件数量", u"清单行数", u"配件清单", u"经办人",   u"现结",     u"入库日期",  u"帐期",      u"备注"};
    return Index >= 0 && Index < 16 ? QString::fromUtf16(Captions[Index]) : QString();
}

int TInStoreRoomElement::VrInfColumnsPriority(int Index) {
    return Index == 3 || Index == 7 || Index == 9 ? -1 : 0;
}

uint32_t TInStoreRoomElement::VrInfColumnsStyle(int Index) {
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
    auto caption = [](const Ref<IElement>& E) { return E ? E->Caption() : QString(); };
    switch (Index) {
    case 0:
        return Variant(GetSN());
    case 1:
        return Variant(caption(Get_StoreRoomElement()));
    case 2:
        return Variant(caption(Get_ProviderElement()));
    case 3: {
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
        return Variant(Detail.FirstPayed > Currency());
    case 13:
        return Variant(GetVrDate());
    case 14: {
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
    switch (Index) {
    case 1: {
        const Ref<IProviderElement> provider = Get_ProviderElement();
        return Variant(provider ? provider->Caption() : QString());
    }
    case 2:
        return Variant(Detail.EmployeeName);
    case 3:
        return Variant(Detail.WareSetSummary);
    case 4:
        return Variant(Detail.WareAmount);
    default:
        return TKvPeriodVoucher::SearchValues(Index);
    }
}

} // namespace kv
