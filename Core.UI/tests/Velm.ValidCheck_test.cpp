// Input checks: the title and hint of each failing check, the checks that pass, the balloon at
// the failing control (on a page behind another), and errors that are not validation failures
// reaching the guard's error box.
#include "Core.UI/Velm.ValidCheck.h"

#include "Core.UI/Mneyedit.h"
#include "Core.UI/uElementEdit.h"
#include "Core.UI/tests/TestEdits.h"
#include "core/UIService.h"

#include <gtest/gtest.h>

#include <QTabWidget>

namespace kv {
namespace {

// A voucher-like form: the serial number on the first page, the provider and the amount on
// the second.
struct TCheckForm {
    TCheckForm() {
        // Qt needs the application object before the first widget is created, so this call has to
        // stay at the top.
        TestApp();
        Tabs = std::make_unique<QTabWidget>();
        auto* head = new QWidget;
        auto* headLayout = new QVBoxLayout(head);
        SN = new QLineEdit;
        headLayout->addWidget(SN);
        auto* body = new QWidget;
        auto* bodyLayout = new QVBoxLayout(body);
        Provider = new TElementEdit;
        Amount = new TMoneyEdit;
        bodyLayout->addWidget(Provider);
        bodyLayout->addWidget(Amount);
        Tabs->addTab(head, QStringLiteral("单据"));
        Tabs->addTab(body, QStringLiteral("往来"));
        Tabs->resize(240, 140);
        // The form must be shown and active, as the tests type into its fields and check which one
        // has the focus.
        ShowActive(Tabs.get());
    }
    // Replaces the text by key presses, so the edit sees a user's typing and not a setText call.
    // The page must come to the front first, because a field on a hidden page cannot take the
    // focus. Going back to the first page gives each test the same starting point.
    void Fill(QLineEdit* edit, const QString& text) {
        Tabs->setCurrentWidget(edit->parentWidget());
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        TypeText(edit, text);
        Tabs->setCurrentIndex(0);
    }

    // Owns the whole form. The fields below become children of its pages through the layouts, so
    // they are plain pointers that stay valid as long as this one does.
    std::unique_ptr<QTabWidget> Tabs;
    QLineEdit* SN = nullptr;
    TElementEdit* Provider = nullptr;
    TMoneyEdit* Amount = nullptr;
};

// A duplicate test for which no value is taken yet.
const auto NoDup = [](const QString&) { return false; };

// Runs each check on a form where it must fail and compares the exception it throws, without
// Validate, so no balloon is involved. The hints differ by kind of field: the serial number and
// the element edit add a second line about their label button, a plain edit does not.
TEST(TValidCheck, FailingChecksCarryTitleAndHint) {
    // The order must match the fields array in the loop below, which is indexed by these values.
    enum TField { SN, Provider, Amount };
    struct Row {
        const char* name;
        std::function<void(TCheckForm&)> check;
        TField field; // where the balloon points
        QString title;
        QString hint;
    };
    const Row rows[] = {
        {"empty serial number", [](TCheckForm& f) { TValidCheck::Check_AutoSN(f.SN, QStringLiteral("单据编号")); }, SN,
         QStringLiteral("必录项"), QStringLiteral("[单据编号]不能为空。\r\n点击 单据编号>> 标签按钮可自动生成编号。")},
        {"element edit with text but no element",
         [](TCheckForm& f) {
             // Typed text that is bound to no element still counts as blank for an element edit,
             // though it would pass in a plain one.
             f.Fill(f.Provider, QStringLiteral("某某公司"));
             TValidCheck::Check_BlankEdit(f.Provider, QStringLiteral("供货商"));
         },
         Provider, QStringLiteral("必录项"), QStringLiteral("[供货商]不能为空。\r\n点击 供货商... 标签按钮可进行选择输入。")},
        {"empty plain edit", [](TCheckForm& f) { TValidCheck::Check_BlankEdit(f.SN, QStringLiteral("备注")); }, SN,
         QStringLiteral("必录项"), QStringLiteral("[备注]不能为空。")},
        {"duplicate value",
         [](TCheckForm& f) {
             f.Fill(f.SN, QStringLiteral("JH-0001"));
             TValidCheck::Check_DupValue(f.SN, QStringLiteral("单据编号"), [](const QString&) { return true; });
         },
         SN, QStringLiteral("数据无效"), QStringLiteral("[单据编号]不能为重复。")},
        {"zero amount",
         [](TCheckForm& f) {
             f.Fill(f.Amount, QStringLiteral("0.00"));
             TValidCheck::Check_ZeroMoney(f.Amount, QStringLiteral("金额"));
         },
         Amount, QStringLiteral("必录项"), QStringLiteral("金额需不等于零")},
        {"empty amount", [](TCheckForm& f) { TValidCheck::Check_ZeroMoney(f.Amount, QStringLiteral("金额")); }, Amount,
         QStringLiteral("必录项"), QStringLiteral("金额需不等于零")},
        {"amount that does not evaluate",
         [](TCheckForm& f) {
             // A division by zero gives no amount, and the check answers just as it does for zero
             // or an empty field.
             f.Fill(f.Amount, QStringLiteral("10/0"));
             TValidCheck::Check_ZeroMoney(f.Amount, QStringLiteral("金额"));
         },
         Amount, QStringLiteral("必录项"), QStringLiteral("金额需不等于零")},
        {"raised by the form",
         [](TCheckForm& f) { TValidCheck::RaiseInvalid(f.Amount, QStringLiteral("超出"), QStringLiteral("第一行\n第二行")); },
         Amount, QStringLiteral("超出"), QStringLiteral("第一行\n第二行")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Built anew for each row, so text filled in by one check cannot let another pass or fail.
        TCheckForm form;
        QWidget* const fields[] = {form.SN, form.Provider, form.Amount};
        try {
            row.check(form);
            // Reached when the check returns without throwing, which would otherwise let the row
            // pass unnoticed.
            ADD_FAILURE() << "passed";
        } catch (const EControlValidException& e) {
            EXPECT_EQ(e.Title, row.title);
            EXPECT_EQ(e.Hint, row.hint);
            EXPECT_EQ(e.Message(), QStringLiteral("验证无效"));
            EXPECT_EQ(e.Control, fields[row.field]);
        }
    }
}

TEST(TValidCheck, AcceptedInput) {
    TCheckForm form;
    form.Fill(form.SN, QStringLiteral(" ")); // blanks count as text
    // The check asks for an amount other than zero, so a negative one is accepted.
    form.Fill(form.Amount, QStringLiteral("-5"));
    form.Provider->SetLinkeElement(NewElement(QStringLiteral("供货商甲")));
    QStringList asked;
    // Validate answers true when the function it runs ends without an exception.
    EXPECT_TRUE(TValidCheck::Validate([&] {
        TValidCheck::Check_AutoSN(form.SN, QStringLiteral("单据编号"));
        TValidCheck::Check_DupValue(form.SN, QStringLiteral("单据编号"), [&](const QString& text) {
            asked << text;
            return false;
        });
        TValidCheck::Check_BlankEdit(form.Provider, QStringLiteral("供货商"));
        // The cast passes the same edit as a plain QLineEdit. It must be accepted that way too, as
        // its text is not empty.
        TValidCheck::Check_BlankEdit(static_cast<QLineEdit*>(form.Provider), QStringLiteral("供货商"));
        TValidCheck::Check_ZeroMoney(form.Amount, QStringLiteral("金额"));
    }));
    // The duplicate test was asked once and got the blank as typed, not trimmed.
    EXPECT_EQ(asked, QStringList{QStringLiteral(" ")});
}

// The checks run in order and the first to throw ends the run. The serial number passes both of
// its checks and the provider fails. The amount is empty and would fail as well, but its check is
// not reached, so there is one balloon and not two.
TEST(TValidCheck, FirstFailureShowsABalloonAtItsControl) {
    TScriptedUIService ui;
    TCheckForm form;
    form.Fill(form.SN, QStringLiteral("JH-0001"));
    // Makes sure the first page is in front, so that the change to page 1 seen below comes from
    // the failed validation.
    ASSERT_EQ(form.Tabs->currentIndex(), 0);
    const bool valid = TValidCheck::Validate([&] {
        TValidCheck::Check_AutoSN(form.SN, QStringLiteral("单据编号"));
        TValidCheck::Check_DupValue(form.SN, QStringLiteral("单据编号"), NoDup);
        TValidCheck::Check_BlankEdit(form.Provider, QStringLiteral("供货商"));
        TValidCheck::Check_ZeroMoney(form.Amount, QStringLiteral("金额"));
    });
    EXPECT_FALSE(valid);
    const auto balloons = ui.ShownOf(TUIKind::Balloon);
    ASSERT_EQ(balloons.size(), 1);
    EXPECT_EQ(balloons[0].Caption, QStringLiteral("必录项"));
    EXPECT_EQ(balloons[0].Text, QStringLiteral("[供货商]不能为空。\r\n点击 供货商... 标签按钮可进行选择输入。"));
    // The provider's page comes to the front and the provider gets the focus.
    EXPECT_EQ(form.Tabs->currentIndex(), 1);
    EXPECT_TRUE(form.Provider->hasFocus());
}

TEST(TValidCheck, PointFailureShowsABalloon) {
    TScriptedUIService ui;
    EXPECT_FALSE(TValidCheck::Validate([] {
        // This failure names a screen position in place of a control, for input that has no edit
        // of its own, such as a row in a grid.
        TExceptMaker{QStringLiteral("数量无效"), QStringLiteral("第 3 行的数量不能为负数。")}.RaisePtValidException(QPoint(40, 60));
    }));
    const auto balloons = ui.ShownOf(TUIKind::Balloon);
    ASSERT_EQ(balloons.size(), 1);
    EXPECT_EQ(balloons[0].Caption, QStringLiteral("数量无效"));
}

// Only validation failures are validation's to show; any other error reaches the guard.
TEST(TValidCheck, OtherErrorsReachTheErrorBox) {
    TScriptedUIService ui;
    // Given an error that is not a validation failure, the handler shows nothing, whether it is
    // the program's own Exception or a standard one.
    TValidCheck::DoOnInvlaid(Exception(QStringLiteral("磁盘已满")));
    TValidCheck::DoOnInvlaid(std::runtime_error("lost"));
    EXPECT_TRUE(ui.Shown.isEmpty());

    bool answered = false;
    Guard([&] {
        // The exception passes through Validate, so the assignment does not take place and
        // answered keeps its first value. Guard then catches it and shows its message in the error
        // box.
        answered = TValidCheck::Validate([] { throw Exception(QStringLiteral("读取单据编号失败")); });
    });
    EXPECT_FALSE(answered);
    const auto errors = ui.ShownOf(TUIKind::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].Text, QStringLiteral("读取单据编号失败"));
    EXPECT_TRUE(ui.ShownOf(TUIKind::Balloon).isEmpty());
}

} // namespace
} // namespace kv
