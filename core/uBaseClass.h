// Base classes of objects handed around as interfaces: reference counting (TLifeObject) and the
// ledger of living objects (TLifeLedger), objects their owner frees (TUncountedObject), the memo
// of getters (TSmartBuff), identity by GUID (TUniqueElement) and helpers counting on a controller.
#pragma once

#include "core/uinterface.h"

#include <QString>
#include <QStringList>

#include <any>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace kv {

// The class name of a C++ type without namespace, e.g. "TUniqueElement".
QString ClassNameOf(const std::type_info& type);

// Invariants:
//  1. _AddRef and _Release are the only place where the program counts references.
//  2. A new object has count zero; the last _Release deletes it exactly once.
//  3. Every object is in the ledger of living objects (TLifeLedger) from its construction
//     to its destruction.
class TLifeObject : public virtual IInterface {
public:
    TLifeObject();
    TLifeObject(const TLifeObject&) = delete;
    TLifeObject& operator=(const TLifeObject&) = delete;
    ~TLifeObject() override;

    HRESULT QueryInterface(const TGUID& iid, Ref<IInterface>& out) override;
    int _AddRef() override;
    int _Release() override;

    int RefCount() const { return FRefCount.load(std::memory_order_relaxed); }
    QString ClassName() const { return ClassNameOf(typeid(*this)); }

private:
    std::atomic<int> FRefCount{0};
};

// The ledger of living counted objects (every TLifeObject): their number always; with naming
// switched on, each object and the order in which it was made, so that a test can name the
// objects it made and left alive. Naming costs a lock per object made and freed: tests switch
// it on, the program and the benchmarks do not.
class TLifeLedger {
public:
    static int64_t LiveCount();
    // Objects made while naming is off are never named.
    static void SetNaming(bool on);
    static bool Naming();
    // A mark of this moment: objects made from now on are made since the mark.
    static uint64_t Mark();
    // The class names of the named objects made since mark and still alive, in the order they
    // were made.
    static QStringList LivingSince(uint64_t mark);
};

// The interface plumbing of an object that its owner frees, such as a widget that answers
// interfaces: a Ref to it does not own it, as it counts nothing. It is no TLifeObject, so the
// ledger of living objects does not list it.
class TUncountedObject : public virtual IInterface {
public:
    HRESULT QueryInterface(const TGUID&, Ref<IInterface>&) override { return S_FALSE; }
    int _AddRef() override { return 1; }
    int _Release() override { return 1; }
};

// Milliseconds since boot, wrapping at 2^32; replaceable so tests need no sleeping.
using TTickSource = std::function<uint32_t()>;
uint32_t GetTickCount();
void SetTickSource(TTickSource source); // an empty function restores the system clock

// A whole number from 0 to Range - 1 (0 when Range is not positive); replaceable so tests
// choose what chance gives.
using TRandomSource = std::function<int(int Range)>;
int Random(int Range);
void SetRandomSource(TRandomSource source); // an empty function restores the system's generator

// Memo of getter results keyed by (getter, bound object).
// Invariants:
//  1. Lookup is a linear scan; the first entry whose key matches wins.
//  2. An entry is never removed singly: clearing a getter clears its key and leaves the
//     dead entry until ClearAll, so a re-run getter's new entry comes after its dead one.
//  3. A getter runs once per entry; only Get_TickValue re-runs it after its time-out.
//  4. A getter may read other memoised getters (the entries may grow meanwhile: entries are
//     found by key after the run, never held by reference across it); a getter that reads
//     its own memo while it runs raises Exception instead of recursing.
class TSmartBuff {
public:
    struct TMethodKey {
        std::array<unsigned char, 16> Code{};
        const void* Object = nullptr;
        bool operator==(const TMethodKey&) const = default;
    };
    struct TSmartValue {
        std::any Value;
        uint32_t LastRunTick = 0;
        int32_t EventTickCount = 0;
        TMethodKey EventMethod;
    };

    ~TSmartBuff() { ClearAll(); }

    // The memoised result of obj->*getter(), running the getter on the first request.
    template <class Obj, class M> auto Get_SmartValue(Obj* obj, M getter) {
        using R = std::decay_t<std::invoke_result_t<M, Obj*>>;
        TMethodKey key = KeyOf(obj, getter);
        int i = IndexOf(key);
        if (i < 0) i = Append(key, [&] { return std::any(std::invoke(getter, obj)); });
        return std::any_cast<R>(FSmartValues[size_t(i)].Value);
    }

    // As Get_SmartValue, but re-runs the getter when more than TimeOut ms have passed
    // since its last run.
    template <class Obj, class M> QString Get_TickValue(uint32_t TimeOut, Obj* obj, M getter) {
        TMethodKey key = KeyOf(obj, getter);
        int i = IndexOf(key);
        auto run = [&] { return std::any(QString(std::invoke(getter, obj))); };
        if (i < 0)
            i = Append(key, run);
        else if (uint32_t(GetTickCount() - FSmartValues[size_t(i)].LastRunTick) > TimeOut)
            i = Rerun(key, run);
        return std::any_cast<QString>(FSmartValues[size_t(i)].Value);
    }

    // Runs obj->*proc() only the first time it is asked for.
    template <class Obj, class M> void RunOnce(Obj* obj, M proc) {
        TMethodKey key = KeyOf(obj, proc);
        if (IndexOf(key) >= 0) return;
        Append(key, [&] {
            std::invoke(proc, obj);
            return std::any();
        });
    }

    // Forgets the getter's value so that the next request runs it again.
    template <class Obj, class M> void ClearSmartVlaue(Obj* obj, M getter) {
        int i = IndexOf(KeyOf(obj, getter));
        if (i >= 0) FSmartValues[size_t(i)].EventMethod = TMethodKey{};
    }

    void ClearAll() { FSmartValues.clear(); }
    const std::vector<TSmartValue>& Entries() const { return FSmartValues; }

private:
    template <class Obj, class M> static TMethodKey KeyOf(Obj* obj, M method) {
        static_assert(std::is_member_function_pointer_v<M>, "the memo key is a method of the object");
        static_assert(sizeof(M) <= sizeof(TMethodKey::Code), "method pointer larger than the key");
        TMethodKey key;
        std::memcpy(key.Code.data(), &method, sizeof(M));
        key.Object = obj;
        return key;
    }
    int IndexOf(const TMethodKey& key) const;
    // Runs the getter and stores its value in a new entry; answers the entry's index.
    int Append(const TMethodKey& key, const std::function<std::any()>& run);
    // Runs the getter again and stores its value in the key's entry; answers the entry's index.
    int Rerun(const TMethodKey& key, const std::function<std::any()>& run);
    // Runs the getter with its key marked as running; raises when it is running already.
    TSmartValue Run(const TMethodKey& key, const std::function<std::any()>& run);

    std::vector<TSmartValue> FSmartValues;
    std::vector<TMethodKey> FRunning; // keys whose getter runs now, innermost last
};

// The memo as a value record for forms and other objects that only need RunOnce.
struct TSmartMethod {
    template <class Obj, class M> void RunOnce(Obj* obj, M proc) { SmartValues.RunOnce(obj, proc); }
    TSmartBuff SmartValues;
};

class TSmartElement : public TLifeObject {
public:
    // The object's memo, created on the first call and freed with the object.
    TSmartBuff& SmartBuff();

private:
    std::unique_ptr<TSmartBuff> FSmartBuff;
};

class TInterfacedElement : public TSmartElement {
public:
    // The object itself as an interface reference: a caller holding only a plain
    // pointer keeps the object alive for the rest of its scope with it.
    Ref<IInterface> LiveInScope() { return Ref<IInterface>(static_cast<IInterface*>(this)); }
};

// Answers IUniqueObject. Get_ColumnUniqueString is a plain virtual here: a subclass that
// answers IColumnUniqueElement implements that interface's method by calling it.
class TSimpleUniqueElement : public TInterfacedElement, public virtual IUniqueObject {
public:
    static TGUID CreateRandomGUID();
    bool IsUndefined() { return IID() == GUID_NULL; }
    virtual QString Get_ColumnUniqueString(); // the class name
};

// Holds its GUID; GUID_NULL until SetUniqueIID or SetRandomUniqueIID.
class TUniqueElement : public TSimpleUniqueElement {
public:
    TGUID IID() override { return FGUID; }
    // Stores guid and then fires UniqueIIDChanged, only when it differs from the stored one.
    void SetUniqueIID(const TGUID& guid);
    void SetRandomUniqueIID();

protected:
    virtual void UniqueIIDChanged() {}

private:
    TGUID FGUID;
};

class TAggregateParentUniqueElement : public TUniqueElement, public virtual IParentUniqueElement {
public:
    const std::type_info& Get_ElementClass() override { return typeid(*this); }
    QString Get_ColumnUniqueString() override { return TUniqueElement::Get_ColumnUniqueString(); }
};

// A helper living inside its controller: interface queries, add-ref and release all go to
// the controller, which owns and frees the helper.
class TAggregatedObject : public virtual IInterface {
public:
    explicit TAggregatedObject(IInterface* controller) : FController(controller) { Q_ASSERT(controller); }
    virtual ~TAggregatedObject() = default;
    HRESULT QueryInterface(const TGUID& iid, Ref<IInterface>& out) override;
    int _AddRef() override { return FController->_AddRef(); }
    int _Release() override { return FController->_Release(); }
    IInterface* Controller() const { return FController; }

private:
    IInterface* FController;
};

// A helper living inside its controller that answers interface queries itself; add-ref and
// release go to the controller.
class TContainedObject : public TAggregatedObject {
public:
    using TAggregatedObject::TAggregatedObject;
    HRESULT QueryInterface(const TGUID& iid, Ref<IInterface>& out) override;
};

// The controller's GUID, or GUID_NULL when the controller does not answer IUniqueObject.
TGUID ControllerIID(IInterface* controller);

class TAggregatedUniqueElement : public TAggregatedObject, public virtual IUniqueObject {
public:
    using TAggregatedObject::TAggregatedObject;
    TGUID IID() override { return ControllerIID(Controller()); }
};

class TContainedUniqueElement : public TContainedObject, public virtual IParentUniqueElement {
public:
    using TContainedObject::TContainedObject;
    TGUID IID() override { return ControllerIID(Controller()); }
    const std::type_info& Get_ElementClass() override { return typeid(*this); }
};

// The plain interface list: a growable array of references.
class TInterfaceList : public TLifeObject, public virtual IInterfaceList {
public:
    int Count() override { return int(FItems.size()); }
    Ref<IInterface> Get(int index) override;
    int Add(const Ref<IInterface>& item) override;
    void Clear() override { FItems.clear(); }
    // The items in order, borrowed: no reference is added, and the span is good only until
    // the list next changes. For a loop over many items that must not count references.
    std::span<const Ref<IInterface>> Items() const { return FItems; }
    // Puts the items in a new order without counting references: position i takes the item
    // that stood at Order[i]. Assumes Order is a permutation of 0..Count()-1.
    void Reorder(std::span<const int> Order);

private:
    std::vector<Ref<IInterface>> FItems;
};

} // namespace kv
