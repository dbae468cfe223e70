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
        if (value > (std::numeric_limits<uint64_t>::max() - uint64_t(d)) / uint64_t(base)) return false;
        value = value * uint64_t(base) + uint64_t(d);
    }
    uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                              : uint64_t(std::numeric_limits<int64_t>::max());
    if (base == 10 && value > limit) return false;
    out = negative ? int64_t(0 - value) : int64_t(value);
    return true;
}

bool TryStrToInt(QStringView text, int& out) {
    int64_t v;
    if (!TryStrToInt64(text, v) || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    out = int(v);
    return true;
}

bool TryStrToFloat(QStringView text, double& out) {
    QStringView s = text.trimmed();
    if (s.isEmpty() || s.size() > 100) return false;
    QByteArray latin;
    latin.reserve(s.size());
    bool digit = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        ushort u = s[i].unicode();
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
    if (ec != std::errc() || end != last) return false;
    out = v;
    return true;
}

} // namespace kv

// ---- Decimal digits of floats and money -------------------------------------------------

namespace kv {

namespace {

// Rounds digits (no point, exponent e) to keep n digits, half away from zero.
void RoundDigits(QString& digits, int& exponent, int keep) {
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
        if (i < 0) {
            digits.prepend(u'1');
            ++exponent;
            digits.truncate(std::max(keep, 1));
        } else {
            digits[i] = QChar(digits[i].unicode() + 1);
        }
    }
}

void Normalize(TFloatRec& rec) {
    while (rec.Digits.endsWith(u'0'))
        rec.Digits.chop(1);
    if (rec.Digits.isEmpty()) rec = TFloatRec{};
}

} // namespace

TFloatRec FloatToDecimal(double value, int precision, int decimals) {
    TFloatRec rec;
    if (value == 0 || !std::isfinite(value)) return rec;
    char buf[40];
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
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exp10);
    rec.Exponent = exp10 + 1;
    int keep = std::min(precision, rec.Exponent + decimals);
    if (keep == 0 && !rec.Digits.isEmpty() && rec.Digits[0].unicode() >= '5') {
        rec.Digits = QStringLiteral("1");
        ++rec.Exponent;
    } else {
        RoundDigits(rec.Digits, rec.Exponent, keep);
    }
    Normalize(rec);
    return rec;
}

TFloatRec CurrToDecimal(Currency value, int decimals) {
    TFloatRec rec;
    int64_t raw = value.Raw();
    if (raw == 0) return rec;
    rec.Negative = raw < 0;
    uint64_t magnitude = rec.Negative ? uint64_t(0) - uint64_t(raw) : uint64_t(raw);
    rec.Digits = QString::number(magnitude);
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
    int keep = rec.Exponent + decimals;
    if (keep == 0 && rec.Digits[0].unicode() >= '5') {
        rec.Digits = QStringLiteral("1");
        ++rec.Exponent;
    } else {
        RoundDigits(rec.Digits, rec.Exponent, keep);
    }
    Normalize(rec);
    return rec;
}

// ---- Format ------------------------------------------------------------------------------

namespace {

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
        if (intDigits.size() < rec.Exponent) intDigits += QString(rec.Exponent - intDigits.size(), u'0');
        AppendGrouped(out, intDigits, grouped);
    }
    if (decimals > 0) {
        out += u'.';
        for (int i = 0; i < decimals; ++i) {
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

QString GeneralText(double value, int precision, int expDigits) {
    if (precision < 1 || precision > 18) precision = 15;
    TFloatRec rec = FloatToDecimal(value, precision, 9999);
    if (rec.Digits.isEmpty()) return QStringLiteral("0");
    QString out;
    if (rec.Negative) out += u'-';
    if (rec.Exponent > precision || rec.Exponent < -3) {
        out += rec.Digits[0];
        if (rec.Digits.size() > 1) out += u'.' + rec.Digits.mid(1);
        int e = rec.Exponent - 1;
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

TFloatRec DecimalOf(const Variant& v, int decimals) {
    if (v.VarType() == TVarType::Currency) return CurrToDecimal(v.ToCurrency(), decimals);
    return FloatToDecimal(v.ToDouble(), 18, decimals);
}

QString IntegerText(int64_t value, int precision) {
    bool negative = value < 0;
    uint64_t magnitude = negative ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    QString digits = QString::number(magnitude);
    if (digits.size() < precision) digits.prepend(QString(precision - digits.size(), u'0'));
    return negative ? u'-' + digits : digits;
}

// Negative values that fit 32 bits print as 32-bit unsigned, others as 64-bit.
uint64_t UnsignedOf(int64_t value) {
    if (value < 0 && value >= INT32_MIN) return uint64_t(uint32_t(int32_t(value)));
    return uint64_t(value);
}

} // namespace

QString FloatToStr(double value) {
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    return GeneralText(value, 15, 0);
}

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
    // Reads digits or "*" at i; answers -1 when there are none.
    auto readNumber = [&]() -> int {
        if (i < n && format[i] == u'*') {
            ++i;
            const Variant& v = takeArg(next++);
            if (!(v.VarType() == TVarType::Int64)) FormatError(format);
            return int(v.ToInt64());
        }
        int value = -1;
        while (i < n && format[i].unicode() >= '0' && format[i].unicode() <= '9') {
            value = (value < 0 ? 0 : value * 10) + (format[i].unicode() - '0');
            if (value > 100000) FormatError(format);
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
        int number = readNumber();
        if (i < n && format[i] == u':') {
            ++i;
            if (number < 0) number = 0;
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
            if (precision < 0) precision = 0;
        }
        if (i >= n) FormatError(format);
        ushort type = format[i++].toLower().unicode();
        const Variant& arg = takeArg(next++);
        QString piece;
        try {
            switch (type) {
            case 'd':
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
                if (precision >= 0 && precision < piece.size()) piece.truncate(precision);
                break;
            default:
                FormatError(format);
            }
        } catch (const EConvertError&) {
            throw;
        } catch (const Exception&) {
            FormatError(format);
        }
        if (width > piece.size()) {
            QString pad(width - piece.size(), u' ');
            piece = left ? piece + pad : pad + piece;
        }
        out += piece;
    }
    return out;
}

} // namespace kv
