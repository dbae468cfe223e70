// The file service over one folder.
#include "bookserver/Bookd.FileService.h"

#include "accountbook/velm.DbxConn.h"

#include <QDir>
#include <QFileInfo>

namespace kv {

// The account is checked before a session is made, so a refused caller leaves none behind. The id
// answered here is the one Safe_DownloadSizeFile asks back in each request.
TCallStatus TFileService::TryOpenFileSRV(TServedCall* c, const dbx::OpenSessionRequest*,
                                         dbx::OpenSessionReply* r) {
    if (auto refused = CheckAccount(c); !refused.ok()) return refused;
    r->set_sessioniidstr(ToUtf8(S.NewFileSession()));
    r->set_result(true);
    return TCallStatus::OK;
}

TStreamedAnswer TFileService::Safe_DownloadSizeFile(TServedCall* c, const dbx::FileRequest* q,
                                                    TServedWriter<dbx::DownloadPart>* w) {
    if (auto refused = CheckAccount(c); !refused.ok()) return refused;
    if (!S.FileSession(q->sessioniidstr())) return NoSession();
    // The transport account's calls together count as one user's.
    QString refusal;
    // Held stands for the admission: null means refused, with the reason in refusal. An early
    // return below drops it; a download passes it on to TFileRest.
    auto held = S.Holdings.Admit(QStringLiteral("|files"), FromUtf8(q->sessioniidstr()), TCallKind::Long, refusal);
    if (!held) return TCallStatus(grpc::StatusCode::RESOURCE_EXHAUSTED, ToUtf8(refusal));
    auto call = std::make_unique<TStreamWatch::TCall>(S.Watch, *c);
    const TPartWriter write{*call, *w};
    const QString name = FromUtf8(q->filename());
    // From here a failure is told as a result written to the stream, no longer as a bare call
    // status. The name is checked before it is joined to the folder's path.
    if (!IsSafeFileName(name)) return SendResult(HResultFail, write, UnsafeNameText(name));
    const QString fileName = QDir(S.Options.FileFolder).filePath(name);
    // A folder of that name fails here just as a missing file does.
    if (!QFileInfo(fileName).isFile()) return SendResult(1, write);
    return std::make_unique<TFileRest>(std::move(call), fileName, std::move(held));
}

// Every call carries the account's password, so every call counts as a login: after a
// few failures from an address or for the account, refused unchecked until its wait passed.
TCallStatus TFileService::CheckAccount(TServedCall* c) const {
    const QString user = MetadataText(*c, DbxUserKey);
    const QString password = MetadataText(*c, DbxPasswordKey);
    const QString address = PeerAddress(PeerOf(c));
    const auto wait = [](std::chrono::milliseconds left) {
        return TCallStatus(DbxRefusedStatus, ToUtf8(DbxLoginWaitText(int(left.count()))));
    };
    // Asked before the password is compared: a call still within its wait returns here and settles
    // no outcome.
    if (const auto left = S.Logins.WaitFor(QString(), user, address); left.count() > 0) return wait(left);
    // An empty password never matches, so a server whose FilePassword is empty admits nobody.
    const bool valid =
        user == S.Options.FileUser && !password.isEmpty() && password == S.Options.FilePassword;
    // The right user with a wrong or empty password is Failed; any other user is UnknownName,
    // whatever the password.
    const TLoginOutcome outcome = valid                        ? TLoginOutcome::Succeeded
                                  : user == S.Options.FileUser ? TLoginOutcome::Failed
                                                               : TLoginOutcome::UnknownName;
    if (const auto left = S.Logins.Settle(QString(), user, address, outcome); left.count() > 0)
        return wait(left);
    if (!valid) return TCallStatus(DbxRefusedStatus, "transport account refused");
    return TCallStatus::OK;
}

} // namespace kv
