// The partners' voucher lists that the receivable and payable lists open, on a real book: which
// vouchers each keeps (valid ones only, of the period and kind where the list has one), their
// exact queries and captions, the period lists' steps along three periods, the builder's slots
// filled at start-up, and a sale started from a customer's list in the append dialog.
#include "reports/B.Cust.OutStoreRoom.h"

#include "reports/B.Cust.WareReceiveMoney.h"
#include "reports/B.Provider.InStoreRoom.h"
#include "reports/B.Provider.WarePayMoney.h"
#include "reports/Kv.Row.h"
#include "reports/Kv.Rpt.Builder.h"
#include "reports/Period.YMList.h"
#include "reports/Rpt.ReceiveAbleList.RealTime.h"
#include "reports/Rpt.ReceivePayAble.h"
#include "reports/tests/TestReports.h"
#include "vouchers/Vr.OutStoreRoom.EditContext.h"
#include "vouchers/tests/TestOutStore.h"

#include "Core.UI/tests/GridFixtures.h"
#include "Core.UI/uElementEdit.h"
#include "views/uCellView.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace kv::test {
namespace {

// Checks the partner lists through the global builder slots: a fixture registers the makers, a
// test inserts voucher rows by SQL, builds a list from a slot or follows a link to it, and
// compares what it reads with the rows expected. The slots are shared by the whole process, so
// each fixture fills them in its constructor and empties them in its destructor. The member order
// matters here: the partners are created from `f` and from the IIDs declared above them.
struct TPartnerListTest : ::testing::Test {
    TReportFixture f;
    QString Cust = f.Rows.Customer(0);
    QString Prov = CreateRandomGUID().ToString();
    Ref<TFakePartner> CustElement = f.Partner(u"北京汽修"_qs, Cust);
    Ref<TFakePartner> ProvElement = f.Partner(u"华达配件"_qs, Prov);

    TPartnerListTest() { RegisterPartnerVoucherLists(); }
    // The period fixture derived from this one has no destructor of its own, so what it registers
    // in these slots is cleared here as well. A slot left filled would carry over into the next
    // test of the process.
    ~TPartnerListTest() override {
        RptBuilderSlots() = {};
        PartnerPageSlots() = {};
        MonthReportSlot() = {};
    }

    // Refreshes the list, then looks up the stored status of each element by its IID. Table has to
    // be the table holding the vouchers, even where the list reads a view such as
    // Fn_SaleOutStoreRoom. List must be a TDBSyncList.
    QStringList StatusesOf(const Ref<IInterface>& List, const QString& Table) {
        auto* list = dynamic_cast<TDBSyncList*>(List.get());
        EXPECT_EQ(list->Refresh(), S_OK);
        QStringList out;
        for (int i = 0; i < list->GetElements()->Count(); ++i) {
            const TGUID iid = Supports<IUniqueObject>(list->GetElements()->Get(i))->IID();
            out << f.Conn->Value(Format(u"select Status from %s where IID='%s';", {Table, iid.ToString()})).ToString();
        }
        // Rows that share a VrDate have no order a test could count on, so the statuses are
        // compared as a sorted list. Duplicates stay in, which makes the number of rows part of
        // the check.
        out.sort();
        return out;
    }
    // The lists' queries write a GUID in this form, while most inserts of this fixture pass it as
    // quoted text.
    QString G(const QString& IID) { return u"{guid "_qs + IID + u"}"_qs; }
};

} // namespace

TEST_F(TPartnerListTest, SalesAndPurchasesKeepOnlyValidVouchers) {
    // Six sales that differ in status alone. The lists' condition is status in (0,-3,-4,1), so -1
    // and -2 must drop out and four remain.
    for (int status : {0, 1, -1, -2, -3, -4}) f.Rows.Sale(Cust, 10, u"2015-06-01 00:00:00"_qs, status);
    f.Rows.Sale(f.Rows.Customer(0), 10, u"2015-06-01 00:00:00"_qs); // another customer's
    // The same six statuses for the provider. The list's own query has no catalog condition, so
    // the catalog given here must be one that Fn_OrderInStoreRoom lets through.
    for (int status : {0, 1, -1, -2, -3, -4})
        f.Rows.Sql(Format(u"insert into V_InStoreRoom (IID, Status, VrDate, Provider_IID, WareAmount, CatalogIID) "
                          u"values ('%s', %d, '2015-06-01 00:00:00', '%s', 5, '{876300FE-615E-491B-ABA7-C73306ECF289}');",
                          {CreateRandomGUID().ToString(), status, Prov}));

    // The Ref keeps the list alive; the raw pointers cast from it further down are valid only as
    // long as it is.
    const Ref<IInterface> sales = RptBuilderSlots().Build_CustSaleOutStoreRoom(f.Book.get(), CustElement.get());
    const Ref<IInterface> purchases =
        RptBuilderSlots().Build_ProviderOrderInStoreRoom(f.Book.get(), ProvElement.get());
    // Text order, not number order: '-' sorts before the digits, and "-3" before "-4".
    const QStringList valid{u"-3"_qs, u"-4"_qs, u"0"_qs, u"1"_qs};
    EXPECT_EQ(StatusesOf(sales, u"V_OutStoreRoom"_qs), valid);
    EXPECT_EQ(StatusesOf(purchases, u"V_InStoreRoom"_qs), valid);
    // All the customer's out-store vouchers: the sales and a gift.
    f.Rows.Sql(Format(u"insert into V_OutStoreRoom (IID, Status, VrDate, Cust_IID, CatalogIID) "
                      u"values ('%s', 1, '2015-06-01 00:00:00', '%s', '%s');",
                      {CreateRandomGUID().ToString(), Cust, CatalogGiftOutIID.ToString()}));
    // The second "1" is the gift: this list takes both catalogs, so it has five rows where the
    // sales list has four.
    EXPECT_EQ(StatusesOf(TRptBuilder{GUID_NULL, f.Book}.Build_CustOutStoreRoom(CustElement.get()), u"V_OutStoreRoom"_qs),
              (QStringList{u"-3"_qs, u"-4"_qs, u"0"_qs, u"1"_qs, u"1"_qs}));
    // Refreshed after the gift was inserted, the sales list still has its four rows, so the gift
    // is kept out by its kind and not by the moment of reading.
    EXPECT_EQ(StatusesOf(sales, u"V_OutStoreRoom"_qs), valid);

    auto* sale = dynamic_cast<TCustSaleOutStoreRoom*>(sales.get());
    auto* order = dynamic_cast<TProviderOrderInStoreRoom*>(purchases.get());
    EXPECT_EQ(sale->Caption(), u"北京汽修 销售出库单"_qs);
    EXPECT_EQ(order->Caption(), u"华达配件 订购入库单"_qs);
    EXPECT_EQ(sale->CntSql(), u"select Count(1) From Fn_SaleOutStoreRoom Where (status in (0,-3,-4,1)) and (Cust_IID="_qs +
                                  G(Cust) + u");"_qs);
    // Only the end of the query is compared, which leaves the column list out of the check but
    // fixes the conditions and the newest-first order.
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
    // The partner condition stands before the status here, the reverse of the stock voucher lists.
    // The text is compared exactly, so swapping the two conditions fails the test though the rows
    // would be the same.
    EXPECT_EQ(receipt->CntSql(), u"select Count(1) From V_WareReceiveMoney Where (Cust_IID="_qs + G(Cust) +
                                     u") and (status in (0,-3,-4,1));"_qs);
    EXPECT_EQ(payment->CntSql(), u"select Count(1) From V_WarePayMoney Where (Provider_IID="_qs + G(Prov) +
                                     u") and (status in (0,-3,-4,1));"_qs);
    f.Rows.Receipt(Cust, 30, u"2015-06-04 00:00:00"_qs);
    f.Rows.Receipt(f.Rows.Customer(0), 40, u"2015-06-04 00:00:00"_qs);
    // Of the two receipts just the customer's own is kept; the one of 40 belongs to another
    // customer.
    EXPECT_EQ(StatusesOf(receipts, u"V_WareReceiveMoney"_qs), QStringList{u"0"_qs});
}

TEST_F(TPartnerListTest, ReceivablesSalesLinkOpensTheCustomersSales) {
    const QString sale = f.Rows.Sale(Cust, 80, u"2015-06-01 00:00:00"_qs);
    f.Rows.Sale(Cust, 20, u"2015-06-02 00:00:00"_qs, -1); // a draft
    const Ref<TRealTimeReceiveAble> receivables = MakeRef<TRealTimeReceiveAble>();
    receivables->Set_AccountBook(f.Book.get());
    Ref<TBalanceRow> row;
    // Rows of another type than TBalanceRow give a null cast and are passed over; the customer's
    // row is recognised by its IID.
    for (const Ref<IInterface>& r : ReadRows(receivables))
        if (const Ref<TBalanceRow> b = As<TBalanceRow>(r); b && b->IID() == TGUID::Parse(Cust)) row = b;
    ASSERT_TRUE(row);
    // Column 4 of a balance row carries the link, and its target is the list object itself, ready
    // to be refreshed.
    const Ref<IInterface> target = row->RichValue(4).ToInterface();
    auto* sales = dynamic_cast<TCustSaleOutStoreRoom*>(target.get());
    ASSERT_TRUE(sales);
    EXPECT_EQ(sales->Caption(), u"北京汽修 销售出库单"_qs);
    ASSERT_EQ(sales->Refresh(), S_OK);
    ASSERT_EQ(sales->GetElements()->Count(), 1);
    EXPECT_EQ(Supports<IUniqueObject>(sales->GetElements()->Get(0))->IID(), TGUID::Parse(sale));
}

namespace {

// Three closed months, 5 to 7 of 2015, with vouchers of the customer and others in them.
struct TPartnerPeriodTest : TPartnerListTest {
    TTestApp App;
    // P[0] is May, P[1] June and P[2] July; the tests build their lists on June so that there is a
    // period to step to on both sides.
    QList<Ref<TStepPeriod>> P = StepPeriods(*f.Book, {5, 6, 7});

    TPartnerPeriodTest() { RegisterPeriodReports(); }

    // An out-store voucher (Table V_OutStoreRoom) or receipt closed into Period.
    QString Voucher(const QString& Table, const QString& Cust, const Ref<TStepPeriod>& Period, int Status,
                    const TGUID& Catalog = CatalogCreditSaleIID) {
        const QString iid = CreateRandomGUID().ToString();
        // VrDate is the same whatever the period, so a row can be told apart by VPeriodIID alone.
        // A list that filtered by date would take in the May and July vouchers too and fail.
        f.Rows.Sql(Format(u"insert into %s (IID, Status, VrDate, Cust_IID, VPeriodIID) "
                          u"values ('%s', %d, '2015-06-01 00:00:00', '%s', '%s');",
                          {Table, iid, Status, Cust, Period->IID().ToString()}));
        // The catalog is set in a second statement because the insert is shared with the receipts,
        // for which Catalog is ignored.
        if (Table == u"V_OutStoreRoom"_qs)
            f.Rows.Sql(Format(u"update V_OutStoreRoom set CatalogIID='%s' where IID='%s';", {Catalog.ToString(), iid}));
        return iid;
    }
    static QStringList IIDsOf(const Ref<IInterface>& List) {
        QStringList out;
        for (const Ref<IInterface>& row : ReadRows(Ref<TDBSyncList>(dynamic_cast<TDBSyncList*>(List.get()))))
            out << Supports<IUniqueObject>(row)->IID().ToString();
        out.sort();
        return out;
    }
    // Random IIDs have no foreseeable order, so expected lists are sorted the same way as the
    // result of IIDsOf.
    static QStringList Sorted(QStringList List) {
        List.sort();
        return List;
    }
};

} // namespace

TEST_F(TPartnerPeriodTest, PeriodListsKeepTheirPeriodsValidRowsAndStepAlongThePeriods) {
    const QString other = f.Rows.Customer(0);
    const QString sale = Voucher(u"V_OutStoreRoom"_qs, Cust, P[1], 0);
    // A cash sale next to the credit sale above: the sales list must accept both catalogs, and -4
    // as a valid status.
    const QString reversal = Voucher(u"V_OutStoreRoom"_qs, Cust, P[1], -4, CatalogCashSaleIID);
    Voucher(u"V_OutStoreRoom"_qs, Cust, P[1], -1);                      // a draft
    Voucher(u"V_OutStoreRoom"_qs, Cust, P[0], 0);                       // another period
    Voucher(u"V_OutStoreRoom"_qs, other, P[1], 0);                      // another customer
    const QString gift = Voucher(u"V_OutStoreRoom"_qs, Cust, P[1], 1, CatalogGiftOutIID); // no sale
    const QString otherGift = Voucher(u"V_OutStoreRoom"_qs, other, P[1], 0, CatalogGiftOutIID);
    Voucher(u"V_OutStoreRoom"_qs, other, P[1], -2, CatalogGiftOutIID);  // void
    // Not in June's list, but the one row found later when the gifts step on to July.
    Voucher(u"V_OutStoreRoom"_qs, other, P[2], 0, CatalogGiftOutIID);
    const QString receipt = Voucher(u"V_WareReceiveMoney"_qs, Cust, P[1], 1);
    Voucher(u"V_WareReceiveMoney"_qs, Cust, P[1], -1);
    Voucher(u"V_WareReceiveMoney"_qs, Cust, P[2], 0);
    Voucher(u"V_WareReceiveMoney"_qs, other, P[1], 0);

    const TRptBuilderSlots& builders = RptBuilderSlots();
    ISqlAccountBookElement* book = f.Book.get();
    const Ref<IInterface> sales = builders.Build_CustPeriodSaleOutStoreRoom(book, P[1].get(), CustElement.get());
    // This list is bound to a period and a catalog but to no customer, so gifts to both customers
    // belong in it.
    const Ref<IInterface> gifts = builders.Build_PeriodCatalogOutStoreRoom(book, P[1].get(), CatalogGiftOutIID);
    const Ref<IInterface> receipts = builders.Build_CustPeriodWareReceiveMoney(book, P[1].get(), CustElement.get());
    EXPECT_EQ(IIDsOf(sales), Sorted({sale, reversal}));
    EXPECT_EQ(IIDsOf(gifts), Sorted({gift, otherGift}));
    EXPECT_EQ(IIDsOf(receipts), QStringList{receipt});
    EXPECT_TRUE(As<TAdVOutStoreRoomElement>(ReadRows(Ref<TDBSyncList>(dynamic_cast<TDBSyncList*>(gifts.get()))).value(0)));

    auto* sale6 = dynamic_cast<TCustPeriodSaleOutStoreRoom*>(sales.get());
    auto* gift6 = dynamic_cast<TPeriodCatalogOutStoreRoom*>(gifts.get());
    auto* receipt6 = dynamic_cast<TCustPeriodeWareReceiveMoney*>(receipts.get());
    ASSERT_TRUE(sale6 && gift6 && receipt6);
    // The sales caption leaves out the period, while the gift and receipt captions name it.
    EXPECT_EQ(sale6->Caption(), u"北京汽修 销售出库单"_qs);
    EXPECT_EQ(gift6->Caption(), u"2015年  6月 赠送出库 配件出库单"_qs);
    EXPECT_EQ(receipt6->Caption(), u"北京汽修 2015年  6月 配件收款单"_qs);
    const QString p6 = G(P[1]->IID().ToString());
    // The customer list's conditions come first and the period is appended as the last one.
    EXPECT_EQ(sale6->CntSql(), u"select Count(1) From Fn_SaleOutStoreRoom Where (status in (0,-3,-4,1)) and (Cust_IID="_qs +
                                   G(Cust) + u") and (VPeriodIID="_qs + p6 + u");"_qs);
    EXPECT_EQ(gift6->ReadSql(), u"select "_qs + TOutStoreRoomBuff::ColumnList() +
                                    u" From Fn_AllOutStoreRoom Where (status in (0,-3,-4,1)) and (VPeriodIID="_qs + p6 +
                                    u") and (CatalogIID="_qs + G(CatalogGiftOutIID.ToString()) +
                                    u") order by VrDate desc ,EstablishTime desc;"_qs);
    EXPECT_EQ(receipt6->CntSql(), u"select Count(1) From V_WareReceiveMoney Where (Cust_IID="_qs + G(Cust) +
                                      u") and (status in (0,-3,-4,1)) and (VPeriodIID="_qs + p6 + u");"_qs);

    // The middle period steps both ways; the oldest has nothing before it, the newest nothing
    // after it.
    Ref<IInterfaceList> bar;
    // Brackets mark an entry that can be followed. Entry 0 steps back, entry 1 is the title and
    // entry 2 steps forward.
    EXPECT_EQ(NavBarText(sales, &bar), u"[<]|北京汽修 账2015年  6月 明细|[>]"_qs);
    const Ref<IInterface> may = FollowNavLink(bar, 0);
    const Ref<IInterface> july = FollowNavLink(bar, 2);
    // A step gives a new list on the neighbouring period and must carry the customer along, which
    // the next line checks on July's list.
    EXPECT_EQ(dynamic_cast<TCustPeriodSaleOutStoreRoom&>(*may).PeriodElement, Ref<IPeriodElement>(P[0]));
    EXPECT_EQ(dynamic_cast<TCustPeriodSaleOutStoreRoom&>(*july).FCustELement->IID(), TGUID::Parse(Cust));
    EXPECT_EQ(NavBarText(may), u"<|北京汽修 账2015年  5月 明细|[>]"_qs);
    EXPECT_EQ(NavBarText(july), u"[<]|北京汽修 账2015年  7月 明细|>"_qs);
    // `bar` now holds the gifts' bar, so the sales steps had to be taken before this line.
    EXPECT_EQ(NavBarText(gifts, &bar), u"[<]|账2015年  6月 赠送出库明细|[>]"_qs);
    const Ref<IInterface> giftsOfMay = FollowNavLink(bar, 0);
    EXPECT_EQ(NavBarText(giftsOfMay), u"<|账2015年  5月 赠送出库明细|[>]"_qs);
    // May has a sale but no gift; an empty period can still be opened and gives an empty list.
    EXPECT_EQ(IIDsOf(giftsOfMay), QStringList{});
    EXPECT_EQ(IIDsOf(FollowNavLink(bar, 2)).size(), 1);
}

namespace {

// A customer's sales on the product's book, entered in the real append dialog.
struct TCustSaleEntryTest : TOutStoreTestBase {
    TScriptedUIService Ui;
    TGUID Cust = AddCust(u"长沙车行"_qs);

    TCustSaleEntryTest() {
        RegisterPartnerVoucherLists();
        Book->BusinessDate = EncodeDate(2026, 12, 10);
    }
    // MonthReportSlot is not touched, as this fixture registers the partner lists and no period
    // reports.
    ~TCustSaleEntryTest() override {
        RptBuilderSlots() = {};
        PartnerPageSlots() = {};
    }
};

} // namespace

TEST_F(TCustSaleEntryTest, TheReceivablesSalesListStartsASaleForItsCustomer) {
    Run(Format(u"insert into V_OutStoreRoom(IID,SN,Status,VrDate,Cust_IID,CatalogIID,WareAmount) values "
               u"(%s,'S-1',0,#2026-12-01#,%s,%s,80);",
               {G(CreateRandomGUID()), G(Cust), G(CatalogCashSaleIID)}));
    const Ref<TRealTimeReceiveAble> receivables = MakeRef<TRealTimeReceiveAble>();
    receivables->Set_AccountBook(Book.get());
    Ref<TBalanceRow> row;
    for (const Ref<IInterface>& r : ReadRows(receivables))
        if (const Ref<TBalanceRow> b = As<TBalanceRow>(r); b && b->IID() == Cust) row = b;
    ASSERT_TRUE(row);
    const Ref<IInterface> target = row->RichValue(4).ToInterface();
    auto* sales = dynamic_cast<TCustSaleOutStoreRoom*>(target.get());
    ASSERT_TRUE(sales);
    EXPECT_EQ(sales->Caption(), u"长沙车行 销售出库单"_qs);

    // The list in a cell view; the user right-clicks below its rows and picks "新建".
    ASSERT_EQ(sales->Synchronization(0, nullptr), 0);
    TCellView view;
    view.resize(700, 300);
    view.Load_Cellset(Supports<ICellSet>(target), nullptr);
    ShowActive(&view);
    // Ten pixels above the bottom edge: with a single voucher in a view 300 high this point lies
    // below the rows, so the menu is the one for the empty area.
    const QPoint at(20, view.viewport()->height() - 10);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
    // sendEvent delivers the click before it returns, so the menu is already the active popup on
    // the next line.
    QApplication::sendEvent(view.viewport(), &click);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    QAction* create = nullptr;
    for (QAction* item : menu->actions())
        if (item->text().startsWith(u"新建 "_qs)) create = item;
    ASSERT_TRUE(create);
    EXPECT_EQ(create->text(), u"新建 配件出库单 (&N)"_qs);
    QString shown;
    // The answer has to be set before the click that opens the dialog. It notes the customer shown
    // and rejects, so the new voucher is not accepted.
    Ui.AnswerDialog([&shown](QDialog& d) {
        auto* frame = d.findChild<TFrmOutStoreRoom*>(u"FrmOutStoreRoom"_qs);
        ASSERT_TRUE(frame);
        shown = frame->ECustElement->text();
        d.reject();
    });
    // A real click on the entry's rectangle takes the same way as the user, through the menu,
    // instead of triggering the action directly.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(create).center());
    // `shown` stays empty if the dialog or its frame never came up, so this also proves that the
    // menu entry opened it.
    EXPECT_EQ(shown, u"长沙车行"_qs);
}

} // namespace kv::test
