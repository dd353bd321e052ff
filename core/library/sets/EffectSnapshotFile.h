#pragma once

#include <set>

#include "core/effects/EffectSlot.h"
#include "vekit/base/String.h"

class TiXmlElement;

namespace zo::kesk {

// The effect snapshot file of one mixer channel: "document" > "set"
// ("editdate") and "snapshotlist" with one "efx" element per slot.

// Replaces the file at once; true when it was saved.
bool writeEffectSnapshotFile(const zo::vekit::String& path, const EffectSlot* effects, int count);
// Walks the first count children of "snapshotlist" (every node kind takes a
// position); an "efx" element at a position not excluded sets only the
// effect type of that slot. False (nothing changed) when the file cannot be
// read.
bool readEffectSnapshotFile(
    const zo::vekit::String& path, EffectSlot* effects, int count, const std::set<int>* excluded = nullptr);

// The "efx" element of one slot, as the set file writes it too.
TiXmlElement* makeEffectElement(const EffectSlot& effect);
// The local time of writing, in asctime form with its line feed.
zo::vekit::String editDateText();

} // namespace zo::kesk
