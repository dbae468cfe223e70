// The payables that the closing of one finance period stored: per provider the opening
// balance, the order in-store and the money paid up to the period's closing date.
#pragma once

#include "reports/Rpt.PayAbleList.RealTime.h"
#include "reports/Rpt.ReceiveAbleList.Period.h"

namespace kv {

// Its amounts open nothing: no list of a provider's vouchers of one period exists.
class TPeriodPayAbleProviderElement : public TPeriodBalanceRow<TPayAbleProviderElement> {
protected:
    const std::array<const char16_t*, 8>& PeriodCaptions() override;
};

// "供货商应付账款分析(以订购入库为基准) (<period>)".
class TPeriodPayAble : public TPeriodBalanceList {
public:
    QString Caption() override;
    QString ReadSql() override;

protected:
    QString BarWord() override { return u"应付"_qs; }
    Ref<IInterface> BuildOf(TRptBuilder& Builder, IPeriodElement* Period) override;
    Ref<IInterface> BuildRealTime(TRptBuilder& Builder) override;
    Ref<IInterface> VarArryToElement(const QList<Variant>& ArrList, int) override {
        return NewRow<TPeriodPayAbleProviderElement>(ArrList);
    }
};

} // namespace kv
