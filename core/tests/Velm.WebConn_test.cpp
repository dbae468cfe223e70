// Web requests and downloads against a loopback server that the tests start themselves:
// the status rule, time-out and stop of the synchronous form, the asynchronous handler on
// success and failure, no request without a URL, and downloads that replace the target whole.
#include "core/Velm.WebConn.h"

#include "core/Exception.h"
#include "core/UIService.h"
#include "core/tests/LoopbackHttpServer.h"
#include "core/tests/RecordingTaskCB.h"
#include "core/tests/TestApp.h"
#include "core/tests/TestServiceHost.h"
#include "core/velm.XMLWriter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace kv {
namespace {

using test::TLoopbackHttpServer;
using test::TRecordingTaskCB;

// An id with no meaning of its own. The asynchronous calls must hand it back unchanged to their
// handler.
constexpr TGUID Session = TGUID::FromLiteral("{5A1D3B6E-0C2F-4E8A-9B7D-1F2E3D4C5B6A}");

// Runs the event loop until the condition holds or 60 s passed; answers the condition.
bool WaitUntil(const std::function<bool()>& condition) {
    QDeadlineTimer deadline(60000);
    // Waiting for events lets the thread sleep, while the limit of 20 ms per turn makes sure that
    // condition and deadline are looked at again even when no event comes.
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    // Asked once more, so a condition that came true in the very last turn still counts although
    // the time is up.
    return condition();
}

class WebConnTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Server.IsListening()); }

    TWebConn Conn(const QString& path) const {
        TWebConn conn;
        conn.TaskName = QStringLiteral("查询");
        conn.URL = Server.Url(path);
        // The first value holds a blank, an ampersand and a Chinese character, each of which must
        // be encoded to keep the form readable. The test of Post below checks the exact bytes.
        conn.Data = FormBody({{u"Key", QStringLiteral("a b&中")}, {u"N", QStringLiteral("7")}});
        return conn;
    }

    // Declared before the server, so the application is built first and destroyed last.
    TTestApp App;
    TLoopbackHttpServer Server;
};

TEST_F(WebConnTest, PostSendsTheFormAndReadsTheXmlReply) {
    Server.Answer(200, R"(<reply><item bexist="true" IP="10.0.0.1"/></reply>)");
    Ref<TRecordingTaskCB> cb = MakeRef<TRecordingTaskCB>();
    TWebConn conn = Conn(QStringLiteral("/Domain/QueryIP.asp"));

    Ref<TXMLHTTPRequest> request = TWebConn::Post(conn, cb.get());

    ASSERT_TRUE(request);
    EXPECT_EQ(request->Status(), 200);
    ASSERT_EQ(Server.Requests.size(), 1);
    const TLoopbackHttpServer::TRequest& sent = Server.Requests[0];
    EXPECT_EQ(sent.Method, "POST");
    EXPECT_EQ(sent.Path, "/Domain/QueryIP.asp");
    EXPECT_EQ(sent.Headers.value("content-type"), "application/x-www-form-urlencoded");
    // The blank becomes %20 and not a plus sign, the ampersand %26, and the Chinese character its
    // three UTF-8 bytes E4 B8 AD. Only the ampersand between the two fields stays bare.
    EXPECT_EQ(sent.Body, "Key=a%20b%26%E4%B8%AD&N=7");
    EXPECT_EQ(sent.Headers.value("content-length"), QByteArray::number(sent.Body.size()));
    Ref<TXMLDOMDocument> doc = request->ResponseXML();
    ASSERT_TRUE(doc);
    QString ip;
    EXPECT_TRUE(ReadReplyText(*doc, QStringLiteral("//@IP"), ip));
    EXPECT_EQ(ip, QStringLiteral("10.0.0.1"));
    EXPECT_EQ(cb->Tasks, QStringList{QStringLiteral("查询")});
    EXPECT_EQ(cb->Open, 0);
    ASSERT_FALSE(cb->Texts.isEmpty());
    // The wording used when ProgressName is left unset, with the seconds waited so far. A set name
    // replaces the verb, as the test of a user's stop shows.
    EXPECT_EQ(cb->Texts[0], QStringLiteral("获取中...0秒"));
}

TEST_F(WebConnTest, OnlyStatusesFrom200To300Count) {
    struct TRow {
        int Status;
        bool Counts;
    };
    // The rows sit right at both edges: 300 still counts, while 199 and 301 don't. Post hands back
    // the request whatever its status, so its callers must ask IsOK. PostForXML applies the rule
    // itself and answers null.
    const TRow rows[] = {{199, false}, {200, true}, {300, true}, {301, false}, {404, false}};
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Status);
        Server.Answer(row.Status, "<r/>");
        Ref<TXMLHTTPRequest> request = TWebConn::Post(Conn(QStringLiteral("/s")), nullptr);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->Status(), row.Status);
        EXPECT_EQ(request->IsOK(), row.Counts);
        Server.Answer(row.Status, "<r/>");
        EXPECT_EQ(bool(TWebConn::PostForXML(Conn(QStringLiteral("/s")), nullptr)), row.Counts);
    }
}

TEST_F(WebConnTest, PostForXmlGivesAnEmptyDocumentForATextReply) {
    Server.Answer(200, "not xml");
    Ref<TXMLDOMDocument> doc = TWebConn::PostForXML(Conn(QStringLiteral("/s")), nullptr);
    // A null document means that the request failed. A body that isn't XML gives a document in
    // which nothing is found, so callers have to check each read and not just the pointer.
    ASSERT_TRUE(doc);
    QString value;
    EXPECT_FALSE(ReadReplyText(*doc, QStringLiteral("//@bexist"), value));
}

TEST_F(WebConnTest, PostGivesUpAfterItsTimeOut) {
    TLoopbackHttpServer::TAnswer hang;
    hang.Hang = true;
    Server.Answer(hang);
    TWebConn conn = Conn(QStringLiteral("/slow"));
    conn.TimeOutMS = 300;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(TWebConn::Post(conn, nullptr));
    // The lower bound shows that Post really waited its 300 ms, the upper one that it used the
    // time-out of this request.
    EXPECT_GE(clock.elapsed(), conn.TimeOutMS);
    EXPECT_LT(clock.elapsed(), WebTimeOutMS) << "given up at its time-out, not the default one";
}

TEST_F(WebConnTest, PostStopsWhenTheUserStops) {
    TLoopbackHttpServer::TAnswer hang;
    hang.Hang = true;
    Server.Answer(hang);
    Ref<TRecordingTaskCB> cb = MakeRef<TRecordingTaskCB>();
    // Captures the reference by address. A copy inside the callback's own function would make the
    // object hold itself, and it would never be freed.
    cb->StopWhen = [&cb] { return cb->StopQueries >= 5; };
    TWebConn conn = Conn(QStringLiteral("/slow"));
    conn.ProgressName = QStringLiteral("解析");

    EXPECT_FALSE(TWebConn::Post(conn, cb.get()));
    // Post keeps asking while it waits. The fifth question is answered with yes, and no further
    // one follows.
    EXPECT_EQ(cb->StopQueries, 5);
    EXPECT_EQ(cb->Open, 0);
    EXPECT_TRUE(cb->Texts.value(0).startsWith(QStringLiteral("解析中...")));

    // Stopped at once: nothing is sent.
    Ref<TRecordingTaskCB> atOnce = MakeRef<TRecordingTaskCB>();
    atOnce->StopWhen = [] { return true; };
    // A good reply stands ready this time, so the missing result can only come from the stop.
    Server.Answer(200, "<r/>");
    EXPECT_FALSE(TWebConn::Post(Conn(QStringLiteral("/s")), atOnce.get()));
    EXPECT_EQ(atOnce->StopQueries, 1);
    EXPECT_EQ(atOnce->Open, 0);
}

TEST_F(WebConnTest, AnExceptionOfTheCallbackAbortsThePostAndReachesTheCaller) {
    TLoopbackHttpServer::TAnswer hang;
    hang.Hang = true;
    Server.Answer(hang);
    Ref<TRecordingTaskCB> cb = MakeRef<TRecordingTaskCB>();
    // Throws at the third question, while the request is still hanging. The exception has to leave
    // Post through its waiting loop, and Open at 0 afterwards shows that the task was closed on
    // the way out.
    cb->StopWhen = [&cb]() -> bool {
        if (cb->StopQueries >= 3) throw Exception(QStringLiteral("callback failed"));
        return false;
    };
    EXPECT_THROW(TWebConn::Post(Conn(QStringLiteral("/slow")), cb.get()), Exception);
    EXPECT_EQ(cb->Open, 0);
}

TEST_F(WebConnTest, NoUrlMeansNoRequest) {
    EXPECT_TRUE(MakerWebURL(u"/Domain/QueryIP.asp").isEmpty()) << "no program object";
    {
        // The scope also brings a program object, as the use of GetProgram below shows. The empty
        // address now comes from the empty host alone.
        TServiceHostScope service{QString()};
        EXPECT_TRUE(MakerWebURL(u"/Domain/QueryIP.asp").isEmpty()) << "no host set";
        // The setting is read when an address is built: a change counts at once.
        service.SetHost(Server.Host());
        EXPECT_EQ(MakerWebURL(u"/Domain/QueryIP.asp"), Server.Url(QStringLiteral("/Domain/QueryIP.asp")));
        EXPECT_EQ(GetProgram()->Get_JokeURL(), Server.Url(QStringLiteral("/joke.asp")));
    }

    {
        // A server given with its scheme keeps it.
        TServiceHostScope service{u"https://update.example/"_qs};
        EXPECT_EQ(MakerWebURL(u"/Cust_QueryupgradeInfo2.asp"), u"https://update.example/Cust_QueryupgradeInfo2.asp"_qs);
        service.SetHost(u"update.example:8080"_qs);
        EXPECT_EQ(MakerWebURL(u"/a.asp"), u"http://update.example:8080/a.asp"_qs);
    }

    for (const QString& url :
         {QString(), QStringLiteral("file:///etc/hostname"), QStringLiteral("not a url")}) {
        SCOPED_TRACE(url.toStdString());
        TWebConn conn;
        conn.URL = url;
        Ref<TRecordingTaskCB> cb = MakeRef<TRecordingTaskCB>();
        EXPECT_FALSE(TWebConn::Post(conn, cb.get()));
        // The address is checked before any progress is shown, so a refused request leaves no
        // trace of a task.
        EXPECT_TRUE(cb->Tasks.isEmpty());

        int calls = 0;
        // Starts at a value that no request reports, so the 0 checked below must have been written
        // by the handler.
        int status = -1;
        TWebConn::AsynPost(conn, Session, [&](TXMLHTTPRequest* request, const TGUID&) {
            ++calls;
            status = request->Status();
        });
        EXPECT_EQ(calls, 0); // never inside the call
        // The handler refers to variables of this turn of the loop, so it must have run before
        // they go out of scope.
        EXPECT_TRUE(WaitUntil([&] { return calls == 1; }));
        EXPECT_EQ(status, 0);
    }
    EXPECT_TRUE(Server.Requests.isEmpty());
}

TEST_F(WebConnTest, AsynchronousRequestsCallTheirHandlerOnTheUserInterfaceThread) {
    Server.Answer(200, R"(<Version VersionTxt="13.1"/>)");
    Server.Answer(404, "missing");
    struct TCall {
        int Status;
        TGUID Session;
        bool OnMainThread;
        QByteArray Body;
    };
    QList<TCall> calls;
    auto handler = [&](TXMLHTTPRequest* request, const TGUID& session) {
        // Copies what the checks need while the call lasts, because the handler gets a plain
        // pointer and doesn't own the request.
        calls.append({request->Status(), session,
                      QThread::currentThread() == QCoreApplication::instance()->thread(),
                      request->ResponseBody()});
    };
    TWebConn::AsynPost(Conn(QStringLiteral("/Back_QueryupgradeInfo.asp")), Session, handler);
    // The first reply is awaited before the second request starts. That fixes which queued answer
    // each one gets and the order of the entries in Server.Requests.
    ASSERT_TRUE(WaitUntil([&] { return calls.size() == 1; }));
    TWebConn::Asynget(Conn(QStringLiteral("/pic.png")), GUID_NULL, handler);
    ASSERT_TRUE(WaitUntil([&] { return calls.size() == 2; }));

    EXPECT_EQ(calls[0].Status, 200);
    EXPECT_EQ(calls[0].Session, Session);
    EXPECT_TRUE(calls[0].OnMainThread);
    EXPECT_EQ(calls[1].Status, 404);
    EXPECT_EQ(calls[1].Body, "missing");
    EXPECT_EQ(Server.Requests[0].Method, "POST");
    EXPECT_EQ(Server.Requests[1].Method, "GET");
    // Conn fills in form data for both requests, but Asynget sends none of it.
    EXPECT_TRUE(Server.Requests[1].Body.isEmpty());
}

TEST_F(WebConnTest, AFailedAsynchronousRequestStillCallsItsHandler) {
    // A port nobody listens on, and a server that never answers.
    QString refused;
    {
        // This server only lends its address: it is destroyed at the closing brace, while the
        // address in refused lives on.
        TLoopbackHttpServer closed;
        refused = closed.Url(QStringLiteral("/x"));
    }
    TLoopbackHttpServer::TAnswer hang;
    hang.Hang = true;
    Server.Answer(hang);

    QList<int> statuses;
    auto handler = [&](TXMLHTTPRequest* request, const TGUID&) { statuses.append(request->Status()); };
    TWebConn conn = Conn(QString());
    conn.URL = refused;
    TWebConn::AsynPost(conn, Session, handler);
    conn = Conn(QStringLiteral("/slow"));
    conn.TimeOutMS = 300;
    TWebConn::AsynPost(conn, Session, handler);

    ASSERT_TRUE(WaitUntil([&] { return statuses.size() == 2; }));
    // Both failures report status 0, so the order in which they arrive doesn't matter here.
    EXPECT_EQ(statuses, QList<int>({0, 0}));
}

TEST_F(WebConnTest, AnExceptionOfTheHandlerShowsInTheErrorBox) {
    TScriptedUIService ui;
    Server.Answer(200, "<r/>");
    bool called = false;
    TWebConn::AsynPost(Conn(QStringLiteral("/s")), Session, [&](TXMLHTTPRequest*, const TGUID&) {
        called = true;
        // The handler runs from the event loop, where no caller of AsynPost is left to catch
        // anything, so the message has to appear in a box instead.
        throw Exception(QStringLiteral("handler failed"));
    });
    // The flag is set before the throw, but WaitUntil looks at it again only after event
    // processing has returned. By then the exception has been dealt with.
    ASSERT_TRUE(WaitUntil([&] { return called; }));
    ASSERT_EQ(ui.ShownOf(TUIKind::Error).size(), 1);
    EXPECT_EQ(ui.ShownOf(TUIKind::Error)[0].Text, QStringLiteral("handler failed"));
}

TEST(WebReply, TypedValuesOfAReply) {
    Ref<TXMLDOMDocument> doc = MakeRef<TXMLDOMDocument>();
    ASSERT_TRUE(doc->LoadXml(R"(<r a="true" b="" c="0" d="maybe" n="12" e="" x="twelve"/>)"));
    // The flag is set to the opposite before the reads that should change it. A present but empty
    // attribute reads as false with the answer true, while a missing one answers false and leaves
    // the flag alone. Callers need that difference to keep a default.
    bool flag = true;
    EXPECT_TRUE(ReadReplyBool(*doc, QStringLiteral("//@a"), flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(ReadReplyBool(*doc, QStringLiteral("//@b"), flag));
    EXPECT_FALSE(flag);
    flag = true;
    EXPECT_TRUE(ReadReplyBool(*doc, QStringLiteral("//@c"), flag));
    EXPECT_FALSE(flag);
    EXPECT_THROW(ReadReplyBool(*doc, QStringLiteral("//@d"), flag), Exception);
    flag = true;
    EXPECT_FALSE(ReadReplyBool(*doc, QStringLiteral("//@missing"), flag));
    EXPECT_TRUE(flag);

    int32_t n = 5;
    EXPECT_TRUE(ReadReplyInt(*doc, QStringLiteral("//@n"), n));
    EXPECT_EQ(n, 12);
    // As with truth values, an empty number counts as present and reads as 0, replacing the 12
    // from before.
    EXPECT_TRUE(ReadReplyInt(*doc, QStringLiteral("//@e"), n));
    EXPECT_EQ(n, 0);
    EXPECT_THROW(ReadReplyInt(*doc, QStringLiteral("//@x"), n), Exception);
    EXPECT_EQ(n, 0);
}

TEST(WebReply, TextIsDecodedByTheCharsetOfTheContentType) {
    QString text = QStringLiteral("<r t=\"中文\"/>");
    // The byte E9 is é in ISO-8859-1 but no complete character in UTF-8, so the right text shows
    // that the charset was obeyed. The second reply names no charset and is read as UTF-8.
    TXMLHTTPRequest latin(200, QByteArray("caf\xe9"), QStringLiteral("text/plain; charset=ISO-8859-1"));
    EXPECT_EQ(latin.ResponseText(), QStringLiteral("café"));
    TXMLHTTPRequest plain(200, text.toUtf8(), QStringLiteral("text/xml"));
    EXPECT_EQ(plain.ResponseText(), text);
}

// ---- Downloads ----

class WebFileTest : public WebConnTest {
protected:
    void SetUp() override {
        // This override hides the base version, which has to be called here to keep the check that
        // the server listens.
        WebConnTest::SetUp();
        ASSERT_TRUE(Dir.isValid());
        File.TaskName = QStringLiteral("升级程序");
        File.TargetFileName = Dir.filePath(QStringLiteral("update.exe"));
    }
    void WriteTarget(const QByteArray& bytes) const {
        // The file closes when f goes out of scope, so the bytes are on disk before a download
        // starts.
        QFile f(File.TargetFileName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray Target() const {
        QFile f(File.TargetFileName);
        // The marker tells a file that isn't there from one that is there but empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir Dir;
    TWebFile File;
};

TEST_F(WebFileTest, ADownloadReplacesTheTargetWhole) {
    // Every 97th byte is changed to a value from 0 to 250, starting with a zero byte. Lost or
    // shifted blocks, or a copy that stops at a zero, would make the comparison fail.
    QByteArray payload(300 * 1024, 'x');
    for (int i = 0; i < payload.size(); i += 97)
        payload[i] = char(i % 251);
    TLoopbackHttpServer::TAnswer answer;
    answer.Body = payload;
    answer.ContentType = "application/octet-stream";
    Server.Answer(answer);
    // The old content must vanish completely, so the target is compared with the payload as a
    // whole.
    WriteTarget("old installer");
    File.Url = Server.Url(QStringLiteral("/files/update.exe"));
    Ref<TRecordingTaskCB> cb = MakeRef<TRecordingTaskCB>();

    EXPECT_EQ(TWebFile::DownloadFile(File, cb.get()), S_OK);
    EXPECT_EQ(Target(), payload);
    EXPECT_EQ(cb->Tasks, QStringList{QStringLiteral("升级程序")});
    EXPECT_EQ(cb->Open, 0);
}

TEST_F(WebFileTest, AFailedDownloadLeavesTheTargetAsItWas) {
    WriteTarget("old installer");
    File.Url = Server.Url(QStringLiteral("/files/none.exe"));
    Server.Answer(404, "not here");
    // The low half of the code, 0x0194, is the HTTP status 404. A connection that fails before any
    // status arrives gives a different code, as the next case shows.
    EXPECT_EQ(TWebFile::DownloadFile(File, nullptr), HRESULT(0x80190194u));
    EXPECT_EQ(Target(), "old installer");

    QString refused;
    {
        TLoopbackHttpServer closed;
        refused = closed.Url(QStringLiteral("/x"));
    }
    File.Url = refused;
    EXPECT_EQ(TWebFile::DownloadFile(File, nullptr), HRESULT(0x800C0004u));
    EXPECT_EQ(Target(), "old installer");

    File.Url = Server.Url(QStringLiteral("/x"));
    // The folder doesn't exist, so the target can't be written there. This is a third kind of
    // failure, with the plain E_FAIL.
    File.TargetFileName = Dir.filePath(QStringLiteral("no/such/folder/update.exe"));
    EXPECT_EQ(TWebFile::DownloadFile(File, nullptr), E_FAIL);
}

TEST_F(WebFileTest, AStoppedDownloadAnswersOneAndWritesNothing) {
    TLoopbackHttpServer::TAnswer stall;
    stall.Body = QByteArray(64 * 1024, 'y');
    // 16 of 64 KB is 25 percent, the exact value the stop condition below waits for. The server
    // then falls silent, so the download can't finish before the stop is seen.
    stall.HangAfterBytes = 16 * 1024; // a quarter, then nothing more
    Server.Answer(stall);
    File.Url = Server.Url(QStringLiteral("/files/big.exe"));
    Ref<TRecordingTaskCB> cb = MakeRef<TRecordingTaskCB>();
    // The test for an empty list must come first, because the stop may be asked for before any
    // percentage was reported, and last() needs an element.
    cb->StopWhen = [&cb] { return !cb->Percents.isEmpty() && cb->Percents.last() == 25; };

    EXPECT_EQ(TWebFile::DownloadFile(File, cb.get()), S_FALSE);
    // The 16 KB that did arrive are not left behind under the target's name, where they could pass
    // for a finished file.
    EXPECT_EQ(Target(), "<missing>");
    EXPECT_EQ(cb->Open, 0);
}

TEST(ProgressBindCB, PercentWhenTheSizeIsKnownAndTheRateEverySecond) {
    uint32_t now = 5000;
    // Replaces the clock by a local number, so the test moves time by hand and the rates come out
    // exact without waiting.
    SetTickSource([&now] { return now; });
    TProgressBindCB b;
    b.OnStartBinding();
    EXPECT_EQ(b.StatusText, QStringLiteral("开始"));

    // 512 of 1024 KB gives position 50. The text stays as it was, since it is renewed by the clock
    // and not by each report.
    EXPECT_TRUE(b.OnProgress(512 * 1024, 1024 * 1024));
    EXPECT_EQ(b.Position, 50);
    EXPECT_EQ(b.StatusText, QStringLiteral("开始")); // no second has passed

    now += 1000;
    // The rate covers everything since the start: 2048 KB in one second. Counting from the
    // previous report at 512 KB would give 1536. Without a size the position can't be computed and
    // keeps its 50.
    EXPECT_TRUE(b.OnProgress(2048 * 1024, -1)); // the server sent no size
    EXPECT_EQ(b.Position, 50);
    EXPECT_EQ(b.StatusText, QStringLiteral("下载中(2048KB/秒)"));

    now += 1000;
    // Only 1000 bytes came in this second, less than one KB, so the text carries no rate instead
    // of showing 0. A size of 0 is treated like an unknown one.
    b.OnProgress(2048 * 1024 + 1000, 0);
    EXPECT_EQ(b.StatusText, QStringLiteral("下载中..."));
    EXPECT_EQ(b.Position, 50);

    // The flag only takes effect at the next report, whose false answer tells the loader to stop.
    b.bCanceled = true;
    EXPECT_FALSE(b.OnProgress(3000 * 1024, 6000 * 1024));
    b.OnStopBinding();
    // The end sets 100 even after a cancel, so this value means finished and not successful.
    EXPECT_EQ(b.Position, 100);
    EXPECT_EQ(b.StatusText, QStringLiteral("结束"));
    // The clock function refers to the local variable now and must be removed before that variable
    // is gone.
    SetTickSource({});
}

} // namespace
} // namespace kv

// Only what comes over HTTPS, or from this computer, may start a program.
TEST(WebConn, TrustedServiceURLs) {
    // The scheme is compared without regard to case, and a port makes no difference. Plain http
    // counts only for a host that is this computer, as a name, an IPv4 address or a bracketed IPv6
    // address. The host must match as a whole: 127.0.0.1.example merely begins like a loopback
    // address.
    const struct {
        const char* url;
        bool trusted;
    } rows[] = {{"https://update.example/a.asp", true},  {"HTTPS://update.example:8443/a.asp", true},
                {"http://update.example/a.asp", false},  {"http://127.0.0.1:8080/a.asp", true},
                {"http://localhost/a.asp", true},        {"http://[::1]:80/a.asp", true},
                {"http://127.0.0.1.example/a.asp", false}, {"ftp://update.example/a", false},
                {"", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url);
        EXPECT_EQ(kv::IsTrustedServiceURL(QString::fromLatin1(row.url)), row.trusted);
    }
}
