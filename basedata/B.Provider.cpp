// The provider's row, queries, texts and page.
#include "basedata/B.Provider.h"

#include "basedata/B.Provider.EditContext.h"

#include "accountbook/DataConn.h"
#include "accountbook/Kv.Power.h"
#include "accountbook/Velm.Navbar.Maker.h"
#include "accountbook/velm.SqlCmder.h"
#include "accountbook/velm.SqlMaker.h"
#include "core/SysUtils.h"
#include "core/Velm.Prog.h"

namespace kv {

// Answers a provider's money questions, tests its name and its references, turns its row into SQL
// and builds its page and links. The money queries share one helper, which puts the provider's
// GUID at %0:s and the period's at %1:s, and reads a single value with zero as the default. Insert
// and update go through a TProviderBuff filled by AssignTo. Pages come from the makers in
// PartnerPageSlots, which must be filled before a link or path word can lead to one.
Currency TProviderElement::QueryMoney(const char16_t* Statement, const TGUID& PeriodIID) {
    const Ref<ISqlMaker> maker = Get_SqlDataConn()->Get_SqlMaker();
    TSqlVar var{Get_SqlDataConn(), Format(Statement, {maker->GUIDToSql(IID()), maker->GUIDToSql(PeriodIID)})};
    return var.Query_MoneyValue(Currency());
}

Currency TProviderElement::Query_OrderInAmount() {
    return QueryMoney(u"select OrderInStoreRoomAmount From R_ProviderPayAble where Provider_IID=%0:s;");
}

Currency TProviderElement::Query_PayedAmount() {
    return QueryMoney(u"select OrderPayAmount From R_ProviderPayAble where Provider_IID=%0:s;");
}

Currency TProviderElement::Query_PayAbleAmount() {
    // An opening payable of 100, goods received for 500 and payments of 200 give 400.
    // Query_Order_PayAbleAmount leaves out the 100 and gives 300.
    return QueryMoney(u"select (InitPayAble+OrderInStoreRoomAmount-OrderPayAmount) as PPayAble From "
                      u"R_ProviderPayAble where Provider_IID=%0:s;");
}

Currency TProviderElement::Query_PayAbleAmount(const TGUID& PeriodIID) {
    // The same sum over the rows kept by period. A period without a row for this provider gives
    // zero, which a caller cannot tell from a balance that really is zero.
    return QueryMoney(u"select (InitPayAble+OrderInStoreRoomAmount-OrderPayAmount) as PPayAble From "
                      u"P_PeriodProviderPayAble where Provider_IID=%0:s and PeriodIID=%1:s;",
                      PeriodIID);
}

Currency TProviderElement::Query_Order_PayAbleAmount() {
    return QueryMoney(u"select (OrderInStoreRoomAmount-OrderPayAmount) as PPayAble From R_ProviderPayAble where "
                      u"Provider_IID=%0:s;");
}

bool TProviderElement::IsProviderNameExsist(const QString& Value) {
    const Ref<ISqlMaker> maker = Get_SqlDataConn()->Get_SqlMaker();
    // Leaving out the provider's own IID lets a stored provider be tested against its own name
    // without a false hit. StrToSql makes the name an SQL literal, so it must not go into the
    // statement raw.
    TSqlVar count{Get_SqlDataConn(), Format(u"Select Count(1) From EProvider Where ProviderName=%0:s and IID<>%1:s;",
                                            {maker->StrToSql(Value), maker->GUIDToSql(IID())})};
    return count.Query_IntValue(0) > 0;
}

bool TProviderElement::QueryIsReferenced() {
    const QString where = TVelmSqlMaker::WhereSql(u"Provider_IID"_qs, Get_SqlDataConn()->Get_SqlMaker()->GUIDToSql(IID()));
    // In-store vouchers are counted first, and a hit there spares the query on payments.
    for (const QString& table : {u"V_InStoreRoom"_qs, u"V_WarePayMoney"_qs}) {
        TSqlVar count{Get_SqlDataConn(), TVelmSqlMaker::SelectCntSql(table, where)};
        if (count.Query_IntValue(0) > 0) return true;
    }
    return false;
}

// ---- Row ----

void TProviderElement::Set_Value(int Index, const Variant& Value) {
    // A null column leaves the member untouched, so an element that is read again keeps the old
    // value unless Clear has run first.
    if (Value.IsNull()) return;
    // The shared columns come first. SetPremValue returns false for an index that is not one of
    // them, and the shift then makes index PathBaseElementPremColumnCount the first field of
    // Detail.
    if (!SetPremValue(Index, Value)) Detail.SetValue(Index - PathBaseElementPremColumnCount, Value);
}

void TProviderElement::AssignTo(TProviderBuff& Buff) {
    Buff.DataConn = Get_SqlDataConn();
    Buff.PremDetail = PremDetail;
    Buff.Detail = Detail;
}

QString TProviderElement::InsertSql() {
    // A fresh buffer on each call, so the statement carries the values the element holds now.
    TProviderBuff buff;
    AssignTo(buff);
    return buff.InsertSql();
}

QString TProviderElement::UpdateSql() {
    TProviderBuff buff;
    AssignTo(buff);
    return buff.UpdateSql();
}

void TProviderElement::Clear() {
    TOvPathBaseElement::Clear();
    Detail.Clear();
}

TPartnerPageSlots& PartnerPageSlots() {
    // Created on the first call, so start-up code can fill the slots without depending on the
    // order in which static objects are built. Callers share this one object.
    static TPartnerPageSlots pages;
    return pages;
}

// ---- Page ----

QString TProviderElement::Content() {
    // The stored texts are the user's: escaped, so that a name never becomes markup.
    auto h = [](const QString& Text) { return Variant(Text.toHtmlEscaped()); };
    // The template's arguments go by position: 0 is the name, 6 the comments, and 7 and 8 are
    // given empty text. A changed order here needs the same change in the resource.
    return Format(GetProgram()->LoadResText(u"Provider"_qs),
                  {h(Detail.ProviderName), h(Detail.Spokesman_Name), h(Detail.Address), h(Detail.Phone),
                   h(Detail.Email), h(Detail.ZIP), h(PremDetail.Comments), QString(), QString()});
}

Ref<IInterface> TProviderElement::GetAttrbute(const QString& Synax) {
    const QString word = Synax.toLower();
    const TPartnerPageSlots& pages = PartnerPageSlots();
    const TKvPower power{Supports<IAuthorityAccountBook>(Get_AccountBook())};
    if (word.contains(u"c_a_v"_qs)) {
        // The right is tested before the maker, so a user without it gets the refusal page even
        // when no statement page is registered.
        if (!power.CanReportOp2()) return TKvPower::CreateNoPowerView(u"查看供货商往来"_qs);
        return pages.ProviderCA ? pages.ProviderCA(this) : Ref<IInterface>();
    }
    // The word is searched for inside the text, not compared as a whole. If both words occur,
    // "c_a_v" has already returned above.
    if (word.contains(u"c_a_w"_qs) && pages.ProviderWares) return pages.ProviderWares(this);
    return {};
}

int TProviderElement::Init_NavBars(IInterfaceList* Navlinks) {
    const TPartnerPageSlots& pages = PartnerPageSlots();
    const TKvPower power{Supports<IAuthorityAccountBook>(Get_AccountBook())};
    // Each link holds this reference, so the provider stays alive until the link is used; the bare
    // pointer alone would not ensure that. The cast picks one of the several interfaces the class
    // inherits.
    const Ref<IInterface> self(static_cast<ISyntax*>(this));
    auto page = [this, self](const TPartnerPageSlots::TProviderMaker& Make) {
        return [this, self, Make] { return Make(this); };
    };
    TNavbarMaker maker;
    maker.AddText(Detail.ProviderName);
    // Makers are tested before a link is made, because calling an empty std::function throws.
    if (pages.ProviderLedger) maker.AddLink(MakeLink(u"总账"_qs, page(pages.ProviderLedger)));
    if (pages.ProviderCA) maker.AddLinkIf(MakeLink(u"往来"_qs, page(pages.ProviderCA)), power.CanReportOp2());
    // The wares bought and the in-store vouchers, with any right on in-store vouchers.
    if (power.HasAnyRight(KvInStoreTypeIID)) {
        if (pages.ProviderWares) maker.AddLink(MakeLink(u"配件"_qs, page(pages.ProviderWares)));
        if (pages.ProviderInStore) maker.AddLink(MakeLink(u"入库"_qs, page(pages.ProviderInStore)));
    }
    return maker.BuildTo(Navlinks);
}

Ref<IObjEditContext> TProviderElement::Class_EditContext() {
    return MakeRef<TProviderEditContext>();
}

Ref<IObjAppendContext> TProviderElement::Class_AppendContext() {
    // The append context derives from the edit context, so a new provider passes through the same
    // Fill, name check and Save.
    return MakeRef<TProviderAppendContext>();
}

} // namespace kv
