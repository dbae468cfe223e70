// Catalog names and the period figures on a real book with two settled months (March and
// April 2015), against sums worked out by hand from the rows below.
#include "product/Kv.Func.h"

#include "TestWares.h"
#include "accountbook/DataConn.Ado.Jet4.h"
#include "accountbook/SqliteDb.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// These GUIDs appear again as plain text in Rows, so a change has to be made in both places.
const TGUID March = TGUID::FromLiteral("{A0000000-0000-0000-0000-000000000003}");
const TGUID April = TGUID::FromLiteral("{A0000000-0000-0000-0000-000000000004}");
const TGUID Bolt = TGUID::FromLiteral("{B0000000-0000-0000-0000-000000000001}");
const TGUID Lamp = TGUID::FromLiteral("{B0000000-0000-0000-0000-000000000002}");
const TGUID Belt = TGUID::FromLiteral("{B0000000-0000-0000-0000-000000000003}");
// Neither store room has a row of its own in the script; they occur only as keys of the closing
// stock.
const TGUID Shop = TGUID::FromLiteral("{C0000000-0000-0000-0000-000000000001}");
const TGUID Depot = TGUID::FromLiteral("{C0000000-0000-0000-0000-000000000002}");

// SQLite text: 'ware', 'period' and the catalog and type GUIDs are written out.
const char16_t Rows[] = uR"(
INSERT INTO P_FinancePeriod (IID, YM, EstablishTime) VALUES
  ('{A0000000-0000-0000-0000-000000000003}', '2015-03-01 00:00:00', '2015-04-02 09:00:00'),
  ('{A0000000-0000-0000-0000-000000000004}', '2015-04-01 00:00:00', '2015-05-03 09:00:00');
-- In-store: two ordinary vouchers of March and a draft that never counts.
INSERT INTO V_InStoreRoom (IID, Status, VrDate, WareAmount, WareAmountbeforeDiscount, VPeriodIID) VALUES
  ('{D0000000-0000-0000-0000-000000000001}', 0, '2015-03-05 00:00:00', 90, 100, '{A0000000-0000-0000-0000-000000000003}'),
  ('{D0000000-0000-0000-0000-000000000002}', 1, '2015-03-06 00:00:00', 50, 50.5, '{A0000000-0000-0000-0000-000000000003}'),
  ('{D0000000-0000-0000-0000-000000000003}', -1, '2015-03-07 00:00:00', 999, 999, '{A0000000-0000-0000-0000-000000000003}');
-- Out-store: a cash sale and a repair use in March; two open vouchers in May.
INSERT INTO V_OutStoreRoom (IID, Status, VrDate, WareAmount, WareAmountbeforeDiscount, CatalogIID, VPeriodIID) VALUES
  ('{E0000000-0000-0000-0000-000000000001}', 0, '2015-03-10 00:00:00', 200, 220, '{300AA32E-A8B0-498C-885B-5022BA52927E}', '{A0000000-0000-0000-0000-000000000003}'),
  ('{E0000000-0000-0000-0000-000000000002}', 0, '2015-03-11 00:00:00', 30, 30, '{12B6775E-2B01-4A15-B600-E004AD003683}', '{A0000000-0000-0000-0000-000000000003}'),
  ('{E0000000-0000-0000-0000-000000000003}', 0, '2015-05-10 10:00:00', 7, 7, '{300AA32E-A8B0-498C-885B-5022BA52927E}', NULL),
  ('{E0000000-0000-0000-0000-000000000004}', 0, '2015-05-20 10:00:00', 8, 8, '{300AA32E-A8B0-498C-885B-5022BA52927E}', NULL);
-- Stock rows: receipts of Bolt (March 5 + 1, April 9), opening stock, a count gain; issues.
INSERT INTO RWareIn (IID, WareIID, Amount, PerPrice, PeriodPrice, CatalogIID, VTypeIID, VrDate, VPeriodIID) VALUES
  ('{F0000000-0000-0000-0000-000000000001}', '{B0000000-0000-0000-0000-000000000001}', 5, 20, 21, '{876300FE-615E-491B-ABA7-C73306ECF289}', '{C6C32A03-EA36-4382-A774-CB1975CA4CED}', '2015-03-05 00:00:00', '{A0000000-0000-0000-0000-000000000003}'),
  ('{F0000000-0000-0000-0000-000000000002}', '{B0000000-0000-0000-0000-000000000001}', 1, 22, 21, '{876300FE-615E-491B-ABA7-C73306ECF289}', '{C6C32A03-EA36-4382-A774-CB1975CA4CED}', '2015-03-06 00:00:00', '{A0000000-0000-0000-0000-000000000003}'),
  ('{F0000000-0000-0000-0000-000000000003}', '{B0000000-0000-0000-0000-000000000001}', 9, 30, 30, '{876300FE-615E-491B-ABA7-C73306ECF289}', '{C6C32A03-EA36-4382-A774-CB1975CA4CED}', '2015-04-06 00:00:00', '{A0000000-0000-0000-0000-000000000004}'),
  ('{F0000000-0000-0000-0000-000000000004}', '{B0000000-0000-0000-0000-000000000002}', 10, 3, NULL, '{96FB4196-949F-403E-BC85-8BEACA448AA6}', '{96FB4196-949F-403E-BC85-8BEACA448AA6}', '2015-02-01 00:00:00', NULL),
  ('{F0000000-0000-0000-0000-000000000005}', '{B0000000-0000-0000-0000-000000000002}', 2, 0, 7, '{8EF9C974-16BD-4BD8-B8E9-B9DB218F50CF}', NULL, '2015-03-20 00:00:00', '{A0000000-0000-0000-0000-000000000003}');
INSERT INTO RWareOut (IID, WareIID, Amount, PerPrice, PeriodPrice, CatalogIID, VTypeIID, VrDate, VPeriodIID) VALUES
  ('{F1000000-0000-0000-0000-000000000001}', '{B0000000-0000-0000-0000-000000000001}', 2, 100, 40, '{300AA32E-A8B0-498C-885B-5022BA52927E}', '{3E165566-9713-429F-A1A0-CC6BB7FDC105}', '2015-03-10 00:00:00', '{A0000000-0000-0000-0000-000000000003}'),
  ('{F1000000-0000-0000-0000-000000000002}', '{B0000000-0000-0000-0000-000000000002}', 1, 30, 25, '{12B6775E-2B01-4A15-B600-E004AD003683}', '{3E165566-9713-429F-A1A0-CC6BB7FDC105}', '2015-03-11 00:00:00', '{A0000000-0000-0000-0000-000000000003}');
INSERT INTO V_WarePayMoney (IID, Status, Amount, VPeriodIID) VALUES
  ('{F2000000-0000-0000-0000-000000000001}', 0, 60, '{A0000000-0000-0000-0000-000000000003}'),
  ('{F2000000-0000-0000-0000-000000000002}', -1, 5, '{A0000000-0000-0000-0000-000000000003}');
INSERT INTO V_WareReceiveMoney (IID, Status, Amount, VPeriodIID) VALUES
  ('{F3000000-0000-0000-0000-000000000001}', 1, 70, '{A0000000-0000-0000-0000-000000000003}');
INSERT INTO P_PeriodProviderPayAble (PeriodIID, InitPayAble, OrderInStoreRoomAmount, OrderPayAmount) VALUES
  ('{A0000000-0000-0000-0000-000000000003}', 10, 100, 60), ('{A0000000-0000-0000-0000-000000000003}', 0, 50, 0);
INSERT INTO P_PeriodCustReceiveAble (PeriodIID, InitReceiveAble, OutStoreRoomAmount, SaleReceivedAmount) VALUES
  ('{A0000000-0000-0000-0000-000000000003}', 5, 200, 70);
-- Closing stock of March: the shop holds Bolt 4, Lamp 3 and Belt 10 (no period price), the
-- depot Bolt 100; April's price of Bolt must not be taken.
INSERT INTO P_PeriodWareStorage (PeriodIID, StoreRoomIID, WareIID, Number) VALUES
  ('{A0000000-0000-0000-0000-000000000003}', '{C0000000-0000-0000-0000-000000000001}', '{B0000000-0000-0000-0000-000000000001}', 4),
  ('{A0000000-0000-0000-0000-000000000003}', '{C0000000-0000-0000-0000-000000000001}', '{B0000000-0000-0000-0000-000000000002}', 3),
  ('{A0000000-0000-0000-0000-000000000003}', '{C0000000-0000-0000-0000-000000000001}', '{B0000000-0000-0000-0000-000000000003}', 10),
  ('{A0000000-0000-0000-0000-000000000003}', '{C0000000-0000-0000-0000-000000000002}', '{B0000000-0000-0000-0000-000000000001}', 100);
INSERT INTO P_PeriodPrice (PeriodIID, WareIID, PeriodPrice) VALUES
  ('{A0000000-0000-0000-0000-000000000003}', '{B0000000-0000-0000-0000-000000000001}', 40),
  ('{A0000000-0000-0000-0000-000000000003}', '{B0000000-0000-0000-0000-000000000002}', 25),
  ('{A0000000-0000-0000-0000-000000000004}', '{B0000000-0000-0000-0000-000000000001}', 99);
)";

// A ware known only by its GUID, as the figures use it.
class TIIDWare : public TLifeObject, public virtual IWareElement {
public:
    explicit TIIDWare(const TGUID& IID) : FIID(IID) {}
    // The one member with a real answer. Names are empty and prices zero, so a figure taken from
    // the ware object and not from the database rows would miss the expected value.
    TGUID IID() override { return FIID; }
    QString Caption() override { return {}; }
    QString Hint() override { return {}; }
    QString TypeName() override { return {}; }
    QString Get_SerialCode() override { return {}; }
    QString Get_WareName() override { return {}; }
    QString Get_ApplyFor() override { return {}; }
    QString Get_unitName() override { return {}; }
    Currency Query_StoreNumber() override { return {}; }
    Currency Get_InStandPrice() override { return {}; }
    Currency Query_MoveInperPrice() override { return {}; }
    Currency Query_PeriodPrice(const TGUID&) override { return {}; }
    Currency Get_OutStandPrice() override { return {}; }

private:
    TGUID FIID;
};

// A finance period known by its GUID.
class TIIDPeriod : public TLifeObject, public virtual IPeriodElement {
public:
    explicit TIIDPeriod(const TGUID& IID) : FIID(IID) {}
    TGUID IID() override { return FIID; }
    // The neighbours are empty, so nothing can be learned about the chain of periods from this
    // object; it has to come from P_FinancePeriod.
    Ref<IPeriodElement> Get_PriorPeriod() override { return {}; }
    Ref<IPeriodElement> Get_NextPeriod() override { return {}; }
    QString Get_UserName() override { return {}; }
    QString Get_LinkHtml() override { return {}; }
    QString Get_ShortCaption() override { return {}; }
    QString Get_YMCaption() override { return {}; }
    Ref<IMonth> Get_Month() override { return {}; }
    TDateTime Get_EstablishTime() override { return {}; }
    TDateTime Get_CloseTime() override { return {}; }
    Currency Get_DepotAmount() override { return {}; }

private:
    TGUID FIID;
};

// Serves in two ways: as an entry that GetStoreRoomList recognises by its interface, and as the
// base of the rooms with a chosen GUID in the sums test.
class TFakeStoreRoom : public TFakeElement, public virtual IStoreRoomElement {
public:
    using TFakeElement::TFakeElement;
    bool IsEnabled() override { return true; }
};

class TFakeCollection : public TFakeElement, public virtual ICollection {
public:
    // Get_Elements hands out this same list, so rooms added after the collection was made are seen
    // by the function under test.
    Ref<IInterfaceList> Items = MakeRef<TInterfaceList>();
    Ref<IInterfaceList> Get_Elements() override { return Items; }
};

// A book over a local connection to a book file, whose path lookup finds what the test says.
class TFuncBook : public TFakeKvBook {
public:
    // Empty until a test sets it, which stands for a path that leads to nothing.
    Ref<IInterface> Found;
    QStringList Asked;
    Ref<IInterface> QuerySyntaxObject(const QString& Path) override {
        Asked << Path;
        return Found;
    }
};

class TKvFuncTest : public testing::Test {
protected:
    // The order of these members matters. They are built from top to bottom, so the file exists
    // before Conn opens it and Book before Func takes it. They are destroyed in reverse, which
    // lets Book and Conn go before the file.
    TBookFile File;
    Ref<TJet4Conn> Conn = MakeRef<TJet4Conn>(u"JET4:"_qs + File.FileName,
                                             std::shared_ptr<TSqliteDb>(OpenAccountBook(File.FileName)), QString());
    Ref<TFuncBook> Book = MakeRef<TFuncBook>();
    TKvFunc Func{Book};
    Ref<TIIDPeriod> PeriodMarch = MakeRef<TIIDPeriod>(March);
    Ref<TIIDPeriod> PeriodApril = MakeRef<TIIDPeriod>(April);

    // Func already holds the book at this point, but the book gets its connection only here, so no
    // figure may be asked for before SetUp.
    void SetUp() override { Book->Init_DataConn(Conn.get(), nullptr); }
    // Runs the script through a second opening of the same file, not through Conn, which then
    // finds the rows there. It is kept out of SetUp so that a test can also work on a book without
    // periods.
    void Seed() { OpenAccountBook(File.FileName)->ExecuteSqliteScript(QString::fromUtf16(Rows)); }
};

} // namespace

TEST(InOutCatalogName, NamesTheKindsAndLeavesOtherGUIDsAlone) {
    const struct {
        const char* IID;
        const char16_t* Name;
    } cases[] = {
        {"{876300FE-615E-491B-ABA7-C73306ECF289}", u"挂账订购"},
        {"{96FB4196-949F-403E-BC85-8BEACA448AA6}", u"期初库存"},
        {"{12B6775E-2B01-4A15-B600-E004AD003683}", u"维修领用"},
        {"{8EF9C974-16BD-4BD8-B8E9-B9DB218F50CF}", u"盘点调整"},
        {"{ded2aef7-fa57-463c-a385-ddb318125826}", u"调拨出库"},
        {"{00000000-0000-0000-0000-000000000000}", u"旧名"},
        {"{3E165566-9713-429F-A1A0-CC6BB7FDC105}", u"旧名"}, // a voucher type, no catalog
    };
    for (const auto& c : cases) {
        // The old name is put in first because the function leaves it alone for a GUID it does not
        // know; the last two cases expect to get it back. The lower-case GUID among the cases must
        // be recognised like the others.
        QString name = u"旧名"_qs;
        InOutCatalogName(TGUID::Parse(QString::fromLatin1(c.IID)), name);
        EXPECT_EQ(name, QString::fromUtf16(c.Name)) << c.IID;
    }
}

TEST_F(TKvFuncTest, ABookWithoutPeriodsHasNothingSettled) {
    for (int month = 1; month <= 12; ++month) EXPECT_FALSE(Func.IsMonthSettled(2015, month)) << month;
    // With nothing settled the answer is the zero date, not an error.
    EXPECT_EQ(Func.Query_LastSettledYM().Value, 0);
    EXPECT_EQ(Func.Query_PeriodCount(), 0);
    // Starts from a random GUID so that the GUID_NULL expected below must have been written by the
    // call and cannot be left over.
    TGUID prior = CreateRandomGUID();
    EXPECT_EQ(Func.Query_PriorPeriodIID(GUID_NULL, prior), S_OK);
    EXPECT_EQ(prior, GUID_NULL);
    // No rows: the first dates are today.
    const TDateTime before = Now();
    // Dates count in days, so 1.0 / 86400 is one second; it allows for a time cut to whole
    // seconds. The answer carries the time of day: plain midnight of today would fail at nearly
    // every hour.
    EXPECT_GE(Func.Query_FirstInStoreDate().Value, before.Value - 1.0 / 86400);
    EXPECT_GE(Func.Query_FirstOutStoreDate().Value, before.Value - 1.0 / 86400);
    // An SQL sum over no rows is Null, which has to arrive here as zero.
    EXPECT_TRUE(Func.Query_PeriodInStoreAmount(PeriodMarch.get()).IsZero());
}

TEST_F(TKvFuncTest, SettledMonthsAndTheChainOfPeriods) {
    Seed();
    // January and February have no period row and still count as settled, because they lie before
    // April, the last settled month. May and June are open.
    for (int month = 1; month <= 6; ++month)
        EXPECT_EQ(Func.IsMonthSettled(2015, month), month <= 4) << month;
    // Any day of a settled month is settled, not only its first.
    EXPECT_TRUE(Func.IsDateSettled(EncodeDateTime(2015, 4, 30, 23, 59, 59, 0)));
    EXPECT_FALSE(Func.IsDateSettled(EncodeDate(2015, 5, 1)));
    EXPECT_EQ(Func.Query_LastSettledYM(), EncodeDate(2015, 4, 1));
    EXPECT_EQ(Func.Query_PeriodCount(), 2);

    TGUID prior;
    // GUID_NULL as input asks for the newest period. A caller that walks back has to stop when
    // GUID_NULL comes out: passing it in again would start over at April.
    Func.Query_PriorPeriodIID(GUID_NULL, prior);
    EXPECT_EQ(prior, April);
    Func.Query_PriorPeriodIID(April, prior);
    EXPECT_EQ(prior, March);
    Func.Query_PriorPeriodIID(March, prior); // the oldest period
    EXPECT_EQ(prior, GUID_NULL);

    // This is the date of the opening stock row in RWareIn. The earliest in-store voucher is dated
    // March 5, so the date cannot come from the vouchers alone.
    EXPECT_EQ(Func.Query_FirstInStoreDate(), EncodeDate(2015, 2, 1));
    EXPECT_EQ(Func.Query_FirstOutStoreDate(), EncodeDate(2015, 3, 10));
    // A voucher dated exactly at the boundary is not after it.
    EXPECT_EQ(Func.Query_UnsettledOutStoreCount(EncodeDateTime(2015, 5, 10, 10, 0, 0, 0)), 1);
    // One second earlier, the voucher of May 10, 10:00 counts along with that of May 20. The two
    // March vouchers are before the boundary and belong to a period.
    EXPECT_EQ(Func.Query_UnsettledOutStoreCount(EncodeDateTime(2015, 5, 10, 9, 59, 59, 0)), 2);
    // Ten Lamps at a PerPrice of 3 make 30. PeriodPrice is NULL in that row, so the opening stock
    // has to be valued at PerPrice.
    EXPECT_EQ(Func.Query_InitStockAmount(), Currency(30));
}

TEST_F(TKvFuncTest, PeriodSumsMatchTheRows) {
    Seed();
    IPeriodElement* m = PeriodMarch.get();
    // April has a receipt row and a price but no vouchers, which makes it the case for sums over
    // nothing.
    IPeriodElement* a = PeriodApril.get();
    // Three vouchers carry the cash sale GUID, but only the one of 200 belongs to March. No row
    // has the gift GUID, so its sum must be zero.
    const TGUID cashSale = TGUID::FromLiteral("{300AA32E-A8B0-498C-885B-5022BA52927E}");
    const TGUID repair = TGUID::FromLiteral("{12B6775E-2B01-4A15-B600-E004AD003683}");
    const TGUID gift = TGUID::FromLiteral("{AACBCECD-BB4A-4E65-9BEA-5ADCFA4F12B8}");
    // FromRaw counts ten-thousandths. The in-store amount is the one before discount, 100 + 50.5 =
    // 150.5, or 1505000 raw; the discount is 10 + 0.5 = 10.5, or 105000 raw. The voucher of 999
    // with Status -1 is left out of both.
    const struct {
        // Out-store cost uses PeriodPrice, not PerPrice: 2 x 40 + 1 x 25 = 105. The sales figures
        // leave the repair use out, which gives 200, 220 before discount, and a cost of 80. The
        // stock count is valued in the same way: 2 x 7 = 14, though its PerPrice is 0.
        const char* What;
        // Payable adds up both provider rows: 10 + 0 opening, 100 + 50 ordered, less 60 paid, is
        // 100. Receivable is 5 + 200 - 70 = 135. The payment of 5 with Status -1 does not count,
        // while the receipt with Status 1 does.
        Currency Got, Expected;
    } cases[] = {
        {"in-store amount", Func.Query_PeriodInStoreAmount(m), Currency::FromRaw(1505000)},
        {"in-store discount", Func.Query_PeriodInStoreDiscount(m), Currency::FromRaw(105000)},
        {"in-store amount of a period without vouchers", Func.Query_PeriodInStoreAmount(a), Currency()},
        {"in-store discount of a period without vouchers", Func.Query_PeriodInStoreDiscount(a), Currency()},
        {"stock-count value", Func.Query_PeriodInventoryValue(m), Currency(14)},
        {"out-store amount", Func.Query_PeriodOutStoreAmount(m), Currency(230)},
        {"out-store amount of cash sales", Func.Query_PeriodCatalogOutStoreAmount(m, cashSale), Currency(200)},
        {"out-store amount of gifts", Func.Query_PeriodCatalogOutStoreAmount(m, gift), Currency()},
        {"out-store cost", Func.Query_PeriodOutStoreCost(m), Currency(105)},
        {"out-store cost of repairs", Func.Query_PeriodCatalogOutStoreCost(m, repair), Currency(25)},
        {"sales", Func.Query_PeriodSaleAmount(m), Currency(200)},
        {"sales before discount", Func.Query_PeriodSaleAmountBeforeDiscount(m), Currency(220)},
        {"cost of sales", Func.Query_PeriodSaleCost(m), Currency(80)},
        {"payable", Func.Query_PeriodPayAble(m), Currency(100)},
        {"paid", Func.Query_PeriodPayMoneyAmount(m), Currency(60)},
        {"receivable", Func.Query_PeriodReceiveAble(m), Currency(135)},
        {"received", Func.Query_PeriodReceiveMoneyAmount(m), Currency(70)},
        {"received in April", Func.Query_PeriodReceiveMoneyAmount(a), Currency()},
    };
    // The figures were all computed when the array was built. The loop only compares them, so one
    // wrong sum does not hide the others.
    for (const auto& c : cases) EXPECT_EQ(c.Got, c.Expected) << c.What;

    // 4 x 40 + 3 x 25; Belt has no price of March and adds nothing.
    struct TRoom : TFakeStoreRoom {
        // Gives the fake room a GUID of the test's choice, since the closing stock is looked up by
        // it.
        explicit TRoom(const TGUID& G) : FG(G) {}
        TGUID IID() override { return FG; }
        TGUID FG;
    };
    EXPECT_EQ(Func.Query_PeriodStoreRoomStockValue(m, MakeRef<TRoom>(Shop).get()), Currency(235));
    // The depot holds only Bolt: 100 x 40 = 4000. Together with the 235 of the shop this shows
    // that stock is kept apart by room. The temporary room lives until the end of the statement,
    // long enough for the raw pointer.
    EXPECT_EQ(Func.Query_PeriodStoreRoomStockValue(m, MakeRef<TRoom>(Depot).get()), Currency(4000));
    // April has a price for Bolt but no closing stock, and a price alone is worth nothing.
    EXPECT_EQ(Func.Query_PeriodStoreRoomStockValue(a, MakeRef<TRoom>(Shop).get()), Currency());
}

TEST_F(TKvFuncTest, WareFiguresOfAPeriod) {
    Seed();
    Ref<TIIDWare> bolt = MakeRef<TIIDWare>(Bolt), lamp = MakeRef<TIIDWare>(Lamp), belt = MakeRef<TIIDWare>(Belt);
    // Two receipts in March, 5 + 1. The 9 of April must stay out, and they are the whole answer
    // for April below.
    EXPECT_EQ(Func.Query_WarePeriodInNumber(bolt.get(), PeriodMarch.get()), Currency(6));
    // Valued at the price of each receipt: 5 x 20 + 1 x 22 = 122. The period price of 21 would
    // give 126.
    EXPECT_EQ(Func.Query_WarePeriodInAmount(bolt.get(), PeriodMarch.get()), Currency(122));
    EXPECT_EQ(Func.Query_WarePeriodInNumber(bolt.get(), PeriodApril.get()), Currency(9));
    // Only the count gain of 2. The opening stock of 10 Lamps belongs to no period and has another
    // catalog.
    EXPECT_EQ(Func.Query_WarePeriodInventoryNumber(lamp.get(), PeriodMarch.get()), Currency(2));
    EXPECT_EQ(Func.Query_WarePeriodOutNumber(bolt.get(), PeriodMarch.get()), Currency(2));
    EXPECT_EQ(Func.Query_WarePeriodOutNumber(belt.get(), PeriodMarch.get()), Currency()); // no rows
}

TEST_F(TKvFuncTest, ListsTheStoreRoomsOfTheCollection) {
    TFuncBook* book = Book.get();
    TKvFunc& func = Func;

    // Nothing found, or no collection: the list stays as it was.
    Ref<IInterfaceList> list = MakeRef<TInterfaceList>();
    // Kept only to compare addresses. Once the function has put a new list in place the old one
    // may be gone, so this pointer must not be followed.
    IInterfaceList* before = list.get();
    func.GetStoreRoomList(list);
    // An object is found this time, but it does not offer ICollection, which has to count the same
    // as finding nothing.
    book->Found = MakeRef<TFakeElement>(u"仓库"_qs);
    func.GetStoreRoomList(list);
    EXPECT_EQ(list.get(), before);
    // The path asked for is just the GUID of the store room type in text form. value(0) gives an
    // empty string if nothing was asked, so the test fails cleanly instead of reading past the
    // end.
    EXPECT_EQ(book->Asked.value(0), u"{382CCAA6-D4A1-46B7-8D37-7CB68F07860D}"_qs);

    Ref<TFakeCollection> rooms = MakeRef<TFakeCollection>();
    Ref<TFakeStoreRoom> shop = MakeRef<TFakeStoreRoom>(u"门市"_qs), depot = MakeRef<TFakeStoreRoom>(u"总库"_qs);
    rooms->Items->Add(Ref<IStoreRoomElement>(shop));
    // Placed between the two rooms, so that the test shows both that an entry without
    // IStoreRoomElement is dropped and that the others keep their order.
    rooms->Items->Add(MakeRef<TFakeElement>(u"不是仓库"_qs));
    rooms->Items->Add(Ref<IStoreRoomElement>(depot));
    book->Found = Ref<ICollection>(rooms);
    func.GetStoreRoomList(list);
    // The caller's reference is pointed at a new list and the old one is not filled, so anyone
    // still holding the old list does not see the rooms.
    ASSERT_NE(list.get(), before);
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(Supports<IElement>(list->Get(0))->Caption(), u"门市"_qs);
    EXPECT_EQ(Supports<IElement>(list->Get(1))->Caption(), u"总库"_qs);
}
