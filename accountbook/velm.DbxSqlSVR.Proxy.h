// The client of the account-book service: one method per server method, parameters in the
// server's order. Every method raises: EDbxLinkError when the link is lost (transport, refused
// transport account, unknown session), ESqlError when the server's statement failed (the
// session stays), EDbxCallStopped when the user stopped the wait of a read (velm.DbxWait),
// Exception for an answer that makes no sense. Holds no state of its own.
#pragma once

#include "accountbook/velm.DbxConn.h"
#include "core/Variant.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QIODevice;

namespace grpc {
class ClientContext;
template <class R> class ClientReader;
} // namespace grpc

namespace kv {

namespace dbx {
class DownloadPart;
} // namespace dbx

// The rows of one query as the server sends them, read forward once.
class TDbxRowReader {
public:
    struct TSource;
    explicit TDbxRowReader(std::unique_ptr<TSource> Source);
    ~TDbxRowReader();
    // The next row's values; false after the last. Raises as the proxy does.
    bool Next(QList<Variant>& Values);

private:
    std::unique_ptr<TSource> FSource;
};

// A file as the server sends it: its result and size first, then its bytes.
class TDbxDownload {
public:
    struct TSource;
    explicit TDbxDownload(std::unique_ptr<TSource> Source);
    ~TDbxDownload();
    int Result() const;
    int64_t FileSize() const;
    // Why the server failed the download, beside a failed Result (empty: it names nothing).
    QString Cause() const;
    // The next bytes; false at the end of the stream. Raises as the proxy does.
    bool Read(QByteArray& Bytes);
    // Ends the call early (a stopped copy).
    void Cancel();

private:
    std::unique_ptr<TSource> FSource;
};

// Takes over a download call started on Context to Server ("host,port"): reads its head (a
// call that ends without one raises as the proxy does) and leaves the bytes to Read.
std::unique_ptr<TDbxDownload> TakeDownload(std::unique_ptr<grpc::ClientContext> Context,
                                           std::unique_ptr<grpc::ClientReader<dbx::DownloadPart>> Reader,
                                           const QString& Server);
// Raises for a failed status of a call to Server ("host,port"): EDbxLinkError, ESqlError or
// Exception as the proxy describes them; Operation names the call. A status without the
// server's own reason in Chinese opens with the Chinese line of DbxStatusPhrase, which names
// Server for a call left unanswered or a link that broke. A session the server no longer knows
// raises with DbxNoSessionText, never with the server's own text.
void RaiseDbxStatus(int Code, const std::string& Message, const char* Operation, const QString& Server);
// The program's words for a call refused because the server knows its session no more.
QString DbxNoSessionText();

// Server progress of an upload (its JSON text); answers whether to go on.
using TDbxUploadProgress = std::function<bool(const QString& Message)>;

class TDbxSqlSVRProxy {
public:
    explicit TDbxSqlSVRProxy(TDbxConnectionPtr Connection);

    QString Query_AcountBookTypeIIDStr();
    QString Query_AcountBookIIDStr();
    QString Query_AcountBook_Name();
    QString Query_AcountBook_Versioin();
    QString Query_AcountBook_Infomatioin();
    QList<Variant> Query_AcountBook_UserList();
    // True when the server serves the book for the application; the connection then carries
    // them in every later call. Otherwise Cause, when given, takes why the server does not
    // serve a book it has, in its words (empty when it has none of the name or names no cause).
    bool InitDb(const QString& AppName, const QString& DbName, QString* Cause = nullptr);
    // PassWord is the password's digest; OldFormPassWord, when not empty, the digest of the
    // form books made before keep, which the server accepts as stored; Notice, when given,
    // takes what the server added to its answer.
    bool TryOpenSqlProxy(const QString& UserName, const QString& PassWord, QString& SessionIIDStr,
                         const QString& OldFormPassWord = QString(), TDbxLoginNotice* Notice = nullptr);
    // The session's user; GUID_NULL when the server answers no GUID.
    TGUID Query_SessionUserIID(const QString& SessionIIDStr);
    // 0 changed; 1 the old password is wrong; E_FAIL the server failed, Cause (may be null)
    // taking its cause.
    int ChangePassword(const QString& SessionIIDStr, const QString& OldPassWord, const QString& OldFormOldPassWord,
                       const QString& NewPassWord, QString* Cause = nullptr);
    void CloseSession(const QString& SessionIIDStr);
    std::unique_ptr<TDbxDownload> DownloadDb(const QString& SessionIIDStr);
    // Sends FileSize bytes of Stream from where it stands; S_OK when stored under FileName.
    // Cause (may be null) takes why the server failed it.
    int UploadAnnex(const QString& SessionIIDStr, QIODevice& Stream, int FileSize, const QString& FileName,
                    const TDbxUploadProgress& ProgCallback, QString* Cause = nullptr);
    std::unique_ptr<TDbxDownload> DownloadAnnex(const QString& SessionIIDStr, const QString& FileName);
    int Noop(const QString& SessionIIDStr);
    // Cause (may be null) takes the server's cause of a failed result (empty: none named).
    int ExecuteBatchSql(const QString& SessionIIDStr, const QString& SqlStr, QString* Cause = nullptr);
    std::unique_ptr<TDbxRowReader> ExecuteQuerySql(const QString& SessionIIDStr, const QString& SqlStr);
    int ExecuteEffectSql(const QString& SessionIIDStr, const QString& SqlStr, int& RecordsAffected,
                         QString* Cause = nullptr);
    Variant ExecuteOneValueSql(const QString& SessionIIDStr, const QString& SqlStr);
    int ExecuteValueSql(const QString& SessionIIDStr, const QString& SqlStr, Variant& V, QString* Cause = nullptr);
    bool ExecuteColArrySql(const QString& SessionIIDStr, const QString& SqlStr, QList<Variant>& VArry);

    const TDbxConnectionPtr& Connection() const { return FConnection; }

private:
    TDbxConnectionPtr FConnection;
};

} // namespace kv
