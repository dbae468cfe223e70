// What the server sends back and what it is told of a failure, tried through the real protocol
// as a hostile program drives it: rows of megabytes, written in a statement or stored once and
// joined, are answered in bounded blocks by a zezer-bookd whose peak memory stays within the
// call's bounds; a row larger than a message, or a statement longer than the server takes, is
// refused with a Chinese cause while the server goes on; and a failure of the book's file tells
// the program a Chinese cause without the server's paths.
#include "bookserver/Bookd.Replies.h"

#include "BookdProcess.h"
#include "TestServer.h"
#include "accountbook/DbError.h"
#include "accountbook/SqliteMemory.h"
#include "accountbook/velm.DbxSqlSVR.Proxy.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace kv;
using namespace kv::test;

namespace {

constexpr int64_t MB = 1 << 20;

// The most memory the process has held since it started (VmHWM), in bytes; 0 when unknown.
int64_t PeakMemory(pid_t pid) {
    QFile status(u"/proc/%1/status"_qs.arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').front().toLongLong() * 1024;
    return 0;
}

// The six-fold join of DbValue with itself, whose rows are Value.
QString SixFold(const QString& Value, const QString& Where = {}) {
    return u"select %1 as v from %2DbValue a, DbValue b, DbValue c, DbValue d, DbValue e, DbValue f%3"_qs.arg(
        Value, Where.isEmpty() ? QString() : u"LNewLog l, "_qs, Where);
}

} // namespace

TEST(TBookReplies, RowsOfMegabytesGoOutInBoundedBlocksAndTheServerLivesWithinItsBounds) {
    THostedBooks books;
    AddClerk(books);
    books.Stop();
    TBookdProcess server(QStringLiteral(ZEZER_BOOKD), books.Dir.path());
    ASSERT_GT(server.Port, 0) << server.Server.Output().toStdString();
    const pid_t pid = server.Server.Pid();
    const TSession clerk(server.Port, u"clerk"_qs, u"pw"_qs);
    ASSERT_TRUE(clerk);
    const int values = clerk.Value(u"select count(*) from DbValue"_qs).ToInt();
    ASSERT_GT(values, 1);
    int joined = 1;
    for (int i = 0; i < 6; ++i)
        joined *= values;
    const struct {
        const char* name;
        int valueBytes;
        bool stored;   // stored once in LNewLog and joined; else written in the statement
        int readRows;  // the rows read before the program lets go; all when 0
    } forms[] = {
        {"rows of 1 MB written in the statement, read whole", int(MB), false, 0},
        {"rows of 8.5 MB written in the statement", int(8.5 * MB), false, 24},
        {"rows of 8.5 MB of a value stored once", int(8.5 * MB), true, 24},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        const QString value(form.valueBytes, QLatin1Char('b'));
        QString sql;
        if (form.stored) {
            ASSERT_EQ(clerk.Batch(u"delete from LNewLog where UserName like 'bbbbbbbb%';\r\r\n"
                                  u"insert into LNewLog(UserName) values ('%1');"_qs.arg(value)),
                      S_OK);
            sql = SixFold(u"l.UserName"_qs, u" where l.UserName like 'bbbbbbbb%'"_qs);
        } else {
            sql = SixFold(u"'%1'"_qs.arg(value));
        }
        // What the server holds beside the call's budget (SQLite's memory and the blocks it
        // encodes, twice): its copies of the statement, a few times its size, and a value read
        // from SQLite (UTF-16).
        const int64_t before = PeakMemory(pid);
        ASSERT_GT(before, 0);
        const int64_t bound = TSqliteMemory::CallBudget + 8 * int64_t(sql.toUtf8().size()) + 2 * form.valueBytes;
        int rows = 0;
        const QString failed = CallFailure([&] {
            auto reader = clerk.Proxy().ExecuteQuerySql(clerk.Id, sql);
            QList<Variant> row;
            while ((form.readRows == 0 || rows < form.readRows) && reader->Next(row)) {
                ASSERT_EQ(row.size(), 1);
                ASSERT_EQ(row[0].ToString().size(), form.valueBytes);
                ++rows;
            }
        });
        EXPECT_EQ(failed, QString());
        EXPECT_EQ(rows, form.readRows == 0 ? joined : form.readRows);
        EXPECT_TRUE(server.Server.Running()) << server.Server.Output().toStdString();
        ASSERT_TRUE(clerk.Alive());
        const int64_t growth = PeakMemory(pid) - before;
        // A sanitizer's shadow memory and freed blocks held back grow the server beyond any bound
        // of what it holds itself: there the rows and the server's life are checked, not its size.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        EXPECT_LE(growth, bound) << "the server grew by " << growth / MB << " MB";
#else
        (void)growth, (void)bound;
#endif
    }
    // Everyone's calls go on.
    const TSession admin(server.Port, u"Administrator"_qs, QString());
    ASSERT_TRUE(admin);
    EXPECT_EQ(admin.Value(u"select count(*) from DbValue"_qs).ToInt(), values);
}

TEST(TBookReplies, ARowLargerThanAMessageOrAStatementLongerThanTheServerTakesIsRefusedWithItsCause) {
    THostedBooks books;
    AddClerk(books);
    const TSession clerk(books.Port, u"clerk"_qs, u"pw"_qs);
    ASSERT_TRUE(clerk);
    // One value near the largest a book takes, five times in a row: more than a message.
    const QString value(SessionValueBytes - 1024, QLatin1Char('w'));
    ASSERT_EQ(clerk.Batch(u"insert into LNewLog(UserName) values ('%1');"_qs.arg(value)), S_OK);
    const QString wide =
        u"select l.UserName, l.UserName, l.UserName, l.UserName, l.UserName from LNewLog l where l.UserName like 'wwwwwwww%'"_qs;
    // SQLite holds the row's values while the server encodes them: the call's budget may end it
    // before the message's limit does. Either is a refusal that says so.
    const QStringList rowTooLarge = {ReplyTooLargeText(),
                                     u"超过服务器允许每次调用使用的%1 MB"_qs.arg(TSqliteMemory::CallBudget / MB)};
    const QStringList tooLong = {u"语句长于服务器允许的%1 MB"_qs.arg(SessionStatementBytes / MB)};
    const QString longValue(SessionStatementBytes, QLatin1Char('s'));
    const struct {
        const char* name;
        std::function<void()> call;
        QStringList causes; // one of them
    } rows[] = {
        {"a query's row", [&] { clerk.Rows(wide); }, rowTooLarge},
        {"a row of columns",
         [&] {
             QList<Variant> columns;
             clerk.Proxy().ExecuteColArrySql(clerk.Id, wide, columns);
         },
         rowTooLarge},
        {"a long statement read", [&] { clerk.Rows(u"select '%1' as v"_qs.arg(longValue)); }, tooLong},
        {"a long statement written", [&] { clerk.Batch(u"insert into LNewLog(UserName) values ('%1');"_qs.arg(longValue)); },
         tooLong},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString failed = CallFailure(row.call);
        EXPECT_TRUE(std::any_of(row.causes.begin(), row.causes.end(),
                                [&](const QString& cause) { return failed.contains(cause); }))
            << failed.toStdString();
        EXPECT_TRUE(clerk.Alive());
    }
    // The value itself fits a message: the value reads answer it whole.
    const QString one = u"select l.UserName from LNewLog l where l.UserName like 'wwwwwwww%'"_qs;
    EXPECT_EQ(clerk.Value(one).ToString(), value);
    Variant first;
    EXPECT_EQ(clerk.Proxy().ExecuteValueSql(clerk.Id, one, first), 0);
    EXPECT_EQ(first.ToString(), value);
    EXPECT_EQ(clerk.Value(u"select count(*) from LNewLog where UserName like 'wwwwwwww%'"_qs).ToInt(), 1);
}

TEST(TBookReplies, AFailureOfTheBooksFileTellsTheProgramAChineseCauseWithoutThePath) {
    THostedBooks books;
    AddClerk(books);
    const TSession clerk(books.Port, u"clerk"_qs, u"pw"_qs);
    ASSERT_TRUE(clerk);
    const QString file = books.BookFile(u"账套"_qs);
    const QString moved = books.Dir.filePath(u"moved.bak"_qs);
    ASSERT_TRUE(QFile::rename(file, moved));
    const QString failed = CallFailure([&] { clerk.Batch(u"insert into LNewLog(UserName) values ('x');"_qs); });
    ASSERT_TRUE(QFile::rename(moved, file));
    EXPECT_TRUE(failed.contains(u"服务器读写帐套文件时出错"_qs)) << failed.toStdString();
    EXPECT_FALSE(failed.contains(books.Dir.path())) << failed.toStdString();
    EXPECT_FALSE(failed.contains(u".wdb"_qs)) << failed.toStdString();
}
