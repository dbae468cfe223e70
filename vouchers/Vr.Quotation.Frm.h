// The editing frame of the quotation: number, customer with contact and phone, date, the person
// quoting, the customer's price rule, the ware lines in the line grid with their sums, comments.
// No draft box, store room or catalog.
#pragma once

#include "product/Kv.AccountBook.Buff.h"
#include "vouchers/Vr.StockVoucher.Frm.h"

namespace kv {

class TFrmQuotation : public TFrmWareVoucher {
public:
    explicit TFrmQuotation(QWidget* Parent = nullptr);

    // The linked customer's price by its price policy, else the ware's reference sale price;
    // rounded to cents. Always true.
    bool OnGetPerPrice(IWareElement* Ware, Currency& PerPrice) override;
    // Stock per store room in the quantity column (5); false for the other columns.
    bool GetPickList(int Kind, int GridRow, QStringList& Items) override;
    // A customer was picked: its contact, phone and price rule fill the frame.
    void CustChosen(ICustElement* Cust);

    QToolButton* LOrganElement;   // "客户...  "
    TElementEdit* ECustElement;
    QLineEdit* ELinkMan_Name;     // "联系人"
    QLineEdit* ELinkMan_Phone;    // "联系电话"
    QComboBox* EEmployee_Name;    // "报价人"
    QLabel* LbPriceRate;          // "单价=参考销售" at first

    TQuotationBuff BackBuff;

protected:
    Ref<ISqlDataConn> BackConn() const override { return BackBuff.DataConn; }
    TVelmDataView::VoucherPrem BackHeader() const override { return BackBuff.PremDetail; }
};

} // namespace kv
