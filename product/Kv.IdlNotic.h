// The reminders of a login: the month-closing reminder (settle the past month; stock far too
// high for its sales) and the negative-stock reminder (one notice for the first ware seen
// below zero). Each posts at most one notice and then ends; both wait by answering the same
// step again, never by sleeping.
#pragma once

#include "core/Currency.h"
#include "core/DateTime.h"
#include "core/uCommClass.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace kv {

// What the reminders ask of the open account book: its month-closing facts and the views their
// notices open. The product's account book answers it; the reminders ask their controller.
class IKvIdleNoticeBook : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{6C3F0E52-8A1D-4E7B-B0C4-5D92E1A7F368}");
    virtual int Query_PeriodCount() = 0;
    // The first day of the last closed month.
    virtual TDateTime Query_LastSettledYM() = 0;
    // The dates of the first out-store voucher and of the first stock-in row; now when none.
    virtual TDateTime Query_FirstOutStoreDate() = 0;
    virtual TDateTime Query_FirstInStoreDate() = 0;
    // Out-store vouchers not yet settled into a period and dated after From.
    virtual int Query_UnsettledOutStoreCount(TDateTime From) = 0;
    // The latest closed period's stock value at closing and the cost of its out-store lines;
    // false when there is no such period.
    virtual bool Query_LastPeriodStock(Currency& DepotAmount, Currency& OutStoreCost) = 0;
    // The finance periods of a year, and the negative-stock list, as view elements.
    virtual Ref<IInterface> Build_YearPeriodList(int Year) = 0;
    virtual Ref<IInterface> Build_NegativeWare() = 0;
};

// The month-closing reminder. Steps: 0 start the delay, 1 wait it, 2 closed periods or not,
// 3 days since the month after the last closed one, 4 days since the first sale (no period
// yet), 5 and 6 the settle reminders, 7 the stale-stock warning; then the end.
class TIdleKvHelp : public TIdleAdviseSink {
public:
    // The delay is one to five whole minutes, by chance.
    explicit TIdleKvHelp(IInterface* Book);

    QString Get_StepCaption() override;
    uint32_t Delay() const { return FDelay; }
    // The local date and time; replaceable for tests.
    std::function<TDateTime()> NowSource = [] { return Now(); };

protected:
    int DoStep(int step) override;

private:
    void SettleNotice(const QString& Content);

    uint32_t FSleepTickCount = 0;
    uint32_t FDelay;
    bool FHasPeriods = false;
};

// The negative-stock reminder: waits for a ware in the register's queue and posts one notice
// for it. Steps: 0 and 1 the (zero) delay, 2 wait for a ware, 3 the notice; then the end.
class TIdleWareHelp : public TIdleAdviseSink {
public:
    using TIdleAdviseSink::TIdleAdviseSink;

protected:
    int DoStep(int step) override;

private:
    uint32_t FSleepTickCount = 0;
    uint32_t FDelay = 0;
    Ref<IInterface> WareElement;
};

} // namespace kv
