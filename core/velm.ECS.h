// Cell values: the 32-bit style word that every shown, printed or exported cell carries,
// with the meaning of each bit fixed here for the whole program, and the value record
// TECSValue with its display text, text-format flags and widths. Kind bits sit in the top
// byte; when several are set, the first of number, currency, text, date, boolean, masked
// decides the text. Bit 0x00000008 is unused and stays zero.
// Invariants:
//  1. No operation here raises for a value a cell can hold (AsCurrency of a real beyond the
//     range of money excepted): a value the style cannot read shows its plain text.
//  2. Texts never depend on the machine's locale: "," groups thousands, "." marks decimals.
#pragma once

#include "core/Currency.h"
#include "core/DateTime.h"
#include "core/Variant.h"

#include <QString>

#include <cstdint>

namespace kv {

using ECSStyle = uint32_t;

inline constexpr ECSStyle ecsDate = 0x80000000u;        // date; 0 shows empty
inline constexpr ECSStyle ecsNumber = 0x40000000u;      // thousands separators, up to 8 decimals
inline constexpr ECSStyle ecsCurrency = 0x20000000u;    // thousands separators, 2 decimals
inline constexpr ECSStyle ecsText = 0x10000000u;        // free text, may hold several lines
inline constexpr ECSStyle ecsBold = 0x08000000u;
inline constexpr ECSStyle ecsSum = 0x04000000u;         // the footer shows the column's total
inline constexpr ECSStyle ecsMasked = 0x02000000u;      // shown as "***"
inline constexpr ECSStyle ecsBoolean = 0x01000000u;     // "是"/"否", drawn as a check box
inline constexpr ECSStyle ecsColorViolet = 0x00800000u;
inline constexpr ECSStyle ecsColorOlive = 0x00400000u;
inline constexpr ECSStyle ecsColorGray = 0x00200000u;
inline constexpr ECSStyle ecsColorRed = 0x00100000u;
inline constexpr ECSStyle ecsLedger = 0x00080000u;      // money in ledger digit columns
inline constexpr ECSStyle ecsAlignRight = 0x00040000u;
inline constexpr ECSStyle ecsAlignCenter = 0x00020000u;
inline constexpr ECSStyle ecsAlignLeft = 0x00010000u;
inline constexpr ECSStyle ecsHref = 0x00008000u;        // link text
inline constexpr ECSStyle ecsHtml = 0x00004000u;        // rich value of kind 0x4000 is HTML
inline constexpr ECSStyle ecsPercentAlt = 0x00002000u;
inline constexpr ECSStyle ecsPercent = 0x00001000u;
inline constexpr ECSStyle ecsPickList = 0x00000800u;    // editor: drop-down pick list
inline constexpr ECSStyle ecsEllipsis = 0x00000400u;    // editor: ellipsis button
inline constexpr ECSStyle ecsButton = 0x00000200u;
inline constexpr ECSStyle ecsLines = 0x00000100u;       // rich value of kind 0x100 lists values
inline constexpr ECSStyle ecsWideNumber = 0x00000080u;
inline constexpr ECSStyle ecsAmountWord = 0x00000040u;  // carried by some amount words; no effect
inline constexpr ECSStyle ecsWideColumn = 0x00000020u;
inline constexpr ECSStyle ecsBoolCaption = 0x00000010u;
inline constexpr ECSStyle ecsMarkError = 0x00000004u;
inline constexpr ECSStyle ecsMarkWarning = 0x00000002u;
inline constexpr ECSStyle ecsComment = 0x00000001u;     // rich value of kind 1 is a comment

// Text-format flags of a drawn text; the values are those the drawing code of the cells,
// grids and printed pages has always stored and passed around.
inline constexpr uint32_t DT_TOP = 0x0000;
inline constexpr uint32_t DT_LEFT = 0x0000;
inline constexpr uint32_t DT_CENTER = 0x0001;
inline constexpr uint32_t DT_RIGHT = 0x0002;
inline constexpr uint32_t DT_VCENTER = 0x0004;
inline constexpr uint32_t DT_BOTTOM = 0x0008;
inline constexpr uint32_t DT_WORDBREAK = 0x0010;
inline constexpr uint32_t DT_SINGLELINE = 0x0020;
inline constexpr uint32_t DT_NOCLIP = 0x0100;
inline constexpr uint32_t DT_CALCRECT = 0x0400;
inline constexpr uint32_t DT_END_ELLIPSIS = 0x8000;

class ITextMeasurer;

// An integer, a boolean (true counts as -1), a real or money; dates, texts, Empty and Null
// are not numeric.
bool IsNumericCellValue(const Variant& value);
// A numeric cell added to a running sum (both numeric): a double joining makes a double,
// else money stays exact money and integers stay integers; a sum past the range of its kind
// turns into a double rather than wrap.
Variant AddCellValue(const Variant& Sum, const Variant& Value);

// The sum of a column of cells, kept typed: numeric cells (Variant::IsNumeric) add as
// AddCellValue adds them to a sum that starts as the integer 0, each in turn, and give the
// same kind and value and raise the same exception at the same cell; other cells count
// nothing. Cells of the sum's own kind (integers to integers, money to money, anything to a
// double) add in place; a cell of another kind, or a step past the range of the kind, goes
// through AddCellValue itself.
class TCellSum {
public:
    void Add(const Variant& Value) {
        const TVarType type = Value.VarType();
        int64_t total;
        if (type == FKind) {
            switch (type) {
            case TVarType::Currency:
                if (__builtin_add_overflow(FRaw, Value.ToCurrency().Raw(), &total)) break;
                FRaw = total;
                return;
            case TVarType::Int64:
                if (__builtin_add_overflow(FRaw, Value.ToInt64(), &total)) break;
                FRaw = total;
                return;
            default: // Double
                FReal += Value.ToDouble();
                return;
            }
        } else if (FKind == TVarType::Double && (type == TVarType::Int64 || type == TVarType::Currency)) {
            FReal += Value.ToDouble();
            return;
        }
        if (Value.IsNumeric()) AddThroughVariant(Value);
    }
    // Integer, money or double.
    Variant Value() const;

private:
    void AddThroughVariant(const Variant& Value);

    TVarType FKind = TVarType::Int64; // Int64, Currency or Double
    int64_t FRaw = 0;                 // an integer, or money as Currency::Raw
    double FReal = 0;
};

// The plain text of a value: Empty and Null give "", a date its short date and, when the
// time of day is not midnight, the time; a rich value (an interface) gives "".
QString CellValueText(const Variant& value);

// The display text of a value by its style word.
QString FormatECSValue(ECSStyle style, const Variant& value);

// A cell's value with its style word.
struct TECSValue {
    Variant V;
    ECSStyle nStyle = 0;

    void Init(const Variant& value, ECSStyle style) {
        V = value;
        nStyle = style;
    }
    void SetText(const QString& text) { Init(text, ecsText); }
    void SetInteger(int32_t value) { Init(int(value), ecsNumber); }
    void SetCurrency(Currency value) { Init(value, ecsCurrency); }
    void SetDateTime(TDateTime value) { Init(value, ecsDate); }

    QString ToText() const { return FormatECSValue(nStyle, V); }
    // A boolean as it is; otherwise the value's text read as a boolean ("True", "False" or a
    // number, non-zero true); false when the text is no boolean.
    bool AsBoolean() const;
    // The value when numeric, else 0.
    double AsFloat() const;
    Currency AsCurrency() const;
    bool IsBooleanValue() const;
    // DT_* flags for drawing the display text.
    uint32_t TextFormat() const;
    // Width of the display text on one line; a wide number is measured as at least 1000000.
    int TextWidth(const ITextMeasurer& measurer) const;
    // Like TextWidth, but a multi-line text is measured by its line of most characters.
    int MaxLineWidth(const ITextMeasurer& measurer) const;
};

} // namespace kv
