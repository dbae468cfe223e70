// Groups and their aggregates: the expressions as a table over one small group, the time
// budget against a clock the test moves, the kept cells of a result row, its hint, its
// columns, and the link of its count.
#include "views/Velm.Catalog.h"

#include "core/SysUtils.h"
#include "elements/Velm.ListItemCollection.h"
#include "views/tests/TestAnalysis.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Three rows: amounts 10, 20, 30.5; dates 0, 2015-07-01, 0; texts a, b, a; 100, 50, 50; zeros.
TCatalogPart<QString> SmallGroup(QStringList expressions = {}) {
    // The one real date in the group; the other two dates are 0, so the smallest and the largest
    // date must both come out as this day.
    const TDateTime july = EncodeDate(2015, 7, 1);
    // Each inner list is one row, and the position in it is the index the aggregates take: 0
    // amounts, 1 dates, 2 texts, 3 the divisor for ratios, 4 a column that sums to zero. The
    // expected numbers in the tests below are worked out from these values.
    const QList<QList<Variant>> values = {
        {Currency(10), TDateTime(0), u"a"_qs, Currency(100), Currency(0)},
        {Currency(20), july, u"b"_qs, Currency(50), Currency(0)},
        {Currency::FromDouble(30.5), TDateTime(0), u"a"_qs, Currency(50), Currency(0)},
    };
    TCatalogPart<QString> part;
    // The value and the link's label carry the same text. The label is what the hint and the
    // filter of the count link are checked against.
    part.KeyValue = u"甲"_qs;
    part.KeyLink.FLable = u"甲"_qs;
    for (const QList<Variant>& v : values) {
        // Without expressions the rows are TPivotRow, which names none; with them they are
        // TFullRow, which carries the list. The temporary from MakeRef lives to the end of the
        // statement, so the new Ref is made while the row still exists.
        const Ref<IInterface> row =
            expressions.isEmpty() ? Ref<IInterface>(static_cast<IAreaValueRow*>(MakeRef<TPivotRow>(TAnalysisRowData{{u"甲"_qs}, v, {}}).get()))
                                  : Ref<IInterface>(static_cast<IAreaValueRow*>(
                                        MakeRef<TFullRow>(TAnalysisRowData{{u"甲"_qs}, v, {}}, expressions).get()));
        part.AddRow(row);
    }
    return part;
}

// The text up to the first parenthesis is the name, and what lies between the parentheses is split
// at commas. In "f(a,b" the last parameter is never closed, so only "a" is kept.
TEST(TExpParser, SplitsNameAndParameters) {
    struct TRow {
        const char* Name;
        QString Text;
        bool Parsed;
        QString Func;
        QStringList Params;
    };
    const QList<TRow> table = {
        {"two parameters", u"ratio(1,2)"_qs, true, u"ratio"_qs, {u"1"_qs, u"2"_qs}},
        {"no closing parenthesis keeps the first", u"f(a,b"_qs, true, u"f"_qs, {u"a"_qs}},
        {"no parenthesis", u"sum"_qs, false, {}, {}},
        {"nothing before the parenthesis", u"(1,2)"_qs, false, {}, {}},
        {"parameters are not trimmed, text after ) ignored", u"g( 1 , 2)x"_qs, true, u"g"_qs, {u" 1 "_qs, u" 2"_qs}},
    };
    for (const TRow& row : table) {
        SCOPED_TRACE(row.Name);
        // A fresh parser for each row, so a name or parameters from an earlier row cannot make a
        // later one pass.
        TExpParser parser;
        EXPECT_EQ(parser.TryParse(row.Text), row.Parsed);
        // After a refused text the name and parameters are not checked, so callers should not rely
        // on them.
        if (!row.Parsed) continue;
        EXPECT_EQ(parser.FuncName, row.Func);
        EXPECT_EQ(parser.Params, row.Params);
    }
}

TEST(TCatalogPart, AggregatesAsATable) {
    // No row moves this clock, so time stands still and no aggregate can run out of its budget
    // here.
    TFakeClock clock;
    const TCatalogPart<QString> group = SmallGroup();
    struct TRow {
        const char* Name;
        QString Expression;
        int Index;
        Variant Value;
        uint32_t ColumnStyle;
        QString Text;
    };
    const TDateTime july = EncodeDate(2015, 7, 1);
    // Worked from SmallGroup: the sum is 10 + 20 + 30.5 = 60.5, the average 60.5 / 3 = 20.1667,
    // and ratio(0,3) is 60.5 / (100 + 50 + 50) = 0.3025. A ratio takes its columns from its
    // parameters, not from Index, which is why index 7 works though a row has only five values.
    const QList<TRow> table = {
        {"sum", u"sum"_qs, 0, Currency::FromDouble(60.5), ecsCurrency, u"60.50"_qs},
        {"case does not matter", u"SUM"_qs, 0, Currency::FromDouble(60.5), ecsCurrency, u"60.50"_qs},
        {"average over all rows", u"avg"_qs, 0, Currency::FromDouble(20.1667), ecsCurrency, u"20.17"_qs},
        {"a zero date is no date: smallest", u"mindate"_qs, 1, july, ecsDate, u"2015-07-01"_qs},
        {"a zero date is no date: largest", u"maxdate"_qs, 1, july, ecsDate, u"2015-07-01"_qs},
        {"different values", u"dictinct"_qs, 2, 2, ecsNumber, u"2"_qs},
        {"ratio of two columns' sums", u"ratio(0,3)"_qs, 7, Currency::FromDouble(0.3025), ecsNumber | ecsPercent,
         u"30.25%"_qs},
        {"ratio over a zero sum", u"ratio(0,4)"_qs, 0, u"计算超时"_qs, ecsNumber | ecsPercent, u"计算超时"_qs},
        {"ratio of texts is unknown, not an error", u"ratio(a,b)"_qs, 0, u"未知数据"_qs, ecsNumber | ecsPercent,
         u"未知数据"_qs},
        {"unknown function", u"max(1)"_qs, 0, u"未知数据"_qs, ecsNumber, u"未知数据"_qs},
        {"unknown word", u"foo"_qs, 0, u"未知数据"_qs, ecsNumber, u"未知数据"_qs},
        {"no right", u"nopower"_qs, 0, u"未授权查看"_qs, ecsNumber, u"未授权查看"_qs},
    };
    for (const TRow& row : table) {
        SCOPED_TRACE(row.Name);
        TECSValue cell;
        group.Evaluate(row.Expression, row.Index, cell, CatalogCellBudgetMS);
        // The value keeps its four decimals while the text is rounded for display: the average is
        // 20.1667 here and "20.17" in the next check.
        EXPECT_EQ(cell.V, row.Value);
        EXPECT_EQ(cell.ToText(), row.Text);
        // The style follows from the expression text alone, without a group, so a column has the
        // same style even when its cell holds a message instead of a number.
        EXPECT_EQ(TCatalogRows::ExpressionStyle(row.Expression), row.ColumnStyle);
    }
}

TEST(TCatalogPart, EachAggregateStopsOnceItsBudgetIsSpent) {
    // Declared before the group because the rows' OnRead callbacks hold a reference to it; locals
    // are destroyed in reverse order, so the clock outlives them.
    TFakeClock clock;
    TCatalogPart<QString> group;
    group.KeyLink.FLable = u"慢"_qs;
    // Every value read takes a second.
    for (int i = 0; i < 4; ++i) {
        const Ref<TFullRow> row = MakeRef<TFullRow>(TAnalysisRowData{{u"慢"_qs}, {Currency(1), Currency(2)}, {}},
                                                    QStringList{u"sum"_qs, u"sum"_qs});
        // The only thing that moves time in this test, so elapsed time equals the number of values
        // read, in seconds.
        row->OnRead = [&clock] { clock.Now += 1000; };
        group.AddRow(Ref<IInterface>(static_cast<IAreaValueRow*>(row.get())));
    }
    Currency sum;
    // The budget is checked against the time since the call began, not against the clock itself:
    // the next call succeeds although this one has already moved the clock.
    EXPECT_FALSE(group.Sum(0, CatalogCellBudgetMS, sum)); // 4 s > 3 s
    EXPECT_TRUE(group.Sum(0, 4000, sum));                  // exactly the budget is within it
    EXPECT_EQ(sum, Currency(4));
    TECSValue cell;
    group.Evaluate(u"avg"_qs, 1, cell, CatalogCellBudgetMS);
    EXPECT_EQ(cell.V, Variant(u"计算超时"_qs));

    // A cell is computed once and kept: repaints read nothing again.
    TCatalogRow<QString> result(nullptr, group);
    // The span measured below covers two reads of the same cell. After three rows 3000 ms is still
    // within the budget, so the fourth is read too and the first call costs 4000 ms; the second
    // must add nothing.
    const uint32_t before = clock.Now;
    // Columns 0 and 1 are the group's key and count, so column 2 is the aggregate over value 0.
    EXPECT_EQ(result.Values(2), Variant(u"计算超时"_qs));
    EXPECT_EQ(result.Values(2), Variant(u"计算超时"_qs));
    EXPECT_EQ(clock.Now - before, 4000u);
    // The hint gives each line its own, shorter budget.
    EXPECT_EQ(result.RichValue(1, 1).ToString(), u"慢: 4条\r\n值0: 计算超时\r\n值1: 计算超时"_qs);
}

TEST(TCatalogRow, ColumnsCellsAndHintOfOneGroup) {
    TFakeClock clock;
    // One expression for each value, in order: expression i fills column i + 2. The last one
    // stands at value 4 but computes from values 0 and 3.
    const QStringList expressions = {u"sum"_qs, u"maxdate"_qs, u"dictinct"_qs, u"nopower"_qs, u"ratio(0,3)"_qs};
    TCatalogRow<QString> row(nullptr, SmallGroup(expressions));
    // The key, the count and five aggregates. The loop below runs to this number, so a wrong one
    // stops the test here.
    ASSERT_EQ(row.ColumnCount(), 7);
    QStringList captions, values;
    QList<uint32_t> styles;
    QList<int> priorities;
    for (int i = 0; i < row.ColumnCount(); ++i) {
        captions << row.Columns(i);
        // Value and style are paired as a grid cell would pair them, because the style decides how
        // the value turns into text: 0.3025 becomes "30.25%" only with the percent style.
        TECSValue cell{row.Values(i), row.ColumnStyle(i)};
        values << cell.ToText();
        styles << row.ColumnStyle(i);
        priorities << row.ColumnsPriority(i);
    }
    EXPECT_EQ(captions, (QStringList{u"分组字段"_qs, u"计数"_qs, u"值0"_qs, u"值1"_qs, u"值2"_qs, u"值3"_qs, u"值4"_qs}));
    EXPECT_EQ(values, (QStringList{u"甲"_qs, u"3"_qs, u"60.50"_qs, u"2015-07-01"_qs, u"2"_qs, u"未授权查看"_qs,
                                   u"30.25%"_qs}));
    EXPECT_EQ(styles, (QList<uint32_t>{ecsText, 0x40008001u, ecsCurrency, ecsDate, ecsNumber, ecsNumber,
                                       ecsNumber | ecsPercent}));
    // The key, the count and the first aggregate get priority 0, every later aggregate -1.
    EXPECT_EQ(priorities, (QList<int>{0, 0, 0, -1, -1, -1, -1}));
    EXPECT_EQ(row.RichValue(1, 1).ToString(),
              u"甲: 3条\r\n值0: 60.50\r\n值1: 2015-07-01\r\n值2: 2\r\n值3: 未授权查看\r\n值4: 30.25%"_qs);

    // Rows that name no expressions are summed as money; rows without values give two columns.
    TCatalogRow<QString> plain(nullptr, SmallGroup());
    // Column 4 is value 2, which holds texts; without expressions it is still styled as money,
    // since the style does not look at the values.
    EXPECT_EQ(plain.ColumnStyle(4), ecsCurrency);
    // Column 5 is value 3: 100 + 50 + 50 = 200.
    EXPECT_EQ(plain.Values(5), Variant(Currency(200)));
    TCatalogPart<QString> bare;
    // An object that offers no values still counts as a row, so the group has a count of 1 and
    // nothing to aggregate.
    bare.AddRow(Ref<IInterface>(MakeRef<TLifeObject>()));
    TCatalogRow<QString> counted(nullptr, bare);
    EXPECT_EQ(counted.ColumnCount(), 2);
    EXPECT_EQ(counted.Values(1), Variant(1));
}

TEST(TCatalogRow, CountLinkOpensJustTheGroupsRows) {
    TFakeClock clock;
    const TCatalogPart<QString> group = SmallGroup();
    const Ref<TFilterViewByGridViewCollection> source = MakeRef<TFilterViewByGridViewCollection>();
    source->FTitle = u"出库单"_qs;
    TCatalogRow<QString> row(Ref<IInterface>(static_cast<IViewElement2*>(source.get())), group);
    // The same column gives the hint text when asked with 1 and the linked list when asked with
    // 0x8000. This Ref must stay in scope, as the raw pointer taken from it below does not keep
    // the list alive.
    const Ref<IInterface> target = row.RichValue(1, 0x8000).ToInterface();
    auto* list = dynamic_cast<TFilterByCellViewCollection*>(target.get());
    ASSERT_TRUE(list);
    // The filter is the group's label with "=" before it.
    EXPECT_EQ(list->FilterStr, u"=甲"_qs);
    // The cast takes the same route as the one that passed the source to the row, so the two
    // addresses can be compared.
    EXPECT_EQ(list->FNavtiveElement.get(), static_cast<IInterface*>(static_cast<IViewElement2*>(source.get())));
    ASSERT_EQ(list->GetElements()->Count(), 3);
    // Compares addresses, not contents: the list must hold the group's own row objects in their
    // order, not copies.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(list->GetElements()->Get(i).get(), group.Rows[size_t(i)].Row.get());
}

} // namespace
