// Vouchers of the company layer: the replies written to a voucher, shown on its page.
#pragma once

#include "elements/Sql.DbVoucher.h"

namespace kv {

class IReplyLogItems;

class TOvVoucher : public TDBVoucher {
public:
    // The HTML of the voucher's replies: the collection is fetched on first use and kept, and
    // read again whenever it reports itself changed; fetched anew when the voucher has another
    // IID since (a new voucher gets its IID when it is first saved). Empty when the book gives
    // none.
    virtual QString GetVReplyHtml();
    // The replies kept belong to the voucher that was cleared: they are fetched again.
    void Clear() override;

private:
    Ref<IReplyLogItems> FVReplyLogs;
    TGUID FVReplyLogsIID; // the IID the replies were fetched for
};

} // namespace kv
