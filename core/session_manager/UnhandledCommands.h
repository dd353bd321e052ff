#pragma once

#include <set>

namespace zo::kesk {

// Command ids that reached no handler. The first arrival of an id is logged
// ("command N has no handler"); every arrival is counted, so a dropped
// command never goes unnoticed.
class UnhandledCommands {
public:
    void report(int id);
    // Arrivals of unhandled ids since construction.
    unsigned count() const { return m_count; }
    bool contains(int id) const { return m_ids.count(id) != 0; }
    const std::set<int>& ids() const { return m_ids; }

private:
    std::set<int> m_ids;
    unsigned m_count = 0;
};

} // namespace zo::kesk
