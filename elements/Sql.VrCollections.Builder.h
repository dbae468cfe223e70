// The one way voucher lists and charts are made: fill the builder with a voucher convert, a book and,
// for the lists that keep an identity (all rows, drafts, the period lists), that identity,
// then call one operation. Operations never read the book; the view that shows the list does.
// Today, this week, this month, last month and this year are taken from the book's business
// date at the time of the call; their captions compare with the computer's date.
#pragma once

#include "accountbook/Velm.AccountBook.def.h"
#include "core/DateTime.h"
#include "core/Guid.h"

#include <QString>

namespace kv {

class IPeriodElement;
class IVoucherConvert;

struct TVrCollectionBuilder {
    TGUID UnqueIID;
    Ref<IVoucherConvert> VoucherConvert;
    Ref<ISqlAccountBookElement> AccountBook;

    // Identity UnqueIID.
    Ref<IInterface> CreateAllRow(bool bAllRange) const;
    // A fresh identity.
    Ref<IInterface> CreateBySN(const QString& SN, bool PartEqual, bool bAllRange) const;
    // Identity UnqueIID.
    Ref<IInterface> CreateDraft(bool bAllRange) const;
    Ref<IInterface> CreatePriorMonth(bool bAllRange) const;
    Ref<IInterface> CreateDayRange(bool bAllRange, TDateTime Date) const;
    Ref<IInterface> CreateMonthRange(int Year, int Month, bool bAllRange) const;
    // Year and Week are an ISO week-year and week.
    Ref<IInterface> CreateWeekRange(int Year, int Week, bool bAllRange) const;
    Ref<IInterface> CreateYearRange(int Year, bool bAllRange) const;
    Ref<IInterface> CreateThisMonth(bool bAllRange) const;
    Ref<IInterface> CreateThisWeek(bool bAllRange) const;
    Ref<IInterface> CreateThisYear(bool bAllRange) const;
    Ref<IInterface> CreateToday(bool bAllRange) const;
    // The year chooser (its own identity).
    Ref<IInterface> CreateQueryDateRangeView(bool bAllRange) const;
    // The charts, a fresh identity each: by group key over all dates, a year or a month; by
    // voucher date of a month or an ISO week; by month of a year; by year.
    Ref<IInterface> CreateGroupChart(int GroupIndex, bool bAllRange) const;
    Ref<IInterface> CreateYGroupChart(int Year, int GroupIndex, bool bAllRange) const;
    Ref<IInterface> CreateYMGroupChart(int Year, int Month, int GroupIndex, bool bAllRange) const;
    Ref<IInterface> CreateYMDChart(int Year, int Month, bool bAllRange) const;
    Ref<IInterface> CreateYWDChart(int Year, int Week, bool bAllRange) const;
    Ref<IInterface> CreateYMChart(int Year, bool bAllRange) const;
    Ref<IInterface> CreateYChart(bool bAllRange) const;
    // The vouchers not yet settled into a period, and those of one closed period; identity
    // UnqueIID. Made with the period lists.
    Ref<IInterface> CreateNoPeriodCollection(bool bAllRange) const;
    Ref<IInterface> CreatePeriodCollection(IPeriodElement* Period, bool bAllRange) const;

private:
    TDateTime OpDate() const { return AccountBook->Get_OpDate(); }
};

} // namespace kv
