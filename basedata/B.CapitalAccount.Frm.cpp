// The capital-account frame and the reading, check and write-back of its contexts.
#include "basedata/B.CapitalAccount.Frm.h"

#include "basedata/B.CapitalAccount.h"

#include "Core.UI/Velm.ValidCheck.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace kv {

// Builds the input rows of a capital account and moves their texts between the widgets and the
// element. ReadObj and WriteObj mirror each other over the same five fields, four in Detail and
// the comment in PremDetail, so a new field needs a row here, a read and a write.
TFrmCapitalAccount::TFrmCapitalAccount(QWidget* Parent) : QWidget(Parent) {
    setObjectName(u"FrmCapitalAccount"_qs);
    resize(640, 391);
    TEditFrameBuilder rows(this);
    ESN = rows.Edit(u"ESN"_qs, u"账户简称"_qs, 50);
    ECapitalAccountName = rows.Edit(u"ECapitalAccountName"_qs, u"账户名称"_qs, 50, 1);
    EBankofdeposit = rows.Edit(u"EBankofdeposit"_qs, u"开户行"_qs, 50);
    EAccount = rows.Edit(u"EAccount"_qs, u"账号"_qs, 50, 1);
    EComments = rows.Memo(u"EComments"_qs, u"备注"_qs);
}

bool TCapitalAccountEditContext::DoOK() {
    return TValidCheck::Validate([&] {
        // The raw text is tested without trimming, so a single blank counts as a name.
        if (Frm->ECapitalAccountName->text().isEmpty())
            TValidCheck::RaiseInvalid(Frm->ECapitalAccountName, SValidMustInput, u"不能为空"_qs);
    });
}

HRESULT TCapitalAccountEditContext::ReadObj(IInterface* Object) {
    // The cast also gives null for a null Object, and the frame then keeps its texts. A list row
    // passes, since its class derives from TCapitalAccountElement.
    auto* account = dynamic_cast<TCapitalAccountElement*>(Object);
    if (!account) return S_FALSE;
    Frm->EComments->setPlainText(account->PremDetail.Comments);
    Frm->ESN->setText(account->Detail.SN);
    Frm->ECapitalAccountName->setText(account->Detail.CapitalAccountName);
    Frm->EBankofdeposit->setText(account->Detail.Bankofdeposit);
    Frm->EAccount->setText(account->Detail.Acount);
    return S_OK;
}

HRESULT TCapitalAccountEditContext::WriteObj(IInterface* Object) {
    auto* account = dynamic_cast<TCapitalAccountElement*>(Object);
    // A wrong class is a failure code here, while ReadObj answers S_FALSE, which the SUCCEEDED
    // macro counts as success.
    if (!account) return E_FAIL;
    account->PremDetail.Comments = Frm->EComments->toPlainText();
    account->Detail.SN = Frm->ESN->text();
    account->Detail.CapitalAccountName = Frm->ECapitalAccountName->text();
    account->Detail.Bankofdeposit = Frm->EBankofdeposit->text();
    account->Detail.Acount = Frm->EAccount->text();
    return S_OK;
}

} // namespace kv
