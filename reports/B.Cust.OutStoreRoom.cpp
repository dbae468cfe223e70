// A customer's out-store voucher and line lists, and a period's out-store vouchers of a kind.
#include "reports/B.Cust.OutStoreRoom.h"

#include "accountbook/Kv.Power.h"
#include "accountbook/Velm.Navbar.Maker.h"
#include "accountbook/velm.SqlMaker.h"
#include "basedata/B.Partner.def.h"
#include "core/SysUtils.h"
#include "elements/Kv.AccountBook.Slots.h"
#include "product/Kv.AccountBook.Buff.h"
#include "reports/B.Provider.InStoreRoom.h"
#include "reports/Kv.FinancePeriod.h"
#include "reports/Kv.Rpt.Builder.h"
#include "vouchers/Vr.OutStoreRoom.List.h"
#include "vouchers/Vr.StockVoucher.h"

namespace kv {

namespace {

// The literal is written by the SQL maker of the book's own connection, so it follows the dialect
// of the database behind that book.
QString GuidSql(ISqlAccountBookElement* Book, const TGUID& IID) {
    return Book->Get_SqlDataConn()->Get_SqlMaker()->GUIDToSql(IID);
}

// The customer's name linking to the customer, and its ledger and statement under the
// receivables right.
void AddCustBarHead(TNavbarMaker& Maker, ISqlAccountBookElement* Book, const Ref<ICustElement>& Cust) {
    // The ledger and statement pages are reached through registered slots, so the bar is put
    // together without naming their classes.
    const TPartnerPageSlots& pages = PartnerPageSlots();
    AddPartnerBarHead(Maker, CustNameOf(Cust), Cust,
                      TKvPower{Supports<IAuthorityAccountBook>(Ref<ISqlAccountBookElement>(Book))}
                          .CanViewReceivableReport(),
                      PartnerPage(pages.CustLedger, Cust), PartnerPage(pages.CustCA, Cust));
}

} // namespace

// ---- the customer's voucher lists

void TCustOutStoreRoomCollection::InitNewElement(TAdVOutStoreRoomElement* Voucher) {
    // A voucher newly made from this list starts with the list's customer. Without a customer its
    // Cust_IID is left as it is.
    if (FCustELement) Voucher->Detail.Cust_IID = FCustELement->IID();
}

// Shared by the read and the count below, so the number of rows always matches the rows listed.
// FCustELement must be set, as it is read without a check.
QStringList TCustOutStoreRoomCollection::Wheres() {
    return {TVrSqlMaker::SubWhere_NormalStatusVr(),
            Format(u"Cust_IID=%0:s", {GuidSql(Get_AccountBook().get(), FCustELement->IID())})};
}

// Source is the table or function to read from. It must offer Cust_IID and the columns of
// TOutStoreRoomBuff.
QString TCustOutStoreRoomCollection::VrReadSql(const QString& Source) {
    return TVrSqlMaker::SelectVrRowSql(TOutStoreRoomBuff::ColumnList(), Source, Wheres());
}

QString TCustOutStoreRoomCollection::VrCntSql(const QString& Source) {
    return TVelmSqlMaker::SelectCntSql(Source, Wheres());
}

QString TCustOutStoreRoom::Caption() {
    return Format(u"%s %s", {FCustELement->Caption(), u"配件出库单"_qs});
}

// The page being shown stands in the bar as plain text, the pages beside it as links.
int TCustOutStoreRoom::Init_NavBars(IInterfaceList* Navlinks) {
    TNavbarMaker m;
    const Ref<ISqlAccountBookElement> book = Get_AccountBook();
    AddCustBarHead(m, book.get(), FCustELement);
    const Ref<ICustElement> cust = FCustELement;
    // The link holds its own references to the book and the customer and not to this list, so it
    // still works after the list is gone.
    m.AddLink(MakeLink(u"配件"_qs, [book, cust] {
        return TRptBuilder{GUID_NULL, book}.Build_CustOutWare(cust.get());
    }));
    m.AddText(u"出库"_qs);
    return m.BuildTo(Navlinks);
}

QString TCustSaleOutStoreRoom::Caption() {
    return Format(u"%s %s", {FCustELement->Caption(), u"销售出库单"_qs});
}

// Adds the period to the conditions of the customer's sale list, so status and customer go on
// being checked there. PeriodElement must be set.
QStringList TCustPeriodSaleOutStoreRoom::Wheres() {
    return TCustSaleOutStoreRoom::Wheres()
           << Format(u"VPeriodIID=%0:s", {GuidSql(Get_AccountBook().get(), PeriodElement->IID())});
}

int TCustPeriodSaleOutStoreRoom::Init_NavBars(IInterfaceList* Navlinks) {
    const Ref<ISqlAccountBookElement> book = Get_AccountBook();
    const Ref<ICustElement> cust = FCustELement;
    // One builder serves both arrows: it opens this same list for the period it is given and keeps
    // the customer.
    const auto build = [book, cust](IPeriodElement* Period) {
        return TRptBuilder{GUID_NULL, book}.Build_CustPeriodSaleOutStoreRoom(Period, cust.get());
    };
    TNavbarMaker m;
    // The bar reads from left to right as the earlier period, the current one as text, and the
    // later period.
    AddPeriodStep(m, u"<"_qs, PeriodElement->Get_PriorPeriod(), build);
    m.AddText(Format(u"%s 账%s 明细", {CustNameOf(cust), PeriodElement->Get_YMCaption()}));
    AddPeriodStep(m, u">"_qs, PeriodElement->Get_NextPeriod(), build);
    return m.BuildTo(Navlinks);
}

// ---- the customer's out-store lines

QString TCustOutWare::Caption() {
    return Format(u"%s 配件出库清单", {FCustElement->Caption()});
}

// Reads from the same source and for the same customer as CntSql; a change to one has to be made
// in the other, or the count no longer fits the lines.
QString TCustOutWare::ReadSql() {
    return PartnerLinesReadSql(Get_AccountBook().get(), RWareOutColumnList(), u"RWareOut_ByOut"_qs,
                               FCustElement->IID());
}

QString TCustOutWare::CntSql() {
    return PartnerLinesCntSql(Get_AccountBook().get(), u"RWareOut_ByOut"_qs, FCustElement->IID());
}

Ref<IMarshalConvert> TCustOutWare::CreateMarshalConvert() {
    const Ref<TOutWareConvert> convert = MakeRef<TOutWareConvert>();
    // The converter is given the book before it is handed out, so the elements it makes can be
    // tied to that book.
    convert->Set_AccountBook(Get_AccountBook().get());
    return convert;
}

int TCustOutWare::Init_NavBars(IInterfaceList* Navlinks) {
    TNavbarMaker m;
    const Ref<ISqlAccountBookElement> book = Get_AccountBook();
    AddCustBarHead(m, book.get(), FCustElement);
    m.AddText(u"配件"_qs);
    const Ref<ICustElement> cust = FCustElement;
    // The link to the vouchers is shown only to a user with some right on out-store vouchers. The
    // list of vouchers links back to this page without such a test.
    m.AddLinkIf(MakeLink(u"出库"_qs,
                         [book, cust] {
                             return TRptBuilder{GUID_NULL, book}.Build_CustOutStoreRoom(cust.get());
                         }),
                TKvPower{Supports<IAuthorityAccountBook>(book)}.HasAnyRight(KvOutStoreTypeIID));
    return m.BuildTo(Navlinks);
}

// ---- a period's out-store vouchers of one kind

QString TPeriodCatalogOutStoreRoom::Caption() {
    return Format(u"%s %s %s",
                  {PeriodElement->Get_YMCaption(), InOutCatalogName(CatalogIID), u"配件出库单"_qs});
}

// A row has to meet all three conditions: normal status, this period and this kind. Read and count
// both take them from here.
QStringList TPeriodCatalogOutStoreRoom::Wheres() {
    ISqlAccountBookElement* book = Get_AccountBook().get();
    return {TVrSqlMaker::SubWhere_NormalStatusVr(),
            Format(u"VPeriodIID=%0:s", {GuidSql(book, PeriodElement->IID())}),
            Format(u"CatalogIID=%0:s", {GuidSql(book, CatalogIID)})};
}

// The source spans out-store vouchers of every kind, so it is the CatalogIID condition that
// narrows the list to one.
QString TPeriodCatalogOutStoreRoom::ReadSql() {
    return TVrSqlMaker::SelectVrRowSql(TOutStoreRoomBuff::ColumnList(), u"Fn_AllOutStoreRoom"_qs, Wheres());
}

QString TPeriodCatalogOutStoreRoom::CntSql() {
    return TVelmSqlMaker::SelectCntSql(u"Fn_AllOutStoreRoom"_qs, Wheres());
}

Ref<IMarshalConvert> TPeriodCatalogOutStoreRoom::CreateMarshalConvert() {
    const Ref<TOutStoreRoomConvert> convert = MakeRef<TOutStoreRoomConvert>();
    convert->Set_AccountBook(Get_AccountBook().get());
    return convert;
}

int TPeriodCatalogOutStoreRoom::Init_NavBars(IInterfaceList* Navlinks) {
    const Ref<ISqlAccountBookElement> book = Get_AccountBook();
    // Copied into a local so that the builder captures the value and not this object, which may be
    // gone when an arrow is clicked.
    const TGUID catalog = CatalogIID;
    const auto build = [book, catalog](IPeriodElement* Period) {
        return TRptBuilder{GUID_NULL, book}.Build_PeriodCatalogOutStoreRoom(Period, catalog);
    };
    TNavbarMaker m;
    // Stepping to another period keeps the kind: the builder passes the same catalog with
    // whichever period the arrow gives it.
    AddPeriodStep(m, u"<"_qs, PeriodElement->Get_PriorPeriod(), build);
    m.AddText(Format(u"账%s %s明细", {PeriodElement->Get_YMCaption(), InOutCatalogName(CatalogIID)}));
    AddPeriodStep(m, u">"_qs, PeriodElement->Get_NextPeriod(), build);
    return m.BuildTo(Navlinks);
}

} // namespace kv
