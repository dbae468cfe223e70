// Cell values: display texts, text-format flags and widths by the style word.
#include "core/velm.ECS.h"

#include "core/SysUtils.h"
#include "core/TextMeasurer.h"

#include <algorithm>

namespace kv {

namespace {

// The value a wide number is measured as, at least.
constexpr int64_t WideNumberFloor = 1000000;

QString NumberText(const Variant& value, ECSStyle style) {
    // The percent bits are tested before the value's type, so money with a percent bit is also
    // shown as a percentage.
    if (style & (ecsPercent | ecsPercentAlt)) {
        // "0.00" rounds half away from zero on the decimal digits, so 0.125 gives 12.50%.
        return FormatFloat(u"0.00", value.ToDouble() * 100) + u'%';
    }
    // Money keeps its own type up to the formatter, so large amounts do not lose digits in a
    // double.
    if (value.VarType() == TVarType::Currency) return FormatCurr(u",0.########", value.ToCurrency());
    return FormatFloat(u",0.########", value.ToDouble());
}

QString CurrencyText(const Variant& value) {
    // A number beyond the range of money still shows its amount rather than failing.
    try {
        return FormatCurr(u",0.00", value.ToCurrency());
    } catch (const Exception&) {
        return FormatFloat(u",0.00", value.ToDouble());
    }
}

} // namespace

bool IsNumericCellValue(const Variant& value) {
    return value.IsNumeric() || value.VarType() == TVarType::Boolean;
}

Variant AddCellValue(const Variant& Sum, const Variant& Value) {
    const TVarType s = Sum.VarType(), v = Value.VarType();
    const auto asDouble = [&] { return Variant(Sum.ToDouble() + Value.ToDouble()); };
    // Double is tested first, so money plus a double gives a double. Of the rest, one money
    // operand is enough to turn the other into money: integer 2 and money 1.50 give money 3.50.
    if (s == TVarType::Double || v == TVarType::Double) return asDouble();
    int64_t total = 0;
    if (s == TVarType::Currency || v == TVarType::Currency) {
        // The builtin returns true on overflow, and total is then left unused; the sum is redone
        // in floating point. The largest int64 plus 1 becomes a double of about 9.22e18.
        if (__builtin_add_overflow(Sum.ToCurrency().Raw(), Value.ToCurrency().Raw(), &total)) return asDouble();
        return Currency::FromRaw(total);
    }
    if (__builtin_add_overflow(Sum.ToInt64(), Value.ToInt64(), &total)) return asDouble();
    return total;
}

// FKind decides which field holds the sum and whether FRaw reads as money or as an integer.
Variant TCellSum::Value() const {
    switch (FKind) {
    case TVarType::Currency:
        return Currency::FromRaw(FRaw);
    case TVarType::Double:
        return FReal;
    default:
        return FRaw;
    }
}

void TCellSum::AddThroughVariant(const Variant& Value) {
    // The fields change only after the addition has succeeded, so an exception leaves the sum as
    // it was. An integer sum of 5 and a money cell of 2.50 make FKind Currency with 7.50, and
    // later money cells take the in-place path. Once Double, the kind stays Double.
    const Variant sum = AddCellValue(this->Value(), Value);
    FKind = sum.VarType();
    switch (FKind) {
    case TVarType::Currency:
        FRaw = sum.ToCurrency().Raw();
        break;
    case TVarType::Double:
        FReal = sum.ToDouble();
        break;
    default:
        FRaw = sum.ToInt64();
    }
}

QString CellValueText(const Variant& value) {
    return value.VarType() == TVarType::Interface ? QString() : value.ToString();
}

QString FormatECSValue(ECSStyle style, const Variant& value) {
    // A value that is not numeric falls back to its plain text, so "abc" in a number column shows
    // as "abc".
    if (style & ecsNumber) return IsNumericCellValue(value) ? NumberText(value, style) : CellValueText(value);
    if (style & ecsCurrency) return IsNumericCellValue(value) ? CurrencyText(value) : CellValueText(value);
    if (style & ecsText) return CellValueText(value);
    if (style & ecsDate) {
        // Only a date value of exactly 0 shows empty; an integer 0 under the date style still
        // gives its plain text.
        if (value.VarType() == TVarType::Date && value.ToDateTime().Value == 0) return {};
        return CellValueText(value);
    }
    if (style & ecsBoolean) {
        if (value.VarType() == TVarType::Boolean) return value.ToBool() ? QStringLiteral(u"是") : QStringLiteral(u"否");
        return CellValueText(value);
    }
    if (style & ecsMasked) return QStringLiteral("***");
    return CellValueText(value);
}

bool TECSValue::AsBoolean() const {
    if (V.VarType() == TVarType::Boolean) return V.ToBool();
    bool result = false;
    // The return value is tested too, so a failed parse gives false whatever it left in result.
    return TryStrToBool(CellValueText(V), result) && result;
}

double TECSValue::AsFloat() const {
    return IsNumericCellValue(V) ? V.ToDouble() : 0;
}

Currency TECSValue::AsCurrency() const {
    return IsNumericCellValue(V) ? V.ToCurrency() : Currency();
}

bool TECSValue::IsBooleanValue() const {
    return (nStyle & ecsBoolean) && V.VarType() == TVarType::Boolean;
}

uint32_t TECSValue::TextFormat() const {
    uint32_t flags;
    // The text bit comes first here, whereas FormatECSValue tests number and currency before it: a
    // cell with both bits is formatted as a number but wraps like text.
    if (nStyle & ecsText)
        flags = DT_WORDBREAK;
    else if (nStyle & (ecsCurrency | ecsNumber | ecsBoolean | ecsDate))
        flags = DT_VCENTER | DT_SINGLELINE | DT_NOCLIP;
    else
        flags = DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;
    // An explicit alignment bit overrides the default of the kind. ecsNumber alone gives 0x126,
    // right-aligned; with ecsAlignLeft it gives 0x124, as DT_LEFT is 0.
    if (nStyle & ecsAlignRight) return flags | DT_RIGHT;
    if (nStyle & ecsAlignCenter) return flags | DT_CENTER;
    if (nStyle & ecsAlignLeft) return flags | DT_LEFT;
    if (nStyle & (ecsCurrency | ecsNumber)) return flags | DT_RIGHT;
    if (nStyle & ecsBoolean) return flags | DT_CENTER;
    return flags | DT_LEFT;
}

namespace {

// The text a wide number is measured by; false when the rule does not apply.
bool WideNumberText(const TECSValue& cell, QString& text) {
    if (!(cell.nStyle & ecsWideNumber) || !IsNumericCellValue(cell.V)) return false;
    int64_t n = 0;
    try {
        n = cell.V.ToInt64();
    } catch (const Exception&) {
        return false; // a real beyond any integer measures its own text
    }
    // Small numbers are raised to the floor, so columns of them come out equally wide: with
    // ecsNumber, 42 is measured as "1,000,000" and 2500000 as "2,500,000".
    text = FormatECSValue(cell.nStyle, Variant(std::max(n, WideNumberFloor)));
    return true;
}

} // namespace

int TECSValue::TextWidth(const ITextMeasurer& measurer) const {
    QString text;
    if (!WideNumberText(*this, text)) text = ToText();
    return measurer.TextWidth(text);
}

int TECSValue::MaxLineWidth(const ITextMeasurer& measurer) const {
    QString text;
    if (WideNumberText(*this, text)) return measurer.TextWidth(text);
    // Splitting applies to strings in text cells; every other value is measured as one line.
    if (!(nStyle & ecsText) || V.VarType() != TVarType::String) return TextWidth(measurer);
    const QString s = V.ToString();
    QStringView longest;
    qsizetype start = 0;
    // The <= lets an empty text, or the empty line after a final break, pass through once; start
    // then moves beyond size() and the loop ends.
    while (start <= s.size()) {
        qsizetype end = start;
        while (end < s.size() && s[end] != u'\r' && s[end] != u'\n') ++end;
        QStringView line = QStringView(s).mid(start, end - start);
        if (line.size() > longest.size()) longest = line;
        // A CR LF pair counts as one break: in "ab\r\ncde" end moves from 2 to 3, and the next
        // line starts at 4.
        if (end < s.size() && s[end] == u'\r' && end + 1 < s.size() && s[end + 1] == u'\n') ++end;
        start = end + 1;
    }
    return measurer.TextWidth(longest.toString());
}

} // namespace kv
