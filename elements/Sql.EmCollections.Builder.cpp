// The element collection builder.
#include "elements/Sql.EmCollections.Builder.h"

#include "core/Velm.DateRange.h"
#include "elements/Sql.Collections.DateMarshal.h"
#include "elements/Sql.DbElementChart.h"

namespace kv {

namespace {

// Makes date-range lists and charts bound to the builder's convert and book. An explicit day,
// month, week or year becomes a DateRange value, whose range and caption NewRange puts on a new
// list. Apart from today, which goes straight to the day list, the relative periods first reduce
// the book's business date to a year and number, then call the explicit operation. They need
// AccountBook set, because OpDate dereferences it.
template <class T> Ref<IInterface> NewChart(const TElementCollectionBuilder& B, const Ref<T>& Chart) {
    Chart->FElementConvert = B.ElementConvert;
    Chart->Set_AccountBook(B.AccountBook.get());
    return Ref<IInterface>(static_cast<IViewElement2*>(Chart.get()));
}

// R needs GetRange and Caption, and T a constructor taking the convert. Range and caption come
// from the same Period, so the text on the list describes the dates it covers.
template <class T, class R> Ref<IInterface> NewRange(const TElementCollectionBuilder& B, const R& Period) {
    const Ref<T> list = MakeRef<T>(B.ElementConvert);
    list->Set_AccountBook(B.AccountBook.get());
    list->FBt = Period.GetRange();
    list->FBtDesc = Period.Caption();
    return list;
}

} // namespace

Ref<IInterface> TElementCollectionBuilder::CreateAllRow() const {
    // Two calls on one builder give two list objects with the same identity, because UnqueIID is
    // passed in rather than drawn here.
    const Ref<TAllOvDbElementCollection> list = MakeRef<TAllOvDbElementCollection>(ElementConvert, UnqueIID);
    list->Set_AccountBook(AccountBook.get());
    return list;
}

Ref<IInterface> TElementCollectionBuilder::CreatePriorMonth() const {
    DateRange::TMonth month;
    month.FromDate(OpDate());
    const DateRange::TMonth prior = month.Prior();
    // Both parts must come from prior: the month before January 2024 is December 2023, and pairing
    // its month with month.Year would ask for December 2024.
    return CreateMonthRange(prior.Year, prior.Month);
}

Ref<IInterface> TElementCollectionBuilder::CreateDayRange(TDateTime Date) const {
    DateRange::TDay day;
    day.FromDate(Date);
    return NewRange<TDayRangeOvDbElementCollection>(*this, day);
}

Ref<IInterface> TElementCollectionBuilder::CreateMonthRange(int Year, int Month) const {
    DateRange::TMonth month;
    month.Init(Year, Month);
    return NewRange<TMonthRangeOvElementCollection>(*this, month);
}

Ref<IInterface> TElementCollectionBuilder::CreateWeekRange(int Year, int Week) const {
    DateRange::TWeek week;
    week.Init(Year, Week);
    return NewRange<TWeekRangeOvDbElementCollection>(*this, week);
}

Ref<IInterface> TElementCollectionBuilder::CreateYearRange(int Year) const {
    DateRange::TYear year;
    year.Init(Year);
    return NewRange<TYearRangeOvDbElementCollection>(*this, year);
}

Ref<IInterface> TElementCollectionBuilder::CreateThisMonth() const {
    DateRange::TMonth month;
    month.FromDate(OpDate());
    return CreateMonthRange(month.Year, month.Month);
}

Ref<IInterface> TElementCollectionBuilder::CreateThisWeek() const {
    DateRange::TWeek week;
    week.FromDate(OpDate());
    // The year passed on is the week's own, which can differ from the calendar year: 30 December
    // 2024 lies in ISO week 1 of 2025.
    return CreateWeekRange(week.Year, week.Week);
}

Ref<IInterface> TElementCollectionBuilder::CreateThisYear() const {
    DateRange::TYear year;
    year.FromDate(OpDate());
    return CreateYearRange(year.Year);
}

Ref<IInterface> TElementCollectionBuilder::CreateToday() const { return CreateDayRange(OpDate()); }

Ref<IInterface> TElementCollectionBuilder::CreateQueryDateRangeView() const {
    const Ref<TQueryDateRangeOvParamElementView> view = MakeRef<TQueryDateRangeOvParamElementView>(ElementConvert);
    view->Set_AccountBook(AccountBook.get());
    return view;
}

Ref<IInterface> TElementCollectionBuilder::CreateYMDChart(int Year, int Month) const {
    return NewChart(*this, MakeRef<TYMDElementChart>(Year, Month));
}

Ref<IInterface> TElementCollectionBuilder::CreateYMChart(int Year) const {
    return NewChart(*this, MakeRef<TYMElementChart>(Year));
}

Ref<IInterface> TElementCollectionBuilder::CreateYChart() const { return NewChart(*this, MakeRef<TYElementChart>()); }

} // namespace kv
