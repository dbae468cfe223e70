// Settling stock vouchers in cash and adjusting them, on a real book: the guards of every
// command in their order with their texts, the rows a full and a part settlement write, the
// cancelling right after, the refusals of a rechecked or closed money voucher, a failing batch,
// the price and catalog adjustments, and the menus and page action that reach the commands.
#include "vouchers/tests/TestMoney.h"

#include "Core.UI/Mneyedit.h"
#include "Core.UI/Velm.ActionEvent.h"
#include "accountbook/Kv.Authority.h"
#include "basedata/B.CapitalAccount.h"
#include "vouchers/uFmCashSettle.h"

#include <QAction>
#include <QButtonGroup>
#include <QDialog>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include "vouchers/Vr.WarePayMoney.h"
#include "vouchers/Vr.WareReceiveMoney.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Fixture that posts stock vouchers on the book of the base class and drives their commands as a
// user would. A test posts a voucher with Purchase or Sale, queues the answer to the coming dialog
// with one of the Answer methods, runs the command, and then reads the result three ways: from the
// voucher object, from the tables through Conn, and from the messages kept in Ui. The answer has
// to be queued before the command, because the dialog opens inside it.
class TSettleTest : public TMoneyTestBase {
protected:
    TScriptedUIService Ui;
    // The ware and the room are entered into the book while the members are initialised, so they
    // exist before the constructor body runs and before a test posts a voucher with them.
    TGUID WareA = AddWare(u"A1"_qs, u"刹车片"_qs, 10);
    TGUID Room = AddRoom(u"一号库"_qs);

    // The purchase's cancelling and price adjustment are guarded by no rights item: every user
    // may; the others need the rights of "出库结算".
    TSettleTest() {
        // The money kinds are known to the book, as at start-up: the bar links the settlement.
        RegisterWarePayMoneyKind();
        RegisterWareReceiveMoneyKind();
        // The mask has one bit for each right used here. The refusal table below takes single bits
        // away: 0x6 lacks bit 0, the right to settle, and 0x3 lacks bit 2, the right to adjust.
        User->Grant(TOutStoreRoomActionAuthorityElement::ClassIID, 0x7);
        // Several tests post a sale of 10 pieces with no purchase before it, so the stock has to
        // be allowed to go below zero.
        AllowNegativeStock(true);
    }

    // The voucher was saved a while ago: a later change shows in its time of change, which
    // counts whole seconds.
    void Written(const QString& Table, const TGUID& IID) {
        // Without this stamp, posting and the command under test could fall into the same second,
        // and a stale copy would carry the same time as the changed row and pass for current.
        Run(Format(u"update %s set ModifiedTime=#2026-12-01 08:00:00# where IID=%s;", {Table, G(IID)}));
    }
    // A posted cash purchase of 10 x 100.00, read back from the book.
    Ref<TStockVoucherElement> Purchase(const QString& SN = u"IN-1"_qs) {
        // The two lines come to 10 x 100 + 1 x 0 = 1000. The line with price 0 leaves the total
        // alone but gives the voucher a second stock row, so tests can check that an adjustment
        // reaches both rows.
        const Ref<TInStoreRoomElement> v =
            NewVoucher(SN, 0, {{WareA, 10, 100}, {WareA, 1, 0}}, Provider, Room);
        v->Detail.CatalogIID = CatalogCashPurchaseIID;
        EXPECT_EQ(v->Synchronization(1, nullptr), S_OK);
        // The time is stamped before the voucher is read back, so the returned object holds the
        // stamped time. In the other order the object would already differ from its row and count
        // as changed elsewhere.
        Written(u"V_InStoreRoom"_qs, v->IID());
        return Read(v->IID());
    }
    // A posted cash sale of 10 x 100.00, read back from the book.
    Ref<TStockVoucherElement> Sale(const QString& SN = u"OUT-1"_qs) {
        // Same figures as the purchase: two stock rows and a total of 1000.
        const Ref<TOutStoreRoomElement> v =
            NewOutVoucher(SN, 0, {{WareA, 10, 100}, {WareA, 1, 0}}, Cust, Room);
        EXPECT_EQ(v->Synchronization(1, nullptr), S_OK);
        Written(u"V_OutStoreRoom"_qs, v->IID());
        return Book->OLE().GetElement<TAdVOutStoreRoomElement>(v->IID());
    }
    // The money voucher that settled the voucher, made findable by its path as the product's
    // book finds it.
    TGUID MoneyOf(const TMoneyCase& Kind, const TGUID& Source) {
        // The money voucher is found through VSourceIID, which holds the stock voucher's id.
        // GUID_NULL comes back when there is none, and then no path is registered, which lets a
        // caller assert on the result.
        const TGUID money =
            Conn->Value(Format(u"select IID from %s where VSourceIID=%s;", {Kind.TbName, G(Source)}))
                .ToGUID();
        // The path is made of the voucher type's id and the money voucher's id. The object put
        // there is read at this moment, so a test that changes the money voucher's row directly
        // does so before calling MoneyOf.
        if (money != GUID_NULL)
            Book->Paths[Format(u"%s.items[%s]", {Kind.VTypeIID.ToString(), money.ToString()})] =
                Ref<IInterface>(static_cast<IVoucherElement*>(ReadMoney(Kind, money).get()));
        return money;
    }
    // The settlement dialog answered: the whole amount, or a part when Part is not empty.
    void AnswerSettle(const QString& Part = QString()) {
        // Part is captured by value because the lambda runs later, inside the command, when the
        // argument of this call is gone.
        Ui.AnswerDialog([Part](QDialog& d) {
            // The cast to a reference throws std::bad_cast if the command opens some other dialog,
            // so a wrong dialog fails the test instead of being answered.
            auto& f = dynamic_cast<TFmCashSettle&>(d);
            if (!Part.isEmpty()) {
                // The click goes near the left edge, where the button's indicator is. A radio
                // button reacts on its indicator and label, and the centre of a widely stretched
                // one can lie outside both.
                QTest::mouseClick(f.RSettlesome, Qt::LeftButton, {}, QPoint(6, f.RSettlesome->height() / 2));
                f.ESettleAmount->setFocus();
                QTest::keyClicks(f.ESettleAmount, Part);
            }
            QTest::mouseClick(f.BtOK, Qt::LeftButton);
        });
    }
    void AnswerPrice(const QString& Price, const QString& Reason) {
        Ui.AnswerDialog([Price, Reason](QDialog& d) {
            auto& f = dynamic_cast<TFmAbjustVrPrice&>(d);
            QTest::mouseClick(f.AcAbjustPrice, Qt::LeftButton);
            f.ENewPrice->setFocus();
            // Ctrl+A selects what the field already holds, so the typed price replaces it instead
            // of being added to it.
            QTest::keyClick(f.ENewPrice, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(f.ENewPrice, Price);
            f.EPriceReason->setPlainText(Reason);
            QTest::mouseClick(f.BtOK, Qt::LeftButton);
        });
    }
    // Returns the error boxes shown so far as "caption|text" and then empties the whole list,
    // questions and info boxes included. A test that also needs those must fetch them before
    // calling this.
    QStringList Errors() {
        QStringList out;
        for (const auto& shown : Ui.ShownOf(TUIKind::Error))
            out << shown.Caption + u'|' + shown.Text;
        Ui.Shown.clear();
        return out;
    }
    // The newest log row comes first by rowid, so after a settlement and its cancelling this gives
    // the cancelling's entry. Fd names the column to read.
    QString Reply(const TGUID& Voucher, const QString& Fd) {
        return Conn
            ->Value(Format(u"select %s from LVReplyLog where VIID=%s order by rowid desc;", {Fd, G(Voucher)}))
            .ToString();
    }
};

// Each row posts a fresh voucher, spoils one condition in Setup and expects that command's
// refusal. The statuses used are -1 for a draft, 1 for rechecked and -5 for voided; a posted
// voucher has 0.
TEST_F(TSettleTest, EachCommandRefusesInItsOrderWithItsTextAndWritesNothing) {
    using TSetup = std::function<void(const Ref<TStockVoucherElement>&)>;
    using TCmd = HRESULT (TStockVoucherElement::*)();
    const TSetup none = [](const Ref<TStockVoucherElement>&) {};
    // Setups work at two levels. Some change the object alone; others change the row and call
    // Refresh so the object sees it. The "changed elsewhere" row leaves Refresh out on purpose:
    // the object keeps the 2026 stamp while its row says 2030, and that difference is what gets
    // refused.
    const struct {
        const char* Name;
        bool In;
        TCmd Command;
        TSetup Setup;
        // %2 stands for the voucher's type name, which the texts about missing rights use in place
        // of the number.
        QString Error; // caption|text, %1 the voucher's number
    } rows[] = {
        {"draft", true, &TStockVoucherElement::CashSettle,
         [](const Ref<TStockVoucherElement>& V) { V->SetVrStatus(-1); },
         u"现结中断|%1尚未过账,不能进行现结操作!"_qs},
        {"voided", false, &TStockVoucherElement::CashSettle,
         [](const Ref<TStockVoucherElement>& V) { V->SetVrStatus(-5); },
         u"现结中断|单据%1状态无法进行现结操作"_qs},
        {"amount 0", true, &TStockVoucherElement::CashSettle,
         [this](const Ref<TStockVoucherElement>& V) {
             Run(u"update V_InStoreRoom set WareAmount=0;"_qs);
             V->Refresh();
         },
         u"现结中断|单据%1金额为零，无法进行现结操作"_qs},
        {"no right to settle", false, &TStockVoucherElement::CashSettle,
         [this](const Ref<TStockVoucherElement>&) {
             User->Grant(TOutStoreRoomActionAuthorityElement::ClassIID, 0x6);
         },
         u"现结中断|无权限对%2进行现结操作"_qs},
        {"not settled", true, &TStockVoucherElement::CancelSettle, none,
         u"弃结中断|单据%1未现结，无法进行弃结操作"_qs},
        {"rechecked", true, &TStockVoucherElement::AbjustPrice,
         [](const Ref<TStockVoucherElement>& V) { V->SetVrStatus(1); },
         u"调价中断|%1已经复核了,不能进行调整结算价操作!"_qs},
        {"closed", false, &TStockVoucherElement::AbjustPrice,
         [this](const Ref<TStockVoucherElement>& V) {
             Run(Format(u"update V_OutStoreRoom set VPeriodIID=%s;", {G(CreateRandomGUID())}));
             V->Refresh();
         },
         u"调价中断|%1已经结账了,不能进行调整结算价操作!"_qs},
        {"closed catalog", true, &TStockVoucherElement::AbjustCatalog,
         [this](const Ref<TStockVoucherElement>& V) {
             Run(Format(u"update V_InStoreRoom set VPeriodIID=%s;", {G(CreateRandomGUID())}));
             V->Refresh();
         },
         u"调整入库类型中断|单据%1已结账,不能进行调整入库类型操作!"_qs},
        {"no right to adjust", false, &TStockVoucherElement::AbjustCatalog,
         [this](const Ref<TStockVoucherElement>&) {
             User->Grant(TOutStoreRoomActionAuthorityElement::ClassIID, 0x3);
         },
         u"调整出库类型中断|无权限对%2进行调整出库类型操作"_qs},
        {"changed elsewhere", true, &TStockVoucherElement::CashSettle,
         [this](const Ref<TStockVoucherElement>&) {
             Run(u"update V_InStoreRoom set ModifiedTime=#2030-01-01 10:00:00#;"_qs);
         },
         u"现结中断|数据已更改,请刷新单据%1再尝试现结操作!"_qs},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        // Full rights are given back on each pass, since an earlier row may have taken a bit away
        // and would otherwise cause the refusal in the rows after it.
        User->Grant(TOutStoreRoomActionAuthorityElement::ClassIID, 0x7);
        const Ref<TStockVoucherElement> v =
            row.In ? Purchase(QString::fromLatin1(row.Name)) : Sale(QString::fromLatin1(row.Name));
        row.Setup(v);
        Ui.Shown.clear();
        // Counted after posting and Setup, so the comparison below covers the command alone.
        const int batches = int(Conn->Batches.size());
        EXPECT_EQ((v.get()->*row.Command)(), E_FAIL);
        QString expected = row.Error;
        expected.replace(u"%1"_qs, v->GetSN()).replace(u"%2"_qs, v->TypeName());
        EXPECT_EQ(Errors(), QStringList{expected});
        EXPECT_EQ(Conn->Batches.size(), batches) << "nothing written";
        EXPECT_EQ(Ui.Unused(), 0);
        // Some setups update a whole table without a where clause, and the vouchers of earlier
        // rows would be caught by them. Emptying the tables keeps each row's voucher alone in the
        // book.
        for (const char16_t* table : {u"V_InStoreRoom", u"V_OutStoreRoom", u"RWareIn", u"RWareOut"})
            Run(u"delete from "_qs + QString::fromUtf16(table) + u";"_qs);
    }
}

// Follows one purchase through its whole cycle on the same object, with no Refresh between: settle
// 1000, answer "No" to the cancelling, then "Yes". After each step both the object and the rows
// are checked, because the object has to keep up with what the command wrote.
TEST_F(TSettleTest, AFullSettlementWritesAPostedPaymentThatCancellingRightAfterVoids) {
    const Ref<TStockVoucherElement> v = Purchase();
    AnswerSettle();
    ASSERT_EQ(v->CashSettle(), S_OK);
    EXPECT_TRUE(Errors().isEmpty());
    EXPECT_EQ(v->Fields().Settled, Currency(1000));
    EXPECT_EQ(Conn->Value(u"select FirstPayed from V_InStoreRoom;"_qs).ToDouble(), 1000.0);
    // Besides giving the id, this call registers the payment's path, which the bar checks below
    // rely on to find the payment from the purchase.
    const TGUID money = MoneyOf(PaymentCase, v->IID());
    ASSERT_NE(money, GUID_NULL);
    EXPECT_EQ(Field(PaymentCase, u"Status"_qs, money).ToInt(), 0);
    EXPECT_EQ(Field(PaymentCase, u"Amount"_qs, money).ToDouble(), 1000.0);
    EXPECT_EQ(Field(PaymentCase, u"CapitalAccountIID"_qs, money).ToGUID(), CashSettlementAccountIID);
    EXPECT_EQ(Field(PaymentCase, u"Comments"_qs, money).ToString(), u"该单据由现结生成"_qs);
    EXPECT_EQ(Field(PaymentCase, u"PayStyle"_qs, money).ToString(), u"现金"_qs);
    EXPECT_EQ(Field(PaymentCase, u"ProviderName"_qs, money).ToString(), u"东风配件"_qs);
    EXPECT_EQ(Field(PaymentCase, u"EmployeeName"_qs, money).ToString(), u"张三"_qs);
    EXPECT_EQ(Field(PaymentCase, u"VSourceSN"_qs, money).ToString(), u"IN-1"_qs);
    EXPECT_EQ(Field(PaymentCase, u"VSourceTypeIID"_qs, money).ToGUID(), InStoreRoomVTypeIID);
    EXPECT_EQ(Count(u"LNewLog"_qs, u"VIID="_qs + G(money)), 1);
    EXPECT_EQ(Reply(v->IID(), u"InfoTxt"_qs), u"全款结清"_qs);
    const QString html = Reply(v->IID(), u"InfoHtml"_qs);
    EXPECT_TRUE(html.startsWith(u"全款结清,生成付款单 "_qs)) << html.toStdString();
    EXPECT_TRUE(html.contains(money.ToString()));
    // The bar links the payment; the payment's page and bar link back.
    EXPECT_EQ(NavBarText(v.get()), u"入库|[现结]"_qs);
    EXPECT_EQ(NavBarText(ReadMoney(PaymentCase, money).get()), u"[入库]|现结"_qs);

    // Cancelling right after runs on the voucher as it is: "No" writes nothing, "Yes" voids.
    Ui.AnswerQuestion(false);
    // A declined question gives 1, which is S_FALSE: not S_OK, yet not a failure code either, so a
    // caller can tell "not done" from an error.
    EXPECT_EQ(v->CancelSettle(), 1);
    EXPECT_EQ(Field(PaymentCase, u"Status"_qs, money).ToInt(), 0);
    Ui.AnswerQuestion(true);
    ASSERT_EQ(v->CancelSettle(), S_OK);
    // Taken before Errors(), which empties the list. It holds the questions of both cancelling
    // attempts, so the checks look at the last one.
    const auto questions = Ui.ShownOf(TUIKind::YesNo);
    EXPECT_TRUE(Errors().isEmpty());
    ASSERT_FALSE(questions.isEmpty());
    EXPECT_EQ(questions.last().Caption, u"确认弃结"_qs);
    EXPECT_EQ(questions.last().Text, u"确实要弃结IN-1吗!"_qs);
    // Voiding keeps the payment's row and sets its status to -5, with one entry in LInvalidLog.
    // The purchase's paid amount goes back to 0 in the object and in FirstPayed.
    EXPECT_EQ(Field(PaymentCase, u"Status"_qs, money).ToInt(), -5);
    EXPECT_EQ(Count(u"LInvalidLog"_qs, u"VIID="_qs + G(money)), 1);
    EXPECT_TRUE(v->Fields().Settled.IsZero());
    EXPECT_EQ(Conn->Value(u"select FirstPayed from V_InStoreRoom;"_qs).ToDouble(), 0.0);
    EXPECT_TRUE(Reply(v->IID(), u"InfoHtml"_qs).startsWith(u"弃结操作,作废付款单 "_qs));
}

// 300 of the 1000 is settled, so FirstReceived, the receipt's amount and the log text all have to
// show 300 and not the voucher's total.
TEST_F(TSettleTest, APartSettlementOfASaleWritesAReceiptOfThePart) {
    const Ref<TStockVoucherElement> v = Sale();
    AnswerSettle(u"300"_qs);
    ASSERT_EQ(v->CashSettle(), S_OK);
    EXPECT_EQ(Conn->Value(u"select FirstReceived from V_OutStoreRoom;"_qs).ToDouble(), 300.0);
    const TGUID money = MoneyOf(ReceiptCase, v->IID());
    EXPECT_EQ(Field(ReceiptCase, u"Amount"_qs, money).ToDouble(), 300.0);
    EXPECT_EQ(Field(ReceiptCase, u"CustName"_qs, money).ToString(), u"李四汽修"_qs);
    EXPECT_EQ(Field(ReceiptCase, u"VSourceIID"_qs, money).ToGUID(), v->IID());
    EXPECT_EQ(Reply(v->IID(), u"InfoTxt"_qs), u"部分结算 300"_qs);
    EXPECT_TRUE(Reply(v->IID(), u"InfoHtml"_qs).startsWith(u"部分结算 300,生成收款单 "_qs));
    // The receipt refuses to be voided on its own.
    QString reason;
    // Check_Invalid answers false and fills in the reason. The receipt has to be undone through
    // the sale, where cancelling also resets the settled amount; voiding it alone would leave the
    // sale marked as settled.
    EXPECT_FALSE(ReadMoney(ReceiptCase, money)->Check_Invalid(reason));
    EXPECT_EQ(reason, u"该单据由现结生成,建议由出库单弃结"_qs);
}

// Cancelling would void the money voucher, so its state decides as well as the stock voucher's.
// Each row settles in full, changes the money voucher directly in its table and expects the
// settlement to stay as it was.
TEST_F(TSettleTest, CancellingIsRefusedWhileTheMoneyVoucherIsRecheckedOrClosed) {
    const struct {
        const char* Name;
        bool In;
        QString Update;
        QString Error; // %1 the money voucher's number
    } rows[] = {
        {"payment rechecked", true, u"Status=1"_qs, u"弃结中断|现结付款单已经复核，无法进行弃结操作"_qs},
        {"receipt closed", false, u"VPeriodIID='{11111111-2222-3333-4444-555555555555}'"_qs,
         u"弃结中断|现结收款单%1已经月结帐，无法进行弃结操作"_qs},
        {"receipt rechecked", false, u"Status=1"_qs, u"弃结中断|现结收款单%1已经复核，无法进行弃结操作"_qs},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        const TMoneyCase& kind = row.In ? PaymentCase : ReceiptCase;
        const Ref<TStockVoucherElement> v =
            row.In ? Purchase(QString::fromLatin1(row.Name)) : Sale(QString::fromLatin1(row.Name));
        AnswerSettle();
        ASSERT_EQ(v->CashSettle(), S_OK);
        // Only the money voucher's row is changed. The stock voucher and its time of change stay
        // untouched, so the refusal comes from the money voucher's state.
        Run(Format(u"update %s set %s where VSourceIID=%s;", {kind.TbName, row.Update, G(v->IID())}));
        const TGUID money = MoneyOf(kind, v->IID());
        Ui.Shown.clear();
        EXPECT_EQ(v->CancelSettle(), E_FAIL);
        QString expected = row.Error;
        // The text for a rechecked payment carries no number, so the replacement changes nothing
        // there; the two receipt texts get the receipt's number.
        EXPECT_EQ(Errors(), QStringList{expected.replace(u"%1"_qs, Field(kind, u"SN"_qs, money).ToString())});
        EXPECT_FALSE(v->Fields().Settled.IsZero());
        EXPECT_NE(Field(kind, u"Status"_qs, money).ToInt(), -5);
    }
}

// The trigger makes the insert into LVReplyLog fail after the other statements of the settlement
// have run. In SQLite, ABORT undoes just the failing statement and leaves the transaction open, so
// the empty tables below show that the whole batch was rolled back.
TEST_F(TSettleTest, AFailingLastStatementLeavesNothing) {
    Script(File.FileName,
           u"CREATE TRIGGER noreply BEFORE INSERT ON LVReplyLog BEGIN SELECT RAISE(ABORT, 'full'); END;"_qs);
    // Posting still succeeds with the trigger in place, so the failure belongs to the settlement
    // and not to the purchase.
    const Ref<TStockVoucherElement> v = Purchase();
    AnswerSettle();
    EXPECT_EQ(v->CashSettle(), E_FAIL);
    const QStringList errors = Errors();
    ASSERT_EQ(errors.size(), 1);
    // The message ends with a details part. The text is cut at its heading, and only the fixed
    // part before it is compared.
    EXPECT_EQ(errors[0].section(u"\n详情: "_qs, 0, 0),
              u"现结中断|账套写入失败,现结操作未完成,单据IN-1未改变\n原因: 写入的数据违反帐套的约束(例如记录重复)"_qs);
    EXPECT_TRUE(v->Fields().Settled.IsZero());
    EXPECT_EQ(Count(u"V_WarePayMoney"_qs), 0);
    EXPECT_EQ(Conn->Value(u"select FirstPayed from V_InStoreRoom;"_qs).ToDouble(), 0.0);
    // The purchase has its own entry in LNewLog from being posted, so it is left out. Any other
    // entry would belong to a payment that was not kept.
    EXPECT_EQ(Count(u"LNewLog"_qs, u"VIID<>"_qs + G(v->IID())), 0);
}

// The new total is stored as a ratio on the stock rows: 950 / 1000 = 0.95. Both rows get it, the
// one with price 0 as well. The purchase and the sale use different tables, so the second pass
// needs no clearing.
TEST_F(TSettleTest, APriceAdjustmentPutsTheRatioOnEveryStockRow) {
    for (const bool in : {true, false}) {
        SCOPED_TRACE(in ? "in-store" : "out-store");
        const Ref<TStockVoucherElement> v = in ? Purchase() : Sale();
        AnswerPrice(u"950"_qs, u"质量问题"_qs);
        ASSERT_EQ(v->AbjustPrice(), S_OK);
        EXPECT_TRUE(Errors().isEmpty());
        EXPECT_EQ(v->Fields().WareAmount, Currency(950));
        const QString table = in ? u"V_InStoreRoom"_qs : u"V_OutStoreRoom"_qs;
        const QString rows = in ? u"RWareIn"_qs : u"RWareOut"_qs;
        EXPECT_EQ(Conn->Value(u"select WareAmount from "_qs + table + u";"_qs).ToDouble(), 950.0);
        EXPECT_EQ(Count(rows, u"VIID="_qs + G(v->IID())), 2);
        EXPECT_EQ(Count(rows, u"VDiscount=0.95 and VIID="_qs + G(v->IID())), 2);
        EXPECT_EQ(Reply(v->IID(), u"InfoTxt"_qs),
                  Format(u"因 质量问题 调整结算价格 %s->%s",
                         {CurrToTextWan(Currency(1000)), CurrToTextWan(Currency(950))}));
    }
}

// Confirming the dialog without a change has to leave the catalog alone, so the kind it shows at
// opening must match the voucher's. If another kind were preselected, a plain OK would move the
// voucher to it.
TEST_F(TSettleTest, TheCatalogDialogShowsTheVouchersKindAndAnUnchangedCashPurchaseStaysOne) {
    const Ref<TStockVoucherElement> v = Purchase();
    // -1 is also what QButtonGroup gives when nothing is checked, so the check below fails both
    // when the dialog never ran and when it opened without a selection.
    int shownItem = -1;
    Ui.AnswerDialog([&](QDialog& d) {
        auto& f = dynamic_cast<TFmAbjustVrCatalog&>(d);
        shownItem = f.ECatalog->checkedId();
        QTest::mouseClick(f.BtOK, Qt::LeftButton);
    });
    ASSERT_EQ(v->AbjustCatalog(), S_OK);
    EXPECT_EQ(shownItem, 1) << "现款购入";
    EXPECT_EQ(Conn->Value(u"select CatalogIID from V_InStoreRoom;"_qs).ToGUID(), CatalogCashPurchaseIID);
    Ui.AnswerDialog([](QDialog& d) {
        auto& f = dynamic_cast<TFmAbjustVrCatalog&>(d);
        f.ECatalog->button(4)->setChecked(true);
        f.EPriceReason->setPlainText(u"录错"_qs);
        QTest::mouseClick(f.BtOK, Qt::LeftButton);
    });
    ASSERT_EQ(v->AbjustCatalog(), S_OK) << "a second command needs no refresh";
    EXPECT_EQ(Conn->Value(u"select CatalogIID from V_InStoreRoom;"_qs).ToGUID(), CatalogInitStockIID);
    // The catalog is kept on the stock rows too, so both rows of the purchase have to move along
    // with the voucher.
    EXPECT_EQ(Count(u"RWareIn"_qs, Format(u"CatalogIID=%s", {G(CatalogInitStockIID)})), 2);
    EXPECT_EQ(Reply(v->IID(), u"InfoTxt"_qs), u"因 录错 调整入库类型 现款订购->期初库存"_qs);
    EXPECT_EQ(v->Fields().CatalogIID, CatalogInitStockIID) << "the voucher shown catches up";
}

TEST_F(TSettleTest, ASettledVoucherOffersNoSecondSettlementFromMenuPageOrAStaleCopy) {
    const Ref<TStockVoucherElement> v = Purchase();
    // This second object is read before the settlement and never refreshed, so it goes on
    // believing that nothing has been paid.
    const Ref<TStockVoucherElement> stale = Read(v->IID());
    // Gives the menu's texts for one place of use, with disabled entries in parentheses, so that a
    // plain text matches an enabled entry only. The caller owns the actions that InitContextMenu
    // creates, hence the deletion.
    auto menu = [&](const TGUID& UI) {
        QList<QAction*> items;
        EXPECT_EQ(v->InitContextMenu(items, UI), S_OK);
        QStringList texts;
        for (QAction* item : items)
            texts << (item->isEnabled() ? item->text() : u"("_qs + item->text() + u")"_qs);
        qDeleteAll(items);
        return texts;
    };
    QStringList page = menu(IHtmlAble::InterfaceIID);
    EXPECT_TRUE(page.contains(u"现结(&S)..."_qs));
    EXPECT_TRUE(page.contains(u"调整结算价格(&A)..."_qs));
    EXPECT_TRUE(page.contains(u"调整入库类型(&T)..."_qs));
    EXPECT_TRUE(page.contains(u"配件清单"_qs));
    EXPECT_TRUE(page.contains(u"清单复制(&C)"_qs));
    EXPECT_FALSE(page.contains(u"弃结(&L)..."_qs));
    EXPECT_TRUE(v->Content().contains(u"self.cashsettle"_qs));

    // The page's button runs the settlement.
    const Ref<IActionEvent> button = Supports<IActionEvent>(v->GetAttrbute(u"cashsettle"_qs));
    ASSERT_TRUE(button);
    AnswerSettle();
    EXPECT_EQ(button->DoAction(), S_OK);
    EXPECT_EQ(Count(u"V_WarePayMoney"_qs), 1);

    page = menu(IHtmlAble::InterfaceIID);
    EXPECT_TRUE(page.contains(u"弃结(&L)..."_qs));
    EXPECT_FALSE(page.contains(u"现结(&S)..."_qs));
    EXPECT_FALSE(v->Content().contains(u"self.cashsettle"_qs));
    Ui.Shown.clear();
    // The stale object still shows an open amount, so its own figures would allow a settlement.
    // The changed time in the row is what stops it, and the count below confirms there is no
    // second payment.
    EXPECT_EQ(stale->CashSettle(), E_FAIL);
    EXPECT_EQ(Errors(), QStringList{u"现结中断|数据已更改,请刷新单据IN-1再尝试现结操作!"_qs});
    EXPECT_EQ(Count(u"V_WarePayMoney"_qs), 1);

    // A draft's page offers the settlement disabled; a list row offers the figures box.
    v->SetVrStatus(-1);
    // With FirstPayed at 0 the voucher counts as not settled again, which brings back the
    // settlement entry in place of the cancelling one.
    Run(u"update V_InStoreRoom set FirstPayed=0;"_qs);
    v->Refresh();
    // The draft status is set once more after Refresh, which loads the voucher from the book and
    // may replace a status set before it.
    v->SetVrStatus(-1);
    EXPECT_TRUE(menu(IHtmlAble::InterfaceIID).contains(u"(现结(&S)...)"_qs));
    EXPECT_TRUE(menu(IPriorityListItem::InterfaceIID).contains(u"配件成本变动(&R)..."_qs));
}

// A purchase shows its cost and a sale its profit. The boxes come in the order of the calls, and
// the purchase's first figure is the 1000.00 of its two lines. The figures after that are left
// unchecked; only their labels are compared.
TEST_F(TSettleTest, TheListRowsFiguresBoxShowsCostOrProfit) {
    const Ref<TStockVoucherElement> in = Purchase();
    const Ref<TStockVoucherElement> out = Sale();
    ASSERT_EQ(in->ShowRowFigures(), S_OK);
    ASSERT_EQ(out->ShowRowFigures(), S_OK);
    const auto boxes = Ui.ShownOf(TUIKind::Info);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0].Caption, u"IN-1成本核算"_qs);
    EXPECT_TRUE(boxes[0].Text.startsWith(u"本期进货价   1000.00\r\n本期成本价   "_qs))
        << boxes[0].Text.toStdString();
    EXPECT_EQ(boxes[1].Caption, u"OUT-1利润核算"_qs);
    EXPECT_TRUE(boxes[1].Text.startsWith(u"成本"_qs)) << boxes[1].Text.toStdString();
    EXPECT_TRUE(boxes[1].Text.contains(u" 毛利率"_qs));
}

} // namespace
