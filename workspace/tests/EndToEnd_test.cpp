// The main road as a new user walks it, in the real main window on empty data folders: the
// first start makes the default book and the administrator logs in; a store room, three wares,
// a provider and a customer are entered in their frames from their lists in the navigator; a
// purchase of three lines is posted in the in-store frame with its wares chosen in the selection
// dialog, a sale in the out-store frame; the store room's stock report shows stock and cost; the
// month is settled from the year list; a purchase of the next month is voided; and after the
// program is closed and started again everything is found as it was. The window is worked with
// key and mouse events; modal answers come from the scripted user. A screenshot of each step
// goes to the folder "EndToEnd" beside the test (for people; nothing compares them).
#include "accountbook/Sql.SessionRules.h"
#include "workspace/tests/TestRoad.h"

using namespace kv;
using namespace kv::test;

namespace {

// The text of the HTML page the window shows; empty when it shows none.
QString ShownPageText(TRoad& road) {
    QWidget* page = road.Window->ViewStack()->currentWidget();
    auto* browser = page ? page->findChild<QTextBrowser*>() : nullptr;
    return browser && browser->isVisible() ? browser->toPlainText() : QString();
}

// "后退" until the window shows the element again.
void BackTo(TRoad& road, const Ref<IInterface>& Element) {
    for (int i = 0; i < 10 && road.Window->Get_Route()->Current() != Element; ++i) road.ClickButton(u"后退"_qs);
    ASSERT_EQ(road.Window->Get_Route()->Current(), Element);
}

} // namespace

TEST(EndToEnd, TheMainRoadAsAUserWalksIt) {
    TRoad road;
    TScriptedUIService ui;

    // First start: no book anywhere; the program makes its default book and logs in.
    ASSERT_FALSE(QFileInfo::exists(road.Dir.filePath(u"data"_qs)));
    road.Start(ui);
    ASSERT_TRUE(road.Window->ActiveBook());
    const QString address = GetProgram()->Get_Option()->Get_DefaultUNC();
    EXPECT_TRUE(address.endsWith(u"Kv13Data.wdb"_qs)) << address.toStdString();
    EXPECT_EQ(road.Window->StatusPanel(1)->text(), u"Administrator"_qs);
    road.Snap(road.Window.get(), "first-start");
    const auto* tree = road.Window->findChild<TFolderView*>();
    ASSERT_TRUE(tree);
    EXPECT_GT(tree->height(), road.Window->height() / 2) << "the navigator fills the panel's height";
    EXPECT_EQ(ui.Unused(), 0);
    EXPECT_TRUE(ui.ShownOf(TUIKind::Error).isEmpty());

    // Base data, each in its frame from its list in the navigator: a store room, three wares
    // in one run of the ware dialog, a provider and a customer.
    ui.AnswerDialog([&](QDialog& d) {
        ActivateNow(d);
        auto* f = FrameIn<TFrmStoreRoom>(d);
        ASSERT_TRUE(f);
        TypeInto(f->EStoreRoomName, u"一号库"_qs);
        TypeInto(f->ESpokesman_Name, u"王五"_qs);
        road.Snap(&d, "store-room");
        ClickOk(d);
    });
    road.OpenList(u"库房目录"_qs, u"基本信息"_qs);
    road.RunListMenu(u"新建 库房 (&N)"_qs);
    EXPECT_TRUE(road.ListShows(u"一号库"_qs)) << "the new entry shows in its list at once";
    road.Snap(road.Window.get(), "rooms");

    const struct {
        QString SN, Name, InPrice, OutPrice;
    } wares[] = {{u"BRK-01"_qs, u"刹车片"_qs, u"12"_qs, u"20"_qs},
                 {u"BRK-02"_qs, u"刹车盘"_qs, u"40"_qs, u"65"_qs},
                 {u"FLT-01"_qs, u"机油滤清器"_qs, u"30"_qs, u"45"_qs}};
    for (size_t i = 0; i < std::size(wares); ++i)
        ui.AnswerDialog([&, i](QDialog& d) {
            ActivateNow(d);
            auto* f = FrameIn<TFrmWare>(d);
            ASSERT_TRUE(f);
            // The wares saved with "保存后,继续新增" show in the list behind the dialog at once.
            if (i > 0) {
                EXPECT_TRUE(road.ListShows(wares[i - 1].Name)) << "the list behind shows the ware saved before";
                EXPECT_EQ(road.Window->StatusPanel(2)->text(), u"共 %1 条"_qs.arg(i));
            }
            TypeInto(f->ESerialCode, wares[i].SN);
            TypeInto(f->EWareName, wares[i].Name);
            TypeInto(f->EInPrice, wares[i].InPrice);
            TypeInto(f->EOutPrice, wares[i].OutPrice);
            SetContinue(d, i + 1 < std::size(wares)); // "保存后,继续新增" for the next ware
            if (i == 0) road.Snap(&d, "ware");
            ClickOk(d);
        });
    road.OpenList(u"配件目录"_qs, u"基本信息"_qs);
    road.RunListMenu(u"新建 配件 (&N)"_qs);
    EXPECT_TRUE(road.ListShows(u"机油滤清器"_qs)) << "the new entry shows in its list at once";
    EXPECT_EQ(road.Window->StatusPanel(2)->text(), u"共 3 条"_qs) << "the list's count follows its new rows";
    road.Snap(road.Window.get(), "wares");

    ui.AnswerDialog([&](QDialog& d) {
        ActivateNow(d);
        auto* f = FrameIn<TFrmProvider>(d);
        ASSERT_TRUE(f);
        TypeInto(f->ESerialCode, u"P01"_qs);
        TypeInto(f->EProviderName, u"东风配件"_qs);
        TypeInto(f->EPhone, u"0731-1234"_qs);
        road.Snap(&d, "provider");
        ClickOk(d);
    });
    road.OpenList(u"供货商"_qs, u"组织机构"_qs);
    road.RunListMenu(u"新建 供货商 (&N)"_qs);
    EXPECT_TRUE(road.ListShows(u"东风配件"_qs)) << "the new entry shows in its list at once";
    road.Snap(road.Window.get(), "providers");

    ui.AnswerDialog([&](QDialog& d) {
        ActivateNow(d);
        auto* f = FrameIn<TFrmCust>(d);
        ASSERT_TRUE(f);
        TypeInto(f->ESerialCode, u"C01"_qs);
        TypeInto(f->ECust_Name1, u"张记修理厂"_qs);
        road.Snap(&d, "customer");
        ClickOk(d);
    });
    road.OpenList(u"客户"_qs, u"组织机构"_qs);
    road.RunListMenu(u"新建 客户 (&N)"_qs);
    EXPECT_TRUE(road.ListShows(u"张记修理厂"_qs)) << "the new entry shows in its list at once";
    road.Snap(road.Window.get(), "customers");
    EXPECT_EQ(ui.Unused(), 0) << "every frame was shown";
    EXPECT_EQ(road.Count(u"select count(*) from EStoreRoom where StoreRoomName='一号库' and Spokesman_Name='王五';"_qs), 1);
    EXPECT_EQ(road.Count(u"select count(*) from EWare where SerialCode in ('BRK-01','BRK-02','FLT-01');"_qs), 3);
    EXPECT_EQ(road.Count(u"select count(*) from EProvider where SerialCode='P01' and ProviderName='东风配件';"_qs), 1);
    EXPECT_EQ(road.Count(u"select count(*) from ECust where SerialCode='C01';"_qs), 1);
    EXPECT_TRUE(ui.ShownOf(TUIKind::Balloon).isEmpty()) << ui.ShownOf(TUIKind::Balloon).value(0).Text.toStdString();


    // A purchase of three lines, posted in the in-store frame; the wares are chosen in the
    // selection dialog.
    const Currency purchase = PostStockVoucher(road, ui, u"配件入库单"_qs, u"东风配件"_qs, u"2026-03-05"_qs,
                                               {{u"BRK"_qs, 0, u"10"_qs},  // the first of the two brake parts
                                                {u"BRK"_qs, 1, u"4"_qs},   // the second
                                                {u"-0"_qs, 2, u"6"_qs}},   // the oil filter, third of three
                                               "purchase");
    EXPECT_EQ(purchase, Currency(460)) << "each line at its ware's purchase price";
    EXPECT_EQ(road.Count(u"select count(*) from V_InStoreRoom where Status=0 and WareAmount=460;"_qs), 1);
    EXPECT_EQ(road.Count(u"select count(*) from RWareIn;"_qs), 3);
    road.Snap(road.Window.get(), "purchase-posted");

    // A sale of two lines, posted in the out-store frame.
    PostStockVoucher(road, ui, u"配件出库单"_qs, u"张记修理厂"_qs, u"2026-03-20"_qs,
                     {{u"BRK"_qs, 0, u"3"_qs}, {u"-0"_qs, 2, u"2"_qs}}, "sale");
    EXPECT_EQ(road.Count(u"select count(*) from V_OutStoreRoom where Status=0;"_qs), 1);
    EXPECT_EQ(road.Count(u"select count(*) from RWareOut;"_qs), 2);
    road.Snap(road.Window.get(), "sale-posted");
    EXPECT_EQ(ui.Unused(), 0);
    EXPECT_TRUE(ui.ShownOf(TUIKind::Error).isEmpty());

    // The stock report: the navigator's stock catalog, then the store room's stock on its page,
    // each ware with its stock and moving cost.
    const auto checkStock = [&](const char* Snapshot) {
        road.ClickTab(u"导航"_qs);
        road.ClickNavigator(road.NavigatorNode(u"库存管理"_qs));
        road.ClickLink(u"一号库 配件库存"_qs);
        const struct {
            QString Ware;
            double Stock, Cost;
        } stocks[] = {{u"刹车片"_qs, 7, 84}, {u"刹车盘"_qs, 4, 160}, {u"机油滤清器"_qs, 4, 120}};
        for (const auto& row : stocks) {
            SCOPED_TRACE(row.Ware.toStdString());
            EXPECT_EQ(road.ShownCell(row.Ware, u"存量"_qs).ToDouble(), row.Stock);
            EXPECT_EQ(road.ShownCell(row.Ware, u"成本合计"_qs).ToDouble(), row.Cost);
        }
        road.Snap(road.Window.get(), Snapshot);
    };
    checkStock("stock");

    // The month settled from the year list.
    road.ClickNavigator(road.NavigatorNode(u"月度结帐日志"_qs));
    road.ClickLink(u"2026 年 结账日志"_qs);
    road.Snap(road.Window.get(), "year-list");
    ui.AnswerDialog([&](QDialog& d) {
        auto& w = dynamic_cast<TFmMonthSettleWizard&>(d);
        ShowActive(&w);
        QTest::mouseClick(w.BtNext, Qt::LeftButton);
        EXPECT_EQ(w.EMonth->currentText(), u"三月"_qs);
        EXPECT_EQ(w.EToDate->date(), QDate(2026, 3, 31));
        road.Snap(&w, "settle-wizard");
        QTest::mouseClick(w.BtNext, Qt::LeftButton);
        QTest::mouseClick(w.BtNext, Qt::LeftButton); // "完成"
    });
    road.ClickGridLink(u"初结"_qs);
    EXPECT_EQ(road.Count(u"select count(*) from P_FinancePeriod;"_qs), 1);
    road.Snap(road.Window.get(), "month-settled");

    // The settled month's report, and from its closing stock the month's stock list.
    road.ClickGridLink(u"月报"_qs);
    EXPECT_EQ(road.ShownCaption(), u"2026年 3月 经营报表"_qs);
    EXPECT_TRUE(road.GridShows(u"1.本期期末库存"_qs));
    EXPECT_TRUE(road.GridShows(u"7.本期现金流量"_qs)) << "two store rooms (the built-in one and 一号库): seven sections";
    road.Snap(road.Window.get(), "business-report");
    road.ClickGridLinkBeside(u"1.本期期末库存"_qs, 1);
    EXPECT_EQ(road.ShownCaption(), u"2026年 3月 配件库存分布"_qs);
    EXPECT_TRUE(road.ListShows(u"刹车盘"_qs));
    road.Snap(road.Window.get(), "period-stock");
    // The room's closing stock and the balances the closing stored, each from the month's report.
    const struct {
        QString Row, Caption, Shown;
        const char* Snapshot;
    } balances[] = {{u"       一号库"_qs, u"2026年 3月 一号库配件库存"_qs, u"机油滤清器"_qs, "period-room-stock"},
                    {u"       截至本期应收"_qs, u"客户应收账款分析(以销售出库为基准) (2026年 3月)"_qs, u"张记修理厂"_qs,
                     "period-receivable"},
                    {u"       截至本期应付"_qs, u"供货商应付账款分析(以订购入库为基准) (2026年 3月)"_qs, u"东风配件"_qs,
                     "period-payable"}};
    for (const auto& b : balances) {
        SCOPED_TRACE(b.Snapshot);
        road.ClickNavigator(road.NavigatorNode(u"月度结帐日志"_qs));
        road.ClickLink(u"2026 年 结账日志"_qs);
        road.ClickGridLink(u"月报"_qs);
        road.ClickGridLinkBeside(b.Row, 1);
        EXPECT_EQ(road.ShownCaption(), b.Caption);
        EXPECT_TRUE(road.GridShows(b.Shown) || road.ListShows(b.Shown));
        road.Snap(road.Window.get(), b.Snapshot);
    }
    EXPECT_TRUE(ui.ShownOf(TUIKind::Error).isEmpty());

    // A purchase of the next month, then voided from its page.
    PostStockVoucher(road, ui, u"配件入库单"_qs, u"东风配件"_qs, u"2026-04-02"_qs, {{u"BRK"_qs, 1, u"2"_qs}},
                     "april");
    EXPECT_EQ(road.Count(u"select count(*) from V_InStoreRoom where Status=0;"_qs), 2);
    EXPECT_EQ(road.Count(u"select count(*) from RWareIn;"_qs), 4);
    road.Snap(road.Window.get(), "april-purchase");
    ui.AnswerQuestion(true); // "确认要作废..."
    road.RunContextCommand(u"作废(&D)"_qs);
    EXPECT_EQ(road.Count(u"select count(*) from V_InStoreRoom where Status=-5;"_qs), 1);
    EXPECT_EQ(road.Count(u"select count(*) from RWareIn;"_qs), 3) << "the voided purchase's stock is gone";
    road.Snap(road.Window.get(), "april-voided");
    EXPECT_EQ(ui.Unused(), 0);
    EXPECT_TRUE(ui.ShownOf(TUIKind::Error).isEmpty());

    // The program is closed and started again: the same book, and everything as it was.
    road.Close();
    road.Start(ui);
    ASSERT_TRUE(road.Window->ActiveBook());
    EXPECT_EQ(road.Window->ActiveBook()->Get_UNC(), address);
    road.Snap(road.Window.get(), "second-start");
    checkStock("stock-again");
    road.ClickNavigator(road.NavigatorNode(u"月度结帐日志"_qs));
    road.ClickLink(u"2026 年 结账日志"_qs);
    EXPECT_TRUE(road.GridShows(u"反结"_qs)) << "March is still settled";
    EXPECT_TRUE(road.GridShows(u"月结"_qs)) << "April can be settled next";
    road.Snap(road.Window.get(), "year-list-again");
    EXPECT_EQ(road.Count(u"select count(*) from V_InStoreRoom where Status=0;"_qs), 1);
    EXPECT_EQ(road.Count(u"select count(*) from V_InStoreRoom where Status=-5;"_qs), 1);
    EXPECT_EQ(road.Count(u"select count(*) from V_OutStoreRoom where Status=0;"_qs), 1);
    EXPECT_EQ(ui.Unused(), 0);
    EXPECT_TRUE(ui.ShownOf(TUIKind::Error).isEmpty());
}

// Regression: after "反结" reopened a month, the running program kept treating its vouchers
// as closed: the voucher's page showed "帐期" even after "刷新", and "作废" answered
// "该单据已经结帐,不能作废" until the program started again; and a voucher opened from a list
// read before the reversal still showed "帐期" and refused "作废" until "刷新". The page follows
// the settlement and its reversal, and the reopened voucher, opened from that list, is voided
// at once.
TEST(EndToEnd, AReversedMonthsVouchersAreOpenAgainAtOnce) {
    TRoad road;
    TScriptedUIService ui;
    road.Start(ui);
    ASSERT_TRUE(road.Window->ActiveBook());
    AddRoomsWaresAndProvider(road);
    PostStockVoucher(road, ui, u"配件入库单"_qs, u"东风配件"_qs, u"2026-03-05"_qs, {{u"BRK"_qs, 0, u"10"_qs}},
                     "reopen-purchase");
    const Ref<IInterface> voucher = road.Window->Get_Route()->Current();
    ASSERT_TRUE(Supports<IVoucherElement>(voucher));
    EXPECT_FALSE(ShownPageText(road).contains(u"帐期"_qs));

    const auto yearList = [&] {
        road.ClickTab(u"导航"_qs);
        road.ClickNavigator(road.NavigatorNode(u"月度结帐日志"_qs));
        road.ClickLink(u"2026 年 结账日志"_qs);
    };
    yearList();
    ui.AnswerDialog([&](QDialog& d) {
        auto& w = dynamic_cast<TFmMonthSettleWizard&>(d);
        ShowActive(&w);
        for (int i = 0; i < 3; ++i) QTest::mouseClick(w.BtNext, Qt::LeftButton);
    });
    road.ClickGridLink(u"初结"_qs);
    ASSERT_EQ(road.Count(u"select count(*) from P_FinancePeriod;"_qs), 1);
    BackTo(road, voucher);
    road.ClickButton(u"刷新"_qs);
    EXPECT_TRUE(ShownPageText(road).contains(u"帐期:2026年 3月"_qs)) << ShownPageText(road).toStdString();
    road.Snap(road.Window.get(), "reopen-settled");
    // The list of purchases, read while the month is closed.
    road.ClickTab(u"导航"_qs);
    road.OpenList(u"配件入库单"_qs, u"进货管理"_qs);
    road.ClickLink(u"所有配件入库单"_qs);
    const Ref<IInterface> list = road.Window->Get_Route()->Current();
    ASSERT_TRUE(road.ListShows(u"东风配件"_qs));

    yearList();
    ui.AnswerQuestion(true); // "确实要反结帐 2026年  3月吗!"
    road.ClickGridLink(u"反结"_qs);
    ASSERT_EQ(road.Count(u"select count(*) from P_FinancePeriod;"_qs), 0);
    // The voucher opened again from the list read before the reversal.
    BackTo(road, list);
    road.OpenListRow(u"东风配件"_qs);
    ASSERT_TRUE(Supports<IVoucherElement>(road.Window->Get_Route()->Current()));
    EXPECT_FALSE(ShownPageText(road).contains(u"帐期"_qs)) << ShownPageText(road).toStdString();
    road.Snap(road.Window.get(), "reopen-reversed");
    ui.AnswerQuestion(true); // "确认要作废..."
    road.RunContextCommand(u"作废(&D)"_qs);
    EXPECT_EQ(road.Count(u"select count(*) from V_InStoreRoom where Status=-5;"_qs), 1);
    // The page shown while the month was closed follows the reversal at "刷新".
    BackTo(road, voucher);
    road.ClickButton(u"刷新"_qs);
    EXPECT_FALSE(ShownPageText(road).contains(u"帐期"_qs)) << ShownPageText(road).toStdString();
    road.Snap(road.Window.get(), "reopen-page-refreshed");
    EXPECT_EQ(ui.Unused(), 0);
    EXPECT_TRUE(ui.ShownOf(TUIKind::Error).isEmpty()) << ui.ShownOf(TUIKind::Error).value(0).Text.toStdString();
}

// An order becomes an in-store draft from its page's context commands, and a move shifts stock
// from one store room to the other as the stock report shows.
TEST(EndToEnd, AnOrderBecomesAnInStoreDraftAndAMoveShiftsStockBetweenRooms) {
    TRoad road;
    TScriptedUIService ui;
    road.Start(ui);
    ASSERT_TRUE(road.Window->ActiveBook());
    AddRoomsWaresAndProvider(road);
    PostStockVoucher(road, ui, u"配件入库单"_qs, u"东风配件"_qs, u"2026-03-05"_qs, {{u"BRK"_qs, 0, u"10"_qs}},
                     "order-road-purchase");

    // The order, entered from its button on "制单".
    ui.AnswerDialog([&](QDialog& d) {
        ShowActive(&d);
        auto* f = FrameIn<TFrmOrder>(d);
        ASSERT_TRUE(f);
        ChooseInSelection(ui);
        QTest::mouseClick(f->LProviderElement, Qt::LeftButton);
        ShowActive(&d);
        EXPECT_EQ(f->EProviderElement->text(), u"东风配件"_qs);
        EnterLine(ui, d, *f, 1, u"BRK"_qs, 0, u"6"_qs);
        road.Snap(&d, "order");
        SaveOnce(d);
    });
    road.MakeVoucher(u"配件订购单"_qs);
    ASSERT_EQ(road.Count(u"select count(*) from V_Order where Status=0;"_qs), 1);
    road.Snap(road.Window.get(), "order-shown");

    // Its page's "生成配件入库单": the in-store dialog opens a draft, which "草稿?" keeps.
    ui.AnswerDialog([&](QDialog& d) {
        ShowActive(&d);
        auto* f = FrameIn<TFrmInStoreRoom>(d);
        ASSERT_TRUE(f);
        EXPECT_TRUE(f->EisDraft->isChecked());
        EXPECT_EQ(f->EProviderElement->text(), u"东风配件"_qs);
        EXPECT_EQ(f->WareSet->GetWareNumber(), Currency(6));
        QTest::mouseClick(f->Lsn, Qt::LeftButton);
        road.Snap(&d, "order-draft");
        ClickOk(d);
        EXPECT_FALSE(d.isVisible());
    });
    road.RunContextCommand(u"生成配件入库单(&A)..."_qs);
    EXPECT_EQ(road.Count(u"select count(*) from V_InStoreRoom where Status=-1 and VSourceTypeIID="
                         u"'{C172A9BC-9B4C-44CE-9423-3C9DCF3B5B5A}';"_qs),
              1);
    EXPECT_EQ(road.Count(u"select count(*) from LVReplyLog where Title='生成入库单';"_qs), 1);
    const Ref<IVoucherElement> shown = Supports<IVoucherElement>(road.Window->Get_Route()->Current());
    ASSERT_TRUE(shown) << "the window shows the draft";
    EXPECT_EQ(shown->GetVTypeIID(), KvInStoreTypeIID);
    EXPECT_EQ(shown->GetVrStatus(), -1);
    road.Snap(road.Window.get(), "order-draft-shown");

    // A move of 3 pieces from the first room to the second.
    ui.AnswerDialog([&](QDialog& d) {
        ShowActive(&d);
        auto* f = FrameIn<TFrmMoveWare>(d);
        ASSERT_TRUE(f);
        ChooseRoom(f->EFromstoreRoom, u"一号库"_qs);
        ChooseRoom(f->ETostoreRoom, u"二号库"_qs);
        EnterLine(ui, d, *f, 1, u"BRK"_qs, 0, u"3"_qs, TFrmMoveWare::QuantityColumn);
        road.Snap(&d, "move");
        SetContinue(d, false);
        ui.AnswerQuestion(true);
        ClickOk(d);
        EXPECT_FALSE(d.isVisible());
    });
    road.MakeVoucher(u"配件调拨单"_qs);
    EXPECT_EQ(road.Count(u"select count(*) from V_MoveWare where Status=0;"_qs), 1);
    EXPECT_EQ(road.Count(u"select count(*) from RWareIn_ByMove;"_qs), 1) << "the moved line";

    const struct {
        QString Link;
        double Stock;
    } rooms[] = {{u"一号库 配件库存"_qs, 7}, {u"二号库 配件库存"_qs, 3}};
    for (const auto& room : rooms) {
        SCOPED_TRACE(room.Link.toStdString());
        road.ClickTab(u"导航"_qs);
        road.ClickNavigator(road.NavigatorNode(u"库存管理"_qs));
        road.ClickLink(room.Link);
        EXPECT_EQ(road.ShownCell(u"刹车片"_qs, u"存量"_qs).ToDouble(), room.Stock);
    }
    road.Snap(road.Window.get(), "moved-stock");
    EXPECT_EQ(ui.Unused(), 0);
    EXPECT_TRUE(ui.ShownOf(TUIKind::Error).isEmpty()) << ui.ShownOf(TUIKind::Error).value(0).Text.toStdString();
    EXPECT_TRUE(ui.ShownOf(TUIKind::Balloon).isEmpty()) << ui.ShownOf(TUIKind::Balloon).value(0).Text.toStdString();
}

namespace {

// What running a control may change: the element shown, what the scripted user was shown, the
// windows and pop-ups open, the clipboard, the rows of the book, the task panel, and the page's
// columns and first rows (a column, filter or sort command) or its text.
struct TTrace {
    IInterface* Current = nullptr;
    qsizetype Shown = 0;
    int Windows = 0;
    bool Popup = false;
    QString Clip;
    int Changes = 0;
    bool Panel = false;
    QString Page;
    int HandedOver = 0; // lists handed to the desktop's spreadsheet program
    bool operator==(const TTrace&) const = default;
};

// One control the page offers: where it is and how a user works it.
struct TControl {
    QString Name;
    std::function<void()> Run;
};

class TWalk {
public:
    TRoad& Road;
    TScriptedUIService& Ui;
    QStringList Dead;     // controls offered that did nothing
    QStringList Walked;   // every control run, for the report
    QStringList Unexpected; // modal windows that did not go through the user-interface service

    TWalk(TRoad& road, TScriptedUIService& ui) : Road(road), Ui(ui) {
        // A list handed to the desktop's spreadsheet program is noted, not opened.
        FOpenDocument = TExcelOLE::OpenDocument();
        TExcelOLE::OpenDocument() = [this](const QString& FileName) {
            ++FHandedOver;
            QFile::remove(FileName);
            return true;
        };
        // A modal window shown past the service would block the walk: close it and say so.
        FWatch.setInterval(500);
        QObject::connect(&FWatch, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                Unexpected << modal->windowTitle();
                modal->close();
            }
        });
        FWatch.start();
    }

    TTrace Trace() {
        QCoreApplication::processEvents();
        TTrace t;
        t.Current = Road.Window->Get_Route()->Current().get();
        t.Shown = Ui.Shown.size();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != Road.Window.get() && !(w->windowFlags() & Qt::Popup) && w->windowType() != Qt::ToolTip)
                ++t.Windows;
        t.Popup = QApplication::activePopupWidget() != nullptr;
        t.Clip = QApplication::clipboard()->text();
        {
            const TUnobserved probe; // the test's own count of the book's changes
            t.Changes = Road.Count(u"select total_changes();"_qs);
        }
        t.Panel = Road.Window->Tabs()->isVisible();
        t.HandedOver = FHandedOver;
        QWidget* page = Road.Window->ViewStack()->currentWidget();
        if (!page) return t;
        if (auto* list = page->findChild<TCellView*>(); list && list->isVisible()) {
            for (int c = 0; c < list->model()->columnCount(); ++c)
                t.Page += list->model()->headerData(c, Qt::Horizontal).toString() + u':' +
                          QString::number(list->horizontalHeader()->sectionSize(c)) + u'|';
            for (int r = 0; r < std::min(3, list->model()->rowCount()); ++r)
                for (int c = 0; c < list->model()->columnCount(); ++c) t.Page += list->model()->index(r, c).data().toString();
        }
        if (TGridViewer* grid = page->findChild<TGridViewer*>(); grid && grid->isVisible()) {
            const Ref<ICellSet> cells = grid->Cellset();
            const Ref<IColumnsAble> columns = cells ? cells->GetColumnsAble() : Ref<IColumnsAble>();
            for (int c = 0; columns && c < columns->Get_VisibleCount(); ++c)
                t.Page += columns->Get_VisibleCaption(c) + u':' + QString::number(grid->ColWidths(c + 1)) + u'|';
            for (int r = 0; columns && r < std::min(3, cells->Get_Elements()->Count()); ++r)
                for (int c = 0; c < columns->Get_VisibleCount(); ++c) t.Page += cells->CellSet_Get_CellValue(c, r).ToString();
        }
        if (auto* browser = page->findChild<QTextBrowser*>(); browser && browser->isVisible())
            t.Page += browser->toPlainText();
        return t;
    }

    // Puts the window back as it was before a control ran: pop-ups and other windows closed.
    void Settle() {
        // A copy is seen only when the clipboard held something else before.
        QApplication::clipboard()->clear();
        for (int i = 0; i < 5 && QApplication::activePopupWidget(); ++i) {
            QApplication::activePopupWidget()->close();
            QCoreApplication::processEvents();
        }
        // Hidden, not closed: a window the program keeps must not delete itself.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != Road.Window.get() && w->isWindow()) w->hide();
        ShowActive(Road.Window.get());
    }

    // Runs each control of the page, opened afresh by Open before each one, and notes those
    // whose run changed nothing.
    void Walk(const QString& PageName, const std::function<void()>& Open) {
        Open();
        const Ref<IInterface> page = Road.Window->Get_Route()->Current();
        const QList<TControl> controls = Controls();
        for (const TControl& control : controls) {
            Settle();
            // Back on the page, as the navigation that opened it leaves it.
            if (Road.Window->Get_Route()->Current() != page) Road.Window->Get_Route()->Push(page);
            const QString name = PageName + u" / "_qs + control.Name;
            Walked << name;
            const TTrace before = Trace();
            control.Run();
            const TTrace after = Trace();
            if (after == before && !Restores(control.Name)) Dead << name;
            Settle();
        }
    }

    // The controls the page the window shows offers now.
    QList<TControl> Controls() {
        QList<TControl> controls;
        // The context commands of the element.
        for (const QString& item : MenuItems([this] { OpenContextCommands(); }))
            controls << TControl{u"上下文命令 "_qs + item, [this, item] { ChooseIn([this] { OpenContextCommands(); }, item); }};
        // The right-click menus of the list or grid: the header, the row numbers, the corner, below
        // the rows. (A cell's own menu is the value filter, whose commands the views' tests run.)
        QWidget* page = Road.Window->ViewStack()->currentWidget();
        QList<std::pair<QString, std::function<QWidget*(QPoint&)>>> spots;
        if (auto* list = page ? page->findChild<TCellView*>() : nullptr; list && list->isVisible()) {
            spots << std::pair{u"表头"_qs, std::function<QWidget*(QPoint&)>([list](QPoint& at) -> QWidget* {
                         at = QPoint(10, list->horizontalHeader()->height() / 2);
                         return list->horizontalHeader()->viewport();
                     })};
            spots << std::pair{u"空白"_qs, std::function<QWidget*(QPoint&)>([list](QPoint& at) -> QWidget* {
                         at = QPoint(20, list->viewport()->height() - 5);
                         return list->viewport();
                     })};
        }
        if (TGridViewer* grid = page ? page->findChild<TGridViewer*>() : nullptr; grid && grid->isVisible()) {
            auto part = [grid](QPoint client) -> std::pair<QWidget*, QPoint> {
                const QPoint global = grid->mapToGlobal(grid->ClientToWidget(client));
                QWidget* under = QApplication::widgetAt(global);
                if (!under || !grid->isAncestorOf(under)) under = grid->viewport();
                return {under, under->mapFromGlobal(global)};
            };
            for (const auto& [name, cell] : {std::pair{u"表头"_qs, QPoint(1, 0)}, std::pair{u"行号"_qs, QPoint(0, 1)},
                                            std::pair{u"角"_qs, QPoint(0, 0)}})
                spots << std::pair{name, std::function<QWidget*(QPoint&)>([grid, part, cell](QPoint& at) -> QWidget* {
                             const auto [w, p] = part(grid->CellRect(cell.x(), cell.y()).center());
                             at = p;
                             return w;
                         })};
        }
        for (const auto& [spot, find] : spots)
            for (const QString& item : MenuItems([find] { RightClick(find); }))
                controls << TControl{u"右键菜单("_qs + spot + u") "_qs + item,
                                     [this, find, item] { ChooseIn([find] { RightClick(find); }, item); }};
        // The links of the navigation bar.
        TRgnGraphic* bar = Road.Window->NavigationBar();
        for (int i = 0; bar->isVisible() && i < bar->Rgns.size(); ++i) {
            const QPoint at = bar->Rgns[i]->DrawRectInClient().center();
            const int status = bar->Query_paStatus_ByPt(at);
            if (status < 2 || status > 4) continue;
            controls << TControl{u"导航栏 "_qs + bar->Rgns[i]->Caption(), [bar, at] {
                                     QTest::mouseClick(bar, Qt::LeftButton, {}, at);
                                 }};
        }
        // The links of the HTML page.
        if (auto* browser = page ? page->findChild<QTextBrowser*>() : nullptr; browser && browser->isVisible()) {
            for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next())
                for (auto it = block.begin(); !it.atEnd(); ++it) {
                    const QTextFragment fragment = it.fragment();
                    if (fragment.charFormat().anchorHref().isEmpty() || fragment.text().trimmed().isEmpty()) continue;
                    const int position = fragment.position() + 1;
                    controls << TControl{u"链接 "_qs + fragment.text(), [this, position] {
                                             auto* b = Road.Window->ViewStack()->currentWidget()->findChild<QTextBrowser*>();
                                             QTextCursor cursor(b->document());
                                             cursor.setPosition(position);
                                             QTest::mouseClick(b->viewport(), Qt::LeftButton, {}, b->cursorRect(cursor).center());
                                         }};
                }
        }
        // The link and button cells of the first row.
        if (auto* list = page ? page->findChild<TCellView*>() : nullptr; list && list->isVisible() && list->model()->rowCount()) {
            const Ref<ICellSet> cells = list->GetCellset();
            for (int c = 0; c < list->model()->columnCount(); ++c)
                if (CellStyleSafe(cells.get(), c, 0) & (ecsHref | ecsButton))
                    controls << TControl{u"链接单元格 "_qs + list->model()->headerData(c, Qt::Horizontal).toString(), [list, c] {
                                             const QRect cell = list->visualRect(list->model()->index(0, c));
                                             QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 6, cell.center().y()));
                                         }};
        }
        if (TGridViewer* grid = page ? page->findChild<TGridViewer*>() : nullptr; grid && grid->isVisible()) {
            const Ref<ICellSet> cells = grid->Cellset();
            const Ref<IColumnsAble> columns = cells ? cells->GetColumnsAble() : Ref<IColumnsAble>();
            for (int r = 0; columns && r < std::min(2, cells->Get_Elements()->Count()); ++r)
                for (int c = 0; c < columns->Get_VisibleCount(); ++c)
                    if (CellStyleSafe(cells.get(), c, r) & (ecsHref | ecsButton))
                        controls << TControl{u"链接单元格 "_qs + cells->CellSet_Get_CellValue(c, r).ToString(), [this, grid, c, r] {
                                                 ShowActive(Road.Window.get());
                                                 const QRect cell = grid->CellRect(c + 1, r + 1);
                                                 ClickAt(*grid, QPoint(cell.left() + 8, cell.center().y()));
                                             }};
        }
        return controls;
    }

    ~TWalk() { TExcelOLE::OpenDocument() = FOpenDocument; }

private:
    QTimer FWatch;
    int FHandedOver = 0;
    std::function<bool(const QString&)> FOpenDocument;
    // Between an item of a submenu and the item that opens it.
    static constexpr QChar SubmenuMark = u'>';

    // A command that puts back a state that may already hold: a refresh reads the book again,
    // a reset brings the default columns back. On a page already in that state nothing shows.
    static bool Restores(const QString& Name) {
        return Name.endsWith(u"刷新(&R)"_qs) || Name.endsWith(u"重置显示列(&D)"_qs);
    }

    void OpenContextCommands() {
        for (QToolButton* button : Road.Window->findChildren<QToolButton*>())
            if (button->text() == u"上下文命令"_qs && button->isVisible() && button->isEnabled()) {
                button->showMenu();
                return;
            }
    }
    static void RightClick(const std::function<QWidget*(QPoint&)>& Find) {
        QPoint at;
        QWidget* widget = Find(at);
        if (!widget) return;
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
        QApplication::sendEvent(widget, &click);
    }
    // The items offered (shown, enabled, no separator) of the menu that Open pops up; an item
    // of a submenu as "<submenu>><item>".
    QStringList MenuItems(const std::function<void()>& Open) {
        QStringList items;
        WithMenu(Open, [&](QMenu& menu) {
            // An item holding an edit box is an input the user types into, not a command.
            const std::function<void(QMenu&, const QString&)> list = [&](QMenu& m, const QString& prefix) {
                for (QAction* action : m.actions()) {
                    if (!action->isVisible() || !action->isEnabled() || action->isSeparator() ||
                        qobject_cast<QWidgetAction*>(action))
                        continue;
                    if (action->menu())
                        list(*action->menu(), prefix + action->text() + SubmenuMark);
                    else
                        items << prefix + action->text();
                }
            };
            list(menu, QString());
        });
        return items;
    }
    void ChooseIn(const std::function<void()>& Open, const QString& Item) {
        WithMenu(Open, [&](QMenu& menu) {
            QPointer<QMenu> current = &menu;
            const QStringList path = Item.split(SubmenuMark);
            for (qsizetype step = 0; current && step < path.size(); ++step) {
                QAction* found = nullptr;
                for (QAction* action : current->actions())
                    if (action->text() == path[step] && action->isVisible()) found = action;
                if (!found) return;
                if (step + 1 == path.size()) {
                    QTest::mouseClick(current, Qt::LeftButton, {}, current->actionGeometry(found).center());
                    return;
                }
                // A click on a submenu's item opens it.
                QMenu* sub = found->menu();
                QTest::mouseClick(current, Qt::LeftButton, {}, current->actionGeometry(found).center());
                for (int i = 0; i < 50 && !sub->isVisible(); ++i) QTest::qWait(10);
                current = sub;
            }
        });
    }
    // Runs Act on the menu that Open pops up: a tool button's menu runs its own loop, so Act
    // runs from inside it.
    static void WithMenu(const std::function<void()>& Open, const std::function<void(QMenu&)>& Act) {
        bool done = false;
        auto act = [&] {
            const QPointer<QMenu> menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (done || !menu || !menu->isVisible()) return;
            done = true;
            Act(*menu);
            if (menu && menu->isVisible()) menu->close(); // a chosen item may have ended it
        };
        // Asked again until the menu shows: a tool button's menu runs a loop of its own.
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, act);
        poll.start();
        Open();
        // Not every control pops a menu: the walk gives up on one after a short while.
        for (int i = 0; i < 50 && !done; ++i) {
            QCoreApplication::processEvents();
            act();
            if (!done) QTest::qWait(10);
        }
    }
};

} // namespace

// Every menu item, link, link cell and voucher button that the pages of the main road offer
// does something when a user works it: it opens or changes a page, asks or tells the user,
// opens a window or menu, writes to the book or the clipboard. A control whose command does
// not exist yet is not offered at all.
TEST(EndToEnd, EveryControlTheRoadsPagesOfferDoesSomething) {
    TRoad road;
    TScriptedUIService ui;
    road.Start(ui);
    ASSERT_TRUE(road.Window->ActiveBook());

    // A store room, two wares, a provider and a purchase, as the road enters them.
    ui.AnswerDialog([&](QDialog& d) {
        ActivateNow(d);
        TypeInto(FrameIn<TFrmStoreRoom>(d)->EStoreRoomName, u"一号库"_qs);
        ClickOk(d);
    });
    road.OpenList(u"库房目录"_qs, u"基本信息"_qs);
    road.RunListMenu(u"新建 库房 (&N)"_qs);
    for (int i = 0; i < 2; ++i)
        ui.AnswerDialog([&, i](QDialog& d) {
            ActivateNow(d);
            auto* f = FrameIn<TFrmWare>(d);
            TypeInto(f->ESerialCode, i == 0 ? u"BRK-01"_qs : u"BRK-02"_qs);
            TypeInto(f->EWareName, i == 0 ? u"刹车片"_qs : u"刹车盘"_qs);
            TypeInto(f->EInPrice, u"12"_qs);
            SetContinue(d, i == 0);
            ClickOk(d);
        });
    road.OpenList(u"配件目录"_qs, u"基本信息"_qs);
    road.RunListMenu(u"新建 配件 (&N)"_qs);
    ui.AnswerDialog([&](QDialog& d) {
        ActivateNow(d);
        auto* f = FrameIn<TFrmProvider>(d);
        TypeInto(f->ESerialCode, u"P01"_qs);
        TypeInto(f->EProviderName, u"东风配件"_qs);
        ClickOk(d);
    });
    road.OpenList(u"供货商"_qs, u"组织机构"_qs);
    road.RunListMenu(u"新建 供货商 (&N)"_qs);
    PostStockVoucher(road, ui, u"配件入库单"_qs, u"东风配件"_qs, u"2026-03-05"_qs, {{u"BRK"_qs, 0, u"10"_qs}}, "walk");
    const Ref<IInterface> voucher = road.Window->Get_Route()->Current();
    ASSERT_EQ(ui.Unused(), 0);
    ASSERT_TRUE(ui.ShownOf(TUIKind::Error).isEmpty());

    TWalk walk(road, ui);
    // Every page of the navigator.
    road.ClickTab(u"导航"_qs);
    QStringList nodes;
    auto* tree = road.Window->findChild<TFolderView*>();
    for (QTreeWidgetItemIterator it(tree); *it; ++it) nodes << (*it)->text(0) + u'\n' + ((*it)->parent() ? (*it)->parent()->text(0) : QString());
    for (const QString& node : nodes) {
        const QString caption = node.section(u'\n', 0, 0), parent = node.section(u'\n', 1);
        walk.Walk(caption, [&road, caption, parent] {
            road.ClickTab(u"导航"_qs);
            road.ClickNavigator(road.NavigatorNode(caption, parent));
        });
    }
    // The pages the road reaches by links: the store room's stock and the year list.
    walk.Walk(u"一号库 配件库存"_qs, [&road] {
        road.ClickTab(u"导航"_qs);
        road.ClickNavigator(road.NavigatorNode(u"库存管理"_qs));
        road.ClickLink(u"一号库 配件库存"_qs);
    });
    walk.Walk(u"2026 年 结账日志"_qs, [&road] {
        road.ClickTab(u"导航"_qs);
        road.ClickNavigator(road.NavigatorNode(u"月度结帐日志"_qs));
        road.ClickLink(u"2026 年 结账日志"_qs);
    });
    // The purchase's own page.
    walk.Walk(u"入库单"_qs, [&road, voucher] { road.Window->Get_Route()->Push(voucher); });
    // A ware's in and out detail, from the ware's page.
    const auto openDetail = [&road] {
        road.ClickTab(u"导航"_qs);
        road.OpenList(u"配件目录"_qs, u"基本信息"_qs);
        road.OpenListRow(u"刹车片"_qs);
        road.ClickNavigationLink(u"往来明细"_qs);
        EXPECT_EQ(road.ShownCaption(), u"刹车片往来明细"_qs);
    };
    walk.Walk(u"刹车片往来明细"_qs, openDetail);
    openDetail();
    road.Snap(road.Window.get(), "ware-inout-detail");
    // March settled from the year list, and the month's stock of every ware from its report.
    ui.AnswerDialog([&](QDialog& d) {
        auto& w = dynamic_cast<TFmMonthSettleWizard&>(d);
        ShowActive(&w);
        for (int step = 0; step < 3; ++step) // to the month, to the summary, "完成"
            QTest::mouseClick(w.BtNext, Qt::LeftButton);
    });
    road.ClickTab(u"导航"_qs);
    road.ClickNavigator(road.NavigatorNode(u"月度结帐日志"_qs));
    road.ClickLink(u"2026 年 结账日志"_qs);
    road.ClickGridLink(u"初结"_qs);
    ASSERT_EQ(road.Count(u"select count(*) from P_FinancePeriod;"_qs), 1);
    const auto openPeriodStock = [&road] {
        road.ClickTab(u"导航"_qs);
        road.ClickNavigator(road.NavigatorNode(u"月度结帐日志"_qs));
        road.ClickLink(u"2026 年 结账日志"_qs);
        road.ClickGridLink(u"月报"_qs);
        road.ClickGridLinkBeside(u"1.本期期末库存"_qs, 1);
        EXPECT_EQ(road.ShownCaption(), u"2026年 3月 配件库存分布"_qs);
    };
    walk.Walk(u"2026年 3月 配件库存分布"_qs, openPeriodStock);
    openPeriodStock();
    EXPECT_TRUE(road.ListShows(u"刹车片"_qs));
    road.Snap(road.Window.get(), "period-stock");
    for (const QString& page : {u"刹车片往来明细 / "_qs, u"2026年 3月 配件库存分布 / "_qs})
        EXPECT_FALSE(walk.Walked.filter(page).isEmpty()) << page.toStdString();
    // The voucher-making buttons.
    road.ClickTab(u"制单"_qs);
    TCategoryButtons* tasks = nullptr; // a plain widget class: found by its C++ type
    for (QWidget* w : road.Window->findChildren<QWidget*>())
        if (auto* buttons = dynamic_cast<TCategoryButtons*>(w); buttons && buttons->isVisible()) tasks = buttons;
    ASSERT_TRUE(tasks);
    for (QToolButton* button : tasks->findChildren<QToolButton*>()) {
        if (!button->isVisible() || !button->isEnabled()) continue;
        const TTrace before = walk.Trace();
        // A button with a drop-down opens it: it is closed again once it shows.
        QTimer close;
        close.setInterval(20);
        QObject::connect(&close, &QTimer::timeout, [] {
            if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        });
        close.start();
        QTest::mouseClick(button, Qt::LeftButton);
        close.stop();
        if (!button->menu() && walk.Trace() == before)
            walk.Dead << u"制单 / "_qs + button->text();
        walk.Walked << u"制单 / "_qs + button->text();
        walk.Settle();
    }

    EXPECT_GT(walk.Walked.size(), 40) << walk.Walked.join(u'\n').toStdString();
    EXPECT_TRUE(walk.Dead.isEmpty()) << "offered but did nothing:\n" << walk.Dead.join(u'\n').toStdString();
    EXPECT_TRUE(walk.Unexpected.isEmpty()) << walk.Unexpected.join(u'\n').toStdString();
}

// The administrator manages the users in the window: "用户与密码" under "系统管理" in the
// navigator, a user entered through the list's menu with the preset "销售管理", the user disabled
// through the commands of the page the window then shows, and the login log.
TEST(EndToEnd, TheAdministratorEntersAndDisablesAUserInTheUserList) {
    TRoad road;
    TScriptedUIService ui;
    road.Start(ui);
    ASSERT_TRUE(road.Window->ActiveBook());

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
        road.Snap(&d, "new-user");
        SaveOnce(d);
    });
    road.OpenList(u"用户与密码"_qs, u"系统管理"_qs);
    road.RunListMenu(u"新建 帐户 (&N)"_qs);
    EXPECT_EQ(ui.Unused(), 0);
    EXPECT_EQ(road.Count(u"select count(*) from Audit where UserName='clerk'"_qs), 1);
    // The window shows the new user's page; its commands disable the user, confirmed.
    EXPECT_EQ(road.ShownCaption(), u"clerk"_qs);
    road.Snap(road.Window.get(), "user-page");
    ui.AnswerQuestion(true); // "确认要禁用clerk"
    road.RunContextCommand(u"禁用(&S)"_qs);
    EXPECT_EQ(road.Count(u"select count(*) from Audit where UserName='clerk' and Status=-1"_qs), 1);
    EXPECT_EQ(ui.Unused(), 0);
    EXPECT_TRUE(ui.ShownOf(TUIKind::Error).isEmpty());

    // Back in the list the user is one of its rows.
    road.OpenList(u"用户与密码"_qs, u"系统管理"_qs);
    EXPECT_TRUE(road.ListShows(u"clerk"_qs));
    EXPECT_EQ(road.ShownCell(u"clerk"_qs, u"使用者姓名"_qs).ToString(), u"王五"_qs);
    road.Snap(road.Window.get(), "users");

    road.ClickNavigator(road.NavigatorNode(u"登陆日志"_qs, u"系统管理"_qs));
    EXPECT_EQ(road.ShownCaption(), u"登陆日志"_qs);
    road.Snap(road.Window.get(), "login-log");
}

// Another program deletes the store room whose page the user opened from its list; his "禁用"
// says that it changed meanwhile, and back in the list the room is gone; the other room stays.
TEST(EndToEnd, ARowAnotherProgramDeletedLeavesTheListAtItsDisable) {
    TRoad road;
    TScriptedUIService ui;
    road.Start(ui);
    ASSERT_TRUE(road.Window->ActiveBook());
    AddRoomsWaresAndProvider(road);
    road.OpenList(u"库房目录"_qs, u"基本信息"_qs);
    const Ref<IInterface> list = road.Window->Get_Route()->Current();
    road.OpenListRow(u"一号库"_qs);
    ASSERT_EQ(road.Window->ActiveBook()->Get_SqlDataConn()->ExecuteBatchSql(
                  u"delete from EStoreRoom where IID='{5A0C1E11-0000-4000-8000-000000000001}';"_qs),
              S_OK);
    ui.AnswerQuestion(true); // "确认要禁用一号库"
    road.RunContextCommand(u"禁用(&S)"_qs);
    EXPECT_EQ(ui.Unused(), 0);
    BackTo(road, list);
    const auto errors = ui.ShownOf(TUIKind::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].Text, u"一号库在此期间已被更改或删除,禁用未完成,已重新读取"_qs);
    EXPECT_FALSE(road.ListShows(u"一号库"_qs)) << "the deleted room left the list";
    EXPECT_TRUE(road.ListShows(u"二号库"_qs));
    road.Snap(road.Window.get(), "room-gone");
}

// Three of five providers deleted at once (多行操作 → 删除): the list shows two, and the status
// bar counts two at once, the rows and the selection, with no read of the list again.
TEST(EndToEnd, ABatchDeleteOfThreeProvidersLeavesTheStatusBarCountingTheTwoLeft) {
    TRoad road;
    TScriptedUIService ui;
    road.Start(ui);
    ASSERT_TRUE(road.Window->ActiveBook());
    QString sql;
    for (int i = 1; i <= 5; ++i)
        sql += u"insert into EProvider(IID,PathIID,Status,SerialCode,ProviderName) values "
               u"('{5A0C1E11-0000-4000-8000-00000000010%1}','{21FAD026-D034-4604-A3A7-E3E6001BAD34}',0,'P0%1','供货商%1');"
               u"\r\r\n"_qs.arg(i);
    ASSERT_EQ(road.Window->ActiveBook()->Get_SqlDataConn()->ExecuteBatchSql(sql), S_OK);
    road.OpenList(u"供货商"_qs, u"组织机构"_qs);
    TCellView* list = road.ShownList();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->GetRowCount(), 5);
    const auto rowAt = [&](const QString& name) {
        return list->visualRect(list->model()->index(road.ShownRowOf(name), 0)).center();
    };
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowAt(u"供货商1"_qs));
    for (const QString& name : {u"供货商2"_qs, u"供货商4"_qs})
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, rowAt(name));
    EXPECT_EQ(road.Window->StatusPanel(0)->text(), u"3条纪录被选择/5"_qs);
    ui.AnswerQuestion(true); // "确定批量删除"
    road.RunListMenu({u"多行操作"_qs, u"删除"_qs}, u"供货商2"_qs);
    EXPECT_EQ(ui.Unused(), 0);
    EXPECT_TRUE(ui.ShownOf(TUIKind::Info).isEmpty()) << ui.ShownOf(TUIKind::Info).value(0).Text.toStdString();
    EXPECT_EQ(road.Count(u"select count(*) from EProvider where SerialCode like 'P0%'"_qs), 2);
    ASSERT_EQ(list->GetRowCount(), 2);
    EXPECT_TRUE(road.ListShows(u"供货商3"_qs) && road.ListShows(u"供货商5"_qs));
    EXPECT_EQ(road.Window->StatusPanel(2)->text(), u"共 2 条"_qs);
    EXPECT_EQ(road.Window->StatusPanel(0)->text(), u"2条纪录"_qs) << "no row selected, two rows";
    road.Snap(road.Window.get(), "providers-deleted");
}
