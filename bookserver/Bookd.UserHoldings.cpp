// What each user holds on the server: the counts of calls under way and the users' memory shares.
#include "bookserver/Bookd.UserHoldings.h"

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace kv {

namespace {

// Whether BoundMallocArenas bounded malloc's arenas.
std::atomic<bool> ArenasBounded{false};

// A limit of the process; -1 when it is unbounded or cannot be read.
int64_t SoftLimit(int resource) {
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1;
    return int64_t(limit.rlim_cur);
}

} // namespace

int64_t ProcessDescriptors() {
    return SoftLimit(RLIMIT_NOFILE);
}

bool BoundMallocArenas() {
    if (SoftLimit(RLIMIT_AS) < 0) return false;
    if (ArenasBounded.load()) return true;
    if (::mallopt(M_ARENA_MAX, BoundArenas) != 1) return false;
    ArenasBounded.store(true);
    return true;
}

int64_t ProcessThreads() {
    int64_t threads = -1;
    const auto bound = [&](int64_t most) { threads = threads < 0 ? most : std::min(threads, most); };
    if (const int64_t space = SoftLimit(RLIMIT_AS); space >= 0) {
        // Each thread reserves its stack, and an arena of malloc's unless their number is
        // bounded; SQLite's ceiling and as much again for the server's own memory stay beside
        // them.
        int64_t stack = SoftLimit(RLIMIT_STACK);
        if (stack <= 0) stack = int64_t(8) << 20;
        const bool arenasBounded = ArenasBounded.load();
        const int64_t arenas = arenasBounded ? BoundArenas * MallocArenaBytes : 0;
        const int64_t perThread = stack + (arenasBounded ? 0 : MallocArenaBytes);
        bound(std::max<int64_t>(0, space - 2 * TSqliteMemory::Ceiling - arenas) / perThread);
    }
    // The user's other processes count to this too: half of it is the server's.
    if (const int64_t tasks = SoftLimit(RLIMIT_NPROC); tasks >= 0) bound(tasks / 2);
    return threads;
}

int64_t RaiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return -1;
    if (limit.rlim_cur != limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    return ProcessDescriptors();
}

TCallLimits TCallLimits::Of(int64_t Descriptors, int64_t Threads, int UserSessions, int SessionCalls, int Most) {
    int64_t calls = Most > 0 ? std::min(Most, MostCalls) : MostCalls;
    if (Descriptors >= 0) calls = std::min(calls, (Descriptors - OtherDescriptors) / DescriptorsPerCall);
    if (Threads >= 0) calls = std::min(calls, Threads - OtherThreads);
    TCallLimits limits;
    limits.ServerCalls = int(std::max<int64_t>(calls, FewestCalls));
    // The logins' room holds a shop's programs logging in from one address, and a program's
    // calls beside them.
    limits.ReservedCalls = std::max(ShopPrograms + ProgramCalls, limits.ServerCalls / 8);
    limits.AdministratorCalls = 2 * ProgramCalls;
    limits.FreshCalls = ProgramCalls;
    limits.OpeningCalls = limits.ReservedCalls;
    limits.AddressCalls = std::max(ShopPrograms, limits.ReservedCalls / 2);
    limits.ConnectionCalls = ProgramCalls;
    limits.SessionCalls = SessionCalls;
    const int streams = limits.ServerCalls - 2 * limits.ReservedCalls - limits.AdministratorCalls;
    limits.UserCalls = std::max(SessionCalls, std::min(SessionCalls * UserSessions, streams / 4));
    return limits;
}

TUserHoldings::TAdmission::TAdmission(TUserHoldings& Holdings, const TCaller& Caller, TCallKind Kind,
                                      TSqliteShare* Share)
    : FHoldings(Holdings), FCaller(Caller), FKind(Kind), FShare(Share) {
    if (Share) FCall.emplace(TSqliteMemory::CallBudget, Share);
}

TUserHoldings::TAdmission::~TAdmission() {
    // The call's memory leaves the share before the share may go.
    FCall.reset();
    FAnswer.reset();
    FHoldings.Release(FCaller, FKind, FAnswered);
}

bool TUserHoldings::TAdmission::KeepAnswer(int64_t Bytes, bool Refusable) {
    // The call's memory (the answer's encoding among it) leaves the share for the answer.
    FCall.reset();
    if (!FAnswer) FAnswer.emplace(FShare);
    if (!FAnswer->Keep(Bytes, Refusable)) return false;
    if (!FAnswered && !FCaller.User.isEmpty()) FHoldings.Answered(FCaller);
    FAnswered = true;
    return true;
}

void TUserHoldings::Answered(const TCaller& Caller) {
    std::lock_guard lock(FLock);
    if (const auto user = FUsers.find(Caller.User); user != FUsers.end()) ++user->second.Answered;
}

void TUserHoldings::CheckRoom(const TCaller& Caller, TCallKind Kind, int Holds, QString& Refusal) const {
    const auto full = [&](int room) {
        Refusal = QStringLiteral("服务器同时进行的调用已达其上限（%1个），本次调用未执行，请稍后再试").arg(room);
    };
    // Below the Administrator's room: the short calls of other users, the streams waiting for
    // their first message and the Administrator's calls beyond his room; below that by the
    // short calls' room, other users' streams. A caller who holds calls stops short of the
    // reserve for those who hold none.
    const int usersRoom = FLimits.ServerCalls - FLimits.ReservedCalls - FLimits.AdministratorCalls;
    const int users = FShortCalls + FLongCalls + FOpeningCalls +
                      std::max(0, FAdministratorCalls - FLimits.AdministratorCalls);
    const int room = usersRoom - (Holds > 0 || Kind == TCallKind::Opening ? FLimits.FreshCalls : 0);
    const int streamsRoom = room - FLimits.ReservedCalls;
    switch (Kind) {
    case TCallKind::Login:
        if (FLoginCalls >= FLimits.ReservedCalls)
            Refusal = QStringLiteral("服务器同时进行的登录等调用已达其上限（%1个），本次调用未执行，请稍后再试")
                          .arg(FLimits.ReservedCalls);
        return;
    case TCallKind::Opening:
        if (FOpeningCalls >= FLimits.OpeningCalls)
            Refusal = QStringLiteral("服务器同时等待首条消息的调用已达其上限（%1个），本次调用未执行，请稍后再试")
                          .arg(FLimits.OpeningCalls);
        else if (users >= room)
            full(room);
        return;
    case TCallKind::Short:
    case TCallKind::Long:
        break;
    }
    if (Caller.Administrator) {
        if (FAdministratorCalls >= FLimits.AdministratorCalls && users >= usersRoom - FLimits.FreshCalls)
            full(FLimits.ServerCalls - FLimits.ReservedCalls);
        return;
    }
    if (users >= room)
        full(room);
    else if (Kind == TCallKind::Long && FLongCalls >= streamsRoom)
        full(streamsRoom);
}

std::unique_ptr<TUserHoldings::TAdmission> TUserHoldings::Admit(const TCaller& Caller, TCallKind Kind,
                                                                QString& Refusal) {
    const bool nobodys = Kind == TCallKind::Login || Kind == TCallKind::Opening;
    Q_ASSERT(nobodys == Caller.User.isEmpty());
    std::unique_lock lock(FLock);
    auto user = FUsers.end();
    const auto until = std::chrono::steady_clock::now() + AnswersEndWithin;
    for (bool late = false;;) {
        Refusal.clear();
        user = nobodys ? FUsers.end() : FUsers.find(Caller.User);
        CheckRoom(Caller, Kind, user == FUsers.end() ? 0 : user->second.Calls, Refusal);
        // His calls that stand in his way (he would have the room of those who hold none) are
        // answered and ending: he waits for them.
        if (Refusal.isEmpty() || late || user == FUsers.end() || user->second.Calls != user->second.Answered) break;
        QString without;
        CheckRoom(Caller, Kind, 0, without);
        if (!without.isEmpty()) break;
        late = FEnded.wait_until(lock, until) == std::cv_status::timeout;
    }
    if (!Refusal.isEmpty()) return nullptr;
    if (nobodys) {
        const auto connection = FConnectionCalls.find(Caller.Connection);
        if (connection != FConnectionCalls.end() && connection->second >= FLimits.ConnectionCalls) {
            Refusal = QStringLiteral("本连接上尚未登录的同时进行的调用已达其上限（%1个），本次调用未执行，请稍后再试")
                          .arg(FLimits.ConnectionCalls);
            return nullptr;
        }
        const auto address = FAddressCalls.find(Caller.Address);
        if (address != FAddressCalls.end() && address->second >= FLimits.AddressCalls) {
            Refusal = QStringLiteral("您的地址上尚未登录的同时进行的调用已达其上限（%1个），本次调用未执行，请稍后再试")
                          .arg(FLimits.AddressCalls);
            return nullptr;
        }
        ++FConnectionCalls[Caller.Connection];
        ++FAddressCalls[Caller.Address];
        ++FCalls;
        ++(Kind == TCallKind::Login ? FLoginCalls : FOpeningCalls);
        return std::unique_ptr<TAdmission>(new TAdmission(*this, Caller, Kind, nullptr));
    }
    if (user != FUsers.end() && user->second.Calls >= FLimits.UserCalls) {
        Refusal = QStringLiteral("您在服务器上同时进行的调用已达每个用户的上限（%1个），本次调用未执行，"
                                 "请等其中一些结束后再试")
                      .arg(FLimits.UserCalls);
        return nullptr;
    }
    const auto session = FSessionCalls.find(Caller.Session);
    if (session != FSessionCalls.end() && session->second >= FLimits.SessionCalls) {
        Refusal = QStringLiteral("本会话在服务器上同时进行的调用已达每个会话的上限（%1个），本次调用未执行，"
                                 "请等其中一些结束后再试")
                      .arg(FLimits.SessionCalls);
        return nullptr;
    }
    TUser& held = FUsers[Caller.User];
    if (!held.Memory)
        held.Memory = std::make_unique<TSqliteShare>(TSqliteMemory::UserShare, Caller.Administrator);
    ++held.Calls;
    if (!Caller.Session.isEmpty())
        FPeakSessionCalls = std::max(FPeakSessionCalls, ++FSessionCalls[Caller.Session]);
    ++FCalls;
    ++(Caller.Administrator ? FAdministratorCalls : Kind == TCallKind::Short ? FShortCalls : FLongCalls);
    return std::unique_ptr<TAdmission>(new TAdmission(*this, Caller, Kind, held.Memory.get()));
}

void TUserHoldings::Release(const TCaller& Caller, TCallKind Kind, bool Answered) {
    std::lock_guard lock(FLock);
    --FCalls;
    const auto drop = [](std::map<QString, int>& counts, const QString& key) {
        if (const auto found = counts.find(key); found != counts.end() && --found->second == 0) counts.erase(found);
    };
    if (Kind == TCallKind::Login || Kind == TCallKind::Opening) {
        --(Kind == TCallKind::Login ? FLoginCalls : FOpeningCalls);
        drop(FConnectionCalls, Caller.Connection);
        drop(FAddressCalls, Caller.Address);
        return;
    }
    --(Caller.Administrator ? FAdministratorCalls : Kind == TCallKind::Short ? FShortCalls : FLongCalls);
    if (const auto user = FUsers.find(Caller.User); user != FUsers.end()) {
        if (Answered) --user->second.Answered;
        if (--user->second.Calls == 0) FUsers.erase(user);
    }
    if (!Caller.Session.isEmpty()) drop(FSessionCalls, Caller.Session);
    FEnded.notify_all();
}

int TUserHoldings::PeakSessionCalls() const {
    std::lock_guard lock(FLock);
    return FPeakSessionCalls;
}

int TUserHoldings::Calls() const {
    std::lock_guard lock(FLock);
    return FCalls;
}

int TUserHoldings::UserCalls(const QString& User) const {
    std::lock_guard lock(FLock);
    const auto user = FUsers.find(User);
    return user == FUsers.end() ? 0 : user->second.Calls;
}

} // namespace kv
