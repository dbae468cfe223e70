// The element combo: items built from an element list, selection by GUID.
#include "Core.UI/uElmentListCombo.h"

namespace kv {

TElmentListCombo::TElmentListCombo(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
}

void TElmentListCombo::Init_ItemElementList(IInterfaceList* Value) {
    clear();
    FItemElementList.clear();
    const int count = Value ? Value->Count() : 0;
    for (int i = 0; i < count; ++i)
        if (Ref<IElement> element = Supports<IElement>(Value->Get(i))) {
            FItemElementList.append(element);
            addItem(element->Caption());
        }
    // Filling an empty box selects its first item; the list starts with nothing chosen.
    setCurrentIndex(-1);
}

Ref<IElement> TElmentListCombo::IndexElement() const {
    const int index = currentIndex();
    return index >= 0 && index < FItemElementList.size() ? FItemElementList[index] : Ref<IElement>();
}

TGUID TElmentListCombo::IndexGUID() const {
    const Ref<IElement> element = IndexElement();
    return element ? element->IID() : GUID_NULL;
}

void TElmentListCombo::SetIndexGUID(const TGUID& Value) {
    for (int i = 0; i < FItemElementList.size(); ++i)
        if (FItemElementList[i]->IID() == Value) {
            setCurrentIndex(i);
            return;
        }
}

} // namespace kv
