// The calculator: one table of typed texts with the value and the answer each gives.
#include "core/uJCalc.h"

#include "core/SysUtils.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <optional>

using namespace kv;

TEST(uJCalc, EvaluatesTypedTexts) {
    struct Row {
        const char16_t* text;
        const char16_t* value; // checked when the text evaluates
        bool ok;
    } rows[] = {
        // arithmetic, precedence, grouping
        {u"12*3.5+4", u"46", true},
        {u"2+3*4", u"14", true},
        {u"(2+3)*4", u"20", true},
        {u"10-2-3", u"5", true},
        {u"8/2/2", u"2", true},
        {u"12 + 3", u"15", true},
        {u"10/0", nullptr, false},
        // the minus: unary only with nothing on its left
        {u"-5+3", u"-2", true},
        {u"-5", u"-5", true},
        {u"2*(-3)", nullptr, false},
        // comparisons, "&" and ":"
        {u"3>2", u"1", true},
        {u"2>3", u"0", true},
        {u"2>=2", u"1", true},
        {u"2<>2", u"0", true},
        {u"1&0", u"0", true},
        {u"5:7", u"7", true},
        {u"0:7", u"0", true},
        {u"1+2>2&1", u"1", true},
        // max( and its arguments
        {u"max(1,7,3)+0", u"7", true},
        {u"MAX(2,9)+1", u"10", true},
        {u"max(1,7,3)", nullptr, false},
        {u"max(1,a)+0", nullptr, false},
        // nothing applied, or malformed
        {u"5", nullptr, false},
        {u"(5)", nullptr, false},
        {u"1 2", nullptr, false},
        {u"(5", nullptr, false},
        {u"(1,2)+0", nullptr, false},
        // an operand left over: a blank typed as a separator, a stray value or character
        {u"55 9259-3474", nullptr, false},
        {u"1 000+5", nullptr, false},
        {u"12 3*2", nullptr, false},
        {u"2*3 4", nullptr, false},
        {u"(2+3) 7", nullptr, false},
        {u"x 2+3", nullptr, false},
        {u"abc", nullptr, false},
        {u"", nullptr, false},
        // full-width input goes through JCalcText only
        {u"１２＋３", nullptr, false},
    };
    for (const Row& row : rows) {
        const QString text = QString::fromUtf16(row.text);
        SCOPED_TRACE(text.toStdString());
        QString result;
        EXPECT_EQ(JCalcExpr(text, result), row.ok);
        if (row.ok) {
            EXPECT_EQ(result, QString::fromUtf16(row.value));
        }
    }
}

TEST(uJCalc, TextMapsFullWidthAndTakesPlainNumbers) {
    struct Row {
        const char16_t* text;
        const char16_t* value;
        bool ok;
    } rows[] = {
        {u"１２＋３", u"15", true},  {u"１２．５", u"12.5", true},
        {u"３。５＊２", u"7", true}, {u"１０／０", nullptr, false},
        {u"42", u"42", true},        {u"（５）", nullptr, false}, // full-width brackets stay as they are
    };
    for (const Row& row : rows) {
        const QString text = QString::fromUtf16(row.text);
        SCOPED_TRACE(text.toStdString());
        QString result;
        EXPECT_EQ(JCalcText(text, result), row.ok);
        if (row.ok) {
            EXPECT_EQ(result, QString::fromUtf16(row.value));
        }
    }
}

TEST(uJCalc, ReaderSplitsTokens) {
    TJExpr reader(u" 12.5>=max(3 - -x"_qs);
    QStringList tokens;
    for (QString t = reader.read(); !reader.Eof; t = reader.read())
        tokens << t;
    EXPECT_EQ(tokens,
              (QStringList{u"12.5"_qs, u">="_qs, u"max("_qs, u"3"_qs, u"-"_qs, u"-"_qs, u"x"_qs, u"#"_qs}));
}

namespace {

// The plain evaluator the calculator is held against: integers, + - * and brackets by
// recursive descent, blanks between tokens; anything else, or anything left over, is no value.
class TPlainEval {
public:
    explicit TPlainEval(const QString& Text) : FText(Text) {}

    std::optional<double> Value() {
        std::optional<double> v = Sum();
        Blanks();
        if (FPos != FText.size()) return std::nullopt;
        return v;
    }

private:
    QString FText;
    qsizetype FPos = 0;

    void Blanks() {
        while (FPos < FText.size() && FText[FPos] == u' ') ++FPos;
    }
    bool Take(QChar c) {
        Blanks();
        if (FPos >= FText.size() || FText[FPos] != c) return false;
        ++FPos;
        return true;
    }
    std::optional<double> Sum() {
        std::optional<double> v = Product();
        while (v) {
            if (Take(u'+')) {
                const std::optional<double> r = Product();
                v = r ? std::optional(*v + *r) : std::nullopt;
            } else if (Take(u'-')) {
                const std::optional<double> r = Product();
                v = r ? std::optional(*v - *r) : std::nullopt;
            } else
                break;
        }
        return v;
    }
    std::optional<double> Product() {
        std::optional<double> v = Factor();
        while (v && Take(u'*')) {
            const std::optional<double> r = Factor();
            v = r ? std::optional(*v * *r) : std::nullopt;
        }
        return v;
    }
    std::optional<double> Factor() {
        if (Take(u'(')) {
            const std::optional<double> v = Sum();
            return v && Take(u')') ? v : std::nullopt;
        }
        Blanks();
        const qsizetype start = FPos;
        while (FPos < FText.size() && FText[FPos].isDigit()) ++FPos;
        if (FPos == start) return std::nullopt;
        return FText.mid(start, FPos - start).toDouble();
    }
};

// A random expression of integers, + - * and brackets with blanks between some tokens.
QString RandomExpression(QRandomGenerator& Random, int Depth) {
    const auto blank = [&] { return Random.bounded(4) == 0 ? u" "_qs : QString(); };
    if (Depth == 0 || Random.bounded(3) == 0) return QString::number(Random.bounded(60)); // products stay exact
    static const QString Ops = u"+-*"_qs;
    QString text = RandomExpression(Random, Depth - 1) + blank() + Ops[Random.bounded(3)] + blank() +
                   RandomExpression(Random, Depth - 1);
    return Random.bounded(3) == 0 ? u'(' + text + u')' : text;
}

// The expression spoilt in one place, as typing spoils it: a blank inside, a stray value or
// character, an operator or bracket dropped (never a minus, which would become a sign).
QString Spoilt(QRandomGenerator& Random, QString Text) {
    const qsizetype at = Random.bounded(int(Text.size()) + 1);
    switch (Random.bounded(4)) {
    case 0:
        return Text.insert(at, u' ');
    case 1:
        return Text.insert(at, u" 7 "_qs);
    case 2:
        return Text.insert(at, u'x');
    default: {
        QList<qsizetype> dropable;
        for (qsizetype i = 0; i < Text.size(); ++i)
            if (QStringView(u"+*()").contains(Text[i])) dropable << i;
        if (!dropable.isEmpty()) Text.remove(dropable[Random.bounded(int(dropable.size()))], 1);
        return Text;
    }
    }
}

} // namespace

// Random expressions, whole and spoilt: the calculator answers exactly when the plain evaluator
// reads one value, and with that value.
TEST(uJCalc, AgreesWithAPlainEvaluator) {
    QRandomGenerator random(58);
    int accepted = 0, refused = 0;
    for (int i = 0; i < 4000; ++i) {
        QString text = RandomExpression(random, 3);
        if (i % 2) text = Spoilt(random, text);
        SCOPED_TRACE(text.toStdString());
        const std::optional<double> expected = TPlainEval(text).Value();
        // A lone number is no calculation; the calculator leaves it to the plain number reader.
        double plain = 0;
        if (expected && TryStrToFloat(QString(text).remove(u'(').remove(u')'), plain)) continue;
        QString result;
        const bool ok = JCalcExpr(text, result);
        ASSERT_EQ(ok, expected.has_value()) << "answered " << result.toStdString();
        if (ok) {
            EXPECT_EQ(result.toDouble(), *expected);
            ++accepted;
        } else {
            ++refused;
        }
    }
    // Both sides of the property were exercised.
    EXPECT_GT(accepted, 1000);
    EXPECT_GT(refused, 1000);
}
