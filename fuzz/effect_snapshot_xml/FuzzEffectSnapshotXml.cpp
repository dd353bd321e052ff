// A mixer channel's effect snapshot file as a deck recalls it: the slots
// it sets write back and recall again with the same effect types.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/effects/EffectSlot.h"
#include "core/library/sets/EffectSnapshotFile.h"
#include "fuzz/support/FuzzCheck.h"
#include "fuzz/support/FuzzSeeds.h"
#include "fuzz/support/RamFolder.h"

using turnova_fuzz::check;
using turnova_fuzz::RamFolder;
using zo::kesk::EffectSlot;
using zo::vekit::String;

namespace {

constexpr int kSlots = 5;

} // namespace

std::vector<std::string> turnova_fuzz::seeds()
{
    EffectSlot slots[kSlots];
    for (int i = 0; i < kSlots; ++i) {
        slots[i].SetType(10 + i);
        slots[i].SetSlotIndex(i);
        slots[i].Set(i % 2 == 0, i == 1, 0.1f * i, 0.5f, 1.0f);
    }
    const std::string path = RamFolder::instance() / "seed.xml";
    zo::kesk::writeEffectSnapshotFile(String(path), slots, kSlots);
    return { RamFolder::readFile(path),
        "<document><snapshotlist><!-- c --><efx type=\"99999999999\" slot=\"-1\"/><other/><efx/></snapshotlist>"
        "</document>" };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const RamFolder& ram = RamFolder::instance();
    EffectSlot first[kSlots];
    if (!zo::kesk::readEffectSnapshotFile(String(ram.write("snapshot.xml", data, size)), first, kSlots)) {
        return 0;
    }
    const String again(ram / "again.xml");
    check(zo::kesk::writeEffectSnapshotFile(again, first, kSlots), "the slots recalled are written");
    EffectSlot second[kSlots];
    check(zo::kesk::readEffectSnapshotFile(again, second, kSlots), "a written snapshot recalls");
    for (int i = 0; i < kSlots; ++i) {
        check(first[i].GetType() == second[i].GetType(), "slots recall the same effect types");
    }
    return 0;
}
