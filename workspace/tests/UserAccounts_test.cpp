// User accounts on the program's own book as the administrator manages them: a user entered in
// "用户与密码" with the preset "销售管理" logs in through the login dialog to a navigator with
// the sales group and without "系统管理"; once disabled the same login is refused. The dialogs
// are worked with key and mouse events; modal answers come from the scripted user.
#include "basedata/Kv.Account.Append.Frm.h"
#include "Core.UI/uElementEdit.h"
#include "product/Kv.Account.h"
#include "views/Velm.FmSelect.h"
#include "views/tests/TestSelect.h"
#include "workspace/Kv.Navigator.h"
#include "workspace/tests/TestProduct.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace kv;
using namespace kv::test;

namespace {

// The captions of the navigator's top entries for the logged-in user.
QStringList NavigatorCaptions(ISqlAccountBookElement* Book) {
    const Ref<IInterface> root = Book->QuerySyntaxObject(KvNavigatorRootIID.ToString());
    Supports<ISynchronizationAble>(root)->Synchronization(0, nullptr);
    const Ref<IInterfaceList> children = Supports<ISimpleFolder>(root)->Folders();
    QStringList captions;
    for (int i = 0; i < children->Count(); ++i) captions << Supports<IElement>(children->Get(i))->Caption();
    return captions;
}

// Logs in through the login dialog as the user with an empty password; null when refused.
Ref<IAccountElement> LoginAs(TLoggedInBook& Scope, const QString& UserName) {
    TScriptedUIService ui;
    ui.AnswerDialog([UserName](QDialog& dialog) {
        auto& form = dynamic_cast<TFmJetJLDLogin&>(dialog);
        form.EUserName->setEditText(UserName);
        form.EPassWrd->setText(QString());
        form.BtOk->click();
    });
    QString reason;
    Ref<IAccountBookInfoElement> info = Scope.Driver()->OpenUNC(u"JET4:"_qs + Scope.BookFile, nullptr, reason);
    Ref<ISqlAccountBookElement> opened;
    Ref<IAccountElement> account;
    QString user;
    Scope.Driver()->Login(info, opened, account, user);
    return account;
}

// The list action with that caption.
QAction* Item(const QList<QAction*>& Items, const QString& Caption) {
    for (QAction* action : Items)
        if (action->text() == Caption) return action;
    return nullptr;
}

} // namespace

TEST(UserAccounts, ASalesUserLogsInToSalesWithoutSystemAdministrationAndNotOnceDisabled) {
    TLoggedInBook scope;
    ASSERT_TRUE(scope.Book);
    EXPECT_TRUE(NavigatorCaptions(scope.Book.get()).contains(u"系统管理"_qs));

    const Ref<IInterface> found = scope.Book->QuerySyntaxObject(KvUserAccountsIID.ToString());
    auto* accounts = dynamic_cast<TAllMD5Account*>(found.get());
    ASSERT_TRUE(accounts) << "the book lists its users under the user-account kind";
    EXPECT_EQ(accounts->Caption(), u"用户与密码"_qs);
    accounts->Synchronization(0, nullptr);
    ASSERT_EQ(accounts->GetElements()->Count(), 1) << "the built-in administrator";

    // The list's menu offers "新建 帐户 (&N)"; the new-account dialog is worked as a user does.
    QList<QAction*> items;
    accounts->InitContextMenu(items, ICellView::InterfaceIID);
    QAction* add = Item(items, u"新建 帐户 (&N)"_qs);
    ASSERT_TRUE(add);
    {
        TScriptedUIService ui;
        ui.AnswerDialog([](QDialog& dialog) {
            auto* frame = dynamic_cast<TFrmKvAccount*>(dialog.findChild<QWidget*>(u"FrmKvAccount"_qs));
            ASSERT_TRUE(frame);
            frame->EUserName->setFocus();
            QTest::keyClicks(frame->EUserName, u"clerk"_qs);
            frame->ComboBoxEx1->showPopup(); // the list opened, "销售管理" clicked
            QAbstractItemView* view = frame->ComboBoxEx1->view();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(1, 0)).center());
            ASSERT_EQ(frame->ComboBoxEx1->currentText(), u"销售管理"_qs);
            auto* ok = dialog.findChild<QPushButton*>(u"BtOK"_qs);
            ASSERT_TRUE(ok);
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        add->trigger();
        EXPECT_EQ(ui.Unused(), 0);
    }
    qDeleteAll(items);
    ASSERT_EQ(accounts->GetElements()->Count(), 2);
    const Ref<TKvAccountElement> clerk(dynamic_cast<TKvAccountElement*>(accounts->GetElements()->Get(1).get()));
    ASSERT_TRUE(clerk);
    EXPECT_EQ(clerk->Detail.UserName, u"clerk"_qs);

    // The clerk logs in to the sales group and no system administration.
    scope.Book->Logout();
    const Ref<IAccountElement> asClerk = LoginAs(scope, u"clerk"_qs);
    ASSERT_TRUE(asClerk);
    EXPECT_EQ(asClerk->IID(), clerk->IID());
    scope.Book->Login(asClerk.get(), nullptr);
    const QStringList captions = NavigatorCaptions(scope.Book.get());
    EXPECT_TRUE(captions.contains(u"销售管理"_qs)) << captions.join(u',').toStdString();
    EXPECT_FALSE(captions.contains(u"系统管理"_qs)) << captions.join(u',').toStdString();
    EXPECT_FALSE(scope.Book->QuerySyntaxObject(KvUserAccountsIID.ToString()));
    scope.Book->Logout();

    // The administrator disables the clerk from the list row's menu; the clerk's login is refused.
    const Ref<IAccountElement> admin = LoginAs(scope, u"Administrator"_qs);
    ASSERT_TRUE(admin);
    scope.Book->Login(admin.get(), nullptr);
    QList<QAction*> rowItems;
    clerk->Set_AccountBook(scope.Book.get());
    clerk->InitContextMenu(rowItems, IPriorityListItem::InterfaceIID);
    QAction* disable = Item(rowItems, u"禁用(&S)"_qs);
    ASSERT_TRUE(disable);
    {
        TScriptedUIService ui;
        ui.AnswerQuestion(true);
        disable->trigger();
        ASSERT_EQ(ui.ShownOf(TUIKind::YesNo).size(), 1);
        EXPECT_EQ(ui.ShownOf(TUIKind::YesNo)[0].Caption, u"确认帐户禁用"_qs);
    }
    qDeleteAll(rowItems);
    EXPECT_EQ(clerk->Detail.Status, -1);
    scope.Book->Logout();
    EXPECT_FALSE(LoginAs(scope, u"clerk"_qs));
    scope.Book->Login(admin.get(), nullptr);
}

TEST(UserAccounts, APickedLinkManNamesTheUserAndIsKept) {
    TLoggedInBook scope;
    ASSERT_TRUE(scope.Book);
    const TGUID linkMan = CreateRandomGUID();
    scope.Exec(Format(u"insert into ELinkMan(IID,PathIID,SerialCode,LinkName) values (%s,%s,'L1','李四');",
                      {scope.G(linkMan), scope.G(KvLinkManTypeIID)}));
    const Ref<IInterface> found = scope.Book->QuerySyntaxObject(KvUserAccountsIID.ToString());
    auto* accounts = dynamic_cast<TAllMD5Account*>(found.get());
    ASSERT_TRUE(accounts);

    TScriptedUIService ui;
    const auto pick = [&ui](TFrmKvAccount& Frame) {
        ui.AnswerDialog([](QDialog& s) {
            auto& form = dynamic_cast<TFmSelect&>(s);
            form.show();
            DoubleClickRow(form.LView, 0);
        });
        QTest::mouseClick(Frame.LOrganElement, Qt::LeftButton);
    };
    ui.AnswerDialog([&](QDialog& dialog) {
        auto* frame = dynamic_cast<TFrmKvAccount*>(dialog.findChild<QWidget*>(u"FrmKvAccount"_qs));
        ASSERT_TRUE(frame);
        pick(*frame); // with no login name: both names are the link man's
        EXPECT_EQ(frame->EUserName->text(), u"李四"_qs);
        EXPECT_EQ(frame->ENikeNane->text(), u"李四"_qs);
        frame->EUserName->setText(u"li4"_qs);
        frame->ENikeNane->setText(u"x"_qs);
        pick(*frame); // with a login name typed: only the user's name changes
        EXPECT_EQ(frame->EUserName->text(), u"li4"_qs);
        EXPECT_EQ(frame->ENikeNane->text(), u"李四"_qs);
        EXPECT_EQ(frame->ELinkManElement->IID(), linkMan);
        QTest::mouseClick(dialog.findChild<QPushButton*>(u"BtOK"_qs), Qt::LeftButton);
    });
    accounts->DoNew();
    EXPECT_EQ(ui.Unused(), 0);
    Variant stored;
    scope.Book->Get_SqlDataConn()->ExecuteOneValueSql(u"select LinkMan_IID from Audit where UserName='li4'"_qs, stored);
    EXPECT_EQ(stored.ToString(), linkMan.ToString());
}
