// The SQL text builders: every form as its exact text, with the blank-where and
// condition-array rules.
#include "accountbook/velm.SqlMaker.h"

#include "core/Exception.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

// Both texts are finished before the comparison starts; name serves to identify the case in a
// failure message.
struct TBuildCase {
    const char* name;
    QString actual;
    QString expected;
};

// A mismatch is reported and the loop goes on, so one run shows all differing texts. The builders
// run earlier, while the list is being made: an exception from one of them ends the test before
// any case is compared.
void ExpectCases(std::initializer_list<TBuildCase> cases) {
    for (const TBuildCase& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.actual, row.expected);
    }
}

// Already written as the literal that goes into the SQL, braces included; the builders insert it
// unchanged.
const QString G = u"{guid {FE1EAC36-498F-4F8C-BF06-47A5D6746E51}}"_qs;

} // namespace

TEST(TVelmSqlMaker, ConditionsAreTrimmedWrappedAndJoined) {
    using M = TVelmSqlMaker;
    // A condition is trimmed first and dropped if fewer than two characters remain: " x " becomes
    // "x" and goes, "ab" stays. What is left gets its own parentheses even if it already has some,
    // hence the doubled ones in the "or" case. With nothing left the result is an empty text, not
    // "()".
    ExpectCases({
        {"where", M::WhereSql(u"IID"_qs, G), u"IID="_qs + G},
        {"where not equal", M::WhereNoEqulSql(u"IID"_qs, G), u"IID<>"_qs + G},
        {"and", M::buildAndWherSql({u" a=1 "_qs, u"b=2"_qs}), u"(a=1) and (b=2)"_qs},
        {"or", M::buildOrWherSql({u"(status=0)"_qs, u"(Status is Null)"_qs}),
         u"((status=0)) or ((Status is Null))"_qs},
        {"blank and one-character conditions drop",
         M::buildAndWherSql({u"  "_qs, u" x "_qs, QString(), u"ab"_qs}), u"(ab)"_qs},
        {"nothing left", M::buildAndWherSql({u" "_qs, u"1"_qs}), QString()},
        {"empty array", M::buildOrWherSql({}), QString()},
    });
}

TEST(TVelmSqlMaker, SelectFormsHaveTheirExactTexts) {
    using M = TVelmSqlMaker;
    const QStringList conds = {u"a=1"_qs, u"b=2"_qs};
    // Trimmed, these have zero and one character, so the list joins to nothing and the statement
    // must come out without Where.
    const QStringList blanks = {u" "_qs, u"x"_qs};
    // A where given as one text is tested for blank alone, so "x" is kept, while the same "x"
    // inside a list is dropped. The one-row form makes no such test and writes "Where ;" for an
    // empty text, so its caller has to supply a condition. The top-value form leaves two blanks
    // before "order by" when the where is blank; the rows form leaves one. These are exact texts,
    // so a change in spacing or letter case fails here.
    ExpectCases({
        {"count where", M::SelectCntSql(u"T"_qs, u"a=1"_qs), u"select Count(1) From T Where a=1;"_qs},
        {"count conditions", M::SelectCntSql(u"T"_qs, conds),
         u"select Count(1) From T Where (a=1) and (b=2);"_qs},
        {"count all", M::SelectCntSql(u"T"_qs), u"select Count(1) From T;"_qs},
        {"value", M::SelectValueSql(u"StrValue"_qs, u"DbValue"_qs, u"IID="_qs + G),
         u"select StrValue From DbValue Where IID="_qs + G + u";"_qs},
        {"value conditions", M::SelectValueSql(u"F"_qs, u"T"_qs, conds),
         u"select F From T Where (a=1) and (b=2);"_qs},
        {"value, blank where", M::SelectValueSql(u"F"_qs, u"T"_qs, u"  "_qs), u"select F From T;"_qs},
        {"value, conditions all dropped", M::SelectValueSql(u"F"_qs, u"T"_qs, blanks),
         u"select F From T;"_qs},
        {"value, one-character where kept", M::SelectValueSql(u"F"_qs, u"T"_qs, u"x"_qs),
         u"select F From T Where x;"_qs},
        {"one row", M::SelectOneRowSql(u"IID"_qs, u"Audit"_qs, conds),
         u"select top 1 IID From Audit Where (a=1) and (b=2);"_qs},
        {"one row, empty where", M::SelectOneRowSql(u"C"_qs, u"F"_qs, QString()),
         u"select top 1 C From F Where ;"_qs},
        {"top value", M::SelectTop1ValueSql(u"VIID"_qs, u"CFlow"_qs, u"EstablishTime Desc"_qs, u"a=1"_qs),
         u"select top 1 VIID From CFlow Where a=1 order by EstablishTime Desc;"_qs},
        {"top value conditions", M::SelectTop1ValueSql(u"F"_qs, u"T"_qs, u"O"_qs, conds),
         u"select top 1 F From T Where (a=1) and (b=2) order by O;"_qs},
        {"top value, blank where", M::SelectTop1ValueSql(u"F"_qs, u"T"_qs, u"O"_qs, u" "_qs),
         u"select top 1 F From T  order by O;"_qs},
        {"rows", M::SelectRowSql(u"C"_qs, u"T"_qs, u"O"_qs), u"select C From T order by O;"_qs},
        {"rows where", M::SelectRowSql(u"UserName"_qs, u"Audit"_qs, u"UserName asc"_qs, u"x=1"_qs),
         u"select UserName From Audit Where x=1 order by UserName asc;"_qs},
        {"rows, blank where", M::SelectRowSql(u"C"_qs, u"T"_qs, u"O"_qs, QString()),
         u"select C From T order by O;"_qs},
        {"rows conditions", M::SelectRowSql(u"C"_qs, u"T"_qs, u"O"_qs, conds),
         u"select C From T Where (a=1) and (b=2) order by O;"_qs},
        {"group", M::SelectgroupSql(u"F"_qs, u"T"_qs, u"W"_qs, u"G"_qs, u"O"_qs),
         u"select F From T Where W group by G order by O;"_qs},
        {"list", M::SelectListSql(u"EmployeeName"_qs, u"V_MoveWare"_qs, u"W"_qs),
         u"select EmployeeName From V_MoveWare Where W group by EmployeeName;"_qs},
        {"sum per group", M::SelectSumFdgroupSql(u"Sum(Amount)"_qs, u"VrDate"_qs, u"W"_qs, u"T"_qs),
         u"select VrDate,Sum(Amount) From T Where W group by VrDate order by VrDate asc;"_qs},
    });
}

TEST(TVelmSqlMaker, WriteFormsHaveTheirExactTexts) {
    using M = TVelmSqlMaker;
    // Names and values are joined with commas exactly as given: text values must arrive quoted, as
    // 'a' does, and expressions such as now() unquoted. An empty entry keeps its comma, so names
    // and values stay in step. The update goes by the fields, which is why a surplus value "2" is
    // left out.
    ExpectCases({
        {"insert", M::Build_InsertSql(u"LNewLog"_qs, {u"IID"_qs, u"Caption"_qs}, {G, u"'a'"_qs}),
         u"insert into LNewLog(IID,Caption) values ("_qs + G + u",'a');"_qs},
        {"insert keeps empty entries",
         M::Build_InsertSql(u"T"_qs, {u"A"_qs, QString()}, {u"1"_qs, QString()}),
         u"insert into T(A,) values (1,);"_qs},
        {"update", M::Build_updateSql(u"T"_qs, {u"A"_qs, u"B"_qs}, {u"1"_qs, u"now()"_qs}, u"IID=1"_qs),
         u"update T set A=1,B=now() where IID=1;"_qs},
        {"update ignores extra values", M::Build_updateSql(u"T"_qs, {u"A"_qs}, {u"1"_qs, u"2"_qs}, u"W"_qs),
         u"update T set A=1 where W;"_qs},
        {"delete", M::Build_DelSql(u"T"_qs, u"W"_qs), u"delete From T where W;"_qs},
        {"Delete", M::DelSql(u"T"_qs, u"W"_qs), u"Delete From T where W;"_qs},
    });
}

// Pairing fields with values that are not there would write a broken statement.
TEST(TVelmSqlMaker, UpdateWithFewerValuesThanFieldsIsRefused) {
    try {
        // Two fields against one value: B would have nothing to be set to.
        TVelmSqlMaker::Build_updateSql(u"V_WareOut"_qs, {u"A"_qs, u"B"_qs}, {u"1"_qs}, u"W"_qs);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        // The message carries the table name, which tells the reader of an error which statement
        // was refused.
        EXPECT_TRUE(e.Message().contains(u"V_WareOut"_qs));
    }
}

TEST(TVrSqlMaker, StatusFiltersAndVoucherOrder) {
    using M = TVrSqlMaker;
    // The draft filter is status -1, and the filter with drafts is the normal list with -1 added.
    // Passed in a condition list, a filter is wrapped like any other condition. The voucher order
    // is fixed: latest VrDate first and, within one date, latest EstablishTime first. It stays in
    // place when a blank where removes the Where part.
    ExpectCases({
        {"normal", M::SubWhere_NormalStatusVr(), u"status in (0,-3,-4,1)"_qs},
        {"normal with drafts", M::SubWhere_NormalWithDraftStatusVr(), u"status in (0,-3,-4,1,-1)"_qs},
        {"drafts", M::SubWhere_DraftStatusVr(), u"status =-1"_qs},
        {"voucher rows", M::SelectVrRowSql(u"C"_qs, u"V_WareIn"_qs, u"W"_qs),
         u"select C From V_WareIn Where W order by VrDate desc ,EstablishTime desc;"_qs},
        {"voucher rows, conditions",
         M::SelectVrRowSql(u"C"_qs, u"V"_qs, {u"VSourceIID=1"_qs, M::SubWhere_NormalStatusVr()}),
         u"select C From V Where (VSourceIID=1) and (status in (0,-3,-4,1)) order by VrDate desc ,EstablishTime desc;"_qs},
        {"voucher rows, blank", M::SelectVrRowSql(u"C"_qs, u"V"_qs, QString()),
         u"select C From V order by VrDate desc ,EstablishTime desc;"_qs},
    });
}
