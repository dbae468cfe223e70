// The ware import rows and their convert.
#include "basedata/B.Ware.Import.h"

#include "core/SysUtils.h"
#include "product/Kv.Func.h"
#include "product/Kv.IOSql.Builder.h"

namespace kv {

namespace {

// The opening-stock catalog "期初库存".
constexpr TGUID InitStockCatalogIID = TGUID::FromLiteral("{96FB4196-949F-403E-BC85-8BEACA448AA6}");

} // namespace

// The positions are a contract with TextField and MoneyField: 0 to 6 are texts, 7 to 9 prices, 10
// the picture path and 11 the comments. Moving a name here means moving its field there.
QStringList TImportWareElement::ImportNames() {
    return {u"编号"_qs, u"原厂编号"_qs, u"配件名称"_qs, u"规格型号"_qs, u"车型"_qs,     u"产地"_qs,
            u"单位"_qs, u"参考购价"_qs, u"零售价"_qs,   u"代理价"_qs,   u"图释路径"_qs, u"备注"_qs};
}

// Sizes the stock and position lists to the rooms, so index k means the same room in all three.
// Earlier values are dropped, so it has to run before the cells are filled.
void TImportWareElement::SetWithRooms(bool WithRooms) {
    FWithRooms = WithRooms;
    FRooms = WithRooms ? StoreRooms() : QList<TStoreRoom>();
    FInitStock = QList<Currency>(FRooms.size());
    FPositions = QList<QString>(FRooms.size());
}

QStringList TImportWareElement::ImportColumnNames() {
    QStringList names = ImportNames();
    // Room k, counted from 0, takes column 12 + 2k for its stock and 13 + 2k for its position.
    for (const TStoreRoom& room : FRooms) names << room.Caption + u"库存"_qs << room.Caption + u"仓位"_qs;
    return names;
}

QString TImportWareElement::Columns(int Index) {
    // Index 14 gives (14 - 12) / 2 = 1, the stock of the second room. Position columns are odd
    // from 13 on and fall through to the base.
    if (Index >= 12 && (Index - 12) % 2 == 0 && (Index - 12) / 2 < FRooms.size())
        return FRooms[(Index - 12) / 2].Caption + u"期初库存"_qs;
    return TPartnerImportRow::Columns(Index);
}

Variant TImportWareElement::Values(int Index) {
    return Index == 10 ? Variant(QString()) : TPartnerImportRow::Values(Index);
}

uint32_t TImportWareElement::ColumnStyle(int Index) {
    if (Index >= 12 && (Index - 12) % 2 == 0) return ecsNumber;
    return TPartnerImportRow::ColumnStyle(Index);
}

namespace {

// Shares its order with the cases of Get_AttrValue and Set_AttrValue, not with the sheet columns:
// IID comes first, BarCode is included, and AgentPrice has no attribute.
const char16_t* const WareAttrNames[] = {u"IID",     u"SerialCode", u"FactorySN", u"WareName",
                                         u"OtherDeploy", u"ApplyFor", u"Manufacturer_Name", u"unitName",
                                         u"InPrice", u"OutPrice",   u"BarCode",   u"Comments"};

} // namespace

TAttrXmlOp& TImportWareElement::AttrXmlOp() {
    // Made at first use. It works on this row through a plain pointer, and the row owns it, so it
    // does not outlive the row.
    if (!FAttrXmlOp) FAttrXmlOp = std::make_unique<TAttrXmlOp>(static_cast<IXmlAttrObject*>(this));
    return *FAttrXmlOp;
}

QString TImportWareElement::Get_AttrName(int Index) {
    return Index >= 0 && Index < 12 ? QString::fromUtf16(WareAttrNames[Index]) : QString();
}

Variant TImportWareElement::Get_AttrValue(int Index) {
    TKvDataView::Ware& d = Detail;
    switch (Index) {
    case 0: return IID().ToString();
    case 1: return d.SerialCode;
    case 2: return d.FactorySN;
    case 3: return d.WareName;
    case 4: return d.OtherDeploy;
    case 5: return d.ApplyFor;
    case 6: return d.Manufacturer_Name;
    case 7: return d.unitName;
    case 8: return d.InPrice;
    case 9: return d.OutPrice;
    case 10: return d.BarCode;
    case 11: return PremDetail.Comments;
    default: return {};
    }
}

void TImportWareElement::Set_AttrValue(int Index, const Variant& Value) {
    TKvDataView::Ware& d = Detail;
    const QString text = Value.ToString();
    auto money = [&text] {
        Currency c;
        return TryStrToCurr(text.trimmed(), c) ? c : Currency();
    };
    switch (Index) {
    case 0: {
        const QString braced = text.startsWith(u'{') ? text : u"{"_qs + text + u"}"_qs;
        // An IID that does not parse leaves the present one in place.
        if (const std::optional<TGUID> iid = TGUID::TryParse(braced)) PremDetail.IID = *iid;
        break;
    }
    case 1: d.SerialCode = text; break;
    case 2: d.FactorySN = text; break;
    case 3: d.WareName = text; break;
    case 4: d.OtherDeploy = text; break;
    case 5: d.ApplyFor = text; break;
    case 6: d.Manufacturer_Name = text; break;
    case 7: d.unitName = text; break;
    case 8: d.InPrice = money(); break;
    case 9: d.OutPrice = money(); break;
    case 10: d.BarCode = text; break;
    case 11: PremDetail.Comments = text; break;
    default: return;
    }
    // The refusal reasons depend on the name and number, so a changed attribute calls for working
    // them out again. An unknown index has returned before this.
    ResetReasons();
}

// Gives two entries in a fixed order, name then number, with an empty text where there is no
// fault.
QStringList TImportWareElement::ImportReasons() {
    // An empty number is reported as empty, not as a duplicate, and a row already marked within
    // the sheet is not looked up in the book.
    QString number;
    if (Detail.SerialCode.isEmpty())
        number = u"配件编号为空"_qs;
    else if (FDuplicateInSheet || IsSerialCodeExsist(Detail.SerialCode))
        number = u"配件编号重复"_qs;
    return {Detail.WareName.isEmpty() ? u"配件名称不能为空"_qs : QString(), number};
}

// Gives null for a column that holds no text, which are the prices, the stocks and indexes out of
// range. Index 15 gives room (15 - 12) / 2 = 1 with an odd offset, so the second room's position.
QString* TImportWareElement::TextField(int Index) {
    TKvDataView::Ware& d = Detail;
    QString* fields[] = {&d.SerialCode, &d.FactorySN,         &d.WareName, &d.OtherDeploy, &d.ApplyFor, &d.Manufacturer_Name,
                         &d.unitName,   nullptr,              nullptr,     nullptr,        &FPicturePath, &PremDetail.Comments};
    if (Index >= 0 && Index < 12) return fields[Index];
    const int room = (Index - 12) / 2;
    return Index >= 12 && (Index - 12) % 2 == 1 && room < FPositions.size() ? &FPositions[room] : nullptr;
}

// The counterpart of TextField: a valid column gets a pointer from just one of the two. Index 12
// is the first room's stock.
Currency* TImportWareElement::MoneyField(int Index) {
    switch (Index) {
    case 7: return &Detail.InPrice;
    case 8: return &Detail.OutPrice;
    case 9: return &Detail.AgentPrice;
    default: break;
    }
    const int room = (Index - 12) / 2;
    return Index >= 12 && (Index - 12) % 2 == 0 && room < FInitStock.size() ? &FInitStock[room] : nullptr;
}

QString TImportWareElement::InsertSql() {
    // The positions must be on the ware before AssignTo copies it into the buffer whose insert
    // includes them.
    for (int k = 0; k < FRooms.size(); ++k)
        if (!FPositions[k].isEmpty()) Set_StockPostion(FRooms[k].IID, FPositions[k]);
    TWareBuff buff;
    AssignTo(buff);
    QStringList sqls{buff.InsertSqlWithStockPos()};
    const Ref<ISqlAccountBookElement> book = Get_AccountBook();
    const Ref<ISqlDataConn> conn = book->Get_SqlDataConn();
    for (int k = 0; k < FRooms.size(); ++k) {
        // A room without opening stock gets no movement row, though its position is still kept.
        if (FInitStock[k].IsZero()) continue;
        TIOSqlBuilder builder;
        builder.DataConn = conn;
        TWareIORec& rec = builder.IORec;
        rec.WareIID = IID();
        rec.Frequency = PremDetail.Frequency;
        rec.Amount = FInitStock[k];
        // Opening stock is valued at the reference purchase price read from the same row.
        rec.PerPrice = Detail.InPrice;
        rec.StoreRoomIID = FRooms[k].IID;
        rec.OrganIID = GUID_NULL;
        rec.OrganType = 2;
        rec.CatalogIID = rec.VIID = rec.VTypeIID = InitStockCatalogIID;
        rec.VrDate = book->Get_OpDate();
        rec.Comments = u"批量导入生成期初库存"_qs;
        rec.VDiscount = Currency::FromRaw(10000);
        rec.VSN = u"期初导入"_qs;
        rec.VHref = InitStockCatalogIID.ToString();
        sqls << builder.InsertRWareInSql();
    }
    return conn->Get_SqlMaker()->JoinSqls(sqls);
}

Ref<IImportConvert> TWareFolder::Init_ImportConvert() {
    return MakeRef<TWareImportConvert>(IID());
}

bool TWareImportConvert::WithRooms() {
    return TKvFunc{Get_AccountBook()}.Query_PeriodCount() == 0;
}

// Asks a throwaway row for its captions, so the names expected in the sheet come from the same
// code that lays out the rows. The book is set before SetWithRooms, which fetches the store rooms.
QStringList TWareImportConvert::GetColumnNames() {
    const Ref<TImportWareElement> probe = MakeRef<TImportWareElement>();
    probe->Set_AccountBook(Get_AccountBook().get());
    probe->SetWithRooms(WithRooms());
    QStringList names;
    for (int i = 0; i < probe->Get_ColumnCount(); ++i) names << probe->Get_ColumnCaption(i);
    return names;
}

Ref<IInterface> TWareImportConvert::VarArryToElement(const QList<Variant>& ArrList, int Flag) {
    const Ref<IInterface> made = TPartnerImportConvert::VarArryToElement(ArrList, Flag);
    auto* row = dynamic_cast<TImportWareElement*>(Supports<IRow>(made).get());
    // Anything that is not a ware row is passed on unmarked.
    if (row) {
        const QString number = row->Get_SerialCode();
        // Only repeats are marked: with A1 in two rows, the first stays valid and the second is
        // refused. The comparison is exact, including case, and BeginRows has to clear FSeen
        // before a new run.
        if (!number.isEmpty() && FSeen.contains(number)) row->SetDuplicateInSheet();
        FSeen.insert(number);
    }
    return made;
}

} // namespace kv
