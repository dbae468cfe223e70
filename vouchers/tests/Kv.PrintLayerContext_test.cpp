// The voucher print options beside the preview, worked as a user works them: the frame shows
// the voucher's options, "应用" applies them to the voucher and draws its open preview again,
// "设为默认" also keeps them for the user's later vouchers of the kind, and another user or
// kind keeps his own.
#include "vouchers/Kv.PrintLayerContext.h"

#include "Core.UI/tests/GridFixtures.h"
#include "core/tests/TestShots.h"
#include "views/Velm.PrintLayer.Frm.h"
#include "views/Velm.Viewer.PrintPreView.h"
#include "views/tests/TestPrinter.h"
#include "views/tests/TestViews.h"
#include "vouchers/Vr.MoveWare.h"
#include "vouchers/Vr.WarePayMoney.h"
#include "vouchers/tests/TestOrders.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Works the print option frame by simulated clicks and checks each result where it should land: in
// the voucher's own options, in the text it prints, and in the book field that keeps a user's
// defaults for a kind. Sale() makes unsaved vouchers, Printed() prints one and reads it back, and
// Stored() reads the kept field. A frame takes a voucher's context through SetSynContext and is
// given an empty one before it moves to the next voucher.
class TPrintLayerContextTest : public TOrderTestBase {
protected:
    TPdfPrinterScope Pdf;
    TGUID Cust = AddCust(u"李四汽修"_qs, u"0731-5678"_qs);

    Ref<TOutStoreRoomElement> Sale(const QString& SN) {
        const Ref<TOutStoreRoomElement> v = NewOutVoucher(SN, 0, {{WareA, 1, 100}}, Cust, Room);
        // Gives the checks a text to look for: "经办人:赵六" is printed while the employee option is
        // on.
        v->Detail.EmployeeName = u"赵六"_qs;
        return v;
    }
    // The printed voucher's text as a reader takes it, blanks aside.
    QString Printed(IInterface* Voucher) {
        PrintPaperWMF(*NewPrinter(), Supports<IPaperWMF>(Voucher).get(), nullptr);
        // Only the latest job is read, so a label printed by an earlier voucher cannot answer for
        // this one.
        return TPdfPrinterScope::Read(Pdf.PageTexts(Pdf.Jobs).join(u' '));
    }
    static void Click(QAbstractButton* Button) {
        // A fatal assertion in a void helper leaves only the helper, so the test itself goes on
        // after a missing button.
        ASSERT_TRUE(Button);
        // Aims at the indicator near the left edge, because a check box ignores clicks beyond its
        // label. On a box 200 wide and 20 high this hits (5, 10), where the default centre (100,
        // 10) could miss a short label.
        QTest::mouseClick(Button, Qt::LeftButton, {}, QPoint(5, Button->height() / 2));
    }
    QString Stored(const QString& Name) {
        // A missing field and an empty one both read as an empty string.
        const Ref<IVarField> field = Book->GetVarFieldByName(Name, false);
        return field ? field->Get_XmlValue() : QString();
    }
};

TEST_F(TPrintLayerContextTest, ApplyDrawsThePreviewAgainAndDefaultKeepsTheUsersOptions) {
    const Ref<TOutStoreRoomElement> sale = Sale(u"CK-1"_qs);
    IInterface* face = static_cast<IOutStoreRoomElement*>(sale.get());
    const Ref<TRecordingWindow> window = MakeRef<TRecordingWindow>();
    TWMFView view;
    view.resize(600, 500);
    const Ref<TPrintPreViewer> viewer = MakeRef<TPrintPreViewer>(&view, window.get());
    viewer->SetNativeElement(face);
    viewer->ReLoadNavtive();
    ASSERT_EQ(view.PageCount(), 1);
    view.grab().save(ShotPath(u"voucher-preview.png"_qs));
    // The count of texts the window has received so far; a later redraw must raise it.
    const int drawn = int(window->Texts.size());

    TFrmPrintLayer frame;
    frame.SetSynContext(Supports<IPaperWMF2>(face)->Get_LayerContext());
    ShowActive(&frame);
    // The page is looked up after the context is set, because the voucher's kind decides its
    // class: a sale has this one, while a move and a payment have others.
    auto* page = frame.PlDocLayer->findChild<TFrmOutStoreRoomPrintLayer*>();
    ASSERT_TRUE(page);
    frame.resize(220, 560);
    frame.grab().save(ShotPath(u"voucher-print-layer-out.png"_qs));
    // Also the starting point for the clicks below: they toggle, so a box must be on for a click
    // to turn it off.
    EXPECT_TRUE(page->EmployeeBox()->isChecked() && page->EbPrintAD->isChecked()) << "a user without stored options";
    EXPECT_TRUE(page->ELayerIndex->button(2)->isChecked()) << "\"正常\"";

    Click(page->EmployeeBox());
    Click(frame.bApply);
    EXPECT_FALSE(sale->PrintLayerdetail().bPrintEmployee);
    EXPECT_GT(int(window->Texts.size()), drawn) << "the open preview is drawn again";
    EXPECT_FALSE(Printed(face).contains(u"经办人:"_qs));
    // The key is the user's IID, a backslash and a suffix for the kind, which keeps users and
    // kinds apart.
    const QString field = User->UserIID.ToString() + u"\\Out"_qs;
    EXPECT_TRUE(Stored(field).isEmpty()) << "\"应用\" keeps nothing for later vouchers";
    // CK-2 is made after the apply and still prints the employee, so the change stayed with CK-1.
    EXPECT_TRUE(Printed(static_cast<IOutStoreRoomElement*>(Sale(u"CK-2"_qs).get())).contains(u"经办人:赵六"_qs));

    // The employee box is still off from the first click, so the defaults stored next hold both
    // changes.
    Click(page->EbPrintAD);
    Click(frame.btn1);
    EXPECT_TRUE(Stored(field).contains(u"bPrintEmployee=\"false\""_qs)) << Stored(field).toStdString();
    // Made after the defaults were stored, since a new voucher is what should pick them up.
    const Ref<TOutStoreRoomElement> next = Sale(u"CK-3"_qs);
    const QString nextText = Printed(static_cast<IOutStoreRoomElement*>(next.get()));
    EXPECT_FALSE(nextText.contains(u"经办人:"_qs)) << "the user's next sale";
    // Shows that the page text was really read, so the missing label above is not just an empty
    // result.
    EXPECT_TRUE(nextText.contains(u"日期:"_qs));
    frame.SetSynContext({});
    viewer->SetNativeElement(nullptr);

    // The next sale's frame shows the stored options, the slogan included.
    frame.SetSynContext(Supports<IPaperWMF2>(static_cast<IOutStoreRoomElement*>(next.get()))->Get_LayerContext());
    // Searched for again, as the earlier pointer was found under the previous context.
    page = frame.PlDocLayer->findChild<TFrmOutStoreRoomPrintLayer*>();
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->EbPrintAD->isChecked());
    EXPECT_FALSE(page->EmployeeBox()->isChecked());
    // Never clicked, so it must come back from the stored options still on.
    EXPECT_TRUE(page->EbPrintAddress->isChecked());
    frame.SetSynContext({});

    // Another kind and another user keep their own options.
    EXPECT_TRUE(NewVoucher(u"RK-1"_qs, 0, {{WareA, 1, 1}})->PrintLayerdetail().bPrintAD);
    // Shares the first user's Items but has another UserIID, and so another key for stored
    // options.
    const Ref<TFakeAccount> other = MakeRef<TFakeAccount>(u"李四"_qs, QString());
    other->UserIID = CreateRandomGUID();
    other->Items = User->Items;
    // The login comes before the sale is made, so that CK-4 takes this user's options and prints
    // the employee again.
    Book->LoginAs(other);
    EXPECT_TRUE(Printed(static_cast<IOutStoreRoomElement*>(Sale(u"CK-4"_qs).get())).contains(u"经办人:赵六"_qs));
}

// The page and card frames of the other kinds move their options both ways; a card stores
// under "PM" and a move prints with the layout chosen.
TEST_F(TPrintLayerContextTest, PageAndCardFrames) {
    const Ref<TMoveWareElement> move = NewLinesVoucher<TMoveWareElement>(u"DB-1"_qs, {{WareA, 1, 1}},
                                                                         IMoveWareElement::InterfaceIID);
    TFrmPrintLayer frame;
    frame.SetSynContext(Supports<IPaperWMF2>(static_cast<IMoveWareElement*>(move.get()))->Get_LayerContext());
    ShowActive(&frame);
    auto* page = frame.PlDocLayer->findChild<TFrmPagePrintLayer*>();
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->findChild<QCheckBox*>(u"bEmployee"_qs)) << "page vouchers have no employee option";
    // Layout 0 differs from the "正常" layout, button 2, so the stored index shows the click.
    Click(page->ELayerIndex->button(0));
    Click(page->EbCompanyName);
    Click(frame.btn1);
    EXPECT_EQ(move->PrintLayerdetail().LayerIndex, 0);
    EXPECT_TRUE(Stored(User->UserIID.ToString() + u"\\Move"_qs).contains(u"LayerIndex=\"0\""_qs));
    // The book does have a company name, so the bare title comes from the option switched off
    // above.
    EXPECT_EQ(Supports<IPaperWMF>(static_cast<IMoveWareElement*>(move.get()))->Get_PrintTitle(), u"配件调拨单"_qs)
        << "the title without the company name";
    frame.SetSynContext({});

    // The fixture grants order, quotation and stock rights, but not the payment right this voucher
    // needs.
    User->Grant(KvPaymentTypeIID, 0x3F);
    const Ref<TWarePayMoneyElement> pay = MakeRef<TWarePayMoneyElement>();
    pay->Set_AccountBook(Book.get());
    pay->Clear();
    // The same frame now serves another kind, and its page is exchanged for the card's.
    frame.SetSynContext(Supports<IPaperWMF2>(static_cast<IWarePayMoneyElement*>(pay.get()))->Get_LayerContext());
    auto* card = frame.PlDocLayer->findChild<TFrmCardPrintLayer*>();
    ASSERT_TRUE(card);
    frame.resize(220, 360);
    frame.grab().save(ShotPath(u"voucher-print-layer-card.png"_qs));
    EXPECT_FALSE(card->findChild<QCheckBox*>(u"EPrintComents"_qs)) << "a card has no comments option";
    Click(card->Eblogo);
    Click(card->ELayerIndex->button(4));
    Click(frame.btn1);
    EXPECT_FALSE(pay->PrintLayerdetail().bPrintLogo);
    // Layout index 4 stands for a font size of 9.
    EXPECT_EQ(pay->PrintLayerdetail().FontSize(), 9);
    // Compares the whole text, so an option that a card does not have would fail here if it were
    // stored. The title flags keep their defaults, and only the logo and the layout differ.
    EXPECT_EQ(Stored(User->UserIID.ToString() + u"\\PM"_qs),
              u"<TWaresetVoucherPrintLayer bTitle_CompanyName=\"true\" bTitle_VrStatus=\"true\" bPrintLogo=\"false\" "
              u"LayerIndex=\"4\"/>"_qs);
    frame.SetSynContext({});
}

} // namespace
