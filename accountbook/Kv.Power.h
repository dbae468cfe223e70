// The product's fixed rights questions: prices, stock, reports, settlement, month closing,
// user accounts and tools, each one bit of one product rights item asked of the logged-in
// user. An operation that its item does not list, or a kind without an item, is granted;
// a few questions are granted always. Nothing is kept between questions.
#pragma once

#include "accountbook/Velm.Power.h"

#include <QString>

namespace kv {

// Invariant: without an account book or a logged-in user every question that asks the user
// answers false.
struct TKvPower {
    Ref<IAuthorityAccountBook> AccountBook;

    // Out-store rules, settlement.
    bool CanNegativeStock() const;
    bool CanRedOutStore() const { return true; }
    bool CanZeroPriceOut() const { return true; }
    bool CanAdjustInSettlePrice() const;
    bool CanAbandonInSettle() const;
    bool CanCashSettleOut() const;
    bool CanAbandonOutSettle() const;
    bool CanAdjustOutSettlePrice() const;

    // User accounts, month closing, tools, login log.
    bool CanChangeAccountRights() const;
    bool CanDeleteAccount() const;
    bool CanEnableAccount() const;
    bool CanDisableAccount() const;
    bool CanNewAccount() const;
    bool CanResetPassword() const;
    bool CanMonthSettle() const;
    bool CanMonthUnsettle() const;
    bool CanViewMonthReport() const { return true; }
    bool CanRebuildAccountBook() const;
    bool CanViewLoginLog() const;

    // Prices.
    bool CanViewReferInPrice() const;
    bool CanViewRealInPrice() const;
    bool CanViewPeriodCost() const;
    bool CanViewTransferPrice() const;
    bool CanViewRetailPrice() const;
    bool CanViewWholesalePrice() const;
    bool CanViewRealSalePrice() const;
    // Anything granted on the purchase-price item, else on the sale-price item.
    bool CanViewAnyPrice() const;

    // Reports and stock.
    bool CanViewReceivableReport() const;
    bool CanViewPayableReport() const;
    bool CanReportOp2() const;
    bool CanReportOp3() const;
    bool CanViewStock() const;
    bool CanAdjustStock() const;
    bool CanStockOp2() const;
    bool CanStockOp4() const;
    bool CanStockOp5() const;
    bool CanStockOp5or4() const { return CanStockOp5() || CanStockOp4(); }

    bool HasAnyRight(const TGUID& Kind) const { return Power().HasAnyRight(Kind); }
    void ShowNoRight(const QString& Operation) const { Power().ShowNoRight(Operation); }
    [[noreturn]] void RaiseNoRight(const QString& Operation) const { Power().RaiseNoRight(Operation); }
    // A refusal page titled "权限".
    static Ref<IViewElement> CreateNoPowerView(const QString& Info);

private:
    TPower Power() const { return TPower{AccountBook}; }
};

} // namespace kv
