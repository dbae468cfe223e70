// Tabs of the shortcut bar: the bar built from a navigation list, tab sizes, and a shortcut
// whose element goes away and comes back.
#include "Core.UI/Velm.RgnPart.Tab.h"

#include "Core.UI/tests/TestParts.h"
#include "core/tests/TestApp.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>

namespace kv {
namespace {

// Builds tabs in two ways, from a navigation list through BuildTabBarRgns and one at a time
// through TTabBtnBuilder, then checks their fields, sizes and pictures. Tabs are measured and
// drawn with a painter on a small off-screen image, so no window is needed. App is declared before
// Image, so the application is constructed first and is there when fonts are measured. The last
// test follows one tab through losing its shortcut's element and getting it back, comparing
// pictures pixel by pixel.
class TabParts : public ::testing::Test {
protected:
    TTestApp App;
    QImage Image{200, 40, QImage::Format_RGB32};
};

TEST_F(TabParts, BarFromNavigationListTakesShortcutsAndTextItemsOnly) {
    Ref<TInterfaceList> items(new TInterfaceList);
    Ref<TFakeShortCut> shortcut(new TFakeShortCut(QStringLiteral("配件")));
    items->Add(shortcut);
    // The element that gets no tab sits between the two that do, so parts[1] being the text item
    // shows that a skipped entry leaves no gap.
    items->Add(Ref<IInterface>(new TFakeElement(QStringLiteral("其他"))));
    items->Add(Ref<IInterface>(new TFakeTextElement(QStringLiteral("入库单"))));
    QList<Ref<IRgnPart>> parts = BuildTabBarRgns(items.get(), 24);
    ASSERT_EQ(parts.size(), 2);

    Ref<TBtnPart_NormalTab> normal = Supports<TBtnPart_NormalTab>(parts[0]);
    ASSERT_TRUE(normal);
    EXPECT_EQ(normal->Title, QStringLiteral("配件"));
    EXPECT_EQ(normal->ShortCutElement.get(), static_cast<IShortCutElement*>(shortcut.get()));
    EXPECT_EQ(normal->TabHeight, 24);
    EXPECT_EQ(normal->Margin.Left, 8);
    EXPECT_EQ(normal->Margin.Bottom, 8);
    EXPECT_TRUE(normal->bEnAble && normal->bExitValue);
    EXPECT_EQ(normal->Query_paStatus_ByClientPt({}), 4);

    Ref<TBtnPart_ActiveTab> active = Supports<TBtnPart_ActiveTab>(parts[1]);
    ASSERT_TRUE(active);
    EXPECT_EQ(active->Title, QStringLiteral("入库单"));
    EXPECT_EQ(active->Query_paStatus_ByClientPt({}), 0);
    EXPECT_FALSE(active->Query_Element_ByClientPt({}));
    // A null list gives an empty bar, so a caller need not test for it first.
    EXPECT_TRUE(BuildTabBarRgns(nullptr, 24).isEmpty());
}

TEST_F(TabParts, SizesFollowTheTextAndTheSample) {
    QPainter canvas(&Image);
    // The expected widths come from the painter's own font, so the numbers hold whatever font the
    // machine supplies.
    QFontMetrics fm(canvas.font());
    TTabBtnBuilder builder;
    builder.TabHeight = 30;
    builder.Margin = {8, 8, 8, 8};
    builder.Left = 40;

    builder.Title = QStringLiteral("客户");
    Ref<IRgnPart> normal = builder.BuildNormalTab();
    // Left goes into the part's origin. The rectangle after sizing still starts at 0, because it
    // is in region coordinates.
    EXPECT_EQ(normal->GetRgnOrigin(), QPoint(40, 0));
    normal->DoAutoSize(canvas);
    EXPECT_EQ(normal->RgnRect(), QRect(0, 0, fm.horizontalAdvance(QStringLiteral("客户")) + 16, 30));

    // One character and the sample itself give the same width.
    const int sampleWidth = int(fm.horizontalAdvance(QStringLiteral("中文三")) * 1.2) + 16;
    // An active tab has a minimum width taken from the sample text. If the sample measured 42, 42
    // * 1.2 = 50.4 would be cut to 50, and the two side margins of 8 would make it 66.
    for (const char16_t* title : {u"单", u"中文三"}) {
        builder.Title = QString::fromUtf16(title);
        Ref<IRgnPart> active = builder.BuildActiveTab();
        Supports<IBtnPart>(active)->AutoSizeBtn(canvas);
        EXPECT_EQ(active->RgnRect(), QRect(0, 0, sampleWidth, 30));
    }
    builder.Title = QStringLiteral("一张很长的销售出库单");
    Ref<IRgnPart> wide = builder.BuildActiveTab();
    wide->DoAutoSize(canvas);
    EXPECT_GT(wide->RgnRect().width(), sampleWidth);
}

TEST_F(TabParts, LostShortcutStrikesTheTabOutUntilItResolvesAgain) {
    Ref<TFakeShortCut> shortcut(new TFakeShortCut(QStringLiteral("供应商")));
    TTabBtnBuilder builder;
    builder.ShortCutElement = shortcut;
    builder.Title = QStringLiteral("供应商");
    builder.TabHeight = 30;
    builder.Margin = {8, 8, 8, 8};
    Ref<TBtnPart_NormalTab> tab = Supports<TBtnPart_NormalTab>(builder.BuildNormalTab());
    QPainter canvas(&Image);
    tab->DoAutoSize(canvas);

    // The three pictures share one image, so it is wiped to white before each draw. The copy has
    // its own pixels, which keeps a saved picture from changing with the next draw.
    auto picture = [&] {
        Image.fill(Qt::white);
        tab->DrawRgn(canvas, false);
        return Image.copy();
    };
    const QImage plain = picture();

    // This reference keeps the element alive while the shortcut lets go of it, so the very same
    // element can be put back below.
    Ref<IInterface> target = shortcut->Target;
    shortcut->Target.reset();
    // The query has to come before the flag is read: it is the one call on the tab between the
    // loss of the target and the check, so it is what brings bExitValue up to date.
    EXPECT_FALSE(tab->Query_Element_ByClientPt({5, 5}));
    EXPECT_FALSE(tab->bExitValue);
    const QImage struck = picture();
    EXPECT_NE(struck, plain);

    shortcut->Target = target;
    EXPECT_EQ(tab->Query_Element_ByClientPt({5, 5}), target);
    EXPECT_TRUE(tab->bExitValue);
    EXPECT_EQ(picture(), plain);
}

} // namespace
} // namespace kv
