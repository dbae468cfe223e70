// The in-store ware lines ("配件入库清单"): the stock-in rows that posting an in-store voucher
// writes, shown one per list row with their ware, prices, cost and voucher; the convert that
// reads them from RWareIn_ByIn; and the manager that lists them by finance period and date.
// Prices and costs reach a cell only with the user's right, asked afresh for every cell; a
// cell without it is empty and masked, and carries no sum.
#pragma once

#include "accountbook/Kv.Power.h"
#include "core/Currency.h"
#include "elements/Kv.Voucher.h"
#include "elements/Sql.DBElement.h"
#include "elements/Sql.DbConvert.h"
#include "elements/Sql.DbFillAbleEment.h"
#include "elements/Velm.Element.def.h"
#include "product/Kv.AccountBook.DataStruct.h"

#include <array>
#include <functional>
#include <optional>

namespace kv {

// The manager of the in-store lines; also the type of its rows and lists.
inline constexpr TGUID InWareManagerIID = TGUID::FromLiteral("{C75B43F3-FC37-4236-82E1-2C870689C24E}");
// The type shared by the managers of ware lines.
inline constexpr TGUID WareLinesTypeIID = TGUID::FromLiteral("{D892C726-7911-45C4-B42D-0A2EB9C774E3}");

// A × B × C of three fixed-point values, rounded once to four places, half to even.
Currency CurrencyProduct(Currency A, Currency B, Currency C);
// (P × D - C) × A, the gross profit of a line, rounded the same way.
Currency LineProfit(Currency P, Currency D, Currency C, Currency A);

// What an in-store and an out-store line share: the stock row, the elements looked up for it
// (once, again only when the row's GUID changes) and its moving cost, computed once.
class TWareLineRow : public TDBElement,
                     public virtual ILinkElement,
                     public virtual ISumAble,
                     public virtual IPriorityListItem,
                     public virtual IVArryPersistence {
public:
    TKvDataView::InWareRow detail;

    // Every non-Null value into the row's column of the same index. 0.
    HRESULT LoadVArry(const QList<Variant>& VArry) override;
    // The voucher's path: "<type GUID>.items[<voucher GUID>]".
    QString ComeFrom() override;
    // Quantity × price, without the voucher's discount.
    Currency GetSum() override { return detail.Amount * detail.PerPrice; }

    Ref<IWareElement> Ware();
    Ref<IStoreRoomElement> StoreRoom();
    // The ware's price of the row's period; 0 without a ware.
    Currency MovingCost();
    // Quantity × price × discount.
    Currency Total() { return CurrencyProduct(detail.Amount, detail.PerPrice, detail.VDiscount); }
    // The ware's serial code, name, model and path; empty without a ware.
    QString WareText(int Index);
    QString CatalogName();
    TKvPower Power();

protected:
    template <class I> static Ref<I> Kept(Ref<I>& Buff, const TGUID& IID, const std::function<Ref<I>()>& Fetch) {
        if (IID == GUID_NULL) return Buff = nullptr;
        if (!Buff || Supports<IUniqueObject>(Buff)->IID() != IID) Buff = Fetch();
        return Buff;
    }
    Ref<IKvAccountBookElement> KvBook();

private:
    Ref<IWareElement> FWare;
    Ref<IStoreRoomElement> FStoreRoom;
    std::optional<Currency> FMovingCost;
};

class TInWareOneRow : public TWareLineRow {
public:
    int ColumnCount() override { return 19; }
    QString Columns(int Index) override;
    Variant Values(int Index) override;
    int ColumnsPriority(int Index) override;
    uint32_t ColumnStyle(int Index) override;

    Ref<IProviderElement> Provider();

private:
    Ref<IProviderElement> FProvider;
};

class TInWareConvert : public TVArryPersistenceConvert<TInWareOneRow>, public virtual IDateMarshalConvert {
public:
    QString ElementType() override { return u"配件入库清单"_qs; }
    QString Get_FdList() override;
    QString Get_TbName() override { return u"RWareIn_ByIn"_qs; }
    TGUID Get_TypeIID() override { return InWareManagerIID; }
    QString Get_DateField() override { return u"VrDate"_qs; }
};

// A ware-line manager: its lists by period (or, before the first settlement, by recent dates),
// this year, the year query and all rows; its bar leads to the vouchers of the kind.
class TWareLinesManager : public TKvElementMananger, public virtual IViewElement2 {
public:
    TGUID Get_TypeIID() override { return WareLinesTypeIID; }
    int Init_NavBars(IInterfaceList* Navlinks) override;

protected:
    // The fixed identities: today, this week, this month, prior month, this year, all rows.
    virtual const std::array<TGUID, 6>& ListIIDs() const = 0;
    virtual TGUID VoucherTypeIID() const = 0;
    virtual QString VoucherText() const = 0;
    HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) override;
};

class TInWareManager : public TWareLinesManager {
public:
    TInWareManager() { SetUniqueIID(InWareManagerIID); }

protected:
    Ref<IDateMarshalConvert> CreateElementConvert() override;
    const std::array<TGUID, 6>& ListIIDs() const override;
    TGUID VoucherTypeIID() const override;
    QString VoucherText() const override { return u"入库单"_qs; }
};

// The in-store line manager of every opened book.
void RegisterInWareManager();

} // namespace kv
