// The web page element.
#include "core/velm.HtmlPage.h"

#include <gtest/gtest.h>

using namespace kv;

// Checks what a TURLPageElement built from an address and a caption answers through IViewElement:
// the address becomes its data, and the caption serves as the hint too.
TEST(TURLPageElement, ShowsItsAddressOnTheWebPageView) {
    Ref<TURLPageElement> a = MakeRef<TURLPageElement>(u"http://example.org/a"_qs, u"公告"_qs);
    Ref<TURLPageElement> b = MakeRef<TURLPageElement>(u"http://example.org/b"_qs, u"帮助"_qs);
    // Different addresses give the same null IID, so it cannot tell two pages apart.
    EXPECT_EQ(a->IID(), GUID_NULL);
    EXPECT_EQ(b->IID(), GUID_NULL);
    Ref<IViewElement> view = Supports<IViewElement>(a);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->Caption(), u"公告"_qs);
    EXPECT_EQ(view->Hint(), u"公告"_qs);
    EXPECT_EQ(view->TypeName(), u"网页"_qs);
    EXPECT_EQ(view->ViewBy(), 3);
    EXPECT_EQ(view->Data(), Variant(u"http://example.org/a"));
    EXPECT_FALSE(view->GetSynchronizationAble());
    EXPECT_TRUE(Supports<IUniqueObject>(a));
}
