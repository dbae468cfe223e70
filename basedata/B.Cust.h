// The customer: one row of ECust in the customer folder tree, with its price policy, its
// opening receivable and the receivable, sale and receipt figures read from the book's saved
// queries; its page, its texts and the guard that keeps a customer named by a voucher.
#pragma once

#include "basedata/B.Partner.def.h"

#include "elements/Kv.AccountBook.Slots.h"
#include "product/Kv.AccountBook.Buff.h"
#include "product/Orvane.BaseElement.h"

namespace kv {

inline constexpr TGUID CustTypeIID = TGUID::FromLiteral("{F4BF73ED-BE04-48A5-9A5A-0B2C5F62D044}");
// The out-store catalog "挂账销售" (sale on account).
inline constexpr TGUID GZOutCatalogIID = TGUID::FromLiteral("{FA7C0096-3B02-4457-B0C3-799D0D128972}");

// The description of a price policy: styles 1 to 3 with their rate, any other style the last
// sale price to the customer.
QString CustPriceRateText(int PriceStyle, int PriceRate);

// Invariants:
//  1. A customer named by any out-store voucher, quotation or receipt (any status) counts as
//     referenced and cannot be deleted.
//  2. Get_Linkman of a personal customer (Cust_Type 0) is its name, whatever the contact holds.
class TCustElement : public TOvPathBaseElement,
                     public virtual IViewElement2,
                     public virtual ICustElement2 {
public:
    TKvDataView::Cust Detail;

    // ---- ICustElement2 ----
    QString Get_OrganName() override { return Detail.CustName; }
    QString Get_Phone() override { return Detail.Phone; }
    int Get_OrganType() override { return OrganTypeCust; }
    QString Get_HrefText() override { return TOvPathBaseElement::Get_HrefText(); }
    QString Get_CustName() override { return Detail.CustName; }
    QString Get_Linkman() override { return Detail.Cust_Type == 1 ? Detail.Spokesman_Name : Detail.CustName; }
    QString Get_Address() override { return Detail.Address; }
    QString Get_TaxCode() override { return Detail.TaxCode; }
    QString Get_Bankofdeposit() override { return Detail.Bankofdeposit; }
    QString Get_Account() override { return Detail.Acount; }
    int Get_PriceRate() override { return Detail.PriceRate; }
    int Get_PriceStyle() override { return Detail.PriceStyle; }
    Currency Get_InitReceiveAbleAmount() override { return Detail.InitReceiveAble; }
    Currency Query_ReceiveAble(const TGUID& PeriodIID) override;
    Currency Query_ReceiveAble() override;
    Currency Query_SaleAmount() override;
    Currency Query_ReceivedAmount() override;
    bool Query_RecentIsGZOut() override;
    TDateTime Get_EstablishTime() override { return PremDetail.EstablishTime; }
    QString Get_PriceRateText() override { return CustPriceRateText(Detail.PriceStyle, Detail.PriceRate); }

    // ---- Element ----
    QString Class_TypeName() override { return u"客户"_qs; }
    int Get_Holdset() override { return 1; }
    // Bit 0 of the hold set: the next plain number of ECust.
    void ClearByHold(int HoldSet) override;
    void Clear() override;
    QString GetCaptionText() override { return Detail.CustName; }
    QString GetHintText() override;
    QString GetFilterText() override;
    TGUID Class_BtypeIID() override { return KvCustTypeIID; }
    Ref<IObjEditContext> Class_EditContext() override;
    Ref<IObjAppendContext> Class_AppendContext() override;
    bool QueryIsReferenced() override;
    TGUID Get_TypeIID() override { return CustTypeIID; }
    QString Content() override;
    int Init_NavBars(IInterfaceList* Navlinks) override;
    // The header, the record and the connection, as the frame's number button needs them.
    void AssignTo(TCustBuff& Buff);

protected:
    void Set_Value(int Index, const Variant& Value) override;
    QString InsertSql() override;
    QString UpdateSql() override;

private:
    Currency QueryMoney(const QString& Sql);
    QString CustWhere(const QString& Column);
};

} // namespace kv
