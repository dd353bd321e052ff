// The session's side of the collection sync: when to ask for the first-time
// sync, when to look for a newer cloud collection, when to export, what each
// job's report changes, and the stored time of the last successful sync.

#include "core/session_manager/library/CollectionSyncControl.h"

#include <ctime>
#include <iomanip>
#include <memory>
#include <sstream>

#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library_manager/AssetMgr.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/library/CollectionSyncLink.h"
#include "core/sync/BorrowedCloudContainer.h"
#include "core/sync/CloudContainer.h"
#include "core/sync/CollectionFileStore.h"
#include "core/sync/iCloudFileManager.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/DateTime.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/LogMessage.h"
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

// Writes whole seconds, so a fraction of a second is lost in the stored text. parseSyncTimeStamp
// reads the same pattern back as local time, and the two must change together.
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

// The text "error" that markSyncError stores takes this path too: it does not fit the pattern,
// reads as the epoch and so counts as older than the cloud file.
CollectionSync::TimePoint parseSyncTimeStamp(const std::string& text)
{
    // A text that does not parse reads as the epoch, so that the next check
    // imports once the cloud file's time is known.
    std::tm local {};
    // -1 lets mktime work out whether summer time applies; a fixed 0 would shift a summer stamp by
    // an hour.
    local.tm_isdst = -1;
    std::istringstream in(text);
    in >> std::get_time(&local, kSyncStampPattern);
    if (in.fail())
        return CollectionSync::TimePoint {};
    const std::time_t seconds = std::mktime(&local);
    if (seconds == static_cast<std::time_t>(-1))
        return CollectionSync::TimePoint {};
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::from_time_t(seconds));
}

CollectionSyncControl::CollectionSyncControl(SessionServices& session, AssetMgr& assets, CollectionSyncLink& link)
    : m_session(session)
    , m_assets(assets)
    , m_link(link)
    , m_syncCountdown(kSyncCheckFrames)
{
}

// The sync goes before what it stores through.
CollectionSyncControl::~CollectionSyncControl()
{
    m_collectionSync.reset();
    m_collectionFileStore.reset();
    m_cloudContainer.reset();
}

// To be set while no sync exists: a running sync only borrows the container, and replacing it
// destroys the old one.
void CollectionSyncControl::setCloudContainer(std::unique_ptr<CloudContainer> container)
{
    m_cloudContainer = std::move(container);
}

void CollectionSyncControl::setCollectionFileStore(std::unique_ptr<CollectionFileStore> store)
{
    m_collectionFileStore = std::move(store);
}

// A store handed in through setCollectionFileStore goes first, and is moved into the sync, so it
// serves one call; later calls build a store over the container. With neither, the result is null
// and there is no sync.
std::unique_ptr<CollectionSync> CollectionSyncControl::createCollectionSync()
{
    // The cloud container is lent, not given: the sync toggle makes a new
    // sync over the same container.
    const std::shared_ptr<DirectoryMap>& folders = m_session.folders();
    std::unique_ptr<CollectionFileStore> store;
    if (m_collectionFileStore)
        store = std::move(m_collectionFileStore);
    else if (m_cloudContainer)
        store
            = std::make_unique<iCloudFileManager>(folders, std::make_unique<BorrowedCloudContainer>(*m_cloudContainer));
    if (!store)
        return nullptr;
    auto sync = std::make_unique<CollectionSync>(folders, m_assets.database(), std::move(store));
    // The handlers capture this, which is why the sync must not outlive the control; the
    // destructor drops it first.
    sync->onImportFinished = [this](CollectionSync::eSyncReturnStatus status, const CollectionSync::TimePoint& time) {
        onCollectionImportFinished(status, time);
    };
    sync->onExportFinished = [this](CollectionSync::eSyncReturnStatus status, const CollectionSync::TimePoint& time) {
        onCollectionExportFinished(status, time);
    };
    sync->onCloudCheckFinished = [this](CollectionSync::eSyncReturnStatus status,
                                     const CollectionSync::TimePoint& time) { onCloudCheckFinished(status, time); };
    sync->setSyncProviderAvailbilityChangedHandler([this](bool available) { onSyncAvailabilityChanged(available); });
    return sync;
}

int CollectionSyncControl::getCollectionSyncState() const
{
    return m_collectionSync ? m_collectionSync->getSyncProviderState() : 0;
}

// Does nothing when a sync exists. If none could be made, the pointer stays null, the other
// methods treat the sync as off, and a later call tries again.
void CollectionSyncControl::startCollectionSync()
{
    if (!m_collectionSync)
        m_collectionSync = createCollectionSync();
}

// Without a sync this does nothing, so it cannot turn the sync on.
void CollectionSyncControl::restartCollectionSync()
{
    // A running job keeps its sync; it is re-created only while idle.
    if (m_collectionSync && !m_collectionSync->isImporting() && !m_collectionSync->isExporting()) {
        m_collectionSync.reset();
        m_collectionSync = createCollectionSync();
    }
}

// An inactive session starts no new checks, but jobs already requested are still driven by update.
void CollectionSyncControl::updateCollectionSync(bool active)
{
    if (!m_collectionSync)
        return;
    if (active)
        checkCollectionSync();
    m_collectionSync->update();
}

void CollectionSyncControl::stopCollectionSync(bool active)
{
    if (!m_collectionSync)
        return;
    m_collectionSync->requestStop();
    if (active)
        checkCollectionSync();
    m_collectionSync->update();
}

// No value means that no stamp was ever stored or there are no settings; an unreadable stamp gives
// the epoch. The check asks for an import without a stamp, but with the epoch it needs a known
// cloud time.
std::optional<CollectionSync::TimePoint> CollectionSyncControl::getSyncTimeStamp() const
{
    const SettingsMgr* settings = m_session.settings();
    const String text = settings ? settings->getString(kSyncStampSetting, String(), 0) : String();
    if (text.isEmpty())
        return std::nullopt;
    return parseSyncTimeStamp(text.toStdString());
}

void CollectionSyncControl::storeSyncTimeStamp(const CollectionSync::TimePoint& time)
{
    if (!m_session.settings())
        return;
    m_session.settings()->setString(kSyncStampSetting, String(formatSyncTimeStamp(time).c_str()), 0);
    m_session.settings()->save();
}

void CollectionSyncControl::markSyncError()
{
    if (!m_session.settings())
        return;
    m_session.settings()->setString(kSyncStampSetting, String("error"), 0);
    m_session.settings()->save();
}

// Counts down once a call and, when due, starts either the first-time sync or an import of a newer
// cloud collection.
void CollectionSyncControl::checkCollectionSync()
{
    if (!m_collectionSync)
        return;
    // The count starts afresh while the provider is away or an import runs, so a full 600 calls
    // pass before the next check.
    if (m_collectionSync->getSyncProviderState() != kProviderAvailable || m_collectionSync->isImporting()) {
        m_syncCountdown = kSyncCheckFrames;
        return;
    }
    // A playing deck delays the check without restarting the count: it goes on below zero, and the
    // check runs on the first call after the decks stop.
    if (--m_syncCountdown > 0 || m_link.isAnyDeckPlaying())
        return;
    if (m_session.settings() && m_session.settings()->getInt(kFirstTimeSyncSetting, 0) == 0) {
        startFirstTimeSync(0);
    } else {
        const auto last = getSyncTimeStamp();
        const auto cloud = m_collectionSync->getCloudFileInfo();
        // A stamp equal to the cloud time asks for nothing, and neither does a valid stamp while
        // the cloud time is unknown.
        if (!last || (cloud && *last < *cloud)) {
            // The index is built before the import is requested; restorePlaylistRunningIDs is
            // called on the same database when the import ends.
            if (const auto database = m_assets.database())
                database->indexPlaylistsByUUID();
            m_collectionSync->requestImport(false);
        }
    }
    m_syncCountdown = kSyncCheckFrames;
}

// Runs in two passes. Kind 0 with the setting still 0 only asks for a cloud check;
// onCloudCheckFinished then sets it to 1 and calls again with kind 0 or 1, and that pass requests
// the import and the export.
void CollectionSyncControl::startFirstTimeSync(int kind)
{
    if (!m_collectionSync || !m_session.settings())
        return;
    if (kind == 0) {
        if (m_session.settings()->getInt(kFirstTimeSyncSetting, 0) == 0) {
            m_collectionSync->requestCloudCheck();
            return;
        }
        if (const auto database = m_assets.database())
            database->indexPlaylistsByUUID();
        m_collectionSync->requestImport(true);
    } else {
        m_collectionSync->requestFirstSyncImport(2);
    }
    // Requested after the import for both kinds, so that the export follows the import in the
    // order of requests.
    m_collectionSync->requestExport(true);
    m_session.settings()->setInt(kFirstTimeSyncSetting, 1);
    m_session.settings()->save();
}

void CollectionSyncControl::onCloudCheckFinished(
    CollectionSync::eSyncReturnStatus status, const CollectionSync::TimePoint&)
{
    // The first-time setting stays 0 after a failure, so checkCollectionSync asks for the cloud
    // check again when its count next runs out.
    if (status == CollectionSync::kFailure) {
        markSyncError();
        return;
    }
    // Must be set before the call below: with the setting still 0, kind 0 would ask for another
    // cloud check instead of importing.
    if (m_session.settings()) {
        m_session.settings()->setInt(kFirstTimeSyncSetting, 1);
        m_session.settings()->save();
    }
    startFirstTimeSync(status != CollectionSync::kDone ? 1 : 0);
}

// Exports only once the first-time setting is no longer 0. The changed flag is left alone here and
// is cleared when the export reports success, so a refused or failed export can be tried again.
void CollectionSyncControl::exportCollectionIfChanged()
{
    const bool available = m_collectionSync && m_collectionSync->getSyncProviderState() == kProviderAvailable;
    const bool changed = m_assets.hasChanged();
    if (available && changed && m_session.settings() && m_session.settings()->getInt(kFirstTimeSyncSetting, 0) != 0) {
        m_collectionSync->requestExport(false);
        return;
    }
    // A developer's line, not the DJ's: standard error, off the log.
    zo::vekit::logMessage("\nNo export: sync enabled: %s  changesPending: %s\n",
        m_collectionSync && m_collectionSync->getSyncProviderState() != 0 ? "true" : "false",
        changed ? "true" : "false");
}

// The count restarts and the playlist ids are handled whatever the status. A status that is
// neither done nor failure leaves the stamp and the decks as they were.
void CollectionSyncControl::onCollectionImportFinished(
    CollectionSync::eSyncReturnStatus status, const CollectionSync::TimePoint& time)
{
    m_syncCountdown = kSyncCheckFrames;
    if (const auto database = m_assets.database())
        database->restorePlaylistRunningIDs(status == CollectionSync::kDone);
    if (status == CollectionSync::kDone) {
        storeSyncTimeStamp(time);
        refreshDecksAfterImport();
        m_link.refreshDeckTrackInfo();
        m_session.postUIMessageId(kUIMsgTrackListsChanged);
        Analytics::logEvent(
            String("iCloud Import"), String("DateTimeStamp"), ::DateTime::getCurrentTimestampText(true), false);
        m_assets.saveDatabases();
        // Marks the library as changed after the save, so the merged collection qualifies for the
        // next export.
        m_assets.setChanged(1);
    } else if (status == CollectionSync::kFailure) {
        markSyncError();
    }
}

void CollectionSyncControl::onCollectionExportFinished(
    CollectionSync::eSyncReturnStatus status, const CollectionSync::TimePoint& time)
{
    // A failure keeps the changed flag and replaces the stamp with "error", so the next check also
    // imports if the cloud time is known.
    if (status == CollectionSync::kFailure) {
        markSyncError();
    } else if (status == CollectionSync::kDone) {
        m_assets.setChanged(0);
        storeSyncTimeStamp(time);
        Analytics::logEvent(
            String("iCloud Export"), String("DateTimeStamp"), ::DateTime::getCurrentTimestampText(true), false);
    }
}

void CollectionSyncControl::onSyncAvailabilityChanged(bool available)
{
    if (!available || !m_session.settings())
        return;
    // A provider that becomes available is treated as new: the setting goes back to 0 and the
    // first-time sync runs again. markSyncError then saves both settings together.
    m_session.settings()->setInt(kFirstTimeSyncSetting, 0);
    markSyncError();
}

void CollectionSyncControl::refreshDecksAfterImport()
{
    for (DeckController* deck : m_session.deckControllers()) {
        DeckPlayer* player = deck->getPlayer();
        TrackAnalysisInfo analysis;
        // Decks whose track the library does not find, or whose analysis is the same as before,
        // are left alone.
        if (!m_assets.getAnalysisInfo(deck->getLoadedTrack(), analysis)
            || !player->HaveAssetPropertiesChanged(analysis))
            continue;
        player->UpdateAssetProperties(analysis, m_link.masterClock(), m_link.getMasterTick(), false, false, false);
        // Comes after the new analysis is in the player, so that the master tempo is applied to
        // the updated track data.
        m_link.applyTempoToDeck(static_cast<int>(player->GetDeckId()), m_link.masterClock().GetBpm(), false);
    }
}

} // namespace zo::kesk
