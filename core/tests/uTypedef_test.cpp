// Shared records: paper types of page set-ups and the display text of filter conditions.
#include "core/uTypedef.h"

#include <gtest/gtest.h>

using namespace kv;

// One record serves all rows: Init gives it A4 portrait, then only the width and height are
// overwritten before PaperType is asked again. The type therefore has to come from the current
// size, not from a value kept since Init.
TEST(TPrintPaperInfo, PaperTypeFollowsTheTable) {
    TPrintPaperInfo paper;
    paper.Init();
    EXPECT_EQ(paper.PaperType(), pA4);
    EXPECT_EQ(paper.Orientation, poPortrait);
    EXPECT_EQ(paper.MarginMM, QMargins(15, 15, 15, 15));
    // Width and height are matched exactly and in this order. 297 x 210 is half an A3, not an A4
    // turned round, and a size outside the table, such as 0 x 0 or 297 x 2100, gives pCustom.
    struct Row {
        int width, height;
        TPaperType type;
    } rows[] = {{210, 148, pA4Div2}, {210, 99, pA4Div3}, {297, 420, pA3},
                {297, 210, pA3Div2}, {250, 354, pB4},    {182, 257, pB5},
                {100, 100, pCustom}, {0, 0, pCustom},    {297, 210 * 10, pCustom}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.width << "x" << row.height);
        paper.WidthMM = row.width;
        paper.HeightMM = row.height;
        EXPECT_EQ(paper.PaperType(), row.type);
    }
    // The table is indexed by the enumerator itself, so its entries must stay in the order of
    // TPaperType.
    EXPECT_EQ(QString::fromUtf16(PaperSizeInfos[pA4Div2].Name), u"A4对折"_qs);
    EXPECT_EQ(PaperSizeInfos[pB5].ID, 13);
}

// The operand has two sources, filled differently so that the text shows which one was read:
// FilterValue gives 5 without BySyntax, FilterStr gives abc with it.
TEST(TCellsetFilterData, TextByOperator) {
    TCellsetFilterData f;
    f.FilterValue = Variant(5);
    f.FilterStr = u"abc"_qs;
    struct Row {
        TFilterOpType op;
        bool bySyntax;
        const char16_t* text;
    } rows[] = {
        {FilterOP_Equal, false, u"=5"},         {FilterOP_Greate, false, u">5"},
        {FilterOP_Less, false, u"<5"},          {FilterOP_GreateEqual, false, u">=5"},
        {FilterOP_LessEqual, false, u"<=5"},    {FilterOP_NotEqual, true, u"<>abc"},
        {FilterOp_Like, true, u"like abc "},    {FilterOp_UnLike, true, u"unlike abc"},
        {FilterOP_In, true, u"in abc"},         {FilterOP_notIn, true, u"not in abc"},
        {FilterOP_InLike, true, u"inlike abc"}, {FilterOp_UnInLike, true, u"UnInLike abc"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(QString::fromUtf16(row.text).toStdString());
        f.Op = row.op;
        f.BySyntax = row.bySyntax;
        EXPECT_EQ(f.Text(), QString::fromUtf16(row.text));
    }
    // The two pairs differ for the same reason: 1 and 5 can come only from range, 2 and 6 only
    // from RangeValue.
    f.range = {u"1"_qs, u"5"_qs};
    f.RangeValue = {Variant(2), Variant(6)};
    f.Op = FilterOP_BetweenAnd;
    f.BySyntax = true;
    EXPECT_EQ(f.Text(), u" 1 至 5"_qs);
    f.BySyntax = false;
    EXPECT_EQ(f.Text(), u"2 至 6"_qs);
    f.Op = FilterOP_NotBetweenAnd;
    EXPECT_EQ(f.Text(), u"排除 2 至 6"_qs);
    f.BySyntax = true;
    EXPECT_EQ(f.Text(), u"排除 1 至 5"_qs);
}

TEST(PaperCodeBySize, StandardPapersByExactFrameElseUserDefined) {
    // Sizes are in hundredths of a millimetre, so A4 is 21000 x 29700. Half a millimetre more
    // (21050) or the sheet turned round already gives the user-defined code 256.
    const struct {
        const char* name;
        int width, height, code;
    } rows[] = {
        {"A4", 21000, 29700, 9},         {"A3", 29700, 42000, 8},        {"B4", 25000, 35400, 12},
        {"B5", 18200, 25700, 13},        {"half A4", 21000, 14800, 256}, {"210.5 x 297 mm", 21050, 29700, 256},
        {"landscape A4", 29700, 21000, 256},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PaperCodeBySize(row.width, row.height), row.code);
    }
}

TEST(TPrintLayerCellset, LayoutSizesAndFooterLines) {
    // Indexes 0 to 4 have their own sizes; 7 and -1 lie outside and get those of index 2, font 11
    // and factor 1.25.
    const struct {
        int index, font;
        double factor;
    } layouts[] = {{0, 13, 1.3}, {1, 12, 1.3}, {2, 11, 1.25}, {3, 10, 1.2}, {4, 9, 1.1}, {7, 11, 1.25}, {-1, 11, 1.25}};
    TPrintLayer::Cellset layer;
    for (const auto& row : layouts) {
        SCOPED_TRACE(row.index);
        layer.LayerIndex = row.index;
        EXPECT_EQ(layer.FontSize(), row.font);
        EXPECT_DOUBLE_EQ(layer.RowHeightFactor(), row.factor);
    }
    // The loop left LayerIndex at -1, so the 2 checked next can come only from Init, which also
    // has to switch on both footer lines.
    layer.Init();
    EXPECT_EQ(layer.LayerIndex, 2);
    EXPECT_EQ(layer.FootLineCount(), 2);
    layer.bPrintAddress = false;
    EXPECT_EQ(layer.FootLineCount(), 1) << "the advertisement line alone";
    layer.bPrintAD = false;
    EXPECT_FALSE(layer.HasFoot());
}
