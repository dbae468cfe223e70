// Charts read from the account book: TDbChartSeries, the base of every chart that reads its
// points by one grouped query, and the four kinds of point (a day, a month, a year, a key such
// as a customer or a ware catalog). A point is a chart's row for lists (IPriorityListItem) and
// a bar or slice for the chart page (IMutiChartListItem); it holds no identity of its own.
#pragma once

#include "elements/Sql.DbCollection.h"
#include "elements/Velm.Element.def.h"

#include <functional>
#include <map>

namespace kv {

// A chart whose values can be one of several statistics (count, sum, ...).
class IChartSeriesElement2 : public virtual IChartSeriesElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{AAB83012-95BE-40F3-B936-58E6E45C9144}");
    virtual int Get_StatisticsCount() = 0;
    virtual QString Get_StatisticsCaption(int Index) = 0;
    virtual int Get_StatisticsIndex() = 0;
    virtual void Set_StatisticsIndex(int Index) = 0;
};

// A point of a chart in one or more series, numbered from 0.
class IMutiChartListItem : public virtual IUniqueObject {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{2A1EC2BD-AFCA-4892-8985-C9D4EE4812B3}");
    virtual QString Get_Label() = 0;
    virtual double Get_Value(int Series) = 0;
    virtual QString Get_SeriesTitle(int Series) = 0;
    virtual QString Get_SeriesHint(int Series) = 0;
    // What a click on the point opens; null when nothing.
    virtual Ref<IInterface> Get_LinkElement(int Series) = 0;
    virtual int Get_SeriesCount() = 0;
};

class IStatisticsConvert;

// The statistics a chart can measure: those of its convert (none: it counts rows), and the one
// chosen for the chart's kind, kept for the life of the process in the dictionary of its family
// of charts (element charts and voucher charts keep one each).
struct TChartStatistics {
    Ref<IStatisticsConvert> Convert; // null: the plain count only
    std::map<TGUID, int>* Choices = nullptr;
    TGUID Kind;

    int Count() const;
    QString Caption(int Index) const;
    // The entry of the kind; 0 when there is none.
    int Index() const;
    void SetIndex(int Index) const;
    // The chosen statistic's SQL aggregate, else "Count(1)".
    QString Sql() const;
};

struct TDayValue {
    TDateTime Day;
    double DayValue = 0;
    QString ElementType;
    std::function<Ref<IInterface>(TDateTime Day)> LinkFunc;
};
struct TMonthValue {
    int32_t Y = 0;
    int32_t M = 0;
    double MonthValue = 0;
    QString ElementType;
    std::function<Ref<IInterface>(int Y, int M)> LinkFunc;
};
struct TYearValue {
    int32_t Y = 0;
    double YearValue = 0;
    QString ElementType;
    std::function<Ref<IInterface>(int Y)> LinkFunc;
};
struct TKeyValue {
    QString KEY;
    double Value = 0;
    QString ElementType;
    std::function<QString(const QString& Key)> KEYFunc;
    std::function<Ref<IInterface>(const QString& Key)> LinkFunc;
};

// What every point shares: no identity, one series, the priorities and styles of its columns
// (the last titled column, the value, is a number; the others are texts).
class TChartPointElement : public TInterfacedElement,
                           public virtual IMutiChartListItem,
                           public virtual IPriorityListItem {
public:
    TGUID IID() override { return GUID_NULL; }
    int Get_SeriesCount() override { return 1; }
    int ColumnsPriority(int Index) override { return Index >= 0 && Index < TitledColumns() ? 0 : -1; }
    uint32_t ColumnStyle(int Index) override;
    // Column Index of a result row into its field; an index past the fields is ignored.
    virtual void Set_Value(int Index, const Variant& Value) = 0;
    // The chart that made the point goes; the point's link no longer reaches it.
    virtual void Unlink() = 0;

protected:
    virtual int TitledColumns() = 0;
};

// A point over its record: one series titled by the element type, its value, its link.
template <class TDetail> class TChartPointOf : public TChartPointElement {
public:
    TDetail Detail;
    double Get_Value(int Series) override { return Series == 0 ? PointValue() : 0; }
    QString Get_SeriesTitle(int Series) override { return Series == 0 ? Detail.ElementType : QString(); }
    QString Get_SeriesHint(int Series) override { return Get_SeriesTitle(Series); }
    void Unlink() override { Detail.LinkFunc = nullptr; }

protected:
    virtual double PointValue() = 0;
};

class TDayValueElement : public TChartPointOf<TDayValue> {
public:
    int ColumnCount() override { return 4; }
    QString Columns(int Index) override;
    Variant Values(int Index) override;
    void Set_Value(int Index, const Variant& Value) override;
    // "20一": the day of the month and the weekday sign, Monday "一" to Sunday "日".
    QString Get_Label() override;
    Ref<IInterface> Get_LinkElement(int Series) override;

protected:
    double PointValue() override { return Detail.DayValue; }
    int TitledColumns() override { return 4; }
};

class TMonthValueElement : public TChartPointOf<TMonthValue> {
public:
    int ColumnCount() override { return 3; }
    QString Columns(int Index) override;
    Variant Values(int Index) override;
    // A Null value changes nothing.
    void Set_Value(int Index, const Variant& Value) override;
    QString Get_Label() override; // "%d月"
    Ref<IInterface> Get_LinkElement(int Series) override;

protected:
    double PointValue() override { return Detail.MonthValue; }
    int TitledColumns() override { return 3; }
};

class TYearValueElement : public TChartPointOf<TYearValue> {
public:
    int ColumnCount() override { return 3; }
    QString Columns(int Index) override;
    Variant Values(int Index) override;
    void Set_Value(int Index, const Variant& Value) override;
    QString Get_Label() override; // "%d年"
    Ref<IInterface> Get_LinkElement(int Series) override;

protected:
    double PointValue() override { return Detail.YearValue; }
    int TitledColumns() override { return 2; }
};

// A key point shows the key's display text, in its label, hint and first column.
class TKeyValueElement : public TChartPointOf<TKeyValue> {
public:
    // The title of the first column: the kind of group counted by.
    QString KeyTitle = QStringLiteral("分组");
    int ColumnCount() override { return 3; }
    QString Columns(int Index) override;
    Variant Values(int Index) override;
    void Set_Value(int Index, const Variant& Value) override;
    QString Get_Label() override;
    QString Get_SeriesHint(int Series) override { return Series == 0 ? Get_Label() : QString(); }
    Ref<IInterface> Get_LinkElement(int Series) override;

protected:
    double PointValue() override { return Detail.Value; }
    int TitledColumns() override { return 2; }
};

// A chart read by one grouped query: its points are its elements, in the order of the rows.
// Invariant: a point's link reaches its chart only while the chart lives; the chart does not
// own itself through its points (they hold it by plain pointer and are unlinked when it goes).
class TDbChartSeries : public TDBSqlList, public virtual IChartSeriesElement, public virtual IViewElement {
public:
    ~TDbChartSeries() override;
    QString TypeName() override { return QStringLiteral("图表"); }
    virtual QString imgsrc();
    int ViewBy() override { return 5; }
    Variant Data() override;
    QString Caption() override { return TDBSqlList::Caption(); }
    Ref<IInterfaceList> Get_Elements() override { return GetElements(); }
    Ref<ISynchronizationAble> GetSynchronizationAble() override { return TDBSqlList::GetSynchronizationAble(); }

protected:
    // A new point filled from the row, column i into field i, with the chart's element type.
    template <class P> Ref<IInterface> FillPoint(Ref<P> Point, const QList<Variant>& Row) {
        Point->Detail.ElementType = ElementType();
        for (int i = 0; i < Row.size(); ++i) Point->Set_Value(i, Row[i]);
        return Ref<IInterface>(static_cast<IMutiChartListItem*>(Point.get()));
    }
};

// A chart that measures one of its convert's statistics, chosen per kind (Statistics()).
class TStatisticsChartSeries : public TDbChartSeries, public virtual IChartSeriesElement2 {
public:
    // IChartSeriesElement2: the convert's statistics; none (count only) without them.
    int Get_StatisticsCount() override;
    QString Get_StatisticsCaption(int Index) override;
    int Get_StatisticsIndex() override;
    void Set_StatisticsIndex(int Index) override;

protected:
    // The convert's statistics and the choices of the chart's family.
    virtual TChartStatistics Statistics() = 0;
    // The measure of a bar: the chosen statistic's SQL, else "Count(1)".
    QString StatisticSql();
};

} // namespace kv
