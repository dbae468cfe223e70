// Element paths: the resolver of one login, which turns a dotted path such as
// "<type GUID>.items[<IID>]" into the element it names, each object answering the next part of
// the path itself; the top object holding the active top-level objects (the managers of the
// element kinds); and the reading of a part's bracketed key. Nothing here reads the account
// book: the registered objects answer their parts.
#pragma once

#include "accountbook/Velm.AccountBook.def.h"
#include "elements/Sql.DBElement.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <functional>

namespace kv {

class IBuffPool;

// An object that answers the next part of a path.
class ISyntax : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{CA3574E2-B7C7-45D6-8204-B921F638DA2E}");
    // The object the part names; null when it names none.
    virtual Ref<IInterface> GetAttrbute(const QString& Synax) = 0;
    // The tick count of the last GetAttrbute.
    virtual uint32_t Get_LastTouchTickCount() = 0;
};

// The top of every path: the active top-level objects, each named by its IID.
class ITopSyntax : public virtual ISyntax {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{C53E62CD-A57A-4195-B672-0A03D098A7C6}");
    virtual void Clear() = 0;
    // The first object of the list whose IID is IID; null when none.
    virtual Ref<IInterface> GetSubObject(const TGUID& IID) = 0;
    virtual Ref<IInterfaceList> GetTopSyntaxObjectList() = 0;
    // Appends Obj unless an object of the list has its IID already (the first one stays).
    virtual void RegSubObject(IInterface* Obj) = 0;
};

// The parts of a path, each trimmed of spaces; parts are separated by "." and by line breaks.
// A dot between a pair of double or single quotes separates nothing and stays in its part.
// Empty parts are dropped, so a blank path has none.
QStringList SplitSyntaxPath(const QString& Path);
// Whether the part names Word ("items", "folders"), compared without regard to case.
bool SyntaxPartNames(QStringView Part, QStringView Word);
// The GUID written between the first "[" and the first "]" of the part (spaces around it
// ignored); GUID_NULL when there is no such text or it is no GUID.
TGUID SyntaxPartKey(QStringView Part);
// The element of that IID from the pool; when it is not there, Read gives it (null when it
// cannot be had) and it joins the pool, so that every later lookup answers the same object
// without reading again. Null for GUID_NULL, without reading.
Ref<IInterface> QueryPooledItem(IBuffPool* Pool, const TGUID& IID,
                                const std::function<Ref<IInterface>(const TGUID& IID)>& Read);

// Holds the active top-level objects. Gets a random IID when created.
class TTopSynaxObject : public TUniqueElement, public virtual ITopSyntax {
public:
    TTopSynaxObject();
    // The object registered under the GUID that Synax is; null for a text that is no GUID.
    Ref<IInterface> GetAttrbute(const QString& Synax) override;
    uint32_t Get_LastTouchTickCount() override { return FLastTouchTickCount; }
    void Clear() override { FElements->Clear(); }
    Ref<IInterface> GetSubObject(const TGUID& IID) override;
    Ref<IInterfaceList> GetTopSyntaxObjectList() override { return FElements; }
    void RegSubObject(IInterface* Obj) override;
    // Takes the first object with that IID off the list; false when there is none.
    bool RemoveSubObject(const TGUID& IID);

private:
    Ref<IInterfaceList> FElements;
    uint32_t FLastTouchTickCount = 0;
};

// The path resolver of one login. The account book makes it at login, the product registers
// the managers of every element kind, and the user's rights items activate or deactivate them.
// Invariants:
//  1. Every registered object stays in FElements, active or not, until Clear; only active
//     objects are in the top object's list, and of several with one IID only the first.
//  2. A path resolves part by part; an object that does not answer ISyntax ends it with null.
//  3. Every resolution that answers an object appends it to the list of resolved objects,
//     also when the same path was resolved before; the list only grows until Clear.
class TSynaxManage : public TDBElement, public virtual ISyntaxManage {
public:
    TSynaxManage();

    Ref<IInterface> QuerySyntaxObjectFrom(IInterface* Start, const QString& Path) override;
    Ref<IInterface> QuerySyntaxObject(const QString& Path) override;
    // 0. When Active, the object also gets the manager's account book (when it answers
    // IAccountBookSyntax and the manager has one) and joins the top level.
    HRESULT RegSyntaxObject(IInterface* Obj, bool Active) override;
    HRESULT ActiveSyntaxObject(const TGUID& IID, bool Active) override;
    Ref<IInterfaceList> Get_TopSyntaxObjects() override { return FTopSyntaxObj->GetTopSyntaxObjectList(); }
    Ref<IInterfaceList> Get_SyntaxObjectList() override { return FSyntaxObjectList; }
    void Clear() override;
    Ref<ITopSyntax> Get_TopSyntaxObj() { return FTopSyntaxObj; }

private:
    void Activate(IInterface* Obj);

    Ref<IInterfaceList> FElements;
    Ref<TTopSynaxObject> FTopSyntaxObj;
    Ref<IInterfaceList> FSyntaxObjectList;
};

// A resolver bound to the book: what the start-up puts into the account book's slot for the
// path resolver of a login.
Ref<ISyntaxManage> NewSynaxManage(ISqlAccountBookElement* Book);

} // namespace kv
