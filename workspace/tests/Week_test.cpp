// A spare-part shop's month as its two users work it, in the real main window on empty data
// folders. The administrator makes a sales clerk with the preset "销售管理" and logs out; the
// clerk logs in, finds no purchasing in the navigator, quotes a customer and turns the quotation
// into a sale settled at once, then sells on credit and takes the receipt for it. The
// administrator logs in again: an order to the provider and the goods received against it,
// printed to PDF; a payment to the provider and a move between two store rooms; the customer's
// statement and ledger; a ware counted through its menu and its price guide; the out-store
// count chart from the year down to the month; the month settled and its report read row by
// row against the month's vouchers, with the closing stock and the receivables behind it; the
// ware list saved as a workbook and read back into a second, empty book; the program closed and
// started again finds everything as it was. Then the
// same kind of book served by zezer-bookd, worked by the administrator's window and the clerk's
// own program at once. The windows are worked with key and mouse events; modal answers come from
// the scripted user. A screenshot of each step goes to the folders "Week", "WeekHosted" and
// "WeekClerk" beside the test (for people; nothing compares them).
#include "Core.UI/Velm.RgnPart.Tab.h"
#include "basedata/Kv.Account.Append.Frm.h"
#include "basedata/uFmWareInventory.h"
#include "basedata/uFrmWareInventory.h"
#include "views/Velm.ViewPage.Chart.Frm.h"
#include "views/tests/TestPrinter.h"
#include "views/uFmExportToExcel.h"
#include "vouchers/Vr.InStoreRoom.Frm.h"
#include "vouchers/Vr.MoneyVoucher.Frm.h"
#include "vouchers/Vr.MoveWare.Frm.h"
#include "vouchers/Vr.Order.Frm.h"
#include "vouchers/Vr.OutStoreRoom.Frm.h"
#include "vouchers/Vr.Quotation.Frm.h"
#include "vouchers/uFmCashSettle.h"
#include "workspace/Velm.FmMain.Preview.h"
#include "workspace/tests/TestRoad.h"
#include "workspace/uFmNewAccountBookWizard.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QToolBar>

using namespace kv;
using namespace kv::test;

namespace {

// The shop's catalog as the week finds it: two store rooms, three wares, a provider, a customer
// and the cash account.
const QString ShopCatalog =
    u"insert into EStoreRoom(IID,PathIID,Status,Comments,Internal,Frequency,EstablishTime,ModifiedTime,"
    u"StoreRoomName,SerialCode) values ('{6E0C1E11-0000-4000-8000-000000000001}',"
    u"'{00000000-0000-0000-0000-000000000000}',0,'',0,0,now(),now(),'一号库','');\r\r\n"
    u"insert into EStoreRoom(IID,PathIID,Status,Comments,Internal,Frequency,EstablishTime,ModifiedTime,"
    u"StoreRoomName,SerialCode) values ('{6E0C1E11-0000-4000-8000-000000000002}',"
    u"'{00000000-0000-0000-0000-000000000000}',0,'',0,1,now(),now(),'二号库','');\r\r\n"
    u"insert into EWare(IID,PathIID,Status,SerialCode,WareName,InPrice,OutPrice,unitName) values "
    u"('{6E0C1E11-0000-4000-8000-000000000003}','{406664D3-0A68-4747-8341-D719F84F29E9}',0,'BRK-01',"
    u"'刹车片',12,20,'件');\r\r\n"
    u"insert into EWare(IID,PathIID,Status,SerialCode,WareName,InPrice,OutPrice,unitName) values "
    u"('{6E0C1E11-0000-4000-8000-000000000004}','{406664D3-0A68-4747-8341-D719F84F29E9}',0,'BRK-02',"
    u"'刹车盘',40,65,'件');\r\r\n"
    u"insert into EWare(IID,PathIID,Status,SerialCode,WareName,InPrice,OutPrice,unitName) values "
    u"('{6E0C1E11-0000-4000-8000-000000000005}','{406664D3-0A68-4747-8341-D719F84F29E9}',0,'FLT-01',"
    u"'机油滤清器',30,45,'件');\r\r\n"
    u"insert into EProvider(IID,PathIID,Status,SerialCode,ProviderName,InitPayAble) values "
    u"('{6E0C1E11-0000-4000-8000-000000000006}','{21FAD026-D034-4604-A3A7-E3E6001BAD34}',0,'P01',"
    u"'东风配件',0);\r\r\n"
    u"insert into ECust(IID,PathIID,Status,SerialCode,CustName,Phone,Cust_Type,PriceStyle,PriceRate,"
    u"InitReceiveAble) values "
    u"('{6E0C1E11-0000-4000-8000-000000000007}','{081F642D-04CA-4E88-B823-EB12575174E5}',"
    u"0,'C01','张记修理厂','0731-5678',1,0,100,0);\r\r\n"
    u"insert into ECapitalAccount(IID,PathIID,Status,Comments,Internal,CapitalAccountName,SN) values "
    u"('{6E0C1E11-0000-4000-8000-000000000008}','{00000000-0000-0000-0000-000000000000}',0,'',0,'现金','0001');"_qs;

// The month's vouchers in figures: the quantities the steps type, the prices of the catalog
// above, and the payment; the period's reports are checked against what they give.
namespace Month {
constexpr int PadCost = 12, DiscCost = 40, FilterCost = 30, PadPrice = 20, FilterPrice = 45;
constexpr int PadsBought = 20, DiscsBought = 10, FiltersBought = 10, PadsQuoted = 4, FiltersOnCredit = 2,
              DiscsOrdered = 6, PadsMoved = 5, Payment = 500;
QString Text(int Number) {
    return QString::number(Number);
}
} // namespace Month

// The login dialog answered as User with the empty password.
void AnswerLogin(TRoad& Road, TScriptedUIService& Ui, const QString& User, const char* Snapshot) {
    Ui.AnswerDialog([&Road, User, Snapshot](QDialog& Dialog) {
        auto& login = dynamic_cast<TFmJetJLDLogin&>(Dialog);
        ShowActive(&login);
        if (login.EUserName->isEditable()) {
            TypeInto(login.EUserName->lineEdit(), User);
        } else {
            login.EUserName->setFocus();
            for (int i = 0; i < login.EUserName->count() && login.EUserName->currentText() != User; ++i)
                QTest::keyClick(login.EUserName, Qt::Key_Down);
        }
        EXPECT_EQ(login.EUserName->currentText(), User);
        Road.Snap(&login, Snapshot);
        QTest::mouseClick(login.BtOk, Qt::LeftButton);
    });
}

// "注销重新登陆" from the file menu, and the login dialog answered as User.
void LogInAgainAs(TRoad& Road, TScriptedUIService& Ui, const QString& User, const char* Snapshot) {
    AnswerLogin(Road, Ui, User, Snapshot);
    Road.RunButtonMenu(u"文件(&F)"_qs, u"注销重新登陆"_qs);
    ShowActive(Road.Window.get());
}

// A click on the first bar of the chart the window shows, where the chart opens what is behind
// it; false when no chart with a bar is shown.
bool ClickFirstBar(TRoad& Road) {
    QWidget* shown = Road.Window->ViewStack()->currentWidget();
    auto* page = shown ? shown->findChild<TFrmViewPage_Chart*>() : nullptr;
    auto* bars = page ? qobject_cast<QBarSeries*>(page->Chart->series().value(0)) : nullptr;
    if (!bars || bars->barSets().isEmpty()) return false;
    QBarSet* set = bars->barSets()[0];
    int index = 0;
    while (index < set->count() && set->at(index) <= 0) ++index;
    if (index == set->count()) return false;
    const QPointF scene = page->Chart->mapToScene(page->Chart->mapToPosition(QPointF(index, set->at(index) / 2), bars));
    const QPoint at = page->Chart1->mapFromScene(scene);
    QTest::mousePress(page->Chart1->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(page->Chart1->viewport(), Qt::LeftButton, {}, at);
    QTest::qWait(100); // the chart's scene is laid out again before its picture is taken
    return true;
}
// The title of the chart the window shows.
QString ChartTitle(TRoad& Road) {
    QWidget* shown = Road.Window->ViewStack()->currentWidget();
    auto* page = shown ? shown->findChild<TFrmViewPage_Chart*>() : nullptr;
    return page ? page->Chart->title() : QString();
}

// The rows of the grid the window shows, each as its category, amount and comment joined by
// "|" (the amount with two decimals), as a report of three columns shows them.
std::vector<std::string> ShownReportRows(TRoad& Road) {
    std::vector<std::string> rows;
    TGridViewer* grid = Road.ShownGrid();
    const Ref<ICellSet> cells = grid ? grid->Cellset() : Ref<ICellSet>();
    for (int r = 0; cells && r < cells->Get_Elements()->Count(); ++r)
        rows.push_back(
            QStringList{cells->CellSet_Get_CellValue(0, r).ToString(),
                        QString::number(cells->CellSet_Get_CellValue(1, r).ToCurrency().ToDouble(), 'f', 2),
                        cells->CellSet_Get_CellValue(2, r).ToString()}
                .join(u'|')
                .toStdString());
    return rows;
}

// The administrator makes the sales clerk "clerk" in "用户与密码" with the preset "销售管理".
void MakeClerk(TRoad& road, TScriptedUIService& ui) {
    ui.AnswerDialog([&](QDialog& d) {
        ActivateNow(d);
        auto* f = FrameIn<TFrmKvAccount>(d);
        ASSERT_TRUE(f);
        TypeInto(f->EUserName, u"clerk"_qs);
        TypeInto(f->ENikeNane, u"王五"_qs);
        f->ComboBoxEx1->showPopup();
        QAbstractItemView* presets = f->ComboBoxEx1->view();
        QTest::mouseClick(presets->viewport(), Qt::LeftButton, {},
                          presets->visualRect(presets->model()->index(1, 0)).center());
        EXPECT_EQ(f->ComboBoxEx1->currentText(), u"销售管理"_qs);
        road.Snap(&d, "clerk-made");
        SetContinue(d, false);
        ClickOk(d);
    });
    road.OpenList(u"用户与密码"_qs, u"系统管理"_qs);
    road.RunListMenu(u"新建 帐户 (&N)"_qs);
    ASSERT_EQ(road.Count(u"select count(*) from Audit where UserName='clerk'"_qs), 1);
    EXPECT_EQ(ui.Unused(), 0);
}

} // namespace

TEST(Week, AShopsMonthAsItsUsersWorkIt) {
    TRoad road(u"Week"_qs);
    TScriptedUIService ui;
    road.Start(ui);
    ASSERT_TRUE(road.Window->ActiveBook());
    ASSERT_EQ(road.Window->ActiveBook()->Get_SqlDataConn()->ExecuteBatchSql(ShopCatalog), S_OK);
    // The stock the month starts with, received by the administrator.
    PostStockVoucher(road, ui, u"配件入库单"_qs, u"东风配件"_qs, u"2026-03-02"_qs,
                     {{u"BRK"_qs, 0, Month::Text(Month::PadsBought)},
                      {u"BRK"_qs, 1, Month::Text(Month::DiscsBought)},
                      {u"-0"_qs, 2, Month::Text(Month::FiltersBought)}},
                     "opening-stock");
    ASSERT_EQ(road.Count(u"select count(*) from RWareIn;"_qs), 3);

    // The administrator makes the sales clerk in "用户与密码" with the preset "销售管理".
    MakeClerk(road, ui);

    // The clerk logs in: sales, and no purchasing, in the navigator.
    LogInAgainAs(road, ui, u"clerk"_qs, "clerk-login");
    ASSERT_TRUE(road.Window->ActiveBook());
    EXPECT_EQ(road.Window->StatusPanel(1)->text(), u"clerk"_qs);
    road.ClickTab(u"导航"_qs);
    EXPECT_TRUE(road.NavigatorNode(u"销售管理"_qs));
    EXPECT_FALSE(road.NavigatorNode(u"进货管理"_qs));
    EXPECT_FALSE(road.NavigatorNode(u"系统管理"_qs));
    road.Snap(road.Window.get(), "clerk-navigator");

    // A quotation to the customer, entered from "销售报价单" on "制单".
    ui.AnswerDialog([&](QDialog& d) {
        ShowActive(&d);
        auto* f = FrameIn<TFrmQuotation>(d);
        ASSERT_TRUE(f);
        ChooseInSelection(ui);
        QTest::mouseClick(f->LOrganElement, Qt::LeftButton);
        ShowActive(&d);
        EXPECT_EQ(f->ECustElement->text(), u"张记修理厂"_qs);
        EnterLine(ui, d, *f, 1, u"BRK"_qs, 0, Month::Text(Month::PadsQuoted));
        EXPECT_EQ(f->WareSet->GetSum(), Currency(80)) << "quoted at the ware's sale price";
        road.Snap(&d, "quotation");
        SaveOnce(d);
    });
    road.MakeVoucher(u"销售报价单"_qs);
    ASSERT_EQ(road.Count(u"select count(*) from V_Quotation;"_qs), 1);
    road.Snap(road.Window.get(), "quotation-shown");

    // The quotation becomes a cash sale from its page, posted at once.
    ui.AnswerDialog([&](QDialog& d) {
        ShowActive(&d);
        auto* f = FrameIn<TFrmOutStoreRoom>(d);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->ECatalog->currentText(), u"现款销售"_qs);
        EXPECT_EQ(f->WareSet->GetSum(), Currency(80)) << "the quoted prices";
        ChooseRoom(f->EStoreRoomElement, u"一号库"_qs);
        TypeDate(f->EVrDate, u"2026-03-06"_qs);
        QTest::mouseClick(f->Lsn, Qt::LeftButton); // the month's next number
        road.Snap(&d, "quotation-sale");
        ui.AnswerQuestion(true);
        ClickOk(d);
        EXPECT_FALSE(d.isVisible());
    });
    road.RunContextCommand(u"生成配件出库单(&A)..."_qs);
    ASSERT_EQ(road.Count(u"select count(*) from V_OutStoreRoom where Status=0;"_qs), 1);
    road.Snap(road.Window.get(), "cash-sale");
    // "现结": the whole amount settled at once, with its receipt.
    ui.AnswerDialog([&](QDialog& d) {
        auto& settle = dynamic_cast<TFmCashSettle&>(d);
        ShowActive(&settle);
        EXPECT_TRUE(settle.RSettleAll->isChecked());
        road.Snap(&settle, "cash-settle");
        QTest::mouseClick(settle.BtOK, Qt::LeftButton);
    });
    road.RunContextCommand(u"现结(&S)..."_qs);
    EXPECT_EQ(road.Count(u"select count(*) from V_WareReceiveMoney where Status=0 and Amount=80;"_qs), 1);
    road.Snap(road.Window.get(), "cash-settled");

    // A sale on credit, and the receipt for it.
    PostStockVoucher(road, ui, u"配件出库单"_qs, u"张记修理厂"_qs, u"2026-03-10"_qs,
                     {{u"-0"_qs, 2, Month::Text(Month::FiltersOnCredit)}}, "credit-sale", u"挂账销售"_qs);
    ASSERT_EQ(road.Count(u"select count(*) from V_OutStoreRoom where Status=0;"_qs), 2);
    ui.AnswerDialog([&](QDialog& d) {
        ShowActive(&d);
        auto* f = FrameIn<TFrmMoneyVoucher>(d);
        ASSERT_TRUE(f);
        ChooseInSelection(ui);
        QTest::mouseClick(f->bSelectOrgan, Qt::LeftButton);
        ShowActive(&d);
        EXPECT_EQ(f->EOrganElement->text(), u"张记修理厂"_qs);
        ChooseInSelection(ui);
        QTest::mouseClick(f->SpeedButton4, Qt::LeftButton);
        ShowActive(&d);
        EXPECT_EQ(f->ECapitalAccountElement->text(), u"现金"_qs);
        TypeDate(f->EVrDate, u"2026-03-12"_qs);
        TypeInto(f->EAmount, Month::Text(Month::FiltersOnCredit * Month::FilterPrice));
        road.Snap(&d, "receipt");
        SaveOnce(d);
    });
    road.MakeVoucher(u"配件收款单"_qs);
    EXPECT_EQ(road.Count(u"select count(*) from V_WareReceiveMoney where Status=0 and Amount=90;"_qs), 1);
    road.Snap(road.Window.get(), "receipt-posted");
    EXPECT_EQ(ui.Unused(), 0);
    EXPECT_TRUE(ui.ShownOf(TUIKind::Error).isEmpty()) << ui.ShownOf(TUIKind::Error).value(0).Text.toStdString();

    // The administrator again: an order to the provider, and the goods received against it.
    LogInAgainAs(road, ui, u"Administrator"_qs, "admin-login");
    ASSERT_TRUE(road.Window->ActiveBook());
    road.ClickTab(u"导航"_qs);
    EXPECT_TRUE(road.NavigatorNode(u"进货管理"_qs));
    ui.AnswerDialog([&](QDialog& d) {
        ShowActive(&d);
        auto* f = FrameIn<TFrmOrder>(d);
        ASSERT_TRUE(f);
        ChooseInSelection(ui);
        QTest::mouseClick(f->LProviderElement, Qt::LeftButton);
        ShowActive(&d);
        EXPECT_EQ(f->EProviderElement->text(), u"东风配件"_qs);
        EnterLine(ui, d, *f, 1, u"BRK"_qs, 1, Month::Text(Month::DiscsOrdered));
        road.Snap(&d, "order");
        SaveOnce(d);
    });
    road.MakeVoucher(u"配件订购单"_qs);
    ASSERT_EQ(road.Count(u"select count(*) from V_Order where Status=0;"_qs), 1);
    ui.AnswerDialog([&](QDialog& d) {
        ShowActive(&d);
        auto* f = FrameIn<TFrmInStoreRoom>(d);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->EProviderElement->text(), u"东风配件"_qs);
        EXPECT_EQ(f->WareSet->GetWareNumber(), Currency(6));
        if (f->EisDraft->isChecked())
            QTest::mouseClick(f->EisDraft, Qt::LeftButton, {}, QPoint(5, f->EisDraft->height() / 2));
        EXPECT_FALSE(f->EisDraft->isChecked());
        ChooseRoom(f->EStoreRoomElement, u"一号库"_qs);
        TypeDate(f->EVrDate, u"2026-03-15"_qs);
        QTest::mouseClick(f->Lsn, Qt::LeftButton);
        road.Snap(&d, "order-received");
        ui.AnswerQuestion(true);
        ClickOk(d);
        EXPECT_FALSE(d.isVisible());
    });
    road.RunContextCommand(u"生成配件入库单(&A)..."_qs);
    EXPECT_EQ(road.Count(u"select count(*) from V_InStoreRoom where Status=0 and VSourceTypeIID="
                         u"'{C172A9BC-9B4C-44CE-9423-3C9DCF3B5B5A}';"_qs),
              1);
    EXPECT_EQ(road.Count(u"select count(*) from RWareIn;"_qs), 4);
    road.Snap(road.Window.get(), "order-received-shown");

    // The received purchase printed at once from the bar's "打印" to a PDF printer: its number,
    // its line and its totals on the page.
    {
        TPdfPrinterScope pdf;
        const Ref<IVoucherElement> received = Supports<IVoucherElement>(road.Window->Get_Route()->Current());
        ASSERT_TRUE(received);
        road.ClickBar(u"打印"_qs);
        ASSERT_EQ(pdf.Jobs, 1);
        const QString printed = pdf.PageTexts(1).join(u' ');
        EXPECT_TRUE(printed.contains(received->GetSN())) << printed.toStdString();
        EXPECT_TRUE(printed.contains(u"刹车盘"_qs)) << printed.toStdString();
        EXPECT_TRUE(printed.contains(u"240.00"_qs)) << "6 discs at 40: " << printed.toStdString();
        EXPECT_TRUE(printed.contains(u"贰佰肆拾元整"_qs)) << "the total in words: " << printed.toStdString();
    }
    // Without a printer the preview's "打印..." offers the print dialog's PDF file output: the
    // voucher's page is in the file the user names.
    {
        TPdfPrinterScope pdf;
        pdf.Installed = false;
        const Ref<IVoucherElement> received = Supports<IVoucherElement>(road.Window->Get_Route()->Current());
        ASSERT_TRUE(received);
        road.ClickBar(u"打印预览"_qs);
        TFmMainPreview* preview = road.Window->PreviewPage();
        ASSERT_TRUE(preview->Previewing());
        const QString file = pdf.Dir.filePath(u"purchase.pdf"_qs);
        ui.AnswerDialog([&](QDialog& d) { PrintToPdfFile(d, file); });
        QTest::mouseClick(preview->findChild<QToolBar*>(u"TbPreview"_qs)->widgetForAction(preview->AcPreviewprint),
                          Qt::LeftButton);
        const QString printed = TPdfPrinterScope::PageTextsOf(file).join(u' ');
        EXPECT_TRUE(printed.contains(received->GetSN())) << printed.toStdString();
        EXPECT_TRUE(printed.contains(u"贰佰肆拾元整"_qs)) << printed.toStdString();
        preview->acClosePreview->trigger();
    }

    // A payment to the provider.
    ui.AnswerDialog([&](QDialog& d) {
        ShowActive(&d);
        auto* f = FrameIn<TFrmMoneyVoucher>(d);
        ASSERT_TRUE(f);
        ChooseInSelection(ui);
        QTest::mouseClick(f->bSelectOrgan, Qt::LeftButton);
        ShowActive(&d);
        EXPECT_EQ(f->EOrganElement->text(), u"东风配件"_qs);
        ChooseInSelection(ui);
        QTest::mouseClick(f->SpeedButton4, Qt::LeftButton);
        ShowActive(&d);
        TypeDate(f->EVrDate, u"2026-03-16"_qs);
        TypeInto(f->EAmount, Month::Text(Month::Payment));
        road.Snap(&d, "payment");
        SaveOnce(d);
    });
    road.MakeVoucher(u"配件付款单"_qs);
    EXPECT_EQ(road.Count(u"select count(*) from V_WarePayMoney where Status=0 and Amount=500;"_qs), 1);
    road.Snap(road.Window.get(), "payment-posted");

    // A move of 5 brake pads from the first room to the second.
    ui.AnswerDialog([&](QDialog& d) {
        ShowActive(&d);
        auto* f = FrameIn<TFrmMoveWare>(d);
        ASSERT_TRUE(f);
        ChooseRoom(f->EFromstoreRoom, u"一号库"_qs);
        ChooseRoom(f->ETostoreRoom, u"二号库"_qs);
        TypeDate(f->EVrDate, u"2026-03-18"_qs);
        EnterLine(ui, d, *f, 1, u"BRK"_qs, 0, Month::Text(Month::PadsMoved), TFrmMoveWare::QuantityColumn);
        road.Snap(&d, "move");
        SetContinue(d, false);
        ui.AnswerQuestion(true);
        ClickOk(d);
        EXPECT_FALSE(d.isVisible());
    });
    road.MakeVoucher(u"配件调拨单"_qs);
    EXPECT_EQ(road.Count(u"select count(*) from V_MoveWare where Status=0;"_qs), 1);
    EXPECT_EQ(ui.Unused(), 0);
    EXPECT_TRUE(ui.ShownOf(TUIKind::Error).isEmpty()) << ui.ShownOf(TUIKind::Error).value(0).Text.toStdString();

    // The stock of both rooms as the month's vouchers leave it: the brake pads bought, less
    // those sold and moved (and the one found short by the count) in the first room, those
    // moved in the second; the discs bought and ordered; the filters bought less those sold.
    using namespace Month;
    struct TStock {
        QString Link, Ware;
        int Stock, Cost;
    };
    const auto stocks = [](bool Counted) {
        return QList<TStock>{
            {u"一号库 配件库存"_qs, u"刹车片"_qs, PadsBought - PadsQuoted - PadsMoved - (Counted ? 1 : 0),
             PadCost},
            {u"一号库 配件库存"_qs, u"刹车盘"_qs, DiscsBought + DiscsOrdered, DiscCost},
            {u"一号库 配件库存"_qs, u"机油滤清器"_qs, FiltersBought - FiltersOnCredit, FilterCost},
            {u"二号库 配件库存"_qs, u"刹车片"_qs, PadsMoved, PadCost}};
    };
    const auto checkStock = [&](const char* Snapshot, bool Counted) {
        for (const TStock& s : stocks(Counted)) {
            SCOPED_TRACE((s.Link + s.Ware).toStdString());
            road.ClickTab(u"导航"_qs);
            road.ClickNavigator(road.NavigatorNode(u"库存管理"_qs));
            road.ClickLink(s.Link);
            EXPECT_EQ(road.ShownCell(s.Ware, u"存量"_qs).ToDouble(), double(s.Stock));
        }
        road.Snap(road.Window.get(), Snapshot);
    };
    checkStock("stock", false);

    // The customer's statement and ledger, from the customer's page.
    road.OpenList(u"客户"_qs, u"组织机构"_qs);
    road.OpenListRow(u"张记修理厂"_qs);
    EXPECT_EQ(road.ShownCaption(), u"张记修理厂"_qs);
    road.Snap(road.Window.get(), "customer-page");
    // The statement lists the credit sale's receipt of 90; the ledger sums the month's sales
    // and receipts, 80 + 90 each.
    const struct {
        QString Link, Shown;
        const char* Snapshot;
    } pages[] = {{u"往来"_qs, u"90"_qs, "customer-statement"}, {u"总账"_qs, u"170"_qs, "customer-ledger"}};
    for (const auto& page : pages) {
        SCOPED_TRACE(page.Snapshot);
        const Ref<IInterface> before = road.Window->Get_Route()->Current();
        road.ClickNavigationLink(page.Link);
        EXPECT_NE(road.Window->Get_Route()->Current(), before) << "the page opened";
        EXPECT_TRUE(road.GridShows(page.Shown) || road.ListShows(page.Shown)) << road.ShownCaption().toStdString();
        road.Snap(road.Window.get(), page.Snapshot);
        road.ClickButton(u"后退"_qs);
        EXPECT_EQ(road.Window->Get_Route()->Current(), before);
    }

    // A brake pad counted through the ware's menu: 10 found in the first room where 11 were
    // booked; the ware's price guide opened from its page.
    road.OpenList(u"配件目录"_qs, u"基本信息"_qs);
    road.OpenListRow(u"刹车片"_qs);
    EXPECT_EQ(road.ShownCaption(), u"刹车片"_qs);
    ui.AnswerDialog([&](QDialog& d) {
        ShowActive(&d);
        for (TFrmWareInventory* frame : dynamic_cast<TFmWareInventory&>(d).Frames())
            if (frame->LStoreRoom->text() == u"一号库"_qs) {
                QTest::mouseClick(frame->BtAbjust, Qt::LeftButton);
                TypeInto(frame->ENewStoreNum, u"10"_qs);
            }
        road.Snap(&d, "ware-count");
        QTest::mouseClick(d.findChild<QPushButton*>(u"BtOK"_qs), Qt::LeftButton);
    });
    road.RunContextCommand(u"调整库存数量(&A)"_qs);
    EXPECT_EQ(road.Count(u"select count(*) from RWareIn where Amount=-1 and CatalogIID=VTypeIID;"_qs), 1) << "one short";
    road.ClickNavigationLink(u"价格参考"_qs);
    EXPECT_EQ(road.ShownCaption(), u"刹车片价格参考"_qs);
    EXPECT_TRUE(road.GridShows(u"最近进价"_qs) && road.GridShows(u"零售价"_qs));
    road.Snap(road.Window.get(), "price-guide");

    // The out-store count chart from the sales list's "透视": the years, then a year's months.
    road.ClickTab(u"导航"_qs);
    road.OpenList(u"配件出库单"_qs, u"销售管理"_qs);
    road.ClickLink(u"所有配件出库单"_qs);
    road.ClickNavigationLink(u"透视"_qs);
    road.Snap(road.Window.get(), "chart-years");
    ASSERT_TRUE(ClickFirstBar(road)) << "a bar for 2026";
    EXPECT_TRUE(ChartTitle(road).contains(u"2026"_qs)) << ChartTitle(road).toStdString();
    road.Snap(road.Window.get(), "chart-months");
    ASSERT_TRUE(ClickFirstBar(road)) << "a bar for March";
    EXPECT_TRUE(ChartTitle(road).contains(u"3月"_qs)) << ChartTitle(road).toStdString();
    road.Snap(road.Window.get(), "chart-days");


    // The month settled from the year list, and its business report read.
    road.ClickTab(u"导航"_qs);
    road.ClickNavigator(road.NavigatorNode(u"月度结帐日志"_qs));
    road.ClickLink(u"2026 年 结账日志"_qs);
    ui.AnswerDialog([&](QDialog& d) {
        auto& w = dynamic_cast<TFmMonthSettleWizard&>(d);
        ShowActive(&w);
        QTest::mouseClick(w.BtNext, Qt::LeftButton);
        EXPECT_EQ(w.EMonth->currentText(), u"三月"_qs);
        road.Snap(&w, "settle-wizard");
        QTest::mouseClick(w.BtNext, Qt::LeftButton);
        QTest::mouseClick(w.BtNext, Qt::LeftButton); // "完成"
    });
    road.ClickGridLink(u"初结"_qs);
    EXPECT_EQ(road.Count(u"select count(*) from P_FinancePeriod;"_qs), 1);
    road.ClickGridLink(u"月报"_qs);
    EXPECT_EQ(road.ShownCaption(), u"2026年 3月 经营报表"_qs);
    road.Snap(road.Window.get(), "business-report");
    // The report read row by row against the month's vouchers: no stock before the month, the
    // purchases in, the sales out at their cost (a move changes no value, and the count is dated
    // today, after March), both rooms, the sales by kind, the margin, what the customer and the
    // provider owe at the month's end and the money that moved.
    const int bought =
        PadsBought * PadCost + DiscsBought * DiscCost + FiltersBought * FilterCost + DiscsOrdered * DiscCost;
    const int cashSale = PadsQuoted * PadPrice, creditSale = FiltersOnCredit * FilterPrice;
    const int cashCost = PadsQuoted * PadCost, creditCost = FiltersOnCredit * FilterCost;
    const int sales = cashSale + creditSale, cost = cashCost + creditCost, closing = bought - cost;
    // The cash sale's settlement is dated on the business date, today, after March: the month
    // received the credit sale's receipt alone.
    const int received = creditSale;
    const int secondRoom = PadsMoved * PadCost;
    const int receivable = sales - received, payable = bought - Payment;
    {
        const QString average = u"移动加权平均"_qs, indent = u"       "_qs;
        const auto row = [](const QString& Category, int Amount, const QString& Comment = QString()) {
            return (Category + u'|' + QString::number(Amount, 'f', 2) + u'|' + Comment).toStdString();
        };
        std::vector<std::string> expected{
            row(u"1.本期期末库存"_qs, closing, average), row(indent + u"期初导入"_qs, 0),
            row(u"     +本期入库"_qs, bought), row(u"     -本期出库"_qs, cost, u"移动加权成本"_qs),
            row(u"     +盘盈"_qs, 0, average), row(u"2.本期期末库存"_qs, closing, average),
            // the rooms in the order of the book's room list, the seeded "默认库房" among them
            row(indent + u"二号库"_qs, secondRoom, average), row(indent + u"默认库房"_qs, 0, average),
            row(indent + u"一号库"_qs, closing - secondRoom, average)};
        const QStringList otherKinds{u"赠送出库"_qs, u"三包出库"_qs, u"维修领用"_qs, u"赔付出库"_qs,
                                     u"自用出库"_qs};
        const struct {
            QString Caption, Comment;
            int Total, Cash, Credit;
        } bySale[] = {{u"3.本期出库金额"_qs, QString(), sales, cashSale, creditSale},
                      {u"4.本期出库成本"_qs, average, cost, cashCost, creditCost}};
        for (const auto& section : bySale) {
            expected.push_back(row(section.Caption, section.Total, section.Comment));
            expected.push_back(row(indent + u"现款销售"_qs, section.Cash, section.Comment));
            expected.push_back(row(indent + u"挂账销售"_qs, section.Credit, section.Comment));
            for (const QString& kind : otherKinds)
                expected.push_back(row(indent + kind, 0, section.Comment));
        }
        for (const std::string& last :
             {row(u"5.本期销售毛利"_qs, sales - cost), row(indent + u"折前销售金额"_qs, sales),
              row(u"     -本期销售折扣"_qs, 0), row(u"     -本期销售成本"_qs, cost),
              row(u"6.应收应付净值"_qs, receivable - payable), row(indent + u"截至本期应收"_qs, receivable),
              row(indent + u"截至本期应付"_qs, payable), row(u"7.本期现金流量"_qs, received - Payment),
              row(indent + u"销售收款"_qs, received), row(indent + u"订购付款"_qs, Payment)})
            expected.push_back(last);
        EXPECT_EQ(ShownReportRows(road), expected);
    }
    const Ref<IInterface> report = road.Window->Get_Route()->Current();
    // The closing stock's amount opens the month's stock of every ware: what the stock report
    // showed of both rooms before the count, at the month's cost.
    road.ClickGridLinkBeside(u"1.本期期末库存"_qs, 1);
    EXPECT_EQ(road.ShownCaption(), u"2026年 3月 配件库存分布"_qs);
    QMap<QString, TStock> wares;
    for (const TStock& s : stocks(false)) {
        wares[s.Ware].Stock += s.Stock;
        wares[s.Ware].Cost = s.Cost;
    }
    EXPECT_EQ(road.ShownList() ? road.ShownList()->GetRowCount() : 0, int(wares.size()));
    for (auto w = wares.cbegin(); w != wares.cend(); ++w) {
        SCOPED_TRACE(w.key().toStdString());
        EXPECT_EQ(road.ShownCell(w.key(), u"库存总量"_qs).ToDouble(), double(w->Stock));
        EXPECT_EQ(road.ShownCell(w.key(), u"当期成本"_qs).ToCurrency(), Currency(w->Cost));
        EXPECT_EQ(road.ShownCell(w.key(), u"成本合计"_qs).ToCurrency(), Currency(w->Stock * w->Cost));
    }
    road.Snap(road.Window.get(), "period-stock");
    road.ClickButton(u"后退"_qs);
    ASSERT_EQ(road.Window->Get_Route()->Current(), report);
    // What the customer owes at the month's end: its sales, less what it paid in March.
    road.ClickGridLinkBeside(u"       截至本期应收"_qs, 1);
    EXPECT_EQ(road.ShownCaption(), u"客户应收账款分析(以销售出库为基准) (2026年 3月)"_qs);
    EXPECT_EQ(road.GridCell(u"张记修理厂"_qs, u"销售出库金额"_qs).ToCurrency(), Currency(sales));
    EXPECT_EQ(road.GridCell(u"张记修理厂"_qs, u"配件收款金额"_qs).ToCurrency(), Currency(received));
    EXPECT_EQ(road.GridCell(u"张记修理厂"_qs, u"销售应收金额"_qs).ToCurrency(), Currency(receivable));
    road.Snap(road.Window.get(), "period-receivable");
    EXPECT_EQ(ui.Unused(), 0);
    EXPECT_TRUE(ui.ShownOf(TUIKind::Error).isEmpty()) << ui.ShownOf(TUIKind::Error).value(0).Text.toStdString();

    // The ware list saved as a workbook: all its rows selected (a click, then Ctrl+A), and the
    // menu of a row, into a folder of the user's choice.
    road.ClickTab(u"导航"_qs);
    road.OpenList(u"配件目录"_qs, u"基本信息"_qs);
    // What the list shows and the import reads back: the columns both name.
    const QStringList carried{u"编号"_qs, u"配件名称"_qs, u"规格型号"_qs, u"车型"_qs,
                              u"产地"_qs, u"单位"_qs,     u"零售价"_qs,   u"备注"_qs};
    QStringList shownColumns;
    if (TCellView* list = road.ShownList())
        for (int c = 0; c < list->model()->columnCount(); ++c)
            shownColumns << list->GetCellset()->GetColumnsAble()->Get_VisibleCaption(c);
    const auto shownWares = [&] {
        QStringList rows;
        for (const QString& number : {u"BRK-01"_qs, u"BRK-02"_qs, u"FLT-01"_qs}) {
            QStringList cells;
            for (const QString& column : carried)
                cells << road.ShownCell(number, column).ToString();
            rows << cells.join(u'|');
        }
        return rows;
    };
    const QStringList exported = shownWares();
    QString workbook;
    ui.AnswerDialog([&](QDialog& d) {
        auto& form = dynamic_cast<TFmExportToExcel&>(d);
        ShowActive(&form);
        TypeInto(form.EFilePath, road.Dir.path());
        workbook = QDir(road.Dir.path()).filePath(form.EFileName->text());
        road.Snap(&form, "export");
        QTest::mouseClick(form.BtNext, Qt::LeftButton);
    });
    if (TCellView* list = road.ShownList()) {
        ShowActive(road.Window.get());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(0, 0)).center());
        QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(list->selectionModel()->selectedRows().size(), exported.size());
    }
    road.RunListMenu({u"保存为Excel Xml电子表格(&S)"_qs}, u"BRK-01"_qs);
    ASSERT_TRUE(QFileInfo::exists(workbook)) << workbook.toStdString();

    // A second book made from this one keeping nothing, opened at once and not the default.
    QString second;
    ui.AnswerDialog([&](QDialog& d) {
        auto& w = dynamic_cast<TFmNewAccountBookWizard&>(d);
        ShowActive(&w);
        QTest::mouseClick(w.BtNext, Qt::LeftButton);
        EXPECT_TRUE(w.RbCreateBy->isChecked());
        QTest::mouseClick(w.BtNext, Qt::LeftButton);
        for (QCheckBox* kept : {w.EO2, w.Eo21, w.EO22, w.EO23, w.EO25, w.EO26, w.EO1})
            EXPECT_FALSE(kept->isChecked()) << kept->text().toStdString();
        QTest::mouseClick(w.BtNext, Qt::LeftButton);
        TypeInto(w.EAccountBookFileName, u"第二帐套"_qs);
        second = w.AccountFileName();
        QTest::mouseClick(w.BtNext, Qt::LeftButton);
        QTest::mouseClick(w.EDefaultFile, Qt::LeftButton, {}, QPoint(5, w.EDefaultFile->height() / 2));
        EXPECT_FALSE(w.EDefaultFile->isChecked());
        EXPECT_TRUE(w.EAutoOpen->isChecked());
        road.Snap(&w, "second-book-wizard");
        QTest::mouseClick(w.BtNext, Qt::LeftButton);
    });
    AnswerLogin(road, ui, u"Administrator"_qs, "second-book-login");
    road.RunButtonMenu(u"工具(&T)"_qs, QStringList{u"帐套实用工具(&D)"_qs, u"帐套重建(&R)..."_qs});
    const auto opened = [&] {
        return road.Window->ActiveBook() && road.Window->ActiveBook()->Get_UNC().endsWith(second);
    };
    (void)QTest::qWaitFor(opened, 60000);
    ASSERT_TRUE(road.Window->ActiveBook());
    ASSERT_EQ(road.Window->ActiveBook()->Get_UNC(), u"JET4:"_qs + second);
    ShowActive(road.Window.get());
    ASSERT_EQ(road.Count(u"select count(*) from EWare;"_qs), 0);

    // The workbook read back through the ware list's import: the file, its sheet, the columns
    // matched by their names, the rows converted, and "完成" saves them.
    road.ClickTab(u"导航"_qs);
    road.OpenList(u"配件目录"_qs, u"基本信息"_qs);
    road.Snap(road.Window.get(), "second-book");
    ui.AnswerDialog([&](QDialog& d) {
        ShowActive(&d);
        const auto next = [&d] {
            QTest::mouseClick(d.findChild<QPushButton*>(u"BtNext"_qs), Qt::LeftButton);
        };
        next();
        TypeInto(d.findChild<QLineEdit*>(u"EFileName"_qs), workbook);
        next();
        road.Snap(&d, "import-sheet");
        next();
        // A column is matched when the workbook has one of its name.
        auto* matching = d.findChild<QTableWidget*>(u"ValueListEditor1"_qs);
        QStringList matched;
        for (int r = 0; r < matching->rowCount(); ++r) {
            const QString column = matching->item(r, 0)->text();
            const bool found = qobject_cast<QComboBox*>(matching->cellWidget(r, 1))->currentText() == column;
            EXPECT_EQ(found, shownColumns.contains(column)) << column.toStdString();
            if (found) matched << column;
        }
        EXPECT_EQ(matched, carried);
        road.Snap(&d, "import-columns");
        next();
        EXPECT_EQ(d.findChild<QTableView*>(u"PreGrid"_qs)->model()->rowCount(), exported.size());
        road.Snap(&d, "import-preview");
        next(); // "完成"
    });
    road.RunListMenu(u"批量数据导入...(&I)"_qs);
    road.OpenList(u"配件目录"_qs, u"基本信息"_qs);
    EXPECT_EQ(road.ShownList()->GetRowCount(), exported.size());
    EXPECT_EQ(shownWares(), exported);
    road.Snap(road.Window.get(), "imported-wares");
    EXPECT_EQ(ui.Unused(), 0);
    EXPECT_TRUE(ui.ShownOf(TUIKind::Error).isEmpty())
        << ui.ShownOf(TUIKind::Error).value(0).Text.toStdString();

    // The program closed and started again on its default book: the month's vouchers, stock and
    // closing as they were.
    road.Close();
    road.Start(ui);
    ASSERT_TRUE(road.Window->ActiveBook());
    road.Snap(road.Window.get(), "second-start");
    checkStock("stock-again", true);
    road.ClickNavigator(road.NavigatorNode(u"月度结帐日志"_qs));
    road.ClickLink(u"2026 年 结账日志"_qs);
    EXPECT_TRUE(road.GridShows(u"反结"_qs)) << "March is still settled";
    EXPECT_EQ(road.Count(u"select count(*) from V_OutStoreRoom where Status=0;"_qs), 2);
    EXPECT_EQ(road.Count(u"select count(*) from V_WareReceiveMoney where Status=0;"_qs), 2);
    EXPECT_EQ(road.Count(u"select count(*) from V_WarePayMoney where Status=0;"_qs), 1);
    EXPECT_EQ(road.Count(u"select count(*) from Audit where UserName='clerk';"_qs), 1);
    road.Snap(road.Window.get(), "year-list-again");
    EXPECT_EQ(ui.Unused(), 0);
    EXPECT_TRUE(ui.ShownOf(TUIKind::Error).isEmpty()) << ui.ShownOf(TUIKind::Error).value(0).Text.toStdString();
}

namespace {

// The clerk's half of the hosted week, in a program of its own (the test below starts it):
// logged in as the clerk on the hosted book, it sees the administrator's purchase and posts a
// sale of 3 brake pads.
constexpr char ClerkAddress[] = "ZEZER_TEST_WEEK_HOSTED";

} // namespace

TEST(Week, TheClerksProgramOnTheHostedBook) {
    const QString address = qEnvironmentVariable(ClerkAddress);
    if (address.isEmpty()) GTEST_SKIP() << "run by Week.TwoUsersWorkOneHostedBookAtOnce";
    TRoad road(u"WeekClerk"_qs);
    TScriptedUIService ui;
    road.Start(ui, address);
    ASSERT_TRUE(road.Window->ActiveBook());
    LogInAgainAs(road, ui, u"clerk"_qs, "clerk-login");
    ASSERT_EQ(road.Window->StatusPanel(1)->text(), u"clerk"_qs);
    EXPECT_EQ(road.Count(u"select count(*) from V_InStoreRoom where Status=0;"_qs), 1) << "the administrator's purchase";
    PostStockVoucher(road, ui, u"配件出库单"_qs, u"张记修理厂"_qs, u"2026-03-10"_qs, {{u"BRK"_qs, 0, u"3"_qs}},
                     "clerk-sale");
    EXPECT_EQ(road.Count(u"select count(*) from V_OutStoreRoom where Status=0;"_qs), 1);
    EXPECT_EQ(ui.Unused(), 0);
    EXPECT_TRUE(ui.ShownOf(TUIKind::Error).isEmpty()) << ui.ShownOf(TUIKind::Error).value(0).Text.toStdString();
}

// The book served by zezer-bookd on a loopback port and worked by two programs at once: the
// administrator's window makes the clerk and buys, the clerk's program (a process of its own)
// sells while the administrator's window stays open; the administrator sees the sale in the
// sales list, the stock report shows what the same vouchers give on a local book, and each
// voucher has a number of its own.
TEST(Week, TwoUsersWorkOneHostedBookAtOnce) {
    QTemporaryDir books;
    ASSERT_TRUE(CreateAccountBook(books.filePath(u"账套.wdb"_qs)));
    TBookdProcess server(QStringLiteral(ZEZER_BOOKD), books.path());
    TChildProgram clerk;
    const int port = server.Port;
    ASSERT_GT(port, 0);
    const QString address = u"JLD:127.0.0.1,%1|账套"_qs.arg(port);

    TRoad road(u"WeekHosted"_qs);
    TScriptedUIService ui;
    road.Start(ui, address);
    ASSERT_TRUE(road.Window->ActiveBook());
    EXPECT_EQ(road.Window->ActiveBook()->Get_UNC(), address);
    ASSERT_EQ(road.Window->ActiveBook()->Get_SqlDataConn()->ExecuteBatchSql(ShopCatalog), S_OK);
    MakeClerk(road, ui);
    PostStockVoucher(road, ui, u"配件入库单"_qs, u"东风配件"_qs, u"2026-03-02"_qs, {{u"BRK"_qs, 0, u"20"_qs}},
                     "hosted-purchase");
    ASSERT_EQ(road.Count(u"select count(*) from V_InStoreRoom where Status=0;"_qs), 1);

    // The clerk's program, while this window stays open.
    ASSERT_TRUE(clerk.Start(QCoreApplication::applicationFilePath(),
                            {u"--gtest_filter=Week.TheClerksProgramOnTheHostedBook"_qs},
                            {{QString::fromLatin1(ClerkAddress), address}}));
    ASSERT_TRUE(clerk.WaitForFinished(180000));
    const QString said = QString::fromUtf8(clerk.Output());
    ASSERT_EQ(clerk.ExitCode(), 0) << said.toStdString();
    ASSERT_TRUE(said.contains(u"[  PASSED  ] 1 test"_qs)) << said.toStdString();

    // The administrator's window, refreshed by opening the list again, shows the clerk's sale.
    road.ClickTab(u"导航"_qs);
    road.OpenList(u"配件出库单"_qs, u"销售管理"_qs);
    road.ClickLink(u"所有配件出库单"_qs);
    EXPECT_TRUE(road.ListShows(u"张记修理厂"_qs));
    road.Snap(road.Window.get(), "hosted-sales");
    // A second purchase after the clerk's sale: a number of its own.
    PostStockVoucher(road, ui, u"配件入库单"_qs, u"东风配件"_qs, u"2026-03-12"_qs, {{u"BRK"_qs, 1, u"4"_qs}},
                     "hosted-purchase-2");
    // 20 brake pads in, 3 out, 4 discs in: as the same vouchers leave a local book.
    const struct {
        QString Ware;
        double Stock;
    } stocks[] = {{u"刹车片"_qs, 17}, {u"刹车盘"_qs, 4}};
    road.ClickTab(u"导航"_qs);
    road.ClickNavigator(road.NavigatorNode(u"库存管理"_qs));
    road.ClickLink(u"一号库 配件库存"_qs);
    for (const auto& s : stocks) EXPECT_EQ(road.ShownCell(s.Ware, u"存量"_qs).ToDouble(), s.Stock) << s.Ware.toStdString();
    road.Snap(road.Window.get(), "hosted-stock");
    for (const QString& table : {u"V_InStoreRoom"_qs, u"V_OutStoreRoom"_qs})
        EXPECT_EQ(road.Count(u"select count(distinct SN) from %1;"_qs.arg(table)),
                  road.Count(u"select count(*) from %1;"_qs.arg(table)))
            << table.toStdString();
    EXPECT_EQ(road.Count(u"select count(*) from V_InStoreRoom where Status=0;"_qs), 2);
    EXPECT_EQ(ui.Unused(), 0);
    EXPECT_TRUE(ui.ShownOf(TUIKind::Error).isEmpty()) << ui.ShownOf(TUIKind::Error).value(0).Text.toStdString();
    road.Close();
}
