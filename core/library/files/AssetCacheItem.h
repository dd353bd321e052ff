#pragma once

#include <cstdint>

#include "vekit/base/String.h"

namespace zo::kesk {

// One track of the song-data cache: a key with its wav file and maybe its plot.
struct AssetCacheItem {
    zo::vekit::String m_name; // the wav file's name without extension, as on disk
    uint32_t m_lastUse = 0; // use stamp; 0 when not used since it was found
    bool m_hasWav = false;
    bool m_hasPlot = false;
    bool m_seen = false; // the latest scan found the wav file
    // The files' names as found (the extension's case may differ).
    zo::vekit::String m_wavFile;
    zo::vekit::String m_plotFile;
};

} // namespace zo::kesk
