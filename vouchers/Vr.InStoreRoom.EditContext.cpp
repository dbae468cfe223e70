// The in-store voucher's edit contexts: frame in, frame out, checks.
#include "vouchers/Vr.InStoreRoom.EditContext.h"

#include "Core.UI/uElementEdit.h"
#include "vouchers/Kv.ValidCheck.h"
#include "vouchers/Vr.InStoreRoom.h"

#include <QCheckBox>

namespace kv {

// Moves an in-store voucher between its element and the edit frame, and decides whether the dialog
// may close with OK. Readfrom fills the shared voucher fields first, then the provider, falling
// back to the book's default, and WriteTo takes the same parts back. The shared stock-voucher
// helpers do the common work.
void TInStoreRoomEditContext::Readfrom(TInStoreRoomElement* Element) {
    TFrmInStoreRoom& f = *Frm;
    ReadStockVoucher(f, Element, false);
    const Ref<IKvAccountBookElement> book = Supports<IKvAccountBookElement>(f.AccountBook);
    Ref<IProviderElement> provider = Element->Get_ProviderElement();
    if (!provider && book) provider = book->Get_DefaultProvider();
    f.EProviderElement->SetLinkeElement(provider);
    if (f.EProviderElement->HasElement()) f.ShowsLastPrice();
    TFrmInStoreRoom* frame = &f;
    const TSelectorBuilder selector{f.AccountBook};
    f.EProviderElement->SetSelectElementFun([frame, selector](const QString& Text) -> Ref<IElement> {
        const Ref<IProviderElement> chosen = selector.SelectProvider(Text);
        // Prices are refreshed only after a real choice; an empty result leaves them alone.
        if (chosen) frame->ShowsLastPrice();
        return chosen;
    });
    f.BackBuff = Element->AssignTo();
}

void TInStoreRoomEditContext::WriteTo(TInStoreRoomElement* Element) {
    TFrmInStoreRoom& f = *Frm;
    WriteStockVoucherHeader(f, Element);
    TKvDataView::InstoreRoom& d = Element->Detail;
    d.Provider_IID = f.EProviderElement->IID();
    ReadStockVoucherInput(f).WriteTo(d);
    // Set after the input is written, so the first payment ends at zero whatever the input held.
    d.FirstPayed = Currency();
}

bool TInStoreRoomEditContext::BaseValidInput() {
    return TValidCheck::Validate([&] { CheckStockVoucherInput(*Frm, u"供货商"_qs); });
}

bool TInStoreRoomEditContext::DoOK() {
    if (!BaseValidInput()) return false;
    // A draft must pass the checks too, but skips the posting question.
    if (Frm->EisDraft->isChecked()) return true;
    return ConfirmStockPost(
        *Frm, u"入库录入"_qs,
        u"确认过账配件入库单。\r\n\r\n提示:在本系统中,单据一旦过账将不能再编辑\r\n若不能确定该单据的准确性，建议将其保存为草稿"_qs);
}

} // namespace kv
