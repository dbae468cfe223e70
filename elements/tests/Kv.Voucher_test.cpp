// The voucher's page foot, list row, hold options, period element and texts on a real book
// file: logs shown later event first and fetched anew for the foot but once for the list,
// missing logs dropping out, the closing period's link, and clearing for the next voucher.
#include "elements/Kv.Voucher.h"

#include "TestVoucher.h"
#include "core/velm.ECS.h"
#include "core/velm.HoldMenu.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// The number starts with the year and month, 201507. The hold test relies on that: with 201507-001
// taken, the next number proposed for July 2015 is 201507-002.
const QString SN = u"201507-001"_qs;
// The gap the foot puts between two parts. The expected foots are joined with it, so an empty or
// doubled part would show up as a stray gap.
const QString Nbsp4 = u"&nbsp;&nbsp;&nbsp;&nbsp;"_qs;

// The replies of one voucher: counts its reads; Dirty makes it report itself changed.
class TFakeReplies : public TLifeObject, public virtual IReplyLogItems, public virtual ISynchronizationAble {
public:
    // Goes into InnerHtml, so the text itself tells how many reads came before it.
    int Reads = 0;
    bool Dirty = false;
    // Borrowed, not counted: it may be used only while the voucher that asked for the replies is
    // alive.
    IInterface* Element = nullptr;

    TGUID IID() override { return GUID_NULL; }
    QString Caption() override { return {}; }
    QString Hint() override { return {}; }
    QString TypeName() override { return {}; }
    Ref<IInterfaceList> Get_Elements() override { return MakeRef<TInterfaceList>(); }
    Ref<ISynchronizationAble> GetSynchronizationAble() override { return this; }
    QString InnerHtml() override { return u"回复 "_qs + QString::number(Reads); }
    // Clears Dirty as a real read would, so one reported change leads to one further read and not
    // to a read at each call.
    HRESULT Synchronization(int, IProgressTaskCallback*) override {
        ++Reads;
        Dirty = false;
        return S_OK;
    }
    int Get_Synstatus() override { return 1; }
    void Set_SynStatus(int) override {}
    bool QueryIsDirty() override { return Dirty; }
};

// A voucher kind that names no type of its own: it falls back to the base class's answer, which
// the last check of the texts test turns into a message and GUID_NULL.
class TNoType : public TTestInStore {
public:
    TGUID Class_VtypeIID() override { return TDbAtomVrElement::Class_VtypeIID(); }
};

class TPeriodVoucherTest : public testing::Test {
protected:
    TPeriodVoucherTest() { TestApp(); }
    // The slots are global to the process. Without this reset, the reply maker installed by one
    // test would still be called in the next, with references to locals that are gone.
    ~TPeriodVoucherTest() override { AccountBookSlots() = {}; }

    // Declared before A, because members are initialised in this order and A opens this file.
    TVoucherFile File;
    TVoucherFile::TOpened A = File.Open();
    // Takes the place of the real message boxes and keeps each message in Shown, where a test can
    // count and read it.
    TScriptedUIService UI;

    // Writes one log row dated 2015-07-06 09:00, a day after the creation log's 2015-07-05 08:00,
    // with a random user IID. The table name goes in as it stands, while the user name passes
    // through S as a literal. A failing ASSERT leaves this helper but not the calling test.
    void AddLog(const QString& TbName, const TGUID& IID, const QString& User) {
        ASSERT_EQ(
            A.Conn->ExecuteBatchSql(Format(u"insert into %s(VIID,UserName,UserIID,EstablishTime) values "
                                           u"(%s,%s,%s,#2015-07-06 09:00:00#);",
                                           {TbName, G(IID), S(User), G(CreateRandomGUID())})),
            S_OK);
    }
    // Takes the expected HTML from the book's own log, so the foot tests check which logs are
    // chosen and in what order, not their markup. A missing log gives an empty text.
    QString LogHtml(const TGUID& IID, const TGUID& Kind) {
        const Ref<ILogItem> log = A.Book->GetLogItem(IID, Kind);
        return log ? log->InnerHtml() : QString();
    }
};

} // namespace

TEST_F(TPeriodVoucherTest, FootShowsTheLaterEventFirstAndDropsMissingLogs) {
    struct TFootCase {
        const char* Name;
        int Status;
        QStringList Tables; // log rows besides the creation log
        QList<TGUID> Shown; // the logs expected, in order
    };
    // The status decides which logs are asked for, not the rows present: the draft has a recheck
    // row and still shows its creation log alone. Voided and red source read the same table,
    // LInvalidLog, but show it as different kinds. The red reversal shows its creation log as
    // RedNewLogKindIID.
    const TFootCase cases[] = {
        {"posted", 0, {}, {NewLogKindIID}},
        {"draft", -1, {u"LRecheckLog"_qs}, {NewLogKindIID}},
        {"rechecked", 1, {u"LRecheckLog"_qs}, {RecheckLogKindIID, NewLogKindIID}},
        {"rechecked without its log", 1, {}, {NewLogKindIID}},
        {"voided", -5, {u"LInvalidLog"_qs}, {InvalidLogKindIID, NewLogKindIID}},
        {"voided without its log", -2, {}, {NewLogKindIID}},
        {"red source", -3, {u"LInvalidLog"_qs}, {RedLogKindIID, NewLogKindIID}},
        {"red reversal", -4, {}, {RedNewLogKindIID}},
        {"unknown status", 3, {}, {}},
    };
    for (const TFootCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Also writes the creation log, which is why the cases list only the further tables.
        const TGUID iid = AddInStore(*A.Conn, SN, c.Status);
        for (const QString& table : c.Tables)
            AddLog(table, iid, u"李四"_qs);
        QStringList parts;
        for (const TGUID& kind : c.Shown)
            parts << LogHtml(iid, kind);
        // For the unknown status no parts are collected, so the join gives an empty text and the
        // foot must be empty too.
        EXPECT_EQ(ReadInStore(A.Book.get(), iid)->GetFootHtml(), parts.join(Nbsp4));
        // Each case uses the same number, so the voucher goes before the next one is added.
        RemoveInStore(*A.Conn, iid);
    }

    // The foot reads its logs anew each time it is built.
    const TGUID iid = AddInStore(*A.Conn, SN, 1);
    // One object is kept across both foots. The recheck row is added between them, so the second
    // foot can show it only if the logs are read again.
    const Ref<TTestInStore> v = ReadInStore(A.Book.get(), iid);
    EXPECT_EQ(v->GetFootHtml(), LogHtml(iid, NewLogKindIID));
    AddLog(u"LRecheckLog"_qs, iid, u"王五"_qs);
    EXPECT_EQ(v->GetFootHtml(), LogHtml(iid, RecheckLogKindIID) + Nbsp4 + LogHtml(iid, NewLogKindIID));

    // A voucher that a period closed shows the period's link in front.
    const TGUID period = TGUID::FromLiteral("{0000000A-0000-0000-0000-000000000002}");
    // The voucher's row holds just the period's GUID; the book must know the period before the
    // foot can turn it into a link.
    A.Book->Periods[period] = MakeRef<TFakePeriod>(period);
    // Takes the second number because 201507-001 is still in the file.
    const TGUID closed = AddInStore(*A.Conn, u"201507-002"_qs, 0, period);
    EXPECT_EQ(ReadInStore(A.Book.get(), closed)->GetFootHtml(),
              u"<A>帐期 "_qs + period.ToString() + u"</A>"_qs + Nbsp4 + LogHtml(closed, NewLogKindIID));
}

TEST_F(TPeriodVoucherTest, ListRowFollowsTheKindsColumnsWithFiveCommonOnes) {
    const TGUID iid = AddInStore(*A.Conn, SN, 0);
    AddLog(u"LRecheckLog"_qs, iid, u"复核员"_qs);
    const Ref<TTestInStore> v = ReadInStore(A.Book.get(), iid);
    // Six columns of the kind, c0 to c5 at 0 to 5, then the five common ones at 6 to 10. The
    // common columns are found by counting on from the kind's, so index 8 is the creator here but
    // would move with a kind of another width.
    ASSERT_EQ(v->ColumnCount(), 11);
    QStringList captions;
    for (int i = 0; i < 11; ++i)
        captions << v->Columns(i);
    EXPECT_EQ(captions,
              (QStringList{u"c0"_qs, u"c1"_qs, u"c2"_qs, u"c3"_qs, u"c4"_qs, u"c5"_qs, u"修改日期"_qs,
                           u"制单日期"_qs, u"制单人"_qs, u"复核人"_qs, u"单据状态"_qs}));
    EXPECT_EQ(v->Values(2).ToInt(), 2);
    // The row was never changed after it was made, so the modification date and the creation date
    // are the same moment.
    EXPECT_EQ(v->Values(6).ToDateTime(), EncodeDateTime(2015, 7, 5, 8, 0, 0, 0));
    EXPECT_EQ(v->Values(7).ToDateTime(), EncodeDateTime(2015, 7, 5, 8, 0, 0, 0));
    EXPECT_EQ(v->Values(8).ToString(), u"制单员"_qs);
    // Reading the rechecker here matters for the deletion below: from now on the voucher holds
    // both logs in memory.
    EXPECT_EQ(v->Values(9).ToString(), u"复核员"_qs);
    EXPECT_EQ(v->Values(10).ToString(), u"过账"_qs);
    EXPECT_EQ(v->ColumnsPriority(0), 0);
    EXPECT_EQ(v->ColumnsPriority(6), -1);
    EXPECT_EQ(v->ColumnStyle(0), ecsText);
    EXPECT_EQ(v->ColumnStyle(6), ecsDate);
    EXPECT_EQ(v->ColumnStyle(7), ecsDate);
    EXPECT_EQ(v->ColumnStyle(8), ecsText);
    EXPECT_EQ(v->RichValue(9).ToString(), QString());

    // The list's logs were fetched once: rows deleted later still show.
    ASSERT_EQ(A.Conn->ExecuteBatchSql(JoinSqls({u"delete From LNewLog;"_qs, u"delete From LRecheckLog;"_qs})),
              S_OK);
    EXPECT_EQ(v->Get_InputerName(), u"制单员"_qs);
    EXPECT_EQ(v->Values(9).ToString(), u"复核员"_qs);

    // Without a creation log: no creator, the voucher's own time.
    const Ref<TTestInStore> bare = ReadInStore(A.Book.get(), iid);
    EXPECT_EQ(bare->Get_InputerName(), QString());
    EXPECT_EQ(bare->Get_InputerIID(), GUID_NULL);
    EXPECT_EQ(bare->Get_InputTime(), bare->GetEstablishTime());
    EXPECT_EQ(bare->Values(9).ToString(), QString());
}

TEST_F(TPeriodVoucherTest, ClearByHoldKeepsTheChosenValuesForTheNextVoucher) {
    // The argument of ClearByHold is a set of bits: 1 proposes a number, 2 keeps the date. The
    // calls below go through 2, 0, 1 and 3.
    const Ref<TTestInStore> v = ReadInStore(A.Book.get(), AddInStore(*A.Conn, SN, 0));
    // Differs from the stored 2015-07-05, so a date read back from the row could not pass for the
    // kept one.
    v->PremDetail.VrDate = EncodeDate(2015, 7, 3);
    v->ClearByHold(2);
    EXPECT_EQ(v->IID(), GUID_NULL);
    EXPECT_EQ(v->GetSN(), QString());
    EXPECT_EQ(v->GetVrStatus(), 0);
    EXPECT_EQ(v->Get_Synstatus(), SynStatusBlank);
    EXPECT_EQ(v->GetVrDate(), EncodeDate(2015, 7, 3));

    v->ClearByHold(0);
    // Get_OpDate may carry a time of day, while the voucher's date is a whole day.
    const TDateTime business = DateOf(A.Book->Get_OpDate());
    EXPECT_EQ(v->GetVrDate(), business);

    // The number proposed is the next free one of the business month.
    v->ClearByHold(1);
    // The file's one voucher belongs to 201507, so the business month has no number yet and starts
    // at 001.
    EXPECT_EQ(v->GetSN(), FormatDateTime(u"yyyymm", business) + u"-001"_qs);

    // Number and date both held: the kept date's month gives the number.
    v->PremDetail.VrDate = EncodeDate(2015, 7, 3);
    v->ClearByHold(3);
    EXPECT_EQ(v->GetVrDate(), EncodeDate(2015, 7, 3));
    EXPECT_EQ(v->GetSN(), u"201507-002"_qs);

    THoldMenu menu;
    // An entry left from earlier use. It is absent from the captions below, so Init_HoldMenu
    // empties the menu before adding its own two.
    menu.AddItem(u"旧"_qs, false);
    EXPECT_TRUE(v->Init_HoldMenu(menu));
    EXPECT_EQ(menu.UniqueString, u"TTestInStore"_qs);
    EXPECT_EQ(menu.Captions(), (QStringList{u"自动编号"_qs, u"保持单据日期"_qs}));
    // Bit 1 for the first item plus bit 2 for the second, the same bits that ClearByHold takes.
    EXPECT_EQ(menu.CheckedMask(), 3);
    EXPECT_EQ(v->Get_Holdset(), 3);
}

TEST_F(TPeriodVoucherTest, PeriodElementIsKeptWhileItsGuidStays) {
    const TGUID p1 = TGUID::FromLiteral("{0000000A-0000-0000-0000-000000000011}");
    const TGUID p2 = TGUID::FromLiteral("{0000000A-0000-0000-0000-000000000012}");
    A.Book->Periods[p1] = MakeRef<TFakePeriod>(p1);
    A.Book->Periods[p2] = MakeRef<TFakePeriod>(p2);
    const Ref<TTestInStore> v = ReadInStore(A.Book.get(), AddInStore(*A.Conn, SN, 0, p1));
    const Ref<IPeriodVoucherElement> pv = Supports<IPeriodVoucherElement>(v);
    ASSERT_TRUE(pv);
    EXPECT_EQ(pv->Get_PeriodIID(), p1);
    EXPECT_EQ(pv->Get_PeriodElement()->IID(), p1);
    // Asked twice on purpose: the second answer must come from the kept element, leaving the fetch
    // count at 1.
    EXPECT_EQ(pv->Get_PeriodElement()->IID(), p1);
    EXPECT_EQ(A.Book->PeriodFetches, 1);
    // Changing the GUID is enough; the voucher compares it at the next call and fetches the new
    // period, with no reset needed.
    v->VPeriodIID = p2;
    EXPECT_EQ(pv->Get_PeriodElement()->IID(), p2);
    EXPECT_EQ(A.Book->PeriodFetches, 2);
    // A null GUID gives no element and does not ask the book, so the count stays at 2.
    v->VPeriodIID = GUID_NULL;
    EXPECT_FALSE(pv->Get_PeriodElement());
    EXPECT_EQ(A.Book->PeriodFetches, 2);
}

TEST_F(TPeriodVoucherTest, TextsLinkAndSearchRow) {
    const TGUID iid = AddInStore(*A.Conn, SN, -5);
    const Ref<TTestInStore> v = ReadInStore(A.Book.get(), iid);
    EXPECT_EQ(v->TypeName(), u"入库单"_qs);
    EXPECT_EQ(v->Hint(), u"201507-001\r\n2015-07-05"_qs);
    // The path form type.items[IID], which the managers resolve back to the voucher.
    EXPECT_EQ(v->Href(), InStoreTypeIID.ToString() + u".items["_qs + iid.ToString() + u"]"_qs);
    // The link's title is the hint, line break included, and its address is the path behind the
    // velms: scheme.
    EXPECT_EQ(v->Get_HrefText(),
              u"<A title=\"201507-001\r\n2015-07-05\" href=\"velms:"_qs + v->Href() + u"\">"_qs + v->Caption() + u"</A>"_qs);
    EXPECT_EQ(v->Data().ToString(), u"to do :TDbAtomVrElement.Content"_qs);
    EXPECT_EQ(v->ViewBy(), 0);
    EXPECT_EQ(v->Get_TypeIID(), VoucherElementTypeIID);
    // The kind within the voucher type is the plain status, here -5 for a voided voucher.
    EXPECT_EQ(v->Get_TypeKind(), -5);
    EXPECT_EQ(v->GetVrStatusTxt(), u"作废"_qs);

    QStringList row;
    // Captions come from the class and values from the object. Pairing them by index shows at once
    // if the two orders drift apart.
    for (int i = 0; i < TDbAtomVrElement::SearchColumnCount(); ++i)
        row << TDbAtomVrElement::SearchColumns(i) + u"="_qs + v->SearchValues(i).ToString();
    EXPECT_EQ(row.mid(0, 5), (QStringList{u"单据号=201507-001"_qs, u"公司名称=公司名称"_qs,
                                          u"经办人=经办人"_qs, u"内容=内容"_qs, u"金额=金额"_qs}));
    EXPECT_EQ(row[6], u"单据类型=入库单"_qs);
    // Taking everything from index 9 on also fixes the number of search columns at 11.
    EXPECT_EQ(row.mid(9), (QStringList{u"制单人=制单员"_qs, u"单据状态=作废"_qs}));
    EXPECT_EQ(v->SearchValues(7).ToDateTime(), EncodeDateTime(2015, 7, 5, 8, 0, 0, 0));
    EXPECT_EQ(TDbAtomVrElement::SearchColumnStyle(4), ecsCurrency);
    EXPECT_EQ(TDbAtomVrElement::SearchColumnStyle(5), ecsDate);

    // A kind without its type shows its class name and works with GUID_NULL.
    EXPECT_EQ(MakeRef<TNoType>()->GetVTypeIID(), GUID_NULL);
    ASSERT_EQ(UI.Shown.size(), 1);
    EXPECT_EQ(UI.Shown[0].Text, u"TNoType"_qs);
}

TEST_F(TPeriodVoucherTest, RepliesAreFetchedOnceAndReadAgainWhenChanged) {
    const Ref<TTestInStore> v = ReadInStore(A.Book.get(), AddInStore(*A.Conn, SN, 0));
    EXPECT_EQ(v->GetVReplyHtml(), QString()); // the book offers no replies

    const Ref<TFakeReplies> replies = MakeRef<TFakeReplies>();
    int made = 0;
    // Captures the counter and the replies by reference, so it may be called only while this
    // test's body runs. It hands out the same object each time; made tells how often a list was
    // asked for.
    AccountBookSlots().NewVReplyLogs = [&](IOVAccountBookElement*, IInterface* Element) {
        ++made;
        replies->Element = Element;
        return Ref<IReplyLogItems>(replies);
    };
    // Made after the slot is filled, so its first call for replies finds the maker.
    const Ref<TTestInStore> w = ReadInStore(A.Book.get(), AddInStore(*A.Conn, u"201507-002"_qs, 0));
    EXPECT_EQ(w->GetVReplyHtml(), u"回复 1"_qs);
    EXPECT_EQ(w->GetVReplyHtml(), u"回复 1"_qs);
    // The object stays the same and only its content is reported as changed: the voucher reads it
    // again, giving 2, without asking for a new list.
    replies->Dirty = true;
    EXPECT_EQ(w->GetVReplyHtml(), u"回复 2"_qs);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(Supports<IVoucherElement>(replies->Element)->IID(), w->IID());

    // Cleared for the next voucher, the element no longer shows the old voucher's replies.
    w->Clear();
    // The maker is called a second time and returns the same fake, whose count runs on from 2 to
    // 3. A newly obtained list is thus read even when it does not report a change.
    EXPECT_EQ(w->GetVReplyHtml(), u"回复 3"_qs);
    EXPECT_EQ(made, 2);

    // The list is keyed by the IID it was made for: under another IID the voucher asks again.
    w->SetRandomUniqueIID();
    // The text is not needed here; the call is made to have the voucher look for its list under
    // the new IID.
    w->GetVReplyHtml();
    EXPECT_EQ(made, 3);
    EXPECT_EQ(Supports<IVoucherElement>(replies->Element)->IID(), w->IID());
}
