// Ware lines and the ware-line set.
#include "product/Kv.WareSet.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/Velm.Prog.h"
#include "core/uCommClass.h"
#include "core/uCommFunc.h"
#include "core/uJCalc.h"
#include "core/velm.ECS.h"
#include "core/velm.Silk.h"
#include "core/velm.HoldMenu.h"
#include "elements/Velm.CellsetOp.h"
#include "elements/Velm.CollectionOp.h"
#include "elements/Velm.DesignAbleCellset.h"

#include <QStringList>

#include <algorithm>

namespace kv {

namespace {

// Raises EConvertError naming the attribute and its text when the text is no GUID. A line's
// identity or ware is thus never replaced by a half-read value, whereas SetAttrValueOf lets an
// unreadable number pass without an error.
TGUID GUIDAttr(const QString& Name, const Variant& Value) {
    TGUID guid;
    if (!TryStrToGUID(Value.ToString(), guid))
        throw EConvertError(Format(u"配件明细的属性 %s 不是有效的 GUID: '%s'", {Name, Value.ToString()}));
    return guid;
}

} // namespace

// ---- TWareRow

TWareRow::TWareRow() {
    // Called with its class name because the derived part of a row does not exist yet during
    // construction; the fields of this class are what gets reset here.
    TWareRow::Clear();
    // A new line starts with a random identity, which an "IID" attribute read from XML later
    // replaces through SetAttrValueOf.
    SetUniqueIID(CreateRandomGUID());
}

TWareRow::~TWareRow() = default;

// Resets the stored data and the held ware element. The line's own IID, its period and its price
// handler stay.
void TWareRow::Clear() {
    Detail = TKvDataView::WareRow();
    IBuff.WareElement.reset();
}

// Raises instead of answering null when the line has no book or the book cannot look up wares, so
// callers use the result without a check.
Ref<IKvAccountBookElement> TWareRow::KvAccountBook() {
    Ref<IKvAccountBookElement> book = Supports<IKvAccountBookElement>(Get_AccountBook());
    if (!book) throw Exception(Format(u"%s: 帐套不能查找配件", {ClassName()}));
    return book;
}

Ref<IWareElement> TWareRow::Get_WareElement() {
    // The held element is valid only while its IID equals Detail.WareIID. Code that writes the IID
    // alone, as SetAttrValueOf and Assign do, therefore need not reset the buffer: the next call
    // sees the mismatch and looks the ware up again. A line with GUID_NULL answers null without
    // needing a book.
    if (IBuff.WareElement && IBuff.WareElement->IID() == Detail.WareIID) return IBuff.WareElement;
    IBuff.WareElement =
        Detail.WareIID == GUID_NULL ? nullptr : KvAccountBook()->GetWareElement(Detail.WareIID);
    return IBuff.WareElement;
}

// For painting, where an exception must not escape: a line whose book is absent or cannot look up
// wares would otherwise raise from KvAccountBook.
Ref<IWareElement> TWareRow::WareElementToDraw() {
    try {
        return Get_WareElement();
    } catch (const Exception&) {
        return {}; // not known: drawn as the line stands, stored from nothing
    }
}

// Binds a ware in one of three ways. Null clears the ware and the price but leaves number, unit
// and typed code. The ware already bound only fills an empty buffer, so an edited unit or price
// survives. A different ware runs WareChanged, which takes over its defaults.
void TWareRow::Set_WareElement(IWareElement* Ware) {
    if (!Ware) {
        Detail.WareIID = GUID_NULL;
        Detail.PerPrice = Currency();
        return;
    }
    if (Ware->IID() == Detail.WareIID) {
        if (!IBuff.WareElement) IBuff.WareElement = Ware;
        return;
    }
    // The IID and the buffer are set together before WareChanged, so a price handler that asks the
    // line for its ware gets the new one without a lookup.
    Detail.WareIID = Ware->IID();
    IBuff.WareElement = Ware;
    WareChanged(Ware);
}

void TWareRow::WareChanged(IWareElement* Ware) {
    Detail.unitName = Ware->Get_unitName();
    // Only a zero number becomes 1; a line that already says 5 keeps 5 when its ware is exchanged.
    if (Detail.Number.IsZero()) Detail.Number = Currency(1);
    Detail.Applycar = Ware->Get_ApplyFor();
    // The handler receives the price by name of the field and may change it in place; without a
    // handler the price is left as it was.
    if (FOnGetPerPriceEvent) FOnGetPerPriceEvent(Ware, Detail.PerPrice);
    ForgetWareFigures();
}

// The buffered figures are found by the reader method that produced them, so these two must be the
// same methods that the Query_ functions pass to SmartBuff. A further buffered figure that depends
// on the ware has to be dropped here too.
void TWareRow::ForgetWareFigures() {
    SmartBuff().ClearSmartVlaue(this, &TWareRow::ReadWareMoveInPerPrice);
    SmartBuff().ClearSmartVlaue(this, &TWareRow::ReadWareStoreNumber);
}

// Asks the ware for its price in the line's PeriodIID on every call, without the buffer; a line
// without a ware gives zero.
Currency TWareRow::Get_PeriodPriceAmount() {
    Ref<IWareElement> ware = Get_WareElement();
    return ware ? ware->Query_PeriodPrice(PeriodIID) * Detail.Number : Currency();
}

// Flips the sign, so 3 becomes -3 and a second call restores 3. TWareSet::Red applies it to the
// lines of a whole set.
int TWareRow::NegateNumber() {
    Detail.Number = -Detail.Number;
    return 0;
}

// Copies the source's values directly instead of going through Set_WareElement. WareChanged would
// put in the ware's own unit and ask the price handler, while here the source's number, unit and
// price must win.
void TWareRow::Assign(IWareRow* Source) {
    Ref<IWareElement> ware = Source->Get_WareElement();
    if (ware) {
        // Another ware's stock and cost must not stay with the line.
        if (ware->IID() != Detail.WareIID) ForgetWareFigures();
        Detail.WareIID = ware->IID();
        Detail.WareSN = ware->Get_SerialCode();
    }
    Detail.Number = Source->Get_Number();
    Detail.unitName = Source->Get_UnitName();
    Detail.PerPrice = Source->Get_PerPrice();
    // A source that has its own applicability text passes that on; the ware's text is the
    // fallback.
    if (Ref<ICarWareRow> car = Supports<ICarWareRow>(Source))
        Detail.Applycar = car->Get_ApplyFor();
    else if (ware)
        Detail.Applycar = ware->Get_ApplyFor();
}

TAttrXmlOp& TWareRow::AttrXmlOp() {
    if (!FAttrXmlOp) {
        // The attribute table comes from a derived row class, so it is sought at run time and on
        // first use, when the object is fully built. A row class without one raises here as soon
        // as its XML is read or written.
        auto* described = dynamic_cast<IXmlAttrObject*>(this);
        if (!described) throw Exception(Format(u"%s 没有 XML 属性表", {ClassName()}));
        FAttrXmlOp = std::make_unique<TAttrXmlOp>(described);
    }
    return *FAttrXmlOp;
}

int TWareRow::Set_XmlNode(const TXMLNode& Node) {
    return AttrXmlOp().Set_XmlNode(Node);
}

TXMLNode TWareRow::CreateNode() {
    return AttrXmlOp().CreateNode();
}

// The names are XML attribute names and are compared with case, so "unitName" matches and
// "UnitName" does not. SetAttrValueOf must know the same names, or a value would be written and
// not read back. An unknown name gives an empty Variant.
Variant TWareRow::AttrValueOf(const QString& Name) {
    if (Name == u"IID") return IID();
    if (Name == u"WareIID") return Detail.WareIID;
    if (Name == u"Number") return Detail.Number;
    if (Name == u"PerPrice") return Detail.PerPrice;
    if (Name == u"unitName") return Detail.unitName;
    if (Name == u"ApplyCar") return Detail.Applycar;
    if (Name == u"Comments") return Detail.Comments;
    return {};
}

// Stores into the fields directly. WareIID in particular does not run WareChanged, so a saved line
// keeps its saved unit, number and price whatever the ware's present defaults are, and the
// attributes may come in any order. Unknown names are ignored.
void TWareRow::SetAttrValueOf(const QString& Name, const Variant& Value) {
    if (Name == u"IID")
        SetUniqueIID(GUIDAttr(Name, Value));
    else if (Name == u"WareIID")
        Detail.WareIID = GUIDAttr(Name, Value);
    else if (Name == u"Number")
        TryStrToFloatLoose(Value.ToString(), Detail.Number);
    else if (Name == u"PerPrice")
        TryStrToFloatLoose(Value.ToString(), Detail.PerPrice);
    else if (Name == u"unitName")
        Detail.unitName = Value.ToString();
    else if (Name == u"ApplyCar")
        Detail.Applycar = Value.ToString();
    else if (Name == u"Comments")
        Detail.Comments = Value.ToString();
}

Ref<IWareElement> TWareRow::GetWareBySN(const QString& Text) {
    return KvAccountBook()->GetWareBySN(Text);
}

Ref<IWareElement> TWareRow::GetWareByBarCode(const QString& Text) {
    return KvAccountBook()->GetWareByBarCode(Text);
}

// The reader behind Query_WareStoreNumber; calling it directly bypasses the buffer.
Currency TWareRow::ReadWareStoreNumber() {
    Ref<IWareElement> ware = Get_WareElement();
    return ware ? ware->Query_StoreNumber() : Currency();
}

Currency TWareRow::ReadWareMoveInPerPrice() {
    Ref<IWareElement> ware = Get_WareElement();
    return ware ? ware->Query_MoveInperPrice() : Currency();
}

// Answered from the buffer once read. ForgetWareFigures drops the value when the line changes to
// another ware; a change of stock while the ware stays the same is not noticed here.
Currency TWareRow::Query_WareStoreNumber() {
    return SmartBuff().Get_SmartValue(this, &TWareRow::ReadWareStoreNumber);
}

Currency TWareRow::Query_WareMoveInPerPrice() {
    return SmartBuff().Get_SmartValue(this, &TWareRow::ReadWareMoveInPerPrice);
}

// Keeps the typed text first, so it stays on the line even when no ware matches. A text of 13
// characters is tried as a bar code; if that finds nothing, it is still tried as a serial code
// like a text of any other length.
void TWareRow::EnterWareSN(const QString& Text) {
    Detail.WareSN = Text;
    if (Text.size() == 13) {
        if (Ref<IWareElement> ware = GetWareByBarCode(Text)) {
            Set_WareElement(ware.get());
            return;
        }
    }
    Ref<IWareElement> bound = Get_WareElement();
    // Entering the bound ware's own code again ends here without a lookup, so the edited unit and
    // price stay.
    if (bound && bound->Get_SerialCode() == Text) return;
    // A lookup that finds nothing passes null, which unbinds the former ware and clears the price;
    // the line then does not keep a ware that contradicts its code.
    Set_WareElement(GetWareBySN(Text).get());
}

// Tries the text as a number, then as an expression: if the calculation returns "6", the number is
// 6. When neither gives a number the line falls back to 1, not to its former number.
void TWareRow::EnterNumberByCalc(const QString& Text) {
    if (TryStrToFloatLoose(Text, Detail.Number)) return;
    QString result;
    if (!JCalcText(Text, result) || !TryStrToFloatLoose(result, Detail.Number)) Detail.Number = Currency(1);
}

// The variant without calculation: an expression is not evaluated and ends as 1 unless the
// conversion accepts it.
void TWareRow::EnterNumberPlain(const QString& Text) {
    if (!TryStrToCurr(Text, Detail.Number)) Detail.Number = Currency(1);
}

// Tries the readings in order: plain number, the given calculation, then the text without its
// first 2 and its first 4 characters. "AB12.5" is thus read as 12.5 once the first two attempts
// fail. Unlike the number, a price has no fallback of 1: only an empty text sets zero.
void TWareRow::EnterPerPrice(const QString& Text, TCalcFunc Calc) {
    if (TryStrToFloatLoose(Text, Detail.PerPrice)) return;
    QString result;
    if (Calc(Text, result) && TryStrToFloatLoose(result, Detail.PerPrice)) return;
    if (TryStrToFloatLoose(Text.mid(2), Detail.PerPrice) || TryStrToFloatLoose(Text.mid(4), Detail.PerPrice))
        return;
    if (Text.isEmpty()) Detail.PerPrice = Currency();
}

// ---- TWareSet

QString TAdvWareRowClass::ClassName() const {
    // This name also serves as the column key in Get_ColumnUniqueString, so renaming a row class
    // changes the key under which its columns are known.
    return Type ? ClassNameOf(*Type) : QString();
}

TWareSet::TWareSet(const TAdvWareRowClass& RowClass)
    : FAdvWareRowClass(RowClass), FElements(MakeRef<TInterfaceList>()) {
    // Checked in debug builds only; NewEmptyRow calls New without a further test, so a row class
    // must always bring its factory.
    Q_ASSERT(RowClass.New);
    SetUniqueIID(CreateRandomGUID());
}

TWareSet::~TWareSet() = default;

// Serves the faces that helper objects implement and leaves the rest to TDBElement. A helper is
// made at the first request and kept by the set. The derived forms answer IDesignAbleCellset
// before they come here.
HRESULT TWareSet::QueryInterface(const TGUID& iid, Ref<IInterface>& out) {
    if (iid == IUISilk::InterfaceIID) {
        if (!FUiSilk) FUiSilk = std::make_unique<TUiSilk>(static_cast<IWareSet*>(this));
        out = static_cast<IUISilk*>(FUiSilk.get());
        return S_OK;
    }
    // The row-set methods are part of this class in every form, so a list form has to refuse the
    // interface here, before the base class is asked.
    if (iid == IRowSet::InterfaceIID && !IsRowSet()) return E_NOINTERFACE;
    if (iid == ICellSet::InterfaceIID || iid == ICellsetFunc::InterfaceIID || iid == IColumnsAble::InterfaceIID) {
        if (!FDesignAbleCellsetOP) {
            FDesignAbleCellsetOP = std::make_unique<TDesignAbleCellsetOP>(static_cast<IWareSet*>(this));
            // The columns are set up once, directly after creation, so that no face is handed out
            // with an uninitialised column model.
            FDesignAbleCellsetOP->Columns().IniTCellColumns();
        }
        // The column model is an object of its own; the other faces are the cellset's.
        if (FDesignAbleCellsetOP->QueryInterface(iid, out) == S_OK) return S_OK;
        out = Ref<IInterface>(static_cast<ICellSet*>(FDesignAbleCellsetOP.get()));
        return S_OK;
    }
    if (iid == IHtmlAble::InterfaceIID || iid == ICopyToClipboardAAble::InterfaceIID ||
        iid == ITextAble::InterfaceIID || iid == ICSVAble::InterfaceIID || iid == IExcelHtmlAble::InterfaceIID) {
        if (!FCellsetOp) FCellsetOp = std::make_unique<TCellsetOP>(static_cast<IWareSet*>(this));
        out = Ref<IInterface>(static_cast<IHtmlAble*>(FCellsetOp.get()));
        return S_OK;
    }
    return TDBElement::QueryInterface(iid, out);
}

HRESULT TWareSet::InitContextMenu(QList<QAction*>& Items, const TGUID& UIGUID) {
    // Any other view gets 1 and an untouched item list; 0 means that items were appended.
    if (UIGUID != IHtmlAble::InterfaceIID && UIGUID != IRowSet::InterfaceIID) return 1;
    const Ref<IInterface> self(static_cast<IWareSet*>(this)); // the item keeps the set alive
    Items.append(TMenuMaker{u"复制(&C)"_qs, [self](QObject*) {
                                if (const Ref<ICopyToClipboardAAble> copy = Supports<ICopyToClipboardAAble>(self))
                                    copy->CopyToClipboard();
                            }}.Build());
    // The lines handed to the desktop's spreadsheet program, once that hand-over exists.
    if (const auto& analyse = CellsetExcelSlots().ByExcel) {
        Items.append(NewSeparatorItem());
        // The slot is captured by copy, so the item does not depend on the slot's later state.
        Items.append(TMenuMaker{u"用Microsoft Excel 分析(&E)"_qs, [self, analyse](QObject*) {
                                    analyse(Ref<IInterface>(Supports<ICellSet>(self)).get());
                                }}.Build());
    }
    return 0;
}

QString TWareSet::Get_ColumnUniqueString() {
    return FAdvWareRowClass.ClassName();
}

QString TWareSet::Caption() {
    return u"配件清单"_qs;
}

QString TWareSet::TypeName() {
    return u"配件列表"_qs;
}

QString TWareSet::Hint() {
    QStringList captions;
    const int count = FElements->Count();
    for (int i = 0; i < std::min(count, 4); ++i) {
        Ref<IRow> row = Supports<IRow>(FElements->Get(i));
        // An element that is no IRow still adds an empty caption: "A", such an element and "C"
        // read "A,,C".
        captions << (row ? row->Caption() : QString());
    }
    QString text = captions.join(u',');
    if (count > 3) text += u"..."_qs;
    return text;
}

// Gives a row what it needs before any ware or XML reaches it: the book for lookups and the price
// handler for WareChanged. The handler is copied, so one assigned to the set later does not reach
// rows already made.
void TWareSet::PrepareRow(TWareRow* Row) {
    if (HasAccountBook()) Row->Set_AccountBook(Get_AccountBook().get());
    Row->FOnGetPerPriceEvent = FOnGetPerPriceEvent;
}

Ref<TWareRow> TWareSet::NewEmptyRow() {
    Ref<TWareRow> row = FAdvWareRowClass.New();
    PrepareRow(row.get());
    return row;
}

Ref<TWareRow> TWareSet::NewRow(const TXMLNode& Node) {
    Ref<TWareRow> row = NewEmptyRow();
    // Reading comes after PrepareRow, so the row already has its book. The period is copied from
    // the set, which is why FPeriodIID must be set before the set is filled.
    if (Ref<IXmlNodeAble> xml = Supports<IXmlNodeAble>(row)) xml->Set_XmlNode(Node);
    row->PeriodIID = FPeriodIID;
    return row;
}

// Goes through Set_WareElement, so the new line takes the ware's unit, the number 1 and the
// handler's price. The row is returned, not added to the set.
Ref<IInterface> TWareSet::CreateNewRow(IWareElement* Ware) {
    Ref<TWareRow> row = NewEmptyRow();
    row->Set_WareElement(Ware);
    return Ref<IWareRow>(row);
}

// Copies the source's values straight into the new row, so its number, unit and price are not
// replaced by the ware's defaults. The copy has an identity of its own.
Ref<IInterface> TWareSet::CreateNewRow(IWareRow* Source) {
    Ref<TWareRow> row = NewEmptyRow();
    if (Ref<IWareElement> ware = Source->Get_WareElement()) {
        row->Detail.WareIID = ware->IID();
        row->Detail.WareSN = ware->Get_SerialCode();
    }
    row->Detail.Number = Source->Get_Number();
    row->Detail.unitName = Source->Get_UnitName();
    row->Detail.PerPrice = Source->Get_PerPrice();
    row->Detail.Comments = Source->Get_Comments();
    if (Ref<ICarWareRow> car = Supports<ICarWareRow>(Source)) row->Detail.Applycar = car->Get_ApplyFor();
    return Ref<IWareRow>(row);
}

Ref<IRow> TWareSet::CreateNewRow() {
    return Supports<IRow>(NewEmptyRow());
}

// CreateI relies on this to produce the same form as the present set, so a derived form overrides
// it; otherwise its CreateI would answer a plain TWareSet.
Ref<TWareSet> TWareSet::NewSameSet() {
    return MakeRef<TWareSet>(FAdvWareRowClass);
}

// The new set shares row class, book and price handler but starts without lines.
Ref<IWareSet> TWareSet::CreateI() {
    Ref<TWareSet> set = NewSameSet();
    if (HasAccountBook()) set->Set_AccountBook(Get_AccountBook().get());
    set->FOnGetPerPriceEvent = FOnGetPerPriceEvent;
    return Ref<IWareSet>(set);
}

namespace {

// The row when it answers IRow and is assigned.
bool Counts(IInterface* item) {
    Ref<IRow> row = Supports<IRow>(item);
    return row && row->QueryIsAssigned();
}

} // namespace

Currency TWareSet::GetSum() {
    Currency sum;
    for (int i = 0, n = FElements->Count(); i < n; ++i) {
        Ref<IInterface> item = FElements->Get(i);
        Ref<IRow> row = Supports<IRow>(item);
        // Only a row that says it is unassigned is skipped. An element that is no IRow at all is
        // still summed, unlike in Counts, which rejects it.
        if (row && !row->QueryIsAssigned()) continue;
        // A line's amount counts whoever may see it; lists refuse its ISumAble then.
        if (Ref<IWareRow> line = Supports<IWareRow>(item))
            sum += line->Get_Amount();
        else if (Ref<ISumAble> able = Supports<ISumAble>(item))
            sum += able->GetSum();
    }
    return sum;
}

Currency TWareSet::GetWareNumber() {
    Currency sum;
    for (int i = 0, n = FElements->Count(); i < n; ++i) {
        Ref<IInterface> item = FElements->Get(i);
        Ref<IWareRow> line = Supports<IWareRow>(item);
        // Numbers are added with their sign: lines of 5 and -2 give 3.
        if (line && Counts(item.get())) sum += line->Get_Number();
    }
    return sum;
}

int TWareSet::GetWareLineCnt() {
    int count = 0;
    for (int i = 0, n = FElements->Count(); i < n; ++i) {
        Ref<IInterface> item = FElements->Get(i);
        if (Supports<IWareRow>(item) && Counts(item.get())) ++count;
    }
    return count;
}

// Stops at the first assigned row that fails and reports its column as x and its element index as
// y. With row 0 complete, row 1 unassigned and row 2 failing in column 3, ErrPt is (3, 2), since
// skipped rows keep their index. A set without any assigned row fails too, at (0, 0).
bool TWareSet::IsIntegrity(QPoint& ErrPt, QString& Info) {
    ErrPt = QPoint(0, 0);
    bool any = false;
    for (int j = 0, n = FElements->Count(); j < n; ++j) {
        Ref<IRow> row = Supports<IRow>(FElements->Get(j));
        if (!row || !row->QueryIsAssigned()) continue;
        any = true;
        int col = ErrPt.x();
        if (!row->QueryIsIntegrity(col, Info)) {
            ErrPt = QPoint(col, j);
            return false;
        }
        // The column a row leaves behind is the one handed to the next row's check.
        ErrPt.setX(col);
    }
    if (!any) {
        Info = u"数据为空"_qs;
        return false;
    }
    return true;
}

// Negates unassigned ware lines as well; a second call restores the numbers.
int TWareSet::Red() {
    for (int i = 0, n = FElements->Count(); i < n; ++i)
        if (Ref<IWareRow> line = Supports<IWareRow>(FElements->Get(i))) line->NegateNumber();
    return 0;
}

HRESULT TWareSet::OverwriteAfter(int Ps, IInterfaceList* List) {
    if (!List) return S_OK;
    // Ps is clamped to an existing line: 10 in a set of 4 lines starts at 3, and a negative Ps at
    // 0. For an empty set the upper bound is -1, which the outer max lifts to 0.
    const int start = std::max(0, std::min(Ps, FElements->Count() - 1));
    for (int i = 0, n = List->Count(); i < n; ++i) {
        const int target = start + i;
        const int count = FElements->Count();
        Ref<IInterface> item = List->Get(i);
        Ref<IWareRow> there = target < count ? Supports<IWareRow>(FElements->Get(target)) : nullptr;
        if (Ref<IWareRow> line = Supports<IWareRow>(item)) {
            if (target < count) {
                if (there) there->Assign(line.get());
            } else {
                FElements->Add(CreateNewRow(line.get()));
            }
        } else if (Ref<IWareElement> ware = Supports<IWareElement>(item)) {
            if (target < count) {
                if (there) there->Assign(ware.get());
            } else {
                FElements->Add(CreateNewRow(ware.get()));
            }
        }
    }
    return S_OK;
}

// ---- IRowSet

TRowCollectionOP& TWareSet::RowOp() {
    // The IRowSet methods below all forward to this one helper, made at the first call and kept
    // for the set's life.
    if (!FRowCollectionOP) FRowCollectionOP = std::make_unique<TRowCollectionOP>(static_cast<IWareSet*>(this));
    return *FRowCollectionOP;
}

Ref<IInterfaceList> TWareSet::SelectNewElements(IInterface* Source, const QString& SearchText) {
    return RowOp().SelectNewElements(Source, SearchText);
}
Ref<IProgressTaskCallback> TWareSet::NewProgressCallback() {
    return RowOp().NewProgressCallback();
}
int TWareSet::Get_ColumnCount() {
    return RowOp().Get_ColumnCount();
}
QString TWareSet::Get_ColumnCaption(int Index) {
    return RowOp().Get_ColumnCaption(Index);
}
Variant TWareSet::Get_ColumnSum(int Index) {
    return RowOp().Get_ColumnSum(Index);
}
uint32_t TWareSet::Get_ColumnStyle(int Index) {
    return RowOp().Get_ColumnStyle(Index);
}
Variant TWareSet::Get_CellValue(int Column, int Row) {
    return RowOp().Get_CellValue(Column, Row);
}
Variant TWareSet::Get_CellRichValue(int Column, int Row) {
    return RowOp().Get_CellRichValue(Column, Row);
}
void TWareSet::Set_CellValue(int Column, int Row, const Variant& Value) {
    RowOp().Set_CellValue(Column, Row, Value);
}
uint32_t TWareSet::Get_CellStyle(int Column, int Row) {
    return RowOp().Get_CellStyle(Column, Row);
}
QString TWareSet::Get_CellHint(int Column, int Row) {
    return RowOp().Get_CellHint(Column, Row);
}
Ref<IRow> TWareSet::Get_Row(int Index) {
    return RowOp().Get_Row(Index);
}
// The grid's way to a new row, through the helper; the overload taking a node above builds one
// from XML.
Ref<IRow> TWareSet::NewRow() {
    return RowOp().NewRow();
}
Ref<IRow> TWareSet::InsertRow(int Index) {
    return RowOp().InsertRow(Index);
}

// ---- XML

int TWareSet::Set_XmlNode(const TXMLNode& Node) {
    // A null node is refused with 1 and changes nothing. Otherwise the lines are appended to those
    // already present, so reading the same node twice doubles them.
    if (Node.IsNull()) return 1;
    for (const TXMLNode& child : Node.ChildElements(u"WareRow"_qs))
        FElements->Add(Ref<IWareRow>(NewRow(child)));
    return 0;
}

TXMLNode TWareSet::CreateNode() {
    Ref<TXMLDOMDocument> doc = MakeRef<TXMLDOMDocument>();
    TXMLNode root = doc->Node().AppendElement(u"Wareset"_qs);
    for (int i = 0, n = FElements->Count(); i < n; ++i) {
        Ref<IInterface> item = FElements->Get(i);
        // Unassigned rows are left out, so an editing grid's blank rows do not come back on
        // reading, and the lines after them move up.
        if (!Counts(item.get())) continue;
        if (Ref<IXmlNodeAble> xml = Supports<IXmlNodeAble>(item)) root.AppendCopy(xml->CreateNode());
    }
    return root;
}

QString TWareSet::XmlText() {
    return CreateNode().Xml();
}

// ---- drop

Qt::DropAction TWareSet::DragOver(const QMimeData* data) {
    Ref<IInterfaceList> list = InterfaceListOf(data);
    // The first item decides for the whole list; OverwriteAfter later tests the items one by one.
    if (!list || list->Count() < 1 || !Supports<IWareRow>(list->Get(0))) return Qt::IgnoreAction;
    return Qt::CopyAction;
}

HRESULT TWareSet::Drop(const QMimeData* data, Qt::DropAction& effect) {
    if (Ref<IInterfaceList> list = InterfaceListOf(data)) {
        // A drop starts at the first line wherever the pointer is, overwriting from the top and
        // appending what exceeds the set. Data without an interface list leaves lines and effect
        // untouched and still answers S_OK.
        OverwriteAfter(0, list.get());
        effect = Qt::CopyAction;
    }
    return S_OK;
}

} // namespace kv
