// One served account book and the guard of its sessions' statements.
#include "bookserver/Bookd.ServedBook.h"

#include "accountbook/AccountBookSchema.h"
#include "accountbook/AdoConn.Access.h"
#include "accountbook/Kv.Authority.h"
#include "accountbook/SqliteDb.h"

#include <cstdio>
#include <strings.h>

namespace kv {

namespace {

const char AuditTable[] = "Audit";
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
    FBook.GiveBack(std::move(FDb));
}

void TServedBook::TLease::Drop() {
    FDb.reset();
}

std::optional<TServedUser> TServedBook::ReadUser(TSqliteDb& Db, const QString& Where) {
    QList<Variant> row;
    if (!Db.FirstRow(QStringLiteral("select IID,UserName,MD5PassWrd,Status,AuthorityXML From Audit Where %1;").arg(Where),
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
                                              const QString& OldFormDigest, QString& Replaced) {
    Replaced.clear();
    TLease lease(*this);
    std::optional<TServedUser> user = ReadUser(lease.Db(), QStringLiteral("UserName=%1").arg(Sql(UserName)));
    if (!user || !user->Enabled || Digest.isEmpty()) return std::nullopt;
    if (user->Digest.compare(Digest, Qt::CaseInsensitive) == 0) return user;
    if (OldFormDigest.isEmpty() || user->Digest.compare(OldFormDigest, Qt::CaseInsensitive) != 0) return std::nullopt;
    // The old form matched: the stored digest takes the new form once, unless it changed since.
    {
        std::lock_guard turn(FWriteLock);
        const int64_t changed = lease.Db().ExecuteEffect(
            QStringLiteral("update Audit set MD5PassWrd=%1 where IID=%2 and MD5PassWrd=%3;")
                .arg(Sql(Digest.toLower()), Sql(user->IID), Sql(user->Digest)));
        if (changed != 1) return std::nullopt;
    }
    Replaced = user->Digest;
    user->Digest = Digest.toLower();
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
            QStringLiteral("update Audit set MD5PassWrd=%1, ModifiedTime=Now() where IID=%2 and lower(MD5PassWrd) in (%3);")
                .arg(Sql(NewDigest.toLower()), Sql(UserIID), olds.join(QLatin1Char(','))));
    }
    return changed == 1;
}

void TServedBook::KeepOnlyDigestOf(const QString& CopyFileName, const TGUID& UserIID) {
    TSqliteDb copy(CopyFileName, TSqliteDb::TOpenMode::OpenExisting);
    // secure_delete overwrites the old digests where they stood; the rollback journal goes
    // with the transaction.
    copy.ExecuteSqliteScript(QStringLiteral("PRAGMA journal_mode=DELETE; PRAGMA secure_delete=ON; "
                                            "UPDATE Audit SET MD5PassWrd=NULL WHERE IID<>'%1';")
                                 .arg(UserIID.ToString()));
}

// ---- The guard of a session's call

TSessionGuard::TSessionGuard(TServedBook& Book, const TServedUser& User, std::chrono::milliseconds StatementLimit,
                             std::chrono::milliseconds WriteLimit, std::function<bool()> Cancelled)
    : FBook(Book), FUser(User), FLimit(StatementLimit), FWriteLimit(WriteLimit), FCancelled(std::move(Cancelled)),
      FTurn(Book.WriteLock(), std::defer_lock) {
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

ISqliteGuard::TVerdict TSessionGuard::Authorize(TAccess Access, const char* Object, const char* Column) {
    switch (Access) {
    case TAccess::Read:
        if (Named(Object, AuditTable) && Named(Column, DigestColumn)) return TVerdict::AsNull;
        // Other statements' texts and the file's raw pages would show what the column hides.
        if (NamedOneOf(Object, {"sqlite_stmt", "sqlite_dbpage", "dbstat"})) return TVerdict::Deny;
        return TVerdict::Allow;
    case TAccess::Insert:
        return Named(Object, AuditTable) ? Write(FUser.MayAdd) : TVerdict::Allow;
    case TAccess::Delete:
        return Named(Object, AuditTable) ? Write(FUser.MayDelete) : TVerdict::Allow;
    case TAccess::Update:
        if (!Named(Object, AuditTable) || NamedOneOf(Column, {"LastOnLineTime", "ModifiedTime"}))
            return TVerdict::Allow;
        return Write(Named(Column, DigestColumn) ? FUser.MayResetPassword : FUser.MayChangeRights);
    case TAccess::AlterTable:
    case TAccess::DropTable:
        return Named(Object, AuditTable) ? TVerdict::Deny : TVerdict::Allow;
    case TAccess::Function:
        // printf and format write a character at a time as far as they are asked, past every
        // length limit and in one step that no time limit stops; the program uses neither.
        return NamedOneOf(Object,
                          {"load_extension", "readfile", "writefile", "edit", "fts3_tokenizer", "printf", "format"})
                   ? TVerdict::Deny
                   : TVerdict::Allow;
    case TAccess::Attach:
    case TAccess::Detach:
    case TAccess::Pragma:
    case TAccess::Transaction:
    case TAccess::Trigger:
    case TAccess::VirtualTable:
        return TVerdict::Deny;
    case TAccess::Other:
        return TVerdict::Allow;
    }
    return TVerdict::Deny;
}

} // namespace kv
