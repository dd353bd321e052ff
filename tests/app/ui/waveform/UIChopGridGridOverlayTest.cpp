#include <gtest/gtest.h>

#include "app/ui/waveform/UIChopGridGridOverlay.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageType.h"

using zo::kesk::UIChopGridGridOverlay;
using zo::vekit::Size;
using zo::vekit::UIPoint;

namespace {

// An overlay of 801 x 100 points at the origin: column lines every 100.
void place(UIChopGridGridOverlay& overlay, int rows, float scale)
{
    overlay.setRowCount(rows);
    overlay.setScale(scale);
    overlay.setOriginAndSize(UIPoint(0, 0), Size<float>(801, 100));
    overlay.layoutContents();
}

TEST(UIChopGridGridOverlay, ColumnsClampAtBothEnds)
{
    UIChopGridGridOverlay overlay;
    place(overlay, 1, 1);
    ASSERT_EQ(overlay.columnLines().size(), 9u);
    EXPECT_DOUBLE_EQ(overlay.columnLines()[8], 800);
    EXPECT_TRUE(overlay.rowLines().empty());
    struct Row {
        float x, y;
        int column, row;
    };
    for (const Row& row :
        { Row { 900, 50, 7, 0 }, Row { -5, 99, 0, 0 }, Row { 250, 1, 2, 0 }, Row { 799, 100, 7, 0 } }) {
        const UIChopGridGridOverlay::Cell cell = overlay.cellAt(UIPoint(row.x, row.y));
        EXPECT_EQ(cell.column, row.column) << row.x;
        EXPECT_EQ(cell.row, row.row) << row.x;
    }
}

TEST(UIChopGridGridOverlay, RowLinesFollowTheRowScale)
{
    UIChopGridGridOverlay overlay;
    place(overlay, 2, 1);
    ASSERT_EQ(overlay.rowLines().size(), 3u);
    ASSERT_EQ(overlay.middleRowLine(), 1);
    EXPECT_NEAR(overlay.rowLines()[1], 50, 1) << "half the height";
    EXPECT_EQ(overlay.cellAt(UIPoint(10, 80)).row, 1);
    EXPECT_EQ(overlay.cellAt(UIPoint(10, 20)).row, 0);

    place(overlay, 2, 0.5f);
    EXPECT_DOUBLE_EQ(overlay.rowLines()[overlay.middleRowLine()], 75) << "three quarters";

    // Four rows at 0.1: the bottom row is 37 times as tall as the others and
    // takes every touch.
    place(overlay, 4, 0.1f);
    ASSERT_EQ(overlay.rowLines().size(), 5u);
    EXPECT_NEAR(
        (overlay.rowLines()[1] - overlay.rowLines()[0]) / (overlay.rowLines()[2] - overlay.rowLines()[1]), 37, 1e-6);
    for (const float y : { 1.0f, 95.0f, 99.0f }) {
        EXPECT_EQ(overlay.cellAt(UIPoint(10, y)).row, 0) << y;
    }
}

TEST(UIChopGridGridOverlay, TouchesSendTheCellUpTheTree)
{
    zo::vekit::UIItem root;
    auto* overlay = new UIChopGridGridOverlay();
    root.addChild(overlay);
    place(*overlay, 2, 1);
    zo::vekit::UIItem* handler = nullptr;
    overlay->touchBegan(UIPoint(350, 80), 7, &handler);
    EXPECT_EQ(handler, overlay);
    overlay->touchMoved(UIPoint(450, 80), 7);
    overlay->touchEnded(UIPoint(450, 10), 7);
    overlay->touchCancelled(UIPoint(950, 10), 8);
    struct Row {
        uint32_t type;
        int x, y, id;
    };
    const Row rows[] = { { kUIMsgSlicerTouchDown, 3, 1, 7 }, { kUIMsgSlicerTouchMoved, 4, 1, 7 },
        { kUIMsgSlicerTouchUp, 4, 0, 7 }, { kUIMsgSlicerTouchCancelled, 7, 0, 8 } };
    for (const Row& row : rows) {
        zo::vekit::UIMessage message;
        ASSERT_TRUE(root.popMessage(message));
        EXPECT_EQ(message.getType(), row.type);
        int x = -1, y = -1, id = -1;
        EXPECT_TRUE(message.getInt("xpos", x));
        EXPECT_TRUE(message.getInt("ypos", y));
        EXPECT_TRUE(message.getInt("touchID", id));
        EXPECT_EQ(x, row.x);
        EXPECT_EQ(y, row.y);
        EXPECT_EQ(id, row.id);
    }
}

TEST(UIChopGridGridOverlay, TickRangeSetsTicksPerColumn)
{
    UIChopGridGridOverlay overlay;
    place(overlay, 1, 1);
    overlay.setTickRange(16384, 16384 + 8 * 4096);
    EXPECT_EQ(overlay.ticksPerColumn(), 4096);
}

} // namespace
