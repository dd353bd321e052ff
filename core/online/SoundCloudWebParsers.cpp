// The SoundCloud answers, parsed on the worker's thread into its records,
// tokens, profile and picture file.
#include <cstdio>
#include <memory>

#include "core/online/JsonHandle.h"
#include "core/online/SoundCloudWebWorker.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/LoggableText.h"
#include "vekit/base/Logger.h"

using zo::vekit::String;

namespace zo::kesk {

namespace {

// Tracks longer than this (20 minutes) are left out of explore and stream pages.
constexpr uint32_t kMaxListedDurationMs = 1200000;

// Iterates the children of node; safe on a node without children.
template <typename Visit> void forEachChild(JsonNode* node, Visit visit)
{
    if (node == nullptr) {
        return;
    }
    // The null test comes before the comparison with jsonEnd, so a node without children ends the
    // loop before any visit.
    for (JsonNode** it = jsonBegin(node); it != nullptr && it != jsonEnd(node); ++it) {
        visit(*it);
    }
}

// An answer counts as failed when it has no children at all, which covers a null root and an empty
// array, or when a direct member is named "error", whatever its value. An "error" nested deeper is
// not noticed.
bool hasError(JsonNode* root)
{
    if (!jsonHasChildren(root)) {
        return true;
    }
    bool error = false;
    forEachChild(root, [&](JsonNode* member) { error = error || jsonNameIs(member, "error"); });
    return error;
}

// Swaps the size word in an artwork address: "a-large.jpg" becomes "a-t300x300.jpg". An address
// without "large" comes back unchanged.
String largeArtwork(const String& url)
{
    return url.replace(String("large"), String("t300x300"));
}

// A received id goes into request paths and file names: only decimal digits are taken.
String acceptedId(const String& text)
{
    return isDecimalId(text) ? text : String();
}

// The text may come from the answer: no control character of it reaches the log.
void logf(const char* format, const char* text)
{
    zo::logger::Logger::instance().logf(format, zo::vekit::loggableText(text).c_str());
}

} // namespace

// Stamps a record with the request number and list id of this worker's request, so that records
// made by one answer share both. The caller owns the result until it releases it into m_records.
std::unique_ptr<StreamObject> SoundCloudWebWorker::newRecord(int32_t restype) const
{
    auto record = std::make_unique<StreamObject>();
    record->m_requestNumber = getRequestNumber();
    record->m_listId = getListId();
    record->m_resID.restype = restype;
    return record;
}

// Picks the parser by request kind. Search kinds 14 to 16 need no case, because buildRequest
// queues them as kind 13. A kind without a case, such as the favorite changes 22 and 23, leaves
// m_records, m_profile and the tokens untouched.
void SoundCloudWebWorker::parseResponse(const char* body, size_t length)
{
    const int32_t kind = getKind();
    // Token answers are parsed inside parseToken, which logs an unreadable body itself.
    if (kind == 3 || kind == 5) {
        parseToken(body, length);
        return;
    }
    // The picture is raw image data, so it must branch off before the JSON parser sees the bytes.
    if (kind == 19) {
        saveProfilePicture(body, length);
        return;
    }
    // The handle keeps the tree until the function returns; the parsers copy what they need into
    // records, the profile or other members before then.
    JsonHandle root(jsonParseBytes(body, length));
    switch (kind) {
    case 6:
        if (!hasError(root.get())) {
            parseProfile(root.get());
        }
        break;
    case 7:
        if (!hasError(root.get())) {
            parsePlaylists(root.get());
        }
        break;
    // The error test and the clearing of m_records both happen inside parsePlaylistResponse.
    case 8:
        parsePlaylistResponse(root.get());
        break;
    case 9:
        m_records.clear();
        if (!hasError(root.get())) {
            // A single track is the root object itself, so it is parsed without the array step and
            // without a parent or next page.
            std::unique_ptr<StreamObject> record = newRecord(kSoundCloudTrack);
            parseTrack(root.get(), *record);
            m_records.add(record.release());
        }
        break;
    case 10:
    case 11:
        m_records.clear();
        if (!hasError(root.get())) {
            // Tracks asked for by id have no parent and no next page, and long ones are kept: the
            // length limit is for explore and stream pages.
            parseTrackArray(root.get(), String(), 0, String(), false);
        }
        break;
    case 12:
        m_records.clear();
        if (!hasError(root.get())) {
            std::unique_ptr<StreamObject> record = newRecord(kSoundCloudUser);
            parseUser(root.get(), *record);
            m_records.add(record.release());
        }
        break;
    case 13:
        parseSearch(root.get());
        break;
    // Kinds 26 and 27 are the import versions of 17 and 18: the same paths with another page size,
    // so one parser serves the four.
    case 17:
    case 18:
    case 26:
    case 27:
        m_records.clear();
        if (!hasError(root.get())) {
            parseTrackCollection(root.get());
        }
        break;
    case 20:
        parseExploreCategories(root.get());
        break;
    case 21:
        // Earlier category records were merged already; a new page starts afresh.
        m_records.clear();
        parseExploreCategory(root.get());
        break;
    case 24:
    case 25:
        m_records.clear();
        if (!hasError(root.get())) {
            parseActivityCollection(root.get());
        }
        break;
    case 28:
        if (!hasError(root.get())) {
            parsePlaylistCollection(root.get());
        }
        break;
    default:
        break;
    }
}

// Takes the tokens and the lifetime from the top level of the answer. A field that is absent
// leaves its member as it was, so an answer with only "access_token" does not wipe m_refreshToken.
void SoundCloudWebWorker::parseToken(const char* body, size_t length)
{
    JsonHandle root(jsonParseBytes(body, length));
    if (!root) {
        logf("%s\n", " *** RequestAccessTokenComplete Parse Failed!");
        return;
    }
    if (jsonBegin(root.get()) == nullptr) {
        return;
    }
    forEachChild(root.get(), [&](JsonNode* member) {
        // This flag also selects the target below: true stores into m_accessToken, false into
        // m_refreshToken.
        const bool access = jsonNameIs(member, "access_token");
        if (access || jsonNameIs(member, "refresh_token")) {
            // The value is a credential: its name goes to the log, never its text.
            zo::logger::Logger::instance().logf("Field Name = %s, Value = %s\n", jsonName(member).c_str(), "********");
            (access ? m_accessToken : m_refreshToken) = jsonText(member);
        } else if (jsonNameIs(member, "expires_in")) {
            m_expiresIn = static_cast<int32_t>(jsonGetInt(member));
        }
    });
}

void SoundCloudWebWorker::parseProfile(JsonNode* root)
{
    if (root == nullptr) {
        logf("%s\n", " *** ParseProfile Parse Failed!");
        return;
    }
    if (jsonBegin(root) == nullptr) {
        return;
    }
    // Only the named fields are written; a field the answer lacks keeps its earlier value in
    // m_profile.
    forEachChild(root, [&](JsonNode* member) {
        const String name = jsonName(member);
        if (name == "id") {
            m_profile.m_id = acceptedId(jsonText(member));
        } else if (name == "full_name" || name == "username") {
            // Both names feed m_name and the last non-empty one wins. With username "dj" followed
            // by an empty full_name, "dj" stays.
            const String value = jsonText(member);
            if (!value.isEmpty()) {
                m_profile.m_name = value;
            }
        } else if (name == "plan") {
            m_profile.m_plan = jsonText(member);
        } else if (name == "country") {
            m_profile.m_country = jsonText(member);
        } else if (name == "avatar_url") {
            m_profile.m_avatarURL = jsonText(member);
        } else if (name == "followers_count") {
            m_profile.m_followersCount = static_cast<int32_t>(jsonGetInt(member));
        } else if (name == "track_count") {
            m_profile.m_trackCount = static_cast<int32_t>(jsonGetInt(member));
        } else if (name == "followings_count") {
            m_profile.m_followingsCount = static_cast<int32_t>(jsonGetInt(member));
        } else if (name == "public_favorites_count") {
            m_profile.m_publicFavoritesCount = static_cast<int32_t>(jsonGetInt(member));
        }
    });
}

// Makes one record per playlist and passes false for withTracks, so the tracks inside are skipped.
// Kinds 8 and 28 do the opposite: they list the tracks and not the playlists.
void SoundCloudWebWorker::parsePlaylists(JsonNode* root)
{
    m_records.clear();
    forEachChild(root, [&](JsonNode* element) {
        std::unique_ptr<StreamObject> record = newRecord(kSoundCloudPlaylist);
        JsonHandle object(jsonAsObject(element));
        parsePlaylist(object.get(), *record, false, String());
        m_records.add(record.release());
    });
}

// Lists the tracks of one playlist. The playlist object is a local that only supplies parent id
// and type to the track records and is gone on return.
void SoundCloudWebWorker::parsePlaylistResponse(JsonNode* root)
{
    m_records.clear();
    if (hasError(root)) {
        return;
    }
    StreamObject playlist;
    // Set by hand because newRecord is not used here; parsePlaylist passes this type on as the
    // parent type of each track.
    playlist.m_resID.restype = kSoundCloudPlaylist;
    parsePlaylist(root, playlist, true, String());
}

// Flattens a page of playlists into one run of track records. A track still shows its playlist
// through m_parentId, and the page's next address is copied into each of them.
void SoundCloudWebWorker::parsePlaylistCollection(JsonNode* root)
{
    m_records.clear();
    String nextPage;
    // extractCollection walks the whole root first, so nextPage is filled in before the first
    // element is parsed, even if "next_href" follows "collection".
    JsonHandle collection(extractCollection(root, nextPage));
    forEachChild(collection.get(), [&](JsonNode* element) {
        StreamObject playlist;
        playlist.m_resID.restype = kSoundCloudPlaylist;
        JsonHandle object(jsonAsObject(element));
        parsePlaylist(object.get(), playlist, true, nextPage);
    });
}

// Fills record with the playlist's own fields. With withTracks set it also appends a track record
// to m_records for each element of "tracks", carrying the playlist's id and type as parent.
void SoundCloudWebWorker::parsePlaylist(JsonNode* object, StreamObject& record, bool withTracks, const String& nextPage)
{
    if (object == nullptr) {
        logf("%s\n", " *** ParsePlaylist Parse Failed!");
        return;
    }
    forEachChild(object, [&](JsonNode* member) {
        const String name = jsonName(member);
        if (name == "id") {
            record.m_id = acceptedId(jsonText(member));
        } else if (name == "title") {
            record.m_title = jsonText(member);
        } else if (name == "tracks" && withTracks) {
            JsonHandle tracks(jsonAsArray(member));
            parseTrackArray(tracks.get(), record.m_id, record.m_resID.restype, nextPage, false);
        } else if (name == "artwork_url") {
            const String value = jsonText(member);
            // The text "null" stands for no artwork here and must not be stored as an address. The
            // owner id below is treated the same way.
            if (value != "null") {
                record.m_artworkURL = value;
            }
        } else if (name == "user_id") {
            const String value = jsonText(member);
            if (value != "null") {
                record.m_ownerId = value;
            }
        }
    });
}

// Appends one track record per element. It does not clear m_records, so that
// parsePlaylistCollection can call it for one playlist after another; clearing is up to the
// caller.
void SoundCloudWebWorker::parseTrackArray(
    JsonNode* array, const String& parentId, int32_t parentType, const String& nextPage, bool dropLong)
{
    forEachChild(array, [&](JsonNode* element) {
        std::unique_ptr<StreamObject> record = newRecord(kSoundCloudTrack);
        // The parent and page fields are set before parsing, and parseTrack does not touch them.
        record->m_parentId = parentId;
        record->m_parentType = parentType;
        record->m_nextPageURL = nextPage;
        JsonHandle object(jsonAsObject(element));
        parseTrack(object.get(), *record);
        // The limit itself still passes: with dropLong set, 1200000 ms is kept and 1200001 ms is
        // dropped. A dropped record is freed by its unique_ptr, as release is not reached.
        if (!dropLong || record->m_durationMs <= kMaxListedDurationMs) {
            m_records.add(record.release());
        }
    });
}

// Fills record from a track object. Members may come in any order, so what depends on two of them
// is settled after the loop or by the artwork test in parseUser.
void SoundCloudWebWorker::parseTrack(JsonNode* object, StreamObject& record)
{
    if (object == nullptr) {
        logf("%s\n", " *** ParseTrack Parse Failed!");
        return;
    }
    bool unusableId = false;
    forEachChild(object, [&](JsonNode* member) {
        const String name = jsonName(member);
        if (name == "id") {
            record.m_id = acceptedId(jsonText(member));
            unusableId = record.m_id.isEmpty();
        } else if (name == "title") {
            record.m_title = jsonText(member);
        } else if (name == "duration") {
            const int64_t duration = jsonGetInt(member);
            // Clamps into 0 to INT32_MAX before narrowing: -5 becomes 0 and 3000000000 becomes
            // 2147483647. A plain cast would wrap such values, and a wrapped one could slip under
            // the length limit.
            record.m_durationMs = duration < 0 ? 0 : duration > INT32_MAX ? INT32_MAX : static_cast<uint32_t>(duration);
        } else if (name == "user") {
            JsonHandle user(jsonAsObject(member));
            // The same record is passed on, so the user's name lands in the track's m_artist.
            parseUser(user.get(), record);
        } else if (name == "user_favorite") {
            record.m_favorite = jsonGetBool(member);
        } else if (name == "streamable") {
            record.m_streamable = jsonGetBool(member);
        } else if (name == "artwork_url") {
            const String value = jsonText(member);
            if (value != "null") {
                record.m_artworkURL = value;
                record.m_largeArtworkURL = largeArtwork(value);
            }
        }
    });
    // Done after the loop because "streamable" may follow "id" and would switch the flag on again.
    // A track whose id was refused cannot be addressed for streaming.
    if (unusableId) {
        record.m_streamable = false;
    }
}

// Serves two callers: for a user record it fills title, id and picture, for a track record the
// artist and, if needed, the picture. The track's own id is never overwritten by the user's.
void SoundCloudWebWorker::parseUser(JsonNode* object, StreamObject& record)
{
    if (object == nullptr) {
        logf("%s\n", " *** ParseArtist Failed!");
        return;
    }
    if (!jsonHasChildren(object)) {
        logf("%s\n", " *** ParseArtist dataIterator Failed!");
        return;
    }
    const bool track = record.isTrack();
    forEachChild(object, [&](JsonNode* member) {
        const String name = jsonName(member);
        if (name == "username") {
            (track ? record.m_artist : record.m_title) = jsonText(member);
        } else if (name == "id" && !track) {
            // Without the track test, a track would end up with the id of its uploader.
            record.m_id = acceptedId(jsonText(member));
        } else if (name == "avatar_url" && !(track && !record.m_artworkURL.isEmpty())) {
            record.m_artworkURL = jsonText(member);
            record.m_largeArtworkURL = largeArtwork(record.m_artworkURL);
        }
    });
}

void SoundCloudWebWorker::parseSearch(JsonNode* root)
{
    m_records.clear();
    // An empty result list has no children and so takes the log branch too; m_records is empty by
    // then.
    if (jsonHasChildren(root)) {
        parseTrackArray(root, String(), 0, String(), false);
    } else {
        logf("%s\n", " *** ParseSearch Failed");
    }
}

// Splits a paged answer into its "collection" array and the address of the next page. The caller
// owns the returned array and wraps it in a JsonHandle. The result is null when there is no such
// member, and nextPage then keeps what it held unless "next_href" is present.
JsonNode* SoundCloudWebWorker::extractCollection(JsonNode* root, String& nextPage)
{
    if (root == nullptr) {
        logf("%s\n", " *** ExtractItemsArray Failed!");
        return nullptr;
    }
    JsonNode* result = nullptr;
    forEachChild(root, [&](JsonNode* member) {
        if (jsonNameIs(member, "collection")) {
            // If "collection" appears twice, the earlier array is freed and the last one counts.
            jsonDelete(result);
            result = jsonAsArray(member);
        } else if (jsonNameIs(member, "next_href")) {
            nextPage = jsonText(member);
        }
    });
    return result;
}

void SoundCloudWebWorker::parseTrackCollection(JsonNode* root)
{
    String nextPage;
    JsonHandle collection(extractCollection(root, nextPage));
    if (jsonHasChildren(collection.get())) {
        parseTrackArray(collection.get(), String(), 0, nextPage, false);
    }
}

void SoundCloudWebWorker::parseActivityCollection(JsonNode* root)
{
    String nextPage;
    JsonHandle collection(extractCollection(root, nextPage));
    forEachChild(collection.get(), [&](JsonNode* element) {
        JsonHandle object(jsonAsObject(element));
        parseActivity(object.get(), nextPage);
    });
}

// Adds the track of one stream entry. "origin" is read only when a "type" of "track" came before
// it in the object; other entries add nothing.
void SoundCloudWebWorker::parseActivity(JsonNode* object, const String& nextPage)
{
    bool armed = false;
    forEachChild(object, [&](JsonNode* member) {
        if (jsonNameIs(member, "type")) {
            armed = jsonText(member) == "track";
        } else if (jsonNameIs(member, "origin") && armed) {
            std::unique_ptr<StreamObject> record = newRecord(kSoundCloudTrack);
            record->m_nextPageURL = nextPage;
            JsonHandle origin(jsonAsObject(member));
            parseTrack(origin.get(), *record);
            // Stream pages leave out long tracks, the same test parseTrackArray makes with
            // dropLong.
            if (record->m_durationMs <= kMaxListedDurationMs) {
                m_records.add(record.release());
            }
            // Disarmed after use: a further "origin" needs its own "type" before it.
            armed = false;
        }
    });
}

// Only the "music" group is listed; other groups in the answer are passed over.
void SoundCloudWebWorker::parseExploreCategories(JsonNode* root)
{
    m_records.clear();
    forEachChild(root, [&](JsonNode* member) {
        if (jsonNameIs(member, "music")) {
            JsonHandle names(jsonAsArray(member));
            parseCategoryNames(names.get());
        }
    });
}

void SoundCloudWebWorker::parseCategoryNames(JsonNode* array)
{
    forEachChild(array, [&](JsonNode* element) {
        // Names arrive escaped, with plus signs for spaces: "Drum+%26+Bass" becomes "Drum & Bass".
        // buildRequest turns the spaces back into plus signs for kind 21.
        const String title = m_net->unescape(jsonText(element)).replace(String("+"), String(" "));
        std::unique_ptr<StreamObject> record = newRecord(kSoundCloudExploreCategory);
        record->m_title = title;
        m_records.add(record.release());
    });
}

void SoundCloudWebWorker::parseExploreCategory(JsonNode* root)
{
    if (root == nullptr) {
        logf("%s\n", " *** ParseExploreCategory Parse Failed!");
        return;
    }
    JsonHandle tracks;
    String nextPage;
    // Tracks and next address are gathered first and parsed after the loop, because "next_href"
    // may follow "tracks" and each record needs it.
    forEachChild(root, [&](JsonNode* member) {
        if (jsonNameIs(member, "tracks")) {
            tracks.reset(jsonAsArray(member));
        } else if (jsonNameIs(member, "next_href")) {
            nextPage = jsonText(member);
        }
    });
    // The tracks carry the category type as parent but an empty parent id, as categories are known
    // by title only. The last argument drops long tracks.
    parseTrackArray(tracks.get(), String(), kSoundCloudExploreCategory, nextPage, true);
}

// Writes the picture into the temporary folder under one fixed name, so a new picture takes the
// place of the previous one. Without m_map there is no folder, and m_picturePath stays as it was.
void SoundCloudWebWorker::saveProfilePicture(const char* bytes, size_t length)
{
    if (!m_map) {
        return;
    }
    const String path = zo::vekit::joinPath(m_map->getTempPath(), String("spprofile.jpg"));
    zo::vekit::removeFile(path);
    zo::vekit::writeFile(path, bytes, static_cast<long>(length));
    m_picturePath = path;
}

} // namespace zo::kesk
