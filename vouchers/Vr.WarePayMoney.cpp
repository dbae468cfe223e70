// The payment voucher's kind: its texts, lists and partner, its contexts and registration.
#include "vouchers/Vr.WarePayMoney.h"

#include "basedata/B.Partner.def.h"
#include "core/velm.ECS.h"
#include "vouchers/Vr.MoneyVoucher.Frm.h"

namespace kv {

// The values are matched to the members of TMoneyVoucherKind by position. Texts and IIDs stand in
// runs of the same type, so two swapped neighbours would still compile; keep the order when adding
// or changing one. The object is built on the first call and lives to the end of the program, so
// the returned reference may be kept.
const TMoneyVoucherKind& WarePayMoneyKind() {
    static const TMoneyVoucherKind kind{QString::fromUtf16(WarePayMoneyTbName),
                                        u"WarePayMoney"_qs,
                                        KvInStoreTypeIID,
                                        u"入库"_qs,
                                        u"该单据由现结生成,建议由入库单弃结"_qs,
                                        false,
                                        {},
                                        u"收款单位"_qs,
                                        u"配件支出"_qs,
                                        u"订货单号"_qs,
                                        u"付款日期"_qs,
                                        ecsCurrency,
                                        ecsText,
                                        TGUID::FromLiteral("{9CF33A45-B64D-43B4-87F4-A63B3429D1CC}"),
                                        TGUID::FromLiteral("{2D395868-8F37-4319-A835-BF966861CDAB}"),
                                        TGUID::FromLiteral("{C78FB280-8410-4104-889B-027E87EE47A7}"),
                                        TGUID::FromLiteral("{F867CB1E-D0A1-4A50-B83D-0C6046E00F9D}"),
                                        TGUID::FromLiteral("{F38D96F6-19D4-419A-B9DF-5F4D42E8E173}"),
                                        TGUID::FromLiteral("{6F251A4C-3AE9-4B83-B7F1-997FFEB19E28}"),
                                        u"收款单位:"_qs,
                                        u"入库单号:"_qs,
                                        u"PM"_qs};
    return kind;
}

// These values go by position too, and the two neighbouring false flags are easily confused. The
// last entry is built from the same table name constant as the first one of WarePayMoneyKind, so
// both must go on naming the same table.
const TMoneyFrameFace& WarePayMoneyFace() {
    static const TMoneyFrameFace face{WarePayMoneyVTypeIID,
                                      u"FrmWarePayMoney"_qs,
                                      u"配件付款单"_qs,
                                      u"收款单位..."_qs,
                                      u"供货商"_qs,
                                      KvProviderTypeIID,
                                      u"应付余额"_qs,
                                      false,
                                      false,
                                      QString::fromUtf16(WarePayMoneyTbName)};
    return face;
}

// Only providers count as the other party of a payment; an element without IProviderElement gives
// an empty reference.
Ref<IElement> TWarePayMoneyElement::AsOrgan(IInterface* Element) {
    return Supports<IProviderElement>(Element);
}

// Organ is used without a test, so callers must pass an existing element.
QString TWarePayMoneyElement::OrganOwnName(IElement* Organ) {
    return Organ->Caption();
}

Currency TWarePayMoneyElement::OrganBalance(IElement* Organ) {
    // The payable is asked through IProviderElement2. An element without that interface yields a
    // default Currency and not an error.
    const Ref<IProviderElement2> provider = Supports<IProviderElement2>(Organ);
    return provider ? provider->Query_PayAbleAmount() : Currency();
}

// Book must not be null. The IID is looked up among the providers, in keeping with what AsOrgan
// accepts.
Ref<IElement> TWarePayMoneyElement::FetchOrgan(IKvAccountBookElement* Book, const TGUID& IID) {
    return Book->GetProviderElement(IID);
}

// The list row class stands for the payment element here, while the convert also knows the class
// for search rows.
void RegisterWarePayMoneyKind() {
    RegisterStockVoucherKind<TWarePayMoneyManager, TAdVWarePayMoneyElement, TWarePayMoneyConvert>(
        WarePayMoneyVTypeIID);
}

} // namespace kv
