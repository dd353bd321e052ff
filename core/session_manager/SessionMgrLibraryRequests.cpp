// The screens' door to the library and the decks: playlist edits forwarded
// to the asset library with the messages that refresh the browser, and
// read-only deck queries.

#include "core/library_manager/CoverArtLoader.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/SessionMgr.h"

namespace zo::kesk {

using zo::vekit::SimplePtrArray;
using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {

constexpr const char* kDefaultPlaylistName = "New Playlist";
constexpr const char* kDefaultFolderName = "New Folder";
// Touch modes in which a pad touches a hot cue: 12, or 5 entered from 12.
constexpr int kHotCueTouchMode = 12;
constexpr int kStripeTouchMode = 5;
constexpr int64_t kNoTouchTime = -10000000; // 100 ns: one second before the start

String orDefault(const String& name, const char* fallback)
{
    return name.isEmpty() ? String(fallback) : name;
}

} // namespace

// --- Playlist edits ----------------------------------------------------------------

void SessionMgr::postPlaylistTreeChanged()
{
    postUIMessageId(kUIMsgPlaylistTreeChanged);
    postUIMessageId(kUIMsgTrackListsChanged);
    UIMessage genres(kUIMsgLibraryHasGenres);
    genres.setBool("enable", m_assetMgr.hasGenres());
    postUIMessage(genres);
}

std::vector<uint32_t> SessionMgr::resolveListAssets(const std::vector<uint32_t>& ids, int32_t sourceList) const
{
    if (sourceList == 0)
        return ids;
    std::vector<uint32_t> assets;
    assets.reserve(ids.size());
    for (const uint32_t row : ids) {
        // The low half of the 64-bit id is the library's asset index.
        const uint64_t asset = m_assetMgr.getListEntryAsset(sourceList, static_cast<int32_t>(row));
        assets.push_back(static_cast<uint32_t>(asset & 0xffffffffu));
    }
    return assets;
}

void SessionMgr::deletePlaylistAtRow(int32_t listId, int32_t row)
{
    m_assetMgr.deletePlaylist(listId, row);
    postPlaylistTreeChanged();
}

void SessionMgr::insertAssetsIntoPlaylist(
    int32_t listId, int32_t row, const std::vector<uint32_t>& ids, int32_t sourceList)
{
    m_assetMgr.addAssetsToPlaylist(listId, row, resolveListAssets(ids, sourceList));
}

void SessionMgr::insertAssetIntoPlaylist(int32_t listId, int32_t row, uint32_t id)
{
    m_assetMgr.addAssetsToPlaylist(listId, row, { id });
}

void SessionMgr::movePlaylistEntries(
    int32_t listId, int32_t targetListId, int32_t targetRow, const std::vector<uint32_t>& rows)
{
    m_assetMgr.movePlaylistNodes(listId, targetListId, targetRow, rows);
    UIMessage moved(kUIMsgPlaylistEntriesMoved);
    moved.setInt("assetid", targetRow);
    postUIMessage(moved);
    postUIMessageId(kUIMsgTrackListsChanged);
}

void SessionMgr::deletePlaylists(const std::vector<int32_t>& rows)
{
    m_assetMgr.collectPlaylistNodes(rows);
}

void SessionMgr::createPlaylistWithAssets(
    const String& name, const std::vector<uint32_t>& ids, int32_t sourceList, int32_t parentList, int32_t parentRow)
{
    const uint64_t parent = m_assetMgr.getListEntryID(parentList, parentRow);
    m_assetMgr.createPlaylist(orDefault(name, kDefaultPlaylistName), resolveListAssets(ids, sourceList), parent);
    postPlaylistTreeChanged();
}

void SessionMgr::createPlaylist(const String& name, uint32_t assetIndex, int32_t parentList, int32_t parentRow)
{
    createPlaylistWithAssets(name, { assetIndex }, 0, parentList, parentRow);
}

void SessionMgr::createPlaylistFolder(const String& name, int32_t parentList, int32_t parentRow)
{
    const uint64_t parent = m_assetMgr.getListEntryID(parentList, parentRow);
    m_assetMgr.createPlaylistFolder(orDefault(name, kDefaultFolderName), parent);
    postPlaylistTreeChanged();
}

void SessionMgr::renamePlaylist(int32_t listId, const AssetResID& row, const String& name)
{
    m_assetMgr.renamePlaylist(listId, row, name);
}

bool SessionMgr::getListAssetIds(int32_t listId, std::vector<int32_t>& ids)
{
    return m_assetMgr.getPlaylistAncestors(listId, ids);
}

String SessionMgr::getListEntryDetail(int32_t listId, int32_t row) const
{
    return m_assetMgr.getListEntryDetail(listId, row);
}

String SessionMgr::getAssetTitle(const AssetResID& asset)
{
    AssetProperties properties(false);
    if (!m_assetMgr.getAssetProperties(asset, properties))
        return String();
    return properties.m_title;
}

// --- Deck queries ------------------------------------------------------------------------

bool SessionMgr::getHotCueTouchTime(uint32_t deckId, int64_t& time)
{
    time = kNoTouchTime;
    const DeckController* deck = findDeck(deckId);
    if (!deck)
        return false;
    const int mode = deck->getTouchMode();
    const bool touching
        = mode == kHotCueTouchMode || (mode == kStripeTouchMode && deck->getPreviousTouchMode() == kHotCueTouchMode);
    if (!touching)
        return false;
    // The touched hot cue is the pad held down.
    for (int pad = 0; pad < DeckController::kPadCount; ++pad) {
        if (deck->getPadState(pad) == DeckController::kPadIdle)
            continue;
        CuePoint* cue = nullptr;
        if (deck->getPlayer()->FindHotCue(pad, cue) && cue != nullptr) {
            time = cue->m_position;
            return true;
        }
    }
    return false;
}

uint64_t SessionMgr::getDeckSongId(int position) const
{
    const DeckController* deck = findDeckAtPosition(position);
    return deck ? deck->getPlayer()->GetAssetResID() : 0;
}

bool SessionMgr::isDeckPlaying(int position) const
{
    const DeckController* deck = findDeckAtPosition(position);
    return deck && deck->getPlayer()->IsPlaying();
}

bool SessionMgr::hasDeckFinishedLoading(int position) const
{
    const DeckController* deck = findDeckAtPosition(position);
    return deck && deck->getPlayer()->IsAssetModified();
}

SimplePtrArray<CuePoint*> SessionMgr::getDeckCuePoints(int position) const
{
    SimplePtrArray<CuePoint*> cues;
    const DeckController* deck = findDeckAtPosition(position);
    if (deck)
        deck->getPlayer()->CopyHotCues(cues);
    return cues;
}

int32_t SessionMgr::getDeckEffectType(int position, int slot) const
{
    Track* track = nullptr;
    EffectSlot effect;
    if (slot < 0 || !m_mixSet.findTrack(position, track) || !track->getEffect(static_cast<unsigned>(slot), effect))
        return 0;
    return effect.GetType();
}

bool SessionMgr::getCoverArt(const AssetResID& track, CoverArt& out)
{
    return m_coverArt && m_coverArt->getCoverArt(track, out);
}

} // namespace zo::kesk
