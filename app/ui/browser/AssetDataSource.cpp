/*
 * Turns the asset manager's lists into browser rows. A table supplies its list id, the asset
 * manager answers a position in that list with a row number and a resource id, and the resource
 * type picks both the cell style and the routine that fills the record. rowInfo creates a record
 * holding just the style; fillRow then writes its contents through fillListRow. Positions index
 * the list, whereas row numbers, kept as rowId, are what getRowAsset and the child and
 * recommendation lists take. Nothing is cached here, so each call asks the asset manager again.
 */
#include "app/ui/browser/AssetDataSource.h"

#include <cmath>

#include "core/library/database/AssetDatabaseLocal.h"
#include "core/library/records/LibraryUuid.h"
#include "core/library_manager/AssetMgr.h"
#include "core/library_manager/CoverArtLoader.h"
#include "core/net/NetworkStatus.h"
#include "core/online/SoundCloudWeb.h"
#include "core/online/StreamObject.h"
#include "vekit/base/AppFeatureToggles.h"
#include "vekit/base/Device.h"
#include "vekit/base/FeatureToggle.h"
#include "vekit/base/MusicalHelpers.h"
#include "vekit/ui/UITable.h"

namespace zo::kesk {

using zo::vekit::String;

namespace {

// Pairs a resource type with the cell style of its rows. The table below holds one entry for each
// type from 1 to 23, so its order does not affect the result.
struct CellStyle {
    int32_t restype;
    const char* name;
};

// Searched in this order.
constexpr CellStyle kCellStyles[] = {
    { 1, "MediaTCTrack" },
    { 2, "MediaTCAlbum" },
    { 3, "MediaTCGroup" },
    { 4, "MediaTCPlaylist" },
    { 5, "MediaTCTrack" },
    { 6, "MediaTCFolder" },
    { 7, "MediaTCHistory" },
    { 8, "MediaTCGenre" },
    { 9, "MediaTCRecommend" },
    { 10, "MediaTCRecording" },
    { 11, "MediaTCTrack" },
    { 14, "MediaTCTrack" },
    { 12, "MediaTCPlaylist" },
    { 13, "MediaTCPlaylist" },
    { 23, "MediaTCHeader" },
    { 15, "MediaTCGroup" },
    { 17, "MediaTCGroup" },
    { 16, "MediaTCGroup" },
    { 18, "MediaTCGroup" },
    { 19, "MediaTCGroup" },
    { 20, "MediaTCGroup" },
    { 21, "MediaTCGroup" },
    { 22, "MediaTCRecommend" },
};

// Must stay equal to the style name given to types 9 and 22 above: fillTrackRow compares a row's
// cell type with this text to decide whether it gets match flags.
constexpr const char* kRecommendStyle = "MediaTCRecommend";

// Beyond 3 BPM from the master tempo a recommended track is a fair tempo
// match, beyond 5.5 BPM a poor one.
constexpr float kGoodTempoDistance = 3.0f;
// Both limits are tested with less-than, so a distance of exactly 3 is already fair and one of
// exactly 5.5 is poor.
constexpr float kFairTempoDistance = 5.5f;

// The index letter of a text: its first byte lower-cased; anything before
// "a" counts as "`" (the section before "a").
constexpr char kBeforeA = '`';

// List id 0 stands for "no list", which is also the answer for a null table.
int shownList(zo::vekit::UITable* table)
{
    return table != nullptr ? table->getListId() : 0;
}

// fillHeaderRow passes codes 11 to 15, so the default text serves 14 and 15.
const char* messageOfEmptyList(int32_t code)
{
    switch (code) {
    case 11:
        return "You don't have any SoundCloud tracks";
    case 12:
        return "You don't have any SoundCloud Playlists";
    case 13:
        return "You don't have any liked tracks";
    default:
        return "You don't have any tracks in your Stream";
    }
}

} // namespace

AssetDataSource::AssetDataSource(AssetMgr* assets, CoverArtLoader* coverArt)
    : m_assets(assets)
    , m_coverArt(coverArt)
{
}

String AssetDataSource::cellStyleOf(int32_t restype)
{
    for (const CellStyle& style : kCellStyles) {
        if (style.restype == restype) {
            return String(style.name);
        }
    }
    return String();
}

// Minutes are not carried into hours: 3725 seconds give 62 and a rest of 5, shown as "62:05". The
// extra "0" pads a rest of one digit.
String AssetDataSource::durationText(int32_t seconds)
{
    const int32_t rest = seconds % 60;
    return String::format("%d:%s%d", seconds / 60, rest <= 9 ? "0" : "", rest);
}

int AssetDataSource::numberOfRows(zo::vekit::UITable* table)
{
    const int listId = shownList(table);
    return listId == 0 ? 0 : static_cast<int>(m_assets->getListSize(listId));
}

// Sets the style alone, leaving the texts to fillRow. A row that cannot be found still gives a
// record, with an empty style, so the result is not null.
zo::vekit::UITableRowInfo* AssetDataSource::rowInfo(zo::vekit::UITable* table, int position)
{
    auto* info = new UIMediaTableRowInfo();
    const int listId = shownList(table);
    uint32_t type = 0;
    int32_t rowNumber = 0;
    AssetResID resID;
    if (m_assets->getListType(listId, type) && m_assets->getListEntry(listId, position, rowNumber, resID)) {
        info->setCellType(cellStyleOf(resID.restype));
    } else {
        info->setCellType(String());
    }
    return info;
}

void AssetDataSource::fillRow(zo::vekit::UITable* table, int position, zo::vekit::UITableRowInfo* info)
{
    if (info == nullptr) {
        return;
    }
    if (auto* media = dynamic_cast<UIMediaTableRowInfo*>(info)) {
        fillListRow(shownList(table), position, *media);
        return;
    }
    // A plain record takes what it can show.
    UIMediaTableRowInfo media;
    // The full record is filled on the stack and three of its fields are copied over; the flags,
    // cover art and other texts have no place in a plain record.
    fillListRow(shownList(table), position, media);
    info->setCellType(media.cellType);
    info->title = media.title;
    info->rowId = media.rowId;
}

// Sets the style, ids and shade first, because the routines called from the switch read assetId
// and cellType from the record. The key identifies an album or playlist to the database, and the
// detail is the row's text for rows that are not looked up as tracks.
void AssetDataSource::fillListRow(int32_t listId, int position, UIMediaTableRowInfo& info)
{
    uint32_t listType = 0;
    int32_t rowNumber = 0;
    AssetResID resID;
    String key;
    String detail;
    if (!m_assets->getListType(listId, listType)
        || !m_assets->getListEntry(listId, position, rowNumber, resID, &key, &detail)) {
        // Only the style is reset here; the other fields keep what the record held before.
        info.setCellType(String());
        return;
    }
    info.setCellType(cellStyleOf(resID.restype));
    info.rowId = rowNumber;
    info.assetId = resID;
    info.shade = position % 2 != 0 ? 1 : 0;

    switch (resID.restype) {
    case kResTypeLocal:
    case kResTypePlaylistEntry:
    case kResTypeRecommendedLocal:
    case kResTypeRecording:
    case kResTypeSoundCloudTrack:
    case kResTypeRecommendedSoundCloud:
        fillTrackRow(listId, rowNumber, detail, info);
        break;
    case kResTypeAlbumRow:
        info.title = detail;
        fillAlbumRow(key, info);
        break;
    case kResTypeArtistRow:
        info.title = detail;
        info.checkable = 0;
        break;
    case kResTypePlaylistRow:
    case kResTypeFolderRow:
        info.title = detail;
        fillPlaylistRow(key, info);
        break;
    case kResTypeHistoryRow:
        info.title = detail;
        info.rowState = m_assets->database()->isHistoryFolder(resID.resid) ? kRowIsFolder : 0;
        info.checkable = 0;
        break;
    // The title of these rows comes from the stored SoundCloud record instead of the detail text,
    // and stays as it was when no record is found.
    case kResTypeSoundCloudPlaylist:
    case kResTypeSoundCloudCategory:
    case kResTypeSoundCloudUser: {
        StreamObject record;
        if (m_assets->findSoundCloudTrack(resID, record)) {
            info.title = record.m_title;
        }
        info.readOnly = 1;
        info.rowState = kRowLocked;
        showCoverArt(info);
        break;
    }
    case kResTypeHeaderRow:
        info.title = detail;
        fillHeaderRow(listId, info);
        break;
    default:
        if (resID.restype >= 1 && resID.restype <= 23) {
            info.title = detail;
            info.rowState = 0;
        }
        break;
    }
}

// Resolves in two steps: a playlist entry is replaced by the asset it points to, then a
// recommended streamed track takes the plain streamed type, under which its properties are looked
// up. trackID may already be changed when the result is false.
bool AssetDataSource::rowTrack(
    int32_t listId, int32_t rowNumber, const AssetResID& resID, AssetResID& trackID, AssetProperties& out)
{
    trackID = resID;
    if (resID.restype == kResTypePlaylistEntry && !getRowAsset(listId, rowNumber, trackID)) {
        return false;
    }
    if (trackID.restype == kResTypeRecommendedSoundCloud) {
        trackID.restype = kResTypeSoundCloudTrack;
    }
    return m_assets->getAssetProperties(trackID, out);
}

void AssetDataSource::fillTrackRow(int32_t listId, int32_t rowNumber, const String& detail, UIMediaTableRowInfo& info)
{
    // A row with resource id -2 shows its detail text alone: no properties, cover art or flags are
    // looked up for it.
    if (info.assetId.resid == -2) {
        info.title = detail;
        return;
    }
    AssetResID trackID;
    AssetProperties track(false);
    if (rowTrack(listId, rowNumber, info.assetId, trackID, track)) {
        info.title = track.m_title;
        info.artistText = track.m_artist;
        info.albumText = track.m_album;
        info.bpm = track.getBPM();
        info.unavailable = track.isAvailable() ? 0 : 1;
        // Tests the resolved type, so a playlist entry that points to a streamed track is also
        // marked unavailable while offline. The lock further down tests the row's own type, so
        // that same entry is not locked by it.
        if (trackID.restype == kResTypeSoundCloudTrack && !NetworkStatus::isReachable()) {
            info.unavailable = 1;
        }
        info.durationText = durationText(track.getDurationSeconds());
        info.musicalKey = track.getKey();
    }
    showCoverArt(info);
    if (info.assetId.restype == kResTypeRecording) {
        info.checkable = 0;
    }
    if (info.assetId.restype == kResTypeSoundCloudTrack || info.assetId.restype == kResTypeRecommendedSoundCloud) {
        info.rowState = kRowLocked;
    }
    // Comes after the lock because setMatchFlags assigns rowState as a whole: a row in this style
    // carries match flags in place of the lock bit.
    if (info.cellType == kRecommendStyle) {
        setMatchFlags(listId, track, info);
    }
}

// Combines one tempo flag with one key flag. With a master tempo of 128, a track at 125 BPM is 3
// away, which is fair (0x2000); one step on the key wheel is fair too (0x200), so rowState becomes
// 0x2200.
void AssetDataSource::setMatchFlags(int32_t listId, const AssetProperties& track, UIMediaTableRowInfo& info)
{
    // A recommendation list's type is its seed's index in the local database.
    uint32_t seedIndex = 0;
    m_assets->getListType(listId, seedIndex);
    AssetProperties seed(false);
    m_assets->getAssetProperties(AssetResID(static_cast<int32_t>(seedIndex), kResTypeLocal), seed);
    const int distance = keyWheelDistance(seed.getKey(), track.getKey());
    const float tempoDistance = std::fabs(m_assets->history().m_mixer.masterTempo - track.getBPM());

    uint32_t flags = 0;
    if (tempoDistance < kGoodTempoDistance) {
        flags = kTempoMatchGood;
    } else if (tempoDistance < kFairTempoDistance) {
        flags = kTempoMatchFair;
    } else {
        flags = kTempoMatchPoor;
    }
    if (distance <= 0) {
        flags |= kKeyMatchGood;
    } else if (distance > 1) {
        flags |= kKeyMatchPoor;
    } else {
        flags |= kKeyMatchFair;
    }
    info.rowState = flags;
}

void AssetDataSource::fillAlbumRow(const String& key, UIMediaTableRowInfo& info)
{
    // Tracks without an album id (documents folder, music folder files) all
    // share id 0; the row's own track, one of its album, stands for it then.
    const uint64_t albumID = idFromText(key.c_str());
    // An index of zero or less means there is no track to read, and the artist text is then left
    // alone.
    const int32_t index
        = albumID != 0 ? m_assets->database()->findIndexByAlbumPersistentID(albumID) : info.assetId.resid;
    AssetProperties first(false);
    if (index > 0 && m_assets->getAssetProperties(AssetResID(index, kResTypeLocal), first)) {
        const String albumArtist = first.getAlbumArtist();
        // Tracks without an album artist fall back to the artist of the track that was read.
        info.artistText = albumArtist.isEmpty() ? first.m_artist : albumArtist;
    }
    showCoverArt(info);
}

void AssetDataSource::fillPlaylistRow(const String& key, UIMediaTableRowInfo& info)
{
    const AssetDatabaseLocal& database = *m_assets->database();
    const int32_t runningID = info.assetId.resid;
    const bool folderRow = info.assetId.restype == kResTypeFolderRow;
    // Folder rows and playlist rows are judged by different rules: a folder by its place relative
    // to the collected playlists, a playlist by its key.
    const bool editable
        = folderRow ? m_assets->isOutsideCollectedPlaylists(runningID) : database.isPlaylistEditable(key);
    info.rowState = editable ? 0 : kRowLocked;
    info.readOnly = editable ? 0 : 1;
    // Added after the assignment above so that both bits survive: a folder that is not editable
    // ends up with 0x4 and 0x10000, together 0x10004.
    if (database.isPlaylistFolder(runningID)) {
        info.rowState |= kRowIsFolder;
    }
    if (folderRow) {
        info.indentLevel = database.getPlaylistDepth(runningID);
    }
    info.checkable = m_assets->rootHasFolders() ? 1 : 0;
}

// A header row shows its text in either title or genreText. Each branch that writes one of them
// clears the other, so a record that is filled again does not show both.
void AssetDataSource::fillHeaderRow(int32_t listId, UIMediaTableRowInfo& info)
{
    const int32_t code = info.assetId.resid;
    info.headerKind = code;
    info.rowState = kRowLocked;
    if (code == kHeaderSectionTitle) {
        // The text has to be copied before the title is cleared, since fillListRow delivered it in
        // title.
        info.genreText = info.title;
        info.title.clear();
    } else if (code == kHeaderLoading) {
        info.shade = 0;
        if (soundCloudHealthy()) {
            uint32_t type = 0;
            m_assets->getListType(listId, type);
            info.title.clear();
            info.genreText = String("Loading...");
            info.retryOffered = 0;
            // Lists 22 to 28 are pages of SoundCloud results: the row asks for the next.
            info.needsContent = type >= 22 && type <= 28;
        } else {
            info.genreText.clear();
            info.needsContent = false;
            // Retrying is offered only while the network is reachable; offline, the row asks for a
            // connection instead.
            if (NetworkStatus::isReachable()) {
                info.title = String("Cannot reach SoundCloud right now");
                info.retryOffered = 1;
            } else {
                info.title = String("You need to connect to the Internet to search SoundCloud");
                info.retryOffered = 0;
            }
        }
    } else if (code >= 11 && code <= 15) {
        info.shade = 0;
        info.title.clear();
        info.genreText = String(messageOfEmptyList(code));
    }
}

// Takes the picture if the loader has it and otherwise requests it. The request is not noted in
// coverArtRequested, so loadRowCoverArt can still ask once for the same record.
void AssetDataSource::showCoverArt(UIMediaTableRowInfo& info)
{
    if (m_coverArt != nullptr && !m_coverArt->getCoverArt(info.assetId, info.coverArt)) {
        m_coverArt->requestCoverArt(info.assetId, false);
    }
}

bool AssetDataSource::soundCloudHealthy() const
{
    if (!zo::vekit::FeatureToggle(kFeatureSoundcloud) || !NetworkStatus::isReachable()) {
        return false;
    }
    const SoundCloudWeb* client = m_assets->soundCloudClient();
    // Without a client there is no failed transfer to report, so the service counts as healthy.
    return client == nullptr || client->lastTransferSucceeded();
}

// Narrower than the range 22 to 28 used in fillHeaderRow: types 23 and 27 are left out, so
// discardList does not cancel downloads for them.
bool AssetDataSource::isSoundCloudList(uint32_t type)
{
    switch (type) {
    case 22:
    case 24:
    case 25:
    case 26:
    case 28:
        return true;
    default:
        return false;
    }
}

// Walks the rows and the letters together, which relies on the rows being in ascending order of
// the text compared. A row beyond the current letter adds its position and advances the letter
// without leaving the row. For "Apple" and "Cat" the output is 0, then 0 for "a", 1 for "b" and
// "c", and 2 for the 23 letters from "d" to "z". The positions are appended, so the caller passes
// an empty vector to get just these 27.
void AssetDataSource::getIndexRows(zo::vekit::UITable* table, std::vector<int>* out)
{
    if (out == nullptr) {
        return;
    }
    const int32_t listId = shownList(table);
    const bool nonTrackList = m_assets->isNonTrackList(listId);
    out->push_back(0);
    int position = 0;
    char letter = kBeforeA;
    while (letter < 'z') {
        int32_t rowNumber = 0;
        AssetResID resID;
        String detail;
        // Past the last row, each remaining letter gets the end position, which also makes an
        // empty list give 27 zeros.
        if (!m_assets->getListEntry(listId, position, rowNumber, resID, nullptr, &detail)) {
            out->push_back(position);
            ++letter;
            continue;
        }
        String text;
        if (nonTrackList) {
            text = detail;
        } else {
            AssetResID trackID;
            AssetProperties track(false);
            if (rowTrack(listId, rowNumber, resID, trackID, track)) {
                text = track.m_title;
            }
        }
        if (text.isEmpty()) {
            ++position;
            continue;
        }
        char rowLetter = text.c_str()[0];
        if (rowLetter >= 'A' && rowLetter <= 'Z') {
            rowLetter = static_cast<char>(rowLetter - 'A' + 'a');
        }
        // Compared as unsigned bytes because char may be signed: the first byte of a non-ASCII
        // UTF-8 character would otherwise be negative and count as lying before "a".
        if (static_cast<unsigned char>(rowLetter) < static_cast<unsigned char>(kBeforeA)) {
            rowLetter = kBeforeA;
        }
        // Bytes above "z" belong to no letter, so such rows are passed over without adding a
        // position.
        if (static_cast<unsigned char>(rowLetter) > static_cast<unsigned char>('z')) {
            ++position;
        } else if (letter < rowLetter) {
            out->push_back(position);
            ++letter;
        } else {
            ++position;
        }
    }
}

int AssetDataSource::createList(int type)
{
    return m_assets->createList(static_cast<uint32_t>(type));
}

int AssetDataSource::createChildList(int listId, int rowNumber)
{
    return m_assets->createSubList(listId, rowNumber);
}

int AssetDataSource::createSearchList(int type, String text)
{
    return m_assets->createSearchList(static_cast<uint32_t>(type), text);
}

void AssetDataSource::releaseList(int listId)
{
    uint32_t type = 0;
    if (m_assets->getListType(listId, type) && type == AssetMgr::kListSearch) {
        m_assets->releaseList(listId);
    }
}

void AssetDataSource::sortList(int listId, int mode, bool reverse)
{
    m_assets->sortList(listId, static_cast<uint32_t>(mode), reverse);
}

// The row is resolved first, so a playlist entry seeds the list with the track it points to.
int AssetDataSource::createRecommendListForRow(int listId, int rowNumber)
{
    AssetResID track;
    if (!getRowAsset(listId, rowNumber, track)) {
        return 0;
    }
    return m_assets->createRecommendList(track);
}

// A false result means no height is supplied, whatever was written to *height. Section titles get
// 20 points and codes 10 to 15 start from 90. If the last transfer succeeded, a header at position
// 0 grows to 200 on a phone or 420 on a tablet.
bool AssetDataSource::getRowHeight(zo::vekit::UITable* table, int position, float* height)
{
    const int32_t listId = shownList(table);
    uint32_t type = 0;
    int32_t rowNumber = 0;
    AssetResID resID;
    if (height == nullptr || !m_assets->getListType(listId, type)
        || !m_assets->getListEntry(listId, position, rowNumber, resID) || resID.restype != kResTypeHeaderRow) {
        return false;
    }
    const int32_t code = resID.resid;
    if (code == kHeaderSectionTitle) {
        *height = kSectionTitleHeight;
        return true;
    }
    if (code < kHeaderLoading || code > 15) {
        return false;
    }
    *height = kMessageRowHeight;
    if (!zo::vekit::FeatureToggle(kFeatureSoundcloud) || !NetworkStatus::isReachable()) {
        return true;
    }
    const SoundCloudWeb* client = m_assets->soundCloudClient();
    const bool succeeded = client == nullptr || client->lastTransferSucceeded();
    // Further down the list, the message height applies only after a failed transfer; otherwise
    // the call returns false although 90 has already been stored.
    if (position != 0) {
        return !succeeded;
    }
    if (succeeded) {
        *height = zo::vekit::Device::instance().isPad() ? kLoadingRowHeightTablet : kLoadingRowHeightPhone;
    }
    return true;
}

int32_t AssetDataSource::createRecommendList(const AssetResID& resID)
{
    return m_assets->createRecommendList(resID);
}

bool AssetDataSource::findRowsOfAsset(int32_t listId, const AssetResID& resID, std::vector<int32_t>& rowNumbers)
{
    return m_assets->findRowsOfAsset(listId, resID, rowNumbers);
}

bool AssetDataSource::getRowAsset(int32_t listId, int32_t rowNumber, AssetResID& out)
{
    return m_assets->resolveListRow(listId, rowNumber, out);
}

void AssetDataSource::loadRowCoverArt(zo::vekit::UITable* table, int position, UIMediaTableRowInfo& info)
{
    int32_t rowNumber = 0;
    AssetResID resID;
    if (m_coverArt == nullptr || !m_assets->getListEntry(shownList(table), position, rowNumber, resID)) {
        return;
    }
    // The loader is tried on each call, so a picture that has arrived since is picked up, while
    // the flag limits the requests to one per record.
    if (!m_coverArt->getCoverArt(resID, info.coverArt) && info.coverArtRequested == 0) {
        info.coverArtRequested = 1;
        m_coverArt->requestCoverArt(resID, false);
    }
}

int32_t AssetDataSource::createListByText(const String& text, uint32_t type)
{
    return m_assets->createListByText(text, type);
}

// The type is read before the release, while the list id still refers to the list. Unlike
// releaseList, this drops lists of other types than search as well.
void AssetDataSource::discardList(int32_t listId)
{
    uint32_t type = 0;
    if (m_coverArt != nullptr && m_assets->getListType(listId, type) && isSoundCloudList(type)) {
        m_coverArt->cancelPendingDownloads();
    }
    m_assets->releaseList(listId);
}

int32_t AssetDataSource::getSortMode(int32_t listId)
{
    return m_assets->getSortMode(listId);
}

bool AssetDataSource::getListType(int32_t listId, uint32_t& type)
{
    return m_assets->getListType(listId, type);
}

bool AssetDataSource::rowPlaylistHasSoundCloudTracks(int32_t listId, int32_t rowNumber)
{
    return m_assets->playlistHasSoundCloudTracks(listId, rowNumber);
}

} // namespace zo::kesk
