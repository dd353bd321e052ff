/*
 * Keeps the crossfader and the channel gains, each with a second value that a held controller can
 * change without touching the live one. Setters called with hold write to that second value, and
 * applyPendingCrossfader or restoreTrackGain later makes it live.
 */
#include "core/library/sets/MixSet.h"

#include <algorithm>
#include <memory>

#include "vekit/base/AddOwned.h"

namespace zo::kesk {

MixSet::MixSet()
{
    reset();
}

void MixSet::reset()
{
    // Track pointers obtained before a reset no longer refer to the tracks of this set.
    m_tracks.clear();
    zo::vekit::addOwned(m_tracks, std::make_unique<Track>(0));
    zo::vekit::addOwned(m_tracks, std::make_unique<Track>(1));
    zo::vekit::addOwned(m_tracks, std::make_unique<Track>(Track::kMasterDeckID));
    m_crossfader = 0.0f;
    m_pendingCrossfader = 0.0f;
    m_pending = 0;
}

void MixSet::getTracks(std::vector<Track*>& tracks) const
{
    tracks.insert(tracks.end(), m_tracks.begin(), m_tracks.end());
}

bool MixSet::findTrack(int32_t deckID, Track*& track) const
{
    for (Track* candidate : m_tracks) {
        if (candidate->m_deckID == deckID) {
            track = candidate;
            return true;
        }
    }
    return false;
}

void MixSet::setCrossfader(bool hold, bool source, float x)
{
    // After setCrossfader(false, false, 0.5) the flag is set, so setCrossfader(true, false, -0.2)
    // leaves the crossfader at 0.5 and only stores -0.2.
    if (hold && m_pending != 0) {
        m_pendingCrossfader = x;
        return;
    }
    if (x < -1.0f) {
        m_crossfader = -1.0f;
    } else if (x > 1.0f || x != x) {
        // Not-a-number fails both range comparisons, so it needs the x != x test.
        m_crossfader = 1.0f;
    } else {
        m_crossfader = x;
    }
    if (hold) {
        m_pendingCrossfader = x;
    } else {
        m_pending = source ? 0 : 1;
    }
}

float MixSet::getCrossfaderGain(bool side) const
{
    // At 0.25 one side gets 0.75 and the other 1.25, clamped to 1; in the centre both get 1.
    const double gain = side ? 1.0 - m_crossfader : 1.0 + m_crossfader;
    return static_cast<float>(std::clamp(gain, 0.0, 1.0));
}

void MixSet::setTrackGain(int32_t deckID, float gain, bool hold, bool source)
{
    Track* track = nullptr;
    if (!findTrack(deckID, track)) {
        return;
    }
    // With m_gainHold set, a call with hold skips this block and records only m_heldGain, which
    // restoreTrackGain later brings back.
    if (!hold || track->m_gainHold == 0) {
        track->m_gain = gain;
        track->m_gainHold = source ? 0 : 1;
    }
    if (hold) {
        track->m_heldGain = gain;
    }
}

float MixSet::getTrackGain(int32_t deckID) const
{
    Track* track = nullptr;
    return findTrack(deckID, track) ? track->m_gain : 1.0f;
}

void MixSet::restoreTrackGain(int32_t deckID)
{
    Track* track = nullptr;
    if (findTrack(deckID, track)) {
        track->m_gain = track->m_heldGain;
        track->m_gainHold = 0;
    }
}

} // namespace zo::kesk
