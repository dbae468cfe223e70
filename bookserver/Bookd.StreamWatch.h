// The watch over the calls that stream to or from their programs (rows, downloads, uploads):
// each step must be done in its time, or its call is cancelled; and the rest of a download, its
// parts each written under the watch as its program takes them.
#pragma once

#include "accountbook/velm.DbxWire.h"
#include "bookserver/Bookd.Failures.h"
#include "bookserver/Bookd.ServedCall.h"
#include "bookserver/Bookd.UserHoldings.h"

#include <QFile>

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kv {

// Ends the calls that wait too long on their programs: each step of a call's stream (its answer
// waiting for its program to take it, a read of an upload's head or part) runs with a time by
// which it must be done, and one still under way then has its call
// cancelled, so a program that stops reading or sending holds no cursor, read snapshot,
// download turn, copy or share of the attachments' total beyond it. Only a step's own wait
// counts; the call's work between its steps never does. Another call may end a watched call
// too (the first download in line ends the one that got its copy first), and so does the end of
// the session a call runs in (its user disabled, deleted or given another password): a step
// under way is cancelled at once, and no later one runs.
// Invariants:
//  1. A call's context is cancelled only while one of its steps runs, once its time passed or
//     the call was ended.
//  2. Once a step has returned, the watch no longer touches the call's context; once the call's
//     TCall is gone, nothing of it is kept.
class TStreamWatch {
public:
    explicit TStreamWatch(std::chrono::milliseconds Bound)
        : FBound(Bound),
          FStalled(QStringLiteral("程序%1秒内没有取走这次调用的答复，服务器结束了这次调用").arg(Seconds(Bound))),
          FThread([this] { Run(); }) {}
    ~TStreamWatch() {
        {
            std::lock_guard lock(FLock);
            FStop = true;
        }
        FChanged.notify_all();
        FThread.join();
    }
    TStreamWatch(const TStreamWatch&) = delete;
    TStreamWatch& operator=(const TStreamWatch&) = delete;

    // The longest wait of a step that a program may cause.
    TClock::duration Bound() const { return FBound; }
    // Why a write cut at the bound ended its call.
    const QString& Stalled() const { return FStalled; }

    // One call under the watch, for as long as it lives.
    class TCall {
    public:
        // Session: the id of the session the call runs in, as its program sent it (empty: none
        // yet, InSession names it).
        TCall(TStreamWatch& Watch, TServedCall& Context, const std::string& Session = {})
            : FWatch(Watch), FId(Watch.Add(Context)) {
            InSession(Session);
        }
        ~TCall() { FWatch.Remove(FId); }
        TCall(const TCall&) = delete;
        TCall& operator=(const TCall&) = delete;

        uint64_t Id() const { return FId; }
        // The call's answer waits for its program between two turns of its rest (TAnswerRest):
        // a step to be done within the watch's bound. Resumed ends it (true when
        // none was under way): false when it was cut or the call was ended meanwhile.
        void Parked() { Parked(TClock::now() + FWatch.FBound, FWatch.FStalled); }
        // The same for a wait to be done by Due (Why, which outlives the wait, says why it was cut).
        void Parked(TClock::time_point Due, const QString& Why) {
            FParked = true;
            FWatch.Begin(FId, Due, Why);
        }
        bool Resumed() { return !std::exchange(FParked, false) || FWatch.Finish(FId); }
        // Writes Message (Kept with its bytes, TServedCall::Write). A write never waits for the
        // program (the rest of the answer parks instead: Parked), so it is no step; false when it
        // failed or the call was ended.
        template <class TWriter, class TMessage>
        bool Write(TWriter& Writer, const TMessage& Message, std::shared_ptr<void> Kept = nullptr) {
            if (!Live()) return false;
            const bool done = Writer.Write(Message, std::move(Kept));
            return Live() && done;
        }
        // Whether the call was not ended.
        bool Live() const {
            std::lock_guard lock(FWatch.FLock);
            return !FWatch.FCalls.at(FId).Ended;
        }
        // Why another call ended this one, for its program; empty while it was not ended so.
        QString Cause() const {
            std::lock_guard lock(FWatch.FLock);
            return FWatch.FCalls.at(FId).Cause;
        }
        // The call runs in the session of the id: EndSessions ends it. Named before the session
        // is looked up, so that an end of the session after the look-up reaches the call.
        void InSession(const std::string& Session) {
            std::lock_guard lock(FWatch.FLock);
            FWatch.FCalls.at(FId).Session = Session;
        }
        // Whether the end of its session ended the call (its program is told the session ended).
        bool SessionEnded() const {
            std::lock_guard lock(FWatch.FLock);
            return FWatch.FCalls.at(FId).SessionEnded;
        }

    private:
        TStreamWatch& FWatch;
        const uint64_t FId;
        bool FParked = false; // a wait between two turns is under way
    };

    // Ends the call of Id for Cause (said to its program when the call can still answer); false
    // when the call has gone.
    bool End(uint64_t Id, const QString& Cause) {
        std::lock_guard lock(FLock);
        const auto found = FCalls.find(Id);
        if (found == FCalls.end()) return false;
        TEntry& call = found->second;
        if (call.Ended) return true;
        call.Cause = Cause;
        Cut(Id, call, TCallStatus(grpc::StatusCode::CANCELLED, ToUtf8(Cause)));
        return true;
    }
    // Ends the calls that run in the sessions of the ids (TCall::SessionEnded).
    void EndSessions(const std::vector<std::string>& Sessions) {
        if (Sessions.empty()) return;
        std::lock_guard lock(FLock);
        for (auto& [id, call] : FCalls)
            if (!call.Ended && !call.Session.empty() &&
                std::find(Sessions.begin(), Sessions.end(), call.Session) != Sessions.end()) {
                call.SessionEnded = true;
                Cut(id, call, NoSession());
            }
    }

private:
    struct TEntry {
        TServedCall* Context = nullptr;
        bool Ended = false;
        bool Stepping = false;
        TClock::time_point Due;       // of the step under way
        const QString* Why = nullptr; // of the step under way
        QString Cause;
        std::string Session; // the id of the session it runs in, as its program sent it
        bool SessionEnded = false;
    };

    uint64_t Add(TServedCall& context) {
        std::lock_guard lock(FLock);
        TEntry call;
        call.Context = &context;
        FCalls.emplace(++FLast, std::move(call));
        return FLast;
    }
    void Remove(uint64_t id) {
        std::lock_guard lock(FLock);
        // A call whose rest went while it waited for its program (the server stopping) takes its
        // step along.
        if (const auto found = FCalls.find(id); found != FCalls.end() && found->second.Stepping)
            FDue.erase({found->second.Due, id});
        FCalls.erase(id);
    }
    bool Begin(uint64_t id, TClock::time_point due, const QString& why) {
        std::lock_guard lock(FLock);
        TEntry& call = FCalls.at(id);
        if (call.Ended) return false;
        call.Stepping = true;
        call.Due = due;
        call.Why = &why;
        const bool first = FDue.empty() || due < FDue.begin()->first;
        FDue.emplace(due, id);
        if (first) FChanged.notify_one();
        return true;
    }
    bool Finish(uint64_t id) {
        std::lock_guard lock(FLock);
        TEntry& call = FCalls.at(id);
        if (call.Stepping) {
            FDue.erase({call.Due, id});
            call.Stepping = false;
        }
        return !call.Ended;
    }
    // Under FLock: the call ends; its step under way, if any, is cancelled, its program told Why.
    void Cut(uint64_t id, TEntry& call, const TCallStatus& why) {
        call.Ended = true;
        if (!call.Stepping) return;
        FDue.erase({call.Due, id});
        call.Stepping = false;
        call.Context->TryCancel(why);
    }
    void Run();

    const TClock::duration FBound;
    const QString FStalled; // why a write cut at the bound ended its call
    mutable std::mutex FLock;
    std::condition_variable FChanged;
    bool FStop = false;
    uint64_t FLast = 0;
    std::map<uint64_t, TEntry> FCalls; // under FLock, by id
    std::set<std::pair<TClock::time_point, uint64_t>>
        FDue;            // under FLock: the steps under way, first due first
    std::thread FThread; // last: it runs on the members above
};

// The parts of a download, each written under the watch.
struct TPartWriter {
    TStreamWatch::TCall& Call;
    TServedWriter<dbx::DownloadPart>& Writer;

    bool operator()(const dbx::DownloadPart& part) const { return Call.Write(Writer, part); }
};

// The head of a download's first part: its result and the file's size.
void SetHead(dbx::DownloadPart& part, int result, int64_t size);

// The rest of a download (TAnswerRest): the head of a file, then its bytes, a part at a time as
// the program takes them, each written under the call's watch. It keeps the watch, the call's
// admission and what else the download holds (Kept, which goes before the admission) to its
// end; the admission's SQLite memory is on no thread meanwhile (the file needs none).
class TFileRest final : public TAnswerRest {
public:
    // Ended: the call's status once a part could not go (its program went away or stopped
    // reading, or the call was ended); null: OK.
    using TEnded = std::function<TCallStatus(const TStreamWatch::TCall& Call)>;
    TFileRest(std::unique_ptr<TStreamWatch::TCall> Call, const QString& FileName,
              std::unique_ptr<TUserHoldings::TAdmission> Held, std::shared_ptr<void> Kept = nullptr,
              TEnded Ended = nullptr);
    std::optional<TCallStatus> More(TServedCall& Call) override;

private:
    TCallStatus Stopped() const { return FEnded ? FEnded(*FWatch) : TCallStatus::OK; }

    std::unique_ptr<TStreamWatch::TCall> FWatch;
    std::unique_ptr<TUserHoldings::TAdmission> FHeld;
    std::shared_ptr<void> FKept;
    const TEnded FEnded;
    QFile FFile;
    bool FHeadSent = false;
};

// The answer of a download that does not send a file, with the cause of a failed result.
TCallStatus SendResult(int result, const TPartWriter& write, const QString& cause = {});

// Why a file name is refused, said to the program.
QString UnsafeNameText(const QString& name);

} // namespace kv
