// The customer on a real book: its receivable, sale and receipt figures worked out by hand,
// the latest-sale test, the deletion guard over the three voucher kinds, a name with quotes
// saved and read back, its page, and the price-policy texts.
#include "basedata/B.Cust.h"
#include "basedata/tests/TestPartners.h"

namespace kv::test {
namespace {

// A sale type other than GZOutCatalogIID. It counts towards the sales like the other, but does not
// make the latest sale one on account.
constexpr TGUID CashSale = TGUID::FromLiteral("{300AA32E-A8B0-498C-885B-5022BA52927E}");

struct TCustTest : TPartnerFixture {
    // The order matters: the element needs its book first, and ClearByHold resets fields, so name
    // and opening amount are set after it. Synchronization(1, nullptr) then stores the customer.
    Ref<TCustElement> NewCust(const QString& Name, Currency Init = Currency()) {
        Ref<TCustElement> cust = MakeRef<TCustElement>();
        cust->Set_AccountBook(Book.get());
        cust->ClearByHold(0);
        cust->SetPathIID(KvCustTypeIID);
        cust->Detail.CustName = Name;
        cust->Detail.InitReceiveAble = Init;
        EXPECT_EQ(cust->Synchronization(1, nullptr), S_OK);
        return cust;
    }
    // Gives an element read anew from the book, so a check on it cannot be met by values left in
    // the one that was saved.
    Ref<TCustElement> Read(const TGUID& IID) { return ReadBack<TCustElement>(IID); }
};

// Statuses 0 and 1 count, -1 does not. Sales are 50 + 30.5 = 80.5, raw 805000, with the 999 left
// out; receipts are 20, with the 7 left out. The receivable is 100 + 80.5 - 20 = 160.5, raw
// 1605000.
TEST_F(TCustTest, ReceivableCountsPostedSalesAndReceiptsOverTheOpeningAmount) {
    const Ref<TCustElement> cust = NewCust(u"甲"_qs, Currency(100));
    const TGUID c = cust->IID();
    AddVoucher(u"V_OutStoreRoom"_qs, u"Cust_IID"_qs, c, 0, u"2026-03-01"_qs, CashSale, u"WareAmount"_qs, u"50"_qs);
    AddVoucher(u"V_OutStoreRoom"_qs, u"Cust_IID"_qs, c, 1, u"2026-03-02"_qs, GZOutCatalogIID, u"WareAmount"_qs, u"30.5"_qs);
    AddVoucher(u"V_OutStoreRoom"_qs, u"Cust_IID"_qs, c, -1, u"2026-03-03"_qs, CashSale, u"WareAmount"_qs, u"999"_qs);
    AddVoucher(u"V_WareReceiveMoney"_qs, u"Cust_IID"_qs, c, 0, u"2026-03-04"_qs, GUID_NULL, u"Amount"_qs, u"20"_qs);
    AddVoucher(u"V_WareReceiveMoney"_qs, u"Cust_IID"_qs, c, -1, u"2026-03-05"_qs, GUID_NULL, u"Amount"_qs, u"7"_qs);
    // Another customer's sale stays out.
    AddVoucher(u"V_OutStoreRoom"_qs, u"Cust_IID"_qs, CreateRandomGUID(), 0, u"2026-03-01"_qs, CashSale,
               u"WareAmount"_qs, u"11"_qs);

    EXPECT_EQ(cust->Query_SaleAmount(), Currency::FromRaw(805000));
    EXPECT_EQ(cust->Query_ReceivedAmount(), Currency(20));
    EXPECT_EQ(cust->Query_ReceiveAble(), Currency::FromRaw(1605000));
    EXPECT_EQ(cust->Get_InitReceiveAbleAmount(), Currency(100));

    const TGUID period = CreateRandomGUID();
    // For a given period the figure comes from this table and not from the vouchers: 10 + 5 - 3 =
    // 12. A period without a row gives zero, even though the customer has an opening amount and
    // sales.
    Run(Format(u"insert into P_PeriodCustReceiveAble(CustIID,PeriodIID,InitReceiveAble,OutStoreRoomAmount,"
               u"SaleReceivedAmount) values (%s,%s,10,5,3);",
               {G(c), G(period)}));
    EXPECT_EQ(cust->Query_ReceiveAble(period), Currency(12));
    EXPECT_EQ(cust->Query_ReceiveAble(CreateRandomGUID()), Currency());
}

TEST_F(TCustTest, RecentSaleOnAccountLooksAtTheLatestVoucherOnly) {
    const Ref<TCustElement> cust = NewCust(u"乙"_qs);
    // A customer without vouchers has no latest sale, and the answer is false.
    EXPECT_FALSE(cust->Query_RecentIsGZOut());
    AddVoucher(u"V_OutStoreRoom"_qs, u"Cust_IID"_qs, cust->IID(), 0, u"2026-01-05"_qs, GZOutCatalogIID);
    EXPECT_TRUE(cust->Query_RecentIsGZOut());
    // The later voucher has status -1 and still decides the answer, so unlike the amounts this
    // question does not pass over such vouchers.
    AddVoucher(u"V_OutStoreRoom"_qs, u"Cust_IID"_qs, cust->IID(), -1, u"2026-02-05"_qs, CashSale);
    EXPECT_FALSE(cust->Query_RecentIsGZOut());
}

TEST_F(TCustTest, AVoucherOfAnyStatusNamingTheCustomerKeepsIt) {
    struct TRow {
        const char* name;
        QString table;
    } rows[] = {{"draft out-store", u"V_OutStoreRoom"_qs},
                {"quotation", u"V_Quotation"_qs},
                {"receipt", u"V_WareReceiveMoney"_qs}};
    // Every pass makes its own customer with a single voucher, so each of the three tables must
    // block the deletion by itself. The name repeats from pass to pass, which the book accepts.
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        const Ref<TCustElement> cust = NewCust(u"丙"_qs);
        AddVoucher(row.table, u"Cust_IID"_qs, cust->IID(), -1);
        EXPECT_TRUE(cust->QueryIsReferenced());
        // Besides the refused result, the row count confirms that the customer is still in the
        // table.
        EXPECT_NE(cust->Delete(true), S_OK);
        EXPECT_EQ(Value(u"select Count(1) From ECust Where IID="_qs + G(cust->IID())).ToInt(), 1);
    }
    // The counterpart: with no voucher naming him, the same Delete call succeeds and the row is
    // gone.
    const Ref<TCustElement> free = NewCust(u"丁"_qs);
    EXPECT_FALSE(free->QueryIsReferenced());
    EXPECT_EQ(free->Delete(true), S_OK);
    EXPECT_EQ(Value(u"select Count(1) From ECust Where IID="_qs + G(free->IID())).ToInt(), 0);
}

TEST_F(TCustTest, ANameWithQuotesIsStoredQueriedAndShownSafely) {
    // The apostrophe tests the SQL text, the double quotes and the tag test the HTML page.
    const QString name = u"O'Brien \"<b>车行</b>\""_qs;
    const Ref<TCustElement> cust = NewCust(name, Currency(5));
    const Ref<TCustElement> back = Read(cust->IID());
    EXPECT_EQ(back->Detail.CustName, name);
    EXPECT_EQ(back->Query_ReceiveAble(), Currency(5));
    EXPECT_FALSE(back->QueryIsReferenced());
    const QString page = back->Content();
    // On the page the tag has to appear as escaped text, not as markup; the stored name keeps its
    // original characters.
    EXPECT_TRUE(page.contains(u"&lt;b&gt;车行"_qs)) << page.toStdString();
    EXPECT_FALSE(page.contains(u"<b>车行"_qs));
}

TEST_F(TCustTest, NewCustomerTakesTheNextPlainNumberWithTheHoldBit) {
    NewCust(u"一"_qs);
    Ref<TCustElement> fresh = MakeRef<TCustElement>();
    fresh->Set_AccountBook(Book.get());
    // With the hold bit set the blank customer gets a number, 0002 as one customer is already
    // stored. Clearing again with 0 leaves the number empty.
    fresh->ClearByHold(1);
    EXPECT_EQ(fresh->Detail.SerialCode, u"0002"_qs);
    fresh->ClearByHold(0);
    EXPECT_EQ(fresh->Detail.SerialCode, QString());
}

TEST(TCustElementTexts, PriceRateTextByStyle) {
    // Style 0 ignores the rate, so its 50 does not show up in the text. The unknown style 7 falls
    // back to the text of style 0.
    struct TRow {
        int style, rate;
        QString text;
    } rows[] = {{0, 50, u"单价=对该客户最近销价"_qs},
                {1, 85, u"单价=零售价*折扣率85%"_qs},
                {2, 120, u"单价=成本价*加价率120%"_qs},
                {3, 100, u"单价=批发价*加价率100%"_qs},
                {7, 100, u"单价=对该客户最近销价"_qs}};
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.style);
        EXPECT_EQ(CustPriceRateText(row.style, row.rate), row.text);
    }
}

// Cust_Type decides: a fresh element gives its own name, and type 1 gives the spokesman. No book
// is needed, as these texts are built from Detail alone.
TEST(TCustElementTexts, LinkmanOfAPersonalCustomerIsItsName) {
    Ref<TCustElement> cust = MakeRef<TCustElement>();
    cust->Detail.CustName = u"张三"_qs;
    cust->Detail.Spokesman_Name = u"李四"_qs;
    EXPECT_EQ(cust->Get_Linkman(), u"张三"_qs);
    cust->Detail.Cust_Type = 1;
    EXPECT_EQ(cust->Get_Linkman(), u"李四"_qs);
    cust->Detail.SerialCode = u"0007"_qs;
    cust->Detail.Phone = u"123"_qs;
    // Hint and filter text hold the same three parts, but the hint begins with the number and the
    // filter text with the name.
    EXPECT_EQ(cust->GetHintText(), u"0007\r\n张三\r\n123"_qs);
    EXPECT_EQ(cust->GetFilterText(), u"张三\r\n0007\r\n123"_qs);
}

} // namespace
} // namespace kv::test
