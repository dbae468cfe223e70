// The catalog kinds of stock movements by name, and TKvFunc: the month-closing facts and
// period figures of an open account book, each read by one single-value query. Nothing is
// kept between calls; every query raises what the data connection raises.
#pragma once

#include "accountbook/Velm.AccountBook.def.h"
#include "core/Currency.h"
#include "core/DateTime.h"
#include "elements/Velm.Element.def.h"

#include <QString>

namespace kv {

// Sets Name to the display name of a catalog kind; any other GUID leaves Name as it was.
void InOutCatalogName(const TGUID& CatalogIID, QString& Name);

struct TKvFunc {
    Ref<ISqlAccountBookElement> AccountBookElement;

    // A date (any day of its month) counts as settled when the period of its month or any
    // later one is closed.
    bool IsDateSettled(TDateTime Date);
    bool IsMonthSettled(int Year, int Month);
    // 0 when no period is closed.
    TDateTime Query_LastSettledYM();
    int Query_PeriodCount();
    // The current date and time when there is no row.
    TDateTime Query_FirstInStoreDate();
    TDateTime Query_FirstOutStoreDate();
    // Out-store vouchers not closed into a period and dated strictly after Date.
    int Query_UnsettledOutStoreCount(TDateTime Date);
    Currency Query_InitStockAmount();
    // The period closed just before PeriodIID (ordered by closing time), or the latest period
    // for GUID_NULL; GUID_NULL when there is none. Always 0.
    HRESULT Query_PriorPeriodIID(const TGUID& PeriodIID, TGUID& Result);
    // Every store room of the book in collection order; List stays as it was when the store
    // rooms are not found as a collection.
    void GetStoreRoomList(Ref<IInterfaceList>& List);

    // Period sums; a period without rows gives 0.
    Currency Query_PeriodInStoreAmount(IPeriodElement* Period);
    Currency Query_PeriodInStoreDiscount(IPeriodElement* Period);
    Currency Query_PeriodInventoryValue(IPeriodElement* Period);
    Currency Query_PeriodOutStoreAmount(IPeriodElement* Period);
    Currency Query_PeriodCatalogOutStoreAmount(IPeriodElement* Period, const TGUID& CatalogIID);
    Currency Query_PeriodOutStoreCost(IPeriodElement* Period);
    Currency Query_PeriodCatalogOutStoreCost(IPeriodElement* Period, const TGUID& CatalogIID);
    Currency Query_PeriodSaleAmount(IPeriodElement* Period);
    Currency Query_PeriodSaleAmountBeforeDiscount(IPeriodElement* Period);
    Currency Query_PeriodSaleCost(IPeriodElement* Period);
    Currency Query_PeriodPayAble(IPeriodElement* Period);
    Currency Query_PeriodPayMoneyAmount(IPeriodElement* Period);
    Currency Query_PeriodReceiveAble(IPeriodElement* Period);
    Currency Query_PeriodReceiveMoneyAmount(IPeriodElement* Period);
    // The closing quantities of the store room times each ware's price of the same period; a
    // ware without a period price adds nothing.
    Currency Query_PeriodStoreRoomStockValue(IPeriodElement* Period, IUniqueObject* StoreRoom);

    // Per ware and period; 0 for no rows.
    Currency Query_WarePeriodInNumber(IWareElement* Ware, IPeriodElement* Period);
    Currency Query_WarePeriodInAmount(IWareElement* Ware, IPeriodElement* Period);
    Currency Query_WarePeriodInventoryNumber(IWareElement* Ware, IPeriodElement* Period);
    Currency Query_WarePeriodOutNumber(IWareElement* Ware, IPeriodElement* Period);

private:
    Ref<ISqlDataConn> Conn();
    QString GuidSql(const TGUID& IID);
    // The text formatted with the period's GUID literal (and the second), read as money.
    Currency PeriodSum(const char16_t* Sql, IPeriodElement* Period, const TGUID& Second = GUID_NULL);
    Currency WarePeriodSum(const QString& Select, const QString& From, IWareElement* Ware, IPeriodElement* Period);
};

} // namespace kv
