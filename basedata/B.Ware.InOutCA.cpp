// The in/out detail of a ware.
#include "basedata/B.Ware.InOutCA.h"

#include "accountbook/Kv.Power.h"
#include "accountbook/Velm.Navbar.Maker.h"
#include "accountbook/velm.SqlMaker.h"
#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/velm.ECS.h"
#include "elements/Sql.DbCollection.h"
#include "product/Kv.Func.h"

#include <algorithm>
#include <iterator>

namespace kv {

namespace {

// Lists a ware's stock movements with the running stock, for all rooms or for one. ReadList keeps
// the raw cells and running stock in a TWareCARead, whose Make builds a row object on request,
// while the marshal convert builds rows one after another from value lists. Both go through
// ReadMovement, which decodes the cells, and NewMovementRow, which wraps them in a TWareCAItem for
// display. The running stock is a sum over the rows in the order they arrive, so the sorting in
// ReadSql is part of the result.
constexpr const char16_t* CACaptions[] = {u"日期",     u"单据编号", u"单据类型", u"单价",     u"库房",
                                          u"往来单位", u"摘要",     u"数量(借)", u"数量(贷)", u"存量"};
// Runs parallel to CACaptions. Entry 1 is empty because RichValue answers that column with the
// voucher itself.
constexpr const char16_t* CARichCaptions[] = {u"日期",     u"",     u"单据类型", u"详细",     u"库房",
                                              u"往来单位", u"摘要", u"数量(借)", u"数量(贷)", u"存量"};
constexpr uint32_t MaskedStyle = 0x2040000;

// The cells of a row as TWareCA::SetValue reads them: Null or a value that does not convert
// gives the field's zero value.
template <class T, class F> T Tolerant(F read) {
    // Only the core Exception is turned into a zero value; other exceptions pass through.
    try {
        return read();
    } catch (const Exception&) {
        return T();
    }
}
TGUID GuidAt(const TSqlRow& Row, int C) {
    return Tolerant<TGUID>([&] { return Row.ToGUID(C); });
}
TDateTime DateAt(const TSqlRow& Row, int C) {
    return Tolerant<TDateTime>([&] { return Row.ToDateTime(C); });
}
Currency AmountAt(const TSqlRow& Row, int C) {
    return Tolerant<Currency>([&] { return Row.ToCurrency(C); });
}
// A text is read as a whole number only: through the value's own reader.
int IntAt(const TSqlRow& Row, int C) {
    int value = 0;
    TVarOp{Row.Value(C)}.AsInteger(value);
    return value;
}

// The movement of a row (the columns of WareCAFdList), with the running stock after it;
// Remain is the stock before the row and becomes the stock after it.
TKvDataView::TWareCA ReadMovement(const TSqlRow& Row, const TGUID& WareIID, Currency& Remain) {
    using TRead = void (*)(const TSqlRow&, int, TKvDataView::TWareCA&);
    // The position in this table is the column number in WareCAFdList, so the two must change
    // together. AddRow also relies on it with its fixed columns 4, 9 and 10. The lambdas capture
    // nothing, which lets them be plain function pointers in a constant table.
    static constexpr TRead Reads[] = {
        [](const TSqlRow& r, int c, TKvDataView::TWareCA& d) { d.IID = GuidAt(r, c); },
        [](const TSqlRow& r, int c, TKvDataView::TWareCA& d) { d.VrDate = DateAt(r, c); },
        [](const TSqlRow& r, int c, TKvDataView::TWareCA& d) { d.Comments = r.ToString(c); },
        [](const TSqlRow& r, int c, TKvDataView::TWareCA& d) { d.EstablishTime = DateAt(r, c); },
        [](const TSqlRow& r, int c, TKvDataView::TWareCA& d) { d.Number = AmountAt(r, c); },
        [](const TSqlRow& r, int c, TKvDataView::TWareCA& d) { d.Perprice = AmountAt(r, c); },
        [](const TSqlRow& r, int c, TKvDataView::TWareCA& d) { d.StoreRommIID = GuidAt(r, c); },
        [](const TSqlRow& r, int c, TKvDataView::TWareCA& d) { d.OrganIID = GuidAt(r, c); },
        [](const TSqlRow& r, int c, TKvDataView::TWareCA& d) { d.OrganType = IntAt(r, c); },
        [](const TSqlRow& r, int c, TKvDataView::TWareCA& d) { d.CatalogIID = GuidAt(r, c); },
        [](const TSqlRow& r, int c, TKvDataView::TWareCA& d) { d.VIID = GuidAt(r, c); },
        [](const TSqlRow& r, int c, TKvDataView::TWareCA& d) { d.VTypeIID = GuidAt(r, c); },
        [](const TSqlRow& r, int c, TKvDataView::TWareCA& d) { d.VDiscount = AmountAt(r, c); },
        [](const TSqlRow& r, int c, TKvDataView::TWareCA& d) { d.VSN = r.ToString(c); },
        [](const TSqlRow& r, int c, TKvDataView::TWareCA& d) { d.VSummyXML = r.ToString(c); },
        [](const TSqlRow& r, int c, TKvDataView::TWareCA& d) { d.PeriodIID = GuidAt(r, c); },
    };
    TKvDataView::TWareCA detail;
    // A short row leaves its missing fields at their defaults, and cells beyond the table are
    // ignored.
    const int columns = std::min(Row.ColumnCount(), int(std::size(Reads)));
    for (int c = 0; c < columns; ++c)
        Reads[c](Row, c, detail);
    detail.WareIID = WareIID;
    // Must follow the loop, since the signed quantity needs both the number and the catalog. With
    // 10 in stock, a signed quantity of -3 gives 7 for this row and, through Remain, as the start
    // of the next.
    detail.RemainAmount = Remain + detail.SignedNumber();
    Remain = detail.RemainAmount;
    return detail;
}

Ref<IInterface> NewMovementRow(ISqlAccountBookElement* Book, TKvDataView::TWareCA Detail) {
    const Ref<TWareCAItem> item = MakeRef<TWareCAItem>();
    // The item needs the book for its prices, room, partner and voucher, so it is set before the
    // item is handed out.
    item->Set_AccountBook(Book);
    item->Detail = std::move(Detail);
    return Ref<IInterface>(static_cast<IRichListItem*>(item.get()));
}

} // namespace

// ---- TWareCAItem

Ref<IKvAccountBookElement> TWareCAItem::KvBook() {
    return Supports<IKvAccountBookElement>(Get_AccountBook());
}

QString TWareCAItem::Columns(int Index) {
    return Index >= 0 && Index < 10 ? QString::fromUtf16(CACaptions[Index]) : QString();
}

// The first matching kind decides which right is needed: purchases, then stock going out, then the
// incoming side of a move. Any other movement shows its price to everyone. Values and ColumnStyle
// both ask here, so text and style agree.
bool TWareCAItem::PriceShown() {
    const TKvPower power = KvPowerOf(Get_AccountBook().get());
    if (Detail.IsPurchaseIn()) return power.CanViewReferInPrice();
    if (Detail.IsOutStore()) return power.CanViewRetailPrice();
    if (Detail.IsMove() && Detail.IsIn()) return power.CanViewPeriodCost();
    return true;
}

QString TWareCAItem::StoreRoomCaption() {
    const Ref<IKvAccountBookElement> book = KvBook();
    const Ref<IStoreRoomElement> room = book ? book->GetStoreRoomElement(Detail.StoreRommIID) : nullptr;
    return room ? room->Caption() : QString();
}

QString TWareCAItem::OrganCaption() {
    const Ref<IKvAccountBookElement> book = KvBook();
    const Ref<IOrganElement> organ = book ? book->GetOrganElement(Detail.OrganIID, Detail.OrganType) : nullptr;
    // Without a partner element, the movement's own comments fill the partner column.
    return organ ? organ->Caption() : Detail.Comments;
}

Variant TWareCAItem::Values(int Index) {
    switch (Index) {
    case 0: return Variant(Detail.VrDate);
    case 1: return Detail.VSN;
    case 2: {
        QString name;
        InOutCatalogName(Detail.CatalogIID, name);
        return name;
    }
    case 3: return PriceShown() ? Variant(Detail.Perprice) : Variant(QString());
    case 4: return StoreRoomCaption();
    case 5: return OrganCaption();
    case 6: return QString();
    // The quantity is shown unsigned in one of two columns: incoming here, everything else in
    // column 8. The other one stays blank.
    case 7: return Detail.IsIn() ? Variant(Detail.Number) : Variant(QString());
    case 8: return Detail.IsIn() ? Variant(QString()) : Variant(Detail.Number);
    case 9: return Variant(Detail.RemainAmount);
    default: return QString();
    }
}

uint32_t TWareCAItem::ColumnStyle(int Index) {
    switch (Index) {
    case 0: return ecsDate;
    // The number is a link only when the movement names a voucher type, which RichValue needs to
    // find the voucher.
    case 1: return Detail.VTypeIID != GUID_NULL ? ecsText | ecsHref : ecsText;
    case 3: return PriceShown() ? ecsCurrency : MaskedStyle;
    case 7:
    case 8:
    case 9: return ecsNumber;
    default: return ecsText;
    }
}

Variant TWareCAItem::RichValue(int Index) {
    if (Index == 1) {
        const Ref<IKvAccountBookElement> book = KvBook();
        const Ref<IInterface> voucher = book ? book->GetVoucherElement(Detail.VTypeIID, Detail.VIID) : nullptr;
        // An empty variant means there is nothing to open, either for want of a book or because
        // the voucher was not found.
        return voucher ? Variant(voucher) : Variant();
    }
    if (Index < 0 || Index >= 10) return u"未知"_qs;
    return QString::fromUtf16(CARichCaptions[Index]);
}

// ---- TWareCAMarshalConvert

Ref<IInterface> TWareCAMarshalConvert::VarArryToElement(const QList<Variant>& ArrList, int Index) {
    // The running stock lives in the convert between calls, so rows must be passed in list order,
    // starting at 0, which begins a new sum. Here each row keeps the stock right after itself,
    // without AddRow's levelling within a voucher.
    if (Index == 0) FRemainStockNumber = Currency();
    return NewMovementRow(Get_AccountBook().get(), ReadMovement(TValuesRow(ArrList),
                                                                FWareELement ? FWareELement->IID() : GUID_NULL,
                                                                FRemainStockNumber));
}

// ---- TWareCARead

void TWareCARead::AddRow(const TSqlRow& Row) {
    Cells.AddRow(Row); // every cell is read as TWareCA reads it: none fails the read
    // This is the index the new row will have, as its stock is pushed only at the end.
    const size_t at = Remain.Size();
    // What the running stock needs of the row: its quantity, catalog (the side) and voucher,
    // read as ReadMovement reads them. The columns of WareCAFdList.
    const int columns = Row.ColumnCount();
    // Just the two fields behind SignedNumber are decoded here; the full decoding waits for Make.
    // The column tests leave zero values for a short row.
    TKvDataView::TWareCA move;
    if (columns > 4) move.Number = AmountAt(Row, 4);
    if (columns > 9) move.CatalogIID = GuidAt(Row, 9);
    const TGUID voucher = columns > 10 ? GuidAt(Row, 10) : TGUID();
    const Currency remain = (at > 0 ? Remain[at - 1] : Currency()) + move.SignedNumber();
    // Neighbouring rows of one voucher all show the stock after its last row. From a stock of 10,
    // a voucher with -2 and -3 first stores 8, then reaches 5 and sets both rows to 5. Rows
    // without a voucher are not grouped.
    if (at > 0 && voucher != GUID_NULL && voucher == FVoucher) {
        for (size_t r = FVoucherFrom; r < at; ++r) Remain.Set(r, remain);
    } else {
        // Marks where the present voucher's rows begin. A voucher that comes back after a
        // different one starts a new group.
        FVoucherFrom = at;
        FVoucher = voucher;
    }
    Remain.Push(remain);
}

// Can be called for rows in any order, because the running stock was settled while reading.
Ref<IInterface> TWareCARead::Make(size_t Row) {
    Currency before;
    // The stock worked out from a zero start is only this row's own quantity, so the next line
    // replaces it with the stored one.
    TKvDataView::TWareCA detail = ReadMovement(TValuesRow(Cells.Values(int(Row))), WareIID, before);
    detail.RemainAmount = Remain[Row];
    return NewMovementRow(Book.get(), std::move(detail));
}

// ---- TC_AWareCollection

TC_AWareCollection::TC_AWareCollection() : FRows(MakeRef<TStoredRows<TWareCARead>>()) {
    // The base gets the same list object that FRows holds, which is what the assertion in ReadList
    // counts on.
    SetElementList(FRows);
}

HRESULT TC_AWareCollection::ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) {
    Q_ASSERT(List == FRows.get());
    try {
        TWareCARead& rows = FRows->Read();
        // Set before the read, because Make later needs the book and the ware for each row it
        // builds.
        rows.Book = Get_AccountBook();
        rows.WareIID = FWareELement ? FWareELement->IID() : GUID_NULL;
        TSqlListRead read{Get_SqlDataConn(), Caption(), LastModifiedSql(), ReadSql(), CntSql(), PtaskCB};
        return read.Run(FLastModifiedTime, [&rows](const TSqlRow& Row, int) { rows.AddRow(Row); });
    } catch (const Exception&) {
        return E_FAIL; // the list's read failed: its caller keeps the rows before and says so
    }
}

QString TC_AWareCollection::Caption() {
    return FWareELement ? Format(u"%s往来明细", {FWareELement->Caption()}) : u"往来明细"_qs;
}

// Needs a ware to be set. ReadSql and CntSql both filter through this method, so an override
// narrows the rows and their count alike.
QString TC_AWareCollection::WhereSql() {
    return Format(u"(WareIID=%0:s)",
                  {Get_AccountBook()->Get_SqlDataConn()->Get_SqlMaker()->GUIDToSql(FWareELement->IID())});
}

QString TC_AWareCollection::ReadSql() {
    // Oldest first, as the running stock requires. Number and voucher as last keys bring a
    // voucher's rows together when date and time are equal, which AddRow needs for its grouping.
    return TVelmSqlMaker::SelectRowSql(QString::fromUtf16(WareCAFdList), u"RWareIODetail"_qs,
                                       u"VrDate asc,EstablishTime asc,VSN asc,VIID asc"_qs,
                                       WhereSql());
}

QString TC_AWareCollection::CntSql() {
    return TVelmSqlMaker::SelectCntSql(u"RWareIODetail"_qs, WhereSql());
}

Ref<IMarshalConvert> TC_AWareCollection::CreateMarshalConvert() {
    const Ref<TWareCAMarshalConvert> convert = MakeRef<TWareCAMarshalConvert>();
    convert->Set_AccountBook(Get_AccountBook().get());
    // The convert stamps this ware's IID on the rows it makes; without a ware they carry
    // GUID_NULL.
    convert->FWareELement = FWareELement;
    return convert;
}

Ref<IInterface> TC_AWareCollection::VarArryToElement(const QList<Variant>& ArrList, int Index) {
    // The index has to be passed on unchanged, since 0 restarts the convert's running stock.
    return Get_MarshalConvert()->VarArryToElement(ArrList, Index);
}

// Lays out the links to the ware's other pages, with this page as plain text among them. Stock
// distribution and the demand curve depend on the user's rights, while the price guide is offered
// regardless.
int TC_AWareCollection::Init_NavBars(IInterfaceList* Navlinks) {
    const TKvPower power = KvPowerOf(Get_AccountBook().get());
    const TWarePageMakers& pages = WarePageMakers();
    TNavbarMaker bar;
    TWarePageBar links{bar, FWareELement};
    links.AddWare();
    links.AddPicture();
    links.AddPage(u"库存分布"_qs, pages.Distribution, power.CanViewStock());
    links.AddPage(u"价格参考"_qs, pages.PriceGuide, true);
    bar.AddText(u"往来明细"_qs);
    links.AddPage(u"需求曲线"_qs, pages.DemandCurve, power.CanStockOp5or4());
    return bar.BuildTo(Navlinks);
}

// ---- TC_AWare_ByStoreRoomCollection

QString TC_AWare_ByStoreRoomCollection::Caption() {
    if (!FWareELement || !FStoreRoomELement) return u"往来明细"_qs;
    return Format(u"%s %s往来明细", {FStoreRoomELement->Caption(), FWareELement->Caption()});
}

QString TC_AWare_ByStoreRoomCollection::WhereSql() {
    const Ref<ISqlMaker> sql = Get_AccountBook()->Get_SqlDataConn()->Get_SqlMaker();
    // Both the ware and the room must be set. As only this room's rows are read, the running stock
    // becomes the stock of that room alone.
    return TVelmSqlMaker::buildAndWherSql(
        {TVelmSqlMaker::WhereSql(u"WareIID"_qs, sql->GUIDToSql(FWareELement->IID())),
         TVelmSqlMaker::WhereSql(u"StoreRoomIID"_qs, sql->GUIDToSql(FStoreRoomELement->IID()))});
}

int TC_AWare_ByStoreRoomCollection::Init_NavBars(IInterfaceList* Navlinks) {
    TNavbarMaker bar;
    TWarePageBar{bar, FWareELement}.AddWare();
    // The link keeps its own reference to the room, so it still works after this collection is
    // gone. Without a room the step is left out.
    if (const Ref<IStoreRoomElement> room = FStoreRoomELement)
        bar.AddLink(MakeLink(room->Caption(), [room] { return Ref<IInterface>(room); }));
    bar.AddText(u"往来明细"_qs);
    return bar.BuildTo(Navlinks);
}

} // namespace kv
