// What a session may do on a served book, tried through the real protocol as a program on the
// network would: no password digest leaves the server, the table of users is written only with
// the accounts right, no statement names a file, a statement ends at its time limit or when its
// caller gives up, readers and large batches keep no writer waiting, and a session ends at
// logout, when idle, and when its user is disabled, deleted or given another password.
#include "bookserver/Bookd.ServedBook.h"

#include "BatchRows.h"
#include "BookdProcess.h"
#include "TestLoads.h"
#include "TestServer.h"
#include "accountbook/DbError.h"
#include "accountbook/SqliteDb.h"
#include "accountbook/tests/TestSupport.h"
#include "accountbook/velm.DbxSqlSVR.Proxy.h"
#include "accountbook/velm.DbxWire.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSet>

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <thread>

using namespace kv;
using namespace kv::test;

namespace {

const QString Book = u"账套"_qs;

const QString AdministratorIIDSql = G(AdministratorIID);

} // namespace

TEST(TSessionGuard, NoSessionReadsAPasswordDigest) {
    THostedBooks books;
    AddClerk(books);
    TSession clerk(books.Port, u"clerk"_qs, u"pw"_qs), admin(books.Port, u"Administrator"_qs, QString());
    ASSERT_TRUE(clerk);
    ASSERT_TRUE(admin);
    for (const TSession* session : {&clerk, &admin}) {
        const auto rows = session->Rows(u"select UserName, MD5PassWrd from Audit order by UserName"_qs);
        ASSERT_EQ(rows.size(), 2);
        for (const auto& row : rows) {
            EXPECT_FALSE(row[0].IsNull());
            EXPECT_TRUE(row[1].IsNull()) << row[0].ToString().toStdString();
        }
        // Nor through a condition, a copy into another table, or another statement's text.
        EXPECT_EQ(session->Value(u"select count(*) from Audit where MD5PassWrd like 'd%'"_qs).ToInt(), 0);
        EXPECT_EQ(session->Effect(u"insert into DbValue(IID,FdName,StrValue) select %1,'leak',MD5PassWrd "
                                  "from Audit where IID=%2"_qs.arg(G(CreateRandomGUID()), AdministratorIIDSql)),
                  S_OK);
        EXPECT_TRUE(session->Value(u"select StrValue from DbValue where FdName='leak'"_qs).IsNull());
        EXPECT_THROW(session->Value(u"select count(*) from sqlite_stmt"_qs), ESqlError);
    }
    EXPECT_EQ(TDbxSqlSVRProxy(clerk.Conn).Query_AcountBook_UserList().size(), 2);
    // The login is the server's: the digest is the password, and it stays there.
    QString id;
    EXPECT_FALSE(TDbxSqlSVRProxy(clerk.Conn).TryOpenSqlProxy(u"Administrator"_qs, QString(), id));
    EXPECT_NE(clerk.Proxy().Query_SessionUserIID(clerk.Id), GUID_NULL);
    EXPECT_EQ(admin.Proxy().Query_SessionUserIID(admin.Id), AdministratorIID);
}

TEST(TSessionGuard, TheTableOfUsersIsWrittenOnlyWithTheAccountsRight) {
    THostedBooks books;
    AddClerk(books);
    TSession clerk(books.Port, u"clerk"_qs, u"pw"_qs), admin(books.Port, u"Administrator"_qs, QString());
    ASSERT_TRUE(clerk);
    const QString adminRow = u" where IID=%1"_qs.arg(AdministratorIIDSql);
    struct Row {
        const char* name;
        QString sql;
    } refused[] = {
        {"rights", u"update Audit set AuthorityXML=''"_qs + adminRow},
        {"password", u"update Audit set MD5PassWrd='0cc175b9c0f1b6a831c399e269772661'"_qs + adminRow},
        {"status", u"update Audit set Status=-1"_qs + adminRow},
        {"new user", u"insert into Audit(IID,UserName,MD5PassWrd) values (%1,'boss','%2')"_qs.arg(G(CreateRandomGUID()), MD5Str(u"pw"_qs))},
        {"delete", u"delete from Audit"_qs + adminRow},
        {"rename the digest", u"alter table Audit rename column MD5PassWrd to Pw"_qs},
        {"drop", u"drop table Audit"_qs},
        {"trigger", u"create trigger t after insert on DbValue begin update Audit set Status=0; end"_qs},
    };
    // A refusal of the check before the commit is the call's error, with its text.
    const auto refusedBy = [](const std::function<int()>& call) {
        try {
            return call() == E_FAIL;
        } catch (const ESqlError&) {
            return true;
        }
    };
    for (const Row& row : refused) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(refusedBy([&] { return clerk.Effect(row.sql); }));
        EXPECT_TRUE(refusedBy([&] { return clerk.Batch(row.sql); }));
    }
    EXPECT_EQ(admin.Value(u"select count(*) from Audit where Status=0 and AuthorityXML<>'' and IID=%1"_qs.arg(AdministratorIIDSql))
                  .ToInt(),
              1);
    // The login and logout times are every user's; the holder of the right writes the rest.
    EXPECT_EQ(clerk.Effect(u"update Audit set LastOnLineTime=Now() where UserName='clerk'"_qs), S_OK);
    EXPECT_EQ(admin.Effect(u"update Audit set NikeName='店员' where UserName='clerk'"_qs), S_OK);
}

TEST(TSessionGuard, NoQueryCallWritesAFileOrAttachesOne) {
    THostedBooks books;
    TSession admin(books.Port, u"Administrator"_qs, QString());
    ASSERT_TRUE(admin);
    const QString target = books.Dir.filePath(u"copy.wdb"_qs);
    const QString attached = books.Dir.filePath(u"other.wdb"_qs);
    const QStringList statements{u"VACUUM INTO '%1'"_qs.arg(target), u"ATTACH '%1' AS other"_qs.arg(attached),
                                 u"VACUUM"_qs, u"PRAGMA journal_mode=DELETE"_qs,
                                 u"select * from pragma_database_list"_qs};
    struct Call {
        const char* name;
        std::function<void(const QString&)> run;
    } calls[] = {
        {"ExecuteEffectSql", [&](const QString& sql) { EXPECT_EQ(admin.Effect(sql), E_FAIL); }},
        {"ExecuteBatchSql", [&](const QString& sql) { EXPECT_NE(admin.Batch(sql), S_OK); }},
        {"ExecuteOneValueSql", [&](const QString& sql) { EXPECT_THROW(admin.Value(sql), ESqlError); }},
        {"ExecuteColArrySql",
         [&](const QString& sql) {
             QList<Variant> values;
             EXPECT_THROW(admin.Proxy().ExecuteColArrySql(admin.Id, sql, values), ESqlError);
         }},
        {"ExecuteValueSql",
         [&](const QString& sql) {
             Variant v;
             EXPECT_EQ(admin.Proxy().ExecuteValueSql(admin.Id, sql, v), E_FAIL);
         }},
        {"ExecuteQuerySql", [&](const QString& sql) { EXPECT_THROW(admin.Rows(sql), ESqlError); }},
    };
    for (const Call& call : calls)
        for (const QString& sql : statements) {
            SCOPED_TRACE(call.name + (u" "_qs + sql).toStdString());
            call.run(sql);
            EXPECT_FALSE(QFile::exists(target));
            EXPECT_FALSE(QFile::exists(attached));
        }
    EXPECT_TRUE(admin.Alive());
    EXPECT_EQ(admin.Value(u"select count(*) from Audit"_qs).ToInt(), 1);
}

TEST(TSessionGuard, EndlessStatementStopsAtItsLimitOrWhenItsCallerGivesUp) {
    THostedBooks books;
    TBookServerOptions options;
    options.StatementMs = 500;
    books.Stop();
    AddNumberRows(books.BookFile(u"账套"_qs));
    books.Start(options);
    TSession admin(books.Port, u"Administrator"_qs, QString());
    ASSERT_TRUE(admin);
    const QString endless = u"select count(*) from "_qs + EndlessSql();
    try {
        admin.Value(endless);
        ADD_FAILURE() << "the statement ended";
    } catch (const ESqlError& e) {
        // Stopped at its limit, as the stop says (the call's own deadline would end it otherwise).
        EXPECT_TRUE(e.Message().contains(u"语句运行超过0.5秒，已被服务器中止"_qs)) << e.Message().toStdString();
    }
    EXPECT_TRUE(admin.Alive());

    // A caller that gives up ends its statement at once: the server then stops without waiting
    // for the statement's limit.
    options.StatementMs = 30 * 1000;
    books.Stop();
    books.Start(options);
    TSession again(books.Port, u"Administrator"_qs, QString());
    ASSERT_TRUE(again);
    TDbxTimeouts::SilenceMs = 300;
    EXPECT_THROW(again.Value(endless), EDbxLinkError);
    TDbxTimeouts::SilenceMs = 180000;
    QElapsedTimer clock;
    clock.start();
    books.Stop();
    EXPECT_LT(clock.elapsed(), options.StatementMs);
}

TEST(TSessionGuard, StalledReaderKeepsNoWriterWaiting) {
    THostedBooks books;
    books.Stop();
    AddNumberRows(books.BookFile(u"账套"_qs));
    books.Start();
    TSession reader(books.Port, u"Administrator"_qs, QString()), writer(books.Port, u"Administrator"_qs, QString());
    ASSERT_TRUE(reader);
    ASSERT_TRUE(writer);
    // Not "select" first, as the program's statements may be; it reads one block and stops.
    auto rows = reader.Proxy().ExecuteQuerySql(
        reader.Id, u"SELECT x, x FROM "_qs + NumbersSql(3, 5));
    QList<Variant> row;
    ASSERT_TRUE(rows->Next(row));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(writer.Batch(u"insert into DbValue(IID,FdName) values (%1,'w');"_qs.arg(G(CreateRandomGUID()))), S_OK);
    EXPECT_LT(clock.elapsed(), TSqliteDb::BusyTimeoutMs) << "the writer did not wait for the reader";
    // A statement that writes runs whole within a call for rows and answers none.
    EXPECT_EQ(writer.Rows(u"insert into DbValue(IID,FdName) values (%1,'r')"_qs.arg(G(CreateRandomGUID()))).size(), 0);
    EXPECT_EQ(writer.Value(u"select count(*) from DbValue where FdName='r'"_qs).ToInt(), 1);
}

TEST(TSessionGuard, LargeBatchIsTranslatedBeforeItWaitsForTheWriters) {
    THostedBooks books;
    TSession big(books.Port, u"Administrator"_qs, QString()), small(books.Port, u"Administrator"_qs, QString());
    ASSERT_TRUE(big);
    ASSERT_TRUE(small);
    // As many statements as the call's memory holds prepared at once with room (some 3 KB
    // each: TSqliteMemory::CallBudget).
    const QString batch = InsertRows(u"big"_qs, 30000);
    auto running = std::async(std::launch::async, [&] { return big.Batch(batch); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(small.Batch(u"insert into DbValue(IID,FdName) values (%1,'small');"_qs.arg(G(CreateRandomGUID()))), S_OK);
    EXPECT_EQ(running.get(), S_OK);
    // The small batch did not wait for the big one's translation: it was stored first.
    EXPECT_LT(small.Value(u"select rowid from DbValue where FdName='small'"_qs).ToInt(),
              small.Value(u"select min(rowid) from DbValue where FdName='big'"_qs).ToInt());
}

// A post reads nothing of the table of users or of the rows by which the server knows its book;
// a transaction that writes either is checked, also when the write comes after the post's
// statements in a batch prepared before its turn.
TEST(TSessionGuard, APostReadsNothingOfTheTableOfUsersOrTheServedRows) {
    TestApp();
    TBookFile file;
    TServedBook book(file.FileName);
    const std::optional<TServedUser> admin = book.User(AdministratorIID);
    ASSERT_TRUE(admin);
    TSessionGuard guard(book, *admin, std::chrono::seconds(60), std::chrono::seconds(60), {});
    TServedBook::TLease lease(book);
    // The statements that named each table as SQLite compiled them.
    struct TTableStatements : ISqliteObserver {
        std::map<QString, QSet<QString>> Of;
        void Access(const QString& JetSql, ISqliteGuard::TAccess, const char* Object, const char*, const char*) override {
            if (Object) Of[QString::fromUtf8(Object).toLower()].insert(JetSql);
        }
        void RefusedWrite(const QString&, const char*) override {}
        void RefusedText(const QString&, const QString&) override {}
        qsizetype Count(const char* Table) { return Of[QLatin1String(Table)].size(); }
    } seen;
    TSqliteDb& db = lease.Db();
    db.SetGuard(&guard);
    db.SetObserver(&seen);
    const TGUID voucher = CreateRandomGUID();
    QStringList post = {u"insert into V_InStoreRoom (IID, SN, VrDate, Status) values (%1, 'RK-1', #2026-12-14#, 0)"_qs.arg(G(voucher))};
    for (int line = 0; line < 3; ++line)
        post << u"insert into RWareIn (IID, WareIID, Amount, PerPrice, VIID) values (%1, %2, 2, 10.5, %3)"_qs.arg(
                    G(CreateRandomGUID()), G(CreateRandomGUID()), G(voucher));
    post << u"insert into LNewLog (VIID, UserName, UserIID) values (%1, 'Administrator', %2)"_qs.arg(G(voucher), AdministratorIIDSql);
    EXPECT_EQ(db.ExecuteStatements(post), int(post.size()));
    EXPECT_EQ(seen.Count("audit"), 0);
    EXPECT_EQ(seen.Count("dbvalue"), 0);
    EXPECT_EQ(seen.Count("lnewlog"), 1) << "the observer sees the post";

    const struct {
        const char* Name;
        QString Write;
        const char* Table;
        QString Refusal; // empty: it commits
    } writes[] = {
        {"a login recorded", u"update Audit set LastOnLineTime=Now() where IID=%1"_qs.arg(AdministratorIIDSql), "audit", {}},
        {"the built-in user renamed", u"update Audit set UserName='Boss' where IID=%1"_qs.arg(AdministratorIIDSql), "audit",
         UserTableRefusal(TUserTableRule::BuiltInRenamed, u"Administrator"_qs)},
        {"a value stored", u"insert into DbValue (IID, FdName) values (%1, 'v')"_qs.arg(G(CreateRandomGUID())), "dbvalue", {}},
        {"the version row changed", u"update DbValue set StrValue='99' where IID=%1"_qs.arg(G(AccountBookVersionRowIID)),
         "dbvalue", ServedBookRowText(AccountBookVersionRowIID)},
    };
    for (const auto& write : writes) {
        SCOPED_TRACE(write.Name);
        seen.Of.clear();
        const QStringList batch = {QString(post.last()).replace(G(voucher), G(CreateRandomGUID())), write.Write};
        try {
            db.ExecuteStatements(batch);
            EXPECT_TRUE(write.Refusal.isEmpty()) << "committed";
        } catch (const ESqlError& e) {
            EXPECT_EQ(e.Message(), write.Refusal);
        }
        EXPECT_GT(seen.Count(write.Table), 1) << "the check read the table";
    }
    db.SetObserver(nullptr);
    db.SetGuard(nullptr);
}

TEST(TBookSession, EndsWhenItsUserIsDisabledDeletedOrGivenAnotherPassword) {
    struct Row {
        const char* name;
        QString sql;
    } rows[] = {
        {"disabled", u"update Audit set Status=-1 where UserName='clerk'"_qs},
        {"deleted", u"delete from Audit where UserName='clerk'"_qs},
        {"password reset", u"update Audit set MD5PassWrd='%1' where UserName='clerk'"_qs.arg(MD5Str(u"new"_qs))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        THostedBooks books;
        AddClerk(books);
        TSession clerk(books.Port, u"clerk"_qs, u"pw"_qs), admin(books.Port, u"Administrator"_qs, QString());
        ASSERT_TRUE(clerk);
        EXPECT_EQ(clerk.Value(u"select count(*) from Audit"_qs).ToInt(), 2);
        EXPECT_EQ(admin.Effect(row.sql), S_OK);
        EXPECT_FALSE(clerk.Alive());
        EXPECT_THROW(clerk.Value(u"select count(*) from Audit"_qs), EDbxLinkError);
        EXPECT_FALSE(TSession(books.Port, u"clerk"_qs, u"pw"_qs));
        EXPECT_TRUE(admin.Alive());
    }
}

TEST(TBookSession, OwnPasswordChangeIsCheckedByTheServerAndEndsTheUsersOtherSessions) {
    THostedBooks books;
    AddClerk(books);
    TSession clerk(books.Port, u"clerk"_qs, u"pw"_qs), elsewhere(books.Port, u"clerk"_qs, u"pw"_qs);
    ASSERT_TRUE(clerk);
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(clerk.Proxy().ChangePassword(clerk.Id, MD5Str(u"wrong"_qs), QString(), MD5Str(u"new"_qs)), 1);
    EXPECT_TRUE(elsewhere.Alive());
    EXPECT_EQ(clerk.Proxy().ChangePassword(clerk.Id, MD5Str(u"pw"_qs), QString(), MD5Str(u"new"_qs)), 0);
    EXPECT_TRUE(clerk.Alive());
    EXPECT_FALSE(elsewhere.Alive());
    EXPECT_FALSE(TSession(books.Port, u"clerk"_qs, u"pw"_qs));
    EXPECT_TRUE(TSession(books.Port, u"clerk"_qs, u"new"_qs));
}

TEST(TBookSession, EndsAtLogoutAndWhenIdle) {
    THostedBooks books;
    TBookServerOptions options;
    options.SessionIdleMs = 2000;
    books.Stop();
    books.Start(options);
    QElapsedTimer clock;
    clock.start();
    TSession kept(books.Port, u"Administrator"_qs, QString()), idle(books.Port, u"Administrator"_qs, QString()),
        closed(books.Port, u"Administrator"_qs, QString());
    closed.Proxy().CloseSession(closed.Id);
    EXPECT_FALSE(closed.Alive());
    // Kept alive by a call every 200 ms until the idle session has had no call for longer than
    // the limit. Only a machine that held the test up for the limit, from the start of one call
    // to the end of the next, may have ended it: then either answer is right.
    QElapsedTimer quiet;
    quiet.start();
    qint64 previousStart = 0; // of the login
    while (quiet.elapsed() <= options.SessionIdleMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const qint64 start = clock.elapsed();
        const bool alive = kept.Alive();
        if (clock.elapsed() - previousStart < options.SessionIdleMs)
            EXPECT_TRUE(alive);
        else if (!alive)
            break;
        previousStart = start;
    }
    EXPECT_FALSE(idle.Alive());
}

TEST(TBookServer, DownloadedBookCarriesOtherUsersDigestsOnlyForTheHolderOfThePasswordRight) {
    THostedBooks books;
    AddClerk(books);
    const QString adminDigest = MD5Str(QString());
    for (const bool clerk : {true, false}) {
        SCOPED_TRACE(clerk ? "clerk" : "Administrator");
        const Ref<ISqlDataConn> conn = clerk ? books.Connect(u"clerk"_qs, u"pw"_qs) : books.Connect();
        ASSERT_TRUE(conn);
        const QString copy = books.Dir.filePath(clerk ? u"clerk.wdb"_qs : u"admin.wdb"_qs);
        ASSERT_EQ(Supports<IFileBackConn>(conn)->DownloadDb(copy, nullptr), S_OK);
        QFile file(copy);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll().contains(adminDigest.toLatin1()), !clerk) << "anywhere in the file";
        file.close();
        auto db = OpenAccountBook(copy);
        EXPECT_EQ(db->IntegrityCheck(), u"ok"_qs);
        EXPECT_EQ(db->OneValue(u"select MD5PassWrd from Audit where UserName='clerk'"_qs).ToString(), MD5Str(u"pw"_qs));
    }
}

TEST(TWriterTurn, WaitersTakeItByRoundsOfTheirUsersSoOnesQueuedWritesKeepAnotherWaitingOneTurn) {
    TWriterTurn turn;
    turn.lock();
    std::mutex lock;
    QStringList order;
    std::vector<std::thread> waiters;
    const auto wait = [&](const QString& name, const QString& user) {
        const int before = turn.Waiting();
        waiters.emplace_back([&, name, user] {
            ASSERT_TRUE(turn.TakeBy(std::chrono::steady_clock::now() + std::chrono::minutes(1), nullptr, user));
            {
                std::lock_guard guard(lock);
                order << name;
            }
            turn.unlock();
        });
        // In line before the next comes.
        while (turn.Waiting() == before)
            std::this_thread::yield();
    };
    wait(u"clerk 1"_qs, u"clerk"_qs);
    wait(u"clerk 2"_qs, u"clerk"_qs);
    wait(u"clerk 3"_qs, u"clerk"_qs);
    wait(u"admin"_qs, u"admin"_qs);
    turn.unlock();
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(order, (QStringList{u"clerk 1"_qs, u"admin"_qs, u"clerk 2"_qs, u"clerk 3"_qs}));
}

TEST(TWriterTurn, AWaitEndsAtItsDeadlineOrWhenItsProgramGivesUpAndLeavesTheLine) {
    TWriterTurn turn;
    turn.lock();
    const auto now = std::chrono::steady_clock::now;
    const auto deadline = now() + std::chrono::milliseconds(200);
    EXPECT_FALSE(turn.TakeBy(deadline, nullptr, u"a"_qs));
    EXPECT_GE(now(), deadline);
    std::atomic<bool> givenUp{false};
    auto waiter = std::async(std::launch::async, [&] {
        return turn.TakeBy(now() + std::chrono::minutes(1), [&] { return givenUp.load(); }, u"b"_qs);
    });
    while (turn.Waiting() == 0)
        std::this_thread::yield();
    givenUp = true;
    EXPECT_FALSE(waiter.get());
    EXPECT_EQ(turn.Waiting(), 0);
    // Nobody left in line keeps the next from it.
    turn.unlock();
    EXPECT_TRUE(turn.try_lock());
    turn.unlock();
}
