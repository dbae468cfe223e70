// The account-book service's transfers: downloads of a book as consistent copies, in their
// line of a few copies at a time, and the attachments' downloads and uploads, bounded in size,
// in the book's total and in each user's uploads under way.
#include "bookserver/Bookd.BookService.h"

#include "accountbook/velm.DbxConn.h"
#include "accountbook/velm.DbxFtp.api.proxy.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <algorithm>

namespace kv {

namespace {

// The bytes of the files in a folder and its subfolders.
int64_t FolderBytes(const QString& folder) {
    int64_t bytes = 0;
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
         it.hasNext();) {
        it.next();
        bytes += it.fileInfo().size();
    }
    return bytes;
}

} // namespace

TCallStatus TBookService::DownloadDb(TServedCall* c, const dbx::SessionRequest* q,
                                      TServedWriter<dbx::DownloadPart>* w) {
    // Ended with its session (EndSessions) from before the session is looked up.
    TStreamWatch::TCall call(S.Watch, *c, q->sessioniidstr());
    TImpl::TSession session;
    std::unique_ptr<TUserHoldings::TAdmission> held;
    if (auto refused = AdmittedSessionOf(c, q->sessioniidstr(), TCallKind::Long, session, held); !refused.ok())
        return refused;
    TServedBook* book = session.Book.get();
    const TPartWriter write{call, *w};
    // A few copies of a book at a time, whoever asks: the next download waits for one to go.
    const std::shared_ptr<TImpl::TTransfers> transfers = S.TransfersOf(*book);
    if (auto refused = TakeDownloadTurn(c, *book, *transfers, TImpl::HolderOf(*book, session.User.IID), call);
        !refused.ok())
        return refused;
    // Declared before the copy's folder: the turn goes after the copy.
    const auto turn = qScopeGuard([&] {
        {
            std::lock_guard lock(transfers->TurnLock);
            transfers->Sending.remove_if(
                [&](const TImpl::TDownload& download) { return download.Call == call.Id(); });
        }
        transfers->TurnChanged.notify_all();
    });
    // Made again should someone have removed it while the server runs.
    QDir().mkpath(S.TempFolder);
    QTemporaryDir dir(QDir(S.TempFolder).filePath(QStringLiteral("download-XXXXXX")));
    if (!dir.isValid()) {
        Log(QStringLiteral("cannot make a folder in %1 for a download: %2")
                .arg(S.TempFolder, dir.errorString()));
        return SendResult(HResultFail, write, QStringLiteral("服务器不能建立下载所用的临时文件夹"));
    }
    const QString snapshot = dir.filePath(QStringLiteral("snapshot.wdb"));
    try {
        // The backup reads one consistent state of the book, also while others write.
        {
            // Like a session's read, it waits while the book's log is overdue for its checkpoint.
            const TLogGate::TRead read(
                *S.LogGateOf(book->FileName()), [&] { S.KeepJournalSmall(*book); },
                [c] { return c->IsCancelled(); });
            if (c->IsCancelled()) return TCallStatus(grpc::StatusCode::CANCELLED, "the call was given up");
            TServedBook::TLease lease(*book);
            lease.Db().BackupTo(snapshot);
        }
        // Only the holder of the right to set passwords takes the others' digests along.
        if (!session.User.MayResetPassword) TServedBook::KeepOnlyDigestOf(snapshot, session.User.IID);
    } catch (const Exception& e) {
        return SendResult(HResultFail, write, ResultCause(e));
    }
    // Ended by the next in line while it was not waiting for its program: the program is told why.
    if (!SendFile(snapshot, write)) {
        if (call.SessionEnded()) return NoSession();
        if (!call.Cause().isEmpty()) return TCallStatus(DbxSqlErrorStatus, ToUtf8(call.Cause()));
    }
    return TCallStatus::OK;
}

TCallStatus TBookService::DownloadAnnex(TServedCall* c, const dbx::FileRequest* q,
                                         TServedWriter<dbx::DownloadPart>* w) {
    TStreamWatch::TCall call(S.Watch, *c, q->sessioniidstr());
    TImpl::TSession session;
    std::unique_ptr<TUserHoldings::TAdmission> held;
    if (auto refused = AdmittedSessionOf(c, q->sessioniidstr(), TCallKind::Long, session, held); !refused.ok())
        return refused;
    TServedBook* book = session.Book.get();
    const TPartWriter write{call, *w};
    const QString name = FromUtf8(q->filename());
    if (!IsSafeFileName(name)) return SendResult(HResultFail, write, UnsafeNameText(name));
    const QString fileName = QDir(book->AnnexFolder()).filePath(name);
    if (!QFileInfo(fileName).isFile()) return SendResult(1, write);
    if (!SendFile(fileName, write) && call.SessionEnded()) return NoSession();
    return TCallStatus::OK;
}

TCallStatus TBookService::UploadAnnex(TServedCall* c,
                                      TServedStream<dbx::UploadDown, dbx::UploadUp>* stream) {
    // Nobody's until its head names the session, then its user's; its head comes within a few
    // seconds.
    if (auto refused = CheckAccount(c); !refused.ok()) return refused;
    std::unique_ptr<TUserHoldings::TAdmission> held;
    if (auto refused = Admit(c, nullptr, {}, TCallKind::Opening, held); !refused.ok()) return refused;
    TStreamWatch::TCall call(S.Watch, *c);
    const TClock::duration stall = S.Watch.Bound();
    const TClock::duration headStall =
        std::min<TClock::duration>(stall, std::chrono::milliseconds(TCallLimits::OpeningWaitMs));
    dbx::UploadUp up;
    if (!call.Step(TClock::now() + headStall,
                   QStringLiteral("its program sent no head for %1 s").arg(Seconds(headStall)),
                   [&] { return stream->Read(&up); }) ||
        up.Part_case() != dbx::UploadUp::kHead)
        return TCallStatus(grpc::StatusCode::INVALID_ARGUMENT, "no head");
    const QString quiet = QStringLiteral("its program sent nothing for %1 s").arg(Seconds(stall));
    const dbx::UploadHead head = up.head();
    TImpl::TSession session;
    held.reset();
    call.InSession(head.sessioniidstr());
    if (auto refused = AdmittedSessionOf(c, head.sessioniidstr(), TCallKind::Long, session, held); !refused.ok())
        return refused;
    TServedBook* book = session.Book.get();
    dbx::UploadDown down;
    // An upload whose session ended is stored by none of its answers.
    auto answer = [&](int result, const QString& cause = {}) {
        if (call.SessionEnded()) return NoSession();
        down.Clear();
        down.set_result(result);
        down.set_cause(ToUtf8(cause));
        call.Write(*stream, down);
        return TCallStatus::OK;
    };
    const QString name = FromUtf8(head.filename());
    if (!IsSafeFileName(name)) return answer(HResultFail, UnsafeNameText(name));
    if (head.filesize() < 0) return answer(HResultFail, QStringLiteral("附件的大小不可用"));
    const int64_t size = head.filesize();
    const auto megabytes = [](int64_t bytes) {
        return QString::number(double(bytes) / (1024 * 1024), 'f', 1);
    };
    if (size > S.Options.MaxUploadBytes) {
        Log(QStringLiteral("an upload of %1 (%2 bytes) was refused: more than %3 (--max-upload-mb)")
                .arg(Quoted(name))
                .arg(size)
                .arg(S.Options.MaxUploadBytes));
        return answer(HResultFail,
                      QStringLiteral("附件大于服务器允许的%1 MB").arg(megabytes(S.Options.MaxUploadBytes)));
    }
    // The book's attachments with those under way stay within the total; an upload counts
    // whole from its start (its part file counts besides while it comes: the sum errs on
    // the side of refusing). A user has at most MaxUserUploads under way, those of the users
    // who count as his with his.
    const std::shared_ptr<TImpl::TTransfers> transfers = S.TransfersOf(*book);
    const TGUID user = book->HolderOf(session.User.IID);
    {
        std::lock_guard lock(transfers->AnnexLock);
        if (const auto found = transfers->UploadsOfUsers.find(user);
            found != transfers->UploadsOfUsers.end() && found->second >= TBookServerOptions::MaxUserUploads) {
            Log(QStringLiteral("an upload of %1 was refused: its user has %2 under way")
                    .arg(Quoted(name))
                    .arg(TBookServerOptions::MaxUserUploads));
            return answer(HResultFail, QStringLiteral("您已有%1个附件正在上传，请等它们传完后再上传")
                                           .arg(TBookServerOptions::MaxUserUploads));
        }
        const int64_t stored = FolderBytes(book->AnnexFolder());
        if (stored + transfers->UploadsUnderWay + size > S.Options.MaxAnnexBytes) {
            Log(QStringLiteral("an upload of %1 (%2 bytes) was refused: the attachments of %3 would pass %4 "
                               "bytes (--max-annex-mb)")
                    .arg(Quoted(name))
                    .arg(size)
                    .arg(QFileInfo(book->FileName()).fileName())
                    .arg(S.Options.MaxAnnexBytes));
            return answer(HResultFail, QStringLiteral("本帐套的附件将超过服务器允许的总量%1 MB")
                                           .arg(megabytes(S.Options.MaxAnnexBytes)));
        }
        transfers->UploadsUnderWay += size;
        ++transfers->UploadsOfUsers[user];
    }
    const auto counted = qScopeGuard([&] {
        std::lock_guard lock(transfers->AnnexLock);
        transfers->UploadsUnderWay -= size;
        if (--transfers->UploadsOfUsers[user] == 0) transfers->UploadsOfUsers.erase(user);
    });
    const QString cannotWrite = QStringLiteral("服务器不能写入附件文件");
    if (!QDir().mkpath(book->AnnexFolder())) return answer(HResultFail, cannotWrite);
    QSaveFile file(QDir(book->AnnexFolder()).filePath(name));
    // The file's words name its path: they go to the log, the program gets the cause.
    const auto failed = [&] {
        Log(QStringLiteral("an upload of %1 could not be written: %2").arg(Quoted(name), file.errorString()));
        return answer(HResultFail, cannotWrite);
    };
    if (!file.open(QIODevice::WriteOnly)) return failed();
    TSpeedMeter meter;
    int64_t received = 0;
    // Each step comes within the stall bound, and the bytes at UploadFloorBytes a second at
    // least: `received` bytes are in by a stall bound and their time at that rate after the
    // head.
    const TClock::time_point headAt = TClock::now();
    const QString slow = QStringLiteral("its program sent its bytes slower than %1 bytes a second")
                             .arg(S.Options.UploadFloorBytes);
    const auto step = [&](const QString& stalled, auto&& act) {
        const TClock::time_point quietDue = TClock::now() + stall;
        const TClock::time_point slowDue =
            headAt + stall +
            std::chrono::duration_cast<TClock::duration>(
                std::chrono::duration<double>(double(received) / double(S.Options.UploadFloorBytes)));
        return received == 0 || quietDue <= slowDue ? call.Step(std::min(quietDue, slowDue), stalled, act)
                                                    : call.Step(slowDue, slow, act);
    };
    const auto read = [&](dbx::UploadUp::PartCase part) {
        return step(quiet, [&] { return stream->Read(&up); }) && up.Part_case() == part;
    };
    while (received < head.filesize()) {
        if (!read(dbx::UploadUp::kData)) {
            file.cancelWriting();
            return answer(HResultFail);
        }
        received += int64_t(up.data().size());
        if (received > head.filesize()) {
            file.cancelWriting();
            return answer(HResultFail, QStringLiteral("附件长于其声明的大小"));
        }
        if (file.write(up.data().data(), qint64(up.data().size())) < 0) {
            file.cancelWriting();
            return failed();
        }
        meter.Add(up.data().size());
        QJsonObject progress;
        progress.insert(QStringLiteral("BpsDesc"), meter.SpeedText());
        progress.insert(QStringLiteral("Position"), double(received));
        down.Clear();
        down.set_progress(ToUtf8(QString::fromUtf8(QJsonDocument(progress).toJson(QJsonDocument::Compact))));
        if (!step(S.Watch.Stalled(), [&] { return stream->Write(down); }) || !read(dbx::UploadUp::kAnswer)) {
            file.cancelWriting();
            return answer(HResultFail);
        }
        if (!up.answer()) {
            file.cancelWriting();
            return answer(1);
        }
    }
    if (call.SessionEnded()) {
        file.cancelWriting();
        return NoSession();
    }
    if (!file.commit()) return failed();
    return answer(0);
}

TCallStatus TBookService::TakeDownloadTurn(TServedCall* c, const TServedBook& book,
                                           TImpl::TTransfers& transfers, const QString& owner,
                                           const TStreamWatch::TCall& call) {
    const std::chrono::milliseconds bound(S.Options.DownloadWaitMs);
    const QString bookName = QFileInfo(book.FileName()).fileName();
    std::unique_lock lock(transfers.TurnLock);
    const auto his = [&](const TImpl::TDownload& download) { return download.Owner == owner; };
    if (std::any_of(transfers.Sending.begin(), transfers.Sending.end(), his) ||
        std::any_of(transfers.Line.begin(), transfers.Line.end(), his)) {
        lock.unlock();
        Log(QStringLiteral("a download of %1 was refused: its user has one waiting or being sent")
                .arg(bookName));
        return TCallStatus(
            DbxSqlErrorStatus,
            ToUtf8(QStringLiteral("您已有本帐套的一个下载正在进行或等待，请等它结束后再下载")));
    }
    const auto me =
        transfers.Line.insert(transfers.Line.end(), TImpl::TDownload{owner, call.Id(), TClock::now()});
    const auto full = [&] { return int(transfers.Sending.size()) >= S.Options.DownloadCopies; };
    while (full() || transfers.Line.begin() != me) {
        if (c->IsCancelled()) {
            transfers.Line.erase(me);
            transfers.TurnChanged.notify_all();
            return TCallStatus(grpc::StatusCode::CANCELLED, "the call was given up");
        }
        // Asked again within this whether the call was given up.
        TClock::time_point wake = TClock::now() + std::chrono::milliseconds(100);
        const bool ending = std::any_of(transfers.Sending.begin(), transfers.Sending.end(),
                                        [](const TImpl::TDownload& download) { return download.Ended; });
        if (full() && transfers.Line.begin() == me && !ending) {
            TImpl::TDownload& first = transfers.Sending.front();
            const TClock::time_point due = std::max(me->Since, first.Since) + bound;
            if (TClock::now() < due) {
                wake = std::min(wake, due);
            } else {
                first.Ended = true;
                S.Watch.End(first.Call,
                            QStringLiteral("本帐套的另一个下载已等待%1秒，服务器中止了这个下载，请稍后再下载")
                                .arg(Seconds(bound)));
                // The log's line outside the line's lock: a slow log holds no download up. The
                // line is looked at again after it.
                lock.unlock();
                Log(QStringLiteral("a download of %1 was ended: the next one had waited %2 s for it")
                        .arg(bookName)
                        .arg(Seconds(bound)));
                lock.lock();
                continue;
            }
        }
        transfers.TurnChanged.wait_until(lock, wake);
    }
    transfers.Line.erase(me);
    transfers.Sending.push_back(TImpl::TDownload{owner, call.Id(), TClock::now()});
    // The next in line counts its wait from now, should this be the first being sent.
    transfers.TurnChanged.notify_all();
    return TCallStatus::OK;
}

} // namespace kv
