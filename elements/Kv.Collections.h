// The voucher lists of the month settlement: the vouchers not yet settled ("本期待结") and the
// vouchers of one closed finance period. Their bars lead along the chain of periods: from a
// period to the one before and after it, from the latest period to the unsettled vouchers, and
// from those back to the latest period.
#pragma once

#include "elements/Sql.Collections.Voucher.h"
#include "elements/Velm.Element.def.h"

namespace kv {

class TNoPeriodDbVoucherCollection : public TExtRangeVoucherCollection, public virtual IViewElement2 {
public:
    using TExtRangeVoucherCollection::TExtRangeVoucherCollection;
    QString Caption() override { return u"本期待结"_qs + ElementType(); }
    int Init_NavBars(IInterfaceList* Navlinks) override;

    // The row and count queries.
    QString ReadSql() override;
    QString CntSql() override;
};

class TPeriodDbVoucherCollection : public TExtRangeVoucherCollection, public virtual IViewElement2 {
public:
    using TExtRangeVoucherCollection::TExtRangeVoucherCollection;
    QString Caption() override { return FPeriodElement->Get_ShortCaption() + ElementType(); }
    int Init_NavBars(IInterfaceList* Navlinks) override;

    Ref<IPeriodElement> FPeriodElement;

    // The row and count queries.
    QString ReadSql() override;
    QString CntSql() override;

private:
    QString PeriodSql();
};

} // namespace kv
