// Date-range lists of dated rows: texts, queries and navigation bars.
#include "elements/Sql.Collections.DateMarshal.h"

#include "accountbook/Velm.AccountBook.h"
#include "accountbook/velm.SqlMaker.h"
#include "core/SysUtils.h"
#include "core/Velm.DateRange.h"
#include "core/Velm.Prog.h"
#include "elements/Sql.EmCollections.Builder.h"

namespace kv {

// ---- TOvDbElementCollection

TOvDbElementCollection::TOvDbElementCollection(Ref<IDateMarshalConvert> AElementConvert)
    : FDateMarshalConvert(std::move(AElementConvert)) {}

TOvDbElementCollection::TOvDbElementCollection(Ref<IDateMarshalConvert> AElementConvert, const TGUID& UnqueIID)
    : TOvDbElementCollection(std::move(AElementConvert)) {
    // With a fixed identity the path from Href stays the same each time the list is made anew.
    SetUniqueIID(UnqueIID);
}

// A list built with a null convert gets one from its subclass on first need. A null answer is not
// remembered, so the subclass would be asked again at the next call. The methods below use the
// result without a test, so a subclass built that way has to supply one.
Ref<IDateMarshalConvert> TOvDbElementCollection::Get_DateMarshalConvert() {
    if (!FDateMarshalConvert) FDateMarshalConvert = CreateDateMarshalConvert();
    return FDateMarshalConvert;
}

Ref<ICatalogConvert> TOvDbElementCollection::Get_CatalogConvert() {
    return Supports<ICatalogConvert>(Get_DateMarshalConvert());
}

// Built from the type GUID and not from the list's own IID, so lists of one kind answer the same
// string.
QString TOvDbElementCollection::Get_ColumnUniqueString() {
    return Get_DateMarshalConvert()->Get_TypeIID().ToString() + u"-0"_qs;
}

QString TOvDbElementCollection::Href() {
    return Format(u"%s.folders[%s]", {Get_DateMarshalConvert()->Get_TypeIID().ToString(), IID().ToString()});
}

// Puts the catalog's description before the text: description "A" and caption "B" give "A.B".
// Without a catalog the caption stays as it is.
QString TOvDbElementCollection::CatalogCaption(const QString& Caption) {
    const Ref<ICatalogConvert> catalog = Get_CatalogConvert();
    return catalog ? catalog->Get_CatalogDesc() + u"."_qs + Caption : Caption;
}

Ref<IInterface> TOvDbElementCollection::VarArryToElement(const QList<Variant>& ArrList, int) {
    return Get_DateMarshalConvert()->VarArryToElement(ArrList, 0);
}

// The null identity is enough because the navigation bars below ask this builder only for charts
// and ranges, not for the all-rows list that takes the identity.
TElementCollectionBuilder TOvDbElementCollection::LinkBuilder() {
    return TElementCollectionBuilder{GUID_NULL, Get_DateMarshalConvert(), Get_AccountBook()};
}

TLinkValue TOvDbElementCollection::HomeLink() {
    const Ref<ISqlAccountBookElement> book = Get_AccountBook();
    const QString path = Get_DateMarshalConvert()->Get_TypeIID().ToString();
    // The function holds the book and the path by value instead of the list, so the link does not
    // depend on the list's lifetime. The path is resolved only when the function runs.
    return MakeLink(QString(), [book, path] { return book->QuerySyntaxObject(path); });
}

// Asks for the list's elements, so building a navigation bar may need the rows. An empty list has
// no first row and passes null in its place, since Get(0) needs at least one element.
void TOvDbElementCollection::SetMapPivot(TLinkValue& Map, TLinkValue& Pivot) {
    const Ref<IInterfaceList> elements = GetElements();
    const Ref<IInterface> first = elements->Count() > 0 ? elements->Get(0) : Ref<IInterface>();
    MapPivotLinks(Get_AccountBook().get(), this, first.get(), Map, Pivot);
}

// ---- TAllOvDbElementCollection

namespace {

// Newest rows first; the full list and the ranges below share this order.
QString DescOrder(IDateMarshalConvert* Convert) { return Convert->Get_DateField() + u" desc"_qs; }

} // namespace

QString TAllOvDbElementCollection::ReadSql() {
    const Ref<IDateMarshalConvert> convert = Get_DateMarshalConvert();
    if (const Ref<ICatalogConvert> catalog = Get_CatalogConvert())
        return TVelmSqlMaker::SelectRowSql(Get_FdList(), Get_ConvertSql(), DescOrder(convert.get()),
                                           catalog->Get_CatalogSql());
    return TVelmSqlMaker::SelectRowSql(Get_FdList(), Get_ConvertSql(), DescOrder(convert.get()));
}

// Must count under the same catalog condition as ReadSql, or the count and the rows would
// disagree. A blank condition is treated like a missing catalog.
QString TAllOvDbElementCollection::CntSql() {
    const Ref<ICatalogConvert> catalog = Get_CatalogConvert();
    if (catalog && !catalog->Get_CatalogSql().trimmed().isEmpty())
        return TVelmSqlMaker::SelectCntSql(Get_ConvertSql(), catalog->Get_CatalogSql());
    return TVelmSqlMaker::SelectCntSql(Get_ConvertSql());
}

int TAllOvDbElementCollection::Init_NavBars(IInterfaceList* Navlinks) {
    TAllRowsNavBarMaker m;
    m.VHomePage = HomeLink();
    const TElementCollectionBuilder builder = LinkBuilder();
    // The builder is captured by copy, as in the bars below, because the link is followed after
    // this method has returned.
    m.VChart = MakeLink(QString(), [builder] { return builder.CreateYChart(); });
    SetMapPivot(m.VMap, m.VPivot);
    return m.Make(Navlinks);
}

// ---- TBetweenAndOvDbElementCollection

QString TBetweenAndOvDbElementCollection::Where() {
    // The book's dialect writes the date literals. The range is asked for at each call, so a
    // relative period follows the book's business date. ReadSql and CntSql both go through this
    // condition, which keeps rows and count in step.
    const QString between = Get_AccountBook()->Get_SqlDataConn()->Get_SqlMaker()->BetweenSql(
        Get_DateMarshalConvert()->Get_DateField(), Get_BetweenAnd());
    const Ref<ICatalogConvert> catalog = Get_CatalogConvert();
    return catalog ? TVelmSqlMaker::buildAndWherSql({between, catalog->Get_CatalogSql()}) : between;
}

QString TBetweenAndOvDbElementCollection::ReadSql() {
    // The numbered places take the arguments by index: fields F, source S, condition W and date
    // field D give "select F From S Where W order by D desc;".
    return Format(u"select %0:s From %1:s Where %2:s order by %3:s;",
                  {Get_FdList(), Get_ConvertSql(), Where(), DescOrder(Get_DateMarshalConvert().get())});
}

QString TBetweenAndOvDbElementCollection::CntSql() {
    return TVelmSqlMaker::SelectCntSql(Get_ConvertSql(), TVelmSqlMaker::buildAndWherSql({Where()}));
}

// ---- The relative periods

TBetweenAnd TTodayOvDbElementCollection::Get_BetweenAnd() { return DayBetweenAndOf(Get_AccountBook()->Get_OpDate()); }

// This period and those below are worked out from the business date on each call and not stored,
// so one list object moves on when that date does.
TBetweenAnd TThisWeekOvDbElementCollection::Get_BetweenAnd() {
    return WeekBetweenAndOf(Get_AccountBook()->Get_OpDate());
}

TBetweenAnd TThisMonthOvDbElementCollection::Get_BetweenAnd() {
    return MonthBetweenAndOf(Get_AccountBook()->Get_OpDate());
}

// Steps back by a whole month and not by a number of days: 31 March becomes month 3, then
// February, and the day plays no part.
TBetweenAnd TPriorMonthOvDbElementCollection::Get_BetweenAnd() {
    DateRange::TMonth month;
    month.FromDate(Get_AccountBook()->Get_OpDate());
    return month.Prior().GetRange();
}

TBetweenAnd TThisYearOvDbElementCollection::Get_BetweenAnd() {
    return YearBetweenAndOf(Get_AccountBook()->Get_OpDate());
}

// A business date in 2024 gives the range of 2023.
TBetweenAnd TPriorYearOvDbElementCollection::Get_BetweenAnd() {
    DateRange::TYear year;
    year.FromDate(Get_AccountBook()->Get_OpDate());
    return YearBetweenAnd(year.Year - 1);
}

// ---- Range navigation bars

int TDayRangeOvDbElementCollection::Init_NavBars(IInterfaceList* Navlinks) {
    TDayNavBarMaker m;
    m.VHomePage = HomeLink();
    SetMapPivot(m.VMap, m.VPivot);
    // Only the start of the range is used, which for a single day names the day itself. With 15
    // May 2024 the bar stands on that day and its chart link covers May 2024.
    m.Day = FBt.From;
    const TElementCollectionBuilder builder = LinkBuilder();
    m.SpecalDayFunc = [builder](TDateTime Day) { return builder.CreateDayRange(Day); };
    DateRange::TMonth month;
    month.FromDate(FBt.From);
    m.VMonthChart = MakeLink(QString(), [builder, month] { return builder.CreateYMDChart(month.Year, month.Month); });
    return m.Make(Navlinks);
}

int TWeekRangeOvDbElementCollection::Init_NavBars(IInterfaceList* Navlinks) {
    TWeekNavBarMaker m;
    m.VHomePage = HomeLink();
    SetMapPivot(m.VMap, m.VPivot);
    DateRange::TWeek week;
    week.FromDate(FBt.From);
    // Year and week number are taken from the same TWeek, so they belong together. The chart link
    // uses that year too, not one read separately from the date.
    m.Year = week.Year;
    m.Week = week.Week;
    const TElementCollectionBuilder builder = LinkBuilder();
    m.SpecalWeekFunc = [builder](int Year, int Week) { return builder.CreateWeekRange(Year, Week); };
    const int year = week.Year;
    m.VChart = MakeLink(QString(), [builder, year] { return builder.CreateYMChart(year); });
    return m.Make(Navlinks);
}

int TMonthRangeOvElementCollection::Init_NavBars(IInterfaceList* Navlinks) {
    TMonthNavBarMaker m;
    m.VHomePage = HomeLink();
    SetMapPivot(m.VMap, m.VPivot);
    // The month is recovered from the start of the range: 1 May 2024 gives year 2024 and month 5,
    // and the chart link covers 2024.
    DateRange::TMonth month;
    month.FromDate(FBt.From);
    m.Year = month.Year;
    m.Month = month.Month;
    const TElementCollectionBuilder builder = LinkBuilder();
    m.SpecalMonthFunc = [builder](int Year, int Month) { return builder.CreateMonthRange(Year, Month); };
    const int year = month.Year;
    m.VChart = MakeLink(QString(), [builder, year] { return builder.CreateYMChart(year); });
    return m.Make(Navlinks);
}

int TYearRangeOvDbElementCollection::Init_NavBars(IInterfaceList* Navlinks) {
    TYearNavBarMaker m;
    m.VhomePage = HomeLink();
    SetMapPivot(m.VMap, m.VPivot);
    DateRange::TYear year;
    year.FromDate(FBt.From);
    m.Year = year.Year;
    const TElementCollectionBuilder builder = LinkBuilder();
    m.SpecalYearFunc = [builder](int Year) { return builder.CreateYearRange(Year); };
    // Copied to a plain number so that the link's function needs neither the list nor the local
    // year value.
    const int chartYear = year.Year;
    m.VChart = MakeLink(QString(), [builder, chartYear] { return builder.CreateYMChart(chartYear); });
    return m.Make(Navlinks);
}

// ---- TQueryDateRangeOvParamElementView

TQueryDateRangeOvParamElementView::TQueryDateRangeOvParamElementView(Ref<IDateMarshalConvert> AElementConvert)
    : FElementConvert(std::move(AElementConvert)) {
    // Each query view gets an identity of its own, which is why NewDateRangeCollection passes none
    // for it.
    SetRandomUniqueIID();
}

// The X stands for the year still to be chosen: element type "T" in catalog "C" reads "C.X 年T".
QString TQueryDateRangeOvParamElementView::Caption() {
    const QString text = u"X 年"_qs + FElementConvert->ElementType();
    const Ref<ICatalogConvert> catalog = Supports<ICatalogConvert>(FElementConvert);
    return catalog ? catalog->Get_CatalogDesc() + u"."_qs + text : text;
}

QString TQueryDateRangeOvParamElementView::Href() {
    return Format(u"%s.FOLDERS[%s]", {FElementConvert->Get_TypeIID().ToString(), IID().ToString()});
}

QString TQueryDateRangeOvParamElementView::imgsrc() {
    return FolderImgSrc();
}

// Turns the user's Choice into an element, so Choice must be filled first. View type 1 gives a
// chart and type 0 a list; for another type the answer is S_FALSE and Element is left untouched.
HRESULT TQueryDateRangeOvParamElementView::Get_ResultElement(Ref<IInterface>& Element) {
    if (Choice.FViewType == 1) {
        DateRange::TYear year;
        // The chart covers the whole year in which the range starts: a choice from 1 March 2024
        // gives the chart of 2024, whatever its end.
        year.FromDate(Choice.bt.From);
        Element = TElementCollectionBuilder{GUID_NULL, FElementConvert, Get_AccountBook()}.CreateYMChart(year.Year);
        return S_OK;
    }
    if (Choice.FViewType != 0) return S_FALSE;
    const Ref<TDataRangeOvDbElementCollection> list = MakeRef<TDataRangeOvDbElementCollection>(FElementConvert);
    list->Set_AccountBook(Get_AccountBook().get());
    // Range and description have to be set before the list is handed out, because its query is
    // built from them.
    list->FBt = Choice.bt;
    list->FBtDesc = Choice.DateRangeDesc;
    Element = list;
    return S_OK;
}

// ---- The book's date-range lists

namespace {

// Works for list classes with a constructor taking a convert and an identity. The book is set
// before the list is returned, since its queries and relative periods ask the book for dialect and
// date.
template <class T> Ref<IInterface> NewOn(IOVAccountBookElement* Book, IDateMarshalConvert* Convert, const TGUID& IID) {
    const Ref<T> list = MakeRef<T>(Ref<IDateMarshalConvert>(Convert), IID);
    list->Set_AccountBook(Book);
    return list;
}

} // namespace

// Kind picks the list: 0 to 5 are the relative periods, 6 the view that asks for a range, 7 the
// rows without a date limit. An unknown kind gives null, so callers must test the result.
Ref<IInterface> NewDateRangeCollection(IOVAccountBookElement* Book, int Kind, IDateMarshalConvert* Convert,
                                       const TGUID& UnqueIID) {
    switch (Kind) {
    case 0: return NewOn<TTodayOvDbElementCollection>(Book, Convert, UnqueIID);
    case 1: return NewOn<TThisWeekOvDbElementCollection>(Book, Convert, UnqueIID);
    case 2: return NewOn<TThisMonthOvDbElementCollection>(Book, Convert, UnqueIID);
    case 3: return NewOn<TPriorMonthOvDbElementCollection>(Book, Convert, UnqueIID);
    case 4: return NewOn<TThisYearOvDbElementCollection>(Book, Convert, UnqueIID);
    case 5: return NewOn<TPriorYearOvDbElementCollection>(Book, Convert, UnqueIID);
    // UnqueIID is ignored here; two calls with the same identity still give views with different
    // ones.
    case 6: {
        const Ref<TQueryDateRangeOvParamElementView> view =
            MakeRef<TQueryDateRangeOvParamElementView>(Ref<IDateMarshalConvert>(Convert));
        view->Set_AccountBook(Book);
        return view;
    }
    case 7: return NewOn<TAllOvDbElementCollection>(Book, Convert, UnqueIID);
    default: return {};
    }
}

// Must run before the book is asked for such lists through the slot, as nothing else here fills
// it.
void RegisterDateRangeCollections() { AccountBookSlots().NewDateRangeCollection = NewDateRangeCollection; }

} // namespace kv
