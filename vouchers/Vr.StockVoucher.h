// What the stock vouchers (goods received into a store room, goods sent out of one) share: the
// names of their catalog kinds, the discount ratio of a voucher whose amount was adjusted and
// its printed line, the stock rows written from the voucher's ware lines when it is posted, the
// line whose ware no longer exists, and the employee names used before.
#pragma once

#include "core/Currency.h"
#include "core/Guid.h"
#include "core/Interface.h"
#include "product/Kv.IOSql.Builder.h"

#include <QString>
#include <QStringList>

namespace kv {

class IKvAccountBookElement;
class ISqlDataConn;

// The name of a catalog kind in lists and pages.
QString InOutCatalogName(const TGUID& CatalogIID);

// The ratio Amount / BeforeDiscount; 1.0 when BeforeDiscount is 0.
float VoucherDisCount(Currency Amount, Currency BeforeDiscount);
// The discount line of a printed voucher: "本单金额%s" when nothing was taken off, else the
// ratio, the reduction and the amount after it.
QString VoucherDisCountText(Currency Amount, Currency BeforeDiscount);
// The ratio as stored in the stock rows: 1.0 is 1.0000, 0.95 is 0.9500.
Currency DisCountAsCurrency(float Ratio);

// One INSERT per ware line of Xml (lines without a ware row skipped), in line order, each
// from Head with the line's ware, use counter, quantity and unit price; into RWareIn when In,
// else RWareOut. Empty for no lines.
QStringList StockRowSqls(IKvAccountBookElement* Book, ISqlDataConn* Conn, const QString& Xml,
                         const TWareIORec& Head, bool In);

// The 0-based index of the first line of the ware set (a cellset of ware lines) whose ware
// cannot be found although it names one; -1 when every line is sound.
int FirstLostWareLine(IInterface* WareSet);

// The distinct values of a text column of a voucher table over its posted and draft rows.
QStringList DistinctVoucherTexts(ISqlDataConn* Conn, const QString& TbName, const QString& FdName);

} // namespace kv
