// The order frame: its controls, the price of a new line and the own company as consignee.
#include "vouchers/Vr.Order.Frm.h"

#include "Core.UI/Velm.GridEdit.h"
#include "Core.UI/uElementEdit.h"
#include "core/UIService.h"
#include "elements/Velm.Element.def.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QToolButton>

namespace kv {

namespace {

// Builds the order's entry form on the shared ware voucher frame and supplies what is particular
// to an order: the price of a new line, the default consignee and the transport choice as text.
// The constructor creates the controls, places them in the head grid and chains the tabs last, as
// the later steps use the pointers set by the earlier ones. The transport buttons are kept in a
// list that the constructor fills and both directions of the choice search.
QLineEdit* NewEdit(const QString& Name, QWidget* Parent) {
    auto* edit = new QLineEdit(Parent);
    edit->setObjectName(Name);
    return edit;
}

} // namespace

TFrmOrder::TFrmOrder(QWidget* Parent)
    : TFrmWareVoucher({u"FrmOrder"_qs, u"配件订购单"_qs, QString::fromUtf16(OrderTbName),
                       {15, 104, 89, 59, 50, 76, 76, 82}},
                      Parent) {
    EProviderElement = NewOrganEdit(u"供货商..."_qs, u"EProviderElement"_qs, LProviderElement);
    ELinkMan_Name = NewEdit(u"ELinkMan_Name"_qs, this);
    EAddress = NewEdit(u"EAddress"_qs, this);
    ELinkMan_Phone = NewEdit(u"ELinkMan_Phone"_qs, this);
    bSelectCustomer = new QToolButton(this);
    bSelectCustomer->setText(u"本单位>>"_qs);
    bSelectCustomer->setAutoRaise(true);
    EPlandate = new QDateEdit(this);
    EPlandate->setObjectName(u"EPlandate"_qs);
    EPlandate->setCalendarPopup(true);
    EPlandate->setDisplayFormat(u"yyyy-MM-dd"_qs);
    EToStation = new QComboBox(this);
    EToStation->setObjectName(u"EToStation"_qs);
    EToStation->setEditable(true);
    ETranportStyle = new QGroupBox(u"运输方式"_qs, this);
    ETranportStyle->setObjectName(u"ETranportStyle"_qs);
    auto* styles = new QHBoxLayout(ETranportStyle);
    styles->setContentsMargins(4, 0, 4, 0);
    // The button text is itself the stored value: it is returned on saving and compared on
    // loading. Changing a caption here changes what new orders hold and makes orders with the old
    // text fall back to the first button.
    for (const char16_t* text : {u"自提", u"委托代运"}) {
        // Both buttons have the group box as parent, and Qt keeps sibling radio buttons exclusive,
        // so checking one clears the other.
        auto* button = new QRadioButton(QString::fromUtf16(text), ETranportStyle);
        styles->addWidget(button);
        FStyles << button;
    }
    FStyles[0]->setChecked(true);

    QGridLayout* grid = HeadGrid;
    grid->addWidget(Lsn, 0, 0);
    grid->addWidget(ESN, 0, 1);
    grid->addWidget(LProviderElement, 0, 2);
    grid->addWidget(EProviderElement, 0, 3);
    grid->addWidget(NewCaption(u"订购日期"_qs), 0, 4);
    grid->addWidget(EVrDate, 0, 5);
    grid->addWidget(NewCaption(u"收货人"_qs), 1, 0);
    grid->addWidget(ELinkMan_Name, 1, 1);
    grid->addWidget(NewCaption(u"电话"_qs), 1, 2);
    grid->addWidget(ELinkMan_Phone, 1, 3);
    grid->addWidget(bSelectCustomer, 1, 4);
    grid->addWidget(NewCaption(u"地址"_qs), 2, 0);
    // Starts in column 1 and spans five, up to column 5, the right edge of the grid.
    grid->addWidget(EAddress, 2, 1, 1, 5);
    grid->addWidget(NewCaption(u"预期到货时间"_qs), 3, 0);
    grid->addWidget(EPlandate, 3, 1);
    grid->addWidget(NewCaption(u"到站"_qs), 3, 2);
    grid->addWidget(EToStation, 3, 3);
    grid->addWidget(ETranportStyle, 3, 4, 1, 2);
    // Only columns 1, 3 and 5 take up extra width; the caption columns between them keep their
    // size.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setColumnStretch(5, 1);

    SetTabChain({ESN, EProviderElement, EVrDate, ELinkMan_Name, ELinkMan_Phone, EAddress, EPlandate, EToStation,
                 FStyles[0], FStyles[1], DrawGrid1, EComments});
    connect(bSelectCustomer, &QToolButton::clicked, this, Guarded([this] { UseMyCompany(); }));
}

// The ware is used without a test, so the caller must pass one.
bool TFrmOrder::OnGetPerPrice(IWareElement* Ware, Currency& PerPrice) {
    PerPrice = Ware->Query_InLastPrice();
    return true;
}

void TFrmOrder::UseMyCompany() {
    const Ref<IMyCompanyElement> company =
        Supports<IMyCompanyElement>(AccountBook ? AccountBook->Get_MyCompany() : Ref<IElement>());
    // Without an account book or a company the consignee fields stay as they are; otherwise all
    // three are replaced, whatever was typed.
    if (!company) return;
    ELinkMan_Name->setText(company->Get_CompanyName());
    EAddress->setText(company->Get_Address());
    ELinkMan_Phone->setText(company->Get_Phone());
}

QString TFrmOrder::TranportStyle() const {
    for (QRadioButton* button : FStyles)
        if (button->isChecked()) return button->text();
    return {};
}

void TFrmOrder::SetTranportStyle(const QString& Text) {
    for (QRadioButton* button : FStyles)
        if (button->text() == Text) return button->setChecked(true);
    // A text that matches no button selects "自提", and saving the order then stores that text.
    FStyles[0]->setChecked(true);
}

} // namespace kv
