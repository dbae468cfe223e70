// Calls within a user session.
#include "accountbook/Velm.DbxSqlClient.h"

#include "accountbook/DataConn.Cause.h"
#include "accountbook/DbError.h"
#include "accountbook/velm.DbxFtp.api.proxy.h"
#include "accountbook/velm.DbxSqlSVR.Proxy.h"
#include "accountbook/velm.DbxWait.h"
#include "core/velm.Progress.types.h"
#include "core/velm.ProgressWorker.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>

namespace kv {

// Does nothing without a hook or with an empty exception pointer, so callers need no test of their
// own.
void TDbxSqlClientAPI::Report(const std::exception_ptr& Error) const {
    if (OnFailure && Error) OnFailure(Error);
}

// Handles a refusal that came back as a result instead of an exception. A negative result with a
// cause is wrapped in an ESqlError for the hook; the result itself is returned unchanged. Nothing
// is thrown, so inside Transfer the same refusal is not reported a second time.
HRESULT TDbxSqlClientAPI::Refused(int Result, const QString& Cause) const {
    if (Result < 0 && !Cause.isEmpty()) Report(std::make_exception_ptr(ESqlError(DbxStatementFailureText(Cause), 0)));
    return HRESULT(Result);
}

// The reads through Quiet tell what the information element shows (the book's name, version,
// identity, users) or whether a session opened: a default there is shown as not known or makes
// no link, and changes nothing stored and no figure.
template <class T, class F> T TDbxSqlClientAPI::Quiet(T Default, F&& Body) {
    // The handler for EDbxCallStopped has to stand before the catch-all, otherwise a stopped call
    // would be answered with Default. T comes from the Default argument, which is why
    // Query_UserList casts its codes to HRESULT.
    try {
        return Body();
    } catch (const EDbxCallStopped&) {
        // A stopped call has no answer, and Default would be a wrong one.
        Report(std::current_exception());
        throw;
    } catch (...) {
        Report(std::current_exception());
        return Default;
    }
}

// Unlike Quiet, this lets no exception from the body out: a stop becomes S_FALSE and any other
// failure E_FAIL, both after the hook has been told. Callers therefore have only the result to
// tell a stopped transfer from a failed one.
template <class F> HRESULT TDbxSqlClientAPI::Transfer(F&& Body) {
    try {
        return Body();
    } catch (const EDbxCallStopped&) {
        Report(std::current_exception());
        return S_FALSE;
    } catch (...) {
        Report(std::current_exception());
        return E_FAIL;
    }
}

namespace {

// For calls whose failure the caller must see: the hook is told first, then the same exception
// goes on. A result code returned by the body passes through without reaching the hook.
template <class F> auto Reported(const TDbxSqlClientAPI::TFailureHook& hook, F&& body) -> decltype(body()) {
    try {
        return body();
    } catch (...) {
        if (hook) hook(std::current_exception());
        throw;
    }
}

} // namespace

int TDbxSqlClientAPI::ExecuteBatchSql(const QString& SqlStr, QString* Cause) {
    // Only an exception reaches the hook here. A statement refused by result code is left to the
    // caller, who reads the returned value and Cause.
    return Reported(OnFailure,
                    [&] { return TDbxSqlSVRProxy(Connection).ExecuteBatchSql(FSessionIIDStr, SqlStr, Cause); });
}

int TDbxSqlClientAPI::ExecuteEffectSql(const QString& SqlStr, int& RecordsAffected, QString* Cause) {
    return Reported(OnFailure, [&] {
        return TDbxSqlSVRProxy(Connection).ExecuteEffectSql(FSessionIIDStr, SqlStr, RecordsAffected, Cause);
    });
}

int TDbxSqlClientAPI::Noop() {
    return Reported(OnFailure, [&] { return TDbxSqlSVRProxy(Connection).Noop(FSessionIIDStr); });
}

TGUID TDbxSqlClientAPI::Query_SessionUserIID() {
    return Reported(OnFailure, [&] { return TDbxSqlSVRProxy(Connection).Query_SessionUserIID(FSessionIIDStr); });
}

int TDbxSqlClientAPI::ChangePassword(const QString& OldPassWord, const QString& OldFormOldPassWord,
                                     const QString& NewPassWord, QString* Cause) {
    return Reported(OnFailure, [&] {
        return TDbxSqlSVRProxy(Connection).ChangePassword(FSessionIIDStr, OldPassWord, OldFormOldPassWord, NewPassWord,
                                                          Cause);
    });
}

void TDbxSqlClientAPI::CloseSession() {
    try {
        // Closing is best effort: an Exception is dropped without telling the hook, so ending a
        // session cannot fail because the server has already let it go. Exceptions of other types
        // still leave.
        TDbxSqlSVRProxy(Connection).CloseSession(FSessionIIDStr);
    } catch (const Exception&) {
        // gone with its server, or ended before
    }
}

HRESULT TDbxSqlClientAPI::ExecuteRowQuerySql(const QString& TaskName, const QString& CntSql,
                                             IProgressTaskCallback* pTaskCB, const TSqlRowFunc& StepP,
                                             const QString& ReadSql) {
    Q_ASSERT(StepP);
    TDbxSqlSVRProxy proxy(Connection);
    TProgressWorker worker;
    worker.TaskName = TaskName;
    worker.RuningTxt = QStringLiteral("读取");
    worker.pTaskCB = pTaskCB;
    std::unique_ptr<TDbxRowReader> reader;
    QList<Variant> values;
    // The first lambda runs the optional count and opens the reader, the second hands over one row
    // per pass. Both capture by reference, so the proxy, reader and values are declared outside
    // the loop and outlive it.
    const HRESULT result = worker.WhileLoop(
        [&](int& count) {
            // Stays -1 when there is no callback, no usable count statement, or the count is
            // refused or not numeric; the rows are read all the same.
            count = -1;
            // The count only sizes the progress display.
            if (pTaskCB && CntSql.size() > 6) {
                Variant expected;
                if (proxy.ExecuteValueSql(FSessionIIDStr, CntSql, expected) == S_OK && expected.IsNumeric())
                    count = expected.ToInt();
            }
            reader = proxy.ExecuteQuerySql(FSessionIIDStr, ReadSql);
            return true;
        },
        [&](int n) {
            // The end of the rows ends the loop; StepP is not called for that pass.
            if (!reader->Next(values)) return false;
            StepP(TValuesRow(values), n);
            return true;
        });
    // A failure kept by the worker is passed to the hook here instead of being thrown, so the
    // caller learns of it through the result.
    if (worker.FErrored) Report(worker.FFatalException);
    return result;
}

bool TDbxSqlClientAPI::InitDb(const QString& AppName, const QString& DbName) {
    return Quiet(false, [&] { return TDbxSqlSVRProxy(Connection).InitDb(AppName, DbName); });
}

bool TDbxSqlClientAPI::TryOpenSqlProxy(const QString& UserName, const QString& PassWord, QString& SessionIIDStr,
                                       const QString& OldFormPassWord, TDbxLoginNotice* Notice) {
    // False can mean refused or failed; only a failure reaches the hook. The new session id goes
    // to the caller's SessionIIDStr: FSessionIIDStr, which the session calls send, is not assigned
    // here.
    return Quiet(false, [&] {
        return TDbxSqlSVRProxy(Connection).TryOpenSqlProxy(UserName, PassWord, SessionIIDStr, OldFormPassWord,
                                                           Notice);
    });
}

TGUID TDbxSqlClientAPI::Query_AcountBookTypeIID() {
    // A type not read is no book of another program: the failure goes on.
    return Reported(OnFailure, [&] {
        // An answer that is not a GUID becomes GUID_NULL, while a call that failed throws. The two
        // cases stay apart for IsAccountBook.
        return TGUID::TryParse(TDbxSqlSVRProxy(Connection).Query_AcountBookTypeIIDStr()).value_or(GUID_NULL);
    });
}

TGUID TDbxSqlClientAPI::Query_AcountBookIID() {
    // Here a failed call and an unreadable answer both give GUID_NULL; the hook is told only of
    // the failure.
    return Quiet(GUID_NULL, [&] {
        return TGUID::TryParse(TDbxSqlSVRProxy(Connection).Query_AcountBookIIDStr()).value_or(GUID_NULL);
    });
}

bool TDbxSqlClientAPI::IsAccountBook() {
    // False means the server answered without a valid type GUID. A failed call throws out of here,
    // so callers must not expect a plain false when the server cannot be reached.
    return Query_AcountBookTypeIID() != GUID_NULL;
}

QString TDbxSqlClientAPI::Query_AcountBook_Name() {
    return Quiet(QString(), [&] { return TDbxSqlSVRProxy(Connection).Query_AcountBook_Name(); });
}

QString TDbxSqlClientAPI::Query_AcountBook_Versioin() {
    return Quiet(QString(), [&] { return TDbxSqlSVRProxy(Connection).Query_AcountBook_Versioin(); });
}

QString TDbxSqlClientAPI::Query_AcountBook_Infomatioin() {
    return Quiet(QString(), [&] { return TDbxSqlSVRProxy(Connection).Query_AcountBook_Infomatioin(); });
}

HRESULT TDbxSqlClientAPI::Query_UserList(QStringList& List) {
    // Cleared before the call, and names are added only after it has answered, so a failed call
    // leaves an empty list and not the names of an earlier one.
    List.clear();
    return Quiet(HRESULT(E_FAIL), [&] {
        for (const Variant& name : TDbxSqlSVRProxy(Connection).Query_AcountBook_UserList())
            List << name.ToString();
        return HRESULT(S_OK);
    });
}

HRESULT TDbxSqlClientAPI::DownloadAnnex(QIODevice& Target, const QString& FileName, IProgressTaskCallback* pTaskCB) {
    TTaskScope task(pTaskCB, QStringLiteral("云端 -> 本地"));
    return Transfer([&] {
        const auto download = TDbxSqlSVRProxy(Connection).DownloadAnnex(FSessionIIDStr, FileName);
        // The server's verdict is checked before any byte is copied; a refusal leaves the target
        // untouched.
        if (download->Result() != S_OK) return Refused(download->Result(), download->Cause());
        // Copied aside first: a stream that ends short or is stopped leaves the target as it was.
        QBuffer part;
        part.open(QIODevice::WriteOnly);
        const HRESULT copied = TransferCopy(*download, part, download->FileSize(), pTaskCB);
        if (copied != S_OK) return copied;
        // Reached only with a complete copy, which is held in memory until now. A target that
        // accepts fewer bytes than the buffer holds gives E_FAIL.
        return Target.write(part.data()) == part.data().size() ? HRESULT(S_OK) : HRESULT(E_FAIL);
    });
}

HRESULT TDbxSqlClientAPI::DownloadDb(const QString& LocalFileName, IProgressTaskCallback* pTaskCB) {
    TTaskScope task(pTaskCB, QStringLiteral("云端 -> 本地"));
    return Transfer([&] {
        const auto download = TDbxSqlSVRProxy(Connection).DownloadDb(FSessionIIDStr);
        if (download->Result() != S_OK) return Refused(download->Result(), download->Cause());
        // Goes to the named file through TransferToFile, without the memory buffer that
        // DownloadAnnex uses.
        return TransferToFile(*download, LocalFileName, pTaskCB);
    });
}

HRESULT TDbxSqlClientAPI::UploadAnnex(QIODevice& Stream, const QString& FileName, IProgressTaskCallback* pTaskCB) {
    TTaskScope task(pTaskCB, QStringLiteral("本地 -> 云端"));
    TTimeTriger elapsed;
    elapsed.Init(20);
    return Transfer([&] {
        // The upload starts at the beginning wherever the caller left the stream, in step with the
        // size taken next, which covers the whole stream.
        Stream.seek(0);
        const qint64 size = Stream.size();
        // The size is narrowed to int for the proxy below. 2147483647 bytes still pass, one more
        // throws; Transfer turns that into a report and E_FAIL before anything is sent.
        if (size > std::numeric_limits<int32_t>::max())
            throw Exception(QStringLiteral("附件%1大于2 GB，不能上传").arg(FileName));
        const TDbxUploadProgress progress = [&](const QString& message) {
            if (pTaskCB) {
                const QJsonDocument doc = QJsonDocument::fromJson(message.toUtf8());
                if (doc.isObject()) {
                    const QJsonObject object = doc.object();
                    const QString speed = object.value(QLatin1String("BpsDesc")).toString();
                    const QJsonValue position = object.value(QLatin1String("Position"));
                    // A percentage needs a numeric position and a size above 0, the divisor. An
                    // empty file or a message without a position shows the speed with a marquee
                    // instead.
                    if (position.isDouble() && size > 0)
                        pTaskCB->ShowPosition(speed, elapsed.ElapsedMS(),
                                              RoundPercent(int64_t(position.toDouble()), size));
                    else
                        pTaskCB->ShowMarquee(speed, elapsed.ElapsedMS());
                } else {
                    // A message that is not a JSON object is shown as it stands.
                    pTaskCB->ShowText(message);
                }
            }
            // The answer tells the upload whether to go on: false once the user has asked to stop.
            // Without a callback it is true each time.
            return !(pTaskCB && pTaskCB->QueryStoped());
        };
        QString cause;
        const int result =
            TDbxSqlSVRProxy(Connection).UploadAnnex(FSessionIIDStr, Stream, int(size), FileName, progress, &cause);
        // Only S_OK counts as success. Any other code is returned as it came, and a negative one
        // with a cause also reaches the hook.
        return result == S_OK ? HRESULT(S_OK) : Refused(result, cause);
    });
}

} // namespace kv
