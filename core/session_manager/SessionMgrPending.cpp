// Operations whose bodies come with later parts of the session manager: the
// decks, the handlers, the persistence and the command families. Their call
// sites are in place; until then each does nothing and answers the neutral
// value.

#include "core/session_manager/SessionMgr.h"

namespace zo::kesk {

using zo::vekit::SimplePtrArray;
using zo::vekit::String;

// Decks.
void SessionMgr::applyInterfaceVolumes() { }


// Persistence and periphery.
void SessionMgr::postStartupHints() { }
void SessionMgr::postDriftModeNotice() { }
void SessionMgr::postDriftModeAvailable() { }
void SessionMgr::postMixcloudNotice() { }
void SessionMgr::checkSoundCloudIntro() { }
void SessionMgr::postLibraryNotices() { }
void SessionMgr::postWhatsNew() { }
void SessionMgr::checkCollectionSync() { }
void SessionMgr::startFirstTimeSync(int) { }
void SessionMgr::onCollectionImportFinished(CollectionSync::eSyncReturnStatus, const CollectionSync::TimePoint&) { }
void SessionMgr::onCollectionExportFinished(CollectionSync::eSyncReturnStatus, const CollectionSync::TimePoint&) { }
void SessionMgr::onCloudCheckFinished(CollectionSync::eSyncReturnStatus, const CollectionSync::TimePoint&) { }
void SessionMgr::onSyncAvailabilityChanged(bool) { }
void SessionMgr::exportCollectionIfChanged() { }
void SessionMgr::finishRecording() { }
void SessionMgr::updatePlayHistory() { }
void SessionMgr::updateSessionTracklist() { }
void SessionMgr::writeSessionTracklist() { }
void SessionMgr::updateInterAppAudio() { }
void SessionMgr::postMixUploadRequest() { }
void SessionMgr::postLoopLength(uint32_t) { }
void SessionMgr::postFxSlotState(uint32_t, int, bool) { }
void SessionMgr::postKeylockControl(bool) { }
void SessionMgr::postEffectsDiscoveryHint() { }

// Command families.
void SessionMgr::handleTransportCommand(Command&, uint32_t, DeckPlayer*) { }
void SessionMgr::handlePreferenceCommand(Command&, uint32_t, DeckPlayer*) { }
void SessionMgr::handleRecordingCommand(Command&, uint32_t, DeckPlayer*) { }

} // namespace zo::kesk
