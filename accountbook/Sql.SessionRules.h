// What the statements of a hosted book's session may do on the book, for every user alike: the
// one list of allowed accesses. The book server's guard applies it (and the user's rights on
// the table of users on top); in the assertions build the program's local data connections
// watch their own statements with it, so a statement that a hosted book would refuse fails the
// test that runs it, naming the statement and the access.
#pragma once

#include "accountbook/SqliteDb.h"

#include <QString>

#include <functional>

// The observing mode is on where Q_ASSERT checks (the assertions build), as the one-thread
// check of TSqliteDb.
#if !defined(QT_NO_DEBUG) || defined(QT_FORCE_ASSERTS)
#define ZEZER_SESSION_RULES_CHECK 1
#endif

namespace kv {

// The rules' answer on one access.
struct TSessionRule {
    ISqliteGuard::TVerdict Verdict = ISqliteGuard::TVerdict::Deny;
    // An insert, update or delete of the table of users (Audit) in main, answered Allow: what a
    // user may write there is for the caller to decide by the user's rights.
    bool WritesUsers = false;
};

// The rules (Object, Column, Schema as ISqliteGuard::Authorize names them):
//  1. Reads (SELECT, a column read) of the book's own tables and views (AccountBookTableNames,
//     AccountBookViewNames) in main; the password digest (Audit.MD5PassWrd) reads as NULL.
//     SQLite's own tables (sqlite_..., pragma_..., the eponymous virtual tables) are refused, and
//     so are common table expressions (a guarded connection refuses WITH before SQLite reads
//     the statement; the rules refuse what would reach them all the same).
//  2. Inserts, updates and deletes of the book's own tables in main (those of Audit: WritesUsers).
//  3. The functions the program's SQL calls (SessionFunctions in the source).
//  Every other access is refused (Deny), also one of a code SQLite may add.
// Extending the list: a statement kind or function that the program starts to send is added
// here, for the server and the observing mode at once, with the reason in the source.
TSessionRule SessionRule(ISqliteGuard::TAccess Access, const char* Object, const char* Column, const char* Schema);

// ---- The observing mode

// What a statement the rules refuse is reported to: the message names the Jet text and the
// refused access. Called from inside SQLite: it must not raise. The default ends the program
// with the message (qFatal): each test runs as a process of its own, so only that test fails.
// Answers the handler before; empty: the default.
using TSessionRuleHandler = std::function<void(const QString& Message)>;
TSessionRuleHandler SetSessionRuleHandler(TSessionRuleHandler Handler);

// The observer of the program's data connections (one for the process): reports every access
// that SessionRule denies, a statement that writes and answers rows or has a conflict clause,
// and one with WITH or of too large an expanded size (the server refuses these before they
// run), unless a TUnobserved of this thread lives.
// It changes nothing of what a statement does.
ISqliteObserver& SessionRulesObserver();

// While it lives, the statements this thread runs are not watched: only for a path that a
// hosted book never runs (the upgrade of a local book, ...), each use saying why.
class TUnobserved {
public:
    TUnobserved();
    ~TUnobserved();
    TUnobserved(const TUnobserved&) = delete;
    TUnobserved& operator=(const TUnobserved&) = delete;
    // Whether one lives on this thread.
    static bool Active();
};

// One call of a program's data connection on Db: with the observing mode on, its statements are
// shown to SessionRulesObserver for the scope (nesting: the observer before comes back). Db may
// be null: nothing is watched.
class TObservedCall {
public:
    explicit TObservedCall(TSqliteDb* Db);
    ~TObservedCall();
    TObservedCall(const TObservedCall&) = delete;
    TObservedCall& operator=(const TObservedCall&) = delete;

private:
    TSqliteDb* FDb = nullptr; // null: nothing was set
    ISqliteObserver* FBefore = nullptr;
};

} // namespace kv
