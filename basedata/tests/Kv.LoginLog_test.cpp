// The login log read back from a real book file: one user's logins newest first under his name,
// the durations in whole minutes and seconds (59 seconds are 0 minutes), a running login and a
// logout row, and the manager's seven lists.
#include "product/Kv.LoginLog.h"

#include "core/velm.ECS.h"
#include "elements/tests/TestVoucher.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// O opens the book through File, so File must stay declared before it.
struct TLogBook {
    TProgramScope Program;
    TVoucherFile File;
    TVoucherFile::TOpened O = File.Open();

    QString G(const TGUID& IID) { return O.Conn->Get_SqlMaker()->GUIDToSql(IID); }
    // Adds one row of the log. Online is stored as -1 or 0. A failed ASSERT leaves this function
    // but not the test that called it, so the test goes on without the row.
    void Add(const TGUID& User, const QString& Name, const QString& From, const QString& To, bool Online,
             const QString& Action = u"登陆成功"_qs) {
        ASSERT_EQ(O.Conn->ExecuteBatchSql(Format(u"insert into LLoginLog(IID,EstablishTime,LastOnlineTime,UserIID,UserName,"
                                                 u"[Action],ComputerCode,[Client],[Online]) values "
                                                 u"(%s,'%s','%s',%s,'%s','%s','PC1','13.5',%d);",
                                                 {G(CreateRandomGUID()), From, To, G(User), Name, Action, Online ? -1 : 0})),
                  S_OK);
    }
};

// The least an owner of a login log needs here: the id selects the rows, and the caption goes into
// the title of the list.
class TUser : public TLifeObject, public virtual IElement, public virtual IUniqueObject {
public:
    explicit TUser(TGUID Key) : FKey(Key) {}
    TGUID IID() override { return FKey; }
    QString Caption() override { return u"clerk"_qs; }
    QString Hint() override { return {}; }
    QString TypeName() override { return {}; }

private:
    TGUID FKey;
};

} // namespace

TEST(TAccountLoginLog, ListsOneUsersLoginsNewestFirstWithWholeDurations) {
    TLogBook book;
    const TGUID clerk = CreateRandomGUID();
    // This row carries an earlier name under the same id, so it is found by the id and must still
    // show the name stored with it.
    book.Add(clerk, u"old name"_qs, u"2024-03-01 08:00:00"_qs, u"2024-03-01 08:00:59"_qs, false);
    // From 09:00:00 to 09:02:05 is 125 seconds, which gives 2 whole minutes. The seconds column
    // holds the full length, not the 5 left over.
    book.Add(clerk, u"clerk"_qs, u"2024-03-02 09:00:00"_qs, u"2024-03-02 09:02:05"_qs, true);
    // The end lies 60 seconds before the start. The gap is counted without its sign, giving 1
    // minute and 60 seconds.
    book.Add(clerk, u"clerk"_qs, u"2024-03-02 10:00:00"_qs, u"2024-03-02 09:59:00"_qs, false, u"注销登录"_qs);
    // Another user's login, newer than the rest. Without the filter by user it would come first
    // and make four rows.
    book.Add(CreateRandomGUID(), u"other"_qs, u"2024-03-03 09:00:00"_qs, u"2024-03-03 09:00:00"_qs, false);

    const Ref<TAccountLoginLog> log = NewAccountLoginLog(book.O.Book.get(), MakeRef<TUser>(clerk));
    EXPECT_EQ(log->Caption(), u"clerk 登录日志"_qs);
    ASSERT_EQ(log->Synchronization(0, nullptr), S_OK);
    const Ref<IInterfaceList> rows = log->GetElements();
    ASSERT_EQ(rows->Count(), 3);
    // Listed newest first, which is the reverse of the order in which the rows were added.
    const struct {
        const char* Name;
        QString User, Minutes, Seconds, Remark;
        bool Online;
    } expected[] = {
        {"a logout written before its login time counts the gap", u"clerk"_qs, u"1"_qs, u"60"_qs, u"注销登录"_qs, false},
        {"a running login", u"clerk"_qs, u"2"_qs, u"125"_qs, u"登陆成功"_qs, true},
        {"59 seconds are no whole minute; the old name stays", u"old name"_qs, u"0"_qs, u"59"_qs, u"登陆成功"_qs, false},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].Name);
        const Ref<IPriorityListItem> row = Supports<IPriorityListItem>(rows->Get(i));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->ColumnCount(), 10);
        EXPECT_EQ(row->Values(0).ToString(), expected[i].User);
        EXPECT_EQ(row->Values(3).ToString(), expected[i].Minutes);
        EXPECT_EQ(row->Values(4).ToString(), expected[i].Seconds);
        EXPECT_EQ(row->Values(5).ToBool(), expected[i].Online);
        EXPECT_EQ(row->Values(9).ToString(), expected[i].Remark);
        EXPECT_EQ(row->Values(7).ToString(), u"PC1"_qs);
    }
    const Ref<IPriorityListItem> first = Supports<IPriorityListItem>(rows->Get(0));
    EXPECT_EQ(first->Columns(3), u"在线时长(分)"_qs);
    EXPECT_EQ(first->ColumnStyle(3), ecsNumber);
    // The priority of column 1 is pinned at -1.
    EXPECT_EQ(first->ColumnsPriority(1), -1);
    // The value is a bare date, although both times stored in the row have a time of day.
    EXPECT_EQ(DateTimeToStr(first->Values(6).ToDateTime()), u"2024-03-02"_qs);
}

// Checks the manager's own id and caption, then the number of its lists. The first and the last
// are pinned by fixed ids, so a change at either end of the order shows, while the five between
// them are just counted.
TEST(TKvLoginManager, ListsItsSevenRangesUnderTheLoginKind) {
    TLogBook book;
    const Ref<TKvLoginManager> manager = MakeRef<TKvLoginManager>();
    manager->Set_AccountBook(book.O.Book.get());
    EXPECT_EQ(manager->IID(), LoginLogKindIID);
    EXPECT_EQ(manager->Caption(), u"登陆日志"_qs);
    ASSERT_EQ(manager->Synchronization(0, nullptr), S_OK);
    const Ref<IInterfaceList> lists = manager->GetElements();
    ASSERT_EQ(lists->Count(), 7);
    EXPECT_EQ(Supports<IUniqueObject>(lists->Get(0))->IID(), TGUID::FromLiteral("{4BDFADBE-BBDC-4BDE-91B8-6B2052A5A523}"));
    EXPECT_EQ(Supports<IUniqueObject>(lists->Get(6))->IID(), TGUID::FromLiteral("{6F251A4C-3AE9-4B83-B7F1-997FFEB19E28}"));
}
