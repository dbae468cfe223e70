// What a user holds: the limits that follow from the process's open files and threads, the
// counts of calls by session, user, connection, address and server (with the rooms kept for
// logins, the Administrator, short calls and users who hold nothing) refused at once with their
// causes and given back with their admissions, and the users' shares of SQLite's memory, read
// from the allocator's own counts.
#include "bookserver/Bookd.UserHoldings.h"

#include "TestServer.h"
#include "accountbook/SqliteMemory.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <thread>
#include <vector>

using namespace kv;
using namespace kv::test;

TEST(TUserHoldings, TheLimitsFollowFromTheOpenFilesAndThreadsTheProcessMayHold) {
    const struct {
        const char* name;
        int64_t descriptors, threads;
        int server, reserved, user;
    } rows[] = {
        // (1024 - 256) / 8 calls; a user a quarter of what streams may take (the calls less the
        // logins' and the short calls' rooms and the Administrator's).
        {"the common 1,024 open files", 1024, -1, 96, 12, 16},
        {"no bound but its own", -1, -1, TCallLimits::MostCalls, 128, 190},
        {"8 GiB of address space and many files", 1 << 20, 768, 704, 88, 130},
        {"too few to serve: the rooms kept and a few programs at least", 300, -1, 64, 12, 8},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const TCallLimits limits = TCallLimits::Of(row.descriptors, row.threads, 64);
        EXPECT_EQ(limits.ServerCalls, row.server);
        EXPECT_EQ(limits.ReservedCalls, row.reserved);
        EXPECT_EQ(limits.UserCalls, row.user);
        EXPECT_EQ(limits.SessionCalls, TCallLimits::DefaultSessionCalls);
        // A shop's programs log in at once from one address, and still leave logins room.
        EXPECT_GE(limits.AddressCalls, TCallLimits::ShopPrograms);
        EXPECT_LT(limits.AddressCalls, limits.ReservedCalls);
    }
}

TEST(TUserHoldings, ACallBeyondItsSessionsOrItsUsersCountIsRefusedAtOnceAndGivenBack) {
    TUserHoldings holdings(TCallLimits::Of(-1, -1, 64, 8, 128)); // 128 calls, a user 22
    const TCallLimits& limits = holdings.Limits();
    ASSERT_EQ(limits.UserCalls, 22);
    std::vector<std::unique_ptr<TUserHoldings::TAdmission>> held;
    QString refusal;
    const auto admit = [&](const QString& user, const QString& session, TCallKind kind) {
        auto admission = holdings.Admit(user, session, kind, refusal);
        const bool admitted = admission != nullptr;
        if (admission) held.push_back(std::move(admission));
        return admitted;
    };
    // A session's calls, then a user's over his sessions.
    for (int i = 0; i < limits.SessionCalls; ++i)
        ASSERT_TRUE(admit(u"clerk"_qs, u"s1"_qs, TCallKind::Long));
    EXPECT_FALSE(admit(u"clerk"_qs, u"s1"_qs, TCallKind::Short));
    EXPECT_TRUE(refusal.contains(u"每个会话的上限（8个）"_qs)) << refusal.toStdString();
    for (int i = limits.SessionCalls; i < limits.UserCalls; ++i)
        ASSERT_TRUE(admit(u"clerk"_qs, u"s%1"_qs.arg(1 + i / limits.SessionCalls), TCallKind::Long))
            << refusal.toStdString();
    EXPECT_FALSE(admit(u"clerk"_qs, u"s9"_qs, TCallKind::Long));
    EXPECT_TRUE(refusal.contains(u"每个用户的上限（22个）"_qs)) << refusal.toStdString();
    EXPECT_EQ(holdings.UserCalls(u"clerk"_qs), limits.UserCalls);
    // What goes is given back.
    held.clear();
    EXPECT_EQ(holdings.Calls(), 0);
    EXPECT_EQ(holdings.UserCalls(u"clerk"_qs), 0);
    EXPECT_TRUE(admit(u"clerk"_qs, u"s1"_qs, TCallKind::Long));
    EXPECT_GE(holdings.PeakSessionCalls(), limits.SessionCalls);
}

namespace {

// Callers of the rooms' cases.
TCaller User(int index, int call = 0) {
    return TCaller::OfUser(u"book|u%1"_qs.arg(index), u"u%1-s%2"_qs.arg(index).arg(call / TCallLimits::DefaultSessionCalls));
}
TCaller Administrator(const QString& book = u"book"_qs) {
    return TCaller::OfUser(book + u"|admin"_qs, book + u"-admin"_qs, true);
}
TCaller Nobody(int address, int connection) {
    return TCaller::OfNobody(u"ipv4:10.0.0.%1:%2"_qs.arg(address).arg(connection), u"ipv4:10.0.0.%1"_qs.arg(address));
}

// What others hold in a case: calls admitted until one is refused.
struct TFill {
    TCallKind Kind;
    std::function<TCaller(int)> Caller; // of the i-th call
};

} // namespace

TEST(TUserHoldings, TheRoomsKeptForLoginsTheAdministratorAndUsersWhoHoldNothingStayWhateverOthersHold) {
    const TCallLimits limits = TCallLimits::Of(-1, -1, 64, 8, 128);
    ASSERT_EQ(limits.ReservedCalls, 16);
    EXPECT_EQ(limits.AddressCalls, 8);
    // Users at their caps one after the other, until one is refused his share of the room; each
    // call's session of its own when the last is full.
    const auto users = [&](int first) {
        return [&limits, first](int i) { return User(first + i / limits.UserCalls, i % limits.UserCalls); };
    };
    const TFill streams{TCallKind::Long, users(0)}, posts{TCallKind::Short, users(100)};
    const TFill logins{TCallKind::Login, [](int i) { return Nobody(i, 1); }};
    const TFill openings{TCallKind::Opening, [](int i) { return Nobody(i, 1); }};
    const TFill onePeersOpenings{TCallKind::Opening, [](int i) { return Nobody(1, i); }};
    const TFill oneConnection{TCallKind::Opening, [](int) { return Nobody(1, 1); }};
    const TFill administrators{TCallKind::Long, [](int i) { return Administrator(u"book%1"_qs.arg(i / 8)); }};
    const QString share = u"每个用户的上限"_qs;
    const struct TProbe {
        const char* name;
        TCallKind kind;
        TCaller caller;
        QString refusal = {}; // empty: admitted
    } admin{"the Administrator's post", TCallKind::Short, Administrator()},
        adminRead{"the Administrator's read", TCallKind::Long, Administrator()},
        fresh{"a post of a user who holds nothing", TCallKind::Short, User(999)},
        freshRead{"a read of a user who holds nothing", TCallKind::Long, User(999)},
        holderRead{"another read of a user who holds streams", TCallKind::Long, User(0, 1), share},
        holderPost{"another post of a user who holds posts", TCallKind::Short, User(100, 1), share},
        login{"a login from another address", TCallKind::Login, Nobody(200, 1)},
        opening{"an upload before its head from another address", TCallKind::Opening, Nobody(200, 1)};
    const struct {
        const char* name;
        std::vector<TFill> fills;
        std::vector<TProbe> probes;
    } cases[] = {
        {"other users' streams at all they may", {streams}, {admin, adminRead, fresh, freshRead, holderRead, login, opening}},
        {"other users' streams and posts at all they may",
         {streams, posts},
         {admin, adminRead, fresh, freshRead, holderPost, login}},
        {"logins from many addresses at once",
         {logins},
         {admin, fresh, freshRead, opening,
          {"one login more", TCallKind::Login, Nobody(200, 1), u"服务器同时进行的登录等调用已达其上限（16个）"_qs}}},
        {"uploads before their heads from many addresses",
         {openings},
         {admin, fresh, freshRead, login,
          {"one upload more", TCallKind::Opening, Nobody(200, 1), u"同时等待首条消息的调用已达其上限（16个）"_qs}}},
        {"one address's uploads before their heads on many connections",
         {onePeersOpenings},
         {login, opening, admin,
          {"a login from that address", TCallKind::Login, Nobody(1, 999), u"您的地址上尚未登录的同时进行的调用已达其上限（8个）"_qs}}},
        {"one connection's uploads before their heads",
         {oneConnection},
         {login,
          {"a login from another connection of that address", TCallKind::Login, Nobody(1, 2)},
          {"a login on that connection", TCallKind::Login, Nobody(1, 1), u"本连接上尚未登录的同时进行的调用已达其上限（4个）"_qs}}},
        {"everyone at all he may: the server's calls are not passed",
         {streams, posts, openings, logins, administrators},
         {{"a login", TCallKind::Login, Nobody(200, 1), u"登录等调用已达其上限"_qs}, fresh}},
    };
    for (const auto& row : cases)
        for (const TProbe& probe : row.probes) {
            SCOPED_TRACE(std::string(row.name) + ": " + probe.name);
            TUserHoldings holdings(limits);
            std::vector<std::unique_ptr<TUserHoldings::TAdmission>> held;
            QString refusal;
            for (const TFill& fill : row.fills) {
                for (int i = 0;; ++i) {
                    auto admission = holdings.Admit(fill.Caller(i), fill.Kind, refusal);
                    if (!admission) break;
                    held.push_back(std::move(admission));
                }
                EXPECT_TRUE(refusal.contains(u"同时"_qs)) << refusal.toStdString();
            }
            const int before = holdings.Calls();
            EXPECT_LE(before, limits.ServerCalls);
            auto admission = holdings.Admit(probe.caller, probe.kind, refusal);
            if (probe.refusal.isEmpty()) {
                EXPECT_TRUE(admission) << refusal.toStdString();
            } else {
                EXPECT_FALSE(admission);
                EXPECT_TRUE(refusal.contains(probe.refusal)) << refusal.toStdString();
            }
            EXPECT_LE(holdings.Calls(), limits.ServerCalls);
            admission.reset();
            held.clear();
            EXPECT_EQ(holdings.Calls(), 0);
        }
}

// k users who take their calls by turns stop at their share of the room of the calls' kind, which
// counts one user more than hold any: a (k+1)th who holds none is admitted at once and takes his
// own share, then keeps the room's last places for the next; each is refused beyond his share
// with its cause; the Administrator's room stays whole.
TEST(TUserHoldings, KUsersAtTheirShareLeaveAUserWhoHoldsNoneHisShareAndTheAdministratorHisRoom) {
    const TCallLimits limits = TCallLimits::Of(-1, -1, 64, 8, 128);
    // 104 calls of users, of which 88 streams; a user 22 at most.
    ASSERT_EQ(limits.ServerCalls - limits.ReservedCalls - limits.AdministratorCalls, 104);
    ASSERT_EQ(limits.UserCalls, 22);
    const struct {
        TCallKind kind;
        int k;
        int each, newcomer; // the calls each of the k and then the newcomer hold
    } rows[] = {
        {TCallKind::Short, 1, 22, 22},  // the user's own bound below his share
        {TCallKind::Short, 6, 14, 13},  // 104 / 7, then 104 / 8
        {TCallKind::Short, 12, 8, 4},   // 104 / 13; the last four are kept for the next
        {TCallKind::Long, 1, 22, 22},
        {TCallKind::Long, 6, 12, 11},   // 88 / 7, then 88 / 8
        {TCallKind::Long, 20, 4, 4},    // never below a program's calls
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << (row.kind == TCallKind::Long ? "streams" : "posts") << ", k " << row.k);
        TUserHoldings holdings(limits);
        std::vector<std::unique_ptr<TUserHoldings::TAdmission>> held;
        QString refusal;
        const auto admit = [&](const TCaller& caller) {
            auto admission = holdings.Admit(caller, row.kind, refusal);
            if (!admission) return false;
            held.push_back(std::move(admission));
            return true;
        };
        std::vector<int> calls(size_t(row.k), 0);
        std::vector<QString> refusals(size_t(row.k));
        for (bool any = true; any;) {
            any = false;
            for (int u = 0; u < row.k; ++u) {
                if (!refusals[size_t(u)].isEmpty()) continue;
                if (admit(User(u, calls[size_t(u)]))) {
                    ++calls[size_t(u)];
                    any = true;
                } else {
                    refusals[size_t(u)] = refusal;
                }
            }
        }
        const QString beyondShare = u"每个用户的上限（%1个）"_qs;
        for (int u = 0; u < row.k; ++u) {
            EXPECT_EQ(calls[size_t(u)], row.each) << u;
            EXPECT_TRUE(refusals[size_t(u)].contains(beyondShare.arg(row.each))) << refusals[size_t(u)].toStdString();
        }
        int newcomer = 0;
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(admit(User(999, newcomer++))) << refusal.toStdString();
        EXPECT_LT(clock.elapsed(), TUserHoldings::AnswersEndWithin.count());
        while (admit(User(999, newcomer)))
            ++newcomer;
        EXPECT_EQ(newcomer, row.newcomer) << refusal.toStdString();
        // The next who holds none still finds a place.
        EXPECT_TRUE(admit(User(1000))) << refusal.toStdString();
        for (int i = 0; i < limits.AdministratorCalls; ++i)
            EXPECT_TRUE(admit(Administrator())) << i << ": " << refusal.toStdString();
        EXPECT_LE(holdings.Calls(), limits.ServerCalls);
        held.clear();
        EXPECT_EQ(holdings.Calls(), 0);
    }
}

// Others hold all but the room kept for users who hold nothing. A user whose one call under way
// has its answer kept (his program may have it before the server has ended the call) is not
// refused that room for it while it ends; for a call whose handler still runs, or an answer that
// does not end, he is.
TEST(TUserHoldings, AUserWhoseCallsAreAnsweredWaitsForTheirEndsBeforeHeIsRefusedTheRoomOfThoseWhoHoldNothing) {
    const TCallLimits limits = TCallLimits::Of(-1, -1, 64, 8, 128);
    const struct {
        const char* name;
        bool answered, ends;
        bool admitted;
    } rows[] = {
        {"his call answered, ending", true, true, true},
        {"his call answered, not ending", true, false, false},
        {"his call's handler running", false, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TUserHoldings holdings(limits);
        std::vector<std::unique_ptr<TUserHoldings::TAdmission>> others;
        QString refusal;
        // Other users' streams, then their posts, at all they may.
        for (const auto& [kind, firstUser] : {std::pair{TCallKind::Long, 0}, std::pair{TCallKind::Short, 100}})
            for (int i = 0;; ++i) {
                auto admission =
                    holdings.Admit(User(firstUser + i / limits.UserCalls, i % limits.UserCalls), kind, refusal);
                if (!admission) break;
                others.push_back(std::move(admission));
            }
        auto first = holdings.Admit(User(999), TCallKind::Short, refusal);
        ASSERT_TRUE(first) << refusal.toStdString();
        if (row.answered) {
            ASSERT_TRUE(first->KeepAnswer(0, true));
        }
        std::atomic<bool> ended{false};
        std::thread ender;
        if (row.ends)
            ender = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                ended = true;
                first.reset();
            });
        QElapsedTimer clock;
        clock.start();
        auto next = holdings.Admit(User(999), TCallKind::Short, refusal);
        const qint64 took = clock.elapsed();
        if (ender.joinable()) ender.join();
        EXPECT_EQ(next != nullptr, row.admitted) << refusal.toStdString();
        if (row.admitted) {
            // Admitted once the answered call had ended, not beside it.
            EXPECT_TRUE(ended);
            EXPECT_EQ(holdings.UserCalls(User(999).User), 1);
        } else {
            EXPECT_TRUE(refusal.contains(u"服务器同时进行的调用已达其上限"_qs)) << refusal.toStdString();
            if (row.answered) {
                EXPECT_GE(took, TUserHoldings::AnswersEndWithin.count());
            } else {
                EXPECT_LT(took, TUserHoldings::AnswersEndWithin.count());
            }
        }
        next.reset();
        first.reset();
        others.clear();
        EXPECT_EQ(holdings.Calls(), 0);
    }
}

TEST(TUserHoldings, AUsersCallsTogetherStayWithinHisShareOfSqlitesMemory) {
    TUserHoldings holdings(TCallLimits::Of(-1, -1, 64));
    // Each call holds most of its budget on a thread of its own; together they reach the share.
    const int64_t block = TSqliteMemory::CallBudget - (8 << 20);
    const int calls = int(TSqliteMemory::UserShare / block);
    struct TResult {
        bool Admitted = false;
        void* Block = nullptr;
        TSqliteCall::TRefusal Refusal = TSqliteCall::TRefusal::None;
    };
    std::vector<TResult> results(size_t(calls + 1));
    std::atomic<int> holding{0};
    std::atomic<bool> release{false};
    std::vector<std::thread> threads;
    for (int i = 0; i <= calls; ++i)
        threads.emplace_back([&, i] {
            QString refusal;
            auto held = holdings.Admit(u"clerk"_qs, u"s%1"_qs.arg(i), TCallKind::Short, refusal);
            TResult& result = results[size_t(i)];
            result.Admitted = held != nullptr;
            // One after another, so that the last is the one beyond the share.
            while (holding.load() != i)
                std::this_thread::yield();
            result.Block = sqlite3_malloc64(uint64_t(i == calls ? 24 << 20 : block));
            // A call that was not admitted has none on its thread: the test fails, not the program.
            if (const TSqliteCall* call = TSqliteCall::Current()) result.Refusal = call->Refusal();
            ++holding;
            while (!release.load())
                std::this_thread::yield();
            sqlite3_free(result.Block);
        });
    while (holding.load() <= calls)
        std::this_thread::yield();
    // A call of another user is no part of the clerk's share.
    {
        QString refusal;
        const auto other = holdings.Admit(u"admin"_qs, u"a"_qs, TCallKind::Short, refusal);
        void* posting = sqlite3_malloc(1 << 20);
        EXPECT_NE(posting, nullptr);
        sqlite3_free(posting);
    }
    release = true;
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < calls; ++i) {
        EXPECT_TRUE(results[size_t(i)].Admitted);
        EXPECT_NE(results[size_t(i)].Block, nullptr) << i;
    }
    EXPECT_EQ(results.back().Block, nullptr);
    EXPECT_EQ(results.back().Refusal, TSqliteCall::TRefusal::Share);
    // The share went with the calls: the clerk's next call has it whole.
    QString refusal;
    const auto next = holdings.Admit(u"clerk"_qs, u"s"_qs, TCallKind::Short, refusal);
    void* again = sqlite3_malloc64(uint64_t(block));
    EXPECT_NE(again, nullptr);
    sqlite3_free(again);
}

namespace {

// Calls admitted on threads of their own, each taking SQLite's memory until the allocator refuses
// it, held until the end.
class THeldCalls {
public:
    explicit THeldCalls(TUserHoldings& holdings) : FHoldings(holdings) {}
    ~THeldCalls() {
        FRelease = true;
        for (std::thread& thread : FThreads)
            thread.join();
    }

    struct TTaken {
        int Blocks = 0;
        TSqliteCall::TRefusal Refusal = TSqliteCall::TRefusal::None;
    };
    // A call of the caller that takes blocks of Bytes until one is refused or it has Most.
    TTaken Hold(const TCaller& caller, int64_t bytes, int most = 1 << 20) {
        std::promise<TTaken> taken;
        auto answer = taken.get_future();
        FThreads.emplace_back([this, caller, bytes, most, taken = std::move(taken)]() mutable {
            QString refusal;
            const auto held = FHoldings.Admit(caller, TCallKind::Short, refusal);
            std::vector<void*> blocks;
            TTaken result;
            while (held && int(blocks.size()) < most) {
                void* block = sqlite3_malloc64(uint64_t(bytes));
                if (!block) break;
                blocks.push_back(block);
            }
            result.Blocks = int(blocks.size());
            if (held) result.Refusal = TSqliteCall::Current()->Refusal();
            taken.set_value(result);
            while (!FRelease.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            for (void* block : blocks)
                sqlite3_free(block);
        });
        return answer.get();
    }

private:
    TUserHoldings& FHoldings;
    std::vector<std::thread> FThreads;
    std::atomic<bool> FRelease{false};
};

} // namespace

TEST(TUserHoldings, OtherUsersFillingSqlitesMemoryLeaveTheAdministratorTheCeilingsLastBytes) {
    TUserHoldings holdings(TCallLimits::Of(-1, -1, 64));
    THeldCalls calls(holdings);
    constexpr int64_t Megabyte = int64_t(1) << 20;
    // User after user, two calls each, each taking all that his call, his share and the server
    // let him; the first user who gets nothing is refused by the ceiling.
    THeldCalls::TTaken last;
    for (int user = 0; user < 64; ++user) {
        const TCaller caller = TCaller::OfUser(u"book|u%1"_qs.arg(user), u"s%1"_qs.arg(user));
        last = calls.Hold(caller, Megabyte);
        if (last.Blocks == 0) break;
        calls.Hold(caller, Megabyte);
    }
    ASSERT_EQ(last.Blocks, 0);
    EXPECT_EQ(last.Refusal, TSqliteCall::TRefusal::Ceiling);
    EXPECT_LE(TSqliteMemory::Total(), TSqliteMemory::Ceiling - TSqliteMemory::KeptBytes);
    // The Administrator's post and read, a few megabytes each, find the bytes kept for him.
    const TCaller administrator = TCaller::OfUser(u"book|admin"_qs, u"a"_qs, true);
    for (int i = 0; i < 2; ++i) {
        const THeldCalls::TTaken call = calls.Hold(administrator, Megabyte, 8);
        EXPECT_EQ(call.Blocks, 8);
        EXPECT_EQ(call.Refusal, TSqliteCall::TRefusal::None);
    }
}

// k users each hold a call, then take all the SQLite memory their calls may: each stops at his
// share of the ceiling (less the Administrator's kept bytes and the idle connections' share),
// which counts one user more than hold any, refused for it; above half the ceiling the reserve
// holds them smaller. A (k+1)th who holds none then takes what a small user may, and the
// Administrator his kept bytes.
TEST(TUserHoldings, KUsersAtTheirShareOfSqlitesMemoryLeaveAUserWhoHoldsNoneHisAndTheAdministratorHisBytes) {
    constexpr int64_t Megabyte = int64_t(1) << 20;
    // 832 MB among the users who hold and one more: 256 MB at most, 64 MB at least.
    const auto shareOf = [](int users) {
        constexpr int64_t room = TSqliteMemory::Ceiling - TSqliteMemory::KeptBytes - TSqliteMemory::IdleShare;
        return std::clamp(room / (users + 1), TSqliteMemory::SmallUserShare, TSqliteMemory::UserShare);
    };
    for (const int k : {1, 3, 9, 14}) {
        SCOPED_TRACE(k);
        TUserHoldings holdings(TCallLimits::Of(-1, -1, 64));
        THeldCalls calls(holdings);
        const auto user = [](int u) { return TCaller::OfUser(u"book|u%1"_qs.arg(u), u"s%1"_qs.arg(u)); };
        for (int u = 0; u < k; ++u)
            calls.Hold(user(u), Megabyte, 0);
        const int64_t share = shareOf(k);
        // Three calls of a user, each to its budget or his share; what he took in all and the
        // cause of his last call's refusal.
        const auto fill = [&](const TCaller& caller) {
            std::pair<int64_t, TSqliteCall::TRefusal> taken{0, TSqliteCall::TRefusal::None};
            for (int i = 0; i < 3; ++i) {
                const THeldCalls::TTaken call = calls.Hold(caller, Megabyte);
                taken.first += call.Blocks * Megabyte;
                taken.second = call.Refusal;
            }
            return taken;
        };
        for (int u = 0; u < k; ++u) {
            const int64_t before = TSqliteMemory::Total();
            const auto [taken, refusal] = fill(user(u));
            EXPECT_LE(taken, share) << u;
            if (before + share < TSqliteMemory::NearCeiling) {
                EXPECT_EQ(refusal, TSqliteCall::TRefusal::Share) << u;
                EXPECT_GE(taken, share - 4 * Megabyte) << u;
            } else {
                EXPECT_TRUE(refusal == TSqliteCall::TRefusal::Share || refusal == TSqliteCall::TRefusal::NearCeiling) << u;
                EXPECT_GE(taken, std::min(share, TSqliteMemory::SmallUserShare) - 4 * Megabyte) << u;
            }
        }
        const auto [taken, refusal] = fill(user(999));
        EXPECT_GE(taken, std::min(shareOf(k + 1), TSqliteMemory::SmallUserShare) - 4 * Megabyte);
        EXPECT_NE(refusal, TSqliteCall::TRefusal::Ceiling);
        {
            // The share's limit a call answers with (its refusal's text) counts the users who hold.
            QString refused;
            const auto next = holdings.Admit(user(1000), TCallKind::Short, refused);
            ASSERT_TRUE(next) << refused.toStdString();
            EXPECT_EQ(next->ShareLimit(), shareOf(k + 2));
        }
        const TCaller administrator = TCaller::OfUser(u"book|admin"_qs, u"a"_qs, true);
        const int kept = int(TSqliteMemory::KeptBytes / Megabyte) / 2 - 1;
        for (int i = 0; i < 2; ++i) {
            const THeldCalls::TTaken call = calls.Hold(administrator, Megabyte, kept);
            EXPECT_EQ(call.Blocks, kept);
        }
    }
}
