// The in-store voucher on a real book: what saving a draft, posting, voiding and a failed save
// leave in the tables, the discount carried into the stock rows, the refusals, the hold
// options, the list and search rows, and books whose poster was killed mid-way.
#include "core/tests/ChildProgram.h"
#include "vouchers/tests/TestInStore.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>

using namespace kv;
using namespace kv::test;

namespace {

// Checks in-store vouchers against the tables of a real account book. A test builds a voucher with
// NewVoucher, saves it with Synchronization, reads it back with Read and then compares rows
// through Count and In. Status decides what is expected: -1 is a draft without stock rows, 0 is
// posted with one RWareIn row per line, -5 is voided. The wares, provider and room are added anew
// for each test and shared by its vouchers. The last test also runs this executable as a child
// process and inspects the book after killing it.
class TInStoreRoomTest : public TInStoreTestBase {
protected:
    // These initialisers run while the fixture is constructed, after the base class and before the
    // test body, so the base must already have an open book. They run in the order of declaration.
    TGUID WareA = AddWare(u"A1"_qs, u"刹车片"_qs, 10);
    TGUID WareB = AddWare(u"B1"_qs, u"机油滤清器"_qs, 20);
    TGUID Provider = AddProvider(u"东风配件"_qs, u"0731-1234"_qs);
    TGUID Room = AddRoom(u"一号库"_qs);

    // Looks a stock row up by voucher and ware together and yields a single value. It suits
    // vouchers that list a ware once; with the same ware on two lines, two rows would match.
    Variant In(const QString& Field, const TGUID& Voucher, const TGUID& Ware) {
        return Conn->Value(Format(u"select %s from RWareIn where VIID=%s and WareIID=%s;", {Field, G(Voucher), G(Ware)}));
    }
};

TEST_F(TInStoreRoomTest, ADraftWritesNoStockAndPostingItWritesOneRowPerLine) {
    // A line is ware, amount, price: {WareA, 2, 12.5} is expected below as Amount 2 and PerPrice
    // 12.5.
    const Ref<TInStoreRoomElement> v = NewVoucher(u"202612-001"_qs, -1, {{WareA, 2, 12.5}, {WareB, 3, 20}}, Provider, Room);
    v->Detail.EmployeeName = u"王五"_qs;
    ASSERT_EQ(v->Synchronization(1, nullptr), S_OK);
    const TGUID iid = v->IID();
    EXPECT_EQ(Count(u"V_InStoreRoom"_qs, u"Status=-1 and IID="_qs + G(iid)), 1);
    EXPECT_EQ(Count(u"RWareIn"_qs), 0);
    // The log row is written with the draft. Posting adds none, so the same count of 1 is expected
    // again after Post.
    EXPECT_EQ(Count(u"LNewLog"_qs, u"VIID="_qs + G(iid)), 1);

    // Posting goes through an element read from the book, so it works from what the draft save
    // stored and not from the fields still in v.
    const Ref<TAdVInStoreRoomElement> read = Read(iid);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->Post(true), S_OK);
    EXPECT_EQ(read->GetVrStatus(), 0);
    EXPECT_EQ(Count(u"V_InStoreRoom"_qs, u"Status=0 and IID="_qs + G(iid)), 1);
    EXPECT_EQ(Count(u"RWareIn"_qs), 2);
    // The total is 2 and the count under all these conditions is 2 as well, so both rows carry the
    // header's provider, room, number, type and discount.
    EXPECT_EQ(Count(u"RWareIn"_qs, Format(u"VIID=%s and OrganType=2 and VDiscount=1 and OrganIID=%s and StoreRoomIID=%s "
                                          u"and VSN='202612-001' and VTypeIID=%s",
                                          {G(iid), G(Provider), G(Room), G(InStoreRoomVTypeIID)})),
              2);
    EXPECT_EQ(In(u"Amount"_qs, iid, WareA).ToDouble(), 2.0);
    EXPECT_EQ(In(u"PerPrice"_qs, iid, WareA).ToDouble(), 12.5);
    EXPECT_EQ(In(u"Amount"_qs, iid, WareB).ToDouble(), 3.0);
    // The name was set before the draft was saved, so it has come through the save, the read and
    // the posting.
    EXPECT_TRUE(In(u"VSummyXML"_qs, iid, WareA).ToString().contains(u"EmployeeName=\"王五\""_qs));
    EXPECT_EQ(Count(u"LNewLog"_qs, u"VIID="_qs + G(iid)), 1);
    // A posted voucher offers no second posting: the stock changed once.
    EXPECT_EQ(read->Get_ActionMask() & VrCmdPost, 0);
}

TEST_F(TInStoreRoomTest, TheStockRowsCarryTheVouchersDiscountRatio) {
    // The ratio is Amount divided by Before: 95 / 100 gives 0.95. A Before of zero cannot be
    // divided by and counts as no discount, so {0, 5} gives 1.0.
    const struct {
        double Before, Amount, Ratio;
    } cases[] = {{100, 95, 0.95}, {100, 100, 1.0}, {0, 0, 1.0}, {0, 5, 1.0}};
    for (const auto& c : cases) {
        // Status 0 makes the first save write the stock rows, with no separate Post. The random
        // number keeps the loop's vouchers from sharing one.
        const Ref<TInStoreRoomElement> v = NewVoucher(CreateRandomGUID().ToString(), 0, {{WareA, 1, 1}}, Provider, Room);
        v->Detail.WareAmountbeforeDiscount = Currency::FromDouble(c.Before);
        v->Detail.WareAmount = Currency::FromDouble(c.Amount);
        ASSERT_EQ(v->Synchronization(1, nullptr), S_OK);
        // All passes store WareA in the same table, so the row is picked by this pass's own
        // voucher.
        EXPECT_EQ(In(u"VDiscount"_qs, v->IID(), WareA).ToDouble(), c.Ratio) << c.Before << " " << c.Amount;
    }
}

TEST_F(TInStoreRoomTest, AFailingThirdStockRowLeavesTheBookAsItWas) {
    // The count is taken before the insert: the first row sees 0 and the second sees 1, so both
    // pass, while the third sees 2 and is aborted. This relies on RWareIn being empty at the
    // start.
    Script(File.FileName, u"CREATE TRIGGER third BEFORE INSERT ON RWareIn WHEN (SELECT count(*) FROM RWareIn) >= 2 "
                          u"BEGIN SELECT RAISE(ABORT, 'no room'); END;"_qs);
    TScriptedUIService ui;
    const Ref<TInStoreRoomElement> v =
        NewVoucher(u"202612-009"_qs, 0, {{WareA, 1, 1}, {WareB, 2, 2}, {WareA, 3, 3}}, Provider, Room);
    EXPECT_NE(v->Synchronization(1, nullptr), S_OK);
    // The element must not keep an identity for a voucher that is not in the book.
    EXPECT_EQ(v->IID(), GUID_NULL);
    // In SQLite, RAISE(ABORT) undoes just the failing statement. Rows from earlier statements are
    // gone only if the whole save is rolled back, which these three zero counts check.
    EXPECT_EQ(Count(u"V_InStoreRoom"_qs), 0);
    EXPECT_EQ(Count(u"RWareIn"_qs), 0);
    EXPECT_EQ(Count(u"LNewLog"_qs), 0);
}

TEST_F(TInStoreRoomTest, VoidingRemovesThePostedStockAndAStandingSettlementRefusesIt) {
    const Ref<TInStoreRoomElement> posted = NewVoucher(u"1"_qs, 0, {{WareA, 1, 1}, {WareB, 1, 1}}, Provider, Room);
    ASSERT_EQ(posted->Synchronization(1, nullptr), S_OK);
    const Ref<TInStoreRoomElement> draft = NewVoucher(u"2"_qs, -1, {{WareA, 1, 1}}, Provider, Room);
    ASSERT_EQ(draft->Synchronization(1, nullptr), S_OK);
    // Plants a stock row under the draft by hand. Voiding a draft must leave stock alone, and
    // without a row here a needless delete would go unnoticed.
    Run(Format(u"insert into RWareIn(IID,WareIID,VIID) values (%s,%s,%s);", {G(CreateRandomGUID()), G(WareA), G(draft->IID())}));

    ASSERT_EQ(Read(posted->IID())->invalid(true), S_OK);
    // Voiding keeps the voucher row and marks it -5; just its stock rows are removed.
    EXPECT_EQ(Count(u"V_InStoreRoom"_qs, u"Status=-5 and IID="_qs + G(posted->IID())), 1);
    EXPECT_EQ(Count(u"RWareIn"_qs, u"VIID="_qs + G(posted->IID())), 0);
    // A draft has no stock rows of its own to remove: only its status changes.
    ASSERT_EQ(Read(draft->IID())->invalid(true), S_OK);
    EXPECT_EQ(Count(u"RWareIn"_qs, u"VIID="_qs + G(draft->IID())), 1);

    // This voucher is not saved: Check_Invalid answers from the fields in memory, so they can be
    // set directly.
    const Ref<TInStoreRoomElement> settled = NewVoucher(u"3"_qs, 0, {{WareA, 1, 1}}, Provider, Room);
    settled->Detail.FirstPayed = Currency(1);
    QString reason;
    EXPECT_FALSE(settled->Check_Invalid(reason));
    EXPECT_EQ(reason, u"该单据已经现结,建议先弃结"_qs);
    // The payment is cleared first so that the second refusal can come from the period alone.
    settled->Detail.FirstPayed = Currency();
    settled->Detail.VPeriodIID = CreateRandomGUID();
    EXPECT_FALSE(settled->Check_Invalid(reason));
    EXPECT_EQ(reason, u"该单据已经结帐,不能作废"_qs);
}

TEST_F(TInStoreRoomTest, PostingIsRefusedNamingTheLineWhoseWareWasDeleted) {
    const Ref<TInStoreRoomElement> v = NewVoucher(u"1"_qs, -1, {{WareA, 1, 1}, {WareB, 1, 1}}, Provider, Room);
    ASSERT_EQ(v->Synchronization(1, nullptr), S_OK);
    // The ware disappears after the draft was saved. It stands on the second line, and the message
    // counts lines from 1, hence "第 2 行".
    Run(u"delete from EWare where IID="_qs + G(WareB) + u";"_qs);
    TScriptedUIService ui;
    const Ref<TAdVInStoreRoomElement> read = Read(v->IID());
    QString reason;
    EXPECT_FALSE(read->Check_Post(reason));
    EXPECT_EQ(reason, u"第 2 行配件清单无效,无法过账出库"_qs);
    // Post meets the same refusal as Check_Post. The first line's ware is still valid, yet no
    // stock row may be written for it, and the voucher stays a draft.
    EXPECT_EQ(read->Post(true), E_FAIL);
    EXPECT_EQ(Count(u"RWareIn"_qs), 0);
    EXPECT_EQ(Count(u"V_InStoreRoom"_qs, u"Status=-1"_qs), 1);
}

TEST_F(TInStoreRoomTest, HoldBitsKeepWhatTheUserChose) {
    const Ref<TInStoreRoomElement> v = NewVoucher(u"1"_qs, 0, {{WareA, 1, 1}}, Provider, Room);
    v->Detail.EmployeeName = u"王五"_qs;
    v->Detail.CatalogIID = CatalogGiftInIID;
    // The three bits together keep provider, room and catalogue. The employee, the ware lines and
    // the number are not covered by them and are emptied.
    v->ClearByHold(4 | 8 | 16);
    EXPECT_EQ(v->Detail.Provider_IID, Provider);
    EXPECT_EQ(v->Detail.StoreRoomIID, Room);
    EXPECT_EQ(v->Detail.CatalogIID, CatalogGiftInIID);
    EXPECT_TRUE(v->Detail.EmployeeName.isEmpty());
    EXPECT_TRUE(v->Detail.WareSetXML.isEmpty());
    EXPECT_TRUE(v->GetSN().isEmpty());
    // The first clearing emptied the name, so it is set again before testing the bit that keeps
    // it.
    v->Detail.EmployeeName = u"王五"_qs;
    v->ClearByHold(32);
    EXPECT_EQ(v->Detail.EmployeeName, u"王五"_qs);
    EXPECT_EQ(v->Detail.Provider_IID, GUID_NULL);
}

TEST_F(TInStoreRoomTest, ListAndSearchRowsShowTheVoucherAndBlankADeletedProvider) {
    const Ref<TInStoreRoomElement> v = NewVoucher(u"202612-003"_qs, 0, {{WareA, 2, 5}}, Provider, Room);
    // The single line comes to 2 × 5 = 10. With 9 as the amount after discount, column 7 is
    // expected to show the difference, 1.
    v->Detail.WareAmount = Currency(9);
    v->Detail.EmployeeName = u"王五"_qs;
    ASSERT_EQ(v->Synchronization(1, nullptr), S_OK);
    const Ref<TAdVInStoreRoomElement> row = Read(v->IID());
    ASSERT_EQ(row->ColumnCount(), 21);
    EXPECT_EQ(row->Columns(5), u"配件金额 "_qs);
    EXPECT_EQ(row->Values(1).ToString(), u"一号库"_qs);
    EXPECT_EQ(row->Values(2).ToString(), u"东风配件"_qs);
    EXPECT_EQ(row->Values(3).ToString(), u"0731-1234"_qs);
    EXPECT_EQ(row->Values(4).ToString(), u"挂账订购"_qs);
    EXPECT_EQ(row->Values(7).ToCurrency(), Currency(1));
    EXPECT_EQ(row->Values(14).ToString(), u"待结帐"_qs);
    EXPECT_EQ(row->ColumnStyle(5), ecsCurrency | ecsSum);
    EXPECT_EQ(row->ColumnsPriority(3), -1);
    // The search row has its own numbering: the provider is column 1 here but column 2 in the list
    // row.
    EXPECT_EQ(row->SearchValues(1).ToString(), u"东风配件"_qs);
    EXPECT_EQ(row->SearchValues(2).ToString(), u"王五"_qs);

    // The name and phone in the row depend on the provider's record, so once that is deleted a
    // newly read voucher shows blanks instead of failing.
    Run(u"delete from EProvider where IID="_qs + G(Provider) + u";"_qs);
    const Ref<TAdVInStoreRoomElement> orphan = Read(v->IID());
    EXPECT_TRUE(orphan->Values(2).ToString().isEmpty());
    EXPECT_TRUE(orphan->Values(3).ToString().isEmpty());
}

TEST_F(TInStoreRoomTest, ThePageShowsTheCashSettleButtonOnlyForAnUnsettledCashPurchase) {
    const Ref<TInStoreRoomElement> v = NewVoucher(u"202612-004"_qs, 0, {{WareA, 1, 100}}, Provider, Room);
    v->Detail.CatalogIID = CatalogCashPurchaseIID;
    ASSERT_EQ(v->Synchronization(1, nullptr), S_OK);
    const QString page = Read(v->IID())->Content();
    EXPECT_TRUE(page.contains(u"202612-004"_qs));
    EXPECT_TRUE(page.contains(u"刹车片"_qs)) << page.toStdString();
    EXPECT_TRUE(page.contains(u"cashsettle"_qs));
    // Changed in memory and not saved: Content draws the page from the element's present fields,
    // so the button gives way to the settled mark at once.
    v->Detail.FirstPayed = Currency(100);
    EXPECT_FALSE(v->Content().contains(u"cashsettle"_qs));
    EXPECT_TRUE(v->Content().contains(u"现结"_qs));
}

// The test runs this executable again as its child, which saves drafts and posts them through
// the voucher's post command until the test kills it (SIGKILL) at a random moment. Every book
// left behind passes SQLite's integrity check and holds only whole vouchers: a posted voucher
// with both its stock rows and its log row, a draft with its log row and no stock, and no
// stock or log row without its voucher.
TEST_F(TInStoreRoomTest, KilledWhilePostingLeavesOnlyWholeVouchers) {
    static const char Marker[] = "zezer: posting\n";
    // The variable tells the two roles apart. Without this branch the child would start children
    // of its own.
    if (qEnvironmentVariableIsSet("ZEZER_POSTING_CHILD")) {
        // The child: its book lies in the folder the parent chose as TMPDIR.
        QElapsedTimer running;
        running.start();
        // The limit lets a child end by itself if its parent is gone; normally it is killed long
        // before.
        for (int i = 0; running.elapsed() < 60000; ++i) {
            // Two lines per voucher: the parent's check for exactly 2 stock rows depends on this.
            const Ref<TInStoreRoomElement> draft =
                NewVoucher(QString::number(i), -1, {{WareA, 1.0 + i % 3, 10}, {WareB, 2, 20}}, Provider, Room);
            // A failed assertion leaves the test body and the child exits normally, which the
            // parent notices because Crashed() is then false.
            ASSERT_EQ(draft->Synchronization(1, nullptr), S_OK);
            ASSERT_EQ(Read(draft->IID())->Post(true), S_OK);
            if (i == 0) {
                std::fputs(Marker, stdout);
                // Output to a pipe is buffered, so without the flush the marker could stay in the
                // child while the parent waits.
                std::fflush(stdout);
            }
        }
        return;
    }

    const ::testing::TestInfo* self = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter = u"--gtest_filter="_qs + QString::fromLatin1(self->test_suite_name()) + u'.' +
                           QString::fromLatin1(self->name());
    QTemporaryDir runs;
    // The fixed seed repeats the same delays on each execution, though the point the child has
    // reached by then still varies.
    QRandomGenerator random(58);
    QElapsedTimer clock;
    clock.start();
    int run = 0, posted = 0;
    // Runs at least 4 times and at most 16, starting no further run after 20 seconds. At 6 seconds
    // a run it stops after 4, at 1 second it reaches 16.
    for (; run < 16 && (run < 4 || clock.elapsed() < 20000); ++run) {
        SCOPED_TRACE(run);
        const QString folder = runs.filePath(QString::number(run));
        ASSERT_TRUE(QDir().mkpath(folder));
        TChildProgram child;
        ASSERT_TRUE(child.Start(QCoreApplication::applicationFilePath(), {filter},
                                {{u"ZEZER_POSTING_CHILD"_qs, u"1"_qs}, {u"TMPDIR"_qs, folder}}));
        ASSERT_TRUE(child.WaitForOutput(Marker, 60000)) << child.Output().toStdString();
        QThread::msleep(random.bounded(120));
        child.Kill();
        // The process must be gone before its book is opened here, or it could still be writing to
        // it.
        ASSERT_TRUE(child.WaitForFinished(20000));
        EXPECT_TRUE(child.Crashed()) << "the child ended before it was killed";

        // The search is recursive because the book lies in a temporary folder whose name the
        // parent does not know. The kill prevents the child from cleaning that folder up.
        QDirIterator found(folder, {u"账套.wdb"_qs}, QDir::Files, QDirIterator::Subdirectories);
        ASSERT_TRUE(found.hasNext());
        const QString book = found.next();
        // SQLite recovers from an interrupted transaction when the database is next opened and
        // read, so the counts below see the recovered state.
        EXPECT_EQ(OpenAccountBook(book)->IntegrityCheck(), u"ok"_qs);
        const Ref<TBookConn> conn = MakeRef<TBookConn>(book);
        // Correlated subqueries: they count the rows belonging to the voucher being tested, so a
        // condition such as stock<>2 selects the broken vouchers, and the expected number of those
        // is 0.
        const QString stock = u"(select Count(1) from RWareIn where RWareIn.VIID=V_InStoreRoom.IID)"_qs;
        const QString logs = u"(select Count(1) from LNewLog where LNewLog.VIID=V_InStoreRoom.IID)"_qs;
        EXPECT_EQ(conn->Count(u"V_InStoreRoom"_qs, u"Status=0 and "_qs + stock + u"<>2"_qs), 0);
        EXPECT_EQ(conn->Count(u"V_InStoreRoom"_qs, u"Status=-1 and "_qs + stock + u"<>0"_qs), 0);
        EXPECT_EQ(conn->Count(u"V_InStoreRoom"_qs, logs + u"<>1"_qs), 0);
        EXPECT_EQ(conn->Count(u"V_InStoreRoom"_qs, u"Status not in (0,-1)"_qs), 0);
        EXPECT_EQ(conn->Count(u"RWareIn"_qs, u"VIID not in (select IID from V_InStoreRoom)"_qs), 0);
        EXPECT_EQ(conn->Count(u"LNewLog"_qs, u"VIID not in (select IID from V_InStoreRoom)"_qs), 0);
        posted += conn->Count(u"V_InStoreRoom"_qs, u"Status=0"_qs);
    }
    // The marker follows the first posting, so a run contributes at least 1. A total above the
    // number of runs shows that some child went on posting after it: 16 runs with one voucher each
    // would fail.
    EXPECT_GT(posted, run) << "the kills came before the posting";
}

} // namespace
