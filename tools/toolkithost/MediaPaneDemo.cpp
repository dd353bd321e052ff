/*
 * Fills a frame with a single media pane and serves as its data source. The kind chosen on attach
 * is kept, because it decides both the cell type given to each row and whether rows are laid out
 * as folders with children. Row contents are computed from the row number alone, so a row looks
 * the same each time it is filled.
 */
#include "MediaPaneDemo.h"

#include <cstdio>
#include <string>

#include "app/ui/browser/UIMediaPane.h"
#include "app/ui/browser_cell/UIMediaTableRowInfo.h"
#include "vekit/ui/UILayoutParams.h"

namespace {

// The cell type each kind's rows carry (the pane's cell style by name).
const char* cellTypeOfKind(int kind)
{
    switch (kind) {
    case 4:
        return "MediaTCPlaylist";
    case 5:
        return "MediaTCAlbum";
    case 6:
    case 12:
    case 15:
    case 16:
        return "MediaTCGroup";
    case 7:
        return "MediaTCGenre";
    case 8:
    case 9:
        return "MediaTCRecommend";
    case 10:
        return "MediaTCRecording";
    case 11:
        return "MediaTCHistory";
    // Within the accepted range this covers kinds 1, 2, 3, 13 and 14.
    default:
        return "MediaTCTrack";
    }
}

const char* const kTitles[]
    = { "Night Drive", "A Very Long Title That Will Not Fit Into Its Row At All", "Sunrise (Extended Mix)",
          "Kaleidoskop", "Über den Wolken", "Tides", "Move Your Body All Night Long Tonight", "Zero" };
const char* const kArtists[] = { "Marlowe", "The Quiet Orchestra Of Distant Places", "Ivy", "DJ Kettle" };

} // namespace

bool MediaPaneDemo::attach(zo::vekit::UIItem& frame, int kind)
{
    if (kind < 1 || kind > zo::kesk::UIMediaPane::kMaxKind) {
        std::fprintf(stderr, "--media-pane: kind %d is not one of 1..16\n", kind);
        return false;
    }
    // Stored before the pane gets its data source and list, since rowInfo and fillRow read it.
    m_kind = kind;
    auto* pane = new zo::kesk::UIMediaPane(kind);
    zo::vekit::UILayoutParams fill;
    fill.leftMargin = 0;
    fill.topMargin = 0;
    fill.widthFraction = 1;
    fill.heightFraction = 1;
    pane->setLayoutParams(fill);
    frame.addChild(pane);
    pane->setDataSource(this);
    pane->showList(1);
    // Row ids are 100 + row, so this selects the second row.
    pane->selectRow(101);
    return true;
}

zo::vekit::UITableRowInfo* MediaPaneDemo::rowInfo(zo::vekit::UITable*, int)
{
    auto* info = new zo::kesk::UIMediaTableRowInfo();
    info->setCellType(cellTypeOfKind(m_kind));
    return info;
}

void MediaPaneDemo::fillRow(zo::vekit::UITable*, int row, zo::vekit::UITableRowInfo* info)
{
    auto* media = static_cast<zo::kesk::UIMediaTableRowInfo*>(info);
    media->rowId = 100 + row;
    media->title = kTitles[row % 8];
    media->artistText = kArtists[row % 4];
    media->albumText = "Album " + std::to_string(row / 4 + 1);
    media->genreText = row % 2 == 0 ? "House" : "Techno";
    media->durationText = zo::vekit::String::format("%d:%02d", 2 + row % 7, row * 7 % 60);
    // Every fifth row has tempo 0, and on the next line every sixth has key 1000, outside the 0 to
    // 23 of the others, so the pane also shows rows with unusual values.
    media->bpm = row % 5 == 4 ? 0.0f : 118.0f + static_cast<float>(row);
    media->musicalKey = row % 6 == 5 ? 1000 : row % 24;
    media->shade = row % 2;
    media->assetId = AssetResID(row + 1, 1);
    // Match colours cycle green, yellow, red; every seventh track is missing.
    media->rowState = (0x1000u << (row % 3)) | (0x100u << ((row + 1) % 3));
    media->unavailable = row % 7 == 6 ? 1 : 0;
    // These two kinds replace the match colour bits set above. Rows come in groups of four: row 0
    // is a folder at level 0, rows 1 to 3 sit indented at level 1, and row 4 starts the next
    // group.
    if (m_kind == 4 || m_kind == 11) {
        const bool folder = row % 4 == 0;
        media->rowState = folder ? 0x10000u : 0u;
        media->checkState = folder ? 0x10000 : 0;
        media->indentLevel = folder ? 0 : 1;
    }
}
