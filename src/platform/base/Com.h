#pragma once

// The object model: reference-counted objects that are asked for interfaces by identifier.
//
// An interface derives virtually from `IUnknown` and has a `kIid` of its own. A class derives from `CUnknown` and its
// interfaces, and names them in `NonDelegatingQueryInterface`:
//
//     void* CThing::NonDelegatingQueryInterface(const IID& iid)
//     {
//         if (void* found = FindInterface<IFoo, IBar>(this, iid))
//             return found;
//         return CUnknown::NonDelegatingQueryInterface(iid);
//     }
//
// A `ComPtr` owns; a plain pointer or reference borrows.

#include "platform/base/Guid.h"
#include "platform/base/Result.h"

#include <atomic>
#include <concepts>
#include <utility>

struct IUnknown {
    static constexpr IID kIid = "00000000-0000-0000-C000-000000000046"_guid;

    /// The object as that interface, borrowed, or null. `ComQuery` is the typed form.
    virtual void* QueryInterface(const IID& iid) = 0;
    virtual void AddRef() = 0;
    virtual void Release() = 0;

protected:
    ~IUnknown() = default;
};

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    ComPtr(T* object) : m_object(object)
    {
        if (m_object)
            m_object->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.m_object) {}
    ComPtr(ComPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    template <class U>
    requires std::convertible_to<U*, T*> ComPtr(ComPtr<U> other) : m_object(std::exchange(other.m_object, nullptr)) {}
    ~ComPtr()
    {
        if (m_object)
            m_object->Release();
    }

    ComPtr& operator=(ComPtr other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }

    /// Takes over a reference that the caller holds.
    static ComPtr Adopt(T* object)
    {
        ComPtr pointer;
        pointer.m_object = object;
        return pointer;
    }

    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    operator T*() const { return m_object; }

private:
    template <class>
    friend class ComPtr;

    T* m_object = nullptr;
};

/// The object as `Interface`; null when it has no such interface or is null itself.
template <class Interface>
ComPtr<Interface> ComQuery(IUnknown* object)
{
    return object ? static_cast<Interface*>(object->QueryInterface(Interface::kIid)) : nullptr;
}

/// Whether two interfaces belong to one object.
inline bool IsSameObject(IUnknown* a, IUnknown* b)
{
    return a == b || (a && b && a->QueryInterface(IUnknown::kIid) == b->QueryInterface(IUnknown::kIid));
}

/// The object as whichever of `Interfaces` has the identifier, or null.
template <class... Interfaces, class Object>
void* FindInterface(Object* object, const IID& iid)
{
    void* found = nullptr;
    (void)((iid == Interfaces::kIid && (found = static_cast<Interfaces*>(object))) || ...);
    return found;
}

/// The base of every object. It starts with one reference, which `MakeCom` hands to its caller; so an object that is
/// a member or a local variable is never deleted by those who borrow it.
///
/// An object made with an `outer` one is aggregated: it shares the outer object's identity and life time. The outer
/// object owns it as a member and passes queries on to its `NonDelegatingQueryInterface`.
class CUnknown : public virtual IUnknown {
public:
    explicit CUnknown(IUnknown* outer = nullptr) : m_outer(outer) {}
    CUnknown(const CUnknown&) = delete;
    CUnknown& operator=(const CUnknown&) = delete;
    virtual ~CUnknown() = default;

    void* QueryInterface(const IID& iid) override;
    void AddRef() override;
    void Release() override;

    virtual void* NonDelegatingQueryInterface(const IID& iid);

protected:
    /// Runs after the last reference has gone and before any destructor, while virtual calls still reach the whole
    /// object: the place to end threads.
    virtual void FinalRelease() {}

private:
    IUnknown* const m_outer;
    std::atomic<int> m_references = 1;
};

template <class T, class... Arguments>
ComPtr<T> MakeCom(Arguments&&... arguments)
{
    return ComPtr<T>::Adopt(new T(std::forward<Arguments>(arguments)...));
}

struct IPersist : virtual IUnknown {
    static constexpr IID kIid = "0000010C-0000-0000-C000-000000000046"_guid;

    virtual CLSID GetClassID() const = 0;
};
