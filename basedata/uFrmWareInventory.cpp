// One store room of the stock-count dialog.
#include "basedata/uFrmWareInventory.h"

#include "Core.UI/Mneyedit.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace kv {

// Shows a room's stock and lets the user switch a correction of it on and off. The checkable
// action holds that state: its toggled signal runs AbjustToggled, which shows or hides the count
// edit, and IsAbjusted reads the check mark back. The dialog must fill EOldStoreNum before the
// user toggles, because the count starts from it.
TFrmWareInventory::TFrmWareInventory(QWidget* Parent) : QFrame(Parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    LStoreRoom = new QLabel(this);
    LStoreRoom->setObjectName(u"LStoreRoom"_qs);
    LStoreRoom->setMinimumWidth(90);
    EOldStoreNum = new TMoneyEdit(this);
    EOldStoreNum->setObjectName(u"EOldStoreNum"_qs);
    EOldStoreNum->setReadOnly(true);
    EOldStoreNum->setFocusPolicy(Qt::NoFocus);
    ENewStoreNum = new TMoneyEdit(this);
    ENewStoreNum->setObjectName(u"ENewStoreNum"_qs);
    acAbjustWareStoreNum = new QAction(u"调整库存>>"_qs, this);
    acAbjustWareStoreNum->setObjectName(u"acAbjustWareStoreNum"_qs);
    acAbjustWareStoreNum->setToolTip(u"调整为实际库存"_qs);
    acAbjustWareStoreNum->setCheckable(true);
    BtAbjust = new QToolButton(this);
    BtAbjust->setObjectName(u"BtAbjust"_qs);
    BtAbjust->setAutoRaise(true);
    // The button takes its text, tooltip and check mark from the action, so AbjustToggled need
    // only change the action.
    BtAbjust->setDefaultAction(acAbjustWareStoreNum);
    layout->addWidget(LStoreRoom);
    layout->addWidget(EOldStoreNum, 1);
    layout->addWidget(BtAbjust);
    layout->addWidget(ENewStoreNum, 1);
    ENewStoreNum->setVisible(false);
    connect(acAbjustWareStoreNum, &QAction::toggled, this, [this](bool Checked) { AbjustToggled(Checked); });
}

bool TFrmWareInventory::IsAbjusted() const {
    return acAbjustWareStoreNum->isChecked();
}

void TFrmWareInventory::AbjustToggled(bool Checked) {
    // Runs on both toggles, so switching off drops the typed count: with a stock of 12, typing 10,
    // then off and on again, shows 12.
    ENewStoreNum->SetValue(EOldStoreNum->Value());
    ENewStoreNum->setVisible(Checked);
    acAbjustWareStoreNum->setText(Checked ? u"调整库存为<<"_qs : u"调整库存>>"_qs);
    if (Checked) {
        ENewStoreNum->setFocus();
        // With the whole number selected, the first key typed replaces it.
        ENewStoreNum->selectAll();
    }
}

} // namespace kv
