// The counts of the streams and calls of zezer-bookd's connections, the connections handed to
// gRPC by the number of its end, and the interceptor that counts each call and ends an answer
// its peer takes nothing of.
#include "bookserver/Bookd.ConnectionCalls.h"

#include "bookserver/Bookd.Failures.h"

#include <grpc/grpc.h>
#include <grpcpp/resource_quota.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <thread>
#include <unordered_map>
#include <vector>

namespace kv {

namespace {

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now().time_since_epoch()).count();
}

std::mutex HandedLock;
struct THanded {
    std::string Peer;
    std::shared_ptr<TConnectionStreams> Streams;
};
std::unordered_map<int, THanded> Handed;

// The number of gRPC's end in its peer text ("fd:12"); -1 for another text.
int FdOf(const std::string& peer) {
    if (peer.rfind("fd:", 0) != 0) return -1;
    return std::atoi(peer.c_str() + 3);
}

// The methods whose call passes a session's check before it can end well.
bool IsSessionMethod(const char* method) {
    if (!method) return false;
    static const char* const Sessions[] = {"/Noop",           "/ExecuteBatchSql",    "/ExecuteQuerySql",
                                           "/ExecuteEffectSql", "/ExecuteOneValueSql", "/ExecuteValueSql",
                                           "/ExecuteColArrySql", "/Query_SessionUserIID", "/DownloadDb",
                                           "/DownloadAnnex",    "/ChangePassword"};
    const char* name = std::strrchr(method, '/');
    if (!name) return false;
    return std::any_of(std::begin(Sessions), std::end(Sessions),
                       [&](const char* s) { return std::strcmp(name, s) == 0; });
}

} // namespace

TStreamBounds TStreamBounds::Of(int ServerCalls, int Connection) {
    TStreamBounds b;
    b.Connection = Connection;
    // A shop's programs may all come from one address (its router's): a user's and a session's
    // counts bound their calls, not the address.
    b.SessionServer = ServerCalls;
    b.SessionAddress = ServerCalls;
    b.NobodyServer = std::max(128, ServerCalls / 2);
    b.NobodyAddress = std::min(ShopStreams, b.NobodyServer);
    return b;
}

int GrpcThreads(const TStreamBounds& Bounds, int Others) {
    return Bounds.SessionServer + Bounds.NobodyServer + Others + 2 * int(std::max(1u, std::thread::hardware_concurrency()));
}

void LimitGrpcThreads(grpc::ServerBuilder& Builder, const TStreamBounds& Bounds, int Others) {
    grpc::ResourceQuota quota("zezer-bookd");
    quota.SetMaxThreads(GrpcThreads(Bounds, Others));
    Builder.SetResourceQuota(quota);
}

void TStreamCounts::DetachWakes() {
    std::lock_guard lock(FLock);
    FDetached = true;
    FWaiting.clear();
}

bool TStreamCounts::KnownAddress(const QString& group) const {
    std::lock_guard lock(FLock);
    const auto at = FKnown.find(group);
    return at != FKnown.end() && NowMs() - at->second < 24 * 3600 * 1000;
}

void TStreamCounts::Move(TConnectionStreams& c, int delta) {
    if (delta == 0) return;
    TPool& pool = c.FCountedAsSession ? FSessions : FNobody;
    pool.Server += delta;
    if ((pool.ByAddress[c.FGroup] += delta) == 0) pool.ByAddress.erase(c.FGroup);
    c.FCounted += delta;
    auto& nobody = FNobodyOf[c.FGroup];
    if (!c.FCountedAsSession && c.FCounted > 0)
        nobody.insert(&c);
    else
        nobody.erase(&c);
    if (nobody.empty()) FNobodyOf.erase(c.FGroup);
    if (delta < 0 && !FWaiting.empty()) {
        for (const int fd : FWaiting) {
            const uint64_t one = 1;
            (void)!::write(fd, &one, sizeof one);
        }
        FWaiting.clear();
    }
}

void TStreamCounts::MakeRoom(const QString& group, int holds) {
    if (FGivingWay > 0 || FDetached) return;
    const std::set<TConnectionStreams*>* most = nullptr;
    int mostHolds = holds + 1;
    for (const auto& [g, connections] : FNobodyOf) {
        const auto at = FNobody.ByAddress.find(g);
        const int n = at == FNobody.ByAddress.end() ? 0 : at->second;
        if (g != group && n > mostHolds) {
            most = &connections;
            mostHolds = n;
        }
    }
    if (!most) return;
    TConnectionStreams* way = nullptr;
    for (TConnectionStreams* c : *most)
        if (!c->FGivesWay && !c->FClosed && c->FWakeFd >= 0 && (!way || c->FCounted > way->FCounted)) way = c;
    if (!way) return;
    way->FGivesWay = true;
    ++FGivingWay;
    const uint64_t one = 1;
    (void)!::write(way->FWakeFd, &one, sizeof one);
}

TConnectionStreams::TConnectionStreams(std::shared_ptr<TStreamCounts> Counts, const QString& Group, int WakeFd)
    : FCounts(std::move(Counts)), FGroup(Group), FWakeFd(WakeFd), FLastTakenMs(NowMs()) {}

TConnectionStreams::~TConnectionStreams() {
    std::lock_guard lock(FCounts->FLock);
    FCounts->Move(*this, -FCounted);
    if (FGivesWay && !FClosed) --FCounts->FGivingWay;
}

int TConnectionStreams::Held() const {
    const int calls = FStarted - FEnded;
    return std::max(0, FClosed ? calls : std::max(FOpened - FRefused - FEnded, calls));
}

void TConnectionStreams::Recount() {
    if (FSession != FCountedAsSession) {
        // Its streams move from nobody's pool to the sessions'.
        FCounts->Move(*this, -FCounted);
        FCountedAsSession = FSession;
    }
    FCounts->Move(*this, Held() - FCounted);
}

bool TConnectionStreams::TryOpen() {
    std::lock_guard lock(FCounts->FLock);
    TStreamCounts& counts = *FCounts;
    const TStreamBounds& b = counts.FBounds;
    const TStreamCounts::TPool& pool = FSession ? counts.FSessions : counts.FNobody;
    const auto at = pool.ByAddress.find(FGroup);
    const int address = at == pool.ByAddress.end() ? 0 : at->second;
    // The new stream's room: what this connection counts already is in its pool's counts.
    const bool room = Held() + 1 <= b.Connection &&
                      address + 1 <= (FSession ? b.SessionAddress : b.NobodyAddress) &&
                      pool.Server + 1 <= (FSession ? b.SessionServer : b.NobodyServer);
    if (!room) {
        if (!counts.FDetached && FWakeFd >= 0) counts.FWaiting.insert(FWakeFd);
        // A stranger's streams give way to an address that holds fewer of nobody's pool.
        if (!FSession && Held() + 1 <= b.Connection && address + 1 <= b.NobodyAddress) counts.MakeRoom(FGroup, address);
        return false;
    }
    ++FOpened;
    Recount();
    return true;
}

void TConnectionStreams::ServerRefused() {
    std::lock_guard lock(FCounts->FLock);
    ++FRefused;
    Recount();
}

void TConnectionStreams::Close() {
    std::lock_guard lock(FCounts->FLock);
    if (FGivesWay && !FClosed) --FCounts->FGivingWay;
    FClosed = true;
    FWakeFd = -1;
    Recount();
}

void TConnectionStreams::Took() {
    FLastTakenMs = NowMs();
}

void TConnectionStreams::CallStarted() {
    std::lock_guard lock(FCounts->FLock);
    ++FStarted;
    Recount();
}

void TConnectionStreams::CallEnded() {
    std::lock_guard lock(FCounts->FLock);
    ++FEnded;
    Recount();
}

void TConnectionStreams::SessionSeen() {
    std::lock_guard lock(FCounts->FLock);
    if (FSession) return;
    FSession = true;
    Recount();
}

void TConnectionStreams::LoggedIn() {
    std::lock_guard lock(FCounts->FLock);
    auto& known = FCounts->FKnown;
    if (known.size() >= TStreamCounts::KnownAddresses && !known.contains(FGroup))
        known.erase(std::min_element(known.begin(), known.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; }));
    known[FGroup] = NowMs();
}

bool TConnectionStreams::HasSession() const {
    std::lock_guard lock(FCounts->FLock);
    return FSession;
}

bool TConnectionStreams::IsIdle() const {
    std::lock_guard lock(FCounts->FLock);
    return !FSession && Held() == 0;
}

void HandOverConnection(int GrpcFd, const std::string& Peer, std::shared_ptr<TConnectionStreams> Streams) {
    std::lock_guard lock(HandedLock);
    Handed[GrpcFd] = THanded{Peer, std::move(Streams)};
}

std::string PeerOfFd(const std::string& GrpcPeer) {
    const int fd = FdOf(GrpcPeer);
    if (fd < 0) return {};
    std::lock_guard lock(HandedLock);
    const auto h = Handed.find(fd);
    return h == Handed.end() ? std::string() : h->second.Peer;
}

std::shared_ptr<TConnectionStreams> StreamsOfFd(const std::string& GrpcPeer) {
    const int fd = FdOf(GrpcPeer);
    if (fd < 0) return {};
    std::lock_guard lock(HandedLock);
    const auto h = Handed.find(fd);
    return h == Handed.end() ? nullptr : h->second.Streams;
}

// The calls whose answer waits for their peer, and the thread that ends those whose peer has
// taken nothing for AnswerMs. Each holds a reference of gRPC's call, so that the call is never
// gone while it may be cancelled.
struct TCallCounting::TImpl {
    TImpl(int answerMs, int nobodyAnswerMs) : AnswerMs(answerMs), NobodyAnswerMs(nobodyAnswerMs) {
        Watch = std::thread([this] { Run(); });
    }
    ~TImpl() { Stop(); }

    void Stop() {
        {
            std::lock_guard lock(Lock);
            if (Stopping) return;
            Stopping = true;
        }
        Changed.notify_all();
        if (Watch.joinable()) Watch.join();
        std::lock_guard lock(Lock);
        for (auto& [key, w] : Answers)
            grpc_call_unref(w.Call);
        Answers.clear();
    }

    struct TAnswer {
        grpc_call* Call;
        std::shared_ptr<TConnectionStreams> Streams;
        int64_t SinceMs;
        int BoundMs;
    };

    void Answering(const void* key, grpc_call* call, std::shared_ptr<TConnectionStreams> streams, bool ofSession) {
        if (!call) return;
        std::lock_guard lock(Lock);
        if (Stopping || Answers.count(key)) return;
        grpc_call_ref(call);
        Answers[key] = TAnswer{call, std::move(streams), NowMs(), ofSession ? AnswerMs : std::min(AnswerMs, NobodyAnswerMs)};
    }

    void Ended(const void* key) {
        std::lock_guard lock(Lock);
        if (const auto a = Answers.find(key); a != Answers.end()) {
            grpc_call_unref(a->second.Call);
            Answers.erase(a);
        }
    }

    void Run() {
        std::unique_lock lock(Lock);
        while (!Stopping) {
            Changed.wait_for(lock, std::chrono::milliseconds(std::clamp(std::min(AnswerMs, NobodyAnswerMs) / 4, 10, 250)));
            const int64_t now = NowMs();
            for (auto a = Answers.begin(); a != Answers.end();) {
                const int64_t taken = a->second.Streams ? a->second.Streams->LastTakenMs() : 0;
                if (now - std::max(a->second.SinceMs, taken) <= a->second.BoundMs) {
                    ++a;
                    continue;
                }
                Log(QStringLiteral("a call's answer was ended: its program took nothing of it for %1 s")
                        .arg(double(now - std::max(a->second.SinceMs, taken)) / 1000));
                grpc_call_cancel(a->second.Call, nullptr);
                grpc_call_unref(a->second.Call);
                a = Answers.erase(a);
            }
        }
    }

    const int AnswerMs, NobodyAnswerMs;
    mutable std::mutex Lock;
    std::condition_variable Changed;
    bool Stopping = false;
    std::map<const void*, TAnswer> Answers;
    std::thread Watch;
};

namespace {

// What the calls under way keep to their ends, by their contexts: the call's counter (a context
// of an ended call may be made again for another) and what it keeps.
struct TKept {
    const void* Counter;
    std::vector<std::shared_ptr<void>> Kept;
};
std::mutex KeptLock;
std::map<const grpc::ServerContextBase*, TKept> KeptOfCalls;

// One call's: counted to its connection from its start to its end.
class TCallCounter : public grpc::experimental::Interceptor {
public:
    TCallCounter(std::shared_ptr<TCallCounting::TImpl> watch, grpc::experimental::ServerRpcInfo* info)
        : FWatch(std::move(watch)), FContext(info->server_context()), FSessionMethod(IsSessionMethod(info->method())) {
        std::lock_guard lock(KeptLock);
        KeptOfCalls[FContext] = TKept{this, {}};
    }
    ~TCallCounter() override {
        FWatch->Ended(this);
        std::vector<std::shared_ptr<void>> kept;
        {
            std::lock_guard lock(KeptLock);
            if (const auto k = KeptOfCalls.find(FContext); k != KeptOfCalls.end() && k->second.Counter == this) {
                kept = std::move(k->second.Kept);
                KeptOfCalls.erase(k);
            }
        }
        kept.clear();
        if (FStreams) FStreams->CallEnded();
    }

    void Intercept(grpc::experimental::InterceptorBatchMethods* methods) override {
        using grpc::experimental::InterceptionHookPoints;
        // The call's connection is known from its first interception on (the interceptor is made
        // before gRPC gives the context its call); until then the front counts its stream.
        if (!FAttached) {
            FAttached = true;
            FStreams = StreamsOfFd(FContext->peer());
            if (FStreams) FStreams->CallStarted();
        }
        // A session's call sends a message only once its session has been found.
        if (FStreams && FSessionMethod && methods->QueryInterceptionHookPoint(InterceptionHookPoints::PRE_SEND_MESSAGE))
            FStreams->SessionSeen();
        if (methods->QueryInterceptionHookPoint(InterceptionHookPoints::PRE_SEND_STATUS)) {
            // The handler has ended: what is left is its answer, which waits for the peer.
            if (FStreams && FSessionMethod && methods->GetSendStatus().ok()) FStreams->SessionSeen();
            FWatch->Answering(this, FContext->c_call(), FStreams, FSessionMethod);
        }
        methods->Proceed();
    }

private:
    const std::shared_ptr<TCallCounting::TImpl> FWatch;
    grpc::ServerContextBase* const FContext;
    const bool FSessionMethod;
    bool FAttached = false;
    std::shared_ptr<TConnectionStreams> FStreams;
};

} // namespace

void KeepUntilCallEnds(const grpc::ServerContextBase* Context, std::shared_ptr<void> Kept) {
    {
        std::lock_guard lock(KeptLock);
        if (const auto k = KeptOfCalls.find(Context); k != KeptOfCalls.end()) {
            k->second.Kept.push_back(std::move(Kept));
            return;
        }
    }
    Kept.reset(); // no call counted: released now, outside the lock
}

TCallCounting::TCallCounting(int AnswerMs, int NobodyAnswerMs)
    : F(std::make_shared<TImpl>(AnswerMs, NobodyAnswerMs)) {}

TCallCounting::~TCallCounting() {
    F->Stop();
}

grpc::experimental::Interceptor* TCallCounting::CreateServerInterceptor(grpc::experimental::ServerRpcInfo* Info) {
    return new TCallCounter(F, Info);
}


} // namespace kv
