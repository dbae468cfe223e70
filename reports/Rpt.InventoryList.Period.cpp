// The stock-count rows of one finance period.
#include "reports/Rpt.InventoryList.Period.h"

#include "accountbook/velm.SqlMaker.h"
#include "core/Exception.h"
#include "core/SysUtils.h"

namespace kv {

QString TPeriodInventoryWareList::Caption() {
    return Format(u"%s 配件盘盈盘亏", {PeriodELement ? PeriodELement->Get_YMCaption() : QString()});
}

QString TPeriodInventoryWareList::ReadSql() {
    if (!PeriodELement) throw Exception(u"配件盘盈盘亏: 未指定账期"_qs);
    const QString period = Get_SqlDataConn()->Get_SqlMaker()->GUIDToSql(PeriodELement->IID());
    return TVelmSqlMaker::SelectRowSql(TInventoryWareCollection::Fields, u"RWareIn_ByInventory"_qs,
                                       u"EstablishTime asc"_qs, Format(u"VPeriodIID=%0:s", {period}));
}

} // namespace kv
