// The product's rights questions: which item and which bit each one asks.
#include "accountbook/Kv.Power.h"

#include "accountbook/Kv.Authority.h"

namespace kv {

namespace {

// The in-store settlement kind, which no rights item guards.
constexpr TGUID InSettleKindIID = TGUID::FromLiteral("{7189E045-53E5-4AE9-8717-8C2E92CD9DC1}");

} // namespace

// Every question here takes the same path: a TPower is built over the current account book and
// asked for one bit of one item. The bit is the operation's index in the OpStrings of
// Kv.Authority.cpp.
bool TKvPower::CanNegativeStock() const {
    return Power().HasPower(TOutWareRuleAuthorityElement::ClassIID, 0);
}
// No item of KvAuthorityIIDs has this GUID, so the rule for kinds without an item decides, not a
// stored mask. Adding an item for it would make both in-store questions depend on its bits 2 and
// 1.
bool TKvPower::CanAdjustInSettlePrice() const {
    return Power().HasPower(InSettleKindIID, 2);
}
bool TKvPower::CanAbandonInSettle() const {
    return Power().HasPower(InSettleKindIID, 1);
}
// Bits 0, 1 and 2 of this item are "现结", "弃结" and "调价", in the order of the next three questions.
bool TKvPower::CanCashSettleOut() const {
    return Power().HasPower(TOutStoreRoomActionAuthorityElement::ClassIID, 0);
}
bool TKvPower::CanAbandonOutSettle() const {
    return Power().HasPower(TOutStoreRoomActionAuthorityElement::ClassIID, 1);
}
bool TKvPower::CanAdjustOutSettlePrice() const {
    return Power().HasPower(TOutStoreRoomActionAuthorityElement::ClassIID, 2);
}

// The account questions take their bits from TAccountsOp, as AccountsRightsOf does, so the program
// and the check of the user table cannot drift apart.
bool TKvPower::CanChangeAccountRights() const {
    return Power().HasPower(TMD5AccountAuthorityElement::ClassIID, int(TAccountsOp::ChangeRights));
}
bool TKvPower::CanDeleteAccount() const {
    return Power().HasPower(TMD5AccountAuthorityElement::ClassIID, int(TAccountsOp::Delete));
}
// Enabling and disabling have no bit of their own. Both ask ChangeRights, whose caption
// "修改权限(停启用)" covers them, so the three questions always agree.
bool TKvPower::CanEnableAccount() const {
    return Power().HasPower(TMD5AccountAuthorityElement::ClassIID, int(TAccountsOp::ChangeRights));
}
bool TKvPower::CanDisableAccount() const {
    return Power().HasPower(TMD5AccountAuthorityElement::ClassIID, int(TAccountsOp::ChangeRights));
}
bool TKvPower::CanNewAccount() const {
    return Power().HasPower(TMD5AccountAuthorityElement::ClassIID, int(TAccountsOp::Add));
}
bool TKvPower::CanResetPassword() const {
    return Power().HasPower(TMD5AccountAuthorityElement::ClassIID, int(TAccountsOp::ResetPassword));
}
// Bit 0 of this item is "查阅", which no question here asks; closing and reopening a month are bits
// 1 and 2.
bool TKvPower::CanMonthSettle() const {
    return Power().HasPower(TPeriodAuthorityElement::ClassIID, 1);
}
bool TKvPower::CanMonthUnsettle() const {
    return Power().HasPower(TPeriodAuthorityElement::ClassIID, 2);
}
bool TKvPower::CanRebuildAccountBook() const {
    return Power().HasPower(TToolAuthorityElement::ClassIID, 0);
}
// Bit 0 is "日志查阅". The item's other bit, "空密码登陆", has no question in this struct.
bool TKvPower::CanViewLoginLog() const {
    return Power().HasPower(TLoginlogAuthorityElement::ClassIID, 0);
}

// The four purchase prices are granted separately. A mask of 5 (bits 0 and 2) shows the reference
// price and the period cost, but neither the real purchase price nor the transfer price.
bool TKvPower::CanViewReferInPrice() const {
    return Power().HasPower(TInPriceAuthorityElement::ClassIID, 0);
}
bool TKvPower::CanViewRealInPrice() const {
    return Power().HasPower(TInPriceAuthorityElement::ClassIID, 1);
}
bool TKvPower::CanViewPeriodCost() const {
    return Power().HasPower(TInPriceAuthorityElement::ClassIID, 2);
}
bool TKvPower::CanViewTransferPrice() const {
    return Power().HasPower(TInPriceAuthorityElement::ClassIID, 3);
}
bool TKvPower::CanViewRetailPrice() const {
    return Power().HasPower(TOutPriceAuthorityElement::ClassIID, 0);
}
bool TKvPower::CanViewWholesalePrice() const {
    return Power().HasPower(TOutPriceAuthorityElement::ClassIID, 1);
}
bool TKvPower::CanViewRealSalePrice() const {
    return Power().HasPower(TOutPriceAuthorityElement::ClassIID, 2);
}
bool TKvPower::CanViewAnyPrice() const {
    // GetOPs gives the whole mask, and any bit set counts as true. The sale-price item is asked
    // only when the purchase-price mask is 0.
    return Power().GetOPs(TInPriceAuthorityElement::ClassIID) ||
           Power().GetOPs(TOutPriceAuthorityElement::ClassIID);
}

bool TKvPower::CanViewReceivableReport() const {
    return Power().HasPower(TRptAuthorityElement::ClassIID, 0);
}
bool TKvPower::CanViewPayableReport() const {
    return Power().HasPower(TRptAuthorityElement::ClassIID, 1);
}
// The report item lists two operations, bits 0 and 1. Bits 2 and 3 are unlisted, so these two
// questions fall under the rule for unlisted operations; a third string in that list would put bit
// 2 under the user's mask.
bool TKvPower::CanReportOp2() const {
    return Power().HasPower(TRptAuthorityElement::ClassIID, 2);
}
bool TKvPower::CanReportOp3() const {
    return Power().HasPower(TRptAuthorityElement::ClassIID, 3);
}
bool TKvPower::CanViewStock() const {
    return Power().HasPower(TWareStoreageAuthorityElement::ClassIID, 0);
}
bool TKvPower::CanAdjustStock() const {
    return Power().HasPower(TWareStoreageAuthorityElement::ClassIID, 1);
}
// The stock item also lists only bits 0 and 1, so bits 2, 4 and 5 are unlisted in the same way.
bool TKvPower::CanStockOp2() const {
    return Power().HasPower(TWareStoreageAuthorityElement::ClassIID, 2);
}
bool TKvPower::CanStockOp4() const {
    return Power().HasPower(TWareStoreageAuthorityElement::ClassIID, 4);
}
bool TKvPower::CanStockOp5() const {
    return Power().HasPower(TWareStoreageAuthorityElement::ClassIID, 5);
}

Ref<IViewElement> TKvPower::CreateNoPowerView(const QString& Info) {
    // The qualifier is needed: this method hides the name, and TPower's version takes the title as
    // well.
    return TPower::CreateNoPowerView(u"权限"_qs, Info);
}

} // namespace kv
