// Stock reports: the rows' columns, the lists' queries and bars, the stock catalog.
#include "reports/Rpt.Storeage.h"

#include "Core.UI/Velm.ActionEvent.h"
#include "accountbook/Kv.Authority.h"
#include "accountbook/Velm.Navbar.Maker.h"
#include "accountbook/velm.SqlMaker.h"
#include "basedata/B.StoreRoom.h"
#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/uCommFunc.h"
#include "elements/Kv.AccountBook.Slots.h"
#include "elements/Sql.DbAtomBeElement.h"
#include "reports/Kv.Rpt.Builder.h"

#include <algorithm>

namespace kv {

namespace {

using namespace rptstyle;

// Supplies the live stock reports, the stock-count, opening-stock and negative-stock lists, and
// the catalog that opens most of them. Each list's SQL names its row's own fields first; the row
// reads these by position and takes the ware's state from the cells after them, so field order,
// row reader and state offset must agree. Prices, room figures and status are asked of the ware
// when a cell needs them, and several are then kept in the row. Money columns depend on the rights
// of the logged-in user. RegisterStockReports connects the catalog and two of the lists to the
// account book and its store rooms.
const TGUID InPriceItem = TInPriceAuthorityElement::ClassIID;
const TGUID OutPriceItem = TOutPriceAuthorityElement::ClassIID;

// A text of the ware, or Null without it.
template <class W, class F> Variant TextOf(const Ref<W>& Ware, F Get) {
    return Ware ? Variant(Get(Ware.get())) : Variant::Null();
}

Variant FullPathOf(const Ref<IWareElement>& Ware) {
    // The path comes through the folder interface, so a ware that does not offer it gives Null
    // just as a missing ware does.
    const Ref<IInFolderElement> folder = Supports<IInFolderElement>(Ware);
    return folder ? Variant(folder->Get_FullPath()) : Variant::Null();
}

// The caption of a column from a table; "" past its end.
QString CaptionOf(std::initializer_list<const char16_t*> Captions, int Index) {
    if (Index < 0 || Index >= int(Captions.size())) return {};
    return QString::fromUtf16(Captions.begin()[Index]);
}

bool Shown(std::initializer_list<int> Columns, int Index) {
    return std::find(Columns.begin(), Columns.end(), Index) != Columns.end();
}

// Whether the logged-in user holds that operation of the rights item.
bool UserHasPower(ISqlAccountBookElement* Book, const TGUID& Item, int Op) {
    const Ref<IAccountElement> user = Book->Get_ActiveAccountElement();
    // Without a logged-in user no right is held, so the guarded columns stay hidden.
    return user && user->HasPower(Item, Op);
}

// The value when the right is held; Null otherwise, without asking for the value.
Variant IfRight(bool Right, const std::function<Variant()>& Value) {
    return Right ? Value() : Variant::Null();
}

// The aggregate of the analysis value Index of a stock row (quantity, cost, retail value).
QString StockValueExpression(int Index, bool SeesCost, bool SeesRetail) {
    const bool sees = Index == 0 || (Index == 1 && SeesCost) || (Index == 2 && SeesRetail);
    // An index outside 0 to 2 gives an empty text even though sees is false for it. Index 1
    // without the cost right gives "nopower", index 3 gives "".
    if (Index < 0 || Index > 2) return {};
    return sees ? u"sum"_qs : u"nopower"_qs;
}

uint32_t MoneyStyle(bool Right, bool Summed) {
    // The parameter Summed hides the style constant of the same name, which is why the constant is
    // written with its namespace.
    return Right ? (Summed ? Money | rptstyle::Summed : Money) : rptstyle::Masked;
}

// The "<" link of a report: the book's latest period, made into a target when followed.
TLinkValue PeriodLink(const Ref<ISqlAccountBookElement>& Book,
                      std::function<Ref<IInterface>(ISqlAccountBookElement*, IPeriodElement*)> Build) {
    if (!Build) return {}; // no maker of the period's list: no link
    // The period is looked up inside the lambda, so a bar that was built before a month settlement
    // still leads to the period that is the latest when the link is followed.
    return MakeLink(u"<"_qs, [Book, Build = std::move(Build)]() -> Ref<IInterface> {
        const Ref<IKvAccountBookElement> book = Supports<IKvAccountBookElement>(Book);
        const Ref<IPeriodElement> period = book ? book->Get_CurrentPeriodElement() : Ref<IPeriodElement>();
        if (!period || !Build) return {};
        return Build(Book.get(), period.get());
    });
}

QString CatalogChildHref(const TGUID& Child) {
    return Format(u"%s.folders[%s]", {KvStockCatalogIID.ToString(), Child.ToString()});
}

Ref<IStoreRoomElement> CachedRoom(ISqlAccountBookElement* Book, Ref<IStoreRoomElement>& Cache, const TGUID& IID) {
    // The cache holds one room and is checked by IID, so a changed room field leads to a new
    // lookup. A room that was not found leaves the cache empty, and the next call asks the book
    // again.
    if (Cache && Cache->IID() == IID) return Cache;
    const Ref<IKvAccountBookElement> book = Supports<IKvAccountBookElement>(Book);
    Cache = book ? book->GetStoreRoomElement(IID) : Ref<IStoreRoomElement>();
    return Cache;
}

Variant RoomCaption(const Ref<IStoreRoomElement>& Room) {
    return Room ? Variant(Room->Caption()) : Variant::Null();
}

Variant DateValue(TDateTime Value) {
    return Variant(DateOf(Value));
}

// The index is also the case number in Values and ColumnStyle and the position in
// AllRoomsRichTexts. An entry added here has to be added in all of them, and the room columns
// start behind the last one.
const std::initializer_list<const char16_t*> AllRoomsCaptions = {
    u"配件编号", u"工厂编号", u"名称", u"规格型号", u"产地", u"车型", u"配件路径", u"配件位置",
    u"单位", u"库存总量", u"库存分布", u"移动成本", u"成本合计", u"最近进价", u"合计(最近进价)",
    u"参考进价", u"合计(参考进价)", u"零售价", u"合计(零售价)", u"最后入库日", u"历史库存1",
    u"历史库存2", u"历史库存3"};
// The fixed rich texts of the all-rooms row (column 9 has none: it links).
const std::initializer_list<const char16_t*> AllRoomsRichTexts = {
    u"配件编号", u"工厂编号", u"名称", u"规格型号", u"产地", u"车型", u"配件路径", u"配件位置",
    u"单位", u"", u"库存分布", u"移动成本", u"成本合计", u"最近进价", u"合计(最近进价)",
    u"参考进价", u"合计(参考进价)", u"零售价", u"合计(零售价)", u"最后入库日", u"库存日",
    u"库存月", u"库存年"};

// RichValue returns these captions too, for columns 0 to 22. Column 23 answers there with a link
// target.
const std::initializer_list<const char16_t*> RoomCaptions = {
    u"配件编号", u"工厂编号", u"名称", u"规格型号", u"产地", u"车型", u"配件路径", u"配件位置",
    u"单位", u"存量", u"移动成本", u"成本合计", u"参考进价", u"合计(参考进价)", u"零售价",
    u"合计(零售价)", u"本月入 ", u"本月出 ", u"库房", u"仓位", u"最佳库存(估算)", u"订货量(建议)",
    u"订货金额(建议)", u"库存评价"};

// The positions matter: cells 0 to 7 go through SetStockLineField, 8 is the period, 9 its price,
// and the ware's state starts at 10. A field put in the middle moves all that follow.
const QString F10 = u"IID,VrDate,Comments,EstablishTime,WareIID,Amount,PerPrice,StoreRoomIID,VPeriodIID,PeriodPrice"_qs;
// The first eight fields of F10 in the same order, so that SetStockLineField serves both kinds of
// row. Here the ware's state starts at 8.
const QString F8 = u"IID,VrDate,Comments,EstablishTime,WareIID,Amount,PerPrice,StoreRoomIID"_qs;

// The fields of a stock line in F8's order; false for another index.
template <class D> bool SetStockLineField(D& Detail, int Index, const Variant& Value) {
    // A template because the two rows keep their fields in different structs with equal member
    // names. The false for other indexes tells the caller that the cell is still to be handled.
    switch (Index) {
    case 0: Detail.IID = Value.ToGUID(); break;
    case 1: Detail.VrDate = Value.ToDateTime(); break;
    case 2: Detail.Comments = Value.ToString(); break;
    case 3: Detail.EstablishTime = Value.ToDateTime(); break;
    case 4: Detail.WareIID = Value.ToGUID(); break;
    case 5: Detail.Number = Value.ToCurrency(); break;
    case 6: Detail.Perprice = Value.ToCurrency(); break;
    case 7: Detail.StoreRommIID = Value.ToGUID(); break;
    default: return false;
    }
    return true;
}

// The ware's texts of the stock-count and opening-stock rows' columns 2 to 7 (number, factory
// number, name, model, vehicles, path); Null without a ware and for other indexes.
Variant CountedWareText(const Ref<IWareElement>& Ware, int Index) {
    if (!Ware) return Variant::Null();
    switch (Index) {
    case 2: return Ware->Get_SerialCode();
    case 3: return Ware->Get_FactorySN();
    case 4: return Ware->Get_WareName();
    case 5: return Ware->Get_OtherDeploy();
    case 6: return Ware->Get_ApplyFor();
    case 7: return FullPathOf(Ware);
    default: return Variant::Null();
    }
}

} // namespace

// The numbering is that of columns 1 to 8 of the stock rows. Column 0 is left to the callers,
// since they differ in what they show without a ware. The negative-stock row uses only 1 to 6,
// because its own columns 7 and 8 are the room and the position.
Variant StockWareText(IWareElement* Ware, int Index) {
    if (!Ware) return Variant::Null();
    switch (Index) {
    case 1: return Ware->Get_FactorySN();
    case 2: return Ware->Get_WareName();
    case 3: return Ware->Get_OtherDeploy();
    case 4: return Ware->Get_Manufacturer_Name();
    case 5: return Ware->Get_ApplyFor();
    case 6: return FullPathOf(Ref<IWareElement>(Ware));
    case 7: return Ware->Get_Frequency();
    case 8: return Ware->Get_unitName();
    default: return Variant::Null();
    }
}

// ---- store rooms of one read

Ref<IInterfaceList> TStoreRoomsOfRead::Rooms() {
    // No value means that the rooms were not asked for yet; an empty reference inside means that
    // they were asked for and not found.
    if (List) return *List;
    // Set before the lookup, so that a failed one is remembered and not repeated for each row of
    // the read.
    List = Ref<IInterfaceList>();
    const Ref<IAllStoreRoom> all =
        Book ? Supports<IAllStoreRoom>(Book->QuerySyntaxObject(KvStoreRoomsIID.ToString())) : Ref<IAllStoreRoom>();
    if (!all) return {};
    const Ref<IInterfaceList> rooms = MakeRef<TInterfaceList>();
    // The order of the rooms taken here decides which extra column belongs to which room, in the
    // caption, the value and the style alike.
    const int count = all->Get_StoreRoomCount();
    for (int i = 0; i < count; ++i)
        rooms->Add(all->Get_StoreRoom(i));
    // Stored only when it is complete, so no caller gets a half-filled list from here.
    List = rooms;
    return rooms;
}

int TStoreRoomsOfRead::Count() {
    const Ref<IInterfaceList> rooms = Rooms();
    return rooms ? rooms->Count() : 0;
}

Ref<IStoreRoomElement> TStoreRoomsOfRead::Room(int Index) {
    const Ref<IInterfaceList> rooms = Rooms();
    // An index outside the list gives an empty reference, which the callers test before they use
    // the room.
    if (!rooms || Index < 0 || Index >= rooms->Count()) return {};
    return Supports<IStoreRoomElement>(rooms->Get(Index));
}

// ---- all-rooms row

bool TStoreWarebyAllRow::HasRight(const TGUID& Item, int Op) {
    return UserHasPower(Get_AccountBook().get(), Item, Op);
}

int TStoreWarebyAllRow::RoomColumns() {
    const int rooms = StoreRooms ? StoreRooms->Count() : 0;
    // With fewer than two rooms the total says it all, so there are no room columns. From two
    // rooms on each gets one, up to StoreRoomLimit: one room gives 0 columns, not 1.
    return rooms >= 2 ? std::min(rooms, StoreRoomLimit) : 0;
}

int TStoreWarebyAllRow::ColumnCount() {
    return FixedColumns + RoomColumns();
}

QString TStoreWarebyAllRow::Columns(int Index) {
    if (Index < FixedColumns) return CaptionOf(AllRoomsCaptions, Index);
    if (Index >= ColumnCount()) return {};
    // StoreRooms needs no test here: without it ColumnCount equals FixedColumns and the line above
    // has already returned.
    const Ref<IStoreRoomElement> room = StoreRooms->Room(Index - FixedColumns);
    return room ? room->Caption() : QString();
}

int TStoreWarebyAllRow::ColumnsPriority(int Index) {
    // The room columns lie past this set and get -1, like the fixed columns that are not named in
    // it.
    return Shown({0, 2, 3, 4, 5, 8, 9, 11, 12}, Index) ? 0 : -1;
}

QString TStoreWarebyAllRow::DistributionText() {
    if (!StoreRooms || !StoreRooms->Rooms()) return {};
    // With one room the row's own total is the answer and the ware is not asked. Only several
    // rooms need the ware's description.
    if (StoreRooms->Count() == 1) return CurrToStr(Detail.Number);
    const Ref<IWareElement> ware = WareElement();
    return ware ? ware->QueryStorckNumDesc() : QString();
}

// Which counts back from the latest period, which is entry 0. With May as the latest, 1 gives
// April's stock and 2 gives March's. The result is kept at Which - 1, so 0 is not a permitted
// argument.
Currency TStoreWarebyAllRow::PeriodStock(int Which) {
    if (!FPeriodsRead) {
        // Set before the lookup, so a book without periods is asked only once by this row.
        FPeriodsRead = true;
        if (const Ref<IKvAccountBookElement> book = KvBook()) FPeriods[0] = book->Get_CurrentPeriodElement();
        // Each period is found through the one after it. The first missing one leaves the rest of
        // the chain empty, and their stock is then zero.
        for (int i = 1; i < 3; ++i)
            if (FPeriods[i - 1]) FPeriods[i] = FPeriods[i - 1]->Get_PriorPeriod();
    }
    std::optional<Currency>& memo = FPeriodStock[Which - 1];
    if (!memo) {
        const Ref<IWareElement> ware = WareElement();
        // A missing ware or period is remembered as zero as well, so the cell does not try again
        // each time it is read.
        memo = ware && FPeriods[Which] ? ware->Query_periodStoreNumber(FPeriods[Which]->IID()) : Currency();
    }
    return *memo;
}

Variant TStoreWarebyAllRow::Values(int Index) {
    const Ref<IWareElement> ware = WareElement();
    switch (Index) {
    // The GUID stands in for the number when the ware is not found, so the line can still be told
    // from others.
    case 0: return ware ? Variant(ware->Get_SerialCode()) : Variant(Detail.WareIID.ToString());
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: return StockWareText(ware.get(), Index);
    case 9: return Detail.Number;
    case 10:
        if (!ware) return 0;
        return SmartBuff().Get_TickValue(300000, this, &TStoreWarebyAllRow::DistributionText);
    // The functions capture by reference, which works because IfRight calls them before it
    // returns. In columns 11 to 14 a missing ware gives Null, as a missing right does.
    case 11: return IfRight(HasRight(InPriceItem, 2) && ware, [&] { return Variant(Query_WareElemetInPerPrice()); });
    case 12: return IfRight(HasRight(InPriceItem, 2) && ware, [&] { return Variant(Query_WareElemetInPerPrice() * Detail.Number); });
    case 13: return IfRight(HasRight(InPriceItem, 3) && ware, [&] { return Variant(Query_WareElemetInLastPrice()); });
    case 14: return IfRight(HasRight(InPriceItem, 3) && ware, [&] { return Variant(Query_WareElemetInLastPrice() * Detail.Number); });
    case 15:
        // Columns 15 to 18 tell two cases apart: Null without the right, but 0 when the right is
        // held and the ware is missing.
        if (!HasRight(InPriceItem, 1)) return Variant::Null();
        return ware ? Variant(ware->Get_InStandPrice()) : Variant(0);
    case 16:
        if (!HasRight(InPriceItem, 1)) return Variant::Null();
        return ware ? Variant(ware->Get_InStandPrice() * Detail.Number) : Variant(0);
    case 17:
        if (!HasRight(OutPriceItem, 1)) return Variant::Null();
        return ware ? Variant(ware->Get_OutStandPrice()) : Variant(0);
    case 18:
        if (!HasRight(OutPriceItem, 1)) return Variant::Null();
        return ware ? Variant(ware->Get_OutStandPrice() * Detail.Number) : Variant(0);
    case 19:
        // Kept in the row after the first query, as column 20 does with its figure. A missing ware
        // is kept as an empty date.
        if (!FLastInTime) FLastInTime = ware ? ware->Query_LastInTime() : TDateTime();
        return *FLastInTime;
    case 20:
        if (!FForCast) FForCast = ware ? ware->Query_ForCastOutPerMonth() : Currency();
        return *FForCast;
    case 21: return PeriodStock(1);
    case 22: return PeriodStock(2);
    default: break;
    }
    // The room's place in the shared room list: column FixedColumns + 1 belongs to room 1. The
    // test below also turns away negative indexes and rooms beyond the limit.
    const int k = Index - FixedColumns;
    if (k < 0 || Index >= ColumnCount()) return {};
    if (!bGetPerStorNum[k]) {
        // Set before the query, so a missing room or ware is not tried again and the cell keeps
        // its initial value. A flag is needed because a stock of 0 is a valid answer.
        bGetPerStorNum[k] = true;
        const Ref<IStoreRoomElement> room = StoreRooms->Room(k);
        if (room && ware) PerStorNum[k] = ware->Query_StoreNumber(room->IID());
    }
    return PerStorNum[k];
}

uint32_t TStoreWarebyAllRow::ColumnStyle(int Index) {
    uint32_t style = Text;
    switch (Index) {
    case 7: case 20: case 21: case 22: style = Number; break;
    // The style depends on the slot from which RichValue builds the target of this column, so both
    // must name the same builder.
    case 9: style = LinkStyleIf(0x40008001, bool(RptBuilderSlots().Build_WareDistribution)); break;
    case 10: style = 0x10040000; break;
    case 11: style = MoneyStyle(HasRight(InPriceItem, 3), false); break;
    case 12: style = MoneyStyle(HasRight(InPriceItem, 3), true); break;
    case 13: style = MoneyStyle(HasRight(InPriceItem, 0), false); break;
    case 14: style = MoneyStyle(HasRight(InPriceItem, 0), true); break;
    case 15: style = MoneyStyle(HasRight(InPriceItem, 1), false); break;
    case 16: style = MoneyStyle(HasRight(InPriceItem, 1), true); break;
    case 17: style = MoneyStyle(HasRight(OutPriceItem, 1), false); break;
    case 18: style = MoneyStyle(HasRight(OutPriceItem, 1), true); break;
    case 19: style = rptstyle::Date; break;
    default:
        if (Index >= FixedColumns && Index < ColumnCount()) {
            const int k = Index - FixedColumns;
            if (!bGetsubStoreStyle[k]) {
                bGetsubStoreStyle[k] = true;
                // Kept for each room, so the room is looked up once per row and column. A column
                // without a room gets style 0.
                subStoreStyle[k] = StoreRooms->Room(k) ? Number : 0;
            }
            style = subStoreStyle[k];
        }
        break;
    }
    return Greyed(style);
}

// For column 9 Kind selects the answer: 1 gives the ware's stock hint, 0x8000 the target of the
// distribution report, another value nothing. The other fixed columns give their text whatever
// Kind is, and the room columns give nothing.
Variant TStoreWarebyAllRow::RichValue(int Index, uint32_t Kind) {
    if (Index == 9) {
        if (Kind == 1) {
            const Ref<IWareElement> ware = WareElement();
            return ware ? Variant(ware->QueryStorckNumListHint()) : Variant();
        }
        if (Kind == 0x8000) {
            const Ref<IWareElement> ware = WareElement();
            if (!ware) return {};
            return BuildRptTarget(RptBuilderSlots().Build_WareDistribution, Get_AccountBook().get(), ware.get());
        }
        return {};
    }
    if (Index >= 0 && Index < FixedColumns) return CaptionOf(AllRoomsRichTexts, Index);
    return {};
}

HRESULT TStoreWarebyAllRow::LoadVArry(const QList<Variant>& VArry) {
    LoadRead(VArry);
    return 0;
}

QString TStoreWarebyAllRow::Get_ValueCaption(int Index) {
    return CaptionOf({u"库存数量", u"成本", u"销价"}, Index);
}

QString TStoreWarebyAllRow::Get_ValueExpression(int Index) {
    // The cost total shows with both the moving-cost rights of its value and of its style.
    return StockValueExpression(Index, HasRight(InPriceItem, 2) && HasRight(InPriceItem, 3),
                                HasRight(OutPriceItem, 1));
}

// ---- all-rooms report

QString TRealtimeStoreWare::Href() {
    return CatalogChildHref(ClassIID);
}

QString TRealtimeStoreWare::ReadSql() {
    return WareStateReadSql(u"WareIID, Amount"_qs, u"R_WareStorageByAll"_qs);
}

// The wares that have stock rows, which are the report's rows, counted through the indexes on
// the ware of the stock rows: counting the grouped view would sum every stock row a second time.
QString TRealtimeStoreWare::CntSql() {
    // UNION drops duplicates, so a ware with both receipts and issues counts once. Receipts of A
    // and B with issues of B and C give 3; UNION ALL would give 4 and no longer match the rows of
    // the report.
    return u"SELECT Count(1) FROM (SELECT WareIID FROM RWareIn UNION SELECT WareIID FROM RWareOut);"_qs;
}

HRESULT TRealtimeStoreWare::ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) {
    // Each read starts a new room list, so a room added since the last read gets its column. It
    // must be set before the base reads, because VarArryToElement hands it to the rows. Rows of
    // the earlier read keep their own list, and with it their columns.
    FStoreRooms = std::make_shared<TStoreRoomsOfRead>();
    FStoreRooms->Book = Supports<IKvAccountBookElement>(Get_AccountBook());
    return TDbReadAbleCollection::ReadList(List, PtaskCB);
}

Ref<IInterface> TRealtimeStoreWare::VarArryToElement(const QList<Variant>& ArrList, int) {
    const Ref<TStoreWarebyAllRow> row = MakeRef<TStoreWarebyAllRow>();
    row->Set_AccountBook(Get_AccountBook().get());
    row->StoreRooms = FStoreRooms;
    row->LoadVArry(ArrList);
    return row;
}

int TRealtimeStoreWare::Init_NavBars(IInterfaceList* Navlinks) {
    TNavbarMaker m;
    const Ref<IInterfaceList> rows = GetElements();
    // Get(0) needs a row, so an empty list leaves out this part of the bar.
    if (rows->Count() > 0) m.Add(Get_AccountBook().get(), this, rows->Get(0).get());
    m.AddLink(PeriodLink(Get_AccountBook(), RptBuilderSlots().Build_AllPeriodStoreWare));
    m.AddText(u"实时明细"_qs);
    return m.BuildTo(Navlinks);
}

// ---- store-room row

TGUID TStoreWarebyStoreRoomRow::RoomIID() {
    // A row without a room passes GUID_NULL to the ware's queries.
    return StoreRoomElement ? StoreRoomElement->IID() : GUID_NULL;
}

Currency TStoreWarebyStoreRoomRow::BestStock() {
    // Columns 20, 21 and 22 all need this figure, so the ware is asked once and the answer is kept
    // in the row.
    if (!FBestStock) {
        const Ref<IWareElement> ware = WareElement();
        FBestStock = ware ? ware->Query_PerfectStoreNumber(RoomIID()) : Currency();
    }
    return *FBestStock;
}

int TStoreWarebyStoreRoomRow::Status() {
    if (!FStatus) {
        const Ref<IWareElement> ware = WareElement();
        // The -1 stands for a missing ware. It lies outside the known codes, so StatusText turns
        // it into "未知".
        FStatus = ware ? ware->Query_StockStatus(RoomIID()) : -1;
    }
    return *FStatus;
}

double TStoreWarebyStoreRoomRow::OrderQuantity() {
    const Currency q = BestStock() - Detail.Number;
    // A surplus gives 0 and not a negative order. A best stock of 10 with 4 in hand gives 6, with
    // 12 in hand 0, and with a stock of -2 it gives 12. At a moving cost of 2.5 the order of 6
    // makes 15 in column 22.
    return q > Currency() ? q.ToDouble() : 0.0;
}

QString TStoreWarebyStoreRoomRow::StatusText(int Status) {
    static const char16_t* const texts[] = {u"库存正常", u"库存良好", u"库存偏高", u"库存极高", u"库存偏低",
                                            u"库存极低", u"新品",     u"滞销",     u"呆货"};
    // The status code is the index into the texts, so their order is fixed by the codes that
    // Query_StockStatus returns.
    return Status >= 0 && Status <= 8 ? QString::fromUtf16(texts[Status]) : u"未知"_qs;
}

uint32_t TStoreWarebyStoreRoomRow::StatusStyle(int Status) {
    // The codes are the indexes of StatusText. High, low and slow-moving stock share one style,
    // very high, very low and dead stock the other. Link is part of each result, because the
    // column leads to a report.
    switch (Status) {
    case 2: case 4: case 7: return 0x10800000 | Link;
    case 3: case 5: case 8: return 0x10100000 | Link;
    default: return Text | Link;
    }
}

QString TStoreWarebyStoreRoomRow::Columns(int Index) {
    return CaptionOf(RoomCaptions, Index);
}

int TStoreWarebyStoreRoomRow::ColumnsPriority(int Index) {
    return Shown({0, 2, 3, 8, 9, 10, 11, 19, 23}, Index) ? 0 : -1;
}

Variant TStoreWarebyStoreRoomRow::Values(int Index) {
    const Ref<IWareElement> ware = WareElement();
    ISqlAccountBookElement* book = Get_AccountBook().get();
    switch (Index) {
    case 0: return TextOf(ware, [](IWareElement* w) { return w->Get_SerialCode(); });
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: return StockWareText(ware.get(), Index);
    case 9: return Detail.Number;
    case 10: return IfRight(ware && UserHasPower(book, InPriceItem, 2), [&] { return Variant(Query_WareElemetInPerPrice()); });
    case 11: return IfRight(ware && UserHasPower(book, InPriceItem, 2), [&] { return Variant(Query_WareElemetInPerPrice() * Detail.Number); });
    case 12: return IfRight(ware && UserHasPower(book, InPriceItem, 1), [&] { return Variant(ware->Get_InStandPrice()); });
    case 13:
        return IfRight(ware && UserHasPower(book, InPriceItem, 1),
                      [&] { return Variant(ware->Get_InStandPrice() * Detail.Number); });
    case 14: return IfRight(ware && UserHasPower(book, OutPriceItem, 1), [&] { return Variant(ware->Get_OutStandPrice()); });
    case 15:
        return IfRight(ware && UserHasPower(book, OutPriceItem, 1),
                      [&] { return Variant(ware->Get_OutStandPrice() * Detail.Number); });
    case 16:
        if (!ware) return Variant::Null();
        // A separate flag marks the figure as read, since 0 is a valid quantity. It is set after
        // the query, so a query that raises is tried again the next time.
        if (!ext.MonthInLoaded) {
            const Ref<IVelmAccountBookElement> velm = Supports<IVelmAccountBookElement>(Get_AccountBook());
            // The month is that of the book's operation date, and the clock's only when the book
            // does not offer one. With an operation date in March the column shows March even if
            // the clock is already in April.
            ext.MonthIn = ware->Query_InWareNum(MonthBetweenAndOf(velm ? velm->Get_OpDate() : Now()), RoomIID());
            ext.MonthInLoaded = true;
        }
        return ext.MonthIn;
    case 17:
        if (!ware) return Variant::Null();
        if (!ext.MonthOutLoaded) {
            const Ref<IVelmAccountBookElement> velm = Supports<IVelmAccountBookElement>(Get_AccountBook());
            // Takes the month in the same way as column 16, so that the two columns can be set
            // against each other.
            ext.MonthOut = ware->Query_OutWareNum(MonthBetweenAndOf(velm ? velm->Get_OpDate() : Now()), RoomIID());
            ext.MonthOutLoaded = true;
        }
        return ext.MonthOut;
    case 18: return RoomCaption(StoreRoomElement);
    // The position belongs to a ware in a room, so both must be there.
    case 19: return StoreRoomElement && ware ? Variant(ware->Get_StockPostion(RoomIID())) : Variant::Null();
    case 20: return ware ? Variant(BestStock()) : Variant::Null();
    case 21: return ware ? Variant(OrderQuantity()) : Variant::Null();
    case 22: // the suggested quantity times the moving cost: masked as the cost is
        return IfRight(ware && UserHasPower(book, InPriceItem, 2),
                      [&] { return Variant(Currency::FromDouble(OrderQuantity()) * Query_WareElemetInPerPrice()); });
    case 23: return ware ? Variant(StatusText(Status())) : Variant::Null();
    default: return Variant::Null();
    }
}

uint32_t TStoreWarebyStoreRoomRow::ColumnStyle(int Index) {
    ISqlAccountBookElement* book = Get_AccountBook().get();
    uint32_t style = Text;
    switch (Index) {
    case 7: case 16: case 17: case 20: case 21: style = Number; break;
    case 9: style = 0x44000000; break;
    // Columns 10 to 15 and 22 test the same rights as Values does, so a masked style goes with a
    // Null value. Change a right in both methods or in neither.
    case 10: style = MoneyStyle(UserHasPower(book, InPriceItem, 2), false); break;
    case 11: style = MoneyStyle(UserHasPower(book, InPriceItem, 2), true); break;
    case 12: style = MoneyStyle(UserHasPower(book, InPriceItem, 1), false); break;
    case 13: style = MoneyStyle(UserHasPower(book, InPriceItem, 1), true); break;
    case 14: style = MoneyStyle(UserHasPower(book, OutPriceItem, 1), false); break;
    case 15: style = MoneyStyle(UserHasPower(book, OutPriceItem, 1), true); break;
    case 22: style = MoneyStyle(UserHasPower(book, InPriceItem, 2), true); break;
    case 23:
        // Without a ware there is nothing to open, so the cell stays plain text. Status keeps its
        // answer, so the style and the value of this column share one query.
        style = WareElement() ? LinkStyleIf(StatusStyle(Status()), bool(RptBuilderSlots().Build_WareCAByStoreRoom)) : Text;
        break;
    default: break;
    }
    return Greyed(style);
}

Variant TStoreWarebyStoreRoomRow::RichValue(int Index) {
    if (Index == 23) {
        const Ref<IWareElement> ware = WareElement();
        // The target needs the ware as well as the room, so a row without a ware has no target, in
        // line with its plain style.
        if (!ware) return {};
        return BuildRptTarget(RptBuilderSlots().Build_WareCAByStoreRoom, Get_AccountBook().get(),
                              StoreRoomElement.get(), ware.get());
    }
    if (Index >= 0 && Index < 23) return Columns(Index);
    return {};
}

QString TStoreWarebyStoreRoomRow::Get_ValueCaption(int Index) {
    return CaptionOf({u"库存数量", u"成本", u"销价"}, Index);
}

QString TStoreWarebyStoreRoomRow::Get_ValueExpression(int Index) {
    ISqlAccountBookElement* book = Get_AccountBook().get();
    return StockValueExpression(Index, UserHasPower(book, InPriceItem, 2), UserHasPower(book, OutPriceItem, 1));
}

// ---- store-room report

TRealTimeStoreRoomStoreWare::TRealTimeStoreRoomStoreWare(Ref<IStoreRoomElement> StoreRoom)
    : FStoreRoomElement(std::move(StoreRoom)) {
    // The reports of all rooms carry the same IID. What tells them apart is the path from Href,
    // which begins with the room's own.
    SetUniqueIID(ClassIID);
}

QString TRealTimeStoreRoomStoreWare::Caption() {
    return FStoreRoomElement ? Format(u"%0:s 配件库存", {FStoreRoomElement->Caption()}) : u"配件库存"_qs;
}

QString TRealTimeStoreRoomStoreWare::Href() {
    const Ref<IHrefElement> room = Supports<IHrefElement>(FStoreRoomElement);
    return room ? Format(u"%s.%s", {room->Href(), u"storage"_qs}) : QString();
}

QString TRealTimeStoreRoomStoreWare::RoomSql() {
    // Both statements take their room from here, so neither can be built for a list without one.
    if (!FStoreRoomElement) throw Exception(u"配件库存: 未指定库房"_qs);
    return Get_SqlDataConn()->Get_SqlMaker()->GUIDToSql(FStoreRoomElement->IID());
}

QString TRealTimeStoreRoomStoreWare::ReadSql() {
    return WareStateReadSql(u"WareIID, Amount"_qs, u"R_WareStorageByStoreRoom"_qs,
                            Format(u"where s.StoreRoomIID=%0:s", {RoomSql()}));
}

// Counted through the stock rows, as the all-rooms report counts.
QString TRealTimeStoreRoomStoreWare::CntSql() {
    // The room must limit both halves of the union. If one half lacked it, wares that moved only
    // in other rooms would be counted too. The placeholder %0:s takes the same argument in both
    // places.
    const QString room = TVelmSqlMaker::WhereSql(u"StoreRoomIID"_qs, RoomSql());
    return Format(u"SELECT Count(1) FROM (SELECT WareIID FROM RWareIn Where %0:s UNION SELECT WareIID FROM RWareOut "
                  u"Where %0:s);",
                  {room});
}

Ref<IInterface> TRealTimeStoreRoomStoreWare::VarArryToElement(const QList<Variant>& ArrList, int) {
    const Ref<TStoreWarebyStoreRoomRow> row = MakeRef<TStoreWarebyStoreRoomRow>();
    row->Set_AccountBook(Get_AccountBook().get());
    row->LoadRead(ArrList);
    row->StoreRoomElement = FStoreRoomElement;
    return row;
}

void AddStoreRoomBarHead(TNavbarMaker& Maker, const Ref<IStoreRoomElement>& Room, TDbReadAbleCollection* List) {
    // The room's link comes first and is left out without a room. The one-room period list begins
    // its bar through this method as well, so a change here shows in both.
    if (Room) {
        TLinkValue room;
        room.FLable = Room->Caption();
        room.Assign(Ref<IInterface>(Room));
        Maker.AddLink(room);
    }
    const Ref<IInterfaceList> rows = List->GetElements();
    if (rows->Count() > 0) Maker.Add(List->Get_AccountBook().get(), List, rows->Get(0).get());
}

int TRealTimeStoreRoomStoreWare::Init_NavBars(IInterfaceList* Navlinks) {
    TNavbarMaker m;
    AddStoreRoomBarHead(m, FStoreRoomElement, this);
    const Ref<IKvAccountBookElement> book = Supports<IKvAccountBookElement>(Get_AccountBook());
    // PeriodLink looks for the period again when it is followed. The test here keeps a "<" that
    // leads nowhere out of the bar of a book that has no period yet.
    if (FStoreRoomElement && book && book->Get_CurrentPeriodElement()) {
        const Ref<IStoreRoomElement> room = FStoreRoomElement;
        // A reference here, but the lambda below captures a copy of the function, so the link
        // keeps working with the builder that was set when the bar was made.
        const auto& slot = RptBuilderSlots().Build_StoreRoomPeriodStoreWare;
        if (slot)
            m.AddLink(PeriodLink(Get_AccountBook(), [room, slot](ISqlAccountBookElement* Book, IPeriodElement* Period) {
                return slot(Book, Period, room.get());
            }));
    }
    m.AddText(u"实时库存"_qs);
    return m.BuildTo(Navlinks);
}

// ---- stock-count rows

void TInventoryWareRow::Set_Value(int Index, const Variant& Value) {
    // A Null cell leaves the field at its initial value. Cells 0 to 7 are finished here, so only
    // later ones reach the two tests below.
    if (Value.IsNull() || SetStockLineField(Detail, Index, Value)) return;
    if (Index == 8) Detail.PeriodIID = Value.ToGUID();
    if (Index == 9) Detail.PeriodPrice = Value.ToCurrency();
}

Ref<IStoreRoomElement> TInventoryWareRow::StoreRoom() {
    return CachedRoom(Get_AccountBook().get(), FStoreRoom, Detail.StoreRommIID);
}

Ref<IPeriodElement> TInventoryWareRow::Period() {
    // A line without a period is answered at once and the book is not asked.
    if (Detail.PeriodIID == GUID_NULL) return {};
    // The kept period counts only while its IID still matches the line's.
    if (FPeriod && FPeriod->IID() == Detail.PeriodIID) return FPeriod;
    const Ref<IKvAccountBookElement> book = KvBook();
    FPeriod = book ? book->GetPeriodElement(Detail.PeriodIID) : Ref<IPeriodElement>();
    return FPeriod;
}

QString TInventoryWareRow::Columns(int Index) {
    const QString caption = CaptionOf({u"单据类型", u"库房", u"配件编号", u"工厂编码", u"配件名称", u"规格型号",
                                       u"车型", u"配件路径", u"数量", u"单价", u"暂估单价", u"当期成本", u"金额",
                                       u"日期", u"建立日期", u"账期", u"备注"},
                                      Index);
    return caption.isEmpty() ? u"未知"_qs : caption;
}

int TInventoryWareRow::ColumnsPriority(int Index) {
    return Shown({0, 1, 2, 4, 5, 8, 9, 12, 13, 15, 16}, Index) ? 0 : -1;
}

uint32_t TInventoryWareRow::ColumnStyle(int Index) {
    if (Index == 8) return Number;
    if (Index >= 9 && Index <= 12) return Money;
    return Text;
}

Variant TInventoryWareRow::Values(int Index) {
    const Ref<IWareElement> ware = WareElement();
    switch (Index) {
    // The sign of the quantity makes the type: 3 is a surplus, -3 a shortage.
    case 0: return Detail.Number > Currency() ? u"盘盈"_qs : u"盘亏"_qs;
    case 1: return RoomCaption(StoreRoom());
    case 2: case 3: case 4: case 5: case 6: case 7: return CountedWareText(ware, Index);
    case 8: return Detail.Number;
    // Columns 9 and 11 both show UnitPrice, while column 10 shows the price stored with the line.
    case 9: return UnitPrice();
    case 10: return Detail.Perprice;
    case 11: return UnitPrice();
    case 12: return Amount();
    case 13: return DateValue(Detail.VrDate);
    case 14: return DateValue(Detail.EstablishTime);
    case 15: {
        const Ref<IPeriodElement> period = Period();
        return period ? Variant(period->Get_YMCaption()) : Variant::Null();
    }
    case 16: return Detail.Comments;
    default: return Variant::Null();
    }
}

// ---- opening-stock rows

void TInitImportWareRow::Set_Value(int Index, const Variant& Value) {
    // The row's maker passes each cell, the ware's state included. SetStockLineField ignores what
    // lies past 7, and ReadWareState takes those cells.
    if (!Value.IsNull()) SetStockLineField(Ext, Index, Value);
}

Ref<IStoreRoomElement> TInitImportWareRow::StoreRoom() {
    return CachedRoom(Get_AccountBook().get(), FStoreRoom, Ext.StoreRommIID);
}

QString TInitImportWareRow::Columns(int Index) {
    const QString caption =
        CaptionOf({u"单据类型", u"库房", u"配件编号", u"工厂编码", u"配件名称", u"规格型号", u"车型", u"配件路径",
                   u"数量", u"单价", u"金额", u"日期", u"建立日期", u"备注"},
                  Index);
    return caption.isEmpty() ? u"未知"_qs : caption;
}

int TInitImportWareRow::ColumnsPriority(int Index) {
    return Shown({0, 1, 2, 4, 5, 8, 9, 10, 11, 13}, Index) ? 0 : -1;
}

uint32_t TInitImportWareRow::ColumnStyle(int Index) {
    if (Index == 8) return Number;
    // Without the provisional and period prices of the stock-count row there are only two money
    // columns here, the price and the amount.
    if (Index == 9 || Index == 10) return Money;
    return Text;
}

Variant TInitImportWareRow::Values(int Index) {
    const Ref<IWareElement> ware = WareElement();
    switch (Index) {
    case 0: return u"期初库存"_qs;
    case 1: return RoomCaption(StoreRoom());
    case 2: case 3: case 4: case 5: case 6: case 7: return CountedWareText(ware, Index);
    case 8: return Ext.Number;
    case 9: return Ext.Perprice;
    case 10: return GetSum();
    case 11: return DateValue(Ext.VrDate);
    case 12: return DateValue(Ext.EstablishTime);
    case 13: return Ext.Comments;
    default: return Variant::Null();
    }
}

// ---- negative-stock rows

HRESULT TNegativeWareRow::LoadVArry(const QList<Variant>& VArry) {
    for (int i = 0; i < VArry.size(); ++i) {
        // Skipped before the conversion, so the field keeps its initial value.
        if (VArry[i].IsNull()) continue;
        // The order is that of the fields in TNegativeWareCollection::ReadSql: ware, quantity,
        // room. The ware's state follows from cell 3, the number given to ReadWareState below.
        switch (i) {
        case 0: Detail.WareIID = VArry[i].ToGUID(); break;
        case 1: Detail.Amount = VArry[i].ToCurrency(); break;
        case 2: Detail.StoreRoomIID = VArry[i].ToGUID(); break;
        default: break;
        }
    }
    ReadWareState(VArry, 3);
    return 0;
}

Ref<IStoreRoomElement> TNegativeWareRow::StoreRoom() {
    return CachedRoom(Get_AccountBook().get(), FStoreRoom, Detail.StoreRoomIID);
}

QString TNegativeWareRow::Columns(int Index) {
    return CaptionOf({u"配件编号", u"工厂编号", u"名称", u"规格型号", u"产地", u"车型", u"配件路径", u"库房",
                      u"仓位", u"存量", u"单位", u"往来", u"调整数量"},
                     Index);
}

int TNegativeWareRow::ColumnsPriority(int Index) {
    return Shown({0, 2, 3, 5, 7, 9, 11, 12}, Index) ? 0 : -1;
}

uint32_t TNegativeWareRow::ColumnStyle(int Index) {
    uint32_t style = Text;
    if (Index == 9) style = Number;
    // RichValue builds the target of this column from the same slot, so the style and the target
    // must name the same builder.
    if (Index == 11) style = LinkStyleIf(0x10008000, bool(RptBuilderSlots().Build_WareCAByStoreRoom));
    if (Index == 12) style = 0x10000200;
    return Greyed(style);
}

Variant TNegativeWareRow::Values(int Index) {
    const Ref<IWareElement> ware = WareElement();
    switch (Index) {
    case 0: return TextOf(ware, [](IWareElement* w) { return w->Get_SerialCode(); });
    // The common numbering fits only as far as 6 in this row. The unit, number 8 there, stands in
    // column 10 and is asked for separately.
    case 1: case 2: case 3: case 4: case 5: case 6: return StockWareText(ware.get(), Index);
    case 7: return RoomCaption(StoreRoom());
    case 8: {
        const Ref<IStoreRoomElement> room = StoreRoom();
        return room && ware ? Variant(ware->Get_StockPostion(room->IID())) : Variant::Null();
    }
    case 9: return Detail.Amount;
    case 10: return TextOf(ware, [](IWareElement* w) { return w->Get_unitName(); });
    case 11: return u"往来"_qs;
    case 12: return u"调整数量"_qs;
    default: return Variant::Null();
    }
}

Variant TNegativeWareRow::RichValue(int Index) {
    if (Index == 11) {
        const Ref<IWareElement> ware = WareElement();
        if (!ware) return {};
        return BuildRptTarget(RptBuilderSlots().Build_WareCAByStoreRoom, Get_AccountBook().get(), StoreRoom().get(),
                              ware.get());
    }
    if (Index == 12) {
        // The event holds this reference beside the bare this pointer, so the row lives as long as
        // the event does. Without it the pointer would dangle once the list had dropped its rows.
        const Ref<IInterface> self(static_cast<IRichListItem*>(this));
        return Variant(TActBuilder::Build_ActionEvent([this, self] { return AdjustStock(); }));
    }
    return Columns(Index);
}

HRESULT TNegativeWareRow::AdjustStock() {
    const Ref<IStockWareElement> ware = Supports<IStockWareElement>(WareElement());
    // S_FALSE is a success code: nothing was adjusted, but nothing failed either.
    if (!ware) return S_FALSE;
    ware->Inventory();
    // The stock of this room is read again after the count, so column 9 shows the new quantity
    // without a new read of the list. A row that is no longer negative stays in the list until
    // that read.
    Detail.Amount = ware->Query_StoreNumber(Detail.StoreRoomIID);
    return S_OK;
}

// ---- stock-count and opening-stock lists

QString TInventoryWareCollection::Href() {
    return CatalogChildHref(ClassIID);
}

// Has to stand below F10: objects in one source file are initialised in the order of their
// definition, and this one copies the value of F10.
const QString TInventoryWareCollection::Fields = F10;

QString TInventoryWareCollection::ReadSql() {
    return WareStateReadSql(F10, u"RWareIn_ByInventory"_qs, u"order by s.EstablishTime asc"_qs);
}

Ref<IInterface> TInventoryWareCollection::NewRow(ISqlAccountBookElement* Book, const QList<Variant>& ArrList) {
    const Ref<TInventoryWareRow> row = MakeRef<TInventoryWareRow>();
    // The book comes from the caller and no member of the list is used, so the row depends only on
    // the two arguments.
    row->Set_AccountBook(Book);
    for (int i = 0; i < ArrList.size(); ++i)
        row->Set_Value(i, ArrList[i]);
    // The 10 is the number of fields in F10. The loop above also passes the cells from there on,
    // and Set_Value ignores them.
    row->ReadWareState(ArrList, 10);
    return row;
}

QString TInitImportCollection::Href() {
    return CatalogChildHref(ClassIID);
}

QString TInitImportCollection::ReadSql() {
    // The newest lines come first, while the stock counts are read with the oldest first.
    return WareStateReadSql(F8, u"RWareIn_ByInitStock"_qs, u"order by s.EstablishTime desc"_qs);
}

Ref<IInterface> TInitImportCollection::VarArryToElement(const QList<Variant>& ArrList, int) {
    const Ref<TInitImportWareRow> row = MakeRef<TInitImportWareRow>();
    row->Set_AccountBook(Get_AccountBook().get());
    for (int i = 0; i < ArrList.size(); ++i)
        row->Set_Value(i, ArrList[i]);
    // The 8 is the number of fields in F8 and must grow with it.
    row->ReadWareState(ArrList, 8);
    return row;
}

QString TNegativeWareCollection::ReadSql() {
    // Reads the stock by room, so a shortage in one room is listed even when the total is
    // positive: 5 in one room and -2 in another give a line for the second. Lines of a room stand
    // together, the largest shortage first.
    return WareStateReadSql(u"WareIID, Amount,StoreRoomIID"_qs, u"R_WareStorageByStoreRoom"_qs,
                            u"where s.Amount<0 order by s.StoreRoomIID desc,s.Amount asc"_qs);
}

// ---- the stock catalog

Variant TWareStoreManager::Data() {
    // Page and child list are two ways into the catalog, and either may come first, so both fill
    // it before they answer.
    RefreshWhenBlank();
    return TDbCatalogManager::Data();
}

Ref<IInterfaceList> TWareStoreManager::Get_Elements() {
    RefreshWhenBlank();
    return GetElements();
}

HRESULT TWareStoreManager::ReadList(IInterfaceList* List, IProgressTaskCallback*) {
    TRptBuilder builder;
    builder.AccountBook = Get_AccountBook();
    List->Add(builder.Build_RealtimeStoreWare());
    TStoreRoomsOfRead rooms{Supports<IKvAccountBookElement>(builder.AccountBook), {}};
    // With one room its report would repeat the all-rooms list, so the room reports start at two
    // rooms. Three rooms make 6 entries: the total, three rooms, the counts and the opening stock.
    // One room makes 3. A room that cannot be resolved is passed over.
    if (rooms.Count() > 1)
        for (int i = 0; i < rooms.Count(); ++i)
            if (const Ref<IStoreRoomElement> room = rooms.Room(i))
                List->Add(builder.Build_RealTimeStoreRoomStoreWare(room.get()));
    const Ref<TInventoryWareCollection> counts = MakeRef<TInventoryWareCollection>();
    // This list is made here and not by the builder, so it has to be given its account book before
    // it is added.
    counts->Set_AccountBook(builder.AccountBook.get());
    List->Add(Ref<IInterface>(counts));
    List->Add(builder.Build_InitImport());
    return 0;
}

void RegisterStockReports() {
    TKvBookKind kind;
    // The three functions registered here capture nothing and make a new object at each call, so
    // no state is shared between books or rooms.
    kind.NewManager = [](IKvAccountBookElement*) { return Ref<IInterface>(MakeRef<TWareStoreManager>()); };
    RegisterKvBookKind(KvStockCatalogIID, std::move(kind));
    // A store room's page and its path word "storage" open the room's current stock.
    StoreRoomSlots().NewRealTimeStock = [](IStoreRoomElement* Room) {
        TRptBuilder builder;
        // The slot passes only the room, so the account book for the report is taken from the room
        // itself.
        if (const Ref<IAccountBookSyntax> bound = Supports<IAccountBookSyntax>(Room))
            builder.AccountBook = bound->Get_AccountBook();
        return builder.Build_RealTimeStoreRoomStoreWare(Room);
    };
    // The catalog does not hold the negative-stock list; the account book obtains it through this
    // slot.
    KvAccountBookSlots().NewNegativeWareList = [](IKvAccountBookElement* Book) {
        const Ref<TNegativeWareCollection> list = MakeRef<TNegativeWareCollection>();
        list->Set_AccountBook(Book);
        return Ref<IInterface>(list);
    };
}

} // namespace kv
