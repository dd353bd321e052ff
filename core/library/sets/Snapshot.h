#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "core/effects/EffectSlot.h"
#include "core/library/sets/SnapshotDeckState.h"
#include "core/playback/ClipData.h"
#include "vekit/base/SimplePtrArray.h"

namespace zo::kesk {

// The saved state of one deck: transport flags and loop, its clips and a
// copy of its effect slots.
class Snapshot {
public:
    Snapshot();
    virtual ~Snapshot() = default;

    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    // Copies the record, looping included: a deck saved while looping comes
    // back looping the same loop.
    void setDeckState(const SnapshotDeckState& state);
    void getDeckState(SnapshotDeckState& state) const { state = m_deckState; }
    // A new slot (its own id) overwritten with a whole copy of effect, when
    // given (the copy keeps the source's id).
    void addEffect(const EffectSlot* effect);
    bool getEffect(int index, EffectSlot& effect) const;
    std::size_t effectCount() const { return m_effects.count(); }
    void addClip(const ClipData& clip);
    bool getClip(int index, ClipData& clip) const;
    std::size_t clipCount() const { return m_clips.count(); }

    int32_t m_deckID = 0; // the deck player it was taken from; not stored
    int32_t m_snapshotID;
    float m_gain = 1.0f;
    // Where the deck stood in its track (track time, 100 ns); absent in sets
    // saved before positions were kept.
    std::optional<int64_t> m_playTime;

private:
    zo::vekit::SimplePtrArray<EffectSlot*> m_effects;
    zo::vekit::SimplePtrArray<ClipData*> m_clips;
    SnapshotDeckState m_deckState;
};

} // namespace zo::kesk
