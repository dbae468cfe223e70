// The multi-selection dialog: the selection browser for choosing several elements. Besides
// selecting several rows and choosing, the user may collect elements from any list the dialog
// reaches into a basket under the list and choose the basket. Two presses of Space within half
// a second, or a click on the status bar's switch, turn the basket on; afterwards each Space
// adds the selected enabled elements.
#pragma once

#include "views/Velm.FmSelect.h"

#include <cstdint>

namespace kv {

class TElmentListEdit;

class TFmMultiSelect : public TFmSelect {
public:
    explicit TFmMultiSelect(QWidget* Parent = nullptr);

    // The basket is shown.
    bool IsBasketMode() const;
    // The basket's own list in basket mode with elements in it; else the selected rows.
    Ref<IInterfaceList> MultiSelected();
    // The selected rows' elements, in row order (empty when nothing is selected).
    Ref<IInterfaceList> LViewSelectedList();
    // The selected rows that are enabled base-data elements.
    Ref<IInterfaceList> LViewBaseElementSelectedEnableList();
    // Shows or hides the basket, filling an empty one from the selection when it is shown.
    void ToggleBasket();
    // The milliseconds the double Space is measured in; tests move it on.
    std::function<uint64_t()> TickCount;

    TElmentListEdit* EMultiEdit;

protected:
    void DoSelect() override;
    bool SelectEnabled() override;
    void ListEnter() override;
    void ListDoubleClick() override;
    void ListKeyDown(QKeyEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    int FLastKey = 0;
    uint64_t FLastSpaceTick = 0;
    bool FSpaceSeen = false;
};

// The program's selection of several elements over a folder or a list; null when the
// container is neither or the user cancelled.
Ref<IInterfaceList> SelectElementsByDialog(IProgram* Prog, IInterface* Container, const QString& SearchText);

} // namespace kv
