// The calculator: token reader, precedence table and evaluation.
#include "core/uJCalc.h"

#include "core/SysUtils.h"

#include <cmath>
#include <optional>

namespace kv {

namespace {

bool IsNumberChar(QChar c) {
    return (c >= u'0' && c <= u'9') || c == u'.';
}

// One character trimmed: a blank or control character (code 0x20 or below) becomes empty text.
QString TrimChar(QChar c) {
    return c.unicode() <= 0x20 ? QString() : QString(c);
}

// Operator classes: the rows and columns of the precedence table.
enum TOpClass { ocAdd, ocMul, ocOpen, ocClose, ocEnd, ocCompare, ocAnd, ocCond, ocComma, ocMax, ocNone };

TOpClass ClassOf(const QString& token) {
    static const QStringList Compares = {u">"_qs, u"<"_qs, u">="_qs, u"<="_qs, u"="_qs, u"<>"_qs};
    if (token == u"+" || token == u"-") return ocAdd;
    if (token == u"*" || token == u"/") return ocMul;
    if (token == u"(") return ocOpen;
    if (token == u")") return ocClose;
    if (token == u"#") return ocEnd;
    if (Compares.contains(token)) return ocCompare;
    if (token == u"&") return ocAnd;
    if (token == u":") return ocCond;
    if (token == u",") return ocComma;
    if (token == u"max(") return ocMax;
    return ocNone;
}

// P push, M match, R reduce, S stop; rows are the stack's top, columns the incoming token.
constexpr char Precedence[10][11] = {
    //  +- */ (  )  #  cmp & : ,  max(
    "RPPRRRRRRP", // + -
    "RRPRRRRRRP", // * /
    "PPPMRPPPPP", // (
    "RRMRRRRRRM", // )
    "PPPPSPPPPP", // #
    "PPPRRRRRRP", // comparisons
    "PPPRRPRRRP", // &
    "PPPRRPPRRP", // :
    "PPPMRPPPPP", // ,
    "PPPMRPPPPP", // max(
};

std::optional<long double> NumberOf(const QString& text) {
    double value = 0;
    if (!TryStrToFloat(text, value)) return std::nullopt;
    return value;
}

// Applies an operator to two operand texts; nothing when it fails.
std::optional<QString> Apply(const QString& op, const QString& left, const QString& right) {
    std::optional<long double> b = NumberOf(right);
    if (left.isEmpty()) {
        if (op == u"-" && b) return FloatToStr(double(-*b));
        return std::nullopt;
    }
    std::optional<long double> a = NumberOf(left);
    if (!a || !b) return std::nullopt;
    long double r = 0;
    if (op == u"+")
        r = *a + *b;
    else if (op == u"-")
        r = *a - *b;
    else if (op == u"*")
        r = *a * *b;
    else if (op == u"/") {
        if (*b == 0) return std::nullopt;
        r = *a / *b;
    } else if (op == u">")
        r = *a > *b;
    else if (op == u"<")
        r = *a < *b;
    else if (op == u">=")
        r = *a >= *b;
    else if (op == u"<=")
        r = *a <= *b;
    else if (op == u"=")
        r = *a == *b;
    else if (op == u"<>")
        r = *a != *b;
    else if (op == u"&")
        r = *a != 0 && *b != 0;
    else if (op == u":")
        r = *a != 0 ? *b : 0;
    else
        return std::nullopt;
    // An overflow would leave a text that no later step can read.
    if (!std::isfinite(double(r))) return std::nullopt;
    return FloatToStr(double(r));
}

// The closing of a group: a popped "(" is dropped; "max(" (with the "," of its arguments above
// it) takes the maximum of its arguments. A "," or ")" that reaches no "max(" fails.
bool Match(TJStack& ops, TJStack& values) {
    QString op = ops.Pop();
    if (op == u"(") return true;
    int count = 1;
    while (op == u",") {
        ++count;
        op = ops.Pop();
    }
    if (op != u"max(") return false;
    std::optional<long double> best;
    for (int i = 0; i < count; ++i) {
        std::optional<long double> v = NumberOf(values.Pop());
        if (!v) return false;
        if (!best || *v > *best) best = v;
    }
    values.push(FloatToStr(double(*best)));
    return true;
}

} // namespace

TJExpr::TJExpr(const QString& pExpr) : Expr(pExpr.toLower() + u'#') {
    max = int(Expr.size());
}

QString TJExpr::read() {
    if (Position > max) {
        Eof = true;
        return {};
    }
    static const QString MaxToken = u"max("_qs;
    QString token = TrimChar(Expr[Position - 1]);
    ++Position;
    while (Position <= max) {
        const QChar c = Expr[Position - 1];
        const QString joined = token + c;
        if (joined.indexOf(u'-') >= 1) break;
        const bool joins = token.isEmpty() || (IsNumberChar(token.back()) && IsNumberChar(c)) ||
                           joined == u">=" || joined == u"<=" || joined == u"<>" || MaxToken.contains(joined);
        if (!joins) break;
        token += TrimChar(c);
        ++Position;
    }
    return token;
}

QString FullWidthToHalf(const QString& Text) {
    QString out = Text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u == 0x3000)
            c = u' ';
        else if (u == 0x3002 || u == 0xFF0E)
            c = u'.';
        else if (u == 0xFF0A || u == 0xFF0B || u == 0xFF0D || u == 0xFF0F || (u >= 0xFF10 && u <= 0xFF19))
            c = QChar(u - 0xFEE0);
    }
    return out;
}

bool JCalcExpr(const QString& Text, QString& Result) {
    TJExpr reader(Text);
    TJStack ops, values;
    ops.push(u"#"_qs);
    int applied = 0;
    QString token = reader.read();
    while (!reader.Eof && !(token == u"#" && ops.GetTop() == u"#")) {
        const TOpClass column = ClassOf(token);
        if (column == ocNone) {
            values.push(token);
            token = reader.read();
            continue;
        }
        const TOpClass row = ClassOf(ops.GetTop());
        switch (row == ocNone ? 'R' : Precedence[row][column]) {
        case 'P':
            ops.push(token);
            token = reader.read();
            break;
        case 'M':
            if (!Match(ops, values)) {
                Result = values.GetTop();
                return false;
            }
            token = reader.read();
            break;
        default: { // reduce; the same token is compared again
            const QString op = ops.Pop();
            const QString right = values.Pop();
            const QString left = values.Pop();
            std::optional<QString> r = Apply(op, left, right);
            if (!r) {
                Result = values.GetTop();
                return false;
            }
            values.push(*r);
            ++applied;
        }
        }
    }
    Result = values.GetTop();
    // Only one value may be left and no operator may wait: "1 000+5" or "(2+3) 7" leave an
    // operand over, which would otherwise pass as the answer.
    return applied > 0 && values.Lines.size() == 1 && ops.Lines.size() == 1;
}

bool JCalcText(const QString& Text, QString& Result) {
    const QString mapped = FullWidthToHalf(Text);
    double plain = 0;
    if (TryStrToFloat(mapped, plain)) {
        Result = mapped;
        return true;
    }
    return JCalcExpr(mapped, Result);
}

} // namespace kv
