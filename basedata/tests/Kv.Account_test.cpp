// User accounts on a real book file, with the dialogs replaced by scripted slots: the refusals of
// every command as a table of rights and statuses (each in its action's box, the row unchanged),
// the confirmed commands, the rights update that fails and keeps the old text, the password
// reset, the batch rights change over three users with one refused, the list and its rows, and
// the page.
#include "product/Kv.Account.h"

#include "accountbook/Kv.Authority.h"
#include "bookserver/tests/OldStatusRows.h"
#include "core/EMBMD5.h"
#include "core/UIService.h"
#include "core/tests/TestShots.h"
#include "core/velm.ECS.h"
#include "elements/Velm.CollectionOp.h"
#include "elements/tests/TestVoucher.h"

#include <QAction>
#include <QDir>
#include <QTextBrowser>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Item 21 "账户": 0 view, 1 new, 2 rights (disable, enable), 3 password, 4 delete.
constexpr int32_t AllAccountRights = 0x1F;

// Each test builds its own book, and the member order matters. O's initialiser calls OpenAfter,
// which already needs File, and Conn binds to the connection O holds, so File must come before O
// and O before Conn.
struct TAccountsBook {
    TProgramScope Program;
    TVoucherFile File;
    TVoucherFile::TOpened O;
    TBookConn& Conn;

    // BeforeOpen writes into the book file before the program opens it.
    explicit TAccountsBook(int32_t Rights = AllAccountRights,
                           const std::function<void(const QString&)>& BeforeOpen = {})
        : O(OpenAfter(BeforeOpen)), Conn(*O.Conn) {
        // Grant sets the mask for the item instead of adding to it. Tests therefore take a right
        // away in mid-run by granting a smaller mask.
        RegisterCellsetHelpers();
        O.User->Grant(AllMD5AccountIID, Rights);
    }
    // Runs from the constructor's initialiser list, when Program and File exist but O and Conn do
    // not, so it must not touch those two. The default BeforeOpen is an empty std::function, and
    // calling one throws, hence the check.
    TVoucherFile::TOpened OpenAfter(const std::function<void(const QString&)>& BeforeOpen) {
        if (BeforeOpen) BeforeOpen(File.File.FileName);
        return File.Open();
    }
    // The slots are shared state that outlives the book, and tests fill them with lambdas that may
    // refer to their own locals. Emptying them here keeps one test's dialogs from reaching the
    // next.
    ~TAccountsBook() {
        KvAccountSlots() = {};
        AuthoritySetSlots() = {};
    }

    QString G(const TGUID& IID) { return Conn.Get_SqlMaker()->GUIDToSql(IID); }
    // Inserts a user whose password is the empty text and returns his new id. EstablishTime is not
    // among the columns, so a test that checks the order of users must set it where it matters. A
    // failed insert is recorded, but the id still comes back.
    TGUID AddUser(const QString& Name, int Status = 0, const QString& Rights = QString()) {
        const TGUID iid = CreateRandomGUID();
        EXPECT_EQ(Conn.ExecuteBatchSql(Format(u"insert into Audit(IID,UserName,NikeName,MD5PassWrd,AuthorityXML,Status) "
                                              u"values (%s,'%s','','%s','%s',%d);",
                                              {G(iid), Name, MD5Str(QString()), Rights, Status})),
                  S_OK);
        return iid;
    }
    // Gives an element filled from the row as it stands now. SQL run afterwards on the connection
    // does not reach it, which is how the tests get an element that is out of date.
    Ref<TAdvMD5AccountElement> Read(const TGUID& IID) {
        return TOLE{O.Book}.GetElement<TAdvMD5AccountElement>(IID);
    }
    // Asks the book, not an element, so a test can compare what is stored with what is shown. Any
    // null result becomes -99, so a test that clears the status to NULL needs StoredStatus
    // instead.
    int Status(const TGUID& IID) {
        const Variant v = Conn.Value(u"select Status from Audit where IID="_qs + G(IID));
        return v.IsNull() ? -99 : v.ToInt(); // -99: the row is gone
    }
    QString Rights(const TGUID& IID) { return Conn.Value(u"select AuthorityXML from Audit where IID="_qs + G(IID)).ToString(); }
};

// Rights text that grants the six lowest operations (0x3F) of the fourth item and leaves the
// others as NewKvAuthorityElements makes them. The account item, at index 20, gets nothing here,
// and the administrator test depends on that.
QString SaleRights() {
    TAuthorityElements items = NewKvAuthorityElements();
    items[3]->Set_Ops(0x3F);
    return AuthorityElementsToTagText(items);
}

} // namespace

TEST(TKvAccountElement, RefusalsShowInTheActionsBoxAndLeaveTheRow) {
    enum TCmd { Delete, Disable, Enable, Rights, Reset };
    // The first five rows each lack the bit their command needs: 0x07 is bits 0 to 2, so 4 is
    // missing; 0x1B is all five without bit 2; 0x17 is all five without bit 3. The later rows hold
    // full rights, so the refusal there must come from the user or his status.
    const struct {
        const char* Name;
        int32_t Rights;
        // Picks the built-in administrator that the book already holds. No user is added then, and
        // the Status of the row goes unused.
        bool Admin;
        int Status;
        TCmd Cmd;
        const char16_t* Caption;
        const char16_t* Text;
    } rows[] = {
        {"delete needs bit 4", 0x07, false, 0, Delete, u"删除中断", u"无权限删除帐户"},
        {"disable needs bit 2", 0x1B, false, 0, Disable, u"禁用中断", u"无权限禁用帐户"},
        {"enable needs bit 2", 0x1B, false, -1, Enable, u"启用中断", u"无权限启用帐户"},
        {"rights need bit 2", 0x1B, false, 0, Rights, u"调整权限", u"无权限调整权限帐户"},
        {"reset needs bit 3", 0x17, false, 0, Reset, u"重置中断", u"无权限重置密码帐户"},
        {"the administrator is not deleted", AllAccountRights, true, 0, Delete, u"删除中断", u"系统内置数据Administrator"},
        {"nor disabled", AllAccountRights, true, 0, Disable, u"禁用中断", u"系统内置数据Administrator"},
        {"an active user is not enabled", AllAccountRights, false, 0, Enable, u"启用中断", u"该账户clerk不能启用"},
        {"a disabled user is not disabled", AllAccountRights, false, -1, Disable, u"禁用中断", u"该账户clerk不能禁用"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        // A fresh book for each row keeps the mask and the added user of one case out of the next.
        TAccountsBook book(row.Rights);
        // The dialog would accept, so a reset that skipped the check of rights would go through
        // and return true.
        KvAccountSlots().ResetPassDialog = [](QString&) { return true; };
        const TGUID iid = row.Admin ? AdministratorIID : book.AddUser(u"clerk"_qs, row.Status);
        const Ref<TAdvMD5AccountElement> account = book.Read(iid);
        ASSERT_TRUE(account);
        // Taken from the book and not from the table, since the administrator's status was not set
        // by this test.
        const int status = book.Status(iid);
        TScriptedUIService ui;
        // A yes is ready in case a command asks too early. It would then go on and change the row,
        // and the checks below would catch it.
        ui.AnswerQuestion(true);
        switch (row.Cmd) {
        case Delete:
            EXPECT_EQ(account->Delete(false), E_FAIL);
            break;
        case Disable:
            EXPECT_EQ(account->Disable(false), E_FAIL);
            break;
        case Enable:
            EXPECT_EQ(account->Enable(false), E_FAIL);
            break;
        case Rights:
            EXPECT_EQ(account->ChangeRights(), E_FAIL);
            break;
        case Reset:
            // The reset answers with a bool, where the other four commands return E_FAIL.
            EXPECT_FALSE(account->ResetPassword());
            break;
        }
        // Exactly one box is expected, so a refusal reported twice fails as well as one that stays
        // silent.
        const auto errors = ui.ShownOf(TUIKind::Error);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors[0].Caption, QString::fromUtf16(row.Caption));
        EXPECT_EQ(errors[0].Text, QString::fromUtf16(row.Text));
        EXPECT_TRUE(ui.ShownOf(TUIKind::YesNo).isEmpty()) << "refused before the question";
        // Row and element are checked apart: a command could leave the row alone and still alter
        // the status it shows, or the other way round.
        EXPECT_EQ(book.Status(iid), status);
        EXPECT_EQ(account->Detail.Status, status);
    }
}

// Takes one user through his whole life: status 0, disabled as -1, back to 0, then deleted. The
// bool argument decides about the question: false asks first, true goes straight to the change.
TEST(TKvAccountElement, StatusCommandsAskThenChangeRowAndElement) {
    TAccountsBook book;
    const TGUID iid = book.AddUser(u"clerk"_qs);
    const Ref<TAdvMD5AccountElement> account = book.Read(iid);
    ASSERT_TRUE(account);
    {
        TScriptedUIService ui; // "No" keeps everything
        // S_FALSE marks a command the user declined, apart from the E_FAIL of a refusal, and no
        // error is meant by it.
        EXPECT_EQ(account->Disable(false), S_FALSE);
        EXPECT_EQ(book.Status(iid), 0);
        ASSERT_EQ(ui.ShownOf(TUIKind::YesNo).size(), 1);
        EXPECT_EQ(ui.ShownOf(TUIKind::YesNo)[0].Text, u"确认要禁用clerk\r\n"_qs);
    }
    // No question is scripted from here on, as passing true skips it.
    EXPECT_EQ(account->Disable(true), S_OK);
    EXPECT_EQ(book.Status(iid), -1);
    EXPECT_EQ(account->Detail.Status, -1);
    // Disabling swaps the offered commands: Enable takes the place of Disable, while Delete stays.
    EXPECT_EQ(account->Get_ActionMask(), AccountActionEnable | AccountActionDelete);
    EXPECT_EQ(account->ColumnStyle(0), ecsText | ecsColorGray) << "a disabled user is grey";
    EXPECT_EQ(account->Enable(true), S_OK);
    EXPECT_EQ(book.Status(iid), 0);
    EXPECT_EQ(account->Delete(true), S_OK);
    // The two numbers differ on purpose. -99 is the helper's answer for a missing row, while the
    // element marks itself with -2 and offers nothing more.
    EXPECT_EQ(book.Status(iid), -99);
    EXPECT_EQ(account->Detail.Status, -2);
    EXPECT_EQ(account->Get_ActionMask(), 0);

}

// A status statement matches the user only as read: when another program changed or deleted
// him meanwhile it changes no row, and the command says so, is not done and reads him again.
TEST(TKvAccountElement, AStatusCommandOnAUserChangedMeanwhileSaysSoAndReadsHimAgain) {
    const struct {
        const char* Name;
        int Status;         // as read
        // Written without a where clause. The loop appends the user's id, and without it the
        // delete would empty the whole table.
        const char* Change; // made meanwhile
        bool Disable;       // else enable
        int ReadAgain;      // the element's status after the command
        // The storage type, a space and the value, as StoredStatus returns them. NULL therefore
        // ends in a space, and a missing row gives an empty text.
        const char16_t* Stored;
    } cases[] = {
        {"disabled meanwhile", 0, "update Audit set Status=-1", true, -1, u"integer -1"},
        {"status cleared meanwhile", 0, "update Audit set Status=NULL", true, AccountStatusOther, u"null "},
        {"enabled meanwhile", -1, "update Audit set Status=0", false, 0, u"integer 0"},
        {"deleted meanwhile", 0, "delete from Audit", true, AccountStatusDeleted, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TAccountsBook book;
        const TGUID iid = book.AddUser(u"other"_qs, c.Status);
        const Ref<TAdvMD5AccountElement> stale = book.Read(iid);
        // Must run after Read, so that the element still holds the old status. Its own check then
        // lets the command pass, and the mismatch shows up in the update statement.
        ASSERT_EQ(book.Conn.ExecuteBatchSql(QString::fromLatin1(c.Change) + u" where IID="_qs + book.G(iid)), S_OK);
        TScriptedUIService ui;
        // With a yes the command gets as far as its statement, so E_FAIL comes from finding no
        // matching row and not from a declined question.
        ui.AnswerQuestion(true);
        EXPECT_EQ(c.Disable ? stale->Disable(false) : stale->Enable(false), E_FAIL);
        const auto errors = ui.ShownOf(TUIKind::Error);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors[0].Caption, c.Disable ? u"禁用中断"_qs : u"启用中断"_qs);
        EXPECT_EQ(errors[0].Text, (c.Disable ? u"other在此期间已被更改或删除,禁用未完成,已重新读取"_qs
                                             : u"other在此期间已被更改或删除,启用未完成,已重新读取"_qs));
        // The element now shows what the other program left: -1 for a user disabled elsewhere,
        // AccountStatusOther for a cleared status.
        EXPECT_EQ(stale->Detail.Status, c.ReadAgain);
        // The stored value is still the one the other program wrote, so the failed command did not
        // overwrite it. Reading it with its type also tells NULL from a missing row, which Status
        // cannot.
        EXPECT_EQ(StoredStatus(book.File.File.FileName, u"other"_qs), QString::fromUtf16(c.Stored));
    }
    // The rights of a user deleted meanwhile: no row takes them, and the command says so.
    TAccountsBook book;
    const TGUID iid = book.AddUser(u"other"_qs, 0, u"old"_qs);
    const Ref<TAdvMD5AccountElement> stale = book.Read(iid);
    ASSERT_EQ(book.Conn.ExecuteBatchSql(u"delete from Audit where IID="_qs + book.G(iid)), S_OK);
    // ChangeRightsTo reports a missing row by an exception and shows no box itself. ADD_FAILURE
    // catches the case where it returns normally.
    try {
        stale->ChangeRightsTo(SaleRights());
        ADD_FAILURE() << "stored";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"other在此期间已被更改或删除,调整权限未完成,已重新读取"_qs);
    }
    // With no row left to read from, the element keeps its last known rights text, while its
    // status makes the action mask empty.
    EXPECT_EQ(stale->Detail.Authority_XML, u"old"_qs);
    EXPECT_EQ(stale->Get_ActionMask(), 0) << "a user read again as gone offers no command";
}

// A user another program deleted meanwhile: his disable, rights change or refresh finds no row,
// and he leaves the list "用户与密码", as after a delete of one's own; the others stay.
TEST(TAllMD5Account, AUserDeletedMeanwhileLeavesTheListWhenHisCommandReadsHimAgain) {
    enum TCmd { Disable, Rights, Refresh };
    for (const TCmd cmd : {Disable, Rights, Refresh}) {
        SCOPED_TRACE(int(cmd));
        TAccountsBook book;
        const TGUID gone = book.AddUser(u"gone"_qs);
        book.AddUser(u"stays"_qs);
        const Ref<TAllMD5Account> list = MakeRef<TAllMD5Account>();
        list->Set_AccountBook(book.O.Book.get());
        // Fills the list once, before the row is deleted. It is not synchronised again, so a user
        // who disappears below was taken out by his own command.
        ASSERT_EQ(list->Synchronization(0, nullptr), S_OK);
        // Gives a plain pointer into the list without holding the element. It must not be kept
        // beyond a command that may remove the row.
        const auto row = [&](int i) { return dynamic_cast<TKvAccountElement*>(list->GetElements()->Get(i).get()); };
        // Sorted by name because the users' EstablishTime is not set here, so their order in the
        // list is not what this test checks.
        const auto names = [&] {
            QStringList shown;
            for (int i = 0; i < list->GetElements()->Count(); ++i) shown << row(i)->Caption();
            shown.sort();
            return shown.join(u' ');
        };
        ASSERT_EQ(names(), u"Administrator gone stays"_qs);
        // Holds its own reference, so the element survives leaving the list and can still be asked
        // for its status and commands at the end.
        Ref<TKvAccountElement> shown;
        for (int i = 0; i < list->GetElements()->Count(); ++i)
            if (row(i)->IID() == gone) shown = Ref<TKvAccountElement>(row(i));
        ASSERT_TRUE(shown);
        ASSERT_EQ(book.Conn.ExecuteBatchSql(u"delete from Audit where IID="_qs + book.G(gone)), S_OK);
        TScriptedUIService ui;
        ui.AnswerQuestion(true);
        switch (cmd) {
        case Disable:
            EXPECT_EQ(shown->Disable(false), E_FAIL);
            // value(0) gives an empty entry when no box was shown, so a missing box fails the
            // comparison instead of reading past the end of the list.
            EXPECT_EQ(ui.ShownOf(TUIKind::Error).value(0).Text, u"gone在此期间已被更改或删除,禁用未完成,已重新读取"_qs);
            break;
        case Rights:
            // The list must drop the user although the command ends in an exception, so the
            // removal has to happen before the throw.
            EXPECT_THROW(shown->ChangeRightsTo(SaleRights()), Exception);
            break;
        case Refresh:
            // A refresh returns nothing and changes no row. Its effect shows in the list and in
            // the element's status.
            shown->RefreshEvent();
            break;
        }
        EXPECT_EQ(names(), u"Administrator stays"_qs) << "the gone user left the list";
        EXPECT_EQ(shown->Detail.Status, AccountStatusDeleted);
        EXPECT_EQ(shown->Get_ActionMask(), 0) << "no 禁用 offered";
    }
}

TEST(TKvAccountElement, AFailedRightsUpdateKeepsTheOldText) {
    TAccountsBook book;
    const TGUID iid = book.AddUser(u"clerk"_qs, 0, u"old"_qs);
    const Ref<TAdvMD5AccountElement> account = book.Read(iid);
    ASSERT_TRUE(account);
    // A successful change comes first, so the failure below has a known text to fall back on, one
    // that differs from both "old" and "new".
    EXPECT_TRUE(account->ChangeRightsTo(SaleRights()));
    EXPECT_EQ(book.Rights(iid), SaleRights());
    EXPECT_EQ(account->Detail.Authority_XML, SaleRights());

    // The trigger aborts any update of Audit, so the statement itself fails, unlike one that
    // merely matches no row. ChangeRightsTo answers this with false, whereas a missing row makes
    // it throw.
    Script(book.File.File.FileName, u"create trigger NoRights before update on Audit begin "
                                    u"select raise(abort, 'refused'); end;"_qs);
    EXPECT_FALSE(account->ChangeRightsTo(u"new"_qs));
    EXPECT_EQ(book.Rights(iid), SaleRights());
    EXPECT_EQ(account->Detail.Authority_XML, SaleRights()) << "the element shows what the row holds";
}

TEST(TKvAccountElement, ResetStoresTheDigestOfOneRowAndKeepsModifiedTime) {
    TAccountsBook book;
    const TGUID iid = book.AddUser(u"clerk"_qs);
    // A fixed time long past makes any write to ModifiedTime visible. Without it, a new time could
    // equal the one the row got when it was made.
    ASSERT_EQ(book.Conn.ExecuteBatchSql(u"update Audit set ModifiedTime='2020-01-02 03:04:05' where IID="_qs + book.G(iid)),
              S_OK);
    const Ref<TAdvMD5AccountElement> account = book.Read(iid);
    // The new password travels back through the reference, and the return value says whether the
    // dialog was confirmed.
    KvAccountSlots().ResetPassDialog = [](QString& NewPassWord) {
        NewPassWord = u"Secret"_qs;
        return true;
    };
    {
        TScriptedUIService ui;
        EXPECT_TRUE(account->ResetPassword());
        ASSERT_EQ(ui.ShownOf(TUIKind::Info).size(), 1);
        EXPECT_EQ(ui.ShownOf(TUIKind::Info)[0].Text, u"密码重置成功"_qs);
    }
    // The row holds the digest of "Secret", made by the same MD5Str that AddUser uses for the
    // empty password.
    EXPECT_EQ(book.Conn.Value(u"select MD5PassWrd from Audit where IID="_qs + book.G(iid)).ToString(), MD5Str(u"Secret"_qs));
    EXPECT_EQ(book.Conn.Value(u"select ModifiedTime from Audit where IID="_qs + book.G(iid)).ToString(),
              u"2020-01-02 03:04:05"_qs);

    // A row that went meanwhile: no row takes the password.
    ASSERT_EQ(book.Conn.ExecuteBatchSql(u"delete from Audit where IID="_qs + book.G(iid)), S_OK);
    TScriptedUIService ui;
    // The slot still confirms with "Secret", so the failure comes from the update finding no row.
    EXPECT_FALSE(account->ResetPassword());
    ASSERT_EQ(ui.ShownOf(TUIKind::Error).size(), 1);
    EXPECT_EQ(ui.ShownOf(TUIKind::Error)[0].Text, u"密码重置失败"_qs);
    // Cancelled: nothing is shown.
    KvAccountSlots().ResetPassDialog = [](QString&) { return false; };
    // A new service with an empty record, as the one above already holds the error box of the
    // failed reset.
    TScriptedUIService quiet;
    EXPECT_FALSE(account->ResetPassword());
    EXPECT_TRUE(quiet.Shown.isEmpty());
}

// Follows the order a batch needs: BeginBatch shows the dialog once and fills param, then
// ExecuteCmd runs for each user with that same param.
TEST(TKvAccountElement, BatchRightsReachEveryUserButTheRefusedOneWithoutABox) {
    TAccountsBook book;
    const TGUID a = book.AddUser(u"a"_qs);
    const TGUID b = book.AddUser(u"b"_qs);
    // Starts with a text of its own, so the refused user can be told from one whose rights were
    // overwritten.
    const TGUID c = book.AddUser(u"c"_qs, 0, u"kept"_qs);
    QList<Ref<TAdvMD5AccountElement>> accounts{book.Read(a), book.Read(b), book.Read(c)};
    const Ref<IInterfaceList> selected = MakeRef<TInterfaceList>();
    for (const auto& account : accounts)
        selected->Add(Ref<IInterface>(static_cast<IViewElement*>(account.get())));
    // The batch dialog sees the three and the first one's rights; it chooses the sales rights.
    int dialogs = 0;
    KvAccountSlots().NewBatchPowerContext = [&dialogs] {
        // Stands in for the page inside the dialog. ReadBuff receives the batch parameter, and
        // WriteBuff puts the chosen rights into its PowerXML.
        struct TChoose : TLifeObject, IBuffEditContext {
            int* Count;
            explicit TChoose(int* C) : Count(C) {}
            bool CreateUI() override { return true; }
            bool AttachUI(QWidget*) override { return true; }
            void DetachUI() override {}
            QString Get_Caption() override { return u"权限"_qs; }
            bool DoOK() override { return true; }
            // The buffer arrives untyped, and the cast holds because this command passes a
            // TBtChangPowerParam. The counter goes up here, so a count of 1 proves that the dialog
            // was filled once for all three users.
            HRESULT ReadBuff(void* Buffer) override {
                ++*Count;
                EXPECT_EQ(static_cast<TBtChangPowerParam*>(Buffer)->ActList.size(), 3);
                return S_OK;
            }
            HRESULT WriteBuff(void* Buffer) override {
                static_cast<TBtChangPowerParam*>(Buffer)->PowerXML = SaleRights();
                return S_OK;
            }
        };
        return Ref<IBuffEditContext>(MakeRef<TChoose>(&dialogs));
    };
    // One selected element serves as the entry to the batch commands, and the selection itself is
    // passed separately.
    const Ref<IActionsTarget> table = Supports<IActionsTarget>(static_cast<IViewElement*>(accounts[0].get()));
    ASSERT_TRUE(table);
    QString title;
    int32_t catalog = 0;
    ASSERT_TRUE(table->GetCmdInfo(BatchPowerCmdID, title, catalog));
    EXPECT_EQ(title, u"调整权限"_qs);

    TScriptedUIService ui;
    // Presses OK on the dialog, so what WriteBuff chose is taken over.
    ui.AnswerDialog([](QDialog& d) { d.accept(); });
    Ref<IInterface> param;
    ASSERT_TRUE(table->BeginBatch(BatchPowerCmdID, selected.get(), param));
    EXPECT_EQ(dialogs, 1);
    // The user loses the rights right before the third runs.
    QList<HRESULT> results;
    for (int i = 0; i < 3; ++i) {
        // 0x1B lacks bit 2, the right to change rights. Taking it away between two calls proves
        // that ExecuteCmd checks it again for each user and does not rely on the check in
        // BeginBatch.
        if (i == 2) book.O.User->Grant(AllMD5AccountIID, 0x1B);
        results << Supports<IActionsTarget>(static_cast<IViewElement*>(accounts[i].get()))
                       ->ExecuteCmd(BatchPowerCmdID, param.get(), nullptr);
    }
    // A refusal stops neither the batch nor undoes it: the first two users keep their new rights,
    // and the third reports through his result alone.
    EXPECT_EQ(results, (QList<HRESULT>{S_OK, S_OK, E_FAIL}));
    EXPECT_EQ(book.Rights(a), SaleRights());
    EXPECT_EQ(book.Rights(b), SaleRights());
    EXPECT_EQ(book.Rights(c), u"kept"_qs);
    EXPECT_TRUE(ui.ShownOf(TUIKind::Error).isEmpty());
}

// The administrator must keep bits 0 and 2 of the account item, so that someone can still manage
// users. The rule is tried through the direct change, then the batch, and last with rights that
// satisfy it.
TEST(TKvAccountElement, BuiltInAdministratorKeepsTheManagementOfUsers) {
    TAccountsBook book;
    const QString before = book.Rights(AdministratorIID);
    const Ref<TAdvMD5AccountElement> admin = book.Read(AdministratorIID);
    ASSERT_TRUE(admin);
    // Sale rights alone take viewing accounts and changing rights away.
    try {
        // SaleRights leaves the account item ungranted, so both required bits are missing.
        admin->ChangeRightsTo(SaleRights());
        ADD_FAILURE() << "stored";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(u"必须保留账户的查阅和修改权限"_qs)) << e.Message().toStdString();
    }
    EXPECT_EQ(book.Rights(AdministratorIID), before);
    EXPECT_EQ(admin->Detail.Authority_XML, before);

    // The batch command refuses before any user changes.
    const TGUID clerk = book.AddUser(u"clerk"_qs, 0, u"kept"_qs);
    const Ref<IInterfaceList> selected = MakeRef<TInterfaceList>();
    // The clerk stands before the administrator in the selection. A batch that checked each user
    // only on his turn would already have changed the clerk.
    selected->Add(Ref<IInterface>(static_cast<IViewElement*>(book.Read(clerk).get())));
    selected->Add(Ref<IInterface>(static_cast<IViewElement*>(admin.get())));
    KvAccountSlots().NewBatchPowerContext = [] {
        struct TChoose : TLifeObject, IBuffEditContext {
            bool CreateUI() override { return true; }
            bool AttachUI(QWidget*) override { return true; }
            void DetachUI() override {}
            QString Get_Caption() override { return u"权限"_qs; }
            bool DoOK() override { return true; }
            HRESULT ReadBuff(void*) override { return S_OK; }
            // The chosen rights become known here, when the dialog is confirmed, so BeginBatch can
            // judge them for the administrator only after this call.
            HRESULT WriteBuff(void* Buffer) override {
                static_cast<TBtChangPowerParam*>(Buffer)->PowerXML = SaleRights();
                return S_OK;
            }
        };
        return Ref<IBuffEditContext>(MakeRef<TChoose>());
    };
    TScriptedUIService ui;
    ui.AnswerDialog([](QDialog& d) { d.accept(); });
    Ref<IInterface> param;
    // The refusal comes from BeginBatch, before any ExecuteCmd, and the box names the
    // administrator as the reason.
    EXPECT_FALSE(Supports<IActionsTarget>(static_cast<IViewElement*>(admin.get()))
                     ->BeginBatch(BatchPowerCmdID, selected.get(), param));
    ASSERT_EQ(ui.ShownOf(TUIKind::Error).size(), 1);
    EXPECT_TRUE(ui.ShownOf(TUIKind::Error)[0].Text.contains(u"Administrator"_qs));
    EXPECT_EQ(book.Rights(clerk), u"kept"_qs);

    // Rights that keep viewing accounts and changing rights are stored.
    TAuthorityElements items = NewKvAuthorityElements();
    // Index 20 is item 21, the accounts, and 0x05 is bits 0 and 2: viewing and changing rights.
    // Nothing else is needed for the change to be accepted.
    items[20]->Set_Ops(0x05);
    EXPECT_TRUE(admin->ChangeRightsTo(AuthorityElementsToTagText(items)));
}

// Pins down the order of the rows, their columns and the exact entries of their menus, since
// screens and commands are reached through these.
TEST(TAllMD5Account, ListsActiveAndDisabledUsersOldestFirstWithTheirColumns) {
    TAccountsBook book;
    const TGUID disabled = book.AddUser(u"off"_qs, -1);
    const TGUID other = book.AddUser(u"other"_qs, -2);
    // The administrator is moved to 2001 and "other" to 2030. "off" keeps the time he got on
    // insertion and is expected between them.
    ASSERT_EQ(book.Conn.ExecuteBatchSql(u"update Audit set EstablishTime='2001-01-01 00:00:00' where IID="_qs +
                                        book.G(AdministratorIID)),
              S_OK);
    ASSERT_EQ(book.Conn.ExecuteBatchSql(u"update Audit set EstablishTime='2030-01-01 00:00:00' where IID="_qs + book.G(other)),
              S_OK);
    book.O.User->UserIID = AdministratorIID; // the program is logged in as the administrator
    const Ref<TAllMD5Account> list = MakeRef<TAllMD5Account>();
    list->Set_AccountBook(book.O.Book.get());
    ASSERT_EQ(list->Synchronization(0, nullptr), S_OK);
    const Ref<IInterfaceList> rows = list->GetElements();
    ASSERT_EQ(rows->Count(), 3) << "a user of another status shows too";
    const Ref<IPriorityListItem> admin = Supports<IPriorityListItem>(rows->Get(0));
    const Ref<IPriorityListItem> off = Supports<IPriorityListItem>(rows->Get(1));
    EXPECT_EQ(admin->IID(), AdministratorIID);
    EXPECT_EQ(off->IID(), disabled);
    EXPECT_EQ(Supports<IPriorityListItem>(rows->Get(2))->IID(), other);
    EXPECT_EQ(admin->ColumnCount(), 7);
    QStringList captions;
    for (int i = 0; i < 7; ++i) captions << admin->Columns(i);
    EXPECT_EQ(captions, QStringList({u"用户名"_qs, u"使用者姓名"_qs, u"是否在线"_qs, u"最后在线时间"_qs, u"累计在线时长"_qs,
                                     u"建立日期"_qs, u"修改日期"_qs}));
    // Column 2 follows the UserIID set above, so just the administrator counts as online.
    EXPECT_EQ(admin->Values(2).ToBool(), true) << "the user logged in here is online";
    EXPECT_EQ(off->Values(2).ToBool(), false);
    EXPECT_EQ(admin->Values(3).ToString(), QString());
    EXPECT_EQ(admin->Values(4).ToString(), QString());
    EXPECT_EQ(admin->ColumnStyle(4), ecsText | ecsAlignRight);
    // The grey of a disabled user is added to the column's own style, here the check box style,
    // and does not replace it.
    EXPECT_EQ(off->ColumnStyle(2), ecsBoolean | ecsColorGray);
    EXPECT_EQ(list->Href(), u"{F498E725-BCCC-47F0-A4E5-838BD3A4DA21}.folders[{FD00657F-ADA2-4C4F-B0F2-7E5BC749AB35}]"_qs);

    // "新建" only with the right; the row menu has "删除(&D)" only as a list row.
    const auto captionsOf = [](const QList<QAction*>& Items) {
        QStringList texts;
        for (QAction* a : Items)
            if (!a->isSeparator()) texts << a->text();
        return texts;
    };
    QList<QAction*> items;
    list->InitContextMenu(items, ICellView::InterfaceIID);
    EXPECT_TRUE(captionsOf(items).contains(u"新建 帐户 (&N)"_qs));
    // The caller owns the actions a menu hands out. They have to be deleted before the list is
    // cleared, or the pointers would be lost.
    qDeleteAll(items);
    // 0x1D is all five bits without bit 1, the right to make a new account.
    book.O.User->Grant(AllMD5AccountIID, 0x1D);
    items.clear();
    list->InitContextMenu(items, ICellView::InterfaceIID);
    EXPECT_FALSE(captionsOf(items).contains(u"新建 帐户 (&N)"_qs));
    qDeleteAll(items);

    // Neither slot leads to a dialog: the first gives an empty context, the second answers as
    // cancelled.
    KvAccountSlots().NewChangePowerContext = [] { return Ref<IObjEditContext>(); };
    KvAccountSlots().ResetPassDialog = [](QString&) { return false; };
    book.O.User->Grant(AllMD5AccountIID, AllAccountRights);
    // Kind tells the element where its menu opens: as a list row or on its page.
    const auto menuOf = [&](IInterface* Row, const TGUID& Kind) {
        QList<QAction*> menu;
        Supports<IContextMenuAble>(Row)->InitContextMenu(menu, Kind);
        const QStringList texts = captionsOf(menu);
        qDeleteAll(menu);
        return texts;
    };
    // The order of the entries is compared too. The administrator is offered delete and disable
    // like anyone else, and the commands themselves refuse him.
    EXPECT_EQ(menuOf(rows->Get(0).get(), IPriorityListItem::InterfaceIID),
              QStringList({u"刷新(&R)"_qs, u"更改用户权限(&M)"_qs, u"重置用户密码(&R)"_qs, u"删除(&D)"_qs, u"禁用(&S)"_qs}));
    // On the page the delete entry is missing although the user has the right to delete, and a
    // disabled user gets enable in place of disable.
    EXPECT_EQ(menuOf(rows->Get(1).get(), IHtmlAble::InterfaceIID),
              QStringList({u"刷新(&R)"_qs, u"更改用户权限(&M)"_qs, u"重置用户密码(&R)"_qs, u"启用(&S)"_qs}));
    // A status of -2 in the row is treated as disabled, so enable is offered. In this state it
    // stands before delete, whereas disable stands after it.
    EXPECT_EQ(menuOf(rows->Get(2).get(), IPriorityListItem::InterfaceIID),
              QStringList({u"刷新(&R)"_qs, u"更改用户权限(&M)"_qs, u"重置用户密码(&R)"_qs, u"启用(&S)"_qs, u"删除(&D)"_qs}));
}

// Users that a book written by other means holds with a status not set, a text or blob "0" or
// another number: the list shows each as disabled, grey, with "启用" in his menu, and no such
// user logs in; "启用" stores the integer 0 and he logs in. A status equal to 0 is enabled.
TEST(TAllMD5Account, AUserOfAnotherStatusShowsDisabledAndEnableLetsHimLogIn) {
    // The rows are written before the book opens, so the test also covers what opening does to
    // them.
    TAccountsBook book(AllAccountRights, WriteOldStatusRows);
    const Ref<TAllMD5Account> list = MakeRef<TAllMD5Account>();
    list->Set_AccountBook(book.O.Book.get());
    ASSERT_EQ(list->Synchronization(0, nullptr), S_OK);
    // Needs both S_OK and an account. The password must be the one WriteOldStatusRows gave its
    // users, or even an enabled user would fail here.
    const auto logsIn = [&](const QString& user) {
        Ref<IAccountElement> account;
        return book.O.Book->LoginUser(user, u"pw"_qs, account) == S_OK && account;
    };
    // Builds a new menu on each call, keeps the action with this caption for the caller and
    // deletes the others. The result is null when the menu has no such entry.
    const auto menuAction = [](TKvAccountElement& Row, const QString& Caption) {
        QList<QAction*> menu;
        Row.InitContextMenu(menu, IPriorityListItem::InterfaceIID);
        QAction* found = nullptr;
        for (QAction* a : menu)
            if (a->text() == Caption) found = a;
        for (QAction* a : menu)
            if (a != found) delete a;
        return std::unique_ptr<QAction>(found);
    };
    for (const TOldStatusRow& row : OldStatusRows) {
        SCOPED_TRACE(row.Name);
        // Confirms that opening the book and filling the list left the stored type and value
        // untouched. Otherwise the checks below would run on a repaired row.
        ASSERT_EQ(StoredStatus(book.File.File.FileName, row.User), row.Stored);
        Ref<TKvAccountElement> shown;
        for (int i = 0; i < list->GetElements()->Count(); ++i)
            if (auto* account = dynamic_cast<TKvAccountElement*>(list->GetElements()->Get(i).get());
                account && account->Detail.UserName == row.User)
                shown = Ref<TKvAccountElement>(account);
        ASSERT_TRUE(shown) << "listed";
        auto* item = dynamic_cast<TAdvMD5AccountElement*>(shown.get());
        EXPECT_EQ(logsIn(row.User), row.LogsIn);
        EXPECT_EQ(item->ColumnStyle(0), row.LogsIn ? ecsText : ecsText | ecsColorGray);
        // Disable and enable exclude each other: a user who can log in is offered the first, one
        // who cannot gets the second.
        EXPECT_EQ(bool(menuAction(*shown, u"禁用(&S)"_qs)), row.LogsIn);
        const std::unique_ptr<QAction> enable = menuAction(*shown, u"启用(&S)"_qs);
        ASSERT_EQ(bool(enable), !row.LogsIn);
        // Users who can log in are done here, as their menu has no enable action and triggering it
        // would use a null pointer.
        if (row.LogsIn) continue;
        TScriptedUIService ui;
        ui.AnswerQuestion(true);
        // Goes through the menu entry, so the link from the action to the command is tested along
        // with the command.
        enable->trigger();
        EXPECT_TRUE(ui.ShownOf(TUIKind::Error).isEmpty());
        // The type matters as well as the number: a text or blob "0" must have become an integer.
        EXPECT_EQ(StoredStatus(book.File.File.FileName, row.User), u"integer 0"_qs);
        EXPECT_EQ(shown->Detail.Status, 0);
        EXPECT_TRUE(logsIn(row.User));
    }
}

TEST(TKvAccountElement, PageNamesTheUserEscapedWithTheRightsTable) {
    TAccountsBook book;
    // The "<" in the name would open a tag if it reached the page unescaped.
    const TGUID iid = book.AddUser(u"a<b"_qs, 0, SaleRights());
    const Ref<TAdvMD5AccountElement> account = book.Read(iid);
    const QString page = account->Content();
    EXPECT_TRUE(page.contains(u"a&lt;b"_qs));
    EXPECT_FALSE(page.contains(u"a<b"_qs));
    EXPECT_TRUE(page.contains(u"配件出库单"_qs)) << "the rights table lists the items";
    EXPECT_TRUE(page.contains(u"<table"_qs));
    QTextBrowser view; // a picture of the page for people; nothing compares it
    view.resize(640, 480);
    view.setHtml(page);
    view.grab().save(ShotPath(u"AccountDialogs-AccountPage.png"_qs));

    // The bar: the name, then "登录日志" only with the right to read the login log.
    const auto bar = [&] {
        // Builds the bar anew on each call, so a right granted between two calls shows in the
        // second.
        const Ref<IInterfaceList> links = MakeRef<TInterfaceList>();
        account->Init_NavBars(links.get());
        QStringList texts;
        for (int i = 0; i < links->Count(); ++i) texts << Supports<IElement>(links->Get(i))->Caption();
        return texts;
    };
    // The bar carries the name as it is, with a plain "<", whereas the page needs the escaped
    // form.
    EXPECT_EQ(bar(), QStringList({u"a<b"_qs}));
    // Grants bit 0 of another item, the login log. The rights on accounts alone did not bring up
    // the link.
    book.O.User->Grant(TGUID::FromLiteral("{F1514A57-A4A9-4F90-949F-5D050C4092D8}"), 1);
    EXPECT_EQ(bar(), QStringList({u"a<b"_qs, u"登录日志"_qs}));
}
