// The cost view of a ware in one closed period ("成本视图"): six lines that explain the closing
// stock value by the opening value, the receipts, the issues at period cost, the stock-count
// differences and a balancing line for what the others leave unexplained. Reads only.
#pragma once

#include "basedata/Kv.FourColRow.h"
#include "elements/Sql.DbListItemCollection.h"

namespace kv {

// The receipt line: quantity, "---" and the summed receipt value (held in Perprice).
class TWareInColRowElement : public TFourColRowFuncElement {
public:
    Variant Values(int Index) override;
    uint32_t ColumnStyle(int Index) override;
};

// The balancing line: "---", "---" and the balancing amount (held in Perprice).
class TWareExceptColRowElement : public TFourColRowFuncElement {
public:
    Variant Values(int Index) override;
    uint32_t ColumnStyle(int Index) override;
};

class TWarePeriodPriceRpt : public TDBListItemGridView, public virtual IViewElement2 {
public:
    Ref<IPeriodElement> PeriodElement;
    Ref<IWareElement> WareElement;

    // The view of the ware in the period, bound to the book; null without a period.
    static Ref<IInterface> Build(ISqlAccountBookElement* Book, IPeriodElement* Period, IWareElement* Ware);

    QString Caption() override;
    QString Hint() override { return Caption(); }
    QString TypeName() override { return u"成本视图"_qs; }
    int Init_NavBars(IInterfaceList* Navlinks) override;

protected:
    HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) override;
};

} // namespace kv
