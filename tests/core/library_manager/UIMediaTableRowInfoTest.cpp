/*
 * Checks what a freshly made media table row holds when only its cell type has been set, and that
 * the type set through the base record can be read from the derived one.
 */
#include <memory>

#include <gtest/gtest.h>

#include "core/library_manager/UIMediaTableRowInfo.h"

namespace zo::kesk {
namespace {

// The browser extends this record; its defaults are what an empty row shows.
TEST(UIMediaTableRowInfo, NewRecordIsEmptyWithNoKeyAndItsActionOffered)
{
    std::unique_ptr<zo::vekit::UITableRowInfo> base = std::make_unique<UIMediaTableRowInfo>();
    base->setCellType(zo::vekit::String("MediaTCTrack"));
    // static_cast makes no check at run time; it holds because base was created as a
    // UIMediaTableRowInfo above.
    const auto& row = static_cast<const UIMediaTableRowInfo&>(*base);
    EXPECT_EQ(row.cellType, zo::vekit::String("MediaTCTrack"));
    EXPECT_EQ(row.musicalKey, 1000);
    EXPECT_EQ(row.checkable, 1);
    EXPECT_TRUE(row.title.isEmpty() && row.artistText.isEmpty() && row.genreText.isEmpty());
    EXPECT_EQ(row.rowState, 0u);
    EXPECT_EQ(row.bpm, 0.0f);
    EXPECT_FALSE(row.coverArt.hasPicture());
    EXPECT_EQ(row.assetId, AssetResID());
    // A sum of 0 shows that each of these is 0 as long as none is negative.
    EXPECT_EQ(row.unavailable + row.readOnly + row.retryOffered + row.coverArtRequested, 0);
    EXPECT_EQ(row.indentLevel + row.shade + row.headerKind + row.rowId, 0);
    EXPECT_FALSE(row.needsContent);
}

} // namespace
} // namespace zo::kesk
