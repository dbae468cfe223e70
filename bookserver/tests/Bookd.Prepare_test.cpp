// What SQLite builds from a session's statement while it prepares it, where no limit can stop
// it: the worst forms found are answered within the statement limit, WITH is refused at once
// while another user's post goes through, and every view of the book reads through a session.
#include "bookserver/Bookd.Server.h"

#include "TestServer.h"
#include "accountbook/AccountBookSchema.h"
#include "accountbook/DbError.h"
#include "accountbook/JetTranslator.h"
#include "accountbook/SqliteDb.h"
#include "accountbook/tests/TestSupport.h"


#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>

using namespace kv;
using namespace kv::test;

namespace {

// The statement limit of these tests: a text that SQLite took minutes to prepare must be
// answered well before it.
constexpr int LimitMs = 3000;

// Common table expressions Depth deep, each level reading the one before twice: SQLite takes
// about 2.4 times as long at each level (some 20 s at 16 on one core).
QString NestedWith(int Depth) {
    QString sql = u"with a0 as not materialized (select 1 x)"_qs;
    for (int d = 1; d <= Depth; ++d)
        sql += u", a%1 as not materialized (select p.x from a%2 p, a%2 q)"_qs.arg(d).arg(d - 1);
    return sql + u" select count(*) from a%1"_qs.arg(Depth);
}

// The same doubling without WITH: a sub-select nested Depth times, each level reading the column
// of the one inside Fan times, which SQLite copies into every reference as it flattens them.
QString Flattened(int Depth, int Fan) {
    QString sql = u"select 1 as x from DbValue"_qs;
    for (int d = 0; d < Depth; ++d)
        sql = u"select %1 as x from (%2) q"_qs.arg(QStringList(Fan, u"q.x"_qs).join(u'+'), sql);
    return sql;
}

// Tables copies of DbValue joined with Conditions comparisons between them.
QString Joined(int Tables, int Conditions) {
    QStringList from, where{u"a0.IID = 'none'"_qs};
    for (int t = 0; t < Tables; ++t)
        from << u"DbValue a%1"_qs.arg(t);
    for (int c = 0; c < Conditions; ++c)
        where << u"a%1.NumValue = a%2.NumValue"_qs.arg(c % Tables).arg((c * 7 + 1) % Tables);
    return u"select count(*) from "_qs + from.join(u", "_qs) + u" where "_qs + where.join(u" and "_qs);
}

// Count comparisons ANDed in a balanced tree (SQLite refuses a chain deeper than 1000).
QString Conditions(int Count) {
    QStringList terms(Count, u"NumValue<>1"_qs);
    while (terms.size() > 1) {
        QStringList pairs;
        for (qsizetype i = 0; i < terms.size(); i += 2)
            pairs << (i + 1 < terms.size() ? u"(%1 and %2)"_qs.arg(terms[i], terms[i + 1]) : terms[i]);
        terms = pairs;
    }
    return terms.first();
}

// The book's view of the largest expanded size.
QString LargestView(const QString& bookFile) {
    QList<std::pair<QString, QString>> views;
    TSqliteDb db(bookFile, TSqliteDb::TOpenMode::OpenExisting);
    TSqliteCursor rows = db.Query(u"select name, sql from sqlite_master where type='view'"_qs);
    while (rows.Next())
        views.append({rows.Value(0).ToString(), rows.Value(1).ToString()});
    const TJetTranslator::TViewSizes sizes = TJetTranslator::ViewSizes(views);
    const auto largest = std::max_element(views.begin(), views.end(), [&](const auto& a, const auto& b) {
        return sizes.value(a.first.toLower()).Tokens < sizes.value(b.first.toLower()).Tokens;
    });
    return largest->first;
}

} // namespace

TEST(TBookPrepare, TheWorstFormsAreAnsweredWithinTheStatementLimit) {
    THostedBooks books;
    TBookServerOptions options;
    options.StatementMs = LimitMs;
    AddClerk(books, options);
    const TSession clerk(books.Port, u"clerk"_qs, u"pw"_qs);
    ASSERT_TRUE(clerk);
    const QString view = LargestView(books.BookFile(u"账套"_qs));
    const QString tooMany = u"语句的词数超过服务器允许的"_qs;
    const struct {
        const char* name;
        QString sql;
        QString refusal; // empty: it runs
    } rows[] = {
        {"common table expressions 16 deep", NestedWith(16), u"语句含 WITH"_qs},
        {"a sub-select flattened ten levels deep, four references a level", Flattened(10, 4), tooMany},
        {"a sub-select flattened six levels deep, two references a level", Flattened(6, 2), {}},
        {"64 joined tables with 5,000 conditions", Joined(64, 5000), tooMany},
        {"64 joined tables", Joined(64, 0), {}},
        {"a condition pushed into 500 arms",
         u"select x from ("_qs + QStringList(500, u"select NumValue as x from DbValue"_qs).join(u" union all "_qs) +
             u") where "_qs + QStringList(500, u"x <> 1"_qs).join(u" and "_qs),
         tooMany},
        {"the largest view named in every place",
         u"select (select count(*) from %1), b.* from %1 b inner join %1 c on 1=1 left join %1 d on 1=1 "
         u"where exists (select 1 from %1) and 1 not in (select 2 from %1) group by 1 "
         u"having count(*) >= (select count(*) from %1) order by (select count(*) from %1)"_qs.arg(view),
         tooMany},
        {"the largest view named in a few places",
         u"select (select count(*) from %1), b.* from %1 b where exists (select 1 from %1)"_qs.arg(view), {}},
        {"the largest view named a hundred times",
         u"select "_qs + QStringList(100, u"(select count(*) from %1)"_qs.arg(view)).join(u','), tooMany},
        {"conditions weighed against each other up to the bound",
         u"select count(*) from DbValue where "_qs + Conditions(int(TSqliteDb::GuardedStatementTokens - 8) / 6), {}},
    };
    // Answered within the statement limit, not stopped at it: told by the answer.
    const QString stopped = u"语句运行超过%1秒"_qs.arg(LimitMs / 1000);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString value = CallFailure([&] { clerk.Value(row.sql); });
        int batch = S_OK;
        const QString batchText = CallFailure([&] { batch = clerk.Batch(row.sql); });
        EXPECT_FALSE(value.contains(stopped)) << value.toStdString();
        EXPECT_FALSE(batchText.contains(stopped)) << batchText.toStdString();
        if (row.refusal.isEmpty()) {
            EXPECT_EQ(value, QString());
            EXPECT_EQ(batchText, QString());
            EXPECT_EQ(batch, S_OK);
        } else {
            EXPECT_TRUE(value.contains(row.refusal)) << value.toStdString();
            EXPECT_TRUE(batch != S_OK || !batchText.isEmpty());
        }
    }
    EXPECT_TRUE(clerk.Alive());
}

TEST(TBookPrepare, DeepWithIsRefusedAtOnceWhileAnotherUsersPostGoesThrough) {
    THostedBooks books;
    TBookServerOptions options;
    options.StatementMs = LimitMs;
    options.WriteMs = LimitMs;
    AddClerk(books, options);
    const TSession clerk(books.Port, u"clerk"_qs, u"pw"_qs), admin(books.Port, u"Administrator"_qs, QString());
    ASSERT_TRUE(clerk);
    ASSERT_TRUE(admin);
    // The batch, which writes, would take the writer's turn; the query would pin a core.
    auto batch = std::async(std::launch::async, [&] { return clerk.Batch(NestedWith(16)); });
    auto query = std::async(std::launch::async, [&] { return CallFailure([&] { clerk.Value(NestedWith(16)); }); });
    // The post comes in the same moment, once the batch would have taken the writer's turn.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const QString post = u"insert into DbValue(IID,FdName) values (%1,'posted');\r\r\n"_qs.arg(G(CreateRandomGUID()));
    // A writer that waits for another past the write limit is refused: stored means in time.
    EXPECT_EQ(admin.Batch(post), S_OK);
    EXPECT_NE(batch.get(), S_OK);
    // Refused by the form's bound, not stopped at the statement limit.
    EXPECT_TRUE(query.get().contains(u"语句含 WITH"_qs));
    EXPECT_EQ(admin.Value(u"select count(*) from DbValue where FdName='posted'"_qs).ToInt(), 1);
}

TEST(TBookPrepare, EveryViewOfTheBookReadsThroughASession) {
    THostedBooks books;
    AddClerk(books);
    const TSession clerk(books.Port, u"clerk"_qs, u"pw"_qs);
    ASSERT_TRUE(clerk);
    for (const QString& view : AccountBookViewNames()) {
        SCOPED_TRACE(view.toStdString());
        EXPECT_EQ(CallFailure([&] { clerk.Rows(u"select * from %1"_qs.arg(view)); }), QString());
        EXPECT_EQ(CallFailure([&] { clerk.Value(u"select count(*) from %1 a, %1 b"_qs.arg(view)); }), QString());
    }
}
