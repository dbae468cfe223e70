// The element combo: items from an element list, selection and reading by GUID. Renders the
// combo to /tmp for a look.
#include "Core.UI/uElmentListCombo.h"

#include "Core.UI/tests/TestEdits.h"
#include "core/tests/TestShots.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(TElmentListCombo, ItemsAndSelectionByGUID) {
    TEditForm<TElmentListCombo> form;
    TElmentListCombo& combo = *form.Edit;
    const Ref<IElement> store = NewElement(QStringLiteral("总仓"));
    const Ref<IElement> branch = NewElement(QStringLiteral("城东分仓"));
    Ref<IInterfaceList> list(new TInterfaceList);
    list->Add(store);
    list->Add(Ref<IInterface>(new TInterfaceList)); // not an element
    list->Add(nullptr);
    list->Add(branch);
    combo.Init_ItemElementList(list.get());

    ASSERT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.itemText(1), QStringLiteral("城东分仓"));
    EXPECT_EQ(combo.IndexGUID(), GUID_NULL);
    EXPECT_FALSE(combo.IndexElement());

    combo.SetIndexGUID(branch->IID());
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_EQ(combo.IndexElement()->Caption(), QStringLiteral("城东分仓"));
    combo.SetIndexGUID(CreateRandomGUID());
    EXPECT_EQ(combo.IndexGUID(), branch->IID());

    // The user picks with the keyboard.
    form.Enter();
    QTest::keyClick(&combo, Qt::Key_Up);
    EXPECT_EQ(combo.IndexGUID(), store->IID());
    combo.grab().save(ShotPath(QStringLiteral("element-combo.png")));

    // A new list replaces the old one and nothing is chosen.
    Ref<IInterfaceList> other(new TInterfaceList);
    other->Add(branch);
    combo.Init_ItemElementList(other.get());
    EXPECT_EQ(combo.count(), 1);
    EXPECT_EQ(combo.IndexGUID(), GUID_NULL);
    combo.SetIndexGUID(store->IID());
    EXPECT_EQ(combo.IndexGUID(), GUID_NULL);
}

} // namespace
} // namespace kv
