// The compiled resource library: every page template takes its arguments in order, names
// compare without case, texts and bitmaps are apart, and a missing library gives nothing.
#include "core/SysUtils.h"
#include "core/Variant.h"
#include "core/Velm.ResDLL.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

// Shared by the tests below; it is const, and both loading methods can be called on it.
const TResDll Library{QStringLiteral("KvUI.Dll")};

// Each template is given the same twelve markers, and the table says how many it uses. With
// MoveWare at 8, <a0> to <a7> must appear and <a8> to <a11> must not, so both a dropped
// placeholder and an added one fail. Format has to accept arguments the template does not use.
TEST(TResDll, TemplatesTakeTheirArgumentsInOrder) {
    struct Row {
        const char* name;
        int args;
    };
    const Row rows[] = {{"Account", 3},
                        {"Ware", 9},
                        {"StoreRoom", 9},
                        {"Cust", 9},
                        {"Provider", 9},
                        {"LinkMan", 9},
                        {"CapitalAccount", 5},
                        {"InStoreRoom", 10},
                        {"Order", 9},
                        {"OutStoreRoom", 10},
                        {"Quotation", 9},
                        {"WarePayMoney", 11},
                        {"WareReceiveMoney", 11},
                        {"MoveWare", 8}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QString html = Library.LoadText(QString::fromLatin1(row.name));
        ASSERT_FALSE(html.isEmpty());
        QString page = Format(html, {Variant(QStringLiteral("<a0>")), Variant(QStringLiteral("<a1>")),
                                     Variant(QStringLiteral("<a2>")), Variant(QStringLiteral("<a3>")),
                                     Variant(QStringLiteral("<a4>")), Variant(QStringLiteral("<a5>")),
                                     Variant(QStringLiteral("<a6>")), Variant(QStringLiteral("<a7>")),
                                     Variant(QStringLiteral("<a8>")), Variant(QStringLiteral("<a9>")),
                                     Variant(QStringLiteral("<a10>")), Variant(QStringLiteral("<a11>"))});
        // The closing bracket belongs to the marker: without it, a search for argument 1 would
        // also hit arguments 10 and 11.
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(page.contains(QStringLiteral("<a%1>").arg(i)), i < row.args) << "argument " << i;
    }
}

TEST(TResDll, ElementPagesAreFragmentsWithAPrintedPart) {
    // The pages are shown inside the program's document frame, which brings the style sheet.
    const char* pages[] = {"Ware", "StoreRoom", "Cust", "Provider", "CapitalAccount", "InStoreRoom", "OutStoreRoom"};
    for (const char* name : pages) {
        SCOPED_TRACE(name);
        const QString html = Library.LoadText(QString::fromLatin1(name));
        // The tag is searched without its closing bracket, so one that carries attributes is found
        // too.
        EXPECT_FALSE(html.contains(QStringLiteral("<html"), Qt::CaseInsensitive));
        EXPECT_FALSE(html.contains(QStringLiteral("<style"), Qt::CaseInsensitive));
        EXPECT_TRUE(html.contains(QStringLiteral("id=\"Body_Print\"")));
    }
}

// A name finds its resource in whatever case it is written, for texts as well as bitmaps. The
// Chinese label shows that the page text is decoded properly and not just loaded.
TEST(TResDll, NamesCompareWithoutCase) {
    EXPECT_EQ(Library.LoadText(QStringLiteral("ACCOUNT")), Library.LoadText(QStringLiteral("Account")));
    EXPECT_TRUE(Library.LoadText(QStringLiteral("Account")).contains(QStringLiteral("登录名")));
    QImage folder = Library.LoadBitmap(QStringLiteral("folder.bmp"));
    EXPECT_EQ(folder.size(), QSize(16, 16));
    EXPECT_FALSE(Library.LoadBitmap(QStringLiteral("FOLDER_Draft.BMP")).isNull());
    EXPECT_FALSE(Library.LoadBitmap(QStringLiteral("FOLDER_Report.BMP")).isNull());
    // One row of 46 icons, each 16 pixels wide, 736 in total. The image list test counts on this
    // width when it expects 46 images.
    EXPECT_EQ(Library.LoadBitmap(QStringLiteral("KVVICOS")).size(), QSize(46 * 16, 16));
    EXPECT_EQ(Library.LoadBitmap(QStringLiteral("ProgLogo")).size(), QSize(470, 95));
}

// Texts and bitmaps are looked up apart, so ProgLogo is missing as a text and Account is missing
// as a bitmap. A relative path does not lead from one to the other. A missing text raises, while a
// missing bitmap gives a null image the caller has to test for.
TEST(TResDll, MissingTextRaisesAndMissingBitmapIsNull) {
    const char* missing[] = {"NoSuchPage", "ProgLogo", "../bitmaps/ProgLogo", ""};
    for (const char* name : missing) {
        SCOPED_TRACE(name);
        EXPECT_THROW(Library.LoadText(QString::fromLatin1(name)), EResNotFound);
    }
    EXPECT_TRUE(Library.LoadBitmap(QStringLiteral("NoSuchPicture")).isNull());
    EXPECT_TRUE(Library.LoadBitmap(QStringLiteral("Account")).isNull());
}

// When the library itself is not there, LoadText answers an empty string and does not raise,
// unlike a missing name in a library that loads. IsLoadable lets a caller tell the two apart.
TEST(TResDll, OtherLibraryLoadsNothing) {
    const TResDll other{QStringLiteral("Other.dll")};
    EXPECT_FALSE(other.IsLoadable());
    EXPECT_TRUE(other.LoadBitmap(QStringLiteral("ProgLogo")).isNull());
    EXPECT_EQ(other.LoadText(QStringLiteral("Account")), QString());
}

} // namespace
