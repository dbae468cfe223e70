// Root interfaces that every element of the program answers: identity (IUniqueObject),
// the column-settings key, the implementing class, the element's texts, and the progress callback
// of long operations.
// Interface methods are non-const, as elements compute and memoise their answers.
#pragma once

#include "core/Interface.h"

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

// Where a long operation reports: nested tasks, progress as a bar or a running marquee,
// and whether the user asked to stop. Called on the user-interface thread only.
// The display calls answer S_OK, or S_FALSE (and show nothing) when no task is open.
class IProgressTaskCallback : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{175445DD-C619-4282-BA33-9AB22DA3C1DC}");
    virtual HRESULT BeginTask(const QString& name) = 0; // a task of one step
    virtual HRESULT BeginStepTask(const QString& name, int stepCount) = 0;
    virtual HRESULT ShowPosition(const QString& text, uint32_t elapsedMs, int percent) = 0;
    virtual HRESULT ShowMarquee(const QString& text, uint32_t elapsedMs) = 0;
    // A marquee timed from the start of the innermost task.
    virtual HRESULT ShowText(const QString& text) = 0;
    virtual bool QueryStoped() = 0;
    virtual bool IsReady() = 0;
    virtual void EndTask() = 0; // closes the innermost task
};

} // namespace kv
