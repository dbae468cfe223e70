// The check of the table of users (Audit) in a transaction that writes it, at a cost that
// follows what the transaction changed: the rows it changed, each whole, and for the rules
// over the whole table (a name or a key no other user holds) the names or keys of the others,
// read from the book's indexes, only when a row is added, its IID changed or it is enabled.
// A login record or any other change of a user's own columns reads none of the other users.
#pragma once

#include "accountbook/Kv.Authority.h"
#include "accountbook/SqliteDb.h"
#include "accountbook/SqliteMemory.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace kv {

// What a transaction that the check passed did to the users, each by his IID's key (IIDKey): the
// server acts on it once the transaction is stored (whose user an added user counts as, which
// sessions end).
struct TUserTableOutcome {
    QStringList Added;          // rows made
    QStringList Managed;        // rows that stay, changed where only "修改权限(停启用)" may change them
    QStringList Deleted;        // rows gone
    QStringList Ended;          // rows gone, and rows whose status, password digest or IID changed
    bool WriterManages = false; // the writer holds "修改权限(停启用)" (a check without a writer: false)
    bool IsEmpty() const { return Added.isEmpty() && Managed.isEmpty() && Ended.isEmpty(); }
};

// The refusal of a change of the users by a writer who is no longer an enabled user.
QString UserTableWriterRefusal();

// The check raises ESqlError (SQLITE_CONSTRAINT) with UserTableRefusal at the first rule
// broken, which rolls the transaction back. It learns the rows the transaction changes from
// SQLite as they change (RowChanging: also each row of a DELETE without a condition and each
// row a REPLACE deletes, also a row whose rowid moves), keeping each as the transaction found
// it, and reads them again before the commit. Rows are matched by rowid; a row's key is its
// IID as the program compares IIDs (IIDKey); the built-in row is the first, by rowid, whose
// IID is the text of AdministratorIID. Only what the transaction changed is judged: every
// column of a new row, and the columns of a row that stays whose stored value (its type
// included) differs; what was left as found is never refused, so an older book's off-shape
// rows are served and written to. A user is enabled as UserStatusOf says (Kv.Authority).
// Its cost is linear in the rows the transaction changed (and, for a rule over the whole table,
// in the table's keys or names, read once): every loop counts its steps (Steps), and every
// 1,024 of them asks the connection's guard whether the call must stop, as SQLite's progress
// handler does between a statement's steps, so a server's write limit holds for the check too.
// What it keeps of the rows (as found, as they stand, the keys) counts to the call's memory
// (TSqliteCallBytes): beyond the call's budget the statement fails as out of memory.
// Invariants (the rules; "writer" is the user who writes, when the check knows one):
//  1. A row that stays keeps its IID and its rowid, and the rowid that stays keeps its IID
//     (an IID out of shape may be made the same IID in shape, by a writer who may change
//     rights); it keeps its UserName. No new or changed row shares its key with another row.
//     The table itself is not altered, dropped or made again.
//  2. The built-in Administrator (AdministratorIID) is never deleted, re-created, renamed or
//     disabled (a change of his status leaves him enabled) and keeps "查阅" and
//     "修改权限(停启用)" of the user-accounts item. A book that lost his row may make it again,
//     whole (enabled, with both), by a writer who holds "修改权限(停启用)"; a broken row may
//     always be made whole.
//  3. With a writer, from his row as the transaction found it: a new row needs "新增" and
//     holds no right he lacks unless he holds "修改权限(停启用)"; a change of the rights, the
//     status or any other column needs "修改权限(停启用)", of the digest "修改密码"; a row
//     goes only with "删除"; LastOnLineTime is written on his own row only, ModifiedTime on
//     any.
//  4. With a writer, every value set has its column's shape: IID the text of a GUID in the
//     program's form (upper case, braced); UserName a name UserNameRefusal passes, whose
//     UserNameKey no other row's name has; NikeName NULL or text of at most UserNameChars;
//     Status the integer 0 or -1; MD5PassWrd text of the program's form (IsDigestForm);
//     ARangeSet an integer; LinkMan_IID NULL or a GUID's text in the program's form;
//     EstablishTime, ModifiedTime, LastOnLineTime NULL or the date text
//     "yyyy-mm-dd hh:nn:ss[.zzz]" of a day the calendar has; Comments, AuthorityXML, ARangeXML
//     NULL or text of at most UserTextBytes.
//  5. A row made enabled (a new one, or one whose status turns enabled) bears no name
//     that another enabled row bears, by UserNameKey: two disabled users of one name may be
//     enabled one at a time.
//  6. With a writer, a transaction that changes any user is refused (UserTableWriterRefusal)
//     unless the writer's row, as the transaction found it, is there and enabled: a user
//     disabled or deleted while his write waited holds no right.
//  Without a writer (a local book's batch) rules 1, 2 and 5 hold, the shapes of a restored
//  built-in row's status and name too, and any other user may go.
class TUserTableCheck final : public ITransactionCheck {
public:
    TUserTableCheck();
    explicit TUserTableCheck(const TGUID& Writer);
    ~TUserTableCheck() override;

    // Audit alone: a transaction that writes no user reads nothing of the table.
    std::span<const char* const> WatchedTables() const override;
    // Reads the table's form, the writer's row and the built-in row as the transaction finds
    // them.
    void Begun(TSqliteDb& Db, int Table) override;
    // Keeps the row as the transaction found it, the first time it changes.
    void RowChanging(const TRowChange& Change, int Table) override;
    void BeforeCommit(TSqliteDb& Db, int Table) override;
    // The steps of its loops since the transaction began: rows kept and read, columns and
    // keys compared. What it cost, counted rather than timed.
    int64_t Steps() const { return FSteps; }
    // What the last transaction did to the users, once BeforeCommit passed it; empty while a
    // transaction is under way and after one it refused. Its texts count to the call's memory.
    const TUserTableOutcome& Outcome() const { return FOutcome; }

private:
    struct TState;
    std::optional<TGUID> FWriter;
    std::unique_ptr<TState> FState;
    int64_t FSteps = 0;
    TUserTableOutcome FOutcome;
    std::unique_ptr<TSqliteCallBytes> FOutcomeBytes;
};

} // namespace kv
