// The map view of a list: a small view element over the element it shows, placed on the map
// by the map chart page (view kind 9) with the shown element's data. Its bar offers the pivot
// analysis of the same list when the list's first row is a pivot row and the books make pivot
// views. RegisterMapView fills the books' slot that makes it.
#pragma once

#include "elements/Sql.DBElement.h"

namespace kv {

// Answers ICauseElement only when the shown element does, and then with that element.
class TDbMapViewElement : public TSimpleDbELement, public virtual IViewElement2 {
public:
    explicit TDbMapViewElement(const Ref<IViewElement>& AViewElement) : ViewElement(AViewElement) {}

    TGUID IID() override { return ViewElement->IID(); }
    // "<caption> -地图".
    QString Caption() override;
    QString Hint() override { return ViewElement->Hint(); }
    QString TypeName() override { return u"地图分析"_qs; }
    Ref<ISynchronizationAble> GetSynchronizationAble() override { return ViewElement->GetSynchronizationAble(); }
    int ViewBy() override { return 9; }
    Variant Data() override { return ViewElement->Data(); }
    // "地图", "分析" (when the first row is a pivot row), then the shown element's cause chain.
    int Init_NavBars(IInterfaceList* Navlinks) override;
    HRESULT QueryInterface(const TGUID& IID, Ref<IInterface>& Out) override;

    const Ref<IViewElement> ViewElement;
};

void RegisterMapView();

} // namespace kv
