// Number texts and the Format routine.
#include "core/SysUtils.h"
#include "core/Variant.h"

#include <gtest/gtest.h>

using namespace kv;

TEST(SysUtils, FloatToStrUsesFifteenDigits) {
    struct Row {
        double value;
        const char16_t* text;
    } rows[] = {{0, u"0"},
                {1.5, u"1.5"},
                {-0.25, u"-0.25"},
                {1e20, u"1E20"},
                {1e-5, u"1E-5"},
                {0.0001, u"0.0001"},
                {123456789012345.0, u"123456789012345"},
                {0.1 + 0.2, u"0.3"},
                {1e15, u"1E15"},
                {2.0 / 3, u"0.666666666666667"}};
    for (const Row& row : rows)
        EXPECT_EQ(FloatToStr(row.value), QString::fromUtf16(row.text)) << row.value;
}

TEST(SysUtils, ParsesNumbersWithoutLocale) {
    double d;
    EXPECT_TRUE(TryStrToFloat(u"+1.5e3", d));
    EXPECT_EQ(d, 1500);
    EXPECT_FALSE(TryStrToFloat(u"1,5", d));
    EXPECT_FALSE(TryStrToFloat(u"nan", d));
    EXPECT_FALSE(TryStrToFloat(u"", d));
    int64_t i;
    EXPECT_TRUE(TryStrToInt64(u" $FF ", i));
    EXPECT_EQ(i, 255);
    EXPECT_TRUE(TryStrToInt64(u"-9223372036854775808", i));
    EXPECT_FALSE(TryStrToInt64(u"9223372036854775808", i));
    EXPECT_FALSE(TryStrToInt64(u"12a", i));
}

TEST(SysUtils, FormatCases) {
    struct Row {
        const char16_t* format;
        std::initializer_list<Variant> args;
        const char16_t* expected;
    };
    const Row rows[] = {
        {u"%s-%d", {u"A", 7}, u"A-7"},
        {u"%1:s %0:s %s", {u"a", u"b"}, u"b a b"},
        {u"[%5s][%-5s]", {u"ab", u"cd"}, u"[   ab][cd   ]"},
        {u"[%*d]", {4, 7}, u"[   7]"},
        {u"%.3d|%.3d", {5, -5}, u"005|-005"},
        {u"%x|%x|%.4x", {255, -1, 10}, u"FF|FFFFFFFF|000A"},
        {u"%u", {-1}, u"4294967295"},
        {u"%.2f|%f|%.0f", {2.675, 1.0, 0.5}, u"2.67|1.00|1"},
        {u"%.2f", {0.125}, u"0.13"},
        {u"%.2f", {Currency::FromRaw(1250)}, u"0.13"},
        {u"%.2f", {-0.001}, u"0.00"},
        {u"%n", {1234567.891}, u"1,234,567.89"},
        {u"%.1n", {-999.95}, u"-1,000.0"},
        {u"%m", {-1234.5}, u"\u00A5-1,234.50"},
        {u"%e|%.2e", {1234.5, 1234.5}, u"1.23450000000000E+003|1.2E+003"},
        {u"%g|%g|%g", {0.5, 1e20, 100.0}, u"0.5|1E+020|100"},
        {u"%.3s|100%%", {u"abcdef"}, u"abc|100%"},
        {u"%s%s", {1.5, Variant::Null()}, u"1.5"},
        {u"%d", {u"12"}, u"12"},
        {u"用户 %0:s 没有权限进行 %1:s 操作", {u"张三", u"过帐"}, u"用户 张三 没有权限进行 过帐 操作"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(QString::fromUtf16(row.format).toStdString());
        EXPECT_EQ(Format(QString::fromUtf16(row.format), row.args), QString::fromUtf16(row.expected));
    }
}

TEST(SysUtils, FormatRefusesBadTextsAndArguments) {
    EXPECT_THROW(Format(u"%d", {}), EConvertError);
    EXPECT_THROW(Format(u"%d", {1.5}), EConvertError);
    EXPECT_THROW(Format(u"%d", {u"abc"}), EConvertError);
    EXPECT_THROW(Format(u"%q", {1}), EConvertError);
    EXPECT_THROW(Format(u"abc %", {1}), EConvertError);
    EXPECT_THROW(Format(u"%5:s", {1}), EConvertError);
    EXPECT_EQ(Format(u"no specifiers", {1}), u"no specifiers"_qs);
}
