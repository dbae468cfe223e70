// The customer editor worked as a user works it, in the edit dialog on a real book: switching
// an enterprise customer to a personal one, the price policy read and written, the checks at
// confirmation and the number button.
#include "basedata/B.Cust.EditContext.h"
#include "basedata/B.Cust.h"
#include "basedata/B.Provider.Frm.h"
#include "basedata/Orvane.BaseSNRule.Fm.h"
#include "basedata/tests/TestPartners.h"

#include "accountbook/Sql.SessionRules.h"
#include "Core.UI/Mneyedit.h"
#include "Core.UI/tests/TestEdits.h"
#include "Core.UI/uIntEdit.h"
#include "core/tests/TestShots.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace kv::test {
namespace {

// Drives the customer editor with key and mouse events and compares what was stored in the book.
// Stored saves a prepared customer and reads it back, EditWith queues a script for the edit dialog
// and opens it, and the tests then read the record again into a new element. The scripted UI
// service stands in for the user and records the boxes shown. The last test works on bare customer
// and provider frames and on the rule dialog they open.
struct TCustFrmTest : TPartnerFixture {
    TScriptedUIService Ui;

    Ref<TCustElement> Stored(const std::function<void(TKvDataView::Cust&)>& Fill) {
        Ref<TCustElement> cust = MakeRef<TCustElement>();
        cust->Set_AccountBook(Book.get());
        cust->ClearByHold(0);
        cust->SetPathIID(KvCustTypeIID);
        Fill(cust->Detail);
        EXPECT_EQ(cust->Synchronization(1, nullptr), S_OK);
        return Read(cust->IID());
    }
    Ref<TCustElement> Read(const TGUID& IID) { return ReadBack<TCustElement>(IID); }
    // Runs Act on the frame inside the edit dialog of the customer.
    HRESULT EditWith(const Ref<TCustElement>& Cust, const std::function<void(TFrmCust&, QDialog&)>& Act) {
        // The script is queued before Edit, which does not return until the dialog is finished.
        // Act is captured by value because the service keeps the handler. A failed ASSERT_NE
        // leaves only this handler, so Act is not run on a missing frame.
        Ui.AnswerDialog([Act](QDialog& d) {
            TFrmCust* frm = d.findChild<TFrmCust*>();
            ASSERT_NE(frm, nullptr);
            Act(*frm, d);
        });
        return Cust->Edit();
    }
    static void Type(QLineEdit* Edit, const QString& Text) {
        Edit->setFocus();
        Edit->selectAll();
        // The old text is removed by a key press, so an empty Text leaves the field empty.
        QTest::keyClick(Edit, Qt::Key_Delete);
        TypeText(Edit, Text);
    }
    static void ClickTab(QTabWidget* Tabs, int Index) {
        QTabBar* bar = Tabs->tabBar();
        // Clicking the tab itself takes the user's route to a page change, instead of setting the
        // index in code.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(Index).center());
    }
    static void ClickOK(QDialog& d) { QTest::mouseClick(d.findChild<QPushButton*>(u"BtOK"_qs), Qt::LeftButton); }
};

TEST_F(TCustFrmTest, SwitchingAnEnterpriseToPersonalEmptiesTheCompanyFields) {
    // The company fields are all filled at the start, so that the empty values checked at the end
    // prove they were cleared.
    const Ref<TCustElement> cust = Stored([](TKvDataView::Cust& d) {
        d.SerialCode = u"0001"_qs;
        d.Cust_Type = 1;
        d.CustName = u"宏达汽修厂"_qs;
        d.Spokesman_Name = u"王经理"_qs;
        d.Fax = u"010-1"_qs;
        d.HomePage = u"www.hd.cn"_qs;
        d.Bankofdeposit = u"工行"_qs;
        d.Acount = u"6222"_qs;
        d.TaxCode = u"91110"_qs;
    });
    ASSERT_EQ(EditWith(cust,
                       [](TFrmCust& f, QDialog& d) {
                           EXPECT_EQ(f.ECust_Type->currentIndex(), 1);
                           EXPECT_EQ(f.ECust_Name2->text(), u"宏达汽修厂"_qs);
                           f.grab().save(ShotPath(u"TFrmCust.Company.png"_qs));
                           // Page 1 is the enterprise page and page 0 the personal one; the
                           // customer type is stored as the page's index.
                           ClickTab(f.ECust_Type, 0);
                           Type(f.ECust_Name1, u"王五"_qs);
                           Type(f.ECust_ZIP1, u"100081"_qs);
                           ClickOK(d);
                       }),
              S_OK);
    const Ref<TCustElement> back = Read(cust->IID());
    const TKvDataView::Cust& d = back->Detail;
    EXPECT_EQ(d.Cust_Type, 0);
    EXPECT_EQ(d.CustName, u"王五"_qs);
    // The one personal name is written to both fields, replacing the contact person "王经理" of the
    // enterprise.
    EXPECT_EQ(d.Spokesman_Name, u"王五"_qs);
    EXPECT_EQ(d.ZIP, u"100081"_qs);
    // These fields have no place on the personal page and must not survive the switch.
    for (const QString& gone : {d.Fax, d.HomePage, d.Bankofdeposit, d.Acount, d.TaxCode}) EXPECT_EQ(gone, QString());

    // Reopened, the personal page shows the postcode again.
    ASSERT_EQ(EditWith(back,
                       [](TFrmCust& f, QDialog&) {
                           // OK is not clicked this time, so Edit is expected to return 1
                           // (S_FALSE) where the saves return S_OK.
                           EXPECT_EQ(f.ECust_Type->currentIndex(), 0);
                           EXPECT_EQ(f.ECust_ZIP1->text(), u"100081"_qs);
                       }),
              1);
}

TEST_F(TCustFrmTest, PricePolicyOpensWithItsRateAndTheLastPriceStoresRate100) {
    const Ref<TCustElement> cust = Stored([](TKvDataView::Cust& d) {
        d.SerialCode = u"0002"_qs;
        d.CustName = u"李"_qs;
        // Style 2 with a rate of 150 differs from the 0 and 100 expected after the first edit, so
        // both changes can be seen.
        d.PriceStyle = 2;
        d.PriceRate = 150;
    });
    ASSERT_EQ(EditWith(cust,
                       [](TFrmCust& f, QDialog& d) {
                           EXPECT_EQ(f.EPriceStyle->checkedId(), 2);
                           // Each rated style has its own rate field: style 2 loads EPriceRate2,
                           // and style 1 is entered in EPriceRate1 below.
                           EXPECT_EQ(f.EPriceRate2->Value(), 150);
                           f.grab().save(ShotPath(u"TFrmCust.png"_qs));
                           QTest::mouseClick(f.EPriceStyle->button(0), Qt::LeftButton);
                           ClickOK(d);
                       }),
              S_OK);
    EXPECT_EQ(Read(cust->IID())->Detail.PriceStyle, 0);
    // Choosing style 0 resets the rate to 100; the earlier 150 is not kept.
    EXPECT_EQ(Read(cust->IID())->Detail.PriceRate, 100);

    ASSERT_EQ(EditWith(cust,
                       [](TFrmCust& f, QDialog& d) {
                           // The style is chosen before its rate is typed, as a user would do it.
                           QTest::mouseClick(f.EPriceStyle->button(1), Qt::LeftButton);
                           Type(f.EPriceRate1, u"85"_qs);
                           Type(f.EInitReceiveAble, u"12.5"_qs);
                           ClickOK(d);
                       }),
              S_OK);
    const Ref<TCustElement> back = Read(cust->IID());
    EXPECT_EQ(back->Detail.PriceStyle, 1);
    EXPECT_EQ(back->Detail.PriceRate, 85);
    // Currency keeps four decimals as an integer, so 12.5 is the raw value 12.5 x 10000 = 125000.
    EXPECT_EQ(back->Detail.InitReceiveAble, Currency::FromRaw(125000));
    // The text follows from both stored values: style 1 selects the wording and 85 is the
    // percentage.
    EXPECT_EQ(back->Get_PriceRateText(), u"单价=零售价*折扣率85%"_qs);
}

TEST_F(TCustFrmTest, ConfirmingChecksTheNumberFirstThenTheNameAndTheButtonNumbers) {
    const Ref<TCustElement> cust = Stored([](TKvDataView::Cust& d) {
        d.SerialCode = u"0001"_qs;
        d.CustName = u"赵"_qs;
    });
    ASSERT_EQ(EditWith(cust,
                       [](TFrmCust& f, QDialog& d) {
                           // Number and name are both emptied, so the first OK shows which of the
                           // two is checked first.
                           Type(f.ESerialCode, QString());
                           Type(f.ECust_Name1, QString());
                           ClickOK(d);
                           EXPECT_TRUE(d.isVisible());
                           // The refused OK keeps the dialog open and puts the focus on the number
                           // field.
                           EXPECT_EQ(d.focusWidget(), f.ESerialCode);
                           // The label works as a button that generates a number. "0001" is still
                           // stored for this customer, and the next one is "0002".
                           QTest::mouseClick(f.LCustSN, Qt::LeftButton);
                           EXPECT_EQ(f.ESerialCode->text(), u"0002"_qs);
                           // The number is now valid, so this OK gets as far as the missing name.
                           ClickOK(d);
                           EXPECT_TRUE(d.isVisible());
                           Type(f.ECust_Name1, u"赵六"_qs);
                           ClickOK(d);
                       }),
              S_OK);
    const QList<TScriptedUIService::TShown> balloons = Ui.ShownOf(TUIKind::Balloon);
    // There is one balloon for each of the two refused confirmations and none for the third, which
    // saves.
    ASSERT_EQ(balloons.size(), 2);
    EXPECT_EQ(balloons[0].Caption, u"必录项"_qs);
    EXPECT_EQ(balloons[0].Text, u"[单据编号]不能为空。\r\n点击 单据编号>> 标签按钮可自动生成编号。"_qs);
    EXPECT_EQ(balloons[1].Text, u"[客户名称]不能为空。"_qs);
    EXPECT_EQ(Read(cust->IID())->Detail.SerialCode, u"0002"_qs);
    EXPECT_EQ(Read(cust->IID())->Detail.CustName, u"赵六"_qs);
}

// A failed save says why in the box's text; the book's own text and the statement are the
// box's details, which the user opens with "显示详细信息".
TEST_F(TCustFrmTest, AFailedSaveNamesItsCauseAndKeepsTheStatementInTheDetails) {
    const Ref<TCustElement> cust = Stored([](TKvDataView::Cust& d) {
        d.SerialCode = u"0003"_qs;
        d.CustName = u"钱"_qs;
    });
    {
        const TUnobserved setUp; // the test's own trigger, no statement of the program
        // The trigger is created after Stored has inserted the customer and rejects updates only,
        // so it is the edit's save that fails.
        Run(u"create trigger NoCustUpdate before update on ECust begin select raise(abort,'refused'); end;"_qs);
    }
    Ui.AnswerQuestion(false); // not back to the dialog
    EXPECT_EQ(EditWith(cust,
                       [](TFrmCust& f, QDialog& d) {
                           Type(f.ECust_Name1, u"钱七"_qs);
                           ClickOK(d);
                       }),
              S_FALSE);
    const QList<TScriptedUIService::TShown> questions = Ui.ShownOf(TUIKind::YesNo);
    // One question is enough: answering no ends the edit with S_FALSE and does not reopen the
    // dialog.
    ASSERT_EQ(questions.size(), 1);
    const TScriptedUIService::TShown box = questions[0];
    // Only the end of the text is compared, as more text comes before it.
    EXPECT_TRUE(box.Text.endsWith(u" 保存失败,是否返回编辑界面\n原因: 写入的数据违反帐套的约束(例如记录重复)"_qs))
        << box.Text.toStdString();
    // The message itself stays free of the statement; the checks below find it in the details.
    EXPECT_FALSE(box.Text.contains(u"SQL"_qs));
    EXPECT_TRUE(box.Details.startsWith(u"详情: "_qs)) << box.Details.toStdString();
    EXPECT_TRUE(box.Details.contains(u"refused"_qs));
    EXPECT_TRUE(box.Details.contains(u"\nSQL: "_qs) && box.Details.contains(u"ECust"_qs)) << box.Details.toStdString();
    // The refused update leaves the old name in the book.
    EXPECT_EQ(Read(cust->IID())->Detail.CustName, u"钱"_qs);

    // Qt's box as the user sees it, its details opened.
    QString shownText, shownDetails;
    // The timer has to be set before the box opens, because the modal call below blocks and only
    // its own event loop can run this code. Capturing by reference works since that call returns
    // after the handler has closed the box.
    QTimer::singleShot(0, [&] {
        auto* qtBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(qtBox, nullptr);
        shownText = qtBox->text();
        shownDetails = qtBox->detailedText();
        // Qt gives the button that unfolds the details the ActionRole; clicking it lets the
        // screenshot include them.
        for (QAbstractButton* button : qtBox->buttons())
            if (qtBox->buttonRole(button) == QMessageBox::ActionRole) button->click();
        qtBox->grab().save(ShotPath(u"FailedSave.Box.png"_qs));
        // This ends the modal loop; without it the test would wait forever.
        qtBox->reject();
    });
    // The recorded box is replayed through the real Qt service, which proves that both texts reach
    // the widget unchanged.
    TQtUIService().ShowMessageBox(box.Kind, box.Caption, box.Text, box.Details);
    EXPECT_EQ(shownText, box.Text);
    EXPECT_EQ(shownDetails, box.Details);
}

// The customer and provider frames number by the rule stored under their class names, and
// their "︾" buttons open the rule dialog for that name.
TEST_F(TCustFrmTest, NumberRuleButtonsKeepARulePerKind) {
    // The existing numbers fit the rules set below: "K1" is prefix K in style 1 and "G.1" is
    // prefix G in style 0. The next ones are therefore "K2" and "G.2".
    Run(u"insert into ECust(IID,SerialCode) values ('{11111111-0000-0000-0000-000000000001}','K1');"_qs);
    Run(u"insert into EProvider(IID,SerialCode) values ('{22222222-0000-0000-0000-000000000001}','G.1');"_qs);
    TFrmCust cust;
    // The frames are used without an edit dialog, so the test itself gives them the book and the
    // connection.
    cust.AccountBook = Book;
    cust.BackBuff.DataConn = Conn;
    TFrmProvider provider;
    provider.AccountBook = Book;
    provider.BackBuff.DataConn = Conn;
    // Each case holds pointers into its frame and the two numbers expected: Plain before a rule
    // exists, Ruled after it is set.
    const struct {
        const char* Name;
        QWidget* Frame;
        QToolButton* Rule;
        QLineEdit* Number;
        std::function<void()> SetSN;
        QString ClassName, Prefix;
        int Style;
        QString Plain, Ruled;
    } cases[] = {
        {"customer", &cust, cust.btnRule, cust.ESerialCode, [&] { cust.SetSN(); }, u"TCustElement"_qs, u"K"_qs, 1,
         u"0002"_qs, u"K2"_qs},
        {"provider", &provider, provider.btnRule, provider.ESerialCode, [&] { provider.SetSN(); },
         u"TProviderElement"_qs, u"G"_qs, 0, u"0002"_qs, u"G.2"_qs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Frame->show();
        c.SetSN();
        // Without a rule the prefixed number in the book is not continued; the plain form "0002"
        // is expected.
        EXPECT_EQ(c.Number->text(), c.Plain);
        EXPECT_EQ(c.Rule->text(), u"︾"_qs);

        // The menu choice and the dialog's answer are both queued first, because the click below
        // runs through the two in one go.
        Ui.ChooseMenuItem(u"编号自动生成规则"_qs);
        Ui.AnswerDialog([&c](QDialog& d) {
            // The reference cast throws if some other dialog was opened, so a wrong one cannot
            // pass unnoticed.
            auto& rule = dynamic_cast<TFmAutoSNRule&>(d);
            EXPECT_TRUE(rule.ENoPreSN->isChecked()) << "no rule yet";
            // The box has to be unchecked first, since the prefix field is disabled while it is
            // checked.
            rule.ENoPreSN->click();
            Type(rule.EPreSN, c.Prefix);
            rule.FStyles->button(c.Style)->click();
            QTest::mouseClick(rule.BtOK, Qt::LeftButton);
        });
        QTest::mouseClick(c.Rule, Qt::LeftButton);
        QString prefix;
        // Starting from -1 shows that the lookup really set the style; with 0 the provider's case
        // would pass either way.
        int style = -1;
        // The rule is looked up under the element's class name, so the customer's and the
        // provider's rules stay separate.
        ASSERT_TRUE(GetProgram()->Get_Option()->GetAutoSNRule(c.ClassName, prefix, style));
        EXPECT_EQ(prefix, c.Prefix);
        EXPECT_EQ(style, c.Style);
        // The same call as before now has to follow the stored rule, without the frame being
        // created again.
        c.SetSN();
        EXPECT_EQ(c.Number->text(), c.Ruled);
        c.Frame->grab().save(ShotPath(u"sn_rule_%1.png"_qs.arg(QString::fromLatin1(c.Name))));
    }
}

} // namespace
} // namespace kv::test
