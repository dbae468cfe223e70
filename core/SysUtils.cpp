// Locale-independent number texts.
#include "core/SysUtils.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace kv {

QString FloatToStr(double value) {
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (value == 0) return QStringLiteral("0");
    char buf[40];
    auto result = std::to_chars(buf, buf + sizeof buf - 1, value, std::chars_format::scientific, 14);
    *result.ptr = '\0'; // 15 significant digits
    bool negative = buf[0] == '-';
    const char* p = buf + (negative ? 1 : 0);
    QString digits;
    for (; *p && *p != 'e'; ++p)
        if (*p != '.') digits += QLatin1Char(*p);
    int exponent = std::atoi(p + 1) + 1; // digits before the decimal point
    while (digits.size() > 1 && digits.endsWith(u'0')) digits.chop(1);
    QString text;
    if (exponent > 15 || exponent < -3) {
        text = digits.left(1);
        if (digits.size() > 1) text += u'.' + digits.mid(1);
        text += u'E' + QString::number(exponent - 1);
    } else if (exponent <= 0) {
        text = QStringLiteral("0.") + QString(-exponent, u'0') + digits;
    } else if (digits.size() <= exponent) {
        text = digits + QString(exponent - digits.size(), u'0');
    } else {
        text = digits.left(exponent) + u'.' + digits.mid(exponent);
    }
    return negative ? u'-' + text : text;
}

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
        int d = u >= '0' && u <= '9'   ? u - '0'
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
