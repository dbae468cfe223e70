// Capital accounts on a real book: the built-in cash-settlement account's refusals and its
// editing, the delete guard of an account that money vouchers name, a new account entered
// through the list's menu as a user does, and the path lookup of an account not yet read.
#include "basedata/B.CapitalAccount.h"
#include "basedata/tests/TestBaseData.h"

#include "core/velm.XMLWriter.h"

#include <QAction>

#include <gtest/gtest.h>

namespace kv::test {
namespace {

// Exercises capital accounts against a test book, through single elements and through the list of
// them. The helpers open a synchronized list, fetch an account by its IID and insert one by SQL.
// Each test then acts as a user would, with a scripted UI service giving the answers, and checks
// the result both in the objects and by querying the book.
Ref<TAllCapitalAccount> NewList(TBaseDataBook& B) {
    Ref<TAllCapitalAccount> list = MakeRef<TAllCapitalAccount>();
    list->Set_AccountBook(&B.Book);
    SynchronizeElement(static_cast<ICollection*>(list.get()), nullptr);
    return list;
}

Ref<TAdvCapitalAccountElement> Account(TBaseDataBook& B, const TGUID& IID) {
    return TOLE{Ref<ISqlAccountBookElement>(&B.Book)}.GetElement<TAdvCapitalAccountElement>(IID);
}

// Inserting by SQL skips the edit dialog and its checks, so a test can start from any Status.
// Internal is 0, so the account is not marked built-in.
TGUID AddAccount(TBaseDataBook& B, const QString& Name, int Status = 0) {
    const TGUID iid = CreateRandomGUID();
    B.Run(Format(
        u"insert into ECapitalAccount(IID,PathIID,Status,Comments,Internal,Frequency,CapitalAccountName,SN) "
        u"values (%s,%s,%d,'',0,0,%s,'');",
        {G(iid), G(GUID_NULL), Status, S(Name)}));
    return iid;
}

TEST(CapitalAccount, CashSettlementAccountMayBeEditedButNotDisabledOrDeleted) {
    TBaseDataBook b;
    Ref<TAdvCapitalAccountElement> cash = Account(b, CashSettlementAccountIID);
    ASSERT_TRUE(cash);
    EXPECT_EQ(cash->Get_ActionMask(), BeActionEdit);
    // Even a cash account that is no longer marked built-in keeps its mask.
    b.Run(u"update ECapitalAccount set Internal=0;"_qs);
    cash->Refresh();
    TScriptedUIService ui;
    // Yes is queued for both actions, so the failures below cannot come from the user declining.
    ui.AnswerQuestion(true);
    ui.AnswerQuestion(true);
    EXPECT_EQ(cash->StopUse(false), E_FAIL);
    EXPECT_EQ(cash->Delete(false), E_FAIL);
    // One error box is expected for StopUse and one for Delete.
    EXPECT_EQ(ui.ShownOf(TUIKind::Error).size(), 2);
    // The query needs no where clause because the cash account is the book's single capital
    // account here.
    EXPECT_EQ(b.Value(u"select Status from ECapitalAccount;"_qs).ToInt(), 0);

    ui.AnswerDialog(TypeAndOK({{u"ECapitalAccountName"_qs, u"现金柜"_qs}}));
    ASSERT_EQ(cash->Edit(), S_OK);
    EXPECT_EQ(b.Value(u"select CapitalAccountName from ECapitalAccount;"_qs).ToString(), u"现金柜"_qs);
    // The element that was edited must show the new name as well, without a Refresh.
    EXPECT_EQ(cash->Get_CapitalAccountName(), u"现金柜"_qs);
}

TEST(CapitalAccount, ActionMaskByStatus) {
    TBaseDataBook b;
    // Only an account in use allows actions; the disabled status and the unlisted value -2 both
    // give mask 0.
    const struct {
        int Status;
        int Mask;
    } cases[] = {{BeStatusInUse, 7}, {BeStatusDisabled, 0}, {-2, 0}};
    for (const auto& c : cases) {
        Ref<TAdvCapitalAccountElement> account = Account(b, AddAccount(b, u"银行"_qs, c.Status));
        EXPECT_EQ(account->Get_ActionMask(), c.Mask) << c.Status;
        // Disabling adds the bit 0x200000 to the base style 0x10000000, which makes 0x10200000.
        EXPECT_EQ(account->ColumnStyle(0), c.Status == BeStatusDisabled ? 0x10200000u : 0x10000000u);
    }
    // An element that was never read from a book allows nothing.
    EXPECT_EQ(MakeRef<TCapitalAccountElement>()->Get_ActionMask(), 0);
}

TEST(CapitalAccount, AccountNamedByAMoneyVoucherCannotBeDeleted) {
    for (const QString& table : {u"V_WareReceiveMoney"_qs, u"V_WarePayMoney"_qs}) {
        // Each voucher table gets its own book, so the account starts unreferenced and a hit can
        // come only from the table being tested.
        TBaseDataBook b;
        const TGUID iid = AddAccount(b, u"工行"_qs);
        Ref<TAdvCapitalAccountElement> account = Account(b, iid);
        EXPECT_FALSE(account->QueryIsReferenced());
        b.Run(Format(u"insert into %s(IID,Status,SN,CapitalAccountIID) values (%s,0,'X1',%s);",
                     {table, G(CreateRandomGUID()), G(iid)}));
        EXPECT_TRUE(account->QueryIsReferenced()) << table.toStdString();
        TScriptedUIService ui;
        EXPECT_EQ(account->Delete(true), E_FAIL);
        // Besides the error result, the row itself must still be there.
        EXPECT_EQ(b.Value(Format(u"select Count(1) from ECapitalAccount where IID=%s;", {G(iid)})).ToInt(),
                  1);
    }
}

TEST(CapitalAccount, NewAccountIsEnteredThroughTheListMenuAndFoundByPath) {
    TBaseDataBook b;
    Ref<TAllCapitalAccount> list = NewList(b);
    // The book starts with one account, so the count of 2 further down means exactly one was
    // added.
    ASSERT_EQ(list->GetElements()->Count(), 1);
    TScriptedUIService ui;
    ui.AnswerDialog(TypeAndOK({{u"ESN"_qs, u"ICBC"_qs},
                               {u"ECapitalAccountName"_qs, u"工商银行"_qs},
                               {u"EAccount"_qs, u"6222"_qs}}));
    QList<QAction*> items;
    list->InitContextMenu(items, ICellView::InterfaceIID);
    QStringList captions;
    // A separator is recorded as "-", which keeps captions and items at the same indexes; the
    // trigger below relies on that.
    for (QAction* item : items)
        captions << (item->isSeparator() ? u"-"_qs : item->text());
    ASSERT_TRUE(captions.contains(u"新建 资金帐户 (&N)"_qs));
    ASSERT_EQ(captions.last(), u"保存当前目录顺序(&Q)"_qs);
    items[captions.indexOf(u"新建 资金帐户 (&N)"_qs)]->trigger();
    // The menu actions belong to the test, and are deleted only after the chosen one has run.
    qDeleteAll(items);

    // The list that ran the command must already contain the new account.
    ASSERT_EQ(list->GetElements()->Count(), 2);
    const Variant saved = b.Value(u"select IID from ECapitalAccount where SN='ICBC';"_qs);
    // The type is checked first because the value is turned into a GUID for the path below.
    ASSERT_EQ(saved.VarType(), TVarType::GUID);
    EXPECT_EQ(b.Value(u"select Acount from ECapitalAccount where SN='ICBC';"_qs).ToString(), u"6222"_qs);

    // A fresh list has read nothing: the path reads the account from the book.
    Ref<TAllCapitalAccount> fresh = MakeRef<TAllCapitalAccount>();
    fresh->Set_AccountBook(&b.Book);
    Ref<ICapitalAccountElement> found = Supports<ICapitalAccountElement>(
        fresh->GetAttrbute(Format(u"items[%s]", {saved.ToGUID().ToString()})));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Get_CapitalAccountName(), u"工商银行"_qs);
    // "x" is no GUID, so the lookup returns null and does not raise.
    EXPECT_FALSE(fresh->GetAttrbute(u"items[x]"_qs));
}

} // namespace
} // namespace kv::test
