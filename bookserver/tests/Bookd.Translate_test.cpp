// The time and the texts of a session's statements before SQLite runs them: a long statement is
// translated and prepared within the statement limit, a stop while it is translated answers as a
// stop inside SQLite, an error quotes only a few characters of a long value, and a book whose
// version row was set back under the parts of 13.40 is upgraded again and served.
#include "bookserver/Bookd.ServedBook.h"

#include "BookdProcess.h"
#include "TestServer.h"
#include "accountbook/DbError.h"
#include "accountbook/SqliteDb.h"
#include "accountbook/tests/TestSupport.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

using namespace kv;
using namespace kv::test;

namespace {

const QString BatchSeparator = u"\r\r\n"_qs;

// About a megabyte of head repeated, then middle, then tail as often as head.
QString Megabyte(const char* head, const char* middle = "", const char* tail = "") {
    const int n = int(1024 * 1024 / (std::strlen(head) + std::strlen(tail)));
    return QString::fromUtf8(head).repeated(n) + QString::fromUtf8(middle) +
           QString::fromUtf8(tail).repeated(n);
}

// The message of the ESqlError that the call raised; empty when it answered.
QString Refusal(const std::function<void()>& call) {
    try {
        call();
    } catch (const ESqlError& e) {
        return e.Message();
    }
    return {};
}

QString InsertRow(const char* name) {
    return u"insert into DbValue(IID,FdName) values (%1,'%2');"_qs.arg(G(CreateRandomGUID()),
                                                                       QLatin1String(name));
}

// The book served with a statement limit, and a session of the administrator on it.
struct TLimitedBook {
    THostedBooks Books;
    std::unique_ptr<TSession> Admin;

    explicit TLimitedBook(int StatementMs) {
        TBookServerOptions options;
        options.StatementMs = StatementMs;
        Books.Stop();
        Books.Start(options);
        Admin = std::make_unique<TSession>(Books.Port, u"Administrator"_qs, QString());
    }
    // The rows of that name in the stopped server's book.
    int CountRows(const char* name) {
        Books.Stop();
        return OpenAccountBook(Books.BookFile(u"账套"_qs))
            ->OneValue(u"select count(*) from DbValue where FdName='%1'"_qs.arg(QLatin1String(name)))
            .ToInt();
    }
};

} // namespace

TEST(TBookTranslate, AMegabyteStatementIsAnsweredWithinTheStatementLimit) {
    constexpr int LimitMs = 3000;
    TLimitedBook book(LimitMs);
    TSession& admin = *book.Admin;
    ASSERT_TRUE(admin);
    // Each rewrite of these forms once looked for its end through the rest of the text. Each
    // holds more tokens than SQLite may prepare for a session.
    const QString tooMany = u"语句的词数超过服务器允许的%1个"_qs.arg(TSqliteDb::GuardedStatementTokens);
    const QString failed = u"the batch failed"_qs;
    const QString stopped = u"语句运行超过%1秒，已被服务器中止"_qs.arg(LimitMs / 1000);
    // What a megabyte statement that the server translates in one pass costs on this machine as
    // it is now: a list of values too long for a session, refused once translated.
    const QString list = u"select FdName from DbValue where FdName in ("_qs + u"'a',"_qs.repeated(256 * 1024) + u"'a')"_qs;
    auto linear = [&] {
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(Refusal([&] { admin.Value(list); }).isEmpty());
        return clock.elapsed();
    };
    const struct {
        const char* name;
        QString sql;
        QString says;
        QString batchSays;
    } rows[] = {
        {"select top 1, again and again", Megabyte("select top 1 "), tooMany, tooMany},
        {"tops in nested sub-selects", Megabyte("select top 1 a from (", "select 1", ")"), tooMany, tooMany},
        {"money rounds in money rounds", u"select "_qs + Megabyte("round(", "1", ",4)"), tooMany, tooMany},
        {"IsNull of IsNull", u"select "_qs + Megabyte("IsNull(", "1", ")"), tooMany, tooMany},
    };
    for (const auto& row : rows) {
        for (const bool batch : {false, true}) {
            SCOPED_TRACE(row.name + std::string(batch ? ", a batch" : ", one value"));
            const qint64 before = linear();
            QElapsedTimer clock;
            clock.start();
            const QString refused = Refusal([&] {
                // A batch answers a statement's fault as its result, unless a bound stopped it.
                if (batch) {
                    if (admin.Batch(InsertRow("long") + BatchSeparator + row.sql) != S_OK)
                        throw ESqlError(failed, 0);
                } else
                    admin.Value(row.sql);
            });
            const qint64 took = clock.elapsed();
            // One pass over a megabyte now: the larger of the passes just before and just after,
            // so that a load that comes or goes meanwhile counts in the yardstick too.
            const qint64 measured = std::max(before, linear());
            // Refused (by SQLite or by the bound of a statement's tokens) or stopped by the limit,
            // whichever comes first on a busy machine; never run past the limit by more than a
            // few times what one pass over a megabyte takes now.
            EXPECT_TRUE(refused.contains(batch ? row.batchSays : row.says) || refused.contains(stopped))
                << refused.left(300).toStdString();
            EXPECT_LT(took, LimitMs + 4 * measured) << "one pass " << measured << " ms; " << refused.left(300).toStdString();
            EXPECT_TRUE(admin.Alive());
        }
    }
    EXPECT_EQ(book.CountRows("long"), 0);
}

TEST(TBookTranslate, TheLimitPassingWhileAStatementIsTranslatedAnswersAsInsideSqlite) {
    // Over long before a text of some megabytes is translated.
    TLimitedBook book(1);
    TSession& admin = *book.Admin;
    ASSERT_TRUE(admin);
    // The translator refuses the text only at its end: only a stop on the way comes first.
    const QString jet = u"select top 1 "_qs.repeated(300000) + u"a & b"_qs;
    const QString timedOut = u"语句运行超过0.001秒，已被服务器中止"_qs;
    const QString value = Refusal([&] { admin.Value(jet); });
    EXPECT_TRUE(value.contains(timedOut)) << value.left(300).toStdString();
    const QString batch = Refusal([&] { admin.Batch(InsertRow("stopped") + BatchSeparator + jet); });
    EXPECT_TRUE(batch.contains(timedOut)) << batch.left(300).toStdString();
    EXPECT_TRUE(admin.Alive());
    EXPECT_EQ(book.CountRows("stopped"), 0);
}

TEST(TBookTranslate, ACancelledCallStopsWhileItsStatementIsTranslated) {
    TestApp();
    TBookFile file;
    TServedBook book(file.FileName);
    const std::optional<TServedUser> admin = book.User(AdministratorIID);
    ASSERT_TRUE(admin);
    TServedBook::TLease lease(book);
    const QString jet = u"select top 1 "_qs.repeated(100000) + u"a & b"_qs;
    for (const auto& call : std::initializer_list<std::function<void()>>{
             [&] { lease.Db().ExecuteBatch(InsertRow("cancelled") + BatchSeparator + jet); },
             [&] { lease.Db().OneValue(jet); }}) {
        // A guard of each call's own, as the server makes them.
        int asked = 0;
        TSessionGuard guard(book, *admin, std::chrono::seconds(60), std::chrono::seconds(60),
                            [&] { return ++asked > 0; });
        lease.Db().SetGuard(&guard);
        try {
            call();
            ADD_FAILURE() << "it ran";
        } catch (const ESqlError& e) {
            EXPECT_TRUE(TSqliteDb::IsInterrupted(e.SqliteCode())) << e.Message().left(300).toStdString();
        }
        EXPECT_EQ(asked, 1);
        EXPECT_FALSE(guard.TimedOut());
        lease.Db().SetGuard(nullptr);
    }
    EXPECT_EQ(lease.Db().OneValue(u"select count(*) from DbValue where FdName='cancelled'"_qs).ToInt(), 0);
}

TEST(TBookTranslate, ErrorsQuoteAFewCharactersOfALongValue) {
    THostedBooks books;
    TSession admin(books.Port, u"Administrator"_qs, QString());
    ASSERT_TRUE(admin);
    // The reply carries the message in its metadata, which holds some kilobytes: a date
    // function's error once carried the whole value, a syntax error the whole token.
    const QString big = QString(10 * 1024 * 1024, u'7'), half = QString(5 * 1024 * 1024, u'7');
    const std::pair<QString, QString> rows[] = {
        {u"select Year('"_qs + big + u"')"_qs, u"Year(): not a date: '777"_qs},
        {u"select Month(a || a) from (select '%1' as a)"_qs.arg(half), u"Month(): not a date: '777"_qs},
        {u"select 1 x '"_qs + big + u"'"_qs, u"syntax error"_qs},
    };
    for (const auto& [sql, says] : rows) {
        SCOPED_TRACE(says.toStdString());
        const QString refused = Refusal([&] { admin.Value(sql); });
        EXPECT_TRUE(refused.contains(says)) << refused.left(1000).toStdString();
        EXPECT_LT(refused.size(), 1000);
        EXPECT_TRUE(admin.Alive());
    }
}

TEST(TBookTranslate, ABookWhoseVersionRowWasSetBackIsUpgradedAgainAndServed) {
    THostedBooks books;
    books.Stop();
    // A session could once set the row back; the book keeps every part of 13.40.
    OpenAccountBook(books.BookFile(u"账套"_qs))
        ->ExecuteEffect(
            u"update DbValue set StrValue='13.20' where IID=%1"_qs.arg(G(AccountBookVersionRowIID)));
    TBookdProcess server(QStringLiteral(ZEZER_BOOKD), books.Dir.path());
    ASSERT_GT(server.Port, 0);
    const Ref<IAccountBookInfoElement> info = HostedBookInfo(server.Port, u"账套"_qs);
    ASSERT_TRUE(info) << server.Server.Output().toStdString();
    EXPECT_EQ(info->Get_AccountBookVersion(), u"13.40"_qs);
    EXPECT_TRUE(server.Server.Output().contains("was upgraded from version 13.20 to 13.40"))
        << server.Server.Output().toStdString();
    const Ref<ISqlDataConn> conn = HostedSqlConn(server.Port, u"账套"_qs, u"Administrator"_qs, QString());
    ASSERT_TRUE(conn);
    Variant marked;
    conn->ExecuteOneValueSql(u"select count(*) from pMark_R_WareStorageByAll"_qs, marked);
    EXPECT_EQ(marked.ToInt(), 0);
}
