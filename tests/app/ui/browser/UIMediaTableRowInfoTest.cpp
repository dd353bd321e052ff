#include <memory>

#include <gtest/gtest.h>

#include "app/ui/browser_cell/UIMediaTableRowInfo.h"
#include "core/library_manager/MediaCellTypes.h"

namespace zo::kesk {
namespace {

// The browser extends this record; its defaults are what an empty row shows.
TEST(UIMediaTableRowInfo, NewRecordIsEmptyWithNoKeyAndItsActionOffered)
{
    std::unique_ptr<zo::vekit::UITableRowInfo> base = std::make_unique<UIMediaTableRowInfo>();
    base->setCellType(zo::vekit::String("MediaTCTrack"));
    const auto& row = static_cast<const UIMediaTableRowInfo&>(*base);
    EXPECT_EQ(row.cellType, zo::vekit::String("MediaTCTrack"));
    EXPECT_EQ(row.musicalKey, 1000);
    EXPECT_EQ(row.checkable, 1);
    EXPECT_TRUE(row.title.isEmpty() && row.artistText.isEmpty() && row.genreText.isEmpty());
    EXPECT_TRUE(row.iconPath.isEmpty() && row.albumText.isEmpty() && row.durationText.isEmpty());
    EXPECT_EQ(row.rowState, 0u);
    EXPECT_EQ(row.bpm, 0.0f);
    EXPECT_FALSE(row.coverArt.hasPicture());
    EXPECT_EQ(row.assetId, AssetResID());
    EXPECT_EQ(row.unavailable + row.readOnly + row.retryOffered + row.coverArtRequested, 0);
    EXPECT_EQ(row.indentLevel + row.shade + row.headerKind + row.rowId, 0);
    EXPECT_FALSE(row.needsContent);
}

// Releasing drops the pixels and the request mark so that the next fill asks
// again; on a row without art, or a second time, it changes nothing else.
TEST(UIMediaTableRowInfo, ReleasingCoverArtEmptiesItAndClearsTheRequestMark)
{
    UIMediaTableRowInfo row;
    row.coverArt.resID = AssetResID(7, 1);
    row.coverArt.side = 50;
    row.coverArt.pixels.assign(64 * 64 * 4, 0xff);
    row.coverArtRequested = 1;
    row.title = "Kept";

    row.releaseCoverArt();
    EXPECT_EQ(row.coverArt.side, 0);
    EXPECT_EQ(row.coverArt.byteSize(), 0u);
    EXPECT_EQ(row.coverArt.pixels.capacity(), 0u);
    EXPECT_FALSE(row.coverArt.hasPicture());
    EXPECT_EQ(row.coverArtRequested, 0);
    EXPECT_EQ(row.title, zo::vekit::String("Kept"));

    row.releaseCoverArt();
    EXPECT_EQ(row.coverArt.side, 0);

    UIMediaTableRowInfo bare;
    bare.coverArtRequested = 1;
    bare.releaseCoverArt();
    EXPECT_EQ(bare.coverArtRequested, 0);
    EXPECT_EQ(bare.musicalKey, 1000);
}

// Repeated names answer their first style; unknown names none.
TEST(MediaCellTypes, LookupTakesTheFirstMatch)
{
    const std::pair<const char*, int> cases[] = {
        { "MediaTCTrack", 1 },
        { "MediaTCGroup", 2 },
        { "MediaTCPlaylist", 3 },
        { "MediaTCAlbum", 4 },
        { "MediaTCFolder", 10 },
        { "MediaTCHeader", 11 },
        { "", 0 },
        { "MediaTCTrackX", 0 },
        { "mediatctrack", 0 },
    };
    for (const auto& [name, style] : cases) {
        EXPECT_EQ(mediaCellStyle(zo::vekit::String(name)), style) << name;
    }
}

} // namespace
} // namespace zo::kesk
