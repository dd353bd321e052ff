#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "LibraryTestSupport.h"
#include "core/library/files/RemovedTracks.h"
#include "core/library/records/AssetItem.h"
#include "tests/support/HeldClock.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WaitUntil.h"
#include "vekit/base/FileAside.h"
#include "vekit/base/UnreadableFile.h"

namespace {

using namespace zo::kesk;
using zo::vekit::String;

constexpr std::time_t kDay = 86400;
constexpr std::time_t kStart = 1800000000; // 2027-01-15

std::unique_ptr<AssetItem> trackWithCue(uint64_t id, int64_t cuePosition)
{
    auto item = std::make_unique<AssetItem>(true);
    item->m_properties.m_persistentID = id;
    item->m_properties.m_title = String("Track");
    CuePoint cue;
    cue.m_position = cuePosition;
    cue.m_hotCueIndex = 2;
    item->m_properties.addCuePoint(cue, false);
    return item;
}

struct Kept {
    testing_support::ScratchFolder scratch;
    std::time_t now = kStart;
    RemovedTracks removed { String((scratch / "RemovedTracks").c_str()), [this] { return now; } };

    bool keep(std::vector<std::unique_ptr<AssetItem>> tracks)
    {
        std::vector<AssetItem*> pointers;
        for (const auto& track : tracks) {
            pointers.push_back(track.get());
        }
        return removed.keep(pointers);
    }
    // Keeps a track with one cue for each pair of id and cue position.
    bool keepWithCues(std::initializer_list<std::pair<uint64_t, int64_t>> tracks)
    {
        std::vector<std::unique_ptr<AssetItem>> items;
        for (const auto& [id, cuePosition] : tracks) {
            items.push_back(trackWithCue(id, cuePosition));
        }
        return keep(std::move(items));
    }
};

// A track is kept for at least 90 days, given back once, with its cues; a
// day's file past that time goes.
TEST(RemovedTracks, KeepsTracksNinetyDaysAndGivesEachBackOnce)
{
    struct Case {
        const char* name;
        std::time_t later;
        bool found;
    };
    const Case cases[] = {
        { "the same day", 0, true },
        { "after 90 days", 90 * kDay, true },
        { "after 92 days", 92 * kDay, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Kept kept;
        ASSERT_TRUE(kept.keepWithCues({ { 0x10, 30000000 }, { 0x20, 50000000 } }));
        kept.now += c.later;
        const auto back = kept.removed.take({ 0x20, 0x99 });
        ASSERT_EQ(back.size(), c.found ? 1u : 0u);
        if (c.found) {
            EXPECT_EQ(back[0]->m_properties.m_persistentID, 0x20u);
            ASSERT_EQ(back[0]->m_properties.getCuePointCount(), 1u);
            EXPECT_EQ(back[0]->m_properties.getCuePoint(0).m_position, 50000000);
            EXPECT_TRUE(kept.removed.take({ 0x20 }).empty()) << "given back once";
            EXPECT_EQ(kept.removed.take({ 0x10 }).size(), 1u);
        }
        EXPECT_TRUE(std::filesystem::is_empty(kept.scratch / "RemovedTracks"));
    }
}

// Tracks removed on several days are all found; one removed again keeps its
// latest state.
TEST(RemovedTracks, TracksOfSeveralDaysAndATrackRemovedTwice)
{
    Kept kept;
    ASSERT_TRUE(kept.keepWithCues({ { 0x10, 10000000 }, { 0x20, 20000000 } }));
    kept.now += 3 * kDay;
    ASSERT_TRUE(kept.keepWithCues({ { 0x30, 30000000 } }));
    ASSERT_TRUE(kept.keepWithCues({ { 0x30, 40000000 } }));

    const auto back = kept.removed.take({ 0x10, 0x20, 0x30 });
    ASSERT_EQ(back.size(), 3u);
    std::set<uint64_t> ids;
    for (const auto& item : back) {
        ids.insert(item->m_properties.m_persistentID);
        if (item->m_properties.m_persistentID == 0x30) {
            EXPECT_EQ(item->m_properties.getCuePoint(0).m_position, 40000000);
        }
    }
    EXPECT_EQ(ids, (std::set<uint64_t> { 0x10, 0x20, 0x30 }));
}

// A damaged day file is kept aside and told; keeping goes on in a new one.
TEST(RemovedTracks, ADamagedDayFileIsKeptAside)
{
    const zo::vekit::FileAsideTime fixed(kStart);
    Kept kept;
    std::filesystem::create_directories(kept.scratch / "RemovedTracks");
    const std::string day = kept.scratch / "RemovedTracks/2027-01-15.xml";
    std::ofstream(day) << "<document><assetlist><asset uid=\"0000000000000010\"";
    zo::vekit::takeUnreadableFileNotices();
    testing_support::LogCapture log;
    ASSERT_TRUE(kept.keepWithCues({ { 0x20, 20000000 } }));
    EXPECT_EQ(log.count("RemovedTracks: could not read " + day), 1);
    EXPECT_EQ(zo::vekit::takeUnreadableFileNotices().size(), 1u);
    EXPECT_EQ(library_test::readAll(day + ".unreadable-2027-01-15T08:00:00"),
        "<document><assetlist><asset uid=\"0000000000000010\"");
    EXPECT_EQ(kept.removed.take({ 0x20 }).size(), 1u);
}

} // namespace

namespace {

std::unique_ptr<AssetItem> trackWithContent(uint64_t id, FileContentKey key, int64_t cuePosition)
{
    auto item = trackWithCue(id, cuePosition);
    item->m_properties.setContentKey(key);
    return item;
}

} // namespace

// A kept track whose file moved (another path, so another id) is given back
// by its content key, which its day file keeps; a file of the same size but
// other content, or a track without a key, is not matched by content.
TEST(RemovedTracks, AMovedFileGetsItsTrackBackByContent)
{
    const FileContentKey moved { 5000000, 0xABCDEF };
    Kept kept;
    std::vector<std::unique_ptr<AssetItem>> tracks;
    tracks.push_back(trackWithContent(0x10, moved, 30000000));
    tracks.push_back(trackWithContent(0x20, { 5000000, 0x1234 }, 50000000));
    tracks.push_back(trackWithContent(0x30, {}, 70000000));
    ASSERT_TRUE(kept.keep(std::move(tracks)));

    EXPECT_TRUE(kept.removed.take({ 0x77 }, { { 5000000, 0x999 }, {} }).empty());
    const auto back = kept.removed.take({ 0x77 }, { moved });
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]->m_properties.m_persistentID, 0x10u);
    EXPECT_EQ(back[0]->m_properties.getContentKey(), moved);
    ASSERT_EQ(back[0]->m_properties.getCuePointCount(), 1u);
    EXPECT_EQ(back[0]->m_properties.getCuePoint(0).m_position, 30000000);
    EXPECT_TRUE(kept.removed.take({}, { moved }).empty()) << "given back once";
    EXPECT_EQ(kept.removed.take({ 0x20, 0x30 }).size(), 2u);
}

namespace {

// A folder whose day files' paths fit the system's path limit but whose
// temporaries (the day file's path and ".partial-XXXXXX") do not: every
// rewrite of a day file there fails, whoever runs the test.
std::string folderTooDeepToRewrite(const testing_support::ScratchFolder& scratch)
{
    constexpr std::size_t kPathLimit = 4095; // PATH_MAX less its terminating zero
    constexpr std::size_t kDayFileName = sizeof "/2027-01-15.xml" - 1;
    const std::size_t length = kPathLimit - kDayFileName - 5;
    std::string folder = scratch.path();
    while (folder.size() + 201 <= length) {
        folder += "/" + std::string(200, 'd');
    }
    folder += "/" + std::string(length - folder.size() - 1, 'r');
    std::filesystem::create_directories(std::filesystem::path(folder).parent_path());
    return folder;
}

// A find for the main thread reads on the thread of the background writes,
// in their order: it sees the keep asked before it, and a drop asked after
// it takes the track out only once it is read.
TEST(RemovedTracks, AFindInTheBackgroundTakesItsTurnAmongTheWrites)
{
    testing_support::ScratchFolder scratch;
    testing_support::HeldClock clock(kStart);
    RemovedTracks removed(String((scratch / "RemovedTracks").c_str()), [&clock] { return clock.now(); });
    clock.hold();
    std::vector<std::unique_ptr<AssetItem>> tracks;
    tracks.push_back(trackWithCue(0x10, 30000000));
    const std::shared_future<bool> kept = removed.keepInBackground(std::move(tracks));
    std::future<std::vector<std::unique_ptr<AssetItem>>> found = removed.findInBackground({ 0x10 }, nullptr);
    const std::shared_future<bool> dropped = removed.dropInBackground({ 0x10 });
    ASSERT_TRUE(clock.waitUntilAsked(testing_support::kGenerousWait)) << "the keep is under way";
    EXPECT_EQ(found.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    clock.letGo();
    EXPECT_TRUE(kept.get());
    const std::vector<std::unique_ptr<AssetItem>> tracksFound = found.get();
    ASSERT_EQ(tracksFound.size(), 1u) << "the keep asked before the find";
    EXPECT_EQ(tracksFound[0]->m_properties.getCuePoint(0).m_position, 30000000);
    EXPECT_TRUE(dropped.get());
    EXPECT_TRUE(removed.find({ 0x10 }, nullptr).empty()) << "the drop asked after it";
}

} // namespace

// Copies given back that cannot be taken out of their day file stay there,
// and the drop says so: false and one log line.
TEST(RemovedTracks, ADropThatCannotRewriteItsDayFileIsTold)
{
    Kept kept;
    ASSERT_TRUE(kept.keepWithCues({ { 0x10, 10000000 }, { 0x20, 20000000 } }));
    const std::string folder = folderTooDeepToRewrite(kept.scratch);
    std::filesystem::rename(kept.scratch / "RemovedTracks", folder);

    testing_support::LogCapture log;
    RemovedTracks deep(String(folder.c_str()), [&kept] { return kept.now; });
    EXPECT_FALSE(deep.dropInBackground({ 0x10 }).get());
    EXPECT_EQ(log.count("RemovedTracks: 1 tracks given back keep their earlier copies: could not write"), 1);
    EXPECT_EQ(deep.take({ 0x10, 0x20 }).size(), 2u) << "nothing taken out";
}
