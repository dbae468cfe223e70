// Number texts of the program: parsing and printing of integers and floats with the
// period as decimal separator, never depending on the machine's locale.
#pragma once

#include <QString>

#include <cstdint>

namespace kv {

// 15 significant digits, fixed notation unless the exponent needs scientific ("1E20", "1E-5").
QString FloatToStr(double value);
// Integers in decimal, optionally signed, or hexadecimal with "$" or "0x"; surrounding blanks allowed.
bool TryStrToInt64(QStringView text, int64_t& out);
bool TryStrToInt(QStringView text, int& out);
// A decimal number with optional sign, fraction and exponent; surrounding blanks allowed.
bool TryStrToFloat(QStringView text, double& out);

} // namespace kv
