// The server's table of streams: each bound refusing the stream or the bytes beyond it with its
// cause, the Administrator's room at each level, a connection that becomes its user's moving
// its open streams, a stream ended exactly once, the clocks of a request and an answer judged
// with time passed in, the order in which connections give way, and many loops at once leaving
// every count at zero. Judged by counts and causes; no test sleeps.
#include "bookserver/Bookd.StreamTable.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <thread>
#include <vector>

using namespace kv;
using namespace std::chrono_literals;

namespace {

using TTime = TStreamTable::TTime;
const TTime T0 = TTime() + 1h;
constexpr int64_t MB = 1 << 20;

// Small bounds, so that each is reached in a few steps.
TStreamLimits Small() {
    TStreamLimits l;
    l.ConnectionStreams = 4;
    l.AddressStreams = 6;
    l.NobodyStreams = 10;
    l.UserStreams = 5;
    l.UsersStreams = 12;
    l.AdministratorStreams = 2;
    l.ConnectionBytes = 2 * MB;
    l.HolderBytes = 3 * MB;
    l.ServerBytes = 6 * MB;
    l.AdministratorBytes = 1 * MB;
    l.RequestWhole = 10s;
    l.RequestFloorBytes = 1000;
    l.KeptWhole = 2s;
    l.AnswerProgress = 60s;
    return l;
}

// The table with its connections' next stream ids; what a test leaves open ends with it.
struct TTable {
    explicit TTable(const TStreamLimits& Limits = Small()) : Table(Limits) {}
    ~TTable() {
        for (const TStreamId& id : Open)
            Table.End(id);
    }

    // A connection of the address, adopted by User (his session "<User>'s") when given; by
    // default one that may take the Administrator's room as a server that knows none of his
    // addresses lets it.
    TConnectionId Connection(const QString& Group, const QString& User = {}, bool Administrator = false,
                             TBeforeLogin Before = TBeforeLogin::HisLogin) {
        const TConnectionId id = Table.Open(Group, Before, [this] { ++Woken; });
        if (!User.isEmpty()) {
            QString refusal;
            EXPECT_TRUE(Table.Adopt(id, User, Administrator, User + "'s", refusal)) << qPrintable(refusal);
        }
        return id;
    }
    // A new stream of the connection; its id 0 when refused (Refusal says why).
    TStreamId Begin(TConnectionId Connection, TTime Now = T0) {
        const TStreamId id{Connection, Next[Connection] += 2};
        Refusal.clear();
        if (!Table.Begin(id, Now, Refusal)) return {};
        Open.push_back(id);
        return id;
    }
    void End(TStreamId Id) {
        Open.erase(std::find(Open.begin(), Open.end(), Id));
        Table.End(Id);
    }
    // Count streams of the connection, each expected to be admitted.
    std::vector<TStreamId> Begin(TConnectionId Connection, int Count) {
        std::vector<TStreamId> ids;
        for (int i = 0; i < Count; ++i) {
            ids.push_back(Begin(Connection));
            EXPECT_NE(ids.back().Stream, 0) << qPrintable(Refusal);
        }
        return ids;
    }

    TStreamTable Table;
    std::map<TConnectionId, int32_t> Next;
    std::vector<TStreamId> Open;
    QString Refusal;
    int Woken = 0; // the connections' loops woken
};

} // namespace

TEST(TStreamTable, TheLimitsFollowTheServersCalls) {
    for (const int64_t files : {int64_t(1024), int64_t(-1)}) {
        SCOPED_TRACE(files);
        const TCallLimits calls = TCallLimits::Of(files, -1, 64);
        const TStreamLimits l = TStreamLimits::Of(calls, 16, 17 * MB, 60s, TStreamLimits::RequestFloor);
        // A shop's eight programs log in from one address, each with a call beside, within
        // what others may take of it.
        EXPECT_GE(l.AddressStreams - l.AdministratorStreams, 2 * TCallLimits::ShopPrograms);
        // A program's connection is never refused by its user's share before its own bound, and
        // three users at their share leave a quarter of the users' streams.
        EXPECT_GE(l.UserStreams, l.ConnectionStreams);
        if (l.UserStreams > l.ConnectionStreams) {
            EXPECT_LE(4 * l.UserStreams, l.UsersStreams - l.AdministratorStreams);
        }
        EXPECT_EQ(l.AdministratorStreams, calls.AdministratorCalls);
        EXPECT_GT(l.ConnectionBytes, 17 * MB); // the largest request and its framing
        EXPECT_LT(l.ServerBytes - l.AdministratorBytes, l.ServerBytes);
        EXPECT_EQ(l.AnswerProgress, 60s);
        TStreamTable table(l); // the constructor's checks hold
    }
}

TEST(TStreamTable, AStreamBeyondEachBoundIsRefusedWithItsCauseAndNotCounted) {
    struct TCase {
        const char* Name;
        // Fills a level with others' streams; answers the connection whose next stream is refused.
        std::function<TConnectionId(TTable&)> Fill;
        QString Cause;
    };
    const std::vector<TCase> cases{
        {"a connection's", [](TTable& t) { auto c = t.Connection("A"); t.Begin(c, 4); return c; },
         QStringLiteral("本连接上同时打开的流已达其上限（4个）")},
        // Others take 4 of the address's 6, then the Administrator's 2 with calls that run.
        {"an address's",
         [](TTable& t) {
             auto a = t.Connection("A"), b = t.Connection("A");
             for (const TConnectionId c : {a, b})
                 for (const TStreamId& s : t.Begin(c, 3))
                     t.Table.Whole(s);
             return t.Connection("A");
         },
         QStringLiteral("您的地址上尚未登录的连接同时打开的流已达其上限（4个）")},
        {"nobody's",
         [](TTable& t) {
             t.Begin(t.Connection("A"), 4);
             t.Begin(t.Connection("B"), 4);
             auto c = t.Connection("C");
             t.Begin(c, 2); // in the Administrator's room
             return c;
         },
         QStringLiteral("服务器上尚未登录的连接同时打开的流已达其上限（8个）")},
        {"a user's",
         [](TTable& t) {
             t.Begin(t.Connection("A", "U"), 3);
             auto c = t.Connection("B", "U");
             t.Begin(c, 2);
             return c;
         },
         QStringLiteral("您在服务器上同时打开的流已达其上限（5个）")},
        {"the users'",
         [](TTable& t) {
             t.Begin(t.Connection("A", "U"), 4);
             t.Begin(t.Connection("A", "V"), 4);
             auto c = t.Connection("A", "W");
             t.Begin(c, 2);
             return c;
         },
         QStringLiteral("服务器上同时打开的流已达其上限（10个）")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTable t;
        const TConnectionId connection = c.Fill(t);
        const int before = t.Table.OfServer().Streams;
        EXPECT_EQ(t.Begin(connection).Stream, 0);
        EXPECT_TRUE(t.Refusal.startsWith(c.Cause)) << qPrintable(t.Refusal);
        EXPECT_TRUE(t.Refusal.contains(QStringLiteral("本次调用未执行"))) << qPrintable(t.Refusal);
        EXPECT_EQ(t.Table.OfServer().Streams, before);
    }
}

TEST(TStreamTable, TheAdministratorsRoomIsKeptAtEachLevelWhereOthersStreamsCount) {
    // An address's and nobody's: beyond others' room a stream of a connection without a user
    // takes the Administrator's room until its request is whole; his keeps it, another's is
    // refused, and one not whole within KeptWhole is due.
    for (const bool fillAddress : {true, false}) {
        SCOPED_TRACE(fillAddress ? "an address's" : "nobody's");
        TTable t;
        if (fillAddress) {
            t.Begin(t.Connection("A"), 4);
        } else {
            // Calls that run: their places are never taken back.
            for (const char* group : {"B", "C"})
                for (const TStreamId& id : t.Begin(t.Connection(group), 4))
                    t.Table.Whole(id);
        }
        const TConnectionId c = t.Connection("A", {}, false, TBeforeLogin::HisLogin);
        const TStreamId his = t.Begin(c), other = t.Begin(c), late = t.Begin(c, T0 + 1s);
        ASSERT_NE(his.Stream, 0);
        ASSERT_NE(other.Stream, 0);
        EXPECT_EQ(late.Stream, 0) << "the room kept holds two";
        QString refusal;
        EXPECT_TRUE(t.Table.Named(his, TClaim::His, refusal));
        EXPECT_FALSE(t.Table.Named(other, TClaim::Nobody, refusal));
        EXPECT_TRUE(refusal.contains(QStringLiteral("同时打开的流已达其上限"))) << qPrintable(refusal);
        // A stream in the room whose request never comes whole ends at KeptWhole.
        t.End(other);
        const TStreamId slow = t.Begin(c, T0 + 5s);
        ASSERT_NE(slow.Stream, 0);
        EXPECT_TRUE(t.Table.Due(T0 + 6s).empty());
        const auto due = t.Table.Due(T0 + 7s);
        ASSERT_EQ(due.size(), 1u);
        EXPECT_EQ(due[0].Id, slow);
        EXPECT_TRUE(due[0].Cause.contains(QStringLiteral("未在2秒内完整到达"))) << qPrintable(due[0].Cause);
    }
    // The users': others stop two short of the users' 12; the Administrator takes them.
    TTable t;
    t.Begin(t.Connection("A", "U"), 4);
    t.Begin(t.Connection("A", "V"), 4);
    t.Begin(t.Connection("A", "W"), 2);
    EXPECT_EQ(t.Begin(t.Connection("A", "W")).Stream, 0);
    const TConnectionId admin = t.Connection("A", "Administrator", true);
    t.Begin(admin, 2);
    EXPECT_EQ(t.Table.UsersStreams(), 12);
    EXPECT_EQ(t.Begin(admin).Stream, 0);
    EXPECT_TRUE(t.Refusal.startsWith(QStringLiteral("服务器上同时打开的流已达其上限（12个）"))) << qPrintable(t.Refusal);
}

TEST(TStreamTable, AConnectionBecomingItsUsersMovesItsOpenStreamsAndBytesAtOnce) {
    TTable t;
    const TConnectionId c = t.Connection("A");
    const auto open = t.Begin(c, 3);
    QString refusal;
    ASSERT_TRUE(t.Table.Hold(open[0], MB, refusal)) << qPrintable(refusal);
    EXPECT_EQ(t.Table.OfAddress("A").Streams, 3);
    EXPECT_EQ(t.Table.OfAddress("A").Bytes, MB);

    ASSERT_TRUE(t.Table.Adopt(c, "U", false, "U's", refusal)) << qPrintable(refusal);
    EXPECT_EQ(t.Table.OfAddress("A").Streams, 0);
    EXPECT_EQ(t.Table.OfAddress("A").Bytes, 0);
    EXPECT_EQ(t.Table.NobodyStreams(), 0);
    EXPECT_EQ(t.Table.OfUser("U").Streams, 3);
    EXPECT_EQ(t.Table.OfUser("U").Bytes, MB);
    EXPECT_EQ(t.Table.OfUser("U").Connections, 1);
    // Every later stream counts to him from its first frame: two more reach his share of 5.
    t.Begin(c, 1);
    const TConnectionId b = t.Connection("B", "U");
    t.Begin(b, 1);
    EXPECT_EQ(t.Table.OfUser("U").Streams, 5);
    EXPECT_EQ(t.Begin(b).Stream, 0);
    EXPECT_TRUE(t.Refusal.startsWith(QStringLiteral("您在服务器上同时打开的流")));

    // A connection whose open streams his room cannot take stays nobody's, nothing moved.
    const TConnectionId d = t.Connection("C");
    t.Begin(d, 1);
    EXPECT_FALSE(t.Table.Adopt(d, "U", false, "U's", refusal));
    EXPECT_TRUE(refusal.startsWith(QStringLiteral("您在服务器上同时打开的流已达其上限（5个）"))) << qPrintable(refusal);
    EXPECT_EQ(t.Table.OfAddress("C").Streams, 1);
    EXPECT_EQ(t.Table.OfUser("U").Streams, 5);

    // A stream in the Administrator's room that becomes a user's leaves that room: it is his.
    TTable k;
    k.Begin(k.Connection("A"), 4);
    const TConnectionId e = k.Connection("A", {}, false, TBeforeLogin::HisLogin);
    const TStreamId kept = k.Begin(e);
    ASSERT_TRUE(k.Table.Adopt(e, "U", false, "U's", refusal));
    EXPECT_TRUE(k.Table.Named(kept, TClaim::Session, refusal));
    EXPECT_EQ(k.Table.OfAddress("A").Streams, 4);
    k.Begin(k.Connection("A"), 2); // the room kept is whole again
}

// Before a login the Administrator's room is for what he proved: a connection of an address his
// password held from takes a place at a time for its calls until one names a session; while the
// server knows none of his addresses, only a login in his name, until its password is checked
// and never beyond KeptWhole; a place given up counts no more, and its stream's end counts
// nothing twice.
TEST(TStreamTable, TheAdministratorsRoomBeforeALoginIsForWhatHeProved) {
    TTable t;
    t.Begin(t.Connection("A"), 4); // others' room of the address is full
    QString refusal;
    EXPECT_EQ(t.Begin(t.Connection("A", {}, false, TBeforeLogin::None)).Stream, 0)
        << "a stranger's connection takes none of his room";

    // His address: one place a connection, for calls that name no session.
    const TConnectionId his = t.Connection("A", {}, false, TBeforeLogin::HisAddress);
    const TStreamId init = t.Begin(his);
    ASSERT_NE(init.Stream, 0) << qPrintable(t.Refusal);
    EXPECT_EQ(t.Begin(his).Stream, 0) << "one place at a time";
    EXPECT_TRUE(t.Table.Named(init, TClaim::Nobody, refusal)) << qPrintable(refusal);
    const TConnectionId other = t.Connection("A", {}, false, TBeforeLogin::HisAddress);
    const TStreamId named = t.Begin(other);
    ASSERT_NE(named.Stream, 0) << qPrintable(t.Refusal);
    EXPECT_FALSE(t.Table.Named(named, TClaim::Session, refusal)) << "a session not his";
    t.End(named);
    EXPECT_EQ(t.Begin(other).Stream, 0) << "no room once a request of it named a session";
    t.End(init);
    EXPECT_NE(t.Begin(his).Stream, 0) << "its next call, once the one before it ended";

    // No address of his known: a login in his name alone, its place due at KeptWhole whatever
    // comes, or given up once its password was checked.
    TTable n;
    n.Begin(n.Connection("B"), 4);
    const TConnectionId login = n.Connection("B", {}, false, TBeforeLogin::HisLogin);
    const TStreamId call = n.Begin(login), first = n.Begin(login);
    ASSERT_NE(call.Stream, 0);
    ASSERT_NE(first.Stream, 0);
    EXPECT_FALSE(n.Table.Named(call, TClaim::Nobody, refusal)) << "a call before his login is not his";
    n.End(call);
    EXPECT_TRUE(n.Table.Named(first, TClaim::HisLogin, refusal));
    const auto due = n.Table.Due(T0 + 2s);
    ASSERT_EQ(due.size(), 1u) << "a login in his name keeps his room KeptWhole at most, its answer included";
    EXPECT_EQ(due[0].Id, first);
    const TStreamId second = n.Begin(login, T0 + 3s);
    ASSERT_NE(second.Stream, 0);
    n.Table.Whole(second);
    EXPECT_TRUE(n.Table.Named(second, TClaim::HisLogin, refusal));
    // Its password did not hold: its place is free at once, the stream counted no more and due
    // once its answer was handed, whether or not its peer takes it.
    n.Table.LeaveRoom(second);
    EXPECT_EQ(n.Table.OfAddress("B").Streams, 5);
    EXPECT_EQ(n.Table.OfServer().Streams, 5);
    EXPECT_TRUE(n.Table.Due(T0 + 3500ms).empty());
    n.Table.AnswerFinished(second, T0 + 3500ms);
    const auto ended = n.Table.Due(T0 + 3500ms);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].Id, second);
    const TStreamId again = n.Begin(login, T0 + 4s);
    EXPECT_NE(again.Stream, 0) << "the place given up is free: " << qPrintable(n.Refusal);
    n.End(second);
    n.End(first);
    EXPECT_EQ(n.Table.OfAddress("B").Streams, 5);
    EXPECT_EQ(n.Table.NobodyStreams(), 5);
    EXPECT_EQ(n.Table.OfServer().Streams, 5);
}

// His room before a login, full, gives way to a connection of his address that holds none there:
// the place of a stream that runs no call, a request not yet whole before an answer handed whose
// stream is open, of the connection that holds the most streams, then the one waiting longest;
// never a call that runs; and a connection that gave way there takes no place there again.
TEST(TStreamTable, HisRoomBeforeALoginGivesWayToAConnectionOfHisAddressThatHoldsNone) {
    TTable t;
    const auto his = [&] { return t.Connection("A", {}, false, TBeforeLogin::HisAddress); };
    const TConnectionId most = his(), idler = his();
    t.Begin(most, 3);
    t.Begin(t.Connection("A", {}, false, TBeforeLogin::None)); // others' room of the address is full
    const TStreamId idlest = t.Begin(idler, T0 - 1s), ofMost = t.Begin(most, T0);
    ASSERT_NE(idlest.Stream, 0) << qPrintable(t.Refusal);
    ASSERT_NE(ofMost.Stream, 0) << qPrintable(t.Refusal);
    EXPECT_EQ(t.Table.OfAddress("A").Streams, 6);

    EXPECT_EQ(t.Begin(t.Connection("A", {}, false, TBeforeLogin::None), T0 + 10ms).Stream, 0)
        << "a stranger's connection takes none of it";
    const TConnectionId first = his();
    const TStreamId call = t.Begin(first, T0 + 10ms);
    ASSERT_NE(call.Stream, 0) << qPrintable(t.Refusal);
    auto due = t.Table.Due(T0 + 10ms);
    ASSERT_EQ(due.size(), 1u) << "the request not yet whole of the connection that holds the most";
    EXPECT_EQ(due[0].Id, ofMost);
    EXPECT_TRUE(due[0].Cause.contains(QStringLiteral("让位"))) << qPrintable(due[0].Cause);
    EXPECT_EQ(t.Table.OfAddress("A").Streams, 6);
    t.End(ofMost);
    EXPECT_EQ(t.Begin(most, T0 + 20ms).Stream, 0) << "a connection that gave way there";

    // The newcomer's call runs; the idler's request is whole, its answer handed a moment ago.
    QString refusal;
    for (const TStreamId& s : {call, idlest}) {
        t.Table.Whole(s);
        ASSERT_TRUE(t.Table.Named(s, TClaim::Nobody, refusal)) << qPrintable(refusal);
    }
    t.Table.AnswerQueued(idlest, 100, T0 + 20ms);
    t.Table.AnswerFinished(idlest, T0 + 20ms);
    const TConnectionId second = his();
    const TStreamId headers = t.Begin(second, T0 + 20ms);
    ASSERT_NE(headers.Stream, 0) << "an answer handed whose stream is open: " << qPrintable(t.Refusal);
    due = t.Table.Due(T0 + 20ms);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].Id, idlest);
    t.End(idlest);

    // The call's answer handed, left longer than the newcomer's request not yet whole: the
    // request goes first.
    t.Table.AnswerQueued(call, 100, T0 + 30ms);
    t.Table.AnswerFinished(call, T0 + 30ms);
    ASSERT_NE(t.Begin(his(), T0 + 40ms).Stream, 0) << qPrintable(t.Refusal);
    due = t.Table.Due(T0 + 40ms);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].Id, headers);
    EXPECT_EQ(t.Table.OfAddress("A").Streams, 6);
    EXPECT_EQ(t.Table.NobodyStreams(), 6);
}

// A user's request that never stops a second but comes slower than the floor, or an answer
// handed whole that its peer takes so, gives way to a user who holds none once it is KeptWhole
// old; at the floor's pace it keeps its place.
TEST(TStreamTable, ARequestOrAnAnswerSlowerThanTheFloorGivesWayThoughNeverSilent) {
    for (const bool request : {true, false})
        for (const int64_t every : {int64_t(1), int64_t(600)}) { // bytes each half second; the floor is 1,000 a second
            SCOPED_TRACE((request ? "requests, " : "answers, ") + std::to_string(every) + " bytes each half second");
            TTable t;
            for (const TStreamId& s : t.Begin(t.Connection("A", "U"), 3))
                t.Table.Whole(s);
            for (const TStreamId& s : t.Begin(t.Connection("A", "U"), 2))
                t.Table.Whole(s);
            auto paced = t.Begin(t.Connection("B", "V"), 4);
            paced.push_back(t.Begin(t.Connection("B", "V")));
            for (const TStreamId& s : paced) {
                if (request) continue;
                t.Table.Whole(s);
                t.Table.AnswerQueued(s, 1 << 20, T0);
                t.Table.AnswerFinished(s, T0);
            }
            for (int k = 1; k <= 6; ++k)
                for (const TStreamId& s : paced)
                    request ? t.Table.Received(s, every, T0 + k * 500ms) : t.Table.AnswerSent(s, every, T0 + k * 500ms);
            const TStreamId newcomer = t.Begin(t.Connection("C", "W"), T0 + 3s);
            if (every == 1) {
                ASSERT_NE(newcomer.Stream, 0) << qPrintable(t.Refusal);
                const auto due = t.Table.Due(T0 + 3s);
                ASSERT_EQ(due.size(), 1u);
                EXPECT_TRUE(std::find(paced.begin(), paced.end(), due[0].Id) != paced.end());
            } else {
                EXPECT_EQ(newcomer.Stream, 0);
                EXPECT_TRUE(t.Table.Due(T0 + 3s).empty());
            }
        }
}

// A connection is the user's of its latest session call, and leaves him when that session
// ends: its open calls count no more from then on and are due at once, his room is free at
// once, and their ends count nothing twice; a stream whose request has not yet shown whose it
// is (a login again) is nobody's then, as its connection; the connection gives way first and a
// later session call makes it its user's again.
TEST(TStreamTable, AConnectionIsTheUsersOfTheLiveSessionItCarries) {
    TTable t;
    const TConnectionId c = t.Connection("A", "U");
    const auto open = t.Begin(c, 3);
    QString refusal;
    ASSERT_TRUE(t.Table.Hold(open[0], MB, refusal)) << qPrintable(refusal);
    // Another user's session on it: it is his now, its streams and bytes with it.
    ASSERT_TRUE(t.Table.Adopt(c, "V", false, "V's", refusal)) << qPrintable(refusal);
    EXPECT_EQ(t.Table.OfUser("U").Streams, 0);
    EXPECT_EQ(t.Table.OfUser("V").Streams, 3);
    EXPECT_EQ(t.Table.OfUser("V").Bytes, MB);
    EXPECT_EQ(t.Table.UsersStreams(), 3);
    ASSERT_TRUE(t.Table.Named(open[0], TClaim::Session, refusal)) << qPrintable(refusal);
    ASSERT_TRUE(t.Table.Named(open[1], TClaim::Session, refusal)) << qPrintable(refusal);

    t.Table.SessionEnded("U's"); // not the one it carries
    EXPECT_EQ(t.Woken, 0);
    EXPECT_EQ(t.Table.OfUser("V").Streams, 3);
    t.Table.SessionEnded("V's");
    EXPECT_EQ(t.Woken, 1);
    EXPECT_EQ(t.Table.OfUser("V").Streams, 0);
    EXPECT_EQ(t.Table.OfUser("V").Bytes, 0);
    EXPECT_EQ(t.Table.UsersStreams(), 0);
    EXPECT_EQ(t.Table.NobodyStreams(), 1) << "the stream not yet named, and no call of his";
    EXPECT_EQ(t.Table.OfAddress("A").Streams, 1);
    EXPECT_EQ(t.Table.OfServer().Streams, 1);
    EXPECT_EQ(t.Table.OfServer().Bytes, 0);
    const TConnectionStanding standing = t.Table.Standing(c);
    EXPECT_TRUE(standing.Left);
    EXPECT_FALSE(standing.HasUser);
    EXPECT_FALSE(t.Table.Hold(open[1], 1, refusal));
    EXPECT_TRUE(t.Table.Hold(open[2], 1, refusal)) << qPrintable(refusal);
    const auto due = t.Table.Due(T0);
    ASSERT_EQ(due.size(), 2u);
    for (const auto& d : due) {
        EXPECT_NE(d.Id, open[2]);
        EXPECT_TRUE(d.Cause.contains(QStringLiteral("会话已结束"))) << qPrintable(d.Cause);
    }
    // His room is whole for his other connections at once.
    t.Begin(t.Connection("B", "V"), 4);
    t.End(open[0]);
    EXPECT_EQ(t.Table.OfServer().Bytes, 1);
    EXPECT_EQ(t.Table.OfUser("V").Streams, 4);
    // A new stream of it is nobody's; a later session call makes it its user's again.
    const TStreamId fresh = t.Begin(c);
    ASSERT_NE(fresh.Stream, 0) << qPrintable(t.Refusal);
    EXPECT_EQ(t.Table.OfAddress("A").Streams, 2);
    ASSERT_TRUE(t.Table.Adopt(c, "U", false, "U's again", refusal)) << qPrintable(refusal);
    EXPECT_FALSE(t.Table.Standing(c).Left);
    EXPECT_EQ(t.Table.OfUser("U").Streams, 2) << "the calls that left are not his again";
    t.End(open[1]);
    t.End(open[2]);
    EXPECT_EQ(t.Table.OfServer().Streams, 5);
    EXPECT_EQ(t.Table.OfServer().Bytes, 0);
}

TEST(TStreamTable, AStreamIsReleasedExactlyOnce) {
    TTable t;
    const TConnectionId c = t.Connection("A");
    const TStreamId s = t.Begin(c);
    QString refusal;
    ASSERT_TRUE(t.Table.Hold(s, 1000, refusal));
    // The connection ends first: its stream, closed with it (its clocks stopped), stays counted
    // until its work ends too.
    t.Table.Close(c);
    EXPECT_TRUE(t.Table.Due(T0 + 1h).empty());
    EXPECT_EQ(t.Table.OfServer().Streams, 1);
    EXPECT_EQ(t.Table.OfServer().Connections, 0);
    EXPECT_EQ(t.Table.OfAddress("A").Bytes, 1000);
    t.End(s);
    const TStreamTable::TCounts server = t.Table.OfServer();
    EXPECT_EQ(server.Streams, 0);
    EXPECT_EQ(server.Bytes, 0);
    EXPECT_EQ(t.Table.OfAddress("A").Streams, 0);
#if !defined(QT_NO_DEBUG) || defined(QT_FORCE_ASSERTS)
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(t.Table.End(s), "ASSERT");                                  // a second End
    EXPECT_DEATH(t.Table.End(TStreamId{t.Connection("B"), 99}), "ASSERT");  // one never begun
    EXPECT_DEATH(                                                             // one never ended
        {
            TStreamTable table(Small());
            QString refusal;
            table.Begin(TStreamId{table.Open("A"), 1}, T0, refusal);
        },
        "ASSERT");
#endif
    EXPECT_EQ(t.Table.OfServer().Streams, 0);
}

TEST(TStreamTable, BytesOfRequestsNotYetWholeAreBoundedAtEachLevel) {
    struct TCase {
        const char* Name;
        std::vector<std::pair<QString, QString>> Connections; // address, user
        std::vector<std::pair<int, int64_t>> Holds; // a stream of the connection holds; the last is refused
        QString Cause;
    };
    const QString A = "A", B = "B", C = "C", D = "D", U = "U", V = "V", Nobody;
    const std::vector<TCase> cases{
        {"a connection's", {{A, Nobody}}, {{0, MB}, {0, MB + 1}}, QStringLiteral("本连接上尚未完整到达的请求已达其上限（2 MB）")},
        {"an address's", {{A, Nobody}, {A, Nobody}, {A, Nobody}}, {{0, 2 * MB}, {1, MB}, {2, 1}},
         QStringLiteral("您的地址上尚未登录的连接尚未完整到达的请求已达其上限（3 MB）")},
        {"a user's", {{A, U}, {B, U}, {C, U}}, {{0, 2 * MB}, {1, MB}, {2, 1}},
         QStringLiteral("您在服务器上尚未完整到达的请求已达其上限（3 MB）")},
        {"the server's", {{A, Nobody}, {B, Nobody}, {C, U}, {D, V}}, {{0, 2 * MB}, {1, 2 * MB}, {2, MB}, {3, 1}},
         QStringLiteral("服务器上尚未完整到达的请求已达其上限（5 MB）")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTable t;
        std::vector<TConnectionId> connections;
        for (const auto& [group, user] : c.Connections)
            connections.push_back(t.Connection(group, user));
        std::vector<TStreamId> streams;
        for (const auto& [connection, bytes] : c.Holds)
            streams.push_back(t.Begin(connections[connection]));
        QString refusal;
        for (size_t i = 0; i + 1 < c.Holds.size(); ++i)
            ASSERT_TRUE(t.Table.Hold(streams[i], c.Holds[i].second, refusal)) << qPrintable(refusal);
        const int64_t held = t.Table.OfServer().Bytes;
        EXPECT_FALSE(t.Table.Hold(streams.back(), c.Holds.back().second, refusal));
        EXPECT_TRUE(refusal.startsWith(c.Cause)) << qPrintable(refusal);
        EXPECT_EQ(t.Table.OfServer().Bytes, held);
        // What is let go makes room again; an end gives back what its stream held.
        t.Table.LetGo(streams[0], c.Holds[0].second);
        EXPECT_TRUE(t.Table.Hold(streams.back(), c.Holds.back().second, refusal)) << qPrintable(refusal);
        for (const TStreamId& s : streams)
            t.End(s);
        EXPECT_EQ(t.Table.OfServer().Bytes, 0);
    }
    // The server's last megabyte is the Administrators' connections'.
    TTable t;
    QString refusal;
    for (const char* group : {"A", "B"})
        ASSERT_TRUE(t.Table.Hold(t.Begin(t.Connection(group)), 2 * MB, refusal));
    ASSERT_TRUE(t.Table.Hold(t.Begin(t.Connection("C", "U")), MB, refusal));
    EXPECT_FALSE(t.Table.Hold(t.Begin(t.Connection("D", "V")), 1, refusal));
    EXPECT_TRUE(t.Table.Hold(t.Begin(t.Connection("D", "Administrator", true)), MB, refusal)) << qPrintable(refusal);
    EXPECT_EQ(t.Table.OfServer().Bytes, 6 * MB);
}

// The users' streams are a room of the rule: users at their share (U and V hold the 10 others
// may) leave a place for a user who holds none. It is taken back from the most-holding user's
// parked answer his peer left longest, never from a call that runs nor a place taken within
// KeptWhole; the stream taken back counts no more at once, is due at once with its cause, and
// its End counts nothing twice.
TEST(TStreamTable, AUserWhoHoldsNoStreamTakesTheMostHoldingUsersIdlestParkedAnswer) {
    TTable t;
    const TConnectionId v = t.Connection("B", "V"), w = t.Connection("C", "W");
    auto running = t.Begin(t.Connection("A", "U"), 3);
    for (const TStreamId& s : t.Begin(t.Connection("A", "U"), 2))
        running.push_back(s);
    const auto parked = t.Begin(v, 4);
    const TStreamId vRunning = t.Begin(t.Connection("B", "V"));
    for (const TStreamId& s : running)
        t.Table.Whole(s);
    t.Table.Whole(vRunning);
    for (size_t i = 0; i < parked.size(); ++i) {
        // Their answers are handed whole, the third's first.
        const TTime at = T0 + std::chrono::milliseconds(i == 2 ? 10 : 100 + int(i));
        t.Table.Whole(parked[i]);
        t.Table.AnswerQueued(parked[i], 100, at);
        t.Table.AnswerFinished(parked[i], at);
    }
    EXPECT_EQ(t.Table.UsersStreams(), 10);
    // Within KeptWhole of their first frames, the places stay theirs.
    EXPECT_EQ(t.Begin(w, T0 + 1s).Stream, 0);
    EXPECT_TRUE(t.Refusal.startsWith(QStringLiteral("服务器上同时打开的流已达其上限（10个）"))) << qPrintable(t.Refusal);
    const TStreamId first = t.Begin(w, T0 + 3s);
    ASSERT_NE(first.Stream, 0) << qPrintable(t.Refusal);
    EXPECT_EQ(t.Table.UsersStreams(), 10);
    EXPECT_EQ(t.Table.OfUser("V").Streams, 4);
    EXPECT_EQ(t.Table.OfUser("U").Streams, 5) << "his calls run";
    const auto due = t.Table.Due(T0 + 3s);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].Id, parked[2]);
    EXPECT_TRUE(due[0].Cause.contains(QStringLiteral("让位"))) << qPrintable(due[0].Cause);
    // V, above his share now, takes no place back; U is at his own bound.
    EXPECT_EQ(t.Begin(t.Connection("B", "V"), T0 + 4s).Stream, 0);
    EXPECT_EQ(t.Begin(t.Connection("A", "U"), T0 + 4s).Stream, 0);
    // The stream given up ends, counting nothing twice; the next newcomer takes V's next parked
    // answer (U, who holds the most, has none to give).
    t.End(parked[2]);
    EXPECT_EQ(t.Table.UsersStreams(), 10);
    ASSERT_NE(t.Begin(t.Connection("D", "X"), T0 + 5s).Stream, 0) << qPrintable(t.Refusal);
    const auto next = t.Table.Due(T0 + 5s);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].Id, parked[0]);
    EXPECT_EQ(t.Table.OfUser("V").Streams, 3);
}

// Nobody's streams are a room of the rule, of addresses: addresses holding all that others may
// leave another a place, taken from the most-holding address's request behind its pace, the
// idlest; within KeptWhole of their first frames the newcomer only has the Administrator's room.
TEST(TStreamTable, AnAddressWhoHoldsNoStreamTakesTheMostHoldingAddresssIdlestRequest) {
    TTable t;
    // Each within his share as he came: A alone, then B, then D.
    const auto a = t.Begin(t.Connection("A"), 4);
    t.Begin(t.Connection("B"), 2);
    t.Begin(t.Connection("D"), 2);
    for (size_t i = 0; i < a.size(); ++i)
        t.Table.Received(a[i], 10, T0 + std::chrono::milliseconds(i == 1 ? 100 : 200 + int(i)));
    EXPECT_EQ(t.Table.NobodyStreams(), 8);
    QString refusal;
    const TConnectionId c = t.Connection("C");
    const TStreamId early = t.Begin(c, T0 + 1s);
    ASSERT_NE(early.Stream, 0);
    EXPECT_FALSE(t.Table.Named(early, TClaim::Nobody, refusal)) << "in the Administrator's room";
    t.End(early);
    const TStreamId login = t.Begin(c, T0 + 3s);
    ASSERT_NE(login.Stream, 0) << qPrintable(t.Refusal);
    EXPECT_TRUE(t.Table.Named(login, TClaim::Nobody, refusal)) << qPrintable(refusal);
    const auto due = t.Table.Due(T0 + 3s);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].Id, a[1]);
    EXPECT_EQ(t.Table.OfAddress("A").Streams, 3);
    EXPECT_EQ(t.Table.NobodyStreams(), 8);
}

// The server's bytes of requests not yet whole are a room of the rule: holders at their share
// leave room for one who holds none; it is taken back from the most-holding holder's request
// behind its pace (no byte for a second), the idlest first, never from one that keeps its pace
// nor one begun within KeptWhole.
TEST(TStreamTable, AHolderWhoHoldsNoBytesTakesTheMostHoldingHoldersRequestBehindItsPace) {
    TTable t;
    QString refusal;
    const TConnectionId a1 = t.Connection("A"), a2 = t.Connection("A"), b = t.Connection("B");
    const TStreamId paced = t.Begin(a1), slow = t.Begin(a1), slowest = t.Begin(a2), other = t.Begin(b);
    const auto hold = [&](TStreamId s, int64_t bytes, TTime at) {
        t.Table.Received(s, bytes, at);
        return t.Table.Hold(s, bytes, refusal);
    };
    ASSERT_TRUE(hold(paced, MB, T0));
    ASSERT_TRUE(hold(slow, MB, T0 + 500ms));
    ASSERT_TRUE(hold(slowest, MB, T0 + 200ms));
    ASSERT_TRUE(hold(other, 2 * MB, T0));
    EXPECT_EQ(t.Table.OfServer().Bytes, 5 * MB);
    const TConnectionId c = t.Connection("C");
    const TStreamId login = t.Begin(c, T0 + 1s);
    // Within KeptWhole of the others' first frames, all stays theirs.
    EXPECT_FALSE(hold(login, 100, T0 + 1s));
    EXPECT_TRUE(refusal.startsWith(QStringLiteral("服务器上尚未完整到达的请求已达其上限（5 MB）"))) << qPrintable(refusal);
    // A's requests: one keeps its pace, two sent nothing for a second.
    t.Table.Received(paced, 1, T0 + 3s);
    ASSERT_TRUE(hold(login, 100, T0 + 3s)) << qPrintable(refusal);
    const auto due = t.Table.Due(T0 + 3s);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].Id, slowest);
    EXPECT_TRUE(due[0].Cause.contains(QStringLiteral("让位"))) << qPrintable(due[0].Cause);
    EXPECT_EQ(t.Table.OfAddress("A").Bytes, 2 * MB);
    EXPECT_EQ(t.Table.OfServer().Bytes, 4 * MB + 100);
    // A, above his share, takes none of the room's last megabyte; what the given-up stream lets
    // go and its End count nothing twice.
    EXPECT_FALSE(hold(t.Begin(t.Connection("A"), T0 + 4s), 1, T0 + 4s));
    t.Table.LetGo(slowest, MB);
    t.End(slowest);
    EXPECT_EQ(t.Table.OfServer().Bytes, 4 * MB + 100);
}

TEST(TStreamTable, ARequestEndsWhenItComesSlowerThanItsFloorAndOnlyItsOwnBytesMoveItsClock) {
    // One byte every 5 s ends at 10 s; one at the floor (1,000 bytes a second from its headers)
    // goes on, and ends once it falls a second behind.
    TTable t;
    const TConnectionId c = t.Connection("A");
    const TStreamId trickle = t.Begin(c, T0), floor = t.Begin(c, T0), whole = t.Begin(c, T0);
    t.Table.Received(whole, 10, T0);
    t.Table.Whole(whole);
    t.Table.Received(trickle, 1, T0);
    t.Table.Received(trickle, 1, T0 + 5s);
    EXPECT_EQ(t.Table.NextDue(), T0 + 10s);
    EXPECT_EQ(t.Table.NextDue(c), T0 + 10s);
    for (int second = 1; second <= 60; ++second) {
        const TTime now = T0 + std::chrono::seconds(second);
        t.Table.Received(floor, 1000, now);
        const auto due = t.Table.Due(c, now);
        if (second < 10) {
            EXPECT_TRUE(due.empty()) << second;
        } else if (second == 10) {
            ASSERT_EQ(due.size(), 1u);
            EXPECT_EQ(due[0].Id, trickle);
            EXPECT_TRUE(due[0].Cause.contains(QStringLiteral("慢于每秒"))) << qPrintable(due[0].Cause);
        } else {
            EXPECT_TRUE(due.empty()) << second << ": each stream is due once, the one at its floor never";
        }
        // The server's own frames on the stream and other streams' bytes never restart its clock.
        t.Table.AnswerQueued(floor, 100, now);
        t.Table.AnswerSent(floor, 100, now);
        t.Table.Received(whole, 1000, now);
    }
    EXPECT_TRUE(t.Table.Due(T0 + 60s).empty()) << "on its pace to the nanosecond";
    const auto behind = t.Table.Due(T0 + 60s + 1ns);
    ASSERT_EQ(behind.size(), 1u);
    EXPECT_EQ(behind[0].Id, floor);

    // A request that sent its bytes fast and then stops ends at its silence bound, when that is
    // the shorter; one that sent 17 MB in 2 s and then trickles ends once its last 10 s brought
    // less than the floor's 10 s, however far ahead of its average; one that goes on does not.
    TStreamLimits limits = Small();
    limits.RequestSilence = 5s;
    TTable q(limits);
    const TConnectionId d = q.Connection("A");
    const TStreamId stopped = q.Begin(d, T0), trickles = q.Begin(d, T0), going = q.Begin(d, T0);
    std::map<int32_t, std::pair<int, QString>> ended; // by stream: when, and why
    for (int second = 1; second <= 30; ++second) {
        const TTime now = T0 + std::chrono::seconds(second);
        q.Table.Received(going, 1000 * 1000, now);
        if (second == 1) q.Table.Received(stopped, 1000 * 1000, now);
        q.Table.Received(trickles, second == 1 ? 8 * MB : second == 2 ? 9 * MB : 1, now);
        for (const auto& due : q.Table.Due(d, now))
            ended.emplace(due.Id.Stream, std::pair(second, due.Cause));
    }
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(ended[stopped.Stream].first, 6);
    EXPECT_TRUE(ended[stopped.Stream].second.startsWith(QStringLiteral("请求在5秒内没有送来其余的字节")))
        << qPrintable(ended[stopped.Stream].second);
    EXPECT_EQ(ended[trickles.Stream].first, 12);
    EXPECT_TRUE(ended[trickles.Stream].second.startsWith(QStringLiteral("请求在最近10秒内送来的字节少于")))
        << qPrintable(ended[trickles.Stream].second);
    EXPECT_EQ(ended.count(going.Stream), 0u);
}

TEST(TStreamTable, AnAnswerEndsWhenItsPeerTakesNoneOfThatStreamsBytesWithinTheBound) {
    TTable t;
    const TConnectionId c = t.Connection("A", "U");
    const TStreamId slow = t.Begin(c, T0), busy = t.Begin(c, T0), finished = t.Begin(c, T0);
    for (const TStreamId& s : {slow, busy, finished})
        t.Table.Whole(s);
    t.Table.AnswerQueued(slow, 5000, T0);
    t.Table.AnswerQueued(busy, 5000, T0);
    t.Table.AnswerFinished(finished, T0 + 30s); // a status that waits, unsent
    EXPECT_EQ(t.Table.NextDue(), T0 + 60s);
    // The busy stream's peer takes its bytes, and sends its own; neither moves the slow one's clock.
    for (int second = 10; second <= 80; second += 10) {
        t.Table.AnswerSent(busy, 100, T0 + std::chrono::seconds(second));
        t.Table.Received(slow, 10, T0 + std::chrono::seconds(second));
        t.Table.AnswerQueued(slow, 100, T0 + std::chrono::seconds(second));
    }
    EXPECT_TRUE(t.Table.Due(T0 + 60s - 1ns).empty());
    const auto due = t.Table.Due(T0 + 60s);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].Id, slow);
    EXPECT_TRUE(due[0].Cause.startsWith(QStringLiteral("调用的答复60秒内未被其程序取走任何字节"))) << qPrintable(due[0].Cause);
    const auto finishedDue = t.Table.Due(T0 + 90s);
    ASSERT_EQ(finishedDue.size(), 1u);
    EXPECT_EQ(finishedDue[0].Id, finished);
    // An answer all taken waits for nothing; the next bytes start its clock again; a closed
    // stream is due no more.
    t.Table.AnswerSent(busy, 4200, T0 + 85s);
    EXPECT_TRUE(t.Table.Due(T0 + 300s).empty());
    t.Table.AnswerQueued(busy, 1, T0 + 300s);
    t.Table.Closed(busy);
    EXPECT_EQ(t.Table.NextDue(), TTime::max());
    EXPECT_TRUE(t.Table.Due(T0 + 400s).empty());
}

TEST(TStreamTable, AConnectionStandsByItsStreamsAndItsUsersConnections) {
    TTable t;
    const TConnectionId a1 = t.Connection("A"), a2 = t.Connection("A");
    t.Begin(a1, 1);
    const TConnectionId u1 = t.Connection("C", "U"), u2 = t.Connection("C", "U");
    t.Begin(u1, 1);
    std::vector<TConnectionId> admins;
    for (int i = 0; i < 3; ++i)
        admins.push_back(t.Connection("E", "Administrator", true));
    EXPECT_EQ(t.Table.Standing(a1).Streams, 1);
    EXPECT_FALSE(t.Table.Standing(a2).HasUser);
    EXPECT_EQ(t.Table.Standing(u2).User, "U");
    EXPECT_TRUE(t.Table.Standing(admins[0]).Administrator);
    const TConnectionId u3 = t.Connection("D", "U");
    EXPECT_EQ(t.Table.OfUser("U").Connections, 3);
    t.Table.Close(u3);
    EXPECT_EQ(t.Table.OfUser("U").Connections, 2) << "a closed one counts no more";
    EXPECT_EQ(t.Table.OfAddress("A").Connections, 2);
    EXPECT_EQ(t.Table.OfServer().Connections, 7);
}

// A connection stands ready to give way, though it holds streams, once their bytes together,
// since it began to hold them without a pause, came or went slower than the floor, or none came
// for a second; never within KeptWhole of that beginning, never while a call of it runs. A stream
// begun again on a connection that holds others takes no new time. The floor is 1,000 bytes a
// second (10,000 bytes in each 10 s after its first), KeptWhole 2 s.
TEST(TStreamTable, AConnectionStandsReadyToGiveWayOnceItsStreamsTogetherAreBehindTheirPace) {
    // Streams begun at T0: a request sending 1,000 or 100 bytes each half second for 3 s, a call
    // that runs, an answer handed whole at 1 s and left; a request begun at 2.5 s that sends
    // nothing; a request sending 1 MB at once, then 100 bytes a second for 25 s.
    enum TKind { Paced, Slow, Running, Answer, Late, FastThenTrickle };
    const struct {
        const char* Name;
        std::vector<TKind> Streams;
        bool EndFirst; // the first stream ends before the next begins
        TTime From;
    } rows[] = {
        {"a request at twice the floor: a second after its last byte", {Paced}, false, T0 + 4s},
        {"a request at a fifth of the floor: KeptWhole after its headers", {Slow}, false, T0 + 2s},
        {"an answer left", {Answer}, false, T0 + 2s},
        {"a call that runs", {Running}, false, TTime::max()},
        {"streams together at the floor and more", {Slow, Answer, Paced}, false, T0 + 4s},
        {"one begun again beside one behind its pace", {Slow, Late}, false, T0 + 2s},
        {"one begun after a pause", {Slow, Late}, true, T0 + 4500ms},
        {"one that runs among them", {Paced, Running}, false, TTime::max()},
        {"a fast start, then a trickle: from the end of its first 10 s of fewer bytes", {FastThenTrickle}, false,
         T0 + 20s},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        TTable t;
        const TConnectionId c = t.Connection("A", "U");
        for (const TKind kind : row.Streams) {
            if (row.EndFirst && kind != row.Streams.front()) t.End(t.Open.front());
            const TStreamId s = t.Begin(c, kind == Late ? T0 + 2500ms : T0);
            if (kind == Paced || kind == Slow)
                for (int k = 1; k <= 6; ++k)
                    t.Table.Received(s, kind == Paced ? 1000 : 100, T0 + k * 500ms);
            if (kind == FastThenTrickle) {
                t.Table.Received(s, MB, T0 + 500ms);
                for (int k = 1; k <= 25; ++k)
                    t.Table.Received(s, 100, T0 + k * 1s);
            }
            if (kind == Running || kind == Answer) t.Table.Whole(s);
            if (kind == Answer) {
                t.Table.AnswerQueued(s, 100, T0 + 1s);
                t.Table.AnswerFinished(s, T0 + 1s);
            }
        }
        EXPECT_EQ(t.Table.Standing(c).GivesWayFrom, row.From);
    }
}

TEST(TStreamTable, ManyLoopsAtOnceKeepEveryBoundAndLeaveEveryCountAtZero) {
    const TStreamLimits limits = Small();
    TStreamTable table(limits);
    constexpr int Loops = 8, Rounds = 2000;
    std::atomic<int> beyond{0};
    std::vector<std::thread> loops;
    for (int loop = 0; loop < Loops; ++loop)
        loops.emplace_back([&, loop] {
            std::mt19937 random(loop);
            const QString group = QStringLiteral("A%1").arg(loop % 3);
            for (int round = 0; round < Rounds; ++round) {
                const TConnectionId c = table.Open(group, TBeforeLogin(random() % 3));
                std::vector<TStreamId> open;
                QString refusal;
                for (int32_t s = 1; s < 12; s += 2) {
                    const TStreamId id{c, s};
                    if (!table.Begin(id, T0, refusal)) continue;
                    open.push_back(id);
                    (void)table.Hold(id, int64_t(random() % (MB / 2)), refusal);
                    if (random() % 3 == 0)
                        (void)table.Adopt(c, QStringLiteral("U%1").arg(random() % 3), random() % 5 == 0,
                                          QStringLiteral("S%1").arg(random() % 3), refusal);
                    if (random() % 4 == 0) (void)table.Named(id, TClaim(random() % 4), refusal);
                    if (random() % 4 == 0) table.LeaveRoom(id);
                    if (random() % 5 == 0) table.SessionEnded(QStringLiteral("S%1").arg(random() % 3));
                }
                const TStreamTable::TCounts server = table.OfServer();
                if (server.Bytes > limits.ServerBytes || table.NobodyStreams() > limits.NobodyStreams ||
                    table.UsersStreams() > limits.UsersStreams)
                    ++beyond;
                for (const QString& user : QStringList{"U0", "U1", "U2"})
                    if (table.OfUser(user).Streams > limits.UserStreams) ++beyond;
                (void)table.Due(c, T0 + 1h);
                if (random() % 2) table.Close(c);
                for (const TStreamId& id : open)
                    table.End(id);
                if (table.OfConnection(c).Connections) table.Close(c);
            }
        });
    for (std::thread& loop : loops)
        loop.join();
    EXPECT_EQ(beyond, 0);
    const TStreamTable::TCounts server = table.OfServer();
    EXPECT_EQ(server.Streams, 0);
    EXPECT_EQ(server.Bytes, 0);
    EXPECT_EQ(server.Connections, 0);
    EXPECT_EQ(table.NobodyStreams(), 0);
    EXPECT_EQ(table.UsersStreams(), 0);
}
