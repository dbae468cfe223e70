// Statement builders of the product's tables: for each voucher table, base-data table, the
// user table Audit and the reply log one value record (data connection, header, detail) whose
// functions answer the column list, the INSERT and the UPDATE texts in the Jet dialect, and
// the two queries that test whether a ware number or a user name is taken. Every value goes
// through the connection's ISqlMaker; only SerialCodeUsed and UserNameUsed run SQL.
#pragma once

#include "accountbook/DataConn.h"
#include "accountbook/Velm.AccountBook.Buff.h"
#include "accountbook/Velm.AccountBook.Datastruct.h"
#include "core/Guid.h"
#include "core/Interface.h"
#include "product/Kv.AccountBook.DataStruct.h"

#include <QString>

namespace kv {

inline constexpr char16_t InStoreRoomTbName[] = u"V_InStoreRoom";
inline constexpr char16_t OutStoreRoomTbName[] = u"V_OutStoreRoom";
inline constexpr char16_t MoveWareTbName[] = u"V_MoveWare";
inline constexpr char16_t OrderTbName[] = u"V_Order";
inline constexpr char16_t QuotationTbName[] = u"V_Quotation";
inline constexpr char16_t WarePayMoneyTbName[] = u"V_WarePayMoney";
inline constexpr char16_t WareReceiveMoneyTbName[] = u"V_WareReceiveMoney";
inline constexpr char16_t OutInVoiceTbName[] = u"V_OutInVoice";
inline constexpr char16_t InInVoiceTbName[] = u"V_InInVoice";
inline constexpr char16_t CommJournalAccountTbName[] = u"V_CommJournalAccount";

// Design:
//  1. A builder is a value that lives for one save: the caller sets DataConn, copies the row's
//     header and detail in, takes the texts and drops it. The functions never change it.
//  2. Every statement ends in ";"; no blank stands between the items of a list. An UPDATE
//     selects its row by "IID=" and the GUID literal of the header's IID.
//  3. The INSERT and UPDATE functions raise Exception when DataConn is not set; the column
//     lists need no connection.
//  4. No statement writes EstablishTime, VPeriodIID or (except where named) Status: the
//     table's defaults fill them on INSERT and an UPDATE keeps them.

// ---- Voucher tables ----

// V_InStoreRoom: INSERT of 19 columns (IID, Comments, SN, VrDate, Status, Provider_IID ...
// VSourceIID, VSourceTypeIID); UPDATE sets ModifiedTime=now() and the same columns after IID.
struct TInStoreRoomBuff {
    Ref<ISqlDataConn> DataConn;
    TVelmDataView::VoucherPrem PremDetail;
    TKvDataView::InstoreRoom Detail;

    static QString ColumnList();
    QString InsertSql() const;
    QString UpdateSql() const;
    // Sets only ModifiedTime=now() and FirstPayed.
    QString UpdateFirstPayedSql() const;
};

// V_OutStoreRoom: 19 columns; the line count is spelled "WareSetLineCnt".
struct TOutStoreRoomBuff {
    Ref<ISqlDataConn> DataConn;
    TVelmDataView::VoucherPrem PremDetail;
    TKvDataView::OutStoreRoom Detail;

    static QString ColumnList();
    QString InsertSql() const;
    QString UpdateSql() const;
    // Sets only ModifiedTime=now() and FirstReceived.
    QString UpdateFirstReceivedSql() const;
};

// V_MoveWare: 13 columns.
struct TMoveWareBuff {
    Ref<ISqlDataConn> DataConn;
    TVelmDataView::VoucherPrem PremDetail;
    TKvDataView::MoveWare Detail;

    static QString ColumnList();
    QString InsertSql() const;
    QString UpdateSql() const;
};

// V_Order: 18 columns, no Status (the table's default, posted, fills it).
struct TOrderBuff {
    Ref<ISqlDataConn> DataConn;
    TVelmDataView::VoucherPrem PremDetail;
    TKvDataView::Order Detail;

    static QString ColumnList();
    QString InsertSql() const;
    QString UpdateSql() const;
};

// V_Quotation: 14 columns, no Status; the UPDATE keeps the stored Progress.
struct TQuotationBuff {
    Ref<ISqlDataConn> DataConn;
    TVelmDataView::VoucherPrem PremDetail;
    TKvDataView::Quotation Detail;

    static QString ColumnList();
    QString InsertSql() const;
    QString UpdateSql() const;
};

// V_WarePayMoney: 17 columns, Summary always "配件付款"; InsertSqlWithSource adds the three
// source columns (20); the UPDATE keeps the stored source columns.
struct TWarePayMoneyBuff {
    Ref<ISqlDataConn> DataConn;
    TVelmDataView::VoucherPrem PremDetail;
    TKvDataView::WarePayMoney Detail;

    static QString ColumnList();
    QString InsertSql() const;
    QString InsertSqlWithSource() const;
    QString UpdateSql() const;
};

// V_WareReceiveMoney: as the payment with Cust_IID and CustName, Summary always "配件款".
struct TWareReceiveMoneyBuff {
    Ref<ISqlDataConn> DataConn;
    TVelmDataView::VoucherPrem PremDetail;
    TKvDataView::WareReceiveMoney Detail;

    static QString ColumnList();
    QString InsertSql() const;
    QString InsertSqlWithSource() const;
    QString UpdateSql() const;
};

// The column lists of the voucher tables that are registered but never written.
QString OutInVoiceColumnList();
QString InInVoiceColumnList();
QString CommJournalAccountColumnList();

// ---- Base-data tables ----
// An INSERT writes IID, PathIID, Comments and the detail columns; an UPDATE sets
// ModifiedTime=now() and the same columns from Comments on.

struct TWareBuff {
    Ref<ISqlDataConn> DataConn;
    TVelmDataView::PathBaseElementPrem PremDetail;
    TKvDataView::Ware Detail;

    static QString ColumnList();
    QString InsertSql() const;
    // The INSERT with StockPostionXml as well (importing wares); no other statement writes it.
    QString InsertSqlWithStockPos() const;
    QString UpdateSql() const;
    // Whether a ware other than PremDetail.IID has this number. Raises what the connection
    // raises.
    bool SerialCodeUsed(const QString& SerialCode) const;
};

struct TCustBuff {
    Ref<ISqlDataConn> DataConn;
    TVelmDataView::PathBaseElementPrem PremDetail;
    TKvDataView::Cust Detail;

    static QString ColumnList();
    QString InsertSql() const;
    QString UpdateSql() const;
};

struct TProviderBuff {
    Ref<ISqlDataConn> DataConn;
    TVelmDataView::PathBaseElementPrem PremDetail;
    TKvDataView::Provider Detail;

    static QString ColumnList();
    QString InsertSql() const;
    QString UpdateSql() const;
};

struct TLinkManBuff {
    Ref<ISqlDataConn> DataConn;
    TVelmDataView::PathBaseElementPrem PremDetail;
    TKvDataView::LinkMan Detail;

    static QString ColumnList();
    QString InsertSql() const;
    QString UpdateSql() const;
};

// Flat table: the INSERT writes PathIID as the zero GUID.
struct TStoreRoomBuff {
    Ref<ISqlDataConn> DataConn;
    TVelmDataView::BaseElementPrem PremDetail;
    TKvDataView::StoreRoom Detail;

    static QString ColumnList();
    QString InsertSql() const;
    QString UpdateSql() const;
};

// Flat table: the INSERT writes PathIID as the zero GUID.
struct TCapitalAccountBuff {
    Ref<ISqlDataConn> DataConn;
    TVelmDataView::BaseElementPrem PremDetail;
    TKvDataView::CapitalAccount Detail;

    static QString ColumnList();
    QString InsertSql() const;
    QString UpdateSql() const;
};

// EAccountHeading (both heading kinds); the table has no builders.
QString AccountHeadingColumnList();

// ---- Users, reply log, stock rows ----

// Audit: the users of the account book.
struct TAccountBuff {
    Ref<ISqlDataConn> DataConn;
    TKvDataView::Account Detail;

    // Ends with one blank after ARangeXML.
    static QString ColumnList();
    // IID, UserName, NikeName, MD5PassWrd, AuthorityXML, ARangeSet (unsigned), ARangeXML,
    // Comments, LinkMan_IID.
    QString InsertSql() const;
    // NikeName, LinkMan_IID, AuthorityXML, ARangeSet (unsigned), ARangeXML, Comments.
    QString UpdateSql() const;
    // ModifiedTime=now(), AuthorityXML, ARangeSet (signed), ARangeXML.
    QString UpdateAuthoritySql() const;
    // The new hash, only where the stored hash is OldHash (or OldFormHash, the old password's
    // digest in the form books made before keep): no row changes otherwise.
    QString ChangePasswordSql(const QString& OldHash, const QString& OldFormHash = QString()) const;
    // Whether a user other than Detail.IID with status 0 or -1 has this name (compared
    // without regard to case by the table). Raises what the connection raises.
    bool UserNameUsed(const QString& UserName) const;
};

// One row of the voucher reply log LVReplyLog.
struct TVLogBuff {
    Ref<ISqlDataConn> DataConn;
    TGUID IID;
    TGUID VIID;
    TGUID VTypeIID;
    QString UserName;
    TGUID UserIID;
    int HandlingStatus = 0;
    QString Title;
    QString InfoTxt;
    QString InfoHtml;
    QString Comments;

    QString InsertSql() const;
};

// The columns of stock rows as the line lists read them (TKvDataView::InWareRow's order).
QString RWareInColumnList();
QString RWareOutColumnList();

} // namespace kv
