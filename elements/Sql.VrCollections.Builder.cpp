// The voucher collection builder.
#include "elements/Sql.VrCollections.Builder.h"

#include "core/Velm.DateRange.h"
#include "elements/Sql.Collections.Voucher.h"
#include "elements/Sql.DbVoucherChart.h"

namespace kv {

namespace {

// Returns the concrete class so that the caller can set the fields of that class before the list
// goes out as an interface. Without Identity the list keeps the identity it was constructed with.
template <class T> Ref<T> NewList(const TVrCollectionBuilder& B, bool bAllRange, const TGUID* Identity = nullptr) {
    const Ref<T> list = MakeRef<T>(B.VoucherConvert);
    if (Identity) list->SetUniqueIID(*Identity);
    list->Set_AccountBook(B.AccountBook.get());
    list->bAllRange = bAllRange;
    return list;
}

// A chart with the builder's convert, book and bAllRange.
template <class T> Ref<IInterface> NewChart(const TVrCollectionBuilder& B, bool bAllRange, const Ref<T>& Chart) {
    Chart->FVoucherConvert = B.VoucherConvert;
    Chart->Set_AccountBook(B.AccountBook.get());
    Chart->bAllRange = bAllRange;
    return Ref<IInterface>(static_cast<IViewElement2*>(Chart.get()));
}

// Set fills what only T has, after the group index and before NewChart adds the convert, the book
// and bAllRange. It is tested first because calling an empty std::function throws.
template <class T> Ref<IInterface> NewGroupChart(const TVrCollectionBuilder& B, bool bAllRange, int GroupIndex,
                                                 const std::function<void(T&)>& Set = {}) {
    const Ref<T> chart = MakeRef<T>();
    chart->FGroupIndex = GroupIndex;
    if (Set) Set(*chart);
    return NewChart(B, bAllRange, chart);
}

// A range list of class T over the period record R.
template <class T, class R> Ref<IInterface> NewRange(const TVrCollectionBuilder& B, bool bAllRange, const R& Period) {
    // R needs only GetRange and Caption. Both are read here, once, so the dates and their
    // description come from the same period and stay fixed in the list. No identity is passed, so
    // UnqueIID has no effect on day, week, month and year lists.
    const Ref<T> list = NewList<T>(B, bAllRange);
    list->FBt = Period.GetRange();
    list->FBtDesc = Period.Caption();
    return Ref<IInterface>(static_cast<IViewElement2*>(list.get()));
}

} // namespace

// Every list made here by one builder carries the same IID, and CreateDraft uses that IID too;
// where the two lists must be told apart, UnqueIID has to be changed between the calls.
Ref<IInterface> TVrCollectionBuilder::CreateAllRow(bool bAllRange) const {
    return Ref<IInterface>(static_cast<IViewElement2*>(NewList<TAllOvDbVoucherCollection>(*this, bAllRange, &UnqueIID).get()));
}

// SN is stored as given, an empty text included; nothing is looked up at this point.
Ref<IInterface> TVrCollectionBuilder::CreateBySN(const QString& SN, bool PartEqual, bool bAllRange) const {
    const Ref<TBySNOvDbVoucherCollection> list = NewList<TBySNOvDbVoucherCollection>(*this, bAllRange);
    list->SN = SN;
    list->bPartEqual = PartEqual;
    return Ref<IInterface>(static_cast<IViewElement*>(list.get()));
}

Ref<IInterface> TVrCollectionBuilder::CreateDraft(bool bAllRange) const {
    return Ref<IInterface>(static_cast<IViewElement*>(NewList<TDraftOvDbVoucherCollection>(*this, bAllRange, &UnqueIID).get()));
}

// Needs AccountBook to be set, because OpDate reads through it; so do the This... methods and
// CreateToday. The year is taken from prior along with the month, since the month before January
// 2015 is December 2014.
Ref<IInterface> TVrCollectionBuilder::CreatePriorMonth(bool bAllRange) const {
    DateRange::TMonth month;
    month.FromDate(OpDate());
    const DateRange::TMonth prior = month.Prior();
    return CreateMonthRange(prior.Year, prior.Month, bAllRange);
}

// bAllRange comes before Date here, while the other range methods take it last.
Ref<IInterface> TVrCollectionBuilder::CreateDayRange(bool bAllRange, TDateTime Date) const {
    DateRange::TDay day;
    day.FromDate(Date);
    return NewRange<TDayRangeOvDbVoucherCollection>(*this, bAllRange, day);
}

// CreateThisMonth and CreatePriorMonth end here as well, so a change to the month list reaches all
// three.
Ref<IInterface> TVrCollectionBuilder::CreateMonthRange(int Year, int Month, bool bAllRange) const {
    DateRange::TMonth month;
    month.Init(Year, Month);
    return NewRange<TMonthRangeOvDbVoucherCollection>(*this, bAllRange, month);
}

// Year must be the year the ISO week belongs to, which near New Year can differ from the calendar
// year of the date.
Ref<IInterface> TVrCollectionBuilder::CreateWeekRange(int Year, int Week, bool bAllRange) const {
    DateRange::TWeek week;
    week.Init(Year, Week);
    return NewRange<TWeekRangeOvDbVoucherCollection>(*this, bAllRange, week);
}

Ref<IInterface> TVrCollectionBuilder::CreateYearRange(int Year, bool bAllRange) const {
    DateRange::TYear year;
    year.Init(Year);
    return NewRange<TYearRangeOvDbVoucherCollection>(*this, bAllRange, year);
}

Ref<IInterface> TVrCollectionBuilder::CreateThisMonth(bool bAllRange) const {
    DateRange::TMonth month;
    month.FromDate(OpDate());
    return CreateMonthRange(month.Year, month.Month, bAllRange);
}

// The year comes from the week record and not from the date: for a business date of 1 January 2016
// the ISO week is week 53 of 2015.
Ref<IInterface> TVrCollectionBuilder::CreateThisWeek(bool bAllRange) const {
    DateRange::TWeek week;
    week.FromDate(OpDate());
    return CreateWeekRange(week.Year, week.Week, bAllRange);
}

// Uses the calendar year, so on 1 January 2016 this asks for 2016 while CreateThisWeek asks for a
// week of 2015.
Ref<IInterface> TVrCollectionBuilder::CreateThisYear(bool bAllRange) const {
    DateRange::TYear year;
    year.FromDate(OpDate());
    return CreateYearRange(year.Year, bAllRange);
}

// The business date is read once, at this call; a list already made keeps its day when the book's
// date moves on.
Ref<IInterface> TVrCollectionBuilder::CreateToday(bool bAllRange) const { return CreateDayRange(bAllRange, OpDate()); }

// Does by hand the steps of NewList except the identity, so UnqueIID is not applied to the view.
Ref<IInterface> TVrCollectionBuilder::CreateQueryDateRangeView(bool bAllRange) const {
    const Ref<TQueryDateRangeOvParamVoucherView> view = MakeRef<TQueryDateRangeOvParamVoucherView>(VoucherConvert);
    view->Set_AccountBook(AccountBook.get());
    view->bAllRange = bAllRange;
    return view;
}

Ref<IInterface> TVrCollectionBuilder::CreateGroupChart(int GroupIndex, bool bAllRange) const {
    return NewGroupChart<TVrGroupChart>(*this, bAllRange, GroupIndex);
}

// The lambda runs inside NewGroupChart, before the chart is returned, so no caller sees a chart
// without its year.
Ref<IInterface> TVrCollectionBuilder::CreateYGroupChart(int Year, int GroupIndex, bool bAllRange) const {
    return NewGroupChart<TYVrGroupChart>(*this, bAllRange, GroupIndex, [Year](TYVrGroupChart& C) { C.FY = Year; });
}

Ref<IInterface> TVrCollectionBuilder::CreateYMGroupChart(int Year, int Month, int GroupIndex, bool bAllRange) const {
    return NewGroupChart<TYMVrGroupChart>(*this, bAllRange, GroupIndex, [Year, Month](TYMVrGroupChart& C) {
        C.FY = Year;
        C.FM = Month;
    });
}

// Year and Month go in through the constructor, so no Set step is needed and NewChart adds only
// the shared fields.
Ref<IInterface> TVrCollectionBuilder::CreateYMDChart(int Year, int Month, bool bAllRange) const {
    return NewChart(*this, bAllRange, MakeRef<TYMDVoucherChart>(Year, Month));
}

// Year and Week must belong together as an ISO pair: 31 December 2018 lies in week 1 of 2019, so
// its chart needs 2019 and 1.
Ref<IInterface> TVrCollectionBuilder::CreateYWDChart(int Year, int Week, bool bAllRange) const {
    return NewChart(*this, bAllRange, MakeRef<TYWDVoucherChart>(Year, Week));
}

Ref<IInterface> TVrCollectionBuilder::CreateYMChart(int Year, bool bAllRange) const {
    return NewChart(*this, bAllRange, MakeRef<TYMVoucherChart>(Year));
}

Ref<IInterface> TVrCollectionBuilder::CreateYChart(bool bAllRange) const {
    return NewChart(*this, bAllRange, MakeRef<TYVoucherChart>());
}

} // namespace kv
