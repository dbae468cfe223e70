// Printing from the main window as a user works it, on a real book: the store-room list
// previewed from the command bar and printed from the preview and from the bar, the page
// set-up turning the paper, the print-layout panel, the preview's menu, closing the preview
// (also by closing the window), no printer (a PDF file is the printer), and batch printing
// of chosen rows into one PDF file.
#include "workspace/Velm.FmMain.Preview.h"

#include "Core.UI/uRgnGraphic.h"
#include "Core.UI/Velm.FmCommPageSetup.h"
#include "Core.UI/Velm.RgnPart.ToolBtn.h"
#include "core/SysUtils.h"
#include "core/tests/TestShots.h"
#include "core/uBaseClass.h"
#include "core/uCommClass.h"
#include "core/uCommFunc.h"
#include "core/Velm.HtmlMaker.h"
#include "core/Velm.Prog.h"
#include "elements/Kv.AccountBook.Slots.h"
#include "product/Kv.def.h"
#include "product/Kv.WareSet.h"
#include "views/tests/TestPrinter.h"
#include "views/uFmExportToExcel.h"
#include "views/uFrmCellsetPrintLayer.h"
#include "views/Velm.ExcelOLE.h"
#include "views/Velm.ExcelReader.h"
#include "views/Velm.PrintLayer.Frm.h"
#include "views/Velm.Viewer.PrintPreView.h"
#include "views/Velm.ViewPage.h"
#include "views/Velm.WmfDrawer.h"
#include "vouchers/Vr.InStoreRoom.h"
#include "workspace/Kv.AccountBook.h"
#include "workspace/tests/TestProduct.h"
#include "workspace/Velm.FmMain.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPrintDialog>
#include <QPointer>
#include <QPrintPreviewWidget>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// The shown window must be active before mouse events are sent to it. ASSERT_TRUE leaves only this
// helper, so a failure marks the test as failed but the caller goes on.
void ShowActive(TFmMain& Window) {
    Window.resize(1100, 700);
    Window.show();
    Window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
}

// A click on the command-bar button of that caption.
void ClickBar(TFmMain& Window, const QString& Caption) {
    // The bar draws its buttons as parts of one widget, so there is no child widget to click: the
    // part is found by its title and the click goes to the bar at the part's place. The first part
    // with that title wins.
    TRgnGraphic* bar = Window.CommandBar();
    for (const Ref<IRgnPart>& part : bar->Rgns)
        if (auto* button = dynamic_cast<TBtnPart_ToolBtn*>(part.get()); button && button->Title == Caption) {
            // RgnRect is moved by the part's origin to get a point in the bar's own coordinates,
            // which the mouse events below need.
            const QPoint at = part->RgnRect().translated(part->GetRgnOrigin()).center();
            QTest::mouseMove(bar, at);
            QTest::mouseClick(bar, Qt::LeftButton, {}, at);
            return;
        }
    // This records a failure without stopping the test, so the checks after a missed button fail
    // as well.
    ADD_FAILURE() << "no command-bar button " << Caption.toStdString();
}

// Only queues the answer, so call it before the action that opens the dialog. Should another kind
// of dialog come up, the cast to a reference throws instead of accepting it.
void AcceptPrintDialog(TScriptedUIService& Ui) {
    Ui.AnswerDialog([](QDialog& d) { dynamic_cast<QPrintDialog&>(d).done(QDialog::Accepted); });
}

// A posted purchase of two oil filters from "东风配件", numbered "RK-1", in the window's book.
Ref<TInStoreRoomElement> PostPurchase(TFmMain& Window) {
    // The Ref returned by ActiveBook is gone after this line; the plain pointer relies on the
    // window keeping its book open until the function ends.
    auto* book = dynamic_cast<TKv13AccountBookElement*>(Window.ActiveBook().get());
    if (!book) return {};
    const Ref<ISqlDataConn> conn = book->Get_SqlDataConn();
    const Ref<ISqlMaker> sql = conn->Get_SqlMaker();
    const TGUID ware = CreateRandomGUID(), provider = CreateRandomGUID();
    // The ware and the provider are written straight into their tables, with the IID of their kind
    // as the folder. EXPECT_EQ is used because the ASSERT macros cannot leave a function that
    // returns a value.
    EXPECT_EQ(conn->ExecuteBatchSql(Format(u"insert into EWare(IID,PathIID,Status,SerialCode,WareName,unitName,InPrice) "
                                           u"values (%s,%s,0,'OIL-1','机油滤清器','件',15);",
                                           {sql->GUIDToSql(ware), sql->GUIDToSql(KvWareTypeIID)})),
              S_OK);
    EXPECT_EQ(conn->ExecuteBatchSql(Format(u"insert into EProvider(IID,PathIID,Status,SerialCode,ProviderName) "
                                           u"values (%s,%s,0,'P1','东风配件');",
                                           {sql->GUIDToSql(provider), sql->GUIDToSql(KvProviderTypeIID)})),
              S_OK);
    const Ref<IInterface> rowset = book->NewWareRowset(QString(), IInStoreRoomElement::InterfaceIID);
    auto* set = dynamic_cast<TWareSet*>(rowset.get());
    const Ref<TWareRow> line = set->NewEmptyRow();
    set->Get_Elements()->Add(Ref<IInterface>(static_cast<IWareRow*>(line.get())));
    line->Set_WareElement(book->GetWareElement(ware).get());
    // Two pieces at 15 each, so the goods are worth 30 before the voucher's amounts are taken from
    // the set.
    line->Set_Number(Currency(2));
    line->Set_PerPrice(Currency(15));
    const Ref<TInStoreRoomElement> purchase = MakeRef<TInStoreRoomElement>();
    purchase->Set_AccountBook(book);
    // Clear comes before the fields are filled, so it cannot wipe what is set below.
    purchase->Clear();
    purchase->SetVrStatus(0);
    purchase->PremDetail.VrDate = DateOf(book->Get_OpDate());
    purchase->PremDetail.SN = u"RK-1"_qs;
    TKvDataView::InstoreRoom& d = purchase->Detail;
    d.Provider_IID = provider;
    d.StoreRoomIID = BuiltInStoreRoomIID;
    d.CatalogIID = CatalogCreditPurchaseIID;
    // The voucher carries its lines as text, summary and amounts taken from the set, so these are
    // read only after the line is complete. A line changed later would need them read again. The
    // line count is written by hand and must match the lines added above, here 1.
    d.WareSetXML = set->XmlText();
    d.WareSetSummary = set->Hint();
    d.WareAmountbeforeDiscount = d.WareAmount = set->GetSum();
    d.WaresetLineCnt = 1;
    // The argument 1 stores the voucher. On failure the null result also stops the callers, which
    // assert on it before they use the purchase.
    if (purchase->Synchronization(1, nullptr) != S_OK) {
        ADD_FAILURE() << "the purchase was not posted";
        return {};
    }
    return purchase;
}

// The base TProductScope is built before the members and destroyed after them, so the book file
// outlasts the window. Window is declared last for the same reason: it goes before the scripted
// user and the printer that it works with.
struct PreviewTest : ::testing::Test, TProductScope {
    TScriptedUIService UI;
    TPdfPrinterScope Pdf;
    std::unique_ptr<TFmMain> Window;

    // The order matters: the home page is set before the window opens the book, so that the
    // store-room list is the route's current entry, and the empty password is queued before
    // OpenUNC, which does not return until the login has been answered.
    void SetUp() override {
        GetProgram()->Get_Option()->Set_HomePage(KvStoreRoomsIID.ToString());
        Window = std::make_unique<TFmMain>();
        TypePassword(UI, QString());
        ASSERT_EQ(Window->OpenUNC(u"JET4:"_qs + BookFile), 0);
        ShowActive(*Window);
    }
    // A list handed over through the clipboard stays there, and holds its book, until the
    // clipboard lets it go, as it does when something else is copied.
    void TearDown() override {
        // The window goes first, while the scripted user, the printer and the book file are still
        // there, and only then is the clipboard emptied.
        Window.reset();
        QGuiApplication::clipboard()->clear();
    }
    TFmMainPreview& Preview() { return *Window->PreviewPage(); }
};

TEST_F(PreviewTest, TheStoreRoomsPreviewedAndPrinted) {
    // The caption is read before the preview opens, to be compared with the window's title during
    // the preview and after it.
    const QString caption = Supports<IElement>(Window->Get_Route()->Current())->Caption();
    ClickBar(*Window, u"打印预览"_qs);
    ASSERT_TRUE(Preview().Previewing());
    EXPECT_EQ(Window->StatusPanel(0)->text(), u"共计1页"_qs);
    EXPECT_EQ(Window->windowTitle(), caption + u"(预览)"_qs);
    EXPECT_EQ(Preview().wmfvw1->Preview()->pageCount(), 1);
    Window->grab().save(ShotPath(u"print-preview.png"_qs));

    // The answer is queued first because trigger returns only when the modal print dialog is
    // closed; the printed pages can therefore be read on the next lines.
    AcceptPrintDialog(UI);
    Preview().AcPreviewprint->trigger();
    // The argument is the number of the print job, counted from 1: the preview's print is job 1,
    // and the bar's print further down is job 2.
    const QStringList printed = Pdf.PageTexts(1);
    EXPECT_TRUE(Pdf.Reads(printed, u"默认库房"_qs)) << printed.join(u' ').toStdString();
    EXPECT_TRUE(Pdf.Reads(printed, u"1行"_qs));
    EXPECT_TRUE(Pdf.Reads(printed, caption));

    // The preview's menu is the list's menu for print pages.
    UI.ChooseMenuItem(QString());
    // The mouse event has to reach the widget inside the preview that a user would click. If the
    // preview has no child widget, value falls back to the preview itself.
    QWidget* viewport = Preview().wmfvw1->Preview()->findChildren<QWidget*>().value(0, Preview().wmfvw1->Preview());
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(50, 50), viewport->mapToGlobal(QPoint(50, 50)));
    // sendEvent runs the handler before it returns, so the menu has already been shown and
    // recorded when the next line counts it.
    QCoreApplication::sendEvent(viewport, &menu);
    ASSERT_EQ(UI.ShownOf(TUIKind::Menu).size(), 1);
    EXPECT_TRUE(Preview().PpmContext->actions().first()->text().contains(u"显示列"_qs));

    // Closing the window while previewing closes the preview only.
    Window->close();
    EXPECT_TRUE(Window->isVisible());
    EXPECT_FALSE(Preview().Previewing());
    // The title is the list's caption followed by " - " again, where during the preview it was the
    // caption with "(预览)".
    EXPECT_TRUE(Window->windowTitle().startsWith(caption + u" - "_qs));

    // The bar's "打印" prints at once.
    ClickBar(*Window, u"打印"_qs);
    EXPECT_TRUE(Pdf.PageTexts(2).join(u' ').contains(u"默认库房"_qs));
    // No print dialog answer was queued for the bar's print, and none of the earlier answers is
    // left over.
    EXPECT_EQ(UI.Unused(), 0);
}

TEST_F(PreviewTest, ThePageSetUpTurnsThePaperOfThePreviewAndThePrint) {
    QAction* preview = Window->Action(u"acPrintPreview"_qs);
    ASSERT_TRUE(preview->isEnabled()) << "a list is shown";
    preview->trigger();
    ASSERT_TRUE(Preview().Previewing());
    UI.AnswerDialog([](QDialog& d) {
        auto& dialog = dynamic_cast<TFmCommPageSetup&>(d);
        dialog.show();
        // The click goes to the left edge at half height, where a radio button or check box has
        // its mark. The default, the middle of the widget, can miss the part that reacts when the
        // widget is wider than its text.
        QTest::mouseClick(dialog.ELandscape, Qt::LeftButton, {}, QPoint(5, dialog.ELandscape->height() / 2));
        QTest::mouseClick(dialog.BtOK, Qt::LeftButton);
    });
    Preview().actAcPageSetUpOnPreView->trigger();
    // Asserted, not just expected, because the next line reads the first page.
    ASSERT_EQ(Preview().wmfvw1->PageCount(), 1);
    // Widths are in hundredths of a millimetre: the long side of A4 is 297 mm, so a turned page is
    // 29700 wide.
    EXPECT_EQ(Preview().wmfvw1->Pages()[0].MMWidth, 29700) << "the open preview follows the paper";
    AcceptPrintDialog(UI);
    Preview().AcPreviewprint->trigger();
    // The PDF's size is in points, 72 to the inch: 297 / 25.4 * 72 is about 842 and 210 / 25.4 *
    // 72 about 595, so the width is now the long side.
    EXPECT_EQ(Pdf.PageSize(1), QSize(842, 595));

    // The print-layout panel shows the list's options beside the preview.
    EXPECT_TRUE(Preview().AcViewByDesignPrintLayer->isEnabled());
    Preview().AcViewByDesignPrintLayer->trigger();
    EXPECT_TRUE(Preview().plWMFOption->isVisible());
    // Checks that the panel really holds the options of a cell list and is not just an empty frame
    // made visible.
    EXPECT_TRUE(Preview().FrmPrintLayer1->findChild<TFrmCellsetPrintLayer*>());
    Window->grab().save(ShotPath(u"print-preview-layer.png"_qs));
    Preview().acClosePreview->trigger();
    EXPECT_FALSE(Preview().Previewing());
}

// Without a printer a PDF file is the printer: the bar's "打印" asks for the file's name
// (cancelled, nothing prints), the preview's "打印..." opens the print dialog on its PDF output.
TEST_F(PreviewTest, WithoutAPrinterAPdfFileIsThePrinter) {
    // Switched off after SetUp but before the first print, so each print in this test finds no
    // printer.
    Pdf.Installed = false;
    const QString caption = Supports<IElement>(Window->Get_Route()->Current())->Caption();
    const QString atOnce = Pdf.Dir.filePath(u"rooms.pdf"_qs);
    QString proposed;
    // The handler saves under the given name and hands back the name the dialog had proposed. It
    // writes to a local variable by reference, so it has to run before the test ends, as it does
    // in the click below.
    UI.AnswerDialog([&](QDialog& d) { proposed = SaveAsPdfFile(d, atOnce); });
    ClickBar(*Window, u"打印"_qs);
    EXPECT_EQ(proposed, QDir(GetDocumentsPath()).filePath(caption + u".pdf"_qs));
    EXPECT_TRUE(TPdfPrinterScope::PageTextsOf(atOnce).join(u' ').contains(u"默认库房"_qs));

    // The record of shown dialogs keeps growing, so the count is taken before the command and
    // compared with one more after it.
    const qsizetype asked = UI.ShownOf(TUIKind::Dialog).size();
    // The handler touches nothing in the dialog, which amounts to cancelling it.
    UI.AnswerDialog([](QDialog&) {});
    Window->Action(u"acPrint"_qs)->trigger();
    EXPECT_EQ(UI.ShownOf(TUIKind::Dialog).size(), asked + 1) << "the menu's 打印(&P) asks too";

    ClickBar(*Window, u"打印预览"_qs);
    ASSERT_TRUE(Preview().Previewing());
    const QString fromPreview = Pdf.Dir.filePath(u"preview.pdf"_qs);
    UI.AnswerDialog([&](QDialog& d) {
        d.grab().save(ShotPath(u"print-dialog-no-printer.png"_qs));
        PrintToPdfFile(d, fromPreview);
    });
    auto* bar = Preview().findChild<QToolBar*>(u"TbPreview"_qs);
    // The toolbar's own button is clicked, not the action triggered, so this also shows that the
    // action has a button on the preview's bar.
    QTest::mouseClick(bar->widgetForAction(Preview().AcPreviewprint), Qt::LeftButton);
    EXPECT_TRUE(TPdfPrinterScope::PageTextsOf(fromPreview).join(u' ').contains(u"默认库房"_qs));
    EXPECT_TRUE(UI.ShownOf(TUIKind::Warning).isEmpty());
    EXPECT_EQ(UI.Unused(), 0);
    EXPECT_FALSE(Window->Action(u"AcBatchPrint"_qs)->isEnabled()) << "store rooms do not print one by one";
}

// ---- Batch printing over a page whose rows print ----

class TPrintableRow : public TUniqueElement, public virtual IPaperWMF {
public:
    // Each row gets its own random IID, so the rows count as different elements whatever their
    // names.
    explicit TPrintableRow(QString Name) : FName(std::move(Name)) { SetRandomUniqueIID(); }
    QString Get_PrintTitle() override { return FName; }
    int PageSetup() override { return 1; }
    // Gives one upright A4 page, 210 by 297 mm, whose only text is the row's name, so the text of
    // a printed page tells which row it came from. Pages is replaced, not added to.
    bool ToWMF(TWmfPages& Pages, IProgressTaskCallback*) override {
        TWmfDrawer drawer;
        drawer.BeginPage(210, 297);
        drawer.DrawCenterText(QRect(0, 100, drawer.PageWidth(), 50), FName);
        Pages = {drawer.EndPage()};
        return true;
    }

private:
    QString FName;
};

// A page without real content: the test fills Rows and Selected directly, and batch printing gets
// them through Get_Rows and Get_SelectedRangeList. Both getters hand out the list itself, so a row
// added later counts at the next query.
class TRowsPage : public TViewPageFrame, public virtual IViewPage2 {
public:
    TRowsPage(QWidget* Owner, IViewWindow* Window) : TViewPageFrame(Owner, Window) { SetMainControl(new QLabel(this)); }
    void Clear() override {}
    void SetNavtiveElement(IInterface*) override {}
    // Reports success without loading anything, so the window can open its home page on this page.
    HRESULT LoadData(const Variant&, IProgressTaskCallback*) override { return S_OK; }
    bool QueryCmdEnabled(const TGUID&) override { return false; }
    HRESULT ExecuteCmd(const TGUID&) override { return S_FALSE; }
    Ref<IInterface> Get_IndexRow() override { return {}; }
    Ref<IInterfaceList> Get_Rows() override { return Rows; }
    Ref<IInterfaceList> Get_SelectedRangeList() override { return Selected; }
    Ref<IInterfaceList> Rows = MakeRef<TInterfaceList>();
    Ref<IInterfaceList> Selected = MakeRef<TInterfaceList>();
};

// Makes a rows page whatever kind is asked for and remembers the latest one, so the test can reach
// it. The QPointer turns null by itself once the page widget is destroyed.
class TRowsFactory : public TLifeObject, public virtual IViewPageFactory {
public:
    QPointer<TRowsPage> Page;
    Ref<IViewPage> CreateViewPage(QWidget* Owner, IViewWindow* Window, int) override {
        Page = new TRowsPage(Owner, Window);
        return Ref<IViewPage>(Page.data());
    }
};

// "导出至Excel" hands the shown list, as its cells read, to the spreadsheet program as a new
// workbook named after it; without such a program the user is told.
TEST_F(PreviewTest, TheStoreRoomsHandedToTheSpreadsheetProgram) {
    const QString caption = Supports<IElement>(Window->Get_Route()->Current())->Caption();
    QString handed;
    // OpenDocument gives access to a function shared by the whole program. The guard puts the old
    // one back even when an ASSERT leaves the test early; otherwise later tests would call a
    // lambda that refers to this test's dead local variable.
    const auto open = TExcelOLE::OpenDocument();
    const auto restore = qScopeGuard([open] { TExcelOLE::OpenDocument() = open; });
    TExcelOLE::OpenDocument() = [&handed](const QString& FileName) {
        handed = FileName;
        return true;
    };
    ClickBar(*Window, u"导出至Excel"_qs);
    ASSERT_FALSE(handed.isEmpty());
    const std::unique_ptr<TExcelWorkbook> book = TExcelWorkbook::Open(handed);
    EXPECT_EQ(book->SheetNames(), QStringList{TExcelOLE::FormatSheetName(caption)});
    const TExcelSheet sheet = book->ReadSheet(book->SheetNames().value(0));
    // The reader keeps the sheet's first line apart as Fields, so both parts are joined before the
    // search.
    QStringList cells = sheet.Fields;
    for (const QList<Variant>& row : sheet.Rows)
        for (const Variant& cell : row) cells << cell.ToString();
    EXPECT_TRUE(cells.contains(u"默认库房"_qs)) << cells.join(u'|').toStdString();
    QFile::remove(handed);

    // Returning false plays the machine without a spreadsheet program. The workbook is deleted
    // here because its name is not kept for later.
    TExcelOLE::OpenDocument() = [](const QString& FileName) {
        QFile::remove(FileName);
        return false;
    };
    ClickBar(*Window, u"导出至Excel"_qs);
    ASSERT_EQ(UI.ShownOf(TUIKind::Warning).size(), 1);
    EXPECT_EQ(UI.ShownOf(TUIKind::Warning)[0].Text, u"请安装 MS OFFICE或者 安装WPS  ,才能使用这个功能"_qs);
}

// On a purchase's page "导出至Excel" is live and writes the voucher as a workbook: its head, its
// lines and who made it, in the folder the user picks in the export dialog.
TEST_F(PreviewTest, APurchaseExportsItselfAsAWorkbook) {
    const Ref<TInStoreRoomElement> purchase = PostPurchase(*Window);
    ASSERT_TRUE(purchase);

    Window->Get_Route()->Push(Ref<IInterface>(static_cast<IInStoreRoomElement*>(purchase.get())));
    // Lets the event loop run for a moment so that the window can finish changing to the voucher's
    // page.
    QTest::qWait(50);
    TRgnGraphic* bar = Window->CommandBar();
    // Brings the buttons' enabled state up to date before it is read. The loop below does not
    // complain when the button is missing; the later ClickBar does.
    bar->CheckStatus();
    for (const Ref<IRgnPart>& part : bar->Rgns) {
        auto* button = dynamic_cast<TBtnPart_ToolBtn*>(part.get());
        if (button && button->Title == u"导出至Excel"_qs) {
            EXPECT_TRUE(button->bEnAble) << "live on a voucher page";
        }
    }
    EXPECT_TRUE(Window->grab().save(ShotPath(u"workspace_voucher_export_bar.png"_qs)));

    QTemporaryDir out;
    UI.AnswerDialog([&](QDialog& dialog) {
        auto& form = dynamic_cast<TFmExportToExcel&>(dialog);
        form.EFilePath->setText(out.path() + u'/');
        // Both boxes are cleared whatever their state when the form opens, so the result does not
        // depend on their defaults.
        form.ESaveAndOpen->setChecked(false);
        form.ELoc->setChecked(false);
        QTest::mouseClick(form.BtNext, Qt::LeftButton);
    });
    ClickBar(*Window, u"导出至Excel"_qs);
    EXPECT_EQ(UI.Unused(), 0) << "the export dialog was shown";
    // The file name is made of "导出", the voucher's title "配件入库单", a dash and the number "RK-1"
    // given in PostPurchase.
    const QString file = out.filePath(u"导出配件入库单-RK-1.XML"_qs);
    ASSERT_TRUE(QFile::exists(file)) << QDir(out.path()).entryList().join(u' ').toStdString();
    const std::unique_ptr<TExcelWorkbook> workbook = TExcelWorkbook::Open(file);
    const TExcelSheet sheet = workbook->ReadSheet(u"Sheet1"_qs);
    QStringList cells = sheet.Fields;
    for (const QList<Variant>& row : sheet.Rows)
        for (const Variant& cell : row) cells << (cell.IsNull() ? QString() : cell.ToString());
    // The voucher's title has to be the very first cell. value gives an empty string when there
    // are no cells, so the check fails instead of reading past the end.
    EXPECT_EQ(cells.value(0), u"配件入库单"_qs);
    EXPECT_TRUE(cells.contains(u"机油滤清器"_qs)) << cells.join(u'|').toStdString();
    EXPECT_TRUE(cells.contains(u"东风配件"_qs)) << cells.join(u'|').toStdString();
}

// A "velms:" link to a voucher clicked in a notice opens the voucher in the main window.
TEST_F(PreviewTest, AVoucherLinkInANoticeOpensTheVoucher) {
    const Ref<TInStoreRoomElement> purchase = PostPurchase(*Window);
    ASSERT_TRUE(purchase);
    // The link names the voucher by its own IID and by that of its kind.
    const QString link = u"velms:"_qs + FormatVoucherPath({purchase->IID(), purchase->GetVTypeIID()});
    auto* program = dynamic_cast<TVelmoraProgam*>(GetProgram());
    ASSERT_TRUE(program);
    program->ExecuteCommandURL(link);
    QTest::qWait(20);
    const Ref<IVoucherElement> shown = Supports<IVoucherElement>(Window->Get_Route()->Current());
    ASSERT_TRUE(shown) << "the window shows the voucher";
    // Compared by IID, because the window may show another object that was read for the same
    // voucher.
    EXPECT_EQ(Supports<IUniqueObject>(shown)->IID(), purchase->IID());
    EXPECT_TRUE(Window->grab().save(ShotPath(u"workspace_notice_link_opens_voucher.png"_qs)));
}

// The chosen rows printed into one PDF file, on a PDF printer and, without a printer, through
// the print dialog's PDF output.
TEST(BatchPrint, TheChosenRowsEachOnceIntoOnePdfFile) {
    // The fixture is not used here because it opens the book in SetUp, while the page factory has
    // to be set before the book is opened.
    TProductScope product;
    TScriptedUIService ui;
    TPdfPrinterScope pdf;
    GetProgram()->Get_Option()->Set_HomePage(KvStoreRoomsIID.ToString());
    TFmMain window;
    const Ref<TRowsFactory> factory = MakeRef<TRowsFactory>();
    window.SetViewPageFactory(factory);
    TypePassword(ui, QString());
    ASSERT_EQ(window.OpenUNC(u"JET4:"_qs + product.BookFile), 0);
    // The page is made while the window opens its home page; without it the lines below would use
    // a null pointer.
    ASSERT_TRUE(factory->Page);
    for (const QString& name : {u"甲单"_qs, u"乙单"_qs, u"丙单"_qs}) factory->Page->Rows->Add(MakeRef<TPrintableRow>(name));
    factory->Page->Rows->Add(MakeRef<TInterfaceList>()); // a row that does not print
    EXPECT_FALSE(window.PreviewPage()->BatchPrintEnabled()) << "nothing selected";
    // Rows 0 to 2 print and row 3 does not. Selecting row 3 alone leaves the command disabled;
    // adding row 2 enables it, so one printable row among those selected is enough.
    factory->Page->Selected->Add(factory->Page->Rows->Get(3));
    EXPECT_FALSE(window.PreviewPage()->BatchPrintEnabled()) << "a selected row that does not print";
    factory->Page->Selected->Add(factory->Page->Rows->Get(2));
    EXPECT_TRUE(window.PreviewPage()->BatchPrintEnabled());

    ui.AnswerDialog([](QDialog& d) {
        auto& dialog = dynamic_cast<QPrintDialog&>(d);
        EXPECT_TRUE(dialog.testOption(QAbstractPrintDialog::PrintSelection));
        dialog.setPrintRange(QAbstractPrintDialog::PageRange);
        // Each row prints as one page, so 1 to 2 yields the first two names out of three.
        dialog.setFromTo(1, 2);
        dialog.done(QDialog::Accepted);
    });
    window.PreviewPage()->BatchPrint();
    EXPECT_EQ(pdf.PageTexts(1), (QStringList{u"甲单"_qs, u"乙单"_qs}));
    // Both rows went out as a single job, not one job each.
    EXPECT_EQ(pdf.Jobs, 1);

    ui.AnswerDialog([](QDialog& d) {
        dynamic_cast<QPrintDialog&>(d).setPrintRange(QAbstractPrintDialog::Selection);
        dynamic_cast<QPrintDialog&>(d).done(QDialog::Accepted);
    });
    window.PreviewPage()->BatchPrint();
    EXPECT_EQ(pdf.PageTexts(2), QStringList{u"丙单"_qs}) << "the selection; the row that does not print is left out";

    pdf.Installed = false;
    const QString file = pdf.Dir.filePath(u"batch.pdf"_qs);
    ui.AnswerDialog([&](QDialog& d) { PrintToPdfFile(d, file); });
    window.PreviewPage()->BatchPrint();
    // With no range chosen here, the file holds the three rows that print, although only rows 3
    // and 2 are still selected.
    EXPECT_EQ(TPdfPrinterScope::PageTextsOf(file), (QStringList{u"甲单"_qs, u"乙单"_qs, u"丙单"_qs}));
    EXPECT_EQ(ui.Unused(), 0);
}

} // namespace
