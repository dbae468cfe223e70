// The partners' voucher lists that the receivable and payable lists open, on a real book: which
// vouchers each keeps (valid ones only), their exact queries and captions, and the builder's
// slots filled at start-up.
#include "reports/B.Cust.OutStoreRoom.h"

#include "reports/B.Cust.WareReceiveMoney.h"
#include "reports/B.Provider.InStoreRoom.h"
#include "reports/B.Provider.WarePayMoney.h"
#include "reports/Kv.Row.h"
#include "reports/Kv.Rpt.Builder.h"
#include "reports/Rpt.ReceiveAbleList.RealTime.h"
#include "reports/Rpt.ReceivePayAble.h"
#include "reports/tests/TestReports.h"

#include <gtest/gtest.h>

namespace kv::test {
namespace {

struct TPartnerListTest : ::testing::Test {
    TReportFixture f;
    QString Cust = f.Rows.Customer(0);
    QString Prov = CreateRandomGUID().ToString();
    Ref<TFakePartner> CustElement = f.Partner(u"北京汽修"_qs, Cust);
    Ref<TFakePartner> ProvElement = f.Partner(u"华达配件"_qs, Prov);

    TPartnerListTest() { RegisterPartnerVoucherLists(); }
    ~TPartnerListTest() override { RptBuilderSlots() = {}; }

    QStringList StatusesOf(const Ref<IInterface>& List, const QString& Table) {
        auto* list = dynamic_cast<TDBSyncList*>(List.get());
        EXPECT_EQ(list->Refresh(), S_OK);
        QStringList out;
        for (int i = 0; i < list->GetElements()->Count(); ++i) {
            const TGUID iid = Supports<IUniqueObject>(list->GetElements()->Get(i))->IID();
            out << f.Conn->Value(Format(u"select Status from %s where IID='%s';", {Table, iid.ToString()})).ToString();
        }
        out.sort();
        return out;
    }
    QString G(const QString& IID) { return u"{guid "_qs + IID + u"}"_qs; }
};

} // namespace

TEST_F(TPartnerListTest, SalesAndPurchasesKeepOnlyValidVouchers) {
    for (int status : {0, 1, -1, -2, -3, -4}) f.Rows.Sale(Cust, 10, u"2015-06-01 00:00:00"_qs, status);
    f.Rows.Sale(f.Rows.Customer(0), 10, u"2015-06-01 00:00:00"_qs); // another customer's
    for (int status : {0, 1, -1, -2, -3, -4})
        f.Rows.Sql(Format(u"insert into V_InStoreRoom (IID, Status, VrDate, Provider_IID, WareAmount, CatalogIID) "
                          u"values ('%s', %d, '2015-06-01 00:00:00', '%s', 5, '{876300FE-615E-491B-ABA7-C73306ECF289}');",
                          {CreateRandomGUID().ToString(), status, Prov}));

    const Ref<IInterface> sales = RptBuilderSlots().Build_CustSaleOutStoreRoom(f.Book.get(), CustElement.get());
    const Ref<IInterface> purchases =
        RptBuilderSlots().Build_ProviderOrderInStoreRoom(f.Book.get(), ProvElement.get());
    const QStringList valid{u"-3"_qs, u"-4"_qs, u"0"_qs, u"1"_qs};
    EXPECT_EQ(StatusesOf(sales, u"V_OutStoreRoom"_qs), valid);
    EXPECT_EQ(StatusesOf(purchases, u"V_InStoreRoom"_qs), valid);

    auto* sale = dynamic_cast<TCustSaleOutStoreRoom*>(sales.get());
    auto* order = dynamic_cast<TProviderOrderInStoreRoom*>(purchases.get());
    EXPECT_EQ(sale->Caption(), u"北京汽修 销售出库单"_qs);
    EXPECT_EQ(order->Caption(), u"华达配件 订购入库单"_qs);
    EXPECT_EQ(sale->CntSql(), u"select Count(1) From Fn_SaleOutStoreRoom Where (status in (0,-3,-4,1)) and (Cust_IID="_qs +
                                  G(Cust) + u");"_qs);
    EXPECT_TRUE(order->ReadSql().endsWith(u" From Fn_OrderInStoreRoom Where (status in (0,-3,-4,1)) and (Provider_IID="_qs +
                                          G(Prov) + u") order by VrDate desc ,EstablishTime desc;"_qs));
    // The sales list has an identity of its own; the purchases from orders none.
    EXPECT_NE(sale->IID(), GUID_NULL);
    EXPECT_EQ(order->IID(), GUID_NULL);

    // A voucher made from the list starts with its partner.
    const Ref<TAdVOutStoreRoomElement> blank = MakeRef<TAdVOutStoreRoomElement>();
    sale->InitNewElement(blank.get());
    EXPECT_EQ(blank->Detail.Cust_IID, TGUID::Parse(Cust));
    const Ref<TAdVInStoreRoomElement> blankIn = MakeRef<TAdVInStoreRoomElement>();
    order->InitNewElement(blankIn.get());
    EXPECT_EQ(blankIn->Detail.Provider_IID, TGUID::Parse(Prov));
}

TEST_F(TPartnerListTest, MoneyListsNameThePartnerFirst) {
    const Ref<IInterface> receipts = RptBuilderSlots().Build_CustWareReceiveMoney(f.Book.get(), CustElement.get());
    const Ref<IInterface> payments = RptBuilderSlots().Build_ProviderWarePayMoney(f.Book.get(), ProvElement.get());
    auto* receipt = dynamic_cast<TCustWareReceiveMoney*>(receipts.get());
    auto* payment = dynamic_cast<TProviderWarePayMoney*>(payments.get());
    ASSERT_TRUE(receipt && payment);
    EXPECT_EQ(receipt->Caption(), u"北京汽修 配件收款单"_qs);
    EXPECT_EQ(payment->Caption(), u"华达配件 配件付款单"_qs);
    EXPECT_EQ(receipt->CntSql(), u"select Count(1) From V_WareReceiveMoney Where (Cust_IID="_qs + G(Cust) +
                                     u") and (status in (0,-3,-4,1));"_qs);
    EXPECT_EQ(payment->CntSql(), u"select Count(1) From V_WarePayMoney Where (Provider_IID="_qs + G(Prov) +
                                     u") and (status in (0,-3,-4,1));"_qs);
    f.Rows.Receipt(Cust, 30, u"2015-06-04 00:00:00"_qs);
    f.Rows.Receipt(f.Rows.Customer(0), 40, u"2015-06-04 00:00:00"_qs);
    EXPECT_EQ(StatusesOf(receipts, u"V_WareReceiveMoney"_qs), QStringList{u"0"_qs});
}

TEST_F(TPartnerListTest, ReceivablesSalesLinkOpensTheCustomersSales) {
    const QString sale = f.Rows.Sale(Cust, 80, u"2015-06-01 00:00:00"_qs);
    f.Rows.Sale(Cust, 20, u"2015-06-02 00:00:00"_qs, -1); // a draft
    const Ref<TRealTimeReceiveAble> receivables = MakeRef<TRealTimeReceiveAble>();
    receivables->Set_AccountBook(f.Book.get());
    Ref<TBalanceRow> row;
    for (const Ref<IInterface>& r : ReadRows(receivables))
        if (const Ref<TBalanceRow> b = As<TBalanceRow>(r); b && b->IID() == TGUID::Parse(Cust)) row = b;
    ASSERT_TRUE(row);
    const Ref<IInterface> target = row->RichValue(4).ToInterface();
    auto* sales = dynamic_cast<TCustSaleOutStoreRoom*>(target.get());
    ASSERT_TRUE(sales);
    EXPECT_EQ(sales->Caption(), u"北京汽修 销售出库单"_qs);
    ASSERT_EQ(sales->Refresh(), S_OK);
    ASSERT_EQ(sales->GetElements()->Count(), 1);
    EXPECT_EQ(Supports<IUniqueObject>(sales->GetElements()->Get(0))->IID(), TGUID::Parse(sale));
}

} // namespace kv::test
