// The rows of a four-column account (category, quantity, price, amount): a heading or a line,
// whose amount is the quantity times the price and may open a drill-down target. A row never
// changes after it is made; the builder copies its fields into every new row.
#pragma once

#include "core/Currency.h"
#include "core/uBaseClass.h"
#include "elements/Velm.Element.def.h"

#include <QString>

#include <functional>

namespace kv {

class TFourColRowFuncElement : public TInterfacedElement, public virtual IRichListItem {
public:
    struct TDetail {
        int32_t Level = 0; // 1 a heading, 0 a line
        QString CatalogName;
        Currency Perprice;
        bool bPeriodPrice = false; // the price is the period cost
        Currency Number;
        int32_t AmountType = 0;
        QString Comments;
        std::function<Currency()> AmountFunc;
        std::function<Ref<IInterface>()> ViewElementFunc; // the amount's drill-down; empty for none
    } Detail;
    Ref<ISqlAccountBookElement> AccountBook;

    TGUID IID() override { return GUID_NULL; }
    int ColumnCount() override { return 4; }
    QString Columns(int Index) override;
    Variant Values(int Index) override;
    int ColumnsPriority(int Index) override { return Index >= 0 && Index < 4 ? 0 : -1; }
    uint32_t ColumnStyle(int Index) override;
    // The caption; column 3 the drill-down's target when there is one.
    Variant RichValue(int Index) override;
};

struct TFourColRowBuilder {
    QString CatalogName;
    QString Comments;
    Currency PerPrice;
    bool bPeriodPrice = false;
    Currency Number;

    // PerPrice x Number, rounded to the Currency grid.
    Currency Amount() const { return PerPrice * Number; }
    Ref<IInterface> BuildHeading() const;
    Ref<IInterface> BuildLine() const;

protected:
    void Fill(TFourColRowFuncElement& Row, int32_t Level) const;
};

} // namespace kv
