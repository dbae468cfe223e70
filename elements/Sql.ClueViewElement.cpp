// The relation-diagram view element: its caption, its bar and the slot that makes it.
#include "elements/Sql.ClueViewElement.h"

#include "accountbook/Velm.AccountBook.h"
#include "accountbook/Velm.Navbar.Maker.h"
#include "core/SysUtils.h"

namespace kv {

QString TDbClueViewElement::Caption() {
    return Format(u"%s -关系图", {FClueElement->Caption()});
}

// A document that is itself a view element answers through its view, even when that answer is
// null. Only a document that is no view is asked for the interface directly.
Ref<ISynchronizationAble> TDbClueViewElement::GetSynchronizationAble() {
    if (const Ref<IViewElement> view = Supports<IViewElement>(FClueElement)) return view->GetSynchronizationAble();
    return Supports<ISynchronizationAble>(FClueElement);
}

int TDbClueViewElement::Init_NavBars(IInterfaceList* Navlinks) {
    TNavbarMaker maker;
    maker.AddText(u"关系图"_qs);
    TLinkValue link;
    link.FLable = FClueElement->TypeName();
    link.Assign(FClueElement);
    maker.Append(link);
    return maker.BuildTo(Navlinks);
}

void RegisterClueView() {
    // A source without a relation diagram ends in an exception rather than a null view, so callers
    // of the slot must expect one. The message names the source by its caption, or by nothing when
    // it is no element either.
    AccountBookSlots().NewClueView = [](ISqlAccountBookElement* Book, IInterface* Source) {
        const Ref<IClueElement> clue = Supports<IClueElement>(Source);
        if (!clue) {
            const Ref<IElement> element = Supports<IElement>(Source);
            throw Exception(Format(u"%s没有关系图", {element ? element->Caption() : QString()}));
        }
        const Ref<TDbClueViewElement> view = MakeRef<TDbClueViewElement>(clue);
        view->Set_AccountBook(Book);
        return Ref<IViewElement>(view);
    };
}

} // namespace kv
