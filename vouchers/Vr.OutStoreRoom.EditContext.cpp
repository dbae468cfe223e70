// The out-store voucher's edit contexts: frame in, frame out, checks.
#include "vouchers/Vr.OutStoreRoom.EditContext.h"

#include "Core.UI/uElementEdit.h"
#include "Core.UI/uElmentListCombo.h"
#include "accountbook/Kv.Power.h"
#include "core/Exception.h"
#include "vouchers/Kv.ValidCheck.h"
#include "vouchers/Vr.OutStoreRoom.h"

#include <QCheckBox>

namespace kv {

// Moves an out-store voucher between its element and the frame, and decides whether the dialog may
// finish. Readfrom fills the controls and hooks up the customer selection, WriteTo puts the
// controls' values back into the element's Detail, and DoOK chooses the draft or the posting check
// by the draft box. The checks read the frame, not the element, so they judge what the user sees
// before it is written.
void TOutStoreRoomEditContext::Readfrom(TOutStoreRoomElement* Element) {
    TFrmOutStoreRoom& f = *Frm;
    ReadStockVoucher(f, Element, true);
    // A customer that cannot be read now shows empty: the save's check asks for one, and the
    // save reads again what it stores.
    Ref<ICustElement> cust;
    try {
        cust = Element->Get_CustElement();
    } catch (const Exception&) {
    }
    f.ECustElement->SetLinkeElement(cust);
    // Loading calls this and not CustChosen, which could replace the catalog stored in the
    // voucher.
    f.ShowCustPriceRate(cust.get());
    TFrmOutStoreRoom* frame = &f;
    const TSelectorBuilder selector{f.AccountBook};
    f.ECustElement->SetSelectElementFun([frame, selector](const QString& Text) -> Ref<IElement> {
        const Ref<ICustElement> chosen = selector.SelectCust(Text);
        // Runs only for a real choice; a selection that yields no customer leaves label and
        // catalog alone.
        if (chosen) frame->CustChosen(chosen.get());
        return chosen;
    });
    // BackConn and BackHeader of the frame answer from this buffer.
    f.BackBuff = Element->AssignTo();
}

void TOutStoreRoomEditContext::WriteTo(TOutStoreRoomElement* Element) {
    TFrmOutStoreRoom& f = *Frm;
    WriteStockVoucherHeader(f, Element);
    TKvDataView::OutStoreRoom& d = Element->Detail;
    d.Cust_IID = f.ECustElement->IID();
    ReadStockVoucherInput(f).WriteTo(d);
    // Set after the input is written, so zero stands whatever that step stored.
    d.FirstReceived = Currency();
}

bool TOutStoreRoomEditContext::DraftValidInput() {
    return TValidCheck::Validate([&] { CheckStockVoucherInput(*Frm, u"客户"_qs); });
}

bool TOutStoreRoomEditContext::PostValidInput() {
    TFrmOutStoreRoom& f = *Frm;
    const TKvPower power{Supports<IAuthorityAccountBook>(f.AccountBook)};
    return TValidCheck::Validate([&] {
        CheckStockVoucherInput(f, u"客户"_qs);
        // Each right lifts only its own check; the common input check above runs for everyone.
        if (!power.CanNegativeStock())
            TKvValidCheck::CheckOut_NegativeStorage(f.DrawGrid1, f.EStoreRoomElement->IndexGUID(),
                                                    f.AccountBook->Get_SqlDataConn().get());
        if (!power.CanRedOutStore()) TKvValidCheck::CheckOut_NegativeNum(f.DrawGrid1);
        if (!power.CanZeroPriceOut()) TKvValidCheck::CheckOut_ZeroPrice(f.DrawGrid1);
    });
}

bool TOutStoreRoomEditContext::DoOK() {
    if (Frm->EisDraft->isChecked()) return DraftValidInput();
    // Failing input returns here, so the question is put only for a voucher that could be posted.
    if (!PostValidInput()) return false;
    return ConfirmStockPost(
        *Frm, u"出库录入"_qs,
        u"确认过账出库单。\r\n\r\n提示:在本系统中,单据一旦过账将不能再编辑\r\n若不能确定该单据的准确性，建议将其保存为草稿"_qs);
}

} // namespace kv
