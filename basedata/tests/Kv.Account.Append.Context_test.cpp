// The account dialogs on a real book file, worked offscreen with keys and mouse clicks as a user
// works them and answered by the scripted user: the checks of the new-account dialog in their
// order, the rights presets and a tick in the grid, the rights of one account and the heading of
// several, the password reset and the user's own change, each followed by a login with the new
// password; a name out of the shape a hosted book takes, or folding to another user's, is
// refused with the server's text; a new user whose save's answer was lost is told what the book
// holds and stored once. Screenshots of the dialogs go to the folder "AccountDialogs"
// beside the test.
#include "basedata/Kv.Account.Append.Context.h"

#include "basedata/Kv.Account.ChangePower.Context.h"
#include "basedata/tests/TestBaseData.h"
#include "basedata/tests/TestNewRowLost.h"
#include "basedata/uFmChangePass.h"

#include "Core.UI/Velm.GridEdit.h"
#include "accountbook/Sql.SessionRules.h"
#include "accountbook/Kv.Authority.h"
#include "core/EMBMD5.h"
#include "core/tests/TestShots.h"
#include "elements/Sql.OLE.h"
#include "product/Kv.Account.h"
#include "product/Kv.Audit.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QInputMethodEvent>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

struct TAccountDialogs : TBaseDataBook {
    TAccountDialogs() {
        Opened.User->Grant(AllMD5AccountIID, 0x1F);
        RegisterAccountDialogs();
        Book.NewAccount = [this](const TGUID& IID) {
            return Ref<IAccountElement>(TKvAudit::CreateAccountElement(&Book, IID));
        };
    }
    ~TAccountDialogs() {
        KvAccountSlots() = {};
        KvAuditSlots() = {};
        AuthoritySetSlots() = {};
    }
    QString G(const TGUID& IID) { return Conn.Get_SqlMaker()->GUIDToSql(IID); }
    TGUID AddUser(const QString& Name, int Status) {
        const TGUID iid = CreateRandomGUID();
        Run(Format(u"insert into Audit(IID,UserName,MD5PassWrd,Status) values (%s,'%s','',%d);", {G(iid), Name, Status}));
        return iid;
    }
    int Users(const QString& Name) { return Value(u"select count(*) from Audit where UserName='"_qs + Name + u"'"_qs).ToInt(); }
    QString Stored(const QString& Column, const QString& Name) {
        return Value(u"select "_qs + Column + u" from Audit where UserName='"_qs + Name + u"'"_qs).ToString();
    }
    // The new-account loop of the list, with the dialog worked by Act.
    void NewAccount(std::function<void(QDialog&, TFrmKvAccount&)> Act, TScriptedUIService& Ui) {
        Ui.AnswerDialog([Act](QDialog& d) {
            auto* frame = dynamic_cast<TFrmKvAccount*>(d.findChild<QWidget*>(u"FrmKvAccount"_qs));
            ASSERT_TRUE(frame);
            Act(d, *frame);
        });
        const Ref<TAllMD5Account> list = MakeRef<TAllMD5Account>();
        list->Set_AccountBook(&Book);
        list->DoNew();
    }
    bool LogsIn(const QString& Name, const QString& PassWord) {
        Ref<IAccountElement> account;
        return Book.LoginUser(Name, PassWord, account) == S_OK && account;
    }
};

// Types the text key by key; a character beyond ASCII comes as an input method commits it.
void Type(QLineEdit* Edit, const QString& Text) {
    Edit->setFocus();
    for (const QChar c : Text) {
        if (c.unicode() < 128)
            QTest::keyClick(Edit, char(c.unicode()));
        else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QApplication::sendEvent(Edit, &commit);
        }
    }
}

void Shoot(QWidget& Window, const QString& Name) {
    Window.grab().save(ShotPath(u"AccountDialogs-"_qs + Name + u".png"_qs));
}

// Chooses the preset as the user does: the list opened and the item clicked.
void ChoosePreset(TFrmKvAccount& Frame, int Index) {
    Frame.ComboBoxEx1->showPopup();
    QAbstractItemView* view = Frame.ComboBoxEx1->view();
    const QRect item = view->visualRect(view->model()->index(Index, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
    ASSERT_EQ(Frame.ComboBoxEx1->currentIndex(), Index);
}

// The masks stored for the user, in the book's item order.
QList<int32_t> StoredMasks(const QString& Rights) {
    TAuthorityElements items = NewKvAuthorityElements();
    LoadAuthorityElements(Rights, items);
    QList<int32_t> masks;
    for (const auto& item : items) masks << item->Get_Ops();
    return masks;
}

} // namespace

TEST(TAccountEditContext, OkChecksRunInOrderAndKeepTheDialogOpen) {
    const struct {
        const char* Name;
        QString User, PassWord, Repeat;
        TUIKind Kind;
        QString Caption, Text;
    } rows[] = {
        {"no login name", QString(), u"a"_qs, u"b"_qs, TUIKind::Balloon, u"必录项"_qs, u"[用户名]不能为空。"_qs},
        {"a disabled user's name", u"off"_qs, u"a"_qs, u"b"_qs, TUIKind::Balloon, u"数据无效"_qs, u"[用户名]不能为重复。"_qs},
        {"an active user's name in other case", u"CLERK"_qs, QString(), QString(), TUIKind::Balloon, u"数据无效"_qs,
         u"[用户名]不能为重复。"_qs},
        {"passwords differing in case", u"new"_qs, u"Ab"_qs, u"ab"_qs, TUIKind::Warning, u"密码修改"_qs,
         u"密码不一致,请重新输入"_qs},
        // The names a hosted book refuses, with its text.
        {"a trailing blank", u"Administrator "_qs, QString(), QString(), TUIKind::Balloon, u"数据无效"_qs,
         UserNameRefusal(u"Administrator "_qs)},
        {"a leading blank", u" new"_qs, QString(), QString(), TUIKind::Balloon, u"数据无效"_qs, UserNameRefusal(u" new"_qs)},
        {"a full-width look-alike", u"\uFF23lerk"_qs, QString(), QString(), TUIKind::Balloon, u"数据无效"_qs,
         UserTableRefusal(TUserTableRule::NameUsed, u"\uFF23lerk"_qs)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        TAccountDialogs book;
        book.AddUser(u"off"_qs, -1);
        book.AddUser(u"clerk"_qs, 0);
        TScriptedUIService ui;
        book.NewAccount(
            [&](QDialog& d, TFrmKvAccount& f) {
                Type(f.EUserName, row.User);
                Type(f.EPassWord, row.PassWord);
                Type(f.EPassWordConfim, row.Repeat);
                EXPECT_EQ(f.EUserName->text(), row.User);
                if (row.User == u"Administrator "_qs) Shoot(d, u"NameWithABlank"_qs);
                ClickOK(d);
                EXPECT_TRUE(d.isVisible()) << "the dialog stays open";
            },
            ui);
        const auto shown = ui.ShownOf(row.Kind);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].Caption, row.Caption);
        EXPECT_EQ(shown[0].Text, row.Text);
        EXPECT_EQ(book.Value(u"select count(*) from Audit"_qs).ToInt(), 3) << "nothing written";
    }
}

TEST(TAccountEditContext, ADeletedUsersNameAndEmptyPasswordsPass) {
    TAccountDialogs book;
    const Ref<TAdvMD5AccountElement> gone = TOLE{&book.Book}.GetElement<TAdvMD5AccountElement>(book.AddUser(u"gone"_qs, 0));
    ASSERT_EQ(gone->Delete(true), S_OK);
    TScriptedUIService ui;
    book.NewAccount(
        [](QDialog& d, TFrmKvAccount& f) {
            Type(f.EUserName, u"gone"_qs);
            Type(f.ENikeNane, u"Zhang"_qs);
            Shoot(d, u"NewAccount"_qs);
            ClickOK(d);
        },
        ui);
    EXPECT_TRUE(ui.ShownOf(TUIKind::Balloon).isEmpty());
    ASSERT_EQ(book.Users(u"gone"_qs), 1);
    EXPECT_EQ(book.Stored(u"MD5PassWrd"_qs, u"gone"_qs), MD5Str(QString()));
    EXPECT_EQ(book.Stored(u"NikeName"_qs, u"gone"_qs), u"Zhang"_qs);
    EXPECT_EQ(book.Stored(u"Status"_qs, u"gone"_qs), u"0"_qs);
    EXPECT_TRUE(book.LogsIn(u"gone"_qs, QString()));
}

TEST(TFrmKvAccount, ANewUserWhoseAnswerWasLostIsToldWhatTheBookHolds) {
    TAccountDialogs book;
    TScriptedUIService ui;
    const Ref<TLosingConn> conn = MakeRef<TLosingConn>(Ref<ISqlDataConn>(book.Opened.Conn));
    book.Book.Init_DataConn(conn.get(), nullptr);
    const auto own = qScopeGuard([&] { book.Book.Init_DataConn(book.Opened.Conn.get(), nullptr); });
    const auto frame = [](QDialog& d) { return dynamic_cast<TFrmKvAccount*>(d.findChild<QWidget*>(u"FrmKvAccount"_qs)); };
    TNewRowKind user;
    user.Fill = [&](QDialog& d, const QString& Name, int) { Type(frame(d)->EUserName, Name); };
    user.Name = [&](QDialog& d) { return frame(d)->EUserName->text(); };
    user.NewRows = [&] { return TOLE{Ref<ISqlAccountBookElement>(&book.Book)}.NewElements<TAdvMD5AccountElement>(); };
    user.Rows = [&](const QString& Name) { return book.Users(Name); };
    // The user's name, left empty by the input, typed in.
    user.Correct = [&](QDialog& d) { Type(frame(d)->ENikeNane, u"Zhang"_qs); };
    user.HoldsCorrection = [&](const QString& Name) { return book.Stored(u"NikeName"_qs, Name) == u"Zhang"_qs; };
    RunLostNewRowCases(ui, *conn, user, u"clerk"_qs);
}

TEST(TFrmKvAccount, PresetsGrantTheirCatalogsAndTheGridTicksOneOperation) {
    const QList<int32_t> none(24, 0);
    QList<int32_t> all;
    for (const auto& item : NewKvAuthorityElements()) all << dynamic_cast<TAuthorityElement*>(item.get())->AllOps();
    const auto only = [&](std::initializer_list<int> Items) {
        QList<int32_t> masks = none;
        for (int i : Items) masks[i] = all[i];
        return masks;
    };
    const struct {
        const char* Name;
        int Preset;
        QList<int32_t> Masks;
    } rows[] = {
        {"超级管理员", 0, all},
        {"销售管理: quotations, out-store, settlement, receipts", 1, only({2, 3, 4, 5})},
        {"进货管理: orders, in-store, payments", 2, only({8, 9, 10})},
        {"调拨管理: transfers", 3, only({6})},
        {"自定义权限: nothing", 4, none},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        TAccountDialogs book;
        TScriptedUIService ui;
        book.NewAccount(
            [&](QDialog& d, TFrmKvAccount& f) {
                Type(f.EUserName, u"u"_qs);
                ChoosePreset(f, 0); // everything first: a later preset clears what it does not grant
                ChoosePreset(f, row.Preset);
                ClickOK(d);
            },
            ui);
        EXPECT_EQ(StoredMasks(book.Stored(u"AuthorityXML"_qs, u"u"_qs)), row.Masks);
    }

    // Everything, then "新建" of the in-store vouchers unticked in the grid with the space key.
    TAccountDialogs book;
    TScriptedUIService ui;
    book.NewAccount(
        [](QDialog& d, TFrmKvAccount& f) {
            Type(f.EUserName, u"u"_qs);
            ChoosePreset(f, 0);
            f.DrawGrid1->FocusCell(3, 10, true); // item 10 "配件入库单", operation 1 "新建"
            auto* editor = qobject_cast<TAdvInplaceEdit*>(f.DrawGrid1->InplaceEditor());
            ASSERT_TRUE(editor);
            QTest::keyClick(editor, Qt::Key_Space);
            Shoot(d, u"NewAccountRights"_qs);
            ClickOK(d);
        },
        ui);
    QList<int32_t> expected = all;
    expected[9] = all[9] & ~2;
    EXPECT_EQ(StoredMasks(book.Stored(u"AuthorityXML"_qs, u"u"_qs)), expected);
}

// A user who may add users but not change rights grants only what he holds: the presets are
// cut to his own rights and the dialog says so, and a right he lacks ticked in the grid is
// refused at "确定" with the operations named, the dialog left open; unticked, it is stored.
TEST(TFrmKvAccount, AUserWithoutTheRightToChangeRightsGrantsOnlyHisOwn) {
    TAccountDialogs book;
    book.Opened.User->Grant(AllMD5AccountIID, 1 | 2);
    book.Opened.User->Grant(TInStoreRoomAuthorityElement::ClassIID, 1 | 2 | 4);
    book.Opened.User->Grant(TOutStoreRoomAuthorityElement::ClassIID, 1);
    QList<int32_t> own;
    for (const auto& item : book.Opened.User->Items) own << item->Get_Ops();
    TScriptedUIService ui;
    book.NewAccount(
        [&](QDialog& d, TFrmKvAccount& f) {
            EXPECT_TRUE(f.LGrantLimit->isVisible());
            Type(f.EUserName, u"sales"_qs);
            ChoosePreset(f, 1); // "销售管理": of its four items only the out-store view he holds
            QList<int32_t> sales(24, 0);
            sales[3] = 1;
            EXPECT_EQ(StoredMasks(f.AuthorityRowSet->Get_Xml()), sales);
            ChoosePreset(f, 0); // "超级管理员": exactly his own rights
            EXPECT_EQ(StoredMasks(f.AuthorityRowSet->Get_Xml()), own);
            Shoot(d, u"NewAccountWithinOwnRights"_qs);
            // "新建" and "编辑" of the out-store vouchers ticked in the grid.
            for (const int column : {3, 4}) {
                f.DrawGrid1->FocusCell(column, 4, true); // item 4 "配件出库单", operations 1 and 2
                auto* editor = qobject_cast<TAdvInplaceEdit*>(f.DrawGrid1->InplaceEditor());
                ASSERT_TRUE(editor);
                QTest::keyClick(editor, Qt::Key_Space);
            }
            ClickOK(d);
            EXPECT_TRUE(d.isVisible()) << "the dialog stays open";
            const auto warnings = ui.ShownOf(TUIKind::Warning);
            ASSERT_EQ(warnings.size(), 1);
            EXPECT_EQ(warnings[0].Caption, u"用户与帐户"_qs);
            EXPECT_EQ(warnings[0].Text, u"您没有修改权限(停启用)的权限，不能授予自己没有的权限：\r\n配件出库单: 新建、编辑"_qs);
            EXPECT_EQ(book.Users(u"sales"_qs), 0) << "nothing written";
            for (const int column : {3, 4}) {
                f.DrawGrid1->FocusCell(column, 4, true);
                QTest::keyClick(qobject_cast<TAdvInplaceEdit*>(f.DrawGrid1->InplaceEditor()), Qt::Key_Space);
            }
            ClickOK(d);
        },
        ui);
    EXPECT_EQ(ui.ShownOf(TUIKind::Warning).size(), 1);
    EXPECT_EQ(StoredMasks(book.Stored(u"AuthorityXML"_qs, u"sales"_qs)), own);
}

TEST(TAccountChangePowerContext, TicksStoreTheRightsAndTheBatchHeadingCountsFromFour) {
    TAccountDialogs book;
    const TGUID iid = book.AddUser(u"clerk"_qs, 0);
    const Ref<TAdvMD5AccountElement> clerk = TOLE{&book.Book}.GetElement<TAdvMD5AccountElement>(iid);
    TScriptedUIService ui;
    ui.AnswerDialog([](QDialog& d) {
        auto* frame = dynamic_cast<TFrmAccountChangePower*>(d.findChild<QWidget*>(u"FrmAccountChangePower"_qs));
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->LAccountName->text(), u"clerk"_qs);
        frame->DrawGrid1->FocusCell(1, 4, true); // item 4 "配件出库单", all or none
        QTest::keyClick(qobject_cast<TAdvInplaceEdit*>(frame->DrawGrid1->InplaceEditor()), Qt::Key_Space);
        Shoot(d, u"ChangeRights"_qs);
        ClickOK(d);
    });
    EXPECT_EQ(clerk->ChangeRights(), S_OK);
    QList<int32_t> expected(24, 0);
    expected[3] = 0x3F;
    EXPECT_EQ(StoredMasks(book.Stored(u"AuthorityXML"_qs, u"clerk"_qs)), expected);
    EXPECT_EQ(clerk->Detail.Authority_XML, book.Stored(u"AuthorityXML"_qs, u"clerk"_qs));

    QList<Ref<IInterface>> five;
    for (const QString& name : {u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs, u"e"_qs}) {
        const Ref<TAdvMD5AccountElement> e = MakeRef<TAdvMD5AccountElement>();
        e->Detail.UserName = name;
        five << Ref<IInterface>(static_cast<IViewElement*>(e.get()));
    }
    EXPECT_EQ(BatchPowerHeading(five), u"a; b; c等5位"_qs);
    EXPECT_EQ(BatchPowerHeading(five.mid(0, 3)), u"a; b; c"_qs);
}

// Regression: when the book refused the statement, "更改用户权限", "删除", "禁用" and "启用" said
// nothing. Each, chosen from the user's menu and answered as the user answers, shows its
// action's error box and leaves row and element as they were.
TEST(TKvAccountElement, AnActionTheBookRefusesShowsItsErrorBox) {
    const struct {
        const char* Name;
        int Status;
        QString Item, Caption, Operation;
    } rows[] = {
        {"rights", 0, u"更改用户权限(&M)"_qs, u"调整权限"_qs, u"调整权限"_qs},
        {"delete", 0, u"删除(&D)"_qs, u"删除中断"_qs, u"删除"_qs},
        {"disable", 0, u"禁用(&S)"_qs, u"禁用中断"_qs, u"禁用"_qs},
        {"enable", -1, u"启用(&S)"_qs, u"启用中断"_qs, u"启用"_qs},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        TAccountDialogs book;
        const TGUID iid = book.AddUser(u"clerk"_qs, row.Status);
        const Ref<TAdvMD5AccountElement> clerk = TOLE{&book.Book}.GetElement<TAdvMD5AccountElement>(iid);
        ASSERT_TRUE(clerk);
        const QString rights = clerk->Detail.Authority_XML;
        {
            const TUnobserved setUp; // the test's own triggers, no statements of the program
            book.Run(u"create trigger NoUpdate before update on Audit begin select raise(abort,'refused'); end;"_qs);
            book.Run(u"create trigger NoDelete before delete on Audit begin select raise(abort,'refused'); end;"_qs);
        }
        TScriptedUIService ui;
        ui.AnswerQuestion(true);
        ui.AnswerDialog([](QDialog& d) {
            auto* frame = dynamic_cast<TFrmAccountChangePower*>(d.findChild<QWidget*>(u"FrmAccountChangePower"_qs));
            ASSERT_TRUE(frame);
            frame->DrawGrid1->FocusCell(1, 4, true);
            QTest::keyClick(qobject_cast<TAdvInplaceEdit*>(frame->DrawGrid1->InplaceEditor()), Qt::Key_Space);
            ClickOK(d);
        });
        QList<QAction*> items;
        clerk->InitContextMenu(items, IPriorityListItem::InterfaceIID);
        bool found = false;
        for (QAction* item : items)
            if (item->text() == row.Item && item->isEnabled()) {
                item->trigger();
                found = true;
            }
        qDeleteAll(items);
        ASSERT_TRUE(found);
        const auto errors = ui.ShownOf(TUIKind::Error);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors[0].Caption, row.Caption);
        EXPECT_EQ(errors[0].Text.section(u"\n详情: "_qs, 0, 0),
                  u"账套写入失败,"_qs + row.Operation + u"未完成,未作任何改动\n原因: 写入的数据违反帐套的约束(例如记录重复)"_qs);
        EXPECT_EQ(book.Value(u"select Status from Audit where IID="_qs + book.G(iid)).ToInt(), row.Status);
        EXPECT_EQ(clerk->Detail.Status, row.Status);
        EXPECT_EQ(book.Stored(u"AuthorityXML"_qs, u"clerk"_qs), rights);
        EXPECT_EQ(clerk->Detail.Authority_XML, rights);
    }
}

// The rights grid opens with every operation's caption whole ("实际销价", "允许负库存", "期间成本"
// under the headers A-F), each beside its check box.
TEST(TAccountChangePowerContext, TheRightsGridShowsEveryCaptionWhole) {
    TAccountDialogs book;
    const TGUID iid = book.AddUser(u"clerk"_qs, 0);
    const Ref<TAdvMD5AccountElement> clerk = TOLE{&book.Book}.GetElement<TAdvMD5AccountElement>(iid);
    TScriptedUIService ui;
    ui.AnswerDialog([](QDialog& d) {
        auto* frame = dynamic_cast<TFrmAccountChangePower*>(d.findChild<QWidget*>(u"FrmAccountChangePower"_qs));
        ASSERT_TRUE(frame);
        TAdvDrawGrid& grid = *frame->DrawGrid1;
        const QFontMetrics metrics(grid.font());
        QStringList seen;
        for (int r = 1; r <= 24; ++r)
            for (int c = 1; c < grid.ColCount(); ++c) {
                const QString caption = grid.GetBooleanCaption(c, r);
                if (caption.isEmpty()) continue;
                seen << caption;
                EXPECT_GE(grid.ColWidths(c), grid.DefaultRowHeight() + metrics.horizontalAdvance(caption))
                    << caption.toStdString();
            }
        EXPECT_TRUE(seen.contains(u"允许负库存"_qs) && seen.contains(u"实际销价"_qs) && seen.contains(u"期间成本"_qs))
            << seen.join(u' ').toStdString();
        Shoot(d, u"RightsGridWhole"_qs);
        QTest::mouseClick(d.findChild<QPushButton*>(u"BtCancel"_qs), Qt::LeftButton);
    });
    clerk->ChangeRights();
}

TEST(TFmResetPass, ResetAndOwnChangeTakeTheExactRepeatAndTheUserLogsInAnew) {
    TAccountDialogs book;
    const TGUID iid = book.AddUser(u"clerk"_qs, 0);
    const Ref<TAdvMD5AccountElement> clerk = TOLE{&book.Book}.GetElement<TAdvMD5AccountElement>(iid);

    // Reset from the row's menu: each edit is emptied when entered, a repeat in other case is
    // refused, Enter in the repeat is OK.
    QList<QAction*> items;
    clerk->InitContextMenu(items, IPriorityListItem::InterfaceIID);
    QAction* reset = nullptr;
    for (QAction* a : items)
        if (a->text() == u"重置用户密码(&R)"_qs) reset = a;
    ASSERT_TRUE(reset);
    {
        TScriptedUIService ui;
        ui.AnswerDialog([&ui](QDialog& d) {
            auto& form = dynamic_cast<TFmResetPass&>(d);
            ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
            Type(form.EPassWrd, u"Pw1"_qs);
            Type(form.ERptPassWrd, u"pw1"_qs);
            QTest::keyClick(form.ERptPassWrd, Qt::Key_Return);
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(ui.ShownOf(TUIKind::Warning).size(), 1);
            Type(form.EPassWrd, u"Pw1"_qs);
            Type(form.ERptPassWrd, u"Pw1"_qs);
            EXPECT_EQ(form.EPassWrd->text(), u"Pw1"_qs) << "entering empties the edit";
            EXPECT_EQ(form.ERptPassWrd->text(), u"Pw1"_qs) << "entering empties the edit";
            Shoot(d, u"ResetPassword"_qs);
            QTest::keyClick(form.ERptPassWrd, Qt::Key_Return);
        });
        reset->trigger();
        ASSERT_EQ(ui.ShownOf(TUIKind::Info).size(), 1);
        EXPECT_EQ(ui.ShownOf(TUIKind::Info)[0].Text, u"密码重置成功"_qs);
    }
    qDeleteAll(items);
    EXPECT_TRUE(book.LogsIn(u"clerk"_qs, u"Pw1"_qs));
    EXPECT_FALSE(book.LogsIn(u"clerk"_qs, u"pw1"_qs));

    // The user's own change: the old password first; Enter in the new password is not OK.
    const Ref<TKvAudit> self = TKvAudit::CreateAccountElement(&book.Book, iid);
    ASSERT_TRUE(self);
    TScriptedUIService ui;
    ui.AnswerDialog([](QDialog& d) {
        auto& form = dynamic_cast<TFmChangePass&>(d);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        EXPECT_EQ(form.windowTitle().left(5), u"密码修改-"_qs);
        Type(form.EOldPass, u"Pw1"_qs);
        Type(form.EPassWrd, u"New2"_qs);
        QTest::keyClick(form.EPassWrd, Qt::Key_Return);
        EXPECT_TRUE(d.isVisible());
        Type(form.ERptPassWrd, u"New2"_qs);
        Shoot(d, u"ChangePassword"_qs);
        QTest::keyClick(form.ERptPassWrd, Qt::Key_Return);
    });
    EXPECT_EQ(self->ChangePassword(), S_OK);
    ASSERT_EQ(ui.ShownOf(TUIKind::Info).size(), 1);
    EXPECT_EQ(ui.ShownOf(TUIKind::Info)[0].Text, u"密码修改成功"_qs);
    EXPECT_TRUE(book.LogsIn(u"clerk"_qs, u"New2"_qs));
    EXPECT_FALSE(book.LogsIn(u"clerk"_qs, u"Pw1"_qs));
}

// "启用" of a disabled user whose name an enabled user bears (after case and width folding) is
// refused with the used-name text, and he stays disabled; of two disabled twins either may be
// enabled, and then the other not.
TEST(TKvAccountElement, EnablingATwinOfAnEnabledUserIsRefused) {
    TAccountDialogs book;
    const TGUID bob = book.AddUser(u"Bob"_qs, 0), twin = book.AddUser(u"ＢＯＢ"_qs, -1);
    const TGUID ann = book.AddUser(u"ann"_qs, -1), annTwin = book.AddUser(u"ANN"_qs, -1);
    const auto enable = [&](const TGUID& IID) {
        const Ref<TAdvMD5AccountElement> account = TOLE{&book.Book}.GetElement<TAdvMD5AccountElement>(IID);
        EXPECT_TRUE(account);
        TScriptedUIService ui;
        ui.AnswerQuestion(true);
        QList<QAction*> items;
        account->InitContextMenu(items, IPriorityListItem::InterfaceIID);
        for (QAction* item : items)
            if (item->text() == u"启用(&S)"_qs && item->isEnabled()) item->trigger();
        qDeleteAll(items);
        const auto errors = ui.ShownOf(TUIKind::Error);
        return errors.isEmpty() ? QString() : errors[0].Text;
    };
    const auto status = [&](const TGUID& IID) { return book.Value(u"select Status from Audit where IID="_qs + book.G(IID)).ToInt(); };
    EXPECT_TRUE(enable(twin).contains(UserTableRefusal(TUserTableRule::NameUsed, u"ＢＯＢ"_qs)));
    EXPECT_EQ(status(twin), -1);
    EXPECT_EQ(status(bob), 0);
    EXPECT_EQ(enable(annTwin), QString());
    EXPECT_EQ(status(annTwin), 0);
    EXPECT_TRUE(enable(ann).contains(UserTableRefusal(TUserTableRule::NameUsed, u"ann"_qs)));
    EXPECT_EQ(status(ann), -1);
}
