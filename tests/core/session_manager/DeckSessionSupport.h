#pragma once

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "SessionTestSupport.h"
#include "core/library/files/AssetListFile.h"
#include "core/library/records/AssetItem.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/processing/SongLibMgr.h"
#include "core/session_manager/persistence/SessionRestore.h"
#include "platform/audio/OfflineAudioDriver.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/WaitUntil.h"
#include "vekit/base/CommandId.h"

namespace session_test {

// A library track of the deck tests: analysed when bpm is not 0, cached
// (decoded) when cached is set.
struct LibraryTrack {
    uint64_t persistentID = 0;
    float bpm = 0.0f;
    bool cached = true;
    int durationSeconds = 4;
};

// A started session whose library holds the given tracks, with storage
// reported and decks loadable by command.
class DeckHome : public SessionHome {
public:
    // tag picks the session class (a test's subclass).
    template <typename Session = zo::kesk::SessionMgr>
    // A started session's music folder holds musicFiles tones.
    explicit DeckHome(
        const std::vector<LibraryTrack>& tracks, const Session* tag = nullptr, bool started = false, int musicFiles = 1)
        : tracks(tracks)
    {
        (void)tag;
        writeLibrary();
        make<Session>();
        prepare(started, musicFiles);
    }
    // A session whose music library counts as ready when ready says so.
    DeckHome(
        const std::vector<LibraryTrack>& tracks, zo::kesk::SessionMgr::LibraryReadiness ready, bool started = false)
        : tracks(tracks)
    {
        writeLibrary();
        make(std::move(ready));
        prepare(started);
    }

    // The first local track of the library (a started session's music-folder
    // track), made cached (a 10-s tone) and analysed at bpm.
    AssetResID prepareFirstTrack(float bpm)
    {
        return prepareFirstTrack(
            bpm, [](const zo::vekit::String& cachePath) { testing_support::makeWav(cachePath.c_str(), 10.0, 220.0); });
    }
    // The same with the cache file written by writeCache at the given path.
    AssetResID prepareFirstTrack(float bpm, const std::function<void(const zo::vekit::String&)>& writeCache)
    {
        for (int32_t index = 0; index < 16; ++index) {
            zo::kesk::AssetProperties properties(true);
            const AssetResID id(index, 1);
            if (!session->assetMgr().getAssetProperties(id, properties) || properties.m_persistentID == 0)
                continue;
            writeCache(session->assetMgr().getAssetCachePath(properties.m_persistentID));
            TrackAnalysisInfo info;
            info.setResID(id);
            info.setAutoBPM(bpm);
            session->assetMgr().setAnalysisInfo(info, 0);
            return id;
        }
        return AssetResID();
    }

    AssetResID idOf(uint64_t persistentID)
    {
        zo::kesk::AssetProperties properties(true);
        if (!session->assetMgr().findAsset(persistentID, properties, 1))
            return AssetResID();
        return properties.m_resID;
    }

    void load(int position, const AssetResID& track)
    {
        Command command(kCmdLoadTrack);
        command.setParam(Command::kKeyDeckPosition, position);
        command.setParam(CommandKey::kResId, static_cast<unsigned>(track.resid));
        command.setParam(CommandKey::kResType, static_cast<unsigned>(track.restype));
        session->handleCommand(command);
    }

    // The offline device of a started session.
    zo::platform::audio::OfflineAudioDevice* device()
    {
        auto* driver = static_cast<zo::platform::audio::OfflineAudioDriver*>(session->engine().driver(0));
        return driver ? driver->device() : nullptr;
    }

    zo::kesk::DeckController* deckAt(int position)
    {
        for (auto* deck : session->deckControllers())
            if (deck->getPlayer()->GetDeckIndex() == position)
                return deck;
        return nullptr;
    }

    // The delivered messages of that type.
    std::vector<UIMessage> messagesOf(uint32_t type) const
    {
        std::vector<UIMessage> out;
        for (const UIMessage& m : delivered)
            if (m.getType() == type)
                out.push_back(m);
        return out;
    }

    std::vector<LibraryTrack> tracks;

private:
    // The library's catalog holds the tracks.
    void writeLibrary()
    {
        std::vector<zo::kesk::AssetItem*> items;
        for (const LibraryTrack& t : tracks) {
            auto* item = new zo::kesk::AssetItem(true);
            zo::kesk::AssetProperties& p = item->m_properties;
            p.m_persistentID = t.persistentID;
            p.m_title = String::format("Track %llX", static_cast<unsigned long long>(t.persistentID));
            p.setDurationMs(static_cast<uint32_t>(t.durationSeconds) * 1000u);
            TrackAnalysisInfo info;
            if (t.bpm > 0.0f)
                info.setAutoBPM(t.bpm);
            p.setAnalysisInfo(info, false);
            items.push_back(item);
        }
        zo::kesk::writeAssetListFile(folders->getCatalogPath(), items);
        for (auto* item : items)
            delete item;
    }
    // Initialized (and started), storage reported, the cached tracks' files written.
    void prepare(bool started, int musicFiles = 1)
    {
        if (started) {
            session->engine().setDriverFactory(zo::platform::audio::OfflineAudioDriver::factory());
            // A started session keeps only the music folder's tracks.
            testing_support::makeWav(home.path() + "/Music/tone.wav", 10.0, 220.0);
            for (int i = 2; i <= musicFiles; ++i)
                testing_support::makeWav(home.path() + "/Music/tone" + std::to_string(i) + ".wav", 10.0, 110.0 * i);
        }
        initialize();
        if (started) {
            update();
            update();
            EXPECT_TRUE(testing_support::waitUntil([this] { return session->songLibMgr()->isLibraryReady(); }));
            session->start();
            // The restore waits for the scan's merge, which may wait for
            // the disk over frames.
            EXPECT_TRUE(testing_support::waitUntil([this] {
                if (!session->sessionRestore().isRestorePending())
                    return true;
                update();
                return false;
            }));
            update();
        }
        session->reportAvailableDiskSpace(100000);
        for (const LibraryTrack& t : tracks) {
            if (t.cached)
                testing_support::makeWav(
                    session->assetMgr().getAssetCachePath(t.persistentID).c_str(), t.durationSeconds, 220.0);
        }
    }
};

} // namespace session_test
