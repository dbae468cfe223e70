// The period payable list.
#include "reports/Rpt.PayAbleList.Period.h"

#include "core/SysUtils.h"
#include "reports/Kv.Rpt.Builder.h"

namespace kv {

const std::array<const char16_t*, 8>& TPeriodPayAbleProviderElement::PeriodCaptions() {
    // Eight captions, the seven of the real-time row's columns plus the period. Being static, the
    // array outlives the call that returns a reference to it.
    static const std::array<const char16_t*, 8> captions{u"供货商名称", u"供货商电话", u"供货商路径", u"期初应付",
                                                          u"订购入库金额", u"配件付款金额", u"应付金额", u"帐期"};
    return captions;
}

QString TPeriodPayAble::Caption() {
    return Format(u"供货商应付账款分析(以订购入库为基准) (%s)", {PeriodCaption()});
}

QString TPeriodPayAble::ReadSql() {
    // Keep these four columns and their order equal to TRealTimePayAble::ReadSql: both lists build
    // rows on TPayAbleProviderElement. The source differs, stored closings here, and the period
    // filter picks one closing.
    return Format(u"select Provider_IID,InitPayAble,OrderInStoreRoomAmount,OrderPayAmount From "
                  u"P_PeriodProviderPayAble where PeriodIID=%0:s",
                  {PeriodSql()});
}

Ref<IInterface> TPeriodPayAble::BuildOf(TRptBuilder& Builder, IPeriodElement* Period) {
    return Builder.Build_PeriodPayAble(Period);
}

Ref<IInterface> TPeriodPayAble::BuildRealTime(TRptBuilder& Builder) {
    return Builder.Build_RealTimePayAble();
}

} // namespace kv
