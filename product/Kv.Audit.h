// The logged-in user of the product: one row of table Audit read by its GUID, the user's rights
// items loaded from the stored rights text and every rights test of the program answered by
// the rights rule over them, the link man the user stands for, and the change of the user's own
// password, which the database checks against the old password's digest. The change-password
// dialog comes through a slot; this unit shows no form.
#pragma once

#include "accountbook/Velm.AuthorityElement.h"
#include "elements/Sql.DbFillAbleEment.h"
#include "product/Kv.AccountBook.DataStruct.h"
#include "product/Kv.def.h"

#include <QString>

#include <functional>

namespace kv {

// What the user interface makes for the user record; empty in tests unless they fill it.
struct TKvAuditSlots {
    // The change-password dialog: true when confirmed with OK, with the old and the new
    // password as typed.
    std::function<bool(QString& OldPassWord, QString& NewPassWord)> ChangePassDialog;
};

TKvAuditSlots& KvAuditSlots();

// Invariants:
//  1. AuthorityElements are the account book's items in its order; binding to a book gives
//     fresh items (all masks 0), a read of the row only changes masks.
//  2. Items that the rights text of a read does not mention keep their masks; a text that is
//     neither rights XML nor tagged text changes none.
//  3. A password change writes the row only where the stored digest is that of the old
//     password; Detail keeps the old digest until the next read.
class TKvAudit : public TDbKeySimpleFillAbleElement, public virtual IKvvAccountElement {
public:
    TKvDataView::Account Detail;
    Ref<IInterface> IBuff; // the link man last fetched for Detail.LinkMan_IID
    TAuthorityElements AuthorityElements;

    // The user record of the GUID bound to the book and read; null for GUID_NULL and when
    // the read does not answer 0 (no such user). Raises what the read raises.
    static Ref<TKvAudit> CreateAccountElement(ISqlAccountBookElement* Book, const TGUID& UserIID);

    TGUID IID() override { return Detail.IID; }

    // IAccountElement
    QString Get_UserName() override { return Detail.UserName; }
    QString Caption() override { return Detail.UserName; }
    TGUID Get_LinkManIID() override { return Detail.LinkMan_IID; }
    QString Get_NikeName() override;
    int Get_Status() override { return Detail.Status; }
    Ref<IInterfaceList> Get_AuthorityElements() override;
    bool HasViewPower(const TGUID& Kind) override { return HasPower(Kind, 1); }
    bool HasPower(const TGUID& Kind, int Op) override;
    bool GetOPs(const TGUID& Kind) override;
    // The dialog (KvAuditSlots), then ChangePassword with what was typed; 1 without a word
    // when the dialog is cancelled or missing.
    HRESULT ChangePassword() override;
    bool IsActive() override { return true; }
    bool Get_Reserved(QString&) override { return false; }

    // IKvvAccountElement: asks the account book only when the kept link man is missing or
    // has another GUID.
    Ref<IInterface> Get_LinkManElement() override;

    // Stores the digest of NewPassWord where the stored one is that of OldPassWord and tells
    // the user in an information box: 0 changed ("密码修改成功"), 1 the old password is
    // wrong and no row changed ("原有密码错误,密码修改操作取消"), E_FAIL the change failed
    // ("密码修改失败"); another code of the connection is answered without a box.
    HRESULT ChangePassword(const QString& OldPassWord, const QString& NewPassWord);

protected:
    // Fresh rights items of the new book.
    void AccountBookChanged(ISqlAccountBookElement* Book) override;
    QString ReadSql() override;
    // Counts the row with its GUID and the ModifiedTime it was read with.
    QString DirtySql() override;
    // Column Index of TAccountBuff::ColumnList; the rights text also loads the items' masks.
    void Set_Value(int Index, const Variant& Value) override;
    void SetKeyIID(const TGUID& Value) override { Detail.IID = Value; }

private:
    HRESULT WritePassword(const QString& OldPassWord, const QString& NewPassWord);
};

} // namespace kv
