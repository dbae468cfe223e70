// Number and date texts of the program: parsing and printing of integers, floats and money
// with the period as decimal separator and the comma as thousands separator, the Format
// routine, number patterns and date-time patterns. Never depends on the machine's locale.
#pragma once

#include "core/DateTime.h"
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

// Formats a number by a pattern of up to three sections "positive;negative;zero":
// "0" a digit always shown, "#" a digit shown when significant, "." the decimal point (once),
// "," anywhere: thousands separators, "E+0" / "E-0" scientific notation, '...' and "..."
// literal text; other characters stand as they are. Values round half away from zero to the
// placeholders after the point. An empty pattern, or a value of more than 18 integer digits,
// gives FloatToStr. A value that rounds to zero takes the zero section (when given) and no sign.
QString FormatFloat(QStringView format, double value);
// The same for money, rounded from its exact four decimals.
QString FormatCurr(QStringView format, Currency value);

// A byte count as the program shows sizes: "0", "<1KB" up to 1023 bytes, whole "KB" below
// 1 MB, "0.0MB" below 1 GB, "0.00GB" above.
QString FormatByteSize(int64_t Size);

// Formats a date-time by a pattern: y yy yyyy, m mm mmm mmmm (minutes right after h),
// d dd ddd dddd, ddddd (short date "yyyy-mm-dd"), dddddd (long date "yyyy年m月d日"),
// h hh, n nn, s ss, z zzz, t (hh:nn), tt (hh:nn:ss), c (short date and, when the time of
// day is not midnight, long time), am/pm a/p ampm (12-hour clock), "/" and ":" separators,
// '...' and "..." literal text; other characters stand as they are.
QString FormatDateTime(QStringView format, TDateTime value);

// 15 significant digits, fixed notation unless the exponent needs scientific ("1E20", "1E-5").
QString FloatToStr(double value);
// Integers in decimal, optionally signed, or hexadecimal with "$" or "0x"; surrounding blanks allowed.
bool TryStrToInt64(QStringView text, int64_t& out);
bool TryStrToInt(QStringView text, int& out);
// A decimal number with optional sign, fraction and exponent; surrounding blanks allowed.
bool TryStrToFloat(QStringView text, double& out);
// "True" or "False" in any letter case, or a number (0 is false, any other true);
// surrounding blanks allowed.
bool TryStrToBool(QStringView text, bool& out);
// A decimal number as money, exact to four decimals (further digits round half to even);
// the same syntax as TryStrToFloat. False when it does not parse or does not fit.
bool TryStrToCurr(QStringView text, Currency& out);

} // namespace kv
