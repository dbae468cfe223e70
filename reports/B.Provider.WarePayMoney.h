// A provider's payment vouchers as a list: "<provider> 配件付款单", the valid payments to the
// provider, with the payment kind's "新建" command.
#pragma once

#include "elements/Sql.Collections.Voucher.h"

namespace kv {

class TProviderWarePayMoney : public TOvDbVoucherCollection {
public:
    TProviderWarePayMoney(Ref<IProviderElement> Provider, ISqlAccountBookElement* Book);
    QString Caption() override;
    QString ReadSql() override;
    QString CntSql() override;

    Ref<IProviderElement> FProviderElement;

private:
    QStringList Wheres();
};

} // namespace kv
