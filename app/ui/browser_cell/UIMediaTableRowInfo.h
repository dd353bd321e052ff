#pragma once

#include <cstdint>

#include "core/library/records/CoverArt.h"
#include "vekit/base/AssetResID.h"
#include "vekit/base/String.h"
#include "vekit/ui/UITableRowInfo.h"

namespace zo::kesk {

// The row record of the media-styled tables, filled by the library's table
// data source and shown by the browser's cells. From the base: cellType is
// the cell style name ("MediaTCTrack", ...), title the main text, rowId the
// list row, needsContent the loading flag of a paged list's last row.
class UIMediaTableRowInfo : public zo::vekit::UITableRowInfo {
public:
    UIMediaTableRowInfo() = default;
    ~UIMediaTableRowInfo() override = default;

    // Drops the picture and its request mark, so the next fill asks the
    // cover-art loader again. Harmless on a row without art.
    virtual void releaseCoverArt();

    zo::vekit::String artistText; // second text
    zo::vekit::String albumText; // third text
    zo::vekit::String genreText; // message text of notice rows
    zo::vekit::String iconPath; // image replacing the cell's menu icon; empty = default
    // Display flags: 0x4 locked, 0x100/0x200/0x400 key match good/fair/poor,
    // 0x1000/0x2000/0x4000 tempo match good/fair/poor, 0x10000 folder.
    uint32_t rowState = 0;
    float bpm = 0.0f; // 0 = unknown
    zo::vekit::String durationText; // "3:07"
    int32_t musicalKey = 1000; // key index 0..23; 1000 = none
    CoverArt coverArt;
    int32_t shade = 0; // odd-row flag: which of the two row backgrounds shows
    int32_t headerKind = 0; // kind of a notice row
    AssetResID assetId;
    uint8_t unavailable = 0; // missing file, or a streamed track while offline
    uint8_t readOnly = 0;
    int32_t indentLevel = 0; // folder depth
    uint8_t checkable = 1; // action flag: the row offers its check box
    uint8_t retryOffered = 0; // a failed streaming request offers a retry
    uint8_t coverArtRequested = 0; // asked the loader once; not again while set
};

} // namespace zo::kesk
