// Parsing typed filter conditions and testing cell values against them.
#include "elements/Velm.CellsetFilter.h"

#include "core/DateTime.h"
#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/Velm.CnPinyin.h"
#include "core/velm.ECS.h"
#include "elements/Velm.CellsetOp.h"

#include <algorithm>

namespace kv {

namespace {

// How ParseCellsetFilter reads what follows the operator word: Rest keeps it as one value, List
// splits it at commas, the two like kinds split it only when it stands in parentheses, and Between
// cuts it into two bounds.
enum class TValuePart { Rest, List, LikeList, UnLikeList, Between };

// Word is compared with the lowered text, so it must be spelled in lower case. A word that begins
// another must stand after it: with "in" before "inlike", the text "inlike (a,b)" would become an
// "in" filter on "like (a,b)".
struct TOperatorWord {
    const char16_t* Word;
    TFilterOpType Op;
    TValuePart Part;
};

// Tested in this order; the first word the text begins with wins.
const TOperatorWord OperatorWords[] = {
    {u"=>", FilterOP_GreateEqual, TValuePart::Rest},   {u">=", FilterOP_GreateEqual, TValuePart::Rest},
    {u"<=", FilterOP_LessEqual, TValuePart::Rest},     {u"=<", FilterOP_LessEqual, TValuePart::Rest},
    {u"=", FilterOP_Equal, TValuePart::Rest},          {u"<>", FilterOP_NotEqual, TValuePart::Rest},
    {u">", FilterOP_Greate, TValuePart::Rest},         {u"<", FilterOP_Less, TValuePart::Rest},
    {u"inlike", FilterOP_InLike, TValuePart::List},    {u"in", FilterOP_In, TValuePart::List},
    {u"not in", FilterOP_notIn, TValuePart::List},     {u"notin", FilterOP_notIn, TValuePart::List},
    {u"like", FilterOp_Like, TValuePart::LikeList},    {u"unlike", FilterOp_UnLike, TValuePart::UnLikeList},
    {u"between", FilterOP_BetweenAnd, TValuePart::Between},
};

// Only ASCII letters change, so positions in the lowered text are those of the typed one.
QString LowerAscii(const QString& Text) {
    QString lower = Text;
    for (QChar& c : lower)
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
    return lower;
}

bool IsNumberColumn(uint32_t Style) {
    return Style & (ecsCurrency | ecsNumber);
}

// The plain text of a cell; false when the value has none.
bool CellText(const Variant& Value, QString& Text) {
    try {
        Text = Value.ToString();
        return true;
    } catch (const Exception&) {
        return false;
    }
}

// An empty word is found nowhere.
bool Occurs(const QString& Word, const QString& Text) {
    return !Word.isEmpty() && Text.contains(Word);
}

// The word occurs in the text, or is made of pinyin initials that occur in the text's initials.
// Initials are made once per cell, and only when a word asks for them.
struct TLikeTest {
    explicit TLikeTest(const QString& Cell) : Text(Cell) {}

    // A reference, not a copy: the cell's text must outlive the test.
    const QString& Text;
    QString Initials;
    bool InitialsMade = false;
    bool InitialsFailed = false;

    bool InInitials(const QString& Word) {
        // The empty word is refused first because contains() finds an empty string in any text.
        if (Word.isEmpty() || !TCnPinyin::IsFirstPyString(Word)) return false;
        if (!InitialsMade) {
            // Set before the conversion, so that one that raises is not tried again for the next
            // word of a list.
            InitialsMade = true;
            try {
                Initials = TCnPinyin::StrToGbPy(Text);
            } catch (const Exception&) {
                InitialsFailed = true;
            }
        }
        return !InitialsFailed && Initials.contains(Word);
    }
    bool Matches(const QString& Word) { return Occurs(Word, Text) || InInitials(Word); }
};

// The word is compared as text whatever the column's style. CompareCellVariants still equates the
// number 5 with "5", and the text "007" with "7", since leading zeros of a digit run do not count.
bool IsZero(const Variant& Value, const QString& Word) {
    return CompareCellVariants(Value, Variant(Word)) == 0;
}

// CompareCellVariants answers 0 for equal, 1 when its first argument is less, 2 when it is greater
// and 3 when there is no order. Both bounds are included, and they are not swapped: 3 lies within
// 1 and 5 (codes 1 and 1), but not within 5 and 1 (code 2 for the lower bound).
bool Between(const Variant& Value, const Variant& From, const Variant& Too) {
    const int low = CompareCellVariants(From, Value);
    const int high = CompareCellVariants(Value, Too);
    return (low == 0 || low == 1) && (high == 0 || high == 1);
}

// The lambdas convert the filter's text only for operators that need a value. A typed filter is
// converted at each test by the cell's own style; otherwise the ready FilterValue or RangeValue is
// used. Conversions may raise, which CellValueMatchFilter turns into no match.
bool Match(const Variant& Value, uint32_t Style, const TCellsetFilterData& Filter) {
    const auto compareValue = [&] {
        return Filter.BySyntax ? FilterValueFromText(Filter.FilterStr, Style) : Filter.FilterValue;
    };
    const auto compare = [&] { return CompareCellVariants(Value, compareValue()); };
    const auto bounds = [&](Variant& From, Variant& Too) {
        From = Filter.BySyntax ? FilterValueFromText(Filter.range.From, Style) : Filter.RangeValue.From;
        Too = Filter.BySyntax ? FilterValueFromText(Filter.range.Too, Style) : Filter.RangeValue.Too;
    };
    const QStringList& words = Filter.ListWord;
    switch (Filter.Op) {
    case FilterOP_Equal:
        return compare() == 0;
    case FilterOP_Greate:
        // The cell is the first argument, so 2 means the cell is greater: 7 passes ">5".
        return compare() == 2;
    case FilterOP_Less:
        return compare() == 1;
    case FilterOP_GreateEqual: {
        const int c = compare();
        return c == 0 || c == 2;
    }
    case FilterOP_LessEqual: {
        const int c = compare();
        return c == 0 || c == 1;
    }
    case FilterOP_NotEqual:
        return compare() != 0;
    case FilterOp_Like:
    case FilterOp_UnLike: {
        QString text;
        // A cell without text fails both operators, so "unlike" is not the plain opposite of
        // "like".
        if (!CellText(Value, text)) return false;
        if (Filter.Op == FilterOp_UnLike) return !Occurs(Filter.FilterStr, text);
        return TLikeTest(text).Matches(Filter.FilterStr);
    }
    case FilterOP_In:
        return std::any_of(words.cbegin(), words.cend(), [&](const QString& w) { return IsZero(Value, w); });
    case FilterOP_notIn:
        // none_of is true for an empty list, so without this check "not in ()" would pass every
        // cell; as it is, it passes none.
        return !words.isEmpty() &&
               std::none_of(words.cbegin(), words.cend(), [&](const QString& w) { return IsZero(Value, w); });
    case FilterOP_InLike:
    case FilterOp_UnInLike: {
        QString text;
        if (!CellText(Value, text) || words.isEmpty()) return false;
        // One test object serves the whole list, so the initials are made at most once for the
        // cell.
        TLikeTest test(text);
        const bool any = std::any_of(words.cbegin(), words.cend(), [&](const QString& w) { return test.Matches(w); });
        return Filter.Op == FilterOP_InLike ? any : !any;
    }
    case FilterOP_BetweenAnd:
    // The parser sets only FilterOP_BetweenAnd; this one comes from filter data filled in another
    // way. A value equal to a bound counts as within, so it is left out here.
    case FilterOP_NotBetweenAnd: {
        Variant from, too;
        bounds(from, too);
        const bool within = Between(Value, from, too);
        return Filter.Op == FilterOP_BetweenAnd ? within : !within;
    }
    }
    return false;
}

} // namespace

QStringList SplitFilterWords(const QString& Text, const QString& Separator) {
    QString lines = Text;
    // Separators become line breaks before the split, so line breaks already in the text separate
    // too: "a,b\r\nc" split at a comma gives a, b and c.
    if (Separator != u"\r\n"_qs) lines.replace(Separator, u"\r\n"_qs);
    QStringList words;
    for (const QString& line : lines.split(u"\r\n"_qs))
        if (!line.trimmed().isEmpty()) words << line;
    return words;
}

bool IsParenthesized(const QString& Text) {
    const QString trimmed = Text.trimmed();
    return trimmed.startsWith(u'(') && trimmed.endsWith(u')') && trimmed.size() >= 2;
}

QString StripParentheses(const QString& Text) {
    const QString trimmed = Text.trimmed();
    // One pair is removed, the outermost: "((a,b))" becomes "(a,b)".
    return IsParenthesized(trimmed) ? trimmed.mid(1, trimmed.size() - 2) : trimmed;
}

void ParseCellsetFilter(const QString& Text, uint32_t ColumnStyle, TCellsetFilterData& Filter) {
    // Tells Match to convert FilterStr and range itself. Fields that the chosen operator does not
    // use keep what they held before.
    Filter.BySyntax = true;
    const QString lower = LowerAscii(Text);
    const TOperatorWord* found = nullptr;
    for (const TOperatorWord& word : OperatorWords)
        if (lower.startsWith(QStringView(word.Word))) {
            found = &word;
            break;
        }

    if (!found) {
        // The first ".." divides the text: "1..5" gives the bounds "1" and "5". FilterStr is not
        // set on this path.
        if (const qsizetype dots = Text.indexOf(u".."_qs); dots >= 0) {
            Filter.Op = FilterOP_BetweenAnd;
            Filter.range.From = Text.left(dots).trimmed();
            Filter.range.Too = Text.mid(dots + 2).trimmed();
            return;
        }
        Filter.FilterStr = Text.trimmed();
        // The text is trimmed by now, so only a blank between words makes a list: "10 20" on a
        // number column is "in" with 10 and 20, while "ab cd" elsewhere finds cells holding either
        // word.
        const bool list = Filter.FilterStr.contains(u' ');
        if (IsNumberColumn(ColumnStyle)) Filter.Op = list ? FilterOP_In : FilterOP_Equal;
        else Filter.Op = list ? FilterOP_InLike : FilterOp_Like;
        if (list) Filter.ListWord = SplitFilterWords(Filter.FilterStr, u" "_qs);
        return;
    }

    // Cut from the typed text rather than the lowered one, so the value keeps its letters' case.
    const QString rest = Text.mid(QStringView(found->Word).size()).trimmed();
    Filter.FilterStr = rest;
    Filter.Op = found->Op;
    switch (found->Part) {
    case TValuePart::Rest:
        break;
    case TValuePart::List:
        // The parentheses are optional: "in a,b" and "in (a,b)" give the same words.
        Filter.ListWord = SplitFilterWords(StripParentheses(rest), u","_qs);
        break;
    case TValuePart::LikeList:
    case TValuePart::UnLikeList:
        // "like (a,b)" looks for a or b, while "like a,b" looks for the whole string "a,b".
        if (IsParenthesized(rest)) {
            Filter.Op = found->Part == TValuePart::LikeList ? FilterOP_InLike : FilterOp_UnInLike;
            Filter.ListWord = SplitFilterWords(StripParentheses(rest), u","_qs);
        }
        break;
    case TValuePart::Between: {
        // "between" to the end has no upper bound: refused, so a filter is never a silent guess.
        const qsizetype and_ = lower.indexOf(u" and "_qs, 7);
        // BySyntax, Op and FilterStr are already set when this raises, so the caller must not use
        // the filter afterwards.
        if (and_ < 0)
            throw Exception(Format(u"筛选条件“%s”缺少 and:请写成 between 下限 and 上限", {Text.left(200)}));
        // The 7 is the length of "between" and the 5 that of " and ". In "between 1 and 5" the "
        // and " is found at 9, so the lower bound is cut from 7 to 8 and the upper one starts at
        // 14.
        Filter.range.From = Text.mid(7, and_ - 7).trimmed();
        Filter.range.Too = Text.mid(and_ + 5).trimmed();
        break;
    }
    }
}

// The style bits are tested in this order and the first one set decides. Text that does not
// convert is returned as it is and left to the comparison.
Variant FilterValueFromText(const QString& Text, uint32_t Style) {
    if (Style & ecsCurrency) {
        Currency value;
        return TryStrToCurr(Text, value) ? Variant(value) : Variant(Text);
    }
    if (Style & ecsNumber) {
        int64_t integer = 0;
        double real = 0;
        // Integers are tried before reals, so a large whole number such as 9007199254740993, which
        // a double cannot hold exactly, still compares exactly with an integer cell.
        if (TryStrToInt64(Text, integer)) return integer;
        return TryStrToFloat(Text, real) ? Variant(real) : Variant(Text);
    }
    if (Style & ecsDate) {
        TDateTime date;
        return TryStrToDateTime(Text, date) ? Variant(date) : Variant(Text);
    }
    if (Style & ecsBoolean) {
        bool value = false;
        return TryStrToBool(Text, value) ? Variant(value) : Variant(Text);
    }
    return Text;
}

bool CellValueMatchFilter(const Variant& Value, uint32_t Style, const TCellsetFilterData& Filter) {
    try {
        return Match(Value, Style, Filter);
    } catch (const Exception&) {
        return false; // a value in memory that does not convert matches no filter
    }
}

} // namespace kv
