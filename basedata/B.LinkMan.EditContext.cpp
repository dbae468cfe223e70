// The link man's contexts: reading into the frame, the checks and the write.
#include "basedata/B.LinkMan.EditContext.h"

#include "basedata/B.LinkMan.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace kv {

// Moves a link man's fields between the element and the frame's controls, and checks the required
// ones. Fill also loads the frame's BackBuff, from which the number button takes its connection,
// so it has to run before that button is used. Save writes straight into the element without
// checking anything; the checks are in DoOK alone.
void TLinkManEditContext::Fill(TLinkManElement& Element) {
    TFrmLinkMan& f = *Frm;
    const TKvDataView::LinkMan& d = Element.Detail;
    f.EComments->setPlainText(Element.PremDetail.Comments);
    f.ELinkName->setText(d.LinkName);
    f.ESN->setText(d.SN);
    f.EAddress->setText(d.Address);
    f.EPhone->setText(d.Phone);
    f.EZIP->setText(d.ZIP);
    f.EIDCard->setText(d.IDCard);
    f.EMobile->setText(d.Mobile);
    f.EQQ->setText(d.QQ);
    f.EEmail->setText(d.Email);
    // The box is editable, so a stored department that is not among the offered ones is still
    // shown.
    f.ECatalogKey->setCurrentText(d.CatalogKey);
    Element.AssignTo(f.BackBuff);
}

void TLinkManEditContext::Save(TLinkManElement& Element) {
    TFrmLinkMan& f = *Frm;
    TKvDataView::LinkMan& d = Element.Detail;
    d.LinkName = f.ELinkName->text();
    d.SN = f.ESN->text();
    d.Address = f.EAddress->text();
    d.Phone = f.EPhone->text();
    d.ZIP = f.EZIP->text();
    d.IDCard = f.EIDCard->text();
    d.Mobile = f.EMobile->text();
    d.Email = f.EEmail->text();
    d.QQ = f.EQQ->text();
    d.CatalogKey = f.ECatalogKey->currentText();
    // Overwrites any organisation the element held, so saving through this frame detaches the link
    // man from it.
    d.Organ_IID = GUID_NULL;
    d.OrganType = 0;
    Element.PremDetail.Comments = f.EComments->toPlainText();
}

bool TLinkManEditContext::DoOK() {
    TFrmLinkMan& f = *Frm;
    // The checks run in the order number, name, mobile, and the first empty field ends them, so
    // one balloon shows at a time.
    if (f.ESN->text().isEmpty()) return RequiredBalloon(f.ESN, EmptyNumberText());
    if (f.ELinkName->text().isEmpty()) return RequiredBalloon(f.ELinkName, u"不能为空"_qs);
    if (f.EMobile->text().isEmpty()) return RequiredBalloon(f.EMobile, NotEmptyText(u"移动电话"_qs));
    return true;
}

} // namespace kv
