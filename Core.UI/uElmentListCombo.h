// TElmentListCombo: a drop-down list over a fixed list of elements, where the user can only
// pick; item i always belongs to element i. Selected and read by GUID.
#pragma once

#include "core/Guid.h"
#include "core/Interface.h"
#include "core/uinterface.h"

#include <QComboBox>
#include <QList>

namespace kv {

class TElmentListCombo : public QComboBox {
public:
    explicit TElmentListCombo(QWidget* parent = nullptr);

    // Replaces the items with the entries of the list that are elements, captions as texts;
    // other entries are skipped. Nothing is selected afterwards.
    void Init_ItemElementList(IInterfaceList* Value);

    Ref<IElement> IndexElement() const; // null when nothing is selected
    TGUID IndexGUID() const;            // GUID_NULL when nothing is selected
    // Selects the first item whose element has the GUID; an unknown GUID keeps the selection.
    void SetIndexGUID(const TGUID& Value);

private:
    QList<Ref<IElement>> FItemElementList;
};

} // namespace kv
