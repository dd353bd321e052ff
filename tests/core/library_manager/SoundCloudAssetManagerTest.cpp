#include "core/library_manager/SoundCloudAssetManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/library/database/AssetList.h"
#include "core/library/files/AssetAnalysisFile.h"
#include "core/library/records/PlaylistItem.h"
#include "core/online/SoundCloudWeb.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/library_manager/SignedInClient.h"
#include "tests/support/online/FakeOnlineService.h"
#include "vekit/base/AppFeatureToggles.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/FeatureToggles.h"
#include "vekit/base/FileUtils.h"

namespace zo::kesk {
namespace {

using testing_support::FakeOnlineService;
using zo::vekit::String;

// The fake service's search answers tracks 400000, 400001 and 400002, each
// lasting 180000 ms plus its id modulo 1000.
constexpr const char* kSearchedIds[] = { "400000", "400001", "400002" };

struct SoundCloudToggle {
    explicit SoundCloudToggle(bool on)
    {
        zo::vekit::FeatureToggles::install(
            zo::vekit::FeatureToggles(appFeatureNames(), { { kFeatureSoundcloud, on } }));
    }
    ~SoundCloudToggle() { zo::vekit::FeatureToggles::install(zo::vekit::FeatureToggles(appFeatureNames())); }
};

AssetProperties storedTrack(const char* guid, const char* title, uint32_t durationMs, float bpm)
{
    AssetProperties track(true);
    track.m_guid = String(guid);
    track.m_title = String(title);
    track.m_artist = String("Stored Artist");
    track.setDurationMs(durationMs);
    TrackAnalysisInfo info;
    info.setAutoBPM(bpm);
    info.setAutoKey(7);
    track.setAnalysisInfo(info, false);
    return track;
}

// A home folder, the fake service and a signed-in client; the store is
// made (and made again, as at a restart) by start().
struct StoreFixture {
    testing_support::ScratchFolder home;
    std::shared_ptr<DirectoryMap> folders = std::make_shared<DirectoryMap>(String(home.path()), String());
    library_manager_test::SignedInClient online;
    FakeOnlineService& service = online.service;
    std::unique_ptr<SoundCloudWeb>& client = online.client;
    std::unique_ptr<SoundCloudAssetManager> store;

    // catalogSC.xml with the given tracks, in that order.
    void writeCatalog(const std::vector<AssetProperties>& tracks) const
    {
        AssetDatabaseLite lite;
        lite.load(folders->getSoundCloudCatalogPath(), kResTypeSoundCloudTrack);
        for (const AssetProperties& track : tracks) {
            lite.storeByGuid(track);
        }
        lite.save();
    }

    // A fresh client and store, as after a restart (the store saves first).
    void start()
    {
        if (store) {
            store->save();
        }
        store.reset();
        online.connect(folders);
        store = std::make_unique<SoundCloudAssetManager>(folders, client.get());
    }

    bool settle() { return online.settle(); }

    // Has the client receive the three searched tracks.
    void receiveSearchedTracks()
    {
        client->queueRequest(13, String("anything"), String(), true, 1);
        ASSERT_TRUE(settle());
    }

    AssetResID resIDOf(const char* trackId) const
    {
        AssetResID id;
        EXPECT_TRUE(client->findResIDByTrackId(String(trackId), id)) << trackId;
        return id;
    }

    // Method and target of every request the service received, from the nth on.
    std::vector<std::string> targetsFrom(size_t first)
    {
        std::vector<std::string> out;
        const auto requests = service.server().requests();
        for (size_t i = first; i < requests.size(); ++i) {
            out.push_back(requests[i].target.substr(0, requests[i].target.find('?')));
        }
        return out;
    }
};

TEST(SoundCloudAssetManager, StoredTracksAreNumberedFromOneAndNewTracksContinueAfterThem)
{
    StoreFixture f;
    f.writeCatalog({ storedTrack("7", "Seven", 1000, 120.0f), storedTrack("400001", "Stored Name", 2000, 124.0f),
        storedTrack("9", "Nine", 3000, 126.0f) });
    f.start();
    ASSERT_EQ(f.store->database().count(), 3u);
    for (int32_t index = 1; index <= 3; ++index) {
        AssetProperties track(true);
        ASSERT_TRUE(f.store->getAssetPropertiesByIndex(index, track));
        EXPECT_EQ(track.m_resID, AssetResID(index, kResTypeSoundCloudTrack));
    }
    EXPECT_EQ(f.client->nextResourceId(), 4);

    // A track received again takes its stored index; new ones go on from 4.
    f.receiveSearchedTracks();
    EXPECT_EQ(f.resIDOf("400000"), AssetResID(4, kResTypeSoundCloudTrack));
    EXPECT_EQ(f.resIDOf("400001"), AssetResID(2, kResTypeSoundCloudTrack));
    EXPECT_EQ(f.resIDOf("400002"), AssetResID(5, kResTypeSoundCloudTrack));

    // Storing track 4 and restarting keeps every index and goes on after the highest.
    TrackAnalysisInfo info;
    info.setResID(AssetResID(4, kResTypeSoundCloudTrack));
    info.setAutoBPM(128.0f);
    f.store->setAnalysisInfo(info);
    f.start();
    ASSERT_EQ(f.store->database().count(), 4u);
    AssetProperties fourth(true);
    ASSERT_TRUE(f.store->getAssetPropertiesByIndex(4, fourth));
    EXPECT_EQ(fourth.m_guid, "400000");
    EXPECT_FLOAT_EQ(fourth.getBPM(), 128.0f);
    EXPECT_EQ(f.client->nextResourceId(), 5);
    f.receiveSearchedTracks();
    EXPECT_EQ(f.resIDOf("400000"), AssetResID(4, kResTypeSoundCloudTrack));
    EXPECT_EQ(f.resIDOf("400001"), AssetResID(2, kResTypeSoundCloudTrack));
    EXPECT_EQ(f.resIDOf("400002"), AssetResID(5, kResTypeSoundCloudTrack));
}

TEST(SoundCloudAssetManager, TrackNotReceivedThisRunIsOnlyFoundAsMissing)
{
    StoreFixture f;
    f.writeCatalog({ storedTrack("7", "Seven", 1000, 120.0f), storedTrack("400001", "Stored Name", 2000, 124.0f) });
    f.start();
    f.receiveSearchedTracks();

    for (const int32_t type : { kResTypeSoundCloudTrack, kResTypeRecommendedSoundCloud }) {
        AssetProperties missing(true);
        EXPECT_FALSE(f.store->getAssetProperties(AssetResID(1, type), missing));
        EXPECT_TRUE(missing.lacksExtendedProperties());
        EXPECT_EQ(missing.m_title, "Seven");
        EXPECT_EQ(missing.m_resID, AssetResID(1, kResTypeSoundCloudTrack));

        // Received this run: the client's texts completed from the stored track.
        AssetProperties present(false);
        EXPECT_TRUE(f.store->getAssetProperties(AssetResID(2, type), present));
        EXPECT_TRUE(present.hasExtendedProperties());
        EXPECT_EQ(present.m_title, "Stored Name");
        EXPECT_FLOAT_EQ(present.getBPM(), 124.0f);
        EXPECT_FALSE(present.getCacheFilePath().isEmpty());
        EXPECT_EQ(present.m_resID, AssetResID(2, kResTypeSoundCloudTrack));
    }

    AssetProperties unknown(true);
    EXPECT_FALSE(f.store->getAssetProperties(AssetResID(40, kResTypeSoundCloudTrack), unknown));
    EXPECT_EQ(unknown.m_resID, AssetResID(40, kResTypeSoundCloudTrack));
    EXPECT_TRUE(f.store->findAssetByGuid(String("7"), unknown));
    EXPECT_FALSE(f.store->findAssetByGuid(String("8"), unknown));
    EXPECT_TRUE(f.store->isAvailable());
}

TEST(SoundCloudAssetManager, TrackTheClientDoesNotKnowIsNeitherStoredNorAnalysed)
{
    StoreFixture f;
    f.start();
    f.receiveSearchedTracks();
    const AssetResID unknown(77, kResTypeSoundCloudTrack);
    TrackAnalysisInfo info;
    info.setResID(unknown);
    info.setAutoBPM(120.0f);
    f.store->setAnalysisInfo(info);
    EXPECT_EQ(f.store->database().count(), 0u);
    EXPECT_TRUE(f.store->needsCaching(unknown));
    TrackAnalysisInfo out;
    EXPECT_FALSE(f.store->getAnalysisInfo(unknown, out));
    EXPECT_FALSE(f.store->refreshTrack(unknown));

    // A received track needs caching until its decoded file exists.
    const AssetResID known = f.resIDOf("400000");
    EXPECT_TRUE(f.store->needsCaching(known));
    AssetProperties track(true);
    ASSERT_TRUE(f.store->getAssetProperties(known, track));
    std::filesystem::create_directories(f.folders->getSongDataPath().c_str());
    std::ofstream(track.getCacheFilePath().c_str()) << "RIFF";
    EXPECT_FALSE(f.store->needsCaching(known));
}

TEST(SoundCloudAssetManager, AnalysisOfAnUnstoredTrackComesFromItsAnalysisFile)
{
    StoreFixture f;
    f.start();
    f.receiveSearchedTracks();
    const String profiles = f.folders->getProfilesPath();

    TrackAnalysisInfo analysed;
    analysed.setAutoBPM(125.5f);
    analysed.setAutoKey(3);
    ASSERT_TRUE(writeAssetAnalysisFile(zo::vekit::joinPath(profiles, String("400000.xml")), analysed));
    // An analysis file that holds no analysed tempo.
    std::ofstream(std::string(profiles.c_str()) + "/400001.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><document><assetlist><asset key=\"5\"/></assetlist></document>";

    const AssetResID recommended(f.resIDOf("400000").resid, kResTypeRecommendedSoundCloud);
    TrackAnalysisInfo out;
    ASSERT_TRUE(f.store->getAnalysisInfo(recommended, out));
    EXPECT_FLOAT_EQ(out.getAutoBPM(), 125.5f);
    EXPECT_EQ(out.getAutoKey(), 3);
    EXPECT_EQ(out.getResID(), recommended);
    AssetProperties stored(true);
    ASSERT_TRUE(f.store->findAssetByGuid(String("400000"), stored));
    EXPECT_FLOAT_EQ(stored.getBPM(), 125.5f);
    EXPECT_EQ(stored.m_title, "Track 400000");

    // Stored now: answered from the store even without the file.
    std::remove((std::string(profiles.c_str()) + "/400000.xml").c_str());
    TrackAnalysisInfo again;
    ASSERT_TRUE(f.store->getAnalysisInfo(f.resIDOf("400000"), again));
    EXPECT_FLOAT_EQ(again.getAutoBPM(), 125.5f);

    for (const char* id : { "400001", "400002" }) { // no tempo; no file at all
        TrackAnalysisInfo none;
        EXPECT_FALSE(f.store->getAnalysisInfo(f.resIDOf(id), none)) << id;
        EXPECT_FALSE(f.store->findAssetByGuid(String(id), stored)) << id;
    }
    EXPECT_EQ(f.store->database().count(), 1u);
}

TEST(SoundCloudAssetManager, ChangedDurationDropsTheStoredAnalysis)
{
    StoreFixture f;
    f.start();
    f.receiveSearchedTracks();
    const AssetResID id = f.resIDOf("400002");
    TrackAnalysisInfo info;
    info.setResID(id);
    info.setAutoBPM(131.0f);
    f.store->setAnalysisInfo(info);
    EXPECT_FALSE(f.store->refreshTrack(id)) << "same duration";

    // The stored track lasted differently when it was analysed.
    AssetProperties stored(true);
    ASSERT_TRUE(f.store->findAssetByGuid(String("400002"), stored));
    EXPECT_EQ(stored.getDurationMs(), 180002u);
    stored.setDurationMs(170000);
    f.store->updateAssetProperties(stored);

    EXPECT_TRUE(f.store->refreshTrack(id));
    TrackAnalysisInfo out;
    ASSERT_TRUE(f.store->getAnalysisInfo(id, out));
    EXPECT_FALSE(out.hasAutoBPM());
    ASSERT_TRUE(f.store->findAssetByGuid(String("400002"), stored));
    EXPECT_EQ(stored.getDurationMs(), 180002u);
    EXPECT_FALSE(f.store->refreshTrack(id));
}

TEST(SoundCloudAssetManager, MissingOrDamagedCatalogGivesAnEmptyStore)
{
    for (const char* content : { "", "<document><assetlist><asset", "not xml at all" }) {
        StoreFixture f;
        if (*content != 0) {
            std::ofstream(f.folders->getSoundCloudCatalogPath().c_str()) << content;
        }
        f.start();
        EXPECT_EQ(f.store->database().count(), 0u) << content;
        EXPECT_EQ(f.client->nextResourceId(), 1) << content;
        f.receiveSearchedTracks();
        EXPECT_EQ(f.resIDOf("400000"), AssetResID(1, kResTypeSoundCloudTrack));
    }
    SoundCloudAssetManager detached(nullptr, nullptr);
    AssetProperties out(true);
    EXPECT_FALSE(detached.getAssetProperties(AssetResID(1, kResTypeSoundCloudTrack), out));
    EXPECT_TRUE(detached.needsCaching(AssetResID(1, kResTypeSoundCloudTrack)));
    AssetList list;
    detached.startListRequest(22, list);
    detached.save();
}

TEST(SoundCloudAssetManager, ListTypesStartTheirRequests)
{
    StoreFixture f;
    f.start();
    struct Case {
        int32_t listType;
        const char* path; // null: no request
    };
    const Case cases[] = {
        { 22, "/me/playlists" },
        { 24, "/me/favorites" },
        { 25, "/me/tracks" },
        { 26, "/explore/categories" },
        { 28, "/me/activities/tracks/affiliated" },
        { 21, nullptr },
        { 23, nullptr },
        { 1, nullptr },
    };
    for (const Case& c : cases) {
        const size_t before = f.service.server().requests().size();
        AssetList list;
        list.m_id = 30;
        f.store->startListRequest(c.listType, list);
        ASSERT_TRUE(f.settle());
        const auto targets = f.targetsFrom(before);
        if (c.path == nullptr) {
            EXPECT_TRUE(targets.empty()) << c.listType;
        } else {
            EXPECT_EQ(targets, std::vector<std::string> { c.path }) << c.listType;
        }
    }
}

TEST(SoundCloudAssetManager, TappedRowsRequestTheirTracks)
{
    StoreFixture f;
    f.start();
    // One playlist of the user, then the explore categories.
    f.service.setOverride("/me/playlists",
        testing_support::ScriptedResponse::ok(
            "[{\"id\":300000,\"title\":\"List\",\"user_id\":1}]", "application/json"));
    AssetList playlists;
    playlists.m_id = 40;
    f.store->startListRequest(22, playlists);
    ASSERT_TRUE(f.settle());
    AssetList categories;
    categories.m_id = 41;
    f.store->startListRequest(26, categories);
    ASSERT_TRUE(f.settle());

    StreamObject playlistRecord, categoryRecord;
    for (const StreamObject* record : f.client->knownTracks()) {
        if (record->m_resID.restype == kSoundCloudPlaylist && playlistRecord.m_id.isEmpty()) {
            playlistRecord = *record;
        } else if (record->m_resID.restype == kSoundCloudExploreCategory && categoryRecord.m_title.isEmpty()) {
            categoryRecord = *record;
        }
    }
    ASSERT_FALSE(playlistRecord.m_id.isEmpty());
    ASSERT_FALSE(categoryRecord.m_title.isEmpty());

    AssetList child;
    child.m_id = 42;
    AssetListEntry row;
    struct Case {
        const char* name;
        std::function<void(const AssetListEntry&, bool&)> tap;
        AssetResID resID;
        std::string path;
    };
    const Case cases[] = {
        { "playlist", [&](const AssetListEntry& r, bool& h) { f.store->requestPlaylistTracks(r, child, h); },
            playlistRecord.m_resID, "/playlists/" + playlistRecord.m_id.toStdString() },
        { "category", [&](const AssetListEntry& r, bool& h) { f.store->requestCategoryTracks(r, child, h); },
            categoryRecord.m_resID,
            "/explore/"
                + categoryRecord.m_title.replace(String(" "), String("+"))
                      .replace(String("+"), String("%2B"))
                      .toStdString() },
        { "user", [&](const AssetListEntry& r, bool& h) { f.store->requestUserTracks(r, child, h); },
            playlistRecord.m_resID, "/users/" + playlistRecord.m_id.toStdString() },
    };
    for (const Case& c : cases) {
        size_t before = f.service.server().requests().size();
        row.m_resID = c.resID;
        bool handled = false;
        c.tap(row, handled);
        EXPECT_TRUE(handled) << c.name;
        ASSERT_TRUE(f.settle());
        // The client may follow an answer up (a category's tracks by id).
        const auto targets = f.targetsFrom(before);
        ASSERT_FALSE(targets.empty()) << c.name;
        EXPECT_EQ(targets.front(), c.path) << c.name;

        // A row the client does not know: handled, one log line, no request.
        testing_support::LogCapture log;
        before = f.service.server().requests().size();
        row.m_resID = AssetResID(999, 12);
        handled = false;
        c.tap(row, handled);
        EXPECT_TRUE(handled) << c.name;
        ASSERT_TRUE(f.settle());
        EXPECT_TRUE(f.targetsFrom(before).empty()) << c.name;
        EXPECT_EQ(log.count("no SoundCloud record"), 1) << c.name;
    }
}

TEST(SoundCloudAssetManager, HistoryEntriesAskForStoredTracksAndStoreUnknownOnes)
{
    StoreFixture f;
    f.writeCatalog({ storedTrack("123456", "Played Before", 1000, 120.0f) });
    f.start();
    AssetList history;
    history.m_id = 50;

    // The stored guid read as hexadecimal is the entry's persistent id.
    auto known = makeTrackItemByPersistentID(0x123456);
    known->m_resType = kResTypeSoundCloudTrack;
    size_t before = f.service.server().requests().size();
    f.store->addHistoryTrack(known, history);
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.targetsFrom(before), std::vector<std::string> { "/tracks/123456" });
    ASSERT_NE(known->getAsset(), nullptr);
    EXPECT_EQ(history.count(), 0u);

    auto unknown = makeTrackItemByPersistentID(0xABCDEF0012345678ull);
    unknown->m_title = String("Lost Title");
    unknown->m_artist = String("Lost Artist");
    before = f.service.server().requests().size();
    f.store->addHistoryTrack(unknown, history);
    ASSERT_TRUE(f.settle());
    EXPECT_TRUE(f.targetsFrom(before).empty());
    AssetProperties stored(false);
    ASSERT_TRUE(f.store->findAssetByGuid(String("ABCDEF0012345678"), stored));
    EXPECT_TRUE(stored.hasExtendedProperties());
    EXPECT_EQ(stored.m_title, "Lost Title");
    EXPECT_EQ(stored.m_artist, "Lost Artist");

    // The next time the same entry finds the stored track and asks for it.
    before = f.service.server().requests().size();
    auto again = makeTrackItemByPersistentID(0xABCDEF0012345678ull);
    f.store->addHistoryTrack(again, history);
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.targetsFrom(before), std::vector<std::string> { "/tracks/ABCDEF0012345678" });
    EXPECT_EQ(f.store->database().count(), 2u);
}

TEST(SoundCloudAssetManager, SearchSectionsFollowTheSoundCloudToggle)
{
    StoreFixture f;
    f.start();
    const auto rows = [](const AssetList& list) {
        std::vector<std::pair<AssetResID, std::string>> out;
        for (int i = 0; i < static_cast<int>(list.count()); ++i) {
            AssetListEntry* entry = nullptr;
            list.getEntry(i, entry);
            out.emplace_back(entry->m_resID, entry->m_detail.toStdString());
        }
        return out;
    };
    using Rows = std::vector<std::pair<AssetResID, std::string>>;
    const AssetResID title(9, kResTypeHeaderRow);
    const AssetResID loading(10, kResTypeHeaderRow);
    {
        SoundCloudToggle on(true);
        AssetList search;
        search.m_id = 60;
        f.store->addLocalResultsHeader(search);
        EXPECT_EQ(rows(search), (Rows { { title, "Local Results" } }));
        f.store->dropEmptyLocalResults(search);
        EXPECT_EQ(search.count(), 0u);

        f.store->addLocalResultsHeader(search);
        search.addEntry(AssetListRowData(3, kResTypeLocal));
        f.store->dropEmptyLocalResults(search);
        EXPECT_EQ(search.count(), 2u) << "local results stay";

        const size_t before = f.service.server().requests().size();
        f.store->startSearch(search, String("deep house"));
        EXPECT_EQ(rows(search),
            (Rows { { title, "Local Results" }, { AssetResID(3, kResTypeLocal), "" }, { title, "SoundCloud Results" },
                { loading, "" } }));
        ASSERT_TRUE(f.settle());
        const auto requests = f.service.server().requests();
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_NE(requests.back().target.find("q=deep%20house"), std::string::npos) << requests.back().target;

        AssetList lone;
        lone.addEntry(AssetListRowData(3, kResTypeLocal));
        f.store->dropEmptyLocalResults(lone);
        EXPECT_EQ(lone.count(), 1u) << "a lone row that is no section title stays";

        // Liked tracks: the client's favourites.
        f.client->queueRequestWithId(18, String("0"), true, 0);
        ASSERT_TRUE(f.settle());
        for (const StreamObject* record : f.client->knownTracks()) {
            f.client->setTrackFavorite(record->m_id, true);
        }
        std::set<std::string> ids;
        for (const StreamObject* record : f.client->knownTracks()) {
            ids.insert(record->m_id.toStdString());
        }
        AssetList liked;
        f.store->appendLikedTracks(liked);
        EXPECT_EQ(liked.count(), ids.size());
        EXPECT_GE(liked.count(), size_t(f.service.favoriteCount.load()));
    }
    SoundCloudToggle off(false);
    AssetList search;
    const size_t before = f.service.server().requests().size();
    f.store->addLocalResultsHeader(search);
    f.store->startSearch(search, String("deep house"));
    f.store->appendLikedTracks(search);
    EXPECT_EQ(search.count(), 0u);
    search.addEntry(AssetListRowData(title.resid, title.restype));
    f.store->dropEmptyLocalResults(search);
    EXPECT_EQ(search.count(), 1u);
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.service.server().requests().size(), before);
}

} // namespace
} // namespace zo::kesk
