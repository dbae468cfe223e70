// The interface list: an ordered, reference-counted list of interface references that
// elements, pools, histories and dragged data hand around and that callers may grow.
// Entries are compared by object identity (their IInterface pointer), never by value.
#pragma once

#include "core/Interface.h"
#include "core/uBaseClass.h"

#include <vector>

namespace kv {

class IInterfaceList : public virtual IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{285DEA8A-B865-11D1-AAA7-00C04FB17A72}");
    virtual int Count() = 0;
    // Raise Exception naming the index when it lies outside the list.
    virtual Ref<IInterface> Get(int index) = 0;
    virtual void Delete(int index) = 0;
    virtual void Insert(int index, const Ref<IInterface>& item) = 0;
    virtual int Add(const Ref<IInterface>& item) = 0; // answers the new index
    virtual int IndexOf(IInterface* item) = 0;        // -1 when absent
    // Removes the first entry that is the same object; answers its former index or -1.
    virtual int Remove(IInterface* item) = 0;
    virtual void Clear() = 0;
};

class TInterfaceList : public TLifeObject, public virtual IInterfaceList {
public:
    int Count() override { return int(FItems.size()); }
    Ref<IInterface> Get(int index) override;
    void Delete(int index) override;
    void Insert(int index, const Ref<IInterface>& item) override;
    int Add(const Ref<IInterface>& item) override;
    int IndexOf(IInterface* item) override;
    int Remove(IInterface* item) override;
    void Clear() override;

private:
    void CheckIndex(int index, int limit) const;

    std::vector<Ref<IInterface>> FItems;
};

} // namespace kv
