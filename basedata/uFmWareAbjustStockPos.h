// The stock-position dialog of a ware: one frame per store room with the ware's position
// there. It shows and hands back texts; writing is the ware's.
#pragma once

#include "basedata/uFmWareInventory.h"

namespace kv {

class TFrmWareAbjustStockPostion;

class TFmWareAbjustStockPos : public TFmWareRoomsDialog {
public:
    explicit TFmWareAbjustStockPos(QWidget* Parent = nullptr);

    int ReadFrom(TWareElement* Ware, const QList<TWareElement::TStoreRoom>& StoreRooms);
    QList<TFrmWareAbjustStockPostion*> Frames() const { return FFrames; }

private:
    QList<TFrmWareAbjustStockPostion*> FFrames;
};

} // namespace kv
