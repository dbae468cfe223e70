// The main window and the hosted book's download on a book whose server stalls (stopped with a
// signal, as a hung machine stops answering): the progress window shows the wait, its "中止"
// clicked through the window system ends the read with a message naming the server, nothing
// is left half made, and the book works again once the server goes on.
#include "accountbook/velm.WizContext.DownLocal.h"
#include "bookserver/tests/StalledServer.h"
#include "core/Velm.Wizard.Fm.h"
#include "workspace/Kv.AccountBook.h"
#include "workspace/tests/TestRoad.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QTextBrowser>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

QStringList ShownTexts(const TScriptedUIService& Ui) {
    QStringList texts;
    for (const auto& shown : Ui.Shown)
        texts << QString::number(int(shown.Kind)) + u" | "_qs + shown.Caption + u" | "_qs + shown.Text + u" | "_qs +
                     shown.Details;
    return texts;
}

} // namespace

// A click in the navigator makes several reads (the element's rows, its views, its settings);
// one stop ends the click whole, with one box naming the server, however many reads it had left.
TEST(TStalledServer, OneStopEndsANavigatorClickWithOneBoxAndTheNextClickOpensTheListOnceTheServerGoesOn) {
    QTemporaryDir books;
    ASSERT_TRUE(CreateAccountBook(books.filePath(u"账套.wdb"_qs)));
    TBookdProcess server(QStringLiteral(ZEZER_BOOKD), books.path());
    ASSERT_GT(server.Port, 0);
    const QString address = u"127.0.0.1,%1"_qs.arg(server.Port);
    TRoad road(u"StalledServer"_qs);
    TScriptedUIService ui;
    // Goes on before the window closes, however the test ends.
    TStallGuard stall(server.Server);
    road.Start(ui, u"JLD:%1|账套"_qs.arg(address));
    ASSERT_TRUE(road.Window->ActiveBook());
    TFmMain& window = *road.Window;
    const Ref<ISqlDataConn> conn = window.ActiveBook()->Get_SqlDataConn();
    const Ref<ISqlMaker> maker = conn->Get_SqlMaker();
    ASSERT_EQ(conn->ExecuteBatchSql(Format(u"insert into EProvider(IID,PathIID,Status,SerialCode,ProviderName) "
                                           u"values (%s,%s,0,'东风','东风配件');",
                                           {maker->GUIDToSql(CreateRandomGUID()), maker->GUIDToSql(KvProviderTypeIID)})),
              S_OK);
    road.ClickTab(u"导航"_qs);
    const QString stopped = u"帐套服务器 %1 没有应答，读取已中止。"_qs.arg(address);

    // What the page shows: the list's cells, or the text of its HTML page.
    const auto pageShows = [&](const QString& text) {
        if (road.ShownList()) return text.isEmpty() || road.ListShows(text);
        QWidget* page = window.ViewStack()->currentWidget();
        auto* browser = page ? page->findChild<QTextBrowser*>() : nullptr;
        return browser && browser->toPlainText().contains(text);
    };
    struct TCase {
        QString Node, Parent, Shows; // Shows: a row the list shows once it opens (empty: its list shows)
    };
    for (const TCase& c : {TCase{u"供货商"_qs, u"组织机构"_qs, u"东风配件"_qs},
                           TCase{u"客户"_qs, u"组织机构"_qs, {}}}) {
        SCOPED_TRACE(c.Node.toStdString());
        ui.Shown.clear();
        // Another page first, so that the click opens the element anew; the node's parent open.
        road.ClickNavigator(road.NavigatorNode(u"销售管理"_qs));
        road.NavigatorNode(c.Node, c.Parent)->parent()->setExpanded(true);

        // The server stalls; the user clicks the node and stops the wait that shows.
        stall.Stall();
        auto user = std::make_unique<TUserStopsWaits>([&](TFmProgress& progress) {
            EXPECT_FALSE(window.isEnabled()) << "the wait keeps the user's input from the window";
            QImage shot = window.grab().toImage();
            QPainter painter(&shot);
            painter.drawPixmap(progress.frameGeometry().topLeft() - window.frameGeometry().topLeft(), progress.grab());
            painter.end();
            shot.save(road.Shots.filePath(u"wait-over-window.png"_qs));
        });
        road.ClickNavigator(road.NavigatorNode(c.Node, c.Parent));
        // On a busy machine the click's reads may come after events still queued for the page
        // before: the outcome is awaited, not the click's return.
        EXPECT_TRUE(QTest::qWaitFor([&] { return user->Stopped > 0 && !ShownProgress(); }, 60000));
        EXPECT_EQ(user->Stopped, 1) << "one stop ends the click";
        // The user stops no more: on a busy machine the answer below may be slow to come.
        user.reset();
        EXPECT_EQ(ShownProgress(), nullptr);
        EXPECT_TRUE(window.isEnabled());
        const QStringList said = ShownTexts(ui);
        const auto errors = ui.ShownOf(TUIKind::Error);
        ASSERT_EQ(errors.size(), 1) << said.join(u"\n"_qs).toStdString() << "\nthe server's threads: " << stall.Threads();
        EXPECT_EQ(errors[0].Text, stopped);
        EXPECT_EQ(said.size(), 1) << said.join(u"\n"_qs).toStdString();

        // The server goes on: the same click again opens the element, on the same link, with no wait.
        stall.Go();
        road.ClickNavigator(road.NavigatorNode(c.Node, c.Parent));
        const Ref<IElement> shown = Supports<IElement>(window.Get_Route()->Current());
        EXPECT_EQ(shown ? shown->Caption() : QString(), c.Node);
        // The page fills as its events come.
        EXPECT_TRUE(QTest::qWaitFor([&] { return pageShows(c.Shows); }, 60000));
        EXPECT_EQ(ui.ShownOf(TUIKind::Error).size(), 1) << ShownTexts(ui).join(u"\n"_qs).toStdString();
        EXPECT_TRUE(conn->ConnectOK());
    }
}

TEST(TStalledServer, TheDownloadWizardsFinishShowsTheWaitAndItsStopLeavesNoFile) {
    TServedScope served;
    ASSERT_GT(served.Port, 0);
    const Ref<TKv13AccountBookElement> book = LogIn(served, served.UNC());
    ASSERT_TRUE(book);
    TStallGuard stall(served.Server);
    QTemporaryDir folder;
    const QString local = folder.filePath(u"下载.wdb"_qs);

    TScriptedUIService ui;
    ui.AnswerDialog([&](QDialog& dialog) {
        auto& w = dynamic_cast<TFmWizard&>(dialog);
        w.BtNext->click();
        w.findChild<QLineEdit*>(u"EDir"_qs)->setText(folder.path());
        w.findChild<QLineEdit*>(u"EAccountBookFileName"_qs)->setText(u"下载"_qs);
        w.BtNext->click();
        w.findChild<QCheckBox*>(u"ELoc"_qs)->setChecked(false);
        // "完成" with the server stalled.
        stall.Stall();
        w.BtNext->click();
    });
    bool stopShown = false;
    TUserStopsWaits user([&](TFmProgress& progress) {
        stopShown = progress.Estop->isVisible();
        progress.grab().save(ShotPath(u"StalledServer/download-wait.png"_qs));
    });
    // The menu's command, run as the window runs it.
    Guard([&] { book->DownloadToLocal(nullptr); });
    EXPECT_EQ(ui.Unused(), 0);
    EXPECT_EQ(user.Stopped, 1);
    EXPECT_TRUE(stopShown);
    // One box, the stop's, names the server; the stopped download says nothing more.
    const auto errors = ui.ShownOf(TUIKind::Error);
    ASSERT_EQ(errors.size(), 1) << ShownTexts(ui).join(u"\n"_qs).toStdString();
    EXPECT_EQ(errors[0].Text, u"帐套服务器 127.0.0.1,%1 没有应答，读取已中止。"_qs.arg(served.Port));
    EXPECT_EQ(ui.Shown.size(), 2) << ShownTexts(ui).join(u"\n"_qs).toStdString(); // the wizard and the box
    EXPECT_FALSE(QFileInfo::exists(local));
    EXPECT_FALSE(QFileInfo::exists(DownloadWorkFileName(local)));

    // The server goes on: the book downloads whole. The stopped download may hold the server's
    // turn a moment after it goes on; that refusal is no fault here.
    stall.Go();
    const Ref<IFileBackConn> files = Supports<IFileBackConn>(book->Get_SqlDataConn());
    ASSERT_TRUE(files);
    QElapsedTimer clock;
    clock.start();
    HRESULT result = E_FAIL;
    while ((result = DownloadBookToFile(files.get(), local, nullptr)) != S_OK && clock.elapsed() < 60000)
        QThread::msleep(200);
    EXPECT_EQ(result, S_OK);
    EXPECT_TRUE(QFileInfo::exists(local));
    EXPECT_EQ(user.Stopped, 1);
    book->Logout();
}
