// A customer's out-store voucher lists.
#include "reports/B.Cust.OutStoreRoom.h"

#include "accountbook/velm.SqlMaker.h"
#include "core/SysUtils.h"
#include "product/Kv.AccountBook.Buff.h"

namespace kv {

void TCustOutStoreRoomCollection::InitNewElement(TAdVOutStoreRoomElement* Voucher) {
    if (FCustELement) Voucher->Detail.Cust_IID = FCustELement->IID();
}

QString TCustSaleOutStoreRoom::Caption() { return Format(u"%s %s", {FCustELement->Caption(), u"销售出库单"_qs}); }

QStringList TCustSaleOutStoreRoom::Wheres() {
    const Ref<ISqlMaker> sql = Get_AccountBook()->Get_SqlDataConn()->Get_SqlMaker();
    return {TVrSqlMaker::SubWhere_NormalStatusVr(), Format(u"Cust_IID=%0:s", {sql->GUIDToSql(FCustELement->IID())})};
}

QString TCustSaleOutStoreRoom::ReadSql() {
    return TVrSqlMaker::SelectVrRowSql(TOutStoreRoomBuff::ColumnList(), u"Fn_SaleOutStoreRoom"_qs, Wheres());
}

QString TCustSaleOutStoreRoom::CntSql() { return TVelmSqlMaker::SelectCntSql(u"Fn_SaleOutStoreRoom"_qs, Wheres()); }

} // namespace kv
