// The report builder: every report, list or page that a drill-down opens is made here, bound to
// the builder's account book, given its subject and, where its kind takes one, its identity.
// The builder keeps nothing but its two fields and never reads the book.
#pragma once

#include "accountbook/Velm.AccountBook.def.h"

namespace kv {

class ICustElement;
class IMonth;
class IPeriodElement;
class IProviderElement;
class IStoreRoomElement;
class IWareElement;

// A caller sets AccountBook and, where it wants a particular identity, UnqueIID (or calls
// NewUnqueIID). Every operation answers a new object; null when the kind cannot be made in
// this book (a voucher kind that nobody registered).
struct TRptBuilder {
    TGUID UnqueIID;                        // the identity of the objects that take the builder's
    Ref<ISqlAccountBookElement> AccountBook; // null: the objects are bound to no book

    void NewUnqueIID();

    // The year list of month closings of Year, with the builder's identity.
    Ref<IInterface> Build_YearPeriodList(int Year);
    // The stock reports and lists, each with its class's identity.
    Ref<IInterface> Build_RealtimeStoreWare();
    Ref<IInterface> Build_RealTimeStoreRoomStoreWare(IStoreRoomElement* Room);
    Ref<IInterface> Build_InitImport();
    Ref<IInterface> Build_NegativeWare();
    Ref<IInterface> Build_PeriodInventoryWareList(IPeriodElement* Period);
    // The real-time receivable and payable lists, each with its fixed identity.
    Ref<IInterface> Build_RealTimeReceiveAble();
    Ref<IInterface> Build_RealTimePayAble();
    // The vouchers of one kind closed in Period, each with a fresh identity.
    Ref<IInterface> Build_PeriodInStoreRoomList(IPeriodElement* Period);
    Ref<IInterface> Build_PeriodOutStoreRoomList(IPeriodElement* Period);
    Ref<IInterface> Build_PeriodWareReceiveMoneyList(IPeriodElement* Period);
    Ref<IInterface> Build_PeriodWarePayMoneyList(IPeriodElement* Period);
    // A customer's valid out-store vouchers and sales (each with a fresh identity), its
    // stock-out rows and receipts; a provider's valid in-store vouchers, those from orders,
    // its stock-in rows and payments. The lists without a fresh identity have none.
    Ref<IInterface> Build_CustOutStoreRoom(ICustElement* Cust);
    Ref<IInterface> Build_CustSaleOutStoreRoom(ICustElement* Cust);
    Ref<IInterface> Build_CustOutWare(ICustElement* Cust);
    Ref<IInterface> Build_CustWareReceiveMoney(ICustElement* Cust);
    Ref<IInterface> Build_ProviderInStoreRoom(IProviderElement* Provider);
    Ref<IInterface> Build_ProviderOrderInStoreRoom(IProviderElement* Provider);
    Ref<IInterface> Build_ProviderInWare(IProviderElement* Provider);
    Ref<IInterface> Build_ProviderWarePayMoney(IProviderElement* Provider);
    // A partner's account statement, each with a fresh identity (the two provider entries and
    // the two customer entries do the same).
    Ref<IInterface> Build_ProviderCA(IProviderElement* Provider);
    Ref<IInterface> Build_ProviderCAWithIID(IProviderElement* Provider);
    Ref<IInterface> Build_CustCA(ICustElement* Cust);
    Ref<IInterface> Build_CustCAWithNewIID(ICustElement* Cust);
    // A partner's general ledger.
    Ref<IInterface> Build_ProviderLedger(IProviderElement* Provider);
    Ref<IInterface> Build_CustLedger(ICustElement* Cust);
    // A customer's valid sales and receipts closed into Period; the valid out-store vouchers
    // of Period with the catalog kind Catalog. Null without a period.
    Ref<IInterface> Build_CustPeriodSaleOutStoreRoom(IPeriodElement* Period, ICustElement* Cust);
    Ref<IInterface> Build_CustPeriodWareReceiveMoney(IPeriodElement* Period, ICustElement* Cust);
    Ref<IInterface> Build_PeriodCatalogOutStoreRoom(IPeriodElement* Period, const TGUID& Catalog);

    // ---- period reports
    // The period stock lists: all rooms with the class's identity, one room with a new one.
    Ref<IInterface> Build_AllPeriodStoreWare(IPeriodElement* Period);
    Ref<IInterface> Build_StoreRoomPeriodStoreWare(IPeriodElement* Period, IStoreRoomElement* Room);
    // The business report and the balances that the closing of Period stored.
    Ref<IInterface> Build_PeriodRpt(IPeriodElement* Period);
    Ref<IInterface> Build_PeriodReceiveAble(IPeriodElement* Period);
    Ref<IInterface> Build_PeriodPayAble(IPeriodElement* Period);
    // ---- end of period reports

    // ---- ware pages
    // The pages of one ware, each with a fresh identity.
    Ref<IInterface> Build_WareCA(IWareElement* Ware);
    Ref<IInterface> Build_WareCAByStoreRoom(IStoreRoomElement* Room, IWareElement* Ware);
    Ref<IInterface> Build_WareDistribution(IWareElement* Ware);
    Ref<IInterface> Build_CommPriceGuide(IWareElement* Ware);
    Ref<IInterface> Build_WarePeriodPriceRpt(IPeriodElement* Period, IWareElement* Ware);
    // The ware's issues per month (a chart, view kind 5) and the issue list of one month.
    Ref<IInterface> Build_WareDemandCurve(IWareElement* Ware);
    Ref<IInterface> Build_WareMonthOutWare(IWareElement* Ware, IMonth* Month);
    // The price guide of the ware for the partner (null for none) and the voucher interface
    // Kind, read once; null when the read fails.
    Ref<IInterface> GetPriceGuide(IWareElement* Ware, IInterface* Organ, const TGUID& Kind);
    // ---- end of ware pages

private:
    Ref<IInterface> PeriodVoucherList(const TGUID& VoucherType, IPeriodElement* Period);
};

// Fills the report slots of the partners' voucher lists and the partner pages' slots of their
// ware and voucher lists with the builder's operations.
void RegisterPartnerVoucherLists();
// Fills the slots through which the balance lists, the partner pages and the customer list
// open a partner's statement and ledger.
void RegisterPartnerStatements();

// ---- ware pages
// Fills the ware pages' makers (the ware's bar, links and list cells) and the report rows'
// slots that open a ware's pages. Called once at start-up.
void RegisterWarePages();
// ---- end of ware pages

// ---- period reports
// Fills the report rows' slots of the period reports with the operations above. Called once at
// start-up.
void RegisterPeriodReports();
// ---- end of period reports

} // namespace kv
