// The row kinds: columns, styles, colours, hints, input and the line check by kind.
#include "product/Kv.AdvWareRow.h"

#include "core/SysUtils.h"
#include "core/uJCalc.h"
#include "core/velm.ECS.h"
#include "core/velm.HoldMenu.h"
#include "core/velm.MsgBox.h"

#include <QAction>

#include <algorithm>

namespace kv {

namespace {

using C = TWareColumn;

constexpr uint32_t clSuspicious = 0xFF00FF; // magenta
constexpr uint32_t clAmount = 0x808080;     // grey

const QList<TWareColumn> CommonColumns = {C::WareSN, C::WareName, C::Unit, C::Number, C::PerPrice, C::Amount};
const QList<TWareColumn> CarColumns = {C::WareSN, C::WareName, C::Car,   C::Unit,
                                       C::Number, C::PerPrice, C::Amount};
const QList<TWareColumn> OrderColumns = {C::WareSN, C::WareName, C::Car,     C::Unit,
                                         C::Number, C::PerPrice, C::Comments};

const QStringList CommonAttrs = {u"IID"_qs,      u"WareIID"_qs,  u"Number"_qs,
                                 u"PerPrice"_qs, u"unitName"_qs, u"Comments"_qs};
const QStringList CarAttrs = {u"IID"_qs,      u"WareIID"_qs,  u"Number"_qs,  u"PerPrice"_qs,
                              u"unitName"_qs, u"ApplyCar"_qs, u"Comments"_qs};
const QStringList OrderAttrs = {u"IID"_qs,        u"WareIID"_qs,  u"WareName"_qs,
                                u"SerialCode"_qs, u"Number"_qs,   u"PerPrice"_qs,
                                u"unitName"_qs,   u"ApplyCar"_qs, u"Comments"_qs};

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
    return __int128(price.Raw()) * den > __int128(reference.Raw()) * num;
}

bool Below(Currency price, Currency reference, int num, int den) {
    return __int128(price.Raw()) * den < __int128(reference.Raw()) * num;
}

} // namespace

TAdvWareRow::TAdvWareRow(TWareRowKind Kind, QList<TWareColumn> Columns, QStringList AttrNames)
    : FKind(Kind), FColumns(std::move(Columns)), FAttrNames(std::move(AttrNames)) {}

TWareColumn TAdvWareRow::ColumnOf(int Col) const {
    return Col >= 0 && Col < FColumns.size() ? FColumns[Col] : C::None;
}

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

Variant TAdvWareRow::Get_ColumnValue(int Index) {
    switch (ColumnOf(Index)) {
    case C::WareSN: {
        Ref<IWareElement> ware = Get_WareElement();
        return ware ? ware->Get_SerialCode() : Detail.WareSN;
    }
    case C::WareName: {
        Ref<IWareElement> ware = Get_WareElement();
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

void TAdvWareRow::Set_ColumnValue(int Index, const Variant& Value) {
    const TWareColumn column = ColumnOf(Index);
    if (Value.VarType() == TVarType::Interface) {
        // A ware chosen for the line.
        if (column == C::WareSN)
            if (Ref<IWareElement> ware = Value.AsInterface<IWareElement>()) Set_WareElement(ware.get());
        return;
    }
    const QString text = Value.ToString();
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
    case C::WareName:
    case C::Amount:
    case C::None:
        break;
    }
}

Variant TAdvWareRow::Get_ColumnRichValue(int Index) {
    const TWareColumn column = ColumnOf(Index);
    if (column == C::None) return {};
    switch (FKind) {
    case TWareRowKind::Common:
    case TWareRowKind::Move:
        return QString();
    case TWareRowKind::Out:
        // The stock per store room and the price guide are not offered yet.
        if (column == C::Number || column == C::PerPrice) return {};
        break;
    case TWareRowKind::Order:
        if (column == C::Number) return {};
        break;
    default:
        break;
    }
    return CaptionOf(column);
}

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
        if (price < Currency() || Above(price, avg, 11, 10)) return 0x20000800 | ecsMarkError;
        if (Below(price, avg, 8, 10)) return 0x20000800 | ecsMarkWarning;
        return 0x20000800;
    }
    case TWareRowKind::Out:
    case TWareRowKind::Quotation: {
        if (!Ware) return 0x20000000;
        const Currency avg = Query_WareMoveInPerPrice();
        if (price <= Currency() || price < Ware->Get_InStandPrice() || price < avg)
            return 0x20000800 | ecsMarkError;
        if (Above(price, std::max(avg, Ware->Get_OutStandPrice()), 5, 1))
            return 0x20000800 | (FKind == TWareRowKind::Out ? ecsMarkWarning : ecsMarkError);
        return 0x20000800;
    }
    }
    return 0x20000800;
}

uint32_t TAdvWareRow::Get_ColumnStyle(int Index) {
    const TWareColumn column = ColumnOf(Index);
    const bool plain = !IsVoucherKind();
    Ref<IWareElement> ware = column == C::None ? nullptr : Get_WareElement();
    switch (column) {
    case C::WareSN:
        if (plain) return 0x10000400;
        if (ware) return 0x10000000;
        return Detail.WareSN.isEmpty() ? 0x10000400 : 0x10000404;
    case C::WareName:
        return plain || !ware ? 0x10000400 : 0x10000000;
    case C::Car:
        return !plain && ware && ware->Get_ApplyFor() != Detail.Applycar ? 0x10000004 : 0x10000000;
    case C::Unit:
        if (plain || !ware || ware->Get_unitName() == Detail.unitName) return 0x10000000;
        return FKind == TWareRowKind::In ? 0x10000002 : 0x10000004;
    case C::Number: {
        if (plain) return 0x40000800;
        if (!ware) return 0x44000000;
        bool wrong = Detail.Number.IsZero();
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
        default:
            return 0x24080000;
        }
    case C::Comments:
    case C::None:
        break;
    }
    return 0x10000000;
}

uint32_t TAdvWareRow::ColorOf(int Column) {
    const TWareColumn column = ColumnOf(Column);
    if (column == C::Amount) return clAmount;
    Ref<IWareElement> ware = column == C::None ? nullptr : Get_WareElement();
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
        if (inKind) return Detail.Number.IsZero() ? u"数量不能为0"_qs : QString();
        if (Detail.Number < Currency(1)) return u"出库数量不能为负数或零"_qs;
        const Currency stock = Query_WareStoreNumber();
        return stock < Detail.Number ? Format(u"现有库存量%m不足以出库", {stock}) : QString();
    }
    case C::PerPrice: {
        if (!Ware) return {};
        const Currency price = Detail.PerPrice;
        const Currency avg = Query_WareMoveInPerPrice();
        if (inKind) {
            if (price < Currency()) return u"价格不能为负数"_qs;
            if (Above(price, avg, 11, 10))
                return Format(u"价格超过平均订货价格(%m)10%%\r\n请核实价格", {avg});
            if (Below(price, avg, 8, 10)) return Format(u"价格低于平均订货价格(%m)80%%\r\n请核实价格", {avg});
            return {};
        }
        if (price < std::max(avg, Ware->Get_InStandPrice())) return u"价格过低"_qs;
        if (Above(price, std::max(avg, Ware->Get_OutStandPrice()), 5, 1)) return u"价格过高"_qs;
        return {};
    }
    default:
        return {};
    }
}

QString TAdvWareRow::GetHint(int Column) {
    Ref<IWareElement> ware = Get_WareElement();
    if (IsVoucherKind()) {
        if (Column == -1)
            return !Detail.Comments.isEmpty() ? Detail.Comments : ware ? ware->Hint() : QString();
        return VoucherHint(ColumnOf(Column), ware.get());
    }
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

bool TAdvWareRow::QueryIsIntegrity(int& Col, QString& Info) {
    if (IsAssigned() && !Detail.Number.IsZero()) return true;
    Col = NumberColumn();
    Info = u"数量不能为零"_qs;
    return false;
}

void TAdvWareRow::EditComments() {
    Ref<IWareElement> ware = Get_WareElement();
    TMsgBox box{ware ? ware->Get_SerialCode() + u' ' + ware->Get_WareName() : u"设置备注"_qs,
                u"请输入备注信息"_qs};
    QString text = Detail.Comments;
    if (box.InputQuery(text)) Detail.Comments = text;
}

// ---- kinds

TAdvCommWareRow::TAdvCommWareRow(TWareRowKind Kind) : TAdvWareRow(Kind, CommonColumns, CommonAttrs) {}

TAdvCarWareRow::TAdvCarWareRow(TWareRowKind Kind) : TAdvWareRow(Kind, CarColumns, CarAttrs) {}

HRESULT TAdvCarWareRow::InitContextMenu(QList<QAction*>& Items, const TGUID&) {
    TMenuMaker maker;
    maker.Caption = u"设置行备注"_qs;
    // The item keeps the line alive: a menu may outlive the grid's rows.
    maker.OnClick = [self = Ref<TAdvCarWareRow>(this)](QObject*) { self->EditComments(); };
    Items = {maker.Build()};
    return S_OK;
}

TOrderAdvWareRow::TOrderAdvWareRow() : TAdvWareRow(TWareRowKind::Order, OrderColumns, OrderAttrs) {}

void TOrderAdvWareRow::WareChanged(IWareElement* Ware) {
    TAdvWareRow::WareChanged(Ware);
    WareDetail.WareName = Ware->Get_WareName();
    WareDetail.SerialCode = Ware->Get_SerialCode();
}

Variant TOrderAdvWareRow::AttrValueOf(const QString& Name) {
    if (Name == u"WareName") return WareDetail.WareName;
    if (Name == u"SerialCode") return WareDetail.SerialCode;
    return TAdvWareRow::AttrValueOf(Name);
}

void TOrderAdvWareRow::SetAttrValueOf(const QString& Name, const Variant& Value) {
    if (Name == u"WareName")
        WareDetail.WareName = Value.ToString();
    else if (Name == u"SerialCode")
        WareDetail.SerialCode = Value.ToString();
    else
        TAdvWareRow::SetAttrValueOf(Name, Value);
}

} // namespace kv
