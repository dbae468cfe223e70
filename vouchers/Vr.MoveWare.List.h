// Moves in lists: the convert that turns list and search rows into moves and enters new ones in a
// row, the manager "调拨单" with its fixed lists; the moved ware lines, one row per line of every
// posted move read from its stock-in rows, with their convert and manager "配件调拨清单"; each
// manager's bar links the other; and the registration of both with the product's account book.
#pragma once

#include "elements/Sql.DBElement.h"
#include "product/Kv.AccountBook.DataStruct.h"
#include "vouchers/Vr.MoveWare.h"

namespace kv {

// The fixed identities of the move manager's lists.
inline constexpr TGUID MoveDraftsIID = TGUID::FromLiteral("{40874446-9B1B-4763-87DE-708034EB8555}");
inline constexpr TGUID MoveNoPeriodIID = TGUID::FromLiteral("{BFFF456E-166E-40AF-A010-42AC73AF9ECD}");
inline constexpr TGUID MovePriorMonthIID = TGUID::FromLiteral("{349CFD7A-B162-4B41-A858-0F31DF37BB31}");
// The manager of the moved ware lines and the type it answers.
inline constexpr TGUID MoveLinesManagerIID = TGUID::FromLiteral("{9CB68963-67E3-417C-B6EE-47AF59DAF47C}");
inline constexpr TGUID WareLineListTypeIID = TGUID::FromLiteral("{D892C726-7911-45C4-B42D-0A2EB9C774E3}");

// List rows become TAdVMoveWareElement, search rows (Flag 1) TSrchMoveWareElement.
class TMoveWareConvert : public TStockVoucherConvert<TAdVMoveWareElement, TSrchMoveWareElement> {};

// "调拨单": the lists of TStockVoucherManager under the move identities.
class TMoveWareManager : public TStockVoucherManager {
public:
    TMoveWareManager() { SetUniqueIID(MoveWareVTypeIID); }

protected:
    Ref<IVoucherConvert> CreateVoucherConvert() override;
    const TStockManagerLists& ListIIDs() const override;
    QString NavText() const override { return u"调拨单"_qs; }
    TGUID LinesManagerIID() const override { return MoveLinesManagerIID; }
};

// One moved ware line: the stock-in row of a posted move.
// Invariant: the ware, rooms and period kept are those of the IIDs the row holds.
class TMoveWareOneRow : public TDBElement,
                        public virtual ILinkElement,
                        public virtual ISumAble,
                        public virtual IPriorityListItem,
                        public virtual IVArryPersistence {
public:
    TKvDataView::MoveWareRow detail;

    // The move the line belongs to.
    QString ComeFrom() override;
    // Quantity x unit price.
    Currency GetSum() override;
    // Every value that is not Null by its index; 0.
    HRESULT LoadVArry(const QList<Variant>& VArry) override;

    // 18 columns; "参考进价" and its total need the right "期间成本", "移动成本" and its total the
    // right "调拨价": without it the cell is empty and masked.
    int ColumnCount() override { return 18; }
    QString Columns(int Index) override;
    Variant Values(int Index) override;
    int ColumnsPriority(int Index) override;
    uint32_t ColumnStyle(int Index) override;

    Ref<IWareElement> WareElement();
    Ref<IStoreRoomElement> InStoreRoomElement();
    Ref<IStoreRoomElement> OutStoreRoomElement();
    Ref<IPeriodElement> PeriodElement();
    // The ware's price of the line's period, rounded; asked once.
    Currency PeriodPrice();

private:
    // Whether the user holds the right that guards column Index (true for unguarded columns).
    bool MaySee(int Index);
    Ref<IStoreRoomElement> Room(Ref<IStoreRoomElement>& Cache, const TGUID& IID);
    Ref<IKvAccountBookElement> KvBook() { return Supports<IKvAccountBookElement>(Get_AccountBook()); }

    Ref<IWareElement> FWare;
    Ref<IStoreRoomElement> FInRoom, FOutRoom;
    Ref<IPeriodElement> FPeriod;
    std::optional<Currency> FPeriodPrice;
};

// The source of the moved-line lists: the stock-in rows of the moves ("RWareIn_ByMove").
class TMoveWareRowConvert : public TVArryPersistenceConvert<TMoveWareOneRow>, public virtual IDateMarshalConvert {
public:
    QString ElementType() override { return u"配件调拨清单"_qs; }
    QString Get_FdList() override;
    QString Get_TbName() override { return u"RWareIn_ByMove"_qs; }
    TGUID Get_TypeIID() override { return MoveLinesManagerIID; }
    QString Get_DateField() override { return u"VrDate"_qs; }
};

// "配件调拨清单": the moved lines of today, this week, this month, last month, this year, the year
// chooser and all.
class TMWareManager : public TKvElementMananger, public virtual IViewElement2 {
public:
    TMWareManager() { SetUniqueIID(MoveLinesManagerIID); }
    QString Caption() override { return u"配件调拨清单"_qs; }
    QString Hint() override { return Caption(); }
    TGUID Get_TypeIID() override { return WareLineListTypeIID; }
    // The link "调拨单" (the move manager), then the text "配件清单".
    int Init_NavBars(IInterfaceList* Navlinks) override;

protected:
    Ref<IDateMarshalConvert> CreateElementConvert() override;
    HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) override;
};

// The move manager, the reading of one move by IID and the convert under the move type; the
// moved-line manager under its IID.
void RegisterMoveWareKind();

} // namespace kv
