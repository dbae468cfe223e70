// The order's edit contexts: frame in, frame out, checks.
#include "vouchers/Vr.Order.EditContext.h"

#include "Core.UI/uElementEdit.h"
#include "core/DateTime.h"
#include "vouchers/Kv.ValidCheck.h"
#include "vouchers/Vr.Order.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>

namespace kv {

// Carries an order between its record and the frame: reading fills the controls, the check on OK
// judges what was entered, and writing puts the controls back into the record. The voucher head
// and the ware lines go through shared helpers; the order's own fields are copied one by one, so a
// new field needs a line in both directions.
void TOrderEditContext::Readfrom(TOrderElement* Element) {
    TFrmOrder& f = *Frm;
    ReadWareVoucher(f, Element, Element->Detail.WareSetXML, [Element] { return Element->WareToRowset(); }, false);
    const TKvDataView::Order& d = Element->Detail;
    f.EPlandate->setDate(ToQDateTime(d.Plandate).date());
    f.EProviderElement->SetLinkeElement(Element->Get_ProviderElement());
    const TSelectorBuilder selector{f.AccountBook};
    f.EProviderElement->SetSelectElementFun(
        [selector](const QString& Text) -> Ref<IElement> { return selector.SelectProvider(Text); });
    f.ELinkMan_Name->setText(d.Linkman_Name);
    f.ELinkMan_Phone->setText(d.Linkman_Phone);
    f.EAddress->setText(d.Address);
    // Must follow the three consignee edits above, which would otherwise overwrite the company's
    // data.
    if (d.Linkman_Name.isEmpty()) f.UseMyCompany();
    f.EToStation->clear();
    f.EToStation->addItems(Element->Init_ToStations());
    // Set after the items, because filling an empty combo box selects its first entry.
    f.EToStation->setEditText(d.ToStation);
    f.SetTranportStyle(d.TranportStyle);
    f.BackBuff = Element->AssignTo();
}

void TOrderEditContext::WriteTo(TOrderElement* Element) {
    TFrmOrder& f = *Frm;
    WriteWareVoucherHeader(f, Element);
    TKvDataView::Order& d = Element->Detail;
    d.Provider_IID = f.EProviderElement->IID();
    d.Address = f.EAddress->text();
    d.Linkman_Phone = f.ELinkMan_Phone->text();
    d.Linkman_Name = f.ELinkMan_Name->text();
    // The null time becomes midnight, so only the day counts.
    d.Plandate = FromQDateTime(QDateTime(f.EPlandate->date(), QTime()));
    d.ToStation = f.EToStation->currentText();
    d.TranportStyle = f.TranportStyle();
    ReadWareLinesInput(f).WriteTo(d);
}

bool TOrderEditContext::DoOK() {
    TFrmOrder& f = *Frm;
    return TValidCheck::Validate([&] {
        CheckVoucherSN(f);
        if (f.SNTaken()) TValidCheck::RaiseInvalid(f.ESN, SValidInvalidData, u"系统不允许单据编号重复。"_qs);
        TValidCheck::Check_BlankEdit(f.EProviderElement, u"供货商"_qs);
        TKvValidCheck::CheckWareset(f.DrawGrid1);
    });
}

} // namespace kv
