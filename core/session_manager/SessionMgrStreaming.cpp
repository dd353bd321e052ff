// The SoundCloud client's delegate: its token in the credential file, its
// results as browser lists, decks waiting for a streamed track, imported
// tracks queued for analysis; and the browser's recent search strings.

#include <algorithm>
#include <memory>

#include "core/online/StreamObject.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/processing/SongLibProcess.h"
#include "core/session_manager/SessionMgr.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/SettingsMgr.h"

namespace zo::kesk {

using zo::vekit::SimplePtrArray;
using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {

constexpr int kRequestLogout = 1;
// The searches use the keys SearchString0 to SearchString4, with the newest at 0.
constexpr int kRecentSearchCount = 5;

// Copies the ids by value and skips null entries, so the result no longer depends on the caller's
// pointers and may be shorter than the input.
std::vector<AssetResID> copyIds(const SimplePtrArray<AssetResID*>& ids)
{
    std::vector<AssetResID> out;
    out.reserve(ids.count());
    for (const AssetResID* id : ids) {
        if (id != nullptr)
            out.push_back(*id);
    }
    return out;
}

String searchKey(int index)
{
    return String::format("%s%d", "SearchString", index);
}

} // namespace

// --- Tokens -----------------------------------------------------------------

CredentialFile SessionMgr::credentials() const
{
    // Built anew for each call, so the token methods below keep no token in the session itself.
    return CredentialFile(m_folders ? m_folders->getPrivatePath() : String());
}

String SessionMgr::getMixcloudAccessToken() const
{
    return credentials().get(CredentialFile::kMixcloudToken);
}

void SessionMgr::setMixcloudAccessToken(const String& token)
{
    credentials().set(CredentialFile::kMixcloudToken, token);
}

void SessionMgr::setSoundCloudToken(const String& token)
{
    credentials().set(CredentialFile::kSoundCloudToken, token);
}

String SessionMgr::getSoundCloudToken()
{
    return credentials().get(CredentialFile::kSoundCloudToken);
}

// Only asks whether a token is stored; whether the service still accepts it is not tested.
bool SessionMgr::needsSoundCloudLogin()
{
    return !credentials().exists(CredentialFile::kSoundCloudToken);
}

// --- Account ------------------------------------------------------------------

void SessionMgr::onSoundCloudUserInfo(const String& userName, const String& picturePath, const String& userId,
    int trackCount, int followersCount, int publicFavoritesCount)
{
    UIMessage message(kUIMsgSoundCloudUser);
    message.setString("soundcloudUsername", userName);
    message.setString("soundcloudProfilepic", picturePath);
    message.setInt("soundcloudFavTracks", publicFavoritesCount);
    message.setInt("soundcloudFollowers", followersCount);
    message.setInt("soundcloudTotalTracks", trackCount);
    postUIMessage(message);
    // Only the user id is stored; the name, picture and counts go to the screens alone.
    if (m_settings)
        m_settings->setString("SoundCloud User ID", userId, 0);
}

void SessionMgr::onSoundCloudLoggedIn(bool firstLogin)
{
    UIMessage message(kUIMsgSoundCloudSignedIn);
    message.setBool("enable", true);
    message.setBool("soundcloudFirstLogin", firstLogin);
    postUIMessage(message);
}

// The screens are told of the sign-out straight away, without looking at how the queued request
// turns out.
void SessionMgr::logoutSoundCloud()
{
    m_soundCloud.queueRequestWithId(kRequestLogout, String(), true, 0);
    UIMessage message(kUIMsgSoundCloudSignedIn);
    message.setBool("enable", false);
    postUIMessage(message);
}

void SessionMgr::onSoundCloudError()
{
    postUIMessageId(kUIMsgSoundCloudError);
}

// --- Result lists ---------------------------------------------------------------

void SessionMgr::onSoundCloudTrackList(const SimplePtrArray<AssetResID*>& ids, int listId)
{
    UIMessage message(kUIMsgBrowserDataSet);
    message.setInt("dataset", m_assetMgr.fillSoundCloudTracksList(copyIds(ids), listId));
    postUIMessage(message);
}

void SessionMgr::onSoundCloudDataSet(const SimplePtrArray<AssetResID*>& ids, int listId)
{
    // A result without paging is handled as a single page with nothing more to come.
    onSoundCloudDataSetPage(ids, listId, false);
}

void SessionMgr::onSoundCloudDataSetPage(const SimplePtrArray<AssetResID*>& ids, int listId, bool more)
{
    UIMessage message(kUIMsgBrowserDataSet);
    message.setInt("dataset", m_assetMgr.appendSoundCloudResults(listId, copyIds(ids), more));
    postUIMessage(message);
}

// Differs from onSoundCloudDataSetPage in one point: when the append returns 0, no message is
// posted.
void SessionMgr::onSoundCloudDataSetUpdate(const SimplePtrArray<AssetResID*>& ids, int listId, bool more)
{
    const int32_t result = m_assetMgr.appendSoundCloudResults(listId, copyIds(ids), more);
    if (result == 0)
        return;
    UIMessage message(kUIMsgBrowserDataSet);
    message.setInt("dataset", result);
    postUIMessage(message);
}

// --- Decks waiting for streamed tracks --------------------------------------------

void SessionMgr::addPendingStreamLoad(const AssetResID& track, int retries)
{
    // The same track may be entered more than once. The retry count is shared by all waiting
    // tracks, so each new entry also restarts it for the older ones.
    m_pendingSoundCloudResolves.push_back(track);
    m_soundCloudResolveRetries = retries;
}

// Takes one answer in stages: tell the library, reload the decks that waited for these tracks,
// drop the matches from the pending list, count the failed attempt, and finally post the data set.
void SessionMgr::onSoundCloudTracksResolved(const SimplePtrArray<AssetResID*>& ids, int listId)
{
    const std::vector<AssetResID> resolved = copyIds(ids);
    // A final answer (a list's) never gives up on a waiting deck.
    const bool final = listId != 0;
    for (const AssetResID& id : resolved) {
        if (m_assetMgr.notifySoundCloudAsset(id))
            postTrackInfo(id, true);
    }

    std::vector<AssetResID> reloaded;
    // The loop runs over a copy, so it stays valid even if the pending list changes while
    // loadTrack runs.
    const std::vector<AssetResID> pending = m_pendingSoundCloudResolves;
    for (const AssetResID& waiting : pending) {
        for (const AssetResID& id : resolved) {
            if (!(id == waiting))
                continue;
            for (int position = 0; position < 2; ++position) {
                const DeckController* deck = findDeckAtPosition(position);
                // The track is loaded again only where the deck still holds it. If another track
                // has been put there since, the deck is left alone.
                if (deck && deck->getPlayer()->GetAssetResID() == id.toUInt64()) {
                    postTrackInfo(id, true);
                    loadTrack(position, id, nullptr);
                }
            }
            // Noted even when no deck holds the track any more, so the entry does not wait for
            // ever.
            reloaded.push_back(id);
        }
    }
    // Each match removes one entry. A track that waits twice was noted twice by the loops above,
    // so both of its entries go.
    for (const AssetResID& id : reloaded) {
        auto found = std::find(m_pendingSoundCloudResolves.begin(), m_pendingSoundCloudResolves.end(), id);
        if (found != m_pendingSoundCloudResolves.end())
            m_pendingSoundCloudResolves.erase(found);
    }

    // The order of the tests matters: a list's answer never uses up a retry, and a count of 0 is
    // not lowered further. With 2 retries the first answer leaves 1; the second reaches 0 and
    // gives up, and later answers skip this block until a new count is set.
    if (!final && m_soundCloudResolveRetries >= 1 && --m_soundCloudResolveRetries == 0) {
        for (int position = 0; position < 2; ++position) {
            const DeckController* deck = findDeckAtPosition(position);
            if (!deck)
                continue;
            const uint64_t loaded = deck->getPlayer()->GetAssetResID();
            // Only a deck whose own track is still pending is emptied; one that plays something
            // else keeps its track.
            const bool waiting = std::any_of(m_pendingSoundCloudResolves.begin(), m_pendingSoundCloudResolves.end(),
                [loaded](const AssetResID& id) { return id.toUInt64() == loaded; });
            if (!waiting)
                continue;
            // Removes the deck, then loads an empty id at the same position in place of the track
            // that never arrived.
            removeDeck(getDeckIdAtPosition(position));
            loadTrack(position, AssetResID());
        }
    }

    UIMessage message(kUIMsgBrowserDataSet);
    // Posted after every answer, whether or not a deck was waiting.
    message.setInt("dataset", m_assetMgr.listExists(listId));
    postUIMessage(message);
}

void SessionMgr::onSoundCloudTracksImported(const std::vector<StreamObject*>& tracks)
{
    // Read once, so every address in this batch is built with the same token.
    const String token = getSoundCloudToken();
    SimplePtrArray<SongProcessEntry*> items;
    for (const StreamObject* track : tracks) {
        if (track == nullptr)
            continue;
        auto* item = new SongProcessEntry;
        // The address carries the token: it goes to the library, never to the log.
        item->m_filePath = m_soundCloud.getStreamURL(token, track->m_id);
        // Milliseconds become seconds. The cast comes before the division, so 215500 gives 215.5
        // and the fraction is kept.
        item->m_duration = static_cast<double>(track->m_durationMs) / 1000.0;
        item->m_guid = track->m_id;
        item->m_resID = track->m_resID;
        items.add(item);
    }
    // The library gets the entries before the song processor does, and both work on the same
    // array.
    m_assetMgr.refreshSongLibItems(items);
    if (m_songProcessor)
        m_songProcessor->addSongs(items);
}

void SessionMgr::getLoadedTrackIds(SimplePtrArray<AssetResID*>& out)
{
    // Adds a newly allocated id for every deck and does not empty out first. The halves are split
    // as in unpackResID, low 32 bits first.
    for (const DeckController* deck : m_decks) {
        const uint64_t loaded = deck->getPlayer()->GetAssetResID();
        out.add(new AssetResID(static_cast<int32_t>(loaded & 0xffffffffu), static_cast<int32_t>(loaded >> 32)));
    }
}

// --- Recent searches ----------------------------------------------------------------

std::vector<String> SessionMgr::recentSearchStrings() const
{
    std::vector<String> list;
    if (!m_settings)
        return list;
    for (int index = 0; index < kRecentSearchCount; ++index) {
        const String text = m_settings->getString(searchKey(index), String(), 0);
        // Reading stops at the first empty entry, so the keys must be filled from 0 without gaps;
        // anything behind a gap is not seen.
        if (text.isEmpty())
            break;
        list.push_back(text);
    }
    return list;
}

// Moves the text to the front and writes the whole list again. With a, b, c stored, adding c gives
// c, a, b; with five other entries stored, the oldest drops out.
void SessionMgr::addRecentSearchString(const String& text)
{
    if (text.isEmpty() || !m_settings)
        return;
    std::vector<String> list = recentSearchStrings();
    // Removed before the insert, so a repeated search changes its place and does not take a second
    // one. The comparison is exact.
    std::erase_if(list, [&text](const String& entry) { return entry == text; });
    list.insert(list.begin(), text);
    if (list.size() > static_cast<size_t>(kRecentSearchCount))
        list.resize(kRecentSearchCount);
    for (size_t index = 0; index < list.size(); ++index)
        m_settings->setString(searchKey(static_cast<int>(index)), list[index], 0);
    // Clears the keys behind the new end. If keys 0, 1 and 3 were set, the list read is two long
    // and becomes three; without this step the old key 3 would follow on directly and turn up
    // again.
    for (int index = static_cast<int>(list.size()); index < kRecentSearchCount; ++index)
        m_settings->remove(searchKey(index));
}

// Removes all five keys, including those that recentSearchStrings would not reach behind a gap.
void SessionMgr::clearSearchHistory()
{
    if (!m_settings)
        return;
    for (int index = 0; index < kRecentSearchCount; ++index)
        m_settings->remove(searchKey(index));
}

} // namespace zo::kesk
