// The count charts of dated rows: queries, captions, drill-downs and navigation bars.
#include "elements/Sql.DbElementChart.h"

#include "accountbook/Velm.Navbar.Maker.h"
#include "accountbook/velm.SqlMaker.h"
#include "core/SysUtils.h"
#include "core/uCommFunc.h"
#include "elements/Sql.EmCollections.Builder.h"

#include <map>

namespace kv {

namespace {

// The statistic chosen per kind of rows, for the life of the process.
std::map<TGUID, int>& StatisticsChoices() {
    // Built on the first call and shared from then on: Statistics hands every chart a pointer to
    // this one map.
    static std::map<TGUID, int> choices;
    return choices;
}

} // namespace

// ---- TDBElementChart

bool TDBElementChart::Get_CatalogConvert(Ref<ICatalogConvert>& Catalog) {
    // The convert itself tells whether it is narrowed: when it does not offer ICatalogConvert,
    // Catalog is left null and the answer is false.
    Catalog = Supports<ICatalogConvert>(FElementConvert);
    return bool(Catalog);
}

TChartStatistics TDBElementChart::Statistics() {
    // The type GUID is the key into the shared map, so charts of one kind meet at the same entry
    // whatever year or month they show.
    return TChartStatistics{Supports<IStatisticsConvert>(FElementConvert), &StatisticsChoices(),
                            FElementConvert->Get_TypeIID()};
}

QString TDBElementChart::CatalogCaption(const QString& Caption) {
    Ref<ICatalogConvert> catalog;
    return Get_CatalogConvert(catalog) ? catalog->Get_CatalogDesc() + u"."_qs + Caption : Caption;
}

QString TDBElementChart::RangeWhere(const TBetweenAnd& Range) {
    // The date condition is written by the connection's own SQL maker over the convert's date
    // column; without a catalog the second condition is an empty string.
    const QString between =
        Get_SqlDataConn()->Get_SqlMaker()->BetweenSql(FElementConvert->Get_DateField(), Range);
    Ref<ICatalogConvert> catalog;
    return TVelmSqlMaker::buildAndWherSql(
        {between, Get_CatalogConvert(catalog) ? catalog->Get_CatalogSql() : QString()});
}

// Fills the placeholders by position, 0 for the date column and 1 for the measure. With a date
// column D and the measure COUNT(*), "YEAR(%0:s) as Y ,%1:s" becomes "YEAR(D) as Y ,COUNT(*)".
// Where is passed on unfilled, so it must arrive complete, and a percent sign in a condition is
// not taken for a placeholder.
QString TDBElementChart::GroupedSql(const QString& Fields, const QString& Where, const QString& GroupBy,
                                    const QString& OrderBy) {
    const Variant date(FElementConvert->Get_DateField()), measure(StatisticSql());
    const auto fill = [&](const QString& Text) { return Format(Text, {date, measure}); };
    return TVelmSqlMaker::SelectgroupSql(fill(Fields), Get_TbName(), Where, fill(GroupBy), fill(OrderBy));
}

TElementCollectionBuilder TDBElementChart::LinkBuilder() {
    // The convert carries its catalog along, so what is opened from a narrowed chart works on the
    // same catalog.
    return TElementCollectionBuilder{GUID_NULL, FElementConvert, Get_AccountBook()};
}

namespace {

// The kind's manager: its type GUID resolved through the book when followed.
TLinkValue KindHome(const Ref<ISqlAccountBookElement>& Book, IDateMarshalConvert* Convert) {
    // The GUID text is taken now and captured by value with the book, so following the link later
    // needs neither the chart nor the convert.
    const QString path = Convert->Get_TypeIID().ToString();
    return MakeLink(QString(), [Book, path] { return Book->QuerySyntaxObject(path); });
}

} // namespace

// ---- TYElementChart

TYElementChart::TYElementChart() {
    SetRandomUniqueIID();
}

QString TYElementChart::Caption() {
    return CatalogCaption(Format(u"%s 年度计数图表", {ElementType()}));
}

// There is no date range here: the groups span all years, and only a catalog narrows the rows.
QString TYElementChart::ReadSql() {
    Ref<ICatalogConvert> catalog;
    QString where = Get_CatalogConvert(catalog) ? catalog->Get_CatalogSql() : QString();
    // A catalog without a condition narrows nothing; a blank where text is no query.
    if (where.trimmed().isEmpty()) where = u"1=1"_qs;
    return GroupedSql(u"YEAR(%0:s) as Y ,%1:s"_qs, where, u"YEAR(%0:s)"_qs, u"YEAR(%0:s) asc"_qs);
}

Ref<IInterface> TYElementChart::VarArryToElement(const QList<Variant>& ArrList, int) {
    const Ref<TYearValueElement> point = MakeRef<TYearValueElement>();
    // The point calls back through a bare pointer to this chart, so its link may be followed only
    // while the chart lives. The same holds for the month and day points.
    point->Detail.LinkFunc = [this](int Y) { return Query_LinkElement(Y); };
    return FillPoint(point, ArrList);
}

Ref<IInterface> TYElementChart::Query_LinkElement(int Y) {
    return LinkBuilder().CreateYMChart(Y);
}

int TYElementChart::Init_NavBars(IInterfaceList* Navlinks) {
    const TElementCollectionBuilder builder = LinkBuilder();
    THistroyChartNavBarMaker m;
    m.VHomePage = KindHome(builder.AccountBook, FElementConvert.get());
    // The link holds its own copy of the builder and so does not depend on this chart. All years
    // is the top level, hence no parent chart is set.
    m.VList = MakeLink(QString(), [builder] { return builder.CreateAllRow(); });
    return m.Make(Navlinks);
}

// ---- TYMElementChart

TYMElementChart::TYMElementChart(int Y) : FY(Y) {
    SetRandomUniqueIID();
}

// For FY 2024 and a kind X this gives "2024年 X 月度计数图表"; a catalog described as A puts "A." in
// front.
QString TYMElementChart::Caption() {
    return CatalogCaption(Format(u"%d年 %s 月度计数图表", {FY, ElementType()}));
}

QString TYMElementChart::ReadSql() {
    // Y is the same in every row, as the range covers FY alone, but it is selected because a
    // point's link needs both year and month. For the same reason ordering by month is enough.
    return GroupedSql(u"YEAR(%0:s) as Y ,Month(%0:s) as M,%1:s"_qs, RangeWhere(YearBetweenAnd(FY)),
                      u"YEAR(%0:s),Month(%0:s)"_qs, u"MONTH(%0:s) asc"_qs);
}

Ref<IInterface> TYMElementChart::VarArryToElement(const QList<Variant>& ArrList, int) {
    const Ref<TMonthValueElement> point = MakeRef<TMonthValueElement>();
    point->Detail.LinkFunc = [this](int Y, int M) { return Query_LinkElement(Y, M); };
    return FillPoint(point, ArrList);
}

Ref<IInterface> TYMElementChart::Query_LinkElement(int Y, int M) {
    return LinkBuilder().CreateYMDChart(Y, M);
}

int TYMElementChart::Init_NavBars(IInterfaceList* Navlinks) {
    const TElementCollectionBuilder builder = LinkBuilder();
    TYearChartNavBarMaker m;
    m.Year = FY;
    m.SpecalYearFunc = [builder](int Year) { return builder.CreateYMChart(Year); };
    // A local copy lets the lambda capture the number by value; naming FY inside it would capture
    // this and tie the link to the chart's life.
    const int year = FY;
    m.VList = MakeLink(QString(), [builder, year] { return builder.CreateYearRange(year); });
    m.VParentChart = MakeLink(QString(), [builder] { return builder.CreateYChart(); });
    return m.Make(Navlinks);
}

// ---- TYMDElementChart

TYMDElementChart::TYMDElementChart(int Y, int M) : FY(Y), FM(M) {
    SetRandomUniqueIID();
}

QString TYMDElementChart::Caption() {
    return CatalogCaption(Format(u"%d年%d月 %s 日度计数图表", {FY, FM, ElementType()}));
}

// The column named M holds a whole date here, not a month number, which is why the point's link
// takes a TDateTime.
QString TYMDElementChart::ReadSql() {
    // One group per calendar day: the book's DateValue gives the day at midnight.
    return GroupedSql(u"DateValue(%0:s) as M,%1:s"_qs, RangeWhere(MonthBetweenAnd(FY, FM)),
                      u"DateValue(%0:s)"_qs, u"DateValue(%0:s) asc"_qs);
}

Ref<IInterface> TYMDElementChart::VarArryToElement(const QList<Variant>& ArrList, int) {
    const Ref<TDayValueElement> point = MakeRef<TDayValueElement>();
    point->Detail.LinkFunc = [this](TDateTime Day) { return Query_LinkElement(Day); };
    return FillPoint(point, ArrList);
}

Ref<IInterface> TYMDElementChart::Query_LinkElement(TDateTime Day) {
    // The drill-down ends here: a day opens a list of rows and no further chart.
    return LinkBuilder().CreateDayRange(Day);
}

int TYMDElementChart::Init_NavBars(IInterfaceList* Navlinks) {
    const TElementCollectionBuilder builder = LinkBuilder();
    TMonthChartNavBarMaker m;
    m.Year = FY;
    m.Month = FM;
    m.SpecalMonthFunc = [builder](int Year, int Month) { return builder.CreateYMDChart(Year, Month); };
    const int year = FY, month = FM;
    m.VList = MakeLink(QString(), [builder, year, month] { return builder.CreateMonthRange(year, month); });
    // One level up from a month is the chart of its year, so only the year is captured.
    m.VParentChart = MakeLink(QString(), [builder, year] { return builder.CreateYMChart(year); });
    return m.Make(Navlinks);
}

} // namespace kv
