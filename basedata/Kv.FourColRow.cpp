// The four-column account rows.
#include "basedata/Kv.FourColRow.h"

#include "core/velm.ECS.h"

namespace kv {

namespace {

// Supplies the captions, values, styles and drill-down target of a four-column account row, and
// builds such rows. The builder copies its fields into a new row with level 1 for a heading or 0
// for a line; the row then answers per column index from its Detail.
constexpr const char16_t* FourColCaptions[] = {u"       类别           ", u"       数量         ",
                                               u"       单价         ", u"       金额合计         "};
constexpr uint32_t Bold = 0x8000000;

} // namespace

QString TFourColRowFuncElement::Columns(int Index) {
    return Index >= 0 && Index < 4 ? QString::fromUtf16(FourColCaptions[Index]) : QString();
}

Variant TFourColRowFuncElement::Values(int Index) {
    switch (Index) {
    case 0: return Detail.CatalogName;
    case 1: return Variant(Detail.Number);
    case 2: return Variant(Detail.Perprice);
    // The amount is worked out on each call and not stored: a quantity of 3 at a price of 2.5
    // gives 7.5.
    case 3: return Variant(Detail.Number * Detail.Perprice);
    default: return QString();
    }
}

uint32_t TFourColRowFuncElement::ColumnStyle(int Index) {
    switch (Index) {
    case 0: return ecsText | 0x20 | (Detail.Level == 1 ? Bold : 0);
    case 1: return ecsNumber;
    case 2: return Detail.bPeriodPrice ? ecsCurrency | Bold | 0x200000 : ecsCurrency;
    // The link style depends on the same function that RichValue tests, so the amount looks like a
    // link exactly when a drill-down is set.
    case 3: return Detail.ViewElementFunc ? ecsCurrency | ecsHref : ecsCurrency;
    default: return ecsText;
    }
}

Variant TFourColRowFuncElement::RichValue(int Index) {
    if (Index == 3 && Detail.ViewElementFunc) {
        // The target is fetched anew on each request; a null target gives an empty Variant, not
        // the caption.
        const Ref<IInterface> target = Detail.ViewElementFunc();
        return target ? Variant(target) : Variant();
    }
    return Columns(Index);
}

// ViewElementFunc is not filled here, so a built row has a plain amount until its maker sets one.
void TFourColRowBuilder::Fill(TFourColRowFuncElement& Row, int32_t Level) const {
    Row.Detail.Level = Level;
    Row.Detail.CatalogName = CatalogName;
    Row.Detail.Perprice = PerPrice;
    Row.Detail.bPeriodPrice = bPeriodPrice;
    Row.Detail.Number = Number;
    Row.Detail.Comments = Comments;
}

Ref<IInterface> TFourColRowBuilder::BuildHeading() const {
    const Ref<TFourColRowFuncElement> row = MakeRef<TFourColRowFuncElement>();
    Fill(*row, 1);
    return Ref<IInterface>(static_cast<IRichListItem*>(row.get()));
}

Ref<IInterface> TFourColRowBuilder::BuildLine() const {
    const Ref<TFourColRowFuncElement> row = MakeRef<TFourColRowFuncElement>();
    Fill(*row, 0);
    return Ref<IInterface>(static_cast<IRichListItem*>(row.get()));
}

} // namespace kv
