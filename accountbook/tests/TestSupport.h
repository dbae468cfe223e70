// Shared helpers of the account-book tests: readable QString and Variant output in failure
// messages.
#pragma once

#include "core/Variant.h"

#include <QString>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace kv {
inline void PrintTo(const Variant& v, std::ostream* os) {
    *os << VarTypeName(v.VarType()).toStdString() << '(' << v.ToString().toStdString() << ')';
}
} // namespace kv
