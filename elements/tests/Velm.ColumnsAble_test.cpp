// The column model: header clicks, visible positions, layouts kept in a real option file,
// saved parts that no longer fit, and the column menu.
#include "elements/Velm.ColumnsAble.h"

#include "TestCellset.h"
#include "accountbook/tests/TestAccountBook.h"

#include <QAction>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Gives the column model of a list, already initialised. It uses EXPECT and a null check because
// ASSERT cannot be used in a function that returns a value. The list needs a row with columns,
// otherwise IniTCellColumns does not return S_OK.
Ref<IColumnsAble> ColumnsOf(IInterface* list) {
    Ref<IColumnsAble> columns = Supports<IColumnsAble>(list);
    EXPECT_TRUE(columns);
    if (columns) {
        EXPECT_EQ(columns->IniTCellColumns(), S_OK);
    }
    return columns;
}

// Collects the captions in display order, so one comparison checks order, renaming and hiding
// together.
QStringList VisibleCaptions(IColumnsAble* columns) {
    QStringList captions;
    for (int i = 0; i < columns->Get_VisibleCount(); ++i) captions << columns->Get_VisibleCaption(i);
    return captions;
}

// A view that records how the column model asked it to show the columns again.
class TRecordingGridView : public TLifeObject, public virtual IGridView {
public:
    // The two kinds of reload are recorded under different names, so a test notices if a layout
    // change starts to throw away saved widths.
    void ReloadColumns(bool IgnoreSavedWidths) override { Calls << (IgnoreSavedWidths ? u"reload-measured"_qs : u"reload"_qs); }
    void RefreshUI() override { Calls << u"refresh"_qs; }
    QStringList Calls;
};

class TRecordingCellView : public TLifeObject, public virtual ICellView {
public:
    void ReloadColumns() override { Calls << u"reload"_qs; }
    int IndexOfRow(IInterface*) override { return -1; }
    int SendViewMessage(int) override { return 0; }
    void RefreshUI() override { Calls << u"refresh"_qs; }
    QStringList Calls;
};

} // namespace

TEST(TColumnsAbleOp, HeaderClicksSetColumnDirectionAndSequence) {
    struct Case {
        const char* name;
        // Clicks, sortIndex and sequence are all written as visible positions; the loop turns them
        // into absolute columns before comparing.
        QList<int> clicks; // visible positions
        int sortIndex;
        TUpDownDirection direction;
        QList<int> sequence;
    };
    // A click on the current sort column only flips the direction. Another column goes to the
    // front with updUp, and older entries stay: clicks 0, 2, 0 build {0}, {2, 0} and {0, 2, 0}.
    const Case cases[] = {
        {"one click", {1}, 1, updUp, {1}},
        {"same column twice", {1, 1}, 1, updDown, {1}},
        {"same column three times", {1, 1, 1}, 1, updUp, {1}},
        {"A then B", {0, 2}, 2, updUp, {2, 0}},
        {"A, B, A keeps the old entry", {0, 2, 0}, 0, updUp, {0, 2, 0}},
        {"no column there", {7}, -1, updNone, {}},
    };
    TCellsetHelpersScope helpers;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Column 1 is hidden: visible position 1 is absolute column 2.
        const Ref<TCellList> list = MakeCellList({{u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs}}, {0, 1, 0, 0});
        const Ref<IColumnsAble> columns = ColumnsOf(list.get());
        for (int click : c.clicks) columns->SetVisibleSortIndex(click);
        // The missing column has to be handled here, because Get_AbsolteCounmIndex gives 0 for a
        // position that does not exist, which would pass for column 0.
        const int absolute = c.sortIndex < 0 ? -1 : columns->Get_AbsolteCounmIndex(c.sortIndex);
        EXPECT_EQ(columns->Get_SortIndex(), absolute);
        EXPECT_EQ(columns->GetVisibleSortIndex(), c.sortIndex);
        EXPECT_EQ(columns->GetSortDirection(), c.direction);
        QList<int> sequence;
        // The model keeps absolute columns. With column 1 hidden, visible positions 0, 1 and 2 are
        // columns 0, 2 and 3, so {2, 0} is expected as {3, 0}.
        for (int visible : c.sequence) sequence << columns->Get_AbsolteCounmIndex(visible);
        EXPECT_EQ(columns->Get_SortSequence(), sequence);
    }
}

TEST(TColumnsAbleOp, VisiblePositionsSkipHiddenColumns) {
    TCellsetHelpersScope helpers;
    // A priority other than 0 hides a column by default, so the 5 leaves columns 0 and 2 visible.
    const Ref<TCellList> list = MakeCellList({{1, 2, 3}}, {0, 5, 0});
    const Ref<IColumnsAble> columns = ColumnsOf(list.get());
    EXPECT_EQ(VisibleCaptions(columns.get()), (QStringList{u"列0"_qs, u"列2"_qs}));
    EXPECT_EQ(columns->Get_AbsolteCounmIndex(1), 2);
    EXPECT_EQ(columns->Get_AbsolteCounmIndex(2), 0); // no column there
    EXPECT_EQ(columns->Get_VisibleCaption(5), QString());
    // A column past the end counts as not visible and is no error.
    EXPECT_FALSE(columns->Get_ColumnVisible(9));
    EXPECT_EQ(columns->GetSumCaption(), u"合计"_qs);
    // This index is absolute: only visible positions 0 and 1 exist here, yet 2 selects the third
    // column, whose caption then replaces the default "合计".
    columns->Set_DefaultSumColumnIndex(2);
    EXPECT_EQ(columns->GetSumCaption(), u"列2"_qs);
}

TEST(TColumnsAbleOp, LayoutSurvivesARoundTripThroughTheOptionFile) {
    // Provides the option file for both lists below, so it has to span the whole test.
    TProgramScope program;
    TCellsetHelpersScope helpers;
    const QList<QList<Variant>> rows = {{1, 2, 3, 4}};
    {
        // This list ends with the block, so the second one can get the layout only from the option
        // file.
        const Ref<TCellList> list = MakeCellList(rows);
        const Ref<IColumnsAble> columns = ColumnsOf(list.get());
        TCellColumns all = columns->Get_AllCellCounms();
        // The swap gives the order 3, 1, 2, 0. The edits are made on a local value and reach the
        // model only through Set_AllCellCounms.
        all.swapItemsAt(0, 3);
        all[1].DispCaption = u"新名称"_qs; // a middle column; the last keeps its own caption
        all[2].Visible = false;
        columns->Set_AllCellCounms(all);
        ASSERT_EQ(columns->GetSynchronizationAble()->Synchronization(1, nullptr), S_OK);
    }
    QString stored;
    ASSERT_TRUE(program.Prog->Get_Option()->GetColumnOption(u"TestCellList"_qs, stored));
    // Captions stand in the saved order. DisplayCaptions has four entries, and an empty one means
    // the column keeps its own caption. VisibleSet has one bit per column: 11 is 1 + 2 + 8, so bit
    // 2, the hidden column, is off.
    EXPECT_EQ(stored, u"<AbsoluteIndexSequence>3\r\n1\r\n2\r\n0</AbsoluteIndexSequence>\r\n"
                      "<DisplayCaptions>\r\n新名称\r\n\r\n</DisplayCaptions>\r\n"
                      "<Captions>列3\r\n列1\r\n列2\r\n列0</Captions>\r\n"
                      "<VisibleSet>11</VisibleSet>"_qs);

    const Ref<TCellList> again = MakeCellList(rows);
    const Ref<IColumnsAble> columns = ColumnsOf(again.get());
    EXPECT_EQ(VisibleCaptions(columns.get()), (QStringList{u"列3"_qs, u"新名称"_qs, u"列0"_qs}));
    // The hidden column 2 is skipped, so visible position 2 is the last column in the saved order,
    // absolute column 0.
    EXPECT_EQ(columns->Get_AbsolteCounmIndex(1), 1);
    EXPECT_EQ(columns->Get_AbsolteCounmIndex(2), 0);

    // Deleting the layout brings the default back to the next list.
    columns->ClearCellColumnsOption();
    // Asks a new list, which reads the options afresh, so this shows that the stored layout is
    // gone and not just the one in memory.
    EXPECT_EQ(VisibleCaptions(ColumnsOf(MakeCellList(rows).get()).get()),
              (QStringList{u"列0"_qs, u"列1"_qs, u"列2"_qs, u"列3"_qs}));
}

TEST(TColumnsAbleOp, SavedPartsThatDoNotFitAreIgnored) {
    struct Case {
        const char* name;
        QString stored;
        QStringList visible;
    };
    // Each part is checked by itself. Two captions for four columns are dropped while the order 1,
    // 0, 2, 3 beside them still applies, and an unreadable visible set leaves all columns shown.
    // The 9 in the last case is 1 + 8, so columns 0 and 3 stay.
    const Case cases[] = {
        {"permutation of three for four columns", u"<AbsoluteIndexSequence>0\r\n2\r\n1</AbsoluteIndexSequence>"_qs,
         {u"列0"_qs, u"列1"_qs, u"列2"_qs, u"列3"_qs}},
        {"not a permutation", u"<AbsoluteIndexSequence>0\r\n0\r\n1\r\n2</AbsoluteIndexSequence>"_qs,
         {u"列0"_qs, u"列1"_qs, u"列2"_qs, u"列3"_qs}},
        {"captions of another count",
         u"<AbsoluteIndexSequence>1\r\n0\r\n2\r\n3</AbsoluteIndexSequence><DisplayCaptions>x\r\ny</DisplayCaptions>"_qs,
         {u"列1"_qs, u"列0"_qs, u"列2"_qs, u"列3"_qs}},
        {"visible set no number", u"<AbsoluteIndexSequence>0\r\n1\r\n2\r\n3</AbsoluteIndexSequence><VisibleSet>x</VisibleSet>"_qs,
         {u"列0"_qs, u"列1"_qs, u"列2"_qs, u"列3"_qs}},
        {"visible set applied", u"<AbsoluteIndexSequence>0\r\n1\r\n2\r\n3</AbsoluteIndexSequence><VisibleSet>9</VisibleSet>"_qs,
         {u"列0"_qs, u"列3"_qs}},
    };
    TProgramScope program;
    TCellsetHelpersScope helpers;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored before ColumnsOf, because the model takes up the saved layout when it is
        // initialised.
        program.Prog->Get_Option()->SetColumnOption(u"TestCellList"_qs, c.stored);
        const Ref<IColumnsAble> columns = ColumnsOf(MakeCellList({{1, 2, 3, 4}}).get());
        EXPECT_EQ(VisibleCaptions(columns.get()), c.visible);
    }
}

TEST(TColumnsAbleOp, ColumnsPastTheThirtySecondAreSavedHidden) {
    TProgramScope program;
    TCellsetHelpersScope helpers;
    QList<Variant> values;
    for (int i = 0; i < 40; ++i) values << i;
    {
        const Ref<IColumnsAble> columns = ColumnsOf(MakeCellList({values}).get());
        // All 40 are visible before saving, so the drop to 32 below comes from the saved layout
        // and not from the list.
        ASSERT_EQ(columns->Get_VisibleCount(), 40);
        columns->GetSynchronizationAble()->Synchronization(1, nullptr);
    }
    const Ref<IColumnsAble> columns = ColumnsOf(MakeCellList({values}).get());
    EXPECT_EQ(columns->Get_VisibleCount(), 32);
    // Indexes start at 0, so 32 is the first column that the saved set does not cover.
    EXPECT_FALSE(columns->Get_ColumnVisible(32));
}

TEST(TColumnsAbleOp, MenuKeepsTheFirstColumnAndTogglesTheOthers) {
    TestApp(); // menu items are actions
    TCellsetHelpersScope helpers;
    const Ref<TCellList> list = MakeCellList({{1, 2, 3}}, {0, 0, 1});
    const Ref<IColumnsAble> columns = ColumnsOf(list.get());
    QList<QAction*> items;
    // Fills items with one action per column, then a separator, then the three commands. With
    // three columns, 0 to 2 are columns and 4 to 6 are show all, reset and customise.
    ASSERT_EQ(columns->Init(items), S_OK);
    QStringList texts;
    for (QAction* item : items) texts << (item->isSeparator() ? u"-"_qs : item->text());
    EXPECT_EQ(texts, (QStringList{u"列0"_qs, u"列1"_qs, u"列2"_qs, u"-"_qs, u"显示所有列(&A)"_qs, u"重置显示列(&D)"_qs,
                                  u"自定义显示列(&O)"_qs}));
    // The first column's item is disabled, so the menu offers no way to hide that column. For the
    // others, the check mark shows whether the column is visible.
    EXPECT_FALSE(items[0]->isEnabled());
    EXPECT_FALSE(items[2]->isChecked());
    items[2]->trigger();
    EXPECT_TRUE(columns->Get_ColumnVisible(2));
    items[1]->trigger();
    EXPECT_FALSE(columns->Get_ColumnVisible(1));
    // Column 1 was hidden by the step before, so showing all has something to bring back.
    items[4]->trigger();
    EXPECT_EQ(columns->Get_VisibleCount(), 3);
    items[5]->trigger(); // back to the default layout
    EXPECT_FALSE(columns->Get_ColumnVisible(2));
    // The caller owns the actions that Init adds and has to delete them.
    qDeleteAll(items);
}

namespace {

// A list that marks its end, to see how long the column menu keeps it.
class TEndingCellList : public TCellList {
public:
    // The flag belongs to the test and is written by the destructor, so it must outlive both the
    // list and the menu items that keep the list alive.
    explicit TEndingCellList(bool* Ended) : FEnded(Ended) {}
    ~TEndingCellList() override { *FEnded = true; }

private:
    bool* FEnded;
};

} // namespace

TEST(TColumnsAbleOp, MenuItemsChosenAfterTheListWasLetGoStillWork) {
    TestApp();
    TCellsetHelpersScope helpers;
    bool ended = false;
    QList<QAction*> items;
    {
        Ref<TCellList> list = MakeRef<TEndingCellList>(&ended);
        list->AddRow(MakeRef<TCellRow>(QList<Variant>{1, 2, 3}, QList<int>{0, 0, 1}));
        // The model from ColumnsOf is a temporary and list goes at the end of the block, so
        // afterwards nothing but the items keeps the list alive.
        ASSERT_EQ(ColumnsOf(list.get())->Init(items), S_OK);
    }
    EXPECT_FALSE(ended); // the items hold the list
    // Runs a column toggle, show all and reset in turn, since each of them has to reach the list
    // by itself.
    items[2]->trigger();
    items[4]->trigger();
    items[5]->trigger();
    EXPECT_FALSE(ended);
    qDeleteAll(items);
    // Deleting the items releases the last hold on the list. If the flag were still false, the
    // menu would be leaking it.
    EXPECT_TRUE(ended);
}

TEST(TColumnsAbleOp, MenuListsTheShownColumnsInTheViewsOrder) {
    TestApp();
    TCellsetHelpersScope helpers;
    // Columns 0, 1, 3 and 4 are shown; column 2 is hidden and keeps its place.
    const Ref<TCellList> list = MakeCellList({{1, 2, 3, 4, 5}}, {0, 0, 1, 0, 0});
    const Ref<IColumnsAble> columns = ColumnsOf(list.get());
    struct TCase {
        const char* Name;
        // Lists the shown columns in the order of the view, as visible positions; hidden columns
        // are not counted, so four entries are needed here.
        QList<int> Order;
        QStringList Expected;
    };
    // With columns 0, 1, 3 and 4 shown, {1, 2, 3, 0} means 1, 3, 4, 0; the hidden column 2 keeps
    // the third place, which gives 1, 3, 2, 4, 0. An order of the wrong length or with a repeated
    // entry is ignored as a whole.
    const TCase cases[] = {
        {"unmoved", {0, 1, 2, 3}, {u"列0"_qs, u"列1"_qs, u"列2"_qs, u"列3"_qs, u"列4"_qs}},
        {"rotated", {1, 2, 3, 0}, {u"列1"_qs, u"列3"_qs, u"列2"_qs, u"列4"_qs, u"列0"_qs}},
        {"swapped", {0, 3, 2, 1}, {u"列0"_qs, u"列4"_qs, u"列2"_qs, u"列3"_qs, u"列1"_qs}},
        {"too short", {1, 0}, {u"列0"_qs, u"列1"_qs, u"列2"_qs, u"列3"_qs, u"列4"_qs}},
        {"no permutation", {0, 0, 1, 2}, {u"列0"_qs, u"列1"_qs, u"列2"_qs, u"列3"_qs, u"列4"_qs}},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        QList<QAction*> items;
        ASSERT_EQ(InitColumnMenu(columns.get(), items, row.Order), S_OK);
        QStringList texts;
        for (int i = 0; i < 5; ++i) texts << (items[i]->isSeparator() ? u"-"_qs : items[i]->text());
        EXPECT_EQ(texts, row.Expected);
        EXPECT_TRUE(items[5]->isSeparator());
        qDeleteAll(items);
    }
    // Each item still toggles its own column, wherever it stands.
    QList<QAction*> items;
    // Rotated again, so item 1 stands for absolute column 3 and item 4 for column 0. A menu that
    // took the item's place for the column number would toggle column 1 instead.
    InitColumnMenu(columns.get(), items, {1, 2, 3, 0});
    EXPECT_FALSE(items[4]->isEnabled()); // the first column, shown last
    items[1]->trigger();
    EXPECT_FALSE(columns->Get_ColumnVisible(3));
    qDeleteAll(items);
}

TEST(TMutiColumnsAbleOp, SwitchesBetweenTheLayoutsOfOtherModels) {
    TCellsetHelpersScope helpers;
    const Ref<TCellList> documents = MakeCellList({{1, 2, 3}});
    const Ref<TCellList> folders = MakeCellList({{1}});
    // The owner has no rows and so no columns of its own; the counts below can only come from the
    // two other models.
    const Ref<TCellList> owner = MakeCellList({});
    TMutiColumnsAbleOp model(static_cast<IViewElement*>(owner.get()));
    model.FColumnsAbles = {Supports<IColumnsAble>(documents), Supports<IColumnsAble>(folders)};
    ASSERT_EQ(model.IniTCellColumns(), S_OK);
    EXPECT_EQ(model.Get_VisibleCount(), 3);
    // Selects the second model. The columns are set up again before they are read, as after each
    // change of index in this test.
    model.Set_ItemIndex(1);
    ASSERT_EQ(model.IniTCellColumns(), S_OK);
    EXPECT_EQ(model.Get_VisibleCount(), 1);
    // With no model selected, setting up gives S_FALSE and must also undo the initialised state
    // left by the previous model.
    model.Set_ItemIndex(-1);
    EXPECT_EQ(model.IniTCellColumns(), S_FALSE);
    EXPECT_FALSE(model.IsInited());
}

// A change of the column layout reaches every view of the list: the grid view and the cell
// view set their columns up again and repaint.
TEST(TColumnsAbleOp, LayoutChangesReachTheGridAndCellViews) {
    TestApp();
    TCellsetHelpersScope helpers;
    const Ref<TCellList> list = MakeCellList({{1, 2, 3}}, {0, 0, 1});
    const Ref<IColumnsAble> columns = ColumnsOf(list.get());
    const Ref<TRecordingGridView> grid = MakeRef<TRecordingGridView>();
    const Ref<TRecordingCellView> cells = MakeRef<TRecordingCellView>();
    const Ref<IUISilk> silk = Supports<IUISilk>(static_cast<IInterface*>(static_cast<ICollection*>(list.get())));
    ASSERT_TRUE(silk);
    // Both views are connected before the menu command runs, since they can record only calls made
    // while they are connected.
    silk->ConnectView(grid.get());
    silk->ConnectView(cells.get());
    QList<QAction*> items;
    ASSERT_EQ(columns->Init(items), S_OK);
    items[4]->trigger(); // "显示所有列(&A)"
    // The order matters: the columns are set up before the repaint, which would otherwise draw the
    // old ones. Plain "reload" also shows that saved widths are kept.
    EXPECT_EQ(grid->Calls, (QStringList{u"reload"_qs, u"refresh"_qs}));
    EXPECT_EQ(cells->Calls, (QStringList{u"reload"_qs, u"refresh"_qs}));
    // Disconnected while the list and both views still exist, as the views go out of scope before
    // the list does.
    silk->DisConnectView(grid.get());
    silk->DisConnectView(cells.get());
    qDeleteAll(items);
}
