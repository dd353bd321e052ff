#pragma once

#include <atomic>
#include <optional>

#include "vekit/base/String.h"

namespace zo::vekit {

// Every LoadOnce remembers the generation it loaded in. The application never
// starts a new one; a test that swaps the bundle or the device class does, so
// no screen keeps a layout read for another test's files.
inline std::atomic<unsigned>& loadOnceGeneration()
{
    static std::atomic<unsigned> generation { 0 };
    return generation;
}

inline void forgetLoadedResources()
{
    loadOnceGeneration().fetch_add(1, std::memory_order_relaxed);
}

} // namespace zo::vekit

// A resource loaded on first use and kept: screens hold one as a static and
// apply it any number of times.
template <typename T> class LoadOnce {
public:
    // Loads the file on the first call; later calls return the same
    // resource whatever file they name.
    T& get(const zo::vekit::String& fileName)
    {
        const unsigned generation = zo::vekit::loadOnceGeneration().load(std::memory_order_relaxed);
        if (!m_loaded || m_generation != generation) {
            m_resource.emplace();
            m_resource->load(fileName);
            m_loaded = true;
            m_generation = generation;
        }
        return *m_resource;
    }

    bool isLoaded() const { return m_loaded && m_generation == zo::vekit::loadOnceGeneration().load(); }

private:
    std::optional<T> m_resource;
    bool m_loaded = false;
    unsigned m_generation = 0;
};
