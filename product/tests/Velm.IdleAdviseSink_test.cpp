// The idle jobs of a login: the online status over a fresh book, the password hint's steps on
// a fake clock, and the upgrade check against a loopback service; the main window's jobs
// over a fake window and elements of a fresh book.
#include "product/Velm.IdleAdviseSink.h"
#include "product/Velm.IdlNotic.h"

#include "accountbook/tests/TestAccountBook.h"
#include "core/KvProgConst.h"
#include "core/Velm.WebConn.h"
#include "core/tests/FakeClock.h"
#include "core/tests/LoopbackHttpServer.h"
#include "core/uCommClass.h"
#include "core/velm.Notify.h"
#include "elements/Sql.DBElement.h"
#include "elements/Velm.Element.def.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// The notice centre's newest notice; fails the test when there is none.
const TMSNMSG* NewestNotice() {
    // The list's first item is taken as the newest. An empty list, or a first item of another
    // type, gives nullptr, so a caller has to check the result. The pointer refers into the item
    // and holds no reference: it can be used only as long as something else, such as the notice
    // centre, keeps that item.
    const QList<Ref<INotifyItem>> items = TNotifyCenter::ToArray(TDateTime());
    if (items.isEmpty()) return nullptr;
    auto* item = dynamic_cast<TMSNNotifyItem*>(items.first().get());
    return item ? &item->MSG() : nullptr;
}

// Notices live in static state shared by the tests of the process. Clearing on both ends gives a
// test an empty list to count from and leaves nothing behind, also when an ASSERT returns early.
struct TNoticeScope {
    TNoticeScope() { TNotifyCenter::Clear(); }
    ~TNoticeScope() { TNotifyCenter::Clear(); }
};

} // namespace

// The job has no end of its own: two steps give two KeepAlive calls and leave it enabled. Only an
// element that is not a book makes it disable itself.
TEST(TIdleUpdateOnlineStatus, KeepsTheBooksSessionAliveAndEndsWithoutABook) {
    TProgramScope program;
    TOpenBook open;
    Ref<TIdleUpdateOnlineStatus> job = MakeRef<TIdleUpdateOnlineStatus>(open.Book.get());
    EXPECT_EQ(job->Get_IdleLevel(), 0);
    EXPECT_EQ(job->Get_StepCaption(), QStringLiteral("更新在线信息"));
    job->RunStep();
    job->RunStep();
    EXPECT_EQ(open.Conn->LinkCalls, QStringList({u"KeepAlive 60000"_qs, u"KeepAlive 60000"_qs}));
    EXPECT_FALSE(job->IsDisabled());

    // A plain element stands where the book is expected. The job takes it without failing at
    // construction and gives up in its first step.
    Ref<TFakeElement> notABook = MakeRef<TFakeElement>();
    Ref<TIdleUpdateOnlineStatus> orphan = MakeRef<TIdleUpdateOnlineStatus>(notABook.get());
    orphan->RunStep();
    EXPECT_TRUE(orphan->IsDisabled());
}

namespace {

// A user whose account carries a reserved notice; counts password changes.
class TReservedAccount : public TFakeAccount {
public:
    // The name given here is the one the notice's greeting must show.
    TReservedAccount() : TFakeAccount(QStringLiteral("张三"), QString()) {}
    int Changes = 0;
    bool Reserved = true;
    HRESULT ChangePassword() override {
        ++Changes;
        return S_OK;
    }
    // Text is written only when the answer is true; otherwise the caller's string stays as it was.
    bool Get_Reserved(QString& Text) override {
        // The text is a fragment without a subject: the notice puts 您 in front of it, which gives
        // the 您的密码已经三个月没有修改 expected in the content below.
        if (Reserved) Text = QStringLiteral("的密码已经三个月没有修改");
        return Reserved;
    }
};

} // namespace

// Each step does one piece of the job, so the table walks it step by step and compares the
// caption, which after a step already names the step to run next.
TEST(TIdleSmartHelp, WaitsItsDelayThenPostsThePasswordHintOnce) {
    TNoticeScope notices;
    TFakeClock clock;
    Ref<TReservedAccount> account = MakeRef<TReservedAccount>();
    // A delay of 1000 ms, and auto-close on: the job is to end after a single check.
    Ref<TIdleSmartHelp> job = MakeRef<TIdleSmartHelp>(account.get(), 1000, true);
    struct Row {
        uint32_t wait;
        const char* captionAfter;
    };
    // The waits add up to 0, 1000 and 1001 ms. At exactly 1000 the caption stays on the delay, so
    // the job goes on only when more than the delay has passed. The later rows wait 0, because the
    // remaining steps need no time.
    const Row rows[] = {
        {0, "设置时延"},                       // 0: the delay starts
        {1000, "设置时延"},                    // 1: not yet over
        {1, "检查是否有默认帐套信息"},         // 1: over
        {0, "检查登录用户名是否需要更改密码"}, // 2: an account
        {0, "退出"},                           // 3: the notice
        {0, "退出"},
        {0, "退出"}, // 4, 5
    };
    for (const Row& row : rows) {
        clock.Now += row.wait;
        job->RunStep();
        EXPECT_EQ(job->Get_StepCaption(), QString::fromUtf8(row.captionAfter));
    }
    // The seven rows leave the job enabled at its exit step; it is the eighth RunStep that
    // disables it.
    EXPECT_FALSE(job->IsDisabled());
    job->RunStep();
    EXPECT_TRUE(job->IsDisabled()) << "auto-close ends the job after one check";

    // Eight steps must have posted one notice, not one for each step after the check.
    ASSERT_EQ(TNotifyCenter::ToArray(TDateTime()).size(), 1);
    const TMSNMSG* msg = NewestNotice();
    ASSERT_TRUE(msg);
    EXPECT_EQ(msg->Flag, 3);
    EXPECT_EQ(msg->Title, QStringLiteral("Orvane消息: 密码安全提醒"));
    // The content joins the account's name, 您 and the reserved text, so a change to the fake
    // account's name or fragment has to be made here too.
    EXPECT_EQ(msg->Content,
              QStringLiteral(
                  "尊敬的 张三 :\r\n\r\n您的密码已经三个月没有修改 \r\n为保障您系统安全,请及时修改密码"));
    ASSERT_EQ(msg->ActionCnt, 1);
    EXPECT_EQ(msg->Action[0].Title, QStringLiteral("更改密码"));
    // Running the action by hand stands for the user's click; it must reach ChangePassword of the
    // same account.
    msg->Action[0].Event();
    EXPECT_EQ(account->Changes, 1);
}

// Covers the other two choices: a delay of -1 asks for a random one, and without auto-close the
// job waits at its exit step and then begins anew.
TEST(TIdleSmartHelp, WithoutAutoCloseChecksAgainAnHourLaterAndARandomDelayIsWholeMinutes) {
    TNoticeScope notices;
    TFakeClock clock;
    // The source gets the size of the range, here 5, and answers 5 - 3 = 2. One is added to the
    // draw, so the delay is 3 minutes, or 180000 ms.
    SetRandomSource([](int range) { return range - 3; }); // 2 of 0..4: three minutes
    Ref<TReservedAccount> account = MakeRef<TReservedAccount>();
    account->Reserved = false;
    Ref<TIdleSmartHelp> job = MakeRef<TIdleSmartHelp>(account.get(), -1, false);
    // The source is reset before the first step, so the delay has to be drawn while the job is
    // constructed. Drawing it later would make the times below random.
    SetRandomSource({});
    job->RunStep();
    // The clock stands at exactly 180000 ms after the start, which still counts as waiting; the
    // extra millisecond further down ends the delay.
    clock.Now += 180000;
    job->RunStep();
    EXPECT_EQ(job->Get_StepCaption(), QStringLiteral("设置时延")) << "three minutes are not yet over";
    clock.Now += 1;
    // Five steps bring the job from the end of the delay to its exit step. The sixth is the one
    // that would disable it under auto-close; here it only keeps waiting.
    for (int i = 0; i < 6; ++i)
        job->RunStep();
    EXPECT_EQ(job->Get_StepCaption(), QStringLiteral("退出"));
    EXPECT_TRUE(TNotifyCenter::ToArray(TDateTime()).isEmpty()) << "no reserved text, no notice";
    // The same strict comparison holds for the hour: at 3600000 ms the job still waits, at 3600001
    // it returns to the delay step.
    clock.Now += 3600000;
    job->RunStep();
    EXPECT_EQ(job->Get_StepCaption(), QStringLiteral("退出"));
    clock.Now += 1;
    job->RunStep();
    EXPECT_EQ(job->Get_StepCaption(), QStringLiteral("设置时延")) << "an hour later the check starts again";
    EXPECT_FALSE(job->IsDisabled());
}

namespace {

// The open book as the main window shows it.
class TFakeWindow : public TLifeObject, public virtual IAccountBookWindow {
public:
    Ref<IInterface> Book;
    Ref<IInterface> Get_ActiveAccountBookElement() override { return Book; }
};

// Joins a program, an open book and a loopback service for the upgrade check. Members are
// destroyed in reverse order, so Program, declared first, outlives the book and the window that
// are used with it.
class TIdleUpgradeTest : public testing::Test {
protected:
    TProgramScope Program;
    TNoticeScope Notices;
    TLoopbackHttpServer Server;
    TOpenBook Open;
    Ref<TFakeWindow> Window = MakeRef<TFakeWindow>();

    void SetUp() override {
        // The check asks the host named in the program's options, so this sends it to the loopback
        // server. Tests that need another host overwrite the option before they make the job.
        Program.Prog->Get_Option()->Set_UpdateServer(Server.Host());
        Window->Book = Open.Book;
        Program.Prog->SetAccountBookWindow(Window.get());
    }
    void TearDown() override {
        // TearDown runs before the fixture's members are destroyed, so the program lets go of the
        // window while Window still exists.
        Program.Prog->SetAccountBookWindow(nullptr);
        Program.Prog->Get_Option()->Set_UpdateServer(QString());
    }

    // Builds a reply with one Version element for this program. The number goes unescaped into
    // both VersionNum and VersionTxt, so it must be plain text such as 14 or 13.5.
    static QByteArray VersionXml(const char* number) {
        return "<Reply><Version ProgramIID=\"" + KvProgConst().Program_IID.ToString().toLatin1() +
               "\" VersionNum=\"" + number + "\" VersionTxt=\"" + number +
               "\"><Description>修正了月结</Description><DescHtmlUrl>http://help.example/v.htm</DescHtmlUrl>"
               "</Version></Reply>";
    }

    // Runs steps until the job ends, letting the reply arrive between them.
    void RunToEnd(IIdleAdviseSink* job) {
        // The limit of 60 seconds turns a job that never ends into a failed expectation instead of
        // a hanging test run.
        QElapsedTimer timer;
        timer.start();
        while (!job->IsDisabled() && timer.elapsed() < 60000) {
            job->RunStep();
            // The reply comes in through the event loop of this thread. Without this call the job
            // would step on but never see an answer.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        }
        EXPECT_TRUE(job->IsDisabled());
    }

    QString UpgradeFile() const { return QDir(Program.Prog->Get_DataPath()).filePath(u"upgrade.xml"_qs); }
    // Gives the text shared through the book, in the field found by the program's IID and name. A
    // missing field and a field without a value both give an empty string.
    QString SharedXml() {
        Ref<IVarField> field =
            Open.Book->GetVarFieldEx(Program.Prog->Get_ProgramIID(), Program.Prog->Get_ProgramName(), false);
        return field ? field->Get_XmlValue() : QString();
    }
};

} // namespace

// Follows a newer version all the way: the request and its repetition, the file in the data
// folder, the field in the book, the notice, and the version remembered once the notice is viewed.
TEST_F(TIdleUpgradeTest, ANewerVersionIsKeptSharedWithTheBookAndOffered) {
    // The answers are used in the order they are queued: the first request gets the 500, the
    // repeated one the reply with version 14.
    Server.Answer(500);
    Server.Answer(200, VersionXml("14"));
    Ref<TIdleUpgrade> job = MakeRef<TIdleUpgrade>(Program.Prog.get());
    RunToEnd(job.get());

    ASSERT_EQ(Server.Requests.size(), 2) << "a failed request is sent again";
    // Index 1 is the repeated request, so this also shows that the retry carries the full path and
    // body.
    EXPECT_EQ(Server.Requests[1].Path, QByteArray("/Back_QueryupgradeInfo.asp"));
    // The body travels percent-encoded and is decoded before the comparison. Only its beginning is
    // compared, because the hash code that follows depends on the computer.
    const QString body = QUrl::fromPercentEncoding(Server.Requests[1].Body);
    EXPECT_TRUE(body.startsWith(u"ProgramIID="_qs + KvProgConst().Program_IID.ToString() +
                                u"&ProgramVersion=13.5&ComputerHashCode="_qs))
        << body.toStdString();

    QFile file(UpgradeFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file begins with a UTF-8 byte order mark and then the Version element itself, without
    // the Reply around it.
    EXPECT_TRUE(file.readAll().startsWith("\xEF\xBB\xBF<Version "));
    EXPECT_TRUE(Program.Prog->HasNewVersion()) << "the program reads the file it wrote";
    EXPECT_TRUE(SharedXml().startsWith(u"<Version "_qs));
    EXPECT_TRUE(SharedXml().contains(u"VersionNum=\"14\""_qs));

    const TMSNMSG* msg = NewestNotice();
    ASSERT_TRUE(msg);
    EXPECT_EQ(msg->Flag, 0);
    EXPECT_EQ(msg->Title, QStringLiteral("升级14"));
    EXPECT_EQ(msg->Content, QStringLiteral("修正了月结"));
    EXPECT_EQ(msg->ContentURL, QStringLiteral("http://help.example/v.htm"));
    EXPECT_TRUE(bool(msg->Event));
    // Viewing the notice is what stores 14 as the notified version, the value that the next line
    // reads back.
    TNotifyCenter::ToArray(TDateTime()).first()->DoView();
    EXPECT_EQ(Program.Prog->Get_Option()->Get_NotifiedVersion(), Currency(14));
}

// The service answers with 13.5, the version the program itself reports in its request. Whether a
// notice appears then depends only on the version last notified.
TEST_F(TIdleUpgradeTest, TheRunningVersionIsDescribedOnce) {
    struct Row {
        const char* name;
        Currency notified;
        bool notice;
    };
    // Currency keeps four decimals, so the raw value 135000 is 13.5. In the first row 13 is below
    // 13.5 and a notice is due; in the second both are equal and none is.
    const Row rows[] = {{"not yet described", Currency(13), true},
                        {"already described", Currency::FromRaw(135000), false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The fixture clears notices only around the whole test, so without this the first row's
        // notice would be found again in the second.
        TNotifyCenter::Clear();
        Program.Prog->Get_Option()->Set_NotifiedVersion(row.notified);
        Server.Answer(200, VersionXml("13.5"));
        Ref<TIdleUpgrade> job = MakeRef<TIdleUpgrade>(Program.Prog.get());
        RunToEnd(job.get());
        const TMSNMSG* msg = NewestNotice();
        EXPECT_EQ(bool(msg), row.notice);
        if (msg) {
            EXPECT_EQ(msg->Title, QStringLiteral("升级了什么?13.5"));
            // There is nothing to install, so this notice has no event, unlike the one that offers
            // a newer version.
            EXPECT_FALSE(bool(msg->Event));
        }
        EXPECT_TRUE(SharedXml().isEmpty()) << "only a newer version is shared";
    }
}

TEST_F(TIdleUpgradeTest, WithoutAServiceHostNothingIsSent) {
    // Replaces the host set in SetUp. The job must still come to its end, with neither a request
    // nor a notice.
    Program.Prog->Get_Option()->Set_UpdateServer(QString());
    Ref<TIdleUpgrade> job = MakeRef<TIdleUpgrade>(Program.Prog.get());
    RunToEnd(job.get());
    EXPECT_TRUE(Server.Requests.isEmpty());
    EXPECT_FALSE(NewestNotice());
}

// Writing the file and posting the notice are independent: when the first fails, the user still
// learns of version 14.
TEST_F(TIdleUpgradeTest, AnUnwritableDataFolderStillLeadsToTheNotice) {
    // A directory where the file should be: the file cannot be created.
    ASSERT_TRUE(QDir().mkpath(UpgradeFile()));
    Server.Answer(200, VersionXml("14"));
    Ref<TIdleUpgrade> job = MakeRef<TIdleUpgrade>(Program.Prog.get());
    RunToEnd(job.get());
    const TMSNMSG* msg = NewestNotice();
    ASSERT_TRUE(msg);
    EXPECT_EQ(msg->Title, QStringLiteral("升级14"));
}

TEST(RegisterIdleAdviseSinks, EveryLoginQueuesTheJobs) {
    TProgramScope program;
    // Registration has to come before the login, since it is the login that queues the jobs.
    RegisterIdleAdviseSinks();
    TOpenBook open;
    Ref<TFakeAccount> account = MakeRef<TFakeAccount>(QStringLiteral("张三"), QString());
    open.Book->Login(account.get(), nullptr);
    // The size is asserted first because the lines below index the list. They also fix the order
    // in which the jobs are queued.
    ASSERT_EQ(program.Queued.size(), 4u);
    EXPECT_TRUE(dynamic_cast<TIdleUpdateOnlineStatus*>(program.Queued[0]));
    EXPECT_TRUE(dynamic_cast<TIdleCompanyHelp*>(program.Queued[1]));
    EXPECT_TRUE(dynamic_cast<TIdleSmartHelp*>(program.Queued[2]));
    EXPECT_TRUE(dynamic_cast<TIdleUpgrade*>(program.Queued[3]));
    open.Book->Logout();
    // Logging out must take back all four jobs, or they would go on working for a login that has
    // ended.
    EXPECT_EQ(program.Unqueued.size(), 4u);
}

namespace {

// An element shown from a book; Synchronization reads it afresh (no longer dirty).
class TBookElement : public TLifeObject,
                     public virtual ISynchronizationAble,
                     public virtual IAccountBookSyntax {
public:
    explicit TBookElement(ISqlAccountBookElement* book, bool dirty) : Book(book), Dirty(dirty) {}
    Ref<ISqlAccountBookElement> Book;
    bool Dirty;
    int Reads = 0;

    // Counts the read and clears Dirty, so a job that asks QueryIsDirty first will not read the
    // element again until a test sets the flag.
    HRESULT Synchronization(int, IProgressTaskCallback*) override {
        ++Reads;
        Dirty = false;
        return S_OK;
    }
    int Get_Synstatus() override { return 1; }
    void Set_SynStatus(int) override {}
    bool QueryIsDirty() override { return Dirty; }
    Ref<ISqlAccountBookElement> Get_AccountBook() override {
        // An element made with a null book throws here, which lets a test see how a job copes with
        // an element it cannot place in a book.
        if (!Book) throw Exception(u"TBookElement未设置 AccountBook"_qs);
        return Book;
    }
    void Set_AccountBook(ISqlAccountBookElement* Value) override { Book = Value; }
};

class TFakeViewWindow : public TLifeObject, public virtual IViewWindow {
public:
    Ref<THistory> Route = MakeRef<THistory>();
    Ref<THistory> Focused; // null: no focused elements
    int Refreshes = 0;
    Ref<IRoute> Get_Route() override { return Route; }
    Ref<IRoute> Get_FocusElements() override { return Focused; }
    void RefreshView() override { ++Refreshes; }
};

} // namespace

// A refresh needs three things at once: dirty data, a working connection and an element with its
// book. Each of the last three rows takes away one of them and expects no refresh.
TEST(TViewWindow_ViewElement_IdleAdviseSink_AD, ShowsTheCurrentElementAgainWhenItsDataChanged) {
    TProgramScope program;
    TOpenBook open;
    Ref<TFakeViewWindow> window = MakeRef<TFakeViewWindow>();
    Ref<TViewWindow_ViewElement_IdleAdviseSink_AD> job =
        MakeRef<TViewWindow_ViewElement_IdleAdviseSink_AD>(window.get());
    EXPECT_EQ(job->Get_StepCaption(), QStringLiteral("正在刷新 ViewElement"));
    struct Row {
        const char* name;
        bool dirty;
        bool broken;
        bool withBook;
        int refreshes;
    };
    const Row rows[] = {{"changed data", true, false, true, 1},
                        {"unchanged data", false, false, true, 0},
                        {"a broken connection", true, true, true, 0},
                        {"an element without its book", true, false, false, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The window and the connection serve all the rows, so the counter and the Broken flag are
        // set anew for each.
        window->Refreshes = 0;
        open.Conn->Broken = row.broken;
        // The pushed element becomes the route's current one, so each row is judged by its own
        // element although the earlier ones stay in the history.
        window->Route->Push(MakeRef<TBookElement>(row.withBook ? open.Book.get() : nullptr, row.dirty));
        job->RunStep();
        EXPECT_EQ(window->Refreshes, row.refreshes);
        // No row may end the job: after a broken connection or a missing book it has to be ready
        // for the next element.
        EXPECT_FALSE(job->IsDisabled());
        EXPECT_EQ(job->Get_StepCaption(), QStringLiteral("正在刷新 ViewElement"));
    }
}

TEST(TViewWindow_FocuseElements_IdleAdviseSink_AD, VisitsTheFocusedElementsFromTheNewestBackAndRoundAgain) {
    TProgramScope program;
    TOpenBook open;
    Ref<TFakeViewWindow> window = MakeRef<TFakeViewWindow>();
    Ref<TViewWindow_FocuseElements_IdleAdviseSink_AD> job =
        MakeRef<TViewWindow_FocuseElements_IdleAdviseSink_AD>(window.get());
    // Focused is still null here, and the step must pass over that without disabling the job.
    job->RunStep();
    EXPECT_FALSE(job->IsDisabled()) << "a window without focused elements leaves the job waiting";

    window->Focused = MakeRef<THistory>();
    Ref<TBookElement> oldest = MakeRef<TBookElement>(open.Book.get(), true);
    Ref<TBookElement> clean = MakeRef<TBookElement>(open.Book.get(), false);
    Ref<TBookElement> newest = MakeRef<TBookElement>(open.Book.get(), true);
    // Pushed in this order they take positions 0, 1 and 2, and the last one pushed is the current
    // one.
    for (const Ref<TBookElement>& e : {oldest, clean, newest})
        window->Focused->Push(e);
    ASSERT_EQ(window->Focused->Position(), 2);

    // Each step looks at the element at the current position and then moves one back. From 2 the
    // steps visit the newest, the clean one and the oldest, wrap round to 2, and visit the newest
    // again, which leaves position 1.
    const int positions[] = {1, 0, 2, 1};
    for (int expected : positions) {
        job->RunStep();
        EXPECT_EQ(window->Focused->Position(), expected);
    }
    // The newest was visited twice but read once, because its first read cleared the dirty flag.
    EXPECT_EQ(newest->Reads, 1);
    EXPECT_EQ(clean->Reads, 0);
    EXPECT_EQ(oldest->Reads, 1);
    // The position is 1 at this point, so it takes three more steps to come round to the newest
    // again.
    newest->Dirty = true;
    job->RunStep(); // the clean one
    job->RunStep(); // the oldest, read already
    job->RunStep(); // the newest, changed again
    EXPECT_EQ(newest->Reads, 2);
    EXPECT_EQ(oldest->Reads, 1);
}

namespace {

// The book's own company with the three things the notice looks for; counts its edits.
class TCompany : public TLifeObject, public virtual IMyCompanyElement, public virtual IEditable {
public:
    QString Name, ImgClass, ImgData, AD;
    int Edits = 0;
    TGUID IID() override { return GUID_NULL; }
    QString Caption() override { return Name; }
    QString Hint() override { return {}; }
    QString TypeName() override { return {}; }
    Ref<ISynchronizationAble> GetSynchronizationAble() override { return {}; }
    QString Get_CompanyName() override { return Name; }
    QString Get_Phone() override { return {}; }
    QString Get_Fax() override { return {}; }
    QString Get_Address() override { return {}; }
    QString Get_AD() override { return AD; }
    TGUID Get_CompanyIID() override { return GUID_NULL; }
    QString Get_ImgClassName() override { return ImgClass; }
    QString Get_ImgB64Data() override { return ImgData; }
    // Only counts, so a test can tell that the notice's action reached this company.
    HRESULT Edit() override {
        ++Edits;
        return S_OK;
    }
};

} // namespace

// The pieces are looked for in the order name, logo, slogan, and only the first one missing is
// reported. Each case therefore fills in whatever comes before the piece it is about.
TEST(TIdleCompanyHelp, PostsTheFirstMissingPieceOnceAfterItsDelay) {
    struct TCase {
        const char* name;
        bool company;
        const char* companyName;
        const char* imgClass;
        const char* imgData;
        const char* ad;
        const char* title; // none: nothing posted
    };
    // The placeholder 我的公司 counts as no name. A logo with an image class but no image data counts
    // as missing.
    const TCase cases[] = {
        {"no company", false, "", "", "", "", "快来设置公司名称"},
        {"empty name", true, "", "TJPEGImage", "AAAA", "好", "快来设置公司名称"},
        {"placeholder name", true, "我的公司", "TJPEGImage", "AAAA", "好", "快来设置公司名称"},
        {"logo without picture", true, "汽配行", "TJPEGImage", "", "", "快来设置公司LOGO"},
        {"slogan missing", true, "汽配行", "TJPEGImage", "AAAA", "", "快来设置公司宣传语"},
        {"all set", true, "汽配行", "TJPEGImage", "AAAA", "诚信经营", nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TNoticeScope notices;
        TFakeClock clock;
        Ref<TCompany> company = MakeRef<TCompany>();
        company->Name = QString::fromUtf8(c.companyName);
        company->ImgClass = QString::fromUtf8(c.imgClass);
        company->ImgData = QString::fromUtf8(c.imgData);
        company->AD = QString::fromUtf8(c.ad);
        // A case without a company passes null, which must still lead to the notice about the
        // name.
        Ref<TIdleCompanyHelp> job = MakeRef<TIdleCompanyHelp>(c.company ? company.get() : nullptr, 5000);
        job->RunStep(); // 0: the delay starts
        clock.Now += 5000;
        job->RunStep(); // 1: not yet over
        EXPECT_EQ(job->Get_StepCaption(), QStringLiteral("设置时延"));
        clock.Now += 1;
        // Four steps are enough to finish after the delay. The loop stops early when the job
        // disables itself, and the check after it catches a job that needs more.
        for (int i = 0; i < 4 && !job->IsDisabled(); ++i)
            job->RunStep();
        EXPECT_TRUE(job->IsDisabled());
        const QList<Ref<INotifyItem>> items = TNotifyCenter::ToArray(TDateTime());
        // With everything set nothing is posted, yet the job must have ended all the same.
        if (!c.title) {
            EXPECT_TRUE(items.isEmpty());
            continue;
        }
        ASSERT_EQ(items.size(), 1);
        const TMSNMSG* msg = NewestNotice();
        EXPECT_EQ(msg->Flag, 1);
        EXPECT_EQ(msg->Title, QString::fromUtf8(c.title));
        // The event edits the company, so it exists only when there is one; without a company the
        // notice is text alone.
        if (c.company) {
            ASSERT_TRUE(msg->Event);
            msg->Event();
            EXPECT_EQ(company->Edits, 1) << "the notice's action edits the company";
        } else {
            EXPECT_FALSE(msg->Event);
        }
    }
    SetRandomSource([](int range) { return range - 1; }); // 4 of 0..4: five minutes
    // The range is 5, the draw 4, and one is added: 5 minutes, or 300000 ms. The source is reset
    // only after Delay has been read.
    EXPECT_EQ(MakeRef<TIdleCompanyHelp>(nullptr, -1)->Delay(), 300000u);
    SetRandomSource({});
}

// A reply whose first Version element is not the one read: upgrade.xml keeps the element that
// was read, so that the next start still sees the newer version.
TEST_F(TIdleUpgradeTest, UpgradeFileKeepsTheVersionElementThatWasRead) {
    // The first Version element has neither ProgramIID nor VersionNum, so it cannot be the one
    // that answers for this program. The second carries 14, and the Description stands beside it
    // instead of inside it.
    Server.Answer(200, "<Reply><Version VersionTxt=\"说明\"/><Version ProgramIID=\"" +
                           KvProgConst().Program_IID.ToString().toLatin1() +
                           "\" VersionNum=\"14\" VersionTxt=\"14\"/><Description>修正了月结</Description></Reply>");
    Ref<TIdleUpgrade> job = MakeRef<TIdleUpgrade>(Program.Prog.get());
    RunToEnd(job.get());
    QFile file(UpgradeFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Looking for the number tells the two elements apart, as only the second one has it.
    EXPECT_TRUE(file.readAll().contains("VersionNum=\"14\""));
    EXPECT_TRUE(Program.Prog->HasNewVersion()) << "after a restart the newer version is still seen";
    EXPECT_TRUE(SharedXml().contains(u"VersionNum=\"14\""_qs));
}

// A plain-HTTP service elsewhere could have its reply replaced on the way, and that reply
// would reach every computer of the book: the check asks nothing.
TEST_F(TIdleUpgradeTest, APlainHttpServiceElsewhereIsNotAsked) {
    // Takes the place of the loopback host, which the other tests do get an answer from. The job
    // must end without leaving a notice or a file.
    Program.Prog->Get_Option()->Set_UpdateServer(u"update.example"_qs);
    Ref<TIdleUpgrade> job = MakeRef<TIdleUpgrade>(Program.Prog.get());
    RunToEnd(job.get());
    EXPECT_FALSE(NewestNotice());
    EXPECT_FALSE(QFile::exists(UpgradeFile()));
}
