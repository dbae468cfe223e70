// The multi-selection dialog as a user works it: selecting rows with Shift and Ctrl+A, the
// double Space that opens the basket with the enabled elements, Space and double clicks
// adding to it, the status bar's switch, and what choosing answers in either way.
#include "views/Velm.FmMultiSelect.h"

#include "Core.UI/uElmentListEdit.h"
#include "core/tests/TestShots.h"
#include "core/Velm.Prog.h"
#include "views/tests/TestSelect.h"
#include "views/uCellView.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

struct FmMultiSelectTest : ::testing::Test {
    TProgramScope Program;
    TCellsetHelpersScope Helpers;
    TScriptedUIService Ui;
    Ref<TFilterList> Wares = MakeRef<TFilterList>();
    Ref<TFilterList> Brakes = MakeRef<TFilterList>(u"刹车"_qs);
    uint64_t Now = 1000;

    void SetUp() override {
        kv::TestApp();
        RegisterSelectDialogs();
        Wares->Add(u"A"_qs);
        Wares->Add(u"B"_qs);
        Wares->Add(u"X"_qs, BeStatusDisabled);
        Wares->Add(u"C"_qs);
        Brakes->Add(u"D"_qs);
    }
    void TearDown() override { ProgramSlots() = {}; }

    Ref<IInterfaceList> Select() { return GetProgram()->SelectElements(Wares.get(), QString()); }
    void Act(std::function<void(TFmMultiSelect&)> Body) {
        Ui.AnswerDialog([this, Body](QDialog& dialog) {
            auto& form = dynamic_cast<TFmMultiSelect&>(dialog);
            form.TickCount = [this] { return Now; };
            ShowActive(&form);
            form.LView->setFocus();
            Body(form);
        });
    }
};

QStringList Captions(const Ref<IInterfaceList>& List) {
    QStringList names;
    for (int i = 0; List && i < List->Count(); ++i) names << CaptionOf(List->Get(i));
    return names;
}

TEST_F(FmMultiSelectTest, ADoubleSpaceOpensTheBasketWithTheEnabledSelectedElements) {
    Ref<IInterfaceList> basket;
    Act([&](TFmMultiSelect& form) {
        PressKey(Qt::Key_A, Qt::ControlModifier); // all four, one of them disabled
        EXPECT_EQ(form.LViewSelectedList()->Count(), 4);
        PressKey(Qt::Key_Space);
        Now += 400;
        PressKey(Qt::Key_Space);
        ASSERT_TRUE(form.IsBasketMode());
        EXPECT_EQ(form.EMultiEdit->toPlainText(), u"A; B; C"_qs);
        form.grab().save(ShotPath(QStringLiteral("fmmultiselect-basket.png")));
        basket = form.EMultiEdit->LinkElementList();
        PressKey(Qt::Key_Return);
    });
    const Ref<IInterfaceList> chosen = Select();
    EXPECT_EQ(chosen.get(), basket.get()) << "the basket's own list";
    EXPECT_EQ(Captions(chosen), (QStringList{u"A"_qs, u"B"_qs, u"C"_qs}));
}

TEST_F(FmMultiSelectTest, OnlyTwoSpacesWithinHalfASecondOpenTheBasket) {
    struct TCase {
        const char* Name;
        Qt::Key Between;
        uint64_t Gap;
        bool Basket;
    };
    for (const TCase& c : {TCase{"500 ms", Qt::Key_unknown, 500, true}, TCase{"600 ms", Qt::Key_unknown, 600, false},
                           TCase{"another key between", Qt::Key_Down, 100, false}}) {
        SCOPED_TRACE(c.Name);
        bool basket = true;
        Act([&](TFmMultiSelect& form) {
            PressKey(Qt::Key_Space);
            if (c.Between != Qt::Key_unknown) PressKey(c.Between);
            Now += c.Gap;
            PressKey(Qt::Key_Space);
            basket = form.IsBasketMode();
        });
        Select();
        EXPECT_EQ(basket, c.Basket);
    }
}

TEST_F(FmMultiSelectTest, InTheBasketSpaceAndDoubleClickAddAndAnEmptyBasketIsRefused) {
    Wares->AddRow(Brakes);
    Act([&](TFmMultiSelect& form) {
        // The status bar's switch, with nothing selected: an empty basket. The list took the
        // focus with its first row selected; Ctrl and a click deselect it.
        QTest::mouseClick(form.LView->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          form.LView->visualRect(form.LView->model()->index(0, 0)).center());
        ASSERT_FALSE(form.LView->selectionModel()->hasSelection());
        const QRect panel = form.SBarFoot->PanelRect(1);
        QTest::mouseClick(form.SBarFoot, Qt::LeftButton, {}, panel.center());
        ASSERT_TRUE(form.IsBasketMode());
        EXPECT_FALSE(form.acSelect->isEnabled());
        form.LView->setFocus();
        PressKey(Qt::Key_Return);
        EXPECT_TRUE(form.isVisible());
        QTest::mouseClick(form.LView->viewport(), Qt::LeftButton, {},
                          form.LView->visualRect(form.LView->model()->index(0, 0)).center()); // A
        PressKey(Qt::Key_Space);
        PressKey(Qt::Key_Space); // twice: once in the basket
        PressKey(Qt::Key_Down);
        PressKey(Qt::Key_Down); // X, disabled: not by Space
        PressKey(Qt::Key_Space);
        EXPECT_EQ(form.EMultiEdit->toPlainText(), u"A"_qs);
        // A double click adds any element, disabled or not, once.
        DoubleClickRow(form.LView, 2);
        DoubleClickRow(form.LView, 2);
        EXPECT_EQ(form.EMultiEdit->toPlainText(), u"A; X"_qs);
        // Enter on a sub-list steps into it; its element joins the basket.
        form.LView->setFocus();
        PressKey(Qt::Key_End, Qt::ControlModifier);
        PressKey(Qt::Key_Return);
        EXPECT_EQ(form.windowTitle(), u"选择 - 刹车"_qs);
        form.LView->setFocus();
        PressKey(Qt::Key_Down);
        PressKey(Qt::Key_Space);
        EXPECT_EQ(form.EMultiEdit->toPlainText(), u"A; X; D"_qs);
        // Backspace in the basket removes the last one.
        form.EMultiEdit->setFocus();
        QTextCursor end = form.EMultiEdit->textCursor();
        end.movePosition(QTextCursor::End);
        form.EMultiEdit->setTextCursor(end);
        PressKey(Qt::Key_Backspace);
        form.grab().save(ShotPath(QStringLiteral("fmmultiselect.png")));
        form.acSelect->trigger();
    });
    EXPECT_EQ(Captions(Select()), (QStringList{u"A"_qs, u"X"_qs}));
    const QList<TScriptedUIService::TShown> boxes = Ui.ShownOf(TUIKind::Info);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].Text, u"请选择数据"_qs);
}

TEST_F(FmMultiSelectTest, OutsideTheBasketChoosingAnswersTheSelectedRows) {
    Act([&](TFmMultiSelect& form) {
        QTest::mouseClick(form.LView->viewport(), Qt::LeftButton, {},
                          form.LView->visualRect(form.LView->model()->index(0, 0)).center());
        PressKey(Qt::Key_Space);
        PressKey(Qt::Key_Space); // basket: A
        ASSERT_TRUE(form.IsBasketMode());
        QTest::mouseClick(form.SBarFoot, Qt::LeftButton, {}, form.SBarFoot->PanelRect(1).center());
        EXPECT_FALSE(form.IsBasketMode());
        EXPECT_EQ(form.EMultiEdit->LinkElementCnt(), 1) << "kept for the next time";
        form.LView->setFocus();
        PressKey(Qt::Key_Down, Qt::ShiftModifier);
        PressKey(Qt::Key_Return);
    });
    EXPECT_EQ(Captions(Select()), (QStringList{u"A"_qs, u"B"_qs}));

    // A disabled row among the selected is refused as in the single dialog.
    Act([&](TFmMultiSelect& form) {
        PressKey(Qt::Key_A, Qt::ControlModifier);
        PressKey(Qt::Key_Return);
        EXPECT_TRUE(form.isVisible());
    });
    EXPECT_FALSE(Select());
    EXPECT_EQ(Ui.ShownOf(TUIKind::Info).size(), 1);
}

} // namespace
