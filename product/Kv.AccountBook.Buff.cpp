// The statement texts of the product's tables. Each table lists its columns once, after IID
// (and PathIID), in the order of its INSERT; the UPDATE reuses that list behind
// "ModifiedTime=now()", minus the columns it must keep.
#include "product/Kv.AccountBook.Buff.h"

#include "accountbook/velm.SqlCmder.h"
#include "accountbook/velm.SqlMaker.h"
#include "core/Exception.h"
#include "core/SysUtils.h"

#include <QStringList>

namespace kv {

namespace {

// One list serves both RWareInColumnList and RWareOutColumnList, so a column added or moved here
// changes the reading of both kinds of stock row. The literal is made of pieces that the compiler
// joins without a separator, so each piece but the last must end with its own comma.
constexpr char16_t StockRowColumnList[] = u"IID,EstablishTime,VrDate,Comments,CatalogIID,WareIID,Amount,"
                                          u"PerPrice,StoreRoomIID,OrganIID,OrganType,VIID,"
                                          u"VTypeIID,VDiscount,VSN,VSummyXML,VPeriodIID";

// Puts exactly one comma between the two lists, so neither may begin or end with one. The header
// columns come first, which means that a column added to a header list moves the position of all
// detail columns behind it in the lists that use that header.
QString Joined(const char16_t* header, const char16_t* detail) {
    return QString::fromUtf16(header) + u',' + QString::fromUtf16(detail);
}

// Comments, SN, VrDate and, when the table writes it, Status.
void AddVoucherHeader(TColumns& c, const TVelmDataView::VoucherPrem& p, bool WithStatus) {
    // IID is left out because insert and update treat it differently: VoucherInsert adds it as a
    // column, while VoucherUpdate passes it to Update to pick the row.
    c.Str("Comments", p.Comments);
    c.Str("SN", p.SN);
    c.Date("VrDate", p.VrDate);
    // Orders and quotations pass false. Their INSERT then doesn't name Status, and their UPDATE
    // leaves the stored status untouched, so a status held in the buffer is not saved by either
    // statement. The other vouchers here pass true and write it both times.
    if (WithStatus) c.Int("Status", p.Status);
}

// Builds the INSERT in a fixed order: IID, the header columns, then whatever AddDetail appends.
// AddDetail is a plain function pointer, from which the compiler can deduce TBuff together with b.
// A lambda can't be deduced that way, so a caller that passes one must name TBuff itself and the
// lambda must capture nothing.
template <class TBuff>
QString VoucherInsert(const TBuff& b, const char16_t* TbName, bool WithStatus,
                      void (*AddDetail)(TColumns&, const TBuff&)) {
    TColumns c(b.DataConn, TbName);
    c.Guid("IID", b.PremDetail.IID);
    AddVoucherHeader(c, b.PremDetail, WithStatus);
    AddDetail(c, b);
    return c.Insert();
}

// The counterpart of VoucherInsert. Most vouchers hand the same AddDetail to both, so a column
// added there is saved on insert and on edit alike. A column that an edit must keep has to stay
// out of the function passed here.
template <class TBuff>
QString VoucherUpdate(const TBuff& b, const char16_t* TbName, bool WithStatus,
                      void (*AddDetail)(TColumns&, const TBuff&)) {
    TColumns c(b.DataConn, TbName);
    c.ModifiedNow();
    AddVoucherHeader(c, b.PremDetail, WithStatus);
    AddDetail(c, b);
    return c.Update(b.PremDetail.IID);
}

// ModifiedTime=now() and one amount column of a voucher.
QString NarrowUpdate(const Ref<ISqlDataConn>& DataConn, const char16_t* TbName, const TGUID& IID,
                     const char* Name, Currency Value) {
    // The statement names just this amount besides the time stamp, so the other fields of the
    // buffer, which may be older than the row, don't overwrite what is stored.
    TColumns c(DataConn, TbName);
    c.ModifiedNow();
    c.Curr(Name, Value);
    return c.Update(IID);
}

// Receipts and issues reach this through StoreDetail and so write their source on insert and on
// update. The money vouchers reach it through their WithSource functions, which serve an insert
// alone.
template <class TDetail> void SourceDetail(TColumns& c, const TDetail& d) {
    c.Str("VSourceSN", d.VSourceSN);
    c.Guid("VSourceIID", d.VSourceIID);
    // Read back by the column list, so written too: else a voucher made from an order
    // would lose the type of its source.
    c.Guid("VSourceTypeIID", d.VSourceTypeIID);
}

// The receipt and issue columns after Status: the party, the store room, the wares, the first
// payment and the source; the two tables spell the line count differently.
template <class TDetail>
void StoreDetail(TColumns& c, const TDetail& d, const char* PartyFd, const TGUID& Party,
                 const char* LineCntFd, const char* FirstFd, Currency First) {
    // The column name and its value travel as separate arguments, and nothing here checks that
    // they belong together. A caller must pass matching pairs, such as "Cust_IID" with
    // Detail.Cust_IID, or the party lands in the wrong column. The same holds for FirstFd and
    // First.
    c.Guid(PartyFd, Party);
    c.Guid("StoreRoomIID", d.StoreRoomIID);
    c.Str("EmployeeName", d.EmployeeName);
    c.Str("WareSetXML", d.WareSetXML);
    c.Str("WareSetSummary", d.WareSetSummary);
    c.Curr("WareAmount", d.WareAmount);
    c.Curr("WareAmountbeforeDiscount", d.WareAmountbeforeDiscount);
    c.Curr("WareNumber", d.WareNumber);
    c.Int(LineCntFd, d.WaresetLineCnt);
    c.Curr(FirstFd, First);
    c.Guid("CatalogIID", d.CatalogIID);
    SourceDetail(c, d);
}

// Serves both InsertSql and UpdateSql of the receipts, so an edit also rewrites FirstPayed from
// the buffer. UpdateFirstPayedSql is the narrow way to change that amount alone.
void InStoreRoomDetail(TColumns& c, const TInStoreRoomBuff& b) {
    StoreDetail(c, b.Detail, "Provider_IID", b.Detail.Provider_IID, "WaresetLineCnt", "FirstPayed",
                b.Detail.FirstPayed);
}

// Like the receipt, but with the customer as party and FirstReceived as the first payment. Being
// shared by insert and update, it rewrites FirstReceived on each full edit.
void OutStoreRoomDetail(TColumns& c, const TOutStoreRoomBuff& b) {
    StoreDetail(c, b.Detail, "Cust_IID", b.Detail.Cust_IID, "WareSetLineCnt", "FirstReceived",
                b.Detail.FirstReceived);
}

// The ware columns of the vouchers without a discount (moves, orders, quotations).
template <class TDetail> void WareSetDetail(TColumns& c, const TDetail& d) {
    c.Str("WareSetXML", d.WareSetXML);
    c.Str("WareSetSummary", d.WareSetSummary);
    c.Curr("WareAmount", d.WareAmount);
    c.Curr("WareNumber", d.WareNumber);
    // Read back by the column list like every ware voucher's line count, so written too.
    c.Int("WaresetLineCnt", d.WaresetLineCnt);
}

// A move has no party column. It names two store rooms instead of the single StoreRoomIID of
// receipts and issues, which is why it doesn't go through StoreDetail.
void MoveWareDetail(TColumns& c, const TMoveWareBuff& b) {
    const TKvDataView::MoveWare& d = b.Detail;
    c.Guid("FromStoreRoomIID", d.FromStoreRoomIID);
    c.Guid("ToStoreRoomIID", d.ToStoreRoomIID);
    c.Str("EmployeeName", d.EmployeeName);
    WareSetDetail(c, d);
}

// The contact and delivery data are stored in the order's own row as text, next to the provider's
// IID. A later change of the provider's record therefore doesn't reach the orders already saved.
void OrderDetail(TColumns& c, const TOrderBuff& b) {
    const TKvDataView::Order& d = b.Detail;
    c.Guid("Provider_IID", d.Provider_IID);
    c.Str("Linkman_Name", d.Linkman_Name);
    c.Str("Linkman_Phone", d.Linkman_Phone);
    c.Str("Address", d.Address);
    c.Str("Zip", d.Zip);
    c.Str("EMail", d.EMail);
    c.Date("Plandate", d.Plandate);
    c.Str("ToStation", d.ToStation);
    c.Str("TranportStyle", d.TranportStyle);
    WareSetDetail(c, d);
}

// Shared by insert and update, so it must not contain Progress: an edit from an older buffer would
// otherwise put an earlier progress back into the row.
void QuotationDetail(TColumns& c, const TQuotationBuff& b) {
    const TKvDataView::Quotation& d = b.Detail;
    c.Guid("Cust_IID", d.Cust_IID);
    c.Str("Cust_Linkman_Name", d.Cust_Linkman_Name);
    c.Str("Cust_Linkman_Phone", d.Cust_Linkman_Phone);
    c.Str("EmployeeName", d.EmployeeName);
    WareSetDetail(c, d);
}

// The payment and receipt columns after Status: the party, then the money columns.
template <class TDetail>
void MoneyDetail(TColumns& c, const TDetail& d, const char* OrganFd, const TGUID& Organ, const char* NameFd,
                 const QString& Name, const QString& Summary) {
    // Name and Summary are arguments because the two money tables differ there: the name column is
    // ProviderName in one and CustName in the other, and Summary is a fixed text chosen by the
    // caller. The rest is read from d under the same field names in both.
    c.Guid(OrganFd, Organ);
    c.Str(NameFd, Name);
    c.Guid("CapitalAccountIID", d.CapitalAccountIID);
    c.Str("Summary", Summary);
    c.Str("PayStyle", d.PayStyle);
    c.Int("PayStyleEx", d.PayStyleEx);
    // The range is one value in memory but two columns in the table. Both ends are written
    // together, so an edit can't leave a new start beside an old end.
    c.Date("AcceptDateFrom", d.AcceptDateRange.From);
    c.Date("AcceptDateToo", d.AcceptDateRange.Too);
    c.Str("BankdraftSN", d.BankdraftSN);
    c.Curr("Amount", d.Amount);
    c.Str("EmployeeName", d.EmployeeName);
    c.Str("Agreement_SN", d.Agreement_SN);
}

// Summary receives this fixed text on insert and again on each edit, so a different summary in the
// row is replaced by the next UpdateSql.
void PayMoneyDetail(TColumns& c, const TWarePayMoneyBuff& b) {
    MoneyDetail(c, b.Detail, "Provider_IID", b.Detail.Provider_IID, "ProviderName", b.Detail.ProviderName,
                QStringLiteral("配件付款"));
}

// Used by InsertSqlWithSource and not by UpdateSql. The source is thus set when the voucher is
// created, and a later edit leaves the three source columns as they are.
void PayMoneyDetailWithSource(TColumns& c, const TWarePayMoneyBuff& b) {
    PayMoneyDetail(c, b);
    SourceDetail(c, b.Detail);
}

// The customer's side of MoneyDetail, with its own fixed Summary. As with payments, an edit writes
// that text again.
void ReceiveMoneyDetail(TColumns& c, const TWareReceiveMoneyBuff& b) {
    MoneyDetail(c, b.Detail, "Cust_IID", b.Detail.Cust_IID, "CustName", b.Detail.CustName,
                QStringLiteral("配件款"));
}

// Adds the source columns for InsertSqlWithSource. UpdateSql takes ReceiveMoneyDetail without
// them, so editing a receipt keeps the source it was created with.
void ReceiveMoneyDetailWithSource(TColumns& c, const TWareReceiveMoneyBuff& b) {
    ReceiveMoneyDetail(c, b);
    SourceDetail(c, b.Detail);
}

// ---- Base data ----

template <class TBuff>
QString BaseInsert(const TBuff& b, const char16_t* TbName, const TGUID& PathIID,
                   void (*AddDetail)(TColumns&, const TBuff&)) {
    // PathIID is an argument and not read from b, because store rooms and capital accounts pass
    // GUID_NULL while the other base tables pass the path from their PremDetail.
    TColumns c(b.DataConn, TbName);
    c.Guid("IID", b.PremDetail.IID);
    c.Guid("PathIID", PathIID);
    c.Str("Comments", b.PremDetail.Comments);
    AddDetail(c, b);
    return c.Insert();
}

// PathIID is not among the columns set, so saving an edited base-data row doesn't move it to
// another path, even when the buffer holds a different one.
template <class TBuff>
QString BaseUpdate(const TBuff& b, const char16_t* TbName, void (*AddDetail)(TColumns&, const TBuff&)) {
    TColumns c(b.DataConn, TbName);
    // Every edit stamps the row, so that a later edit of a stale copy is seen as a conflict.
    c.ModifiedNow();
    c.Str("Comments", b.PremDetail.Comments);
    AddDetail(c, b);
    return c.Update(b.PremDetail.IID);
}

// Leaves out StockPostionXml, so UpdateSql keeps the stored stock positions and the plain
// InsertSql doesn't name that column.
void WareDetail(TColumns& c, const TWareBuff& b) {
    const TKvDataView::Ware& d = b.Detail;
    c.Str("SerialCode", d.SerialCode);
    c.Str("FactorySN", d.FactorySN);
    c.Str("WareName", d.WareName);
    c.Str("Manufacturer_Name", d.Manufacturer_Name);
    c.Str("BarCode", d.BarCode);
    c.Str("ApplyFor", d.ApplyFor);
    c.Str("unitName", d.unitName);
    c.Bool("unitisDecimal", d.unitisDecimal);
    c.Str("OtherDeploy", d.OtherDeploy);
    c.Curr("InPrice", d.InPrice);
    c.Curr("OutPrice", d.OutPrice);
    c.Curr("AgentPrice", d.AgentPrice);
}

// For InsertSqlWithStockPos alone. It extends WareDetail instead of repeating it, so a new ware
// column has to be added in one place to reach both inserts and the update.
void WareDetailWithStockPos(TColumns& c, const TWareBuff& b) {
    WareDetail(c, b);
    c.Str("StockPostionXml", b.Detail.StockPostionXml);
}

void CustDetail(TColumns& c, const TCustBuff& b) {
    const TKvDataView::Cust& d = b.Detail;
    c.Int("Cust_Type", d.Cust_Type);
    c.Str("SerialCode", d.SerialCode);
    c.Str("CustName", d.CustName);
    c.Str("Spokesman_Name", d.Spokesman_Name);
    c.Str("Address", d.Address);
    c.Str("Phone", d.Phone);
    c.Str("ZIP", d.ZIP);
    c.Str("Fax", d.Fax);
    c.Str("Email", d.Email);
    c.Int("PriceRate", d.PriceRate);
    c.Int("PriceStyle", d.PriceStyle);
    c.Curr("InitReceiveAble", d.InitReceiveAble);
    c.Str("TaxCode", d.TaxCode);
    c.Str("Bankofdeposit", d.Bankofdeposit);
    c.Str("Acount", d.Acount);
    c.Str("IDCard", d.IDCard);
    c.Str("HomePage", d.HomePage);
}

void ProviderDetail(TColumns& c, const TProviderBuff& b) {
    const TKvDataView::Provider& d = b.Detail;
    c.Str("SerialCode", d.SerialCode);
    c.Str("ProviderName", d.ProviderName);
    c.Str("Spokesman_Name", d.Spokesman_Name);
    c.Str("Address", d.Address);
    c.Str("Phone", d.Phone);
    c.Str("ZIP", d.ZIP);
    c.Str("Fax", d.Fax);
    c.Str("Email", d.Email);
    c.Curr("InitPayAble", d.InitPayAble);
    c.Str("TaxCode", d.TaxCode);
    c.Str("Bankofdeposit", d.Bankofdeposit);
    c.Str("Acount", d.Acount);
    c.Str("AccountServerURL", d.AccountServerURL);
    c.Guid("FactorIIDInProvider", d.FactorIIDInProvider);
}

void LinkManDetail(TColumns& c, const TLinkManBuff& b) {
    const TKvDataView::LinkMan& d = b.Detail;
    // The field is called SN but its column is SerialCode. Keep the two names apart here: in
    // ECapitalAccount the column itself is called SN.
    c.Str("SerialCode", d.SN);
    c.Str("LinkName", d.LinkName);
    c.Str("Mobile", d.Mobile);
    c.Str("Phone", d.Phone);
    c.Str("QQ", d.QQ);
    c.Str("Email", d.Email);
    c.Str("Address", d.Address);
    c.Str("ZIP", d.ZIP);
    c.Str("IdCard", d.IDCard);
    c.Str("CatalogKey", d.CatalogKey);
    c.Guid("Organ_IID", d.Organ_IID);
    c.Int("OrganType", d.OrganType);
}

void StoreRoomDetail(TColumns& c, const TStoreRoomBuff& b) {
    const TKvDataView::StoreRoom& d = b.Detail;
    c.Str("StoreRoomName", d.StoreRoomName);
    c.Str("SerialCode", d.SerialCode);
    c.Str("Spokesman_Name", d.Spokesman_Name);
    c.Str("Address", d.Address);
    c.Str("Phone", d.Phone);
    // The column is spelled Zip in this table and ZIP in those of customers, providers and link
    // men, while the field is ZIP in all four.
    c.Str("Zip", d.ZIP);
    c.Str("Fax", d.Fax);
    c.Str("Email", d.Email);
}

void CapitalAccountDetail(TColumns& c, const TCapitalAccountBuff& b) {
    const TKvDataView::CapitalAccount& d = b.Detail;
    c.Str("SN", d.SN);
    c.Str("CapitalAccountName", d.CapitalAccountName);
    c.Str("Bankofdeposit", d.Bankofdeposit);
    c.Str("Acount", d.Acount);
}

// A one-value count query: true when the count is above 0.
bool CountAboveZero(const Ref<ISqlDataConn>& DataConn, const QString& Sql) {
    // The connection is passed in so that the query runs on the same one whose maker wrote the
    // values into Sql.
    TSqlVar q{DataConn, Sql};
    return q.Query_IntValue(0) > 0;
}

} // namespace

// ---- Voucher tables ----

QString TInStoreRoomBuff::ColumnList() {
    return Joined(VoucherPremColumnList, InStoreRoomFdList);
}
// InsertSql and UpdateSql share InStoreRoomDetail, but ColumnList comes from a separate constant.
// A new column therefore has to be added in both places, otherwise it is written and not read
// back, or read and not saved.
QString TInStoreRoomBuff::InsertSql() const {
    return VoucherInsert(*this, InStoreRoomTbName, true, InStoreRoomDetail);
}
QString TInStoreRoomBuff::UpdateSql() const {
    return VoucherUpdate(*this, InStoreRoomTbName, true, InStoreRoomDetail);
}
// Takes the row from PremDetail.IID and the amount from Detail.FirstPayed, so both must be set
// before the call; the remaining fields may be left unfilled.
QString TInStoreRoomBuff::UpdateFirstPayedSql() const {
    return NarrowUpdate(DataConn, InStoreRoomTbName, PremDetail.IID, "FirstPayed", Detail.FirstPayed);
}

QString TOutStoreRoomBuff::ColumnList() {
    return Joined(VoucherPremColumnList, OutStoreRoomFdList);
}
QString TOutStoreRoomBuff::InsertSql() const {
    return VoucherInsert(*this, OutStoreRoomTbName, true, OutStoreRoomDetail);
}
QString TOutStoreRoomBuff::UpdateSql() const {
    return VoucherUpdate(*this, OutStoreRoomTbName, true, OutStoreRoomDetail);
}
// The issue's twin of UpdateFirstPayedSql: set PremDetail.IID and Detail.FirstReceived first, as
// no other field of the buffer enters the statement.
QString TOutStoreRoomBuff::UpdateFirstReceivedSql() const {
    return NarrowUpdate(DataConn, OutStoreRoomTbName, PremDetail.IID, "FirstReceived", Detail.FirstReceived);
}

QString TMoveWareBuff::ColumnList() {
    return Joined(VoucherPremColumnList, MoveWareFdList);
}
QString TMoveWareBuff::InsertSql() const {
    return VoucherInsert(*this, MoveWareTbName, true, MoveWareDetail);
}
QString TMoveWareBuff::UpdateSql() const {
    return VoucherUpdate(*this, MoveWareTbName, true, MoveWareDetail);
}

QString TOrderBuff::ColumnList() {
    return Joined(VoucherPremColumnList, OrderFdList);
}
// Passes false for the status, as UpdateSql does, so setting PremDetail.Status on an order has no
// effect on what these two statements save.
QString TOrderBuff::InsertSql() const {
    return VoucherInsert(*this, OrderTbName, false, OrderDetail);
}
QString TOrderBuff::UpdateSql() const {
    return VoucherUpdate(*this, OrderTbName, false, OrderDetail);
}

QString TQuotationBuff::ColumnList() {
    return Joined(VoucherPremColumnList, QuotationFdList);
}
QString TQuotationBuff::InsertSql() const {
    // Progress is written only when the quotation is new; the progress dialog changes it later.
    return VoucherInsert<TQuotationBuff>(*this, QuotationTbName, false,
                                         [](TColumns& c, const TQuotationBuff& b) {
                                             // Runs the shared columns first and then adds
                                             // Progress, so the INSERT goes IID, Comments, SN,
                                             // VrDate, the quotation's details, Progress.
                                             QuotationDetail(c, b);
                                             c.Str("Progress", b.Detail.Progress);
                                         });
}
QString TQuotationBuff::UpdateSql() const {
    return VoucherUpdate(*this, QuotationTbName, false, QuotationDetail);
}

QString TWarePayMoneyBuff::ColumnList() {
    return Joined(VoucherPremColumnList, WarePayMoneyFdList);
}
QString TWarePayMoneyBuff::InsertSql() const {
    return VoucherInsert(*this, WarePayMoneyTbName, true, PayMoneyDetail);
}
// Choose this one for a payment made from another voucher. The plain InsertSql doesn't name the
// source columns, so a source set in Detail would not be stored, and UpdateSql can't add it
// afterwards.
QString TWarePayMoneyBuff::InsertSqlWithSource() const {
    return VoucherInsert(*this, WarePayMoneyTbName, true, PayMoneyDetailWithSource);
}
QString TWarePayMoneyBuff::UpdateSql() const {
    return VoucherUpdate(*this, WarePayMoneyTbName, true, PayMoneyDetail);
}

QString TWareReceiveMoneyBuff::ColumnList() {
    return Joined(VoucherPremColumnList, WareReceiveMoneyFdList);
}
QString TWareReceiveMoneyBuff::InsertSql() const {
    return VoucherInsert(*this, WareReceiveMoneyTbName, true, ReceiveMoneyDetail);
}
// For a receipt made from another voucher. The source has to be given here, since neither
// InsertSql nor UpdateSql writes it.
QString TWareReceiveMoneyBuff::InsertSqlWithSource() const {
    return VoucherInsert(*this, WareReceiveMoneyTbName, true, ReceiveMoneyDetailWithSource);
}
QString TWareReceiveMoneyBuff::UpdateSql() const {
    return VoucherUpdate(*this, WareReceiveMoneyTbName, true, ReceiveMoneyDetail);
}

QString OutInVoiceColumnList() {
    return Joined(VoucherPremColumnList, OutInVoiceFdList);
}
QString InInVoiceColumnList() {
    return Joined(VoucherPremColumnList, InInVoiceFdList);
}
QString CommJournalAccountColumnList() {
    return Joined(VoucherPremColumnList, CommJournalAccountFdList);
}

// ---- Base-data tables ----

QString TWareBuff::ColumnList() {
    return Joined(PathBaseElementPremColumnList, WareFdList);
}
QString TWareBuff::InsertSql() const {
    return BaseInsert(*this, u"EWare", PremDetail.PathIID, WareDetail);
}
// The way to store a ware's positions from this buffer: UpdateSql leaves the column out, so a
// change to StockPostionXml in a ware already saved is not written by it.
QString TWareBuff::InsertSqlWithStockPos() const {
    return BaseInsert(*this, u"EWare", PremDetail.PathIID, WareDetailWithStockPos);
}
QString TWareBuff::UpdateSql() const {
    return BaseUpdate(*this, u"EWare", WareDetail);
}
// Tells whether another ware has this code. The ware's own row is excluded by its IID, so saving
// it with its code unchanged is no duplicate: if ware A alone holds K1, the count is 0 when asked
// for A and 1 when asked for a new ware B. PremDetail.IID must be set before the call.
bool TWareBuff::SerialCodeUsed(const QString& SerialCode) const {
    // Made for its maker M and not to build a statement. The format puts no quotes around its
    // places, so both values must pass through M to become SQL literals.
    const TColumns c(DataConn, u"EWare");
    return CountAboveZero(DataConn,
                          Format(u"Select Count(1) From EWare Where SerialCode=%0:s  and IID<>%1:s;",
                                 {c.M->StrToSql(SerialCode), c.M->GUIDToSql(PremDetail.IID)}));
}

QString TCustBuff::ColumnList() {
    return Joined(PathBaseElementPremColumnList, CustFdList);
}
QString TCustBuff::InsertSql() const {
    return BaseInsert(*this, u"ECust", PremDetail.PathIID, CustDetail);
}
QString TCustBuff::UpdateSql() const {
    return BaseUpdate(*this, u"ECust", CustDetail);
}

QString TProviderBuff::ColumnList() {
    return Joined(PathBaseElementPremColumnList, ProviderFdList);
}
QString TProviderBuff::InsertSql() const {
    return BaseInsert(*this, u"EProvider", PremDetail.PathIID, ProviderDetail);
}
QString TProviderBuff::UpdateSql() const {
    return BaseUpdate(*this, u"EProvider", ProviderDetail);
}

QString TLinkManBuff::ColumnList() {
    return Joined(PathBaseElementPremColumnList, LinkManFdList);
}
QString TLinkManBuff::InsertSql() const {
    return BaseInsert(*this, u"ELinkMan", PremDetail.PathIID, LinkManDetail);
}
QString TLinkManBuff::UpdateSql() const {
    return BaseUpdate(*this, u"ELinkMan", LinkManDetail);
}

QString TStoreRoomBuff::ColumnList() {
    return Joined(BaseElementPremColumnList, StoreRoomFdList);
}
// Store rooms have no path of their own to pass, hence GUID_NULL. Their ColumnList accordingly
// starts from BaseElementPremColumnList and not from the list used for wares or customers.
QString TStoreRoomBuff::InsertSql() const {
    return BaseInsert(*this, u"EStoreRoom", GUID_NULL, StoreRoomDetail);
}
QString TStoreRoomBuff::UpdateSql() const {
    return BaseUpdate(*this, u"EStoreRoom", StoreRoomDetail);
}

QString TCapitalAccountBuff::ColumnList() {
    return Joined(BaseElementPremColumnList, CapitalAccountFdList);
}
QString TCapitalAccountBuff::InsertSql() const {
    return BaseInsert(*this, u"ECapitalAccount", GUID_NULL, CapitalAccountDetail);
}
QString TCapitalAccountBuff::UpdateSql() const {
    return BaseUpdate(*this, u"ECapitalAccount", CapitalAccountDetail);
}

QString AccountHeadingColumnList() {
    return Joined(PathBaseElementPremColumnList, AccountHeadingFdList);
}

// ---- Users, reply log, stock rows ----

QString TAccountBuff::ColumnList() {
    // The order is a contract with the code that stores values by index. Counted from 0, IID is 0,
    // Status is 1 (AccountStatusColumn), MD5PassWrd is 8 and ARangeXML is 11. A column put in
    // front of Status would make the status be taken from the wrong place.
    return QStringLiteral(
        "IID,Status,Comments,EstablishTime,ModifiedTime,UserName,NikeName,LinkMan_IID,MD5PassWrd,"
        "AuthorityXML,ARangeSet,ARangeXML ");
}

QString TAccountBuff::InsertSql() const {
    TColumns c(DataConn, u"Audit");
    // Status, EstablishTime and ModifiedTime are not named, although ColumnList reads them. A new
    // user's status therefore doesn't come from Detail.Status, and the row should be read again
    // when these values are needed.
    c.Guid("IID", Detail.IID);
    c.Str("UserName", Detail.UserName);
    c.Str("NikeName", Detail.NikeName);
    c.Str("MD5PassWrd", Detail.MD5PassWrd);
    c.Str("AuthorityXML", Detail.Authority_XML);
    c.Add("ARangeSet", c.M->UIntToSql(Detail.ARangeSet));
    c.Str("ARangeXML", Detail.ARangeXML);
    c.Str("Comments", Detail.Comments);
    c.Guid("LinkMan_IID", Detail.LinkMan_IID);
    return c.Insert();
}

QString TAccountBuff::UpdateSql() const {
    TColumns c(DataConn, u"Audit");
    // UserName, MD5PassWrd and Status are left out on purpose of the statement's scope: an edit of
    // the user keeps the login name, the password digest and the status stored in the row,
    // whatever Detail holds.
    c.Str("NikeName", Detail.NikeName);
    c.Guid("LinkMan_IID", Detail.LinkMan_IID);
    c.Str("AuthorityXML", Detail.Authority_XML);
    c.Add("ARangeSet", c.M->UIntToSql(Detail.ARangeSet));
    c.Str("ARangeXML", Detail.ARangeXML);
    c.Str("Comments", Detail.Comments);
    return c.Update(Detail.IID);
}

// Stores the rights and the range columns without touching the nick name, link man or comments.
// All three values come from Detail, so the range fields must be current too, not just
// Authority_XML.
QString TAccountBuff::UpdateAuthoritySql() const {
    TColumns c(DataConn, u"Audit");
    c.ModifiedNow();
    c.Str("AuthorityXML", Detail.Authority_XML);
    c.Int("ARangeSet", int32_t(Detail.ARangeSet));
    c.Str("ARangeXML", Detail.ARangeXML);
    return c.Update(Detail.IID);
}

// Checks the old password and sets the new digest in one statement. Detail.MD5PassWrd must already
// hold the new digest, while the arguments hold the old one in one or two forms. If neither
// matches the row, the statement succeeds but changes no row, so the caller must look at the
// number of rows changed.
QString TAccountBuff::ChangePasswordSql(const QString& OldHash, const QString& OldFormHash) const {
    TColumns c(DataConn, u"Audit");
    c.ModifiedNow();
    c.Str("Md5PassWrd", Detail.MD5PassWrd);
    // One form is enough when the second is empty or the same. Without the test for empty, the
    // list below would also accept a row whose stored digest is an empty text.
    if (OldFormHash.isEmpty() || OldFormHash == OldHash)
        return c.Update(
            Format(u"IID=%s and Md5PassWrd=%s", {c.M->GUIDToSql(Detail.IID), c.M->StrToSql(OldHash)}));
    // Accepts the old digest in either form: with A and B as arguments the condition ends in
    // Md5PassWrd in ('A','B'). A row holding either one takes the new digest, after which neither
    // old form matches unless it equals the new one.
    return c.Update(Format(u"IID=%s and Md5PassWrd in (%s,%s)",
                           {c.M->GUIDToSql(Detail.IID), c.M->StrToSql(OldHash), c.M->StrToSql(OldFormHash)}));
}

// Detail.IID must be set first, because it keeps the user's own row out of the count. For a new
// user that IID is in no row yet, so a single row with the name is enough to return true.
bool TAccountBuff::UserNameUsed(const QString& UserName) const {
    const TColumns c(DataConn, u"Audit");
    // The three conditions must hold together. The last becomes Status in (0,-1), so the name of a
    // disabled user is still taken, while a row with a different status doesn't block it.
    const QString where = TVelmSqlMaker::buildAndWherSql({
        TVelmSqlMaker::WhereSql(QStringLiteral("UserName"), c.M->StrToSql(UserName)),
        TVelmSqlMaker::WhereNoEqulSql(QStringLiteral("IID"), c.M->GUIDToSql(Detail.IID)),
        Format(u"Status in (%0:d,%1:d)", {0, -1}),
    });
    return CountAboveZero(DataConn, TVelmSqlMaker::SelectCntSql(QStringLiteral("Audit"), where));
}

QString TVLogBuff::InsertSql() const {
    // The fields sit directly in this buffer and not in a PremDetail, so the statement is built
    // here and not through VoucherInsert, which reads b.PremDetail.
    TColumns c(DataConn, u"LVReplyLog");
    c.Guid("IID", IID);
    c.Guid("VIID", VIID);
    c.Guid("VTypeIID", VTypeIID);
    c.Str("UserName", UserName);
    c.Guid("UserIID", UserIID);
    c.Int("HandlingStatus", HandlingStatus);
    c.Str("Title", Title);
    c.Str("InfoTxt", InfoTxt);
    c.Str("InfoHtml", InfoHtml);
    c.Str("Comments", Comments);
    return c.Insert();
}

// Returns the same columns in the same order as RWareOutColumnList, so code that reads rows by
// position can treat both alike. If one table ever needs a column of its own, the shared constant
// has to be split first.
QString RWareInColumnList() {
    return QString::fromUtf16(StockRowColumnList);
}
QString RWareOutColumnList() {
    return QString::fromUtf16(StockRowColumnList);
}

} // namespace kv
