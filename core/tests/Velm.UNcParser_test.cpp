// Account-book addresses: the prefix table, splitting of server texts, resolving through the
// domain and cloud look-ups of a loopback maker's service that the tests start, and the
// account-book test through a fake driver with the scripted user-interface service.
#include "core/Velm.UNcParser.h"

#include "core/Velm.upgradeAPI.ov.h"

#include "core/UIService.h"
#include "core/Velm.CloudAPI.ov.h"
#include "core/Velm.DomainApi.ov.h"
#include "core/Velm.Prog.h"
#include "core/Velm.WebConn.h"
#include "core/tests/LoopbackHttpServer.h"
#include "core/tests/RecordingTaskCB.h"
#include "core/tests/TestApp.h"
#include "core/tests/TestServiceHost.h"
#include "core/uCommFunc.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

using test::TLoopbackHttpServer;
using test::TRecordingTaskCB;

TEST(UncParser, ParseReadsTheKnownPrefixesIgnoringCase) {
    struct TRow {
        const char* Name;
        QString UNC;
        bool Parsed;
        TConnectionType Kind;
        QString SrvStr;
    };
    // SrvStr is cut by length even when Parse answers false: five characters for JET4:, otherwise
    // four. So "/home/a.wdb" loses "/hom" and leaves "e/a.wdb", and "LITE:/a.db" leaves ":/a.db".
    // Texts of up to four characters leave nothing. Callers must therefore look at the answer
    // before they use SrvStr.
    const TRow rows[] = {
        {"file", QStringLiteral("jet4:C:\\Data\\a.wdb"), true, ct_JET4, QStringLiteral("C:\\Data\\a.wdb")},
        {"server", QStringLiteral("srv:host,2000|book"), true, ct_MSSql, QStringLiteral("host,2000|book")},
        {"hosted file", QStringLiteral("JLD:shop.cloud"), true, ct_JLD, QStringLiteral("shop.cloud")},
        {"hosted server", QStringLiteral("Vld:10.0.0.2"), true, ct_VLD, QStringLiteral("10.0.0.2")},
        {"empty rest", QStringLiteral("SRV:"), true, ct_MSSql, QString()},
        {"sqlite is not read", QStringLiteral("LITE:/a.db"), false, ct_UNknown, QStringLiteral(":/a.db")},
        {"no prefix", QStringLiteral("/home/a.wdb"), false, ct_UNknown, QStringLiteral("e/a.wdb")},
        {"short", QStringLiteral("JET"), false, ct_UNknown, QString()},
        {"empty", QString(), false, ct_UNknown, QString()},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        TUncParser p;
        // Starts from a kind that a failed parse must not leave behind. With the default kind, the
        // rows expecting ct_UNknown would pass even if Parse never reset it.
        p.nUncType = ct_VLD;
        p.UNC = row.UNC;
        EXPECT_EQ(p.Parse(), row.Parsed);
        EXPECT_EQ(p.Get_ConnectionType(), row.Kind);
        EXPECT_EQ(p.SrvStr, row.SrvStr);
    }
}

TEST(UncParser, FormatAndCaptionOfEveryKind) {
    struct TRow {
        TConnectionType Kind;
        QString Formatted;
        QString Caption;
        bool ParsesBack;
    };
    // FormatUNC and Parse aren't mirror images: a Sqlite address is written as "LITE:x", but Parse
    // doesn't read that prefix, so it fails the way back. The value 9 lies outside the named kinds
    // and is treated like ct_UNknown, with an empty address and the caption for an unknown kind.
    const TRow rows[] = {
        {ct_UNknown, QString(), QStringLiteral("未知连接方式"), false},
        {ct_JET4, QStringLiteral("JET4:x"), QStringLiteral("本地帐套连接"), true},
        {ct_MSSql, QStringLiteral("SRV:x"), QStringLiteral("网络服务连接"), true},
        {ct_Sqlite, QStringLiteral("LITE:x"), QStringLiteral("本地数据连接"), false},
        {ct_JLD, QStringLiteral("JLD:x"), QStringLiteral("文件帐套云连接"), true},
        {ct_VLD, QStringLiteral("VLD:x"), QStringLiteral("网络服务云连接"), true},
        {TConnectionType(9), QString(), QStringLiteral("未知连接方式"), false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(int(row.Kind));
        EXPECT_EQ(TUncParser::FormatUNC(QStringLiteral("x"), row.Kind), row.Formatted);
        EXPECT_EQ(TUncParser::ConnectionTypeCaption(row.Kind), row.Caption);
        TUncParser p;
        p.UNC = row.Formatted;
        // Parse must stand first, as it fills nUncType and SrvStr. For an unknown kind the address
        // is empty, Parse answers false and the other two are not looked at.
        EXPECT_EQ(p.Parse() && p.nUncType == row.Kind && p.SrvStr == u"x", row.ParsesBack);
    }
}

TEST(UncParser, SplitsAServerTextIntoHostPortAndDatabase) {
    struct TRow {
        QString SrvStr;
        QString Host;
        QString Port;
        QString DbName;
    };
    // The first "|" separates the database, and only then does the first comma in the left part
    // separate the port. So "h,1,2|d|e" gives "h", "1,2" and "d|e", and the comma in "h|d,9" stays
    // in the database name. Without a "|" the default name is used, but "host|" asks for an empty
    // name and gets it.
    const TRow rows[] = {
        {QStringLiteral("host|book"), QStringLiteral("host"), QString(), QStringLiteral("book")},
        {QStringLiteral("host,2000"), QStringLiteral("host"), QStringLiteral("2000"),
         QStringLiteral("Kv13Data")},
        {QStringLiteral("host,2000|book"), QStringLiteral("host"), QStringLiteral("2000"),
         QStringLiteral("book")},
        {QStringLiteral("host"), QStringLiteral("host"), QString(), QStringLiteral("Kv13Data")},
        {QStringLiteral("h,1,2|d|e"), QStringLiteral("h"), QStringLiteral("1,2"), QStringLiteral("d|e")},
        {QStringLiteral("h|d,9"), QStringLiteral("h"), QString(), QStringLiteral("d,9")},
        {QStringLiteral("host|"), QStringLiteral("host"), QString(), QString()},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.SrvStr.toStdString());
        TUncParser p;
        p.AccountBook_DefaultDBName = QStringLiteral("Kv13Data");
        // SrvStr is set directly, so the split is tested without Parse. The default database name
        // has to be set as well, since it fills in for a missing "|".
        p.SrvStr = row.SrvStr;
        QString host, port, db;
        p.SplitSrvStr(host, port, db);
        EXPECT_EQ(host, row.Host);
        EXPECT_EQ(port, row.Port);
        EXPECT_EQ(db, row.DbName);
    }
}

// Joins the parser to a loopback service: each test queues the reply it wants, resolves an address
// and then looks at the requests that arrived. The service host starts out empty and is pointed at
// the server only in SetUp, once the server is known to listen.
class UncResolveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Server.IsListening());
        Service.SetHost(Server.Host());
    }

    // Sets the two things Resolve needs besides the address: the default database name, and the
    // domain endings that send a name to the cloud look-up instead of the domain look-up.
    static TUncParser Parser(const QString& unc) {
        TUncParser p;
        p.UNC = unc;
        p.AccountBook_DefaultDBName = QStringLiteral("Kv13Data");
        p.CloudDomainList = {QStringLiteral("cloud"), QStringLiteral("kv")};
        return p;
    }
    // The hash depends on the computer running the tests, so the expected request bodies compute
    // it instead of holding a fixed number.
    static QByteArray HashText() { return QByteArray::number(ComputerHashCode()); }

    // Members are destroyed in reverse order: first the service setting that refers to the server,
    // then the server, then the application.
    TTestApp App;
    TLoopbackHttpServer Server;
    TServiceHostScope Service{QString()};
};

TEST_F(UncResolveTest, PlainAddressesResolveWithoutTheService) {
    TUncParser p = Parser(QStringLiteral("SRV:db.example.com,2000|book"));
    EXPECT_TRUE(p.Resolve(nullptr));
    EXPECT_EQ(p.Ip, QStringLiteral("db.example.com"));
    EXPECT_EQ(p.Port, QStringLiteral("2000"));
    EXPECT_EQ(p.DbName, QStringLiteral("book"));

    // Resolve also answers false for well-formed file addresses, since they name no server to look
    // up. False therefore doesn't mean that the address is bad.
    for (const QString& unc : {QStringLiteral("JET4:/data/shop.wdb"), QStringLiteral("LITE:/data/shop.db"),
                               QStringLiteral("bad address")}) {
        SCOPED_TRACE(unc.toStdString());
        TUncParser other = Parser(unc);
        EXPECT_FALSE(other.Resolve(nullptr));
    }
    // Checked once at the end for all four addresses: neither the success nor the failures above
    // asked the service.
    EXPECT_TRUE(Server.Requests.isEmpty());
}

TEST_F(UncResolveTest, TheDomainLookupGivesTheServerAddress) {
    // The attributes sit on a nested element here and on the root element in the failure table, so
    // the look-up must find them at either depth.
    Server.Answer(200, R"(<Domain><Host bexist="true" IP="10.1.2.3"/></Domain>)");
    TUncParser p = Parser(QStringLiteral("SRV:shop.VELMORA.example,2000|book"));
    Ref<TRecordingTaskCB> cb = MakeRef<TRecordingTaskCB>();

    EXPECT_TRUE(p.Resolve(cb.get()));
    // Only the host is replaced by the reply. Port 2000, database "book" and the server kind still
    // come from the address itself.
    EXPECT_EQ(p.Ip, QStringLiteral("10.1.2.3"));
    EXPECT_EQ(p.Port, QStringLiteral("2000"));
    EXPECT_EQ(p.DbName, QStringLiteral("book"));
    EXPECT_EQ(p.nUncType, ct_MSSql);
    ASSERT_EQ(Server.Requests.size(), 1);
    EXPECT_EQ(Server.Requests[0].Path, "/Domain/QueryIP.asp");
    // Only the host name is sent, without port and database. Its letter case is kept, and even the
    // dots are percent-encoded, as %2E.
    EXPECT_EQ(Server.Requests[0].Body, "Domain=shop%2EVELMORA%2Eexample&ComputerHashCode=" + HashText());
    // Two tasks run one inside the other: the outer one is named after the whole server text, the
    // inner one after the host being looked up. Open back at 0 shows that both were closed.
    EXPECT_EQ(cb->Tasks, QStringList({QStringLiteral("shop.VELMORA.example,2000|book"),
                                      QStringLiteral("shop.VELMORA.example")}));
    EXPECT_EQ(cb->Open, 0);
    EXPECT_TRUE(cb->Texts.value(0).startsWith(QStringLiteral("解析中...")));
}

TEST_F(UncResolveTest, TheDomainLookupFailsOnEveryBadReply) {
    struct TRow {
        const char* Name;
        int Status;
        QByteArray Body;
        HRESULT Result;
    };
    // S_OK only says that the service gave a readable answer, so the unknown name has S_OK and
    // still doesn't resolve. A reply without bexist is S_FALSE even when it holds an IP. An
    // unreadable truth value or a status outside the accepted range is E_FAIL, however good the
    // body looks.
    const TRow rows[] = {
        {"unknown name", 200, R"(<r bexist="false" IP=""/>)", S_OK},
        {"no bexist", 200, R"(<r IP="10.1.2.3"/>)", S_FALSE},
        {"no xml", 200, "sorry", S_FALSE},
        {"bexist no truth value", 200, R"(<r bexist="yes please"/>)", E_FAIL},
        {"not found", 404, R"(<r bexist="true" IP="10.1.2.3"/>)", E_FAIL},
        {"redirect", 301, R"(<r bexist="true" IP="10.1.2.3"/>)", E_FAIL},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        Server.Answer(row.Status, row.Body);
        TRtDomain_OV reply;
        EXPECT_EQ((TDomainAPI_OV{QStringLiteral("a.velmora"), 7}.Query(reply, nullptr)), row.Result);
        // The reply is queued a second time because Query above and Resolve below each send a
        // request of their own.
        Server.Answer(row.Status, row.Body);
        TUncParser p = Parser(QStringLiteral("JLD:a.velmora"));
        EXPECT_FALSE(p.Resolve(nullptr));
    }
}

TEST_F(UncResolveTest, TheCloudLookupSetsServerDatabaseAndKind) {
    // The protocol number decides the kind: 4 becomes ct_JLD, and 5 becomes ct_VLD in the second
    // half of the test.
    Server.Answer(
        200,
        R"(<Cloud bexist="true" IP="10.9.8.7" Port="211" DbName="shop" protocol="4" Status="2" Notice="ok"/>)");
    // A file address whose name ends in a listed domain goes to the cloud look-up, unlike
    // "/data/shop.wdb" in the plain test. The kind from the reply then replaces the JET4 kind that
    // the prefix gave.
    TUncParser p = Parser(QStringLiteral("JET4:/home/u/shop.Cloud.kv"));

    EXPECT_TRUE(p.Resolve(nullptr));
    EXPECT_EQ(p.nUncType, ct_JLD);
    EXPECT_EQ(p.Ip, QStringLiteral("10.9.8.7"));
    EXPECT_EQ(p.Port, QStringLiteral("211"));
    EXPECT_EQ(p.DbName, QStringLiteral("shop"));
    ASSERT_EQ(Server.Requests.size(), 1);
    EXPECT_EQ(Server.Requests[0].Path, "/Domain/cloudQuery.asp");
    // The whole path is sent as the cloud name, with its slashes and dots encoded as %2F and %2E.
    EXPECT_EQ(Server.Requests[0].Body,
              "cloudStr=%2Fhome%2Fu%2Fshop%2ECloud%2Ekv&ComputerHashCode=" + HashText());

    // A server address in a cloud domain asks the cloud look-up too.
    Server.Answer(200, R"(<Cloud bexist="true" IP="10.9.8.6" protocol="5"/>)");
    TUncParser hosted = Parser(QStringLiteral("SRV:shop.cloud"));
    EXPECT_TRUE(hosted.Resolve(nullptr));
    // This reply has neither Port nor DbName and still resolves. Its protocol 5 changes the kind
    // from ct_MSSql, which the SRV prefix stands for, to ct_VLD.
    EXPECT_EQ(hosted.nUncType, ct_VLD);
    EXPECT_EQ(hosted.Ip, QStringLiteral("10.9.8.6"));
}

TEST_F(UncResolveTest, ACloudReplyWithAnUnknownKindIsRefused) {
    // One number above the known kinds, one below them, and one text that is no number at all.
    // Each must be refused instead of being cast to a connection kind.
    for (const char* protocol : {"6", "-1", "four"}) {
        SCOPED_TRACE(protocol);
        Server.Answer(200,
                      QByteArray(R"(<Cloud bexist="true" IP="10.9.8.7" protocol=")") + protocol + R"("/>)");
        TUncParser p = Parser(QStringLiteral("JLD:shop.cloud"));
        EXPECT_FALSE(p.Resolve(nullptr));
        // A refused reply leaves no half result: the kind is still the one from the JLD prefix,
        // and the usable IP in the reply was not taken over.
        EXPECT_EQ(p.nUncType, ct_JLD);
        EXPECT_TRUE(p.Ip.isEmpty());
    }
}

TEST_F(UncResolveTest, WithoutAServiceHostLookupsFailAtOnce) {
    // The server goes on listening, so the empty request list at the end shows that nothing was
    // sent, not that nobody was there to receive it.
    Service.SetHost(QString());
    TRtDomain_OV domain;
    EXPECT_EQ((TDomainAPI_OV{QStringLiteral("a.velmora"), 7}.Query(domain, nullptr)), E_FAIL);
    TRetCloud_OV cloud;
    EXPECT_EQ((TCloudAPI_OV{QStringLiteral("a.cloud"), 7}.Query(cloud, nullptr)), E_FAIL);
    TUncParser p = Parser(QStringLiteral("JLD:a.cloud"));
    EXPECT_FALSE(p.Resolve(nullptr));
    EXPECT_TRUE(Server.Requests.isEmpty());
}

// ---- the account-book test ----

// An opened book named "总帐" of the type the driver is told to accept or not.
class TTestedInfo : public TLifeObject, public virtual IAccountBookInfoElement {
public:
    TGUID IID() override { return GUID_NULL; }
    QString Caption() override { return QStringLiteral("总帐"); }
    QString Hint() override { return {}; }
    QString TypeName() override { return QStringLiteral("帐套信息"); }
    TGUID Get_AccountBookTypeIID() override { return GUID_NULL; }
    TGUID Get_AccountBookIID() override { return GUID_NULL; }
    QString Get_AccountBookName() override { return Caption(); }
    // This version and the text below it reappear as the second and third line of the expected
    // report.
    QString Get_AccountBookVersion() override { return QStringLiteral("13.40"); }
    QString Get_AccountBookInformation() override { return QStringLiteral("说明"); }
    int Get_AccountBookNum() override { return 0; }
    HRESULT Get_UserList(QStringList&) override { return S_OK; }
    bool TryOpenSession(const QString&, const QString&, QString&) override { return true; }
    QString Get_UNC() override { return {}; }
};

// Opens every address into Info (or nothing, with Reason) and accepts its type when Mine.
class TTestedDriver : public TLifeObject, public virtual IUncDriver {
public:
    // Set by the test before the parser runs. A null Info stands for a book that can't be opened,
    // and Reason is then the text the parser has to show.
    Ref<IAccountBookInfoElement> Info;
    QString Reason;
    bool Mine = false;
    QStringList Opened;

    int ShowOption() override { return 0; }
    void Login(Ref<IAccountBookInfoElement>&, Ref<ISqlAccountBookElement>&, Ref<IAccountElement>&,
               QString&) override {}
    bool IsMyAccountBookType(IAccountBookInfoElement*) override { return Mine; }
    Ref<IAccountBookInfoElement> OpenUNC(const QString& UNC, IProgressTaskCallback* PtaskCB,
                                         QString& ErrorText) override {
        // TestAccountBook is called without a callback, so it has to bring one of its own before
        // it asks the driver to open the book.
        EXPECT_TRUE(PtaskCB);
        Opened << UNC;
        ErrorText = Reason;
        return Info;
    }
    bool OpenAccountBook(IAccountBookInfoElement*, const QString&, Ref<ISqlAccountBookElement>&,
                         const QString&) override {
        return false;
    }
};

class TTestedProgram : public TVelmoraProgam {
public:
    // Created together with the program, so a new program for each row also means an empty Opened
    // list.
    Ref<TTestedDriver> Driver = MakeRef<TTestedDriver>();

protected:
    void InitProgConst(TProgConst& ProgDetail) override {
        ProgDetail.Program_Name = QStringLiteral("zezer(ar)");
    }
    // Hands out the same driver each time, which lets the test set its answers beforehand and read
    // Opened afterwards.
    Ref<IUncDriver> CreateUncDriver() override { return Driver; }
};

TEST(UncParser, TestAccountBookReportsTheBookOrWhyItDoesNotOpen) {
    TestApp();
    struct TRow {
        const char* Name;
        QString UNC;
        bool Opens;
        bool Mine;
        int Result;
        TUIKind Kind;
        QString Text;
    };
    // The lines in order: book name, version, information, a rule, the caption of the connection
    // kind and the address without its prefix. The verdict is appended after them, so both rows
    // with an opened book can share this text.
    const QString report =
        QStringLiteral("总帐\r\n帐套版本: 13.40\r\n说明\r\n-----------------\r\n本地帐套连接\r\n/a.wdb\r\n");
    // Result and kind of box go together: S_OK with Info, S_FALSE with Warning for a readable book
    // of another type, E_FAIL with Warning when nothing was opened. In the last row the driver
    // would open and accept the book, so its failure can only come from the address.
    const TRow rows[] = {
        {"this program's book", QStringLiteral("JET4:/a.wdb"), true, true, S_OK, TUIKind::Info,
         report + QStringLiteral("帐套测试正确")},
        {"another program's book", QStringLiteral("JET4:/a.wdb"), true, false, S_FALSE, TUIKind::Warning,
         report + QStringLiteral("帐套不能被该程序解析")},
        {"does not open", QStringLiteral("JET4:/x.wdb"), false, true, E_FAIL, TUIKind::Warning,
         QStringLiteral("本地帐套连接\r\n/x.wdb\r\n该帐套文件不存在: /x.wdb\r\n帐套测试错误")},
        {"address that does not parse", QStringLiteral("/x.wdb"), true, true, E_FAIL, TUIKind::Warning,
         QStringLiteral("/x.wdb\r\n无法识别的帐套地址格式")},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        Ref<TTestedProgram> prog = MakeRef<TTestedProgram>();
        // Must be in place before TestAccountBook runs, because both the driver and the caption of
        // the box are taken from the current program.
        SetProgram(prog);
        prog->Driver->Info = row.Opens ? Ref<IAccountBookInfoElement>(MakeRef<TTestedInfo>()) : nullptr;
        prog->Driver->Reason = row.Opens ? QString() : QStringLiteral("该帐套文件不存在: /x.wdb");
        prog->Driver->Mine = row.Mine;
        TScriptedUIService ui;
        TUncParser p;
        p.UNC = row.UNC;
        EXPECT_EQ(p.TestAccountBook(), row.Result);
        // Stops the test if no box or more than one was shown, since the checks below read element
        // 0.
        ASSERT_EQ(ui.Shown.size(), 1);
        EXPECT_EQ(ui.Shown[0].Kind, row.Kind);
        EXPECT_EQ(ui.Shown[0].Caption, QStringLiteral("zezer(ar)"));
        EXPECT_EQ(ui.Shown[0].Text, row.Text);
        // The driver is asked once for an address that parses, even if the book then doesn't open,
        // and not at all for one that doesn't parse.
        EXPECT_EQ(prog->Driver->Opened.size(), row.UNC.startsWith(u"JET4") ? 1 : 0);
        SetProgram({});
    }
}

} // namespace
} // namespace kv
