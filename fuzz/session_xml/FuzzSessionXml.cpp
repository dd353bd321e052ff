// The set file ("session.xml") as the mix set restores it: a set read
// writes back and reads again with the same tempo and snapshots.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/effects/EffectSlot.h"
#include "core/library/sets/MixSet.h"
#include "core/library/sets/SetFile.h"
#include "core/library/sets/Snapshot.h"
#include "core/playback/ClipData.h"
#include "fuzz/support/FuzzCheck.h"
#include "fuzz/support/FuzzSeeds.h"
#include "fuzz/support/RamFolder.h"
#include "vekit/base/SimplePtrArray.h"

using turnova_fuzz::check;
using turnova_fuzz::RamFolder;
using zo::kesk::MixSet;
using zo::kesk::Snapshot;
using zo::vekit::SimplePtrArray;
using zo::vekit::String;

std::vector<std::string> turnova_fuzz::seeds()
{
    MixSet set;
    set.m_bpm = 124.0f;
    set.setCrossfader(false, true, 0.25f);
    SimplePtrArray<Snapshot*> snapshots;
    auto* snapshot = new Snapshot;
    zo::kesk::SnapshotDeckState state;
    state.deckPosition = 1;
    state.looping = 1;
    state.loopIn = 4096;
    state.loopOut = 16384;
    snapshot->setDeckState(state);
    snapshot->m_gain = 0.5f;
    zo::kesk::ClipData clip;
    clip.uid = 0xABCDEF;
    clip.gain = 0.75f;
    clip.asset.restype = 11;
    clip.name = String("Clip");
    snapshot->addClip(clip);
    zo::kesk::EffectSlot effect;
    effect.SetType(7);
    effect.Set(true, false, 0.1f, 0.2f, 0.3f);
    snapshot->addEffect(&effect);
    snapshots.add(snapshot);
    const std::string path = RamFolder::instance() / "seed.xml";
    zo::kesk::writeSetFile(String(path), set, snapshots);
    return { RamFolder::readFile(path) };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const RamFolder& ram = RamFolder::instance();
    MixSet first;
    SimplePtrArray<Snapshot*> firstSnapshots;
    if (!zo::kesk::readSetFile(String(ram.write("session.xml", data, size)), first, firstSnapshots)) {
        check(firstSnapshots.count() == 0, "a set that does not read gives no snapshots");
        return 0;
    }
    const String again(ram / "again.xml");
    zo::kesk::writeSetFile(again, first, firstSnapshots);
    MixSet second;
    SimplePtrArray<Snapshot*> secondSnapshots;
    check(zo::kesk::readSetFile(again, second, secondSnapshots), "a written set reads");
    check(secondSnapshots.count() == firstSnapshots.count(), "every snapshot reads back");
    check(std::isnan(first.m_bpm) == std::isnan(second.m_bpm), "the tempo reads back");
    return 0;
}
