// zezer-bookd's server: its start over the book folder (the folder's lock, the temporary
// folder, the books, the front on the listening port and its credentials, gRPC behind it) and
// its shutdown.
#include "bookserver/Bookd.Server.h"

#include "bookserver/Bookd.ConnectionCalls.h"
#include "bookserver/Bookd.Front.h"
#include "bookserver/Bookd.GrpcServices.h"
#include "bookserver/Bookd.Replies.h"
#include "bookserver/Bookd.ServerState.h"

#include "accountbook/AccountBookSchema.h"
#include "accountbook/AdoConn.Access.h"
#include "accountbook/DbError.h"
#include "accountbook/JetTranslator.h"
#include "accountbook/Kv.Authority.h"
#include "accountbook/SqliteDb.h"
#include "accountbook/SqliteMemory.h"
#include "accountbook/velm.DbxConn.h"
#include "accountbook/velm.DbxFtp.api.proxy.h"
#include "accountbook/velm.DbxWire.h"
#include "bookserver/Bookd.ServedBook.h"
#include "core/Exception.h"
#include "core/Guid.h"
#include "core/uBaseClass.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <grpcpp/grpcpp.h>
#include <grpcpp/server_posix.h>

#include <fcntl.h>
#include <netdb.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <utility>

namespace kv {

namespace {

// The server pings a quiet connection and ends its calls when no answer comes, so that a program
// that vanished (its machine off, its network gone) holds no call, thread or statement long.
void EndCallsOfVanishedPrograms(grpc::ServerBuilder& builder) {
    builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_TIME_MS, 60 * 1000);
    builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, 20 * 1000);
    builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 1);
    builder.AddChannelArgument(GRPC_ARG_HTTP2_MAX_PINGS_WITHOUT_DATA, 0);
}

// The largest request message the server takes: a statement or batch of SessionStatementBytes
// and its message's framing (the session's identity, the field tags); an upload's part is far
// smaller. gRPC refuses a larger one (RESOURCE_EXHAUSTED) once it has come whole, before it is
// parsed into a second copy.
constexpr int64_t ReceiveMessageBytes = SessionStatementBytes + (64 << 10);

// What a peer sends is held by gRPC's transport until its request is whole, before any account,
// session or count of the server sees it: the front bounds it (TConnectionFront). gRPC refuses
// besides a request once whole beyond the largest the program sends, and a connection carries at
// most ConnectionStreams at once once its peer has taken the server's settings.
// Behind the front, gRPC keeps its own bounds as a second line: no compressed message is taken
// (the program never compresses; gRPC would inflate one whole before comparing it with the
// receive limit), metadata of at most half the front's header block (the program sends less than
// a kilobyte; a block's decoded headers may be larger than its bytes), a handshake within the
// front's time.
void BoundWhatPeersSend(grpc::ServerBuilder& builder, int sessionCalls, const TFrontLimits& front) {
    builder.SetMaxReceiveMessageSize(int(ReceiveMessageBytes));
    builder.AddChannelArgument(GRPC_ARG_MAX_CONCURRENT_STREAMS, ConnectionStreams(sessionCalls));
    builder.SetCompressionAlgorithmSupportStatus(GRPC_COMPRESS_DEFLATE, false);
    builder.SetCompressionAlgorithmSupportStatus(GRPC_COMPRESS_GZIP, false);
    builder.AddChannelArgument(GRPC_ARG_MAX_METADATA_SIZE, front.HeaderBlockBytes / 2);
    builder.AddChannelArgument(GRPC_ARG_SERVER_HANDSHAKE_TIMEOUT_MS, front.PrefaceMs);
}

QByteArray ReadPem(const QString& fileName, const char* marker) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("zezer-bookd: cannot read %1: %2").arg(fileName, file.errorString()));
    const QByteArray pem = file.readAll();
    if (!pem.contains(marker))
        throw Exception(QStringLiteral("zezer-bookd: %1 holds no %2").arg(fileName, QLatin1String(marker)));
    return pem;
}

// The front's TLS with the options' certificate and key, when it serves over TLS.
void UseTlsOf(const TBookServerOptions& options, TConnectionFront& front) {
    if (!options.IsTls()) return;
    if (options.TlsCertFile.isEmpty() || options.TlsKeyFile.isEmpty())
        throw Exception(QStringLiteral("zezer-bookd: TLS needs both the certificate and the key file"));
    CheckPrivateFile(options.TlsKeyFile, QStringLiteral("the key file"));
    front.UseTls(ReadPem(options.TlsCertFile, "-----BEGIN CERTIFICATE-----"),
                 ReadPem(options.TlsKeyFile, "PRIVATE KEY-----"));
}

} // namespace

void CheckPrivateFile(const QString& FileName, const QString& What) {
    constexpr auto Open =
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    if (QFileInfo(FileName).permissions() & Open)
        throw Exception(
            QStringLiteral("zezer-bookd: %1 %2 may be read or changed by others than its owner; make it "
                           "private (chmod 600 %2)")
                .arg(What, FileName));
}

QString ServerTempFolder(const QString& BookFolder) {
    return QDir(BookFolder).filePath(QStringLiteral(".zezer-bookd-tmp"));
}

namespace {

// The folder opened and locked for this server alone; raises Exception when another server
// holds it or it cannot be opened.
int LockBookFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw Exception(QStringLiteral("zezer-bookd: cannot open the book folder %1: %2")
                            .arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
    int locked;
    do
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked == 0) return fd;
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK)
        throw Exception(
            QStringLiteral("zezer-bookd: the book folder %1 is served already by a running zezer-bookd; "
                           "a folder is served by one server at a time")
                .arg(QDir(folder).absolutePath()));
    throw Exception(QStringLiteral("zezer-bookd: cannot lock the book folder %1: %2")
                        .arg(folder, QString::fromLocal8Bit(std::strerror(error))));
}

} // namespace

TBookServer::TBookServer(const TBookServerOptions& Options) : FImpl(std::make_unique<TImpl>(Options)) {
    FImpl->TempFolder = ServerTempFolder(Options.BookFolder);
}

TBookServer::~TBookServer() {
    Shutdown();
}

void TBookServer::Start() {
    Q_ASSERT(!FImpl->Server);
    if (!TSqliteMemory::IsInstalled())
        throw Exception(
            QStringLiteral("zezer-bookd: SQLite's memory is not bounded (TSqliteMemory::Install was not "
                           "called before SQLite's first use): the server does not start"));
    if (!FImpl->Options.FileFolder.isEmpty() && FImpl->Options.FilePassword.isEmpty())
        throw Exception(QStringLiteral("zezer-bookd: the file service needs a password that is not empty"));
    // Before anything of the folder is touched: another server's copies stay its own.
    int folderLock = LockBookFolder(FImpl->Options.BookFolder);
    auto unlock = qScopeGuard([&] {
        if (folderLock >= 0) ::close(folderLock);
    });
    // What a server that ended without cleaning up left there goes; a link goes itself, never
    // what it points to.
    const QFileInfo temp(FImpl->TempFolder);
    bool cleared = true;
    if (temp.isSymLink() || (temp.exists() && !temp.isDir()))
        cleared = QFile::remove(FImpl->TempFolder);
    else if (temp.exists())
        cleared = QDir(FImpl->TempFolder).removeRecursively();
    if (!cleared || !QDir().mkpath(FImpl->TempFolder))
        throw Exception(
            QStringLiteral("zezer-bookd: cannot make the temporary folder %1 empty").arg(FImpl->TempFolder));
    const QString address = FImpl->Options.Address + u':' + QString::number(FImpl->Options.Port);
    // The front takes the port before the books open: a port in use is told at once.
    const TCallLimits& calls = FImpl->Holdings.Limits();
    const int connectionStreams = ConnectionStreams(FImpl->Options.SessionCalls);
    const TFrontLimits frontLimits = TFrontLimits::Of(ReceiveMessageBytes, connectionStreams, ProcessDescriptors(),
                                                      calls.ServerCalls * TCallLimits::DescriptorsPerCall);
    const TStreamBounds streamBounds = TStreamBounds::Of(calls.ServerCalls, connectionStreams);
    auto front = std::make_unique<TConnectionFront>(
        frontLimits, [this](int fd) { grpc::AddInsecureChannelFromFd(FImpl->Server.get(), fd); },
        std::make_shared<TStreamCounts>(streamBounds));
    try {
        UseTlsOf(FImpl->Options, *front);
    } catch (const Exception& e) {
        if (!e.Message().contains(QLatin1String("is not the certificate's"))) throw;
        throw Exception(QStringLiteral("zezer-bookd: cannot listen on %1 over TLS (is %2 the key of the "
                                       "certificate %3?)")
                            .arg(address, FImpl->Options.TlsKeyFile, FImpl->Options.TlsCertFile));
    }
    front->Listen(FImpl->Options.Address, FImpl->Options.Port);
    // The books go again if the server does not start.
    auto closeBooks = qScopeGuard([&] {
        std::lock_guard lock(FImpl->BooksLock);
        FImpl->Books.clear();
        FImpl->Refused.clear();
    });
    FImpl->OpenBooks();
    auto bookService = GrpcBookService(*FImpl);
    auto fileService = GrpcFileService(*FImpl);
    // gRPC listens on no port: the front hands it each connection.
    grpc::ServerBuilder builder;
    BoundWhatPeersSend(builder, FImpl->Options.SessionCalls, frontLimits);
    builder.SetMaxSendMessageSize(DbxMaxMessageSize);
    EndCallsOfVanishedPrograms(builder);
    // Every call is counted to its connection until it has ended (the front holds back the
    // streams beyond the bounds); an answer whose program takes nothing of it for the statement
    // limit ends. The limit is given in seconds: one below a second bounds statements alone (a
    // program needs some milliseconds to begin taking an answer).
    constexpr int FewestAnswerMs = 1000;
    std::vector<std::unique_ptr<grpc::experimental::ServerInterceptorFactoryInterface>> counting;
    counting.push_back(std::make_unique<TCallCounting>(std::max(FImpl->Options.StatementMs, FewestAnswerMs),
                                                       TCallLimits::OpeningWaitMs));
    builder.experimental().SetInterceptorCreators(std::move(counting));
    // The last line: gRPC starts no more threads than the streams the front lets be under way
    // need, with its own pollers beside them; a call beyond it is refused by gRPC.
    LimitGrpcThreads(builder, streamBounds, int(TCallLimits::OtherThreads));
    builder.RegisterService(bookService.get());
    if (!FImpl->Options.FileFolder.isEmpty()) builder.RegisterService(fileService.get());
    FImpl->Server = builder.BuildAndStart();
    if (!FImpl->Server) throw Exception(QStringLiteral("zezer-bookd: cannot serve on %1").arg(address));
    FImpl->Port = front->Port();
    front->Start();
    FFront = std::move(front);
    FImpl->BookService = bookService;
    FImpl->FileService = fileService;
    closeBooks.dismiss();
    FFolderLock = std::exchange(folderLock, -1);
}

int TBookServer::Port() const {
    return FImpl->Port;
}

TUserHoldings& TBookServer::Holdings() {
    return FImpl->Holdings;
}

TBookServer::TImpl& TBookServer::State() {
    return *FImpl;
}

void TBookServer::Shutdown(int DeadlineMs) {
    if (!FImpl->Server) return;
    // No connection comes or stays: gRPC's transports end with their sockets.
    FFront->Stop();
    FFront.reset();
    FImpl->Server->Shutdown(std::chrono::system_clock::now() + std::chrono::milliseconds(DeadlineMs));
    FImpl->Server->Wait();
    FImpl->Server.reset();
    ::close(FFolderLock);
    FFolderLock = -1;
}

} // namespace kv
