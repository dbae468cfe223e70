// The main window and the hosted book's download on a book whose server stalls (stopped with a
// signal, as a hung machine stops answering): the progress window shows the wait, its "中止"
// clicked through the window system ends the read with a message naming the server, nothing
// is left half made, and the book works again once the server goes on; a close of the window
// meanwhile is refused in front of the wait, whose stop still answers; the idle jobs' calls,
// which nobody asked for, show no wait.
#include "accountbook/DataConn.Dbx.h"
#include "accountbook/tests/TestConn.h"
#include "accountbook/velm.WizContext.DownLocal.h"
#include "bookserver/tests/StalledServer.h"
#include "core/Velm.Wizard.Fm.h"
#include "core/tests/TestModal.h"
#include "workspace/Kv.AccountBook.h"
#include "workspace/tests/TestRoad.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPainter>
#include <QTextBrowser>

#include <optional>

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

// Runs an event loop one level below the running dialog's until Done answers true or TimeoutMs
// pass: what comes meanwhile (a timer's tick, a click) runs as a command of its own, as under
// the dialog's own loop. Answers Done.
bool LoopUntil(const std::function<bool()>& Done, int TimeoutMs) {
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (Done()) loop.quit();
    });
    look.start(20);
    QTimer::singleShot(TimeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return Done();
}

// Runs Step from such a loop: a command of its own, as the user's click on a dialog is.
void AsCommand(const std::function<void()>& Step) {
    bool done = false;
    QTimer::singleShot(0, [&] {
        Step();
        done = true;
    });
    LoopUntil([&] { return done; }, 600000);
}

// The waits of a call's answer and of a new link end after 3 s while it lives.
struct TShortWaits {
    int Silence = TDbxTimeouts::SilenceMs.exchange(3000);
    int Connect = TDbxTimeouts::ConnectMs.exchange(3000);
    ~TShortWaits() {
        TDbxTimeouts::SilenceMs = Silence;
        TDbxTimeouts::ConnectMs = Connect;
    }
};

// A new book served by zezer-bookd, the program's window on it and the guard that stalls the
// server (it goes on before the window closes, however the test ends).
struct TServedRoad {
    QTemporaryDir Books;
    bool Created = CreateAccountBook(Books.filePath(u"账套.wdb"_qs)) != nullptr;
    TBookdProcess Server{QStringLiteral(ZEZER_BOOKD), Books.path()};
    QString Address = u"127.0.0.1,%1"_qs.arg(Server.Port);
    TRoad Road{u"StalledServer"_qs};
    TStallGuard Stall{Server.Server};

    // Set by StartToSave, given back first as the road ends.
    std::optional<TShortWaits> Waits;

    bool Serving() const { return Created && Server.Port > 0; }
    // The administrator logs in to the book through the window, answered by Ui.
    void Start(TScriptedUIService& Ui) { Road.Start(Ui, u"JLD:%1|账套"_qs.arg(Address)); }
    // For a save the stalled server leaves unanswered: the write's wait ends soon, and its answer
    // is given up for lost; so does a new link's. The administrator logs in and the store rooms,
    // wares and provider are added; the book's connection, null when no book opened.
    Ref<ISqlDataConn> StartToSave(TScriptedUIService& Ui) {
        Waits.emplace();
        Start(Ui);
        if (!Road.Window->ActiveBook()) {
            ADD_FAILURE() << "no book opened";
            return {};
        }
        AddRoomsWaresAndProvider(Road);
        return Road.Window->ActiveBook()->Get_SqlDataConn();
    }
};

} // namespace

// A click in the navigator makes several reads (the element's rows, its views, its settings);
// one stop ends the click whole, with one box naming the server, however many reads it had left.
// The page shows the clicked element, saying that it could not be read (neither the page before
// nor an empty list), and the next click reads it again.
TEST(TStalledServer, OneStopEndsANavigatorClickWithOneBoxAndTheNextClickOpensTheListOnceTheServerGoesOn) {
    TScriptedUIService ui;
    TServedRoad served;
    ASSERT_TRUE(served.Serving());
    TRoad& road = served.Road;
    TStallGuard& stall = served.Stall;
    const QString& address = served.Address;
    served.Start(ui);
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
    const QString notRead = u"该处内容未能读取"_qs;

    // The text of the HTML page the window shows; null when it shows another page.
    const auto shownHtml = [&]() -> std::optional<QString> {
        QWidget* page = window.ViewStack()->currentWidget();
        auto* browser = page ? page->findChild<QTextBrowser*>() : nullptr;
        if (!browser || !browser->isVisible()) return std::nullopt;
        return browser->toPlainText().trimmed();
    };
    // What the page shows: the list's cells, read, or the text of its HTML page.
    const auto pageShows = [&](const QString& text) {
        if (TCellView* list = road.ShownList(); list && list->isVisible())
            return !list->LastReadFailed() && (text.isEmpty() || road.ListShows(text));
        const std::optional<QString> html = shownHtml();
        return html && html->contains(text) && *html != notRead;
    };
    // The page says that the node's element could not be read: its list, with no row and marked,
    // which paints the text and says it in the status bar, or its HTML page with the text alone.
    const auto pageNotRead = [&](const QString& node) {
        if (TCellView* list = road.ShownList(); list && list->isVisible())
            return list->GetCellset() && list->GetCellset()->Caption() == node && list->LastReadFailed() &&
                   list->GetRowCount() == 0 && list->RowsSummary() == notRead + u"|共 0 条"_qs;
        return shownHtml() == notRead;
    };
    struct TCase {
        QString Node, Parent, Shows; // Shows: a text the page shows once it opens (empty: its list shows)
    };
    for (const TCase& c : {TCase{u"供货商"_qs, u"组织机构"_qs, u"东风配件"_qs},
                           TCase{u"客户"_qs, u"组织机构"_qs, {}},
                           TCase{u"配件出库单"_qs, u"销售管理"_qs, u"配件出库单"_qs}}) {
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
        // The window shows the clicked element, saying it could not be read.
        EXPECT_EQ(road.ShownCaption(), c.Node);
        EXPECT_TRUE(pageNotRead(c.Node)) << "the page before, an empty page or one read";
        window.grab().save(road.Shots.filePath(u"not-read-%1.png"_qs.arg(c.Node)));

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

// The server stalls while the clerk types an order. When he pauses, the idle jobs run, and the
// login's keep-alive falls due. Nobody asked for its call: no wait shows, no box, and his typing
// goes on. The next command he starts, the order's "单据编号>>", meets the wait, whose stop ends
// it with one box; once the server goes on the book answers on the same link.
TEST(TStalledServer, TheKeepAliveOfAStalledServerShowsNothingAndTheNextCommandMeetsTheWait) {
    TModalUIService ui;
    TServedRoad served;
    ASSERT_TRUE(served.Serving());
    TRoad& road = served.Road;
    TStallGuard& stall = served.Stall;
    const QString& address = served.Address;
    served.Start(ui);
    ASSERT_TRUE(road.Window->ActiveBook());
    const Ref<ISqlDataConn> conn = road.Window->ActiveBook()->Get_SqlDataConn();
    auto* link = dynamic_cast<TDbxConn*>(conn.get());
    ASSERT_TRUE(link);

    // Every wait that shows is looked at and stopped, as the clerk would.
    int waitsShown = 0;
    auto user = std::make_unique<TUserStopsWaits>([&](TFmProgress& progress) {
        ++waitsShown;
        progress.grab().save(road.Shots.filePath(u"idle-wait.png"_qs));
    });
    TTicksAhead ticks;
    const QString typed = u"urgent, 2 sets"_qs;
    ui.AnswerModally([&](QDialog& d) {
        auto* f = FrameIn<TFrmOrder>(d);
        ASSERT_TRUE(f);
        ASSERT_TRUE(QTest::qWaitForWindowActive(d.windowHandle()));
        const auto type = [&](const QString& text) {
            AsCommand([&] {
                ClickThroughWindow(*f->EComments);
                for (const QChar c : text) QTest::keyClick(d.windowHandle(), c.toLatin1());
            });
        };
        type(typed.left(7));
        stall.Stall();
        // The clerk pauses and the idle jobs run on their timer; a minute goes by at once,
        // so the keep-alive falls due and calls the stalled server.
        const uint32_t due = GetTickCount() + 60001;
        ticks.Ahead = 60001;
        EXPECT_TRUE(LoopUntil([&] { return int32_t(link->Link().LastTouchTick - due) >= 0; }, 60000))
            << "the keep-alive called the server";
        type(typed.mid(7));
        LoopUntil([] { return false; }, 3 * TDbxTimeouts::WaitShownMs);
        EXPECT_EQ(f->EComments->toPlainText(), typed);
        EXPECT_EQ(waitsShown, 0) << "no wait of the idle jobs";
        EXPECT_TRUE(ui.ShownOf(TUIKind::Error).isEmpty()) << ui.ShownOf(TUIKind::Error).value(0).Text.toStdString();
        road.Snap(&d, "typed-while-stalled");

        // The next command the clerk starts meets the wait; one stop, one box.
        AsCommand([&] { ClickThroughWindow(*f->Lsn); });
        EXPECT_TRUE(LoopUntil([&] { return user->Stopped > 0 && !ShownProgress(); }, 60000));
        EXPECT_EQ(waitsShown, 1);
        EXPECT_EQ(user->Stopped, 1);
        const auto errors = ui.ShownOf(TUIKind::Error);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors[0].Text, u"帐套服务器 %1 没有应答，读取已中止。"_qs.arg(address));

        // The server goes on: the same command gives the order its number.
        user.reset();
        stall.Go();
        f->ESN->clear();
        AsCommand([&] { ClickThroughWindow(*f->Lsn); });
        EXPECT_TRUE(LoopUntil([&] { return !f->ESN->text().isEmpty(); }, 60000));
    });
    road.MakeVoucher(u"配件订购单"_qs);
    EXPECT_EQ(ui.ShownOf(TUIKind::Error).size(), 1);
    EXPECT_TRUE(conn->ConnectOK());
    EXPECT_FALSE(conn->Get_ConnErrored());
}

// The scripted service, but from Shows on its warnings show as the program shows them: windows
// that the user clicks (the refusal to close the main window).
class TShownWarnings : public TScriptedUIService {
public:
    bool Shows = false;

    bool ShowMessageBox(TUIKind kind, const QString& caption, const QString& text, const QString& details) override {
        if (!Shows || kind != TUIKind::Warning) return TScriptedUIService::ShowMessageBox(kind, caption, text, details);
        Shown.append({kind, caption, text, details});
        return FQt.ShowMessageBox(kind, caption, text, details);
    }
    void Notice(TUIKind kind, const QString& caption, const QString& text) override {
        if (!Shows || kind != TUIKind::Warning) return TScriptedUIService::Notice(kind, caption, text);
        Shown.append({kind, caption, text, QString()});
        FQt.Notice(kind, caption, text);
    }

private:
    TQtUIService FQt;
};

// The user closes the main window while a list's read waits for the stalled server. The close
// is refused in a box that stands in front of the wait, its child, and the wait's "中止" clicked
// while the box is open ends the read as a stop does; the window stays, on its book, and the box
// goes at its OK. The user works at 20 ms looks, from whichever event loop runs (the wait's, a
// box's).
TEST(TStalledServer, ClosingTheWindowWhileAListWaitsIsRefusedInFrontOfTheWaitWhoseStopStillAnswers) {
    TShownWarnings ui;
    TServedRoad served;
    ASSERT_TRUE(served.Serving());
    TRoad& road = served.Road;
    served.Start(ui);
    ASSERT_TRUE(road.Window->ActiveBook());
    TFmMain& window = *road.Window;
    road.ClickTab(u"导航"_qs);
    road.ClickNavigator(road.NavigatorNode(u"销售管理"_qs));
    road.NavigatorNode(u"客户"_qs, u"组织机构"_qs)->parent()->setExpanded(true);
    ui.Shows = true;
    const QString refusalText = u"正在执行任务，请先停止后再关闭。"_qs;
    const auto refusal = [&]() -> QMessageBox* {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible() && box->text() == refusalText)
                return box;
        return nullptr;
    };

    enum class TStep { Wait, Activate, Close, Stop, Ok, Done } step = TStep::Wait;
    QPointer<TFmProgress> wait;
    QPointer<QWidget> owner; // the refusal's window
    bool ownedWhileWaiting = false, answeredWhileOpen = false;
    QElapsedTimer stopClock;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        switch (step) {
        case TStep::Wait:
            // The wait shows; the user presses the main window's close button, which the window
            // system activates first.
            wait = ShownProgress();
            if (!wait || wait->LTaskName->text().isEmpty()) return;
            window.windowHandle()->requestActivate();
            step = TStep::Activate;
            return;
        case TStep::Activate:
            if (QApplication::activeWindow() != &window) return;
            QCoreApplication::postEvent(window.windowHandle(), new QCloseEvent);
            step = TStep::Close;
            return;
        case TStep::Close: {
            QMessageBox* box = refusal();
            if (!box) return;
            owner = box->parentWidget();
            ownedWhileWaiting = wait && wait->isVisible();
            QImage shot = window.grab().toImage();
            QPainter painter(&shot);
            for (QWidget* shown : {static_cast<QWidget*>(wait.data()), static_cast<QWidget*>(box)})
                painter.drawPixmap(shown->frameGeometry().topLeft() - window.frameGeometry().topLeft(), shown->grab());
            painter.end();
            shot.save(road.Shots.filePath(u"refusal-over-wait.png"_qs));
            // "中止" while the refusal is open.
            ClickThroughWindow(*wait->Estop);
            stopClock.start();
            step = TStep::Stop;
            return;
        }
        case TStep::Stop:
            // The stop answers once the wait is gone; one that does not answer has the minute that
            // the slowest stop is given.
            if (ShownProgress() && stopClock.elapsed() < 60000) return;
            answeredWhileOpen = !ShownProgress() && refusal();
            step = TStep::Ok;
            if (QMessageBox* box = refusal()) ClickThroughWindow(*box->button(QMessageBox::Ok));
            return;
        case TStep::Ok:
            // A wait the stop left (the box kept it from the click) is stopped now.
            if (TFmProgress* left = ShownProgress(); left && !left->GetStoped()) ClickThroughWindow(*left->Estop);
            if (ShownProgress() || refusal()) return;
            step = TStep::Done;
            return;
        case TStep::Done:
            return;
        }
    });
    look.start(20);
    served.Stall.Stall();
    road.ClickNavigator(road.NavigatorNode(u"客户"_qs, u"组织机构"_qs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return step == TStep::Done; }, 180000));
    look.stop();

    ASSERT_TRUE(wait);
    EXPECT_TRUE(ownedWhileWaiting);
    EXPECT_EQ(owner, wait.data()) << "the refusal stands in front of the wait, its child";
    EXPECT_TRUE(answeredWhileOpen) << "the wait's stop answers while the refusal is open";
    const QStringList said = ShownTexts(ui);
    const auto errors = ui.ShownOf(TUIKind::Error);
    ASSERT_EQ(errors.size(), 1) << said.join(u"\n"_qs).toStdString();
    EXPECT_EQ(errors[0].Text, u"帐套服务器 %1 没有应答，读取已中止。"_qs.arg(served.Address));
    ASSERT_EQ(ui.ShownOf(TUIKind::Warning).size(), 1) << said.join(u"\n"_qs).toStdString();
    EXPECT_EQ(ui.ShownOf(TUIKind::Warning)[0].Text, refusalText);
    EXPECT_TRUE(window.isVisible()) << "the close was refused";
    EXPECT_TRUE(window.isEnabled());
    EXPECT_TRUE(window.ActiveBook());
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

// Every line of a voucher's grid as the picture shows it: each cell drawn on its light fill (none
// left black) and, where the line holds a value, with its text; a failure names the line and
// column.
// The texts the grid keeps for its lines, one line of cells each.
QStringList LineTexts(TAdvDrawGrid& Grid, int Lines) {
    QStringList texts;
    for (int row = 1; row <= Lines; ++row) {
        QStringList cells;
        for (int col = 1; col < Grid.ColCount(); ++col) cells << Grid.KeptText(col, row);
        texts << cells.join(u" | "_qs);
    }
    return texts;
}

void ExpectLinesDrawn(TAdvDrawGrid& Grid, int Lines) {
    const QImage image = Grid.grab().toImage();
    const Ref<IRowSet> rows = Grid.RowSet();
    ASSERT_TRUE(rows);
    for (int row = 1; row <= Lines; ++row)
        for (int col = 1; col < Grid.ColCount(); ++col) {
            SCOPED_TRACE(testing::Message() << "line " << row << ", column " << col);
            const QRect cell =
                QRect(Grid.ClientToWidget(Grid.CellRect(col, row).topLeft()), Grid.CellRect(col, row).size())
                    .adjusted(2, 2, -2, -2);
            int light = 0, ink = 0;
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                for (int x = cell.left(); x <= cell.right(); ++x) {
                    const int gray = qGray(image.pixel(x, y));
                    light += gray > 200;
                    ink += gray < 160;
                }
            EXPECT_GT(light, cell.width() * cell.height() / 2) << "drawn on its fill, not left black";
            EXPECT_NE(Grid.KeptText(col, row), TAdvDrawGrid::NotReadText) << "its value was read before";
            if (!rows->Get_CellValue(col - 1, row - 1).ToString().isEmpty()) {
                EXPECT_GT(ink, 0) << "its text shows";
            }
        }
}

// An order saved while the server stalls: the write's answer does not come, and the read that
// was to tell whether the book holds it fails; the clerk is told that this is not known and is
// back in the dialog with his line. The server goes on and stalls again at his next "确定", and he
// stops the wait of that read. Once the server goes on, his next "确定" in the same dialog reads
// whether the order is stored and shows it or stores it: one order, no more boxes.
TEST(TStalledServer, AnOrderWhoseCheckAfterAnUnansweredWriteIsStoppedIsStoredOnceAtTheNextOk) {
    TModalUIService ui;
    TServedRoad served;
    ASSERT_TRUE(served.Serving());
    TRoad& road = served.Road;
    TStallGuard& stall = served.Stall;
    const QString& address = served.Address;
    const Ref<ISqlDataConn> conn = served.StartToSave(ui);
    ASSERT_TRUE(conn);

    std::unique_ptr<TUserStopsWaits> user;
    // The server goes on and the link is found again (the lost answer took it down).
    const auto goOn = [&] {
        stall.Go();
        dynamic_cast<TDbxConn&>(*conn).SetReconnectInterval(100);
        EXPECT_TRUE(LoopUntil([&] { return conn->ConnectOK(); }, 60000)) << "the link is found again";
    };
    // "确定" in the dialog shown again, with the clerk's line kept.
    const auto okAgain = [&](QDialog& d, const char* Shot) {
        ShowActive(&d);
        auto* f = FrameIn<TFrmOrder>(d);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->WareSet->GetWareLineCnt(), 1) << "back in the dialog with his line";
        road.Snap(&d, Shot);
        SaveOnce(d);
    };
    // Third: the server goes on; the same dialog's "确定".
    const auto third = [&](QDialog& d) {
        user.reset();
        goOn();
        okAgain(d, "order-third");
    };
    // Second: the server goes on, and stalls again as the clerk presses "确定"; he stops the wait
    // of the read that asks whether the order is stored.
    const auto second = [&](QDialog& d) {
        goOn();
        ui.AnswerModally(third);
        QObject::connect(&d, &QDialog::accepted, &d, [&] {
            stall.Stall();
            user = std::make_unique<TUserStopsWaits>();
        });
        okAgain(d, "order-again");
    };
    ui.AnswerModally([&](QDialog& d) {
        ShowActive(&d);
        auto* f = FrameIn<TFrmOrder>(d);
        ASSERT_TRUE(f);
        ChooseInSelection(ui);
        QTest::mouseClick(f->LProviderElement, Qt::LeftButton);
        ShowActive(&d);
        EnterLine(ui, d, *f, 1, u"BRK"_qs, 0, u"6"_qs);
        ui.AnswerModally(second);
        // The dialog's checks passed: the server stalls before the write goes out.
        QObject::connect(&d, &QDialog::accepted, &d, [&] { stall.Stall(); });
        SaveOnce(d);
    });
    road.MakeVoucher(u"配件订购单"_qs);
    EXPECT_EQ(ui.Unused(), 0);
    const QString said = ShownTexts(ui).join(u"\n"_qs);
    const auto orderDialogs = std::count_if(ui.Shown.begin(), ui.Shown.end(), [](const auto& shown) {
        return shown.Kind == TUIKind::Dialog && shown.Caption == u"配件订购单"_qs;
    });
    EXPECT_EQ(orderDialogs, 3) << said.toStdString();
    // Each "确定" whose check could not be read says that the outcome is not known, the stop
    // names the server; the last "确定" says no more than that the order was stored before.
    const QString unknown = u"保存时没有收到帐套服务器的应答,重新读取也没有成功,不能确定单据是否已经保存。"_qs;
    const auto errors = ui.ShownOf(TUIKind::Error);
    ASSERT_EQ(errors.size(), 3) << said.toStdString();
    EXPECT_TRUE(errors[0].Text.contains(unknown)) << said.toStdString();
    EXPECT_EQ(errors[1].Text, u"帐套服务器 %1 没有应答，读取已中止。"_qs.arg(address));
    EXPECT_TRUE(errors[2].Text.contains(unknown)) << said.toStdString();
    EXPECT_EQ(road.Count(u"select count(*) from V_Order;"_qs), 1) << "stored once";
}

// A purchase and a sale of several lines saved while the server stalls: the write's answer does
// not come, and the read again on a new link gives up too. The clerk is told that whether it is
// stored is not known and is back in the dialog, which shows its header as before (the partner
// and the store room) and draws every line whole (each price and total shown, nothing black)
// although the book cannot be read meanwhile: painting asks it nothing. Once the server goes
// on, OK stores the voucher once.
TEST(TStalledServer, AVoucherBackAfterAnUnansweredSaveShowsItsHeaderAndDrawsEveryLineWhole) {
    const struct {
        const char* Name;
        QString Button, Table;
    } cases[] = {{"a purchase", u"配件入库单"_qs, u"V_InStoreRoom"_qs},
                 {"a sale", u"配件出库单"_qs, u"V_OutStoreRoom"_qs}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TModalUIService ui;
        TServedRoad served;
        ASSERT_TRUE(served.Serving());
        TRoad& road = served.Road;
        TStallGuard& stall = served.Stall;
        const Ref<ISqlDataConn> conn = served.StartToSave(ui);
        ASSERT_TRUE(conn);
        ASSERT_EQ(conn->ExecuteBatchSql(Format(u"insert into ECust(IID,PathIID,Status,SerialCode,CustName) values "
                                               u"('{5A0C1E11-0000-4000-8000-000000000201}',%s,0,'C01','张记修理厂');",
                                               {G(KvCustTypeIID)})),
                  S_OK);
        for (int i = 3; i <= 6; ++i)
            ASSERT_EQ(
                conn->ExecuteBatchSql(
                    u"insert into EWare(IID,PathIID,Status,SerialCode,WareName,InPrice,OutPrice,unitName) values "
                    u"('{5A0C1E11-0000-4000-8000-00000000010%1}','{406664D3-0A68-4747-8341-D719F84F29E9}',0,"
                    u"'BRK-1%1','刹车件%1',%2,%3,'件');"_qs.arg(i)
                        .arg(10 * i)
                        .arg(15 * i)),
                S_OK);
        const int lines = 6;
        QStringList before; // the lines' texts as the dialog showed them before the save
        QString organ;
        ui.AnswerModally([&](QDialog& d) {
            ShowActive(&d);
            auto* f = FrameIn<TFrmStockVoucher>(d);
            ASSERT_TRUE(f);
            ChooseInSelection(ui);
            QTest::mouseClick(f->bSelectOrgan, Qt::LeftButton);
            ShowActive(&d);
            ChooseRoom(f->EStoreRoomElement, u"二号库"_qs);
            for (int i = 0; i < lines; ++i)
                EnterLine(ui, d, *f, i + 1, u"BRK"_qs, i, QString::number(i + 2));
            ASSERT_EQ(f->WareSet->GetWareLineCnt(), lines);
            ExpectLinesDrawn(*f->DrawGrid1, lines);
            before = LineTexts(*f->DrawGrid1, lines);
            organ = f->EOrganElement->text();
            ASSERT_FALSE(organ.isEmpty());
            road.Snap(&d, "voucher-before");
            ui.AnswerModally([&](QDialog& again) {
                ShowActive(&again);
                auto* back = FrameIn<TFrmStockVoucher>(again);
                ASSERT_TRUE(back);
                EXPECT_FALSE(conn->ConnectOK()) << "the book cannot be read while the dialog shows again";
                EXPECT_EQ(back->WareSet->GetWareLineCnt(), lines) << "back in the dialog with his lines";
                road.Snap(&again, "voucher-again");
                EXPECT_EQ(back->EOrganElement->text(), organ) << "the partner shows as before";
                EXPECT_EQ(back->EStoreRoomElement->currentText(), u"二号库"_qs) << "the store room as before";
                ExpectLinesDrawn(*back->DrawGrid1, lines);
                EXPECT_EQ(LineTexts(*back->DrawGrid1, lines), before) << "the lines show as before the save";
                stall.Go();
                dynamic_cast<TDbxConn&>(*conn).SetReconnectInterval(100);
                EXPECT_TRUE(QTest::qWaitFor([&] { return conn->ConnectOK(); }, 60000))
                    << "the link is found again";
                ui.AnswerQuestion(true);
                SaveOnce(again);
            });
            // The dialog's checks passed: the server stalls before the write goes out.
            QObject::connect(&d, &QDialog::accepted, &d, [&] { stall.Stall(); });
            ui.AnswerQuestion(true);
            SaveOnce(d);
        });
        road.MakeVoucher(c.Button);
        EXPECT_EQ(ui.Unused(), 0);
        const QString said = ShownTexts(ui).join(u"\n"_qs);
        const auto errors = ui.ShownOf(TUIKind::Error);
        ASSERT_EQ(errors.size(), 1) << said.toStdString();
        EXPECT_TRUE(errors[0].Text.contains(u"重新读取也没有成功,不能确定单据是否已经保存"_qs))
            << said.toStdString();
        EXPECT_EQ(road.Count(u"select count(*) from %1;"_qs.arg(c.Table)), 1) << "stored once";
        EXPECT_EQ(road.Count(u"select count(*) from %1 where StoreRoomIID='{5A0C1E11-0000-4000-8000-000000000002}';"_qs.arg(c.Table)), 1)
            << "with the store room chosen";
    }
}
