// Menu items from descriptions and the hold menu's mask.
#include "core/Exception.h"
#include "core/UIService.h"
#include "core/tests/TestApp.h"
#include "core/velm.HoldMenu.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// Checks the menu helpers: THoldMenu keeps captioned options and packs their check marks into a
// 32-bit mask, TMenuMaker turns a description into a QAction, and AddMenuItems places such actions
// in a QMenu. Clicks are imitated with trigger(), which runs an action's handler without opening
// the menu. The handlers write back into the THoldMenu that built the items, so a test reads the
// result from CheckedMask. The scripted service catches the error box raised by a failing handler.
class THoldMenuTest : public ::testing::Test {
protected:
    void SetUp() override { TestApp(); }
    TScriptedUIService ui;
};

} // namespace

TEST_F(THoldMenuTest, ClickingAnItemChangesTheMask) {
    THoldMenu hold;
    hold.AddItem("A", true);
    hold.AddItem("B", false);
    EXPECT_EQ(hold.CheckedMask(), 1);
    QMenu menu;
    QList<QAction*> items;
    EXPECT_EQ(hold.BuildMenuItems(items), S_OK);
    AddMenuItems(&menu, items);
    // Two options, then a separator and the save item.
    ASSERT_EQ(items.size(), 4);
    EXPECT_TRUE(items[0]->isChecked());
    // The tag is the option's index, and so its bit number in the mask.
    EXPECT_EQ(MenuItemTag(items[1]), 1);
    items[1]->trigger();
    // Checking B adds bit 1 to the mask: 1 + 2 = 3. Unchecking A below then takes bit 0 away and
    // leaves 2.
    EXPECT_EQ(hold.CheckedMask(), 3);
    items[0]->trigger();
    EXPECT_EQ(hold.CheckedMask(), 2);
    EXPECT_EQ(hold.Captions(), QStringList({"A", "B"}));
}

TEST_F(THoldMenuTest, OnlyTheFirst32OptionsCount) {
    THoldMenu hold;
    QStringList captions;
    for (int i = 0; i < 33; ++i)
        captions.append(QString::number(i));
    // -1 has its 32 bits set, so options 0 to 31 become checked. Option 32 has no bit and stays
    // unchecked.
    hold.SetItems(captions, -1);
    ASSERT_EQ(hold.HoldItems.size(), 33);
    EXPECT_TRUE(hold.HoldItems[31].Checked);
    EXPECT_FALSE(hold.HoldItems[32].Checked);
    EXPECT_EQ(hold.CheckedMask(), -1);
    hold.HoldItems[32].Checked = true;
    hold.HoldItems[0].Checked = false;
    // Checking option 32 changes nothing, while clearing option 0 drops the lowest bit: -1 becomes
    // -2.
    EXPECT_EQ(hold.CheckedMask(), -2);
}

TEST_F(THoldMenuTest, EmptyHoldMenuStillOffersTheDisabledSaveItem) {
    THoldMenu hold;
    EXPECT_FALSE(hold.HasItems());
    QList<QAction*> items;
    hold.BuildMenuItems(items);
    QMenu menu;
    AddMenuItems(&menu, items);
    ASSERT_EQ(items.size(), 2);
    EXPECT_TRUE(items[0]->isSeparator());
    EXPECT_EQ(items[1]->text(), "保存为默认设置");
    EXPECT_FALSE(items[1]->isEnabled());
}

TEST_F(THoldMenuTest, MenuMakerBuildsTheDescribedItem) {
    TMenuMaker maker;
    maker.Caption = "复核(&R)";
    maker.Enabled = false;
    maker.Tag = 7;
    maker.Checked = true;
    // Init puts the state back to enabled, unchecked and tag 0 but keeps the caption, so a maker
    // can be reused for another item.
    maker.Init();
    EXPECT_TRUE(maker.Enabled);
    EXPECT_FALSE(maker.Checked);
    EXPECT_EQ(maker.Tag, 0);
    EXPECT_EQ(maker.Caption, "复核(&R)");

    QObject* sender = nullptr;
    // The sender is stored before the throw, so the test can see both that the handler ran and
    // that its exception ended up in an error box instead of leaving trigger().
    maker.OnClick = [&](QObject* s) {
        sender = s;
        throw Exception("无权限");
    };
    maker.Checked = true; // shown checked, but a click does not toggle it
    maker.Tag = 5;
    QMenu menu;
    QAction* item = maker.Build();
    AddMenuItems(&menu, {item});
    item->trigger();
    EXPECT_EQ(sender, item);
    EXPECT_TRUE(item->isChecked());
    EXPECT_EQ(MenuItemTag(item), 5);
    ASSERT_EQ(ui.ShownOf(TUIKind::Error).size(), 1);
    EXPECT_EQ(ui.Shown[0].Text, "无权限");
}

TEST_F(THoldMenuTest, SubMenuItemOwnsItsItems) {
    TMenuItems collected;
    TMenuMaker maker;
    maker.Caption = "a";
    collected.Add(maker.Build());
    // The same maker builds twice and yields two separate actions; the list keeps the order of
    // adding.
    collected.AddArray({NewSeparatorItem(), maker.Build()});
    QList<QAction*> items;
    AssignMenuItems(items, collected.ToArray());
    ASSERT_EQ(items.size(), 3);
    EXPECT_TRUE(items[1]->isSeparator());
    // QPointer turns null when its object is deleted, which is how the end of the test sees that
    // deleting the submenu item took the child along.
    QPointer<QAction> child = items[0];
    QAction* sub = NewSubMenuItem("更多", items);
    ASSERT_NE(sub->menu<QMenu*>(), nullptr);
    EXPECT_EQ(sub->menu<QMenu*>()->actions().size(), 3);
    delete sub;
    EXPECT_TRUE(child.isNull());
}

// As the menu shows: an item without a command is not offered, a separator carries no text (a
// text would draw it as a section heading), and no separator opens or ends the menu or follows
// another.
TEST_F(THoldMenuTest, ShownMenuOffersOnlyWorkingItemsBetweenSeparators) {
    auto item = [](const char* caption, bool works) {
        TMenuMaker maker;
        maker.Caption = caption;
        if (works) maker.OnClick = [](QObject*) {};
        return maker.Build();
    };
    QMenu menu;
    // Without the idle print item, two separators would meet, and one stands at either end. Of
    // seven items, three remain: refresh, one separator, edit.
    const QList<QAction*> items{NewSeparatorItem(), item("刷新(&R)", true), NewSeparatorItem(), item("打印", false),
                                NewSeparatorItem(), item("编辑(&E)", true), NewSeparatorItem()};
    AddMenuItems(&menu, items);
    // popup() returns at once, unlike exec(), so the menu can be inspected while it is open.
    menu.popup(QPoint(10, 10));
    QStringList shown;
    for (QAction* action : menu.actions()) {
        // A hidden action has an empty rectangle, so this loop collects what the user would see.
        if (menu.actionGeometry(action).isEmpty()) continue;
        shown << (action->isSeparator() ? QStringLiteral("-") : action->text());
        if (action->isSeparator()) {
            EXPECT_TRUE(action->text().isEmpty());
        }
    }
    menu.close();
    EXPECT_EQ(shown, (QStringList{"刷新(&R)", "-", "编辑(&E)"}));
}
