// The real-time receivables and payables: what each partner owes now, the columns of the last
// three closings, sums, links and hidden columns, a bad row, and the rights behind each list.
#include "reports/Rpt.ReceiveAbleList.RealTime.h"

#include "accountbook/Velm.Navbar.Maker.h"
#include "reports/Rpt.PayAbleList.RealTime.h"
#include "reports/Rpt.ReceivePayAble.h"
#include "reports/tests/TestReports.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

namespace kv::test {
namespace {

// The list reads its rows from the account book, so the book is set before the list is handed out.
// Nothing is read here yet; ReadRows does that.
template <class L> Ref<L> ListOf(TReportFixture& f) {
    const Ref<L> list = MakeRef<L>();
    list->Set_AccountBook(f.Book.get());
    return list;
}

// Finds a row by the partner's id, since the order of the rows is not relied on. The result is
// empty if there is no such row, which the tests assert before using it.
Ref<TBalanceRow> RowOf(const QList<Ref<IInterface>>& Rows, const QString& IID) {
    for (const Ref<IInterface>& row : Rows)
        if (const Ref<TBalanceRow> r = As<TBalanceRow>(row); r && r->IID() == TGUID::Parse(IID)) return r;
    return {};
}

// A provider, an in-store voucher of a purchase and a payment, written straight into the file.
QString Provider(const TPeriodBook& b, double InitPayAble) {
    // Returned as text because the statements below insert it as text; RowOf parses it again to
    // compare ids.
    const QString iid = CreateRandomGUID().ToString();
    b.Sql(Format(u"insert into EProvider (IID, PathIID, InitPayAble) values ('%s', '%s', %s);",
                 {iid, GUID_NULL.ToString(), QString::number(InitPayAble)}));
    return iid;
}
// Status 0 is a valid voucher and -1 a draft, which the payables leave out. The catalog is that of
// a credit purchase.
void Purchase(const TPeriodBook& b, const QString& Provider, double Amount, int Status = 0) {
    b.Sql(Format(u"insert into V_InStoreRoom (IID, Status, VrDate, Provider_IID, WareAmount, CatalogIID) "
                 u"values ('%s', %d, '2015-06-01 00:00:00', '%s', %s, '%s');",
                 {CreateRandomGUID().ToString(), Status, Provider, QString::number(Amount), CreditPurchase}));
}
void Payment(const TPeriodBook& b, const QString& Provider, double Amount) {
    b.Sql(Format(u"insert into V_WarePayMoney (IID, Status, VrDate, Provider_IID, Amount) "
                 u"values ('%s', 0, '2015-06-02 00:00:00', '%s', %s);",
                 {CreateRandomGUID().ToString(), Provider, QString::number(Amount)}));
}

TEST(TRealTimeReceiveAble, ShowsWhatEachCustomerOwesNow) {
    TReportFixture f;
    // The opening of 100 plus sales of 200 and 50, minus 300 received, leaves 50 owed. Counting
    // the draft of 999 would give 1049.
    const QString cust = f.Rows.Customer(100);
    f.Rows.Sale(cust, 200, u"2015-06-01 00:00:00"_qs);
    f.Rows.Sale(cust, 50, u"2015-06-02 00:00:00"_qs);
    f.Rows.Sale(cust, 999, u"2015-06-03 00:00:00"_qs, -1); // a draft owes nothing
    f.Rows.Receipt(cust, 300, u"2015-06-04 00:00:00"_qs);
    const QString idle = f.Rows.Customer(0); // no vouchers: totals read as 0
    // Only cust is made known to the book. The idle customer exists in the table alone, which the
    // checks on its row rely on.
    f.Partner(u"北京汽修"_qs, cust);

    const QList<Ref<IInterface>> rows = ReadRows(ListOf<TRealTimeReceiveAble>(f));
    ASSERT_EQ(rows.size(), 2);
    const Ref<TBalanceRow> row = RowOf(rows, cust);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Values(0).ToString(), u"北京汽修"_qs);
    EXPECT_EQ(row->Values(2).ToString(), u"华北\\北京"_qs);
    EXPECT_EQ(row->Values(3).ToCurrency(), Currency(100));
    EXPECT_EQ(row->Values(4).ToCurrency(), Currency(250));
    EXPECT_EQ(row->Values(5).ToCurrency(), Currency(300));
    EXPECT_EQ(row->Values(6).ToCurrency(), Currency(50));
    // A row is still shown for such a customer: its name is blank, its balance 0 and its link
    // empty, instead of the read failing.
    const Ref<TBalanceRow> gone = RowOf(rows, idle); // the book no longer finds the customer
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->Values(0).ToString(), QString());
    EXPECT_EQ(gone->Values(6).ToCurrency(), Currency());
    EXPECT_TRUE(gone->RichValue(0).IsEmpty());
}

TEST(TRealTimeReceiveAble, PeriodColumnsFollowTheLastThreeClosings) {
    TReportFixture f;
    const QString cust = f.Rows.Customer(0);
    const Ref<TFakePartner> partner = f.Partner(u"北京汽修"_qs, cust);

    // Without any closing the three period columns keep their numbered default titles and read as
    // 0.
    Ref<TBalanceRow> row = RowOf(ReadRows(ListOf<TRealTimeReceiveAble>(f)), cust);
    ASSERT_TRUE(row);
    EXPECT_EQ((QStringList{row->Columns(7), row->Columns(8), row->Columns(9)}),
              (QStringList{u"期初应收1"_qs, u"期初应收2"_qs, u"期初应收3"_qs}));
    EXPECT_EQ(row->Values(7).ToCurrency(), Currency());

    // june is given no period before it, so the chain ends there: column 7 takes its name and
    // balance, and column 8 keeps the default title and 0.
    const Ref<TChainPeriod> june = MakeRef<TChainPeriod>(u"2015年 6月"_qs, Ref<IPeriodElement>());
    partner->Balances[june->IID()] = 80;
    f.Book->CurrentPeriod = june;
    // A new list is made and read, so that its columns follow the closing just set.
    row = RowOf(ReadRows(ListOf<TRealTimeReceiveAble>(f)), cust);
    EXPECT_EQ(row->Columns(7), u"2015年 6月应收"_qs);
    EXPECT_EQ(row->Columns(8), u"期初应收2"_qs);
    EXPECT_EQ(row->Values(7).ToCurrency(), Currency(80));
    EXPECT_EQ(row->Values(8).ToCurrency(), Currency());
}

// The report makers as they were, put back when the test ends however it ends: the makers a
// test sets capture its locals.
auto RestoredBuilders() {
    // The slots are copied into the guard at once and written back when it goes out of scope, also
    // after a failed ASSERT or an exception. The caller has to keep the result in a named
    // variable; dropped, it would restore immediately.
    return qScopeGuard([saved = RptBuilderSlots()] { RptBuilderSlots() = saved; });
}

// A customer and a provider of the book, each read into its list.
struct TBothLists {
    // The order of the members counts twice: each is built from those above it, and the tests
    // unpack the struct by position, so a member added or moved changes what their names stand
    // for.
    TReportFixture f;
    QString cust = f.Rows.Customer(0);
    QString prov = Provider(f.Rows, 0);
    Ref<TRealTimeReceiveAble> receivables = ListOf<TRealTimeReceiveAble>(f);
    Ref<TRealTimePayAble> payables = ListOf<TRealTimePayAble>(f);
    Ref<TBalanceRow> receivable, payable;

    TBothLists() {
        // Both partners are registered before the lists are read, as the rows take the partner's
        // name and link from the book.
        f.Partner(u"客户"_qs, cust);
        f.Partner(u"供货商"_qs, prov);
        receivable = RowOf(ReadRows(receivables), cust);
        payable = RowOf(ReadRows(payables), prov);
    }
};

TEST(TRealTimeReceiveAble, SumsLinksAndHiddenColumnsOfBothLists) {
    TBothLists lists;
    const auto& [f, cust, prov, receivables, payables, receivable, payable] = lists;
    ASSERT_TRUE(receivable && payable);
    const auto summed = [](const Ref<TBalanceRow>& row) {
        QList<int> columns;
        // The bit 0x04000000 in a column's style marks it as summed; the styles are asked column
        // by column, so the result is in ascending order.
        for (int i = 0; i < row->ColumnCount(); ++i)
            if (row->ColumnStyle(i) & 0x04000000) columns << i;
        return columns;
    };
    // The payables sum the three period columns 7 to 9 as well, the receivables do not.
    EXPECT_EQ(summed(receivable), (QList<int>{4, 5, 6}));
    EXPECT_EQ(summed(payable), (QList<int>{4, 5, 6, 7, 8, 9}));
    // In both lists columns 1, 8 and 9 have the priority -1 and are the hidden ones; of the period
    // columns only 7, the latest closing, shows at first.
    for (const Ref<TBalanceRow>& row : {receivable, payable})
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(row->ColumnsPriority(i), i == 1 || i == 8 || i == 9 ? -1 : 0) << i;

    const auto restore = RestoredBuilders();
    // Stays empty until the maker runs, which the request for column 6 triggers; the checks on it
    // have to come after that.
    Ref<IInterface> statement;
    RptBuilderSlots().Build_CustCA = [&](ISqlAccountBookElement*, ICustElement* Cust) {
        statement = Cust;
        return Ref<IInterface>(Cust);
    };
    EXPECT_TRUE(receivable->RichValue(6).ToInterface());
    ASSERT_TRUE(Supports<IUniqueObject>(statement));
    EXPECT_EQ(Supports<IUniqueObject>(statement)->IID(), TGUID::Parse(cust));
    // The partner's own cell opens the partner and needs no maker.
    EXPECT_EQ(Supports<IUniqueObject>(receivable->RichValue(0).ToInterface())->IID(), TGUID::Parse(cust));
    EXPECT_TRUE(receivable->RichValue(5).IsEmpty()); // no builder for that link
}

TEST(TRealTimeReceiveAble, EveryLinkOfBothListsReachesItsBuilderWithItsPartner) {
    TBothLists lists;
    auto& [f, cust, prov, receivables, payables, receivable, payable] = lists;
    ASSERT_TRUE(receivable && payable);

    // Each builder answers its subject and says who it is.
    const auto restore = RestoredBuilders();
    QString called;
    ISqlAccountBookElement* book = nullptr;
    // Makes a maker that notes its name and the book it was given and then answers with its
    // subject. Name is captured by value, as the parameter is gone when the maker runs, while
    // called and book are the test's own variables. The auto* parameter lets one lambda serve
    // customers, providers and periods.
    const auto record = [&](const char* Name) {
        return [&, Name](ISqlAccountBookElement* Book, auto* Subject) {
            called = QString::fromLatin1(Name);
            book = Book;
            return Ref<IInterface>(Subject);
        };
    };
    TRptBuilderSlots& builders = RptBuilderSlots();
    builders.Build_CustSaleOutStoreRoom = record("CustSaleOutStoreRoom");
    builders.Build_CustWareReceiveMoney = record("CustWareReceiveMoney");
    builders.Build_CustCA = record("CustCA");
    builders.Build_ProviderOrderInStoreRoom = record("ProviderOrderInStoreRoom");
    builders.Build_ProviderWarePayMoney = record("ProviderWarePayMoney");
    builders.Build_ProviderCA = record("ProviderCA");
    builders.Build_PeriodReceiveAble = record("PeriodReceiveAble");
    builders.Build_PeriodPayAble = record("PeriodPayAble");
    // An empty Builder stands for a link that opens the partner directly, so called has to remain
    // empty for it.
    const struct {
        const char* name;
        Ref<TBalanceRow> Row;
        int Column;
        QString Builder, Subject;
    } links[] = {
        {"customer", receivable, 0, QString(), cust},
        {"sales", receivable, 4, u"CustSaleOutStoreRoom"_qs, cust},
        {"receipts", receivable, 5, u"CustWareReceiveMoney"_qs, cust},
        {"customer statement", receivable, 6, u"CustCA"_qs, cust},
        {"provider", payable, 0, QString(), prov},
        {"purchases", payable, 4, u"ProviderOrderInStoreRoom"_qs, prov},
        {"payments", payable, 5, u"ProviderWarePayMoney"_qs, prov},
        {"provider statement", payable, 6, u"ProviderCA"_qs, prov},
    };
    for (const auto& l : links) {
        SCOPED_TRACE(l.name);
        // Cleared for each link, so that a link which calls no maker cannot pass on what the one
        // before it left.
        called.clear();
        book = nullptr;
        // The cell must be drawn as a link as well as have a target.
        EXPECT_TRUE(l.Row->ColumnStyle(l.Column) & 0x00008000);
        const Ref<IUniqueObject> target = Supports<IUniqueObject>(l.Row->RichValue(l.Column).ToInterface());
        ASSERT_TRUE(target);
        EXPECT_EQ(target->IID(), TGUID::Parse(l.Subject));
        EXPECT_EQ(called, l.Builder);
        // The partner links call no maker, so book is still null for them and is not compared.
        if (!l.Builder.isEmpty()) {
            EXPECT_EQ(book, f.Book.get());
        }
    }

    // "<" opens the balances of the latest closing, once there is one; before it, it is a step
    // that leads nowhere, greyed out.
    const auto first = [](IViewElement2* List) {
        const Ref<IInterfaceList> bar = MakeRef<TInterfaceList>();
        List->Init_NavBars(bar.get());
        return bar->Count() > 0 ? bar->Get(0) : Ref<IInterface>();
    };
    const auto back = [&](IViewElement2* List) { return Supports<IShortCutElement>(first(List)); };
    // This has to run before a closing is set further down: the same two lists are asked again
    // afterwards, and their bars then follow the book's current period.
    for (IViewElement2* list : {static_cast<IViewElement2*>(receivables.get()), static_cast<IViewElement2*>(payables.get())}) {
        const Ref<IInterface> item = first(list);
        ASSERT_TRUE(item) << "the bar is empty";
        EXPECT_FALSE(Supports<IShortCutElement>(item));
        auto* step = dynamic_cast<TDisabledTextElement*>(item.get());
        ASSERT_TRUE(step);
        EXPECT_EQ(step->Caption(), u"<"_qs);
    }
    const Ref<TChainPeriod> june = MakeRef<TChainPeriod>(u"2015年 6月"_qs, Ref<IPeriodElement>());
    f.Book->CurrentPeriod = june;
    for (const auto& [list, builder] : {std::pair<IViewElement2*, QString>{receivables.get(), u"PeriodReceiveAble"_qs},
                                        {payables.get(), u"PeriodPayAble"_qs}}) {
        const Ref<IShortCutElement> link = back(list);
        ASSERT_TRUE(link);
        EXPECT_EQ(link->Caption(), u"<"_qs);
        const Ref<IUniqueObject> target = Supports<IUniqueObject>(link->QueryLinkElement());
        ASSERT_TRUE(target);
        // The link has to carry the latest closing, so the id that comes back is that of the
        // period and not of a partner.
        EXPECT_EQ(target->IID(), june->IID());
        // called is not cleared in this loop and need not be: it last held ProviderCA, and the two
        // names expected here differ, so a match means that this link called its own maker.
        EXPECT_EQ(called, builder);
    }
}

TEST(TRealTimeReceiveAble, ARowWithoutACustomerGuidFailsTheRead) {
    TReportFixture f;
    f.Rows.Sql(u"insert into ECust (IID, PathIID, InitReceiveAble) values ('kein', '{00000000-0000-0000-0000-000000000000}', 1);"_qs);
    // 'kein' cannot be read as a GUID. The read then answers E_FAIL as a status; it does not
    // throw, and it does not skip the row and show the rest.
    EXPECT_EQ(ListOf<TRealTimeReceiveAble>(f)->Synchronization(0, nullptr), E_FAIL);
}

TEST(TRealTimePayAble, ShowsWhatIsOwedToEachProviderNow) {
    TReportFixture f;
    // The opening of 40 plus the purchase of 500, minus the payment of 120, leaves 420 owed. With
    // the draft of 70 it would be 490.
    const QString prov = Provider(f.Rows, 40);
    Purchase(f.Rows, prov, 500);
    Purchase(f.Rows, prov, 70, -1); // a draft
    Payment(f.Rows, prov, 120);
    f.Partner(u"配件厂"_qs, prov);
    const Ref<TRealTimePayAble> list = ListOf<TRealTimePayAble>(f);
    const Ref<TBalanceRow> row = RowOf(ReadRows(list), prov);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Columns(4), u"订购入库金额"_qs);
    EXPECT_EQ(row->Values(0).ToString(), u"配件厂"_qs);
    // The turnover column leaves out the opening; that enters the balance in column 6.
    EXPECT_EQ(row->Values(4).ToCurrency(), Currency(500));
    EXPECT_EQ(row->Values(5).ToCurrency(), Currency(120));
    EXPECT_EQ(row->Values(6).ToCurrency(), Currency(420));
    EXPECT_EQ(row->Columns(7), u"期初应付1"_qs);
    EXPECT_EQ(list->Href(), u"{913857D6-C1DF-48CF-B657-28C5D2852135}.folders[{0857C6A3-F77F-4B3F-821B-4A5A690D7EAB}]"_qs);
}

TEST(TReceiveAbleManager, OffersEachListByItsOwnRight) {
    // Ops is a bit mask: 0x1 offers the receivables, 0x2 the payables, and 0x3 has both bits and
    // offers both, receivables first.
    const struct {
        const char* name;
        int32_t Ops;
        QStringList Lists;
    } cases[] = {
        {"receivables", 0x1, {u"客户   应收账款 (以销售出库为基准)"_qs}},
        {"payables", 0x2, {u"供货商应付账款 (以订购入库为基准)"_qs}},
        {"both", 0x3, {u"客户   应收账款 (以销售出库为基准)"_qs, u"供货商应付账款 (以订购入库为基准)"_qs}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture for each case, so that a right granted in one does not carry over into
        // the next.
        TReportFixture f;
        // The right is granted before the manager is asked for its elements, as the answer depends
        // on the user of the book.
        f.User->Grant(TGUID::FromLiteral("{E99F5B0C-5219-4D30-900F-4E011A0509C9}"), c.Ops);
        const Ref<TReceiveAbleManager> manager = MakeRef<TReceiveAbleManager>();
        manager->Set_AccountBook(f.Book.get());
        const Ref<IInterfaceList> lists = manager->Get_Elements();
        QStringList captions;
        for (int i = 0; i < lists->Count(); ++i)
            captions << Supports<IElement>(lists->Get(i))->Caption();
        EXPECT_EQ(captions, c.Lists);
    }
}

} // namespace
} // namespace kv::test
