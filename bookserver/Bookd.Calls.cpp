// The calls of one connection over gRPC's wire: the methods of the two services, each call's
// state shared by the connection's loop and the worker that runs it, and the counts of all
// connections' calls.
#include "bookserver/Bookd.Calls.h"

#include "accountbook/AccountBookSchema.h"
#include "accountbook/velm.DbxWire.h"
#include "bookserver/Bookd.BookService.h"
#include "bookserver/Bookd.Failures.h"
#include "bookserver/Bookd.FileService.h"
#include "bookserver/Bookd.LoginLimit.h"
#include "bookserver/Bookd.ServedCall.h"
#include "bookserver/Bookd.ServerState.h"

#include <QByteArray>

#include <nghttp2/nghttp2.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace kv {

namespace {

std::string Utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// A request parsed, to be run on a worker. Reply: the unary answer's message (none when it
// streams its answer, or failed).
struct TRequest {
    virtual ~TRequest() = default;
    std::string Session; // the session it names (empty: none)
    virtual TCallStatus Run(TServedCall& Call, std::optional<std::string>& Reply) = 0;
};

template <class TMessage> std::string SessionNamed(const TMessage& message) {
    if constexpr (requires { message.sessioniidstr(); })
        return message.sessioniidstr();
    else
        return {};
}

// A method: whether its request is streamed, which service serves it, how its request is parsed
// (null: its message does not parse).
struct TMethod {
    bool Streamed = false;
    bool File = false;
    std::function<std::unique_ptr<TRequest>(const std::string& Message)> Parse;
};

// A method whose request is one message (TParsed::Q), run by TParsed over Method of Service.
template <class TParsed, class TService, class TMethodOf> TMethod ParsedBy(TService& service, TMethodOf method) {
    TMethod m;
    m.Parse = [&service, method](const std::string& message) -> std::unique_ptr<TRequest> {
        auto request = std::make_unique<TParsed>();
        request->S = &service;
        request->M = method;
        if (!request->Q.ParseFromString(message)) return nullptr;
        request->Session = SessionNamed(request->Q);
        return request;
    };
    return m;
}

template <class TService, class TReq, class TRep>
TMethod Unary(TService& service, TCallStatus (TService::*method)(TServedCall*, const TReq*, TRep*)) {
    struct TOne final : TRequest {
        TService* S = nullptr;
        decltype(method) M = nullptr;
        TReq Q;
        TCallStatus Run(TServedCall& call, std::optional<std::string>& reply) override {
            TRep answer;
            TCallStatus status = (S->*M)(&call, &Q, &answer);
            if (!status.ok()) return status;
            reply.emplace();
            if (!answer.SerializeToString(&*reply)) {
                reply.reset();
                return TCallStatus(grpc::StatusCode::INTERNAL, Utf8(QStringLiteral("服务器无法写出回答的消息")));
            }
            return status;
        }
    };
    return ParsedBy<TOne>(service, method);
}

template <class TService, class TReq, class TAnswer>
TMethod Streamed(TService& service,
                 TCallStatus (TService::*method)(TServedCall*, const TReq*, TServedWriter<TAnswer>*)) {
    struct TMany final : TRequest {
        TService* S = nullptr;
        decltype(method) M = nullptr;
        TReq Q;
        TCallStatus Run(TServedCall& call, std::optional<std::string>&) override {
            TServedWriter<TAnswer> answers(call);
            return (S->*M)(&call, &Q, &answers);
        }
    };
    return ParsedBy<TMany>(service, method);
}

TMethod Upload(TBookService& service) {
    struct TUpload final : TRequest {
        TBookService* S = nullptr;
        TCallStatus Run(TServedCall& call, std::optional<std::string>&) override {
            TServedStream<dbx::UploadDown, dbx::UploadUp> stream(call);
            return S->UploadAnnex(&call, &stream);
        }
    };
    TMethod m;
    m.Streamed = true;
    m.Parse = [&service](const std::string&) -> std::unique_ptr<TRequest> {
        auto request = std::make_unique<TUpload>();
        request->S = &service;
        return request;
    };
    return m;
}

using TMethods = std::map<std::string, TMethod, std::less<>>;

TMethods MethodsOf(TBookService& b, TFileService* f) {
    TMethods m;
    const std::string book = "/kv.dbx.TDbxSqlSVR/";
    m[book + "Query_AcountBookTypeIIDStr"] = Unary(b, &TBookService::Query_AcountBookTypeIIDStr);
    m[book + "Query_AcountBookIIDStr"] = Unary(b, &TBookService::Query_AcountBookIIDStr);
    m[book + "Query_AcountBook_Name"] = Unary(b, &TBookService::Query_AcountBook_Name);
    m[book + "Query_AcountBook_Versioin"] = Unary(b, &TBookService::Query_AcountBook_Versioin);
    m[book + "Query_AcountBook_Infomatioin"] = Unary(b, &TBookService::Query_AcountBook_Infomatioin);
    m[book + "Query_AcountBook_UserList"] = Unary(b, &TBookService::Query_AcountBook_UserList);
    m[book + "InitDb"] = Unary(b, &TBookService::InitDb);
    m[book + "TryOpenSqlProxy"] = Unary(b, &TBookService::TryOpenSqlProxy);
    m[book + "DownloadDb"] = Streamed(b, &TBookService::DownloadDb);
    m[book + "UploadAnnex"] = Upload(b);
    m[book + "DownloadAnnex"] = Streamed(b, &TBookService::DownloadAnnex);
    m[book + "Noop"] = Unary(b, &TBookService::Noop);
    m[book + "ExecuteBatchSql"] = Unary(b, &TBookService::ExecuteBatchSql);
    m[book + "ExecuteQuerySql"] = Streamed(b, &TBookService::ExecuteQuerySql);
    m[book + "ExecuteEffectSql"] = Unary(b, &TBookService::ExecuteEffectSql);
    m[book + "ExecuteOneValueSql"] = Unary(b, &TBookService::ExecuteOneValueSql);
    m[book + "ExecuteValueSql"] = Unary(b, &TBookService::ExecuteValueSql);
    m[book + "ExecuteColArrySql"] = Unary(b, &TBookService::ExecuteColArrySql);
    m[book + "Query_SessionUserIID"] = Unary(b, &TBookService::Query_SessionUserIID);
    m[book + "ChangePassword"] = Unary(b, &TBookService::ChangePassword);
    m[book + "CloseSession"] = Unary(b, &TBookService::CloseSession);
    if (f) {
        const std::string file = "/kv.dbx.TDbxFtpAPI/";
        m[file + "TryOpenFileSRV"] = Unary(*f, &TFileService::TryOpenFileSRV);
        m[file + "Safe_DownloadSizeFile"] = Streamed(*f, &TFileService::Safe_DownloadSizeFile);
        for (auto& [path, method] : m)
            if (path.starts_with(file)) method.File = true;
    }
    return m;
}

class TServedConnection;

// A call handed over, shared by its connection's loop and the worker that runs it.
struct TCallState {
    TGrpcCallId Id;
    QString Peer;
    std::map<std::string, std::string> Metadata;
    std::optional<TClock::time_point> Deadline;
    std::function<void(std::function<void(IServedConnection&)>)> Post;
    std::function<void()> LoggedIn;
    std::chrono::milliseconds StallMs{};

    std::atomic<bool> Cancelled{false};
    std::mutex Lock;
    std::condition_variable Changed;
    bool Ended = false;          // under Lock: its stream closed
    size_t Posted = 0;           // under Lock: bytes of its answer posted and not yet framed
    std::deque<std::string> Inbox; // under Lock: an upload's messages not yet read
    int64_t InboxBytes = 0;        // under Lock
    bool RequestEnded = false;     // under Lock
    std::vector<std::shared_ptr<void>> Kept; // under Lock: until Ended

    // The loop's alone.
    TWorkPool::TTicket Ticket = 0;
    bool Finished = false;            // its status was given to the wire
    TClock::time_point LastProgress;  // of its answer's bytes framed
    // Given up by the server: its stream is reset then if its status did not go (its peer's
    // window held it back).
    TClock::time_point ResetBy = TClock::time_point::max();
};

// What the services see of a call of this layer.
class TWireCall final : public TServedCall {
public:
    explicit TWireCall(std::shared_ptr<TCallState> State) : S(std::move(State)) {}

    QString Peer() const override { return S->Peer; }
    std::string_view Metadata(const char* Key) const override {
        const auto found = S->Metadata.find(Key);
        return found == S->Metadata.end() ? std::string_view() : std::string_view(found->second);
    }
    bool IsCancelled() const override {
        return S->Cancelled || (S->Deadline && TClock::now() >= *S->Deadline);
    }
    void TryCancel() override;
    std::optional<std::chrono::steady_clock::time_point> Deadline() const override { return S->Deadline; }
    void KeepUntilEnded(std::shared_ptr<void> Kept) override {
        std::unique_lock lock(S->Lock);
        if (S->Ended) {
            lock.unlock();
            Kept.reset(); // released outside the lock
            return;
        }
        S->Kept.push_back(std::move(Kept));
    }
    void LoggedIn() override {
        if (S->LoggedIn) S->LoggedIn();
    }
    bool Write(const google::protobuf::MessageLite& Message) override;
    bool Read(google::protobuf::MessageLite& Message) override;

private:
    std::shared_ptr<TCallState> S;
};

class TServedConnection final : public IServedConnection {
public:
    TServedConnection(std::shared_ptr<TCallServices> Services, std::shared_ptr<const TMethods> Methods,
                      const TConnectionHooks& Hooks);

    bool Feed(const uint8_t* Bytes, size_t Length, TTime Now) override {
        return FGrpc->Session().Feed(Bytes, Length, Now);
    }
    std::string_view Outbound() const override { return FGrpc->Session().Outbound(); }
    void Written(size_t Bytes) override { FGrpc->Session().Written(Bytes); }
    bool OutboundFull() const override { return FGrpc->Session().OutboundFull(); }
    bool IsDone() const override { return FGrpc->Session().IsDone(); }
    const std::string& Failure() const override { return FGrpc->Session().Failure(); }
    bool Tick(TTime Now) override;
    TTime NextTick() const override;
    void Shutdown(TTime Now) override { FGrpc->Session().Shutdown(Now); }
    void Close() override;
    TConnectionStanding Standing() const override;

    // Posted by a call's worker.
    void SendOf(TGrpcCallId Id, const std::string& Message) { FGrpc->Send(Id, Message); }
    void FinishOf(TGrpcCallId Id, const std::optional<std::string>& Reply, const TCallStatus& Status);
    void GiveUpOf(TGrpcCallId Id);

private:
    // A stream reset this long after its call was given up, if its status did not go.
    static constexpr std::chrono::milliseconds GiveUpMs{1000};
    void GiveUp(TCallState& State, grpc::StatusCode Code, const std::string& Why);
    std::shared_ptr<TCallState> Find(TGrpcCallId Id) const;
    void Called(TGrpcCall& Call);
    void Ended(TGrpcCallId Id);
    // The worker's task of a call.
    static void Run(const std::shared_ptr<TCallState>& State, TRequest& Request, bool Runs);

    const std::shared_ptr<TCallServices> FServices;
    const std::shared_ptr<const TMethods> FMethods;
    TConnectionHooks FHooks;
    std::map<int32_t, std::shared_ptr<TCallState>> FCalls; // handed over, by stream
    int64_t FHeld = 0; // bytes of requests not yet whole counted to it (TCallCounts)
    QString FUser;
    bool FAdministrator = false;
    uint64_t FPlace = 0; // among its user's connections, once it is his
    // Window updates its calls and the answers' frames of data earned (two each: the stream's and
    // the connection's), and the peer's count of them last seen.
    int FUpdatesEarned = 0;
    int64_t FUpdatesSeen = 0;
    static constexpr int MostUpdatesEarned = 4096;
    void Earn() { FUpdatesEarned = std::min(FUpdatesEarned + 2, MostUpdatesEarned); }
    bool FClosed = false;
    std::unique_ptr<TGrpcConnection> FGrpc; // last: its walk at Close tells the calls above
};

TServedConnection& Served(IServedConnection& c) {
    return static_cast<TServedConnection&>(c);
}

void TWireCall::TryCancel() {
    if (S->Cancelled.exchange(true)) return;
    {
        std::lock_guard lock(S->Lock);
    }
    S->Changed.notify_all();
    S->Post([id = S->Id](IServedConnection& c) { Served(c).GiveUpOf(id); });
}

bool TWireCall::Write(const google::protobuf::MessageLite& Message) {
    if (IsCancelled()) return false;
    std::string bytes;
    if (!Message.SerializeToString(&bytes)) return false;
    const size_t framed = bytes.size() + 5;
    {
        std::lock_guard lock(S->Lock);
        if (S->Ended) return false;
        S->Posted += framed;
    }
    S->Post([id = S->Id, bytes = std::move(bytes)](IServedConnection& c) { Served(c).SendOf(id, bytes); });
    // The peer takes the answer at its pace: beyond a few posted bytes, the worker waits for its
    // progress, each wait bounded.
    std::unique_lock lock(S->Lock);
    size_t posted = S->Posted;
    auto due = TClock::now() + S->StallMs;
    while (S->Posted > TCallBounds::WriteAheadBytes && !S->Ended && !IsCancelled()) {
        if (S->Changed.wait_until(lock, due) == std::cv_status::timeout && S->Posted >= posted) {
            lock.unlock();
            TryCancel();
            return false;
        }
        if (S->Posted < posted) due = TClock::now() + S->StallMs;
        posted = S->Posted;
    }
    return !S->Ended && !IsCancelled();
}

bool TWireCall::Read(google::protobuf::MessageLite& Message) {
    std::string bytes;
    {
        std::unique_lock lock(S->Lock);
        const auto due = TClock::now() + S->StallMs;
        while (S->Inbox.empty() && !S->RequestEnded && !S->Ended && !IsCancelled())
            if (S->Changed.wait_until(lock, due) == std::cv_status::timeout && S->Inbox.empty()) {
                lock.unlock();
                TryCancel();
                return false;
            }
        if (S->Inbox.empty() || IsCancelled()) return false;
        bytes = std::move(S->Inbox.front());
        S->Inbox.pop_front();
        S->InboxBytes -= int64_t(bytes.size());
    }
    return Message.ParseFromString(bytes);
}

TServedConnection::TServedConnection(std::shared_ptr<TCallServices> Services,
                                     std::shared_ptr<const TMethods> Methods, const TConnectionHooks& Hooks)
    : FServices(std::move(Services)), FMethods(std::move(Methods)), FHooks(Hooks) {
    TGrpcConnection::THandlers h;
    h.Method = [this](std::string_view path, bool& streamed) {
        const auto found = FMethods->find(path);
        if (found == FMethods->end()) return false;
        streamed = found->second.Streamed;
        return true;
    };
    h.Called = [this](TGrpcCall& call) { Called(call); };
    h.Message = [this](TGrpcCallId id, std::string& message) {
        const std::shared_ptr<TCallState> state = Find(id);
        if (!state) return;
        bool beyond;
        {
            std::lock_guard lock(state->Lock);
            state->InboxBytes += int64_t(message.size());
            beyond = state->InboxBytes > TCallBounds::InboxBytes;
            if (!beyond) state->Inbox.push_back(std::move(message));
        }
        state->Changed.notify_all();
        if (beyond) {
            state->Cancelled = true;
            state->Changed.notify_all();
            GiveUp(*state, grpc::StatusCode::RESOURCE_EXHAUSTED,
                   Utf8(QStringLiteral("上传的消息未被读取的已超过%1字节").arg(TCallBounds::InboxBytes)));
        }
    };
    h.RequestEnded = [this](TGrpcCallId id) {
        if (const std::shared_ptr<TCallState> state = Find(id)) {
            {
                std::lock_guard lock(state->Lock);
                state->RequestEnded = true;
            }
            state->Changed.notify_all();
        }
    };
    h.Progress = [this](TGrpcCallId id, size_t bytes) {
        Earn();
        if (const std::shared_ptr<TCallState> state = Find(id)) {
            state->LastProgress = TClock::now();
            {
                std::lock_guard lock(state->Lock);
                state->Posted -= std::min(state->Posted, bytes);
            }
            state->Changed.notify_all();
        }
    };
    h.Ended = [this](TGrpcCallId id) { Ended(id); };
    h.Charge = [this](THttp2Charge what) {
        // A program's windows grow as it takes the answers: the window updates its streams and
        // the server's data earned are no frames that carry no request.
        if (what == THttp2Charge::Control) {
            const int64_t updates = FGrpc->Session().Counts().Frames[int(THttp2Kind::WindowUpdate)];
            if (updates != FUpdatesSeen) {
                FUpdatesSeen = updates;
                if (FUpdatesEarned > 0) {
                    --FUpdatesEarned;
                    return true;
                }
            }
        }
        return !FHooks.Charge || FHooks.Charge(what);
    };
    h.Hold = [this](TGrpcCallId, int64_t bytes) {
        const QString refusal = FServices->Counts->Hold(FHooks.Group, FHeld, bytes);
        if (refusal.isEmpty()) return std::string();
        FServices->Counts->Said(QStringLiteral("a request from %1 was refused: %2").arg(PeerAddress(FHooks.Peer), refusal));
        return Utf8(refusal);
    };
    FGrpc = std::make_unique<TGrpcConnection>(std::move(h), FServices->Grpc, FServices->Http2, TClock::now());
}

std::shared_ptr<TCallState> TServedConnection::Find(TGrpcCallId Id) const {
    const auto found = FCalls.find(Id.Stream);
    if (found == FCalls.end() || found->second->Id.Generation != Id.Generation) return nullptr;
    return found->second;
}

void TServedConnection::Called(TGrpcCall& Call) {
    Earn();
    const TMethod& method = FMethods->at(Call.Path);
    std::shared_ptr<TRequest> request = method.Parse(Call.Message);
    Call.Message.clear();
    Call.Message.shrink_to_fit();
    if (!request) {
        FGrpc->Finish(Call.Id, grpc::StatusCode::INTERNAL, Utf8(QStringLiteral("请求消息无法解析")));
        return;
    }
    auto state = std::make_shared<TCallState>();
    state->Id = Call.Id;
    state->Peer = FHooks.Peer;
    state->Metadata = std::move(Call.Metadata);
    if (Call.Timeout)
        state->Deadline = TClock::now() + std::chrono::duration_cast<TClock::duration>(*Call.Timeout);
    state->Post = FHooks.Post;
    state->LoggedIn = FHooks.LoggedIn;
    state->StallMs = FServices->Counts->Bounds().StallMs;
    state->LastProgress = TClock::now();
    // Its line: the user of the session it names (the Administrator's of a book's Administrator),
    // nobody's otherwise. The connection is that user's from now on.
    TWorkHolder holder;
    if (!request->Session.empty()) {
        TBookServer::TImpl& server = FServices->Server;
        std::optional<TBookServer::TImpl::TSession> session;
        {
            std::lock_guard lock(server.SessionsLock);
            if (const auto* found = server.Sessions.Find(QString::fromStdString(request->Session)))
                session = *found;
        }
        if (session && session->Book) {
            holder.User = TBookServer::TImpl::HolderOf(*session->Book, session->User.IID);
            holder.Administrator = session->User.IID == AdministratorIID;
            if (FUser.isEmpty()) {
                FUser = holder.User;
                FAdministrator = holder.Administrator;
                FPlace = FServices->Counts->Join(FUser);
            }
        }
    }
    FCalls[Call.Id.Stream] = state;
    QString refusal;
    const auto ticket = FServices->Pool.Queue(
        holder, [state, request](bool runs) { Run(state, *request, runs); }, refusal);
    if (!ticket) {
        FServices->Counts->Said(QStringLiteral("a call from %1 was refused: %2").arg(PeerAddress(FHooks.Peer), refusal));
        FGrpc->Finish(Call.Id, grpc::StatusCode::RESOURCE_EXHAUSTED, Utf8(refusal));
        state->Finished = true;
        return;
    }
    state->Ticket = ticket;
}

void TServedConnection::Run(const std::shared_ptr<TCallState>& State, TRequest& Request, bool Runs) {
    std::optional<std::string> reply;
    TCallStatus status;
    if (!Runs) {
        status = TCallStatus(grpc::StatusCode::UNAVAILABLE, Utf8(QStringLiteral("服务器正在停止，本次调用未执行")));
    } else if (State->Cancelled) {
        return; // its stream went before its turn
    } else {
        TWireCall call(State);
        try {
            status = Request.Run(call, reply);
        } catch (...) {
            reply.reset();
            status = TCallStatus(grpc::StatusCode::INTERNAL, Utf8(UnexpectedFailureText()));
        }
    }
    State->Post([id = State->Id, reply = std::move(reply), status](IServedConnection& c) {
        Served(c).FinishOf(id, reply, status);
    });
}

void TServedConnection::FinishOf(TGrpcCallId Id, const std::optional<std::string>& Reply,
                                 const TCallStatus& Status) {
    const std::shared_ptr<TCallState> state = Find(Id);
    if (!state || state->Finished) return;
    if (Reply && !FGrpc->Send(Id, *Reply)) return;
    state->Finished = true;
    state->LastProgress = TClock::now();
    FGrpc->Finish(Id, Status.error_code(), Status.error_message());
}

void TServedConnection::GiveUpOf(TGrpcCallId Id) {
    if (const std::shared_ptr<TCallState> state = Find(Id))
        GiveUp(*state, grpc::StatusCode::CANCELLED, "Cancelled on the server side");
}

void TServedConnection::GiveUp(TCallState& State, grpc::StatusCode Code, const std::string& Why) {
    // Its status goes at once, ahead of what of its answer waits for the peer's window, as gRPC's
    // own server cancels a call; a stream whose status the window holds back too is reset soon.
    FGrpc->Session().Drop(State.Id.Stream);
    if (!State.Finished) {
        State.Finished = true;
        State.LastProgress = TClock::now();
        FGrpc->Finish(State.Id, Code, Why);
    }
    State.ResetBy = std::min(State.ResetBy, TClock::now() + GiveUpMs);
}

void TServedConnection::Ended(TGrpcCallId Id) {
    const auto found = FCalls.find(Id.Stream);
    if (found == FCalls.end() || found->second->Id.Generation != Id.Generation) return;
    const std::shared_ptr<TCallState> state = std::move(found->second);
    FCalls.erase(found);
    std::vector<std::shared_ptr<void>> kept;
    state->Cancelled = true;
    {
        std::lock_guard lock(state->Lock);
        state->Ended = true;
        kept.swap(state->Kept);
        state->Inbox.clear();
        state->InboxBytes = 0;
    }
    state->Changed.notify_all();
    if (state->Ticket) FServices->Pool.Withdraw(state->Ticket);
}

bool TServedConnection::Tick(TTime Now) {
    // A request not yet whole that sent nothing for the stall bound is refused: a request sent a
    // byte at a time, or headers alone, hold nothing long.
    const auto stall = FServices->Counts->Bounds().RequestStallMs;
    for (const TGrpcConnection::TStalled& s : FGrpc->Stalled(Now - stall)) {
        const QString seconds = QString::number(Seconds(stall));
        FServices->Counts->Said(
            s.Held > 0 ? QStringLiteral("a request from %1 stalled with %2 bytes not yet whole for %3 s: it was refused")
                             .arg(PeerAddress(FHooks.Peer))
                             .arg(s.Held)
                             .arg(seconds)
                       : QStringLiteral("a request from %1 sent no message within %2 s of its headers: it was refused")
                             .arg(PeerAddress(FHooks.Peer), seconds));
        FGrpc->RefuseRequest(s.Id, grpc::StatusCode::RESOURCE_EXHAUSTED,
                             Utf8(QStringLiteral("请求在%1秒内没有送来其余的字节，服务器未执行它").arg(seconds)));
    }
    // A request not yet whole whose bytes come slower than its floor is refused.
    for (const TGrpcConnection::TStalled& s :
         FGrpc->Slow(Now, TCallBounds::RequestWholeMs, TCallBounds::RequestFloorBytes)) {
        const QString seconds = QString::number(Seconds(TCallBounds::RequestWholeMs));
        FServices->Counts->Said(
            s.Held > 0 ? QStringLiteral("a request from %1 came slower than %2 KB a second: it was refused")
                             .arg(PeerAddress(FHooks.Peer))
                             .arg(TCallBounds::RequestFloorBytes / 1024)
                       : QStringLiteral("a request from %1 sent no message within %2 s of its headers: it was refused")
                             .arg(PeerAddress(FHooks.Peer), seconds));
        FGrpc->RefuseRequest(s.Id, grpc::StatusCode::RESOURCE_EXHAUSTED,
                             Utf8(s.Held > 0 ? QStringLiteral("请求的字节来得慢于每秒%1 KB，服务器未执行它")
                                                   .arg(TCallBounds::RequestFloorBytes / 1024)
                                             : QStringLiteral("请求在%1秒内没有送来其余的字节，服务器未执行它").arg(seconds)));
    }
    // An answer ended by its handler that the peer takes nothing of goes.
    std::vector<int32_t> stalled;
    for (const auto& [stream, state] : FCalls)
        if ((state->Finished && Now - state->LastProgress >= FServices->Counts->Bounds().AnswerMs) ||
            Now >= state->ResetBy)
            stalled.push_back(stream);
    for (const int32_t stream : stalled)
        FGrpc->Session().Reset(stream, NGHTTP2_CANCEL);
    return FGrpc->Session().Tick(Now);
}

IServedConnection::TTime TServedConnection::NextTick() const {
    TTime next = FGrpc->Session().NextTick();
    if (const TTime earliest = FGrpc->EarliestProgress(); earliest != TTime::max())
        next = std::min(next, earliest + FServices->Counts->Bounds().RequestStallMs);
    next = std::min(next, FGrpc->NextSlow(TCallBounds::RequestWholeMs, TCallBounds::RequestFloorBytes));
    for (const auto& [stream, state] : FCalls)
        if (state->Finished)
            next = std::min({next, state->LastProgress + FServices->Counts->Bounds().AnswerMs, state->ResetBy});
    return next;
}

void TServedConnection::Close() {
    if (FClosed) return;
    FClosed = true;
    // The session's walk tells every call still open its end, and gives back what its requests held.
    FGrpc.reset();
    if (FPlace) FServices->Counts->Leave(FUser, FPlace);
}

TConnectionStanding TServedConnection::Standing() const {
    TConnectionStanding s;
    s.Streams = FGrpc ? FGrpc->Streams() : 0;
    s.HasUser = !FUser.isEmpty();
    s.User = FUser;
    s.Administrator = FAdministrator;
    if (FPlace) {
        const auto [connections, before] = FServices->Counts->Rank(FUser, FPlace);
        s.UserConnections = connections;
        s.BeyondUserBound = before >= FServices->Counts->Bounds().UserConnections;
    }
    return s;
}

} // namespace

TCallBounds TCallBounds::Of(int64_t MessageBytes, std::chrono::milliseconds Stall, std::chrono::milliseconds Answer) {
    TCallBounds b;
    b.ConnectionBytes = 2 * MessageBytes;
    b.AddressBytes = 4 * MessageBytes;
    b.ServerBytes = 6 * MessageBytes;
    b.StallMs = Stall;
    b.AnswerMs = Answer;
    return b;
}

QString TCallCounts::Hold(const QString& Group, int64_t& Held, int64_t Bytes) {
    std::lock_guard lock(FLock);
    int64_t& address = FAddressBytes[Group];
    if (Bytes > 0) {
        if (Held + Bytes > FBounds.ConnectionBytes)
            return QStringLiteral("连接上未完整的请求已超过%1字节，本次请求未执行").arg(FBounds.ConnectionBytes);
        if (address + Bytes > FBounds.AddressBytes)
            return QStringLiteral("来自同一地址的未完整的请求已超过%1字节，本次请求未执行").arg(FBounds.AddressBytes);
        if (FBytes + Bytes > FBounds.ServerBytes)
            return QStringLiteral("服务器上未完整的请求已超过%1字节，本次请求未执行").arg(FBounds.ServerBytes);
    }
    Held += Bytes;
    address += Bytes;
    FBytes += Bytes;
    if (address == 0) FAddressBytes.erase(Group);
    return {};
}

void TCallCounts::Said(const QString& Line) {
    int leftOut = 0;
    {
        std::lock_guard lock(FLock);
        const auto now = TClock::now();
        if (FLogAt != TClock::time_point())
            FLogTokens = std::min(LogBurst, FLogTokens + LogRate * Seconds(now - FLogAt));
        FLogAt = now;
        if (FLogTokens < 1) {
            ++FLeftOut;
            return;
        }
        FLogTokens -= 1;
        leftOut = std::exchange(FLeftOut, 0);
    }
    Log(leftOut == 0 ? Line
                     : Line + QStringLiteral(" (%1 lines of the same kind before it were left out)").arg(leftOut));
}

int64_t TCallCounts::Unfinished() const {
    std::lock_guard lock(FLock);
    return FBytes;
}

uint64_t TCallCounts::Join(const QString& User) {
    std::lock_guard lock(FLock);
    FUsers[User].insert(++FLastPlace);
    return FLastPlace;
}

void TCallCounts::Leave(const QString& User, uint64_t Place) {
    std::lock_guard lock(FLock);
    const auto found = FUsers.find(User);
    if (found == FUsers.end()) return;
    found->second.erase(Place);
    if (found->second.empty()) FUsers.erase(found);
}

std::pair<int, int> TCallCounts::Rank(const QString& User, uint64_t Place) const {
    std::lock_guard lock(FLock);
    const auto found = FUsers.find(User);
    if (found == FUsers.end()) return {0, 0};
    return {int(found->second.size()), int(std::distance(found->second.begin(), found->second.lower_bound(Place)))};
}

TConnectionMaker CallsMaker(std::shared_ptr<TCallServices> Services) {
    auto methods = std::make_shared<const TMethods>(MethodsOf(Services->Book, Services->File));
    return [services = std::move(Services), methods](const TConnectionHooks& hooks) -> std::unique_ptr<IServedConnection> {
        return std::make_unique<TServedConnection>(services, methods, hooks);
    };
}

} // namespace kv
