// Quotations on a real book, their frame worked offscreen as a user does: the customer with its
// contact, phone and price rule, the rounded price of a new line, the checks, numbers that may
// repeat, a save that never touches the progress; the out-store voucher generated from a
// quotation at the quoted prices; the progress command with its log; the page's ratio.
#include "vouchers/Vr.OutStoreRoom.Frm.h"
#include "core/tests/TestShots.h"
#include "vouchers/Vr.Quotation.EditContext.h"
#include "vouchers/Vr.Quotation.List.h"
#include "vouchers/tests/TestOrders.h"
#include "vouchers/uFmAbjustVrProgress.h"

#include "Core.UI/uElementEdit.h"
#include "Core.UI/uElmentListCombo.h"
#include "basedata/B.Cust.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Drives quotations through their real frame and menu commands with scripted dialogs. An answer
// handed to Ui.AnswerDialog waits until the code under test opens a window, so it must be queued
// before Enter, GenerateOutStore, AdjustProgress or RunMenu is called. What the user did is then
// checked in the tables, through a newly read quotation or voucher, and in Conn->Batches, whose
// count shows whether a command wrote anything. The prices are picked so that the customer's rule
// gives a figure that has to be rounded.
class TQuotationTest : public TOrderTestBase {
protected:
    // Retail price x 87%.
    TGUID Cust = AddCust(u"长沙车行"_qs, u"0731-5555"_qs, 1, 87);

    // Runs after Cust is initialized, so the customer's row is there to update. 33.33 goes to all
    // wares, because 87% of it does not come out at whole cents.
    TQuotationTest() {
        Run(u"update EWare set OutPrice=33.33;"_qs);
        Run(Format(u"update ECust set Spokesman_Name='王经理' where IID=%s;", {G(Cust)}));
    }
    // NewVoucher opens the dialog, and the call returns once the queued answer has closed it. The
    // result is null if no quotation came back, so callers test it. The new Ref is made in the
    // same expression that holds the returned one, so the object stays alive in between.
    Ref<TQuotationElement> Enter() {
        const Ref<TQuotationConvert> convert = MakeRef<TQuotationConvert>();
        convert->Set_AccountBook(Book.get());
        return Ref<TQuotationElement>(dynamic_cast<TQuotationElement*>(convert->NewVoucher().get()));
    }
    Ref<TAdVQuotationElement> Saved(const QList<TLine>& Lines) {
        const Ref<TQuotationElement> q = NewQuotation(u"BJ-1"_qs, Lines, Cust);
        // EXPECT and not ASSERT, because gtest's ASSERT macros can be used in functions returning
        // void only. Quotations made here all carry the number BJ-1.
        EXPECT_EQ(q->Synchronization(1, nullptr), S_OK);
        return ReadAs<TAdVQuotationElement>(q->IID());
    }
};

TEST_F(TQuotationTest, AQuotationTypedIntoItsFrameTakesTheCustomersRoundedPriceAndStartsAsAnOffer) {
    // This block runs inside the call of Enter further down, not here.
    Ui.AnswerDialog([this](QDialog& d) {
        d.activateWindow();
        // The typing and clicking below rely on the focus, so the window must be active first.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        auto& f = FrameIn<TFrmQuotation>(d, u"FrmQuotation"_qs);
        EXPECT_EQ(f.LbTitle->text(), u"销售报价单"_qs);
        EXPECT_EQ(f.LbPriceRate->text(), u"单价=参考销售"_qs);
        EXPECT_EQ(f.WareSet->Get_Elements()->Count(), 1) << "one empty line to type into";
        TypeWareLine(f.DrawGrid1, 1, u"A1"_qs, u"2"_qs);
        // 2 x 33.33 = 66.66, the plain retail price, since no customer is chosen yet.
        EXPECT_EQ(f.WareSet->GetSum(), Currency::FromDouble(66.66)) << "without customer the reference sale price";
        // The first OK is meant to fail. The lines typed so far must survive it, as the sums below
        // still contain them.
        ClickOk(d);
        EXPECT_EQ(TakeBalloons(Ui), QStringList{u"必录项|[客户]不能为空。\r\n点击 客户... 标签按钮可进行选择输入。"_qs});

        // Sets what the chooser will return, so it has to stand before the click on the customer
        // label that opens it.
        Chosen = Ref<IInterface>(Book->GetCustElement(Cust));
        QTest::mouseClick(f.LOrganElement, Qt::LeftButton);
        EXPECT_EQ(f.ECustElement->text(), u"长沙车行"_qs);
        EXPECT_EQ(f.ELinkMan_Name->text(), u"王经理"_qs);
        EXPECT_EQ(f.ELinkMan_Phone->text(), u"0731-5555"_qs);
        EXPECT_EQ(f.LbPriceRate->text(), CustPriceRateText(1, 87));
        TypeWareLine(f.DrawGrid1, 2, u"B1"_qs, u"1"_qs);
        // 33.33 x 87% = 28.9971, quoted as 29.00.
        EXPECT_EQ(f.WareSet->GetSum(), Currency::FromDouble(66.66 + 29.0));
        f.EEmployee_Name->setEditText(u"赵六"_qs);
        d.grab().save(ShotPath(u"quotation_frame.png"_qs));
        ContinueAppending(d, false);
        ClickOk(d);
        EXPECT_TRUE(TakeBalloons(Ui).isEmpty());
        EXPECT_FALSE(d.isVisible());
    });
    const Ref<TQuotationElement> saved = Enter();
    ASSERT_TRUE(saved);
    EXPECT_TRUE(Ui.ShownOf(TUIKind::OkCancel).isEmpty());
    const Ref<TAdVQuotationElement> read = ReadAs<TAdVQuotationElement>(saved->IID());
    // A quotation is saved with status 0 at once, without a draft stage in between.
    EXPECT_EQ(read->GetVrStatus(), 0);
    EXPECT_EQ(read->Detail.Progress, u"报价"_qs);
    EXPECT_EQ(read->Detail.Cust_Linkman_Name, u"王经理"_qs);
    EXPECT_EQ(read->Detail.EmployeeName, u"赵六"_qs);
    EXPECT_EQ(read->Detail.WareAmount, Currency::FromDouble(95.66));
    EXPECT_EQ(read->Detail.WaresetLineCnt, 2);
    EXPECT_FALSE(Conn->Batches.last().contains(u"RWare"_qs, Qt::CaseInsensitive)) << "a quotation moves no stock";
    EXPECT_EQ(read->Get_ActionMask(), VrCmdEdit | VrCmdInvalid | VrCmdRecheck);
}

TEST_F(TQuotationTest, TwoQuotationsMayCarryOneNumberAndASaveKeepsTheProgress) {
    const Ref<TAdVQuotationElement> first = Saved({{WareA, 1, 30}});
    // Written straight to the table, past the quotation object, so that the stored progress
    // differs from the one a quotation starts with.
    Run(Format(u"update V_Quotation set Progress='成交' where IID=%s;", {G(first->IID())}));
    const Ref<TQuotationElement> second = NewQuotation(u"BJ-1"_qs, {{WareA, 1, 30}}, Cust);
    TQuotationEditContext context;
    context.CreateUI();
    ASSERT_EQ(context.ReadObj(static_cast<IVoucherElement*>(second.get())), S_OK);
    // The edit context's own check must accept the number although BJ-1 is already stored under
    // another IID.
    EXPECT_TRUE(context.DoOK()) << "the number of another quotation";
    ASSERT_EQ(context.WriteObj(static_cast<IVoucherElement*>(second.get())), S_OK);
    ASSERT_EQ(second->Synchronization(1, nullptr), S_OK);
    EXPECT_EQ(Count(u"V_Quotation"_qs, u"SN='BJ-1'"_qs), 2);

    const Ref<TAdVQuotationElement> again = ReadAs<TAdVQuotationElement>(first->IID());
    // An ordinary change followed by a save. The progress is then read by SQL and not from the
    // object, as the table is what counts.
    again->PremDetail.Comments = u"改"_qs;
    ASSERT_EQ(again->Synchronization(1, nullptr), S_OK);
    EXPECT_EQ(Conn->Value(Format(u"select Progress from V_Quotation where IID=%s;", {G(first->IID())})).ToString(),
              u"成交"_qs);
}

TEST_F(TQuotationTest, GeneratingAnOutStoreVoucherOfThreeLinesKeepsTheQuotedPricesAndLogsOnce) {
    // With two rooms the frame has a real choice, and the check below shows that it proposes the
    // first.
    AddRoom(u"二号库"_qs);
    for (const TGUID& ware : {WareA, WareB, WareC}) Stock(ware, Room, 10);
    const Ref<TAdVQuotationElement> q = Saved({{WareA, 2, 30}, {WareB, 1, 45.5}, {WareC, 4, 8}});
    EXPECT_EQ(MenuOf(q.get()).mid(MenuOf(q.get()).indexOf(u"生成配件出库单(&A)..."_qs)),
              (QStringList{u"生成配件出库单(&A)..."_qs, u"调整报价单状态(&S)..."_qs, u"-"_qs, u"配件清单"_qs,
                           u"清单复制(&C)"_qs, u"保存为Excel Xml电子表格(&S)"_qs}));
    // Remembered so that the cancelled dialog can be shown to have written nothing, neither
    // voucher nor log.
    const int batches = int(Conn->Batches.size());
    Ui.AnswerDialog([](QDialog& d) { d.reject(); });
    EXPECT_NE(q->GenerateOutStore(), S_OK);
    EXPECT_EQ(int(Conn->Batches.size()), batches) << "cancelled: nothing written";

    Ui.AnswerDialog([this](QDialog& d) {
        auto& f = FrameIn<TFrmOutStoreRoom>(d, u"FrmOutStoreRoom"_qs);
        EXPECT_FALSE(f.EisDraft->isChecked());
        EXPECT_EQ(f.ECustElement->IID(), Cust);
        EXPECT_EQ(f.EStoreRoomElement->currentText(), u"一号库"_qs);
        EXPECT_EQ(f.ECatalog->currentText(), u"现款销售"_qs);
        EXPECT_EQ(f.WareSet->GetWareLineCnt(), 3);
        // 2 x 30 + 1 x 45.5 + 4 x 8 = 137.5. Priced again by the customer's rule, the seven units
        // would come to 7 x 29.00 = 203.
        EXPECT_EQ(f.WareSet->GetSum(), Currency::FromDouble(137.5)) << "the quoted prices";
        QTest::mouseClick(f.Lsn, Qt::LeftButton);
        // The answer to the question is queued before OK is clicked, since the question comes up
        // during that click.
        Ui.AnswerQuestion(true);
        ClickOk(d);
    });
    RunMenu(q.get(), u"生成配件出库单(&A)..."_qs);
    // The new voucher is picked up from what the window shows, and its IID leads to the stored
    // one, so both the display and the save are covered.
    const Ref<IVoucherElement> shown = Supports<IVoucherElement>(Shown());
    ASSERT_TRUE(shown) << "the window shows the new voucher";
    const Ref<TAdVOutStoreRoomElement> out = ReadOut(Supports<IUniqueObject>(shown)->IID());
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetVrStatus(), 0);
    // Number, IID and type of the source are stored together, which lets the voucher lead back to
    // its quotation.
    EXPECT_EQ(out->Detail.VSourceSN, u"BJ-1"_qs);
    EXPECT_EQ(out->Detail.VSourceIID, q->IID());
    EXPECT_EQ(out->Detail.VSourceTypeIID, QuotationVTypeIID);
    EXPECT_EQ(out->Detail.CatalogIID, CatalogCashSaleIID);
    EXPECT_EQ(out->Detail.EmployeeName, u"张三"_qs);
    EXPECT_EQ(Count(u"RWareOut"_qs, Format(u"VIID=%s", {G(out->IID())})), 3);
    EXPECT_EQ(Count(u"RWareOut"_qs, Format(u"VIID=%s and WareIID=%s and PerPrice=45.5", {G(out->IID()), G(WareB)})), 1);
    // The log belongs to the quotation (VIID) and names the new voucher's number, so it can be
    // written only once that number is known.
    EXPECT_EQ(Count(u"LVReplyLog"_qs, Format(u"VIID=%s and Title='生成出库单' and InfoTxt=%s",
                                            {G(q->IID()), S(u"生成出库单 "_qs + out->GetSN())})),
              1);
    // Counted without a filter: the attempt cancelled earlier left no log either.
    EXPECT_EQ(Count(u"LVReplyLog"_qs), 1);
    EXPECT_EQ(ReadAs<TAdVQuotationElement>(q->IID())->Detail.Progress, u"报价"_qs) << "the progress stays";
}

TEST_F(TQuotationTest, ChangingTheProgressWritesItAndItsLogInOneBatchAndReadsTheQuotationAgain) {
    User->NikeName = u"小张"_qs; // the log keeps the login name, never the nickname
    const Ref<TAdVQuotationElement> q = Saved({{WareA, 1, 30}});
    const int batches = int(Conn->Batches.size());
    Ui.AnswerDialog([](QDialog& d) { d.reject(); });
    // A cancelled dialog gives 1, not S_OK, and no batch is sent.
    EXPECT_EQ(q->AdjustProgress(), 1);
    EXPECT_EQ(int(Conn->Batches.size()), batches);

    Ui.AnswerDialog([](QDialog& d) {
        // A cast to a reference throws if another dialog comes up, so the checks below cannot run
        // on the wrong window.
        auto& dialog = dynamic_cast<TFmAbjustVrProgress&>(d);
        EXPECT_EQ(dialog.windowTitle(), u"调整销售进度"_qs);
        EXPECT_EQ(dialog.Progress(), u"报价"_qs);
        for (QRadioButton* button : d.findChildren<QRadioButton*>())
            if (button->text() == u"成交"_qs) QTest::mouseClick(button, Qt::LeftButton);
        d.grab().save(ShotPath(u"progress_dialog.png"_qs));
        QTest::mouseClick(dialog.BtOK, Qt::LeftButton);
    });
    RunMenu(q.get(), u"调整报价单状态(&S)..."_qs);
    // Progress and log must go out together. Two batches could leave a changed progress without
    // its log if the second failed.
    ASSERT_EQ(int(Conn->Batches.size()), batches + 1) << "one batch";
    // The object q was read before the change, so the command itself has to refresh it for the
    // window to show the new state.
    EXPECT_EQ(q->Detail.Progress, u"成交"_qs) << "read again";
    EXPECT_EQ(Count(u"V_Quotation"_qs, u"Progress='成交'"_qs), 1);
    // The text is old and new progress joined by "->" and ends with a space, which the comparison
    // includes.
    EXPECT_EQ(Count(u"LVReplyLog"_qs, Format(u"VIID=%s and Title='调整销售状态' and InfoTxt='报价->成交 ' and "
                                            u"InfoHtml='报价->成交 ' and UserName='张三' and UserIID=%s",
                                            {G(q->IID()), G(User->UserIID)})),
              1);
}

TEST_F(TQuotationTest, ThePageGivesTheAmountAsTheRatioOfTheLinesSum) {
    struct TRow {
        const char* Name;
        QList<TLine> Lines;
        double Amount;
        QString Total;
    } rows[] = {
        {"quoted below the lines", {{WareA, 2, 50}}, 90, u"总金额90 =0.90 * 100"_qs},
        {"lines summing to 0", {{WareA, 2, 0}}, 0, u"总金额0 =0.00 * 0"_qs},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        const Ref<TQuotationElement> q = NewQuotation(u"P"_qs, row.Lines, Cust);
        // Set by hand after the lines, as the amount would otherwise equal their sum. The
        // quotation is not saved, since the page is built from the object.
        q->Detail.WareAmount = Currency::FromDouble(row.Amount);
        q->Detail.Cust_Linkman_Name = u"王经理"_qs;
        const QString page = q->Content();
        EXPECT_TRUE(page.contains(row.Total)) << page.toStdString();
        EXPECT_TRUE(page.contains(u"报价"_qs));
        EXPECT_TRUE(page.contains(u"王经理"_qs));
    }
    EXPECT_EQ(QuotationRatio(Currency(90), Currency(100)), 0.9f);
    // The guard is on the second argument: any amount over a sum of zero gives 0, even 5.
    EXPECT_EQ(QuotationRatio(Currency(5), Currency()), 0.0f);
}

} // namespace
