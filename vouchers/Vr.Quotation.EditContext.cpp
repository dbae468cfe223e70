// The quotation's edit contexts: frame in, frame out, checks.
#include "vouchers/Vr.Quotation.EditContext.h"

#include "Core.UI/uElementEdit.h"
#include "vouchers/Kv.ValidCheck.h"
#include "vouchers/Vr.Quotation.h"

#include <QComboBox>
#include <QLineEdit>

namespace kv {

// Carries a quotation into its editing frame, back out again, and checks the input before it is
// accepted. The shared ware-voucher helpers move the header and the lines, while this code adds
// customer, contact and employee. Reading in also hooks up the customer picker and leaves a copy
// of the quotation in the frame's BackBuff.
void TQuotationEditContext::Readfrom(TQuotationElement* Element) {
    TFrmQuotation& f = *Frm;
    ReadWareVoucher(f, Element, Element->Detail.WareSetXML, [Element] { return Element->WareToRowset(); }, true);
    const TKvDataView::Quotation& d = Element->Detail;
    f.ECustElement->SetLinkeElement(Element->Get_CustElement());
    TFrmQuotation* frame = &f;
    const TSelectorBuilder selector{f.AccountBook};
    // Runs later, on each pick, so frame and selector are captured by value. A cancelled pick
    // leaves contact and price rule alone.
    f.ECustElement->SetSelectElementFun([frame, selector](const QString& Text) -> Ref<IElement> {
        const Ref<ICustElement> chosen = selector.SelectCust(Text);
        if (chosen) frame->CustChosen(chosen.get());
        return chosen;
    });
    f.ELinkMan_Name->setText(d.Cust_Linkman_Name);
    f.ELinkMan_Phone->setText(d.Cust_Linkman_Phone);
    f.EEmployee_Name->clear();
    f.EEmployee_Name->addItems(Element->Init_EmployeeNames());
    f.EEmployee_Name->setEditText(d.EmployeeName);
    f.BackBuff = Element->AssignTo();
}

void TQuotationEditContext::WriteTo(TQuotationElement* Element) {
    TFrmQuotation& f = *Frm;
    WriteWareVoucherHeader(f, Element);
    TKvDataView::Quotation& d = Element->Detail;
    d.Cust_IID = f.ECustElement->IID();
    d.Cust_Linkman_Name = f.ELinkMan_Name->text();
    d.Cust_Linkman_Phone = f.ELinkMan_Phone->text();
    d.EmployeeName = f.EEmployee_Name->currentText();
    // The lines are read from the grid and written into the same row as the fields above.
    ReadWareLinesInput(f).WriteTo(d);
}

bool TQuotationEditContext::DoOK() {
    TFrmQuotation& f = *Frm;
    return TValidCheck::Validate([&] {
        // Number, customer, lines: the first failed check decides what is shown.
        CheckVoucherSN(f);
        TValidCheck::Check_BlankEdit(f.ECustElement, u"客户"_qs);
        TKvValidCheck::CheckWareset(f.DrawGrid1);
    });
}

} // namespace kv
