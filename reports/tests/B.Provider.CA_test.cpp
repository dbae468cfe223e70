// The account statements of a provider and a customer on a real book over three months, two of
// them settled: every balance worked out by hand and checked against the book's own balances,
// the day's order, the opening row alone, a read that fails, the bars and path words under each
// set of rights, and the statement shown on its page and worked with the mouse.
#include "reports/B.Cust.CA.h"

#include "basedata/B.Cust.List.h"
#include "core/tests/TestShots.h"
#include "reports/B.Provider.Ledger.h"
#include "reports/Rpt.PayAbleList.RealTime.h"
#include "reports/Rpt.ReceiveAbleList.RealTime.h"
#include "reports/tests/TestStatements.h"
#include "views/Velm.GridView.h"
#include "views/Velm.ViewPage.GridView.Frm.h"
#include "views/tests/TestPages.h"

#include <gtest/gtest.h>

namespace kv::test {
namespace {

// One statement row as the test reads it: number, debit, credit, balance.
struct TRowFigures {
    QString SN;
    double Debit, Credit, Balance;
};

QList<TRowFigures> Figures(const QList<Ref<IInterface>>& Rows) {
    QList<TRowFigures> out;
    const auto money = [](const Variant& V) { return V.IsNumeric() ? V.ToCurrency().ToDouble() : 0.0; };
    for (const Ref<IInterface>& row : Rows)
        out << TRowFigures{Cell(row, 1).ToString(), money(Cell(row, 5)), money(Cell(row, 6)), money(Cell(row, 7))};
    return out;
}

void ExpectFigures(const QList<Ref<IInterface>>& Rows, const QList<TRowFigures>& Expected) {
    const QList<TRowFigures> got = Figures(Rows);
    ASSERT_EQ(got.size(), Expected.size());
    for (qsizetype i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(Expected[i].SN.toStdString());
        EXPECT_EQ(got[i].SN, Expected[i].SN);
        EXPECT_DOUBLE_EQ(got[i].Debit, Expected[i].Debit);
        EXPECT_DOUBLE_EQ(got[i].Credit, Expected[i].Credit);
        EXPECT_DOUBLE_EQ(got[i].Balance, Expected[i].Balance);
    }
}

Ref<TBalanceRow> BalanceRowOf(const Ref<IInterface>& List, const TGUID& Partner) {
    for (const Ref<IInterface>& row : StatementRows(List))
        if (const Ref<TBalanceRow> r = Ref<TBalanceRow>(dynamic_cast<TBalanceRow*>(row.get())); r && r->IID() == Partner)
            return r;
    return {};
}

// A progress callback that records the tasks begun and counts those ended.
class TTasks : public TLifeObject, public virtual IProgressTaskCallback {
public:
    QStringList Begun;
    int Ended = 0;
    int BeginTask(const QString& Name) override {
        Begun << Name;
        return 0;
    }
    int BeginStepTask(const QString& Name, int) override { return BeginTask(Name); }
    int ShowPosition(const QString&, uint32_t, int) override { return 0; }
    int ShowMarquee(const QString&, uint32_t) override { return 0; }
    int ShowText(const QString&) override { return 0; }
    bool QueryStoped() override { return false; }
    bool IsReady() override { return true; }
    void EndTask() override { ++Ended; }
};

TEST(TPartnerCACollection, BalancesByHandMatchTheBooksBalancesAndClosings) {
    TThreeMonths m;
    const struct {
        const char* name;
        Ref<IInterface> Statement, RealTime;
        TGUID Partner;
        QString Caption, OpeningDate;
        QList<TRowFigures> Rows;
        int JanuaryEnd, FebruaryEnd; // the rows after which each month closed
    } cases[] = {
        {"provider",
         m.Builder().Build_ProviderCA(m.Prov.get()),
         m.Builder().Build_RealTimePayAble(),
         m.Prov->IID(),
         u"华达配件往来对帐单"_qs,
         QString(),
         {{u"期初应付"_qs, 1000, 0, 1000},
          {u"RK01"_qs, 500, 0, 1500},
          {u"FK01"_qs, 0, 300, 1200},
          {u"RK02"_qs, 200, 0, 1400},
          {u"RK04"_qs, 150, 0, 1550},
          {u"FK03"_qs, 0, 100, 1450},
          {u"RK05"_qs, 80, 0, 1530},
          {u"FK04"_qs, 0, 50, 1480}},
         3,
         5},
        {"customer",
         m.Builder().Build_CustCA(m.Cust.get()),
         m.Builder().Build_RealTimeReceiveAble(),
         m.Cust->IID(),
         u"北京汽修往来对帐单"_qs,
         u"期初应收"_qs,
         {{u"期初应收"_qs, 200, 0, 200},
          {u"XS01"_qs, 300, 0, 500},
          {u"SK01"_qs, 0, 100, 400},
          {u"XS03"_qs, 120, 0, 520},
          {u"SK02"_qs, 0, 250, 270},
          {u"XS04"_qs, 60, 0, 330}},
         2,
         4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CaptionOfList(c.Statement), c.Caption);
        const QList<Ref<IInterface>> rows = StatementRows(c.Statement);
        ExpectFigures(rows, c.Rows);
        EXPECT_EQ(Cell(rows[0], 0).ToString(), c.OpeningDate);
        EXPECT_EQ(Supports<IIndexSNAble>(rows.last())->Get_IndexSN(), int(rows.size()));

        // The book's balances: now (column 6), after February (7) and after January (8).
        const Ref<TBalanceRow> balance = BalanceRowOf(c.RealTime, c.Partner);
        ASSERT_TRUE(balance);
        EXPECT_EQ(Cell(rows.last(), 7).ToCurrency(), balance->Values(6).ToCurrency());
        EXPECT_EQ(Cell(rows[c.FebruaryEnd], 7).ToCurrency(), balance->Values(7).ToCurrency());
        EXPECT_EQ(Cell(rows[c.JanuaryEnd], 7).ToCurrency(), balance->Values(8).ToCurrency());

        // Every voucher row's number opens the voucher itself; the list's total is minus the
        // balance.
        const Ref<IRichListItem> voucher = Supports<IRichListItem>(rows[1]);
        EXPECT_EQ(voucher->RichValue(1).ToInterface().get(), rows[1].get());
        EXPECT_TRUE(voucher->ColumnStyle(1) & 0x8000);
        EXPECT_FALSE(Supports<IPriorityListItem>(rows[0])->ColumnStyle(1) & 0x8000);
        Currency sum;
        for (const Ref<IInterface>& row : rows) sum = sum + Supports<ISumAble>(row)->GetSum();
        EXPECT_EQ(sum, Currency() - Cell(rows.last(), 7).ToCurrency());
    }
    // The kinds' own texts of the voucher rows.
    const QList<Ref<IInterface>> rows = StatementRows(m.Builder().Build_ProviderCA(m.Prov.get()));
    EXPECT_EQ(Cell(rows[1], 2).ToString(), u"挂账订购"_qs);
    EXPECT_EQ(Cell(rows[2], 2).ToString(), u"配件付款单"_qs);
    EXPECT_EQ(Cell(rows[1], 3).ToString(), u"华达配件"_qs);
    EXPECT_EQ(Cell(rows[2], 3).ToString(), u"华达配件"_qs);
    EXPECT_EQ(Cell(rows[1], 4).ToString(), u"配件RK01"_qs);
    EXPECT_EQ(Cell(rows[2], 4).ToString(), u"现金"_qs);
    EXPECT_EQ(Cell(rows[1], 0).ToDateTime(), EncodeDateTime(2015, 1, 5, 12, 0, 0, 0));
    EXPECT_EQ(Cell(rows[2], 8).ToString(), u"王五"_qs);
}

// From the payables to the ledger: the payables' "应付金额" opens the statement, whose last
// balance is that amount, and whose "总账" shows it as the payable total.
TEST(TPartnerCACollection, PayablesOpenTheStatementAndItsLedgerShowsTheSameTotal) {
    TThreeMonths m;
    const Ref<TBalanceRow> payable = BalanceRowOf(m.Builder().Build_RealTimePayAble(), m.Prov->IID());
    ASSERT_TRUE(payable);
    ASSERT_TRUE(payable->ColumnStyle(6) & 0x8000);
    const Ref<IInterface> statement = payable->RichValue(6).ToInterface();
    ASSERT_TRUE(statement);
    EXPECT_EQ(CaptionOfList(statement), u"华达配件往来对帐单"_qs);
    const Currency amount = payable->Values(6).ToCurrency();
    EXPECT_EQ(Cell(StatementRows(statement).last(), 7).ToCurrency(), amount);

    const Ref<IInterface> ledger = BarLink(statement, u"总账"_qs);
    ASSERT_TRUE(ledger);
    EXPECT_EQ(CaptionOfList(ledger), u"华达配件 供货总账"_qs);
    const QList<Ref<IInterface>> rows = StatementRows(ledger);
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(Cell(rows[0], 0).ToString(), u"1.供货应付合计"_qs);
    EXPECT_EQ(Cell(rows[0], 2).ToCurrency(), amount);

    // The receivables likewise.
    const Ref<TBalanceRow> receivable = BalanceRowOf(m.Builder().Build_RealTimeReceiveAble(), m.Cust->IID());
    ASSERT_TRUE(receivable);
    const Ref<IInterface> custStatement = receivable->RichValue(6).ToInterface();
    ASSERT_TRUE(custStatement);
    EXPECT_EQ(Cell(StatementRows(custStatement).last(), 7).ToCurrency(), receivable->Values(6).ToCurrency());
}

TEST(TPartnerCACollection, WithoutVouchersOnlyTheOpeningRowWithItsNineColumns) {
    TStatementFixture f;
    const Ref<TProviderElement> prov = f.Provider(u"新供"_qs, 70);
    const Ref<TCustElement> cust = f.Customer(u"新客"_qs, 0);
    const TRptBuilder builder{GUID_NULL, f.Book};
    const struct {
        const char* name;
        Ref<IInterface> Statement;
        QStringList Values;
    } cases[] = {
        {"provider", TRptBuilder(builder).Build_ProviderCA(prov.get()),
         {QString(), u"期初应付"_qs, u"期初应付"_qs, u"新供"_qs, u"期初应付"_qs, u"70"_qs, QString(), u"70"_qs, QString()}},
        {"customer", TRptBuilder(builder).Build_CustCA(cust.get()),
         {u"期初应收"_qs, u"期初应收"_qs, u"期初应收"_qs, u"新客"_qs, u"期初应收"_qs, u"0"_qs, QString(), u"0"_qs, QString()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<Ref<IInterface>> rows = StatementRows(c.Statement);
        ASSERT_EQ(rows.size(), 1);
        const Ref<IPriorityListItem> row = Supports<IPriorityListItem>(rows[0]);
        ASSERT_EQ(row->ColumnCount(), 9);
        QStringList captions, values;
        for (int i = 0; i < 9; ++i) {
            captions << row->Columns(i);
            values << row->Values(i).ToString();
            EXPECT_EQ(row->ColumnsPriority(i), i == 2 || i == 3 ? -1 : 0) << i;
        }
        EXPECT_EQ(captions, (QStringList{u"日期"_qs, u"单据编号"_qs, u"单据类型"_qs, u"往来单位"_qs, u"摘要"_qs,
                                         u"金额(借)"_qs, u"金额(贷)"_qs, u"余额"_qs, u"经办人"_qs}));
        EXPECT_EQ(values, c.Values);
        EXPECT_EQ(row->ColumnStyle(7), 0x20000000u);
    }
}

// A failed read never shows a half-read balance: the statement raises the database's error
// and keeps the rows it showed, also when the purchases (sales) fail and the payments
// (receipts) would read.
TEST(TPartnerCACollection, AFailedReadRaisesItsErrorAndKeepsTheStatementShownBefore) {
    const struct {
        const char* name;
        bool Provider;
        QString Break, Task;
    } cases[] = {
        {"purchases", true, u"DROP VIEW Fn_OrderInStoreRoom;"_qs, u"订购"_qs},
        {"payments", true, u"DROP TABLE V_WarePayMoney;"_qs, u"付款"_qs},
        {"sales", false, u"DROP VIEW Fn_SaleOutStoreRoom;"_qs, u"销售"_qs},
        {"receipts", false, u"DROP TABLE V_WareReceiveMoney;"_qs, u"收款"_qs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TStatementFixture f;
        const Ref<TProviderElement> prov = f.Provider(u"华达配件"_qs, 10);
        const Ref<TCustElement> cust = f.Customer(u"北京汽修"_qs, 10);
        IUniqueObject* partner = c.Provider ? static_cast<IUniqueObject*>(prov.get()) : cust.get();
        f.Stock(partner, u"D1"_qs, u"2015-01-05"_qs, 5, c.Provider ? CatalogCreditPurchaseIID : CatalogCreditSaleIID);
        f.Money(partner, u"C1"_qs, u"2015-01-06"_qs, 3);
        TRptBuilder builder{GUID_NULL, f.Book};
        const Ref<IInterface> statement = c.Provider ? builder.Build_ProviderCA(prov.get()) : builder.Build_CustCA(cust.get());
        const QList<Ref<IInterface>> shown = StatementRows(statement);
        EXPECT_EQ(shown.size(), 3);

        f.Sql(c.Break);
        const Ref<TTasks> tasks = MakeRef<TTasks>();
        try {
            Supports<ISynchronizationAble>(statement)->Synchronization(0, tasks.get());
            ADD_FAILURE() << "the read did not fail";
        } catch (const Exception& E) {
            EXPECT_TRUE(E.Message().startsWith(CaptionOfList(statement) + u": 读取"_qs + c.Task + u"失败"_qs))
                << E.Message().toStdString();
            EXPECT_TRUE(E.Message().contains(u"no such table"_qs)) << E.Message().toStdString();
        }
        // No half-read rows with a wrong balance: the rows and balances shown before, and the
        // list says that its read failed.
        const Ref<IInterfaceList> kept = Supports<ICollection>(statement)->Get_Elements();
        ASSERT_EQ(kept->Count(), shown.size());
        for (int i = 0; i < kept->Count(); ++i) EXPECT_EQ(kept->Get(i), shown[i]);
        EXPECT_TRUE(Supports<IReadFailAble>(statement)->IsLastReadFailed());
        EXPECT_EQ(tasks->Ended, tasks->Begun.size());
        EXPECT_EQ(tasks->Begun.first(), c.Provider ? u"华达配件"_qs : u"北京汽修"_qs);
    }
}

// A payment whose amount the book holds as a word (a damaged book) fails the read of the
// payments as a whole, though rows are otherwise made only when asked for.
TEST(TPartnerCACollection, ADamagedPaymentFailsTheRead) {
    TStatementFixture f;
    const Ref<TProviderElement> prov = f.Provider(u"华达配件"_qs, 10);
    f.Money(prov.get(), u"C1"_qs, u"2015-01-06"_qs, 3);
    f.Money(prov.get(), u"C2"_qs, u"2015-01-07"_qs, 4);
    f.Sql(u"update V_WarePayMoney set Amount='abc' where SN='C2';"_qs);
    const Ref<IInterface> statement = TRptBuilder{GUID_NULL, f.Book}.Build_ProviderCA(prov.get());
    try {
        Supports<ISynchronizationAble>(statement)->Synchronization(0, nullptr);
        ADD_FAILURE() << "the read did not fail";
    } catch (const Exception& E) {
        EXPECT_TRUE(E.Message().startsWith(CaptionOfList(statement) + u": 读取付款失败"_qs)) << E.Message().toStdString();
    }
}

// A long statement makes a voucher's row object only when the row is asked for: the read and
// the list's total make none, a row asked again is the same object with its place and balance,
// and the next read makes new rows with the book's new balance.
TEST(TPartnerCACollection, RowsAreMadeWhenAskedAndTheTotalComesFromTheRead) {
    TThreeMonths m;
    const Ref<IInterface> statement = m.Builder().Build_ProviderCA(m.Prov.get());
    const auto voucherRowsAlive = [](uint64_t Mark) {
        const QStringList made = TLifeLedger::LivingSince(Mark);
        return made.filter(u"TCAInStoreRoomElement"_qs).size() + made.filter(u"TCAWarePayMoneyElement"_qs).size();
    };
    const uint64_t mark = TLifeLedger::Mark();
    ASSERT_EQ(Supports<ISynchronizationAble>(statement)->Synchronization(0, nullptr), S_OK);
    const Ref<IInterfaceList> rows = Supports<ICollection>(statement)->Get_Elements();
    ASSERT_EQ(rows->Count(), 8);
    const Ref<ISumAble> total = Supports<ISumAble>(statement);
    ASSERT_TRUE(total);
    EXPECT_EQ(total->GetSum(), Currency(-1480));
    EXPECT_EQ(voucherRowsAlive(mark), 0);

    const Ref<IInterface> fourth = rows->Get(4);
    EXPECT_EQ(rows->Get(4), fourth);
    EXPECT_EQ(voucherRowsAlive(mark), 1);
    EXPECT_EQ(Cell(fourth, 1).ToString(), u"RK04"_qs);
    EXPECT_EQ(Cell(fourth, 7).ToCurrency(), Currency(1550));
    EXPECT_EQ(Supports<IIndexSNAble>(fourth)->Get_IndexSN(), 5);

    m.Money(m.Prov.get(), u"FK05"_qs, u"2015-03-04"_qs, 30);
    ASSERT_EQ(Supports<ISynchronizationAble>(statement)->Synchronization(0, nullptr), S_OK);
    ASSERT_EQ(rows->Count(), 9);
    EXPECT_NE(rows->Get(4), fourth);
    EXPECT_EQ(Cell(rows->Get(8), 7).ToCurrency(), Currency(1450));
    EXPECT_EQ(total->GetSum(), Currency(-1450));
}

// The bars of the statements, the ledgers and the partners' own pages under each set of rights.
// "配件" and "入库" / "出库" need a right on the partner's stock vouchers and their pages' makers.
TEST(TPartnerCACollection, BarsFollowTheRights) {
    enum TView { ProvCA, CustCA, ProvLedger, CustLedger, ProvPage, CustPage };
    const struct {
        const char* name;
        TView View;
        int32_t Reports; // -1: nobody logged in
        bool InStore, OutStore, Wares;
        QStringList Bar;
    } cases[] = {
        {"provider statement without a user", ProvCA, -1, false, false, true, {u"华达配件"_qs, u"[往来]"_qs}},
        {"provider statement with every right", ProvCA, 0x4, true, false, true,
         {u"华达配件"_qs, u"总账"_qs, u"[往来]"_qs, u"配件"_qs, u"入库"_qs}},
        {"provider statement without the ware pages", ProvCA, 0x4, true, false, false,
         {u"华达配件"_qs, u"总账"_qs, u"[往来]"_qs}},
        {"customer statement: the ledger always", CustCA, 0, false, true, true,
         {u"北京汽修"_qs, u"总账"_qs, u"[往来]"_qs, u"配件"_qs, u"出库"_qs}},
        {"customer statement: in-store rights do not count", CustCA, 0, true, false, true,
         {u"北京汽修"_qs, u"总账"_qs, u"[往来]"_qs}},
        {"provider ledger", ProvLedger, 0, true, false, true,
         {u"华达配件"_qs, u"[总账]"_qs, u"往来"_qs, u"配件"_qs, u"入库"_qs}},
        {"customer ledger", CustLedger, 0, false, false, true, {u"北京汽修"_qs, u"[总账]"_qs, u"往来"_qs}},
        {"provider page without a user", ProvPage, -1, false, false, false,
         {u"[华达配件]"_qs, u"总账"_qs}},
        {"provider page with a user", ProvPage, 0, false, false, false, {u"[华达配件]"_qs, u"总账"_qs, u"往来"_qs}},
        {"customer page without the receivables right", CustPage, 0x6, false, false, false, {u"[北京汽修]"_qs}},
        {"customer page with it", CustPage, 0x1, false, false, false, {u"[北京汽修]"_qs, u"总账"_qs, u"往来"_qs}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TStatementFixture f;
        if (c.Reports < 0)
            f.LogOut();
        else
            f.Grant(c.Reports, c.InStore, c.OutStore);
        const Ref<TProviderElement> prov = f.Provider(u"华达配件"_qs, 0);
        const Ref<TCustElement> cust = f.Customer(u"北京汽修"_qs, 0);
        if (c.Wares) {
            TPartnerPageSlots& pages = PartnerPageSlots();
            pages.ProviderWares = pages.ProviderInStore = [](IProviderElement2* P) { return Ref<IInterface>(P); };
            pages.CustWares = pages.CustOutStore = [](ICustElement2* C) { return Ref<IInterface>(C); };
        }
        TRptBuilder builder{GUID_NULL, f.Book};
        const Ref<IInterface> views[] = {builder.Build_ProviderCA(prov.get()),     builder.Build_CustCA(cust.get()),
                                         builder.Build_ProviderLedger(prov.get()), builder.Build_CustLedger(cust.get()),
                                         Ref<IInterface>(static_cast<ISyntax*>(prov.get())),
                                         Ref<IInterface>(static_cast<IViewElement2*>(cust.get()))};
        const Ref<IInterface> view = views[c.View];
        EXPECT_EQ(BarOf(view), c.Bar);

        // Every link leads where it says.
        const bool provider = c.View == ProvCA || c.View == ProvLedger || c.View == ProvPage;
        const QString name = provider ? u"华达配件"_qs : u"北京汽修"_qs;
        if (c.Bar.contains(u"总账"_qs)) {
            EXPECT_EQ(CaptionOfList(BarLink(view, u"总账"_qs)), name + (provider ? u" 供货总账"_qs : u" 客户总账"_qs));
        }
        if (c.Bar.contains(u"往来"_qs)) {
            EXPECT_EQ(CaptionOfList(BarLink(view, u"往来"_qs)), name + u"往来对帐单"_qs);
        }
        if (c.Bar.first() == name) {
            EXPECT_EQ(Supports<IUniqueObject>(BarLink(view, name))->IID(), provider ? prov->IID() : cust->IID());
        }
    }
}

TEST(TPartnerCACollection, ProviderPathWordsAndTheCustomerListOpenTheStatement) {
    TStatementFixture f;
    const Ref<TProviderElement> prov = f.Provider(u"华达配件"_qs, 0);
    const Ref<TCustElement> cust = f.Customer(u"北京汽修"_qs, 0);

    f.LogOut();
    EXPECT_EQ(CaptionOfList(prov->GetAttrbute(u"C_A_V"_qs)), u"权限"_qs);
    f.Book->LoginAs(f.User);
    EXPECT_EQ(CaptionOfList(prov->GetAttrbute(u"page.C_A_V"_qs)), u"华达配件往来对帐单"_qs);
    EXPECT_EQ(CaptionOfList(prov->GetAttrbute(u"c_a_v c_a_w"_qs)), u"华达配件往来对帐单"_qs);
    EXPECT_FALSE(prov->GetAttrbute(u"c_a_w"_qs)) << "nobody makes the wares page yet";
    PartnerPageSlots().ProviderWares = [](IProviderElement2* P) { return Ref<IInterface>(P); };
    EXPECT_EQ(Supports<IUniqueObject>(prov->GetAttrbute(u"c_a_w"_qs))->IID(), prov->IID());
    EXPECT_FALSE(prov->GetAttrbute(u"storage"_qs));

    // The customer list's "往来明细": a statement of its own each time.
    const Ref<TAdvCustElement> row = TOLE{f.Book}.GetElement<TAdvCustElement>(cust->IID());
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->ColumnStyle(12) & 0x8000);
    const Ref<IInterface> first = row->RichValue(12).ToInterface();
    const Ref<IInterface> second = row->RichValue(12).ToInterface();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(CaptionOfList(first), u"北京汽修往来对帐单"_qs);
    EXPECT_NE(Supports<IUniqueObject>(first)->IID(), Supports<IUniqueObject>(second)->IID());
}

// The statement on the grid page as the user sees it: the opening row first, the hidden
// columns left out, and a click on a number opens its voucher.
TEST(TPartnerCACollection, GridPageShowsTheStatementAndItsNumbersOpenTheVouchers) {
    TThreeMonths m;
    TCellsetHelpersScope helpers;
    const Ref<TPageWindow> window = MakeRef<TPageWindow>();
    const Ref<IViewPageFactory> factory = MakeRef<TViewPageFactory>();
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    host->resize(900, 320);
    const Ref<IViewPage> view = factory->CreateViewPage(host.get(), window.get(), 2);
    view->DockTo(host.get());
    auto* page = dynamic_cast<TFrmViewPage_GridView*>(view.get());
    ASSERT_TRUE(page);

    const Ref<IInterface> statement = m.Builder().Build_ProviderCA(m.Prov.get());
    const QList<Ref<IInterface>> rows = StatementRows(statement);
    EXPECT_EQ(Supports<IViewElement>(statement)->ViewBy(), 2);
    page->SetNavtiveElement(statement.get());
    ASSERT_EQ(page->LoadData(Supports<IViewElement>(statement)->Data(), nullptr), S_OK);
    ShowActive(host.get());
    page->grab().save(ShotPath(u"provider_statement.png"_qs));

    // The second visible column holds the numbers; the first voucher row is RK01.
    const QRect cell = page->EGridView->CellRect(2, 2);
    ClickAt(*page->EGridView, QPoint(cell.left() + 6, cell.center().y()));
    ASSERT_TRUE(Supports<IVoucherElement>(window->Route->Current()));
    EXPECT_EQ(Supports<IVoucherElement>(window->Route->Current())->GetSN(), u"RK01"_qs);

    // The customer's statement: its opening row's date cell says what it is.
    const Ref<IInterface> custStatement = m.Builder().Build_CustCA(m.Cust.get());
    StatementRows(custStatement);
    page->SetNavtiveElement(custStatement.get());
    ASSERT_EQ(page->LoadData(Supports<IViewElement>(custStatement)->Data(), nullptr), S_OK);
    page->grab().save(ShotPath(u"cust_statement.png"_qs));

    // The ledger on the same page.
    const Ref<IInterface> ledger = m.Builder().Build_ProviderLedger(m.Prov.get());
    StatementRows(ledger);
    page->SetNavtiveElement(ledger.get());
    ASSERT_EQ(page->LoadData(Supports<IViewElement>(ledger)->Data(), nullptr), S_OK);
    page->grab().save(ShotPath(u"provider_ledger.png"_qs));
    const QRect total = page->EGridView->CellRect(3, 1);
    ClickAt(*page->EGridView, QPoint(total.right() - 8, total.center().y())); // the amount is right-aligned
    EXPECT_EQ(CaptionOfList(window->Route->Current()), u"华达配件往来对帐单"_qs);
}

} // namespace
} // namespace kv::test
