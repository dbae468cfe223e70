// The rows of a three-column report: their styles, and links made anew at each click.
#include "reports/Orvane.ThreeColRow.h"

#include <gtest/gtest.h>

namespace kv::test {
namespace {

// Checks the rows a three-column report builder makes: the style flags of their columns and the
// link behind the amount. The builder holds two texts, and each Build call adds an amount, a
// function that makes a view, or a fixed target. RowOf casts the result to its concrete class so
// that tests can reach its detail, and is empty for another class.
Ref<TThreeColRowValueElement> RowOf(const Ref<IInterface>& Made) {
    return Ref<TThreeColRowValueElement>(dynamic_cast<TThreeColRowValueElement*>(Made.get()));
}

TEST(TThreeColRowValueElement, StylesFollowLevelAmountTypeAndLink) {
    TThreeColRowBuilder b{u"1.本期期末库存"_qs, u"移动加权平均"_qs};
    const Ref<TThreeColRowValueElement> plain = RowOf(b.Build_Row(Currency()));
    EXPECT_EQ(plain->Values(1).ToCurrency(), Currency());
    EXPECT_EQ(plain->ColumnStyle(1), 0x20000000u);
    EXPECT_EQ(plain->RichValue(1).ToString(), QString());
    EXPECT_EQ(plain->ColumnStyle(0), 0x10000020u);
    EXPECT_EQ(plain->Columns(3), QString());
    EXPECT_EQ(plain->Values(3).ToString(), QString());
    EXPECT_EQ(plain->ColumnStyle(3), 0x10000000u);
    EXPECT_EQ(plain->Columns(0), u"       类别           "_qs);

    const struct {
        const char* Name;
        int Type;
        uint32_t Style;
    } types[] = {{"currency", 0, 0x20008000}, {"number", 1, 0x40008000}, {"percent", 2, 0x40009000},
                 {"none", 3, 0x10008000}, {"unknown", 7, 0x20008000}};
    // A view maker adds 0x8000 to the style, even one that returns nothing: currency goes from
    // 0x20000000 to 0x20008000. The unknown type 7 is styled as currency.
    for (const auto& t : types) {
        SCOPED_TRACE(t.Name);
        const Ref<TThreeColRowValueElement> row = RowOf(b.Build_SubRowWithView([] { return Ref<IInterface>(); }, 5));
        // Set after the row is built, so the style must be worked out when it is asked for.
        row->detail.AmountType = t.Type;
        EXPECT_EQ(row->ColumnStyle(1), t.Style);
        EXPECT_EQ(row->ColumnStyle(0), 0x18000020u);
        EXPECT_EQ(row->Values(1).ToString().isEmpty(), t.Type == 3);
    }
}

TEST(TThreeColRowValueElement, LazyLinksMakeNewTargetsTextRowsAlwaysTheSame) {
    TThreeColRowBuilder b{u"       期初库存"_qs, QString()};
    int made = 0;
    const Ref<TThreeColRowValueElement> lazy = RowOf(b.Build_RowWithView(
        [&made] {
            ++made;
            return Ref<IInterface>(MakeRef<TThreeColRowValueElement>());
        },
        1));
    // Holding the first target keeps it alive, so the second cannot land on the same address and
    // look equal.
    const Ref<IInterface> first = lazy->RichValue(1).AsInterface<IInterface>();
    EXPECT_NE(first.get(), lazy->RichValue(1).AsInterface<IInterface>().get());
    // Two reads, two targets; building the row made none.
    EXPECT_EQ(made, 2);

    const Ref<IInterface> target(MakeRef<TThreeColRowValueElement>());
    const Ref<TThreeColRowValueElement> text = RowOf(b.Build_TextRow(target, 1));
    EXPECT_EQ(text->RichValue(1).AsInterface<IInterface>().get(), target.get());
    EXPECT_EQ(RowOf(b.Build_TextRow({}, 1))->ColumnStyle(1), 0x20000000u) << "no target: no link";
    // Two rows from the same builder: the same texts, their own identities.
    EXPECT_EQ(text->Values(0).ToString(), lazy->Values(0).ToString());
    EXPECT_NE(text->IID(), lazy->IID());
}

} // namespace
} // namespace kv::test
