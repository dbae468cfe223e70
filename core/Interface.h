// The object model's plumbing: IInterface, the Ref<T> smart pointer, Supports<I>() and
// the result codes. Every interface derives virtually from IInterface and declares
// `static constexpr TGUID InterfaceIID`. Counting happens only in TLifeObject (uBaseClass).
#pragma once

#include "core/Guid.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace kv {

using HRESULT = int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002u);
inline constexpr HRESULT E_FAIL = HRESULT(0x80004005u);

template <class T> class Ref;

class IInterface {
public:
    static constexpr TGUID InterfaceIID = TGUID::FromLiteral("{00000000-0000-0000-C000-000000000046}");

    // Answers S_OK with `out` set to the object that answers the interface (an aggregated
    // helper, or a controller; Supports() casts it), E_NOINTERFACE when it refuses the
    // interface, and S_FALSE when it leaves the decision to the object's own C++ type.
    virtual HRESULT QueryInterface(const TGUID& iid, Ref<IInterface>& out) = 0;
    virtual int _AddRef() = 0;
    virtual int _Release() = 0;

protected:
    virtual ~IInterface() = default;
};

// Intrusive reference to an interface or object; adds a reference on construction
// and releases it on destruction. A fresh object starts at count zero.
template <class T> class Ref {
public:
    Ref() noexcept = default;
    Ref(std::nullptr_t) noexcept {}
    Ref(T* p) noexcept : FPtr(p) {
        if (FPtr) FPtr->_AddRef();
    }
    Ref(const Ref& other) noexcept : Ref(other.FPtr) {}
    Ref(Ref&& other) noexcept : FPtr(std::exchange(other.FPtr, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) noexcept : Ref(static_cast<T*>(other.get())) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(Ref<U>&& other) noexcept : FPtr(static_cast<T*>(other.detach())) {}
    ~Ref() {
        if (FPtr) FPtr->_Release();
    }

    Ref& operator=(Ref other) noexcept {
        std::swap(FPtr, other.FPtr);
        return *this;
    }

    T* get() const noexcept { return FPtr; }
    T* operator->() const noexcept { return FPtr; }
    T& operator*() const noexcept { return *FPtr; }
    explicit operator bool() const noexcept { return FPtr != nullptr; }
    void reset() noexcept { Ref().swap(*this); }
    void swap(Ref& other) noexcept { std::swap(FPtr, other.FPtr); }
    // Gives up ownership without releasing; the caller takes over the reference.
    T* detach() noexcept { return std::exchange(FPtr, nullptr); }

    template <class U> friend bool operator==(const Ref& a, const Ref<U>& b) noexcept {
        return a.get() == b.get();
    }
    friend bool operator==(const Ref& a, std::nullptr_t) noexcept { return a.get() == nullptr; }

private:
    T* FPtr = nullptr;
};

template <class T, class... Args> Ref<T> MakeRef(Args&&... args) {
    return Ref<T>(new T(std::forward<Args>(args)...));
}

namespace detail {

// dynamic_cast<I*>(unk), remembering the last answer of this thread. The answer depends only on
// the vtable that unk points to: it names the complete class (or the class under construction)
// and the place of the IInterface in it, so the distance from unk to its I is fixed for it.
// Lists of elements of one class ask the same vtable row after row; a walk of the class graph
// (with virtual bases, the larger part of a Supports) is then made once.
template <class I> I* InterfaceCast(IInterface* unk) {
    struct TLastCast {
        const void* VTable = nullptr;
        std::ptrdiff_t Offset = 0;
        bool Found = false;
    };
    thread_local TLastCast last;
    const void* vtable = *reinterpret_cast<const void* const*>(unk);
    char* const from = reinterpret_cast<char*>(unk);
    if (vtable == last.VTable) return last.Found ? reinterpret_cast<I*>(from + last.Offset) : nullptr;
    I* const cast = dynamic_cast<I*>(unk);
    last = {vtable, cast ? reinterpret_cast<char*>(cast) - from : 0, cast != nullptr};
    return cast;
}

} // namespace detail

// The interface I of obj, or null. Asks QueryInterface first; when the object leaves
// the decision open, answers what the object's C++ type implements.
template <class I, class T> Ref<I> Supports(T* obj) {
    if (!obj) return {};
    IInterface* unk = obj;
    Ref<IInterface> out;
    HRESULT hr = unk->QueryInterface(I::InterfaceIID, out);
    if (hr == S_OK) return Ref<I>(out ? detail::InterfaceCast<I>(out.get()) : nullptr);
    if (hr == E_NOINTERFACE) return {};
    return Ref<I>(detail::InterfaceCast<I>(unk));
}

template <class I, class T> Ref<I> Supports(const Ref<T>& obj) {
    return Supports<I>(obj.get());
}

// True when obj supports I; fills `out` with it.
template <class I, class T> bool Supports(const T& obj, Ref<I>& out) {
    out = Supports<I>(obj);
    return bool(out);
}

} // namespace kv
