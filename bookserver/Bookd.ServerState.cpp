// What the services of one server share.
#include "bookserver/Bookd.ServerState.h"

#include "accountbook/AccountBookSchema.h"
#include "accountbook/SqliteDb.h"
#include "core/Guid.h"
#include "core/SysUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <utility>

namespace kv {

// The book of a name, opened on first use (Start opens those of the folder); null when the
// name is refused, there is no such file or the server does not serve it (Cause then says
// why in Chinese, and the log names the file and why, once for each new reason).
std::shared_ptr<TServedBook> TBookServer::TImpl::BookOf(const QString& dbName, QString* Cause) {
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
void TBookServer::TImpl::OpenBooks() {
    const QDir folder(Options.BookFolder, QStringLiteral("*.wdb"), QDir::Name,
                      QDir::Files | QDir::Hidden | QDir::System | QDir::CaseSensitive);
    for (const QString& name : folder.entryList()) {
        if (QFileInfo::exists(folder.filePath(name)))
            BookOf(name.chopped(4));
        else
            Log(QStringLiteral("%1 is not served: it is a link to no file").arg(folder.filePath(name)));
    }
}

std::shared_ptr<TBookServer::TImpl::TTransfers> TBookServer::TImpl::TransfersOf(const TServedBook& book) {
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
void TBookServer::TImpl::KeepJournalSmall(TServedBook& book) {
    const QString wal = book.FileName() + QStringLiteral("-wal");
    const std::shared_ptr<TLogGate> gate = LogGateOf(book.FileName());
    // The frames of the commits go into the book here, outside the writer's turn (none of the
    // book's commits checkpoints): a passive checkpoint waits for no writer or reader and copies
    // what they leave it, so that the truncation below, under the turn, has little left to copy.
    if (book.LogFrames() >= TServedBook::CheckpointFrames && book.BeginCheckpoint()) {
        const auto ended = qScopeGuard([&] { book.EndCheckpoint(); });
        try {
            TServedBook::TLease lease(book);
            lease.Db().ExecuteSqliteScript(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
        } catch (const Exception& e) {
            LogFailure(e);
        }
    }
    if (QFileInfo(wal).size() <= ServedJournalLimitBytes) return gate->Found(false);
    const auto found = qScopeGuard([&] { gate->Found(QFileInfo(wal).size() > ServedJournalLimitBytes); });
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

std::shared_ptr<TLogGate> TBookServer::TImpl::LogGateOf(const QString& bookFile) {
    std::lock_guard lock(LogGatesLock);
    auto& gate = LogGates[bookFile];
    if (!gate) {
        using std::chrono::milliseconds;
        const milliseconds statement(Options.StatementMs);
        const milliseconds stall = std::chrono::duration_cast<milliseconds>(Watch.Bound());
        gate = std::make_shared<TLogGate>(statement, std::max(stall + statement, milliseconds(Options.WriteMs)));
    }
    return gate;
}

TClock::duration TBookServer::TImpl::IdleTime() const {
    return std::chrono::milliseconds(Options.SessionIdleMs);
}

// The key of a user's sessions: his book and his GUID.
QString TBookServer::TImpl::OwnerOf(const TServedBook& book, const TGUID& userIID) {
    return book.FileName() + QLatin1Char('|') + userIID.ToString();
}

QString TBookServer::TImpl::HolderOf(const TServedBook& book, const TGUID& userIID) {
    return OwnerOf(book, book.HolderOf(userIID));
}

void TBookServer::TImpl::UsersStored(TServedBook& book, const TGUID& writer, const TUserTableOutcome& outcome) {
    book.UsersStored(writer, outcome);
    std::vector<TGUID> ended;
    for (const QString& key : outcome.Ended)
        if (const std::optional<TGUID> iid = TGUID::TryParse(key)) ended.push_back(*iid);
    EndSessionsOfChanged(book, ended);
}

void TBookServer::TImpl::EndSessionsOfChanged(TServedBook& book, const std::vector<TGUID>& users) {
    // Only users who hold a session are read.
    std::vector<TGUID> holding;
    {
        std::lock_guard lock(SessionsLock);
        for (const TGUID& user : users)
            if (Sessions.HasMember(OwnerOf(book, user))) holding.push_back(user);
    }
    if (holding.empty()) return;
    std::map<TGUID, TServedUser> stored;
    try {
        for (TServedUser& user : book.Users(holding))
            stored.emplace(user.IID, std::move(user));
    } catch (const Exception& e) {
        LogFailure(e);
        return;
    } catch (...) {
        UnexpectedFailureText();
        return;
    }
    std::vector<std::string> ended;
    {
        std::lock_guard lock(SessionsLock);
        for (const TGUID& user : holding) {
            const auto found = stored.find(user);
            Sessions.ForMember(OwnerOf(book, user), [&](const QString& id, const TSession& session) {
                if (session.Book.get() != &book) return;
                if (found == stored.end() || !found->second.Enabled ||
                    found->second.Digest.compare(session.User.Digest, Qt::CaseInsensitive) != 0)
                    ended.push_back(ToUtf8(id));
            });
        }
        for (const std::string& id : ended)
            Sessions.Remove(FromUtf8(id));
    }
    // Their streams, uploads and downloads under way end at their next step.
    Watch.EndSessions(ended);
}

QString TBookServer::TImpl::NewSession(TSession session) {
    const QString id = CreateRandomGUID().ToString();
    const QString owner = HolderOf(*session.Book, session.User.IID);
    const QString member = OwnerOf(*session.Book, session.User.IID);
    const bool kept = session.User.IID == AdministratorIID;
    std::lock_guard lock(SessionsLock);
    return Sessions.Add(id, owner, std::move(session), TClock::now(), IdleTime(), kept, member) ? id : QString();
}

QString TBookServer::TImpl::SessionsFullText() const {
    return Format(u"服务器上的会话已达其上限（%d个），且其中每个用户只有一个会话，本次登录未执行，请稍后再试",
                  {Options.MaxSessions});
}

QString TBookServer::TImpl::NewFileSession() {
    const QString id = CreateRandomGUID().ToString();
    std::lock_guard lock(SessionsLock);
    FileSessions.Add(id, QString(), true, TClock::now(), IdleTime());
    return id;
}

bool TBookServer::TImpl::FileSession(const std::string& id) {
    std::lock_guard lock(SessionsLock);
    return FileSessions.Call(FromUtf8(id), TClock::now(), IdleTime()) != nullptr;
}

void TBookServer::TImpl::EndSession(const std::string& id) {
    std::lock_guard lock(SessionsLock);
    Sessions.Remove(FromUtf8(id));
}

// The session of an id as it stands at this call: nullopt when it is unknown, idle too
// long, or its user is disabled, deleted or has another password (the session then ends).
// Raises what the book raises while the user is read again.
std::optional<TBookServer::TImpl::TSession> TBookServer::TImpl::SessionOf(const std::string& wireId) {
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
    const bool valid =
        user && user->Enabled && user->Digest.compare(session.User.Digest, Qt::CaseInsensitive) == 0;
    std::lock_guard lock(SessionsLock);
    TSession* found = Sessions.Find(id);
    if (!found) return std::nullopt;
    if (!valid) {
        Sessions.Remove(id);
        Watch.EndSessions({wireId});
        return std::nullopt;
    }
    found->User = *user;
    found->UsersGeneration = generation;
    return *found;
}
} // namespace kv
