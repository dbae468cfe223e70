// Period vouchers: the closed period's refusals, its element and its link on the page.
#include "elements/Kv.Voucher.h"

namespace kv {

namespace {

// The base check, then the refusal of a voucher that a period closed.
bool PeriodCheck(bool BaseCheck, const TGUID& PeriodIID, const char16_t* Refusal, QString& Reason) {
    if (!BaseCheck) return false;
    if (PeriodIID == GUID_NULL) return true;
    Reason = QString::fromUtf16(Refusal);
    return false;
}

// Settlements and reversals run on the user-interface thread, as every read of a voucher.
uint64_t PeriodChanges = 0;

} // namespace

void PeriodsChanged() {
    ++PeriodChanges;
}

TKvPeriodVoucher::TKvPeriodVoucher() : FPeriodsSeen(PeriodChanges) {}

void TKvPeriodVoucher::ReadAgainAfterSettlement() {
    if (FPeriodsSeen == PeriodChanges) return;
    // A voucher not read from the book yet has nothing to read again.
    if (Get_Synstatus() != SynStatusSynced || IID() == GUID_NULL) return;
    if (Synchronization(0, nullptr) == S_OK) FPeriodsSeen = PeriodChanges;
}

Variant TKvPeriodVoucher::Data() {
    ReadAgainAfterSettlement();
    return TOvVoucher::Data();
}

Ref<IPeriodElement> TKvPeriodVoucher::Get_PeriodElement() {
    const TGUID period = GetPeriodIID();
    if (period == GUID_NULL) return {};
    if (FPeriodElement && FPeriodElement->IID() == period) return FPeriodElement;
    const Ref<IKvAccountBookElement> book = Supports<IKvAccountBookElement>(Get_AccountBook());
    FPeriodElement = book ? book->GetPeriodElement(period) : Ref<IPeriodElement>();
    return FPeriodElement;
}

bool TKvPeriodVoucher::Check_Invalid(QString& Reason) {
    ReadAgainAfterSettlement();
    return PeriodCheck(TOvVoucher::Check_Invalid(Reason), GetPeriodIID(), u"该单据已经结帐,不能作废", Reason);
}

bool TKvPeriodVoucher::Check_Recheck(QString& Reason) {
    ReadAgainAfterSettlement();
    return PeriodCheck(TOvVoucher::Check_Recheck(Reason), GetPeriodIID(), u"该单据已经结帐,不能复核", Reason);
}

bool TKvPeriodVoucher::Check_Uncheck(QString& Reason) {
    ReadAgainAfterSettlement();
    return PeriodCheck(TOvVoucher::Check_Uncheck(Reason), GetPeriodIID(), u"该单据已经结帐,不能反核", Reason);
}

QString TKvPeriodVoucher::GetFootHtml() {
    const QString foot = TOvVoucher::GetFootHtml();
    const Ref<IPeriodElement> period = Get_PeriodElement();
    if (!period) return foot;
    return period->Get_LinkHtml() + u"&nbsp;&nbsp;&nbsp;&nbsp;"_qs + foot;
}

Ref<IInterface> TKvVoucherManager::CreateVr_Collection_NoPeriod() {
    if (!Get_VoucherConvert()) return {};
    return VrCollectionBuilder(CreateRandomGUID()).CreateNoPeriodCollection(false);
}

Ref<IInterface> TKvVoucherManager::CreateVr_Collection_WhatPeriod(IPeriodElement* PeriodElement) {
    if (!Get_VoucherConvert()) return {};
    return VrCollectionBuilder(CreateRandomGUID()).CreatePeriodCollection(PeriodElement, false);
}

} // namespace kv
