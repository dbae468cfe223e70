// The information element of a hosted account book.
#include "accountbook/Dbx.AccountBook.Info.h"

#include "accountbook/DataConn.Dbx.Jet.h"
#include "accountbook/Velm.DbxSqlClient.h"

namespace kv {

namespace {

// Answers questions about a hosted account book by asking its server, and opens user sessions and
// data connections for it. Each query makes a short-lived client around the one connection the
// element holds, so no answer is stored here and a repeated question goes to the client again. A
// login fills in a SessionID, and CreateSqlDataConn takes that ID with the user's name and
// password to build a data connection on the same server connection.
TDbxSqlClientAPI ClientOf(const TDbxConnectionPtr& connection) {
    TDbxSqlClientAPI client;
    client.Connection = connection;
    return client;
}

} // namespace

TDbxAccountBookInfo::TDbxAccountBookInfo(TDbxConnectionPtr Connection, const QString& UNC,
                                         const QString& AppName, const QString& DbName, const QString& IP,
                                         const QString& Port)
    : FDbxConnection(std::move(Connection)), FUNC(UNC), FAppName(AppName), FDbName(DbName), IP(IP), Port(Port) {
    // Tests the member, because the parameter was already moved from in the initializer list.
    Q_ASSERT(FDbxConnection);
}

TGUID TDbxAccountBookInfo::IID() {
    return GUID_NULL;
}

// Runs the name query on each call, so the caption is empty when that query fails.
QString TDbxAccountBookInfo::Caption() {
    return Get_AccountBookName();
}

QString TDbxAccountBookInfo::Hint() {
    return QString();
}

QString TDbxAccountBookInfo::TypeName() {
    return QString();
}

TGUID TDbxAccountBookInfo::Get_AccountBookTypeIID() {
    return ClientOf(FDbxConnection).Query_AcountBookTypeIID();
}

TGUID TDbxAccountBookInfo::Get_AccountBookIID() {
    return ClientOf(FDbxConnection).Query_AcountBookIID();
}

QString TDbxAccountBookInfo::Get_AccountBookName() {
    return ClientOf(FDbxConnection).Query_AcountBook_Name();
}

QString TDbxAccountBookInfo::Get_AccountBookVersion() {
    return ClientOf(FDbxConnection).Query_AcountBook_Versioin();
}

QString TDbxAccountBookInfo::Get_AccountBookInformation() {
    return ClientOf(FDbxConnection).Query_AcountBook_Infomatioin();
}

int TDbxAccountBookInfo::Get_AccountBookNum() {
    return 0;
}

HRESULT TDbxAccountBookInfo::Get_UserList(QStringList& List) {
    return ClientOf(FDbxConnection).Query_UserList(List);
}

bool TDbxAccountBookInfo::TryOpenSession(const QString& UserName, const QString& PassWord, QString& SessionID) {
    return ClientOf(FDbxConnection).TryOpenSqlProxy(UserName, PassWord, SessionID);
}

bool TDbxAccountBookInfo::TryOpenSessionForms(const QString& UserName, const QString& Digest,
                                              const QString& OldFormDigest, QString& SessionID,
                                              TDbxLoginNotice* Notice) {
    // The client takes the old-form digest and the notice after SessionID, an order that differs
    // from this method's own parameters.
    return ClientOf(FDbxConnection).TryOpenSqlProxy(UserName, Digest, SessionID, OldFormDigest, Notice);
}

QString TDbxAccountBookInfo::Get_UNC() {
    return FUNC;
}

void TDbxJetAccountBookInfo::CreateSqlDataConn(const QString& SessionID, const QString& UserName,
                                               Ref<ISqlDataConn>& Conn, const QString& PassWord) {
    TJetDbxConnBuilder builder;
    builder.SessionIIDStr = SessionID;
    builder.DbxConnection = FDbxConnection;
    builder.IP = IP;
    builder.Port = Port;
    builder.AppName = FAppName;
    builder.DbName = FDbName;
    builder.UncStr = FUNC;
    builder.UserName = UserName;
    // Passed on as given, with no hashing here, so the caller has to supply the digest.
    builder.Md5Pass = PassWord;
    // Conn is assigned only after Build returns; if Build raises, the caller's reference keeps its
    // earlier value.
    Conn = builder.Build();
}

} // namespace kv
