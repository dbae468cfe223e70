// The entries of a navigation bar: a link followed anew on every request, and a plain text.
#include "core/Velm.ShortCutElement.h"

#include <gtest/gtest.h>

using namespace kv;

TEST(TShortCutElement, FollowsItsLinkAnewOnEveryRequest) {
    int asked = 0;
    QList<Ref<IInterface>> targets = {MakeRef<TLifeObject>(), MakeRef<TLifeObject>()};
    TShortCutBuilder builder;
    builder.Title = QStringLiteral("本月销售");
    // Alternates between the two targets and counts the calls. It captures both locals by
    // reference, so they must outlive the link.
    builder.VLink.AssignFunc([&] { return targets[asked++ % 2]; });
    Ref<IShortCutElement> link = builder.MakeShortCut();
    EXPECT_EQ(link->Caption(), QStringLiteral("本月销售"));
    EXPECT_EQ(link->Hint(), QStringLiteral("本月销售"));
    EXPECT_EQ(link->IID(), GUID_NULL);
    EXPECT_EQ(link->QueryLinkElement(), targets[0]);
    EXPECT_EQ(link->QueryLinkElement(), targets[1]);
    // Two requests, two calls: reading the caption, hint and IID did not follow the link.
    EXPECT_EQ(asked, 2);

    // Replaces the function with a fixed target in the same builder; the next shortcut made from
    // it uses the new link.
    builder.VLink.Assign(targets[1]);
    EXPECT_EQ(builder.MakeShortCut()->QueryLinkElement(), targets[1]);
    const TShortCutBuilder empty{QStringLiteral("空"), {}};
    // A shortcut without a link is valid and answers null when followed.
    EXPECT_FALSE(empty.MakeShortCut()->QueryLinkElement());
}

TEST(TTextElement, IsAPlainTitle) {
    const TShortCutBuilder builder{QStringLiteral("最近单据"), {}};
    Ref<ITextElement> text = builder.MakeText();
    EXPECT_EQ(text->Caption(), QStringLiteral("最近单据"));
    EXPECT_EQ(text->TypeName(), QString());
    // Made by the same builder as a shortcut, but it must not pass for one, or a caller would try
    // to follow it.
    EXPECT_FALSE(Supports<IShortCutElement>(text.get()));
    EXPECT_TRUE(Supports<ITextElement>(text.get()));
}
