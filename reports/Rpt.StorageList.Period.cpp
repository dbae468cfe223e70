// Period stock lists: the rows' columns, the lists' queries and bars.
#include "reports/Rpt.StorageList.Period.h"

#include "accountbook/Kv.Power.h"
#include "accountbook/Velm.Navbar.Maker.h"
#include "accountbook/velm.SqlMaker.h"
#include "core/Exception.h"
#include "core/SysUtils.h"
#include "reports/Kv.FinancePeriod.h"
#include "reports/Kv.Rpt.Builder.h"

#include <algorithm>

namespace kv {

namespace {

using namespace rptstyle;

// Gives the stock lists of one finance period, over all store rooms or in one, their rows, queries
// and bars. ReadList takes a maker from RowMaker, runs the list's SQL and stores the cells; Make
// turns a stored row into an object when it is asked for. The maker therefore carries the account
// book, the period and the room of the read. A row takes its own fields from the first cells and
// the ware's state from WareStateAt on, so the columns in ReadSql and that number must change
// together.
QString CaptionAt(std::initializer_list<const char16_t*> Captions, int Index) {
    if (Index < 0 || Index >= int(Captions.size())) return {};
    return QString::fromUtf16(Captions.begin()[Index]);
}

bool IsOneOf(std::initializer_list<int> Columns, int Index) {
    return std::find(Columns.begin(), Columns.end(), Index) != Columns.end();
}

// The period bar's "<" and ">" of a stock list; Build makes the list of a period, Now the
// current stock that follows the latest period.
void AddStockSteps(TNavbarMaker& Maker, const Ref<IPeriodElement>& Period,
                   const std::function<Ref<IInterface>(IPeriodElement*)>& Build,
                   const std::function<Ref<IInterface>()>& Now) {
    AddPeriodStep(Maker, u"<"_qs, Period ? Period->Get_PriorPeriod() : Ref<IPeriodElement>(), Build);
    Maker.AddText(Format(u"%s 库存明细", {Period ? Period->Get_YMCaption() : QString()}));
    // Only this side receives Now, because the live stock comes after a period and not before one.
    // Without a period both neighbours are empty references.
    AddPeriodStep(Maker, u">"_qs, Period ? Period->Get_NextPeriod() : Ref<IPeriodElement>(), Build, Now);
}

} // namespace

// ---- rows

void TPeriodStoreWareRow::TDetail::Read(const TSqlRow& Row, int Columns) {
    // The smaller count bounds the reading. A one-room list passes 2, so cell 2, where its ware
    // state begins, is not taken for a price and PerPrice keeps its initial value.
    const int columns = std::min(Row.ColumnCount(), Columns);
    if (columns > 0) WareIID = Row.ToGUID(0);
    if (columns > 1) Number = Row.ToCurrency(1);
    if (columns > 2) PerPrice = Row.ToCurrency(2);
}

QString TPeriodStoreWareRow::ComeFrom() {
    const Ref<IHrefElement> ware = Supports<IHrefElement>(WareElement());
    return ware ? ware->Href() : QString();
}

QString TPeriodStoreWareRow::Get_ValueCaption(int Index) {
    return CaptionAt({u"库存数量", u"成本金额"}, Index);
}

Variant TPeriodStoreWareRow::Get_Value(int Index) {
    switch (Index) {
    case 0: return Detail.Number;
    // CostAmount depends on the row's class: the all-rooms row multiplies the price it has read,
    // the one-room row asks the ware for its price of the period.
    case 1: return CostAmount();
    default: return {};
    }
}

QString TPeriodStoreWareRow::Get_ValueExpression(int Index) {
    switch (Index) {
    case 0: return u"sum"_qs;
    // SeesCost tests the period-cost right in the all-rooms row and the transfer-price right in
    // the one-room row.
    case 1: return SeesCost() ? u"sum"_qs : u"nopower"_qs;
    default: return {};
    }
}

bool TPeriodStoreWarebyStoreRoomRow::SeesCost() {
    return TKvPower{Get_AccountBook()}.CanViewTransferPrice();
}

QString TPeriodStoreWareRow::Get_KeyValue(int Index) {
    const Ref<IInFolderElement> folder = Index == 0 ? Supports<IInFolderElement>(WareElement()) : Ref<IInFolderElement>();
    return folder ? folder->Get_FolderPath() : QString();
}

Variant TPeriodStoreWareRow::WareText(int Index) {
    // The live stock rows use the same numbering 1 to 8, so the captions at these places must keep
    // the order of StockWareText.
    return StockWareText(WareElement().get(), Index);
}

QString TPeriodStoreWareRow::PeriodCaption() {
    return FFinancePeriodElement ? FFinancePeriodElement->Get_YMCaption() : QString();
}

bool TPeriodStoreWarebyAllRow::CanViewCost() {
    return TKvPower{Get_AccountBook()}.CanViewPeriodCost();
}

QString TPeriodStoreWarebyAllRow::Columns(int Index) {
    return CaptionAt({u"配件编号", u"工厂编号", u"名称", u"规格型号", u"产地", u"车型", u"配件路径", u"配件位置",
                      u"单位", u"库存总量", u"库存分布", u"当期成本", u"成本合计", u"帐期"},
                     Index);
}

int TPeriodStoreWarebyAllRow::ColumnsPriority(int Index) {
    // The numbers are positions in Columns: factory number, path, stock position and distribution.
    // A column inserted before them shifts this set, Values and ColumnStyle alike.
    return IsOneOf({1, 6, 7, 10}, Index) ? -1 : 0;
}

QString TPeriodStoreWarebyAllRow::DistributionText() {
    // With one room the total is itself the distribution. With several the row holds no figures
    // per room, so the text stays empty.
    return StoreRooms && StoreRooms->Count() == 1 ? CurrToStr(Detail.Number) : QString();
}

Variant TPeriodStoreWarebyAllRow::Values(int Index) {
    switch (Index) {
    case 0: {
        const Ref<IWareElement> ware = WareElement();
        // A row whose ware is not found shows the ware's GUID, so the line can still be
        // identified.
        return ware ? Variant(ware->Get_SerialCode()) : Variant(Detail.WareIID.ToString());
    }
    case 9: return Detail.Number;
    case 10:
        if (!WareElement()) return 0;
        return SmartBuff().Get_TickValue(300000, this, &TPeriodStoreWarebyAllRow::DistributionText);
    // Null and not zero without the right, which keeps a hidden cost apart from a real cost of 0.
    case 11: return CanViewCost() ? Variant(Detail.PerPrice) : Variant::Null();
    case 12: return CanViewCost() ? Variant(GetSum()) : Variant::Null();
    case 13: return PeriodCaption();
    default: return WareText(Index);
    }
}

uint32_t TPeriodStoreWarebyAllRow::ColumnStyle(int Index) {
    switch (Index) {
    case 7: case 9: return Number;
    case 10: return 0x10040000;
    case 11: return CanViewCost() ? Money : Masked;
    // The test is the one Values makes, so a masked style goes with a Null value. Only the total
    // carries Summed, since adding up unit prices has no meaning.
    case 12: return CanViewCost() ? Money | Summed : Masked;
    default: return Text;
    }
}

Currency TPeriodStoreWarebyStoreRoomRow::ReadPeriodPrice() {
    const Ref<IWareElement> ware = WareElement();
    // The query of a room's list brings only ware and quantity, so the price is asked of the ware
    // by the period's IID. Without a ware or a period it is zero.
    return ware && FFinancePeriodElement ? ware->Query_PeriodPrice(FFinancePeriodElement->IID()) : Currency();
}

Currency TPeriodStoreWarebyStoreRoomRow::PeriodPrice() {
    // Column 10 and CostAmount both come through here, so the price and the total rest on the same
    // figure.
    return SmartBuff().Get_SmartValue(this, &TPeriodStoreWarebyStoreRoomRow::ReadPeriodPrice);
}

QString TPeriodStoreWarebyStoreRoomRow::Columns(int Index) {
    return CaptionAt({u"配件编号", u"工厂编号", u"名称", u"规格型号", u"产地", u"车型", u"配件路径", u"配件位置",
                      u"单位", u"存量", u"当期成本", u"成本合计"},
                     Index);
}

int TPeriodStoreWarebyStoreRoomRow::ColumnsPriority(int Index) {
    // Here the listed columns get 0 and the rest -1, the reverse of the set in the all-rooms row.
    return IsOneOf({0, 2, 3, 8, 9, 10, 11}, Index) ? 0 : -1;
}

Variant TPeriodStoreWarebyStoreRoomRow::Values(int Index) {
    switch (Index) {
    case 0: {
        const Ref<IWareElement> ware = WareElement();
        return ware ? Variant(ware->Get_SerialCode()) : Variant::Null();
    }
    case 9: return Detail.Number;
    case 10: case 11: {
        // One test serves both columns, and without the right the price is not even queried. A
        // price of 12.5 and a quantity of 4 give 12.5 in column 10 and 50 in column 11.
        if (!WareElement() || !TKvPower{Get_AccountBook()}.CanViewTransferPrice()) return Variant::Null();
        return Index == 10 ? PeriodPrice() : CostAmount();
    }
    default: return WareText(Index);
    }
}

uint32_t TPeriodStoreWarebyStoreRoomRow::ColumnStyle(int Index) {
    switch (Index) {
    case 7: return Number;
    case 9: return Number | Summed;
    case 10: return Money;
    case 11: return Money | Summed;
    default: return Text;
    }
}

// ---- the rows of a list

Ref<IInterface> TPeriodStockRead::Make(size_t Row) {
    Q_ASSERT_X(NewRow, "TPeriodStockRead::Make", "rows are read with their maker");
    // ReadList sets NewRow and WareStateAt before it stores the first row, and this method relies
    // on both.
    const QList<Variant> values = Cells.Values(int(Row));
    const Ref<TPeriodStoreWareRow> row = NewRow();
    // The same values are read twice over different ranges. In the all-rooms list cells 0 to 2 go
    // to Detail and the ware's state is taken from cell 3 on.
    row->Detail.Read(TValuesRow(values), WareStateAt);
    row->ReadWareState(values, WareStateAt);
    return row;
}

TPeriodStockList::TPeriodStockList() : FRows(MakeRef<TStoredRows<TPeriodStockRead>>()) {
    // The row store itself becomes the list's element list, so the List that ReadList receives and
    // FRows must be one object.
    SetElementList(FRows);
}

HRESULT TPeriodStockList::ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) {
    Q_ASSERT(List == FRows.get());
    try {
        TPeriodStockRead& rows = FRows->Read();
        // The maker is kept with the cells of its read, so rows made later still get the book,
        // period and room that held when the read began.
        rows.NewRow = RowMaker();
        rows.WareStateAt = WareStateAt();
        // The SQL is built inside the try block: a list without a period or room raises here, and
        // that too ends as E_FAIL.
        TSqlListRead read{Get_SqlDataConn(), Caption(), LastModifiedSql(), ReadSql(), CntSql(), PtaskCB};
        return read.Run(FLastModifiedTime, [&rows](const TSqlRow& Row, int) {
            // A row whose cells are not all of their columns' types is read at once, so that a
            // value its reader refuses fails the read as a whole.
            if (!rows.Cells.AddRow(Row)) TPeriodStoreWareRow::TDetail().Read(Row, rows.WareStateAt);
        });
    } catch (const Exception&) {
        return E_FAIL; // the list's read failed: its caller keeps the rows before and says so
    }
}

Ref<IInterface> TPeriodStockList::VarArryToElement(const QList<Variant>& ArrList, int) {
    // A maker of its own is created for this single row, so in the all-rooms list it does not
    // share the room list of the rows read before.
    const Ref<TPeriodStoreWareRow> row = RowMaker()();
    row->Detail.Read(TValuesRow(ArrList), WareStateAt());
    row->ReadWareState(ArrList, WareStateAt());
    return row;
}

// ---- all rooms

QString TAllPeriodStoreWare::Caption() {
    return Format(u"%0:s 配件库存分布", {FPeriodElement ? FPeriodElement->Get_YMCaption() : QString()});
}

QString TAllPeriodStoreWare::Href() {
    return Format(u"%s.folders[%s]", {KvStockCatalogIID.ToString(), IID().ToString()});
}

QString TAllPeriodStoreWare::PeriodSql() {
    // ReadSql and CntSql both get their period here, so neither statement can be built without
    // one.
    if (!FPeriodElement) throw Exception(u"配件库存分布: 未指定账期"_qs);
    return Get_SqlDataConn()->Get_SqlMaker()->GUIDToSql(FPeriodElement->IID());
}

QString TAllPeriodStoreWare::ReadSql() {
    // Three columns in the order that TDetail::Read expects, matching the 3 of WareStateAt.
    return WareStateReadSql(u"WareIID, Number,PeriodPrice"_qs, u"P_PeriodPrice"_qs,
                            Format(u"where s.PeriodIID=%0:s order by s.Frequency Asc", {PeriodSql()}));
}

QString TAllPeriodStoreWare::CntSql() {
    return Format(u"SELECT Count(1) FROM P_PeriodPrice where PeriodIID=%0:s ;", {PeriodSql()});
}

std::function<Ref<TPeriodStoreWareRow>()> TAllPeriodStoreWare::RowMaker() {
    // The lambda and its rows hold the room list by shared pointer. It is filled when a row first
    // asks for the rooms, and the later rows use the same answer.
    const auto rooms = std::make_shared<TStoreRoomsOfRead>();
    rooms->Book = Supports<IKvAccountBookElement>(Get_AccountBook());
    // The captures are references of their own and not the list's this pointer, so the maker works
    // after the list's period has been replaced.
    return [book = Get_AccountBook(), period = FPeriodElement, rooms] {
        const Ref<TPeriodStoreWarebyAllRow> row = MakeRef<TPeriodStoreWarebyAllRow>();
        row->Set_AccountBook(book.get());
        row->FFinancePeriodElement = period;
        row->StoreRooms = rooms;
        return Ref<TPeriodStoreWareRow>(row);
    };
}

int TAllPeriodStoreWare::Init_NavBars(IInterfaceList* Navlinks) {
    TNavbarMaker m;
    const Ref<IInterfaceList> rows = GetElements();
    if (rows->Count() > 0) m.Add(Get_AccountBook().get(), this, rows->Get(0).get());
    const Ref<ISqlAccountBookElement> book = Get_AccountBook();
    AddStockSteps(
        m, FPeriodElement, [book](IPeriodElement* Period) { return TRptBuilder{{}, book}.Build_AllPeriodStoreWare(Period); },
        [book] { return TRptBuilder{{}, book}.Build_RealtimeStoreWare(); });
    return m.BuildTo(Navlinks);
}

// ---- one room

QString TStoreRoomPeriodStoreWare::Caption() {
    if (!FStoreRoomElement) return u"配件库存"_qs;
    return Format(u"%0:s %1:s配件库存",
                  {FperiodElement ? FperiodElement->Get_YMCaption() : QString(), FStoreRoomElement->Caption()});
}

QString TStoreRoomPeriodStoreWare::Hint() {
    return FStoreRoomElement ? Format(u"%0:s库存配件", {FStoreRoomElement->Caption()}) : u"库存配件"_qs;
}

QString TStoreRoomPeriodStoreWare::Href() {
    const Ref<IHrefElement> room = Supports<IHrefElement>(FStoreRoomElement);
    return room ? Format(u"%s.%s", {room->Href(), u"storage"_qs}) : QString();
}

void TStoreRoomPeriodStoreWare::Check() {
    // Tested first, so a list that lacks both reports the period. Both SQL methods call this
    // before they use the two elements.
    if (!FperiodElement) throw Exception(u"配件库存: 未指定账期"_qs);
    if (!FStoreRoomElement) throw Exception(u"配件库存: 未指定库房"_qs);
}

QString TStoreRoomPeriodStoreWare::GuidSql(const TGUID& IID) {
    return Get_SqlDataConn()->Get_SqlMaker()->GUIDToSql(IID);
}

QString TStoreRoomPeriodStoreWare::ReadSql() {
    Check();
    // Only two columns, hence the 2 of WareStateAt. A column added here without raising that
    // number would be read as part of the ware's state.
    return WareStateReadSql(u"WareIID, [Number]"_qs, u"P_PeriodWareStorage"_qs,
                            Format(u"where s.PeriodIID=%0:s and s.StoreRoomIID=%1:s order by s.Frequency Asc",
                                   {GuidSql(FperiodElement->IID()), GuidSql(FStoreRoomElement->IID())}));
}

QString TStoreRoomPeriodStoreWare::CntSql() {
    Check();
    // The count must filter by the same period and room as ReadSql, or it would not match the rows
    // that are read.
    return TVelmSqlMaker::SelectCntSql(
        u"P_PeriodWareStorage"_qs,
        QStringList{TVelmSqlMaker::WhereSql(u"PeriodIID"_qs, GuidSql(FperiodElement->IID())),
                    TVelmSqlMaker::WhereSql(u"StoreRoomIID"_qs, GuidSql(FStoreRoomElement->IID()))});
}

std::function<Ref<TPeriodStoreWareRow>()> TStoreRoomPeriodStoreWare::RowMaker() {
    return [book = Get_AccountBook(), period = FperiodElement, room = FStoreRoomElement] {
        const Ref<TPeriodStoreWarebyStoreRoomRow> row = MakeRef<TPeriodStoreWarebyStoreRoomRow>();
        row->Set_AccountBook(book.get());
        row->FFinancePeriodElement = period;
        row->StoreRoomElement = room;
        return Ref<TPeriodStoreWareRow>(row);
    };
}

int TStoreRoomPeriodStoreWare::Init_NavBars(IInterfaceList* Navlinks) {
    TNavbarMaker m;
    AddStoreRoomBarHead(m, FStoreRoomElement, this);
    const Ref<ISqlAccountBookElement> book = Get_AccountBook();
    // A local reference for the lambdas to copy. Naming the member inside them would capture this
    // and tie the links to the life of the list.
    const Ref<IStoreRoomElement> storeRoom = FStoreRoomElement;
    AddStockSteps(
        m, FperiodElement,
        [book, storeRoom](IPeriodElement* Period) {
            return TRptBuilder{{}, book}.Build_StoreRoomPeriodStoreWare(Period, storeRoom.get());
        },
        [book, storeRoom] { return TRptBuilder{{}, book}.Build_RealTimeStoreRoomStoreWare(storeRoom.get()); });
    return m.BuildTo(Navlinks);
}

} // namespace kv
