// The receipt voucher's kind: its texts, lists and partner, its contexts and registration.
#include "vouchers/Vr.WareReceiveMoney.h"

#include "basedata/B.Partner.def.h"
#include "core/velm.ECS.h"
#include "vouchers/Vr.MoneyVoucher.Frm.h"

namespace kv {

// Fits the shared money voucher to receipts from customers. Two constant tables, one for the kind
// and one for its frame, are each built on the first call and handed out by reference, which is
// what the element's Kind() and Face() return. The element's overrides narrow the general partner
// to a customer and read his name and receivable. Registration ties the manager, the list row and
// the convert to the receipt type.
const TMoneyVoucherKind& WareReceiveMoneyKind() {
    // Values are matched by position and neighbours often share a type, as in the run of six
    // TGUIDs, so two swapped entries would still compile.
    static const TMoneyVoucherKind kind{QString::fromUtf16(WareReceiveMoneyTbName),
                                        u"WareReceiveMoney"_qs,
                                        KvOutStoreTypeIID,
                                        u"出库"_qs,
                                        u"该单据由现结生成,建议由出库单弃结"_qs,
                                        true,
                                        {u"自动编号"_qs, u"保持日期"_qs, u"保持资金帐户"_qs},
                                        u"付款单位"_qs,
                                        u"配件收款"_qs,
                                        u"销售单号"_qs,
                                        u"收款日期"_qs,
                                        ecsCurrency | ecsSum,
                                        ecsDate,
                                        TGUID::FromLiteral("{983151B2-66DF-4FE6-A239-344F0102EE18}"),
                                        TGUID::FromLiteral("{2D395868-8F37-4319-A835-BF966861CDAB}"),
                                        TGUID::FromLiteral("{C78FB280-8410-4104-889B-027E87EE47A7}"),
                                        TGUID::FromLiteral("{715519DE-6CD9-4B69-BA59-AEAD2F02D26A}"),
                                        TGUID::FromLiteral("{E9E827CE-A248-48C9-A3B2-C274AD895AD9}"),
                                        TGUID::FromLiteral("{6F251A4C-3AE9-4B83-B7F1-997FFEB19E28}"),
                                        u"付款单位:"_qs,
                                        u"出库单号:"_qs,
                                        u"RM"_qs};
    return kind;
}

const TMoneyFrameFace& WareReceiveMoneyFace() {
    // The table name is the same constant that WareReceiveMoneyKind() uses, so the frame and the
    // voucher name one table.
    static const TMoneyFrameFace face{WareReceiveMoneyVTypeIID,
                                      u"FrmWareReceiveMoney"_qs,
                                      u"配件收款单"_qs,
                                      u"付款单位..."_qs,
                                      u"客户"_qs,
                                      KvCustTypeIID,
                                      u"应收金额"_qs,
                                      true,
                                      true,
                                      QString::fromUtf16(WareReceiveMoneyTbName)};
    return face;
}

// Gives null for an element that is not a customer, which is how another kind of partner is turned
// down.
Ref<IElement> TWareReceiveMoneyElement::AsOrgan(IInterface* Element) {
    return Supports<ICustElement>(Element);
}

// Falls back to the caption when the element lacks ICustElement2; Organ must not be null, as the
// fallback calls it.
QString TWareReceiveMoneyElement::OrganOwnName(IElement* Organ) {
    const Ref<ICustElement2> cust = Supports<ICustElement2>(Organ);
    return cust ? cust->Get_CustName() : Organ->Caption();
}

// Zero stands both for a customer who owes nothing and for an element without ICustElement2.
Currency TWareReceiveMoneyElement::OrganBalance(IElement* Organ) {
    const Ref<ICustElement2> cust = Supports<ICustElement2>(Organ);
    return cust ? cust->Query_ReceiveAble() : Currency();
}

Ref<IElement> TWareReceiveMoneyElement::FetchOrgan(IKvAccountBookElement* Book, const TGUID& IID) {
    return Book->GetCustElement(IID);
}

void RegisterWareReceiveMoneyKind() {
    // The search row class is not named here, as it comes in through the convert.
    RegisterStockVoucherKind<TWareReceiveMoneyManager, TAdvWareReceiveMoneyElement, TWareReceiveMoneyConvert>(
        WareReceiveMoneyVTypeIID);
}

} // namespace kv
