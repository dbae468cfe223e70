// The provider: one row of EProvider in the provider folder tree, with its opening payable,
// the bought, paid and payable figures read from the book's saved queries, the order server
// and this shop's identifier at the provider, its page, texts, the name test of the import
// and the guard that keeps a provider named by an in-store voucher or a payment.
#pragma once

#include "basedata/B.Partner.def.h"

#include "elements/Kv.AccountBook.Slots.h"
#include "elements/Sql.DbSynax.h"
#include "product/Kv.AccountBook.Buff.h"
#include "product/Orvane.BaseElement.h"

namespace kv {

inline constexpr TGUID ProviderTypeIID = TGUID::FromLiteral("{84AE6311-2F28-4CC2-95DD-7D0E41307673}");

// Invariants:
//  1. A provider named by any in-store voucher or payment (any status) counts as referenced;
//     purchase orders do not count.
//  2. IsProviderNameExsist never counts the provider itself.
class TProviderElement : public TOvPathBaseElement,
                         public virtual IViewElement2,
                         public virtual ISyntax,
                         public virtual IProviderElement2 {
public:
    TKvDataView::Provider Detail;

    // ---- IProviderElement2 ----
    QString Get_OrganName() override { return Detail.ProviderName; }
    QString Get_Phone() override { return Detail.Phone; }
    int Get_OrganType() override { return OrganTypeProvider; }
    QString Get_HrefText() override { return TOvPathBaseElement::Get_HrefText(); }
    QString Get_ProviderName() override { return Detail.ProviderName; }
    TGUID Get_FactorIIDInProvider() override { return Detail.FactorIIDInProvider; }
    QString Get_AccountServerURL() override { return Detail.AccountServerURL; }
    Currency Query_OrderInAmount() override;
    Currency Query_PayedAmount() override;
    Currency Query_PayAbleAmount() override;
    Currency Query_PayAbleAmount(const TGUID& PeriodIID) override;
    Currency Get_InitPayAbleAmount() override { return Detail.InitPayAble; }
    TDateTime Get_EstablishTime() override { return PremDetail.EstablishTime; }
    Currency Query_Order_PayAbleAmount() override;

    // Whether another provider has exactly this name. Raises what the connection raises.
    bool IsProviderNameExsist(const QString& Value);

    // ---- Element ----
    QString Class_TypeName() override { return u"供货商"_qs; }
    void Clear() override;
    QString GetCaptionText() override { return Detail.ProviderName; }
    QString GetHintText() override { return Detail.ProviderName + u"\r\n"_qs + Detail.Phone; }
    QString GetFilterText() override { return Detail.ProviderName + u"\r\n"_qs + Detail.SerialCode; }
    TGUID Class_BtypeIID() override { return KvProviderTypeIID; }
    Ref<IObjEditContext> Class_EditContext() override;
    Ref<IObjAppendContext> Class_AppendContext() override;
    bool QueryIsReferenced() override;
    TGUID Get_TypeIID() override { return ProviderTypeIID; }
    QString Content() override;
    int Init_NavBars(IInterfaceList* Navlinks) override;
    void AssignTo(TProviderBuff& Buff);

    // The page's path words, in any case: "c_a_v" the provider's statement (with the report
    // right, else the refusal page "查看供货商往来"), "c_a_w" the wares bought from it; null for
    // any other word and for a page nobody makes.
    Ref<IInterface> GetAttrbute(const QString& Synax) override;
    uint32_t Get_LastTouchTickCount() override { return 0; }

protected:
    void Set_Value(int Index, const Variant& Value) override;
    QString InsertSql() override;
    QString UpdateSql() override;

private:
    // The statement filled with the provider's GUID literal (and the period's), run for one value.
    Currency QueryMoney(const char16_t* Statement, const TGUID& PeriodIID = GUID_NULL);
};

} // namespace kv
