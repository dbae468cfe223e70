// The Jet dialect's literals: every form as its exact text.
#include "accountbook/AdoConn.Access.h"

#include "core/uCommFunc.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

// Runs one table of cases against the maker, called through its ISqlMaker interface. Each actual
// text is produced while the table is being built, so the loop after it only compares finished
// strings.
struct TLiteralCase {
    const char* name;
    QString actual;
    QString expected;
};

} // namespace

TEST(TJetSqlMaker, LiteralsAndFunctionsHaveTheirExactTexts) {
    Ref<ISqlMaker> maker = MakeRef<TJetSqlMaker>();
    // Written in lower case while the expected text is upper case, so the GUID row also pins the
    // letter case.
    constexpr TGUID g = TGUID::FromLiteral("{fe1eac36-498f-4f8c-bf06-47a5d6746e51}");
    // Month, day, hour, minute and second are all single digits, which shows the zero padding:
    // 7:08:09 must come out as 07:08:09.
    const TDateTime morning = EncodeDateTime(2024, 3, 5, 7, 8, 9, 0);
    // Later than morning, so the two can be passed to BetweenSql in either order; the earlier one
    // must come first in the text both times. The upper end 15:04:05 becomes 15:04:05.999, which
    // takes in times stored within that last second.
    const TDateTime afternoon = EncodeDateTime(2024, 12, 31, 15, 4, 5, 0);
    // Raw currency counts ten-thousandths: 12345675000 is 1234567.5, and -1 is -0.0001. In the row
    // with quotes side by side, the three quotes of 'a'' double to six and the enclosing pair
    // makes eight. JoinSqls skips the empty statement and ends each of the others with \r\r\n,
    // adding no semicolon to x.
    const TLiteralCase cases[] = {
        {"join", maker->JoinSqls({u"delete From A;"_qs, QString(), u"x"_qs}),
         u"delete From A;\r\r\nx\r\r\n"_qs},
        {"join nothing", maker->JoinSqls({}), QString()},
        {"now", maker->NowFunc(), u"now()"_qs},
        {"true", maker->BoolToSql(true), u"-1"_qs},
        {"false", maker->BoolToSql(false), u"0"_qs},
        {"guid", maker->GUIDToSql(g), u"{guid {FE1EAC36-498F-4F8C-BF06-47A5D6746E51}}"_qs},
        {"empty guid", maker->GUIDToSql(GUID_NULL), u"{guid {00000000-0000-0000-0000-000000000000}}"_qs},
        {"date-time", maker->DateTimeToSql(morning), u"#2024-03-05 07:08:09#"_qs},
        {"24-hour clock", maker->DateTimeToSql(afternoon), u"#2024-12-31 15:04:05#"_qs},
        {"midnight keeps its time", maker->DateTimeToSql(EncodeDate(2024, 3, 5)),
         u"#2024-03-05 00:00:00#"_qs},
        {"milliseconds kept, as the book stores them", maker->DateTimeToSql(EncodeDateTime(2024, 3, 5, 23, 59, 59, 998)),
         u"#2024-03-05 23:59:59.998#"_qs},
        {"text", maker->StrToSql(u"配件"_qs), u"'配件'"_qs},
        {"quote doubled", maker->StrToSql(u"it's"_qs), u"'it''s'"_qs},
        {"quotes at the ends and side by side", maker->StrToSql(u"'a''"_qs), u"'''a'''''"_qs},
        {"empty text", maker->StrToSql(QString()), u"''"_qs},
        {"lowest integer", maker->IntToSql(INT32_MIN), u"-2147483648"_qs},
        {"highest unsigned", maker->UIntToSql(UINT32_MAX), u"4294967295"_qs},
        {"amount without separators", maker->CurrToSql(Currency::FromRaw(12345675000)), u"1234567.5"_qs},
        {"smallest amount", maker->CurrToSql(Currency::FromRaw(-1)), u"-0.0001"_qs},
        {"whole amount", maker->CurrToSql(Currency(12)), u"12"_qs},
        {"zero amount", maker->CurrToSql(Currency()), u"0"_qs},
        {"no bytes", maker->BytesToSql(QByteArray()), u"0x"_qs},
        {"bytes", maker->BytesToSql(QByteArray("\x01\xab", 2)), u"0x01AB"_qs},
        {"between", maker->BetweenSql(u"VrDate"_qs, {morning, afternoon}),
         u" VrDate between #2024-03-05 07:08:09# and #2024-12-31 15:04:05.999#"_qs},
        {"between, later end first", maker->BetweenSql(u"VrDate"_qs, {afternoon, morning}),
         u" VrDate between #2024-03-05 07:08:09# and #2024-12-31 15:04:05.999#"_qs},
        {"between equal ends", maker->BetweenSql(u"YM"_qs, {morning, morning}),
         u" YM between #2024-03-05 07:08:09# and #2024-03-05 07:08:09.999#"_qs},
        {"month range", maker->BetweenSql(u"YM"_qs, MonthBetweenAnd(2024, 2)),
         u" YM between #2024-02-01 00:00:00# and #2024-02-29 23:59:59.999#"_qs},
        {"iif", maker->IIFSql(u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs), u"IIF(a=b,c,d)"_qs},
    };
    for (const TLiteralCase& row : cases) {
        // Adds the case name to a failure message, since all rows fail at the same source line.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.actual, row.expected);
    }
}
