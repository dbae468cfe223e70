// A customer's receipt list.
#include "reports/B.Cust.WareReceiveMoney.h"

#include "accountbook/velm.SqlMaker.h"
#include "core/SysUtils.h"
#include "product/Kv.AccountBook.Buff.h"
#include "vouchers/Vr.WareReceiveMoney.h"

namespace kv {

namespace {

Ref<IVoucherConvert> CustConvert(const Ref<ICustElement>& Cust, ISqlAccountBookElement* Book) {
    const Ref<TCustWareReceiveMoneyConvert> convert = MakeRef<TCustWareReceiveMoneyConvert>();
    convert->Set_AccountBook(Book);
    convert->CustElement = Cust;
    return convert;
}

} // namespace

TCustWareReceiveMoney::TCustWareReceiveMoney(Ref<ICustElement> Cust, ISqlAccountBookElement* Book)
    : TOvDbVoucherCollection(CustConvert(Cust, Book)), FCustElement(std::move(Cust)) {
    Set_AccountBook(Book);
}

QString TCustWareReceiveMoney::Caption() { return Format(u"%s %s", {FCustElement->Caption(), u"配件收款单"_qs}); }

QStringList TCustWareReceiveMoney::Wheres() {
    const Ref<ISqlMaker> sql = Get_AccountBook()->Get_SqlDataConn()->Get_SqlMaker();
    return {Format(u"Cust_IID=%0:s", {sql->GUIDToSql(FCustElement->IID())}), TVrSqlMaker::SubWhere_NormalStatusVr()};
}

QString TCustWareReceiveMoney::ReadSql() {
    return TVrSqlMaker::SelectVrRowSql(TWareReceiveMoneyBuff::ColumnList(), u"V_WareReceiveMoney"_qs, Wheres());
}

QString TCustWareReceiveMoney::CntSql() { return TVelmSqlMaker::SelectCntSql(u"V_WareReceiveMoney"_qs, Wheres()); }

} // namespace kv
