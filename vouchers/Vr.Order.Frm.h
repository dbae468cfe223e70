// The editing frame of the purchase order: number, provider, date, the consignee with the own
// company's button, the expected arrival, the station and the transport style, the ware lines in
// the line grid with their sums, and comments. No draft box, no pick list.
#pragma once

#include "product/Kv.AccountBook.Buff.h"
#include "vouchers/Vr.StockVoucher.Frm.h"

class QGroupBox;
class QRadioButton;

namespace kv {

class TFrmOrder : public TFrmWareVoucher {
public:
    explicit TFrmOrder(QWidget* Parent = nullptr);

    // The ware's last purchase price, unrounded. Always true.
    bool OnGetPerPrice(IWareElement* Ware, Currency& PerPrice) override;
    // "本单位>>": the own company's name, address and phone as the consignee; nothing when the
    // book has no company record.
    void UseMyCompany();
    // The text of the chosen transport style.
    QString TranportStyle() const;
    // Chooses the style of that text; an unknown text chooses the first.
    void SetTranportStyle(const QString& Text);

    QToolButton* LProviderElement; // "供货商..."
    TElementEdit* EProviderElement;
    QLineEdit* ELinkMan_Name;      // "收货人"
    QLineEdit* EAddress;           // "地址"
    QLineEdit* ELinkMan_Phone;     // "电话"
    QToolButton* bSelectCustomer;  // "本单位>>"
    QDateEdit* EPlandate;          // "预期到货时间"
    QComboBox* EToStation;         // "到站"
    QGroupBox* ETranportStyle;     // "运输方式": "自提", "委托代运"

    TOrderBuff BackBuff;

protected:
    Ref<ISqlDataConn> BackConn() const override { return BackBuff.DataConn; }
    TVelmDataView::VoucherPrem BackHeader() const override { return BackBuff.PremDetail; }

private:
    QList<QRadioButton*> FStyles;
};

} // namespace kv
