#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace zo::kesk {

// Values stamped with the engine sample at which they were set (the master
// tempo's history). Entries keep at least kMinimumSpacing samples apart.
//
// The list keeps one entry per run: while it holds one, a later value only
// replaces the first entry's value (its sample stays); an append to an
// empty list is moved to at least kMinimumSpacing samples after the last
// stored sample.
class TimedValueList {
public:
    struct Entry {
        int64_t sample = 0; // engine samples at 44100 Hz
        float value = 0.0f;
    };

    static constexpr int64_t kMinimumSpacing = 8820; // 0.2 s at 44100 Hz

    void append(int64_t sample, float value);
    void clear() { m_entries.clear(); }
    const std::vector<Entry>& entries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
    std::optional<int64_t> m_lastSample;
};

} // namespace zo::kesk
