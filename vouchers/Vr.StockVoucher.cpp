// Catalog names, discount figures and stock rows of the stock vouchers.
#include "vouchers/Vr.StockVoucher.h"

#include "accountbook/DataConn.h"
#include "accountbook/velm.SqlCmder.h"
#include "accountbook/velm.SqlMaker.h"
#include "core/SysUtils.h"
#include "core/uCommFunc.h"
#include "elements/Velm.Element.def.h"
#include "product/Kv.Func.h"
#include "product/Kv.def.h"

#include <cmath>

namespace kv {

QString InOutCatalogName(const TGUID& CatalogIID) {
    QString name;
    kv::InOutCatalogName(CatalogIID, name);
    return name;
}

float VoucherDisCount(Currency Amount, Currency BeforeDiscount) {
    if (BeforeDiscount.IsZero()) return 1.0f;
    return float(Amount / BeforeDiscount);
}

QString VoucherDisCountText(Currency Amount, Currency BeforeDiscount) {
    if (Amount == BeforeDiscount) return Format(u"本单金额%s", {CurrToStr(Amount)});
    const Currency reduction = BeforeDiscount - Amount;
    if (Amount.IsZero() || BeforeDiscount.IsZero())
        return Format(u"优惠金额%s,折后金额%s", {CurrToStr(reduction), CurrToStr(Amount)});
    return Format(u"本单折扣%s,优惠金额%s,折后金额%s",
                  {FloatToPercentText(VoucherDisCount(Amount, BeforeDiscount)), CurrToStr(reduction),
                   CurrToStr(Amount)});
}

Currency DisCountAsCurrency(float Ratio) {
    return Currency::FromRaw(int64_t(std::llround(double(Ratio) * 10000.0)));
}

QStringList StockRowSqls(IKvAccountBookElement* Book, ISqlDataConn* Conn, const QString& Xml,
                         const TWareIORec& Head, bool In) {
    QStringList sqls;
    const Ref<IInterfaceList> lines = Book->NewCommWareset(Xml);
    for (int i = 0; lines && i < lines->Count(); ++i) {
        const Ref<IWareRow> row = Supports<IWareRow>(lines->Get(i));
        if (!row) continue;
        TIOSqlBuilder builder{Conn, Head};
        const Ref<IWareElement> ware = row->Get_WareElement();
        builder.IORec.WareIID = ware ? ware->IID() : row->Get_WareIID();
        builder.IORec.Frequency = ware ? ware->Get_Frequency() : 0;
        builder.IORec.Amount = row->Get_Number();
        builder.IORec.PerPrice = row->Get_PerPrice();
        sqls << (In ? builder.InsertRWareInSql() : builder.InsertRWareOutSql());
    }
    return sqls;
}

int FirstLostWareLine(IInterface* WareSet) {
    const Ref<ICollection> set = Supports<ICollection>(WareSet);
    const Ref<IInterfaceList> lines = set ? set->Get_Elements() : Ref<IInterfaceList>();
    for (int i = 0; lines && i < lines->Count(); ++i) {
        const Ref<IWareRow> row = Supports<IWareRow>(lines->Get(i));
        if (row && row->Get_WareIID() != GUID_NULL && !row->Get_WareElement()) return i;
    }
    return -1;
}

QStringList DistinctVoucherTexts(ISqlDataConn* Conn, const QString& TbName, const QString& FdName) {
    QStringList names;
    TSqlVar{Conn, TVelmSqlMaker::SelectListSql(FdName, TbName, TVrSqlMaker::SubWhere_NormalWithDraftStatusVr())}
        .StrsFill(names);
    names.removeAll(QString());
    return names;
}

} // namespace kv
