// The product's row records: every column of every column list lands in the field of its
// name, Clear gives a new row's defaults, and the catalog kind decides a movement's direction.
#include "product/Kv.AccountBook.DataStruct.h"

#include "TestConn.h"
#include "product/Kv.AccountBook.Buff.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace kv;
using namespace kv::TKvDataView;

namespace {

// Names the sort of value a field holds, taken from its C++ type. ValuesFor switches on it to pick
// the sample for a column, so a new field type needs an entry here, a test in Col and a case
// there.
enum class TKind { Guid, Str, Curr, Date, Int, Bool, Card };

// One column of a list: its name and the field that must receive its value.
template <class R> struct TCol {
    // Must equal the trimmed name in the column list exactly, case and brackets included, because
    // ExpectColumnsLand compares the two as text.
    const char* Name;
    TKind Kind;
    // A function rather than a member pointer, so that an entry can also reach a member inside a
    // nested struct. The result is wrapped in a Variant to let fields of different types be
    // compared in one loop.
    std::function<Variant(const R&)> Field;
};

// Builds an entry from a plain data member and works out its kind at compile time. F is one exact
// type, so no more than one of the tests below can change the kind.
template <class R, class F> TCol<R> Col(const char* name, F R::*field) {
    // Text is the fallback: a field type that none of the tests names is treated as a string and
    // gets a text sample.
    TKind kind = TKind::Str;
    if constexpr (std::is_same_v<F, TGUID>) kind = TKind::Guid;
    if constexpr (std::is_same_v<F, Currency>) kind = TKind::Curr;
    if constexpr (std::is_same_v<F, TDateTime>) kind = TKind::Date;
    if constexpr (std::is_same_v<F, int>) kind = TKind::Int;
    if constexpr (std::is_same_v<F, bool>) kind = TKind::Bool;
    if constexpr (std::is_same_v<F, uint32_t>) kind = TKind::Card;
    return {name, kind, [field](const R& r) { return Variant(r.*field); }};
}

// A value for column i that no other column gets, as a row would hold it (GUIDs as text,
// amounts as floats), and the value its field must then hold.
void ValuesFor(TKind kind, int i, Variant& in, Variant& expected) {
    // The two results differ only where a row holds a value in another form than the field does,
    // which is the case for GUIDs and amounts. In the other cases one value serves as both.
    switch (kind) {
    case TKind::Guid: {
        // The last group is i + 1, padded with zeros to twelve decimal digits: column 4 gets a
        // group ending in 0005. Adding 1 keeps column 0 away from the all-zero GUID, which an
        // unfilled field could hold as well.
        const QString text =
            QStringLiteral("{00000000-0000-0000-0000-%1}").arg(i + 1, 12, 10, QLatin1Char('0'));
        in = text;
        // The field holds a TGUID, so the expected value is the parsed text and not the text
        // itself.
        expected = TGUID::Parse(text);
        break;
    }
    // The trailing apostrophe checks that a quote character reaches the field unchanged, neither
    // doubled nor dropped.
    case TKind::Str:
        in = expected = QStringLiteral("text %1 '").arg(i);
        break;
    // A quarter is exact both in binary and in decimal, so rounding cannot blur the comparison.
    // The fraction also shows up a field that would keep whole numbers only: column 8 must hold
    // 8.25, not 8.
    case TKind::Curr:
        in = i + 0.25;
        expected = Currency::FromDouble(i + 0.25);
        break;
    // The half puts a time of day on the date, so a setter that kept only the day would fail.
    // Column 3 gets 42003.5.
    case TKind::Date:
        in = expected = TDateTime(42000 + i + 0.5);
        break;
    // The sample is 64 bits wide while the field is an int, so the setter has to narrow it.
    // Starting at 100 keeps it clear of the zero that a failed conversion gives.
    case TKind::Int:
        in = expected = int64_t(100 + i);
        break;
    // A yes/no field has just two values, so this sample cannot depend on i. True is used because
    // false is also what a text that does not convert gives.
    case TKind::Bool:
        in = expected = true;
        break;
    // 4000000000 is above the signed 32-bit limit of 2147483647 but below the unsigned one of
    // 4294967295. A setter that went through a signed int would therefore not give the expected
    // value.
    case TKind::Card:
        in = expected = int64_t(4000000000u + i);
        break;
    }
}

// Splits a list such as "A, B" into "A" and "B". Empty parts are kept, so a stray comma adds an
// empty name and the size check in ExpectColumnsLand reports it.
QStringList ColumnNames(const QString& list) {
    QStringList names = list.split(u',');
    // The loop variable is a reference, so the names are trimmed inside the list itself; spaces or
    // line breaks around the commas do not count as part of a name.
    for (QString& n : names)
        n = n.trimmed();
    return names;
}

// Fills a record column by column from its list and checks every field by the column's name;
// indexes outside the list change nothing.
template <class R> void ExpectColumnsLand(const QString& list, const std::vector<TCol<R>>& cols, R& r) {
    // The position of a name in this list is the index that SetValue takes, so the entries in cols
    // must stand in the same order as the columns.
    const QStringList names = ColumnNames(list);
    // Must come before the loop, which indexes names by the positions of cols. A failed ASSERT
    // leaves only this function, so the caller goes on with its next record.
    ASSERT_EQ(names.size(), qsizetype(cols.size())) << list.toStdString();
    std::vector<Variant> expected(cols.size());
    // All columns are written before any field is read. A column that also overwrites the field of
    // an earlier one is found this way, which a check straight after each write would miss.
    for (size_t i = 0; i < cols.size(); ++i) {
        ASSERT_EQ(names[qsizetype(i)], QString::fromLatin1(cols[i].Name)) << "column " << i;
        Variant in;
        ValuesFor(cols[i].Kind, int(i), in, expected[i]);
        r.SetValue(int(i), in);
    }
    // These are the nearest indexes outside the list on either side. The text ends in FF, while
    // the samples have decimal digits only, so it cannot be mistaken for the value of a real
    // column.
    r.SetValue(-1, QStringLiteral("{00000000-0000-0000-0000-0000000000FF}"));
    r.SetValue(int(cols.size()), QStringLiteral("{00000000-0000-0000-0000-0000000000FF}"));
    // Reads the fields after the two writes outside the list, so one comparison covers both the
    // right landing of each column and the lack of effect of those writes.
    for (size_t i = 0; i < cols.size(); ++i)
        EXPECT_EQ(cols[i].Field(r), expected[i]) << cols[i].Name;
}

// For records that need no preparation. The other overload takes the record from the caller, who
// can then preset fields outside the list and check them afterwards. R has to be named in the
// call, since it cannot be deduced from a braced list of entries.
template <class R> void ExpectColumnsLand(const QString& list, const std::vector<TCol<R>>& cols) {
    R r;
    ExpectColumnsLand(list, cols, r);
}

} // namespace

// Each block is independent and has its own alias R, so the same form serves every record. When a
// list gains or moves a column, its entry here must be added or moved to the same position.
TEST(TKvDataView, EachColumnLandsInTheFieldOfItsName) {
    {
        // The checks sit in a shared template, so their failures point to the same lines for every
        // record; the trace adds the record's name. It ends with the enclosing braces.
        SCOPED_TRACE("InstoreRoom");
        using R = InstoreRoom;
        // NullAndBadTextsGiveZeroValues addresses this record by number: 0 is VSourceSN, 3
        // Provider_IID, 11 WaresetLineCnt and 14 VPeriodIID. A change of order here has to be
        // carried over there.
        ExpectColumnsLand<R>(QString::fromUtf16(InStoreRoomFdList),
                             {Col("VSourceSN", &R::VSourceSN), Col("VSourceIID", &R::VSourceIID),
                              Col("VSourceTypeIID", &R::VSourceTypeIID),
                              Col("Provider_IID", &R::Provider_IID), Col("StoreRoomIID", &R::StoreRoomIID),
                              Col("EmployeeName", &R::EmployeeName), Col("WareSetXML", &R::WareSetXML),
                              Col("WareSetSummary", &R::WareSetSummary), Col("WareAmount", &R::WareAmount),
                              Col("WareAmountbeforeDiscount", &R::WareAmountbeforeDiscount),
                              Col("WareNumber", &R::WareNumber), Col("WaresetLineCnt", &R::WaresetLineCnt),
                              Col("FirstPayed", &R::FirstPayed), Col("CatalogIID", &R::CatalogIID),
                              Col("VPeriodIID", &R::VPeriodIID)});
    }
    {
        SCOPED_TRACE("OutStoreRoom");
        using R = OutStoreRoom;
        // The order matches InstoreRoom except at index 3, which is Cust_IID instead of
        // Provider_IID, and index 12, which is FirstReceived instead of FirstPayed.
        ExpectColumnsLand<R>(QString::fromUtf16(OutStoreRoomFdList),
                             {Col("VSourceSN", &R::VSourceSN), Col("VSourceIID", &R::VSourceIID),
                              Col("VSourceTypeIID", &R::VSourceTypeIID), Col("Cust_IID", &R::Cust_IID),
                              Col("StoreRoomIID", &R::StoreRoomIID), Col("EmployeeName", &R::EmployeeName),
                              Col("WareSetXML", &R::WareSetXML), Col("WareSetSummary", &R::WareSetSummary),
                              Col("WareAmount", &R::WareAmount),
                              Col("WareAmountbeforeDiscount", &R::WareAmountbeforeDiscount),
                              Col("WareNumber", &R::WareNumber), Col("WaresetLineCnt", &R::WaresetLineCnt),
                              Col("FirstReceived", &R::FirstReceived), Col("CatalogIID", &R::CatalogIID),
                              Col("VPeriodIID", &R::VPeriodIID)});
    }
    {
        SCOPED_TRACE("MoveWare");
        using R = MoveWare;
        // The two store rooms are neighbours of the same type. Their samples end in 0001 and 0002,
        // so a swap of source and target would be noticed.
        ExpectColumnsLand<R>(QString::fromUtf16(MoveWareFdList),
                             {Col("FromStoreRoomIID", &R::FromStoreRoomIID),
                              Col("ToStoreRoomIID", &R::ToStoreRoomIID),
                              Col("EmployeeName", &R::EmployeeName), Col("WareSetXML", &R::WareSetXML),
                              Col("WareSetSummary", &R::WareSetSummary), Col("WareAmount", &R::WareAmount),
                              Col("WareNumber", &R::WareNumber), Col("WaresetLineCnt", &R::WaresetLineCnt),
                              Col("VPeriodIID", &R::VPeriodIID)});
    }
    {
        SCOPED_TRACE("Order");
        using R = Order;
        // Names are compared letter by letter, so a spelling such as TranportStyle has to be the
        // same in the list and in the entry.
        ExpectColumnsLand<R>(QString::fromUtf16(OrderFdList),
                             {Col("Provider_IID", &R::Provider_IID), Col("Linkman_Name", &R::Linkman_Name),
                              Col("Linkman_Phone", &R::Linkman_Phone), Col("Address", &R::Address),
                              Col("Zip", &R::Zip), Col("EMail", &R::EMail), Col("Plandate", &R::Plandate),
                              Col("ToStation", &R::ToStation), Col("TranportStyle", &R::TranportStyle),
                              Col("WareSetXML", &R::WareSetXML), Col("WareSetSummary", &R::WareSetSummary),
                              Col("WareAmount", &R::WareAmount), Col("WareNumber", &R::WareNumber),
                              Col("WaresetLineCnt", &R::WaresetLineCnt)});
    }
    {
        SCOPED_TRACE("Quotation");
        using R = Quotation;
        R r;
        // A marker in a field that has no column. Amount samples always end in .25, so a column
        // that landed here by mistake could not leave a 7 behind.
        r.DisCount = Currency(7);
        ExpectColumnsLand<R>(QString::fromUtf16(QuotationFdList),
                             {Col("Cust_IID", &R::Cust_IID), Col("Cust_Linkman_Name", &R::Cust_Linkman_Name),
                              Col("Cust_Linkman_Phone", &R::Cust_Linkman_Phone),
                              Col("EmployeeName", &R::EmployeeName), Col("WareSetXML", &R::WareSetXML),
                              Col("WareSetSummary", &R::WareSetSummary), Col("WareAmount", &R::WareAmount),
                              Col("WareNumber", &R::WareNumber), Col("WaresetLineCnt", &R::WaresetLineCnt),
                              Col("Progress", &R::Progress), Col("VPeriodIID", &R::VPeriodIID)},
                             r);
        EXPECT_EQ(r.DisCount, Currency(7)) << "DisCount is no column";
    }
    {
        SCOPED_TRACE("WareReceiveMoney");
        using R = WareReceiveMoney;
        // The two dates lie inside AcceptDateRange, which a pointer to a member of R cannot reach,
        // so they are read by lambdas and their kind is given by hand. At indexes 8 and 9 they get
        // 42008.5 and 42009.5, which tells From and Too apart.
        ExpectColumnsLand<R>(
            QString::fromUtf16(WareReceiveMoneyFdList),
            {Col("VSourceSN", &R::VSourceSN),
             Col("VSourceIID", &R::VSourceIID),
             Col("VSourceTypeIID", &R::VSourceTypeIID),
             Col("Cust_IID", &R::Cust_IID),
             Col("CustName", &R::CustName),
             Col("CapitalAccountIID", &R::CapitalAccountIID),
             Col("PayStyle", &R::PayStyle),
             Col("PayStyleEx", &R::PayStyleEx),
             {"AcceptDateFrom", TKind::Date, [](const R& r) { return Variant(r.AcceptDateRange.From); }},
             {"AcceptDateToo", TKind::Date, [](const R& r) { return Variant(r.AcceptDateRange.Too); }},
             Col("BankdraftSN", &R::BankdraftSN),
             Col("Amount", &R::Amount),
             Col("EmployeeName", &R::EmployeeName),
             Col("Agreement_SN", &R::Agreement_SN),
             Col("VPeriodIID", &R::VPeriodIID)});
    }
    {
        SCOPED_TRACE("WarePayMoney");
        using R = WarePayMoney;
        // The tail differs from that of WareReceiveMoney: BankdraftSN comes last, at 14, which
        // puts Amount at 10 instead of 11. Index numbers of payments and receipts are therefore
        // not interchangeable, and PaymentConvertsStrictly relies on 10 being Amount.
        ExpectColumnsLand<R>(
            QString::fromUtf16(WarePayMoneyFdList),
            {Col("VSourceSN", &R::VSourceSN),
             Col("VSourceIID", &R::VSourceIID),
             Col("VSourceTypeIID", &R::VSourceTypeIID),
             Col("Provider_IID", &R::Provider_IID),
             Col("ProviderName", &R::ProviderName),
             Col("CapitalAccountIID", &R::CapitalAccountIID),
             Col("PayStyle", &R::PayStyle),
             Col("PayStyleEx", &R::PayStyleEx),
             {"AcceptDateFrom", TKind::Date, [](const R& r) { return Variant(r.AcceptDateRange.From); }},
             {"AcceptDateToo", TKind::Date, [](const R& r) { return Variant(r.AcceptDateRange.Too); }},
             Col("Amount", &R::Amount),
             Col("EmployeeName", &R::EmployeeName),
             Col("Agreement_SN", &R::Agreement_SN),
             Col("VPeriodIID", &R::VPeriodIID),
             Col("BankdraftSN", &R::BankdraftSN)});
    }
    {
        SCOPED_TRACE("Ware");
        using R = Ware;
        // unitisDecimal stands at index 9; NullAndBadTextsGiveZeroValues writes it by that number.
        ExpectColumnsLand<R>(QString::fromUtf16(WareFdList),
                             {Col("SerialCode", &R::SerialCode), Col("FactorySN", &R::FactorySN),
                              Col("WareName", &R::WareName), Col("Manufacturer_Name", &R::Manufacturer_Name),
                              Col("ApplyFor", &R::ApplyFor), Col("InPrice", &R::InPrice),
                              Col("OutPrice", &R::OutPrice), Col("AgentPrice", &R::AgentPrice),
                              Col("unitName", &R::unitName), Col("unitisDecimal", &R::unitisDecimal),
                              Col("OtherDeploy", &R::OtherDeploy), Col("BarCode", &R::BarCode),
                              Col("StockPostionXml", &R::StockPostionXml)});
    }
    {
        SCOPED_TRACE("Cust");
        using R = Cust;
        ExpectColumnsLand<R>(QString::fromUtf16(CustFdList),
                             {Col("SerialCode", &R::SerialCode), Col("Cust_Type", &R::Cust_Type),
                              Col("CustName", &R::CustName), Col("Spokesman_Name", &R::Spokesman_Name),
                              Col("Address", &R::Address), Col("Phone", &R::Phone), Col("ZIP", &R::ZIP),
                              Col("Fax", &R::Fax), Col("Email", &R::Email), Col("IDCard", &R::IDCard),
                              Col("HomePage", &R::HomePage), Col("TaxCode", &R::TaxCode),
                              Col("Bankofdeposit", &R::Bankofdeposit), Col("Acount", &R::Acount),
                              Col("PriceRate", &R::PriceRate), Col("PriceStyle", &R::PriceStyle),
                              Col("InitReceiveAble", &R::InitReceiveAble)});
    }
    {
        SCOPED_TRACE("Provider");
        using R = Provider;
        ExpectColumnsLand<R>(
            QString::fromUtf16(ProviderFdList),
            {Col("SerialCode", &R::SerialCode), Col("ProviderName", &R::ProviderName),
             Col("Spokesman_Name", &R::Spokesman_Name), Col("Address", &R::Address), Col("Phone", &R::Phone),
             Col("ZIP", &R::ZIP), Col("Fax", &R::Fax), Col("Email", &R::Email), Col("TaxCode", &R::TaxCode),
             Col("Bankofdeposit", &R::Bankofdeposit), Col("Acount", &R::Acount),
             Col("InitPayAble", &R::InitPayAble), Col("AccountServerURL", &R::AccountServerURL),
             Col("FactorIIDInProvider", &R::FactorIIDInProvider)});
    }
    {
        SCOPED_TRACE("LinkMan");
        using R = LinkMan;
        // The column SerialCode is stored in the field SN here, so the names of column and field
        // are not always the same.
        ExpectColumnsLand<R>(QString::fromUtf16(LinkManFdList),
                             {Col("SerialCode", &R::SN), Col("LinkName", &R::LinkName),
                              Col("Mobile", &R::Mobile), Col("Phone", &R::Phone), Col("QQ", &R::QQ),
                              Col("Email", &R::Email), Col("Address", &R::Address), Col("ZIP", &R::ZIP),
                              Col("IDCard", &R::IDCard), Col("CatalogKey", &R::CatalogKey),
                              Col("Organ_IID", &R::Organ_IID), Col("OrganType", &R::OrganType)});
    }
    {
        SCOPED_TRACE("StoreRoom");
        using R = StoreRoom;
        // StoreRoomName comes before SerialCode, the reverse of Ware, Cust and Provider, where
        // SerialCode is column 0.
        ExpectColumnsLand<R>(QString::fromUtf16(StoreRoomFdList),
                             {Col("StoreRoomName", &R::StoreRoomName), Col("SerialCode", &R::SerialCode),
                              Col("Spokesman_Name", &R::Spokesman_Name), Col("Address", &R::Address),
                              Col("Phone", &R::Phone), Col("ZIP", &R::ZIP), Col("Fax", &R::Fax),
                              Col("Email", &R::Email)});
    }
    {
        SCOPED_TRACE("CapitalAccount");
        using R = CapitalAccount;
        ExpectColumnsLand<R>(QString::fromUtf16(CapitalAccountFdList),
                             {Col("CapitalAccountName", &R::CapitalAccountName), Col("SN", &R::SN),
                              Col("Bankofdeposit", &R::Bankofdeposit), Col("Acount", &R::Acount)});
    }
    {
        SCOPED_TRACE("Account");
        using R = Account;
        // The list is taken from the buffer class and is already a QString. Column AuthorityXML
        // goes to the field Authority_XML, and ARangeSet is at index 10, the number used in
        // NullAndBadTextsGiveZeroValues.
        ExpectColumnsLand<R>(TAccountBuff::ColumnList(),
                             {Col("IID", &R::IID), Col("Status", &R::Status), Col("Comments", &R::Comments),
                              Col("EstablishTime", &R::EstablishTime), Col("ModifiedTime", &R::ModifiedTime),
                              Col("UserName", &R::UserName), Col("NikeName", &R::NikeName),
                              Col("LinkMan_IID", &R::LinkMan_IID), Col("MD5PassWrd", &R::MD5PassWrd),
                              Col("AuthorityXML", &R::Authority_XML), Col("ARangeSet", &R::ARangeSet),
                              Col("ARangeXML", &R::ARangeXML)});
    }
    {
        SCOPED_TRACE("LoginLog");
        using R = LoginLog;
        // The square brackets around Action belong to the name in the list, so the entry has to
        // carry them too; the field itself has none.
        ExpectColumnsLand<R>(QString::fromUtf16(LoginLogFdList),
                             {Col("IID", &R::IID), Col("EstablishTime", &R::EstablishTime),
                              Col("LastOnlineTime", &R::LastOnlineTime), Col("UserIID", &R::UserIID),
                              Col("UserName", &R::UserName), Col("[Action]", &R::Action),
                              Col("Computer_IID", &R::Computer_IID), Col("ComputerCode", &R::ComputerCode),
                              Col("Client", &R::Client), Col("Online", &R::Online)});
    }
    {
        SCOPED_TRACE("FinancePeriod");
        using R = FinancePeriod;
        // The column Caption lands in the field Title; the other entries use one name for both.
        ExpectColumnsLand<R>(
            QString::fromUtf16(FinancePeriodFdList),
            {Col("IID", &R::IID), Col("Caption", &R::Title), Col("Comments", &R::Comments), Col("YM", &R::YM),
             Col("UserName", &R::UserName), Col("UserIID", &R::UserIID),
             Col("EstablishTime", &R::EstablishTime), Col("ComputerCode", &R::ComputerCode),
             Col("Client", &R::Client), Col("DepotAmount", &R::DepotAmount), Col("DepotNum", &R::DepotNum),
             Col("InAmount", &R::InAmount), Col("InNum", &R::InNum),
             Col("CustReceiveAbleAmount", &R::CustReceiveAbleAmount), Col("SaleAmount", &R::SaleAmount),
             Col("SalePeriodPriceAmount", &R::SalePeriodPriceAmount), Col("ReceiveAmount", &R::ReceiveAmount),
             Col("PayAmount", &R::PayAmount)});
    }
    {
        SCOPED_TRACE("InWareRow");
        using R = InWareRow;
        ExpectColumnsLand<R>(
            RWareInColumnList(),
            {Col("IID", &R::IID), Col("EstablishTime", &R::EstablishTime), Col("VrDate", &R::VrDate),
             Col("Comments", &R::Comments), Col("CatalogIID", &R::CatalogIID), Col("WareIID", &R::WareIID),
             Col("Amount", &R::Amount), Col("PerPrice", &R::PerPrice), Col("StoreRoomIID", &R::StoreRoomIID),
             Col("OrganIID", &R::OrganIID), Col("OrganType", &R::OrganType), Col("VIID", &R::VIID),
             Col("VTypeIID", &R::VTypeIID), Col("VDiscount", &R::VDiscount), Col("VSN", &R::VSN),
             Col("VSummyXML", &R::VSummyXML), Col("VPeriodIID", &R::VPeriodIID)});
        // The outgoing list is compared as text only. As it equals the incoming one, the index
        // check above holds for rows read with either list.
        EXPECT_EQ(RWareOutColumnList(), RWareInColumnList());
    }
    {
        SCOPED_TRACE("TWareCA");
        using R = TWareCA;
        R r;
        // WareIID and RemainAmount are no columns of this list, so they are given values that no
        // sample can equal: a GUID ending in EE and a whole amount.
        r.WareIID = TGUID::FromLiteral("{00000000-0000-0000-0000-0000000000EE}");
        r.RemainAmount = Currency(9);
        // Four columns go to fields with other names: Amount to Number, PerPrice to Perprice,
        // StoreRoomIID to StoreRommIID and VPeriodIID to PeriodIID. The order also differs from
        // InWareRow, with VrDate at index 1 and EstablishTime at 3.
        ExpectColumnsLand<R>(QString::fromUtf16(WareCAFdList),
                             {Col("IID", &R::IID), Col("VrDate", &R::VrDate), Col("Comments", &R::Comments),
                              Col("EstablishTime", &R::EstablishTime), Col("Amount", &R::Number),
                              Col("PerPrice", &R::Perprice), Col("StoreRoomIID", &R::StoreRommIID),
                              Col("OrganIID", &R::OrganIID), Col("OrganType", &R::OrganType),
                              Col("CatalogIID", &R::CatalogIID), Col("VIID", &R::VIID),
                              Col("VTypeIID", &R::VTypeIID), Col("VDiscount", &R::VDiscount),
                              Col("VSN", &R::VSN), Col("VSummyXML", &R::VSummyXML),
                              Col("VPeriodIID", &R::PeriodIID)},
                             r);
        // Both markers must have survived the filling, including the two writes outside the list.
        EXPECT_EQ(r.WareIID, TGUID::FromLiteral("{00000000-0000-0000-0000-0000000000EE}"));
        EXPECT_EQ(r.RemainAmount, Currency(9));
    }
}

// Each field first gets a good value and then a bad one. The zero found at the end thus proves
// that the bad value resets the field, and does not merely leave it as it was.
TEST(TKvDataView, NullAndBadTextsGiveZeroValues) {
    InstoreRoom r;
    r.SetValue(0, QStringLiteral("SN-1"));
    r.SetValue(3, QStringLiteral("{00000000-0000-0000-0000-000000000001}"));
    r.SetValue(11, int64_t(3));
    r.SetValue(0, Variant::Null());
    r.SetValue(3, QStringLiteral("no guid"));
    // The text has to convert as a whole: "3x" gives 0, not the 3 it begins with, which is also
    // the value the field held before.
    r.SetValue(11, QStringLiteral("3x"));
    EXPECT_EQ(r.VSourceSN, QString());
    EXPECT_EQ(r.Provider_IID, GUID_NULL);
    EXPECT_EQ(r.WaresetLineCnt, 0);
    r.SetValue(14, Variant::Null());
    EXPECT_EQ(r.VPeriodIID, GUID_NULL) << "an open period reads as GUID_NULL";

    // Yes/no and unsigned fields read a text that does not convert as zero, as the others do.
    Ware w;
    // Set to true and asserted first, so that the false below can only come from the text that
    // does not convert.
    w.SetValue(9, true);
    ASSERT_TRUE(w.unitisDecimal);
    EXPECT_NO_THROW(w.SetValue(9, QStringLiteral("maybe")));
    EXPECT_FALSE(w.unitisDecimal);
    Account a;
    // As with the line count, 5 is stored first and "5x" must then give 0 without an exception.
    a.SetValue(10, int64_t(5));
    ASSERT_EQ(a.ARangeSet, 5u);
    EXPECT_NO_THROW(a.SetValue(10, QStringLiteral("5x")));
    EXPECT_EQ(a.ARangeSet, 0u);
}

// WarePayMoney differs from the records above: a text that does not convert throws instead of
// becoming zero. The three calls try a GUID, an integer and an amount field, at indexes 3, 7 and
// 10.
TEST(TKvDataView, PaymentConvertsStrictly) {
    WarePayMoney r;
    EXPECT_THROW(r.SetValue(3, QStringLiteral("no guid")), Exception);
    EXPECT_THROW(r.SetValue(7, QStringLiteral("cash")), Exception);
    EXPECT_THROW(r.SetValue(10, QStringLiteral("ten")), Exception);
    // A payment without source voucher stores NULL there; it reads as the zero value.
    r.VSourceIID = TGUID::FromLiteral("{00000000-0000-0000-0000-000000000001}");
    // NULL is not a failed conversion, so even the strict record accepts it. VSourceIID was given
    // a value beforehand, which shows that NULL overwrites the old content.
    r.SetValue(1, Variant::Null());
    r.SetValue(7, Variant::Null());
    EXPECT_EQ(r.VSourceIID, GUID_NULL);
    EXPECT_EQ(r.PayStyleEx, 0);
    // A GUID may also arrive as a TGUID in the Variant, not just as text.
    r.SetValue(1, TGUID::FromLiteral("{00000000-0000-0000-0000-000000000002}"));
    EXPECT_EQ(r.VSourceIID, TGUID::FromLiteral("{00000000-0000-0000-0000-000000000002}"));
}

// The fields are given other values where a leftover could pass for a default, then Clear is
// called. Besides the defaults, the test fixes which fields Clear must leave alone.
TEST(TKvDataView, ClearGivesTheDefaultsOfANewRow) {
    const TBetweenAnd range{TDateTime(42000), TDateTime(42030)};
    const TGUID iid = TGUID::FromLiteral("{00000000-0000-0000-0000-000000000009}");

    Quotation q;
    q.DisCount = Currency(3);
    q.WareSetXML = u"<x/>"_qs;
    q.Clear();
    // Progress does not start empty: a new quotation has this text already, while DisCount and
    // WareSetXML go back to zero and empty.
    EXPECT_EQ(q.Progress, u"报价"_qs);
    EXPECT_EQ(q.DisCount, Currency());
    EXPECT_EQ(q.WareSetXML, QString());

    Order o;
    o.Clear();
    // The planned date of a new order is the current day, so the expectation is computed at run
    // time rather than fixed.
    EXPECT_EQ(o.Plandate, Date());

    Ware w;
    w.unitisDecimal = true;
    w.Clear();
    EXPECT_EQ(w.unitName, u"件"_qs);
    EXPECT_FALSE(w.unitisDecimal);

    LinkMan l;
    l.Clear();
    // The default is 4 and not zero, so code that fills a new contact must not count on OrganType
    // being 0.
    EXPECT_EQ(l.OrganType, 4);

    WarePayMoney p;
    p.AcceptDateRange = range;
    p.BankdraftSN = u"B-1"_qs;
    p.Amount = Currency(5);
    p.Clear();
    // Clear keeps the acceptance range of a payment although it empties the fields around it. A
    // caller who wants a new range has to set it.
    EXPECT_EQ(p.AcceptDateRange, range);
    EXPECT_EQ(p.BankdraftSN, QString());
    EXPECT_EQ(p.Amount, Currency());

    WareReceiveMoney rm;
    rm.AcceptDateRange = range;
    rm.CustName = u"客户"_qs;
    rm.Clear();
    // Receipts follow the same rule as payments: the range stays, the name goes.
    EXPECT_EQ(rm.AcceptDateRange, range);
    EXPECT_EQ(rm.CustName, QString());

    Account a;
    a.IID = iid;
    a.Status = -1;
    a.ARangeSet = 7;
    a.UserName = u"u"_qs;
    // Taken before Clear so that the time it stamps can be enclosed between two readings of the
    // clock; an exact value cannot be foreseen.
    const TDateTime before = Now();
    a.Clear();
    // Clear keeps the identity of the account and resets the rest checked here, so an object can
    // be emptied without losing its key.
    EXPECT_EQ(a.IID, iid);
    EXPECT_EQ(a.Status, 0);
    EXPECT_EQ(a.ARangeSet, 0u);
    EXPECT_EQ(a.UserName, QString());
    EXPECT_GE(a.EstablishTime, before);
    EXPECT_LE(a.EstablishTime, Now());
    // Equality is exact, so both fields must come from one reading of the clock; two separate
    // calls of Now could differ.
    EXPECT_EQ(a.ModifiedTime, a.EstablishTime);
}

// The choice depends on VSourceIID alone, not on whether a number is present. The first row has
// RK-1 but no source, and gives AG-7; the last has a source without a number, and gives an empty
// text with no fall back to the agreement.
TEST(TKvDataView, SourceNumberOfPaymentsAndReceipts) {
    struct TRow {
        const char* name;
        TGUID source;
        QString sourceSN;
        QString expected;
    };
    const TGUID src = TGUID::FromLiteral("{00000000-0000-0000-0000-000000000003}");
    const TRow rows[] = {
        {"no source voucher: the agreement", GUID_NULL, u"RK-1"_qs, u"AG-7"_qs},
        {"source voucher: its number", src, u"RK-1"_qs, u"RK-1"_qs},
        {"source voucher without number: empty", src, QString(), QString()},
    };
    // Payment and receipt get the same input and must agree, so a change to GetSourceSN in one
    // record has to be made in the other.
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        WarePayMoney p;
        p.VSourceIID = row.source;
        p.VSourceSN = row.sourceSN;
        p.Agreement_SN = u"AG-7"_qs;
        EXPECT_EQ(p.GetSourceSN(), row.expected);
        WareReceiveMoney r;
        r.VSourceIID = row.source;
        r.VSourceSN = row.sourceSN;
        r.Agreement_SN = u"AG-7"_qs;
        EXPECT_EQ(r.GetSourceSN(), row.expected);
    }
}

// Incoming is the default: GUID_NULL and an unknown catalog count as in, so a new outgoing kind
// would be added to stock until IsIn knows it. Transfers are kept apart from trade: moving in is
// no purchase, and moving out is not counted by IsOutStore.
TEST(TWareCA, CatalogDecidesTheDirection) {
    struct TRow {
        const char* name;
        TGUID catalog;
        // The order of these flags is the order of the values in the rows below. A row such as
        // true, false, true, false is a transfer that adds to stock.
        bool in, purchaseIn, move, outStore;
    };
    const TRow rows[] = {
        {"挂账订购", CatalogCreditPurchaseIID, true, true, false, false},
        {"现款订购", CatalogCashPurchaseIID, true, true, false, false},
        {"期初库存", CatalogInitStockIID, true, true, false, false},
        {"调拨入库", CatalogMoveInIID, true, false, true, false},
        {"挂账销售", CatalogCreditSaleIID, false, false, false, true},
        {"现款销售", CatalogCashSaleIID, false, false, false, true},
        {"赠送出库", CatalogGiftOutIID, false, false, false, true},
        {"三包出库", CatalogWarrantyOutIID, false, false, false, true},
        {"维修领用", CatalogRepairUseIID, false, false, false, true},
        {"赔付出库", CatalogIndemnityOutIID, false, false, false, true},
        {"自用出库", CatalogSelfUseOutIID, false, false, false, true},
        {"调拨出库", CatalogMoveOutIID, false, false, true, false},
        {"三包入库", CatalogWarrantyInIID, true, false, false, false},
        {"赠送入库", CatalogGiftInIID, true, false, false, false},
        {"盘点调整", CatalogStockCountIID, true, false, false, false},
        {"GUID_NULL", GUID_NULL, true, false, false, false},
        {"unknown", TGUID::FromLiteral("{0E7B1F2A-6C1D-4E55-9A0B-3D2C1B0A9F8E}"), true, false, false, false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        TWareCA r;
        r.CatalogIID = row.catalog;
        // A positive amount with a fraction, so both the sign and the decimals are checked:
        // SignedNumber gives 2.5 for an incoming kind and -2.5 for an outgoing one.
        r.Number = Currency::FromDouble(2.5);
        EXPECT_EQ(r.IsIn(), row.in);
        EXPECT_EQ(r.IsPurchaseIn(), row.purchaseIn);
        EXPECT_EQ(r.IsMove(), row.move);
        EXPECT_EQ(r.IsOutStore(), row.outStore);
        EXPECT_EQ(r.SignedNumber(), row.in ? r.Number : -r.Number);
    }
}

// A stock count can correct in either direction, yet its catalog always counts as in. SignedNumber
// therefore passes the stored number through, and -3 stays -3; taking the absolute value first
// would turn a shortage into a surplus.
TEST(TWareCA, StockCountKeepsTheSignItWasStoredWith) {
    TWareCA r;
    r.CatalogIID = CatalogStockCountIID;
    r.Number = Currency(-3);
    EXPECT_EQ(r.SignedNumber(), Currency(-3));
}
