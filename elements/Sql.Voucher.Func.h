// Serial numbers: the next free number of a voucher ("yyyymm-nnn", restarting every month),
// the duplicate test before posting, and the proposals for base-data numbers (four digits, or
// a prefix with a count). Proposals reserve nothing: two users asking at once get the same one.
#pragma once

#include "core/DateTime.h"
#include "core/Guid.h"
#include "core/Interface.h"

#include <QString>

namespace kv {

class ISqlDataConn;

// Voucher numbers of one voucher table. A number is the month prefix (year and month of a
// date, six digits), "-" and a sequence of at least three digits: after 999 the sequence goes
// on with four (201507-1000), so a month never wraps round to a number it used. Numbers
// written with two digits (201507-01) count as taken for sequences below 100. Every row counts
// as taken, voided ones included.
struct TDBVoucherFunc {
    QString VrTable;
    Ref<ISqlDataConn> DataConn;

    // The next free number of the computer's current month.
    QString CreateNewAutSN();
    // The same for the voucher VoucherIID, whose own row does not count: a voucher that holds a
    // number of the month may get it back.
    QString CreateAutSN(const TGUID& VoucherIID);
    // The same for the month of Date.
    QString CreateAutSN(const TGUID& VoucherIID, TDateTime Date);
    // True when another voucher of the table holds SN and is posted, red-reversed, rechecked or
    // a draft; voided vouchers do not block a number.
    bool QueryIsSnDuplited(const QString& SN, const TGUID& VoucherIID);
};

// Number proposals of one base-data table; they are not checked for duplicates here.
struct TDbBaseElementFunc {
    QString SNFdName; // the number column, for prefixed numbers
    QString BeTable;
    Ref<ISqlDataConn> DataConn;

    // The row count plus 1, at least four digits (0001, 12345).
    QString CreateNumberSN();
    // Prefix and the count of rows whose number starts with it, plus 1: Style 0 "A.5",
    // 1 "A5", 2 "A-5". An empty Prefix or another Style gives CreateNumberSN.
    QString CreateSN(const QString& Prefix, int Style);
};

} // namespace kv
