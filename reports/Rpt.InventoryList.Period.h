// The stock-count rows that one finance period settled, as the period's reports open them.
#pragma once

#include "reports/Rpt.Storeage.h"

namespace kv {

// "<period> 配件盘盈盘亏". Made by its builder, which gives it its period; it has no IID of
// its own and no path.
class TPeriodInventoryWareList : public TDbReadAbleCollection {
public:
    TPeriodInventoryWareList() { SetUniqueIID(GUID_NULL); }
    Ref<IPeriodElement> PeriodELement;

    QString Caption() override;
    QString Hint() override { return Caption(); }
    QString TypeName() override { return u"台帐"_qs; }
    // Raises without a period: there is nothing to read.
    QString ReadSql() override;

protected:
    Ref<IInterface> VarArryToElement(const QList<Variant>& ArrList, int) override {
        return TInventoryWareCollection::NewRow(Get_AccountBook().get(), ArrList);
    }
};

} // namespace kv
