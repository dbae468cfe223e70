// Why the server failed a call, as the program hears it: a failed result carries its cause cut
// short, a refused upload and a download the server could not send name the server's reason, a
// download that ends half-way names the lost server, and a connection whose user the server
// refused never says the network failed.
#include "TestLoads.h"
#include "TestServer.h"
#include "accountbook/DataConn.Cause.h"
#include "accountbook/DataConn.Dbx.h"
#include "accountbook/velm.WizContext.DownLocal.h"
#include "core/UIService.h"
#include "core/tests/RecordingTaskCB.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// The cause line and the details of a message made with WithFailureCause.
std::pair<QString, QString> CauseOf(IDataConn* conn) {
    const auto [text, details] = SplitDetails(WithFailureCause(QString(), conn));
    return {text.section(u"原因: "_qs, 1), details};
}

} // namespace

TEST(TBookCauses, AFailedResultCarriesItsCauseWithTheStatementCutShort) {
    THostedBooks books;
    TSession admin(books.Port, u"Administrator"_qs, QString());
    ASSERT_TRUE(admin);
    const QString iid = G(CreateRandomGUID());
    const QString longName = QString(20000, u'名');
    const QString twice =
        u"insert into DbValue(IID,FdName) values (%1,%2);"_qs.arg(iid, S(longName));
    ASSERT_EQ(admin.Batch(twice), S_OK);
    struct TRow {
        const char* name;
        std::function<int(QString&)> call;
        QString reason;
    } const rows[] = {
        {"a batch", [&](QString& cause) { return admin.Proxy().ExecuteBatchSql(admin.Id, twice, &cause); },
         u"SQLite error 1555: UNIQUE constraint failed: DbValue.IID"_qs},
        {"a statement",
         [&](QString& cause) {
             int affected = 0;
             return admin.Proxy().ExecuteEffectSql(admin.Id, twice, affected, &cause);
         },
         u"SQLite error 1555: UNIQUE constraint failed: DbValue.IID"_qs},
        {"a value read",
         [&](QString& cause) {
             Variant v;
             return admin.Proxy().ExecuteValueSql(admin.Id, u"select X From NoSuchTable where X='%1';"_qs.arg(longName),
                                                  v, &cause);
         },
         u"SQLite error 1: no such table: NoSuchTable"_qs},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        QString cause;
        EXPECT_EQ(row.call(cause), int(E_FAIL));
        const QStringList lines = cause.split(u'\n');
        ASSERT_EQ(lines.size(), 2) << cause.toStdString();
        EXPECT_EQ(lines[0], row.reason);
        // The statement, but not its 20,000 characters.
        EXPECT_TRUE(lines[1].startsWith(u"SQL: "_qs)) << lines[1].toStdString();
        EXPECT_LT(lines[1].size(), 100);
    }
    EXPECT_EQ(admin.Value(u"select count(*) from DbValue where IID=%1"_qs.arg(iid)).ToInt(), 1);
}

TEST(TBookCauses, ARefusedUploadAndADownloadTheServerCouldNotSendNameTheServersReason) {
    THostedBooks books;
    TBookServerOptions options;
    options.MaxUploadBytes = 1024 * 1024;
    books.Stop();
    books.Start(options);
    const Ref<ISqlDataConn> conn = books.Connect();
    ASSERT_TRUE(conn);
    const Ref<IAnnexConn> annexes = Supports<IAnnexConn>(conn);
    const Ref<IFileBackConn> files = Supports<IFileBackConn>(conn);
    ASSERT_TRUE(annexes && files);

    QByteArray big(2 * 1024 * 1024, 'x');
    QBuffer stream(&big);
    ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
    EXPECT_EQ(annexes->UploadAnnex(stream, u"大图.jpg"_qs, nullptr), E_FAIL);
    EXPECT_EQ(CauseOf(conn.get()), std::make_pair(u"附件大于服务器允许的1.0 MB"_qs, QString()));

    // The server cannot make the download's copy: its temporary folder is a file.
    const QString temp = ServerTempFolder(books.Dir.path());
    QDir(temp).removeRecursively();
    {
        QFile blocker(temp);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    const QString local = books.Dir.filePath(u"副本.wdb"_qs);
    EXPECT_EQ(DownloadBookToFile(files.get(), local, nullptr), E_FAIL);
    EXPECT_FALSE(QFileInfo::exists(local));
    EXPECT_EQ(CauseOf(conn.get()).first, u"服务器不能建立下载所用的临时文件夹"_qs);
    // The link stays: the refusal is no lost server.
    EXPECT_TRUE(conn->ConnectOK());
    QFile::remove(temp);
    EXPECT_EQ(DownloadBookToFile(files.get(), local, nullptr), S_OK);
}

TEST(TBookCauses, ADownloadThatTheServerEndsHalfWayNamesTheCause) {
    THostedBooks books;
    books.Stop();
    // Large enough that its sending waits for the program to read it.
    AddFillerValues(books.BookFile(u"账套"_qs), 40, 1048576);
    books.Start();
    const Ref<ISqlDataConn> conn = books.Connect();
    const Ref<IFileBackConn> files = Supports<IFileBackConn>(conn);
    ASSERT_TRUE(files);
    // The server goes while the first part is being copied.
    auto progress = MakeRef<TRecordingTaskCB>();
    progress->StopWhen = [&] {
        books.Stop();
        return false;
    };
    const QString local = books.Dir.filePath(u"副本.wdb"_qs);
    EXPECT_EQ(DownloadBookToFile(files.get(), local, progress.get()), E_FAIL);
    EXPECT_FALSE(QFileInfo::exists(local));
    const auto [cause, details] = CauseOf(conn.get());
    EXPECT_EQ(cause, u"与帐套服务器 127.0.0.1,%1 的连接中断"_qs.arg(books.Port));
    EXPECT_TRUE(details.startsWith(u"详情: Download: "_qs)) << details.toStdString();
}

// Every operation of a connection whose user the server refused says so and names the way
// back, never that the network failed.
TEST(TBookCauses, ARefusedUserIsNeverToldTheNetworkFailed) {
    THostedBooks books;
    AddClerk(books);
    const Ref<ISqlDataConn> conn = books.Connect(u"clerk"_qs, u"pw"_qs);
    ASSERT_TRUE(conn);
    dynamic_cast<TJetDbxConn*>(conn.get())->SetReconnectInterval(100);
    const Ref<IDbxSessionUser> user = Supports<IDbxSessionUser>(conn);
    ASSERT_TRUE(user);
    // The administrator sets another password: the clerk's session ends and his next call
    // finds the stored one refused.
    TSession admin(books.Port, u"Administrator"_qs, QString());
    ASSERT_EQ(admin.Effect(u"update Audit set MD5PassWrd='%1' where UserName='clerk';"_qs.arg(MD5Str(u"new"_qs))), S_OK);
    Variant v;
    EXPECT_EQ(conn->ExecuteValueSql(u"select Count(1) From Audit;"_qs, v), E_FAIL);
    ASSERT_TRUE(PumpUntil([&] { return user->Refused(); }));

    const auto said = [](const QString& text) {
        EXPECT_TRUE(text.contains(DbxLogInAgainText())) << text.toStdString();
        EXPECT_FALSE(text.contains(u"网络连接错误"_qs)) << text.toStdString();
    };
    const QList<std::pair<const char*, std::function<void()>>> operations = {
        {"a value read", [&] { conn->ExecuteOneValueSql(u"select Count(1) From Audit;"_qs, v); }},
        {"a batch", [&] { EXPECT_EQ(conn->ExecuteBatchSql(u"delete From LLoginLog;"_qs), E_FAIL); }},
        {"the session's user", [&] { user->SessionUserIID(); }},
        {"a password change", [&] { user->ChangePassword(u"pw"_qs, u"other"_qs); }},
        {"a download", [&] {
             EXPECT_EQ(Supports<IFileBackConn>(conn)->DownloadDb(books.Dir.filePath(u"副本.wdb"_qs), nullptr), E_FAIL);
         }},
    };
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        try {
            operation();
            said(WithFailureCause(QString(), conn.get()));
        } catch (const Exception& e) {
            said(e.Message());
        }
    }
}

// A change of the user's own password that the book fails names the book's reason, without the
// server's statement (it holds the digests).
TEST(TBookCauses, AFailedPasswordChangeNamesTheBooksReason) {
    THostedBooks books;
    books.Stop();
    OpenAccountBook(books.BookFile(u"账套"_qs))
        ->ExecuteSqliteScript(u"create trigger NoNewPassword before update of MD5PassWrd on Audit "
                              "begin select raise(abort, '帐套的用户表不能写入'); end;"_qs);
    books.Start();
    const Ref<ISqlDataConn> conn = books.Connect();
    ASSERT_TRUE(conn);
    const Ref<IDbxSessionUser> user = Supports<IDbxSessionUser>(conn);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->ChangePassword(QString(), u"new"_qs), E_FAIL);
    const auto [cause, details] = CauseOf(conn.get());
    EXPECT_EQ(cause, u"写入的数据违反帐套的约束(例如记录重复)"_qs);
    EXPECT_TRUE(details.contains(u"帐套的用户表不能写入"_qs)) << details.toStdString();
    EXPECT_FALSE(details.contains(u"MD5PassWrd"_qs)) << details.toStdString();
}
