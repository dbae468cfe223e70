// The quotation frame: its controls, the price of a new line, pick lists and the customer's
// effects.
#include "vouchers/Vr.Quotation.Frm.h"

#include "Core.UI/Velm.GridEdit.h"
#include "Core.UI/uElementEdit.h"
#include "basedata/B.Partner.def.h"
#include "basedata/B.Ware.PriceList.h"
#include "core/uCommFunc.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

namespace kv {

// Builds the quotation's editing frame and supplies what depends on the customer. The constructor
// lays the controls out in three head rows above the line grid and sets the tab order. Picking a
// customer fills contact, phone and price rule, and the linked customer then steers the price of a
// new line and the price pick list.
TFrmQuotation::TFrmQuotation(QWidget* Parent)
    : TFrmWareVoucher({u"FrmQuotation"_qs, u"销售报价单"_qs, QString::fromUtf16(QuotationTbName),
                       {15, 108, 108, 60, 50, 64, 78, 80}},
                      Parent) {
    ECustElement = NewOrganEdit(u"客户...  "_qs, u"ECustElement"_qs, LOrganElement);
    ELinkMan_Name = new QLineEdit(this);
    ELinkMan_Name->setObjectName(u"ELinkMan_Name"_qs);
    ELinkMan_Phone = new QLineEdit(this);
    ELinkMan_Phone->setObjectName(u"ELinkMan_Phone"_qs);
    EEmployee_Name = NewEmployeeCombo();
    LbPriceRate = new QLabel(u"单价=参考销售"_qs, this);
    LbPriceRate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    QGridLayout* grid = HeadGrid;
    grid->addWidget(Lsn, 0, 0);
    grid->addWidget(ESN, 0, 1);
    grid->addWidget(LOrganElement, 0, 2);
    grid->addWidget(ECustElement, 0, 3, 1, 3);
    grid->addWidget(NewCaption(u"联系人"_qs), 1, 0);
    grid->addWidget(ELinkMan_Name, 1, 1);
    grid->addWidget(NewCaption(u"联系电话"_qs), 1, 2);
    grid->addWidget(ELinkMan_Phone, 1, 3);
    grid->addWidget(NewCaption(u"报价日期"_qs), 1, 4);
    grid->addWidget(EVrDate, 1, 5);
    grid->addWidget(NewCaption(u"报价人"_qs), 2, 0);
    grid->addWidget(EEmployee_Name, 2, 1);
    grid->addWidget(LbPriceRate, 2, 2, 1, 4);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setColumnStretch(5, 1);

    SetTabChain({ESN, ECustElement, ELinkMan_Name, ELinkMan_Phone, EVrDate, EEmployee_Name, DrawGrid1, EComments});
}

// Asks HasElement at each call, so a line entered after a change of customer gets the new
// customer's price; prices already entered are not touched here. A price of 12.344 becomes 12.34.
bool TFrmQuotation::OnGetPerPrice(IWareElement* Ware, Currency& PerPrice) {
    const Currency price =
        ECustElement->HasElement() ? Ware->Query_QuotationPrice(ECustElement->IID()) : Ware->Get_OutStandPrice();
    PerPrice = RoundCurrTo(2, price);
    return true;
}

bool TFrmQuotation::GetPickList(int Kind, int GridRow, QStringList& Items) {
    if (Kind == 5) return StockPickList(GridRow, Items);
    // Column 6 offers price guides for the linked customer, which may be null while none is
    // picked.
    if (Kind == 6) return PriceGuidePickList(GridRow, ECustElement->LinkeElement().get(), QuotationElementIID, Items);
    return false;
}

void TFrmQuotation::CustChosen(ICustElement* Cust) {
    const Ref<ICustElement2> cust = Supports<ICustElement2>(Cust);
    // Without ICustElement2 nothing is changed; otherwise contact and phone typed by hand are
    // overwritten.
    if (!cust) return;
    ELinkMan_Name->setText(cust->Get_Linkman());
    ELinkMan_Phone->setText(cust->Get_Phone());
    LbPriceRate->setText(cust->Get_PriceRateText());
}

} // namespace kv
