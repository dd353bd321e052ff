#include <gtest/gtest.h>

#include "LibraryTestSupport.h"
#include "core/library/sets/EffectSnapshotFile.h"
#include "core/library/sets/Track.h"
#include "tests/support/RecordingAnalytics.h"
#include "vekit/base/FileUtils.h"

namespace {

using namespace zo::kesk;
using library_test::readAll;
using library_test::ScratchHome;
using library_test::str;
using zo::vekit::String;

std::size_t occurrences(const std::string& text, const std::string& needle)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++count;
    }
    return count;
}

TEST(EffectSnapshotFile, StoresFiveSlotsAndRecallsOnlyTypesOfIncludedSlots)
{
    testing_support::RecordingAnalytics analytics;
    ScratchHome home;
    const String path = zo::vekit::joinPath(home.folders->getPrivatePath(), DirectoryMap::getEffectSnapshotFileName(0));
    EXPECT_TRUE(std::string(path.c_str()).ends_with("effectsnapshot_Deck_A.xml"));
    Track stored(0);
    for (int slot = 0; slot < 5; ++slot) {
        EffectSlot effect;
        effect.SetType(10 + slot);
        effect.SetSlotIndex(slot);
        stored.setEffect(effect);
    }
    Track empty(1);
    ASSERT_TRUE(empty.writeEffectSnapshot(path));
    EXPECT_EQ(occurrences(readAll(path.c_str()), "<efx "), 5u);
    EXPECT_NE(readAll(path.c_str()).find("slot=\"-1\""), std::string::npos);

    ASSERT_TRUE(stored.writeEffectSnapshot(path));
    Track recalled(0);
    EffectSlot on;
    on.Set(true, true, 0.5f, 0.5f, 0.5f);
    on.SetSlotIndex(1);
    recalled.setEffect(on);
    ASSERT_TRUE(recalled.readEffectSnapshot(path, { 3, 4 }));
    EffectSlot slot;
    for (unsigned i = 0; i < 5; ++i) {
        ASSERT_TRUE(recalled.getEffect(i, slot));
        EXPECT_EQ(slot.GetType(), i < 3 ? static_cast<int32_t>(10 + i) : 0) << "slot " << i;
    }
    recalled.getEffect(1, slot);
    EXPECT_TRUE(slot.IsOn());
    EXPECT_TRUE(slot.IsLocked());
    EXPECT_EQ(slot.GetParameters()[0], 0.5f);
    EXPECT_FALSE(recalled.getEffect(5, slot));
}

TEST(EffectSnapshotFile, ACommentTakesAPosition)
{
    testing_support::ScratchFolder scratch;
    const std::string path = scratch.write("e.xml",
        "<document><set/><snapshotlist><efx effect=\"1\"/><efx effect=\"2\"/><!-- note --><efx effect=\"4\"/>"
        "<efx effect=\"5\"/></snapshotlist></document>");
    Track track(0);
    ASSERT_TRUE(track.readEffectSnapshot(str(path), { 3, 4 }));
    EffectSlot slot;
    track.getEffect(2, slot);
    EXPECT_EQ(slot.GetType(), 0);
    track.getEffect(1, slot);
    EXPECT_EQ(slot.GetType(), 2);
    track.getEffect(3, slot);
    EXPECT_EQ(slot.GetType(), 0);
    EXPECT_FALSE(track.readEffectSnapshot(str(scratch.write("bad.xml", "<document")), {}));
    EXPECT_FALSE(track.readEffectSnapshot(str(scratch / "missing.xml"), {}));
}

TEST(Track, SetEffectIgnoresSlotsOutOfRange)
{
    Track track(0);
    for (int index : { 5, -1 }) {
        EffectSlot effect;
        effect.SetType(9);
        effect.SetSlotIndex(index);
        track.setEffect(effect);
    }
    EffectSlot slot;
    for (unsigned i = 0; i < 5; ++i) {
        track.getEffect(i, slot);
        EXPECT_EQ(slot.GetType(), 0);
    }
    EXPECT_EQ(track.firstActiveSlot(), -1);
    EffectSlot flagged;
    flagged.SetSlotIndex(2);
    flagged.SetFlag(true);
    track.setEffect(flagged);
    EXPECT_EQ(track.firstActiveSlot(), 2);
}

} // namespace
