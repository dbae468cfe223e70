// The selection dialogs as the program fills them at start-up, over a real book file: the ware
// frame's provider selector, a ware chosen from the ware folders with the keyboard, and the
// login dialog's recent account books.
#include "basedata/B.Ware.Frm.h"
#include "Core.UI/tests/GridFixtures.h"
#include "core/tests/TestShots.h"
#include "views/Velm.FmSelect.h"
#include "views/tests/TestSelect.h"
#include "views/uCellView.h"
#include "workspace/tests/TestProduct.h"

#include <QComboBox>
#include <QRadioButton>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

TEST(SelectDialogs, TheWareFramesProviderSelectorChoosesFromTheBooksProviders) {
    TLoggedInBook scope;
    ASSERT_TRUE(scope.Book);
    ASSERT_TRUE(SelectProviderSlot()) << "filled at start-up";
    scope.AddProvider(u"P01"_qs, u"博世汽配"_qs);
    scope.AddProvider(u"P02"_qs, u"大众配件"_qs);
    scope.AddProvider(u"P03"_qs, u"停用商行"_qs, -1);

    TScriptedUIService ui;
    QStringList shown;
    ui.AnswerDialog([&shown](QDialog& dialog) {
        auto& form = dynamic_cast<TFmSelect&>(dialog);
        ShowActive(&form);
        shown = ShownNames(form);
        // The list has the focus with its first row selected; one row down.
        ASSERT_TRUE(form.LView->hasFocus());
        PressKey(Qt::Key_Down);
        form.grab().save(ShotPath(u"fmselect-providers.png"_qs));
        PressKey(Qt::Key_Return);
    });
    TFrmWare frame;
    frame.AccountBook = scope.Book;
    QTest::mouseClick(frame.BtSelectProvider, Qt::LeftButton);
    EXPECT_EQ(shown, (QStringList{u"博世汽配"_qs, u"大众配件"_qs, u"停用商行"_qs}));
    ASSERT_EQ(ui.ShownOf(TUIKind::Dialog).size(), 1);
    EXPECT_EQ(frame.EManufacturer_Name->text(), u"大众配件"_qs);

    // A typed name that finds one provider takes it without a dialog.
    frame.EManufacturer_Name->setText(u"大众"_qs);
    QTest::mouseClick(frame.BtSelectProvider, Qt::LeftButton);
    EXPECT_EQ(frame.EManufacturer_Name->text(), u"大众配件"_qs);
    EXPECT_EQ(ui.ShownOf(TUIKind::Dialog).size(), 1);
}

TEST(SelectDialogs, AWareIsChosenFromItsFolderByTypingAndEnter) {
    TLoggedInBook scope;
    ASSERT_TRUE(scope.Book);
    const TGUID brakes = CreateRandomGUID();
    scope.Exec(Format(u"insert into EWareFolder(IID,PathIID,FolderName) values (%s,%s,'刹车');",
                      {scope.G(brakes), scope.G(KvWareTypeIID)}));
    scope.AddWare(brakes, u"BRK-01"_qs, u"刹车片"_qs);
    scope.AddWare(brakes, u"BRK-02"_qs, u"刹车盘"_qs, -1);
    scope.AddWare(KvWareTypeIID, u"FLT-01"_qs, u"机油滤清器"_qs);
    const Ref<IInterface> wares = scope.Book->QuerySyntaxObject(KvWareTypeIID.ToString());
    ASSERT_TRUE(wares);

    TScriptedUIService ui;
    ui.AnswerDialog([](QDialog& dialog) {
        auto& form = dynamic_cast<TFmSelect&>(dialog);
        ShowActive(&form);
        EXPECT_EQ(form.windowTitle(), u"选择 - 配件目录"_qs);
        // The sub-folder first, then the ware of the root.
        const QStringList root = ShownNames(form);
        ASSERT_EQ(root.size(), 2) << root.join(u',').toStdString();
        EXPECT_EQ(root[0], u"刹车"_qs);
        // The list has the focus on the folder's row: Enter steps into it.
        ASSERT_TRUE(form.LView->hasFocus());
        PressKey(Qt::Key_Return);
        EXPECT_EQ(form.windowTitle(), u"选择 - 刹车"_qs);
        EXPECT_EQ(ShownNames(form), (QStringList{u"BRK-01"_qs, u"BRK-02"_qs}));
        form.grab().save(ShotPath(u"fmselect-warefolder.png"_qs));
        // A letter typed in the list starts the search; the ware found is disabled: refused.
        TypeKeys(u"BRK-02"_qs);
        EXPECT_TRUE(form.ESearchWord->hasFocus());
        EXPECT_EQ(ShownNames(form), QStringList{u"BRK-02"_qs});
        PressKey(Qt::Key_Return); // into the list, the row selected
        form.grab().save(ShotPath(u"fmselect-wares.png"_qs));
        PressKey(Qt::Key_Return);
        EXPECT_TRUE(form.isVisible());
        // Clearing the box brings the folder's list back; another search finds the other ware.
        QTest::mouseClick(form.ESearchWord, Qt::LeftButton);
        QTest::keyClick(form.ESearchWord, Qt::Key_A, Qt::ControlModifier);
        PressKey(Qt::Key_Backspace);
        EXPECT_FALSE(form.InFilterModel());
        EXPECT_EQ(ShownNames(form), (QStringList{u"BRK-01"_qs, u"BRK-02"_qs}));
        TypeKeys(u"BRK-01"_qs);
        EXPECT_EQ(ShownNames(form), QStringList{u"BRK-01"_qs});
        PressKey(Qt::Key_Return);
        PressKey(Qt::Key_Return);
    });
    const Ref<IWareElement> chosen = Supports<IWareElement>(GetProgram()->SelectElement(wares.get(), QString()));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->Get_WareName(), u"刹车片"_qs);
    const QList<TScriptedUIService::TShown> boxes = ui.ShownOf(TUIKind::Info);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].Text, u"不能选择已禁用的数据"_qs);
}

TEST(SelectDialogs, TheLoginDialogOffersTheRecentBooksForChoosing) {
    TProductScope scope;
    GetProgram()->Get_Option()->AddUNC({u"JET4:"_qs + scope.BookFile, u"总店帐套"_qs});
    TScriptedUIService ui;
    QStringList shown;
    ui.AnswerDialog([&shown](QDialog& dialog) {
        auto& form = dynamic_cast<TFmSelect&>(dialog);
        ShowActive(&form);
        shown = ShownNames(form);
        form.grab().save(ShotPath(u"fmselect-books.png"_qs));
        PressKey(Qt::Key_Return);
    });
    TFmJetJLDLogin login(scope.Driver().get());
    ASSERT_TRUE(login.RadioButton1->isChecked());
    QTest::mouseClick(login.SbSelectAccountBook, Qt::LeftButton);
    EXPECT_EQ(shown, QStringList{u"总店帐套"_qs});
    EXPECT_EQ(login.windowTitle(), u"登录-"_qs + PlaceholderCompanyName() + u"-zezer(ar)"_qs);
    EXPECT_EQ(login.EUserName->itemText(0), u"Administrator"_qs);
    EXPECT_TRUE(ui.ShownOf(TUIKind::Error).isEmpty());
}
