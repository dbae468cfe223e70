// The calls of one connection over gRPC's wire: the methods of the two services, each stream
// counted in the server's table, and each call's state shared by the connection's loop and the
// worker that runs it.
#include "bookserver/Bookd.Calls.h"

#include "accountbook/AccountBookSchema.h"
#include "accountbook/velm.DbxWire.h"
#include "bookserver/Bookd.BookService.h"
#include "bookserver/Bookd.Failures.h"
#include "bookserver/Bookd.FileService.h"
#include "bookserver/Bookd.LoginLimit.h"
#include "bookserver/Bookd.ServedBook.h"
#include "bookserver/Bookd.ServedCall.h"
#include "bookserver/Bookd.ServerState.h"

#include <QByteArray>

#include <nghttp2/nghttp2.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace kv {

namespace {

std::string Utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// A request parsed, to be run on a worker. Reply: the unary answer's message (none when it
// streams its answer, or failed); Rest: the rest of a streamed answer, when it has one.
struct TRequest {
    virtual ~TRequest() = default;
    std::string Session; // the session it names (empty: none)
    bool Login = false;  // a login to a book
    bool AdministratorLogin = false; // of it: in the name of the built-in Administrator, in any case
    virtual TCallStatus Run(TServedCall& Call, std::optional<std::string>& Reply,
                            std::unique_ptr<TAnswerRest>& Rest) = 0;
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
    // Of a streamed request: the session its first message names (empty: none).
    std::function<std::string(const std::string& Message)> FirstSession;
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
        if constexpr (std::is_same_v<TService, TBookService> &&
                      std::is_same_v<decltype(request->Q), dbx::OpenSessionRequest>) {
            request->Login = true;
            request->AdministratorLogin =
                QString::fromStdString(request->Q.username())
                    .compare(QLatin1String(BuiltInUserName), Qt::CaseInsensitive) == 0;
        }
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
        TCallStatus Run(TServedCall& call, std::optional<std::string>& reply, std::unique_ptr<TAnswerRest>&) override {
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

// The status of a streamed answer's handler, its rest (if any) in Rest.
TCallStatus Taken(TStreamedAnswer Answer, std::unique_ptr<TAnswerRest>& Rest) {
    Rest = std::move(Answer.Rest);
    return Answer.Status;
}

template <class TService, class TReq, class TAnswer>
TMethod Streamed(TService& service,
                 TStreamedAnswer (TService::*method)(TServedCall*, const TReq*, TServedWriter<TAnswer>*)) {
    struct TMany final : TRequest {
        TService* S = nullptr;
        decltype(method) M = nullptr;
        TReq Q;
        TCallStatus Run(TServedCall& call, std::optional<std::string>&, std::unique_ptr<TAnswerRest>& rest) override {
            TServedWriter<TAnswer> answers(call);
            return Taken((S->*M)(&call, &Q, &answers), rest);
        }
    };
    return ParsedBy<TMany>(service, method);
}

TMethod Upload(TBookService& service) {
    struct TUpload final : TRequest {
        TBookService* S = nullptr;
        TCallStatus Run(TServedCall& call, std::optional<std::string>&, std::unique_ptr<TAnswerRest>& rest) override {
            TServedStream<dbx::UploadDown, dbx::UploadUp> stream(call);
            return Taken(S->UploadAnnex(&call, &stream), rest);
        }
    };
    TMethod m;
    m.Streamed = true;
    m.FirstSession = [](const std::string& message) {
        dbx::UploadUp up;
        return up.ParseFromString(message) && up.has_head() ? up.head().sessioniidstr() : std::string();
    };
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
class TWireCall;

// The rest of a streamed answer between its turns, with the call it writes to.
struct TParked {
    std::unique_ptr<TWireCall> Call;
    std::unique_ptr<TAnswerRest> Rest; // last: it goes before its call
};

// A call handed over, shared by its connection's loop and the worker that runs it.
struct TCallState {
    TGrpcCallId Id;
    QString Peer;
    std::map<std::string, std::string> Metadata;
    std::optional<TClock::time_point> Deadline;
    std::function<void(std::function<void(IServedConnection&)>)> Post;
    std::function<void()> LoggedIn;
    std::shared_ptr<TCallServices> Services;

    // Its stream in the server's table, ended by the last of its holders: its stream while open,
    // and its task once queued (the worker when it ran, the loop when it was withdrawn).
    std::shared_ptr<TStreamTable> Streams;
    TStreamId Counted;
    std::atomic<int> Holders{1};
    void Let() {
        if (Holders.fetch_sub(1) == 1) Streams->End(Counted);
    }

    std::atomic<bool> Cancelled{false};
    std::mutex Lock;
    // Tells the call it ends (the loop then wakes its rest, if it waits). True the first time.
    bool Cancel() { return !Cancelled.exchange(true); }
    bool Ended = false;          // under Lock: its stream closed
    size_t Posted = 0;           // under Lock: bytes of its answer posted and not yet framed
    std::deque<std::string> Inbox; // under Lock: an upload's messages not yet read
    int64_t InboxBytes = 0;        // under Lock
    bool RequestEnded = false;     // under Lock
    std::vector<std::shared_ptr<void>> Kept; // under Lock: until Ended
    // Under Lock: the rest of its answer, waiting on no thread for its peer (or its call's end)
    // for its next turn.
    TParked Parked;
    bool WantsMessage = false; // under Lock: its rest found no message of the request yet
    // Under Lock: whether a rest that stopped waits for its peer: more than ResumeBytes of its
    // answer wait to be framed, or it waits for the request's next message, and the call goes on.
    bool Waits() const {
        return (Posted > TCallBounds::ResumeBytes || (WantsMessage && Inbox.empty() && !RequestEnded)) && !Ended &&
               !Cancelled;
    }

    // The loop's alone.
    TWorkHolder Holder; // its line (its later turns'), once its request named whose it is
    TWorkPool::TTicket Ticket = 0;
    bool Finished = false; // its status was given to the wire
    bool Named = false;    // its request showed whose it is
    const TMethod* Method = nullptr;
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
    void TryCancel(const TCallStatus& Why) override;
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
    void LoggedIn(const std::string& Session) override;
    bool Write(const google::protobuf::MessageLite& Message, std::shared_ptr<void> Kept = nullptr) override;
    bool Full() const override {
        std::lock_guard lock(S->Lock);
        return S->Posted > TCallBounds::WriteAheadBytes;
    }
    bool TryRead(google::protobuf::MessageLite& Message, bool& Ended) override;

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
    void PeerEnded() override { FGrpc->Session().PeerEnded(); }
    void Close() override;
    TConnectionStanding Standing() const override { return FServices->Streams->Standing(FId); }

    // Posted by a call's worker.
    void SendOf(TGrpcCallId Id, std::string&& Framed, std::shared_ptr<void> Kept);
    void FinishOf(TGrpcCallId Id, const std::optional<std::string>& Reply, const TCallStatus& Status);
    void GiveUpOf(TGrpcCallId Id, const TCallStatus& Why);

private:
    // A stream reset this long after its call was given up, if its status did not go.
    static constexpr std::chrono::milliseconds GiveUpMs{1000};
    TStreamId Counted(TGrpcCallId Id) const { return TStreamId{FId, Id.Stream}; }
    void GiveUp(const std::shared_ptr<TCallState>& State, grpc::StatusCode Code, const std::string& Why);
    // The rest of the call's answer, when it waits and its peer took enough of it (or its call
    // ended), has its next turn queued.
    void Wake(const std::shared_ptr<TCallState>& State);
    std::shared_ptr<TCallState> Find(TGrpcCallId Id) const;
    void Called(TGrpcCall& Call);
    // Whose the request of a call is: the connection becomes the user's of the live session it
    // names, and the request is named to the table; false, with Refusal, when the table refuses.
    bool Whose(TCallState& State, const std::string& Session, bool AdministratorLogin, TWorkHolder& Holder,
               QString& Refusal);
    void Ended(TGrpcCallId Id, bool Handed);
    void Refused(const QString& What, const QString& Refusal);
    // The worker's task of a call.
    static void Run(const std::shared_ptr<TCallState>& State, TRequest& Request, bool Runs);
    // Turns of the rest of a call's answer on this worker, until it ends or waits for its peer
    // (parked in State).
    static void Turns(const std::shared_ptr<TCallState>& State, TParked Parked);
    // The call's status posted, and its work let go (the stream's end, if it closed).
    static void Ends(const std::shared_ptr<TCallState>& State, const TCallStatus& Status,
                     std::optional<std::string> Reply = std::nullopt);

    const std::shared_ptr<TCallServices> FServices;
    const std::shared_ptr<const TMethods> FMethods;
    TConnectionHooks FHooks;
    const TConnectionId FId; // in the server's table of streams
    std::map<int32_t, std::shared_ptr<TCallState>> FCalls; // handed over, by stream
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

// The connection becomes the user's of the live session Session (his in Holder): nothing
// changes when it names none that lives; false, with Refusal, when the table refuses. Under
// the sessions' lock, so that the session cannot end between the look and the adoption
// (an end tells the table under that lock).
bool Carries(TCallServices& Services, TConnectionId Connection, const std::string& Session,
             TWorkHolder& Holder, QString& Refusal) {
    TBookServer::TImpl& server = Services.Server;
    const QString id = QString::fromStdString(Session);
    std::lock_guard lock(server.SessionsLock);
    const auto* found = server.Sessions.Find(id);
    if (!found || !found->Book) return true;
    Holder.User = TBookServer::TImpl::HolderOf(*found->Book, found->User.IID);
    Holder.Administrator = found->User.IID == AdministratorIID;
    return Services.Streams->Adopt(Connection, Holder.User, Holder.Administrator, id, Refusal);
}

// What a new connection of the address may take of the Administrator's room before a login.
TBeforeLogin BeforeLogin(TCallServices& Services, const QString& Group) {
    bool any = false;
    if (Services.Server.Logins.KnownAddress(QLatin1String(BuiltInUserName), Group, any))
        return TBeforeLogin::HisAddress;
    return any ? TBeforeLogin::None : TBeforeLogin::HisLogin;
}

void TWireCall::LoggedIn(const std::string& Session) {
    // The connection is the user's before the login's answer goes: its login's place in the
    // Administrator's room is then his, or given up.
    TWorkHolder holder;
    QString refusal;
    if (!Carries(*S->Services, S->Counted.Connection, Session, holder, refusal))
        S->Services->Log->Said(QStringLiteral("a login's connection from %1 stays nobody's: %2")
                                   .arg(PeerAddress(S->Peer), refusal));
    if (S->LoggedIn) S->LoggedIn();
}

void TWireCall::TryCancel(const TCallStatus& Why) {
    if (!S->Cancel()) return;
    S->Post([id = S->Id, Why](IServedConnection& c) { Served(c).GiveUpOf(id, Why); });
}

bool TWireCall::Write(const google::protobuf::MessageLite& Message, std::shared_ptr<void> Kept) {
    if (IsCancelled()) return false;
    std::string bytes;
    if (!GrpcFramed(Message, bytes)) return false;
    const size_t framed = bytes.size();
    {
        std::lock_guard lock(S->Lock);
        // A rest writes only while its call is not Full: the bytes of an answer waiting for its
        // peer stay within a turn's bound and a message.
        Q_ASSERT(S->Posted <= TCallBounds::WriteAheadBytes);
        if (S->Ended || S->Posted > TCallBounds::WriteAheadBytes) return false;
        S->Posted += framed;
    }
    S->Post([id = S->Id, bytes = std::move(bytes), kept = std::move(Kept)](IServedConnection& c) mutable {
        Served(c).SendOf(id, std::move(bytes), std::move(kept));
    });
    return true;
}

bool TWireCall::TryRead(google::protobuf::MessageLite& Message, bool& Ended) {
    std::string bytes;
    {
        std::lock_guard lock(S->Lock);
        Ended = S->Ended || IsCancelled() || (S->Inbox.empty() && S->RequestEnded);
        if (Ended) return false;
        S->WantsMessage = S->Inbox.empty();
        if (S->WantsMessage) return false;
        bytes = std::move(S->Inbox.front());
        S->Inbox.pop_front();
        S->InboxBytes -= int64_t(bytes.size());
    }
    Ended = !Message.ParseFromString(bytes);
    return !Ended;
}

TServedConnection::TServedConnection(std::shared_ptr<TCallServices> Services,
                                     std::shared_ptr<const TMethods> Methods, const TConnectionHooks& Hooks)
    : FServices(std::move(Services)), FMethods(std::move(Methods)), FHooks(Hooks),
      FId(FServices->Streams->Open(Hooks.Group, BeforeLogin(*FServices, Hooks.Group), [post = Hooks.Post] {
          // Its user or its streams changed on another thread: its loop looks at its clocks and
          // tells the front where it stands.
          if (post) post([](IServedConnection&) {});
      })) {
    TStreamTable& streams = *FServices->Streams;
    TGrpcConnection::THandlers h;
    h.Begins = [this, &streams](TGrpcCallId id) {
        QString refusal;
        if (streams.Begin(Counted(id), TClock::now(), refusal)) return std::string();
        Refused(QStringLiteral("a stream"), refusal);
        return Utf8(refusal);
    };
    h.Method = [this](std::string_view path, bool& streamed) {
        const auto found = FMethods->find(path);
        if (found == FMethods->end()) return false;
        streamed = found->second.Streamed;
        return true;
    };
    h.Called = [this](TGrpcCall& call) { Called(call); };
    h.Message = [this](TGrpcCallId id, std::string& message) {
        const std::shared_ptr<TCallState> state = Find(id);
        if (!state || state->Finished) return;
        if (!state->Named) {
            // A streamed request shows whose it is by its first message.
            TWorkHolder holder;
            QString refusal;
            const std::string session = state->Method->FirstSession ? state->Method->FirstSession(message) : std::string();
            if (!Whose(*state, session, false, holder, refusal)) {
                Refused(QStringLiteral("a call"), refusal);
                state->Cancel();
                GiveUp(state, grpc::StatusCode::RESOURCE_EXHAUSTED, Utf8(refusal));
                return;
            }
            // Its later turns go in its user's line.
            state->Holder = holder;
        }
        bool beyond;
        {
            std::lock_guard lock(state->Lock);
            state->InboxBytes += int64_t(message.size());
            beyond = state->InboxBytes > TCallBounds::InboxBytes;
            if (!beyond) state->Inbox.push_back(std::move(message));
        }
        Wake(state);
        if (beyond) {
            state->Cancel();
            GiveUp(state, grpc::StatusCode::RESOURCE_EXHAUSTED,
                   Utf8(QStringLiteral("上传的消息未被读取的已超过%1字节").arg(TCallBounds::InboxBytes)));
        }
    };
    h.RequestEnded = [this](TGrpcCallId id) {
        if (const std::shared_ptr<TCallState> state = Find(id)) {
            {
                std::lock_guard lock(state->Lock);
                state->RequestEnded = true;
            }
            Wake(state);
        }
    };
    h.Received = [this, &streams](TGrpcCallId id, size_t bytes) {
        streams.Received(Counted(id), int64_t(bytes), TClock::now());
    };
    h.Whole = [this, &streams](TGrpcCallId id) { streams.Whole(Counted(id)); };
    h.Refused = [this, &streams](TGrpcCallId id) { streams.AnswerFinished(Counted(id), TClock::now()); };
    h.Progress = [this, &streams](TGrpcCallId id, size_t bytes) {
        Earn();
        streams.AnswerSent(Counted(id), int64_t(bytes), TClock::now());
        if (const std::shared_ptr<TCallState> state = Find(id)) {
            {
                std::lock_guard lock(state->Lock);
                state->Posted -= std::min(state->Posted, bytes);
            }
            Wake(state);
        }
    };
    h.Ended = [this](TGrpcCallId id, bool handed) { Ended(id, handed); };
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
    // A request's bytes, announced by its message's prefix, and as they come.
    const auto bound = [this](bool admitted, const QString& refusal) {
        if (admitted) return std::string();
        Refused(QStringLiteral("a request"), refusal);
        return Utf8(refusal);
    };
    h.Admit = [this, &streams, bound](TGrpcCallId id, int64_t bytes) {
        QString refusal;
        return bound(streams.Admit(Counted(id), bytes, refusal), refusal);
    };
    h.Hold = [this, &streams, bound](TGrpcCallId id, int64_t bytes) {
        if (bytes < 0) {
            streams.LetGo(Counted(id), -bytes);
            return std::string();
        }
        QString refusal;
        return bound(streams.Hold(Counted(id), bytes, refusal), refusal);
    };
    FGrpc = std::make_unique<TGrpcConnection>(std::move(h), FServices->Grpc, FServices->Http2, TClock::now());
}

void TServedConnection::Refused(const QString& What, const QString& Refusal) {
    FServices->Log->Said(QStringLiteral("%1 from %2 was refused: %3").arg(What, PeerAddress(FHooks.Peer), Refusal));
}

std::shared_ptr<TCallState> TServedConnection::Find(TGrpcCallId Id) const {
    const auto found = FCalls.find(Id.Stream);
    if (found == FCalls.end() || found->second->Id.Generation != Id.Generation) return nullptr;
    return found->second;
}

bool TServedConnection::Whose(TCallState& State, const std::string& Session, bool AdministratorLogin,
                              TWorkHolder& Holder, QString& Refusal) {
    State.Named = true;
    TClaim claim = AdministratorLogin ? TClaim::HisLogin : TClaim::Nobody;
    if (!Session.empty()) {
        if (!Carries(*FServices, FId, Session, Holder, Refusal)) return false;
        claim = Holder.Administrator ? TClaim::His : TClaim::Session;
    }
    return FServices->Streams->Named(Counted(State.Id), claim, Refusal);
}

void TServedConnection::Called(TGrpcCall& Call) {
    Earn();
    const TMethod& method = FMethods->at(Call.Path);
    std::shared_ptr<TRequest> request = method.Parse(Call.Message);
    Call.Message.clear();
    Call.Message.shrink_to_fit();
    if (!request) {
        // The table first: the stream may close as its status goes.
        FServices->Streams->AnswerFinished(Counted(Call.Id), TClock::now());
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
    state->Services = FServices;
    state->Streams = FServices->Streams;
    state->Counted = Counted(Call.Id);
    state->Method = &method;
    FCalls[Call.Id.Stream] = state;
    // Its line: the user of the session it names (the Administrator's of a book's Administrator),
    // nobody's otherwise; a streamed request is named by its first message, in nobody's line.
    TWorkHolder holder;
    QString refusal;
    if (!method.Streamed && !Whose(*state, request->Session, request->AdministratorLogin, holder, refusal)) {
        Refused(QStringLiteral("a call"), refusal);
        GiveUp(state, grpc::StatusCode::RESOURCE_EXHAUSTED, Utf8(refusal));
        return;
    }
    state->Holder = holder;
    state->Holders = 2;
    const auto ticket = FServices->Pool.Queue(
        holder, [state, request](bool runs) { Run(state, *request, runs); }, refusal);
    if (!ticket) {
        state->Holders = 1;
        Refused(QStringLiteral("a call"), refusal);
        GiveUp(state, grpc::StatusCode::RESOURCE_EXHAUSTED, Utf8(refusal));
        return;
    }
    state->Ticket = ticket;
}

void TServedConnection::Run(const std::shared_ptr<TCallState>& State, TRequest& Request, bool Runs) {
    if (!Runs) return Ends(State, TCallStatus(grpc::StatusCode::UNAVAILABLE, Utf8(StoppingText())));
    if (State->Cancelled) return State->Let(); // its stream went before its turn
    std::optional<std::string> reply;
    TCallStatus status;
    TParked parked;
    parked.Call = std::make_unique<TWireCall>(State);
    try {
        status = Request.Run(*parked.Call, reply, parked.Rest);
    } catch (...) {
        reply.reset();
        parked.Rest.reset();
        status = TCallStatus(grpc::StatusCode::INTERNAL, Utf8(UnexpectedFailureText()));
    }
    // A login that did not make the Administrator's session (it failed, was told to wait, or was
    // another's) gives up his room before its answer goes, whether or not its peer takes it.
    if (Request.Login) State->Streams->LeaveRoom(State->Counted);
    if (parked.Rest) return Turns(State, std::move(parked));
    parked = TParked();
    Ends(State, status, std::move(reply));
}

void TServedConnection::Turns(const std::shared_ptr<TCallState>& State, TParked Parked) {
    for (;;) {
        std::optional<TCallStatus> status;
        try {
            status = Parked.Rest->More(*Parked.Call);
        } catch (...) {
            status = TCallStatus(grpc::StatusCode::INTERNAL, Utf8(UnexpectedFailureText()));
        }
        if (status) {
            Parked = TParked(); // what it holds goes here, on a worker
            return Ends(State, *status);
        }
        // It waits for its peer on no thread, unless the peer took enough meanwhile or the call
        // ended: the loop sees it parked when either comes (both under the lock).
        std::lock_guard lock(State->Lock);
        if (State->Waits()) {
            State->Parked = std::move(Parked);
            return;
        }
    }
}

void TServedConnection::Ends(const std::shared_ptr<TCallState>& State, const TCallStatus& Status,
                             std::optional<std::string> Reply) {
    State->Post([id = State->Id, reply = std::move(Reply), Status](IServedConnection& c) {
        Served(c).FinishOf(id, reply, Status);
    });
    State->Let();
}

void TServedConnection::Wake(const std::shared_ptr<TCallState>& State) {
    auto parked = std::make_shared<TParked>();
    {
        std::lock_guard lock(State->Lock);
        if (!State->Parked.Rest || State->Waits()) return;
        *parked = std::move(State->Parked);
    }
    const auto stopped = [State, parked] {
        *parked = TParked();
        Ends(State, TCallStatus(grpc::StatusCode::UNAVAILABLE, Utf8(StoppingText())));
    };
    // A turn of a call admitted already: never refused while the pool runs.
    if (!FServices->Pool.Resume(State->Holder, [State, parked, stopped](bool runs) {
            if (runs)
                Turns(State, std::move(*parked));
            else
                stopped();
        }))
        stopped();
}

void TServedConnection::SendOf(TGrpcCallId Id, std::string&& Framed, std::shared_ptr<void> Kept) {
    const auto bytes = int64_t(Framed.size());
    // Its stream may close as the bytes go (a peer that ended resets an answer its window holds
    // back): the table is told only of a call still open.
    if (FGrpc->SendFramed(Id, std::move(Framed), std::move(Kept)) && Find(Id))
        FServices->Streams->AnswerQueued(Counted(Id), bytes, TClock::now());
}

void TServedConnection::FinishOf(TGrpcCallId Id, const std::optional<std::string>& Reply,
                                 const TCallStatus& Status) {
    const std::shared_ptr<TCallState> state = Find(Id);
    if (!state || state->Finished) return;
    if (Reply) {
        // As in SendOf: a stream that closed as its answer went has ended its call here.
        if (!FGrpc->Send(Id, *Reply) || !Find(Id)) return;
        FServices->Streams->AnswerQueued(Counted(Id), int64_t(Reply->size()) + 5, TClock::now());
    }
    state->Finished = true;
    FServices->Streams->AnswerFinished(Counted(Id), TClock::now());
    FGrpc->Finish(Id, Status.error_code(), Status.error_message());
}

void TServedConnection::GiveUpOf(TGrpcCallId Id, const TCallStatus& Why) {
    if (const std::shared_ptr<TCallState> state = Find(Id)) GiveUp(state, Why.error_code(), Why.error_message());
}

void TServedConnection::GiveUp(const std::shared_ptr<TCallState>& State, grpc::StatusCode Code,
                               const std::string& Why) {
    // Its status goes at once, ahead of what of its answer waits for the peer's window, as gRPC's
    // own server cancels a call; a stream whose status the window holds back too is reset soon.
    FGrpc->Session().Drop(State->Id.Stream);
    if (!State->Finished) {
        State->Finished = true;
        FServices->Streams->AnswerFinished(Counted(State->Id), TClock::now());
        FGrpc->Finish(State->Id, Code, Why);
    }
    State->ResetBy = std::min(State->ResetBy, TClock::now() + GiveUpMs);
    Wake(State);
}

void TServedConnection::Ended(TGrpcCallId Id, bool Handed) {
    FServices->Streams->Closed(Counted(Id));
    const auto found = Handed ? FCalls.find(Id.Stream) : FCalls.end();
    if (found == FCalls.end() || found->second->Id.Generation != Id.Generation) {
        FServices->Streams->End(Counted(Id)); // no call's work holds it
        return;
    }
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
    Wake(state);
    if (state->Ticket && FServices->Pool.Withdraw(state->Ticket)) state->Let(); // its task never runs
    state->Let();
}

bool TServedConnection::Tick(TTime Now) {
    // The streams whose clocks ran out (the table's): a request not yet whole is refused with
    // its cause; a call under way is given up; an answer that its peer takes nothing of goes.
    for (const TStreamTable::TDue& due : FServices->Streams->Due(FId, Now)) {
        Refused(QStringLiteral("a stream"), due.Cause);
        const std::optional<TGrpcCallId> id = FGrpc->Current(due.Id.Stream);
        if (!id) continue;
        if (const std::shared_ptr<TCallState> state = Find(*id)) {
            state->Cancel();
            if (state->Finished)
                FGrpc->Session().Reset(due.Id.Stream, NGHTTP2_CANCEL);
            else
                GiveUp(state, grpc::StatusCode::RESOURCE_EXHAUSTED, Utf8(due.Cause));
        } else if (!FGrpc->RefuseRequest(*id, grpc::StatusCode::RESOURCE_EXHAUSTED, Utf8(due.Cause))) {
            FGrpc->Session().Reset(due.Id.Stream, NGHTTP2_CANCEL);
        }
    }
    // A call given up whose status its peer's window still holds back.
    std::vector<int32_t> stalled;
    for (const auto& [stream, state] : FCalls)
        if (Now >= state->ResetBy) stalled.push_back(stream);
    for (const int32_t stream : stalled)
        FGrpc->Session().Reset(stream, NGHTTP2_CANCEL);
    return FGrpc->Session().Tick(Now);
}

IServedConnection::TTime TServedConnection::NextTick() const {
    TTime next = std::min(FGrpc->Session().NextTick(), FServices->Streams->NextDue(FId));
    for (const auto& [stream, state] : FCalls)
        next = std::min(next, state->ResetBy);
    return next;
}

void TServedConnection::Close() {
    if (FClosed) return;
    FClosed = true;
    // The session's walk tells every stream still open its end, and gives back what its requests held.
    FGrpc.reset();
    FServices->Streams->Close(FId);
}

} // namespace

void TCallLog::Said(const QString& Line) {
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

TConnectionMaker CallsMaker(std::shared_ptr<TCallServices> Services) {
    auto methods = std::make_shared<const TMethods>(MethodsOf(Services->Book, Services->File));
    {
        // A connection is its user's while it carries a live session of his: the end of that
        // session is told the table in the step that ends it.
        std::lock_guard lock(Services->Server.SessionsLock);
        Services->Server.Sessions.Ended = [streams = Services->Streams](const QString& id) {
            streams->SessionEnded(id);
        };
    }
    return [services = std::move(Services), methods](const TConnectionHooks& hooks) -> std::unique_ptr<IServedConnection> {
        return std::make_unique<TServedConnection>(services, methods, hooks);
    };
}

} // namespace kv
