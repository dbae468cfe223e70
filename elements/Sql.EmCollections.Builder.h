// The one way date-range lists of dated rows are made: fill the builder with an element
// convert, a book and, for the all-rows list, its identity, then call one operation. The
// operations never read the book; the charts are made here too. Today, this week, this month, last month and this year are
// taken from the book's business date at the time of the call; their captions compare with
// the computer's date.
#pragma once

#include "accountbook/Velm.AccountBook.def.h"
#include "core/DateTime.h"
#include "core/Guid.h"

namespace kv {

class IDateMarshalConvert;
class IPeriodElement;

struct TElementCollectionBuilder {
    TGUID UnqueIID;
    Ref<IDateMarshalConvert> ElementConvert;
    Ref<ISqlAccountBookElement> AccountBook;

    // Identity UnqueIID; every other list a fresh identity.
    Ref<IInterface> CreateAllRow() const;
    Ref<IInterface> CreatePriorMonth() const;
    Ref<IInterface> CreateDayRange(TDateTime Date) const;
    Ref<IInterface> CreateMonthRange(int Year, int Month) const;
    // Year and Week are an ISO week-year and week.
    Ref<IInterface> CreateWeekRange(int Year, int Week) const;
    Ref<IInterface> CreateYearRange(int Year) const;
    Ref<IInterface> CreateThisMonth() const;
    Ref<IInterface> CreateThisWeek() const;
    Ref<IInterface> CreateThisYear() const;
    Ref<IInterface> CreateToday() const;
    // The year chooser (its own identity).
    Ref<IInterface> CreateQueryDateRangeView() const;
    // The count charts by day of a month, by month of a year, by year; a fresh identity each.
    Ref<IInterface> CreateYMDChart(int Year, int Month) const;
    Ref<IInterface> CreateYMChart(int Year) const;
    Ref<IInterface> CreateYChart() const;
    // The rows not yet closed into a finance period, and those of one closed period; a fresh
    // identity each. Made with the period lists.
    Ref<IInterface> CreateNoPeriodCollection() const;
    Ref<IInterface> CreatePeriodCollection(IPeriodElement* Period) const;

private:
    TDateTime OpDate() const { return AccountBook->Get_OpDate(); }
};

} // namespace kv
