// The shared small classes: month, history, drop target and drag data, pools, idle jobs.
#include "core/uCommClass.h"

#include "core/DateTime.h"
#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/UIService.h"
#include "core/Variant.h"
#include "core/uTypedef.h"
#include "core/velm.XMLWriter.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QRubberBand>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

namespace kv {

// ---- TMonth

QString TMonth::Caption() {
    return Format(u"%d年 %d月", {FY, FM});
}

Ref<IMonth> TMonth::IncMonth(int n) {
    // Counting from day 1 keeps the day from mattering, since every month has one. December 2015
    // with n = 1 becomes 2016-01-01 and so year 2016, month 1. This object stays as it is and a
    // new one is answered.
    int year, month, day;
    DecodeDate(kv::IncMonth(EncodeDate(FY, FM, 1), n), year, month, day);
    return MakeRef<TMonth>(year, month);
}

TBetweenAnd TMonth::GetRange() {
    return MonthBetweenAnd(FY, FM);
}

// ---- THistory

Ref<IInterface> THistory::EntryAt(int index) const {
    // The sign is tested before the cast, because a negative index would turn into a huge size_t.
    // The upper test also covers a NowPostion left past the end.
    if (index < 0 || index >= Count()) return {};
    return Histroys[size_t(index)];
}

void THistory::FireBeforeChange() {
    if (FOnBeforeCurrentChangeEvent) FOnBeforeCurrentChangeEvent(this);
}

void THistory::FireChanged() {
    if (FOnCurrentChangedEvent) FOnCurrentChangedEvent(this);
}

// Checks no range itself: Back and Forward come here only after EntryAt found an entry, GoLast
// only with a list that is not empty. The first handler still sees the old position, the second
// the new one.
void THistory::MoveTo(int position) {
    FireBeforeChange();
    NowPostion = position;
    FireChanged();
}

void THistory::Push(const Ref<IInterface>& element) {
    FireBeforeChange();
    // Tested after the before-change handler has run, so a change it made to the list counts. With
    // entries A, B, C and position 0, a pushed X gives A, X, B, C and position 1.
    if (NowPostion + 1 < Count()) {
        ++NowPostion;
        Histroys.insert(Histroys.begin() + NowPostion, element);
    } else {
        Histroys.push_back(element);
        // Taken from Count instead of adding one, which also brings a position past the end back
        // into the list: position 3 with 2 entries left becomes 2 after the append. An empty list
        // ends at position 0.
        NowPostion = Count() - 1;
    }
    FireChanged();
}

Ref<IInterface> THistory::Back(int n, bool move) {
    if (NowPostion < n) return {};
    // The reference is taken before MoveTo, so the entry stays alive for the caller even if a
    // handler drops it from the history. With move false this is a mere look: no position changes
    // and no handler fires.
    Ref<IInterface> entry = EntryAt(NowPostion - n);
    if (entry && move) MoveTo(NowPostion - n);
    return entry;
}

Ref<IInterface> THistory::Forward(int n, bool move) {
    if (NowPostion + n >= Count()) return {};
    Ref<IInterface> entry = EntryAt(NowPostion + n);
    if (entry && move) MoveTo(NowPostion + n);
    return entry;
}

Ref<IInterface> THistory::GoLast() {
    if (Histroys.empty()) return {};
    Ref<IInterface> last = Histroys.back();
    // Both handlers fire even when the last entry is already the current one.
    MoveTo(Count() - 1);
    return last;
}

Ref<IInterface> THistory::Current() {
    return EntryAt(NowPostion);
}

void THistory::Remove(IInterface* element) {
    // Compares by object identity and finds the earliest match only; the same element pushed twice
    // keeps its later entry.
    auto it = std::find_if(Histroys.begin(), Histroys.end(),
                           [element](const Ref<IInterface>& entry) { return entry.get() == element; });
    if (it == Histroys.end()) return;
    Ref<IInterface> dying = std::move(*it); // released once the list is consistent
    Histroys.erase(it);
}

void THistory::Clear() {
    FireBeforeChange();
    // The old entries are released when this local goes out of scope, after the changed handler.
    // Whatever their destructors call then finds an empty history at position 0.
    std::vector<Ref<IInterface>> dying;
    dying.swap(Histroys);
    NowPostion = 0;
    FireChanged();
}

void THistory::ForEachDisActive(const std::function<bool(IInterface*)>& match) {
    const std::vector<Ref<IInterface>> entries = Histroys; // DisActive may change the history
    // The copy holds a reference to each entry, so one that an earlier DisActive removed from the
    // history stays alive and still gets its turn.
    for (const Ref<IInterface>& entry : entries)
        if (match(entry.get()))
            if (Ref<IDisActiveAble> able = Supports<IDisActiveAble>(entry)) able->DisActive();
}

void THistory::DisActiveAll() {
    ForEachDisActive([](IInterface*) { return true; });
}

void THistory::DisActiveByHref(const QString& href) {
    ForEachDisActive([&href](IInterface* entry) {
        Ref<IHrefElement> linked = Supports<IHrefElement>(entry);
        return linked && linked->Href() == href;
    });
}

void THistory::DisActiveByIID(const TGUID& iid) {
    ForEachDisActive([&iid](IInterface* entry) {
        Ref<IUniqueObject> unique = Supports<IUniqueObject>(entry);
        return unique && unique->IID() == iid;
    });
}

// There is one slot per event: a new handler replaces the former one, and an empty one turns the
// notice off. Answers the history itself so that calls can be chained.
Ref<IRoute> THistory::SetOnCurrentChanged(TRouteEvent handler) {
    FOnCurrentChangedEvent = std::move(handler);
    return Ref<IRoute>(this);
}

Ref<IRoute> THistory::SetOnBeforeCurrentChange(TRouteEvent handler) {
    FOnBeforeCurrentChangeEvent = std::move(handler);
    return Ref<IRoute>(this);
}

// The action is made without a parent, so whoever receives the list has to free it. index picks
// the entry whose texts are shown; tag is the number of steps to it.
QAction* THistory::NewMenuItem(int index, int tag, bool back) {
    auto* item = new QAction();
    if (Ref<IElement> element = Supports<IElement>(EntryAt(index))) {
        item->setText(element->Caption());
        item->setToolTip(element->Hint());
        item->setStatusTip(element->Hint());
    } else {
        item->setText(QStringLiteral("未知"));
    }
    item->setData(tag);
    // The item keeps the history alive: a menu may outlive the window's current history.
    QObject::connect(item, &QAction::triggered, item, Guarded([self = Ref<THistory>(this), tag, back] {
                         if (back)
                             self->Back(tag, true);
                         else
                             self->Forward(tag, true);
                     }));
    return item;
}

bool THistory::BackMenuItems(QList<QAction*>& items) {
    // Clearing the list only forgets the pointers; actions from an earlier call are not deleted
    // here.
    items.clear();
    // True tells the caller that there is no earlier position to offer.
    if (NowPostion < 1) return true;
    const int count = std::min(10, int(NowPostion));
    // At position 12 the items are entries 11 down to 2 with tags 1 to 10. After removals the
    // position may lie past the end, so indexes outside the list are skipped while the tags keep
    // counting: position 3 with 2 entries left starts at entry 1 with tag 2, which is where
    // Back(2) lands.
    for (int i = 0; i < count; ++i)
        if (NowPostion - i - 1 < Count()) items << NewMenuItem(NowPostion - i - 1, i + 1, true);
    return false;
}

bool THistory::ForwardMenuItems(QList<QAction*>& items) {
    items.clear();
    if (NowPostion >= Count() - 1) return true;
    // With 5 entries and position 1 this gives 3 items, entries 2 to 4. The bound already keeps
    // each index inside the list, so the loop needs no test of its own.
    const int count = std::min(10, Count() - NowPostion - 1);
    for (int i = 0; i < count; ++i)
        items << NewMenuItem(NowPostion + 1 + i, i + 1, false);
    return false;
}

// ---- drag data

TInterfaceListMimeData::TInterfaceListMimeData(Ref<IInterfaceList> elements)
    : FElements(std::move(elements)) {
    // Reads the member, because the parameter has been moved from by now.
    setData(QString::fromUtf16(InterfaceListFormat), QByteArray::number(FElements ? FElements->Count() : 0));
}

Ref<IInterfaceList> InterfaceListOf(const QMimeData* data) {
    // The cast answers null for null data as well as for data of another class, so both end in the
    // null list below.
    auto* own = dynamic_cast<const TInterfaceListMimeData*>(data);
    if (!own || !own->hasFormat(QString::fromUtf16(InterfaceListFormat))) return {};
    return own->Elements();
}

// ---- TTreeViewControlDropTarget

namespace {

constexpr uint32_t ExpandRestMs = 800;
constexpr uint32_t ScrollEveryMs = 80;
// Shorter than both waits above, as they are only checked on a tick or a pointer move. With the
// pointer at rest, ticks at 50 and 100 ms scroll at 100, the first one beyond 80.
constexpr int RepeatMs = 50;

} // namespace

// The tree owns this object and the viewport owns the mark, so neither needs freeing by hand.
TTreeViewControlDropTarget::TTreeViewControlDropTarget(QTreeView* tree)
    : QObject(tree), fTarget(tree), FViewport(tree->viewport()),
      FMark(new QRubberBand(QRubberBand::Rectangle, tree->viewport())), FRepeat(new QTimer(this)) {
    FMark->hide();
    FRepeat->setInterval(RepeatMs);
    connect(FRepeat, &QTimer::timeout, this, Guarded([this] { Track(FLastPoint); }));
    tree->setAcceptDrops(true);
    FViewport->setAcceptDrops(true);
    FViewport->installEventFilter(this);
}

Ref<IDropTargetContainer> TTreeViewControlDropTarget::ContainerOf(const QModelIndex& node) const {
    if (!node.isValid()) return {};
    return Supports<IDropTargetContainer>(NodeDataOf(node));
}

void TTreeViewControlDropTarget::SetDropNode(const QModelIndex& node) {
    // Kept as a persistent index, so it follows its node when rows are inserted or removed above
    // it, and turns invalid when the node itself goes.
    FDropNode = node;
    if (node.isValid()) {
        FMark->setGeometry(fTarget->visualRect(node));
        FMark->show();
    } else {
        FMark->hide();
    }
}

void TTreeViewControlDropTarget::DragEnter(const QMimeData* data) {
    // Borrowed from the event, not owned; EndDrag forgets it. The timer waits for the first Track,
    // since no point is known yet.
    FDataObject = data;
}

void TTreeViewControlDropTarget::Track(const QPoint& point) {
    FLastPoint = point;
    if (FDataObject && !FRepeat->isActive()) FRepeat->start();
    // Differences of these ticks are unsigned and so survive the wrap at 2^32: from 4294967000 to
    // 200 is 496 ms.
    const uint32_t now = GetTickCount();
    QModelIndex node = fTarget->indexAt(point);
    // The rest time runs on only over the same collapsed node with children; any other case
    // restarts it below. A node entered at 1000 is not yet expanded at 1800, as exactly 800 is not
    // enough, but is at 1850.
    if (node.isValid() && node == QModelIndex(FDropNode) && node.model()->hasChildren(node) &&
        !fTarget->isExpanded(node)) {
        if (now - DropTargetBegintick > ExpandRestMs) {
            fTarget->expand(node);
            DropTargetBegintick = now;
        }
    } else {
        DropTargetBegintick = now;
        SetDropNode(node);
    }

    // The clock restarts even when the pointer is near no edge. Vertical and horizontal edges are
    // tested apart, so a corner scrolls both ways. With a font height of 16 and a viewport 200
    // high, y below 16 scrolls up and y above 183 scrolls down.
    if (now - SCROLLBegintick > ScrollEveryMs) {
        SCROLLBegintick = now;
        const int edge = QFontMetrics(fTarget->font()).height();
        const QRect client = fTarget->viewport()->rect();
        if (point.y() < client.top() + edge)
            fTarget->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        else if (point.y() > client.bottom() - edge)
            fTarget->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        if (point.x() < client.left() + edge)
            fTarget->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        else if (point.x() > client.right() - edge)
            fTarget->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    }
    if (FDropNode.isValid()) FMark->setGeometry(fTarget->visualRect(FDropNode)); // it may have moved
}

Qt::DropAction TTreeViewControlDropTarget::DragOver(const QPoint& point) {
    // Must come first, as it chooses the node whose container is asked next. The timer calls Track
    // alone, so a resting pointer does not ask the container again.
    Track(point);
    Ref<IDropTargetContainer> container = ContainerOf(FDropNode);
    return container ? container->DragOver(FDataObject) : Qt::IgnoreAction;
}

void TTreeViewControlDropTarget::EndDrag() {
    FRepeat->stop();
    FDataObject = nullptr;
    SetDropNode({});
}

void TTreeViewControlDropTarget::DragLeave() {
    EndDrag();
}

HRESULT TTreeViewControlDropTarget::Drop(const QMimeData* data, Qt::DropAction& effect) {
    // Looked up before EndDrag, which clears the node. The drop goes to the node last tracked; no
    // position is taken from the drop itself.
    Ref<IDropTargetContainer> container = ContainerOf(FDropNode);
    EndDrag(); // cleared whether the drop succeeds or raises
    return container ? container->Drop(data, effect) : S_FALSE;
}

bool TTreeViewControlDropTarget::eventFilter(QObject* watched, QEvent* event) {
    if (watched != FViewport) return false; // compared only: the tree may be dying
    // Answering true stops the event here, so the viewport's own drag handling does not see it.
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* e = static_cast<QDragEnterEvent*>(event);
        Qt::DropAction effect = Qt::IgnoreAction;
        Guard([&] {
            DragEnter(e->mimeData());
            effect = DragOver(e->position().toPoint());
        });
        e->setDropAction(effect);
        e->accept(); // keeps the moves coming even where nothing can be dropped yet
        return true;
    }
    case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        // Stays IgnoreAction if DragOver does not finish, and the move is then refused.
        Qt::DropAction effect = Qt::IgnoreAction;
        Guard([&] { effect = DragOver(e->position().toPoint()); });
        e->setDropAction(effect);
        e->setAccepted(effect != Qt::IgnoreAction);
        return true;
    }
    case QEvent::DragLeave:
        DragLeave();
        return true;
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        Qt::DropAction effect = e->dropAction();
        HRESULT result = S_FALSE;
        Guard([&] { result = Drop(e->mimeData(), effect); });
        e->setDropAction(effect);
        // Both are needed: S_FALSE means that no container took the data, and a container may also
        // set the effect to IgnoreAction.
        e->setAccepted(result == S_OK && effect != Qt::IgnoreAction);
        return true;
    }
    default:
        return false;
    }
}

// ---- pools

TBuffPool::TBuffPool() : FIID(CreateRandomGUID()), FElements(MakeRef<TInterfaceList>()) {}

QString TBuffPool::Caption() {
    return QStringLiteral("缓冲池");
}

QString TBuffPool::Hint() {
    return QStringLiteral("缓冲池");
}

QString TBuffPool::TypeName() {
    return QStringLiteral("缓冲池");
}

Ref<IInterface> TBuffPool::FindByIID(const TGUID& iid) {
    int i = IndexOfIID(iid, FElements.get());
    return i < 0 ? nullptr : FElements->Get(i);
}

void TVectorPool::Add(const TGUID& key, const Ref<IInterface>& item) {
    // The first use of a key creates an empty reference, filled on the next line. An element
    // already in the list is added again, as nothing here looks for duplicates.
    Ref<IInterfaceList>& list = Pool[key];
    if (!list) list = MakeRef<TInterfaceList>();
    list->Add(item);
}

Ref<IInterface> TVectorPool::FindByIID(const TGUID& key, const TGUID& iid) const {
    // Uses find because indexing would add an empty entry for an unknown key.
    auto found = Pool.find(key);
    if (found == Pool.end()) return {};
    int i = IndexOfIID(iid, found->second.get());
    return i < 0 ? nullptr : found->second->Get(i);
}

void TVectorPool::Remove(const TGUID& iid) {
    for (auto& [key, list] : Pool) {
        const int found = IndexOfIID(iid, list.get());
        if (found < 0) continue;
        // The list is rebuilt without the found item: with found = 1 of three, items 0 and 2 are
        // kept in order. Only one match per list goes, and a list that becomes empty stays under
        // its key. Anyone still holding the old list sees its old content.
        const Ref<IInterfaceList> kept = MakeRef<TInterfaceList>();
        for (int i = 0; i < list->Count(); ++i)
            if (i != found) kept->Add(list->Get(i));
        list = kept;
    }
}

void TVectorPool::Clear() {
    // Empties the lists themselves before dropping them, so a holder of one sees it empty too,
    // unlike after Remove.
    for (auto& [key, list] : Pool)
        list->Clear();
    Pool.clear();
}

// ---- TIdleAdviseSink

void TIdleAdviseSink::RunStep() {
    FIdleTime.From = GetTickCount();
    try {
        // The step changes only when DoStep returns. If step 0 answers 1 and step 1 answers -1,
        // IsDisabled is true after the second run. A negative step is not stopped here but passed
        // on to DoStep.
        FCurrstep = DoStep(FCurrstep);
    } catch (const std::exception&) {
        FCurrstep = 0; // the job starts again at its first step; nothing is reported
    }
    FIdleTime.Too = GetTickCount();
}

} // namespace kv
