// The move frame: its controls, the price of a new line and the pick lists.
#include "vouchers/Vr.MoveWare.Frm.h"

#include "Core.UI/Velm.GridEdit.h"
#include "Core.UI/uElmentListCombo.h"
#include "basedata/B.Ware.PriceList.h"
#include "core/uCommFunc.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

namespace kv {

// Builds the head of the move frame and answers the line grid's requests for a price or a pick
// list. The base frame receives the captions, table name, column widths and quantity column first,
// and supplies the number, date, grid and comments that are laid out here beside the draft box,
// rooms and employee. The room combos start empty and are filled when the edit context reads a
// voucher. Later requests from the grid arrive by column number, and the quantity column is the
// fixed point from which the price column is counted.
TFrmMoveWare::TFrmMoveWare(QWidget* Parent)
    : TFrmWareVoucher({u"FrmMoveWare"_qs, u"配件调拨单"_qs, QString::fromUtf16(MoveWareTbName),
                       {15, 110, 140, 50, 64, 78, 80},
                       QuantityColumn},
                      Parent) {
    EisDraft = new QCheckBox(u"草稿?"_qs, this);
    EisDraft->setObjectName(u"EisDraft"_qs);
    // Right to left puts the box after its text, next to the fields.
    EisDraft->setLayoutDirection(Qt::RightToLeft);
    EFromstoreRoom = new TElmentListCombo(this);
    EFromstoreRoom->setObjectName(u"EFromstoreRoom"_qs);
    ETostoreRoom = new TElmentListCombo(this);
    ETostoreRoom->setObjectName(u"ETostoreRoom"_qs);
    EEmployee_Name = NewEmployeeCombo();

    QGridLayout* grid = HeadGrid;
    grid->addWidget(EisDraft, 0, 0);
    grid->addWidget(Lsn, 0, 2);
    grid->addWidget(ESN, 0, 3);
    grid->addWidget(NewCaption(u"调出库房"_qs), 1, 0);
    grid->addWidget(EFromstoreRoom, 1, 1);
    grid->addWidget(NewCaption(u"调入库房"_qs), 1, 2);
    grid->addWidget(ETostoreRoom, 1, 3);
    grid->addWidget(NewCaption(u"调拨日期"_qs), 2, 0);
    grid->addWidget(EVrDate, 2, 1);
    grid->addWidget(NewCaption(u"经办人"_qs), 2, 2);
    grid->addWidget(EEmployee_Name, 2, 3);
    // Columns 1 and 3 hold the inputs and share the spare width, so the captions stay narrow.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    // The order is set by hand because Qt would otherwise follow the order in which the controls
    // were made. It goes through the head row by row, then to the lines and the comments.
    SetTabChain({EisDraft, ESN, EFromstoreRoom, ETostoreRoom, EVrDate, EEmployee_Name, DrawGrid1, EComments});
}

bool TFrmMoveWare::OnGetPerPrice(IWareElement* Ware, Currency& PerPrice) {
    // An average of 12.346 is offered as 12.35. The ware is used without a test, so the caller
    // must pass one.
    PerPrice = RoundCurrTo(2, Ware->Query_MoveInperPrice());
    return true;
}

bool TFrmMoveWare::GetPickList(int Kind, int GridRow, QStringList& Items) {
    // Kind is a grid column: 4 lists the stock for the row's ware, and 5, the column after it,
    // lists guide prices. Moving QuantityColumn moves both.
    if (Kind == QuantityColumn) return StockPickList(GridRow, Items);
    if (Kind == QuantityColumn + 1) return PriceGuidePickList(GridRow, nullptr, MoveWareElementIID, Items);
    return false;
}

} // namespace kv
