// The generic rights questions (new, edit, delete and the other voucher and base-data
// operations of a kind given by the caller), all asked of the logged-in user's HasPower,
// and the standard refusal as a message box, an exception or a page saying so.
// Nothing is kept between questions: each fetches the logged-in user anew.
#pragma once

#include "accountbook/Velm.AuthorityElement.h"

#include <QString>

namespace kv {

// The standard refusal text, filled with the user's login name and the operation's name.
QString NoRightMessage(const QString& UserName, const QString& Operation);

// Shown by a view page in place of an element that the user may not see.
class TNoPowerViewElement : public TUniqueElement, public virtual IViewElement {
public:
    TNoPowerViewElement(const QString& Title, const QString& Info); // with a fresh random GUID

    QString Caption() override { return FTitle; }
    QString Hint() override;     // "无权查阅"
    QString TypeName() override; // "无权查阅"
    Ref<ISynchronizationAble> GetSynchronizationAble() override { return nullptr; }
    int ViewBy() override { return 0; } // the HTML page view
    Variant Data() override;            // "你无相关权限查阅!<br>" and the info

private:
    QString Finfo;
    QString FTitle;
};

// Rights questions on the account book at hand. Invariant: without an account book or a
// logged-in user every question answers false and the refusal names no user.
struct TPower {
    Ref<IAuthorityAccountBook> AccountBook;

    // The logged-in user's HasPower and GetOPs.
    bool HasPower(const TGUID& Kind, int Op) const;
    bool GetOPs(const TGUID& Kind) const;

    // Base data: bits 1 "新建", 2 "编辑(禁启用)", 3 "删除", 4 "查看禁用", 5 "批量导入".
    bool CanNew(const TGUID& Kind) const { return HasPower(Kind, 1); }
    bool CanEdit(const TGUID& Kind) const { return HasPower(Kind, 2); }
    bool CanDelete(const TGUID& Kind) const { return HasPower(Kind, 3); }
    bool CanViewDisabled(const TGUID& Kind) const { return HasPower(Kind, 4); }
    bool CanBatchImport(const TGUID& Kind) const { return HasPower(Kind, 5); }
    // Vouchers: bits 1 "新建", 2 "编辑", 3 "作废", 4 "复核", 5 "反核".
    bool CanNewVoucher(const TGUID& Kind) const { return HasPower(Kind, 1); }
    bool CanEditVoucher(const TGUID& Kind) const { return HasPower(Kind, 2); }
    bool CanInvalidVoucher(const TGUID& Kind) const { return HasPower(Kind, 3); }
    bool CanRecheckVoucher(const TGUID& Kind) const { return HasPower(Kind, 4); }
    bool CanUncheckVoucher(const TGUID& Kind) const { return HasPower(Kind, 5); }
    bool CanPostVoucher(const TGUID& Kind) const { return HasPower(Kind, 1) || HasPower(Kind, 2); }
    bool CanNewOrEditVoucher(const TGUID& Kind) const { return CanPostVoucher(Kind); }
    bool CanAppendVoucher(const TGUID& Kind) const;
    bool NoRight(const TGUID&) const { return false; }
    // At least one operation of the kind is granted.
    bool HasAnyRight(const TGUID& Kind) const { return GetOPs(Kind); }

    // The refusal in a warning box captioned with the application's name.
    void ShowNoRight(const QString& Operation) const;
    // The refusal as an Exception.
    [[noreturn]] void RaiseNoRight(const QString& Operation) const;
    static Ref<IViewElement> CreateNoPowerView(const QString& Title, const QString& Info);

private:
    Ref<IAccountElement> ActiveAccount() const;
    QString NoRightText(const QString& Operation) const;
};

} // namespace kv
