// The check of the table of users: the rows a transaction changed, as it found them and as they
// stand before the commit, judged by the rules of Kv.Authority; the other users' names and keys
// read from the book's indexes only for a rule over the whole table.
#include "accountbook/Kv.UserTableCheck.h"

#include "accountbook/AccountBookSchema.h"
#include "accountbook/DbError.h"
#include "accountbook/Sql.SessionRules.h"
#include "accountbook/SqliteMemory.h"
#include "core/SysUtils.h"

#include <QCryptographicHash>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <map>
#include <utility>

namespace kv {

namespace {

const QString BuiltInKey = IIDKey(AdministratorIID.ToString());

// The rowids a statement names at most, in "rowid in (…)".
constexpr size_t RowIdsPerRead = 16;

bool IsHex(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F');
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", hex digits in upper case.
bool IsGuidText(const TTypedValue& Value) {
    const QString& t = Value.Text;
    if (Value.Type != TStorage::Text || t.size() != 38 || t[0] != u'{' || t[37] != u'}') return false;
    for (int i = 1; i < 37; ++i)
        if (i == 9 || i == 14 || i == 19 || i == 24 ? t[i] != u'-' : !IsHex(t[i])) return false;
    return true;
}

// "yyyy-mm-dd hh:nn:ss" with ".zzz" or without, as the program stores a date, of a day the
// (proleptic Gregorian) calendar has.
bool IsDateText(const TTypedValue& Value) {
    const QString& t = Value.Text;
    if (Value.Type != TStorage::Text || (t.size() != 19 && t.size() != 23)) return false;
    const auto number = [&](int at, int digits, int low, int high, int* out = nullptr) {
        int n = 0;
        for (int i = at; i < at + digits; ++i) {
            if (t[i] < u'0' || t[i] > u'9') return false;
            n = n * 10 + (t[i].unicode() - u'0');
        }
        if (out) *out = n;
        return n >= low && n <= high;
    };
    int year = 0, month = 0;
    if (!number(0, 4, 0, 9999, &year) || t[4] != u'-' || !number(5, 2, 1, 12, &month) || t[7] != u'-') return false;
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    const int days = month == 2 ? (leap ? 29 : 28) : month == 4 || month == 6 || month == 9 || month == 11 ? 30 : 31;
    return number(8, 2, 1, days) && t[10] == u' ' && number(11, 2, 0, 23) && t[13] == u':' && number(14, 2, 0, 59) &&
           t[16] == u':' && number(17, 2, 0, 59) && (t.size() == 19 || (t[19] == u'.' && number(20, 3, 0, 999)));
}

qsizetype Utf8Size(const QString& Text) {
    qsizetype size = 0;
    for (QChar c : Text)
        size += c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 ? 2 : c.isSurrogate() ? 2 : 3;
    return size;
}

bool IsStatus(const TTypedValue& Value) {
    return Value.Type == TStorage::Integer && (Value.Text == u"0" || Value.Text == u"-1");
}

bool IsEnabled(const TTypedValue& Value) {
    return UserStatusOf(Value) == TUserStatus::Enabled;
}

// Whether a value set into the column (lower case) has its shape; a column without one takes any.
bool HasShape(const QString& Column, const TTypedValue& Value) {
    const bool null = Value.Type == TStorage::Null;
    const bool text = Value.Type == TStorage::Text;
    if (Column == u"iid") return IsGuidText(Value);
    if (Column == u"username") return text && UserNameRefusal(Value.Text).isEmpty();
    if (Column == u"nikename") return null || (text && Value.Text.size() <= UserNameChars);
    if (Column == u"status") return IsStatus(Value);
    if (Column == u"md5passwrd") return text && IsDigestForm(Value.Text);
    if (Column == u"arangeset") return Value.Type == TStorage::Integer;
    if (Column == u"linkman_iid") return null || IsGuidText(Value);
    if (Column == u"establishtime" || Column == u"modifiedtime" || Column == u"lastonlinetime")
        return null || IsDateText(Value);
    if (Column == u"comments" || Column == u"authorityxml" || Column == u"arangexml")
        return null || (text && Utf8Size(Value.Text) <= UserTextBytes);
    return true;
}

// Memory the check would keep beyond what the call may hold: SQLite's out-of-memory code, so
// that the refusal says it as a statement's own is said.
[[noreturn]] void RefuseMemory() {
    throw ESqlError(QStringLiteral("The check of the table of users needs more memory than the call may hold"),
                    7 /* SQLITE_NOMEM */);
}

void Keep(TSqliteCallBytes& Kept, int64_t Bytes) {
    if (!Kept.Add(Bytes)) RefuseMemory();
}

// The steps of the check's loops between two questions to the connection's guard.
constexpr int64_t AskSteps = 1024;

// The check's loops, counted in the check's steps and, every AskSteps of them, asking the guard
// of the connection whether the call must stop, as SQLite's progress handler asks it: a
// statement of nothing, whose preparing asks the guard, raises as a stopped statement raises.
class TWork {
public:
    TWork(TSqliteDb& Db, int64_t& Steps) : FDb(Db), FSteps(Steps), FNextAsk(Steps + AskSteps) {}
    void Step(int64_t Count = 1) {
        FSteps += Count;
        if (FSteps < FNextAsk) return;
        FNextAsk = FSteps + AskSteps;
        const TUnobserved own;
        FDb.OneValue(u"select 0"_qs);
    }

private:
    TSqliteDb& FDb;
    int64_t& FSteps;
    int64_t FNextAsk;
};

[[noreturn]] void Refuse(TUserTableRule Rule, const QString& UserName, const QString& Column = {}) {
    throw ESqlError(UserTableRefusal(Rule, UserName, Column), 19 /* SQLITE_CONSTRAINT */);
}

// A value set into a column, Shaped as HasShape judged it: refused when out of its shape.
void CheckShape(const QString& Column, bool Shaped, const QString& UserName) {
    if (Shaped) return;
    if (Column == u"status") Refuse(TUserTableRule::StatusValue, UserName);
    Refuse(TUserTableRule::ValueShape, UserName, Column);
}

// The columns whose values the rules read (lower case); of the others a long text is kept as
// its digest, which tells whether it changed.
bool KeptWhole(const QString& Column) {
    return Column == u"iid" || Column == u"username" || Column == u"status";
}
constexpr qsizetype KeptChars = 256;

// A value of a changed row as the check keeps it.
struct TCell {
    TStorage Type = TStorage::Null;
    QString Text;      // empty for a long text kept as its digest
    QByteArray Digest; // of such a text
    bool operator==(const TCell&) const = default;
    TTypedValue Value() const { return {Type, Text}; }
};

TCell CellOf(const QString& Column, TTypedValue Value) {
    TCell cell{Value.Type, std::move(Value.Text), {}};
    if (!KeptWhole(Column) && cell.Text.size() > KeptChars) {
        cell.Digest = QCryptographicHash::hash(
            QByteArrayView(reinterpret_cast<const char*>(cell.Text.constData()), cell.Text.size() * qsizetype(sizeof(QChar))),
            QCryptographicHash::Sha256);
        cell.Text = QString();
    }
    return cell;
}

// A row the transaction changed, as it found it.
struct TUserRow {
    int64_t RowId = 0;
    QList<TCell> Cells; // in the order of the table's columns
};

// A changed row as it stands before the commit, with what the rules ask of its whole values.
struct TAfterRow : TUserRow {
    QList<bool> Shaped; // by column: the value has its column's shape (HasShape)
    bool Grants = true; // a new row holds no right its writer lacks
};

// What the check keeps of a row, in bytes, as counted to the call's memory: the row, its cells
// and their texts, and a node of the map or hash that holds it.
constexpr int64_t NodeBytes = 64;
int64_t BytesOf(const QString& Text) {
    return int64_t(sizeof(QString)) + int64_t(Text.capacity()) * int64_t(sizeof(QChar));
}
int64_t BytesOf(const TUserRow& Row) {
    int64_t bytes = int64_t(sizeof(TAfterRow)) + NodeBytes;
    for (const TCell& cell : Row.Cells)
        bytes += int64_t(sizeof(TCell)) + int64_t(cell.Text.capacity()) * int64_t(sizeof(QChar)) + cell.Digest.capacity() + 1;
    return bytes;
}

// The writer's bits and rights, from his row as the transaction found it; none without it.
struct TWriter {
    bool Known = false; // a check without a writer checks none of his bits
    QString Key;
    TAccountsRights May;
    TAuthorityElements Rights;

    bool Grants(const TAuthorityElements& Items) const {
        for (const Ref<IAuthorityELement>& item : Items) {
            int32_t held = 0;
            for (const Ref<IAuthorityELement>& own : Rights)
                if (own->IID() == item->IID()) {
                    held = own->Get_Ops();
                    break;
                }
            if ((item->Get_Ops() & ~held) != 0) return false;
        }
        return true;
    }
};

TAuthorityElements RightsOf(const TTypedValue& Value) {
    const TAuthorityElements items = NewKvAuthorityElements();
    LoadAuthorityElements(Value.Type == TStorage::Text ? Value.Text : QString(), items);
    return items;
}

QString RowIdList(std::span<const int64_t> RowIds) {
    QStringList ids;
    ids.reserve(qsizetype(RowIds.size()));
    for (const int64_t id : RowIds)
        ids << QString::number(id);
    return ids.join(u',');
}

// The rows of Audit where Where holds, each as its rowid and the text of one expression.
std::vector<std::pair<int64_t, QString>> ReadColumn(TSqliteDb& Db, const QString& Expression, const QString& Where) {
    const TUnobserved own;
    TSqliteCursor cursor = Db.Query(QStringLiteral("select rowid, %1 From main.[Audit] Where %2;").arg(Expression, Where));
    std::vector<std::pair<int64_t, QString>> rows;
    while (cursor.Next())
        rows.emplace_back(cursor.Value(0).ToInt64(), cursor.ToString(1));
    return rows;
}

int64_t SchemaVersion(TSqliteDb& Db) {
    const TUnobserved own;
    return Db.OneValue(u"PRAGMA main.schema_version;"_qs).ToInt64();
}

// The first row, by rowid, whose IID is text of the key; none without one. The book's key
// compares without case, as IIDKey does, so its index finds it.
std::optional<TTypedRow> RowOfKey(TSqliteDb& Db, const QString& Key) {
    TTypedRows rows = ReadTypedRows(Db, u"Audit"_qs,
                                    QStringLiteral("typeof(IID)='text' and IID='%1' collate nocase").arg(Key));
    const int iid = rows.Column("iid");
    for (TTypedRow& row : rows.Rows)
        if (iid >= 0 && IIDKey(row.Values[iid].Text) == Key) return std::move(row);
    return std::nullopt;
}

} // namespace

struct TUserTableCheck::TState {
    QStringList Columns; // lower case, as the transaction found the table
    int IID = -1, Status = -1, UserName = -1, Rights = -1;
    int64_t Schema = 0;
    std::optional<TTypedRow> Writer;  // his row as found
    std::optional<TTypedRow> BuiltIn; // as found
    // Each row the transaction changed, by rowid, as it found it (none: there was no row).
    std::map<int64_t, std::optional<TUserRow>> Before;
    TSqliteCallBytes Kept; // of Before, counted to the call

    const TCell& At(const TUserRow& Row, int Column) const {
        static const TCell none;
        return Column < 0 || Column >= Row.Cells.size() ? none : Row.Cells[Column];
    }
    static const TTypedValue& At(const TTypedRow& Row, int Column) {
        static const TTypedValue none;
        return Column < 0 || Column >= Row.Values.size() ? none : Row.Values[Column];
    }
    QString Name(const TUserRow& Row) const { return At(Row, UserName).Text; }
    QString Name(const TTypedRow& Row) const { return At(Row, UserName).Text; }
    QString Key(const TUserRow& Row) const { return IIDKey(At(Row, IID).Text); }
    bool Manages(const TTypedRow& Row) const {
        const TTypedValue& rights = At(Row, Rights);
        return KeepsAccountManagement(rights.Type == TStorage::Text ? rights.Text : QString());
    }
};

QString UserTableWriterRefusal() {
    return u"您的用户已被禁用或删除，不能修改用户，本次修改已撤销"_qs;
}

TUserTableCheck::TUserTableCheck() = default;
TUserTableCheck::TUserTableCheck(const TGUID& Writer) : FWriter(Writer) {}
TUserTableCheck::~TUserTableCheck() = default;

std::span<const char* const> TUserTableCheck::WatchedTables() const {
    static const char* const tables[] = {"Audit"};
    return tables;
}

void TUserTableCheck::Begun(TSqliteDb& Db, int) {
    FState.reset();
    FSteps = 0;
    FOutcome = {};
    FOutcomeBytes.reset();
    auto state = std::make_unique<TState>();
    state->Columns = ReadTypedRows(Db, u"Audit"_qs, u"0"_qs).Columns;
    const auto place = [&](const char* name) { return int(state->Columns.indexOf(QLatin1String(name))); };
    state->IID = place("iid");
    state->Status = place("status");
    state->UserName = place("username");
    state->Rights = place("authorityxml");
    state->Schema = SchemaVersion(Db);
    state->BuiltIn = RowOfKey(Db, BuiltInKey);
    if (FWriter) state->Writer = RowOfKey(Db, IIDKey(FWriter->ToString()));
    FState = std::move(state);
}

void TUserTableCheck::RowChanging(const TRowChange& Change, int) {
    if (!FState) return;
    TState& state = *FState;
    // Only a row's first change shows it as the transaction found it.
    // Each row costs its columns once; the statement's own steps bound the rows, as SQLite's
    // progress handler asks between them (the hook may run no statement to ask).
    ++FSteps;
    const auto absent = [&](int64_t RowId) {
        if (state.Before.try_emplace(RowId, std::nullopt).second) Keep(state.Kept, NodeBytes);
    };
    const auto found = [&](int64_t RowId) {
        if (state.Before.contains(RowId)) return;
        TUserRow row{RowId, {}};
        const int count = std::min(Change.ColumnCount(), int(state.Columns.size()));
        row.Cells.reserve(count);
        for (int i = 0; i < count; ++i)
            row.Cells << CellOf(state.Columns[i], Change.Old(i));
        FSteps += count;
        Keep(state.Kept, BytesOf(row));
        state.Before.emplace(RowId, std::move(row));
    };
    switch (Change.Kind) {
    case TRowChange::TKind::Insert:
        absent(Change.NewRowId);
        break;
    case TRowChange::TKind::Delete:
        found(Change.OldRowId);
        break;
    case TRowChange::TKind::Update:
        // A rowid an update moves a row to was free: a row there went first, which showed it.
        found(Change.OldRowId);
        absent(Change.NewRowId);
        break;
    }
}

void TUserTableCheck::BeforeCommit(TSqliteDb& Db, int) {
    FOutcome = {};
    FOutcomeBytes.reset();
    if (!FState) return;
    const std::unique_ptr<TState> taken = std::move(FState);
    const TState& s = *taken;
    // Rows that change unseen (a table dropped, altered or made again) are none of its rows.
    if (SchemaVersion(Db) != s.Schema) Refuse(TUserTableRule::Restructured, {});
    if (s.Before.empty()) return;

    // Every loop below goes once over the rows changed, or over the table's keys or names read
    // once; what it keeps counts to the call.
    TWork work(Db, FSteps);
    TSqliteCallBytes kept;

    TWriter writer;
    if (FWriter) {
        writer.Known = true;
        writer.Key = IIDKey(FWriter->ToString());
        if (s.Writer) {
            writer.Rights = RightsOf(TState::At(*s.Writer, s.Rights));
            writer.May = AccountsRightsOf(writer.Rights);
        }
    }
    const bool mayMend = !writer.Known || writer.May.MayChangeRights;

    // The changed rows as they stand, read whole a few at a time and kept as cells.
    std::map<int64_t, TAfterRow> stand;
    {
        std::vector<int64_t> ids;
        ids.reserve(s.Before.size());
        for (const auto& [id, was] : s.Before)
            ids.push_back(id);
        Keep(kept, int64_t(ids.size() * sizeof(int64_t)));
        for (size_t at = 0; at < ids.size(); at += RowIdsPerRead) {
            const std::span<const int64_t> run(ids.data() + at, std::min(RowIdsPerRead, ids.size() - at));
            const TTypedRows rows = ReadTypedRows(Db, u"Audit"_qs, QStringLiteral("rowid in (%1)").arg(RowIdList(run)));
            for (const TTypedRow& row : rows.Rows) {
                TAfterRow now;
                now.RowId = row.RowId;
                for (int i = 0; i < s.Columns.size(); ++i) {
                    now.Shaped << HasShape(s.Columns[i], row.Values[i]);
                    now.Cells << CellOf(s.Columns[i], row.Values[i]);
                }
                if (!s.Before.at(row.RowId) && writer.Known && !writer.May.MayChangeRights)
                    now.Grants = writer.Grants(RightsOf(TState::At(row, s.Rights)));
                Keep(kept, BytesOf(now));
                work.Step(s.Columns.size());
                stand.emplace(row.RowId, std::move(now));
            }
        }
    }

    // The rows that went, came or changed, in rowid order.
    std::vector<const TUserRow*> gone;
    std::vector<const TAfterRow*> added;
    std::vector<std::pair<const TUserRow*, const TAfterRow*>> changed;
    QSet<int64_t> goneRowIds;
    for (const auto& [id, was] : s.Before) {
        work.Step();
        const auto now = stand.find(id);
        if (was && now == stand.end()) {
            gone.push_back(&*was);
            goneRowIds.insert(id);
        } else if (!was && now != stand.end()) {
            added.push_back(&now->second);
        } else if (was && now != stand.end() && was->Cells != now->second.Cells) {
            changed.emplace_back(&*was, &now->second);
        }
    }
    if (gone.empty() && added.empty() && changed.empty()) return;
    // 6. A writer no longer enabled holds no right.
    if (writer.Known && (!s.Writer || !IsEnabled(TState::At(*s.Writer, s.Status))))
        throw ESqlError(UserTableWriterRefusal(), 19 /* SQLITE_CONSTRAINT */);
    Keep(kept, int64_t((gone.size() + added.size() + 2 * changed.size()) * sizeof(void*)) + goneRowIds.size() * NodeBytes);

    const std::optional<TTypedRow>& builtInBefore = s.BuiltIn;
    const std::optional<TTypedRow> builtInAfter = RowOfKey(Db, BuiltInKey);
    const bool restoring = !builtInBefore && builtInAfter;
    const auto isRestored = [&](const TUserRow& Row) { return restoring && Row.RowId == builtInAfter->RowId; };

    // The rowids of each key and of each name as the table stands: read once (from the book's
    // indexes), and only for a rule over the whole table.
    using TRowsByKey = QHash<QString, QList<int64_t>>;
    std::optional<TRowsByKey> keys, names;
    const auto rowsOf = [&](std::optional<TRowsByKey>& Index, const QString& Expression, const QString& Where,
                            QString (*KeyOf)(const QString&), const QString& Key) -> const QList<int64_t>& {
        if (!Index) {
            Index.emplace();
            for (const auto& [id, text] : ReadColumn(Db, Expression, Where)) {
                QString key = KeyOf(text);
                Keep(kept, BytesOf(key) + NodeBytes);
                work.Step();
                (*Index)[std::move(key)] << id;
            }
        }
        static const QList<int64_t> none;
        const auto found = Index->constFind(Key);
        return found == Index->cend() ? none : *found;
    };
    const auto rowsOfKey = [&](const QString& Key) -> const QList<int64_t>& {
        return rowsOf(keys, u"IID||''"_qs, u"1"_qs, &IIDKey, Key);
    };
    const auto rowsOfName = [&](const QString& Name) -> const QList<int64_t>& {
        return rowsOf(names, u"UserName||''"_qs, u"UserName is not null"_qs, &UserNameKey, UserNameKey(Name));
    };

    // 2. The built-in Administrator.
    if (builtInBefore) {
        const QString name = s.Name(*builtInBefore);
        const auto same = [&](int Column) { return TState::At(*builtInAfter, Column) == TState::At(*builtInBefore, Column); };
        if (!builtInAfter || builtInAfter->RowId != builtInBefore->RowId || !same(s.IID))
            Refuse(TUserTableRule::BuiltInDeleted, name);
        if (!same(s.UserName)) Refuse(TUserTableRule::BuiltInRenamed, name);
        if (!same(s.Status) && !IsEnabled(TState::At(*builtInAfter, s.Status)))
            Refuse(TUserTableRule::BuiltInDisabled, name);
        if (!same(s.Rights) && s.Manages(*builtInBefore) && !s.Manages(*builtInAfter))
            Refuse(TUserTableRule::BuiltInManagement, name);
    } else if (builtInAfter) {
        if (!mayMend || !IsEnabled(TState::At(*builtInAfter, s.Status)) || !s.Manages(*builtInAfter))
            Refuse(TUserTableRule::BuiltInRestored, s.Name(*builtInAfter));
    }

    // 1. Identity before the writer's bits: a row that became another user (a rowid swapped, an
    // IID changed) is refused as that, whatever else of it changed.
    for (const auto& [was, now] : changed) {
        work.Step();
        const TTypedValue wasIID = s.At(*was, s.IID).Value(), nowIID = s.At(*now, s.IID).Value();
        if (wasIID == nowIID) continue;
        const QString name = s.Name(*was);
        // An IID out of shape made the same IID in shape: an old row mended.
        if (IIDKey(wasIID.Text) != IIDKey(nowIID.Text) || IsGuidText(wasIID) || !IsGuidText(nowIID))
            Refuse(TUserTableRule::Identity, name);
        if (!mayMend) Refuse(TUserTableRule::NoChangeRights, name);
        if (rowsOfKey(s.Key(*now)).size() > 1) Refuse(TUserTableRule::KeyUsed, name);
    }

    // 3. The writer's bits: a refusal names the right he lacks.
    if (writer.Known) {
        if (!writer.May.MayDelete && !gone.empty()) Refuse(TUserTableRule::NoDelete, s.Name(*gone.front()));
        for (const TAfterRow* row : added)
            if (!isRestored(*row) && !writer.May.MayAdd) Refuse(TUserTableRule::NoAdd, s.Name(*row));
        for (const auto& [was, now] : changed)
            for (int i = 0; i < s.Columns.size(); ++i) {
                work.Step();
                const QString& column = s.Columns[i];
                if (s.At(*now, i) == s.At(*was, i)) continue;
                if (column == u"status" && !writer.May.MayChangeRights)
                    Refuse(TUserTableRule::NoChangeStatus, s.Name(*was));
                if (column == u"md5passwrd" && !writer.May.MayResetPassword)
                    Refuse(TUserTableRule::NoResetPassword, s.Name(*was));
                if (column != u"iid" && column != u"username" && column != u"status" && column != u"md5passwrd" &&
                    column != u"lastonlinetime" && column != u"modifiedtime" && !writer.May.MayChangeRights)
                    Refuse(TUserTableRule::NoChangeRights, s.Name(*was));
            }
    }

    // 1. The key of a new row before and after. The first row of each key among the rows the
    // transaction changed, as it found them: one pass over them, in rowid order.
    if (!added.empty()) {
        QHash<QString, const TUserRow*> firstFoundOfKey;
        for (const auto& [id, was] : s.Before) {
            work.Step();
            if (!was) continue;
            QString key = s.Key(*was);
            if (firstFoundOfKey.contains(key)) continue;
            Keep(kept, BytesOf(key) + NodeBytes);
            firstFoundOfKey.insert(std::move(key), &*was);
        }
        for (const TAfterRow* row : added) {
            const QString key = s.Key(*row);
            // The first row of the key before: of the rows the transaction left, as they
            // stand; of those it changed, as it found them.
            std::optional<int64_t> first;
            const TUserRow* firstFound = nullptr;
            const QList<int64_t>& ofKey = rowsOfKey(key);
            work.Step(ofKey.size() + 1);
            for (const int64_t id : ofKey)
                if (!s.Before.contains(id) && (!first || id < *first)) first = id;
            if (const TUserRow* was = firstFoundOfKey.value(key); was && (!first || was->RowId < *first))
                first = was->RowId, firstFound = was;
            if (first) {
                if (firstFound && goneRowIds.contains(*first)) Refuse(TUserTableRule::Identity, s.Name(*firstFound));
                Refuse(TUserTableRule::KeyUsed, s.Name(*row));
            }
            if (ofKey.size() > 1) Refuse(TUserTableRule::KeyUsed, s.Name(*row));
        }
    }

    // 3. and 4. The columns that changed: the name kept, the login time on the writer's own
    // row, the values' shapes.
    for (const auto& [was, now] : changed) {
        const QString name = s.Name(*was);
        for (int i = 0; i < s.Columns.size(); ++i) {
            work.Step();
            const QString& column = s.Columns[i];
            if (s.At(*now, i) == s.At(*was, i) || column == u"iid") continue; // the IID: above
            if (column == u"username") Refuse(TUserTableRule::Renamed, name);
            if (!writer.Known) continue;
            if (column == u"lastonlinetime" &&
                (s.At(*was, s.IID).Type != TStorage::Text || s.Key(*was) != writer.Key))
                Refuse(TUserTableRule::OthersLogin, name);
            CheckShape(column, now->Shaped[i], name);
        }
    }

    // New rows.
    for (const TAfterRow* row : added) {
        work.Step(s.Columns.size());
        const bool restored = isRestored(*row);
        if (!writer.Known && !restored) continue;
        const QString name = s.Name(*row);
        if (s.Status >= 0) CheckShape(u"status"_qs, row->Shaped[s.Status], name);
        if (writer.Known)
            for (int i = 0; i < s.Columns.size(); ++i)
                CheckShape(s.Columns[i], row->Shaped[i], name);
        if (s.At(*row, s.UserName).Type != TStorage::Null && rowsOfName(name).size() > 1)
            Refuse(TUserTableRule::NameUsed, name);
        if (restored) continue;
        if (!writer.May.MayChangeRights && !row->Grants) Refuse(TUserTableRule::RightsBeyond, name);
    }

    // 5. A row made enabled, with or without a writer: no other enabled row bears its name.
    std::vector<const TAfterRow*> enabled;
    for (const TAfterRow* row : added)
        if (IsEnabled(s.At(*row, s.Status).Value())) enabled.push_back(row);
    for (const auto& [was, now] : changed)
        if (IsEnabled(s.At(*now, s.Status).Value()) && !IsEnabled(s.At(*was, s.Status).Value())) enabled.push_back(now);
    work.Step(added.size() + changed.size());
    Keep(kept, int64_t(enabled.size() * sizeof(void*)));
    for (const TAfterRow* row : enabled) {
        if (s.At(*row, s.UserName).Type == TStorage::Null) continue;
        // A name is gone over once at most: a second enabled row of it is an enabled other of
        // the first, which refuses.
        std::vector<int64_t> others;
        const QList<int64_t>& ofName = rowsOfName(s.Name(*row));
        work.Step(ofName.size() + 1);
        for (const int64_t id : ofName)
            if (id != row->RowId) others.push_back(id);
        for (size_t at = 0; at < others.size(); at += RowIdsPerRead) {
            const std::span<const int64_t> run(others.data() + at, std::min(RowIdsPerRead, others.size() - at));
            if (!ReadColumn(Db, u"''"_qs,
                            QStringLiteral("rowid in (%1) and %2").arg(RowIdList(run), UserStatusSql(TUserStatus::Enabled)))
                     .empty())
                Refuse(TUserTableRule::NameUsed, s.Name(*row));
        }
    }

    // Passed: what it did, for the server to act on once it is stored.
    TUserTableOutcome outcome;
    outcome.WriterManages = writer.Known && writer.May.MayChangeRights;
    const int digest = int(s.Columns.indexOf(u"md5passwrd"_qs));
    auto bytes = std::make_unique<TSqliteCallBytes>();
    const auto note = [&](QStringList& List, QString Key) {
        Keep(*bytes, BytesOf(Key) + NodeBytes);
        List << std::move(Key);
    };
    for (const TAfterRow* row : added)
        note(outcome.Added, s.Key(*row));
    for (const TUserRow* row : gone) {
        note(outcome.Deleted, s.Key(*row));
        note(outcome.Ended, s.Key(*row));
    }
    for (const auto& [was, now] : changed) {
        work.Step(s.Columns.size());
        const auto differs = [&](int Column) { return !(s.At(*now, Column) == s.At(*was, Column)); };
        if (differs(s.IID) || differs(s.Status) || differs(digest)) note(outcome.Ended, s.Key(*was));
        for (int i = 0; i < s.Columns.size(); ++i) {
            const QString& column = s.Columns[i];
            if (column != u"iid" && column != u"username" && column != u"md5passwrd" && column != u"lastonlinetime" &&
                column != u"modifiedtime" && differs(i)) {
                note(outcome.Managed, s.Key(*now));
                break;
            }
        }
    }
    FOutcome = std::move(outcome);
    FOutcomeBytes = std::move(bytes);
}

} // namespace kv
