/*
 * Stores a deck's state with its clips and effects, all taken in and handed out as copies. Callers
 * walk the lists by raising the index until the getter answers false.
 */
#include "core/library/sets/Snapshot.h"

#include <memory>

#include "vekit/base/AddOwned.h"

namespace zo::kesk {

namespace {

std::atomic<int32_t> g_nextSnapshotID { 1 };

} // namespace

// Numbers snapshots from 1 within one run; the set file does not store this id.
Snapshot::Snapshot()
    : m_snapshotID(g_nextSnapshotID.fetch_add(1))
{
}

void Snapshot::setDeckState(const SnapshotDeckState& state)
{
    m_deckState = state;
}

void Snapshot::addEffect(const EffectSlot* effect)
{
    // A null effect still adds a default slot, so later effects keep their positions.
    auto* slot = zo::vekit::addOwned(m_effects, std::make_unique<EffectSlot>());
    if (effect != nullptr) {
        *slot = *effect;
    }
}

bool Snapshot::getEffect(int index, EffectSlot& effect) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_effects.count()) {
        return false;
    }
    effect = *m_effects[static_cast<std::size_t>(index)];
    return true;
}

void Snapshot::addClip(const ClipData& clip)
{
    zo::vekit::addOwned(m_clips, std::make_unique<ClipData>(clip));
}

bool Snapshot::getClip(int index, ClipData& clip) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_clips.count()) {
        return false;
    }
    clip = *m_clips[static_cast<std::size_t>(index)];
    return true;
}

} // namespace zo::kesk
