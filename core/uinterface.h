// Root interfaces that every element of the program answers: identity (IUniqueObject),
// the column-settings key, the implementing class, and the element's texts.
// Interface methods are non-const, as elements compute and memoise their answers.
#pragma once

#include "core/Interface.h"
#include "core/Variant.h"

#include <QString>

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

class IProgressTaskCallback;

// Read (direction 0) or write (direction 1) of an element or list on demand.
// Status: 0 never read, 1 read and current, 2 marked stale, 4 reading.
class ISynchronizationAble : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{91DC0C0D-8B49-4948-BC9B-AC71ACACEA35}");
    virtual HRESULT Synchronization(int direction, IProgressTaskCallback* callback) = 0;
    virtual int Get_Synstatus() = 0;
    virtual void Set_SynStatus(int status) = 0;
    virtual bool QueryIsDirty() = 0;
};

// An element that a view page can show: the page kind that shows it (ViewBy: 0 HTML page,
// 1 cell view, 3 web page, ...) and the data that page shows.
class IViewElement : public virtual IElement {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{ACFD3739-1250-4BD9-A678-9E67C2B61052}");
    // What refreshes the element before it is shown; null when nothing does.
    virtual Ref<ISynchronizationAble> GetSynchronizationAble() = 0;
    virtual int ViewBy() = 0;
    virtual Variant Data() = 0;
};

} // namespace kv
