// The generic rights questions of the logged-in user, the refusal text, box and exception,
// and the refusal page.
#include "accountbook/Velm.Power.h"

#include "TestRights.h"
#include "core/SysUtils.h"
#include "core/UIService.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

constexpr TGUID InStore = TInStoreRoomAuthorityElement::ClassIID;
constexpr TGUID Wares = TWareAuthorityElement::ClassIID;

const QString Refusal =
    u"用户 Administrator 没有权限进行 删除 操作,操作取消!\r\n\r\n请联系管理员调整权限或以其他用户登陆。"_qs;

} // namespace

TEST(TPower, QuestionsAskTheirBitsOfTheKind) {
    // The account belongs to the book, so the loop can change the user's rights through the book
    // while one TPower goes on asking.
    Ref<TFakeAccountBook> book = BookWithUser(u"Administrator"_qs);
    TPower power{book};
    using Ask = bool (TPower::*)(const TGUID&) const;
    // Each question is a member function pointer, so one loop can run them all. The mask 0b110
    // means new or edit, either one being enough; 0 for NoRight means that no bit may ever make it
    // true.
    struct Row {
        const char* name;
        Ask ask;
        TGUID kind;
        int32_t answering; // the bits of which any one alone grants the question
    } rows[] = {
        {"CanNew", &TPower::CanNew, Wares, 1 << 1},
        {"CanEdit", &TPower::CanEdit, Wares, 1 << 2},
        {"CanDelete", &TPower::CanDelete, Wares, 1 << 3},
        {"CanViewDisabled", &TPower::CanViewDisabled, Wares, 1 << 4},
        {"CanBatchImport", &TPower::CanBatchImport, Wares, 1 << 5},
        {"CanNewVoucher", &TPower::CanNewVoucher, InStore, 1 << 1},
        {"CanEditVoucher", &TPower::CanEditVoucher, InStore, 1 << 2},
        {"CanInvalidVoucher", &TPower::CanInvalidVoucher, InStore, 1 << 3},
        {"CanRecheckVoucher", &TPower::CanRecheckVoucher, InStore, 1 << 4},
        {"CanUncheckVoucher", &TPower::CanUncheckVoucher, InStore, 1 << 5},
        {"CanPostVoucher", &TPower::CanPostVoucher, InStore, 0b110},
        {"CanNewOrEditVoucher", &TPower::CanNewOrEditVoucher, InStore, 0b110},
        {"CanAppendVoucher", &TPower::CanAppendVoucher, InStore, 1 << 1},
        {"HasAnyRight", &TPower::HasAnyRight, InStore, 0b111111},
        {"NoRight", &TPower::NoRight, InStore, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Grant replaces the earlier mask of the kind, which is why each round below tests one bit
        // alone.
        book->Account->Grant(row.kind, 0);
        EXPECT_FALSE((power.*row.ask)(row.kind)) << "nothing granted";
        for (int bit = 0; bit < 6; ++bit) {
            book->Account->Grant(row.kind, 1 << bit);
            // The shift binds tighter than the &, so this reads bit number bit of answering. For
            // 0b110 the answer is true at bits 1 and 2 and false at the other four.
            EXPECT_EQ((power.*row.ask)(row.kind), (row.answering >> bit & 1) != 0) << "only bit " << bit;
        }
    }
}

TEST(TPower, UserHoldingOnlyNewOnInStoreVouchers) {
    // %0:s places the same GUID in the opening and the closing tag. The mask 2 is bit 1 alone, the
    // right to make new vouchers.
    Ref<TFakeAccountBook> book = BookWithUser(u"clerk"_qs, Format(u"<%0:s>2</%0:s>", {InStore.ToString()}));
    TPower power{book};
    EXPECT_TRUE(power.CanNewVoucher(InStore));
    EXPECT_TRUE(power.CanPostVoucher(InStore));
    EXPECT_TRUE(power.CanAppendVoucher(InStore));
    // The user may view the kind although bit 0 is not granted: holding another right on it is
    // enough.
    EXPECT_TRUE(book->Account->HasViewPower(InStore));
    EXPECT_FALSE(power.CanEditVoucher(InStore));
    EXPECT_FALSE(power.CanRecheckVoucher(InStore));
    EXPECT_TRUE(power.HasPower(InStore, 6)) << "the item lists operations 0 to 5";
    EXPECT_FALSE(power.HasPower(InStore, -1));
    // TPower keeps the book and not the user, so the same object notices the logout at its next
    // question.
    book->Account = nullptr; // logged out: the next question finds no user
    EXPECT_FALSE(power.CanNewVoucher(InStore));
}

TEST(TPower, NoBookOrNoUserGrantsNothing) {
    Ref<TFakeAccountBook> loggedOut = MakeRef<TFakeAccountBook>();
    // Two ways to have no user: no book at all, and a book without an account. Both must refuse
    // without failing on the missing object.
    for (const TPower& power : {TPower{}, TPower{loggedOut}}) {
        EXPECT_FALSE(power.HasPower(GUID_NULL, 0));
        EXPECT_FALSE(power.CanAppendVoucher(InStore));
        EXPECT_FALSE(power.HasAnyRight(InStore));
        try {
            power.RaiseNoRight(u"删除"_qs);
            ADD_FAILURE() << "no refusal raised";
        } catch (const Exception& e) {
            // The user's name is empty here, which leaves two blanks in a row in the message.
            EXPECT_TRUE(e.Message().startsWith(u"用户  没有权限进行 删除 操作"_qs));
        }
    }
}

TEST(TPower, RefusalNamesTheUserAndTheOperation) {
    EXPECT_EQ(NoRightMessage(u"Administrator"_qs, u"删除"_qs), Refusal);
    TPower power{BookWithUser(u"Administrator"_qs)};
    try {
        power.RaiseNoRight(u"删除"_qs);
        ADD_FAILURE() << "no refusal raised";
    } catch (const EAbort&) {
        // This handler stands before the general one because the first match takes the exception.
        // In the other order an EAbort would pass for a proper refusal.
        ADD_FAILURE() << "the refusal must not be silent";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), Refusal);
    }

    // The warning box takes its caption from the application name, so the name is set before the
    // box is shown.
    QCoreApplication::setApplicationName(u"zezer(ar)"_qs);
    // Must exist before ShowNoRight is called: it records the box in Shown instead of waiting for
    // a user.
    TScriptedUIService ui;
    power.ShowNoRight(u"删除"_qs);
    ASSERT_EQ(ui.Shown.size(), 1);
    EXPECT_EQ(ui.Shown[0].Kind, TUIKind::Warning);
    EXPECT_EQ(ui.Shown[0].Caption, u"zezer(ar)"_qs);
    EXPECT_EQ(ui.Shown[0].Text, Refusal);
}

TEST(TNoPowerViewElement, SaysTheUserMayNotSee) {
    Ref<IViewElement> view = TPower::CreateNoPowerView(u"配件入库单"_qs, u"无权查看 配件入库单 类型单据"_qs);
    EXPECT_NE(view->IID(), GUID_NULL);
    // Every call gives the page a new IID, so two refusal pages are not taken for the same view.
    EXPECT_NE(TPower::CreateNoPowerView(QString(), QString())->IID(), view->IID());
    EXPECT_EQ(view->Caption(), u"配件入库单"_qs);
    EXPECT_EQ(view->Hint(), u"无权查阅"_qs);
    EXPECT_EQ(view->TypeName(), u"无权查阅"_qs);
    EXPECT_EQ(view->GetSynchronizationAble(), nullptr);
    EXPECT_EQ(view->ViewBy(), 0);
    // The page text is a fixed sentence, a line break in HTML and then the reason given by the
    // caller.
    EXPECT_EQ(view->Data(), Variant(u"你无相关权限查阅!<br>无权查看 配件入库单 类型单据"_qs));
}
