// Chart points and the chart base.
#include "elements/Sql.DbChartSeries.h"

#include "core/DateUtils.h"
#include "core/SysUtils.h"
#include "core/Velm.Prog.h"
#include "core/uCommFunc.h"
#include "core/velm.ECS.h"
#include "elements/Sql.DbConvert.h"

namespace kv {

namespace {

// An index outside the list gives an empty title, so the Columns methods pass theirs on unchecked.
// The year point needs this: it reports three columns but titles two, so Columns(2) is empty.
QString TitleOf(const QStringList& Titles, int Index) {
    return Index >= 0 && Index < Titles.size() ? Titles[Index] : QString();
}

double DoubleOf(const Variant& Value) {
    // The outcome of AsDouble is not looked at; starting from 0 keeps the result defined even if
    // nothing is written to it.
    double out = 0;
    TVarOp{Value}.AsDouble(out);
    return out;
}

int IntOf(const Variant& Value) {
    int out = 0;
    TVarOp{Value}.AsInteger(out);
    return out;
}

} // namespace

int TChartStatistics::Count() const { return Convert ? Convert->Get_StatisticsCount() : 0; }

QString TChartStatistics::Caption(int Index) const { return Convert ? Convert->Get_StatisticsCaption(Index) : QString(); }

int TChartStatistics::Index() const {
    // Looked up with find, so that merely asking adds no entry to the shared dictionary. Choices
    // must be set before this is called; it is not tested for null.
    const auto it = Choices->find(Kind);
    return it == Choices->end() ? 0 : it->second;
}

// This can be const because it writes through the pointer: the choice lands in the family's
// dictionary and holds for every chart that uses the same dictionary and Kind. Index is stored
// without a check against Count().
void TChartStatistics::SetIndex(int Index) const { (*Choices)[Kind] = Index; }

// Without a Convert, Index() is not evaluated, so Choices may stay null for a chart that only
// counts.
QString TChartStatistics::Sql() const { return Convert ? Convert->Get_StatisticsSql(Index()) : u"Count(1)"_qs; }

uint32_t TChartPointElement::ColumnStyle(int Index) {
    return Index == TitledColumns() - 1 ? ecsNumber : ecsText;
}

// ---- Day ----

QString TDayValueElement::Columns(int Index) {
    return TitleOf({u"年度"_qs, u"月"_qs, u"日"_qs, u"计数"_qs}, Index);
}

Variant TDayValueElement::Values(int Index) {
    switch (Index) {
    case 0: return Variant(YearOf(Detail.Day));
    case 1: return Variant(MonthOf(Detail.Day));
    case 2: return Variant(DayOf(Detail.Day));
    case 3: return Variant(Detail.DayValue);
    default: return Variant(QString());
    }
}

// The indexes here are those of the query row, not of the list: the row brings the date and the
// value, while Values splits the date into columns 0 to 2 and shows the value in column 3.
void TDayValueElement::Set_Value(int Index, const Variant& Value) {
    if (Index == 0) {
        TDateTime day;
        TVarOp{Value}.AsDateTime(day);
        Detail.Day = day;
    } else if (Index == 1) {
        Detail.DayValue = DoubleOf(Value);
    }
}

QString TDayValueElement::Get_Label() {
    static const QString signs = u"一二三四五六日"_qs;
    // DayOfTheWeek counts from 1 for Monday, hence the - 1: a Sunday gives 7, index 6, the last
    // sign.
    return QString::number(DayOf(Detail.Day)) + signs[DayOfTheWeek(Detail.Day) - 1];
}

Ref<IInterface> TDayValueElement::Get_LinkElement(int Series) {
    // LinkFunc is empty when none was given or after Unlink; testing it first gives null instead
    // of calling an empty function.
    return Series == 0 && Detail.LinkFunc ? Detail.LinkFunc(Detail.Day) : Ref<IInterface>();
}

// ---- Month ----

QString TMonthValueElement::Columns(int Index) {
    return TitleOf({u"年度"_qs, u"月"_qs, u"计数"_qs}, Index);
}

Variant TMonthValueElement::Values(int Index) {
    switch (Index) {
    case 0: return Variant(Detail.Y);
    case 1: return Variant(Detail.M);
    case 2: return Variant(Detail.MonthValue);
    default: return Variant(QString());
    }
}

void TMonthValueElement::Set_Value(int Index, const Variant& Value) {
    if (Value.IsNull()) return;
    if (Index == 0) Detail.Y = IntOf(Value);
    else if (Index == 1) Detail.M = IntOf(Value);
    else if (Index == 2) Detail.MonthValue = DoubleOf(Value);
}

QString TMonthValueElement::Get_Label() {
    return QStringLiteral("%1月").arg(Detail.M);
}

Ref<IInterface> TMonthValueElement::Get_LinkElement(int Series) {
    return Series == 0 && Detail.LinkFunc ? Detail.LinkFunc(Detail.Y, Detail.M) : Ref<IInterface>();
}

// ---- Year ----

QString TYearValueElement::Columns(int Index) {
    return TitleOf({u"年度"_qs, u"计数"_qs}, Index);
}

Variant TYearValueElement::Values(int Index) {
    switch (Index) {
    case 0: return Variant(Detail.Y);
    case 1: return Variant(Detail.YearValue);
    default: return Variant(QString());
    }
}

void TYearValueElement::Set_Value(int Index, const Variant& Value) {
    if (Index == 0) Detail.Y = IntOf(Value);
    else if (Index == 1) Detail.YearValue = DoubleOf(Value);
}

QString TYearValueElement::Get_Label() {
    return QStringLiteral("%1年").arg(Detail.Y);
}

Ref<IInterface> TYearValueElement::Get_LinkElement(int Series) {
    return Series == 0 && Detail.LinkFunc ? Detail.LinkFunc(Detail.Y) : Ref<IInterface>();
}

// ---- Key ----

QString TKeyValueElement::Columns(int Index) {
    return TitleOf({KeyTitle, u"计数"_qs}, Index);
}

Variant TKeyValueElement::Values(int Index) {
    switch (Index) {
    // The list shows the display text, while Detail.KEY keeps the key as read, which
    // Get_LinkElement needs.
    case 0: return Variant(Get_Label());
    case 1: return Variant(Detail.Value);
    default: return Variant(QString());
    }
}

void TKeyValueElement::Set_Value(int Index, const Variant& Value) {
    if (Index == 0) {
        QString key;
        TVarOp{Value}.AsString(key);
        Detail.KEY = key;
    } else if (Index == 1) {
        Detail.Value = DoubleOf(Value);
    }
}

QString TKeyValueElement::Get_Label() {
    // KEYFunc runs on each call and its result is not kept. Unlink clears only LinkFunc, so a
    // KEYFunc must not rely on the chart still being there.
    return Detail.KEYFunc ? Detail.KEYFunc(Detail.KEY) : Detail.KEY;
}

Ref<IInterface> TKeyValueElement::Get_LinkElement(int Series) {
    return Series == 0 && Detail.LinkFunc ? Detail.LinkFunc(Detail.KEY) : Ref<IInterface>();
}

// ---- The chart ----

TDbChartSeries::~TDbChartSeries() {
    const Ref<IInterfaceList> points = GetElements();
    // A point may be held elsewhere and outlive the chart, so its link is cut here. The cast
    // passes over elements that are not chart points.
    for (int i = 0; i < points->Count(); ++i)
        if (auto* point = dynamic_cast<TChartPointElement*>(points->Get(i).get())) point->Unlink();
}

QString TDbChartSeries::imgsrc() {
    IProgram* program = GetProgram();
    return Format(u"res://%s/FOLDER.BMP", {program ? program->Get_UIDLLName() : QString()});
}

Variant TDbChartSeries::Data() {
    return Variant(Ref<IInterface>(static_cast<IChartSeriesElement*>(this)));
}

// ---- TStatisticsChartSeries

int TStatisticsChartSeries::Get_StatisticsCount() {
    return Statistics().Count();
}

QString TStatisticsChartSeries::Get_StatisticsCaption(int Index) {
    return Statistics().Caption(Index);
}

int TStatisticsChartSeries::Get_StatisticsIndex() {
    return Statistics().Index();
}

void TStatisticsChartSeries::Set_StatisticsIndex(int Index) {
    // Statistics() returns a fresh value each time, yet the choice lasts, because SetIndex writes
    // to the dictionary behind it; a later StatisticSql() then picks the new aggregate.
    Statistics().SetIndex(Index);
}

QString TStatisticsChartSeries::StatisticSql() {
    return Statistics().Sql();
}

} // namespace kv
