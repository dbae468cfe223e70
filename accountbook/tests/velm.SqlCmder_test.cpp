// The typed query records over a scripted connection: what each reader sends, how it
// converts the answer, and how a missing row differs from a failure.
#include "accountbook/velm.SqlCmder.h"

#include "TestConn.h"

#include <QHash>

#include <gtest/gtest.h>

#include <optional>

using namespace kv;

namespace {

using TRows = QList<QList<Variant>>;

// Answers each SQL text with its scripted rows (none when not scripted), fails the texts
// marked failing, and records every text it receives.
class TFakeSqlDataConn : public test::TTestConn {
public:
    // The key is the exact SQL text, so a text that differs by one blank or semicolon finds no
    // entry and reads as a query without rows, not as an error.
    QHash<QString, TRows> Rows;
    QStringList Failing;
    // The index is compared before the row is handed over: with 1, row 0 is delivered and the read
    // then answers S_FALSE. -1 equals no index, and a number not below the row count has no effect
    // either.
    int StopAfterRows = -1; // a query read ends as stopped by the user after that many rows
    QStringList Received;
    QString LastTaskName, LastCntSql;
    IProgressTaskCallback* LastTaskCB = nullptr;

    HRESULT ExecuteQuerySql(const QString& TaskName, const QString& CntSql, IProgressTaskCallback* pTaskCB,
                            const TArrayToElementFunc& StepP, const QString& ReadSql) override {
        LastTaskName = TaskName;
        LastCntSql = CntSql;
        LastTaskCB = pTaskCB;
        // Recorded ahead of the failure check, so a text that fails still counts as sent.
        Received << ReadSql;
        if (Failing.contains(ReadSql)) return E_FAIL;
        const TRows rows = Rows.value(ReadSql);
        try {
            for (int i = 0; i < rows.size(); ++i) {
                if (i == StopAfterRows) return S_FALSE;
                StepP(rows[i], i);
            }
        } catch (const Exception&) {
            // This also catches what StepP raises, so a row function that throws an Exception
            // makes the whole read answer E_FAIL.
            return E_FAIL;
        }
        return S_OK;
    }
    // False stands for no row here. A failing text is not turned into false: the exception of
    // FirstRow passes through to the caller.
    bool ExecuteColArrySql(const QString& SqlStr, QList<Variant>& Values) override {
        Values = FirstRow(SqlStr).value_or(QList<Variant>());
        return !Values.isEmpty();
    }
    // Wraps the raising form below and turns its exception into E_FAIL. A missing row and a stored
    // Null both come out as S_FALSE, so this answer cannot tell them apart.
    HRESULT ExecuteValueSql(const QString& SqlStr, Variant& V) override {
        try {
            ExecuteOneValueSql(SqlStr, V);
        } catch (const Exception&) {
            // The raising form throws before it assigns V, so without this the caller would still
            // hold the value of an earlier read.
            V = Variant::Null();
            return E_FAIL;
        }
        return V.IsNull() ? S_FALSE : S_OK;
    }
    void ExecuteOneValueSql(const QString& SqlStr, Variant& V) override {
        std::optional<QList<Variant>> row = FirstRow(SqlStr);
        // The default passed to value() covers a scripted row without columns, which reads as Null
        // like a missing row.
        V = row ? row->value(0, Variant::Null()) : Variant::Null();
    }

private:
    // Keeps the two outcomes apart for the single-row reads: an exception for a text marked
    // failing, nullopt for one that has no rows. The failure check comes first, so a text that is
    // both scripted and failing fails.
    std::optional<QList<Variant>> FirstRow(const QString& sql) {
        Received << sql;
        if (Failing.contains(sql)) throw Exception(u"no such table: X"_qs);
        const TRows rows = Rows.value(sql);
        if (rows.isEmpty()) return std::nullopt;
        return rows.first();
    }
};

constexpr TGUID G = TGUID::FromLiteral("{FE1EAC36-498F-4F8C-BF06-47A5D6746E51}");
const QString Sql = u"select V From T Where IID=1;"_qs;

// Var is built from Conn, and members are initialised in the order of their declaration, so Conn
// has to stay above Var.
struct TSqlCmderTest : ::testing::Test {
    Ref<TFakeSqlDataConn> Conn = MakeRef<TFakeSqlDataConn>();
    TSqlVar Var{Conn, Sql};

    // insert() replaces the rows stored under the same text, so a test can call this repeatedly to
    // change the answer midway.
    void Answer(const TRows& rows) { Conn->Rows.insert(Sql, rows); }
};

} // namespace

TEST_F(TSqlCmderTest, ValueReadsConvertTheAnswer) {
    struct TCase {
        const char* name;
        std::optional<Variant> answer; // none: no row
        int asInt;
        Currency asMoney;
        double asDate;
        TGUID asGUID;
    };
    const Currency def = Currency(7);
    // The default 7 stands in for a missing row or Null alone; text that does not convert gives 0.
    // Raw amounts count ten-thousandths, so 25000 is 2.5 and 123456 is 12.3456. Dates count days
    // from 1899-12-30, which makes 2024-03-05 day 45356. The double 2.5 reads as the integer 2,
    // while the text "2.5" reads as 0.
    const TCase cases[] = {
        {"no row gives the defaults", std::nullopt, 7, def, 7, GUID_NULL},
        {"Null gives the defaults", Variant::Null(), 7, def, 7, GUID_NULL},
        {"integer", Variant(42), 42, Currency(42), 42, GUID_NULL},
        {"double", Variant(2.5), 2, Currency::FromRaw(25000), 2.5, GUID_NULL},
        {"amount", Variant(Currency::FromRaw(123456)), 12, Currency::FromRaw(123456), 12.3456, GUID_NULL},
        {"date", Variant(EncodeDate(2024, 3, 5)), 45356, Currency(45356), 45356, GUID_NULL},
        {"number text", Variant(u"12"_qs), 12, Currency(12), 12, GUID_NULL},
        {"decimal text is no integer", Variant(u"2.5"_qs), 0, Currency::FromRaw(25000), 2.5, GUID_NULL},
        {"date text", Variant(u"2024-03-05"_qs), 0, Currency(), 45356, GUID_NULL},
        {"other text gives 0", Variant(u"abc"_qs), 0, Currency(), 0, GUID_NULL},
        {"GUID text", Variant(u"{fe1eac36-498f-4f8c-bf06-47a5d6746e51}"_qs), 0, Currency(), 0, G},
        {"GUID", Variant(G), 0, Currency(), 0, G},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        Answer(row.answer ? TRows{{*row.answer}} : TRows{});
        // The connection is shared by all cases, so the list is emptied to make the count of four
        // below hold per case.
        Conn->Received.clear();
        EXPECT_EQ(Var.Query_IntValue(7), row.asInt);
        EXPECT_EQ(Var.Query_MoneyValue(def), row.asMoney);
        EXPECT_EQ(Var.Query_DateTimeValue(TDateTime(7)), TDateTime(row.asDate));
        EXPECT_EQ(Var.Query_GUIDValue(), row.asGUID);
        // The variable keeps the raw answer, not the converted value or the default: after a
        // missing row it is Null although the reads returned 7.
        EXPECT_EQ(Var.FValue, row.answer.value_or(Variant::Null()));
        // Four reads send the text four times; none of them reuses the value fetched by the one
        // before.
        EXPECT_EQ(Conn->Received, QStringList(4, Sql));
    }
}

TEST_F(TSqlCmderTest, TextsOfSixCharactersOrFewerAreNeverSent) {
    // Leaves 42 in FValue first, so that the Null expected after the refused text proves a reset
    // and not merely an untouched start value.
    Answer({{Variant(42)}});
    Var.Query_IntValue();
    ASSERT_EQ(Var.FValue, Variant(42));

    Var.SqlStr = u"select"_qs;
    EXPECT_FALSE(Var.IsValidSql());
    EXPECT_EQ(Var.Query_IntValue(5), 5);
    EXPECT_TRUE(Var.FValue.IsNull());
    EXPECT_EQ(Var.Query_MoneyValue(Currency(5)), Currency(5));
    EXPECT_EQ(Var.Query_DateTimeValue(TDateTime(5)), TDateTime(5));
    EXPECT_EQ(Var.Query_GUIDValue(), GUID_NULL);
    // The one entry comes from the first read with the valid text; the four reads of "select"
    // added nothing.
    EXPECT_EQ(Conn->Received, QStringList{Sql});

    // Seven characters with the trailing blank, which is therefore counted and not trimmed off.
    // The limit concerns length alone, not whether the text is a usable statement.
    Var.SqlStr = u"select "_qs;
    EXPECT_TRUE(Var.IsValidSql());
}

TEST_F(TSqlCmderTest, AFailedValueReadRaisesWhereNoRowAnswersTheDefault) {
    Conn->Failing << Sql;
    // Rows are scripted as well, so the exceptions below come from the failure and not from an
    // empty answer.
    Answer({{Variant(42)}});
    EXPECT_THROW(Var.Query_IntValue(7), Exception);
    EXPECT_TRUE(Var.FValue.IsNull());
    EXPECT_THROW(Var.Query_MoneyValue(), Exception);
    EXPECT_THROW(Var.Query_DateTimeValue(), Exception);
    EXPECT_THROW(Var.Query_GUIDValue(), Exception);
}

TEST_F(TSqlCmderTest, OneRowAnswersByTheRowFunction) {
    QList<Variant> seen;
    auto accept = [&seen](const QList<Variant>& values) {
        seen = values;
        return true;
    };
    // The second row must not reach the function: accept overwrites seen on each call, so a second
    // call would leave the single value 2 there.
    Answer({{Variant(G), Variant(1.5), Variant::Null()}, {Variant(2)}});
    EXPECT_EQ(Var.Query_OneRow(accept), S_OK);
    EXPECT_EQ(seen, (QList<Variant>{Variant(G), Variant(1.5), Variant::Null()}));
    // A row the function turns down answers S_FALSE, the same as no row at all.
    EXPECT_EQ(Var.Query_OneRow([](const QList<Variant>&) { return false; }), S_FALSE);

    Answer({});
    seen.clear();
    EXPECT_EQ(Var.Query_OneRow(accept), S_FALSE);
    // Still empty, which shows that accept is not called when there is no row.
    EXPECT_TRUE(seen.isEmpty());

    Conn->Failing << Sql;
    EXPECT_THROW(Var.Query_OneRow(accept), Exception);
}

TEST_F(TSqlCmderTest, ReaderHandsOverItsQueryAndEveryRowInOrder) {
    Answer({{Variant(1)}, {Variant(2)}, {Variant(3)}});
    Ref<IProgressTaskCallback> noCallback;
    QList<int> numbers;
    QList<Variant> firsts;
    TSqlReader reader{u"读取单据"_qs,
                      noCallback,
                      u"select Count(1) From T;"_qs,
                      Sql,
                      Conn,
                      [&](const QList<Variant>& values, int n) {
                          numbers << n;
                          firsts << values.value(0);
                      }};
    EXPECT_EQ(reader.Execute(), S_OK);
    EXPECT_EQ(numbers, (QList<int>{0, 1, 2}));
    EXPECT_EQ(firsts, (QList<Variant>{Variant(1), Variant(2), Variant(3)}));
    EXPECT_EQ(Conn->LastTaskName, u"读取单据"_qs);
    EXPECT_EQ(Conn->LastCntSql, u"select Count(1) From T;"_qs);
    // The count text is handed to the connection as an argument; the reader does not send it as a
    // query of its own.
    EXPECT_EQ(Conn->Received, QStringList{Sql});

    Conn->StopAfterRows = 1;
    EXPECT_EQ(reader.Execute(), S_FALSE);
    // StopAfterRows is still 1 here, but the connection checks for failure before it walks the
    // rows, so E_FAIL wins over S_FALSE.
    Conn->Failing << Sql;
    EXPECT_EQ(reader.Execute(), E_FAIL);
}

TEST_F(TSqlCmderTest, MoneyColumnReadsEveryRowOrRaises) {
    Answer({{Variant(Currency::FromRaw(15000))}, {Variant::Null()}, {Variant(u"2.25"_qs)}, {Variant(3)}});
    // Null becomes a zero amount and keeps its place, so the column has as many entries as the
    // query has rows. Raw 15000 is 1.5, and the text "2.25" becomes raw 22500.
    EXPECT_EQ(Var.Query_ArryMoneyValue(),
              (QList<Currency>{Currency::FromRaw(15000), Currency(), Currency::FromRaw(22500), Currency(3)}));
    EXPECT_TRUE(Conn->LastTaskName.isEmpty());
    EXPECT_TRUE(Conn->LastCntSql.isEmpty());
    EXPECT_EQ(Conn->LastTaskCB, nullptr);

    // A read that does not end by itself is no column: stopped, it ends the command silently;
    // failed, it says why, never an empty column that a figure would read as no rows.
    Conn->StopAfterRows = 2;
    EXPECT_THROW(Var.Query_ArryMoneyValue(), EAbort);
    Conn->StopAfterRows = -1;
    Conn->Failing << Sql;
    try {
        Var.Query_ArryMoneyValue();
        ADD_FAILURE() << "a failed read raises";
    } catch (const EAbort&) {
        ADD_FAILURE() << "a failed read is no stop";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith(u"读取帐套数据失败"_qs)) << e.Message().toStdString();
    }
}

TEST_F(TSqlCmderTest, StrsFillReplacesTheListWithTheFirstColumn) {
    QStringList names{u"old"_qs};
    Answer({{Variant(u"Administrator"_qs), Variant(1)}, {Variant::Null()}, {Variant(u"张三"_qs)}});
    EXPECT_EQ(Var.StrsFill(names), S_OK);
    // A Null name stays in the list as an empty string, and the second column is ignored.
    EXPECT_EQ(names, (QStringList{u"Administrator"_qs, QString(), u"张三"_qs}));

    Answer({});
    EXPECT_EQ(Var.StrsFill(names), S_OK);
    EXPECT_TRUE(names.isEmpty());

    names << u"old"_qs;
    Conn->Failing << Sql;
    EXPECT_EQ(Var.StrsFill(names), E_FAIL);
    // A failure empties the list just as a query without rows does, so a caller has to look at the
    // result to tell the two apart.
    EXPECT_TRUE(names.isEmpty());
}
