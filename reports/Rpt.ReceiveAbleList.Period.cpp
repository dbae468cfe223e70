// Period balance rows and lists, and the period receivable list.
#include "reports/Rpt.ReceiveAbleList.Period.h"

#include "accountbook/Velm.Navbar.Maker.h"
#include "accountbook/velm.SqlMaker.h"
#include "core/Exception.h"
#include "core/SysUtils.h"
#include "reports/Kv.FinancePeriod.h"
#include "reports/Kv.Rpt.Builder.h"
#include "reports/Rpt.PayAbleList.Period.h"

namespace kv {

// ---- period balance rows

template <class TPartnerRow> QString TPeriodBalanceRow<TPartnerRow>::Columns(int Index) {
    // The range is checked before the cast, as a negative index would become a huge size_t. An
    // index outside 0 to 7 gives an empty caption.
    return Index >= 0 && Index < 8 ? QString::fromUtf16(PeriodCaptions()[size_t(Index)]) : QString();
}

// Columns 0 to 5 come from the real-time row; 6 and 7 are replaced because that row gives them
// another meaning. With opening 100, vouchers 50 and money 30, column 6 shows 20 here, where the
// real-time row would show 120.
template <class TPartnerRow> Variant TPeriodBalanceRow<TPartnerRow>::Values(int Index) {
    switch (Index) {
    case 6: return this->Balance.Amount - this->Balance.Paid;
    case 7: return FFinancePeriodElement ? FFinancePeriodElement->Get_YMCaption() : QString();
    default: return Index >= 0 && Index < 6 ? TPartnerRow::Values(Index) : Variant(QString());
    }
}

template <class TPartnerRow> uint32_t TPeriodBalanceRow<TPartnerRow>::ColumnStyle(int Index) {
    switch (Index) {
    case 0: return 0x10008000;
    case 3: return rptstyle::Money;
    // The style follows the same HasPeriodLink test as RichValue, so a cell is styled as a link
    // only while a maker for its list exists.
    case 4: case 5: return HasPeriodLink(Index) ? 0x24008000 : 0x24000000;
    case 6: return 0x24000000;
    default: return rptstyle::Text;
    }
}

template <class TPartnerRow> Variant TPeriodBalanceRow<TPartnerRow>::RichValue(int Index) {
    // Columns that cannot link are turned away first, so drawing them never causes a partner
    // lookup. A row whose partner is not found has no link in any column.
    if (Index != 0 && ((Index != 4 && Index != 5) || !HasPeriodLink(Index))) return {};
    const Ref<IInterface> partner = this->Partner();
    if (!partner) return {};
    return Index == 0 ? Variant(partner) : PeriodLink(Index, partner.get());
}

// The method bodies are in this source file, so other files can use the template only for the
// kinds instantiated here. A further partner kind needs a line of its own.
template class TPeriodBalanceRow<TReceiveAbleCustElement>;
template class TPeriodBalanceRow<TPayAbleProviderElement>;

// The captions stand in column order, 0 to 7, and must stay in step with the cases in Values.
const std::array<const char16_t*, 8>& TPeriodReceiveAbleCustElement::PeriodCaptions() {
    static const std::array<const char16_t*, 8> captions{u"客户名称", u"客户电话", u"客户路径", u"期初应收",
                                                          u"销售出库金额", u"配件收款金额", u"销售应收金额", u"帐期"};
    return captions;
}

bool TPeriodReceiveAbleCustElement::HasPeriodLink(int Column) {
    const TRptBuilderSlots& builders = RptBuilderSlots();
    // The callers ask only for columns 4 and 5; any other number would be answered as if it were
    // 5. PeriodLink makes the same choice, so the two must change together.
    return Column == 4 ? bool(builders.Build_CustPeriodSaleOutStoreRoom) : bool(builders.Build_CustPeriodWareReceiveMoney);
}

Variant TPeriodReceiveAbleCustElement::PeriodLink(int Column, IInterface* Partner) {
    // The maker needs a customer, so a partner that does not offer ICustElement gets no link.
    const Ref<ICustElement> cust = Supports<ICustElement>(Ref<IInterface>(Partner));
    if (!cust) return {};
    const TRptBuilderSlots& builders = RptBuilderSlots();
    ISqlAccountBookElement* book = Get_AccountBook().get();
    IPeriodElement* period = FFinancePeriodElement.get();
    return Column == 4 ? BuildRptTarget(builders.Build_CustPeriodSaleOutStoreRoom, book, period, cust.get())
                       : BuildRptTarget(builders.Build_CustPeriodWareReceiveMoney, book, period, cust.get());
}

// ---- period balance lists

QString TPeriodBalanceList::PeriodCaption() {
    return PeriodElement ? PeriodElement->Get_YMCaption() : QString();
}

QString TPeriodBalanceList::PeriodSql() {
    // Raised before any SQL is put together, since the query's condition needs the period's GUID.
    // Caption is virtual, so the message opens with the name of the actual list.
    if (!PeriodElement) throw Exception(Caption() + u": 未指定账期"_qs);
    return Get_SqlDataConn()->Get_SqlMaker()->GUIDToSql(PeriodElement->IID());
}

int TPeriodBalanceList::Init_NavBars(IInterfaceList* Navlinks) {
    const Ref<ISqlAccountBookElement> book = Get_AccountBook();
    // The links hold the list: a bar lives no longer than the page that shows the list.
    const Ref<TPeriodBalanceList> self(this);
    // The call goes through the virtual BuildOf, so a step from a receivable list leads to another
    // receivable list, and the same holds for other derived lists.
    const auto build = [book, self](IPeriodElement* Period) {
        TRptBuilder builder{{}, book};
        return self->BuildOf(builder, Period);
    };
    TNavbarMaker m;
    AddPeriodStep(m, u"<"_qs, PeriodElement ? PeriodElement->Get_PriorPeriod() : Ref<IPeriodElement>(), build);
    m.AddText(Format(u"%s %s", {PeriodCaption(), BarWord()}));
    // Only this step gets the extra function, since the real-time list follows the latest closed
    // period and there is nothing comparable before the first.
    AddPeriodStep(m, u">"_qs, PeriodElement ? PeriodElement->Get_NextPeriod() : Ref<IPeriodElement>(), build,
                  [book, self] {
                      TRptBuilder builder{{}, book};
                      return self->BuildRealTime(builder);
                  });
    return m.BuildTo(Navlinks);
}

// ---- receivables

QString TPeriodReceiveAble::Caption() {
    return Format(u"客户应收账款分析(以销售出库为基准) (%s)", {PeriodCaption()});
}

QString TPeriodReceiveAble::Href() {
    return Format(u"%s.folders[%s]", {KvReceivePayAbleManagerIID.ToString(), IID().ToString()});
}

QString TPeriodReceiveAble::ReadSql() {
    // LoadBalance assigns by position, not by name, so the fields must stay in the order partner,
    // opening, vouchers, money. Swapping two amounts would raise no error but show them in the
    // wrong columns.
    return Format(u"select CustIID,InitReceiveAble,OutStoreRoomAmount,SaleReceivedAmount From P_PeriodCustReceiveAble "
                  u"where PeriodIID=%0:s",
                  {PeriodSql()});
}

Ref<IInterface> TPeriodReceiveAble::BuildOf(TRptBuilder& Builder, IPeriodElement* Period) {
    return Builder.Build_PeriodReceiveAble(Period);
}

// Used by the forward step of the bar when no later period exists.
Ref<IInterface> TPeriodReceiveAble::BuildRealTime(TRptBuilder& Builder) {
    return Builder.Build_RealTimeReceiveAble();
}

} // namespace kv
