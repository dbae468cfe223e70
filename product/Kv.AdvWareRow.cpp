// The row kinds: columns, styles, colours, hints, input and the line check by kind.
#include "product/Kv.AdvWareRow.h"

#include "accountbook/Kv.Power.h"
#include "core/SysUtils.h"
#include "core/uJCalc.h"
#include "core/velm.ECS.h"
#include "core/velm.HoldMenu.h"
#include "core/velm.MsgBox.h"
#include "elements/Sql.DbAtomBeElement.h"

#include <QAction>

#include <algorithm>

namespace kv {

namespace {

using C = TWareColumn;

// ColorOf returns one of these two values, or 0 when the cell needs no colour of its own.
constexpr uint32_t clSuspicious = 0xFF00FF; // magenta
constexpr uint32_t clAmount = 0x808080;     // grey

// A cell's index is its position in the list for the line, so moving an entry changes what an
// index means to every getter and setter that goes through ColumnOf.
const QList<TWareColumn> CommonColumns = {C::WareSN, C::WareName, C::Unit, C::Number, C::PerPrice, C::Amount};
const QList<TWareColumn> CarColumns = {C::WareSN, C::WareName, C::Car,   C::Unit,
                                       C::Number, C::PerPrice, C::Amount};
// The order line has no Amount column and ends in Comments, so position 6 means something
// different here than in CarColumns.
const QList<TWareColumn> OrderColumns = {C::WareSN, C::WareName, C::Car,     C::Unit,
                                         C::Number, C::PerPrice, C::Comments};

// These names are the keys for attribute access. They must match the spelling that AttrValueOf and
// SetAttrValueOf compare with.
const QStringList CommonAttrs = {u"IID"_qs,      u"WareIID"_qs,  u"Number"_qs,
                                 u"PerPrice"_qs, u"unitName"_qs, u"Comments"_qs};
const QStringList CarAttrs = {u"IID"_qs,      u"WareIID"_qs,  u"Number"_qs,  u"PerPrice"_qs,
                              u"unitName"_qs, u"ApplyCar"_qs, u"Comments"_qs};
// WareName and SerialCode appear in this set but not in the other two. TOrderAdvWareRow answers
// them itself from WareDetail.
const QStringList OrderAttrs = {u"IID"_qs,        u"WareIID"_qs,  u"WareName"_qs,
                                u"SerialCode"_qs, u"Number"_qs,   u"PerPrice"_qs,
                                u"unitName"_qs,   u"ApplyCar"_qs, u"Comments"_qs};

// None gives a null string, so an index outside the columns ends up with an empty caption instead
// of an error.
QString CaptionOf(TWareColumn column) {
    switch (column) {
    case C::WareSN:
        return u"配件编号"_qs;
    case C::WareName:
        return u"名称"_qs;
    case C::Car:
        return u"车型"_qs;
    case C::Unit:
        return u"单位"_qs;
    case C::Number:
        return u"数量"_qs;
    case C::PerPrice:
        return u"单价"_qs;
    case C::Amount:
        return u"合计"_qs;
    case C::Comments:
        return u"备注"_qs;
    case C::None:
        break;
    }
    return {};
}

// price > reference x num / den, exactly.
bool Above(Currency price, Currency reference, int num, int den) {
    // Cross-multiplying avoids the rounding of a division, and 128 bits leave room for the
    // product. With 11/10 and a raw reference of 1000 the test is price x 10 > 11000, so 1100 is
    // not above and 1101 is. The denominator must be positive or the comparison turns round.
    return __int128(price.Raw()) * den > __int128(reference.Raw()) * num;
}

// The mirror of Above, also strict: with 8/10 and a raw reference of 1000 the test is price x 10 <
// 8000, so 800 passes and 799 is below. Against a zero reference no positive price is below, while
// every positive price is above.
bool Below(Currency price, Currency reference, int num, int den) {
    return __int128(price.Raw()) * den < __int128(reference.Raw()) * num;
}

} // namespace

// Kind selects the checks and styles, the column list maps positions to cells, and the names list
// the attributes. The derived constructors choose the matching column and attribute sets.
TAdvWareRow::TAdvWareRow(TWareRowKind Kind, QList<TWareColumn> Columns, QStringList AttrNames)
    : FKind(Kind), FColumns(std::move(Columns)), FAttrNames(std::move(AttrNames)) {}

// Accepts any index, including -1, and turns a bad one into None. The getters rely on this and do
// no range check of their own.
TWareColumn TAdvWareRow::ColumnOf(int Col) const {
    return Col >= 0 && Col < FColumns.size() ? FColumns[Col] : C::None;
}

// Searches by meaning, so it follows changes to the lists: 3 for the common columns, 4 for the car
// and order columns. A list without Number would give -1.
int TAdvWareRow::NumberColumn() const {
    return int(FColumns.indexOf(C::Number));
}

QString TAdvWareRow::Caption() {
    Ref<IWareElement> ware = Get_WareElement();
    return ware ? ware->Caption() : QString();
}

QString TAdvWareRow::Get_ColumnCaption(int Index) {
    return CaptionOf(ColumnOf(Index));
}

// Cells that describe the ware are read from the ware element, the others from the line's own
// Detail, so a line with no ware still shows its numbers and comments.
Variant TAdvWareRow::Get_ColumnValue(int Index) {
    switch (ColumnOf(Index)) {
    case C::WareSN: {
        Ref<IWareElement> ware = Get_WareElement();
        // Without a ware the number held in Detail is shown, so an entry that matched nothing
        // stays visible for correction.
        return ware ? ware->Get_SerialCode() : Detail.WareSN;
    }
    case C::WareName: {
        Ref<IWareElement> ware = Get_WareElement();
        // The name has no fallback in Detail, so the cell is empty until a ware is found.
        return ware ? ware->Get_WareName() : QString();
    }
    case C::Car:
        return Detail.Applycar;
    case C::Unit:
        return Detail.unitName;
    case C::Number:
        return Detail.Number;
    case C::PerPrice:
        return Detail.PerPrice;
    case C::Amount:
        return Get_Amount();
    case C::Comments:
        return Detail.Comments;
    case C::None:
        break;
    }
    return {};
}

// Takes two sorts of input: an interface value sets the ware, anything else is converted to text
// and handled according to the column and kind.
void TAdvWareRow::Set_ColumnValue(int Index, const Variant& Value) {
    const TWareColumn column = ColumnOf(Index);
    if (Value.VarType() == TVarType::Interface) {
        // A ware chosen for the line.
        if (column == C::WareSN)
            if (Ref<IWareElement> ware = Value.AsInterface<IWareElement>()) Set_WareElement(ware.get());
        // Returns for every interface value, even one that is no ware or is aimed at another
        // column, so an object is never converted to text and stored as cell input.
        return;
    }
    const QString text = Value.ToString();
    // Common and Move lines take the plain number entry and JCalcExpr for prices. The other kinds
    // take EnterNumberByCalc and JCalcText.
    const bool common = FKind == TWareRowKind::Common || FKind == TWareRowKind::Move;
    switch (column) {
    case C::WareSN:
        EnterWareSN(text);
        break;
    case C::Car:
        Detail.Applycar = text;
        break;
    case C::Unit:
        Detail.unitName = text;
        break;
    case C::Number:
        common ? EnterNumberPlain(text) : EnterNumberByCalc(text);
        break;
    case C::PerPrice:
        EnterPerPrice(text, common ? &JCalcExpr : &JCalcText);
        break;
    case C::Comments:
        Detail.Comments = text;
        break;
    // Input to these cells is dropped without an error: the name comes from the ware and the
    // amount from Get_Amount.
    case C::WareName:
    case C::Amount:
    case C::None:
        break;
    }
}

// One shared set of page callbacks, created on the first call. The reference is writable so that
// other code can install the callbacks, and LinePage tests each one before calling it.
TWareLinePages& WareLinePages() {
    static TWareLinePages pages;
    return pages;
}

namespace {

// The interface GUID of out-store vouchers, the kind whose guide an out-store line asks for.
constexpr TGUID OutStoreRoomElementIID = TGUID::FromLiteral("{E1DFC8C2-6006-46F6-B989-A817F56302CE}");

// Turns a null page into an empty Variant, so the receiver does not get a Variant that holds a
// null interface.
Variant PageValue(const Ref<IInterface>& Page) {
    return Page ? Variant(Page) : Variant();
}

} // namespace

// Gives the distribution page for the number and the price guide for the price. The result is
// empty without an account book, without a ware, or when the callback for that column is not
// installed.
Variant TAdvWareRow::LinePage(TWareColumn Column) {
    // The book is tested first because both callbacks receive it. The local Ref also holds the
    // ware while its raw pointer is passed on.
    const Ref<IWareElement> ware = HasAccountBook() ? Get_WareElement() : nullptr;
    if (!ware) return {};
    const TWareLinePages& pages = WareLinePages();
    if (Column == C::Number && pages.Distribution) return PageValue(pages.Distribution(Get_AccountBook().get(), ware.get()));
    if (Column == C::PerPrice && pages.GetPriceGuide)
        return PageValue(pages.GetPriceGuide(Get_AccountBook().get(), ware.get(), nullptr, OutStoreRoomElementIID));
    return {};
}

// Common and Move lines answer with an empty string, out-store and order lines with a page for
// certain cells, and what remains with the column caption.
Variant TAdvWareRow::Get_ColumnRichValue(int Index) {
    const TWareColumn column = ColumnOf(Index);
    if (column == C::None) return {};
    switch (FKind) {
    case TWareRowKind::Common:
    case TWareRowKind::Move:
        return QString();
    case TWareRowKind::Out:
        // The page is returned even when it is empty. These cells do not fall back to the caption.
        if (column == C::Number || column == C::PerPrice) return LinePage(column);
        break;
    case TWareRowKind::Order:
        // Order lines offer a page for the number alone; their price cell gets the caption.
        if (column == C::Number) return LinePage(column);
        break;
    default:
        break;
    }
    return CaptionOf(column);
}

// Chooses the price cell's style and adds an error or warning mark where the kind has price
// limits. VoucherHint words the matching messages, so a limit changed here must be changed there
// too.
uint32_t TAdvWareRow::PriceStyle(IWareElement* Ware) {
    const Currency price = Detail.PerPrice;
    switch (FKind) {
    case TWareRowKind::Common:
    case TWareRowKind::Car:
        return 0x20000800;
    case TWareRowKind::Order:
        return 0x20000000;
    case TWareRowKind::Move:
    case TWareRowKind::In: {
        if (!Ware) return 0x20000000;
        const Currency avg = Query_WareMoveInPerPrice();
        // With an average of 100, a price of 110 is still plain, 110.01 is an error, 80 is plain
        // and 79.99 is a warning. If the average is zero, every positive price counts as too high.
        if (price < Currency() || Above(price, avg, 11, 10)) return 0x20000800 | ecsMarkError;
        if (Below(price, avg, 8, 10)) return 0x20000800 | ecsMarkWarning;
        return 0x20000800;
    }
    case TWareRowKind::Out:
    case TWareRowKind::Quotation: {
        if (!Ware) return 0x20000000;
        const Currency avg = Query_WareMoveInPerPrice();
        // An outgoing price must be positive and must reach both the ware's Get_InStandPrice and
        // the average. Being equal to either is accepted.
        if (price <= Currency() || price < Ware->Get_InStandPrice() || price < avg)
            return 0x20000800 | ecsMarkError;
        // The ceiling is five times the larger reference: with an average of 80 and an out price
        // of 100, 500 passes and 500.01 is marked. Out-store lines get a warning for this,
        // quotations an error.
        if (Above(price, std::max(avg, Ware->Get_OutStandPrice()), 5, 1))
            return 0x20000800 | (FKind == TWareRowKind::Out ? ecsMarkWarning : ecsMarkError);
        return 0x20000800;
    }
    }
    return 0x20000800;
}

// Styles depend on whether the line is of a voucher kind, whether it has a ware and whether its
// data agree with that ware. The ware comes from WareElementToDraw, as in ColorOf, whereas the
// values and hints use Get_WareElement.
uint32_t TAdvWareRow::Get_ColumnStyle(int Index) {
    const TWareColumn column = ColumnOf(Index);
    const bool plain = !IsVoucherKind();
    Ref<IWareElement> ware = column == C::None ? nullptr : WareElementToDraw();
    switch (column) {
    case C::WareSN:
        if (plain) return 0x10000400;
        if (ware) return 0x10000000;
        // An empty number keeps the style of the plain kinds; a number that was entered but found
        // no ware gets a different one.
        return Detail.WareSN.isEmpty() ? 0x10000400 : 0x10000404;
    case C::WareName:
        return plain || !ware ? 0x10000400 : 0x10000000;
    case C::Car:
        // The car is compared with the ware's only on voucher lines that have a ware, and the two
        // texts must be identical to count as a match.
        return !plain && ware && ware->Get_ApplyFor() != Detail.Applycar ? 0x10000004 : 0x10000000;
    case C::Unit:
        if (plain || !ware || ware->Get_unitName() == Detail.unitName) return 0x10000000;
        // A unit that differs from the ware's is styled differently on in-store lines than on the
        // other voucher kinds.
        return FKind == TWareRowKind::In ? 0x10000002 : 0x10000004;
    case C::Number: {
        if (plain) return 0x40000800;
        if (!ware) return 0x44000000;
        bool wrong = Detail.Number.IsZero();
        // Stock limits out-store lines only: with 5 in stock, 5 passes and 6 is wrong. A zero
        // number is already wrong, so the stock query is skipped for it.
        if (FKind == TWareRowKind::Out) wrong = wrong || Detail.Number > Query_WareStoreNumber();
        return wrong ? 0x44000804 : 0x44000800;
    }
    case C::PerPrice:
        return PriceStyle(ware.get());
    case C::Amount:
        switch (FKind) {
        case TWareRowKind::Common:
            return 0x20080000;
        case TWareRowKind::Car:
            return 0x20080040;
        case TWareRowKind::In:
            return 0x24080040;
        // Serves Out, Move and Quotation; the order line has no Amount column.
        default:
            return 0x24080000;
        }
    case C::Comments:
    case C::None:
        break;
    }
    return 0x10000000;
}

// Returns magenta for a doubtful cell, grey for the amount and 0 otherwise. Apart from the ware
// number, a cell is doubted only when there is a ware to judge it against.
uint32_t TAdvWareRow::ColorOf(int Column) {
    const TWareColumn column = ColumnOf(Column);
    // The amount is settled before the ware is looked up, since its colour does not depend on one.
    if (column == C::Amount) return clAmount;
    Ref<IWareElement> ware = column == C::None ? nullptr : WareElementToDraw();
    bool suspicious = false;
    switch (column) {
    case C::WareSN: // only the lines with a car column mark an unknown number
        suspicious = !ware && FColumns.contains(C::Car);
        break;
    case C::Car:
        suspicious = ware && ware->Get_ApplyFor() != Detail.Applycar;
        break;
    case C::Unit:
        suspicious = ware && ware->Get_unitName() != Detail.unitName;
        break;
    case C::Number:
        // The limit is one, not zero, so a fraction such as 0.5 is coloured as well.
        suspicious = ware && Detail.Number < Currency(1);
        break;
    case C::PerPrice:
        suspicious = ware && Detail.PerPrice <= Currency();
        break;
    default:
        break;
    }
    return suspicious ? clSuspicious : 0;
}

// Gives the message for one cell of a voucher line, or an empty string when nothing is wrong. A
// missing ware is reported on the number cell alone, because the other checks need a ware to
// compare with.
QString TAdvWareRow::VoucherHint(TWareColumn Column, IWareElement* Ware) {
    const bool inKind = FKind == TWareRowKind::In || FKind == TWareRowKind::Move;
    switch (Column) {
    case C::WareSN:
        return Ware ? QString() : Format(u"无效的配件编号 %0:s ", {Detail.WareSN});
    case C::Car:
        return Ware && Ware->Get_ApplyFor() != Detail.Applycar ? u"使用车型错误"_qs : QString();
    case C::Unit:
        return Ware && Ware->Get_unitName() != Detail.unitName ? u"单位不正确"_qs : QString();
    case C::Number: {
        if (!Ware) return {};
        // For In and Move lines zero is the only number refused, and stock plays no part.
        if (inKind) return Detail.Number.IsZero() ? u"数量不能为0"_qs : QString();
        if (Detail.Number < Currency(1)) return u"出库数量不能为负数或零"_qs;
        const Currency stock = Query_WareStoreNumber();
        // The message names the stock at hand: with 5 in stock a number of 6 is reported, while 5
        // gives no hint.
        return stock < Detail.Number ? Format(u"现有库存量%m不足以出库", {stock}) : QString();
    }
    case C::PerPrice: {
        if (!Ware) return {};
        const Currency price = Detail.PerPrice;
        const Currency avg = Query_WareMoveInPerPrice();
        // Uses the same 110 and 80 percent limits as PriceStyle, with the average inserted into
        // the text. The doubled percent signs are there because Format treats a single one as the
        // start of a placeholder.
        if (inKind) {
            if (price < Currency()) return u"价格不能为负数"_qs;
            if (Above(price, avg, 11, 10))
                return Format(u"价格超过平均订货价格(%m)10%%\r\n请核实价格", {avg});
            if (Below(price, avg, 8, 10)) return Format(u"价格低于平均订货价格(%m)80%%\r\n请核实价格", {avg});
            return {};
        }
        // Taking the larger reference covers both lower limits in one test. With an average of 80
        // and an in price of 90, 89 is too low although it exceeds the average.
        if (price < std::max(avg, Ware->Get_InStandPrice())) return u"价格过低"_qs;
        if (Above(price, std::max(avg, Ware->Get_OutStandPrice()), 5, 1)) return u"价格过高"_qs;
        return {};
    }
    default:
        return {};
    }
}

// Voucher lines take their cell hints from VoucherHint; the other kinds use the shorter set of
// checks below.
QString TAdvWareRow::GetHint(int Column) {
    Ref<IWareElement> ware = Get_WareElement();
    if (IsVoucherKind()) {
        // Column -1 stands for the line as a whole: its comments come first, then the ware's own
        // hint, then nothing.
        if (Column == -1)
            return !Detail.Comments.isEmpty() ? Detail.Comments : ware ? ware->Hint() : QString();
        return VoucherHint(ColumnOf(Column), ware.get());
    }
    // Outside the voucher kinds a line without a ware gives no hint, not even for an unknown
    // number.
    if (!ware) return {};
    switch (ColumnOf(Column)) {
    case C::Car:
        return ware->Get_ApplyFor() != Detail.Applycar ? u"使用车型错误"_qs : QString();
    case C::Unit:
        return ware->Get_unitName() != Detail.unitName ? u"单位错误"_qs : QString();
    case C::Number:
        return Detail.Number < Currency(1) ? u"数量小于1"_qs : QString();
    case C::PerPrice:
        return Detail.PerPrice <= Currency() ? u"价格不正确"_qs : QString();
    default:
        return {};
    }
}

// Tells whether the line is complete. Col and Info are written only on failure, so the caller may
// read them only after false.
bool TAdvWareRow::QueryIsIntegrity(int& Col, QString& Info) {
    if (IsAssigned() && !Detail.Number.IsZero()) return true;
    // Both reasons for failure lead to the same cell and message, so an unassigned line is also
    // reported at its number.
    Col = NumberColumn();
    Info = u"数量不能为零"_qs;
    return false;
}

void TAdvWareRow::EditComments() {
    Ref<IWareElement> ware = Get_WareElement();
    // The ware's number and name title the box so that the user can see which line is being
    // annotated; without a ware a general title is used.
    TMsgBox box{ware ? ware->Get_SerialCode() + u' ' + ware->Get_WareName() : u"设置备注"_qs,
                u"请输入备注信息"_qs};
    // The box edits a copy, so the stored comments stay as they were unless InputQuery returns
    // true.
    QString text = Detail.Comments;
    if (box.InputQuery(text)) Detail.Comments = text;
}

// ---- kinds

TAdvCommWareRow::TAdvCommWareRow(TWareRowKind Kind) : TAdvWareRow(Kind, CommonColumns, CommonAttrs) {}

// The kind is a parameter because lines of several kinds can share the car layout while FKind
// still selects their checks.
TAdvCarWareRow::TAdvCarWareRow(TWareRowKind Kind) : TAdvWareRow(Kind, CarColumns, CarAttrs) {}

HRESULT TAdvCarWareRow::InitContextMenu(QList<QAction*>& Items, const TGUID&) {
    TMenuMaker maker;
    maker.Caption = u"设置行备注"_qs;
    // The item keeps the line alive: a menu may outlive the grid's rows.
    maker.OnClick = [self = Ref<TAdvCarWareRow>(this)](QObject*) { self->EditComments(); };
    Items << maker.Build(); // after what the caller has put in, such as the grid's line commands
    return S_OK;
}

TOrderAdvWareRow::TOrderAdvWareRow() : TAdvWareRow(TWareRowKind::Order, OrderColumns, OrderAttrs) {}

// Keeps the order line's own copy of the name and number in step with the ware. Ware must not be
// null, since it is dereferenced here.
void TOrderAdvWareRow::WareChanged(IWareElement* Ware) {
    TAdvWareRow::WareChanged(Ware);
    WareDetail.WareName = Ware->Get_WareName();
    WareDetail.SerialCode = Ware->Get_SerialCode();
}

// Answers the two copied attributes from WareDetail, without asking the ware, and leaves other
// names to the base class.
Variant TOrderAdvWareRow::AttrValueOf(const QString& Name) {
    if (Name == u"WareName") return WareDetail.WareName;
    if (Name == u"SerialCode") return WareDetail.SerialCode;
    return TAdvWareRow::AttrValueOf(Name);
}

// The counterpart of AttrValueOf. Writing either name changes only the copy in WareDetail and does
// not choose a ware.
void TOrderAdvWareRow::SetAttrValueOf(const QString& Name, const Variant& Value) {
    if (Name == u"WareName")
        WareDetail.WareName = Value.ToString();
    else if (Name == u"SerialCode")
        WareDetail.SerialCode = Value.ToString();
    else
        TAdvWareRow::SetAttrValueOf(Name, Value);
}

// ---- list columns

// What a list column shows.
enum class TListValue {
    // ListValue needs a case for each value that should show something; one without a case comes
    // out as an empty string. OrderPrice and OrderAmount differ from PerPrice and Amount in being
    // empty when the price is zero.
    WareSN, FactorySN, WareName, OtherDeploy, Origin, LineCar, ApplyFor, BarCode, FolderPath, Stock,
    MoveCost, Unit, Number, PerPrice, Amount, PeriodCost, PeriodCostAmount, Margin, MarginRate, SalePrice,
    SalePriceAmount, SaleDiscount, OrderPrice, OrderAmount, Nothing, Comments
};

// The price-viewing right that guards a list column.
enum class TListRight { None, ReferInPrice, PeriodCost, TransferPrice, WholesalePrice };

// One entry of the column tables below. The last two fields have defaults, so an entry names a
// right or a rich caption only when it needs one.
struct TWareListColumn {
    // Points to a string literal, which lives as long as the program; the struct neither copies
    // nor frees it.
    const char16_t* Caption;
    TListValue Value;
    int Priority;
    uint32_t Style;
    TListRight Right = TListRight::None;
    bool RichCaption = false; // the rich value is the caption text
};

namespace {

using V = TListValue;
using R = TListRight;
using TListColumns = QList<TWareListColumn>;

// The two Sum styles are their base style plus 0x04000000, and lsAmount is lsMoneySum plus 0x40.
constexpr uint32_t lsText = 0x10000000, lsHtml = 0x10004000, lsCentre = 0x10020000, lsNumber = 0x40000000,
                   lsNumberSum = 0x44000000, lsMoney = 0x20000000, lsMoneySum = 0x24000000,
                   lsAmount = 0x24000040, lsPercent = 0x40001000;

// Columns 0 to 8 of the in-store, out-store, quotation and order lists.
TListColumns WareColumns(bool RichCaption) {
    // The first column ignores RichCaption because RichValue handles the ware number before it
    // looks at that flag. Columns added by a list start at index 9.
    return {{u"配件编号", V::WareSN, 0, lsHtml},
            {u"工厂编码", V::FactorySN, -1, lsText, R::None, RichCaption},
            {u"名称", V::WareName, 0, lsText, R::None, RichCaption},
            {u"规格型号", V::OtherDeploy, -1, lsText, R::None, RichCaption},
            {u"产地", V::Origin, -1, lsText, R::None, RichCaption},
            {u"车型", V::LineCar, 0, lsText, R::None, RichCaption},
            {u"适用车型", V::ApplyFor, -1, lsText, R::None, RichCaption},
            {u"商品条码", V::BarCode, -1, lsText, R::None, RichCaption},
            {u"配件路径", V::FolderPath, -1, lsText, R::None, RichCaption}};
}

// The price and the amount need the same right. Without it both are masked and QueryInterface also
// refuses the total.
const TListColumns InListColumns =
    WareColumns(false) + TListColumns{{u"库存数", V::Stock, -1, lsNumber},
                                      {u"移动成本", V::MoveCost, -1, lsMoney},
                                      {u"单位", V::Unit, 0, lsCentre},
                                      {u"数量", V::Number, 0, lsNumberSum},
                                      {u"单价", V::PerPrice, 0, lsMoney, R::ReferInPrice},
                                      {u"合计", V::Amount, 0, lsAmount, R::ReferInPrice},
                                      {u"备注", V::Comments, -1, lsText}};

// The cost and margin columns are guarded together, since a visible margin next to the price would
// give the cost away. The amount carries no right, so the total stays available.
const TListColumns OutListColumns =
    WareColumns(false) + TListColumns{{u"单位", V::Unit, 0, lsCentre},
                                      {u"库存数", V::Stock, -1, lsNumber},
                                      {u"数量", V::Number, 0, lsNumberSum},
                                      {u"单价", V::PerPrice, 0, lsMoney},
                                      {u"合计", V::Amount, 0, lsAmount},
                                      {u"移动成本", V::PeriodCost, -1, lsMoney, R::TransferPrice},
                                      {u"成本合计", V::PeriodCostAmount, -1, lsMoneySum, R::TransferPrice},
                                      {u"毛利", V::Margin, -1, lsMoneySum, R::TransferPrice},
                                      {u"毛利率", V::MarginRate, -1, lsPercent, R::TransferPrice},
                                      {u"参考单价", V::SalePrice, -1, lsMoney},
                                      {u"销售折扣", V::SaleDiscount, -1, lsPercent},
                                      {u"备注", V::Comments, -1, lsText}};

// Every column but the first has its caption as rich value. The two starred columns use Nothing,
// so their cells stay empty under the caption.
const TListColumns QuotationListColumns =
    WareColumns(true) + TListColumns{{u"库存数", V::Stock, -1, lsNumber, R::None, true},
                                     {u"成本价", V::PeriodCost, -1, lsMoney, R::TransferPrice, true},
                                     {u"单位", V::Unit, 0, lsCentre, R::None, true},
                                     {u"数量", V::Number, 0, lsNumberSum, R::None, true},
                                     {u"单价", V::PerPrice, 0, lsMoney, R::None, true},
                                     {u"合计", V::Amount, 0, lsAmount, R::None, true},
                                     {u"单价*", V::Nothing, -1, lsMoney, R::None, true},
                                     {u"合计*", V::Nothing, -1, lsMoney, R::None, true},
                                     {u"备注", V::Comments, -1, lsText, R::None, true}};

// Uses OrderPrice and OrderAmount, so a line not yet priced shows blanks instead of zeros.
const TListColumns OrderListColumns =
    WareColumns(true) + TListColumns{{u"库存数", V::Stock, -1, lsNumber, R::None, true},
                                     {u"单位", V::Unit, 0, lsCentre, R::None, true},
                                     {u"数量", V::Number, 0, lsNumberSum, R::None, true},
                                     {u"单价", V::OrderPrice, 0, lsMoney, R::None, true},
                                     {u"合计", V::OrderAmount, 0, lsAmount, R::None, true},
                                     {u"单价*", V::Nothing, -1, lsMoney, R::None, true},
                                     {u"合计*", V::Nothing, -1, lsMoney, R::None, true},
                                     {u"备注", V::Comments, 0, lsText, R::None, true}};

// The rich values of the move list follow its values and rights, the sale prices excepted.
const TListColumns MoveListColumns = {{u"配件编号", V::WareSN, 0, lsHtml},
                                      {u"工厂编码", V::FactorySN, -1, lsText},
                                      {u"名称", V::WareName, 0, lsText},
                                      {u"规格型号", V::OtherDeploy, -1, lsText},
                                      {u"产地", V::Origin, -1, lsText},
                                      {u"车型", V::ApplyFor, -1, lsText},
                                      {u"商品条码", V::BarCode, -1, lsText},
                                      {u"配件路径", V::FolderPath, -1, lsText},
                                      {u"单位", V::Unit, 0, lsCentre},
                                      {u"数量", V::Number, 0, lsNumberSum},
                                      {u"库存数", V::Stock, -1, lsNumber},
                                      {u"单价", V::PerPrice, 0, lsMoney, R::PeriodCost},
                                      {u"合计", V::Amount, 0, lsMoneySum, R::PeriodCost},
                                      {u"移动成本", V::PeriodCost, -1, lsMoney, R::TransferPrice},
                                      {u"成本合计", V::PeriodCostAmount, -1, lsMoneySum, R::TransferPrice},
                                      {u"销价", V::SalePrice, -1, lsMoney, R::WholesalePrice, true},
                                      {u"销价合计", V::SalePriceAmount, -1, lsMoneySum, R::WholesalePrice, true},
                                      {u"备注", V::Comments, -1, lsText}};

// Returns a pointer to a table that lives as long as the program and must not be freed. Null for
// Common and Car means that these lines have no list form, which ColumnCount and QueryInterface
// both rely on.
const TListColumns* ListColumnsOf(TWareRowKind Kind) {
    switch (Kind) {
    case TWareRowKind::In:
        return &InListColumns;
    case TWareRowKind::Out:
        return &OutListColumns;
    case TWareRowKind::Quotation:
        return &QuotationListColumns;
    case TWareRowKind::Order:
        return &OrderListColumns;
    case TWareRowKind::Move:
        return &MoveListColumns;
    case TWareRowKind::Common:
    case TWareRowKind::Car:
        break;
    }
    return nullptr;
}

const QString Div0 = QStringLiteral("DIV0");

// Price / Reference as a floating value; "DIV0" for a zero reference.
Variant Ratio(Currency Price, Currency Reference) {
    // Testing for zero first keeps infinity or NaN out of the cell. Callers that go on calculating
    // must check that the result is numeric.
    if (Reference.IsZero()) return Div0;
    return Price.ToDouble() / Reference.ToDouble();
}

} // namespace

// The one range check for the list methods: null covers both a kind without a table and a bad
// index. The pointer leads into a constant table, so it stays valid.
const TWareListColumn* TAdvWareRow::ListColumn(int Index) const {
    const TListColumns* columns = ListColumnsOf(FKind);
    return columns && Index >= 0 && Index < columns->size() ? &(*columns)[Index] : nullptr;
}

// Decides whether the user may see a column. Unguarded columns return at once, without the account
// book being asked.
bool TAdvWareRow::MaySee(const TWareListColumn& Column) {
    if (Column.Right == R::None) return true;
    const TKvPower power{Supports<IAuthorityAccountBook>(Get_AccountBook())};
    switch (Column.Right) {
    case R::ReferInPrice:
        return power.CanViewReferInPrice();
    case R::PeriodCost:
        return power.CanViewPeriodCost();
    case R::TransferPrice:
        return power.CanViewTransferPrice();
    case R::WholesalePrice:
        return power.CanViewWholesalePrice();
    case R::None:
        break;
    }
    // A right added to TListRight without a case above would end here and leave its column visible
    // to everyone.
    return true;
}

int TAdvWareRow::ColumnCount() {
    const TListColumns* columns = ListColumnsOf(FKind);
    return columns ? int(columns->size()) : 0;
}

QString TAdvWareRow::Columns(int Index) {
    const TWareListColumn* column = ListColumn(Index);
    return column ? QString::fromUtf16(column->Caption) : QString();
}

int TAdvWareRow::ColumnsPriority(int Index) {
    const TWareListColumn* column = ListColumn(Index);
    return column ? column->Priority : -1;
}

// Without the right, the masked style replaces the column's whole style instead of being added to
// it.
uint32_t TAdvWareRow::ColumnStyle(int Index) {
    const TWareListColumn* column = ListColumn(Index);
    if (!column) return lsText;
    return MaySee(*column) ? column->Style : ecsMasked;
}

Variant TAdvWareRow::Values(int Index) {
    const TWareListColumn* column = ListColumn(Index);
    // A hidden value comes back as an empty string, so the figure itself never reaches the list,
    // whatever the list does with the style.
    if (!column || !MaySee(*column)) return QString();
    return ListValue(*column);
}

// The order of the tests matters: first the link text for the ware number, then the caption, and
// last Values, which applies the rights.
Variant TAdvWareRow::RichValue(int Index) {
    const TWareListColumn* column = ListColumn(Index);
    if (!column) return QString();
    if (column->Value == V::WareSN) {
        const Ref<IHrefElement> href = Supports<IHrefElement>(Get_WareElement());
        return href ? href->Get_HrefText() : QString();
    }
    // Comes before the rights check, so a guarded column still gives its caption; no figure is
    // revealed by that.
    if (column->RichCaption) return QString::fromUtf16(column->Caption);
    return Values(Index);
}

// Does not check rights itself. Values calls MaySee first, and any new caller must do the same.
Variant TAdvWareRow::ListValue(const TWareListColumn& Column) {
    switch (Column.Value) {
    case V::LineCar:
        return Detail.Applycar;
    case V::Unit:
        return Detail.unitName;
    case V::Number:
        return Detail.Number;
    case V::PerPrice:
        return Detail.PerPrice;
    case V::Amount:
        return Get_Amount();
    case V::OrderPrice:
        // Both arms are wrapped in Variant because the conditional operator needs a common type
        // for text and money.
        return Detail.PerPrice.IsZero() ? Variant(QString()) : Variant(Detail.PerPrice);
    case V::OrderAmount:
        return Detail.PerPrice.IsZero() ? Variant(QString()) : Variant(Get_Amount());
    case V::Comments:
        return Detail.Comments;
    case V::Nothing:
        return QString();
    default:
        break;
    }
    // The ware's own figures: empty without a ware.
    const Ref<IWareElement> ware = Get_WareElement();
    // The first switch has already served the line's own data, so a line without a ware still
    // shows its car, unit, number and amount.
    if (!ware) return QString();
    switch (Column.Value) {
    case V::WareSN:
        return ware->Get_SerialCode();
    case V::FactorySN:
        return ware->Get_FactorySN();
    case V::WareName:
        return ware->Get_WareName();
    case V::OtherDeploy:
        return ware->Get_OtherDeploy();
    case V::Origin:
        return ware->Get_Manufacturer_Name();
    case V::ApplyFor:
        return ware->Get_ApplyFor();
    case V::BarCode:
        return ware->Get_BarCode();
    case V::FolderPath: {
        const Ref<IInFolderElement> folder = Supports<IInFolderElement>(ware);
        return folder ? folder->Get_FolderPath() : QString();
    }
    case V::Stock:
        return Query_WareStoreNumber();
    case V::MoveCost:
        return Query_WareMoveInPerPrice();
    case V::PeriodCost:
        return ware->Query_PeriodPrice(PeriodIID);
    case V::PeriodCostAmount:
        return ware->Query_PeriodPrice(PeriodIID) * Detail.Number;
    case V::Margin:
        // Margin for the whole line: a price of 150, a period price of 100 and a number of 3 give
        // 150. It is negative when the price is below cost.
        return (Detail.PerPrice - ware->Query_PeriodPrice(PeriodIID)) * Detail.Number;
    case V::MarginRate: {
        const Variant ratio = Ratio(Detail.PerPrice, Query_WareMoveInPerPrice());
        // Turns the ratio into a rate: 150 against an average of 100 gives 1.5 and so 0.5. The
        // DIV0 text is passed on unchanged, since nothing can be subtracted from it.
        return ratio.IsNumeric() ? Variant(ratio.ToDouble() - 1) : ratio;
    }
    case V::SalePrice:
        return ware->Get_OutStandPrice();
    case V::SalePriceAmount:
        return ware->Get_OutStandPrice() * Detail.Number;
    case V::SaleDiscount:
        // The discount is the ratio itself: 80 against an out price of 100 gives 0.8. A ware
        // without an out price shows DIV0.
        return Ratio(Detail.PerPrice, ware->Get_OutStandPrice());
    default:
        break;
    }
    return QString();
}

// Withholds interfaces the line cannot honour at the moment and leaves the other requests to
// TWareRow. The answer depends on the kind and the user's rights, so it can differ between lines
// of the same class.
HRESULT TAdvWareRow::QueryInterface(const TGUID& iid, Ref<IInterface>& out) {
    if (iid == IPriorityListItem::InterfaceIID || iid == IRichListItem::InterfaceIID) {
        // Without a column table the list methods would have nothing to show, so the line does not
        // offer itself as a list item.
        if (!ListColumnsOf(FKind)) return E_NOINTERFACE;
    } else if (iid == ISumAble::InterfaceIID) {
        // No total of amounts the user may not see.
        if (const TListColumns* columns = ListColumnsOf(FKind))
            for (const TWareListColumn& column : *columns)
                if ((column.Value == V::Amount || column.Value == V::OrderAmount) && !MaySee(column))
                    return E_NOINTERFACE;
    }
    return TWareRow::QueryInterface(iid, out);
}

} // namespace kv
