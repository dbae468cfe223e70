// The notice view offscreen, driven by keys, wheel and mouse: the card layout, scrolling by
// every key, clicks on a card's parts and the bar handing links to the main window.
#include "workspace/Velm.NotifyView.h"

#include "core/tests/TestApp.h"
#include "core/tests/TestShots.h"
#include "core/velm.Notify.h"
#include "workspace/Velm.TaskBar.Notify.Frm.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace kv;

namespace {

// A card of a fixed height. In its own coordinates: the close box is the top-right 20 × 20,
// a link row lies at y 30 to 39 (status 2, with a link only when Linked), an action row at
// y 50 to 59; elsewhere nothing.
class TFakeCard : public TLifeObject, public virtual INotifyItem {
public:
    // Linked set to false only takes the link object away: the link row still answers status 2, so
    // a click there can be reported with a null link.
    explicit TFakeCard(int height, bool linked = true) : Height(height), Linked(linked) {}
    int Height;
    bool Linked;
    int Views = 0;
    int Actions = 0;
    // The width given to the last Draw, which HitTest needs to place the close box. While it is
    // still 0, the test x >= Width - 20 holds for every x from -20 on, so the whole top 20 rows
    // count as the close box. Paint a card before clicking near its top.
    int Width = 0;
    bool Hot = false;
    // One object for the card's whole life, so a test can check by identity that a click reported
    // this card's link.
    Ref<IInterface> Link = MakeRef<TLifeObject>();

    TGUID IID() override { return GUID_NULL; }
    bool Get_Viewed() override { return Views > 0; }
    // Ignores the painter and the width offered, so the layout numbers in the tests depend neither
    // on fonts nor on the scroll bar.
    int GetHeight(QPainter*, int) override { return Height; }
    void Draw(QPainter*, const QRect& rect, bool hot) override {
        Width = rect.width();
        Hot = hot;
    }
    Ref<IInterface> GetLinkElement(const QPoint& point) override {
        return Linked && HitTest(point) == 2 ? Link : Ref<IInterface>();
    }
    int HitTest(const QPoint& p) override {
        // With a drawn width of 300 the close box covers x 280 to 299. The three zones share no
        // row, so the order of the tests doesn't matter.
        if (p.y() < 20 && p.x() >= Width - 20) return 5;
        if (p.y() >= 30 && p.y() < 40) return 2;
        if (p.y() >= 50 && p.y() < 60) return 6;
        return 0;
    }
    void DoView() override { ++Views; }
    void DoAction() override { ++Actions; }
};

class TNotifyViewTest : public testing::Test {
protected:
    // Stands before View because members are built in this order and destroyed in reverse: the
    // application must exist before a widget is made and must outlive it.
    TTestApp App;
    TNotifyView View;

    void SetUp() override {
        // The expected offsets below are worked out from this size: a page is 500 high, and a card
        // is 300 wide while no scroll bar shows.
        View.resize(300, 500);
        View.show();
        View.activateWindow();
        QApplication::processEvents();
        View.setFocus();
    }

    // The returned reference shares the card with the view, so its counters can still be read
    // after the view has dropped it.
    Ref<TFakeCard> AddCard(int height, bool linked = true) {
        Ref<TFakeCard> card = MakeRef<TFakeCard>(height, linked);
        View.Add(card);
        return card;
    }
    // Sends the event straight to the view and returns once it is handled, so the offset can be
    // checked on the next line.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(&View, &press);
    }
    // Press and release go to the same point, the release with no button left down, as Qt reports
    // a real click.
    void ClickAt(QPoint client) {
        QMouseEvent press(QEvent::MouseButtonPress, client, View.mapToGlobal(client), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&View, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, client, View.mapToGlobal(client), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&View, &release);
    }
    // A point of a card, in client coordinates, from a point in the card's own coordinates.
    QPoint OnCard(int index, QPoint own) const { return own + QPoint(0, View.ItemTop(index) - View.TopY()); }
    // grab() renders the widget at once, which calls Draw on the cards; that is how their Width
    // and Hot get up to date.
    void Paint() { View.grab(); }
};

} // namespace

TEST_F(TNotifyViewTest, CardsStandOneUnderTheOtherBelowAMargin) {
    EXPECT_FALSE(View.VertScrollBar()->isVisible()) << "an empty view has no scroll bar";
    EXPECT_EQ(View.TopLeftPageindex(), -1);
    Key(Qt::Key_End);
    EXPECT_EQ(View.TopY(), 0) << "End on an empty view measures no card";

    AddCard(100);
    AddCard(50);
    AddCard(80);
    // The first card starts 24 down and each card is followed by one free row: 24 + 100 + 1 = 125,
    // 125 + 50 + 1 = 176, and 176 + 80 + 1 = 257 is the content height.
    EXPECT_EQ(View.ItemTop(0), 24);
    EXPECT_EQ(View.ItemTop(1), 125);
    EXPECT_EQ(View.ItemTop(2), 176);
    EXPECT_EQ(View.ContentHeight(), 257);
    EXPECT_FALSE(View.VertScrollBar()->isVisible());

    Ref<TFakeCard> first = MakeRef<TFakeCard>(30);
    // Insert puts the card in front, while Add appends. The old first card now starts at 24 + 30 +
    // 1 = 55.
    View.Insert(first);
    EXPECT_EQ(View.Items().first(), Ref<INotifyItem>(first));
    EXPECT_EQ(View.ItemTop(1), 55);
}

TEST_F(TNotifyViewTest, EndWithShortContentPutsTheCardAtTheBottom) {
    Ref<TFakeCard> card = AddCard(100);
    Key(Qt::Key_End);
    // The content is 24 + 100 + 1 = 125 high, less than the view, so End makes the offset
    // negative: -375. The card's top then lies at 24 + 375 = 399 in the window.
    EXPECT_EQ(View.TopY(), 125 - 500);
    EXPECT_EQ(View.ItemTop(0) - View.TopY(), 399) << "the card's rows are 399 to 498";
    Paint();
    EXPECT_EQ(card->Width, 300) << "no scroll bar, so the card keeps the whole width";
}

TEST_F(TNotifyViewTest, KeysScrollByLinesPagesAndEnds) {
    for (int i = 0; i < 10; ++i)
        AddCard(100);
    // 24 for the margin and 10 × 101 for the cards with their free rows.
    ASSERT_EQ(View.ContentHeight(), 1034); // the last position is 1034 - 500 = 534
    EXPECT_TRUE(View.VertScrollBar()->isVisible());
    struct Row {
        const char* name;
        int start; // a card index scrolled to the top first
        int key;
        Qt::KeyboardModifiers modifiers;
        int expected;
    };
    // The offset that puts card 4 where card 0 stands unscrolled; the margin cancels out, which
    // leaves 404.
    const int start4 = 4 * 101; // card 4 at the top: 24 + 404 - 24
    // A line is 48 and a page 500 - 32 = 468, so consecutive pages share 32 rows. Results are held
    // within 0 to 534: Page Down from 404 would reach 872 and stops at 534, Page Up from 404 would
    // reach -64 and stops at 0. In the last three rows the offset must stay where it was.
    const Row rows[] = {
        {"Down", 0, Qt::Key_Down, Qt::NoModifier, 48},
        {"Shift+Down", 0, Qt::Key_Down, Qt::ShiftModifier, 48},
        {"Ctrl+Down", 0, Qt::Key_Down, Qt::ControlModifier, 500 - 32},
        {"Up", 4, Qt::Key_Up, Qt::NoModifier, start4 - 48},
        {"Shift+Up", 4, Qt::Key_Up, Qt::ShiftModifier, start4 - 48},
        {"Ctrl+Up", 4, Qt::Key_Up, Qt::ControlModifier, 0},
        {"Page Down", 0, Qt::Key_PageDown, Qt::NoModifier, 500 - 32},
        {"Page Down near the end", 4, Qt::Key_PageDown, Qt::NoModifier, 534},
        {"Ctrl+Page Down", 0, Qt::Key_PageDown, Qt::ControlModifier, 534},
        {"Page Up", 4, Qt::Key_PageUp, Qt::NoModifier, 0},
        {"Ctrl+Page Up", 4, Qt::Key_PageUp, Qt::ControlModifier, 0},
        {"Home", 4, Qt::Key_Home, Qt::NoModifier, 0},
        {"Ctrl+Home", 4, Qt::Key_Home, Qt::ControlModifier, 0},
        {"End", 0, Qt::Key_End, Qt::NoModifier, 534},
        {"Ctrl+End", 0, Qt::Key_End, Qt::ControlModifier, 534},
        {"Alt+Home is not the view's", 4, Qt::Key_Home, Qt::AltModifier, start4},
        {"Shift+Page Down is not the view's", 4, Qt::Key_PageDown, Qt::ShiftModifier, start4},
        {"Ctrl+Shift+Down is not the view's", 4, Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier,
         start4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Puts the view at a known offset before each key, so no row depends on the result of the
        // one before.
        View.SetTopLeftPageindex(row.start);
        Key(row.key, row.modifiers);
        EXPECT_EQ(View.TopY(), row.expected);
        // View height, content height, and the view height less two scroll bar widths. PosToBar
        // turns the pixel offset into the bar's own value, so the two numbers needn't be equal.
        const TScrollPage page{500, 1034, 500 - 2 * View.ScrollBarWidth()};
        EXPECT_EQ(View.VertScrollBar()->value(), page.PosToBar(View.TopY())) << "the bar follows the offset";
    }

    View.SetTopLeftPageindex(0);
    // An angle delta of -120 is one notch down on a common wheel; it moves as far as the Down key.
    QWheelEvent down(QPointF(10, 10), View.mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&View, &down);
    EXPECT_EQ(View.TopY(), 48);
    EXPECT_EQ(View.TopLeftPageindex(), 0);
    View.SetTopLeftPageindex(-1);
    EXPECT_EQ(View.TopY(), 48) << "an index outside the cards changes nothing";
    // Card 3 has its top at 24 + 3 × 101 = 327, and less the margin that gives 303. Card 2 covers
    // 226 to 325, so its last rows are still in view and it counts as the top card.
    View.SetTopLeftPageindex(3);
    EXPECT_EQ(View.TopY(), 303) << "card 3 stands where card 0 stands unscrolled";
    EXPECT_EQ(View.TopLeftPageindex(), 2) << "the bottom of card 2 still shows above it";

    Paint();
    // The view holds its cards by interface, so the cast is needed to read the drawn width, which
    // is now smaller by the scroll bar.
    EXPECT_EQ(dynamic_cast<TFakeCard*>(View.Items()[3].get())->Width, 300 - View.ScrollBarWidth());
}

TEST_F(TNotifyViewTest, ClicksMarkTheCardViewedAndCloseFollowOrAct) {
    Ref<TFakeCard> a = AddCard(100);
    Ref<TFakeCard> b = AddCard(100, false);
    Ref<TFakeCard> c = AddCard(100);
    // Gives every card its drawn width; without it HitTest would take any point in a card's top 20
    // rows for the close box.
    Paint();
    struct TClick {
        int index;
        Ref<IInterface> link;
        int status;
    };
    QList<TClick> clicks;
    View.OnItemClick = [&](QObject*, int index, const Ref<IInterface>& link, int status) {
        clicks << TClick{index, link, status};
    };

    ClickAt(OnCard(0, {5, 80}));
    EXPECT_EQ(a->Views, 1) << "a click anywhere marks the card viewed";
    EXPECT_TRUE(clicks.isEmpty());

    ClickAt(OnCard(0, {5, 35}));
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks[0].index, 0);
    EXPECT_EQ(clicks[0].link, a->Link);
    EXPECT_EQ(clicks[0].status, 2);
    ClickAt(OnCard(1, {5, 35}));
    ASSERT_EQ(clicks.size(), 2);
    EXPECT_FALSE(clicks[1].link) << "no link under the point";

    ClickAt(OnCard(2, {5, 55}));
    EXPECT_EQ(c->Actions, 1);

    // x 290 and y 5 lie in the close box, which begins at 300 - 20 = 280. Card c moves from 226 to
    // 125, the place b had.
    ClickAt(OnCard(1, {290, 5}));
    ASSERT_EQ(View.Items().size(), 2);
    EXPECT_EQ(View.Items()[1], Ref<INotifyItem>(c));
    EXPECT_EQ(View.ItemTop(1), 125) << "the later cards move up";

    ClickAt({5, 5});
    // Two clicks on a, two on b and one on c make 5, so the click that closed b marked it viewed
    // too. The last click, at y 5, lies in the 24-row margin and adds nothing.
    EXPECT_EQ(a->Views + b->Views + c->Views, 5) << "above the first card there is no card";
}

TEST_F(TNotifyViewTest, TheHoveredCardDrawsHot) {
    AddCard(100);
    Ref<TFakeCard> second = AddCard(100);
    Paint();
    QPoint at = OnCard(1, {5, 35});
    // A move with no button down, over the link row of the second card, where the cursor has to
    // turn into a hand.
    QMouseEvent move(QEvent::MouseMove, at, View.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&View, &move);
    EXPECT_EQ(View.HoverIndex(), 1);
    EXPECT_EQ(View.cursor().shape(), Qt::PointingHandCursor);
    // The card learns that it is hot only through Draw, so it has to be painted again after the
    // move.
    Paint();
    EXPECT_TRUE(second->Hot);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&View, &leave);
    EXPECT_EQ(View.HoverIndex(), -1);
}

TEST(TFrmTaskPanel_Notify, HandsAClickedLinkToTheMainWindow) {
    TTestApp app;
    TFrmTaskPanel_Notify frame;
    frame.resize(280, 400);
    Ref<IInterface> window = MakeRef<TLifeObject>();
    QList<IInterface*> opened;
    // The callback keeps raw pointers, which are only compared with the link; the local references
    // keep the objects alive.
    frame.SetAccountBookWindow(window.get(), [&](IInterface* element) { opened << element; });
    Ref<IInterface> link = MakeRef<TLifeObject>();
    // The handler is called directly, with the arguments the view's OnItemClick passes: sender,
    // index, link and status.
    frame.NotifyView1ItemClick(nullptr, 0, nullptr, 2);
    EXPECT_TRUE(opened.isEmpty()) << "no link, nothing opens";
    frame.NotifyView1ItemClick(nullptr, 0, link, 2);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], link.get());

    TMSNMSG msg;
    msg.Title = QStringLiteral("升级14");
    TNotifyCenter::Add(msg);
    EXPECT_EQ(frame.NotifyView1->Items().size(), 1) << "a new notice shows at once";
    frame.show();
    EXPECT_TRUE(frame.grab().save(ShotPath(QStringLiteral("notifybar.png"))));

    // Moves the panel to another parent, as if it were shown elsewhere. The disconnect must bring
    // it back: host is destroyed before frame, and a Qt parent deletes the children it still has.
    QWidget host;
    frame.PlNotify->setParent(&host);
    frame.SetAccountBookWindow(nullptr, {});
    EXPECT_EQ(frame.PlNotify->parentWidget(), frame.TabSheet1) << "the panel comes back to its sheet";
    EXPECT_TRUE(TNotifyCenter::ToArray(TDateTime()).isEmpty()) << "logout clears the notices";
    // The centre is shared and still accepts notices, but this frame no longer listens, so its
    // view stays at one card.
    TNotifyCenter::Add(msg);
    EXPECT_EQ(frame.NotifyView1->Items().size(), 1) << "a disconnected view is told nothing";
    // Empties the shared centre, so the notice just added doesn't reach a later test.
    TNotifyCenter::Clear();
    // The link callback was replaced by an empty one on disconnect, so a late click must not open
    // anything.
    frame.NotifyView1ItemClick(nullptr, 0, link, 2);
    EXPECT_EQ(opened.size(), 1);
}

TEST(TNotifyView, Screenshot) {
    TTestApp app;
    TNotifyView view;
    view.resize(260, 420);
    // One card of each kind: the first with a details URL, the second with a link object, the
    // third with neither.
    for (int i = 0; i < 3; ++i) {
        TMSNMSG msg;
        msg.Flag = 1;
        msg.Title = QStringLiteral("负库存提醒");
        msg.Content = QStringLiteral("刹车片 出现负数库存,不应该哦。\r\n可能原因\r\n1.没有及时入库。");
        msg.ContentURL = i == 0 ? QStringLiteral("http://help.example/a.htm") : QString();
        msg.Link = i == 1 ? MakeRef<TLifeObject>() : Ref<IInterface>();
        view.Add(MakeRef<TMSNNotifyItem>(msg));
    }
    view.show();
    EXPECT_TRUE(view.grab().save(ShotPath(QStringLiteral("notifyview.png"))));
}
