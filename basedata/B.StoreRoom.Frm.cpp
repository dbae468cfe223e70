// The store-room frame's controls.
#include "basedata/B.StoreRoom.Frm.h"

#include "basedata/B.EditFrame.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace kv {

// Builds the form for one store room: each builder call makes a control from its object name and
// label, and the pointer is kept in a member. The members have no initializers, so all nine must
// be set here before TStoreRoomEditContext uses them.
TFrmStoreRoom::TFrmStoreRoom(QWidget* Parent) : QWidget(Parent) {
    setObjectName(u"FrmStoreRoom"_qs);
    TEditFrameBuilder rows(this);
    ESerialCode = rows.Edit(u"ESerialCode"_qs, u"库房编号"_qs, 50);
    EStoreRoomName = rows.Edit(u"EStoreRoomName"_qs, u"库房名称"_qs, 50, 1);
    ESpokesman_Name = rows.Edit(u"ESpokesman_Name"_qs, u"联系人"_qs, 50);
    EPhone = rows.Edit(u"EPhone"_qs, u"电话"_qs, 50, 1);
    EFax = rows.Edit(u"EFax"_qs, u"传真"_qs, 50);
    EMailCode = rows.Edit(u"EMailCode"_qs, u"邮编"_qs, 50, 1);
    EEmail = rows.Edit(u"EEmail"_qs, u"邮件"_qs, 100);
    EAddress = rows.WideEdit(u"EAddress"_qs, u"地址"_qs, 200);
    EComments = rows.Memo(u"EComments"_qs, u"备注"_qs);
}

} // namespace kv
