#pragma once

#include <cstdint>

namespace zo::kesk {

class AssetMgr;
class SessionServices;

// The play history's per-frame ticks: each playing deck counts towards its
// track's play time, and the first and last moments of activity are kept.
class PlayHistory {
public:
    PlayHistory(SessionServices& session, AssetMgr& assets);

    void updatePlayHistory();
    // Wall-clock seconds; 0 before any deck played.
    uint32_t firstActivityTime() const { return m_firstActivityTime; }
    uint32_t lastActivityTime() const { return m_lastActivityTime; }

private:
    SessionServices& m_session;
    AssetMgr& m_assets;
    uint32_t m_firstActivityTime = 0;
    uint32_t m_lastActivityTime = 0;
};

} // namespace zo::kesk
