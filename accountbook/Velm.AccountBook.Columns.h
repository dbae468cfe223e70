// Row setters by table: a record's SetValue names its fields once, in the order of its column
// list, and column Index is read into field Index by the reader of the field's type. Tolerant
// readers (TVarOp: a value that does not convert gives the zero value) or strict ones (it
// raises); an index outside the list changes nothing. Header only; runs no SQL.
#pragma once

#include "core/Currency.h"
#include "core/DateTime.h"
#include "core/Exception.h"
#include "core/Guid.h"
#include "core/Variant.h"
#include "core/uCommFunc.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <variant>

namespace kv {

// A field inside a member record: Row.*Outer.*Inner (one end of a date range).
template <class R, class O, class T> struct TInnerField {
    O R::*Outer;
    T O::*Inner;
};

// One field of a record R, read by the tolerant readers; Extra adds TInnerField kinds.
template <class R, class... Extra>
using TColumnField = std::variant<TGUID R::*, QString R::*, int R::*, bool R::*, TDateTime R::*,
                                  uint32_t R::*, Currency R::*, Extra...>;
template <class R, size_t N, class... Extra> using TColumnFields = std::array<TColumnField<R, Extra...>, N>;

// One field of a record R, read by the strict readers.
template <class R, class... Extra>
using TStrictColumnField =
    std::variant<TGUID R::*, QString R::*, int R::*, TDateTime R::*, Currency R::*, Extra...>;
template <class R, size_t N, class... Extra>
using TStrictColumnFields = std::array<TStrictColumnField<R, Extra...>, N>;

// ---- Tolerant readers: Null or a value that does not convert gives the zero value ----

inline void ReadColumn(const TVarOp& v, TGUID& out) {
    v.AsGUID(out);
}
inline void ReadColumn(const TVarOp& v, QString& out) {
    v.AsString(out);
}
inline void ReadColumn(const TVarOp& v, int& out) {
    v.AsInteger(out);
}
// TVarOp's Boolean and Cardinal readers raise on a text that does not convert; a row
// reader gives the zero value instead, as for every other type.
inline void ReadColumn(const TVarOp& v, bool& out) {
    try {
        v.AsBoolean(out);
    } catch (const Exception&) {
        out = false;
    }
}
inline void ReadColumn(const TVarOp& v, TDateTime& out) {
    v.AsDateTime(out);
}
inline void ReadColumn(const TVarOp& v, uint32_t& out) {
    try {
        v.AsCardinal(out);
    } catch (const Exception&) {
        out = 0;
    }
}
inline void ReadColumn(const TVarOp& v, Currency& out) {
    v.AsCurrency(out);
}

// ---- Strict readers: Null gives the zero value, a value that does not convert raises ----

// A GUID value as it is, any other value parsed from its text (Exception when it is no GUID).
inline void ReadColumnStrict(const Variant& v, TGUID& out) {
    if (v.IsNull())
        out = GUID_NULL;
    else if (v.VarType() == TVarType::GUID)
        out = v.ToGUID();
    else
        out = TGUID::Parse(v.ToString());
}
inline void ReadColumnStrict(const Variant& v, QString& out) {
    out = v.ToString();
}
inline void ReadColumnStrict(const Variant& v, int& out) {
    out = v.IsNull() ? 0 : v.ToInt();
}
inline void ReadColumnStrict(const Variant& v, TDateTime& out) {
    out = v.IsNull() ? TDateTime() : v.ToDateTime();
}
inline void ReadColumnStrict(const Variant& v, Currency& out) {
    out = v.IsNull() ? Currency() : v.ToCurrency();
}

// ---- Setters ----

template <class R, class T> T& ColumnOf(R& Row, T R::*Field) {
    return Row.*Field;
}
template <class R, class O, class T> T& ColumnOf(R& Row, const TInnerField<R, O, T>& Field) {
    return (Row.*Field.Outer).*Field.Inner;
}

// Column Index into its field through the tolerant readers.
template <class R, class F, size_t N>
void SetColumn(R& Row, const std::array<F, N>& Fields, int Index, const Variant& Value) {
    if (Index < 0 || size_t(Index) >= N) return;
    const TVarOp v{Value};
    std::visit([&](const auto& field) { ReadColumn(v, ColumnOf(Row, field)); }, Fields[size_t(Index)]);
}

// Column Index into its field through the strict readers.
template <class R, class F, size_t N>
void SetColumnStrict(R& Row, const std::array<F, N>& Fields, int Index, const Variant& Value) {
    if (Index < 0 || size_t(Index) >= N) return;
    std::visit([&](const auto& field) { ReadColumnStrict(Value, ColumnOf(Row, field)); },
               Fields[size_t(Index)]);
}

} // namespace kv
