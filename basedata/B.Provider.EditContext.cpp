// The provider's contexts: reading a provider into the frame, the check and the write.
#include "basedata/B.Provider.EditContext.h"

#include "basedata/B.Provider.h"

#include "Core.UI/Mneyedit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace kv {

// Carries a provider's data between its element and the editing frame, and refuses an empty name
// when the user confirms. Fill copies the stored fields into the controls and leaves a snapshot in
// BackBuff; Save copies the controls back into Detail and PremDetail in memory and runs no SQL
// itself. The two mirror each other, so a field added to one belongs in the other too, or edits to
// it are lost.
void TProviderEditContext::Fill(TProviderElement& Element) {
    TFrmProvider& f = *Frm;
    const TKvDataView::Provider& d = Element.Detail;
    f.AccountBook = Element.Get_AccountBook();
    f.EComments->setPlainText(Element.PremDetail.Comments);
    f.EProviderName->setText(d.ProviderName);
    f.ESerialCode->setText(d.SerialCode);
    f.ESpokesman_Name->setText(d.Spokesman_Name);
    f.EAddress->setText(d.Address);
    f.EPhone->setText(d.Phone);
    f.EMailCode->setText(d.ZIP);
    f.EFax->setText(d.Fax);
    f.EEmail->setText(d.Email);
    f.EPayAble->SetValue(d.InitPayAble);
    f.EBankofdeposit->setText(d.Bankofdeposit);
    f.ETaxCode->setText(d.TaxCode);
    f.EAccount->setText(d.Acount);
    f.EAccountServerURL->setText(d.AccountServerURL);
    const bool filed = d.FactorIIDInProvider != GUID_NULL;
    f.EisAgent->setChecked(filed);
    f.EFactorIIDInProvider->setText(filed ? d.FactorIIDInProvider.ToString() : QString());
    // Copied from the element, not from the controls, so BackBuff keeps the values as read while
    // the user types. The frame's SetSN needs the connection it brings.
    Element.AssignTo(f.BackBuff);
}

void TProviderEditContext::Save(TProviderElement& Element) {
    TFrmProvider& f = *Frm;
    TKvDataView::Provider& d = Element.Detail;
    d.ProviderName = f.EProviderName->text();
    d.SerialCode = f.ESerialCode->text();
    d.Spokesman_Name = f.ESpokesman_Name->text();
    d.Address = f.EAddress->text();
    d.Phone = f.EPhone->text();
    d.ZIP = f.EMailCode->text();
    d.Fax = f.EFax->text();
    d.Email = f.EEmail->text();
    d.InitPayAble = f.EPayAble->Value();
    d.Bankofdeposit = f.EBankofdeposit->text();
    d.TaxCode = f.ETaxCode->text();
    d.Acount = f.EAccount->text();
    d.AccountServerURL = f.EAccountServerURL->text();
    // Text that TryParse rejects becomes GUID_NULL, the value that Fill treats as no identifier.
    d.FactorIIDInProvider = TGUID::TryParse(f.EFactorIIDInProvider->text()).value_or(GUID_NULL);
    Element.PremDetail.Comments = f.EComments->toPlainText();
}

bool TProviderEditContext::DoOK() {
    if (Frm->EProviderName->text().isEmpty()) return RequiredBalloon(Frm->EProviderName, NotEmptyText(u"供货商名称"_qs));
    return true;
}

} // namespace kv
