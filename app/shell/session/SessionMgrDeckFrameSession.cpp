#include "app/shell/session/SessionMgrDeckFrameSession.h"

#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/DeckController.h"
#include "core/session_manager/SessionMgr.h"

namespace zo::kesk {

DeckPlayer* SessionMgrDeckFrameSession::player(int deckId) const
{
    const auto& controllers = m_session.deckControllers();
    for (std::size_t i = 0; i < controllers.count(); ++i) {
        DeckPlayer* candidate = controllers.get(i) != nullptr ? controllers.get(i)->getPlayer() : nullptr;
        if (candidate != nullptr && candidate->GetDeckId() == static_cast<uint32_t>(deckId)) {
            return candidate;
        }
    }
    return nullptr;
}

void SessionMgrDeckFrameSession::handleCommand(Command& command)
{
    m_session.handleCommand(command);
}

void SessionMgrDeckFrameSession::postDeferredUIMessage(
    const zo::vekit::UIMessage& message, int frames, bool keepDuplicates)
{
    m_session.postDeferredUIMessage(message, frames, keepDuplicates);
}

void SessionMgrDeckFrameSession::onFeatureUsed(const zo::vekit::String& feature)
{
    m_session.onFeatureUsed(feature);
}

bool SessionMgrDeckFrameSession::getDeckInfo(int index, DeckFrameDeckInfo& out)
{
    const auto& controllers = m_session.deckControllers();
    if (index < 0 || static_cast<std::size_t>(index) >= controllers.count()) {
        return false;
    }
    const DeckController* controller = controllers.get(static_cast<std::size_t>(index));
    const DeckPlayer* deck = controller != nullptr ? controller->getPlayer() : nullptr;
    out = DeckFrameDeckInfo();
    if (deck != nullptr) {
        out.deckId = static_cast<int>(deck->GetDeckId());
        out.position = deck->GetDeckIndex();
        out.asset = controller->getLoadedTrack();
    } else {
        // Not a screen position: the screens skip it.
        out.position = -1;
    }
    return true;
}

bool SessionMgrDeckFrameSession::isDeckAudible(int position)
{
    return m_session.isDeckAudible(position);
}

bool SessionMgrDeckFrameSession::isLoadBlockEnabled() const
{
    return m_session.isLoadBlockEnabled();
}

bool SessionMgrDeckFrameSession::isDeckLoopActive(int deckId)
{
    const DeckPlayer* deck = player(deckId);
    return deck != nullptr && deck->IsLoopActive();
}

void SessionMgrDeckFrameSession::getDeckLoopTimes(int deckId, int64_t& loopIn, int64_t& loopOut)
{
    const DeckPlayer* deck = player(deckId);
    loopIn = deck != nullptr ? deck->GetLoopIn() : 0;
    loopOut = deck != nullptr ? deck->GetLoopOut() : 0;
}

void SessionMgrDeckFrameSession::getDeckClipData(int deckId, std::vector<ClipData>& out)
{
    if (const DeckPlayer* deck = player(deckId)) {
        deck->GetClipData(out);
    }
}

void SessionMgrDeckFrameSession::getDeckHotCues(
    int deckId, zo::vekit::SimplePtrArray<CuePoint*>& cues, std::optional<CuePoint>& floating)
{
    m_session.getDeckHotCues(static_cast<uint32_t>(deckId), cues, floating);
}

bool SessionMgrDeckFrameSession::getHotCueTouchTime(int deckId, int64_t& time)
{
    return m_session.getHotCueTouchTime(static_cast<uint32_t>(deckId), time);
}

void SessionMgrDeckFrameSession::getDeckPlayPosition(int deckId, DeckPlayPosition& out)
{
    if (DeckPlayer* deck = player(deckId)) {
        deck->GetPlayPosition(m_session.masterClock(), out);
    }
}

bool SessionMgrDeckFrameSession::getDeckActiveRange(int deckId, int64_t& start, int64_t& end, bool& momentary)
{
    return m_session.getDeckActiveRange(static_cast<uint32_t>(deckId), start, end, momentary);
}

int64_t SessionMgrDeckFrameSession::getMasterTick() const
{
    return m_session.getMasterTick();
}

bool SessionMgrDeckFrameSession::getRecordingStripeStream(const AssetResID& recording, PlotStream*& out)
{
    return m_session.getRecordingStripeStream(recording, out);
}

bool SessionMgrDeckFrameSession::getRecordingPlotStream(const AssetResID& recording, PlotStream*& out)
{
    return m_session.getRecordingPlotStream(recording, out);
}

bool SessionMgrDeckFrameSession::getCoverArt(const AssetResID& track, CoverArt& out)
{
    return m_session.getCoverArt(track, out);
}

AssetDataSource* SessionMgrDeckFrameSession::assetDataSource()
{
    AssetDataSource* source = nullptr;
    m_session.getAssetDataSource(&source);
    return source;
}

void SessionMgrDeckFrameSession::insertAssetsIntoPlaylist(
    int32_t listId, int32_t row, const std::vector<uint32_t>& ids, int32_t sourceList)
{
    m_session.insertAssetsIntoPlaylist(listId, row, ids, sourceList);
}

void SessionMgrDeckFrameSession::insertAssetIntoPlaylist(int32_t listId, int32_t row, uint32_t id)
{
    m_session.insertAssetIntoPlaylist(listId, row, id);
}

void SessionMgrDeckFrameSession::movePlaylistEntries(
    int32_t listId, int32_t targetListId, int32_t targetRow, const std::vector<uint32_t>& rows)
{
    m_session.movePlaylistEntries(listId, targetListId, targetRow, rows);
}

void SessionMgrDeckFrameSession::deletePlaylists(const std::vector<int32_t>& rows)
{
    m_session.deletePlaylists(rows);
}

void SessionMgrDeckFrameSession::createPlaylistWithAssets(const zo::vekit::String& name,
    const std::vector<uint32_t>& ids, int32_t sourceList, int32_t parentList, int32_t parentRow)
{
    m_session.createPlaylistWithAssets(name, ids, sourceList, parentList, parentRow);
}

void SessionMgrDeckFrameSession::createPlaylist(
    const zo::vekit::String& name, uint32_t assetIndex, int32_t parentList, int32_t parentRow)
{
    m_session.createPlaylist(name, assetIndex, parentList, parentRow);
}

void SessionMgrDeckFrameSession::renamePlaylist(int32_t listId, const AssetResID& row, const zo::vekit::String& name)
{
    m_session.renamePlaylist(listId, row, name);
}

bool SessionMgrDeckFrameSession::renameRecording(const AssetResID& recording, const zo::vekit::String& name)
{
    return m_session.renameRecording(recording, name);
}

void SessionMgrDeckFrameSession::createPlaylistFolder(
    const zo::vekit::String& name, int32_t parentList, int32_t parentRow)
{
    m_session.createPlaylistFolder(name, parentList, parentRow);
}

bool SessionMgrDeckFrameSession::getListAssetIds(int32_t listId, std::vector<int32_t>& ids)
{
    return m_session.getListAssetIds(listId, ids);
}

void SessionMgrDeckFrameSession::addRecentSearchString(const zo::vekit::String& text)
{
    m_session.addRecentSearchString(text);
}

} // namespace zo::kesk
