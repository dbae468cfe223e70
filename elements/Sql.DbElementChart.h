// The count charts of a kind of dated rows (ware lines in and out, moved lines, the login log):
// one bar per year over all years, per month of a year, per day of a month. A bar counts the
// rows, or measures the statistic chosen for the kind; a click drills down (year, months,
// days, the list of that day's rows), and the navigation bar leads back up and to the lists.
// The element convert says where the rows are and which date column ranges them.
#pragma once

#include "elements/Sql.DbChartSeries.h"
#include "elements/Sql.DbConvert.h"

#include <QString>

namespace kv {

struct TElementCollectionBuilder;

// Invariant: the statistic chosen for a kind (its type GUID) is one process-wide choice that
// every element chart of the kind reads at its next read; voucher charts keep their own.
class TDBElementChart : public TStatisticsChartSeries {
public:
    QString ElementType() override { return FElementConvert->ElementType(); }
    QString Get_TbName() { return FElementConvert->Get_TbName(); }
    // True with the convert's catalog when it is narrowed to one.
    bool Get_CatalogConvert(Ref<ICatalogConvert>& Catalog);

    // The row and point query.
    using TDbChartSeries::ReadSql;

    Ref<IDateMarshalConvert> FElementConvert;

protected:
    TChartStatistics Statistics() override;
    // The catalog's description and "." before Caption when narrowed.
    QString CatalogCaption(const QString& Caption);
    // The catalog condition and the date condition over Range, and-joined.
    QString RangeWhere(const TBetweenAnd& Range);
    // The grouped query over the kind's rows; each "%0:s" of the texts is the date column, each
    // "%1:s" the measure.
    QString GroupedSql(const QString& Fields, const QString& Where, const QString& GroupBy,
                       const QString& OrderBy);
    // The builder of what clicks and links open: the same convert and book, no identity.
    TElementCollectionBuilder LinkBuilder();
};

class TYElementChart : public TDBElementChart, public virtual IViewElement2 {
public:
    TYElementChart();
    QString Caption() override;
    QString ReadSql() override;
    int Init_NavBars(IInterfaceList* Navlinks) override;
    // The month chart of the year.
    Ref<IInterface> Query_LinkElement(int Y);

protected:
    Ref<IInterface> VarArryToElement(const QList<Variant>& ArrList, int Index) override;
};

class TYMElementChart : public TDBElementChart, public virtual IViewElement2 {
public:
    explicit TYMElementChart(int Y);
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

class TYMDElementChart : public TDBElementChart, public virtual IViewElement2 {
public:
    TYMDElementChart(int Y, int M);
    QString Caption() override;
    QString ReadSql() override;
    int Init_NavBars(IInterfaceList* Navlinks) override;
    // The list of the day's rows.
    Ref<IInterface> Query_LinkElement(TDateTime Day);

    int32_t FY = 0;
    int32_t FM = 0;

protected:
    Ref<IInterface> VarArryToElement(const QList<Variant>& ArrList, int Index) override;
};

} // namespace kv
