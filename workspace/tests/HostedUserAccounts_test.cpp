// The program's own account operations on a book served by zezer-bookd, each run through the
// program's code and dialogs by a user who holds only the rights it needs: new users with a
// preset, the rights and the password of a user and of the built-in Administrator, the rights
// command over several users, delete, disable, enable, the user's own password and the login
// record. The server's check of the table of users lets every one of them through.
#include "Core.UI/Velm.GridEdit.h"
#include "accountbook/Kv.Authority.h"
#include "basedata/Kv.Account.Append.Frm.h"
#include "basedata/uFmResetPass.h"
#include "core/EMBMD5.h"
#include "elements/Sql.OLE.h"
#include "product/Kv.Account.h"
#include "product/Kv.Audit.h"
#include "workspace/Kv.Navigator.h"
#include "workspace/tests/TestProduct.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace kv;
using namespace kv::test;

namespace {

// Rights text: Accounts of the user-accounts item (bit 0 view, 1 new, 2 change rights, 3 reset
// a password, 4 delete), InStore of the in-store vouchers.
QString Rights(int Accounts, int InStore = 0) {
    // Both arguments are bit masks: Rights(1 | 4) gives the user-accounts item mask 5, view and
    // change rights, and sets the in-store item to 0. The two items are found by class IID, so
    // their position in the list does not matter here.
    TAuthorityElements items = NewKvAuthorityElements();
    for (const Ref<IAuthorityELement>& item : items) {
        if (item->IID() == TMD5AccountAuthorityElement::ClassIID) item->Set_Ops(Accounts);
        if (item->IID() == TInStoreRoomAuthorityElement::ClassIID) item->Set_Ops(InStore);
    }
    return AuthorityElementsToTagText(items);
}

// Turns a rights text into one mask per item, in the order of NewKvAuthorityElements, so that a
// test can index it with InStoreItem or compare two texts by their masks and not by their wording.
QList<int32_t> Masks(const QString& Text) {
    TAuthorityElements items = NewKvAuthorityElements();
    LoadAuthorityElements(Text, items);
    QList<int32_t> masks;
    for (const auto& item : items) masks << item->Get_Ops();
    return masks;
}

// The user logged in on the book through the login dialog; null when refused.
Ref<TKv13AccountBookElement> LogInAs(TProductScope& Scope, const QString& Unc, const QString& User, const QString& PassWord) {
    // The answer has to be set before the driver is called, because the login dialog comes up
    // inside that call and needs the scripted service to fill it in.
    TScriptedUIService ui;
    ui.AnswerDialog([User, PassWord](QDialog& dialog) {
        // A cast to a reference throws std::bad_cast when some other dialog comes up, so an
        // unexpected dialog does not get the login data.
        auto& form = dynamic_cast<TFmJetJLDLogin&>(dialog);
        form.EUserName->setEditText(User);
        form.EPassWrd->setText(PassWord);
        form.BtOk->click();
    });
    QString reason;
    Ref<IAccountBookInfoElement> info = Scope.Driver()->OpenUNC(Unc, nullptr, reason);
    if (!info) return {};
    Ref<ISqlAccountBookElement> opened;
    Ref<IAccountElement> account;
    QString user;
    Scope.Driver()->Login(info, opened, account, user);
    // When the login is refused, opened may be null; dynamic_cast of a null pointer gives null,
    // and the check below covers that case together with a missing account.
    Ref<TKv13AccountBookElement> book(dynamic_cast<TKv13AccountBookElement*>(opened.get()));
    if (!book || !account) return {};
    // The driver hands back the book and the account separately; the book has to be logged in with
    // that account before the caller gets it.
    book->Login(account.get(), nullptr);
    return book;
}

// Adds an enabled user with the password "pw" through the administrator's connection.
void AddUser(ISqlDataConn& Admin, const TGUID& IID, const QString& Name, const QString& Rights) {
    // The caller chooses the IID, so it can address the user later without reading it back. The
    // password is stored as its MD5 text, and Name serves for both name columns. A failed insert
    // ends this helper and marks the test failed, but does not return from the caller.
    const Ref<ISqlMaker> maker = Admin.Get_SqlMaker();
    ASSERT_EQ(Admin.ExecuteBatchSql(Format(u"insert into Audit(IID,Status,UserName,NikeName,MD5PassWrd,AuthorityXML) "
                                           u"values (%s,0,%s,%s,%s,%s);",
                                           {maker->GUIDToSql(IID), maker->StrToSql(Name), maker->StrToSql(Name),
                                            maker->StrToSql(MD5Str(u"pw"_qs)), maker->StrToSql(Rights)})),
              S_OK);
}

// Ticks (or unticks) operation Op of item Item in a rights grid with the space key.
void Tick(TAdvDrawGrid& Grid, int Item, int Op) {
    // The operations start at column 2 and the items at row 1: operation 3 of item 9 is the cell
    // at column 5, row 10.
    Grid.FocusCell(Op + 2, Item + 1, true);
    // The key press goes to the cell's editor, not to the grid, so the cell must be focused first
    // and the editor must be there.
    auto* editor = qobject_cast<TAdvInplaceEdit*>(Grid.InplaceEditor());
    ASSERT_TRUE(editor);
    // Space toggles the box, so the outcome depends on the user's present mask: operation 3 takes
    // bit 8 out of 63 and would add it to 0.
    QTest::keyClick(editor, Qt::Key_Space);
}

// Finds the button by its object name, so it works for any dialog with a push button called BtOK.
// It is called from within a dialog's answer; a missing button ends this helper without closing
// the dialog.
void ClickOK(QDialog& Dialog) {
    auto* ok = Dialog.findChild<QPushButton*>(u"BtOK"_qs);
    ASSERT_TRUE(ok);
    QTest::mouseClick(ok, Qt::LeftButton);
}

// The index of the in-store item in the book's order.
constexpr int InStoreItem = 9;

} // namespace

// Runs a table of operations, each in a fresh session of the user named in its row, and checks the
// result from outside that session. The order of the rows matters: clerk's single right is the
// starting point of the rights command, clerk3 is deleted after that command has used him, clerk2
// is disabled before he is enabled, and the Administrator's password is reset after the row that
// logs in as him.
TEST(THostedUserAccounts, EveryAccountOperationOfTheProgramPassesTheServersCheck) {
    TServedScope served;
    ASSERT_GT(served.Port, 0);
    // This session stays open to the end of the test, since the users are inserted and the checks
    // read through its connection.
    const Ref<TKv13AccountBookElement> seed = LogIn(served, served.UNC());
    ASSERT_TRUE(seed);
    const Ref<ISqlDataConn> admin = seed->Get_SqlDataConn();
    const Ref<ISqlMaker> maker = admin->Get_SqlMaker();
    QMap<QString, TGUID> iids;
    // Keeps the IID under the user's name, which is how the element lambda below finds the
    // account.
    const auto addUser = [&](const QString& name, const QString& rights) {
        iids[name] = CreateRandomGUID();
        AddUser(*admin, iids[name], name, rights);
    };
    // The built-in user is not inserted, but needs an entry here so that his account can be looked
    // up by name like the others.
    iids[u"Administrator"_qs] = AdministratorIID;
    // Each worker can view accounts (bit 1) and has one further account right: new 2, change
    // rights 4, reset a password 8, delete 16. The adder also holds in-store mask 7, because the
    // first row expects the new user to receive exactly what the adder holds.
    addUser(u"adder"_qs, Rights(1 | 2, 1 | 2 | 4));
    addUser(u"changer"_qs, Rights(1 | 4));
    addUser(u"resetter"_qs, Rights(1 | 8));
    addUser(u"remover"_qs, Rights(1 | 16));
    // The clerks start with both masks at 0, which makes the masks expected after the rights
    // operations predictable.
    for (const char16_t* clerk : {u"clerk", u"clerk2", u"clerk3"})
        addUser(QString::fromUtf16(clerk), Rights(0));
    // A query that does not answer S_OK yields Null, so callers can test the result without
    // handling an error code.
    const auto value = [&](const QString& sql) {
        Variant v;
        return admin->ExecuteValueSql(sql, v) == S_OK ? v : Variant::Null();
    };
    // The column goes into the statement as it stands, being an identifier, while the user name is
    // quoted as a value.
    const auto stored = [&](const QString& column, const QString& user) {
        return value(Format(u"select %s from Audit where UserName=%s", {column, maker->StrToSql(user)}));
    };
    // Tries the password by opening a connection to the server with it, so a reset is proved by a
    // login and not by comparing stored hashes. The connection is a temporary and is dropped once
    // tested.
    const auto logsIn = [&](const QString& user, const QString& password) {
        return bool(HostedSqlConn(served.Port, u"账套"_qs, user, password));
    };
    // The baseline for the login record: the clerk's row later expects this column to be filled,
    // which would prove nothing if it already were.
    ASSERT_TRUE(stored(u"LastOnLineTime"_qs, u"clerk"_qs).IsNull());

    // The account element of a user, read on the book of the user who works.
    const auto element = [&](TKv13AccountBookElement& book, const QString& user) {
        // Reading through the working user's book makes the operation run on his session and under
        // his rights. The name must already be in iids, because operator[] would add a default
        // GUID for an unknown one.
        return TOLE{Ref<ISqlAccountBookElement>(&book)}.GetElement<TAdvMD5AccountElement>(iids[user]);
    };
    // Creates a user through the list's own command and dialog; preset is the zero-based row in
    // the dialog's drop-down list.
    const auto newAccount = [](TKv13AccountBookElement& book, const QString& name, int preset) {
        TScriptedUIService ui;
        ui.AnswerDialog([&](QDialog& d) {
            auto* f = dynamic_cast<TFrmKvAccount*>(d.findChild<QWidget*>(u"FrmKvAccount"_qs));
            ASSERT_TRUE(f);
            f->EUserName->setFocus();
            QTest::keyClicks(f->EUserName, name);
            // The popup is opened first so that its view is laid out and the row has a rectangle
            // to click. visualRect is in viewport coordinates, hence the click on the viewport.
            f->ComboBoxEx1->showPopup();
            QAbstractItemView* view = f->ComboBoxEx1->view();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(preset, 0)).center());
            ClickOK(d);
        });
        const Ref<IInterface> found = book.QuerySyntaxObject(KvUserAccountsIID.ToString());
        auto* accounts = dynamic_cast<TAllMD5Account*>(found.get());
        ASSERT_TRUE(accounts);
        accounts->DoNew();
        // Neither an error nor a question may have come up on the way.
        EXPECT_TRUE(ui.ShownOf(TUIKind::Error).isEmpty() && ui.ShownOf(TUIKind::YesNo).isEmpty()) << "saved";
    };
    // The rights dialog of one user, operation Op of the in-store item ticked.
    const auto changeRights = [&](TKv13AccountBookElement& book, const QString& user, int op) {
        TScriptedUIService ui;
        ui.AnswerDialog([op](QDialog& d) {
            auto* grid = dynamic_cast<TAdvDrawGrid*>(d.findChild<QWidget*>(u"DrawGrid1"_qs));
            ASSERT_TRUE(grid);
            Tick(*grid, InStoreItem, op);
            ClickOK(d);
        });
        EXPECT_EQ(element(book, user)->ChangeRights(), S_OK);
    };
    // Enters the new password in both fields of the reset dialog, and expects success to be
    // reported by exactly one information box.
    const auto resetPassword = [&](TKv13AccountBookElement& book, const QString& user, const QString& password) {
        TScriptedUIService ui;
        ui.AnswerDialog([password](QDialog& d) {
            auto& f = dynamic_cast<TFmResetPass&>(d);
            f.EPassWrd->setText(password);
            f.ERptPassWrd->setText(password);
            f.BtOk->click();
        });
        EXPECT_TRUE(element(book, user)->ResetPassword());
        EXPECT_EQ(ui.ShownOf(TUIKind::Info).size(), 1);
    };

    // Run works on the logged-in user's book, Check on the stored data after he has logged out.
    // The expected masks follow from the earlier state: clerk goes from 0 to 1 with operation 0,
    // and the Administrator from 63 to 55, because toggling operation 3 removes bit 8.
    const struct {
        const char* Name;
        QString User;
        std::function<void(TKv13AccountBookElement&)> Run;
        std::function<void()> Check;
    } operations[] = {
        {"a new user with every preset right a holder of 新增 holds", u"adder"_qs,
         [&](TKv13AccountBookElement& book) { newAccount(book, u"sales"_qs, 0); },
         [&] { EXPECT_EQ(Masks(stored(u"AuthorityXML"_qs, u"sales"_qs).ToString()), Masks(Rights(1 | 2, 1 | 2 | 4))); }},
        {"a new user with the sales preset by the Administrator", u"Administrator"_qs,
         [&](TKv13AccountBookElement& book) { newAccount(book, u"sales2"_qs, 1); },
         [&] { EXPECT_FALSE(stored(u"IID"_qs, u"sales2"_qs).IsNull()); }},
        {"a user's rights", u"changer"_qs, [&](TKv13AccountBookElement& book) { changeRights(book, u"clerk"_qs, 0); },
         [&] { EXPECT_EQ(Masks(stored(u"AuthorityXML"_qs, u"clerk"_qs).ToString())[InStoreItem], 1); }},
        {"the Administrator's rights", u"changer"_qs,
         [&](TKv13AccountBookElement& book) { changeRights(book, u"Administrator"_qs, 3); },
         [&] { EXPECT_EQ(Masks(stored(u"AuthorityXML"_qs, u"Administrator"_qs).ToString())[InStoreItem], 63 & ~8); }},
        {"the rights command over three users", u"changer"_qs,
         [&](TKv13AccountBookElement& book) {
             // Keeps the account elements so that the same objects serve for the selection, for
             // the start of the batch and for the command on each user.
             QList<Ref<TAdvMD5AccountElement>> users;
             const Ref<IInterfaceList> selected = MakeRef<TInterfaceList>();
             for (const char16_t* name : {u"clerk", u"clerk2", u"clerk3"}) {
                 users << element(book, QString::fromUtf16(name));
                 selected->Add(Ref<IInterface>(static_cast<IViewElement*>(users.back().get())));
             }
             TScriptedUIService ui;
             ui.AnswerDialog([](QDialog& d) {
                 auto* grid = dynamic_cast<TAdvDrawGrid*>(d.findChild<QWidget*>(u"DrawGrid1"_qs));
                 ASSERT_TRUE(grid);
                 Tick(*grid, InStoreItem, 4); // "复核" besides "查阅", the first user's
                 ClickOK(d);
             });
             const Ref<IActionsTarget> table = Supports<IActionsTarget>(static_cast<IViewElement*>(users[0].get()));
             Ref<IInterface> param;
             // The dialog is answered once, while the batch begins, and the choice is carried in
             // param; the loop below applies it to each user with no further dialog answer set up.
             ASSERT_TRUE(table->BeginBatch(BatchPowerCmdID, selected.get(), param));
             for (const auto& user : users)
                 EXPECT_EQ(Supports<IActionsTarget>(static_cast<IViewElement*>(user.get()))
                               ->ExecuteCmd(BatchPowerCmdID, param.get(), nullptr),
                           S_OK);
         },
         [&] {
             // The dialog starts from clerk's mask 1 and operation 4 adds 16. clerk2 and clerk3
             // held 0 before, so 17 for them shows that the whole mask is passed on and not just
             // the box that was ticked.
             for (const char16_t* name : {u"clerk", u"clerk2", u"clerk3"})
                 EXPECT_EQ(Masks(stored(u"AuthorityXML"_qs, QString::fromUtf16(name)).ToString())[InStoreItem], 1 | 16);
         }},
        {"a user's password reset", u"resetter"_qs,
         [&](TKv13AccountBookElement& book) { resetPassword(book, u"clerk2"_qs, u"new"_qs); },
         [&] { EXPECT_TRUE(logsIn(u"clerk2"_qs, u"new"_qs)); }},
        {"a user disabled", u"changer"_qs,
         [&](TKv13AccountBookElement& book) { EXPECT_EQ(element(book, u"clerk2"_qs)->Disable(true), S_OK); },
         [&] { EXPECT_EQ(stored(u"Status"_qs, u"clerk2"_qs).ToInt(), -1); }},
        {"a user enabled", u"changer"_qs,
         [&](TKv13AccountBookElement& book) { EXPECT_EQ(element(book, u"clerk2"_qs)->Enable(true), S_OK); },
         [&] { EXPECT_EQ(stored(u"Status"_qs, u"clerk2"_qs).ToInt(), 0); }},
        {"a user deleted", u"remover"_qs,
         [&](TKv13AccountBookElement& book) { EXPECT_EQ(element(book, u"clerk3"_qs)->Delete(true), S_OK); },
         [&] { EXPECT_TRUE(stored(u"IID"_qs, u"clerk3"_qs).IsNull()); }},
        {"his own password and the login record", u"clerk"_qs,
         [&](TKv13AccountBookElement& book) {
             // Takes the account from the book's active login and not through the element lambda,
             // since this is the user's own password. The clerk's user-accounts mask is 0, so the
             // change must pass without any right on that item.
             const Ref<IAccountElement> own = Supports<IAuthorityAccountBook>(Ref<IInterface>(static_cast<IVelmAccountBookElement*>(&book)))
                                                  ->Get_ActiveAccountElement();
             auto* audit = dynamic_cast<TKvAudit*>(own.get());
             ASSERT_TRUE(audit);
             TScriptedUIService ui;
             EXPECT_EQ(audit->ChangePassword(u"pw"_qs, u"mine"_qs), S_OK);
         },
         [&] {
             // The new password must open a connection, and the login time, null at the start of
             // the test, must now be set.
             EXPECT_TRUE(logsIn(u"clerk"_qs, u"mine"_qs));
             EXPECT_FALSE(stored(u"LastOnLineTime"_qs, u"clerk"_qs).IsNull());
         }},
        {"the Administrator's password reset", u"resetter"_qs,
         [&](TKv13AccountBookElement& book) { resetPassword(book, u"Administrator"_qs, u"adm"_qs); },
         [&] { EXPECT_TRUE(logsIn(u"Administrator"_qs, u"adm"_qs)); }},
    };
    // Users without an entry log in with "pw". The map does not follow the password changes made
    // by the rows, so a row that changes a password must come after the last row that logs in as
    // that user.
    const QMap<QString, QString> passwords = {{u"Administrator"_qs, QString()}};
    for (const auto& operation : operations) {
        SCOPED_TRACE(operation.Name);
        const Ref<TKv13AccountBookElement> book =
            LogInAs(served, served.UNC(), operation.User, passwords.value(operation.User, u"pw"_qs));
        ASSERT_TRUE(book);
        operation.Run(*book);
        // Logging out before the check ends the working session, so what the check finds is what
        // the server has stored.
        book->Logout();
        operation.Check();
    }
    seed->Logout();
}


// The Administrator takes "修改权限" from a user while he is logged in; his change of another
// user's rights is refused by the server, and the box's cause line names the right.
TEST(THostedUserAccounts, ARightTakenDuringTheSessionIsNamedInTheRefusalsBox) {
    TServedScope served;
    ASSERT_GT(served.Port, 0);
    const Ref<TKv13AccountBookElement> seed = LogIn(served, served.UNC());
    ASSERT_TRUE(seed);
    const Ref<ISqlDataConn> admin = seed->Get_SqlDataConn();
    const Ref<ISqlMaker> maker = admin->Get_SqlMaker();
    const TGUID changer = CreateRandomGUID(), clerk = CreateRandomGUID();
    // Mask 5, view and change rights; the update below cuts it to 1 and so takes away just the
    // right to change rights.
    AddUser(*admin, changer, u"changer"_qs, Rights(1 | 4));
    AddUser(*admin, clerk, u"clerk"_qs, Rights(0));
    const Ref<TKv13AccountBookElement> book = LogInAs(served, served.UNC(), u"changer"_qs, u"pw"_qs);
    ASSERT_TRUE(book);
    // Must come after the changer's login: his session began with mask 5, while the stored row now
    // says 1, and it is this difference that the test is about.
    ASSERT_EQ(admin->ExecuteBatchSql(Format(u"update Audit set AuthorityXML=%s where IID=%s;",
                                            {maker->StrToSql(Rights(1)), maker->GUIDToSql(changer)})),
              S_OK);

    TScriptedUIService ui;
    ui.AnswerDialog([](QDialog& d) {
        auto* grid = dynamic_cast<TAdvDrawGrid*>(d.findChild<QWidget*>(u"DrawGrid1"_qs));
        ASSERT_TRUE(grid);
        // Would give the clerk in-store mask 1 if it were saved; the last comparison of the test
        // relies on this being a real change.
        Tick(*grid, InStoreItem, 0);
        ClickOK(d);
    });
    // The account is read through the changer's book, so that the save goes out on his session and
    // not on the administrator's.
    const auto element = TOLE{Ref<ISqlAccountBookElement>(book.get())}.GetElement<TAdvMD5AccountElement>(clerk);
    ASSERT_TRUE(element);
    EXPECT_NE(element->ChangeRights(), S_OK);
    const auto errors = ui.ShownOf(TUIKind::Error);
    // Has to stop the test when the count differs, because errors[0] is read next.
    ASSERT_EQ(errors.size(), 1);
    // Takes the text after the first "原因: " up to the end of that line. Without the marker the
    // result is empty and the next check fails, so the right's name elsewhere in the box does not
    // count.
    const QString cause = errors[0].Text.section(u"原因: "_qs, 1).section(u'\n', 0, 0);
    EXPECT_TRUE(cause.contains(u"修改权限"_qs)) << errors[0].Text.toStdString() << "\n" << errors[0].Details.toStdString();
    Variant rights;
    // Read through the administrator's connection to see the stored row itself: the refused change
    // must have left the clerk's masks as they were inserted.
    ASSERT_EQ(admin->ExecuteValueSql(Format(u"select AuthorityXML from Audit where IID=%s", {maker->GUIDToSql(clerk)}), rights),
              S_OK);
    EXPECT_EQ(Masks(rights.ToString()), Masks(Rights(0)));
    book->Logout();
    seed->Logout();
}
