// What vouchers, reports and pages ask of the partners of an account book: an organisation
// (customer, provider, store room) by name, phone and kind, and the customer, provider and link
// man with their texts and money queries. Declarations only; the partner units implement them.
#pragma once

#include "elements/Velm.Element.def.h"

#include "core/Currency.h"
#include "core/DateTime.h"

#include <QString>

#include <functional>

namespace kv {

// The catalog of the partners' receivable and payable reports: its IID, under which the book
// registers it, is the path of its lists.
inline constexpr TGUID KvReceivePayAbleManagerIID = TGUID::FromLiteral("{913857D6-C1DF-48CF-B657-28C5D2852135}");

// Organisation kinds of stock rows, partners and link men.
inline constexpr int OrganTypeCust = 0;
inline constexpr int OrganTypeProvider = 2;
inline constexpr int OrganTypeStoreRoom = 4;

class IOrganElement2 : public virtual IOrganElement, public virtual IHrefElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{2B7E3F0A-91C4-4D6B-8E25-6A0F1C9D47B3}");
    virtual QString Get_OrganName() = 0;
    virtual QString Get_Phone() = 0;
    virtual int Get_OrganType() = 0;
};

// A customer. Every money query raises what the connection raises; a missing row answers 0.
class ICustElement2 : public virtual ICustElement, public virtual IOrganElement2 {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{5D1A8C62-3E47-4B90-A1F3-7C29E6B0D584}");
    virtual QString Get_CustName() = 0;
    // The contact of an enterprise customer; a personal customer's own name.
    virtual QString Get_Linkman() = 0;
    virtual QString Get_Address() = 0;
    virtual QString Get_TaxCode() = 0;
    virtual QString Get_Bankofdeposit() = 0;
    virtual QString Get_Account() = 0;
    virtual int Get_PriceRate() = 0;
    virtual int Get_PriceStyle() = 0;
    virtual Currency Get_InitReceiveAbleAmount() = 0;
    // At the end of a settled finance period.
    virtual Currency Query_ReceiveAble(const TGUID& PeriodIID) = 0;
    virtual Currency Query_ReceiveAble() = 0;
    virtual Currency Query_SaleAmount() = 0;
    virtual Currency Query_ReceivedAmount() = 0;
    // Whether the latest out-store voucher (by date, any status) was a sale on account.
    virtual bool Query_RecentIsGZOut() = 0;
    virtual TDateTime Get_EstablishTime() = 0;
    virtual QString Get_PriceRateText() = 0;
};

// A provider. Every money query raises what the connection raises; a missing row answers 0.
class IProviderElement2 : public virtual IProviderElement, public virtual IOrganElement2 {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{9E40B7D3-6C15-4F28-B0A9-3D84F51C2E76}");
    virtual QString Get_ProviderName() = 0;
    // This shop's GUID as a filed customer in the provider's own book; GUID_NULL when none.
    virtual TGUID Get_FactorIIDInProvider() = 0;
    virtual QString Get_AccountServerURL() = 0;
    virtual Currency Query_OrderInAmount() = 0;
    virtual Currency Query_PayedAmount() = 0;
    virtual Currency Query_PayAbleAmount() = 0;
    // At the end of a settled finance period.
    virtual Currency Query_PayAbleAmount(const TGUID& PeriodIID) = 0;
    virtual Currency Get_InitPayAbleAmount() = 0;
    virtual TDateTime Get_EstablishTime() = 0;
    // Bought minus paid, without the opening payable.
    virtual Currency Query_Order_PayAbleAmount() = 0;
};

// A link man of the address book.
class ILinkManElement2 : public virtual ILinkManElement, public virtual IHrefElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{C7F25A91-0B3E-4D86-9A14-E8B63D2F05C9}");
    // The organisation it belongs to; null when none or when the book has none.
    virtual Ref<IOrganElement> Get_OrganElement() = 0;
    virtual QString Get_LinkName() = 0;
    virtual QString Get_Phone() = 0;
    virtual QString Get_Mobile() = 0;
    virtual QString Get_QQ() = 0;
    virtual QString Get_Email() = 0;
    virtual QString Get_CatalogKey() = 0;
};

// The pages a provider's and a customer's bar and path words lead to: the ledger ("总账"), the
// account statement ("往来"), the wares bought or sold ("配件") and the vouchers ("入库" /
// "出库"). The reports fill them at start-up; an empty maker leaves its link out.
struct TPartnerPageSlots {
    using TProviderMaker = std::function<Ref<IInterface>(IProviderElement2* Provider)>;
    using TCustMaker = std::function<Ref<IInterface>(ICustElement2* Cust)>;
    TProviderMaker ProviderLedger;
    TProviderMaker ProviderCA;
    TProviderMaker ProviderWares;
    TProviderMaker ProviderInStore;
    TCustMaker CustLedger;
    TCustMaker CustCA;
    TCustMaker CustWares;
    TCustMaker CustOutStore;
};
TPartnerPageSlots& PartnerPageSlots();

} // namespace kv
