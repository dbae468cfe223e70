// Reading rights into the rights frame and writing them back, for one or several accounts.
#include "basedata/Kv.Account.ChangePower.Context.h"

#include "product/Kv.Account.h"

#include "Core.UI/Velm.GridEdit.h"

#include <QLabel>

namespace kv {

namespace {

// Carries a rights set between account records and the rights grid. Reading builds an
// IAuthoritySet from an account's XML; the context keeps it and the grid shows it through its
// IRowSet interface. Writing turns that kept set back into XML, so a read has to come first: with
// no set, the single-account write fails and the batch write leaves the parameter's text as it
// was.
void ShowRights(TFrmAccountChangePower& Frm, Ref<IAuthoritySet>& Kept, const Ref<IAuthoritySet>& Set) {
    Kept = Set;
    Frm.DrawGrid1->SetRowSet(Supports<IRowSet>(Set));
    Frm.DrawGrid1->FitColumnsToContent();
}

} // namespace

HRESULT TAccountChangePowerContext::ReadObj(IInterface* Object) {
    auto* account = dynamic_cast<TKvAccountElement*>(Object);
    if (!account) return S_FALSE;
    Frm->LAccountName->setText(account->Detail.UserName);
    ShowRights(*Frm, AuthorityRowSet, account->XMLToAuthorityRowSet());
    return S_OK;
}

HRESULT TAccountChangePowerContext::WriteObj(IInterface* Object) {
    auto* account = dynamic_cast<TKvAccountElement*>(Object);
    if (!account || !AuthorityRowSet) return E_FAIL;
    account->Detail.Authority_XML = AuthorityRowSet->Get_Xml();
    return S_OK;
}

QString BatchPowerHeading(const QList<Ref<IInterface>>& Elements) {
    QStringList names;
    for (const Ref<IInterface>& element : Elements) {
        // The limit counts captions gathered, not elements visited, so an element without IElement
        // is passed over and a later one can take its place.
        if (names.size() == 3) break;
        if (const Ref<IElement> e = Supports<IElement>(element)) names << e->Caption();
    }
    const QString heading = names.join(u"; "_qs);
    // The number is the whole list's size: five accounts give "A; B; C等5位", exactly three give "A;
    // B; C".
    return Elements.size() > 3 ? Format(u"%s等%d位", {heading, int(Elements.size())}) : heading;
}

bool TBatchPowerContext::CreateUI() {
    Frm = std::make_unique<TFrmAccountChangePower>();
    return true;
}

bool TBatchPowerContext::AttachUI(QWidget* Parent) {
    AttachFrame(Frm.get(), Parent);
    return true;
}

void TBatchPowerContext::DetachUI() {
    // Taking the frame out of its parent keeps Qt from deleting it along with that parent; the
    // unique_ptr stays its one owner.
    if (Frm) Frm->setParent(nullptr);
}

HRESULT TBatchPowerContext::ReadBuff(void* Buffer) {
    auto* param = static_cast<TBtChangPowerParam*>(Buffer);
    Frm->LAccountName->setText(BatchPowerHeading(param->ActList));
    ShowRights(*Frm, AuthorityRowSet, param->Account ? param->Account->XMLToAuthorityRowSet() : nullptr);
    return S_OK;
}

HRESULT TBatchPowerContext::WriteBuff(void* Buffer) {
    auto* param = static_cast<TBtChangPowerParam*>(Buffer);
    if (AuthorityRowSet) param->PowerXML = AuthorityRowSet->Get_Xml();
    return S_OK;
}

} // namespace kv
