// Currency: money, quantities and ratios as signed 64-bit integers scaled by 10000
// (0.95 is held as 9500). Conversions from doubles and products round half to even,
// as the fixed-point arithmetic of the account books always has.
#pragma once

#include <QString>

#include <compare>
#include <cstdint>

namespace kv {

class Currency {
public:
    static constexpr int64_t Scale = 10000;

    constexpr Currency() = default;
    // Whole units: Currency(5) is 5.0000.
    constexpr Currency(int units) : FRaw(int64_t(units) * Scale) {}
    static constexpr Currency FromRaw(int64_t raw) {
        Currency c;
        c.FRaw = raw;
        return c;
    }
    static constexpr Currency FromInt64(int64_t units) { return FromRaw(units * Scale); }
    // Rounds the exact value × 10000 once, half to even; raises Exception when out of range or
    // not finite.
    static Currency FromDouble(double value);

    constexpr int64_t Raw() const { return FRaw; }
    double ToDouble() const { return double(FRaw) / double(Scale); }
    // Whole units, truncated toward zero.
    constexpr int64_t Trunc() const { return FRaw / Scale; }
    constexpr bool IsZero() const { return FRaw == 0; }

    constexpr Currency operator-() const { return FromRaw(-FRaw); }
    constexpr Currency operator+(Currency o) const { return FromRaw(FRaw + o.FRaw); }
    constexpr Currency operator-(Currency o) const { return FromRaw(FRaw - o.FRaw); }
    Currency& operator+=(Currency o) {
        FRaw += o.FRaw;
        return *this;
    }
    Currency& operator-=(Currency o) {
        FRaw -= o.FRaw;
        return *this;
    }
    // Product of two fixed-point values, rounded half to even to four places.
    Currency operator*(Currency o) const;
    Currency operator*(int64_t n) const { return FromRaw(FRaw * n); }
    Currency operator*(int n) const { return FromRaw(FRaw * n); }
    Currency operator*(double d) const { return FromDouble(ToDouble() * d); }
    Currency& operator*=(Currency o) { return *this = *this * o; }
    // Quotients are real numbers: ratios of amounts, not amounts.
    double operator/(Currency o) const { return double(FRaw) / double(o.FRaw); }

    friend constexpr bool operator==(Currency, Currency) = default;
    friend constexpr auto operator<=>(Currency, Currency) = default;

private:
    int64_t FRaw = 0;
};

// The shortest decimal text: "12.5", "-3", "0.0001"; never depends on the locale.
QString CurrToStr(Currency value);

} // namespace kv
