// The ware element on a real book: stock and cost figures computed by hand from receipts,
// issues and a settled period, the best stock and the status codes, the negative-stock notice,
// the stock texts over store rooms, the quoted price, the list row under the user's rights,
// the folder's drop rule, reading and saving a ware, and its pages and bar.
#include "basedata/tests/TestWareBook.h"

#include "core/DateTime.h"
#include "core/uCommFunc.h"
#include "elements/Kv.AccountBook.Slots.h"
#include "product/B.Ware.NoticeList.h"

#include <QMimeData>

namespace kv::test {
namespace {

// The store room of the tests that need no room names. It is used without SetRooms; only the test
// of the stock texts sets up a room list.
const TGUID Room = TGUID::FromLiteral("{E2D6A86B-9268-4283-8444-693EAF3FA825}");

Currency C(double Value) {
    return Currency::FromDouble(Value);
}

// Each test books stock rows straight into the database and compares the ware's figures with sums
// done by hand. Most tables of cases add a new ware for each case, so earlier rows cannot leak
// into the next figure.
class TWareTest : public TWareTestBase {
protected:
    void SetUp() override {
        // The notice list is static and outlives a test, so a ware left by an earlier test could
        // otherwise be taken as this one's notice.
        TNoticeList::Clear();
        // A fixed business date keeps the figures over the last cycle the same on whatever day the
        // tests run.
        Book->BusinessDate = EncodeDate(2026, 12, 10);
    }
    // A date n days before the business date, as SQL text.
    QString DaysAgo(int Days) {
        // Dates count in days, so DaysAgo(3) is 2026-12-07 with the business date set above.
        return FormatDateTime(u"yyyy-mm-dd"_qs, TDateTime(Book->BusinessDate.Value - Days));
    }
};

} // namespace

// Pins the fallbacks: quantities are zero, missing dates have the value 0, purchase prices and
// costs give the reference price of 12, and sale prices give the retail price of 20. An unknown
// period, partner or customer falls back in the same way.
TEST_F(TWareTest, AWareWithoutStockRowsGivesTheDefaults) {
    const Ref<TAdvWareElement> ware = AddWare(u"A1"_qs, u"刹车片"_qs, 12, 20);
    ASSERT_TRUE(ware);
    // The range is wide enough that a zero comes from the lack of rows and not from their dates.
    const TBetweenAnd all{EncodeDate(2000, 1, 1), EncodeDate(2100, 1, 1)};
    EXPECT_EQ(ware->Query_InWareNum(all), Currency());
    EXPECT_EQ(ware->Query_OutWareNum(all, Room), Currency());
    EXPECT_EQ(ware->Query_LastInTime().Value, 0);
    EXPECT_EQ(ware->Query_FirstInTime(Room).Value, 0);
    EXPECT_EQ(ware->Query_StoreNumber(), Currency());
    for (Currency price : {ware->Query_InLastPrice(), ware->Query_InMaxPrice(), ware->Query_InMinPrice(),
                           ware->Query_MoveInperPrice(), ware->Query_PeriodPrice(CreateRandomGUID())})
        EXPECT_EQ(price, Currency(12));
    for (Currency price : {ware->Query_OutperPrice(), ware->Query_OutMaxPrice(), ware->Query_OutLastPrice(),
                           ware->Query_OutLastPrice(CreateRandomGUID()), ware->Query_QuotationPrice(CreateRandomGUID())})
        EXPECT_EQ(price, Currency(20));
    EXPECT_EQ(ware->Query_ForCastOutPerMonth(), Currency());
    EXPECT_EQ(ware->Query_PerfectStoreNumber(Room), Currency());
    EXPECT_EQ(ware->Query_StockStatus(Room), wssNormal);
    EXPECT_FALSE(ware->QueryIsReferenced());
}

// Receipts of a settled period and other stock-in kinds (move-ins) never enter the cost.
TEST_F(TWareTest, MovingCostJoinsTheClosedStockAndTheReceiptsSince) {
    const TGUID move = TGUID::FromLiteral("{B1A89666-FB75-4804-A405-1D70A556A902}");
    struct Row {
        const char* name;
        // No value means that no closing row is written at all, which differs from a closing with
        // quantity 0: that one still supplies its price.
        std::optional<std::pair<double, double>> closing; // number, price
        QList<std::pair<double, double>> receipts;         // amount, price
        // The weighted mean of the closing and the receipts after it: (10 x 5 + 10 x 7) / 20 = 6,
        // and (4 x 5 + 6 x 10) / 10 = 8. Closing at -10 and receiving 10 leaves a quantity of 0 to
        // divide by, so the price of the receipts, 8, is expected.
        double cost;
    } rows[] = {
        {"closed 10 at 5, then 10 at 7", std::pair{10.0, 5.0}, {{10, 7}}, 6},
        {"closed -10, then 10 at 8", std::pair{-10.0, 4.0}, {{10, 8}}, 8},
        {"no closing, 4 at 5 and 6 at 10", std::nullopt, {{4, 5}, {6, 10}}, 8},
        {"closed 3 at 9 and nothing since", std::pair{3.0, 9.0}, {}, 9},
        {"closed 0 and nothing since", std::pair{0.0, 9.5}, {}, 9.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Ref<TAdvWareElement> ware = AddWare(u"M"_qs, u"机油"_qs, 3);
        const TGUID period = CreateRandomGUID();
        if (row.closing) Closing(ware->IID(), period, row.closing->first, row.closing->second);
        for (const auto& [amount, price] : row.receipts)
            Stock(u"RWareIn"_qs, ware->IID(), Room, amount, price);
        // Were this receipt counted, the first case would give (50 + 70 + 1000) / 30 = 37.33
        // instead of 6. It also stays out in the case without a closing, so it is not the closing
        // row that excludes it.
        Stock(u"RWareIn"_qs, ware->IID(), Room, 10, 100, u"2026-11-01"_qs, InStoreVType, period);
        Stock(u"RWareIn"_qs, ware->IID(), Room, 10, 100, u"2026-12-01"_qs, move);
        EXPECT_EQ(ware->Query_MoveInperPrice(), C(row.cost));
        // A null period id asks for the running cost, so it must agree with the moving cost.
        EXPECT_EQ(ware->Query_PeriodPrice(GUID_NULL), C(row.cost));
    }
}

// Thirty pieces issued within the cycle give a best stock of 30 once the ware has been issued for
// longer than the cycle. After one month they are scaled by 3 to 90, and a week of history gives
// the same 90, not more.
TEST_F(TWareTest, BestStockScalesTheIssuesOfTheLastCycle) {
    struct Row {
        const char* name;
        int firstIssueDaysAgo;
        double best;
    } rows[] = {{"first issued four months ago", 122, 30}, {"first issued one month ago", 31, 90},
                {"first issued a week ago", 7, 90}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Ref<TAdvWareElement> ware = AddWare(u"B"_qs, u"滤芯"_qs);
        // An amount of 0 sets the date of the first issue without changing the quantity issued.
        Stock(u"RWareOut"_qs, ware->IID(), Room, 0, 0, DaysAgo(row.firstIssueDaysAgo));
        Stock(u"RWareOut"_qs, ware->IID(), Room, 30, 0, DaysAgo(3));
        // An issue older than the cycle counts only as the first issue.
        if (row.firstIssueDaysAgo > 100) Stock(u"RWareOut"_qs, ware->IID(), Room, 50, 0, DaysAgo(110));
        EXPECT_EQ(ware->Query_PerfectStoreNumber(Room), C(row.best));
    }
}

// The first issue lies 200 days back, so nothing is scaled and the 10 issued in the cycle are the
// best stock. The cases sit close to some limits: 26 is still high and 26.5 is already very high.
TEST_F(TWareTest, StockStatusAgainstABestStockOfTen) {
    struct Row {
        const char* name;
        double stock;
        int status;
    } rows[] = {{"2 is very low", 2, wssVeryLow}, {"5 is low", 5, wssLow},     {"10 is good", 10, wssGood},
                {"16 is high", 16, wssHigh},      {"26 is high", 26, wssHigh}, {"26.5 is very high", 26.5, wssVeryHigh}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Ref<TAdvWareElement> ware = AddWare(u"S"_qs, u"火花塞"_qs);
        Stock(u"RWareOut"_qs, ware->IID(), Room, 0, 0, DaysAgo(200));
        Stock(u"RWareOut"_qs, ware->IID(), Room, 10, 0, DaysAgo(5));
        // Ten more than the wanted stock are received, because the issue above takes ten away.
        Stock(u"RWareIn"_qs, ware->IID(), Room, row.stock + 10, 1, DaysAgo(5));
        EXPECT_EQ(ware->Query_StockStatus(Room), row.status);
    }
}

// Without any issue there is no best stock to compare with, so the age and quantity of the stock
// decide. At 160 days a single piece still counts as new while two are slow; at 200 days the
// single piece is slow too, and at 400 days the stock is dead.
TEST_F(TWareTest, StatusWithoutIssuesDependsOnTheReceipts) {
    // Ages are counted back from the real clock here, not from the fixed business date that
    // DaysAgo uses.
    const QString today = FormatDateTime(u"yyyy-mm-dd"_qs, Now());
    const QString longAgo = FormatDateTime(u"yyyy-mm-dd"_qs, TDateTime(Now().Value - 400));
    const QString halfYear = FormatDateTime(u"yyyy-mm-dd"_qs, TDateTime(Now().Value - 200));
    const QString fiveMonths = FormatDateTime(u"yyyy-mm-dd"_qs, TDateTime(Now().Value - 160));
    struct Row {
        const char* name;
        double stock;
        QString received;
        int status;
    } rows[] = {{"new in stock", 5, today, wssNew},         {"received 13 months ago", 5, longAgo, wssDead},
                {"received 6.5 months ago", 5, halfYear, wssSlow}, {"one piece 6.5 months old", 1, halfYear, wssSlow},
                {"one piece five months old", 1, fiveMonths, wssNew}, {"several five months old", 2, fiveMonths, wssSlow},
                {"nothing in stock", 0, today, wssNormal}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Ref<TAdvWareElement> ware = AddWare(u"N"_qs, u"雨刷"_qs);
        // The empty case books no row at all, so the ware has neither receipts nor issues and its
        // status is normal.
        if (row.stock > 0) Stock(u"RWareIn"_qs, ware->IID(), Room, row.stock, 1, row.received);
        EXPECT_EQ(ware->Query_StockStatus(Room), row.status);
    }
}

// One piece issued and none received leaves -1. The ware is reported as low although it has no
// best stock to be measured against.
TEST_F(TWareTest, NegativeStockIsNoticedAndLow) {
    const Ref<TAdvWareElement> ware = AddWare(u"X"_qs, u"皮带"_qs);
    // Issued only before the last cycle: no best stock.
    Stock(u"RWareOut"_qs, ware->IID(), Room, 1, 10, DaysAgo(200));
    // Asking for the status is what puts the ware on the notice list, so this has to run before
    // TakeNext.
    EXPECT_EQ(ware->Query_StockStatus(Room), wssLow);
    // The comparison is between addresses, so the cast goes through IWareElement to name one
    // particular IInterface of the ware.
    EXPECT_EQ(TNoticeList::TakeNext().get(), static_cast<IInterface*>(static_cast<IWareElement*>(ware.get())));
    EXPECT_EQ(ware->Query_StoreNumber(), Currency(-1));
    // A single issue is enough to count as referenced, even with no receipt.
    EXPECT_TRUE(ware->QueryIsReferenced());
}

TEST_F(TWareTest, StockTextsOverStoreRooms) {
    const Ref<TAdvWareElement> ware = AddWare(u"T"_qs, u"灯泡"_qs);
    // No store-room list: nothing to say.
    EXPECT_EQ(ware->QueryStorckNumDesc(), QString());

    QList<TGUID> rooms;
    SetRooms({u"甲号库房"_qs, u"乙库"_qs, u"丙"_qs}, &rooms);
    // With rooms but no stock the short text stays empty, while the list and the hint say so in
    // words.
    EXPECT_EQ(ware->QueryStorckNumDesc(), QString());
    EXPECT_EQ(ware->QueryStorckNumListTxt(), u"库存*= 0"_qs);
    EXPECT_EQ(ware->QueryStorckNumListHint(), u"库存: 无"_qs);

    Stock(u"RWareIn"_qs, ware->IID(), rooms[0], 5, 1);
    // The second room gets nothing and must not appear in any of the three texts.
    Stock(u"RWareIn"_qs, ware->IID(), rooms[2], 12.5, 1);
    // The short text cuts 库房 from the room name, and 5 is padded to two places so that it lines up
    // with the 12 of 12.5.
    EXPECT_EQ(ware->QueryStorckNumDesc(), u"甲号: 5,丙:12.5"_qs);
    // Here the full names stay, and the shorter one is filled with full-width spaces to the four
    // characters of 甲号库房. The hint below uses ordinary spaces and two decimals.
    EXPECT_EQ(ware->QueryStorckNumListTxt(), u"甲号库房= 5\r\n丙　　　=12.5"_qs);
    EXPECT_EQ(ware->QueryStorckNumListHint(), u"甲号库房: 5.00\r\n丙   : 12.50"_qs);

    // One store room stands for the whole ware.
    SetRooms({u"总库"_qs});
    // The receipts were booked to the earlier rooms, yet the total of 5 + 12.5 is shown, and
    // without a room name.
    EXPECT_EQ(ware->QueryStorckNumDesc(), u"17.5"_qs);
    EXPECT_EQ(ware->QueryStorckNumListTxt(), u"库存=17.5"_qs);
}

// One ware serves all the cases, but each has its own customer, so the last sale found is the one
// booked in that case.
TEST_F(TWareTest, QuotedPriceFollowsTheCustomersPriceStyle) {
    const Ref<TAdvWareElement> ware = AddWare(u"Q"_qs, u"轮胎"_qs, 10, 50);
    ware->Detail.AgentPrice = Currency(40);
    // The only receipt, and there is no closing, so the moving cost is 10.3333. At 120% that is
    // 12.39996, quoted as 12.40.
    Stock(u"RWareIn"_qs, ware->IID(), Room, 3, 10.3333);
    struct Row {
        const char* name;
        // The style picks the base price and the rate scales it, as in 50 x 90% = 45 or 40 x 105%
        // = 42. Style 0 ignores the rate: 3.3333 at 80% is still quoted as 3.33. A tie goes to the
        // even cent, so 2.345 becomes 2.34.
        int style, rate;
        double lastSale;
        Currency price;
    } rows[] = {{"retail x 90%", 1, 90, 47.5, Currency(45)},
                {"moving cost x 120%, to cents", 2, 120, 47.5, C(12.40)},
                {"wholesale x 105%", 3, 105, 47.5, Currency(42)},
                {"last sale to the customer", 0, 100, 47.5, C(47.5)},
                {"last sale to the customer, to cents", 0, 80, 3.3333, C(3.33)},
                {"last sale, half to even", 0, 100, 2.345, C(2.34)}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Ref<TFakeCust> cust = MakeRef<TFakeCust>(row.style, row.rate);
        // The query gets nothing but the customer's id, so the book must be able to find the
        // customer and his price style.
        Book->Custs[cust->IID()] = cust;
        Stock(u"RWareOut"_qs, ware->IID(), Room, 1, row.lastSale, u"2026-12-01"_qs, GUID_NULL, GUID_NULL, cust->IID());
        EXPECT_EQ(ware->Query_QuotationPrice(cust->IID()), row.price);
    }
}

// The rows are written so that the order of writing and the order of dates disagree, which shows
// what each price goes by.
TEST_F(TWareTest, LastPricesTakeTheRightRow) {
    const Ref<TAdvWareElement> ware = AddWare(u"L"_qs, u"喇叭"_qs, 1, 2);
    const TGUID provider = CreateRandomGUID(), cust = CreateRandomGUID();
    Stock(u"RWareIn"_qs, ware->IID(), Room, 1, 8, u"2026-12-01"_qs, GUID_NULL, GUID_NULL, provider);
    // Written second but dated a month earlier. The last purchase price takes this 6, while the
    // last receipt date still comes from the row above.
    Stock(u"RWareIn"_qs, ware->IID(), Room, 1, 6, u"2026-11-01"_qs);
    Stock(u"RWareOut"_qs, ware->IID(), Room, 1, 30, u"2026-12-01"_qs, GUID_NULL, GUID_NULL, cust,
          u"2026-12-01 09:00:00"_qs);
    // Written after the sale at 30 but an hour earlier by its time stamp, so the last sale price
    // stays at 30.
    Stock(u"RWareOut"_qs, ware->IID(), Room, 3, 20, u"2026-12-01"_qs, GUID_NULL, GUID_NULL, GUID_NULL,
          u"2026-12-01 08:00:00"_qs);
    EXPECT_EQ(ware->Query_InLastPrice(), Currency(6)); // the row read last
    EXPECT_EQ(ware->Query_InLastPrice(provider), Currency(8));
    EXPECT_EQ(ware->Query_InMaxPrice(), Currency(8));
    EXPECT_EQ(ware->Query_OutLastPrice(), Currency(30)); // the newest
    EXPECT_EQ(ware->Query_OutLastPrice(cust), Currency(30));
    // Weighted by quantity: (1 x 30 + 3 x 20) / 4 = 22.5, where a plain mean would give 25.
    EXPECT_EQ(ware->Query_OutperPrice(), C(22.5));
    EXPECT_EQ(ware->Query_OutMinPrice(), Currency(20));
    EXPECT_EQ(ware->Query_LastInTime(), EncodeDate(2026, 12, 1));
}

// Regression: the sale prices counted a move's out row as a sale. After sales at 20.00, a move
// of 2 at 12.50 and a gift of 1 at 0.00, newest last, every sale price still reads 20.00; to
// the customer too, though the gift went to him.
TEST_F(TWareTest, SalePricesReadSalesOnly) {
    // The retail price is 30, so a query that found no sale and fell back could not pass as 20.
    const Ref<TAdvWareElement> ware = AddWare(u"S"_qs, u"刹车片"_qs, 10, 30);
    const TGUID cust = CreateRandomGUID();
    Stock(u"RWareOut"_qs, ware->IID(), Room, 2, 20, u"2026-12-01"_qs, GUID_NULL, GUID_NULL, cust,
          u"2026-12-01 08:00:00"_qs);
    // This sale names its catalog while the one above leaves it to the default of Stock; both have
    // to count.
    Stock(u"RWareOut"_qs, ware->IID(), Room, 1, 20, u"2026-12-01"_qs, GUID_NULL, GUID_NULL, GUID_NULL,
          u"2026-12-01 09:00:00"_qs, CatalogCreditSaleIID);
    // If the move and the gift counted, the average would be 85 / 6 = 14.17 and the lowest price
    // 0.
    Stock(u"RWareOut"_qs, ware->IID(), Room, 2, 12.5, u"2026-12-02"_qs, KvTransferTypeIID, GUID_NULL, GUID_NULL,
          u"2026-12-02 08:00:00"_qs, CatalogMoveOutIID);
    // The newest row of this customer, so his last price would read 0 if gifts were taken for
    // sales.
    Stock(u"RWareOut"_qs, ware->IID(), Room, 1, 0, u"2026-12-03"_qs, GUID_NULL, GUID_NULL, cust,
          u"2026-12-03 08:00:00"_qs, CatalogGiftOutIID);
    const struct {
        const char* name;
        Currency price;
    } rows[] = {{"最近销价", ware->Query_OutLastPrice()},
                {"最高销价", ware->Query_OutMaxPrice()},
                {"最低销价", ware->Query_OutMinPrice()},
                {"销售均价", ware->Query_OutperPrice()},
                {"客户最近销价", ware->Query_OutLastPrice(cust)}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.price, Currency(20));
    }
}

TEST_F(TWareTest, ForecastWeighsTheNewestPeriodMost) {
    const Ref<TAdvWareElement> ware = AddWare(u"F"_qs, u"电瓶"_qs);
    const TGUID older = CreateRandomGUID(), newer = CreateRandomGUID();
    // Both closings are written by hand to give each period its own EstablishTime. Their quantity
    // and price are 0, so the forecast rests on the issues alone.
    Run(Format(u"insert into P_PeriodPrice(WareIID,Number,PeriodPrice,PeriodIID,EstablishTime) values "
               u"(%s,0,0,%s,#2026-10-31 00:00:00#);",
               {G(ware->IID()), G(older)}));
    Run(Format(u"insert into P_PeriodPrice(WareIID,Number,PeriodPrice,PeriodIID,EstablishTime) values "
               u"(%s,0,0,%s,#2026-11-30 00:00:00#);",
               {G(ware->IID()), G(newer)}));
    // The unequal quantities reveal the weights: with the older period weighted most the result
    // would be (2 x 30 + 60) x 2 / 6 = 40.
    Stock(u"RWareOut"_qs, ware->IID(), Room, 30, 1, u"2026-10-10"_qs, OutStoreVType, older);
    Stock(u"RWareOut"_qs, ware->IID(), Room, 60, 1, u"2026-11-10"_qs, OutStoreVType, newer);
    // (2 x 60 + 1 x 30) x 2 / (2 x 3)
    EXPECT_EQ(ware->Query_ForCastOutPerMonth(), Currency(50));
}

TEST_F(TWareTest, ListRowMasksPricesTheUserMayNotSee) {
    const Ref<TAdvWareElement> ware = AddWare(u"R"_qs, u"后视镜"_qs, 10, 25);
    ware->Detail.AgentPrice = Currency(18);
    EXPECT_EQ(ware->Values(8).ToCurrency(), Currency(25));
    EXPECT_EQ(ware->ColumnStyle(8), 0x20000001u);
    EXPECT_EQ(ware->Values(9).ToCurrency(), Currency(18));
    EXPECT_EQ(ware->ColumnStyle(9), 0x20000000u);

    // The same ware object is used on, so the rights must be looked up when a cell is read and not
    // when the ware is loaded.
    User->Grant(TOutPriceAuthorityElement::ClassIID, 0);
    for (int column : {8, 9}) {
        SCOPED_TRACE(column);
        EXPECT_EQ(ware->Values(column).ToString(), QString());
        EXPECT_EQ(ware->ColumnStyle(column), 0x2040000u);
    }
    // The text behind the cell still names the price although the amount is hidden.
    EXPECT_EQ(ware->RichValue(9, 1).ToString(), u"批发价"_qs);
    EXPECT_EQ(ware->Values(7).ToString(), u"整数计量"_qs);

    const Ref<TAdvWareElement> hidden = AddWare(u"H"_qs, u"停用件"_qs, 0, 0, BeStatusDisabled);
    // Sale rights are still withdrawn here, so the masked price columns are covered too. Their
    // mask 0x2040000 does not contain the bit tested, so the disabled state has to add it.
    for (int column = 0; column < hidden->ColumnCount(); ++column)
        EXPECT_TRUE(hidden->ColumnStyle(column) & 0x200000u) << column;
}

TEST_F(TWareTest, ListRowShowsCodeAndNameAndHidesTheFactoryNumber) {
    // Priority 0 is shown in the default layout, any other value hidden.
    const Ref<TAdvWareElement> ware = AddWare(u"V"_qs, u"水箱"_qs);
    QStringList shown;
    for (int column = 0; column < ware->ColumnCount(); ++column)
        if (ware->ColumnsPriority(column) == 0) shown << ware->Columns(column);
    // The list is gathered in column order, so this pins the order of the default layout as well
    // as its choice of columns.
    EXPECT_EQ(shown, (QStringList{u"编号"_qs, u"配件名称"_qs, u"规格型号"_qs, u"车型"_qs, u"产地"_qs, u"单位"_qs,
                                  u"零售价"_qs, u"库存分布"_qs, u"价格参考"_qs, u"备注"_qs}));
}

TEST_F(TWareTest, AWareFolderTakesOnlyWares) {
    const Ref<TAdvWareElement> ware = AddWare(u"D"_qs, u"门把手"_qs);
    const Ref<TWareFolderConvert> convert = MakeRef<TWareFolderConvert>();
    // The converter gets its book before it is asked for the folder of the ware kind.
    convert->Set_AccountBook(Book.get());
    const Ref<TWareFolder> folder(dynamic_cast<TWareFolder*>(convert->F_IIDToElement(nullptr, KvWareTypeIID).get()));
    ASSERT_TRUE(folder);

    // Packs one element the way a drag carries it, as a list inside mime data. The caller owns the
    // result and must keep it alive for as long as the folder looks at it.
    auto drag = [](const Ref<IInterface>& Element) {
        Ref<IInterfaceList> list = MakeRef<TInterfaceList>();
        list->Add(Element);
        return std::make_unique<TInterfaceListMimeData>(list);
    };
    EXPECT_EQ(folder->DragOver(drag(Ref<IInterface>(static_cast<IWareElement*>(ware.get()))).get()), Qt::MoveAction);
    const auto cust = drag(MakeRef<TFakeCust>(0, 100));
    EXPECT_EQ(folder->DragOver(cust.get()), Qt::IgnoreAction);
    // Starts as a move so that the refusal can be seen. Drop returns S_OK even when it takes
    // nothing; the caller learns of it from the effect alone.
    Qt::DropAction effect = Qt::MoveAction;
    EXPECT_EQ(folder->Drop(cust.get(), effect), S_OK);
    EXPECT_EQ(effect, Qt::IgnoreAction);
}

TEST_F(TWareTest, ReadsWritesAndTellsItsTexts) {
    // The tags in the name show which texts are plain and which are HTML: the hint and the filter
    // text keep them as they are, the page must escape them.
    const Ref<TAdvWareElement> ware = AddWare(u"W-1"_qs, u"<b>水泵</b>"_qs, 10, 25);
    ware->Detail.FactorySN = u"OEM-9"_qs;
    ware->Detail.ApplyFor = u"桑塔纳"_qs;
    ware->Set_StockPostion(Room, u"A-01"_qs);
    // Called with 1 it saves, where the other tests pass 0 to load.
    ASSERT_EQ(ware->Synchronization(1, nullptr), S_OK);
    // A second element read from the database, so the checks on it see what was stored and not
    // what the first one still holds in memory.
    const Ref<TAdvWareElement> back = Read(ware->IID());
    EXPECT_EQ(back->Detail.FactorySN, u"OEM-9"_qs);
    EXPECT_EQ(back->Get_StockPostion(Room), QString()); // positions are written by their own dialog
    EXPECT_EQ(ware->Get_StockPostion(Room), u"A-01"_qs);
    EXPECT_EQ(back->GetHintText(),
              u"编号: W-1\r\n原厂编号: OEM-9\r\n名称: <b>水泵</b>\r\n规格型号: \r\n适用车型: 桑塔纳"_qs);
    // Fields without a value are left out of the filter text, while the hint keeps an empty line
    // for 规格型号.
    EXPECT_EQ(back->GetFilterText(), u"<b>水泵</b>\r\nW-1\r\nOEM-9\r\n桑塔纳"_qs);
    const QString page = back->Content();
    EXPECT_TRUE(page.contains(u"&lt;b&gt;水泵&lt;/b&gt;"_qs));
    EXPECT_TRUE(page.contains(u"零售价:25"_qs));
    // Its link, as the voucher lines show it, reads its number.
    EXPECT_TRUE(back->Get_HrefText().contains(u">W-1</"_qs)) << back->Get_HrefText().toStdString();
    // The ware's own number does not count as taken, or saving it unchanged would be reported as a
    // duplicate.
    EXPECT_FALSE(back->IsSerialCodeExsist(u"W-1"_qs));
    AddWare(u"W-2"_qs, u"水箱"_qs);
    EXPECT_TRUE(back->IsSerialCodeExsist(u"W-2"_qs));
}

// The pages below a ware: each name finds its page; the in/out detail needs the right to book
// stock gains and losses, and the bar offers only what the user may see.
TEST_F(TWareTest, PagesAndBarFollowTheRights) {
    const Ref<TAdvWareElement> ware = AddWare(u"P"_qs, u"水泵"_qs);
    QStringList made;
    auto maker = [&made](const QString& Name) {
        return [&made, Name](IWareElement* Ware) {
            made << Name + u":"_qs + Ware->Get_WareName();
            return Ref<IInterface>(MakeRef<TFakeRoom>(CreateRandomGUID(), Name));
        };
    };
    // The first three makers are for prices, distribution and in/out detail. The other three stay
    // empty, as no page asked for here needs them.
    WarePageMakers() = {maker(u"价格"_qs), maker(u"分布"_qs), maker(u"往来"_qs), {}, {}, {}};
    EXPECT_EQ(Supports<IElement>(ware->GetAttrbute(u"velms:x.PriceGuide"_qs))->Caption(), u"价格"_qs);
    EXPECT_EQ(Supports<IElement>(ware->GetAttrbute(u"distribution"_qs))->Caption(), u"分布"_qs);
    EXPECT_EQ(Supports<IElement>(ware->GetAttrbute(u"c_a"_qs))->Caption(), u"往来"_qs);
    EXPECT_FALSE(ware->GetAttrbute(u"other"_qs));
    // The unknown name left no entry, so it was answered without calling a maker.
    EXPECT_EQ(made, (QStringList{u"价格:水泵"_qs, u"分布:水泵"_qs, u"往来:水泵"_qs}));

    auto bar = [&ware] {
        const Ref<IInterfaceList> links = MakeRef<TInterfaceList>();
        EXPECT_EQ(ware->Init_NavBars(links.get()), 1);
        QStringList captions;
        for (int i = 0; i < links->Count(); ++i)
            captions << Supports<IElement>(links->Get(i))->Caption();
        return captions;
    };
    EXPECT_EQ(bar(), (QStringList{u"水泵"_qs, u"库存分布"_qs, u"价格参考"_qs, u"往来明细"_qs}));

    User->Grant(TWareStoreageAuthorityElement::ClassIID, 0x1);
    const Ref<IInterface> refused = ware->GetAttrbute(u"C_A"_qs);
    // Without the right the caller still gets an element to show, not null, but it is not the
    // page.
    ASSERT_TRUE(refused);
    EXPECT_NE(Supports<IElement>(refused)->Caption(), u"往来"_qs);
    // Still three calls: the right is checked before the maker runs, so the page is never built.
    EXPECT_EQ(made.size(), 3);
    EXPECT_FALSE(bar().contains(u"往来明细"_qs));
    // The makers are kept outside the test and refer to its local log, so they must be gone before
    // that log is.
    WarePageMakers() = {};
}

} // namespace kv::test
