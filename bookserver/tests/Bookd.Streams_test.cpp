// The server's streams against programs that stall or trickle, tried through the real protocol
// as a hostile program drives it: uploads that send no head, go quiet, come slowly or leave the
// server's answers unread end and give back their share of the attachments' total; a user has
// a few uploads under way at most; the program's own upload over a slow line is stored;
// downloads of a book take its turn one of a user at a time, and none holds it long once
// another waits; a query that holds the book's log beyond its limit ends and the log is cut
// back; and a statement stops within milliseconds once its program gives up the call.
#include "bookserver/Bookd.ServedBook.h"
#include "bookserver/Bookd.Server.h"

#include "BookdProcess.h"
#include "TestLoads.h"
#include "RawUpload.h"
#include "TestServer.h"
#include "accountbook/DataConn.Cause.h"
#include "accountbook/DataConn.Dbx.h"
#include "accountbook/DbError.h"
#include "accountbook/tests/TestSupport.h"
#include "accountbook/velm.DbxSqlSVR.Proxy.h"
#include "accountbook/velm.DbxWire.h"
#include "accountbook/velm.WizContext.DownLocal.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QScopeGuard>

#include <grpcpp/grpcpp.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <thread>

using namespace kv;
using namespace kv::test;

namespace {

using namespace std::chrono_literals;

// Far beyond every bound that the servers of these tests set: a call still under way then was
// never ended.
constexpr auto Ever = 30s;

// The files of a book's attachments' folder, hidden ones too.
QStringList Attachments(const QString& annex) {
    return QDir(annex).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Waits until Holds answers true, at most Ever.
bool Await(const std::function<bool()>& Holds) {
    return kv::test::Await(Holds, std::chrono::duration_cast<std::chrono::milliseconds>(Ever).count());
}

// Whether Run (which returns once its call has ended) returned within Ever; if not, Cancel
// ends it, so that the test goes on.
bool EndsInTime(const std::function<void()>& Run, const std::function<void()>& Cancel) {
    auto done = std::async(std::launch::async, Run);
    if (done.wait_for(Ever) == std::future_status::ready) return true;
    Cancel();
    done.wait();
    return false;
}

// The program's upload of Size bytes through its session; Cause gets the server's reason.
int ProgramUpload(const TSession& session, const QString& name, int size, QString* cause = nullptr,
                  const TDbxUploadProgress& progress = {}) {
    QByteArray bytes(size, 'p');
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return session.Proxy().UploadAnnex(session.Id, buffer, size, name, progress, cause);
}

} // namespace

TEST(TBookStreams, UploadsThatSendNothingTrickleOrLeaveTheAnswersUnreadEndAndGiveBackTheirShare) {
    THostedBooks books;
    AddClerk(books);
    const QString annex = books.BookFile(u"账套"_qs) + u".annex"_qs;
    const struct {
        const char* name;
        int64_t floor;                         // the server's floor, bytes a second
        int size;                              // in the head; 0: no head is sent
        std::function<void(TRawUpload&)> Run;  // the program's steps after its head, until the call ends
        QString cause;                         // in the status the program is told (empty: none)
    } rows[] = {
        {"no head", 64 * 1024, 0, [](TRawUpload& up) { up.Read(); }, u"没有送来上传的头部"_qs},
        {"a head, then nothing", 64 * 1024, 256 * 1024, [](TRawUpload& up) { up.Read(); },
         u"没有送来上传的下一部分"_qs},
        // Quiet, or slow by then: its own clock's cause either way.
        {"a part, then no answer", 64 * 1024, 256 * 1024, [](TRawUpload& up) { up.UnderWay(1024) && up.Read(); },
         u"服务器结束了这次上传"_qs},
        {"parts at half the floor", 64 * 1024, 256 * 1024,
         [](TRawUpload& up) {
             while (up.UnderWay(1024) && up.Answer())
                 std::this_thread::sleep_for(32ms);
         },
         u"慢于每秒65536字节"_qs},
        // The server's answers fill the program's window until the server's writes wait; the
        // floor is out of the way. Its status waits behind them: the call is reset.
        {"answers never read", 1, 64 * 1024 * 1024,
         [](TRawUpload& up) {
             while (up.Data(16) && up.Answer()) {}
         },
         QString()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TBookServerOptions options;
        options.StallMs = 2000;
        options.UploadFloorBytes = row.floor;
        // The owner's attachment of Probe bytes fits beside a stored one or the hostile's share,
        // not beside both.
        constexpr int Probe = 256 * 1024;
        options.MaxUploadBytes = std::max(row.size, Probe);
        options.MaxAnnexBytes = options.MaxUploadBytes + Probe / 2;
        books.Stop();
        books.Start(options);
        TSession clerk(books.Port, u"clerk"_qs, u"pw"_qs), admin(books.Port, u"Administrator"_qs, QString());
        ASSERT_TRUE(clerk && admin);
        TRawUpload hostile(clerk);
        if (row.size > 0) {
            ASSERT_TRUE(hostile.Head(clerk, u"hostile.jpg"_qs, row.size));
            // Counted once the server has made the attachments' folder: the owner's attachment
            // would pass the total.
            ASSERT_TRUE(Await([&] { return QFileInfo::exists(annex); }));
            QString cause;
            ASSERT_EQ(ProgramUpload(admin, u"first.jpg"_qs, Probe, &cause), int(E_FAIL));
            ASSERT_TRUE(cause.contains(u"本帐套的附件将超过服务器允许的总量"_qs)) << cause.toStdString();
        }
        EXPECT_TRUE(EndsInTime([&] { row.Run(hostile); }, [&] { hostile.Context.TryCancel(); }))
            << "the server still waits for the program";
        const QString told = QString::fromStdString(hostile.Finish().error_message());
        EXPECT_TRUE(told.contains(row.cause)) << told.toStdString();
        // Its share went once its call has: the owner's attachment is stored, and nothing else.
        EXPECT_TRUE(Await([&] { return ProgramUpload(admin, u"after.jpg"_qs, Probe) == 0; }));
        EXPECT_EQ(Attachments(annex), QStringList{u"after.jpg"_qs});
        QDir(annex).removeRecursively();
    }
}

TEST(TBookStreams, TheProgramsUploadOfTheLargestPictureOverASlowLineIsStored) {
    THostedBooks books;
    TBookServerOptions options;
    options.StallMs = 2000;
    options.MaxUploadBytes = 2 * 1024 * 1024;
    options.UploadFloorBytes = 128 * 1024;
    books.Stop();
    books.Start(options);
    TSession admin(books.Port, u"Administrator"_qs, QString());
    ASSERT_TRUE(admin);
    // A round trip of 100 ms for each part: five times the floor, and in all longer than a stall.
    QElapsedTimer clock;
    clock.start();
    const int result = ProgramUpload(admin, u"picture.jpg"_qs, int(options.MaxUploadBytes), nullptr, [](const QString&) {
        std::this_thread::sleep_for(100ms);
        return true;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Attachments(books.BookFile(u"账套"_qs) + u".annex"_qs), QStringList{u"picture.jpg"_qs});
    EXPECT_GT(clock.elapsed(), options.StallMs) << "the upload was quicker than the bound it is to outlast";
}

TEST(TBookStreams, AUserHasAtMostAFewUploadsUnderWayOverAllHisSessions) {
    THostedBooks books;
    TBookServerOptions options;
    options.StallMs = 60 * 1000;
    AddClerk(books, options);
    TSession first(books.Port, u"clerk"_qs, u"pw"_qs), second(books.Port, u"clerk"_qs, u"pw"_qs),
        admin(books.Port, u"Administrator"_qs, QString());
    ASSERT_TRUE(first && second && admin);
    std::vector<std::unique_ptr<TRawUpload>> held;
    for (int i = 0; i < TBookServerOptions::MaxUserUploads; ++i) {
        const TSession& session = i % 2 ? second : first;
        held.push_back(std::make_unique<TRawUpload>(session));
        ASSERT_TRUE(held.back()->Head(session, u"held%1.jpg"_qs.arg(i), 4096) && held.back()->UnderWay(1024));
    }
    QString cause;
    EXPECT_EQ(ProgramUpload(second, u"one-more.jpg"_qs, 1024, &cause), int(E_FAIL));
    EXPECT_TRUE(cause.contains(u"您已有%1个附件正在上传"_qs.arg(TBookServerOptions::MaxUserUploads))) << cause.toStdString();
    EXPECT_EQ(ProgramUpload(admin, u"admins.jpg"_qs, 1024), 0) << "another user's upload";
    // One of his ends: he may upload again once the server has seen it go.
    held.front().reset();
    EXPECT_TRUE(Await([&] { return ProgramUpload(second, u"now.jpg"_qs, 1024) == 0; }));
}

// A clerk's download, begun and one part read; the book is large enough that its sending waits
// for the program to read it.
struct TClerksDownload {
    THostedBooks Books;
    TBookServerOptions Options;
    std::unique_ptr<TSession> Clerk, Again; // two sessions of his
    std::unique_ptr<TDbxDownload> Held;

    explicit TClerksDownload(const TBookServerOptions& options) : Options(options) {
        Books.Stop();
        AddFillerValues(Books.BookFile(u"账套"_qs), 40, 1048576);
        AddClerk(Books, Options);
        Clerk = std::make_unique<TSession>(Books.Port, u"clerk"_qs, u"pw"_qs);
        Again = std::make_unique<TSession>(Books.Port, u"clerk"_qs, u"pw"_qs);
        Held = Clerk->Proxy().DownloadDb(Clerk->Id);
        QByteArray part;
        EXPECT_TRUE(Held->Result() == 0 && Held->Read(part));
    }
    // The owner's download through the program, in ms; -1 when it failed.
    qint64 OwnersDownload() {
        const Ref<IFileBackConn> files = Supports<IFileBackConn>(Books.Connect());
        const QString local = Books.Dir.filePath(u"copy.wdb"_qs);
        QElapsedTimer clock;
        clock.start();
        if (DownloadBookToFile(files.get(), local, nullptr) != S_OK) {
            ADD_FAILURE() << WithFailureCause(u"帐套下载失败"_qs, Supports<IDataConn>(files).get()).toStdString();
            return -1;
        }
        const qint64 took = clock.elapsed();
        EXPECT_EQ(OpenAccountBook(local)->OneValue(u"select count(*) from DbValue where FdName='filler'"_qs).ToInt(), 40);
        return took;
    }
    // His second request, from another session; the reason it was refused with.
    QString SecondRequest() const {
        try {
            Again->Proxy().DownloadDb(Again->Id);
        } catch (const ESqlError& e) {
            return e.Message();
        }
        return QString();
    }
};

TEST(TBookStreams, AUsersSecondDownloadIsRefusedAtOnceAndAClerkWhoReadsSlowlyKeepsNoOtherWaiting) {
    // A clerk who reads a part now and then is never cut for stalling.
    TBookServerOptions options;
    options.StallMs = 60 * 1000;
    TClerksDownload clerk(options);
    EXPECT_TRUE(clerk.SecondRequest().contains(u"您已有本帐套的一个下载正在进行或等待"_qs));

    // He reads slowly and keeps asking again; the owner's download is served meanwhile.
    std::atomic<bool> going = true;
    std::thread slowClerk([&] {
        while (going) {
            clerk.SecondRequest();
            QByteArray part;
            try {
                if (clerk.Held && !clerk.Held->Read(part)) clerk.Held.reset();
                if (!clerk.Held) clerk.Held = clerk.Clerk->Proxy().DownloadDb(clerk.Clerk->Id);
            } catch (const Exception&) {
                clerk.Held.reset();
            }
            std::this_thread::sleep_for(200ms);
        }
    });
    const qint64 took = clerk.OwnersDownload();
    going = false;
    slowClerk.join();
    EXPECT_GE(took, 0);
    EXPECT_LT(took, options.StallMs) << "served only once the clerk was cut for stalling";
}

TEST(TBookStreams, TheFirstDownloadSentEndsOnceTheFirstInLineHasWaitedItsBound) {
    // One copy at a time; a clerk who reads a part now and then is never cut for stalling.
    TBookServerOptions options;
    options.DownloadCopies = 1;
    options.DownloadWaitMs = 2000;
    options.StallMs = 60 * 1000;
    TClerksDownload clerk(options);
    std::atomic<bool> going = true;
    std::thread slowClerk([&] {
        QByteArray part;
        try {
            while (going && clerk.Held->Read(part))
                std::this_thread::sleep_for(200ms);
        } catch (const Exception&) {
        }
    });
    const qint64 took = clerk.OwnersDownload();
    going = false;
    slowClerk.join();
    EXPECT_GE(took, options.DownloadWaitMs);
    EXPECT_LT(took, options.StallMs) << "served only once the clerk was cut for stalling";
}

TEST(TBookStreams, DownloadsThatWaitForACopyGetItInTheOrderTheyCame) {
    THostedBooks books;
    books.Stop();
    AddFillerValues(books.BookFile(u"账套"_qs), 40, 1048576);
    TBookServerOptions options;
    options.DownloadCopies = 1;
    options.StallMs = 60 * 1000;
    constexpr int Clerks = 3;
    QList<std::tuple<QString, QString, QString>> users;
    for (int i = 0; i < Clerks; ++i)
        users.append({u"clerk%1"_qs.arg(i), MD5Str(u"pw"_qs), NoRights});
    AddUsers(books, users, options);
    TSession admin(books.Port, u"Administrator"_qs, QString());
    ASSERT_TRUE(admin);
    std::unique_ptr<TDbxDownload> held = admin.Proxy().DownloadDb(admin.Id);
    ASSERT_EQ(held->Result(), 0);

    // Each clerk asks from two sessions at once: one request waits in line, the other is refused
    // at once; only then the next clerk asks.
    std::mutex lock;
    QList<int> order; // of the clerks as they got the copy
    std::vector<std::unique_ptr<TSession>> sessions;
    std::vector<std::future<QString>> requests;
    requests.reserve(2 * Clerks); // the pointers below stay valid
    for (int i = 0; i < Clerks; ++i) {
        std::vector<std::future<QString>*> both;
        for (int j = 0; j < 2; ++j) {
            sessions.push_back(std::make_unique<TSession>(books.Port, u"clerk%1"_qs.arg(i), u"pw"_qs));
            ASSERT_TRUE(*sessions.back());
            requests.push_back(std::async(std::launch::async, [&, i, session = sessions.back().get()] {
                try {
                    std::unique_ptr<TDbxDownload> download = session->Proxy().DownloadDb(session->Id);
                    {
                        std::lock_guard guard(lock);
                        order << i;
                    }
                    QByteArray part;
                    while (download->Read(part)) {}
                    return QString();
                } catch (const ESqlError& e) {
                    return e.Message();
                }
            }));
            both.push_back(&requests.back());
        }
        ASSERT_TRUE(Await([&] {
            return std::any_of(both.begin(), both.end(), [](std::future<QString>* request) {
                return request->wait_for(0s) == std::future_status::ready;
            });
        }));
    }
    // The copy goes; the clerks get it one after another.
    QByteArray part;
    while (held->Read(part)) {}
    int refused = 0;
    for (std::future<QString>& request : requests)
        refused += request.get().contains(u"您已有本帐套的一个下载正在进行或等待"_qs);
    EXPECT_EQ(refused, Clerks);
    EXPECT_EQ(order, (QList<int>{0, 1, 2}));
}

TEST(TBookStreams, AReadThatHoldsTheLogBeyondItsLimitEndsAndTheLogIsCutBackAtTheNextWrite) {
    THostedBooks books;
    books.Stop();
    AddNumberRows(books.BookFile(u"账套"_qs));
    TBookServerOptions options;
    // A read is ended once it has read so long while the log stands beyond its limit; the
    // writes of 60 MB that take the log there run within it too (several times slower under a
    // sanitizer).
    options.StatementMs = Sanitized ? 12000 : 3000;
    options.StallMs = 60 * 1000;
    AddClerk(books, options);
    TSession reader(books.Port, u"clerk"_qs, u"pw"_qs), writer(books.Port, u"Administrator"_qs, QString());
    ASSERT_TRUE(reader && writer);
    const QString wal = books.BookFile(u"账套"_qs) + u"-wal"_qs;

    // A reader takes every block of rows without end as it comes, and sees how large the log is.
    std::atomic<bool> reading = true;
    std::atomic<int64_t> peak = 0;
    QString ended;
    std::thread read([&] {
        auto rows = reader.Proxy().ExecuteQuerySql(reader.Id, u"select x from %1"_qs.arg(EndlessSql()));
        QList<Variant> row;
        try {
            while (reading && rows->Next(row))
                peak = std::max<int64_t>(peak, QFileInfo(wal).size());
        } catch (const Exception& e) {
            ended = e.Message();
        }
        reading = false;
    });
    const auto joined = qScopeGuard([&] {
        reading = false;
        if (read.joinable()) read.join();
    });
    // A clerk writes and deletes large values meanwhile: the log grows beyond its limit.
    const QString big = u"insert into DbValue(IID,FdName,XmlValue) select x, 'big', '%1' from %2"_qs.arg(
        QString(4 * 1024 * 1024, QLatin1Char('w')), NumbersSql(1, 15));
    const QString failed = CallFailure([&] {
        for (int round = 0; round < 10 && reading && peak <= ServedJournalLimitBytes; ++round) {
            EXPECT_EQ(writer.Effect(big), S_OK);
            EXPECT_EQ(writer.Effect(u"delete from DbValue where FdName='big'"_qs), S_OK);
        }
    });
    EXPECT_EQ(failed, QString()) << "the writes failed";
    const bool endedInTime = Await([&] { return !reading; });
    reading = false;
    read.join();
    ASSERT_GT(peak, ServedJournalLimitBytes) << "the log never passed its limit while he read";
    EXPECT_TRUE(endedInTime) << "the reader read on";
    EXPECT_TRUE(ended.contains(u"以便缩减日志"_qs)) << ended.toStdString();
    // The next write cuts the log back.
    EXPECT_EQ(writer.Batch(u"insert into DbValue(IID,FdName) values (%1,'later');"_qs.arg(G(CreateRandomGUID()))), S_OK);
    EXPECT_LE(QFileInfo(wal).size(), ServedJournalLimitBytes);
    EXPECT_TRUE(reader.Alive()) << "the session goes on";
}

TEST(TBookStreams, AStatementStopsWithinMillisecondsOnceItsProgramGivesUpTheCall) {
    THostedBooks books;
    books.Stop();
    AddNumberRows(books.BookFile(u"账套"_qs));
    books.Start();
    TSession admin(books.Port, u"Administrator"_qs, QString());
    ASSERT_TRUE(admin);
    // A connection of the test's own tells whether a writer holds the book.
    TSqliteDb probe(books.BookFile(u"账套"_qs), TSqliteDb::TOpenMode::OpenExisting);
    probe.ExecuteSqliteScript(u"PRAGMA busy_timeout=0"_qs);
    const auto writerHoldsTheBook = [&] {
        try {
            probe.ExecuteSqliteScript(u"BEGIN IMMEDIATE; ROLLBACK"_qs);
            return false;
        } catch (const EDatabaseError& e) {
            if ((e.SqliteCode() & 0xff) != 5 /* SQLITE_BUSY */) throw;
            return true;
        }
    };
    // An endless write, given up by its program once it runs.
    grpc::ClientContext context;
    admin.Conn->PrepareCall(context, true);
    dbx::EffectRequest request;
    request.set_sessioniidstr(ToUtf8(admin.Id));
    request.set_sqlstr(ToUtf8(u"insert into DbValue(IID,FdName) select x, 'endless' from %1"_qs.arg(EndlessSql())));
    dbx::EffectReply reply;
    dbx::TDbxSqlSVR::Stub stub(admin.Conn->Channel());
    auto call = std::async(std::launch::async, [&] { return stub.ExecuteEffectSql(&context, request, &reply); });
    ASSERT_TRUE(Await(writerHoldsTheBook));
    QElapsedTimer clock;
    clock.start();
    context.TryCancel();
    ASSERT_TRUE(Await([&] { return !writerHoldsTheBook(); }));
    // A few milliseconds, with room for a busy machine; far below what asking every second would take.
    EXPECT_LT(clock.elapsed(), 1000);
    call.wait();
    EXPECT_EQ(admin.Value(u"select count(*) from DbValue where FdName='endless'"_qs).ToInt(), 0);
}
