// One store room in the stock-position dialog: the room and the ware's position there.
#pragma once

#include "core/Guid.h"

#include <QFrame>

class QLabel;
class QLineEdit;

namespace kv {

class TFrmWareAbjustStockPostion : public QFrame {
public:
    explicit TFrmWareAbjustStockPostion(QWidget* Parent = nullptr);

    QLabel* LStoreRoom;
    QLineEdit* EStockPostion;
    TGUID StoreRoomIID;
};

} // namespace kv
