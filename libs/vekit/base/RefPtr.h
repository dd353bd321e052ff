#pragma once

#include <concepts>
#include <cstddef>
#include <utility>

namespace zo::vekit {

// One counted reference to an object that keeps its own count (T has
// retain(), which adds a reference, and release(), which drops one and
// deletes the object at 0). A copy holds another reference; the last holder
// to go releases the object, so no caller retains or releases by hand.
template <typename T> class RefPtr {
public:
    RefPtr() = default;
    RefPtr(std::nullptr_t) { }
    // Holds a reference of its own to object (none for null).
    explicit RefPtr(T* object) { reset(object); }
    // Takes over a reference the caller already holds: the first one of a
    // new object, or one handed out already retained.
    static RefPtr adopt(T* object)
    {
        RefPtr ref;
        ref.m_object = object;
        return ref;
    }

    RefPtr(const RefPtr& other)
        : RefPtr(other.m_object)
    {
    }
    RefPtr(RefPtr&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr))
    {
    }
    template <typename U>
    requires std::convertible_to<U*, T*> RefPtr(const RefPtr<U>& other)
        : RefPtr(static_cast<T*>(other.get()))
    {
    }
    template <typename U>
    requires std::convertible_to<U*, T*> RefPtr(RefPtr<U>&& other)
    noexcept
        : m_object(other.detach())
    {
    }
    RefPtr& operator=(RefPtr other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~RefPtr() { reset(nullptr); }

    // Holds object (retained here) instead of the object held so far.
    void reset(T* object)
    {
        if (object != nullptr) {
            object->retain();
        }
        if (m_object != nullptr) {
            m_object->release();
        }
        m_object = object;
    }
    // Gives the held reference to the caller, who releases it from then on;
    // for interfaces that hand out retained plain pointers.
    [[nodiscard]] T* detach() { return std::exchange(m_object, nullptr); }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    friend bool operator==(const RefPtr& a, const RefPtr& b) { return a.m_object == b.m_object; }

private:
    T* m_object = nullptr;
};

// A new object held by its first reference.
template <typename T, typename... Args> RefPtr<T> makeRef(Args&&... args)
{
    return RefPtr<T>::adopt(new T(std::forward<Args>(args)...));
}

} // namespace zo::vekit
