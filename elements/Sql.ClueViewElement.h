// The relation diagram of a document: a small view element over the document, shown by the
// diagram page (view kind 7) with the document itself as its data. RegisterClueView fills the
// books' slot that makes it.
#pragma once

#include "elements/Sql.DBElement.h"
#include "elements/Velm.Element.def.h"

namespace kv {

class TDbClueViewElement : public TSimpleDbELement, public virtual IViewElement2 {
public:
    explicit TDbClueViewElement(const Ref<IClueElement>& ClueElement) : FClueElement(ClueElement) {}

    TGUID IID() override { return FClueElement->IID(); }
    // "<caption> -关系图".
    QString Caption() override;
    QString Hint() override { return FClueElement->Hint(); }
    QString TypeName() override { return u"线索导航图"_qs; }
    Ref<ISynchronizationAble> GetSynchronizationAble() override;
    int ViewBy() override { return 7; }
    Variant Data() override { return Variant(FClueElement); }
    // The text "关系图", then a link to the document titled with its kind.
    int Init_NavBars(IInterfaceList* Navlinks) override;

    const Ref<IClueElement> FClueElement;
};

void RegisterClueView();

} // namespace kv
