// The suite that every data connection passes, the local one and the hosted one alike: batches
// and their pieces, the answers without a row told from failures, typed values, the row-by-row
// read with progress and stop, an SQL error that leaves the link working, and the cause a
// failure leaves for the message that reports it. A test executable
// instantiates it with the connections it can make (INSTANTIATE_TEST_SUITE_P).
#pragma once

#include "TestConn.h"
#include "TestSupport.h"
#include "accountbook/DataConn.Cause.h"
#include "accountbook/DbError.h"
#include "core/KvProgConst.h"
#include "core/UIService.h"
#include "core/velm.Progress.types.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace kv::test {

// A connection on a fresh book with what keeps it alive (a server, a folder).
struct TConnUnderTest {
    // The same connection the fixture copies into its own Conn, and what the tests work on; a null
    // one fails SetUp.
    Ref<ISqlDataConn> Conn;
    // What Get_UNC must answer for this connection. Make supplies it because the suite can't
    // derive it for connections of different kinds.
    QString UNC;
    // A shared_ptr<void> runs the deleter it was created with, so a kind can park a server or a
    // folder here without the suite knowing its type.
    std::shared_ptr<void> Keep;
};

// One parameter of the suite. SetUp calls Make anew for each test, so writes made by one test are
// not there for the next as long as Make hands out a fresh book.
struct TConnKind {
    const char* Name;
    std::function<TConnUnderTest()> Make;
    bool BatchShowsProgress; // ExecuteBatchSqlAsync shows "执行中.." on its callback
};

// Meant as the name generator of INSTANTIATE_TEST_SUITE_P. GoogleTest accepts only letters, digits
// and underscores there and needs the names to be unique, so TConnKind::Name must keep to that.
inline std::string ConnKindName(const testing::TestParamInfo<TConnKind>& info) {
    return info.param.Name;
}

class TDataConnSuite : public testing::TestWithParam<TConnKind> {
protected:
    // TestApp() comes before Make, so the application object is there when the connection is
    // built. A fatal assertion in SetUp keeps the test body from running, so tests use Conn
    // without checking it.
    void SetUp() override {
        TestApp();
        Under = GetParam().Make();
        Conn = Under.Conn;
        ASSERT_TRUE(Conn);
        // Advised before a test's first operation, so a check that Sink->Events is empty covers
        // what the whole test did.
        Conn->AdviseSink(Sink);
    }

    // A new GUID per call means the same name can be inserted twice without breaking the key,
    // which the affected-rows test uses to get two rows. Only IID and FdName are set; the query
    // read test counts on NumValue staying Null.
    static QString Insert(const QString& name) {
        return QStringLiteral("insert into DbValue(IID,FdName) values (%1,%2);")
            .arg(G(CreateRandomGUID()), S(name));
    }
    // How many DbValue rows carry the name; -1 when the read fails.
    int Rows(const QString& name) {
        Variant v;
        // Anything but S_OK gives -1, so a failed read can't pass for "no such row" where a test
        // expects 0.
        if (Conn->ExecuteValueSql(
                QStringLiteral("select Count(1) From DbValue Where FdName=%1;").arg(S(name)), v) != S_OK)
            return -1;
        return v.ToInt();
    }

    // Held for the fixture's whole life, since it carries Keep, without which the connection could
    // lose its server or folder in the middle of a test.
    TConnUnderTest Under;
    Ref<ISqlDataConn> Conn;
    Ref<TRecordingSink> Sink = MakeRef<TRecordingSink>();
};

// One batch text with the result it must give and the names to look for afterwards. The cases
// share one book, so each must use names of its own.
struct TBatchCase {
    const char* name;
    QString text;
    HRESULT result;
    QStringList stored;
    QStringList notStored;
};

TEST_P(TDataConnSuite, BatchRunsEveryPieceBeforeASeparator) {
    const QString sep = QStringLiteral("\r\r\n");
    // The limit is 6 characters: "select" has exactly 6 and is passed over, like "x;" and the
    // empty piece between two separators. One longer piece that runs is enough for S_OK, as with
    // A4; when no piece is long enough the answer is S_FALSE, not a failure.
    const TBatchCase cases[] = {
        {"each statement followed by the separator",
         Insert(u"A1"_qs) + sep + Insert(u"B1"_qs) + sep,
         S_OK,
         {u"A1"_qs, u"B1"_qs},
         {}},
        // The statement after the last separator runs too: dropping it would report success
        // for a write that never happened.
        {"separator only between", Insert(u"A2"_qs) + sep + Insert(u"B2"_qs), S_OK, {u"A2"_qs, u"B2"_qs}, {}},
        {"no separator at all", Insert(u"A3"_qs), S_OK, {u"A3"_qs}, {}},
        {"short pieces among statements",
         u"x;"_qs + sep + Insert(u"A4"_qs) + sep + u"select"_qs + sep,
         S_OK,
         {u"A4"_qs},
         {}},
        {"only pieces of 6 characters or fewer", u"select"_qs + sep + u" ;"_qs + sep + sep, S_FALSE, {}, {}},
        {"short text without separator", u"select"_qs, S_FALSE, {}, {}},
        {"empty text", QString(), S_FALSE, {}, {}},
    };
    for (const TBatchCase& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Conn->ExecuteBatchSql(row.text), row.result);
        // Exactly one row is expected, so a piece that ran twice is caught as well as one that was
        // dropped.
        for (const QString& name : row.stored)
            EXPECT_EQ(Rows(name), 1) << name.toStdString();
        for (const QString& name : row.notStored)
            EXPECT_EQ(Rows(name), 0) << name.toStdString();
    }
    EXPECT_TRUE(Sink->Events.empty());
}

TEST_P(TDataConnSuite, FailingStatementLeavesNothingOfItsBatchAndTheLinkWorking) {
    // The good insert stands first on purpose: it has already run when the second statement fails,
    // so finding no "First" row shows that the batch was undone and not merely stopped.
    const QString batch =
        JoinSqls({Insert(u"First"_qs), QStringLiteral("insert into NoSuchTable(IID) values (1);")});
    EXPECT_EQ(Conn->ExecuteBatchSql(batch), E_FAIL);
    auto cb = MakeRef<TRecordingCB>();
    // The same batch goes through the asynchronous call too, and the count of "First" below covers
    // both attempts.
    EXPECT_EQ(Conn->ExecuteBatchSqlAsync(batch, cb.get()), E_FAIL);
    if (GetParam().BatchShowsProgress) {
        // The whole list is compared, so a second report would fail too. This has to come before
        // the later call that uses the same callback and may add to its record.
        EXPECT_EQ(cb->Calls, QStringList{u"Text 执行中.."_qs});
    }
    EXPECT_EQ(Rows(u"First"_qs), 0);
    // An SQL error is no lost link: no sink hears of it and nothing reconnects.
    EXPECT_TRUE(Conn->ConnectOK());
    EXPECT_FALSE(Conn->Get_ConnErrored());
    EXPECT_TRUE(Sink->Events.empty());
    // A write that succeeds after two failed batches shows that neither left the connection unable
    // to take further work.
    EXPECT_EQ(Conn->ExecuteBatchSqlAsync(JoinSqls({Insert(u"Next"_qs)}), cb.get()), S_OK);
    EXPECT_EQ(Rows(u"Next"_qs), 1);
}

TEST_P(TDataConnSuite, MissingRowIsToldFromAFailure) {
    const QString none = u"select FdName From DbValue Where FdName='nobody';"_qs;
    const QString bad = u"select FdName From NoSuchTable;"_qs;

    // The stale value is put back before the calls below, so one that leaves its output untouched
    // is caught; both a missing row and a failure must set it to Null.
    Variant v = Variant(u"stale"_qs);
    EXPECT_EQ(Conn->ExecuteValueSql(none, v), S_FALSE);
    EXPECT_TRUE(v.IsNull());
    v = Variant(u"stale"_qs);
    EXPECT_EQ(Conn->ExecuteValueSql(bad, v), E_FAIL);
    EXPECT_TRUE(v.IsNull());
    // A row whose first value is Null is a row.
    v = Variant(u"stale"_qs);
    // The value is Null here as it is for a missing row, so only S_OK against S_FALSE tells them
    // apart. The statement needs at least one DbValue row, which a new book already has.
    EXPECT_EQ(Conn->ExecuteValueSql(u"select Null, 1 From DbValue;"_qs, v), S_OK);
    EXPECT_TRUE(v.IsNull());

    v = Variant(u"stale"_qs);
    // This call gives no result code to look at: a missing row comes back as Null without an
    // exception, and a failure is raised as ESqlError.
    EXPECT_NO_THROW(Conn->ExecuteOneValueSql(none, v));
    EXPECT_TRUE(v.IsNull());
    EXPECT_THROW(Conn->ExecuteOneValueSql(bad, v), ESqlError);

    // Starts with one element, so the list must really be emptied when there is no row.
    QList<Variant> values{Variant(1)};
    EXPECT_FALSE(Conn->ExecuteColArrySql(none, values));
    EXPECT_TRUE(values.isEmpty());
    EXPECT_THROW(Conn->ExecuteColArrySql(bad, values), ESqlError);

    int steps = 0;
    const TArrayToElementFunc count = [&](const QList<Variant>&, int) { ++steps; };
    // A read without rows is S_OK here, unlike the S_FALSE of ExecuteValueSql, because a query
    // read keeps S_FALSE for a stop by the user. The step counter shows that neither read called
    // back.
    EXPECT_EQ(Conn->ExecuteQuerySql(u"T"_qs, QString(), nullptr, count, none), S_OK);
    EXPECT_EQ(Conn->ExecuteQuerySql(u"T"_qs, QString(), nullptr, count, bad), E_FAIL);
    EXPECT_EQ(steps, 0);

    // Starts at -1 so that the 0 checked below must have been written by the call. An update that
    // matches no row is a success.
    int affected = -1;
    EXPECT_EQ(Conn->ExecuteEffectSql(u"update DbValue set NumValue=1 where FdName='nobody';"_qs, affected),
              S_OK);
    EXPECT_EQ(affected, 0);
    EXPECT_EQ(Conn->ExecuteEffectSql(u"update NoSuchTable set X=1;"_qs, affected), E_FAIL);

    EXPECT_TRUE(Conn->ConnectOK());
    EXPECT_TRUE(Sink->Events.empty());
}

TEST_P(TDataConnSuite, ValuesAndAffectedRowsComeBackTyped) {
    // Two rows under one name, so the update below has to report 2 and not just "something
    // changed".
    ASSERT_EQ(Conn->ExecuteBatchSql(JoinSqls({Insert(u"V"_qs), Insert(u"V"_qs)})), S_OK);
    int affected = 0;
    ASSERT_EQ(Conn->ExecuteEffectSql(u"update DbValue set NumValue=2.5,ModifiedTime=#2024-03-05 07:08:09# "
                                     "where FdName='V';"_qs,
                                     affected),
              S_OK);
    EXPECT_EQ(affected, 2);
    QList<Variant> row;
    // Two rows match but one row's values are expected. Both were given the same number, date and
    // name, so it doesn't matter which one comes back.
    ASSERT_TRUE(Conn->ExecuteColArrySql(
        u"select NumValue,ModifiedTime,FdName From DbValue Where FdName='V';"_qs, row));
    EXPECT_EQ(row, (QList<Variant>{2.5, EncodeDateTime(2024, 3, 5, 7, 8, 9, 0), u"V"_qs}));
    Variant v;
    // Reads a row the test never wrote: a new book carries its type under this name, and it must
    // come back as a GUID equal to the constant.
    EXPECT_EQ(Conn->ExecuteValueSql(u"select IIDValue From DbValue Where FdName='AccountBookType';"_qs, v),
              S_OK);
    EXPECT_EQ(v, Variant(KvProgConst().AccountBook_TypeIID));
}

// The value read and the typed read, each handing on a row's values.
struct TQueryRead {
    const char* name;
    std::function<HRESULT(ISqlDataConn*, const QString& CntSql, IProgressTaskCallback*, const TArrayToElementFunc&,
                          const QString& ReadSql)>
        run;
};

// Both reads are brought to one signature so the test below can hold them to the same
// expectations. The progress title is fixed here, which is why that test expects "Begin 读取单据".
inline const TQueryRead QueryReads[] = {
    {"ExecuteQuerySql",
     [](ISqlDataConn* c, const QString& cntSql, IProgressTaskCallback* cb, const TArrayToElementFunc& step,
        const QString& readSql) { return c->ExecuteQuerySql(u"读取单据"_qs, cntSql, cb, step, readSql); }},
    {"ExecuteRowQuerySql",
     [](ISqlDataConn* c, const QString& cntSql, IProgressTaskCallback* cb, const TArrayToElementFunc& step,
        const QString& readSql) {
         // The typed read hands over a TSqlRow, so its values are turned into a list before the
         // common step sees them.
         return c->ExecuteRowQuerySql(
             u"读取单据"_qs, cntSql, cb, [&](const TSqlRow& row, int n) { step(RowValues(row), n); }, readSql);
     }},
};

TEST_P(TDataConnSuite, QueryReadHandsOverEveryRowInOrderWithProgress) {
    // Stored as Q2, Q1, Q3, so the sorted names expected below can't come from the order of
    // insertion.
    ASSERT_EQ(Conn->ExecuteBatchSql(JoinSqls({Insert(u"Q2"_qs), Insert(u"Q1"_qs), Insert(u"Q3"_qs)})), S_OK);
    const QString cntSql = u"select Count(1) From DbValue Where FdName like 'Q%';"_qs;
    const QString readSql = u"select FdName,NumValue From DbValue Where FdName like 'Q%' order by FdName;"_qs;
    for (const TQueryRead& read : QueryReads) {
        SCOPED_TRACE(read.name);
        // Replaces the clock for this pass, so the number of progress reports depends on the 30
        // ticks the step adds per row and not on the machine's speed.
        TFakeTicks ticks;
        QStringList names;
        QList<int> numbers;
        // Shared by the reads below, so names has to be cleared before a read that checks it. The
        // row number n counts from 0.
        const TArrayToElementFunc step = [&](const QList<Variant>& values, int n) {
            names << values.value(0).ToString();
            numbers << n;
            EXPECT_EQ(values.size(), 2);
            EXPECT_TRUE(values.value(1).IsNull());
            ticks.Now += 30; // every row takes longer than a report's interval
        };

        auto cb = MakeRef<TRecordingCB>();
        EXPECT_EQ(read.run(Conn.get(), cntSql, cb.get(), step, readSql), S_OK);
        EXPECT_EQ(names, (QStringList{u"Q1"_qs, u"Q2"_qs, u"Q3"_qs}));
        EXPECT_EQ(numbers, (QList<int>{0, 1, 2}));
        EXPECT_EQ(cb->Calls, (QStringList{u"Begin 读取单据"_qs, u"End"_qs}));
        // The count statement gives 3 as the total, and the share is rounded to the nearest whole:
        // 1/3 is 33, 2/3 is 67, 3/3 is 100.
        EXPECT_EQ(cb->Percents, (QList<int>{33, 67, 100}));
        EXPECT_TRUE(cb->Marquees.isEmpty());

        // Without a count of more than 6 characters the read runs as a marquee with a running count.
        cb = MakeRef<TRecordingCB>();
        names.clear();
        // "select" has exactly 6 characters, so it isn't run as a count; run as a statement it
        // would fail. The running count shown to the user starts at 1, while the step's n starts
        // at 0.
        EXPECT_EQ(read.run(Conn.get(), u"select"_qs, cb.get(), step, readSql), S_OK);
        EXPECT_EQ(names.size(), 3);
        EXPECT_TRUE(cb->Percents.isEmpty());
        EXPECT_EQ(cb->Marquees, (QStringList{u"读取1"_qs, u"读取2"_qs, u"读取3"_qs}));

        // The user stops after the first row.
        cb = MakeRef<TRecordingCB>();
        cb->StopAfterQueries = 0;
        names.clear();
        // S_FALSE tells a stop by the user from a finished read (S_OK) and a failed one (E_FAIL).
        // The row already handed over stays handed over, and End is still called so the progress
        // display is closed.
        EXPECT_EQ(read.run(Conn.get(), cntSql, cb.get(), step, readSql), S_FALSE);
        EXPECT_EQ(names, QStringList{u"Q1"_qs});
        EXPECT_EQ(cb->Calls.last(), u"End"_qs);

        // A row callback that raises ends the read as a failure; the link is unharmed.
        const TArrayToElementFunc failing = [](const QList<Variant>&, int) { throw Exception(u"bad row"_qs); };
        // The exception must not escape the read; the caller sees E_FAIL. This call also runs
        // without a progress callback, which both reads must allow.
        EXPECT_EQ(read.run(Conn.get(), cntSql, nullptr, failing, readSql), E_FAIL);
        EXPECT_TRUE(Conn->ConnectOK());

        // A failing statement keeps its cause.
        EXPECT_EQ(read.run(Conn.get(), cntSql, nullptr, step, u"select X From NoSuchTable;"_qs), E_FAIL);
        EXPECT_EQ(Conn->Get_LastFailure().Origin, TDataConnFailure::TOrigin::Database);
        EXPECT_TRUE(Conn->Get_LastFailure().Message.contains(u"NoSuchTable"_qs));
        EXPECT_TRUE(Sink->Events.empty());
    }
}

// A typed getter of a row and the Variant conversion it stands for.
struct TRowGetter {
    const char* name;
    // Reads the cell straight from the typed row; its answer is what is being tested.
    std::function<Variant(const TSqlRow&, int)> row;
    // Gives the expected answer from the Variant of the same cell. It is asked only for cells that
    // aren't Null, so the IsNull entry can simply answer false.
    std::function<Variant(const Variant&)> cell;
    // The expected answer for a Null cell, stated outright instead of being taken from the
    // Variant's conversion.
    Variant ofNull;
};

// The answer, or nullopt when it raised EVariantError.
inline std::optional<Variant> Answer(const std::function<Variant()>& get) {
    // Both sides of the comparison go through here, so a conversion that raises for the Variant
    // must raise for the typed row too: nullopt equals only nullopt. Another kind of exception is
    // let through and fails the test.
    try {
        return get();
    } catch (const EVariantError&) {
        return std::nullopt;
    }
}

TEST_P(TDataConnSuite, TypedRowAnswersWhatItsVariantAnswers) {
    const QString login = u"insert into LLoginLog(IID,UserName,[Online],HResult) values (%1,%2,%3,%4);"_qs;
    const QString value = u"insert into DbValue(IID,FdName,IIDValue,NumValue,StrValue,ModifiedTime,CurrValue) "
                          "values (%1,%2,%3,%4,%5,%6,%7);"_qs;
    // The rows R1 and R2 are written to both tables under the same name, so the join below gives
    // one line of values and one of Nulls (apart from the name) over the different column types.
    ASSERT_EQ(Conn->ExecuteBatchSql(JoinSqls({
                  value.arg(G(CreateRandomGUID()), S(u"R1"_qs), G(CreateRandomGUID()), u"2.5"_qs, S(u"3.75"_qs),
                            u"#2024-03-05 07:08:09#"_qs, u"1.23456"_qs),
                  login.arg(G(CreateRandomGUID()), S(u"R1"_qs), u"True"_qs, u"7"_qs),
                  // A row of Nulls.
                  value.arg(G(CreateRandomGUID()), S(u"R2"_qs), u"Null"_qs, u"Null"_qs, u"Null"_qs, u"Null"_qs,
                            u"Null"_qs),
                  login.arg(G(CreateRandomGUID()), S(u"R2"_qs), u"Null"_qs, u"Null"_qs),
              })),
              S_OK);
    // GUID, date, amount (rounded to 4 decimals), yes/no, integer, real, text, a number as text
    // and an expression.
    const QString readSql =
        u"select v.IIDValue,v.ModifiedTime,v.CurrValue,l.[Online],l.HResult,v.NumValue,v.FdName,v.StrValue,"
        "v.CurrValue*2 From DbValue v inner join LLoginLog l on l.UserName=v.FdName "
        "Where v.FdName like 'R%' order by v.FdName;"_qs;
    // The Variant read comes first and serves as the reference. The typed read runs the same
    // statement, and its fixed order lets row n be compared with cells[n].
    QList<QList<Variant>> cells;
    ASSERT_EQ(Conn->ExecuteQuerySql(u"T"_qs, QString(), nullptr,
                                    [&](const QList<Variant>& values, int) { cells << values; }, readSql),
              S_OK);
    ASSERT_EQ(cells.size(), 2);
    ASSERT_EQ(cells[0].size(), 9);
    // 1.23456 is kept as 1.2346, which is 12346 when counted in ten-thousandths.
    EXPECT_EQ(cells[0][2], Variant(Currency::FromRaw(12346)));
    EXPECT_EQ(cells[0][3], Variant(true));

    const TRowGetter getters[] = {
        {"ToInt", [](const TSqlRow& r, int c) { return Variant(r.ToInt(c)); },
         [](const Variant& v) { return Variant(v.ToInt()); }, Variant(0)},
        {"ToDouble", [](const TSqlRow& r, int c) { return Variant(r.ToDouble(c)); },
         [](const Variant& v) { return Variant(v.ToDouble()); }, Variant(0.0)},
        {"ToCurrency", [](const TSqlRow& r, int c) { return Variant(r.ToCurrency(c)); },
         [](const Variant& v) { return Variant(v.ToCurrency()); }, Variant(Currency())},
        {"ToDateTime", [](const TSqlRow& r, int c) { return Variant(r.ToDateTime(c)); },
         [](const Variant& v) { return Variant(v.ToDateTime()); }, Variant(TDateTime())},
        {"ToBool", [](const TSqlRow& r, int c) { return Variant(r.ToBool(c)); },
         [](const Variant& v) { return Variant(v.ToBool()); }, Variant(false)},
        {"ToGUID", [](const TSqlRow& r, int c) { return Variant(r.ToGUID(c)); },
         [](const Variant& v) { return Variant(v.ToGUID()); }, Variant(GUID_NULL)},
        {"ToString", [](const TSqlRow& r, int c) { return Variant(r.ToString(c)); },
         [](const Variant& v) { return Variant(v.ToString()); }, Variant(QString())},
        {"IsNull", [](const TSqlRow& r, int c) { return Variant(r.IsNull(c)); },
         [](const Variant&) { return Variant(false); }, Variant(true)},
    };
    int rows = 0;
    ASSERT_EQ(Conn->ExecuteRowQuerySql(
                  u"T"_qs, QString(), nullptr,
                  [&](const TSqlRow& row, int n) {
                      ++rows;
                      // A fatal assertion inside the lambda leaves only the lambda, so a wrong
                      // column count skips that row's cells, keeps the loop from running past
                      // cells[n], and still marks the test as failed.
                      ASSERT_EQ(row.ColumnCount(), cells[n].size());
                      for (int c = 0; c < row.ColumnCount(); ++c) {
                          const Variant& cell = cells[n][c];
                          EXPECT_EQ(row.Value(c), cell) << "row " << n << " column " << c;
                          for (const TRowGetter& getter : getters) {
                              const std::optional<Variant> expected =
                                  cell.IsNull() ? getter.ofNull : Answer([&] { return getter.cell(cell); });
                              EXPECT_EQ(Answer([&] { return getter.row(row, c); }), expected)
                                  << getter.name << " row " << n << " column " << c;
                          }
                      }
                  },
                  readSql),
              S_OK);
    // Without this a typed read that called back for no row would pass, as the comparisons sit
    // inside the callback.
    EXPECT_EQ(rows, 2);
}

// The cause of the last operation's failure, as a message that reports a failed write shows
// it: SQLite's code (on a hosted book read out of the server's text) and the raw text.
struct TCauseCase {
    const char* name;
    std::function<HRESULT(ISqlDataConn*)> run;
    bool write;
    // Compared with the low byte of the failure's code, because SQLite's extended codes keep the
    // primary code there: 2067 is 0x813, and its low byte 0x13 is 19, a constraint violation.
    int primaryCode; // SQLite's primary result code
    QString phrase;
    // A piece of the raw text that must turn up in the details, which shows that the original
    // message wasn't lost behind the Chinese phrase.
    QString inText;
};

TEST_P(TDataConnSuite, AFailureKeepsItsCauseUntilTheNextOperation) {
    const QString iid = G(CreateRandomGUID());
    // The IID is fixed, unlike in Insert, so running this statement a second time violates the
    // key.
    const QString twice = QStringLiteral("insert into DbValue(IID,FdName) values (%1,'twice');").arg(iid);
    const QString constraint = u"写入的数据违反帐套的约束(例如记录重复)"_qs;
    const TCauseCase cases[] = {
        {"a batch storing a key twice", [&](ISqlDataConn* c) { return c->ExecuteBatchSql(JoinSqls({twice, twice})); },
         true, 19, constraint, u"UNIQUE"_qs},
        {"a statement storing a key that is there",
         [&](ISqlDataConn* c) {
             int affected = 0;
             // The result of the first insert is ignored: whether it stores the row or finds it
             // there, the key exists when the second one runs, and that one must fail.
             c->ExecuteEffectSql(twice, affected);
             return c->ExecuteEffectSql(twice, affected);
         },
         true, 19, constraint, u"UNIQUE"_qs},
        {"a read of an unknown table",
         [](ISqlDataConn* c) {
             Variant v;
             try {
                 // This call reports a failure by raising, so it is turned into E_FAIL to let the
                 // loop check the cases alike. Another type of exception would not be caught here.
                 c->ExecuteOneValueSql(u"select X From NoSuchTable;"_qs, v);
             } catch (const ESqlError&) {
                 return E_FAIL;
             }
             return S_OK;
         },
         false, 1, u"帐套执行语句出错"_qs, u"NoSuchTable"_qs},
    };
    for (const TCauseCase& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.run(Conn.get()), E_FAIL);
        // A hosted book's server names the cause of a failed result as a local book does.
        const TDataConnFailure failure = Conn->Get_LastFailure();
        EXPECT_EQ(failure.Origin, TDataConnFailure::TOrigin::Database);
        EXPECT_EQ(failure.Code & 0xff, row.primaryCode) << failure.Message.toStdString();
        // Has to come before the call to Rows below, since the connection holds only the last
        // operation's failure and a successful read clears it.
        const auto [text, details] = SplitDetails(WithFailureCause(u"写入失败"_qs, Conn.get()));
        EXPECT_EQ(text, u"写入失败\n原因: "_qs + row.phrase);
        EXPECT_TRUE(details.startsWith(u"详情: SQLite error "_qs) && details.contains(row.inText))
            << details.toStdString();
        // The next operation that goes well has no cause.
        EXPECT_GE(Rows(u"twice"_qs), 0);
        EXPECT_FALSE(Conn->Get_LastFailure().Failed());
        EXPECT_EQ(WithFailureCause(u"写入失败"_qs, Conn.get()), u"写入失败"_qs);
    }
    EXPECT_TRUE(Sink->Events.empty());
}

TEST_P(TDataConnSuite, SqlMakerIsMadeOnceAndSpeaksJet) {
    // The maker is asked for twice and compared, so callers may count on getting the same object
    // from a connection.
    const Ref<ISqlMaker> maker = Conn->Get_SqlMaker();
    ASSERT_TRUE(maker);
    EXPECT_EQ(Conn->Get_SqlMaker(), maker);
    // The suite writes its GUIDs with G, so the connection's own maker must spell them the same
    // way.
    EXPECT_EQ(maker->GUIDToSql(KvProgConst().AccountBook_TypeIID), G(KvProgConst().AccountBook_TypeIID));
    EXPECT_FALSE(Conn->Get_Locked());
    EXPECT_EQ(Conn->Get_UNC(), Under.UNC);
}

} // namespace kv::test
