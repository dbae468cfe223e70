// Count charts of dated rows on a real book: queries and captions with and without a catalog,
// the day chart's one bar per calendar day whatever the time of day, the drill-down from a year
// to the rows of one day, and the year dialog's month chart.
#include "elements/Sql.DbElementChart.h"

#include "TestChart.h"
#include "TestVoucher.h"
#include "core/UIService.h"
#include "elements/Sql.Collections.DateMarshal.h"
#include "elements/Sql.EmCollections.Builder.h"

#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

const TGUID LineTypeIID = TGUID::FromLiteral("{5E0B7C41-93A2-4D6F-8B15-C2A9E4D07F63}");

// A row knows only its number and has no key, so the tests tell rows apart by their caption.
class TLineRow : public TInterfacedElement, public virtual IElement {
public:
    explicit TLineRow(QString SN) : FSN(std::move(SN)) {}
    TGUID IID() override { return GUID_NULL; }
    QString Caption() override { return FSN; }
    QString Hint() override { return {}; }
    QString TypeName() override { return {}; }

private:
    QString FSN;
};

// The in-store rows as dated lines ranged by their entry time; a catalog when Desc is set.
class TLineConvert : public TLifeObject, public virtual IDateMarshalConvert, public virtual ICatalogConvert {
public:
    QString Desc;
    QString Condition = u"Status=0"_qs;
    QString ElementType() override { return u"配件入库清单"_qs; }
    // Row[0] is the first field of Get_FdList, which names SN alone; a field put before it there
    // would have to be followed here.
    Ref<IInterface> VarArryToElement(const QList<Variant>& Row, int) override {
        return MakeRef<TLineRow>(Row[0].ToString());
    }
    QString Get_FdList() override { return u"SN"_qs; }
    QString Get_TbName() override { return u"V_InStoreRoom"_qs; }
    TGUID Get_TypeIID() override { return LineTypeIID; }
    QString Get_DateField() override { return u"EstablishTime"_qs; }
    // Reaches a query only while the catalog face is offered, so the default "Status=0" stays out
    // of the SQL as long as Desc is empty.
    QString Get_CatalogSql() override { return Condition; }
    QString Get_CatalogDesc() override { return Desc; }
    Ref<IInterface> Get_CatalogLink() override { return {}; }
    QString Get_CatalogLinkName() override { return {}; }
    TGUID Get_CatalogManagerIID() override { return GUID_NULL; }
    // The class inherits ICatalogConvert, so the base would offer it at all times. Refusing it
    // while Desc is empty lets one object be tested as a plain convert first and as a catalog
    // later, without building a new Builder.
    HRESULT QueryInterface(const TGUID& IID, Ref<IInterface>& Out) override {
        if (IID == ICatalogConvert::InterfaceIID && Desc.isEmpty()) return E_NOINTERFACE;
        return TLifeObject::QueryInterface(IID, Out);
    }
};

// The order of the members matters: Program is opened from File, and Builder takes Convert and
// Program.Book, so each has to be declared after what it uses.
struct TElementChartTest : ::testing::Test {
    TVoucherFile File;
    TVoucherFile::TOpened Program = File.Open();
    Ref<TLineConvert> Convert = MakeRef<TLineConvert>();
    TElementCollectionBuilder Builder{GUID_NULL, Convert, Program.Book};

    TElementChartTest() { TestApp(); }
    // The charts range and group by EstablishTime, so the time the row was entered with is
    // replaced by the given one. Time is put between # signs as a date literal, in the form
    // "2015-07-20 08:00:00".
    void Add(const QString& SN, const QString& Time) {
        const TGUID iid = AddInStore(*Program.Conn, SN, 0);
        Program.Conn->ExecuteBatchSql(
            Format(u"update V_InStoreRoom set EstablishTime=#%s# where IID=%s;", {Time, G(iid)}));
    }
    // The result is not owned. On a chart made within the expression, as in
    // Chart(Builder.CreateYChart())->ReadSql(), it is valid only until that expression ends.
    static TDBElementChart* Chart(const Ref<IInterface>& E) {
        return dynamic_cast<TDBElementChart*>(E.get());
    }
};

} // namespace

TEST_F(TElementChartTest, QueriesAndCaptions) {
    const QString from = u" From V_InStoreRoom Where "_qs;
    // The year chart has no date range and the convert is no catalog yet, so "1=1" fills the where
    // part.
    EXPECT_EQ(Chart(Builder.CreateYChart())->ReadSql(),
              u"select YEAR(EstablishTime) as Y ,Count(1)"_qs + from +
                  u"1=1 group by YEAR(EstablishTime) order by YEAR(EstablishTime) asc;"_qs);
    EXPECT_EQ(Chart(Builder.CreateYChart())->Caption(), u"配件入库清单 年度计数图表"_qs);
    // "between" includes both ends, so the range stops at the last millisecond of 31 July: a row
    // in the month's last second counts, one at midnight of 1 August does not. DateValue drops the
    // time of day, which makes one group of a day's rows.
    EXPECT_EQ(Chart(Builder.CreateYMDChart(2015, 7))->ReadSql(),
              u"select DateValue(EstablishTime) as M,Count(1)"_qs + from +
                  u"(EstablishTime between #2015-07-01 00:00:00# and #2015-07-31 23:59:59.999#) group by "
                  u"DateValue(EstablishTime) order by DateValue(EstablishTime) asc;"_qs);
    EXPECT_EQ(Chart(Builder.CreateYMDChart(2015, 7))->Caption(), u"2015年7月 配件入库清单 日度计数图表"_qs);

    // From here the convert answers as a catalog: its description leads the captions and its
    // condition joins the queries.
    Convert->Desc = u"A"_qs;
    const Ref<IInterface> month = Builder.CreateYMChart(2015);
    EXPECT_EQ(Chart(month)->Caption(), u"A.2015年 配件入库清单 月度计数图表"_qs);
    EXPECT_EQ(Chart(month)->Hint(), Chart(month)->Caption());
    // The range and the catalog's condition are each bracketed when joined. The year chart below
    // has only the condition, and there it stands without brackets.
    EXPECT_EQ(Chart(month)->ReadSql(),
              u"select YEAR(EstablishTime) as Y ,Month(EstablishTime) as M,Count(1)"_qs + from +
                  u"(EstablishTime between #2015-01-01 00:00:00# and #2015-12-31 23:59:59.999#) and (Status=0) "
                  u"group by "
                  u"YEAR(EstablishTime),Month(EstablishTime) order by MONTH(EstablishTime) asc;"_qs);
    EXPECT_EQ(Chart(Builder.CreateYChart())->ReadSql(),
              u"select YEAR(EstablishTime) as Y ,Count(1)"_qs + from +
                  u"Status=0 group by YEAR(EstablishTime) order by YEAR(EstablishTime) asc;"_qs);
    // A catalog without a condition narrows nothing, and the query keeps a where text.
    Convert->Condition.clear();
    EXPECT_EQ(Chart(Builder.CreateYChart())->ReadSql(),
              u"select YEAR(EstablishTime) as Y ,Count(1)"_qs + from +
                  u"1=1 group by YEAR(EstablishTime) order by YEAR(EstablishTime) asc;"_qs);
    // The convert offers no statistics, so the count is 0, and asking for the caption at index 0
    // gives an empty text, not an error.
    EXPECT_EQ(Chart(month)->Get_StatisticsCount(), 0);
    EXPECT_EQ(Chart(month)->Get_StatisticsCaption(0), QString());
}

TEST_F(TElementChartTest, DaysAreCalendarDaysAndLeadToThatDaysRows) {
    // The times sit on the edges of a day: rows 2 and 3 share 20 July, one of them in its last
    // second, and row 4 starts 21 July at midnight.
    Add(u"1"_qs, u"2014-03-01 10:00:00"_qs);
    Add(u"2"_qs, u"2015-07-20 08:00:00"_qs);
    Add(u"3"_qs, u"2015-07-20 23:59:59"_qs);
    Add(u"4"_qs, u"2015-07-21 00:00:00"_qs);
    Add(u"5"_qs, u"2015-09-01 12:00:00"_qs);

    const Ref<IInterface> years = Builder.CreateYChart();
    EXPECT_EQ(ChartPoints(years), QStringList({u"2014年=1"_qs, u"2015年=4"_qs}));
    // Points are counted from 0, so 1 is the year 2015. Months without rows get no point, which is
    // why September follows July directly.
    const Ref<IInterface> months = ClickPoint(years, 1);
    EXPECT_EQ(ChartPoints(months), QStringList({u"7月=3"_qs, u"9月=1"_qs}));
    const Ref<IInterface> days = ClickPoint(months, 0);
    EXPECT_EQ(Chart(days)->Caption(), u"2015年7月 配件入库清单 日度计数图表"_qs);
    // A label is the day of the month with its weekday: 20 July 2015 was a Monday, the 21st a
    // Tuesday.
    EXPECT_EQ(ChartPoints(days), QStringList({u"20一=2"_qs, u"21二=1"_qs}));
    const Ref<IInterface> day = ClickPoint(days, 0);
    auto* list = dynamic_cast<TOvDbElementCollection*>(day.get());
    ASSERT_EQ(list->Refresh(), S_OK);
    QStringList sns;
    for (int i = 0; i < list->GetElements()->Count(); ++i)
        sns << Supports<IElement>(list->GetElements()->Get(i))->Caption();
    // Sorted because only the set of rows matters here: both rows of the 20th, without row 4 from
    // the following midnight.
    sns.sort();
    EXPECT_EQ(sns, QStringList({u"2"_qs, u"3"_qs}));

    Ref<IInterfaceList> bar;
    EXPECT_EQ(NavBarText(months, &bar), u"[上级]|[<]|[2015年 明细]|透视|[>]"_qs);
    // Counted from 0 over all five parts of the bar, 4 is the step to the next year. It leads to
    // 2016 although that year has no rows.
    EXPECT_EQ(Chart(FollowNavLink(bar, 4))->Caption(), u"2016年 配件入库清单 月度计数图表"_qs);
    // The all-rows list opens the all-years chart.
    NavBarText(Builder.CreateAllRow(), &bar);
    EXPECT_EQ(Chart(FollowNavLink(bar, bar->Count() - 1))->Caption(), u"配件入库清单 年度计数图表"_qs);
}

TEST_F(TElementChartTest, YearDialogGivesTheMonthChart) {
    TScriptedUIService ui;
    const Ref<IInterface> view = Builder.CreateQueryDateRangeView();
    auto* query = dynamic_cast<TQueryDateRangeOvParamElementView*>(view.get());
    // The answer has to be in place before ShowParamDialog, which runs it on the open dialog. The
    // cast to a reference throws if a different dialog comes up.
    ui.AnswerDialog([](QDialog& d) {
        auto& fm = dynamic_cast<TFmSelectYearwithViewType&>(d);
        fm.Set_Year(2015);
        // The kind of view is chosen before OK is clicked, as the result is made from what the
        // dialog held when it was accepted.
        fm.ViewChart->click();
        fm.BtOK->click();
    });
    ASSERT_EQ(query->ShowParamDialog(), 0);
    Ref<IInterface> result;
    ASSERT_EQ(query->Get_ResultElement(result), S_OK);
    EXPECT_EQ(Chart(result)->Caption(), u"2015年 配件入库清单 月度计数图表"_qs);
}
