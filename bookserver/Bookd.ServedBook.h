// One account book that zezer-bookd serves: its file, the pool of database connections its
// calls borrow, the lock that lines its writers up, its users (the login check, the change of
// a password, the rights a session's user holds on the table of users) and its folder of
// attachments; and the guard that a session's statements run under. Knows nothing of the wire.
#pragma once

#include "accountbook/AccountBookSchema.h"
#include "accountbook/Kv.Authority.h"
#include "accountbook/Kv.UserTableCheck.h"
#include "accountbook/SqliteDb.h"
#include "accountbook/SqliteMemory.h"
#include "core/Exception.h"
#include "core/Guid.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace kv {

// A user as the server checks him: the row of Audit, and from its rights text whether he may
// reset passwords (the download keeps the other users' digests for such a user alone).
struct TServedUser {
    TGUID IID;
    QString UserName;
    QString Digest; // the stored password digest; empty when it is no text
    bool Enabled = false;
    bool MayResetPassword = false;
};

// A login that the book refuses for a reason of its own although the password is right (a name
// that two enabled users share): its message, in Chinese, says how to end it, and may be told
// to the program that logged in.
class ELoginRefused : public Exception {
public:
    using Exception::Exception;
};

// A book file that the server does not serve: Message() says the file and why for the server's
// log; Cause() says why in Chinese for the program, naming no path and no SQLite text.
class EBookNotServed : public Exception {
public:
    EBookNotServed(const QString& Message, const QString& Cause) : Exception(Message), FCause(Cause) {}
    const QString& Cause() const noexcept { return FCause; }

private:
    QString FCause;
};

// The name of the built-in user of a new book: it logs in to the built-in row alone.
inline constexpr char BuiltInUserName[] = "Administrator";

// The longest text or blob a statement of a served book may make or store, and the longest
// text of one statement (a batch's statements count one by one): far above the largest value
// the program stores (a voucher's ware lines as XML, some hundred bytes a line; the company's
// logo as base64 text, a few hundred kilobytes at most), far below what a call may take.
inline constexpr int SessionValueBytes = 16 * 1024 * 1024;
// The longest pattern of a LIKE or GLOB (the program's searches are a few words): its time on a
// long value grows with its length, in one step that no time limit can stop.
inline constexpr int SessionPatternBytes = 1000;
// The size the write-ahead log of a served book is cut back to once a checkpoint has copied it
// into the book (journal_size_limit): well above what the program's writes leave in it (SQLite
// checkpoints after some 4 MB; a month's settlement writes a few MB more), so that an ordinary
// log is reused without growing again, and far below what a write stopped by the write limit
// or a large import leaves behind (hundreds of MB), which would otherwise stay on the disk.
inline constexpr int64_t ServedJournalLimitBytes = 64 * 1024 * 1024;
// The most write-ahead log one transaction of a session may write (TSqliteDb::LimitTransactionLog):
// its commit, which syncs that log under the writer's turn and which no limit can stop, is
// bounded by it. Twice the program's largest transaction, the month settlement of a busy year
// (100,000 vouchers, 1,000,000 stock rows: its log grows by some 460 MB on a served book).
inline constexpr int64_t ServedTransactionLogBytes = int64_t(1024) * 1024 * 1024;

// The turn of a book's writers: one holds it at a time. Those that wait take it by rounds of
// their users, fairly: a waiter's round is one after its user's last (taken or waiting), and no
// earlier than the round of the turn under way; the lowest round goes first, in the order they
// came within it. So one user's queued writes keep another user waiting for at most one turn of
// each other user. A turn may be taken with its bound (Holds: its holder gives it back within
// that); a waiter whose own round is that of the turn under way or the next waits out each turn
// so bounded that is under way while it waits, beyond its own deadline when need be: those are
// the turns that go before it by the rounds, one of each other user at most, so a turn under way
// never outlasts the wait of a writer whose user has no other write in line. A holder past its
// bound is being stopped, and its stop lands at its next step, which may come later (a step that
// writes a large row): the waiter waits until the turn is given back, and, should the stop itself
// hang, for as long again as the turn's bound at most. A wait is bounded: TakeBy gives up once its
// deadline and the end of the turn under way so waited out have passed, or once its Stop answers
// true (asked every StopAskInterval), and leaves the line. BasicLockable (as
// nobody's waiter, a turn of no bound), for the server's own writes (a password change, the
// checkpoint's try), whose holders are bounded themselves. A foremost waiter (the book's
// Administrator) goes before every other, whatever their rounds: he waits out the turn under way
// and those of foremost waiters that came before him, and his turns leave the others' rounds as
// they were.
class TWriterTurn {
public:
    static constexpr std::chrono::milliseconds StopAskInterval{20};

    // Whether the turn was taken for User by Deadline, or later while turns of a bound were under
    // way (false: they passed, or Stop said so). Holds: the bound of the turn taken (zero: none).
    bool TakeBy(std::chrono::steady_clock::time_point Deadline, const std::function<bool()>& Stop,
                const QString& User = QString(),
                std::chrono::steady_clock::duration Holds = std::chrono::steady_clock::duration::zero(),
                bool Foremost = false);
    void lock();
    bool try_lock();
    void unlock();
    // The holder commits, which nothing stops: those that wait out the turn under way wait until
    // it is given back, whatever its bound (the commit's log is bounded: LimitTransactionLog).
    void Committing();
    // How many wait now.
    int Waiting();

private:
    struct TWaiter {
        uint64_t Round;
        uint64_t Ticket;
        QString User;
        bool Foremost;
    };
    // The waiter whose turn comes next (FNext), after a change of the line.
    void ChooseNext();
    // Under FLock, while the turn is held: until when a waiter that waits out the turn under way
    // waits for it (its bound, and as long again for its stop to land; no bound: none).
    std::chrono::steady_clock::time_point WaitedOutUntil() const;

    std::mutex FLock;
    std::condition_variable FChanged;
    bool FHeld = false;                 // under FLock
    std::chrono::steady_clock::time_point FHeldSince; // under FLock: when the turn held was taken
    std::chrono::steady_clock::time_point FHeldUntil; // under FLock: the bound of the turn held, if it has one
    uint64_t FNextTicket = 0;           // under FLock
    uint64_t FRound = 0;                // under FLock: the round of the last turn taken
    std::list<TWaiter> FLine;           // under FLock: the first come first
    std::map<QString, uint64_t> FLast;  // under FLock: each user's last round, of those beyond FRound or waiting
    uint64_t FNext = 0;                 // under FLock: the ticket of the next to take it, when FLine has one
};

// Invariants:
//  1. A connection serves one call at a time: a call borrows one (TLease) and gives it back;
//     a connection whose file failed (EDatabaseIOError), was left in a transaction or was
//     refused memory (TSqliteMemory) is dropped, not given back. The idle connections keep
//     within TSqliteMemory::IdleShare together, and a book keeps at most IdleConnections.
//  2. Writers hold WriteLock for their whole statement or batch, so calls on a busy book wait
//     their turn, in the order they came; readers take no lock (write-ahead logging: they
//     never wait for the writer).
//  3. Every connection bounds its values and statements to SessionValueBytes, its patterns to
//     SessionPatternBytes, and the write-ahead log to ServedJournalLimitBytes once checkpointed.
//  4. UsersGeneration grows after every write that may have changed a user's password, status
//     or rights; a session whose user was checked in an earlier generation is checked again.
//  5. While the object lives it holds the book file (TServedFileHold), whatever names or links
//     lead to it: no other TServedBook, of this process or another, serves the file. The hold
//     goes after the last connection of the pool.
class TServedBook {
public:
    // Holds the file and opens it once as an account book, upgraded when it is older. Raises
    // EBookNotServed when another server holds the file, it is no SQLite database or no
    // account book of this program, its table of users cannot be read, it cannot be upgraded
    // or opened; holds nothing then.
    explicit TServedBook(const QString& FileName);
    ~TServedBook();

    // The idle connections a book keeps at most, each with its open files: what the calls of
    // a busy moment need again at once; a connection beyond them is closed.
    static constexpr size_t IdleConnections = 8;

    // A connection lent to one call, whose memory counts to the call under way on the thread
    // (a call of its own when there is none: TSqliteCall). A connection that the call's budget
    // or the ceiling refused memory while it was lent is closed, not given back.
    class TLease {
    public:
        explicit TLease(TServedBook& Book);
        ~TLease();
        TLease(const TLease&) = delete;
        TLease& operator=(const TLease&) = delete;
        TSqliteDb& Db() { return *FDb; }
        // The connection failed below SQL: it is closed instead of given back.
        void Drop();

    private:
        TServedBook& FBook;
        const TSqliteCall FCall; // before the connection: it counts the opening and the closing
        const bool FRefusedBefore; // the call was refused memory before the lease
        std::unique_ptr<TSqliteDb> FDb;
    };

    const QString& FileName() const { return FFileName; }
    // "<book file>.annex": the book's attachments.
    QString AnnexFolder() const;
    TWriterTurn& WriteLock() { return FWriteLock; }

    // The user who may log in (his status=0, as a local book's login asks it) with the password
    // digest, compared without regard to case; nullopt otherwise. Only rows whose IID is text are
    // users. The name of the built-in row, and BuiltInUserName, log in to that row alone; any
    // other name is one row's: when two enabled rows hold it and the password is one of theirs,
    // the login raises ELoginRefused with a text that says how to end it. OldFormDigest (may be
    // empty) is the digest of the same password in the form books made before keep: when only it
    // matches, the login is accepted and OldForm set; nothing is written. Known tells whether the
    // book has the name; a name no book may hold (beyond a kilobyte, or with a NUL) is not
    // looked for, whatever a program sends. Raises what the book raises too.
    std::optional<TServedUser> LogIn(const QString& UserName, const QString& Digest, const QString& OldFormDigest,
                                     bool& OldForm, bool& Known);
    // The user of the GUID as stored now; nullopt when there is none.
    std::optional<TServedUser> User(const TGUID& UserIID);
    enum class TPasswordChange { Changed, NotMatched, SessionEnded };
    // Stores NewDigest for the user where the stored digest is OldDigest or OldFormDigest:
    // NotMatched when it is neither. Under the writer's turn, SessionGone is asked first
    // (SessionEnded, nothing written, when it answers true: the session's user was changed while
    // it waited), and after a change the book is told (UsersChanged) and Stored is called, before
    // the next writer comes. A digest not of the program's form (IsDigestForm) raises ESqlError
    // with the rule, and nothing is written. Its wait for the writer's turn ends at Deadline or
    // once Stop answers true, with ESqlError saying so. Raises what the book raises.
    TPasswordChange ChangePassword(const TGUID& UserIID, const QString& OldDigest, const QString& OldFormDigest,
                                   const QString& NewDigest, std::chrono::steady_clock::time_point Deadline,
                                   const std::function<bool()>& Stop, const std::function<bool()>& SessionGone,
                                   const std::function<void()>& Stored);

    // Clears every stored digest but the user's in a copy of a book, leaving no trace of them
    // in the file. Raises what the copy raises.
    static void KeepOnlyDigestOf(const QString& CopyFileName, const TGUID& UserIID);

    // SQLite's checkpoint at commit is off on the book's connections: a commit would copy the
    // whole log into the book, and sync it, under the writer's turn. The server checkpoints the
    // log after the turn instead once it holds CheckpointFrames frames (SQLite's own default):
    // LogFrames, as the last commit left it; one checkpoint at a time (BeginCheckpoint true: the
    // caller runs it, then EndCheckpoint).
    static constexpr int CheckpointFrames = 1000;
    int LogFrames() const { return FLogFrames.load(); }
    bool BeginCheckpoint() { return !FCheckpointing.exchange(true); }
    void EndCheckpoint() {
        FLogFrames = 0;
        FCheckpointing = false;
    }

    uint64_t UsersGeneration() const { return FUsersGeneration.load(); }
    void UsersChanged() { ++FUsersGeneration; }

    // The users of the GUIDs as stored now (those that are none are left out). Raises what the
    // book raises.
    std::vector<TServedUser> Users(const std::vector<TGUID>& UserIIDs);

    // The user whose holdings a user's count to (his calls, memory, writer's turns, sessions,
    // uploads and downloads): a user added while the server runs by a writer who does not hold
    // "修改权限(停启用)" counts as that writer's (as what the writer counts as), until a holder of
    // that right changes him where only that right may (his rights or status), or he is
    // deleted; every other user counts as his own. Kept in memory only: the book stores nothing
    // of it, and a server started again counts every user as his own.
    TGUID HolderOf(const TGUID& UserIID) const;
    // What a stored transaction of the writer did to the users (TUserTableCheck::Outcome).
    void UsersStored(const TGUID& Writer, const TUserTableOutcome& Outcome);

private:
    std::unique_ptr<TSqliteDb> Open() const;
    std::unique_ptr<TSqliteDb> Take();
    void GiveBack(std::unique_ptr<TSqliteDb> Db);
    // The users of the rows where the condition holds, those whose IID is text alone.
    std::vector<TServedUser> ReadUsers(TSqliteDb& Db, const QString& Where);

    const QString FFileName;
    const std::unique_ptr<TServedFileHold> FHold; // before the pool: it goes after every connection
    std::mutex FPoolLock;
    std::vector<std::unique_ptr<TSqliteDb>> FIdle;
    TWriterTurn FWriteLock;
    std::atomic<uint64_t> FUsersGeneration{0};
    mutable std::atomic<int> FLogFrames{0}; // set by each connection's commits (CountLogFrames)
    std::atomic<bool> FCheckpointing{false};
    mutable std::mutex FHoldersLock;
    std::map<TGUID, TGUID> FHolders; // under FHoldersLock: each added user's writer, of those that count as his
};

// The rows of DbValue by which the server decides whether it serves a book (the book's type,
// its version): the server's alone, no session changes, deletes or adds one.
inline constexpr TGUID ServedBookRows[] = {AccountBookTypeRowIID, AccountBookVersionRowIID};
// The refusal of a transaction that changed the row of ServedBookRows, or made one that repeats
// its IID.
QString ServedBookRowText(const TGUID& Row);
// The refusal of a transaction that left a row of DbValue whose IID is no text.
QString ServedBookKeyText();

// What a session's statements may do on the book, for one call. The guard allows what it lists
// and refuses every other access, each with ESqlError ("not authorized"):
//  1. Reads (SELECT, recursive common table expressions, a column read) of the book's own
//     tables and views (AccountBookTableNames, AccountBookViewNames) in main, and the count of
//     a common table expression's rows; the password digest reads as NULL.
//  2. Inserts, updates and deletes of the book's own tables in main. Those of Audit are decided
//     by the check before the commit (4.), with the user's bits; here they only mark the call
//     (TouchedUsers) unless they write the online and modified times alone.
//  3. The functions the program's SQL calls (SessionFunctions in accountbook/Sql.SessionRules).
//  Refused are: temporary objects of every kind, creating, dropping and altering tables, views,
//  indexes, triggers and virtual tables, REINDEX, ANALYZE, ATTACH, DETACH (and so VACUUM),
//  pragmas, transaction control, every other function, and any access SQLite may add. Under a
//  guard TSqliteDb refuses a statement that writes and answers rows, and a conflict clause.
//  4. A statement that writes runs in a transaction, its own or its batch's, and takes the
//     book's write lock, held to the end of the call or until ReleaseWriteLock. It commits only
//     when the table of users changed as the program's account operations change it with the
//     user's rights (TUserTableCheck, the user the writer), the rows by which the server
//     knows the book (ServedBookRows) are as they were and DbValue holds no new or changed row
//     whose IID is no text or repeats theirs (compared as the program compares IIDs); otherwise
//     it is rolled back and Refusal says why. The checks' own reads are allowed whole. Each
//     of the two tables is read only in a transaction that writes it.
//  5. A statement stops once it ran StatementLimit (counted from the call's start and each
//     block of rows sent), or once Cancelled answered true (asked at most every
//     CancelAskInterval); while it holds the write lock, once WriteLimit passed since the lock
//     was taken. The wait for the lock is bounded by the statement's limit, beyond it by the
//     turns under way meanwhile that go before it by the rounds (each the WriteLimit and
//     StatementLimit of its holder: its write, then its stop), and ends when the call is given
//     up (TWriterTurn::TakeBy): the statement then stops as it would running. The commit,
//     which nothing stops, is waited out whatever it takes (TWriterTurn::Committing); the log
//     it syncs is bounded (ServedTransactionLogBytes).
//  6. A write runs only if the call's session still stands once the write lock is taken: a
//     change of its user stored while it waited (UsersChanged, told before the lock goes)
//     refuses it before anything of it is written.
class TSessionGuard final : public ISqliteGuard {
public:
    static constexpr std::chrono::milliseconds CancelAskInterval{5};

    // SessionGone is asked once the write lock is taken: true when the session of the call ended
    // meanwhile (its user disabled, deleted or given another password); the write is then refused
    // with ESqlError before anything of it runs (SessionEnded). What it raises is the write's.
    TSessionGuard(TServedBook& Book, const TServedUser& User, std::chrono::milliseconds StatementLimit,
                  std::chrono::milliseconds WriteLimit, std::function<bool()> Cancelled,
                  std::function<bool()> SessionGone = nullptr);

    TVerdict Authorize(TAccess Access, const char* Object, const char* Column, const char* Schema) override;
    void BeforeWrite() override;
    bool MustStop() override;
    void Committing() override;
    // Audit (the users' rules) and DbValue (ServedBookRows): a transaction that writes neither
    // reads nothing of them.
    std::span<const char* const> WatchedTables() const override;
    void Begun(TSqliteDb& Db, int Table) override;
    void RowChanging(const TRowChange& Change, int Table) override;
    void BeforeCommit(TSqliteDb& Db, int Table) override;

    // The statement's time starts again (a row went to the program).
    void Restart();
    // Gives the write lock back, once the book has been told of a write to the table of users
    // (TServedBook::UsersChanged): the next writer checks its session against it.
    void ReleaseWriteLock();
    // Whether a write was refused because the call's session had ended when its turn came.
    bool SessionEnded() const { return FSessionEnded; }
    // Whether a statement wrote into Audit beyond the online and modified times.
    bool TouchedUsers() const { return FTouchedUsers; }
    // Whether a limit stopped the statement; WriteTimedOut: the write lock's; TurnTimedOut: its
    // wait for the write lock outlasted the statement's limit and the turns it waits out.
    bool TimedOut() const { return FTimedOut || FWriteTimedOut || FTurnTimedOut; }
    bool WriteTimedOut() const { return FWriteTimedOut; }
    bool TurnTimedOut() const { return FTurnTimedOut; }
    // The text of the transaction's check when it refused a write; empty otherwise.
    const QString& Refusal() const { return FRefusal; }
    // What the call's transactions that the check of the table of users passed did to the users.
    const TUserTableOutcome& UsersOutcome() const { return FUsersOutcome; }

private:
    // The checks of the transaction on watched table Table, reading with FOwnReads; a refusal
    // is kept in Refusal.
    void Check(TSqliteDb& Db, bool Commit, int Table);

    TServedBook& FBook;
    const TServedUser FUser;
    const std::chrono::milliseconds FLimit;
    const std::chrono::milliseconds FWriteLimit;
    const std::function<bool()> FCancelled;
    const std::function<bool()> FSessionGone;
    std::chrono::steady_clock::time_point FDeadline;
    std::chrono::steady_clock::time_point FWriteDeadline;
    std::chrono::steady_clock::time_point FNextCancelAsk; // of Cancelled
    bool FCancelSeen = false;
    std::unique_lock<TWriterTurn> FTurn;
    TUserTableCheck FUsers;
    TUserTableOutcome FUsersOutcome;
    TTypedRows FServedRows; // of DbValue, ServedBookRows and those of no text IID, as the transaction found them
    bool FOwnReads = false; // the transaction's checks read: the digest too
    bool FTouchedUsers = false;
    bool FTimedOut = false;
    QString FRefusal;
    bool FWriteTimedOut = false;
    bool FSessionEnded = false;
    bool FTurnTimedOut = false;
};

} // namespace kv
