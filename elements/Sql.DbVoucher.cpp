// The voucher header: hint, clearing and the hold options.
#include "elements/Sql.DbVoucher.h"

#include "core/SysUtils.h"

namespace kv {

QString TDBVoucher::Hint() {
    return PremDetail.SN + u"\r\n"_qs + FormatDateTime(u"ddddd", PremDetail.VrDate);
}

void TDBVoucher::Clear() {
    TDbAtomVrElement::Clear();
    PremDetail = TVelmDataView::VoucherPrem();
    VoucherPremInit(PremDetail);
    if (HasAccountBook()) PremDetail.VrDate = DateOf(Get_AccountBook()->Get_OpDate());
}

void TDBVoucher::ClearByHold(int Flags) {
    const TVelmDataView::VoucherPrem previous = PremDetail;
    Clear();
    // The date first: the number is the next free one of the voucher's own month.
    if (Flags & 2)
        PremDetail.VrDate =
            previous.VrDate.Value != 0 ? previous.VrDate : DateOf(Get_AccountBook()->Get_OpDate());
    if (Flags & 1) PremDetail.SN = CreateAutSN();
}

} // namespace kv
