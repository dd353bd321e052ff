#include "tools/screen_tour/TourLibrary.h"

#include <string>

#include "tools/screen_tour/MediaRowStyle.h"
#include "vekit/ui/UITable.h"

namespace screen_tour {

namespace {

const char* const kTitles[] = { "A Very Long Title That Will Not Fit Into Its Row At All (Extended Club Mix)",
    "Night Drive", "Über den Wolken und noch viel weiter hinaus", "Move Your Body All Night Long Tonight" };
const char* const kArtists[]
    = { "The Quiet Orchestra Of Distant Places And Faraway Lands", "Ivy", "Marlowe & The Kettle Drummers" };
const char* const kRecordings[] = { "Saturday night at the harbour warehouse, the long closing set (take two)",
    "Warm-up for the wedding party in the old town hall" };

} // namespace

TourLibrary::TourLibrary()
    : AssetDataSource(nullptr, nullptr)
{
}

int TourLibrary::makeList(int type, int rows)
{
    const int id = m_nextList++;
    m_lists[id] = List { type, rows };
    return id;
}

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
    auto* media = static_cast<zo::kesk::UIMediaTableRowInfo*>(info);
    const List* list = listOf(table);
    const int type = list != nullptr ? list->type : 1;
    const bool recording = mediaRowStyleOf(type).restype == 10;
    media->rowId = 100 + row;
    media->title = recording ? kRecordings[row % 2] : kTitles[row % 4];
    media->shade = row % 2;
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
    media->artistText = kArtists[row % 3];
    media->albumText = "The Collected Recordings Of A Lifetime, Volume " + std::to_string(row + 1);
    // Recordings run for hours; tracks for minutes.
    media->durationText = recording
        ? zo::vekit::String::format("%d:%02d:%02d", 1 + row % 3, row * 7 % 60, row * 13 % 60)
        : zo::vekit::String::format("%d:%02d", 10 + row % 7, row * 7 % 60);
    media->bpm = 118.5f + static_cast<float>(row);
    media->musicalKey = row % 24;
}

int TourLibrary::createChildList(int listId, int)
{
    const auto found = m_lists.find(listId);
    return makeList(found != m_lists.end() && found->second.type == 8 ? 2 : 1, kRows);
}

int TourLibrary::createSearchList(int, zo::vekit::String text)
{
    return makeList(21, text == kNoMatch ? 0 : kRows);
}

bool TourLibrary::getRowAsset(int32_t listId, int32_t rowNumber, AssetResID& out)
{
    const auto found = m_lists.find(listId);
    if (found == m_lists.end() || rowNumber < 100 || rowNumber >= 100 + found->second.rows) {
        return false;
    }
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
