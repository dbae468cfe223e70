// What each user holds on the server: the counts of calls under way and the users' memory shares.
#include "bookserver/Bookd.UserHoldings.h"

#include <sys/resource.h>

#include <algorithm>

namespace kv {

namespace {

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

int64_t ProcessThreads() {
    int64_t threads = -1;
    const auto bound = [&](int64_t most) { threads = threads < 0 ? most : std::min(threads, most); };
    if (const int64_t space = SoftLimit(RLIMIT_AS); space >= 0) {
        // Each thread reserves its stack; SQLite's ceiling and as much again for the server's
        // own memory stay beside them.
        int64_t stack = SoftLimit(RLIMIT_STACK);
        if (stack <= 0) stack = int64_t(8) << 20;
        bound(std::max<int64_t>(0, space - 2 * TSqliteMemory::Ceiling) / stack);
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
    // Fewer than this serves no program: the server then holds more than it was given.
    limits.ServerCalls = int(std::max<int64_t>(calls, 8 * ProgramCalls));
    limits.ReservedCalls = std::max(ProgramCalls, limits.ServerCalls / 8);
    limits.SessionCalls = SessionCalls;
    const int streams = limits.ServerCalls - 2 * limits.ReservedCalls;
    limits.UserCalls = std::max(SessionCalls, std::min(SessionCalls * UserSessions, streams / 4));
    return limits;
}

TUserHoldings::TAdmission::TAdmission(TUserHoldings& Holdings, const QString& User, const QString& Session,
                                      TCallKind Kind, TSqliteShare* Share)
    : FHoldings(Holdings), FUser(User), FSession(Session), FKind(Kind) {
    if (Share) FCall.emplace(TSqliteMemory::CallBudget, Share);
}

TUserHoldings::TAdmission::~TAdmission() {
    // The call's memory leaves the share before the share may go.
    FCall.reset();
    FHoldings.Release(FUser, FSession, FKind);
}

std::unique_ptr<TUserHoldings::TAdmission> TUserHoldings::Admit(const QString& User, const QString& Session,
                                                                TCallKind Kind, QString& Refusal) {
    std::lock_guard lock(FLock);
    const int room = Kind == TCallKind::Login   ? FLimits.ServerCalls
                     : Kind == TCallKind::Short ? FLimits.ServerCalls - FLimits.ReservedCalls
                                                : FLimits.ServerCalls - 2 * FLimits.ReservedCalls;
    // The calls of the kinds that may take no more than this one.
    const int under = Kind == TCallKind::Login ? FCalls : Kind == TCallKind::Short ? FShortCalls + FLongCalls : FLongCalls;
    if (under >= room) {
        Refusal = QStringLiteral("服务器同时进行的调用已达其上限（%1个），本次调用未执行，请稍后再试").arg(room);
        return nullptr;
    }
    TUser* user = nullptr;
    if (!User.isEmpty()) {
        user = &FUsers[User];
        if (user->Calls >= FLimits.UserCalls) {
            if (user->Calls == 0) FUsers.erase(User);
            Refusal = QStringLiteral("您在服务器上同时进行的调用已达每个用户的上限（%1个），本次调用未执行，"
                                     "请等其中一些结束后再试")
                          .arg(FLimits.UserCalls);
            return nullptr;
        }
        const auto session = FSessionCalls.find(Session);
        if (session != FSessionCalls.end() && session->second >= FLimits.SessionCalls) {
            if (user->Calls == 0) FUsers.erase(User);
            Refusal = QStringLiteral("本会话在服务器上同时进行的调用已达每个会话的上限（%1个），本次调用未执行，"
                                     "请等其中一些结束后再试")
                          .arg(FLimits.SessionCalls);
            return nullptr;
        }
        if (!user->Memory) user->Memory = std::make_unique<TSqliteShare>(TSqliteMemory::UserShare);
        ++user->Calls;
        if (!Session.isEmpty()) FPeakSessionCalls = std::max(FPeakSessionCalls, ++FSessionCalls[Session]);
    }
    ++FCalls;
    if (Kind == TCallKind::Long) ++FLongCalls;
    if (Kind == TCallKind::Short) ++FShortCalls;
    return std::unique_ptr<TAdmission>(new TAdmission(*this, User, Session, Kind, user ? user->Memory.get() : nullptr));
}

void TUserHoldings::Release(const QString& User, const QString& Session, TCallKind Kind) {
    std::lock_guard lock(FLock);
    --FCalls;
    if (Kind == TCallKind::Long) --FLongCalls;
    if (Kind == TCallKind::Short) --FShortCalls;
    if (User.isEmpty()) return;
    if (const auto user = FUsers.find(User); user != FUsers.end() && --user->second.Calls == 0) FUsers.erase(user);
    if (Session.isEmpty()) return;
    if (const auto session = FSessionCalls.find(Session); session != FSessionCalls.end() && --session->second == 0)
        FSessionCalls.erase(session);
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
