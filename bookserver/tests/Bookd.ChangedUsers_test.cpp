// A user whom the Administrator disables, or who changes his password, loses his calls under way
// on zezer-bookd run as a process of its own, driven by raw calls as a hostile clerk drives it:
// his writes that wait behind another's write are refused when their turn comes and store
// nothing, his list read and his upload end at their next step and his upload is not kept; the
// insert of a new user by a holder of "新增" disabled meanwhile stores nobody. The check of the
// table of users refuses a writer who is no longer an enabled user.
#include "BookdProcess.h"
#include "RawUpload.h"
#include "TestLoads.h"
#include "TestServer.h"
#include "accountbook/DbError.h"
#include "accountbook/Kv.UserTableCheck.h"
#include "accountbook/JetTranslator.h"
#include "accountbook/velm.DbxSqlSVR.Proxy.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

using namespace kv;
using namespace kv::test;
using namespace std::chrono_literals;

namespace {

constexpr int StatementSeconds = 10, WriteSeconds = 4;

// An endless list read of the session, read as it comes until it ends or Going turns false:
// when it ended (ms of Clock, -1 while it goes on) and why (empty: it ended as a complete read).
struct TEndlessRead {
    std::atomic<int> Rows{0};
    std::atomic<qint64> EndedAt{-1};
    QString Why;
    std::thread Thread;

    void Start(const TSession& Session, const QElapsedTimer& Clock, const std::atomic<bool>& Going) {
        Thread = std::thread([&] {
            Why = CallFailure([&] {
                auto rows = Session.Proxy().ExecuteQuerySql(Session.Id, u"select x from %1"_qs.arg(EndlessSql()));
                QList<Variant> row;
                while (Going && rows->Next(row))
                    if (++Rows % 1000 == 0) std::this_thread::sleep_for(2ms);
            });
            EndedAt = Clock.elapsed();
        });
    }
    void Join() {
        if (Thread.joinable()) Thread.join();
    }
};

// The served folder with the number rows and the users, served by zezer-bookd as a process.
std::unique_ptr<TBookdProcess> ServeUsers(THostedBooks& books, const QList<std::tuple<QString, QString, QString>>& users) {
    books.Stop();
    AddNumberRows(books.BookFile(u"账套"_qs));
    AddUsers(books, users);
    books.Stop();
    return std::make_unique<TBookdProcess>(QStringLiteral(ZEZER_BOOKD), books.Dir.path(), 0,
                                           QStringList{u"--statement-seconds"_qs, QString::number(StatementSeconds),
                                                       u"--write-seconds"_qs, QString::number(WriteSeconds)});
}

int64_t FileSize(const QString& fileName) {
    return QFileInfo(fileName).size();
}

} // namespace

// clerk holds the writer with a long write; clerk2 reads an endless list, uploads in parts and
// sends three posts that wait behind it, and adder inserts a new user behind it too; the
// Administrator disables clerk2 and adder meanwhile, his write going first.
TEST(TChangedUsers, ADisabledUsersWaitingWritesStoreNothingAndHisReadAndUploadEnd) {
    THostedBooks books;
    const std::unique_ptr<TBookdProcess> server =
        ServeUsers(books, {{u"clerk"_qs, MD5Str(u"pw"_qs), NoRights},
                           {u"clerk2"_qs, MD5Str(u"pw"_qs), NoRights},
                           {u"adder"_qs, MD5Str(u"pw"_qs), AccountsRights(1 | 2)}});
    ASSERT_GT(server->Port, 0) << server->Server.Output().toStdString();
    const int port = server->Port;
    const TSession admin(port, u"Administrator"_qs, QString()), clerk(port, u"clerk"_qs, u"pw"_qs);
    const TSession reads(port, u"clerk2"_qs, u"pw"_qs), uploads(port, u"clerk2"_qs, u"pw"_qs),
        posts(port, u"clerk2"_qs, u"pw"_qs), adder(port, u"adder"_qs, u"pw"_qs);
    ASSERT_TRUE(admin && clerk && reads && uploads && posts && adder);
    QElapsedTimer clock;
    clock.start();
    std::atomic<bool> going = true, disabled = false;
    TEndlessRead read;
    std::vector<std::future<QString>> waiting;
    std::future<QString> longWrite;
    std::thread uploader;
    std::atomic<int> partsSent{0};
    std::atomic<bool> uploadEnded = false;
    const auto stop = qScopeGuard([&] {
        going = false;
        disabled = true;
        read.Join();
        if (uploader.joinable()) uploader.join();
    });

    read.Start(reads, clock, going);
    ASSERT_TRUE(Await([&] { return read.Rows > 0 || read.EndedAt >= 0; }, 60000));
    ASSERT_LT(read.EndedAt.load(), 0) << read.Why.toStdString();
    // The upload sends its parts but the last until clerk2 is disabled, then tries the rest.
    constexpr int Part = 64 * 1024, Parts = 32;
    uploader = std::thread([&] {
        TRawUpload upload(uploads);
        if (!upload.Head(uploads, u"clerk2.jpg"_qs, Part * Parts)) return void(uploadEnded = true);
        for (int i = 0; i < Parts; ++i) {
            while (i == Parts - 1 && !disabled)
                std::this_thread::sleep_for(10ms);
            if (!upload.UnderWay(Part) || !upload.Answer()) break;
            ++partsSent;
            std::this_thread::sleep_for(50ms);
        }
        if (partsSent == Parts) upload.Read();
        uploadEnded = true;
    });
    ASSERT_TRUE(Await([&] { return partsSent > 0 || uploadEnded; }, 60000));

    // clerk's write holds the writer until the write limit stops it: the log grows as it spills,
    // its first megabyte early within the limit whatever the machine's load (the rest of the test
    // must happen while it holds the writer).
    const QString wal = books.BookFile(u"账套"_qs) + u"-wal"_qs;
    const int64_t walBefore = FileSize(wal);
    longWrite = std::async(std::launch::async, [&] {
        return CallFailure([&] { clerk.Effect(u"insert into DbValue(IID,FdName) select x, 'long' from %1"_qs.arg(EndlessSql())); });
    });
    ASSERT_TRUE(Await([&] { return FileSize(wal) > walBefore + 1024 * 1024; }, 60000))
        << "the long write never ran: " << longWrite.get().toStdString();
    for (int i = 0; i < 3; ++i)
        waiting.push_back(std::async(std::launch::async, [&] {
            return CallFailure([&] {
                posts.Batch(u"insert into DbValue(IID,FdName) values (%1,'clerk2');"_qs.arg(G(CreateRandomGUID())));
            });
        }));
    waiting.push_back(std::async(std::launch::async, [&] {
        return CallFailure([&] {
            adder.Batch(u"insert into Audit(IID,Status,UserName,NikeName,MD5PassWrd,AuthorityXML) values "
                        "(%1,0,'newbie','newbie','%2','<__AuthorityElements></__AuthorityElements>');"_qs.arg(
                            G(CreateRandomGUID()), MD5Str(u"pw"_qs)));
        });
    }));
    // They come in line behind the long write; the Administrator's write goes before them.
    std::this_thread::sleep_for(500ms);
    ASSERT_LT(read.EndedAt.load(), 0) << read.Why.toStdString();
    ASSERT_FALSE(uploadEnded);
    ASSERT_EQ(admin.Batch(u"update Audit set Status=-1 where UserName in ('clerk2','adder')"_qs), S_OK);
    disabled = true;
    EXPECT_FALSE(longWrite.get().isEmpty()) << "the long write was not stopped";
    for (auto& write : waiting) {
        const QString failure = write.get();
        EXPECT_FALSE(failure.isEmpty()) << "a write of a disabled user went through";
    }
    // His read and his upload end at their next step: the read is endless, the upload waited.
    EXPECT_TRUE(Await([&] { return read.EndedAt >= 0; }, 2 * StatementSeconds * 1000)) << "the read goes on";
    EXPECT_TRUE(Await([&] { return uploadEnded.load(); }, 2 * StatementSeconds * 1000)) << "the upload goes on";
    EXPECT_FALSE(read.Why.isEmpty()) << "the read was told it was complete";
    EXPECT_TRUE(read.Why.contains(DbxNoSessionText())) << read.Why.toStdString();
    EXPECT_LT(partsSent.load(), Parts);
    going = false;
    read.Join();
    uploader.join();

    EXPECT_EQ(admin.Value(u"select count(*) from DbValue where FdName='clerk2'"_qs).ToInt(), 0);
    EXPECT_EQ(admin.Value(u"select count(*) from Audit where UserName='newbie'"_qs).ToInt(), 0);
    EXPECT_FALSE(LoginRefusal(port, u"newbie"_qs, u"pw"_qs).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(books.BookFile(u"账套"_qs) + u".annex/clerk2.jpg"_qs));
    for (const TSession* session : {&reads, &uploads, &posts, &adder})
        EXPECT_FALSE(session->Alive());
    EXPECT_TRUE(admin.Alive() && clerk.Alive());
}

// clerk changes his password in one session while his other session reads a list: the read
// ends, that session with it, and the session that changed the password goes on.
TEST(TChangedUsers, APasswordChangeEndsTheUsersOtherSessionsAndTheirReadsAndTheChangerGoesOn) {
    THostedBooks books;
    const std::unique_ptr<TBookdProcess> server = ServeUsers(books, {{u"clerk"_qs, MD5Str(u"pw"_qs), NoRights}});
    ASSERT_GT(server->Port, 0) << server->Server.Output().toStdString();
    const TSession changer(server->Port, u"clerk"_qs, u"pw"_qs), other(server->Port, u"clerk"_qs, u"pw"_qs);
    ASSERT_TRUE(changer && other);
    QElapsedTimer clock;
    clock.start();
    std::atomic<bool> going = true;
    TEndlessRead read;
    const auto stop = qScopeGuard([&] {
        going = false;
        read.Join();
    });
    read.Start(other, clock, going);
    ASSERT_TRUE(Await([&] { return read.Rows > 0 || read.EndedAt >= 0; }, 60000));
    ASSERT_LT(read.EndedAt.load(), 0) << read.Why.toStdString();
    ASSERT_EQ(changer.Proxy().ChangePassword(changer.Id, MD5Str(u"pw"_qs), QString(), MD5Str(u"new"_qs)), 0);
    EXPECT_TRUE(Await([&] { return read.EndedAt >= 0; }, 2 * StatementSeconds * 1000)) << "the read goes on";
    EXPECT_FALSE(read.Why.isEmpty()) << "the read was told it was complete";
    going = false;
    read.Join();
    EXPECT_FALSE(other.Alive());
    EXPECT_TRUE(changer.Alive());
    EXPECT_EQ(changer.Batch(u"insert into DbValue(IID,FdName) values (%1,'changer');"_qs.arg(G(CreateRandomGUID()))), S_OK);
}

// The check of the table of users with a writer who holds "新增": his new user is stored while
// he is enabled, and refused once his row is disabled or gone, as the transaction finds it.
TEST(TUserTableCheck, AWriterWhoIsNoLongerAnEnabledUserChangesNoUser) {
    const TGUID adderIID = CreateRandomGUID();
    const struct {
        const char* name;
        QString setup; // of the adder's row, before the transaction
        bool stored;
    } rows[] = {
        {"enabled", u""_qs, true},
        {"disabled", u"update Audit set Status=-1 where UserName='adder'"_qs, false},
        {"deleted", u"delete from Audit where UserName='adder'"_qs, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        const auto db = CreateAccountBook(dir.filePath(u"users.wdb"_qs));
        db->ExecuteEffect(u"insert into Audit(IID,Status,UserName,NikeName,MD5PassWrd,AuthorityXML) "
                          "values (%1,0,'adder','adder','%2',%3);"_qs.arg(G(adderIID), MD5Str(u"pw"_qs), S(AccountsRights(1 | 2))));
        if (!row.setup.isEmpty()) db->ExecuteEffect(row.setup);
        TUserTableCheck check(adderIID);
        QString refusal;
        try {
            db->ExecuteStatements(
                {u"insert into Audit(IID,Status,UserName,NikeName,MD5PassWrd,AuthorityXML) values (%1,0,'newbie','newbie','%2',"
                 "'<__AuthorityElements></__AuthorityElements>')"_qs.arg(G(CreateRandomGUID()), MD5Str(u"pw"_qs))},
                &check);
        } catch (const ESqlError& e) {
            refusal = e.Message();
        }
        EXPECT_EQ(refusal, row.stored ? QString() : UserTableWriterRefusal());
        EXPECT_EQ(db->OneValue(u"select count(*) from Audit where UserName='newbie'"_qs).ToInt(), row.stored ? 1 : 0);
    }
}
