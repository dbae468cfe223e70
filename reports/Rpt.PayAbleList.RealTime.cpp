// The real-time payable list.
#include "reports/Rpt.PayAbleList.RealTime.h"

#include "basedata/B.Partner.def.h"
#include "core/SysUtils.h"

namespace kv {

const TBalanceTexts& TPayAbleProviderElement::Texts() {
    // Built once and shared by all rows, so it must hold nothing that depends on a single
    // provider. The captions stand in column order, which puts the amounts that VoucherLink opens
    // at 4, 5 and 6.
    static const TBalanceTexts texts{
        {u"供货商名称", u"供货商电话", u"供货商路径", u"期初应付", u"订购入库金额", u"付款金额", u"应付金额"},
        u"应付",
        u"期初应付",
        0x24000000};
    return texts;
}

Ref<IInterface> TPayAbleProviderElement::LookupPartner(IKvAccountBookElement* Book, const TGUID& IID) {
    return Book->GetProviderElement(IID);
}

QString TPayAbleProviderElement::PartnerName(IInterface* Partner) {
    // A partner that is null or no provider gives an empty text, so a row whose provider cannot be
    // found still shows its amounts.
    const Ref<IProviderElement2> provider = Supports<IProviderElement2>(Partner);
    return provider ? provider->Get_ProviderName() : QString();
}

QString TPayAbleProviderElement::PartnerPhone(IInterface* Partner) {
    const Ref<IProviderElement2> provider = Supports<IProviderElement2>(Partner);
    return provider ? provider->Get_Phone() : QString();
}

Currency TPayAbleProviderElement::PeriodBalance(IInterface* Partner, const TGUID& PeriodIID) {
    const Ref<IProviderElement2> provider = Supports<IProviderElement2>(Partner);
    // Zero stands for both no balance and no provider; callers cannot tell them apart.
    return provider ? provider->Query_PayAbleAmount(PeriodIID) : Currency();
}

// Makes the target of an amount cell from the builder slots: column 4 leads to the order in-store
// vouchers, 5 to the payments, 6 to the builder named for the provider's account. Other columns,
// and a partner that is no provider, give an empty value.
Variant TPayAbleProviderElement::VoucherLink(int Column, IInterface* Partner) {
    const Ref<IProviderElement> provider = Supports<IProviderElement>(Partner);
    if (!provider) return {};
    const TRptBuilderSlots& builders = RptBuilderSlots();
    ISqlAccountBookElement* book = Get_AccountBook().get();
    switch (Column) {
    case 4: return BuildRptTarget(builders.Build_ProviderOrderInStoreRoom, book, provider.get());
    case 5: return BuildRptTarget(builders.Build_ProviderWarePayMoney, book, provider.get());
    case 6: return BuildRptTarget(builders.Build_ProviderCA, book, provider.get());
    default: return {};
    }
}

// Answers from the slots alone, without looking up a partner or building a target. Its cases must
// mirror those of VoucherLink: a column added there but not here would never be offered.
bool TPayAbleProviderElement::OffersVoucherLink(int Column) {
    const TRptBuilderSlots& builders = RptBuilderSlots();
    switch (Column) {
    case 4: return bool(builders.Build_ProviderOrderInStoreRoom);
    case 5: return bool(builders.Build_ProviderWarePayMoney);
    case 6: return bool(builders.Build_ProviderCA);
    default: return false;
    }
}

QString TRealTimePayAble::Href() {
    // The second part is the fixed ClassIID, so the path stays the same for each new instance of
    // the list.
    return Format(u"%s.folders[%s]", {KvReceivePayAbleManagerIID.ToString(), ClassIID.ToString()});
}

int TRealTimePayAble::Init_NavBars(IInterfaceList* Navlinks) {
    // The slot is passed on as it is and may be empty.
    return BalanceNavBars(Get_AccountBook().get(), Navlinks, u"实时应付"_qs, RptBuilderSlots().Build_PeriodPayAble);
}

Ref<IInterface> TRealTimePayAble::VarArryToElement(const QList<Variant>& ArrList, int) {
    const Ref<TPayAbleProviderElement> row = MakeRef<TPayAbleProviderElement>();
    // The row needs the book for its later lookups, as VoucherLink takes it from the row and not
    // from the list.
    row->Set_AccountBook(Get_AccountBook().get());
    row->LoadBalance(ArrList);
    return row;
}

} // namespace kv
