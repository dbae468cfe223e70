// The rules of a hosted book's session statements and the observing mode of the program's data
// connections.
#include "accountbook/Sql.SessionRules.h"

#include "accountbook/AccountBookSchema.h"

#include <QStringList>

#include <mutex>
#include <strings.h>
#include <utility>

namespace kv {

namespace {

using TAccess = ISqliteGuard::TAccess;
using TVerdict = ISqliteGuard::TVerdict;

const char AuditTable[] = "Audit";
const char DigestColumn[] = "MD5PassWrd";

bool Named(const char* name, const char* expected) {
    return name && ::strcasecmp(name, expected) == 0;
}

// Whether the name is one of the lower-case names.
bool NamedIn(const char* name, const QStringList& names) {
    return name && names.contains(QString::fromUtf8(name).toLower());
}

// The functions the program's SQL calls, as a run of its tests with every statement logged and
// its SQL texts show them: SQLite's aggregates and the few scalar functions of the program's
// statements and of the book's saved queries, LIKE, and those the book's connection registers
// for Jet (SqliteDb: jet_now for Now(), Year, Month, DateValue, the aggregate last) and the
// guard of a save, row_as_read, which can only fail its own statement. The
// observing mode keeps it true: a test that runs a statement calling another one fails.
const char* const SessionFunctions[] = {
    "count", "sum", "max", "min", "round", "iif", "ifnull", "lower", "like",
    "datetime", "jet_now", "year", "month", "datevalue", "last", "row_as_read",
};

const char* AccessName(TAccess Access) {
    switch (Access) {
    case TAccess::Select: return "select";
    case TAccess::Recursive: return "recursive common table expression";
    case TAccess::Read: return "read";
    case TAccess::Insert: return "insert into";
    case TAccess::Update: return "update";
    case TAccess::Delete: return "delete from";
    case TAccess::Function: return "function";
    case TAccess::Attach: return "attach";
    case TAccess::Detach: return "detach";
    case TAccess::Pragma: return "pragma";
    case TAccess::Transaction: return "transaction control";
    case TAccess::CreateTable: return "create table";
    case TAccess::DropTable: return "drop table";
    case TAccess::AlterTable: return "alter table";
    case TAccess::CreateIndex: return "create index";
    case TAccess::DropIndex: return "drop index";
    case TAccess::CreateView: return "create view";
    case TAccess::DropView: return "drop view";
    case TAccess::CreateTrigger: return "create trigger";
    case TAccess::DropTrigger: return "drop trigger";
    case TAccess::VirtualTable: return "virtual table";
    case TAccess::Reindex: return "reindex";
    case TAccess::Analyze: return "analyze";
    default: return "an access SQLite added";
    }
}

// "read temp.T.C", "function substr".
QString AccessText(TAccess Access, const char* Object, const char* Column, const char* Schema) {
    QString text = QString::fromLatin1(AccessName(Access));
    QString named = Schema && *Schema && Access != TAccess::Function ? QString::fromUtf8(Schema) + QLatin1Char('.')
                                                                     : QString();
    if (Object) named += QString::fromUtf8(Object);
    if (Column && *Column) named += QLatin1Char('.') + QString::fromUtf8(Column);
    return named.isEmpty() ? text : text + QLatin1Char(' ') + named;
}

struct THandlerSlot {
    std::mutex Lock;
    TSessionRuleHandler Handler;
};

THandlerSlot& Handler() {
    static THandlerSlot slot;
    return slot;
}

void Report(const QString& Message) {
    TSessionRuleHandler handler;
    {
        const std::lock_guard lock(Handler().Lock);
        handler = Handler().Handler;
    }
    if (handler) {
        handler(Message);
        return;
    }
    qFatal("%s", qPrintable(Message));
}

thread_local int UnobservedDepth = 0;

class TSessionRulesObserver final : public ISqliteObserver {
public:
    void Access(const QString& JetSql, TAccess Access, const char* Object, const char* Column,
                const char* Schema) override {
        if (TUnobserved::Active() || SessionRule(Access, Object, Column, Schema).Verdict != TVerdict::Deny) return;
        Report(QStringLiteral("A hosted book refuses this statement of the program (%1): %2")
                   .arg(AccessText(Access, Object, Column, Schema), JetSql));
    }

    void RefusedText(const QString& JetSql, const QString& Why) override {
        if (TUnobserved::Active()) return;
        Report(QStringLiteral("A hosted book refuses this statement of the program (%1): %2").arg(Why, JetSql));
    }

    void RefusedWrite(const QString& JetSql, const char* Why) override {
        if (TUnobserved::Active()) return;
        Report(QStringLiteral("A hosted book refuses this statement of the program (it writes and %1): %2")
                   .arg(QLatin1String(Why), JetSql));
    }
};

} // namespace

TSessionRule SessionRule(TAccess Access, const char* Object, const char* Column, const char* Schema) {
    // A count(*) reads its table without naming the schema.
    const bool inMain = !Schema || Named(Schema, "main");
    switch (Access) {
    case TAccess::Select:
        return {TVerdict::Allow};
    case TAccess::Read:
        if (!NamedIn(Object, AccountBookTableNames()) && !NamedIn(Object, AccountBookViewNames()))
            return {TVerdict::Deny};
        if (!inMain) return {TVerdict::Deny};
        return {Named(Object, AuditTable) && Named(Column, DigestColumn) ? TVerdict::AsNull : TVerdict::Allow};
    case TAccess::Insert:
    case TAccess::Update:
    case TAccess::Delete:
        if (!inMain || !NamedIn(Object, AccountBookTableNames())) return {TVerdict::Deny};
        return {TVerdict::Allow, Named(Object, AuditTable)};
    case TAccess::Function:
        for (const char* name : SessionFunctions)
            if (Named(Object, name)) return {TVerdict::Allow};
        return {TVerdict::Deny};
    default:
        return {TVerdict::Deny};
    }
}

TSessionRuleHandler SetSessionRuleHandler(TSessionRuleHandler Handler_) {
    const std::lock_guard lock(Handler().Lock);
    return std::exchange(Handler().Handler, std::move(Handler_));
}

ISqliteObserver& SessionRulesObserver() {
    static TSessionRulesObserver observer;
    return observer;
}

TUnobserved::TUnobserved() {
    ++UnobservedDepth;
}

TUnobserved::~TUnobserved() {
    --UnobservedDepth;
}

bool TUnobserved::Active() {
    return UnobservedDepth > 0;
}

TObservedCall::TObservedCall([[maybe_unused]] TSqliteDb* Db) {
#ifdef ZEZER_SESSION_RULES_CHECK
    if (!Db) return;
    FDb = Db;
    FBefore = Db->SetObserver(&SessionRulesObserver());
#endif
}

TObservedCall::~TObservedCall() {
    if (FDb) FDb->SetObserver(FBefore);
}

} // namespace kv
