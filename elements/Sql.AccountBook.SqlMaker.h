// The statements that vouchers and base-data rows never write by hand: the status changes, the
// row read, the existence count (for a voucher's save also with the book's time), the mark a
// voucher's save leaves in ModifiedTime and the count of the row as it was read (the optimistic
// concurrency test), and the guard that opens a save's batch and fails it unless the row is
// still as it was read; and the count of the row that holds a save's write: its mark and the values
// its statements set. Every status change sets ModifiedTime to the database's now(), so the
// count with the remembered ModifiedTime finds nothing once another writer changed the row.
#pragma once

#include "core/DateTime.h"
#include "core/Guid.h"
#include "core/Interface.h"

#include <QString>

namespace kv {

class ISqlDataConn;

// The statements of one voucher row; the connection's dialect writes every literal.
struct TVrCmdSqlMaker {
    TGUID VIID;
    QString VrTbName;
    Ref<ISqlDataConn> SqlDataConn;

    QString InvalidSql(); // Status -5
    QString RecheckSql(); // Status 1
    QString UncheckSql(); // Status 0
    QString ExistCountSql();
    // One row: the count of the voucher's row (0 or 1), the book's now() and the row's
    // ModifiedTime (Null without the row).
    QString ExistCountAndNowSql();
    // Sets the row's ModifiedTime to Mark, written as stored.
    QString MarkSql(TDateTime Mark);
    // Counts the row with its IID and ModifiedTime (to the second): 0 when it changed.
    QString DirtySql(TDateTime ModifiedTime);
    // A query that fails its batch (row_as_read, accountbook/SqliteDb.h) unless the row with
    // the IID has this ModifiedTime, its failure carrying Sign.
    QString GuardSql(TDateTime ModifiedTime, const QString& Sign);
    QString ReadSql(const QString& FdList);
    // Counts the row with its IID that holds a write: Mark as its ModifiedTime and every
    // column that the statements of Batch (a batch text of the dialect, such as a save's) set
    // in it to a literal, as the last of them sets it: an update of the table where the IID is
    // the row's, or an insert of the row. A column that a statement may set to anything else
    // (an expression, or an update of the table by another condition) is not compared. The
    // book compares the values by its own rules, as it stored them.
    QString HeldSql(TDateTime Mark, const QString& Batch);
};

// The statements of one base-data row.
struct TBeCmdSqlMaker {
    TGUID BIID;
    QString TbName;
    Ref<ISqlDataConn> SqlDataConn;

    QString DeleteSql();
    QString EnableSql();  // Status 0
    QString DisableSql(); // Status -1
    QString ExistCountSql();
    // As TVrCmdSqlMaker's.
    QString ExistCountAndNowSql();
    QString MarkSql(TDateTime Mark);
    QString DirtySql(TDateTime ModifiedTime);
    // As TVrCmdSqlMaker::GuardSql.
    QString GuardSql(TDateTime ModifiedTime, const QString& Sign);
    QString ReadSql(const QString& FdList);
    QString HeldSql(TDateTime Mark, const QString& Batch);
};

} // namespace kv
