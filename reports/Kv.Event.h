// The month settlement and its reversal on an open account book, the upgrade of an older book
// to the version that settlement needs, and the statement lists that empty a copy of a book.
// Everything runs as SQL batches on the book's data connection, one transaction each; only
// MonthSettle shows a form (the settle wizard, in whose unit it is defined).
#pragma once

#include "accountbook/AccountBookSchema.h"
#include "accountbook/Velm.AccountBook.def.h"
#include "core/Currency.h"
#include "core/DateTime.h"

#include <QString>

namespace kv {

class IPeriodElement;
class ISqlDataConn;

// Invariants of a settlement (DoMonthSettle):
//  1. One batch, one transaction: the marks, the period tables, the period row, the stamps,
//     the period prices of the stamped stock rows and the period's statistics are stored
//     together or not at all; a failure leaves the book as it was and is answered as such.
//  2. The period tables are filled while the rows of the new period are still open
//     (VPeriodIID NULL), which the pMark_ views require; the stamps come after them.
//  3. Every amount the statements compute is rounded to four decimals in the SQL.
// A reversal (DoCancelSettle) releases the rows stamped with the period and deletes the
// period's rows, again in one batch.
struct TKvEvent {
    Ref<ISqlAccountBookElement> AccountBookElement;

    // Asks for the month and the cut-off with the settle wizard and settles: 1 when the wizard
    // was cancelled, else DoMonthSettle's result. With a period the wizard offers the month
    // after the latest one up to its last moment; without, month (Y, M) up to its last day.
    int MonthSettle(int Y, int M);
    // Settles month (Y, M) up to the cut-off ToDate and shows "结帐成功": 0 when the period
    // was stored; otherwise the failing batch's result, with nothing stored and nothing shown.
    int DoMonthSettle(int Y, int M, TDateTime ToDate);
    // The batch of that settlement for the period IID.
    QString MonthSettleSql(int Y, int M, TDateTime ToDate, const TGUID& PeriodIID);
    // Reverses the latest period: 0 done, 1 no period, otherwise the batch's result.
    int CancelLastSettle();
    int DoCancelSettle(IPeriodElement* Period);
    // 1 when Version is 13.40 or more (nothing is run); otherwise the result of the upgrade's
    // batch (UpgradeTo1340Sql; 0 done; on failure the book keeps its old version). A read of
    // what the book has that fails raises, before anything is written.
    int UpgradeTo1340(Currency Version);
    Ref<ISqlDataConn> DataConn();
};

// The statements that empty a copy of a book; they only describe, the caller runs them. Keep
// holds a bit for each group of base data that stays: 1 users, 2 wares, 4 customers,
// 8 providers, 0x20 store rooms, 0x40 account headings. Root folders, the built-in user and the
// built-in store room always stay.
struct TKvReBuild {
    Ref<ISqlDataConn> DataConn;

    QString ClearAllDataSql(int Keep);
    QString ClearVoucherSql();
    QString ClearLogSql();
    QString ClearPeriodSql();
    QString ClearBaseDataSql(int Keep);
};

} // namespace kv
