// The business report of one closed finance period ("经营报表"): the stock reconciliation, the
// closing stock by store room, the out-store amount and cost by catalog kind, the sales margin,
// receivables against payables and the cash flow, as three-column rows whose amounts open the
// lists behind them. It computes nothing but sums and differences of the period queries.
#pragma once

#include "elements/Sql.DbListItemCollection.h"
#include "elements/Velm.Element.def.h"

#include <QString>

namespace kv {

// Rows are made anew at every read; the drill-downs to the prior period's stock, the store
// rooms and the stock counts are made while reading, every other one when it is followed.
class TPeriodRpt : public TDBListItemGridView, public virtual IViewElement2 {
public:
    Ref<IPeriodElement> PeriodElement;

    QString Caption() override;
    // "<" and ">" to the neighbouring periods' reports; a bare caption at either end.
    int Init_NavBars(IInterfaceList* Navlinks) override;

protected:
    // Raises what a period query raises, after ending the progress task; the rows made so far
    // stay in List.
    HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) override;
};

} // namespace kv
