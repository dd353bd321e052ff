#include <filesystem>
#include <gtest/gtest.h>

#include "LibraryTestSupport.h"
#include "core/audio/stream/WaveFile.h"
#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library/files/AssetCache.h"
#include "core/library/files/AssetDirReader.h"
#include "tests/support/LogCapture.h"

namespace {

using namespace zo::kesk;
using library_test::ScratchHome;
using zo::vekit::String;

struct CacheFixture {
    ScratchHome home;
    std::shared_ptr<AssetDatabaseLocal> database = std::make_shared<AssetDatabaseLocal>();
    std::shared_ptr<AssetDirReader> reader = std::make_shared<AssetDirReader>();
    AssetCache cache;
    std::string folder;

    CacheFixture()
    {
        database->initialize(home.folders);
        reader->initialize(home.folders, database);
        folder = home.folders->getSongDataPath().toStdString();
    }
    void file(const std::string& name) const
    {
        home.scratch.write(folder.substr(home.scratch.path().size() + 1) + "/" + name, "x");
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(folder + "/" + name); }
    void start() { cache.initialize(home.folders, database, reader); }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const AssetCacheItem* item : cache.entries()) {
            out.push_back(item->m_name.toStdString());
        }
        return out;
    }
};

} // namespace

TEST(AssetCache, ScanKeepsWavEntriesDeletesLonePlotsAndPurgeDropsIncompleteOnes)
{
    CacheFixture f;
    f.cache.initialize(f.home.folders, f.database, f.reader); // empty folder
    for (const char* name : { "A.wav", "A.plot", "B.wav", "C.plot", "X.txt", "D.WAV" }) {
        f.file(name);
    }
    f.cache.scan();
    EXPECT_EQ(f.names(), (std::vector<std::string> { "A", "B", "D" }));
    EXPECT_TRUE(f.cache.entries()[0]->m_hasPlot);
    EXPECT_FALSE(f.cache.entries()[1]->m_hasPlot);
    EXPECT_FALSE(f.exists("C.plot"));

    f.cache.purge();
    EXPECT_EQ(f.names(), (std::vector<std::string> { "A" }));
    EXPECT_FALSE(f.exists("B.wav"));
    EXPECT_FALSE(f.exists("D.WAV"));
    EXPECT_TRUE(f.exists("A.wav") && f.exists("A.plot"));
    EXPECT_TRUE(f.exists("X.txt"));
}

TEST(AssetCache, TrimKeepsTheTwoMostRecentlyUsed)
{
    CacheFixture f;
    f.start();
    const char* keys[]
        = { "0000000000000001", "0000000000000002", "0000000000000003", "0000000000000004", "0000000000000005" };
    for (const char* key : keys) {
        f.file(std::string(key) + ".wav");
        f.file(std::string(key) + ".plot");
    }
    // Stamps 0, 7, 3, 9, 0; a touch of a key without files uses no stamp.
    f.cache.scan();
    for (int key : { 1, 1, 2, 1, 1, 1, 1, 3, 3 }) {
        f.cache.touch(String("00000000000000FF"));
        f.cache.touch(String(keys[key]));
    }
    f.cache.trim();
    EXPECT_EQ(f.names(), (std::vector<std::string> { keys[3], keys[1] }));
    EXPECT_EQ(f.cache.entries()[0]->m_lastUse, 9u);
    EXPECT_EQ(f.cache.entries()[1]->m_lastUse, 7u);
    for (int i : { 0, 2, 4 }) {
        EXPECT_FALSE(f.exists(std::string(keys[i]) + ".wav")) << keys[i];
        EXPECT_FALSE(f.exists(std::string(keys[i]) + ".plot")) << keys[i];
    }
}

TEST(AssetCache, RefusesNamesThatAreNotKeysAndLeavesUnknownNamesAlone)
{
    testing_support::LogCapture log;
    CacheFixture f;
    f.start();
    EXPECT_EQ(f.cache.getWavPath(String("00000000000000FF")).toStdString(), f.folder + "/00000000000000FF.wav");
    EXPECT_EQ(f.cache.getPlotPath(String("00000000000000FF")).toStdString(), f.folder + "/00000000000000FF.plot");
    f.home.scratch.write("victim.wav", "keep");
    for (const char* bad : { "../../victim", "/etc/passwd", "123", "00000000000000FG" }) {
        EXPECT_TRUE(f.cache.getWavPath(String(bad)).isEmpty()) << bad;
        f.cache.touch(String(bad));
        f.cache.removeEntry(String(bad));
    }
    EXPECT_TRUE(std::filesystem::exists(f.home.scratch / "victim.wav"));
    EXPECT_EQ(log.count("refused a name that is not a track key"), 12);
    // Each refusal is a line of its own, not run into the next one.
    EXPECT_EQ(log.count("refused a name that is not a track key\n"), 12);

    f.file("00000000000000AA.plot"); // no wav: not an entry
    f.cache.removeEntry(String("00000000000000AA"));
    EXPECT_TRUE(f.exists("00000000000000AA.plot"));
}

TEST(AssetCache, NeedsCachingForAnEmptyDamagedOrCutWaveButNotForIdZero)
{
    CacheFixture f;
    f.start();
    auto* item = new AssetItem(true);
    item->m_properties.m_persistentID = 0x1234;
    const int32_t index = f.database->addAsset(item);
    auto* anonymous = new AssetItem(true);
    const int32_t zero = f.database->addAsset(anonymous);

    EXPECT_TRUE(f.cache.needsCaching(index)); // no file
    AssetProperties stored(true);
    ASSERT_TRUE(f.database->getAssetProperties(index, stored));
    EXPECT_EQ(stored.getCacheFilePath().toStdString(), f.folder + "/0000000000001234.wav");

    {
        WaveFile empty;
        ASSERT_TRUE(empty.Create(String(f.folder + "/0000000000001234.wav"), 2, false));
        empty.WriteHeader();
    }
    EXPECT_TRUE(f.cache.needsCaching(index));
    f.file("0000000000001234.wav"); // a damaged header
    EXPECT_TRUE(f.cache.needsCaching(index));

    {
        WaveFile full;
        ASSERT_TRUE(full.Create(String(f.folder + "/0000000000001234.wav"), 2, false));
        const int16_t frames[8] = {};
        full.WriteFrames(frames, 4);
        full.WriteHeader();
    }
    EXPECT_FALSE(f.cache.needsCaching(index));
    // Cut short after it was written: the header claims 4 frames, 3 are there.
    std::filesystem::resize_file(f.folder + "/0000000000001234.wav", WaveFile::kWrittenDataOffset + 3 * 4);
    EXPECT_TRUE(f.cache.needsCaching(index));

    EXPECT_FALSE(f.cache.needsCaching(zero));
    EXPECT_FALSE(f.cache.needsCaching(999));
}

TEST(AssetCache, AddsAndRekeysLibraryTracksByTheirCachePath)
{
    CacheFixture f;
    f.start();
    AssetProperties record(true);
    record.m_persistentID = 0x10;
    int32_t index = 0;
    ASSERT_TRUE(f.cache.addCachedAsset(record, index));
    AssetProperties stored(true);
    ASSERT_TRUE(f.database->getAssetProperties(index, stored));
    EXPECT_EQ(stored.getFilePath().toStdString(), f.folder + "/0000000000000010.wav");

    f.cache.rekeyCachedAsset(0x10, 0x20);
    ASSERT_TRUE(f.database->findAssetByPersistentID(0x20, stored));
    EXPECT_EQ(stored.getFilePath().toStdString(), f.folder + "/0000000000000020.wav");
    EXPECT_FALSE(f.database->findAssetByPersistentID(0x10, stored));
}
