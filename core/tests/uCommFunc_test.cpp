// Common routines: money texts, hashes, tag values, row readers, date ranges and builders.
#include "core/uCommFunc.h"

#include "core/DateUtils.h"
#include "core/SysUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// Builds amounts from text so that they are exact to the fourth decimal, without passing through a
// double. A text that does not parse fails the running test and names itself.
Currency Money(const char16_t* text) {
    Currency c;
    EXPECT_TRUE(TryStrToCurr(QString::fromUtf16(text), c)) << QString::fromUtf16(text).toStdString();
    return c;
}

} // namespace

// The rows fix where 零 appears: once for a run of zeros, even across a whole empty group as in
// 100000005, and before the fen when the jiao is zero, but not at the front of 0.05. 整 closes an
// amount that has neither jiao nor fen.
TEST(uCommFunc, CapitalFigures) {
    struct Row {
        const char16_t* amount;
        const char16_t* text;
    } rows[] = {
        {u"0", u"零元整"},
        {u"10005", u"壹万零伍元整"},
        {u"100000005", u"壹亿零伍元整"},
        {u"1.05", u"壹元零伍分"},
        {u"0.5", u"伍角"},
        {u"0.05", u"伍分"},
        {u"1200", u"壹仟贰佰元整"},
        {u"-1.05", u"负壹元零伍分"},
        {u"1000000000000", u"壹万亿元整"},
        {u"1001", u"壹仟零壹元整"},
        {u"1010", u"壹仟零壹拾元整"},
        {u"10100", u"壹万零壹佰元整"},
        {u"100010", u"壹拾万零壹拾元整"},
        {u"1000.05", u"壹仟元零伍分"},
        {u"20.5", u"贰拾元伍角"},
        {u"12.345", u"壹拾贰元叁角伍分"}, // cents round half up
        {u"1.995", u"贰元整"},            // 99.5 cents carry into the yuan
        {u"-0.004", u"零元整"},           // nothing left to be negative
        {u"922337203685477.5807", u"玖佰贰拾贰万叁仟叁佰柒拾贰亿零叁佰陆拾捌万伍仟肆佰柒拾柒元伍角捌分"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(QString::fromUtf16(row.amount).toStdString());
        EXPECT_EQ(CurrToChineseCapital(Money(row.amount)), QString::fromUtf16(row.text));
    }
    // The lowest raw value has no positive counterpart in 64 bits, so simply negating it would
    // overflow. It ends in .5808 and the highest in .5807; both round to 58 cents, so the texts
    // differ only in the sign.
    EXPECT_EQ(CurrToChineseCapital(Currency::FromRaw(INT64_MIN)),
              u"负玖佰贰拾贰万叁仟叁佰柒拾贰亿零叁佰陆拾捌万伍仟肆佰柒拾柒元伍角捌分"_qs);
    EXPECT_EQ(CurrToCapitalText(Money(u"1.05")), u"壹元零伍分"_qs);
}

// An amount is written in 万 only if its size is at least 10000 and it has no fraction: 12345
// becomes 1.2345万, but 12345.5 stays 12,345.5. Other amounts are rounded to two decimals, halves
// away from zero, so -0.005 gives -0.01.
TEST(uCommFunc, TenThousandTexts) {
    struct Row {
        const char16_t* amount;
        const char16_t* text;
    } rows[] = {
        {u"9999", u"9,999"},
        {u"10000", u"1万"},
        {u"-30000", u"-3万"},
        {u"25000", u"2.5万"},
        {u"12345", u"1.2345万"},
        {u"12345.5", u"12,345.5"},
        {u"20000.5", u"20,000.5"},
        {u"-9999.99", u"-9,999.99"},
        {u"0", u"0"},
        {u"0.125", u"0.13"},
        {u"123456789", u"12,345.6789万"},
        {u"0.05", u"0.05"},
        {u"-0.005", u"-0.01"},
        {u"0.0049", u"0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(QString::fromUtf16(row.amount).toStdString());
        EXPECT_EQ(CurrToWanStr(Money(row.amount)), QString::fromUtf16(row.text));
        // Both functions must give the same text for every row.
        EXPECT_EQ(CurrToTextWan(Money(row.amount)), QString::fromUtf16(row.text));
    }
}

TEST(uCommFunc, NumberHelpers) {
    // Halves move away from zero in both directions. 1.005 is exact in Currency, whereas a double
    // would hold slightly less and could round to 1.00.
    EXPECT_EQ(RoundCurrTo(2, Money(u"1.005")), Money(u"1.01"));
    EXPECT_EQ(RoundCurrTo(0, Money(u"-2.5")), Money(u"-3"));
    EXPECT_EQ(RoundCurrTo(4, Money(u"-1.2345")), Money(u"-1.2345"));
    EXPECT_EQ(RoundCurrTo(2, Money(u"0.05")), Money(u"0.05"));
    EXPECT_EQ(RoundCurrTo(2, Money(u"-0.005")), Money(u"-0.01"));
    EXPECT_EQ(RoundCurrTo(3, Money(u"0.0005")), Money(u"0.001"));
    // Rounding past the top of the range is an error, never a quiet 0.
    EXPECT_THROW(RoundCurrTo(0, Currency::FromRaw(9223372036854775807)), EConvertError);
    // The ratio is reduced to three decimals before it becomes a percentage: 0.1234 turns into
    // 0.123 and prints as 12.30%, not 12.34%.
    EXPECT_EQ(FloatToPercentText(0.1234), u"12.30%"_qs);
    EXPECT_EQ(FloatToPercentText(0.125), u"12.50%"_qs);
    EXPECT_EQ(FloatToPercentText(0.12345), u"12.30%"_qs);
    EXPECT_EQ(FloatToPercentText(-0.5), u"-50.00%"_qs);
    double d = 7;
    EXPECT_TRUE(TryStrToFloatLoose(u"1,234.5", d));
    EXPECT_EQ(d, 1234.5);
    // A failed parse leaves the variable as it was, so a caller can preset a default. The Currency
    // overload below behaves the same way.
    EXPECT_FALSE(TryStrToFloatLoose(u"1,2x", d));
    EXPECT_EQ(d, 1234.5);
    Currency c = Money(u"7");
    EXPECT_TRUE(TryStrToFloatLoose(u"12,345.67", c));
    EXPECT_EQ(c, Money(u"12345.67"));
    EXPECT_FALSE(TryStrToFloatLoose(u"abc", c));
    EXPECT_EQ(c, Money(u"12345.67"));
    EXPECT_EQ(MaxIntOf({3, 9, -1}), 9);
    // The width counts characters, not bytes: four Chinese characters are cut to two. Shorter text
    // is filled with spaces on the right.
    EXPECT_EQ(FixedWidthText(u"库存数量", 2), u"库存"_qs);
    EXPECT_EQ(FixedWidthText(u"ab", 4), u"ab  "_qs);
}

TEST(uCommFunc, HashAndUrlEncoding) {
    EXPECT_EQ(StrToHashValue(u""), 0);
    EXPECT_EQ(StrToHashValue(u"abc"), -1677658426);
    // The hash is a 32-bit pattern read as a signed number: 2617308870 - 4294967296 = -1677658426.
    EXPECT_EQ(uint32_t(StrToHashValue(u"abc")), 2617308870u);
    EXPECT_NE(StrToHashValue(u"中"), StrToHashValue(u"文"));
    EXPECT_EQ(URLEncodeUTF8(u"中"), u"%E4%B8%AD"_qs);
    // Only letters and digits stay as they are here. Even the hyphen and the slash are escaped,
    // and a space becomes %20 rather than a plus sign.
    EXPECT_EQ(URLEncodeUTF8(u"a b-Z9/"), u"a%20b%2DZ9%2F"_qs);
    // The encoding decides the bytes: é is the single byte E9 in Latin-1, while 中 above takes
    // three bytes in UTF-8.
    EXPECT_EQ(URLEncode(u"é", QStringConverter::Latin1), u"%E9"_qs);
}

TEST(uCommFunc, TagValues) {
    QString text;
    SetTagValue(u"Pos", text, Variant(u"A1"));
    EXPECT_EQ(text, u"<Pos>A1</Pos>"_qs);
    SetTagValue(u"Pos", text, Variant(u"B2"));
    EXPECT_EQ(text, u"<Pos>B2</Pos>"_qs);
    // A tag that is not there yet is appended at the end; one that exists has its value replaced
    // in place.
    SetTagValue(u"Num", text, Variant(12));
    EXPECT_EQ(text, u"<Pos>B2</Pos><Num>12</Num>"_qs);
    // Values come back as text, even when a number was stored.
    EXPECT_EQ(GetTagValue(u"Num", text), Variant(u"12"));
    EXPECT_TRUE(GetTagValue(u"pos", text).IsEmpty()); // tags keep their case
    QString open = u"<Pos>A1"_qs;
    // An opening tag without its closing one is neither replaced nor completed by a second pair;
    // the text stays untouched and reading it answers empty.
    SetTagValue(u"Pos", open, Variant(u"B2"));
    EXPECT_EQ(open, u"<Pos>A1"_qs);
    EXPECT_TRUE(GetTagValue(u"Pos", open).IsEmpty());
}

TEST(uCommFunc, RowReaders) {
    const Variant null = Variant::Null();
    int i = 5;
    // Null and unreadable values are different cases: null succeeds and gives the default 7, while
    // bad text fails and sets 0, not the default.
    EXPECT_FALSE(TVarOp{Variant(u"12a")}.AsInteger(i, 7));
    EXPECT_EQ(i, 0);
    EXPECT_TRUE(TVarOp{null}.AsInteger(i, 7));
    EXPECT_EQ(i, 7);
    EXPECT_TRUE(TVarOp{Variant(u"42")}.AsInteger(i));
    EXPECT_EQ(i, 42);
    EXPECT_TRUE(TVarOp{Variant(2.5)}.AsInteger(i));
    EXPECT_EQ(i, 2);
    // 2 to the power of 40 does not fit into an int, so this fails instead of dropping the high
    // bits.
    EXPECT_FALSE(TVarOp{Variant(int64_t(1) << 40)}.AsInteger(i));

    TGUID g;
    constexpr TGUID id = TGUID::FromLiteral("{FE1EAC36-498F-4F8C-BF06-47A5D6746E51}");
    EXPECT_TRUE(TVarOp{null}.AsGUID(g));
    EXPECT_EQ(g, GUID_NULL);
    EXPECT_TRUE(TVarOp{Variant(u"{fe1eac36-498f-4f8c-bf06-47a5d6746e51}")}.AsGUID(g));
    EXPECT_EQ(g, id);
    EXPECT_TRUE(TVarOp{Variant(id)}.AsGUID(g));
    EXPECT_FALSE(TVarOp{Variant(u"nope")}.AsGUID(g));

    Currency c;
    EXPECT_TRUE(TVarOp{null}.AsCurrency(c, Money(u"1.5")));
    EXPECT_EQ(c, Money(u"1.5"));
    // Unlike AsInteger, a failed read leaves the default in the result, here 2.
    EXPECT_FALSE(TVarOp{Variant(u"abc")}.AsCurrency(c, Money(u"2")));
    EXPECT_EQ(c, Money(u"2"));
    EXPECT_TRUE(TVarOp{Variant(u"3.25")}.AsCurrency(c));
    EXPECT_EQ(c, Money(u"3.25"));
    // Eighteen digits are more than a double can hold, so the raw value matches only if the text
    // is converted without one.
    EXPECT_TRUE(TVarOp{Variant(u"12345678901234.5678")}.AsCurrency(c));
    EXPECT_EQ(c.Raw(), 123456789012345678);
    EXPECT_TRUE(TVarOp{Variant(u"-922337203685477.5808")}.AsCurrency(c));
    // Written as a subtraction because 9223372036854775808 alone does not fit into a signed 64-bit
    // literal.
    EXPECT_EQ(c.Raw(), -9223372036854775807 - 1);

    TDateTime t;
    EXPECT_TRUE(TVarOp{Variant(u"2015-07-23 15:00:00")}.AsDateTime(t));
    EXPECT_EQ(t, EncodeDateTime(2015, 7, 23, 15, 0, 0, 0));
    EXPECT_FALSE(TVarOp{Variant(u"someday")}.AsDateTime(t));

    bool b = false;
    EXPECT_TRUE(TVarOp{null}.AsBoolean(b, true));
    EXPECT_TRUE(b);
    EXPECT_TRUE(TVarOp{Variant(0)}.AsBoolean(b, true));
    EXPECT_FALSE(b);
    // AsBoolean raises on unreadable text, where the readers above answer false.
    EXPECT_THROW(TVarOp{Variant(u"maybe")}.AsBoolean(b), EVariantError);

    uint32_t u = 0;
    // AsCardinal keeps the low 32 bits and reports success: -1 becomes 0xFFFFFFFF, and 0x100000005
    // becomes 5.
    EXPECT_TRUE(TVarOp{Variant(-1)}.AsCardinal(u));
    EXPECT_EQ(u, 0xFFFFFFFFu);
    EXPECT_TRUE(TVarOp{Variant(int64_t(0x100000005))}.AsCardinal(u));
    EXPECT_EQ(u, 5u);
    QString s = u"x"_qs;
    EXPECT_TRUE(TVarOp{null}.AsString(s));
    EXPECT_EQ(s, QString());
    EXPECT_TRUE(TVarOp{null}.IsNull());
    // An unassigned value is not the same as Null.
    EXPECT_FALSE(TVarOp{Variant()}.IsNull());
}

TEST(uCommFunc, DateRangesEndTwoMillisecondsBeforeMidnight) {
    // Prints both ends down to the millisecond, since the end of a range is what matters here. In
    // these formats nn stands for minutes, because mm is the month.
    auto text = [](const TBetweenAnd& r) {
        return FormatDateTime(u"yyyy-mm-dd hh:nn:ss.zzz", r.From) + QStringLiteral(" ~ ") +
               FormatDateTime(u"yyyy-mm-dd hh:nn:ss.zzz", r.Too);
    };
    const TDateTime t = EncodeDateTime(2015, 7, 23, 15, 0, 0, 0); // a Thursday
    EXPECT_EQ(text(DayBetweenAndOf(t)), u"2015-07-23 00:00:00.000 ~ 2015-07-23 23:59:59.998"_qs);
    // Weeks run from Monday to Sunday, so Thursday the 23rd belongs to the 20th to 26th.
    EXPECT_EQ(text(WeekBetweenAndOf(t)), u"2015-07-20 00:00:00.000 ~ 2015-07-26 23:59:59.998"_qs);
    EXPECT_EQ(text(MonthBetweenAndOf(t)), u"2015-07-01 00:00:00.000 ~ 2015-07-31 23:59:59.998"_qs);
    EXPECT_EQ(text(YearBetweenAndOf(t)), u"2015-01-01 00:00:00.000 ~ 2015-12-31 23:59:59.998"_qs);
    // Week 53 of 2015 reaches into January 2016. The year 2016 has only 52 weeks, so asking for
    // its week 53 raises below.
    EXPECT_EQ(text(WeekBetweenAnd(2015, 53)), u"2015-12-28 00:00:00.000 ~ 2016-01-03 23:59:59.998"_qs);
    EXPECT_EQ(text(MonthBetweenAnd(2016, 2)), u"2016-02-01 00:00:00.000 ~ 2016-02-29 23:59:59.998"_qs);
    EXPECT_EQ(YearBetweenAnd(2015), YearBetweenAndOf(t));
    // EndOfTheDay stops at .999 and the ranges one millisecond earlier, at .998.
    EXPECT_EQ(DateTimeToMilliseconds(DayBetweenAndOf(t).Too), DateTimeToMilliseconds(EndOfTheDay(t)) - 1);
    EXPECT_THROW(WeekBetweenAnd(2016, 53), EConvertError);
    EXPECT_THROW(MonthBetweenAnd(2016, 13), EConvertError);
}

// Units are counted whole and never rounded up: 30 days from 1 July fall short of a month and give
// 4 weeks, and one millisecond less than 7 days gives 6 days.
TEST(uCommFunc, DateSpanTextUsesTheLargestWholeUnit) {
    const TDateTime a = EncodeDateTime(2015, 7, 1, 8, 0, 0, 0);
    struct Row {
        TDateTime b;
        const char16_t* text;
    } rows[] = {
        {IncDay(a, 62), u"2 月"},
        {IncDay(a, 31), u"1 月"},
        {IncDay(a, 30), u"4 周"},
        {IncDay(a, 7), u"1 周"},
        {EncodeDateTime(2015, 7, 8, 7, 59, 59, 999), u"6 天"},
        {EncodeDateTime(2015, 7, 1, 13, 0, 0, 0), u"5 小时"},
        {EncodeDateTime(2015, 7, 1, 8, 59, 0, 0), u"59 分钟"},
        {EncodeDateTime(2015, 7, 1, 8, 0, 59, 0), u"59 秒"},
        {a, u"0 秒"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(QString::fromUtf16(row.text).toStdString());
        EXPECT_EQ(DateSpanText(a, row.b), QString::fromUtf16(row.text));
        // The order of the two times makes no difference, and no sign appears.
        EXPECT_EQ(DateSpanText(row.b, a), QString::fromUtf16(row.text));
    }
}

TEST(uCommFunc, TextHelpers) {
    // Lines that are empty or only white space are dropped, leading spaces of the others are kept,
    // and no line break follows the last one.
    EXPECT_EQ(JoinNonBlankLines({u"a"_qs, u""_qs, u"  \t"_qs, u" b"_qs, u"c"_qs}), u"a\r\n b\r\nc"_qs);
    EXPECT_EQ(JoinNonBlankLines({}), QString());

    TTextBuilder builder;
    // Reading is allowed before Create and after Free; both answer an empty text.
    EXPECT_EQ(builder.ToString(), QString());
    builder.Create();
    builder.AddLine(u"a"_qs);
    builder.AddValueLine(u"编号"_qs, u"A1"_qs);
    TTextBuilder copy = builder; // shares the buffer
    // The line is added through the copy, yet it shows up in builder.
    copy.AddAmountLine(u"库存"_qs, Money(u"1234.5"));
    EXPECT_EQ(builder.ToString(), u"a\r\n编号: A1\r\n库存: 1,234.50"_qs);
    builder.Free();
    EXPECT_EQ(builder.ToString(), QString());
}

TEST(uCommFunc, RegionTransform) {
    TRgnTransform t;
    t.Init(QPoint(10, 20), 1.5);
    EXPECT_EQ(t.RgnPointToClient(QPoint(1, 1)), QPoint(17, 32)); // ceil(16.5), ceil(31.5)
    // The corner is shifted and scaled like a point, (0 + 10) * 1.5 = 15 and (0 + 20) * 1.5 = 30,
    // while the size is only scaled.
    EXPECT_EQ(t.RgnRectToClient(QRect(0, 0, 10, 10)), QRect(15, 30, 15, 15));
    EXPECT_EQ(t.RgnPointsToClient({QPoint(0, 0), QPoint(-10, -20)}),
              (QList<QPoint>{QPoint(15, 30), QPoint(0, 0)}));
    EXPECT_EQ(t.ClientPointToRgn(QPoint(16, 31)), QPoint(1, 1)); // ceil(10.67) - 10, ceil(20.67) - 20
    t.Init(QPoint(3, 4), 0);
    // A scale of 0 cannot be divided by, so the way back answers the origin given to Init.
    EXPECT_EQ(t.ClientPointToRgn(QPoint(16, 31)), QPoint(3, 4));
}

TEST(uCommFunc, MachineAndFiles) {
    TGUID g = CreateGUIDValue();
    TGUID parsed;
    EXPECT_TRUE(TryStrToGUID(g.ToString(), parsed));
    EXPECT_EQ(parsed, g);
    EXPECT_FALSE(TryStrToGUID(u"{nope}", parsed));
    // A failed parse resets the result to GUID_NULL instead of keeping the value parsed before.
    EXPECT_EQ(parsed, GUID_NULL);
    QString name = NewTempFileName();
    QFileInfo info(name);
    // The call creates an empty file, not just a name. The caller has to remove it, as done below.
    EXPECT_TRUE(info.exists());
    EXPECT_EQ(info.size(), 0);
    EXPECT_TRUE(info.fileName().startsWith(u"Kv"_qs));
    QString second = NewTempFileName();
    EXPECT_NE(second, name);
    QFile::remove(name);
    QFile::remove(second);
    QString path = NewTempGUIDPath();
    // The last 38 characters are a GUID with its braces, 36 + 2. Unlike the temporary file, this
    // path is only proposed and nothing is created.
    EXPECT_TRUE(TGUID::TryParse(QStringView(path).right(38)).has_value());
    EXPECT_FALSE(QFileInfo::exists(path));
}

// A fresh home has no documents folder: files are proposed in the home until one exists.
TEST(uCommFunc, DocumentsPathIsAFolderThatExists) {
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    // A guard rather than code at the end, because a failing ASSERT_TRUE leaves the function early
    // and the changed environment would reach later tests.
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", oldHome);
        qputenv("XDG_CONFIG_HOME", oldConfig);
    });
    qputenv("HOME", home.path().toLocal8Bit());
    // The user's folder settings are looked up under this path, so it too must point into the
    // temporary home; otherwise the real user's documents folder could be answered.
    qputenv("XDG_CONFIG_HOME", home.filePath(u".config"_qs).toLocal8Bit());
    EXPECT_EQ(GetDocumentsPath(), home.path());
    ASSERT_TRUE(QDir(home.path()).mkdir(u"Documents"_qs));
    EXPECT_EQ(GetDocumentsPath(), home.filePath(u"Documents"_qs));
}
