// Synchronisation: the status moves of both roots, reading only when blank, the list read that
// refuses to re-enter, and the reuse of element objects across re-reads of a compacted list on
// a real book.
#include "elements/Sql.DbSyncElement.h"

#include "TestBook.h"
#include "accountbook/velm.SqlCmder.h"
#include "core/Exception.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kv;
using namespace kv::test;

namespace {

// Answers the scripted results; Read may raise instead and records the status it saw.
template <class Root> class TScripted : public Root {
public:
    HRESULT ReadResult = S_OK;
    HRESULT WriteResult = S_OK;
    bool ReadRaises = false;
    int Reads = 0;
    int StatusDuringRead = -1;
    TGUID IID() override { return GUID_NULL; }

protected:
    // The status is noted before the raise, so a test can also see it for a read that fails. Reads
    // goes up first, which makes raising reads count too.
    HRESULT Read(IProgressTaskCallback*) override {
        ++Reads;
        StatusDuringRead = this->Get_Synstatus();
        if (ReadRaises) throw Exception(u"账套连接错误"_qs);
        return ReadResult;
    }
    HRESULT Write() override { return WriteResult; }
};

// Both roots get the same scripted behaviour from the template, so that one table can be run
// against either.
class TSimpleScripted : public TScripted<TDbSimpleSyncElement> {};
class TAggregateScripted : public TScripted<TDBSyncElement> {};

struct TSyncCase {
    const char* name;
    int direction;
    HRESULT read, write;
    HRESULT result;
    int status; // after the call, starting from 2 (a status no call sets)
};

// S_OK alone moves the status to synced; S_FALSE and failures are passed through and leave it. The
// last two rows script S_OK for both reading and writing, so their S_FALSE can come only from the
// direction.
const TSyncCase SyncCases[] = {
    {"read done", 0, S_OK, S_OK, S_OK, SynStatusSynced}, {"read finds no row", 0, S_FALSE, S_OK, S_FALSE, 2},
    {"read fails", 0, E_FAIL, S_OK, E_FAIL, 2},          {"write done", 1, S_OK, S_OK, S_OK, SynStatusSynced},
    {"write fails", 1, S_OK, E_FAIL, E_FAIL, 2},         {"other direction", 2, S_OK, S_OK, S_FALSE, 2},
    {"negative direction", -1, S_OK, S_OK, S_FALSE, 2},
};

template <class E> void ExpectSyncCases() {
    for (const TSyncCase& row : SyncCases) {
        SCOPED_TRACE(row.name);
        const Ref<E> e = MakeRef<E>();
        // Starting from 2 and not from blank makes "left alone" differ from "set back to blank",
        // which would otherwise look the same.
        e->Set_SynStatus(2);
        e->ReadResult = row.read;
        e->WriteResult = row.write;
        EXPECT_EQ(e->Synchronization(row.direction, nullptr), row.result);
        EXPECT_EQ(e->Get_Synstatus(), row.status);
        // A write or an unknown direction must not read on the side, so the count is 1 for
        // direction 0 and 0 for the rest.
        EXPECT_EQ(e->Reads, row.direction == 0 ? 1 : 0);
    }
}

} // namespace

TEST(TDbSimpleSyncElement, SynchronizationByDirection) {
    ExpectSyncCases<TSimpleScripted>();
}

TEST(TDBSyncElement, SynchronizationByDirection) {
    ExpectSyncCases<TAggregateScripted>();
}

TEST(TDbSimpleSyncElement, BaseReadsAndWritesNothing) {
    class TBare : public TDbSimpleSyncElement {
        TGUID IID() override { return GUID_NULL; }
    };
    class TBareAggregate : public TDBSyncElement {};
    // Both bare elements are held by the interface they share, so the loop checks the defaults of
    // the two roots alike.
    const Ref<ISynchronizationAble> elements[] = {MakeRef<TBare>(), MakeRef<TBareAggregate>()};
    for (const Ref<ISynchronizationAble>& e : elements) {
        // The defaults report E_NOTIMPL, which counts as a failure like others: the element stays
        // blank and isn't dirty.
        EXPECT_EQ(e->Synchronization(0, nullptr), E_NOTIMPL);
        EXPECT_EQ(e->Synchronization(1, nullptr), E_NOTIMPL);
        EXPECT_EQ(e->Get_Synstatus(), SynStatusBlank);
        EXPECT_FALSE(e->QueryIsDirty());
    }
}

TEST(TDBSyncElement, ReadingStatusOnlyWhileTheReadRuns) {
    const Ref<TAggregateScripted> e = MakeRef<TAggregateScripted>();
    EXPECT_EQ(e->Refresh(), S_OK);
    // The status seen within the read differs from the one after it, so the reading status is set
    // before Read runs and replaced once it has returned.
    EXPECT_EQ(e->StatusDuringRead, SynStatusReading);
    EXPECT_EQ(e->Get_Synstatus(), SynStatusSynced);

    // A failed or raising read leaves the status as it was, so a blank element is read again.
    e->DisActive();
    e->ReadResult = E_FAIL;
    EXPECT_EQ(e->RefreshWhenBlank(), E_FAIL);
    EXPECT_EQ(e->Get_Synstatus(), SynStatusBlank);
    // ReadResult is still E_FAIL, but the raise comes before it is returned, so this case tests
    // the way out by exception.
    e->ReadRaises = true;
    EXPECT_THROW(e->RefreshWhenBlank(), Exception);
    EXPECT_EQ(e->Get_Synstatus(), SynStatusBlank);
    // The first Refresh, the failed read and the raising one make three. RefreshWhenBlank ran both
    // times because the status had gone back to blank.
    EXPECT_EQ(e->Reads, 3);

    // The simple root has no reading status.
    const Ref<TSimpleScripted> simple = MakeRef<TSimpleScripted>();
    simple->Refresh();
    // The simple root changes its status after the read has returned, so the read still sees
    // blank.
    EXPECT_EQ(simple->StatusDuringRead, SynStatusBlank);
}

TEST(TDBSyncElement, RefreshWhenBlankReadsOnceUntilDisActive) {
    const Ref<TAggregateScripted> e = MakeRef<TAggregateScripted>();
    EXPECT_EQ(e->RefreshWhenBlank(), S_OK);
    EXPECT_EQ(e->RefreshWhenBlank(), S_OK);
    EXPECT_EQ(e->Reads, 1);
    // DisActive drops the status to blank and reads nothing itself; the second read comes from the
    // RefreshWhenBlank that follows.
    EXPECT_EQ(e->DisActive(), 0);
    EXPECT_EQ(e->Get_Synstatus(), SynStatusBlank);
    EXPECT_EQ(e->RefreshWhenBlank(), S_OK);
    EXPECT_EQ(e->Reads, 2);
}

namespace {

// A list whose reading step is a function of the test.
class TScriptedList : public TDBSyncList {
public:
    std::function<HRESULT(IInterfaceList*)> Step;
    // Opens the protected ReuseOldBuff to the test. It is meant to be called from within Step,
    // while the elements of the previous read are still at hand.
    Ref<IInterface> ReuseOldBuffForTest(const QList<Variant>& Row) { return ReuseOldBuff(Row); }

protected:
    HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback*) override { return Step(List); }
};

} // namespace

TEST(TDBSyncList, ReadRefillsTheSameListAndRefusesToReEnter) {
    const Ref<TScriptedList> list = MakeRef<TScriptedList>();
    // Taken before the first read and compared after it: callers may keep this list, since a read
    // refills it and doesn't put another in its place.
    const Ref<IInterfaceList> elements = list->GetElements();
    HRESULT nested = S_OK;
    int nestedCount = -1;
    // The lambda captures list by reference. It is stored in the list's own Step, so a captured
    // copy of the Ref would make the list hold itself and never be released.
    list->Step = [&](IInterfaceList* List) {
        EXPECT_EQ(List, elements.get());
        List->Add(MakeRef<TInterfaceList>());
        // Refreshing from within the running read calls this same step again unless it is refused,
        // and would then recurse without end.
        nested = list->Refresh();
        // The element added before the nested call must still be there, so a refused refresh has
        // to return before it clears anything.
        nestedCount = List->Count();
        return S_OK;
    };
    EXPECT_EQ(list->Refresh(), S_OK);
    EXPECT_EQ(nested, S_FALSE);
    EXPECT_EQ(nestedCount, 1) << "the nested read cleared the list";
    EXPECT_EQ(list->GetElements(), elements);
    EXPECT_EQ(elements->Count(), 1);

    // A raising read ends the reading too: the next read runs.
    list->Step = [](IInterfaceList*) -> HRESULT { throw Exception(u"账套连接错误"_qs); };
    EXPECT_THROW(list->Refresh(), Exception);
    EXPECT_EQ(elements->Count(), 1) << "the rows shown before are back";
    list->Step = [](IInterfaceList*) { return S_OK; };
    // S_OK here shows that the raise ended the reading state; otherwise this call would be refused
    // with S_FALSE like the nested one. The step adds no rows, and an empty list still counts as
    // synced.
    EXPECT_EQ(list->Refresh(), S_OK);
    EXPECT_EQ(list->Get_Synstatus(), SynStatusSynced);
}

// Regression: a failed read left its list empty, so that a list shown before read as empty
// ("该处内容为空") once the hosted book's server was lost. A failed read puts back the rows
// shown before and says that it failed; a stopped one keeps the rows read so far.
TEST(TDBSyncList, StoppedReReadKeepsWhatItReadAFailedOneWhatItShowed) {
    // The first read shows three rows, and each step adds one new row before it ends. A count of 1
    // therefore means the new, partial rows were kept, and 3 means the old ones came back.
    const struct {
        const char* name;
        std::function<HRESULT(IInterfaceList*)> step;
        bool raises;
        int rows;
        bool failed;
    } rows[] = {
        {"stopped by the user",
         [](IInterfaceList* List) {
             List->Add(MakeRef<TInterfaceList>());
             // S_FALSE stands for a stop: the one row read so far replaces the three shown before.
             return S_FALSE;
         },
         false, 1, false},
        {"failed",
         [](IInterfaceList* List) {
             List->Add(MakeRef<TInterfaceList>());
             // A failure code discards the row just added and restores the three from before.
             return E_FAIL;
         },
         false, 3, true},
        {"raised",
         [](IInterfaceList* List) -> HRESULT {
             List->Add(MakeRef<TInterfaceList>());
             throw Exception(u"账套连接错误"_qs);
         },
         true, 3, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Ref<TScriptedList> list = MakeRef<TScriptedList>();
        // Counts the complete reads alone, since the steps in the table don't touch it: one before
        // the broken read and one after it make the 2 expected below.
        int reads = 0;
        list->Step = [&](IInterfaceList* List) {
            ++reads;
            for (int i = 0; i < 3; ++i)
                List->Add(MakeRef<TInterfaceList>());
            return S_OK;
        };
        ASSERT_EQ(list->RefreshWhenBlank(), S_OK);
        ASSERT_EQ(list->Get_Synstatus(), SynStatusSynced);
        // Holding the first row keeps its address taken, so finding it again at index 0 proves the
        // old object is back and not a new one.
        const Ref<IInterface> first = list->GetElements()->Get(0);

        list->Step = row.step;
        if (row.raises)
            EXPECT_THROW(list->Refresh(), Exception);
        else
            EXPECT_NE(list->Refresh(), S_OK);
        EXPECT_EQ(list->GetElements()->Count(), row.rows);
        if (row.failed) {
            EXPECT_EQ(list->GetElements()->Get(0), first) << "the same rows, not copies";
        }
        // A stop and a failure both leave the status blank, so this flag is what tells them apart.
        EXPECT_EQ(list->IsLastReadFailed(), row.failed);
        EXPECT_EQ(list->Get_Synstatus(), SynStatusBlank) << "an incomplete list never passes for read";

        list->Step = [&](IInterfaceList* List) {
            ++reads;
            List->Add(MakeRef<TInterfaceList>());
            return S_OK;
        };
        EXPECT_EQ(list->RefreshWhenBlank(), S_OK);
        EXPECT_EQ(reads, 2) << "the next refresh reads again";
        EXPECT_EQ(list->Get_Synstatus(), SynStatusSynced);
        // A complete read clears the failure flag, so it speaks of the last read and not of the
        // list's past.
        EXPECT_FALSE(list->IsLastReadFailed());
        EXPECT_EQ(list->GetElements()->Count(), 1);
    }
}

namespace {

// The orders of a book, one element per row; a row of an order of the previous read refills
// that order when the list is compacted.
class TOrderList : public TDBSyncList {
public:
    int Created = 0;

protected:
    // Row by row, an element is taken over from the previous read or made anew, then added.
    // Created counts just the new ones, which is how the tests see whether elements were reused.
    HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) override {
        TSqlReader reader;
        reader.pTaskCB = PtaskCB;
        reader.DataConn = Get_SqlDataConn();
        // The rows are matched to old elements by their first cell, so OrderColumns has to begin
        // with the key. Sorting by SN fixes the positions the tests use as indexes.
        reader.ReadSql = Format(u"select %s From V_Order order by SN;", {OrderColumns});
        reader.StepP = [&](const QList<Variant>& Row, int) {
            // Null when the list isn't compacted or the previous read had no element with this
            // key. An element that does come back has already been refilled from the row, so
            // LoadVArry is called for new ones alone.
            Ref<IInterface> element = ReuseOldBuff(Row);
            if (!element) {
                const Ref<TTestOrder> order = MakeRef<TTestOrder>();
                order->Set_AccountBook(Get_AccountBook().get());
                order->LoadVArry(Row);
                ++Created;
                element = order;
            }
            // A reused element has to be added like a new one, because the list holds what this
            // read adds and drops the rest.
            List->Add(element);
        };
        // The reader's result is returned as it is, so a stop or failure reaches the list's
        // handling of incomplete reads.
        return reader.Execute();
    }
};

TTestOrder* OrderAt(const Ref<IInterfaceList>& List, int Index) {
    // The pointer isn't counted: it is good as long as the list or a Ref holds the element. It is
    // null if the element is no TTestOrder.
    return dynamic_cast<TTestOrder*>(List->Get(Index).get());
}

} // namespace

TEST(TDBSyncList, CompactedListRefillsItsElementsAcrossReReads) {
    const Ref<TTestBook> book = TTestBook::Open(u":memory:"_qs);
    ISqlDataConn& conn = *book->Get_SqlDataConn();
    const TGUID a = AddOrder(conn, u"201507-001"_qs);
    const TGUID b = AddOrder(conn, u"201507-002"_qs);
    for (bool compacted : {true, false}) {
        SCOPED_TRACE(compacted ? "compacted" : "not compacted");
        const Ref<TOrderList> list = MakeRef<TOrderList>();
        list->Set_AccountBook(book.get());
        list->SetCompacted(compacted);
        ASSERT_EQ(list->Refresh(), S_OK);
        const Ref<IInterfaceList> elements = list->GetElements();
        ASSERT_EQ(elements->Count(), 2);
        // These two Refs keep the objects of the first read alive, so a new element can't take
        // their address. They also count as one holder each in the check of RefCount below.
        const Ref<TTestOrder> first = OrderAt(elements, 0), second = OrderAt(elements, 1);
        EXPECT_EQ(first->IID(), a);

        // Another writer rechecks the second order; the first one changes nothing.
        ASSERT_EQ(conn.ExecuteBatchSql(TVrCmdSqlMaker{b, OrderTable, book->Get_SqlDataConn()}.RecheckSql()),
                  S_OK);
        // Cleared after the first read, so that Stored shows only what the second one writes into
        // the object.
        second->Stored.clear();
        first->Stored.clear();
        ASSERT_EQ(list->Refresh(), S_OK);
        ASSERT_EQ(elements->Count(), 2);
        // Two rows read twice: compacted, the first read makes 2 and the second takes them over;
        // otherwise each read makes 2, which gives 4.
        EXPECT_EQ(list->Created, compacted ? 2 : 4);
        EXPECT_EQ(OrderAt(elements, 0) == first.get(), compacted);
        EXPECT_EQ(OrderAt(elements, 1) == second.get(), compacted);
        // The status was changed in the table and not on the object, so 1 can only have come in
        // with the second read, whether the element was refilled or new.
        EXPECT_EQ(OrderAt(elements, 1)->Prem.Status, 1);
        if (compacted) {
            EXPECT_EQ(second->Stored,
                      (QStringList{u"0"_qs, u"1"_qs, u"2"_qs, u"3"_qs, u"4"_qs, u"5"_qs, u"6"_qs, u"7"_qs}))
                << "the whole row refills the old object";
            EXPECT_EQ(second->Get_Synstatus(), SynStatusSynced);
        } else {
            EXPECT_EQ(second->Prem.Status, 0) << "an element of the previous read is left alone";
        }
        // Between reads the list holds only what it shows.
        EXPECT_EQ(first->RefCount(), compacted ? 2 : 1);
        // Sets the second order back to status 0 for the next pass of the loop, which expects 0 in
        // the element of its first read.
        ASSERT_EQ(conn.ExecuteBatchSql(TVrCmdSqlMaker{b, OrderTable, book->Get_SqlDataConn()}.UncheckSql()),
                  S_OK);
    }

    // A row that is gone drops its element; a new row gets a new one.
    const Ref<TOrderList> list = MakeRef<TOrderList>();
    list->Set_AccountBook(book.get());
    list->SetCompacted(true);
    list->Refresh();
    // Both orders are held before the row is deleted: one to see that it moves from index 1 to 0
    // as the same object, the other to count who still holds it.
    const Ref<TTestOrder> kept = OrderAt(list->GetElements(), 1);
    const Ref<TTestOrder> dropped = OrderAt(list->GetElements(), 0);
    conn.ExecuteBatchSql(TBeCmdSqlMaker{a, OrderTable, book->Get_SqlDataConn()}.DeleteSql());
    AddOrder(conn, u"201507-003"_qs);
    ASSERT_EQ(list->Refresh(), S_OK);
    ASSERT_EQ(list->GetElements()->Count(), 2);
    EXPECT_EQ(OrderAt(list->GetElements(), 0), kept.get());
    EXPECT_EQ(OrderAt(list->GetElements(), 1)->Prem.SN, u"201507-003"_qs);
    // The count of 1 is the test's own Ref, so neither the list nor its store of old elements
    // keeps the order.
    EXPECT_EQ(dropped->RefCount(), 1) << "the list let go of the order whose row is gone";
    // Two made by the first read and one for the new row; the order that stayed adds none.
    EXPECT_EQ(list->Created, 3);
}

TEST(TDBSyncList, RowsWithoutAGuidKeyMakeNewElements) {
    const Ref<TScriptedList> list = MakeRef<TScriptedList>();
    list->SetCompacted(true);
    const Ref<TTestOrder> order = MakeRef<TTestOrder>();
    // The key ends in A1 because a digit string without letters would read the same in lower case
    // and leave that case untested.
    order->Prem.IID = TGUID::FromLiteral("{00000000-0000-0000-0000-0000000000A1}");
    struct TCase {
        const char* name;
        QList<Variant> row;
        bool reused;
    };
    // The key is the first cell, as a GUID or as text that parses to one. A key that is null,
    // unreadable or absent must give a null answer and not an error, so the caller makes a new
    // element.
    const TCase cases[] = {
        {"key as GUID", {order->Prem.IID, int64_t(1)}, true},
        {"key as text in lower case", {u"{00000000-0000-0000-0000-0000000000a1}"_qs}, true},
        {"another key", {TGUID::FromLiteral("{00000000-0000-0000-0000-0000000000A2}")}, false},
        {"Null key", {Variant::Null()}, false},
        {"text that is no GUID", {u"201507-001"_qs}, false},
        {"empty row", {}, false},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        Ref<IInterface> found;
        // The first read of each case does nothing but put the order in the list; an element can
        // be reused only in the read after the one that listed it.
        list->Step = [&](IInterfaceList* List) {
            List->Add(order);
            return S_OK;
        };
        list->Refresh(); // the order is now an element of the previous read
        list->Step = [&](IInterfaceList* List) {
            // The lookup is made inside the step, where the list is being refilled and the order
            // counts as an element of the previous read.
            found = list->ReuseOldBuffForTest(row.row);
            List->Add(order);
            return S_OK;
        };
        list->Refresh();
        // A null answer isn't the order's address, so the rows that expect no reuse are checked by
        // the same line.
        EXPECT_EQ(found.get() == static_cast<IInterface*>(order.get()), row.reused);
    }
}
