// Connections to an account-book server and the builders that make them.
#include "accountbook/velm.DbxConn.h"

#include "accountbook/velm.DbxSqlSVR.Proxy.h"
#include "accountbook/velm.DbxWire.h"
#include "core/Guid.h"
#include "core/SysUtils.h"
#include "core/Velm.Prog.h"
#include "core/velm.ProgressWorker.h"

#include <QFile>

#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace kv {

std::atomic<int> TDbxTimeouts::ConnectMs{45000};
std::atomic<int> TDbxTimeouts::SilenceMs{180000};
std::atomic<int> TDbxTimeouts::WaitShownMs{1000};

namespace {

std::chrono::system_clock::time_point After(int ms) {
    return std::chrono::system_clock::now() + std::chrono::milliseconds(ms);
}

// The system's certificates, trusted beside a certificate the user names: the first bundle found.
const char* const SystemCertBundles[] = {"/etc/ssl/certs/ca-certificates.crt",
                                         "/etc/pki/tls/certs/ca-bundle.crt", "/etc/ssl/cert.pem"};

QByteArray ReadCertificate(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) throw Exception(Format(u"无法读取证书文件 %s", {fileName}));
    const QByteArray pem = file.readAll();
    if (!pem.contains("-----BEGIN CERTIFICATE-----"))
        throw Exception(Format(u"证书文件 %s 不是 PEM 格式的证书", {fileName}));
    return pem;
}

std::shared_ptr<grpc::ChannelCredentials> CredentialsOf(const TUncTls& tls) {
    if (!tls.Enabled) return grpc::InsecureChannelCredentials();
    // Without roots of its own gRPC trusts the system's certificates; with them only those.
    grpc::SslCredentialsOptions options;
    if (!tls.CertFile.isEmpty()) {
        QByteArray roots;
        for (const char* bundle : SystemCertBundles) {
            QFile file(QString::fromLatin1(bundle));
            if (file.open(QIODevice::ReadOnly)) {
                roots = file.readAll() + '\n';
                break;
            }
        }
        roots += ReadCertificate(tls.CertFile);
        options.pem_root_certs = roots.toStdString();
    }
    return grpc::SslCredentials(options);
}

// Why a channel in failure cannot reach its server as asked, told by a call that failed without
// being sent; TLinkFault::None while the server may yet be reached (down, starting, busy).
enum class TLinkFault { None, Certificate, NotTls, Closed };
// How long a fault that may pass must last to be the answer: over several attempts.
constexpr int FaultLastsMs = 1000;

TLinkFault FaultOf(const grpc::Status& status) {
    if (status.error_code() != grpc::StatusCode::UNAVAILABLE) return TLinkFault::None;
    const QString text = FromUtf8(status.error_message());
    if (text.contains(QLatin1String("certificate verify failed"), Qt::CaseInsensitive) ||
        text.contains(QLatin1String("is not in peer certificate"), Qt::CaseInsensitive))
        return TLinkFault::Certificate;
    if (text.contains(QLatin1String("handshake"), Qt::CaseInsensitive)) return TLinkFault::NotTls;
    if (text.contains(QLatin1String("Socket closed"), Qt::CaseInsensitive)) return TLinkFault::Closed;
    return TLinkFault::None;
}

// A call of a method no server has, not waiting for the channel: on a channel in failure it
// ends at once, unsent, with the failure's reason; a server it reaches learns nothing.
grpc::Status Probe(const std::shared_ptr<grpc::Channel>& channel) {
    grpc::GenericStub stub(channel);
    grpc::ClientContext context;
    context.set_wait_for_ready(false);
    context.set_deadline(After(500));
    const grpc::Slice empty;
    const grpc::ByteBuffer request(&empty, 1);
    grpc::ByteBuffer reply;
    std::mutex lock;
    std::condition_variable ended;
    std::optional<grpc::Status> status;
    stub.UnaryCall(&context, "/kv.probe/None", grpc::StubOptions(), &request, &reply, [&](grpc::Status s) {
        std::lock_guard guard(lock);
        status = std::move(s);
        ended.notify_all();
    });
    std::unique_lock guard(lock);
    ended.wait(guard, [&] { return status.has_value(); });
    return *status;
}

// Global: the one trial of the properties dialog.
std::mutex TrialLock;
std::optional<std::pair<QString, TUncTls>> Trial;

} // namespace

QString DbxLoginWaitText(int RetryAfterMs) {
    const int seconds = std::max(1, (RetryAfterMs + 999) / 1000);
    return QStringLiteral("登录失败的次数过多，请%1秒后再试。").arg(seconds);
}

void TDbxLoginNotice::RaiseRefusal() const {
    if (RetryAfterMs > 0) throw Exception(DbxLoginWaitText(RetryAfterMs));
    if (!Cause.isEmpty()) throw Exception(Cause);
}

TUncTls HostedTlsOf(const QString& UNC) {
    {
        std::lock_guard guard(TrialLock);
        if (Trial && Trial->first == UNC) return Trial->second;
    }
    IProgram* prog = GetProgram();
    const Ref<IUncTlsOption> option = prog ? Supports<IUncTlsOption>(prog->Get_Option()) : nullptr;
    return option ? option->GetUNCTls(UNC) : TUncTls{};
}

void SetHostedTls(const QString& UNC, const TUncTls& Tls) {
    IProgram* prog = GetProgram();
    if (const Ref<IUncTlsOption> option = prog ? Supports<IUncTlsOption>(prog->Get_Option()) : nullptr)
        option->SetUNCTls(UNC, Tls);
}

TDbxTlsTrial::TDbxTlsTrial(const QString& UNC, const TUncTls& Tls) {
    std::lock_guard guard(TrialLock);
    Q_ASSERT(!Trial);
    Trial.emplace(UNC, Tls);
}

TDbxTlsTrial::~TDbxTlsTrial() {
    std::lock_guard guard(TrialLock);
    Trial.reset();
}

TDbxConnection::TDbxConnection(const QString& Host, int Port, const QString& UserID, const QString& Password,
                               const TUncTls& Tls)
    : Host(Host), Port(Port), UserID(UserID), Password(Password), Tls(Tls) {
    grpc::ChannelArguments args;
    // A call is never sent again by the channel itself: a batch might run twice.
    args.SetInt(GRPC_ARG_ENABLE_RETRIES, 0);
    args.SetMaxReceiveMessageSize(DbxMaxMessageSize);
    args.SetMaxSendMessageSize(DbxMaxMessageSize);
    // Each connection is a channel of its own, as a new session after a failure must not
    // wait out the back-off of the failed one.
    args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    args.SetInt(GRPC_ARG_INITIAL_RECONNECT_BACKOFF_MS, 200);
    args.SetInt(GRPC_ARG_MAX_RECONNECT_BACKOFF_MS, 1000);
    // A call's stream takes up at most a megabyte ahead of the program, so the server sees each
    // half megabyte that the program reads; left to grow, the window would let a program that
    // works on each row look to the server as if it had stopped reading.
    args.SetInt(GRPC_ARG_HTTP2_BDP_PROBE, 0);
    args.SetInt(GRPC_ARG_HTTP2_STREAM_LOOKAHEAD_BYTES, 1024 * 1024);
    const std::string target = ToUtf8(Host) + ":" + std::to_string(Port);
    FChannel = grpc::CreateCustomChannel(target, CredentialsOf(Tls), args);
}

TDbxConnection::~TDbxConnection() = default;

std::shared_ptr<grpc::Channel> TDbxConnection::Channel() const {
    return FChannel;
}

QString TDbxConnection::Address() const {
    return Format(u"%s,%d", {Host, Port});
}

bool TDbxConnection::WaitConnected(int TimeoutMs, const std::function<bool()>& Stop, QString* Refusal) const {
    const auto deadline = After(TimeoutMs);
    grpc_connectivity_state state = FChannel->GetState(true);
    // The channel stays in failure while it tries again; a fault that lasts that long is the
    // server's way, not a passing one (a server that restarts refuses or closes only a moment).
    TLinkFault lasting = TLinkFault::None;
    std::chrono::steady_clock::time_point since;
    while (state != GRPC_CHANNEL_READY) {
        if (Stop && Stop()) return false;
        if (std::chrono::system_clock::now() >= deadline) return false;
        TLinkFault fault = TLinkFault::None;
        if (state == GRPC_CHANNEL_TRANSIENT_FAILURE) fault = FaultOf(Probe(FChannel));
        if (fault != lasting) {
            lasting = fault;
            since = std::chrono::steady_clock::now();
        }
        const bool lasted =
            std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(FaultLastsMs);
        const QString address = Address();
        QString why;
        if (fault == TLinkFault::Certificate)
            why = Format(u"帐套服务器 %s 的证书未通过验证(证书不受信任，或不是为该地址签发的)，连接已拒绝。",
                         {address});
        else if (fault == TLinkFault::NotTls && Tls.Enabled && lasted)
            why = Format(u"无法与帐套服务器 %s 建立加密连接：该服务器没有使用加密连接(TLS)。", {address});
        else if (fault == TLinkFault::Closed && !Tls.Enabled && lasted)
            why = Format(u"帐套服务器 %s 断开了未加密的连接：该服务器要求加密连接时，请在“工具(T)”、“选项(O)”的"
                         u"“云端帐套”页为该地址选中“加密连接(TLS)”。",
                         {address});
        if (!why.isEmpty()) {
            if (Refusal) *Refusal = why;
            return false;
        }
        // Short waits, so that a stop is heard soon.
        FChannel->WaitForStateChange(state, std::min(deadline, After(100)));
        state = FChannel->GetState(true);
    }
    return true;
}

void TDbxConnection::PrepareCall(grpc::ClientContext& Context, bool Stream) const {
    Context.AddMetadata(DbxUserKey, ToUtf8(UserID));
    Context.AddMetadata(DbxPasswordKey, ToUtf8(Password));
    if (!DbName.isEmpty()) {
        Context.AddMetadata(DbxAppKey, ToUtf8(AppName));
        Context.AddMetadata(DbxDbKey, ToUtf8(DbName));
    }
    if (!Stream) Context.set_deadline(After(TDbxTimeouts::SilenceMs));
}

struct TDbxCallWatch::TState {
    grpc::ClientContext& Context;
    std::mutex Lock;
    std::condition_variable Wake;
    std::chrono::steady_clock::time_point Last = std::chrono::steady_clock::now();
    bool Ended = false;
    std::thread Thread;

    explicit TState(grpc::ClientContext& context) : Context(context) {}

    void Watch() {
        std::unique_lock lock(Lock);
        while (!Ended) {
            const auto limit = Last + std::chrono::milliseconds(TDbxTimeouts::SilenceMs.load());
            if (std::chrono::steady_clock::now() >= limit) {
                Context.TryCancel();
                return;
            }
            Wake.wait_until(lock, limit);
        }
    }
};

TDbxCallWatch::TDbxCallWatch(grpc::ClientContext& Context) : FState(std::make_unique<TState>(Context)) {
    FState->Thread = std::thread([state = FState.get()] { state->Watch(); });
}

TDbxCallWatch::~TDbxCallWatch() {
    {
        std::lock_guard lock(FState->Lock);
        FState->Ended = true;
    }
    FState->Wake.notify_all();
    FState->Thread.join();
}

void TDbxCallWatch::Touch() {
    std::lock_guard lock(FState->Lock);
    FState->Last = std::chrono::steady_clock::now();
}

namespace {

TDbxConnectionPtr Reach(const QString& ip, const QString& port, const QString& user, const QString& password,
                        const TUncTls& tls, const TDbxStop& Stop, QString* Refusal) {
    int portNumber = DbxDefaultPort;
    if (!port.isEmpty()) {
        bool ok = false;
        portNumber = port.toInt(&ok);
        if (!ok || portNumber <= 0 || portNumber > 65535) return {};
    }
    if (ip.isEmpty()) return {};
    TDbxConnectionPtr connection;
    try {
        connection = std::make_shared<TDbxConnection>(ip, portNumber, user, password, tls);
    } catch (const Exception& e) {
        if (Refusal) *Refusal = e.Message();
        return {};
    }
    if (!connection->WaitConnected(TDbxTimeouts::ConnectMs, Stop, Refusal)) return {};
    return connection;
}

} // namespace

TDbxConnectionPtr TDbxConnBuilder::Connect(const TDbxStop& Stop, QString* Refusal) const {
    return Reach(ip, port, UserID, Password, Tls, Stop, Refusal);
}

TDbxConnectionPtr TDbxConnBuilder::Build_DbxConnection(const QString& TaskName,
                                                       IProgressTaskCallback* pTaskCB) const {
    TProgressWorker worker;
    worker.TaskName = TaskName;
    worker.RuningTxt = QStringLiteral("连接中...");
    worker.pTaskCB = pTaskCB;
    const TDbxConnBuilder builder = *this;
    return worker.DoTimeconsumingFunc<TDbxConnectionPtr>([builder] { return builder.Connect(); }, nullptr);
}

TDbxConnectionPtr TCLDConnBuilder::ConnectServer(const TDbxStop& Stop, QString* Refusal) const {
    return Reach(ip, port, DbxBookTransportUser(), DbxBookTransportPassword(), Tls, Stop, Refusal);
}

TDbxConnectionPtr TCLDConnBuilder::ConnectInitDb(const QString& DbName, const TDbxStop& Stop,
                                                 QString* Refusal) const {
    TDbxConnectionPtr connection = ConnectServer(Stop, Refusal);
    if (!connection) return {};
    try {
        QString cause;
        if (TDbxSqlSVRProxy(connection).InitDb(AppName, DbName, &cause)) return connection;
        // A book the server has and does not serve: its reason, not the want of a book.
        if (Refusal && !cause.isEmpty())
            *Refusal = Format(u"帐套服务器 %s 上的帐套“%s”不能打开：%s。", {connection->Address(), DbName, cause});
    } catch (const EAbort&) {
        throw; // the user's stop ends the command silently
    } catch (const Exception&) {
        // Refused or lost: no connection, which the callers tell as a link not made (never as
        // a book the server lacks).
    }
    return {};
}

TDbxConnectionPtr TCLDConnBuilder::ConnectAccountBook(const QString& DbName, const TDbxStop& Stop,
                                                      QString* Refusal) const {
    TDbxConnectionPtr connection = ConnectInitDb(DbName, Stop, Refusal);
    if (!connection) return {};
    try {
        const auto type = TGUID::TryParse(TDbxSqlSVRProxy(connection).Query_AcountBookTypeIIDStr());
        if (type && *type != GUID_NULL) return connection;
    } catch (const EAbort&) {
        throw;
    } catch (const Exception&) {
        // As for InitDb: no connection.
    }
    return {};
}

TDbxConnectionPtr TCLDConnBuilder::ConnectSession(const QString& DbName, const QString& UserName,
                                                  QString& SessionID, const QString& PassWord,
                                                  const TDbxStop& Stop, bool* Refused,
                                                  const QString& OldFormPassWord, QString* Refusal,
                                                  TDbxLoginNotice* Notice) const {
    SessionID.clear();
    if (Refused) *Refused = false;
    TDbxConnectionPtr connection = ConnectAccountBook(DbName, Stop, Refusal);
    if (!connection) return {};
    try {
        TDbxLoginNotice notice;
        const bool opened =
            TDbxSqlSVRProxy(connection).TryOpenSqlProxy(UserName, PassWord, SessionID, OldFormPassWord, &notice);
        if (Notice) *Notice = notice;
        if (opened) return connection;
        if (Refused) *Refused = notice.RetryAfterMs == 0;
    } catch (const EAbort&) {
        throw;
    } catch (const Exception&) {
        // Lost: no session, and no refusal (Refused stays false), so the reconnect tries again.
    }
    SessionID.clear();
    return {};
}

} // namespace kv
