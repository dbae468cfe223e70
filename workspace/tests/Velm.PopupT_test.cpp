// Desktop notices: placement and stacking on a fixed work area, pages and arrows, hits,
// the timers stepped by hand, links and actions, picture notices from a loopback server, the
// window's style, and the account book's reconnect notice shown for real.
#include "workspace/Velm.PopupT.h"

#include "accountbook/AccountBookSchema.h"
#include "accountbook/DataConn.Ado.Jet4.h"
#include "core/UIService.h"
#include "core/tests/LoopbackHttpServer.h"
#include "core/tests/TestApp.h"
#include "core/tests/TestShots.h"
#include "workspace/tests/TestProduct.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <climits>

namespace kv::test {
namespace {

// Served as the body of the picture answers; the picture test expects it to load as an image of 1
// × 1.
const QByteArray OnePixelGif = QByteArray::fromHex(
    "47494638396101000100800000000000ffffff21f90401000000002c000000000100010000020144003b");

// Pictures for people, among the run's pictures; not compared.
void SaveShot(QWidget* widget, const char* name) {
    QDir shots(ShotPath(QStringLiteral("Popup")));
    // Makes the folder itself, since saving an image doesn't create missing directories.
    shots.mkpath(QStringLiteral("."));
    widget->grab().save(shots.filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
}

// Waits in slices of 10 ms, up to 60 seconds, and lets the event loop run meanwhile so that timers
// and network replies are handled. The condition is asked once more at the end, so a change in the
// last slice still counts.
bool WaitUntil(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < 60000)
        QTest::qWait(10);
    return condition();
}

class PopupTest : public ::testing::Test {
protected:
    PopupTest() {
        TestApp();
        // A fixed work area makes the places predictable on any screen. A notice is 260 × 172,
        // keeps 16 from the right edge and 2 from the bottom: its left is 1400 - 260 - 16 = 1124
        // and its top 1040 - 2 - 172 = 866.
        PopUp->WorkAreaSource = [] { return QRect(0, 0, 1400, 1040); };
        // Read through the fixture, so a test can move the pointer by setting Cursor, without
        // touching the real one.
        PopUp->CursorSource = [this] { return Cursor; };
        // Links meant for the program end up in Commands and those meant for the desktop in
        // Opened, so no browser is started.
        PopUp->OnLink = [this](const QString& link) { Commands << link; };
        ProgramSlots().OpenURL = [this](const QString& url) { Opened << url; };
    }
    // The slots outlive the fixture, and the function set above holds its this pointer; left in
    // place, it would point to a destroyed object.
    ~PopupTest() override { ProgramSlots() = {}; }

    static TMSNMSG Message(const QString& content = QStringLiteral("库存不足")) {
        TMSNMSG msg;
        msg.Flag = 1;
        msg.Title = QStringLiteral("提示");
        msg.Content = content;
        return msg;
    }
    // Shows a notice and steps the roll-in by hand until its timer stops, so the window has its
    // full size without waiting. Gives null when the notice is refused.
    TFmMSNMsg* Show(const TMSNMSG& msg) {
        if (!PopUp->ShowTextPopup(msg)) return nullptr;
        TFmMSNMsg* window = PopUp->Windows().last();
        while (window->ScrollTimer()->isActive())
            window->ScrollStep();
        return window;
    }
    // Clicks the middle of the part's rectangle whether or not the part is shown, so a test can
    // also click where a part is missing.
    static void Click(TFmMSNMsg* window, int part) {
        QTest::mouseClick(window, Qt::LeftButton, {}, window->PartRect(part).center());
    }
    // The sentences are numbered, so a piece lost, repeated or out of order between pages changes
    // the joined text.
    static QString LongText() {
        QString text;
        for (int i = 0; i < 80; ++i)
            text += QStringLiteral("第%1条配件库存低于下限,请及时订购。").arg(i);
        return text;
    }

    // Far outside the work area, so by default the pointer is over no notice and can't hold one
    // open.
    QPoint Cursor{-1000, -1000};
    QStringList Commands;
    QStringList Opened;
    Ref<TMSNPopUp> PopUp = MakeRef<TMSNPopUp>();
};

TEST_F(PopupTest, NoticesStackUpwardAndLeaveClosedPlacesEmpty) {
    // Each step shows a notice (its top once rolled in, or -1 when refused) or closes the
    // window of the given index among those shown.
    struct TStep {
        const char* name;
        int close;
        int top;
    };
    // Each place is 174 above the last, a height of 172 and a gap of 2: 866, 692, 518, 344, 170,
    // and then -4, which no longer fits. Closing the first neither moves the second nor frees the
    // lower place for the next.
    const TStep steps[] = {
        {"first at the bottom", -1, 866},
        {"second above it", -1, 692},
        {"the first closed", 0, 0},
        {"the next above the second, not in the gap", -1, 518},
        {"fourth", -1, 344},
        {"fifth", -1, 170},
        {"sixth would need top -4", -1, -1},
    };
    // Guarded pointers, because a closed window is deleted later and the plain pointer would then
    // dangle.
    QList<QPointer<TFmMSNMsg>> shown;
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.close >= 0) {
            // The index counts the windows shown so far, closed ones included, since nothing is
            // removed from the list.
            shown[step.close]->Close();
            EXPECT_EQ(shown[1]->geometry().top(), 692);
            continue;
        }
        TFmMSNMsg* window = Show(Message());
        if (step.top < 0) {
            EXPECT_FALSE(window);
            continue;
        }
        ASSERT_TRUE(window);
        EXPECT_EQ(window->geometry(), QRect(1400 - 260 - 16, step.top, 260, 172));
        shown << window;
    }
    // Five were shown and one was closed; the refused sixth isn't counted.
    EXPECT_EQ(PopUp->OpenCount, 4);
    for (const QPointer<TFmMSNMsg>& window : shown)
        if (window) window->Close();
    EXPECT_EQ(PopUp->OpenCount, 0);
    // With no window left open, stacking starts at the bottom again.
    TFmMSNMsg* again = Show(Message());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->geometry().top(), 866);
}

TEST_F(PopupTest, RollsInFromAStripAndOutUntilClosed) {
    // Calls the popup directly, not through Show, because Show would finish the roll-in before its
    // first steps could be checked.
    ASSERT_TRUE(PopUp->ShowTextPopup(Message()));
    QPointer<TFmMSNMsg> window = PopUp->Windows().last();
    // Starts as a strip 2 high whose lower edge is already final: 1036 + 2 = 1038. The first step
    // raises the top by 5 and adds 5 to the height, 1031 + 7, so the lower edge stays put.
    EXPECT_EQ(window->geometry(), QRect(1124, 866 + 170, 260, 2));
    EXPECT_TRUE(window->IsRolling());
    window->ScrollStep();
    EXPECT_EQ(window->geometry(), QRect(1124, 866 + 165, 260, 7));
    while (window->ScrollTimer()->isActive())
        window->ScrollStep();
    EXPECT_FALSE(window->IsRolling());
    EXPECT_TRUE(window->ExitTimer()->isActive());
    EXPECT_EQ(window->ExitTimer()->interval(), 10000);

    // While the pointer is over the notice, the tick doesn't close it but asks again after 5
    // seconds in place of the first 10.
    Cursor = window->geometry().center();
    window->ExitTick();
    EXPECT_TRUE(window->ExitTimer()->isActive());
    EXPECT_EQ(window->ExitTimer()->interval(), 5000);

    Cursor = QPoint(-1000, -1000);
    // With the pointer away, the tick hands over from the exit timer to the roll-out timer.
    window->ExitTick();
    EXPECT_FALSE(window->ExitTimer()->isActive());
    EXPECT_TRUE(window->ScrollDownTimer()->isActive());
    window->ScrollDownStep();
    // Rolling out mirrors rolling in: the top sinks by 5 and the height shrinks by 5, 871 + 167 =
    // 1038.
    EXPECT_EQ(window->geometry(), QRect(1124, 871, 260, 167));
    // The pointer is tested first, because the window may be gone after a step.
    while (window && window->IsShown())
        window->ScrollDownStep();
    EXPECT_EQ(PopUp->OpenCount, 0);
    // Deferred deletes normally wait for the event loop; sending them now lets the next line see
    // that the closed window is really deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
}

TEST_F(PopupTest, BodyClicksDoubleTheWaitAndTheCloseButtonClosesAtOnce) {
    TFmMSNMsg* window = Show(Message());
    Click(window, mpBodyHit);
    Click(window, mpBodyHit);
    // Each body click doubles the wait: 10000, 20000, 40000.
    EXPECT_EQ(window->ExitTimer()->interval(), 40000);
    EXPECT_TRUE(window->ExitTimer()->isActive());
    EXPECT_GT(window->ExitTimer()->remainingTime(), 39000); // counted from the second click

    // The smallest value whose double no longer fits an int: 1073741824 × 2 is one more than
    // INT_MAX. The wait must stop at INT_MAX and not turn negative, and a further click must leave
    // it there.
    window->ExitTimer()->setInterval(INT_MAX / 2 + 1);
    Click(window, mpBodyHit);
    EXPECT_EQ(window->ExitTimer()->interval(), INT_MAX);
    Click(window, mpBodyHit);
    EXPECT_EQ(window->ExitTimer()->interval(), INT_MAX);

    // No roll-out steps are needed: the window is hidden and off the count as soon as the click
    // returns.
    Click(window, mpClose);
    EXPECT_FALSE(window->IsShown());
    EXPECT_EQ(PopUp->OpenCount, 0);
}

TEST_F(PopupTest, PagesCoverTheTextOnceAndTheArrowsFollowThem) {
    TFmMSNMsg* single = Show(Message());
    EXPECT_FALSE(single->PartShown(mpNext));
    EXPECT_FALSE(single->PartShown(mpPrior));
    EXPECT_EQ(single->PageText(), QStringLiteral("库存不足"));
    single->Close();

    // A long text pages through to its end, every character on exactly one page.
    const QString text = LongText();
    TFmMSNMsg* window = Show(Message(text));
    QStringList pages{window->PageText()};
    while (window->HasMorePages()) {
        Click(window, mpNext);
        pages << window->PageText();
        // Ends the loop if the arrow ever fails to move on; otherwise HasMorePages would stay true
        // for good.
        ASSERT_LT(pages.size(), text.size());
    }
    ASSERT_GE(pages.size(), 3);
    // Joining the pages must give back the exact text, so nothing is dropped or shown twice at a
    // page break.
    EXPECT_EQ(pages.join(QString()), text);
    for (const QString& page : pages)
        EXPECT_FALSE(page.isEmpty());
    window->Close();

    // Three pages: the next arrow on each, light blue on the last; the prior arrow from the
    // second on.
    const QString three = text.left(pages[0].size() + pages[1].size() + 5);
    window = Show(Message(three));
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        ASSERT_EQ(window->PageIndex(), page);
        EXPECT_TRUE(window->PartShown(mpNext));
        EXPECT_EQ(window->PartShown(mpPrior), page > 0);
        const QImage image = window->grab().toImage();
        const QRect arrow = window->PartRect(mpNext);
        // One third in from the left at half height, a point taken to lie in the arrow's fill and
        // not on its outline.
        const QColor fill = image.pixelColor(arrow.left() + arrow.width() / 3, arrow.center().y());
        EXPECT_EQ(fill, page < 2 ? MsnColour3 : MsnColour2);
        // The third round clicks the arrow on the last page as well, which must have no effect;
        // the check after the loop relies on this.
        Click(window, mpNext);
    }
    EXPECT_EQ(window->PageIndex(), 2); // no page past the last
    EXPECT_EQ(window->PageText(), three.right(5));
    Click(window, mpPrior);
    EXPECT_EQ(window->PageIndex(), 1);
    SaveShot(window, "pages");
}

TEST_F(PopupTest, PointsHitTheirParts) {
    TMSNMSG msg = Message(LongText());
    msg.ContentURL = QStringLiteral("http://127.0.0.1/detail");
    msg.ActionCnt = 2;
    msg.Action[0].Title = QStringLiteral("查看");
    msg.Action[1].Title = QStringLiteral("忽略");
    TFmMSNMsg* window = Show(msg);
    // The prior arrow appears only from the second page on, so the window has to leave the first
    // page before that arrow can be hit.
    Click(window, mpNext);

    const QRect action = window->PartRect(mpActionBar);
    struct TCase {
        const char* name;
        QPoint point;
        int part;
    };
    // The arrows lie over the title, so PartAt must find them before it; the title's own point is
    // chosen away from them. The action points keep 10 from the outer ends of the bar, so each
    // falls well inside its half.
    const TCase cases[] = {
        {"close button", window->PartRect(mpClose).center(), mpClose},
        {"next arrow over the title", window->PartRect(mpNext).center(), mpNext},
        {"prior arrow over the title", window->PartRect(mpPrior).center(), mpPrior},
        {"title", window->PartRect(mpTitleText).topLeft() + QPoint(30, 5), mpTitleText},
        {"left half of two actions", QPoint(action.left() + 10, action.center().y()), mpAction1},
        {"right half of two actions", QPoint(action.right() - 10, action.center().y()), mpAction2},
        {"details link", window->PartRect(mpDetails).center(), mpDetails},
        {"body", window->PartRect(mpBody).center(), mpBodyHit},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(window->PartAt(c.point), c.part);
    }
    // Two actions share the window's width of 260, 130 each, and a third has no place.
    EXPECT_EQ(window->PartRect(mpAction2).width(), 130);
    EXPECT_FALSE(window->PartShown(mpAction3));
}

TEST_F(PopupTest, LinksGoToTheProgramOrTheDesktopAndActionsRunTheirEvent) {
    // The first five fields set up the notice and the click; commands, opened and ran are what
    // must come of it.
    struct TCase {
        const char* name;
        QString details;
        QString url;
        bool event;
        int part;
        QStringList commands;
        QStringList opened;
        bool ran;
    };
    // An http address goes to the desktop and a velms: link to the program. When an action has
    // both an event and a URL, only the event runs, so nothing is opened in that row.
    const TCase cases[] = {
        {"details to the desktop", u"http://127.0.0.1/a"_qs, {}, false, mpDetails, {}, {u"http://127.0.0.1/a"_qs}, false},
        {"details as a command", u"velms:update"_qs, {}, false, mpDetails, {u"velms:update"_qs}, {}, false},
        {"one character is no details link", u"x"_qs, {}, false, mpDetails, {}, {}, false},
        {"action event before its URL", {}, u"http://127.0.0.1/b"_qs, true, mpAction1, {}, {}, true},
        {"action URL as a command", {}, u"velms:open"_qs, false, mpAction1, {u"velms:open"_qs}, {}, false},
        {"action without event or URL", {}, {}, false, mpAction1, {}, {}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        Commands.clear();
        Opened.clear();
        bool ran = false;
        TMSNMSG msg = Message();
        msg.ContentURL = c.details;
        msg.ActionCnt = 1;
        msg.Action[0].Title = QStringLiteral("处理");
        msg.Action[0].URL = c.url;
        // The event holds a reference to this round's ran, so the window is closed before the
        // round ends.
        if (c.event) msg.Action[0].Event = [&ran] { ran = true; };
        TFmMSNMsg* window = Show(msg);
        Click(window, c.part);
        EXPECT_EQ(Commands, c.commands);
        EXPECT_EQ(Opened, c.opened);
        EXPECT_EQ(ran, c.ran);
        window->Close();
    }
}

TEST_F(PopupTest, AWindowNeverTakesTheFocus) {
    QWidget main;
    QLineEdit* edit = new QLineEdit(&main);
    main.show();
    // Focus counts only in the active window, so the main window is activated before the edit gets
    // it.
    QApplication::setActiveWindow(&main);
    edit->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), edit);

    TFmMSNMsg* window = Show(Message());
    const Qt::WindowFlags flags = window->windowFlags();
    for (Qt::WindowType flag : {Qt::Tool, Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint, Qt::WindowDoesNotAcceptFocus})
        EXPECT_TRUE(flags.testFlag(flag)) << flag;
    EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
    // Showing alone could leave the focus untouched, so a click has to leave it with the edit as
    // well.
    Click(window, mpBodyHit);
    EXPECT_EQ(QApplication::focusWidget(), edit);
    EXPECT_EQ(QApplication::activeWindow(), &main);
}

TEST_F(PopupTest, APictureShowsOnlyWhenTheLatestRequestBringsAGif) {
    TScriptedUIService ui;
    TLoopbackHttpServer server;
    ASSERT_TRUE(server.IsListening());
    TGIFMSG msg;
    msg.Flag = 8;
    msg.Title = QStringLiteral("新品");
    msg.GIFURL = server.Url(QStringLiteral("/new.gif"));
    msg.GIFDescURL = QStringLiteral("velms:trade");

    TLoopbackHttpServer::TAnswer gif;
    gif.Body = OnePixelGif;
    gif.ContentType = "image/gif";
    // Answers are queued and used up one per request, so they are set before the popup asks.
    server.Answer(gif);
    ASSERT_TRUE(PopUp->ShowGifPopup(msg));
    // ShowGifPopup returns before the picture is there; the window opens only once the reply has
    // arrived.
    ASSERT_TRUE(WaitUntil([&] { return PopUp->OpenCount == 1; }));
    auto* window = dynamic_cast<TFmGIFMSG*>(PopUp->Windows().last().data());
    ASSERT_TRUE(window);
    EXPECT_EQ(window->GifView()->movie(), window->Movie());
    EXPECT_EQ(window->Movie()->currentImage().size(), QSize(1, 1));
    EXPECT_EQ(window->GifView()->alignment(), Qt::AlignCenter);
    EXPECT_FALSE(window->PartShown(mpNext));
    while (window->ScrollTimer()->isActive())
        window->ScrollStep();
    // The details part of a picture notice follows GIFDescURL, here a link for the program.
    Click(window, mpDetails);
    EXPECT_EQ(Commands, QStringList{u"velms:trade"_qs});
    window->Close();

    // A missing picture, a reply that is no picture, and a reply superseded by a newer request.
    server.Answer(404, "missing");
    ASSERT_TRUE(PopUp->ShowGifPopup(msg));
    TLoopbackHttpServer::TAnswer text;
    text.Body = "<html>not a picture</html>";
    server.Answer(text);
    // Asks again without waiting for the reply to the first request, so the first is superseded.
    // With the picture fetched above, the server then has 3 requests.
    ASSERT_TRUE(PopUp->ShowGifPopup(msg));
    ASSERT_TRUE(WaitUntil([&] { return server.Requests.size() == 3 && !ui.ShownOf(TUIKind::Error).isEmpty(); }));
    // Leaves time for a late window or a second error to appear; without the wait the next two
    // checks could pass too early.
    QTest::qWait(50);
    EXPECT_EQ(PopUp->OpenCount, 0);
    EXPECT_EQ(ui.ShownOf(TUIKind::Error).size(), 1);

    TLoopbackHttpServer::TAnswer slow = gif;
    server.Answer(slow);
    server.Answer(gif);
    ASSERT_TRUE(PopUp->ShowGifPopup(msg));
    // The only difference between the two requests, so the title tells which of them opened the
    // window.
    msg.Title = QStringLiteral("最新");
    ASSERT_TRUE(PopUp->ShowGifPopup(msg));
    ASSERT_TRUE(WaitUntil([&] { return server.Requests.size() == 5 && PopUp->OpenCount == 1; }));
    // Both requests have been made by now; the wait gives the older one a chance to open a window,
    // which it must not.
    QTest::qWait(100);
    ASSERT_EQ(PopUp->OpenCount, 1);
    EXPECT_EQ(PopUp->Windows().last()->Message().Title, QStringLiteral("最新"));
}

// A connection that is broken and cannot be made again.
class TLostConn : public TJet4Conn {
public:
    TLostConn()
        : TJet4Conn(QStringLiteral("JET4::memory:"),
                    std::shared_ptr<TSqliteDb>(CreateAccountBook(QStringLiteral(":memory:"))), QString()) {}
    bool ConnectOK() override { return false; }
    void Disconnect() override {}
    bool Connect(IProgressTaskCallback*) override { return false; }
};

TEST(PopupReconnect, ALostConnectionRollsUpInTheLowerRightCorner) {
    TLoggedInBook scope;
    ASSERT_TRUE(scope.Book);
    Ref<TLostConn> conn = MakeRef<TLostConn>();
    // Swaps the book's working connection for the lost one and keeps its account book information.
    scope.Book->Init_DataConn(conn.get(), scope.Book->Get_AccountBookInfoElement().get());
    // Finds the connection broken, tries to make it again and fails, which brings up the notice.
    scope.Book->KeepConnected();

    TFmMSNMsg* window = nullptr;
    // The test holds no reference to the popup that shows this notice, so the window is looked up
    // among the application's top-level widgets.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* popup = dynamic_cast<TFmMSNMsg*>(widget); popup && popup->IsShown()) window = popup;
    ASSERT_TRUE(window);
    EXPECT_EQ(window->Message().Title, QStringLiteral("网络通讯异常"));
    EXPECT_EQ(window->Message().Content, QStringLiteral("系统尝试重新连接服务器失败"));
    EXPECT_TRUE(window->isVisible());
    while (window->ScrollTimer()->isActive())
        window->ScrollStep();
    // The real screen is used here, with the same margins as before, 16 at the right and 2 at the
    // bottom. QRect's right() and bottom() name the last pixel inside, hence the + 1.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(window->geometry().right() + 1, area.x() + area.width() - 16);
    EXPECT_EQ(window->geometry().bottom() + 1, area.y() + area.height() - 2);
    SaveShot(window, "reconnect");

    QPointer<TFmMSNMsg> closing = window;
    window->ExitTick(); // the pointer is elsewhere: it rolls away
    while (closing && closing->IsShown())
        closing->ScrollDownStep();
    // A deleted window and a hidden one both count as gone.
    EXPECT_FALSE(closing && closing->isVisible());
}

} // namespace
} // namespace kv::test
