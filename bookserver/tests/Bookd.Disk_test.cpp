// What the server leaves on its disk, tried through the real protocol: a write stopped by the
// write limit leaves the book's write-ahead log within its limit, and a log that a reader held
// is cut back at the next write; a program that stops reading a query or a download lets go of
// its read, its download turn and its copy, while a program's slow row loop is never cut; a
// book has one download copy at a time, made in the server's temporary folder and gone after; a
// book's attachments, with the uploads under way, stay within their total; the temporary folder
// starts empty; and zezer-bookd names the argument of a command line it refuses.
#include "bookserver/Bookd.ServedBook.h"
#include "bookserver/Bookd.Server.h"

#include "BookdProcess.h"
#include "TestLoads.h"
#include "TestServer.h"
#include "accountbook/DataConn.Cause.h"
#include "accountbook/DataConn.Dbx.h"
#include "accountbook/DbError.h"
#include "accountbook/tests/TestSupport.h"
#include "accountbook/velm.DbxSqlSVR.Proxy.h"
#include "accountbook/velm.WizContext.DownLocal.h"

#include <QBuffer>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

using namespace kv;
using namespace kv::test;

namespace {

void ServeWith(THostedBooks& books, const TBookServerOptions& options) {
    books.Stop();
    books.Start(options);
}

// The files under a folder, by their paths below it.
QStringList FilesUnder(const QString& folder) {
    QStringList files;
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories); it.hasNext();)
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

int64_t FileSize(const QString& fileName) {
    return QFileInfo(fileName).size();
}

// A write limit within which a write brings more than the log's limit into the log on this disk
// as it is now: three times what a commit of 100 MB into a book beside the served ones took, and
// 5 s at least.
int WriteLimitThatFillsTheLog(const QString& folder) {
    const QString file = QDir(folder).filePath(u"rate.wdb"_qs);
    CreateAccountBook(file);
    QElapsedTimer clock;
    {
        const auto db = OpenAccountBook(file, TBookJournal::WriteAhead);
        clock.start();
        db->ExecuteSqliteScript(u"insert into DbValue(IID,FdName,XmlValue) select x, 'rate', printf('%.*c', 1048576, 'r') "
                                u"from (with recursive c(x) as (select 1 union all select x + 1 from c where x < 100) "
                                u"select x from c)"_qs);
    }
    const qint64 took = clock.elapsed();
    for (const QString& suffix : {QString(), u"-wal"_qs, u"-shm"_qs})
        QFile::remove(file + suffix);
    return int(std::max<qint64>(5000, (3 * took + 999) / 1000 * 1000));
}

// The peak size of a file while Run runs.
int64_t PeakSizeWhile(const QString& fileName, const std::function<void()>& Run) {
    std::atomic<bool> running = true;
    std::atomic<int64_t> peak = 0;
    std::thread watch([&] {
        while (running) {
            peak = std::max<int64_t>(peak, FileSize(fileName));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    Run();
    running = false;
    watch.join();
    return std::max<int64_t>(peak, FileSize(fileName));
}

// The files that the running zezer-bookd over Folder holds open, as the system names them; empty
// when no such program runs.
QStringList OpenFilesOfServer(const QString& Folder) {
    for (const QString& pid : QDir(u"/proc"_qs).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (pid.toInt() <= 0) continue;
        QFile cmdline(u"/proc/%1/cmdline"_qs.arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly)) continue;
        const QList<QByteArray> args = cmdline.readAll().split('\0');
        if (args.size() < 2 || !args[0].endsWith("zezer-bookd") || QFile::decodeName(args[1]) != Folder) continue;
        QStringList files;
        const QDir fds(u"/proc/%1/fd"_qs.arg(pid));
        for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            files << QFile::symLinkTarget(fds.filePath(fd));
        return files;
    }
    return {};
}

} // namespace

TEST(TBookDisk, AWriteStoppedByTheWriteLimitLeavesTheLogWithinItsLimit) {
    THostedBooks books;
    TBookServerOptions options;
    options.WriteMs = WriteLimitThatFillsTheLog(books.Dir.path());
    books.Stop();
    AddNumberRows(books.BookFile(u"账套"_qs));
    ServeWith(books, options);
    TSession admin(books.Port, u"Administrator"_qs, QString());
    ASSERT_TRUE(admin);
    const QString wal = books.BookFile(u"账套"_qs) + u"-wal"_qs;
    // A hundred values of 1 MB, then a count that writes nothing more and never ends: the log
    // passes its limit long before the write limit stops the statement.
    const QString big = u"insert into DbValue(IID,FdName,XmlValue) select x, 'big', '%1' from %2 where x <= 100"_qs
                            .arg(QString(1024 * 1024, QLatin1Char('w')), EndlessSql());
    QString refused;
    const int64_t peak = PeakSizeWhile(wal, [&] {
        try {
            admin.Effect(big);
        } catch (const ESqlError& e) {
            refused = e.Message();
        }
    });
    EXPECT_TRUE(refused.contains(u"写入占用账套超过%1秒"_qs.arg(options.WriteMs / 1000))) << refused.toStdString();
    ASSERT_GT(peak, ServedJournalLimitBytes) << "the write did not fill the log beyond its limit";
    // Cut back before the call answered, with the server still serving the book.
    EXPECT_LE(FileSize(wal), ServedJournalLimitBytes);
    EXPECT_EQ(admin.Batch(u"insert into DbValue(IID,FdName) values (%1,'posted');"_qs.arg(G(CreateRandomGUID()))), S_OK);
    EXPECT_EQ(admin.Value(u"select count(*) from DbValue where FdName='big'"_qs).ToInt(), 0);
    EXPECT_EQ(admin.Value(u"select count(*) from DbValue where FdName='posted'"_qs).ToInt(), 1);
}

TEST(TBookDisk, ALogThatAReaderHeldIsCutBackAtTheNextWriteAfterIt) {
    TestApp();
    TBookFile file;
    TServedBook book(file.FileName);
    const QString wal = file.FileName + u"-wal"_qs;
    TServedBook::TLease writer(book);
    TSqliteDb& db = writer.Db();
    {
        TServedBook::TLease reading(book);
        // A commit still in the log, and a reader of it.
        db.ExecuteSqliteScript(u"insert into DbValue(IID,FdName) values ('kept','kept')"_qs);
        TSqliteCursor cursor = reading.Db().Query(u"select IID from DbValue"_qs);
        ASSERT_TRUE(cursor.Next());
        // Some 100 MB written and undone, and the checkpoint the server makes after such a write:
        // it cannot empty the log while the reader is in it.
        db.ExecuteSqliteScript(u"begin; insert into DbValue(IID,FdName,XmlValue) select x, 'big', printf('%.*c', 1048576, 'b') "
                               u"from (with recursive c(x) as (select 1 union all select x + 1 from c where x < 100) "
                               u"select x from c); rollback"_qs);
        db.ExecuteSqliteScript(u"PRAGMA busy_timeout=0; PRAGMA wal_checkpoint(TRUNCATE); PRAGMA busy_timeout=%1"_qs.arg(
            TSqliteDb::BusyTimeoutMs));
        ASSERT_GT(FileSize(wal), ServedJournalLimitBytes) << "the reader did not keep the log";
    }
    // The reader gone, the next write alone cuts the log back.
    db.ExecuteSqliteScript(u"insert into DbValue(IID,FdName) values ('later','later')"_qs);
    EXPECT_LE(FileSize(wal), ServedJournalLimitBytes);
}

TEST(TBookDisk, AProgramThatStopsReadingLetsGoOfItsRowsItsDownloadAndTheLog) {
    THostedBooks books;
    books.Stop();
    // Some 40 MB of rows in messages of 256 KB, far more than the network takes up for a program
    // that reads nothing.
    AddFillerValues(books.BookFile(u"账套"_qs), 40000, 1024);
    TBookServerOptions options;
    options.StallMs = 2000;
    options.WriteMs = WriteLimitThatFillsTheLog(books.Dir.path());
    // One copy at a time: the owner's download waits for the stalled one to go.
    options.DownloadCopies = 1;
    AddClerk(books, options);
    TSession admin(books.Port, u"Administrator"_qs, QString());
    TSession reader(books.Port, u"clerk"_qs, u"pw"_qs), downloader(books.Port, u"clerk"_qs, u"pw"_qs);
    ASSERT_TRUE(admin && reader && downloader);
    // A commit still in the log, so that a reader keeps the log from being cut back.
    EXPECT_EQ(admin.Batch(u"insert into DbValue(IID,FdName) values (%1,'posted');"_qs.arg(G(CreateRandomGUID()))), S_OK);

    // A clerk reads the first row of a query and the first part of a download, then nothing.
    std::unique_ptr<TDbxRowReader> rows =
        reader.Proxy().ExecuteQuerySql(reader.Id, u"select XmlValue from DbValue where FdName='filler'"_qs);
    QList<Variant> row;
    ASSERT_TRUE(rows->Next(row));
    std::unique_ptr<TDbxDownload> stalled = downloader.Proxy().DownloadDb(downloader.Id);
    ASSERT_EQ(stalled->Result(), 0);
    QByteArray part;
    ASSERT_TRUE(stalled->Read(part));

    // The owner's download gets the book's turn: the stalled one was ended and its copy went.
    {
        std::unique_ptr<TDbxDownload> download = admin.Proxy().DownloadDb(admin.Id);
        ASSERT_EQ(download->Result(), 0);
        int64_t bytes = 0;
        while (download->Read(part))
            bytes += part.size();
        EXPECT_EQ(bytes, download->FileSize());
    }
    EXPECT_EQ(FilesUnder(ServerTempFolder(books.Dir.path())), QStringList());
    // Both stalled calls were ended: reading on finds the end of neither.
    EXPECT_THROW(
        while (stalled->Read(part)) {}, Exception);
    EXPECT_THROW(
        while (rows->Next(row)) {}, Exception);

    // With no reader in it, a write stopped by the write limit leaves the log within its limit.
    const QString wal = books.BookFile(u"账套"_qs) + u"-wal"_qs;
    QString refused;
    const int64_t peak = PeakSizeWhile(wal, [&] {
        try {
            admin.Effect(u"insert into LNewLog(UserName) select a.XmlValue from DbValue a, DbValue b "
                         u"where a.FdName='filler' and b.FdName='filler'"_qs);
        } catch (const ESqlError& e) {
            refused = e.Message();
        }
    });
    // Stopped by the write limit, or before by the bound of one transaction's log.
    EXPECT_TRUE(refused.contains(u"写入占用账套超过"_qs) ||
                refused.contains(TSqliteDb::TransactionLogText(ServedTransactionLogBytes)))
        << refused.toStdString();
    ASSERT_GT(peak, ServedJournalLimitBytes) << "the write did not fill the log beyond its limit";
    EXPECT_LE(FileSize(wal), ServedJournalLimitBytes);
    EXPECT_TRUE(reader.Alive() && downloader.Alive()) << "the sessions go on";
}

TEST(TBookDisk, TheProgramsRowLoopIsNeverCutWhateverItDoesBetweenRows) {
    THostedBooks books;
    books.Stop();
    constexpr int Rows = 20000;
    constexpr int RowBytes = 1000;
    OpenAccountBook(books.BookFile(u"账套"_qs))
        ->ExecuteSqliteScript(u"insert into DbValue(IID,FdName,StrValue) select x, 'listed', printf('%.*c', %2, 'l') "
                              u"from (with recursive c(x) as (select 1 union all select x + 1 from c where x < %1) "
                              u"select x from c)"_qs.arg(Rows)
                                  .arg(RowBytes));
    // The loop works a while on each row, on a pace of its own: row i is done no sooner than i
    // steps after the read began, and at once when the loop is behind, so that the time it takes
    // for some rows is what the test sets, however the machine's load changes during the read. A
    // write of the server waits at most while the loop works through what the program's
    // connection takes ahead of it (a megabyte, and the block being sent): the stall bound and
    // the statement limit are three times that.
    // (A sanitizer's build runs the server several times slower: its pace is four times as long.)
    const auto step = std::chrono::microseconds(Sanitized ? 1200 : 300);
    const int rowsAhead = (1024 * 1024 + 256 * (RowBytes + 64)) / RowBytes;
    TBookServerOptions options;
    options.StallMs = int(3 * rowsAhead * step.count() / 1000);
    options.StatementMs = options.StallMs;
    ServeWith(books, options);
    const Ref<ISqlDataConn> conn = books.Connect();
    ASSERT_TRUE(conn);
    // Another program posts all the while.
    TSession poster(books.Port, u"Administrator"_qs, QString());
    ASSERT_TRUE(poster);
    std::atomic<bool> reading = true;
    std::thread posting([&] {
        while (reading)
            poster.Batch(u"insert into DbValue(IID,FdName) values (%1,'posted');"_qs.arg(G(CreateRandomGUID())));
    });
    // Some 20 MB of rows, more than the network takes up ahead of the program; in all far longer
    // than the bounds. The loop's slowest run of rowsAhead rows is kept, to tell a failure of the
    // server from a machine that held the loop beyond the bound.
    // A read that failed before its first row met the statement limit on a machine too busy to
    // answer it within that limit, before any loop ran: it is read again, a few times at most.
    QElapsedTimer clock;
    std::vector<qint64> doneAt; // of each row, in nanoseconds from the start
    doneAt.reserve(Rows);
    HRESULT result = S_OK;
    for (int again = 0; again < 3 && (again == 0 || (result != S_OK && doneAt.empty())); ++again) {
        clock.start();
        result = conn->ExecuteQuerySql(
            u"读取"_qs, QString(), nullptr,
            [&](const QList<Variant>&, int) {
                const auto early =
                    int64_t(doneAt.size() + 1) * step - std::chrono::nanoseconds(clock.nsecsElapsed());
                if (early > std::chrono::nanoseconds(0)) std::this_thread::sleep_for(early);
                doneAt.push_back(clock.nsecsElapsed());
            },
            u"select IID, StrValue from DbValue where FdName='listed'"_qs);
    }
    const qint64 took = clock.elapsed();
    reading = false;
    posting.join();
    qint64 slowest = 0;
    for (size_t i = size_t(rowsAhead); i < doneAt.size(); ++i)
        slowest = std::max(slowest, (doneAt[i] - doneAt[i - size_t(rowsAhead)]) / 1000000);
    EXPECT_EQ(result, S_OK) << "the loop's slowest " << rowsAhead << " rows took " << slowest
                            << " ms; the bound is " << options.StallMs << " ms";
    EXPECT_EQ(int(doneAt.size()), Rows);
    EXPECT_GT(took, 2 * options.StallMs) << "the loop was quicker than the bounds it is to outlast";
}

TEST(TBookDisk, UploadsUnderWayCountInTheBooksTotal) {
    THostedBooks books;
    TBookServerOptions options;
    options.MaxUploadBytes = 300 * 1024;
    options.MaxAnnexBytes = 400 * 1024;
    ServeWith(books, options);
    TSession admin(books.Port, u"Administrator"_qs, QString());
    ASSERT_TRUE(admin);
    const QString annex = books.BookFile(u"账套"_qs) + u".annex"_qs;
    auto upload = [&](const QString& name, int size, const TDbxUploadProgress& progress) {
        QByteArray bytes(size, 'u');
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        return admin.Proxy().UploadAnnex(admin.Id, buffer, size, name, progress);
    };
    // The first waits after its first part until the second has its answer.
    std::promise<void> underWay, answered;
    auto first = std::async(std::launch::async, [&] {
        bool told = false;
        return upload(u"a.jpg"_qs, 300 * 1024, [&](const QString&) {
            if (!told) {
                told = true;
                underWay.set_value();
                answered.get_future().wait();
            }
            return true;
        });
    });
    underWay.get_future().wait();
    EXPECT_EQ(upload(u"b.jpg"_qs, 200 * 1024, {}), int(E_FAIL)) << "the two would pass the total";
    answered.set_value();
    EXPECT_EQ(first.get(), 0);
    EXPECT_EQ(FilesUnder(annex), QStringList{u"a.jpg"_qs});
    EXPECT_EQ(upload(u"c.jpg"_qs, 100 * 1024, {}), 0) << "what is left of the total";
}

TEST(TBookDisk, ABookHasItsDownloadCopiesInTheServersTemporaryFolderAndNoMoreThanItsBound) {
    THostedBooks books;
    books.Stop();
    // Large enough that its sending waits for the program to read it.
    AddFillerValues(books.BookFile(u"账套"_qs), 40, 1048576);
    const QString temp = ServerTempFolder(books.Dir.path());
    const QString copy = u"snapshot.wdb"_qs;
    auto copies = [&] {
        int n = 0;
        for (const QString& file : FilesUnder(temp))
            n += QFileInfo(file).fileName().startsWith(copy);
        return n;
    };
    auto readToEnd = [](TDbxDownload& download) {
        int64_t bytes = 0;
        QByteArray part;
        while (download.Read(part))
            bytes += part.size();
        return bytes;
    };

    // A user's second download is refused at once while his first is being sent: the program's
    // download says so and leaves no file.
    TBookServerOptions options;
    options.DownloadCopies = 1;
    AddClerk(books, options);
    TSession admin(books.Port, u"Administrator"_qs, QString()), clerk(books.Port, u"clerk"_qs, u"pw"_qs);
    ASSERT_TRUE(admin && clerk);
    {
        std::unique_ptr<TDbxDownload> first = admin.Proxy().DownloadDb(admin.Id);
        ASSERT_EQ(first->Result(), 0);
        EXPECT_EQ(copies(), 1);
        const Ref<ISqlDataConn> conn = books.Connect();
        const Ref<IFileBackConn> files = Supports<IFileBackConn>(conn);
        ASSERT_TRUE(files);
        const QString local = books.Dir.filePath(u"copy.wdb"_qs);
        EXPECT_EQ(DownloadBookToFile(files.get(), local, nullptr), E_FAIL);
        EXPECT_FALSE(QFileInfo::exists(local));
        EXPECT_TRUE(WithFailureCause(u"帐套下载失败"_qs, Supports<IDataConn>(conn).get()).contains(u"您已有本帐套的一个下载"_qs));
        EXPECT_EQ(copies(), 1);
        EXPECT_EQ(readToEnd(*first), first->FileSize());
        EXPECT_EQ(FilesUnder(temp), QStringList());
        EXPECT_EQ(DownloadBookToFile(files.get(), local, nullptr), S_OK);
        EXPECT_EQ(OpenAccountBook(local)->OneValue(u"select count(*) from DbValue where FdName='filler'"_qs).ToInt(), 40);
    }

    // Another user's waits for the one before and then runs, never beside it beyond the bound.
    std::unique_ptr<TDbxDownload> first = admin.Proxy().DownloadDb(admin.Id);
    ASSERT_EQ(first->Result(), 0);
    auto second = std::async(std::launch::async, [&] {
        std::unique_ptr<TDbxDownload> download = clerk.Proxy().DownloadDb(clerk.Id);
        return download->Result() == 0 && readToEnd(*download) == download->FileSize();
    });
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
    EXPECT_EQ(copies(), 1);
    EXPECT_EQ(readToEnd(*first), first->FileSize());
    EXPECT_TRUE(second.get());
    EXPECT_EQ(FilesUnder(temp), QStringList());
}

TEST(TBookDisk, AnUploadThatWouldPassTheBooksTotalIsRefusedAndLeavesNothing) {
    THostedBooks books;
    TBookServerOptions options;
    options.MaxUploadBytes = 2000;
    options.MaxAnnexBytes = 3000;
    ServeWith(books, options);
    const Ref<IAnnexConn> store = Supports<IAnnexConn>(books.Connect());
    ASSERT_TRUE(store);
    const QString annex = books.BookFile(u"账套"_qs) + u".annex"_qs;
    const struct {
        const char* name;
        QString file;
        int size;
        HRESULT result;
    } rows[] = {
        {"the first", u"a.jpg"_qs, 2000, S_OK},
        {"one byte beyond the total", u"b.jpg"_qs, 1001, E_FAIL},
        {"up to the total", u"c.jpg"_qs, 1000, S_OK},
        {"one byte more", u"d.jpg"_qs, 1, E_FAIL},
    };
    QStringList stored;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QByteArray bytes(row.size, 'p');
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        EXPECT_EQ(store->UploadAnnex(buffer, row.file, nullptr), row.result);
        if (row.result == S_OK) stored << row.file;
        EXPECT_EQ(FilesUnder(annex), stored) << "nor a part of it";
    }
    // Room made, it takes the file.
    QFile::remove(QDir(annex).filePath(u"c.jpg"_qs));
    QByteArray bytes(1000, 'p');
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    EXPECT_EQ(store->UploadAnnex(buffer, u"b.jpg"_qs, nullptr), S_OK);
}

TEST(TBookDisk, TheServersLogQuotesAFileNameItRefusesCutShort) {
    THostedBooks books;
    books.Stop();
    TBookdProcess server(QStringLiteral(ZEZER_BOOKD), books.Dir.path(), 0,
                         {u"--max-upload-mb"_qs, u"2"_qs, u"--max-annex-mb"_qs, u"1"_qs});
    ASSERT_GT(server.Port, 0) << server.Server.Output().toStdString();
    const Ref<IAnnexConn> store = Supports<IAnnexConn>(HostedSqlConn(server.Port, u"账套"_qs, u"Administrator"_qs, QString()));
    ASSERT_TRUE(store);
    const QString name = QString(40, QLatin1Char('n')) + QString(100000, QLatin1Char('x')) + u".jpg"_qs;
    QByteArray bytes(1024 * 1024 + 1, 'p');
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    EXPECT_EQ(store->UploadAnnex(buffer, name, nullptr), E_FAIL);
    ASSERT_TRUE(server.Server.WaitForOutput("--max-annex-mb", 20000)) << server.Server.Output().toStdString();
    const QString output = QString::fromUtf8(server.Server.Output());
    EXPECT_TRUE(output.contains(u"an upload of \"%1…\" (1048577 bytes) was refused"_qs.arg(QString(40, QLatin1Char('n')))))
        << output.toStdString();
    EXPECT_FALSE(output.contains(u"nx"_qs));
}

TEST(TBookDisk, TheTemporaryFolderStartsEmptyAndNothingOutsideItGoes) {
    THostedBooks books;
    books.Stop();
    const QString temp = ServerTempFolder(books.Dir.path());
    QTemporaryDir elsewhere;
    const QString kept = QDir(elsewhere.path()).filePath(u"kept.txt"_qs);
    const struct {
        const char* name;
        std::function<void()> leave;
    } rows[] = {
        {"files a server left",
         [&] {
             QDir().mkpath(QDir(temp).filePath(u"download-abc123"_qs));
             QFile stale(QDir(temp).filePath(u"download-abc123/snapshot.wdb"_qs));
             stale.open(QIODevice::WriteOnly);
             stale.write("stale");
         }},
        {"a link to another folder", [&] { QFile::link(elsewhere.path(), temp); }},
        {"a file of its name",
         [&] {
             QFile file(temp);
             file.open(QIODevice::WriteOnly);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QFile(kept).open(QIODevice::WriteOnly);
        row.leave();
        books.Start();
        const QFileInfo folder(temp);
        EXPECT_TRUE(folder.isDir() && !folder.isSymLink());
        EXPECT_EQ(QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), QStringList());
        EXPECT_TRUE(QFileInfo::exists(kept));
        books.Stop();
        QDir(temp).removeRecursively();
    }
}

TEST(TBookDisk, ZezerBookdHasSqliteSpillASortIntoItsTemporaryFolder) {
    THostedBooks books;
    books.Stop();
    AddNumberRows(books.BookFile(u"账套"_qs));
    TBookdProcess server(QStringLiteral(ZEZER_BOOKD), books.Dir.path());
    ASSERT_GT(server.Port, 0) << server.Server.Output().toStdString();
    TSession admin(server.Port, u"Administrator"_qs, QString());
    ASSERT_TRUE(admin);
    // Some 60 MB of rows to sort, far beyond what SQLite sorts in memory; the first rows read,
    // the statement stays open while the rest wait to be sent.
    auto rows = admin.Proxy().ExecuteQuerySql(
        admin.Id, u"select '%1' || x as v from %2 order by v desc"_qs.arg(QString(200, QLatin1Char('s')), NumbersSql(2, 300)));
    QList<Variant> row;
    ASSERT_TRUE(rows->Next(row));
    QStringList spills;
    for (const QString& file : OpenFilesOfServer(books.Dir.path()))
        if (QFileInfo(file).fileName().startsWith(u"etilqs_"_qs)) spills << file;
    ASSERT_FALSE(spills.isEmpty()) << "the sort took no temporary file";
    for (const QString& file : spills)
        EXPECT_TRUE(file.startsWith(ServerTempFolder(books.Dir.path()) + u'/')) << file.toStdString();
}

TEST(TBookDisk, ZezerBookdNamesTheArgumentItRefuses) {
    QTemporaryDir folder;
    const QString missing = folder.filePath(u"missing"_qs);
    const QString here = folder.path();
    const struct {
        const char* name;
        QStringList args;
        QString says; // empty: it serves
    } rows[] = {
        {"no port", {here}, u"zezer-bookd: the book folder and the port are needed"_qs},
        {"no such folder", {missing, u"0"_qs}, u"zezer-bookd: %1: no such folder"_qs.arg(missing)},
        {"port beyond the range", {here, u"70000"_qs}, u"zezer-bookd: port \"70000\" is no whole number from 0 to 65535"_qs},
        {"port no number", {here, u"76x"_qs}, u"zezer-bookd: port \"76x\" is no whole number from 0 to 65535"_qs},
        {"port with blanks", {here, u" 0 "_qs}, u"zezer-bookd: port \" 0 \" is no whole number from 0 to 65535"_qs},
        {"limit with a sign", {here, u"0"_qs, u"--write-seconds"_qs, u"+5"_qs},
         u"zezer-bookd: --write-seconds takes a whole number from 1 to 86400, not +5"_qs},
        {"--files of no such folder", {here, u"0"_qs, u"--files"_qs, missing, u"site"_qs},
         u"zezer-bookd: --files %1: no such folder"_qs.arg(missing)},
        {"password file without --files", {here, u"0"_qs, u"--files-password-file"_qs, here},
         u"zezer-bookd: --files-password-file is the file service's: it needs --files"_qs},
        {"upload cap of 0", {here, u"0"_qs, u"--max-upload-mb"_qs, u"0"_qs},
         u"zezer-bookd: --max-upload-mb takes a whole number from 1 to 2047"_qs},
        {"annex total no number", {here, u"0"_qs, u"--max-annex-mb"_qs, u"lots"_qs},
         u"zezer-bookd: --max-annex-mb takes a whole number from 1 to 1048576"_qs},
        {"session idle beyond what the server counts", {here, u"0"_qs, u"--session-idle"_qs, u"40000"_qs},
         u"zezer-bookd: --session-idle takes a whole number from 1 to 35791"_qs},
        {"unknown option", {here, u"0"_qs, u"--verbose"_qs}, u"zezer-bookd: unknown option --verbose"_qs},
        {"missing value", {here, u"0"_qs, u"--write-seconds"_qs}, u"zezer-bookd: --write-seconds needs a number"_qs},
        {"--files without its user", {here, u"0"_qs, u"--files"_qs, here},
         u"zezer-bookd: --files needs a folder and a user"_qs},
        {"every limit given", {here, u"0"_qs, u"--max-annex-mb"_qs, u"1"_qs, u"--max-upload-mb"_qs, u"2047"_qs,
                               u"--session-idle"_qs, u"35791"_qs, u"--write-seconds"_qs, u"5"_qs},
         QString()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TChildProgram server;
        ASSERT_TRUE(server.Start(QStringLiteral(ZEZER_BOOKD), row.args));
        if (row.says.isEmpty()) {
            EXPECT_TRUE(server.WaitForOutput("zezer-bookd: serving ", 20000)) << server.Output().toStdString();
            continue;
        }
        ASSERT_TRUE(server.WaitForFinished(20000));
        const QString output = QString::fromLocal8Bit(server.Output());
        EXPECT_EQ(server.ExitCode(), 2);
        EXPECT_TRUE(output.startsWith(row.says)) << output.toStdString();
        EXPECT_TRUE(output.contains(u"\nusage: zezer-bookd <book folder> <port>"_qs)) << output.toStdString();
        EXPECT_TRUE(output.contains(u"[--max-annex-mb <MB>]"_qs));
    }
}
