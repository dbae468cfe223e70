// The rows of the reports that stand for one ware, customer or provider: the ware lookup of a
// stock row (once per row, again only when the row's ware changes), the base of the two
// current-stock rows, the figures the reports ask of wares and partners beyond their common
// interfaces, and the slots through which drill-down targets are made. A row never reads when
// it is made; every figure is asked when its cell is first drawn.
#pragma once

#include "core/Currency.h"
#include "core/DateTime.h"
#include "core/uinterface.h"
#include "elements/Sql.DBElement.h"
#include "elements/Velm.Element.def.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace kv {

struct TBetweenAnd;

// The ware's stock figures, texts and dialogs that the stock reports show beside those of
// IWareElement. Wares that do not answer it show empty cells there, as a missing ware does.
class IStockWareElement : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{5B0C2E61-7D4A-4F8E-9A36-2C1D7E95B4A0}");
    virtual int Get_Frequency() = 0; // the order number
    virtual bool Get_Hided() = 0;
    virtual QString Get_StockPostion(const TGUID& StoreRoomIID) = 0;
    virtual Currency Query_InLastPrice() = 0;
    // The stock in one store room.
    virtual Currency Query_StoreNumber(const TGUID& StoreRoomIID) = 0;
    virtual Currency Query_periodStoreNumber(const TGUID& PeriodIID) = 0;
    virtual Currency Query_InWareNum(const TBetweenAnd& Range, const TGUID& StoreRoomIID) = 0;
    virtual Currency Query_OutWareNum(const TBetweenAnd& Range, const TGUID& StoreRoomIID) = 0;
    // 0 when the ware was never received.
    virtual TDateTime Query_LastInTime() = 0;
    virtual Currency Query_ForCastOutPerMonth() = 0;
    // Whole units.
    virtual Currency Query_PerfectStoreNumber(const TGUID& StoreRoomIID) = 0;
    // 0 to 8: normal, good, high, very high, low, very low, new, slow, dead.
    virtual int Query_StockStatus(const TGUID& StoreRoomIID) = 0;
    virtual QString QueryStorckNumDesc() = 0;
    virtual QString QueryStorckNumListHint() = 0;
    // The stock-count and stock-position dialogs.
    virtual void Inventory() = 0;
    virtual void AbjusetStockPostion() = 0;
};

// The customer's figures that the receivable list shows.
class ICustAccountElement : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{0E7A4C93-5B21-4D86-8F0A-91C3B6D2E748}");
    virtual QString Get_CustName() = 0;
    virtual QString Get_Phone() = 0;
    // The receivable that the closing of that period stored; 0 when none.
    virtual Currency Query_ReceiveAble(const TGUID& PeriodIID) = 0;
};

// The provider's figures that the payable list shows.
class IProviderAccountElement : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{7C95E0B2-1A48-4E3D-B6F7-5D20A8C4E913}");
    virtual QString Get_ProviderName() = 0;
    virtual QString Get_Phone() = 0;
    // The payable that the closing of that period stored; 0 when none.
    virtual Currency Query_PayAbleAmount(const TGUID& PeriodIID) = 0;
};

// The drill-down targets of report rows and bars, made by the report builder when it fills
// them; an empty slot gives no target.
struct TRptBuilderSlots {
    using TBook = ISqlAccountBookElement;
    std::function<Ref<IInterface>(TBook*, IWareElement*)> Build_WareDistribution;
    std::function<Ref<IInterface>(TBook*, IStoreRoomElement*, IWareElement*)> Build_WareCAByStoreRoom;
    std::function<Ref<IInterface>(TBook*, IPeriodElement*)> Build_AllPeriodStoreWare;
    std::function<Ref<IInterface>(TBook*, IPeriodElement*, IStoreRoomElement*)> Build_StoreRoomPeriodStoreWare;
    std::function<Ref<IInterface>(TBook*, IPeriodElement*)> Build_PeriodReceiveAble;
    std::function<Ref<IInterface>(TBook*, IPeriodElement*)> Build_PeriodPayAble;
    std::function<Ref<IInterface>(TBook*, ICustElement*)> Build_CustSaleOutStoreRoom;
    std::function<Ref<IInterface>(TBook*, ICustElement*)> Build_CustWareReceiveMoney;
    std::function<Ref<IInterface>(TBook*, ICustElement*)> Build_CustCA;
    std::function<Ref<IInterface>(TBook*, IProviderElement*)> Build_ProviderOrderInStoreRoom;
    std::function<Ref<IInterface>(TBook*, IProviderElement*)> Build_ProviderWarePayMoney;
    std::function<Ref<IInterface>(TBook*, IProviderElement*)> Build_ProviderCA;
};

TRptBuilderSlots& RptBuilderSlots();

// The slot's target, or Unassigned when the slot is empty or gives none.
template <class F, class... A> Variant BuildRptTarget(const F& Slot, A... Args) {
    if (!Slot) return {};
    const Ref<IInterface> target = Slot(Args...);
    return target ? Variant(target) : Variant();
}

// The ware type that ware rows report (ITypedElement).
inline constexpr TGUID KvWareRowTypeIID = TGUID::FromLiteral("{659D579D-BF70-49B5-87C1-2B52FA2591A6}");

// Style bits of report cells.
namespace rptstyle {
inline constexpr uint32_t Text = 0x10000000;
inline constexpr uint32_t Number = 0x40000000;
inline constexpr uint32_t Money = 0x20000000;
inline constexpr uint32_t Date = 0x80000000;
inline constexpr uint32_t Summed = 0x04000000;
inline constexpr uint32_t Masked = 0x02040000; // "***", right-aligned
inline constexpr uint32_t Link = 0x00008000;
inline constexpr uint32_t Grey = 0x00200000;
} // namespace rptstyle

// A report row that stands for one ware. Its identity is its ware's GUID.
class TWareRow : public TSimpleDbELement {
public:
    virtual TGUID Get_RowWareIID() = 0;
    TGUID IID() override { return Get_RowWareIID(); }

    // The row's ware, kept while its GUID is the row's; null when the book has none.
    Ref<IWareElement> WareElement();
    // The ware's further figures; null when the ware is missing or does not give them.
    Ref<IStockWareElement> StockWare();
    QString ApplyFor();
    QString Wareunit();
    // Asked of the ware once per row.
    Currency Query_WareElemetInLastPrice();
    Currency Query_WareElemetInPerPrice();

protected:
    Ref<IKvAccountBookElement> KvBook();
    // Grey is added to every style word of a hidden ware.
    uint32_t Greyed(uint32_t Style);

private:
    Ref<IWareElement> FWareElement;
    bool FWareLookedUp = false;
    TGUID FLookedUpIID;
    bool FLastPriceRead = false, FPerPriceRead = false;
    Currency FLastPrice, FPerPrice;
};

// The base of the two current-stock rows: the ware and its stock quantity as read.
class TStoreWareRow : public TWareRow,
                      public virtual ITypedElement,
                      public virtual IShortCutElement,
                      public virtual IContextMenuAble {
public:
    struct TDetail {
        TGUID WareIID;
        Currency Number;
    } Detail;

    TGUID Get_RowWareIID() override { return Detail.WareIID; }
    TGUID IID() override { return TWareRow::IID(); }
    // 0 a GUID text, 1 the quantity; Null and other indexes are ignored.
    virtual void Set_Value(int Index, const Variant& Value);

    QString Caption() override;
    QString Hint() override { return Caption(); }
    QString TypeName() override { return u"库存配件"_qs; }
    TGUID Get_TypeIID() override { return KvWareRowTypeIID; }
    int Get_TypeKind() override { return 0; }
    Ref<IInterface> QueryLinkElement() override { return WareElement(); }
    // "设置仓位(&L)" and "调整库存数量(&A)"; 1 and nothing without a ware.
    HRESULT InitContextMenu(QList<QAction*>& Items, const TGUID& UIGUID) override;

protected:
    // The moving cost and the retail price times the quantity; 0 without a ware.
    double AnalysisValue(int Index);
    QString FolderPathKey();
};

} // namespace kv
