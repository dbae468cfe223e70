// The payment voucher "配件付款单": money paid to a provider out of one capital account, entered
// by hand or made by the cash settlement of an in-store voucher. Its row of V_WarePayMoney, its
// list and search rows, the convert, the manager with its lists, and the registration with the
// product's account book.
#pragma once

#include "elements/Kv.AccountBook.Slots.h"
#include "product/Kv.AccountBook.Buff.h"
#include "vouchers/Vr.MoneyVoucher.h"
#include "vouchers/Vr.StockVoucher.h"

namespace kv {

struct TMoneyFrameFace;

inline constexpr TGUID WarePayMoneyVTypeIID = KvPaymentTypeIID;

class IWarePayMoneyElement : public virtual IPeriodVoucherElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{2645E761-45CA-431A-AA11-6B53D89045FF}");
};

const TMoneyVoucherKind& WarePayMoneyKind();
// The frame's texts for a payment.
const TMoneyFrameFace& WarePayMoneyFace();

class TWarePayMoneyElement : public TMoneyVoucherOf<TKvDataView::WarePayMoney, TWarePayMoneyBuff,
                                                    &TKvDataView::WarePayMoney::Provider_IID,
                                                    &TKvDataView::WarePayMoney::ProviderName>,
                             public virtual IWarePayMoneyElement {
public:
    const TMoneyVoucherKind& Kind() const override { return WarePayMoneyKind(); }
    TGUID Class_VtypeIID() override { return WarePayMoneyVTypeIID; }
    const TMoneyFrameFace& Face() const override { return WarePayMoneyFace(); }

    Ref<IProviderElement> Get_ProviderElement() { return Supports<IProviderElement>(OrganElement()); }
    Ref<ICapitalAccountElement> Get_CapitalAccountElement() { return CapitalAccountElement(); }

    Ref<IElement> AsOrgan(IInterface* Element) override;
    // The provider's caption.
    QString OrganOwnName(IElement* Organ) override;
    // The provider's payable.
    Currency OrganBalance(IElement* Organ) override;

protected:
    Ref<IElement> FetchOrgan(IKvAccountBookElement* Book, const TGUID& IID) override;
};

// A payment as a row of the voucher lists.
class TAdVWarePayMoneyElement : public TWarePayMoneyElement {};
// A payment as a row of search results.
class TSrchWarePayMoneyElement : public TWarePayMoneyElement {};

// List rows become TAdVWarePayMoneyElement, search rows (Flag 1) TSrchWarePayMoneyElement.
class TWarePayMoneyConvert : public TStockVoucherConvert<TAdVWarePayMoneyElement, TSrchWarePayMoneyElement> {
};

// The manager of the kind's lists.
using TWarePayMoneyManager =
    TMoneyVoucherManagerOf<TWarePayMoneyConvert, WarePayMoneyKind, WarePayMoneyVTypeIID>;

// The manager, the reading of one payment by IID and the convert, under the payment type.
void RegisterWarePayMoneyKind();

} // namespace kv
