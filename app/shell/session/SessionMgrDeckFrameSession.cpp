/*
 * Passes the deck screens' requests on to the session manager, or to the part of it that serves
 * them: deck queries, library, recording or streaming. Deck ids are ints on the screens' side and
 * uint32_t in the deck queries, so they are cast on the way in and out. Results are written
 * straight into the caller's out parameters, except in getDeckInfo, which copies from a local. The
 * stream getters also settle who owns a reference, and the asset data source is built once and
 * kept.
 */
#include "app/shell/session/SessionMgrDeckFrameSession.h"

#include "core/session_manager/SessionMgr.h"
#include "core/session_manager/decks/DeckQueries.h"

namespace zo::kesk {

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
    // Filled as a local first, so on failure out keeps whatever the caller had in it; check the
    // result before reading out.
    DeckInfo deck;
    if (!m_session.deckQueries().getDeckInfo(index, deck)) {
        return false;
    }
    // A deck without player has position -1: the screens skip it.
    out.deckId = static_cast<int>(deck.deckId);
    // Copied unchanged, so a position of -1 comes with a true result: success doesn't mean that
    // the deck has a player.
    out.position = deck.position;
    out.asset = deck.asset;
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

// Takes the deckId that getDeckInfo returned, not its index. An id such as 3 keeps its value in
// the cast, while -1 would become 4294967295.
bool SessionMgrDeckFrameSession::isDeckLoopActive(int deckId)
{
    return m_session.deckQueries().isDeckLoopActive(static_cast<uint32_t>(deckId));
}

void SessionMgrDeckFrameSession::getDeckLoopTimes(int deckId, int64_t& loopIn, int64_t& loopOut)
{
    // Both start at 0 so that the caller reads 0 and 0, not leftovers, should the query write
    // nothing. Those zeros alone don't tell whether a loop is on; isDeckLoopActive is the query
    // for that.
    loopIn = 0;
    loopOut = 0;
    m_session.deckQueries().getDeckLoopTimes(static_cast<uint32_t>(deckId), loopIn, loopOut);
}

// out isn't emptied here: whatever it holds on entry reaches the query.
void SessionMgrDeckFrameSession::getDeckClipData(int deckId, std::vector<ClipData>& out)
{
    m_session.deckQueries().getDeckClipData(static_cast<uint32_t>(deckId), out);
}

// The cues come as raw pointers, the floating cue by value in an optional. Neither is reset here
// before the query.
void SessionMgrDeckFrameSession::getDeckHotCues(
    int deckId, zo::vekit::SimplePtrArray<CuePoint*>& cues, std::optional<CuePoint>& floating)
{
    m_session.deckQueries().getDeckHotCues(static_cast<uint32_t>(deckId), cues, floating);
}

// Unlike the loop times, time gets no starting value here, so it should be read only after a true
// result.
bool SessionMgrDeckFrameSession::getHotCueTouchTime(int deckId, int64_t& time)
{
    return m_session.deckQueries().getHotCueTouchTime(static_cast<uint32_t>(deckId), time);
}

void SessionMgrDeckFrameSession::getDeckPlayPosition(int deckId, DeckPlayPosition& out)
{
    m_session.deckQueries().getDeckPlayPosition(static_cast<uint32_t>(deckId), out);
}

// start, end and momentary aren't preset either; the returned bool says whether they can be used.
bool SessionMgrDeckFrameSession::getDeckActiveRange(int deckId, int64_t& start, int64_t& end, bool& momentary)
{
    return m_session.deckQueries().getDeckActiveRange(static_cast<uint32_t>(deckId), start, end, momentary);
}

int64_t SessionMgrDeckFrameSession::getMasterTick() const
{
    return m_session.getMasterTick();
}

// The session hands its streams out retained: the reference is adopted.
PlotStreamRef SessionMgrDeckFrameSession::recordingStripeStream(const AssetResID& recording)
{
    // Stays null unless the query fills it. adopt() takes over the reference already counted for
    // the caller; retaining once more would leak the stream. On false the pointer is ignored and
    // an empty ref goes back.
    PlotStream* stream = nullptr;
    return m_session.deckQueries().getRecordingStripeStream(recording, stream) ? PlotStreamRef::adopt(stream)
                                                                               : PlotStreamRef();
}

PlotStreamRef SessionMgrDeckFrameSession::recordingPlotStream(const AssetResID& recording)
{
    // Same hand-over as for the stripe: a true result must be followed by exactly one adopt(), or
    // the reference is lost or released twice.
    PlotStream* stream = nullptr;
    return m_session.deckQueries().getRecordingPlotStream(recording, stream) ? PlotStreamRef::adopt(stream)
                                                                             : PlotStreamRef();
}

bool SessionMgrDeckFrameSession::getCoverArt(const AssetResID& track, CoverArt& out)
{
    return m_session.getCoverArt(track, out);
}

AssetDataSource* SessionMgrDeckFrameSession::assetDataSource()
{
    // Later calls return the same object, so all callers share one source. The cover art loader is
    // asked for only at this moment, not on later calls.
    if (!m_dataSource)
        m_dataSource = std::make_unique<AssetDataSource>(&m_session.assetMgr(), m_session.coverArtLoader());
    // Ownership stays here: the pointer is valid as long as this object lives and must not be
    // deleted by the caller.
    return m_dataSource.get();
}

void SessionMgrDeckFrameSession::insertAssetsIntoPlaylist(
    int32_t listId, int32_t row, const std::vector<uint32_t>& ids, int32_t sourceList)
{
    m_session.library().insertAssetsIntoPlaylist(listId, row, ids, sourceList);
}

void SessionMgrDeckFrameSession::insertAssetIntoPlaylist(int32_t listId, int32_t row, uint32_t id)
{
    m_session.library().insertAssetIntoPlaylist(listId, row, id);
}

void SessionMgrDeckFrameSession::queueForAutomaticMode(const std::vector<uint32_t>& ids, int32_t sourceList)
{
    m_session.library().queueForAutomaticMode(ids, sourceList);
}

// Takes rows, where the inserts take ids. Both are lists of uint32_t, so the compiler won't catch
// one passed for the other.
void SessionMgrDeckFrameSession::movePlaylistEntries(
    int32_t listId, int32_t targetListId, int32_t targetRow, const std::vector<uint32_t>& rows)
{
    m_session.library().movePlaylistEntries(listId, targetListId, targetRow, rows);
}

void SessionMgrDeckFrameSession::deletePlaylists(const std::vector<int32_t>& rows)
{
    m_session.library().deletePlaylists(rows);
}

// sourceList, parentList and parentRow share one type, so a call with two of them swapped still
// compiles.
void SessionMgrDeckFrameSession::createPlaylistWithAssets(const zo::vekit::String& name,
    const std::vector<uint32_t>& ids, int32_t sourceList, int32_t parentList, int32_t parentRow)
{
    m_session.library().createPlaylistWithAssets(name, ids, sourceList, parentList, parentRow);
}

void SessionMgrDeckFrameSession::createPlaylist(
    const zo::vekit::String& name, uint32_t assetIndex, int32_t parentList, int32_t parentRow)
{
    m_session.library().createPlaylist(name, assetIndex, parentList, parentRow);
}

void SessionMgrDeckFrameSession::renamePlaylist(int32_t listId, const AssetResID& row, const zo::vekit::String& name)
{
    m_session.library().renamePlaylist(listId, row, name);
}

// Goes to the recording part, not to the library as the playlist renaming does, and reports
// success.
bool SessionMgrDeckFrameSession::renameRecording(const AssetResID& recording, const zo::vekit::String& name)
{
    return m_session.recording().renameRecording(recording, name);
}

void SessionMgrDeckFrameSession::createPlaylistFolder(
    const zo::vekit::String& name, int32_t parentList, int32_t parentRow)
{
    m_session.library().createPlaylistFolder(name, parentList, parentRow);
}

bool SessionMgrDeckFrameSession::getListAssetIds(int32_t listId, std::vector<int32_t>& ids)
{
    return m_session.library().getListAssetIds(listId, ids);
}

void SessionMgrDeckFrameSession::addRecentSearchString(const zo::vekit::String& text)
{
    m_session.streaming().addRecentSearchString(text);
}

} // namespace zo::kesk
