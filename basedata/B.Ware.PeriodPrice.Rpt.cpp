// The cost view of a ware in a closed period.
#include "basedata/B.Ware.PeriodPrice.Rpt.h"

#include "basedata/B.Ware.h"

#include "accountbook/Velm.Navbar.Maker.h"
#include "core/SysUtils.h"
#include "core/velm.ECS.h"
#include "product/Kv.Func.h"

namespace kv {

namespace {

const QString Dashes = u"---"_qs;

} // namespace

// Column 3 gives Perprice as it stands, because this row keeps a summed value there and not a unit
// price. Column 2, where a unit price would stand, shows dashes.
Variant TWareInColRowElement::Values(int Index) {
    if (Index == 2) return Dashes;
    if (Index == 3) return Variant(Detail.Perprice);
    return TFourColRowFuncElement::Values(Index);
}

// Column 2 must be styled as text because Values returns a string there; the other cells keep the
// base style.
uint32_t TWareInColRowElement::ColumnStyle(int Index) {
    return Index == 2 ? ecsText : TFourColRowFuncElement::ColumnStyle(Index);
}

// Quantity and price are both dashed: the amount is a remainder between values and belongs to no
// quantity.
Variant TWareExceptColRowElement::Values(int Index) {
    if (Index == 1 || Index == 2) return Dashes;
    if (Index == 3) return Variant(Detail.Perprice);
    return TFourColRowFuncElement::Values(Index);
}

uint32_t TWareExceptColRowElement::ColumnStyle(int Index) {
    return Index == 1 || Index == 2 ? ecsText : TFourColRowFuncElement::ColumnStyle(Index);
}

Ref<IInterface> TWarePeriodPriceRpt::Build(ISqlAccountBookElement* Book, IPeriodElement* Period, IWareElement* Ware) {
    // A null period is a normal case: the "<" and ">" links pass on whatever neighbour period they
    // find, and at either end there is none. Caption, Init_NavBars and ReadList use both
    // references unchecked, so no view may be made without them.
    if (!Period || !Ware) return {};
    const Ref<TWarePeriodPriceRpt> view = MakeRef<TWarePeriodPriceRpt>();
    view->PeriodElement = Period;
    view->WareElement = Ware;
    view->Set_AccountBook(Book);
    return Ref<IInterface>(static_cast<IViewElement2*>(view.get()));
}

QString TWarePeriodPriceRpt::Caption() {
    return Format(u"%s %s 成本视图", {WareElement->Caption(), PeriodElement->Get_YMCaption()});
}

int TWarePeriodPriceRpt::Init_NavBars(IInterfaceList* Navlinks) {
    TNavbarMaker bar;
    TWarePageBar{bar, WareElement}.AddWare();
    const Ref<ISqlAccountBookElement> book = Get_AccountBook();
    const Ref<IPeriodElement> period = PeriodElement;
    const Ref<IWareElement> ware = WareElement;
    // The closure holds its own references to book, period and ware and none to this view, so it
    // does not depend on how long the view lives. The neighbour period is looked up only when the
    // link is followed.
    bar.AddLink(MakeLink(u"<"_qs, [book, period, ware] {
        const Ref<IPeriodElement> prior = period->Get_PriorPeriod();
        return Build(book.get(), prior.get(), ware.get());
    }));
    bar.AddText(Format(u"%s 成本视图", {PeriodElement->Get_YMCaption()}));
    bar.AddLink(MakeLink(u">"_qs, [book, period, ware] {
        const Ref<IPeriodElement> next = period->Get_NextPeriod();
        return Build(book.get(), next.get(), ware.get());
    }));
    return bar.BuildTo(Navlinks);
}

HRESULT TWarePeriodPriceRpt::ReadList(IInterfaceList* List, IProgressTaskCallback* PtaskCB) {
    TTaskScope task(PtaskCB, u"数据"_qs);
    auto step = [PtaskCB](const QString& Text) {
        if (PtaskCB) PtaskCB->ShowText(Text);
    };
    IWareElement* ware = WareElement.get();
    IPeriodElement* period = PeriodElement.get();
    TKvFunc func{Get_AccountBook()};
    // Closing stock, issues and stock-count differences are all valued at this one cost, so it is
    // read once.
    const Currency cost = ware->Query_PeriodPrice(period->IID());

    TFourColRowBuilder closing{u"1.月末库存成本"_qs, {}, cost, true, ware->Query_periodStoreNumber(period->IID())};
    List->Add(closing.BuildHeading());
    step(u"月末库存成本"_qs);

    // Without a prior period the quantity stays zero and the ware's own purchase price fills the
    // price cell. Otherwise both are replaced by the figures of the prior period.
    TFourColRowBuilder opening{u"       月初库存金额"_qs, {}, ware->Get_InStandPrice(), false, Currency()};
    if (const Ref<IPeriodElement> prior = period->Get_PriorPeriod()) {
        opening.Number = ware->Query_periodStoreNumber(prior->IID());
        opening.PerPrice = ware->Query_PeriodPrice(prior->IID());
    }
    List->Add(opening.BuildLine());
    step(u"月初库存金额"_qs);

    const Ref<TWareInColRowElement> in = MakeRef<TWareInColRowElement>();
    in->Detail.CatalogName = u"     +本月入库金额"_qs;
    in->Detail.Number = func.Query_WarePeriodInNumber(ware, period);
    // The total goes into Perprice, where the row's column 3 and the balance below both read it.
    in->Detail.Perprice = func.Query_WarePeriodInAmount(ware, period);
    List->Add(Ref<IInterface>(static_cast<IRichListItem*>(in.get())));
    step(u"本月入库金额"_qs);

    TFourColRowBuilder out{u"     -本月出库成本"_qs, {}, cost, true, func.Query_WarePeriodOutNumber(ware, period)};
    List->Add(out.BuildLine());
    step(u"本月出库成本"_qs);

    TFourColRowBuilder gains{u"     +本月盈亏调整"_qs, {}, cost, true,
                             func.Query_WarePeriodInventoryNumber(ware, period)};
    List->Add(gains.BuildLine());
    step(u"本月盘盈盘亏"_qs);

    // E = B + I - O + G + X
    const Ref<TWareExceptColRowElement> balance = MakeRef<TWareExceptColRowElement>();
    balance->Detail.CatalogName = u"     +本月异常调整"_qs;
    // The equation solved for X: X = E + O - B - I - G. With E 125, O 30, B 100, I 50 and G 0 the
    // line shows 5; zero means that the other lines explain the closing value in full.
    balance->Detail.Perprice = closing.Amount() + out.Amount() - opening.Amount() - in->Detail.Perprice - gains.Amount();
    List->Add(Ref<IInterface>(static_cast<IRichListItem*>(balance.get())));
    return S_OK;
}

} // namespace kv
