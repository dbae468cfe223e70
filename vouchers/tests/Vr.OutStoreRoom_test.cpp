// The out-store voucher on a real book: what saving a draft, posting and voiding leave in the
// tables and in the stock, the stock refusal with and without "允许负库存" (lines of one ware
// added up), the cost asked once, the list, search and analysis rows with their masked
// columns, the hold options, the page's settlement button and the navigation bars.
#include "vouchers/Vr.InStoreRoom.List.h"
#include "vouchers/Vr.OutStoreRoom.List.h"
#include "vouchers/tests/TestOutStore.h"

#include "core/Velm.ShortCutElement.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Runs out-store vouchers against a real book that starts every test with two wares, one customer
// and two store rooms, put in by the member initializers because gtest builds a new fixture per
// test. A test usually enters stock, builds a voucher in memory, writes it with Synchronization
// and reads it back as a new object, so that posting, voiding and display work from what the
// tables hold. Status carries the state: -1 is a draft, 0 posted, -5 voided. StockOf and the rows
// of RWareOut then show whether the stock agrees with the voucher. The bar tests also register
// kinds in KvAccountBookSlots and take them out again themselves.
class TOutStoreRoomTest : public TOutStoreTestBase {
protected:
    TGUID WareA = AddWare(u"A1"_qs, u"刹车片"_qs, 10);
    TGUID WareB = AddWare(u"B1"_qs, u"机油滤清器"_qs, 20);
    TGUID Cust = AddCust(u"长沙车行"_qs, u"0731-5555"_qs);
    TGUID Room = AddRoom(u"一号库"_qs);
    TGUID Other = AddRoom(u"二号库"_qs);

    // Finds the stock row by voucher and ware, so it suits vouchers that hold the ware on one
    // line; two lines of one ware make two rows, and one value could not tell them apart.
    Variant Out(const QString& Field, const TGUID& Voucher, const TGUID& Ware) {
        return Conn->Value(
            Format(u"select %s from RWareOut where VIID=%s and WareIID=%s;", {Field, G(Voucher), G(Ware)}));
    }
    // The text joins the bar's parts with "|" and puts links in brackets, as in "出库|[现结]". Pass
    // Out to get the elements behind the text as well; inside this function that name hides the
    // method Out above.
    static QString Bar(IViewElement2* Element, Ref<IInterfaceList>* Out = nullptr) {
        return NavBarText(Element, Out);
    }
};

TEST_F(TOutStoreRoomTest, ADraftWritesNoStockAndPostingItWritesOneStockOutRowPerLine) {
    Stock(WareA, Room, 10);
    Stock(WareB, Room, 10);
    // Saved as a draft first: 2 of A at 12.5 and 3 of B at 20, 85 in all. The amount is left as
    // the lines give it, which is why the stock rows later carry a discount of 1.
    const Ref<TOutStoreRoomElement> v =
        NewOutVoucher(u"202612-001"_qs, -1, {{WareA, 2, 12.5}, {WareB, 3, 20}}, Cust, Room);
    v->Detail.EmployeeName = u"王五"_qs;
    v->Detail.CatalogIID = CatalogCreditSaleIID;
    ASSERT_EQ(v->Synchronization(1, nullptr), S_OK);
    const TGUID iid = v->IID();
    EXPECT_EQ(Count(u"V_OutStoreRoom"_qs, u"Status=-1 and IID="_qs + G(iid)), 1);
    EXPECT_EQ(Count(u"RWareOut"_qs), 0);
    EXPECT_EQ(StockOf(WareA, Room), Currency(10));

    // Posting goes through a second object filled from the tables, so a field that the draft's
    // save had lost would be missing from the stock rows below.
    const Ref<TAdVOutStoreRoomElement> read = ReadOut(iid);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Detail.Cust_IID, Cust);
    ASSERT_EQ(read->Post(true), S_OK);
    EXPECT_EQ(read->GetVrStatus(), 0);
    EXPECT_EQ(Count(u"V_OutStoreRoom"_qs, u"Status=0 and IID="_qs + G(iid)), 1);
    EXPECT_EQ(Count(u"RWareOut"_qs), 2);
    // Both rows repeat the voucher's customer, store room, catalog, number and type, so the stock
    // rows can be filtered without joining the voucher. The customer stands in OrganIID with
    // OrganType 0.
    EXPECT_EQ(Count(u"RWareOut"_qs,
                    Format(u"VIID=%s and OrganType=0 and OrganIID=%s and StoreRoomIID=%s and CatalogIID=%s and "
                           u"VDiscount=1 and VSN='202612-001' and VTypeIID=%s",
                           {G(iid), G(Cust), G(Room), G(CatalogCreditSaleIID), G(OutStoreRoomVTypeIID)})),
              2);
    EXPECT_EQ(Out(u"Amount"_qs, iid, WareA).ToDouble(), 2.0);
    EXPECT_EQ(Out(u"PerPrice"_qs, iid, WareA).ToDouble(), 12.5);
    // Fields without a column of their own in this check, such as the employee, travel in the
    // row's summary XML.
    EXPECT_TRUE(Out(u"VSummyXML"_qs, iid, WareB).ToString().contains(u"<OutStoreRoom EmployeeName=\"王五\""_qs));
    EXPECT_EQ(Count(u"RWareIn"_qs, u"VIID="_qs + G(iid)), 0);
    // 10 - 2 = 8 for A and 10 - 3 = 7 for B: the rows hold positive amounts in RWareOut, and the
    // stock is what came in less what went out.
    EXPECT_EQ(StockOf(WareA, Room), Currency(8));
    EXPECT_EQ(StockOf(WareB, Room), Currency(7));
    // The posted object itself must stop offering the post command, without being read again.
    EXPECT_EQ(read->Get_ActionMask() & VrCmdPost, 0);
}

// A posted voucher written again (its save repeated after an answer was lost, or the clerk's
// save over another user's post) holds one stock row per line of what was written last; a
// draft written over a post holds none: the stock follows the voucher as stored.
TEST_F(TOutStoreRoomTest, AVoucherWrittenAgainHoldsTheStockRowsOfItsLastWriteOnce) {
    Stock(WareA, Room, 10);
    Stock(WareB, Room, 10);
    const struct {
        const char* Name;
        int Status;
        int Rows;
        Currency StockA;
    } cases[] = {{"posted again with a line more", 0, 2, Currency(7)}, {"saved as a draft", -1, 0, Currency(10)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const Ref<TOutStoreRoomElement> posted = NewOutVoucher(QString::fromLatin1(c.Name), 0, {{WareA, 3, 12.5}}, Cust, Room);
        ASSERT_EQ(posted->Synchronization(1, nullptr), S_OK);
        // This needs the table empty of earlier cases: 10 - 3 = 7. It is an ASSERT because the
        // figures after the second write mean nothing if the first one did not take 3.
        ASSERT_EQ(StockOf(WareA, Room), Currency(7));
        // This voucher is never saved. It serves to build the XML of the two lines, which is then
        // put into the voucher read back, so the second write keeps the IID of the first.
        const Ref<TOutStoreRoomElement> lines = NewOutVoucher(QString(), 0, {{WareA, 3, 12.5}, {WareB, 1, 20}});
        const Ref<TAdVOutStoreRoomElement> again = ReadOut(posted->IID());
        ASSERT_TRUE(again);
        again->Detail.WareSetXML = lines->Detail.WareSetXML;
        again->SetVrStatus(c.Status);
        ASSERT_EQ(again->Synchronization(1, nullptr), S_OK);
        EXPECT_EQ(Count(u"V_OutStoreRoom"_qs, u"IID="_qs + G(posted->IID())), 1);
        // Adding rows without removing the old ones would leave 3 here for the first case (1 + 2)
        // and 1 for the draft, instead of 2 and 0.
        EXPECT_EQ(Count(u"RWareOut"_qs, u"VIID="_qs + G(posted->IID())), c.Rows);
        EXPECT_EQ(StockOf(WareA, Room), c.StockA);
        // The line of B exists in the second write alone, so it takes 10 - 1 = 9 when posted and
        // nothing when the voucher ends as a draft.
        EXPECT_EQ(StockOf(WareB, Room), c.Rows ? Currency(9) : Currency(10));
        // Without this the first case's rows would still count in the second, and A would start at
        // 10 - 3 - 3 = 4 instead of 7.
        Run(u"delete from RWareOut;"_qs);
    }
}

TEST_F(TOutStoreRoomTest, AnAdjustedAmountTravelsInTheStockRowsDiscountNotInTheirPrice) {
    Stock(WareA, Room, 10);
    const Ref<TOutStoreRoomElement> v = NewOutVoucher(u"1"_qs, 0, {{WareA, 2, 50}}, Cust, Room);
    // Set after the lines and before the save: the lines give 2 x 50 = 100, the clerk asks 95, and
    // 95 / 100 is the 0.95 expected in VDiscount. The price stays 50, so price times discount
    // gives back what was charged.
    v->Detail.WareAmount = Currency(95);
    ASSERT_EQ(v->Synchronization(1, nullptr), S_OK);
    EXPECT_EQ(Out(u"VDiscount"_qs, v->IID(), WareA).ToDouble(), 0.95);
    EXPECT_EQ(Out(u"PerPrice"_qs, v->IID(), WareA).ToDouble(), 50.0);
    // The same division for an amount passed in: 90 / 100 = 0.9. The voucher's own 95 plays no
    // part.
    EXPECT_FLOAT_EQ(v->Get_MDisCount(Currency(90)), 0.9f);
}

// The stock rule: what a posting of the lines does against the stock, with and without the
// right "允许负库存". Lines of one ware are added up.
TEST_F(TOutStoreRoomTest, TheStockRefusalTable) {
    // The amounts are summed per ware before they are compared with the stock, and just enough is
    // enough. Two lines of 3 against 4 fail as 6 > 4 though either line alone would fit; 3 and -2
    // against 1 pass as their sum is 1, though the first line alone would not. With several wares
    // the refusal names the one that is short: A needs 1 + 1 = 2 of 5, B needs 2 of 1.
    const struct {
        const char* Name;
        double StockA, StockB;
        QList<TLine> Lines;
        bool Right;
        QString Refusal; // empty: posts
    } cases[] = {
        {"one unit more than the stock", 3, 0, {{WareA, 4, 1}}, false, u"配件 刹车片 库存不足,无法出库过账"_qs},
        {"5 against 3", 3, 0, {{WareA, 5, 1}}, false, u"配件 刹车片 库存不足,无法出库过账"_qs},
        {"5 against 3 with the right", 3, 0, {{WareA, 5, 1}}, true, {}},
        {"all of the stock", 3, 0, {{WareA, 3, 1}}, false, {}},
        {"two lines of 3 against 4", 4, 0, {{WareA, 3, 1}, {WareA, 3, 1}}, false,
         u"配件 刹车片 库存不足,无法出库过账"_qs},
        {"two lines of 3 against 4 with the right", 4, 0, {{WareA, 3, 1}, {WareA, 3, 1}}, true, {}},
        {"two lines of 3 against 6", 6, 0, {{WareA, 3, 1}, {WareA, 3, 1}}, false, {}},
        {"the second ware short", 5, 1, {{WareA, 1, 1}, {WareB, 2, 1}, {WareA, 1, 1}}, false,
         u"配件 机油滤清器 库存不足,无法出库过账"_qs},
        {"a red line and a line with price 0", 0, 5, {{WareA, -2, 1}, {WareB, 1, 0}}, false, {}},
        {"a red line making room for the next", 1, 0, {{WareA, 3, 1}, {WareA, -2, 1}}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The cases share one database, so stock and vouchers of the case before must go, or the
        // sums and the counts over whole tables below would be off.
        for (const char16_t* table : {u"RWareIn", u"RWareOut", u"V_OutStoreRoom"})
            Run(u"delete from "_qs + QString::fromUtf16(table) + u";"_qs);
        if (c.StockA) Stock(WareA, Room, c.StockA);
        if (c.StockB) Stock(WareB, Room, c.StockB);
        Stock(WareA, Other, 100); // stock elsewhere does not count
        // Set in both directions for every case, so that a case with the right does not leave it
        // on for the next.
        AllowNegativeStock(c.Right);
        const Ref<TOutStoreRoomElement> v = NewOutVoucher(u"1"_qs, -1, c.Lines, Cust, Room);
        ASSERT_EQ(v->Synchronization(1, nullptr), S_OK);
        const Ref<TAdVOutStoreRoomElement> read = ReadOut(v->IID());
        QString reason;
        // Check_Post is asked first because it hands back the reason. Post below must come to the
        // same answer, and on success the reason stays empty.
        EXPECT_EQ(read->Check_Post(reason), c.Refusal.isEmpty());
        EXPECT_EQ(reason, c.Refusal);
        TScriptedUIService ui;
        EXPECT_EQ(read->Post(true), c.Refusal.isEmpty() ? S_OK : E_FAIL);
        // The stock check adds lines up, the writing does not: two lines of one ware still give
        // two rows. A refusal leaves no row at all, not even for the wares that were in stock.
        EXPECT_EQ(Count(u"RWareOut"_qs), c.Refusal.isEmpty() ? int(c.Lines.size()) : 0);
        // A refused voucher is still a draft in the table, so it can be corrected and posted
        // later.
        EXPECT_EQ(Count(u"V_OutStoreRoom"_qs, u"Status=-1"_qs), c.Refusal.isEmpty() ? 0 : 1);
    }
    // With the right the stock goes negative.
    Run(u"delete from RWareIn;"_qs);
    Run(u"delete from RWareOut;"_qs);
    Stock(WareA, Room, 3);
    AllowNegativeStock(true);
    // Here the voucher is saved directly with status 0 instead of going through Post, and the save
    // writes the stock rows just the same: 3 - 5 = -2.
    const Ref<TOutStoreRoomElement> v = NewOutVoucher(u"2"_qs, 0, {{WareA, 5, 1}}, Cust, Room);
    ASSERT_EQ(v->Synchronization(1, nullptr), S_OK);
    EXPECT_EQ(StockOf(WareA, Room), Currency(-2));
}

TEST_F(TOutStoreRoomTest, ALineWhoseWareWasDeletedBlocksPostingWithItsNumber) {
    Stock(WareA, Room, 10);
    const Ref<TOutStoreRoomElement> v = NewOutVoucher(u"1"_qs, -1, {{WareA, 1, 1}, {WareB, 1, 1}}, Cust, Room);
    ASSERT_EQ(v->Synchronization(1, nullptr), S_OK);
    // The ware goes after the draft was saved, so the check must look at the wares as they are
    // when posting. B has no stock either, yet the reason given is the invalid line and not a
    // shortage. Lines are counted from 1 in the message, hence 2 for B.
    Run(u"delete from EWare where IID="_qs + G(WareB) + u";"_qs);
    QString reason;
    EXPECT_FALSE(ReadOut(v->IID())->Check_Post(reason));
    EXPECT_EQ(reason, u"第 2 行配件清单无效,无法过账出库"_qs);
}

TEST_F(TOutStoreRoomTest, VoidingRemovesThePostedStockOutRowsAndAStandingSettlementRefusesIt) {
    Stock(WareA, Room, 10);
    const Ref<TOutStoreRoomElement> posted = NewOutVoucher(u"1"_qs, 0, {{WareA, 4, 1}}, Cust, Room);
    ASSERT_EQ(posted->Synchronization(1, nullptr), S_OK);
    EXPECT_EQ(StockOf(WareA, Room), Currency(6));
    // The draft took no stock, so voiding it has nothing to give back. It is here to show that it
    // still ends with status -5.
    const Ref<TOutStoreRoomElement> draft = NewOutVoucher(u"2"_qs, -1, {{WareA, 1, 1}}, Cust, Room);
    ASSERT_EQ(draft->Synchronization(1, nullptr), S_OK);

    ASSERT_EQ(ReadOut(posted->IID())->invalid(true), S_OK);
    EXPECT_EQ(Count(u"V_OutStoreRoom"_qs, u"Status=-5 and IID="_qs + G(posted->IID())), 1);
    // The table is counted without a filter, since the draft never had rows: the 4 units of the
    // posted voucher are back and the stock returns from 6 to 10.
    EXPECT_EQ(Count(u"RWareOut"_qs), 0);
    EXPECT_EQ(StockOf(WareA, Room), Currency(10));
    EXPECT_EQ(Count(u"LInValidLog"_qs, u"VIID="_qs + G(posted->IID())), 1);
    ASSERT_EQ(ReadOut(draft->IID())->invalid(true), S_OK);
    EXPECT_EQ(Count(u"V_OutStoreRoom"_qs, u"Status=-5"_qs), 2);

    const Ref<TOutStoreRoomElement> settled = NewOutVoucher(u"3"_qs, 0, {{WareA, 1, 1}}, Cust, Room);
    // The check reads FirstReceived from the object, so this voucher needs no save. Any later
    // change to where the settlement is kept has to keep this field filled, or a settled voucher
    // could be voided.
    settled->Detail.FirstReceived = Currency(1);
    QString reason;
    EXPECT_FALSE(settled->Check_Invalid(reason));
    EXPECT_EQ(reason, u"该单据已经现结,建议先弃结"_qs);
    // With the received amount back at zero the same object may be voided. Just the result is
    // looked at, because reason still holds the text of the refusal above.
    settled->Detail.FirstReceived = Currency();
    EXPECT_TRUE(settled->Check_Invalid(reason));
}

TEST_F(TOutStoreRoomTest, HoldBitsKeepStoreRoomCatalogAndEmployeeButNeverTheCustomer) {
    const Ref<TOutStoreRoomElement> v = NewOutVoucher(u"1"_qs, 0, {{WareA, 1, 1}}, Cust, Room);
    v->Detail.EmployeeName = u"王五"_qs;
    v->Detail.CatalogIID = CatalogRepairUseIID;
    // The bits follow the order of the hold menu below, from 1 for the number: 4 is the store
    // room, 8 the catalog, 16 the employee. 4 | 8 leaves out 16, so the employee is cleared, and
    // the lines go as well.
    v->ClearByHold(4 | 8);
    EXPECT_EQ(v->Detail.StoreRoomIID, Room);
    EXPECT_EQ(v->Detail.CatalogIID, CatalogRepairUseIID);
    EXPECT_EQ(v->Detail.Cust_IID, GUID_NULL);
    EXPECT_TRUE(v->Detail.WareSetXML.isEmpty());
    EXPECT_TRUE(v->Detail.EmployeeName.isEmpty());
    // Both were cleared by the call above and are entered again, so that the next call has
    // something to keep or clear.
    v->Detail.EmployeeName = u"王五"_qs;
    v->Detail.Cust_IID = Cust;
    // 31 sets all five bits (1 + 2 + 4 + 8 + 16). The employee now stays, but no bit stands for
    // the customer, who is cleared even so.
    v->ClearByHold(31);
    EXPECT_EQ(v->Detail.EmployeeName, u"王五"_qs);
    EXPECT_EQ(v->Detail.Cust_IID, GUID_NULL);

    THoldMenu menu;
    ASSERT_TRUE(v->Init_HoldMenu(menu));
    EXPECT_EQ(menu.Captions(), (QStringList{u"自动编号"_qs, u"保持日期"_qs, u"保持库房"_qs, u"保持出库方式"_qs,
                                            u"保持经办人"_qs}));
    // 15 = 1 + 2 + 4 + 8: the first four entries start ticked and the employee does not.
    EXPECT_EQ(menu.CheckedMask(), 15);
}

TEST_F(TOutStoreRoomTest, TheCostIsAskedOnceAndTheCostColumnsAreMaskedWithoutTheRight) {
    // Moving average purchase cost 8 for A (two received at 6 and 10), 20 for B.
    Stock(WareA, Room, 1, 6);
    Stock(WareA, Room, 1, 10);
    Stock(WareB, Room, 5, 20);
    const Ref<TOutStoreRoomElement> v = NewOutVoucher(u"202612-003"_qs, 0, {{WareA, 2, 15}, {WareB, 1, 30}}, Cust, Room);
    v->Detail.EmployeeName = u"王五"_qs;
    // The lines sum to 2 x 15 + 30 = 60. Charging 55 makes sure that the profit is taken from the
    // amount and not from the lines.
    v->Detail.WareAmount = Currency(55);
    ASSERT_EQ(v->Synchronization(1, nullptr), S_OK);
    const Ref<TAdVOutStoreRoomElement> row = ReadOut(v->IID());
    // Reset after the read, so the count at the end covers nothing but the columns and values
    // asked below.
    Book->CostQueries = 0;
    AllowCost(true);
    ASSERT_EQ(row->ColumnCount(), 26);
    EXPECT_EQ(row->Columns(10), u"配件成本 "_qs);
    // 2 x 8 + 1 x 20 = 36. The next two columns follow from it: 55 - 36 = 19 of profit, and 55 /
    // 36 - 1, about 0.53, as its ratio to the cost.
    EXPECT_EQ(row->Values(10).ToCurrency(), Currency(36));
    EXPECT_EQ(row->Values(11).ToCurrency(), Currency(19));
    EXPECT_NEAR(row->Values(12).ToDouble(), 55.0 / 36.0 - 1, 1e-9);
    EXPECT_EQ(row->ColumnStyle(10), 0x24000000u);
    EXPECT_EQ(row->ColumnStyle(12), 0x40002000u);
    // The analysis values have their own numbering: 1 is the cost and 2 the profit, which the list
    // shows in columns 10 and 11.
    EXPECT_EQ(row->Get_Value(1).ToCurrency(), Currency(36));
    EXPECT_EQ(row->Get_FloatValue(2), 19.0);
    EXPECT_EQ(Book->CostQueries, 1) << "one memoised cost serves every column and value";

    // The same row, with its cost already fetched, must now hide it. So the right has to be looked
    // up at every display, not when the cost is stored.
    AllowCost(false);
    for (int c : {10, 11, 12}) {
        EXPECT_TRUE(row->Values(c).ToString().isEmpty()) << c;
        EXPECT_EQ(row->ColumnStyle(c), 0x02040000u) << c;
    }
    EXPECT_EQ(row->Values(6).ToCurrency(), Currency(55)) << "the amount stays visible";

    // Cost 0 and amount 0 give "DIV0".
    const Ref<TOutStoreRoomElement> free = NewOutVoucher(u"4"_qs, -1, {}, Cust, Room);
    AllowCost(true);
    EXPECT_EQ(free->Values(12).ToString(), u"DIV0"_qs);
    EXPECT_EQ(free->Values(9).ToString(), u"DIV0"_qs);
}

TEST_F(TOutStoreRoomTest, ListSearchAndAnalysisRowsShowTheVoucher) {
    const Ref<TOutStoreRoomElement> v = NewOutVoucher(u"202612-005"_qs, -1, {{WareA, 2, 50}}, Cust, Room);
    // The lines give 2 x 50 = 100. The 20 given away appear in column 8, and column 9 sets them
    // against the amount charged, not the lines' sum: 20 / 80 = 0.25.
    v->Detail.WareAmount = Currency(80);
    v->Detail.EmployeeName = u"王五"_qs;
    v->Detail.CatalogIID = CatalogCreditSaleIID;
    ASSERT_EQ(v->Synchronization(1, nullptr), S_OK);
    const Ref<TAdVOutStoreRoomElement> row = ReadOut(v->IID());
    EXPECT_EQ(row->Values(0).ToString(), u"202612-005"_qs);
    EXPECT_EQ(row->Values(1).ToString(), u"一号库"_qs);
    EXPECT_EQ(row->Values(2).ToString(), u"长沙车行"_qs);
    EXPECT_EQ(row->Values(3).ToString(), u"0731-5555"_qs);
    EXPECT_EQ(row->Values(5).ToString(), u"挂账销售"_qs);
    EXPECT_EQ(row->Values(8).ToCurrency(), Currency(20));
    EXPECT_NEAR(row->Values(9).ToDouble(), 0.25, 1e-9);
    EXPECT_EQ(row->Values(13).ToCurrency(), Currency(2));
    EXPECT_EQ(row->Values(17).ToString(), u"王五"_qs);
    EXPECT_EQ(row->Values(19).ToString(), u"待结帐"_qs);
    EXPECT_EQ(row->ColumnsPriority(3), -1);
    EXPECT_EQ(row->ColumnsPriority(5), 0);
    EXPECT_EQ(row->ColumnStyle(2), 0x10000001u);
    EXPECT_EQ(row->ColumnStyle(17), 0x10000100u);
    EXPECT_EQ(row->RichValue(5).ToString(), u"经办人"_qs);
    EXPECT_EQ(row->RichValue(0).ToString(), u"单据编号"_qs);
    // Search columns are numbered apart from the list's: the customer is 1 here and 2 in Values.
    EXPECT_EQ(row->SearchValues(1).ToString(), u"长沙车行"_qs);
    EXPECT_EQ(row->SearchValues(3).ToString(), row->Detail.WareSetSummary);
    EXPECT_EQ(row->SearchValues(4).ToCurrency(), Currency(80));

    // The analysis keys and values.
    const Ref<IPivotValueRow> pivot = Supports<IPivotValueRow>(static_cast<IVoucherElement*>(row.get()));
    ASSERT_TRUE(pivot);
    EXPECT_EQ(pivot->Get_KeyCount(), 4);
    EXPECT_EQ(pivot->Get_KeyValue(0), u"挂账销售"_qs);
    EXPECT_EQ(pivot->Get_KeyValue(1), u"一号库"_qs);
    EXPECT_EQ(pivot->Get_KeyValue(2), u"王五"_qs);
    EXPECT_EQ(pivot->Get_KeyLabel(3), u"客户"_qs);
    EXPECT_EQ(pivot->Get_KeyValue(3), u"长沙车行"_qs);
    EXPECT_EQ(pivot->Get_ValueCount(), 5);
    EXPECT_EQ(pivot->Get_ValueCaption(4), u"调价"_qs);
    // 80 - 100 = -20: the analysis shows the adjustment with the opposite sign to list column 8.
    EXPECT_EQ(pivot->Get_FloatValue(4), -20.0);
    // Value 3 is a ratio, which cannot be added up over vouchers; asked as a value it gives its
    // caption. Index 7 lies past the five values and gives 0 instead of failing.
    EXPECT_EQ(pivot->Get_Value(3).ToString(), u"毛利率"_qs);
    EXPECT_EQ(pivot->Get_FloatValue(3), 0.0);
    EXPECT_EQ(pivot->Get_FloatValue(7), 0.0);

    // The voucher keeps the IID of a customer that is gone. Name, phone and analysis key then come
    // back empty, and reading the voucher still works.
    Run(u"delete from ECust;"_qs);
    const Ref<TAdVOutStoreRoomElement> orphan = ReadOut(v->IID());
    EXPECT_TRUE(orphan->Values(2).ToString().isEmpty());
    EXPECT_TRUE(orphan->Values(3).ToString().isEmpty());
    EXPECT_TRUE(orphan->Get_KeyValue(3).isEmpty());
}

TEST_F(TOutStoreRoomTest, ThePageShowsTheSettleButtonOnlyForAPostedUnsettledCashSale) {
    Stock(WareA, Room, 10);
    const Ref<TOutStoreRoomElement> v = NewOutVoucher(u"202612-006"_qs, -1, {{WareA, 1, 100}}, Cust, Room);
    ASSERT_EQ(v->Synchronization(1, nullptr), S_OK);
    QString page = ReadOut(v->IID())->Content();
    EXPECT_TRUE(page.contains(u"202612-006"_qs));
    EXPECT_TRUE(page.contains(u"长沙车行"_qs));
    EXPECT_TRUE(page.contains(u"现款销售"_qs));
    EXPECT_TRUE(page.contains(u"总金额"_qs)) << "the total line needs no right";
    EXPECT_FALSE(page.contains(u"cashsettle"_qs)) << "a draft";
    const Ref<TAdVOutStoreRoomElement> read = ReadOut(v->IID());
    // The button needs three things together: status 0, the cash sale catalog and nothing received
    // yet. From here on the test breaks one at a time, and the 10 in stock let this post succeed.
    ASSERT_EQ(read->Post(true), S_OK);
    EXPECT_TRUE(read->Content().contains(u"cashsettle"_qs));
    // Changed in memory and not saved: Content builds the page from Detail at each call, so the
    // next page already differs.
    read->Detail.CatalogIID = CatalogCreditSaleIID;
    EXPECT_FALSE(read->Content().contains(u"cashsettle"_qs)) << "a sale on account";
    read->Detail.CatalogIID = CatalogCashSaleIID;
    read->Detail.FirstReceived = Currency(100);
    EXPECT_FALSE(read->Content().contains(u"cashsettle"_qs));
    EXPECT_TRUE(read->Content().contains(u"现结"_qs));
}

TEST_F(TOutStoreRoomTest, TheVouchersBarLinksTheReceiptOfItsCashSettlement) {
    const Ref<TOutStoreRoomElement> v = NewOutVoucher(u"1"_qs, 0, {{WareA, 1, 1}}, Cust, Room);
    // The room holds no stock in this test, so the right is given before the voucher is saved as
    // posted.
    AllowNegativeStock(true);
    ASSERT_EQ(v->Synchronization(1, nullptr), S_OK);
    EXPECT_EQ(Bar(v.get()), u"出库"_qs);

    const TGUID receipt = CreateRandomGUID();
    // The receipt points to the voucher by VSourceIID; the voucher itself holds no IID of the
    // receipt. That is how Query_CashReceiveMoney can find it.
    Run(Format(u"insert into V_WareReceiveMoney(IID,SN,Status,VSourceIID,Amount) values (%s,'R1',0,%s,1);",
               {G(receipt), G(v->IID())}));
    const Ref<IInterface> found = MakeRef<TFakeRoom>(receipt, u"收款单"_qs);
    // The link is opened by a path made of the kind and the receipt's IID, so the book must know
    // this exact text for QueryLinkElement to return the object.
    Book->Paths[Format(u"%s.items[%s]", {KvReceiptTypeIID.ToString(), receipt.ToString()})] = found;
    v->Detail.FirstReceived = Currency(1);
    Ref<IInterfaceList> bar;
    EXPECT_EQ(Bar(v.get(), &bar), u"出库"_qs) << "the book has no receipt kind: no link";
    KvAccountBookSlots().Kinds[KvReceiptTypeIID] = {};
    EXPECT_EQ(Bar(v.get(), &bar), u"出库|[现结]"_qs);
    // Taken out before the next ASSERT, which would leave the test on failure and let the kind
    // leak into later tests.
    KvAccountBookSlots().Kinds.erase(KvReceiptTypeIID);
    ASSERT_EQ(bar->Count(), 2);
    EXPECT_EQ(Supports<IShortCutElement>(bar->Get(1))->QueryLinkElement().get(), found.get());
    // A voided receipt settles nothing.
    Run(u"update V_WareReceiveMoney set Status=-5;"_qs);
    // FirstReceived is still 1 here, so the answer comes from the receipt's status in the table,
    // not from the voucher's field.
    EXPECT_FALSE(v->Query_CashReceiveMoney());
}

TEST_F(TOutStoreRoomTest, TheInStoreVouchersBarLinksThePaymentOfItsCashSettlement) {
    const TGUID provider = AddProvider(u"东风配件"_qs);
    const Ref<TInStoreRoomElement> v = NewVoucher(u"1"_qs, 0, {{WareA, 1, 1}}, provider, Room);
    ASSERT_EQ(v->Synchronization(1, nullptr), S_OK);
    EXPECT_EQ(Bar(v.get()), u"入库"_qs);
    const TGUID payment = CreateRandomGUID();
    Run(Format(u"insert into V_WarePayMoney(IID,SN,Status,VSourceIID,Amount) values (%s,'P1',0,%s,1);",
               {G(payment), G(v->IID())}));
    const Ref<IInterface> found = MakeRef<TFakeRoom>(payment, u"付款单"_qs);
    Book->Paths[Format(u"%s.items[%s]", {KvPaymentTypeIID.ToString(), payment.ToString()})] = found;
    // The mirror of the out-store case: the amount is FirstPayed and the row stands in
    // V_WarePayMoney. The link again needs the amount, the row and the registered kind.
    v->Detail.FirstPayed = Currency(1);
    Ref<IInterfaceList> bar;
    EXPECT_EQ(Bar(v.get(), &bar), u"入库"_qs) << "the book has no payment kind: no link";
    KvAccountBookSlots().Kinds[KvPaymentTypeIID] = {};
    EXPECT_EQ(Bar(v.get(), &bar), u"入库|[现结]"_qs);
    KvAccountBookSlots().Kinds.erase(KvPaymentTypeIID);
    ASSERT_EQ(bar->Count(), 2);
    EXPECT_EQ(Supports<IShortCutElement>(bar->Get(1))->QueryLinkElement().get(), found.get());
}

TEST_F(TOutStoreRoomTest, TheManagersBarsOpenTheirWareLineManagers) {
    const Ref<IInterface> outLines = MakeRef<TFakeRoom>(OutStoreLinesManagerIID, u"出库配件清单"_qs);
    const Ref<IInterface> inLines = MakeRef<TFakeRoom>(InStoreLinesManagerIID, u"入库配件清单"_qs);
    // A manager is found under its bare IID, without the ".items[...]" part that a single
    // voucher's path has.
    Book->Paths[OutStoreLinesManagerIID.ToString()] = outLines;
    Book->Paths[InStoreLinesManagerIID.ToString()] = inLines;
    const Ref<TOutStoreRoomManager> out = MakeRef<TOutStoreRoomManager>();
    out->Set_AccountBook(Book.get());
    Ref<IInterfaceList> bar;
    EXPECT_EQ(Bar(out.get(), &bar), u"出库单"_qs) << "no lines' manager registered: no link";
    KvAccountBookSlots().Kinds[OutStoreLinesManagerIID] = {};
    KvAccountBookSlots().Kinds[InStoreLinesManagerIID] = {};
    EXPECT_EQ(Bar(out.get(), &bar), u"出库单|[配件清单]"_qs);
    EXPECT_EQ(Supports<IShortCutElement>(bar->Get(1))->QueryLinkElement().get(), outLines.get());
    const Ref<TInStoreRoomManager> in = MakeRef<TInStoreRoomManager>();
    in->Set_AccountBook(Book.get());
    EXPECT_EQ(Bar(in.get(), &bar), u"入库单|[配件清单]"_qs);
    EXPECT_EQ(Supports<IShortCutElement>(bar->Get(1))->QueryLinkElement().get(), inLines.get());
    // Both kinds are removed at the end because the registry is shared between tests. The test
    // uses no ASSERT, so a failed check above does not skip these lines.
    KvAccountBookSlots().Kinds.erase(OutStoreLinesManagerIID);
    KvAccountBookSlots().Kinds.erase(InStoreLinesManagerIID);
}

} // namespace
