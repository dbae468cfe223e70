// The user record: its row, its rights, its link man and the change of its password.
#include "product/Kv.Audit.h"

#include "accountbook/DataConn.Cause.h"
#include "accountbook/DataConn.Dbx.h"
#include "accountbook/DataConn.h"
#include "accountbook/Sql.SessionRules.h"
#include "core/EMBMD5.h"
#include "core/Exception.h"
#include "core/velm.MsgBox.h"
#include "elements/Sql.AccountBook.SqlMaker.h"
#include "product/Kv.AccountBook.Buff.h"

namespace kv {

namespace {

// Binds a user record to an account book, reads its row by GUID and keeps the rights items beside
// it, so rights tests run on the loaded list and not on the database. The binding has to come
// before the read: it brings the items, and the rights text of the row then sets their masks. A
// password change runs from the dialog through the write to an information box, with the HRESULT
// of the write choosing the text.
const QString AuditTbName = QStringLiteral("Audit");
// AuthorityXML in TAccountBuff::ColumnList.
constexpr int AuthorityXMLColumn = 9;

} // namespace

TKvAuditSlots& KvAuditSlots() {
    static TKvAuditSlots Slots;
    return Slots;
}

Ref<TKvAudit> TKvAudit::CreateAccountElement(ISqlAccountBookElement* Book, const TGUID& UserIID) {
    if (UserIID == GUID_NULL) return {};
    const Ref<TKvAudit> audit = MakeRef<TKvAudit>();
    audit->Set_AccountBook(Book);
    audit->SetUniqueIID(UserIID);
    if (audit->Synchronization(0, nullptr) != S_OK) return {};
    return audit;
}

void TKvAudit::AccountBookChanged(ISqlAccountBookElement* Book) {
    TDbKeySimpleFillAbleElement::AccountBookChanged(Book);
    // Unbinding keeps the items of the last book; they are replaced when another book is bound.
    if (!Book) return;
    TAuthorityElements items;
    // After a failed query the user holds no items at all, not a partly filled list.
    if (Book->Get_AuthorityElements(items) != S_OK) items.clear();
    AuthorityElements = items;
}

QString TKvAudit::ReadSql() {
    return TBeCmdSqlMaker{Detail.IID, AuditTbName, Get_SqlDataConn()}.ReadSql(TAccountBuff::ColumnList());
}

QString TKvAudit::DirtySql() {
    return TBeCmdSqlMaker{Detail.IID, AuditTbName, Get_SqlDataConn()}.DirtySql(Detail.ModifiedTime);
}

// Detail takes the value first, because the rights are loaded from Detail.Authority_XML and not
// from Value. Moving the rights text within the column list means changing AuthorityXMLColumn too.
void TKvAudit::Set_Value(int Index, const Variant& Value) {
    Detail.SetValue(Index, Value);
    if (Index == AuthorityXMLColumn) LoadAuthorityElements(Detail.Authority_XML, AuthorityElements);
}

QString TKvAudit::Get_NikeName() {
    return Detail.NikeName.isEmpty() ? Detail.UserName : Detail.NikeName;
}

// Makes a new list at each call, filled from the back: items A, B, C come out as C, B, A.
Ref<IInterfaceList> TKvAudit::Get_AuthorityElements() {
    const Ref<IInterfaceList> list = MakeRef<TInterfaceList>();
    for (auto it = AuthorityElements.crbegin(); it != AuthorityElements.crend(); ++it)
        list->Add(*it);
    return list;
}

bool TKvAudit::HasPower(const TGUID& Kind, int Op) {
    return AuthorityHasPower(AuthorityElements, Kind, Op);
}

bool TKvAudit::GetOPs(const TGUID& Kind) {
    return AuthorityGetOPs(AuthorityElements, Kind);
}

Ref<IInterface> TKvAudit::Get_LinkManElement() {
    const Ref<IUniqueObject> kept = Supports<IUniqueObject>(IBuff);
    // The GUIDs are compared at each call, so a row read with another LinkMan_IID replaces the
    // kept element on the next request. When the book gives none, IBuff becomes null and the next
    // call asks again.
    if (!kept || kept->IID() != Detail.LinkMan_IID) {
        const Ref<IOVAccountBookElement> book = Supports<IOVAccountBookElement>(Get_AccountBook());
        IBuff = book ? book->QueryLinkManElement(Detail.LinkMan_IID) : nullptr;
    }
    return IBuff;
}

HRESULT TKvAudit::ChangePassword() {
    const auto& dialog = KvAuditSlots().ChangePassDialog;
    QString oldPassWord;
    QString newPassWord;
    if (!dialog || !dialog(oldPassWord, newPassWord)) return S_FALSE;
    return ChangePassword(oldPassWord, newPassWord);
}

HRESULT TKvAudit::WritePassword(const QString& OldPassWord, const QString& NewPassWord) {
    try {
        // A hosted book's server checks the old password: no session reads a digest.
        if (const Ref<IDbxSessionUser> hosted = Supports<IDbxSessionUser>(Get_SqlDataConn()))
            return hosted->ChangePassword(OldPassWord, NewPassWord);
        // Only a local book compares the stored digest in SQL (a hosted session reads it as NULL).
        const TUnobserved localOnly;
        TAccountBuff buff{Get_SqlDataConn(), Detail};
        buff.Detail.MD5PassWrd = MD5Str(NewPassWord);
        int affected = 0;
        const HRESULT hr = buff.DataConn->ExecuteEffectSql(
            buff.ChangePasswordSql(MD5Str(OldPassWord), MD5StrOldForm(OldPassWord)), affected);
        // The statement can succeed without matching a row: S_OK with 0 affected rows becomes
        // S_FALSE, which is told as a wrong old password. Another hr passes through whatever the
        // count.
        return hr == S_OK && affected == 0 ? S_FALSE : hr;
    } catch (...) {
        return E_FAIL; // any failure is told as such by ChangePassword
    }
}

HRESULT TKvAudit::ChangePassword(const QString& OldPassWord, const QString& NewPassWord) {
    const HRESULT hr = WritePassword(OldPassWord, NewPassWord);
    QString text;
    if (hr == S_OK)
        text = QStringLiteral("密码修改成功");
    else if (hr == S_FALSE)
        text = QStringLiteral("原有密码错误,密码修改操作取消");
    else if (hr == E_FAIL)
        text = WithFailureCause(QStringLiteral("密码修改失败"), Get_SqlDataConn().get());
    if (!text.isEmpty()) TMsgBox{QStringLiteral("修改密码"), text}.Info();
    return hr;
}

} // namespace kv
