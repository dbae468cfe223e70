// The settlement, price and catalog dialogs worked as a user works them: what shows, what OK
// refuses with its balloon, and what the caller reads after OK.
#include "vouchers/uFmCashSettle.h"

#include "Core.UI/Mneyedit.h"
#include "core/UIService.h"
#include "core/tests/TestApp.h"
#include "core/tests/TestShots.h"
#include "core/uCommFunc.h"
#include "product/Kv.AccountBook.DataStruct.h"

#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// The click lands 6 pixels from the left edge at half height, on the round mark. A radio button
// reacts on its mark and text, so a click in the middle of a button stretched wider than its
// caption could miss.
void ClickMark(QAbstractButton* Button) {
    QTest::mouseClick(Button, Qt::LeftButton, {}, QPoint(6, Button->height() / 2));
}

// Ctrl+A selects the old content, so the typed keys replace it instead of being added to it. The
// focus is set first.
void Type(QWidget* Edit, const QString& Text) {
    Edit->setFocus();
    QTest::keyClick(Edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(Edit, Text);
}

TEST(TFmCashSettle, APartIsAskedOnlyForAPartSettlementAndZeroIsRefused) {
    TestApp();
    TScriptedUIService ui;
    TFmCashSettle f(u"2026-12-10"_qs, Currency(1000));
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    EXPECT_EQ(f.windowTitle(), u"现结     2026-12-10"_qs);
    EXPECT_TRUE(f.RSettleAll->isChecked());
    EXPECT_FALSE(f.ESettleAmount->isVisible());
    EXPECT_FALSE(f.LSettleAmount->isVisible());
    f.grab().save(ShotPath(u"cashsettle_dialog.png"_qs));
    ClickMark(f.RSettlesome);
    EXPECT_TRUE(f.ESettleAmount->isVisible());
    EXPECT_TRUE(f.LSettleAmount->isVisible());
    ClickMark(f.RSettleAll);
    EXPECT_FALSE(f.ESettleAmount->isVisible());
    // The part is chosen again with nothing typed, so OK meets a zero amount.
    ClickMark(f.RSettlesome);

    QTest::mouseClick(f.BtOK, Qt::LeftButton);
    EXPECT_TRUE(f.isVisible()) << "a zero part keeps the dialog";
    const auto balloons = ui.ShownOf(TUIKind::Balloon);
    ASSERT_EQ(balloons.size(), 1);
    EXPECT_EQ(balloons[0].Caption, u"请输入结算金额"_qs);
    EXPECT_EQ(balloons[0].Text, u"请输入结算金额"_qs);
    // One hundredth passes, so the refusal above is about zero and not about small parts.
    Type(f.ESettleAmount, u"0.01"_qs);
    QTest::mouseClick(f.BtOK, Qt::LeftButton);
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(f.SettleAmount(), Currency::FromDouble(0.01));
}

// Each row types a part into a dialog opened for 1000, then reads the amount and its text. 25000
// becomes "2.5万", while 12345.5 keeps all its digits with a thousands separator.
TEST(TFmCashSettle, TheAmountAndItsTextFollowTheChoice) {
    TestApp();
    const struct {
        const char* Name;
        bool Part;
        QString Typed;
        Currency Amount;
        QString Type;
    } rows[] = {
        {"whole, a part typed before", false, u"300"_qs, Currency(1000), u"全款结清"_qs},
        {"ten thousands", true, u"25000"_qs, Currency(25000), u"部分结算 2.5万"_qs},
        {"below with decimals", true, u"1234.5"_qs, Currency::FromDouble(1234.5), u"部分结算 1,234.5"_qs},
        {"above the amount", true, u"12345.5"_qs, Currency::FromDouble(12345.5), u"部分结算 12,345.5"_qs},
        {"negative", true, u"-5"_qs, Currency(-5), u"部分结算 -5"_qs},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        TFmCashSettle f(QString(), Currency(1000));
        f.show();
        ClickMark(f.RSettlesome);
        Type(f.ESettleAmount, row.Typed);
        // In the whole row 300 is typed first and the choice then goes back, so the expected 1000
        // shows that a hidden part is not counted.
        if (!row.Part) ClickMark(f.RSettleAll);
        // ValidInput is asked directly, without pressing OK. It accepts -5 and also 25000, which
        // is above the 1000 to settle.
        EXPECT_TRUE(f.ValidInput());
        EXPECT_EQ(f.SettleAmount(), row.Amount);
        EXPECT_EQ(f.SettleType(), row.Type);
    }
}

TEST(TFmAbjustVrPrice, TheNewPriceIsOfferedOnlyAfterTheButtonAndAReasonIsRequired) {
    TestApp();
    TScriptedUIService ui;
    TFmAbjustVrPrice f(Currency(1000));
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    EXPECT_EQ(f.windowTitle(), u"价格调整单"_qs);
    EXPECT_EQ(f.AcAbjustPrice->text(), u"调整结算价格>>"_qs);
    EXPECT_FALSE(f.ENewPrice->isVisible());
    // OK stays disabled until the button opens the new price, so the dialog cannot be accepted
    // before that.
    EXPECT_FALSE(f.BtOK->isEnabled());
    QTest::mouseClick(f.AcAbjustPrice, Qt::LeftButton);
    EXPECT_EQ(f.AcAbjustPrice->text(), u"调整结算价格为<<"_qs);
    EXPECT_TRUE(f.ENewPrice->isVisible());
    EXPECT_TRUE(f.BtOK->isEnabled());
    EXPECT_EQ(f.NewPrice(), Currency(1000)) << "the old amount to start from";
    f.grab().save(ShotPath(u"abjustprice_dialog.png"_qs));
    Type(f.ENewPrice, u"950"_qs);
    // The price is already 950 here, so the missing reason is what holds the dialog open.
    QTest::mouseClick(f.BtOK, Qt::LeftButton);
    EXPECT_TRUE(f.isVisible());
    const auto balloons = ui.ShownOf(TUIKind::Balloon);
    ASSERT_EQ(balloons.size(), 1);
    EXPECT_EQ(balloons[0].Text, u"请输入调价原因"_qs);
    EXPECT_EQ(QApplication::focusWidget(), f.EPriceReason);
    // The keys go in without a click or the Type helper, because the refused OK has moved the
    // focus to the reason field.
    QTest::keyClicks(f.EPriceReason, u"x"_qs);
    QTest::mouseClick(f.BtOK, Qt::LeftButton);
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(f.NewPrice(), Currency(950));
    EXPECT_EQ(f.Reason(), u"x"_qs);
}

TEST(TFmAbjustVrCatalog, ItemsGiveTheirKindsByPlaceNotByCaption) {
    TestApp();
    TFmAbjustVrCatalog in(InCatalogChoice());
    EXPECT_EQ(in.windowTitle(), u"调整入库类型"_qs);
    EXPECT_EQ(in.CatalogIID(), CatalogCreditPurchaseIID) << "item 0: 挂账购入 gives 挂账订购";
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted to
    // reach the state with no choice. It must be restored before the later choices, or several
    // items could stay checked together.
    in.ECatalog->setExclusive(false);
    in.ECatalog->button(0)->setChecked(false);
    EXPECT_EQ(in.ECatalog->checkedId(), -1);
    EXPECT_EQ(in.CatalogIID(), CatalogCreditPurchaseIID) << "none chosen";
    in.ECatalog->setExclusive(true);
    // The lookup runs the other way here: a kind goes in and the item at its place becomes
    // checked, although the item's caption reads differently.
    in.SetCatalogIID(CatalogCashPurchaseIID);
    EXPECT_EQ(in.ECatalog->checkedId(), 1) << "现款订购 is the item 现款购入";
    in.show();
    ClickMark(in.ECatalog->button(4));
    EXPECT_EQ(in.CatalogIID(), TGUID::FromLiteral("{96FB4196-949F-403E-BC85-8BEACA448AA6}"));
    in.grab().save(ShotPath(u"abjustincatalog_dialog.png"_qs));

    TFmAbjustVrCatalog out(OutCatalogChoice());
    EXPECT_EQ(out.ECatalog->buttons().size(), 7);
    out.SetCatalogIID(CatalogCreditSaleIID);
    EXPECT_EQ(out.ECatalog->checkedId(), 1);
    // Item 1 is checked at this point, so getting the first kind back proves that an unknown kind
    // moves the choice and does not leave it as it was.
    out.SetCatalogIID(CatalogInitStockIID);
    EXPECT_EQ(out.CatalogIID(), CatalogCashSaleIID) << "a kind the list lacks selects the first";
    out.show();
    out.grab().save(ShotPath(u"abjustoutcatalog_dialog.png"_qs));
}

} // namespace
