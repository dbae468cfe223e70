// The watch over streaming calls, and the parts of a download.
#include "bookserver/Bookd.StreamWatch.h"

#include "accountbook/velm.DbxConn.h"
#include "accountbook/velm.DbxWire.h"
#include "bookserver/Bookd.LoginLimit.h"

#include <QFile>

#include <limits>

namespace kv {

// The thread here sleeps until the earliest due step and cancels the call that owns it, while a
// download goes out in turns. Each turn writes parts until the call is full, then parks under the
// watch and returns. The next turn ends that wait with Resumed and stops if the call was cut
// meanwhile.
void TStreamWatch::Run() {
    std::unique_lock lock(FLock);
    while (!FStop) {
        if (FDue.empty()) {
            FChanged.wait(lock);
            continue;
        }
        // Copied, not referenced: Cut erases this element, and a wait releases the lock to others
        // that may.
        const auto [due, id] = *FDue.begin();
        if (TClock::now() < due) {
            FChanged.wait_until(lock, due);
            continue;
        }
        TEntry& call = FCalls.at(id);
        // Built under the lock, since the call and its Why may be gone once it is released.
        const QString line = QStringLiteral("a call from %1 was ended: %2")
                                 .arg(PeerAddress(PeerOf(call.Context)), *call.Why);
        Cut(id, call, TCallStatus(grpc::StatusCode::CANCELLED, ToUtf8(*call.Why)));
        // Written without the lock that every streamed step takes: a slow log stalls no stream.
        lock.unlock();
        Log(line);
        lock.lock();
    }
}

void SetHead(dbx::DownloadPart& part, int result, int64_t size) {
    part.mutable_head()->set_result(result);
    part.mutable_head()->set_filesize(int32_t(size));
}

TFileRest::TFileRest(std::unique_ptr<TStreamWatch::TCall> Call, const QString& FileName,
                     std::unique_ptr<TUserHoldings::TAdmission> Held, std::shared_ptr<void> Kept, TEnded Ended)
    : FWatch(std::move(Call)), FHeld(std::move(Held)), FKept(std::move(Kept)), FEnded(std::move(Ended)),
      FFile(FileName) {
    if (FHeld) FHeld->Leave();
}

std::optional<TCallStatus> TFileRest::More(TServedCall& Call) {
    // Resumed comes first so that the parked step leaves FDue even for a cancelled call.
    if (!FWatch->Resumed() || Call.IsCancelled()) return Stopped();
    TServedWriter<dbx::DownloadPart> writer(Call);
    const TPartWriter write{*FWatch, writer};
    dbx::DownloadPart part;
    if (!FHeadSent) {
        FHeadSent = true;
        // The head carries the size as int32, so a file of 2147483648 bytes is answered as failed.
        if (!FFile.open(QIODevice::ReadOnly) || FFile.size() > std::numeric_limits<int32_t>::max()) {
            SetHead(part, HResultFail, 0);
            return write(part) ? TCallStatus::OK : Stopped();
        }
        SetHead(part, 0, FFile.size());
        if (!write(part)) return Stopped();
    }
    while (!Call.Full()) {
        // Two and a half chunks go as three parts, and the next pass ends the answer; an empty
        // file sends its head alone.
        const QByteArray bytes = FFile.atEnd() ? QByteArray() : FFile.read(DbxChunkSize);
        if (bytes.isEmpty()) return TCallStatus::OK;
        part.Clear();
        part.set_data(bytes.constData(), size_t(bytes.size()));
        if (!write(part)) return Stopped();
    }
    // The rest waits for its program, within the watch's bound, on no thread.
    FWatch->Parked();
    return std::nullopt;
}

TCallStatus SendResult(int result, const TPartWriter& write, const QString& cause) {
    dbx::DownloadPart part;
    SetHead(part, result, 0);
    part.mutable_head()->set_cause(ToUtf8(cause));
    // A failed write changes nothing: no part follows, and the status stays OK.
    write(part);
    return TCallStatus::OK;
}

QString UnsafeNameText(const QString& name) {
    return QStringLiteral("文件名%1不可用：服务器只收发其文件夹中的文件").arg(Quoted(name));
}

} // namespace kv
