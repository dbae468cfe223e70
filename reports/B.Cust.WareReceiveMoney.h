// A customer's receipt vouchers as lists: "<customer> 配件收款单", the valid receipts of the
// customer, with the receipt kind's "新建" command; and the valid receipts of the customer
// closed into one finance period.
#pragma once

#include "elements/Sql.Collections.Marshal.h"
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

// "<customer> <period> 配件收款单": the customer's valid receipts of one period.
class TCustPeriodeWareReceiveMoney : public TMarshalCollection {
public:
    Ref<ICustElement> FCustElement;
    Ref<IPeriodElement> FPeriodElement;

    QString Caption() override;
    QString ReadSql() override;
    QString CntSql() override;

protected:
    Ref<IMarshalConvert> CreateMarshalConvert() override;

private:
    QStringList Wheres();
};

} // namespace kv
