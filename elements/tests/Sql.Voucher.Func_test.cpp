// Serial numbers on a fresh book: the next free voucher number by month (gaps, two-digit
// numbers, the voucher's own number, months apart, after 999), the duplicate test by status,
// and the base-data proposals with and without a prefix.
#include "elements/Sql.Voucher.Func.h"

#include "TestBook.h"
#include "core/DateUtils.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Checks number proposals and the duplicate test against real tables in an in-memory book. The
// fixture's tests store rows through Add or AddRange and then ask Func, which works on the same
// connection, so the rows must be in place before the question. Own and Other are two fixed
// voucher ids: a row stored under one is a foreign voucher to a question asked for the other, and
// the voucher's own row when both ids match.
constexpr TGUID Own = TGUID::FromLiteral("{00000000-0000-0000-0000-0000000000AA}");
constexpr TGUID Other = TGUID::FromLiteral("{00000000-0000-0000-0000-0000000000BB}");

struct TSnRow {
    QString SN;
    int Status = 0;
    // Evaluated anew for each row that names no id, so the rows of one list do not share a key.
    TGUID IID = CreateRandomGUID();
};

class TSerialNumbers : public testing::Test {
protected:
    // VrDate is July 2015 for all rows, whatever month the number names. The expected results
    // therefore rest on the number's text: 201506-001 is dated July here and still must not count
    // for July.
    void Add(const QList<TSnRow>& rows) {
        if (rows.isEmpty()) return;
        QStringList batch;
        for (const TSnRow& row : rows)
            batch << Format(
                u"insert into V_Order(IID,Status,SN,VrDate) values (%s,%d,%s,#2015-07-05 00:00:00#);",
                {G(row.IID), row.Status, S(row.SN)});
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_EQ(Conn->ExecuteBatchSql(JoinSqls(batch)), S_OK);
    }
    // Rows First .. Last of the prefix, three-digit numbers.
    void AddRange(const QString& prefix, int first, int last) {
        QList<TSnRow> rows;
        for (int n = first; n <= last; ++n)
            rows << TSnRow{Format(u"%s-%.3d", {prefix, n})};
        Add(rows);
    }

    // The order of these three members matters: Conn comes from Book and Func takes Conn, and
    // members are initialised as declared. GoogleTest builds a new fixture per test, so no rows
    // carry over.
    Ref<TTestBook> Book = TTestBook::Open(u":memory:"_qs);
    Ref<ISqlDataConn> Conn = Book->Get_SqlDataConn();
    TDBVoucherFunc Func{OrderTable, Conn};
};

} // namespace

TEST_F(TSerialNumbers, NextFreeNumberOfTheMonth) {
    const TDateTime july = EncodeDate(2015, 7, 20);
    // Two cases together pin the rule for gaps: 005 alone gives 001, not 006, while 001 and 003
    // give 004, not 002. Neither "highest plus one" nor "first gap" meets both.
    const struct {
        const char* name;
        QList<TSnRow> rows;
        TDateTime date;
        TGUID voucher;
        QString expected;
    } cases[] = {
        {"empty table", {}, july, Other, u"201507-001"_qs},
        {"two in a row", {{u"201507-001"_qs}, {u"201507-002"_qs}}, july, Other, u"201507-003"_qs},
        {"a two-digit and a three-digit number",
         {{u"201507-01"_qs}, {u"201507-002"_qs}},
         july,
         Other,
         u"201507-003"_qs},
        {"a two-digit number is taken", {{u"201507-01"_qs}}, july, Other, u"201507-002"_qs},
        {"only a later number: the lowest free", {{u"201507-005"_qs}}, july, Other, u"201507-001"_qs},
        {"a gap below the count is skipped",
         {{u"201507-001"_qs}, {u"201507-003"_qs}},
         july,
         Other,
         u"201507-004"_qs},
        {"a voided voucher keeps its number", {{u"201507-001"_qs, -5}}, july, Other, u"201507-002"_qs},
        {"the voucher's own number comes back", {{u"201507-001"_qs, 0, Own}}, july, Own, u"201507-001"_qs},
        {"a typed number that is no sequence", {{u"201507-ABC"_qs}}, july, Other, u"201507-001"_qs},
        {"the month before does not count",
         {{u"201506-001"_qs}, {u"201506-002"_qs}},
         july,
         Other,
         u"201507-001"_qs},
        {"last day of the month",
         {{u"201507-001"_qs}, {u"201508-001"_qs}},
         EncodeDateTime(2015, 7, 31, 23, 59, 59, 0),
         Other,
         u"201507-002"_qs},
        {"first day of the next month",
         {{u"201507-001"_qs}, {u"201507-002"_qs}},
         EncodeDate(2015, 8, 1),
         Other,
         u"201508-001"_qs},
        {"across the year", {{u"201512-001"_qs}}, EncodeDate(2016, 1, 1), Other, u"201601-001"_qs},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The cases share one book, so the rows of the case before must go first.
        Conn->ExecuteBatchSql(u"delete From V_Order;"_qs);
        Add(row.rows);
        EXPECT_EQ(Func.CreateAutSN(row.voucher, row.date), row.expected);
    }
}

TEST_F(TSerialNumbers, AfterNineHundredNinetyNineTheSequenceGrowsAFourthDigit) {
    AddRange(u"201507"_qs, 1, 999);
    const TDateTime july = EncodeDate(2015, 7, 31);
    EXPECT_EQ(Func.CreateAutSN(Other, july), u"201507-1000"_qs);
    // As text, 201507-1000 sorts before 201507-999. A highest number found by text order would
    // still be 999 and 1000 would be proposed again; 1001 shows that the number's value decides.
    Add({{u"201507-1000"_qs}});
    EXPECT_EQ(Func.CreateAutSN(Other, july), u"201507-1001"_qs);
    // 1001 was proposed just above but not stored: a proposal reserves nothing.
    EXPECT_FALSE(Func.QueryIsSnDuplited(u"201507-1001"_qs, Other));
    EXPECT_TRUE(Func.QueryIsSnDuplited(u"201507-1000"_qs, Other));
}

TEST_F(TSerialNumbers, NewNumbersAreOfTheComputersMonth) {
    const QString prefix = FormatDateTime(u"yyyymm", Date());
    AddRange(prefix, 1, 2);
    EXPECT_EQ(Func.CreateNewAutSN(), prefix + u"-003"_qs);
    EXPECT_EQ(Func.CreateAutSN(Other), prefix + u"-003"_qs);
}

TEST_F(TSerialNumbers, DuplicateOnlyWithAnotherVoucherThatIsNotVoided) {
    // The sign does not decide: -1, -3 and -4 block like 0 and 1, and only -2, -5 and -6 release
    // the number. A proposal differs, as there a row of status -5 still keeps its number taken.
    const struct {
        int status;
        bool blocks;
    } statuses[] = {{0, true},  {-3, true},  {-4, true},  {1, true},
                    {-1, true}, {-2, false}, {-5, false}, {-6, false}};
    for (const auto& row : statuses) {
        SCOPED_TRACE(row.status);
        Conn->ExecuteBatchSql(u"delete From V_Order;"_qs);
        Add({{u"201507-001"_qs, row.status, Other}});
        EXPECT_EQ(Func.QueryIsSnDuplited(u"201507-001"_qs, Own), row.blocks);
        EXPECT_FALSE(Func.QueryIsSnDuplited(u"201507-001"_qs, Other)) << "the voucher itself";
        EXPECT_FALSE(Func.QueryIsSnDuplited(u"201507-002"_qs, Own));
    }
    // Set raw between single quotes, this text would end the literal after x and add 'a'='a', a
    // condition true for any row.
    EXPECT_FALSE(Func.QueryIsSnDuplited(u"x' or 'a'='a"_qs, Own)) << "the number is quoted";
}

TEST(TDbBaseElementFunc, NumbersWithAndWithoutPrefix) {
    const Ref<TTestBook> book = TTestBook::Open(u":memory:"_qs);
    const Ref<ISqlDataConn> conn = book->Get_SqlDataConn();
    // The column comes first, then the table.
    TDbBaseElementFunc func{u"SerialCode"_qs, u"EWare"_qs, conn};
    // Asked before any insert: the plain number starts at 0001, a prefixed one at 1 without
    // padding.
    EXPECT_EQ(func.CreateNumberSN(), u"0001"_qs);
    EXPECT_EQ(func.CreateSN(u"WX"_qs, 2), u"WX-1"_qs);

    QStringList batch;
    for (const QString& code : {u"A01"_qs, u"A02"_qs, u"A.3"_qs, u"a-4"_qs, u"B01"_qs, u"O'B1"_qs})
        batch << Format(u"insert into EWare(IID,SerialCode,WareName) values (%s,%s,%s);",
                        {G(CreateRandomGUID()), S(code), S(code)});
    ASSERT_EQ(conn->ExecuteBatchSql(JoinSqls(batch)), S_OK);
    // Six rows make the plain number 0007. Prefix A gives 5 only if a-4 is matched too, so case is
    // ignored; without that row the result would be 4. The separator in the stored codes does not
    // matter, and the style picks only the one in the proposal.
    const struct {
        const char* name;
        QString prefix;
        int style;
        QString expected;
    } cases[] = {
        {"style 0", u"A"_qs, 0, u"A.5"_qs},           {"style 1", u"A"_qs, 1, u"A5"_qs},
        {"style 2", u"A"_qs, 2, u"A-5"_qs},           {"style 3: the plain number", u"A"_qs, 3, u"0007"_qs},
        {"negative style", u"A"_qs, -1, u"0007"_qs},  {"empty prefix", QString(), 1, u"0007"_qs},
        {"no matching row", u"WX"_qs, 2, u"WX-1"_qs}, {"prefix with a quote", u"O'B"_qs, 1, u"O'B2"_qs},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(func.CreateSN(row.prefix, row.style), row.expected);
    }
}
