// A provider's payment list.
#include "reports/B.Provider.WarePayMoney.h"

#include "accountbook/velm.SqlMaker.h"
#include "core/SysUtils.h"
#include "product/Kv.AccountBook.Buff.h"
#include "vouchers/Vr.WarePayMoney.h"

namespace kv {

namespace {

// The base class takes the converter in its constructor, so the book is set here beforehand.
Ref<IVoucherConvert> PayConvert(ISqlAccountBookElement* Book) {
    const Ref<TWarePayMoneyConvert> convert = MakeRef<TWarePayMoneyConvert>();
    convert->Set_AccountBook(Book);
    return convert;
}

} // namespace

TProviderWarePayMoney::TProviderWarePayMoney(Ref<IProviderElement> Provider, ISqlAccountBookElement* Book)
    : TOvDbVoucherCollection(PayConvert(Book)), FProviderElement(std::move(Provider)) {
    // The converter's book is not the list's own: Wheres reads the book through Get_AccountBook,
    // so the list needs it set as well.
    Set_AccountBook(Book);
}

QString TProviderWarePayMoney::Caption() {
    return Format(u"%s %s", {FProviderElement->Caption(), u"配件付款单"_qs});
}

// ReadSql and CntSql share these conditions, so that the count fits the rows. A new condition
// belongs here, not in one of the two. The provider must not be null.
QStringList TProviderWarePayMoney::Wheres() {
    const Ref<ISqlMaker> sql = Get_AccountBook()->Get_SqlDataConn()->Get_SqlMaker();
    return {Format(u"Provider_IID=%0:s", {sql->GUIDToSql(FProviderElement->IID())}),
            TVrSqlMaker::SubWhere_NormalStatusVr()};
}

QString TProviderWarePayMoney::ReadSql() {
    return TVrSqlMaker::SelectVrRowSql(TWarePayMoneyBuff::ColumnList(), u"V_WarePayMoney"_qs, Wheres());
}

QString TProviderWarePayMoney::CntSql() { return TVelmSqlMaker::SelectCntSql(u"V_WarePayMoney"_qs, Wheres()); }

} // namespace kv
