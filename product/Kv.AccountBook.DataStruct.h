// The product's row records: one plain value record per product table and per kind of stock
// row (name space TKvDataView), the detail column lists that fix the order in which each
// record's SetValue takes a row's columns, the catalog kinds of stock movements and the
// direction predicates over them. Values only: nothing here runs SQL or refers to objects.
#pragma once

#include "core/Currency.h"
#include "core/DateTime.h"
#include "core/Guid.h"
#include "core/uCommFunc.h"

#include <QString>

#include <cstdint>

namespace kv {

class Variant;

// ---- Catalog kinds: the CatalogIID of vouchers and stock rows ----

inline constexpr TGUID CatalogCreditPurchaseIID =
    TGUID::FromLiteral("{876300FE-615E-491B-ABA7-C73306ECF289}"); // 挂账订购
inline constexpr TGUID CatalogCashPurchaseIID =
    TGUID::FromLiteral("{C4A2567A-5F44-46D1-B8C7-469E92925435}"); // 现款订购
inline constexpr TGUID CatalogWarrantyInIID =
    TGUID::FromLiteral("{20C2ACD1-AF8B-4E91-8F4A-3388410D852C}"); // 三包入库
inline constexpr TGUID CatalogGiftInIID =
    TGUID::FromLiteral("{75D14C8F-CE2E-487E-AA71-C2C8D2EA183C}"); // 赠送入库
inline constexpr TGUID CatalogInitStockIID =
    TGUID::FromLiteral("{96FB4196-949F-403E-BC85-8BEACA448AA6}"); // 期初库存
inline constexpr TGUID CatalogCreditSaleIID =
    TGUID::FromLiteral("{FA7C0096-3B02-4457-B0C3-799D0D128972}"); // 挂账销售
inline constexpr TGUID CatalogCashSaleIID =
    TGUID::FromLiteral("{300AA32E-A8B0-498C-885B-5022BA52927E}"); // 现款销售
inline constexpr TGUID CatalogGiftOutIID =
    TGUID::FromLiteral("{AACBCECD-BB4A-4E65-9BEA-5ADCFA4F12B8}"); // 赠送出库
inline constexpr TGUID CatalogWarrantyOutIID =
    TGUID::FromLiteral("{0F10890D-8839-4D8A-9F15-309BD0A48043}"); // 三包出库
inline constexpr TGUID CatalogRepairUseIID =
    TGUID::FromLiteral("{12B6775E-2B01-4A15-B600-E004AD003683}"); // 维修领用
inline constexpr TGUID CatalogIndemnityOutIID =
    TGUID::FromLiteral("{9D9BDC71-8D5E-44DE-9BB4-267D76F07B06}"); // 赔付出库
inline constexpr TGUID CatalogSelfUseOutIID =
    TGUID::FromLiteral("{78A39CB6-159A-4F79-8C25-5187BF1FAA89}"); // 自用出库
inline constexpr TGUID CatalogStockCountIID =
    TGUID::FromLiteral("{8EF9C974-16BD-4BD8-B8E9-B9DB218F50CF}"); // 盘点调整
inline constexpr TGUID CatalogMoveInIID =
    TGUID::FromLiteral("{424B1BFD-9B70-4657-8502-9732CC910804}"); // 调拨入库
inline constexpr TGUID CatalogMoveOutIID =
    TGUID::FromLiteral("{DED2AEF7-FA57-463C-A385-DDB318125826}"); // 调拨出库

// ---- Detail column lists (the blanks inside some lists belong to them) ----

inline constexpr char16_t InStoreRoomFdList[] =
    u"VSourceSN,VSourceIID,VSourceTypeIID,Provider_IID,StoreRoomIID,EmployeeName, WareSetXML,WareSetSummary, "
    u"WareAmount,WareAmountbeforeDiscount,WareNumber,WaresetLineCnt,FirstPayed,CatalogIID,VPeriodIID";
inline constexpr char16_t OutStoreRoomFdList[] =
    u"VSourceSN,VSourceIID,VSourceTypeIID,Cust_IID,StoreRoomIID,EmployeeName, WareSetXML,WareSetSummary, "
    u"WareAmount,WareAmountbeforeDiscount,WareNumber,WaresetLineCnt,FirstReceived,CatalogIID,VPeriodIID";
inline constexpr char16_t MoveWareFdList[] =
    u"FromStoreRoomIID,ToStoreRoomIID,EmployeeName,WareSetXML,WareSetSummary, WareAmount,WareNumber,"
    u"WaresetLineCnt,VPeriodIID";
inline constexpr char16_t OrderFdList[] =
    u"Provider_IID,Linkman_Name,Linkman_Phone,Address,Zip,EMail,Plandate,ToStation,TranportStyle,WareSetXML,"
    u"WareSetSummary,WareAmount,WareNumber,WaresetLineCnt";
inline constexpr char16_t QuotationFdList[] =
    u"Cust_IID,Cust_Linkman_Name,Cust_Linkman_Phone,EmployeeName, WareSetXML,WareSetSummary, WareAmount,"
    u"WareNumber,WaresetLineCnt,Progress,VPeriodIID";
// BankdraftSN comes last: the payment's statements write it, so its readers must read it back
// (an UPDATE of a payment read without it would blank the stored draft number).
inline constexpr char16_t WarePayMoneyFdList[] =
    u"VSourceSN,VSourceIID,VSourceTypeIID,Provider_IID,ProviderName,CapitalAccountIID,PayStyle,PayStyleEx,"
    u"AcceptDateFrom,AcceptDateToo,Amount,EmployeeName,Agreement_SN,VPeriodIID,BankdraftSN";
inline constexpr char16_t WareReceiveMoneyFdList[] =
    u"VSourceSN,VSourceIID,VSourceTypeIID,Cust_IID,CustName,CapitalAccountIID,PayStyle,PayStyleEx,"
    u"AcceptDateFrom,AcceptDateToo,BankdraftSN,Amount,EmployeeName,Agreement_SN,VPeriodIID";
inline constexpr char16_t OutInVoiceFdList[] =
    u"Cust_IID,PurePrice,Tax,Cust_Name,Cust_Address,Cust_Phone,Cust_taxCode,Cust_Bankofdeposit,Cust_Acount,"
    u"UseFor,InvoiceType,EmployeeName";
inline constexpr char16_t InInVoiceFdList[] = u"Provider_IID,PurePrice,Tax,Cust_Name,Cust_Address,Cust_Phone,"
                                              u"Cust_taxCode,Cust_Bankofdeposit,Cust_Acount,"
                                              u"UseFor,InvoiceType,EmployeeName";
inline constexpr char16_t CommJournalAccountFdList[] =
    u"Organ_IID,OrganType,OrganName,CapitalAccountIID,Summary,PayStyle,PayStyleEx,AcceptDateFrom,"
    u"AcceptDateToo,"
    u"BankdraftSN,Amount,AccountHeadIID,Direction,EmployeeName,Agreement_SN";
inline constexpr char16_t WareFdList[] =
    u"SerialCode,FactorySN,WareName,Manufacturer_Name,ApplyFor,InPrice,OutPrice,AgentPrice,unitName,"
    u"unitisDecimal,OtherDeploy,BarCode,StockPostionXml";
inline constexpr char16_t CustFdList[] =
    u"SerialCode,Cust_Type,CustName,Spokesman_Name,Address,Phone,ZIP,Fax,Email,IDCard,HomePage,TaxCode,"
    u"Bankofdeposit,Acount,PriceRate,PriceStyle,InitReceiveAble";
inline constexpr char16_t ProviderFdList[] =
    u"SerialCode,ProviderName,Spokesman_Name,Address,Phone,ZIP,Fax,Email,TaxCode,Bankofdeposit,Acount,"
    u"InitPayAble,AccountServerURL,FactorIIDInProvider";
inline constexpr char16_t LinkManFdList[] =
    u"SerialCode,LinkName,Mobile,Phone,QQ,Email,Address,ZIP,IDCard,CatalogKey,Organ_IID,OrganType";
inline constexpr char16_t StoreRoomFdList[] =
    u"StoreRoomName,SerialCode,Spokesman_Name,Address,Phone,ZIP,Fax,Email";
inline constexpr char16_t CapitalAccountFdList[] = u"CapitalAccountName,SN,Bankofdeposit,Acount";
inline constexpr char16_t AccountHeadingFdList[] = u"SerialCode,HeadingName,Direction";
inline constexpr char16_t FinancePeriodTbName[] = u"P_FinancePeriod";
inline constexpr char16_t FinancePeriodFdList[] =
    u"IID,Caption,Comments,YM,UserName,UserIID,EstablishTime,ComputerCode,Client, "
    u"DepotAmount,DepotNum,InAmount,"
    u"InNum,CustReceiveAbleAmount,SaleAmount,SalePeriodPriceAmount,ReceiveAmount,PayAmount";
inline constexpr char16_t LoginLogFdList[] =
    u"IID,EstablishTime,LastOnlineTime,UserIID,UserName,[Action],Computer_IID,ComputerCode,Client,Online";
// The in/out detail of one ware (the saved query RWareIODetail); thirteen blanks before Amount.
inline constexpr char16_t WareCAFdList[] = u"IID,VrDate,Comments,EstablishTime,             "
                                           u"Amount,PerPrice,StoreRoomIID,OrganIID,OrganType,CatalogIID,"
                                           u"VIID,VTypeIID,VDiscount,VSN,VSummyXML,VPeriodIID";

// ---- Row records ----
//
// SetValue(Index, Value) stores the column at Index of the record's column list into its
// field through the tolerant row readers: Null gives the field's zero value, a text that is
// no GUID gives GUID_NULL, a text that is no integer gives 0. An index outside the list
// changes nothing. Clear resets a record to the defaults of a new row.

namespace TKvDataView {

// V_InStoreRoom, after the voucher header; column list InStoreRoomFdList.
struct InstoreRoom {
    TGUID Provider_IID;
    TGUID StoreRoomIID;
    QString EmployeeName;
    QString WareSetXML;
    QString WareSetSummary;
    int WaresetLineCnt = 0;
    Currency WareNumber;
    Currency WareAmount;
    Currency WareAmountbeforeDiscount;
    TGUID VPeriodIID;
    QString VSourceSN;
    TGUID VSourceIID;
    TGUID VSourceTypeIID;
    Currency FirstPayed;
    TGUID CatalogIID;

    void Clear() { *this = {}; }
    void SetValue(int Index, const Variant& Value);
    bool operator==(const InstoreRoom&) const = default;
};

// V_OutStoreRoom; column list OutStoreRoomFdList.
struct OutStoreRoom {
    TGUID Cust_IID;
    TGUID StoreRoomIID;
    QString EmployeeName;
    QString WareSetXML;
    QString WareSetSummary;
    int WaresetLineCnt = 0;
    Currency WareAmount;
    Currency WareNumber;
    Currency WareAmountbeforeDiscount;
    TGUID VPeriodIID;
    Currency FirstReceived;
    TGUID CatalogIID;
    QString VSourceSN;
    TGUID VSourceIID;
    TGUID VSourceTypeIID;

    void Clear() { *this = {}; }
    void SetValue(int Index, const Variant& Value);
    bool operator==(const OutStoreRoom&) const = default;
};

// V_MoveWare; column list MoveWareFdList.
struct MoveWare {
    TGUID FromStoreRoomIID;
    TGUID ToStoreRoomIID;
    QString EmployeeName;
    QString WareSetXML;
    QString WareSetSummary;
    Currency WareAmount;
    Currency WareNumber;
    int WaresetLineCnt = 0;
    TGUID VPeriodIID;

    void Clear() { *this = {}; }
    void SetValue(int Index, const Variant& Value);
    bool operator==(const MoveWare&) const = default;
};

// V_Order; column list OrderFdList. Clear sets Plandate to today at midnight.
struct Order {
    TGUID Provider_IID;
    QString Linkman_Name;
    QString Linkman_Phone;
    QString Address;
    QString Zip;
    QString EMail;
    TDateTime Plandate;
    QString ToStation;
    QString TranportStyle;
    QString WareSetXML;
    QString WareSetSummary;
    Currency WareAmount;
    Currency WareNumber;
    int WaresetLineCnt = 0;

    void Clear();
    void SetValue(int Index, const Variant& Value);
    bool operator==(const Order&) const = default;
};

// V_Quotation; column list QuotationFdList. DisCount is no column: only Clear touches it.
// Clear sets Progress to "报价".
struct Quotation {
    TGUID Cust_IID;
    QString Cust_Linkman_Name;
    QString Cust_Linkman_Phone;
    QString EmployeeName;
    QString WareSetXML;
    QString WareSetSummary;
    Currency WareAmount;
    Currency WareNumber;
    int WaresetLineCnt = 0;
    TGUID VPeriodIID;
    Currency DisCount;
    QString Progress;

    void Clear();
    void SetValue(int Index, const Variant& Value);
    bool operator==(const Quotation&) const = default;
};

// V_WarePayMoney; column list WarePayMoneyFdList. Clear keeps AcceptDateRange.
// SetValue converts strictly: a GUID text that does not parse, or a value that does not
// convert to its field's type, raises (Exception, EVariantError); Null gives the zero value.
struct WarePayMoney {
    TGUID Provider_IID;
    QString ProviderName;
    TGUID CapitalAccountIID;
    QString PayStyle;
    int PayStyleEx = 0;
    TBetweenAnd AcceptDateRange; // [AcceptDateFrom, AcceptDateToo]
    QString BankdraftSN;
    Currency Amount;
    QString EmployeeName;
    QString Agreement_SN;
    TGUID VPeriodIID;
    QString VSourceSN;
    TGUID VSourceIID;
    TGUID VSourceTypeIID;

    void Clear();
    void SetValue(int Index, const Variant& Value);
    // The number of the document the payment refers to: Agreement_SN without a source
    // voucher, else VSourceSN (even when empty).
    QString GetSourceSN() const;
    bool operator==(const WarePayMoney&) const = default;
};

// V_WareReceiveMoney; column list WareReceiveMoneyFdList. Clear keeps AcceptDateRange.
struct WareReceiveMoney {
    TGUID Cust_IID;
    QString CustName;
    TGUID CapitalAccountIID;
    QString PayStyle;
    int PayStyleEx = 0;
    TBetweenAnd AcceptDateRange; // [AcceptDateFrom, AcceptDateToo]
    QString BankdraftSN;
    Currency Amount;
    QString EmployeeName;
    QString Agreement_SN;
    TGUID VPeriodIID;
    QString VSourceSN;
    TGUID VSourceIID;
    TGUID VSourceTypeIID;

    void Clear();
    void SetValue(int Index, const Variant& Value);
    QString GetSourceSN() const;
    bool operator==(const WareReceiveMoney&) const = default;
};

// EWare, after the foldered header; column list WareFdList. Clear sets unitName to "件".
struct Ware {
    QString SerialCode;
    QString FactorySN;
    QString WareName;
    QString OtherDeploy;
    QString ApplyFor;
    QString Manufacturer_Name;
    QString unitName;
    QString BarCode;
    bool unitisDecimal = false;
    Currency InPrice;
    Currency OutPrice;
    Currency AgentPrice;
    QString StockPostionXml;

    void Clear();
    void SetValue(int Index, const Variant& Value);
    bool operator==(const Ware&) const = default;
};

// ECust; column list CustFdList.
struct Cust {
    QString SerialCode;
    int Cust_Type = 0; // 0 a private person, any other value a company
    QString CustName;
    QString Spokesman_Name;
    QString Address;
    QString Phone;
    QString ZIP;
    QString Fax;
    QString Email;
    QString IDCard;
    QString HomePage;
    QString TaxCode;
    QString Bankofdeposit;
    QString Acount;
    int PriceRate = 0;
    int PriceStyle = 0;
    Currency InitReceiveAble;

    void Clear() { *this = {}; }
    void SetValue(int Index, const Variant& Value);
    bool operator==(const Cust&) const = default;
};

// EProvider; column list ProviderFdList.
struct Provider {
    QString SerialCode;
    QString ProviderName;
    QString Spokesman_Name;
    QString Address;
    QString Phone;
    QString ZIP;
    QString Fax;
    QString Email;
    Currency InitPayAble;
    QString TaxCode;
    QString Bankofdeposit;
    QString Acount;
    QString AccountServerURL;
    TGUID FactorIIDInProvider;

    void Clear() { *this = {}; }
    void SetValue(int Index, const Variant& Value);
    bool operator==(const Provider&) const = default;
};

// ELinkMan; column list LinkManFdList (SN is the column SerialCode). Clear sets OrganType
// to 4 (store room).
struct LinkMan {
    QString SN;
    QString LinkName;
    QString Mobile;
    QString Phone;
    QString QQ;
    QString Email;
    QString Address;
    QString ZIP;
    QString IDCard;
    QString CatalogKey;
    TGUID Organ_IID;
    int OrganType = 0; // 0 customer, 2 provider, 4 store room

    void Clear();
    void SetValue(int Index, const Variant& Value);
    bool operator==(const LinkMan&) const = default;
};

// EStoreRoom, after the flat header; column list StoreRoomFdList.
struct StoreRoom {
    QString StoreRoomName;
    QString SerialCode;
    QString Spokesman_Name;
    QString Address;
    QString Phone;
    QString ZIP;
    QString Fax;
    QString Email;

    void Clear() { *this = {}; }
    void SetValue(int Index, const Variant& Value);
    bool operator==(const StoreRoom&) const = default;
};

// ECapitalAccount; column list CapitalAccountFdList.
struct CapitalAccount {
    QString SN;
    QString CapitalAccountName;
    QString Bankofdeposit;
    QString Acount;

    void Clear() { *this = {}; }
    void SetValue(int Index, const Variant& Value);
    bool operator==(const CapitalAccount&) const = default;
};

// A whole row of Audit (a user); column list TAccountBuff::ColumnList. Clear leaves IID and
// sets both times to now.
struct Account {
    TGUID IID;
    TDateTime EstablishTime;
    TDateTime ModifiedTime;
    int Status = 0;
    QString Comments;
    QString UserName;
    QString NikeName;
    TGUID LinkMan_IID;
    QString MD5PassWrd;
    QString Authority_XML; // [AuthorityXML]
    uint32_t ARangeSet = 0;
    QString ARangeXML;

    void Clear();
    void SetValue(int Index, const Variant& Value);
    bool operator==(const Account&) const = default;
};

// A whole row of LLoginLog; column list LoginLogFdList.
struct LoginLog {
    TGUID IID;
    TGUID UserIID;
    QString UserName;
    TDateTime EstablishTime;
    TDateTime LastOnlineTime;
    bool Online = false;
    QString Action;
    TGUID Computer_IID;
    QString ComputerCode;
    QString Client;

    void SetValue(int Index, const Variant& Value);
    bool operator==(const LoginLog&) const = default;
};

// A whole row of P_FinancePeriod (a closed month); column list FinancePeriodFdList.
struct FinancePeriod {
    TGUID IID;
    TDateTime EstablishTime;
    QString Title; // [Caption]
    TDateTime YM;
    Currency DepotAmount;
    Currency DepotNum;
    Currency InAmount;
    Currency InNum;
    Currency SaleAmount;
    Currency SalePeriodPriceAmount;
    Currency CustReceiveAbleAmount;
    Currency ReceiveAmount;
    Currency PayAmount;
    QString Comments;
    TGUID UserIID;
    QString UserName;
    QString ComputerCode;
    QString Client;

    void SetValue(int Index, const Variant& Value);
    bool operator==(const FinancePeriod&) const = default;
};

// One stock row as the line lists read it; column list RWareInColumnList (the same for
// RWareOut). The rows of in-store, out-store and move vouchers have the same fields.
struct InWareRow {
    TGUID IID;
    TDateTime EstablishTime;
    TDateTime VrDate;
    QString Comments;
    TGUID CatalogIID;
    TGUID WareIID;
    Currency Amount; // quantity
    Currency PerPrice;
    TGUID StoreRoomIID;
    TGUID OrganIID;
    int OrganType = 0;
    TGUID VIID;
    TGUID VTypeIID;
    Currency VDiscount; // 10000 = 1.0
    QString VSN;
    QString VSummyXML;
    TGUID VPeriodIID;

    void SetValue(int Index, const Variant& Value);
    bool operator==(const InWareRow&) const = default;
};
using OutWareRow = InWareRow;
using MoveWareRow = InWareRow;

// One movement of one ware in its in/out detail; column list WareCAFdList. SetValue never
// touches WareIID (the query is for one ware) nor RemainAmount (the list computes it).
struct TWareCA {
    TGUID IID;
    TDateTime EstablishTime;
    QString Comments;
    TDateTime VrDate;
    Currency Number;   // [Amount]
    Currency Perprice; // [PerPrice]
    int OrganType = 0;
    TGUID OrganIID;
    TGUID StoreRommIID; // [StoreRoomIID]
    TGUID WareIID;
    TGUID CatalogIID;
    TGUID VIID;
    TGUID VTypeIID;
    Currency VDiscount;
    QString VSN;
    QString VSummyXML;
    TGUID PeriodIID; // [VPeriodIID]
    Currency RemainAmount;

    void SetValue(int Index, const Variant& Value);
    // Direction of the movement by its catalog kind: purchases, opening stock and move-ins
    // come in, the seven sale and issue kinds and move-outs go out; any other kind
    // (stock counts, warranty and gift receipts, GUID_NULL, unknown GUIDs) counts as in.
    bool IsIn() const;
    bool IsPurchaseIn() const;
    bool IsMove() const;
    bool IsOutStore() const;
    // Number when the row comes in, else its negation.
    Currency SignedNumber() const;
    bool operator==(const TWareCA&) const = default;
};

// The values of one ware line of a voucher.
struct WareRow {
    TGUID WareIID;
    QString WareSN;
    Currency Number;
    QString unitName;
    QString Applycar;
    Currency PerPrice;
    QString Comments;
    bool operator==(const WareRow&) const = default;
};

} // namespace TKvDataView

} // namespace kv
