// Row-filled elements on a real book: read, change, write and read back; a missing row; a
// batch that fails whole; the change test by count, and two programs on one file where the
// second writer's change refuses the first writer's command.
#include "elements/Sql.DbFillAbleEment.h"

#include "TestBook.h"
#include "core/Exception.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <new>

using namespace kv;
using namespace kv::test;

namespace {

// Sets the book and the key but reads nothing; the order stays blank until the caller refreshes
// it.
Ref<TTestOrder> OrderOf(TTestBook* Book, const TGUID& IID) {
    const Ref<TTestOrder> order = MakeRef<TTestOrder>();
    order->Set_AccountBook(Book);
    order->SetUniqueIID(IID);
    return order;
}

// An order whose change test and write are given by the test.
class TScriptedOrder : public TTestOrder {
public:
    // An empty text means that the order has no change test.
    QString Dirty;
    // The statements of one write, joined by the connection's SQL maker and run as one batch.
    QStringList Batch;
    bool WriteRaises = false;
    bool WriteRaisesForeign = false; // an exception that is not the program's own
    // Counts the calls of SetKeyIID, so a test can tell a key that was set from an equal one that
    // was passed over.
    int KeysSet = 0;

protected:
    QString DirtySql() override { return Dirty; }
    // The exceptions come before any SQL exists, so they test a write that fails while its batch
    // is being made, as against one that the book refuses.
    QString WriteSql() override {
        if (WriteRaises) throw Exception(u"no batch"_qs);
        if (WriteRaisesForeign) throw std::bad_alloc();
        return Get_SqlDataConn()->Get_SqlMaker()->JoinSqls(Batch);
    }
    void SetKeyIID(const TGUID& Value) override {
        ++KeysSet;
        TTestOrder::SetKeyIID(Value);
    }
};

} // namespace

TEST(TDbKeyRWFillAbleElement, ReadChangeWriteAndReadBack) {
    TSharedBook file;
    const Ref<TTestBook> book = file.Open();
    const TGUID iid = AddOrder(*book->Get_SqlDataConn(), u"201507-001"_qs);

    const Ref<TTestOrder> order = OrderOf(book.get(), iid);
    ASSERT_EQ(order->Refresh(), S_OK);
    EXPECT_EQ(order->Get_Synstatus(), SynStatusSynced);
    // These are the fixed values AddOrder stores; the change tests further down rely on the same
    // time of 08:00:00.
    EXPECT_EQ(order->Prem.SN, u"201507-001"_qs);
    EXPECT_EQ(order->Prem.VrDate, EncodeDate(2015, 7, 5));
    EXPECT_EQ(order->Prem.ModifiedTime, EncodeDateTime(2015, 7, 5, 8, 0, 0, 0));

    // The apostrophe would end the SQL text early if the write did not escape it.
    order->Prem.Comments = u"加急 O'Brien"_qs;
    // The read left the order synced; it is made blank again so that the synced status below can
    // only come from the write. Direction 1 writes, 0 reads.
    order->Set_SynStatus(SynStatusBlank);
    ASSERT_EQ(order->Synchronization(1, nullptr), S_OK);
    EXPECT_EQ(order->Get_Synstatus(), SynStatusSynced);

    // A second program on the same file reads what was written, with the new ModifiedTime.
    const Ref<TTestOrder> again = OrderOf(file.Open().get(), iid);
    ASSERT_EQ(again->Refresh(), S_OK);
    EXPECT_EQ(again->Prem.Comments, u"加急 O'Brien"_qs);
    // Times are counted in days, so 1.0 / 24 is one hour. The stored time of 2015 would fail this,
    // so the write must have set a new one.
    EXPECT_GE(again->Prem.ModifiedTime, TDateTime(Now().Value - 1.0 / 24));

    // A new order: a fresh key, written by insert, found by a new element.
    const Ref<TTestOrder> fresh = MakeRef<TTestOrder>();
    fresh->Set_AccountBook(book.get());
    // The key is made by the element, not by the book, so fresh->IID() finds the row again after
    // the insert.
    fresh->SetRandomUniqueIID();
    fresh->Prem.SN = u"201507-002"_qs;
    fresh->Prem.VrDate = EncodeDate(2015, 7, 6);
    ASSERT_EQ(fresh->Synchronization(1, nullptr), S_OK);
    const Ref<TTestOrder> found = OrderOf(book.get(), fresh->IID());
    ASSERT_EQ(found->Refresh(), S_OK);
    EXPECT_EQ(found->Prem.SN, u"201507-002"_qs);
}

TEST(TDBSimpleFillAbleElement, MissingRowAnswersNoResultAndKeepsTheStatus) {
    const Ref<TTestBook> book = TTestBook::Open(u":memory:"_qs);
    const Ref<TTestOrder> order =
        OrderOf(book.get(), TGUID::FromLiteral("{00000000-0000-0000-0000-000000000001}"));
    // A status set by hand, so that the check after the read shows it was left alone.
    order->Set_SynStatus(2);
    // A missing row is S_FALSE, not a failure, and the empty Stored shows that no value was handed
    // to the order.
    EXPECT_EQ(order->Refresh(), S_FALSE);
    EXPECT_EQ(order->Get_Synstatus(), 2);
    EXPECT_TRUE(order->Stored.isEmpty());

    // A connection that is not working raises its error through the read.
    book->Get_SqlDataConn()->Disconnect();
    // A read lets the exception through to its caller, whereas an exception raised while a write
    // is being made comes back as E_FAIL.
    try {
        order->Refresh();
        ADD_FAILURE() << "no error raised";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), u"账套连接错误"_qs);
    }
    EXPECT_FALSE(order->QueryIsDirty()) << "a connection that is not working tells no change";
}

TEST(TDBSimpleFillAbleElement, WithoutAccountBookReadWriteAndChangeTestRaise) {
    const Ref<TTestOrder> order = MakeRef<TTestOrder>();
    // The text opens with the name of the element's own class.
    const QString text = u"TTestOrder未设置 AccountBook"_qs;
    // Without a book the write raises as well: this check lies outside the part of a write that
    // turns exceptions into E_FAIL.
    for (int direction : {0, 1}) {
        try {
            order->Synchronization(direction, nullptr);
            ADD_FAILURE() << "no error raised for direction " << direction;
        } catch (const Exception& error) {
            EXPECT_EQ(error.Message(), text);
        }
    }
    EXPECT_THROW(order->QueryIsDirty(), Exception);
    EXPECT_EQ(order->Get_Synstatus(), SynStatusBlank);
}

TEST(TDbKeyRWFillAbleElement, FailedBatchStoresNothing) {
    const Ref<TTestBook> book = TTestBook::Open(u":memory:"_qs);
    const TGUID iid = AddOrder(*book->Get_SqlDataConn(), u"201507-001"_qs);
    const Ref<TScriptedOrder> order = MakeRef<TScriptedOrder>();
    order->Set_AccountBook(book.get());
    order->SetUniqueIID(iid);
    // The first statement is good and the second names a table that does not exist, so the first
    // has already run when the batch fails and has to be undone.
    order->Batch = {Format(u"update V_Order set Comments='changed' where IID=%s;", {G(iid)}),
                    u"update NoSuchTable set Status=1;"_qs};
    EXPECT_EQ(order->Synchronization(1, nullptr), E_FAIL);
    order->WriteRaises = true;
    EXPECT_EQ(order->Synchronization(1, nullptr), E_FAIL);
    // WriteSql looks at this flag first; left on, it would hide the second kind of exception.
    order->WriteRaises = false;
    // std::bad_alloc does not derive from the program's Exception, so a handler for that class
    // alone would let it escape.
    order->WriteRaisesForeign = true;
    EXPECT_EQ(order->Synchronization(1, nullptr), E_FAIL) << "any exception is the failure code";
    EXPECT_EQ(order->Get_Synstatus(), SynStatusBlank);
    // The read also shows that the connection is still usable after three failed writes.
    ASSERT_EQ(order->Refresh(), S_OK);
    EXPECT_EQ(order->Prem.Comments, QString()) << "the first statement of the failed batch was kept";
}

TEST(TDBSimpleFillAbleElement, ChangeTestByCount) {
    const Ref<TTestBook> book = TTestBook::Open(u":memory:"_qs);
    const TGUID iid = AddOrder(*book->Get_SqlDataConn(), u"201507-001"_qs);
    // The query counts the rows that are still as they were read, so 1 means unchanged and 0 means
    // changed or deleted. The bare word "select" would fail as a query; the answer false shows
    // that so short a text is not run. The last two cases differ by one second: 08:00:00 finds the
    // stored row, 08:00:01 finds none.
    const struct {
        const char* name;
        QString sql;
        bool dirty;
    } cases[] = {
        {"no change test", QString(), false},
        {"text of six characters", u"select"_qs, false},
        {"count 0", u"select Count(1) From V_Order Where SN='none';"_qs, true},
        {"count 1", Format(u"select Count(1) From V_Order Where IID=%s;", {G(iid)}), false},
        {"the row as it was read",
         TVrCmdSqlMaker{iid, OrderTable, book->Get_SqlDataConn()}.DirtySql(
             EncodeDateTime(2015, 7, 5, 8, 0, 0, 0)),
         false},
        {"the row as it was not",
         TVrCmdSqlMaker{iid, OrderTable, book->Get_SqlDataConn()}.DirtySql(
             EncodeDateTime(2015, 7, 5, 8, 0, 1, 0)),
         true},
    };
    // One order serves all cases and needs no key, as the change query is taken from Dirty at each
    // call.
    const Ref<TScriptedOrder> order = MakeRef<TScriptedOrder>();
    order->Set_AccountBook(book.get());
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        order->Dirty = row.sql;
        EXPECT_EQ(order->QueryIsDirty(), row.dirty);
    }
    // A query the book refuses raises; it is not answered as "changed" or "unchanged", unlike a
    // connection that is not working, which answers false.
    order->Dirty = u"select Count(1) From NoSuchTable;"_qs;
    EXPECT_THROW(order->QueryIsDirty(), Exception);
}

TEST(TDBSimpleFillAbleElement, SecondWritersChangeRefusesTheFirstWritersCommand) {
    TSharedBook file;
    const Ref<TTestBook> mine = file.Open(), theirs = file.Open();
    const TGUID iid = AddOrder(*mine->Get_SqlDataConn(), u"201507-001"_qs);
    const Ref<TTestOrder> order = OrderOf(mine.get(), iid);
    ASSERT_EQ(order->Refresh(), S_OK);
    EXPECT_FALSE(order->QueryIsDirty());
    // With nothing changed the check passes silently; the texts it is given are used only for a
    // refusal.
    EXPECT_NO_THROW(order->CheckNotDirty(VrDirtyRefusal, order->Prem.SN, u"复核操作"_qs));

    // The other program rechecks the order on its own connection.
    const Ref<TTestOrder> other = OrderOf(theirs.get(), iid);
    ASSERT_EQ(other->Refresh(), S_OK);
    // The command runs straight on the other connection. The first order is told nothing and can
    // learn of it only by asking the book.
    ASSERT_EQ(theirs->Get_SqlDataConn()->ExecuteBatchSql(other->Maker().RecheckSql()), S_OK);

    EXPECT_TRUE(order->QueryIsDirty());
    const struct {
        // The texts differ slightly: the first two name a voucher, only the first ends with an
        // exclamation mark, and the third has neither. Each takes the number and then the
        // operation.
        const char16_t* refusal;
        QString operation;
        QString text;
    } refusals[] = {
        {VrDirtyRefusal, u"复核操作"_qs, u"数据已更改,请刷新单据201507-001再尝试复核操作!"_qs},
        {VrEditDirtyRefusal, u"编辑操作"_qs, u"数据已更改,请刷新单据201507-001再尝试编辑操作"_qs},
        {BeDirtyRefusal, u"删除操作"_qs, u"数据已更改,请刷新201507-001再尝试删除操作"_qs},
    };
    // A refusal does not re-read the order, so it stays dirty and every round is refused anew.
    for (const auto& row : refusals) {
        try {
            order->CheckNotDirty(row.refusal, order->Prem.SN, row.operation);
            ADD_FAILURE() << "not refused";
        } catch (const Exception& error) {
            EXPECT_EQ(error.Message(), row.text);
        }
    }

    // After a re-read the command may run; a deleted row refuses again.
    ASSERT_EQ(order->Refresh(), S_OK);
    // Status 1 is the other program's recheck. The read also took over the new time of change, so
    // the change test finds its row again.
    EXPECT_EQ(order->Prem.Status, 1);
    EXPECT_FALSE(order->QueryIsDirty());
    ASSERT_EQ(theirs->Get_SqlDataConn()->ExecuteBatchSql(
                  TBeCmdSqlMaker{iid, OrderTable, theirs->Get_SqlDataConn()}.DeleteSql()),
              S_OK);
    // A deleted row is counted as 0 just like a changed one, so the change test needs no case of
    // its own for it.
    EXPECT_TRUE(order->QueryIsDirty());
}

// Two users change one row within the same second: the second change is still seen, as a row's
// time of change keeps its milliseconds.
TEST(TDBSimpleFillAbleElement, ChangeWithinTheSecondOfTheReadIsSeen) {
    TSharedBook file;
    const Ref<TTestBook> mine = file.Open(), theirs = file.Open();
    const TGUID iid = AddOrder(*mine->Get_SqlDataConn(), u"201507-001"_qs);
    // Both runs write the same comment, so after the second one only the time of change differs.
    const QString change = Format(u"update V_Order set Comments='%s',ModifiedTime=now() where IID=%s;", {u"x"_qs, G(iid)});
    // Run once before the read, so that the order holds a time from now() with its milliseconds,
    // not the even 08:00:00 of AddOrder.
    ASSERT_EQ(theirs->Get_SqlDataConn()->ExecuteBatchSql(change), S_OK);
    const Ref<TTestOrder> order = OrderOf(mine.get(), iid);
    ASSERT_EQ(order->Refresh(), S_OK);
    // If the milliseconds were lost on the way from the row to the change query, the row would not
    // be found and would look changed.
    EXPECT_FALSE(order->QueryIsDirty()) << "the time read is found again";
    // Keeps the two now() values at least a few milliseconds apart; with equal times the second
    // change could not be seen.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    ASSERT_EQ(theirs->Get_SqlDataConn()->ExecuteBatchSql(change), S_OK);
    try {
        order->CheckNotDirty(BeDirtyRefusal, order->Prem.SN, u"编辑操作"_qs);
        ADD_FAILURE() << "the change of the other user was not seen";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), u"数据已更改,请刷新201507-001再尝试编辑操作"_qs);
    }
}

TEST(TDBSimpleFillAbleElement, LoadVArryFillsByIndexAndMarksSynced) {
    const Ref<TTestOrder> order = MakeRef<TTestOrder>();
    // No values means nothing is filled, yet the order still counts as synced. No account book is
    // needed to load from an array.
    EXPECT_EQ(order->LoadVArry({}), S_OK);
    EXPECT_TRUE(order->Stored.isEmpty());
    EXPECT_EQ(order->Get_Synstatus(), SynStatusSynced);

    // Made blank again so that the synced status at the end comes from the second load.
    order->Set_SynStatus(SynStatusBlank);
    const TGUID iid = TGUID::FromLiteral("{00000000-0000-0000-0000-000000000007}");
    // Position decides the field: 0 the key, 1 the status, 2 the comments, 3 the number. The
    // status goes in as a 64-bit number and has to keep its sign.
    EXPECT_EQ(order->LoadVArry({iid, int64_t(-1), u"备注"_qs, u"201507-007"_qs}), S_OK);
    // Stored holds the index of each value handed over, so this also shows that each came once and
    // in order.
    EXPECT_EQ(order->Stored, (QStringList{u"0"_qs, u"1"_qs, u"2"_qs, u"3"_qs}));
    EXPECT_EQ(order->IID(), iid);
    EXPECT_EQ(order->Prem.Status, -1);
    EXPECT_EQ(order->Prem.SN, u"201507-007"_qs);
    EXPECT_EQ(order->Get_Synstatus(), SynStatusSynced);
}

TEST(TDbKeySimpleFillAbleElement, NewKeyOnlyMakesTheElementBlank) {
    const Ref<TScriptedOrder> order = MakeRef<TScriptedOrder>();
    const TGUID iid = TGUID::FromLiteral("{00000000-0000-0000-0000-000000000001}");
    order->SetUniqueIID(iid);
    // Set by hand, so that setting the same key again can be seen to leave both the status and the
    // counter alone.
    order->Set_SynStatus(SynStatusSynced);
    order->SetUniqueIID(iid);
    EXPECT_EQ(order->KeysSet, 1);
    EXPECT_EQ(order->Get_Synstatus(), SynStatusSynced);
    // A random key takes the same path as a given one: it differs from the old key, so it is set
    // and the order falls back to blank.
    order->SetRandomUniqueIID();
    EXPECT_EQ(order->KeysSet, 2);
    EXPECT_NE(order->IID(), iid);
    EXPECT_NE(order->IID(), GUID_NULL);
    EXPECT_EQ(order->Get_Synstatus(), SynStatusBlank);
}

TEST(TDBSimpleFillAbleElement, TypeNameIsTheKindsOrTheClassName) {
    // Overrides only what the base requires and gives no type name, so the class name stands in,
    // without the scope of the test it is declared in.
    class TPlain : public TDBSimpleFillAbleElement {
        TGUID IID() override { return GUID_NULL; }
        QString ReadSql() override { return {}; }
        void Set_Value(int, const Variant&) override {}
    };
    EXPECT_EQ(MakeRef<TPlain>()->TypeName(), u"TPlain"_qs);
    EXPECT_EQ(MakeRef<TTestOrder>()->TypeName(), u"订单"_qs);
}
