// One store room of the stock-position dialog.
#include "basedata/uFrmWareAbjustStockPostion.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace kv {

// Lays out a room's label beside an edit; the dialog fills both, and StoreRoomIID, after
// construction.
TFrmWareAbjustStockPostion::TFrmWareAbjustStockPostion(QWidget* Parent) : QFrame(Parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    LStoreRoom = new QLabel(this);
    LStoreRoom->setObjectName(u"LStoreRoom"_qs);
    // Keeps the edits of rows placed one under another in line while the captions fit in 90
    // pixels.
    LStoreRoom->setMinimumWidth(90);
    EStockPostion = new QLineEdit(this);
    EStockPostion->setObjectName(u"EStockPostion"_qs);
    layout->addWidget(LStoreRoom);
    layout->addWidget(EStockPostion, 1);
}

} // namespace kv
