// What bounds a session's calls, tried through the real protocol as a program on the network
// would: a statement that would make a huge value, call a function that outruns every limit or
// match a pattern longer than any the program makes fails at once and takes no memory for it; a
// writer that holds the book past the write limit is ended and keeps no other writer waiting
// longer; logins beyond the session caps end a session of the user who holds the most, never an
// only one nor the Administrator's, also among many users that a holder of "新增" adds; the
// file service is never served without a private password; and an attachment beyond the upload
// cap is refused before any of it is written.
#include "bookserver/Bookd.ServedBook.h"

#include "BookdProcess.h"
#include "TestLoads.h"
#include "TestServer.h"
#include "accountbook/DataConn.Dbx.h"
#include "accountbook/DbError.h"
#include "accountbook/tests/TestSupport.h"
#include "accountbook/velm.DbxSqlSVR.Proxy.h"
#include "accountbook/velm.DbxWire.h"

#include <QBuffer>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using namespace kv;
using namespace kv::test;

namespace {

// The largest resident size this process has had, in megabytes.
long PeakMegabytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

int CountRows(const QString& bookFile, const QString& where) {
    return OpenAccountBook(bookFile)->OneValue(u"select count(*) from DbValue where %1"_qs.arg(where)).ToInt();
}

void ServeWith(THostedBooks& books, const TBookServerOptions& options) {
    books.Stop();
    books.Start(options);
}

} // namespace

TEST(TBookBounds, StatementsThatWouldMakeAHugeValueFailAtOnceWithinBoundedMemory) {
    THostedBooks books;
    TSession admin(books.Port, u"Administrator"_qs, QString());
    ASSERT_TRUE(admin);
    // Half the limit and a little more: twice that passes it.
    const QString half = QString(SessionValueBytes / 2 + 16, QLatin1Char('x'));
    const QString tooLong = u"超过服务器允许的长度（16 MB）"_qs;
    const QString refused = u"not authorized"_qs;
    const struct {
        const char* name;
        QString sql;
        bool batch;
        QStringList says; // one of
    } rows[] = {
        {"printf", u"select length(printf('%.*c', 900000000, 'x'))"_qs, false, {refused}},
        {"randomblob", u"select length(randomblob(900000000))"_qs, false, {tooLong, refused}},
        {"zeroblob and hex", u"select length(hex(zeroblob(%1)))"_qs.arg(SessionValueBytes / 2 + 1), false, {tooLong, refused}},
        {"replace", u"select length(replace(hex(zeroblob(1000000)), '0', '0123456789'))"_qs, false, {tooLong, refused}},
        {"concatenation", u"select a || a from (select '%1' as a)"_qs.arg(half), false, {tooLong}},
        {"value stored by a batch",
         u"insert into DbValue(IID,FdName,StrValue) select %1, 'big', a || a from (select '%2' as a)"_qs.arg(
             G(CreateRandomGUID()), half),
         true, {tooLong}},
        {"statement text",
         u"insert into DbValue(IID,FdName,StrValue) values (%1,'big','%2')"_qs.arg(G(CreateRandomGUID()), half + half),
         true, {tooLong}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const long peak = PeakMegabytes();
        QElapsedTimer clock;
        clock.start();
        try {
            if (row.batch)
                admin.Batch(row.sql);
            else
                admin.Value(row.sql);
            ADD_FAILURE() << "it ran";
        } catch (const ESqlError& e) {
            EXPECT_TRUE(std::any_of(row.says.begin(), row.says.end(), [&](const QString& says) { return e.Message().contains(says); }))
                << e.Message().toStdString();
        }
        // A long statement's own text takes its time and memory on the way.
        if (row.sql.size() < 1000) {
            EXPECT_LT(clock.elapsed(), TBookServerOptions().StatementMs) << "refused, not stopped at the limit";
            EXPECT_LT(PeakMegabytes() - peak, 150);
        }
        EXPECT_TRUE(admin.Alive());
    }
    // A search pattern longer than any the program makes is refused before it runs.
    EXPECT_THROW(admin.Value(u"select count(*) from Audit where UserName like '%1'"_qs.arg(QString(SessionPatternBytes + 1, QLatin1Char('%')))),
                 ESqlError);
    // What the program stores stays well inside: a voucher of some ten thousand lines.
    const QString lines = QString(4 * 1024 * 1024, QLatin1Char('w'));
    const QString iid = G(CreateRandomGUID());
    EXPECT_EQ(admin.Batch(u"insert into DbValue(IID,FdName,XmlValue) values (%1,'lines','%2')"_qs.arg(iid, lines)), S_OK);
    EXPECT_EQ(admin.Value(u"select XmlValue from DbValue where IID=%1"_qs.arg(iid)).ToString(), lines);
    books.Stop();
    EXPECT_EQ(CountRows(books.BookFile(u"账套"_qs), u"FdName='big'"_qs), 0);
}

TEST(TBookBounds, AWriterBeyondTheWriteLimitIsEndedAndHoldsNoOtherWriterLonger) {
    THostedBooks books;
    TBookServerOptions options;
    options.WriteMs = 1000;
    options.StatementMs = 10 * 60 * 1000; // the reader below runs long on a busy machine
    books.Stop();
    AddNumberRows(books.BookFile(u"账套"_qs));
    ServeWith(books, options);
    TSession clerk(books.Port, u"Administrator"_qs, QString()), admin(books.Port, u"Administrator"_qs, QString());
    ASSERT_TRUE(clerk);
    ASSERT_TRUE(admin);
    using TClock = std::chrono::steady_clock;
    const auto msSince = [](TClock::time_point from, TClock::time_point to = TClock::now()) {
        return std::chrono::duration<double, std::milli>(to - from).count();
    };
    const QString endless = u"insert into DbValue(IID,FdName) select x, 'endless' from "_qs + EndlessSql();
    // A writer that only the write limit stops: what it was answered, and when.
    struct TEnd {
        QString said;
        TClock::time_point at;
    };
    const auto stopped = [&] {
        try {
            clerk.Effect(endless);
        } catch (const ESqlError& e) {
            return TEnd{e.Message(), TClock::now()};
        }
        return TEnd{u"the write ended by itself"_qs, TClock::now()};
    };
    int posted = 0;
    const auto post = [&] {
        posted += admin.Batch(u"insert into DbValue(IID,FdName) values (%1,'posted');"_qs.arg(G(CreateRandomGUID()))) == S_OK;
    };
    // In turns, every other round in the reverse order, so that a load that comes and goes falls
    // on each alike: the writer alone, a posting alone, and the writer with a posting behind it.
    // Each figure is the median of its rounds.
    constexpr int Rounds = 3;
    std::vector<double> writerAlone, postingAlone, writerWithPosting, postingsLag;
    const std::function<void()> steps[] = {
        [&] {
            const auto from = TClock::now();
            const TEnd end = stopped();
            EXPECT_TRUE(end.said.contains(u"写入占用账套超过1秒"_qs)) << end.said.toStdString();
            writerAlone.push_back(msSince(from, end.at));
        },
        [&] {
            const auto from = TClock::now();
            post();
            postingAlone.push_back(msSince(from));
        },
        [&] {
            const auto from = TClock::now();
            auto running = std::async(std::launch::async, stopped);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            post();
            const auto postedAt = TClock::now();
            const TEnd end = running.get();
            EXPECT_TRUE(end.said.contains(u"写入占用账套超过1秒"_qs)) << end.said.toStdString();
            writerWithPosting.push_back(msSince(from, end.at));
            // How long after the writer's answer the posting's came: negative when it came first.
            postingsLag.push_back(msSince(end.at, postedAt));
        },
    };
    for (int round = 0; round < Rounds; ++round)
        for (int n = 0; n < 3; ++n)
            steps[round % 2 ? 2 - n : n]();
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    };
    const double alone = median(writerAlone), posting = median(postingAlone), withPosting = median(writerWithPosting),
                 lag = median(postingsLag);
    const std::string figures = "the writer alone " + std::to_string(alone) + " ms, with a posting behind it " +
                                std::to_string(withPosting) + " ms; a posting alone " + std::to_string(posting) +
                                " ms, behind the writer " + std::to_string(lag) + " ms after its answer";
    EXPECT_EQ(posted, 2 * Rounds);
    // The writer is ended at the write limit: beyond it, no more than what a posting takes to
    // come and go in the same rounds and half the limit for its undoing, and never twice the limit.
    const double limit = options.WriteMs;
    EXPECT_LT(alone, limit + std::min(limit, limit / 2 + 2 * posting)) << figures;
    // A posting behind it makes it no longer, and waits for it no longer than its end and its own time.
    EXPECT_LT(withPosting, alone + limit / 2) << figures;
    EXPECT_LT(lag, posting + limit / 2) << "the posting waited beyond the writer's end; " << figures;
    EXPECT_TRUE(clerk.Alive());
    // A reader is no writer: it runs to the statement limit, not the write limit.
    EXPECT_EQ(admin.Value(u"select count(*) from "_qs + NumbersSql(3, 30)).ToInt(), 30000000);
    books.Stop();
    EXPECT_EQ(CountRows(books.BookFile(u"账套"_qs), u"FdName='endless'"_qs), 0);
    EXPECT_EQ(CountRows(books.BookFile(u"账套"_qs), u"FdName='posted'"_qs), 2 * Rounds);
}

TEST(TBookBounds, LoginsAtACapEndASessionOfTheUserWhoHoldsTheMostNeverAnOnlyOneNorTheAdministrators) {
    THostedBooks books;
    TBookServerOptions options;
    options.MaxSessions = 4;
    options.MaxUserSessions = 3;
    QList<std::tuple<QString, QString, QString>> users;
    for (const QString& name : {u"clerk"_qs, u"u1"_qs, u"u2"_qs, u"u3"_qs, u"u4"_qs})
        users.append({name, MD5Str(u"pw"_qs), NoRights});
    AddUsers(books, users, options);
    const auto login = [&](const QString& name) {
        return std::make_unique<TSession>(books.Port, name, name == u"Administrator"_qs ? QString() : u"pw"_qs);
    };
    // The Administrator's own: his cap ends his idle longest, and they count to nobody else's.
    const auto a1 = login(u"Administrator"_qs), a2 = login(u"Administrator"_qs), a3 = login(u"Administrator"_qs);
    EXPECT_EQ(a1->Value(u"select 1"_qs).ToInt(), 1); // a2 is now his idle longest
    const auto a4 = login(u"Administrator"_qs);
    const auto c1 = login(u"clerk"_qs), c2 = login(u"clerk"_qs), u1 = login(u"u1"_qs), u2 = login(u"u2"_qs);
    // At the cap: the clerk holds the most, his idle longest ends.
    const auto u3 = login(u"u3"_qs);
    // Now each holds one: a user who holds none is refused, saying why; one who holds one ends
    // his own idle longest.
    const QString cause = LoginRefusal(books.Port, u"u4"_qs, u"pw"_qs);
    EXPECT_TRUE(cause.contains(u"服务器上的会话已达其上限（4个）"_qs)) << cause.toStdString();
    const auto u1again = login(u"u1"_qs);
    // The Administrator still comes in, ending his own idle longest (a3) and nobody else's.
    const auto a5 = login(u"Administrator"_qs);
    const struct {
        const char* name;
        const TSession* session;
        bool alive;
    } rows[] = {{"a1", a1.get(), true},  {"a2", a2.get(), false}, {"a3", a3.get(), false}, {"a4", a4.get(), true},
                {"a5", a5.get(), true},  {"c1", c1.get(), false}, {"c2", c2.get(), true},  {"u1", u1.get(), false},
                {"u1 again", u1again.get(), true}, {"u2", u2.get(), true}, {"u3", u3.get(), true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(*row.session);
        EXPECT_EQ(row.session->Alive(), row.alive);
    }
}

// Users of their own (added by the Administrator, who holds "修改权限(停启用)"): logged in round
// robin from many threads at the server's cap, they end none of their own only sessions, nor a
// clerk's, nor the Administrator's, who posts all the while; a login that finds no room is
// refused, saying why.
TEST(TBookBounds, UsersOfTheirOwnLoggingInRoundRobinAtTheCapEndNobodysOnlySession) {
    THostedBooks books;
    TBookServerOptions options;
    options.MaxSessions = 48;
    options.MaxUserSessions = 8;
    books.Stop();
    AddNumberRows(books.BookFile(u"账套"_qs));
    AddUsers(books, {{u"clerk"_qs, MD5Str(u"pw"_qs), NoRights}}, options);
    constexpr int Added = 128, Threads = 16, Logins = 3 * Added;
    const TSession clerk(books.Port, u"clerk"_qs, u"pw"_qs), admin(books.Port, u"Administrator"_qs, QString());
    ASSERT_TRUE(clerk);
    ASSERT_TRUE(admin);
    ASSERT_EQ(admin.Batch(AddedUsersSql(Added, MD5Str(u"pw"_qs))), S_OK);
    std::atomic<int> opened{0}, refused{0}, done{0};
    std::mutex lock;
    QStringList other;
    std::vector<std::thread> threads;
    const auto joined = qScopeGuard([&] {
        for (std::thread& thread : threads)
            if (thread.joinable()) thread.join();
    });
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            const TDbxConnectionPtr conn =
                TCLDConnBuilder{KvProgConst().Program_Name, u"127.0.0.1"_qs, QString::number(books.Port)}
                    .ConnectAccountBook(u"账套"_qs);
            for (int i = t; conn && i < Logins; i += Threads) {
                const QString name = u"added%1"_qs.arg(1 + i % Added);
                const QString cause = LoginRefusal(conn, name, u"pw"_qs);
                if (cause.isEmpty()) {
                    ++opened;
                } else if (cause.contains(u"服务器上的会话已达其上限（48个）"_qs)) {
                    ++refused;
                } else {
                    std::lock_guard guard(lock);
                    other << name + u": "_qs + cause;
                }
            }
            ++done;
        });
    // The Administrator posts again each time the attackers have opened more sessions than the
    // table holds: without his room, his would be the one idle longest by then.
    int posts = 0;
    for (;;) {
        const bool finished = done == Threads;
        const int seen = opened + refused;
        const QString failure = CallFailure([&] {
            if (admin.Batch(u"insert into DbValue(IID,FdName) values (%1,'posted');"_qs.arg(G(CreateRandomGUID()))) != S_OK)
                throw Exception(u"the post failed"_qs);
        });
        EXPECT_TRUE(failure.isEmpty()) << "after " << seen << " logins: " << failure.toStdString();
        posts += failure.isEmpty() ? 1 : 0;
        if (finished) break;
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (opened + refused < seen + options.MaxSessions && done < Threads && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_LT(std::chrono::steady_clock::now(), until) << "the logins stopped coming";
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_TRUE(other.isEmpty()) << other.join(u"\n"_qs).toStdString();
    EXPECT_EQ(opened + refused, Logins);
    EXPECT_GT(refused, 0);
    EXPECT_GE(opened, options.MaxSessions - 1);
    EXPECT_GE(posts, 2);
    EXPECT_TRUE(clerk.Alive());
    EXPECT_TRUE(admin.Alive());
    EXPECT_EQ(admin.Value(u"select count(*) from DbValue where FdName='posted'"_qs).ToInt(), posts);
    // He logs in again whatever they hold.
    EXPECT_TRUE(TSession(books.Port, u"Administrator"_qs, QString()).Alive());
}

TEST(TBookBounds, FileServicePasswordComesPrivateAndNotEmptyFromTheEnvironmentOrAFile) {
    THostedBooks books;
    books.Stop();
    auto passwordFile = [&](const char* name, const QByteArray& text, bool open) {
        const QString file = books.Dir.filePath(QString::fromLatin1(name));
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(text);
        out.close();
        QFile::setPermissions(file, open ? QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                               QFileDevice::ReadOther
                                         : QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return file;
    };
    const QStringList files = {u"--files"_qs, books.Dir.path(), u"site"_qs};
    const QString fileOption = u"--files-password-file"_qs;
    const struct {
        const char* name;
        QStringList args;
        QList<QPair<QString, QString>> env;
        QString password; // empty: the server refuses to start, saying Says
        const char* says;
    } rows[] = {
        {"environment", files, {{u"ZEZER_BOOKD_FILES_PASSWORD"_qs, u"from-env"_qs}}, u"from-env"_qs, ""},
        {"file", files + QStringList{fileOption, passwordFile("private.pw", "from-file\n", false)}, {}, u"from-file"_qs, ""},
        {"command line", files + QStringList{u"secret"_qs}, {}, QString(), "usage"},
        {"none", files, {}, QString(), "needs its password"},
        {"empty environment", files, {{u"ZEZER_BOOKD_FILES_PASSWORD"_qs, QString()}}, QString(), "password is empty"},
        {"empty file", files + QStringList{fileOption, passwordFile("empty.pw", "\n", false)}, {}, QString(),
         "password is empty"},
        {"file others may read", files + QStringList{fileOption, passwordFile("open.pw", "pw\n", true)}, {}, QString(),
         "chmod 600"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TBookdProcess server(QStringLiteral(ZEZER_BOOKD), books.Dir.path(), 0, row.args, row.env);
        if (row.password.isEmpty()) {
            EXPECT_EQ(server.Port, 0);
            server.Server.WaitForFinished(20000);
            EXPECT_TRUE(server.Server.Output().contains(row.says)) << server.Server.Output().toStdString();
            continue;
        }
        ASSERT_GT(server.Port, 0) << server.Server.Output().toStdString();
        // A program that sends no password, or a wrong one, is refused; the right one comes in.
        for (const QString& password : {QString(), u"wrong"_qs, row.password}) {
            SCOPED_TRACE(password.toStdString());
            const TDbxConnectionPtr site =
                TDbxConnBuilder{u"127.0.0.1"_qs, QString::number(server.Port), u"site"_qs, password}.Connect();
            ASSERT_TRUE(site);
            dbx::TDbxFtpAPI::Stub stub(site->Channel());
            grpc::ClientContext context;
            site->PrepareCall(context, false);
            dbx::OpenSessionRequest request;
            dbx::OpenSessionReply reply;
            const grpc::Status status = stub.TryOpenFileSRV(&context, request, &reply);
            EXPECT_EQ(status.ok(), password == row.password) << status.error_message();
            EXPECT_EQ(reply.result(), password == row.password);
        }
    }
    // The server itself refuses to serve the file service without a password.
    TBookServerOptions options;
    options.BookFolder = books.Dir.path();
    options.FileFolder = books.Dir.path();
    options.FileUser = u"site"_qs;
    EXPECT_THROW(TBookServer(options).Start(), Exception);
}

TEST(TBookBounds, AnUploadBeyondTheCapIsRefusedBeforeAnyOfItIsWritten) {
    THostedBooks books;
    TBookServerOptions options;
    options.MaxUploadBytes = 1000;
    ServeWith(books, options);
    TSession admin(books.Port, u"Administrator"_qs, QString());
    ASSERT_TRUE(admin);
    const QString annex = books.BookFile(u"账套"_qs) + u".annex"_qs;
    // The head and the bytes as a program sends them, 700 a message, each read before the
    // program ends its side; the result the server answers.
    auto upload = [&](const QString& name, int headSize, const QByteArray& bytes) {
        dbx::TDbxSqlSVR::Stub stub(admin.Conn->Channel());
        grpc::ClientContext context;
        admin.Conn->PrepareCall(context, false);
        context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(120)); // a generous bound
        auto stream = stub.UploadAnnex(&context);
        dbx::UploadUp up;
        up.mutable_head()->set_sessioniidstr(ToUtf8(admin.Id));
        up.mutable_head()->set_filesize(headSize);
        up.mutable_head()->set_filename(ToUtf8(name));
        stream->Write(up);
        dbx::UploadDown down;
        for (qsizetype at = 0; at < bytes.size(); at += 700) {
            up.set_data(bytes.mid(at, 700).toStdString());
            if (!stream->Write(up) || !stream->Read(&down) || down.Part_case() != dbx::UploadDown::kProgress) break;
            up.set_answer(true);
            stream->Write(up);
        }
        if (down.Part_case() != dbx::UploadDown::kResult) stream->Read(&down);
        stream->WritesDone();
        stream->Finish();
        return down.Part_case() == dbx::UploadDown::kResult ? down.result() : -1;
    };
    const struct {
        const char* name;
        QString file;
        int head;
        int sent;
        int result;
    } rows[] = {
        {"2 GB in the head", u"2gb.jpg"_qs, std::numeric_limits<int32_t>::max(), 0, int(E_FAIL)},
        {"one byte over", u"over.jpg"_qs, 1001, 1001, int(E_FAIL)},
        {"more bytes than the head said", u"more.jpg"_qs, 600, 1000, int(E_FAIL)},
        {"no file name", QString(), 4, 4, int(E_FAIL)},
        {"at the cap", u"cap.jpg"_qs, 1000, 1000, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString name = row.file;
        // A call that meets its deadline answers -1, never the row's result.
        EXPECT_EQ(upload(name, row.head, QByteArray(row.sent, 'p')), row.result);
        QStringList stored;
        for (QDirIterator it(annex, QDir::Files | QDir::Hidden); it.hasNext();)
            stored << QFileInfo(it.next()).fileName();
        EXPECT_EQ(stored, row.result == 0 ? QStringList{name} : QStringList()) << "nor a part of it";
        if (row.result == 0) QFile::remove(QDir(annex).filePath(name));
    }

    // The program learns the cap at its login and its store refuses the same way.
    const Ref<ISqlDataConn> conn = books.Connect();
    const Ref<IAnnexConn> store = Supports<IAnnexConn>(conn);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->MaxUploadBytes(), 1000);
    QByteArray bytes(1001, 'p');
    QBuffer big(&bytes);
    big.open(QIODevice::ReadOnly);
    EXPECT_NE(store->UploadAnnex(big, u"big.jpg"_qs, nullptr), S_OK);
    EXPECT_FALSE(QFileInfo::exists(QDir(annex).filePath(u"big.jpg"_qs)));
}
