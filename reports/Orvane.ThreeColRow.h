// The rows of a three-column report (category, amount, comment): a numbered section row or an
// indented detail row, whose amount may open a drill-down target. A row never changes after it
// is made and is bound to no account book; the builder copies its texts into every new row.
#pragma once

#include "core/Currency.h"
#include "elements/Sql.DBElement.h"
#include "elements/Velm.Element.def.h"

#include <QString>

#include <functional>

namespace kv {

using TViewElementFunc = std::function<Ref<IInterface>()>;

class TThreeColRowValueElement : public TDBElement, public virtual IRichListItem {
public:
    struct TDetail {
        int Level = 0;  // 0 detail row, 1 section row (bold)
        QString CatalogName;
        Currency Amount;
        int AmountType = 0; // 0 currency, 1 number, 2 percent, 3 none
        QString Comments;
        TViewElementFunc ViewElementFunc; // the drill-down; empty for none
    } detail;

    TThreeColRowValueElement() { SetRandomUniqueIID(); }

    TGUID IID() override { return TDBElement::IID(); }
    int ColumnCount() override { return 3; }
    QString Columns(int Index) override;
    Variant Values(int Index) override;
    int ColumnsPriority(int Index) override { return Index >= 0 && Index <= 2 ? 0 : -1; }
    uint32_t ColumnStyle(int Index) override;
    // Column 1: the drill-down's target, made anew at each request; empty without one.
    Variant RichValue(int Index) override;
};

// Makes rows with the texts set last. Level 1 (sections): Build_SubRow, Build_SubRowWithView;
// level 0 (details): the others. Build_TextRow's link always answers the element given.
struct TThreeColRowBuilder {
    QString CatalogName;
    QString Comments;

    Ref<IInterface> Build_Row(Currency Amount) const;
    Ref<IInterface> Build_RowWithView(TViewElementFunc ViewFunc, Currency Amount) const;
    Ref<IInterface> Build_SubRow(Currency Amount) const;
    Ref<IInterface> Build_SubRowWithView(TViewElementFunc ViewFunc, Currency Amount) const;
    Ref<IInterface> Build_TextRow(Ref<IInterface> ViewElement, Currency Amount) const;

private:
    Ref<IInterface> Build(int Level, TViewElementFunc ViewFunc, Currency Amount) const;
};

} // namespace kv
