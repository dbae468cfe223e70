// The designable cellset: sorts by absolute columns, the column sum, the sum texts, and the
// list's menu offered for it.
#include "elements/Velm.DesignAbleCellset.h"

#include "TestCellset.h"
#include "core/tests/RecordingTaskCB.h"
#include "elements/Velm.CellsetFilter.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

TEST(TDesignAbleCellsetOP, SortsByTheClickSequenceEvenByHiddenColumns) {
    TCellsetHelpersScope helpers;
    // Column 3 is hidden; rows equal in it are ordered by column 1.
    const Ref<TCellList> list = MakeCellList({{u"r1"_qs, u"b"_qs, 0, 2},
                                              {u"r2"_qs, u"a"_qs, 0, 2},
                                              {u"r3"_qs, u"c"_qs, 0, 1}},
                                             {0, 0, 0, 1});
    const Ref<ICellSet> cells = Supports<ICellSet>(list);
    ASSERT_TRUE(cells);
    EXPECT_EQ(cells->GetFunc()->Sort({3, 1}, false, nullptr), S_OK);
    EXPECT_EQ(ColumnTexts(cells.get(), 0), (QStringList{u"r3"_qs, u"r2"_qs, u"r1"_qs}));

    // Header clicks on visible positions 1 then 0 make the sequence [0, 1].
    const Ref<IColumnsAble> columns = cells->GetColumnsAble();
    columns->SetVisibleSortIndex(1);
    columns->SetVisibleSortIndex(0);
    columns->SetVisibleSortIndex(0); // descending
    EXPECT_EQ(cells->GetFunc()->SortBySortColumn(nullptr), S_OK);
    EXPECT_EQ(ColumnTexts(cells.get(), 0), (QStringList{u"r3"_qs, u"r2"_qs, u"r1"_qs}));
}

TEST(TDesignAbleCellsetOP, SumsTheFirstColumnWithoutASortColumn) {
    TCellsetHelpersScope helpers;
    const Ref<TCellList> list = MakeCellList({{2, 10}, {3, 20}});
    Variant sum;
    EXPECT_EQ(Supports<ICellsetFunc>(list)->EvaluateSortColumn(0, nullptr, sum), S_OK);
    EXPECT_EQ(sum, Variant(5));
    EXPECT_EQ(Supports<ICellsetFunc>(list)->Evaluate(0, 1, sum, nullptr), S_OK);
    EXPECT_EQ(sum, Variant(30));
}

TEST(TDesignAbleCellsetOP, FiltersUnderATaskNamedAfterTheList) {
    TCellsetHelpersScope helpers;
    const Ref<TCellList> list = MakeCellList({{u"ab"_qs, 1}, {u"b"_qs, 2}});
    const Ref<ICellSet> cells = Supports<ICellSet>(list);
    TCellsetFilterData filter;
    ParseCellsetFilter(u"a"_qs, ecsText, filter);
    const Ref<TRecordingTaskCB> callback = MakeRef<TRecordingTaskCB>();
    Ref<IInterface> found;
    ASSERT_EQ(cells->GetFunc()->Execute(filter, callback.get(), found), S_OK);
    ASSERT_FALSE(cells->Caption().isEmpty());
    EXPECT_EQ(callback->Tasks, QStringList{cells->Caption()});
    EXPECT_EQ(Supports<ICellSet>(found)->Get_Elements()->Count(), 1);
}

TEST(TDesignAbleCellsetOP, RangeAndTotalSumTexts) {
    TCellsetHelpersScope helpers;
    const Ref<TCellList> list = MakeRef<TCellList>();
    for (int i = 0; i < 12; ++i)
        list->AddRow(MakeRef<TSumCellRow>(QList<Variant>{u"x"_qs, i % 2 ? u"abc"_qs : u"1.5"_qs},
                                          Currency::FromInt64(i + 1)));
    auto* op = dynamic_cast<TDesignAbleCellsetOP*>(Supports<ICellSet>(list).get());
    ASSERT_TRUE(op);
    EXPECT_TRUE(op->HasSumDesc());
    // Rows 1..10 sum 55 by their own amounts.
    EXPECT_EQ(op->GetRangeSumDesc(0, 9), u"1-10项 合计(金额大写):伍拾伍元整 合计(金额小写):55元 "_qs);
    EXPECT_EQ(op->GetRangeSumDesc(5, 4), u"6-5项 合计(金额大写):零元整 合计(金额小写):0元 "_qs);
    // A default sum column: texts that are no number add 0.
    op->Columns().Set_DefaultSumColumnIndex(1);
    EXPECT_EQ(op->GetTotalSumDesc(), u"列1(金额大写):玖元整 合计(金额小写):9元 "_qs);
}

// A view asks the cellset it shows for its menu: the list's "新建" and other items.
TEST(TDesignAbleCellsetOP, OffersTheListsOwnMenu) {
    TCellsetHelpersScope helpers;
    const Ref<TCellList> list = MakeCellList({{u"r1"_qs}});
    const Ref<IContextMenuAble> menu = Supports<IContextMenuAble>(Supports<ICellSet>(list));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu.get(), Supports<IContextMenuAble>(list).get());
}
