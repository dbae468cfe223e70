// The ware's stock count and stock positions as a user works them: a right click on the
// ware in the list, the menu item, the dialog's toggles, counts and OK, against a real book.
#include "basedata/uFmWareInventory.h"

#include "basedata/uFmWareAbjustStockPos.h"
#include "basedata/uFrmWareAbjustStockPostion.h"
#include "basedata/uFrmWareInventory.h"

#include "Core.UI/Mneyedit.h"
#include "Core.UI/tests/GridFixtures.h"
#include "accountbook/SqliteDb.h"
#include "basedata/tests/TestWareBook.h"
#include "core/tests/TestShots.h"
#include "elements/Velm.CollectionOp.h"
#include "views/Velm.GridView.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace kv;
using namespace kv::test;

namespace {

// A fresh book for each test, with three rooms and one ware: 5 pieces in room 0, 2 in room 1 and
// none in room 2, all at price 8. A test first queues on UI what the user will do, then starts the
// action through the menu or by calling the ware directly; the queued function runs when the
// dialog opens. Results are read back from the book, so a value held only in memory does not pass.
class TInventoryTest : public TWareTestBase {
protected:
    // Filled in the order of the captions, so one index means the same room in RoomIIDs, in the
    // names of the dialog's frames and in CountRows.
    QList<TGUID> RoomIIDs;
    Ref<TAdvWareElement> Ware;
    TScriptedUIService UI;

    void SetUp() override {
        SetRooms({u"一号库"_qs, u"二号库"_qs, u"新库"_qs}, &RoomIIDs);
        RegisterCellsetHelpers();
        Book->BusinessDate = EncodeDate(2026, 5, 20);
        Ware = AddWare(u"W1"_qs, u"刹车片"_qs, 8);
        // Stock leaves the catalog of an in-store row Null and dates it 2026-12-01 by default, so
        // these rows are neither picked up by CountRows nor dated the business date.
        Stock(u"RWareIn"_qs, Ware->IID(), RoomIIDs[0], 5, 8);
        Stock(u"RWareIn"_qs, Ware->IID(), RoomIIDs[1], 2, 8);
    }
    // The helper slots outlive the test, so what SetUp registered is cleared here.
    void TearDown() override { CollectionHelperSlots() = {}; }

    // The ware in a list grid; a right click on its row number and a click on the item.
    void RunMenuItem(const QString& Item) {
        const Ref<TRecentElementList> list = MakeRef<TRecentElementList>();
        list->Set_AccountBook(Book.get());
        list->GetElements()->Add(Ref<IInterface>(static_cast<IExRichListItem*>(Ware.get())));
        const std::unique_ptr<TGridViewer> grid = MakeGrid<TGridViewer>(800, 200);
        grid->SetCellset(Supports<ICellSet>(list));
        ShowActive(grid.get());
        // The event needs the widget that really lies under the point, with the point in that
        // widget's coordinates as well as on the screen.
        const TGridSpot spot = SpotAt(*grid, grid->CellRect(0, 1).center());
        QContextMenuEvent event(QContextMenuEvent::Mouse, spot.Local, spot.Widget->mapToGlobal(spot.Local));
        QCoreApplication::sendEvent(spot.Widget, &event);
        // sendEvent returns once the event is handled, so the menu must already exist as a child
        // of the grid.
        QMenu* menu = grid->findChild<QMenu*>();
        ASSERT_TRUE(menu);
        QAction* chosen = nullptr;
        // The text is compared whole, mnemonic included, as in "调整库存数量(&A)".
        for (QAction* action : menu->actions())
            if (action->text() == Item) chosen = action;
        // A failed assertion leaves only this helper and the test goes on; its check of
        // UI.Unused() then shows that the dialog never came.
        ASSERT_TRUE(chosen) << Item.toStdString();
        // A real click at the item's place instead of trigger(), so the menu's own mouse handling
        // is tested too.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
        QCoreApplication::processEvents();
    }
    // Counts rooms by index: the toggle is pressed and the count typed over the current stock.
    static std::function<void(QDialog&)> Count(QList<std::pair<int, QString>> Counts, bool Ok = true,
                                               const QString& Shot = QString()) {
        // The arguments are captured by value because the function runs later, when the dialog
        // opens and Count has long returned.
        return [Counts, Ok, Shot](QDialog& d) {
            for (const auto& [index, text] : Counts) {
                auto* frame = d.findChild<TFrmWareInventory*>(u"FrmWareInventory"_qs + QString::number(index));
                ASSERT_TRUE(frame);
                QTest::mouseClick(frame->BtAbjust, Qt::LeftButton);
                // The changed caption shows that the toggle took effect before anything is typed.
                EXPECT_EQ(frame->acAbjustWareStoreNum->text(), u"调整库存为<<"_qs);
                // Without selecting and deleting first, the keys would be added to the number
                // already in the field.
                frame->ENewStoreNum->selectAll();
                QTest::keyClick(frame->ENewStoreNum, Qt::Key_Delete);
                QTest::keyClicks(frame->ENewStoreNum, text);
            }
            if (!Shot.isEmpty()) d.grab().save(ShotPath(Shot));
            QTest::mouseClick(d.findChild<QPushButton*>(Ok ? u"BtOK"_qs : u"BtCancel"_qs), Qt::LeftButton);
        };
    }
    // The stock-count rows: room index, quantity, price, whether dated the business date, comments.
    QStringList CountRows() {
        // Gives one text per room that has a count row, such as "0:-2@8@营业日@张三" for room 0, amount
        // -2, price 8.
        QStringList rows;
        const int count = Conn->Value(Format(u"select count(*) from RWareIn where CatalogIID=%s;",
                                             {G(CatalogStockCountIID)}))
                              .ToInt();
        for (int i = 0; i < RoomIIDs.size(); ++i) {
            QList<Variant> v;
            // A room without a matching row is skipped.
            if (!Conn->ExecuteColArrySql(
                    Format(u"select Amount,PerPrice,VrDate,Comments from RWareIn where CatalogIID=%s and VTypeIID=%s "
                           u"and VIID=%s and OrganType=2 and StoreRoomIID=%s;",
                           {G(CatalogStockCountIID), G(CatalogStockCountIID), G(CatalogStockCountIID), G(RoomIIDs[i])}),
                    v))
                continue;
            const bool dated = v[2].ToDateTime().Value == Book->BusinessDate.Value;
            rows << Format(u"%d:%s@%s@%s@%s", {i, CurrToStr(v[0].ToCurrency()), CurrToStr(v[1].ToCurrency()),
                                               dated ? u"营业日"_qs : u"?"_qs, v[3].ToString()});
        }
        // The total is taken by catalog alone, while the loop adds at most one row per room and
        // also asks for the type, VIID and OrganType. A second row for a room, a row for an
        // unknown room or one with other keys therefore makes the two numbers differ.
        EXPECT_EQ(count, rows.size());
        return rows;
    }
};

TEST_F(TInventoryTest, CountedRoomsAreBookedAsTheirDifferenceInOneBatch) {
    // The field takes an expression: 1+2 counts as 3.
    UI.AnswerDialog(Count({{0, u"1+2"_qs}, {1, u"2"_qs}, {2, u"4"_qs}}, true, u"ware-inventory.png"_qs));
    RunMenuItem(u"调整库存数量(&A)"_qs);
    // 5 counted as 3 books -2; a room at its stock books nothing; a new room counted 4 books +4;
    // at the moving cost, dated the business date, signed by the user.
    EXPECT_EQ(CountRows(), (QStringList{u"0:-2@8@营业日@张三"_qs, u"2:4@8@营业日@张三"_qs}));
    // The difference counts as stock at once: 5 - 2 = 3.
    EXPECT_EQ(Ware->Query_StoreNumber(RoomIIDs[0]), Currency(3));
    EXPECT_EQ(UI.Unused(), 0);
}

TEST_F(TInventoryTest, NothingIsWrittenWithoutTheRightOnCancelOrWhenAStockCannotBeRead) {
    // 0x3D is 0x3F without bit 1, so a single missing right must be enough to refuse. The case
    // that drops the view has to stay last, since nothing puts the view back.
    struct TCase {
        const char* Name;
        int32_t StockRights;
        bool Ok;
        bool BreakStock;
        TUIKind Box;
        QString Text;
    } cases[] = {
        {"no right", 0x3D, true, false, TUIKind::Info,
         u"用户 张三 没有权限进行 调整库存数量(盘盈亏) 操作,操作取消!\r\n\r\n请联系管理员调整权限或以其他用户登陆。"_qs},
        {"cancel", 0x3F, false, false, TUIKind::Info, {}},
        {"a room's stock cannot be read", 0x3F, true, true, TUIKind::Error,
         u"读取库房 一号库 的库存失败,盘点未保存。"_qs},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        UI.Shown.clear();
        User->Grant(TWareStoreageAuthorityElement::ClassIID, c.StockRights);
        const QString file = File.FileName;
        // Without the right no dialog may open, so no answer is queued for it.
        if (c.StockRights == 0x3F)
            UI.AnswerDialog([&, file](QDialog& d) {
                // The stock view is gone by the time the count is booked.
                if (c.BreakStock) Script(file, u"DROP VIEW R_WareStorageByStoreRoom;"_qs);
                Count({{0, u"3"_qs}, {2, u"4"_qs}}, c.Ok)(d);
            });
        // Refusal and cancel both return 1; only the failed read returns E_FAIL. In that case room
        // 2 was counted too, and CountRows must still find nothing, so no part of the count may be
        // written.
        EXPECT_EQ(Ware->Inventory(), c.BreakStock ? E_FAIL : 1);
        EXPECT_TRUE(CountRows().isEmpty());
        const QList<TScriptedUIService::TShown> boxes = UI.ShownOf(c.Box);
        if (c.Text.isEmpty()) {
            EXPECT_TRUE(boxes.isEmpty());
        } else {
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_EQ(boxes[0].Text, c.Text);
        }
        EXPECT_EQ(UI.Unused(), 0);
    }
}

TEST_F(TInventoryTest, ACountThatIsNoNumberIsRefusedAndTheDialogStaysOpen) {
    UI.AnswerDialog([](QDialog& d) {
        // "3+" is an unfinished expression. Count clicks OK and returns, and the dialog must still
        // be open at that point.
        Count({{0, u"3+"_qs}})(d);
        EXPECT_TRUE(d.isVisible());
        EXPECT_FALSE(d.result() == QDialog::Accepted);
    });
    // The count was never accepted, so the call returns 1 as after a cancel.
    EXPECT_EQ(Ware->Inventory(), 1);
    ASSERT_EQ(UI.ShownOf(TUIKind::Balloon).size(), 1);
    EXPECT_EQ(UI.ShownOf(TUIKind::Balloon)[0].Caption, u"数据无效"_qs);
    EXPECT_TRUE(CountRows().isEmpty());
}

TEST_F(TInventoryTest, PositionsAreWrittenPerRoomAndAClearedOneStaysEmpty) {
    // Like Count, but the position fields have no toggle. An empty text types nothing after the
    // delete and so leaves the field cleared.
    auto positions = [](QList<std::pair<int, QString>> Texts, const QString& Shot = QString()) {
        return [Texts, Shot](QDialog& d) {
            for (const auto& [index, text] : Texts) {
                auto* frame = d.findChild<TFrmWareAbjustStockPostion*>(u"FrmWareAbjustStockPostion"_qs +
                                                                       QString::number(index));
                ASSERT_TRUE(frame);
                frame->EStockPostion->selectAll();
                QTest::keyClick(frame->EStockPostion, Qt::Key_Delete);
                QTest::keyClicks(frame->EStockPostion, text);
            }
            if (!Shot.isEmpty()) d.grab().save(ShotPath(Shot));
            QTest::mouseClick(d.findChild<QPushButton*>(u"BtOK"_qs), Qt::LeftButton);
        };
    };
    UI.AnswerDialog(positions({{0, u"A-01"_qs}, {2, u"C-9"_qs}}, u"ware-positions.png"_qs));
    RunMenuItem(u"设置仓位(&L)"_qs);
    // Read anew, so the positions come from the stored row and not from the object that wrote
    // them.
    const Ref<TAdvWareElement> saved = Read(Ware->IID());
    EXPECT_EQ(saved->Get_StockPostion(RoomIIDs[0]), u"A-01"_qs);
    EXPECT_EQ(saved->Get_StockPostion(RoomIIDs[2]), u"C-9"_qs);

    // Only room 0 is touched; room 2 must keep C-9 although the positions of all rooms share one
    // XML text.
    UI.AnswerDialog(positions({{0, QString()}}));
    EXPECT_EQ(saved->AbjusetStockPostion(), S_OK);
    const Ref<TAdvWareElement> cleared = Read(Ware->IID());
    EXPECT_EQ(cleared->Get_StockPostion(RoomIIDs[0]), QString());
    // The room's entry stays in the XML with an empty position; it is not removed.
    EXPECT_TRUE(cleared->Detail.StockPostionXml.contains(RoomIIDs[0].ToString()));
    EXPECT_EQ(cleared->Get_StockPostion(RoomIIDs[2]), u"C-9"_qs);
}

// The positions of a ware whose row another user deleted, or whose write the book refuses, after
// the menu read it: the box says so and nothing is taken as written.
TEST_F(TInventoryTest, PositionsOfAWareGoneMeanwhileOrRefusedSayWhyInABox) {
    // Taken now, because the second case deletes the row that the caption comes from.
    const QString caption = Ware->Caption();
    struct TCase {
        QString Sql; // run after the ware was read
        QString Text;
    } const cases[] = {
        {u"create trigger PositionsLocked before update of StockPostionXml on EWare "
         "begin select raise(abort,'仓位已锁定'); end;"_qs,
         u"账套写入失败,设置仓位未完成,未作任何改动\n原因: 写入的数据违反帐套的约束(例如记录重复)"_qs},
        {u"drop trigger PositionsLocked; delete from EWare where SerialCode='W1';"_qs,
         caption + u"在此期间已被更改或删除,设置仓位未完成,已重新读取"_qs},
    };
    // The cases build on each other: the second drops the first one's trigger and deletes the
    // ware, so it must come last. The trigger's abort reaches the user as a broken constraint,
    // without the trigger's own message.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        // A connection of its own, closed at the end of the statement, changes the book as another
        // user would, while Ware keeps what it read in SetUp.
        TSqliteDb(File.FileName, TSqliteDb::TOpenMode::OpenExisting).ExecuteSqliteScript(c.Sql);
        UI.AnswerDialog([&](QDialog& d) {
            auto* frame = d.findChild<TFrmWareAbjustStockPostion*>(u"FrmWareAbjustStockPostion0"_qs);
            ASSERT_TRUE(frame);
            QTest::keyClicks(frame->EStockPostion, u"B-7"_qs);
            QTest::mouseClick(d.findChild<QPushButton*>(u"BtOK"_qs), Qt::LeftButton);
        });
        // Shown is not cleared between the cases, so each one must add exactly one error to those
        // before it.
        const qsizetype shown = UI.ShownOf(TUIKind::Error).size();
        RunMenuItem(u"设置仓位(&L)"_qs);
        EXPECT_EQ(UI.Unused(), 0);
        const auto errors = UI.ShownOf(TUIKind::Error);
        ASSERT_EQ(errors.size(), shown + 1);
        EXPECT_EQ(errors.last().Caption, u"设置仓位中断"_qs);
        EXPECT_EQ(errors.last().Text, c.Text);
    }
    // The ware was the only row, so zero shows that saving its positions did not insert it again.
    EXPECT_EQ(Conn->Value(u"select count(*) from EWare"_qs).ToInt(), 0);
}

} // namespace
