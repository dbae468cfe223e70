// Writing stock rows: the values of one movement of a ware (TWareIORec) and the builder that
// turns them into one INSERT of RWareIn (stock coming into a store room) or RWareOut (stock
// leaving it), alone or for each line of a voucher. Stock is the sum of these rows, never a
// stored balance. Builds texts only.
#pragma once

#include "accountbook/DataConn.h"
#include "core/Currency.h"
#include "core/DateTime.h"
#include "core/Guid.h"
#include "core/Interface.h"

#include <QString>

namespace kv {

// The values of one stock row, as the posting code fills them once per counted ware line.
struct TWareIORec {
    TGUID WareIID;
    int Frequency = 0; // the ware's use counter at posting time
    Currency Amount;   // positive for a voucher line; signed for a stock-count difference
    Currency PerPrice;
    TGUID StoreRoomIID; // the store room whose stock changes
    TGUID OrganIID;     // customer, provider or the other store room; GUID_NULL for none
    int OrganType = 0;  // 0 customer, 2 provider (also stock counts and opening stock), 4 store room
    TGUID CatalogIID;   // the catalog kind of the movement
    TDateTime VrDate;   // the voucher date
    QString Comments;
    TGUID VIID; // the voucher that caused the row; its rows are found and removed by it
    TGUID VTypeIID;
    Currency VDiscount; // the voucher's discount ratio, 10000 = 1.0
    QString VSN;
    QString VSummyXML;
    QString VHref;
};

// Design:
//  1. One INSERT of 17 columns per call: IID (a fresh random GUID at every call), then the
//     record's sixteen fields in declared order. Two calls on one record differ only in IID.
//  2. The values go in as they are: the builder neither signs the quantity nor checks that a
//     ware or store room is set; direction is the table. EstablishTime, VPeriodIID, pMark and
//     PeriodPrice are left to the table (month closing writes the last three).
//  3. The INSERT functions raise Exception when DataConn is not set.
struct TIOSqlBuilder {
    Ref<ISqlDataConn> DataConn; // the open account book's connection, whose dialect writes the literals
    TWareIORec IORec;

    QString InsertRWareInSql() const;
    QString InsertRWareOutSql() const;
    Ref<ISqlDataConn> Get_SqlDataConn() const { return DataConn; }
};

// The stock rows of many lines of one voucher into one table: the record's voucher fields
// (StoreRoomIID to VHref) turned into literals once, each line giving its ware, use counter,
// amount and price. Each INSERT is the one TIOSqlBuilder writes for the record with the
// line's values. Raises Exception when DataConn is not set.
class TIOSqlLines {
public:
    TIOSqlLines(const Ref<ISqlDataConn>& DataConn, const TWareIORec& Voucher, const QString& TbName);
    QString InsertSql(const TGUID& WareIID, int Frequency, Currency Amount, Currency PerPrice) const;

private:
    Ref<ISqlMaker> FMaker;
    QString FHead;          // "insert into <table>(<columns>) values ("
    QString FVoucherValues; // the literals of StoreRoomIID to VHref, joined
};

} // namespace kv
