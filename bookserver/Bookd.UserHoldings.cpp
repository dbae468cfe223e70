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
    // The infinity test comes before the cast, as callers take any value of 0 or more for a real
    // bound and a negative one for none.
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1;
    return int64_t(limit.rlim_cur);
}

} // namespace

int64_t ProcessDescriptors() {
    return SoftLimit(RLIMIT_NOFILE);
}

// Must run before ProcessThreads for its reckoning to count the bounded arenas. A repeated call
// finds ArenasBounded set and leaves malloc alone; mallopt answers 1 on success, and the flag is
// set only then.
bool BoundMallocArenas() {
    if (SoftLimit(RLIMIT_AS) < 0) return false;
    if (ArenasBounded.load()) return true;
    if (::mallopt(M_ARENA_MAX, BoundArenas) != 1) return false;
    ArenasBounded.store(true);
    return true;
}

// Takes the smaller of two bounds, each skipped when its limit is unbounded, so -1 comes back only
// when neither applied.
int64_t ProcessThreads() {
    int64_t threads = -1;
    const auto bound = [&](int64_t most) { threads = threads < 0 ? most : std::min(threads, most); };
    if (const int64_t space = SoftLimit(RLIMIT_AS); space >= 0) {
        // Each thread reserves its stack, and an arena of malloc's unless their number is
        // bounded; SQLite's ceiling and as much again for the server's own memory stay beside
        // them.
        int64_t stack = SoftLimit(RLIMIT_STACK);
        // An unbounded or zero stack limit gives no size to reckon with, so 8 MiB stands in; it
        // also keeps the divisor below positive.
        if (stack <= 0) stack = int64_t(8) << 20;
        const bool arenasBounded = ArenasBounded.load();
        const int64_t arenas = arenasBounded ? BoundArenas * MallocArenaBytes : 0;
        // With 2304 MiB left beside SQLite's part and 8 MiB stacks, unbounded arenas cost 72 MiB a
        // thread and give 32 threads; bounded ones take 256 MiB once and give 256.
        const int64_t perThread = stack + (arenasBounded ? 0 : MallocArenaBytes);
        // A space smaller than what is set aside counts as 0 threads, not as a negative number,
        // which would read as no bound.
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
    // The limit is read again rather than assumed, so a setrlimit that failed shows as the old
    // soft limit.
    return ProcessDescriptors();
}

// Finds the server's calls first and derives the other limits from them. With 1024 descriptors, no
// thread bound and Most 0, calls are (1024 - 256) / 8 = 96; the reserved rooms are then 12 each,
// the Administrator's 8 and an address's 8.
TCallLimits TCallLimits::Of(int64_t Descriptors, int64_t Threads, int UserSessions, int SessionCalls, int Most) {
    int64_t calls = Most > 0 ? std::min(Most, MostCalls) : MostCalls;
    if (Descriptors >= 0) calls = std::min(calls, (Descriptors - OtherDescriptors) / DescriptorsPerCall);
    if (Threads >= 0) calls = std::min(calls, Threads - OtherThreads);
    TCallLimits limits;
    // Too few descriptors or threads can make calls small or even negative; the floor of 64 then
    // holds, so the rooms subtracted below still leave places for streams.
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
    // For 96 calls this is 96 - 24 - 8 = 64, a quarter of which is 16: a user with 4 sessions of 8
    // calls is capped at 16, not 32. The cap never falls below one session's calls.
    const int streams = limits.ServerCalls - 2 * limits.ReservedCalls - limits.AdministratorCalls;
    limits.UserCalls = std::max(SessionCalls, std::min(SessionCalls * UserSessions, streams / 4));
    return limits;
}

TUserHoldings::TAdmission::TAdmission(TUserHoldings& Holdings, const TCaller& Caller, TCallKind Kind,
                                      TSqliteShare* Share)
    : FHoldings(Holdings), FCaller(Caller), FKind(Kind), FShare(Share) {
    // Only a user's call has a share; a call of nobody's runs without FCall, which is why Leave
    // and Enter test for it.
    if (Share) FCall.emplace(TSqliteMemory::CallBudget, Share);
}

TUserHoldings::TAdmission::~TAdmission() {
    // The call's memory leaves the share before the share may go.
    FCall.reset();
    // Both are reset by hand because members are otherwise destroyed after this body, when Release
    // may already have destroyed the share with the user's last call.
    FAnswer.reset();
    // Release takes FLock, so an admission must not be destroyed by code that holds it. FCaller is
    // the admission's own copy, which gives Release the same keys that Admit counted.
    FHoldings.Release(FCaller, FKind, FAnswered);
}

bool TUserHoldings::TAdmission::KeepAnswer(int64_t Bytes, bool Refusable) {
    // The call's memory (the answer's encoding among it) leaves the share for the answer.
    FCall.reset();
    if (!FAnswer) FAnswer.emplace(FShare);
    if (!FAnswer->Keep(Bytes, Refusable)) return false;
    // Counted once however often KeepAnswer succeeds, since Release takes back one at most. A
    // refused answer returns earlier and leaves the call counted as still running.
    if (!FAnswered && !FCaller.User.isEmpty()) FHoldings.Answered(FCaller);
    FAnswered = true;
    return true;
}

void TUserHoldings::Answered(const TCaller& Caller) {
    std::lock_guard lock(FLock);
    if (const auto user = FUsers.find(Caller.User); user != FUsers.end()) ++user->second.Answered;
}

namespace {

// A holder of the rooms no caller is: one who holds none.
const QString Newcomer = QStringLiteral("\n");

} // namespace

TUserHoldings::TUserHoldings(const TCallLimits& Limits)
    : FLimits(Limits),
      FUsersRoom(Limits.ServerCalls - Limits.ReservedCalls, Limits.AdministratorCalls, Limits.FreshCalls,
                 TRoom::TTakeBack::No),
      FStreamsRoom(Limits.ServerCalls - 2 * Limits.ReservedCalls, Limits.AdministratorCalls, Limits.FreshCalls,
                   TRoom::TTakeBack::No),
      FMemoryShare(MemoryShare(0)) {}

int64_t TUserHoldings::MemoryShare(int Users) {
    const int64_t room = TSqliteMemory::Ceiling - TSqliteMemory::KeptBytes - TSqliteMemory::IdleShare;
    // The one added user keeps a part free for the next to come: with one user holding calls the
    // room is divided by two. UserShare caps the result when few users are there.
    return std::min(TSqliteMemory::UserShare, TRoom::ShareOf(room, Users + 1, TSqliteMemory::SmallUserShare));
}

QString TUserHoldings::HolderOf(const TCaller& Caller, TCallKind Kind) {
    // Opening streams go under one shared key, so together they have a single holder's share of
    // the users' room.
    return Kind == TCallKind::Opening ? QString() : Caller.User;
}

// Reads the counts and rooms without locking, so the caller must hold FLock. It changes nothing,
// which lets Admit ask repeatedly, and once more as a newcomer.
QString TUserHoldings::RoomRefusal(const TCaller& Caller, TCallKind Kind, bool AsNewcomer) const {
    const auto full = [](int64_t room) {
        return QStringLiteral("服务器同时进行的调用已达其上限（%1个），本次调用未执行，请稍后再试").arg(room);
    };
    // The size named to other users leaves out the Administrator's places: with 96 server calls,
    // 84 less 8 is 76.
    const int64_t usersRoom = FUsersRoom.Size() - FUsersRoom.Kept();
    const int64_t streamsRoom = FStreamsRoom.Size() - FStreamsRoom.Kept();
    const QString holder = AsNewcomer ? Newcomer : HolderOf(Caller, Kind);
    const auto fits = [&](const TRoom& room) { return room.Ask(holder, 1, Caller.Administrator) == TRoom::TAnswer::Fits; };
    switch (Kind) {
    case TCallKind::Login:
        if (FLoginCalls >= FLimits.ReservedCalls)
            return QStringLiteral("服务器同时进行的登录等调用已达其上限（%1个），本次调用未执行，请稍后再试")
                .arg(FLimits.ReservedCalls);
        return {};
    case TCallKind::Opening:
        if (FOpeningCalls >= FLimits.OpeningCalls)
            return QStringLiteral("服务器同时等待首条消息的调用已达其上限（%1个），本次调用未执行，请稍后再试")
                .arg(FLimits.OpeningCalls);
        return fits(FUsersRoom) ? QString() : full(usersRoom);
    case TCallKind::Short:
    case TCallKind::Long:
        break;
    }
    const bool stream = Kind == TCallKind::Long;
    // The Administrator skips the fair share test below, but Admit still holds him to UserCalls
    // and SessionCalls.
    if (Caller.Administrator)
        return fits(FUsersRoom) && (!stream || fits(FStreamsRoom)) ? QString()
                                                                   : full(FLimits.ServerCalls - FLimits.ReservedCalls);
    // His share of each room of the call's kind first: beyond it he is refused for it.
    for (const TRoom* room : {&FUsersRoom, stream ? &FStreamsRoom : nullptr}) {
        if (!room || room->Held(holder) < room->FairShare(holder)) continue;
        return QStringLiteral("您在服务器上同时进行的调用已达每个用户的上限（%1个），本次调用未执行，"
                              "请等其中一些结束后再试")
            .arg(room->FairShare(holder));
    }
    // Reached only when his own share has places left, so the cause named is the full server and
    // not his own calls.
    if (!fits(FUsersRoom)) return full(usersRoom);
    if (stream && !fits(FStreamsRoom)) return full(streamsRoom);
    return {};
}

// Tests the limits before it counts anything, all under FLock, so a refusal has nothing to undo
// and two callers cannot both take the last place.
std::unique_ptr<TUserHoldings::TAdmission> TUserHoldings::Admit(const TCaller& Caller, TCallKind Kind,
                                                                QString& Refusal) {
    const bool nobodys = Kind == TCallKind::Login || Kind == TCallKind::Opening;
    Q_ASSERT(nobodys == Caller.User.isEmpty());
    std::unique_lock lock(FLock);
    auto user = FUsers.end();
    // One deadline for the whole wait: calls of other users that end wake this one too and must
    // not lengthen it.
    const auto until = std::chrono::steady_clock::now() + AnswersEndWithin;
    for (bool late = false;;) {
        // Looked up anew each turn, because waiting lets go of FLock and Release may meanwhile
        // erase the user's entry.
        user = nobodys ? FUsers.end() : FUsers.find(Caller.User);
        Refusal = RoomRefusal(Caller, Kind, false);
        // His calls that stand in his way (he would have a place as one who holds none) are
        // answered and ending: he waits for them.
        if (Refusal.isEmpty() || late || user == FUsers.end() || user->second.Calls != user->second.Answered) break;
        // If even a user holding nothing would be refused, the end of his own calls would not
        // help, and he is refused without waiting.
        if (!RoomRefusal(Caller, Kind, true).isEmpty()) break;
        // After a timeout the loop tests the room once more, so a place freed at the last moment
        // is still taken.
        late = FEnded.wait_until(lock, until) == std::cv_status::timeout;
    }
    if (!Refusal.isEmpty()) return nullptr;
    if (nobodys) {
        // Looked up with find, so that a refused call leaves no zero entry in the map.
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
        if (Kind == TCallKind::Login) {
            ++FLoginCalls;
        } else {
            ++FOpeningCalls;
            // An opening stream takes a place in the users' room; a login is counted by
            // FLoginCalls alone.
            FUsersRoom.Add(HolderOf(Caller, Kind), 1);
        }
        return std::unique_ptr<TAdmission>(new TAdmission(*this, Caller, Kind, nullptr));
    }
    if (user != FUsers.end() && user->second.Calls >= FLimits.UserCalls) {
        Refusal = QStringLiteral("您在服务器上同时进行的调用已达每个用户的上限（%1个），本次调用未执行，"
                                 "请等其中一些结束后再试")
                      .arg(FLimits.UserCalls);
        return nullptr;
    }
    // A call without a session is never entered in this map, so it passes here.
    const auto session = FSessionCalls.find(Caller.Session);
    if (session != FSessionCalls.end() && session->second >= FLimits.SessionCalls) {
        Refusal = QStringLiteral("本会话在服务器上同时进行的调用已达每个会话的上限（%1个），本次调用未执行，"
                                 "请等其中一些结束后再试")
                      .arg(FLimits.SessionCalls);
        return nullptr;
    }
    TUser& held = FUsers[Caller.User];
    if (!held.Memory) {
        if (Caller.Administrator) {
            held.Memory = std::make_unique<TSqliteShare>(TSqliteMemory::UserShare, true);
        } else {
            // The user is counted before the share is worked out, so the first one gets
            // MemoryShare(1). Release counts him off by the Administrator flag of his last call,
            // so a user's calls must agree on that flag.
            FMemoryShare.store(MemoryShare(++FMemoryUsers));
            held.Memory = std::make_unique<TSqliteShare>(FMemoryShare);
        }
    }
    ++held.Calls;
    if (!Caller.Session.isEmpty())
        FPeakSessionCalls = std::max(FPeakSessionCalls, ++FSessionCalls[Caller.Session]);
    ++FCalls;
    FUsersRoom.Add(Caller.User, 1, Caller.Administrator);
    if (Kind == TCallKind::Long) FStreamsRoom.Add(Caller.User, 1, Caller.Administrator);
    // The pointer stays good while the call lives: the map's entry, which owns the share, is
    // erased only when the user's Calls reach 0.
    return std::unique_ptr<TAdmission>(new TAdmission(*this, Caller, Kind, held.Memory.get()));
}

// Undoes exactly what Admit counted for the same caller and kind; a count added there needs its
// counterpart here.
void TUserHoldings::Release(const TCaller& Caller, TCallKind Kind, bool Answered) {
    std::lock_guard lock(FLock);
    --FCalls;
    const auto drop = [](std::map<QString, int>& counts, const QString& key) {
        // Entries are erased at zero, so the maps hold only keys with calls under way and do not
        // grow with each connection or session seen.
        if (const auto found = counts.find(key); found != counts.end() && --found->second == 0) counts.erase(found);
    };
    if (Kind == TCallKind::Login || Kind == TCallKind::Opening) {
        if (Kind == TCallKind::Login) {
            --FLoginCalls;
        } else {
            --FOpeningCalls;
            FUsersRoom.Add(HolderOf(Caller, Kind), -1);
        }
        drop(FConnectionCalls, Caller.Connection);
        drop(FAddressCalls, Caller.Address);
        // No wake here: Admit waits only for a user's own answered calls, never for nobody's.
        return;
    }
    FUsersRoom.Add(Caller.User, -1, Caller.Administrator);
    if (Kind == TCallKind::Long) FStreamsRoom.Add(Caller.User, -1, Caller.Administrator);
    if (const auto user = FUsers.find(Caller.User); user != FUsers.end()) {
        if (Answered) --user->second.Answered;
        if (--user->second.Calls == 0) {
            // Destroys the user's share too, so his next call starts with a new one.
            FUsers.erase(user);
            if (!Caller.Administrator) FMemoryShare.store(MemoryShare(--FMemoryUsers));
        }
    }
    if (!Caller.Session.isEmpty()) drop(FSessionCalls, Caller.Session);
    // Wakes all waiters, since they share one condition whoever they wait for; each tests its own
    // user again.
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
