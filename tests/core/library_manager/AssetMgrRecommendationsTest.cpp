#include <cmath>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/library/history/TracklistFile.h"
#include "core/library/records/LibraryUuid.h"
#include "core/net/NetworkStatus.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/library_manager/AssetMgrTestSupport.h"
#include "vekit/base/FileAside.h"
#include "vekit/base/UnreadableFile.h"

namespace zo::kesk {
namespace {

using asset_mgr_test::resIDs;
using asset_mgr_test::ScratchHome;
using asset_mgr_test::ToggleScope;
using asset_mgr_test::TrackSpec;
using zo::vekit::String;

struct Library {
    ScratchHome home;
    AssetMgr mgr { nullptr };

    Library() { mgr.initialize(home.folders); }

    int32_t add(const char* title, float bpm, uint64_t id)
    {
        return mgr.database()->addAsset(asset_mgr_test::makeTrack({ title, "Artist", "Album", bpm, id }));
    }

    float tempoOf(const AssetResID& row)
    {
        AssetProperties p(false);
        return mgr.getAssetProperties(row, p) ? p.getBPM() : -1.0f;
    }
};

TEST(AssetMgrRecommendations, ALargeLibraryOffersOnlyTracksWithinFifteenBpm)
{
    Library lib;
    const int32_t seed = lib.add("Seed", 120.0f, 1);
    for (int i = 0; i < 1200; ++i) {
        lib.add("Track", 60.0f + 0.1f * static_cast<float>(i), uint64_t(100 + i)); // 60 to 179.9 BPM
    }
    const int32_t list = lib.mgr.createSimilarList(AssetResID(seed, 1));
    ASSERT_NE(list, 0);
    uint32_t type = 0;
    lib.mgr.getListType(list, type);
    EXPECT_EQ(type, uint32_t(seed)) << "a recommendation list carries its seed";
    const auto rows = resIDs(lib.mgr, list);
    EXPECT_EQ(rows.size(), 250u) << "about 300 tracks qualify; the list is capped";
    for (const AssetResID& row : rows) {
        EXPECT_EQ(row.restype, 9);
        EXPECT_NE(row.resid, seed);
        EXPECT_LT(std::fabs(lib.tempoOf(row) - 120.0f), 15.0f) << row.resid;
    }
}

TEST(AssetMgrRecommendations, ASmallLibraryOffersEveryTempoAndASeedWithoutTempoNothing)
{
    Library lib;
    const int32_t seed = lib.add("Seed", 120.0f, 1);
    const int32_t slow = lib.add("Slow", 70.0f, 2);
    const int32_t fast = lib.add("Fast", 175.0f, 3);
    lib.add("Unanalysed", 0.0f, 4);
    const int32_t untimed = lib.add("No tempo seed", 0.0f, 5);

    // Asked from a recommended row (type 9), the seed still does not recommend itself.
    const auto rows = resIDs(lib.mgr, lib.mgr.createRecommendList(AssetResID(seed, 9)));
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_NE(std::find(rows.begin(), rows.end(), AssetResID(slow, 9)), rows.end());
    EXPECT_NE(std::find(rows.begin(), rows.end(), AssetResID(fast, 9)), rows.end());

    const int32_t empty = lib.mgr.createSimilarList(AssetResID(untimed, 1));
    EXPECT_NE(empty, 0);
    EXPECT_EQ(lib.mgr.getListSize(empty), 0u);
    EXPECT_EQ(lib.mgr.createSimilarList(AssetResID(999, 1)), 0);
    EXPECT_EQ(lib.mgr.createRecommendList(AssetResID(seed, 2)), 0);
}

TEST(AssetMgrRecommendations, ARecordingListsItsTracksWithStandInsForLostOnes)
{
    Library lib;
    const int32_t known = lib.add("Known", 120.0f, 0xAB);
    AssetProperties record(true);
    record.m_title = String("Mix");
    int32_t recording = 0;
    const std::string wav = lib.home.scratch / "Mix.wav";
    lib.home.scratch.write("Mix.wav", "RIFF");
    ASSERT_TRUE(lib.mgr.addRecording(record, String(wav), recording, String("")));
    EXPECT_EQ(lib.mgr.createRecommendList(AssetResID(recording, 10)), 0) << "no track list file yet";

    std::vector<MixRecordItem> played(2);
    played[0].m_name = String("Known");
    played[0].m_guid = 0xAB;
    played[1].m_name = String("Lost Track");
    played[1].m_artist = String("Lost Artist");
    played[1].m_guid = 0xCD;
    writeTracklistFile(String(lib.home.scratch / "Mix.xml"), played);
    const int32_t list = lib.mgr.createRecommendList(AssetResID(recording, 10));
    const auto rows = resIDs(lib.mgr, list);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], AssetResID(known, 1));
    AssetProperties standIn(false);
    ASSERT_TRUE(lib.mgr.getAssetProperties(rows[1], standIn));
    EXPECT_EQ(standIn.m_title.toStdString(), "Lost Track");
    EXPECT_TRUE(standIn.lacksExtendedProperties());
}

// A recording's damaged track list is kept aside, told once, and not read
// again; the recording shows an empty list meanwhile.
TEST(AssetMgrRecommendations, ADamagedTrackListIsKeptAsideAndTold)
{
    struct Variant {
        const char* name;
        std::string bytes;
        bool folder = false;
    };
    const Variant variants[] = {
        { "empty", "" },
        { "cut short", "<?xml version=\"1.0\"?><document><tracklist><track name=\"A\"" },
        { "another root element", "<settings><tracklist><track name=\"A\"/></tracklist></settings>" },
        { "a folder", "", true },
        { "binary junk", std::string("\x89PNG\r\n\x1a\n\0\0\xff\xfe", 12) },
    };
    const zo::vekit::FileAsideTime fixed(1800000000);
    for (const Variant& variant : variants) {
        SCOPED_TRACE(variant.name);
        Library lib;
        AssetProperties record(true);
        record.m_title = String("Mix");
        int32_t recording = 0;
        const std::string wav = lib.home.scratch.write("Mix.wav", "RIFF");
        ASSERT_TRUE(lib.mgr.addRecording(record, String(wav), recording, String("")));
        const std::string list = lib.home.scratch / "Mix.xml";
        if (variant.folder)
            std::filesystem::create_directory(list);
        else
            lib.home.scratch.write("Mix.xml", variant.bytes);
        zo::vekit::takeUnreadableFileNotices();
        testing_support::LogCapture log;
        EXPECT_EQ(lib.mgr.getListSize(lib.mgr.createRecommendList(AssetResID(recording, 10))), 0u);
        const std::string aside = list + ".unreadable-2027-01-15T08:00:00";
        EXPECT_TRUE(std::filesystem::exists(aside));
        if (!variant.folder) {
            EXPECT_EQ(testing_support::readFileBytes(aside), variant.bytes);
        }
        EXPECT_EQ(log.count("; kept it aside as " + aside + "\n"), 1);
        EXPECT_EQ(zo::vekit::takeUnreadableFileNotices().size(), 1u);
        lib.mgr.createRecommendList(AssetResID(recording, 10));
        EXPECT_TRUE(zo::vekit::takeUnreadableFileNotices().empty());
    }
}

TEST(AssetMgrRecommendations, LikedSoundCloudTracksBecomeRecommendedRowsAndAreAskedFor)
{
    ToggleScope toggles({ { kFeatureSoundcloud, true } });
    NetworkStatus::setStatus(NetworkStatus::kReachableViaWiFi);
    ScratchHome home;
    asset_mgr_test::SignedInClient online(home.folders);
    online.service.ownTrackCount = 3;
    online.service.favoriteCount = 0;
    online.service.playlistCount = 0;
    AssetMgr mgr(online.client.get());
    mgr.initialize(home.folders);
    const int32_t seed = mgr.database()->addAsset(asset_mgr_test::makeTrack({ "Seed", "A", "B", 124.0f, 1 }));
    mgr.database()->addAsset(asset_mgr_test::makeTrack({ "Local", "A", "B", 125.0f, 2 }));

    online.client->queueRequestWithId(26, String("0"), true, 0); // the collection import marks them liked
    ASSERT_TRUE(online.settle());
    ASSERT_EQ(online.client->knownTracks().count(), 3u);
    for (int32_t index = 1; index <= 3; ++index) {
        TrackAnalysisInfo info;
        info.setResID(AssetResID(index, 11));
        info.setAutoBPM(122.0f + static_cast<float>(index));
        mgr.setAnalysisInfo(info, 0);
    }

    const std::size_t asked = online.targets().size();
    const int32_t list = mgr.createSimilarList(AssetResID(seed, 1));
    const auto rows = resIDs(mgr, list);
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const AssetResID& r) { return r.restype == 22; }), 3);
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const AssetResID& r) { return r.restype == 9; }), 1);
    ASSERT_TRUE(online.settle());
    const auto targets = online.targets();
    ASSERT_GT(targets.size(), asked);
    EXPECT_EQ(targets[asked].rfind("/tracks?", 0), 0u) << targets[asked];
    EXPECT_NE(targets[asked].find("ids="), std::string::npos) << targets[asked];
    NetworkStatus::setStatus(NetworkStatus::kNotReachable);
}

TEST(AssetMgrRecommendations, ReleasingASearchListDropsTheClientsTracksOfIt)
{
    ToggleScope toggles({ { kFeatureSoundcloud, true } });
    ScratchHome home;
    asset_mgr_test::SignedInClient online(home.folders);
    AssetMgr mgr(online.client.get());
    mgr.initialize(home.folders);
    mgr.recreateFixedLists();
    const int32_t search = mgr.createSearchList(0, String("anything"));
    ASSERT_TRUE(online.settle());
    ASSERT_GT(online.client->knownTracks().count(), 0u);
    mgr.releaseList(search);
    EXPECT_EQ(online.client->knownTracks().count(), 0u);
}

} // namespace
} // namespace zo::kesk
