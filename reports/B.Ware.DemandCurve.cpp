// The demand curve of a ware and its month lists.
#include "reports/B.Ware.DemandCurve.h"

#include "reports/Kv.Rpt.Builder.h"

#include "accountbook/Velm.Navbar.Maker.h"
#include "accountbook/velm.SqlMaker.h"
#include "basedata/B.Ware.h"
#include "core/SysUtils.h"
#include "core/uCommClass.h"
#include "core/velm.ECS.h"
#include "product/Kv.AccountBook.Buff.h"
#include "vouchers/Vr.OutStoreRoom.List.h"

namespace kv {

// ---- TWareIoMonthValueElement

TGUID TWareIoMonthValueElement::IID() {
    // Two calls on the same point give different GUIDs, so the IID cannot be used to find a point
    // again.
    return CreateRandomGUID();
}

QString TWareIoMonthValueElement::Columns(int Index) {
    switch (Index) {
    case 0: return u"年度"_qs;
    case 1: return u"月"_qs;
    case 2: return u"出库"_qs;
    default: return {};
    }
}

Variant TWareIoMonthValueElement::Values(int Index) {
    switch (Index) {
    case 0: return QString::number(Detail.Y);
    case 1: return QString::number(Detail.M);
    case 2: return Variant(int(Detail.OValue));
    default: return QString();
    }
}

uint32_t TWareIoMonthValueElement::ColumnStyle(int Index) {
    return Index == 2 ? ecsNumber : ecsText;
}

QString TWareIoMonthValueElement::Get_Label() {
    return Format(u"%d年%d月", {Detail.Y, Detail.M});
}

Ref<IMonth> TWareIoMonthValueElement::Month() {
    // Detail is public and may be filled or changed after the first call, so the kept month is
    // compared with it each time. If M goes from 3 to 4, the kept month no longer matches and a
    // new one is made.
    if (!FMonth || !FMonth->IsSame(Detail.Y, Detail.M)) FMonth = MakeRef<TMonth>(Detail.Y, Detail.M);
    return FMonth;
}

Ref<IInterface> TWareIoMonthValueElement::Get_LinkElement(int Series) {
    // The element has a single series, number 0; another number has no link.
    if (Series != 0) return {};
    return TRptBuilder{{}, Get_AccountBook()}.Build_WareMonthOutWare(WareElement.get(), Month().get());
}

// ---- TWareDemandCurveChart

QString TWareDemandCurveChart::Caption() {
    return Format(u"%s 月度出库图表", {WareElement->Get_WareName()});
}

Variant TWareDemandCurveChart::Data() {
    // The chart hands out itself as the page's data, so the viewer reads the points from this same
    // object.
    return Variant(Ref<IInterface>(static_cast<IViewElement2*>(this)));
}

// One row per year and month that has issues. Issues of 3 and 4 in March 2021 and 5 in May give
// the rows (2021, 3, 7) and (2021, 5, 5), with nothing for April. The order of the three columns
// is what VarArryToElement relies on.
QString TWareDemandCurveChart::ReadSql() {
    const QString ware = Get_AccountBook()->Get_SqlDataConn()->Get_SqlMaker()->GUIDToSql(WareElement->IID());
    return TVelmSqlMaker::SelectgroupSql(u"Year(VrDate),Month(VrDate),Sum(Amount)"_qs, u"RWareOut_ByOut"_qs,
                                         Format(u"WareIID=%s", {ware}), u"Year(VrDate),Month(VrDate)"_qs,
                                         u"Year(VrDate) asc,Month(VrDate) asc"_qs);
}

Ref<IInterface> TWareDemandCurveChart::VarArryToElement(const QList<Variant>& ArrList, int) {
    const Ref<TWareIoMonthValueElement> point = MakeRef<TWareIoMonthValueElement>();
    point->Set_AccountBook(Get_AccountBook().get());
    point->WareElement = WareElement;
    // Fields are filled by position, so this order must follow the select list in ReadSql: year,
    // month, sum.
    int32_t* fields[] = {&point->Detail.Y, &point->Detail.M, &point->Detail.OValue};
    // A null value or a missing column leaves the field at 0. The sum passes through Currency and
    // double, and the cast drops a fraction: 12.5 becomes 12.
    for (int i = 0; i < 3 && i < ArrList.size(); ++i)
        if (!ArrList[i].IsNull()) *fields[i] = int32_t(ArrList[i].ToCurrency().ToDouble());
    return Ref<IInterface>(static_cast<IMutiChartListItem*>(point.get()));
}

int TWareDemandCurveChart::Init_NavBars(IInterfaceList* Navlinks) {
    const TKvPower power = KvPowerOf(Get_AccountBook().get());
    const TWarePageMakers& pages = WarePageMakers();
    TNavbarMaker bar;
    // The helper adds its links to bar itself, so helper calls and direct calls on bar appear in
    // the order they are made here.
    TWarePageBar links{bar, WareElement};
    links.AddWare();
    links.AddPicture();
    // The last argument is the right needed for the page: stock viewing here, stock adjusting for
    // "往来明细", and none for "价格参考".
    links.AddPage(u"库存分布"_qs, pages.Distribution, power.CanViewStock());
    links.AddPage(u"价格参考"_qs, pages.PriceGuide, true);
    links.AddPage(u"往来明细"_qs, pages.InOutDetail, power.CanAdjustStock());
    bar.AddText(u"需求曲线"_qs);
    return bar.BuildTo(Navlinks);
}

// ---- TWareMonthOutWare

QString TWareMonthOutWare::Caption() {
    return Format(u"%s %s出库清单", {WareElement->Caption(), Month->Caption()});
}

// Shared by ReadSql and CntSql, so both cover the same ware and the same month. WareElement and
// Month must both be set before either is called.
QStringList TWareMonthOutWare::Wheres() {
    const Ref<ISqlMaker> sql = Get_AccountBook()->Get_SqlDataConn()->Get_SqlMaker();
    return {Format(u"WareIID=%0:s", {sql->GUIDToSql(WareElement->IID())}),
            sql->BetweenSql(u"VrDate"_qs, Month->GetRange())};
}

QString TWareMonthOutWare::ReadSql() {
    // Newest date first, and within one date the latest established first.
    return TVelmSqlMaker::SelectRowSql(RWareOutColumnList(), u"RWareOut_ByOut"_qs,
                                       u"VrDate desc,EstablishTime desc"_qs, Wheres());
}

QString TWareMonthOutWare::CntSql() {
    return TVelmSqlMaker::SelectCntSql(u"RWareOut_ByOut"_qs, Wheres());
}

Ref<IMarshalConvert> TWareMonthOutWare::CreateMarshalConvert() {
    const Ref<TOutWareConvert> convert = MakeRef<TOutWareConvert>();
    // The converter has its book before it is returned, as it turns rows into elements on the
    // book's behalf.
    convert->Set_AccountBook(Get_AccountBook().get());
    return convert;
}

int TWareMonthOutWare::Init_NavBars(IInterfaceList* Navlinks) {
    const Ref<ISqlAccountBookElement> book = Get_AccountBook();
    const Ref<IWareElement> ware = WareElement;
    const Ref<IMonth> month = Month;
    // The outer function is used only within this method and may capture by reference. The inner
    // one stays in the link after the method returns, so it takes copies of the book, ware, month
    // and offset. The neighbouring month is worked out only when that inner function runs.
    auto monthLink = [&](const QString& Caption, int Offset) {
        return MakeLink(Caption, [book, ware, month, Offset] {
            return TRptBuilder{{}, book}.Build_WareMonthOutWare(ware.get(), month->IncMonth(Offset).get());
        });
    };
    TNavbarMaker bar;
    bar.AddLink(monthLink(u"<"_qs, -1));
    bar.AddText(Format(u"%s 明细", {Month->Caption()}));
    bar.AddLink(monthLink(u">"_qs, 1));
    return bar.BuildTo(Navlinks);
}

} // namespace kv
