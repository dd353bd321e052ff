#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "LibraryTestSupport.h"
#include "core/library/history/MixRecordTracker.h"
#include "core/library/history/TracklistFile.h"
#include "core/library/records/AssetProperties.h"
#include "tests/support/ScratchFolder.h"
#include "vekit/base/FileUtils.h"

using zo::kesk::MixRecordItem;
using zo::kesk::MixRecordTracker;
using zo::vekit::String;

namespace {

constexpr int64_t kRate = 44100;

// Runs a deck from start for seconds, one update every 0.1 s.
void play(MixRecordTracker& tracker, const AssetResID& id, int deck, int64_t start, double seconds, bool playing = true)
{
    for (double t = 0; t <= seconds + 1e-9; t += 0.1) {
        tracker.update(start + static_cast<int64_t>(t * kRate), id, deck, playing);
    }
}

} // namespace

TEST(MixRecordTracker, CountsOnlyUnbrokenStretchesOfMoreThanFiveSeconds)
{
    MixRecordTracker tracker;
    tracker.reset(1000);
    const AssetResID track(7, 1);
    play(tracker, track, 0, 1000, 4.9);
    tracker.update(1000 + 5 * kRate, track, 0, false); // paused
    EXPECT_FALSE(tracker.entries()[0]->m_played);
    const int64_t second = 1000 + 10 * kRate;
    play(tracker, track, 0, second, 5.0);
    EXPECT_FALSE(tracker.entries()[0]->m_played); // exactly five seconds is not more
    tracker.update(second + 5 * kRate + 1, track, 0, true);
    EXPECT_TRUE(tracker.entries()[0]->m_played);
    EXPECT_TRUE(tracker.hasChanged());
    EXPECT_EQ(tracker.entries()[0]->m_startPosition, second);

    // The same track on the other deck is an entry of its own.
    play(tracker, track, 1, second, 6.0);
    ASSERT_EQ(tracker.entries().count(), 2u);
    std::vector<AssetResID> played;
    EXPECT_TRUE(tracker.getPlayedAssets(played));
    EXPECT_EQ(played.size(), 2u);

    // A deck that never plays adds nothing.
    tracker.update(0, AssetResID(9, 1), 0, false);
    EXPECT_EQ(tracker.entries().count(), 2u);
}

TEST(MixRecordTracker, TracklistFileRoundTrip)
{
    testing_support::ScratchFolder folder;
    MixRecordTracker tracker;
    tracker.reset(0);
    const AssetResID local(3, 1);
    const AssetResID cloud(4, 11);
    const AssetResID other(5, 10);
    play(tracker, local, 0, 2 * kRate, 6.0);
    play(tracker, cloud, 1, 65 * kRate, 6.0);
    play(tracker, other, 0, 130 * kRate, 6.0);

    zo::kesk::AssetProperties localAsset(false);
    localAsset.m_resID = local;
    localAsset.m_title = String("Song & \"Co\"");
    localAsset.m_artist = String("Ann");
    localAsset.m_persistentID = 0x1122334455667788ull;
    tracker.updateTrackInfo(localAsset);
    zo::kesk::AssetProperties cloudAsset(false);
    cloudAsset.m_resID = cloud;
    cloudAsset.m_title = String("Cloud");
    cloudAsset.m_guid = String("ABCDEF");
    tracker.updateTrackInfo(cloudAsset);

    const std::string path = folder / "mix.xml";
    tracker.writeTracklist(String(path));
    const std::string xml = library_test::readAll(path);
    EXPECT_NE(xml.find("<document vendor=\"Corvane\" type=\"tracklist\">"), std::string::npos) << xml;
    EXPECT_NE(xml.find("guid=\"1122334455667788\" starttime=\"2\" restype=\"local\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("guid=\"0000000000ABCDEF\" starttime=\"65\" restype=\"soundcloud\""), std::string::npos);
    EXPECT_NE(xml.find("starttime=\"130\" restype=\"\""), std::string::npos);

    zo::vekit::SimplePtrArray<MixRecordItem*> items;
    ASSERT_TRUE(zo::kesk::readTracklistFile(String(path), items));
    ASSERT_EQ(items.count(), 3u);
    EXPECT_EQ(items[0]->m_name.toStdString(), "Song & \"Co\"");
    EXPECT_EQ(items[0]->m_guid, 0x1122334455667788ull);
    EXPECT_EQ(items[0]->m_resType, 1);
    EXPECT_EQ(items[1]->m_resType, 11);
    EXPECT_EQ(items[1]->m_startTime, 65);
    EXPECT_EQ(items[2]->m_resType, 0);
}

// Names are whatever the tags held; each reads back from a saved track list
// as it was written (the file stays readable after any number of rewrites).
TEST(MixRecordTracker, TracklistNamesRoundTripUnchanged)
{
    const std::vector<std::string> names = {
        "&#x41;",
        "&#xZZ no semicolon",
        "a &#x",
        "&amp; &lt;",
        "<tag> \"quoted\" 'single'",
        "tab\there\nline\r\nend",
        "  spaced  ",
        "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xB5",
        "",
    };
    testing_support::ScratchFolder folder;
    std::vector<MixRecordItem> entries;
    for (const std::string& name : names) {
        MixRecordItem entry;
        entry.m_name = String(name);
        entry.m_artist = String(name);
        entries.push_back(entry);
    }
    const std::string path = folder / "mix.xml";
    for (int rewrite = 0; rewrite < 2; ++rewrite) {
        zo::kesk::writeTracklistFile(String(path), entries);
        zo::vekit::SimplePtrArray<MixRecordItem*> items;
        ASSERT_TRUE(zo::kesk::readTracklistFile(String(path), items)) << library_test::readAll(path);
        ASSERT_EQ(items.count(), names.size());
        entries.clear();
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(items[i]->m_name.toStdString(), names[i]) << "rewrite " << rewrite;
            EXPECT_EQ(items[i]->m_artist.toStdString(), names[i]);
            entries.push_back(*items[i]);
        }
    }
}

TEST(MixRecordTracker, EmptyRecordingAndShortHistory)
{
    testing_support::ScratchFolder folder;
    MixRecordTracker tracker;
    tracker.reset(0);
    play(tracker, AssetResID(1, 1), 0, 0, 3.0);
    tracker.writeTracklist(String(folder / "empty.xml"));
    EXPECT_NE(library_test::readAll(folder / "empty.xml").find("<tracklist />"), std::string::npos);
    zo::vekit::SimplePtrArray<MixRecordItem*> none;
    EXPECT_TRUE(zo::kesk::readTracklistFile(String(folder / "empty.xml"), none));
    EXPECT_TRUE(none.empty());

    play(tracker, AssetResID(2, 1), 1, 0, 6.0);
    tracker.writeHistoryPlaylist(String(folder / "history.xml"), zo::vekit::Guid::create());
    EXPECT_FALSE(zo::vekit::fileExists(String(folder / "history.xml")));
    play(tracker, AssetResID(1, 1), 0, 10 * kRate, 6.0);
    tracker.writeHistoryPlaylist(String(folder / "history.xml"), zo::vekit::Guid::create());
    EXPECT_TRUE(zo::vekit::fileExists(String(folder / "history.xml")));
}

TEST(MixRecordTracker, ReadsDamagedAndPartialFiles)
{
    testing_support::ScratchFolder folder;
    zo::vekit::SimplePtrArray<MixRecordItem*> items;
    EXPECT_FALSE(zo::kesk::readTracklistFile(String(folder / "missing.xml"), items));
    EXPECT_FALSE(zo::kesk::readTracklistFile(String(folder.write("bad.xml", "<document><tracklist>")), items));
    EXPECT_TRUE(items.empty());
    const std::string partial = folder.write("partial.xml",
        "<?xml version=\"1.0\"?><document><tracklist><other/><track name=\"A\" guid=\"zz\" "
        "starttime=\"x\"/><track artist=\"B\" restype=\"LOCAL\"/></tracklist></document>");
    ASSERT_TRUE(zo::kesk::readTracklistFile(String(partial), items));
    ASSERT_EQ(items.count(), 2u);
    EXPECT_EQ(items[0]->m_name.toStdString(), "A");
    EXPECT_EQ(items[0]->m_startTime, 0);
    EXPECT_EQ(items[0]->m_guid, 0u);
    EXPECT_EQ(items[1]->m_artist.toStdString(), "B");
    EXPECT_EQ(items[1]->m_resType, 0);
}
