// The customer's row, queries, texts and page.
#include "basedata/B.Cust.h"

#include "basedata/B.Cust.EditContext.h"

#include "accountbook/DataConn.h"
#include "accountbook/Kv.Power.h"
#include "accountbook/Velm.Navbar.Maker.h"
#include "accountbook/velm.SqlCmder.h"
#include "accountbook/velm.SqlMaker.h"
#include "core/SysUtils.h"
#include "core/Velm.Prog.h"

namespace kv {

// Turns a customer's price policy into text, queries its money figures and references, and
// supplies its SQL, hint, page and navigation links. The figures are read from the database at
// each call and are not kept in the element. Loading goes through Set_Value into the header and
// the record, while both write statements are made by a TCustBuff filled through AssignTo, the
// same path that serves the editing frame. The page and its links then work on the loaded record.
QString CustPriceRateText(int PriceStyle, int PriceRate) {
    switch (PriceStyle) {
    case 1: return Format(u"单价=零售价*折扣率%d%%", {PriceRate});
    case 2: return Format(u"单价=成本价*加价率%d%%", {PriceRate});
    case 3: return Format(u"单价=批发价*加价率%d%%", {PriceRate});
    default: return u"单价=对该客户最近销价"_qs;
    }
}

// ---- Queries ----

QString TCustElement::CustWhere(const QString& Column) {
    // The column name is a parameter because the sources differ: the period query calls it
    // CustIID, the others Cust_IID.
    return TVelmSqlMaker::WhereSql(Column, Get_SqlDataConn()->Get_SqlMaker()->GUIDToSql(IID()));
}

Currency TCustElement::QueryMoney(const QString& Sql) {
    TSqlVar var{Get_SqlDataConn(), Sql};
    return var.Query_MoneyValue(Currency());
}

Currency TCustElement::Query_ReceiveAble(const TGUID& PeriodIID) {
    const QString period = TVelmSqlMaker::WhereSql(u"PeriodIID"_qs, Get_SqlDataConn()->Get_SqlMaker()->GUIDToSql(PeriodIID));
    // Opening amount plus deliveries minus receipts: 100 + 500 - 200 gives 400. Both conditions
    // are needed, since the source holds figures by customer and by period.
    return QueryMoney(TVelmSqlMaker::SelectValueSql(u"(InitReceiveAble+OutStoreRoomAmount-SaleReceivedAmount) as PReceiveAble"_qs,
                                                    u"P_PeriodCustReceiveAble"_qs,
                                                    TVelmSqlMaker::buildAndWherSql({CustWhere(u"CustIID"_qs), period})));
}

Currency TCustElement::Query_ReceiveAble() {
    // The same sum as for a period, but from the source without a period condition.
    return QueryMoney(TVelmSqlMaker::SelectValueSql(u"(InitReceiveAble+OutStoreRoomAmount-SaleReceivedAmount) as PReceiveAble "_qs,
                                                    u"R_CustReceiveAble"_qs, CustWhere(u"Cust_IID"_qs)));
}

Currency TCustElement::Query_ReceivedAmount() {
    return QueryMoney(
        TVelmSqlMaker::SelectValueSql(u"SaleReceivedAmount"_qs, u"R_CustReceiveAble"_qs, CustWhere(u"Cust_IID"_qs)));
}

Currency TCustElement::Query_SaleAmount() {
    return QueryMoney(
        TVelmSqlMaker::SelectValueSql(u"OutStoreRoomAmount"_qs, u"R_CustReceiveAble"_qs, CustWhere(u"Cust_IID"_qs)));
}

bool TCustElement::Query_RecentIsGZOut() {
    // Sorting by VrDate descending and taking one row leaves the newest out-store voucher; earlier
    // sales on account do not count.
    TSqlVar var{Get_SqlDataConn(), TVelmSqlMaker::SelectTop1ValueSql(u"CatalogIID"_qs, u"V_OutStoreRoom"_qs,
                                                                     u"VrDate Desc"_qs, CustWhere(u"Cust_IID"_qs))};
    return var.Query_GUIDValue() == GZOutCatalogIID;
}

bool TCustElement::QueryIsReferenced() {
    // The conditions name the customer alone and no voucher status, so vouchers of every status
    // count. The loop stops at the first table with a hit.
    for (const QString& table : {u"V_OutStoreRoom"_qs, u"V_Quotation"_qs, u"V_WareReceiveMoney"_qs}) {
        TSqlVar count{Get_SqlDataConn(), TVelmSqlMaker::SelectCntSql(table, CustWhere(u"Cust_IID"_qs))};
        if (count.Query_IntValue(0) > 0) return true;
    }
    return false;
}

// ---- Row ----

void TCustElement::Set_Value(int Index, const Variant& Value) {
    // A null column leaves the field as it was, so a row being reused should be cleared before it
    // is loaded.
    if (Value.IsNull()) return;
    // The header is offered the value first. What it does not take belongs to the record, whose
    // numbering starts again at 0, hence the subtraction.
    if (!SetPremValue(Index, Value)) Detail.SetValue(Index - PathBaseElementPremColumnCount, Value);
}

void TCustElement::AssignTo(TCustBuff& Buff) {
    Buff.DataConn = Get_SqlDataConn();
    Buff.PremDetail = PremDetail;
    Buff.Detail = Detail;
}

// The statement comes from a temporary copy, so a field that AssignTo does not carry over would be
// missing from it.
QString TCustElement::InsertSql() {
    TCustBuff buff;
    AssignTo(buff);
    return buff.InsertSql();
}

QString TCustElement::UpdateSql() {
    TCustBuff buff;
    AssignTo(buff);
    return buff.UpdateSql();
}

void TCustElement::Clear() {
    TOvPathBaseElement::Clear();
    Detail.Clear();
}

void TCustElement::ClearByHold(int HoldSet) {
    // Clearing comes first because it also wipes the number. With HoldSet 1 a new number is then
    // set; with HoldSet 0 or 2 bit 0 is off and no number is created.
    Clear();
    if (HoldSet & 1) Detail.SerialCode = CreateAutSN();
}

// ---- Texts and page ----

QString TCustElement::GetHintText() {
    return Detail.SerialCode + u"\r\n"_qs + Detail.CustName + u"\r\n"_qs + Detail.Phone;
}

QString TCustElement::GetFilterText() {
    return Detail.CustName + u"\r\n"_qs + Detail.SerialCode + u"\r\n"_qs + Detail.Phone;
}

QString TCustElement::Content() {
    // The stored texts are the user's: escaped, so that a name never becomes markup.
    auto h = [](const QString& Text) { return Variant(Text.toHtmlEscaped()); };
    // The values are matched by position to the placeholders of the "Cust" text, so the order here
    // and there must change together; the last two are filled with empty text.
    return Format(GetProgram()->LoadResText(u"Cust"_qs),
                  {h(Detail.CustName), h(Detail.Spokesman_Name), h(Detail.Address), h(Detail.Phone),
                   h(Detail.Email), h(Detail.ZIP), h(PremDetail.Comments), QString(), QString()});
}

int TCustElement::Init_NavBars(IInterfaceList* Navlinks) {
    const TPartnerPageSlots& pages = PartnerPageSlots();
    const bool reports = TKvPower{Supports<IAuthorityAccountBook>(Get_AccountBook())}.CanViewReceivableReport();
    // A counted reference to this element, which the link closures copy so that it still exists
    // when a page is opened later.
    const Ref<IInterface> self(static_cast<IViewElement2*>(this));
    // The maker is captured by value too, so a link keeps the one that was set when the links were
    // built.
    auto page = [this, self](const TPartnerPageSlots::TCustMaker& Make) {
        return [this, self, Make] { return Make(this); };
    };
    TNavbarMaker maker;
    maker.AddText(Detail.CustName);
    // Two separate conditions: without a maker there is no link to build, and with one the right
    // to the receivable report decides.
    if (pages.CustLedger) maker.AddLinkIf(MakeLink(u"总账"_qs, page(pages.CustLedger)), reports);
    if (pages.CustCA) maker.AddLinkIf(MakeLink(u"往来"_qs, page(pages.CustCA)), reports);
    // The wares sold and the out-store vouchers, with any right on out-store vouchers.
    if (TKvPower{Get_AccountBook()}.HasAnyRight(KvOutStoreTypeIID)) {
        if (pages.CustWares) maker.AddLink(MakeLink(u"配件"_qs, page(pages.CustWares)));
        if (pages.CustOutStore) maker.AddLink(MakeLink(u"出库"_qs, page(pages.CustOutStore)));
    }
    return maker.BuildTo(Navlinks);
}

Ref<IObjEditContext> TCustElement::Class_EditContext() {
    return MakeRef<TCustEditContext>();
}

Ref<IObjAppendContext> TCustElement::Class_AppendContext() {
    return MakeRef<TCustAppendContext>();
}

} // namespace kv
