// The calculator: one table of typed texts with the value and the answer each gives.
#include "core/uJCalc.h"

#include <gtest/gtest.h>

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
