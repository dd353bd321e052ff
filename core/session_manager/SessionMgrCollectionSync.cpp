// The session's side of the collection sync: when to ask for the first-time
// sync, when to look for a newer cloud collection, when to export, what each
// job's report changes, and the stored time of the last successful sync.

#include <ctime>
#include <iomanip>
#include <sstream>

#include "core/library/database/AssetDatabaseLocal.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionMgr.h"
#include "core/session_manager/tempo/MasterClock.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/DateTime.h"
#include "vekit/base/Logger.h"
#include "vekit/base/SettingsMgr.h"

namespace zo::kesk {

using zo::vekit::String;

namespace {
constexpr int kSyncCheckFrames = 600; // 10 s at 60 frames a second
constexpr int kProviderAvailable = 2;
const char* const kFirstTimeSyncSetting = "Is First Time Sync iCloud";
const char* const kSyncStampSetting = "Sync timeStamp";
// Local time written like a UTC time, as stored files have it.
const char* const kSyncStampPattern = "%Y-%m-%dT%TZ";
} // namespace

// Writes whole seconds only; any fraction of a second is lost in the stored text.
std::string formatSyncTimeStamp(const CollectionSync::TimePoint& time)
{
    const std::time_t seconds
        = std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::system_clock::duration>(time));
    std::tm local {};
    localtime_r(&seconds, &local);
    std::ostringstream text;
    text << std::put_time(&local, kSyncStampPattern);
    return text.str();
}

CollectionSync::TimePoint parseSyncTimeStamp(const std::string& text)
{
    // A text that does not parse reads as the epoch, so that the next check
    // imports once the cloud file's time is known.
    std::tm local {};
    // The text does not say whether summer time applied; -1 makes mktime work it out from the
    // date.
    local.tm_isdst = -1;
    std::istringstream in(text);
    in >> std::get_time(&local, kSyncStampPattern);
    if (in.fail())
        return CollectionSync::TimePoint {};
    const std::time_t seconds = std::mktime(&local);
    // mktime reports failure as -1, which is handled like a text that does not parse.
    if (seconds == static_cast<std::time_t>(-1))
        return CollectionSync::TimePoint {};
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::from_time_t(seconds));
}

// Empty means that no stamp was ever stored, while a stored but unreadable text gives the epoch.
// checkCollectionSync treats the two differently: without a stamp it imports at once, with the
// epoch only when the cloud file's time is known.
std::optional<CollectionSync::TimePoint> SessionMgr::getSyncTimeStamp() const
{
    const String text = m_settings ? m_settings->getString(kSyncStampSetting, String(), 0) : String();
    if (text.isEmpty())
        return std::nullopt;
    return parseSyncTimeStamp(text.toStdString());
}

void SessionMgr::storeSyncTimeStamp(const CollectionSync::TimePoint& time)
{
    if (!m_settings)
        return;
    m_settings->setString(kSyncStampSetting, String(formatSyncTimeStamp(time).c_str()), 0);
    m_settings->save();
}

// The stored word does not parse as a time, so it reads back as the epoch and the next check sees
// any later cloud file as newer.
void SessionMgr::markSyncError()
{
    if (!m_settings)
        return;
    m_settings->setString(kSyncStampSetting, String("error"), 0);
    m_settings->save();
}

// Counts down once per call and acts when the count has run out and no deck is playing. An
// unavailable provider or a running import restarts the full count.
void SessionMgr::checkCollectionSync()
{
    if (!m_collectionSync)
        return;
    if (m_collectionSync->getSyncProviderState() != kProviderAvailable || m_collectionSync->isImporting()) {
        m_syncCountdown = kSyncCheckFrames;
        return;
    }
    // The count goes on falling while a deck plays, so an overdue check runs at the first call
    // that finds all decks stopped.
    if (--m_syncCountdown > 0 || isAnyDeckPlaying())
        return;
    if (m_settings && m_settings->getInt(kFirstTimeSyncSetting, 0) == 0) {
        startFirstTimeSync(0);
    } else {
        const auto last = getSyncTimeStamp();
        const auto cloud = m_collectionSync->getCloudFileInfo();
        if (!last || (cloud && *last < *cloud)) {
            // The index is built before the import is requested; onCollectionImportFinished
            // restores the running ids when the job reports back.
            if (const auto database = m_assetMgr.database())
                database->indexPlaylistsByUUID();
            m_collectionSync->requestImport(false);
        }
    }
    m_syncCountdown = kSyncCheckFrames;
}

// Runs in two passes. With kind 0 and the setting still 0 it only asks for a cloud check;
// onCloudCheckFinished then sets the setting and calls again, and this time the import and export
// are requested.
void SessionMgr::startFirstTimeSync(int kind)
{
    if (!m_collectionSync || !m_settings)
        return;
    if (kind == 0) {
        if (m_settings->getInt(kFirstTimeSyncSetting, 0) == 0) {
            m_collectionSync->requestCloudCheck();
            return;
        }
        if (const auto database = m_assetMgr.database())
            database->indexPlaylistsByUUID();
        m_collectionSync->requestImport(true);
    } else {
        m_collectionSync->requestFirstSyncImport(2);
    }
    m_collectionSync->requestExport(true);
    m_settings->setInt(kFirstTimeSyncSetting, 1);
    m_settings->save();
}

void SessionMgr::onCloudCheckFinished(CollectionSync::eSyncReturnStatus status, const CollectionSync::TimePoint&)
{
    if (status == CollectionSync::kFailure) {
        markSyncError();
        return;
    }
    // Must be stored before the call below: with the setting still 0, kind 0 would ask for another
    // cloud check instead of importing.
    if (m_settings) {
        m_settings->setInt(kFirstTimeSyncSetting, 1);
        m_settings->save();
    }
    // kDone leads to the normal import; any other status except a failure leads to the first-sync
    // import.
    startFirstTimeSync(status != CollectionSync::kDone ? 1 : 0);
}

// Asks for an export only when the provider is available, the library has changed and the
// first-time sync is done. The log line calls sync enabled for any provider state but 0, so it can
// say true although the export was held back for lack of availability.
void SessionMgr::exportCollectionIfChanged()
{
    const bool available = m_collectionSync && m_collectionSync->getSyncProviderState() == kProviderAvailable;
    const bool changed = m_assetMgr.hasChanged();
    if (available && changed && m_settings && m_settings->getInt(kFirstTimeSyncSetting, 0) != 0) {
        m_collectionSync->requestExport(false);
        return;
    }
    zo::logger::Logger::instance().logf("\nNo export: sync enabled: %s  changesPending: %s\n",
        m_collectionSync && m_collectionSync->getSyncProviderState() != 0 ? "true" : "false",
        changed ? "true" : "false");
}

void SessionMgr::onCollectionImportFinished(
    CollectionSync::eSyncReturnStatus status, const CollectionSync::TimePoint& time)
{
    m_syncCountdown = kSyncCheckFrames;
    // Runs for every status, so the running ids are restored after a failed import too; the flag
    // tells the database whether the import succeeded.
    if (const auto database = m_assetMgr.database())
        database->restorePlaylistRunningIDs(status == CollectionSync::kDone);
    if (status == CollectionSync::kDone) {
        storeSyncTimeStamp(time);
        refreshDecksAfterImport();
        refreshDeckTrackInfo();
        postUIMessageId(kUIMsgTrackListsChanged);
        Analytics::logEvent(
            String("iCloud Import"), String("DateTimeStamp"), ::DateTime::getCurrentTimestampText(true), false);
        m_assetMgr.saveDatabases();
        // Set after the save; onCollectionExportFinished takes the mark back to 0 once an export
        // has gone through.
        m_assetMgr.setChanged(1);
    } else if (status == CollectionSync::kFailure) {
        markSyncError();
    }
}

void SessionMgr::onCollectionExportFinished(
    CollectionSync::eSyncReturnStatus status, const CollectionSync::TimePoint& time)
{
    if (status == CollectionSync::kFailure) {
        markSyncError();
    } else if (status == CollectionSync::kDone) {
        m_assetMgr.setChanged(0);
        // With the export's own time as the stamp, checkCollectionSync imports again only when the
        // cloud file carries a later time.
        storeSyncTimeStamp(time);
        Analytics::logEvent(
            String("iCloud Export"), String("DateTimeStamp"), ::DateTime::getCurrentTimestampText(true), false);
    }
}

// Starts the sync afresh when it becomes available: the next due check finds the setting at 0 and
// goes through the cloud check again. The setting is written to disk by the save inside
// markSyncError.
void SessionMgr::onSyncAvailabilityChanged(bool available)
{
    if (!available || !m_settings)
        return;
    m_settings->setInt(kFirstTimeSyncSetting, 0);
    markSyncError();
}

// Updates only decks whose track has a different analysis after the import, and then fits each of
// them to the master tempo again, since the track's own tempo may have changed.
void SessionMgr::refreshDecksAfterImport()
{
    for (size_t i = 0; i < m_decks.count(); ++i) {
        DeckPlayer* player = m_decks.get(i)->getPlayer();
        TrackAnalysisInfo analysis;
        if (!m_assetMgr.getAnalysisInfo(m_decks.get(i)->getLoadedTrack(), analysis)
            || !player->HaveAssetPropertiesChanged(analysis))
            continue;
        player->UpdateAssetProperties(analysis, masterClock(), getMasterTick(), false, false, false);
        m_master->applyTempoToDeck(static_cast<int>(player->GetDeckId()), masterClock().GetBpm(), false);
    }
}

} // namespace zo::kesk
