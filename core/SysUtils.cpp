// Locale-independent number texts.
#include "core/SysUtils.h"

#include "core/Currency.h"
#include "core/Variant.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace kv {

// Accepts blanks around the text, one optional sign, then decimal digits or hex digits after "$"
// or "0x". Anything else answers false, including a sign or prefix with no digits after it, and
// out is then left untouched.
bool TryStrToInt64(QStringView text, int64_t& out) {
    QStringView s = text.trimmed();
    bool negative = false;
    if (!s.isEmpty() && (s[0] == u'-' || s[0] == u'+')) {
        negative = s[0] == u'-';
        s = s.mid(1);
    }
    int base = 10;
    if (s.startsWith(u'$')) {
        base = 16;
        s = s.mid(1);
    } else if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        s = s.mid(2);
    }
    if (s.isEmpty()) return false;
    uint64_t value = 0;
    for (QChar c : s) {
        ushort u = c.unicode();
        int d = u >= '0' && u <= '9'                 ? u - '0'
                : base == 16 && u >= 'a' && u <= 'f' ? u - 'a' + 10
                : base == 16 && u >= 'A' && u <= 'F' ? u - 'A' + 10
                                                     : -1;
        if (d < 0) return false;
        // Tests before multiplying, so the unsigned accumulator can't wrap round: value * base + d
        // must still fit in 64 bits.
        if (value > (std::numeric_limits<uint64_t>::max() - uint64_t(d)) / uint64_t(base)) return false;
        value = value * uint64_t(base) + uint64_t(d);
    }
    // The negative side reaches one further than the positive one: 2^63 is accepted after a minus
    // sign but refused without it.
    uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                              : uint64_t(std::numeric_limits<int64_t>::max());
    // Hex texts skip the signed range check, since they may spell out a full 64-bit pattern:
    // "$FFFFFFFFFFFFFFFF" gives -1, while the same number in decimal answers false.
    if (base == 10 && value > limit) return false;
    // Negating in unsigned arithmetic avoids signed overflow for the magnitude 2^63, which becomes
    // the smallest int64_t.
    out = negative ? int64_t(0 - value) : int64_t(value);
    return true;
}

// Parses as 64 bits and then narrows, so a hex text gets no wrap-around here: "$FFFFFFFF" is
// 4294967295, above the int range, and answers false.
bool TryStrToInt(QStringView text, int& out) {
    int64_t v;
    if (!TryStrToInt64(text, v) || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    out = int(v);
    return true;
}

// Checks the characters itself before std::from_chars sees them. This keeps out words such as
// "inf" and "nan", and makes "." the one decimal separator whatever the locale. On failure out is
// unchanged.
bool TryStrToFloat(QStringView text, double& out) {
    QStringView s = text.trimmed();
    if (s.isEmpty() || s.size() > 100) return false;
    QByteArray latin;
    latin.reserve(s.size());
    bool digit = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        ushort u = s[i].unicode();
        // A sign may stand at the very start or directly after the exponent letter, so "1e-5"
        // passes and "1-5" does not.
        bool ok = (u >= '0' && u <= '9') || u == '.' || u == 'e' || u == 'E' ||
                  ((u == '+' || u == '-') && (i == 0 || s[i - 1] == u'e' || s[i - 1] == u'E'));
        if (!ok) return false;
        digit = digit || (u >= '0' && u <= '9');
        latin += char(u);
    }
    if (!digit) return false;
    const char* first = latin.constData();
    const char* last = first + latin.size();
    if (*first == '+') ++first; // from_chars takes no plus sign
    double v = 0;
    auto [end, ec] = std::from_chars(first, last, v);
    // The end check refuses text that parses just in part, such as "1e" or "1.2.3"; the error code
    // covers values outside the range of a double, such as "1e999".
    if (ec != std::errc() || end != last) return false;
    out = v;
    return true;
}

// Takes the words True and False in any case, otherwise a number that TryStrToFloat accepts, where
// nonzero means true. "0.0" gives false as the value and true as the answer.
bool TryStrToBool(QStringView text, bool& out) {
    QStringView t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
        out = true;
        return true;
    }
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
        out = false;
        return true;
    }
    double d;
    if (TryStrToFloat(t, d)) {
        out = d != 0;
        return true;
    }
    return false;
}

// Works on the decimal digits rather than through a double, so the amount is exact up to one
// rounding step to 0.0001, with ties going to the even unit. Syntax errors and amounts outside the
// 64-bit raw range answer false and leave out alone.
bool TryStrToCurr(QStringView text, Currency& out) {
    QStringView s = text.trimmed();
    const qsizetype n = s.size();
    qsizetype i = 0;
    bool negative = false;
    if (i < n && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
    // The value is digits x 10^exponent; leading zeros are dropped.
    char digits[24];
    // With "0.05" the zero behind the point lowers exponent to -1, then the 5 is stored and lowers
    // it to -2: digits "5", exponent -2.
    int count = 0, exponent = 0;
    bool anyDigit = false, point = false, dropped = false;
    for (; i < n; ++i) {
        ushort u = s[i].unicode();
        if (u >= '0' && u <= '9') {
            anyDigit = true;
            if (count == 0 && u == '0') {
                if (point) --exponent;
            } else if (count < int(sizeof digits)) {
                digits[count++] = char(u);
                if (point) --exponent;
            } else {
                dropped = dropped || u != '0'; // beyond 24 digits only decides a tie
                // A digit that is not stored still counts for the size of the number when it
                // stands before the point; behind the point it changes nothing but the tie
                // decision.
                if (!point) ++exponent;
            }
        } else if (u == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!anyDigit) return false;
    if (i < n && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        bool negativeExp = false;
        if (i < n && (s[i] == u'-' || s[i] == u'+')) negativeExp = s[i++] == u'-';
        int e = 0;
        qsizetype start = i;
        for (; i < n && s[i].unicode() >= '0' && s[i].unicode() <= '9'; ++i)
            e = std::min(e * 10 + (s[i].unicode() - '0'), 100000);
        if (i == start) return false;
        exponent += negativeExp ? -e : e;
    }
    if (i != n) return false;
    // No significant digit was found, so the amount is zero whatever the exponent says; "0e99999"
    // must not fail the range check below.
    if (count == 0) {
        out = Currency();
        return true;
    }
    // Units of 0.0001: the first `whole` digits, then the rest decides the rounding.
    int whole = count + exponent + 4;
    // The first stored digit is not zero, so 20 or more digits are at least 10^19 and beyond the
    // raw range. Up to 19 digits also fit uint64_t, so the loop below can't overflow.
    if (whole > 19) return false;
    uint64_t raw = 0;
    for (int k = 0; k < std::max(whole, 0); ++k)
        raw = raw * 10 + uint64_t(k < count ? digits[k] - '0' : 0);
    // With whole below zero the amount is less than a tenth of a unit and stays 0. With whole
    // equal to 0 the first digit alone can still round up to one unit.
    if (whole >= 0 && whole < count) {
        bool above = digits[whole] > '5', tie = digits[whole] == '5';
        for (int k = whole + 1; tie && k < count; ++k)
            above = above || digits[k] != '0';
        above = above || (tie && dropped);
        // An exact half goes to the even neighbour: "0.00005" gives raw 0, and "0.00015" gives raw
        // 2.
        if (above || (tie && raw % 2 != 0)) ++raw;
    }
    // Checked after rounding, because the increment above can be what takes raw past the limit.
    uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                              : uint64_t(std::numeric_limits<int64_t>::max());
    if (raw > limit) return false;
    out = Currency::FromRaw(negative ? int64_t(0 - raw) : int64_t(raw));
    return true;
}

} // namespace kv

// ---- Decimal digits of floats and money -------------------------------------------------

namespace kv {

namespace {

// Rounds digits (no point) to their first `keep` digits, half away from zero; keeping none
// rounds to zero or to one unit of the next higher place.
void RoundDigits(QString& digits, int& exponent, int keep) {
    // Digits and exponent together mean 0.DIGITS x 10^exponent, so "1234" with exponent 1 is
    // 1.234.
    if (keep >= digits.size()) return;
    if (keep < 0) {
        digits.clear();
        return;
    }
    bool up = digits[keep].unicode() >= '5';
    digits.truncate(keep);
    if (up) {
        int i = keep - 1;
        while (i >= 0 && digits[i] == u'9')
            digits[i--] = u'0';
        // The carry ran through every kept digit. For 9.96 ("996", exponent 1) with keep 2, "99"
        // turns into "00", then "100" with exponent 2, and is cut back to "10", which is 10. With
        // keep 0, 0.7 becomes "1" with exponent 1.
        if (i < 0) {
            digits.prepend(u'1');
            ++exponent;
            digits.truncate(std::max(keep, 1));
        } else {
            digits[i] = QChar(digits[i].unicode() + 1);
        }
    }
}

// Drops trailing zeros, so code that reads a record must supply zeros beyond the stored digits.
// When nothing is left the whole record is reset, which also clears the sign and exponent of a
// number rounded to zero.
void Normalize(TFloatRec& rec) {
    while (rec.Digits.endsWith(u'0'))
        rec.Digits.chop(1);
    if (rec.Digits.isEmpty()) rec = TFloatRec{};
}

} // namespace

// Gives the value as 0.DIGITS x 10^Exponent, rounded to at most precision significant digits and
// at most decimals digits after the point, whichever cuts earlier. Zero, NaN and infinities all
// give the empty record, so callers that must tell them apart test beforehand.
TFloatRec FloatToDecimal(double value, int precision, int decimals) {
    TFloatRec rec;
    if (value == 0 || !std::isfinite(value)) return rec;
    char buf[40];
    // Scientific form with 17 digits after the point yields 18 significant digits, the most that
    // any caller can ask for.
    auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 17);
    const char* p = buf;
    const char* end = result.ptr;
    if (*p == '-') {
        rec.Negative = true;
        ++p;
    }
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.') rec.Digits += QLatin1Char(*p);
    int exp10 = 0;
    // Here p stands on the "e". std::from_chars takes no plus sign, so that one is stepped over,
    // while a minus is left for it to read.
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exp10);
    // The text has one digit before its point and the record has none, hence the one added.
    rec.Exponent = exp10 + 1;
    // 1234.5678 with precision 18 and decimals 2 has Exponent 4, so 6 digits are kept: "123457",
    // which is 1234.57.
    RoundDigits(rec.Digits, rec.Exponent, std::min(precision, rec.Exponent + decimals));
    Normalize(rec);
    return rec;
}

// The counterpart of FloatToDecimal for money. It takes the digits straight from the raw integer
// of 0.0001 units, so no binary fraction comes in before rounding half away from zero.
TFloatRec CurrToDecimal(Currency value, int decimals) {
    TFloatRec rec;
    int64_t raw = value.Raw();
    if (raw == 0) return rec;
    rec.Negative = raw < 0;
    // Unsigned subtraction gives the right magnitude for the smallest int64_t too, which has no
    // positive counterpart.
    uint64_t magnitude = rec.Negative ? uint64_t(0) - uint64_t(raw) : uint64_t(raw);
    rec.Digits = QString::number(magnitude);
    // Four of the digits lie behind the point: raw 12345 has 5 digits and Exponent 1, thus 1.2345.
    rec.Exponent = int(rec.Digits.size()) - 4;
    if (rec.Exponent < 0) {
        rec.Digits.prepend(QString(-rec.Exponent, u'0'));
        rec.Exponent = 0;
        // strip leading zeros while keeping the exponent right
        while (rec.Digits.startsWith(u'0')) {
            rec.Digits.remove(0, 1);
            --rec.Exponent;
        }
    }
    RoundDigits(rec.Digits, rec.Exponent, rec.Exponent + decimals);
    Normalize(rec);
    return rec;
}

// ---- Format ------------------------------------------------------------------------------

namespace {

// Never returns, which lets callers use it in a branch without producing a value. The message
// carries the whole format text, not the failing specifier.
[[noreturn]] void FormatError(QStringView format) {
    throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(format));
}

void AppendGrouped(QString& out, QStringView intDigits, bool grouped) {
    if (!grouped) {
        out += intDigits;
        return;
    }
    qsizetype n = intDigits.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A comma goes in wherever a multiple of three digits remains: for "1234567" that is
        // before the 2 and before the 5.
        if (i > 0 && (n - i) % 3 == 0) out += u',';
        out += intDigits[i];
    }
}

// Fixed notation of a decimal record with `decimals` digits after the point.
QString FixedText(const TFloatRec& rec, int decimals, bool grouped) {
    QString out;
    if (rec.Negative) out += u'-';
    if (rec.Exponent <= 0) {
        out += u'0';
    } else {
        QString intDigits = rec.Digits.left(rec.Exponent);
        // Trailing zeros were removed from the record, so 1000 arrives as "1" with Exponent 4 and
        // gets its three zeros back here.
        if (intDigits.size() < rec.Exponent) intDigits += QString(rec.Exponent - intDigits.size(), u'0');
        AppendGrouped(out, intDigits, grouped);
    }
    if (decimals > 0) {
        out += u'.';
        for (int i = 0; i < decimals; ++i) {
            // The index is negative for zeros between the point and the first digit. With digits
            // "5", Exponent -2 and 4 decimals it runs from -2 to 1 and writes "0050".
            int index = rec.Exponent + i;
            out += index >= 0 && index < rec.Digits.size() ? rec.Digits[index] : QChar(u'0');
        }
    }
    return out;
}

QString ExponentText(int exponent, int minDigits) {
    QString digits = QString::number(std::abs(exponent));
    if (digits.size() < minDigits) digits.prepend(QString(minDigits - digits.size(), u'0'));
    return (exponent < 0 ? QStringLiteral("E-") : QStringLiteral("E+")) + digits;
}

QString ScientificText(double value, int precision) {
    if (precision < 1) precision = 1;
    if (precision > 18) precision = 18;
    // 9999 decimals put that limit out of reach, so the number of significant digits alone decides
    // the rounding.
    TFloatRec rec = FloatToDecimal(value, precision, 9999);
    QString out;
    if (rec.Negative) out += u'-';
    QString digits = rec.Digits.isEmpty() ? QStringLiteral("0") : rec.Digits;
    digits += QString(precision - std::min<int>(precision, digits.size()), u'0');
    out += digits[0];
    if (precision > 1) out += u'.' + digits.mid(1, precision - 1);
    out += ExponentText(rec.Digits.isEmpty() ? 0 : rec.Exponent - 1, 3);
    return out;
}

// Picks the plain notation while the number is neither too long nor too small for it, without
// trailing zeros. Unlike ScientificText, a precision outside 1..18 falls back to 15 instead of
// being clamped.
QString GeneralText(double value, int precision, int expDigits) {
    if (precision < 1 || precision > 18) precision = 15;
    TFloatRec rec = FloatToDecimal(value, precision, 9999);
    if (rec.Digits.isEmpty()) return QStringLiteral("0");
    QString out;
    if (rec.Negative) out += u'-';
    // With precision 15, 1e14 (Exponent 15) is still written out and 1e15 becomes "1E15". On the
    // small side 0.0001 (Exponent -3) stays plain and 0.00001 becomes "1E-5".
    if (rec.Exponent > precision || rec.Exponent < -3) {
        out += rec.Digits[0];
        if (rec.Digits.size() > 1) out += u'.' + rec.Digits.mid(1);
        int e = rec.Exponent - 1;
        // Zero expDigits selects the short exponent, without plus sign or padding; otherwise
        // ExponentText writes a sign and at least that many digits.
        out += expDigits == 0 ? u'E' + QString::number(e) : ExponentText(e, expDigits);
        return out;
    }
    if (rec.Exponent <= 0) {
        out += QStringLiteral("0.") + QString(-rec.Exponent, u'0') + rec.Digits;
    } else if (rec.Digits.size() <= rec.Exponent) {
        out += rec.Digits + QString(rec.Exponent - rec.Digits.size(), u'0');
    } else {
        out += rec.Digits.left(rec.Exponent) + u'.' + rec.Digits.mid(rec.Exponent);
    }
    return out;
}

// Keeps money on its exact integer path; everything else is converted to a double and read with 18
// significant digits.
TFloatRec DecimalOf(const Variant& v, int decimals) {
    if (v.VarType() == TVarType::Currency) return CurrToDecimal(v.ToCurrency(), decimals);
    return FloatToDecimal(v.ToDouble(), 18, decimals);
}

// precision is a minimum number of digits and the sign is not counted: -5 with precision 3 gives
// "-005".
QString IntegerText(int64_t value, int precision) {
    bool negative = value < 0;
    uint64_t magnitude = negative ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    QString digits = QString::number(magnitude);
    if (digits.size() < precision) digits.prepend(QString(precision - digits.size(), u'0'));
    return negative ? u'-' + digits : digits;
}

// Negative values that fit 32 bits print as 32-bit unsigned, others as 64-bit.
uint64_t UnsignedOf(int64_t value) {
    // So -1 printed with "x" is FFFFFFFF rather than sixteen F's; the step through uint32_t drops
    // the extended sign bits.
    if (value < 0 && value >= INT32_MIN) return uint64_t(uint32_t(int32_t(value)));
    return uint64_t(value);
}

} // namespace

// NaN and infinity are handled first because FloatToDecimal gives them the same empty record as
// zero, which would print as "0". Fifteen digits hide binary noise: 0.1 + 0.2 gives "0.3".
QString FloatToStr(double value) {
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    return GeneralText(value, 15, 0);
}

// Reads specifiers of the form %[index:][-][width][.precision]type, with type letters in either
// case. Arguments are taken in order through next; a bad specifier, a missing argument or an
// unsuitable value throws EConvertError instead of giving a partial text.
QString Format(QStringView format, std::initializer_list<Variant> args) {
    const Variant* argv = args.begin();
    const int argc = int(args.size());
    int next = 0;
    QString out;
    out.reserve(format.size() + 16 * argc);
    const qsizetype n = format.size();
    qsizetype i = 0;
    auto takeArg = [&](int index) -> const Variant& {
        if (index < 0 || index >= argc) FormatError(format);
        return argv[index];
    };
    // A width or precision beyond this is refused, whether written or given by "*": it would
    // only allocate a text of that many blanks or digits.
    constexpr int MaxNumber = 100000;
    // Reads digits or "*" at i; answers -1 when there are none.
    auto readNumber = [&]() -> int {
        if (i < n && format[i] == u'*') {
            ++i;
            // "*" uses up an argument of its own, before the value it applies to: "%*d" takes the
            // width first and then the number.
            const Variant& v = takeArg(next++);
            if (!(v.VarType() == TVarType::Int64)) FormatError(format);
            const int64_t value = v.ToInt64();
            if (value > MaxNumber || value < -MaxNumber) FormatError(format);
            return int(value);
        }
        int value = -1;
        while (i < n && format[i].unicode() >= '0' && format[i].unicode() <= '9') {
            value = (value < 0 ? 0 : value * 10) + (format[i].unicode() - '0');
            // Checking after each digit stops the number long before int could overflow.
            if (value > MaxNumber) FormatError(format);
            ++i;
        }
        return value;
    };
    while (i < n) {
        qsizetype start = i;
        while (i < n && format[i] != u'%')
            ++i;
        out += format.mid(start, i - start);
        if (i >= n) break;
        ++i; // '%'
        if (i < n && format[i] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        // This first number may be an argument index or a width; only the character after it tells
        // which.
        int number = readNumber();
        if (i < n && format[i] == u':') {
            ++i;
            if (number < 0) number = 0;
            // An explicit index moves the running position too, so in "%1:s %s" the second
            // specifier takes argument 2. Setting number back to -1 lets a width be read after the
            // colon.
            next = number;
            number = -1;
        }
        bool left = false;
        if (number < 0 && i < n && format[i] == u'-') {
            left = true;
            ++i;
        }
        int width = number >= 0 ? number : readNumber();
        int precision = -1;
        if (i < n && format[i] == u'.') {
            ++i;
            precision = readNumber();
            // A point without digits means precision 0, which differs from no point at all, where
            // precision stays -1 and each type uses its own default.
            if (precision < 0) precision = 0;
        }
        if (i >= n) FormatError(format);
        ushort type = format[i++].toLower().unicode();
        const Variant& arg = takeArg(next++);
        QString piece;
        try {
            switch (type) {
            case 'd':
                // A floating-point argument is refused rather than silently cut to an integer.
                if (arg.VarType() == TVarType::Double) FormatError(format);
                piece = IntegerText(arg.ToInt64(), precision);
                break;
            case 'u':
                piece = QString::number(UnsignedOf(arg.ToInt64()));
                if (precision > piece.size()) piece.prepend(QString(precision - piece.size(), u'0'));
                break;
            case 'x':
                piece = QString::number(UnsignedOf(arg.ToInt64()), 16).toUpper();
                if (precision > piece.size()) piece.prepend(QString(precision - piece.size(), u'0'));
                break;
            case 'e':
                piece = ScientificText(arg.ToDouble(), precision < 0 ? 15 : precision);
                break;
            case 'g':
                piece = GeneralText(arg.ToDouble(), precision < 0 ? 15 : precision, 3);
                break;
            case 'f':
            case 'n':
            case 'm': {
                // Two decimals unless told otherwise; 18 is the most, however large the precision
                // asked for.
                int decimals = precision < 0 ? 2 : std::min(precision, 18);
                QString text = FixedText(DecimalOf(arg, decimals), decimals, type != 'f');
                if (type == 'm')
                    text =
                        text.startsWith(u'-') ? QStringLiteral("\u00A5-") + text.mid(1) : QChar(0xA5) + text;
                piece = text;
                break;
            }
            case 's':
                piece = arg.ToString();
                // For text the precision is a maximum length, while for "d", "u" and "x" it is a
                // minimum number of digits.
                if (precision >= 0 && precision < piece.size()) piece.truncate(precision);
                break;
            default:
                FormatError(format);
            }
        } catch (const EConvertError&) {
            // FormatError throws this type as well, so it has to pass unchanged; the next handler
            // turns other failures of an argument conversion into the format error.
            throw;
        } catch (const Exception&) {
            FormatError(format);
        }
        // The width is a minimum: a longer piece is never cut.
        if (width > piece.size()) {
            QString pad(width - piece.size(), u' ');
            piece = left ? piece + pad : pad + piece;
        }
        out += piece;
    }
    return out;
}

// ---- Number patterns ---------------------------------------------------------------------

namespace {

// What a section of a number pattern asks for.
struct TNumberPattern {
    // Placeholder indexes count "0" and "#" through the whole section, across the point.
    // "#,##0.00" gives IntPlaces 4, FracPlaces 2, FirstZero 3 and LastZero 5.
    int IntPlaces = 0;  // digit placeholders before the decimal point
    int FracPlaces = 0; // digit placeholders after it
    int FirstZero = -1; // placeholder index of the first "0", -1 without one
    int LastZero = -1;  // placeholder index of the last "0"
    bool Thousands = false;
    bool Scientific = false;
};

// An "E" without a sign behind it is ordinary text, so a pattern may contain the letter.
bool IsExponentAt(QStringView s, qsizetype i) {
    return (s[i] == u'E' || s[i] == u'e') && i + 1 < s.size() && (s[i + 1] == u'+' || s[i + 1] == u'-');
}

// Index after the quoted text that starts at i.
qsizetype SkipQuoted(QStringView s, qsizetype i) {
    QChar quote = s[i++];
    while (i < s.size() && s[i] != quote)
        ++i;
    return i < s.size() ? i + 1 : i;
}

// Appends the text between the quote at i and its closing quote (or the end); answers the
// index after it.
qsizetype AppendQuoted(QString& out, QStringView s, qsizetype i) {
    qsizetype end = SkipQuoted(s, i);
    // The first test covers a lone quote at the very end of the text, which would otherwise be
    // taken for its own closing quote.
    bool closed = end - 1 > i && s[end - 1] == s[i];
    out += s.mid(i + 1, end - i - 1 - (closed ? 1 : 0));
    return end;
}

// Splits at ";" outside quotes; answers the number of sections (at most three are used).
int SplitSections(QStringView format, QStringView (&sections)[3]) {
    int count = 0;
    qsizetype start = 0, i = 0;
    while (i < format.size() && count < 2) {
        if (format[i] == u'\'' || format[i] == u'"') {
            i = SkipQuoted(format, i);
        } else if (format[i] == u';') {
            sections[count++] = format.mid(start, i - start);
            start = ++i;
        } else {
            ++i;
        }
    }
    qsizetype end = format.size();
    // After two semicolons the third section still has to end at the next one, and whatever
    // follows is ignored. With fewer semicolons i is already at the end and this loop does
    // nothing.
    for (qsizetype j = i; j < format.size(); ++j) {
        if (format[j] == u'\'' || format[j] == u'"') {
            j = SkipQuoted(format, j) - 1;
        } else if (format[j] == u';') {
            end = j;
            break;
        }
    }
    sections[count++] = format.mid(start, end - start);
    return count;
}

// The counting pass: its result tells the caller how far to round before ApplySection walks the
// same section again. Both passes must treat quotes, points and exponents alike, or the
// placeholder positions would no longer match.
TNumberPattern ScanSection(QStringView s) {
    TNumberPattern p;
    int placeholders = 0, point = -1;
    for (qsizetype i = 0; i < s.size();) {
        QChar c = s[i];
        if (c == u'\'' || c == u'"') {
            i = SkipQuoted(s, i);
            continue;
        }
        if (c == u'0' || c == u'#') {
            if (c == u'0') {
                if (p.FirstZero < 0) p.FirstZero = placeholders;
                p.LastZero = placeholders;
            }
            ++placeholders;
        } else if (c == u'.') {
            if (point < 0) point = placeholders;
        } else if (c == u',') {
            p.Thousands = true;
        } else if (IsExponentAt(s, i)) {
            p.Scientific = true;
            i += 2;
            // Zeros behind the exponent sign set its minimum length; they must not be counted as
            // digit placeholders.
            while (i < s.size() && s[i] == u'0')
                ++i;
            continue;
        }
        ++i;
    }
    p.IntPlaces = point < 0 ? placeholders : point;
    p.FracPlaces = placeholders - p.IntPlaces;
    return p;
}

// Writes a rounded number into a section: rec holds the digits, its Exponent already
// shifted for scientific notation, whose exponent is `exponent`.
void ApplySection(QString& out, QStringView s, const TNumberPattern& p, const TFloatRec& rec, int exponent) {
    const int intPlaces = p.IntPlaces;
    // Every place from the first "0" down to the units is forced. "#,##0" forces one digit, while
    // "#.00" forces none and shows 0.5 as ".50".
    const int minInt = p.FirstZero >= 0 && p.FirstZero < intPlaces ? intPlaces - p.FirstZero : 0;
    const int minFrac = p.LastZero >= intPlaces ? p.LastZero - intPlaces + 1 : 0;
    const int digitCount = int(rec.Digits.size());
    // Digits after the point reach the last significant one, past any zeros behind the point.
    const int fracCount = std::max(std::max(digitCount - rec.Exponent, 0), minFrac);
    int intDigits = std::max(std::max(rec.Exponent, 0), minInt);
    // A zero in scientific notation still shows one digit ("0E0", "0.00E+0").
    if (p.Scientific && digitCount == 0 && intDigits == 0 && (intPlaces > 0 || fracCount == 0)) intDigits = 1;
    const QChar* digits = rec.Digits.constData();
    // Digit at distance d before the point (1 = units), or j after it (1 = tenths).
    auto intDigit = [&](int d) {
        // The record has no trailing zeros and may start behind the point, so places outside its
        // digits read as "0".
        int index = rec.Exponent - d;
        return index >= 0 && index < digitCount ? digits[index] : QChar(u'0');
    };
    auto emitInt = [&](int d) {
        out += intDigit(d);
        // d counts places from the units, so a comma follows the digits at d = 4, 7 and so on,
        // whatever the pattern's own commas look like.
        if (p.Thousands && d > 1 && (d - 1) % 3 == 0) out += u',';
    };
    int placeholder = 0;
    bool pointDone = false;
    for (qsizetype i = 0; i < s.size();) {
        QChar c = s[i];
        if (c == u'\'' || c == u'"') {
            i = AppendQuoted(out, s, i);
            continue;
        }
        if (c == u'0' || c == u'#') {
            if (placeholder < intPlaces) {
                // A number with more integer digits than placeholders is never cut: the first
                // placeholder writes the surplus as well. 1234 with "0" writes 1, 2 and 3 here and
                // the 4 as its own digit.
                if (placeholder == 0)
                    for (int d = intDigits; d > intPlaces; --d)
                        emitInt(d);
                int d = intPlaces - placeholder;
                if (d <= intDigits) emitInt(d);
            } else {
                int j = placeholder - intPlaces + 1;
                if (j <= fracCount) {
                    int index = rec.Exponent + j - 1;
                    out += index >= 0 && index < digitCount ? digits[index] : QChar(u'0');
                }
            }
            ++placeholder;
        } else if (c == u'.') {
            if (!pointDone) {
                pointDone = true;
                // A pattern such as ".00" has no integer placeholder to write the digits before
                // the point, so they come out at the point itself.
                if (intPlaces == 0)
                    for (int d = intDigits; d > 0; --d)
                        emitInt(d);
                // "0.##" shows 3 as "3", with no point left hanging.
                if (fracCount > 0) out += u'.';
            }
        } else if (c == u',') {
            // only switches thousands separators on
        } else if (IsExponentAt(s, i)) {
            out += c;
            bool plus = s[i + 1] == u'+';
            i += 2;
            int minDigits = 0;
            while (i < s.size() && s[i] == u'0') {
                ++minDigits;
                ++i;
            }
            // A negative exponent shows its sign under both "E+" and "E-"; a plus appears for "E+"
            // alone.
            if (exponent < 0)
                out += u'-';
            else if (plus)
                out += u'+';
            QString e = QString::number(std::abs(exponent));
            // Padding stops at four digits, however many zeros the pattern has.
            if (e.size() < std::min(minDigits, 4)) out += QString(std::min(minDigits, 4) - e.size(), u'0');
            out += e;
            continue;
        } else {
            out += c;
        }
        ++i;
    }
}

// Picks the section for the value, rounds it with `round` (pattern -> TFloatRec) and writes it.
template <class Round> QString FormatNumber(QStringView format, int sign, double value, Round round) {
    QStringView sections[3];
    const int count = SplitSections(format, sections);
    int index = 0;
    if (sign < 0 && count >= 2 && !sections[1].isEmpty()) index = 1;
    if (sign == 0 && count >= 3 && !sections[2].isEmpty()) index = 2;
    if (sections[index].isEmpty()) return FloatToStr(value);
    TNumberPattern pattern = ScanSection(sections[index]);
    TFloatRec rec = round(pattern);
    // -0.001 with "0.00" ends up here and prints "0.00". The pattern is scanned again because the
    // section may have changed.
    if (rec.Digits.isEmpty() && index != 2) {
        // rounded to zero: the zero section, never "-0"
        index = count >= 3 && !sections[2].isEmpty() ? 2 : 0;
        pattern = ScanSection(sections[index]);
        rec = TFloatRec{};
    }
    int exponent = 0;
    if (pattern.Scientific && !rec.Digits.isEmpty()) {
        // Moves the point so that IntPlaces digits stand before it. 12345 with "0.00E+00" is
        // rounded to "123" with Exponent 5, so the exponent is 4 and the text "1.23E+04".
        exponent = rec.Exponent - pattern.IntPlaces;
        rec.Exponent = pattern.IntPlaces;
    }
    QString out;
    out.reserve(sections[index].size() + 24);
    // A section of its own for negative numbers brings its own marking, such as brackets, so the
    // minus is added for the first section only.
    if (rec.Negative && index == 0) out += u'-';
    ApplySection(out, sections[index], pattern, rec, exponent);
    return out;
}

// In scientific notation every placeholder is a significant digit, clamped to the 18 that
// FloatToDecimal can supply.
int ScientificPrecision(const TNumberPattern& p) {
    return std::clamp(p.IntPlaces + p.FracPlaces, 1, 18);
}

} // namespace

QString FormatFloat(QStringView format, double value) {
    // From 1e18 on, the integer part needs more than 18 digits, so the pattern is set aside and
    // FloatToStr writes the number.
    if (!std::isfinite(value) || std::fabs(value) >= 1e18 || format.isEmpty()) return FloatToStr(value);
    return FormatNumber(format,
                        value < 0   ? -1
                        : value > 0 ? 1
                                    : 0,
                        value, [&](const TNumberPattern& p) {
                            return p.Scientific ? FloatToDecimal(value, ScientificPrecision(p), 9999)
                                                : FloatToDecimal(value, 18, p.FracPlaces);
                        });
}

// Fixed patterns round the exact money digits; scientific patterns and an empty format go through
// a double.
QString FormatCurr(QStringView format, Currency value) {
    if (format.isEmpty()) return FloatToStr(value.ToDouble());
    int sign = value.Raw() < 0 ? -1 : value.Raw() > 0 ? 1 : 0;
    return FormatNumber(format, sign, value.ToDouble(), [&](const TNumberPattern& p) {
        return p.Scientific ? FloatToDecimal(value.ToDouble(), ScientificPrecision(p), 9999)
                            : CurrToDecimal(value, p.FracPlaces);
    });
}

// ---- Date-time patterns ------------------------------------------------------------------

namespace {

// The program's fixed date and time settings (those of a Chinese system, but ISO dates).
const char16_t* const ShortDateFormat = u"yyyy-mm-dd";
const char16_t* const LongDateFormat = u"yyyy'年'm'月'd'日'";
const char16_t* const ShortTimeFormat = u"hh:nn";
const char16_t* const LongTimeFormat = u"hh:nn:ss";
const char16_t* const ShortMonthNames[] = {u"1月", u"2月", u"3月", u"4月",  u"5月",  u"6月",
                                           u"7月", u"8月", u"9月", u"10月", u"11月", u"12月"};
const char16_t* const LongMonthNames[] = {u"一月", u"二月", u"三月", u"四月", u"五月",   u"六月",
                                          u"七月", u"八月", u"九月", u"十月", u"十一月", u"十二月"};
const char16_t* const ShortDayNames[] = {u"周日", u"周一", u"周二", u"周三", u"周四", u"周五", u"周六"};
const char16_t* const LongDayNames[] = {u"星期日", u"星期一", u"星期二", u"星期三",
                                        u"星期四", u"星期五", u"星期六"};

struct TDateParts {
    int Year, Month, Day, Hour, Min, Sec, MSec, WeekDay; // WeekDay 1 = Sunday
};

// width is a minimum, filled with leading zeros; a longer number is written whole.
void AppendNumber(QString& out, int value, int width) {
    QString text = QString::number(value);
    if (text.size() < width) out += QString(width - text.size(), u'0');
    out += text;
}

bool StartsWithNoCase(QStringView s, qsizetype i, QLatin1String word) {
    // Near the end of the pattern mid gives a shorter piece, which can't equal the word, so no
    // bounds check is needed here.
    return s.mid(i, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

// Whether an am/pm marker follows in the pattern, which switches h to the 12-hour clock.
bool HasAmPmAfter(QStringView s, qsizetype i) {
    for (; i < s.size(); ++i) {
        if (s[i] == u'\'' || s[i] == u'"') {
            // Stops on the closing quote, since the loop's own increment steps past it; a marker
            // inside quotes doesn't count.
            i = SkipQuoted(s, i) - 1;
        } else if (StartsWithNoCase(s, i, QLatin1String("am/pm")) ||
                   StartsWithNoCase(s, i, QLatin1String("a/p")) ||
                   StartsWithNoCase(s, i, QLatin1String("ampm"))) {
            return true;
        }
    }
    return false;
}

// Walks the pattern run by run, where the length of a run of one letter selects the form. Each
// case either moves i past its token and continues, or breaks to copy one character. level counts
// the nesting of the fixed formats and ends the recursion at 2.
void AppendDateTime(QString& out, QStringView s, const TDateParts& t, int level) {
    QChar lastToken = u' ';
    for (qsizetype i = 0; i < s.size();) {
        QChar c = s[i];
        QChar token = c.toUpper();
        // Some characters outside ASCII have an ASCII capital, such as the long s (U+017F), which
        // would otherwise be taken for seconds.
        if (c.unicode() >= 128) token = c;
        if (token.unicode() >= 'A' && token.unicode() <= 'Z') {
            // "m" means minutes when the last letter token was an hour: "hh:mm" gives minutes,
            // "yyyy-mm" the month. Separators and quoted text don't change lastToken, so they may
            // stand in between.
            if (token == u'M' && lastToken == u'H') token = u'N';
            lastToken = token;
        }
        auto run = [&] {
            qsizetype start = i;
            while (i < s.size() && s[i].toUpper() == c.toUpper())
                ++i;
            return int(i - start);
        };
        switch (token.unicode()) {
        case 'Y':
            if (run() <= 2)
                AppendNumber(out, t.Year % 100, 2);
            else
                AppendNumber(out, t.Year, 4);
            continue;
        case 'M': {
            int n = run();
            if (n <= 2)
                AppendNumber(out, t.Month, n);
            else
                out += QString::fromUtf16((n == 3 ? ShortMonthNames : LongMonthNames)[t.Month - 1]);
            continue;
        }
        case 'D': {
            int n = run();
            if (n <= 2)
                AppendNumber(out, t.Day, n);
            else if (n == 3 || n == 4)
                out += QString::fromUtf16((n == 3 ? ShortDayNames : LongDayNames)[t.WeekDay - 1]);
            else if (level < 2)
                AppendDateTime(out, QStringView(n == 5 ? ShortDateFormat : LongDateFormat), t, level + 1);
            continue;
        }
        case 'H': {
            bool twelve = HasAmPmAfter(s, i);
            int n = run();
            // On the 12-hour clock 0 and 12 both show as 12, and 13 shows as 1.
            int hour = twelve ? (t.Hour % 12 == 0 ? 12 : t.Hour % 12) : t.Hour;
            AppendNumber(out, hour, std::min(n, 2));
            continue;
        }
        case 'N':
            AppendNumber(out, t.Min, std::min(run(), 2));
            continue;
        case 'S':
            AppendNumber(out, t.Sec, std::min(run(), 2));
            continue;
        case 'Z':
            AppendNumber(out, t.MSec, run() == 1 ? 1 : 3);
            continue;
        case 'T': {
            int n = run();
            if (level < 2)
                AppendDateTime(out, QStringView(n == 1 ? ShortTimeFormat : LongTimeFormat), t, level + 1);
            continue;
        }
        case 'C':
            run();
            if (level < 2) {
                AppendDateTime(out, QStringView(ShortDateFormat), t, level + 1);
                // Midnight leaves the date on its own; milliseconds alone don't bring the time in.
                if (t.Hour || t.Min || t.Sec) {
                    out += u' ';
                    AppendDateTime(out, QStringView(LongTimeFormat), t, level + 1);
                }
            }
            continue;
        case 'A':
            if (StartsWithNoCase(s, i, QLatin1String("am/pm"))) {
                // Copies the marker out of the pattern, so it keeps the pattern's own case:
                // "AM/PM" gives "PM" and "am/pm" gives "pm".
                out += s.mid(t.Hour >= 12 ? i + 3 : i, 2);
                i += 5;
                continue;
            }
            if (StartsWithNoCase(s, i, QLatin1String("a/p"))) {
                out += s[t.Hour >= 12 ? i + 2 : i];
                i += 3;
                continue;
            }
            if (StartsWithNoCase(s, i, QLatin1String("ampm"))) {
                out += t.Hour >= 12 ? u"下午" : u"上午";
                i += 4;
                continue;
            }
            // An "a" that starts no marker is copied as ordinary text.
            break;
        case '/':
            // The slash stands for the date separator, which is "-" here; a literal slash has to
            // be quoted.
            out += u'-';
            ++i;
            continue;
        case '\'':
        case '"':
            i = AppendQuoted(out, s, i);
            continue;
        default:
            break;
        }
        out += c; // ":" is the time separator as it stands
        ++i;
    }
}

} // namespace

QString FormatByteSize(int64_t Size) {
    constexpr int64_t KB = 1024, MB = 1024 * KB, GB = 1024 * MB;
    if (Size <= 0) return u"0"_qs;
    if (Size < KB) return u"<1KB"_qs;
    // Whole kilobytes are cut, not rounded: 1536 gives "1KB". Megabytes and gigabytes go through
    // FormatFloat and are rounded, so 1.25 MB shows as "1.3MB".
    if (Size < MB) return QString::number(Size / KB) + u"KB"_qs;
    if (Size < GB) return FormatFloat(u"0.0", double(Size) / MB) + u"MB"_qs;
    return FormatFloat(u"0.00", double(Size) / GB) + u"GB"_qs;
}

QString FormatDateTime(QStringView format, TDateTime value) {
    TDateParts t;
    DecodeDateTime(value, t.Year, t.Month, t.Day, t.Hour, t.Min, t.Sec, t.MSec);
    TDateTime day; // the decoded day, which rounding may have moved past midnight
    // The weekday comes from the decoded date so that it matches the day printed; if that date
    // can't be encoded, the original value is used.
    t.WeekDay = DayOfWeek(TryEncodeDate(t.Year, t.Month, t.Day, day) ? day : value);
    if (t.Month < 1) {
        // beyond the calendar: no month or day names to give
        t.Month = 1;
        t.Day = 1;
    }
    QString out;
    out.reserve(format.size() + 16);
    AppendDateTime(out, format, t, 0);
    return out;
}

} // namespace kv
