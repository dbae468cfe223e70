// The receipt voucher "配件收款单": money received from a customer into one capital account,
// entered by hand or made by the cash settlement of an out-store voucher. Its row of
// V_WareReceiveMoney, its list and search rows, the converts, the manager with its lists, and
// the registration with the product's account book.
#pragma once

#include "elements/Kv.AccountBook.Slots.h"
#include "product/Kv.AccountBook.Buff.h"
#include "vouchers/Vr.MoneyVoucher.h"
#include "vouchers/Vr.StockVoucher.h"

namespace kv {

struct TMoneyFrameFace;

inline constexpr TGUID WareReceiveMoneyVTypeIID = KvReceiptTypeIID;

class IWareReceiveMoneyElement : public virtual IPeriodVoucherElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{A44AC955-8010-44E6-8F19-8CEE590B66CF}");
    virtual Ref<ICustElement> Get_CustElement() = 0;
};

const TMoneyVoucherKind& WareReceiveMoneyKind();
// The frame's texts for a receipt.
const TMoneyFrameFace& WareReceiveMoneyFace();

class TWareReceiveMoneyElement : public TMoneyVoucherOf<TKvDataView::WareReceiveMoney, TWareReceiveMoneyBuff,
                                                        &TKvDataView::WareReceiveMoney::Cust_IID,
                                                        &TKvDataView::WareReceiveMoney::CustName>,
                                 public virtual IWareReceiveMoneyElement {
public:
    const TMoneyVoucherKind& Kind() const override { return WareReceiveMoneyKind(); }
    TGUID Class_VtypeIID() override { return WareReceiveMoneyVTypeIID; }
    const TMoneyFrameFace& Face() const override { return WareReceiveMoneyFace(); }

    Ref<ICustElement> Get_CustElement() override { return Supports<ICustElement>(OrganElement()); }
    Ref<ICapitalAccountElement> Get_CapitalAccountElement() { return CapitalAccountElement(); }

    Ref<IElement> AsOrgan(IInterface* Element) override;
    // The customer's name (Get_CustName).
    QString OrganOwnName(IElement* Organ) override;
    // The customer's receivable.
    Currency OrganBalance(IElement* Organ) override;

protected:
    Ref<IElement> FetchOrgan(IKvAccountBookElement* Book, const TGUID& IID) override;
};

// A receipt as a row of the voucher lists.
class TAdvWareReceiveMoneyElement : public TWareReceiveMoneyElement {};
// A receipt as a row of search results.
class TSrchWareReceiveMoneyElement : public TWareReceiveMoneyElement {};

// List rows become TAdvWareReceiveMoneyElement, search rows (Flag 1) TSrchWareReceiveMoneyElement.
class TWareReceiveMoneyConvert
    : public TStockVoucherConvert<TAdvWareReceiveMoneyElement, TSrchWareReceiveMoneyElement> {};

// The convert of a customer's receipt lists, which carries that customer.
class TCustWareReceiveMoneyConvert : public TWareReceiveMoneyConvert {
public:
    Ref<ICustElement> CustElement;
};

// The manager of the kind's lists.
using TWareReceiveMoneyManager =
    TMoneyVoucherManagerOf<TWareReceiveMoneyConvert, WareReceiveMoneyKind, WareReceiveMoneyVTypeIID>;

// The manager, the reading of one receipt by IID and the convert, under the receipt type.
void RegisterWareReceiveMoneyKind();

} // namespace kv
