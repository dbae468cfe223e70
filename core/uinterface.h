// Root interfaces that every element of the program answers: identity (IUniqueObject),
// the column-settings key, the implementing class, the element's texts, and the shared
// interfaces of lists, reading on demand, searching and progress reporting.
// Interface methods are non-const, as elements compute and memoise their answers.
#pragma once

#include "core/Interface.h"
#include "core/Variant.h"

#include <QString>

#include <cstdint>

#include <typeinfo>

namespace kv {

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

// Opens a task on the callback (when there is one) and ends it on every way out of the scope.
class TTaskScope {
public:
    TTaskScope(IProgressTaskCallback* callback, const QString& name) : FCallback(callback) {
        if (FCallback) FCallback->BeginTask(name);
    }
    ~TTaskScope() {
        if (FCallback) FCallback->EndTask();
    }
    TTaskScope(const TTaskScope&) = delete;
    TTaskScope& operator=(const TTaskScope&) = delete;

private:
    IProgressTaskCallback* FCallback;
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

} // namespace kv
