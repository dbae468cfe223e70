// Pinyin initials: the first-level ranges, the second-level table and the walk over a text.
#include "core/Velm.CnPinyin.h"

#include "core/Velm.CnPinyin.Table.h"
#include "core/uCommFunc.h"

#include <QHash>

namespace kv {

namespace {

// The first code of each initial's range; a range ends where the next begins, the last at
// 0xD7F9, the last first-level character.
struct TFirstLevelRange {
    unsigned From;
    char16_t Initial;
};
constexpr TFirstLevelRange FirstLevel[] = {
    {0xB0A1, u'a'}, {0xB0C5, u'b'}, {0xB2C1, u'c'}, {0xB4EE, u'd'}, {0xB6EA, u'e'}, {0xB7A2, u'f'},
    {0xB8C1, u'g'}, {0xB9FE, u'h'}, {0xBBF7, u'j'}, {0xBFA6, u'k'}, {0xC0AC, u'l'}, {0xC2E8, u'm'},
    {0xC4C3, u'n'}, {0xC5B6, u'o'}, {0xC5BE, u'p'}, {0xC6DA, u'q'}, {0xC8BB, u'r'}, {0xC8F6, u's'},
    {0xCBFA, u't'}, {0xCDDA, u'w'}, {0xCEF4, u'x'}, {0xD1B9, u'y'}, {0xD4D1, u'z'}};
constexpr unsigned FirstLevelLast = 0xD7F9;
constexpr unsigned SecondLevelFirst = 0xD8A1;
constexpr unsigned SecondLevelLast = 0xF7FE;

const QHash<char16_t, char16_t>& SecondLevel() {
    static const QHash<char16_t, char16_t> table = [] {
        QHash<char16_t, char16_t> result;
        result.reserve(PinyinSecondLevelCount);
        for (QStringView entry : QStringView(PinyinSecondLevelTable).split(u'\r'))
            if (entry.size() == 3 && entry[1] == u'=') result.insert(entry[0].unicode(), entry[2].unicode());
        return result;
    }();
    return table;
}

bool IsAsciiLetterOrDigit(QChar c) {
    return c.unicode() < 0x80 && c.isLetterOrNumber();
}

} // namespace

char16_t PinyinInitialOfCode(unsigned Code, char16_t Char) {
    // GB2312 proper: both bytes in 0xA1..0xFE. The code page's extension characters (trail
    // byte below 0xA1) lie between these codes but are ordered by nothing.
    if ((Code & 0xFF) < 0xA1 || (Code & 0xFF) > 0xFE) return 0;
    if (Code >= FirstLevel[0].From && Code <= FirstLevelLast) {
        char16_t initial = 0;
        for (const TFirstLevelRange& range : FirstLevel)
            if (Code >= range.From) initial = range.Initial;
        return initial;
    }
    if (Code >= SecondLevelFirst && Code <= SecondLevelLast) return SecondLevel().value(Char, 0);
    return 0;
}

QString TPinYinBuilder::Build(QStringView Text) {
    QString result;
    result.reserve(Text.size());
    ForEachCodePage936Char(Text, [&](qsizetype Pos, qsizetype Len, QByteArrayView Bytes) {
        const QStringView chars = Text.mid(Pos, Len);
        char16_t initial = 0;
        if (Len == 1 && !IsAsciiLetterOrDigit(chars[0]) && Bytes.size() == 2)
            initial =
                PinyinInitialOfCode(unsigned(uchar(Bytes[0])) << 8 | uchar(Bytes[1]), chars[0].unicode());
        if (initial)
            result.append(QChar(initial));
        else
            result.append(chars);
    });
    return result;
}

bool TCnPinyin::IsFirstPyString(QStringView Text) {
    // The last character is not tested: a text may end in any character.
    for (qsizetype i = 0; i + 1 < Text.size(); ++i) {
        const char16_t c = Text[i].unicode();
        if (c < u'a' || c > u'z' || c == u'i' || c == u'u' || c == u'v') return false;
    }
    return true;
}

} // namespace kv
