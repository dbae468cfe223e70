// The information element of a local account book.
#include "accountbook/Ado.AccountBook.Info.h"

#include "accountbook/AccountBookSchema.h"
#include "accountbook/Kv.Authority.h"
#include "accountbook/velm.SqlCmder.h"
#include "accountbook/velm.SqlMaker.h"
#include "core/uCommFunc.h"

namespace kv {

TAdoAccountBookInfo::TAdoAccountBookInfo(const Ref<ISqlDataConn>& SqlDataConn) : SqlDataConn(SqlDataConn) {
    // Every read below dereferences this connection without a test, so a null one must be stopped
    // here. Q_ASSERT does that only in builds with assertions on.
    Q_ASSERT(SqlDataConn);
}

// The GUID literal comes from the connection's own SqlMaker, so the condition is in the dialect
// that this connection runs.
QString TAdoAccountBookInfo::DbValueSql(const QString& FdName, const TGUID& RowIID) {
    return TVelmSqlMaker::SelectValueSql(
        FdName, QStringLiteral("DbValue"),
        TVelmSqlMaker::WhereSql(QStringLiteral("IID"), SqlDataConn->Get_SqlMaker()->GUIDToSql(RowIID)));
}

QString TAdoAccountBookInfo::DbStrValue(const TGUID& RowIID) {
    Variant value;
    // This is the raising form of the value read: a broken link surfaces as an exception, not as
    // an empty name or version.
    SqlDataConn->ExecuteOneValueSql(DbValueSql(QStringLiteral("StrValue"), RowIID), value);
    QString text;
    TVarOp{value}.AsString(text);
    return text;
}

TGUID TAdoAccountBookInfo::IID() {
    return GUID_NULL;
}

QString TAdoAccountBookInfo::Caption() {
    return Get_AccountBookName();
}

QString TAdoAccountBookInfo::Hint() {
    return QString();
}

QString TAdoAccountBookInfo::TypeName() {
    return QStringLiteral("帐套信息");
}

TGUID TAdoAccountBookInfo::Get_AccountBookTypeIID() {
    return TSqlVar{SqlDataConn, DbValueSql(QStringLiteral("IIDValue"), AccountBookTypeRowIID)}
        .Query_GUIDValue();
}

// The identity row serves three getters: IIDValue is the book's GUID, StrValue its name and
// NumValue its number.
TGUID TAdoAccountBookInfo::Get_AccountBookIID() {
    return TSqlVar{SqlDataConn, DbValueSql(QStringLiteral("IIDValue"), AccountBookIdentityRowIID)}
        .Query_GUIDValue();
}

QString TAdoAccountBookInfo::Get_AccountBookName() {
    return DbStrValue(AccountBookIdentityRowIID);
}

QString TAdoAccountBookInfo::Get_AccountBookVersion() {
    return DbStrValue(AccountBookVersionRowIID);
}

QString TAdoAccountBookInfo::Get_AccountBookInformation() {
    return QString();
}

int TAdoAccountBookInfo::Get_AccountBookNum() {
    return TSqlVar{SqlDataConn, DbValueSql(QStringLiteral("NumValue"), AccountBookIdentityRowIID)}
        .Query_IntValue(0);
}

HRESULT TAdoAccountBookInfo::Get_UserList(QStringList& List) {
    // The users the login lets in: its rule stands over the list.
    TSqlVar users{SqlDataConn,
                  TVelmSqlMaker::SelectRowSql(QStringLiteral("UserName"), QStringLiteral("Audit"),
                                              QStringLiteral("UserName asc"), UserStatusSql(TUserStatus::Enabled))};
    return users.StrsFill(List);
}

bool TAdoAccountBookInfo::TryOpenSession(const QString&, const QString&, QString& SessionID) {
    // Cleared so that a session text the caller still holds from an earlier login is not taken for
    // this one.
    SessionID.clear();
    return true;
}

QString TAdoAccountBookInfo::Get_UNC() {
    return SqlDataConn->Get_UNC();
}

void TAdoAccountBookInfo::CreateSqlDataConn(const QString&, const QString&, Ref<ISqlDataConn>& Conn,
                                            const QString&) {
    // No second connection is opened: the caller shares this one, with its link state and last
    // failure. The session, user name and password are ignored.
    Conn = SqlDataConn;
}

// A missing type row reads as GUID_NULL and answers false. The type is not compared with a
// particular product's.
bool TAdoAccountBookInfo::Query_IsOvAcountBookType() {
    return Get_AccountBookTypeIID() != GUID_NULL;
}

} // namespace kv
