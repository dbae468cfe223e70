// Root interfaces that every element of the program answers: identity (IUniqueObject),
// the column-settings key, the implementing class, the element's texts, and the shared
// interfaces of lists, reading on demand, searching and progress reporting, views and silk,
// histories, months, pools and idle jobs.
// Interface methods are non-const, as elements compute and memoise their answers.
#pragma once

#include "core/Interface.h"
#include "core/Variant.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <typeinfo>

class QAction;

namespace kv {

struct TBetweenAnd;

class IUniqueObject : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{D30DAE80-D3F8-41CC-A155-0AEAF6B52E4E}");
    virtual TGUID IID() = 0;
};

class IColumnUniqueElement : public virtual IUniqueObject {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{CB01B39F-68E1-4385-9C4A-F6AEDC71CBDE}");
    // The key under which column settings of lists of this element are stored.
    virtual QString Get_ColumnUniqueString() = 0;
};

class IParentUniqueElement : public virtual IUniqueObject {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{3C960385-BD24-4520-B445-6665713EAA7B}");
    virtual const std::type_info& Get_ElementClass() = 0;
};

class IElement : public virtual IUniqueObject {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{C57EBF15-0310-4F83-9C6D-4D0DD06A24BE}");
    virtual QString Caption() = 0;
    virtual QString Hint() = 0;
    virtual QString TypeName() = 0;
};

// A reference-counted list of interface references, shared between a collection and the
// code that reads it. Items may be null.
class IInterfaceList : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{D24604AF-4855-4A01-8052-D8700225C32E}");
    virtual int Count() = 0;
    virtual Ref<IInterface> Get(int index) = 0;       // assumes 0 <= index < Count()
    virtual int Add(const Ref<IInterface>& item) = 0; // answers the new item's index
    virtual void Clear() = 0;
};

// Reports the progress of a long operation and asks whether the user wants to stop.
// Tasks nest; every display call answers 1 when no task is open. User-interface thread only.
class IProgressTaskCallback : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{175445DD-C619-4282-BA33-9AB22DA3C1DC}");
    virtual int BeginTask(const QString& name) = 0;
    virtual int BeginStepTask(const QString& name, int stepCount) = 0;
    virtual int ShowPosition(const QString& text, uint32_t elapsedMs, int percent) = 0;
    virtual int ShowMarquee(const QString& text, uint32_t elapsedMs) = 0;
    virtual int ShowText(const QString& text) = 0;
    virtual bool QueryStoped() = 0;
    virtual bool IsReady() = 0;
    virtual void EndTask() = 0;
};

// Reading (direction 0) or writing (direction 1) of an element or list on demand.
// Status: 0 never read, 1 read and current, 2 marked stale, 4 reading.
class ISynchronizationAble : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{91DC0C0D-8B49-4948-BC9B-AC71ACACEA35}");
    virtual HRESULT Synchronization(int Direction, IProgressTaskCallback* PtaskCB) = 0;
    virtual int Get_Synstatus() = 0;
    virtual void Set_SynStatus(int Value) = 0;
    // True when the stored data changed since the last read.
    virtual bool QueryIsDirty() = 0;
};

class ICollection : public virtual IElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{4F6E5FE4-B037-4F15-A9DE-F595B61BE0CF}");
    virtual Ref<IInterfaceList> Get_Elements() = 0;
};

// A kind of voucher that can be searched by serial number.
class IVSearchAble : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{CF681636-E1A1-48D3-AE2D-4B1A95DEE874}");
    virtual QString Caption() = 0;
    // Answers in `result` a collection of the vouchers whose number is Sn (or contains it,
    // with bPartEqual), already read.
    virtual HRESULT SearchBySN(const QString& Sn, bool bPartEqual, Ref<IInterface>& result,
                               IProgressTaskCallback* PtaskCB) = 0;
};

// An element that a view page can show: its view kind (ViewBy code) and its data.
class IViewElement : public virtual IElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{ACFD3739-1250-4BD9-A678-9E67C2B61052}");
    // What brings the element's data up to date; null when there is nothing to read.
    virtual Ref<ISynchronizationAble> GetSynchronizationAble() = 0;
    virtual int ViewBy() = 0;
    virtual Variant Data() = 0;
};

// An element addressed by a link text of its own.
class IHrefElement : public virtual IElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{0BE418F6-56C2-4D4D-B098-579B29A09CC6}");
    virtual QString Href() = 0;
    virtual QString imgsrc() = 0;
    virtual QString Get_HrefText() = 0;
};

// Marks an element to be read again before it is next shown.
class IDisActiveAble : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{BFD9B763-407E-43D0-A7BF-3C07073B43E3}");
    virtual int DisActive() = 0;
};

// A view that shows an element and redraws itself from it.
class IViewer : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{4EB683E9-CBDA-496F-97AF-170930A6856A}");
    virtual void RefreshUI() = 0;
};

// The cell view of a list.
class ICellView : public virtual IViewer {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{E6B57571-131A-4964-B88C-4256B6305D72}");
    // Rebuilds the list columns from the shown cell set's column model, without saved widths.
    virtual void ReloadColumns() = 0;
    // The element's position among the shown rows; -1 when it is not shown.
    virtual int IndexOfRow(IInterface* element) = 0;
    // Removes the list item at that row at once when the control has a window; answers 0.
    virtual int SendViewMessage(int row) = 0;
};

using TViewerProc = std::function<void(IViewer* viewer)>;

// The views of an element or frame. Views and linked frames are held by plain pointer.
class IUISilk : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{16FBE89A-4BCC-47F1-BB25-BB464D79A779}");
    virtual void LinkFrameUiSilk(IUISilk* silk) = 0;
    virtual void ConnectView(IViewer* viewer) = 0;
    virtual void DisConnectView(IViewer* viewer) = 0;
    virtual void RefreshUI() = 0;
    virtual void DoForInUI(const TViewerProc& proc) = 0;
};

// A list or folder that holds elements and drops one when the element leaves it.
class ITeam : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{F6A6C832-9F2F-4EE1-A0BA-387C59C03B38}");
    virtual void RemoveElement(IInterface* element) = 0;
};

// The teams of an element. Teams are held by plain pointer.
class ITeamSilk : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{1BCED87F-41AD-48F3-A4B2-EBAB3B20D852}");
    virtual void RegTeam(ITeam* team) = 0;
    virtual void LeaveandRefreshTeamsView() = 0;
};

class IMonth : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{53F09250-FBD0-46FD-884D-D9BD0963B63D}");
    virtual int Get_Year() = 0;
    virtual int Get_Month() = 0;
    virtual QString Caption() = 0;
    virtual TBetweenAnd GetRange() = 0;
    virtual Ref<IMonth> IncMonth(int n) = 0;
    virtual bool IsSame(int year, int month) = 0;
};

class IRoute;
using TRouteEvent = std::function<void(IRoute* Sender)>;

// A back-and-forward navigation history of elements.
class IRoute : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{374272E2-ECA4-4751-AD0C-83A0F1DF1383}");
    virtual bool IsFirst() = 0;
    virtual bool IsLast() = 0;
    virtual void Remove(IInterface* element) = 0;
    virtual void Clear() = 0;
    // The entry n steps back or forward, null beyond the ends; with move set it becomes current.
    virtual Ref<IInterface> Back(int n, bool move) = 0;
    virtual Ref<IInterface> Forward(int n, bool move) = 0;
    virtual Ref<IInterface> GoLast() = 0;
    virtual Ref<IInterface> Current() = 0;
    virtual void Push(const Ref<IInterface>& element) = 0;
    virtual void DisActiveByHref(const QString& href) = 0;
    virtual void DisActiveAll() = 0;
    virtual void DisActiveByIID(const TGUID& iid) = 0;
    virtual Ref<IRoute> SetOnCurrentChanged(TRouteEvent handler) = 0;
    virtual Ref<IRoute> SetOnBeforeCurrentChange(TRouteEvent handler) = 0;
    // New menu items (owned by the caller) that move to the entries before or after the
    // current one; answer true when there is none.
    virtual bool BackMenuItems(QList<QAction*>& items) = 0;
    virtual bool ForwardMenuItems(QList<QAction*>& items) = 0;
};

// Elements kept by GUID.
class IBuffPool : public virtual ICollection {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{D979ED65-0B1C-4B28-9A23-84C7673A1B29}");
    virtual Ref<IInterface> FindByIID(const TGUID& iid) = 0;
};

// An idle-time job: a step machine that the program's idle scheduler runs one step at a time.
class IIdleAdviseSink : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{56F95F11-624B-43D2-9196-1DEABBBAF44E}");
    virtual void RunStep() = 0;
    virtual QString Get_StepCaption() = 0;
    virtual uint32_t Get_IdleFrom() = 0; // tick count at the start of the last step, 0 before it
    virtual uint32_t Get_IdleToo() = 0;  // tick count at its end
    virtual int Get_IdleLevel() = 0;
    virtual bool IsDisabled() = 0;
};

} // namespace kv
