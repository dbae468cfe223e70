// Variant conversions.
#include "core/Variant.h"

#include "core/SysUtils.h"

#include <cmath>
#include <limits>

namespace kv {

namespace {

int64_t RoundToInt64(double v, bool& ok) {
    // In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    double r = std::nearbyint(v); // half to even
    // The bound is 2^63 as a double: the lowest int64_t equals its negative, but the highest lies
    // just below it, hence >= and <. The test comes before the cast, which is undefined for NaN or
    // values out of range.
    ok = std::isfinite(r) && r >= -9.2233720368547758e18 && r < 9.2233720368547758e18;
    return ok ? int64_t(r) : 0;
}

} // namespace

QString VarTypeName(TVarType type) {
    // Indexed by the enumerator's number without a bounds check, so the names must stay in the
    // order of TVarType.
    static const char* const names[] = {"Empty",    "Null", "Boolean", "Int64", "Double",
                                        "Currency", "Date", "String",  "GUID", "Interface"};
    return QString::fromLatin1(names[int(type)]);
}

void Variant::CastError(const char* target) const {
    // Always throws; converters rely on this where a case ends in CastError without a return or
    // break.
    throw EVariantError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                            .arg(VarTypeName(VarType()), QLatin1String(target)));
}

bool Variant::IsNumeric() const {
    switch (VarType()) {
    case TVarType::Int64:
    case TVarType::Double:
    case TVarType::Currency:
        return true;
    default:
        return false;
    }
}

QString Variant::ToString() const {
    switch (VarType()) {
    case TVarType::Empty:
    case TVarType::Null:
        return {};
    case TVarType::Boolean:
        return std::get<bool>(FValue) ? QStringLiteral("True") : QStringLiteral("False");
    case TVarType::Int64:
        return QString::number(std::get<int64_t>(FValue));
    case TVarType::Double:
        return FloatToStr(std::get<double>(FValue));
    case TVarType::Currency:
        return CurrToStr(std::get<Currency>(FValue));
    case TVarType::Date:
        return DateTimeToStr(std::get<TDateTime>(FValue));
    case TVarType::String:
        return std::get<QString>(FValue);
    case TVarType::GUID:
        return std::get<TGUID>(FValue).ToString();
    case TVarType::Interface:
        CastError("String");
    }
    return {};
}

int64_t Variant::ToInt64() const {
    bool ok = true;
    int64_t result = 0;
    switch (VarType()) {
    case TVarType::Empty:
        return 0;
    case TVarType::Boolean:
        return std::get<bool>(FValue) ? -1 : 0;
    case TVarType::Int64:
        return std::get<int64_t>(FValue);
    case TVarType::Double:
        result = RoundToInt64(std::get<double>(FValue), ok);
        break;
    case TVarType::Date:
        result = RoundToInt64(std::get<TDateTime>(FValue).Value, ok);
        break;
    case TVarType::Currency: {
        int64_t raw = std::get<Currency>(FValue).Raw();
        // Rounds half to even in integers, with no detour through double. With a Scale of 10000,
        // raw 25000 (2.5) has q 2 and a tie, so it stays 2; raw 35000 goes from 3 to 4. The sign
        // comes from raw because q loses it: raw -7500 has q 0 and must become -1.
        int64_t q = raw / Currency::Scale, r = raw % Currency::Scale;
        int64_t twice = (r < 0 ? -r : r) * 2;
        if (twice > Currency::Scale || (twice == Currency::Scale && q % 2 != 0)) q += raw < 0 ? -1 : 1;
        return q;
    }
    case TVarType::String: {
        const QString& s = std::get<QString>(FValue);
        // Integers are tried first because a double cannot hold every value above 2^53 exactly.
        // "2.5" then parses as a float and gives 2, and "True" gives -1.
        if (TryStrToInt64(s, result)) return result;
        double d;
        bool b;
        if (TryStrToFloat(s, d)) {
            result = RoundToInt64(d, ok);
        } else if (TryStrToBool(s, b)) {
            return b ? -1 : 0;
        } else {
            ok = false;
        }
        break;
    }
    default:
        ok = false;
    }
    if (!ok) CastError("Int64");
    return result;
}

int Variant::ToInt() const {
    int64_t v = ToInt64();
    // Checked before narrowing: the text "3000000000" passes ToInt64 but raises here.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) CastError("Integer");
    return int(v);
}

double Variant::ToDouble() const {
    switch (VarType()) {
    case TVarType::Empty:
        return 0;
    case TVarType::Boolean:
        return std::get<bool>(FValue) ? -1 : 0;
    case TVarType::Int64:
        return double(std::get<int64_t>(FValue));
    case TVarType::Double:
        return std::get<double>(FValue);
    case TVarType::Currency:
        return std::get<Currency>(FValue).ToDouble();
    case TVarType::Date:
        return std::get<TDateTime>(FValue).Value;
    case TVarType::String: {
        double d;
        bool b;
        if (TryStrToFloat(std::get<QString>(FValue), d)) return d;
        // Tried after the number, since TryStrToBool accepts numbers as well and would turn "5"
        // into -1.
        if (TryStrToBool(std::get<QString>(FValue), b)) return b ? -1 : 0;
        break;
    }
    default:
        break;
    }
    CastError("Double");
}

Currency Variant::ToCurrency() const {
    switch (VarType()) {
    case TVarType::Currency:
        return std::get<Currency>(FValue);
    case TVarType::Int64: {
        int64_t v = std::get<int64_t>(FValue);
        // Divides the limits instead of multiplying v, so the check itself cannot overflow. With a
        // Scale of 10000 the largest value accepted is 922337203685477.
        if (v > std::numeric_limits<int64_t>::max() / Currency::Scale ||
            v < std::numeric_limits<int64_t>::min() / Currency::Scale)
            CastError("Currency");
        return Currency::FromInt64(v);
    }
    case TVarType::String: {
        // Exact from the decimal text; only other texts ("True") go through a number.
        Currency c;
        if (TryStrToCurr(std::get<QString>(FValue), c)) return c;
        [[fallthrough]];
    }
    default: {
        // Outside the try, so a type without a number, such as Null, raises an error that names
        // Double, not Currency.
        double d = ToDouble();
        try {
            return Currency::FromDouble(d);
        } catch (const Exception&) {
            CastError("Currency");
        }
    }
    }
}

TDateTime Variant::ToDateTime() const {
    switch (VarType()) {
    case TVarType::Date:
        return std::get<TDateTime>(FValue);
    case TVarType::String: {
        TDateTime d;
        if (TryStrToDateTime(std::get<QString>(FValue), d)) return d;
        double v;
        // A text that is no date but a plain number is taken as the date's numeric value.
        if (TryStrToFloat(std::get<QString>(FValue), v)) return TDateTime(v);
        CastError("Date");
    }
    default:
        return TDateTime(ToDouble());
    }
}

bool Variant::ToBool() const {
    switch (VarType()) {
    case TVarType::Empty:
        return false;
    case TVarType::Boolean:
        return std::get<bool>(FValue);
    case TVarType::String: {
        bool b;
        if (TryStrToBool(std::get<QString>(FValue), b)) return b;
        CastError("Boolean");
    }
    case TVarType::GUID:
    case TVarType::Null:
        CastError("Boolean");
    default:
        return ToDouble() != 0;
    }
}

TGUID Variant::ToGUID() const {
    switch (VarType()) {
    case TVarType::GUID:
        return std::get<TGUID>(FValue);
    case TVarType::Empty:
        return GUID_NULL;
    case TVarType::String:
        // A text that does not parse leaves the switch and raises, while Empty gives GUID_NULL.
        if (auto g = TGUID::TryParse(std::get<QString>(FValue))) return *g;
        break;
    default:
        break;
    }
    CastError("GUID");
}

Ref<IInterface> Variant::ToInterface() const {
    switch (VarType()) {
    case TVarType::Interface:
        return std::get<Ref<IInterface>>(FValue);
    case TVarType::Empty:
        return {};
    default:
        CastError("Interface");
    }
}

} // namespace kv
