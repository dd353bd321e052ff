// The SoundCloud client's known tracks: merging results, resource ids, the
// lookups of the library, the favourite flag and the profile picture.
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "core/library/database/AssetList.h"
#include "core/library/records/AssetProperties.h"
#include "core/online/ProfilePicture.h"
#include "core/online/SoundCloudWeb.h"
#include "core/online/TrackIdIndex.h"
#include "vekit/base/AddOwned.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/RegularFile.h"

using zo::vekit::SimplePtrArray;
using zo::vekit::String;

namespace zo::kesk {

namespace {

// Gives every known record without a resource id one: its known pair's,
// else the next free one. Calls take for each record of the transfer.
template <typename Take>
void assignResourceIds(SimplePtrArray<StreamObject*>& known, const SimplePtrArray<StreamIDPair*>& knownIds,
    int32_t& nextResourceId, int32_t requestNumber, Take take)
{
    // The first pair of each track id, looked up without a walk of the list.
    TrackIdIndex<const StreamIDPair*> firstPair;
    // addFirst keeps the earliest pair when a track id occurs twice in the list.
    for (const StreamIDPair* pair : knownIds) {
        firstPair.addFirst(pair->m_trackId.toStdString(), pair);
    }
    for (StreamObject* record : known) {
        // Goes through all known records, not just those of this transfer, so records merged
        // without an id get theirs here too. With the next id at 40, a record paired with 12 gets
        // 12 and an unpaired one gets 40, leaving 41.
        if (record->m_resID.resid == 0) {
            const StreamIDPair* const* pair = firstPair.find(record->m_id.toStdString());
            record->m_resID.resid = pair != nullptr ? (*pair)->m_resID.resid : nextResourceId++;
        }
        // A track that cannot be streamed keeps its record and id but is not handed to take;
        // records that are not tracks pass regardless.
        if (record->m_requestNumber == requestNumber && !(record->isTrack() && !record->m_streamable)) {
            take(record);
        }
    }
}

bool readWholeFile(const String& path, std::string& out)
{
    return zo::vekit::readRegularFile(path.toStdString(), out);
}

} // namespace

void SoundCloudWeb::collectResultIds(SoundCloudWebWorker& worker, SimplePtrArray<AssetResID*>& out, bool clear)
{
    // Merging comes first, because the ids are given to records already in m_knownTracks. The
    // output receives its own copies of the ids.
    worker.mergeTracks(m_knownTracks, clear);
    assignResourceIds(m_knownTracks, m_knownIds, m_nextResourceId, worker.getRequestNumber(),
        [&](StreamObject* record) { zo::vekit::addOwned(out, std::make_unique<AssetResID>(record->m_resID)); });
}

// Works like collectResultIds, but hands out pointers to the records in m_knownTracks instead of
// copied ids, so they are good only while those records stay in the list.
void SoundCloudWeb::collectImportedTracks(SoundCloudWebWorker& worker, std::vector<StreamObject*>& out, bool clear)
{
    worker.mergeTracks(m_knownTracks, clear);
    assignResourceIds(
        m_knownTracks, m_knownIds, m_nextResourceId, worker.getRequestNumber(), [&](StreamObject* record) {
            // Marks the record for fillLikedList; tracks that cannot be streamed do not reach this
            // line.
            record->m_liked = true;
            out.push_back(record);
        });
}

bool SoundCloudWeb::findTrack(const AssetResID& resID, StreamObject& out) const
{
    // Searches from the end, so the record nearest the end wins when several share an id. The
    // output is written only on a match.
    for (size_t i = m_knownTracks.count(); i-- > 0;) {
        if (m_knownTracks[i]->m_resID == resID) {
            out = *m_knownTracks[i];
            return true;
        }
    }
    return false;
}

bool SoundCloudWeb::getTrackProperties(const AssetResID& resID, AssetProperties& out) const
{
    // The loop below compares only the number, so the type has to be checked here.
    if (resID.restype != kSoundCloudTrack) {
        return false;
    }
    for (const StreamObject* record : m_knownTracks) {
        if (record->m_resID.resid != resID.resid) {
            continue;
        }
        out.m_title = record->m_title;
        out.setDurationMs(record->m_durationMs);
        out.m_artist = record->m_artist;
        out.m_album = record->m_album;
        // The track id travels as the guid; setKnownTrackIds reads it back from the same member.
        out.m_guid = record->m_id;
        out.m_resID = record->m_resID;
        out.setAvailable(record->m_streamable);
        // Uses the token as last stored; isLoggedIn is the method that refreshes it from the
        // delegate.
        out.setFilePath(getStreamURL(m_accessToken, record->m_id));
        // Without a directory map there is no place for a cache file, and that path is left
        // untouched.
        if (m_map) {
            out.setCacheFilePath(zo::vekit::replaceFileExtension(
                zo::vekit::joinPath(m_map->getSongDataPath(), record->m_id), String("wav")));
        }
        return true;
    }
    return false;
}

bool SoundCloudWeb::findResIDByTrackId(const String& trackId, AssetResID& out) const
{
    for (const StreamObject* record : m_knownTracks) {
        // A matching record that has no resource id yet is passed over, so a later one with the
        // same track id can still answer.
        if (record->m_id == trackId && !record->m_resID.isNull()) {
            out = record->m_resID;
            return true;
        }
    }
    return false;
}

bool SoundCloudWeb::getArtworkURL(const AssetResID& resID, String& out, bool large) const
{
    for (size_t i = m_knownTracks.count(); i-- > 0;) {
        const StreamObject* record = m_knownTracks[i];
        if (record->m_resID.resid == resID.resid) {
            // Falls back to the normal picture when no large one is known. True means the record
            // was found; the address itself may still be empty.
            out = large && !record->m_largeArtworkURL.isEmpty() ? record->m_largeArtworkURL : record->m_artworkURL;
            return true;
        }
    }
    return false;
}

// Changes the flags on the matching record nearest the end and queues no request. m_liked follows
// m_favorite so that fillLikedList agrees with the new state.
bool SoundCloudWeb::setTrackFavorite(const String& trackId, bool favorite)
{
    for (size_t i = m_knownTracks.count(); i-- > 0;) {
        StreamObject* record = m_knownTracks[i];
        if (record->m_id == trackId) {
            record->m_favorite = favorite;
            record->m_liked = favorite;
            return true;
        }
    }
    return false;
}

void SoundCloudWeb::removeListTracks(int listId)
{
    // Going backwards keeps removeAt from shifting entries that are still to be visited.
    for (size_t i = m_knownTracks.count(); i-- > 0;) {
        if (m_knownTracks[i]->m_listId == listId) {
            m_knownTracks.removeAt(i);
        }
    }
}

void SoundCloudWeb::clearRequestNumber(const AssetResID& resID)
{
    for (StreamObject* record : m_knownTracks) {
        if (record->m_resID.resid == resID.resid) {
            // Detaches the record from the request that brought it, so assignResourceIds no longer
            // counts it among that transfer's results.
            record->m_requestNumber = -1;
        }
    }
}

// Replaces the pairs of track id and resource id that assignResourceIds consults, which lets a
// track already in the library keep its id. Records that have an id are not changed.
void SoundCloudWeb::setKnownTrackIds(const SimplePtrArray<AssetProperties*>& assets)
{
    m_knownIds.clear();
    for (const AssetProperties* asset : assets) {
        zo::vekit::addOwned(m_knownIds, std::make_unique<StreamIDPair>(StreamIDPair { asset->m_guid, asset->m_resID }));
    }
}

void SoundCloudWeb::fillLikedList(AssetList& out) const
{
    // Duplicates are removed in a separate list, so rows the caller already had in out are not
    // touched.
    AssetList liked;
    for (const StreamObject* record : m_knownTracks) {
        if (record->m_liked) {
            AssetListRowData row;
            row.m_resID = record->m_resID;
            row.m_searchText = record->m_id;
            row.m_key = record->m_id;
            liked.addEntry(row);
        }
    }
    liked.removeDuplicates();
    for (int i = 0; i < static_cast<int>(liked.count()); ++i) {
        AssetListEntry* entry = nullptr;
        if (liked.getEntry(i, entry)) {
            AssetListRowData row;
            row.m_resID = entry->m_resID;
            row.m_searchText = entry->m_searchText;
            row.m_key = entry->m_key;
            out.addEntry(row);
        }
    }
}

// Last step of the sign-in, reached with a fetched picture, after a failed fetch, or straight from
// the profile answer when it names no picture. Each path has to end here, because this is where
// the import starts.
void SoundCloudWeb::onProfilePictureReceived(SoundCloudWebWorker& worker)
{
    const String destination = m_map ? m_map->getSoundCloudProfilePicPath() : String();
    // Copies the profile, or uses a blank one after releaseProfile, so the code below needs no
    // null test.
    const SoundCloudProfile profile = m_profile ? *m_profile : SoundCloudProfile();
    // The service's missing name can arrive as the text "null"; the user id then stands in for it.
    const String name = profile.m_name.isEmpty() || profile.m_name == "null" ? profile.m_id : profile.m_name;

    bool written = false;
    if (!destination.isEmpty() && !worker.m_picturePath.isEmpty()) {
        std::string bytes;
        if (readWholeFile(worker.m_picturePath, bytes)) {
            written = ProfilePicture::writeRound(bytes.data(), bytes.size(), destination, true);
        }
    }
    // Removes the old file, so a picture from an earlier sign-in does not remain when no new one
    // was written.
    if (!written && !destination.isEmpty()) {
        zo::vekit::removeFile(destination);
    }
    if (m_delegate != nullptr) {
        m_delegate->onSoundCloudUserInfo(name, written ? destination : String(), profile.m_id, profile.m_trackCount,
            profile.m_followersCount, profile.m_publicFavoritesCount);
    }
    // Cleared only now, since the profile handler still passes the flag to the delegate.
    m_loginPending = false;
    startImportOnce();
    executeNextRequest();
}

} // namespace zo::kesk
