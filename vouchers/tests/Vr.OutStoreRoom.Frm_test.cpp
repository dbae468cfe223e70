// Entering out-store vouchers as a user works the append dialog, offscreen: the number
// proposed, the customer chosen with its price rule and its habit of buying on account, wares
// typed into the line grid at the customer's price, OK's checks in their order with their
// balloons (the stock held against the lines of one ware added up), the question before
// posting, a draft that asks nothing, and editing a voucher again.
#include "vouchers/Vr.OutStoreRoom.EditContext.h"
#include "core/tests/TestModal.h"
#include "core/tests/TestShots.h"
#include "vouchers/Vr.OutStoreRoom.List.h"
#include "vouchers/tests/TestOutStore.h"

#include "Core.UI/Velm.GridEdit.h"
#include "Core.UI/uElementEdit.h"
#include "Core.UI/uElmentListCombo.h"
#include "basedata/B.Cust.h"
#include "core/Velm.Prog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// A test registers a script with Ui.AnswerDialog first and then calls Enter, which opens the
// append dialog and lets the script work its controls. What was stored is checked after Enter
// returns. The wares, the customer and the room are member initialisers, so they are in the book
// before SetUp prices and stocks them.
class TFrmOutStoreRoomTest : public TOutStoreTestBase {
protected:
    TModalUIService Ui; // dialogs answered modally run modally; the others as scripted
    TGUID WareA = AddWare(u"A1"_qs, u"刹车片"_qs, 10);
    TGUID WareB = AddWare(u"B1"_qs, u"机油滤清器"_qs, 20);
    // Retail price x 90%.
    TGUID Cust = AddCust(u"长沙车行"_qs, u"0731-5555"_qs, 1, 90);
    TGUID Room = AddRoom(u"一号库"_qs);
    Ref<IInterface> Chosen; // what the selection window answers
    // Counts openings of the selector, including those whose answer the form refuses.
    int Selections = 0;

    void SetUp() override {
        // The hook captures this fixture, so TearDown has to empty the slot before the fixture is
        // destroyed.
        ProgramSlots().SelectElement = [this](IProgram*, IInterface*, const QString&) {
            ++Selections;
            return Chosen;
        };
        // The proposed voucher number takes its year and month from this date: 2026-12-10 gives
        // 202612-001.
        Book->BusinessDate = EncodeDate(2026, 12, 10);
        // Has no where clause, so both wares get a reference sale price of 50. At the customer's
        // 90% that makes 45.
        Run(u"update EWare set OutPrice=50;"_qs);
        // The quantities typed in the tests are chosen around this 4: 3 and 3 exceed it, 3 and 1
        // use it up, and 5 leaves -1.
        Stock(WareA, Room, 4);
        Stock(WareB, Room, 10);
    }
    void TearDown() override { ProgramSlots().SelectElement = {}; }

    // Throws when the frame is absent, because the function returns a reference and the fatal
    // gtest assertions work only in functions returning void.
    static TFrmOutStoreRoom& Frame(QDialog& Dialog) {
        auto* frame = Dialog.findChild<TFrmOutStoreRoom*>(u"FrmOutStoreRoom"_qs);
        if (!frame) throw std::runtime_error("no out-store frame");
        return *frame;
    }
    static void Ok(QDialog& Dialog) { QTest::mouseClick(Dialog.findChild<QPushButton*>(u"BtOK"_qs), Qt::LeftButton); }
    // The box that asks for another voucher is not looked up by name: whichever check box is not
    // EisDraft gets the value. Scripts pass false before the OK that should succeed, so that entry
    // ends with that voucher.
    static void Continue(QDialog& Dialog, bool More) {
        for (QCheckBox* box : Dialog.findChildren<QCheckBox*>())
            if (box->objectName() != u"EisDraft"_qs) box->setChecked(More);
    }
    // Empties the whole record of what was shown, questions as well as balloons. Each call
    // therefore reports what came up since the previous one, and a later look at Ui.ShownOf covers
    // only newer messages.
    QStringList Balloons() {
        QStringList texts;
        for (const auto& shown : Ui.ShownOf(TUIKind::Balloon)) texts << shown.Caption + u'|' + shown.Text;
        Ui.Shown.clear();
        return texts;
    }
    // Types a ware number into a line and a quantity into its quantity column.
    static void TypeLine(TFrmOutStoreRoom& F, int Line, const QString& SN, const QString& Number) {
        // Grid lines count from 1, column 1 takes the ware number and column 5 the quantity. The
        // events are processed before typing so that the keys reach the widget that has the focus
        // by then. No Return follows the ware number; TypeNumber moves on to the quantity cell.
        F.DrawGrid1->setFocus();
        F.DrawGrid1->FocusCell(1, Line, true);
        QCoreApplication::processEvents();
        QTest::keyClicks(QApplication::focusWidget(), SN);
        TypeNumber(F, Line, Number);
    }
    static void TypeNumber(TFrmOutStoreRoom& F, int Line, const QString& Number) {
        F.DrawGrid1->setFocus();
        F.DrawGrid1->FocusCell(5, Line, true);
        QCoreApplication::processEvents();
        QWidget* editor = QApplication::focusWidget();
        // Selects the old content so that typing replaces it. Without this, putting 1 into a cell
        // that holds 3 could give a number made of both digits.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, Number);
        QTest::keyClick(editor, Qt::Key_Return);
    }
    // The book is set before NewVoucher is called. The result is whatever the dialog run produced,
    // so callers that need a voucher test it for null.
    Ref<IInterface> Enter() {
        const Ref<TOutStoreRoomConvert> convert = MakeRef<TOutStoreRoomConvert>();
        convert->Set_AccountBook(Book.get());
        return convert->NewVoucher();
    }
};

TEST_F(TFrmOutStoreRoomTest, AVoucherTypedIntoTheFrameIsCheckedInOrderPostedAndReadBack) {
    // The customer's latest out-store voucher was a sale on account.
    Run(Format(u"insert into V_OutStoreRoom(IID,SN,Status,VrDate,Cust_IID,CatalogIID) values "
               u"(%s,'OLD-1',0,#2026-11-01#,%s,%s);",
               {G(CreateRandomGUID()), G(Cust), G(CatalogCreditSaleIID)}));
    // The fatal assertions inside the script leave only the lambda, not the test, so after such a
    // failure the checks that follow Enter still run.
    Ui.AnswerDialog([this](QDialog& d) {
        d.activateWindow();
        // Later steps read QApplication::focusWidget, which is meaningful only once the dialog is
        // the active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        TFrmOutStoreRoom& f = Frame(d);
        EXPECT_FALSE(f.EisDraft->isChecked());
        EXPECT_EQ(f.LbTitle->text(), u"配件出库单"_qs);
        // With no customer chosen yet, the label names the reference sale price and the catalog
        // stands at cash sale, although the customer's earlier sale is already stored.
        EXPECT_EQ(f.LbPriceRate->text(), u"单价=参考销售"_qs);
        EXPECT_EQ(f.ECatalog->currentText(), u"现款销售"_qs);
        EXPECT_EQ(f.ECatalog->count(), 7);
        EXPECT_EQ(f.EStoreRoomElement->currentText(), u"一号库"_qs);
        EXPECT_EQ(f.ESN->text(), u"202612-001"_qs) << "the append loop proposes the next number";

        // Breaking the number first shows the order of the checks: number, customer, presence of
        // lines, stock. Each OK below fails at the next one, and exactly one balloon is expected
        // per click.
        f.ESN->clear();
        Ok(d);
        EXPECT_EQ(Balloons(), QStringList{u"必录项|[单据编号]不能为空。\r\n点击 单据编号>> 标签按钮可自动生成编号。"_qs});
        // Clicking the label proposes a number again. No voucher has been saved in between, so it
        // is the same 001.
        QTest::mouseClick(f.Lsn, Qt::LeftButton);
        EXPECT_EQ(f.ESN->text(), u"202612-001"_qs);
        Ok(d);
        EXPECT_EQ(Balloons(), QStringList{u"必录项|[客户]不能为空。\r\n点击 客户... 标签按钮可进行选择输入。"_qs});

        // A provider chosen in the customer selector gives nothing.
        Chosen = Ref<IInterface>(Book->GetProviderElement(AddProvider(u"东风配件"_qs)));
        QTest::mouseClick(f.LOrganElement, Qt::LeftButton);
        // The selector did answer, but with a provider, so the customer box stays empty. The
        // opening still counts, which makes Selections 2 after the second click.
        EXPECT_FALSE(f.ECustElement->HasElement());
        Chosen = Ref<IInterface>(Book->GetCustElement(Cust));
        QTest::mouseClick(f.LOrganElement, Qt::LeftButton);
        EXPECT_EQ(Selections, 2);
        EXPECT_EQ(f.ECustElement->text(), u"长沙车行"_qs);
        // The arguments are the rule and rate the fixture gave to AddCust.
        EXPECT_EQ(f.LbPriceRate->text(), CustPriceRateText(1, 90));
        EXPECT_EQ(f.ECatalog->currentText(), u"挂账销售"_qs) << "the customer buys on account";

        // Number and customer are now in order, so OK gets as far as the missing ware lines.
        Ok(d);
        EXPECT_EQ(Balloons(), QStringList{u"数据无效|数据为空"_qs});

        // Two lines of 3 against a stock of 4: the second line alone would pass.
        TypeLine(f, 1, u"A1"_qs, u"3"_qs);
        // 3 pieces at 45 make 135; at the reference price it would be 150.
        EXPECT_EQ(f.WareSet->GetSum(), Currency(135)) << "the customer's price: 50 x 90%";
        TypeLine(f, 2, u"A1"_qs, u"3"_qs);
        ASSERT_EQ(f.WareSet->GetWareLineCnt(), 2);
        f.EEmployee_Name->setEditText(u"王五"_qs);
        d.grab().save(ShotPath(u"outstore_frame.png"_qs));
        Ok(d);
        EXPECT_EQ(Balloons(), QStringList{u"数据无效|无权限负库存出库"_qs});
        EXPECT_TRUE(Ui.ShownOf(TUIKind::OkCancel).isEmpty()) << "no question before the checks pass";

        // Brings the total to 3 + 1 = 4, exactly the stock held, which has to pass: the limit
        // itself is allowed.
        TypeNumber(f, 2, u"1"_qs);
        EXPECT_EQ(f.WareSet->GetWareNumber(), Currency(4));
        // The answer is queued before the click because OK asks its question while the click is
        // being handled. The first answer refuses and leaves the dialog open for a second OK.
        Ui.AnswerQuestion(false);
        Ok(d);
        EXPECT_TRUE(Ui.ShownOf(TUIKind::Balloon).isEmpty());
        EXPECT_TRUE(d.isVisible()) << "Cancel on the question keeps the dialog";
        EXPECT_EQ(QApplication::focusWidget(), f.EisDraft);
        // Fatal, because the next lines index the first question.
        ASSERT_EQ(Ui.ShownOf(TUIKind::OkCancel).size(), 1);
        EXPECT_EQ(Ui.ShownOf(TUIKind::OkCancel)[0].Caption, u"出库录入"_qs);
        EXPECT_TRUE(Ui.ShownOf(TUIKind::OkCancel)[0].Text.startsWith(u"确认过账出库单。"_qs));
        Ui.AnswerQuestion(true);
        Continue(d, false);
        Ok(d);
        EXPECT_FALSE(d.isVisible());
    });
    // The object returned by Enter lives until the end of this statement, so the raw pointer from
    // the cast is still valid when the new Ref takes hold of it.
    const Ref<TOutStoreRoomElement> saved = Ref<TOutStoreRoomElement>(dynamic_cast<TOutStoreRoomElement*>(Enter().get()));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->GetVrStatus(), 0);
    EXPECT_EQ(saved->GetSN(), u"202612-001"_qs);
    EXPECT_EQ(saved->Detail.Cust_IID, Cust);
    EXPECT_EQ(saved->Detail.StoreRoomIID, Room);
    EXPECT_EQ(saved->Detail.CatalogIID, CatalogCreditSaleIID);
    EXPECT_EQ(saved->Detail.EmployeeName, u"王五"_qs);
    // 4 pieces at 45. The amount before discount is the same, as no discount was entered.
    EXPECT_EQ(saved->Detail.WareAmount, Currency(180));
    EXPECT_EQ(saved->Detail.WareAmountbeforeDiscount, Currency(180));
    EXPECT_EQ(saved->Detail.WareNumber, Currency(4));
    EXPECT_EQ(saved->Detail.WaresetLineCnt, 2);
    // The two lines of the same ware stay two stock-out rows, each at 50 x 90% = 45. Only the
    // stock check adds them up.
    EXPECT_EQ(Count(u"RWareOut"_qs, Format(u"VIID=%s and OrganType=0 and PerPrice=45", {G(saved->IID())})), 2);
    EXPECT_EQ(StockOf(WareA, Room), Currency(0)) << "all of the stock";
}

TEST_F(TFrmOutStoreRoomTest, WithoutACustomerANewLineTakesTheReferenceSalePriceAndADraftAsksNothing) {
    Ui.AnswerDialog([this](QDialog& d) {
        TFrmOutStoreRoom& f = Frame(d);
        // 9 is more than the 4 in stock. The posting stops at the customer before that matters,
        // and the draft is accepted with the same quantity.
        TypeLine(f, 1, u"A1"_qs, u"9"_qs);
        EXPECT_EQ(f.WareSet->GetSum(), Currency(450)) << "the reference sale price";
        Ok(d);
        EXPECT_EQ(Balloons(), QStringList{u"必录项|[客户]不能为空。\r\n点击 客户... 标签按钮可进行选择输入。"_qs})
            << "a posting without a customer fails at the customer before the stock";
        // Sets the customer directly, without going through the selector.
        f.ECustElement->SetLinkeElement(Book->GetCustElement(Cust));
        f.EisDraft->setChecked(true);
        Continue(d, false);
        Ok(d);
        EXPECT_TRUE(Balloons().isEmpty()) << "a draft is not held against the stock";
    });
    const Ref<TOutStoreRoomElement> saved = Ref<TOutStoreRoomElement>(dynamic_cast<TOutStoreRoomElement*>(Enter().get()));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->GetVrStatus(), -1);
    EXPECT_TRUE(Ui.ShownOf(TUIKind::OkCancel).isEmpty());
    // A draft writes its voucher row but no stock-out rows, so the stock is untouched.
    EXPECT_EQ(Count(u"RWareOut"_qs), 0);
    EXPECT_EQ(Count(u"V_OutStoreRoom"_qs, u"Status=-1"_qs), 1);
}

TEST_F(TFrmOutStoreRoomTest, ARightClickOnASelectedLineOffersItsCommandsAndDeletesIt) {
    Ui.AnswerDialog([](QDialog& d) {
        TFrmOutStoreRoom& f = Frame(d);
        TypeLine(f, 1, u"A1"_qs, u"1"_qs);
        TypeLine(f, 2, u"B1"_qs, u"2"_qs);
        ASSERT_EQ(f.WareSet->GetWareLineCnt(), 2);
        // The first line's number cell, and the part of the grid under it.
        TAdvDrawGrid* grid = f.DrawGrid1;
        // The cell rectangle is in the grid's client coordinates, while childAt expects widget
        // coordinates. The point is then mapped once more into the child that receives the mouse
        // events.
        const QPoint onGrid = grid->ClientToWidget(grid->CellRect(0, 1).center());
        QWidget* under = grid->childAt(onGrid);
        ASSERT_TRUE(under);
        const QPoint at = under->mapFrom(grid, onGrid);
        // Selects the first line, which is the one the menu command acts on.
        QTest::mouseClick(under, Qt::LeftButton, {}, at);
        // Each right click fills the line menu anew; the second one deletes the line.
        for (const bool choose : {false, true}) {
            QContextMenuEvent click(QContextMenuEvent::Mouse, at, under->mapToGlobal(at));
            // The menu is found as the active popup after sendEvent has returned, so it must be
            // opened without blocking.
            QApplication::sendEvent(under, &click);
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_TRUE(menu) << "no menu popped up";
            QStringList offered;
            for (QAction* item : menu->actions())
                if (item->isVisible()) offered << (item->isSeparator() ? u"-"_qs : item->text());
            // The grid's line commands, then the line's own.
            EXPECT_EQ(offered, (QStringList{u"插入(&I)"_qs, u"删除(&D)"_qs, u"清除内容(&N) "_qs, u"-"_qs, u"设置行备注"_qs}));
            if (!choose) {
                menu->grab().save(ShotPath(u"outstore_line_menu.png"_qs));
                menu->close();
                continue;
            }
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions()[1]).center());
        }
        ASSERT_EQ(f.WareSet->GetWareLineCnt(), 1);
        // The lines held 1 and 2 pieces, so a remaining total of 2 shows that the first line went
        // and not the second.
        EXPECT_EQ(f.WareSet->GetWareNumber(), Currency(2)) << "the second line stays";
    });
    // The script never presses OK, so there is no voucher to examine and the result is dropped.
    Enter();
}

TEST_F(TFrmOutStoreRoomTest, TheRightToNegativeStockLetsTheGridPassAndTheStockGoNegative) {
    AllowNegativeStock(true);
    Ui.AnswerDialog([this](QDialog& d) {
        TFrmOutStoreRoom& f = Frame(d);
        f.ECustElement->SetLinkeElement(Book->GetCustElement(Cust));
        // One piece more than the stock of 4. Without the right this is refused; with it the
        // question is still asked and posting leaves 4 - 5 = -1.
        TypeLine(f, 1, u"A1"_qs, u"5"_qs);
        Ui.AnswerQuestion(true);
        Continue(d, false);
        Ok(d);
        EXPECT_TRUE(Balloons().isEmpty());
    });
    ASSERT_TRUE(Enter());
    EXPECT_EQ(StockOf(WareA, Room), Currency(-1));
}

TEST_F(TFrmOutStoreRoomTest, EditingAVoucherAgainAcceptsItsOwnNumberAndDropsItsSettlement) {
    const Ref<TOutStoreRoomElement> old = NewOutVoucher(u"X-1"_qs, -1, {{WareA, 1, 1}}, Cust, Room);
    ASSERT_EQ(old->Synchronization(1, nullptr), S_OK);
    // The context is driven without a dialog. CreateUI comes first, because ReadObj fills the
    // frame it makes.
    TOutStoreRoomEditContext context;
    context.CreateUI();
    const Ref<TAdVOutStoreRoomElement> v = ReadOut(old->IID());
    ASSERT_EQ(context.ReadObj(static_cast<IVoucherElement*>(v.get())), S_OK);
    TFrmOutStoreRoom& f = *context.Frm;
    EXPECT_TRUE(f.EisDraft->isChecked());
    EXPECT_EQ(f.ECustElement->IID(), Cust);
    // The voucher's single line plus the empty one. The empty line is not counted when writing,
    // where the line count is 1.
    EXPECT_EQ(f.WareSet->Get_Elements()->Count(), 2) << "one empty line to type into";
    EXPECT_TRUE(context.DraftValidInput()) << "its own number";
    EXPECT_TRUE(context.DoOKWithStatus(1));

    // A second voucher with its own identity but the number of the stored one. It is not saved,
    // yet the check finds the duplicate in the table.
    const Ref<TOutStoreRoomElement> other = NewOutVoucher(u"X-1"_qs, -1, {{WareA, 1, 1}}, Cust, Room);
    TOutStoreRoomEditContext second;
    second.CreateUI();
    ASSERT_EQ(second.ReadObj(static_cast<IVoucherElement*>(other.get())), S_OK);
    EXPECT_FALSE(second.DraftValidInput());
    EXPECT_EQ(Balloons(), QStringList{u"数据无效|[单据编号]不能为重复。"_qs});
    Run(u"update V_OutStoreRoom set Status=-5;"_qs);
    EXPECT_TRUE(second.DraftValidInput()) << "a voided voucher's number is free";

    // Plants values that do not fit the lines. Writing has to replace them: the amount becomes 1 x
    // 1 = 1 again and the first receipt goes back to zero.
    v->Detail.WareAmount = Currency(0);
    v->Detail.FirstReceived = Currency(5);
    // The 1 is the choice made on OK, not the status stored: the voucher ends at status 0, posted.
    ASSERT_EQ(context.WriteObjWithStatus(static_cast<IVoucherElement*>(v.get()), 1), S_OK);
    EXPECT_EQ(v->GetVrStatus(), 0);
    EXPECT_EQ(v->Detail.WareAmount, Currency(1));
    EXPECT_EQ(v->Detail.FirstReceived, Currency());
    EXPECT_EQ(v->Detail.WaresetLineCnt, 1);
    // An object of another kind is turned away differently by the two calls: reading answers 1,
    // writing E_FAIL.
    EXPECT_EQ(context.ReadObj(MakeRef<TFakeCust>(0, 100).get()), 1);
    EXPECT_EQ(context.WriteObj(MakeRef<TFakeCust>(0, 100).get()), E_FAIL);
    QStringList captions;
    context.Get_StatusCaptions(captions);
    EXPECT_EQ(captions, (QStringList{u"存为草稿(&D)"_qs, u"单据过帐(&P)"_qs}));
}

// A sale read again into its dialog (edited again, or made again after a save that got no answer)
// shows its customer's price rule, and a new line takes the price by that rule, not the reference
// sale price; the catalog stays as the voucher has it, whatever the customer's habit. The dialog
// runs modally and the clerk types the line through the window system.
TEST_F(TFrmOutStoreRoomTest, AVoucherReadAgainShowsItsCustomersPriceRuleAndANewLineFollowsIt) {
    const TGUID recent = AddCust(u"株洲修理厂"_qs); // the last sale price to the customer
    // Supplies the last price to this customer, 33 for WareB, which differs from the reference
    // price of 50 so that the two rules can be told apart.
    const Ref<TOutStoreRoomElement> earlier = NewOutVoucher(u"S-1"_qs, 0, {{WareB, 1, 33}}, recent, Room);
    ASSERT_EQ(earlier->Synchronization(1, nullptr), S_OK);
    // A credit sale one day before the business date. Choosing this customer afresh would suggest
    // credit, so a catalog still at cash sale proves that reading does not apply the habit.
    Run(Format(u"insert into V_OutStoreRoom(IID,SN,Status,VrDate,Cust_IID,CatalogIID) values "
               u"(%s,'OLD-2',0,#2026-12-09#,%s,%s);",
               {G(CreateRandomGUID()), G(recent), G(CatalogCreditSaleIID)}));
    const Ref<TOutStoreRoomElement> draft = NewOutVoucher(u"X-1"_qs, -1, {{WareA, 1, 50}}, recent, Room);
    ASSERT_EQ(draft->Synchronization(1, nullptr), S_OK);
    const Ref<TAdVOutStoreRoomElement> v = ReadOut(draft->IID());
    ASSERT_TRUE(v);
    bool shown = false;
    // Captures by reference, which holds because Edit returns only after the modal dialog has
    // closed, while the locals still exist.
    Ui.AnswerModally([&](QDialog& d) {
        shown = true;
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        TFrmOutStoreRoom& f = Frame(d);
        EXPECT_EQ(f.ECustElement->text(), u"株洲修理厂"_qs);
        EXPECT_EQ(f.LbPriceRate->text(), u"单价=对该客户最近销价"_qs);
        EXPECT_EQ(f.ECatalog->currentText(), u"现款销售"_qs) << "as the voucher has it";
        // The second line: its ware number, then its quantity, typed as keys to the window.
        const auto typeInto = [&f](int Column, Qt::Key First, const QList<Qt::Key>& Keys) {
            f.DrawGrid1->setFocus();
            f.DrawGrid1->FocusCell(Column, 2, true);
            QCoreApplication::processEvents();
            ASSERT_TRUE(KeyToFocusWindow(Qt::Key_A, Qt::ControlModifier));
            // The ware number begins with a capital B, so that key needs Shift; the digits go
            // without.
            ASSERT_TRUE(KeyToFocusWindow(First, First == Qt::Key_B ? Qt::ShiftModifier : Qt::NoModifier));
            for (const Qt::Key key : Keys)
                ASSERT_TRUE(KeyToFocusWindow(key));
            ASSERT_TRUE(KeyToFocusWindow(Qt::Key_Return));
        };
        typeInto(1, Qt::Key_B, {Qt::Key_1});
        typeInto(5, Qt::Key_2, {});
        EXPECT_EQ(f.WareSet->GetWareLineCnt(), 2);
        // The old line at 50 plus two pieces at 33 make 116. By the reference price it would be
        // 150.
        EXPECT_EQ(f.WareSet->GetSum(), Currency(50 + 2 * 33)) << "the last price to the customer, not 50";
        d.grab().save(ShotPath(u"outstore_read_again.png"_qs));
        ClickThroughWindow(*d.findChild<QPushButton*>(u"BtCancel"_qs));
    });
    v->Edit();
    EXPECT_TRUE(shown);
    // A script left over would mean that a dialog the test counted on never opened.
    EXPECT_EQ(Ui.Unused(), 0);
}

TEST_F(TFrmOutStoreRoomTest, TheCatalogListMapsItsSevenKindsAndUnknownsToTheCashSale) {
    TFrmOutStoreRoom f;
    const TGUID kinds[] = {CatalogCashSaleIID,  CatalogCreditSaleIID,   CatalogGiftOutIID,   CatalogWarrantyOutIID,
                           CatalogRepairUseIID, CatalogIndemnityOutIID, CatalogSelfUseOutIID};
    // The position in the array is also the expected position in the combo box, so this test fixes
    // the order of the list as well as the mapping both ways.
    for (int i = 0; i < 7; ++i) {
        f.SetCatalogIID(kinds[i]);
        EXPECT_EQ(f.ECatalog->currentIndex(), i);
        EXPECT_EQ(f.GetCatalogIID(), kinds[i]);
        EXPECT_EQ(f.ECatalog->currentText(), InOutCatalogName(kinds[i]));
    }
    // A purchase kind is not in this list and falls back to the first entry. An empty selection,
    // index -1, reads back as the cash sale too.
    f.SetCatalogIID(CatalogCashPurchaseIID);
    EXPECT_EQ(f.ECatalog->currentIndex(), 0);
    f.ECatalog->setCurrentIndex(-1);
    EXPECT_EQ(f.GetCatalogIID(), CatalogCashSaleIID);
}

} // namespace
