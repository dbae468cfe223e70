// What a user holds: the limits that follow from the process's open files and threads, the
// counts of calls by session, user and server (with the room kept for logins and short calls)
// refused at once with their causes and given back with their admissions, and the users' shares
// of SQLite's memory, read from the allocator's own counts.
#include "bookserver/Bookd.UserHoldings.h"

#include "TestServer.h"
#include "accountbook/SqliteMemory.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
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
        // (1024 - 256) / 8 calls; a user a quarter of what streams may take.
        {"the common 1,024 open files", 1024, -1, 96, 12, 18},
        {"no bound but its own", -1, -1, TCallLimits::MostCalls, 128, 192},
        {"8 GiB of address space and many files", 1 << 20, 768, 704, 88, 132},
        {"too few to serve: a program's calls at least", 300, -1, 32, 4, 8},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const TCallLimits limits = TCallLimits::Of(row.descriptors, row.threads, 64);
        EXPECT_EQ(limits.ServerCalls, row.server);
        EXPECT_EQ(limits.ReservedCalls, row.reserved);
        EXPECT_EQ(limits.UserCalls, row.user);
        EXPECT_EQ(limits.SessionCalls, TCallLimits::DefaultSessionCalls);
    }
}

TEST(TUserHoldings, ACallBeyondItsSessionsItsUsersOrTheServersCountIsRefusedAtOnceAndTheRoomIsKept) {
    TUserHoldings holdings(TCallLimits::Of(-1, -1, 64, 8, 64)); // 64 calls, 8 kept twice, a user 12
    const TCallLimits& limits = holdings.Limits();
    ASSERT_EQ(limits.ServerCalls, 64);
    ASSERT_EQ(limits.ReservedCalls, 8);
    ASSERT_EQ(limits.UserCalls, 12);
    std::vector<std::unique_ptr<TUserHoldings::TAdmission>> held;
    QString refusal;
    const auto admit = [&](const QString& user, const QString& session, TCallKind kind) {
        refusal.clear();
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
        ASSERT_TRUE(admit(u"clerk"_qs, u"s2"_qs, TCallKind::Long));
    EXPECT_FALSE(admit(u"clerk"_qs, u"s3"_qs, TCallKind::Long));
    EXPECT_TRUE(refusal.contains(u"每个用户的上限（12个）"_qs)) << refusal.toStdString();
    EXPECT_EQ(holdings.UserCalls(u"clerk"_qs), limits.UserCalls);
    // Others' streams take all but twice the reserve; then short calls the next reserve, and
    // logins the last.
    for (int user = 0; holdings.Calls() < limits.ServerCalls - 2 * limits.ReservedCalls; ++user)
        for (int i = 0; i < 4; ++i)
            admit(u"u%1"_qs.arg(user), u"u%1"_qs.arg(user), TCallKind::Long);
    EXPECT_FALSE(admit(u"other"_qs, u"o1"_qs, TCallKind::Long));
    EXPECT_TRUE(refusal.contains(u"服务器同时进行的调用已达其上限"_qs)) << refusal.toStdString();
    for (int i = 0; i < limits.ReservedCalls; ++i)
        ASSERT_TRUE(admit(u"admin%1"_qs.arg(i), u"a%1"_qs.arg(i), TCallKind::Short));
    EXPECT_FALSE(admit(u"admin"_qs, u"a"_qs, TCallKind::Short));
    for (int i = 0; i < limits.ReservedCalls; ++i)
        ASSERT_TRUE(admit(QString(), QString(), TCallKind::Login));
    EXPECT_FALSE(admit(QString(), QString(), TCallKind::Login));
    EXPECT_EQ(holdings.Calls(), limits.ServerCalls);
    // What goes is given back.
    held.clear();
    EXPECT_EQ(holdings.Calls(), 0);
    EXPECT_EQ(holdings.UserCalls(u"clerk"_qs), 0);
    EXPECT_TRUE(admit(u"clerk"_qs, u"s1"_qs, TCallKind::Long));
    EXPECT_GE(holdings.PeakSessionCalls(), limits.SessionCalls);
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
