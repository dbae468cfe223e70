// A provider's in-store vouchers as lists: the valid vouchers that came from purchase orders.
// A voucher made from such a list starts with the provider filled in.
#pragma once

#include "elements/Sql.DbCollection.h"
#include "vouchers/Vr.InStoreRoom.h"

namespace kv {

class TProviderInStoreRoomList : public TDbVrCollection<TAdVInStoreRoomElement> {
public:
    Ref<IProviderElement> FProviderELement;

    // The new voucher's provider is this list's.
    void InitNewElement(TAdVInStoreRoomElement* Voucher) override;
};

// "<provider> 订购入库单": the provider's valid in-store vouchers from orders.
class TProviderOrderInStoreRoom : public TProviderInStoreRoomList {
public:
    QString Caption() override;
    QString ReadSql() override;
    QString CntSql() override;

private:
    QStringList Wheres();
};

} // namespace kv
