// What the services of one server share: its options, the books it serves, the sessions of
// their users, the transfers under way of each book, the login limit and the stream watch.
#pragma once

#include "bookserver/Bookd.LogGate.h"
#include "bookserver/Bookd.LoginLimit.h"
#include "bookserver/Bookd.ServedBook.h"
#include "bookserver/Bookd.Server.h"
#include "bookserver/Bookd.Sessions.h"
#include "bookserver/Bookd.StreamWatch.h"
#include "bookserver/Bookd.UserHoldings.h"

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kv {

struct TBookServer::TImpl {
    struct TSession {
        std::shared_ptr<TServedBook> Book;
        TServedUser User;
        uint64_t UsersGeneration = 0; // of the book when User was read
    };
    // A download of a book: its user (HolderOf) and its call under the watch.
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
    int Port = 0;

    QString TempFolder; // ServerTempFolder of the book folder
    std::mutex BooksLock;
    std::map<QString, std::shared_ptr<TServedBook>> Books;
    std::map<QString, QString> Refused; // under BooksLock: the last refusal logged of each file not served
    std::mutex TransfersLock;
    std::map<QString, std::shared_ptr<TTransfers>> Transfers; // by the book's file name
    std::mutex LogGatesLock;
    std::map<QString, std::shared_ptr<TLogGate>> LogGates; // by the book's file name
    std::mutex SessionsLock;
    // Book sessions of each user of a book; file sessions of the one transport account.
    TSessionTable<TSession> Sessions{Options.MaxSessions, Options.MaxUserSessions};
    TSessionTable<bool> FileSessions{Options.MaxSessions, Options.MaxSessions};
    TLoginLimit Logins{Options.LoginLimit};
    TUserHoldings Holdings{TCallLimits::Of(ProcessDescriptors(), ProcessThreads(), Options.MaxUserSessions,
                                           Options.SessionCalls, Options.MaxCalls)};
    TStreamWatch Watch{
        std::chrono::milliseconds(Options.StallMs > 0 ? Options.StallMs : Options.StatementMs)};

    explicit TImpl(const TBookServerOptions& options) : Options(options) {}

    // The book of a name, opened on first use (Start opens those of the folder); null when the
    // name is refused, there is no such file or the server does not serve it (Cause then says
    // why in Chinese, and the log names the file and why, once for each new reason).
    std::shared_ptr<TServedBook> BookOf(const QString& dbName, QString* Cause = nullptr);

    // Opens every book of the folder ("<name>.wdb"), naming in the log each that is not served.
    void OpenBooks();

    std::shared_ptr<TTransfers> TransfersOf(const TServedBook& book);

    // The gate of the log of the book file (TLogGate): a grace of StatementMs, then a wait of
    // the stall and statement limits together, or the write limit when it is longer.
    std::shared_ptr<TLogGate> LogGateOf(const QString& bookFile);

    // Copies the commits' frames into the book by a passive checkpoint, which waits for no
    // writer or reader, once the log holds TServedBook::CheckpointFrames (no commit of a served
    // book checkpoints, so its writer's turn holds no checkpoint). Checkpoints the book and
    // truncates its write-ahead log when it is beyond ServedJournalLimitBytes. Skipped while another writer holds the book (its call does it at
    // its end). It does not wait for readers still in the log: the checkpoint then copies what
    // it can, journal_size_limit cuts the log back at the next write, and the next call tries
    // again. It tells the book's TLogGate what it found.
    void KeepJournalSmall(TServedBook& book);

    TClock::duration IdleTime() const;

    // The key of a user: his book and his GUID.
    static QString OwnerOf(const TServedBook& book, const TGUID& userIID);
    // The key of what a user holds (his calls, memory, sessions, transfers): that of the user he
    // counts as (TServedBook::HolderOf).
    static QString HolderOf(const TServedBook& book, const TGUID& userIID);

    // What a stored write of the writer did to the users: whose users those he added count as,
    // and the sessions of users disabled, deleted or given another password end now
    // (EndSessionsOfChanged).
    void UsersStored(TServedBook& book, const TGUID& writer, const TUserTableOutcome& outcome);
    // Ends the sessions of the users that may no longer hold them (SessionOf's rule), read from
    // the book now: a session whose user's digest it keeps goes on. A read that fails ends none
    // (each is checked again at its next call).
    void EndSessionsOfChanged(TServedBook& book, const std::vector<TGUID>& users);

    // A new session, its id; empty when the table of sessions refused it (SessionsFullText):
    // its cap is reached and every other user there holds one session only. A session counts
    // to the user its user counts as (HolderOf). The sessions of each book's Administrator are
    // kept apart: no other user's login ends one.
    QString NewSession(TSession session);
    // Why a login found no room among the sessions, in Chinese.
    QString SessionsFullText() const;

    QString NewFileSession();

    bool FileSession(const std::string& id);

    void EndSession(const std::string& id);

    // The session of an id as it stands at this call: nullopt when it is unknown, idle too
    // long, or its user is disabled, deleted or has another password (the session then ends).
    // Raises what the book raises while the user is read again.
    std::optional<TSession> SessionOf(const std::string& wireId);
};

} // namespace kv
