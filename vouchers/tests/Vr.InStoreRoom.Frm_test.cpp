// Entering in-store vouchers as a user works the append dialog: the number proposed, the
// provider chosen, a ware typed into the line grid with its price, OK's checks in their order
// with their balloons, the question before posting, three vouchers in a row and a failed save.
#include "vouchers/Vr.InStoreRoom.EditContext.h"
#include "vouchers/Vr.InStoreRoom.List.h"
#include "vouchers/tests/TestInStore.h"

#include "Core.UI/Velm.GridEdit.h"
#include "Core.UI/uElementEdit.h"
#include "Core.UI/uElmentListCombo.h"
#include "Core.UI/velm.Render.h"
#include "basedata/B.Ware.PriceList.h"
#include "core/Velm.Prog.h"
#include "core/tests/TestModal.h"
#include "core/tests/TestShots.h"
#include "product/Kv.AdvWareRow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// A test first queues what it will do in the dialogs and how it answers questions, then calls
// Enter, which opens the append dialog and runs the queued handlers inside it. Handlers and
// answers must be queued before the call or click that needs them. The saved result is checked
// once Enter has returned.
class TFrmInStoreRoomTest : public TInStoreTestBase {
protected:
    TModalUIService Ui; // dialogs answered modally run modally; the others as scripted
    // The 10 is the ware's purchase price, which a newly typed line takes over.
    TGUID WareA = AddWare(u"A1"_qs, u"刹车片"_qs, 10);
    TGUID Provider = AddProvider(u"东风配件"_qs);
    TGUID Room = AddRoom(u"一号库"_qs);
    Ref<IInterface> Chosen; // what the selection window answers
    // Counts the openings of the selection window, so a choice that was refused can be told from a
    // click that did nothing.
    int Selections = 0;

    void SetUp() override {
        // The slot is global to the program and this function holds the fixture's pointer.
        // TearDown has to empty it, or a later call would reach a destroyed fixture.
        ProgramSlots().SelectElement = [this](IProgram*, IInterface*, const QString&) {
            ++Selections;
            return Chosen;
        };
        // The proposed voucher number takes its year and month from this date: December 2026 gives
        // 202612-001.
        Book->BusinessDate = EncodeDate(2026, 12, 10);
    }
    void TearDown() override { ProgramSlots().SelectElement = {}; }

    // Throws instead of using ASSERT, which can't be used in a function that returns a value.
    static TFrmInStoreRoom& Frame(QDialog& Dialog) {
        auto* frame = Dialog.findChild<TFrmInStoreRoom*>(u"FrmInStoreRoom"_qs);
        if (!frame) throw std::runtime_error("no in-store frame");
        return *frame;
    }
    static void Ok(QDialog& Dialog) { QTest::mouseClick(Dialog.findChild<QPushButton*>(u"BtOK"_qs), Qt::LeftButton); }
    // EisDraft is left alone because it belongs to the voucher, not to the loop. With More false
    // the dialog closes after the save, and no further handler is needed.
    static void Continue(QDialog& Dialog, bool More) {
        for (QCheckBox* box : Dialog.findChildren<QCheckBox*>())
            if (box->objectName() != u"EisDraft"_qs) box->setChecked(More);
    }
    // Clears everything shown so far, not just the balloons. A question asked before this call is
    // no longer counted by a later ShownOf.
    QStringList Balloons() {
        QStringList texts;
        for (const auto& shown : Ui.ShownOf(TUIKind::Balloon)) texts << shown.Caption + u'|' + shown.Text;
        Ui.Shown.clear();
        return texts;
    }
    // Types a ware number into the first line and a quantity into its quantity column.
    static void TypeLine(TFrmInStoreRoom& F, int Line, const QString& SN, const QString& Number) {
        F.DrawGrid1->setFocus();
        F.DrawGrid1->FocusCell(1, Line, true);
        // Lets the grid open its cell editor and hand it the focus. Without this the keys below
        // could go to the grid or to the previous editor.
        QCoreApplication::processEvents();
        QTest::keyClicks(QApplication::focusWidget(), SN);
        // Moving to the quantity column leaves the ware cell, so the typed number is taken without
        // a Return.
        F.DrawGrid1->FocusCell(5, Line, true);
        QCoreApplication::processEvents();
        QWidget* editor = QApplication::focusWidget();
        // Selects what the cell already holds, so the typed quantity replaces it instead of being
        // added to it.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, Number);
        QTest::keyClick(editor, Qt::Key_Return);
    }
    // Runs the whole append loop and returns what was entered: the voucher itself when one was
    // saved, a list when there were several.
    Ref<IInterface> Enter() {
        const Ref<TInStoreRoomConvert> convert = MakeRef<TInStoreRoomConvert>();
        convert->Set_AccountBook(Book.get());
        return convert->NewVoucher();
    }
};

TEST_F(TFrmInStoreRoomTest, AVoucherTypedIntoTheFrameIsCheckedInOrderPostedAndReadBack) {
    Ui.AnswerDialog([this](QDialog& d) {
        d.activateWindow();
        // Keyboard focus needs an active window. A failed ASSERT leaves only this handler, not the
        // test around it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        TFrmInStoreRoom& f = Frame(d);
        EXPECT_FALSE(f.EisDraft->isChecked());
        // Before a provider is known the label names the ware's reference price. Once one is
        // chosen it names the latest purchase price.
        EXPECT_EQ(f.LbPriceRate->text(), u"单价=参考进价"_qs);
        EXPECT_EQ(f.EStoreRoomElement->currentText(), u"一号库"_qs);
        EXPECT_EQ(f.ESN->text(), u"202612-001"_qs) << "the append loop proposes the next number";

        // The checks run in order and stop at the first failure.
        f.ESN->clear();
        // The provider and the lines are missing as well, yet a single balloon comes: the number
        // is checked first and the later checks don't run.
        Ok(d);
        EXPECT_EQ(Balloons(), QStringList{u"必录项|[单据编号]不能为空。\r\n点击 单据编号>> 标签按钮可自动生成编号。"_qs});
        // Clicking the label makes a number again. Nothing has been saved yet, so it is the same
        // one.
        QTest::mouseClick(f.Lsn, Qt::LeftButton);
        EXPECT_EQ(f.ESN->text(), u"202612-001"_qs);
        Ok(d);
        EXPECT_EQ(Balloons(), QStringList{u"必录项|[供货商]不能为空。\r\n点击 供货商... 标签按钮可进行选择输入。"_qs});

        // A customer chosen in the provider selector gives nothing.
        Chosen = Ref<IInterface>(MakeRef<TFakeCust>(0, 100).get());
        // The window does open and answer here, which is why Selections is 2 further down although
        // just one provider was accepted.
        QTest::mouseClick(f.bSelectProvider, Qt::LeftButton);
        EXPECT_FALSE(f.EProviderElement->HasElement());
        Chosen = Ref<IInterface>(Book->GetProviderElement(Provider));
        QTest::mouseClick(f.bSelectProvider, Qt::LeftButton);
        EXPECT_EQ(Selections, 2);
        EXPECT_EQ(f.EProviderElement->text(), u"东风配件"_qs);
        EXPECT_EQ(f.LbPriceRate->text(), u"单价=最近进价"_qs);

        // Number and provider are now in order, so the third check is reached: a voucher needs at
        // least one line.
        Ok(d);
        EXPECT_EQ(Balloons(), QStringList{u"数据无效|数据为空"_qs});

        TypeLine(f, 1, u"A1"_qs, u"3"_qs);
        ASSERT_EQ(f.WareSet->GetWareLineCnt(), 1);
        // 3 pieces at WareA's price of 10 make 30.
        EXPECT_EQ(f.WareSet->GetSum(), Currency(30)) << "a new line takes the ware's purchase price";
        f.EEmployee_Name->setEditText(u"王五"_qs);
        // Index 1 is the cash purchase, as the catalog read back from the saved voucher shows.
        f.ECatalog->setCurrentIndex(1);
        d.grab().save(ShotPath(u"instore_frame.png"_qs));

        // Queued before the click, because the question is asked and answered while OK is being
        // handled.
        Ui.AnswerQuestion(false);
        Ok(d);
        EXPECT_TRUE(d.isVisible()) << "Cancel on the question keeps the dialog";
        // After the refusal the focus lands on the draft box, where the user can choose to save
        // without posting.
        EXPECT_EQ(QApplication::focusWidget(), f.EisDraft);
        ASSERT_EQ(Ui.ShownOf(TUIKind::OkCancel).size(), 1);
        EXPECT_EQ(Ui.ShownOf(TUIKind::OkCancel)[0].Caption, u"入库录入"_qs);
        Ui.AnswerQuestion(true);
        // Ends the loop with this voucher. Otherwise a second dialog would open with no handler
        // queued for it.
        Continue(d, false);
        Ok(d);
        EXPECT_FALSE(d.isVisible());
    });
    const Ref<TInStoreRoomElement> saved = Ref<TInStoreRoomElement>(dynamic_cast<TInStoreRoomElement*>(Enter().get()));
    ASSERT_TRUE(saved);
    // Status 0 is a posted voucher; drafts are stored with -1.
    EXPECT_EQ(saved->GetVrStatus(), 0);
    EXPECT_EQ(saved->GetSN(), u"202612-001"_qs);
    EXPECT_EQ(saved->Detail.Provider_IID, Provider);
    EXPECT_EQ(saved->Detail.StoreRoomIID, Room);
    EXPECT_EQ(saved->Detail.CatalogIID, CatalogCashPurchaseIID);
    EXPECT_EQ(saved->Detail.EmployeeName, u"王五"_qs);
    EXPECT_EQ(saved->Detail.WareAmount, Currency(30));
    EXPECT_EQ(saved->Detail.WareNumber, Currency(3));
    // Posting wrote the line to the stock-in table, one row with its own quantity and price.
    EXPECT_EQ(Count(u"RWareIn"_qs, Format(u"VIID=%s and WareIID=%s and Amount=3 and PerPrice=10", {G(saved->IID()), G(WareA)})), 1);
}

// The line's "合计" is drawn on ledger paper, one digit per column: the column is wide enough
// that every digit of 1,100.00 stands whole in its own column at the dialog's font.
TEST_F(TFrmInStoreRoomTest, EveryDigitOfTheLineAmountShowsWhole) {
    Ui.AnswerDialog([this](QDialog& d) {
        d.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        TFrmInStoreRoom& f = Frame(d);
        Chosen = Ref<IInterface>(Book->GetProviderElement(Provider));
        QTest::mouseClick(f.bSelectProvider, Qt::LeftButton);
        TypeLine(f, 1, u"A1"_qs, u"110"_qs);
        // 110 pieces at 10 give 1100, six digits with the cents.
        ASSERT_EQ(f.WareSet->GetSum(), Currency(1100));
        TAdvDrawGrid& grid = *f.DrawGrid1;
        grid.ReadLines();
        EXPECT_EQ(grid.FootCount(), 1) << "the foot counts the one ware, not the empty line after it";
        // The column is found by its heading in row 0, not by a fixed index. If the heading is
        // missing, -1 remains and the check below stops the handler.
        int amount = -1;
        for (int c = 1; c < grid.ColCount(); ++c)
            if (grid.GetCellText(c, 0) == u"合计"_qs) amount = c;
        ASSERT_GT(amount, 0);
        grid.FocusCell(1, 2, true); // the editor leaves the amount's line
        QCoreApplication::processEvents();
        const int width = grid.ColWidths(amount);
        const QFontMetrics metrics(grid.font());
        EXPECT_GE(width, MoneyColumnsMinWidth(metrics));
        const QImage shot = grid.grab().toImage();
        EXPECT_TRUE(d.grab().save(ShotPath(u"vouchers_instore_amount_digits.png"_qs)));

        // The ten digit columns as the ledger paper lays them; 1100.00 fills the last six.
        const QRect cell(grid.ClientToWidget(grid.CellRect(amount, 1).topLeft()), grid.CellRect(amount, 1).size());
        // Nine one-pixel rules separate the ten digit columns, and pixels that don't divide evenly
        // stay at the left. A cell 125 wide leaves 116: columns of 11 and 6 spare, so column 4
        // starts at 6 + 4 × 12 = 54.
        const int usable = cell.width() - 9, column = usable / 10, spare = usable - column * 10;
        EXPECT_GE(column, metrics.horizontalAdvance(u'0') + 2);
        for (int k = 0; k < 10; ++k) {
            SCOPED_TRACE(k);
            const int left = cell.left() + spare + k * (column + 1);
            // The paper's grey is sampled at the top of the column, above the digit, so a tinted
            // or selected background is not taken for ink.
            const int paper = qGray(shot.pixel(left + column / 2, cell.top() + 1));
            bool ink = false;
            // A pixel counts as ink when it is more than 80 grey levels away from the paper, so
            // faint edges and tints are ignored. The scan stays between the column's rules and
            // stops short of the cell's last row.
            for (int y = cell.top() + 1; y < cell.bottom(); ++y)
                for (int x = left; x < left + column; ++x) ink = ink || std::abs(qGray(shot.pixel(x, y)) - paper) > 80;
            EXPECT_EQ(ink, k >= 4) << "a digit in each of the last six columns only";
        }
    });
    Enter();
}

TEST_F(TFrmInStoreRoomTest, ThreeVouchersInARowAreThreeInsertsAndADraftAsksNothing) {
    // Fills in the provider from the start, so the handlers get past that check without the
    // selection window.
    Book->DefaultProviderIID = Provider;
    for (int i = 0; i < 3; ++i)
        Ui.AnswerDialog([this, i](QDialog& d) {
            // The handlers run only later, inside Enter, so i is captured by value: a reference
            // would outlive the loop variable.
            TFrmInStoreRoom& f = Frame(d);
            EXPECT_EQ(f.EProviderElement->IID(), Provider) << "the book's default provider";
            // The number moves on only because the round before was saved: 001, 002, 003.
            EXPECT_EQ(f.ESN->text(), Format(u"202612-00%d", {i + 1}));
            TypeLine(f, 1, u"A1"_qs, u"1"_qs);
            f.EisDraft->setChecked(true);
            // True for the first two rounds and false for the third, which ends the loop.
            Continue(d, i < 2);
            Ok(d);
        });
    const Ref<ICollection> entered = Supports<ICollection>(Enter());
    ASSERT_TRUE(entered) << "several vouchers come back as the recent list";
    EXPECT_EQ(entered->Get_Elements()->Count(), 3);
    EXPECT_EQ(Count(u"V_InStoreRoom"_qs, u"Status=-1"_qs), 3);
    // Drafts are stored as vouchers but put nothing into stock, and therefore ask no question
    // before saving.
    EXPECT_EQ(Count(u"RWareIn"_qs), 0);
    EXPECT_TRUE(Ui.ShownOf(TUIKind::OkCancel).isEmpty());
}

// A voucher opened again shows the store room it was saved with, not the first of the list.
TEST_F(TFrmInStoreRoomTest, AVoucherOpenedAgainShowsItsOwnStoreRoom) {
    // Added after 一号库, so a frame that merely selected the first room would show the wrong name.
    const TGUID second = AddRoom(u"二号库"_qs);
    const Ref<TInStoreRoomElement> saved = NewVoucher(u"202612-009"_qs, -1, {{WareA, 1, 10}}, Provider, second);
    ASSERT_EQ(saved->Synchronization(1, nullptr), S_OK);
    QString shown;
    Ui.AnswerModally([&](QDialog& d) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        shown = Frame(d).EStoreRoomElement->currentText();
        d.grab().save(ShotPath(u"instore_opened_again.png"_qs));
        // Cancel closes the dialog without writing, as the test only looks at what was shown.
        ClickThroughWindow(*d.findChild<QPushButton*>(u"BtCancel"_qs));
    });
    // Read afresh from the book, so the room must come from the stored voucher and not from the
    // object just saved.
    const Ref<TAdVInStoreRoomElement> voucher = Read(saved->IID());
    ASSERT_TRUE(voucher);
    voucher->Edit();
    // Proves that Edit really opened the dialog. If it hadn't, the handler would still be waiting
    // and shown would be empty.
    EXPECT_EQ(Ui.Unused(), 0);
    EXPECT_EQ(shown, u"二号库"_qs);
}

TEST_F(TFrmInStoreRoomTest, AFailedSaveAnsweredNoKeepsTheVouchersSavedBefore) {
    Book->DefaultProviderIID = Provider;
    Ui.AnswerDialog([](QDialog& d) {
        TFrmInStoreRoom& f = Frame(d);
        TypeLine(f, 1, u"A1"_qs, u"1"_qs);
        f.EisDraft->setChecked(true);
        Continue(d, true);
        Ok(d);
    });
    Ui.AnswerDialog([this](QDialog& d) {
        TFrmInStoreRoom& f = Frame(d);
        TypeLine(f, 1, u"A1"_qs, u"1"_qs);
        f.EisDraft->setChecked(true);
        Continue(d, true);
        // The trigger is created while the second dialog is already open. The first voucher is in
        // the table by then, and the insert started by the next OK is aborted.
        Script(File.FileName, u"CREATE TRIGGER nomore BEFORE INSERT ON V_InStoreRoom "
                              u"BEGIN SELECT RAISE(ABORT, 'full'); END;"_qs);
        Ok(d);
    });
    Ui.AnswerQuestion(false); // "单据... 保存失败,是否返回编辑界面": No
    const Ref<IInterface> entered = Enter();
    // With one voucher saved the result is that voucher, not a list: the failed second one leaves
    // no trace in it.
    const Ref<TInStoreRoomElement> first = Ref<TInStoreRoomElement>(dynamic_cast<TInStoreRoomElement*>(entered.get()));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetSN(), u"202612-001"_qs);
    EXPECT_EQ(Count(u"V_InStoreRoom"_qs), 1);
    const auto questions = Ui.ShownOf(TUIKind::YesNo);
    ASSERT_EQ(questions.size(), 1);
    // Only the part before the details is compared, because the details carry the database's own
    // message.
    EXPECT_EQ(questions[0].Text.section(u"\n详情: "_qs, 0, 0),
              u"单据202612-002 保存失败,是否返回编辑界面\n原因: 写入的数据违反帐套的约束(例如记录重复)"_qs);
}

TEST_F(TFrmInStoreRoomTest, ADuplicateNumberIsRefusedUnlessItsVoucherWasVoided) {
    const Ref<TInStoreRoomElement> old = NewVoucher(u"X-1"_qs, -1, {{WareA, 1, 1}}, Provider, Room);
    ASSERT_EQ(old->Synchronization(1, nullptr), S_OK);
    TInStoreRoomEditContext context;
    // The context is used here without its dialog. CreateUI has to come first, since ReadObj fills
    // the controls of Frm.
    context.CreateUI();
    // Carries the same number but is never saved, so the one X-1 in the table is the old voucher.
    const Ref<TInStoreRoomElement> v = NewVoucher(u"X-1"_qs, -1, {{WareA, 1, 1}}, Provider, Room);
    ASSERT_EQ(context.ReadObj(static_cast<IVoucherElement*>(v.get())), S_OK);
    EXPECT_TRUE(context.Frm->EisDraft->isChecked());
    EXPECT_FALSE(context.BaseValidInput());
    EXPECT_EQ(Balloons(), QStringList{u"数据无效|[单据编号]不能为重复。"_qs});
    // Status -5 marks the old voucher as void, which frees its number. Nothing in v or in the
    // frame has changed between the two checks.
    Run(u"update V_InStoreRoom set Status=-5;"_qs);
    EXPECT_TRUE(context.BaseValidInput());
    // Writing back drops an earlier price adjustment and settlement.
    v->Detail.WareAmount = Currency(0);
    // Both values are made stale on purpose. Writing back counts the amount again from the line, 1
    // × 1 = 1, and empties the payment.
    v->Detail.FirstPayed = Currency(5);
    ASSERT_EQ(context.WriteObjWithStatus(static_cast<IVoucherElement*>(v.get()), 1), S_OK);
    // The status argument 1 turned the draft into a posted voucher with status 0.
    EXPECT_EQ(v->GetVrStatus(), 0);
    EXPECT_EQ(v->Detail.WareAmount, Currency(1));
    EXPECT_EQ(v->Detail.FirstPayed, Currency());
    // An object that is no voucher is turned away without a crash: reading returns 1, which isn't
    // an error code, while writing fails outright.
    EXPECT_EQ(context.ReadObj(MakeRef<TFakeCust>(0, 100).get()), 1);
    EXPECT_EQ(context.WriteObj(MakeRef<TFakeCust>(0, 100).get()), E_FAIL);
}

TEST_F(TFrmInStoreRoomTest, ThePricePickListOffersThePurchaseGuideAndAChoiceFillsThePrice) {
    // The guide as the account book hands it out: the purchase guide of an in-store line.
    WareLinePages().GetPriceGuide = [](ISqlAccountBookElement* Book, IWareElement* Ware, IInterface* Organ,
                                       const TGUID& Kind) -> Ref<IInterface> {
        // The book, ware, partner and kind are set before Synchronization, which reads the prices
        // for them. If it fails, a null guide is returned.
        const Ref<TPriceguideCollection> guide = MakeRef<TPriceguideCollection>();
        guide->Set_AccountBook(Book);
        guide->FWareElement = Ware;
        guide->FOrganElement = Supports<IOrganElement>(Organ);
        guide->FClsID = Kind;
        if (guide->Synchronization(0, nullptr) != 0) return {};
        return Ref<IInterface>(static_cast<ITextAble*>(guide.get()));
    };
    // The one earlier purchase, at 12.5. The latest, highest and lowest price and the running cost
    // are therefore all 12.50, and only the reference price is the ware's own 10.
    Run(Format(u"insert into RWareIn(IID,WareIID,StoreRoomIID,Amount,PerPrice,VrDate,VTypeIID) values "
               u"(%s,%s,%s,3,12.5,#2026-11-01#,%s);",
               {G(CreateRandomGUID()), G(WareA), G(Room), G(InStoreRoomVTypeIID)}));
    QStringList offered;
    Variant price;
    Ui.AnswerDialog([&](QDialog& d) {
        d.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        TFrmInStoreRoom& f = Frame(d);
        TypeLine(f, 1, u"A1"_qs, u"2"_qs);
        f.DrawGrid1->FocusCell(6, 1, true);
        QCoreApplication::processEvents();
        auto* editor = qobject_cast<TAdvInplaceEdit*>(QApplication::focusWidget());
        ASSERT_TRUE(editor);
        QTest::keyClick(editor, Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(editor->PickList() && editor->PickList()->isVisible());
        // Collected while the list is open, because the dialog and its editor are gone once Enter
        // returns.
        for (int i = 0; i < editor->PickList()->count(); ++i) offered << editor->PickList()->item(i)->text();
        d.grab().save(ShotPath(u"in-store-price-guide.png"_qs));
        editor->PickList()->grab().save(ShotPath(u"in-store-price-guide-list.png"_qs));
        // Down to "最近进价" and Enter, as the user picks it.
        while (editor->PickList()->currentRow() < 0 ||
               !editor->PickList()->currentItem()->text().startsWith(u"最近进价"_qs)) {
            // If Down no longer moves the selection, the wanted entry isn't there. Leaving the
            // loop lets the price check fail instead of hanging the test.
            const int before = editor->PickList()->currentRow();
            QTest::keyClick(editor, Qt::Key_Down);
            if (editor->PickList()->currentRow() == before) break;
        }
        QTest::keyClick(editor, Qt::Key_Return);
        price = Supports<IRowSet>(f.WareSet)->Get_Row(0)->Get_ColumnValue(5);
    });
    Enter();
    // The hook is global, so it is emptied before the checks and can't leak into other tests.
    WareLinePages() = {};
    EXPECT_EQ(offered, (QStringList{u"最近进价=12.50"_qs, u"实时成本=12.50"_qs, u"参考进价=10.00"_qs,
                                    u"最高进价=12.50"_qs, u"最低进价=12.50"_qs}));
    EXPECT_EQ(price.ToCurrency(), Currency::FromDouble(12.5));
}

} // namespace
