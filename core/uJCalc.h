// The expression calculator behind number and money input: evaluates typed arithmetic such as
// 12*3.5+4 or max(1,7,3)+0 by operator precedence over two text stacks, and maps full-width
// digits and signs typed with a Chinese input method to ASCII. Keeps no state between calls
// and never raises on bad input: a malformed expression answers false.
#pragma once

#include <QString>
#include <QStringList>

namespace kv {

// A stack of texts; the top is the last line.
class TJStack {
public:
    QStringList Lines;

    void push(const QString& S) { Lines.append(S); }
    // The top; empty when the stack is empty.
    QString GetTop() const { return Lines.isEmpty() ? QString() : Lines.last(); }
    // The top, removed; empty when the stack is empty.
    QString Pop() { return Lines.isEmpty() ? QString() : Lines.takeLast(); }
};

// The token reader of an expression. Tokens: numbers (digits and "."), the two-character
// comparisons ">=", "<=", "<>", "max(", and every other character alone ("-" always alone);
// blanks separate tokens and are skipped.
class TJExpr {
public:
    explicit TJExpr(const QString& pExpr);

    QString Expr;     // the expression in lower case with "#" appended
    int Position = 1; // 1-based index of the next character
    int Min = 1;
    int max = 0; // the length of Expr
    bool Eof = false;

    // The next token; empty with Eof set at the end of Expr.
    QString read();
};

// The text with U+3000 as a blank, U+3002 and U+FF0E as ".", the full-width "*", "+", "-",
// "/" and digits as their ASCII forms; every other character unchanged.
QString FullWidthToHalf(const QString& Text);

// Evaluates the expression. Result is the value left on top of the value stack, in the
// general float form. True only when at least one operator (unary minus included) was applied,
// none failed, and at the end exactly one value is left with no operator waiting: a lone
// number, (5), max(1,7,3), "1 000+5" and "2*3 4" answer false.
bool JCalcExpr(const QString& Text, QString& Result);

// Maps full-width characters first; a plain number then answers true with the mapped text,
// anything else answers as JCalcExpr on the mapped text.
bool JCalcText(const QString& Text, QString& Result);

} // namespace kv
