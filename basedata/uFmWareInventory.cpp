// The stock-count dialog and the shell of the ware's dialogs over store rooms.
#include "basedata/uFmWareInventory.h"

#include "basedata/uFrmWareInventory.h"

#include "Core.UI/Mneyedit.h"
#include "core/SysUtils.h"
#include "core/uJCalc.h"
#include "core/velm.MsgBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kv {

// ---- TFmWareRoomsDialog

TFmWareRoomsDialog::TFmWareRoomsDialog(QWidget* Parent) : QDialog(Parent) {
    auto* layout = new QVBoxLayout(this);
    LTitle = new QLabel(this);
    LTitle->setObjectName(u"LTitle"_qs);
    QFont font = LTitle->font();
    font.setBold(true);
    LTitle->setFont(font);
    layout->addWidget(LTitle);
    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(u"ScrollBox1"_qs);
    FRooms = new QWidget;
    ScrollBox1->setWidget(FRooms);
    // PlaceFrame positions the frames by hand, with no layout to report a size, so the scroll area
    // must leave FRooms at the size set there.
    ScrollBox1->setWidgetResizable(false);
    layout->addWidget(ScrollBox1, 1);
    auto* buttons = new QHBoxLayout;
    BtOK = new QPushButton(u"确定"_qs, this);
    BtOK->setObjectName(u"BtOK"_qs);
    BtOK->setDefault(true);
    BtCancel = new QPushButton(u"取消"_qs, this);
    BtCancel->setObjectName(u"BtCancel"_qs);
    buttons->addStretch(1);
    buttons->addWidget(BtOK);
    buttons->addWidget(BtCancel);
    layout->addLayout(buttons);
    // The check runs at the click, long after construction, so a derived dialog's ValidInput is
    // the one called.
    connect(BtOK, &QPushButton::clicked, this, [this] {
        if (ValidInput()) accept();
    });
    connect(BtCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(460, 300);
}

void TFmWareRoomsDialog::PlaceFrame(QWidget* Frame, const QString& Kind, int Index) {
    constexpr int Width = 420;
    Frame->setObjectName(Kind + QString::number(Index));
    // FRooms now owns the frame and deletes it with the dialog. A child given to a parent stays
    // hidden until shown, hence show() at the end.
    Frame->setParent(FRooms);
    const int height = Frame->sizeHint().height();
    // With frames 30 pixels high, index 2 lies at top 62 and FRooms becomes 3 x 30 + 4 = 94 high.
    // This holds only while the frames share one height and come in rising order, since each call
    // sizes FRooms as if its index were the last.
    Frame->setGeometry(0, Index * height + 2, Width, height);
    FRooms->resize(Width, (Index + 1) * height + 4);
    Frame->show();
}

// ---- TFmWareInventory

TFmWareInventory::TFmWareInventory(QWidget* Parent) : TFmWareRoomsDialog(Parent) {
    setWindowTitle(u"配件盘亏(盈)"_qs);
}

// Meant to run once for a dialog: a second call would append to FFrames and place its frames over
// the first ones.
int TFmWareInventory::ReadFrom(TWareElement* Ware, const QList<TWareElement::TStoreRoom>& StoreRooms) {
    setWindowTitle(Format(u"%s盘盈盘亏", {Ware->Get_WareName()}));
    LTitle->setText(Format(u"%s库存盘点", {Ware->Get_WareName()}));
    for (int i = 0; i < StoreRooms.size(); ++i) {
        auto* frame = new TFrmWareInventory;
        frame->LStoreRoom->setText(StoreRooms[i].Caption);
        frame->EOldStoreNum->SetValue(Ware->Query_StoreNumber(StoreRooms[i].IID));
        frame->StoreRoomIID = StoreRooms[i].IID;
        PlaceFrame(frame, u"FrmWareInventory"_qs, i);
        FFrames << frame;
    }
    return 0;
}

// Stops at the first bad room in display order, so the user sees one balloon at a time.
bool TFmWareInventory::ValidInput() {
    for (TFrmWareInventory* frame : FFrames) {
        if (!frame->IsAbjusted()) continue;
        const QString text = frame->ENewStoreNum->text().trimmed();
        QString result;
        // An empty count passes too, so a corrected room may be handed back without a number. Only
        // the success of JCalcText matters here; result is not used.
        if (text.isEmpty() || JCalcText(text, result)) continue;
        TMsgBox{u"数据无效"_qs, Format(u"[%s]的实际库存不是有效的数量或算式。", {frame->LStoreRoom->text()})}
            .BalloonAtControl(frame->ENewStoreNum);
        return false;
    }
    return true;
}

} // namespace kv
