// The account book's schema: every table, index and view (the saved queries the reports read)
// and the seed rows of a new book, as SQLite text compiled into the program; creating a new
// empty book and opening an existing one. Never changes a file that is no account book.
#pragma once

#include "accountbook/DbError.h"
#include "accountbook/SqliteDb.h"
#include "core/Currency.h"
#include "core/Guid.h"
#include "core/Variant.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace kv {

// DbValue rows that identify a book.
inline constexpr TGUID AccountBookTypeRowIID = TGUID::FromLiteral("{A588053F-4C4D-4494-BDCD-F2959C497D78}");
inline constexpr TGUID AccountBookIdentityRowIID =
    TGUID::FromLiteral("{44C7E98F-D097-4E9C-9867-E3E38FD59CE0}");
inline constexpr TGUID AccountBookVersionRowIID =
    TGUID::FromLiteral("{B79A5687-4689-4283-A571-A08B73391C2A}");
// Built-in rows of every book.
inline constexpr TGUID AdministratorIID = TGUID::FromLiteral("{FE1EAC36-498F-4F8C-BF06-47A5D6746E51}");
inline constexpr TGUID BuiltInStoreRoomIID = TGUID::FromLiteral("{E2D6A86B-9268-4283-8444-693EAF3FA825}");
inline constexpr TGUID CashCapitalAccountIID = TGUID::FromLiteral("{65C5916A-8FB6-4FB6-948B-AD293E31F3D7}");

// The version text of new books.
QString NewAccountBookVersion();
// The version of the account book from which month settlement works.
inline constexpr Currency SettleAbleVersion = Currency::FromRaw(134000); // 13.40
// The company name of a new book until the user changes it.
QString PlaceholderCompanyName();

// The schema script: tables, indexes and views, without seed rows.
QString AccountBookSchemaSql();
// The query of the schema's view of that name (the text after "AS", without the closing
// ";"), for statements that re-create a view in an older book; empty when there is none.
QString AccountBookViewSql(const QString& ViewName);

// The names of the tables and of the views that the schema makes, lower case.
const QStringList& AccountBookTableNames();
const QStringList& AccountBookViewNames();

// How the upgrade reads the book it upgrades: the first column of the first row of a Jet query,
// Null when there is none.
using TBookValueReader = std::function<Variant(const QString& JetSql)>;

// The upgrade of a book older than SettleAbleVersion to it, as Jet statements for one batch:
// the saved queries the settlement reads made anew, the mark columns of the voucher and stock
// tables, the wares' picture name, the settlement's queries, and the version row. The program
// runs it on a local book before its first settlement; the server runs it when it opens such a
// book (UpgradeAccountBook).
// Each step makes only what the book lacks, as Read finds it: a mark column that is there as
// the upgrade makes it (a boolean of default 0) and the picture name are not added, a query of
// the settlement that is there is not made again, and a replaced query is dropped only where
// it is. So a book that has the parts of 13.40 while its version row says less ends at 13.40
// again, as a book upgraded once would. A mark column of another make fails its step, and so
// the batch. A read that fails may answer Null: the step it decides then runs.
QStringList UpgradeTo1340Sql(const TBookValueReader& Read);
// The same for a book as this program made books older than 13.40: with the replaced queries,
// without the marks and their queries, and with the picture name when WaresKeepPictures.
QStringList UpgradeTo1340Sql(bool WaresKeepPictures);
// Upgrades an open book older than SettleAbleVersion in one transaction; answers the version it
// had when it was upgraded, empty when it was not older. Raises as the database does (the book
// then keeps its version).
QString UpgradeAccountBook(TSqliteDb& db);

// Creates a new empty account book at fileName (":memory:" for one in memory) with every
// table, view and seed row, in one transaction, and answers it open. The book is written
// under NewAccountBookPartName and renamed into place once complete. Raises EDatabaseError
// when the file exists already; a failed creation leaves no file behind, and one killed
// midway leaves only the part, which the next creation removes.
std::unique_ptr<TSqliteDb> CreateAccountBook(const QString& fileName);
// "<file>.new": the name a book is created under.
QString NewAccountBookPartName(const QString& fileName);

// How a book file is journalled while open: a rollback journal keeps a closed book one
// self-contained file (the program); write-ahead logging lets many connections of one process
// read while one writes (the account-book server).
enum class TBookJournal { Rollback, WriteAhead };

// Voucher numbers: a voucher table's number (SN) is unique among its vouchers of the statuses
// that hold one (-1 draft, 0, 1, -3, -4), so that two users posting at once can never store one
// number twice: a unique index "<table>_SNUnique" enforces it. Empty numbers are not counted.
// Gives every voucher table of the book that lacks the index its index, unless the table's rows
// already repeat a number; answers the repeats of the tables left without it, one
// "<table>: <number>" each (empty when every table has its index). Raises as the database does.
QStringList AddVoucherNumberIndexes(TSqliteDb& db);

// The names of a book file that has more than one name, as found in the folder of the name
// looked at (a server's books are its folder's files), and the one to keep. After a crash the
// last commits are in the log of the name that was written through ("<name>-wal", not empty),
// and only a connection opened by that name plays it: the other names and their logs go.
struct TLinkedBookNames {
    QString Folder;      // the folder searched
    QString Keep;        // the name to keep: the one with a log that is not empty beside it (the
                         // newest log when several have one), else the name looked at
    bool KeepHasLog = false;
    QStringList Others;  // the other names found in Folder, file names only
    int Elsewhere = 0;   // names of the file in other folders, not looked at
};

// The names of the file fileName, which has Count names (hard links).
TLinkedBookNames LinkedBookNames(const QString& fileName, int Count);

// What to do with the names, in the user's words ("请保留…，删除…"), and the same in English
// for a log: file names only, the folder said by the caller.
QString LinkedBookAdvice(const TLinkedBookNames& Names);
QString LinkedBookAdviceInEnglish(const TLinkedBookNames& Names);

// A book file that has more than one name (a hard link): SQLite names a book's log after the
// name it was opened by, so each name would keep a log of its own, and a log left under one name
// would be played over what was written through the other, losing saved vouchers and corrupting
// the book. Such a file is never opened as a book; the refusal names the name to keep. A
// symbolic link is no second name: SQLite opens its target by the target's own name.
class ELinkedAccountBook : public EDatabaseError {
public:
    ELinkedAccountBook(const QString& fileName, int names, const TLinkedBookNames& found);
    int Names() const noexcept { return FNames; }
    const TLinkedBookNames& Found() const noexcept { return FFound; }

private:
    int FNames;
    TLinkedBookNames FFound;
};

// Raises ELinkedAccountBook when the file has more than one name; a file that cannot be looked
// at passes (its opening says why). The program checks before it opens a local book, the server
// before it serves one (a server's later connections to a book it serves do not ask again).
void CheckAccountBookHasOneName(const QString& fileName);

// Opens an existing account book. Raises ENotAccountBook, with the file unchanged, when it is
// not an SQLite database or its type row does not hold this product's account-book type
// (KvProgConst), and EDatabaseIOError when it cannot be opened.
std::unique_ptr<TSqliteDb> OpenAccountBook(const QString& fileName,
                                           TBookJournal journal = TBookJournal::Rollback);

} // namespace kv
