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
    // A customer's valid sales (a fresh identity) and receipts; a provider's valid in-store
    // vouchers from orders and payments.
    Ref<IInterface> Build_CustSaleOutStoreRoom(ICustElement* Cust);
    Ref<IInterface> Build_CustWareReceiveMoney(ICustElement* Cust);
    Ref<IInterface> Build_ProviderOrderInStoreRoom(IProviderElement* Provider);
    Ref<IInterface> Build_ProviderWarePayMoney(IProviderElement* Provider);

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

// Fills the report slots of the partners' voucher lists with the builder's operations.
void RegisterPartnerVoucherLists();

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
