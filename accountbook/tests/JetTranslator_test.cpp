// Translation of Jet text to SQLite text, refusals of untranslatable forms, and the batch split.
#include "TestSupport.h"
#include "accountbook/DbError.h"
#include "accountbook/JetTranslator.h"
#include "accountbook/SqliteDb.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kv;

namespace {

struct TTranslationRow {
    const char* name;
    const char* jet;
    // Compared character by character, blanks included. A token that is taken out leaves the
    // blanks around it: "select top 1 UserName" becomes "select", three blanks and "UserName".
    const char* sqlite;
};

} // namespace

// Each row is one rewrite, or one text that must come through untouched. The place of a word
// decides its meaning: True after "=" in a WHERE becomes "<> 0", since a nonzero value counts as
// true, but after "=" in a SET it is the value -1, and as "t.True" it is a column name. One UPDATE
// row holds both uses of "=" side by side.
TEST(TJetTranslator, RewritesJetForms) {
    // TOP moves to a LIMIT at the end of its own SELECT: before the semicolon, before the closing
    // parenthesis of a sub-select, or at the end of the text. With nested tops each number must
    // land at its own level. In UPDATE ... INNER JOIN the second table goes to FROM, and the ON
    // condition is joined to the WHERE by AND, each in its own parentheses so that an OR inside
    // one cannot regroup with the other. SET targets lose their table name, as SQLite takes bare
    // column names there.
    const TTranslationRow rows[] = {
        {"standard SQL unchanged", "select Count(1) From V_Order Where (status in (0,-3,-4,1));",
         "select Count(1) From V_Order Where (status in (0,-3,-4,1));"},
        {"GUID literal upper-cased",
         "update V_Order set Status=1 where IID={guid {0a0b0c0d-0000-0000-0000-00000000000f}};",
         "update V_Order set Status=1 where IID='{0A0B0C0D-0000-0000-0000-00000000000F}';"},
        {"GUID literals of every hex letter in either case, next to other rewritten tokens",
         "insert into t(a,b,c) values ({guid {abcdefAB-cdef-ABCD-efab-cdefABCDEFab}},True,{guid "
         "{FEDCBA98-7654-3210-fedc-ba9876543210}})",
         "insert into t(a,b,c) values ('{ABCDEFAB-CDEF-ABCD-EFAB-CDEFABCDEFAB}',-1,"
         "'{FEDCBA98-7654-3210-FEDC-BA9876543210}')"},
        {"GUID literal with blanks", "select 1 where x={ GUID {00000000-0000-0000-0000-000000000001} }",
         "select 1 where x='{00000000-0000-0000-0000-000000000001}'"},
        {"date literal", "VrDate between #2015-07-01 00:00:00# and #2015-07-31 23:59:59#",
         "VrDate between '2015-07-01 00:00:00' and '2015-07-31 23:59:59'"},
        {"date-only literal completed", "x<=#2015-07-31#", "x<='2015-07-31 00:00:00'"},
        {"literals inside strings untouched",
         "insert into t(a,b) values ('<font color=#008000>now() True</font>','{guid {x}} -- /* ''#''')",
         "insert into t(a,b) values ('<font color=#008000>now() True</font>','{guid {x}} -- /* ''#''')"},
        {"now()", "update LLoginLog set Online=0,LastOnlineTime=now() where IID=1",
         "update LLoginLog set Online=0,LastOnlineTime=jet_now() where IID=1"},
        {"now as column name kept", "select t.now, now from t", "select t.now, now from t"},
        {"= True", "where (pMark = True)", "where (pMark <> 0)"},
        {"money rounded to four decimals", "select round(IIf(IsNull(sum(a)),0,sum(a)),4) from t",
         "select round(IIf(((sum(a)) IS NULL),0,sum(a)),4) from t"},
        {"= False and <> True", "where a=False and b<>True and c <> false", "where a=0 and b=0 and c <> 0"},
        {"parenthesised =True", "WHERE (((RWareIn_ByIn.pMark)=True))", "WHERE (((RWareIn_ByIn.pMark)<>0))"},
        {"True on the left", "where True = pMark", "where 0 <> pMark"},
        {"lone True and False", "insert into t(a,b) values (True,False)", "insert into t(a,b) values (-1,0)"},
        {"SET to True is an assignment", "update t set a = True, b=False where c = True",
         "update t set a = -1, b=0 where c <> 0"},
        {"qualified True is a column", "select t.True from t", "select t.True from t"},
        {"delete *", "delete * From EWare;", "delete  From EWare;"},
        {"top n", "select top 1 UserName From LNewLog Where VIID=1;",
         "select   UserName From LNewLog Where VIID=1 LIMIT 1;"},
        {"top n at the end of the text", "select top 12 x From p order by EstablishTime desc",
         "select   x From p order by EstablishTime desc LIMIT 12"},
        {"distinct top", "select distinct top 5 a from t", "select distinct   a from t LIMIT 5"},
        {"top in a scalar sub-select",
         "select Sum(Number*(select Top 1 PeriodPrice From P where WareIID=S.WareIID)) From S where x=1;",
         "select Sum(Number*(select   PeriodPrice From P where WareIID=S.WareIID LIMIT 1)) From S where "
         "x=1;"},
        {"top whose SELECT reads a UNION in parentheses",
         "select top 1 a from (select b as a from u union select c from v) order by a",
         "select   a from (select b as a from u union select c from v) order by a LIMIT 1"},
        {"top ended by a semicolon before a UNION of the next statement",
         "select top 2 a from t; select b from u union select c from v",
         "select   a from t LIMIT 2; select b from u union select c from v"},
        {"tops of sibling sub-selects",
         "select (select top 1 a from t), (select top 2 b from (select top 3 c as b from u))",
         "select (select   a from t LIMIT 1), (select   b from (select   c as b from u LIMIT 3) LIMIT 2)"},
        {"top in both levels",
         "select top 1 IID From F where E<(select top 1 E From F where IID=2) order by E desc;",
         "select   IID From F where E<(select   E From F where IID=2 LIMIT 1) order by E desc LIMIT 1;"},
        {"leading parenthesis", "(select sum(Number) From P_PeriodPrice where PeriodIID=1)",
         "select (select sum(Number) From P_PeriodPrice where PeriodIID=1)"},
        {"IsNull", "IIf(IsNull([a]),0,[a])", "IIf((([a]) IS NULL),0,[a])"},
        {"nested IsNull", "IIf(IIf(IsNull(x),0,x)=0,1,2)", "IIf(IIf(((x) IS NULL),0,x)=0,1,2)"},
        {"IsNull of IsNull and of a money round", "select IsNull(IsNull(a)), IsNull(round(sum(b),4)) from t",
         "select ((((a) IS NULL)) IS NULL), ((round(sum(b),4)) IS NULL) from t"},
        {"money round of a money round", "select round(round(a,4)*2,4) from t",
         "select round(round(a,4)*2,4) from t"},
        {"UPDATE INNER JOIN",
         "UPDATE RWareOut INNER JOIN P_PeriodPrice ON (RWareOut.VPeriodIID = P_PeriodPrice.PeriodIID) AND "
         "(RWareOut.WareIID = P_PeriodPrice.WareIID)\r\n SET RWareOut.PeriodPrice = "
         "[P_PeriodPrice].[periodPrice] "
         "where RWareOut.VPeriodIID=1;",
         "UPDATE RWareOut SET PeriodPrice = [P_PeriodPrice].[periodPrice] FROM P_PeriodPrice WHERE "
         "((RWareOut.VPeriodIID = P_PeriodPrice.PeriodIID) AND (RWareOut.WareIID = P_PeriodPrice.WareIID)) "
         "AND "
         "(RWareOut.VPeriodIID=1);"},
        {"UPDATE INNER JOIN, bracketed targets, no WHERE",
         "update a inner join b on a.k=b.k set [a].[x]=b.x, a.y = 2",
         "update a SET [x]=b.x, y = 2 FROM b WHERE (a.k=b.k)"},
        {"Create PROCEDURE", "Create PROCEDURE pMark_X as (SELECT a FROM t\r\n where pMark=True;)",
         "CREATE VIEW pMark_X AS SELECT a FROM t\r\n where pMark<>0"},
        {"Create PROCEDURE with top", "Create PROCEDURE v as (select top 1 a from t order by a;)",
         "CREATE VIEW v AS select   a from t order by a LIMIT 1"},
        {"double-quoted text", "select \"it's \"\"x\"\"\"", "select 'it''s \"x\"'"},
        {"minus minus is no comment", "Select 3.5--2.5-Amount From t", "Select 3.5- -2.5-Amount From t"},
        {"slash star is no comment", "select a/*b from t", "select a/ *b from t"},
        {"Chinese and brackets kept", "select [Number] From t where n='配件%_'",
         "select [Number] From t where n='配件%_'"},
    };
    for (const TTranslationRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows are converted from UTF-8 on both sides, because some of them hold Chinese text.
        EXPECT_EQ(TJetTranslator::Translate(QString::fromUtf8(row.jet)), QString::fromUtf8(row.sqlite));
    }
}

// Text without an exact counterpart must be refused, not passed on, because SQLite would accept
// some of it with another meaning: "&" joins text in Jet but is a bitwise AND in SQLite.
TEST(TJetTranslator, RefusesUntranslatableForms) {
    // TOP before UNION is refused because TOP bounds one SELECT, while a LIMIT at the end would
    // bound the whole union. Round passes only with a 4 as its own second argument: in "round(f(a,
    // 4))" the 4 belongs to f, and in "round(round(a,4))" to the inner call, so the outer round is
    // still refused.
    const struct {
        const char* name;
        const char* jet;
    } rows[] = {
        {"text operator &", "select a & b from t"},
        {"DISTINCTROW", "select distinctrow a from t"},
        {"TRANSFORM", "transform sum(a) select b from t pivot c"},
        {"bad date", "where d=#2015-13-01#"},
        {"US date order", "where d=#7/23/2015#"},
        {"unterminated date", "where d=#2015-01-01"},
        {"bad GUID", "where IID={guid {xyz}}"},
        {"brace without guid", "where IID={00000000-0000-0000-0000-000000000001}"},
        {"IsNull without parentheses", "where IsNull a"},
        {"TOP before UNION", "select top 1 a from t union all select b from u"},
        {"TOP PERCENT", "select top 10 percent a from t"},
        {"TOP without a number", "select top x a from t"},
        {"parameter", "select a from t where b=?"},
        {"named parameter", "select a from t where b=:b"},
        {"unterminated string", "select 'abc from t"},
        {"unbalanced parentheses", "select (a from t"},
        {"Jet Date()", "select Date() from t"},
        {"Jet Format()", "select Format(VrDate,'yyyy') from t"},
        {"Jet Round() to whole numbers", "select round(a) from t"},
        {"Jet Round() to two places", "select round(a, 2) from t"},
        {"Jet Round() with a 4 inside", "select round(f(a, 4)) from t"},
        {"Jet Round() around a money round", "select round(round(a,4)) from t"},
        {"UPDATE LEFT JOIN", "update a left join b on a.k=b.k set a.x=1"},
        {"UPDATE with two joins", "update a inner join b on a.k=b.k inner join c on c.k=a.k set a.x=1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString jet = QString::fromUtf8(row.jet);
        try {
            TJetTranslator::Translate(jet);
            // Without this line a row that is wrongly translated would pass, since nothing would
            // be thrown and no check would run.
            ADD_FAILURE() << "translated";
        } catch (const ETranslateError& e) {
            // Sql() gives back the statement exactly as passed in. The message holds it whole here
            // because these texts are short; a long one is cut, as a later test shows.
            EXPECT_EQ(e.Sql(), jet);
            EXPECT_TRUE(e.Message().contains(jet)) << e.what();
        }
    }
}

// Checked in two ways: the translated text must hold no comment start, and statements run on a
// real database must touch the right rows.
TEST(TJetTranslator, RewrittenSignsNeverStartAComment) {
    // Each rewrite that yields a sign, next to a sign of the text: "--" would make SQLite drop
    // the rest of the statement, so an UPDATE or DELETE would hit every row.
    const char* const rows[] = {"update t set b=1 where a=-True",    "update t set b=1 where a=--True",
                                "update t set b=1 where a= - -True", "update t set b=1 where a=0-True",
                                "update t set b=1 where a=-(-True)", "update t set b=1 where a=-False-True"};
    for (const char* jet : rows) {
        SCOPED_TRACE(jet);
        const QString sql = TJetTranslator::Translate(QString::fromUtf8(jet));
        // "a=-True" becomes a minus in front of -1, so the translator has to keep the two signs
        // apart. The row with "--" in the Jet text already holds the pair itself.
        EXPECT_FALSE(sql.contains(u"--"_qs)) << sql.toStdString();
        EXPECT_FALSE(sql.contains(u"/*"_qs)) << sql.toStdString();
    }
    // In memory, so the statements really run and nothing is left on disk.
    TSqliteDb db(u":memory:"_qs, TSqliteDb::TOpenMode::CreateNew);
    db.ExecuteSqliteScript(
        u"create table t(a integer, b integer);"
        u"insert into t values (1, 0); insert into t values (-1, 0); insert into t values (2, 0);"_qs);
    // True is -1 in Jet: "0-True" is 1 and "1-True" is 2; a comment would cut the WHERE off.
    EXPECT_EQ(db.ExecuteEffect(u"update t set b=0-True where a=2"_qs), 1);
    // Only the row with a=2 got 0-(-1)=1, so the sum is 1. Had the rest of the line become a
    // comment, all three rows would have been set to 0.
    EXPECT_EQ(db.OneValue(u"select sum(b) from t"_qs).ToInt(), 1);
    EXPECT_EQ(db.ExecuteEffect(u"delete from t where a=1-True"_qs), 1);
    // The count of one deleted row is not proof enough: cut off after "1", the condition would be
    // "a=1", which also deletes one row. Only the absence of the row with a=2 shows that 1-(-1)=2
    // was computed.
    EXPECT_EQ(db.OneValue(u"select count(*) from t where a=2"_qs).ToInt(), 0);
    EXPECT_EQ(db.OneValue(u"select count(*) from t"_qs).ToInt(), 2);
}

// A batch is cut at each separator that stands outside a literal, and the separators themselves
// are not part of the pieces.
TEST(TJetTranslator, SplitsBatchesOutsideLiterals) {
    // Three characters, CR CR LF. An ordinary line end, CR LF, is not a separator and stays inside
    // its piece.
    const QString sep = QStringLiteral("\r\r\n");
    const QString a = QStringLiteral("delete From t1;"), b = QStringLiteral("delete From t2;");
    // A piece of six characters or fewer is dropped, with blanks counted: six blanks, " x " and a
    // lone "select" all vanish, while "delete From t1;" with its 15 characters stays. The rule
    // also holds for a text without a separator. Inside a literal the separator is kept as data,
    // and the doubled quote in "y''z" does not end that literal.
    const struct {
        const char* name;
        QString batch;
        QStringList pieces;
    } rows[] = {
        {"each statement followed by the separator", a + sep + b + sep, {a, b}},
        {"separator only between: the last piece runs too", a + sep + b, {a, b}},
        {"a short tail after the last separator is skipped", a + sep + QStringLiteral("\r\n"), {a}},
        {"no separator: one statement", a, {a}},
        {"no separator, 6 characters", QStringLiteral("select"), {}},
        {"pieces of 6 characters are skipped, untrimmed",
         QStringLiteral("      ") + sep + a + sep + QStringLiteral(" x ") + sep,
         {a}},
        {"separator inside a literal",
         QStringLiteral("insert into t(c) values ('x") + sep + QStringLiteral("y''z');") + sep,
         {QStringLiteral("insert into t(c) values ('x") + sep + QStringLiteral("y''z');")}},
        {"empty", QString(), {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TJetTranslator::SplitBatch(row.batch), row.pieces);
    }
}

TEST(TJetTranslator, DateTextRoundsToTheMillisecondFirst) {
    // Midnight is written out in full, so a date alone has the same form as a date with a time.
    EXPECT_EQ(DateTimeToDbText(EncodeDate(2015, 7, 23)), QStringLiteral("2015-07-23 00:00:00"));
    // Milliseconds appear only when they are not zero, and then with three digits: 600 gives
    // ".600" and 7 gives ".007".
    EXPECT_EQ(DateTimeToDbText(EncodeDateTime(2015, 7, 23, 10, 5, 9, 600)),
              QStringLiteral("2015-07-23 10:05:09.600"));
    EXPECT_EQ(DateTimeToDbText(EncodeDateTime(2015, 7, 23, 10, 5, 9, 7)), QStringLiteral("2015-07-23 10:05:09.007"));
    // 10:05:09.9996 is 10:05:10.000 to the millisecond: never truncated to :09.
    const TDateTime almost(EncodeDateTime(2015, 7, 23, 10, 5, 10, 0).Value - 0.4 * OneMillisecond);
    // The value lies 0.4 ms before 10:05:10. Rounding comes before the split into fields, so the
    // carry reaches the seconds, and the milliseconds, now zero, are left out.
    EXPECT_EQ(DateTimeToDbText(almost), QStringLiteral("2015-07-23 10:05:10"));
}

namespace {

// The steps of one translation; ETranslateError counts its steps too.
int64_t StepsOf(const QString& jet) {
    // Declared outside the try, so the steps counted up to a refusal survive the exception.
    TJetTranslator::TWatch watch;
    try {
        TJetTranslator::Translate(jet, &watch);
    } catch (const ETranslateError&) {
    }
    return watch.Steps;
}

// Builds nested or repeated text: the head n times, the middle once, the tail n times. With
// "round(", 2, "a" and ",4)" it gives "round(round(a,4),4)". An empty tail gives plain repetition.
QString Repeated(const char* head, int n, const char* middle = "", const char* tail = "") {
    return QString::fromUtf8(head).repeated(n) + QString::fromUtf8(middle) +
           QString::fromUtf8(tail).repeated(n);
}

} // namespace

TEST(TJetTranslator, StepsGrowInProportionToTheText) {
    // Forms whose rewrites each look for an end: of a SELECT (TOP), of parentheses (round, IsNull,
    // Create PROCEDURE), of SET items (UPDATE ... JOIN). Twice the text takes twice the steps.
    const struct {
        const char* name;
        // Builds the text for a given number of repetitions, so each form can be measured at N and
        // at twice N.
        std::function<QString(int)> text;
    } rows[] = {
        {"select top 1, again and again", [](int n) { return Repeated("select top 1 ", n); }},
        {"tops in nested sub-selects",
         [](int n) { return Repeated("select top 1 a from (", n, "select 1", ")"); }},
        {"money rounds in money rounds",
         [](int n) { return u"select "_qs + Repeated("round(", n, "a", ",4)"); }},
        {"IsNull of IsNull", [](int n) { return u"select "_qs + Repeated("IsNull(", n, "a", ")"); }},
        {"IsNull side by side",
         [](int n) { return u"select 1 where "_qs + Repeated("IsNull(a) or ", n, "1"); }},
        {"nested parentheses around a refused round",
         [](int n) { return u"select "_qs + Repeated("(", n, "round(a)", ")"); }},
        {"UPDATE JOIN with many SET items",
         [](int n) {
             return u"update a inner join b on a.k=b.k set "_qs + Repeated("a.x=b.x, ", n, "a.y=1");
         }},
        {"Create PROCEDURE of a long query",
         [](int n) {
             return u"Create PROCEDURE v as (select "_qs + Repeated("IsNull(a)+", n, "1 from t;)");
         }},
    };
    // Large enough for growth to show clearly over any fixed cost. The nested rows reach 40,000
    // levels at twice this size, so a translator that called itself once per level could run out
    // of stack here.
    constexpr int N = 20000;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const int64_t once = StepsOf(row.text(N)), twice = StepsOf(row.text(2 * N));
        // More than one step per repetition shows that the watch was really counting, which the
        // two upper bounds below rely on.
        EXPECT_GT(once, N);
        // In whole numbers, 2.2 times the first count: 100,000 steps allow fewer than 220,000 for
        // the doubled text. Work that grew with the square of the length would come to about
        // 400,000.
        EXPECT_LT(twice, once * 22 / 10) << once << " steps, then " << twice;
        // Bounds the cost itself: growth in proportion could still be slow if each character took
        // many steps.
        EXPECT_LT(once, int64_t(row.text(N).size()) * 16) << "a few steps a character";
    }
}

// The caller's Check is called at intervals during the work, so a long translation can be watched
// or broken off by throwing from it.
TEST(TJetTranslator, WatchIsCheckedAsTheTranslationGoesAndMayStopIt) {
    // A long text that the translator refuses only at its end.
    const QString jet = Repeated("select top 1 ", 50000) + u" a & b"_qs;
    TJetTranslator::TWatch counted;
    int checks = 0;
    counted.Check = [&] { ++checks; };
    EXPECT_THROW(TJetTranslator::Translate(jet, &counted), ETranslateError);
    // At least one call for every CheckSteps steps, with one call of tolerance at the ends: ten
    // intervals' worth of steps need at least nine calls.
    EXPECT_GE(checks, counted.Steps / TJetTranslator::CheckSteps - 1);
    EXPECT_GT(checks, 10);

    // Unrelated to ETranslateError, so catching it below proves that the exception from Check came
    // out unchanged and was not turned into a refusal.
    struct EStopped {};
    TJetTranslator::TWatch stopping;
    stopping.Check = [] { throw EStopped{}; };
    EXPECT_THROW(TJetTranslator::Translate(jet, &stopping), EStopped);
    // The first call of Check already throws, so no more than one interval of work is done before
    // the stop.
    EXPECT_LE(stopping.Steps, TJetTranslator::CheckSteps);
    // The search for a conflict clause takes a watch as well and must be just as easy to stop.
    EXPECT_THROW(TJetTranslator::HasConflictClause(jet, &stopping), EStopped);

    // The watch counts the tokens of the statement, blanks left out.
    TJetTranslator::TWatch tokens;
    TJetTranslator::Translate(u"select top 2 a,b From t where c = True;"_qs, &tokens);
    // select, top, 2, a, the comma, b, From, t, where, c, =, True and the semicolon make 13. TOP
    // and its number count although they are removed from the result.
    EXPECT_EQ(tokens.Tokens, 13);
}

TEST(TJetTranslator, RefusalQuotesAFewCharactersOfALongLiteral) {
    // A million digits between the signs: a refusal that quoted the literal or the statement whole
    // would carry a message of that size.
    const QString date = u"#"_qs + QString(1000000, u'9') + u"#"_qs;
    try {
        TJetTranslator::Translate(u"select a from t where d="_qs + date);
        ADD_FAILURE() << "translated";
    } catch (const ETranslateError& e) {
        // The message keeps the start of the literal, enough to recognise it, and the ellipsis
        // checked next marks the cut.
        EXPECT_TRUE(e.Message().contains(u"invalid date literal #999"_qs)) << e.what();
        EXPECT_TRUE(e.Message().contains(QChar(0x2026))) << e.what();
        // The bound covers the whole message, so the statement quoted in it is cut as well as the
        // literal.
        EXPECT_LT(e.Message().size(), 500);
    }
    // Up to 40 characters pass unchanged and without an ellipsis; the 41st is the first that
    // causes a cut.
    EXPECT_EQ(CutForMessage(u"short"_qs), u"short"_qs);
    EXPECT_EQ(CutForMessage(QString(41, u'x')), QString(40, u'x') + QChar(0x2026));
    // A character beyond the basic plane is never cut in two.
    const QString wide = QString(39, u'x') + QString::fromUcs4(U"\U0001F600") + u"y"_qs;
    // The sign after the 39 letters takes two UTF-16 units, the 40th and 41st. A cut after 40
    // would leave half of it, so the cut moves back to 39.
    EXPECT_EQ(CutForMessage(wide), QString(39, u'x') + QChar(0x2026));
}

namespace {

// The watch of a translation measured with the views given.
TJetTranslator::TWatch Measured(const QString& jet, const TJetTranslator::TViewSizes& views = {}) {
    TJetTranslator::TWatch watch;
    // The watch only points to the sizes, and the default ones last no longer than the statement
    // that calls Measured. Callers therefore use the counts of the returned watch and not its
    // Views.
    watch.Views = &views;
    // Nothing is caught here, unlike in StepsOf: a text measured this way must be translatable,
    // and a refusal fails the test.
    TJetTranslator::Translate(jet, &watch);
    return watch;
}

// A sub-select nested Depth times, each level reading the column of the one inside Fan times.
QString Flattened(int Depth, int Fan) {
    // With a depth of 1 and a fan of 2 the result is "select q.x+q.x as x from (select 1 as x from
    // t) q".
    QString sql = u"select 1 as x from t"_qs;
    // Works from the inside out, wrapping the text so far. The text grows by a fixed amount per
    // level, but putting each inner column in place of its references multiplies them: depth 10
    // and fan 4 give 4 to the power 10, or 1,048,576.
    for (int d = 0; d < Depth; ++d)
        sql = u"select %1 as x from (%2) q"_qs.arg(QStringList(Fan, u"q.x"_qs).join(u'+'), sql);
    return sql;
}

} // namespace

// The flag depends on the word alone and not on where the clause stands: at the start, inside a
// sub-select or in front of a write. Literals in either kind of quotes, names in brackets or
// backticks, and longer words such as "without" must not raise it.
TEST(TJetTranslator, WithIsSeenAsAWordOutsideLiteralsAndQuotedNames) {
    const struct {
        const char* name;
        QString jet;
        bool with;
    } rows[] = {
        {"plain", u"with a as (select 1 x) select x from a"_qs, true},
        {"recursive", u"WITH RECURSIVE c(x) as (select 1 union all select x+1 from c) select count(*) from c"_qs, true},
        {"materialized", u"with a as materialized (select 1) select * from a"_qs, true},
        {"not materialized", u"with a as not materialized (select 1) select * from a"_qs, true},
        {"inside a sub-select", u"select count(*) from (With a as (select 1) select * from a)"_qs, true},
        {"in front of a write", u"with a(x) as (select 1) insert into t (x) select x from a"_qs, true},
        {"in a string", u"update EWare set Comments='with a as (' where IID=1"_qs, false},
        {"in a Jet string", u"select \"with a as (\" from t"_qs, false},
        {"quoted names", u"select [with], `with` from t"_qs, false},
        {"longer words", u"select without, withal, a.with_ from t"_qs, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Measured(row.jet).With, row.with);
    }
}

// Expanded estimates the size of a statement once its views and sub-selects are put in place,
// which can be far beyond its own tokens. The test first checks the sizes of single views, then
// forms on either side of the limit, then extreme nesting.
TEST(TJetTranslator, ExpandedSizeCountsWhatSqliteBuildsWhilePreparing) {
    // Views as a book may hold them: one over a table, one naming it four times, a compound one.
    const TJetTranslator::TViewSizes views = TJetTranslator::ViewSizes({
        {u"V"_qs, u"CREATE VIEW V AS SELECT a, b + c AS d FROM t WHERE e = 1"_qs},
        {u"W"_qs, u"CREATE VIEW W AS SELECT * FROM V, V v2, [V] v3, V v4"_qs},
        {u"U"_qs, u"CREATE VIEW U AS SELECT a FROM t UNION ALL SELECT a FROM t UNION ALL SELECT a FROM t"_qs},
        {u"Circle1"_qs, u"CREATE VIEW Circle1 AS SELECT * FROM Circle2"_qs},
        {u"Circle2"_qs, u"CREATE VIEW Circle2 AS SELECT * FROM Circle1"_qs},
    });
    // The sizes are found under the view's name in small letters, although the views were listed
    // as "V" and "Circle1"; a statement may spell the name either way.
    const auto size = [&](const char* view) { return views.value(QString::fromLatin1(view)).Tokens; };
    EXPECT_GE(size("w"), 4 * size("v")) << "a view over views counts theirs at each name";
    // Arms counts the SELECTs of a compound view: two UNION ALL signs join three of them.
    EXPECT_EQ(views.value(u"u"_qs).Arms, 3);
    // Two views that name each other have no finite expansion, so their size falls back to the
    // length of their text, and the calculation still ends.
    EXPECT_EQ(size("circle1"), u"CREATE VIEW Circle1 AS SELECT * FROM Circle2"_qs.size())
        << "views in a circle count their characters";

    // A statement without views or sub-selects counts its tokens.
    const TJetTranslator::TWatch plain = Measured(u"select a, b from t where c in (1, 2, 3)"_qs, views);
    // Nothing to expand, so both counts agree. This fixes the unit of Expanded as tokens, which
    // makes it comparable with the limit used below.
    EXPECT_EQ(plain.Expanded, plain.Tokens);
    EXPECT_FALSE(plain.With);
    // Each name of a view counts it, quoted or not, in any place.
    EXPECT_GE(Measured(u"select (select count(*) from W), x.a from [w] x where x.a in (select a from w)"_qs, views).Expanded,
              3 * size("w"));

    // Forms whose preparation multiplies their text count beyond what a guarded statement may
    // hold; the program's forms of the same kind stay far below it.
    const auto joined = [](int tables, int conditions) {
        // A join of so many tables under so many conditions. 64 is the most that SQLite joins in
        // one SELECT, so that row stands at the limit.
        QStringList from, where;
        for (int t = 0; t < tables; ++t)
            from << u"t a%1"_qs.arg(t);
        // Links the tables in a scattered way: with eight tables, condition 0 reads "a0.x = a1.y"
        // and condition 2 reads "a2.x = a7.y", since (2*7+1) % 8 is 7.
        for (int c = 0; c < conditions; ++c)
            where << u"a%1.x = a%2.y"_qs.arg(c % tables).arg((c * 7 + 1) % tables);
        return u"select count(*) from "_qs + from.join(u", "_qs) + u" where "_qs + where.join(u" and "_qs);
    };
    const auto compound = [](int arms, int conditions) {
        // The outer conditions can be copied into each arm of the union while SQLite prepares it:
        // 500 arms with 200 conditions make 100,000 copies from a text of moderate length.
        return u"select x from ("_qs + QStringList(arms, u"select x from t"_qs).join(u" union all "_qs) +
               u") where "_qs + QStringList(conditions, u"x <> 1"_qs).join(u" and "_qs);
    };
    // Taken from TSqliteDb and not written out here, so the rows are judged against the limit the
    // database class declares.
    const int64_t cap = TSqliteDb::GuardedStatementTokens;
    const struct {
        const char* name;
        QString jet;
        // Whether the count must exceed the limit. The rows marked false matter as much as the
        // others: too high an estimate would put ordinary statements of the same kind beyond it.
        bool beyond;
    } rows[] = {
        {"a sub-select flattened ten levels deep, four references a level", Flattened(10, 4), true},
        {"six levels, two references a level", Flattened(6, 2), false},
        {"64 joined tables with 5,000 conditions", joined(64, 5000), true},
        {"eight joined tables with 20 conditions", joined(8, 20), false},
        {"a condition pushed into 500 arms", compound(500, 200), true},
        {"a union of three read with a few conditions", compound(3, 5), false},
        {"a view over views named 400 times",
         u"select "_qs + QStringList(400, u"(select count(*) from W)"_qs).join(u','), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const TJetTranslator::TWatch watch = Measured(row.jet, views);
        // One comparison serves both directions; the message gives the expanded count beside the
        // plain tokens, to show by how much a row missed.
        EXPECT_EQ(watch.Expanded > cap, row.beyond) << watch.Expanded << " for " << watch.Tokens << " tokens";
    }
    // Nesting grows geometrically, with no overflow however deep, and the count stays linear.
    EXPECT_GT(Measured(Flattened(5, 2), views).Expanded, 8 * Measured(Flattened(2, 2), views).Expanded);
    // Three references over 3,000 levels would be 3 to the power 3,000, far beyond 64 bits, so the
    // count has to stop growing at some bound.
    const QString deep = Flattened(3000, 3);
    const TJetTranslator::TWatch huge = Measured(deep, views);
    // A count that wrapped round could turn out small or negative and fall below the limit, which
    // is what this line would catch.
    EXPECT_GT(huge.Expanded, cap);
    // The size is worked out without building the expansion: the steps still follow the length of
    // the text, at fewer than 16 per character, however large the count becomes.
    EXPECT_LT(huge.Steps, int64_t(deep.size()) * 16);
}
