// Small classes that several parts share: a month as an interface value, the navigation
// history of a window, the drop target of a tree of elements with the in-program drag data,
// pools of elements kept by GUID, and the base of idle-time jobs.
// User-interface thread only; the history holds its entries, pools hold their elements.
#pragma once

#include "core/uBaseClass.h"
#include "core/uCommFunc.h"
#include "core/uUIdef.h"
#include "core/uinterface.h"

#include <QMimeData>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPoint>

#include <cstdint>
#include <unordered_map>
#include <vector>

class QRubberBand;
class QTimer;
class QTreeView;
class QWidget;

namespace kv {

class TMonth : public TLifeObject, public virtual IMonth {
public:
    TMonth(int year, int month) : FY(year), FM(month) {}

    int Get_Year() override { return FY; }
    int Get_Month() override { return FM; }
    QString Caption() override; // "2015年 12月"
    // From the first moment of the month to the end of its last day minus 1 ms.
    TBetweenAnd GetRange() override;
    // Raises Exception when the month lies outside the calendar (years 1 to 9999).
    Ref<IMonth> IncMonth(int n) override;
    bool IsSame(int year, int month) override { return year == FY && month == FM; }

private:
    int32_t FY;
    int32_t FM;
};

// The back-and-forward history of a window, oldest entry first. Pushing from the middle
// inserts after the current entry; the list is never cut.
// Invariants:
//  1. NowPostion may lie past the end after Remove; then Current is null and IsLast true.
//  2. Every move of NowPostion by Push, Back, Forward, GoLast and Clear is bracketed by
//     the before-change and the changed handler; Remove moves nothing and fires nothing.
//  3. An entry outside the list is never touched: Back and Forward answer null instead.
class THistory : public TLifeObject, public virtual IRoute {
public:
    bool IsFirst() override { return NowPostion <= 0; }
    bool IsLast() override { return NowPostion >= Count() - 1; }
    void Remove(IInterface* element) override;
    void Clear() override;
    Ref<IInterface> Back(int n, bool move) override;
    Ref<IInterface> Forward(int n, bool move) override;
    Ref<IInterface> GoLast() override;
    Ref<IInterface> Current() override;
    void Push(const Ref<IInterface>& element) override;
    void DisActiveByHref(const QString& href) override;
    void DisActiveAll() override;
    void DisActiveByIID(const TGUID& iid) override;
    Ref<IRoute> SetOnCurrentChanged(TRouteEvent handler) override;
    Ref<IRoute> SetOnBeforeCurrentChange(TRouteEvent handler) override;
    // At most 10 items, nearest first; item i has tag i + 1, the element's caption ("未知"
    // for a non-element) and hint, and moves that many steps when triggered.
    bool BackMenuItems(QList<QAction*>& items) override;
    bool ForwardMenuItems(QList<QAction*>& items) override;

    int Count() const { return int(Histroys.size()); }
    int Position() const { return NowPostion; }

private:
    Ref<IInterface> EntryAt(int index) const; // null outside the list
    void MoveTo(int position);
    void FireBeforeChange();
    void FireChanged();
    QAction* NewMenuItem(int index, int tag, bool back);
    void ForEachDisActive(const std::function<bool(IInterface*)>& match);

    TRouteEvent FOnCurrentChangedEvent;
    TRouteEvent FOnBeforeCurrentChangeEvent;
    std::vector<Ref<IInterface>> Histroys;
    int32_t NowPostion = 0;
};

// Drag or clipboard data that carries an element list as the object itself: it never
// leaves the program, so the data under InterfaceListFormat only marks its presence.
class TInterfaceListMimeData : public QMimeData {
public:
    explicit TInterfaceListMimeData(Ref<IInterfaceList> elements);
    Ref<IInterfaceList> Elements() const { return FElements; }

private:
    Ref<IInterfaceList> FElements;
};

// The element list the data carries, or null.
Ref<IInterfaceList> InterfaceListOf(const QMimeData* data);

// Lets the elements shown as nodes of a tree accept dropped data (their node data answers
// IDropTargetContainer). Lives as a child of the tree and watches its viewport's drag events.
// States: idle (no data) and dragging (from DragEnter to DragLeave or Drop). From the first
// DragOver of a drag a timer repeats the pointer's tracking every 50 ms, so a resting pointer
// still expands a node and scrolls at an edge.
class TTreeViewControlDropTarget : public QObject {
public:
    explicit TTreeViewControlDropTarget(QTreeView* tree);

    void DragEnter(const QMimeData* data);
    // The point is in the tree viewport's coordinates. Makes the node there the drop-target
    // node, expands it once the pointer rested on it for more than 800 ms, scrolls one line
    // (at most every 80 ms) within a font height of an edge, and answers the node's effect.
    Qt::DropAction DragOver(const QPoint& point);
    void DragLeave();
    // The drop-target node's Drop, or S_FALSE without a node that accepts drops.
    HRESULT Drop(const QMimeData* data, Qt::DropAction& effect);

    QModelIndex DropTargetNode() const { return FDropNode; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Track(const QPoint& point); // the node, expanding and scrolling
    void SetDropNode(const QModelIndex& node);
    void EndDrag();
    Ref<IDropTargetContainer> ContainerOf(const QModelIndex& node) const;

    QTreeView* fTarget;
    QWidget* FViewport; // the tree's viewport at creation, whose drag events are watched
    const QMimeData* FDataObject = nullptr;
    uint32_t DropTargetBegintick = 0;
    uint32_t SCROLLBegintick = 0;
    QPersistentModelIndex FDropNode;
    QPoint FLastPoint;
    QRubberBand* FMark;
    QTimer* FRepeat;
};

// A pool of elements kept by GUID, with a random GUID of its own.
class TBuffPool : public TLifeObject, public virtual IBuffPool {
public:
    TBuffPool();
    TGUID IID() override { return FIID; }
    QString Caption() override;
    QString Hint() override;
    QString TypeName() override;
    Ref<IInterfaceList> Get_Elements() override { return FElements; }
    // The first element whose IUniqueObject.IID is the GUID; null when none.
    Ref<IInterface> FindByIID(const TGUID& iid) override;

private:
    TGUID FIID;
    Ref<IInterfaceList> FElements;
};

// Lists of elements by a key GUID (a type), each searched by the elements' own GUID.
struct TVectorPool {
    void Add(const TGUID& key, const Ref<IInterface>& item);
    Ref<IInterface> FindByIID(const TGUID& key, const TGUID& iid) const;
    // Takes the element of the GUID out of every list.
    void Remove(const TGUID& iid);
    void Clear();

    std::unordered_map<TGUID, Ref<IInterfaceList>> Pool;
};

// Base of every idle-time job: a step machine working for its controller (an account book,
// a user, the program). The job counts its own references and keeps the controller by plain
// pointer: a controller removes its jobs from the idle queue before it dies.
// RunStep runs DoStep with the current step and keeps its answer as the next step; an
// exception restarts the job at step 0; a negative step ends it (IsDisabled).
class TIdleAdviseSink : public TLifeObject, public virtual IIdleAdviseSink {
public:
    explicit TIdleAdviseSink(IInterface* controller) : FController(controller) {}
    IInterface* Controller() const { return FController; }

    void RunStep() override;
    QString Get_StepCaption() override { return {}; }
    uint32_t Get_IdleFrom() override { return FIdleTime.From; }
    uint32_t Get_IdleToo() override { return FIdleTime.Too; }
    int Get_IdleLevel() override { return 3; }
    bool IsDisabled() override { return FCurrstep < 0; }

protected:
    // Runs one step and answers the next; a job that has ended answers a negative step
    // again when it is called with one.
    virtual int DoStep(int step) = 0;
    int CurrStep() const { return FCurrstep; } // the step that runs next

private:
    IInterface* FController;
    struct {
        uint32_t From = 0;
        uint32_t Too = 0;
    } FIdleTime;
    int32_t FCurrstep = 0;
};

} // namespace kv
