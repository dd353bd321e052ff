#include <array>
#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LibraryTestSupport.h"
#include "core/library/history/UserHistory.h"
#include "core/library/records/LibraryUuid.h"
#include "tests/support/LogCapture.h"

namespace zo::kesk {
namespace {

using library_test::readAll;
using library_test::ScratchHome;
using library_test::str;

zo::vekit::String idText(uint64_t id)
{
    return str(idToText(id));
}

UserHistoryEntry entry(uint64_t id, int32_t deck, int32_t playTime)
{
    return UserHistoryEntry { id, 1000, playTime, deck, 0 };
}

// Plays a track on a deck for seconds, one tick per second.
void play(UserHistory& history, int32_t deck, int32_t from, int32_t seconds)
{
    for (int32_t t = from + 1; t <= from + seconds; ++t) {
        history.tick(deck, t);
        history.setLastActivity(t);
    }
}

TEST(UserHistory, WritesTheFileWithItsNamesAndReadsItBack)
{
    ScratchHome home;
    UserHistory history;
    history.onTrackLoaded(idText(0xA), 100, 0);
    play(history, 0, 100, 40);
    history.onTrackLoaded(idText(0xB), 140, 1);
    play(history, 1, 140, 60);
    history.onTrackLoaded(idText(0xC), 200, 0);
    ASSERT_TRUE(history.save(*home.folders));

    const std::string path = std::string(home.folders->getProfilesPath().c_str()) + "/UserHistory";
    const std::string text = readAll(path);
    EXPECT_NE(text.find("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>"), std::string::npos);
    EXPECT_NE(text.find("<hist>"), std::string::npos);
    EXPECT_NE(text.find("<entry trackID=\"000000000000000A\" trackLoadTime=\"100\" trackPlayTime=\"40\" "
                        "trackDeckID=\"0\" trackGoodMatchID=\"0000000000000000\" />"),
        std::string::npos)
        << text;

    UserHistory reloaded;
    reloaded.load(*home.folders);
    // A was closed by C; B, still on deck 1, is written as it stands.
    ASSERT_EQ(reloaded.loadedEntries().size(), 2u);
    EXPECT_EQ(reloaded.loadedEntries()[0].trackID, 0xAu);
    EXPECT_EQ(reloaded.loadedEntries()[0].playTime, 40);
    EXPECT_EQ(reloaded.loadedEntries()[1].trackID, 0xBu);
    EXPECT_EQ(reloaded.loadedEntries()[1].deckIndex, 1);
}

TEST(UserHistory, TrackThatNeverPlayedAddsNothing)
{
    UserHistory history;
    history.onTrackLoaded(idText(1), 10, 0);
    history.onTrackLoaded(idText(2), 20, 0);
    EXPECT_TRUE(history.newEntries().empty());
    EXPECT_EQ(history.currentEntry(0).trackID, 2u);
    EXPECT_EQ(history.m_mixer.trackLoaded, 1);
}

TEST(UserHistory, KeepsOnlyTransitionsBetweenDecks)
{
    // B is followed by C on the same deck; D played only 5 s.
    const std::vector<UserHistoryEntry> entries
        = { entry(0xA, 0, 40), entry(0xB, 1, 60), entry(0xC, 1, 30), entry(0xD, 0, 5) };
    const auto kept = UserHistory::keepTransitions(entries);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].trackID, 0xAu);
    EXPECT_EQ(kept[1].trackID, 0xCu);

    EXPECT_TRUE(UserHistory::keepTransitions({ entry(0xA, 0, 400) }).empty()); // a lone entry is no transition
    EXPECT_TRUE(UserHistory::keepTransitions({}).empty());
}

TEST(UserHistory, WritesTheNewestLoadedEntriesUpToFiveHundred)
{
    ScratchHome home;
    const zo::vekit::String path = UserHistory::filePath(*home.folders);
    std::vector<UserHistoryEntry> loaded;
    for (uint64_t i = 1; i <= 498; ++i) {
        loaded.push_back(entry(i, int32_t(i % 2), 30));
    }
    std::vector<UserHistoryEntry> added;
    for (uint64_t i = 1001; i <= 1005; ++i) {
        added.push_back(entry(i, int32_t(i % 2), 30));
    }
    ASSERT_TRUE(writeUserHistoryFile(path, loaded, added));
    std::vector<UserHistoryEntry> read;
    ASSERT_TRUE(readUserHistoryFile(path, read));
    ASSERT_EQ(read.size(), 500u);
    EXPECT_EQ(read.front().trackID, 4u); // 1..3 dropped
    EXPECT_EQ(read[494].trackID, 498u);
    EXPECT_EQ(read.back().trackID, 1005u);
}

TEST(UserHistory, ThisRunsEntriesGoThroughTheTransitionFilterAtSave)
{
    ScratchHome home;
    std::vector<UserHistoryEntry> loaded;
    for (uint64_t i = 1; i <= 498; ++i) {
        loaded.push_back(entry(i, 0, 30));
    }
    ASSERT_TRUE(writeUserHistoryFile(UserHistory::filePath(*home.folders), loaded, {}));

    UserHistory history;
    history.load(*home.folders);
    int32_t now = 5000;
    for (int i = 0; i < 5; ++i) {
        history.onTrackLoaded(idText(0x100 + uint64_t(i)), now, i % 2);
        play(history, i % 2, now, 30);
        now += 30;
    }
    ASSERT_TRUE(history.save(*home.folders));
    UserHistory reloaded;
    reloaded.load(*home.folders);
    // Closed: 0x100..0x102; still on the decks: 0x104 (deck 0), 0x103 (deck 1).
    // 0x102 and 0x104 ran on one deck in a row, so 0x102 is no transition.
    ASSERT_EQ(reloaded.loadedEntries().size(), 500u);
    EXPECT_EQ(reloaded.loadedEntries()[0].trackID, 3u);
    EXPECT_EQ(reloaded.loadedEntries()[496].trackID, 0x100u);
    EXPECT_EQ(reloaded.loadedEntries()[498].trackID, 0x104u);
    EXPECT_EQ(reloaded.loadedEntries()[499].trackID, 0x103u);
}

TEST(UserHistory, SavingTwiceKeepsSecondsAndWritesTheOpenTrackOnce)
{
    ScratchHome home;
    UserHistory history;
    history.onTrackLoaded(idText(0xA), 0, 0);
    play(history, 0, 0, 120);
    history.onTrackLoaded(idText(0xB), 120, 1);
    play(history, 1, 120, 120);
    ASSERT_TRUE(history.save(*home.folders));
    play(history, 1, 240, 60);
    ASSERT_TRUE(history.save(*home.folders));

    std::vector<UserHistoryEntry> read;
    ASSERT_TRUE(readUserHistoryFile(UserHistory::filePath(*home.folders), read));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].trackID, 0xAu);
    EXPECT_EQ(read[0].playTime, 120); // seconds, not minutes
    EXPECT_EQ(read[1].trackID, 0xBu);
    EXPECT_EQ(read[1].playTime, 180); // the still-loaded track, once, with its latest time
    EXPECT_TRUE(history.newEntries().empty());
}

TEST(UserHistory, RefusesFilesThatAreNotAHistory)
{
    testing_support::LogCapture log;
    ScratchHome home;
    const std::string path = std::string(UserHistory::filePath(*home.folders).c_str());
    const char* damaged[] = {
        "<?xml version=\"1.0\"?><history><entry trackID=\"0A\"/></history>",
        "<hist><entry trackID=\"0A\"",
        "not xml at all",
    };
    for (const char* text : damaged) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        log.take();
        UserHistory history;
        history.load(*home.folders);
        EXPECT_TRUE(history.loadedEntries().empty()) << text;
        const std::vector<std::string> lines = log.take();
        ASSERT_EQ(lines.size(), 1u) << text;
        EXPECT_EQ(lines[0].rfind("UserHistory: ", 0), 0u) << lines[0];
    }

    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << "<hist><entry trackID=\"zz\" trackPlayTime=\"x\"/><other/><entry trackID=\"1F\"/></hist>";
    UserHistory history;
    history.load(*home.folders);
    ASSERT_EQ(history.loadedEntries().size(), 2u);
    EXPECT_EQ(history.loadedEntries()[0].trackID, 0u);
    EXPECT_EQ(history.loadedEntries()[0].playTime, 0);
    EXPECT_EQ(history.loadedEntries()[1].trackID, 0x1Fu);
}

TEST(UserHistory, MixCounterRunsOnlyWithTheCrossfaderNearTheMiddle)
{
    UserHistory history;
    history.onTrackLoaded(idText(0xA), 0, 0);
    history.onTrackLoaded(idText(0xB), 0, 1);
    history.setAllDecksPlaying(true);
    history.m_mixer.crossfader = 0.7f;
    for (int frame = 0; frame < 10; ++frame) {
        history.tick(0, 0);
        history.tick(1, 0);
    }
    EXPECT_EQ(history.mixCounter(), 0);

    history.m_mixer.crossfader = 0.2f;
    for (int frame = 0; frame < UserHistory::kGoodMatchFrames; ++frame) {
        history.tick(0, 0);
    }
    EXPECT_EQ(history.mixCounter(), UserHistory::kGoodMatchFrames);
    EXPECT_EQ(history.currentEntry(0).goodMatchID, 0u);
    history.tick(0, 0);
    EXPECT_EQ(history.currentEntry(0).goodMatchID, 0xBu);
    EXPECT_EQ(history.currentEntry(1).goodMatchID, 0xAu);

    history.setAllDecksPlaying(false);
    EXPECT_EQ(history.mixCounter(), 0);
}

TEST(UserHistory, NewTrackStartsWithoutItsPredecessorsGoodMatch)
{
    UserHistory history;
    history.onTrackLoaded(idText(0xA), 0, 0);
    history.onTrackLoaded(idText(0xB), 0, 1);
    history.setAllDecksPlaying(true);
    for (int frame = 0; frame <= UserHistory::kGoodMatchFrames; ++frame) {
        history.tick(0, 0);
    }
    ASSERT_EQ(history.currentEntry(0).goodMatchID, 0xBu);
    history.onTrackLoaded(idText(0xC), 0, 0);
    EXPECT_EQ(history.currentEntry(0).goodMatchID, 0u);
}

TEST(UserHistory, FindsNeighboursOfTheFirstEntryOfATrack)
{
    ScratchHome home;
    std::vector<UserHistoryEntry> loaded
        = { entry(0x10, 0, 30), entry(0x11, 1, 30), entry(0x12, 0, 30), entry(0x13, 1, 30), entry(0x11, 0, 30) };
    loaded[1].goodMatchID = 0x99;
    ASSERT_TRUE(writeUserHistoryFile(UserHistory::filePath(*home.folders), loaded, {}));
    UserHistory history;
    history.load(*home.folders);

    std::array<uint64_t, 4> out = { 7, 7, 7, 7 };
    uint64_t goodMatch = 7;
    history.findNeighbours(idText(0x11), out, goodMatch);
    EXPECT_EQ(out[0], 7u); // index 1 reports no predecessor
    EXPECT_EQ(out[1], 0x12u);
    EXPECT_EQ(out[2], 7u);
    EXPECT_EQ(out[3], 0x13u);
    EXPECT_EQ(goodMatch, 0x99u);

    out = { 7, 7, 7, 7 };
    history.findNeighbours(idText(0x13), out, goodMatch);
    EXPECT_EQ(out, (std::array<uint64_t, 4> { 0x12, 0x11, 0x11, 7 }));

    out = { 7, 7, 7, 7 };
    goodMatch = 5;
    history.findNeighbours(idText(0x55), out, goodMatch);
    EXPECT_EQ(out, (std::array<uint64_t, 4> { 7, 7, 7, 7 }));
    EXPECT_EQ(goodMatch, 5u);
}

TEST(UserHistory, ClearForgetsEverythingAndDeletesTheFile)
{
    ScratchHome home;
    ASSERT_TRUE(writeUserHistoryFile(UserHistory::filePath(*home.folders), { entry(1, 0, 30) }, {}));
    UserHistory history;
    history.load(*home.folders);
    history.onTrackLoaded(idText(5), 0, 1);
    ASSERT_EQ(history.loadedEntries().size(), 1u);
    history.clear(*home.folders);
    EXPECT_TRUE(history.loadedEntries().empty());
    EXPECT_EQ(history.currentEntry(1).trackID, 5u);
    EXPECT_TRUE(readAll(std::string(UserHistory::filePath(*home.folders).c_str())).empty());
    EXPECT_EQ(history.getLoadedDeck(5), 1);
    EXPECT_EQ(history.getLoadedDeck(6), 0);
}

} // namespace
} // namespace zo::kesk

namespace zo::kesk {
namespace {

// A file reader held until released, as a disk that does not answer; let
// go on the way out also when an assertion leaves the test early.
struct HeldReader {
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    bool released = false;

    UserHistory::FileReader reader() const
    {
        return [opened = opened](const zo::vekit::String& path, std::vector<UserHistoryEntry>& out) {
            opened.wait();
            return readUserHistoryFile(path, out);
        };
    }
    void release()
    {
        if (!released)
            gate.set_value();
        released = true;
    }
    ~HeldReader() { release(); }
};

// The file is read on a thread of its own: until its read is taken the
// history is empty for the recommendations, and a save leaves the file as
// it is (it holds entries not yet known); once taken, both see them. A
// clear meanwhile drops what the read brings.
TEST(UserHistory, TheFileIsReadOnAThreadOfItsOwnAndIsEmptyUntilTaken)
{
    ScratchHome home;
    const std::string path = std::string(UserHistory::filePath(*home.folders).c_str());
    ASSERT_TRUE(writeUserHistoryFile(
        UserHistory::filePath(*home.folders), { entry(0xA, 0, 400), entry(0xB, 1, 300), entry(0xC, 0, 200) }, {}));
    const std::string before = readAll(path);

    UserHistory history;
    HeldReader disk;
    history.setFileReader(disk.reader());
    history.beginLoading(*home.folders);
    EXPECT_TRUE(history.isLoading());
    EXPECT_FALSE(history.takeLoaded());
    EXPECT_TRUE(history.loadedEntries().empty());
    std::array<uint64_t, 4> neighbours {};
    uint64_t goodMatch = 0;
    history.findNeighbours(idText(0xB), neighbours, goodMatch);
    EXPECT_EQ(neighbours, (std::array<uint64_t, 4> {}));
    history.onTrackLoaded(idText(0xD), 1000, 1);
    play(history, 1, 1000, 30);
    history.onTrackLoaded(idText(0xE), 1030, 0);
    play(history, 0, 1030, 30);
    EXPECT_FALSE(history.save(*home.folders));
    EXPECT_EQ(readAll(path), before) << "a save before the read replaced the file";

    disk.release();
    ASSERT_TRUE(history.takeLoaded(std::chrono::seconds(20)));
    EXPECT_FALSE(history.isLoading());
    ASSERT_EQ(history.loadedEntries().size(), 3u);
    history.findNeighbours(idText(0xB), neighbours, goodMatch);
    EXPECT_EQ(neighbours[1], 0xCu);
    ASSERT_TRUE(history.save(*home.folders));
    std::vector<UserHistoryEntry> read;
    ASSERT_TRUE(readUserHistoryFile(UserHistory::filePath(*home.folders), read));
    ASSERT_EQ(read.size(), 5u); // the file's three, then this run's two
    EXPECT_EQ(read[0].trackID, 0xAu);
    EXPECT_EQ(read[3].trackID, 0xEu); // the tracks still on the decks, deck A first
    EXPECT_EQ(read[4].trackID, 0xDu);

    UserHistory cleared;
    HeldReader held;
    cleared.setFileReader(held.reader());
    cleared.beginLoading(*home.folders);
    cleared.clear(*home.folders);
    held.release();
    ASSERT_TRUE(cleared.takeLoaded(std::chrono::seconds(20)));
    EXPECT_TRUE(cleared.loadedEntries().empty()) << "a read begun before the clear came back";
}

} // namespace
} // namespace zo::kesk
