// Reading a store room into its frame, the input check and the write-back.
#include "basedata/B.StoreRoom.EditContext.h"

#include "basedata/B.StoreRoom.h"

#include "Core.UI/Velm.ValidCheck.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace kv {

// Moves a store room's texts between the element and the edit frame. ReadObj fills the nine
// controls from the room, DoOK checks the input, and WriteObj copies the controls back into the
// same fields. Of the nine only the name is checked, and only for being empty. Both copies find
// the room by a dynamic_cast and touch nothing when the object is no store room.
bool TStoreRoomEditContext::DoOK() {
    return TValidCheck::Validate([&] {
        if (Frm->EStoreRoomName->text().isEmpty())
            TValidCheck::RaiseInvalid(Frm->EStoreRoomName, SValidMustInput, u"不能为空"_qs);
    });
}

HRESULT TStoreRoomEditContext::ReadObj(IInterface* Object) {
    auto* room = dynamic_cast<TStoreRoomElement*>(Object);
    if (!room) return S_FALSE;
    const TKvDataView::StoreRoom& d = room->Detail;
    Frm->EComments->setPlainText(room->PremDetail.Comments);
    Frm->EStoreRoomName->setText(d.StoreRoomName);
    Frm->ESerialCode->setText(d.SerialCode);
    Frm->ESpokesman_Name->setText(d.Spokesman_Name);
    Frm->EAddress->setText(d.Address);
    Frm->EPhone->setText(d.Phone);
    Frm->EMailCode->setText(d.ZIP);
    Frm->EFax->setText(d.Fax);
    Frm->EEmail->setText(d.Email);
    return S_OK;
}

HRESULT TStoreRoomEditContext::WriteObj(IInterface* Object) {
    auto* room = dynamic_cast<TStoreRoomElement*>(Object);
    if (!room) return E_FAIL;
    // A reference, so the assignments land in the element itself. Only memory changes here;
    // InsertSql and UpdateSql of the element build their statements from these same two structs.
    TKvDataView::StoreRoom& d = room->Detail;
    room->PremDetail.Comments = Frm->EComments->toPlainText();
    d.StoreRoomName = Frm->EStoreRoomName->text();
    d.SerialCode = Frm->ESerialCode->text();
    d.Spokesman_Name = Frm->ESpokesman_Name->text();
    d.Address = Frm->EAddress->text();
    d.Phone = Frm->EPhone->text();
    d.ZIP = Frm->EMailCode->text();
    d.Fax = Frm->EFax->text();
    d.Email = Frm->EEmail->text();
    return S_OK;
}

} // namespace kv
