// A customer's out-store vouchers as lists: the valid sales to the customer. A voucher made
// from such a list starts with the customer filled in.
#pragma once

#include "elements/Sql.DbCollection.h"
#include "vouchers/Vr.OutStoreRoom.h"

namespace kv {

class TCustOutStoreRoomCollection : public TDbVrCollection<TAdVOutStoreRoomElement> {
public:
    Ref<ICustElement> FCustELement;

    // The new voucher's customer is this list's.
    void InitNewElement(TAdVOutStoreRoomElement* Voucher) override;
};

// "<customer> 销售出库单": the customer's valid sales out-store vouchers.
class TCustSaleOutStoreRoom : public TCustOutStoreRoomCollection {
public:
    QString Caption() override;
    QString ReadSql() override;
    QString CntSql() override;

private:
    QStringList Wheres();
};

} // namespace kv
