// The filter language: what a typed text means, which cells pass it, and that no text breaks it.
#include "elements/Velm.CellsetFilter.h"

#include "core/Exception.h"
#include "core/velm.ECS.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace kv {
namespace {

// Sets the style on the filter before parsing and hands the same style to the parser, so both
// agree on the column kind. An Exception from the parser passes through to the calling test.
TCellsetFilterData Parse(const QString& Text, uint32_t Style) {
    TCellsetFilterData filter;
    filter.ECSStyle = Style;
    ParseCellsetFilter(Text, Style, filter);
    return filter;
}

// Each typed text on a column of a style: its operator, its words or range, and cells that
// must pass and must not.
TEST(ParseCellsetFilter, TextsParseAndMatch) {
    struct TCase {
        const char* Name;
        QString Text;
        // The style decides how the same form of text is read: "1 2 3" on a number column becomes
        // a list of whole values, so 12 fails, while "ab cd" on a text column becomes a list of
        // substrings, so "xcdx" passes.
        uint32_t Style;
        TFilterOpType Op;
        QStringList Words;
        // Cells may be of another kind than the column. For ">=100" the text "50" must fail, which
        // holds only by value, since as text "50" sorts after "100".
        QList<Variant> Pass;
        QList<Variant> Fail;
    } cases[] = {
        {"greater or equal", u">=100"_qs, ecsNumber, FilterOP_GreateEqual, {}, {100, 250, u"100"_qs}, {99, u"50"_qs}},
        {"written backwards", u"=>100"_qs, ecsNumber, FilterOP_GreateEqual, {}, {100, 250}, {99}},
        {"less or equal", u"=<5"_qs, ecsNumber, FilterOP_LessEqual, {}, {5, 1.5}, {6}},
        {"equal money", u"=2.50"_qs, ecsCurrency, FilterOP_Equal, {}, {Currency::FromDouble(2.5), 2.5}, {2}},
        {"not equal", u"<>a"_qs, ecsText, FilterOP_NotEqual, {}, {u"b"_qs, 3}, {u"a"_qs}},
        {"less", u"<2026-01-01"_qs, ecsDate, FilterOP_Less, {}, {EncodeDate(2025, 12, 31)}, {EncodeDate(2026, 1, 1)}},
        {"blank list on numbers", u"1 2 3"_qs, ecsNumber, FilterOP_In, {u"1"_qs, u"2"_qs, u"3"_qs}, {2, 3}, {4, 12}},
        {"blank list on text", u"ab cd"_qs, ecsText, FilterOP_InLike, {u"ab"_qs, u"cd"_qs}, {u"xcdx"_qs}, {u"ef"_qs}},
        {"one number", u"7"_qs, ecsNumber, FilterOP_Equal, {}, {7}, {17}},
        {"one text is a substring", u"bc"_qs, ecsText, FilterOp_Like, {}, {u"abcd"_qs}, {u"ABCD"_qs}},
        {"like a list", u"like (ab,cd)"_qs, ecsText, FilterOP_InLike, {u"ab"_qs, u"cd"_qs}, {u"cdx"_qs}, {u"a,b"_qs}},
        {"like without parentheses", u"like ab,cd"_qs, ecsText, FilterOp_Like, {}, {u"xab,cdx"_qs}, {u"ab"_qs}},
        {"in keeps the blank", u"in (a, b)"_qs, ecsText, FilterOP_In, {u"a"_qs, u" b"_qs}, {u"a"_qs}, {u"b"_qs}},
        {"in without parentheses", u"IN 1,2"_qs, ecsNumber, FilterOP_In, {u"1"_qs, u"2"_qs}, {1}, {3}},
        {"not in", u"not in (1,2)"_qs, ecsNumber, FilterOP_notIn, {u"1"_qs, u"2"_qs}, {3}, {1}},
        {"intel is in", u"Intel"_qs, ecsText, FilterOP_In, {u"tel"_qs}, {u"tel"_qs}, {u"Intel"_qs}},
        {"pinyin initials", u"zg"_qs, ecsText, FilterOp_Like, {}, {u"中国"_qs, u"zg"_qs}, {u"日本"_qs}},
        {"upper case is no initial", u"ZG"_qs, ecsText, FilterOp_Like, {}, {u"ZG"_qs}, {u"中国"_qs}},
        {"unlike one value ignores initials", u"unlike zg"_qs, ecsText, FilterOp_UnLike, {}, {u"中国"_qs}, {u"xzg"_qs}},
        {"unlike a list uses initials", u"unlike (zg,x)"_qs, ecsText, FilterOp_UnInLike, {u"zg"_qs, u"x"_qs},
         {u"日本"_qs}, {u"中国"_qs, u"ax"_qs}},
        {"empty like finds nothing", u"like"_qs, ecsText, FilterOp_Like, {}, {}, {u""_qs, u"a"_qs}},
        {"empty list finds nothing", u"in ()"_qs, ecsText, FilterOP_In, {}, {}, {u""_qs}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TCellsetFilterData filter = Parse(c.Text, c.Style);
        EXPECT_TRUE(filter.BySyntax);
        EXPECT_EQ(filter.Op, c.Op);
        // An empty Words leaves the list unchecked, except for FilterOP_In, where "in ()" must
        // really give an empty list.
        if (!c.Words.isEmpty() || filter.Op == FilterOP_In) {
            EXPECT_EQ(filter.ListWord, c.Words);
        }
        for (const Variant& v : c.Pass) EXPECT_TRUE(CellValueMatchFilter(v, c.Style, filter)) << v.ToString().toStdString();
        for (const Variant& v : c.Fail) EXPECT_FALSE(CellValueMatchFilter(v, c.Style, filter)) << v.ToString().toStdString();
    }
}

TEST(ParseCellsetFilter, RangesIncludeBothBounds) {
    for (const QString& text : {u"10..20"_qs, u"between 10 and 20"_qs, u"BETWEEN 10 AND 20"_qs}) {
        SCOPED_TRACE(text.toStdString());
        const TCellsetFilterData filter = Parse(text, ecsNumber);
        EXPECT_EQ(filter.Op, FilterOP_BetweenAnd);
        // The parser keeps the bounds as the typed text, here "10" and "20", though the cells
        // compared with them are numbers.
        EXPECT_EQ(filter.range.From, u"10"_qs);
        EXPECT_EQ(filter.range.Too, u"20"_qs);
        for (int v : {10, 15, 20}) EXPECT_TRUE(CellValueMatchFilter(v, ecsNumber, filter));
        for (int v : {9, 21}) EXPECT_FALSE(CellValueMatchFilter(v, ecsNumber, filter));
    }
    // A clicked range is used as it is; its negation passes what lies outside.
    TCellsetFilterData clicked;
    // No parser runs here: the operator and the bounds in RangeValue are all that is set. With 2
    // to 4, the cell 5 passes the negation and 3 does not.
    clicked.Op = FilterOP_NotBetweenAnd;
    clicked.RangeValue = {2, 4};
    EXPECT_TRUE(CellValueMatchFilter(5, ecsNumber, clicked));
    EXPECT_FALSE(CellValueMatchFilter(3, ecsNumber, clicked));
}

// "between" without " and " has no upper bound: refused with a message, not guessed.
TEST(ParseCellsetFilter, BetweenWithoutAndIsRefused) {
    TCellsetFilterData filter;
    try {
        ParseCellsetFilter(u"between 5"_qs, ecsNumber, filter);
        FAIL() << "no error";
    } catch (const Exception& e) {
        // The message must quote the typed text, so that the user sees which filter was refused.
        EXPECT_TRUE(e.Message().contains(u"between 5"_qs));
    }
}

// Random texts of every length and nesting either parse or raise an Exception, and matching
// whatever parsed never raises.
TEST(ParseCellsetFilter, NoTextBreaksIt) {
    // The letters can spell the keywords in, like, unlike, not, between and and, and also the
    // initials zg of 中国, so random texts reach the keyword branches too.
    const QString alphabet = u"()<>=,. .aAinlkeotubwdzg中国0123456789\t-"_qs;
    // The fixed seed yields the same texts on each run, so a failure can be repeated.
    QRandomGenerator random(34);
    // The long runs of parentheses would exhaust the stack of a parser that recursed once per
    // parenthesis. The short texts are operators whose bounds or words are empty.
    QStringList texts{QString(200000, u'('), u"in "_qs + QString(100000, u'(') + QString(100000, u')'),
                      u"between"_qs, u"between  and "_qs, u".."_qs, u"in ,,,"_qs, QString(50000, u' ')};
    for (int i = 0; i < 2000; ++i) {
        QString text;
        // Gives 0 to 39 characters, so the empty text can occur as well.
        const int length = random.bounded(40);
        for (int k = 0; k < length; ++k) text += alphabet[random.bounded(int(alphabet.size()))];
        texts << text;
    }
    // One cell of each kind, the empty one included, so that filters also meet cells that do not
    // suit the column's style.
    const QList<Variant> cells{Variant(), 5, u"中国 5"_qs, 2.5, Currency::FromDouble(1), EncodeDate(2026, 1, 1), true};
    for (const QString& text : texts)
        for (uint32_t style : {ecsText, ecsNumber, ecsCurrency, ecsDate, ecsBoolean}) {
            // A fresh filter for each text and style, so that nothing from an earlier parse,
            // perhaps one broken off halfway, reaches the matching.
            TCellsetFilterData filter;
            try {
                ParseCellsetFilter(text, style, filter);
            } catch (const Exception&) {
                // A refusal is a valid outcome. An exception of another type is not caught and
                // fails the test.
                continue;
            }
            // Stands outside the try block, so that an Exception raised by matching fails the test
            // instead of counting as a refusal. The answers themselves do not matter.
            for (const Variant& cell : cells) CellValueMatchFilter(cell, style, filter);
        }
}

} // namespace
} // namespace kv
