#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace zo::kesk {

// Finds the value last stored for a track id without walking a list: a
// transfer of tens of thousands of tracks merged into as many known ones
// once took seconds, comparing each new id with every known one.
template <typename Value> class TrackIdIndex {
public:
    // Keeps the first value stored for an id (as a search from the front would find).
    void addFirst(const std::string& id, Value value) { m_values.emplace(id, value); }
    // Replaces the value of an id (as a search from the back would find the newest).
    void addLast(const std::string& id, Value value) { m_values.insert_or_assign(id, value); }

    const Value* find(const std::string& id) const
    {
        const auto bucket = m_values.bucket(id);
        m_comparisons += m_values.bucket_size(bucket);
        const auto found = m_values.find(id);
        return found != m_values.end() ? &found->second : nullptr;
    }

    // The ids find has compared so far: the work of the lookups, which
    // grows with their number, not with the ids known.
    uint64_t comparisons() const { return m_comparisons; }

private:
    std::unordered_map<std::string, Value> m_values;
    mutable uint64_t m_comparisons = 0;
};

} // namespace zo::kesk
