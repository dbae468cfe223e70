// The program's fonts: every Windows name the program and its pages ask for resolves to the
// installed CJK family of its kind, whether built here or named alone, and a line of Chinese and
// Latin text is drawn in that one face (one baseline); other names keep their own face first.
#include "core/Velm.Fonts.h"

#include "core/tests/TestApp.h"

#include <QApplication>
#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace kv;

namespace {

const QString Serif = u"Noto Serif CJK SC"_qs;
const QString Sans = u"WenQuanYi Micro Hei"_qs;

// The families of the glyph runs that draw Text in Font.
QStringList DrawnFamilies(const QFont& Font, const QString& Text) {
    QTextLayout layout(Text, Font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList families;
    for (const QGlyphRun& run : layout.glyphRuns()) families << run.rawFont().familyName().toLower();
    families.removeDuplicates();
    return families;
}

TEST(TProgramFonts, WindowsNamesDrawMixedTextInOneInstalledFace) {
    TestApp();
    const struct {
        const char* name;
        QString family;
    } rows[] = {
        {"宋体", Serif}, {"SimSun", Serif},   {"新宋体", Serif}, {"黑体", Sans},
        {"SimHei", Sans}, {"微软雅黑", Sans}, {"Tahoma", Sans},  {"Arial", Sans},
    };
    for (const auto& row : rows) {
        const QString name = QString::fromUtf8(row.name);
        SCOPED_TRACE(row.name);
        const QFont font = ProgramFont(name, 10);
        EXPECT_EQ(font.pointSize(), 10);
        EXPECT_EQ(QFontInfo(font).family(), row.family);
        // A page or a file that names the face alone gets the same family.
        EXPECT_EQ(QFontInfo(QFont(name)).family(), row.family);
        EXPECT_EQ(DrawnFamilies(font, u"合计(金额大写)0001 CK-0815 张三 ¥12.50"_qs), QStringList{row.family.toLower()});
    }
}

TEST(TProgramFonts, OtherNamesKeepTheirFaceFirst) {
    EXPECT_EQ(FontFamilies(u"DejaVu Sans"_qs), (QStringList{u"DejaVu Sans"_qs, Sans, Serif}));
    EXPECT_EQ(FontFamilies(Serif), (QStringList{Serif, Sans}));
    EXPECT_EQ(FontFamilies(QString()), (QStringList{Sans, Serif}));
    EXPECT_EQ(FontFamilies(u"simsun"_qs), FontFamilies(u"宋体"_qs));
}

TEST(TProgramFonts, TheApplicationDrawsInTheSongFace) {
    TestApp();
    EXPECT_EQ(QFontInfo(QApplication::font()).family(), Serif);
    EXPECT_EQ(QFontInfo(QApplication::font("QMenu")).family(), Serif);
}

} // namespace
