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
void SessionMgr::cueAction(const Command&) { }

// Handlers.
void SessionMgr::postDeckBpms() { }
void SessionMgr::rephaseDeck(uint32_t) { }
void SessionMgr::resumeDeferredSync() { }

// Deck performance controls.
int SessionMgr::applyTrackEffects(const AssetResID&)
{
    return -1;
}
void SessionMgr::applySlicerSettings(DeckPlayer*) { }
void SessionMgr::applyTrackCues(DeckPlayer*) { }
void SessionMgr::saveTrackCues(DeckPlayer*) { }

// Persistence and periphery.
void SessionMgr::updatePlayHistory() { }
void SessionMgr::updateSessionTracklist() { }
void SessionMgr::writeSessionTracklist() { }
void SessionMgr::updateInterAppAudio() { }
void SessionMgr::postMixUploadRequest() { }
void SessionMgr::postKeylockControl(bool) { }

// Command families.
void SessionMgr::handleTransportCommand(Command&, uint32_t, DeckPlayer*) { }
void SessionMgr::handleBeatGridCommand(Command&, uint32_t, DeckPlayer*) { }
void SessionMgr::handleEffectCommand(Command&, uint32_t, DeckPlayer*) { }
void SessionMgr::handleSlicerCommand(Command&, uint32_t, DeckPlayer*) { }
void SessionMgr::handleBeatGridReply(Command&, uint32_t, DeckPlayer*) { }
void SessionMgr::handleSlicerReply(Command&, Command&, uint32_t) { }

// The SoundCloud client's delegate.
void SessionMgr::setSoundCloudToken(const String&) { }
String SessionMgr::getSoundCloudToken()
{
    return String();
}
bool SessionMgr::needsSoundCloudLogin()
{
    return false;
}
void SessionMgr::onSoundCloudLoggedIn(bool) { }
void SessionMgr::onSoundCloudUserInfo(const String&, const String&, const String&, int, int, int) { }
void SessionMgr::onSoundCloudDataSet(const SimplePtrArray<AssetResID*>&, int) { }
void SessionMgr::onSoundCloudDataSetPage(const SimplePtrArray<AssetResID*>&, int, bool) { }
void SessionMgr::onSoundCloudTrackList(const SimplePtrArray<AssetResID*>&, int) { }
void SessionMgr::onSoundCloudDataSetUpdate(const SimplePtrArray<AssetResID*>&, int, bool) { }
void SessionMgr::onSoundCloudTracksResolved(const SimplePtrArray<AssetResID*>&, int) { }
void SessionMgr::onSoundCloudTracksImported(const std::vector<StreamObject*>&) { }
void SessionMgr::onSoundCloudError() { }
void SessionMgr::getLoadedTrackIds(SimplePtrArray<AssetResID*>&) { }

} // namespace zo::kesk
