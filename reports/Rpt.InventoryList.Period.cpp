// The stock-count rows of one finance period.
#include "reports/Rpt.InventoryList.Period.h"

#include "accountbook/velm.SqlMaker.h"
#include "core/Exception.h"
#include "core/SysUtils.h"

namespace kv {

QString TPeriodInventoryWareList::Caption() {
    // Usable without a period, unlike ReadSql: the period's part of the caption is then empty.
    return Format(u"%s 配件盘盈盘亏", {PeriodELement ? PeriodELement->Get_YMCaption() : QString()});
}

QString TPeriodInventoryWareList::ReadSql() {
    if (!PeriodELement) throw Exception(u"配件盘盈盘亏: 未指定账期"_qs);
    const QString period = Get_SqlDataConn()->Get_SqlMaker()->GUIDToSql(PeriodELement->IID());
    // The field list belongs to TInventoryWareCollection because its NewRow also turns the result
    // into rows; fields and row reader have to change together. Rows come oldest first.
    return WareStateReadSql(TInventoryWareCollection::Fields, u"RWareIn_ByInventory"_qs,
                            Format(u"where s.VPeriodIID=%0:s order by s.EstablishTime asc", {period}));
}

} // namespace kv
