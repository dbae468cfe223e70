// Three-column report rows and their builder.
#include "reports/Orvane.ThreeColRow.h"

#include "reports/Kv.Row.h"

namespace kv {

// The blanks around the titles are part of the returned text. An index outside 0 to 2 gives an
// empty string.
QString TThreeColRowValueElement::Columns(int Index) {
    switch (Index) {
    case 0: return u"       类别           "_qs;
    case 1: return u"       金额         "_qs;
    case 2: return u"       说明         "_qs;
    default: return {};
    }
}

Variant TThreeColRowValueElement::Values(int Index) {
    switch (Index) {
    case 0: return detail.CatalogName;
    // Amount type 3 leaves the cell blank, whatever Amount holds.
    case 1: return detail.AmountType == 3 ? Variant(QString()) : Variant(detail.Amount);
    case 2: return detail.Comments;
    default: return QString();
    }
}

uint32_t TThreeColRowValueElement::ColumnStyle(int Index) {
    // Level 1, the sub-rows, differs from the others by the single bit 0x08000000.
    if (Index == 0) return detail.Level == 1 ? 0x18000020 : 0x10000020;
    if (Index != 1) return rptstyle::Text;
    uint32_t style = rptstyle::Money;
    switch (detail.AmountType) {
    case 1: style = rptstyle::Number; break;
    case 2: style = 0x40001000; break;
    case 3: style = rptstyle::Text; break;
    default: break;
    }
    // The link bit is added on top of the chosen style, so even a blank type 3 cell becomes a link
    // when the row has a function.
    return detail.ViewElementFunc ? style | rptstyle::Link : style;
}

// Runs the row's function on each request, so the target is made only when it is asked for.
Variant TThreeColRowValueElement::RichValue(int Index) {
    if (Index != 1 || !detail.ViewElementFunc) return QString();
    const Ref<IInterface> target = detail.ViewElementFunc();
    return target ? Variant(target) : Variant();
}

// Copies the builder's texts into a new row and leaves the builder unchanged, so it can make
// further rows. AmountType is not set here.
Ref<IInterface> TThreeColRowBuilder::Build(int Level, TViewElementFunc ViewFunc, Currency Amount) const {
    const Ref<TThreeColRowValueElement> row = MakeRef<TThreeColRowValueElement>();
    row->detail.Level = Level;
    row->detail.CatalogName = CatalogName;
    row->detail.Comments = Comments;
    row->detail.Amount = Amount;
    row->detail.ViewElementFunc = std::move(ViewFunc);
    return Ref<IInterface>(static_cast<IRichListItem*>(row.get()));
}

Ref<IInterface> TThreeColRowBuilder::Build_Row(Currency Amount) const {
    return Build(0, {}, Amount);
}

Ref<IInterface> TThreeColRowBuilder::Build_RowWithView(TViewElementFunc ViewFunc, Currency Amount) const {
    return Build(0, std::move(ViewFunc), Amount);
}

Ref<IInterface> TThreeColRowBuilder::Build_SubRow(Currency Amount) const {
    return Build(1, {}, Amount);
}

Ref<IInterface> TThreeColRowBuilder::Build_SubRowWithView(TViewElementFunc ViewFunc, Currency Amount) const {
    return Build(1, std::move(ViewFunc), Amount);
}

Ref<IInterface> TThreeColRowBuilder::Build_TextRow(Ref<IInterface> ViewElement, Currency Amount) const {
    // An eager target that could not be made gives no link.
    if (!ViewElement) return Build(0, {}, Amount);
    // The function holds the ready target, keeping it alive, and returns that same object on every
    // call.
    return Build(0, [ViewElement = std::move(ViewElement)] { return ViewElement; }, Amount);
}

} // namespace kv
