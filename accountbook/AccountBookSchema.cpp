// The account-book schema as SQLite text, the seed rows of a new book, and the opening check.
// Column types name the Jet type and the SQLite affinity at once (GUID_TEXT, DATETIME_TEXT,
// CURRENCY_REAL, YESNO_INTEGER) so that the database layer types values by them.
#include "accountbook/AccountBookSchema.h"

#include "accountbook/AdoConn.Access.h"
#include "accountbook/DbError.h"
#include "accountbook/SqliteDb.h"
#include "core/Exception.h"
#include "core/KvProgConst.h"
#include "core/SysUtils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

namespace kv {

namespace {

// Shorthands of the script, replaced before it runs:
//  {KEY} the row's GUID key        {G} a GUID (NULL = no value)     {T} text compared without case
//  {M} memo text (XML, HTML)       {C} money or quantity            {D} local date-time text
//  {B} boolean (-1/0, default 0)   {NOW} date-time, filled with the time of the insert
//  {VOUCHER} the voucher header    {BASE} the base-data header      {FOLDER} a folder row
const char SchemaTemplate[] = R"SQL(
-- System tables -------------------------------------------------------------------------------

CREATE TABLE DbValue (IID {KEY}, FdName {T}, IIDValue {G}, NumValue DOUBLE, StrValue {M}, XmlValue {M},
  ModifiedTime {NOW}, CurrValue {C});
CREATE INDEX DbValue_FdName ON DbValue (FdName);

-- LastOnLineTime is written only by the company layer's login records.
CREATE TABLE Audit (IID {KEY}, Status INTEGER DEFAULT 0, Comments {M}, EstablishTime {NOW},
  ModifiedTime {NOW}, UserName {T}, NikeName {T}, LinkMan_IID {G}, MD5PassWrd {T}, AuthorityXML {M},
  ARangeSet INTEGER DEFAULT 0, ARangeXML {M}, LastOnLineTime {D});
CREATE INDEX Audit_UserName ON Audit (UserName);

-- LastOnlineTime defaults to the login time too, so that a running login never shows a
-- duration counted from 1899.
CREATE TABLE LLoginLog (IID {KEY}, EstablishTime {NOW}, LastOnlineTime {NOW}, UserIID {G}, UserName {T},
  [Action] {T}, Computer_IID {G}, ComputerCode {T}, [Client] {T}, [Online] {B}, HResult INTEGER);
CREATE INDEX LLoginLog_UserIID ON LLoginLog (UserIID);

-- The voucher logs have no key of their own: their INSERTs write none; rows are found by VIID.
CREATE TABLE LNewLog (VIID {G}, UserName {T}, UserIID {G}, EstablishTime {NOW});
CREATE INDEX LNewLog_VIID ON LNewLog (VIID);
CREATE TABLE LRecheckLog (VIID {G}, UserName {T}, UserIID {G}, EstablishTime {NOW});
CREATE INDEX LRecheckLog_VIID ON LRecheckLog (VIID);
CREATE TABLE LInvalidLog (VIID {G}, UserName {T}, UserIID {G}, EstablishTime {NOW});
CREATE INDEX LInvalidLog_VIID ON LInvalidLog (VIID);

CREATE TABLE LVReplyLog (IID {KEY}, VIID {G}, VTypeIID {G}, UserName {T}, UserIID {G}, EstablishTime {NOW},
  HandlingStatus INTEGER, Title {T}, InfoTxt {M}, InfoHtml {M}, Comments {M});
CREATE INDEX LVReplyLog_VIID ON LVReplyLog (VIID);
CREATE TABLE LReqReplyLog (IID {KEY}, VIID {G}, VTypeIID {G}, UserName {T}, UserIID {G}, EstablishTime {NOW},
  HandlingStatus INTEGER, Title {T}, InfoTxt {M}, InfoHtml {M}, Comments {M});
CREATE INDEX LReqReplyLog_VIID ON LReqReplyLog (VIID);
CREATE TABLE LAttachmentLog (IID {KEY}, EstablishTime {NOW}, VIID {G}, VtypeIID {G}, UserIID {G},
  UserName {T}, Title {T}, Comments {M}, AttachmentXML {M}, AttachmentCnt INTEGER, PrivacyLevel INTEGER);
CREATE INDEX LAttachmentLog_VIID ON LAttachmentLog (VIID);

-- Approval flows and relation-diagram lines: read by the program, written by no part of it.
CREATE TABLE CFlow (VIID {KEY}, VtypeIID {G}, EstablishTime {NOW}, ModifiedTime {NOW}, UserName {T},
  UserIID {G}, MainPlace_IID {G}, SubPlace_IID {G}, FlowType INTEGER, FLowXML {M}, NotifyXML {M},
  NotifyMethod INTEGER, StepIID {G});
CREATE TABLE LFlowLog (VIID {G}, LinkManIID {G}, Completed {B}, DoStatus INTEGER DEFAULT 0,
  EstablishTime {NOW});
CREATE INDEX LFlowLog_VIID ON LFlowLog (VIID);
CREATE TABLE RWorkFlowLog (IID {KEY}, EstablishTime {NOW}, UserName {T}, UserIID {G}, Title {T},
  VSourceSN {T}, VSourceIID {G}, VSourceTypeIID {G}, VDestSN {T}, VDestIID {G}, VDestTypeIID {G},
  VReplyLogIID {G});
CREATE INDEX RWorkFlowLog_VSourceIID ON RWorkFlowLog (VSourceIID);
CREATE INDEX RWorkFlowLog_VDestIID ON RWorkFlowLog (VDestIID);

-- Vouchers ------------------------------------------------------------------------------------
-- VPeriodIID is NULL while the voucher's month is open; pMark is the month settlement's mark.

CREATE TABLE V_InStoreRoom ({VOUCHER}, VSourceSN {T}, VSourceIID {G}, VSourceTypeIID {G},
  Provider_IID {G}, StoreRoomIID {G}, EmployeeName {T}, WareSetXML {M}, WareSetSummary {M}, WareAmount {C},
  WareAmountbeforeDiscount {C}, WareNumber {C}, WaresetLineCnt INTEGER DEFAULT 0, FirstPayed {C},
  CatalogIID {G}, VPeriodIID {G}, pMark {B});
CREATE TABLE V_OutStoreRoom ({VOUCHER}, VSourceSN {T}, VSourceIID {G}, VSourceTypeIID {G}, Cust_IID {G},
  StoreRoomIID {G}, EmployeeName {T}, WareSetXML {M}, WareSetSummary {M}, WareAmount {C},
  WareAmountbeforeDiscount {C}, WareNumber {C}, WaresetLineCnt INTEGER DEFAULT 0, FirstReceived {C},
  CatalogIID {G}, VPeriodIID {G}, pMark {B});
CREATE TABLE V_MoveWare ({VOUCHER}, FromStoreRoomIID {G}, ToStoreRoomIID {G}, EmployeeName {T},
  WareSetXML {M}, WareSetSummary {M}, WareAmount {C}, WareNumber {C}, WaresetLineCnt INTEGER DEFAULT 0,
  VPeriodIID {G}, pMark {B});
-- Neither statement of an order writes Status or WaresetLineCnt: the defaults fill them.
CREATE TABLE V_Order ({VOUCHER}, Provider_IID {G}, Linkman_Name {T}, Linkman_Phone {T}, Address {T},
  Zip {T}, EMail {T}, Plandate {D}, ToStation {T}, TranportStyle {T}, WareSetXML {M}, WareSetSummary {M},
  WareAmount {C}, WareNumber {C}, WaresetLineCnt INTEGER DEFAULT 0);
CREATE TABLE V_Quotation ({VOUCHER}, Cust_IID {G}, Cust_Linkman_Name {T}, Cust_Linkman_Phone {T},
  EmployeeName {T}, WareSetXML {M}, WareSetSummary {M}, WareAmount {C}, WareNumber {C},
  WaresetLineCnt INTEGER DEFAULT 0, Progress {T}, VPeriodIID {G});
CREATE TABLE V_WarePayMoney ({VOUCHER}, VSourceSN {T}, VSourceIID {G}, VSourceTypeIID {G},
  Provider_IID {G}, ProviderName {T}, CapitalAccountIID {G}, Summary {T}, PayStyle {T},
  PayStyleEx INTEGER, AcceptDateFrom {D}, AcceptDateToo {D}, BankdraftSN {T}, Amount {C},
  EmployeeName {T}, Agreement_SN {T}, VPeriodIID {G}, pMark {B});
CREATE TABLE V_WareReceiveMoney ({VOUCHER}, VSourceSN {T}, VSourceIID {G}, VSourceTypeIID {G},
  Cust_IID {G}, CustName {T}, CapitalAccountIID {G}, Summary {T}, PayStyle {T}, PayStyleEx INTEGER,
  AcceptDateFrom {D}, AcceptDateToo {D}, BankdraftSN {T}, Amount {C}, EmployeeName {T}, Agreement_SN {T},
  VPeriodIID {G}, pMark {B});
-- The invoice and journal vouchers are registered and cleared, never written.
CREATE TABLE V_OutInVoice ({VOUCHER}, Cust_IID {G}, PurePrice {C}, Tax {C}, Cust_Name {T},
  Cust_Address {T}, Cust_Phone {T}, Cust_taxCode {T}, Cust_Bankofdeposit {T}, Cust_Acount {T}, UseFor {T},
  InvoiceType {T}, EmployeeName {T});
CREATE TABLE V_InInVoice ({VOUCHER}, Provider_IID {G}, PurePrice {C}, Tax {C}, Cust_Name {T},
  Cust_Address {T}, Cust_Phone {T}, Cust_taxCode {T}, Cust_Bankofdeposit {T}, Cust_Acount {T}, UseFor {T},
  InvoiceType {T}, EmployeeName {T});
CREATE TABLE V_CommJournalAccount ({VOUCHER}, Organ_IID {G}, OrganType INTEGER, OrganName {T},
  CapitalAccountIID {G}, Summary {T}, PayStyle {T}, PayStyleEx INTEGER, AcceptDateFrom {D},
  AcceptDateToo {D}, BankdraftSN {T}, Amount {C}, AccountHeadIID {G}, Direction INTEGER, EmployeeName {T},
  Agreement_SN {T});

CREATE INDEX V_InStoreRoom_SN ON V_InStoreRoom (SN);
CREATE INDEX V_InStoreRoom_VrDate ON V_InStoreRoom (VrDate);
CREATE INDEX V_InStoreRoom_Provider ON V_InStoreRoom (Provider_IID);
CREATE INDEX V_InStoreRoom_StoreRoom ON V_InStoreRoom (StoreRoomIID);
CREATE INDEX V_InStoreRoom_Period ON V_InStoreRoom (VPeriodIID);
CREATE INDEX V_OutStoreRoom_SN ON V_OutStoreRoom (SN);
CREATE INDEX V_OutStoreRoom_VrDate ON V_OutStoreRoom (VrDate);
CREATE INDEX V_OutStoreRoom_Cust ON V_OutStoreRoom (Cust_IID);
CREATE INDEX V_OutStoreRoom_StoreRoom ON V_OutStoreRoom (StoreRoomIID);
CREATE INDEX V_OutStoreRoom_Period ON V_OutStoreRoom (VPeriodIID);
CREATE INDEX V_MoveWare_SN ON V_MoveWare (SN);
CREATE INDEX V_MoveWare_VrDate ON V_MoveWare (VrDate);
CREATE INDEX V_MoveWare_Period ON V_MoveWare (VPeriodIID);
CREATE INDEX V_Order_SN ON V_Order (SN);
CREATE INDEX V_Order_VrDate ON V_Order (VrDate);
CREATE INDEX V_Order_Provider ON V_Order (Provider_IID);
CREATE INDEX V_Quotation_SN ON V_Quotation (SN);
CREATE INDEX V_Quotation_VrDate ON V_Quotation (VrDate);
CREATE INDEX V_Quotation_Cust ON V_Quotation (Cust_IID);
CREATE INDEX V_WarePayMoney_SN ON V_WarePayMoney (SN);
CREATE INDEX V_WarePayMoney_VrDate ON V_WarePayMoney (VrDate);
CREATE INDEX V_WarePayMoney_Provider ON V_WarePayMoney (Provider_IID);
CREATE INDEX V_WarePayMoney_Period ON V_WarePayMoney (VPeriodIID);
CREATE INDEX V_WareReceiveMoney_SN ON V_WareReceiveMoney (SN);
CREATE INDEX V_WareReceiveMoney_VrDate ON V_WareReceiveMoney (VrDate);
CREATE INDEX V_WareReceiveMoney_Cust ON V_WareReceiveMoney (Cust_IID);
CREATE INDEX V_WareReceiveMoney_Period ON V_WareReceiveMoney (VPeriodIID);
CREATE INDEX V_OutInVoice_SN ON V_OutInVoice (SN);
CREATE INDEX V_InInVoice_SN ON V_InInVoice (SN);
CREATE INDEX V_CommJournalAccount_SN ON V_CommJournalAccount (SN);

-- Base data -----------------------------------------------------------------------------------
-- The flat tables (store rooms, capital accounts) keep a PathIID too: their INSERTs write it.

CREATE TABLE EWare ({BASE}, SerialCode {T}, FactorySN {T}, WareName {T}, Manufacturer_Name {T},
  ApplyFor {T}, InPrice {C}, OutPrice {C}, AgentPrice {C}, unitName {T}, unitisDecimal {B}, OtherDeploy {T},
  BarCode {T}, StockPostionXml {M}, ImgURL {T});
CREATE TABLE ECust ({BASE}, SerialCode {T}, Cust_Type INTEGER, CustName {T}, Spokesman_Name {T},
  Address {T}, Phone {T}, ZIP {T}, Fax {T}, Email {T}, IDCard {T}, HomePage {T}, TaxCode {T},
  Bankofdeposit {T}, Acount {T}, PriceRate INTEGER, PriceStyle INTEGER, InitReceiveAble {C});
CREATE TABLE EProvider ({BASE}, SerialCode {T}, ProviderName {T}, Spokesman_Name {T}, Address {T},
  Phone {T}, ZIP {T}, Fax {T}, Email {T}, InitPayAble {C}, TaxCode {T}, Bankofdeposit {T}, Acount {T},
  AccountServerURL {T}, FactorIIDInProvider {G});
CREATE TABLE ELinkMan ({BASE}, SerialCode {T}, LinkName {T}, Mobile {T}, Phone {T}, QQ {T}, Email {T},
  Address {T}, ZIP {T}, IDCard {T}, CatalogKey {T}, Organ_IID {G}, OrganType INTEGER);
CREATE TABLE EStoreRoom ({BASE}, StoreRoomName {T}, SerialCode {T}, Spokesman_Name {T}, Address {T},
  Phone {T}, ZIP {T}, Fax {T}, Email {T});
CREATE TABLE ECapitalAccount ({BASE}, CapitalAccountName {T}, SN {T}, Bankofdeposit {T}, Acount {T});
CREATE TABLE EAccountHeading ({BASE}, SerialCode {T}, HeadingName {T}, Direction INTEGER);

CREATE INDEX EWare_PathIID ON EWare (PathIID);
CREATE INDEX EWare_SerialCode ON EWare (SerialCode);
CREATE INDEX EWare_BarCode ON EWare (BarCode);
CREATE INDEX ECust_PathIID ON ECust (PathIID);
CREATE INDEX ECust_SerialCode ON ECust (SerialCode);
CREATE INDEX EProvider_PathIID ON EProvider (PathIID);
CREATE INDEX EProvider_SerialCode ON EProvider (SerialCode);
CREATE INDEX ELinkMan_PathIID ON ELinkMan (PathIID);
CREATE INDEX ELinkMan_SerialCode ON ELinkMan (SerialCode);
CREATE INDEX ELinkMan_Organ ON ELinkMan (Organ_IID);
CREATE INDEX EStoreRoom_SerialCode ON EStoreRoom (SerialCode);
CREATE INDEX ECapitalAccount_SN ON ECapitalAccount (SN);
CREATE INDEX EAccountHeading_PathIID ON EAccountHeading (PathIID);

-- Folders: the root of each tree has PathIID = the zero GUID.
CREATE TABLE EWareFolder ({FOLDER});
CREATE TABLE ECustFolder ({FOLDER});
CREATE TABLE EProviderFolder ({FOLDER});
CREATE TABLE ELinkMan_Folder ({FOLDER});
CREATE TABLE EStoreRoomFolder ({FOLDER});
CREATE TABLE ECapitalAccount_Folder ({FOLDER});
CREATE TABLE EIncomeHeardingFolder ({FOLDER});
CREATE TABLE EChargeHeadingFolder ({FOLDER});
CREATE INDEX EWareFolder_PathIID ON EWareFolder (PathIID);
CREATE INDEX ECustFolder_PathIID ON ECustFolder (PathIID);
CREATE INDEX EProviderFolder_PathIID ON EProviderFolder (PathIID);
CREATE INDEX ELinkMan_Folder_PathIID ON ELinkMan_Folder (PathIID);
CREATE INDEX EStoreRoomFolder_PathIID ON EStoreRoomFolder (PathIID);
CREATE INDEX ECapitalAccount_Folder_PathIID ON ECapitalAccount_Folder (PathIID);
CREATE INDEX EIncomeHeardingFolder_PathIID ON EIncomeHeardingFolder (PathIID);
CREATE INDEX EChargeHeadingFolder_PathIID ON EChargeHeadingFolder (PathIID);

-- Stock rows ----------------------------------------------------------------------------------
-- Rowid tables in insertion order: last(PerPrice) takes the row read last. The index on
-- WareIID alone keeps that order for the rows of one ware. PeriodPrice stays NULL until a
-- month settlement, so unsettled rows drop out of sums of PeriodPrice*Amount.

CREATE TABLE RWareIn ({STOCKROW});
CREATE TABLE RWareOut ({STOCKROW});
CREATE INDEX RWareIn_WareIID ON RWareIn (WareIID);
CREATE INDEX RWareIn_VIID ON RWareIn (VIID);
CREATE INDEX RWareIn_StoreRoomIID ON RWareIn (StoreRoomIID);
CREATE INDEX RWareIn_VPeriodIID ON RWareIn (VPeriodIID);
CREATE INDEX RWareOut_WareIID ON RWareOut (WareIID);
CREATE INDEX RWareOut_VIID ON RWareOut (VIID);
CREATE INDEX RWareOut_StoreRoomIID ON RWareOut (StoreRoomIID);
CREATE INDEX RWareOut_VPeriodIID ON RWareOut (VPeriodIID);

-- Finance periods (written by the month settlement) -------------------------------------------
-- EstablishTime of P_FinancePeriod is the settlement's cut-off, written explicitly. The detail
-- tables have no key (their INSERTs write none). P_PeriodPrice.EstablishTime is the time of the
-- insert and decides a ware's newest price; its index on (WareIID, EstablishTime) also orders
-- rows of the same second by insertion.

CREATE TABLE P_FinancePeriod (IID {KEY}, Caption {T}, Comments {M}, YM {D}, UserName {T}, UserIID {G},
  EstablishTime {D}, ComputerCode {T}, Client {T}, DepotAmount {C}, DepotNum {C}, InAmount {C}, InNum {C},
  CustReceiveAbleAmount {C}, SaleAmount {C}, SalePeriodPriceAmount {C}, ReceiveAmount {C}, PayAmount {C});
CREATE INDEX P_FinancePeriod_EstablishTime ON P_FinancePeriod (EstablishTime);
CREATE INDEX P_FinancePeriod_YM ON P_FinancePeriod (YM);
CREATE TABLE P_PeriodPrice (WareIID {G}, Frequency INTEGER, Number {C}, PeriodPrice {C}, PeriodIID {G},
  EstablishTime {NOW});
CREATE INDEX P_PeriodPrice_Period ON P_PeriodPrice (PeriodIID, WareIID);
CREATE INDEX P_PeriodPrice_Ware ON P_PeriodPrice (WareIID, EstablishTime);
CREATE TABLE P_PeriodWareStorage (WareIID {G}, StoreRoomIID {G}, Number {C}, Frequency INTEGER DEFAULT 0,
  PeriodIID {G});
CREATE INDEX P_PeriodWareStorage_Period ON P_PeriodWareStorage (PeriodIID, WareIID);
CREATE TABLE P_PeriodCustReceiveAble (CustIID {G}, Frequency INTEGER, InitReceiveAble {C},
  QuotationAmount {C}, OutStoreRoomAmount {C}, SaleReceivedAmount {C}, PeriodIID {G});
CREATE INDEX P_PeriodCustReceiveAble_Period ON P_PeriodCustReceiveAble (PeriodIID, CustIID);
CREATE TABLE P_PeriodProviderPayAble (Provider_IID {G}, Frequency INTEGER, EstablishTime {D},
  OrderInStoreRoomAmount {C}, OrderPayAmount {C}, InitPayAble {C}, PeriodIID {G});
CREATE INDEX P_PeriodProviderPayAble_Period ON P_PeriodProviderPayAble (PeriodIID, Provider_IID);

-- Saved queries -------------------------------------------------------------------------------
-- Every sum, quantity or price a view computes is rounded to 4 decimals (round(..., 4)): the
-- REAL sums of money drift in the last bits (0.3 - 0.1 - 0.2 is -2.8e-17), and what the month
-- settlement stores, compares (Amount<0) and sums must be the money the lists show.
-- Catalogs: credit and cash purchase {876300FE-...}, {C4A2567A-...}; cash and credit sale
-- {300AA32E-...}, {FA7C0096-...}. Voucher types: in-store {C6C32A03-...}, out-store {3E165566-...}.

-- Decision: the ordinary vouchers are those of the normal voucher filter (0, -3, -4, 1). Drafts
-- and voided vouchers never count; their pMark may be stale, since the settlement stamps only
-- status >= 0, so they must not reach the pMark_ queries built on these views.
CREATE VIEW Fn_AllInStoreRoom AS SELECT * FROM V_InStoreRoom WHERE Status IN (0, -3, -4, 1);
CREATE VIEW Fn_AllOutStoreRoom AS SELECT * FROM V_OutStoreRoom WHERE Status IN (0, -3, -4, 1);
-- Purchases: in-store vouchers of the two purchase catalogs.
CREATE VIEW Fn_OrderInStoreRoom AS SELECT * FROM Fn_AllInStoreRoom
  WHERE CatalogIID IN ('{876300FE-615E-491B-ABA7-C73306ECF289}', '{C4A2567A-5F44-46D1-B8C7-469E92925435}');
-- Sales: out-store vouchers of the two sale catalogs.
CREATE VIEW Fn_SaleOutStoreRoom AS SELECT * FROM Fn_AllOutStoreRoom
  WHERE CatalogIID IN ('{300AA32E-A8B0-498C-885B-5022BA52927E}', '{FA7C0096-3B02-4457-B0C3-799D0D128972}');
-- Payments and receipts count when posted or rechecked, as in their pMark_ twins.
CREATE VIEW Fn_AllWarePayMoney AS SELECT * FROM V_WarePayMoney WHERE Status IN (0, 1);
CREATE VIEW Fn_AllWareReceiveMoney AS SELECT * FROM V_WareReceiveMoney WHERE Status IN (0, 1);

-- Decision: the ordinary stock-in rows (the moving average's receipts) are the rows of in-store
-- vouchers, by voucher type: opening-stock imports, stock counts and move-ins are not receipts.
CREATE VIEW RWareIn_ByIn AS SELECT * FROM RWareIn WHERE VTypeIID = '{C6C32A03-EA36-4382-A774-CB1975CA4CED}';
CREATE VIEW RWareIn_ByIn_NoPeriod AS SELECT * FROM RWareIn_ByIn WHERE VPeriodIID IS NULL;
-- Stock-count rows carry the catalog 盘点调整.
CREATE VIEW RWareIn_ByInventory AS SELECT * FROM RWareIn WHERE CatalogIID = '{8EF9C974-16BD-4BD8-B8E9-B9DB218F50CF}';
-- The opening-stock import writes 期初库存 as voucher type; an in-store voucher of that catalog
-- has the in-store type and is an ordinary receipt.
CREATE VIEW RWareIn_ByInitStock AS SELECT * FROM RWareIn WHERE VTypeIID = '{96FB4196-949F-403E-BC85-8BEACA448AA6}';
CREATE VIEW RWareIn_ByMove AS SELECT * FROM RWareIn WHERE CatalogIID = '{424B1BFD-9B70-4657-8502-9732CC910804}';
-- Rows of out-store vouchers (move-outs excluded).
CREATE VIEW RWareOut_ByOut AS SELECT * FROM RWareOut WHERE VTypeIID = '{3E165566-9713-429F-A1A0-CC6BB7FDC105}';
CREATE VIEW RWareOut_BySale AS SELECT * FROM RWareOut
  WHERE CatalogIID IN ('{300AA32E-A8B0-498C-885B-5022BA52927E}', '{FA7C0096-3B02-4457-B0C3-799D0D128972}');
-- Every stock movement of a ware; Amount is unsigned, the list signs it by catalog.
CREATE VIEW RWareIODetail AS
  SELECT IID, VrDate, Comments, EstablishTime, Amount, PerPrice, StoreRoomIID, OrganIID, OrganType, CatalogIID,
    VIID, VTypeIID, VDiscount, VSN, VSummyXML, VPeriodIID, WareIID, PeriodPrice FROM RWareIn
  UNION ALL
  SELECT IID, VrDate, Comments, EstablishTime, Amount, PerPrice, StoreRoomIID, OrganIID, OrganType, CatalogIID,
    VIID, VTypeIID, VDiscount, VSN, VSummyXML, VPeriodIID, WareIID, PeriodPrice FROM RWareOut;

-- The stock, payable, receivable and moving-average views come in pairs: the plain view over
-- every row, and its pMark_ twin over the rows marked inside a settlement's cut-off; both are
-- made from one template text (see ViewTemplates).
CREATE VIEW RWareIO AS {RWAREIO::};
CREATE VIEW R_WareStorageByAll AS {STORAGEBYALL:};
CREATE VIEW R_WareStorageByStoreRoom AS {STORAGEBYROOM:};
CREATE VIEW Fn_ProviderPayAbleInfo AS {PAYABLEINFO:};
CREATE VIEW Fn_CustReceiveAbleInfo AS {RECEIVABLEINFO:};
CREATE VIEW R_ProviderPayAble AS {PAYABLE:};
CREATE VIEW R_CustReceiveAble AS {RECEIVABLE:};
CREATE VIEW Fn_WareMoveInperPriceInfo AS {MOVEINFO:RWareIn_ByIn_NoPeriod};
CREATE VIEW Fn_WareMoveInperPrice AS {MOVEPRICE:};

-- The month settlement's queries: rows marked inside the cut-off (pMark <> 0, Jet's pMark = True).
CREATE VIEW pMark_RWareIO AS {RWAREIO:pMark_:WHERE pMark <> 0};
CREATE VIEW pMark_RWareIn_ByIn_NoPeriod AS
  SELECT RWareIn_ByIn.* FROM RWareIn_ByIn WHERE RWareIn_ByIn.VPeriodIID IS NULL AND RWareIn_ByIn.pMark <> 0;
CREATE VIEW pMark_Fn_AllWareReceiveMoney AS
  SELECT V_WareReceiveMoney.*, V_WareReceiveMoney.pMark FROM V_WareReceiveMoney
  WHERE V_WareReceiveMoney.pMark <> 0 AND (V_WareReceiveMoney.Status = 0 OR V_WareReceiveMoney.Status = 1);
CREATE VIEW pMark_Fn_OrderInStoreRoom AS
  SELECT Fn_AllInStoreRoom.*, Fn_AllInStoreRoom.pMark FROM Fn_AllInStoreRoom
  WHERE Fn_AllInStoreRoom.pMark <> 0 AND (Fn_AllInStoreRoom.CatalogIID = '{876300FE-615E-491B-ABA7-C73306ECF289}'
    OR Fn_AllInStoreRoom.CatalogIID = '{C4A2567A-5F44-46D1-B8C7-469E92925435}');
CREATE VIEW pMark_Fn_AllWarePayMoney AS
  SELECT V_WarePayMoney.*, V_WarePayMoney.pMark FROM V_WarePayMoney
  WHERE V_WarePayMoney.pMark <> 0 AND (V_WarePayMoney.Status = 0 OR V_WarePayMoney.Status = 1);
CREATE VIEW pMark_Fn_SaleOutStoreRoom AS
  SELECT Fn_AllOutStoreRoom.*, Fn_AllOutStoreRoom.pMark FROM Fn_AllOutStoreRoom
  WHERE Fn_AllOutStoreRoom.pMark <> 0 AND (Fn_AllOutStoreRoom.CatalogIID = '{300AA32E-A8B0-498C-885B-5022BA52927E}'
    OR Fn_AllOutStoreRoom.CatalogIID = '{FA7C0096-3B02-4457-B0C3-799D0D128972}');
CREATE VIEW pMark_R_WareStorageByAll AS {STORAGEBYALL:pMark_};
CREATE VIEW pMark_Fn_ProviderPayAbleInfo AS {PAYABLEINFO:pMark_};
CREATE VIEW pMark_Fn_CustReceiveAbleInfo AS {RECEIVABLEINFO:pMark_};
CREATE VIEW pMark_R_WareStorageByStoreRoom AS {STORAGEBYROOM:pMark_};
CREATE VIEW pMark_Fn_WareMoveInperPriceInfo AS {MOVEINFO:pMark_RWareIn_ByIn_NoPeriod};
CREATE VIEW pMark_R_ProviderPayAble AS {PAYABLE:pMark_};
CREATE VIEW pMark_R_CustReceiveAble AS {RECEIVABLE:pMark_};
CREATE VIEW pMark_Fn_WareMoveInperPrice AS {MOVEPRICE:pMark_};
CREATE VIEW pMark_R_WareStorageByAllWithMoveInperPrice AS
  SELECT pMark_R_WareStorageByAll.WareIID, pMark_R_WareStorageByAll.Amount, pMark_Fn_WareMoveInperPrice.MoveInperPrice,
    pMark_Fn_WareMoveInperPrice.Frequency
  FROM pMark_R_WareStorageByAll INNER JOIN pMark_Fn_WareMoveInperPrice
    ON pMark_R_WareStorageByAll.WareIID = pMark_Fn_WareMoveInperPrice.WareIID;
)SQL";

// View texts used twice (see the pairs in the script). In a use "{NAME:a:b}" the text's {1} is
// a and {2} is b.
struct TViewTemplate {
    // The word of a use without its brace and colon. ExpandViewTemplates adds both before it
    // searches, so PAYABLE does not match a use of PAYABLEINFO although the one name begins the
    // other.
    const char* Name;
    // The bare SELECT in UTF-8, with neither CREATE VIEW nor a closing semicolon, which the script
    // supplies. A semicolon inside the text would end the view early, both for SQLite and for
    // AccountBookViewSql, which cuts at the first one.
    const char* Text;
};
// In MOVEINFO {1} is the full name of the view of receipts; in the texts that sum or price it is a
// name prefix, empty or pMark_. The MOVEPRICE rule in numbers: a last price of 10 for 4 pieces and
// new receipts of 6 pieces for 90 give (10 * 4 + 90) / (4 + 6) = 13. Without new receipts the
// price stays 10; without a last price it is 90 / 6 = 15, or InPrice when nothing came in either.
const TViewTemplate ViewTemplates[] = {
    // Signed stock movements ({1} the view's prefix, {2} the filter of the rows).
    {"RWAREIO", R"SQL(
  SELECT RWareIn.WareIID, RWareIn.Amount, RWareIn.StoreRoomIID, RWareIn.EstablishTime FROM RWareIn {2}
  UNION ALL
  SELECT RWareOut.WareIID, 0 - RWareOut.Amount, RWareOut.StoreRoomIID, RWareOut.EstablishTime FROM RWareOut {2})SQL"},
    {"STORAGEBYALL", R"SQL(
  SELECT {1}RWareIO.WareIID, round(Sum({1}RWareIO.Amount), 4) AS Amount FROM {1}RWareIO
  GROUP BY {1}RWareIO.WareIID)SQL"},
    {"STORAGEBYROOM", R"SQL(
  SELECT {1}RWareIO.WareIID, {1}RWareIO.StoreRoomIID, round(Sum({1}RWareIO.Amount), 4) AS Amount
  FROM {1}RWareIO
  GROUP BY {1}RWareIO.WareIID, {1}RWareIO.StoreRoomIID)SQL"},
    {"PAYABLEINFO", R"SQL(
  SELECT EProvider.IID AS Provider_IID, EProvider.PathIID, EProvider.Frequency, EProvider.EstablishTime,
    (SELECT round(Sum(WareAmount), 4) FROM {1}Fn_OrderInStoreRoom WHERE Provider_IID = EProvider.IID)
      AS OrderInStoreRoomAmount,
    (SELECT round(Sum(Amount), 4) FROM {1}Fn_AllWarePayMoney WHERE Provider_IID = EProvider.IID)
      AS OrderPayAmount,
    EProvider.InitPayAble
  FROM EProvider)SQL"},
    {"RECEIVABLEINFO", R"SQL(
  SELECT ECust.IID AS Cust_IID, ECust.PathIID, ECust.Frequency, ECust.EstablishTime, 0 AS QuotationAmount,
    (SELECT round(Sum(WareAmount), 4) FROM {1}Fn_SaleOutStoreRoom WHERE Cust_IID = ECust.IID)
      AS OutStoreRoomAmount,
    (SELECT round(Sum(Amount), 4) FROM {1}Fn_AllWareReceiveMoney WHERE Cust_IID = ECust.IID)
      AS SaleReceivedAmount,
    ECust.InitReceiveAble
  FROM ECust)SQL"},
    // NULL sums read as 0; InitPayAble stays as stored.
    {"PAYABLE", R"SQL(
  SELECT Provider_IID, PathIID, Frequency, EstablishTime, ifnull(OrderInStoreRoomAmount, 0) AS OrderInStoreRoomAmount,
    ifnull(OrderPayAmount, 0) AS OrderPayAmount, InitPayAble
  FROM {1}Fn_ProviderPayAbleInfo)SQL"},
    {"RECEIVABLE", R"SQL(
  SELECT Cust_IID, PathIID, Frequency, EstablishTime, ifnull(QuotationAmount, 0) AS QuotationAmount,
    ifnull(OutStoreRoomAmount, 0) AS OutStoreRoomAmount, ifnull(SaleReceivedAmount, 0) AS SaleReceivedAmount,
    ifnull(InitReceiveAble, 0) AS InitReceiveAble
  FROM {1}Fn_CustReceiveAbleInfo)SQL"},
    // The quantities of a ware's moving-average price over the unsettled receipts of {1}.
    // Decision: the newest P_PeriodPrice row is the one with the latest EstablishTime and, within
    // one second, the one inserted last (rowid), so that a scalar sub-select never sees a tie.
    {"MOVEINFO", R"SQL(
  SELECT EWare.IID AS WareIID, EWare.Frequency, EWare.InPrice,
    (SELECT PeriodPrice FROM P_PeriodPrice WHERE WareIID = EWare.IID ORDER BY EstablishTime DESC, rowid DESC LIMIT 1)
      AS LastPeriodPrice,
    (SELECT Number FROM P_PeriodPrice WHERE WareIID = EWare.IID ORDER BY EstablishTime DESC, rowid DESC LIMIT 1)
      AS PeriodNumber,
    (SELECT round(sum(Amount), 4) FROM {1} WHERE WareIID = EWare.IID) AS NewInNumber,
    (SELECT round(sum(Amount * PerPrice), 4) FROM {1} WHERE WareIID = EWare.IID) AS NewInSum
  FROM EWare)SQL"},
    // The moving-average price rule. Decision: the zero tests round the REAL sums to 4 decimals,
    // since quantities like 0.1 + 0.2 - 0.3 do not add up to an exact 0; the price itself is
    // rounded to 4 decimals, as the settlement stores it.
    {"MOVEPRICE", R"SQL(
  SELECT WareIID, Frequency, round(
    CASE WHEN LastPeriodPrice IS NULL THEN
      CASE WHEN round(ifnull(NewInNumber, 0), 4) = 0 THEN InPrice
        ELSE ifnull(NewInSum, 0) / ifnull(NewInNumber, 0) END
    ELSE
      CASE WHEN round(ifnull(NewInNumber, 0), 4) = 0 THEN LastPeriodPrice
        WHEN round(ifnull(PeriodNumber, 0) + ifnull(NewInNumber, 0), 4) = 0 THEN NewInSum / NewInNumber
        ELSE (LastPeriodPrice * PeriodNumber + NewInSum) / (ifnull(PeriodNumber, 0) + ifnull(NewInNumber, 0)) END
    END, 4) AS MoveInperPrice
  FROM {1}Fn_WareMoveInperPriceInfo)SQL"},
};

// Rights of the built-in administrator: every operation of every rights item, in the tagged
// rights text (the item's GUID as tag, the mask of all its operations as value).
const char AdministratorRights[] =
    "<__AuthorityElements>"
    "<{F979314D-0B74-4ADE-B929-813FBFAA4999}>7</{F979314D-0B74-4ADE-B929-813FBFAA4999}>"
    "<{DDC7A0E4-4DFF-456D-B94B-888EE84145D7}>1</{DDC7A0E4-4DFF-456D-B94B-888EE84145D7}>"
    "<{51FE8166-FCFC-4198-A87C-BD6F10BD250C}>63</{51FE8166-FCFC-4198-A87C-BD6F10BD250C}>"
    "<{3E165566-9713-429F-A1A0-CC6BB7FDC105}>63</{3E165566-9713-429F-A1A0-CC6BB7FDC105}>"
    "<{BDCC2AD2-32EF-4498-9D1F-53DED583EB93}>7</{BDCC2AD2-32EF-4498-9D1F-53DED583EB93}>"
    "<{6DDD594E-7828-47B4-9318-B427B2A308F8}>63</{6DDD594E-7828-47B4-9318-B427B2A308F8}>"
    "<{B1A89666-FB75-4804-A405-1D70A556A902}>63</{B1A89666-FB75-4804-A405-1D70A556A902}>"
    "<{BBA351FF-E435-4BB4-B9B5-D74FCD715724}>15</{BBA351FF-E435-4BB4-B9B5-D74FCD715724}>"
    "<{C172A9BC-9B4C-44CE-9423-3C9DCF3B5B5A}>63</{C172A9BC-9B4C-44CE-9423-3C9DCF3B5B5A}>"
    "<{C6C32A03-EA36-4382-A774-CB1975CA4CED}>63</{C6C32A03-EA36-4382-A774-CB1975CA4CED}>"
    "<{71B5A958-94B2-4236-B7F5-AE04AF2A1D85}>63</{71B5A958-94B2-4236-B7F5-AE04AF2A1D85}>"
    "<{9DE2F942-884A-4E94-8F48-1894F10FEFBB}>3</{9DE2F942-884A-4E94-8F48-1894F10FEFBB}>"
    "<{E99F5B0C-5219-4D30-900F-4E011A0509C9}>3</{E99F5B0C-5219-4D30-900F-4E011A0509C9}>"
    "<{44C7E98F-D097-4E9C-9867-E3E38FD59CE0}>1</{44C7E98F-D097-4E9C-9867-E3E38FD59CE0}>"
    "<{406664D3-0A68-4747-8341-D719F84F29E9}>63</{406664D3-0A68-4747-8341-D719F84F29E9}>"
    "<{21FAD026-D034-4604-A3A7-E3E6001BAD34}>63</{21FAD026-D034-4604-A3A7-E3E6001BAD34}>"
    "<{081F642D-04CA-4E88-B823-EB12575174E5}>63</{081F642D-04CA-4E88-B823-EB12575174E5}>"
    "<{382CCAA6-D4A1-46B7-8D37-7CB68F07860D}>63</{382CCAA6-D4A1-46B7-8D37-7CB68F07860D}>"
    "<{D4D86409-889D-4272-AB7D-59ADDC6DF5D9}>63</{D4D86409-889D-4272-AB7D-59ADDC6DF5D9}>"
    "<{5F174869-4891-48DE-BFF9-D505D6EC8EF7}>63</{5F174869-4891-48DE-BFF9-D505D6EC8EF7}>"
    "<{FD00657F-ADA2-4C4F-B0F2-7E5BC749AB35}>31</{FD00657F-ADA2-4C4F-B0F2-7E5BC749AB35}>"
    "<{458C9069-BF3E-483B-A596-6C7826142D47}>7</{458C9069-BF3E-483B-A596-6C7826142D47}>"
    "<{6FC04F47-0B03-47B4-97DA-0F2D863A8963}>1</{6FC04F47-0B03-47B4-97DA-0F2D863A8963}>"
    "<{F1514A57-A4A9-4F90-949F-5D050C4092D8}>3</{F1514A57-A4A9-4F90-949F-5D050C4092D8}>"
    "</__AuthorityElements>";

// Seed rows of a new book. {TYPE} is the product's account-book type, {BOOK} the book's own
// fresh GUID, {RIGHTS} the administrator's rights. The administrator's password is empty: its MD5 is that of
// the empty text.
const char SeedTemplate[] = R"SQL(
INSERT INTO DbValue (IID, FdName, IIDValue) VALUES
  ('{A588053F-4C4D-4494-BDCD-F2959C497D78}', 'AccountBookType', '{TYPE}');
INSERT INTO DbValue (IID, FdName, IIDValue, StrValue, NumValue, XmlValue) VALUES
  ('{44C7E98F-D097-4E9C-9867-E3E38FD59CE0}', 'AccountBook', '{BOOK}', '{COMPANY}', 1,
   '<Company CompanyName="{COMPANY}" AccountBookCode="" Address="" Phone="" Zip="" Fax="" Web="" Area="" AD=""/>');
INSERT INTO DbValue (IID, FdName, IIDValue, StrValue, NumValue, CurrValue) VALUES
  ('{B79A5687-4689-4283-A571-A08B73391C2A}', 'Version', NULL, '{VERSION}', {VERSION}, {VERSION});

INSERT INTO Audit (IID, Status, UserName, NikeName, LinkMan_IID, MD5PassWrd, AuthorityXML, ARangeSet, ARangeXML,
  Comments) VALUES
  ('{FE1EAC36-498F-4F8C-BF06-47A5D6746E51}', 0, 'Administrator', 'Administrator',
   '{00000000-0000-0000-0000-000000000000}', 'd41d8cd98f00b204e9800998ecf8427e', '{RIGHTS}', 0, '', '');

INSERT INTO EStoreRoom (IID, PathIID, Comments, Internal, StoreRoomName, SerialCode) VALUES
  ('{E2D6A86B-9268-4283-8444-693EAF3FA825}', '{00000000-0000-0000-0000-000000000000}', '', -1, '默认库房', '0001');
INSERT INTO ECapitalAccount (IID, PathIID, Comments, Internal, CapitalAccountName, SN) VALUES
  ('{65C5916A-8FB6-4FB6-948B-AD293E31F3D7}', '{00000000-0000-0000-0000-000000000000}', '', -1, '现金', '0001');
)SQL";

// Replaces every use "{NAME:a:b}" of a view template by its text with {1} = a and {2} = b.
void ExpandViewTemplates(QString& s) {
    // The array is walked once, so a text that used another template would be expanded only if
    // that template stood further down. At present the texts hold no such uses, just {1} and {2},
    // and their order is free.
    for (const TViewTemplate& t : ViewTemplates) {
        const QString open = QLatin1Char('{') + QLatin1String(t.Name) + QLatin1Char(':');
        // The search goes on from the end of the text just put in, see the step at the foot of the
        // loop, so a text that held its own name could not keep the loop running for ever.
        for (qsizetype at = s.indexOf(open); at >= 0; at = s.indexOf(open, at)) {
            // The first closing brace ends the use, so an argument cannot contain one. A GUID in
            // braces, for example, could not be passed this way.
            const qsizetype close = s.indexOf(QLatin1Char('}'), at);
            // Cuts out what lies between the opening mark and the closing brace.
            // "{RWAREIO:pMark_:WHERE pMark <> 0}" gives the two arguments "pMark_" and "WHERE
            // pMark <> 0"; an argument cannot hold a colon, since that would split it.
            const QStringList args =
                s.mid(at + open.size(), close - at - open.size()).split(QLatin1Char(':'));
            QString text = QString::fromUtf8(t.Text);
            // value() gives an empty string for an argument that is absent, so "{STORAGEBYALL:}"
            // may leave out the second one. {1} is filled first; a {2} inside the first argument
            // would therefore be replaced as well.
            text.replace(QLatin1String("{1}"), args.value(0)).replace(QLatin1String("{2}"), args.value(1));
            s.replace(at, close + 1 - at, text);
            // Skips the text just inserted. Its length differs from that of the use it replaced,
            // so the old end of the use would be the wrong place to go on from.
            at += text.size();
        }
    }
}

// Root folders of the folder trees: the IID (and type) of a root is the type GUID of its kind,
// which is also its manager's GUID; roots survive every clearing of a book.
const struct {
    // The folder table that gets the root. EStoreRoomFolder and ECapitalAccount_Folder are not in
    // this list: a new book has no root row in them, and the store room and the capital account of
    // the seed carry the zero GUID as PathIID instead.
    const char* Table;
    // Written to both IID and TypeIID of the row, so it must differ from the key of other rows in
    // the same table. Changing one here affects new books only; the rows of existing books keep
    // their old value.
    const char* TypeIID;
    // The folder name the user sees, in UTF-8. Two roots bear the same name, which is allowed
    // because FolderName has no unique index; they live in different tables and differ in their
    // GUID.
    const char* Name;
} RootFolders[] = {
    {"EWareFolder", "{406664D3-0A68-4747-8341-D719F84F29E9}", "配件"},
    {"ECustFolder", "{081F642D-04CA-4E88-B823-EB12575174E5}", "客户"},
    {"EProviderFolder", "{21FAD026-D034-4604-A3A7-E3E6001BAD34}", "供货商"},
    {"ELinkMan_Folder", "{D4D86409-889D-4272-AB7D-59ADDC6DF5D9}", "通讯录"},
    {"EIncomeHeardingFolder", "{AF6A9947-BB11-4308-ABAC-836E9FF9E765}", "资金科目"},
    {"EChargeHeadingFolder", "{422E64B5-E571-4FB5-8735-361B1A97E392}", "资金科目"},
};

// Builds one INSERT for each entry of RootFolders. FillNewAccountBook runs the result inside its
// transaction and after the schema, because the tables must exist by then.
QString RootFolderSql() {
    QString sql;
    // The four values go into one arg() call, which fills the places together, so a percent sign
    // in a value is not taken for a place. %2 occurs twice and gives IID and TypeIID the same
    // GUID. The values are put between quotes as they are and so must not contain a single quote.
    for (const auto& f : RootFolders)
        sql += QStringLiteral("INSERT INTO %1 (IID, PathIID, TypeIID, FolderName, Comments, Internal) VALUES "
                              "('%2', '%3', '%2', '%4', '', -1);\n")
                   .arg(QLatin1String(f.Table), QLatin1String(f.TypeIID), GUID_NULL.ToString(),
                        QString::fromUtf8(f.Name));
    return sql;
}

// Turns the script template into SQL that SQLite can run: first the view texts, then the column
// shorthands. The result depends on nothing but the constants of this unit, which is why
// AccountBookSchemaSql can keep it for good.
QString ExpandSchema() {
    QString s = QString::fromUtf8(SchemaTemplate);
    ExpandViewTemplates(s);
    // SQLite takes an expression as a column default only in parentheses. The value is local time
    // in whole seconds, so rows written within one second are equal in it; the view text MOVEINFO
    // settles such ties by rowid.
    const char* const Now = "DATETIME_TEXT DEFAULT (datetime('now','localtime'))";
    // The columns shared by the base-data tables. Each use in the script is followed by a comma
    // and the table's own columns, so this text must not end in a comma.
    const QString base = QStringLiteral("IID {KEY}, PathIID {G}, Status INTEGER DEFAULT 0, Comments {M}, "
                                        "EstablishTime {NOW}, ModifiedTime {NOW}, Internal {B}, "
                                        "Frequency INTEGER DEFAULT 0");
    // The order matters, since each entry is replaced once, from top to bottom. The row headers
    // come first because they contain {KEY}, {G}, {T} and others; placed after those, they would
    // leave unexpanded braces in the script. A new header that uses {NOW} must likewise stand
    // above {NOW}.
    const struct {
        // The shorthand with its braces, exactly as it is written in the script. The search
        // respects case, so {key} would stay as it is and make the script fail.
        const char* Name;
        // SQLite derives the affinity from parts of the type name: INT gives INTEGER, TEXT gives
        // TEXT, REAL gives REAL, with INT tested first. A new type name must therefore not contain
        // INT by chance. NOT NULL in {KEY} is needed because SQLite accepts NULL in a primary key
        // that is not an INTEGER one.
        QString Text;
    } shorthands[] = {
        {"{VOUCHER}", QStringLiteral("IID {KEY}, Status INTEGER DEFAULT 0, Comments {M}, SN {T}, VrDate {D}, "
                                     "EstablishTime {NOW}, ModifiedTime {NOW}")},
        {"{BASE}", base},
        {"{FOLDER}", QStringLiteral("IID {KEY}, PathIID {G}, TypeIID {G}, FolderName {T}, Comments {M}, "
                                    "EstablishTime {NOW}, ModifiedTime {NOW}, Internal {B}, "
                                    "Frequency INTEGER DEFAULT 0")},
        {"{STOCKROW}",
         QStringLiteral("IID {KEY}, EstablishTime {NOW}, WareIID {G}, Frequency INTEGER DEFAULT 0, "
                        "Amount {C}, PerPrice {C}, StoreRoomIID {G}, OrganIID {G}, "
                        "OrganType INTEGER, CatalogIID {G}, VrDate {D}, Comments {M}, VIID {G}, "
                        "VTypeIID {G}, VDiscount {C}, VSN {T}, VSummyXML {M}, VHref {M}, "
                        "VPeriodIID {G}, pMark {B}, PeriodPrice {C}")},
        {"{KEY}", QStringLiteral("GUID_TEXT COLLATE NOCASE NOT NULL PRIMARY KEY")},
        {"{G}", QStringLiteral("GUID_TEXT COLLATE NOCASE")},
        {"{T}", QStringLiteral("TEXT COLLATE NOCASE")},
        {"{M}", QStringLiteral("MEMO_TEXT")},
        {"{C}", QStringLiteral("CURRENCY_REAL")},
        {"{D}", QStringLiteral("DATETIME_TEXT")},
        {"{B}", QStringLiteral("YESNO_INTEGER DEFAULT 0")},
        {"{NOW}", QString::fromLatin1(Now)},
    };
    // For example "PathIID {G}" becomes "PathIID GUID_TEXT COLLATE NOCASE". {BASE} first becomes
    // its list of columns, and the {G} inside that list is then replaced by a later round of this
    // loop.
    for (const auto& sh : shorthands)
        s.replace(QLatin1String(sh.Name), sh.Text);
    return s;
}

} // namespace

// FillNewAccountBook puts this text into the seed both between quotes and bare, as a number, so it
// must be a valid SQL number. UpgradeSql writes the same version as literals of its own; the two
// have to be changed together.
QString NewAccountBookVersion() {
    return QStringLiteral("13.40");
}

// The company name a new book starts with ("My company"). It goes unescaped into a quoted SQL
// string and into an XML attribute, so it must contain no quote, ampersand or angle bracket.
QString PlaceholderCompanyName() {
    return QStringLiteral("我的公司");
}

// The script is expanded at the first call and kept for the life of the program; C++ makes the
// initialisation of a local static safe between threads. Later calls hand out another QString that
// shares the same text.
QString AccountBookSchemaSql() {
    static const QString schema = ExpandSchema();
    return schema;
}

// Finds the SELECT of one view in the expanded script, so that the upgrade creates its queries
// from the very text a new book gets. The name must be spelled as in the script, case included; a
// name the script does not create gives an empty string.
QString AccountBookViewSql(const QString& ViewName) {
    const QString schema = AccountBookSchemaSql();
    // The " AS" behind the name keeps a longer name apart: the search for Fn_WareMoveInperPrice
    // does not stop at Fn_WareMoveInperPriceInfo.
    const QString head = QStringLiteral("CREATE VIEW ") + ViewName + QStringLiteral(" AS");
    for (qsizetype at = schema.indexOf(head); at >= 0; at = schema.indexOf(head, at + 1)) {
        // Counts a match only at the start of a line, where the script puts its statements. The
        // same words further along a line, in a comment for instance, are passed over.
        if (at > 0 && schema[at - 1] != QLatin1Char('\n')) continue;
        const qsizetype from = at + head.size();
        // AS must be a whole word. A space or a line break may follow it, since some views go on
        // in the same line and others begin their SELECT in the next.
        if (from >= schema.size() || !schema[from].isSpace()) continue;
        // No view text holds a ";": the first one ends the statement.
        const qsizetype end = schema.indexOf(QLatin1Char(';'), from);
        return schema.mid(from, end - from).trimmed();
    }
    // CreateQuerySql takes the empty result as an error, so a caller need not tell an empty view
    // from a missing one.
    return {};
}

namespace {

// The names of the schema's tables (first) and views, lower case.
const std::array<QStringList, 2>& SchemaNames() {
    // Learns the names by running the script in a database in memory and asking SQLite what it
    // made, so there is no second list to keep in step with the script. This happens once, at the
    // first call; should the script fail, the exception reaches that caller and the next call
    // tries again.
    static const std::array<QStringList, 2> names = [] {
        TSqliteDb db(QStringLiteral(":memory:"), TSqliteDb::TOpenMode::CreateNew);
        db.ExecuteSqliteScript(AccountBookSchemaSql());
        std::array<QStringList, 2> found;
        // sqlite_master also lists the indexes, which the two tests on the type leave out. The
        // cursor is declared after the database and so is destroyed before it.
        TSqliteCursor cursor = db.Query(QStringLiteral("select type,lower(name) From sqlite_master;"));
        while (cursor.Next()) {
            const QString type = cursor.Value(0).ToString();
            if (type == QLatin1String("table")) found[0] << cursor.Value(1).ToString();
            if (type == QLatin1String("view")) found[1] << cursor.Value(1).ToString();
        }
        return found;
    }();
    return names;
}

} // namespace

// The reference stays valid for the life of the program. The names are in lower case, so a caller
// has to lower the name it looks for. The first call to this function or to AccountBookViewNames
// costs the building of the whole schema in memory.
const QStringList& AccountBookTableNames() {
    return SchemaNames()[0];
}

// The views of the schema, pMark_ twins included, in lower case and under the same terms as the
// table names.
const QStringList& AccountBookViewNames() {
    return SchemaNames()[1];
}

namespace {

// The saved queries that the upgrade to 13.40 re-creates and creates, in the order it runs
// them: each becomes the schema's own view of that name, which rounds what it computes.
const char* const ReplacedQueries[] = {"Fn_ProviderPayAbleInfo", "Fn_CustReceiveAbleInfo", "Fn_WareMoveInperPrice"};
// The tables that get the settlement mark. The pMark_ queries filter on this column, directly or
// through other views, so UpgradeSql lists these ALTER statements before it creates them.
const char* const MarkTables[] = {"V_InStoreRoom", "V_OutStoreRoom", "V_WareReceiveMoney", "V_MoveWare",
                                  "V_WarePayMoney", "RWareIn", "RWareOut"};
// Each query stands after those of this list that it reads: pMark_RWareIO before the two storage
// sums, the Info queries before the ones that complete them, and the join of stock and price last.
// Insert a new query by the same rule. Views outside the list, such as Fn_AllInStoreRoom, must be
// in the book already.
const char* const MarkQueries[] = {"pMark_RWareIO",
                                   "pMark_RWareIn_ByIn_NoPeriod",
                                   "pMark_Fn_AllWareReceiveMoney",
                                   "pMark_Fn_OrderInStoreRoom",
                                   "pMark_Fn_AllWarePayMoney",
                                   "pMark_Fn_SaleOutStoreRoom",
                                   "pMark_R_WareStorageByAll",
                                   "pMark_Fn_ProviderPayAbleInfo",
                                   "pMark_Fn_CustReceiveAbleInfo",
                                   "pMark_R_WareStorageByStoreRoom",
                                   "pMark_Fn_WareMoveInperPriceInfo",
                                   "pMark_R_ProviderPayAble",
                                   "pMark_R_CustReceiveAble",
                                   "pMark_Fn_WareMoveInperPrice",
                                   "pMark_R_WareStorageByAllWithMoveInperPrice"};

// The saved query of that name as the Jet statement that makes it.
QString CreateQuerySql(const char* name) {
    // The text is taken from the current schema, so a change to a view there also changes what an
    // upgraded book receives.
    const QString text = AccountBookViewSql(QLatin1String(name));
    // A name in the two lists above that the schema no longer creates stops the making of the
    // statements here, before any of them has run, instead of leaving the book without that query.
    if (text.isEmpty()) throw Exception(QStringLiteral("The account book schema has no query ") + QLatin1String(name));
    // The semicolon inside the parentheses belongs to the Jet form; the view text itself comes
    // without one. Both values go into a single arg() call, so a percent sign in the query text
    // would do no harm.
    return QStringLiteral("Create PROCEDURE %1 as (%2;)").arg(QLatin1String(name), text);
}

} // namespace

namespace {

// What a book has of the parts that the upgrade to 13.40 makes.
struct TUpgradeParts {
    // Holds names in the spelling of the two lists, not in that of the book, because UpgradeSql
    // looks them up with case respected.
    QStringList Views;        // of ReplacedQueries and MarkQueries
    // A table missing here gets an ALTER TABLE. SQLite refuses to add a column that exists, so
    // leaving out a table that has its mark would make the upgrade fail.
    QStringList MarkedTables; // of MarkTables, those with the mark column the upgrade adds
    // False makes the upgrade add EWare.ImgURL. The flag must be true for a book that has the
    // column, for the same reason as with the marks.
    bool Pictures = false;    // the wares' picture name
};

// Lists the statements in the order they have to run: the replaced queries, the new columns, the
// queries that need those columns, and the version row. It reads nothing from a book; what to
// leave out comes from Has alone.
QStringList UpgradeSql(const TUpgradeParts& Has) {
    QStringList sqls;
    for (const char* name : ReplacedQueries) {
        // DROP VIEW fails on a view that does not exist, so it is listed just for those present.
        // The CREATE after it is listed either way: an old query of that name must give way to the
        // schema's text.
        if (Has.Views.contains(QLatin1String(name)))
            sqls << QStringLiteral("Drop View %1").arg(QLatin1String(name));
        sqls << CreateQuerySql(name);
    }
    // The boolean type of the book's other flags, so that the marks read as booleans.
    for (const char* table : MarkTables)
        if (!Has.MarkedTables.contains(QLatin1String(table)))
            sqls << QStringLiteral("ALTER TABLE %1 ADD COLUMN pMark YESNO_INTEGER DEFAULT 0")
                        .arg(QLatin1String(table));
    // The same declaration as {T} in the schema, which gives the column in an upgraded book the
    // type and the collation it has in a new one.
    if (!Has.Pictures) sqls << QStringLiteral("ALTER TABLE EWare ADD COLUMN ImgURL TEXT COLLATE NOCASE");
    // Unlike the replaced queries, a mark query that is present is left as it stands. In a book
    // whose upgrade was done in part, the list therefore holds just the missing ones.
    for (const char* name : MarkQueries)
        if (!Has.Views.contains(QLatin1String(name))) sqls << CreateQuerySql(name);
    // Comes last, after the parts that the version number stands for. UpgradeAccountBook decides
    // by this row whether a book still needs the upgrade, so an earlier place could mark a book as
    // done while parts were missing.
    sqls << QStringLiteral("update dbValue set CurrValue=13.40,NumValue=13.40,StrValue='13.40' where IID=%1")
                .arg(MakeRef<TJetSqlMaker>()->GUIDToSql(AccountBookVersionRowIID));
    return sqls;
}

} // namespace

// Makes the list for a book that can be questioned through Read, which runs a query and returns
// its single value. Since it looks at what is there, it suits a book that has some of the parts
// already. It changes nothing itself; the caller runs the statements.
QStringList UpgradeTo1340Sql(const TBookValueReader& Read) {
    // The probes are counts, so a missing view or column gives 0 and not an absent row.
    const auto present = [&](const QString& sql) { return Read(sql).ToInt() > 0; };
    TUpgradeParts has;
    // The book is searched without regard to case, but the spelling of the list is what gets
    // noted. That is what makes the lookup in UpgradeSql succeed for a book that spells the name
    // differently.
    const auto noteView = [&](const char* name) {
        if (present(QStringLiteral(
                        "select count(*) From sqlite_master where type='view' and name='%1' collate nocase;")
                        .arg(QLatin1String(name))))
            has.Views << QLatin1String(name);
    };
    for (const char* name : ReplacedQueries)
        noteView(name);
    for (const char* name : MarkQueries)
        noteView(name);
    for (const char* table : MarkTables)
        if (present(QStringLiteral(
                        "select count(*) From pragma_table_info('%1') where name='pMark' collate nocase "
                        "and type='YESNO_INTEGER' collate nocase and dflt_value='0';")
                        .arg(QLatin1String(table))))
            has.MarkedTables << QLatin1String(table);
    has.Pictures = present(QStringLiteral(
        "select count(*) From pragma_table_info('EWare') where name='ImgURL' collate nocase;"));
    return UpgradeSql(has);
}

// The list for a book that cannot be questioned. It assumes the three replaced queries exist and
// that there are no marks and no pMark_ queries. That makes 3 drops, 3 creations, 7 mark columns,
// 15 queries and the version row, 29 statements, or 30 when the picture column has to be added.
QStringList UpgradeTo1340Sql(bool WaresKeepPictures) {
    TUpgradeParts has;
    for (const char* name : ReplacedQueries)
        has.Views << QLatin1String(name);
    has.Pictures = WaresKeepPictures;
    return UpgradeSql(has);
}

// Upgrades the open book if its version is older than SettleAbleVersion. Returns the version it
// had before, or an empty string when nothing was done, so a caller can tell from the result
// whether the book was changed.
QString UpgradeAccountBook(TSqliteDb& db) {
    // The name is qualified with main, so that a table of the same name in the temp schema or in
    // an attached database is not read instead.
    const QString version =
        db.OneValue(QStringLiteral("select StrValue From main.DbValue where IID='%1';").arg(AccountBookVersionRowIID.ToString()))
            .ToString();
    // The version is compared as a number, because as text "9.50" would rank after "13.40". Text
    // that is not a number, as when the row is missing or empty, leaves the book untouched.
    Currency number;
    if (!TryStrToCurr(version, number) || number >= SettleAbleVersion) return {};
    // The whole list is made before the first statement runs, so the probes see the book as it was
    // and not half changed.
    db.ExecuteStatements(UpgradeTo1340Sql([&](const QString& sql) { return db.OneValue(sql); }));
    return version;
}

namespace {

// Every table, view and seed row of a new book, written into the empty database.
void FillNewAccountBook(TSqliteDb& db) {
    // Fills the places of the seed. The rights text has GUIDs in braces of its own, but none of
    // them equals a place name, so the replacements do not disturb one another. The book's GUID is
    // drawn anew at each call, which gives two books made by the same program different
    // identities.
    QString seed = QString::fromUtf8(SeedTemplate);
    seed.replace(QLatin1String("{TYPE}"), KvProgConst().AccountBook_TypeIID.ToString())
        .replace(QLatin1String("{BOOK}"), CreateRandomGUID().ToString())
        .replace(QLatin1String("{COMPANY}"), PlaceholderCompanyName())
        .replace(QLatin1String("{VERSION}"), NewAccountBookVersion())
        .replace(QLatin1String("{RIGHTS}"), QLatin1String(AdministratorRights));
    // One transaction holds schema, seed and root folders: either the whole book is there or
    // nothing of it. The order inside is fixed, since the seed and the root rows need their
    // tables.
    db.ExecuteSqliteScript(QStringLiteral("BEGIN IMMEDIATE;") + AccountBookSchemaSql() + seed +
                           RootFolderSql() + QStringLiteral("COMMIT;"));
    // Runs after the commit, as a step of its own. Its list of repeated numbers can be ignored
    // here, because a new book has no vouchers.
    AddVoucherNumberIndexes(db);
}

// The database file and the files SQLite keeps beside it.
void RemoveDatabaseFiles(const QString& fileName) {
    // The side files go together with the database, since a journal or log left behind could be
    // taken by SQLite for that of a new file with the same name. remove() merely returns false for
    // a file that does not exist, so the function can also be called when there is nothing to
    // clear.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(fileName + QLatin1String(suffix));
}

} // namespace

// The name a book bears while it is being made. It lies in the folder of the final name, so the
// rename stays within one directory and has no data to copy. It is the same at each try, which
// lets CreateAccountBook find and clear what a broken-off try left.
QString NewAccountBookPartName(const QString& fileName) {
    return fileName + QStringLiteral(".new");
}

// Gives the voucher tables a unique index on their number and returns the repeated numbers that
// prevented one, as "table: number". Existing indexes are skipped, so the call may be repeated,
// for instance after the repeats have been put right. With the tables of the schema above it makes
// nine indexes.
QStringList AddVoucherNumberIndexes(TSqliteDb& db) {
    // The condition serves the index and the search for repeats alike, so both judge the same
    // rows. Rows with another status, with an empty number or with NULL (for which SN<>'' is not
    // true) stay outside and may repeat. SN ignores case in this schema, so A1 and a1 count as the
    // same number.
    static const QLatin1String holdsNumber("Status in (-1,0,1,-3,-4) and SN<>''");
    QStringList tables;
    QStringList indexes;
    {
        // The names are gathered first and the cursor is closed at the end of this block, so
        // sqlite_master is no longer being read when the loop below changes it.
        TSqliteCursor cursor = db.Query(QStringLiteral("select type,name,sql From sqlite_master;"));
        while (cursor.Next()) {
            const QString type = cursor.Value(0).ToString();
            const QString name = cursor.Value(1).ToString();
            // The names of existing indexes are needed in full before the first one is created, as
            // the rows of sqlite_master come in no promised order.
            if (type == QLatin1String("index")) indexes << name;
            // A voucher table: "V_" and the voucher columns; quotations may share a number.
            else if (type == QLatin1String("table") && name.startsWith(QLatin1String("V_")) &&
                     name != QLatin1String("V_Quotation") &&
                     cursor.Value(2).ToString().contains(QLatin1String(" SN ")) &&
                     cursor.Value(2).ToString().contains(QLatin1String("Status ")))
                tables << name;
        }
    }
    QStringList repeats;
    for (const QString& table : tables) {
        // For example V_Order_SNUnique. The schema's own V_Order_SN is a plain index and remains
        // beside it. Renaming the suffix would make books that have the old index get a second
        // one.
        const QString index = table + QStringLiteral("_SNUnique");
        if (indexes.contains(index)) continue;
        // The error is caught per table, so one table with repeated numbers does not keep the
        // others from getting their index.
        try {
            db.ExecuteSqliteScript(QStringLiteral("CREATE UNIQUE INDEX %1 ON %2 (SN) WHERE %3;").arg(index, table, holdsNumber));
        } catch (const ESqlError& e) {
            // Only a number the rows repeat leaves a table without its index (and a read-only
            // book, which nothing writes); any other failure (a busy book) is no repeat and
            // goes on, or the book would open silently without the guard.
            const int code = e.SqliteCode() & 0xff;
            // The low byte holds SQLite's primary code and the higher ones the detail. A violated
            // unique index reports 2067, which is 8 * 256 + 19, and the mask makes it 19. Without
            // the mask the comparisons here would miss the extended codes.
            if (code == 8 /* SQLITE_READONLY */) continue;
            if (code != 19 /* SQLITE_CONSTRAINT */) throw;
            // SQLite's error does not list the rows, so they are searched for again. Each number
            // that occurs more than once appears once in the result: two orders numbered A1 give
            // the single line "V_Order: A1".
            TSqliteCursor cursor = db.Query(QStringLiteral("select SN From %1 Where %2 group by SN having count(*)>1 order by SN;")
                                                .arg(table, holdsNumber));
            while (cursor.Next())
                repeats << QStringLiteral("%1: %2").arg(table, cursor.Value(0).ToString());
        }
    }
    // An empty list means that no repeats were found. It does not prove that the indexes exist,
    // since a read-only book gives an empty list too.
    return repeats;
}

// Makes a new book and returns it open. A file is built under the part name, closed, renamed and
// opened again, so the connection returned is not the one that created it. Throws when the target
// exists, when the making fails or when the rename fails; in the latter two cases the part files
// are removed.
std::unique_ptr<TSqliteDb> CreateAccountBook(const QString& fileName) {
    // A database in memory has no file to rename and would vanish with its connection, so it is
    // filled and handed out directly.
    if (fileName == QLatin1String(":memory:")) {
        auto db = std::make_unique<TSqliteDb>(fileName, TSqliteDb::TOpenMode::CreateNew);
        FillNewAccountBook(*db);
        return db;
    }
    // An early answer that saves the work of making a book in vain. It is not the final guard, as
    // a file could still appear afterwards; the rename settles that.
    if (QFileInfo::exists(fileName))
        throw EDatabaseError(QStringLiteral("The database file %1 exists already").arg(fileName),
                             14 /* SQLITE_CANTOPEN */);
    // The book is made complete under another name and appears under its own only then: a
    // creation killed midway leaves no file that looks like a book, and what it leaves is
    // cleared by the next try.
    const QString part = NewAccountBookPartName(fileName);
    // Clears what an earlier try may have left under this name. Two creations of the same book at
    // the same time would share the part name and get in each other's way here.
    RemoveDatabaseFiles(part);
    // The connection lives inside this block. It is closed before the rename when all goes well,
    // and before the handler removes the files when something throws.
    try {
        TSqliteDb db(part, TSqliteDb::TOpenMode::CreateNew);
        FillNewAccountBook(db);
    } catch (...) {
        RemoveDatabaseFiles(part);
        throw;
    }
    // Never over a file that appeared meanwhile.
    const QByteArray from = QFile::encodeName(part), to = QFile::encodeName(fileName);
    // RENAME_NOREPLACE makes the test for an existing target and the rename one step of the
    // kernel. A plain rename would silently replace a book that had been put there since the check
    // above. The call is Linux's own.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) {
        // Kept at once, because removing the files makes system calls that can overwrite errno,
        // and the message would then name the wrong cause.
        const int error = errno;
        RemoveDatabaseFiles(part);
        throw EDatabaseError(QStringLiteral("The new database file %1 cannot be put in place: %2")
                                 .arg(fileName, QString::fromLocal8Bit(std::strerror(error))),
                             14 /* SQLITE_CANTOPEN */);
    }
    return std::make_unique<TSqliteDb>(fileName, TSqliteDb::TOpenMode::OpenExisting);
}

namespace {

// The names in quotes, joined as a list.
QString QuotedNames(const QStringList& names, const QString& open, const QString& close, const QString& separator) {
    // Puts each name between the marks and the separator between the names: a.db and b.db become
    // "a.db", "b.db" in the English form. An empty list gives an empty string, so the callers test
    // for that before they add their words around it.
    QStringList quoted;
    for (const QString& name : names) quoted << open + name + close;
    return quoted.join(separator);
}

} // namespace

// Finds the names in the book's folder that lead to the same file and picks the one to keep. Count
// is the number of links the file system reports; the names not found in this folder are returned
// as a mere number, since their folders cannot be told from the file.
TLinkedBookNames LinkedBookNames(const QString& fileName, int Count) {
    TLinkedBookNames names;
    const QFileInfo book(fileName);
    names.Folder = book.absolutePath();
    // The name asked for is the choice unless a log beside one of the names decides otherwise
    // below.
    names.Keep = book.fileName();
    struct stat target = {};
    // Follows symbolic links, so the comparison is with the real file. If the file cannot be
    // reached, the result holds just the folder and this name.
    if (::stat(QFile::encodeName(fileName).constData(), &target) != 0) return names;
    // lstat: a symbolic link to the file is no name of it.
    const auto sameFile = [&](const QString& path) {
        // Two names mean the same file when device and inode number agree. The inode alone would
        // not do, as each file system counts its own.
        struct stat info = {};
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode) &&
               info.st_dev == target.st_dev && info.st_ino == target.st_ino;
    };
    QStringList found;
    const QDir folder(names.Folder);
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        if (sameFile(folder.filePath(name))) found << name;
    // The name that was asked for belongs to the list even when the folder did not yield it, as
    // when it is a symbolic link or the folder cannot be read.
    if (!found.contains(names.Keep)) found.prepend(names.Keep);
    // The name whose log holds commits: the newest such log, when several have one.
    qint64 newest = -1;
    // A log that is missing or empty holds no commits and does not count. Starting from -1 lets
    // the first log that does count win; a later one takes its place only when it is strictly
    // newer, so equal times leave the choice with the earlier name.
    for (const QString& name : found) {
        const QFileInfo log(folder.filePath(name + u"-wal"_qs));
        if (!log.isFile() || log.size() == 0) continue;
        const qint64 written = log.lastModified().toMSecsSinceEpoch();
        if (written <= newest) continue;
        newest = written;
        names.Keep = name;
        names.KeepHasLog = true;
    }
    // Runs after the choice is final, because Keep may have changed several times in the loop
    // above.
    for (const QString& name : found)
        if (name != names.Keep) names.Others << name;
    // With a count of 3 and two names found here, one lies elsewhere. The lower bound of 0 covers
    // the case that more names are found than were counted, as when one was added in between.
    names.Elsewhere = std::max(0, Count - int(found.size()));
    return names;
}

// Words the advice for the user as part of a sentence, which ELinkedAccountBook puts into its
// message. The facts come from LinkedBookNames alone; nothing on disk is looked at again.
QString LinkedBookAdvice(const TLinkedBookNames& Names) {
    const auto quoted = [](const QStringList& names) { return QuotedNames(names, u"“"_qs, u"”"_qs, u"、"_qs); };
    // Three cases: the kept name has a log with commits; no name has one and all of them are
    // known, so the choice is free; no name in this folder has one, but others exist elsewhere, so
    // the choice is provisional. The last must not promise that any name will do.
    QString text = Names.KeepHasLog ? Format(u"保留名称“%s”(它旁边的日志“%s-wal”含有最近保存的单据)", {Names.Keep, Names.Keep})
                   : Names.Elsewhere == 0
                       ? Format(u"保留名称“%s”(各名称旁边都没有不为空的日志，保留哪一个都可以)", {Names.Keep})
                       : Format(u"保留名称“%s”(该文件夹中的名称旁边都没有不为空的日志)", {Names.Keep});
    // Left out when this folder has no second name, where the list of names to delete would be
    // empty.
    if (!Names.Others.isEmpty())
        text += Format(u"，删除其他名称%s及其旁边的日志文件(名称后加-wal、-shm)", {quoted(Names.Others)});
    // Names in other folders are known by number only. If the kept name has a log, the advice is
    // to delete them too; if not, one of them may have the log with the last vouchers, and the
    // user is told to look first and keep that one instead.
    if (Names.Elsewhere > 0) {
        text += Format(u"；另有%d个名称在其他文件夹中", {Names.Elsewhere});
        text += Names.KeepHasLog
                    ? u"，同样删除它们及其日志文件"_qs
                    : Format(u"：若其中一个旁边的日志(名称后加-wal)不为空，则应保留那一个，删除包括“%s”在内的其余名称及其日志文件",
                             {Names.Keep});
    }
    return text;
}

// Says the same as LinkedBookAdvice with the same cases and in the same order. The two texts are
// separate, so a changed rule must be entered in both.
QString LinkedBookAdviceInEnglish(const TLinkedBookNames& Names) {
    const auto quoted = [](const QStringList& names) {
        return QuotedNames(names, QStringLiteral("\""), QStringLiteral("\""), QStringLiteral(", "));
    };
    // With b.db kept for its log, a.db beside it and one name elsewhere, the result is: keep the
    // name "b.db" (its log "b.db-wal" holds the last commits), remove "a.db" with the -wal and
    // -shm files beside them; 1 more name(s) in other folders: remove them too, with their logs.
    QString text =
        QStringLiteral("keep the name \"%1\" (%2)")
            .arg(Names.Keep, Names.KeepHasLog ? QStringLiteral("its log \"%1-wal\" holds the last commits").arg(Names.Keep)
                             : Names.Elsewhere == 0 ? QStringLiteral("no name has a log that is not empty: any may be kept")
                                                    : QStringLiteral("no name in this folder has a log that is not empty"));
    // Added as a text of its own instead of calling arg() on the whole sentence, where a percent
    // sign and digit in a file name already inserted would be taken for a place to fill.
    if (!Names.Others.isEmpty())
        text += QStringLiteral(", remove %1 with the -wal and -shm files beside them").arg(quoted(Names.Others));
    if (Names.Elsewhere > 0) {
        text += QStringLiteral("; %1 more name(s) in other folders").arg(Names.Elsewhere);
        text += Names.KeepHasLog ? QStringLiteral(": remove them too, with their logs")
                                 : QStringLiteral(": if one of them has a log that is not empty, keep that one instead and "
                                                  "remove the rest with their logs");
    }
    return text;
}

// Builds the full message for the user at the moment of throwing: the file, the number of its
// names, why mixing them loses vouchers, and what to do in which folder. The number and the names
// found are kept beside it, so a handler can word its own text, for instance with
// LinkedBookAdviceInEnglish.
ELinkedAccountBook::ELinkedAccountBook(const QString& fileName, int names, const TLinkedBookNames& found)
    : EDatabaseError(Format(u"帐套文件%s有%d个名称(硬链接)，不能打开：同一个帐套文件的每个名称各有自己的日志，"
                            u"混用会丢失已保存的单据并损坏帐套。请在文件夹%s中%s，然后再打开",
                            {fileName, names, found.Folder, LinkedBookAdvice(found)}),
                     14 /* SQLITE_CANTOPEN */),
      FNames(names), FFound(found) {}

// Throws when the book's file has more than one hard link. SQLite names the log after the path it
// opens, so programs that use different names of one file would not see each other's log. It has
// to run before the book is opened, while no new log has been started under the wrong name.
void CheckAccountBookHasOneName(const QString& fileName) {
    struct stat info = {};
    // A path that cannot be reached or is no regular file passes without an error; reporting that
    // is left to the opening. stat follows a symbolic link, so the links of the real file are
    // counted and the symbolic link itself does not add to them.
    if (::stat(QFile::encodeName(fileName).constData(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    if (info.st_nlink > 1) {
        // The count taken here is handed on, so the number in the message and the number of names
        // elsewhere rest on the same reading.
        const int names = int(info.st_nlink);
        throw ELinkedAccountBook(fileName, names, LinkedBookNames(fileName, names));
    }
}

// Opens an existing file, makes sure that it is an account book of this product and only then sets
// the journal mode. A file that proves to be something else raises ENotAccountBook; troubles that
// say nothing about the file's nature pass through as they are. On each failure the unique_ptr
// closes the connection.
std::unique_ptr<TSqliteDb> OpenAccountBook(const QString& fileName, TBookJournal journal) {
    // Always throws, so the code after a call to it is not reached. The reason in parentheses and
    // SQLite's code, or 0 where SQLite reported no error, tell the cases apart under the one
    // message.
    auto refuse = [&](const QString& cause, int code) {
        throw ENotAccountBook(
            QStringLiteral("该文件不是帐套文件或帐套文件版本不正确: %1 (%2)").arg(fileName, cause), code);
    };
    std::unique_ptr<TSqliteDb> db;
    try {
        db = std::make_unique<TSqliteDb>(fileName, TSqliteDb::TOpenMode::OpenExisting);
    } catch (const EDatabaseIOError& e) {
        // Only the code for a file that is not a database leads to the refusal. A missing file, a
        // denied access or a disk error goes on unchanged, so the user is not told that a good
        // book is none.
        if ((e.SqliteCode() & 0xff) != 26 /* SQLITE_NOTADB */) throw;
        refuse(QStringLiteral("not an SQLite database"), e.SqliteCode());
    }
    Variant type;
    try {
        // The type row has a fixed key, so one lookup decides. In a database of another kind the
        // table itself is missing, and the query fails with an error that is handled below as a
        // refusal.
        type =
            db->OneValue(QStringLiteral("select IIDValue From DbValue Where IID=%1;")
                             .arg(QLatin1Char('\'') + AccountBookTypeRowIID.ToString() + QLatin1Char('\'')));
    } catch (const ESqlError& e) {
        // A read that failed for want of memory, or at a lock, tells nothing of what the file is.
        const int primary = e.SqliteCode() & 0xff;
        // These say only that the read could not be done now, and a later try may succeed. Other
        // errors, such as the missing table, do show that the file is no book and are turned into
        // the refusal with SQLite's own text.
        if (TSqliteDb::IsOutOfMemory(e.SqliteCode()) || primary == 5 /* SQLITE_BUSY */ ||
            primary == 6 /* SQLITE_LOCKED */)
            throw;
        refuse(e.Message(), e.SqliteCode());
    }
    // The kind of the value is tested before it is read as a GUID. A missing row or an empty value
    // is not of that kind and ends in the same refusal as the GUID of another book type.
    if (type.VarType() != TVarType::GUID || type.ToGUID() != KvProgConst().AccountBook_TypeIID)
        refuse(QStringLiteral("no account book type row"), 0);
    // Stands after the checks because changing the journal mode can write to the file: WAL is
    // recorded in the database header and outlasts the connection. A foreign database opened by
    // mistake is thus refused before it is altered.
    db->ExecuteSqliteScript(journal == TBookJournal::WriteAhead ? QStringLiteral("PRAGMA journal_mode=WAL")
                                                                 : QStringLiteral("PRAGMA journal_mode=DELETE"));
    return db;
}

} // namespace kv
