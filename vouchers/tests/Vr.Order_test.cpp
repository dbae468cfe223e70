// Purchase orders on a real book, their frame worked offscreen as a user does: the checks in
// their order, the consignee taken from the own company, the price of a new line, a save that
// writes the order's row and creation log and never a stock row, an order edited again, a number
// the book cannot give; the in-store draft generated from an order, cancelled and saved; the page
// and the managers' lists.
#include "vouchers/Vr.InStoreRoom.Frm.h"
#include "core/tests/TestShots.h"
#include "vouchers/Vr.Order.EditContext.h"
#include "vouchers/Vr.Order.List.h"
#include "vouchers/Vr.Quotation.List.h"
#include "vouchers/tests/TestOrders.h"

#include "Core.UI/uElementEdit.h"
#include "core/Velm.Prog.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Works the order frame, its edit context and the book's tables together, up to the in-store
// voucher made from an order. Enter has the converter open the entry dialog; the handler given to
// Ui.AnswerDialog beforehand plays the user inside that call, and Enter gives back the saved order
// or null. Tests that need a finished order build it with NewOrder, save it with Synchronization
// and read it anew with ReadAs. Conn->Batches records what was written, so its size before and
// after an action shows whether the action wrote at all.
class TOrderTest : public TOrderTestBase {
protected:
    // The temporary from NewVoucher lives until the return expression ends, so the raw pointer
    // from the cast is still valid when the new Ref takes it. A null and an object of another type
    // both come back as null.
    Ref<TOrderElement> Enter() {
        const Ref<TOrderConvert> convert = MakeRef<TOrderConvert>();
        convert->Set_AccountBook(Book.get());
        return Ref<TOrderElement>(dynamic_cast<TOrderElement*>(convert->NewVoucher().get()));
    }
    // Finds the button by its text and clicks it as a user would. With a text that fits none,
    // nothing is clicked and the former choice stays.
    static void ChooseStyle(TFrmOrder& F, const QString& Text) {
        for (QRadioButton* button : F.ETranportStyle->findChildren<QRadioButton*>())
            if (button->text() == Text) QTest::mouseClick(button, Qt::LeftButton);
    }
};

TEST_F(TOrderTest, AnOrderTypedIntoItsFrameIsCheckedInOrderAndWritesItsRowAndLogOnly) {
    Stock(WareA, Room, 5, 12.3456); // the last purchase price
    // This one row serves three checks: its station must be offered in the list, its number must
    // be refused as a duplicate, and the next generated number must follow it as 202612-002.
    Run(Format(u"insert into V_Order(IID,SN,Status,VrDate,ToStation) values (%s,'202612-001',0,#2026-12-01#,'汉口站');",
               {G(CreateRandomGUID())}));
    const int batches = int(Conn->Batches.size());
    Ui.AnswerDialog([this](QDialog& d) {
        d.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        auto& f = FrameIn<TFrmOrder>(d, u"FrmOrder"_qs);
        EXPECT_EQ(f.LbTitle->text(), u"配件订购单"_qs);
        EXPECT_EQ(f.ELinkMan_Name->text(), u"长江汽配"_qs) << "a new order's consignee is the own company";
        EXPECT_EQ(f.EAddress->text(), u"武汉市解放大道1号"_qs);
        EXPECT_EQ(f.ELinkMan_Phone->text(), u"027-1234"_qs);
        EXPECT_EQ(f.TranportStyle(), u"自提"_qs);
        EXPECT_EQ(f.EToStation->findText(u"汉口站"_qs), 0) << "the stations used before";
        EXPECT_FALSE(f.findChild<QCheckBox*>(u"EisDraft"_qs)) << "an order has no draft box";

        // From here each OK is stopped by the first check that fails, and that input is corrected
        // before the next click. The balloons thus show the order of the checks: empty number,
        // duplicate number, supplier, lines.
        f.ESN->clear();
        ClickOk(d);
        EXPECT_EQ(TakeBalloons(Ui),
                  QStringList{u"必录项|[单据编号]不能为空。\r\n点击 单据编号>> 标签按钮可自动生成编号。"_qs});
        f.ESN->setText(u"202612-001"_qs);
        ClickOk(d);
        EXPECT_EQ(TakeBalloons(Ui), QStringList{u"数据无效|系统不允许单据编号重复。"_qs});
        QTest::mouseClick(f.Lsn, Qt::LeftButton);
        EXPECT_EQ(f.ESN->text(), u"202612-002"_qs);
        ClickOk(d);
        EXPECT_EQ(TakeBalloons(Ui),
                  QStringList{u"必录项|[供货商]不能为空。\r\n点击 供货商... 标签按钮可进行选择输入。"_qs});
        // Chosen must be set before the click, as it is what the selection opened by the label
        // gives back.
        Chosen = Ref<IInterface>(Book->GetProviderElement(Provider));
        QTest::mouseClick(f.LProviderElement, Qt::LeftButton);
        EXPECT_EQ(f.EProviderElement->text(), u"东风配件"_qs);
        ClickOk(d);
        EXPECT_EQ(TakeBalloons(Ui), QStringList{u"数据无效|数据为空"_qs});

        TypeWareLine(f.DrawGrid1, 1, u"A1"_qs, u"3"_qs);
        // 3 x 12.3456 = 37.0368; a price rounded to 12.35 would give 37.05.
        EXPECT_EQ(f.WareSet->GetSum(), Currency::FromDouble(37.0368)) << "the last purchase price, unrounded";
        // Only the name is changed, so the saved order must show the typed name beside the
        // company's own address.
        f.ELinkMan_Name->setText(u"李四"_qs);
        ChooseStyle(f, u"委托代运"_qs);
        f.EToStation->setEditText(u"武昌站"_qs);
        d.grab().save(ShotPath(u"order_frame.png"_qs));
        ContinueAppending(d, false);
        ClickOk(d);
        EXPECT_TRUE(TakeBalloons(Ui).isEmpty());
        EXPECT_FALSE(d.isVisible());
    });
    const Ref<TOrderElement> saved = Enter();
    ASSERT_TRUE(saved);
    EXPECT_TRUE(Ui.ShownOf(TUIKind::OkCancel).isEmpty()) << "an order asks nothing before saving";
    // One batch for the whole entry: the refused clicks wrote nothing, and the order's row and its
    // log go in together.
    ASSERT_EQ(int(Conn->Batches.size()), batches + 1);
    const QString batch = Conn->Batches.last();
    EXPECT_TRUE(batch.contains(u"V_Order"_qs));
    EXPECT_TRUE(batch.contains(u"LNewlog"_qs, Qt::CaseInsensitive));
    EXPECT_FALSE(batch.contains(u"RWare"_qs, Qt::CaseInsensitive)) << "an order never writes stock rows";
    EXPECT_EQ(Count(u"RWareIn"_qs), 1);

    const Ref<TAdVOrderElement> read = ReadAs<TAdVOrderElement>(saved->IID());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetVrStatus(), 0);
    EXPECT_EQ(read->GetSN(), u"202612-002"_qs);
    EXPECT_EQ(read->Detail.Provider_IID, Provider);
    EXPECT_EQ(read->Detail.Linkman_Name, u"李四"_qs);
    EXPECT_EQ(read->Detail.Address, u"武汉市解放大道1号"_qs);
    EXPECT_EQ(read->Detail.TranportStyle, u"委托代运"_qs);
    EXPECT_EQ(read->Detail.ToStation, u"武昌站"_qs);
    EXPECT_EQ(read->Detail.WareAmount, Currency::FromDouble(37.0368));
    EXPECT_EQ(read->Detail.WareNumber, Currency(3));
    EXPECT_EQ(read->Detail.WaresetLineCnt, 1);
    EXPECT_EQ(read->Get_ActionMask(), VrCmdEdit | VrCmdInvalid | VrCmdRecheck) << "a saved order stays editable";
}

TEST_F(TOrderTest, EditedAgainAnOrderShowsItsOwnConsigneeAndStyleAndKeepsItsNumber) {
    const Ref<TOrderElement> old = NewOrder(u"X-1"_qs, {{WareA, 2, 10}}, Provider);
    old->Detail.Linkman_Name = u"李四"_qs;
    old->Detail.Linkman_Phone = u"0731-1"_qs;
    old->Detail.TranportStyle = u"委托代运"_qs;
    old->Detail.ToStation = u"武昌站"_qs;
    ASSERT_EQ(old->Synchronization(1, nullptr), S_OK);
    const Ref<TAdVOrderElement> v = ReadAs<TAdVOrderElement>(old->IID());
    // The context is driven here without a dialog: CreateUI makes the frame, ReadObj fills it from
    // the voucher, DoOK checks it and WriteObj copies it back to the voucher. The table changes
    // only with the Synchronization after that.
    TOrderEditContext context;
    context.CreateUI();
    ASSERT_EQ(context.ReadObj(static_cast<IVoucherElement*>(v.get())), S_OK);
    TFrmOrder& f = *context.Frm;
    EXPECT_EQ(f.ELinkMan_Name->text(), u"李四"_qs) << "the order's own consignee, not the company";
    EXPECT_EQ(f.ELinkMan_Phone->text(), u"0731-1"_qs);
    EXPECT_EQ(f.TranportStyle(), u"委托代运"_qs);
    EXPECT_EQ(f.EProviderElement->IID(), Provider);
    // X-1 is already in V_Order, but on this very order, so the duplicate check has to leave out
    // the order's own row.
    EXPECT_TRUE(context.DoOK()) << "its own number";
    f.ESN->setText(u"X-2"_qs);
    ASSERT_EQ(context.WriteObj(static_cast<IVoucherElement*>(v.get())), S_OK);
    ASSERT_EQ(v->Synchronization(1, nullptr), S_OK);
    // Read by the old id: the new number must land in the same row, which the count of 1 confirms.
    const Ref<TAdVOrderElement> again = ReadAs<TAdVOrderElement>(old->IID());
    EXPECT_EQ(again->GetSN(), u"X-2"_qs);
    EXPECT_EQ(again->Detail.TranportStyle, u"委托代运"_qs);
    EXPECT_EQ(again->GetVrStatus(), 0);
    EXPECT_EQ(Count(u"V_Order"_qs), 1);

    // The page: the consignee with the phone, the style, the lines.
    const QString page = again->Content();
    EXPECT_TRUE(page.contains(u"李四(0731-1)"_qs));
    EXPECT_TRUE(page.contains(u"委托代运"_qs));
    EXPECT_TRUE(page.contains(u"刹车片"_qs));
    // Both calls turn away an object that is no order, but not alike: ReadObj gives 1, which COM
    // counts as a success code, so a caller has to compare with S_OK.
    EXPECT_EQ(context.ReadObj(MakeRef<TFakeCust>(0, 100).get()), 1);
    EXPECT_EQ(context.WriteObj(MakeRef<TFakeCust>(0, 100).get()), E_FAIL);
}

TEST_F(TOrderTest, ANumberTheBookCannotGiveShowsItsErrorAndTheFrameGoesOn) {
    Ui.AnswerDialog([this](QDialog& d) {
        auto& f = FrameIn<TFrmOrder>(d, u"FrmOrder"_qs);
        f.ESN->setText(u"手写-1"_qs);
        // Another program on the file takes the orders' table away.
        Script(File.FileName, u"alter table V_Order rename to V_Order_Gone;"_qs);
        QTest::mouseClick(f.Lsn, Qt::LeftButton);
        // ShownOf leaves its record in place, so the count of 1 is asked again after the second
        // click to show that no further error came.
        const QList<TScriptedUIService::TShown> errors = Ui.ShownOf(TUIKind::Error);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors.first().Text.contains(u"V_Order"_qs)) << errors.first().Text.toStdString();
        EXPECT_EQ(f.ESN->text(), u"手写-1"_qs) << "the number typed stays";

        // The table must be back for the count at the end as well. It is still empty, so numbering
        // starts at 001.
        Script(File.FileName, u"alter table V_Order_Gone rename to V_Order;"_qs);
        QTest::mouseClick(f.Lsn, Qt::LeftButton);
        EXPECT_EQ(f.ESN->text(), u"202612-001"_qs) << "the link works again once the book answers";
        EXPECT_EQ(Ui.ShownOf(TUIKind::Error).size(), 1);
    });
    EXPECT_FALSE(Enter()) << "closed without saving";
    EXPECT_EQ(Count(u"V_Order"_qs), 0);
}

TEST_F(TOrderTest, GeneratingAnInStoreDraftWritesNothingWhenCancelledAndADraftWithItsSourceWhenSaved) {
    const Ref<TOrderElement> order = NewOrder(u"DD-7"_qs, {{WareA, 2, 10}, {WareB, 1, 20}}, Provider);
    ASSERT_EQ(order->Synchronization(1, nullptr), S_OK);
    const Ref<TAdVOrderElement> v = ReadAs<TAdVOrderElement>(order->IID());
    EXPECT_EQ(MenuOf(v.get()).mid(MenuOf(v.get()).indexOf(u"生成配件入库单(&A)..."_qs)),
              (QStringList{u"生成配件入库单(&A)..."_qs, u"-"_qs, u"配件清单"_qs, u"清单复制(&C)"_qs,
                           u"保存为Excel Xml电子表格(&S)"_qs}));

    const int batches = int(Conn->Batches.size());
    Ui.AnswerDialog([](QDialog& d) { d.reject(); });
    RunMenu(v.get(), u"生成配件入库单(&A)..."_qs);
    // The order's log belongs to a saved in-store voucher, so a cancelled dialog must leave the
    // number of batches as it was.
    EXPECT_EQ(int(Conn->Batches.size()), batches) << "cancelled: not even the order's log";
    EXPECT_FALSE(Shown());

    Ui.AnswerDialog([this](QDialog& d) {
        auto& f = FrameIn<TFrmInStoreRoom>(d, u"FrmInStoreRoom"_qs);
        EXPECT_TRUE(f.EisDraft->isChecked());
        EXPECT_EQ(f.EProviderElement->IID(), Provider);
        EXPECT_EQ(f.WareSet->GetWareLineCnt(), 2);
        EXPECT_EQ(f.EVrDate->date(), QDate(2026, 12, 10)) << "the business date";
        QTest::mouseClick(f.Lsn, Qt::LeftButton);
        ClickOk(d);
    });
    // Called directly and not through the menu, so that the result can be checked; the handler
    // above runs inside this call.
    ASSERT_EQ(v->GenerateInStore(), S_OK);
    const Ref<TAdVInStoreRoomElement> draft = Ref<TAdVInStoreRoomElement>(dynamic_cast<TAdVInStoreRoomElement*>(
        Supports<IVoucherElement>(Shown()).get()));
    ASSERT_TRUE(draft) << "the window shows the new voucher";
    const Ref<TAdVInStoreRoomElement> read = Read(draft->IID());
    EXPECT_EQ(read->GetVrStatus(), -1);
    EXPECT_EQ(read->Detail.VSourceSN, u"DD-7"_qs);
    EXPECT_EQ(read->Detail.VSourceIID, order->IID());
    EXPECT_EQ(read->Detail.VSourceTypeIID, OrderVTypeIID);
    EXPECT_EQ(read->Detail.Provider_IID, Provider);
    EXPECT_EQ(read->Detail.EmployeeName, u"张三"_qs);
    // 2 x 10 + 1 x 20 = 40, taken over from the order's lines.
    EXPECT_EQ(read->Detail.WareAmount, Currency(40));
    EXPECT_EQ(Count(u"RWareIn"_qs), 0) << "a draft moves no stock";
    EXPECT_EQ(Count(u"LVReplyLog"_qs), 1);
    // The number was generated in the dialog, so it is read back here to build the texts expected
    // in the log.
    const QString sn = read->GetSN();
    EXPECT_EQ(Count(u"LVReplyLog"_qs, Format(u"VIID=%s and VTypeIID=%s and HandlingStatus=2 and Title='生成入库单' and "
                                            u"InfoTxt=%s and UserIID=%s",
                                            {G(order->IID()), G(OrderVTypeIID), S(u"生成入库单 "_qs + sn),
                                             G(User->UserIID)})),
              1);
    EXPECT_EQ(Conn->Value(u"select InfoHtml from LVReplyLog;"_qs).ToString(),
              Format(u"生成入库单 <A href=\"velms:%s.items[%s]\">%s</A>",
                     {InStoreRoomVTypeIID.ToString(), read->IID().ToString(), sn}));
}

TEST_F(TOrderTest, OrdersAndQuotationsListThisWeekThisMonthPriorMonthThisYearTheYearChooserAndAll) {
    // Both managers go through the same checks by way of their common base, so a change to the
    // lists of one alone fails here.
    const Ref<TVoucherManager> managers[] = {MakeRef<TOrderManager>(), MakeRef<TQuotationManager>()};
    for (const Ref<TVoucherManager>& manager : managers) {
        SCOPED_TRACE(manager->IID().ToString().toStdString());
        manager->Set_AccountBook(Book.get());
        ASSERT_EQ(manager->Refresh(), S_OK);
        const Ref<IInterfaceList> list = manager->Get_Elements();
        ASSERT_EQ(list->Count(), 6);
        QList<TGUID> iids;
        for (int i = 0; i < list->Count(); ++i) iids << Supports<IUniqueObject>(list->Get(i))->IID();
        EXPECT_EQ(iids.mid(0, 4), (QList<TGUID>{DateVrThisWeekIID, DateVrThisMonthIID, DateVrPriorMonthIID,
                                                DateVrThisYearIID}));
        // The chooser's id is not compared with a constant, only held apart from null, this year
        // and all, while the other five entries are fixed by id and position.
        EXPECT_FALSE(QList<TGUID>({GUID_NULL, DateVrThisYearIID, DateVrAllIID}).contains(iids[4]))
            << "the year chooser has an identity of its own";
        EXPECT_EQ(iids[5], DateVrAllIID);
    }
}

} // namespace
