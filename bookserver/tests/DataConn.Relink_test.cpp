// The hosted link found again by itself however its breaks and the program's own reconnects
// interleave: a break while the background attempt of an earlier break still waits for a server
// that accepted it and does not answer; an idle program's first call after its server was
// started again, which opens the session again and goes on; and a 刷新 pressed while the server
// is down, whose connect fails, after which the link still comes back by itself.
#include "SlowRelay.h"
#include "StalledServer.h"
#include "TestServer.h"
#include "accountbook/DataConn.Cause.h"
#include "accountbook/DataConn.Dbx.Jet.h"
#include "accountbook/tests/TestDriver.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

using TMode = TSlowRelay::TMode;

// The administrator's hosted connection to the book served behind the relay, its reconnect
// retrying every 100 ms.
struct TRelayedBook {
    THostedBooks Books;
    TSlowRelay Relay{Books.Port};
    // A held attempt waits a minute, however slowly the test goes on meanwhile.
    int Silence = TDbxTimeouts::SilenceMs.exchange(60000);
    int Connect = TDbxTimeouts::ConnectMs.exchange(60000);
    Ref<ISqlDataConn> Conn = HostedSqlConn(Relay.Port(), u"账套"_qs, u"Administrator"_qs, QString());
    Ref<TRecordingSink> Sink = MakeRef<TRecordingSink>();

    TRelayedBook() {
        if (!Conn) return;
        dynamic_cast<TJetDbxConn*>(Conn.get())->SetReconnectInterval(100);
        Conn->AdviseSink(Sink);
    }
    ~TRelayedBook() {
        Conn = nullptr;
        TDbxTimeouts::SilenceMs = Silence;
        TDbxTimeouts::ConnectMs = Connect;
    }
    // A read on the link: whether it was answered.
    bool Read() {
        Variant v;
        return Conn->ExecuteValueSql(u"select Count(1) From Audit;"_qs, v) == S_OK && v.ToInt() == 1;
    }
    // The line breaks while the server takes no connection: a read fails the link.
    void Break() {
        Relay.Take(TMode::Close);
        ASSERT_TRUE(Relay.CutPassed());
        EXPECT_FALSE(Read());
        ASSERT_TRUE(Conn->Get_ConnErrored());
    }
};

} // namespace

TEST(THostedRelink, ALinkBrokenAgainWhileTheEarlierBreaksAttemptStillWaitsComesBackByItself) {
    TRelayedBook book;
    ASSERT_GT(book.Relay.Port(), 0);
    ASSERT_TRUE(book.Conn);
    ASSERT_TRUE(book.Read());

    // The first break; the server then accepts and does not answer: the reconnect's attempt waits.
    book.Break();
    book.Relay.Take(TMode::Hold);
    ASSERT_TRUE(PumpUntil([&] { return book.Relay.Held() >= 1; })) << "an attempt reached the server";
    // The program's own reconnect (a save's read again) gets through meanwhile.
    book.Relay.Take(TMode::Pass);
    ASSERT_TRUE(book.Conn->Connect(nullptr));
    ASSERT_TRUE(book.Read());
    // The second break, the earlier attempt still waiting; then the server answers again.
    book.Break();
    EXPECT_GE(book.Relay.Held(), 1) << "the earlier attempt still waited";
    book.Relay.Take(TMode::Pass);
    EXPECT_TRUE(PumpUntil([&] { return book.Conn->ConnectOK(); }, 30000)) << "the link came back by itself";
    EXPECT_TRUE(book.Read());
    EXPECT_EQ(book.Sink->CountOf(1), 2);
}

namespace {

// A book served by zezer-bookd as a program of its own on a port of its own, where it is killed
// and started again, and the administrator's idle program on it.
struct TRestartedServer {
    bool App = (TestApp(), true);
    QTemporaryDir Dir;
    bool Made = CreateAccountBook(Dir.filePath(u"账套.wdb"_qs)) != nullptr;
    std::unique_ptr<TBookdProcess> Server = BookdOnAPortOfItsOwn(QStringLiteral(ZEZER_BOOKD), Dir.path());
    Ref<ISqlDataConn> Conn =
        Server ? HostedSqlConn(Server->Port, u"账套"_qs, u"Administrator"_qs, QString()) : Ref<ISqlDataConn>();
    Ref<TRecordingSink> Sink = MakeRef<TRecordingSink>();
    int Port = Server ? Server->Port : 0;

    TRestartedServer() {
        if (Conn) Conn->AdviseSink(Sink);
    }
    // Kills the server and starts it again on its port and folder; whether it serves there.
    bool Restart() { return Kill() && Start(); }
    // Kills the server; whether it ended. Its port stays the fixture's.
    bool Kill() {
        Port = Server->Port;
        Server->Server.Kill();
        if (!Server->Server.WaitForFinished(60000)) return false;
        Server.reset();
        return true;
    }
    // Starts the killed server again on its port and folder; whether it serves there.
    bool Start() {
        const int port = Port;
        for (int i = 0; i < 50 && !Server; ++i) {
            auto next = std::make_unique<TBookdProcess>(QStringLiteral(ZEZER_BOOKD), Dir.path(), port);
            if (next->Port == port)
                Server = std::move(next);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return bool(Server);
    }
    // The providers the book holds of the condition, as another program reads them.
    int Count(const QString& where) const {
        const Ref<ISqlDataConn> other = HostedSqlConn(Server->Port, u"账套"_qs, u"Administrator"_qs, QString());
        Variant v;
        if (!other || other->ExecuteValueSql(u"select Count(1) from EProvider where "_qs + where, v) != S_OK) return -1;
        return v.ToInt();
    }
};

QString NewProvider(const QString& name) {
    return u"insert into EProvider(IID,PathIID,Status,SerialCode,ProviderName) values (%1,%2,0,%3,%3);"_qs.arg(
        G(CreateRandomGUID()), G(CreateRandomGUID()), S(name));
}

} // namespace

// Each kind of call, made first by an idle program after its server was killed and started
// again, goes through: no failure, no link lost, a write stored once.
TEST(THostedRelink, TheFirstCallAfterTheServerWasStartedAgainOpensTheSessionAgainAndGoesOn) {
    TRestartedServer served;
    TTicksAhead ticks;
    ASSERT_TRUE(served.Server);
    ASSERT_TRUE(served.Conn);
    ISqlDataConn& conn = *served.Conn;
    const QString users = u"select Count(1) From Audit;"_qs;
    struct TCase {
        const char* name;
        std::function<bool()> call; // whether it answered as the book holds
    };
    const TCase cases[] = {
        {"value", [&] { Variant v; return conn.ExecuteValueSql(users, v) == S_OK && v.ToInt() == 1; }},
        {"one value", [&] { Variant v; conn.ExecuteOneValueSql(users, v); return v.ToInt() == 1; }},
        {"column", [&] { QList<Variant> values; return conn.ExecuteColArrySql(u"select UserName From Audit;"_qs, values) && values == QList<Variant>{Variant(u"Administrator"_qs)}; }},
        {"rows", [&] {
             int rows = 0;
             return conn.ExecuteRowQuerySql(QString(), QString(), nullptr, [&](const TSqlRow&, int) { ++rows; }, users) == S_OK && rows == 1;
         }},
        {"batch", [&] { return conn.ExecuteBatchSql(NewProvider(u"批量"_qs)) == S_OK; }},
        {"effect", [&] { int affected = 0; return conn.ExecuteEffectSql(NewProvider(u"影响"_qs), affected) == S_OK && affected == 1; }},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(served.Restart()) << "the server started again on its port";
        ticks.Ahead += TDbxConn::IdleLookMs + 1; // the program sat idle meanwhile
        bool answered = false;
        const QString failure = CallFailure([&] { answered = row.call(); });
        EXPECT_TRUE(answered) << failure.toStdString() << " / " << WithFailureCause(u"失败"_qs, &conn).toStdString();
        EXPECT_TRUE(conn.ConnectOK());
        EXPECT_EQ(served.Sink->CountOf(1), 0) << "the link was never lost";
    }
    EXPECT_EQ(served.Count(u"ProviderName in ('批量','影响')"_qs), 2) << "each write stored once";
}

// The keep-alive that falls due first after the server was started again opens the session
// again as a call would: the link is never lost, and the next call goes on.
TEST(THostedRelink, TheKeepAliveAfterTheServerWasStartedAgainOpensTheSessionAgain) {
    TRestartedServer served;
    ASSERT_TRUE(served.Server);
    ASSERT_TRUE(served.Conn);
    TTicksAhead ticks;
    const auto* dbx = dynamic_cast<TDbxConn*>(served.Conn.get());
    const QString before = dbx->Link().SessionIIDStr;
    ASSERT_TRUE(served.Restart()) << "the server started again on its port";
    ticks.Ahead += 60001;
    served.Conn->KeepAlive(60000);
    EXPECT_TRUE(PumpUntil([&] { return dbx->Link().SessionIIDStr != before; }, 30000)) << "a new session";
    EXPECT_EQ(served.Sink->CountOf(1), 0) << "the link was never lost";
    Variant v;
    EXPECT_EQ(served.Conn->ExecuteValueSql(u"select Count(1) From Audit;"_qs, v), S_OK);
    EXPECT_EQ(served.Sink->CountOf(1), 0);
}

// A user whose password was changed while the server was down is refused the new session: his
// first call after the server was started again is not sent, the link fails and is then refused
// (he is asked to log in again), and nothing of the call is stored.
TEST(THostedRelink, AUserRefusedTheNewSessionAfterTheRestartIsToldSoAndHisWriteIsNotSent) {
    THostedBooks books;
    AddClerk(books);
    TTicksAhead ticks;
    const Ref<ISqlDataConn> conn = books.Connect(u"clerk"_qs, u"pw"_qs);
    ASSERT_TRUE(conn);
    auto* dbx = dynamic_cast<TJetDbxConn*>(conn.get());
    dbx->SetReconnectInterval(100);
    const Ref<TRecordingSink> sink = MakeRef<TRecordingSink>();
    conn->AdviseSink(sink);
    books.Stop();
    OpenAccountBook(books.BookFile(u"账套"_qs))
        ->ExecuteEffect(u"update Audit set MD5PassWrd=%1 where UserName='clerk';"_qs.arg(S(MD5Str(u"新密码"_qs))));
    books.Start();
    ticks.Ahead += TDbxConn::IdleLookMs + 1;

    EXPECT_EQ(conn->ExecuteBatchSql(NewProvider(u"拒绝"_qs)), E_FAIL);
    EXPECT_FALSE(conn->Get_LastFailure().Unanswered) << "the write was not sent";
    EXPECT_EQ(sink->CountOf(1), 1);
    EXPECT_TRUE(PumpUntil([&] { return sink->CountOf(DataConnUserRefused) == 1; }, 30000));
    EXPECT_TRUE(dbx->Refused());
    Variant v;
    ASSERT_EQ(books.Connect()->ExecuteValueSql(u"select Count(1) from EProvider where ProviderName='拒绝';"_qs, v), S_OK);
    EXPECT_EQ(v.ToInt(), 0);
}

namespace {

// The administrator logged in to the book of a server of its own port as the program holds him,
// with the program's progress windows and notices: the main window's 刷新 asks the book to keep
// connected. Through a relay that counts the connections, when asked.
struct TRefreshedBook {
    TProgramScope Program;
    TRestartedServer Served;
    std::unique_ptr<TSlowRelay> Relay;
    Ref<ISqlAccountBookElement> Book;
    Ref<TFakeAccount> Account = MakeRef<TFakeAccount>(u"Administrator"_qs, QString());
    Ref<ISqlDataConn> Conn;
    Ref<TRecordingSink> Sink = MakeRef<TRecordingSink>();

    explicit TRefreshedBook(bool relayed = false) {
        if (!Served.Server) return;
        if (relayed) Relay = std::make_unique<TSlowRelay>(Served.Port);
        const Ref<IAccountBookInfoElement> info = HostedBookInfo(Relay ? Relay->Port() : Served.Port, u"账套"_qs);
        if (!info || !MakeRef<TTestDriver>()->OpenAccountBook(info.get(), u"Administrator"_qs, Book, QString())) return;
        Book->Login(Account.get(), nullptr);
        Conn = Book->Get_SqlDataConn();
        Conn->AdviseSink(Sink);
    }
    ~TRefreshedBook() {
        if (Book) Book->Logout();
    }
    TDbxConn& Dbx() { return dynamic_cast<TDbxConn&>(*Conn); }
    // A read on the link: whether it was answered.
    bool Read() {
        Variant v;
        return Conn->ExecuteValueSql(u"select Count(1) From Audit;"_qs, v) == S_OK && v.ToInt() == 1;
    }
    // The server killed: the next read fails the link, whose retries start.
    void Kill() {
        ASSERT_TRUE(Served.Kill());
        EXPECT_FALSE(Read());
        ASSERT_TRUE(Conn->Get_ConnErrored());
    }
};

} // namespace

// The 刷新 pressed while the server is down: its connect fails (given up at the time limit, or
// the user's 中止), the notice shows, and the link stays failed with its retries running: once
// the server is started again the link comes back by itself within one retry interval of the
// server's first answer, with no second 刷新.
TEST(THostedRelink, ARefreshWhoseConnectFailsLeavesTheLinkRetryingAndItComesBackByItself) {
    struct TCase {
        const char* name;
        bool userStops; // else the connect is given up at its time limit
    };
    const TCase cases[] = {{"given up at the time limit", false}, {"中止", true}};
    const int connectMs = TDbxTimeouts::ConnectMs;
    const auto restore = qScopeGuard([&] { TDbxTimeouts::ConnectMs = connectMs; });
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        TRefreshedBook book;
        ASSERT_TRUE(book.Conn);
        book.Kill();
        {
            const int limit = row.userStops ? connectMs : 1000;
            TDbxTimeouts::ConnectMs = limit;
            std::unique_ptr<TUserStopsWaits> user;
            if (row.userStops) user = std::make_unique<TUserStopsWaits>();
            QElapsedTimer pressed;
            pressed.start();
            book.Book->KeepConnected();
            if (user) {
                EXPECT_EQ(user->Stopped, 1);
            } else {
                EXPECT_GE(pressed.elapsed(), limit) << "given up at the limit";
            }
            TDbxTimeouts::ConnectMs = connectMs;
            // An attempt the retries started under the short limit has ended before the server
            // comes back: the server stays down that long again.
            if (!user) PumpFor(2 * limit);
        }
        ASSERT_EQ(book.Program.PopUp->Shown.size(), 1u);
        EXPECT_EQ(book.Program.PopUp->Shown[0].Title, u"网络通讯异常"_qs);
        EXPECT_FALSE(book.Conn->ConnectOK());
        EXPECT_TRUE(book.Conn->Get_ConnErrored()) << "the link stays failed, not cleared";

        ASSERT_TRUE(book.Served.Start());
        // The server's first answer: another program logs in.
        QElapsedTimer answered;
        answered.start();
        ASSERT_TRUE(HostedSqlConn(book.Served.Port, u"账套"_qs, u"Administrator"_qs, QString()));
        qint64 loginMs = answered.elapsed();
        EXPECT_TRUE(PumpUntil([&] { return book.Conn->ConnectOK(); }, 30000)) << "the link came back by itself";
        const qint64 backMs = answered.elapsed();
        // At most one sleep of the retries, and the attempt and its hand-over, which take no
        // longer than a login of another program did, then or now.
        QElapsedTimer login;
        login.start();
        ASSERT_TRUE(HostedSqlConn(book.Served.Port, u"账套"_qs, u"Administrator"_qs, QString()));
        loginMs = std::max(loginMs, login.elapsed());
        EXPECT_LE(backMs, TBackgroundReconnect::DefaultIntervalMs + 3 * loginMs) << "a login took " << loginMs << " ms";
        EXPECT_EQ(book.Sink->CountOf(0), 1);
        EXPECT_TRUE(book.Read());
        EXPECT_EQ(book.Program.PopUp->Shown.size(), 1u);
    }
}

// A 刷新 that the server refuses (the password was changed while it was down) refuses the link:
// the user is told at once, every call says how to log in again, and no retry follows, whose
// failed logins the server would count against the shop's address.
TEST(THostedRelink, ARefreshTheServerRefusesRefusesTheLinkAndStartsNoRetries) {
    TRefreshedBook book(true);
    ASSERT_TRUE(book.Conn);
    ASSERT_GT(book.Relay->Port(), 0);
    const int connectMs = TDbxTimeouts::ConnectMs.exchange(300);
    const auto restore = qScopeGuard([&] { TDbxTimeouts::ConnectMs = connectMs; });
    // The lost link's retries try once while the server is down and then sleep.
    book.Dbx().SetReconnectInterval(600000);
    book.Kill();
    OpenAccountBook(book.Served.Dir.filePath(u"账套.wdb"_qs))
        ->ExecuteEffect(u"update Audit set MD5PassWrd=%1 where UserName='Administrator';"_qs.arg(S(MD5Str(u"新密码"_qs))));
    PumpFor(3 * 300);
    TDbxTimeouts::ConnectMs = connectMs;
    ASSERT_TRUE(book.Served.Start());
    ASSERT_EQ(book.Sink->CountOf(DataConnUserRefused), 0) << "no retry reached the server before the 刷新";
    // Retries, once started, would come at once and often.
    book.Dbx().SetReconnectInterval(100);

    QElapsedTimer pressed;
    pressed.start();
    book.Book->KeepConnected();
    const qint64 refreshMs = pressed.elapsed();
    const int taken = book.Relay->Taken();
    EXPECT_EQ(book.Program.PopUp->Shown.size(), 1u);
    EXPECT_TRUE(book.Dbx().Refused());
    EXPECT_EQ(book.Sink->CountOf(DataConnUserRefused), 1) << "told at once";
    Variant v;
    EXPECT_EQ(book.Conn->ExecuteValueSql(u"select Count(1) From Audit;"_qs, v), E_FAIL);
    EXPECT_EQ(book.Conn->Get_LastFailure().Message, book.Dbx().RefusedText());
    // Ten retry intervals, each with an attempt as long as the 刷新's.
    PumpFor(int(10 * (100 + refreshMs)));
    EXPECT_EQ(book.Relay->Taken(), taken) << "no connection after the refused 刷新";
    EXPECT_EQ(book.Sink->CountOf(DataConnUserRefused), 1);
}
