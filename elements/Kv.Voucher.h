// The product's voucher classes: vouchers outside finance periods (quotations) and vouchers
// that a month settlement closes (the others), which refuse void, recheck and withdraw once
// closed and show their period's link in front of the logs of their page; and the product's
// voucher and element managers.
#pragma once

#include "elements/Orvane.Voucher.h"
#include "elements/Orvane.VoucherManager.h"

#include <cstdint>
#include <utility>

namespace kv {

class TKVVoucher : public TOvVoucher {};

// A voucher kind's record read afresh: Detail starts cleared, so that a column read Null holds
// what a new voucher's would (a period that a reversal took off, a comment deleted), never what
// an earlier read left; when Read fails or raises, Detail is as it was. Read is the element's
// row read (or row fill) and answers 0 when it stored a row.
template <class TDetail, class F> HRESULT ReadDetailAfresh(TDetail& Detail, F&& Read) {
    TDetail kept = Detail;
    Detail.Clear();
    try {
        const HRESULT result = Read();
        if (result != S_OK) Detail = std::move(kept);
        return result;
    } catch (...) {
        Detail = std::move(kept);
        throw;
    }
}

// A month settlement or its reversal closes or reopens vouchers in the book: each one that ran
// is counted here, so that a voucher read before it (a list's row, a page shown earlier) reads
// itself again before it shows or checks its period.
void PeriodsChanged();

// Invariants: the period element kept is the one of the current period GUID; it is fetched
// again when that GUID changes, and there is none while the voucher is open. A voucher read
// from the book before the last settlement or reversal reads itself again before its page is
// made or its void, recheck or withdrawal is checked.
class TKvPeriodVoucher : public TOvVoucher, public virtual IPeriodVoucherElement {
public:
    TKvPeriodVoucher();

    // The finance period that closed the voucher; GUID_NULL while it is open (each period kind
    // answers its VPeriodIID column).
    virtual TGUID GetPeriodIID() { return GUID_NULL; }

    // IPeriodVoucherElement
    TGUID Get_PeriodIID() override { return GetPeriodIID(); }
    Ref<IPeriodElement> Get_PeriodElement() override;

    int Get_StatusActionMask(int Status) override { return MoneyAbleSetOfStatus(Status); }
    bool Check_Invalid(QString& Reason) override;
    bool Check_Recheck(QString& Reason) override;
    bool Check_Uncheck(QString& Reason) override;
    QString GetFootHtml() override;
    // The page: the voucher as the book now holds it.
    Variant Data() override;

private:
    // Reads the voucher again when it was read from the book before a settlement or reversal
    // ran; a read that fails keeps what it held and is tried again next time.
    void ReadAgainAfterSettlement();

    Ref<IPeriodElement> FPeriodElement;
    uint64_t FPeriodsSeen; // the count of settlements and reversals when last read
};

// The manager of a voucher kind that month settlements close: also its lists by period.
class TKvVoucherManager : public TVoucherManager {
public:
    // The vouchers not yet in a closed period, and those of one period; each list with a fresh
    // identity, null without a convert.
    Ref<IInterface> CreateVr_Collection_NoPeriod();
    Ref<IInterface> CreateVr_Collection_WhatPeriod(IPeriodElement* PeriodElement);
};

class TKvElementMananger : public TElementMananger {};

} // namespace kv
