// Capital accounts: the cash and bank accounts through which payments and receipts are made.
// They form one flat list in the saved order. The built-in cash-settlement account, which the
// cash settlements of in-store and out-store vouchers pay through, may be edited but neither
// disabled nor deleted.
#pragma once

#include "basedata/Kv.FlatBaseElement.h"

#include "elements/Kv.AccountBook.Slots.h"
#include "product/Kv.AccountBook.Buff.h"

namespace kv {

// The typed-element GUID of capital accounts.
inline constexpr TGUID CapitalAccountTypeIID = TGUID::FromLiteral("{5F241296-BD3C-4B3A-8C6A-EF463D612BE1}");
// The built-in account of the cash settlements.
inline constexpr TGUID CashSettlementAccountIID =
    TGUID::FromLiteral("{65C5916A-8FB6-4FB6-948B-AD293E31F3D7}");

// Invariant: Get_ActionMask is 0 without an IID and for every status but 0; 1 (edit) for the
// cash-settlement account; 7 (edit, disable, delete) otherwise.
class TCapitalAccountElement : public TKvBaseElement, public virtual ICapitalAccountElement {
public:
    static constexpr TGUID KindIID = KvCapitalAccountsIID;
    using Buff = TCapitalAccountBuff;

    TKvDataView::CapitalAccount Detail;

    QString Get_CapitalAccountName() override { return Detail.CapitalAccountName; }

    QString Class_TypeName() override { return u"资金账户"_qs; }
    TGUID Class_BtypeIID() override { return KindIID; }
    TGUID Get_TypeIID() override { return CapitalAccountTypeIID; }
    Ref<IObjEditContext> Class_EditContext() override;
    Ref<IObjAppendContext> Class_AppendContext() override;
    QString GetCaptionText() override { return Detail.CapitalAccountName; }
    // The name, CR LF and the short name.
    QString GetHintText() override;
    QString GetFilterText() override { return GetHintText(); }
    // The page "CapitalAccount" with the account's texts, HTML-escaped.
    QString Content() override;
    // True when a receipt or a payment voucher names the account.
    bool QueryIsReferenced() override;
    int Get_ActionMask() override;
    void Clear() override;

protected:
    void Set_Value(int Index, const Variant& Value) override;
    QString InsertSql() override;
    QString UpdateSql() override;

private:
    TCapitalAccountBuff Filled();
};

// A capital account as a row of a list (8 columns, the first four shown).
class TAdvCapitalAccountElement : public TCapitalAccountElement, public virtual IPriorityListItem {
public:
    int ColumnCount() override { return 8; }
    QString Columns(int Index) override;
    Variant Values(int Index) override;
    int ColumnsPriority(int Index) override { return Index <= 3 ? 0 : -1; }
    // Text; a disabled account adds the grey bit.
    uint32_t ColumnStyle(int Index) override;
};

// Every capital account, disabled ones too, in the saved order.
class TAllCapitalAccount : public TKvFlatList<TAdvCapitalAccountElement> {
public:
    QString Caption() override { return u"资金账户"_qs; }
    QString Hint() override { return u"资金账户"_qs; }
    QString TypeName() override { return u"资金账户"_qs; }
    QString ElementType() override { return u"资金帐户"_qs; }

protected:
    QString OrderTaskName() override { return u"目录顺序"_qs; }
};

// Registers capital accounts with the product's account book: the list as the kind's top
// element and the reading of one account by its IID.
void RegisterCapitalAccountKind();

} // namespace kv
