// A customer's receipt list.
#include "reports/B.Cust.WareReceiveMoney.h"

#include "accountbook/velm.SqlMaker.h"
#include "core/SysUtils.h"
#include "product/Kv.AccountBook.Buff.h"
#include "reports/B.Provider.InStoreRoom.h"
#include "vouchers/Vr.WareReceiveMoney.h"

namespace kv {

namespace {

// The converter gets both the book and the customer before it is handed on. Both lists of this
// unit use it: one passes it to its base on construction, the other returns it from
// CreateMarshalConvert.
Ref<IVoucherConvert> CustConvert(const Ref<ICustElement>& Cust, ISqlAccountBookElement* Book) {
    const Ref<TCustWareReceiveMoneyConvert> convert = MakeRef<TCustWareReceiveMoneyConvert>();
    convert->Set_AccountBook(Book);
    convert->CustElement = Cust;
    return convert;
}

// The conditions: of the customer, valid vouchers.
QStringList CustReceiptWheres(ISqlAccountBookElement* Book, ICustElement* Cust) {
    const Ref<ISqlMaker> sql = Book->Get_SqlDataConn()->Get_SqlMaker();
    // Two separate entries, so that a caller can append a condition of its own, as the period list
    // does.
    return {Format(u"Cust_IID=%0:s", {sql->GUIDToSql(Cust->IID())}), TVrSqlMaker::SubWhere_NormalStatusVr()};
}

} // namespace

// The base is initialized before FCustElement, so CustConvert copies the customer before std::move
// empties the parameter.
TCustWareReceiveMoney::TCustWareReceiveMoney(Ref<ICustElement> Cust, ISqlAccountBookElement* Book)
    : TOvDbVoucherCollection(CustConvert(Cust, Book)), FCustElement(std::move(Cust)) {
    // The converter already holds the book, but the list needs it as well: Wheres takes its
    // connection from Get_AccountBook().
    Set_AccountBook(Book);
}

QString TCustWareReceiveMoney::Caption() {
    return Format(u"%s %s", {FCustElement->Caption(), u"配件收款单"_qs});
}

// CntSql and ReadSql both build on these conditions, which keeps the count equal to the rows read.
QStringList TCustWareReceiveMoney::Wheres() {
    return CustReceiptWheres(Get_AccountBook().get(), FCustElement.get());
}

QString TCustWareReceiveMoney::ReadSql() {
    return TVrSqlMaker::SelectVrRowSql(TWareReceiveMoneyBuff::ColumnList(), u"V_WareReceiveMoney"_qs,
                                       Wheres());
}

QString TCustWareReceiveMoney::CntSql() {
    return TVelmSqlMaker::SelectCntSql(u"V_WareReceiveMoney"_qs, Wheres());
}

// ---- the receipts of one period

QString TCustPeriodeWareReceiveMoney::Caption() {
    return Format(u"%s %s %s", {CustNameOf(FCustElement), FPeriodElement->Get_YMCaption(), u"配件收款单"_qs});
}

// The customer's two conditions plus the period as a third. The book, FCustElement and
// FPeriodElement must be set before either statement is asked for.
QStringList TCustPeriodeWareReceiveMoney::Wheres() {
    ISqlAccountBookElement* book = Get_AccountBook().get();
    return CustReceiptWheres(book, FCustElement.get())
           << Format(u"VPeriodIID=%0:s",
                     {book->Get_SqlDataConn()->Get_SqlMaker()->GUIDToSql(FPeriodElement->IID())});
}

QString TCustPeriodeWareReceiveMoney::ReadSql() {
    return TVrSqlMaker::SelectVrRowSql(TWareReceiveMoneyBuff::ColumnList(), u"V_WareReceiveMoney"_qs,
                                       Wheres());
}

QString TCustPeriodeWareReceiveMoney::CntSql() {
    return TVelmSqlMaker::SelectCntSql(u"V_WareReceiveMoney"_qs, Wheres());
}

// FCustElement is taken when the converter is made, so it has to be assigned before that.
Ref<IMarshalConvert> TCustPeriodeWareReceiveMoney::CreateMarshalConvert() {
    return CustConvert(FCustElement, Get_AccountBook().get());
}

} // namespace kv
