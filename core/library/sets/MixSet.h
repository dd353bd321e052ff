#pragma once

#include <cstdint>
#include <vector>

#include "core/library/sets/Track.h"
#include "vekit/base/SimplePtrArray.h"

namespace zo::kesk {

// The mixer's persistent state: master tempo, crossfader (with a value held
// back while a controller's hold is pending) and one Track per channel.
// Main thread only.
class MixSet {
public:
    MixSet();

    MixSet(const MixSet&) = delete;
    MixSet& operator=(const MixSet&) = delete;

    // Three fresh tracks (deck 0, deck 1, master); crossfader and pending
    // value 0, pending flag clear. Sort id and bpm stay.
    void reset();
    void getTracks(std::vector<Track*>& tracks) const;
    bool findTrack(int32_t deckID, Track*& track) const;

    float getCrossfader() const { return m_crossfader; }
    // Crossfader in -1..1 (not a number gives 1). With hold while a value is
    // pending only the pending value changes.
    void setCrossfader(bool hold, bool source, float x);
    void applyPendingCrossfader() { m_crossfader = m_pendingCrossfader; }
    // side: 1 − crossfader, else 1 + crossfader, clamped to 0..1.
    float getCrossfaderGain(bool side) const;
    void setTrackGain(int32_t deckID, float gain, bool hold, bool source);
    // 1.0 when no track has the deck id.
    float getTrackGain(int32_t deckID) const;
    void restoreTrackGain(int32_t deckID);

    bool isPending() const { return m_pending != 0; }
    float getPendingCrossfader() const { return m_pendingCrossfader; }

    int32_t m_sortID = 0;
    float m_bpm = 120.0f;

private:
    zo::vekit::SimplePtrArray<Track*> m_tracks;
    float m_crossfader = 0.0f;
    float m_pendingCrossfader = 0.0f;
    uint8_t m_pending = 0;
};

} // namespace zo::kesk
