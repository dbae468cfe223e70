// Elements filled from one database row by column position: the read of the row by SQL, the
// fill from a row that a list read, the cheap change test by a count query, the key and the
// write of the whole element as one batch. Subclasses supply the statements and the columns;
// these classes never build SQL of their own.
#pragma once

#include "elements/Sql.DbSyncElement.h"

#include "core/Variant.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <functional>

namespace kv {

// An element that stores a row's values by column index.
class IVArryPersistence : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{8D434C30-FE60-48BF-9F42-5CDB1256159A}");
    virtual HRESULT LoadVArry(const QList<Variant>& VArry) = 0;
};

// The refusals of a command on a row that changed since it was read, filled with the element's
// caption and the operation's name: a voucher's edit, its other commands, a base-data row.
inline constexpr char16_t VrEditDirtyRefusal[] = u"数据已更改,请刷新单据%s再尝试%s";
inline constexpr char16_t VrDirtyRefusal[] = u"数据已更改,请刷新单据%s再尝试%s!";
inline constexpr char16_t BeDirtyRefusal[] = u"数据已更改,请刷新%s再尝试%s";

// Invariants:
//  1. ReadSql selects at most one row; Set_Value(i, row[i]) stores column i, from 0 in order.
//  2. DirtySql counts the row as it was read: 0 means another writer changed or deleted it.
//     A short or empty DirtySql, or a connection that is not working, means unchanged.
class TDBSimpleFillAbleElement : public TDbSimpleSyncElement, public virtual IVArryPersistence {
public:
    // Every value through Set_Value, then the status becomes Synced; 0, also for no value.
    HRESULT LoadVArry(const QList<Variant>& VArry) override;
    // True when the row changed since it was read (DirtySql counts 0). Raises when the count
    // query fails.
    bool QueryIsDirty() override;
    // The concurrency test of a command, before it changes the row: raises Exception with
    // Refusal filled with Caption and OpName when QueryIsDirty.
    void CheckNotDirty(QStringView Refusal, const QString& Caption, const QString& OpName);
    // The display name of the kind: a class-level answer, so overrides use no state of the
    // object. The class name here.
    virtual QString Class_TypeName();
    virtual QString TypeName();

protected:
    // 0 when a row was read and stored, 1 when there is none (the status is left as it was).
    // Raises the connection's error when the link is not working. The callback is not used.
    HRESULT Read(IProgressTaskCallback* PtaskCB) override;
    virtual QString ReadSql() = 0;
    // Empty: the element never counts as changed.
    virtual QString DirtySql();
    virtual void Set_Value(int Index, const Variant& Value) = 0;
};

// An element keyed by its IID (IID() is the subclass's key field).
class TDbKeySimpleFillAbleElement : public TDBSimpleFillAbleElement {
public:
    // With another IID than the element's: stores it as the key and sets the status to Blank,
    // so that the next read fetches the new row. The same IID changes nothing.
    void SetUniqueIID(const TGUID& IID);
    void SetRandomUniqueIID();

protected:
    virtual void SetKeyIID(const TGUID& IID) = 0;
    // Blank status; subclasses that override it call it.
    virtual void UniqueIIDChanged();
};

// A ModifiedTime as the book stores it; empty for none.
QString StoredTimeText(const Variant& Value);
// The mark a save sets as the row's ModifiedTime, so that the row shows whether it holds that
// write: for a batch that follows a read of the book's time Now and of the row's ModifiedTime
// Last (Null: none). It lies before Now, which every write after that read stamps at the
// least, and after Last, the last write before it, so that the row's time still moves on; at a
// random millisecond of the second before Now, so that two programs whose reads met in one
// millisecond choose apart; and it is none of Taken. Only when Last is within the millisecond
// before Now does it follow Last.
TDateTime WriteMark(TDateTime Now, const Variant& Last, const QStringList& Taken);

// A save's write as its row shows it: the mark it set as ModifiedTime (stored form) and the
// count of the row that holds that mark with the values the write set (HeldSql of the row's
// statements). Two writers over one row may draw the same mark: only the row that also holds
// this write's values holds this write.
struct TWroteSign {
    QString Mark;
    QString HeldSql;
};
// The marks a save's next mark must not take: those of Signs, and Base's (the row it must find).
QStringList TakenMarks(const QList<TWroteSign>& Signs, TDateTime Base);

// A row as a save finds it or must find it: whether it is there, its ModifiedTime and status.
struct TRowSeen {
    bool Exists = false;
    TDateTime Modified;
    int Status = 0;
    // Both gone, or both there with the same ModifiedTime as the book stores it.
    bool SameRow(const TRowSeen& Other) const;
};

// A keyed element written back as one batch.
// Invariant: a batch that RowGuardSql opens stores nothing unless the row is as the guard
// names it; its refusal is told (RefusedAtGuard) from the sign that write alone carries.
class TDbKeyRWFillAbleElement : public TDbKeySimpleFillAbleElement {
protected:
    // Runs WriteSql as one batch on the account book's connection and answers the batch's
    // result; E_FAIL when building or running it raises (the batch is then not stored).
    // Raises only when no account book is set.
    HRESULT Write() override;
    // The whole write: statements joined by the dialect's batch separator.
    virtual QString WriteSql() = 0;
    // The first statement of a batch that writes over the row as Base holds it (Base.Exists):
    // the batch fails unless the row still has Base's ModifiedTime, with a sign drawn for this
    // write. Guard is the row statements' GuardSql.
    QString RowGuardSql(const TRowSeen& Base, const std::function<QString(TDateTime, const QString&)>& Guard);
    // The last Write failed at its guard: the book answered that the row was changed or
    // deleted since it was read, and stored nothing.
    bool RefusedAtGuard() const { return FRefusedAtGuard; }

private:
    QString FGuardSign; // the sign of the last write's guard; empty: it had none
    bool FRefusedAtGuard = false;
};

} // namespace kv
