// The pivot view of a list: a small view element over the element it analyses, shown by the
// pivot page (view kind 10) with the analysed element's data. Its bar offers the map of the
// same list when the list's first row is placed on the map and the books make map views.
// RegisterPivotView fills the books' slot that makes it.
#pragma once

#include "elements/Sql.DBElement.h"

namespace kv {

// Answers ICauseElement only when the analysed element does, and then with that element.
class TDbPivotViewElement : public TSimpleDbELement, public virtual IViewElement2 {
public:
    explicit TDbPivotViewElement(const Ref<IViewElement>& AViewElement) : ViewElement(AViewElement) {}

    TGUID IID() override { return ViewElement->IID(); }
    // "<caption> -分析".
    QString Caption() override;
    QString Hint() override { return ViewElement->Hint(); }
    QString TypeName() override { return u"透视分析"_qs; }
    Ref<ISynchronizationAble> GetSynchronizationAble() override { return ViewElement->GetSynchronizationAble(); }
    int ViewBy() override { return 10; }
    Variant Data() override { return ViewElement->Data(); }
    // "地图" (when the first row is a map row), "分析", then the analysed element's cause chain.
    int Init_NavBars(IInterfaceList* Navlinks) override;
    HRESULT QueryInterface(const TGUID& IID, Ref<IInterface>& Out) override;

    const Ref<IViewElement> ViewElement;
};

// The first row of a view element's data: the first element of its cellset; null for an
// empty list or data that is no cellset.
Ref<IInterface> FirstDataRow(IViewElement* View);
// The cause of an analysis view: the analysed element's ICauseElement, E_NOINTERFACE when it
// has none.
HRESULT QueryAnalysedCause(IViewElement* View, Ref<IInterface>& Out);

void RegisterPivotView();

} // namespace kv
