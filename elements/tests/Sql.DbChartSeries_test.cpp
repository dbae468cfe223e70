// Chart points: labels by day, month, year and key, the columns they show as rows, filling
// from result rows (a Null month changes nothing), the one series, and a chart that goes while
// its points stay.
#include "elements/Sql.DbChartSeries.h"

#include "accountbook/tests/TestAccountBook.h"
#include "core/DateTime.h"
#include "core/velm.ECS.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// A chart of key points whose links open the chart itself.
class TKeyChart : public TDbChartSeries {
public:
    // Hands back the same reference that goes into the element list, so a caller can hold a point
    // after the chart has dropped its own.
    Ref<IInterface> AddPoint(const QList<Variant>& Row) {
        Ref<TKeyValueElement> point = MakeRef<TKeyValueElement>();
        point->Detail.KEYFunc = [](const QString& Key) { return u"客户"_qs + Key; };
        // The lambda captures a bare this, not a counted reference: the chart holds its points, so
        // a counted one would close a cycle and the chart would never go. The cast names one base,
        // because the test compares this exact interface pointer.
        point->Detail.LinkFunc = [this](const QString&) { return Ref<IInterface>(static_cast<IChartSeriesElement*>(this)); };
        const Ref<IInterface> made = FillPoint(point, Row);
        GetElements()->Add(made);
        return made;
    }
    QString ElementType() override { return u"入库单"_qs; }

protected:
    Ref<IInterface> VarArryToElement(const QList<Variant>& Row, int) override { return AddPoint(Row); }
    // No query is needed, as the test adds its point by hand through AddPoint.
    QString ReadSql() override { return {}; }
};

TEST(ChartPoints, LabelsColumnsAndTheOneSeries) {
    TDayValueElement monday, sunday;
    // For a day point, index 0 takes the whole date, which comes back as three columns: 2015, 7
    // and 20. Index 1 is the count, set for Monday alone, so Sunday's stays at 0.0.
    monday.Set_Value(0, Variant(EncodeDate(2015, 7, 20)));
    sunday.Set_Value(0, Variant(EncodeDate(2015, 7, 19)));
    monday.Set_Value(1, Variant(3));
    TMonthValueElement month;
    month.Set_Value(0, Variant(2015));
    month.Set_Value(1, Variant(7));
    // This Null follows a 7 at the same index, so the label must still read 7月 and the month
    // column 7.
    month.Set_Value(1, Variant::Null());
    month.Set_Value(2, Variant(12));
    TYearValueElement year;
    year.Set_Value(0, Variant(2015));
    year.Set_Value(1, Variant::Null());
    // The loop indexes titles and values up to columns, so each list needs at least that many
    // entries. Counts are written as doubles: the 3 set above is expected as 3.0.
    const struct {
        const char* name;
        TChartPointElement* point;
        QString label;
        int columns;
        QStringList titles;
        QList<Variant> values;
    } rows[] = {
        {"a Monday", &monday, u"20一"_qs, 4, {u"年度"_qs, u"月"_qs, u"日"_qs, u"计数"_qs}, {Variant(2015), Variant(7), Variant(20), Variant(3.0)}},
        {"a Sunday", &sunday, u"19日"_qs, 4, {u"年度"_qs, u"月"_qs, u"日"_qs, u"计数"_qs}, {Variant(2015), Variant(7), Variant(19), Variant(0.0)}},
        {"a month keeps its month over Null", &month, u"7月"_qs, 3, {u"年度"_qs, u"月"_qs, u"计数"_qs}, {Variant(2015), Variant(7), Variant(12.0)}},
        {"a year", &year, u"2015年"_qs, 3, {u"年度"_qs, u"计数"_qs, QString()}, {Variant(2015), Variant(0.0), Variant(QString())}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.point->Get_Label(), row.label);
        EXPECT_EQ(row.point->ColumnCount(), row.columns);
        for (int i = 0; i < row.columns; ++i) {
            EXPECT_EQ(row.point->Columns(i), row.titles[i]);
            EXPECT_EQ(row.point->Values(i), row.values[i]);
            // A column with an empty title, such as the year's third, has priority -1, just like
            // an index past the end.
            EXPECT_EQ(row.point->ColumnsPriority(i), row.titles[i].isEmpty() ? -1 : 0);
        }
        EXPECT_EQ(row.point->ColumnsPriority(row.columns), -1);
        EXPECT_EQ(row.point->Columns(row.columns), QString());
        EXPECT_EQ(row.point->IID(), GUID_NULL);
        EXPECT_EQ(row.point->Get_SeriesCount(), 1);
        // Index 1 lies past the single series and gives 0, even for Monday with its count of 3.
        EXPECT_EQ(row.point->Get_Value(1), 0);
        EXPECT_FALSE(row.point->Get_LinkElement(0)) << "no link function";
    }
    EXPECT_EQ(monday.ColumnStyle(3), ecsNumber);
    EXPECT_EQ(monday.ColumnStyle(0), ecsText);
}

TEST(ChartPoints, AKeyShowsItsTextAndTheChartGoesWhileItsPointsStay) {
    TProgramScope program;
    // Declared outside the inner block so that the point outlives the chart.
    Ref<IInterface> kept;
    {
        Ref<TKeyChart> chart = MakeRef<TKeyChart>();
        // The row holds the key, then the count: K1 becomes 客户K1 through KEYFunc, and 5 is the
        // value of series 0.
        kept = chart->AddPoint({Variant(u"K1"_qs), Variant(5)});
        const Ref<IMutiChartListItem> point = Supports<IMutiChartListItem>(kept);
        // Stops the test here on a failed query, since the lines below dereference point.
        ASSERT_TRUE(point);
        EXPECT_EQ(point->Get_Label(), u"客户K1"_qs);
        EXPECT_EQ(point->Get_SeriesHint(0), u"客户K1"_qs);
        EXPECT_EQ(point->Get_SeriesTitle(0), u"入库单"_qs);
        EXPECT_EQ(Supports<IPriorityListItem>(kept)->Values(0), Variant(u"客户K1"_qs)) << "the key's text, not the key";
        EXPECT_EQ(point->Get_Value(0), 5);
        EXPECT_EQ(point->Get_LinkElement(0).get(), static_cast<IInterface*>(static_cast<IChartSeriesElement*>(chart.get())));
        EXPECT_FALSE(point->Get_LinkElement(1));
        EXPECT_EQ(chart->ViewBy(), 5);
        EXPECT_EQ(chart->TypeName(), u"图表"_qs);
    }
    // The chart went with its last reference: its points did not keep it, and no longer reach it.
    EXPECT_FALSE(Supports<IMutiChartListItem>(kept)->Get_LinkElement(0));
}

} // namespace
