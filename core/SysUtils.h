// Number texts and the Format routine of the program: parsing and printing of integers
// and floats with the period as decimal separator and the comma as thousands separator,
// never depending on the machine's locale.
#pragma once

#include "core/Exception.h"

#include <QString>

#include <cstdint>
#include <initializer_list>

namespace kv {

class Currency;
class Variant;

// A bad format text or an argument that does not fit its format specifier.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A number as decimal digits: value = 0.Digits x 10^Exponent. Digits has no trailing zeros
// and is empty for zero (then Exponent is 0 and Negative false).
struct TFloatRec {
    int Exponent = 0;
    bool Negative = false;
    QString Digits;
};

// Rounds to at most `precision` significant digits and at most `decimals` digits after the
// point, half away from zero on the value's 18 significant decimal digits.
TFloatRec FloatToDecimal(double value, int precision, int decimals);
// The same for money, rounded from its exact four decimals.
TFloatRec CurrToDecimal(Currency value, int decimals);

// The program's format routine: "%[index:][-][width][.precision]type" with the types
// d u x e f g n m s (index, width and precision may be "*"), and "%%". Integers take
// precision as the least number of digits, floats as decimals (e, g: significant digits),
// strings as the most characters. Raises EConvertError on a bad text or argument.
QString Format(QStringView format, std::initializer_list<Variant> args);

// 15 significant digits, fixed notation unless the exponent needs scientific ("1E20", "1E-5").
QString FloatToStr(double value);
// Integers in decimal, optionally signed, or hexadecimal with "$" or "0x"; surrounding blanks allowed.
bool TryStrToInt64(QStringView text, int64_t& out);
bool TryStrToInt(QStringView text, int& out);
// A decimal number with optional sign, fraction and exponent; surrounding blanks allowed.
bool TryStrToFloat(QStringView text, double& out);

} // namespace kv
