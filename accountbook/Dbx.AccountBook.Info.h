// The information element of a hosted account book: its identity and users as its server
// tells them, the user session the driver opens with it, and the data connection it hands out
// for that session. It holds the server connection that the data connection starts on.
#pragma once

#include "accountbook/DataConn.h"
#include "accountbook/velm.DbxConn.h"
#include "core/uBaseClass.h"

namespace kv {

// An information element whose server takes the password's digest in both forms at login
// (MD5Str and MD5StrOldForm), leaves a stored digest of the old form as it is, and tells in
// Notice (when given) a match of the old form or the wait before the next login is checked.
class IDigestFormsLogin : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{0E5A3C57-1F0B-4C3E-8E63-7A4C0D9B2F16}");
    virtual bool TryOpenSessionForms(const QString& UserName, const QString& Digest, const QString& OldFormDigest,
                                     QString& SessionID, TDbxLoginNotice* Notice = nullptr) = 0;
};

// Its queries raise only the user's stop of a wait (EDbxCallStopped, silent): a failed call
// answers an empty text, GUID_NULL, false or E_FAIL; but the book's type raises every failure,
// as a local book's does (a type not read is no book of another program).
class TDbxAccountBookInfo : public TLifeObject,
                            public virtual ISqlAccountBookInfoElement,
                            public virtual IDigestFormsLogin {
public:
    TDbxAccountBookInfo(TDbxConnectionPtr Connection, const QString& UNC, const QString& AppName,
                        const QString& DbName, const QString& IP, const QString& Port);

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
    HRESULT Get_UserList(QStringList& List) override;
    // The server checks the user and the password digest and opens a session.
    bool TryOpenSession(const QString& UserName, const QString& PassWord, QString& SessionID) override;
    bool TryOpenSessionForms(const QString& UserName, const QString& Digest, const QString& OldFormDigest,
                             QString& SessionID, TDbxLoginNotice* Notice = nullptr) override;
    QString Get_UNC() override;

    const TDbxConnectionPtr FDbxConnection;
    const QString FUNC;
    const QString FAppName;
    const QString FDbName;
    const QString IP;
    const QString Port;
};

// A hosted book of Jet SQL: hands out a TJetDbxConn on its own connection.
class TDbxJetAccountBookInfo : public TDbxAccountBookInfo {
public:
    using TDbxAccountBookInfo::TDbxAccountBookInfo;
    void CreateSqlDataConn(const QString& SessionID, const QString& UserName, Ref<ISqlDataConn>& Conn,
                           const QString& PassWord) override;
};

} // namespace kv
