// The program's fonts: every Windows name the program and its pages ask for resolves to the
// installed CJK family, whether built here or named alone, and a line of Chinese and Latin text
// is drawn in that one face (one baseline); other names keep their own face first.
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

const QString Cjk = u"WenQuanYi Micro Hei"_qs;
const QString Symbols = u"DejaVu Sans"_qs;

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
    const char* const names[] = {"宋体", "SimSun", "新宋体", "黑体", "SimHei", "微软雅黑", "Tahoma", "Arial"};
    for (const char* row : names) {
        const QString name = QString::fromUtf8(row);
        SCOPED_TRACE(row);
        const QFont font = ProgramFont(name, 10);
        EXPECT_EQ(font.pointSize(), 10);
        EXPECT_EQ(QFontInfo(font).family(), Cjk);
        // A page or a file that names the face alone gets the same family.
        EXPECT_EQ(QFontInfo(QFont(name)).family(), Cjk);
        EXPECT_EQ(DrawnFamilies(font, u"合计(金额大写)0001 CK-0815 张三 ¥12.50"_qs), QStringList{Cjk.toLower()});
    }
}

TEST(TProgramFonts, OtherNamesKeepTheirFaceFirst) {
    EXPECT_EQ(FontFamilies(u"DejaVu Serif"_qs), (QStringList{u"DejaVu Serif"_qs, Cjk, Symbols}));
    EXPECT_EQ(FontFamilies(Symbols), (QStringList{Symbols, Cjk}));
    EXPECT_EQ(FontFamilies(QString()), (QStringList{Cjk, Symbols}));
    EXPECT_EQ(FontFamilies(u"simsun"_qs), FontFamilies(u"宋体"_qs));
}

TEST(TProgramFonts, TheApplicationDrawsInTheProgramsFace) {
    TestApp();
    EXPECT_EQ(QFontInfo(QApplication::font()).family(), Cjk);
    EXPECT_EQ(QFontInfo(QApplication::font("QMenu")).family(), Cjk);
}

} // namespace
