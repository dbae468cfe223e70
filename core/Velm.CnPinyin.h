// Pinyin initials of Chinese text, so that a typed "zg" finds 中国: every character that is
// no ASCII letter or digit becomes the initial of its pinyin, found by its code in the
// Chinese code page 936. First-level characters are ordered by reading, so code ranges
// decide; second-level characters come from a generated table. Other characters stay.
#pragma once

#include <QString>
#include <QStringView>

namespace kv {

struct TPinYinBuilder {
    // The text with every character that is no ASCII letter or digit replaced by the
    // lower-case initial of its pinyin, when it has a GB2312 code with a known initial;
    // every other character stays as it is. Raises EOSError when the system has no
    // converter for code page 936.
    static QString Build(QStringView Text);
};

struct TCnPinyin {
    // True when every character but the last is a lower-case letter with which a pinyin
    // syllable can begin (a..h, j..t, w..z); texts of zero or one character pass.
    static bool IsFirstPyString(QStringView Text);
    static QString StrToGbPy(QStringView Text) { return TPinYinBuilder::Build(Text); }
};

// The initial of a GB2312 character by its two-byte code (lead byte x 256 + trail byte):
// a first-level code by its range, a second-level code by the table; 0 for any other code.
// Char is the character the code stands for, which the table is keyed by.
char16_t PinyinInitialOfCode(unsigned Code, char16_t Char);

} // namespace kv
