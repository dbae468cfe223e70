// The column design dialog as a user works it: checks, moves, renames, resets, the default
// layout, and what reaches the column model and the option file.
#include "views/uFmDesignColumns.h"

#include "accountbook/tests/TestAccountBook.h"
#include "core/tests/TestShots.h"
#include "core/UIService.h"
#include "elements/Velm.ColumnsAble.h"
#include "elements/tests/TestCellset.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

struct DesignColumnsTest : ::testing::Test {
    TProgramScope Program;
    TCellsetHelpersScope Helpers;
    TScriptedUIService UI;
    // One row with four columns, of which the last has style 1 and is hidden by default. The tests
    // below therefore start with three visible columns and "列3" unchecked. Columns is made from
    // List, so it must be declared after it.
    Ref<TCellList> List = MakeCellList({{1, 2, 3, 4}}, {0, 0, 0, 1});
    Ref<IColumnsAble> Columns = Supports<IColumnsAble>(List);

    void SetUp() override {
        // DesignColumns reaches the dialog through a slot that outlives the test, so it is filled
        // here and emptied in TearDown.
        RegisterColumnDesignDialog();
        ASSERT_TRUE(Columns);
        ASSERT_EQ(Columns->IniTCellColumns(), S_OK);
    }
    void TearDown() override { ColumnDesignDialogSlot() = {}; }

    static QStringList Lines(TFmDesignColumns& dialog) {
        QStringList lines;
        for (int i = 0; i < dialog.CheckListBox1->count(); ++i) {
            QListWidgetItem* item = dialog.CheckListBox1->item(i);
            lines << (item->checkState() == Qt::Checked ? u"[x] "_qs : u"[ ] "_qs) + item->text();
        }
        return lines;
    }
    static void Select(TFmDesignColumns& dialog, int row) {
        // Key presses need the list focused, and the move and rename buttons act on its current
        // row, so both are set together.
        dialog.CheckListBox1->setFocus();
        dialog.CheckListBox1->setCurrentRow(row);
    }
    QString Saved() {
        QString text;
        // The layout is stored under the kind of the list. An empty text stands for nothing saved.
        return Program.Prog->Get_Option()->GetColumnOption(u"TestCellList"_qs, text) ? text : QString();
    }
};

} // namespace

TEST_F(DesignColumnsTest, UserArrangesColumnsAndKeepsThemAsDefault) {
    // Answers are used up in order: the first name goes to the rename that is dropped by the
    // reset, the second to the one that is kept. Unused() below confirms that both were asked for.
    UI.AnswerInput(u"数量"_qs);
    UI.AnswerInput(u"单价"_qs);
    // The steps run while DesignColumns is waiting on the dialog, so the checks after that call
    // see the finished result.
    UI.AnswerDialog([&](QDialog& shown) {
        auto& dialog = dynamic_cast<TFmDesignColumns&>(shown);
        EXPECT_TRUE(dialog.EAsDefault->isEnabled());
        EXPECT_EQ(Lines(dialog), (QStringList{u"[x] 列0"_qs, u"[x] 列1"_qs, u"[x] 列2"_qs, u"[ ] 列3"_qs}));
        // The first line cannot be unchecked; the others toggle with the space bar.
        Select(dialog, 0);
        QTest::keyClick(dialog.CheckListBox1, Qt::Key_Space);
        Select(dialog, 3);
        QTest::keyClick(dialog.CheckListBox1, Qt::Key_Space);
        // A click on a line's box toggles it, except on the first line's.
        auto clickBox = [&](int row) {
            const QRect r = dialog.CheckListBox1->visualItemRect(dialog.CheckListBox1->item(row));
            QTest::mouseClick(dialog.CheckListBox1->viewport(), Qt::LeftButton, {},
                              QPoint(r.left() + r.height() / 2, r.center().y()));
        };
        clickBox(0);
        clickBox(2);
        EXPECT_EQ(Lines(dialog), (QStringList{u"[x] 列0"_qs, u"[x] 列1"_qs, u"[ ] 列2"_qs, u"[x] 列3"_qs}));
        // Checks the box again, having shown that a click works in both directions.
        clickBox(2);
        // Moving past either end does nothing.
        QTest::mouseClick(dialog.Button4, Qt::LeftButton);
        Select(dialog, 0);
        QTest::mouseClick(dialog.Button3, Qt::LeftButton);
        // A rename, dropped by "重置数据".
        Select(dialog, 1);
        QTest::mouseClick(dialog.Button7, Qt::LeftButton);
        EXPECT_EQ(dialog.CheckListBox1->item(1)->text(), u"数量"_qs);
        QTest::mouseClick(dialog.Button5, Qt::LeftButton);
        EXPECT_EQ(Lines(dialog), (QStringList{u"[x] 列0"_qs, u"[x] 列1"_qs, u"[x] 列2"_qs, u"[ ] 列3"_qs}));

        Select(dialog, 3);
        QTest::keyClick(dialog.CheckListBox1, Qt::Key_Space);
        QTest::mouseClick(dialog.Button3, Qt::LeftButton); // 列3 up to the third line
        Select(dialog, 1);
        QTest::mouseClick(dialog.Button7, Qt::LeftButton); // the middle column renamed
        Select(dialog, 0);
        QTest::keyClick(dialog.CheckListBox1, Qt::Key_Space);
        // Only with this box checked does the layout count as the default for later lists of the
        // kind, which the end of the test relies on.
        QTest::mouseClick(dialog.EAsDefault, Qt::LeftButton);
        EXPECT_EQ(Lines(dialog), (QStringList{u"[x] 列0"_qs, u"[x] 单价"_qs, u"[x] 列3"_qs, u"[x] 列2"_qs}));
        dialog.grab().save(ShotPath(QStringLiteral("design-columns.png")));
        QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    });
    EXPECT_EQ(Columns->DesignColumns(), 0);
    EXPECT_EQ(UI.Unused(), 0);
    const QList<TScriptedUIService::TShown> asked = UI.ShownOf(TUIKind::Input);
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].Caption, u"显示名称"_qs);
    EXPECT_EQ(asked[0].Text, u"请输入新的显示名称"_qs);
    EXPECT_EQ(Columns->Get_VisibleCaption(1), u"单价"_qs);
    // The third visible place now holds the fourth column of the data, as "列3" was moved up by
    // one.
    EXPECT_EQ(Columns->Get_AbsolteCounmIndex(2), 3);
    // There is one line for each of the four columns, left empty where the caption was not
    // changed. The text splits into empty, "单价", empty, empty.
    EXPECT_TRUE(Saved().contains(u"<DisplayCaptions>\r\n单价\r\n\r\n</DisplayCaptions>"_qs));

    // A new list of the same kind shows the saved layout.
    const Ref<IColumnsAble> again = Supports<IColumnsAble>(MakeCellList({{1, 2, 3, 4}}, {0, 0, 0, 1}));
    ASSERT_EQ(again->IniTCellColumns(), S_OK);
    EXPECT_EQ(again->Get_VisibleCaption(1), u"单价"_qs);
    // Four and not the default three, because the saved layout also keeps "列3" checked.
    EXPECT_EQ(again->Get_VisibleCount(), 4);
}

TEST_F(DesignColumnsTest, SystemDefaultThenCancelLeavesTheDefaultWithNothingSaved) {
    TCellColumns columns = Columns->Get_AllCellCounms();
    columns[2].Visible = false;
    columns[1].DispCaption = u"改名"_qs;
    Columns->Set_AllCellCounms(columns);
    // Stores the changed layout, so that there is something saved for the dialog to take back. The
    // check that follows makes sure of it, or the empty result at the end would prove nothing.
    Columns->GetSynchronizationAble()->Synchronization(1, nullptr);
    ASSERT_FALSE(Saved().isEmpty());

    UI.AnswerDialog([&](QDialog& shown) {
        auto& dialog = dynamic_cast<TFmDesignColumns&>(shown);
        EXPECT_EQ(Lines(dialog), (QStringList{u"[x] 列0"_qs, u"[x] 改名"_qs, u"[ ] 列2"_qs, u"[ ] 列3"_qs}));
        QTest::mouseClick(dialog.Button6, Qt::LeftButton);
        EXPECT_EQ(Lines(dialog), (QStringList{u"[x] 列0"_qs, u"[x] 列1"_qs, u"[x] 列2"_qs, u"[ ] 列3"_qs}));
        QTest::mouseClick(dialog.Button2, Qt::LeftButton);
    });
    EXPECT_EQ(Columns->DesignColumns(), 1);
    // The system default takes effect as soon as its button is pressed: cancelling returns 1 but
    // does not bring back the saved layout, the hidden column or the changed caption.
    EXPECT_EQ(Saved(), QString());
    EXPECT_EQ(Columns->Get_VisibleCount(), 3);
    EXPECT_EQ(Columns->Get_VisibleCaption(1), u"列1"_qs);
}

TEST_F(DesignColumnsTest, ListsWithoutAKindCannotKeepTheirLayout) {
    const Ref<TRecentElementList> plain = MakeRef<TRecentElementList>();
    plain->GetElements()->Add(MakeRef<TCellRow>(QList<Variant>{1, 2}));
    const Ref<IColumnsAble> columns = Supports<IColumnsAble>(plain);
    UI.AnswerDialog([&](QDialog& shown) {
        auto& dialog = dynamic_cast<TFmDesignColumns&>(shown);
        // The option file keeps layouts by kind, and this list has none, so the box is disabled.
        // The dialog can still be accepted and returns 0.
        EXPECT_FALSE(dialog.EAsDefault->isEnabled());
        QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    });
    EXPECT_EQ(columns->DesignColumns(), 0);
}
