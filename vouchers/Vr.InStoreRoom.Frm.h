// The editing frame of the in-store voucher: number, provider, store room, date, employee,
// catalog kind, the ware lines in the line grid with their sums, comments and the draft box.
#pragma once

#include "product/Kv.AccountBook.Buff.h"
#include "vouchers/Vr.StockVoucher.Frm.h"

namespace kv {

// The stock frame with the provider as partner and the five in-store catalog kinds.
class TFrmInStoreRoom : public TFrmStockVoucher {
public:
    explicit TFrmInStoreRoom(QWidget* Parent = nullptr);

    // The price of a line whose ware was just chosen: the last purchase price (two decimals)
    // while a provider is linked, else the reference purchase price. Always true.
    bool OnGetPerPrice(IWareElement* Ware, Currency& PerPrice) override;
    // LbPriceRate tells that new lines take the last purchase price.
    void ShowsLastPrice();

    QToolButton* bSelectProvider;   // "供货商...  "
    TElementEdit* EProviderElement; // "单价=参考进价" or "单价=最近进价" in LbPriceRate

    TInStoreRoomBuff BackBuff;

protected:
    Ref<ISqlDataConn> BackConn() const override { return BackBuff.DataConn; }
    TVelmDataView::VoucherPrem BackHeader() const override { return BackBuff.PremDetail; }
};

} // namespace kv
