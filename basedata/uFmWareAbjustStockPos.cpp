// The stock-position dialog.
#include "basedata/uFmWareAbjustStockPos.h"

#include "basedata/uFrmWareAbjustStockPostion.h"

#include "core/SysUtils.h"

#include <QLabel>
#include <QLineEdit>

namespace kv {

// Fills the shared store-room dialog with one row for each room, showing the ware's position
// there. ReadFrom makes, fills and places the frames and keeps them in the rooms' order for
// Frames().
TFmWareAbjustStockPos::TFmWareAbjustStockPos(QWidget* Parent) : TFmWareRoomsDialog(Parent) {
    setWindowTitle(u"仓位设置"_qs);
}

int TFmWareAbjustStockPos::ReadFrom(TWareElement* Ware, const QList<TWareElement::TStoreRoom>& StoreRooms) {
    const QString title = Format(u"%s仓位设置", {Ware->Get_WareName()});
    setWindowTitle(title);
    LTitle->setText(title);
    for (int i = 0; i < StoreRooms.size(); ++i) {
        auto* frame = new TFrmWareAbjustStockPostion;
        frame->LStoreRoom->setText(StoreRooms[i].Caption);
        frame->EStockPostion->setText(Ware->Get_StockPostion(StoreRooms[i].IID));
        frame->StoreRoomIID = StoreRooms[i].IID;
        // PlaceFrame gives the parentless frame to the scroll box's widget, which owns it from
        // then on; FFrames only points to it.
        PlaceFrame(frame, u"FrmWareAbjustStockPostion"_qs, i);
        FFrames << frame;
    }
    return 0;
}

} // namespace kv
