// The move voucher's edit contexts: frame in, frame out, checks.
#include "vouchers/Vr.MoveWare.EditContext.h"

#include "Core.UI/uElmentListCombo.h"
#include "accountbook/Kv.Power.h"
#include "core/UIService.h"
#include "vouchers/Kv.ValidCheck.h"
#include "vouchers/Vr.MoveWare.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace kv {

namespace {

// The book's store rooms in the combo, the one of IID chosen, else the first.
void ShowRooms(TElmentListCombo* Combo, IKvAccountBookElement* Book, const TGUID& IID) {
    // Without a book the combo keeps the items it has, and only the fallback below applies.
    if (Book) {
        Combo->Init_ItemElementList(Book->Get_StoreRooms().get());
        Combo->SetIndexGUID(IID);
    }
    // A combo without items stays unselected, as there is no first room to choose.
    if (Combo->currentIndex() < 0 && Combo->count() > 0) Combo->setCurrentIndex(0);
}

} // namespace

void TMoveWareEditContext::Readfrom(TMoveWareElement* Element) {
    TFrmMoveWare& f = *Frm;
    ReadWareVoucher(f, Element, Element->LineFields().WareSetXML, [Element] { return Element->WareToRowset(); }, true);
    const TKvDataView::MoveWare& d = Element->Detail;
    // Status -1 is a draft. WriteTo turns the box back into -1 or 0.
    f.EisDraft->setChecked(Element->GetVrStatus() == -1);
    const Ref<IKvAccountBookElement> book = Supports<IKvAccountBookElement>(f.AccountBook);
    ShowRooms(f.EFromstoreRoom, book.get(), d.FromStoreRoomIID);
    ShowRooms(f.ETostoreRoom, book.get(), d.ToStoreRoomIID);
    // Cleared first, so a second read does not list the names twice. The voucher's own name is set
    // last because filling an empty combo selects its first item and would overwrite the text.
    f.EEmployee_Name->clear();
    f.EEmployee_Name->addItems(Element->Init_EmployeeNames());
    f.EEmployee_Name->setEditText(d.EmployeeName);
    // The frame keeps this copy of the voucher as it was read, and BackConn and BackHeader answer
    // from it.
    f.BackBuff = Element->AssignTo();
}

void TMoveWareEditContext::WriteTo(TMoveWareElement* Element) {
    TFrmMoveWare& f = *Frm;
    // An unchecked box always gives 0, whatever status the element had before.
    Element->SetVrStatus(f.EisDraft->isChecked() ? -1 : 0);
    WriteWareVoucherHeader(f, Element);
    TKvDataView::MoveWare& d = Element->Detail;
    d.EmployeeName = f.EEmployee_Name->currentText();
    d.FromStoreRoomIID = f.EFromstoreRoom->IndexGUID();
    d.ToStoreRoomIID = f.ETostoreRoom->IndexGUID();
    // The lines are taken from the grid and written straight into the record, beside the fields
    // set above.
    ReadWareLinesInput(f).WriteTo(d);
}

bool TMoveWareEditContext::BaseValidInput() {
    TFrmMoveWare& f = *Frm;
    // A failed check ends the run, so the order decides which message is seen: number given,
    // number free, rooms different, lines sound.
    return TValidCheck::Validate([&] {
        CheckVoucherSN(f);
        // The text handed to the function is ignored, since SNTaken does the lookup from the frame
        // itself.
        TValidCheck::Check_DupValue(f.ESN, u"单据编号"_qs, [&](const QString&) { return f.SNTaken(); });
        if (f.EFromstoreRoom->IndexGUID() == f.ETostoreRoom->IndexGUID())
            TValidCheck::RaiseInvalid(f.ETostoreRoom, SValidInvalidData, u"源库房和目标库房不能相同,请重新选择库房"_qs);
        TKvValidCheck::CheckWareset(f.DrawGrid1);
    });
}

bool TMoveWareEditContext::PostValidInput() {
    if (!BaseValidInput()) return false;
    TFrmMoveWare& f = *Frm;
    // The right to go below zero lifts the stock check only. The base check has already been
    // passed.
    if (TKvPower{Supports<IAuthorityAccountBook>(f.AccountBook)}.CanNegativeStock()) return true;
    return TValidCheck::Validate([&] {
        // Only the source room is checked, because the move takes stock from there and adds it to
        // the target.
        TKvValidCheck::CheckOut_NegativeStorage(f.DrawGrid1, f.EFromstoreRoom->IndexGUID(),
                                                f.AccountBook->Get_SqlDataConn().get(), TFrmMoveWare::QuantityColumn);
    });
}

bool TMoveWareEditContext::DoOK() {
    TFrmMoveWare& f = *Frm;
    // A draft is neither checked against stock nor confirmed.
    if (f.EisDraft->isChecked()) return BaseValidInput();
    if (!PostValidInput()) return false;
    // Asked only after the checks pass, so nobody confirms a posting that would then be refused.
    if (UIService().MessageBox(
            TUIKind::OkCancel, u"调拨录入"_qs,
            u"确认过账调拨单。\r\n\r\n提示:在本系统中,单据一旦过账将不能再编辑\r\n若不能确定该单据的准确性，建议将其保存为草稿"_qs))
        return true;
    f.EisDraft->setFocus();
    return false;
}

} // namespace kv
