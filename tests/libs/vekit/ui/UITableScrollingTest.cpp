/*
 * Drives a table with synthetic touches and a hand-moved clock, and checks how it scrolls, coasts,
 * springs back and reorders rows. A test sends touchBegan, touchMoved and touchEnded straight to
 * the table, then calls frame() to let momentum, springs and animations advance; between those
 * calls no time passes. Results are read from the table's offset, velocity and cells, and from the
 * journals kept by the fake delegate and the recording child items. Heights grow upwards, so a
 * finger moving up raises the scroll offset and brings in later rows.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "UITableTestSupport.h"
#include "vekit/ui/UIStretchImage.h"
#include "vekit/ui/UITextLabel.h"

namespace zo::vekit {
namespace {

using testing::FakeDataSource;
using testing::FakeDelegate;
using testing::Journal;
using testing::ManualClock;
using testing::RecordingItem;

// Thirty of these make half a second, which is how the loops below turn a duration into a frame
// count.
constexpr double kFrame = 1.0 / 60.0;

// 30 rows of 48 points in a table 320 x 480 from (0, 0): top edge at 480.
struct ScrollFixture : ::testing::Test {
    ScrollFixture()
    {
        // The root owns the table once it is added, so the fixture never deletes it.
        table = new UITable();
        table->setOriginAndSize(UIPoint(0, 0), Size<float>(320, 480));
        root.addChild(table);
        // The delegate comes before the data source because setDataSource already creates cells,
        // and the delegate is what makes them; a later setDelegate would throw those cells away.
        table->setDelegate(&delegate);
        source.rows = 30;
        table->setDataSource(&source);
    }
    void frame()
    {
        // Time moves first, so that the tick and the animations both see the same new moment.
        clock.advance(kFrame);
        table->updateTick();
        root.stepAnimations();
    }
    // Drags from y = 200 through the given finger heights, one second apart,
    // then lets go: the last four samples set the velocity.
    void fling(std::initializer_list<float> ys)
    {
        UIItem* handler = nullptr;
        table->touchBegan(UIPoint(100, 200), 9, &handler);
        float last = 200;
        for (float y : ys) {
            clock.advance(1);
            table->touchMoved(UIPoint(100, y), 9);
            last = y;
        }
        // Lifts at the height and time of the last move, so the release adds no motion of its own.
        table->touchEnded(UIPoint(100, last), 9);
    }
    ManualClock clock;
    // Outlives the root, since a table calls releaseList on its source while it is being
    // destroyed.
    FakeDataSource source;
    FakeDelegate delegate;
    // Before the root: items that journal their deletion outlive it.
    Journal journal;
    UIItem root;
    UITable* table;
};

TEST_F(ScrollFixture, ThresholdsTellATapFromAScroll)
{
    UIItem* handler = nullptr;
    table->touchBegan(UIPoint(100, 400), 1, &handler);
    EXPECT_NE(handler, nullptr);
    // The finger starts on row 1, as (480 - 400) / 48 = 1.67, and ends on row 2, as (480 - 380) /
    // 48 = 2.08; the expected id 102 therefore proves which point counts.
    table->touchMoved(UIPoint(140, 380), 1);
    table->touchEnded(UIPoint(140, 380), 1);
    // 20 down and 40 across is still a tap, on the row under the last point.
    EXPECT_EQ(delegate.calls, (std::vector<std::string> { "rowTapped 102 1" }));

    delegate.calls.clear();
    table->touchBegan(UIPoint(100, 400), 2, &handler);
    table->touchBegan(UIPoint(100, 300), 3, &handler);
    EXPECT_EQ(table->openTouchCount(), 1u) << "a second finger is ignored";
    // Half a point past the 20 that still counted as a tap above. The whole 20.5 goes into the
    // offset, not just the part beyond the threshold.
    table->touchMoved(UIPoint(100, 420.5f), 2);
    EXPECT_FLOAT_EQ(table->scrollOffset(), 20.5f);
    table->touchEnded(UIPoint(100, 420.5f), 2);
    EXPECT_TRUE(delegate.calls.empty());
}

TEST_F(ScrollFixture, ScrollingCancelsTheTouchedChild)
{
    auto* child = new RecordingItem(&journal, "button");
    UITableCell* cell = table->visibleCells()[1];
    // Centred on the cell, so that a touch at the cell's centre lands on the child.
    child->setCenterAndSize(cell->getCenter(), Size<float>(40, 40));
    cell->addChild(child);
    UIItem* handler = nullptr;
    table->touchBegan(cell->getCenter(), 1, &handler);
    // 30 points is beyond the tap threshold, so the table takes the touch over from the child.
    table->touchMoved(UIPoint(cell->getCenter().x, cell->getCenter().y + 30), 1);
    table->touchEnded(UIPoint(cell->getCenter().x, cell->getCenter().y + 30), 1);
    ASSERT_GE(journal.size(), 1u);
    EXPECT_EQ(journal.front(), "button: began 1");
    EXPECT_EQ(journal.size(), 1u) << "touchCancelled is not journalled; no ended";
}

TEST_F(ScrollFixture, ConsumedOrRefusedTapsReachTheChildAsEnded)
{
    auto* child = new RecordingItem(&journal, "button");
    UITableCell* cell = table->visibleCells()[0];
    child->setCenterAndSize(cell->getCenter(), Size<float>(40, 40));
    cell->addChild(child);
    UIItem* handler = nullptr;
    table->touchBegan(cell->getCenter(), 1, &handler);
    // The argument is the touch id, and the call has to fall between began and ended to affect
    // that touch.
    table->consumeTap(1);
    table->touchEnded(cell->getCenter(), 1);
    EXPECT_TRUE(delegate.calls.empty());
    EXPECT_EQ(journal, (Journal { "button: began 1", "button: ended 1" }));

    // The cast holds because FakeDelegate::createCell makes every cell of this fixture a
    // RecordingCell. The flag is read at each tap, so it can be set on a live cell.
    static_cast<testing::RecordingCell*>(cell)->refuseTaps = true;
    journal.clear();
    table->touchBegan(cell->getCenter(), 2, &handler);
    table->touchEnded(cell->getCenter(), 2);
    EXPECT_TRUE(delegate.calls.empty());
    EXPECT_EQ(journal, (Journal { "button: began 2", "button: ended 2" }));
}

TEST_F(ScrollFixture, MomentumAfterAReleaseAt1000PointsPerSecond)
{
    UIItem* handler = nullptr;
    table->touchBegan(UIPoint(100, 200), 1, &handler);
    // 20.5 points to start scrolling, then 1000 points per second.
    float y = 200;
    for (int i = 0; i < 6; ++i) {
        clock.advance(kFrame);
        // 16.7 points in each 1/60 second. The extra 20.5 is the same in all six moves, so it
        // cancels out between the last four samples and leaves 1000 points per second.
        y += 1000.0f * static_cast<float>(kFrame);
        table->touchMoved(UIPoint(100, y + 20.5f), 1);
    }
    table->touchEnded(UIPoint(100, y + 20.5f), 1);
    EXPECT_NEAR(table->velocity(), 1000, 5);
    const float start = table->scrollOffset();
    frame();
    EXPECT_FLOAT_EQ(table->scrollOffset(), start) << "the first step only starts the clock";
    frame();
    // At full speed a frame would cover 16.7 points; 15.5 means that about 7 percent of the speed
    // is lost in the step.
    EXPECT_NEAR(table->scrollOffset() - start, 15.5f, 0.1f);
    int frames = 2;
    // The limit of 200 makes a table that never slows down fail the check below instead of hanging
    // the test.
    while (std::fabs(table->velocity()) > 20 && frames < 200) {
        frame();
        ++frames;
    }
    // Keeping 93 percent per frame, 1000 falls below 20 after 54 steps, as 0.93 to the power 54 is
    // about 0.02; the frame that only started the clock makes 55.
    EXPECT_NEAR(frames, 55, 2);
}

TEST_F(ScrollFixture, RubberBandAtTheStart)
{
    UIItem* handler = nullptr;
    table->touchBegan(UIPoint(100, 200), 1, &handler);
    table->touchMoved(UIPoint(100, 110), 1);
    EXPECT_FLOAT_EQ(table->scrollOffset(), -45.0f) << "90 past the start, 45 taken back";
    clock.advance(1);
    table->touchEnded(UIPoint(100, 110), 1);
    // Removes any momentum left from the drag, so that the frames below show the spring alone.
    table->stopScrolling();
    float overshoot = -table->scrollOffset();
    for (int i = 0; i < 3; ++i) {
        frame();
        // Each frame leaves 67 percent of the overshoot: 45, then about 30.2, 20.2 and 13.5.
        EXPECT_NEAR(-table->scrollOffset(), overshoot * 0.67f, 0.01f);
        overshoot = -table->scrollOffset();
    }
    for (int i = 0; i < 40; ++i) {
        frame();
    }
    // The list may come to rest up to 1 point past the edge, so the test asks for a range and not
    // for exactly 0.
    EXPECT_LE(-table->scrollOffset(), 1.0f);
    EXPECT_GE(-table->scrollOffset(), 0.0f);
}

TEST_F(ScrollFixture, MomentumSnapsOnlyAtTheStart)
{
    // Offsets 100, 100, 100, 27, 2: about -33 points per second towards the
    // start, dying out 0.9 points before it.
    fling({ 300, 300, 300, 227, 202 });
    // Fast enough to coast: the loop in the momentum test treats 20 points per second as the speed
    // at which motion has died out.
    EXPECT_LT(table->velocity(), -20.0f);
    for (int i = 0; i < 60; ++i) {
        frame();
    }
    EXPECT_EQ(table->scrollOffset(), 0.0f) << "snapped to the start";

    // The same towards the end of the list: no snap.
    table->scrollToRow(true, 1000, 0);
    ASSERT_FLOAT_EQ(table->scrollOffset(), 960);
    // Mirrors the first fling: offsets 860, 860, 860, 933 and 958, so (958 - 860) / 3 gives about
    // 33 points per second towards the end.
    fling({ 100, 100, 100, 173, 198 });
    EXPECT_GT(table->velocity(), 20.0f);
    for (int i = 0; i < 60; ++i) {
        frame();
    }
    EXPECT_GT(table->scrollOffset(), 960.0f);
    EXPECT_LT(table->scrollOffset(), 961.0f) << "within the 1-point tolerance, left alone";
}

TEST_F(ScrollFixture, CancelJumpsBackAndScrollToRowShowsTheLastPage)
{
    table->scrollToRow(true, 1000, 0);
    EXPECT_FLOAT_EQ(table->scrollOffset(), 960);
    ASSERT_FALSE(table->visibleCells().empty());
    int lowest = 1000, highest = -1;
    for (const UITableCell* cell : table->visibleCells()) {
        // visibleCells() also holds cells lying outside the table's edges, so only centres between
        // 0 and 480 are counted. At offset 960 those are rows 960 / 48 = 20 up to 29.
        if (cell->getCenter().y < 480 && cell->getCenter().y > 0) {
            lowest = std::min(lowest, cell->rowIndex());
            highest = std::max(highest, cell->rowIndex());
        }
    }
    EXPECT_EQ(lowest, 20);
    EXPECT_EQ(highest, 29);

    table->scrollToRow(false, 5, 0);
    UIItem* handler = nullptr;
    table->touchBegan(UIPoint(100, 200), 1, &handler);
    // Moves the offset from 5 * 48 = 240 to 340, about row 7.1, so there is something for the
    // cancel to undo.
    table->touchMoved(UIPoint(100, 300), 1);
    EXPECT_NE(table->getScrollRow(), 5.0f);
    table->touchCancelled(UIPoint(100, 300), 1);
    EXPECT_FLOAT_EQ(table->getScrollRow(), 5.0f);
    EXPECT_EQ(table->velocity(), 0.0f);

    table->scrollToRow(false, 2, 0.3);
    // 30 frames last 0.5 seconds, longer than the 0.3 seconds the scroll was given.
    for (int i = 0; i < 30; ++i) {
        frame();
    }
    EXPECT_FLOAT_EQ(table->getScrollRow(), 2.0f) << "animated";
}

TEST_F(ScrollFixture, IndexScrubbingShowsTheLetters)
{
    // One entry for each of the 27 letters, "#" and A to Z; the shortened list further down no
    // longer matches that count.
    source.indexRows.assign(27, 0);
    for (int i = 0; i < 27; ++i) {
        source.indexRows[static_cast<size_t>(i)] = i;
    }
    table->setIndexBar(true, true);
    table->reloadData();
    UIItem* handler = nullptr;
    // x = 315 is 5 points from the right edge, on the index bar. Its first letter is at the top, y
    // = 480, and its last at y = 0.
    table->touchBegan(UIPoint(315, 480), 1, &handler);
    EXPECT_EQ(table->indexOverlay()->getText(), String("#"));
    table->touchMoved(UIPoint(315, 0), 1);
    EXPECT_EQ(table->indexOverlay()->getText(), String("Z"));
    EXPECT_FLOAT_EQ(table->scrollIndicator()->getAlpha(), 0.6f);
    table->touchEnded(UIPoint(315, 0), 1);

    // Wrong length of index rows: only the indicator dims.
    source.indexRows.resize(5);
    table->reloadData();
    table->touchBegan(UIPoint(315, 480), 2, &handler);
    table->touchEnded(UIPoint(315, 480), 2);
    EXPECT_EQ(table->getScrollRow(), 0.0f);
}

TEST_F(ScrollFixture, RowDragReportsOnceAndScrollsNearTheEdge)
{
    delegate.dragHandles = true;
    // createCell copies dragHandles into a cell when it is made. Setting the delegate again drops
    // the cells made without handles, and the reload creates new ones.
    table->setDelegate(&delegate);
    table->reloadData();
    UITableCell* cell = table->visibleCells()[1];
    UIItem* handler = nullptr;
    // x = 310 lies in the handle, which RecordingCell puts in the last 40 points of the row, so
    // beyond x = 280. Elsewhere the same movement would scroll the list.
    table->touchBegan(UIPoint(310, cell->getCenter().y), 1, &handler);
    table->touchMoved(UIPoint(310, cell->getCenter().y - 100), 1);
    frame();
    frame();
    // 20 points above the table's top edge: the drag goes on while the finger is outside.
    table->touchMoved(UIPoint(310, 500), 1);
    frame();
    EXPECT_TRUE(delegate.calls.empty()) << "rowMoved only at the end";
    table->touchMoved(UIPoint(310, 400), 1);
    frame();
    table->touchEnded(UIPoint(310, 400), 1);
    ASSERT_EQ(delegate.calls.size(), 1u);
    // Only the start of the text is compared, as the list may have scrolled under the finger and
    // the target row depends on that.
    EXPECT_EQ(delegate.calls[0].rfind("rowMoved 1 ", 0), 0u) << delegate.calls[0];

    // Near the bottom edge the list keeps scrolling in short animations.
    delegate.calls.clear();
    cell = table->visibleCells()[2];
    table->touchBegan(UIPoint(310, cell->getCenter().y), 2, &handler);
    table->touchMoved(UIPoint(310, 5), 2);
    const float before = table->getScrollRow();
    // The finger rests at y = 5 and no further move arrives, so the scrolling has to come from the
    // frames alone.
    for (int i = 0; i < 30; ++i) {
        frame();
    }
    EXPECT_GT(table->getScrollRow(), before + 2);
    table->touchEnded(UIPoint(310, 5), 2);
    EXPECT_EQ(delegate.calls.size(), 1u);
}

// A slow frame: the finger crosses two rows and lifts before the next
// layout. The report names the row under the finger, and the rows between
// moved up by one each (the list's own move), whether the finger crossed
// them in one frame or one at a time.
TEST_F(ScrollFixture, ARowDraggedAndLiftedWithinOneFrameLandsUnderTheFinger)
{
    delegate.dragHandles = true;
    table->setDelegate(&delegate);
    struct Case {
        const char* name;
        bool frameBetweenRows;
    };
    for (const Case& dragCase : { Case { "in one frame", false }, Case { "a frame per row", true } }) {
        SCOPED_TRACE(dragCase.name);
        // The fake source ignores rowMoved, so a reload fills the rows in their first order again
        // and the second case starts like the first.
        table->reloadData();
        delegate.calls.clear();
        const float start = table->visibleCells()[0]->getCenter().y;
        UIItem* handler = nullptr;
        table->touchBegan(UIPoint(310, start), 1, &handler);
        if (dragCase.frameBetweenRows) {
            // From y = 456 to 408, the middle of row 1; the next move then crosses only one more
            // row.
            table->touchMoved(UIPoint(310, start - 48), 1);
            frame();
        }
        // Rows are 48 points high; y grows upwards.
        table->touchMoved(UIPoint(310, start - 100), 1);
        // At y = 356 the finger is over row 2, as (480 - 356) / 48 = 2.58, hence the report "0 2".
        table->touchEnded(UIPoint(310, start - 100), 1);
        EXPECT_EQ(delegate.calls, std::vector<std::string>({ "rowMoved 0 2" }));
        // The order of the cells is read only after a frame, because the lift itself came before a
        // layout.
        frame();
        std::vector<int> shown;
        for (UITableCell* cell : table->visibleCells()) {
            if (shown.size() < 4) {
                shown.push_back(cell->rowId());
            }
        }
        EXPECT_EQ(shown, std::vector<int>({ 101, 102, 100, 103 }));
    }
}

// A pane that shows a child list when a row is tapped: the reload inside
// rowTapped drops every touch record, the one being ended too.
class ReloadingDelegate : public FakeDelegate {
public:
    void rowTapped(UITable* table, const UIPoint& p, int rowId, int touchId) override
    {
        // Journals first, so the tap is on record before the reload discards the touches.
        FakeDelegate::rowTapped(table, p, rowId, touchId);
        table->reloadData();
    }
};

TEST_F(ScrollFixture, ADelegateMayReloadWhileATapIsReported)
{
    ReloadingDelegate reloading;
    table->setDelegate(&reloading);
    table->reloadData();
    UIItem* handler = nullptr;
    table->touchBegan(UIPoint(100, 400), 1, &handler);
    table->touchEnded(UIPoint(100, 400), 1);
    EXPECT_EQ(reloading.calls, (std::vector<std::string> { "rowTapped 101 1" }));
    EXPECT_EQ(table->openTouchCount(), 0u);
    // A new touch must still open a record after the reload wiped them in the middle of
    // touchEnded.
    table->touchBegan(UIPoint(100, 400), 2, &handler);
    EXPECT_EQ(table->openTouchCount(), 1u);
    table->touchCancelled(UIPoint(100, 400), 2);
}

TEST_F(ScrollFixture, IdleFollowsItsDefinition)
{
    EXPECT_TRUE(table->isIdle());
    UIItem* handler = nullptr;
    table->touchBegan(UIPoint(100, 200), 1, &handler);
    EXPECT_TRUE(table->isIdle()) << "open touches do not count";
    // 100 points in 0.1 seconds leaves the table with a clear momentum at the release.
    clock.advance(0.1);
    table->touchMoved(UIPoint(100, 300), 1);
    table->touchEnded(UIPoint(100, 300), 1);
    EXPECT_FALSE(table->isIdle()) << "momentum";
    frame();
    frame();
    table->stopScrolling();
    EXPECT_FALSE(table->isIdle()) << "the indicator still shows";
    // 200 frames are more than 3 seconds, time for the indicator to disappear.
    for (int i = 0; i < 200; ++i) {
        frame();
    }
    EXPECT_TRUE(table->isIdle());
}

} // namespace
} // namespace zo::vekit
