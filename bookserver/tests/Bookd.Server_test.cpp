// zezer-bookd itself: many programs writing one book at once, none told that the book is
// locked; junk, malformed and oversized messages that leave it serving; a batch that a killed
// server or a killed program leaves whole or not at all; and an old book that repeats a voucher
// number, served with its repeats in the log.
#include "bookserver/Bookd.Server.h"

#include "BatchRows.h"
#include "BookdProcess.h"
#include "TestServer.h"
#include "accountbook/SqliteDb.h"
#include "accountbook/tests/TestDriver.h"
#include "accountbook/tests/TestSupport.h"
#include "accountbook/velm.DbxSqlSVR.Proxy.h"
#include "accountbook/velm.DbxWire.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTemporaryFile>

#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace kv;
using namespace kv::test;

namespace {

int CountRows(const QString& bookFile, const QString& like) {
    auto db = OpenAccountBook(bookFile);
    return db->OneValue(u"select Count(1) From DbValue Where FdName like %1;"_qs.arg(S(like))).ToInt();
}

// The POSIX locks (SQLite's) this process holds on the file, as /proc/locks lists them: the
// kind and the range of each.
QStringList PosixLocksOn(const QString& file) {
    struct stat info = {};
    if (::stat(QFile::encodeName(file).constData(), &info) != 0) return {};
    QFile locks(u"/proc/locks"_qs);
    if (!locks.open(QIODevice::ReadOnly)) return {};
    QStringList mine;
    for (const QByteArray& line : locks.readAll().split('\n')) {
        // "1: POSIX  ADVISORY  READ <pid> <major>:<minor>:<inode> <start> <end>"
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() >= 8 && f[1] == "POSIX" && f[4].toLong() == ::getpid() &&
            f[5].endsWith(':' + QByteArray::number(qulonglong(info.st_ino))))
            mine << QString::fromLatin1(f[3] + ' ' + f[6] + '-' + f[7]);
    }
    mine.sort();
    return mine;
}

// The reason OpenUNC gives for the book of the server on the port; empty when it opens.
QString RefusalOf(int port, const QString& book) {
    TTestDriver driver;
    QString error;
    const Ref<IAccountBookInfoElement> info = driver.OpenUNC(u"JLD:127.0.0.1,%1|%2"_qs.arg(port).arg(book), nullptr, error);
    return info ? QString() : error;
}

// The refusal of a book that the server on the port does not serve, as the program says it.
QString NotServedText(int port, const QString& book, const QString& cause) {
    return u"帐套服务器 127.0.0.1,%1 上的帐套“%2”不能打开：%3。"_qs.arg(port).arg(book, cause);
}

const QString HeldCause = u"该帐套文件正由另一个帐套服务器提供(同一个文件的另一个名称或链接)，本服务器不提供它"_qs;
// The cause of a book with two names, one in the server's folder and one elsewhere, no log
// beside the one in the folder.
QString LinkedCause(const QString& name) {
    return u"该帐套文件有多个名称(硬链接)，服务器不提供它：请系统管理员保留名称“%1”(该文件夹中的名称旁边都没有不为空的日志)；"
           u"另有1个名称在其他文件夹中：若其中一个旁边的日志(名称后加-wal)不为空，则应保留那一个，删除包括“%1”在内的其余名称及其日志文件"_qs
        .arg(name);
}

} // namespace

// A book file is served by one server at a time, whatever leads to it: a second server on another
// folder that holds a symbolic or a hard link to a served book, in this process or in another,
// does not serve that book, says why in its log and to the program, and serves the rest of its
// folder. The first server's SQLite locks on the book stay as they were (its attempt closed no
// descriptor of the file), and the book takes writes and stays whole.
TEST(TBookServer, ALinkToAServedBookFileIsRefusedByASecondServerThatServesTheRest) {
    THostedBooks books;
    const QString served = books.BookFile(u"账套"_qs);
    const TSession first(books.Port, u"Administrator"_qs, QString());
    ASSERT_TRUE(first);
    // The first server's pooled connection holds SQLite's shared lock on the file.
    const QStringList locks = PosixLocksOn(served);
    ASSERT_FALSE(locks.isEmpty());
    const struct {
        const char* Name;
        bool Hard, InProcess;
    } rows[] = {
        {"a symbolic link, a server in this process", false, true},
        {"a hard link, a server in this process", true, true},
        {"a symbolic link, a server of its own", false, false},
        {"a hard link, a server of its own", true, false},
    };
    int written = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        QTemporaryDir other;
        const QString link = other.filePath(u"链接.wdb"_qs);
        ASSERT_TRUE(row.Hard ? ::link(QFile::encodeName(served).constData(), QFile::encodeName(link).constData()) == 0
                             : QFile::link(served, link));
        ASSERT_TRUE(CreateAccountBook(other.filePath(u"自己.wdb"_qs)));
        std::unique_ptr<TBookServer> inProcess;
        std::unique_ptr<TBookdProcess> program;
        int port = 0;
        if (row.InProcess) {
            TBookServerOptions options;
            options.BookFolder = other.path();
            inProcess = std::make_unique<TBookServer>(options);
            ASSERT_NO_THROW(inProcess->Start());
            port = inProcess->Port();
        } else {
            program = std::make_unique<TBookdProcess>(QStringLiteral(ZEZER_BOOKD), other.path());
            port = program->Port;
            ASSERT_GT(port, 0) << program->Server.Output().toStdString();
            const QString log = QString::fromUtf8(program->Server.Output());
            EXPECT_TRUE(log.contains(link + u" is not served: "_qs) &&
                        log.contains(row.Hard ? u"the file has 2 names"_qs : u"served already by another server"_qs))
                << log.toStdString();
        }
        EXPECT_EQ(RefusalOf(port, u"链接"_qs), NotServedText(port, u"链接"_qs, row.Hard ? LinkedCause(u"链接.wdb"_qs) : HeldCause));
        EXPECT_TRUE(HostedSqlConn(port, u"自己"_qs, u"Administrator"_qs, QString())) << "the rest is served";
        EXPECT_EQ(PosixLocksOn(served), locks);
        const QString insert = u"insert into DbValue(IID,FdName) values (%1,'linked');"_qs;
        EXPECT_EQ(first.Batch(insert.arg(G(CreateRandomGUID()))), 0);
        ++written;
    }
    EXPECT_EQ(first.Value(u"select Count(1) From DbValue Where FdName='linked';"_qs).ToInt(), written);
    books.Stop();
    EXPECT_EQ(OpenAccountBook(served)->IntegrityCheck(), u"ok"_qs);
    EXPECT_EQ(CountRows(served, u"linked"_qs), written);
}

// A book file with a second name is served by no server, also when no server holds it (the
// one that served it died): each name keeps a log of its own, and a log left under one name
// would be played over what was written through the other. A symbolic link is served: SQLite
// opens the file by its target's name.
TEST(TBookServer, ABookFileWithASecondNameIsServedUnderNeitherNameASymbolicLinkIs) {
    QTemporaryDir first, second, third;
    const QString book = first.filePath(u"账套.wdb"_qs);
    ASSERT_TRUE(CreateAccountBook(book));
    ASSERT_EQ(::link(QFile::encodeName(book).constData(), QFile::encodeName(second.filePath(u"账套.wdb"_qs)).constData()),
              0);
    ASSERT_TRUE(QFile::link(book, third.filePath(u"符号.wdb"_qs)));
    for (const QTemporaryDir* folder : {&first, &second}) {
        const TBookdProcess server(QStringLiteral(ZEZER_BOOKD), folder->path());
        ASSERT_GT(server.Port, 0) << server.Server.Output().toStdString();
        const QString log = QString::fromUtf8(server.Server.Output());
        EXPECT_TRUE(log.contains(folder->filePath(u"账套.wdb"_qs) + u" is not served: the file has 2 names"_qs))
            << log.toStdString();
        EXPECT_EQ(RefusalOf(server.Port, u"账套"_qs), NotServedText(server.Port, u"账套"_qs, LinkedCause(u"账套.wdb"_qs)));
    }
    ASSERT_TRUE(QFile::remove(second.filePath(u"账套.wdb"_qs)));
    const TBookdProcess server(QStringLiteral(ZEZER_BOOKD), third.path());
    ASSERT_GT(server.Port, 0) << server.Server.Output().toStdString();
    EXPECT_TRUE(HostedSqlConn(server.Port, u"符号"_qs, u"Administrator"_qs, QString()));
}

// A served book is written to, a second name (a hard link) is made for it in another folder, and
// the server is killed: the last commits are left in the log beside the first name. The servers of
// both folders refuse the book, and each names the name to keep: the first, whose log holds the
// commits, where it is, and where it is not, the one of that folder unless a name elsewhere has a
// log. Kept as told (the link removed), the book is served with every commit acknowledged.
TEST(TBookServer, ABookKilledWithASecondNameIsRefusedNamingTheNameWhoseLogHoldsItsLastCommits) {
    QTemporaryDir first, second;
    const QString book = first.filePath(u"账套.wdb"_qs);
    ASSERT_TRUE(CreateAccountBook(book));
    int acknowledged = 0;
    {
        TBookdProcess server(QStringLiteral(ZEZER_BOOKD), first.path());
        ASSERT_GT(server.Port, 0) << server.Server.Output().toStdString();
        const TSession session(server.Port, u"Administrator"_qs, QString());
        ASSERT_TRUE(session);
        ASSERT_EQ(::link(QFile::encodeName(book).constData(), QFile::encodeName(second.filePath(u"链接.wdb"_qs)).constData()),
                  0);
        for (int i = 0; i < 20; ++i)
            if (session.Batch(u"insert into DbValue(IID,FdName) values (%1,'posted');"_qs.arg(G(CreateRandomGUID()))) == 0)
                ++acknowledged;
        server.Server.Kill();
    }
    ASSERT_EQ(acknowledged, 20);
    ASSERT_GT(QFileInfo(book + u"-wal"_qs).size(), 0) << "the kill left the last commits in the log";
    const QString keepFirst = u"该帐套文件有多个名称(硬链接)，服务器不提供它：请系统管理员保留名称“账套.wdb”(它旁边的日志“账套.wdb-wal”"
                              u"含有最近保存的单据)；另有1个名称在其他文件夹中，同样删除它们及其日志文件"_qs;
    const struct {
        const QTemporaryDir& Folder;
        QString Book, Logged, Cause;
    } rows[] = {
        {first, u"账套"_qs,
         u"keep the name \"账套.wdb\" (its log \"账套.wdb-wal\" holds the last commits); 1 more name(s) in other "
         u"folders: remove them too, with their logs"_qs,
         keepFirst},
        {second, u"链接"_qs,
         u"keep the name \"链接.wdb\" (no name in this folder has a log that is not empty); 1 more name(s) in other "
         u"folders: if one of them has a log that is not empty, keep that one instead and remove the rest with their logs"_qs,
         LinkedCause(u"链接.wdb"_qs)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Book.toStdString());
        const TBookdProcess server(QStringLiteral(ZEZER_BOOKD), row.Folder.path());
        ASSERT_GT(server.Port, 0) << server.Server.Output().toStdString();
        const QString log = QString::fromUtf8(server.Server.Output());
        EXPECT_TRUE(log.contains(u"%1 is not served: the file has 2 names (hard links), and each name would keep a "
                                 u"write-ahead log of its own; in %2 %3"_qs.arg(row.Folder.filePath(row.Book + u".wdb"_qs),
                                                                                row.Folder.path(), row.Logged)))
            << log.toStdString();
        EXPECT_EQ(RefusalOf(server.Port, row.Book), NotServedText(server.Port, row.Book, row.Cause));
    }
    ASSERT_TRUE(QFile::remove(second.filePath(u"链接.wdb"_qs)));
    {
        const TBookdProcess server(QStringLiteral(ZEZER_BOOKD), first.path());
        ASSERT_GT(server.Port, 0) << server.Server.Output().toStdString();
        EXPECT_TRUE(HostedSqlConn(server.Port, u"账套"_qs, u"Administrator"_qs, QString())) << "served again";
    }
    EXPECT_EQ(CountRows(book, u"posted"_qs), acknowledged);
    EXPECT_EQ(OpenAccountBook(book)->IntegrityCheck(), u"ok"_qs);
}

// At its start the server names each book of its folder that it does not serve, and why, and
// serves the others; the program that asks for such a book is told that cause, not that there is
// no server or no book.
TEST(TBookServer, AtItsStartTheServerNamesTheBooksItDoesNotServeAndServesTheRest) {
    QTemporaryDir folder;
    const auto book = [&](const QString& name) { return folder.filePath(name + u".wdb"_qs); };
    ASSERT_TRUE(CreateAccountBook(book(u"账套"_qs)));
    QFile junk(book(u"坏"_qs));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(8192, 'x'));
    junk.close();
    ASSERT_TRUE(CreateAccountBook(book(u"无用户"_qs)));
    OpenAccountBook(book(u"无用户"_qs))->ExecuteSqliteScript(u"drop table Audit;"_qs);
    ASSERT_TRUE(CreateAccountBook(book(u"别的"_qs)));
    OpenAccountBook(book(u"别的"_qs))
        ->ExecuteEffect(u"update DbValue set IIDValue=%1 where IID=%2;"_qs.arg(
            G(TGUID::FromLiteral("{11111111-2222-3333-4444-555555555555}")), G(AccountBookTypeRowIID)));
    const TBookdProcess server(QStringLiteral(ZEZER_BOOKD), folder.path());
    ASSERT_GT(server.Port, 0) << server.Server.Output().toStdString();
    const QString log = QString::fromUtf8(server.Server.Output());
    const QString beforeServing = log.left(log.indexOf(u"zezer-bookd: serving"_qs));
    const struct {
        QString Book, Logged, Cause;
    } rows[] = {
        {u"坏"_qs, u"not an SQLite database"_qs, u"该帐套文件不是SQLite数据库(已损坏，或不是帐套文件)，服务器不提供它"_qs},
        {u"无用户"_qs, u"it has no table of users"_qs, u"该帐套没有用户表，无法登录，服务器不提供它"_qs},
        {u"别的"_qs, u"no account book type row"_qs, u"该文件不是本程序的帐套，服务器不提供它"_qs},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Book.toStdString());
        EXPECT_TRUE(beforeServing.contains(u"zezer-bookd: %1 is not served: "_qs.arg(book(row.Book))) &&
                    beforeServing.contains(row.Logged))
            << log.toStdString();
        EXPECT_EQ(RefusalOf(server.Port, row.Book), NotServedText(server.Port, row.Book, row.Cause));
    }
    EXPECT_FALSE(log.contains(u"账套.wdb"_qs)) << log.toStdString();
    EXPECT_TRUE(HostedSqlConn(server.Port, u"账套"_qs, u"Administrator"_qs, QString()));
    // A book that is not there is still told as before.
    EXPECT_EQ(RefusalOf(server.Port, u"没有"_qs),
              u"无法连接帐套服务器或服务器上没有该帐套: JLD:127.0.0.1,%1|没有"_qs.arg(server.Port));
}

TEST(TBookServer, ProgramsWritingOneBookAtOnceTakeTurns) {
    THostedBooks books;
    constexpr int Programs = 6, Batches = 30;
    std::vector<std::thread> threads;
    std::atomic<int> failed{0};
    for (int p = 0; p < Programs; ++p)
        threads.emplace_back([&, p] {
            QString session;
            const TDbxConnectionPtr conn = TCLDConnBuilder{KvProgConst().Program_Name, u"127.0.0.1"_qs,
                                                           QString::number(books.Port)}
                                               .ConnectSession(u"账套"_qs, u"Administrator"_qs, session, MD5Str(QString()));
            if (!conn) {
                ++failed;
                return;
            }
            TDbxSqlSVRProxy proxy(conn);
            for (int b = 0; b < Batches; ++b)
                if (proxy.ExecuteBatchSql(session, InsertRows(u"p%1"_qs.arg(p), 5)) != S_OK) ++failed;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failed.load(), 0);
    books.Stop();
    EXPECT_EQ(CountRows(books.BookFile(u"账套"_qs), u"p%"_qs), Programs * Batches * 5);
}

TEST(TBookServer, JunkMalformedAndHugeMessagesLeaveItServing) {
    THostedBooks books;
    // Nothing here is a lost server: a busy machine may take seconds to connect.
    TDbxTimeouts::ConnectMs = 45000;
    const auto restore = qScopeGuard([] { ShortDbxTimeouts(); });
    Ref<ISqlDataConn> conn = books.Connect();
    ASSERT_TRUE(conn);
    // Bytes that are no HTTP/2 at all.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(books.Port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const QByteArray junk(100000, '\x5a');
    EXPECT_GT(::send(fd, junk.constData(), size_t(junk.size()), MSG_NOSIGNAL), 0);
    ::close(fd);

    // A call whose message is no message of its kind, and one larger than the server takes.
    auto channel = grpc::CreateChannel("127.0.0.1:" + std::to_string(books.Port), grpc::InsecureChannelCredentials());
    grpc::GenericStub stub(channel);
    // The server's refusal answers each, whatever time it takes on a busy machine; no deadline
    // of the test's own stands in for it.
    const struct {
        std::string payload;
        grpc::StatusCode refusal;
    } calls[] = {
        {std::string("\xff\xff\xff\xff\x0f", 5), grpc::StatusCode::INTERNAL},
        {std::string(DbxMaxMessageSize + 1024, 'a'), grpc::StatusCode::RESOURCE_EXHAUSTED},
    };
    for (const auto& [payload, refusal] : calls) {
        SCOPED_TRACE(payload.size());
        grpc::ClientContext context;
        context.AddMetadata(DbxUserKey, ToUtf8(DbxBookTransportUser()));
        context.AddMetadata(DbxPasswordKey, ToUtf8(DbxBookTransportPassword()));
        grpc::Slice slice(payload);
        grpc::ByteBuffer request(&slice, 1), reply;
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
        grpc::Status status;
        stub.UnaryCall(&context, "/kv.dbx.TDbxSqlSVR/ExecuteBatchSql", grpc::StubOptions(), &request, &reply,
                       [&](grpc::Status s) {
                           std::lock_guard guard(lock);
                           status = s;
                           finished = true;
                           done.notify_all();
                       });
        std::unique_lock wait(lock);
        done.wait(wait, [&] { return finished; });
        EXPECT_EQ(status.error_code(), refusal) << status.error_message();
    }
    Variant v;
    EXPECT_EQ(conn->ExecuteValueSql(u"select Count(1) From Audit;"_qs, v), S_OK);
    EXPECT_TRUE(conn->ConnectOK());
    EXPECT_TRUE(books.Connect());
}

TEST(TBookServer, BatchOfAKilledServerIsStoredWholeOrNotAtAll) {
    THostedBooks books;
    books.Stop();
    const QString book = books.BookFile(u"账套"_qs);
    constexpr int Rows = 20000;
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        TBookdProcess server(QStringLiteral(ZEZER_BOOKD), books.Dir.path());
        ASSERT_GT(server.Port, 0) << server.Server.Output().toStdString();
        QString session;
        const TDbxConnectionPtr conn =
            TCLDConnBuilder{KvProgConst().Program_Name, u"127.0.0.1"_qs, QString::number(server.Port)}.ConnectSession(
                u"账套"_qs, u"Administrator"_qs, session, MD5Str(QString()));
        ASSERT_TRUE(conn);
        const QString name = u"kill%1"_qs.arg(attempt);
        std::thread batch([&] {
            try {
                TDbxSqlSVRProxy(conn).ExecuteBatchSql(session, InsertRows(name, Rows));
            } catch (const Exception&) {
                // the server went away
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + 150 * attempt));
        server.Server.Kill();
        ASSERT_TRUE(server.Server.WaitForFinished(20000));
        batch.join();
        const int stored = CountRows(book, name);
        EXPECT_TRUE(stored == 0 || stored == Rows) << stored;
    }
}

// A second server of a served folder, or on a served port, is refused, in this process and in
// another, and touches nothing of the first's temporary files; a stopped, destroyed, refused or
// killed server leaves the folder free at once.
TEST(TBookServer, AFolderAndAPortAreServedByOneServerAtATime) {
    THostedBooks books;
    const QString copy = QDir(ServerTempFolder(books.Dir.path())).filePath(u"download-1/snapshot.wdb"_qs);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).path()));
    ASSERT_TRUE(QFile(copy).open(QIODevice::WriteOnly)); // as a download in progress leaves it
    QTemporaryDir other;
    const struct {
        const char* name;
        QString folder;
        int port;
        const char* says;
    } rows[] = {
        {"the same folder", books.Dir.path(), 0, "is served already by a running zezer-bookd"},
        // Its program is refused at the port too: the refused start held the folder no longer.
        {"the same port", other.path(), books.Port, "cannot listen on 127.0.0.1:"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TBookServerOptions options;
        options.BookFolder = row.folder;
        options.Port = row.port;
        const QString refusal = StartRefusal(options);
        EXPECT_TRUE(refusal.contains(QLatin1String(row.says))) << "refused with: " << refusal.toStdString();
        TChildProgram program;
        ASSERT_TRUE(program.Start(QStringLiteral(ZEZER_BOOKD), {row.folder, QString::number(row.port)}));
        ASSERT_TRUE(program.WaitForFinished(20000)) << program.Output().toStdString();
        EXPECT_EQ(program.ExitCode(), 1);
        EXPECT_TRUE(program.Output().contains(row.says)) << program.Output().toStdString();
        // Its own line alone, no line of gRPC's before it.
        EXPECT_EQ(program.Output().trimmed().count('\n'), 0) << program.Output().toStdString();
        EXPECT_TRUE(QFileInfo::exists(copy));
    }
    EXPECT_TRUE(books.Connect()) << "the first serves on";

    // Stopped, destroyed, killed: the folder is served again at once.
    books.Stop();
    {
        TBookServerOptions options;
        options.BookFolder = books.Dir.path();
        TBookServer destroyed(options);
        destroyed.Start();
    }
    TBookdProcess killed(QStringLiteral(ZEZER_BOOKD), books.Dir.path());
    ASSERT_GT(killed.Port, 0) << killed.Server.Output().toStdString();
    killed.Server.Kill();
    ASSERT_TRUE(killed.Server.WaitForFinished(20000));
    books.Start();
    EXPECT_TRUE(books.Connect());
}

TEST(TBookServer, BatchOfAKilledProgramIsStoredWholeOrNotAtAll) {
    THostedBooks books;
    const QString book = books.BookFile(u"账套"_qs);
    constexpr int Rows = 20000;
    // Killed early in the transfer, later, and (most likely) after the server has it all.
    constexpr int Waits[] = {20, 200, 3000};
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        const QString name = u"gone%1"_qs.arg(attempt);
        TChildProgram client;
        ASSERT_TRUE(client.Start(QStringLiteral(ZEZER_BATCH_CLIENT),
                                 {QString::number(books.Port), u"账套"_qs, name, QString::number(Rows)}));
        ASSERT_TRUE(client.WaitForOutput("\n", 120000)) << "the program connects";
        std::this_thread::sleep_for(std::chrono::milliseconds(Waits[attempt]));
        client.Kill();
        ASSERT_TRUE(client.WaitForFinished(20000));
        // The server finishes or drops what it received; either way one transaction, and it
        // goes on serving.
        Ref<ISqlDataConn> conn = books.Connect();
        ASSERT_TRUE(conn);
        Variant count;
        const auto stored = [&] {
            conn->ExecuteValueSql(u"select Count(1) From DbValue Where FdName=%1;"_qs.arg(S(name)), count);
            return count.ToInt();
        };
        // A batch that arrived whole may still be running: wait for it to be stored.
        for (int wait = 0; wait < 600 && stored() != 0 && stored() != Rows; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_TRUE(stored() == 0 || stored() == Rows) << stored();
    }
    books.Stop();
    EXPECT_EQ(CountRows(book, u"gone%"_qs) % Rows, 0);
}

TEST(TBookServer, OldBookRepeatingAVoucherNumberIsServedAndTheRepeatsLogged) {
    THostedBooks books;
    books.Stop();
    const QString file = books.BookFile(u"账套"_qs);
    {
        auto db = OpenAccountBook(file);
        db->ExecuteSqliteScript(u"DROP INDEX V_Order_SNUnique;"_qs);
        for (int i = 0; i < 2; ++i)
            db->ExecuteEffect(u"insert into V_Order(IID,Status,SN) values (%1,0,'201507-003');"_qs.arg(G(CreateRandomGUID())));
    }
    // The server's log is its error output.
    QTemporaryFile log;
    ASSERT_TRUE(log.open());
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(log.handle(), STDERR_FILENO);
    books.Start();
    Ref<ISqlDataConn> conn = books.Connect();
    ::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ASSERT_TRUE(conn) << "the book opens";
    log.seek(0);
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(u"V_Order: 201507-003"_qs));
    // The other tables got their index.
    const QString insert = u"insert into V_MoveWare(IID,Status,SN) values (%1,0,'201507-009');"_qs;
    EXPECT_EQ(conn->ExecuteBatchSql(insert.arg(G(CreateRandomGUID()))), S_OK);
    EXPECT_EQ(conn->ExecuteBatchSql(insert.arg(G(CreateRandomGUID()))), E_FAIL);
    EXPECT_TRUE(conn->ConnectOK());
}
