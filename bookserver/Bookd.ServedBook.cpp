// One served account book and the guard of its sessions' statements.
#include "bookserver/Bookd.ServedBook.h"

#include "accountbook/AccountBookSchema.h"
#include "accountbook/AdoConn.Access.h"
#include "accountbook/DbError.h"
#include "accountbook/Kv.Authority.h"
#include "accountbook/Sql.SessionRules.h"
#include "accountbook/SqliteDb.h"
#include "accountbook/SqliteMemory.h"

#include "core/SysUtils.h"

#include <QScopeGuard>

#include <algorithm>
#include <cstdio>
#include <map>
#include <strings.h>
#include <utility>

namespace kv {

namespace {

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

// The longest name a login reads the book for: far beyond the longest that the check of the
// table of users lets a row hold (UserNameChars), and far below what a request may carry.
constexpr qsizetype LoginNameChars = 1024;
static_assert(LoginNameChars >= 16 * UserNameChars);

// Whether a book may hold the name a login sends. A longer one, or one with a NUL (which would
// end the statement's text inside its quotes), is no row's: the book is not read for it.
bool MayBeStored(const QString& UserName) {
    return UserName.size() <= LoginNameChars && !UserName.contains(QChar(0));
}

} // namespace

namespace {

// The hold of a book file for this server; raises EBookNotServed when it cannot be had.
std::unique_ptr<TServedFileHold> HoldBookFile(const QString& fileName) {
    try {
        // Before the hold: a second name's server may have died with its log unplayed.
        CheckAccountBookHasOneName(fileName);
    } catch (const ELinkedAccountBook& e) {
        // The names are those of the server's folder: the program is told no path of it.
        throw EBookNotServed(QStringLiteral("%1 is not served: the file has %2 names (hard links), and each name would "
                                            "keep a write-ahead log of its own; in %3 %4")
                                 .arg(fileName)
                                 .arg(e.Names())
                                 .arg(e.Found().Folder, LinkedBookAdviceInEnglish(e.Found())),
                             u"该帐套文件有多个名称(硬链接)，服务器不提供它：请系统管理员"_qs + LinkedBookAdvice(e.Found()));
    }
    try {
        return std::make_unique<TServedFileHold>(fileName);
    } catch (const EFileInUse& e) {
        throw EBookNotServed(QStringLiteral("%1 is not served: %2").arg(fileName, e.Message()),
                             u"该帐套文件正由另一个帐套服务器提供(同一个文件的另一个名称或链接)，本服务器不提供它"_qs);
    } catch (const Exception& e) {
        throw EBookNotServed(QStringLiteral("%1 is not served: %2").arg(fileName, e.Message()),
                             u"服务器未能打开该帐套文件"_qs);
    }
}

} // namespace

TServedBook::TServedBook(const QString& FileName) : FFileName(FileName), FHold(HoldBookFile(FileName)) {
    const auto refuse = [&](const QString& why, const QString& cause) {
        throw EBookNotServed(QStringLiteral("%1 is not served: %2").arg(FFileName, why), cause);
    };
    std::unique_ptr<TSqliteDb> db;
    try {
        db = Open();
    } catch (const ENotAccountBook& e) {
        if ((e.SqliteCode() & 0xff) == 26 /* SQLITE_NOTADB */)
            refuse(e.Message(), u"该帐套文件不是SQLite数据库(已损坏，或不是帐套文件)，服务器不提供它"_qs);
        refuse(e.Message(), u"该文件不是本程序的帐套，服务器不提供它"_qs);
    } catch (const Exception& e) {
        refuse(e.Message(), u"服务器未能打开该帐套文件"_qs);
    }
    const QString noUsers = u"该帐套没有用户表，无法登录，服务器不提供它"_qs;
    try {
        if (db->OneValue(QStringLiteral("select count(*) From main.sqlite_master Where type='table' and "
                                        "name='Audit' collate nocase;"))
                .ToInt() == 0)
            refuse(QStringLiteral("it has no table of users (Audit)"), noUsers);
    } catch (const EBookNotServed&) {
        throw;
    } catch (const Exception& e) {
        refuse(e.Message(), u"服务器未能打开该帐套文件"_qs);
    }
    // The program upgrades an older book before it settles a month with statements that no
    // session may send: the server does it here, once.
    try {
        const QString upgraded = UpgradeAccountBook(*db);
        if (!upgraded.isEmpty())
            std::fprintf(stderr, "zezer-bookd: %s was upgraded from version %s to %s\n", qPrintable(FFileName),
                         qPrintable(upgraded), qPrintable(NewAccountBookVersion()));
    } catch (const Exception& e) {
        refuse(QStringLiteral("it is of an older version and could not be upgraded: %1").arg(e.Message()),
               u"该帐套的版本较旧且未能升级，服务器不提供它"_qs);
    }
    // Every login reads the users so: a table of users without their columns logs nobody in.
    try {
        ReadUsers(*db, QStringLiteral("0"));
    } catch (const Exception& e) {
        refuse(QStringLiteral("its table of users cannot be read: %1").arg(e.Message()), noUsers);
    }
    const QStringList repeats = AddVoucherNumberIndexes(*db);
    if (!repeats.isEmpty())
        std::fprintf(stderr, "zezer-bookd: %s repeats voucher numbers; these tables stay without their unique index: %s\n",
                     qPrintable(FFileName), qPrintable(repeats.join(QStringLiteral(", "))));
    GiveBack(std::move(db));
}

TServedBook::~TServedBook() {
    for (const std::unique_ptr<TSqliteDb>& db : FIdle)
        TSqliteMemory::EndIdle(db->MemoryBytes());
}

QString TServedBook::AnnexFolder() const {
    return FFileName + QStringLiteral(".annex");
}

std::unique_ptr<TSqliteDb> TServedBook::Open() const {
    std::unique_ptr<TSqliteDb> db = OpenAccountBook(FFileName, TBookJournal::WriteAhead);
    db->LimitLength(SessionValueBytes, SessionPatternBytes);
    db->LimitTransactionLog(ServedTransactionLogBytes);
    db->CountLogFrames(&FLogFrames);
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
            TSqliteMemory::EndIdle(db->MemoryBytes());
            return db;
        }
    }
    return Open();
}

void TServedBook::GiveBack(std::unique_ptr<TSqliteDb> Db) {
    // The idle connections' caches stay within their share of the ceiling: one beyond it lets
    // its cache go, and goes itself when that is not enough.
    if (!TSqliteMemory::KeepIdle(Db->MemoryBytes())) {
        Db->ReleaseMemory();
        if (!TSqliteMemory::KeepIdle(Db->MemoryBytes())) return;
    }
    std::unique_lock lock(FPoolLock);
    if (FIdle.size() >= IdleConnections) {
        lock.unlock();
        TSqliteMemory::EndIdle(Db->MemoryBytes());
        return;
    }
    FIdle.push_back(std::move(Db));
}

TServedBook::TLease::TLease(TServedBook& Book)
    : FBook(Book), FRefusedBefore(FCall.Refusal() != TSqliteCall::TRefusal::None), FDb(Book.Take()) {}

TServedBook::TLease::~TLease() {
    if (!FDb || !FDb->IsOpen() || FDb->InTransaction()) return;
    // SQLite left a step that ran out of memory as it could: the connection goes, whole or not.
    if (!FRefusedBefore && FCall.Refusal() != TSqliteCall::TRefusal::None) return;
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

std::vector<TServedUser> TServedBook::ReadUsers(TSqliteDb& Db, const QString& Where) {
    // A row of another IID than text (a blob that reads as a user's GUID) is no user; a digest
    // is read as stored. The status is the login's rule (UserStatusSql): a status not set, or a
    // text or blob "0", enables nobody.
    TSqliteCursor cursor = Db.Query(
        QStringLiteral("select IID, UserName, typeof(MD5PassWrd), MD5PassWrd, %2, "
                       "typeof(AuthorityXML), AuthorityXML From main.Audit Where typeof(IID)='text' and (%1) "
                       "order by rowid;")
            .arg(Where, UserStatusSql(TUserStatus::Enabled)));
    std::vector<TServedUser> users;
    while (cursor.Next()) {
        const std::optional<TGUID> iid = TGUID::TryParse(cursor.ToString(0));
        if (!iid) continue;
        TServedUser user;
        user.IID = *iid;
        user.UserName = cursor.ToString(1);
        if (cursor.ToString(2) == u"text") user.Digest = cursor.ToString(3);
        user.Enabled = cursor.ToInt(4) == 1;
        // The program's own rule over the product's items decides, as it does before it writes.
        user.MayResetPassword =
            AccountsRightsOf(cursor.ToString(5) == u"text" ? cursor.ToString(6) : QString()).MayResetPassword;
        users.push_back(std::move(user));
    }
    return users;
}

std::optional<TServedUser> TServedBook::User(const TGUID& UserIID) {
    TLease lease(*this);
    std::vector<TServedUser> users = ReadUsers(lease.Db(), QStringLiteral("IID=%1").arg(Sql(UserIID)));
    if (users.empty()) return std::nullopt;
    return std::move(users.front());
}

std::vector<TServedUser> TServedBook::Users(const std::vector<TGUID>& UserIIDs) {
    constexpr size_t PerRead = 256;
    std::vector<TServedUser> users;
    if (UserIIDs.empty()) return users;
    TLease lease(*this);
    for (size_t at = 0; at < UserIIDs.size(); at += PerRead) {
        QStringList iids;
        for (size_t i = at; i < std::min(UserIIDs.size(), at + PerRead); ++i)
            iids << Sql(UserIIDs[i]);
        std::vector<TServedUser> read = ReadUsers(lease.Db(), QStringLiteral("IID in (%1)").arg(iids.join(u',')));
        std::move(read.begin(), read.end(), std::back_inserter(users));
    }
    return users;
}

TGUID TServedBook::HolderOf(const TGUID& UserIID) const {
    std::lock_guard lock(FHoldersLock);
    TGUID holder = UserIID;
    // Each entry names a writer as he counted when he wrote: a few steps at most, and never
    // round (UsersStored makes no entry that leads back to its user).
    for (size_t steps = 0; steps <= FHolders.size(); ++steps) {
        const auto found = FHolders.find(holder);
        if (found == FHolders.end()) break;
        holder = found->second;
    }
    return holder;
}

void TServedBook::UsersStored(const TGUID& Writer, const TUserTableOutcome& Outcome) {
    if (Outcome.IsEmpty()) return;
    const auto guids = [](const QStringList& keys) {
        std::vector<TGUID> iids;
        for (const QString& key : keys)
            if (const std::optional<TGUID> iid = TGUID::TryParse(key)) iids.push_back(*iid);
        return iids;
    };
    const TGUID holder = HolderOf(Writer);
    std::lock_guard lock(FHoldersLock);
    for (const TGUID& gone : guids(Outcome.Deleted))
        FHolders.erase(gone);
    if (Outcome.WriterManages)
        for (const TGUID& taken : guids(Outcome.Managed))
            FHolders.erase(taken);
    for (const TGUID& added : guids(Outcome.Added)) {
        if (Outcome.WriterManages || added == holder || added == AdministratorIID)
            FHolders.erase(added);
        else
            FHolders[added] = holder;
    }
}

std::optional<TServedUser> TServedBook::LogIn(const QString& UserName, const QString& Digest,
                                              const QString& OldFormDigest, bool& OldForm, bool& Known) {
    OldForm = false;
    Known = false;
    if (!MayBeStored(UserName)) return std::nullopt;
    TLease lease(*this);
    // The built-in row's name and the built-in name are that row's alone; no other row of the
    // name logs in.
    const QString builtIn = Sql(AdministratorIID), name = Sql(UserName);
    std::vector<TServedUser> users = ReadUsers(lease.Db(), QStringLiteral("IID=%1 and UserName=%2").arg(builtIn, name));
    if (users.empty() && IIDKey(UserName) != IIDKey(QLatin1String(BuiltInUserName)))
        users = ReadUsers(lease.Db(), QStringLiteral("IID<>%1 and UserName=%2").arg(builtIn, name));
    Known = !users.empty();
    std::erase_if(users, [](const TServedUser& user) { return !user.Enabled; });
    if (users.empty() || Digest.isEmpty()) return std::nullopt;
    // The old form is accepted as it stands: every password sharing its first bytes matches it,
    // so a match proves no more than it did, and the stored digest is never replaced by it.
    const auto matches = [&](const TServedUser& user, bool& oldForm) {
        oldForm = false;
        if (user.Digest.isEmpty()) return false;
        if (user.Digest.compare(Digest, Qt::CaseInsensitive) == 0) return true;
        oldForm = !OldFormDigest.isEmpty() && user.Digest.compare(OldFormDigest, Qt::CaseInsensitive) == 0;
        return oldForm;
    };
    bool oldForm = false;
    const auto found = std::find_if(users.begin(), users.end(), [&](const TServedUser& user) { return matches(user, oldForm); });
    if (found == users.end()) return std::nullopt;
    if (users.size() > 1)
        throw ELoginRefused(Format(u"有%d个启用的用户名为%s的用户，无法确定登录哪一个。请系统管理员禁用或删除其中多余的用户后再登录",
                               {int(users.size()), UserName}));
    OldForm = oldForm;
    return *found;
}

TServedBook::TPasswordChange TServedBook::ChangePassword(const TGUID& UserIID, const QString& OldDigest,
                                                        const QString& OldFormDigest, const QString& NewDigest,
                                                        std::chrono::steady_clock::time_point Deadline,
                                                        const std::function<bool()>& Stop,
                                                        const std::function<bool()>& SessionGone,
                                                        const std::function<void()>& Stored) {
    // The form a statement must give a digest (the program's), told in its words.
    if (!IsDigestForm(NewDigest)) throw ESqlError(UserTableColumnRule(u"MD5PassWrd"_qs), 19 /* SQLITE_CONSTRAINT */);
    TLease lease(*this);
    QStringList olds{Sql(OldDigest.toLower())};
    if (!OldFormDigest.isEmpty()) olds << Sql(OldFormDigest.toLower());
    if (!FWriteLock.TakeBy(Deadline, Stop, HolderOf(UserIID).ToString(), {}, UserIID == AdministratorIID))
        throw ESqlError(u"等待帐套的其他写入结束的时间已超过服务器的时限，密码未修改，请稍后再试"_qs, 9 /* SQLITE_INTERRUPT */);
    const std::lock_guard turn(FWriteLock, std::adopt_lock);
    if (SessionGone && SessionGone()) return TPasswordChange::SessionEnded;
    const int64_t changed = lease.Db().ExecuteEffect(
        QStringLiteral("update main.Audit set MD5PassWrd=%1, ModifiedTime=Now() where IID=%2 and lower(MD5PassWrd) in (%3);")
            .arg(Sql(NewDigest), Sql(UserIID), olds.join(QLatin1Char(','))));
    if (changed != 1) return TPasswordChange::NotMatched;
    UsersChanged();
    if (Stored) Stored();
    return TPasswordChange::Changed;
}

void TServedBook::KeepOnlyDigestOf(const QString& CopyFileName, const TGUID& UserIID) {
    const TSqliteCall call;
    TSqliteDb copy(CopyFileName, TSqliteDb::TOpenMode::OpenExisting);
    // secure_delete overwrites the old digests where they stood; the rollback journal goes
    // with the transaction.
    copy.ExecuteSqliteScript(QStringLiteral("PRAGMA journal_mode=DELETE; PRAGMA secure_delete=ON; "
                                            "UPDATE main.Audit SET MD5PassWrd=NULL WHERE IID<>'%1';")
                                 .arg(UserIID.ToString()));
}

// ---- The writers' turn

bool TWriterTurn::TakeBy(std::chrono::steady_clock::time_point Deadline, const std::function<bool()>& Stop,
                         const QString& User, std::chrono::steady_clock::duration Holds, bool Foremost) {
    std::unique_lock lock(FLock);
    const uint64_t ticket = FNextTicket++;
    // A foremost waiter's turn counts to no round.
    uint64_t round = FRound;
    if (!Foremost) {
        const auto last = FLast.find(User);
        if (last != FLast.end()) round = std::max(FRound, last->second + 1);
        FLast[User] = round;
    }
    const auto place = FLine.insert(FLine.end(), {round, ticket, User, Foremost});
    ChooseNext();
    for (;;) {
        if (!FHeld && FNext == ticket) {
            FLine.erase(place);
            FHeld = true;
            FHeldSince = std::chrono::steady_clock::now();
            FHeldUntil = Holds > Holds.zero() ? FHeldSince + Holds : std::chrono::steady_clock::time_point::min();
            if (!Foremost) FRound = round;
            // A user who waits no more and whose rounds are past counts from the present again.
            std::erase_if(FLast, [&](const auto& user) {
                return user.second < FRound && std::none_of(FLine.begin(), FLine.end(), [&](const TWaiter& waiter) {
                           return waiter.User == user.first;
                       });
            });
            ChooseNext();
            return true;
        }
        // The turn under way goes before this waiter: its bound is waited out while this
        // waiter's own turn comes in its round or the next (after one turn of each other user
        // at most), not behind more of its user's own.
        if (FHeld && (Foremost || round <= FRound + 1)) Deadline = std::max(Deadline, WaitedOutUntil());
        const auto now = std::chrono::steady_clock::now();
        bool stop = now >= Deadline;
        if (!stop && Stop) {
            lock.unlock();
            stop = Stop();
            lock.lock();
        }
        if (stop) {
            FLine.erase(place);
            ChooseNext();
            // The next in line may be free to go now.
            lock.unlock();
            FChanged.notify_all();
            return false;
        }
        FChanged.wait_until(lock, now + std::min<std::chrono::steady_clock::duration>(Deadline - now, StopAskInterval));
    }
}

std::chrono::steady_clock::time_point TWriterTurn::WaitedOutUntil() const {
    using TTime = std::chrono::steady_clock::time_point;
    if (FHeldUntil == TTime::min() || FHeldUntil == TTime::max()) return FHeldUntil;
    return FHeldUntil + (FHeldUntil - FHeldSince);
}

void TWriterTurn::ChooseNext() {
    const auto next = std::min_element(FLine.begin(), FLine.end(), [](const TWaiter& a, const TWaiter& b) {
        if (a.Foremost != b.Foremost) return a.Foremost;
        return a.Round != b.Round && !a.Foremost ? a.Round < b.Round : a.Ticket < b.Ticket;
    });
    if (next != FLine.end()) FNext = next->Ticket;
}

void TWriterTurn::lock() {
    TakeBy(std::chrono::steady_clock::time_point::max(), nullptr);
}

bool TWriterTurn::try_lock() {
    std::lock_guard lock(FLock);
    if (FHeld || !FLine.empty()) return false;
    FHeld = true;
    FHeldUntil = std::chrono::steady_clock::time_point::min();
    return true;
}

int TWriterTurn::Waiting() {
    std::lock_guard lock(FLock);
    return int(FLine.size());
}

void TWriterTurn::Committing() {
    {
        std::lock_guard lock(FLock);
        if (FHeld) FHeldUntil = std::chrono::steady_clock::time_point::max();
    }
    FChanged.notify_all();
}

void TWriterTurn::unlock() {
    {
        std::lock_guard lock(FLock);
        FHeld = false;
    }
    FChanged.notify_all();
}

// ---- The guard of a session's call

QString ServedBookRowText(const TGUID& Row) {
    return Format(u"账套的%s记录只能由服务器更改，不能修改、删除或新增，本次修改已撤销",
                  {Row == AccountBookVersionRowIID ? u"版本"_qs : u"类型"_qs});
}

QString ServedBookKeyText() {
    return u"账套参数记录的标识必须是GUID文本，本次修改已撤销"_qs;
}

TSessionGuard::TSessionGuard(TServedBook& Book, const TServedUser& User, std::chrono::milliseconds StatementLimit,
                             std::chrono::milliseconds WriteLimit, std::function<bool()> Cancelled,
                             std::function<bool()> SessionGone)
    : FBook(Book), FUser(User), FLimit(StatementLimit), FWriteLimit(WriteLimit), FCancelled(std::move(Cancelled)),
      FSessionGone(std::move(SessionGone)), FTurn(Book.WriteLock(), std::defer_lock), FUsers(User.IID) {
    Restart();
}

void TSessionGuard::Restart() {
    FDeadline = std::chrono::steady_clock::now() + FLimit;
}

void TSessionGuard::ReleaseWriteLock() {
    if (!FTurn.owns_lock()) return;
    if (FTouchedUsers) FBook.UsersChanged();
    FTurn.unlock();
}

void TSessionGuard::BeforeWrite() {
    if (FTurn.owns_lock()) return;
    // The turn is held for the write limit, then for at most the statement limit while the
    // statement stops and rolls back.
    if (!FBook.WriteLock().TakeBy(FDeadline, [this] { return FCancelSeen = FCancelled && FCancelled(); },
                                  FBook.HolderOf(FUser.IID).ToString(), FWriteLimit + FLimit,
                                  FUser.IID == AdministratorIID)) {
        if (!FCancelSeen) FTurnTimedOut = true;
        throw ESqlError(QStringLiteral("the statement stopped while it waited for the book's writer"),
                        9 /* SQLITE_INTERRUPT */);
    }
    FTurn = std::unique_lock<TWriterTurn>(FBook.WriteLock(), std::adopt_lock);
    // A change of the session's user stored while it waited ends the write here, before it runs.
    if (FSessionGone) {
        bool gone = true;
        try {
            gone = FSessionGone();
        } catch (...) {
            FTurn.unlock();
            throw;
        }
        if (gone) {
            FTurn.unlock();
            FSessionEnded = true;
            throw ESqlError(QStringLiteral("the session ended while its write waited for the book's writer"),
                            23 /* SQLITE_AUTH */);
        }
    }
    // The wait for the other writers is no time of the statement's.
    Restart();
    FWriteDeadline = std::chrono::steady_clock::now() + FWriteLimit;
}

void TSessionGuard::Committing() {
    if (FTurn.owns_lock()) FBook.WriteLock().Committing();
}

bool TSessionGuard::MustStop() {
    const auto now = std::chrono::steady_clock::now();
    if (FTurn.owns_lock() ? now > FWriteDeadline : now > FDeadline) {
        (FTurn.owns_lock() ? FWriteTimedOut : FTimedOut) = true;
        return true;
    }
    if (FCancelSeen) return true;
    // Asking gRPC whether the call was given up polls its queue: a post's statements would ask
    // it dozens of times a millisecond.
    if (!FCancelled || now < FNextCancelAsk) return false;
    FNextCancelAsk = now + CancelAskInterval;
    return FCancelSeen = FCancelled();
}

namespace {

const char* const GuardedTables[] = {"Audit", "DbValue"};
constexpr int UsersTable = 0;

} // namespace

void TSessionGuard::Check(TSqliteDb& Db, bool Commit, int Table) {
    FOwnReads = true;
    const auto reset = qScopeGuard([this] { FOwnReads = false; });
    // The rows by which the server knows the book, and every row whose IID is no text (a blob
    // copy of them among it), as stored.
    const auto servedRows = [&] {
        return ReadTypedRows(Db, u"DbValue"_qs,
                              QStringLiteral("typeof(IID)<>'text' or IID in (%1,%2)")
                                  .arg(Sql(ServedBookRows[0]), Sql(ServedBookRows[1])));
    };
    try {
        if (Table == UsersTable) {
            if (!Commit) return FUsers.Begun(Db, 0);
            FUsers.BeforeCommit(Db, 0);
            const TUserTableOutcome& outcome = FUsers.Outcome();
            FUsersOutcome.Added << outcome.Added;
            FUsersOutcome.Managed << outcome.Managed;
            FUsersOutcome.Deleted << outcome.Deleted;
            FUsersOutcome.Ended << outcome.Ended;
            FUsersOutcome.WriterManages = outcome.WriterManages;
            return;
        }
        if (!Commit) {
            FServedRows = servedRows();
            return;
        }
        const TTypedRows served = servedRows();
        if (served.Columns != FServedRows.Columns || served.Rows != FServedRows.Rows) {
            // Named by the first row that differs, after or before.
            const int iid = served.Column("iid");
            const auto differs = [&](const TTypedRows& in, const TTypedRows& other) -> const TTypedRow* {
                for (const TTypedRow& row : in.Rows)
                    if (std::find(other.Rows.begin(), other.Rows.end(), row) == other.Rows.end()) return &row;
                return nullptr;
            };
            const TTypedRow* row = differs(served, FServedRows);
            if (!row) row = differs(FServedRows, served);
            const QString key = row && iid >= 0 ? IIDKey(row->Values[iid].Text) : QString();
            for (const TGUID& own : ServedBookRows)
                if (key == IIDKey(own.ToString()))
                    throw ESqlError(ServedBookRowText(own), 19 /* SQLITE_CONSTRAINT */);
            throw ESqlError(ServedBookKeyText(), 19 /* SQLITE_CONSTRAINT */);
        }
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

void TSessionGuard::RowChanging(const TRowChange& Change, int Table) {
    if (Table == UsersTable) FUsers.RowChanging(Change, 0);
}

void TSessionGuard::BeforeCommit(TSqliteDb& Db, int Table) {
    // The table's state is checked, whatever the statements named.
    Check(Db, true, Table);
}

ISqliteGuard::TVerdict TSessionGuard::Authorize(TAccess Access, const char* Object, const char* Column,
                                                const char* Schema) {
    // The transaction's own checks read with texts of their own: the digests and the storage
    // types too.
    if (FOwnReads) return TVerdict::Allow;
    // What every user may do. A write to the table of users is decided before the commit by the
    // check, with the user's bits (TUserTableCheck): here it only marks the call.
    const TSessionRule rule = SessionRule(Access, Object, Column, Schema);
    if (rule.WritesUsers && rule.Verdict == TVerdict::Allow &&
        !(Access == TAccess::Update && NamedOneOf(Column, {"LastOnLineTime", "ModifiedTime"})))
        FTouchedUsers = true;
    return rule.Verdict;
}

} // namespace kv
