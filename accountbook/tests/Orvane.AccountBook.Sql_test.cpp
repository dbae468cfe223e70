// The company layer over a fresh local book: the user check (case of the name, digest of the
// password, status, quotes and injected text, every failure alike), the login and logout rows
// of the login log as one batch each, the validity of a login, the identity check, vouchers
// with and without rights, the newest approval process, and the objects read on request.
#include "accountbook/Orvane.AccountBook.Sql.h"

#include "TestAccountBook.h"
#include "accountbook/AccountBookSchema.h"
#include "core/EMBMD5.h"
#include "core/UIService.h"
#include "core/uCommFunc.h"

#include <QAction>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// The two kinds play opposite parts in the voucher test: the user gets a right on OrderType and
// none on InStoreType. The approval test uses InStoreType for a row that must not be picked.
constexpr TGUID OrderType = TGUID::FromLiteral("{C172A9BC-9B4C-44CE-9423-3C9DCF3B5B5A}");
constexpr TGUID InStoreType = TGUID::FromLiteral("{C6C32A03-EA36-4382-A774-CB1975CA4CED}");

// A database model that knows the names of two voucher kinds.
class TNamesModel : public TEmptyDataBaseModel {
public:
    // Raises for any other kind instead of answering an empty name, so a test that asks for a kind
    // it did not mean to use fails visibly.
    QString Get_VrName(const TGUID& VtypeIID) override {
        if (VtypeIID == OrderType) return u"配件订购单"_qs;
        if (VtypeIID == InStoreType) return u"配件入库单"_qs;
        throw Exception(u"Item not found"_qs);
    }
};

// What the element layers make for the book: an object that answers every kind the book asks
// for and whose read answers Read.
class TFakeRead : public TLifeObject,
                  public virtual IReplyLogItems,
                  public virtual IApprovalProcess,
                  public virtual IClueLine,
                  public virtual ISynchronizationAble {
public:
    // key comes back from both IID and Get_VIID. read is the result handed back by
    // Synchronization, which lets a test decide whether the book sees the object as read.
    explicit TFakeRead(TGUID key, HRESULT read) : Key(key), Read(read) {}
    TGUID Key;
    HRESULT Read;
    // Counts the calls of Synchronization, so a test can tell an object that was made and read
    // once from one that was never read or read twice.
    int Reads = 0;

    TGUID IID() override { return Key; }
    QString Caption() override { return {}; }
    QString Hint() override { return {}; }
    QString TypeName() override { return {}; }
    Ref<IInterfaceList> Get_Elements() override { return {}; }
    // Answers the object itself, so a read reached through this getter or through the interface
    // directly lands in the same Synchronization and the same counter.
    Ref<ISynchronizationAble> GetSynchronizationAble() override { return this; }
    QString InnerHtml() override { return {}; }
    TGUID Get_VIID() override { return Key; }
    TDateTime Get_ModifiedTime() override { return {}; }
    TGUID Get_StepIID() override { return GUID_NULL; }
    Ref<IFlowRow> Get_NextFlowRow() override { return {}; }
    Ref<IFlowRow> Get_PriorFlowRow() override { return {}; }
    Ref<IFlowRow> Get_CurrFlowRow() override { return {}; }
    int Get_StatusCode() override { return 0; }
    Ref<IInterfaceList> Get_FlowList() override { return {}; }
    Ref<IInterfaceList> Get_NotifyList() override { return {}; }
    bool IsApproved() override { return false; }
    bool IsFinished() override { return false; }
    QString Get_StatusText() override { return {}; }
    QString Get_StatusHtml() override { return {}; }
    QString Get_FLowXML() override { return {}; }
    Ref<IInterface> Get_SourceElementWithPower() override { return {}; }
    Ref<IInterface> Get_DestElementWithPower() override { return {}; }
    Ref<IInterface> Get_SourceElement() override { return {}; }
    Ref<IInterface> Get_DestElement() override { return {}; }
    // The only member with behaviour that matters to the tests. It insists on direction 0, counts
    // the call and returns the prepared result; the remaining overrides only satisfy the
    // interfaces with neutral answers.
    HRESULT Synchronization(int Direction, IProgressTaskCallback*) override {
        EXPECT_EQ(Direction, 0);
        ++Reads;
        return Read;
    }
    int Get_Synstatus() override { return 0; }
    void Set_SynStatus(int) override {}
    bool QueryIsDirty() override { return false; }
};

class TOvAccountBookTest : public TOvBookTest<TTestOvAccountBook> {
protected:
    // Logs a fake account in by its name.
    Ref<TFakeAccount> LogIn(const QString& name, const TGUID& iid) {
        // Goes straight to Login and skips LoginUser, so no password is checked and the user need
        // not exist in the Audit table. UserIID is set before Login because the log row written
        // there carries it.
        Ref<TFakeAccount> account = MakeRef<TFakeAccount>(name, QString());
        account->UserIID = iid;
        Book.Login(account.get(), nullptr);
        return account;
    }
    // The default condition 1=1 holds for every row, so a call without argument counts the whole
    // login log.
    int LogRows(const QString& where = u"1=1"_qs) { return Conn.Count(u"LLoginLog"_qs, where); }
};

} // namespace

TEST_F(TOvAccountBookTest, UserCheckFindsOnlyAUsableUserByNameAnyCaseAndDigest) {
    // Three users cover the status rule: 0 may log in, while -1 and -5 may not even with the right
    // password. The quotes in this one's name and password check that both reach the SQL as text.
    const TGUID quoted = AddUser(u"O'Brien"_qs, u"pa'ss"_qs, 0);
    AddUser(u"停用"_qs, u"x"_qs, -1);
    AddUser(u"旧账号"_qs, u"x"_qs, -5);
    struct TCase {
        const char* name;
        QString user;
        QString password;
        TGUID expected; // GUID_NULL: refused
    };
    // The row for o'brien with PA'SS differs from the accepted one only in case. The name alone
    // would match, so the refusal comes from the password digest. The two rows with status -1 and
    // -5 give the right password, so only the status can refuse them.
    const TCase cases[] = {
        {"built-in administrator, empty password", u"Administrator"_qs, QString(), AdministratorIID},
        {"name in another case", u"administrator"_qs, QString(), AdministratorIID},
        {"quote in name and password", u"O'Brien"_qs, u"pa'ss"_qs, quoted},
        {"wrong password", u"Administrator"_qs, u"x"_qs, GUID_NULL},
        {"password in another case", u"o'brien"_qs, u"PA'SS"_qs, GUID_NULL},
        {"disabled user, right password", u"停用"_qs, u"x"_qs, GUID_NULL},
        {"other status, right password", u"旧账号"_qs, u"x"_qs, GUID_NULL},
        {"unknown user", u"nobody"_qs, QString(), GUID_NULL},
        {"text that would end the literal", u"x' or '1'='1"_qs, u"' or ''='"_qs, GUID_NULL},
        {"empty name", QString(), QString(), GUID_NULL},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with an account already in the variable. A refusal that merely left the argument
        // alone would keep the stale one and fail the check below, so LoginUser has to clear it.
        Ref<IAccountElement> account = MakeRef<TFakeAccount>(u"stale"_qs, QString());
        // S_FALSE is 1 and counts as success under the usual HRESULT test for a negative value. A
        // caller has to compare with S_OK or look at the account, as is done here, to notice a
        // refusal.
        const HRESULT hr = Book.LoginUser(c.user, c.password, account);
        if (c.expected == GUID_NULL) {
            // Every refusal answers alike: 1 and no account, nothing that tells why.
            EXPECT_EQ(hr, S_FALSE);
            EXPECT_FALSE(account);
        } else {
            EXPECT_EQ(hr, S_OK);
            // Stops the test before the next line would dereference a null account.
            ASSERT_TRUE(account);
            EXPECT_EQ(account->IID(), c.expected);
        }
    }
}

TEST_F(TOvAccountBookTest, OldFormDigestLogsInAndStaysAsStored) {
    const TGUID owner = AddUser(u"店主"_qs, QString(), 0);
    AddUser(u"新店员"_qs, u"密码"_qs, 0);
    // The stored digest is swapped for the old form directly in the table, since the book itself
    // is not expected to write that form during a login. The second user keeps the digest that
    // AddUser stored and serves as the comparison.
    const QString oldForm = MD5StrOldForm(u"密码"_qs);
    Conn.Run(u"update Audit set MD5PassWrd=%1 where IID=%2;"_qs.arg(S(oldForm), G(owner)));
    // True only when the result is S_OK and an account came back, so a half success counts as a
    // refusal. Each call starts with a fresh empty reference.
    const auto login = [&](const QString& user, const QString& password) {
        Ref<IAccountElement> account;
        return Book.LoginUser(user, password, account) == S_OK && account;
    };
    // A digest of the new form takes every byte: 密X is not 密码, and no notice is due.
    EXPECT_FALSE(login(u"新店员"_qs, u"密X"_qs));
    EXPECT_TRUE(login(u"新店员"_qs, u"密码"_qs));
    EXPECT_FALSE(Book.OldFormPassword());
    // The old form matches every password sharing its first bytes, as it did: each logs in with
    // the notice, and none replaces the stored digest, so the owner's 密码 stays his.
    for (const QString& password : {u"密码"_qs, u"密X"_qs, u"密码"_qs}) {
        SCOPED_TRACE(password.toStdString());
        EXPECT_TRUE(login(u"店主"_qs, password));
        EXPECT_TRUE(Book.OldFormPassword());
        EXPECT_EQ(Conn.Count(u"Audit"_qs, u"IID=%1 and MD5PassWrd=%2"_qs.arg(G(owner), S(oldForm))), 1);
    }
    // Shows that the old form still refuses something: 钥匙 differs from 密码 from its first character
    // on.
    EXPECT_FALSE(login(u"店主"_qs, u"钥匙"_qs));
}

// A check that failed is no wrong password: it raises, and leaves no account.
TEST_F(TOvAccountBookTest, FailedCheckRaisesWithoutAccount) {
    // The hook replaces the step that makes the account object and throws there. The exception has
    // to pass through LoginUser to the caller; turning it into S_FALSE would make a lost link look
    // like a wrong password.
    Book.NewAccount = [](const TGUID&) -> Ref<IAccountElement> { throw Exception(u"link lost"_qs); };
    Ref<IAccountElement> account = MakeRef<TFakeAccount>(u"stale"_qs, QString());
    EXPECT_THROW(Book.LoginUser(u"Administrator"_qs, QString(), account), Exception);
    // The reference was filled with a stale account before the call, so LoginUser must have
    // emptied it even though it left by exception.
    EXPECT_FALSE(account);
}

// Follows one session from start to end through the tables. Login adds an open row under the
// book's log IID and stamps the user's last time online; Logout closes that row and adds a second
// one for itself.
TEST_F(TOvAccountBookTest, LoginWritesOneRowAndLogoutClosesItInOneBatch) {
    LogIn(u"Administrator"_qs, AdministratorIID);
    const TGUID logIID = Book.Get_LogIID();
    // The IID is fetched while logged in, because Logout resets it to GUID_NULL and the later
    // checks still need it to tell the two rows apart.
    ASSERT_NE(logIID, GUID_NULL);
    ASSERT_EQ(LogRows(), 1);
    // All values go into one arg call, which fills the places in a single pass. With chained
    // calls, a computer name that contained something like %7 would be taken for a place to fill.
    // The computer name is cut to 16 characters as in the stored row, so a longer name still
    // matches.
    const QString loginRow =
        QStringLiteral(
            "IID=%1 and Online<>0 and [Action]=%2 and UserIID=%3 and UserName=%4 and ComputerCode=%5 "
            "and Computer_IID=%6 and [Client]=%7 and HResult=0")
            .arg(G(logIID), S(u"登陆成功"_qs), G(AdministratorIID), S(u"Administrator"_qs),
                 S(GetLocalComputerName().left(16)), G(GetLocalComputerIID()), S(u"13.5"_qs));
    EXPECT_EQ(LogRows(loginRow), 1);
    EXPECT_EQ(Conn.Count(u"Audit"_qs,
                         QStringLiteral("IID=%1 and LastOnLineTime is not null").arg(G(AdministratorIID))),
              1);
    EXPECT_TRUE(Book.QueryLoginValid());

    // Drops the batches recorded during login, so the size checked below counts those of Logout
    // alone.
    Conn.Batches.clear();
    Book.Logout();
    ASSERT_EQ(Conn.Batches.size(), 1);
    EXPECT_EQ(Conn.Batches[0].count(u"\r\r\n"_qs), 3);
    // Two rows in all: the login row, now with Online=0, and a new one with another IID, the
    // logout action and the same user. Closing the row without adding the second, or the reverse,
    // fails one of these three counts.
    EXPECT_EQ(LogRows(), 2);
    EXPECT_EQ(LogRows(QStringLiteral("IID=%1 and Online=0").arg(G(logIID))), 1);
    EXPECT_EQ(LogRows(QStringLiteral("IID<>%1 and Online=0 and [Action]=%2 and UserIID=%3")
                          .arg(G(logIID), S(u"注销登录"_qs), G(AdministratorIID))),
              1);
    EXPECT_FALSE(Book.QueryLoginValid());
}

// Logout must not depend on the database: with the batch failing, the book still forgets its log
// IID and its account. The log keeps its state from before, so the row goes on showing the user as
// online.
TEST_F(TOvAccountBookTest, FailedLogoutBatchKeepsTheLoginRowOpenAndStillLogsOut) {
    LogIn(u"Administrator"_qs, AdministratorIID);
    const TGUID logIID = Book.Get_LogIID();
    // Set only after LogIn, so that the login row really exists and its survival can be checked.
    Conn.FailBatches = true;
    Book.Logout();
    EXPECT_EQ(Book.Get_LogIID(), GUID_NULL);
    EXPECT_FALSE(Book.Get_ActiveAccountElement());
    // One row and still open means neither part of the batch took effect: no logout row was added
    // and the login row was not closed.
    EXPECT_EQ(LogRows(), 1);
    EXPECT_EQ(LogRows(QStringLiteral("IID=%1 and Online<>0").arg(G(logIID))), 1);
}

// The mirror case: the failure is switched on before the login. Login raises nothing and still
// gives the session an IID, but that IID has no row in the log, which is why QueryLoginValid
// answers false at the end.
TEST_F(TOvAccountBookTest, FailedLoginBatchWritesNothingAndStillLogsIn) {
    Conn.FailBatches = true;
    LogIn(u"Administrator"_qs, AdministratorIID);
    EXPECT_NE(Book.Get_LogIID(), GUID_NULL);
    EXPECT_EQ(LogRows(), 0);
    // The stamp in Audit is missing along with the log row, so the two must succeed or fail
    // together.
    EXPECT_EQ(Conn.Count(u"Audit"_qs, u"LastOnLineTime is not null"_qs), 0);
    EXPECT_FALSE(Book.QueryLoginValid());
}

TEST_F(TOvAccountBookTest, LoginIsInvalidOnceItsRowIsDeleted) {
    // The name holds a quote, and the count below finds the row under exactly that name, so the
    // insert into the log keeps the quote as part of the text.
    LogIn(u"王'五"_qs, AddUser(u"王'五"_qs, QString(), 0));
    EXPECT_EQ(LogRows(QStringLiteral("UserName=%1").arg(S(u"王'五"_qs))), 1);
    EXPECT_TRUE(Book.QueryLoginValid());
    // Removes the row behind the book's back, while its account and log IID stay as they were. The
    // answer changes from true to false, so QueryLoginValid has to look in the table on each call
    // and can't rely on the state in memory.
    Conn.Run(QStringLiteral("delete From LLoginLog Where IID=%1;").arg(G(Book.Get_LogIID())));
    EXPECT_FALSE(Book.QueryLoginValid());
}

// Tries three states of the version row: without a GUID it passes, with a random GUID that is not
// the element's it fails, and with no row at all it passes again. Only a GUID that is present and
// different makes the check fail.
TEST_F(TOvAccountBookTest, IdentityCheckComparesTheVersionRowWithTheElement) {
    const QString row = G(AccountBookVersionRowIID);
    EXPECT_TRUE(Book.CheckAccountBookIID()) << "a new book's version row holds no GUID";
    Conn.Run(QStringLiteral("update DbValue set IIDValue=%1 where IID=%2;").arg(G(CreateRandomGUID()), row));
    EXPECT_FALSE(Book.CheckAccountBookIID());
    Conn.Run(QStringLiteral("delete From DbValue where IID=%1;").arg(row));
    EXPECT_TRUE(Book.CheckAccountBookIID());
    EXPECT_EQ(Book.Get_UNC(), u"JET4::memory:"_qs);
}

TEST_F(TOvAccountBookTest, VoucherWithPowerOnlyForAUserWithARightOnTheKind) {
    Book.Model = MakeRef<TNamesModel>();
    Ref<TFakeSyntaxManage> manager = MakeRef<TFakeSyntaxManage>();
    // The lambda holds manager by reference, so the slot may be called only while this test body
    // runs. Handing the same manager to every request lets the test read all queries from one
    // Calls list.
    AccountBookSlots().NewSyntaxManage = [&](ISqlAccountBookElement*) { return Ref<ISyntaxManage>(manager); };
    const TGUID voucher = CreateRandomGUID();

    // Nobody logged in: refused.
    Ref<IViewElement> refusal = Supports<IViewElement>(Book.GetVoucherElementWithPower(OrderType, voucher));
    // The refusal is an ordinary view element in place of the voucher, not null and not an
    // exception. Its caption is the kind's name from the model, which is available even before a
    // login.
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->Caption(), u"配件订购单"_qs);

    Ref<TFakeAccount> account = LogIn(u"张三"_qs, CreateRandomGUID());
    // Mask 2 is bit 1 alone. Bit 0 stays unset and the voucher is still answered, so any right on
    // the kind is enough and no particular operation is asked.
    account->Grant(OrderType, 2);
    // Clears what was recorded up to here, so the list compared below holds only the query for
    // this voucher.
    manager->Calls.clear();
    // The very object the manager answered must come back. The single recorded query names the
    // kind and then the voucher, in the form kind.items[voucher].
    EXPECT_EQ(Book.GetVoucherElementWithPower(OrderType, voucher), manager->Top);
    EXPECT_EQ(
        manager->Calls,
        QStringList{QStringLiteral("Query %1.items[%2]").arg(OrderType.ToString(), voucher.ToString())});

    manager->Calls.clear();
    // The same user and the same voucher IID, but a kind without a grant: the decision depends on
    // the kind alone and falls before the manager is asked.
    refusal = Supports<IViewElement>(Book.GetVoucherElementWithPower(InStoreType, voucher));
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->Caption(), u"配件入库单"_qs);
    EXPECT_EQ(refusal->Data().ToString(), u"你无相关权限查阅!<br>无权查看 配件入库单 类型单据"_qs);
    EXPECT_TRUE(manager->Calls.isEmpty()) << "a refused voucher is not read";
    Book.Logout();
}

TEST_F(TOvAccountBookTest, NewestApprovalMatchesEveryGivenArgument) {
    const TGUID mainA = CreateRandomGUID(), mainB = CreateRandomGUID(), sub = CreateRandomGUID();
    // Adds one approval row and returns its IID. Every row gets the same sub place, so asking with
    // any other sub place finds nothing. The time goes in as a date literal between # signs, the
    // Jet form.
    auto add = [&](const TGUID& type, const TGUID& main, int flow, const char* time) {
        const TGUID viid = CreateRandomGUID();
        Conn.Run(QStringLiteral(
                     "insert into CFlow(VIID,VtypeIID,MainPlace_IID,SubPlace_IID,FlowType,EstablishTime) "
                     "values (%1,%2,%3,%4,%5,#%6#);")
                     .arg(G(viid), G(type), G(main), G(sub))
                     .arg(flow)
                     .arg(QString::fromLatin1(time)));
        return viid;
    };
    // The insertion order differs from the time order on purpose of the check: newA2, of 3 July,
    // goes in before newB1, of 2 July. An answer that took the last inserted row would give newB1
    // for OrderType, where newA2 is expected.
    const TGUID oldA1 = add(OrderType, mainA, 1, "2015-07-01 08:00:00");
    const TGUID newA2 = add(OrderType, mainA, 2, "2015-07-03 08:00:00");
    const TGUID newB1 = add(OrderType, mainB, 1, "2015-07-02 08:00:00");
    // The newest row of all, of 9 July, but of the other kind. A query that forgot the kind would
    // pick it in the first case.
    add(InStoreType, mainA, 1, "2015-07-09 08:00:00");
    QList<TGUID> made;
    // Records which process the book asks for and answers a fake whose read succeeds. A fake with
    // another read result would be withheld by the book, and the expected cases would fail.
    AccountBookSlots().NewApprovalProcess = [&](IOVAccountBookElement* book, const TGUID& viid) {
        EXPECT_EQ(book, static_cast<IOVAccountBookElement*>(&Book));
        made << viid;
        return Ref<IApprovalProcess>(MakeRef<TFakeRead>(viid, S_OK));
    };
    struct TCase {
        const char* name;
        std::function<Ref<IApprovalProcess>()> ask;
        TGUID expected; // GUID_NULL: none
    };
    TTestOvAccountBook& b = Book;
    // Each case adds or swaps one condition. Flow 1 alone fits oldA1 of 1 July and newB1 of 2
    // July, so newB1 wins; adding mainA drops newB1 and leaves oldA1.
    const TCase cases[] = {
        {"kind", [&] { return b.GetLastApproval(OrderType); }, newA2},
        {"kind and main place", [&] { return b.GetLastApprovalByMain(OrderType, mainB); }, newB1},
        {"kind, places", [&] { return b.GetLastApprovalByPlace(OrderType, mainA, sub); }, newA2},
        {"kind and flow", [&] { return b.GetLastApprovalByFlow(OrderType, 1); }, newB1},
        {"kind, main place and flow", [&] { return b.GetLastApprovalByMainFlow(OrderType, mainA, 1); },
         oldA1},
        {"kind, places and flow", [&] { return b.GetLastApprovalByPlaceFlow(OrderType, mainA, sub, 2); },
         newA2},
        {"another sub place", [&] { return b.GetLastApprovalByPlace(OrderType, mainA, mainB); }, GUID_NULL},
        {"no row of the kind", [&] { return b.GetLastApproval(CreateRandomGUID()); }, GUID_NULL},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        made.clear();
        const Ref<IApprovalProcess> process = c.ask();
        if (c.expected == GUID_NULL) {
            EXPECT_FALSE(process);
            // With no matching row the factory must not be called at all, so no process is made
            // for a null or made-up IID.
            EXPECT_TRUE(made.isEmpty());
        } else {
            ASSERT_TRUE(process);
            // The list has to hold exactly one IID: the book makes an object for the chosen row
            // only, not for each row that matches.
            EXPECT_EQ(made, QList<TGUID>{c.expected});
        }
    }
}

TEST_F(TOvAccountBookTest, ObjectsOfTheElementLayersAreAnsweredOnlyWhenRead) {
    HRESULT read = S_OK;
    Ref<TFakeRead> last;
    // Shared by all five slots. read and last are held by reference, so each new object takes the
    // read result set just before the call, and the test can inspect the object even when the book
    // withholds it.
    auto make = [&](const TGUID& key) {
        last = MakeRef<TFakeRead>(key, read);
        return last;
    };
    TAccountBookSlots& s = AccountBookSlots();
    s.NewReqReplyLogs = [&](IOVAccountBookElement*, IInterface*) {
        return Ref<IReplyLogItems>(make(GUID_NULL));
    };
    s.NewAttachmentLogs = [&](IOVAccountBookElement*, IInterface*) {
        return Ref<IReplyLogItems>(make(GUID_NULL));
    };
    s.NewVReplyLogs = [&](IOVAccountBookElement*, IInterface*) {
        return Ref<IReplyLogItems>(make(GUID_NULL));
    };
    s.NewApprovalProcess = [&](IOVAccountBookElement*, const TGUID& k) {
        return Ref<IApprovalProcess>(make(k));
    };
    s.NewClueLine = [&](IOVAccountBookElement*, const TGUID& k) { return Ref<IClueLine>(make(k)); };
    const TGUID key = CreateRandomGUID();
    struct TCase {
        const char* name;
        std::function<bool()> ask; // whether an object was answered
    };
    TTestOvAccountBook& b = Book;
    const TCase cases[] = {
        {"request replies", [&] { return bool(b.GetReqReplyLogs(b.Company.get())); }},
        {"attachments", [&] { return bool(b.GetAttachmentLogs(b.Company.get())); }},
        {"voucher replies", [&] { return bool(b.GetVReplyLogs(b.Company.get())); }},
        {"approval process", [&] { return bool(b.GetApprovalProcess(key)); }},
        {"relation-diagram row", [&] { return bool(b.GetClueLine(key)); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Five questions with three read results each. S_FALSE is withheld just like E_FAIL, so an
        // object whose read did not end in S_OK never reaches the caller.
        for (HRESULT answer : {S_OK, S_FALSE, E_FAIL}) {
            read = answer;
            // Emptied before each question, so that a non-null value afterwards proves this very
            // call made an object, and its counter starts from 0.
            last.reset();
            EXPECT_EQ(c.ask(), answer == S_OK);
            ASSERT_TRUE(last);
            EXPECT_EQ(last->Reads, 1);
        }
    }
    // A null key has to be turned away before the factory is reached. The read result left from
    // the loop is E_FAIL, so the null answers alone would not show this; the check that last
    // stayed empty does.
    last.reset();
    EXPECT_FALSE(Book.GetApprovalProcess(GUID_NULL));
    EXPECT_FALSE(Book.GetClueLine(GUID_NULL));
    EXPECT_FALSE(last) << "GUID_NULL makes nothing";
}

TEST_F(TOvAccountBookTest, DateRangeCollectionsOnlyForTheEightKinds) {
    QList<int> kinds;
    const TGUID identity = CreateRandomGUID();
    // The slot records each kind it is asked for and checks that the identity arrives unchanged.
    // It answers an object for any kind, so a null answer can only come from the book's own range
    // check.
    AccountBookSlots().NewDateRangeCollection = [&](IOVAccountBookElement*, int Kind, IDateMarshalConvert*,
                                                    const TGUID& UnqueIID) {
        EXPECT_EQ(UnqueIID, identity);
        kinds << Kind;
        return Ref<IInterface>(MakeRef<TFakeElement>());
    };
    // Asks ten kinds, -1 to 8, one step beyond each end. The list below must hold just 0 to 7, so
    // for -1 and 8 the book answers null without calling the slot.
    for (int kind = -1; kind <= 8; ++kind)
        EXPECT_EQ(bool(Book.CreateDateRangeCollection(kind, nullptr, identity)), kind >= 0 && kind <= 7)
            << kind;
    EXPECT_EQ(kinds, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(TOvAccountBookTest, ContextMenuSetsTheDefaultBookAfterAsking) {
    QList<QAction*> items;
    ASSERT_EQ(Book.InitContextMenu(items, GUID_NULL), S_OK);
    ASSERT_EQ(items.size(), 1);
    // The test takes over the action and deletes it at the end, so the book must not delete it
    // too. The size is asserted first, because items[0] on an empty list would be invalid.
    std::unique_ptr<QAction> item(items[0]);
    EXPECT_EQ(item->text(), u"设置为默认帐套(&D)..."_qs);

    // Has to exist before the first trigger, since the action asks its question through the UI
    // service. Each answer is queued ahead of the trigger that uses it.
    TScriptedUIService ui;
    ui.AnswerQuestion(false);
    item->trigger();
    // After a no the default must still differ from this book, which also makes the check after
    // the yes meaningful: the value can only have been set by the second trigger.
    EXPECT_NE(Program.Prog->Get_Option()->Get_DefaultUNC(), Book.Get_UNC());
    ui.AnswerQuestion(true);
    item->trigger();
    EXPECT_EQ(Program.Prog->Get_Option()->Get_DefaultUNC(), u"JET4::memory:"_qs);
    // One question for each trigger, so a yes is not remembered and the default is never set
    // without asking.
    EXPECT_EQ(ui.ShownOf(TUIKind::YesNo).size(), 2);
}
