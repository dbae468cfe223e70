// Pinyin initials: first-level characters by their code ranges (both ends of neighbouring
// ranges), the generated second-level table, and the characters that stay as they are.
#include "core/Velm.CnPinyin.h"

#include <gtest/gtest.h>

#include <QStringDecoder>

using namespace kv;

TEST(TCnPinyin, StrToGbPyReplacesChineseByInitials) {
    struct {
        const char* Name;
        QString Text;
        QString Expected;
    } const rows[] = {
        {"first level", u"中国"_qs, u"zg"_qs},
        {"mixed text", u"丰田Corolla 2.0刹车片"_qs, u"ftCorolla 2.0scp"_qs},
        {"ends of neighbouring ranges", u"啊澳芭过哈哦沤啪座"_qs, u"aabghoopz"_qs},
        {"second level", u"亍丌兀丐廿齄"_qs, u"cjwgnz"_qs},
        {"ASCII letters and digits stay", u"ABCxyz019"_qs, u"ABCxyz019"_qs},
        {"symbols, full-width forms, Latin-1 and other scripts stay", u"（）、€é한ü-_ "_qs,
         u"（）、€é한ü-_ "_qs},
        {"outside the basic plane", u"𠀀国"_qs, u"𠀀g"_qs},
        // Characters of the code page's extension lie between first-level codes by number
        // but are ordered by nothing: they keep their own form.
        {"code-page extension characters", u"癅盄丂"_qs, u"癅盄丂"_qs},
        {"empty", QString(), QString()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(TCnPinyin::StrToGbPy(row.Text), row.Expected);
    }
}

TEST(TCnPinyin, EverySecondLevelCharacterHasAnInitial) {
    QStringDecoder gb2312("GB18030");
    int found = 0;
    for (unsigned lead = 0xD8; lead <= 0xF7; ++lead)
        for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) {
            const char bytes[] = {char(lead), char(trail)};
            const QString initials = TPinYinBuilder::Build(QString(gb2312.decode(QByteArrayView(bytes, 2))));
            if (initials.size() == 1 && initials[0] >= u'a' && initials[0] <= u'z') ++found;
        }
    EXPECT_EQ(found, 32 * 94);
}

TEST(TCnPinyin, IsFirstPyStringTestsAllButTheLastCharacter) {
    struct {
        QString Text;
        bool Expected;
    } const rows[] = {{QString(), true},  {u"I"_qs, true},   {u"zg"_qs, true},  {u"zG"_qs, true},
                      {u"ZG"_qs, false},  {u"ig"_qs, false}, {u"ug"_qs, false}, {u"vg"_qs, false},
                      {u"中g"_qs, false}, {u"zg1"_qs, true}, {u"z1g"_qs, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Text.toStdString());
        EXPECT_EQ(TCnPinyin::IsFirstPyString(row.Text), row.Expected);
    }
}
