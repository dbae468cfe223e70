// Connections to an account-book server and the builders that make them.
#include "accountbook/velm.DbxConn.h"

#include "accountbook/velm.DbxSqlSVR.Proxy.h"
#include "accountbook/velm.DbxWire.h"
#include "core/Guid.h"
#include "core/velm.ProgressWorker.h"

#include <grpcpp/grpcpp.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kv {

std::atomic<int> TDbxTimeouts::ConnectMs{45000};
std::atomic<int> TDbxTimeouts::SilenceMs{180000};

namespace {

std::chrono::system_clock::time_point After(int ms) {
    return std::chrono::system_clock::now() + std::chrono::milliseconds(ms);
}

} // namespace

TDbxConnection::TDbxConnection(const QString& Host, int Port, const QString& UserID, const QString& Password)
    : Host(Host), Port(Port), UserID(UserID), Password(Password) {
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
    const std::string target = ToUtf8(Host) + ":" + std::to_string(Port);
    FChannel = grpc::CreateCustomChannel(target, grpc::InsecureChannelCredentials(), args);
}

TDbxConnection::~TDbxConnection() = default;

std::shared_ptr<grpc::Channel> TDbxConnection::Channel() const {
    return FChannel;
}

bool TDbxConnection::WaitConnected(int TimeoutMs, const std::function<bool()>& Stop) const {
    const auto deadline = After(TimeoutMs);
    grpc_connectivity_state state = FChannel->GetState(true);
    while (state != GRPC_CHANNEL_READY) {
        if (Stop && Stop()) return false;
        if (std::chrono::system_clock::now() >= deadline) return false;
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
                        const TDbxStop& Stop) {
    int portNumber = DbxDefaultPort;
    if (!port.isEmpty()) {
        bool ok = false;
        portNumber = port.toInt(&ok);
        if (!ok || portNumber <= 0 || portNumber > 65535) return {};
    }
    if (ip.isEmpty()) return {};
    auto connection = std::make_shared<TDbxConnection>(ip, portNumber, user, password);
    if (!connection->WaitConnected(TDbxTimeouts::ConnectMs, Stop)) return {};
    return connection;
}

} // namespace

TDbxConnectionPtr TDbxConnBuilder::Connect(const TDbxStop& Stop) const {
    return Reach(ip, port, UserID, Password, Stop);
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

TDbxConnectionPtr TCLDConnBuilder::ConnectServer(const TDbxStop& Stop) const {
    return Reach(ip, port, DbxBookTransportUser(), DbxBookTransportPassword(), Stop);
}

TDbxConnectionPtr TCLDConnBuilder::ConnectInitDb(const QString& DbName, const TDbxStop& Stop) const {
    TDbxConnectionPtr connection = ConnectServer(Stop);
    if (!connection) return {};
    try {
        if (TDbxSqlSVRProxy(connection).InitDb(AppName, DbName)) return connection;
    } catch (const Exception&) {
        // refused or lost: no connection
    }
    return {};
}

TDbxConnectionPtr TCLDConnBuilder::ConnectAccountBook(const QString& DbName, const TDbxStop& Stop) const {
    TDbxConnectionPtr connection = ConnectInitDb(DbName, Stop);
    if (!connection) return {};
    try {
        const auto type = TGUID::TryParse(TDbxSqlSVRProxy(connection).Query_AcountBookTypeIIDStr());
        if (type && *type != GUID_NULL) return connection;
    } catch (const Exception&) {
    }
    return {};
}

TDbxConnectionPtr TCLDConnBuilder::ConnectSession(const QString& DbName, const QString& UserName,
                                                  QString& SessionID, const QString& PassWord,
                                                  const TDbxStop& Stop, bool* Refused,
                                                  const QString& OldFormPassWord) const {
    SessionID.clear();
    if (Refused) *Refused = false;
    TDbxConnectionPtr connection = ConnectAccountBook(DbName, Stop);
    if (!connection) return {};
    try {
        if (TDbxSqlSVRProxy(connection).TryOpenSqlProxy(UserName, PassWord, SessionID, OldFormPassWord))
            return connection;
        if (Refused) *Refused = true;
    } catch (const Exception&) {
    }
    SessionID.clear();
    return {};
}

} // namespace kv
