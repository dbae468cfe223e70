// The editing frame of the out-store voucher: number, customer, store room, date, employee,
// catalog kind, the customer's price rule, the ware lines in the line grid with their sums,
// comments and the draft box.
#pragma once

#include "product/Kv.AccountBook.Buff.h"
#include "vouchers/Vr.StockVoucher.Frm.h"

namespace kv {

// The stock frame with the customer as partner and the seven out-store catalog kinds.
class TFrmOutStoreRoom : public TFrmStockVoucher {
public:
    explicit TFrmOutStoreRoom(QWidget* Parent = nullptr);

    // The price of a line whose ware was just chosen: the linked customer's price by its price
    // policy, else the ware's reference sale price. Always true.
    bool OnGetPerPrice(IWareElement* Ware, Currency& PerPrice) override;
    // A customer was picked: the price label shows its rule, and a customer whose latest
    // out-store voucher was a sale on account switches the catalog to "挂账销售".
    void CustChosen(ICustElement* Cust);
    // The voucher's customer as read into the frame: the price label shows its rule, which a
    // new line's price follows; the catalog stays as read.
    void ShowCustPriceRate(ICustElement* Cust);

    QToolButton* LOrganElement;   // "客户...  "
    TElementEdit* ECustElement;   // its rule in LbPriceRate, "单价=参考销售" without a customer

    TOutStoreRoomBuff BackBuff;

protected:
    Ref<ISqlDataConn> BackConn() const override { return BackBuff.DataConn; }
    TVelmDataView::VoucherPrem BackHeader() const override { return BackBuff.PremDetail; }
};

} // namespace kv
