// The SoundCloud client's delegate: its token in the credential file, its
// results as browser lists, decks waiting for a streamed track, imported
// tracks queued for analysis; and the browser's recent search strings.

#include <algorithm>
#include <memory>

#include "core/library_manager/AssetMgr.h"
#include "core/online/SoundCloudWeb.h"
#include "core/online/StreamObject.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/processing/SongProcessEntry.h"
#include "core/session_manager/SessionServices.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/streaming/StreamingLink.h"
#include "core/session_manager/streaming/StreamingServices.h"
#include "vekit/base/AddOwned.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/SettingsMgr.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using zo::vekit::SimplePtrArray;
using zo::vekit::String;
using zo::vekit::UIMessage;

namespace {

// Turns the SoundCloud client's answers into UI messages, library entries and deck loads. Ids in
// an answer are copied, handed to the library and announced with a stream-list message. Decks
// follow a second path: addPendingStreamLoad and awaitStreamedTrack list a track, and
// onSoundCloudTracksResolved later reloads the decks that still hold it, or empties waiting decks
// once the shared retry counter runs out. Tokens go through a credential file in the private
// folder, while recent searches live in numbered settings keys that have to stay without gaps.
constexpr int kStreamingRequestLogin = 0;
constexpr int kStreamingRequestLogout = 1;
constexpr int kStreamingRecentSearchCount = 5;

// Copies the ids by value, so the result does not depend on the client's pointers. Null entries
// are dropped; order and duplicates are kept.
std::vector<AssetResID> copyStreamedIds(const SimplePtrArray<AssetResID*>& ids)
{
    std::vector<AssetResID> out;
    out.reserve(ids.count());
    for (const AssetResID* id : ids) {
        if (id != nullptr)
            out.push_back(*id);
    }
    return out;
}

String recentSearchKey(int index)
{
    return String::format("%s%d", "SearchString", index);
}

} // namespace

StreamingServices::StreamingServices(
    SessionServices& session, AssetMgr& assets, SoundCloudWeb& client, StreamingLink& link)
    : m_session(session)
    , m_assets(assets)
    , m_client(client)
    , m_link(link)
{
}

// --- Tokens -----------------------------------------------------------------

CredentialFile StreamingServices::credentials() const
{
    // A new CredentialFile is made for each call, so no token is cached in this class. Without
    // folders the path is an empty string.
    return CredentialFile(m_session.folders() ? m_session.folders()->getPrivatePath() : String());
}

String StreamingServices::getMixcloudAccessToken() const
{
    return credentials().get(CredentialFile::kMixcloudToken);
}

void StreamingServices::setMixcloudAccessToken(const String& token)
{
    credentials().set(CredentialFile::kMixcloudToken, token);
}

void StreamingServices::setSoundCloudToken(const String& token)
{
    credentials().set(CredentialFile::kSoundCloudToken, token);
}

String StreamingServices::getSoundCloudToken()
{
    return credentials().get(CredentialFile::kSoundCloudToken);
}

// Tests whether a token entry exists; whether the service still accepts that token is not checked
// here.
bool StreamingServices::needsSoundCloudLogin()
{
    return !credentials().exists(CredentialFile::kSoundCloudToken);
}

// --- Account ------------------------------------------------------------------

void StreamingServices::onSoundCloudUserInfo(const String& userName, const String& picturePath, const String& userId,
    int trackCount, int followersCount, int publicFavoritesCount)
{
    UIMessage message(kUIMsgSoundCloudUserInfo);
    message.set(UIKey::kSoundCloudUserName, userName);
    message.set(UIKey::kSoundCloudProfilePicture, picturePath);
    message.set(UIKey::kSoundCloudFavouriteTracks, publicFavoritesCount);
    message.set(UIKey::kSoundCloudFollowers, followersCount);
    message.set(UIKey::kSoundCloudTotalTracks, trackCount);
    m_session.postUIMessage(message);
    // The user id is not part of the UI message. Without settings it is not stored, but the
    // message has already been posted.
    if (SettingsMgr* settings = m_session.settings())
        settings->setString("SoundCloud User ID", userId, 0);
}

void StreamingServices::onSoundCloudLoggedIn(bool firstLogin)
{
    UIMessage message(kUIMsgSoundCloudLoginState);
    message.set(UIKey::kEnable, true);
    message.set(UIKey::kSoundCloudFirstLogin, firstLogin);
    m_session.postUIMessage(message);
}

// Queues the request and returns. The signed-in state reaches the UI through onSoundCloudLoggedIn,
// not from here.
void StreamingServices::signInSoundCloud()
{
    m_client.queueRequestWithId(kStreamingRequestLogin, String(), true, 0);
}

// The UI is told of the signed-out state right after the request is queued, without waiting for
// the client's answer.
void StreamingServices::logoutSoundCloud()
{
    m_client.queueRequestWithId(kStreamingRequestLogout, String(), true, 0);
    UIMessage message(kUIMsgSoundCloudLoginState);
    message.set(UIKey::kEnable, false);
    m_session.postUIMessage(message);
}

void StreamingServices::onSoundCloudError()
{
    m_session.postUIMessageId(kUIMsgSoundCloudConnectionError);
}

// --- Result lists ---------------------------------------------------------------

void StreamingServices::onSoundCloudTrackList(const SimplePtrArray<AssetResID*>& ids, int listId)
{
    UIMessage message(kUIMsgStreamListUpdated);
    message.set(UIKey::kDataSet, m_assets.fillSoundCloudTracksList(copyStreamedIds(ids), listId));
    m_session.postUIMessage(message);
}

void StreamingServices::onSoundCloudDataSet(const SimplePtrArray<AssetResID*>& ids, int listId)
{
    onSoundCloudDataSetPage(ids, listId, false);
}

// Posts its message whatever the library returns, unlike onSoundCloudDataSetUpdate, which stays
// silent on a result of 0.
void StreamingServices::onSoundCloudDataSetPage(const SimplePtrArray<AssetResID*>& ids, int listId, bool more)
{
    UIMessage message(kUIMsgStreamListUpdated);
    message.set(UIKey::kDataSet, m_assets.appendSoundCloudResults(listId, copyStreamedIds(ids), more));
    m_session.postUIMessage(message);
}

void StreamingServices::onSoundCloudDataSetUpdate(const SimplePtrArray<AssetResID*>& ids, int listId, bool more)
{
    const int32_t result = m_assets.appendSoundCloudResults(listId, copyStreamedIds(ids), more);
    // A result of 0 leaves the UI without a message, so the screen's list is not refreshed for it.
    if (result == 0)
        return;
    UIMessage message(kUIMsgStreamListUpdated);
    message.set(UIKey::kDataSet, result);
    m_session.postUIMessage(message);
}

// --- Decks waiting for streamed tracks --------------------------------------------

void StreamingServices::addPendingStreamLoad(const AssetResID& track, int retries)
{
    m_pendingSoundCloudResolves.push_back(track);
    // One counter serves the whole pending list: a later call replaces the count for tracks
    // already waiting. With 0 retries the give-up step below is not reached, so the decks go on
    // waiting.
    m_soundCloudResolveRetries = retries;
}

// Leaves the retry counter as it is, so this call alone starts no countdown.
void StreamingServices::awaitStreamedTrack(const AssetResID& track)
{
    m_pendingSoundCloudResolves.push_back(track);
}

void StreamingServices::onSoundCloudTracksResolved(const SimplePtrArray<AssetResID*>& ids, int listId)
{
    const std::vector<AssetResID> resolved = copyStreamedIds(ids);
    // A final answer (a list's) never gives up on a waiting deck.
    const bool final = listId != 0;
    // Runs for each resolved id, whether or not a deck waits for it, so that list rows get their
    // track information too.
    for (const AssetResID& id : resolved) {
        if (m_assets.notifySoundCloudAsset(id))
            m_link.postTrackInfo(id, true);
    }

    std::vector<AssetResID> reloaded;
    // Works on a copy, because the link calls in the loop leave this class and the member list
    // must be free to change meanwhile.
    const std::vector<AssetResID> pending = m_pendingSoundCloudResolves;
    for (const AssetResID& waiting : pending) {
        for (const AssetResID& id : resolved) {
            if (!(id == waiting))
                continue;
            for (int position = 0; position < 2; ++position) {
                const DeckController* deck = m_session.findDeckAtPosition(position);
                // The deck may have been given another track while the client was working.
                // Comparing the packed ids reloads a deck only if it still holds the resolved
                // track; if both positions hold it, both are reloaded.
                if (deck && deck->getPlayer()->GetAssetResID() == id.toUInt64()) {
                    m_link.postTrackInfo(id, true);
                    m_link.loadStreamedTrack(position, id);
                }
            }
            // Noted even when no deck holds the track any more, so that its pending entry goes
            // away as well.
            reloaded.push_back(id);
        }
    }
    // Removes one entry for each match. A track listed twice was matched twice above, so both of
    // its entries go. The search starts afresh each time because an erase invalidates iterators.
    for (const AssetResID& id : reloaded) {
        auto found = std::find(m_pendingSoundCloudResolves.begin(), m_pendingSoundCloudResolves.end(), id);
        if (found != m_pendingSoundCloudResolves.end())
            m_pendingSoundCloudResolves.erase(found);
    }

    // Has to follow the removal above, or a track resolved by this answer would still count as
    // waiting. Each answer with list id 0 uses up one retry, even if it resolved something: with 3
    // retries the count goes 2, 1, 0, and the third such answer empties the decks whose track is
    // still pending. A count already at 0 is not lowered further.
    if (!final && m_soundCloudResolveRetries >= 1 && --m_soundCloudResolveRetries == 0) {
        for (int position = 0; position < 2; ++position) {
            const DeckController* deck = m_session.findDeckAtPosition(position);
            if (!deck)
                continue;
            const uint64_t loaded = deck->getPlayer()->GetAssetResID();
            const bool waiting = std::any_of(m_pendingSoundCloudResolves.begin(), m_pendingSoundCloudResolves.end(),
                [loaded](const AssetResID& id) { return id.toUInt64() == loaded; });
            // A deck playing something that is not pending keeps its track when the retries run
            // out.
            if (!waiting)
                continue;
            m_link.emptyDeckAt(position);
        }
    }

    // Sent after each answer, including one with list id 0 or without ids.
    UIMessage message(kUIMsgStreamListUpdated);
    message.set(UIKey::kDataSet, m_assets.listExists(listId));
    m_session.postUIMessage(message);
}

void StreamingServices::onSoundCloudTracksImported(const std::vector<StreamObject*>& tracks)
{
    const String token = getSoundCloudToken();
    SimplePtrArray<SongProcessEntry*> items;
    for (const StreamObject* track : tracks) {
        if (track == nullptr)
            continue;
        // The array takes over the entry; the returned pointer serves to fill it in.
        auto* item = zo::vekit::addOwned(items, std::make_unique<SongProcessEntry>());
        // The address carries the token: it goes to the library, never to the log.
        item->m_filePath = m_client.getStreamURL(token, track->m_id);
        // Milliseconds become seconds: 215500 gives 215.5.
        item->m_duration = static_cast<double>(track->m_durationMs) / 1000.0;
        item->m_guid = track->m_id;
        item->m_resID = track->m_resID;
    }
    // The library sees the entries before they join the analysis queue, and both calls get the
    // same array.
    m_assets.refreshSongLibItems(items);
    m_link.addSongsToProcess(items);
}

void StreamingServices::getLoadedTrackIds(SimplePtrArray<AssetResID*>& out)
{
    // Adds one id per deck controller without filtering, so two decks with the same track give two
    // equal ids. The packed value is split into its low half, then its high half:
    // 0x0000000500000007 becomes AssetResID(7, 5).
    for (const DeckController* deck : m_session.deckControllers()) {
        const uint64_t loaded = deck->getPlayer()->GetAssetResID();
        zo::vekit::addOwned(out,
            std::make_unique<AssetResID>(
                static_cast<int32_t>(loaded & 0xffffffffu), static_cast<int32_t>(loaded >> 32)));
    }
}

// --- Recent searches ----------------------------------------------------------------

std::vector<String> StreamingServices::recentSearchStrings() const
{
    std::vector<String> list;
    const SettingsMgr* settings = m_session.settings();
    if (!settings)
        return list;
    // The first empty key ends the list, so an entry behind a gap would not be seen. Writers
    // therefore have to fill the keys from 0 upwards.
    for (int index = 0; index < kStreamingRecentSearchCount; ++index) {
        const String text = settings->getString(recentSearchKey(index), String(), 0);
        if (text.isEmpty())
            break;
        list.push_back(text);
    }
    return list;
}

// Moves a known text to the front instead of listing it twice: with a, b, c, d, e stored, adding c
// gives c, a, b, d, e, while adding f gives f, a, b, c, d and drops e. An empty text is refused
// because it would end the list when read back.
void StreamingServices::addRecentSearchString(const String& text)
{
    SettingsMgr* settings = m_session.settings();
    if (text.isEmpty() || !settings)
        return;
    std::vector<String> list = recentSearchStrings();
    std::erase_if(list, [&text](const String& entry) { return entry == text; });
    list.insert(list.begin(), text);
    if (list.size() > static_cast<size_t>(kStreamingRecentSearchCount))
        list.resize(kStreamingRecentSearchCount);
    for (size_t index = 0; index < list.size(); ++index)
        settings->setString(recentSearchKey(static_cast<int>(index)), list[index], 0);
    // Clears the keys behind the new end, so that no older text remains there to reappear once the
    // list grows up to it.
    for (int index = static_cast<int>(list.size()); index < kStreamingRecentSearchCount; ++index)
        settings->remove(recentSearchKey(index));
}

void StreamingServices::clearSearchHistory()
{
    SettingsMgr* settings = m_session.settings();
    if (!settings)
        return;
    // Goes through all the keys rather than the list read back, so entries behind a gap are
    // removed too.
    for (int index = 0; index < kStreamingRecentSearchCount; ++index)
        settings->remove(recentSearchKey(index));
}

} // namespace zo::kesk
