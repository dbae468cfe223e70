// Variant: the value of a database cell, a memo entry or an option. Keeps Unassigned
// (no value given) and Null (the database null) apart and converts between text, 64-bit
// integer, double, boolean, Currency, TDateTime and TGUID by the rules below; it also carries
// an interface reference (an element, an action object, a list of elements) for rich values.
// Invariants:
//  1. Unassigned converts to 0, "", false; Null converts only to text ("") and raises
//     EVariantError everywhere else.
//  2. Conversions never depend on the machine's locale.
//  3. An interface value converts to nothing else (EVariantError); a null reference is
//     stored as Unassigned. Two interface values are equal when they are the same object.
#pragma once

#include "core/Currency.h"
#include "core/DateTime.h"
#include "core/Exception.h"
#include "core/Guid.h"
#include "core/Interface.h"

#include <QString>

#include <cstdint>
#include <variant>

namespace kv {

class EVariantError : public Exception {
public:
    using Exception::Exception;
};

enum class TVarType { Empty, Null, Boolean, Int64, Double, Currency, Date, String, GUID, Interface };

class Variant {
public:
    struct NullTag {
        bool operator==(const NullTag&) const = default;
    };

    Variant() = default; // Unassigned
    Variant(NullTag) : FValue(NullTag{}) {}
    Variant(bool v) : FValue(v) {}
    Variant(int v) : FValue(int64_t(v)) {}
    Variant(unsigned v) : FValue(int64_t(v)) {}
    Variant(int64_t v) : FValue(v) {}
    Variant(double v) : FValue(v) {}
    Variant(Currency v) : FValue(v) {}
    Variant(TDateTime v) : FValue(v) {}
    Variant(const QString& v) : FValue(v) {}
    Variant(const char16_t* v) : FValue(QString::fromUtf16(v)) {}
    Variant(const char* v) = delete; // say whether the bytes are UTF-8 or Latin-1
    // An object is held through its Ref; a bare pointer would silently become a boolean.
    template <class T> Variant(T* v) = delete;
    Variant(const TGUID& v) : FValue(v) {}
    template <class T, class = std::enable_if_t<std::is_base_of_v<IInterface, T>>>
    Variant(const Ref<T>& v) {
        if (v) FValue = Ref<IInterface>(v);
    }

    static Variant Null() { return Variant(NullTag{}); }
    static Variant Unassigned() { return {}; }

    TVarType VarType() const { return TVarType(FValue.index()); }
    bool IsEmpty() const { return VarType() == TVarType::Empty; }
    bool IsNull() const { return VarType() == TVarType::Null; }
    // Empty or Null.
    bool IsClear() const { return IsEmpty() || IsNull(); }
    bool IsNumeric() const;

    // Text of the value; Unassigned and Null give "" (booleans "True"/"False").
    QString ToString() const;
    int64_t ToInt64() const;
    int ToInt() const;
    double ToDouble() const;
    Currency ToCurrency() const;
    TDateTime ToDateTime() const;
    bool ToBool() const;
    TGUID ToGUID() const;
    // The interface held; null for Unassigned; raises for any other kind.
    Ref<IInterface> ToInterface() const;
    // The held interface asked for I; null when it is not there or the value holds none.
    template <class I> Ref<I> AsInterface() const {
        return VarType() == TVarType::Interface ? Supports<I>(std::get<Ref<IInterface>>(FValue).get())
                                                : Ref<I>();
    }

    // Same kind and same value.
    bool operator==(const Variant& other) const = default;

private:
    [[noreturn]] void CastError(const char* target) const;

    std::variant<std::monostate, NullTag, bool, int64_t, double, Currency, TDateTime, QString, TGUID,
                 Ref<IInterface>>
        FValue;
};

// The name of a variant kind in error texts ("Null", "String", ...).
QString VarTypeName(TVarType type);

} // namespace kv
