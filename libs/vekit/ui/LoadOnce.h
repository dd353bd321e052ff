#pragma once

#include "vekit/base/String.h"

// A resource loaded on first use and kept: screens hold one as a static and
// apply it any number of times.
template <typename T> class LoadOnce {
public:
    // Loads the file on the first call; later calls return the same
    // resource whatever file they name.
    T& get(const zo::vekit::String& fileName)
    {
        if (!m_loaded) {
            m_resource.load(fileName);
            m_loaded = true;
        }
        return m_resource;
    }

    bool isLoaded() const { return m_loaded; }

private:
    T m_resource;
    bool m_loaded = false;
};
