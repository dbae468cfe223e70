// Notices: newest first in the centre and its view, seen once, and the card's hit areas,
// links and height.
#include "core/velm.Notify.h"

#include "core/tests/TestApp.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

using namespace kv;

namespace {

// Tests the notice centre and the cards it hands out. TNotifyCenter is used through static calls,
// so its list and connected view are shared by the tests, and TearDown has to empty both.
// TNoticeView writes each call it receives into a text log, which shows both the order and whether
// a notice came by load or by insert. The card tests work without the centre: a card is drawn into
// an image first, and the resulting layout then supplies the points for the hit tests.
class TNoticeView : public TLifeObject, public virtual INotifyView {
public:
    void Add(const Ref<INotifyItem>& item) override { Log << "add " + TitleOf(item); }
    void Insert(const Ref<INotifyItem>& item) override { Log << "insert " + TitleOf(item); }
    void Remove(const Ref<INotifyItem>& item) override { Log << "remove " + TitleOf(item); }
    void LoadItems(const QList<Ref<INotifyItem>>& items) override {
        QStringList titles;
        for (const Ref<INotifyItem>& item : items)
            titles << TitleOf(item);
        Log << "load " + titles.join(',');
    }
    static QString TitleOf(const Ref<INotifyItem>& item) {
        // The interface does not give the title here, so the item is cast. It must be a
        // TMSNNotifyItem, as the cast is unchecked.
        return dynamic_cast<TMSNNotifyItem*>(item.get())->MSG().Title;
    }
    QStringList Log;
};

TMSNMSG Notice(const QString& title) {
    TMSNMSG msg;
    msg.Flag = 1;
    msg.Title = title;
    msg.Content = QStringLiteral("库存不足");
    return msg;
}

class TNotifyCenterTest : public ::testing::Test {
protected:
    void SetUp() override { TestApp(); }
    void TearDown() override {
        // The view is disconnected first so that it hears nothing of the clearing. Without both
        // calls, leftovers would change the counts and titles of the next test.
        TNotifyCenter::DisconnectView();
        TNotifyCenter::Clear();
    }
    static QStringList Titles() {
        QStringList titles;
        for (const Ref<INotifyItem>& item : TNotifyCenter::ToArray(Now()))
            titles << TNoticeView::TitleOf(item);
        return titles;
    }
};

TEST_F(TNotifyCenterTest, NoticesComeNewestFirstToTheListAndTheView) {
    Ref<TNoticeView> view = MakeRef<TNoticeView>();
    TNotifyCenter::Add(Notice("first"));
    TNotifyCenter::Add(Notice("second"));
    EXPECT_EQ(Titles(), QStringList({"second", "first"}));

    TNotifyCenter::ConnectView(view.get());
    TNotifyCenter::Add(Notice("third"));
    // On connecting, the view gets the two existing notices in one load, newest first. Later ones
    // arrive singly through Insert, not Add.
    EXPECT_EQ(view->Log, QStringList({"load second,first", "insert third"}));

    TNotifyCenter::DisconnectView();
    TNotifyCenter::Add(Notice("fourth"));
    TNotifyCenter::Clear();
    EXPECT_EQ(view->Log.size(), 2) << "a disconnected view hears nothing";
    EXPECT_TRUE(Titles().isEmpty());
}

TEST_F(TNotifyCenterTest, ANoticeIsSeenOnceAndStopsCounting) {
    int viewed = 0;
    // Only this notice has a callback, so viewed counts what happens to "a" and nothing else.
    TNotifyCenter::Add(Notice("a"), [&viewed] { ++viewed; });
    TNotifyCenter::Add(Notice("b"));
    TNotifyCenter::Add(Notice("c"));
    EXPECT_EQ(TNotifyCenter::GetNoticeNum(Now()), 3);

    // The array is newest first, so the last entry is the oldest notice, "a".
    Ref<INotifyItem> a = TNotifyCenter::ToArray(Now()).last();
    a->DoView();
    a->DoView();
    a->DoAction();
    // Two views and an action give a single callback: once seen, a notice does not report it
    // again.
    EXPECT_EQ(viewed, 1);
    EXPECT_TRUE(a->Get_Viewed());
    // Three notices less the seen one. It no longer counts although nobody removed it.
    EXPECT_EQ(TNotifyCenter::GetNoticeNum(Now()), 2);
}

// A card drawn once, so that its areas are known.
Ref<TMSNNotifyItem> DrawnCard(TMSNMSG msg, QImage& image) {
    Ref<TMSNNotifyItem> card = MakeRef<TMSNNotifyItem>(std::move(msg));
    QPainter painter(&image);
    // The height is measured with the same painter and the same width of 300 as the drawing, so
    // that text wraps alike in both. Drawing is what places the areas read later through
    // NativeLayout.
    card->Draw(&painter, QRect(10, 20, 300, card->GetHeight(&painter, 300)), true);
    return card;
}

TEST_F(TNotifyCenterTest, CardAreasAnswerHitsLinksAndActions) {
    QImage image(400, 400, QImage::Format_ARGB32);
    Ref<TLifeObject> link = MakeRef<TUniqueElement>();
    int events = 0;
    TMSNMSG msg = Notice("upgrade");
    msg.ContentURL = QStringLiteral("http://example.com/news");
    msg.Event = [&events] { ++events; };
    // The card gets an event and a link together, to see which of them the action area reports.
    msg.Link = link;
    Ref<TMSNNotifyItem> card = DrawnCard(msg, image);
    const TMsnLayout& l = card->NativeLayout();
    EXPECT_EQ(l.Orgin, QPoint(10, 20));
    EXPECT_EQ(l.IconRect(), QRect(10, 20, 36, 36));
    // The card starts at x = 10 and is 300 wide, so its last pixel column is 10 + 300 - 1 = 309.
    EXPECT_EQ(l.CloseRect().right(), 309);
    EXPECT_EQ(l.UrlRect().bottomRight(), QPoint(309, 20 + l.Size.height() - 1));
    // The action area ends directly left of the details area, without gap or overlap, so a point
    // belongs to one of them at most.
    EXPECT_EQ(l.ActionRect().right() + 1, l.UrlRect().left());

    EXPECT_EQ(card->HitTest(l.CloseRect().center()), NotifyHitClose);
    EXPECT_EQ(card->HitTest(l.UrlRect().center()), NotifyHitLink);
    // With an event present the area answers as an action; the link alone would make it
    // NotifyHitLink.
    EXPECT_EQ(card->HitTest(l.ActionRect().center()), NotifyHitAction);
    EXPECT_EQ(card->HitTest(l.BodyRect().topLeft() + QPoint(5, 5)), NotifyHitNothing);
    EXPECT_EQ(card->GetLinkElement(l.ActionRect().center()).get(), static_cast<IInterface*>(link.get()))
        << "the link stays reachable beside the event";
    // The details area has no element of its own in the message; the card supplies one for the
    // address and uses the notice title as its caption.
    Ref<IElement> page = Supports<IElement>(card->GetLinkElement(l.UrlRect().center()));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->Caption(), QStringLiteral("upgrade"));
    EXPECT_FALSE(card->GetLinkElement(l.BodyRect().topLeft()));

    // Runs the event and marks the card as viewed, without a separate DoView.
    card->DoAction();
    EXPECT_EQ(events, 1);
    EXPECT_TRUE(card->Get_Viewed());
}

TEST_F(TNotifyCenterTest, ShortUrlShowsNoDetailsAndALinkAloneIsALink) {
    QImage image(400, 400, QImage::Format_ARGB32);
    TMSNMSG msg = Notice("stock");
    // Too short to pass for an address, so the details area must react neither to a hit nor to a
    // link query.
    msg.ContentURL = QStringLiteral("#");
    msg.Link = MakeRef<TUniqueElement>();
    Ref<TMSNNotifyItem> card = DrawnCard(msg, image);
    const TMsnLayout& l = card->NativeLayout();
    EXPECT_EQ(card->HitTest(l.UrlRect().center()), NotifyHitNothing);
    EXPECT_FALSE(card->GetLinkElement(l.UrlRect().center()));
    // No event is set here, so the same area that was an action above now reports the link.
    EXPECT_EQ(card->HitTest(l.ActionRect().center()), NotifyHitLink);
    EXPECT_EQ(card->IID(), TMSNNotifyItem::ItemIID);
}

TEST_F(TNotifyCenterTest, HeightIsTenLinesOrTheWrappedContentAndFourLines) {
    QImage image(400, 400, QImage::Format_ARGB32);
    QPainter painter(&image);
    TMSNMSG msg = Notice("short");
    // Without content the wrapped text cannot exceed the minimum, which leaves the height at ten
    // lines.
    msg.Content.clear();
    Ref<TMSNNotifyItem> shortCard = MakeRef<TMSNNotifyItem>(msg);
    // The line height is taken from a Chinese and a Latin character together, in the application
    // font and for the image's resolution, because the card's own height depends on the same
    // metrics.
    const int line = QFontMetrics(QApplication::font(), &image).boundingRect(QRect(), 0, "王A").height();
    EXPECT_EQ(shortCard->GetHeight(&painter, 300), 10 * line);

    // At a width of 100, 400 characters wrap into far more lines than the minimum covers, so the
    // content decides the height.
    msg.Content = QString(400, QChar(u'字'));
    Ref<TMSNNotifyItem> longCard = MakeRef<TMSNNotifyItem>(msg);
    const int height = longCard->GetHeight(&painter, 100);
    EXPECT_GT(height, 10 * line);
    // After taking off the four fixed lines, what remains must divide evenly by the line height; a
    // remainder would mean that a line is cut.
    EXPECT_EQ((height - 4 * line) % line, 0) << "whole wrapped lines plus four";
}

} // namespace

TEST_F(TNotifyCenterTest, NoticeKindsFindTheirOwnIcons) {
    for (const char* name : {"ZIcon_Fun", "ZIcon_Broadcast", "ZIcon_Trade", "ZIcon_Vote", "ZIcon_Upgrade"}) {
        SCOPED_TRACE(name);
        // The path starts with ":/", so the icon comes from the resources built into the program.
        // A name missing there gives a null image.
        const QImage icon(QStringLiteral(":/icons/%1.png").arg(QLatin1String(name)));
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(icon.size(), QSize(32, 32));
        EXPECT_TRUE(icon.hasAlphaChannel());
    }
}
