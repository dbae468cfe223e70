// zezer-bookd's server: its start over the book folder (the folder's lock, the temporary
// folder, the books, the front on the listening port and its credentials, the calls behind it
// on the server's pool of threads) and its shutdown.
#include "bookserver/Bookd.Server.h"

#include "bookserver/Bookd.BookService.h"
#include "bookserver/Bookd.Calls.h"
#include "bookserver/Bookd.FileService.h"
#include "bookserver/Bookd.Front.h"
#include "bookserver/Bookd.Replies.h"
#include "bookserver/Bookd.ServerState.h"
#include "bookserver/Bookd.WorkPool.h"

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

// The largest request message the server takes: a statement or batch of SessionStatementBytes
// and its message's framing (the session's identity, the field tags); an upload's part is far
// smaller. A larger one is refused at its prefix (RESOURCE_EXHAUSTED), before any of it is kept.
constexpr int64_t ReceiveMessageBytes = SessionStatementBytes + (64 << 10);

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
    Q_ASSERT(!FFront);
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
    const TFrontLimits frontLimits =
        TFrontLimits::Of(ProcessDescriptors(), calls.ServerCalls * TCallLimits::DescriptorsPerCall);
    // The calls: the services on the server's pool, each connection's streams nghttp2's bound,
    // every stream and the bytes of requests not yet whole the server's table. An answer whose
    // program takes nothing of it for the statement limit ends; the limit is given in seconds:
    // one below a second bounds statements alone (a program needs some milliseconds to begin
    // taking an answer).
    constexpr int FewestAnswerMs = 1000;
    auto book = std::make_unique<TBookService>(*FImpl);
    auto file = FImpl->Options.FileFolder.isEmpty() ? nullptr : std::make_unique<TFileService>(*FImpl);
    auto pool = std::make_unique<TWorkPool>(TWorkLimits::Of(calls));
    THttp2Limits http2;
    http2.Streams = ConnectionStreams(FImpl->Options.SessionCalls);
    // A peer that takes none of what waits for it ends on the answers' clock.
    http2.StallAfter = std::chrono::milliseconds(std::max(FImpl->Options.StatementMs, FewestAnswerMs));
    TGrpcLimits grpcLimits;
    grpcLimits.MessageBytes = ReceiveMessageBytes;
    auto streams = std::make_shared<TStreamTable>(TStreamLimits::Of(
        calls, http2.Streams, ReceiveMessageBytes,
        std::chrono::milliseconds(std::max(FImpl->Options.StatementMs, FewestAnswerMs)), TStreamLimits::RequestFloor));
    // The addresses from which the Administrator's password held are kept beside the books.
    FImpl->Logins.KeepAddressesOf(
        QLatin1String(BuiltInUserName),
        QDir(FImpl->Options.BookFolder).filePath(QStringLiteral(".zezer-bookd-administrator")));
    TCallBounds bounds;
    auto services = std::shared_ptr<TCallServices>(
        new TCallServices{*FImpl, *book, file.get(), *pool, std::move(streams), bounds, grpcLimits, http2});
    auto front = std::make_unique<TConnectionFront>(frontLimits, CallsMaker(std::move(services)));
    front->KnowHisAddresses([state = FImpl.get()](const QString& group) {
        bool any = false;
        return state->Logins.KnownAddress(QLatin1String(BuiltInUserName), group, any);
    });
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
    pool->Start();
    FImpl->Port = front->Port();
    front->Start();
    FBook = std::move(book);
    FFile = std::move(file);
    FPool = std::move(pool);
    FFront = std::move(front);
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
    if (!FFront) return;
    // No connection comes or stays: each is told the server stops (GOAWAY), and its calls end
    // with it; then the pool's calls end, within the deadline.
    FFront->Stop(DeadlineMs);
    if (!FPool->Stop(std::chrono::milliseconds(DeadlineMs)))
        Log(QStringLiteral("zezer-bookd: %1 call(s) did not end within %2 ms of the stop")
                .arg(FPool->Running())
                .arg(DeadlineMs));
    FPool.reset();
    FFront.reset();
    FFile.reset();
    FBook.reset();
    ::close(FFolderLock);
    FFolderLock = -1;
}

} // namespace kv
