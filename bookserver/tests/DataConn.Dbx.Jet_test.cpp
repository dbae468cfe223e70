// The hosted data connection against zezer-bookd on a loopback port: the data connections'
// suite, the logins that open a session and those refused, the addresses the driver opens, a
// lost server that is found again with a new session, the keep-alive, Disconnect of a
// connection shared with its information element, and the wait for a server that has stalled
// (a read, a write, an upload).
#include "accountbook/DataConn.Dbx.Jet.h"

#include "TestServer.h"
#include "accountbook/DataConn.Cause.h"
#include "accountbook/tests/DataConnSuite.h"
#include "accountbook/tests/TestDriver.h"
#include "accountbook/velm.DbxSqlSVR.Proxy.h"
#include "StalledServer.h"
#include "accountbook/velm.DbxWait.h"
#include "accountbook/velm.DbxWire.h"
#include "accountbook/DataConn.Dbx.h"
#include "core/UIService.h"
#include "core/tests/TestModal.h"
#include "core/Velm.PTaskCB.Builder.h"
#include "core/Velm.PTaskCB.Window.h"
#include "core/Velm.UNcParser.h"
#include "core/tests/TestShots.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

TConnUnderTest HostedConn() {
    auto books = std::make_shared<THostedBooks>();
    return {books->Connect(), books->UNC(), books};
}

// A book served by zezer-bookd as a program of its own, which the test stalls, and the
// administrator's data connection to it.
struct TStallableServer {
    bool App = (TestApp(), true); // the waits show windows
    QTemporaryDir Dir;
    bool Made = CreateAccountBook(Dir.filePath(u"账套.wdb"_qs)) != nullptr;
    TBookdProcess Server{QStringLiteral(ZEZER_BOOKD), Dir.path()};
    TStallGuard Stalls{Server.Server};
    Ref<ISqlDataConn> Conn = HostedSqlConn(Server.Port, u"账套"_qs, u"Administrator"_qs, QString());

    QString Address() const { return u"127.0.0.1,%1"_qs.arg(Server.Port); }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Hosted, TDataConnSuite, testing::Values(TConnKind{"Dbx", HostedConn, false}),
                         ConnKindName);

TEST(TJetDbxConn, LoginOpensASessionOnlyForTheRightUserBookAndAccount) {
    THostedBooks books;
    // A book of another product: the server does not serve it.
    books.AddBook(u"别的"_qs);
    {
        auto db = OpenAccountBook(books.BookFile(u"别的"_qs));
        db->ExecuteEffect(u"update DbValue set IIDValue=%1 where IID=%2;"_qs.arg(
            G(TGUID::FromLiteral("{11111111-2222-3333-4444-555555555555}")), G(AccountBookTypeRowIID)));
    }
    Ref<TTestDriver> driver = MakeRef<TTestDriver>();
    struct TCase {
        const char* name;
        QString unc;
        QString user;
        QString password;
        bool info;  // OpenUNC gives an element
        bool login; // OpenAccountBook gives a book
    };
    const TCase cases[] = {
        {"right user", books.UNC(), u"Administrator"_qs, QString(), true, true},
        {"wrong password", books.UNC(), u"Administrator"_qs, u"x"_qs, true, false},
        {"unknown user", books.UNC(), u"nobody"_qs, QString(), true, false},
        {"unknown book", books.UNC(u"没有"_qs), u"Administrator"_qs, QString(), false, false},
        {"book name leaving the folder", books.UNC(u"../账套"_qs), u"Administrator"_qs, QString(), false, false},
        {"another product's book", books.UNC(u"别的"_qs), u"Administrator"_qs, QString(), false, false},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.name);
        QString error;
        const Ref<IAccountBookInfoElement> info = driver->OpenUNC(row.unc, nullptr, error);
        ASSERT_EQ(bool(info), row.info) << error.toStdString();
        if (!info) continue;
        Ref<ISqlAccountBookElement> book;
        EXPECT_EQ(driver->OpenAccountBook(info.get(), row.user, book, row.password), row.login);
        EXPECT_EQ(bool(book), row.login);
    }
    // Another transport account reaches the server but nothing behind it.
    const TDbxConnectionPtr foreign = TDbxConnBuilder{u"127.0.0.1"_qs, QString::number(books.Port), u"rfbrook"_qs,
                                                      u"guess"_qs}
                                          .Connect();
    ASSERT_TRUE(foreign);
    EXPECT_THROW(TDbxSqlSVRProxy(foreign).InitDb(KvProgConst().Program_Name, u"账套"_qs), EDbxLinkError);
}

TEST(TJetDbxConn, AddressesNameHostPortAndBook) {
    THostedBooks books;
    books.AddBook(KvProgConst().AccountBook_DefaultDBName);
    Ref<TTestDriver> driver = MakeRef<TTestDriver>();
    QString error;
    // Without "|" the product's default book.
    Ref<IAccountBookInfoElement> info = driver->OpenUNC(u"JLD:127.0.0.1,%1"_qs.arg(books.Port), nullptr, error);
    ASSERT_TRUE(info) << error.toStdString();
    EXPECT_EQ(info->Get_UNC(), u"JLD:127.0.0.1,%1"_qs.arg(books.Port));
    EXPECT_TRUE(driver->IsMyAccountBookType(info.get()));
    QStringList users;
    EXPECT_EQ(info->Get_UserList(users), S_OK);
    EXPECT_EQ(users, QStringList{u"Administrator"_qs});
    // No server at the port: no element, and the reason.
    books.Stop();
    EXPECT_FALSE(driver->OpenUNC(books.UNC(), nullptr, error));
    EXPECT_FALSE(error.isEmpty());
    // Kinds this program does not open.
    for (const QString& unc : {u"SRV:127.0.0.1|账套"_qs, u"VLD:127.0.0.1|账套"_qs, u"LITE:x.db"_qs}) {
        SCOPED_TRACE(unc.toStdString());
        EXPECT_FALSE(driver->OpenUNC(unc, nullptr, error));
    }
}

TEST(TJetDbxConn, AddressWithoutPortUsesTheDefaultPort) {
    THostedBooks books;
    books.Stop(); // a folder has one server
    books.Port = DbxDefaultPort;
    try {
        books.Start();
    } catch (const Exception& e) {
        ASSERT_TRUE(e.Message().contains(u"cannot listen on"_qs)) << e.Message().toStdString();
        GTEST_SKIP() << "the default port is taken on this machine";
    }
    QString error;
    EXPECT_TRUE(MakeRef<TTestDriver>()->OpenUNC(u"JLD:127.0.0.1|账套"_qs, nullptr, error)) << error.toStdString();
}

TEST(TJetDbxConn, LostServerIsFoundAgainWithANewSession) {
    THostedBooks books;
    Ref<ISqlDataConn> conn = books.Connect();
    ASSERT_TRUE(conn);
    auto* dbx = dynamic_cast<TJetDbxConn*>(conn.get());
    dbx->SetReconnectInterval(100);
    auto sink = MakeRef<TRecordingSink>();
    conn->AdviseSink(sink);
    const QString firstSession = dbx->Link().SessionIIDStr;
    Variant v;
    ASSERT_EQ(conn->ExecuteValueSql(u"select Count(1) From Audit;"_qs, v), S_OK);

    books.Stop();
    EXPECT_EQ(conn->ExecuteValueSql(u"select Count(1) From Audit;"_qs, v), E_FAIL);
    EXPECT_EQ(sink->CountOf(1), 1);
    EXPECT_FALSE(conn->ConnectOK());
    EXPECT_TRUE(conn->Get_ConnErrored());
    // The server's status is the cause.
    const TDataConnFailure lost = conn->Get_LastFailure();
    EXPECT_EQ(lost.Origin, TDataConnFailure::TOrigin::Server);
    // It names the server, in Chinese.
    EXPECT_EQ(FailureCausePhrase(lost), u"与帐套服务器 127.0.0.1,%1 的连接中断"_qs.arg(books.Port))
        << lost.Code << " " << lost.Message.toStdString();
    // While failed, the calls refuse without reaching out, for the same cause.
    EXPECT_EQ(conn->ExecuteBatchSql(u"delete From LLoginLog;"_qs), E_FAIL);
    EXPECT_EQ(conn->Get_LastFailure().Message, lost.Message);
    try {
        conn->ExecuteOneValueSql(u"select Count(1) From Audit;"_qs, v);
        ADD_FAILURE() << "a read on a failed link must raise";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"网络连接错误"_qs);
    }
    QList<Variant> row;
    EXPECT_THROW(conn->ExecuteColArrySql(u"select Count(1) From Audit;"_qs, row), EAbort);
    EXPECT_EQ(sink->CountOf(1), 1);

    books.Start();
    ASSERT_TRUE(PumpUntil([&] { return sink->CountOf(0) == 1; }));
    EXPECT_TRUE(conn->ConnectOK());
    EXPECT_NE(dbx->Link().SessionIIDStr, firstSession);
    EXPECT_EQ(conn->ExecuteValueSql(u"select Count(1) From Audit;"_qs, v), S_OK);
    EXPECT_EQ(v, Variant(int64_t(1)));
}

// A server started anew knows no session of the old one. A link whose call comes within the
// idle time is not looked at: the call is refused once and the reconnect brings the link back.
// One idle for longer is looked at first: the session is opened again and the call goes on. The
// idle time is the test's, however long the server takes to start.
TEST(TJetDbxConn, UnknownSessionReconnects) {
    THostedBooks books;
    TFakeTicks ticks;
    Ref<ISqlDataConn> conn = books.Connect();
    ASSERT_TRUE(conn);
    auto* dbx = dynamic_cast<TJetDbxConn*>(conn.get());
    dbx->SetReconnectInterval(100);
    auto sink = MakeRef<TRecordingSink>();
    conn->AdviseSink(sink);
    const QString count = u"select Count(1) From Audit;"_qs;
    Variant v;
    books.Stop();
    books.Start();
    ticks.Now += TDbxConn::IdleLookMs;
    EXPECT_EQ(conn->ExecuteValueSql(count, v), E_FAIL);
    EXPECT_EQ(sink->CountOf(1), 1);
    ASSERT_TRUE(PumpUntil([&] { return sink->CountOf(0) == 1; }));
    EXPECT_EQ(conn->ExecuteValueSql(count, v), S_OK);

    const QString session = dbx->Link().SessionIIDStr;
    books.Stop();
    books.Start();
    ticks.Now += TDbxConn::IdleLookMs + 1;
    EXPECT_EQ(conn->ExecuteValueSql(count, v), S_OK);
    EXPECT_EQ(v, Variant(int64_t(1)));
    EXPECT_NE(dbx->Link().SessionIIDStr, session);
    EXPECT_EQ(sink->CountOf(1), 1) << "the link stays working";
}

TEST(TJetDbxConn, KeepAliveSendsANoopOnlyAfterTheIdleTime) {
    THostedBooks books;
    TFakeTicks ticks;
    Ref<ISqlDataConn> conn = books.Connect();
    ASSERT_TRUE(conn);
    auto* dbx = dynamic_cast<TJetDbxConn*>(conn.get());
    Variant v;
    ASSERT_EQ(conn->ExecuteValueSql(u"select Count(1) From Audit;"_qs, v), S_OK);
    const uint32_t touched = dbx->Link().LastTouchTick;
    ticks.Now += 60000;
    conn->KeepAlive(60000);
    EXPECT_EQ(dbx->Link().LastTouchTick, touched);
    ticks.Now += 1;
    conn->KeepAlive(60000);
    EXPECT_EQ(dbx->Link().LastTouchTick, ticks.Now);
    // A Noop that finds no server takes the failure path, on the user-interface thread.
    auto sink = MakeRef<TRecordingSink>();
    conn->AdviseSink(sink);
    books.Stop();
    ticks.Now += 120001;
    conn->KeepAlive(120000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sink->CountOf(1) == 1; }, 60000));
    EXPECT_EQ(sink->Events.at(0).Thread, std::this_thread::get_id());
    EXPECT_FALSE(conn->ConnectOK());
}

TEST(TJetDbxConn, DisconnectLeavesTheSharedConnectionToTheInformationElement) {
    THostedBooks books;
    const Ref<IAccountBookInfoElement> info = books.Info();
    ASSERT_TRUE(info);
    QString session;
    ASSERT_TRUE(info->TryOpenSession(u"Administrator"_qs, MD5Str(QString()), session));
    Ref<ISqlDataConn> conn;
    Supports<ISqlAccountBookInfoElement>(info)->CreateSqlDataConn(session, u"Administrator"_qs, conn,
                                                                  MD5Str(QString()));
    conn->Disconnect();
    EXPECT_FALSE(conn->ConnectOK());
    EXPECT_FALSE(conn->Get_ConnErrored());
    EXPECT_EQ(info->Get_AccountBookName(), info->Caption());
    EXPECT_NE(info->Get_AccountBookTypeIID(), GUID_NULL);
    // Connect opens a session of its own.
    EXPECT_TRUE(conn->Connect(nullptr));
    Variant v;
    EXPECT_EQ(conn->ExecuteValueSql(u"select Count(1) From Audit;"_qs, v), S_OK);
}

// A read that a stalled server leaves unanswered shows the progress window with its stop; the
// user's click on "中止" ends the read with a message naming the server, the link stays, and
// the book answers again once the server goes on.
TEST(TJetDbxConn, AReadThatAStalledServerLeavesUnansweredEndsAtTheUsersStop) {
    TStallableServer served;
    ASSERT_TRUE(served.Conn);
    const QString count = u"select Count(1) From Audit;"_qs;
    Variant v;
    served.Conn->ExecuteOneValueSql(count, v);
    const Variant users = v;
    served.Stalls.Stall();
    // kill(SIGSTOP) returns before a threaded server's threads have stopped; the read comes once
    // none of them can answer it any more.
    EXPECT_TRUE(ThreadsStopped(served.Server.Server.Pid())) << served.Stalls.Threads();

    bool stopShown = false;
    QString waitText;
    TUserStopsWaits user([&](TFmProgress& window) {
        stopShown = window.Estop->isVisible();
        waitText = window.ADrawer.TaskName + u'|' + window.ADrawer.Info;
        window.grab().save(ShotPath(u"DbxWait-read.png"_qs));
    });
    QString stopped;
    try {
        served.Conn->ExecuteOneValueSql(count, v);
        ADD_FAILURE() << "the read of a stalled server answered; its threads: " << served.Stalls.Threads();
    } catch (const EDbxCallStopped& e) {
        stopped = e.Message();
    }
    EXPECT_EQ(user.Stopped, 1);
    EXPECT_TRUE(stopShown);
    EXPECT_TRUE(waitText.contains(served.Address())) << waitText.toStdString();
    EXPECT_EQ(stopped, u"帐套服务器 %1 没有应答，读取已中止。"_qs.arg(served.Address()));
    EXPECT_EQ(ShownProgress(), nullptr);
    // Only the call ended: the link works, and the other reads' failures say why.
    EXPECT_TRUE(served.Conn->ConnectOK());
    EXPECT_FALSE(served.Conn->Get_ConnErrored());
    EXPECT_TRUE(WithFailureCause(u"读取失败"_qs, served.Conn.get()).contains(stopped));

    served.Stalls.Go();
    served.Conn->ExecuteOneValueSql(count, v);
    EXPECT_EQ(v.ToInt(), users.ToInt());
}

// A read of an idle job (nobody asked for it) from a stalled server shows no wait and no box: it
// gives up, and the job's later reads of that server end before they start; the next read the
// user starts meets the wait; once a read of the server is answered, the job reads again.
TEST(TJetDbxConn, AnIdleJobsReadOfAStalledServerGivesUpSilentlyAndTheUsersNextReadMeetsTheWait) {
    TStallableServer served;
    ASSERT_TRUE(served.Conn);
    TScriptedUIService ui;
    int waits = 0;
    auto user = std::make_unique<TUserStopsWaits>([&](TFmProgress&) { ++waits; });
    const QString count = u"select Count(1) From Audit;"_qs;
    // Reads as an idle job's step does; true when it read.
    const auto idleRead = [&] {
        const TDbxUnaskedCalls unasked;
        Variant v;
        return Guard([&] { served.Conn->ExecuteOneValueSql(count, v); }) && v.ToInt() > 0;
    };
    ASSERT_TRUE(idleRead());
    served.Stalls.Stall();
    EXPECT_FALSE(idleRead());
    EXPECT_FALSE(idleRead());
    EXPECT_EQ(waits, 0);
    EXPECT_TRUE(ui.Shown.isEmpty());
    EXPECT_TRUE(served.Conn->ConnectOK());

    Variant v;
    Guard([&] { served.Conn->ExecuteOneValueSql(count, v); });
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(user->Stopped, 1);
    ASSERT_EQ(ui.ShownOf(TUIKind::Error).size(), 1);
    EXPECT_EQ(ui.ShownOf(TUIKind::Error)[0].Text, u"帐套服务器 %1 没有应答，读取已中止。"_qs.arg(served.Address()));
    user.reset();

    served.Stalls.Go();
    EXPECT_FALSE(idleRead()) << "no read of the server was answered yet";
    Guard([&] { served.Conn->ExecuteOneValueSql(count, v); });
    EXPECT_GT(v.ToInt(), 0);
    EXPECT_TRUE(idleRead());
}

// The keep-alive's call runs on a thread of its own. Left unanswered by a stalled server, it
// holds nothing of the window's thread: the idle jobs' reads still ask the server (no give-up
// of the window's thread marked it), and the window's thread goes on handling events while the
// call waits, however long the window's own quiet time.
TEST(TJetDbxConn, AKeepAliveThatAStalledServerLeavesUnansweredHoldsNeitherTheWindowNorTheIdleReads) {
    TStallableServer served;
    ASSERT_TRUE(served.Conn);
    TScriptedUIService ui;
    int waits = 0;
    TUserStopsWaits user([&](TFmProgress&) { ++waits; });
    TTicksAhead ticks;
    const QString count = u"select Count(1) From Audit;"_qs;
    // Reads as an idle job's step does; true when the server answered it.
    const auto idleRead = [&](ISqlDataConn* conn) {
        const TDbxUnaskedCalls unasked;
        Variant v;
        return Guard([&] { conn->ExecuteOneValueSql(count, v); }) && v.ToInt() > 0;
    };
    // The keep-alive falls due and runs, as the idle jobs call it.
    const auto keepAlive = [&](ISqlDataConn* conn) {
        const uint32_t touched = dynamic_cast<TDbxConn*>(conn)->Link().LastTouchTick;
        ticks.Ahead += 60001;
        const TDbxUnaskedCalls unasked;
        conn->KeepAlive(60000);
        EXPECT_NE(dynamic_cast<TDbxConn*>(conn)->Link().LastTouchTick, touched) << "the keep-alive called";
    };
    ASSERT_TRUE(idleRead(served.Conn.get()));

    served.Stalls.Stall();
    keepAlive(served.Conn.get());
    served.Stalls.Go();
    EXPECT_TRUE(idleRead(served.Conn.get())) << "the idle read was refused before it asked the server";
    EXPECT_EQ(waits, 0);
    EXPECT_TRUE(ui.Shown.isEmpty());

    // A call that the window's thread waited for would hold it until the stall guard's silence
    // ends the call and fails the link; the window's timer ticks while the link still works.
    const Ref<ISqlDataConn> second = HostedSqlConn(served.Server.Port, u"账套"_qs, u"Administrator"_qs, QString());
    ASSERT_TRUE(second);
    const int quiet = TDbxTimeouts::WaitShownMs.exchange(2 * TDbxTimeouts::SilenceMs);
    const auto restore = qScopeGuard([quiet] { TDbxTimeouts::WaitShownMs = quiet; });
    int tocks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++tocks; });
    timer.start(10);
    served.Stalls.Stall();
    keepAlive(second.get());
    EXPECT_TRUE(PumpUntil([&] { return tocks >= 5; }, 600000));
    EXPECT_TRUE(second->ConnectOK() && !second->Get_ConnErrored())
        << "the window's thread handled its timer only once the keep-alive's call had ended";
    served.Stalls.Go();
    EXPECT_TRUE(idleRead(second.get()));
    EXPECT_EQ(waits, 0);
}

// A write to a stalled server shows the progress window without a stop and says that the write
// cannot be stopped; no other call enters the connection meanwhile; the write ends as the
// server answers once it goes on.
TEST(TJetDbxConn, AWriteToAStalledServerWaitsWithoutAStopAndNoOtherCallEntersMeanwhile) {
    TStallableServer served;
    ASSERT_TRUE(served.Conn);
    served.Stalls.Stall();

    bool stopShown = true;
    QString waitText;
    bool secondRefused = false;
    TUserStopsWaits user([&](TFmProgress& window) {
        stopShown = window.Estop->isVisible();
        waitText = window.ADrawer.TaskName + u'|' + window.ADrawer.Info;
        window.grab().save(ShotPath(u"DbxWait-write.png"_qs));
        // A timer's read while the write waits is refused before it reaches the server.
        try {
            Variant v;
            served.Conn->ExecuteOneValueSql(u"select Count(1) From EProvider;"_qs, v);
        } catch (const EAbort&) {
            secondRefused = true;
        }
        served.Stalls.Go();
    });
    const HRESULT written = served.Conn->ExecuteBatchSql(
        u"insert into EProvider(IID,PathIID,Status,SerialCode,ProviderName) values "
        u"('{6F1C7A0E-0B7B-4C8E-9B7A-2A1C3D4E5F60}','{6F1C7A0E-0B7B-4C8E-9B7A-2A1C3D4E5F61}',0,'东风','东风配件');"_qs);
    EXPECT_EQ(written, S_OK);
    EXPECT_FALSE(waitText.isEmpty()) << "the wait showed";
    EXPECT_EQ(user.Stopped, 0);
    EXPECT_FALSE(stopShown);
    EXPECT_TRUE(waitText.contains(served.Address()) && waitText.contains(u"写入不能中止"_qs)) << waitText.toStdString();
    EXPECT_TRUE(secondRefused);
    // The pooled window gets its stop back for the next task.
    const Ref<TWindowPTaskCB> next = MakeRef<TWindowPTaskCB>();
    next->BeginTask(u"读取"_qs);
    ASSERT_TRUE(next->Window());
    EXPECT_FALSE(next->Window()->Estop->isHidden());
    next->EndTask();
    Variant v;
    served.Conn->ExecuteOneValueSql(u"select Count(1) From EProvider where ProviderName='东风配件';"_qs, v);
    EXPECT_EQ(v.ToInt(), 1);
}

namespace {

// A file to upload that stalls the server as its second part is read, so that the upload is
// under way when the server stops answering.
class TStallingFile : public QBuffer {
public:
    TStallingFile(const QByteArray& Bytes, std::function<void()> Stall) : FBytes(Bytes), FStall(std::move(Stall)) {
        setBuffer(&FBytes);
        open(QIODevice::ReadOnly);
    }

protected:
    qint64 readData(char* Data, qint64 MaxSize) override {
        if (pos() >= DbxChunkSize && FStall) std::exchange(FStall, {})();
        return QBuffer::readData(Data, MaxSize);
    }

private:
    QByteArray FBytes;
    std::function<void()> FStall;
};

} // namespace

// An upload to a server that stalls while the parts go up shows the progress window with its
// stop (the server stores nothing before the last part's answer); the stop ends the upload with
// one box saying that the attachment was not stored, and nothing of it stays on the server.
// Once the server goes on, the same upload is stored whole.
TEST(TJetDbxConn, AnUploadToAStalledServerStopsWithOneBoxAndLeavesNothingStored) {
    TStallableServer served;
    ASSERT_TRUE(served.Conn);
    const Ref<IAnnexConn> annex = Supports<IAnnexConn>(served.Conn);
    ASSERT_TRUE(annex);
    QByteArray bytes(3 * DbxChunkSize + 100, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7);
    const QDir stored(served.Dir.filePath(u"账套.wdb.annex"_qs));

    TScriptedUIService ui;
    bool stopShown = false;
    auto user = std::make_unique<TUserStopsWaits>([&](TFmProgress& window) {
        stopShown = window.Estop->isVisible();
        window.grab().save(ShotPath(u"DbxWait-upload.png"_qs));
    });
    TStallingFile file(bytes, [&] { served.Stalls.Stall(); });
    HRESULT result = E_FAIL;
    // The dialog's OK runs the upload as a command of the window.
    Guard([&] { result = annex->UploadAnnex(file, u"图.png"_qs, nullptr); });
    EXPECT_EQ(result, S_FALSE);
    EXPECT_EQ(user->Stopped, 1);
    EXPECT_TRUE(stopShown);
    // The user stops no more: on a busy machine the answers below may be slow to come.
    user.reset();
    const auto errors = ui.ShownOf(TUIKind::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].Text, u"帐套服务器 %1 没有应答，上传已中止，附件没有保存。"_qs.arg(served.Address()));
    EXPECT_EQ(ShownProgress(), nullptr);

    served.Stalls.Go();
    // The server drops the part file when it sees the cancelled call.
    EXPECT_TRUE(QTest::qWaitFor([&] { return stored.entryList(QDir::Files | QDir::Hidden).isEmpty(); }, 60000))
        << stored.entryList(QDir::Files | QDir::Hidden).join(u", "_qs).toStdString();
    QBuffer again(&bytes);
    again.open(QIODevice::ReadOnly);
    Guard([&] { result = annex->UploadAnnex(again, u"图.png"_qs, nullptr); });
    EXPECT_EQ(result, S_OK);
    QFile kept(stored.filePath(u"图.png"_qs));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), bytes);
    EXPECT_EQ(stored.entryList(QDir::Files | QDir::Hidden), QStringList{u"图.png"_qs});
    EXPECT_EQ(ui.ShownOf(TUIKind::Error).size(), 1);
}

// The picture upload shows its own progress window. A server that stalls before the upload or
// while its parts go up leaves one progress window on the screen at a time, also while the
// book's keep-alive falls due meanwhile, and one click on its "中止" ends the upload with one
// box; nothing is stored.
TEST(TJetDbxConn, AStalledUploadShowsOneProgressWindowAtATimeAndOneStopGivesOneBox) {
    for (const bool stallFirst : {true, false}) {
        SCOPED_TRACE(stallFirst ? "stalled before the upload" : "stalled at its second part");
        TStallableServer served;
        ASSERT_TRUE(served.Conn);
        const Ref<IAnnexConn> annex = Supports<IAnnexConn>(served.Conn);
        QByteArray bytes(3 * DbxChunkSize + 100, '\0');
        const QDir stored(served.Dir.filePath(u"账套.wdb.annex"_qs));

        TScriptedUIService ui;
        // The login's idle job: the book's keep-alive on every tick; it falls due at the stall.
        TTicksAhead ticks;
        int idleTicks = 0;
        QTimer idle;
        QObject::connect(&idle, &QTimer::timeout, [&] {
            ++idleTicks;
            if (!served.Conn->Get_Locked()) served.Conn->KeepAlive(60000);
        });
        idle.start(10);
        // The user looks every 50 ms and, once the server has stalled and the idle job has had
        // its turn since, clicks the "中止" of the progress window shown; the most windows shown
        // at one look are counted.
        bool stalled = false;
        int most = 0;
        int clicks = 0;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            int shown = 0;
            for (QWidget* top : QApplication::topLevelWidgets())
                shown += qobject_cast<TFmProgress*>(top) && top->isVisible();
            most = std::max(most, shown);
            TFmProgress* window = ShownProgress();
            if (!window || window->GetStoped() || !stalled || idleTicks == 0) return;
            window->grab().save(ShotPath(stallFirst ? u"DbxWait-upload-connecting.png"_qs : u"DbxWait-upload-part.png"_qs));
            ++clicks;
            ClickThroughWindow(*window->Estop);
        });
        user.start(50);
        const auto stall = [&] {
            served.Stalls.Stall();
            ticks.Ahead = 60001;
            idleTicks = 0;
            stalled = true;
        };
        if (stallFirst) stall();
        TStallingFile file(bytes, stallFirst ? std::function<void()>() : std::function<void()>(stall));
        // As the picture dialog uploads: under the program's window progress callback.
        const Ref<IProgressTaskCallback> callback = NewWindowProgressCallback();
        HRESULT result = E_FAIL;
        Guard([&] { result = annex->UploadAnnex(file, u"图.png"_qs, callback.get()); });
        user.stop();
        EXPECT_EQ(result, S_FALSE);
        EXPECT_EQ(clicks, 1);
        EXPECT_EQ(most, 1);
        QStringList said;
        for (const auto& shown : ui.ShownOf(TUIKind::Error)) said << shown.Text;
        EXPECT_EQ(said, QStringList{u"帐套服务器 %1 没有应答，上传已中止，附件没有保存。"_qs.arg(served.Address())});
        EXPECT_EQ(ShownProgress(), nullptr);
        idle.stop();
        served.Stalls.Go();
        EXPECT_TRUE(QTest::qWaitFor([&] { return stored.entryList(QDir::Files | QDir::Hidden).isEmpty(); }, 60000));
        EXPECT_TRUE(served.Conn->ConnectOK());
    }
}
