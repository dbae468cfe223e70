// Shared small classes: month arithmetic, the navigation history with its menus, pools,
// idle-job steps, the in-program drag data and the tree drop target.
#include "core/uCommClass.h"

#include "core/Exception.h"
#include "core/UIService.h"
#include "core/tests/TestApp.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>

using namespace kv;

namespace {

// Each row counts months across year ends: 2016-03 moved by -15 passes 2015 entirely and lands in
// 2014-12, and 2016-05 moved by 31 lands in 2018-12.
TEST(TMonth, CaptionRangeAndMonthArithmetic) {
    Ref<IMonth> month = MakeRef<TMonth>(2015, 12);
    EXPECT_EQ(month->Caption(), QStringLiteral("2015年 12月"));
    EXPECT_TRUE(month->IsSame(2015, 12));
    EXPECT_FALSE(month->IsSame(2016, 12));

    struct Row {
        const char* name;
        int year, month, n, wantYear, wantMonth;
    } rows[] = {
        {"into the next year", 2015, 12, 1, 2016, 1},
        {"back over a year end", 2016, 1, -1, 2015, 12},
        {"back more than a year", 2016, 3, -15, 2014, 12},
        {"forward several years", 2016, 5, 31, 2018, 12},
        {"no move", 2016, 5, 0, 2016, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Ref<IMonth> moved = MakeRef<TMonth>(row.year, row.month)->IncMonth(row.n);
        EXPECT_EQ(moved->Get_Year(), row.wantYear);
        EXPECT_EQ(moved->Get_Month(), row.wantMonth);
    }
    // The step would lead to January 10000, beyond the last year a date can hold, so IncMonth
    // raises instead of returning a month that cannot be encoded.
    EXPECT_THROW(MakeRef<TMonth>(9999, 12)->IncMonth(1), Exception);

    TBetweenAnd range = MakeRef<TMonth>(2016, 2)->GetRange();
    EXPECT_EQ(range.From, EncodeDate(2016, 2, 1));
    EXPECT_EQ(DateTimeToStr(range.Too), QStringLiteral("2016-02-29 23:59:59"));
    // The range stops at .998 of the last second, which the text above cannot show because it ends
    // at whole seconds. The times are compared as fractions of a day, hence a tolerance of a tenth
    // of a millisecond.
    EXPECT_NEAR(range.Too, EncodeDateTime(2016, 2, 29, 23, 59, 59, 998), OneMillisecond / 10);
}

// An entry with neither a caption nor a way to be deactivated. It makes the history prove that it
// asks for an interface before using it.
class TNotElement : public TLifeObject {};

// A page of the history: an element with a link that can be deactivated.
class TPage : public TUniqueElement, public virtual IHrefElement, public virtual IDisActiveAble {
public:
    explicit TPage(QString caption, QString href = {})
        : FCaption(std::move(caption)), FHref(std::move(href)) {}
    QString Caption() override { return FCaption; }
    QString Hint() override { return FCaption + QStringLiteral(" hint"); }
    QString TypeName() override { return {}; }
    QString Href() override { return FHref; }
    QString imgsrc() override { return {}; }
    QString Get_HrefText() override { return {}; }
    // Counts calls rather than setting a flag, so a page that is reached twice by mistake shows up
    // in the totals.
    int DisActive() override {
        ++DisActives;
        return 0;
    }
    int DisActives = 0;

private:
    QString FCaption;
    QString FHref;
};

// Fixture that logs the order of the two history handlers in Events. Pages keeps one reference to
// each page, so a page whose RefCount is 1 is no longer held by the history.
class THistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        History = MakeRef<THistory>();
        History->SetOnBeforeCurrentChange([this](IRoute*) { Events << QStringLiteral("before"); })
            ->SetOnCurrentChanged([this](IRoute* sender) {
                // The history has several bases, so the cast picks the same IRoute part that the
                // handler receives.
                EXPECT_EQ(sender, static_cast<IRoute*>(History.get()));
                Events << QStringLiteral("changed");
            });
    }
    Ref<TPage> Page(const QString& caption) {
        Ref<TPage> page = MakeRef<TPage>(caption);
        Pages[caption] = page;
        return page;
    }
    // The entries, oldest first, as the history answers them.
    std::vector<Ref<IInterface>> Entries() {
        // Reads every entry with move set to false, so neither the position nor Events changes.
        // With four entries at position 1 it calls Back(1), Current, then Forward(1) to
        // Forward(3); the last answers null and ends the loop.
        std::vector<Ref<IInterface>> entries;
        const int position = History->Position();
        for (int i = position; i > 0; --i)
            entries.push_back(History->Back(i, false));
        // There may be no current entry, because a removal can leave the position just past the
        // end.
        if (Ref<IInterface> current = History->Current()) entries.push_back(current);
        for (int i = 1; Ref<IInterface> next = History->Forward(i, false); ++i)
            entries.push_back(next);
        return entries;
    }
    // Answers "nil" in two cases: when there is no current entry, and when the current one is not
    // an IElement.
    QString CurrentCaption() {
        Ref<IElement> current = Supports<IElement>(History->Current());
        return current ? current->Caption() : QStringLiteral("nil");
    }

    Ref<THistory> History;
    QStringList Events;
    std::map<QString, Ref<TPage>> Pages;
};

TEST_F(THistoryTest, PushFromTheMiddleInsertsAfterTheCurrentEntry) {
    for (const char* name : {"A", "B", "C"})
        History->Push(Page(name));
    EXPECT_EQ(History->Position(), 2);
    // Each of the three pushes fires one "before" and one "changed".
    EXPECT_EQ(Events.size(), 6);
    History->Back(2, true);
    ASSERT_EQ(CurrentCaption(), "A");

    Events.clear();
    History->Push(Page("D"));
    EXPECT_EQ(Events, QStringList({"before", "changed"}));
    EXPECT_EQ(CurrentCaption(), "D");
    EXPECT_EQ(History->Position(), 1);
    QStringList order;
    for (const Ref<IInterface>& entry : Entries())
        order << Supports<IElement>(entry)->Caption();
    // Pushing from the middle does not cut off the forward entries as a web browser does: B and C
    // stay reachable behind D.
    EXPECT_EQ(order, QStringList({"A", "D", "B", "C"}));
}

TEST_F(THistoryTest, BackAndForwardAnswerNullBeyondTheEndsWithoutMoving) {
    for (const char* name : {"A", "B", "C"})
        History->Push(Page(name));
    History->Back(1, true); // at B, position 1
    Events.clear();

    // From position 1 of three entries, two steps back would mean index -1 and two steps forward
    // index 3. Both answer null, fire no handler and leave the position alone, rather than
    // stopping at the nearest end.
    EXPECT_FALSE(History->Back(2, true));
    EXPECT_FALSE(History->Forward(2, true));
    EXPECT_TRUE(Events.isEmpty());
    EXPECT_EQ(History->Position(), 1);

    // A page has more than one interface base, so its pointer is converted to IInterface* before
    // the addresses are compared.
    EXPECT_EQ(History->Back(1, false).get(), static_cast<IInterface*>(Pages["A"].get()));
    EXPECT_EQ(History->Position(), 1) << "without move nothing moves";
    EXPECT_EQ(History->Forward(1, true).get(), static_cast<IInterface*>(Pages["C"].get()));
    EXPECT_EQ(Events, QStringList({"before", "changed"}));
    EXPECT_TRUE(History->IsLast());
    EXPECT_FALSE(History->IsFirst());
}

TEST_F(THistoryTest, RemoveKeepsThePositionAndNeverReachesOutsideTheList) {
    for (const char* name : {"A", "B", "C"})
        History->Push(Page(name));
    Events.clear();
    // Removal neither fires the handlers nor adjusts the position. Here position 2 is left
    // pointing one past the two remaining entries, so Current is null, yet IsLast holds and
    // Back(1) still finds B at index 1.
    History->Remove(Pages["C"].get()); // the current, last entry
    EXPECT_TRUE(Events.isEmpty());
    EXPECT_EQ(History->Position(), 2);
    EXPECT_FALSE(History->Current());
    EXPECT_TRUE(History->IsLast());
    EXPECT_EQ(CurrentCaption(), "nil");
    EXPECT_EQ(History->Back(1, false).get(), static_cast<IInterface*>(Pages["B"].get()));

    // With position 2 and only two entries, inserting after the current one would mean index 3.
    // The new entry goes to index 2 instead, which is the end of the list.
    History->Push(Page("D")); // appended after a removal past the end
    EXPECT_EQ(History->Position(), 2);
    History->Back(1, true); // at B in A, B, D
    // D slides from index 2 to index 1, where the unchanged position now finds it.
    History->Remove(Pages["B"].get());
    EXPECT_EQ(CurrentCaption(), "D") << "the next entry becomes current";

    History->Remove(Pages["A"].get());
    History->Remove(Pages["D"].get()); // empty list, position 1
    // The position is still 1 while the list is empty, so zero steps back means index 1 and one
    // step means index 0. Both lie outside the list and must answer null.
    EXPECT_FALSE(History->Back(0, true));
    EXPECT_FALSE(History->Back(1, true));
    QList<QAction*> items;
    // The result follows the position, not the number of items: position 1 is not the first, so
    // the answer is false although no item could be made.
    EXPECT_FALSE(History->BackMenuItems(items));
    EXPECT_TRUE(items.isEmpty()) << "no item for an entry outside the list";
}

TEST_F(THistoryTest, GoLastAndClearFireTheHandlers) {
    // An empty history has no last entry to go to, so nothing moves and no handler runs.
    EXPECT_FALSE(History->GoLast());
    EXPECT_TRUE(Events.isEmpty());
    for (const char* name : {"A", "B", "C"})
        History->Push(Page(name));
    History->Back(2, true);
    Events.clear();
    EXPECT_EQ(History->GoLast().get(), static_cast<IInterface*>(Pages["C"].get()));
    History->Clear();
    // One pair comes from GoLast and one from Clear; emptying the list counts as a change of the
    // current entry.
    EXPECT_EQ(Events, QStringList({"before", "changed", "before", "changed"}));
    EXPECT_EQ(History->Count(), 0);
    EXPECT_EQ(History->Position(), 0);
    // The one reference left is the one in Pages.
    EXPECT_EQ(Pages["A"]->RefCount(), 1) << "the history released its entries";
}

TEST_F(THistoryTest, BackMenuHoldsTheTenNearestEntriesAndMovesByTag) {
    TestApp();
    for (int i = 0; i < 15; ++i)
        History->Push(Page(QStringLiteral("P%1").arg(i)));
    // This entry takes index 15 and becomes current, leaving P0 to P14 before it.
    History->Push(MakeRef<TNotElement>());
    QList<QAction*> items;
    ASSERT_FALSE(History->BackMenuItems(items)); // 15 entries before the current one
    ASSERT_EQ(items.size(), 10);
    // Nearest first: item i carries the step count i + 1 as its data and shows the page at index
    // 14 - i. P4 to P0 fall beyond the limit of ten.
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i]->data().toInt(), i + 1);
        EXPECT_EQ(items[i]->text(), QStringLiteral("P%1").arg(14 - i));
        EXPECT_EQ(items[i]->toolTip(), QStringLiteral("P%1 hint").arg(14 - i));
    }
    // The third item carries 3, so triggering it goes from index 15 to 12, which is P12.
    items[2]->trigger();
    EXPECT_EQ(CurrentCaption(), "P12");
    // The caller owns the actions. qDeleteAll frees them but leaves their dangling pointers in the
    // list, so the next menu call has to empty the list before filling it, as the size of 3 below
    // confirms.
    qDeleteAll(items);

    ASSERT_FALSE(History->ForwardMenuItems(items));
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), "P13");
    // An entry that is not an IElement still gets an item, under a fixed caption, so the step
    // counts of its neighbours stay right.
    EXPECT_EQ(items[2]->text(), QStringLiteral("未知"));
    items[1]->trigger();
    EXPECT_EQ(CurrentCaption(), "P14");
    qDeleteAll(items);

    History->GoLast();
    // True means there is nowhere to go in that direction, and the stale items of the previous
    // menu are gone.
    EXPECT_TRUE(History->ForwardMenuItems(items));
    EXPECT_TRUE(items.isEmpty());
    History->Back(15, true);
    EXPECT_TRUE(History->BackMenuItems(items));
    EXPECT_TRUE(items.isEmpty());
}

TEST_F(THistoryTest, DisActiveReachesTheMatchingEntries) {
    Ref<TPage> a = MakeRef<TPage>("A", "velms:a"), b = MakeRef<TPage>("B", "velms:b");
    // The random id sets b apart from a, so the call by IID can reach only b.
    b->SetRandomUniqueIID();
    History->Push(a);
    History->Push(b);
    // This entry cannot be deactivated, and the calls below have to pass over it without failing.
    History->Push(MakeRef<TNotElement>());
    History->DisActiveByHref("velms:a");
    History->DisActiveByHref("VELMS:A"); // the text must match exactly
    History->DisActiveByIID(b->IID());
    // Only the exact href counted: the upper-case call added nothing. DisActiveAll then adds one
    // more to each page.
    EXPECT_EQ(a->DisActives, 1);
    EXPECT_EQ(b->DisActives, 1);
    History->DisActiveAll();
    EXPECT_EQ(a->DisActives, 2);
    EXPECT_EQ(b->DisActives, 2);
}

TEST(TBuffPool, FindsElementsByTheirOwnGUID) {
    Ref<TBuffPool> pool = MakeRef<TBuffPool>(), other = MakeRef<TBuffPool>();
    // Every pool gets an id of its own when it is made, so two pools never share GUID_NULL.
    EXPECT_NE(pool->IID(), GUID_NULL);
    EXPECT_NE(pool->IID(), other->IID());
    EXPECT_EQ(pool->Caption(), QStringLiteral("缓冲池"));
    EXPECT_EQ(pool->TypeName(), QStringLiteral("缓冲池"));

    Ref<TPage> a = MakeRef<TPage>("A"), b = MakeRef<TPage>("B");
    a->SetRandomUniqueIID();
    // The two pages share one id on purpose, to fix which of them a lookup answers: the one added
    // earlier.
    b->SetUniqueIID(a->IID());
    pool->Get_Elements()->Add(a);
    pool->Get_Elements()->Add(b);
    EXPECT_EQ(pool->FindByIID(a->IID()).get(), static_cast<IInterface*>(a.get())) << "the first one wins";
    EXPECT_FALSE(pool->FindByIID(CreateRandomGUID()));
}

// The first id chooses a list and the second finds an element in it, so the same element id under
// another key is not found. Clear drops the lists together with their references, which leaves the
// count of a at 1.
TEST(TVectorPool, KeepsOneListPerKey) {
    const TGUID wares = CreateRandomGUID(), rooms = CreateRandomGUID();
    Ref<TPage> a = MakeRef<TPage>("A");
    a->SetRandomUniqueIID();
    TVectorPool pool;
    EXPECT_FALSE(pool.FindByIID(wares, a->IID())) << "nothing before the first Add";
    pool.Add(wares, a);
    EXPECT_EQ(pool.FindByIID(wares, a->IID()).get(), static_cast<IInterface*>(a.get()));
    EXPECT_FALSE(pool.FindByIID(rooms, a->IID()));
    pool.Clear();
    EXPECT_FALSE(pool.FindByIID(wares, a->IID()));
    EXPECT_EQ(a->RefCount(), 1);
}

// A job that records its steps, raises at step 1 once and ends after step 2.
class TStepJob : public TIdleAdviseSink {
public:
    using TIdleAdviseSink::TIdleAdviseSink;
    std::vector<int> Steps;
    bool RaiseOnce = true;

protected:
    // The return value is the step for the next run, and a negative one ends the job: 0 leads to
    // 1, 1 to 2, and 2 to -1.
    int DoStep(int step) override {
        Steps.push_back(step);
        if (step == 1 && RaiseOnce) {
            // Cleared before the throw, so the second attempt at step 1 gets through.
            RaiseOnce = false;
            throw Exception("the book is closed");
        }
        return step < 0 || step >= 2 ? -1 : step + 1;
    }
};

TEST(TIdleAdviseSink, StepsRestartAfterAnExceptionAndEndOnANegativeStep) {
    uint32_t now = 1000;
    // Every reading moves the clock by 5, so the recorded times also reveal how often it was read.
    SetTickSource([&now] { return now += 5; });
    Ref<TUniqueElement> owner = MakeRef<TUniqueElement>();
    Ref<TStepJob> job = MakeRef<TStepJob>(owner.get());
    EXPECT_EQ(job->Get_IdleFrom(), 0u);
    EXPECT_EQ(job->Get_IdleLevel(), 3);
    EXPECT_TRUE(job->Get_StepCaption().isEmpty());

    for (int i = 0; i < 5; ++i)
        job->RunStep();
    // Run two raises at step 1. The exception stays inside RunStep and the job begins again at
    // step 0, so runs three to five do 0, 1 and 2.
    EXPECT_EQ(job->Steps, std::vector<int>({0, 1, 0, 1, 2}));
    EXPECT_TRUE(job->IsDisabled());
    // These values fit two readings per run, one at its start and one at its end: the first run
    // reads 1005 and 1010, the fifth 1045 and 1050. The run that raised is timed as well.
    EXPECT_EQ(job->Get_IdleFrom(), 1045u);
    EXPECT_EQ(job->Get_IdleToo(), 1050u);

    EXPECT_EQ(job->Controller(), owner.get());
    EXPECT_EQ(owner->RefCount(), 1) << "the job is freed by its own count, never keeping its controller";
    // The tick source refers to the local variable now, so it must be dropped before this function
    // returns.
    SetTickSource({});
}

TEST(TInterfaceListMimeData, CarriesTheElementListInsideTheProgram) {
    Ref<IInterfaceList> list = MakeRef<TInterfaceList>();
    list->Add(MakeRef<TPage>("A"));
    TInterfaceListMimeData data(list);
    EXPECT_TRUE(data.hasFormat(QStringLiteral("interfaceList Format")));
    EXPECT_EQ(InterfaceListOf(&data).get(), list.get());
    // The right format name with plain bytes behind it is not enough. Only a data object that
    // really holds a list answers one.
    QMimeData foreign;
    foreign.setData(QStringLiteral("interfaceList Format"), "1");
    EXPECT_FALSE(InterfaceListOf(&foreign)) << "a list never comes from outside the program";
    EXPECT_FALSE(InterfaceListOf(nullptr));
}

// A folder node that accepts drops.
class TDropFolder : public TLifeObject, public virtual IDropTargetContainer {
public:
    Qt::DropAction DragOver(const QMimeData* data) override {
        Seen = data;
        // Seen is set before this, so a refused drag still records what was offered.
        if (Refuse) throw Exception("no drop here");
        return Qt::MoveAction;
    }
    HRESULT Drop(const QMimeData* data, Qt::DropAction& effect) override {
        Seen = data;
        ++Drops;
        effect = Qt::MoveAction;
        return S_OK;
    }
    const QMimeData* Seen = nullptr;
    int Drops = 0;
    bool Refuse = false;
};

// Fixture with a real tree and a clock moved by hand, so the limits of 800 ms and 80 ms can be met
// to the millisecond without waiting. Folder holds a drop container in its node data and Plain
// holds none.
class TDropTargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetTickSource([this] { return Now; });
        Tree.setHeaderHidden(true);
        // A low window with 42 top-level rows gives the scroll bar a range, which the scrolling
        // test relies on.
        Tree.resize(200, 120);
        Folder = new QTreeWidgetItem(&Tree, QStringList("folder"));
        Folder->setData(0, NodeDataRole, QVariant::fromValue(Ref<IInterface>(Container)));
        for (int i = 0; i < 3; ++i)
            new QTreeWidgetItem(Folder, QStringList(QStringLiteral("child %1").arg(i)));
        Plain = new QTreeWidgetItem(&Tree, QStringList("plain"));
        for (int i = 0; i < 40; ++i)
            new QTreeWidgetItem(&Tree, QStringList(QStringLiteral("row %1").arg(i)));
        Target = new TTreeViewControlDropTarget(&Tree);
        // The tree has to be shown and laid out before At can answer real item positions.
        Tree.show();
        QApplication::processEvents();
    }
    // The tick source captures this fixture, so it must be dropped before the fixture is
    // destroyed.
    void TearDown() override { SetTickSource({}); }
    QPoint At(QTreeWidgetItem* item) { return Tree.visualItemRect(item).center(); }

    uint32_t Now = 10000;
    Ref<TDropFolder> Container = MakeRef<TDropFolder>();
    // Declared before Tree because members are built in order of declaration and a widget needs
    // the application object first. Destruction runs the other way round, so the tree goes before
    // the application.
    TTestApp App;
    QTreeWidget Tree;
    QTreeWidgetItem* Folder = nullptr;
    QTreeWidgetItem* Plain = nullptr;
    TTreeViewControlDropTarget* Target = nullptr;
    TInterfaceListMimeData Data{MakeRef<TInterfaceList>()};
};

TEST_F(TDropTargetTest, RestingOnACollapsedFolderExpandsItAfter800Ms) {
    Target->DragEnter(&Data);
    EXPECT_EQ(Target->DragOver(At(Folder)), Qt::MoveAction);
    EXPECT_EQ(Target->DropTargetNode(), Tree.indexFromItem(Folder));
    EXPECT_EQ(Container->Seen, &Data);
    Now += 800;
    Target->DragOver(At(Folder));
    // Exactly 800 ms is not yet enough; the rest must last longer, as the 801 ms below shows.
    EXPECT_FALSE(Folder->isExpanded());
    Now += 1;
    Target->DragOver(At(Folder));
    EXPECT_TRUE(Folder->isExpanded());

    EXPECT_EQ(Target->DragOver(At(Plain)), Qt::IgnoreAction) << "a node without a container takes nothing";
    EXPECT_EQ(Target->DropTargetNode(), Tree.indexFromItem(Plain));
}

TEST_F(TDropTargetTest, APointerThatStopsMovingStillExpandsTheFolder) {
    Target->DragEnter(&Data);
    Target->DragOver(At(Folder));
    // The fake clock passes the limit, but no further DragOver follows. The target has to notice
    // by itself while the event loop runs for 150 ms of real time.
    Now += 801;
    QEventLoop wait;
    QTimer::singleShot(150, &wait, &QEventLoop::quit); // Qt sends no moves while the pointer rests
    wait.exec();
    EXPECT_TRUE(Folder->isExpanded());
    Target->DragLeave();
}

TEST_F(TDropTargetTest, MovingAwayRestartsTheRest) {
    Target->DragEnter(&Data);
    Target->DragOver(At(Folder));
    Now += 500;
    Target->DragOver(At(Plain));
    Now += 500;
    // The rest is counted anew from here. By the last call 1500 ms have passed since the folder
    // was first touched, but only 500 ms since the pointer came back.
    Target->DragOver(At(Folder));
    Now += 500;
    Target->DragOver(At(Folder));
    EXPECT_FALSE(Folder->isExpanded());
}

TEST_F(TDropTargetTest, ScrollsOneLineNearAnEdgeAtMostEvery80Ms) {
    Target->DragEnter(&Data);
    const QPoint bottom(20, Tree.viewport()->height() - 2);
    QScrollBar* bar = Tree.verticalScrollBar();
    // Enough range that the values checked below are not held back by the end of the bar.
    ASSERT_GT(bar->maximum(), 2);
    // The first move near the edge scrolls at once; only later ones wait for more than 80 ms to
    // pass, so 80 does nothing and 81 scrolls.
    Target->DragOver(bottom);
    EXPECT_EQ(bar->value(), 1);
    Now += 80;
    Target->DragOver(bottom);
    EXPECT_EQ(bar->value(), 1);
    Now += 1;
    Target->DragOver(bottom);
    EXPECT_EQ(bar->value(), 2);
    Now += 100;
    Target->DragOver(QPoint(20, 1));
    EXPECT_EQ(bar->value(), 1);
}

TEST_F(TDropTargetTest, DropGoesToTheDropTargetNodeAndClearsIt) {
    Target->DragEnter(&Data);
    Target->DragOver(At(Folder));
    // Starts as a different action, so the check below proves that the container's answer is
    // passed out.
    Qt::DropAction effect = Qt::CopyAction;
    // Drop gets no position. It goes to the node remembered from the last DragOver, so a DragOver
    // has to come first.
    EXPECT_EQ(Target->Drop(&Data, effect), S_OK);
    EXPECT_EQ(effect, Qt::MoveAction);
    EXPECT_EQ(Container->Drops, 1);
    EXPECT_FALSE(Target->DropTargetNode().isValid());

    Target->DragEnter(&Data);
    Target->DragOver(At(Plain));
    // With no container under the pointer the answer is S_FALSE, and the remembered node is
    // cleared all the same.
    EXPECT_EQ(Target->Drop(&Data, effect), S_FALSE);
    EXPECT_FALSE(Target->DropTargetNode().isValid());
    EXPECT_EQ(Container->Drops, 1);
}

// Sends real Qt events to the viewport instead of calling the target, which checks the link
// between the two and that the container's answer ends up as the event's accepted state and drop
// action.
TEST_F(TDropTargetTest, ViewportDragEventsReachTheContainer) {
    const QPointF folder = At(Folder);
    QDragEnterEvent enter(folder.toPoint(), Qt::CopyAction | Qt::MoveAction, &Data, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(Tree.viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::MoveAction);

    QDragMoveEvent overPlain(At(Plain), Qt::CopyAction | Qt::MoveAction, &Data, Qt::LeftButton,
                             Qt::NoModifier);
    QApplication::sendEvent(Tree.viewport(), &overPlain);
    EXPECT_FALSE(overPlain.isAccepted());

    // The move over Plain changed the remembered node, so the drag must come back to the folder
    // before the drop.
    QDragMoveEvent over(folder.toPoint(), Qt::CopyAction | Qt::MoveAction, &Data, Qt::LeftButton,
                        Qt::NoModifier);
    QApplication::sendEvent(Tree.viewport(), &over);
    EXPECT_TRUE(over.isAccepted());

    QDropEvent drop(folder, Qt::CopyAction | Qt::MoveAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Tree.viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::MoveAction);
    EXPECT_EQ(Container->Drops, 1);
}

TEST_F(TDropTargetTest, ARefusingNodeShowsItsErrorAndTakesNothing) {
    TScriptedUIService ui;
    Container->Refuse = true;
    QDragEnterEvent enter(At(Folder), Qt::MoveAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Tree.viewport(), &enter);
    QDragMoveEvent over(At(Folder), Qt::MoveAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Tree.viewport(), &over);
    EXPECT_FALSE(over.isAccepted());
    // The enter and the move each ask the container, so its exception is shown twice. It is turned
    // into a message and a refusal and does not escape through Qt's event delivery.
    ASSERT_EQ(ui.ShownOf(TUIKind::Error).size(), 2);
    EXPECT_EQ(ui.ShownOf(TUIKind::Error)[0].Text, QStringLiteral("no drop here"));
}

} // namespace
