// One served account book and the guard of its sessions' statements.
#include "bookserver/Bookd.ServedBook.h"

#include "accountbook/AccountBookSchema.h"
#include "accountbook/AdoConn.Access.h"
#include "accountbook/DbError.h"
#include "accountbook/Kv.Authority.h"
#include "accountbook/Sql.SessionRules.h"
#include "accountbook/SqliteDb.h"

#include "core/SysUtils.h"

#include <QScopeGuard>

#include <cstdio>
#include <strings.h>
#include <utility>

namespace kv {

namespace {

const char DigestColumn[] = "MD5PassWrd";

bool Named(const char* name, const char* expected) {
    return name && ::strcasecmp(name, expected) == 0;
}

bool NamedOneOf(const char* name, std::initializer_list<const char*> names) {
    for (const char* expected : names)
        if (Named(name, expected)) return true;
    return false;
}

QString Sql(const QString& text) {
    return MakeRef<TJetSqlMaker>()->StrToSql(text);
}

QString Sql(const TGUID& value) {
    return MakeRef<TJetSqlMaker>()->GUIDToSql(value);
}

} // namespace

TServedBook::TServedBook(const QString& FileName) : FFileName(FileName) {
    std::unique_ptr<TSqliteDb> db = Open();
    // The program upgrades an older book before it settles a month with statements that no
    // session may send: the server does it here, once.
    try {
        const QString upgraded = UpgradeAccountBook(*db);
        if (!upgraded.isEmpty())
            std::fprintf(stderr, "zezer-bookd: %s was upgraded from version %s to %s\n", qPrintable(FFileName),
                         qPrintable(upgraded), qPrintable(NewAccountBookVersion()));
    } catch (const Exception& e) {
        throw Exception(QStringLiteral("%1 is of an older version and could not be upgraded, so it is not served: %2")
                            .arg(FFileName, e.Message()));
    }
    const QStringList repeats = AddVoucherNumberIndexes(*db);
    if (!repeats.isEmpty())
        std::fprintf(stderr, "zezer-bookd: %s repeats voucher numbers; these tables stay without their unique index: %s\n",
                     qPrintable(FFileName), qPrintable(repeats.join(QStringLiteral(", "))));
    GiveBack(std::move(db));
}

TServedBook::~TServedBook() = default;

QString TServedBook::AnnexFolder() const {
    return FFileName + QStringLiteral(".annex");
}

std::unique_ptr<TSqliteDb> TServedBook::Open() const {
    std::unique_ptr<TSqliteDb> db = OpenAccountBook(FFileName, TBookJournal::WriteAhead);
    db->LimitLength(SessionValueBytes, SessionPatternBytes);
    // A log that a stopped write filled goes back to this size at the next checkpoint (the
    // server makes one after such a write), not only when the server stops.
    db->ExecuteSqliteScript(QStringLiteral("PRAGMA journal_size_limit=%1").arg(ServedJournalLimitBytes));
    return db;
}

std::unique_ptr<TSqliteDb> TServedBook::Take() {
    {
        std::lock_guard lock(FPoolLock);
        if (!FIdle.empty()) {
            std::unique_ptr<TSqliteDb> db = std::move(FIdle.back());
            FIdle.pop_back();
            return db;
        }
    }
    return Open();
}

void TServedBook::GiveBack(std::unique_ptr<TSqliteDb> Db) {
    std::lock_guard lock(FPoolLock);
    FIdle.push_back(std::move(Db));
}

TServedBook::TLease::TLease(TServedBook& Book) : FBook(Book), FDb(Book.Take()) {}

TServedBook::TLease::~TLease() {
    if (!FDb || !FDb->IsOpen() || FDb->InTransaction()) return;
    FDb->SetGuard(nullptr);
    // A connection holding a temporary object would show it to every later call: it goes.
    try {
        if (FDb->OneValue(QStringLiteral("select count(*) From temp.sqlite_master;")).ToInt() != 0) return;
    } catch (const Exception&) {
        return;
    }
    FBook.GiveBack(std::move(FDb));
}

void TServedBook::TLease::Drop() {
    FDb.reset();
}

std::optional<TServedUser> TServedBook::ReadUser(TSqliteDb& Db, const QString& Where) {
    QList<Variant> row;
    if (!Db.FirstRow(QStringLiteral("select IID,UserName,MD5PassWrd,Status,AuthorityXML From main.Audit Where %1;").arg(Where),
                     row) ||
        row.size() < 5)
        return std::nullopt;
    TServedUser user;
    user.IID = row[0].ToGUID();
    user.UserName = row[1].ToString();
    user.Digest = row[2].IsNull() ? QString() : row[2].ToString();
    user.Enabled = row[3].IsNull() || row[3].ToInt() == 0;
    // The program's own rule over the product's items decides, as it does before it writes.
    const TAuthorityElements items = NewKvAuthorityElements();
    LoadAuthorityElements(row[4].IsNull() ? QString() : row[4].ToString(), items);
    const TGUID accounts = TMD5AccountAuthorityElement::ClassIID;
    user.MayAdd = AuthorityHasPower(items, accounts, 1);
    user.MayChangeRights = AuthorityHasPower(items, accounts, 2);
    user.MayResetPassword = AuthorityHasPower(items, accounts, 3);
    user.MayDelete = AuthorityHasPower(items, accounts, 4);
    return user;
}

std::optional<TServedUser> TServedBook::User(const TGUID& UserIID) {
    TLease lease(*this);
    return ReadUser(lease.Db(), QStringLiteral("IID=%1").arg(Sql(UserIID)));
}

std::optional<TServedUser> TServedBook::LogIn(const QString& UserName, const QString& Digest,
                                              const QString& OldFormDigest, bool& OldForm, bool& Known) {
    OldForm = false;
    TLease lease(*this);
    std::optional<TServedUser> user = ReadUser(lease.Db(), QStringLiteral("UserName=%1").arg(Sql(UserName)));
    Known = user.has_value();
    if (!user || !user->Enabled || Digest.isEmpty()) return std::nullopt;
    if (user->Digest.compare(Digest, Qt::CaseInsensitive) == 0) return user;
    // The old form is accepted as it stands: every password sharing its first bytes matches it,
    // so a match proves no more than it did, and the stored digest is never replaced by it.
    if (OldFormDigest.isEmpty() || user->Digest.compare(OldFormDigest, Qt::CaseInsensitive) != 0) return std::nullopt;
    OldForm = true;
    return user;
}

bool TServedBook::ChangePassword(const TGUID& UserIID, const QString& OldDigest, const QString& OldFormDigest,
                                 const QString& NewDigest) {
    if (NewDigest.isEmpty()) return false;
    TLease lease(*this);
    QStringList olds{Sql(OldDigest.toLower())};
    if (!OldFormDigest.isEmpty()) olds << Sql(OldFormDigest.toLower());
    int64_t changed = 0;
    {
        std::lock_guard turn(FWriteLock);
        changed = lease.Db().ExecuteEffect(
            QStringLiteral("update main.Audit set MD5PassWrd=%1, ModifiedTime=Now() where IID=%2 and lower(MD5PassWrd) in (%3);")
                .arg(Sql(NewDigest.toLower()), Sql(UserIID), olds.join(QLatin1Char(','))));
    }
    return changed == 1;
}

void TServedBook::KeepOnlyDigestOf(const QString& CopyFileName, const TGUID& UserIID) {
    TSqliteDb copy(CopyFileName, TSqliteDb::TOpenMode::OpenExisting);
    // secure_delete overwrites the old digests where they stood; the rollback journal goes
    // with the transaction.
    copy.ExecuteSqliteScript(QStringLiteral("PRAGMA journal_mode=DELETE; PRAGMA secure_delete=ON; "
                                            "UPDATE main.Audit SET MD5PassWrd=NULL WHERE IID<>'%1';")
                                 .arg(UserIID.ToString()));
}

// ---- The guard of a session's call

QString ServedBookRowText(const TGUID& Row) {
    return Format(u"账套的%s记录只能由服务器更改，不能修改、删除或新增，本次修改已撤销",
                  {Row == AccountBookVersionRowIID ? u"版本"_qs : u"类型"_qs});
}

TSessionGuard::TSessionGuard(TServedBook& Book, const TServedUser& User, std::chrono::milliseconds StatementLimit,
                             std::chrono::milliseconds WriteLimit, std::function<bool()> Cancelled)
    : FBook(Book), FUser(User), FLimit(StatementLimit), FWriteLimit(WriteLimit), FCancelled(std::move(Cancelled)),
      FTurn(Book.WriteLock(), std::defer_lock), FUsers(User.IID) {
    Restart();
}

void TSessionGuard::Restart() {
    FDeadline = std::chrono::steady_clock::now() + FLimit;
}

void TSessionGuard::ReleaseWriteLock() {
    if (FTurn.owns_lock()) FTurn.unlock();
}

void TSessionGuard::BeforeWrite() {
    if (FTurn.owns_lock()) return;
    FTurn.lock();
    // The wait for the other writers is no time of the statement's.
    Restart();
    FWriteDeadline = std::chrono::steady_clock::now() + FWriteLimit;
}

bool TSessionGuard::MustStop() {
    const auto now = std::chrono::steady_clock::now();
    if (FTurn.owns_lock() ? now > FWriteDeadline : now > FDeadline) {
        (FTurn.owns_lock() ? FWriteTimedOut : FTimedOut) = true;
        return true;
    }
    return FCancelled && FCancelled();
}

ISqliteGuard::TVerdict TSessionGuard::Write(bool Allowed) {
    if (!Allowed) return TVerdict::Deny;
    FTouchedUsers = true;
    return TVerdict::Allow;
}

QList<QList<Variant>> TSessionGuard::ReadServedRows(TSqliteDb& Db) {
    QList<QList<Variant>> rows;
    for (const TGUID& row : ServedBookRows) {
        QList<Variant> values;
        Db.FirstRow(QStringLiteral("select rowid, * From main.DbValue Where IID=%1;").arg(Sql(row)), values);
        rows << values;
    }
    return rows;
}

namespace {

const char* const GuardedTables[] = {"Audit", "DbValue"};
constexpr int UsersTable = 0;

} // namespace

void TSessionGuard::Check(TSqliteDb& Db, bool Commit, int Table) {
    FOwnReads = true;
    const auto reset = qScopeGuard([this] { FOwnReads = false; });
    try {
        if (Table == UsersTable) {
            Commit ? FUsers.BeforeCommit(Db, 0) : FUsers.Begun(Db, 0);
            return;
        }
        if (!Commit) {
            FServedRows = ReadServedRows(Db);
            return;
        }
        const QList<QList<Variant>> served = ReadServedRows(Db);
        for (qsizetype i = 0; i < served.size(); ++i)
            if (served[i] != FServedRows.value(i))
                throw ESqlError(ServedBookRowText(ServedBookRows[i]), 19 /* SQLITE_CONSTRAINT */);
    } catch (const ESqlError& e) {
        if (Commit) FRefusal = e.Message();
        throw;
    }
}

std::span<const char* const> TSessionGuard::WatchedTables() const {
    return GuardedTables;
}

void TSessionGuard::Begun(TSqliteDb& Db, int Table) {
    Check(Db, false, Table);
}

void TSessionGuard::BeforeCommit(TSqliteDb& Db, int Table) {
    // The table's state is checked, whatever the statements named.
    Check(Db, true, Table);
}

ISqliteGuard::TVerdict TSessionGuard::Authorize(TAccess Access, const char* Object, const char* Column,
                                                const char* Schema) {
    // What every user may do; on the table of users the user's bits decide. The transaction's
    // own checks read the digests too.
    const TSessionRule rule = SessionRule(Access, Object, Column, Schema);
    if (rule.Verdict == TVerdict::AsNull && FOwnReads) return TVerdict::Allow;
    if (!rule.WritesUsers) return rule.Verdict;
    if (Access == TAccess::Insert) return Write(FUser.MayAdd);
    if (Access == TAccess::Delete) return Write(FUser.MayDelete);
    if (NamedOneOf(Column, {"LastOnLineTime", "ModifiedTime"})) return TVerdict::Allow;
    return Write(Named(Column, DigestColumn) ? FUser.MayResetPassword : FUser.MayChangeRights);
}

} // namespace kv
