// The open book's identity and login over a fresh local book: the identity from the
// information element, the default-book test and command, the business date, Login and Logout
// with their idle jobs, option store, path resolver and task bars, and the number search.
#include "accountbook/Velm.AccountBook.h"

#include "TestAccountBook.h"
#include "accountbook/AccountBookSchema.h"
#include "core/UIService.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Puts an account book on an in-memory database and surrounds it with fakes for the user, the
// window, the idle jobs and the path resolver. A test sets factories in AccountBookSlots before it
// calls Login, which uses them to make the jobs and the resolver; the program scope records what
// is queued and unqueued. Login fills what the getters answer and Logout empties it again, while
// the connection stays bound. Most tests use the fixture's book, and those about the business date
// make books of their own.
const QString UNC = QStringLiteral("JET4::memory:");

// Fills the idle-job slots with fakes named after their kind, recording what each was made for.
struct TJobSlots {
    QStringList Made;

    // The factories capture this object, so it must outlive every call made through them. A null
    // argument is noted as an empty text, so a missing book, company or account shows up in Made
    // and does not crash the test.
    TJobSlots() {
        TAccountBookSlots& s = AccountBookSlots();
        s.NewIdleUpdateOnlineStatus = [this](IVelmAccountBookElement* Book) {
            Made << QStringLiteral("online %1").arg(Book ? Book->TypeName() : QString());
            return Ref<IIdleAdviseSink>(MakeRef<TFakeJob>(QStringLiteral("online")));
        };
        s.NewIdleCompanyHelp = [this](IElement* Company, int Delay) {
            Made << QStringLiteral("company %1 %2").arg(Company ? Company->Caption() : QString()).arg(Delay);
            return Ref<IIdleAdviseSink>(MakeRef<TFakeJob>(QStringLiteral("company")));
        };
        s.NewIdleSmartHelp = [this](IAccountElement* Account, int Delay, bool AutoClose) {
            Made << QStringLiteral("smart %1 %2 %3")
                        .arg(Account ? Account->Get_UserName() : QString())
                        .arg(Delay)
                        .arg(int(AutoClose));
            return Ref<IIdleAdviseSink>(MakeRef<TFakeJob>(QStringLiteral("smart")));
        };
        s.NewIdleUpgrade = [this](IProgram* Prog) {
            Made << QStringLiteral("upgrade %1").arg(Prog ? Prog->Get_ProgramName() : QString());
            return Ref<IIdleAdviseSink>(MakeRef<TFakeJob>(QStringLiteral("upgrade")));
        };
    }
};

// The list holds bare pointers and each one is called, so the jobs must still be alive.
QStringList NamesOf(const std::vector<IIdleAdviseSink*>& jobs) {
    QStringList names;
    for (IIdleAdviseSink* job : jobs)
        names << job->Get_StepCaption();
    return names;
}

class TAccountBookTest : public testing::Test {
protected:
    TProgramScope Program;
    TOpenBook Open;
    // Refers to the object that Open holds, so it must stay declared after Open; members are made
    // in this order and destroyed in reverse.
    TTestAccountBook& Book = *Open.Book;
    Ref<TFakeAccount> Account = MakeRef<TFakeAccount>(QStringLiteral("张三"), QString());
    Ref<TFakeElement> Window = MakeRef<TFakeElement>(QStringLiteral("主窗口"));
};

} // namespace

TEST_F(TAccountBookTest, IdentityComesFromTheInformationElement) {
    EXPECT_EQ(Book.Caption(), PlaceholderCompanyName());
    EXPECT_EQ(Book.Get_UNC(), UNC);
    EXPECT_EQ(Book.TypeName(), QStringLiteral("账套"));
    EXPECT_EQ(Book.Get_TypeIID(), AccountBookTypeIID);
    // A fresh book has a null IID, and CheckAccountBookIID answers false for it although the book
    // is available.
    EXPECT_EQ(Book.IID(), GUID_NULL);
    EXPECT_TRUE(Book.QueryAvailable());
    EXPECT_FALSE(Book.CheckAccountBookIID());
    EXPECT_EQ(Book.Get_AccountBookInfoElement().get(),
              static_cast<IAccountBookInfoElement*>(Open.Info.get()));
    EXPECT_TRUE(Supports<IVelmAccountBookElement>(Open.Book));
    EXPECT_TRUE(Supports<ISqlAccountBookElement>(Open.Book));

    // A book without a connection or information element must answer with empty values and not
    // fail.
    Ref<TTestAccountBook> unbound = MakeRef<TTestAccountBook>();
    EXPECT_TRUE(unbound->Get_UNC().isEmpty());
    EXPECT_TRUE(unbound->Caption().isEmpty());
    EXPECT_FALSE(unbound->Get_AccountBookInfoElement());
}

TEST_F(TAccountBookTest, DefaultBookIsTheStoredAddressExactlyUntilTheUserSetsIt) {
    Ref<IProgramOption> option = Program.Prog->Get_Option();
    // The stored address differs from the book's in case alone, jet4::memory: against
    // JET4::memory:. Kind 0 shows that the comparison minds case.
    option->Set_DefaultUNC(UNC.toLower());
    EXPECT_EQ(Book.Get_TypeKind(), 0);

    TScriptedUIService ui;
    ui.AnswerQuestion(false);
    Book.SetDefaultAccountBook(nullptr);
    // A refused question leaves the stored address untouched, lower case included.
    EXPECT_EQ(option->Get_DefaultUNC(), UNC.toLower());
    EXPECT_EQ(Book.Get_TypeKind(), 0);

    ui.AnswerQuestion(true);
    Book.SetDefaultAccountBook(nullptr);
    EXPECT_EQ(option->Get_DefaultUNC(), UNC);
    EXPECT_EQ(Book.Get_TypeKind(), 1);
    ASSERT_EQ(ui.Shown.size(), 2);
    EXPECT_EQ(ui.Shown[1].Caption, QStringLiteral("默认帐套"));
    EXPECT_EQ(ui.Shown[1].Text, QStringLiteral("确认将该帐套\r\n\r\n%1\r\n%2\r\n\r\n设置为默认帐套")
                                    .arg(PlaceholderCompanyName(), UNC));
}

TEST_F(TAccountBookTest, BusinessDateIsTheDatabaseDateFromBindingToLogin) {
    EXPECT_EQ(MakeRef<TTestAccountBook>()->Get_OpDate(), Date());

    // Set before the binding, since that is when the book takes its date. The time 10:20:30 is
    // there to show that only the day is kept.
    Open.Conn->SrvTime = EncodeDateTime(2015, 3, 4, 10, 20, 30, 0);
    Ref<TTestAccountBook> book = MakeRef<TTestAccountBook>();
    EXPECT_EQ(book->Init_DataConn(Open.Conn.get(), Open.Info.get()), S_OK);
    EXPECT_EQ(book->Get_OpDate(), EncodeDate(2015, 3, 4));
    EXPECT_EQ(book->Get_SqlDataConn().get(), static_cast<ISqlDataConn*>(Open.Conn.get()));

    book->Login(Account.get(), Window.get());
    // Login replaces 2015-03-04 with the current date of the machine.
    EXPECT_EQ(book->Get_OpDate(), Date());
    book->Logout();
}

TEST_F(TAccountBookTest, ChangeOpDateTakesTheDialogsDateOnlyOnOk) {
    struct TCase {
        const char* name;
        bool withDialog;
        bool ok;
        TDateTime expected;
    };
    const TDateTime today = Book.Get_OpDate();
    const TDateTime chosen = EncodeDate(2016, 1, 2);
    const TCase cases[] = {
        {"no dialog", false, false, today}, {"cancelled", true, false, today}, {"ok", true, true, chosen}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a book of its own, so that a date chosen in one does not carry over to
        // the next.
        Ref<TTestAccountBook> book = MakeRef<TTestAccountBook>();
        TDateTime shown;
        AccountBookSlots().ChangeOpDateDialog = nullptr;
        if (c.withDialog)
            AccountBookSlots().ChangeOpDateDialog = [&](TDateTime& Date) {
                shown = Date;
                // Written in the cancelled case too. The book must then still show today's date,
                // so it may take over the dialog's value only when the answer is true.
                Date = chosen;
                return c.ok;
            };
        // The result is 1 in all three cases, so a caller cannot tell from it whether the date
        // changed.
        EXPECT_EQ(book->ChangeOpDate(), 1);
        EXPECT_EQ(book->Get_OpDate(), c.expected);
        if (c.withDialog) {
            EXPECT_EQ(shown, today);
        }
    }
}

TEST_F(TAccountBookTest, LoginFillsTheLoginQueuesItsJobsAndRecordsTheBook) {
    TJobSlots jobs;
    Ref<TFakeSyntaxManage> manager = MakeRef<TFakeSyntaxManage>();
    AccountBookSlots().NewSyntaxManage = [&](ISqlAccountBookElement* b) {
        // Both sides are brought to the same interface type, because the address of a base part
        // can differ from that of the whole object.
        EXPECT_EQ(b, static_cast<ISqlAccountBookElement*>(&Book));
        return Ref<ISyntaxManage>(manager);
    };
    // Grants the item at index 2, so that one item is expected with 1 and its neighbour at index 3
    // with 0. The item at index 0 is expected with 1 without a grant here.
    Account->Grant(KvAuthorityIIDs[2], 1);

    Book.Login(Account.get(), Window.get());

    EXPECT_NE(Book.Get_LogIID(), GUID_NULL);
    EXPECT_EQ(Book.Get_ActiveAccountElement().get(), static_cast<IAccountElement*>(Account.get()));
    EXPECT_EQ(Book.Get_MyCompany().get(), static_cast<IElement*>(Book.Company.get()));
    EXPECT_EQ(Book.Get_AccountBookWindow().get(), static_cast<IInterface*>(Window.get()));
    EXPECT_EQ(Book.Get_BarList().get(), static_cast<IInterface*>(Book.BarList.get()));
    EXPECT_EQ(Book.LoginLogs, 1);
    EXPECT_EQ(NamesOf(Program.Queued),
              (QStringList{u"online"_qs, u"company"_qs, u"smart"_qs, u"upgrade"_qs}));
    // The entries show the arguments as well: both help jobs get a delay of 0, and the final 1 of
    // the smart job is AutoClose.
    EXPECT_EQ(jobs.Made, (QStringList{u"online 账套"_qs, u"company 公司 0"_qs, u"smart 张三 0 1"_qs,
                                      u"upgrade zezer(ar)"_qs}));
    TUNCINFO info;
    Program.Prog->Get_Option()->GetUNCInfo(UNC, info);
    EXPECT_EQ(info.Title, PlaceholderCompanyName());
    EXPECT_TRUE(Program.Prog->Get_Option()->Get_UNCList().split(u"\r\n"_qs).contains(UNC));

    // The resolver is cleared for the product's managers, then every rights item of the user
    // (handed out last first) makes its kind reachable or not.
    ASSERT_EQ(manager->Calls.size(), 1 + int(KvAuthorityIIDs.size()));
    EXPECT_EQ(manager->Calls[0], u"Clear"_qs);
    EXPECT_EQ(manager->Calls.last(), QStringLiteral("Active %1 1").arg(KvAuthorityIIDs[0].ToString()));
    EXPECT_TRUE(manager->Calls.contains(QStringLiteral("Active %1 1").arg(KvAuthorityIIDs[2].ToString())));
    EXPECT_TRUE(manager->Calls.contains(QStringLiteral("Active %1 0").arg(KvAuthorityIIDs[3].ToString())));
    // Two different paths get the same answer, the resolver's Top, so this checks that the book
    // passes the question on and not how a path is resolved.
    EXPECT_EQ(Book.QuerySyntaxObject(u"a.b"_qs), manager->Top);
    EXPECT_EQ(Book.QuerySyntaxObjectFrom(Window.get(), u"c"_qs), manager->Top);
    EXPECT_EQ(Book.Get_TopSyntaxObjects(), manager->Tops);
}

TEST_F(TAccountBookTest, LogoutUnqueuesTheJobsAndEmptiesTheLogin) {
    TJobSlots jobs;
    Ref<TFakeSyntaxManage> manager = MakeRef<TFakeSyntaxManage>();
    AccountBookSlots().NewSyntaxManage = [&](ISqlAccountBookElement*) { return Ref<ISyntaxManage>(manager); };
    Book.Login(Account.get(), Window.get());
    // A copy made before the logout, so that the comparison does not depend on what happens to the
    // program's own list.
    const std::vector<IIdleAdviseSink*> queued = Program.Queued;
    // Drops the calls made during Login, so that the single Clear expected below belongs to
    // Logout.
    manager->Calls.clear();

    Book.Logout();

    // Compares pointers without calling through them, since the jobs may already be gone after the
    // logout.
    EXPECT_EQ(Program.Unqueued, queued);
    EXPECT_EQ(Book.Get_LogIID(), GUID_NULL);
    EXPECT_EQ(Book.LogoutLogs, 1);
    EXPECT_EQ(Book.BarList->Disconnects, 1);
    EXPECT_FALSE(Book.Get_ActiveAccountElement());
    EXPECT_FALSE(Book.Get_MyCompany());
    EXPECT_FALSE(Book.Get_AccountBookWindow());
    EXPECT_FALSE(Book.Get_BarList());
    EXPECT_EQ(manager->Calls, QStringList{u"Clear"_qs});
    EXPECT_FALSE(Book.QuerySyntaxObject(u"a"_qs));
    EXPECT_FALSE(Book.Get_TopSyntaxObjects());
    EXPECT_EQ(Book.Get_SqlDataConn().get(), static_cast<ISqlDataConn*>(Open.Conn.get()));

    // A second logout, like one without a login, does nothing.
    Book.Logout();
    EXPECT_EQ(Book.LogoutLogs, 1);
    EXPECT_EQ(Program.Unqueued.size(), queued.size());
}

TEST_F(TAccountBookTest, LogoutWithoutLoginDoesNothing) {
    Book.Logout();
    EXPECT_EQ(Book.LogoutLogs, 0);
    EXPECT_TRUE(Program.Unqueued.empty());
    EXPECT_EQ(Book.BarList->Disconnects, 0);
    EXPECT_FALSE(Book.QuerySyntaxObject(u"a"_qs));
}

TEST_F(TAccountBookTest, IdleJobsAreQueuedWithTheProgramWhileTheyBelongToTheLogin) {
    Ref<TFakeJob> a = MakeRef<TFakeJob>(u"a"_qs);
    Ref<TFakeJob> never = MakeRef<TFakeJob>(u"never added"_qs);
    EXPECT_EQ(Book.AddIdleSink(a.get()), 0);
    // This job was never added, yet its removal still reaches the program and answers 0.
    EXPECT_EQ(Book.RemoveIdleSink(never.get()), 0);
    EXPECT_EQ(NamesOf(Program.Queued), QStringList{u"a"_qs});
    EXPECT_EQ(NamesOf(Program.Unqueued), QStringList{u"never added"_qs});

    EXPECT_EQ(Book.RemoveIdleSink(a.get()), 0);
    // The job a has already left the book, so this must not unqueue it a second time.
    Book.RemoveAllIdleSinks();
    EXPECT_EQ(NamesOf(Program.Unqueued), (QStringList{u"never added"_qs, u"a"_qs}));
    // Only the test's own reference is left, which shows that the book let go of the job.
    EXPECT_EQ(a->RefCount(), 1);
}

namespace {

// A manager that finds the vouchers of one number.
class TFakeSearchAble : public TLifeObject, public virtual IVSearchAble, public virtual ICollection {
public:
    QStringList Asked;
    Ref<IInterfaceList> Found = MakeRef<TInterfaceList>();

    QString Caption() override { return u"入库单"_qs; }
    HRESULT SearchBySN(const QString& Sn, bool bPartEqual, Ref<IInterface>& result,
                       IProgressTaskCallback*) override {
        Asked << QStringLiteral("%1 %2").arg(Sn).arg(int(bPartEqual));
        // Answers with itself as a collection, so the caller gets the vouchers through
        // Get_Elements.
        result = Ref<IInterface>(static_cast<ICollection*>(this));
        return S_OK;
    }
    TGUID IID() override { return GUID_NULL; }
    QString Hint() override { return {}; }
    QString TypeName() override { return {}; }
    Ref<IInterfaceList> Get_Elements() override { return Found; }
};

} // namespace

TEST_F(TAccountBookTest, VoucherNumberSearchAsksEveryTopObjectThatSearches) {
    // Before a login there is no resolver to name top objects; the search then gives an empty list
    // and not a null one, so Count can be called on it directly.
    EXPECT_EQ(Book.SearchVoucherBySN(u"201501-001"_qs, nullptr)->Count(), 0);

    Ref<TFakeSyntaxManage> manager = MakeRef<TFakeSyntaxManage>();
    AccountBookSlots().NewSyntaxManage = [&](ISqlAccountBookElement*) { return Ref<ISyntaxManage>(manager); };
    Ref<TFakeSearchAble> inStore = MakeRef<TFakeSearchAble>();
    inStore->Found->Add(MakeRef<TFakeElement>(u"v1"_qs));
    inStore->Found->Add(MakeRef<TFakeElement>(u"v2"_qs));
    // The first top object cannot search. It must be passed over without ending the search before
    // the second one is asked.
    manager->Tops->Add(MakeRef<TFakeElement>(u"no search"_qs));
    manager->Tops->Add(Ref<IInterface>(static_cast<ICollection*>(inStore.get())));
    Book.Login(Account.get(), Window.get());

    Ref<TRecordingCB> callback = MakeRef<TRecordingCB>();
    // The result holds the elements of the collection found, v1 and v2, and not the collection
    // itself, hence a count of 2.
    Ref<IInterfaceList> found = Book.SearchVoucherBySN(u"201501-001"_qs, callback.get());
    ASSERT_EQ(found->Count(), 2);
    EXPECT_EQ(Supports<IElement>(found->Get(1))->Caption(), u"v2"_qs);
    // Asked once, with 0 for bPartEqual, so the whole number has to match.
    EXPECT_EQ(inStore->Asked, QStringList{u"201501-001 0"_qs});
    // value(0) gives an empty text when no call was recorded, so a silent callback fails the check
    // instead of reading past the end.
    EXPECT_EQ(callback->Calls.value(0), u"Begin 单据"_qs);
    Book.Logout();
}
