// The save of one base-data row or user account from its dialog, an edit's or a new row's:
// each write over the row as the clerk last knew it (the baseline) stores nothing unless the
// row is still so and sets a mark of its own as the row's ModifiedTime, and a write that its
// guard refused or whose answer did not come reads the row again and tells by that mark, with
// the values the write set, what the book holds.
#pragma once

#include "accountbook/DataConn.h"
#include "elements/Sql.DbFillAbleEment.h"
#include "elements/Sql.ElementCommand.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kv {

struct TBeCmdSqlMaker;
struct TSaveReadAgain;

// What the save needs of its element.
struct TRowSaveHost {
    Ref<ISqlDataConn> Conn;
    std::function<HRESULT()> Write;       // one write of the element, whose batch is WriteSql's
    std::function<bool()> RefusedAtGuard; // the last write failed at its guard
    std::function<QString()> ReadSql;     // the read of the row's ModifiedTime and Status
    std::function<QString()> Caption;     // the element that the boxes name
};

// States: idle --StartEdit (the row as the dialog read it) or SaveNew (none there)--> saving,
// whose baseline each save moves on (the row found stored, or another user's change the clerk
// chose to replace) --Stop, or a new row's save that answered Saved--> idle.
// Invariants:
//  1. While saving, every write over a row that exists opens with the guard of the baseline
//     and ends by setting the row's ModifiedTime to a mark of its own (WriteMark), none of the
//     marks of the writes still unknown nor the baseline's; a write over none inserts the row
//     under the element's IID, which the element keeps until the row is saved.
//  2. A write whose answer did not come counts as stored only from a sign it alone leaves: an
//     insert's row under its IID, else the row carrying its mark with the values it set. The row as the baseline holds
//     it is not stored; a row holding an earlier write of the same save that got no answer
//     (its mark and its values) is the clerk's own, and the save writes over it again without a question; any
//     other row, or none where one was, is another user's, and the clerk is asked.
//  3. A save whose last write left an insert unknown reads first whether it is stored: it then
//     writes over that row, or inserts when it is not there, and writes nothing while the read
//     fails, so the book holds the row once.
class TRowSave {
public:
    bool Saving() const { return FBase.has_value(); }
    // An edit's save starts from the row as its dialog read it.
    void StartEdit(const TRowSeen& Row);
    // Idle again: nothing of the last save is left to learn.
    void Stop();

    // The batch of one write while saving (the element's WriteSql): the insert (Insert) while
    // the baseline has no row, else the guard (Guard, the element's RowGuardSql over the
    // baseline), the update (Update) and the mark, whose time the row's statements (Row) read
    // first with the row's count.
    QString WriteSql(const Ref<ISqlDataConn>& Conn, TBeCmdSqlMaker Row, const std::function<QString(const TRowSeen&)>& Guard,
                     const std::function<QString()>& Insert, const std::function<QString()>& Update);

    // The save of the dialog's input over the baseline: Saved once the book holds it (a box
    // says so when a write's answer did not come), EditAgain after a box that says it is not
    // stored or not known, or after the clerk chose not to replace another user's change;
    // Failed for a write the book refused for another cause, or that failed before it went
    // out (the loop asks "保存失败…").
    TSaveOutcome Save(const TRowSaveHost& Host);
    // The save of a new row: starts saving (none there) unless a save of the same input is
    // under way, and is idle again once the row is saved.
    TSaveOutcome SaveNew(const TRowSaveHost& Host);

private:
    // One write; the mark and the failure of a write whose answer did not come are kept.
    HRESULT Write(const TRowSaveHost& Host);
    // Another user changed or deleted the row (Found; Lost: learnt after a write whose answer
    // did not come): the box, and the clerk's choice. True to write again over the row found
    // (the baseline becomes that row), false back to the dialog.
    bool ReplaceOtherWriter(const TRowSaveHost& Host, const TSaveReadAgain& Found, bool Lost);

    // The row as the save must find it; none while idle.
    std::optional<TRowSeen> FBase;
    TWroteSign FWrote;               // the sign of the last write; empty mark: none
    QList<TWroteSign> FUnsureSigns;  // the signs of the writes of this save that got no answer
    TDataConnFailure FUnsureFailure; // the failure of the last write of this save that got no answer
    bool FUnsureInsert = false;      // an insert of this save got no answer
};

} // namespace kv
