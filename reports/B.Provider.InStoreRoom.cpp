// A provider's in-store voucher lists.
#include "reports/B.Provider.InStoreRoom.h"

#include "accountbook/velm.SqlMaker.h"
#include "core/SysUtils.h"
#include "product/Kv.AccountBook.Buff.h"

namespace kv {

void TProviderInStoreRoomList::InitNewElement(TAdVInStoreRoomElement* Voucher) {
    if (FProviderELement) Voucher->Detail.Provider_IID = FProviderELement->IID();
}

QString TProviderOrderInStoreRoom::Caption() { return Format(u"%s 订购入库单", {FProviderELement->Caption()}); }

QStringList TProviderOrderInStoreRoom::Wheres() {
    const Ref<ISqlMaker> sql = Get_AccountBook()->Get_SqlDataConn()->Get_SqlMaker();
    return {TVrSqlMaker::SubWhere_NormalStatusVr(),
            Format(u"Provider_IID=%0:s", {sql->GUIDToSql(FProviderELement->IID())})};
}

QString TProviderOrderInStoreRoom::ReadSql() {
    return TVrSqlMaker::SelectVrRowSql(TInStoreRoomBuff::ColumnList(), u"Fn_OrderInStoreRoom"_qs, Wheres());
}

QString TProviderOrderInStoreRoom::CntSql() {
    return TVelmSqlMaker::SelectCntSql(u"Fn_OrderInStoreRoom"_qs, Wheres());
}

} // namespace kv
