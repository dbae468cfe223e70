// The bar charts of the valid vouchers of one kind: one bar per year, per month of a year, per
// voucher date of a month or of an ISO week, and, for a kind that defines groups (customers,
// catalogs), per group key over all dates, a year or a month. A bar counts vouchers or
// measures the statistic chosen for the kind; a click drills down (year, months, days, that
// day's list; a key opens the list of its vouchers) and the navigation bar leads up, sideways
// and to the matching lists.
#pragma once

#include "accountbook/Velm.Navbar.Maker.h"
#include "elements/Sql.DbChartSeries.h"
#include "elements/Sql.DbConvert.h"

#include <QString>

namespace kv {

struct TVrCollectionBuilder;

// The group fields of a navigation bar (GroupCount, GroupName, ChartFuncs): the convert's
// groups and Charts for their charts; left at no groups when the convert has none.
template <class M> void SetVoucherGroups(M& Maker, IVoucherConvert* Convert, TGroupChartFunc Charts) {
    const Ref<IGroupConvert> groups = Supports<IGroupConvert>(Convert);
    if (!groups) return;
    Maker.GroupCount = groups->Get_GroupCount();
    Maker.GroupName = [groups](int Index) { return groups->Get_GroupName(Index); };
    Maker.ChartFuncs = std::move(Charts);
}

// Invariants:
//  1. The statistic chosen for a voucher kind (its type GUID) is one process-wide choice that
//     every voucher chart of the kind reads at its next read; element charts keep their own.
//  2. With bAllRange the book is never asked for its extra condition or range description.
class TDBVoucherChart : public TStatisticsChartSeries {
public:
    // The kind's voucher name and table in the book's database model.
    QString ElementType() override;
    QString Get_TbName();
    bool Get_CatalogConvert(Ref<ICatalogConvert>& Catalog);
    bool TryQuery_ExtwhereSubSql(QString& subSql);
    bool TryQuery_RangeDesc(QString& RangeDesc);

    // The point query.
    using TDbChartSeries::ReadSql;

    Ref<IVoucherConvert> FVoucherConvert;
    bool bAllRange = false;

protected:
    TChartStatistics Statistics() override;
    // The chosen statistic's caption, else "计数".
    QString StatisticCaption();
    QString CatalogDesc();
    // The and-join of the valid statuses, DateCondition, the catalog and the extra condition.
    QString Where(const QString& DateCondition);
    QString VrDateBetween(const TBetweenAnd& Range);
    QString DateGroupedSql(const QString& Fields, const QString& DateCondition, const QString& GroupBy,
                           const QString& OrderBy);
    // The builders of what links (no identity) and clicks (a fresh one) open.
    TVrCollectionBuilder LinkBuilder();
    TVrCollectionBuilder DrillBuilder();
};

class TYVoucherChart : public TDBVoucherChart, public virtual IViewElement2 {
public:
    TYVoucherChart();
    QString Caption() override;
    QString ReadSql() override;
    int Init_NavBars(IInterfaceList* Navlinks) override;
    // The month chart of the year.
    Ref<IInterface> Query_LinkElement(int Y);

protected:
    Ref<IInterface> VarArryToElement(const QList<Variant>& ArrList, int Index) override;
};

class TYMVoucherChart : public TDBVoucherChart, public virtual IViewElement2 {
public:
    explicit TYMVoucherChart(int Y);
    QString Caption() override;
    QString Hint() override { return Caption(); }
    QString ReadSql() override;
    int Init_NavBars(IInterfaceList* Navlinks) override;
    // The day chart of the month.
    Ref<IInterface> Query_LinkElement(int Y, int M);

    int32_t FY = 0;

protected:
    Ref<IInterface> VarArryToElement(const QList<Variant>& ArrList, int Index) override;
};

// One bar per voucher date.
class TYMDVoucherChart : public TDBVoucherChart, public virtual IViewElement2 {
public:
    TYMDVoucherChart(int Y, int M);
    QString Caption() override;
    QString ReadSql() override;
    int Init_NavBars(IInterfaceList* Navlinks) override;
    // The list of that day's vouchers.
    Ref<IInterface> Query_LinkElement(TDateTime Day);

    int32_t FY = 0;
    int32_t FM = 0;

protected:
    Ref<IInterface> VarArryToElement(const QList<Variant>& ArrList, int Index) override;
};

// FY and FW are an ISO week-year and week.
class TYWDVoucherChart : public TDBVoucherChart, public virtual IViewElement2 {
public:
    TYWDVoucherChart(int Y, int W);
    QString Caption() override;
    QString ReadSql() override;
    int Init_NavBars(IInterfaceList* Navlinks) override;
    Ref<IInterface> Query_LinkElement(TDateTime Day);

    int32_t FY = 0;
    int32_t FW = 0;

protected:
    Ref<IInterface> VarArryToElement(const QList<Variant>& ArrList, int Index) override;
};

// The charts by group key: over all dates, within FY, within FY/FM. A convert without groups
// gives no query, no points and no links.
class TVrGroupChartBase : public TDBVoucherChart, public virtual IViewElement2 {
public:
    TVrGroupChartBase();
    QString ReadSql() override;
    int Init_NavBars(IInterfaceList* Navlinks) override;
    // The list of the key's vouchers over the chart's dates, through a catalog convert of the key.
    Ref<IInterface> Query_LinkElement(const QString& Key);
    // The key's display text.
    QString Query_KeyName(const QString& Key);

    int32_t FGroupIndex = 0;

protected:
    HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) override;
    Ref<IInterface> VarArryToElement(const QList<Variant>& ArrList, int Index) override;
    // " [CD] ET " or "ET " after the date part Prefix, then the group, the statistic, "图表".
    QString GroupCaption(const QString& Prefix);
    virtual QString DateCondition() { return {}; }
    // The list of the chart's dates made by Builder; the chart of group Index of those dates.
    virtual Ref<IInterface> DateList(const TVrCollectionBuilder& Builder) = 0;
    virtual Ref<IInterface> GroupChart(const TVrCollectionBuilder& Builder, int Index) = 0;
};

class TVrGroupChart : public TVrGroupChartBase {
public:
    QString Caption() override { return GroupCaption(QString()); }

protected:
    Ref<IInterface> DateList(const TVrCollectionBuilder& Builder) override;
    Ref<IInterface> GroupChart(const TVrCollectionBuilder& Builder, int Index) override;
};

class TYVrGroupChart : public TVrGroupChartBase {
public:
    QString Caption() override { return GroupCaption(Format(u"%d年", {FY})); }

    int32_t FY = 0;

protected:
    QString DateCondition() override;
    Ref<IInterface> DateList(const TVrCollectionBuilder& Builder) override;
    Ref<IInterface> GroupChart(const TVrCollectionBuilder& Builder, int Index) override;
};

// Captioned with the year only.
class TYMVrGroupChart : public TVrGroupChartBase {
public:
    QString Caption() override { return GroupCaption(Format(u"%d年", {FY})); }

    int32_t FY = 0;
    int32_t FM = 0;

protected:
    QString DateCondition() override;
    Ref<IInterface> DateList(const TVrCollectionBuilder& Builder) override;
    Ref<IInterface> GroupChart(const TVrCollectionBuilder& Builder, int Index) override;
};

} // namespace kv
