// zezer-bookd's server: its start over the book folder (the folder's lock, the temporary
// folder, the books, the listening port and its credentials) and its shutdown.
#include "bookserver/Bookd.Server.h"

#include "bookserver/Bookd.BookService.h"
#include "bookserver/Bookd.FileService.h"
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
#include <grpcpp/resource_quota.h>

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
#include <thread>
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
// session or count of the server sees it. Bounded here: a request is refused once whole beyond
// the largest the program sends, and a connection carries at most ConnectionStreams at once
// once its peer has taken the server's settings (the streams it opens before are taken).
void BoundWhatPeersSend(grpc::ServerBuilder& builder, int sessionCalls) {
    builder.SetMaxReceiveMessageSize(int(ReceiveMessageBytes));
    builder.AddChannelArgument(GRPC_ARG_MAX_CONCURRENT_STREAMS, ConnectionStreams(sessionCalls));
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

// The listening port's credentials: plain, or TLS with the options' certificate and key.
std::shared_ptr<grpc::ServerCredentials> CredentialsOf(const TBookServerOptions& options) {
    if (!options.IsTls()) return grpc::InsecureServerCredentials();
    if (options.TlsCertFile.isEmpty() || options.TlsKeyFile.isEmpty())
        throw Exception(QStringLiteral("zezer-bookd: TLS needs both the certificate and the key file"));
    CheckPrivateFile(options.TlsKeyFile, QStringLiteral("the key file"));
    grpc::SslServerCredentialsOptions ssl(GRPC_SSL_DONT_REQUEST_CLIENT_CERTIFICATE);
    ssl.pem_key_cert_pairs.push_back(
        {ReadPem(options.TlsKeyFile, "PRIVATE KEY-----").toStdString(),
         ReadPem(options.TlsCertFile, "-----BEGIN CERTIFICATE-----").toStdString()});
    return grpc::SslServerCredentials(ssl);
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

// Whether another socket listens on the port of the address (or holds it bound): a socket of
// our own cannot be bound there as gRPC binds its own (SO_REUSEADDR, so that connections of an
// earlier server still closing leave it free). Port 0 (any free port), an address that does not
// resolve and any other failure answer false: gRPC tries then, and says why.
bool PortInUse(const QString& address, int port) {
    if (port == 0) return false;
    QByteArray host = address.toUtf8();
    if (host.startsWith('[') && host.endsWith(']')) host = host.mid(1, host.size() - 2);
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.isEmpty() ? nullptr : host.constData(), std::to_string(port).c_str(), &hints,
                      &found) != 0)
        return false;
    bool inUse = false;
    for (const addrinfo* a = found; a && !inUse; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        inUse = ::bind(fd, a->ai_addr, a->ai_addrlen) != 0 && errno == EADDRINUSE;
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return inUse;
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
    const std::string address = ToUtf8(FImpl->Options.Address) + ":" + std::to_string(FImpl->Options.Port);
    // Before gRPC tries it, which would print lines of its own first.
    if (PortInUse(FImpl->Options.Address, FImpl->Options.Port))
        throw Exception(
            QStringLiteral("zezer-bookd: cannot listen on %1: the port is in use (by another zezer-bookd "
                           "or another program)")
                .arg(FromUtf8(address)));
    // The books go again if the server does not start.
    auto closeBooks = qScopeGuard([&] {
        std::lock_guard lock(FImpl->BooksLock);
        FImpl->Books.clear();
        FImpl->Refused.clear();
    });
    FImpl->OpenBooks();
    auto bookService = std::make_shared<TBookService>(*FImpl);
    auto fileService = std::make_shared<TFileService>(*FImpl);
    grpc::ServerBuilder builder;
    builder.AddListeningPort(address, CredentialsOf(FImpl->Options), &FImpl->Port);
    BoundWhatPeersSend(builder, FImpl->Options.SessionCalls);
    builder.SetMaxSendMessageSize(DbxMaxMessageSize);
    // gRPC lets a second server listen on a port in use unless told not to.
    builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
    EndCallsOfVanishedPrograms(builder);
    // The last line: gRPC starts no more threads than the calls the server admits need, with
    // its own pollers beside them; a call beyond it is refused by gRPC.
    grpc::ResourceQuota quota("zezer-bookd");
    quota.SetMaxThreads(FImpl->Holdings.Limits().ServerCalls + int(TCallLimits::OtherThreads) +
                        2 * int(std::max(1u, std::thread::hardware_concurrency())));
    builder.SetResourceQuota(quota);
    builder.RegisterService(bookService.get());
    if (!FImpl->Options.FileFolder.isEmpty()) builder.RegisterService(fileService.get());
    FImpl->Server = builder.BuildAndStart();
    if (!FImpl->Server || FImpl->Port == 0) {
        if (FImpl->Server) FImpl->Server->Shutdown();
        FImpl->Server.reset();
        if (FImpl->Options.IsTls())
            throw Exception(
                QStringLiteral("zezer-bookd: cannot listen on %1 over TLS (is the port free, and is %2 "
                               "the key of the certificate %3?)")
                    .arg(FromUtf8(address), FImpl->Options.TlsKeyFile, FImpl->Options.TlsCertFile));
        throw Exception(QStringLiteral("zezer-bookd: cannot listen on %1").arg(FromUtf8(address)));
    }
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

void TBookServer::Shutdown(int DeadlineMs) {
    if (!FImpl->Server) return;
    FImpl->Server->Shutdown(std::chrono::system_clock::now() + std::chrono::milliseconds(DeadlineMs));
    FImpl->Server->Wait();
    FImpl->Server.reset();
    ::close(FFolderLock);
    FFolderLock = -1;
}

} // namespace kv
