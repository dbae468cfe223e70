// One store room in the stock-count dialog: the room, its current stock and, once the user
// asks to correct it, the counted quantity (a number or an expression).
#pragma once

#include "core/Guid.h"

#include <QFrame>

class QAction;
class QLabel;
class QToolButton;

namespace kv {

class TMoneyEdit;

class TFrmWareInventory : public QFrame {
public:
    explicit TFrmWareInventory(QWidget* Parent = nullptr);

    QLabel* LStoreRoom;
    TMoneyEdit* EOldStoreNum;
    TMoneyEdit* ENewStoreNum;
    QToolButton* BtAbjust;
    QAction* acAbjustWareStoreNum; // "调整为实际库存", checked while the room is corrected
    TGUID StoreRoomIID;

    bool IsAbjusted() const;

private:
    // Checked: the counted quantity starts at the current stock and shows; unchecked it hides.
    void AbjustToggled(bool Checked);
};

} // namespace kv
