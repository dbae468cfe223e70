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

// A download's turn among the copies of its book (TakeDownloadTurn), given back at its end.
struct TDownloadTurn {
    std::shared_ptr<TBookServer::TImpl::TTransfers> Transfers;
    uint64_t Call = 0; // its watch's id
    ~TDownloadTurn() {
        {
            std::lock_guard lock(Transfers->TurnLock);
            Transfers->Sending.remove_if(
                [&](const TBookServer::TImpl::TDownload& download) { return download.Call == Call; });
        }
        Transfers->TurnChanged.notify_all();
    }
};

// What a download of the book keeps to its end: its turn, and its copy's folder, which goes first.
struct TDownloadCopy {
    TDownloadCopy(std::shared_ptr<TBookServer::TImpl::TTransfers> Transfers, uint64_t Call, const QString& Template)
        : Turn{std::move(Transfers), Call}, Dir(Template) {}
    TDownloadTurn Turn;
    QTemporaryDir Dir;
};

} // namespace

TStreamedAnswer TBookService::DownloadDb(TServedCall* c, const dbx::SessionRequest* q,
                                          TServedWriter<dbx::DownloadPart>* w) {
    // Ended with its session (EndSessions) from before the session is looked up.
    auto call = std::make_unique<TStreamWatch::TCall>(S.Watch, *c, q->sessioniidstr());
    TImpl::TSession session;
    std::unique_ptr<TUserHoldings::TAdmission> held;
    if (auto refused = AdmittedSessionOf(c, q->sessioniidstr(), TCallKind::Long, session, held); !refused.ok())
        return refused;
    TServedBook* book = session.Book.get();
    const TPartWriter write{*call, *w};
    // A few copies of a book at a time, whoever asks: the next download waits for one to go.
    std::shared_ptr<TImpl::TTransfers> transfers = S.TransfersOf(*book);
    if (auto refused = TakeDownloadTurn(c, *book, *transfers, TImpl::HolderOf(*book, session.User.IID), *call);
        !refused.ok())
        return refused;
    // Made again should someone have removed it while the server runs.
    QDir().mkpath(S.TempFolder);
    const auto copy = std::make_shared<TDownloadCopy>(std::move(transfers), call->Id(),
                                                      QDir(S.TempFolder).filePath(QStringLiteral("download-XXXXXX")));
    if (!copy->Dir.isValid()) {
        Log(QStringLiteral("cannot make a folder in %1 for a download: %2")
                .arg(S.TempFolder, copy->Dir.errorString()));
        return SendResult(HResultFail, write, QStringLiteral("服务器不能建立下载所用的临时文件夹"));
    }
    const QString snapshot = copy->Dir.filePath(QStringLiteral("snapshot.wdb"));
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
    return std::make_unique<TFileRest>(std::move(call), snapshot, std::move(held), copy,
                                       [](const TStreamWatch::TCall& ended) {
                                           if (ended.SessionEnded()) return NoSession();
                                           if (!ended.Cause().isEmpty())
                                               return TCallStatus(DbxSqlErrorStatus, ToUtf8(ended.Cause()));
                                           return TCallStatus::OK;
                                       });
}

TStreamedAnswer TBookService::DownloadAnnex(TServedCall* c, const dbx::FileRequest* q,
                                             TServedWriter<dbx::DownloadPart>* w) {
    auto call = std::make_unique<TStreamWatch::TCall>(S.Watch, *c, q->sessioniidstr());
    TImpl::TSession session;
    std::unique_ptr<TUserHoldings::TAdmission> held;
    if (auto refused = AdmittedSessionOf(c, q->sessioniidstr(), TCallKind::Long, session, held); !refused.ok())
        return refused;
    TServedBook* book = session.Book.get();
    const TPartWriter write{*call, *w};
    const QString name = FromUtf8(q->filename());
    if (!IsSafeFileName(name)) return SendResult(HResultFail, write, UnsafeNameText(name));
    const QString fileName = QDir(book->AnnexFolder()).filePath(name);
    if (!QFileInfo(fileName).isFile()) return SendResult(1, write);
    return std::make_unique<TFileRest>(std::move(call), fileName, std::move(held), nullptr,
                                       [](const TStreamWatch::TCall& ended) {
                                           return ended.SessionEnded() ? NoSession() : TCallStatus::OK;
                                       });
}

namespace {

// An upload's count in its book's transfers (the bytes under way, its user's uploads), given
// back at its end.
struct TUploadCount {
    TUploadCount(std::shared_ptr<TBookServer::TImpl::TTransfers> Of, int64_t Bytes, const TGUID& Holder)
        : Transfers(std::move(Of)), Size(Bytes), User(Holder) {}
    TUploadCount(const TUploadCount&) = delete;
    TUploadCount& operator=(const TUploadCount&) = delete;
    const std::shared_ptr<TBookServer::TImpl::TTransfers> Transfers;
    const int64_t Size;
    const TGUID User;
    ~TUploadCount() {
        std::lock_guard lock(Transfers->AnnexLock);
        Transfers->UploadsUnderWay -= Size;
        if (--Transfers->UploadsOfUsers[User] == 0) Transfers->UploadsOfUsers.erase(User);
    }
};

} // namespace

// An upload as the rest of its call: its head, then each part and its program's answer to the
// part's progress, taken as they come. Each waits for its program within its bound on no thread:
// the head a few seconds, every later message the stall bound, and the bytes at UploadFloorBytes
// a second at least (received bytes are in by a stall bound and their time at that rate after
// the head).
class TBookService::TUploadRest final : public TAnswerRest {
public:
    TUploadRest(TBookService& Service, TServedCall* Call, std::unique_ptr<TUserHoldings::TAdmission> Held)
        : B(Service), FWatch(Service.S.Watch, *Call), FHeld(std::move(Held)),
          FHeadDue(TClock::now() + HeadStall(Service)),
          FHeadWhy(QStringLiteral("程序%1秒内没有送来上传的头部，服务器结束了这次上传").arg(Seconds(HeadStall(Service)))),
          FQuiet(QStringLiteral("程序%1秒内没有送来上传的下一部分，服务器结束了这次上传")
                     .arg(Seconds(Service.S.Watch.Bound()))),
          FSlow(QStringLiteral("程序送来上传的字节慢于每秒%1字节，服务器结束了这次上传")
                    .arg(Service.S.Options.UploadFloorBytes)) {}
    ~TUploadRest() override {
        if (FHeld) FHeld->Enter();
    }

    std::optional<TCallStatus> More(TServedCall& Call) override;

private:
    enum class TWaits { Head, Data, Answer };
    static TClock::duration HeadStall(const TBookService& service) {
        return std::min<TClock::duration>(service.S.Watch.Bound(),
                                          std::chrono::milliseconds(TCallLimits::OpeningWaitMs));
    }
    // The head came: the session's admission, the checks of its file, its count; a status when
    // the upload ends there.
    std::optional<TCallStatus> Head(TServedCall& Call);
    // The upload's answer (an upload whose session ended is stored by none).
    TCallStatus Answer(TServedCall& Call, int Result, const QString& Cause = {});
    // The upload ends before its file is whole: an answer of HResultFail (Cause: none).
    TCallStatus Failed(TServedCall& Call, const QString& Cause = {});
    TCallStatus CannotWrite(TServedCall& Call);
    // It waits for its program, within its bound: to take its answers (Answers), or for its next
    // message.
    void Park(bool Answers);

    TBookService& B;
    TStreamWatch::TCall FWatch;
    std::unique_ptr<TUserHoldings::TAdmission> FHeld; // nobody's until its head names the session
    const TClock::time_point FHeadDue;
    const QString FHeadWhy, FQuiet, FSlow;
    TImpl::TSession FSession;
    dbx::UploadHead FHeadOf;
    QString FName;
    std::optional<TUploadCount> FCount;
    std::optional<QSaveFile> FFile; // last: it goes first, not committed
    TSpeedMeter FMeter;
    TClock::time_point FHeadAt;
    int64_t FReceived = 0;
    TWaits FWaits = TWaits::Head;
    dbx::UploadUp FUp;
    dbx::UploadDown FDown;
};

TCallStatus TBookService::TUploadRest::Answer(TServedCall& Call, int Result, const QString& Cause) {
    if (FWatch.SessionEnded()) return NoSession();
    FDown.Clear();
    FDown.set_result(Result);
    FDown.set_cause(ToUtf8(Cause));
    TServedWriter<dbx::UploadDown> writer(Call);
    FWatch.Write(writer, FDown);
    return TCallStatus::OK;
}

TCallStatus TBookService::TUploadRest::Failed(TServedCall& Call, const QString& Cause) {
    if (FFile) FFile->cancelWriting();
    if (FWaits == TWaits::Head)
        return TCallStatus(grpc::StatusCode::INVALID_ARGUMENT,
                           ToUtf8(QStringLiteral("上传没有先送来其头部（文件名和大小），服务器结束了这次上传")));
    return Answer(Call, HResultFail, Cause);
}

TCallStatus TBookService::TUploadRest::CannotWrite(TServedCall& Call) {
    // The file's words name its path: they go to the log, the program gets the cause.
    if (FFile) {
        Log(QStringLiteral("an upload of %1 could not be written: %2").arg(Quoted(FName), FFile->errorString()));
        FFile->cancelWriting();
    }
    return Answer(Call, HResultFail, QStringLiteral("服务器不能写入附件文件"));
}

void TBookService::TUploadRest::Park(bool Answers) {
    if (Answers) {
        FWatch.Parked();
    } else if (FWaits == TWaits::Head) {
        FWatch.Parked(FHeadDue, FHeadWhy);
    } else {
        const TClock::duration stall = B.S.Watch.Bound();
        const TClock::time_point quietDue = TClock::now() + stall;
        const TClock::time_point slowDue =
            FHeadAt + stall +
            std::chrono::duration_cast<TClock::duration>(
                std::chrono::duration<double>(double(FReceived) / double(B.S.Options.UploadFloorBytes)));
        if (FReceived == 0 || quietDue <= slowDue)
            FWatch.Parked(std::min(quietDue, slowDue), FQuiet);
        else
            FWatch.Parked(slowDue, FSlow);
    }
    FHeld->Leave();
}

std::optional<TCallStatus> TBookService::TUploadRest::Head(TServedCall& Call) {
    TImpl& S = B.S;
    FHeadOf = FUp.head();
    FHeld.reset();
    FWatch.InSession(FHeadOf.sessioniidstr());
    if (auto refused = B.AdmittedSessionOf(&Call, FHeadOf.sessioniidstr(), TCallKind::Long, FSession, FHeld);
        !refused.ok())
        return refused;
    TServedBook* book = FSession.Book.get();
    FName = FromUtf8(FHeadOf.filename());
    if (!IsSafeFileName(FName)) return Answer(Call, HResultFail, UnsafeNameText(FName));
    if (FHeadOf.filesize() < 0) return Answer(Call, HResultFail, QStringLiteral("附件的大小不可用"));
    const int64_t size = FHeadOf.filesize();
    const auto megabytes = [](int64_t bytes) {
        return QString::number(double(bytes) / (1024 * 1024), 'f', 1);
    };
    if (size > S.Options.MaxUploadBytes) {
        Log(QStringLiteral("an upload of %1 (%2 bytes) was refused: more than %3 (--max-upload-mb)")
                .arg(Quoted(FName))
                .arg(size)
                .arg(S.Options.MaxUploadBytes));
        return Answer(Call, HResultFail,
                      QStringLiteral("附件大于服务器允许的%1 MB").arg(megabytes(S.Options.MaxUploadBytes)));
    }
    // The book's attachments with those under way stay within the total; an upload counts
    // whole from its start (its part file counts besides while it comes: the sum errs on
    // the side of refusing). A user has at most MaxUserUploads under way, those of the users
    // who count as his with his.
    const std::shared_ptr<TImpl::TTransfers> transfers = S.TransfersOf(*book);
    const TGUID user = book->HolderOf(FSession.User.IID);
    {
        std::lock_guard lock(transfers->AnnexLock);
        if (const auto found = transfers->UploadsOfUsers.find(user);
            found != transfers->UploadsOfUsers.end() && found->second >= TBookServerOptions::MaxUserUploads) {
            Log(QStringLiteral("an upload of %1 was refused: its user has %2 under way")
                    .arg(Quoted(FName))
                    .arg(TBookServerOptions::MaxUserUploads));
            return Answer(Call, HResultFail, QStringLiteral("您已有%1个附件正在上传，请等它们传完后再上传")
                                                 .arg(TBookServerOptions::MaxUserUploads));
        }
        const int64_t stored = FolderBytes(book->AnnexFolder());
        if (stored + transfers->UploadsUnderWay + size > S.Options.MaxAnnexBytes) {
            Log(QStringLiteral("an upload of %1 (%2 bytes) was refused: the attachments of %3 would pass %4 "
                               "bytes (--max-annex-mb)")
                    .arg(Quoted(FName))
                    .arg(size)
                    .arg(QFileInfo(book->FileName()).fileName())
                    .arg(S.Options.MaxAnnexBytes));
            return Answer(Call, HResultFail, QStringLiteral("本帐套的附件将超过服务器允许的总量%1 MB")
                                                 .arg(megabytes(S.Options.MaxAnnexBytes)));
        }
        transfers->UploadsUnderWay += size;
        ++transfers->UploadsOfUsers[user];
    }
    FCount.emplace(transfers, size, user);
    if (!QDir().mkpath(book->AnnexFolder())) return CannotWrite(Call);
    FFile.emplace(QDir(book->AnnexFolder()).filePath(FName));
    if (!FFile->open(QIODevice::WriteOnly)) return CannotWrite(Call);
    FHeadAt = TClock::now();
    FWaits = TWaits::Data;
    return std::nullopt;
}

std::optional<TCallStatus> TBookService::TUploadRest::More(TServedCall& Call) {
    FHeld->Enter();
    if (!FWatch.Resumed()) return Failed(Call);
    for (;;) {
        if (Call.IsCancelled()) return Failed(Call);
        // Its answers wait for its program: it takes no more messages until they went.
        if (Call.Full()) {
            Park(true);
            return std::nullopt;
        }
        if (FWaits == TWaits::Data && FReceived >= FHeadOf.filesize()) {
            if (FWatch.SessionEnded()) {
                FFile->cancelWriting();
                return NoSession();
            }
            if (!FFile->commit()) return CannotWrite(Call);
            return Answer(Call, 0);
        }
        bool ended = false;
        if (!Call.TryRead(FUp, ended)) {
            if (ended) return Failed(Call);
            Park(false);
            return std::nullopt;
        }
        switch (FWaits) {
        case TWaits::Head:
            if (FUp.Part_case() != dbx::UploadUp::kHead) return Failed(Call);
            if (std::optional<TCallStatus> ends = Head(Call)) return *ends;
            break;
        case TWaits::Data: {
            if (FUp.Part_case() != dbx::UploadUp::kData) return Failed(Call);
            FReceived += int64_t(FUp.data().size());
            if (FReceived > FHeadOf.filesize()) return Failed(Call, QStringLiteral("附件长于其声明的大小"));
            if (FFile->write(FUp.data().data(), qint64(FUp.data().size())) < 0) return CannotWrite(Call);
            FMeter.Add(FUp.data().size());
            QJsonObject progress;
            progress.insert(QStringLiteral("BpsDesc"), FMeter.SpeedText());
            progress.insert(QStringLiteral("Position"), double(FReceived));
            FDown.Clear();
            FDown.set_progress(ToUtf8(QString::fromUtf8(QJsonDocument(progress).toJson(QJsonDocument::Compact))));
            TServedWriter<dbx::UploadDown> writer(Call);
            if (!FWatch.Write(writer, FDown)) return Failed(Call);
            FWaits = TWaits::Answer;
            break;
        }
        case TWaits::Answer:
            if (FUp.Part_case() != dbx::UploadUp::kAnswer) return Failed(Call);
            if (!FUp.answer()) {
                FFile->cancelWriting();
                return Answer(Call, 1);
            }
            FWaits = TWaits::Data;
            break;
        }
    }
}

TStreamedAnswer TBookService::UploadAnnex(TServedCall* c, TServedStream<dbx::UploadDown, dbx::UploadUp>*) {
    // Nobody's until its head names the session, then its user's; its head comes within a few
    // seconds.
    if (auto refused = CheckAccount(c); !refused.ok()) return refused;
    std::unique_ptr<TUserHoldings::TAdmission> held;
    if (auto refused = Admit(c, nullptr, {}, TCallKind::Opening, held); !refused.ok()) return refused;
    return std::make_unique<TUploadRest>(*this, c, std::move(held));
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
