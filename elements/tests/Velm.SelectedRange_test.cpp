// Selected rows: the batch run over them with its summary, their menu and their copy.
#include "elements/Velm.SelectedRange.h"

#include "core/UIService.h"
#include "core/tests/TestApp.h"
#include "elements/tests/TestCellset.h"
#include "elements/velm.ActionsTarget.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

#include <gtest/gtest.h>

namespace kv {
namespace {

using namespace kv::test;

// The ids must differ, as each one identifies its own line in the command table built below.
const TGUID Post = TGUID::FromLiteral("{0E7C1F63-3A49-4C57-9D3B-2B8E4A1F0C11}");
const TGUID Drop = TGUID::FromLiteral("{0E7C1F63-3A49-4C57-9D3B-2B8E4A1F0C12}");
const TGUID Mark = TGUID::FromLiteral("{0E7C1F63-3A49-4C57-9D3B-2B8E4A1F0C13}");

// A document with the batch commands 过帐 and 删除 (catalog 1) and 标记 (catalog 2); a refusing
// one fails 过帐. Counts what ran.
class TDocRow : public TCellRow, public TActionsTargetOwner, public virtual ICopyToClipboardAAble {
public:
    // The name is the row's only cell, so it is what the table copy shows for this row.
    TDocRow(QString name, bool refuses) : TCellRow({name}), Refuses(refuses) {}
    HRESULT PrepairData(IProgressTaskCallback*) override { return S_OK; }
    // Puts down a fixed text that no cell holds, so that a test can tell the document's own copy
    // from a table of cells.
    HRESULT CopyToClipboard() override {
        QGuiApplication::clipboard()->setText(u"单据内容"_qs);
        return S_OK;
    }
    bool Refuses;
    // Raised only when 过帐 succeeds; a refusal returns before it.
    int Posted = 0;

protected:
    Ref<IActionsTarget> BuildActionsTarget() override {
        // Answers true and leaves the parameter unset, so the commands run without asking for
        // input.
        const TInitParamPredicate begin = [](IInterfaceList*, Ref<IInterface>&) { return true; };
        TCmdTargetBuilder builder;
        // The handler holds a plain pointer to the row, so the table must not be run after the row
        // is gone.
        builder.AddLine({Post, u"过帐"_qs, 1, 1, [this](IInterface*, IProgressTaskCallback*) -> HRESULT {
                             if (Refuses) return E_FAIL;
                             ++Posted;
                             return S_OK;
                         }, begin});
        builder.AddLine({Drop, u"删除"_qs, 1, 1, [](IInterface*, IProgressTaskCallback*) { return S_OK; }, begin});
        builder.AddLine({Mark, u"标记"_qs, 2, 2, [](IInterface*, IProgressTaskCallback*) { return S_OK; }, begin});
        return builder.Build();
    }
};

struct TSelectedRangeTest : ::testing::Test {
    // Members are built in this order and destroyed in reverse, so the application is there before
    // the helpers and the scripted UI and outlives both.
    TTestApp App;
    TCellsetHelpersScope Helpers;
    TScriptedUIService UI;

    // Rows are named "0", "1" and so on; Refusing lists the positions whose 过帐 fails.
    static Ref<IInterfaceList> Docs(int Count, QList<int> Refusing = {}) {
        const Ref<IInterfaceList> rows = MakeRef<TInterfaceList>();
        for (int i = 0; i < Count; ++i) rows->Add(MakeRef<TDocRow>(QString::number(i), Refusing.contains(i)));
        return rows;
    }
};

// Of ten rows, 3 and 7 refuse, which gives 8 done and 2 failed. A refusal neither stops the batch
// nor changes its S_OK; it shows only in the summary message.
TEST_F(TSelectedRangeTest, BatchCountsTheRowsThatRefused) {
    TBatchDo batch;
    ASSERT_TRUE(batch.Init(Docs(10, {3, 7}).get()));
    ASSERT_EQ(batch.Actions.size(), 3);
    EXPECT_EQ(batch.Actions[0].Title, u"过帐"_qs);
    EXPECT_EQ(batch.BatchDo(0, nullptr), S_OK);
    const auto shown = UI.ShownOf(TUIKind::Info);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].Caption, u"执行统计"_qs);
    EXPECT_EQ(shown[0].Text, u"执行 成功8条,失败2条"_qs);
    int posted = 0;
    // Adds up the rows' own counters, so the 8 in the message is checked against what really ran.
    for (const Ref<IInterface>& row : batch.FElements) posted += dynamic_cast<TDocRow*>(row.get())->Posted;
    EXPECT_EQ(posted, 8);

    // All rows succeed: nothing to tell. An index beyond the commands runs nothing.
    EXPECT_EQ(batch.BatchDo(1, nullptr), S_OK);
    // Three commands have the indexes 0 to 2, so 3 is the first one out of range. The message
    // count below stays at 1, from the first batch.
    EXPECT_EQ(batch.BatchDo(3, nullptr), S_FALSE);
    EXPECT_EQ(UI.ShownOf(TUIKind::Info).size(), 1);

    // Rows that are no command tables offer nothing.
    EXPECT_FALSE(batch.Init(MakeCellList({{u"a"_qs}})->GetElements().get()));
}

TEST_F(TSelectedRangeTest, MenuGroupsCommandsByCatalog) {
    const Ref<TSelectedRange> range = NewSelectedRange(Docs(2).get(), nullptr);
    QList<QAction*> items;
    ASSERT_EQ(range->InitContextMenu(items, GUID_NULL), S_OK);
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), u"多行操作"_qs);
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[2]->text(), u"复制"_qs);
    QStringList commands;
    for (QAction* item : items[0]->menu()->actions()) commands << (item->isSeparator() ? u"-"_qs : item->text());
    // The separator stands where the catalog changes from 1 to 2; commands within a catalog keep
    // the order in which they were added.
    EXPECT_EQ(commands, (QStringList{u"过帐"_qs, u"删除"_qs, u"-"_qs, u"标记"_qs}));
    // The test owns the returned actions. The list still holds the freed pointers afterwards, so
    // it is cleared before it is filled again.
    qDeleteAll(items);

    // with the spreadsheet outputs supplied, they follow; each hands the range on
    QList<IInterface*> handed;
    // The slots are shared by the program and these handlers refer to a local list, so they must
    // be reset before the test ends.
    CellsetExcelSlots().ByExcel = [&handed](IInterface* controller) { handed << controller; };
    CellsetExcelSlots().SaveAsExcelXMLFmt = [&handed](IInterface* controller) { handed << controller; };
    items.clear();
    ASSERT_EQ(range->InitContextMenu(items, GUID_NULL), S_OK);
    ASSERT_EQ(items.size(), 6);
    EXPECT_TRUE(items[3]->isSeparator());
    EXPECT_EQ(items[4]->text(), u"用 Microsoft Excel 分析(&E)"_qs);
    EXPECT_EQ(items[5]->text(), u"保存为Excel Xml电子表格(&S)"_qs);
    // Triggering runs the handler at once, while the range is still alive, so the plain pointers
    // collected can be queried below.
    items[4]->trigger();
    items[5]->trigger();
    ASSERT_EQ(handed.size(), 2);
    EXPECT_TRUE(Supports<ICellSet>(handed[0]));
    CellsetExcelSlots() = {};
    qDeleteAll(items);
}

// One selected document copies its own content; several copy as a table.
TEST_F(TSelectedRangeTest, CopyOfOneDocumentIsItsOwn) {
    const Ref<TSelectedRange> one = NewSelectedRange(Docs(1).get(), nullptr);
    ASSERT_EQ(Supports<ICopyToClipboardAAble>(static_cast<IViewElement*>(one.get()))->CopyToClipboard(), S_OK);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"单据内容"_qs);

    const Ref<TSelectedRange> two = NewSelectedRange(Docs(2).get(), nullptr);
    ASSERT_EQ(Supports<ICopyToClipboardAAble>(static_cast<IViewElement*>(two.get()))->CopyToClipboard(), S_OK);
    // A header line and then one line per row, each ended by CRLF. Both rows could copy
    // themselves, yet neither document's own text appears.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"列0\r\n0\r\n1\r\n"_qs);
    QGuiApplication::clipboard()->clear(); // the copied rows live as long as the clipboard holds them
}

} // namespace
} // namespace kv
