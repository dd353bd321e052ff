/*
 * Builds fixtures for asset manager tests: a throwaway home folder, an in-memory store, feature
 * toggles for one scope and a catalog file with known tracks. ManagerWithFakeStore overrides the
 * factory for the streaming-service store and keeps a pointer to the fake, through which a test
 * adds tracks and reads the call count. The functions at the end flatten a manager's list into
 * details, resource ids or a row number by position.
 */
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/library/files/AssetListFile.h"
#include "core/library_manager/AssetMgr.h"
#include "core/online/SoundCloudWeb.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/library_manager/SignedInClient.h"
#include "vekit/base/AppFeatureToggles.h"
#include "vekit/base/FeatureToggles.h"

namespace asset_mgr_test {

// A temporary home folder with the application's folder map.
struct ScratchHome {
    // Must stay declared before folders: members are initialized in declaration order, and the
    // initializer of folders reads this path.
    testing_support::ScratchFolder scratch;
    std::shared_ptr<zo::kesk::DirectoryMap> folders
        = std::make_shared<zo::kesk::DirectoryMap>(zo::vekit::String(scratch.path().c_str()), zo::vekit::String(""));
};

using library_manager_test::SignedInClient;
using zo::kesk::AssetProperties;

using zo::vekit::String;

// A streaming-service store that answers from a map and counts every call.
class FakeStore : public zo::kesk::AssetManager {
public:
    void setAnalysisInfo(TrackAnalysisInfo&) override { ++calls; }
    bool needsCaching(const AssetResID&) override
    {
        ++calls;
        return true;
    }
    bool getAnalysisInfo(const AssetResID& resID, TrackAnalysisInfo& out) override
    {
        ++calls;
        const auto found = tracks.find(resID.resid);
        if (found == tracks.end()) {
            return false;
        }
        out = found->second.getAnalysisInfo();
        // The map is searched by resid alone, so the copy is stamped with the full id that was
        // asked for.
        out.setResID(resID);
        return true;
    }
    void updateAssetProperties(AssetProperties&) override { ++calls; }
    bool getAssetProperties(const AssetResID& resID, AssetProperties& out) override
    {
        ++calls;
        const auto found = tracks.find(resID.resid);
        if (found == tracks.end()) {
            return false;
        }
        out = found->second;
        // A request under another resource type still finds the track, and the answer then carries
        // the SoundCloud type.
        out.m_resID = AssetResID(resID.resid, kResTypeSoundCloudTrack);
        return true;
    }
    bool findAssetByGuid(const String& guid, AssetProperties& out) override
    {
        ++calls;
        // Scans in index order, so of two tracks with the same guid the one with the lower index
        // is returned.
        for (const auto& [index, track] : tracks) {
            if (track.m_guid == guid) {
                out = track;
                return true;
            }
        }
        return false;
    }
    bool getAssetPropertiesByIndex(int32_t index, AssetProperties& out) override
    {
        const auto found = tracks.find(index);
        if (found == tracks.end()) {
            return false;
        }
        out = found->second;
        return true;
    }
    bool save() override
    {
        ++calls;
        return true;
    }
    bool isAvailable() const override { return true; }

    // A track at a resource index, with its guid and tempo.
    void add(int32_t index, const char* guid, float bpm)
    {
        AssetProperties track(true);
        track.m_guid = String(guid);
        track.m_title = String(guid);
        track.m_resID = AssetResID(index, kResTypeSoundCloudTrack);
        TrackAnalysisInfo info;
        info.setAutoBPM(bpm);
        track.setAnalysisInfo(info, false);
        // emplace keeps an existing entry: a second add at the same index changes nothing.
        tracks.emplace(index, track);
    }

    std::map<int32_t, AssetProperties> tracks;
    // Goes up in each override except getAssetPropertiesByIndex and isAvailable.
    int calls = 0;
};

// The manager with the fake in place of the streaming-service store.
class ManagerWithFakeStore : public zo::kesk::AssetMgr {
public:
    explicit ManagerWithFakeStore(zo::kesk::SoundCloudWeb* client = nullptr)
        : AssetMgr(client)
    {
    }
    // Null until createSoundCloudStore has run, so the manager must have made its store before a
    // test uses this.
    FakeStore* store = nullptr; // owned by the manager

protected:
    std::unique_ptr<zo::kesk::AssetManager> createSoundCloudStore() override
    {
        auto fake = std::make_unique<FakeStore>();
        // The raw pointer is taken before the return hands ownership to the caller; it is good
        // only as long as the manager keeps the store.
        store = fake.get();
        return fake;
    }
};

// Sets feature toggles for one test and restores the defaults after it.
struct ToggleScope {
    explicit ToggleScope(std::map<int, bool> values)
    {
        zo::vekit::FeatureToggles::install(zo::vekit::FeatureToggles(zo::kesk::appFeatureNames(), values));
    }
    // Installs the defaults, not the set in force before the constructor, so an inner scope that
    // ends also drops the outer scope's values.
    ~ToggleScope() { zo::vekit::FeatureToggles::install(zo::vekit::FeatureToggles(zo::kesk::appFeatureNames())); }
};

// Fields left out stay empty or zero, so a test spells out only the values it depends on.
struct TrackSpec {
    const char* title = "";
    const char* artist = "";
    const char* album = "";
    float bpm = 0.0f;
    uint64_t persistentID = 0;
    uint32_t trackNumber = 0;
    const char* genre = "";
};

// The caller owns the item. Every track lasts 180000 ms, three minutes, whatever the spec says.
inline zo::kesk::AssetItem* makeTrack(const TrackSpec& spec)
{
    auto* item = new zo::kesk::AssetItem(true);
    AssetProperties& p = item->m_properties;
    p.m_persistentID = spec.persistentID;
    p.m_title = String(spec.title);
    p.m_artist = String(spec.artist);
    p.m_album = String(spec.album);
    p.setTrackNumber(spec.trackNumber);
    p.setGenre(String(spec.genre));
    p.setDurationMs(180000);
    TrackAnalysisInfo info;
    info.setAutoBPM(spec.bpm);
    p.setAnalysisInfo(info, false);
    return item;
}

// Writes "catalog.xml" of the home folder with the tracks in order.
inline void writeCatalog(const ScratchHome& home, const std::vector<TrackSpec>& specs)
{
    std::vector<zo::kesk::AssetItem*> items;
    for (const TrackSpec& spec : specs) {
        items.push_back(makeTrack(spec));
    }
    zo::kesk::writeAssetListFile(home.folders->getCatalogPath(), items);
    // makeTrack handed over ownership, and the items are needed only until the file is written.
    for (auto* item : items) {
        delete item;
    }
}

// Row details and resource ids of a list, by position.
inline std::vector<std::string> details(const zo::kesk::AssetMgr& mgr, int32_t listID)
{
    std::vector<std::string> out;
    for (int i = 0; i < static_cast<int>(mgr.getListSize(listID)); ++i) {
        int32_t row = 0;
        AssetResID resID;
        String detail;
        mgr.getListEntry(listID, i, row, resID, nullptr, &detail);
        out.push_back(detail.toStdString());
    }
    return out;
}

// Index i here and index i in details() stand for the same list position.
inline std::vector<AssetResID> resIDs(const zo::kesk::AssetMgr& mgr, int32_t listID)
{
    std::vector<AssetResID> out;
    for (int i = 0; i < static_cast<int>(mgr.getListSize(listID)); ++i) {
        int32_t row = 0;
        AssetResID resID;
        mgr.getListEntry(listID, i, row, resID);
        out.push_back(resID);
    }
    return out;
}

inline int32_t rowNumberAt(const zo::kesk::AssetMgr& mgr, int32_t listID, int position)
{
    // Stays -1 if getListEntry writes no row for the position.
    int32_t row = -1;
    AssetResID resID;
    mgr.getListEntry(listID, position, row, resID);
    return row;
}

} // namespace asset_mgr_test
