// A customer's receipt vouchers as a list: "<customer> 配件收款单", the valid receipts of the
// customer, with the receipt kind's "新建" command.
#pragma once

#include "elements/Sql.Collections.Voucher.h"

namespace kv {

class TCustWareReceiveMoney : public TOvDbVoucherCollection {
public:
    TCustWareReceiveMoney(Ref<ICustElement> Cust, ISqlAccountBookElement* Book);
    QString Caption() override;
    QString ReadSql() override;
    QString CntSql() override;

    Ref<ICustElement> FCustElement;

private:
    QStringList Wheres();
};

} // namespace kv
