// The SQLite layer: typed values, batches in one transaction, error kinds, the registered
// functions, the online backup, the compacted copy, the process's list of open files, the
// guard of a connection and the check that one thread at a time is inside it.
#include "TestSupport.h"
#include "accountbook/AccountBookSchema.h"
#include "accountbook/DbError.h"
#include "accountbook/SqliteDb.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

using namespace kv;

namespace {

// A database in memory with one table of every typed column.
std::unique_ptr<TSqliteDb> ScratchDb() {
    auto db = std::make_unique<TSqliteDb>(QStringLiteral(":memory:"), TSqliteDb::TOpenMode::CreateNew);
    db->ExecuteSqliteScript(QStringLiteral(
        "CREATE TABLE t (IID GUID_TEXT COLLATE NOCASE, D DATETIME_TEXT, C CURRENCY_REAL, B YESNO_INTEGER, "
        "N INTEGER, X TEXT COLLATE NOCASE);"));
    return db;
}

int64_t RowCount(TSqliteDb& db) {
    return db.OneValue(QStringLiteral("select Count(1) From t")).ToInt64();
}

} // namespace

namespace {

// Records what it is asked; hides column X, refuses pragmas and transaction control, and stops
// a statement once Stop is set.
struct TRecordingGuard : ISqliteGuard {
    int Writes = 0;
    bool Stop = false;
    TVerdict Authorize(TAccess Access, const char*, const char* Column, const char*) override {
        if (Access == TAccess::Read && Column && QByteArray(Column) == "X") return TVerdict::AsNull;
        if (Access == TAccess::Pragma || Access == TAccess::Transaction) return TVerdict::Deny;
        return TVerdict::Allow;
    }
    void BeforeWrite() override { ++Writes; }
    bool MustStop() override { return Stop; }
};

} // namespace

TEST(TSqliteDb, GuardIsAskedAboutEveryStatementButItsOwn) {
    auto db = ScratchDb();
    TRecordingGuard guard;
    db->SetGuard(&guard);
    db->ExecuteEffect(QStringLiteral("insert into t (N, X) values (1, 'hidden')"));
    EXPECT_EQ(guard.Writes, 1);
    EXPECT_TRUE(db->OneValue(QStringLiteral("select X from t")).IsNull());
    EXPECT_EQ(db->OneValue(QStringLiteral("VALUES ((select N from t))")).ToInt(), 1);
    EXPECT_EQ(guard.Writes, 1) << "a statement that only reads takes no turn, whatever its first word";
    EXPECT_THROW(db->OneValue(QStringLiteral("PRAGMA user_version")), ESqlError);
    EXPECT_THROW(db->ExecuteEffect(QStringLiteral("BEGIN")), ESqlError);
    // A batch's own BEGIN and COMMIT pass; its turn comes after the whole text is translated.
    EXPECT_EQ(db->ExecuteStatements({QStringLiteral("insert into t (N) values (2)"), QStringLiteral("insert into t (N) values (3)")}), 2);
    EXPECT_EQ(guard.Writes, 4);
    EXPECT_THROW(db->ExecuteStatements({QStringLiteral("insert into t (N) values (4)"), QStringLiteral("select now(1)")}), Exception);
    EXPECT_EQ(guard.Writes, 4);
    // A stopped statement fails as an SQL error and leaves the connection usable.
    guard.Stop = true;
    try {
        db->OneValue(QStringLiteral("select count(*) from t a, t b, t c"));
        ADD_FAILURE() << "not stopped";
    } catch (const ESqlError& e) {
        EXPECT_TRUE(TSqliteDb::IsInterrupted(e.SqliteCode()));
    }
    guard.Stop = false;
    db->SetGuard(nullptr);
    EXPECT_EQ(db->OneValue(QStringLiteral("select X from t where N=1")).ToString(), QStringLiteral("hidden"));
    EXPECT_EQ(RowCount(*db), 3);
}

namespace {

// Allows everything and records each access with its schema; watches table t and refuses at
// commit when told to.
struct TAskedGuard : ISqliteGuard {
    std::vector<std::pair<TAccess, QString>> Asked;
    bool RefuseCommit = false;
    int Transactions = 0;
    TVerdict Authorize(TAccess Access, const char*, const char*, const char* Schema) override {
        Asked.emplace_back(Access, QString::fromUtf8(Schema ? Schema : ""));
        return TVerdict::Allow;
    }
    void BeforeWrite() override {}
    bool MustStop() override { return false; }
    std::span<const char* const> WatchedTables() const override {
        static const char* const tables[] = {"t"};
        return tables;
    }
    void Begun(TSqliteDb&, int) override { ++Transactions; }
    void BeforeCommit(TSqliteDb&, int) override {
        if (RefuseCommit) throw ESqlError(QStringLiteral("refused at commit"), 19);
    }
};

} // namespace

TEST(TSqliteDb, GuardTellsEachSchemaChangeAndTemporaryObjectApart) {
    using A = ISqliteGuard::TAccess;
    const struct {
        const char* Sql;
        A Access;
        const char* Schema;
    } rows[] = {
        {"create temp table tt(a)", A::CreateTable, "temp"},
        {"create temp view tv as select 1", A::CreateView, "temp"},
        {"create temp trigger tr after insert on t begin select 1; end", A::CreateTrigger, "temp"},
        {"create index ti on tt(a)", A::CreateIndex, "temp"},
        {"drop index ti", A::DropIndex, "temp"},
        {"drop view tv", A::DropView, "temp"},
        {"drop table tt", A::DropTable, "temp"},
        {"create table m(a)", A::CreateTable, "main"},
        {"create view mv as select 1", A::CreateView, "main"},
        {"create index mi on m(a)", A::CreateIndex, "main"},
        {"reindex mi", A::Reindex, "main"},
        {"analyze m", A::Analyze, "main"},
        {"alter table m add column b", A::AlterTable, "main"},
        {"drop index mi", A::DropIndex, "main"},
        {"drop view mv", A::DropView, "main"},
        {"drop table m", A::DropTable, "main"},
    };
    auto db = ScratchDb();
    TAskedGuard guard;
    db->SetGuard(&guard);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Sql);
        guard.Asked.clear();
        db->ExecuteEffect(QString::fromUtf8(row.Sql));
        EXPECT_NE(std::find(guard.Asked.begin(), guard.Asked.end(), std::make_pair(row.Access, QString::fromUtf8(row.Schema))),
                  guard.Asked.end());
    }
    db->SetGuard(nullptr);
}

TEST(TSqliteDb, GuardedWriteAnswersNoRowsHasNoConflictClauseAndCommitsOnlyChecked) {
    auto db = ScratchDb();
    TAskedGuard guard;
    db->SetGuard(&guard);
    for (const char* refused :
         {"insert into t (N) values (1) returning N", "delete from t returning *", "insert or replace into t (N) values (1)",
          "replace into t (N) values (1)", "insert into t (N) values (1) on conflict do nothing",
          "update or ignore t set N=2", "INSERT\nOR ABORT INTO t (N) values (1)"}) {
        SCOPED_TRACE(refused);
        EXPECT_THROW(db->ExecuteEffect(QString::fromUtf8(refused)), ESqlError);
        EXPECT_THROW(db->Query(QString::fromUtf8(refused)), ESqlError);
    }
    // A text that only names the words passes.
    EXPECT_EQ(db->ExecuteEffect(QStringLiteral("insert into t (N, X) values (1, 'insert or replace')")), 1);
    // A write runs in a transaction of its own, also through a query, which answers no rows.
    EXPECT_EQ(guard.Transactions, 1);
    TSqliteCursor cursor = db->Query(QStringLiteral("insert into t (N) values (2)"));
    EXPECT_FALSE(cursor.Next());
    EXPECT_EQ(guard.Transactions, 2);
    guard.RefuseCommit = true;
    EXPECT_THROW(db->ExecuteEffect(QStringLiteral("insert into t (N) values (3)")), ESqlError);
    EXPECT_THROW(db->ExecuteStatements({QStringLiteral("insert into t (N) values (4)")}), ESqlError);
    EXPECT_FALSE(db->InTransaction());
    db->SetGuard(nullptr);
    EXPECT_EQ(RowCount(*db), 2);
}

TEST(TSqliteDb, TypesValuesByDeclaredType) {
    auto db = ScratchDb();
    constexpr TGUID g = TGUID::FromLiteral("{0A0B0C0D-1111-2222-3333-44445555AAAA}");
    const struct {
        const char* name;
        const char* insert;
        const char* select;
        Variant expected;
    } rows[] = {
        {"GUID written in lower case", "insert into t(IID) values ('{0a0b0c0d-1111-2222-3333-44445555aaaa}')",
         "select IID from t", Variant(g)},
        {"GUID literal", "insert into t(IID) values ({guid {0a0b0c0d-1111-2222-3333-44445555aaaa}})",
         "select IID from t", Variant(g)},
        {"not a GUID stays text", "insert into t(IID) values ('bad')", "select IID from t", Variant(u"bad")},
        {"date literal", "insert into t(D) values (#2015-07-23 10:05:09#)", "select D from t",
         Variant(EncodeDateTime(2015, 7, 23, 10, 5, 9, 0))},
        {"money rounded to 4 decimals", "insert into t(C) values (1.23456)", "select C from t",
         Variant(Currency::FromRaw(12346))},
        {"money stored as REAL: no integer division", "insert into t(C) values (10)",
         "select Sum(C)/4 from t", Variant(2.5)},
        {"True is -1", "insert into t(B) values (True)", "select B from t", Variant(true)},
        {"a comparison stores 1", "insert into t(B) values (2>1)", "select B from t", Variant(true)},
        {"False", "insert into t(B) values (False)", "select B from t", Variant(false)},
        {"NULL", "insert into t(N) values (NULL)", "select D from t", Variant::Null()},
        {"expression keeps SQLite's type", "insert into t(D) values (#2015-07-23#)", "select Max(D) from t",
         Variant(u"2015-07-23 00:00:00")},
        {"integer column", "insert into t(N) values (7)", "select N from t", Variant(int64_t(7))},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        db->ExecuteEffect(QStringLiteral("delete * from t"));
        db->ExecuteEffect(QString::fromUtf8(row.insert));
        EXPECT_EQ(db->OneValue(QString::fromUtf8(row.select)), row.expected);
    }
}

TEST(TSqliteDb, CursorReadsRowsInOrder) {
    auto db = ScratchDb();
    db->ExecuteBatch(
        QStringLiteral("insert into t(N,X) values (1,'a');\r\r\ninsert into t(N,X) values (2,'b');\r\r\n"));
    TSqliteCursor cursor = db->Query(QStringLiteral("select N, X as Name from t order by N"));
    ASSERT_EQ(cursor.ColumnCount(), 2);
    EXPECT_EQ(cursor.ColumnName(1), QStringLiteral("Name"));
    QList<QList<Variant>> rows;
    while (cursor.Next())
        rows << RowValues(cursor);
    EXPECT_EQ(rows, (QList<QList<Variant>>{{int64_t(1), u"a"}, {int64_t(2), u"b"}}));
    QList<Variant> first;
    EXPECT_FALSE(db->FirstRow(QStringLiteral("select N from t where N=3"), first));
    EXPECT_TRUE(first.isEmpty());
    EXPECT_EQ(db->OneValue(QStringLiteral("select N from t where N=3")), Variant::Null());
}

// A column reads each run of one text once; every row still reads as its own text.
TEST(TSqliteDb, RepeatedAndChangingTextsReadAsThemselves) {
    auto db = ScratchDb();
    constexpr TGUID a = TGUID::FromLiteral("{0A0B0C0D-1111-2222-3333-44445555AAAA}");
    constexpr TGUID b = TGUID::FromLiteral("{0A0B0C0D-1111-2222-3333-44445555AAAB}");
    const TDateTime d1 = EncodeDateTime(2015, 7, 23, 10, 5, 9, 0), d2 = EncodeDateTime(2015, 7, 24, 0, 0, 0, 0);
    const QStringList inserts = {
        u"insert into t(N,IID,D) values (1,'{0A0B0C0D-1111-2222-3333-44445555AAAA}',#2015-07-23 10:05:09#)"_qs,
        u"insert into t(N,IID,D) values (2,'{0A0B0C0D-1111-2222-3333-44445555AAAA}',#2015-07-23 10:05:09#)"_qs,
        u"insert into t(N,IID,D) values (3,'{0A0B0C0D-1111-2222-3333-44445555AAAB}',#2015-07-24#)"_qs,
        u"insert into t(N,IID,D) values (4,'bad','bad')"_qs,
        u"insert into t(N,IID,D) values (5,'bad','bad')"_qs,
        u"insert into t(N,IID,D) values (6,'',NULL)"_qs,
        u"insert into t(N,IID,D) values (7,'{0A0B0C0D-1111-2222-3333-44445555AAAA}',#2015-07-24#)"_qs,
    };
    db->ExecuteStatements(inserts);
    const QList<QList<Variant>> expected = {
        {a, d1}, {a, d1}, {b, d2}, {u"bad", u"bad"}, {u"bad", u"bad"}, {u"", Variant::Null()}, {a, d2}};
    TSqliteCursor cursor = db->Query(u"select IID, D from t order by N"_qs);
    QList<QList<Variant>> rows;
    while (cursor.Next())
        rows << RowValues(cursor);
    EXPECT_EQ(rows, expected);
}

TEST(TSqliteDb, AffectedRowCounts) {
    auto db = ScratchDb();
    EXPECT_EQ(db->ExecuteBatch(
                  QStringLiteral("insert into t(N) values (1);\r\r\ninsert into t(N) values (1);\r\r\n")),
              2);
    EXPECT_EQ(db->ExecuteEffect(QStringLiteral("update t set N=2 where N=1")), 2);
    // A statement that changes nothing answers 0, not the count of the statement before.
    EXPECT_EQ(db->ExecuteEffect(QStringLiteral("select N from t")), 0);
    EXPECT_EQ(db->ExecuteEffect(QStringLiteral("delete from t where N=5")), 0);
    EXPECT_EQ(db->ExecuteEffect(QStringLiteral("delete * from t")), 2);
}

TEST(TSqliteDb, BatchIsOneTransaction) {
    const QString sep = QStringLiteral("\r\r\n");
    const QString good = QStringLiteral("insert into t(N) values (1);");
    const struct {
        const char* name;
        QString batch;
    } rows[] = {
        {"second statement fails", good + sep + QStringLiteral("insert into nosuch(N) values (2);") + sep},
        {"second statement untranslatable", good + sep + QStringLiteral("select a & b from t") + sep},
        {"two statements in one piece",
         good + sep + good + QStringLiteral(" insert into t(N) values (3);") + sep},
        {"constraint in the last statement", good + sep + QStringLiteral("insert into u(K) values (1);") +
                                                 sep + QStringLiteral("insert into u(K) values (1);") + sep},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto db = ScratchDb();
        db->ExecuteSqliteScript(QStringLiteral("CREATE TABLE u (K INTEGER PRIMARY KEY)"));
        EXPECT_THROW(db->ExecuteBatch(row.batch), ESqlError);
        EXPECT_EQ(RowCount(*db), 0);
        EXPECT_FALSE(db->InTransaction());
        // The link stays usable after an SQL error.
        EXPECT_EQ(db->ExecuteBatch(good + sep), 1);
    }
    auto db = ScratchDb();
    EXPECT_EQ(db->ExecuteBatch(QStringLiteral("      ") + sep), 0);
    EXPECT_THROW(db->ExecuteEffect(QStringLiteral("delete from t; delete from t")), ESqlError);
}

TEST(TSqliteDb, TextReachesTheBookIntact) {
    auto db = ScratchDb();
    const QString text = QStringLiteral("它's \"引号\"\r\r\n第二行 100%_ok #008000 {guid {x}}");
    QString literal = text;
    literal.replace(QLatin1String("'"), QLatin1String("''"));
    const QString sep = QStringLiteral("\r\r\n");
    db->ExecuteBatch(QStringLiteral("insert into t(N,X) values (1,'") + literal + QStringLiteral("');") +
                     sep + QStringLiteral("insert into t(N,X) values (2,'plain');") + sep);
    EXPECT_EQ(db->OneValue(QStringLiteral("select X from t where N=1")), Variant(text));
    // % and _ in a LIKE pattern are wildcards, as in Jet through ADO; text compares without case.
    EXPECT_EQ(db->OneValue(QStringLiteral("select Count(1) from t where X like '%100_\\_OK%'")).ToInt(), 0);
    EXPECT_EQ(db->OneValue(QStringLiteral("select Count(1) from t where X like '%100%_OK%'")).ToInt(), 1);
    EXPECT_EQ(db->OneValue(QStringLiteral("select Count(1) from t where X='PLAIN'")).ToInt(), 1);
}

TEST(TSqliteDb, RegisteredFunctions) {
    auto db = ScratchDb();
    db->ExecuteBatch(QStringLiteral("insert into t(N,D,C) values (1,#2015-07-23 10:05:09#,5);\r\r\n"
                                    "insert into t(N,D,C) values (2,#2016-02-29#,NULL);\r\r\n"
                                    "insert into t(N,D,C) values (3,NULL,7.5);\r\r\n"));
    const struct {
        const char* name;
        const char* sql;
        Variant expected;
    } rows[] = {
        {"Year", "select Year(D) from t where N=1", int64_t(2015)},
        {"Month", "select MONTH(D) from t where N=2", int64_t(2)},
        {"Day", "select day(D) from t where N=1", int64_t(23)},
        {"DateValue", "select DateValue(D) from t where N=1", u"2015-07-23 00:00:00"},
        {"Year of NULL", "select Year(D) from t where N=3", Variant::Null()},
        {"Year of a day count", "select Year(42208.5)", int64_t(2015)},
        {"last in scan order", "select last(C) from t", 7.5},
        {"last of a NULL last row", "select last(D) from t", Variant::Null()},
        {"last without rows", "select last(C) from t where N=9", Variant::Null()},
        {"group by Year", "select Count(1) from t where D is not null group by Year(D) order by Year(D) desc",
         int64_t(1)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(db->OneValue(QString::fromUtf8(row.sql)), row.expected);
    }
    EXPECT_THROW(db->OneValue(QStringLiteral("select Year('not a date')")), ESqlError);
    // A day count far outside the calendar is the statement's error, also when stored.
    EXPECT_THROW(db->OneValue(QStringLiteral("select Year(1e300)")), ESqlError);
    EXPECT_THROW(db->OneValue(QStringLiteral("select DateValue(-1e300)")), ESqlError);
    db->ExecuteEffect(QStringLiteral("insert into t(N) values (1e300)"));
    EXPECT_THROW(db->OneValue(QStringLiteral("select Month(N) from t where N>1e299")), ESqlError);
}

TEST(TSqliteDb, InitialByteOrderMarkOfATextStays) {
    auto db = ScratchDb();
    const QString name = QStringLiteral("\uFEFF配件");
    db->ExecuteEffect(QStringLiteral("insert into t(N,X) values (1,'%1')").arg(name));
    EXPECT_EQ(db->OneValue(QStringLiteral("select X from t where N=1")), Variant(name));
    // A lookup with the value read finds the row.
    const QString read = db->OneValue(QStringLiteral("select X from t where N=1")).ToString();
    EXPECT_EQ(db->OneValue(QStringLiteral("select Count(1) from t where X='%1'").arg(read)).ToInt(), 1);
}

TEST(TSqliteDb, SqlErrorsAreNotLostLinks) {
    auto db = ScratchDb();
    const char* const statements[] = {"select nosuch from t", "selec 1", "insert into t(N) values ('1','2')"};
    for (const char* sql : statements) {
        SCOPED_TRACE(sql);
        try {
            db->ExecuteEffect(QString::fromUtf8(sql));
            ADD_FAILURE() << "ran";
        } catch (const EDatabaseIOError&) {
            ADD_FAILURE() << "taken for a lost link";
        } catch (const ESqlError& e) {
            EXPECT_NE(e.SqliteCode(), 0);
            EXPECT_EQ(e.Sql(), QString::fromUtf8(sql));
        }
    }
    TSqliteCursor open = db->Query(QStringLiteral("select N from t"));
    db->Close();
    EXPECT_THROW(db->OneValue(QStringLiteral("select 1")), EDatabaseError);
    EXPECT_THROW(open.Next(), EDatabaseError);
}

TEST(TSqliteDb, FileLevelFailuresAreLostLinks) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.wdb"));
    EXPECT_THROW(TSqliteDb(path, TSqliteDb::TOpenMode::OpenExisting), EDatabaseIOError);

    {
        QFile text(path);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write(QByteArray(2048, 'x'));
    }
    EXPECT_THROW(TSqliteDb(path, TSqliteDb::TOpenMode::OpenExisting), EDatabaseIOError);
    EXPECT_THROW(TSqliteDb(path, TSqliteDb::TOpenMode::CreateNew), EDatabaseError);
    QFile::remove(path);

    TSqliteDb db(path, TSqliteDb::TOpenMode::CreateNew);
    db.ExecuteSqliteScript(QStringLiteral("CREATE TABLE t (N INTEGER)"));
    EXPECT_FALSE(db.IsFileMoved());
    // The file vanishes under the open book: writes would go nowhere, so the link is lost.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_TRUE(db.IsFileMoved());
    EXPECT_THROW(db.ExecuteEffect(QStringLiteral("insert into t(N) values (1)")), EDatabaseIOError);
}

TEST(TSqliteDb, BackupWhileOpen) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.wdb"));
    const QString copy = dir.filePath(QStringLiteral("copy.wdb"));
    {
        QFile old(copy);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older file that the backup replaces");
    }
    TSqliteDb db(path, TSqliteDb::TOpenMode::CreateNew);
    db.ExecuteSqliteScript(QStringLiteral("CREATE TABLE t (N INTEGER)"));
    db.ExecuteEffect(QStringLiteral("insert into t(N) values (42)"));
    db.BackupTo(copy);
    EXPECT_FALSE(QFile::exists(copy + QStringLiteral(".part")));
    TSqliteDb restored(copy, TSqliteDb::TOpenMode::OpenExisting);
    EXPECT_EQ(restored.OneValue(QStringLiteral("select N from t")), Variant(int64_t(42)));
    EXPECT_EQ(restored.IntegrityCheck(), QStringLiteral("ok"));
    EXPECT_THROW(db.BackupTo(dir.filePath(QStringLiteral("no/such/folder/x.wdb"))), EDatabaseError);
}

// The guard that opens a save's batch: a count of 1 or more lets the batch run; anything else
// (no row, or what another statement could pass: a text, a fraction, NULL) fails the whole
// batch with SQLITE_CONSTRAINT_FUNCTION and the sign, cut as a message quotes a value, which
// only the exact sign matches.
TEST(TSqliteDb, TheRowGuardFailsItsWholeBatchWithTheSignItWasGiven) {
    auto db = ScratchDb();
    const QString sep = QStringLiteral("\r\r\n");
    const auto batch = [&](const QString& Count, const QString& Sign) {
        return QStringLiteral("select row_as_read(%1,'%2') from t where N=0;").arg(Count, Sign) + sep +
               QStringLiteral("insert into t(N) values (5);") + sep;
    };
    db->ExecuteBatch(QStringLiteral("insert into t(N) values (0);"));
    db->ExecuteBatch(batch(QStringLiteral("Count(1)"), QStringLiteral("a1b2")));
    EXPECT_EQ(db->OneValue(QStringLiteral("select Count(1) from t where N=5")).ToInt(), 1) << "a row as read";
    const QString longSign(10000, QLatin1Char('s'));
    for (const QString& count : {QStringLiteral("Count(1)-1"), QStringLiteral("'1'"), QStringLiteral("1.5"),
                                 QStringLiteral("NULL")}) {
        SCOPED_TRACE(count.toStdString());
        for (const QString& sign : {QStringLiteral("a1b2"), longSign}) {
            try {
                db->ExecuteBatch(batch(count, sign));
                ADD_FAILURE() << "the batch ran";
            } catch (const ESqlError& e) {
                EXPECT_EQ(TSqliteDb::IsRowNotAsRead(e.SqliteCode(), e.Message(), sign), sign.size() < 40)
                    << e.Message().toStdString();
                EXPECT_FALSE(TSqliteDb::IsRowNotAsRead(e.SqliteCode(), e.Message(), QStringLiteral("a1b3")));
                EXPECT_LT(e.Message().section(u'\n', 0, 0).size(), 100) << "the sign is cut";
            }
        }
    }
    EXPECT_EQ(db->OneValue(QStringLiteral("select Count(1) from t where N=5")).ToInt(), 1) << "nothing of a failed batch";
}

// The guard given what a statement of anyone's may hand it, values of every storage type read
// from a row in place of the count and the sign, or the wrong number of arguments: only a whole
// number of 1 or more lets the statement run; anything else fails it, and the failure carries a
// sign that only the text given matches.
TEST(TSqliteDb, TheRowGuardGivenValuesOfEveryTypeLetsOnlyAWholeCountThrough) {
    auto db = ScratchDb();
    // No declared type: each value keeps the storage type it was given.
    db->ExecuteSqliteScript(QStringLiteral(
        "CREATE TABLE v (K INTEGER, V); INSERT INTO v VALUES (1, 1), (2, 9223372036854775807), (3, 0), (4, -1), "
        "(5, 1.0), (6, '1'), (7, x'01'), (8, NULL), (10, 'a1b2'), (11, 12345), (12, x'610062ff'), (13, NULL);"));
    const auto value = [](int K) { return QStringLiteral("(select V from v where K=%1)").arg(K); };
    const struct {
        const char* name;
        QString count, sign;
        QString told; // the text whose sign the failure tells; empty: none matches
        bool runs = false;
    } rows[] = {
        {"a count of 1", value(1), value(10), {}, true},
        {"the largest count", value(2), value(10), {}, true},
        {"no row", value(3), value(10), QStringLiteral("a1b2")},
        {"a negative count", value(4), value(10), QStringLiteral("a1b2")},
        {"a count of real 1.0", value(5), value(10), QStringLiteral("a1b2")},
        {"a count of text '1'", value(6), value(10), QStringLiteral("a1b2")},
        {"a count of a blob", value(7), value(10), QStringLiteral("a1b2")},
        {"a NULL count", value(8), value(10), QStringLiteral("a1b2")},
        {"a sign of an integer", value(3), value(11), QStringLiteral("12345")},
        {"a sign of a blob with a NUL and a byte of no text", value(3), value(12), {}},
        {"a NULL sign", value(3), value(13), {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString guard = QStringLiteral("select row_as_read(%1, %2) from t where N=0;").arg(row.count, row.sign);
        db->ExecuteBatch(QStringLiteral("delete from t;\r\r\ninsert into t(N) values (0);"));
        try {
            db->ExecuteBatch(guard + QStringLiteral("\r\r\ninsert into t(N) values (5);"));
            EXPECT_TRUE(row.runs) << "the batch ran";
        } catch (const ESqlError& e) {
            EXPECT_FALSE(row.runs) << e.Message().toStdString();
            EXPECT_EQ(e.SqliteCode() & 0xff, 19 /* SQLITE_CONSTRAINT */) << e.Message().toStdString();
            if (!row.told.isEmpty()) {
                EXPECT_TRUE(TSqliteDb::IsRowNotAsRead(e.SqliteCode(), e.Message(), row.told)) << e.Message().toStdString();
            }
            for (const QString& other : {QStringLiteral("a1b3"), QString()})
                EXPECT_FALSE(TSqliteDb::IsRowNotAsRead(e.SqliteCode(), e.Message(), other)) << other.toStdString();
            EXPECT_LT(e.Message().section(u'\n', 0, 0).size(), 100);
        }
        EXPECT_EQ(db->OneValue(QStringLiteral("select Count(1) from t where N=5")).ToInt(), row.runs ? 1 : 0);
    }
    // One argument or three: the statement is refused as SQLite refuses any call of a wrong
    // form, which no sign matches.
    for (const QString& call : {QStringLiteral("row_as_read(1)"), QStringLiteral("row_as_read(0, 'a1b2', 'a1b2')")}) {
        SCOPED_TRACE(call.toStdString());
        try {
            db->ExecuteBatch(QStringLiteral("select %1 from t;\r\r\ninsert into t(N) values (6);").arg(call));
            ADD_FAILURE() << "the batch ran";
        } catch (const ESqlError& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("wrong number of arguments"))) << e.Message().toStdString();
            EXPECT_FALSE(TSqliteDb::IsRowNotAsRead(e.SqliteCode(), e.Message(), QStringLiteral("a1b2")));
        }
    }
    EXPECT_EQ(db->OneValue(QStringLiteral("select Count(1) from t where N=6")).ToInt(), 0);
}

TEST(TSqliteDb, OpenFilesAreKnownByAnyNameUntilTheLastConnectionCloses) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.wdb"));
    const QString otherName = dir.filePath(QStringLiteral("./book.wdb"));
    EXPECT_FALSE(TSqliteDb::IsFileOpen(path));
    auto first = std::make_unique<TSqliteDb>(path, TSqliteDb::TOpenMode::CreateNew);
    auto second = std::make_unique<TSqliteDb>(otherName, TSqliteDb::TOpenMode::OpenExisting);
    EXPECT_TRUE(TSqliteDb::IsFileOpen(otherName));
    first.reset();
    EXPECT_TRUE(TSqliteDb::IsFileOpen(path));
    second->Close();
    EXPECT_FALSE(TSqliteDb::IsFileOpen(path));
    second->Reopen();
    EXPECT_TRUE(TSqliteDb::IsFileOpen(path));
    second.reset();
    EXPECT_FALSE(TSqliteDb::IsFileOpen(path));
    TSqliteDb memory(QStringLiteral(":memory:"), TSqliteDb::TOpenMode::CreateNew);
    EXPECT_FALSE(TSqliteDb::IsFileOpen(QStringLiteral(":memory:")));
}

TEST(TSqliteDb, VacuumIntoWritesACompactCopyAndNeverReplacesAFile) {
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copy.wdb"));
    TSqliteDb db(dir.filePath(QStringLiteral("book.wdb")), TSqliteDb::TOpenMode::CreateNew);
    db.ExecuteSqliteScript(QStringLiteral("CREATE TABLE t (N INTEGER)"));
    db.ExecuteEffect(QStringLiteral("insert into t(N) values (42)"));
    db.VacuumInto(copy);
    EXPECT_EQ(TSqliteDb(copy, TSqliteDb::TOpenMode::OpenExisting).OneValue(QStringLiteral("select N from t")),
              Variant(int64_t(42)));
    const QByteArray bytes = [&] {
        QFile file(copy);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    EXPECT_THROW(db.VacuumInto(copy), EDatabaseError);
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
    EXPECT_THROW(db.VacuumInto(dir.filePath(QStringLiteral("no/such/folder/x.wdb"))), EDatabaseError);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("no/such/folder/x.wdb"))));
}

// A row changed twice within one second keeps two different times, and a time read from the
// book is found again by the literal written from it: the test whether a row changed since it
// was read is exact, for times with milliseconds and for whole-second times of older rows.
TEST(TSqliteDb, StoredTimesReadBackExactly) {
    auto db = CreateAccountBook(QStringLiteral(":memory:"));
    const TGUID row = CreateRandomGUID();
    const QString iid = test::G(row);
    auto readTime = [&] {
        return db->OneValue(QStringLiteral("select ModifiedTime From DbValue Where IID=%1;").arg(iid)).ToDateTime();
    };
    auto countAt = [&](TDateTime t) {
        return db->OneValue(QStringLiteral("select Count(1) From DbValue Where IID=%1 and ModifiedTime=%2;")
                                .arg(iid, test::D(t)))
            .ToInt();
    };
    db->ExecuteEffect(QStringLiteral("insert into DbValue(IID,FdName,ModifiedTime) values (%1,'T',#2024-01-02 03:04:05#);")
                          .arg(iid));
    const TDateTime old = readTime();
    EXPECT_EQ(countAt(old), 1);
    db->ExecuteEffect(QStringLiteral("update DbValue set ModifiedTime=now() where IID=%1;").arg(iid));
    const TDateTime first = readTime();
    EXPECT_EQ(countAt(first), 1);
    EXPECT_EQ(countAt(old), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    db->ExecuteEffect(QStringLiteral("update DbValue set ModifiedTime=now() where IID=%1;").arg(iid));
    EXPECT_NE(readTime(), first);
    EXPECT_EQ(countAt(first), 0);
    EXPECT_EQ(countAt(readTime()), 1);
}

#ifdef ZEZER_SQLITE_THREAD_CHECK

namespace {

// For its scope, a thread that enters a database while another is inside raises this instead
// of ending the program, and is counted.
struct EOverlap : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct TOverlapCatcher {
    std::atomic<int> Count{0};
    TSqliteDb::TOverlapHandler Before;
    TOverlapCatcher() {
        Before = TSqliteDb::SetOverlapHandler([this](const QString& Message) {
            ++Count;
            throw EOverlap(Message.toStdString());
        });
    }
    ~TOverlapCatcher() { TSqliteDb::SetOverlapHandler(std::move(Before)); }
};

} // namespace

// A writer waits inside SQLite for a lock that a second connection holds; a read of this
// thread on the writer's connection meanwhile is caught before it reaches SQLite, and the
// writer goes on when the lock goes.
TEST(TSqliteDbThreads, ASecondThreadEnteringWhileOneIsInsideIsCaught) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"book.wdb"_qs);
    TSqliteDb db(path, TSqliteDb::TOpenMode::CreateNew);
    db.ExecuteSqliteScript(u"CREATE TABLE t (N INTEGER)"_qs);
    TSqliteDb holder(path, TSqliteDb::TOpenMode::OpenExisting);
    holder.ExecuteSqliteScript(u"BEGIN IMMEDIATE"_qs);
    TOverlapCatcher catcher;
    std::atomic<bool> wrote{false};
    std::thread writer([&] {
        try {
            db.ExecuteEffect(u"insert into t(N) values (1)"_qs);
            wrote = true;
        } catch (...) {
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (db.ThreadInside() != writer.get_id() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(db.ThreadInside(), writer.get_id());
    try {
        db.OneValue(u"select count(*) from t"_qs);
        ADD_FAILURE() << "entered while the writer was inside";
    } catch (const EOverlap& e) {
        EXPECT_NE(std::string(e.what()).find(path.toStdString()), std::string::npos) << e.what();
    }
    EXPECT_EQ(catcher.Count, 1);
    holder.ExecuteSqliteScript(u"ROLLBACK"_qs);
    writer.join();
    EXPECT_TRUE(wrote);
    EXPECT_EQ(db.ThreadInside(), std::thread::id());
    EXPECT_EQ(db.OneValue(u"select count(*) from t"_qs).ToInt(), 1);
}

// A book opened on a worker thread is used on this one; statements run here between the steps
// of an open cursor and inside one another (OneValue runs a cursor of its own); the cursor then
// passes to a third thread, which reads on and finalizes it; none of it is an overlap.
TEST(TSqliteDbThreads, NestingOnOneThreadAndHandOversBetweenThreadsPass) {
    TOverlapCatcher catcher;
    QTemporaryDir dir;
    const QString path = dir.filePath(u"book.wdb"_qs);
    std::unique_ptr<TSqliteDb> db;
    std::thread([&] {
        db = std::make_unique<TSqliteDb>(path, TSqliteDb::TOpenMode::CreateNew);
        db->ExecuteSqliteScript(u"CREATE TABLE t (N INTEGER); CREATE TABLE u (N INTEGER);"
                                u"INSERT INTO t VALUES (1), (2), (3);"_qs);
    }).join();
    ASSERT_TRUE(db);
    EXPECT_EQ(db->ThreadInside(), std::thread::id());

    TSqliteCursor cursor = db->Query(u"select N from t order by N"_qs);
    ASSERT_TRUE(cursor.Next());
    EXPECT_EQ(cursor.ToInt(0), 1);
    db->ExecuteEffect(u"insert into u(N) values (7)"_qs);
    EXPECT_EQ(db->OneValue(u"select Max(N) from u"_qs).ToInt(), 7);
    EXPECT_EQ(db->ThreadInside(), std::thread::id()) << "every entry ended";

    std::vector<int> rest;
    std::thread([&rest, reader = std::move(cursor)]() mutable {
        while (reader.Next())
            rest.push_back(reader.ToInt(0));
    }).join();
    EXPECT_EQ(rest, (std::vector<int>{2, 3}));
    EXPECT_EQ(db->ExecuteStatements({u"insert into u(N) values (8)"_qs}), 1);
    db.reset();
    EXPECT_EQ(catcher.Count, 0);
}

#endif

namespace {

// Each call fails as a statement that the guard stopped.
void ExpectStopped(std::span<const std::function<void()>> calls) {
    for (const auto& call : calls) {
        try {
            call();
            ADD_FAILURE() << "it ran";
        } catch (const ESqlError& e) {
            EXPECT_TRUE(TSqliteDb::IsInterrupted(e.SqliteCode())) << e.what();
        }
    }
}

} // namespace

TEST(TSqliteDbGuard, GuardStopsATranslationAndRefusesAStatementOfTooManyTokens) {
    auto db = ScratchDb();
    TRecordingGuard guard;
    db->SetGuard(&guard);
    // The translator refuses the text only at its end: only a stop on the way comes first, and
    // it fails the statement as a stop inside SQLite does, before anything of its batch ran.
    const QString jet = u"select top 1 "_qs.repeated(50000) + u"a & b"_qs;
    guard.Stop = true;
    const std::function<void()> calls[] = {
        [&] {
            db->ExecuteStatements({u"insert into t (N) values (1)"_qs, jet});
        },
        [&] { db->ExecuteEffect(jet); },
        [&] { db->OneValue(jet); },
    };
    ExpectStopped(calls);
    guard.Stop = false;
    EXPECT_EQ(RowCount(*db), 0);
    EXPECT_EQ(guard.Writes, 0);

    // SQLite prepares a statement without asking the guard: one of more tokens than a guarded
    // statement may hold is refused before, one of as many runs.
    const auto inList = [](int64_t tokens) {
        // "select count(*) from t where N in (0" and ")": 13 tokens; each ",1" two.
        return u"select count(*) from t where N in (0"_qs + u",1"_qs.repeated((tokens - 13) / 2) + u")"_qs;
    };
    const QString tooMany = inList(TSqliteDb::GuardedStatementTokens + 2);
    try {
        db->OneValue(tooMany);
        ADD_FAILURE() << "it ran";
    } catch (const ESqlError& e) {
        EXPECT_TRUE(TSqliteDb::IsTooManyTokens(e.SqliteCode())) << e.what();
        EXPECT_TRUE(TSqliteDb::IsTooBig(e.SqliteCode()));
    }
    EXPECT_EQ(db->OneValue(inList(TSqliteDb::GuardedStatementTokens - 1)).ToInt(), 0);
    db->SetGuard(nullptr);
    EXPECT_EQ(db->OneValue(tooMany).ToInt(), 0) << "the program's own statements are not bounded";
}

#if defined(__x86_64__)
namespace {

// Whether the upper halves of the vector registers are in use on this thread; nullopt where the
// processor does not tell (no AVX, or no XGETBV of the state in use).
std::optional<bool> UpperHalvesInUse() {
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx")) return std::nullopt;
    unsigned a, b, c, d;
    if (!__get_cpuid_count(0xd, 1, &a, &b, &c, &d) || !(a & (1u << 2))) return std::nullopt;
    unsigned low, high;
    asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(1));
    return (low & (1u << 2)) != 0;
}

// 256-bit vector code that leaves the upper halves in use (in a function built for SSE: the
// compiler clears them at the end of one built for AVX). Only where the processor has AVX.
void UseUpperHalves() {
    asm volatile("vpcmpeqd %%ymm1, %%ymm1, %%ymm1" ::: "xmm1");
}

} // namespace

// Qt's hash of a text leaves the upper halves of the vector registers in use on processors with
// 512-bit vectors, and the SSE code after it then runs markedly slower: a statement clears them
// before it steps, the guarded one too, whose translation hashes its names.
TEST(TSqliteDbGuard, AStatementStepsWithTheVectorRegistersUpperHalvesClear) {
    if (!UpperHalvesInUse()) GTEST_SKIP() << "the processor does not tell the vector state in use";
    auto db = ScratchDb();
    db->ExecuteStatements({u"insert into t (N, X) values (1, 'a')"_qs, u"insert into t (N, X) values (2, 'b')"_qs});
    TRecordingGuard guard;
    const std::function<void()> dirtiers[] = {
        [] { UseUpperHalves(); },
        [] {
            QHash<QString, int> names;
            names.insert(u"rwarein"_qs, 1);
            EXPECT_EQ(names.value(u"rwarein"_qs), 1);
        },
    };
    for (ISqliteGuard* g : {static_cast<ISqliteGuard*>(nullptr), static_cast<ISqliteGuard*>(&guard)}) {
        db->SetGuard(g);
        for (const auto& dirty : dirtiers) {
            dirty();
            // Qt hashes with 256-bit code only where the processor has it.
            if (!*UpperHalvesInUse()) continue;
            TSqliteCursor cursor = db->Query(u"select N From t order by N"_qs);
            EXPECT_FALSE(*UpperHalvesInUse()) << (g ? "guarded" : "unguarded");
            ASSERT_TRUE(cursor.Next());
            EXPECT_EQ(cursor.ToInt(0), 1);
            EXPECT_FALSE(*UpperHalvesInUse());
        }
    }
    db->SetGuard(nullptr);
}
#endif

TEST(TSqliteDb, ErrorsQuoteAFewCharactersOfALongValue) {
    auto db = ScratchDb();
    const QString big = QString(10 * 1024 * 1024, u'7');
    const struct {
        const char* name;
        QString sql;
        QString says;
    } rows[] = {
        {"Year of a long text", u"select Year('"_qs + big + u"')"_qs, u"Year(): not a date: '7777"_qs},
        {"DateValue of a text the statement makes", u"select DateValue(hex(zeroblob(5000000)))"_qs,
         u"DateValue(): not a date: '0000"_qs},
        {"Day of a text beyond ASCII", u"select Day('"_qs + QString(100000, u'年') + u"')"_qs,
         u"Day(): not a date: '年年"_qs},
        {"a long token where SQLite expects none", u"select 1 x '"_qs + big + u"'"_qs, u"near \"'7777"_qs},
        {"a long name", u"select ["_qs + big + u"] from t"_qs, u"no such column: 7777"_qs},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            db->OneValue(row.sql);
            ADD_FAILURE() << "it ran";
        } catch (const ESqlError& e) {
            EXPECT_TRUE(e.Message().contains(row.says)) << e.Message().left(1000).toStdString();
            EXPECT_TRUE(e.Message().contains(QChar(0x2026))) << e.Message().left(1000).toStdString();
            // SQLite's message and the start of the statement.
            EXPECT_LT(e.Message().size(), 600) << e.Message().left(1000).toStdString();
        }
    }
}

namespace {

// Counts the accesses that name table w as SQLite compiles statements.
struct TTableObserver : ISqliteObserver {
    int Accesses = 0;
    void Access(const QString&, ISqliteGuard::TAccess, const char* Object, const char*, const char*) override {
        if (Object && qstricmp(Object, "w") == 0) ++Accesses;
    }
    void RefusedWrite(const QString&, const char*) override {}
    void RefusedText(const QString&, const QString&) override {}
};

QString RowsOfW(TSqliteDb& db) {
    return db.OneValue(u"select count(*) || ':' || total(a) || ':' || total(b) from w"_qs).ToString();
}

// Watches table w (named in another case): keeps its rows as Begun found them.
struct TWatchingCheck : ITransactionCheck {
    int Begins = 0, Commits = 0;
    QString FoundAtBegin;
    std::span<const char* const> WatchedTables() const override {
        static const char* const tables[] = {"W"};
        return tables;
    }
    void Begun(TSqliteDb& Db, int Table) override {
        EXPECT_EQ(Table, 0);
        ++Begins;
        FoundAtBegin = RowsOfW(Db);
    }
    void BeforeCommit(TSqliteDb&, int) override { ++Commits; }
};

// Table w of two rows, and table u whose inserts change w through a trigger.
std::unique_ptr<TSqliteDb> WatchedDb() {
    auto db = ScratchDb();
    db->ExecuteSqliteScript(u"CREATE TABLE w (a INTEGER PRIMARY KEY, b); INSERT INTO w (a) VALUES (1), (2); "
                            "CREATE TABLE u (a); "
                            "CREATE TRIGGER ut AFTER INSERT ON u BEGIN UPDATE w SET a=a+100 WHERE a=1; END;"_qs);
    return db;
}

} // namespace

// A transaction is checked for a watched table only when one of its statements writes it, as
// SQLite tells while it prepares them (triggers included); the check then reads the table as
// the transaction found it. Under a guard the whole batch is prepared before it runs.
TEST(TSqliteDbWatch, ACheckReadsItsTableOnlyInATransactionThatWritesIt) {
    const struct {
        const char* Name;
        QStringList Batch;
        bool Writes;
        bool Conflict = false; // a guard refuses it before it runs
    } rows[] = {
        {"other tables only", {u"insert into t (N) values (1)"_qs, u"update t set N=2"_qs}, false},
        {"a read of it", {u"insert into t (N) select a from w"_qs}, false},
        {"an insert after another statement", {u"insert into t (N) values (1)"_qs, u"insert into w (a) values (5)"_qs}, true},
        {"an update", {u"update w set a=a+10"_qs}, true},
        {"a delete", {u"delete from w where a=1"_qs}, true},
        {"a trigger of another table", {u"insert into u (a) values (1)"_qs}, true},
        {"a replace", {u"replace into w (a, b) values (1, 5)"_qs}, true, true},
        {"an upsert", {u"insert into w (a) values (1) on conflict(a) do update set a=7"_qs}, true, true},
    };
    for (const bool guarded : {false, true})
        for (const auto& row : rows) {
            if (guarded && row.Conflict) continue;
            SCOPED_TRACE(std::string(row.Name) + (guarded ? ", guarded" : ""));
            auto db = WatchedDb();
            const QString before = RowsOfW(*db);
            TAskedGuard guard;
            if (guarded) db->SetGuard(&guard);
            TTableObserver observer;
            db->SetObserver(&observer);
            TWatchingCheck check;
            db->ExecuteStatements(row.Batch, &check);
            EXPECT_EQ(check.Begins, row.Writes ? 1 : 0);
            EXPECT_EQ(check.Commits, check.Begins);
            if (row.Writes) {
                EXPECT_EQ(check.FoundAtBegin, before) << "it read the table as the transaction found it";
            } else if (!row.Batch.join(u' ').contains(u" w"_qs)) {
                EXPECT_EQ(observer.Accesses, 0) << "nothing read the table";
            }
            db->SetObserver(nullptr);
            db->SetGuard(nullptr);
            EXPECT_EQ(RowsOfW(*db) != before, row.Writes);
        }
}

// A statement that SQLite prepares again because the schema changed after the batch was
// prepared (another connection made a trigger) and only then writes a watched table is not
// run unchecked.
TEST(TSqliteDbWatch, AWatchedTableWrittenOnlyAfterTheSchemaChangedIsRefused) {
    QTemporaryDir dir;
    const QString file = dir.filePath(u"w.db"_qs);
    TSqliteDb db(file, TSqliteDb::TOpenMode::CreateNew);
    db.ExecuteSqliteScript(u"CREATE TABLE t (N); CREATE TABLE w (a INTEGER PRIMARY KEY, b); INSERT INTO w (a) VALUES (1);"_qs);
    struct TTurnGuard : TAskedGuard {
        std::function<void()> AtTurn;
        void BeforeWrite() override {
            if (AtTurn) std::exchange(AtTurn, nullptr)();
        }
    } guard;
    guard.AtTurn = [&] {
        TSqliteDb other(file, TSqliteDb::TOpenMode::OpenExisting);
        other.ExecuteSqliteScript(u"CREATE TRIGGER tw AFTER INSERT ON t BEGIN DELETE FROM w; END;"_qs);
    };
    db.SetGuard(&guard);
    TWatchingCheck check;
    try {
        db.ExecuteStatements({u"insert into t (N) values (1)"_qs}, &check);
        ADD_FAILURE() << "it ran";
    } catch (const ESqlError& e) {
        EXPECT_EQ(e.SqliteCode() & 0xff, 17 /* SQLITE_SCHEMA */) << e.what();
    }
    db.SetGuard(nullptr);
    EXPECT_EQ(RowsOfW(db), u"1:1.0:0.0"_qs);
    EXPECT_EQ(db.OneValue(u"select count(*) from t"_qs).ToInt(), 0);
}

// A session's batch is translated and prepared whole before it waits for its turn among the
// writers (SQLite's preparation cannot be stopped); without a guard each statement is prepared
// once the ones before it ran, so that it may use a table they made.
// A guarded transaction is bounded by the log it really writes: one that rewrites the same pages
// again and again (each spill of a small cache counted anew by SQLite's count of pages written,
// while the log keeps one frame of a page for the transaction) is stored; one whose new rows pass
// the bound is stopped before its commit and stores nothing.
TEST(TSqliteDbGuard, ATransactionIsBoundedByTheLogItReallyWrites) {
    QTemporaryDir dir;
    auto db = std::make_unique<TSqliteDb>(dir.filePath(QStringLiteral("log.wdb")), TSqliteDb::TOpenMode::CreateNew);
    db->ExecuteSqliteScript(QStringLiteral(
        "PRAGMA journal_mode=WAL; PRAGMA cache_size=32; CREATE TABLE t (N INTEGER, X TEXT);"
        "insert into t (N, X) select x, hex(zeroblob(1000)) from "
        "(with recursive c(x) as (select 1 union all select x + 1 from c where x < 1000) select x from c);"));
    constexpr int64_t Bound = 8 << 20;
    db->LimitTransactionLog(Bound);
    TAskedGuard guard;
    db->SetGuard(&guard);
    // Ten passes over 2 MB in one transaction: some 20 MB of pages spilled, some 2 MB of log.
    EXPECT_NO_THROW(db->ExecuteStatements(QStringList(10, QStringLiteral("update t set N = N + 1"))));
    EXPECT_EQ(db->OneValue(QStringLiteral("select min(N) from t")).ToInt(), 11);
    // 12 MB of new rows: beyond the bound.
    try {
        db->ExecuteEffect(QStringLiteral("insert into t (N, X) select N, hex(zeroblob(6000)) from t"));
        ADD_FAILURE() << "a transaction beyond the bound was stored";
    } catch (const ESqlError& e) {
        EXPECT_EQ(e.SqliteCode(), 18 /* SQLITE_TOOBIG */) << e.Message().toStdString();
    }
    EXPECT_EQ(db->OneValue(QStringLiteral("select count(*) from t")).ToInt(), 1000);
}

TEST(TSqliteDbGuard, ABatchIsPreparedBeforeItsTurn) {
    auto db = ScratchDb();
    struct TTurnGuard : TAskedGuard {
        int InsertsAtTurn = -1;
        void BeforeWrite() override {
            if (InsertsAtTurn < 0)
                InsertsAtTurn = int(std::count_if(Asked.begin(), Asked.end(),
                                              [](const auto& asked) { return asked.first == TAccess::Insert; }));
        }
    } guard;
    db->SetGuard(&guard);
    EXPECT_EQ(db->ExecuteStatements({u"insert into t (N) values (1)"_qs, u"update t set N=2"_qs,
                                     u"insert into t (N) values (3)"_qs, u"insert into t (N) values (4)"_qs}),
              4);
    EXPECT_EQ(guard.InsertsAtTurn, 3);
    db->SetGuard(nullptr);
    EXPECT_EQ(db->ExecuteStatements({u"create table n (a)"_qs, u"insert into n (a) values (1)"_qs}), 2);
    EXPECT_EQ(db->OneValue(u"select count(*) from n"_qs).ToInt(), 1);
}

// Once the guard says stop, SQLite is not even asked to prepare: a preparation cannot be
// stopped, and a short statement asks no progress check while it runs.
TEST(TSqliteDbGuard, AStopBeforeAStatementLetsSQLitePrepareNothing) {
    auto db = ScratchDb();
    TRecordingGuard guard;
    db->SetGuard(&guard);
    struct TCounter : ISqliteObserver {
        int Accesses = 0;
        void Access(const QString&, ISqliteGuard::TAccess, const char*, const char*, const char*) override { ++Accesses; }
        void RefusedWrite(const QString&, const char*) override {}
        void RefusedText(const QString&, const QString&) override {}
    } observer;
    db->SetObserver(&observer);
    guard.Stop = true;
    const std::function<void()> calls[] = {
        [&] { db->OneValue(u"select N from t"_qs); },
        [&] { db->Query(u"select N from t"_qs); },
        [&] { db->ExecuteEffect(u"insert into t (N) values (1)"_qs); },
        [&] { db->ExecuteStatements({u"insert into t (N) values (2)"_qs}); },
    };
    ExpectStopped(calls);
    EXPECT_EQ(observer.Accesses, 0);
    EXPECT_EQ(guard.Writes, 0);
    guard.Stop = false;
    db->SetObserver(nullptr);
    db->SetGuard(nullptr);
    EXPECT_EQ(RowCount(*db), 0);
}
