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
    static constexpr Currency FromInt64(int64_t units) { return Product(units, Scale); }
    // Rounds the exact value × 10000 once, half to even; raises Exception when out of range or
    // not finite. Answers exactly as FromDoubleExtended, faster where the product is not near a
    // tie (every amount read from a book, and most prices worked out from them).
    static Currency FromDouble(double value);
    // The rounding itself: the product in extended precision, then to the nearest unit.
    static Currency FromDoubleExtended(double value);

    constexpr int64_t Raw() const { return FRaw; }
    double ToDouble() const { return double(FRaw) / double(Scale); }
    // Whole units, truncated toward zero.
    constexpr int64_t Trunc() const { return FRaw / Scale; }
    constexpr bool IsZero() const { return FRaw == 0; }

    // Sums, differences, negations and products raise Exception "Currency overflow" where
    // the result leaves the 64-bit range: no total wraps round to the other sign.
    constexpr Currency operator-() const { return Difference(0, FRaw); }
    constexpr Currency operator+(Currency o) const { return Sum(FRaw, o.FRaw); }
    constexpr Currency operator-(Currency o) const { return Difference(FRaw, o.FRaw); }
    Currency& operator+=(Currency o) { return *this = *this + o; }
    Currency& operator-=(Currency o) { return *this = *this - o; }
    // Product of two fixed-point values, rounded half to even to four places.
    Currency operator*(Currency o) const;
    Currency operator*(int64_t n) const { return Product(FRaw, n); }
    Currency operator*(int n) const { return Product(FRaw, n); }
    Currency operator*(double d) const { return FromDouble(ToDouble() * d); }
    Currency& operator*=(Currency o) { return *this = *this * o; }
    // Quotients are real numbers: ratios of amounts, not amounts.
    double operator/(Currency o) const { return double(FRaw) / double(o.FRaw); }

    friend constexpr bool operator==(Currency, Currency) = default;
    friend constexpr auto operator<=>(Currency, Currency) = default;

private:
    [[noreturn]] static void Overflow();
    static constexpr Currency Sum(int64_t a, int64_t b) {
        int64_t r = 0;
        if (__builtin_add_overflow(a, b, &r)) Overflow();
        return FromRaw(r);
    }
    static constexpr Currency Difference(int64_t a, int64_t b) {
        int64_t r = 0;
        if (__builtin_sub_overflow(a, b, &r)) Overflow();
        return FromRaw(r);
    }
    static constexpr Currency Product(int64_t a, int64_t b) {
        int64_t r = 0;
        if (__builtin_mul_overflow(a, b, &r)) Overflow();
        return FromRaw(r);
    }

    int64_t FRaw = 0;
};

// The shortest decimal text: "12.5", "-3", "0.0001"; never depends on the locale.
QString CurrToStr(Currency value);

} // namespace kv
