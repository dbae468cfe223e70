// The stock distribution of a ware ("库存分布"): one row per store room of the book with the
// ware's stock there, its cost, its evaluation against the best stock and the stock of the last
// three closed periods, and the short text of the stock per room. Every figure is asked of the
// ware when first shown and kept by the row; the page runs no SQL of its own.
#pragma once

#include "basedata/B.Ware.h"
#include "elements/Sql.DbListItemCollection.h"
#include "elements/Velm.Cellset.def.h"

#include <optional>

namespace kv {

class TWareDistributionElement : public TSimpleDbELement,
                                 public virtual ITextAble,
                                 public virtual IRichListItem,
                                 public virtual IShortCutElement {
public:
    Ref<IWareElement> FWareElement;
    Ref<IStoreRoomElement> FStoreRoomElement;

    TGUID IID() override { return FStoreRoomElement ? FStoreRoomElement->IID() : GUID_NULL; }
    QString Caption() override { return {}; }
    QString Hint() override { return {}; }
    QString TypeName() override { return {}; }
    int ColumnCount() override { return 19; }
    QString Columns(int Index) override;
    Variant Values(int Index) override;
    int ColumnsPriority(int Index) override;
    uint32_t ColumnStyle(int Index) override;
    // Column 15: the ware's in/out detail in this room; the others their captions.
    Variant RichValue(int Index) override;
    Ref<IInterface> QueryLinkElement() override { return FWareElement; }
    // "<room, 4 characters>=<stock>"; empty while the room holds none.
    HRESULT TextValue(IProgressTaskCallback* Callback, QString& Text) override;

    Currency StoreNumber();

private:
    Currency MovePrice();
    int StockStatus();
    Currency PeriodStock(int Which);
    bool CostShown();

    std::optional<Currency> FStoreNumber, FMovePrice, FPerfectNumber, FPeriodStock[3];
    std::optional<int> FStockStatus;
    bool FPeriodsRead = false;
    Ref<IPeriodElement> FPeriods[3]; // the current period, the one before, the one before that
};

class TWareDistributionCollection : public TWareTextPage {
public:
    Ref<IWareElement> FWareElement;

    QString Caption() override;
    QString Hint() override { return Caption(); }
    QString TypeName() override { return u"库存分布"_qs; }
    int Init_NavBars(IInterfaceList* Navlinks) override;
    // The rows' texts, one line each; "库存=0" when no room holds the ware.
    HRESULT TextValue(IProgressTaskCallback* Callback, QString& Text) override;

protected:
    HRESULT ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) override;
};

} // namespace kv
