// Stock moves on a real book: posting writes a line's row in and row out together, voiding a
// draft and a posted move, a closed move kept, a deleted ware named by its line; the frame worked
// offscreen: the proposed price, the checks (same rooms, number taken, the source room's stock)
// with the question before posting, and posting a saved draft from its menu held to the same
// stock rule; the lists of moves and of moved lines with their masked columns.
#include "vouchers/Kv.ValidCheck.h"
#include "core/tests/TestShots.h"
#include "vouchers/Vr.MoveWare.EditContext.h"
#include "vouchers/Vr.MoveWare.List.h"
#include "vouchers/tests/TestOrders.h"

#include "Core.UI/uElmentListCombo.h"
#include "core/Velm.ShortCutElement.h"
#include "elements/Sql.DbListItemCollection.h"

#include <QComboBox>
#include <QRegularExpression>
#include <QLabel>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Drives stock moves between two rooms through the voucher classes, the entry frame and the lists,
// and checks the outcome largely with SQL on the book. NewMove builds a move in memory,
// Synchronization writes it, and ReadMove loads a second object from the stored row, on which
// posting and voiding are then run. Status carries the state: -1 is a draft without stock rows, 0
// a posted move, -2 a voided draft and -5 a voided posted move. Tests fill Room with Stock first,
// so that the balances after a move to Target can be worked out.
class TMoveWareTest : public TOrderTestBase {
protected:
    // A member initializer runs after the base is built, so the room is in the book before a test
    // body starts. The frame test relies on it being the second room when it picks index 1.
    TGUID Target = AddRoom(u"二号库"_qs);

    TMoveWareTest() { User->Grant(MoveWareVTypeIID, 0x3F); }

    // A move from Room to Target with its lines; not saved.
    Ref<TMoveWareElement> NewMove(const QString& SN, int Status, const QList<TLine>& Lines) {
        const Ref<TMoveWareElement> v = NewLinesVoucher<TMoveWareElement>(SN, Lines, IMoveWareElement::InterfaceIID);
        // Set before the save because it decides what Synchronization writes: with -1 no stock
        // rows, with 0 the rows in and out of the lines as well.
        v->SetVrStatus(Status);
        v->Detail.FromStoreRoomIID = Room;
        v->Detail.ToStoreRoomIID = Target;
        v->Detail.EmployeeName = u"王五"_qs;
        return v;
    }
    Ref<TAdVMoveWareElement> ReadMove(const TGUID& IID) { return ReadAs<TAdVMoveWareElement>(IID); }
    int Status(const TGUID& IID) {
        return Conn->Value(Format(u"select Status from V_MoveWare where IID=%s;", {G(IID)})).ToInt();
    }
};

TEST_F(TMoveWareTest, PostingThreeLinesWritesEachLinesRowInAndRowOutInOrder) {
    // Each Stock call leaves one row in RWareIn, which is why the count after saving the draft is
    // 3 and not 0.
    Stock(WareA, Room, 5);
    Stock(WareB, Room, 5);
    Stock(WareC, Room, 5);
    const Ref<TMoveWareElement> draft = NewMove(u"DB-1"_qs, -1, {{WareA, 3, 10}, {WareB, 1, 20}, {WareC, 2, 5}});
    ASSERT_EQ(draft->Synchronization(1, nullptr), S_OK);
    EXPECT_EQ(Count(u"RWareIn"_qs), 3) << "a draft moves nothing";
    const Ref<TAdVMoveWareElement> v = ReadMove(draft->IID());
    ASSERT_EQ(v->Post(true), S_OK);

    // The posting batch: the voucher's row, then per line the row in and the row out.
    QStringList tables;
    // Keeps the table names in the order the inserts stand in the batch. The match ignores case
    // but captures the names as written, so the comparison below still depends on their exact
    // spelling.
    QRegularExpressionMatchIterator inserts =
        QRegularExpression(u"insert into (RWare\\w+)"_qs, QRegularExpression::CaseInsensitiveOption)
            .globalMatch(Conn->Batches.last());
    while (inserts.hasNext()) tables << inserts.next().captured(1);
    EXPECT_EQ(tables.join(u','), u"RWareIn,RWareOut,RWareIn,RWareOut,RWareIn,RWareOut"_qs);
    // The part of the filter that both rows of a line share. Each side adds its own room as
    // StoreRoomIID and the opposite room as OrganIID, so the two rows mirror each other.
    const QString common = Format(u"VIID=%s and OrganType=4 and VDiscount=1 and VSN='DB-1' and VTypeIID=%s",
                                  {G(v->IID()), G(MoveWareVTypeIID)});
    EXPECT_EQ(Count(u"RWareIn"_qs, common + Format(u" and StoreRoomIID=%s and OrganIID=%s and CatalogIID=%s",
                                                  {G(Target), G(Room), G(CatalogMoveInIID)})),
              3);
    EXPECT_EQ(Count(u"RWareOut"_qs, common + Format(u" and StoreRoomIID=%s and OrganIID=%s and CatalogIID=%s",
                                                   {G(Room), G(Target), G(CatalogMoveOutIID)})),
              3);
    EXPECT_EQ(StockOf(WareA, Room), Currency(2));
    EXPECT_EQ(StockOf(WareA, Target), Currency(3));
    EXPECT_TRUE(Conn->Value(u"select VSummyXML from RWareOut;"_qs).ToString().contains(u"<MoveWare EmployeeName=\"王五\""_qs));
    EXPECT_EQ(v->Get_ActionMask(), VrCmdInvalid | VrCmdRecheck) << "a posted move cannot be edited";

    const QString page = v->Content();
    EXPECT_TRUE(page.contains(u"一号库</A> -> "_qs, Qt::CaseInsensitive)) << page.toStdString();
    EXPECT_TRUE(page.contains(u"火花塞"_qs));
    const QStringList menu = MenuOf(v.get());
    EXPECT_EQ(menu.mid(menu.size() - 4),
              (QStringList{u"-"_qs, u"配件清单"_qs, u"清单复制(&C)"_qs, u"保存为Excel Xml电子表格(&S)"_qs}));
}

// A posted move written again holds its row in and row out once per line.
TEST_F(TMoveWareTest, APostedMoveWrittenAgainHoldsBothRowsOnce) {
    Stock(WareA, Room, 5);
    const Ref<TMoveWareElement> posted = NewMove(u"DB-2"_qs, 0, {{WareA, 2, 10}});
    ASSERT_EQ(posted->Synchronization(1, nullptr), S_OK);
    const Ref<TAdVMoveWareElement> again = ReadMove(posted->IID());
    ASSERT_TRUE(again);
    // Saves a move that already has its stock rows. If the second write only added rows, the
    // counts would be 2, Room would stand at 5 - 4 = 1 and Target at 4.
    ASSERT_EQ(again->Synchronization(1, nullptr), S_OK);
    EXPECT_EQ(Count(u"RWareIn"_qs, u"VIID="_qs + G(posted->IID())), 1);
    EXPECT_EQ(Count(u"RWareOut"_qs, u"VIID="_qs + G(posted->IID())), 1);
    EXPECT_EQ(StockOf(WareA, Room), Currency(3));
    EXPECT_EQ(StockOf(WareA, Target), Currency(2));
}

TEST_F(TMoveWareTest, VoidingADraftKeepsItsRowsAsTheyWereAndAPostedMoveLosesBothRows) {
    Stock(WareA, Room, 5);
    // Voiding leads to a different status from each starting state, so a voided move still tells
    // whether it had been posted. The name also serves as the voucher number, which keeps the two
    // apart.
    const struct {
        const char* Name;
        int Status;
        int Voided;
    } rows[] = {{"draft", -1, -2}, {"posted", 0, -5}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        const Ref<TMoveWareElement> v = NewMove(QString::fromLatin1(row.Name), row.Status, {{WareA, 2, 10}});
        ASSERT_EQ(v->Synchronization(1, nullptr), S_OK);
        const int moved = row.Status == -1 ? 0 : 1;
        EXPECT_EQ(Count(u"RWareOut"_qs, u"VIID="_qs + G(v->IID())), moved);
        ASSERT_EQ(ReadMove(v->IID())->invalid(true), S_OK);
        EXPECT_EQ(Status(v->IID()), row.Voided);
        EXPECT_EQ(Count(u"RWareIn"_qs, u"VIID="_qs + G(v->IID())), 0);
        EXPECT_EQ(Count(u"RWareOut"_qs, u"VIID="_qs + G(v->IID())), 0);
    }
    EXPECT_EQ(StockOf(WareA, Room), Currency(5));

    // A move in a closed period stays.
    const Ref<TMoveWareElement> closed = NewMove(u"closed"_qs, 0, {{WareA, 1, 10}});
    ASSERT_EQ(closed->Synchronization(1, nullptr), S_OK);
    const TGUID period = CreateRandomGUID();
    Book->Periods[period] = MakeRef<TFakePeriod>(period);
    // The period is written straight into the stored row, under the id just registered in the
    // book's Periods. ReadMove has to come after this update, or the object would not carry the
    // period.
    Run(Format(u"update V_MoveWare set VPeriodIID=%s where IID=%s;", {G(period), G(closed->IID())}));
    QString reason;
    EXPECT_FALSE(ReadMove(closed->IID())->Check_Invalid(reason));
    EXPECT_EQ(reason, u"该单据已经结帐,不能作废"_qs);
}

TEST_F(TMoveWareTest, PostingFromTheMenuIsRefusedForADeletedWareOrAShortSourceRoom) {
    Stock(WareA, Room, 4);
    Stock(WareB, Room, 9);
    // The second case would pass a check made line by line: 4 of the ware are in stock and each
    // line takes 3, but together they need 6. The third has the same shortage and passes by the
    // user's right.
    const struct {
        const char* Name;
        QList<TLine> Lines;
        bool Negative; // the user holds "允许负库存"
        QString Reason;
    } rows[] = {
        {"a deleted ware in line 3", {{WareA, 1, 1}, {WareB, 1, 1}, {WareC, 1, 1}}, false,
         u"第 3 行配件清单无效,无法过账出库"_qs},
        {"two lines of one ware over the stock", {{WareB, 1, 1}, {WareA, 3, 1}, {WareA, 3, 1}}, false,
         u"配件 刹车片 库存不足,无法出库过账"_qs},
        {"the right to negative stock", {{WareA, 3, 1}, {WareA, 3, 1}}, true, QString()},
    };
    // Holds the ids in the order of rows, so index i below finds its expectation; the size also
    // yields the numbers M0, M1 and M2.
    QList<TGUID> moves;
    for (const auto& row : rows) {
        const Ref<TMoveWareElement> v = NewMove(QStringLiteral("M%1").arg(moves.size()), -1, row.Lines);
        ASSERT_EQ(v->Synchronization(1, nullptr), S_OK);
        moves << v->IID();
    }
    // The ware goes only after all the drafts are saved, so the first one was stored with a valid
    // third line and is refused at posting, not at entry.
    Run(Format(u"delete from EWare where IID=%s;", {G(WareC)}));
    for (int i = 0; i < moves.size(); ++i) {
        SCOPED_TRACE(rows[i].Name);
        AllowNegativeStock(rows[i].Negative);
        const Ref<TAdVMoveWareElement> v = ReadMove(moves[i]);
        QString reason;
        EXPECT_EQ(v->Check_Post(reason), rows[i].Reason.isEmpty());
        EXPECT_EQ(reason, rows[i].Reason);
    }
    // Refused, the menu's post leaves the draft a draft.
    AllowNegativeStock(false);
    // moves[1] is the draft with the shortage. The loop ended with the right granted, so without
    // the reset above this post would not be refused.
    ASSERT_NE(ReadMove(moves[1])->Post(true), S_OK);
    EXPECT_EQ(Status(moves[1]), -1);
    EXPECT_EQ(Count(u"RWareOut"_qs), 0);
}

TEST_F(TMoveWareTest, TheFrameProposesTheMovingPriceAndChecksRoomsNumberAndStockBeforeTheQuestion) {
    Stock(WareA, Room, 1, 10);
    Stock(WareA, Room, 2, 10.01);
    Run(Format(u"insert into V_MoveWare(IID,SN,Status,VrDate) values (%s,'DB-9',-1,#2026-12-01#);",
               {G(CreateRandomGUID())}));
    // The handler is only stored here and runs when NewVoucher opens the dialog further down. A
    // failed ASSERT inside it leaves the lambda, not the test, so the code after NewVoucher still
    // runs.
    Ui.AnswerDialog([this](QDialog& d) {
        d.activateWindow();
        // The focus check near the end needs an active window, because QApplication::focusWidget
        // gives null while no window of the application has the focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        auto& f = FrameIn<TFrmMoveWare>(d, u"FrmMoveWare"_qs);
        EXPECT_EQ(f.LbTitle->text(), u"配件调拨单"_qs);
        EXPECT_FALSE(f.EisDraft->isChecked());
        EXPECT_EQ(f.EFromstoreRoom->currentText(), u"一号库"_qs);
        EXPECT_EQ(f.ETostoreRoom->currentText(), u"一号库"_qs) << "a new move opens with the first room twice";
        TypeWareLine(f.DrawGrid1, 1, u"A1"_qs, u"2"_qs, TFrmMoveWare::QuantityColumn);
        TypeWareLine(f.DrawGrid1, 2, u"A1"_qs, u"2"_qs, TFrmMoveWare::QuantityColumn);
        // (10 + 2 x 10.01) / 3 = 10.00667, proposed as 10.01.
        EXPECT_EQ(f.WareSet->GetSum(), Currency::FromDouble(40.04));

        // The steps build on each other, as each Set leaves the earlier corrections in place. The
        // first click stops at the equal rooms, the second passes them and stops at the number,
        // the third passes both and stops at the stock, where 2 + 2 = 4 pieces are asked of 3.
        const struct {
            const char* Name;
            std::function<void()> Set;
            QString Balloon;
        } steps[] = {
            {"same rooms", [] {}, u"数据无效|源库房和目标库房不能相同,请重新选择库房"_qs},
            {"number of a draft", [&] { f.ETostoreRoom->setCurrentIndex(1); f.ESN->setText(u"DB-9"_qs); },
             u"数据无效|[单据编号]不能为重复。"_qs},
            {"two lines of one ware over the stock", [&] { f.ESN->setText(u"DB-10"_qs); },
             u"数据无效|无权限负库存出库"_qs},
        };
        for (const auto& step : steps) {
            SCOPED_TRACE(step.Name);
            step.Set();
            ClickOk(d);
            EXPECT_EQ(TakeBalloons(Ui), QStringList{step.Balloon});
        }
        // The stock balloon points at the line's quantity.
        const Ref<IRow> line = Supports<IRow>(f.WareSet->Get_Elements()->Get(0));
        // Grid columns count one higher than the columns of the row object, hence the minus one.
        EXPECT_EQ(line->Get_ColumnCaption(TFrmMoveWare::QuantityColumn - 1), u"数量"_qs);
        try {
            TKvValidCheck::CheckOut_NegativeStorage(f.DrawGrid1, Room, f.AccountBook->Get_SqlDataConn().get(),
                                                    TFrmMoveWare::QuantityColumn);
            ADD_FAILURE() << "no refusal";
        } catch (const EPtValidException& e) {
            // Row 1 is the first ware line. QRect::bottomRight is the last pixel inside the cell,
            // so one is added to reach the corner before mapping, and the expected point lies two
            // pixels back from there.
            const QRect cell = f.DrawGrid1->CellRect(TFrmMoveWare::QuantityColumn, 1);
            EXPECT_EQ(e.pt, f.DrawGrid1->mapToGlobal(f.DrawGrid1->ClientToWidget(cell.bottomRight() + QPoint(1, 1))) -
                                QPoint(2, 2));
        }
        EXPECT_TRUE(Ui.ShownOf(TUIKind::OkCancel).isEmpty()) << "no question before the checks pass";

        // With 1 in the second line the two lines need exactly the 3 in stock, which is allowed.
        TypeCell(f.DrawGrid1, TFrmMoveWare::QuantityColumn, 2, u"1"_qs);
        f.EEmployee_Name->setEditText(u"王五"_qs);
        d.grab().save(ShotPath(u"move_frame.png"_qs));
        Ui.AnswerQuestion(false);
        ClickOk(d);
        EXPECT_TRUE(d.isVisible()) << "Cancel on the question keeps the dialog";
        EXPECT_EQ(QApplication::focusWidget(), f.EisDraft);
        ASSERT_EQ(Ui.ShownOf(TUIKind::OkCancel).size(), 1);
        EXPECT_EQ(Ui.ShownOf(TUIKind::OkCancel)[0].Caption, u"调拨录入"_qs);
        EXPECT_TRUE(Ui.ShownOf(TUIKind::OkCancel)[0].Text.startsWith(u"确认过账调拨单。"_qs));
        Ui.AnswerQuestion(true);
        ContinueAppending(d, false);
        ClickOk(d);
        EXPECT_FALSE(d.isVisible());
    });
    const Ref<TMoveWareConvert> convert = MakeRef<TMoveWareConvert>();
    convert->Set_AccountBook(Book.get());
    const Ref<IInterface> saved = convert->NewVoucher();
    ASSERT_TRUE(saved);
    EXPECT_EQ(StockOf(WareA, Room), Currency(0));
    EXPECT_EQ(StockOf(WareA, Target), Currency(3));
    EXPECT_EQ(Count(u"V_MoveWare"_qs, Format(u"Status=0 and SN='DB-10' and EmployeeName='王五' and ToStoreRoomIID=%s",
                                            {G(Target)})),
              1);
}

TEST_F(TMoveWareTest, TheMovedLinesListNamesBothRoomsAndMasksThePricesWithoutTheRights) {
    Book->BusinessDate = Now();
    Stock(WareA, Room, 5, 8);
    const Ref<TMoveWareElement> v = NewMove(u"DB-3"_qs, 0, {{WareA, 2, 8}});
    v->PremDetail.VrDate = Book->BusinessDate;
    ASSERT_EQ(v->Synchronization(1, nullptr), S_OK);

    const Ref<TMWareManager> manager = MakeRef<TMWareManager>();
    manager->Set_AccountBook(Book.get());
    ASSERT_EQ(manager->Refresh(), S_OK);
    Ref<IInterfaceList> lists = manager->GetElements();
    ASSERT_EQ(lists->Count(), 7) << "today, week, month, last month, year, the year chooser, all";
    {
        // After a settlement: the lines not yet settled, then the settled period, before the rest.
        class TJune : public TFakePeriod {
        public:
            TJune() : TFakePeriod(CreateRandomGUID()) {}
            QString Get_YMCaption() override { return u"2015年6月"_qs; }
        };
        // A current period switches the manager to another set of lists at its next refresh. It is
        // cleared again at the end of the block, so the rest runs without a settlement.
        Book->CurrentPeriod = MakeRef<TJune>();
        ASSERT_EQ(manager->Refresh(), S_OK);
        const Ref<IInterfaceList> byPeriod = manager->GetElements();
        ASSERT_EQ(byPeriod->Count(), 5) << "open lines, June, year, the year chooser, all";
        EXPECT_TRUE(Supports<IElement>(byPeriod->Get(0))->Caption().startsWith(u"本期待结"_qs));
        EXPECT_TRUE(Supports<IElement>(byPeriod->Get(1))->Caption().startsWith(u"2015年6月"_qs));
        Book->CurrentPeriod = nullptr;
        ASSERT_EQ(manager->Refresh(), S_OK);
    }
    auto* all = dynamic_cast<TDBSyncList*>(lists->Get(6).get());
    ASSERT_TRUE(all);
    ASSERT_EQ(all->Refresh(), S_OK);
    // Three stock rows exist by now: the receipt from Stock, the move's row in and its row out.
    // The list must leave out the receipt and the row out.
    ASSERT_EQ(all->GetElements()->Count(), 1) << "only the row in of the line";
    const Ref<TMoveWareOneRow> line = Ref<TMoveWareOneRow>(dynamic_cast<TMoveWareOneRow*>(all->GetElements()->Get(0).get()));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->Values(11).ToString(), u"一号库"_qs);
    EXPECT_EQ(line->Values(12).ToString(), u"二号库"_qs);
    EXPECT_EQ(line->Values(16).ToString(), QString()) << "open period";
    EXPECT_EQ(line->ComeFrom(), FormatVoucherPath({v->IID(), MoveWareVTypeIID}));
    EXPECT_EQ(line->GetSum(), Currency(16));

    // Each restricted case clears one bit of 0x3F: 0x37 lacks 0x08 and loses columns 9 and 10,
    // 0x3B lacks 0x04 and loses 7 and 8.
    const struct {
        const char* Name;
        int Rights; // of the purchase-price item
        QList<int> Masked;
    } rows[] = {{"all rights", 0x3F, {}}, {"no transfer price", 0x37, {9, 10}}, {"no period cost", 0x3B, {7, 8}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        // The same line object is asked again after each grant, so the rights have to be looked up
        // at the call and not kept from when the list was filled. A grant also replaces the former
        // one, or the second case would still have every bit.
        User->Grant(TInPriceAuthorityElement::ClassIID, row.Rights);
        for (int c = 7; c <= 10; ++c) {
            const bool masked = row.Masked.contains(c);
            EXPECT_EQ(line->ColumnStyle(c) == ecsMasked, masked) << c;
            EXPECT_EQ(line->Values(c).ToString().isEmpty(), masked) << c;
        }
    }
    // The two managers' bars link each other, once both are known to the book as at start-up.
    RegisterMoveWareKind();
    const Ref<TMoveWareManager> moves = MakeRef<TMoveWareManager>();
    moves->Set_AccountBook(Book.get());
    Book->Paths[MoveLinesManagerIID.ToString()] = Ref<IInterface>(static_cast<IViewElement2*>(manager.get()));
    Book->Paths[MoveWareVTypeIID.ToString()] = Ref<IInterface>(static_cast<IViewElement2*>(moves.get()));
    // Both bars show the same two entries in the same order. Only the entry leading to the other
    // manager is followed: 1 from the moves, 0 from the lines.
    for (const auto& [from, to, link] :
         {std::tuple<IViewElement2*, IViewElement2*, int>{moves.get(), manager.get(), 1}, {manager.get(), moves.get(), 0}}) {
        const Ref<IInterfaceList> bar = MakeRef<TInterfaceList>();
        from->Init_NavBars(bar.get());
        ASSERT_EQ(bar->Count(), 2);
        EXPECT_EQ(Supports<IElement>(bar->Get(0))->Caption(), u"调拨单"_qs);
        EXPECT_EQ(Supports<IElement>(bar->Get(1))->Caption(), u"配件清单"_qs);
        const Ref<IShortCutElement> shortcut = Supports<IShortCutElement>(bar->Get(link));
        ASSERT_TRUE(shortcut);
        EXPECT_EQ(Supports<IViewElement2>(shortcut->QueryLinkElement()).get(), to);
    }
    // The move list shows the rooms, the unsettled period and the cost columns to everyone.
    const Ref<TAdVMoveWareElement> row = ReadMove(v->IID());
    EXPECT_EQ(row->VrInfValues(1).ToString(), u"一号库"_qs);
    EXPECT_EQ(row->VrInfValues(10).ToString(), u"待结帐"_qs);
    // The last grant above still lacks the period cost right, yet this column stays an unmasked
    // sum.
    EXPECT_EQ(row->VrInfColumnsStyle(5), ecsCurrency | ecsSum);
    EXPECT_EQ(row->SearchValues(1).ToString(), u"一号库->二号库"_qs);
}

} // namespace
