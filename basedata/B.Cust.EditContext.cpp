// The customer's contexts: reading a customer into the frame, the input check and the write.
#include "basedata/B.Cust.EditContext.h"

#include "basedata/B.Cust.Frm.h"
#include "basedata/B.Cust.h"

#include "Core.UI/Mneyedit.h"
#include "Core.UI/uIntEdit.h"
#include "core/velm.MsgBox.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

namespace kv {

// Moves a customer between its element and the frame's two pages, one for persons and one for
// companies. Fill chooses the page from Cust_Type, and Save derives Cust_Type from the page in
// view. The pages have separate controls even for the fields they share, such as name and phone,
// so a change to one branch of Fill needs its match in Save, and DoOK has to look at the same page
// as Save.
bool RequiredBalloon(QWidget* Control, const QString& Text) {
    TMsgBox{u"必录项"_qs, Text}.BalloonAtControl(Control);
    return false;
}

QString NotEmptyText(const QString& Name) {
    return u"["_qs + Name + u"]不能为空。"_qs;
}

QString EmptyNumberText() {
    return NotEmptyText(u"单据编号"_qs) + u"\r\n点击 单据编号>> 标签按钮可自动生成编号。"_qs;
}

void PartnerHoldValues(QStringList& Captions, int32_t& Mask) {
    Captions = QStringList{u"自动编号"_qs};
    Mask = 1;
}

void DetachFrame(QWidget* Frame) {
    // Qt deletes child widgets together with their parent. Taking the frame out first leaves the
    // context's unique_ptr as its one owner, so it is not deleted twice.
    if (Frame) Frame->setParent(nullptr);
}

TCustEditContext::TCustEditContext() = default;
TCustEditContext::~TCustEditContext() = default;

void TCustEditContext::Fill(TCustElement& Element) {
    TFrmCust& f = *Frm;
    const TKvDataView::Cust& d = Element.Detail;
    // The frame's rule menu reads this book when its button is clicked.
    f.AccountBook = Element.Get_AccountBook();
    f.EComments->setPlainText(Element.PremDetail.Comments);
    f.ESerialCode->setText(d.SerialCode);
    f.EInitReceiveAble->SetValue(d.InitReceiveAble);
    // Any type other than 0 opens the company page, and Save then stores it as 1.
    if (d.Cust_Type != 0) {
        f.ECust_Name2->setText(d.CustName);
        f.ELinkManName->setText(d.Spokesman_Name);
        f.ECust_Phone2->setText(d.Phone);
        f.ECust_Address2->setText(d.Address);
        f.ECust_ZIP2->setText(d.ZIP);
        f.EFax->setText(d.Fax);
        f.EHomePage->setText(d.HomePage);
        f.EBankofdeposit->setText(d.Bankofdeposit);
        f.ETaxCode->setText(d.TaxCode);
        f.EAccount->setText(d.Acount);
        f.ECust_Type->setCurrentIndex(1);
    } else {
        f.ECust_Name1->setText(d.CustName);
        f.ECust_Phone1->setText(d.Phone);
        f.ECust_Address1->setText(d.Address);
        f.EIDCard->setText(d.IDCard);
        f.ECust_ZIP1->setText(d.ZIP);
        f.EEmail->setText(d.Email);
        f.ECust_Type->setCurrentIndex(0);
    }
    TIntEdit* rates[] = {nullptr, f.EPriceRate1, f.EPriceRate2, f.EPriceRate3};
    // A stored style outside 1 to 3 becomes 0, which keeps the index inside rates: a 5 checks
    // button 0, and no rate is shown because rates[0] is null.
    const int style = d.PriceStyle >= 1 && d.PriceStyle <= 3 ? d.PriceStyle : 0;
    f.EPriceStyle->button(style)->setChecked(true);
    if (rates[style]) rates[style]->SetValue(d.PriceRate);
    // SetSN reads BackBuff.DataConn, so this has to run before the user can press the number
    // button.
    Element.AssignTo(f.BackBuff);
}

void TCustEditContext::Save(TCustElement& Element) {
    TFrmCust& f = *Frm;
    TKvDataView::Cust& d = Element.Detail;
    d.Cust_Type = f.ECust_Type->currentIndex() == 1 ? 1 : 0;
    d.SerialCode = f.ESerialCode->text();
    if (d.Cust_Type == 0) {
        d.CustName = f.ECust_Name1->text();
        // The person page has no contact box, so the person's own name also serves as the contact.
        d.Spokesman_Name = f.ECust_Name1->text();
        d.Address = f.ECust_Address1->text();
        d.Phone = f.ECust_Phone1->text();
        d.ZIP = f.ECust_ZIP1->text();
        d.Email = f.EEmail->text();
        d.IDCard = f.EIDCard->text();
        // Fields that exist only on the company page are emptied, so a customer changed from
        // company to person keeps no old fax or tax number. The other branch does the same for
        // e-mail and identity card.
        d.Fax.clear();
        d.HomePage.clear();
        d.Bankofdeposit.clear();
        d.TaxCode.clear();
        d.Acount.clear();
    } else {
        d.CustName = f.ECust_Name2->text();
        d.Spokesman_Name = f.ELinkManName->text();
        d.Address = f.ECust_Address2->text();
        d.Phone = f.ECust_Phone2->text();
        d.ZIP = f.ECust_ZIP2->text();
        d.Fax = f.EFax->text();
        d.HomePage = f.EHomePage->text();
        d.Bankofdeposit = f.EBankofdeposit->text();
        d.TaxCode = f.ETaxCode->text();
        d.Acount = f.EAccount->text();
        d.Email.clear();
        d.IDCard.clear();
    }
    // checkedId is -1 when no button is checked; qMax turns that into style 0, a valid index for
    // rates below.
    d.PriceStyle = qMax(0, f.EPriceStyle->checkedId());
    d.InitReceiveAble = f.EInitReceiveAble->Value();
    TIntEdit* rates[] = {nullptr, f.EPriceRate1, f.EPriceRate2, f.EPriceRate3};
    TIntEdit* rate = rates[d.PriceStyle];
    // The rate is held to the limits of its own box. Style 2 runs from 100 to 300, so 80 would be
    // stored as 100 and 120 stays 120; style 0 has no box and stores 100.
    d.PriceRate = rate ? qBound(rate->MinValue(), rate->Value(), rate->MaxValue()) : 100;
    Element.PremDetail.Comments = f.EComments->toPlainText();
}

bool TCustEditContext::DoOK() {
    TFrmCust& f = *Frm;
    if (f.ESerialCode->text().isEmpty()) return RequiredBalloon(f.ESerialCode, EmptyNumberText());
    // Only the page in view is checked, the one Save will store; an empty name on the hidden page
    // does not matter.
    QLineEdit* name = f.ECust_Type->currentIndex() == 1 ? f.ECust_Name2 : f.ECust_Name1;
    if (name->text().isEmpty()) return RequiredBalloon(name, NotEmptyText(u"客户名称"_qs));
    return true;
}

} // namespace kv
