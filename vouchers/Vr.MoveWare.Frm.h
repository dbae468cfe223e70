// The editing frame of the move voucher: the draft box, number, source and target store room,
// date, employee, the ware lines in the line grid with their sums, and comments.
#pragma once

#include "product/Kv.AccountBook.Buff.h"
#include "vouchers/Vr.StockVoucher.Frm.h"

namespace kv {

class TFrmMoveWare : public TFrmWareVoucher {
public:
    explicit TFrmMoveWare(QWidget* Parent = nullptr);

    // The ware's moving average purchase price, rounded to cents. Always true.
    bool OnGetPerPrice(IWareElement* Ware, Currency& PerPrice) override;
    // Stock per store room in the quantity column (4); false for the other columns.
    bool GetPickList(int Kind, int GridRow, QStringList& Items) override;

    QCheckBox* EisDraft;                // "草稿?"
    TElmentListCombo* EFromstoreRoom;   // "调出库房"
    TElmentListCombo* ETostoreRoom;     // "调入库房"
    QComboBox* EEmployee_Name;          // "经办人"

    TMoveWareBuff BackBuff;

    // The quantity column of a move's line.
    static constexpr int QuantityColumn = 4;

protected:
    Ref<ISqlDataConn> BackConn() const override { return BackBuff.DataConn; }
    TVelmDataView::VoucherPrem BackHeader() const override { return BackBuff.PremDetail; }
};

} // namespace kv
