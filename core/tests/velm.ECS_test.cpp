// Cell values: display texts by style word, text-format flags, widths and typed readers.
#include "core/velm.ECS.h"

#include "core/TextMeasurer.h"
#include "core/uBaseClass.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kv;

namespace {

// Measures as the fixed measurer does and remembers the last text asked for.
class TRecordingMeasurer : public TFixedTextMeasurer {
public:
    TRecordingMeasurer() : TFixedTextMeasurer(7, 14) {}
    int TextWidth(const QString& text) const override {
        Last = text;
        return TFixedTextMeasurer::TextWidth(text);
    }
    // Mutable because TextWidth is const in the base class and still has to record its argument.
    mutable QString Last;
};

// An object held in a Variant that has no display text; the rich value row expects an empty string
// for it.
class TSomeObject : public TLifeObject {};

} // namespace

TEST(FormatECSValue, TextByStyle) {
    struct Row {
        const char* name;
        // Kinds can be combined, and the number kind is taken first: with ecsCurrency 1.5 stays
        // 1.5 instead of 1.50, and with ecsMasked 99 is shown instead of the stars.
        ECSStyle style;
        // The kind of the value counts as well as the style. Under ecsDate a TDateTime of 0 shows
        // nothing but a real 0.0 shows 0; under ecsBoolean the integer 1 stays 1. Text passes
        // through the number, currency and date styles unchanged.
        Variant value;
        // Raw money counts ten-thousandths, so -123456 reads -12.3456. Percent multiplies by 100
        // and keeps two decimals without separators: 12.5 gives 1250.00%. An amount that money
        // cannot hold, 1e30, falls back to its general text.
        QString text;
    } rows[] = {
        {"number groups thousands", ecsNumber, Variant(1234.5), u"1,234.5"_qs},
        {"number integer", ecsNumber, Variant(1234567), u"1,234,567"_qs},
        {"number eight decimals at most", ecsNumber, Variant(0.123456789), u"0.12345679"_qs},
        {"number of money", ecsNumber, Variant(Currency::FromRaw(-123456)), u"-12.3456"_qs},
        {"number of boolean", ecsNumber, Variant(true), u"-1"_qs},
        {"number over text", ecsNumber, Variant(u"abc"), u"abc"_qs},
        {"percent", ecsNumber | ecsPercent, Variant(0.1234), u"12.34%"_qs},
        {"percent half away from zero", ecsNumber | ecsPercent, Variant(0.005), u"0.50%"_qs},
        {"percent keeps two decimals", ecsNumber | ecsPercent, Variant(0.125), u"12.50%"_qs},
        {"percent has no separators", ecsNumber | ecsPercentAlt, Variant(12.5), u"1250.00%"_qs},
        {"percent over text", ecsNumber | ecsPercent, Variant(u"n/a"), u"n/a"_qs},
        {"currency rounds to cents", ecsCurrency, Variant(12345.678), u"12,345.68"_qs},
        {"currency negative", ecsCurrency, Variant(-5), u"-5.00"_qs},
        {"currency of money", ecsCurrency, Variant(Currency::FromRaw(12345000)), u"1,234.50"_qs},
        {"currency beyond money range", ecsCurrency, Variant(1e30), u"1E30"_qs},
        {"currency over text", ecsCurrency, Variant(u"x"), u"x"_qs},
        {"currency over empty", ecsCurrency, Variant(), QString()},
        {"number wins over currency", ecsCurrency | ecsNumber, Variant(1.5), u"1.5"_qs},
        {"text", ecsText, Variant(3.5), u"3.5"_qs},
        {"date zero is empty", ecsDate, Variant(TDateTime(0)), QString()},
        {"date with time", ecsDate, Variant(EncodeDateTime(2015, 7, 23, 15, 0, 0, 0)), u"2015-07-23 15:00:00"_qs},
        {"date day only", ecsDate, Variant(EncodeDate(2015, 7, 23)), u"2015-07-23"_qs},
        {"date over text", ecsDate, Variant(u"0"), u"0"_qs},
        {"date over real zero", ecsDate, Variant(0.0), u"0"_qs},
        {"boolean true", ecsBoolean, Variant(true), u"是"_qs},
        {"boolean false", ecsBoolean, Variant(false), u"否"_qs},
        {"boolean over integer", ecsBoolean, Variant(1), u"1"_qs},
        {"masked", ecsMasked, Variant(99), u"***"_qs},
        {"number before masked", ecsNumber | ecsMasked, Variant(99), u"99"_qs},
        {"no kind", 0, Variant(2.5), u"2.5"_qs},
        {"no kind over null", ecsAlignRight, Variant::Null(), QString()},
        {"rich value", ecsText, Variant(Ref<IInterface>(new TSomeObject)), QString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FormatECSValue(row.style, row.value), row.text);
        TECSValue cell;
        // Each row goes through both the free function and a cell, which must agree. Mind the
        // argument order: Init takes the value first, FormatECSValue the style.
        cell.Init(row.value, row.style);
        EXPECT_EQ(cell.ToText(), row.text);
    }
}

TEST(TECSValue, SettersChooseTheKind) {
    // One cell is used throughout, and nStyle is compared whole, so every setter has to replace
    // the style and leave no bit of the kind set before.
    TECSValue cell;
    cell.SetCurrency(Currency::FromRaw(-50000));
    EXPECT_EQ(cell.nStyle, ecsCurrency);
    EXPECT_EQ(cell.ToText(), u"-5.00"_qs);
    cell.SetInteger(1000);
    EXPECT_EQ(cell.nStyle, ecsNumber);
    EXPECT_EQ(cell.ToText(), u"1,000"_qs);
    // The zero date empties the text only; the cell still counts as a date.
    cell.SetDateTime(TDateTime(0));
    EXPECT_EQ(cell.nStyle, ecsDate);
    EXPECT_EQ(cell.ToText(), QString());
    cell.SetText(u"a\nb"_qs);
    EXPECT_EQ(cell.nStyle, ecsText);
    EXPECT_EQ(cell.ToText(), u"a\nb"_qs);
}

TEST(TECSValue, TextFormatFlags) {
    // DT_VCENTER takes effect only together with DT_SINGLELINE, so the two go as a pair. Wrapped
    // text has neither and starts at the top.
    const uint32_t line = DT_VCENTER | DT_SINGLELINE;
    struct Row {
        const char* name;
        ECSStyle style;
        // The whole flag word is compared. Without a kind, or masked, a long text ends in an
        // ellipsis; number, currency, date and boolean are drawn unclipped instead. If both right
        // and centre are asked for, right wins.
        uint32_t flags;
    } rows[] = {
        {"no style", 0, line | DT_END_ELLIPSIS | DT_LEFT},
        {"masked", ecsMasked, line | DT_END_ELLIPSIS | DT_LEFT},
        {"text wraps from the top", ecsText, DT_WORDBREAK | DT_LEFT},
        {"text right", ecsText | ecsAlignRight, DT_WORDBREAK | DT_RIGHT},
        {"currency right", ecsCurrency, line | DT_NOCLIP | DT_RIGHT},
        {"number asked left", ecsNumber | ecsAlignLeft, line | DT_NOCLIP | DT_LEFT},
        {"boolean centred", ecsBoolean, line | DT_NOCLIP | DT_CENTER},
        {"date left", ecsDate, line | DT_NOCLIP | DT_LEFT},
        {"right before centre", ecsDate | ecsAlignRight | ecsAlignCenter, line | DT_NOCLIP | DT_RIGHT},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TECSValue cell;
        // The value is the same in all rows, so the flags can differ only through the style.
        cell.Init(Variant(1), row.style);
        EXPECT_EQ(cell.TextFormat(), row.flags);
    }
}

TEST(TECSValue, WidthsMeasureTheRightText) {
    struct Row {
        const char* name;
        ECSStyle style;
        Variant value;
        // A wide number is measured as at least 1,000,000: 5 counts nine characters, 63 units,
        // while 2345678.4 is measured without its decimals. Text is measured by its longest line,
        // here four characters; a carriage return left on 1234 would make that line five and the
        // longest. Other styles do not split lines.
        QString measured;
    } rows[] = {
        {"plain number", ecsNumber, Variant(5), u"5"_qs},
        {"wide number raised", ecsNumber | ecsWideNumber, Variant(5), u"1,000,000"_qs},
        {"wide number kept", ecsNumber | ecsWideNumber, Variant(2345678.4), u"2,345,678"_qs},
        {"wide money", ecsCurrency | ecsWideNumber, Variant(Currency(12)), u"1,000,000.00"_qs},
        {"wide over text", ecsNumber | ecsWideNumber, Variant(u"ab"), u"ab"_qs},
        {"longest line", ecsText, Variant(u"ab\r\nwxyz\n1234\r"), u"wxyz"_qs},
        {"one line", ecsText, Variant(u"abc"), u"abc"_qs},
        {"lines of a non-text style", ecsAlignLeft, Variant(u"ab\nwxyz"), u"ab\nwxyz"_qs},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TECSValue cell;
        cell.Init(row.value, row.style);
        // A new measurer for each row keeps Last from holding the text of the row before.
        TRecordingMeasurer measurer;
        EXPECT_EQ(cell.MaxLineWidth(measurer), 7 * row.measured.size());
        EXPECT_EQ(measurer.Last, row.measured);
    }
    TECSValue text;
    text.Init(Variant(u"ab\nwxyz"), ecsText);
    TRecordingMeasurer measurer;
    // TextWidth does not split lines, unlike MaxLineWidth: two characters, the break and four more
    // make seven, each 7 wide.
    EXPECT_EQ(text.TextWidth(measurer), 7 * 7);
}

// The readers convert by different rules. The text 2 is true as a boolean but 0 as a real, true
// reads as -1, and a date gives false and 0 although it holds 3.
TEST(TECSValue, TypedReaders) {
    struct Row {
        const char* name;
        Variant value;
        bool boolean;
        double real;
    } rows[] = {
        {"boolean", Variant(true), true, -1},
        {"text true", Variant(u"true"), true, 0},
        {"text number", Variant(u"2"), true, 0},
        {"text no boolean", Variant(u"abc"), false, 0},
        {"real", Variant(0.5), true, 0.5},
        {"money zero", Variant(Currency()), false, 0},
        {"date", Variant(TDateTime(3)), false, 0},
        {"null", Variant::Null(), false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TECSValue cell;
        cell.Init(row.value, ecsBoolean);
        EXPECT_EQ(cell.AsBoolean(), row.boolean);
        EXPECT_EQ(cell.AsFloat(), row.real);
        EXPECT_EQ(cell.AsCurrency(), Currency::FromDouble(row.real));
        // All rows carry the style ecsBoolean, so the answer must come from the kind of the value
        // and not from the style.
        EXPECT_EQ(cell.IsBooleanValue(), row.value.VarType() == TVarType::Boolean);
    }
}

TEST(AddCellValue, KeepsTheKindExactUntilItsRangeEnds) {
    constexpr int64_t top = std::numeric_limits<int64_t>::max();
    // Raw money is a 64-bit count of ten-thousandths, so this is the largest amount there is, and
    // adding 1 to it must leave the money kind.
    const Currency topMoney = Currency::FromRaw(top);
    struct Row {
        const char* name;
        // Money takes an integer in exactly: raw 1 is 0.0001, and with 3 it becomes 3.0001, raw
        // 30001. Past the range the sum goes on as a double instead of wrapping round. The row
        // below the least integer adds -2 because -top - 1 would still fit.
        Variant sum, value, expected;
    } rows[] = {
        {"integers", Variant(int64_t(40)), Variant(2), Variant(int64_t(42))},
        {"money and an integer", Variant(Currency::FromRaw(1)), Variant(3), Variant(Currency::FromRaw(30001))},
        {"a double joins", Variant(Currency(2)), Variant(0.5), Variant(2.5)},
        {"integers past 64 bits", Variant(top), Variant(1), Variant(double(top) + 1)},
        {"below the least integer", Variant(-top), Variant(int64_t(-2)), Variant(-double(top) - 2)},
        {"money past its range", Variant(topMoney), Variant(Currency(1)), Variant(topMoney.ToDouble() + 1)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(AddCellValue(row.sum, row.value), row.expected);
    }
}

// The typed column sum against AddCellValue applied cell by cell to the integer 0 (numeric
// cells only): after every cell the same kind and value, and the same exception at the same
// cell with the sum before it kept.
TEST(TCellSum, GivesWhatAddCellValueGivesCellByCell) {
    constexpr int64_t top = std::numeric_limits<int64_t>::max();
    const Currency topMoney = Currency::FromRaw(top);
    // Raw 12345 is 1.2345, which uses all four decimals, so a sum that rounded to cents would
    // show.
    const Variant money = Currency::FromRaw(12345);
    struct Row {
        const char* name;
        QList<Variant> cells;
    } rows[] = {
        {"integers", {1, 2, int64_t(-40)}},
        {"money", {money, money, Currency::FromRaw(-1)}},
        {"doubles", {0.1, 0.2, 0.3}},
        {"money, then integers, then money", {money, 3, 4, money}},
        {"integers, then money", {5, money, money}},
        {"a double joins money, then everything adds to it", {money, 0.5, money, 7, 0.25}},
        {"integers past 64 bits, then on as a double", {top, 1, 1, money}},
        {"below the least integer", {-top, int64_t(-2), 5}},
        {"money past its range, then on as a double", {Variant(topMoney), money, money, 3}},
        {"texts, empties, nulls, booleans and dates count nothing",
         {u"5"_qs, 2, Variant(), Variant::Null(), true, Variant(TDateTime(45000.5)), money, u"x"_qs}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TCellSum sum;
        // The reference starts as the integer 0, and a TCellSum without cells must give the same.
        Variant expected = 0;
        EXPECT_EQ(sum.Value(), expected);
        for (const Variant& cell : row.cells) {
            // Only the reference is filtered here. The sum gets every cell and has to pass over
            // those that do not count by itself: in the last row the text 5 adds nothing, and 2
            // and 1.2345 make 3.2345.
            if (cell.IsNumeric()) expected = AddCellValue(expected, cell);
            sum.Add(cell);
            // Checking after each cell, not only at the end, also fixes the cell at which the sum
            // changes from integer to money or to double.
            EXPECT_EQ(sum.Value(), expected);
            EXPECT_EQ(sum.Value().VarType(), expected.VarType());
        }
    }

    // An integer too large for money meets a money sum: AddCellValue raises, the sum stays.
    TCellSum sum;
    sum.Add(money);
    EXPECT_THROW(AddCellValue(money, top), EVariantError);
    // This is not the overflow of the rows above: there the total leaves the range and goes on as
    // a double, here the integer itself has no money value, as it would need top times 10000 raw
    // units.
    EXPECT_THROW(sum.Add(top), EVariantError);
    EXPECT_EQ(sum.Value(), money);
    // The sum must stay usable after the exception: 1.2345 and 1 give 2.2345.
    sum.Add(1);
    EXPECT_EQ(sum.Value(), AddCellValue(money, 1));
}
