// The product's rights questions: which item and bit each asks, the ones granted because
// their item does not list the operation, and the price question over two items.
#include "accountbook/Kv.Power.h"

#include "TestRights.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

// Drives every question through one table: each row pairs a member function with the item it
// should consult and the bit it should need. The one TKvPower is built before any grant and kept
// for all rows, so its answers must follow the account's current rights and not a copy taken at
// construction. A new question is covered only once it has a row here.
TEST(TKvPower, EachQuestionAsksExactlyItsBit) {
    // Negative so it can't collide with a real bit number, which starts at 0. Rows that carry it
    // use GUID_NULL as the item, and the loop never reads that field for them.
    constexpr int Granted = -1; // asks an operation that no item lists: granted without rights
    using Ask = bool (TKvPower::*)() const;
    // ask is a pointer to a const member function, called below as (power.*row.ask)(). bit is a
    // position, not a mask: 2 stands for the mask 1 << 2 = 4.
    struct Row {
        const char* name;
        Ask ask;
        TGUID kind;
        int bit;
    } rows[] = {
        {"CanNegativeStock", &TKvPower::CanNegativeStock, TOutWareRuleAuthorityElement::ClassIID, 0},
        {"CanRedOutStore", &TKvPower::CanRedOutStore, GUID_NULL, Granted},
        {"CanZeroPriceOut", &TKvPower::CanZeroPriceOut, GUID_NULL, Granted},
        {"CanAdjustInSettlePrice", &TKvPower::CanAdjustInSettlePrice, GUID_NULL, Granted},
        {"CanAbandonInSettle", &TKvPower::CanAbandonInSettle, GUID_NULL, Granted},
        {"CanCashSettleOut", &TKvPower::CanCashSettleOut, TOutStoreRoomActionAuthorityElement::ClassIID, 0},
        {"CanAbandonOutSettle", &TKvPower::CanAbandonOutSettle, TOutStoreRoomActionAuthorityElement::ClassIID,
         1},
        {"CanAdjustOutSettlePrice", &TKvPower::CanAdjustOutSettlePrice,
         TOutStoreRoomActionAuthorityElement::ClassIID, 2},
        {"CanChangeAccountRights", &TKvPower::CanChangeAccountRights, TMD5AccountAuthorityElement::ClassIID,
         2},
        {"CanDeleteAccount", &TKvPower::CanDeleteAccount, TMD5AccountAuthorityElement::ClassIID, 4},
        {"CanEnableAccount", &TKvPower::CanEnableAccount, TMD5AccountAuthorityElement::ClassIID, 2},
        {"CanDisableAccount", &TKvPower::CanDisableAccount, TMD5AccountAuthorityElement::ClassIID, 2},
        {"CanNewAccount", &TKvPower::CanNewAccount, TMD5AccountAuthorityElement::ClassIID, 1},
        {"CanResetPassword", &TKvPower::CanResetPassword, TMD5AccountAuthorityElement::ClassIID, 3},
        {"CanMonthSettle", &TKvPower::CanMonthSettle, TPeriodAuthorityElement::ClassIID, 1},
        {"CanMonthUnsettle", &TKvPower::CanMonthUnsettle, TPeriodAuthorityElement::ClassIID, 2},
        {"CanViewMonthReport", &TKvPower::CanViewMonthReport, GUID_NULL, Granted},
        {"CanRebuildAccountBook", &TKvPower::CanRebuildAccountBook, TToolAuthorityElement::ClassIID, 0},
        {"CanViewLoginLog", &TKvPower::CanViewLoginLog, TLoginlogAuthorityElement::ClassIID, 0},
        {"CanViewReferInPrice", &TKvPower::CanViewReferInPrice, TInPriceAuthorityElement::ClassIID, 0},
        {"CanViewRealInPrice", &TKvPower::CanViewRealInPrice, TInPriceAuthorityElement::ClassIID, 1},
        {"CanViewPeriodCost", &TKvPower::CanViewPeriodCost, TInPriceAuthorityElement::ClassIID, 2},
        {"CanViewTransferPrice", &TKvPower::CanViewTransferPrice, TInPriceAuthorityElement::ClassIID, 3},
        {"CanViewRetailPrice", &TKvPower::CanViewRetailPrice, TOutPriceAuthorityElement::ClassIID, 0},
        {"CanViewWholesalePrice", &TKvPower::CanViewWholesalePrice, TOutPriceAuthorityElement::ClassIID, 1},
        {"CanViewRealSalePrice", &TKvPower::CanViewRealSalePrice, TOutPriceAuthorityElement::ClassIID, 2},
        {"CanViewReceivableReport", &TKvPower::CanViewReceivableReport, TRptAuthorityElement::ClassIID, 0},
        {"CanViewPayableReport", &TKvPower::CanViewPayableReport, TRptAuthorityElement::ClassIID, 1},
        {"CanReportOp2", &TKvPower::CanReportOp2, GUID_NULL, Granted},
        {"CanReportOp3", &TKvPower::CanReportOp3, GUID_NULL, Granted},
        {"CanViewStock", &TKvPower::CanViewStock, TWareStoreageAuthorityElement::ClassIID, 0},
        {"CanAdjustStock", &TKvPower::CanAdjustStock, TWareStoreageAuthorityElement::ClassIID, 1},
        {"CanStockOp2", &TKvPower::CanStockOp2, GUID_NULL, Granted},
        {"CanStockOp4", &TKvPower::CanStockOp4, GUID_NULL, Granted},
        {"CanStockOp5", &TKvPower::CanStockOp5, GUID_NULL, Granted},
        {"CanStockOp5or4", &TKvPower::CanStockOp5or4, GUID_NULL, Granted},
    };
    Ref<TFakeAccountBook> book = BookWithUser(u"clerk"_qs);
    TKvPower power{book};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // These rows must skip the grant steps: shifting by -1 is undefined, and there is no item
        // to grant on. The account holds no grant at this point, so true shows that no right is
        // needed.
        if (row.bit == Granted) {
            EXPECT_TRUE((power.*row.ask)()) << "granted without rights";
            continue;
        }
        // Three masks pin the bit from both sides. For bit 2 they are 0, then 4, then 0x3F without
        // 4 = 0x3B. The middle one shows the bit is enough, the last that no other bit can stand
        // in for it. The last refusal also needs Grant to replace the earlier mask; adding to it
        // would leave bit 2 set.
        book->Account->Grant(row.kind, 0);
        EXPECT_FALSE((power.*row.ask)()) << "nothing granted";
        book->Account->Grant(row.kind, 1 << row.bit);
        EXPECT_TRUE((power.*row.ask)()) << "only its bit granted";
        // 0x3F covers bits 0 to 5, and the highest bit in the table is 4. A row for bit 6 or above
        // would need a wider mask, or this step would no longer try all the lower neighbours.
        book->Account->Grant(row.kind, 0x3F & ~(1 << row.bit));
        EXPECT_FALSE((power.*row.ask)()) << "every other bit granted";
        // Several rows share an item, so the rights are cleared to keep one row's mask from
        // answering the next row's question.
        book->Account->Grant(row.kind, 0);
    }
}

// Walks the items the product registers, so a new item is tested without a change here. The number
// of operation captions sets the range of operations that need a right.
TEST(TKvPower, EmptyRightsRefuseEveryListedOperationOfEveryItem) {
    Ref<TFakeAccountBook> book = BookWithUser(u"clerk"_qs, QString());
    for (const Ref<IAuthorityELement>& item : NewKvAuthorityElements()) {
        SCOPED_TRACE(item->Caption().toStdString());
        const int n = int(item->Get_OpStrings().size());
        // For an item with three captions, operations 0, 1 and 2 are refused and operation 3, the
        // first without a caption, is granted. This boundary is what the Granted rows of the table
        // above rest on.
        for (int op = 0; op < n; ++op)
            EXPECT_FALSE(book->Account->HasPower(item->IID(), op)) << op;
        EXPECT_TRUE(book->Account->HasPower(item->IID(), n)) << "beyond the item's operations";
        // HasAnyRight must stay false although operation n was just granted: an operation outside
        // the list does not count as a right on the item.
        EXPECT_FALSE(TKvPower{book}.HasAnyRight(item->IID()));
    }
}

// Tries each side of the "or" alone, with a different bit on each: bit 0 of the sale prices, then
// bit 3 of the purchase prices. A check of one fixed bit or one item would fail one of the two.
TEST(TKvPower, AnyPriceIsAnyRightOnThePurchaseOrTheSalePrices) {
    Ref<TFakeAccountBook> book = BookWithUser(u"clerk"_qs);
    TKvPower power{book};
    EXPECT_FALSE(power.CanViewAnyPrice());
    book->Account->Grant(TOutPriceAuthorityElement::ClassIID, 1); // only "零售价"
    EXPECT_TRUE(power.CanViewAnyPrice());
    // Without this clearing the sale price right would still be there, and the next answer would
    // say nothing about the purchase prices.
    book->Account->Grant(TOutPriceAuthorityElement::ClassIID, 0);
    book->Account->Grant(TInPriceAuthorityElement::ClassIID, 1 << 3);
    EXPECT_TRUE(power.CanViewAnyPrice());
}

TEST(TKvPower, RefusalsAreThoseOfTheGenericRecord) {
    TKvPower power{BookWithUser(u"clerk"_qs)};
    try {
        power.RaiseNoRight(u"月结账"_qs);
        // Reached only if RaiseNoRight returns. A caller may therefore rely on it to leave the
        // current path by exception.
        ADD_FAILURE() << "no refusal raised";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), NoRightMessage(u"clerk"_qs, u"月结账"_qs));
    }
    // Called on the class, without a book or a user: unlike the raised message, this text does not
    // name who was refused. The reason follows the fixed sentence as HTML.
    Ref<IViewElement> view = TKvPower::CreateNoPowerView(u"无权查看往来"_qs);
    EXPECT_EQ(view->Caption(), u"权限"_qs);
    EXPECT_EQ(view->Data(), Variant(u"你无相关权限查阅!<br>无权查看往来"_qs));
}
