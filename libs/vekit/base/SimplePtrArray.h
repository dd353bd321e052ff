#pragma once

#include <cstddef>
#include <vector>

namespace zo::vekit {

template <typename T>
class SimplePtrArray;

// An owning array of heap objects in insertion order. Clearing or destroying
// the array deletes every non-null element through its own destructor.
template <typename T>
class SimplePtrArray<T*> {
public:
    SimplePtrArray() = default;
    SimplePtrArray(const SimplePtrArray&) = delete;
    SimplePtrArray& operator=(const SimplePtrArray&) = delete;
    virtual ~SimplePtrArray() { clear(); }

    // Appends the element and takes it over; a null element is allowed.
    void add(T* element) { m_items.push_back(element); }

    std::size_t count() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }

    T* operator[](std::size_t index) const { return m_items[index]; }
    T* get(std::size_t index) const { return index < m_items.size() ? m_items[index] : nullptr; }

    // Deletes every element and releases the storage.
    void clear()
    {
        for (T* element : m_items) {
            delete element;
        }
        std::vector<T*>().swap(m_items);
    }

    typename std::vector<T*>::const_iterator begin() const { return m_items.begin(); }
    typename std::vector<T*>::const_iterator end() const { return m_items.end(); }

private:
    std::vector<T*> m_items;
};

} // namespace zo::vekit
