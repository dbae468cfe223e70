// The voucher charts: queries, captions, drill-downs and navigation bars.
#include "elements/Sql.DbVoucherChart.h"

#include "accountbook/Velm.Navbar.Maker.h"
#include "accountbook/velm.SqlMaker.h"
#include "core/SysUtils.h"
#include "core/Velm.DateRange.h"
#include "core/uCommFunc.h"
#include "elements/Sql.VrCollections.Builder.h"

#include <map>

namespace kv {

namespace {

// The statistic chosen per voucher kind, for the life of the process.
std::map<TGUID, int>& StatisticsChoices() {
    // Created on the first call and kept until the process ends, so the pointer that Statistics()
    // hands out stays valid for as long as a chart can use it.
    static std::map<TGUID, int> choices;
    return choices;
}

// The cast to IViewElement2 fixes the base through which the chart is turned into an IInterface,
// whatever else it inherits.
template <class T> Ref<IInterface> AsView(const Ref<T>& Chart) {
    return Ref<IInterface>(static_cast<IViewElement2*>(Chart.get()));
}

} // namespace

// ---- TDBVoucherChart

QString TDBVoucherChart::ElementType() {
    // The lookup goes by the convert's type GUID and is repeated on each call. FVoucherConvert is
    // used without a null test and no constructor here sets it, so whoever makes a chart has to
    // set it before asking for a name, caption or query.
    return Get_AccountBook()->Get_DataBaseModel()->Get_VrName(FVoucherConvert->Get_VTypeIID());
}

QString TDBVoucherChart::Get_TbName() {
    return Get_AccountBook()->Get_DataBaseModel()->Get_VrTbName(FVoucherConvert->Get_VTypeIID());
}

// Catalog is overwritten in both cases: false means it is now null, so a caller may use it only
// after true.
bool TDBVoucherChart::Get_CatalogConvert(Ref<ICatalogConvert>& Catalog) {
    Catalog = Supports<ICatalogConvert>(FVoucherConvert);
    return bool(Catalog);
}

// False means that no extra condition applies: either the chart covers the full range or the book
// has none to give. Its tests match those of TryQuery_RangeDesc, so the caption can name the same
// restriction that the query applies; change both together.
bool TDBVoucherChart::TryQuery_ExtwhereSubSql(QString& subSql) {
    if (bAllRange) return false;
    const Ref<IOVAccountBookElement> book = Supports<IOVAccountBookElement>(Get_AccountBook());
    return book && book->Get_Reserved1(FVoucherConvert->Get_VTypeIID(), subSql);
}

bool TDBVoucherChart::TryQuery_RangeDesc(QString& RangeDesc) {
    if (bAllRange) return false;
    const Ref<IOVAccountBookElement> book = Supports<IOVAccountBookElement>(Get_AccountBook());
    return book && book->Get_Reserved2(FVoucherConvert->Get_VTypeIID(), RangeDesc);
}

// Convert is null when the voucher convert offers no statistics, so test it before using Caption
// or Index, as StatisticCaption does. The map is passed by address, which lets a choice made
// through one chart reach the others of the same type GUID.
TChartStatistics TDBVoucherChart::Statistics() {
    return TChartStatistics{Supports<IStatisticsConvert>(FVoucherConvert), &StatisticsChoices(),
                            FVoucherConvert->Get_VTypeIID()};
}

QString TDBVoucherChart::StatisticCaption() {
    const TChartStatistics statistics = Statistics();
    return statistics.Convert ? statistics.Caption(statistics.Index()) : u"计数"_qs;
}

QString TDBVoucherChart::CatalogDesc() {
    Ref<ICatalogConvert> catalog;
    return Get_CatalogConvert(catalog) ? catalog->Get_CatalogDesc() : QString();
}

// The date charts (through DateGroupedSql) and the group charts both take their condition from
// here, so they count the same vouchers. DateCondition arrives empty from the charts over all
// dates, so buildAndWherSql has to cope with an empty part.
QString TDBVoucherChart::Where(const QString& DateCondition) {
    QStringList parts{TVrSqlMaker::SubWhere_NormalStatusVr(), DateCondition};
    Ref<ICatalogConvert> catalog;
    if (Get_CatalogConvert(catalog)) parts << catalog->Get_CatalogSql();
    QString extra;
    if (TryQuery_ExtwhereSubSql(extra)) parts << extra;
    return TVelmSqlMaker::buildAndWherSql(parts);
}

QString TDBVoucherChart::VrDateBetween(const TBetweenAnd& Range) {
    return Get_SqlDataConn()->Get_SqlMaker()->BetweenSql(u"VrDate"_qs, Range);
}

// Fields is a format text whose one %s takes the statistic's expression: "VrDate as D,%s" gives
// the date column first and the measured value last. A literal percent sign in Fields would be
// read as a placeholder.
QString TDBVoucherChart::DateGroupedSql(const QString& Fields, const QString& DateCondition,
                                        const QString& GroupBy, const QString& OrderBy) {
    return TVelmSqlMaker::SelectgroupSql(Format(Fields, {StatisticSql()}), Get_TbName(), Where(DateCondition),
                                         GroupBy, OrderBy);
}

// The navigation links capture a copy of this builder. It refers to the convert and the book, not
// to the chart, so a link made from it alone does not need the chart.
TVrCollectionBuilder TDBVoucherChart::LinkBuilder() {
    return TVrCollectionBuilder{GUID_NULL, FVoucherConvert, Get_AccountBook()};
}

// The GUID is drawn on each call, so two clicks on the same bar open elements with different
// identities.
TVrCollectionBuilder TDBVoucherChart::DrillBuilder() {
    return TVrCollectionBuilder{CreateRandomGUID(), FVoucherConvert, Get_AccountBook()};
}

namespace {

// The home link of a chart: the catalog's own element when narrowed, else the kind's manager.
TLinkValue VoucherHome(TDBVoucherChart* Chart, const TVrCollectionBuilder& Builder) {
    Ref<ICatalogConvert> catalog;
    if (Chart->Get_CatalogConvert(catalog)) {
        TLinkValue home;
        home.FLable = catalog->Get_CatalogLinkName();
        // A catalog may have no link of its own; the home entry then carries its label and no
        // target.
        if (const Ref<IInterface> link = catalog->Get_CatalogLink()) home.Assign(link);
        return home;
    }
    // The GUID text and the book are taken now and captured by value, while QuerySyntaxObject runs
    // when the link is followed.
    const QString path = Builder.VoucherConvert->Get_VTypeIID().ToString();
    const Ref<ISqlAccountBookElement> book = Builder.AccountBook;
    return MakeLink(Chart->ElementType(), [book, path] { return book->QuerySyntaxObject(path); });
}

// The trailing space separates the kind from the statistic that callers append. Date "2024年", Desc
// "A" and ET "X" give "2024年 [A] X "; an empty Desc drops the brackets and gives "2024年 X ".
QString DatedCaption(const QString& Date, const QString& Desc, const QString& ET) {
    return Desc.isEmpty() ? Format(u"%s %s ", {Date, ET}) : Format(u"%s [%s] %s ", {Date, Desc, ET});
}

} // namespace

// ---- TYVoucherChart

TYVoucherChart::TYVoucherChart() {
    SetRandomUniqueIID();
}

// Prefixes are put in front one after the other, so the last one added comes first: range "B",
// catalog "A" and kind "X" give "A.B.X 年度计数图表" when no statistic is on offer.
QString TYVoucherChart::Caption() {
    QString text = Format(u"%s 年度%s图表", {ElementType(), StatisticCaption()});
    QString range;
    if (TryQuery_RangeDesc(range)) text = range + u"."_qs + text;
    Ref<ICatalogConvert> catalog;
    if (Get_CatalogConvert(catalog)) text = catalog->Get_CatalogDesc() + u"."_qs + text;
    return text;
}

// The empty date condition lets all years in. The grouping repeats the expression YEAR(VrDate)
// instead of using the alias Y.
QString TYVoucherChart::ReadSql() {
    return DateGroupedSql(u"YEAR(VrDate) as Y ,%s"_qs, QString(), u"YEAR(VrDate)"_qs, u"YEAR(VrDate) asc"_qs);
}

Ref<IInterface> TYVoucherChart::VarArryToElement(const QList<Variant>& ArrList, int) {
    const Ref<TYearValueElement> point = MakeRef<TYearValueElement>();
    // LinkFunc captures the chart itself, so a point can open its link only while the chart
    // exists. The other date charts do the same.
    point->Detail.LinkFunc = [this](int Y) { return Query_LinkElement(Y); };
    return FillPoint(point, ArrList);
}

// bAllRange is handed on, so the month chart applies or skips the book's extra condition just as
// this chart does.
Ref<IInterface> TYVoucherChart::Query_LinkElement(int Y) {
    return DrillBuilder().CreateYMChart(Y, bAllRange);
}

int TYVoucherChart::Init_NavBars(IInterfaceList* Navlinks) {
    const TVrCollectionBuilder builder = LinkBuilder();
    // The flag is copied so that the link functions below need no chart; a later change of
    // bAllRange does not reach a bar already made.
    const bool all = bAllRange;
    THistroyChartNavBarMaker m;
    m.VHomePage = VoucherHome(this, builder);
    Ref<ICatalogConvert> catalog;
    if (Get_CatalogConvert(catalog)) {
        const QString name = ElementType();
        // A closing "单" is cut before "明细" is added: "销售单" becomes "销售明细", while "凭证" becomes
        // "凭证明细". Without a catalog the maker keeps its own text.
        m.AllRowsTxt = (name.endsWith(u"单"_qs) ? name.chopped(1) : name) + u"明细"_qs;
    }
    m.VList = MakeLink(QString(), [builder, all] { return builder.CreateAllRow(all); });
    SetVoucherGroups(m, FVoucherConvert.get(),
                     [builder, all](int Index) { return builder.CreateGroupChart(Index, all); });
    return m.Make(Navlinks);
}

// ---- TYMVoucherChart

TYMVoucherChart::TYMVoucherChart(int Y) : FY(Y) {
    SetRandomUniqueIID();
}

QString TYMVoucherChart::Caption() {
    return DatedCaption(Format(u"%d年", {FY}), CatalogDesc(), ElementType()) + StatisticCaption() +
           u"图表"_qs;
}

// QString::number gives plain digits whatever the locale, so FY 2024 yields YEAR(VrDate)=2024.
// With the year fixed, sorting by month alone is enough.
QString TYMVoucherChart::ReadSql() {
    return DateGroupedSql(u"YEAR(VrDate) as Y ,Month(VrDate) as M,%s"_qs,
                          Format(u"YEAR(VrDate)=%0:s", {QString::number(FY)}),
                          u"YEAR(VrDate),Month(VrDate)"_qs, u"MONTH(Vrdate) asc"_qs);
}

Ref<IInterface> TYMVoucherChart::VarArryToElement(const QList<Variant>& ArrList, int) {
    const Ref<TMonthValueElement> point = MakeRef<TMonthValueElement>();
    point->Detail.LinkFunc = [this](int Y, int M) { return Query_LinkElement(Y, M); };
    return FillPoint(point, ArrList);
}

Ref<IInterface> TYMVoucherChart::Query_LinkElement(int Y, int M) {
    return DrillBuilder().CreateYMDChart(Y, M, bAllRange);
}

int TYMVoucherChart::Init_NavBars(IInterfaceList* Navlinks) {
    const TVrCollectionBuilder builder = LinkBuilder();
    const bool all = bAllRange;
    const int year = FY;
    TYearChartNavBarMaker m;
    m.Year = FY;
    // This function takes its year from the bar, so it can open other years, while the list,
    // parent and group links stay with FY.
    m.SpecalYearFunc = [builder, all](int Year) { return builder.CreateYMChart(Year, all); };
    m.VList = MakeLink(QString(), [builder, all, year] { return builder.CreateYearRange(year, all); });
    // The parent covers all years, so it takes no year; the list above it is limited to this one.
    m.VParentChart = MakeLink(QString(), [builder, all] { return builder.CreateYChart(all); });
    SetVoucherGroups(m, FVoucherConvert.get(),
                     [builder, all, year](int Index) { return builder.CreateYGroupChart(year, Index, all); });
    return m.Make(Navlinks);
}

// ---- TYMDVoucherChart

TYMDVoucherChart::TYMDVoucherChart(int Y, int M) : FY(Y), FM(M) {
    SetRandomUniqueIID();
}

// Range and catalog are joined with a dot and share one pair of brackets: range "B", catalog "A"
// and kind "X" for March 2024 give "2024年3月 [B.A] X 计数图表". When both are absent the list joins to
// an empty text and DatedCaption leaves the brackets out.
QString TYMDVoucherChart::Caption() {
    QStringList parts;
    QString range;
    if (TryQuery_RangeDesc(range)) parts << range;
    Ref<ICatalogConvert> catalog;
    if (Get_CatalogConvert(catalog)) parts << catalog->Get_CatalogDesc();
    return DatedCaption(Format(u"%d年%d月", {FY, FM}), parts.join(u'.'), ElementType()) + StatisticCaption() +
           u"图表"_qs;
}

// The month is given as a range on VrDate instead of through YEAR and Month. A date without
// matching vouchers yields no row, so the days need not be consecutive.
QString TYMDVoucherChart::ReadSql() {
    return DateGroupedSql(u"VrDate as D,%s"_qs, VrDateBetween(MonthBetweenAnd(FY, FM)), u"VrDate"_qs,
                          u"VrDate asc"_qs);
}

Ref<IInterface> TYMDVoucherChart::VarArryToElement(const QList<Variant>& ArrList, int) {
    const Ref<TDayValueElement> point = MakeRef<TDayValueElement>();
    point->Detail.LinkFunc = [this](TDateTime Day) { return Query_LinkElement(Day); };
    return FillPoint(point, ArrList);
}

// The drill-down through the date charts ends here: the click opens a list, not another chart.
// CreateDayRange takes the flag before the day, unlike the other builder calls in this file, which
// take it last.
Ref<IInterface> TYMDVoucherChart::Query_LinkElement(TDateTime Day) {
    return DrillBuilder().CreateDayRange(bAllRange, Day);
}

int TYMDVoucherChart::Init_NavBars(IInterfaceList* Navlinks) {
    const TVrCollectionBuilder builder = LinkBuilder();
    const bool all = bAllRange;
    const int year = FY, month = FM;
    TMonthChartNavBarMaker m;
    m.Year = FY;
    m.Month = FM;
    // Year and month are both passed because the month before January or after December lies in
    // another year.
    m.SpecalMonthFunc = [builder, all](int Year, int Month) {
        return builder.CreateYMDChart(Year, Month, all);
    };
    m.VList = MakeLink(QString(),
                       [builder, all, year, month] { return builder.CreateMonthRange(year, month, all); });
    m.VParentChart = MakeLink(QString(), [builder, all, year] { return builder.CreateYMChart(year, all); });
    SetVoucherGroups(m, FVoucherConvert.get(), [builder, all, year, month](int Index) {
        return builder.CreateYMGroupChart(year, month, Index, all);
    });
    return m.Make(Navlinks);
}

// ---- TYWDVoucherChart

TYWDVoucherChart::TYWDVoucherChart(int Y, int W) : FY(Y), FW(W) {
    SetRandomUniqueIID();
}

QString TYWDVoucherChart::Caption() {
    QString text = Format(u"%d年%d周 %s 日%s图表", {FY, FW, ElementType(), StatisticCaption()});
    QString range;
    if (TryQuery_RangeDesc(range)) text = range + u"."_qs + text;
    Ref<ICatalogConvert> catalog;
    if (Get_CatalogConvert(catalog)) text = catalog->Get_CatalogDesc() + u"."_qs + text;
    return text;
}

QString TYWDVoucherChart::ReadSql() {
    // The week is turned into a date range because an ISO week can cross the calendar year: week 1
    // of 2025 starts on 30 December 2024, which a test on YEAR(VrDate) would drop.
    DateRange::TWeek week;
    week.Init(FY, FW);
    return DateGroupedSql(u"VrDate as D,%s"_qs, VrDateBetween(week.GetRange()), u"VrDate"_qs,
                          u"VrDate asc"_qs);
}

Ref<IInterface> TYWDVoucherChart::VarArryToElement(const QList<Variant>& ArrList, int) {
    const Ref<TDayValueElement> point = MakeRef<TDayValueElement>();
    point->Detail.LinkFunc = [this](TDateTime Day) { return Query_LinkElement(Day); };
    return FillPoint(point, ArrList);
}

Ref<IInterface> TYWDVoucherChart::Query_LinkElement(TDateTime Day) {
    return DrillBuilder().CreateDayRange(bAllRange, Day);
}

// No group links are set up here, since the group charts cover all dates, a year or a month, but
// not a week.
int TYWDVoucherChart::Init_NavBars(IInterfaceList* Navlinks) {
    const TVrCollectionBuilder builder = LinkBuilder();
    const bool all = bAllRange;
    const int year = FY, week = FW;
    TWeekChartNavBarMaker m;
    m.Year = FY;
    m.Week = FW;
    m.SpecalWeekFunc = [builder, all](int Year, int Week) { return builder.CreateYWDChart(Year, Week, all); };
    m.VList =
        MakeLink(QString(), [builder, all, year, week] { return builder.CreateWeekRange(year, week, all); });
    m.VParentChart = MakeLink(QString(), [builder, all, year] { return builder.CreateYMChart(year, all); });
    return m.Make(Navlinks);
}

// ---- The group charts

TVrGroupChartBase::TVrGroupChartBase() {
    // The group charts take no constructor arguments. Whoever makes one sets FVoucherConvert,
    // FGroupIndex and, where the class has them, FY and FM before the chart is captioned or read.
    SetRandomUniqueIID();
}

// Prefix "2024年", catalog "A", kind "X" and group "G" give "2024年 [A] X G计数图表" when no statistic
// is on offer; with neither prefix nor catalog it is "X G计数图表".
QString TVrGroupChartBase::GroupCaption(const QString& Prefix) {
    Ref<ICatalogConvert> catalog;
    QString text;
    if (Get_CatalogConvert(catalog))
        text = Format(u"%s [%s] %s ", {Prefix, catalog->Get_CatalogDesc(), ElementType()});
    else
        text =
            Prefix.isEmpty() ? Format(u"%s ", {ElementType()}) : Format(u"%s %s ", {Prefix, ElementType()});
    const Ref<IGroupConvert> groups = Supports<IGroupConvert>(FVoucherConvert);
    return text + (groups ? groups->Get_GroupName(FGroupIndex) : QString()) + StatisticCaption() + u"图表"_qs;
}

// The period comes from the virtual DateCondition, which is empty unless a subclass overrides it.
// FGroupIndex goes to the convert unchecked, so it has to be an index the convert knows.
QString TVrGroupChartBase::ReadSql() {
    const Ref<IGroupConvert> groups = Supports<IGroupConvert>(FVoucherConvert);
    if (!groups) return {};
    return TVelmSqlMaker::SelectSumFdgroupSql(StatisticSql(), groups->Get_GroupFdName(FGroupIndex),
                                              Where(DateCondition()), Get_TbName());
}

// S_OK with List untouched makes a convert without groups an empty chart instead of an error, and
// keeps the empty text of ReadSql away from the base class's read.
HRESULT TVrGroupChartBase::ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) {
    // Without groups there is nothing to read.
    if (!Supports<IGroupConvert>(FVoucherConvert)) return S_OK;
    return TDBVoucherChart::ReadList(List, PtaskCB);
}

Ref<IInterface> TVrGroupChartBase::VarArryToElement(const QList<Variant>& ArrList, int) {
    const Ref<TKeyValueElement> point = MakeRef<TKeyValueElement>();
    const Ref<IGroupConvert> groups = Supports<IGroupConvert>(FVoucherConvert);
    if (groups) point->KeyTitle = groups->Get_GroupName(FGroupIndex);
    // The key's text outlives the chart: it holds the convert, never the chart.
    const int index = FGroupIndex;
    point->Detail.KEYFunc = [groups, index](const QString& Key) {
        return groups ? groups->Get_KeyCaption(index, Variant(Key)) : Key;
    };
    // Unlike KEYFunc, this one needs the chart: the drill-down uses its convert, group index and
    // dates.
    point->Detail.LinkFunc = [this](const QString& Key) { return Query_LinkElement(Key); };
    return FillPoint(point, ArrList);
}

QString TVrGroupChartBase::Query_KeyName(const QString& Key) {
    const Ref<IGroupConvert> groups = Supports<IGroupConvert>(FVoucherConvert);
    return groups ? groups->Get_KeyCaption(FGroupIndex, Variant(Key)) : Key;
}

// The key becomes a catalog convert with the chart's convert as parent, so a chart that is already
// narrowed hands its narrowing convert on. For key "K" in a TYVrGroupChart with FY 2024, the
// result is the 2024 year list made with that new convert.
Ref<IInterface> TVrGroupChartBase::Query_LinkElement(const QString& Key) {
    const Ref<TCatalogVoucherConvert> convert = MakeRef<TCatalogVoucherConvert>();
    convert->ParentVoucherConvert = FVoucherConvert;
    convert->GroupIndex = FGroupIndex;
    if (const Ref<IGroupConvert> groups = Supports<IGroupConvert>(FVoucherConvert)) {
        convert->ThisCatalogSql = groups->Get_KeySql(FGroupIndex, Variant(Key));
        convert->ThisCatalogDesc = groups->Get_KeyCaption(FGroupIndex, Variant(Key));
        convert->ThisCatalogLink = groups->Get_KeyLink(FGroupIndex, Variant(Key));
    }
    TVrCollectionBuilder builder = DrillBuilder();
    // DrillBuilder starts with the chart's own convert; it has to be replaced before DateList, or
    // the list would not be limited to the key.
    builder.VoucherConvert = convert;
    return DateList(builder);
}

int TVrGroupChartBase::Init_NavBars(IInterfaceList* Navlinks) {
    const Ref<IGroupConvert> groups = Supports<IGroupConvert>(FVoucherConvert);
    // Navlinks stays as it was and 1 is returned in place of the maker's answer.
    if (!groups) return 1;
    const TVrCollectionBuilder builder = LinkBuilder();
    // The bar's targets hold the builder, never the chart.
    const Ref<IInterface> self = AsView(Ref<TVrGroupChartBase>(this));
    TDbMarshalChartNavBarMaker m;
    // DateList is a member that reads bAllRange and the subclass's dates, so the lambda needs the
    // chart; the captured self is a reference that keeps it alive as long as the link. The values
    // are therefore read when the link is followed, not when the bar is made.
    m.VList = MakeLink(QString(), [this, self, builder] { return DateList(builder); });
    m.GroupIndex = FGroupIndex;
    m.GroupCount = groups->Get_GroupCount();
    m.GroupName = [groups](int Index) { return groups->Get_GroupName(Index); };
    // The same dates with another group: Index replaces FGroupIndex, and the subclass adds its
    // year or month.
    m.ChartFuncs = [this, self, builder](int Index) { return GroupChart(builder, Index); };
    return m.Make(Navlinks);
}

// This class leaves DateCondition empty, so the matching list is the one over all rows.
Ref<IInterface> TVrGroupChart::DateList(const TVrCollectionBuilder& Builder) {
    return Builder.CreateAllRow(bAllRange);
}

Ref<IInterface> TVrGroupChart::GroupChart(const TVrCollectionBuilder& Builder, int Index) {
    return Builder.CreateGroupChart(Index, bAllRange);
}

// DateCondition, DateList and GroupChart of one class have to describe the same period. With FY
// 2024 the query keeps YEAR(VrDate)=2024, and the list and sibling charts are built for 2024 too;
// changing one alone would make a bar disagree with the list it opens.
QString TYVrGroupChart::DateCondition() {
    return Format(u"YEAR(VrDate)=%0:s", {QString::number(FY)});
}

Ref<IInterface> TYVrGroupChart::DateList(const TVrCollectionBuilder& Builder) {
    return Builder.CreateYearRange(FY, bAllRange);
}

Ref<IInterface> TYVrGroupChart::GroupChart(const TVrCollectionBuilder& Builder, int Index) {
    return Builder.CreateYGroupChart(FY, Index, bAllRange);
}

// Uses the same range helper as TYMDVoucherChart, so both charts of a month take in the same
// dates.
QString TYMVrGroupChart::DateCondition() {
    return VrDateBetween(MonthBetweenAnd(FY, FM));
}

Ref<IInterface> TYMVrGroupChart::DateList(const TVrCollectionBuilder& Builder) {
    return Builder.CreateMonthRange(FY, FM, bAllRange);
}

// The month goes along with the year here; without it a change of group would widen the chart to
// the whole year.
Ref<IInterface> TYMVrGroupChart::GroupChart(const TVrCollectionBuilder& Builder, int Index) {
    return Builder.CreateYMGroupChart(FY, FM, Index, bAllRange);
}

} // namespace kv
