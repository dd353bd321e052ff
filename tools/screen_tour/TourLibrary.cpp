/*
 * Generates the browser's lists from row numbers, so only each list's type and row count are
 * stored. Making a list returns an id; a table carries that id back, and the row methods look it
 * up for the type, which picks the cell style and resource type. Rows count from 0 while drawing
 * but are known outside by row ids from 100, and getRowAsset turns such an id into the asset
 * fillRow gave the row. trackInfo relies on getRowAsset and the same row formulas, so a focused
 * track reads as its row does.
 */
#include "tools/screen_tour/TourLibrary.h"

#include <string>

#include "tools/screen_tour/MediaRowStyle.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/UITable.h"

namespace screen_tour {

namespace {

const char* const kTitles[] = { "A Very Long Title That Will Not Fit Into Its Row At All (Extended Club Mix)",
    "Night Drive", "Über den Wolken und noch viel weiter hinaus", "Move Your Body All Night Long Tonight" };
const char* const kArtists[]
    = { "The Quiet Orchestra Of Distant Places And Faraway Lands", "Ivy", "Marlowe & The Kettle Drummers" };
const char* const kRecordings[] = { "Saturday night at the harbour warehouse, the long closing set (take two)",
    "Warm-up for the wedding party in the old town hall" };

// A track row's texts and figures.
struct TrackRow {
    std::string title;
    std::string artist;
    std::string album;
    int seconds;
    float bpm;
    int key;
};

// Derives all from the row, so fillRow and trackInfo agree without shared data. Row 1 gives "Night
// Drive" by Ivy, Volume 2, 60 * 11 + 7 = 667 seconds, 119.5 bpm and key 1.
TrackRow trackRow(int row)
{
    if (row == 0) {
        // The walk's deck B track, as the application's library holds it
        // (key 9 is 4d).
        return { "Über den Wolken und noch viel weiter hinaus bis ans Ende der Nacht",
            "Marlowe & The Kettle Drummers featuring Ivy", "The Collected Recordings Of A Lifetime, Volume Two", 150,
            98.5f, 9 };
    }
    return { kTitles[row % 4], kArtists[row % 3],
        "The Collected Recordings Of A Lifetime, Volume " + std::to_string(row + 1), 60 * (10 + row % 7) + row * 7 % 60,
        118.5f + static_cast<float>(row), row % 24 };
}

} // namespace

TourLibrary::TourLibrary()
    : AssetDataSource(nullptr, nullptr)
{
}

// Ids count up from 1 and are not reused. Releasing or discarding a list leaves its entry, so an
// old id still answers.
int TourLibrary::makeList(int type, int rows)
{
    const int id = m_nextList++;
    m_lists[id] = List { type, rows };
    return id;
}

// The pointer goes into the map, whose entries stay put when lists are added. Null for an id
// makeList did not hand out; callers then show no rows or fall back to type 1.
const TourLibrary::List* TourLibrary::listOf(zo::vekit::UITable* table) const
{
    const auto found = m_lists.find(table->getListId());
    return found != m_lists.end() ? &found->second : nullptr;
}

int TourLibrary::numberOfRows(zo::vekit::UITable* table)
{
    const List* list = listOf(table);
    return list != nullptr ? list->rows : 0;
}

zo::vekit::UITableRowInfo* TourLibrary::rowInfo(zo::vekit::UITable* table, int)
{
    auto* info = new zo::kesk::UIMediaTableRowInfo();
    const List* list = listOf(table);
    info->setCellType(mediaRowStyleOf(list != nullptr ? list->type : 1).cellType);
    return info;
}

void TourLibrary::fillRow(zo::vekit::UITable* table, int row, zo::vekit::UITableRowInfo* info)
{
    // The cast holds because rowInfo makes each row info as a UIMediaTableRowInfo.
    auto* media = static_cast<zo::kesk::UIMediaTableRowInfo*>(info);
    const List* list = listOf(table);
    const int type = list != nullptr ? list->type : 1;
    const bool recording = mediaRowStyleOf(type).restype == 10;
    media->rowId = 100 + row;
    media->title = recording ? kRecordings[row % 2] : kTitles[row % 4];
    media->shade = row % 2;
    // The type keeps the assets of different kinds of list apart; lists of one type share theirs,
    // row for row.
    media->assetId = AssetResID(1000 * type + row + 1, mediaRowStyleOf(type).restype);
    if (mediaRowStyleOf(type).restype == 4) {
        // As the library fills a playlist's row: its name alone, no track's
        // artist, album, length, tempo or key.
        media->artistText = zo::vekit::String();
        media->albumText = zo::vekit::String();
        media->durationText = zo::vekit::String();
        media->bpm = 0.0f;
        media->musicalKey = 1000; // none
        return;
    }
    if (recording) {
        // Recordings run for hours.
        media->artistText = kArtists[row % 3];
        media->albumText = "The Collected Recordings Of A Lifetime, Volume " + std::to_string(row + 1);
        media->durationText = zo::vekit::String::format("%d:%02d:%02d", 1 + row % 3, row * 7 % 60, row * 13 % 60);
        media->bpm = 118.5f + static_cast<float>(row);
        media->musicalKey = row % 24;
        return;
    }
    const TrackRow track = trackRow(row);
    // Replaces the title set above, as row 0 has one that is not in kTitles.
    media->title = track.title.c_str();
    media->artistText = track.artist.c_str();
    media->albumText = track.album.c_str();
    media->durationText = zo::vekit::String::format("%d:%02d", track.seconds / 60, track.seconds % 60);
    media->bpm = track.bpm;
    media->musicalKey = track.key;
}

bool TourLibrary::trackInfo(int32_t listId, int32_t rowId, zo::vekit::UIMessage& out)
{
    AssetResID asset;
    // Also ensures that the id is at least 100, so the row below is a valid table index. On
    // failure out is left alone.
    if (!getRowAsset(listId, rowId, asset)) {
        return false;
    }
    const int row = rowId - 100;
    // Comes before the asset is written, as the assignment replaces the whole message.
    out = zo::vekit::UIMessage(kUIMsgTrackInfo);
    asset.writeToMessage(out);
    if (asset.restype == mediaRowStyleOf(15).restype) {
        // A recording: its name and length, as the recorder keeps no tags.
        out.set(UIKey::kTrackName, zo::vekit::String(kRecordings[row % 2]));
        // The same length fillRow prints: row 5 shows 3:35:05 and gives 10800 + 2100 + 5 = 12905
        // seconds.
        out.set(UIKey::kSeconds, 3600 * (1 + row % 3) + 60 * (row * 7 % 60) + row * 13 % 60);
        out.set(UIKey::kTrackIsOffline, false);
        return true;
    }
    const TrackRow track = trackRow(row);
    out.set(UIKey::kTrackName, zo::vekit::String(track.title.c_str()));
    out.set(UIKey::kArtist, zo::vekit::String(track.artist.c_str()));
    out.set(UIKey::kAlbum, zo::vekit::String(track.album.c_str()));
    out.set(UIKey::kBpm, track.bpm);
    out.set(UIKey::kAutoBpm, track.bpm);
    out.set(UIKey::kKey, track.key);
    out.set(UIKey::kLock, false);
    out.set(UIKey::kSeconds, track.seconds);
    out.set(UIKey::kTrackIsOffline, false);
    return true;
}

int TourLibrary::createChildList(int listId, int)
{
    const auto found = m_lists.find(listId);
    return makeList(found != m_lists.end() && found->second.type == 8 ? 2 : 1, kRows);
}

int TourLibrary::createSearchList(int, zo::vekit::String text)
{
    // A search without matches still makes a list, with an id of its own and no rows.
    return makeList(21, text == kNoMatch ? 0 : kRows);
}

bool TourLibrary::getRowAsset(int32_t listId, int32_t rowNumber, AssetResID& out)
{
    const auto found = m_lists.find(listId);
    if (found == m_lists.end() || rowNumber < 100 || rowNumber >= 100 + found->second.rows) {
        return false;
    }
    // rowNumber - 99 is the row plus one: id 103 in a type 2 list gives 2004, as fillRow does for
    // row 3.
    out = AssetResID(1000 * found->second.type + rowNumber - 99, mediaRowStyleOf(found->second.type).restype);
    return true;
}

bool TourLibrary::getListType(int32_t listId, uint32_t& type)
{
    const auto found = m_lists.find(listId);
    if (found == m_lists.end()) {
        return false;
    }
    type = static_cast<uint32_t>(found->second.type);
    return true;
}

} // namespace screen_tour
