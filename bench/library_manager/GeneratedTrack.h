#pragma once

#include "core/library/records/AssetItem.h"
#include "vekit/base/String.h"

namespace bench_library {

// Track i of a generated library: numbered texts (700 artists, 1500 albums),
// a persistent id, about three minutes, the given tempo (BPM) and key i % 24.
// The caller owns it.
inline zo::kesk::AssetItem* generatedTrack(int i, float bpm)
{
    auto* item = new zo::kesk::AssetItem(true);
    zo::kesk::AssetProperties& p = item->m_properties;
    p.m_title = zo::vekit::String::format("Track %d", i);
    p.m_artist = zo::vekit::String::format("Artist %d", i % 700);
    p.m_album = zo::vekit::String::format("Album %d", i % 1500);
    p.m_persistentID = 0x1000000000ull + static_cast<uint64_t>(i);
    p.setDurationMs(180000 + static_cast<uint32_t>(i));
    TrackAnalysisInfo info;
    info.setAutoBPM(bpm);
    info.setAutoKey(i % 24);
    p.setAnalysisInfo(info, false);
    return item;
}

} // namespace bench_library
