// zezer-bookd's services.
#include "bookserver/Bookd.Server.h"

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

constexpr int HResultFail = int(E_FAIL);
// Rows sent in one message of a query.
constexpr int RowsPerBlock = 256;

void Log(const QString& text) {
    std::fprintf(stderr, "zezer-bookd: %s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

// A value that a program sent, as a message quotes it: its first few dozen characters, so that
// no program fills the log with a name of megabytes.
QString Quoted(const QString& value) {
    return QLatin1Char('"') + CutForMessage(value) + QLatin1Char('"');
}

// A failure's text and its statement apart (the statement empty when the text names none).
std::pair<QString, QString> SplitStatement(const QString& text) {
    const QString sql = QStringLiteral("\nSQL: ");
    const qsizetype at = text.indexOf(sql);
    if (at < 0) return {text, QString()};
    return {text.left(at), text.mid(at + sql.size())};
}

// A failure as the log keeps it: its statement (a program's text, often) cut as Quoted cuts it;
// a status answers the program with the whole.
void LogFailure(const Exception& e) {
    const auto [reason, sql] = SplitStatement(e.Message());
    Log(sql.isEmpty() ? reason : reason + QStringLiteral(" (SQL: %1)").arg(Quoted(sql)));
}

// The cause of a failure that is no Exception (an allocation's, the standard library's, any
// other), logged: called inside a catch (...), where it tells the failure under way. A handler
// that let one escape would answer gRPC's "Unexpected error in RPC handling" and log nothing.
QString UnexpectedFailureText() {
    QString cause, words;
    try {
        throw;
    } catch (const std::bad_alloc& e) {
        cause = QStringLiteral("服务器内存不足，本次调用未能完成");
        words = QString::fromLocal8Bit(e.what());
    } catch (const std::exception& e) {
        cause = QStringLiteral("服务器内部错误，本次调用未能完成");
        words = QString::fromLocal8Bit(e.what());
    } catch (...) {
        cause = QStringLiteral("服务器内部错误，本次调用未能完成");
        words = QStringLiteral("an exception of an unknown type");
    }
    Log(QStringLiteral("a call failed: %1").arg(words));
    return QStringLiteral("%1（%2）").arg(cause, words);
}

// A failure as the cause of a failed result: its text, the statement cut as Quoted cuts it.
QString CauseText(const QString& text) {
    const auto [reason, sql] = SplitStatement(text);
    return sql.isEmpty() ? reason : reason + QStringLiteral("\nSQL: ") + CutForMessage(sql);
}

// The bytes of the files in a folder and its subfolders.
int64_t FolderBytes(const QString& folder) {
    int64_t bytes = 0;
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
         it.hasNext();) {
        it.next();
        bytes += it.fileInfo().size();
    }
    return bytes;
}

QString MetadataText(const grpc::ServerContext& context, const char* key) {
    const auto& metadata = context.client_metadata();
    const auto found = metadata.find(key);
    if (found == metadata.end()) return {};
    return QString::fromUtf8(found->second.data(), qsizetype(found->second.size()));
}

// The failure of a call whose SQLite ran out of memory: the call's budget or the server's
// ceiling refused it (TSqliteMemory), or the system did.
grpc::Status MemoryFailure(const Exception& e) {
    const auto megabytes = [](int64_t bytes) { return QString::number(bytes >> 20); };
    const TSqliteCall* call = TSqliteCall::Current();
    const TSqliteCall::TRefusal refusal = call ? call->Refusal() : TSqliteCall::TRefusal::None;
    QString cause;
    if (refusal == TSqliteCall::TRefusal::Budget)
        cause = QStringLiteral("语句所需的内存超过服务器允许每次调用使用的%1 MB，已被服务器中止，所做的修改都已撤销")
                    .arg(megabytes(call->Budget()));
    else if (refusal == TSqliteCall::TRefusal::Ceiling)
        cause = QStringLiteral("服务器的内存将达到其上限%1 MB，用去超过%2 MB的语句已被服务器中止，所做的修改都已撤销，"
                               "请稍后再试")
                    .arg(megabytes(TSqliteMemory::Ceiling), megabytes(TSqliteMemory::SmallShare));
    else
        cause = QStringLiteral("服务器的内存不足，语句已中止，所做的修改都已撤销");
    LogFailure(e);
    return grpc::Status(DbxSqlErrorStatus, ToUtf8(cause));
}

grpc::Status SqlFailure(const ESqlError& e) {
    if (TSqliteDb::IsOutOfMemory(e.SqliteCode())) return MemoryFailure(e);
    if (TSqliteDb::IsTooManyTokens(e.SqliteCode()))
        return grpc::Status(DbxSqlErrorStatus,
                            ToUtf8(QStringLiteral("语句的词数超过服务器允许的%1个，未执行（%2）")
                                       .arg(TSqliteDb::GuardedStatementTokens)
                                       .arg(e.Message())));
    if (TSqliteDb::IsTooBig(e.SqliteCode()))
        return grpc::Status(DbxSqlErrorStatus,
                            ToUtf8(QStringLiteral("语句或它的值超过服务器允许的长度（%1 MB），未执行（%2）")
                                       .arg(SessionValueBytes / (1024 * 1024))
                                       .arg(e.Message())));
    return grpc::Status(DbxSqlErrorStatus, ToUtf8(e.Message()));
}

grpc::Status FileFailure(const Exception& e) {
    LogFailure(e);
    return grpc::Status(grpc::StatusCode::INTERNAL, ToUtf8(e.Message()));
}

void SetHead(dbx::DownloadPart& part, int result, int64_t size) {
    part.mutable_head()->set_result(result);
    part.mutable_head()->set_filesize(int32_t(size));
}

using TClock = std::chrono::steady_clock;

// Seconds of a duration, as a log line or a message says them.
double Seconds(TClock::duration span) {
    return double(std::chrono::duration_cast<std::chrono::milliseconds>(span).count()) / 1000;
}

// Ends the calls that wait too long on their programs: each step of a call's stream (a write of
// rows, of a file's part or of an upload's answer, a read of an upload's head, part or answer)
// runs with a time by which it must be done, and one still under way then has its call
// cancelled, so a program that stops reading or sending holds no cursor, read snapshot,
// download turn, copy or share of the attachments' total beyond it. Only a step's own wait
// counts; the call's work between its steps never does. Another call may end a watched call
// too (the first download in line ends the one that got its copy first): a step under way is
// cancelled at once, and no later one runs.
// Invariants:
//  1. A call's context is cancelled only while one of its steps runs, once its time passed or
//     the call was ended.
//  2. Once a step has returned, the watch no longer touches the call's context; once the call's
//     TCall is gone, nothing of it is kept.
class TStreamWatch {
public:
    explicit TStreamWatch(std::chrono::milliseconds Bound)
        : FBound(Bound), FStalled(QStringLiteral("its program took nothing of it for %1 s").arg(Seconds(Bound))),
          FThread([this] { Run(); }) {}
    ~TStreamWatch() {
        {
            std::lock_guard lock(FLock);
            FStop = true;
        }
        FChanged.notify_all();
        FThread.join();
    }
    TStreamWatch(const TStreamWatch&) = delete;
    TStreamWatch& operator=(const TStreamWatch&) = delete;

    // The longest wait of a step that a program may cause.
    TClock::duration Bound() const { return FBound; }
    // Why a write cut at the bound ended its call.
    const QString& Stalled() const { return FStalled; }

    // One call under the watch, for as long as it lives.
    class TCall {
    public:
        TCall(TStreamWatch& Watch, grpc::ServerContext& Context) : FWatch(Watch), FId(Watch.Add(Context)) {}
        ~TCall() { FWatch.Remove(FId); }
        TCall(const TCall&) = delete;
        TCall& operator=(const TCall&) = delete;

        uint64_t Id() const { return FId; }
        // Runs Step (a write or a read of the call's stream), which is to be done by Due (Why
        // says in the server's log why a step cut then ended the call); false when it failed,
        // was cut (the call is then cancelled), or the call was ended.
        template <class F> bool Step(TClock::time_point Due, const QString& Why, F&& Act) {
            if (!FWatch.Begin(FId, Due, Why)) return false;
            const bool done = Act();
            return FWatch.Finish(FId) && done;
        }
        // Writes Message within the watch's bound.
        template <class TWriter, class TMessage> bool Write(TWriter& Writer, const TMessage& Message) {
            return Step(TClock::now() + FWatch.FBound, FWatch.FStalled, [&] { return Writer.Write(Message); });
        }
        // Why another call ended this one, for its program; empty while it was not ended so.
        QString Cause() const {
            std::lock_guard lock(FWatch.FLock);
            return FWatch.FCalls.at(FId).Cause;
        }

    private:
        TStreamWatch& FWatch;
        const uint64_t FId;
    };

    // Ends the call of Id for Cause (said to its program when the call can still answer); false
    // when the call has gone.
    bool End(uint64_t Id, const QString& Cause) {
        std::lock_guard lock(FLock);
        const auto found = FCalls.find(Id);
        if (found == FCalls.end()) return false;
        TEntry& call = found->second;
        if (call.Ended) return true;
        call.Cause = Cause;
        Cut(Id, call);
        return true;
    }

private:
    struct TEntry {
        grpc::ServerContext* Context = nullptr;
        bool Ended = false;
        bool Stepping = false;
        TClock::time_point Due;    // of the step under way
        const QString* Why = nullptr; // of the step under way
        QString Cause;
    };

    uint64_t Add(grpc::ServerContext& context) {
        std::lock_guard lock(FLock);
        TEntry call;
        call.Context = &context;
        FCalls.emplace(++FLast, std::move(call));
        return FLast;
    }
    void Remove(uint64_t id) {
        std::lock_guard lock(FLock);
        FCalls.erase(id);
    }
    bool Begin(uint64_t id, TClock::time_point due, const QString& why) {
        std::lock_guard lock(FLock);
        TEntry& call = FCalls.at(id);
        if (call.Ended) return false;
        call.Stepping = true;
        call.Due = due;
        call.Why = &why;
        const bool first = FDue.empty() || due < FDue.begin()->first;
        FDue.emplace(due, id);
        if (first) FChanged.notify_one();
        return true;
    }
    bool Finish(uint64_t id) {
        std::lock_guard lock(FLock);
        TEntry& call = FCalls.at(id);
        if (call.Stepping) {
            FDue.erase({call.Due, id});
            call.Stepping = false;
        }
        return !call.Ended;
    }
    // Under FLock: the call ends; its step under way, if any, is cancelled.
    void Cut(uint64_t id, TEntry& call) {
        call.Ended = true;
        if (!call.Stepping) return;
        FDue.erase({call.Due, id});
        call.Stepping = false;
        call.Context->TryCancel();
    }
    void Run() {
        std::unique_lock lock(FLock);
        while (!FStop) {
            if (FDue.empty()) {
                FChanged.wait(lock);
                continue;
            }
            const auto [due, id] = *FDue.begin();
            if (TClock::now() < due) {
                FChanged.wait_until(lock, due);
                continue;
            }
            TEntry& call = FCalls.at(id);
            Log(QStringLiteral("a call from %1 was ended: %2").arg(PeerAddress(FromUtf8(call.Context->peer())), *call.Why));
            Cut(id, call);
        }
    }

    const TClock::duration FBound;
    const QString FStalled; // why a write cut at the bound ended its call
    mutable std::mutex FLock;
    std::condition_variable FChanged;
    bool FStop = false;
    uint64_t FLast = 0;
    std::map<uint64_t, TEntry> FCalls;                        // under FLock, by id
    std::set<std::pair<TClock::time_point, uint64_t>> FDue;   // under FLock: the steps under way, first due first
    std::thread FThread;                                      // last: it runs on the members above
};

// The parts of a download, each written under the watch.
struct TPartWriter {
    TStreamWatch::TCall& Call;
    grpc::ServerWriter<dbx::DownloadPart>& Writer;

    bool operator()(const dbx::DownloadPart& part) const { return Call.Write(Writer, part); }
};

// Sends the head and the bytes of a file; false when the program went away or stopped reading.
bool SendFile(const QString& fileName, const TPartWriter& write) {
    QFile file(fileName);
    dbx::DownloadPart part;
    if (!file.open(QIODevice::ReadOnly) || file.size() > std::numeric_limits<int32_t>::max()) {
        SetHead(part, HResultFail, 0);
        return write(part);
    }
    SetHead(part, 0, file.size());
    if (!write(part)) return false;
    while (!file.atEnd()) {
        const QByteArray bytes = file.read(DbxChunkSize);
        if (bytes.isEmpty()) break;
        part.Clear();
        part.set_data(bytes.toStdString());
        if (!write(part)) return false;
    }
    return true;
}

// The server pings a quiet connection and ends its calls when no answer comes, so that a program
// that vanished (its machine off, its network gone) holds no call, thread or statement long.
void EndCallsOfVanishedPrograms(grpc::ServerBuilder& builder) {
    builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_TIME_MS, 60 * 1000);
    builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_TIMEOUT_MS, 20 * 1000);
    builder.AddChannelArgument(GRPC_ARG_KEEPALIVE_PERMIT_WITHOUT_CALLS, 1);
    builder.AddChannelArgument(GRPC_ARG_HTTP2_MAX_PINGS_WITHOUT_DATA, 0);
}

// The answer of a download that does not send a file, with the cause of a failed result.
grpc::Status SendResult(int result, const TPartWriter& write, const QString& cause = {}) {
    dbx::DownloadPart part;
    SetHead(part, result, 0);
    part.mutable_head()->set_cause(ToUtf8(cause));
    write(part);
    return grpc::Status::OK;
}

// Why a file name is refused, said to the program.
QString UnsafeNameText(const QString& name) {
    return QStringLiteral("文件名%1不可用：服务器只收发其文件夹中的文件").arg(Quoted(name));
}

// Sessions by id, each of an owner, in the order of their last calls: a login, a call and the
// end of idle sessions touch only the sessions concerned, never all of them.
// Invariants:
//  1. FOrder holds every session, the one idle longest first; FOwners holds each owner's
//     sessions in the same order; FById finds each.
//  2. After Add, no more than the caps are held; the sessions that went were idle longest
//     (of the owner, at the owner's cap).
template <class TValue> class TSessionTable {
public:
    struct TEntry {
        QString Id;
        QString Owner;
        TValue Value;
        TClock::time_point LastCall;
        typename std::list<typename std::list<TEntry>::iterator>::iterator OwnerAt;
    };

    TSessionTable(int Cap, int OwnerCap) : FCap(Cap), FOwnerCap(OwnerCap) {}

    // A new session; the sessions idle beyond Idle end first, then those over a cap.
    void Add(const QString& Id, const QString& Owner, TValue Value, TClock::time_point Now, TClock::duration Idle) {
        while (!FOrder.empty() && Now - FOrder.front().LastCall > Idle)
            Erase(FOrder.begin());
        if (const auto owned = FOwners.find(Owner); owned != FOwners.end() && int(owned->second.size()) >= FOwnerCap)
            Erase(owned->second.front());
        if (int(FOrder.size()) >= FCap) Erase(FOrder.begin());
        FOrder.push_back({Id, Owner, std::move(Value), Now, {}});
        const auto at = std::prev(FOrder.end());
        auto& owned = FOwners[Owner];
        at->OwnerAt = owned.insert(owned.end(), at);
        FById.emplace(Id, at);
    }
    // The session of an id, its call now; null when there is none or it was idle beyond Idle
    // (it then ends).
    TValue* Call(const QString& Id, TClock::time_point Now, TClock::duration Idle) {
        const auto found = FById.find(Id);
        if (found == FById.end()) return nullptr;
        const auto at = found->second;
        if (Now - at->LastCall > Idle) {
            Erase(at);
            return nullptr;
        }
        at->LastCall = Now;
        FOrder.splice(FOrder.end(), FOrder, at);
        auto& owned = FOwners[at->Owner];
        owned.splice(owned.end(), owned, at->OwnerAt);
        return &at->Value;
    }
    // The session of an id as it is, without a call; null when there is none.
    TValue* Find(const QString& Id) {
        const auto found = FById.find(Id);
        return found == FById.end() ? nullptr : &found->second->Value;
    }
    void Remove(const QString& Id) {
        if (const auto found = FById.find(Id); found != FById.end()) Erase(found->second);
    }
    // Fn(value) for each session of the owner.
    template <class F> void ForOwner(const QString& Owner, F&& Fn) {
        if (const auto owned = FOwners.find(Owner); owned != FOwners.end())
            for (const auto at : owned->second)
                Fn(at->Value);
    }

private:
    void Erase(typename std::list<TEntry>::iterator At) {
        const auto owned = FOwners.find(At->Owner);
        owned->second.erase(At->OwnerAt);
        if (owned->second.empty()) FOwners.erase(owned);
        FById.erase(At->Id);
        FOrder.erase(At);
    }

    const int FCap;
    const int FOwnerCap;
    std::list<TEntry> FOrder;
    std::map<QString, std::list<typename std::list<TEntry>::iterator>> FOwners;
    std::map<QString, typename std::list<TEntry>::iterator> FById;
};

} // namespace

struct TBookServer::TImpl {
    struct TSession {
        std::shared_ptr<TServedBook> Book;
        TServedUser User;
        uint64_t UsersGeneration = 0; // of the book when User was read
    };
    // A download of a book: its user (OwnerOf) and its call under the watch.
    struct TDownload {
        QString Owner;
        uint64_t Call = 0;
        TClock::time_point Since; // when it came, or got its copy
        bool Ended = false;       // by the first in line
    };
    // What the transfers of one book share.
    struct TTransfers {
        std::mutex TurnLock;
        std::condition_variable TurnChanged;
        std::list<TDownload> Sending; // under TurnLock: the downloads that have a copy, the first first
        std::list<TDownload> Line;    // under TurnLock: those that wait for a copy, first come first
        std::mutex AnnexLock;
        int64_t UploadsUnderWay = 0;         // the bytes their heads announced, under AnnexLock
        std::map<TGUID, int> UploadsOfUsers; // under AnnexLock, of those users that have one under way
    };

    TBookServerOptions Options;
    std::shared_ptr<grpc::Service> BookService;
    std::shared_ptr<grpc::Service> FileService;
    std::unique_ptr<grpc::Server> Server;
    int Port = 0;

    QString TempFolder; // ServerTempFolder of the book folder
    std::mutex BooksLock;
    std::map<QString, std::shared_ptr<TServedBook>> Books;
    std::map<QString, QString> Refused; // under BooksLock: the last refusal logged of each file not served
    std::mutex TransfersLock;
    std::map<QString, std::shared_ptr<TTransfers>> Transfers; // by the book's file name
    std::mutex SessionsLock;
    // Book sessions of each user of a book; file sessions of the one transport account.
    TSessionTable<TSession> Sessions{Options.MaxSessions, Options.MaxUserSessions};
    TSessionTable<bool> FileSessions{Options.MaxSessions, Options.MaxSessions};
    TLoginLimit Logins{Options.LoginLimit};
    TStreamWatch Watch{std::chrono::milliseconds(Options.StallMs > 0 ? Options.StallMs : Options.StatementMs)};

    explicit TImpl(const TBookServerOptions& options) : Options(options) {}

    // The book of a name, opened on first use (Start opens those of the folder); null when the
    // name is refused, there is no such file or the server does not serve it (Cause then says
    // why in Chinese, and the log names the file and why, once for each new reason).
    std::shared_ptr<TServedBook> BookOf(const QString& dbName, QString* Cause = nullptr) {
        if (!IsSafeFileName(dbName)) return {};
        const QString fileName = QDir(Options.BookFolder).filePath(dbName + QStringLiteral(".wdb"));
        std::lock_guard lock(BooksLock);
        auto found = Books.find(fileName);
        if (found != Books.end()) return found->second;
        if (!QFileInfo::exists(fileName)) return {};
        QString why, cause;
        try {
            auto book = std::make_shared<TServedBook>(fileName);
            Books.emplace(fileName, book);
            Refused.erase(fileName);
            return book;
        } catch (const EBookNotServed& e) {
            why = e.Message();
            cause = e.Cause();
        } catch (const Exception& e) {
            why = QStringLiteral("%1 is not served: %2").arg(fileName, e.Message());
            cause = QStringLiteral("服务器未能打开该帐套文件");
        }
        if (std::exchange(Refused[fileName], why) != why) Log(why);
        if (Cause) *Cause = cause;
        return {};
    }

    // Opens every book of the folder ("<name>.wdb"), naming in the log each that is not served.
    void OpenBooks() {
        const QDir folder(Options.BookFolder, QStringLiteral("*.wdb"), QDir::Name,
                          QDir::Files | QDir::Hidden | QDir::System | QDir::CaseSensitive);
        for (const QString& name : folder.entryList()) {
            if (QFileInfo::exists(folder.filePath(name)))
                BookOf(name.chopped(4));
            else
                Log(QStringLiteral("%1 is not served: it is a link to no file").arg(folder.filePath(name)));
        }
    }

    std::shared_ptr<TTransfers> TransfersOf(const TServedBook& book) {
        std::lock_guard lock(TransfersLock);
        auto& transfers = Transfers[book.FileName()];
        if (!transfers) transfers = std::make_shared<TTransfers>();
        return transfers;
    }

    // Checkpoints the book and truncates its write-ahead log when it is beyond
    // ServedJournalLimitBytes. Skipped while another writer holds the book (its call does it at
    // its end). It does not wait for readers still in the log: the checkpoint then copies what
    // it can, journal_size_limit cuts the log back at the next write, and the next call tries
    // again.
    void KeepJournalSmall(TServedBook& book) {
        if (QFileInfo(book.FileName() + QStringLiteral("-wal")).size() <= ServedJournalLimitBytes) return;
        std::unique_lock writer(book.WriteLock(), std::try_to_lock);
        if (!writer.owns_lock()) return;
        try {
            TServedBook::TLease lease(book);
            TSqliteDb& db = lease.Db();
            try {
                db.ExecuteSqliteScript(QStringLiteral("PRAGMA busy_timeout=0; PRAGMA wal_checkpoint(TRUNCATE)"));
            } catch (const Exception& e) {
                LogFailure(e);
            }
            try {
                db.ExecuteSqliteScript(QStringLiteral("PRAGMA busy_timeout=%1").arg(TSqliteDb::BusyTimeoutMs));
            } catch (const Exception& e) {
                // A connection that would not wait for the others goes.
                lease.Drop();
                LogFailure(e);
            }
        } catch (const Exception& e) {
            LogFailure(e);
        }
    }

    TClock::duration IdleTime() const { return std::chrono::milliseconds(Options.SessionIdleMs); }

    // The key of a user's sessions: his book and his GUID.
    static QString OwnerOf(const TServedBook& book, const TGUID& userIID) {
        return book.FileName() + QLatin1Char('|') + userIID.ToString();
    }

    QString NewSession(TSession session) {
        const QString id = CreateRandomGUID().ToString();
        const QString owner = OwnerOf(*session.Book, session.User.IID);
        std::lock_guard lock(SessionsLock);
        Sessions.Add(id, owner, std::move(session), TClock::now(), IdleTime());
        return id;
    }

    QString NewFileSession() {
        const QString id = CreateRandomGUID().ToString();
        std::lock_guard lock(SessionsLock);
        FileSessions.Add(id, QString(), true, TClock::now(), IdleTime());
        return id;
    }

    bool FileSession(const std::string& id) {
        std::lock_guard lock(SessionsLock);
        return FileSessions.Call(FromUtf8(id), TClock::now(), IdleTime()) != nullptr;
    }

    void EndSession(const std::string& id) {
        std::lock_guard lock(SessionsLock);
        Sessions.Remove(FromUtf8(id));
    }

    // The session of an id as it stands at this call: nullopt when it is unknown, idle too
    // long, or its user is disabled, deleted or has another password (the session then ends).
    // Raises what the book raises while the user is read again.
    std::optional<TSession> SessionOf(const std::string& wireId) {
        const QString id = FromUtf8(wireId);
        TSession session;
        {
            std::lock_guard lock(SessionsLock);
            const TSession* found = Sessions.Call(id, TClock::now(), IdleTime());
            if (!found) return std::nullopt;
            session = *found;
        }
        const uint64_t generation = session.Book->UsersGeneration();
        if (generation == session.UsersGeneration) return session;
        const std::optional<TServedUser> user = session.Book->User(session.User.IID);
        const bool valid = user && user->Enabled && user->Digest.compare(session.User.Digest, Qt::CaseInsensitive) == 0;
        std::lock_guard lock(SessionsLock);
        TSession* found = Sessions.Find(id);
        if (!found) return std::nullopt;
        if (!valid) {
            Sessions.Remove(id);
            return std::nullopt;
        }
        found->User = *user;
        found->UsersGeneration = generation;
        return *found;
    }
};

namespace {

using TImpl = TBookServer::TImpl;

grpc::Status NoSession() {
    return grpc::Status(DbxNoSessionStatus, "unknown or ended session");
}

// The account-book service.
class TBookService final : public dbx::TDbxSqlSVR::Service {
public:
    explicit TBookService(TImpl& server) : S(server) {}

    grpc::Status Query_AcountBookTypeIIDStr(grpc::ServerContext* c, const dbx::Empty*, dbx::TextReply* r) override {
        return DbValueText(c, AccountBookTypeRowIID, "IIDValue", r);
    }
    grpc::Status Query_AcountBookIIDStr(grpc::ServerContext* c, const dbx::Empty*, dbx::TextReply* r) override {
        return DbValueText(c, AccountBookIdentityRowIID, "IIDValue", r);
    }
    grpc::Status Query_AcountBook_Name(grpc::ServerContext* c, const dbx::Empty*, dbx::TextReply* r) override {
        return DbValueText(c, AccountBookIdentityRowIID, "StrValue", r);
    }
    grpc::Status Query_AcountBook_Versioin(grpc::ServerContext* c, const dbx::Empty*, dbx::TextReply* r) override {
        return DbValueText(c, AccountBookVersionRowIID, "StrValue", r);
    }
    grpc::Status Query_AcountBook_Infomatioin(grpc::ServerContext* c, const dbx::Empty*,
                                              dbx::TextReply* r) override {
        std::shared_ptr<TServedBook> book;
        if (auto refused = BookOfCall(c, book); !refused.ok()) return refused;
        r->set_result(ToUtf8(QFileInfo(book->FileName()).fileName()));
        return grpc::Status::OK;
    }
    grpc::Status Query_AcountBook_UserList(grpc::ServerContext* c, const dbx::Empty*,
                                           dbx::ValuesReply* r) override {
        std::shared_ptr<TServedBook> book;
        if (auto refused = BookOfCall(c, book); !refused.ok()) return refused;
        return Guarded(*book, [&](TSqliteDb& db) {
            // The users the login lets in: its rule stands over the list.
            TSqliteCursor cursor = db.Query(
                QStringLiteral("select UserName From main.Audit Where %1 order by UserName asc;")
                    .arg(UserStatusSql(TUserStatus::Enabled)));
            while (cursor.Next())
                ToWire(Variant(cursor.Value(0).ToString()), r->add_result());
            return grpc::Status::OK;
        });
    }

    grpc::Status InitDb(grpc::ServerContext* c, const dbx::InitDbRequest* q, dbx::BoolReply* r) override {
        if (auto refused = CheckAccount(c); !refused.ok()) return refused;
        if (q->appname().empty()) return grpc::Status::OK;
        QString cause;
        r->set_result(S.BookOf(FromUtf8(q->dbname()), &cause) != nullptr);
        r->set_cause(ToUtf8(cause));
        return grpc::Status::OK;
    }

    grpc::Status TryOpenSqlProxy(grpc::ServerContext* c, const dbx::OpenSessionRequest* q,
                                 dbx::OpenSessionReply* r) override {
        std::shared_ptr<TServedBook> book;
        if (auto refused = BookOfCall(c, book); !refused.ok()) return refused;
        const QString userName = FromUtf8(q->username());
        const QString address = PeerAddress(FromUtf8(c->peer()));
        const auto wait = [&](std::chrono::milliseconds left) {
            r->set_result(false);
            r->set_retryafterms(int32_t(left.count()));
            return grpc::Status::OK;
        };
        if (const auto left = S.Logins.WaitFor(book->FileName(), userName, address); left.count() > 0) return wait(left);
        // Read first: a change of the users while the login runs is checked at the next call.
        const uint64_t generation = book->UsersGeneration();
        std::optional<TServedUser> user;
        bool oldForm = false;
        bool known = false;
        try {
            user = book->LogIn(userName, FromUtf8(q->password()), FromUtf8(q->oldformpassword()), oldForm, known);
        } catch (const ELoginRefused& e) {
            // The password proved right: no failed guess. The reason is told only where the
            // login's outcome may be told, so a login that came before its wait learns nothing.
            if (const auto left = S.Logins.Settle(book->FileName(), userName, address, TLoginOutcome::Succeeded);
                left.count() > 0)
                return wait(left);
            r->set_result(false);
            r->set_cause(ToUtf8(e.Message()));
            return grpc::Status::OK;
        } catch (const Exception& e) {
            // The book's failure is no failed guess. Its text (the file's path, SQLite's words)
            // stays in the log: the caller is nobody yet.
            Log(e.Message());
            r->set_result(false);
            r->set_cause(ToUtf8(QStringLiteral("服务器未能读取帐套的用户，请系统管理员查看服务器的日志")));
            return grpc::Status::OK;
        } catch (...) {
            r->set_result(false);
            r->set_cause(ToUtf8(UnexpectedFailureText()));
            return grpc::Status::OK;
        }
        // Logins that came at once were all let in above: the one step that counts the outcome
        // decides whether it stands.
        const TLoginOutcome outcome =
            user ? TLoginOutcome::Succeeded : known ? TLoginOutcome::Failed : TLoginOutcome::UnknownName;
        if (const auto left = S.Logins.Settle(book->FileName(), userName, address, outcome); left.count() > 0)
            return wait(left);
        if (user) {
            r->set_sessioniidstr(ToUtf8(S.NewSession({book, *user, generation})));
            r->set_oldformpassword(oldForm);
            r->set_maxuploadbytes(S.Options.MaxUploadBytes);
        }
        r->set_result(bool(user));
        return grpc::Status::OK;
    }

    grpc::Status Query_SessionUserIID(grpc::ServerContext* c, const dbx::SessionRequest* q,
                                      dbx::TextReply* r) override {
        TImpl::TSession session;
        if (auto refused = SessionOf(c, q->sessioniidstr(), session); !refused.ok()) return refused;
        r->set_result(ToUtf8(session.User.IID.ToString()));
        return grpc::Status::OK;
    }

    grpc::Status ChangePassword(grpc::ServerContext* c, const dbx::ChangePasswordRequest* q,
                                dbx::ResultReply* r) override {
        TImpl::TSession session;
        if (auto refused = SessionOf(c, q->sessioniidstr(), session); !refused.ok()) return refused;
        try {
            const QString digest = FromUtf8(q->newpassword());
            // A digest out of the program's form is a refusal, not the book's failure.
            if (!IsDigestForm(digest)) {
                r->set_result(HResultFail);
                r->set_cause(ToUtf8(UserTableColumnRule(QStringLiteral("MD5PassWrd"))));
                return grpc::Status::OK;
            }
            const bool changed = session.Book->ChangePassword(session.User.IID, FromUtf8(q->oldpassword()),
                                                              FromUtf8(q->oldformoldpassword()), digest);
            if (changed) {
                // This session goes on; the user's other sessions end at their next call.
                std::lock_guard lock(S.SessionsLock);
                if (TImpl::TSession* found = S.Sessions.Find(FromUtf8(q->sessioniidstr())))
                    found->User.Digest = digest;
            }
            session.Book->UsersChanged();
            r->set_result(changed ? 0 : 1);
        } catch (const Exception& e) {
            LogFailure(e);
            r->set_result(HResultFail);
            // Without the statement: it holds the digests.
            r->set_cause(ToUtf8(SplitStatement(e.Message()).first));
        } catch (...) {
            r->set_result(HResultFail);
            r->set_cause(ToUtf8(UnexpectedFailureText()));
        }
        return grpc::Status::OK;
    }

    grpc::Status CloseSession(grpc::ServerContext* c, const dbx::SessionRequest* q, dbx::ResultReply* r) override {
        if (auto refused = CheckAccount(c); !refused.ok()) return refused;
        S.EndSession(q->sessioniidstr());
        r->set_result(0);
        return grpc::Status::OK;
    }

    grpc::Status Noop(grpc::ServerContext* c, const dbx::SessionRequest* q, dbx::ResultReply* r) override {
        TImpl::TSession session;
        if (auto refused = SessionOf(c, q->sessioniidstr(), session); !refused.ok()) return refused;
        r->set_result(0);
        return grpc::Status::OK;
    }

    grpc::Status ExecuteBatchSql(grpc::ServerContext* c, const dbx::SqlRequest* q, dbx::ResultReply* r) override {
        return SessionSql(c, q->sessioniidstr(), [&](TSqliteDb& db, TSessionGuard& guard) {
            try {
                r->set_result(db.ExecuteBatch(FromUtf8(q->sqlstr())) == 0 ? 1 : 0);
            } catch (const ESqlError& e) {
                if (Reported(c, guard, e)) throw;
                r->set_result(HResultFail);
                r->set_cause(ToUtf8(CauseText(e.Message())));
            }
        });
    }

    grpc::Status ExecuteEffectSql(grpc::ServerContext* c, const dbx::EffectRequest* q,
                                  dbx::EffectReply* r) override {
        return SessionSql(c, q->sessioniidstr(), [&](TSqliteDb& db, TSessionGuard& guard) {
            r->set_recordsaffected(q->recordsaffected());
            try {
                r->set_recordsaffected(int32_t(db.ExecuteEffect(FromUtf8(q->sqlstr()))));
                r->set_result(0);
            } catch (const ESqlError& e) {
                if (Reported(c, guard, e)) throw;
                r->set_result(HResultFail);
                r->set_cause(ToUtf8(CauseText(e.Message())));
            }
        });
    }

    grpc::Status ExecuteOneValueSql(grpc::ServerContext* c, const dbx::SqlRequest* q,
                                    dbx::OneValueReply* r) override {
        return SessionSql(c, q->sessioniidstr(), [&](TSqliteDb& db, TSessionGuard&) {
            ToWire(db.OneValue(FromUtf8(q->sqlstr())), r->mutable_result());
        });
    }

    grpc::Status ExecuteValueSql(grpc::ServerContext* c, const dbx::SqlRequest* q,
                                 dbx::ValueSqlReply* r) override {
        const grpc::Status status = SessionSql(c, q->sessioniidstr(), [&](TSqliteDb& db, TSessionGuard&) {
            QList<Variant> row;
            const bool found = db.FirstRow(FromUtf8(q->sqlstr()), row);
            ToWire(found && !row.isEmpty() ? row.front() : Variant::Null(), r->mutable_v());
            r->set_result(found ? 0 : 1);
        });
        if (status.error_code() != DbxSqlErrorStatus) return status;
        r->Clear();
        r->mutable_v()->set_null(true);
        r->set_result(HResultFail);
        r->set_cause(ToUtf8(CauseText(FromUtf8(status.error_message()))));
        return grpc::Status::OK;
    }

    grpc::Status ExecuteColArrySql(grpc::ServerContext* c, const dbx::SqlRequest* q,
                                   dbx::ColArryReply* r) override {
        return SessionSql(c, q->sessioniidstr(), [&](TSqliteDb& db, TSessionGuard&) {
            QList<Variant> row;
            r->set_result(db.FirstRow(FromUtf8(q->sqlstr()), row));
            for (const Variant& value : row)
                ToWire(value, r->add_varry());
        });
    }

    grpc::Status ExecuteQuerySql(grpc::ServerContext* c, const dbx::SqlRequest* q,
                                 grpc::ServerWriter<dbx::RowBlock>* w) override {
        TStreamWatch::TCall call(S.Watch, *c);
        // The query's read of the book begins after this.
        const TClock::time_point since = TClock::now();
        return SessionSql(c, q->sessioniidstr(), [&](TSqliteDb& db, TSessionGuard& guard) {
            // A statement that writes answers no rows (the guard refuses one that would): it
            // ran within Query, and its lock goes before anything is sent.
            TSqliteCursor cursor = db.Query(FromUtf8(q->sqlstr()));
            guard.ReleaseWriteLock();
            dbx::RowBlock block;
            while (cursor.Next()) {
                dbx::Row* row = block.add_rows();
                for (int i = 0, n = cursor.ColumnCount(); i < n; ++i)
                    ToWire(cursor.Value(i), row->add_values());
                if (block.rows_size() < RowsPerBlock) continue;
                EndAReadThatHoldsTheLog(c, db, since);
                // The cursor and its snapshot go with a program that went away or stopped reading.
                if (!call.Write(*w, block)) return;
                guard.Restart();
                block.Clear();
            }
            if (block.rows_size() > 0) call.Write(*w, block);
        });
    }

    grpc::Status DownloadDb(grpc::ServerContext* c, const dbx::SessionRequest* q,
                            grpc::ServerWriter<dbx::DownloadPart>* w) override {
        TImpl::TSession session;
        if (auto refused = SessionOf(c, q->sessioniidstr(), session); !refused.ok()) return refused;
        TServedBook* book = session.Book.get();
        TStreamWatch::TCall call(S.Watch, *c);
        const TPartWriter write{call, *w};
        // A few copies of a book at a time, whoever asks: the next download waits for one to go.
        const std::shared_ptr<TImpl::TTransfers> transfers = S.TransfersOf(*book);
        if (auto refused = TakeDownloadTurn(c, *book, *transfers, TImpl::OwnerOf(*book, session.User.IID), call);
            !refused.ok())
            return refused;
        // Declared before the copy's folder: the turn goes after the copy.
        const auto turn = qScopeGuard([&] {
            {
                std::lock_guard lock(transfers->TurnLock);
                transfers->Sending.remove_if([&](const TImpl::TDownload& download) { return download.Call == call.Id(); });
            }
            transfers->TurnChanged.notify_all();
        });
        // Made again should someone have removed it while the server runs.
        QDir().mkpath(S.TempFolder);
        QTemporaryDir dir(QDir(S.TempFolder).filePath(QStringLiteral("download-XXXXXX")));
        if (!dir.isValid()) {
            Log(QStringLiteral("cannot make a folder in %1 for a download: %2").arg(S.TempFolder, dir.errorString()));
            return SendResult(HResultFail, write, QStringLiteral("服务器不能建立下载所用的临时文件夹\n%1").arg(dir.errorString()));
        }
        const QString snapshot = dir.filePath(QStringLiteral("snapshot.wdb"));
        try {
            // The backup reads one consistent state of the book, also while others write.
            {
                TServedBook::TLease lease(*book);
                lease.Db().BackupTo(snapshot);
            }
            // Only the holder of the right to set passwords takes the others' digests along.
            if (!session.User.MayResetPassword) TServedBook::KeepOnlyDigestOf(snapshot, session.User.IID);
        } catch (const Exception& e) {
            LogFailure(e);
            return SendResult(HResultFail, write, CauseText(e.Message()));
        }
        // Ended by the next in line while it was not waiting for its program: the program is told why.
        if (!SendFile(snapshot, write) && !call.Cause().isEmpty())
            return grpc::Status(DbxSqlErrorStatus, ToUtf8(call.Cause()));
        return grpc::Status::OK;
    }

    grpc::Status DownloadAnnex(grpc::ServerContext* c, const dbx::FileRequest* q,
                               grpc::ServerWriter<dbx::DownloadPart>* w) override {
        TImpl::TSession session;
        if (auto refused = SessionOf(c, q->sessioniidstr(), session); !refused.ok()) return refused;
        TServedBook* book = session.Book.get();
        TStreamWatch::TCall call(S.Watch, *c);
        const TPartWriter write{call, *w};
        const QString name = FromUtf8(q->filename());
        if (!IsSafeFileName(name)) return SendResult(HResultFail, write, UnsafeNameText(name));
        const QString fileName = QDir(book->AnnexFolder()).filePath(name);
        if (!QFileInfo(fileName).isFile()) return SendResult(1, write);
        SendFile(fileName, write);
        return grpc::Status::OK;
    }

    grpc::Status UploadAnnex(grpc::ServerContext* c,
                             grpc::ServerReaderWriter<dbx::UploadDown, dbx::UploadUp>* stream) override {
        TStreamWatch::TCall call(S.Watch, *c);
        const TClock::duration stall = S.Watch.Bound();
        const QString quiet = QStringLiteral("its program sent nothing for %1 s").arg(Seconds(stall));
        dbx::UploadUp up;
        if (!call.Step(TClock::now() + stall, quiet, [&] { return stream->Read(&up); }) ||
            up.Part_case() != dbx::UploadUp::kHead)
            return grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, "no head");
        const dbx::UploadHead head = up.head();
        TImpl::TSession session;
        if (auto refused = SessionOf(c, head.sessioniidstr(), session); !refused.ok()) return refused;
        TServedBook* book = session.Book.get();
        dbx::UploadDown down;
        auto answer = [&](int result, const QString& cause = {}) {
            down.Clear();
            down.set_result(result);
            down.set_cause(ToUtf8(cause));
            call.Write(*stream, down);
            return grpc::Status::OK;
        };
        const QString name = FromUtf8(head.filename());
        if (!IsSafeFileName(name)) return answer(HResultFail, UnsafeNameText(name));
        if (head.filesize() < 0) return answer(HResultFail, QStringLiteral("附件的大小不可用"));
        const int64_t size = head.filesize();
        const auto megabytes = [](int64_t bytes) { return QString::number(double(bytes) / (1024 * 1024), 'f', 1); };
        if (size > S.Options.MaxUploadBytes) {
            Log(QStringLiteral("an upload of %1 (%2 bytes) was refused: more than %3 (--max-upload-mb)")
                    .arg(Quoted(name))
                    .arg(size)
                    .arg(S.Options.MaxUploadBytes));
            return answer(HResultFail, QStringLiteral("附件大于服务器允许的%1 MB").arg(megabytes(S.Options.MaxUploadBytes)));
        }
        // The book's attachments with those under way stay within the total; an upload counts
        // whole from its start (its part file counts besides while it comes: the sum errs on
        // the side of refusing). A user has at most MaxUserUploads under way.
        const std::shared_ptr<TImpl::TTransfers> transfers = S.TransfersOf(*book);
        const TGUID user = session.User.IID;
        {
            std::lock_guard lock(transfers->AnnexLock);
            if (const auto found = transfers->UploadsOfUsers.find(user);
                found != transfers->UploadsOfUsers.end() && found->second >= TBookServerOptions::MaxUserUploads) {
                Log(QStringLiteral("an upload of %1 was refused: its user has %2 under way")
                        .arg(Quoted(name))
                        .arg(TBookServerOptions::MaxUserUploads));
                return answer(HResultFail, QStringLiteral("您已有%1个附件正在上传，请等它们传完后再上传")
                                               .arg(TBookServerOptions::MaxUserUploads));
            }
            const int64_t stored = FolderBytes(book->AnnexFolder());
            if (stored + transfers->UploadsUnderWay + size > S.Options.MaxAnnexBytes) {
                Log(QStringLiteral("an upload of %1 (%2 bytes) was refused: the attachments of %3 would pass %4 "
                                   "bytes (--max-annex-mb)")
                        .arg(Quoted(name))
                        .arg(size)
                        .arg(QFileInfo(book->FileName()).fileName())
                        .arg(S.Options.MaxAnnexBytes));
                return answer(HResultFail, QStringLiteral("本帐套的附件将超过服务器允许的总量%1 MB")
                                               .arg(megabytes(S.Options.MaxAnnexBytes)));
            }
            transfers->UploadsUnderWay += size;
            ++transfers->UploadsOfUsers[user];
        }
        const auto counted = qScopeGuard([&] {
            std::lock_guard lock(transfers->AnnexLock);
            transfers->UploadsUnderWay -= size;
            if (--transfers->UploadsOfUsers[user] == 0) transfers->UploadsOfUsers.erase(user);
        });
        const QString cannotWrite = QStringLiteral("服务器不能写入附件文件");
        if (!QDir().mkpath(book->AnnexFolder())) return answer(HResultFail, cannotWrite);
        QSaveFile file(QDir(book->AnnexFolder()).filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            return answer(HResultFail, QStringLiteral("%1\n%2").arg(cannotWrite, file.errorString()));
        TSpeedMeter meter;
        int64_t received = 0;
        // Each step comes within the stall bound, and the bytes at UploadFloorBytes a second at
        // least: `received` bytes are in by a stall bound and their time at that rate after the
        // head.
        const TClock::time_point headAt = TClock::now();
        const QString slow =
            QStringLiteral("its program sent its bytes slower than %1 bytes a second").arg(S.Options.UploadFloorBytes);
        const auto step = [&](const QString& stalled, auto&& act) {
            const TClock::time_point quietDue = TClock::now() + stall;
            const TClock::time_point slowDue =
                headAt + stall +
                std::chrono::duration_cast<TClock::duration>(
                    std::chrono::duration<double>(double(received) / double(S.Options.UploadFloorBytes)));
            return received == 0 || quietDue <= slowDue ? call.Step(std::min(quietDue, slowDue), stalled, act)
                                                        : call.Step(slowDue, slow, act);
        };
        const auto read = [&](dbx::UploadUp::PartCase part) {
            return step(quiet, [&] { return stream->Read(&up); }) && up.Part_case() == part;
        };
        while (received < head.filesize()) {
            if (!read(dbx::UploadUp::kData)) {
                file.cancelWriting();
                return answer(HResultFail);
            }
            received += int64_t(up.data().size());
            if (received > head.filesize()) {
                file.cancelWriting();
                return answer(HResultFail, QStringLiteral("附件长于其声明的大小"));
            }
            if (file.write(up.data().data(), qint64(up.data().size())) < 0) {
                file.cancelWriting();
                return answer(HResultFail, QStringLiteral("%1\n%2").arg(cannotWrite, file.errorString()));
            }
            meter.Add(up.data().size());
            QJsonObject progress;
            progress.insert(QStringLiteral("BpsDesc"), meter.SpeedText());
            progress.insert(QStringLiteral("Position"), double(received));
            down.Clear();
            down.set_progress(ToUtf8(QString::fromUtf8(QJsonDocument(progress).toJson(QJsonDocument::Compact))));
            if (!step(S.Watch.Stalled(), [&] { return stream->Write(down); }) || !read(dbx::UploadUp::kAnswer)) {
                file.cancelWriting();
                return answer(HResultFail);
            }
            if (!up.answer()) {
                file.cancelWriting();
                return answer(1);
            }
        }
        if (!file.commit()) return answer(HResultFail, QStringLiteral("%1\n%2").arg(cannotWrite, file.errorString()));
        return answer(0);
    }

private:
    TImpl& S;

    // Waits for a copy of the book for a download: a book has at most DownloadCopies at a time,
    // and a download that finds them all in use waits in the order the requests came. A user
    // who has a download of the book waiting or being sent already is refused at once. Of the
    // downloads being sent, the one that got its copy first is ended once the first in line has
    // waited DownloadWaitMs for it (counted from when it came or that one got its copy,
    // whichever was later). Answers OK with the copy's turn taken (in transfers.Sending).
    grpc::Status TakeDownloadTurn(grpc::ServerContext* c, const TServedBook& book, TImpl::TTransfers& transfers,
                                  const QString& owner, const TStreamWatch::TCall& call) {
        const std::chrono::milliseconds bound(S.Options.DownloadWaitMs);
        const QString bookName = QFileInfo(book.FileName()).fileName();
        std::unique_lock lock(transfers.TurnLock);
        const auto his = [&](const TImpl::TDownload& download) { return download.Owner == owner; };
        if (std::any_of(transfers.Sending.begin(), transfers.Sending.end(), his) ||
            std::any_of(transfers.Line.begin(), transfers.Line.end(), his)) {
            lock.unlock();
            Log(QStringLiteral("a download of %1 was refused: its user has one waiting or being sent").arg(bookName));
            return grpc::Status(DbxSqlErrorStatus,
                                ToUtf8(QStringLiteral("您已有本帐套的一个下载正在进行或等待，请等它结束后再下载")));
        }
        const auto me = transfers.Line.insert(transfers.Line.end(), TImpl::TDownload{owner, call.Id(), TClock::now()});
        const auto full = [&] { return int(transfers.Sending.size()) >= S.Options.DownloadCopies; };
        while (full() || transfers.Line.begin() != me) {
            if (c->IsCancelled()) {
                transfers.Line.erase(me);
                transfers.TurnChanged.notify_all();
                return grpc::Status(grpc::StatusCode::CANCELLED, "the call was given up");
            }
            // Asked again within this whether the call was given up.
            TClock::time_point wake = TClock::now() + std::chrono::milliseconds(100);
            const bool ending = std::any_of(transfers.Sending.begin(), transfers.Sending.end(),
                                            [](const TImpl::TDownload& download) { return download.Ended; });
            if (full() && transfers.Line.begin() == me && !ending) {
                TImpl::TDownload& first = transfers.Sending.front();
                const TClock::time_point due = std::max(me->Since, first.Since) + bound;
                if (TClock::now() < due) {
                    wake = std::min(wake, due);
                } else {
                    first.Ended = true;
                    S.Watch.End(first.Call,
                                QStringLiteral("本帐套的另一个下载已等待%1秒，服务器中止了这个下载，请稍后再下载")
                                    .arg(Seconds(bound)));
                    Log(QStringLiteral("a download of %1 was ended: the next one had waited %2 s for it")
                            .arg(bookName)
                            .arg(Seconds(bound)));
                }
            }
            transfers.TurnChanged.wait_until(lock, wake);
        }
        transfers.Line.erase(me);
        transfers.Sending.push_back(TImpl::TDownload{owner, call.Id(), TClock::now()});
        // The next in line counts its wait from now, should this be the first being sent.
        transfers.TurnChanged.notify_all();
        return grpc::Status::OK;
    }

    // Ends a query (ESqlError with its cause) whose read has lasted StatementMs since Since while
    // the book's write-ahead log stands beyond ServedJournalLimitBytes: its snapshot goes, so
    // that the log is cut back.
    void EndAReadThatHoldsTheLog(grpc::ServerContext* c, const TSqliteDb& db, TClock::time_point since) const {
        const std::chrono::milliseconds bound(S.Options.StatementMs);
        if (TClock::now() - since <= bound ||
            QFileInfo(db.FileName() + QStringLiteral("-wal")).size() <= ServedJournalLimitBytes)
            return;
        const int limitMB = int(ServedJournalLimitBytes / (1024 * 1024));
        Log(QStringLiteral("a query from %1 was ended: it had read %2 for %3 s while the book's log passed %4 MB")
                .arg(PeerAddress(FromUtf8(c->peer())), QFileInfo(db.FileName()).fileName())
                .arg(Seconds(bound))
                .arg(limitMB));
        throw ESqlError(QStringLiteral("读取超过%1秒，而帐套的日志文件已超过%2 MB：服务器中止了这次读取，以便缩减日志，请重新读取")
                            .arg(Seconds(bound))
                            .arg(limitMB),
                        4 /* SQLITE_ABORT */);
    }

    grpc::Status CheckAccount(grpc::ServerContext* c) const {
        if (MetadataText(*c, DbxUserKey) != DbxBookTransportUser() ||
            MetadataText(*c, DbxPasswordKey) != DbxBookTransportPassword())
            return grpc::Status(DbxRefusedStatus, "transport account refused");
        return grpc::Status::OK;
    }

    grpc::Status BookOfCall(grpc::ServerContext* c, std::shared_ptr<TServedBook>& book) const {
        if (auto refused = CheckAccount(c); !refused.ok()) return refused;
        book = S.BookOf(MetadataText(*c, DbxDbKey));
        if (!book) return grpc::Status(DbxNoBookStatus, "no account book chosen");
        return grpc::Status::OK;
    }

    grpc::Status SessionOf(grpc::ServerContext* c, const std::string& id, TImpl::TSession& session) const {
        if (auto refused = CheckAccount(c); !refused.ok()) return refused;
        std::optional<TImpl::TSession> found;
        try {
            found = S.SessionOf(id);
        } catch (const Exception& e) {
            return FileFailure(e);
        } catch (...) {
            return grpc::Status(grpc::StatusCode::INTERNAL, ToUtf8(UnexpectedFailureText()));
        }
        if (!found) return NoSession();
        session = *found;
        return grpc::Status::OK;
    }

    // Whether a statement's failure is the call's error, not only its result: the guard stopped
    // it or refused its write to the table of users, the call was given up, or it went beyond
    // SessionValueBytes.
    static bool Reported(grpc::ServerContext* c, const TSessionGuard& guard, const ESqlError& e) {
        return guard.TimedOut() || !guard.Refusal().isEmpty() || c->IsCancelled() || TSqliteDb::IsTooBig(e.SqliteCode()) ||
               TSqliteDb::IsOutOfMemory(e.SqliteCode());
    }

    // Runs body on a borrowed connection: a failure of the file drops the connection and
    // answers INTERNAL; an SQL error answers INVALID_ARGUMENT.
    template <class F> grpc::Status Guarded(TServedBook& book, F&& body) {
        std::unique_ptr<TServedBook::TLease> lease;
        try {
            lease = std::make_unique<TServedBook::TLease>(book);
            return body(lease->Db());
        } catch (const EDatabaseIOError& e) {
            if (lease) lease->Drop();
            if (TSqliteDb::IsOutOfMemory(e.SqliteCode())) return MemoryFailure(e);
            return FileFailure(e);
        } catch (const ESqlError& e) {
            return SqlFailure(e);
        } catch (const Exception& e) {
            return FileFailure(e);
        } catch (...) {
            // A statement stopped anywhere: its connection is not trusted again.
            if (lease) lease->Drop();
            return grpc::Status(grpc::StatusCode::INTERNAL, ToUtf8(UnexpectedFailureText()));
        }
    }

    // SQL of a session, run by body on a borrowed connection under the session's guard and
    // within the call's memory (TSqliteCall, the lease's).
    template <class F> grpc::Status SessionSql(grpc::ServerContext* c, const std::string& id, F&& body) {
        TImpl::TSession session;
        if (auto refused = SessionOf(c, id, session); !refused.ok()) return refused;
        // Declared before the lease (in Guarded): the write lock goes after the connection.
        TSessionGuard guard(*session.Book, session.User, std::chrono::milliseconds(S.Options.StatementMs),
                            std::chrono::milliseconds(S.Options.WriteMs), [c] { return c->IsCancelled(); });
        grpc::Status status = Guarded(*session.Book, [&](TSqliteDb& db) {
            db.SetGuard(&guard);
            body(db, guard);
            return grpc::Status::OK;
        });
        if (guard.TouchedUsers()) session.Book->UsersChanged();
        guard.ReleaseWriteLock();
        S.KeepJournalSmall(*session.Book);
        if (c->IsCancelled()) return grpc::Status(grpc::StatusCode::CANCELLED, "the call was given up");
        if (guard.WriteTimedOut())
            return grpc::Status(DbxSqlErrorStatus,
                                ToUtf8(QStringLiteral("写入占用账套超过%1秒（服务器的写入时限），已被服务器中止，"
                                                      "本次的修改都已撤销")
                                           .arg(S.Options.WriteMs / 1000.0)));
        if (guard.TimedOut())
            return grpc::Status(DbxSqlErrorStatus,
                                ToUtf8(QStringLiteral("语句运行超过%1秒，已被服务器中止").arg(S.Options.StatementMs / 1000.0)));
        return status;
    }

    grpc::Status DbValueText(grpc::ServerContext* c, const TGUID& row, const char* column, dbx::TextReply* r) {
        std::shared_ptr<TServedBook> book;
        if (auto refused = BookOfCall(c, book); !refused.ok()) return refused;
        return Guarded(*book, [&](TSqliteDb& db) {
            const Variant value = db.OneValue(QStringLiteral("select %1 From main.DbValue Where IID=%2;")
                                                  .arg(QLatin1String(column), MakeRef<TJetSqlMaker>()->GUIDToSql(row)));
            r->set_result(ToUtf8(value.IsClear() ? QString() : value.ToString()));
            return grpc::Status::OK;
        });
    }
};

// The file service over one folder.
class TFileService final : public dbx::TDbxFtpAPI::Service {
public:
    explicit TFileService(TImpl& server) : S(server) {}

    grpc::Status TryOpenFileSRV(grpc::ServerContext* c, const dbx::OpenSessionRequest*,
                                dbx::OpenSessionReply* r) override {
        if (auto refused = CheckAccount(c); !refused.ok()) return refused;
        r->set_sessioniidstr(ToUtf8(S.NewFileSession()));
        r->set_result(true);
        return grpc::Status::OK;
    }

    grpc::Status Safe_DownloadSizeFile(grpc::ServerContext* c, const dbx::FileRequest* q,
                                       grpc::ServerWriter<dbx::DownloadPart>* w) override {
        if (auto refused = CheckAccount(c); !refused.ok()) return refused;
        if (!S.FileSession(q->sessioniidstr())) return NoSession();
        TStreamWatch::TCall call(S.Watch, *c);
        const TPartWriter write{call, *w};
        const QString name = FromUtf8(q->filename());
        if (!IsSafeFileName(name)) return SendResult(HResultFail, write, UnsafeNameText(name));
        const QString fileName = QDir(S.Options.FileFolder).filePath(name);
        if (!QFileInfo(fileName).isFile()) return SendResult(1, write);
        SendFile(fileName, write);
        return grpc::Status::OK;
    }

private:
    TImpl& S;

    // Every call carries the account's password, so every call counts as a login: after a
    // few failures from an address or for the account, refused unchecked until its wait passed.
    grpc::Status CheckAccount(grpc::ServerContext* c) const {
        const QString user = MetadataText(*c, DbxUserKey);
        const QString password = MetadataText(*c, DbxPasswordKey);
        const QString address = PeerAddress(FromUtf8(c->peer()));
        const auto wait = [](std::chrono::milliseconds left) {
            return grpc::Status(DbxRefusedStatus, ToUtf8(DbxLoginWaitText(int(left.count()))));
        };
        if (const auto left = S.Logins.WaitFor(QString(), user, address); left.count() > 0) return wait(left);
        const bool valid = user == S.Options.FileUser && !password.isEmpty() && password == S.Options.FilePassword;
        const TLoginOutcome outcome = valid                        ? TLoginOutcome::Succeeded
                                      : user == S.Options.FileUser ? TLoginOutcome::Failed
                                                                   : TLoginOutcome::UnknownName;
        if (const auto left = S.Logins.Settle(QString(), user, address, outcome); left.count() > 0) return wait(left);
        if (!valid) return grpc::Status(DbxRefusedStatus, "transport account refused");
        return grpc::Status::OK;
    }
};

} // namespace

namespace {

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
    ssl.pem_key_cert_pairs.push_back({ReadPem(options.TlsKeyFile, "PRIVATE KEY-----").toStdString(),
                                      ReadPem(options.TlsCertFile, "-----BEGIN CERTIFICATE-----").toStdString()});
    return grpc::SslServerCredentials(ssl);
}

} // namespace

void CheckPrivateFile(const QString& FileName, const QString& What) {
    constexpr auto Open =
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    if (QFileInfo(FileName).permissions() & Open)
        throw Exception(QStringLiteral("zezer-bookd: %1 %2 may be read or changed by others than its owner; make it "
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
        throw Exception(QStringLiteral("zezer-bookd: the book folder %1 is served already by a running zezer-bookd; "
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
    if (::getaddrinfo(host.isEmpty() ? nullptr : host.constData(), std::to_string(port).c_str(), &hints, &found) != 0)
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
        throw Exception(QStringLiteral("zezer-bookd: SQLite's memory is not bounded (TSqliteMemory::Install was not "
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
        throw Exception(QStringLiteral("zezer-bookd: cannot make the temporary folder %1 empty").arg(FImpl->TempFolder));
    const std::string address = ToUtf8(FImpl->Options.Address) + ":" + std::to_string(FImpl->Options.Port);
    // Before gRPC tries it, which would print lines of its own first.
    if (PortInUse(FImpl->Options.Address, FImpl->Options.Port))
        throw Exception(QStringLiteral("zezer-bookd: cannot listen on %1: the port is in use (by another zezer-bookd "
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
    builder.SetMaxReceiveMessageSize(DbxMaxMessageSize);
    builder.SetMaxSendMessageSize(DbxMaxMessageSize);
    // gRPC lets a second server listen on a port in use unless told not to.
    builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
    EndCallsOfVanishedPrograms(builder);
    builder.RegisterService(bookService.get());
    if (!FImpl->Options.FileFolder.isEmpty()) builder.RegisterService(fileService.get());
    FImpl->Server = builder.BuildAndStart();
    if (!FImpl->Server || FImpl->Port == 0) {
        if (FImpl->Server) FImpl->Server->Shutdown();
        FImpl->Server.reset();
        if (FImpl->Options.IsTls())
            throw Exception(QStringLiteral("zezer-bookd: cannot listen on %1 over TLS (is the port free, and is %2 "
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

void TBookServer::Shutdown(int DeadlineMs) {
    if (!FImpl->Server) return;
    FImpl->Server->Shutdown(std::chrono::system_clock::now() + std::chrono::milliseconds(DeadlineMs));
    FImpl->Server->Wait();
    FImpl->Server.reset();
    ::close(FFolderLock);
    FFolderLock = -1;
}

} // namespace kv
