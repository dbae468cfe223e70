// The main window on a book served by zezer-bookd when another user resets the password of the
// user it is logged in as: one Chinese message and the login, three failed tries that name the
// way back ("注销重新登陆"), clicks that say so after them, and the refusal shown until a login
// succeeds. Its status texts follow the page and the login: an import gives the list's new
// count in both texts, and logging out clears them.
#include "core/EMBMD5.h"
#include "product/Kv.def.h"
#include "workspace/tests/TestRoad.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTableView>
#include <QTextStream>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// The login dialog answered as the user answers it: the password typed, "确定" clicked.
void AnswerLogin(TScriptedUIService& Ui, TRoad& Road, const QString& Password, const char* Snapshot) {
    Ui.AnswerDialog([&Road, Password, Snapshot](QDialog& Dialog) {
        auto& login = dynamic_cast<TFmJetJLDLogin&>(Dialog);
        ShowActive(&login);
        EXPECT_EQ(login.EUserName->currentText(), u"Administrator"_qs);
        if (!Password.isEmpty()) TypeInto(login.EPassWrd, Password);
        Road.Snap(&login, Snapshot);
        QTest::mouseClick(login.BtOk, Qt::LeftButton);
    });
}

// Runs the event loop until Done holds; false when it did not within the minute.
bool WaitFor(const std::function<bool()>& Done) {
    QElapsedTimer clock;
    clock.start();
    while (!Done() && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return Done();
}

// Every text the user was shown since From, with its caption, details and the scripted kind.
QStringList ShownTexts(const TScriptedUIService& Ui, qsizetype From = 0) {
    QStringList texts;
    for (qsizetype i = From; i < Ui.Shown.size(); ++i)
        texts << Ui.Shown[i].Caption + u" | "_qs + Ui.Shown[i].Text + u" | "_qs + Ui.Shown[i].Details;
    return texts;
}

// The texts that hold a Latin word other than the user's name: the server's or the wire's own
// words where the program speaks Chinese.
QStringList ForeignTexts(const TScriptedUIService& Ui, qsizetype From) {
    static const QRegularExpression latin(u"[A-Za-z]{2,}"_qs);
    QStringList foreign;
    for (const QString& text : ShownTexts(Ui, From)) {
        QString words = text;
        words.remove(u"Administrator"_qs);
        if (words.contains(latin)) foreign << text;
    }
    return foreign;
}

// The status bar of the window, for the pictures.
void SnapStatus(TRoad& Road, const char* Name) {
    Road.Snap(Road.Window->statusBar(), Name);
}

// Another user's program, at another desk, logs in to the book at Address and sets the
// Administrator's password to "s3cret".
void ResetPasswordElsewhere(TScriptedUIService& Ui, TRoad& Road, const QString& Address) {
    AnswerLogin(Ui, Road, QString(), "other-login");
    QString reason;
    const Ref<IUncDriver> driver = GetProgram()->Get_UncDriver();
    Ref<IAccountBookInfoElement> info = driver->OpenUNC(Address, nullptr, reason);
    ASSERT_TRUE(info) << reason.toStdString();
    Ref<ISqlAccountBookElement> other;
    Ref<IAccountElement> otherUser;
    QString otherName;
    driver->Login(info, other, otherUser, otherName);
    ASSERT_TRUE(otherUser);
    int reset = 0;
    ASSERT_EQ(other->Get_SqlDataConn()->ExecuteEffectSql(
                  Format(u"update Audit set MD5PassWrd='%s' where UserName='Administrator';", {MD5Str(u"s3cret"_qs)}),
                  reset),
              S_OK);
    ASSERT_EQ(reset, 1);
}

} // namespace

TEST(TRefusedSession, AResetPasswordIsSaidInChineseNamesTheWayBackAndALoginClearsIt) {
    QTemporaryDir books;
    ASSERT_TRUE(CreateAccountBook(books.filePath(u"账套.wdb"_qs)));
    TBookdProcess server(QStringLiteral(ZEZER_BOOKD), books.path());
    ASSERT_GT(server.Port, 0);
    const QString address = u"JLD:127.0.0.1,%1|账套"_qs.arg(server.Port);

    TRoad road(u"RefusedSession"_qs);
    TScriptedUIService ui;
    road.Start(ui, address);
    ASSERT_TRUE(road.Window->ActiveBook());
    TFmMain& window = *road.Window;
    const Ref<ISqlDataConn> conn = window.ActiveBook()->Get_SqlDataConn();
    const Ref<ISqlMaker> maker = conn->Get_SqlMaker();
    for (const QString& name : {u"东风配件"_qs, u"长城配件"_qs, u"三环配件"_qs})
        ASSERT_EQ(conn->ExecuteBatchSql(Format(u"insert into EProvider(IID,PathIID,Status,SerialCode,ProviderName) "
                                               u"values (%s,%s,0,'%s','%s');",
                                               {maker->GUIDToSql(CreateRandomGUID()), maker->GUIDToSql(KvProviderTypeIID),
                                                name.left(2), name})),
                  S_OK);

    // The list of providers, its first row clicked: both texts say where the user stands.
    road.ClickTab(u"导航"_qs);
    road.OpenList(u"供货商"_qs, u"组织机构"_qs);
    TCellView* list = road.ShownList();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->GetRowCount(), 3);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    EXPECT_EQ(window.StatusPanel(0)->text(), u"第1条/共3条"_qs);
    EXPECT_EQ(window.StatusPanel(2)->text(), u"共 3 条"_qs);

    // Three more imported from a workbook: the list's count in both texts.
    const QString workbook = books.filePath(u"供货商.csv"_qs);
    {
        QFile file(workbook);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text));
        QTextStream out(&file);
        out << u"编号,供货商名称\n华东,华东配件\n华南,华南配件\n华北,华北配件\n"_qs;
    }
    ui.AnswerDialog([&](QDialog& d) {
        ShowActive(&d);
        const auto next = [&d] { QTest::mouseClick(d.findChild<QPushButton*>(u"BtNext"_qs), Qt::LeftButton); };
        next();
        TypeInto(d.findChild<QLineEdit*>(u"EFileName"_qs), workbook);
        next();
        next();
        next();
        EXPECT_EQ(d.findChild<QTableView*>(u"PreGrid"_qs)->model()->rowCount(), 3);
        next(); // "完成"
    });
    road.RunListMenu(u"批量数据导入...(&I)"_qs);
    ASSERT_EQ(road.ShownList(), list);
    EXPECT_EQ(list->GetRowCount(), 6);
    EXPECT_EQ(window.StatusPanel(2)->text(), u"共 6 条"_qs);
    EXPECT_EQ(window.StatusPanel(0)->text(), list->StatusText());
    EXPECT_EQ(window.StatusPanel(0)->text(), u"第1条/共6条"_qs) << "not the count before the import";
    SnapStatus(road, "imported");
    ASSERT_EQ(ui.Unused(), 0);

    // The provider shown on its page.
    road.OpenListRow(u"长城配件"_qs);
    ASSERT_EQ(road.ShownCaption(), u"长城配件"_qs);

    // Another user's program, at another desk, resets the password of the window's user.
    ResetPasswordElsewhere(ui, road, address);
    if (testing::Test::HasFatalFailure()) return;

    // The next click, "上下文命令" > "编辑(&E)": the server knows the session no more, and refuses
    // the stored password. The user reads Chinese only, and the login asks for the new
    // password; three wrong ones.
    const qsizetype before = ui.Shown.size();
    for (int i = 0; i < 3; ++i) AnswerLogin(ui, road, u"wrong"_qs, "refused-login");
    road.RunContextCommand(u"编辑(&E)"_qs);
    ASSERT_TRUE(WaitFor([&] { return ui.Unused() == 0; })) << ShownTexts(ui, before).join(u"\n"_qs).toStdString();
    const auto refusals = ui.ShownOf(TUIKind::Warning);
    ASSERT_EQ(refusals.size(), 4) << ShownTexts(ui, before).join(u"\n"_qs).toStdString();
    EXPECT_TRUE(refusals[0].Text.startsWith(u"服务器拒绝了用户Administrator: 该用户已被禁用、删除或密码已更改"_qs))
        << refusals[0].Text.toStdString();
    for (int i = 1; i < 3; ++i) EXPECT_EQ(refusals[i].Text, u"无效的用户名密码"_qs);
    EXPECT_TRUE(refusals[3].Text.startsWith(u"无效的用户名密码"_qs) && refusals[3].Text.contains(u"注销重新登陆"_qs))
        << "the last try names the way back: " << refusals[3].Text.toStdString();
    EXPECT_EQ(ForeignTexts(ui, before), QStringList());
    EXPECT_EQ(window.StatusPanel(1)->text(), u"登录已失效"_qs);
    EXPECT_EQ(window.StatusIcon(1), 3);
    SnapStatus(road, "refused");

    // Clicks after the tries say the session was refused and where the login is, never that
    // the network failed; the refusal stays shown.
    const qsizetype afterTries = ui.Shown.size();
    road.ClickButton(u"后退"_qs);
    ASSERT_EQ(road.ShownList(), list);
    road.ClickButton(u"刷新"_qs);
    QTest::mouseDClick(window.StatusPanel(1), Qt::LeftButton);
    const QStringList said = ShownTexts(ui, afterTries);
    ASSERT_EQ(said.size(), 2) << said.join(u"\n"_qs).toStdString();
    for (const QString& text : said) {
        EXPECT_TRUE(text.contains(u"注销重新登陆"_qs)) << text.toStdString();
        EXPECT_FALSE(text.contains(u"网络连接错误"_qs)) << text.toStdString();
    }
    EXPECT_EQ(ForeignTexts(ui, afterTries), QStringList());
    EXPECT_EQ(window.StatusPanel(1)->text(), u"登录已失效"_qs);

    // "注销重新登陆" with the new password: the window works and shows the user again.
    AnswerLogin(ui, road, u"s3cret"_qs, "login-again");
    road.RunButtonMenu(u"文件(&F)"_qs, u"注销重新登陆"_qs);
    ShowActive(road.Window.get());
    ASSERT_TRUE(window.ActiveBook());
    EXPECT_EQ(window.StatusPanel(1)->text(), u"Administrator"_qs);
    EXPECT_EQ(window.StatusIcon(1), 0);
    EXPECT_TRUE(window.StatusPanel(1)->toolTip().isEmpty());
    road.ClickTab(u"导航"_qs);
    road.OpenList(u"供货商"_qs, u"组织机构"_qs);
    ASSERT_TRUE(road.ShownList());
    EXPECT_EQ(road.ShownList()->GetRowCount(), 6);
    EXPECT_EQ(window.StatusPanel(2)->text(), u"共 6 条"_qs);
    SnapStatus(road, "logged-in-again");

    // Logged out: the list's texts go with the book.
    road.RunButtonMenu(u"文件(&F)"_qs, u"断开帐套连接(&C)"_qs);
    EXPECT_FALSE(window.ActiveBook());
    EXPECT_EQ(window.StatusPanel(1)->text(), u"未登录"_qs);
    EXPECT_EQ(window.StatusIcon(1), 2);
    for (int panel : {0, 2, 4}) EXPECT_EQ(window.StatusPanel(panel)->text(), QString()) << panel;
    SnapStatus(road, "logged-out");
    EXPECT_EQ(ui.Unused(), 0);
}

// The refusal's own login, answered with the new password at once: the window shows the user
// again and no refusal, and the book answers.
TEST(TRefusedSession, ARetryThatSucceedsInTheRefusalsOwnLoginClearsTheRefusal) {
    QTemporaryDir books;
    ASSERT_TRUE(CreateAccountBook(books.filePath(u"账套.wdb"_qs)));
    TBookdProcess server(QStringLiteral(ZEZER_BOOKD), books.path());
    ASSERT_GT(server.Port, 0);
    const QString address = u"JLD:127.0.0.1,%1|账套"_qs.arg(server.Port);

    TRoad road(u"RefusedRetry"_qs);
    TScriptedUIService ui;
    road.Start(ui, address);
    ASSERT_TRUE(road.Window->ActiveBook());
    TFmMain& window = *road.Window;
    road.ClickTab(u"导航"_qs);
    road.OpenList(u"供货商"_qs, u"组织机构"_qs);
    ASSERT_TRUE(road.ShownList());

    ResetPasswordElsewhere(ui, road, address);
    if (testing::Test::HasFatalFailure()) return;

    // The next click meets the refusal; its login takes the new password.
    const qsizetype before = ui.Shown.size();
    AnswerLogin(ui, road, u"s3cret"_qs, "retry-login");
    road.ClickButton(u"刷新"_qs);
    ASSERT_TRUE(WaitFor([&] { return ui.Unused() == 0; })) << ShownTexts(ui, before).join(u"\n"_qs).toStdString();
    EXPECT_TRUE(WaitFor([&] { return window.StatusPanel(1)->text() == u"Administrator"_qs; }))
        << window.StatusPanel(1)->text().toStdString();
    EXPECT_EQ(window.StatusIcon(1), 0);
    EXPECT_TRUE(window.StatusPanel(1)->toolTip().isEmpty());
    const auto warnings = ui.ShownOf(TUIKind::Warning);
    ASSERT_EQ(warnings.size(), 1) << ShownTexts(ui, before).join(u"\n"_qs).toStdString();
    EXPECT_TRUE(warnings[0].Text.startsWith(u"服务器拒绝了用户Administrator"_qs)) << warnings[0].Text.toStdString();
    SnapStatus(road, "retried");
    Variant users;
    EXPECT_EQ(window.ActiveBook()->Get_SqlDataConn()->ExecuteValueSql(u"select count(*) from Audit"_qs, users), S_OK);
    EXPECT_EQ(ui.Unused(), 0);
}
