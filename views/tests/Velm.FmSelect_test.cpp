// The selection dialog as a user works it: opened through the program's selection, typing a
// search text, arrow keys, Enter and Esc, a double click into a sub-list and back, a disabled
// element refused and the quick search's time limit.
#include "views/Velm.FmSelect.h"

#include "core/tests/TestShots.h"
#include "core/Velm.Prog.h"
#include "views/tests/TestSelect.h"
#include "views/uCellView.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

struct FmSelectTest : ::testing::Test {
    TProgramScope Program;
    TCellsetHelpersScope Helpers;
    TScriptedUIService Ui;
    Ref<TFilterList> Wares = MakeRef<TFilterList>();

    void SetUp() override {
        kv::TestApp();
        RegisterSelectDialogs();
        Wares->Add(u"BRK-01 刹车片"_qs);
        Wares->Add(u"BRK-02 刹车盘"_qs, BeStatusDisabled);
        Wares->Add(u"FLT-01 机油滤清器"_qs);
        Wares->Add(u"FLT-02 空气滤清器"_qs);
    }
    void TearDown() override { ProgramSlots().SelectElement = nullptr; }

    Ref<IInterface> Select(IInterface* Container, const QString& Text = {}) {
        return GetProgram()->SelectElement(Container, Text);
    }
    // The dialog's act: shown and active, the list's first row focused, then the body.
    void Act(std::function<void(TFmSelect&)> Body) {
        Ui.AnswerDialog([Body](QDialog& dialog) {
            auto& form = dynamic_cast<TFmSelect&>(dialog);
            ShowActive(&form);
            Body(form);
        });
    }
};

TEST_F(FmSelectTest, ArrowKeysAndEnterChooseTheFocusedRowAndEscCancels) {
    Act([](TFmSelect& form) {
        EXPECT_EQ(form.windowTitle(), u"选择 - 配件目录"_qs);
        EXPECT_EQ(ShownNames(form).size(), 4);
        form.LView->setFocus();
        // The list starts on its first row; two rows down.
        PressKey(Qt::Key_Down);
        PressKey(Qt::Key_Down);
        form.grab().save(ShotPath(QStringLiteral("fmselect.png")));
        PressKey(Qt::Key_Return);
    });
    EXPECT_EQ(CaptionOf(Select(Wares.get())), u"FLT-01 机油滤清器"_qs);

    Act([](TFmSelect& form) {
        form.LView->setFocus();
        PressKey(Qt::Key_Down);
        PressKey(Qt::Key_Escape);
        EXPECT_FALSE(form.isVisible());
    });
    EXPECT_FALSE(Select(Wares.get()));
}

TEST_F(FmSelectTest, EnterOnADisabledWareRemindsAndKeepsTheDialogOpen) {
    Act([](TFmSelect& form) {
        form.LView->setFocus();
        PressKey(Qt::Key_Down); // BRK-02, disabled
        PressKey(Qt::Key_Return);
        EXPECT_TRUE(form.isVisible());
        PressKey(Qt::Key_Up);
        DoubleClickRow(form.LView, 0);
    });
    EXPECT_EQ(CaptionOf(Select(Wares.get())), u"BRK-01 刹车片"_qs);
    const QList<TScriptedUIService::TShown> boxes = Ui.ShownOf(TUIKind::Info);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].Caption, u"选择提醒"_qs);
    EXPECT_EQ(boxes[0].Text, u"不能选择已禁用的数据"_qs);
}

TEST_F(FmSelectTest, TypingFiltersTheListAndClearingTheBoxRestoresIt) {
    Act([this](TFmSelect& form) {
        form.LView->setFocus();
        TypeKeys(u"flt"_qs); // a letter in the list goes to the search box
        EXPECT_EQ(form.ESearchWord->text(), u"flt"_qs);
        EXPECT_TRUE(form.ESearchWord->hasFocus());
        EXPECT_TRUE(form.InFilterModel());
        EXPECT_EQ(ShownNames(form), QStringList());
        form.ESearchWord->clear();
        TypeKeys(u"FLT"_qs);
        EXPECT_EQ(ShownNames(form), (QStringList{u"FLT-01 机油滤清器"_qs, u"FLT-02 空气滤清器"_qs}));
        form.grab().save(ShotPath(QStringLiteral("fmselect-filter.png")));
        for (int i = 0; i < 3; ++i) PressKey(Qt::Key_Backspace);
        EXPECT_FALSE(form.InFilterModel());
        EXPECT_EQ(ShownNames(form).size(), 4);
        TypeKeys(u"FLT-02"_qs);
        PressKey(Qt::Key_Return); // into the list, the first row selected
        EXPECT_TRUE(form.LView->hasFocus());
        PressKey(Qt::Key_Return);
    });
    EXPECT_EQ(CaptionOf(Select(Wares.get())), u"FLT-02 空气滤清器"_qs);
    EXPECT_GE(Wares->Filters, 3);
}

TEST_F(FmSelectTest, ASearchTextFindingOneEnabledElementSkipsTheDialog) {
    EXPECT_EQ(CaptionOf(Select(Wares.get(), u"FLT-01"_qs)), u"FLT-01 机油滤清器"_qs);
    EXPECT_TRUE(Ui.ShownOf(TUIKind::Dialog).isEmpty());

    // One disabled element, or two found: the dialog opens showing what was found.
    QStringList shown;
    Act([&shown](TFmSelect& form) { shown = ShownNames(form); });
    EXPECT_FALSE(Select(Wares.get(), u"BRK-02"_qs));
    EXPECT_EQ(shown, QStringList{u"BRK-02 刹车盘"_qs});
    Act([&shown](TFmSelect& form) {
        shown = ShownNames(form);
        EXPECT_EQ(form.ESearchWord->text(), u"FLT"_qs);
        // Back leaves the found elements for the whole list.
        PressKey(Qt::Key_Left, Qt::AltModifier);
        EXPECT_EQ(ShownNames(form).size(), 4);
    });
    EXPECT_FALSE(Select(Wares.get(), u"FLT"_qs));
    EXPECT_EQ(shown.size(), 2);

    // Neither a folder nor a list: nothing to choose from.
    EXPECT_FALSE(Select(Wares->Get_Elements()->Get(0).get()));
}

TEST_F(FmSelectTest, DoubleClickStepsIntoASubListAndAltLeftStepsBack) {
    Ref<TFilterList> brakes = MakeRef<TFilterList>(u"刹车"_qs);
    brakes->Add(u"BRK-11 刹车片(前)"_qs);
    brakes->Add(u"BRK-12 刹车片(后)"_qs);
    Ref<TFilterList> root = MakeRef<TFilterList>();
    root->Add(u"FLT-01 机油滤清器"_qs);
    root->AddRow(brakes);
    Act([](TFmSelect& form) {
        form.LView->setFocus();
        EXPECT_FALSE(form.acPrior->isEnabled());
        DoubleClickRow(form.LView, 1);
        EXPECT_EQ(form.windowTitle(), u"选择 - 刹车"_qs);
        EXPECT_TRUE(form.acPrior->isEnabled());
        EXPECT_EQ(ShownNames(form).size(), 2);
        PressKey(Qt::Key_Left, Qt::AltModifier);
        EXPECT_EQ(form.windowTitle(), u"选择 - 配件目录"_qs);
        PressKey(Qt::Key_Right, Qt::AltModifier);
        EXPECT_EQ(form.windowTitle(), u"选择 - 刹车"_qs);
        // The back button's list offers the earlier place.
        form.pmPrior->aboutToShow();
        ASSERT_EQ(form.pmPrior->actions().size(), 1);
        EXPECT_EQ(form.pmPrior->actions()[0]->text(), u"配件目录"_qs);
        form.LView->setFocus();
        PressKey(Qt::Key_Down);
        PressKey(Qt::Key_Down);
        EXPECT_EQ(form.LView->currentIndex().row(), 1);
        PressKey(Qt::Key_Return);
    });
    EXPECT_EQ(CaptionOf(Select(root.get())), u"BRK-12 刹车片(后)"_qs);
}

TEST_F(FmSelectTest, ALinkOpensItsListInViewModeAndReturnLeavesIt) {
    Ref<TFilterList> stock = MakeRef<TFilterList>(u"库存分布"_qs);
    stock->Add(u"一号库 5"_qs);
    Ref<TFilterList> root = MakeRef<TFilterList>();
    root->AddRow(MakeRef<TLinkRow>(u"BRK-01 刹车片"_qs, stock));
    root->Add(u"FLT-01 机油滤清器"_qs);
    Act([](TFmSelect& form) {
        // The mouse over the link text of the first row's second cell, then a click.
        const QRect cell = form.LView->visualRect(form.LView->model()->index(0, 1));
        const QPoint link(cell.left() + 12, cell.center().y());
        QTest::mouseMove(form.LView->viewport(), link);
        QTest::mouseClick(form.LView->viewport(), Qt::LeftButton, {}, link);
        EXPECT_EQ(form.windowTitle(), u"查看 - 库存分布"_qs);
        EXPECT_EQ(form.TbSelect->defaultAction(), form.AcToSelectModel);
        EXPECT_EQ(form.TbSelect->defaultAction()->text(), u"返回 "_qs);
        EXPECT_FALSE(form.acSelect->isEnabled());
        form.grab().save(ShotPath(QStringLiteral("fmselect-view.png")));
        // Enter in view mode chooses nothing: it returns to the select list.
        form.LView->setFocus();
        PressKey(Qt::Key_Return);
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.windowTitle(), u"选择 - 配件目录"_qs);
        EXPECT_EQ(form.TbSelect->defaultAction(), form.acSelect);
        // Forward goes back into the view mode's list.
        PressKey(Qt::Key_Right, Qt::AltModifier);
        EXPECT_EQ(form.windowTitle(), u"查看 - 库存分布"_qs);
        form.AcToSelectModel->trigger();
        form.LView->setFocus();
        PressKey(Qt::Key_Down);
        PressKey(Qt::Key_Return);
    });
    EXPECT_EQ(CaptionOf(Select(root.get())), u"FLT-01 机油滤清器"_qs);
}

// A list with one command for the selection dialog.
class TCommandList : public TFilterList, public virtual IContextMenuAble {
public:
    HRESULT InitContextMenu(QList<QAction*>& Items, const TGUID& UIGUID) override {
        if (UIGUID != ICellView::InterfaceIID) return 1;
        auto* count = new QAction(u"盘点"_qs);
        QObject::connect(count, &QAction::triggered, [this] { ++Counts; });
        Items << count;
        return 0;
    }
    int Counts = 0;
};

TEST_F(FmSelectTest, TheCommandButtonOffersTheListsCommandsAfreshAndRunsTheChosenOne) {
    Ref<TCommandList> list = MakeRef<TCommandList>();
    list->Add(u"BRK-01 刹车片"_qs);
    Act([](TFmSelect& form) {
        for (int opening = 0; opening < 2; ++opening) {
            QStringList offered;
            QTimer::singleShot(0, [&offered] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (!menu) return;
                for (QAction* item : menu->actions()) offered << item->text();
                menu->grab().save(ShotPath(QStringLiteral("fmselect-commands.png")));
                if (!menu->actions().isEmpty())
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions()[0]).center());
                menu->close();
            });
            QTest::mouseClick(form.TbOp, Qt::LeftButton);
            EXPECT_EQ(offered, QStringList{u"盘点"_qs});
        }
    });
    Select(list.get());
    EXPECT_EQ(list->Counts, 2);
}

TEST_F(FmSelectTest, QuickSearchGivesUpAfterFiftyMillisecondsOfScanning) {
    Ref<TFilterList> slow = MakeRef<TFilterList>();
    // Slow past the row found first: that one is found at once on a busy machine too.
    for (int i = 0; i < 120; ++i) slow->Add(Format(u"W-%d", {i}))->SlowMs = i > 3 ? 1 : 0;
    Act([](TFmSelect& form) {
        form.ESearchWord->setText(u"W-3"_qs); // three rows in
        EXPECT_EQ(form.LView->currentIndex().row(), 3);
        form.ESearchWord->setText(u"W-119"_qs); // not reached: the row stays
        EXPECT_EQ(form.LView->currentIndex().row(), 3);
    });
    Select(slow.get());
}

TEST_F(FmSelectTest, TypingOnWhileAHundredThousandWaresAreFilteredStopsTheOlderSearch) {
    Ref<TFilterList> many = MakeRef<TFilterList>();
    for (int i = 0; i < 100000; ++i) many->Add(Format(u"W%05d", {i}));
    Act([many](TFmSelect& form) {
        form.ESearchWord->setFocus();
        // The second key waits in the queue while the first one's search runs.
        QCoreApplication::postEvent(form.ESearchWord, new QKeyEvent(QEvent::KeyPress, Qt::Key_1, {}, u"1"_qs));
        QCoreApplication::postEvent(form.ESearchWord, new QKeyEvent(QEvent::KeyRelease, Qt::Key_1, {}, u"1"_qs));
        QTest::keyClick(form.ESearchWord, 'W');
        QCoreApplication::processEvents();
        EXPECT_EQ(form.ESearchWord->text(), u"W1"_qs);
        EXPECT_GE(many->Stopped, 1);
        EXPECT_EQ(ShownNames(form).size(), 10000);
        EXPECT_EQ(ShownNames(form).first(), u"W10000"_qs);
        EXPECT_FALSE(form.acStop->isEnabled());
    });
    Select(many.get());
}

} // namespace
