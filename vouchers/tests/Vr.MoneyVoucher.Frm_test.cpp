// Entering payments and receipts as a user works the append dialog: the checks of OK in their
// order with their balloons and the control they point at, the partner chosen with what it
// owes, the capital account held for the next voucher, the notice and bank draft numbers read
// back, and the receipt's payer name and employee list.
#include "vouchers/Vr.MoneyVoucher.Frm.h"
#include "core/tests/TestShots.h"
#include "vouchers/tests/TestMoney.h"

#include "Core.UI/Mneyedit.h"
#include "Core.UI/uElementEdit.h"
#include "core/Velm.Prog.h"
#include "core/uCommFunc.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Plays a user entering payments and receipts in the append dialog. A test queues its answers with
// Ui.AnswerDialog and then calls Enter, whose NewVoucher opens the dialogs and lets the answers
// fill the frame. Selection windows are replaced by the SelectElement slot, which returns Chosen.
// Afterwards the stored columns are read with Field. The tests of the OK checks skip the dialog
// and drive a TMoneyVoucherEditContext directly, comparing the balloons and the focused control.
class TFrmMoneyVoucherTest : public TMoneyTestBase {
protected:
    TScriptedUIService Ui;
    // Set it before clicking a selection button. The slot reads it at the moment of the click, so
    // one test can answer with a partner first and an account next.
    Ref<IInterface> Chosen; // what the selection window answers

    void SetUp() override {
        ProgramSlots().SelectElement = [this](IProgram*, IInterface*, const QString&) { return Chosen; };
        Book->Paths[KvCapitalAccountsIID.ToString()] =
            MakeRef<TFakeRoom>(KvCapitalAccountsIID, u"资金账户"_qs);
    }
    // The slot lives outside the fixture and its lambda holds this, so leaving it in place would
    // let a later call reach a destroyed fixture.
    void TearDown() override { ProgramSlots().SelectElement = {}; }

    // Searches by C++ type, so it works whatever the frame's object name is. It returns a
    // reference and therefore throws when there is no frame.
    static TFrmMoneyVoucher& Frame(QDialog& Dialog) {
        for (QWidget* child : Dialog.findChildren<QWidget*>())
            if (auto* frame = dynamic_cast<TFrmMoneyVoucher*>(child)) return *frame;
        throw std::runtime_error("no money frame");
    }
    // Clicks the dialog's real button, so the dialog's own handling runs too, unlike the tests
    // that call DoOK on the context.
    static void Ok(QDialog& Dialog) {
        QTest::mouseClick(Dialog.findChild<QPushButton*>(u"BtOK"_qs), Qt::LeftButton);
    }
    // When checked, a successful OK is followed by another dialog for the next voucher, which
    // needs an answer of its own. Set it before Ok, which closes the dialog.
    static void Continue(QDialog& Dialog, bool More) {
        Dialog.findChild<QCheckBox*>(u"cbContinue"_qs)->setChecked(More);
    }
    // Selecting everything first makes the typed text replace what the field held instead of being
    // added to it.
    static void Type(QWidget* Edit, const QString& Text) {
        Edit->setFocus();
        QTest::keyClick(Edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(Edit, Text);
    }
    QStringList Balloons() {
        QStringList texts;
        for (const auto& shown : Ui.ShownOf(TUIKind::Balloon))
            texts << shown.Caption + u'|' + shown.Text;
        // Forgets everything shown so far, not just the balloons, so the next call reports only
        // what came after this one.
        Ui.Shown.clear();
        return texts;
    }
    Ref<IInterface> Enter(const TMoneyCase& Kind) {
        // Generic because the two converters are different types. The book has to be set before
        // NewVoucher, which returns when the entry is over; answers must therefore be queued
        // before Enter is called.
        auto enter = [this](auto Convert) {
            Convert->Set_AccountBook(Book.get());
            return Convert->NewVoucher();
        };
        if (Kind.VTypeIID == KvPaymentTypeIID) return enter(MakeRef<TWarePayMoneyConvert>());
        return enter(MakeRef<TWareReceiveMoneyConvert>());
    }
};

TEST_F(TFrmMoneyVoucherTest, OkChecksNumberPartnerAccountAndAmountInOrderAtTheirControls) {
    const Ref<TMoneyVoucherElement> taken = NewMoney(PaymentCase, u"DUP-1"_qs, 1);
    ASSERT_EQ(taken->Synchronization(1, nullptr), S_OK);
    // The receipt's duplicate is a row with Status -1, so the number of a draft counts as taken as
    // well. The payment's duplicate above is a posted one.
    Run(u"insert into V_WareReceiveMoney(IID,SN,Status,Amount) values "
        u"('{11111111-2222-3333-4444-555555555555}',"
        u"'DUP-1',-1,1);"_qs);

    using TBreak = std::function<void(TFrmMoneyVoucher&)>;
    // A row spoils one field of a voucher that otherwise passes, so the balloon can come only from
    // the check for that field. A %s in the text stands for the partner's caption, which differs
    // by kind.
    const struct {
        const char* Name;
        TBreak Break;
        QString Balloon;
        QString Control; // the control that gets the focus
    } rows[] = {
        {"no number", [](TFrmMoneyVoucher& F) { F.ESN->clear(); },
         u"必录项|[单据编号]不能为空。\r\n点击 单据编号>> 标签按钮可自动生成编号。"_qs, u"ESN"_qs},
        {"number taken", [](TFrmMoneyVoucher& F) { F.ESN->setText(u"DUP-1"_qs); },
         u"数据无效|[单据编号]不能为重复。"_qs, u"ESN"_qs},
        {"no partner", [](TFrmMoneyVoucher& F) { F.EOrganElement->SetLinkeElement({}); },
         u"必录项|[%s]不能为空。\r\n点击 %s... 标签按钮可进行选择输入。"_qs, u"EOrganElement"_qs},
        {"no account", [](TFrmMoneyVoucher& F) { F.ECapitalAccountElement->SetLinkeElement({}); },
         u"必录项|[资金账户]不能为空。\r\n点击 资金账户... 标签按钮可进行选择输入。"_qs,
         u"ECapitalAccountElement"_qs},
        {"zero amount", [](TFrmMoneyVoucher& F) { F.EAmount->setText(u"0"_qs); }, u"必录项|金额需不等于零"_qs,
         u"EAmount"_qs},
    };
    for (const TMoneyCase* kind : {&PaymentCase, &ReceiptCase}) {
        const QString organ = kind == &PaymentCase ? u"供货商"_qs : u"客户"_qs;
        // The amount is negative on purpose: the check refuses zero, not amounts below it.
        const Ref<TMoneyVoucherElement> valid = NewMoney(*kind, u"OK-1"_qs, -100);
        const Ref<IObjEditContext> context = valid->Class_EditContext();
        auto* money = dynamic_cast<TMoneyVoucherEditContext*>(context.get());
        // Frm is used below, so the frame has to be created first.
        ASSERT_TRUE(money && money->CreateUI());
        TFrmMoneyVoucher& f = *money->Frm;
        f.show();
        f.activateWindow();
        // The focus checks need an active window; without one QApplication::focusWidget() can be
        // null.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(kind->Name) + ": " + row.Name);
            // Reading the voucher again restores the field spoiled by the previous row.
            ASSERT_EQ(context->ReadObj(static_cast<IVoucherElement*>(valid.get())), S_OK);
            EXPECT_TRUE(context->DoOK()) << "the voucher as read passes";
            // This call also empties the record, so the comparison below sees just the balloons of
            // the spoiled voucher.
            EXPECT_TRUE(Balloons().isEmpty());
            row.Break(f);
            EXPECT_FALSE(context->DoOK());
            // The list must hold exactly one balloon: OK stops at the failing check and does not
            // report further ones.
            EXPECT_EQ(Balloons(),
                      QStringList{row.Balloon.contains(u"%s"_qs) ? Format(row.Balloon, {organ, organ})
                                                                 : row.Balloon});
            ASSERT_TRUE(QApplication::focusWidget());
            EXPECT_EQ(QApplication::focusWidget()->objectName(), row.Control);
        }
        // A voucher of the other kind is not this frame's.
        const Ref<TMoneyVoucherElement> other =
            NewMoney(kind == &PaymentCase ? ReceiptCase : PaymentCase, u"1"_qs, 1);
        // The two directions answer differently: reading returns 1, which is neither S_OK nor a
        // failure code, while writing fails with E_FAIL.
        EXPECT_EQ(context->ReadObj(static_cast<IVoucherElement*>(other.get())), 1);
        EXPECT_EQ(context->WriteObj(static_cast<IVoucherElement*>(other.get())), E_FAIL);
        context->DetachUI();
    }
}

// Regression: a frame that was never given a voucher crashed on OK (it asked a book it does not
// have whether the number is taken). It refuses at the number instead.
TEST_F(TFrmMoneyVoucherTest, AFrameWithoutAVoucherRefusesOk) {
    for (const TMoneyCase* kind : {&PaymentCase, &ReceiptCase}) {
        SCOPED_TRACE(kind->Name);
        // The context comes from a voucher, but ReadObj is not called, so the frame itself has
        // none.
        const Ref<IObjEditContext> context = NewMoney(*kind, u"1"_qs, 1)->Class_EditContext();
        auto* money = dynamic_cast<TMoneyVoucherEditContext*>(context.get());
        ASSERT_TRUE(money && money->CreateUI());
        TFrmMoneyVoucher& f = *money->Frm;
        f.show();
        f.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
        // A number is typed so that the refusal cannot come from the check for an empty one.
        // Partner and account stay empty, and the single balloon shows that the missing voucher is
        // reported before them.
        Type(f.ESN, u"FK-1"_qs);
        Type(f.EAmount, u"10"_qs);
        EXPECT_FALSE(context->DoOK());
        EXPECT_EQ(Balloons(), QStringList{u"数据无效|没有要保存的单据。"_qs});
        ASSERT_TRUE(QApplication::focusWidget());
        EXPECT_EQ(QApplication::focusWidget()->objectName(), u"ESN"_qs);
        context->DetachUI();
    }
}

TEST_F(TFrmMoneyVoucherTest, APaymentTypedIntoTheFrameIsSavedAndTheNextKeepsTheAccount) {
    // Gives the provider an opening payable, which is the 500 expected in the balance field once
    // the provider is chosen.
    Run(u"update EProvider set InitPayAble=500;"_qs);
    Ui.AnswerDialog([this](QDialog& d) {
        d.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        TFrmMoneyVoucher& f = Frame(d);
        EXPECT_EQ(f.objectName(), u"FrmWarePayMoney"_qs);
        EXPECT_TRUE(d.windowTitle().contains(u"配件付款单"_qs)) << d.windowTitle().toStdString();
        EXPECT_EQ(f.ESN->text(), u"202612-001"_qs) << "the append loop proposes the next number";
        EXPECT_FALSE(f.EOrganName) << "a payment prints the provider's caption";
        Chosen = Ref<IInterface>(Book->GetProviderElement(Provider));
        QTest::mouseClick(f.bSelectOrgan, Qt::LeftButton);
        EXPECT_EQ(f.EOrganElement->text(), u"东风配件"_qs);
        EXPECT_EQ(f.EBalance->text(), CurrToWanStr(Currency(500))) << "the provider's payable";
        Chosen = Ref<IInterface>(Book->GetCapitalAccountElement(Bank));
        QTest::mouseClick(f.SpeedButton4, Qt::LeftButton);
        EXPECT_EQ(f.ECapitalAccountElement->IID(), Bank);
        Type(f.EAmount, u"-100"_qs);
        QAbstractButton* cheque = f.ECashStyle->button(1);
        // A radio button reacts to clicks on its mark and text, not on its whole rectangle, so the
        // default click at the centre could miss when the button is wide.
        QTest::mouseClick(cheque, Qt::LeftButton, {}, QPoint(6, cheque->height() / 2)); // on its mark
        Type(f.EAgreement_SN, u"TZ-9"_qs);
        Type(f.EBankdraftSN, u"BD-1"_qs);
        f.EEmployeeName->setEditText(u"王五"_qs);
        d.grab().save(ShotPath(u"paymoney_frame.png"_qs));
        Continue(d, true);
        Ok(d);
    });
    // Answers the second dialog, opened because the first was confirmed with the continue box
    // checked. The account is carried over, while partner and amount start empty.
    Ui.AnswerDialog([](QDialog& d) {
        TFrmMoneyVoucher& f = Frame(d);
        EXPECT_EQ(f.ESN->text(), u"202612-002"_qs);
        EXPECT_FALSE(f.EOrganElement->HasElement());
        EXPECT_EQ(f.ECapitalAccountElement->text(), u"工行"_qs) << "保持资金帐户";
        EXPECT_TRUE(f.EAmount->text().isEmpty());
        // Cancelling ends the loop and stores nothing, which is why one row is expected in the
        // table afterwards.
        d.reject();
    });
    // Both queued dialogs run inside this call. It returns the voucher saved in the first one
    // although the second was cancelled.
    const Ref<TWarePayMoneyElement> saved(dynamic_cast<TWarePayMoneyElement*>(Enter(PaymentCase).get()));
    ASSERT_TRUE(saved);
    EXPECT_EQ(Ui.Unused(), 0);
    EXPECT_EQ(Count(u"V_WarePayMoney"_qs), 1);
    const TGUID iid = saved->IID();
    EXPECT_EQ(Field(PaymentCase, u"Amount"_qs, iid).ToDouble(), -100.0);
    EXPECT_EQ(Field(PaymentCase, u"Status"_qs, iid).ToInt(), 0);
    EXPECT_EQ(Field(PaymentCase, u"ProviderName"_qs, iid).ToString(), u"东风配件"_qs);
    EXPECT_EQ(Field(PaymentCase, u"PayStyle"_qs, iid).ToString(), u"支票"_qs);
    EXPECT_EQ(Field(PaymentCase, u"Agreement_SN"_qs, iid).ToString(), u"TZ-9"_qs);
    EXPECT_EQ(Field(PaymentCase, u"BankdraftSN"_qs, iid).ToString(), u"BD-1"_qs);
    // Nobody typed a summary: this is the text a payment gets by itself.
    EXPECT_EQ(Field(PaymentCase, u"Summary"_qs, iid).ToString(), u"配件付款"_qs);
    EXPECT_EQ(Field(PaymentCase, u"EmployeeName"_qs, iid).ToString(), u"王五"_qs);
    // A payment is subtracted from the payable: 500 - (-100) = 600.
    EXPECT_EQ(Supports<IProviderElement2>(Book->GetProviderElement(Provider))->Query_PayAbleAmount(),
              Currency(600))
        << "the payables count the payment: a negative one raises them";

    // Opened again, the frame shows what was stored, and saving it keeps the numbers.
    const Ref<TMoneyVoucherElement> read = ReadMoney(PaymentCase, iid);
    TMoneyVoucherEditContext context(WarePayMoneyFace());
    context.CreateUI();
    ASSERT_EQ(context.ReadObj(static_cast<IVoucherElement*>(read.get())), S_OK);
    EXPECT_EQ(context.Frm->EAgreement_SN->text(), u"TZ-9"_qs);
    EXPECT_EQ(context.Frm->EBankdraftSN->text(), u"BD-1"_qs);
    EXPECT_EQ(context.Frm->ECashStyle->checkedId(), 1);
    EXPECT_EQ(context.Frm->EAmount->Value(), Currency(-100));
    // Writes the frame back into the element, and the save below stores it. A number the frame had
    // failed to load would be overwritten with an empty one here.
    ASSERT_EQ(context.WriteObj(static_cast<IVoucherElement*>(read.get())), S_OK);
    ASSERT_EQ(read->Synchronization(1, nullptr), S_OK);
    EXPECT_EQ(Field(PaymentCase, u"BankdraftSN"_qs, iid).ToString(), u"BD-1"_qs);
    EXPECT_EQ(Field(PaymentCase, u"Agreement_SN"_qs, iid).ToString(), u"TZ-9"_qs);
}

TEST_F(TFrmMoneyVoucherTest, AReceiptTakesTheCustomersNameAsTypedAndItsDraftDates) {
    // This receipt serves two checks: its employee must appear among the names offered, and its
    // amount of 5 lowers the customer's balance.
    const Ref<TMoneyVoucherElement> earlier = NewMoney(ReceiptCase, u"R-0"_qs, 5);
    // Fields are edited in a copy, so they take effect only when handed back through SetFields.
    TMoneyVoucherFields f0 = earlier->Fields();
    f0.EmployeeName = u"赵六"_qs;
    earlier->SetFields(f0);
    ASSERT_EQ(earlier->Synchronization(1, nullptr), S_OK);
    Run(u"update ECust set InitReceiveAble=300;"_qs);
    Ui.AnswerDialog([this](QDialog& d) {
        d.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        TFrmMoneyVoucher& f = Frame(d);
        ASSERT_TRUE(f.EOrganName);
        // findText gives -1 for a missing entry, so 0 means the name is present and stands first.
        EXPECT_EQ(f.EEmployeeName->findText(u"赵六"_qs), 0) << "the names used before";
        Chosen = Ref<IInterface>(Book->GetCustElement(Cust));
        QTest::mouseClick(f.bSelectOrgan, Qt::LeftButton);
        EXPECT_EQ(f.EOrganName->text(), u"李四汽修"_qs);
        // The opening receivable of 300 less the earlier receipt of 5 gives 295.
        EXPECT_EQ(f.EBalance->text(), CurrToWanStr(Currency(295)))
            << "the customer's receivable, less the receipt";
        f.EOrganName->setFocus();
        // Moves the cursor to the end so that "-B" is added to the customer's name instead of
        // replacing it.
        QTest::keyClick(f.EOrganName, Qt::Key_End);
        QTest::keyClicks(f.EOrganName, u"-B"_qs);
        Chosen = Ref<IInterface>(Book->GetCapitalAccountElement(Bank));
        QTest::mouseClick(f.SpeedButton4, Qt::LeftButton);
        Type(f.EAmount, u"250"_qs);
        // Index 1 is stored twice: as the text "承兑汇票" in PayStyle and as the number 1 in
        // PayStyleEx.
        f.EPayStyle->setCurrentIndex(1);
        f.EAcceptDateFrom->setDate(QDate(2026, 12, 1));
        f.EAcceptDateToo->setDate(QDate(2027, 3, 1));
        Type(f.EBankdraftSN, u"BD-2"_qs);
        d.grab().save(ShotPath(u"receivemoney_frame.png"_qs));
        Continue(d, false);
        Ok(d);
    });
    const Ref<TWareReceiveMoneyElement> saved(
        dynamic_cast<TWareReceiveMoneyElement*>(Enter(ReceiptCase).get()));
    ASSERT_TRUE(saved);
    const TGUID iid = saved->IID();
    EXPECT_EQ(Field(ReceiptCase, u"CustName"_qs, iid).ToString(), u"李四汽修-B"_qs);
    // Changing the printed name does not loosen the link: the receipt still refers to the chosen
    // customer.
    EXPECT_EQ(Field(ReceiptCase, u"Cust_IID"_qs, iid).ToGUID(), Cust);
    EXPECT_EQ(Field(ReceiptCase, u"PayStyle"_qs, iid).ToString(), u"承兑汇票"_qs);
    EXPECT_EQ(Field(ReceiptCase, u"PayStyleEx"_qs, iid).ToInt(), 1);
    EXPECT_EQ(Field(ReceiptCase, u"BankdraftSN"_qs, iid).ToString(), u"BD-2"_qs);
    EXPECT_EQ(Field(ReceiptCase, u"Summary"_qs, iid).ToString(), u"配件款"_qs);
    const Ref<TMoneyVoucherElement> read = ReadMoney(ReceiptCase, iid);
    // The end date is checked on the element and the start date on the frame below, so both ends
    // of the range are seen to survive storage.
    EXPECT_EQ(read->Fields().AcceptDateRange.Too, EncodeDate(2027, 3, 1));
    TMoneyVoucherEditContext context(WareReceiveMoneyFace());
    context.CreateUI();
    ASSERT_EQ(context.ReadObj(static_cast<IVoucherElement*>(read.get())), S_OK);
    EXPECT_EQ(context.Frm->EPayStyle->currentIndex(), 1);
    EXPECT_EQ(context.Frm->EAcceptDateFrom->date(), QDate(2026, 12, 1));
    EXPECT_EQ(context.Frm->EBankdraftSN->text(), u"BD-2"_qs);
    EXPECT_EQ(context.Frm->EOrganName->text(), u"李四汽修-B"_qs);
}

} // namespace
