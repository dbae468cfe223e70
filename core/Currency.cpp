// Fixed-point money arithmetic.
#include "core/Currency.h"

#include "core/Exception.h"

#include <cmath>
#include <limits>

namespace kv {

Currency Currency::FromDouble(double value) {
    // The double product p differs from the exact one by at most half a unit in its last place,
    // which is at most 1/8 below 2^51. When p lies less than 3/8 from the whole number r nearest
    // to it (p - r is exact there), the exact product lies less than 1/2 from r and is no tie, so
    // its one rounding gives r too. Neither NaN nor an infinity passes the test.
    const double p = value * double(Scale);
    if (std::fabs(p) < 0x1p51) {
        const double r = std::nearbyint(p);
        if (std::fabs(p - r) < 0.375) return FromRaw(int64_t(r));
    }
    return FromDoubleExtended(value);
}

Currency Currency::FromDoubleExtended(double value) {
    // One rounding only: the exact binary value times 10000 in extended precision, then to the
    // nearest unit, half to even under the default mode. A double product would round first,
    // turning 0.00005 (just above the tie) into 0.5 and then 0.
    long double scaled = std::nearbyintl(static_cast<long double>(value) * Scale);
    if (!std::isfinite(scaled) || scaled >= 0x1p63L || scaled < -0x1p63L)
        throw Exception(QStringLiteral("%1 is not a valid currency value").arg(value));
    return FromRaw(int64_t(scaled));
}

Currency Currency::operator*(Currency o) const {
    __int128 p = __int128(FRaw) * o.FRaw;
    __int128 q = p / Scale;
    __int128 r = p % Scale;
    __int128 twice = (r < 0 ? -r : r) * 2;
    if (twice > Scale || (twice == Scale && (q % 2 != 0))) q += (p < 0 ? -1 : 1);
    if (q > std::numeric_limits<int64_t>::max() || q < std::numeric_limits<int64_t>::min()) Overflow();
    return FromRaw(int64_t(q));
}

void Currency::Overflow() {
    throw Exception(QStringLiteral("Currency overflow"));
}

QString CurrToStr(Currency value) {
    int64_t raw = value.Raw();
    bool negative = raw < 0;
    uint64_t magnitude = negative ? uint64_t(0) - uint64_t(raw) : uint64_t(raw);
    QString text = QString::number(magnitude / uint64_t(Currency::Scale));
    uint64_t fraction = magnitude % uint64_t(Currency::Scale);
    if (fraction != 0) {
        QString digits = QString::number(fraction).rightJustified(4, u'0');
        while (digits.endsWith(u'0'))
            digits.chop(1);
        text += u'.' + digits;
    }
    return negative ? u'-' + text : text;
}

} // namespace kv
