/*
 * Brings the library database in line with a music folder. scanMusicFolder waits for the folder
 * scan, optionally runs the analysis to its end, then adds new songs and refreshes known ones,
 * matching them by persistent id. Known tracks that the scan did not meet are removed at the end,
 * apart from recordings whose file still exists. The scanned tracks and playlists are handed to
 * the caller for a later merge.
 */
#include "MusicFolderScan.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <thread>

#include "core/library/database/AssetList.h"
#include "core/library/files/AssetAnalysisFile.h"
#include "core/library/files/AssetDirReader.h"
#include "core/library/records/TrackKeyText.h"
#include "core/net/NetworkCheck.h"
#include "core/processing/CaptureSink.h"
#include "core/processing/SongLibMgr.h"
#include "core/processing/SongLibProcess.h"
#include "platform/net/NetlinkReachabilityMonitor.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/MusicalHelpers.h"
#include "vekit/base/UIMessageParams.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace library_tool {

using namespace zo::kesk;
using zo::vekit::String;

namespace {

// The list type of every track with a music-library id, missing ones too.
constexpr uint32_t kKnownTracksList = 14;

// Background analysis captures nothing.
class NoCapture : public CaptureSink {
public:
    // Refuses every capture, so the append and end calls have nothing to do.
    bool BeginCapture(const String&, const AssetResID&, const bool&, double) override { return false; }
    void AppendCapture(const int16_t*, int64_t) override { }
    void EndCapture(bool) override { }
};

// The profile of a track, when its analysis is complete.
bool readProfile(const DirectoryMap& folders, uint64_t persistentID, TrackAnalysisInfo& info)
{
    const String path
        = zo::vekit::joinPath(folders.getProfilesPath(), assetMetadataFileName(persistentIdText(persistentID)));
    // True only says that a profile file exists and could be read. Callers must also test
    // isComplete() before they use its values.
    return zo::vekit::fileExists(path) && readAssetAnalysisFile(path, info);
}

void runProcessing(const std::shared_ptr<DirectoryMap>& folders, SongLibMgr& scanner, daz::dsp::TempoRange tempoRange)
{
    zo::platform::net::NetlinkReachabilityMonitor monitor;
    NetworkCheck network(monitor, nullptr);
    network.check();
    // Declared before the process, which is started with a reference to it, so that it is
    // destroyed after the process.
    NoCapture capture;
    SongLibProcess process;
    process.setTempoRange(tempoRange.minBPM, tempoRange.maxBPM);
    process.start(folders, capture);
    zo::vekit::SimplePtrArray<SongProcessEntry*> songs;
    scanner.getSongItems(songs);
    for (SongProcessEntry* song : songs) {
        TrackAnalysisInfo info;
        // Set before the songs are handed over, so the process is told which ones already have a
        // complete profile.
        song->m_analysed = readProfile(*folders, song->m_persistentID, info) && info.isComplete();
    }
    process.addSongs(songs);
    // The first progress record follows the merge; then the queue runs dry.
    bool merged = false;
    // All three conditions are needed: right after addSongs the process may still look idle
    // because the songs have not been merged, and an empty queue does not rule out a song still
    // being analysed.
    while (!merged || !process.isIdle() || process.isAnalysing()) {
        zo::vekit::SimplePtrArray<zo::vekit::UIMessage*> messages;
        process.collectMessages(messages);
        for (const zo::vekit::UIMessage* message : messages) {
            // Any progress message counts as the sign of the merge, even one without readable
            // counts; those matter only for the line printed below.
            merged = merged || message->getType() == kUIMsgAnalysisProgress;
            int complete = 0;
            int total = 0;
            if (message->getType() == kUIMsgAnalysisProgress && readParam(*message, UIKey::kComplete, complete)
                && readParam(*message, UIKey::kTotal, total)) {
                std::fprintf(stderr, "analysis: %d of %d\n", complete, total);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    process.stop();
}

} // namespace

bool scanMusicFolder(const std::string& musicFolder, const std::shared_ptr<DirectoryMap>& folders,
    const std::shared_ptr<AssetDatabaseLocal>& database, bool process, daz::dsp::TempoRange tempoRange,
    ScannedLibrary& scanned)
{
    auto reader = std::make_shared<AssetDirReader>();
    reader->initialize(folders, database);
    SongLibMgr scanner(musicFolder);
    scanner.requestAuthorization();
    // A refused folder ends here, before any track is added or removed and with scanned left as
    // the caller passed it.
    if (!scanner.isAuthorized()) {
        std::printf("music folder refused: %s\n", musicFolder.c_str());
        return false;
    }
    while (!scanner.isLibraryReady()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Runs before the tracks are gathered, so that profiles written now are read by the loop below
    // in the same run.
    if (process) {
        runProcessing(folders, scanner, tempoRange);
    }

    zo::vekit::SimplePtrArray<AssetProperties*> tracks;
    scanner.getTrackProperties(tracks);
    std::printf("scanned tracks: %zu%s\n", tracks.size(),
        scanner.hasManyUnplayableItems() ? " (many songs could not be read)" : "");
    // The tracks the library knew from the music folder before this scan.
    AssetList known;
    database->buildList(kKnownTracksList, known, 0, String(), false, nullptr);
    // Starts with every known track and loses each one the scan meets; the rest are gone. With A
    // and C known and A and B scanned, A is struck off, B is added and C is left for removal.
    std::set<int32_t> unseen;
    for (int i = 0; i < static_cast<int>(known.count()); ++i) {
        AssetListEntry* entry = nullptr;
        known.getEntry(i, entry);
        unseen.insert(entry->m_resID.resid);
    }
    for (AssetProperties* track : tracks) {
        TrackAnalysisInfo info;
        const bool analysed = readProfile(*folders, track->m_persistentID, info) && info.isComplete();
        int32_t index = 0;
        if (!database->getIndexByPersistentID(track->m_persistentID, index)) {
            auto item = std::make_unique<AssetItem>(true);
            // A copy, so the scan's own track object stays intact for the later merge.
            item->m_properties = *track;
            index = database->addAsset(item.release()); // the database owns its assets
        } else {
            // A known song takes its tags and file address from the folder.
            database->copyMediaLibraryTags(index, *track);
            // Read back only after the tags were copied. Taken earlier, this record would put the
            // old tags back when it is written with the new file path.
            AssetProperties stored(false);
            if (database->getAssetProperties(index, stored)) {
                stored.setFilePath(track->getFilePath());
                database->updateAssetProperties(stored, false);
            }
        }
        unseen.erase(index);
        if (analysed) {
            // The index is known only now, after the lookup or the insertion, and must be set
            // before the analysis is stored so that it reaches the right track.
            info.setLocalIndex(index);
            database->setAnalysisInfo(info, false);
        }
        // An incomplete profile may still have filled info, so its values are not shown: the key
        // falls back to kNoKey and the tempo to 0.
        const String key = keyIndexToText(analysed ? info.getAutoKey() : TrackAnalysisInfo::kNoKey);
        std::printf("  %s \"%s\" / \"%s\" %.2f s, %.2f bpm, key %s, %s\n",
            persistentIdText(track->m_persistentID).c_str(), track->m_title.c_str(), track->m_artist.c_str(),
            track->getDurationMs() / 1000.0, analysed ? info.getAutoBPM() : 0.0f, key.isEmpty() ? "-" : key.c_str(),
            analysed ? "analysed" : "not analysed");
    }
    // Songs no longer in the folder leave the library as the application's
    // library merge removes them; recordings stay while their file exists.
    for (const int32_t index : unseen) {
        AssetProperties gone(false);
        // The known list also holds tracks already marked missing; they are passed over, so they
        // are not reported as gone again on each scan.
        if (!database->getAssetProperties(index, gone) || database->isMissing(index)) {
            continue;
        }
        // Both conditions must hold: a recording whose file has been deleted is removed like any
        // other track.
        if (database->isRecording(index) && zo::vekit::fileExists(gone.getFilePath())) {
            continue;
        }
        std::printf("  gone from the music folder: %s \"%s\"\n", persistentIdText(gone.m_persistentID).c_str(),
            gone.m_title.c_str());
        database->removeAsset(index);
    }
    std::printf("scanned playlists:\n");
    scanned.playlists = scanner.getPlaylists();
    for (const auto& playlist : scanned.playlists) {
        std::printf("  \"%s\" %s, %zu entries\n", playlist->m_name.c_str(), persistentIdText(playlist->m_id).c_str(),
            playlist->m_items.size());
    }
    // Stopped only after the songs, tracks and playlists have all been fetched from it.
    scanner.stop();
    // Moved last, since the loop above still reads the tracks; the local array must not be used
    // after this.
    scanned.tracks = std::move(tracks);
    return true;
}

} // namespace library_tool
