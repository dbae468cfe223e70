// The general ledgers of a provider and a customer: their four rows on a real book (a payable's
// purchases on the credit side, a receivable's sales on the debit side), a partner with only an
// opening balance, the columns and the one link, and how often the partner is asked.
#include "reports/B.Cust.Ledger.h"

#include "Core.UI/tests/GridFixtures.h"
#include "core/tests/TestShots.h"
#include "elements/tests/TestCellset.h"
#include "reports/tests/TestReports.h"
#include "reports/tests/TestStatements.h"
#include "views/Velm.ViewPage.GridView.Frm.h"

#include <gtest/gtest.h>

namespace kv::test {
namespace {

// Reduces a ledger to plain text, five cells a row in column order, so that a whole ledger can be
// compared with one literal. Cells without a value come out as empty strings, which is what `{}`
// stands for in the expected rows.
QList<QStringList> Table(const Ref<IInterface>& Ledger) {
    QList<QStringList> out;
    for (const Ref<IInterface>& row : StatementRows(Ledger)) {
        QStringList cells;
        for (int i = 0; i < 5; ++i) cells << Cell(row, i).ToString();
        out << cells;
    }
    return out;
}

// The total row is checked against the three rows below it, whose debit or credit side gives the
// sign. For the provider, opening 1000 plus purchases 930 less payments 450 makes 1480; for the
// customer, 200 plus 480 less 350 makes 330. Both totals stand in the debit column, though a
// payable's own parts are credits.
TEST(TPartnerLedgerColection, FourRowsSumUpTheAccountOnARealBook) {
    TThreeMonths m;
    // These two partners have an opening balance and no movements, so their totals equal the
    // opening and the movement rows must read "0" rather than stay empty.
    const Ref<TProviderElement> fresh = m.Provider(u"新供"_qs, 70);
    const Ref<TCustElement> freshCust = m.Customer(u"新客"_qs, 30);
    const struct {
        const char* name;
        Ref<IInterface> Ledger;
        QString Caption;
        QList<QStringList> Rows;
    } cases[] = {
        {"provider", m.Builder().Build_ProviderLedger(m.Prov.get()), u"华达配件 供货总账"_qs,
         {{u"1.供货应付合计"_qs, {}, u"1480"_qs, {}, {}},
          {u" 1.1期初应付"_qs, {}, {}, u"1000"_qs, {}},
          {u" 1.2入库金额"_qs, {}, {}, u"930"_qs, {}},
          {u" 1.3付款金额"_qs, {}, u"450"_qs, {}, {}}}},
        {"customer", m.Builder().Build_CustLedger(m.Cust.get()), u"北京汽修 客户总账"_qs,
         {{u"1.客户应收合计"_qs, {}, u"330"_qs, {}, {}},
          {u" 1.1期初应收"_qs, {}, u"200"_qs, {}, {}},
          {u" 1.2销售金额"_qs, {}, u"480"_qs, {}, {}},
          {u" 1.3收款金额"_qs, {}, {}, u"350"_qs, {}}}},
        {"provider with only an opening payable", m.Builder().Build_ProviderLedger(fresh.get()), u"新供 供货总账"_qs,
         {{u"1.供货应付合计"_qs, {}, u"70"_qs, {}, {}},
          {u" 1.1期初应付"_qs, {}, {}, u"70"_qs, {}},
          {u" 1.2入库金额"_qs, {}, {}, u"0"_qs, {}},
          {u" 1.3付款金额"_qs, {}, u"0"_qs, {}, {}}}},
        {"customer with only an opening receivable", m.Builder().Build_CustLedger(freshCust.get()), u"新客 客户总账"_qs,
         {{u"1.客户应收合计"_qs, {}, u"30"_qs, {}, {}},
          {u" 1.1期初应收"_qs, {}, u"30"_qs, {}, {}},
          {u" 1.2销售金额"_qs, {}, u"0"_qs, {}, {}},
          {u" 1.3收款金额"_qs, {}, {}, u"0"_qs, {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CaptionOfList(c.Ledger), c.Caption);
        EXPECT_EQ(Supports<IViewElement>(c.Ledger)->ViewBy(), 2);
        EXPECT_EQ(Table(c.Ledger), c.Rows);

        // The columns come from the first row; the total is bold and its amount the only link,
        // which opens a new statement each time.
        const QList<Ref<IInterface>> rows = StatementRows(c.Ledger);
        const Ref<IRichListItem> total = Supports<IRichListItem>(rows[0]);
        EXPECT_EQ((QStringList{total->Columns(0), total->Columns(1), total->Columns(2), total->Columns(3),
                               total->Columns(4)}),
                  (QStringList{QString(), u"说明"_qs, u"金额(借)"_qs, u"金额(贷)"_qs, u"备注"_qs}));
        EXPECT_EQ(total->ColumnStyle(0), 0x18000000u);
        EXPECT_EQ(total->ColumnStyle(2), 0x20008000u);
        // Skips the total row and checks that no other cell carries the 0x8000 bit, which the
        // total's amount has in its style 0x20008000.
        for (const Ref<IInterface>& row : rows.mid(1))
            for (int i = 0; i < 5; ++i) EXPECT_FALSE(Supports<IPriorityListItem>(row)->ColumnStyle(i) & 0x8000);
        const Ref<IInterface> statement = total->RichValue(2).ToInterface();
        ASSERT_TRUE(statement);
        // The partner's name is the caption up to its first space, so the partner names in the
        // cases must not contain one.
        EXPECT_EQ(CaptionOfList(statement), c.Caption.section(u' ', 0, 0) + u"往来对帐单"_qs);
        // The first statement is still held here, so a second one cannot reuse its address and the
        // pointers differ only if a new object was made.
        EXPECT_NE(statement.get(), total->RichValue(2).ToInterface().get());
        // The statement's closing balance must agree with the ledger it was opened from, for
        // example 1480 for the first provider.
        EXPECT_EQ(Cell(StatementRows(statement).last(), 7).ToString(), c.Rows[0][2]);

        // A picture of the ledger on its grid page, for people to look at.
        TCellsetHelpersScope helpers;
        // Declared before the page so that it is destroyed after it.
        TFrmViewPage_GridView page(nullptr, nullptr);
        page.resize(640, 200);
        ASSERT_EQ(page.LoadData(Supports<IViewElement>(c.Ledger)->Data(), nullptr), S_OK);
        ShowActive(&page);
        // The case name becomes the file name, with spaces turned into hyphens, so names must stay
        // unique or one picture overwrites another.
        page.grab().save(ShotPath(QString::fromLatin1(c.name).replace(u' ', u'-') + u".png"_qs));
    }
}

// A provider that counts what the ledger asks of it.
class TCountingProvider : public TFakePartner {
public:
    // Openings are counted apart from the other amounts because the ledger asks for them at a
    // different rate.
    int Queries = 0, Openings = 0;
    // The fixed amounts fit together: 8 received less 3 paid is the 5 payable, and with the
    // opening 2 the total row shows 7.
    Currency Query_Order_PayAbleAmount() override { return Counted(5); }
    Currency Query_OrderInAmount() override { return Counted(8); }
    Currency Query_PayedAmount() override { return Counted(3); }
    Currency Get_InitPayAbleAmount() override {
        ++Openings;
        return Currency(2);
    }

private:
    Currency Counted(int Value) {
        ++Queries;
        return Currency(Value);
    }
};

TEST(TPartnerLedgerColection, AmountsAreAskedOncePerReadingTheOpeningAtEveryDisplay) {
    TStatementFixture f;
    const Ref<TCountingProvider> provider = MakeRef<TCountingProvider>();
    provider->FIID = CreateRandomGUID();
    provider->Name = u"计数"_qs;
    const Ref<IInterface> ledger = TRptBuilder{GUID_NULL, f.Book}.Build_ProviderLedger(provider.get());
    // Reads the amounts through the elements already loaded, without a refresh, so repeated calls
    // show what the ledger remembers. Each row is written as debit/credit: "7/" is a debit of 7,
    // "/2" a credit of 2.
    const auto show = [&] {
        QStringList amounts;
        const Ref<IInterfaceList> rows = Supports<ICollection>(ledger)->Get_Elements();
        for (int i = 0; i < rows->Count(); ++i)
            amounts << Cell(rows->Get(i), 2).ToString() + u"/"_qs + Cell(rows->Get(i), 3).ToString();
        return amounts;
    };
    StatementRows(ledger);
    EXPECT_EQ(provider->Queries, 0) << "nothing is asked before the rows are shown";
    const QStringList shown{u"7/"_qs, u"/2"_qs, u"/8"_qs, u"3/"_qs};
    EXPECT_EQ(show(), shown);
    EXPECT_EQ(show(), shown);
    // Two displays cost three queries in all, so the second display was served from remembered
    // amounts.
    EXPECT_EQ(provider->Queries, 3);
    EXPECT_EQ(provider->Openings, 3) << "once for the memoised total, then at each display of its row";
    StatementRows(ledger); // a refresh asks again
    show();
    // The refresh drops the remembered amounts, and the next display adds three more queries to
    // the first three.
    EXPECT_EQ(provider->Queries, 6);
}

} // namespace
} // namespace kv::test
