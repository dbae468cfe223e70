// The stock distribution of a ware.
#include "basedata/B.Ware.Distribution.h"

#include "accountbook/Kv.Power.h"
#include "accountbook/Velm.Navbar.Maker.h"
#include "core/SysUtils.h"
#include "core/velm.ECS.h"
#include "product/Kv.Func.h"

namespace kv {

namespace {

// Shows how a ware's stock is spread over the store rooms of the book, as a table with one row per
// room and as a short text. ReadList makes the rows and hands each the ware and its room. A row
// asks the ware for a figure when a column first needs it and keeps the answer, so number, cost
// total and text share one stock query. Captions and visibility come from one table, while Values,
// ColumnStyle and RichValue switch on the same column indices.
struct TDistributionColumn {
    const char16_t* Caption;
    bool Shown;
};

// The position is the column index: "库存数量" is 9, "往来明细" 15 and the three history columns 16 to 18.
// An entry inserted in between shifts the later ones, so the switches and ColumnCount (19) must
// follow.
constexpr TDistributionColumn DistributionColumns[] = {
    {u"配件编号", true},  {u"工厂编号", false},  {u"名称", true},       {u"规格型号", false}, {u"产地", false},
    {u"车型", false},     {u"配件路径", false},  {u"库房名称", true},   {u"配件仓位", false}, {u"库存数量", true},
    {u"单位", false},     {u"库存成本", false},  {u"成本合计", false},  {u"库存评价", true},  {u"最佳库存", false},
    {u"往来明细", true},  {u"历史库存1", false}, {u"历史库存2", false}, {u"历史库存3", false}};
constexpr int DistributionColumnCount = int(std::size(DistributionColumns));
// The style of columns 11 and 12 for a user who may not see costs; Values gives an empty string
// there in the same case.
constexpr uint32_t MaskedStyle = 0x2040000;

// The colour bit of a stock evaluation: red for the extremes, pink for the warnings.
uint32_t StatusColour(int Status) {
    switch (Status) {
    case wssHigh:
    case wssLow:
    case wssSlow: return 0x800000;
    case wssVeryHigh:
    case wssVeryLow:
    case wssDead: return 0x100000;
    default: return 0;
    }
}

} // namespace

// ---- TWareDistributionElement

QString TWareDistributionElement::Columns(int Index) {
    return Index >= 0 && Index < DistributionColumnCount ? QString::fromUtf16(DistributionColumns[Index].Caption)
                                                         : QString();
}

int TWareDistributionElement::ColumnsPriority(int Index) {
    // A hidden column and an index out of range both give -1. By the table, columns 0, 2, 7, 9, 13
    // and 15 give 0.
    return Index >= 0 && Index < DistributionColumnCount && DistributionColumns[Index].Shown ? 0 : -1;
}

bool TWareDistributionElement::CostShown() {
    // Asked on each call and not kept by the row, so value and style follow the right as it stands
    // at that moment.
    return KvPowerOf(Get_AccountBook().get()).CanViewTransferPrice();
}

Currency TWareDistributionElement::StoreNumber() {
    // The optional tells "not asked yet" from "asked, and zero", so an empty room is not queried
    // again. The figure stays for the life of the row; MovePrice and StockStatus work the same
    // way.
    if (!FStoreNumber) FStoreNumber = FWareElement->Query_StoreNumber(FStoreRoomElement->IID());
    return *FStoreNumber;
}

Currency TWareDistributionElement::MovePrice() {
    if (!FMovePrice) FMovePrice = FWareElement->Query_MoveInperPrice();
    return *FMovePrice;
}

int TWareDistributionElement::StockStatus() {
    if (!FStockStatus) FStockStatus = FWareElement->Query_StockStatus(FStoreRoomElement->IID());
    return *FStockStatus;
}

Currency TWareDistributionElement::PeriodStock(int Which) {
    // A separate flag is needed because null is a valid result for a period; testing the
    // references would repeat the lookup for a book with few periods.
    if (!FPeriodsRead) {
        FPeriodsRead = true;
        const Ref<IKvAccountBookElement> book = Supports<IKvAccountBookElement>(Get_AccountBook());
        FPeriods[0] = book ? book->Get_CurrentPeriodElement() : nullptr;
        // Each period is reached through the one before it, so the first missing one leaves the
        // rest null. With a single period only FPeriods[0] is set.
        for (int i = 1; i < 3; ++i)
            FPeriods[i] = FPeriods[i - 1] ? FPeriods[i - 1]->Get_PriorPeriod() : nullptr;
    }
    // Which must be 0 to 2. A missing period gives a default Currency without asking the ware, and
    // that is kept as well.
    if (!FPeriodStock[Which])
        FPeriodStock[Which] = FPeriods[Which] ? FWareElement->Query_periodStoreNumber(FPeriods[Which]->IID(),
                                                                                      FStoreRoomElement->IID())
                                              : Currency();
    return *FPeriodStock[Which];
}

Variant TWareDistributionElement::Values(int Index) {
    IWareElement* ware = FWareElement.get();
    // The first seven columns describe the ware itself and read the same in every row; the room
    // matters only from column 7 on.
    if (Index >= 0 && Index < 7) return WarePageText(ware, Index);
    switch (Index) {
    case 7: return FStoreRoomElement->Caption();
    case 8: return ware->Get_StockPostion(FStoreRoomElement->IID());
    case 9: return Variant(StoreNumber());
    case 10: return ware->Get_unitName();
    case 11: return CostShown() ? Variant(MovePrice()) : Variant(QString());
    // Multiplied from the two kept figures: a stock of 4 at a price of 2.5 gives 10. Without the
    // right to see costs neither figure is asked for here.
    case 12: return CostShown() ? Variant(StoreNumber() * MovePrice()) : Variant(QString());
    case 13: return WareStockStatusText(StockStatus());
    case 14:
        if (!FPerfectNumber) FPerfectNumber = ware->Query_PerfectStoreNumber(FStoreRoomElement->IID());
        return Variant(*FPerfectNumber);
    case 15: return u"往来明细..."_qs;
    case 16:
    case 17:
    // The index less 16 picks the period: 16 is the current one, 17 the one before, 18 the one
    // before that.
    case 18: return Variant(PeriodStock(Index - 16));
    default: return QString();
    }
}

uint32_t TWareDistributionElement::ColumnStyle(int Index) {
    switch (Index) {
    case 9: return 0x44000000;
    case 11: return CostShown() ? ecsCurrency : MaskedStyle;
    case 12: return CostShown() ? 0x24000000 : MaskedStyle;
    // The colour needs the evaluation, so asking for the style alone can already run that query;
    // the text in Values then uses the kept result.
    case 13: return ecsText | StatusColour(StockStatus());
    case 14:
    case 16:
    case 17:
    case 18: return ecsNumber;
    // The link shows only while somebody makes its target.
    case 15: return WarePageMakers().InOutDetailByRoom ? ecsText | ecsHref : ecsText;
    default: return ecsText;
    }
}

Variant TWareDistributionElement::RichValue(int Index) {
    if (Index == 15) {
        const auto& maker = WarePageMakers().InOutDetailByRoom;
        // The page is made anew on each call. An unfilled maker and a maker that answers null both
        // end in an empty Variant.
        const Ref<IInterface> page = maker ? maker(FWareElement.get(), FStoreRoomElement.get()) : nullptr;
        return page ? Variant(page) : Variant();
    }
    return Columns(Index);
}

HRESULT TWareDistributionElement::TextValue(IProgressTaskCallback*, QString& Text) {
    const Currency stock = StoreNumber();
    // A room without stock gives an empty text, which the collection's TextValue relies on to drop
    // it. Otherwise the room's caption is cut to four characters: "中心仓库一号" begins the text as
    // "中心仓库".
    Text = stock.IsZero() ? QString()
                          : Format(u"%s=%2s", {FStoreRoomElement->Caption().left(4),
                                               FormatECSValue(ColumnStyle(9), Variant(stock))});
    return S_OK;
}

// ---- TWareDistributionCollection

QString TWareDistributionCollection::Caption() {
    return FWareElement ? Format(u"%s库存分布", {FWareElement->Caption()}) : u"库存分布"_qs;
}

HRESULT TWareDistributionCollection::ReadList(IInterfaceList* List, IProgressTaskCallback*) {
    Ref<IInterfaceList> rooms;
    TKvFunc{Get_AccountBook()}.GetStoreRoomList(rooms);
    // The room list and the ware are tested in the loop condition, so if either is missing the
    // list stays empty and the answer is still S_OK.
    for (int i = 0; rooms && FWareElement && i < rooms->Count(); ++i) {
        const Ref<TWareDistributionElement> row = MakeRef<TWareDistributionElement>();
        row->Set_AccountBook(Get_AccountBook().get());
        // Ware and room are set before the row is handed out, because its figure methods use both
        // without a test.
        row->FWareElement = FWareElement;
        row->FStoreRoomElement = Supports<IStoreRoomElement>(rooms->Get(i));
        List->Add(Ref<IInterface>(static_cast<IRichListItem*>(row.get())));
    }
    return S_OK;
}

HRESULT TWareDistributionCollection::TextValue(IProgressTaskCallback* Callback, QString& Text) {
    QStringList lines = RowTexts(Callback);
    // Removes the empty texts of rooms without stock, which would otherwise leave blank lines. Of
    // three rooms with one empty, two lines remain; when nothing remains the fixed text stands in.
    lines.removeAll(QString());
    Text = lines.isEmpty() ? u"库存=0"_qs : lines.join(u"\r\n"_qs);
    return S_OK;
}

int TWareDistributionCollection::Init_NavBars(IInterfaceList* Navlinks) {
    const TKvPower power = KvPowerOf(Get_AccountBook().get());
    const TWarePageMakers& pages = WarePageMakers();
    TNavbarMaker bar;
    // The bar begins with the ware and its picture, then names this page as plain text, so the
    // reader sees where he is among the links.
    TWarePageBar links{bar, FWareElement};
    links.AddWare();
    links.AddPicture();
    bar.AddText(u"库存分布"_qs);
    links.AddPage(u"价格参考"_qs, pages.PriceGuide, power.CanViewAnyPrice());
    links.AddPage(u"往来明细"_qs, pages.InOutDetail, power.CanAdjustStock());
    links.AddPage(u"需求曲线"_qs, pages.DemandCurve, power.CanStockOp5or4());
    return bar.BuildTo(Navlinks);
}

} // namespace kv
