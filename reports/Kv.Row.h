// The rows of the reports that stand for one ware, customer or provider: the ware lookup of a
// stock row (once per row, again only when the row's ware changes; a ware whose row changed
// since the book first read it is read again, one the row's read found deleted is missing),
// the base of the two current-stock rows and the slots through which drill-down targets are
// made. A row never reads when it is made; every figure is asked when its cell is first drawn.
#pragma once

#include "basedata/B.Ware.def.h"
#include "core/Currency.h"
#include "core/DateTime.h"
#include "core/uinterface.h"
#include "elements/Sql.DBElement.h"
#include "elements/Velm.Element.def.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace kv {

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

    // ---- period reports: the voucher lists of one closed period that the business report and
    // the period receivables open; filled where those lists are made.
    std::function<Ref<IInterface>(TBook*, IPeriodElement*, const TGUID&)> Build_PeriodCatalogOutStoreRoom;
    std::function<Ref<IInterface>(TBook*, IPeriodElement*, ICustElement*)> Build_CustPeriodSaleOutStoreRoom;
    std::function<Ref<IInterface>(TBook*, IPeriodElement*, ICustElement*)> Build_CustPeriodWareReceiveMoney;
    // ---- end of period reports
};

TRptBuilderSlots& RptBuilderSlots();

// A cell's style with its link bit only while the slot that makes its target is filled: a link
// whose target nobody makes yet shows as plain text.
inline uint32_t LinkStyleIf(uint32_t Style, bool Filled) {
    return Filled ? Style : Style & ~uint32_t(0x8000); // ecsHref
}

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

// A read of Columns (a comma list of the source's columns) from Source, aliased s, with the two
// columns of the state of each row's ware after them, joined on s.WareIID: the ware's IID as the
// book stores it (Null when it stores no such ware: another program deleted it) and its
// ModifiedTime. Tail (conditions and order) names the source's columns as s.Name.
QString WareStateReadSql(const QString& Columns, const QString& Source, const QString& Tail = QString());

// The report rows' TWareRow lives in a namespace of its own: the ware line of the vouchers is
// kv::TWareRow, and two classes of one name in one program break each other's type checks
// (a ware line then no longer answers its own interfaces).
namespace KvRow {

// A report row that stands for one ware. Its identity is its ware's GUID.
class TWareRow : public TSimpleDbELement {
public:
    virtual TGUID Get_RowWareIID() = 0;
    TGUID IID() override { return Get_RowWareIID(); }

    // The row's ware, kept while its GUID is the row's; null when the book has none, and when
    // the row's own read found no stored ware of its GUID (ReadWareState), whatever element of
    // it the book still keeps. The book answers the ware it first read: when the row's read
    // gave the ware's ModifiedTime and the ware answered shows another, its row changed since
    // (another user's write, or this program's through another element of the row), and the
    // ware is read again, once, so that the row shows it as stored.
    Ref<IWareElement> WareElement();
    // The ware's state as the row's read gave it: Values[First] and Values[First + 1] are the
    // two columns of WareStateReadSql. A row of fewer values was read without them: the book's
    // lookup alone answers its ware.
    void ReadWareState(const QList<Variant>& Values, int First);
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
    // Reads the ware again when its ModifiedTime is not the one the row's read gave.
    void RenewWare();

    QString FWareModified; // as the book stores it; empty: not given
    bool FWareGone = false; // the row's read found no stored ware of its GUID
    Ref<IWareElement> FWareElement;
    bool FWareLookedUp = false;
    TGUID FLookedUpIID;
    bool FLastPriceRead = false, FPerPriceRead = false;
    Currency FLastPrice, FPerPrice;
};

} // namespace KvRow

// The base of the two current-stock rows: the ware and its stock quantity as read.
class TStoreWareRow : public KvRow::TWareRow,
                      public virtual ITypedElement,
                      public virtual IShortCutElement,
                      public virtual IContextMenuAble {
public:
    struct TDetail {
        TGUID WareIID;
        Currency Number;
    } Detail;

    TGUID Get_RowWareIID() override { return Detail.WareIID; }
    TGUID IID() override { return KvRow::TWareRow::IID(); }
    // 0 a GUID text, 1 the quantity; Null and other indexes are ignored.
    virtual void Set_Value(int Index, const Variant& Value);
    // The values of a row of the report's read: the GUID, the quantity and the ware's state.
    void LoadRead(const QList<Variant>& Values);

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
