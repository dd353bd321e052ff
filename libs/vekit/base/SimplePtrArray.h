#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace zo::vekit {

template <typename T> class SimplePtrArray;

// An owning array of heap objects in insertion order. Removing an element,
// clearing or destroying the array deletes the elements through their own
// (virtual, where T has one) destructors. Null elements are allowed and are
// skipped on deletion.
template <typename T> class SimplePtrArray<T*> {
public:
    using iterator = typename std::vector<T*>::iterator;
    using const_iterator = typename std::vector<T*>::const_iterator;

    SimplePtrArray() = default;
    SimplePtrArray(const SimplePtrArray&) = delete;
    SimplePtrArray& operator=(const SimplePtrArray&) = delete;
    SimplePtrArray(SimplePtrArray&& other) noexcept
        : m_items(std::move(other.m_items))
    {
        other.m_items.clear();
    }
    SimplePtrArray& operator=(SimplePtrArray&& other) noexcept
    {
        if (this != &other) {
            clear();
            m_items.swap(other.m_items);
        }
        return *this;
    }
    virtual ~SimplePtrArray() { clear(); }

    // Appends the element and takes it over.
    void add(T* element) { m_items.push_back(element); }
    // Inserts the element before index (appends when index >= count) and takes it over.
    void insert(std::size_t index, T* element)
    {
        if (index >= m_items.size()) {
            m_items.push_back(element);
        } else {
            m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(index), element);
        }
    }

    std::size_t count() const { return m_items.size(); }
    std::size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }

    // Unchecked access, as with a plain array.
    T* operator[](std::size_t index) const { return m_items[index]; }
    // Checked access: null for an index past the end.
    T* get(std::size_t index) const { return index < m_items.size() ? m_items[index] : nullptr; }
    T* first() const { return m_items.empty() ? nullptr : m_items.front(); }
    T* last() const { return m_items.empty() ? nullptr : m_items.back(); }

    // Index of the element (by pointer), or -1 when it is not held.
    long indexOf(const T* element) const
    {
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            if (m_items[i] == element) {
                return static_cast<long>(i);
            }
        }
        return -1;
    }

    // Deletes the element at index and closes the gap; false for an index past the end.
    bool removeAt(std::size_t index)
    {
        if (index >= m_items.size()) {
            return false;
        }
        T* element = m_items[index];
        m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(index));
        delete element;
        return true;
    }
    // Deletes the held element; false when it is not held.
    bool remove(T* element)
    {
        const long index = indexOf(element);
        return index >= 0 && removeAt(static_cast<std::size_t>(index));
    }
    // Hands the element at index back to the caller without deleting it; null past the end.
    T* takeAt(std::size_t index)
    {
        if (index >= m_items.size()) {
            return nullptr;
        }
        T* element = m_items[index];
        m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(index));
        return element;
    }
    // Puts element at index in place of the old one, which is deleted; false past the end.
    bool replaceAt(std::size_t index, T* element)
    {
        if (index >= m_items.size()) {
            return false;
        }
        if (m_items[index] != element) {
            delete m_items[index];
            m_items[index] = element;
        }
        return true;
    }

    void reserve(std::size_t capacity) { m_items.reserve(capacity); }
    void swap(SimplePtrArray& other) noexcept { m_items.swap(other.m_items); }

    // Deletes every element and releases the storage.
    void clear()
    {
        std::vector<T*> items;
        items.swap(m_items);
        for (T* element : items) {
            delete element;
        }
    }

    iterator begin() { return m_items.begin(); }
    iterator end() { return m_items.end(); }
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }

private:
    std::vector<T*> m_items;
};

} // namespace zo::vekit
