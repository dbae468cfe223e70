// Clear and SetValue of the product's row records and the direction of a stock movement by
// its catalog kind. Each SetValue names its columns in the order of the record's column list.
#include "product/Kv.AccountBook.DataStruct.h"

#include "accountbook/Velm.AccountBook.Columns.h"
#include "core/Variant.h"

namespace kv {
namespace TKvDataView {

namespace {

// One end of a payment's or receipt's acceptance range.
template <class R> using TRangeEnd = TInnerField<R, TBetweenAnd, TDateTime>;
// The dates AcceptDateFrom and AcceptDateToo are two columns but one field, so each is reached by
// a path of two member pointers: first AcceptDateRange in the record, then the end inside it.
// Being templates over the record type, both paths serve payments and receipts alike.
template <class R> constexpr TRangeEnd<R> AcceptFrom{&R::AcceptDateRange, &TBetweenAnd::From};
template <class R> constexpr TRangeEnd<R> AcceptToo{&R::AcceptDateRange, &TBetweenAnd::Too};

// PurchaseIn, MoveIn and OtherIn raise the stock, Out and MoveOut lower it. A value added here
// must also be placed in IsIn, which names the incoming kinds one by one, or its quantity is
// negated.
enum class TMoveKind { PurchaseIn, MoveIn, Out, MoveOut, OtherIn };

// Tested in the fixed order of the catalog kinds; a kind not listed is some other receipt.
TMoveKind MoveKindOf(const TGUID& catalog) {
    struct TKind {
        TGUID Catalog;
        TMoveKind Kind;
    };
    // Warranty receipts, gift receipts and stock counts have no entry on purpose of the fallback
    // below: they come out as OtherIn. A new outgoing catalog kind must be entered here, otherwise
    // its rows are added to the stock instead of taken off.
    static constexpr TKind Kinds[] = {
        {CatalogCreditPurchaseIID, TMoveKind::PurchaseIn},
        {CatalogCashPurchaseIID, TMoveKind::PurchaseIn},
        {CatalogInitStockIID, TMoveKind::PurchaseIn},
        {CatalogMoveInIID, TMoveKind::MoveIn},
        {CatalogCreditSaleIID, TMoveKind::Out},
        {CatalogCashSaleIID, TMoveKind::Out},
        {CatalogGiftOutIID, TMoveKind::Out},
        {CatalogWarrantyOutIID, TMoveKind::Out},
        {CatalogRepairUseIID, TMoveKind::Out},
        {CatalogIndemnityOutIID, TMoveKind::Out},
        {CatalogSelfUseOutIID, TMoveKind::Out},
        {CatalogMoveOutIID, TMoveKind::MoveOut},
    };
    // The catalogs in the table are all different, so at most one entry matches and the order of
    // the entries does not alter the answer.
    for (const TKind& k : Kinds)
        if (k.Catalog == catalog) return k.Kind;
    // GUID_NULL ends here too, so a row whose CatalogIID was Null counts as a receipt.
    return TMoveKind::OtherIn;
}

} // namespace

void InstoreRoom::SetValue(int Index, const Variant& Value) {
    using R = InstoreRoom;
    // The position in this table is the column index, so it follows InStoreRoomFdList and not the
    // order of the struct: index 3 is Provider_IID, index 12 FirstPayed. A column added to the
    // list needs its entry at the same place, or every later column lands in the wrong field. The
    // table holds member pointers, no values, so one static copy serves all records.
    static const TColumnFields<R, 15> Fields = {&R::VSourceSN,      &R::VSourceIID,
                                                &R::VSourceTypeIID, &R::Provider_IID,
                                                &R::StoreRoomIID,   &R::EmployeeName,
                                                &R::WareSetXML,     &R::WareSetSummary,
                                                &R::WareAmount,     &R::WareAmountbeforeDiscount,
                                                &R::WareNumber,     &R::WaresetLineCnt,
                                                &R::FirstPayed,     &R::CatalogIID,
                                                &R::VPeriodIID};
    SetColumn(*this, Fields, Index, Value);
}

void OutStoreRoom::SetValue(int Index, const Variant& Value) {
    using R = OutStoreRoom;
    // The positions match those of InstoreRoom except for two fields: index 3 is Cust_IID and
    // index 12 is FirstReceived.
    static const TColumnFields<R, 15> Fields = {&R::VSourceSN,      &R::VSourceIID,
                                                &R::VSourceTypeIID, &R::Cust_IID,
                                                &R::StoreRoomIID,   &R::EmployeeName,
                                                &R::WareSetXML,     &R::WareSetSummary,
                                                &R::WareAmount,     &R::WareAmountbeforeDiscount,
                                                &R::WareNumber,     &R::WaresetLineCnt,
                                                &R::FirstReceived,  &R::CatalogIID,
                                                &R::VPeriodIID};
    SetColumn(*this, Fields, Index, Value);
}

void MoveWare::SetValue(int Index, const Variant& Value) {
    using R = MoveWare;
    // WareAmount (5) and WareNumber (6) are both Currency; swapping them would compile and
    // silently exchange the money and the quantity.
    static const TColumnFields<R, 9> Fields = {&R::FromStoreRoomIID, &R::ToStoreRoomIID, &R::EmployeeName,
                                               &R::WareSetXML,       &R::WareSetSummary, &R::WareAmount,
                                               &R::WareNumber,       &R::WaresetLineCnt, &R::VPeriodIID};
    SetColumn(*this, Fields, Index, Value);
}

void Order::Clear() {
    *this = {};
    // Has to follow the reset, which would overwrite it.
    Plandate = Date();
}

void Order::SetValue(int Index, const Variant& Value) {
    using R = Order;
    // Unlike the store-room vouchers, an order has neither source columns nor VPeriodIID; its list
    // ends with the line count at index 13.
    static const TColumnFields<R, 14> Fields = {
        &R::Provider_IID,   &R::Linkman_Name, &R::Linkman_Phone, &R::Address,       &R::Zip,
        &R::EMail,          &R::Plandate,     &R::ToStation,     &R::TranportStyle, &R::WareSetXML,
        &R::WareSetSummary, &R::WareAmount,   &R::WareNumber,    &R::WaresetLineCnt};
    SetColumn(*this, Fields, Index, Value);
}

void Quotation::Clear() {
    *this = {};
    // A Quotation that is only constructed has an empty Progress; the starting text comes from
    // Clear alone.
    Progress = QStringLiteral("报价");
}

void Quotation::SetValue(int Index, const Variant& Value) {
    using R = Quotation;
    // DisCount has no entry, so reading a row into a used record leaves the old DisCount standing
    // unless Clear runs first.
    static const TColumnFields<R, 11> Fields = {
        &R::Cust_IID,       &R::Cust_Linkman_Name, &R::Cust_Linkman_Phone, &R::EmployeeName,
        &R::WareSetXML,     &R::WareSetSummary,    &R::WareAmount,         &R::WareNumber,
        &R::WaresetLineCnt, &R::Progress,          &R::VPeriodIID};
    SetColumn(*this, Fields, Index, Value);
}

void WarePayMoney::Clear() {
    // Saved before the reset, which would wipe it, and put back afterwards. With a range of 1 to
    // 31 March, Clear sets Amount to 0 and empties the texts but the range stays March.
    const TBetweenAnd range = AcceptDateRange;
    *this = {};
    AcceptDateRange = range;
}

void WarePayMoney::SetValue(int Index, const Variant& Value) {
    using R = WarePayMoney;
    // Indexes 8 and 9 fill the two ends of the one AcceptDateRange. From index 10 on the order
    // differs from the receipt's: here 10 is Amount and BankdraftSN is last at 14, there 10 is
    // BankdraftSN and Amount is 11. The two tables cannot be exchanged.
    static const TStrictColumnFields<R, 15, TRangeEnd<R>> Fields = {
        &R::VSourceSN,    &R::VSourceIID,        &R::VSourceTypeIID, &R::Provider_IID,
        &R::ProviderName, &R::CapitalAccountIID, &R::PayStyle,       &R::PayStyleEx,
        AcceptFrom<R>,    AcceptToo<R>,          &R::Amount,         &R::EmployeeName,
        &R::Agreement_SN, &R::VPeriodIID,        &R::BankdraftSN};
    // Each call stores one column, so when a value raises, the columns stored before it remain in
    // the record and the row is only partly filled.
    SetColumnStrict(*this, Fields, Index, Value);
}

QString WarePayMoney::GetSourceSN() const {
    // The choice rests on VSourceIID alone, not on whether VSourceSN has text. A Null VSourceIID
    // is stored as GUID_NULL and so leads to Agreement_SN.
    return VSourceIID == GUID_NULL ? Agreement_SN : VSourceSN;
}

void WareReceiveMoney::Clear() {
    // The range outlives the reset, as in WarePayMoney::Clear.
    const TBetweenAnd range = AcceptDateRange;
    *this = {};
    AcceptDateRange = range;
}

void WareReceiveMoney::SetValue(int Index, const Variant& Value) {
    using R = WareReceiveMoney;
    // BankdraftSN stands at index 10, before Amount, as in WareReceiveMoneyFdList.
    static const TColumnFields<R, 15, TRangeEnd<R>> Fields = {
        &R::VSourceSN,         &R::VSourceIID, &R::VSourceTypeIID, &R::Cust_IID,     &R::CustName,
        &R::CapitalAccountIID, &R::PayStyle,   &R::PayStyleEx,     AcceptFrom<R>,    AcceptToo<R>,
        &R::BankdraftSN,       &R::Amount,     &R::EmployeeName,   &R::Agreement_SN, &R::VPeriodIID};
    SetColumn(*this, Fields, Index, Value);
}

QString WareReceiveMoney::GetSourceSN() const {
    // Since this record is read tolerantly, a VSourceIID text that is no GUID also becomes
    // GUID_NULL and selects Agreement_SN; in a payment the same text raises while the row is read.
    return VSourceIID == GUID_NULL ? Agreement_SN : VSourceSN;
}

void Ware::Clear() {
    *this = {};
    // Only a default for new wares: a row read afterwards replaces it, and a Null unit leaves
    // unitName empty.
    unitName = QStringLiteral("件");
}

void Ware::SetValue(int Index, const Variant& Value) {
    using R = Ware;
    // The three prices at 5, 6 and 7 share one type, so only the order here keeps purchase, sale
    // and agent price apart.
    static const TColumnFields<R, 13> Fields = {
        &R::SerialCode,  &R::FactorySN, &R::WareName,       &R::Manufacturer_Name, &R::ApplyFor,
        &R::InPrice,     &R::OutPrice,  &R::AgentPrice,     &R::unitName,          &R::unitisDecimal,
        &R::OtherDeploy, &R::BarCode,   &R::StockPostionXml};
    SetColumn(*this, Fields, Index, Value);
}

void Cust::SetValue(int Index, const Variant& Value) {
    using R = Cust;
    static const TColumnFields<R, 17> Fields = {
        &R::SerialCode,    &R::Cust_Type, &R::CustName,  &R::Spokesman_Name, &R::Address,        &R::Phone,
        &R::ZIP,           &R::Fax,       &R::Email,     &R::IDCard,         &R::HomePage,       &R::TaxCode,
        &R::Bankofdeposit, &R::Acount,    &R::PriceRate, &R::PriceStyle,     &R::InitReceiveAble};
    SetColumn(*this, Fields, Index, Value);
}

void Provider::SetValue(int Index, const Variant& Value) {
    using R = Provider;
    // InitPayAble is at index 11, after Acount, although the struct declares it before TaxCode.
    static const TColumnFields<R, 14> Fields = {&R::SerialCode,
                                                &R::ProviderName,
                                                &R::Spokesman_Name,
                                                &R::Address,
                                                &R::Phone,
                                                &R::ZIP,
                                                &R::Fax,
                                                &R::Email,
                                                &R::TaxCode,
                                                &R::Bankofdeposit,
                                                &R::Acount,
                                                &R::InitPayAble,
                                                &R::AccountServerURL,
                                                &R::FactorIIDInProvider};
    SetColumn(*this, Fields, Index, Value);
}

void LinkMan::Clear() {
    *this = {};
    // A LinkMan that is only constructed has OrganType 0, a customer's contact, so Clear must run
    // before a new one is filled.
    OrganType = 4;
}

void LinkMan::SetValue(int Index, const Variant& Value) {
    using R = LinkMan;
    // A Null in OrganType (index 11) stores 0, which means customer, and not the 4 that Clear
    // sets.
    static const TColumnFields<R, 12> Fields = {&R::SN,     &R::LinkName,   &R::Mobile,    &R::Phone,
                                                &R::QQ,     &R::Email,      &R::Address,   &R::ZIP,
                                                &R::IDCard, &R::CatalogKey, &R::Organ_IID, &R::OrganType};
    SetColumn(*this, Fields, Index, Value);
}

void StoreRoom::SetValue(int Index, const Variant& Value) {
    using R = StoreRoom;
    // The name comes first and SerialCode second, the reverse of the ware, customer and provider
    // lists.
    static const TColumnFields<R, 8> Fields = {&R::StoreRoomName, &R::SerialCode, &R::Spokesman_Name,
                                               &R::Address,       &R::Phone,      &R::ZIP,
                                               &R::Fax,           &R::Email};
    SetColumn(*this, Fields, Index, Value);
}

void CapitalAccount::SetValue(int Index, const Variant& Value) {
    using R = CapitalAccount;
    // Name before SN, the opposite of the struct's order; both are texts, so a mix-up would
    // compile.
    static const TColumnFields<R, 4> Fields = {&R::CapitalAccountName, &R::SN, &R::Bankofdeposit, &R::Acount};
    SetColumn(*this, Fields, Index, Value);
}

void Account::Clear() {
    // Kept across the reset so that the record still stands for the same user.
    const TGUID iid = IID;
    *this = {};
    IID = iid;
    EstablishTime = Now();
    // Copied, not read from the clock again, so both times of a cleared record are exactly equal.
    ModifiedTime = EstablishTime;
}

void Account::SetValue(int Index, const Variant& Value) {
    using R = Account;
    // Covers the whole row, IID and Status included, because a user has no separate header record.
    static const TColumnFields<R, 12> Fields = {
        &R::IID,      &R::Status,      &R::Comments,   &R::EstablishTime, &R::ModifiedTime, &R::UserName,
        &R::NikeName, &R::LinkMan_IID, &R::MD5PassWrd, &R::Authority_XML, &R::ARangeSet,    &R::ARangeXML};
    SetColumn(*this, Fields, Index, Value);
}

void LoginLog::SetValue(int Index, const Variant& Value) {
    using R = LoginLog;
    static const TColumnFields<R, 10> Fields = {
        &R::IID,    &R::EstablishTime, &R::LastOnlineTime, &R::UserIID, &R::UserName,
        &R::Action, &R::Computer_IID,  &R::ComputerCode,   &R::Client,  &R::Online};
    SetColumn(*this, Fields, Index, Value);
}

void FinancePeriod::SetValue(int Index, const Variant& Value) {
    using R = FinancePeriod;
    // Title takes the column Caption. Indexes 9 to 17 are nine Currency fields in a row, so a
    // wrong order would show only as wrong figures.
    static const TColumnFields<R, 18> Fields = {&R::IID,           &R::Title,
                                                &R::Comments,      &R::YM,
                                                &R::UserName,      &R::UserIID,
                                                &R::EstablishTime, &R::ComputerCode,
                                                &R::Client,        &R::DepotAmount,
                                                &R::DepotNum,      &R::InAmount,
                                                &R::InNum,         &R::CustReceiveAbleAmount,
                                                &R::SaleAmount,    &R::SalePeriodPriceAmount,
                                                &R::ReceiveAmount, &R::PayAmount};
    SetColumn(*this, Fields, Index, Value);
}

void InWareRow::SetValue(int Index, const Variant& Value) {
    using R = InWareRow;
    // Also reads the rows of out-store and move vouchers, whose record types are aliases of this
    // one.
    static const TColumnFields<R, 17> Fields = {
        &R::IID,      &R::EstablishTime, &R::VrDate,       &R::Comments,  &R::CatalogIID, &R::WareIID,
        &R::Amount,   &R::PerPrice,      &R::StoreRoomIID, &R::OrganIID,  &R::OrganType,  &R::VIID,
        &R::VTypeIID, &R::VDiscount,     &R::VSN,          &R::VSummyXML, &R::VPeriodIID};
    SetColumn(*this, Fields, Index, Value);
}

void TWareCA::SetValue(int Index, const Variant& Value) {
    using R = TWareCA;
    // The order differs from InWareRow: EstablishTime is at 3 instead of 1 and the quantity at 4
    // instead of 6. RemainAmount keeps its former value when a record is reused.
    static const TColumnFields<R, 16> Fields = {
        &R::IID,          &R::VrDate,   &R::Comments,  &R::EstablishTime, &R::Number, &R::Perprice,
        &R::StoreRommIID, &R::OrganIID, &R::OrganType, &R::CatalogIID,    &R::VIID,   &R::VTypeIID,
        &R::VDiscount,    &R::VSN,      &R::VSummyXML, &R::PeriodIID};
    SetColumn(*this, Fields, Index, Value);
}

bool TWareCA::IsIn() const {
    const TMoveKind kind = MoveKindOf(CatalogIID);
    // True for every kind but Out and MoveOut.
    return kind == TMoveKind::PurchaseIn || kind == TMoveKind::MoveIn || kind == TMoveKind::OtherIn;
}

bool TWareCA::IsPurchaseIn() const {
    // Opening stock counts as a purchase here; warranty and gift receipts do not.
    return MoveKindOf(CatalogIID) == TMoveKind::PurchaseIn;
}

bool TWareCA::IsMove() const {
    // Overlaps IsIn for move-ins, so the predicates are not exclusive of each other.
    const TMoveKind kind = MoveKindOf(CatalogIID);
    return kind == TMoveKind::MoveIn || kind == TMoveKind::MoveOut;
}

bool TWareCA::IsOutStore() const {
    // Not the opposite of IsIn: for a move-out both are false.
    return MoveKindOf(CatalogIID) == TMoveKind::Out;
}

Currency TWareCA::SignedNumber() const {
    // A credit sale of 3 gives -3, a purchase of 3 gives 3. A stock count counts as in, so its
    // Number keeps its own sign: -2 stays -2 and lowers a running total.
    return IsIn() ? Number : -Number;
}

} // namespace TKvDataView
} // namespace kv
