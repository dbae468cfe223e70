// The local account-book database: one SQLite file (or ":memory:") that takes Jet SQL text,
// translates it, runs it and answers typed values. The only unit that talks to SQLite's
// connections (SqliteMemory is SQLite's allocator); it owns the connection handle and every
// prepared statement, and never shows anything to the user.
#pragma once

#include "accountbook/DataConn.h"
#include "accountbook/JetTranslator.h"
#include "core/Variant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// The one-thread check of TSqliteDb (see its design) is on where Q_ASSERT checks.
#if !defined(QT_NO_DEBUG) || defined(QT_FORCE_ASSERTS)
#define ZEZER_SQLITE_THREAD_CHECK 1
#include <atomic>
#include <functional>
#include <thread>
#endif

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

namespace kv {

class TSqliteDb;

// The text with which the function row_as_read fails its statement, followed by the sign it
// was given (TSqliteDb::IsRowNotAsRead).
inline constexpr char RowNotAsReadText[] = "row not as read: ";

// A value as SQLite stores it: the storage type and the text (a number as SQLite writes it, a
// blob's bytes read as text). Two values are the same when both are.
enum class TStorage : uint8_t { Null, Integer, Real, Text, Blob };
struct TTypedValue {
    TStorage Type = TStorage::Null;
    QString Text;
    bool operator==(const TTypedValue&) const = default;
};

// A row of a watched table that a statement is about to insert, update or delete, as SQLite's
// pre-update hook tells it: every row a statement writes, also each row of a DELETE without a
// condition and each row that a REPLACE deletes. Valid only while ITransactionCheck::RowChanging
// runs.
class TRowChange {
public:
    enum class TKind { Insert, Update, Delete };
    TKind Kind = TKind::Insert;
    int64_t OldRowId = 0; // an update's or a delete's rowid before (an update may move it)
    int64_t NewRowId = 0; // an insert's or an update's rowid after
    // The table's columns, and a column's value before (an update or a delete only).
    int ColumnCount() const;
    TTypedValue Old(int Column) const;

private:
    friend class TSqliteDb;
    sqlite3* FDb = nullptr;
};

// Something checked inside a transaction, for the tables it watches (named as in main, without
// regard to case). Whether a transaction writes a watched table is learned from SQLite as it
// prepares each statement of the transaction (an insert, update or delete of the table, its
// dropping or altering, also by a trigger the statement fires), never from the statement's text.
// For each watched table that the transaction writes, Begun comes before the first statement
// that writes it runs (the table is then as the transaction found it, since no earlier statement
// wrote it) and BeforeCommit before the transaction commits. A table the transaction does not
// write is not asked about, so the check reads nothing of it then. Either may raise, which rolls
// the transaction back and is raised.
class ITransactionCheck {
public:
    virtual ~ITransactionCheck() = default;
    // The watched tables; Table below is an index into them.
    virtual std::span<const char* const> WatchedTables() const = 0;
    virtual void Begun(TSqliteDb& Db, int Table) = 0;
    // Each row of the table that a statement of the transaction changes, after Begun. What it
    // raises fails the statement once it has run (SQLite's hook cannot stop it).
    virtual void RowChanging(const TRowChange& Change, int Table);
    virtual void BeforeCommit(TSqliteDb& Db, int Table) = 0;
};

// What a guarded connection lets its statements do, asked as SQLite compiles them, and when a
// running statement must stop. Statements that the connection runs for itself (a batch's
// BEGIN and COMMIT, the opening) are never asked about. Under a guard:
//  - a statement that writes and answers rows (RETURNING) and one with a conflict clause
//    (INSERT OR ..., REPLACE INTO, UPDATE OR ..., ON CONFLICT) are refused before they run;
//  - SQLite prepares a statement without asking MustStop, in time that grows with what it
//    expands from the text: a statement whose expanded size (TJetTranslator, with the book's
//    views) is more than TSqliteDb::GuardedStatementTokens tokens is refused before SQLite reads
//    it (code TSqliteDb::TooManyTokensCode), and so is one with WITH (SQLITE_AUTH): a common
//    table expression is expanded at each reference, a few of them doubling at each level;
//  - a statement that writes runs in a transaction, its own or its batch's, which the guard
//    checks (ITransactionCheck) before it commits; one run for rows answers none;
//  - a batch's statements are all translated and prepared before the guard's BeforeWrite: a
//    preparation, which no guard can stop, keeps no other writer waiting.
class ISqliteGuard : public ITransactionCheck {
public:
    // Each of SQLite's action codes is one access; a code this layer does not know is Other.
    // Object and Column as named here; Schema is the database ("main", "temp", an attached one)
    // of a table's read or write, and "temp" for every temporary object made or dropped.
    enum class TAccess {
        Select,       // a SELECT, also one inside another statement
        Recursive,    // a recursive common table expression
        Read,         // Object: table, Column: column
        Insert,       // Object: table
        Update,       // Object: table, Column: column
        Delete,       // Object: table
        Function,     // Object: the function
        Attach,       // Object: the file name
        Detach,       // Object: the schema name
        Pragma,       // Object: the pragma
        Transaction,  // BEGIN, COMMIT, ROLLBACK, SAVEPOINT, RELEASE
        CreateTable,  // Object: table
        DropTable,    // Object: table
        AlterTable,   // Object: table
        CreateIndex,  // Object: index, Column: its table
        DropIndex,    // Object: index, Column: its table
        CreateView,   // Object: view
        DropView,     // Object: view
        CreateTrigger, // Object: trigger, Column: its table
        DropTrigger,  // Object: trigger, Column: its table
        VirtualTable, // creating or dropping one; Object: table
        Reindex,      // Object: index
        Analyze,      // Object: table
        Other,        // any other code, such as one SQLite may add
    };
    enum class TVerdict {
        Allow,
        AsNull, // Read only: the column reads as NULL
        Deny,   // the statement is refused (ESqlError, "not authorized")
    };
    virtual TVerdict Authorize(TAccess Access, const char* Object, const char* Column, const char* Schema) = 0;
    // Before a statement that writes runs (sqlite3_stmt_readonly false) and before a batch's
    // transaction begins; may wait.
    virtual void BeforeWrite() = 0;
    // Asked now and then while a statement is translated and runs, and before it is prepared;
    // true stops it with ESqlError (code SQLITE_INTERRUPT) wherever it was.
    virtual bool MustStop() = 0;
    // Just before a transaction's COMMIT, which nothing stops once it runs (its log bounded by
    // LimitTransactionLog).
    virtual void Committing() {}
    // A guard checks no table unless it says so.
    std::span<const char* const> WatchedTables() const override { return {}; }
    void Begun(TSqliteDb&, int) override {}
    void BeforeCommit(TSqliteDb&, int) override {}
};

// Watches what a connection's statements do as a guard would see them, and changes nothing:
// every statement compiles and runs as without it, in no transaction of its own. Statements
// that the connection runs for itself are not shown to it either. Neither call may raise (the
// first is called from inside SQLite).
class ISqliteObserver {
public:
    virtual ~ISqliteObserver() = default;
    // Each access of a statement as SQLite compiles it (as ISqliteGuard::Authorize is asked),
    // with the statement's Jet text.
    virtual void Access(const QString& JetSql, ISqliteGuard::TAccess Access, const char* Object, const char* Column,
                        const char* Schema) = 0;
    // A statement that a guard refuses before it runs: it writes and Why ("answers rows", "has a
    // conflict clause").
    virtual void RefusedWrite(const QString& JetSql, const char* Why) = 0;
    // A statement that a guard refuses before SQLite reads it, with the refusal's text (WITH,
    // the expanded size).
    virtual void RefusedText(const QString& JetSql, const QString& Why) = 0;
};

// Rows of one query, read forward once. Values are typed by the declared type of a plain
// column: GUID_TEXT gives a TGUID, DATETIME_TEXT a TDateTime, CURRENCY_REAL a Currency
// rounded half to even to 4 decimals, YESNO_INTEGER a boolean (non-zero is true). Other
// columns and expressions come back as SQLite typed them (integer, double, text); NULL is Null.
// The current row is also a TSqlRow: its getters read the cell straight into the type asked
// for; only a conversion that the program does not make on its reads (a text read as a
// number, say) goes through the cell's Variant.
// A cursor must not outlive its database; after the database was closed or reopened it raises.
class TSqliteCursor final : public TSqlRow {
public:
    TSqliteCursor(TSqliteCursor&& other) noexcept;
    TSqliteCursor& operator=(TSqliteCursor&& other) noexcept;
    TSqliteCursor(const TSqliteCursor&) = delete;
    TSqliteCursor& operator=(const TSqliteCursor&) = delete;
    ~TSqliteCursor();

    // Moves to the next row; false after the last. Raises ESqlError or EDatabaseIOError.
    bool Next();
    int ColumnCount() const override;
    QString ColumnName(int column) const;
    // A value of the current row.
    Variant Value(int column) const override;
    void ReadValues(QList<Variant>& values) const override;

    bool IsNull(int column) const override;
    int ToInt(int column) const override;
    double ToDouble(int column) const override;
    Currency ToCurrency(int column) const override;
    TDateTime ToDateTime(int column) const override;
    bool ToBool(int column) const override;
    TGUID ToGUID(int column) const override;
    QString ToString(int column) const override;
    // A cell of the current row as a copy of the row's bytes takes it, read with one look-up.
    struct TStoredCell {
        enum TKind : uint8_t {
            WrittenGuid, // Text: a GUID column's text in the form a GUID is written in (braced,
                         // upper case), which is the text Value's GUID prints
            Utf8Text,    // Text: a text that Value reads as a string of the same characters: valid
                         // UTF-8, in a column whose kind does not read it as a GUID or a date
            Read,        // Value: the cell's value (a number, Null, or a GUID or date read from
                         // its text)
            Stored,      // a text or blob that Value reads otherwise: Value(column) reads it
        };
        TKind Kind = Read;
        std::string_view Text; // valid while the row stands
        int64_t Bytes = 0;     // of a text or blob as stored (a text's UTF-8); 0 for any other cell
        Variant Value;         // of a Read cell only
    };
    TStoredCell Stored(int column) const;
    // The first Count cells of the row, as Stored reads each, into Cells.
    void StoredRow(TStoredCell* Cells, int Count) const;

private:
    friend class TSqliteDb;
    TSqliteCursor(TSqliteDb* db, sqlite3_stmt* stmt, QString sql);
    void TypeColumns();
    // The value of a cell of the current row (of the given column), as Value answers it.
    Variant CellValue(sqlite3_value* cell, int column) const;
    // A cell of the current row as Stored reads it, into Cell (its Value only when it is Read).
    void StoredCell(sqlite3_value* cell, int column, TStoredCell& Cell) const;
    // A number stored in a CURRENCY_REAL column as Value types it into amount; false out of
    // Currency's range (the number then comes back as stored).
    static bool StoredCurrency(double value, Currency& amount);
    // A text (UTF-8, null for Null) stored in a GUID_TEXT or DATETIME_TEXT column read as its
    // type; nullopt when it is none.
    std::optional<TGUID> StoredGuid(int column, const char* text, int size) const;
    std::optional<TDateTime> StoredDate(int column, const char* text, int size) const;

    // The last text of a GUID or date column and what it read as: a list repeats its store
    // rooms, kinds and dates from row to row, and reads each run once.
    struct TLastText {
        int Size = -1; // -1: none kept
        char Text[40];
        std::optional<TGUID> Guid;
        std::optional<TDateTime> Date;
    };
    // Whether a column's text is the one it held when last asked; remembers it when not.
    static bool SameTextAsLast(TLastText& last, const char* text, int size);

    TSqliteDb* FDb = nullptr;
    sqlite3_stmt* FStmt = nullptr;
    QString FSql;                // the Jet text, for error messages
    uint64_t FGeneration = 0;    // the opening of the database the statement belongs to
    std::vector<uint8_t> FKinds; // value kind of each column, from its declared type
    mutable std::vector<TLastText> FLastTexts; // of each column
};

// Design:
//  1. Every Jet text goes through TJetTranslator before SQLite sees it; a command holds exactly
//     one statement (text after it other than blanks and ";" is refused, not skipped).
//  2. A batch runs in one transaction: BEGIN IMMEDIATE, every statement, COMMIT; any error
//     rolls everything back and is raised. Nothing of a failed batch stays stored.
//  3. Errors are ESqlError (the statement's fault; the link stays usable) or EDatabaseIOError
//     (I/O error, corrupt or foreign file, file cannot be opened, and for commands that write:
//     file moved or deleted while open): only the second is a lost link.
//  4. The connection runs with a rollback journal (a closed book is one self-contained file),
//     synchronous=FULL, a busy time-out and foreign keys off; Year, Month, Day, DateValue and
//     the aggregate last are registered on it.
//  5. One thread at a time is inside a database; SQLite takes no lock of its own around the
//     calls (the connection is opened with SQLITE_OPEN_NOMUTEX). A thread is inside from the
//     start to the end of a call of TSqliteDb or of one of its cursors that calls into SQLite
//     through the connection: opening, closing and reopening it, putting a guard on it,
//     preparing a statement and stepping it to its end or to its next row, reading a cell or a
//     column's name of a cursor's current row, finalizing a cursor's statement (its
//     destruction), a batch's BEGIN, COMMIT and ROLLBACK, a script, a backup, a check and a
//     copy, with every callback that SQLite makes from inside (the guard's questions, the
//     registered functions). A cursor held open between two calls is not inside, nor is a
//     database that is merely open.
//     The thread inside may enter again (nesting: OneValue runs a cursor, a guard's callback
//     may read). A thread may start a statement while a cursor of its own stays open (a read
//     whose progress display pumps events), and another thread may enter once nobody is inside
//     (a hand-over: a book is opened on a worker thread, then read on the user-interface
//     thread; the book server lends a connection to one call after another).
//     Where Q_ASSERT checks (ZEZER_SQLITE_THREAD_CHECK: the assertions build), every entry
//     records the thread inside and its depth, and a thread that enters while another is inside
//     ends the program with a message naming the file and both threads (or calls the handler a
//     test put in place). Elsewhere the check is compiled out and costs nothing.
class TSqliteDb {
public:
    enum class TOpenMode {
        OpenExisting, // the file must exist; nothing is created
        CreateNew,    // the file must not exist; an empty database is created
    };

    static constexpr int BusyTimeoutMs = 5000;

    // Opens or creates the database file (":memory:" for a database in memory). Raises
    // EDatabaseIOError when the file is missing (OpenExisting), exists (CreateNew), cannot be
    // opened or is no SQLite database.
    TSqliteDb(const QString& fileName, TOpenMode mode);
    ~TSqliteDb();
    TSqliteDb(const TSqliteDb&) = delete;
    TSqliteDb& operator=(const TSqliteDb&) = delete;

    const QString& FileName() const { return FFileName; }
    bool IsMemory() const;
    bool IsOpen() const { return FDb != nullptr; }
    // Closes the file; a running transaction is rolled back. Commands then raise.
    void Close();
    // Closes and opens the same file again (not for ":memory:").
    void Reopen();

    // Runs one Jet statement that returns no rows; answers the number of rows it inserted,
    // changed or deleted. With Check, the statement runs in its own transaction checked by it,
    // as ExecuteStatements runs one.
    int64_t ExecuteEffect(const QString& jetSql, ITransactionCheck* Check = nullptr);
    // Opens the rows of one Jet query.
    TSqliteCursor Query(const QString& jetSql);
    // The first column of the first row; Null when there is no row.
    Variant OneValue(const QString& jetSql);
    // The values of the first row; false (and `values` empty) when there is no row.
    bool FirstRow(const QString& jetSql, QList<Variant>& values);

    // Splits a batch text (TJetTranslator::SplitBatch) and runs its statements in one
    // transaction; answers how many ran (0: nothing to run, no transaction was started).
    int ExecuteBatch(const QString& batch);
    // Runs Jet statements in one transaction, checked by Check (may be null) and the guard;
    // answers how many ran. Under a guard every statement is prepared before the guard's
    // BeforeWrite and the transaction; without one each is prepared once the statements before
    // it ran, so that a statement may use what an earlier one made (an upgrade's new table).
    int ExecuteStatements(const QStringList& jetStatements, ITransactionCheck* Check = nullptr);

    // Runs SQLite text of several statements as it is, without translation: the program's
    // own schema scripts, never user or Jet text.
    void ExecuteSqliteScript(const QString& sqliteText);

    // Copies the open database into fileName (replaced when it exists) with SQLite's online
    // backup; the copy appears complete or not at all.
    void BackupTo(const QString& fileName);
    // "ok" when PRAGMA integrity_check finds nothing; else its findings, one a line.
    QString IntegrityCheck();
    // Writes a compacted copy of the database, with every index rebuilt, into fileName (VACUUM
    // INTO), which must not exist; a failed copy leaves no file behind.
    void VacuumInto(const QString& fileName);
    // Whether a connection of this process holds the file open.
    static bool IsFileOpen(const QString& fileName);
    bool InTransaction() const;
    // Whether the file was deleted, renamed or replaced since it was opened.
    bool IsFileMoved() const;
    // Puts the guard on every later statement (null: none); the guard outlives its use.
    void SetGuard(ISqliteGuard* Guard);
    // Shows every later statement to the observer (null: none), beside the guard if there is
    // one; the observer outlives its use. Answers the observer before. Kept, as the guard is,
    // over a closed database, and applied again once it is open again.
    ISqliteObserver* SetObserver(ISqliteObserver* Observer);
    // Whether the error code is that of a statement stopped by the guard's MustStop.
    static bool IsInterrupted(int Code);
    // The largest expanded size (tokens, blanks not counted; see TJetTranslator) of a statement
    // under a guard. SQLite prepares in a step that no guard can stop, and its time grows faster
    // than the text where it weighs conditions against each other: 5,000 ANDed comparisons on
    // one table (about 30,000 tokens) took 0.1-0.16 s, 10,000 0.3-0.5 s, 20,000 1.2-1.4 s; 64
    // joined tables with 5,000 conditions 1.8 s; a sub-select flattened ten levels deep with
    // four references a level (390 characters) 6.7 s (SQLite 3.40, one core). At this bound
    // the worst of them prepares in 0.07 s (6,665 ANDed comparisons), 0.1-0.2 s on a busy
    // machine. The book's largest view counts 4,261, the program's largest statement (the month
    // settlement's insert of period prices, through that view) 8,984.
    static constexpr int64_t GuardedStatementTokens = 40000;
    // The code of the refusal of a longer one: SQLITE_TOOBIG, marked as this layer's.
    static constexpr int TooManyTokensCode = 18 /* SQLITE_TOOBIG */ | (0x80 << 8);
    static bool IsTooManyTokens(int Code) { return Code == TooManyTokensCode; }
    // For tests: off, a guarded statement of any expanded size is prepared (WITH stays
    // refused), so that what bounds its memory shows without this first line.
    static void CheckExpandedSize(bool On);
    // What an SQLite result code (primary or extended) says of a failure's cause, for the
    // messages that name it.
    enum class TFailureKind {
        Locked,       // busy or locked by another connection
        Constraint,   // a constraint refused the write
        ReadOnly,     // the file cannot be written
        DiskFull,
        IOError,
        Corrupt,      // damaged, or no SQLite database
        CantOpen,
        NoPermission, // the system's or an authorizer's refusal
        Interrupted,
        Other,
    };
    static TFailureKind FailureKindOf(int Code);

#ifdef ZEZER_SQLITE_THREAD_CHECK
    // The thread inside the database now; std::thread::id() when none (see 5. above).
    std::thread::id ThreadInside() const { return FInside.load(); }
    // What a thread that enters while another is inside calls with the message before the
    // program ends: it may raise to leave without entering (a test's handler); when it
    // returns, the program ends. Answers the handler before; empty: none.
    using TOverlapHandler = std::function<void(const QString& Message)>;
    static TOverlapHandler SetOverlapHandler(TOverlapHandler Handler);
#endif

    // Bounds every text or blob a statement makes or stores, and the text of one statement, to
    // Bytes: a statement that would go beyond fails at once (ESqlError, SQLITE_TOOBIG); and the
    // pattern of a LIKE or GLOB to PatternBytes (ESqlError).
    void LimitLength(int Bytes, int PatternBytes);
    // Bounds the write-ahead log a guarded transaction writes to Bytes (0: no bound): one whose
    // pages written, with those its cache may still hold, pass it is stopped as it runs (asked as
    // the guard is) or before its COMMIT, with ESqlError (SQLITE_TOOBIG, TransactionLogText), so
    // that no commit syncs more. The local book sets none.
    void LimitTransactionLog(int64_t Bytes);
    // The refusal of a transaction beyond the bound, in Chinese.
    static QString TransactionLogText(int64_t Bytes);
    // Takes SQLite's checkpoint out of the commit: after each commit Frames is set to the frames
    // of the write-ahead log, for the owner to checkpoint them when it sees fit (null: SQLite's
    // own checkpoint at commit again). Frames outlives the connection.
    void CountLogFrames(std::atomic<int>* Frames);
    static bool IsTooBig(int Code);
    // Whether a failure (its SQLite code and text, as a local book raises it or a hosted book's
    // server tells it) is the guard row_as_read(Count, Sign) refusing a write whose row is no
    // longer as it was read, with this sign: a statement the program writes with a sign it drew
    // for that write alone (TRowGuard, elements/Sql.DbFillAbleEment).
    static bool IsRowNotAsRead(int Code, const QString& Message, const QString& Sign);
    // Whether the error code is that of an allocation SQLite did not get (TSqliteMemory
    // refuses one beyond a budget or the ceiling).
    static bool IsOutOfMemory(int Code);
    // The bytes SQLite holds for the connection (its page cache, its schema, its statements),
    // as TSqliteMemory counts them; 0 without it.
    int64_t MemoryBytes() const { return FMemory; }
    // Lets go of what the connection's page cache holds beyond the pages in use.
    void ReleaseMemory();

private:
    friend class TSqliteCursor;
    // A thread inside the database for the scope of a call (see 5. above); empty without the
    // check.
    class TInside;

    void Open(TOpenMode mode);
    void CheckOpen() const;
    void CheckWritable() const;
    sqlite3_stmt* Prepare(const QString& sqliteText, const QString& jetSql);
    void RunStatement(const QString& sqliteText, const QString& jetSql);
    // Steps a prepared statement to its end, after Begun of each watched table written and not
    // begun yet; under a guard, a statement that writes takes the guard's BeforeWrite, and
    // outside a transaction runs in one of its own that the guard checks.
    void StepToEnd(sqlite3_stmt* stmt, const QString& jetSql);
    // BEGIN IMMEDIATE, body, BeforeCommit of each watched table begun, COMMIT; a failure rolls
    // back and is raised.
    void RunInTransaction(const QString& jetSql, const std::function<void()>& body);
    // The watched tables of an operation's transaction (see ITransactionCheck): the guard's and
    // the check's, while the operation prepares and runs its statements.
    struct TWatchedTable {
        ITransactionCheck* Check = nullptr;
        int Table = 0;
        const char* Name = nullptr;
        bool Written = false; // a statement prepared for the transaction writes it
        bool Begun = false;
    };
    class TWatchScope;
    // The authorizer's write of Table, as AccessOf names it. The first write of a watched table
    // of the operation sets SQLite's pre-update hook, which tells each row (RowChanging) until
    // the operation ends; SQLite then deletes a table's rows one by one.
    void MarkWritten(ISqliteGuard::TAccess Access, const char* Table);
    void RowChanging(int Op, const char* Schema, const char* Table, int64_t OldRowId, int64_t NewRowId);
    void BeginWritten();
    void ExecNative(const char* sql, const QString& context);
    // The authorizer while open (it marks the watched tables written; it asks the guard and
    // shows the observer), the progress check while a guard is on.
    void InstallHooks();
    static int Authorize(void* self, int action, const char* a, const char* b, const char* schema,
                         const char* trigger);
    static int ProgressCheck(void* self);
    // The log the transaction under way has written (Committing: and what its commit may still
    // write from the cache), in bytes.
    int64_t TransactionLogBytes(bool Committing) const;
    // The size of the write-ahead log file (-1 when it cannot be read), and its header's salts
    // (empty then), which SQLite changes when the log starts again from its head.
    int64_t WalFileBytes() const;
    QByteArray WalSalt() const;
    [[noreturn]] void RaiseLogLimit(const QString& jetSql) const;
    // Whether the guard stops the statement that runs (never one of the connection's own).
    bool MustStop() const;
    // Raises as SQLite does for a statement that MustStop stopped.
    [[noreturn]] void RaiseInterrupted(const QString& jetSql) const;
    // The SQLite text of a Jet statement; under a guard the translation asks MustStop as it
    // goes, and a statement of too many tokens is refused.
    QString Translate(const QString& jetSql);
    // FViewSizes, read again from the book when its schema changed.
    const TJetTranslator::TViewSizes& ViewSizes();
    void RollbackQuietly();
    [[noreturn]] void RaiseError(int code, const QString& jetSql) const;

    QString FFileName;
    QString FOpenKey; // the file's key in the process's list of open files while open
    sqlite3* FDb = nullptr;
    uint64_t FGeneration = 0; // counts the openings; cursors of an earlier one are dead
    ISqliteGuard* FGuard = nullptr;
    ISqliteObserver* FObserver = nullptr;
    QString FObservedSql; // the Jet text of the statement being compiled, while observed
    // The sizes of the book's views as of schema version FViewSchema, checked again at the first
    // watched statement after a guard or an observer is set (FViewsChecked false).
    TJetTranslator::TViewSizes FViewSizes;
    int64_t FViewSchema = -1;
    bool FViewsChecked = false;
    bool FOwnStatement = false; // ExecNative runs: the guard is not asked
    int64_t FLogLimit = 0;      // LimitTransactionLog
    int64_t FFrameBytes = 0;    // a page of the log with its frame's head
    int64_t FWrittenAtBegin = 0; // pages the connection had written when its transaction began
    QByteArray FWalName;         // the book's write-ahead log file, once a bound is set
    int64_t FWalAtBegin = 0;     // its size when the transaction began
    QByteArray FWalSaltAtBegin;  // its header's salts then: others once the log started again
    bool FLogStopped = false;   // the progress handler stopped a transaction at the bound
    std::vector<TWatchedTable> FWatched;
    bool FWatching = false; // an operation's TWatchScope lives
    bool FRowHook = false;  // the pre-update hook is set
    std::exception_ptr FRowFailure; // what a check's RowChanging raised, for the statement
    mutable int64_t FMemory = 0; // see MemoryBytes; counted by the thread inside
#ifdef ZEZER_SQLITE_THREAD_CHECK
    mutable std::atomic<std::thread::id> FInside{}; // the thread inside; none: nobody
    mutable int FDepth = 0; // the entries of the thread inside that have not ended
#endif
};

// The lock that keeps other processes off a database file while this one must be its only
// user (a repair replaces the file: a process holding the old one open would go on writing
// into a file that is gone). Every process that opens the file holds a shared lock on it as
// long as any of its connections is open; the holder takes the exclusive one.
// The locks are advisory locks of the open file description (F_OFD_SETLK) on one byte apart
// from the bytes SQLite locks, so they never meet SQLite's own locks, and two descriptors
// conflict even within one process exactly as two processes do. A descriptor of a database
// file is never closed while a connection of the process may hold SQLite's locks on it
// (closing any descriptor of a file drops the process's POSIX locks on it): the lock's
// descriptor is unlocked and kept when the last connection closes, and closed only once
// the name leads to another file.
// Invariants:
//  1. While a holder lives, no other process can open the file; connections of this process
//     can. The holder raises when a connection is open as it is made.
//  2. A process killed while holding a lock loses it with its descriptors.
class TExclusiveFileHold {
public:
    // Raises EFileInUse when a connection of this process or another process holds the file
    // open, EDatabaseIOError when it cannot be opened.
    explicit TExclusiveFileHold(const QString& fileName);
    ~TExclusiveFileHold();
    TExclusiveFileHold(const TExclusiveFileHold&) = delete;
    TExclusiveFileHold& operator=(const TExclusiveFileHold&) = delete;

private:
    QString FKey;
};

// The lock that keeps every other server off a database file while this process serves it:
// an exclusive lock of the open file description on a byte of its own (apart from SQLite's
// bytes and from TExclusiveFileHold's), taken through the descriptor of the process's list of
// open files, which is never closed while a connection may hold SQLite's locks on the file.
// The lock belongs to the file, not to a name: a symbolic or hard link to a served file, from
// any folder, meets it. Connections of this process open the file as before; a program that
// opens it to read or write meets no lock.
// Invariants:
//  1. While a hold lives, no other hold of the file is had, in this process or another.
//  2. Releasing the hold closes no descriptor; a process killed while holding it loses it.
class TServedFileHold {
public:
    // Raises EFileInUse when another hold has the file (InThisProcess when it is this
    // process's), EDatabaseIOError when the file cannot be opened for writing.
    explicit TServedFileHold(const QString& fileName);
    ~TServedFileHold();
    TServedFileHold(const TServedFileHold&) = delete;
    TServedFileHold& operator=(const TServedFileHold&) = delete;

private:
    QString FKey;
};

// The byte a lock of TFileLockHandle is taken on: the open file's (connections and
// TExclusiveFileHold) or the served file's (TServedFileHold).
enum class TFileLockByte { Open, Served };

// A lock on a file through a descriptor of its own. Each process uses one per file (the
// connections' shared lock, a holder's exclusive one, a server's hold); a test stands in for
// a second running program with another.
class TFileLockHandle {
public:
    explicit TFileLockHandle(const QString& fileName); // raises EDatabaseIOError
    ~TFileLockHandle();
    TFileLockHandle(const TFileLockHandle&) = delete;
    TFileLockHandle& operator=(const TFileLockHandle&) = delete;
    // False when another descriptor holds a conflicting lock (errno EAGAIN or EACCES), or the
    // descriptor, open for reading only, cannot take an exclusive one (EBADF).
    bool TryLock(bool exclusive, TFileLockByte byte = TFileLockByte::Open);
    void Unlock(TFileLockByte byte = TFileLockByte::Open);
    // Whether the name still leads to the file this descriptor has open.
    bool IsFileOf(const QString& fileName) const;

private:
    int FFd = -1;
};

} // namespace kv
