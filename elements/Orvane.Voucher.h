// Vouchers of the company layer: the replies written to a voucher, shown on its page.
#pragma once

#include "elements/Sql.DbVoucher.h"

namespace kv {

class IReplyLogItems;

class TOvVoucher : public TDBVoucher {
public:
    // The HTML of the voucher's replies: the collection is fetched on first use and kept, and
    // read again whenever it reports itself changed. Empty when the book gives none.
    virtual QString GetVReplyHtml();
    // The replies kept belong to the voucher that was cleared: they are fetched again.
    void Clear() override;

private:
    Ref<IReplyLogItems> FVReplyLogs;
};

} // namespace kv
