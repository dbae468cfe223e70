// The hosted link over TLS, on loopback with certificates the tests make: zezer-bookd given a
// certificate serves only TLS and refuses a key others may read; a program that trusts the
// certificate posts, reads, downloads the book, moves attachments and fetches from the file
// service over it; a program that cannot verify the server is refused before any call; plain
// and TLS against each other end with a message that names the address.
#include "accountbook/velm.DbxConn.h"

#include "BookdProcess.h"
#include "TestCertificate.h"
#include "TestServer.h"
#include "accountbook/SqliteDb.h"
#include "accountbook/tests/TestAccountBook.h"
#include "accountbook/tests/TestDriver.h"
#include "accountbook/tests/TestSupport.h"
#include "accountbook/velm.DbxFtp.api.proxy.h"
#include "accountbook/velm.DbxWire.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <atomic>

using namespace kv;
using namespace kv::test;

namespace {

// A TLS server of the book service that counts the calls reaching it and serves no book.
struct TCountingServer {
    class TService final : public dbx::TDbxSqlSVR::Service {
    public:
        // Atomic because a gRPC thread raises it in InitDb while the test thread reads it.
        std::atomic<int> Calls{0};
        // The answer false travels with status OK, so the client gets a complete reply and no
        // transport error. A program that comes this far gets no book, yet has no refusal to tell;
        // the trusted case of the verification test relies on that.
        grpc::Status InitDb(grpc::ServerContext*, const dbx::InitDbRequest*, dbx::BoolReply* r) override {
            ++Calls;
            r->set_result(false);
            return grpc::Status::OK;
        }
    } Service;
    // Declared after Service and so destroyed before it: gRPC keeps a plain pointer to the
    // registered service and must not outlive it.
    std::unique_ptr<grpc::Server> Server;
    int Port = 0;

    explicit TCountingServer(const TTestCertificate& cert) {
        grpc::SslServerCredentialsOptions ssl;
        // gRPC takes the PEM texts themselves, not file names, and in this order: private key
        // first, then certificate.
        ssl.pem_key_cert_pairs.push_back(
            {FileBytes(cert.KeyFile).toStdString(), FileBytes(cert.CertFile).toStdString()});
        grpc::ServerBuilder builder;
        // Port 0 lets the system choose a free one. gRPC writes the chosen number into Port during
        // BuildAndStart, so it is 0 until then.
        builder.AddListeningPort("127.0.0.1:0", grpc::SslServerCredentials(ssl), &Port);
        builder.RegisterService(&Service);
        Server = builder.BuildAndStart();
    }
    // A deadline of now cancels calls still running instead of waiting for them, so a client that
    // hangs on cannot hold up the test.
    ~TCountingServer() { Server->Shutdown(std::chrono::system_clock::now()); }
};

QString Address(int port) {
    return u"127.0.0.1,%1"_qs.arg(port);
}

} // namespace

TEST(TBookServer, ServesTlsOnlyWithBothFilesAndAPrivateKey) {
    TestApp();
    QTemporaryDir dir;
    const TTestCertificate cert(dir.path(), u"server"_qs);
    const QString openKey = dir.filePath(u"open.key"_qs);
    ASSERT_TRUE(QFile::copy(cert.KeyFile, openKey));
    // The copy holds the same key as cert.KeyFile, so a refusal can come from its wider
    // permissions alone, and the original stays usable for the run that has to serve.
    QFile::setPermissions(openKey, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                       QFileDevice::ReadOther);
    // Each row spoils one thing about the pair, and says is a fragment the refusal must contain.
    // The fourth row passes the key file as the certificate: it exists and can be read, so the
    // refusal has to come from its content.
    const struct {
        const char* name;
        QString certFile;
        QString keyFile;
        QString says;
    } rows[] = {
        {"key others may read", cert.CertFile, openKey, u"chmod 600 "_qs + openKey},
        {"key without certificate", QString(), cert.KeyFile, u"both"_qs},
        {"certificate without key", cert.CertFile, QString(), u"both"_qs},
        {"no certificate in the file", cert.KeyFile, cert.KeyFile, u"CERTIFICATE"_qs},
        {"certificate missing", dir.filePath(u"none.crt"_qs), cert.KeyFile, u"cannot read"_qs},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TBookServerOptions options;
        options.BookFolder = dir.path();
        options.TlsCertFile = row.certFile;
        options.TlsKeyFile = row.keyFile;
        // These refusals are taken inside the test process; the child programs below check that
        // zezer-bookd itself reports one and ends with it.
        const QString refusal = StartRefusal(options);
        EXPECT_TRUE(refusal.contains(row.says)) << "refused with: " << refusal.toStdString();
    }

    // The program tells it and ends; with the private key it serves.
    TChildProgram refused;
    ASSERT_TRUE(refused.Start(QStringLiteral(ZEZER_BOOKD), {dir.path(), u"0"_qs, u"--tls-cert"_qs,
                                                            cert.CertFile, u"--tls-key"_qs, openKey}));
    // Exit code and output are judged after the process has ended. The serving program further
    // down is awaited by its output instead, because it goes on running.
    ASSERT_TRUE(refused.WaitForFinished(20000));
    EXPECT_EQ(refused.ExitCode(), 1);
    EXPECT_TRUE(refused.Output().contains("chmod 600")) << refused.Output().toStdString();
    TChildProgram served;
    ASSERT_TRUE(served.Start(QStringLiteral(ZEZER_BOOKD), {dir.path(), u"0"_qs, u"--tls-cert"_qs,
                                                           cert.CertFile, u"--tls-key"_qs, cert.KeyFile}));
    EXPECT_TRUE(served.WaitForOutput("over TLS only", 20000)) << served.Output().toStdString();
}

TEST(TDbxConnection, TrustedTlsCarriesPostsReadsTheBookAndAttachments) {
    THostedBooks books;
    QTemporaryDir certs;
    const TTestCertificate cert(certs.path(), u"server"_qs);
    books.ServeTls(cert.CertFile, cert.KeyFile);
    // Set before Connect, which opens the link with it. The client trusts the very certificate the
    // server presents, so the system's own certificates play no part.
    books.ClientTls = {true, cert.CertFile};
    Ref<ISqlDataConn> conn = books.Connect();
    ASSERT_TRUE(conn);
    EXPECT_EQ(conn->ExecuteBatchSql(
                  u"insert into DbValue(IID,FdName) values (%1,'over tls');"_qs.arg(G(CreateRandomGUID()))),
              S_OK);
    Variant value;
    conn->ExecuteOneValueSql(u"select Count(1) From DbValue Where FdName='over tls';"_qs, value);
    EXPECT_EQ(value.ToInt(), 1);

    const QString copy = books.Dir.filePath(u"copy.wdb"_qs);
    // The copy is then opened as a file of its own. Finding the row there shows that the book's
    // content came across, not merely that the server answers queries.
    ASSERT_EQ(Supports<IFileBackConn>(conn)->DownloadDb(copy, nullptr), S_OK);
    EXPECT_EQ(
        OpenAccountBook(copy)->OneValue(u"select Count(1) From DbValue Where FdName='over tls';"_qs).ToInt(),
        1);
    // The upload opens a session of its own, reached the same way.
    QByteArray picture(100000, 'p');
    QBuffer source(&picture);
    source.open(QIODevice::ReadOnly);
    // A borrowed pointer: the Ref that Supports returns ends with this statement, so conn has to
    // stay alive while annex is used.
    auto* annex = Supports<IAnnexConn>(conn).get();
    ASSERT_EQ(annex->UploadAnnex(source, u"配件.jpg"_qs, nullptr), S_OK);
    QBuffer back;
    back.open(QIODevice::WriteOnly);
    ASSERT_EQ(annex->DownloadAnnex(back, u"配件.jpg"_qs, nullptr), S_OK);
    EXPECT_EQ(back.data(), picture);
    EXPECT_TRUE(conn->ConnectOK());
}

// The book's file server is reached as the book's own server is: over TLS when its address is
// marked for it.
TEST(TDbxConnection, FileServiceOfATlsBookGoesOverTls) {
    TProgramScope program;
    THostedBooks books;
    QTemporaryDir certs;
    const TTestCertificate cert(certs.path(), u"server"_qs);
    QTemporaryDir shared;
    QFile file(shared.filePath(u"图.png"_qs));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("png");
    file.close();
    // The server is started anew because the file service and the certificate are both given as
    // start options. Book and files then share one port, which the site below names.
    books.Stop();
    TBookServerOptions options;
    options.FileFolder = shared.path();
    options.FileUser = u"site"_qs;
    options.FilePassword = u"secret"_qs;
    options.TlsCertFile = cert.CertFile;
    options.TlsKeyFile = cert.KeyFile;
    books.Start(options);
    // This covers the book's own link, opened through Info. It does not reach the file worker, as
    // the first download below shows.
    books.ClientTls = {true, cert.CertFile};

    const Ref<IAccountBookInfoElement> info = books.Info();
    ASSERT_TRUE(info);
    QString session;
    ASSERT_TRUE(info->TryOpenSession(u"Administrator"_qs, MD5Str(QString()), session));
    Ref<ISqlDataConn> conn;
    Supports<ISqlAccountBookInfoElement>(info)->CreateSqlDataConn(session, u"Administrator"_qs, conn,
                                                                  MD5Str(QString()));
    const Ref<TTestAccountBook> book = MakeRef<TTestAccountBook>();
    book->Init_DataConn(conn.get(), info.get());
    // The field name is asked of the worker itself, so the site is stored in the field the worker
    // will read for this address.
    const Ref<IVarField> field = book->GetVarFieldByName(TFtpWorker{book}.SiteFieldName(), true);
    field->Set_IIDValue(DbxFileServerSiteIID);
    field->Set_XmlValue(
        u"<Site FtpWebName=\"127.0.0.1\" UserName=\"site\" PassWord=\"secret\" Port=\"%1\"/>"_qs.arg(
            books.Port));
    const QString local = books.Dir.filePath(u"图.png"_qs);

    // Nothing is stored for the address yet, so the worker tries a plain link and the TLS server
    // drops it. The result is S_FALSE, and no empty or partial local file may be left.
    EXPECT_EQ(TFtpWorker{book}.DownloadFile(local, u"图.png"_qs, nullptr), S_FALSE) << "plain against TLS";
    EXPECT_FALSE(QFile::exists(local));
    // The one change between the two downloads: the setting is stored under the book's address,
    // and the worker finds it there because the site names the same host and port.
    SetHostedTls(books.UNC(), {true, cert.CertFile});
    EXPECT_EQ(TFtpWorker{book}.DownloadFile(local, u"图.png"_qs, nullptr), S_OK);
    EXPECT_EQ(FileBytes(local), QByteArray("png"));
}

// A refusal is told once its fault lasted a second: the connect time-out is far off, so that a
// busy machine still meets the fault first.
constexpr int RefusalConnectMs = 15000;

TEST(TDbxConnection, AServerThatDoesNotVerifyIsRefusedBeforeAnyCall) {
    TestApp();
    // A static value shared by the whole process, so it is set before a connection is built. It is
    // also the upper bound for the time measured below.
    TDbxTimeouts::ConnectMs = RefusalConnectMs;
    QTemporaryDir certs;
    const TTestCertificate server(certs.path(), u"server"_qs);
    const TTestCertificate other(certs.path(), u"other"_qs);
    // Issued to a DNS name while the tests connect to 127.0.0.1. The client trusts this
    // certificate in its row, so the mismatched name is the sole ground for refusal.
    const TTestCertificate misnamed(certs.path(), u"misnamed"_qs, "DNS:other.example");
    const struct {
        const char* name;
        const TTestCertificate& served;
        TUncTls tls;
    } rows[] = {
        {"the system's certificates only", server, {true, QString()}},
        {"another certificate", server, {true, other.CertFile}},
        {"issued to another name", misnamed, {true, misnamed.CertFile}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new server for each row, so its call counter starts at 0 and its port belongs to this
        // row.
        TCountingServer counting(row.served);
        QElapsedTimer clock;
        clock.start();
        QString refusal;
        const TCLDConnBuilder builder{KvProgConst().Program_Name, u"127.0.0.1"_qs,
                                      QString::number(counting.Port), row.tls};
        EXPECT_FALSE(builder.ConnectAccountBook(u"账套"_qs, {}, &refusal));
        EXPECT_LT(clock.elapsed(), TDbxTimeouts::ConnectMs) << "refused, not ended by the connect time-out";
        EXPECT_EQ(refusal,
                  u"帐套服务器 %1 的证书未通过验证(证书不受信任，或不是为该地址签发的)，连接已拒绝。"_qs.arg(
                      Address(counting.Port)));
        // InitDb is the first call the program makes; a count of 0 means the link was given up
        // during the handshake, before account or book name was sent.
        EXPECT_EQ(counting.Service.Calls.load(), 0);
    }
    // The same server trusted: the first call reaches it.
    TCountingServer counting(server);
    QString refusal;
    const TCLDConnBuilder trusting{
        KvProgConst().Program_Name, u"127.0.0.1"_qs, QString::number(counting.Port), {true, server.CertFile}};
    // The result is false here too, because InitDb answers false. What differs from the rows above
    // is the empty refusal and the one call counted.
    EXPECT_FALSE(trusting.ConnectAccountBook(u"账套"_qs, {}, &refusal));
    EXPECT_EQ(refusal, QString());
    EXPECT_EQ(counting.Service.Calls.load(), 1);
}

// Through the driver, as the program opens an address with the setting stored for it.
TEST(TDbxConnection, PlainAndTlsAgainstEachOtherEndWithAClearMessage) {
    TProgramScope program;
    THostedBooks books;
    TDbxTimeouts::ConnectMs = RefusalConnectMs;
    QTemporaryDir certs;
    const TTestCertificate cert(certs.path(), u"server"_qs);
    const QString missing = certs.filePath(u"none.pem"_qs);
    // An empty says marks the row that must connect. A text with %1 gets the address filled in
    // later, since the port is known once the server runs.
    const struct {
        const char* name;
        bool tlsServer;
        TUncTls tls;
        QString says;
    } rows[] = {
        {"plain program, TLS server",
         true,
         {},
         u"帐套服务器 %1 断开了未加密的连接：该服务器要求加密连接时，请在“工具(T)”、“选项(O)”的“云端帐套”页为该地址选中“加密连接(TLS)”。"_qs},
        {"TLS program, plain server",
         false,
         {true, cert.CertFile},
         u"无法与帐套服务器 %1 建立加密连接：该服务器没有使用加密连接(TLS)。"_qs},
        {"certificate file missing", true, {true, missing}, u"无法读取证书文件 "_qs + missing},
        {"TLS program, TLS server", true, {true, cert.CertFile}, QString()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.tlsServer)
            books.ServeTls(cert.CertFile, cert.KeyFile);
        else
            books.Start();
        // Stored for every row, the plain one included, so that a setting left by the row before
        // cannot decide the outcome.
        SetHostedTls(books.UNC(), row.tls);
        TTestDriver driver;
        QString reason;
        QElapsedTimer clock;
        clock.start();
        const Ref<IAccountBookInfoElement> info = driver.OpenUNC(books.UNC(), nullptr, reason);
        EXPECT_EQ(bool(info), row.says.isEmpty());
        // The row with the missing file names a path and has no %1, so arg is called just where
        // there is a place to fill.
        EXPECT_EQ(reason, row.says.contains(u"%1"_qs) ? row.says.arg(Address(books.Port)) : row.says);
        EXPECT_LT(clock.elapsed(), TDbxTimeouts::ConnectMs) << "ended before the connect time-out";
        // Frees the server before the next row starts it in the other mode.
        books.Stop();
    }
}
