// Display text of filter conditions and the paper table.
#include "core/uTypedef.h"

#include "core/SysUtils.h"

namespace kv {

// Puts filter conditions into words for the user and looks up paper sizes and print layers in
// fixed tables. PaperType() casts a row's position in this table to TPaperType, so the rows must
// keep the enum's order. Sizes are whole millimetres times ten because PaperType() compares them
// exactly with WidthMM * 10 and HeightMM * 10; a half A4 entered as 1485 could not match there,
// 1480 does.
const std::array<TPaperSizeInfo, 9> PaperSizeInfos = {{
    {9, u"A4", 2100, 2970},
    {256, u"A4对折", 2100, 1480},
    {256, u"A4三折", 2100, 990},
    {8, u"A3", 2970, 4200},
    {256, u"A3对折", 2970, 2100},
    {256, u"A3三折", 2970, 1400},
    {12, u"B4", 2500, 3540},
    {13, u"B5", 1820, 2570},
    {256, u"自定义", 0, 0},
}};

QString TCellsetFilterData::Text() const {
    // The two range cases below ignore this operand and read range or RangeValue instead, again
    // chosen by BySyntax.
    const QString operand = BySyntax ? FilterStr : FilterValue.ToString();
    switch (Op) {
    case FilterOP_Equal:
        return Format(u"=%s", {operand});
    case FilterOP_Greate:
        return Format(u">%s", {operand});
    case FilterOP_Less:
        return Format(u"<%s", {operand});
    case FilterOP_GreateEqual:
        return Format(u">=%s", {operand});
    case FilterOP_LessEqual:
        return Format(u"<=%s", {operand});
    case FilterOP_NotEqual:
        return Format(u"<>%s", {operand});
    case FilterOp_Like:
        return Format(u"like %s ", {operand});
    case FilterOp_UnLike:
        return Format(u"unlike %s", {operand});
    case FilterOP_In:
        return Format(u"in %s", {operand});
    case FilterOP_notIn:
        return Format(u"not in %s", {operand});
    case FilterOP_InLike:
        return Format(u"inlike %s", {operand});
    case FilterOp_UnInLike:
        return Format(u"UnInLike %s", {operand});
    case FilterOP_BetweenAnd:
        if (BySyntax) return Format(u" %s 至 %s", {range.From, range.Too});
        return Format(u"%s 至 %s", {RangeValue.From.ToString(), RangeValue.Too.ToString()});
    case FilterOP_NotBetweenAnd:
        if (BySyntax) return Format(u"排除 %s 至 %s", {range.From, range.Too});
        return Format(u"排除 %s 至 %s", {RangeValue.From.ToString(), RangeValue.Too.ToString()});
    }
    // Reached only when Op holds a number outside the enum.
    return {};
}

void TPrintPaperInfo::Init() {
    WidthMM = 210;
    HeightMM = 297;
    Orientation = poPortrait;
    MarginMM = QMargins(15, 15, 15, 15);
}

// Orientation plays no part: 297 x 210 mm becomes 2970 x 2100 and answers pA3Div2, not a turned
// A4.
TPaperType TPrintPaperInfo::PaperType() const {
    TPaperType result = pCustom;
    for (size_t i = 0; i < PaperSizeInfos.size(); ++i)
        if (PaperSizeInfos[i].LowmWidth == WidthMM * 10 && PaperSizeInfos[i].LowmHeight == HeightMM * 10)
            result = TPaperType(i);
    return result;
}

// Tenths times ten are hundredths, so 21000 x 29700 answers 9, while 21001 x 29700 answers 256.
int PaperCodeBySize(int32_t Width001MM, int32_t Height001MM) {
    for (const TPaperSizeInfo& paper : PaperSizeInfos)
        if (paper.LowmWidth * 10 == Width001MM && paper.LowmHeight * 10 == Height001MM) return paper.ID;
    return 256;
}

namespace {

struct TLayerSize {
    int FontSize;
    double LineFactor;
};
constexpr TLayerSize LayerSizes[] = {{13, 1.3}, {12, 1.3}, {11, 1.25}, {10, 1.2}, {9, 1.1}};

// Index 4 answers {9, 1.1}; -1 or 5 falls back to entry 2, which is also the default LayerIndex.
TLayerSize LayerSizeOf(int Index) {
    return Index >= 0 && Index < int(std::size(LayerSizes)) ? LayerSizes[Index] : LayerSizes[2];
}

} // namespace

int TPrintLayer::Cellset::FontSize() const {
    return LayerSizeOf(LayerIndex).FontSize;
}

double TPrintLayer::Cellset::RowHeightFactor() const {
    return LayerSizeOf(LayerIndex).LineFactor;
}

} // namespace kv
