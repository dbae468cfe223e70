// The information element of an opened local account book: its identity rows from table
// DbValue and its user list from table Audit, read through its data connection, which it
// hands on to the login. It writes nothing.
#pragma once

#include "accountbook/DataConn.h"
#include "core/uBaseClass.h"

namespace kv {

// The identity reads raise when the connection fails (DataConn.ExecuteOneValueSql); a missing
// row or Null reads as an empty text, GUID_NULL or 0.
class TAdoAccountBookInfo : public TLifeObject, public virtual ISqlAccountBookInfoElement {
public:
    explicit TAdoAccountBookInfo(const Ref<ISqlDataConn>& SqlDataConn);

    // GUID_NULL: the element has no GUID of its own.
    TGUID IID() override;
    // The book's name.
    QString Caption() override;
    QString Hint() override;
    QString TypeName() override;
    TGUID Get_AccountBookTypeIID() override;
    TGUID Get_AccountBookIID() override;
    QString Get_AccountBookName() override;
    QString Get_AccountBookVersion() override;
    QString Get_AccountBookInformation() override;
    int Get_AccountBookNum() override;
    // The users of status 0 or without a status, in name order.
    HRESULT Get_UserList(QStringList& List) override;
    // True with an empty session: a local file has no sessions; the password is tested at login.
    bool TryOpenSession(const QString& UserName, const QString& PassWord, QString& SessionID) override;
    QString Get_UNC() override;
    // Hands out the connection it holds.
    void CreateSqlDataConn(const QString& SessionID, const QString& UserName, Ref<ISqlDataConn>& Conn,
                           const QString& PassWord) override;

    // The book has a type (any product of the family).
    bool Query_IsOvAcountBookType();

    const Ref<ISqlDataConn> SqlDataConn;

private:
    // The statement that reads column FdName of the DbValue row RowIID.
    QString DbValueSql(const QString& FdName, const TGUID& RowIID);
    QString DbStrValue(const TGUID& RowIID);
};

} // namespace kv
