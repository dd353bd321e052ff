#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LibraryTestSupport.h"
#include "core/library/database/AssetDatabaseLite.h"
#include "core/library/files/AssetListFile.h"
#include "core/library/records/AssetItem.h"
#include "core/library/records/PlaylistItem.h"
#include "tests/support/LogCapture.h"
#include "vekit/base/FileUtils.h"

namespace zo::kesk {
namespace {

using library_test::ScratchHome;
using library_test::str;
using zo::vekit::String;

AssetProperties record(const char* guid, const char* title)
{
    AssetProperties p(true);
    p.m_guid = String(guid);
    p.m_title = String(title);
    return p;
}

// Writes an asset list of tracks with the given guid texts.
void writeCatalog(const String& path, const std::vector<const char*>& guids)
{
    std::vector<std::unique_ptr<AssetItem>> items;
    std::vector<AssetItem*> pointers;
    for (const char* guid : guids) {
        items.push_back(std::make_unique<AssetItem>(true));
        items.back()->m_properties.m_guid = String(guid);
        items.back()->m_properties.m_title = String(guid) + String(" title");
        pointers.push_back(items.back().get());
    }
    ASSERT_TRUE(writeAssetListFile(path, pointers));
}

struct Lite : ::testing::Test {
    ScratchHome home;
    String path = home.folders->getSoundCloudCatalogPath();
    AssetDatabaseLite db;
};

TEST_F(Lite, LoadingNumbersTheTracksAndAReloadContinues)
{
    writeCatalog(path, { "101", "102", "103" });
    db.load(path, kResTypeSoundCloudTrack);
    ASSERT_EQ(db.count(), 3u);
    AssetProperties out(false);
    for (int32_t resid = 1; resid <= 3; ++resid) {
        ASSERT_TRUE(db.getByResID(resid, out));
        EXPECT_EQ(out.m_resID, AssetResID(resid, kResTypeSoundCloudTrack));
        EXPECT_EQ(out.m_guid, str(std::to_string(100 + resid)));
    }
    EXPECT_EQ(db.nextResID(), 4);

    db.load(path, kResTypeSoundCloudTrack);
    EXPECT_EQ(db.count(), 3u);
    EXPECT_FALSE(db.getByResID(1, out));
    ASSERT_TRUE(db.getByResID(4, out));
    EXPECT_EQ(out.m_guid, String("101"));
    EXPECT_EQ(db.nextResID(), 7);
}

TEST_F(Lite, StoresByResIDAndGuidAndSurvivesASave)
{
    db.load(path, kResTypeSoundCloudTrack); // no file yet: empty
    EXPECT_EQ(db.count(), 0u);

    AssetProperties a = record("555", "First");
    a.m_resID = AssetResID(42, kResTypeSoundCloudTrack);
    db.storeByResID(42, a);
    AssetProperties out(false);
    ASSERT_TRUE(db.getByResID(42, out));
    EXPECT_EQ(out.m_resID, AssetResID(42, kResTypeSoundCloudTrack)); // carried unchanged
    EXPECT_EQ(out.m_title, String("First"));

    db.storeByGuid(record("555", "Renamed"));
    EXPECT_EQ(db.count(), 1u);
    ASSERT_TRUE(db.findByGuid(String("555"), out));
    EXPECT_EQ(out.m_title, String("Renamed"));
    db.storeByGuid(record("", "No guid"));
    db.storeByGuid(record("", "Second no guid")); // matches the first empty guid
    EXPECT_EQ(db.count(), 2u);
    EXPECT_FALSE(db.findByGuid(String("999"), out));

    db.save();
    AssetDatabaseLite reloaded;
    reloaded.load(path, kResTypeSoundCloudTrack);
    ASSERT_EQ(reloaded.count(), 2u);
    ASSERT_TRUE(reloaded.findByGuid(String("555"), out));
    EXPECT_EQ(out.m_title, String("Renamed"));
    std::vector<AssetProperties*> all;
    reloaded.collectProperties(all);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1]->m_title, String("Second no guid"));
}

TEST_F(Lite, FillMissingFieldsKeepsWhatWasStored)
{
    AssetProperties stored = record("777", "A");
    db.storeByGuid(stored);
    AssetProperties incoming = record("777", "B");
    incoming.setCacheFilePath(String("/cache/777.wav"));
    incoming.m_artist = String("Artist");
    db.fillMissingFields(incoming);
    EXPECT_EQ(incoming.m_title, String("A"));
    EXPECT_EQ(incoming.getCacheFilePath(), String("/cache/777.wav"));
    AssetProperties out(false);
    ASSERT_TRUE(db.findByGuid(String("777"), out));
    EXPECT_EQ(out.getCacheFilePath(), String("/cache/777.wav"));
    EXPECT_EQ(out.m_artist, String("Artist"));

    AssetProperties unknown = record("888", "C");
    db.fillMissingFields(unknown);
    EXPECT_EQ(unknown.m_title, String("C"));
}

TEST_F(Lite, AttachesPlaylistEntriesByHexadecimalGuid)
{
    db.storeByGuid(record("zz", "Not a number"));
    db.storeByGuid(record("FF", "Short"));
    db.storeByGuid(record("00000000000000FF", "Long"));
    auto entry = makeTrackItemByPersistentID(255);
    db.resolvePlaylistItem(entry);
    ASSERT_NE(entry->getAsset(), nullptr);
    EXPECT_EQ(entry->getAsset()->m_properties.m_title, String("Short"));
    EXPECT_NE(entry->getID(), 0);

    auto unknown = makeTrackItemByPersistentID(0x1234);
    db.resolvePlaylistItem(unknown);
    EXPECT_EQ(unknown->getAsset(), nullptr);
}

TEST_F(Lite, DamagedCatalogIsKeptAsideNotOverwritten)
{
    testing_support::LogCapture log;
    std::ofstream(path.c_str(), std::ios::binary) << "<document><assetlist><asset guid=\"1\"";
    db.load(path, kResTypeSoundCloudTrack);
    EXPECT_EQ(db.count(), 0u);
    EXPECT_EQ(log.count("AssetDatabaseLite: could not read " + std::string(path.c_str())), 1);
    EXPECT_EQ(log.count("; kept it aside as " + std::string(path.c_str()) + ".unreadable-"), 1);
    EXPECT_FALSE(zo::vekit::fileExists(path));
    db.storeByGuid(record("1", "New"));
    db.save();
    EXPECT_TRUE(zo::vekit::fileExists(path));
}

} // namespace
} // namespace zo::kesk
