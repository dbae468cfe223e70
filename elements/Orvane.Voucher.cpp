// The replies of a voucher.
#include "elements/Orvane.Voucher.h"

namespace kv {

QString TOvVoucher::GetVReplyHtml() {
    if (!FVReplyLogs || FVReplyLogsIID != IID()) {
        // The old collection is dropped first, so that the former IID's replies cannot show when
        // the book gives none.
        FVReplyLogs.reset();
        FVReplyLogsIID = IID();
        const Ref<IOVAccountBookElement> book = Supports<IOVAccountBookElement>(Get_AccountBook());
        if (book) FVReplyLogs = book->GetVReplyLogs(static_cast<IVoucherElement*>(this));
        if (!FVReplyLogs) return {};
    } else if (const Ref<ISynchronizationAble> sync = FVReplyLogs->GetSynchronizationAble();
               sync && sync->QueryIsDirty()) {
        // Reached only for a kept collection; one fetched in this call goes straight to its HTML.
        sync->Synchronization(0, nullptr);
    }
    return FVReplyLogs->InnerHtml();
}

void TOvVoucher::Clear() {
    TDBVoucher::Clear();
    FVReplyLogs.reset();
}

} // namespace kv
