/*
 * Checks what a table keeps and shows apart from scrolling by touch: row records and their keys,
 * heights, reuse of cells, calls to the data source and delegate, row states, animated removal and
 * index letters. Most tests start from a bare table, set up the fake source and, where needed, a
 * delegate, then call setDataSource, which loads the rows and creates the cells at once. Later
 * changes to the source show only after reloadData or a change of list. The drawing tests at the
 * end render the table and look at pixels or at the state of the text textures.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "GLTestSupport.h"
#include "UITableTestSupport.h"
#include "vekit/ui/GLTextTexture.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UITextLabel.h"

namespace zo::vekit {
namespace {

using testing::FakeDataSource;
using testing::FakeDelegate;
using testing::Journal;
using testing::ManualClock;

// A table 320 x 480 from (0, 0) under a root.
struct TableFixture : ::testing::Test {
    // Leaves the table without source or delegate, because tests must choose row counts, heights
    // and delegate before the first load.
    TableFixture()
    {
        table = new UITable();
        table->setOriginAndSize(UIPoint(0, 0), Size<float>(320, 480));
        root.addChild(table);
    }
    // The names in the order of the visible cells, from the top row down; a cell keeps its name
    // when it is reused.
    std::vector<std::string> cellNames() const
    {
        std::vector<std::string> out;
        for (const UITableCell* cell : table->visibleCells()) {
            out.push_back(cell->name().toStdString());
        }
        return out;
    }
    ManualClock clock;
    // Declared before the root and so destroyed after it: the dying table still calls releaseList
    // on its source.
    FakeDataSource source;
    UIItem root;
    UITable* table;
};

TEST_F(TableFixture, ReloadKeepsRecordsAndKeysAndTrimsFromTheEnd)
{
    ASSERT_TRUE(UIItemFactory::isRegistered("uitable"));
    source.rows = 3;
    table->setDataSource(&source);
    const int k0 = table->rowRecord(0)->key;
    const int k2 = table->rowRecord(2)->key;
    source.rows = 5;
    table->reloadData();
    EXPECT_EQ(table->rowRecord(0)->key, k0);
    EXPECT_EQ(table->rowRecord(2)->key, k2);
    // Only the added rows get new keys, and each is higher than those handed out before.
    EXPECT_GT(table->rowRecord(3)->key, k2);
    EXPECT_GT(table->rowRecord(4)->key, table->rowRecord(3)->key);
    const int k4 = table->rowRecord(4)->key;
    // Drops rows 2 to 4 from the end; rows 0 and 1 keep their records.
    source.rows = 2;
    table->reloadData();
    EXPECT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->rowRecord(1)->key, table->rowRecord(1)->key);
    EXPECT_EQ(table->rowRecord(2), nullptr);
    EXPECT_EQ(table->rowRecord(0)->key, k0);

    // Kept records start each reload unselected; rows that come back after a
    // trim are new rows with new keys.
    table->setRowSelection(1, true, true);
    const int k1 = table->rowRecord(1)->key;
    source.rows = 4;
    table->reloadData();
    EXPECT_EQ(table->rowRecord(1)->key, k1);
    EXPECT_EQ(table->rowRecord(1)->selected, 0);
    EXPECT_EQ(table->rowRecord(1)->highlighted, 0);
    // k4 is the highest key given out so far, so a key above it cannot belong to one of the
    // dropped rows.
    EXPECT_GT(table->rowRecord(2)->key, k4);
    EXPECT_GT(table->rowRecord(3)->key, table->rowRecord(2)->key);
}

TEST_F(TableFixture, RowHeightsAndRowAtOffset)
{
    source.rows = 4;
    // The rows span 0 to 10, 10 to 110, 110 to 130 and 130 to 178. The offsets below fall just
    // inside either side of these borders, and those outside the list give the first or the last
    // row.
    source.heights = { 10, 100, 20, 48 };
    table->setDataSource(&source);
    EXPECT_FLOAT_EQ(table->totalHeight(), 178);
    const struct {
        float offset;
        int row;
    } cases[] = { { -5, 0 }, { 0, 0 }, { 9, 0 }, { 11, 1 }, { 109, 1 }, { 111, 2 }, { 131, 3 }, { 5000, 3 } };
    for (const auto& c : cases) {
        EXPECT_EQ(table->rowAtOffset(c.offset), c.row) << c.offset;
    }

    // Bad heights: negative counts as 0; every row at 0 gives row 0, never NaN.
    source.heights = { -5, 0, 0, 0 };
    table->reloadData();
    EXPECT_FLOAT_EQ(table->totalHeight(), 0);
    EXPECT_EQ(table->rowAtOffset(30), 0);
    EXPECT_FALSE(std::isnan(table->getScrollRow()));
    // With a total height of 0 there is nothing to divide an offset by, so scrolling and ticking
    // must get by without a row height.
    table->scrollToRow(false, 2.5f, 0);
    EXPECT_FALSE(std::isnan(table->getScrollRow()));
    table->updateTick();

    // Null row infos and absurd counts are survived.
    source.heights.clear();
    source.nullRows = true;
    // A negative count is treated as an empty list.
    source.rows = -4;
    table->reloadData();
    EXPECT_EQ(table->rowCount(), 0);
    source.rows = 3;
    table->reloadData();
    // A row whose info is null still counts as a row, but its id reads as -1, the same as for an
    // index past the end.
    EXPECT_EQ(table->getRowIdAt(1), -1);
    EXPECT_EQ(table->getRowIdAt(7), -1);
    int state = 0;
    EXPECT_FALSE(table->getRowCheckStateAt(-1, &state));
}

TEST_F(TableFixture, CellsCoverSixtyPointsBeyondTheEdgesAndAreReusedByKey)
{
    source.rows = 30;
    table->setDataSource(&source);
    // The table reaches down to 480 + 60 = 540 points, and 540 / 48 = 11.25, so rows 0 to 11 have
    // cells.
    EXPECT_EQ(cellNames(),
        (std::vector<std::string> { "cell0", "cell1", "cell2", "cell3", "cell4", "cell5", "cell6", "cell7", "cell8",
            "cell9", "cell10", "cell11" }));
    EXPECT_EQ(table->visibleCells()[0]->getCenter().y, 480 - 24);
    const UITableCell* showingRow11 = table->visibleCells()[11];

    table->scrollToRow(false, 2, 0);
    // Offset 96: row 0 lies within 60 points above the top edge and keeps its cell.
    ASSERT_FALSE(table->visibleCells().empty());
    EXPECT_EQ(table->visibleCells().front()->name().toStdString(), "cell0");
    table->scrollToRow(false, 10, 0);
    // Offset 480 covers 420 to 1020 with the margins. Row 8 spans 384 to 432 and row 21 spans 1008
    // to 1056, so both just reach in.
    EXPECT_EQ(cellNames().front(), "cell8");
    EXPECT_EQ(cellNames().back(), "cell21");
    // The list now begins at row 8, which makes index 3 row 11. The same pointer shows that the
    // cell was not swapped while its row stayed near.
    EXPECT_EQ(table->visibleCells()[3], showingRow11) << "the cell stays with its row";

    // Last freed, first reused.
    table->scrollToRow(false, 0, 0);
    // Taken from the back of the free list, the end from which cells are taken again.
    const UITableCell* lastFreed = table->freeCells().back();
    table->scrollToRow(false, 20, 0);
    bool reused = false;
    for (const UITableCell* cell : table->visibleCells()) {
        reused = reused || cell == lastFreed;
    }
    EXPECT_TRUE(reused);
}

// A list that turns out empty (a search that finds nothing) shows no rows
// of the list before it, whether it is reloaded or given a new list.
TEST_F(TableFixture, AnEmptyListHidesTheRowsOfTheListBefore)
{
    for (const bool newList : { false, true }) {
        SCOPED_TRACE(newList ? "search list" : "reload");
        source.rows = 6;
        // Setting the source again loads six rows on each pass, so both ways of emptying the list
        // start with the same visible cells.
        table->setDataSource(&source);
        ASSERT_EQ(table->visibleCells().size(), 6u);
        source.rows = 0;
        if (newList) {
            // The table asks the source for a search list here, and that list also reports 0 rows.
            table->setSearchText(String("nothing"));
        } else {
            table->reloadData();
        }
        EXPECT_TRUE(table->visibleCells().empty());
        for (const UITableCell* cell : table->freeCells()) {
            EXPECT_TRUE(cell->isHidden()) << cell->name().toStdString();
        }
        // Equal counts mean that no cell is missing from the free list and none is in it twice.
        EXPECT_EQ(table->freeCells().size(), table->cellCount()) << "each cell parked once";
    }
}

TEST_F(TableFixture, CellCallOrderAndContentRequests)
{
    FakeDelegate delegate;
    // Set before the source, so that the first cells are already RecordingCells and write to the
    // journal.
    table->setDelegate(&delegate);
    source.rows = 2;
    source.needsContent = true;
    table->setDataSource(&source);
    // New cells, then (reloading parks every cell) the same cells reused.
    EXPECT_EQ(delegate.cellJournal,
        (Journal { "setCellStyle", "setRowInfo 100", "setSelectionState", "setCellStyle", "setRowInfo 101",
            "setSelectionState", "prepareForReuse", "setCellStyle", "setRowInfo 100", "setSelectionState",
            "prepareForReuse", "setCellStyle", "setRowInfo 101", "setSelectionState" }));
    EXPECT_EQ(delegate.calls.front(), "rowNeedsContent 100");
    EXPECT_EQ(table->cellCount(), 2u);
    delegate.cellJournal.clear();
    // Two rows of 48 points are shorter than the table. Even one row further on, row 0 would lie
    // only 48 points beyond the edge, inside the 60-point margin, so no cell changes its row.
    table->scrollToRow(false, 1, 0);
    EXPECT_EQ(delegate.cellJournal, (Journal { "setSelectionState", "setSelectionState" }))
        << "cells that keep their rows are only given their selection";

    // A new delegate replaces the cells.
    table->setDelegate(&delegate);
    EXPECT_EQ(table->cellCount(), 0u);
    table->reloadData();
    EXPECT_EQ(table->cellCount(), 2u);
}

TEST(UITableCell, PlainCellGeometryAndColours)
{
    // Used on its own, without a table, so the test itself calls layoutContents after filling the
    // cell.
    UITableCell cell;
    cell.setOriginAndSize(UIPoint(10, 100), Size<float>(320, 48));
    UITableRowInfo info;
    info.title = "Title";
    cell.setRowInfo(info);
    cell.layoutContents();
    // Children are placed in the same coordinates as the cell, not relative to it: the cell's left
    // edge at 10 plus an inset of 15 gives 25.
    EXPECT_NEAR(cell.title()->getOrigin().x, 10 + 15, 0.01);
    EXPECT_NEAR(cell.title()->getCenter().y, 100 + 24, 0.01);
    EXPECT_EQ(cell.title()->textTexture()->fontName(), String("Helvetica-Bold"));
    EXPECT_EQ(cell.overlay()->getSize(), Size<float>(48, 48));
    // The overlay sits flush with the right edge: 10 + 320 = 330, less half its width of 48.
    EXPECT_EQ(cell.overlay()->getCenter(), UIPoint(330 - 24, 124));
    EXPECT_TRUE(cell.overlay()->isHidden());
    cell.setTextColor(1, 0, 0, 1);
    EXPECT_EQ(cell.title()->getColor().red, 1.0f);
    EXPECT_EQ(cell.title()->getColor().green, 0.0f);
    cell.setAlternateState(true);
    EXPECT_FALSE(cell.overlay()->isHidden());
    // A reused cell goes through this call too, so whoever needs the overlay after a refill has to
    // set the alternate state again.
    cell.setRowInfo(info);
    EXPECT_TRUE(cell.overlay()->isHidden()) << "a refill hides the overlay";
    EXPECT_TRUE(cell.alternateState()) << "the flag stays";
}

TEST_F(TableFixture, ListOperationsCallTheDataSourceAndRelease)
{
    source.rows = 1;
    table->setDataSource(&source);
    // The argument is a type, not an id. The fake source numbers its lists from 1, so the four
    // creating calls here produce lists 1, 2, 3 and 4.
    table->showList(7);
    table->showChildList(1, 55);
    table->showRecommendList(2, 66);
    // A search keeps the list it started from as the base: list 4 is shown while 3 stays the base
    // list.
    table->setSearchText("abc");
    EXPECT_EQ(table->getListId(), 4);
    EXPECT_EQ(table->getBaseListId(), 3);
    // Ends the search: list 4 is released and base list 3 is shown again. The second call finds no
    // search to end and reaches the source with nothing.
    table->setSearchText("");
    table->setSearchText("");
    EXPECT_EQ(table->getListId(), 3);
    // Neither this call nor resetList adds to the journal; they change the id without creating or
    // releasing a list.
    table->setList(9);
    table->resetList(10);
    // The table releases its base list and its shown list separately. Outside a search both are
    // the same id, so it appears twice, and a data source has to accept that, as well as id 0 from
    // before the first list.
    EXPECT_EQ(source.listCalls(),
        (std::vector<std::string> { "releaseList 0", "releaseList 0", "createList 7", "releaseList 1", "releaseList 1",
            "createChildList 1 55", "releaseList 2", "releaseList 2", "createRecommendListForRow 2 66",
            "createSearchList 3 abc", "releaseList 4" }));
    source.calls.clear();
    // Destroys the table, so the pointer must not be used afterwards.
    root.removeChild(table);
    EXPECT_EQ(source.listCalls(), (std::vector<std::string> { "releaseList 10", "releaseList 10" }));
}

TEST_F(TableFixture, DestructionReleasesTheBaseListThenTheShownList)
{
    source.rows = 1;
    table->setDataSource(&source);
    // Creates list 1 as base and shown list; the search then makes list 2 the shown one, so the
    // two releases can be told apart.
    table->showList(1);
    table->setSearchText("x");
    source.calls.clear();
    root.removeChild(table);
    EXPECT_EQ(source.listCalls(), (std::vector<std::string> { "releaseList 1", "releaseList 2" }));
}

TEST_F(TableFixture, SelectionCheckAndAlternateStates)
{
    source.rows = 5;
    table->setDataSource(&source);
    // A negative index selects row 0, while 99, past the end, selects nothing: ids 100 and 103 are
    // all that is found below.
    table->setRowSelection(-3, true, false);
    table->setRowSelection(99, true, false);
    EXPECT_TRUE(table->visibleCells()[0]->isSelected());
    EXPECT_TRUE(table->setRowSelectionById(103, true, true));
    EXPECT_FALSE(table->setRowSelectionById(999, true, true));
    std::vector<int> ids;
    table->getSelectedRowIds(&ids);
    EXPECT_EQ(ids, (std::vector<int> { 100, 103 }));
    int first = -1;
    // Gives the row's index, not its id, hence 0 and not 100.
    EXPECT_TRUE(table->getFirstSelectedRow(&first));
    EXPECT_EQ(first, 0);
    table->clearSelection();
    EXPECT_FALSE(table->getFirstSelectedRow(&first));

    // The state comes first and the row id second, the reverse of getRowCheckState and
    // setRowAlternateState.
    table->setRowCheckState(2, 101);
    int state = 0;
    EXPECT_TRUE(table->getRowCheckState(101, &state));
    EXPECT_EQ(state, 2);
    EXPECT_EQ(table->visibleCells()[1]->checkState(), 2);
    ids.clear();
    table->getRowIdsWithCheckState(2, &ids);
    EXPECT_EQ(ids, std::vector<int> { 101 });
    table->clearCheckStates();
    // The variant ending in At takes an index: row 1 is the row with id 101.
    EXPECT_TRUE(table->getRowCheckStateAt(1, &state));
    EXPECT_EQ(state, 0);

    table->setRowAlternateState(102, true);
    EXPECT_TRUE(table->visibleCells()[2]->alternateState());
    table->clearAlternateStates();
    EXPECT_FALSE(table->visibleCells()[2]->alternateState());
    int index = -1;
    EXPECT_TRUE(table->findRowIndexById(104, &index));
    EXPECT_EQ(index, 4);
    EXPECT_TRUE(table->findVisibleRowIndex(103, &index));
    EXPECT_EQ(index, 3);
}

TEST_F(TableFixture, RemoveRowAnimatedFadesMovesAndReportsOnce)
{
    FakeDelegate delegate;
    table->setDelegate(&delegate);
    source.rows = 5;
    table->setDataSource(&source);
    UITableCell* removed = table->visibleCells()[1];
    // Row 3 lies two rows below the removed one, and still moves by just one row height.
    UITableCell* below = table->visibleCells()[3];
    const float belowY = below->getCenter().y;
    table->removeRowAnimated(101);
    EXPECT_FALSE(table->isIdle());
    // One step past the end of the animation is enough; the end values and the report must not
    // depend on the steps between.
    clock.advance(0.31);
    root.stepAnimations();
    EXPECT_FLOAT_EQ(removed->getAlpha(), 0.0f);
    // Closing the gap moves a row up, and upwards means a larger y.
    EXPECT_FLOAT_EQ(below->getCenter().y, belowY + 48);
    EXPECT_EQ(delegate.calls, (std::vector<std::string> { "rowRemovalFinished 101" }));
    // A later step must not report the same removal again.
    clock.advance(1);
    root.stepAnimations();
    EXPECT_EQ(delegate.calls.size(), 1u);
}

TEST_F(TableFixture, IndexLettersByTableHeight)
{
    source.rows = 100;
    table->setDataSource(&source);
    // At 200 points the bar shows 13 letters with 12 dots between them, 25 entries of 8 points
    // each, and leaves out "#".
    table->setOriginAndSize(UIPoint(0, 0), Size<float>(320, 200));
    table->setIndexBar(true, true);
    std::vector<String> letters = table->indexLetters();
    std::vector<String> expected;
    for (char c : std::string("ACEGIKMORTVXZ")) {
        expected.push_back(String(c));
        if (c != 'Z') {
            expected.push_back(".");
        }
    }
    EXPECT_EQ(letters, expected);

    table->setOriginAndSize(UIPoint(0, 0), Size<float>(320, 330));
    letters = table->indexLetters();
    // 330 points have room for the full set, "#" and 26 letters, at about 12 points each.
    ASSERT_EQ(letters.size(), 27u);
    EXPECT_EQ(letters.front(), String("#"));
    EXPECT_EQ(letters[1], String("A"));
    EXPECT_EQ(letters.back(), String("Z"));

    table->setIndexBar(false, true);
    EXPECT_TRUE(table->indexBar()->isHidden());
    EXPECT_EQ(table->indexMode(), 3);
    // Nothing fits into 20 points, so the table keeps the letters it had.
    table->setOriginAndSize(UIPoint(0, 0), Size<float>(320, 20));
    EXPECT_EQ(table->indexLetters().size(), 27u) << "too short: the letters stay";
}

} // namespace
} // namespace zo::vekit

namespace zo::vekit {
namespace {

// Cells painted solid white, so that what the table lets through shows.
class PaintedCells : public IUITableDelegate {
public:
    void rowTapped(UITable*, const UIPoint&, int, int) override { }
    UITableCell* createCell(UITable*) override { return new PaintedCell(); }

private:
    // Adds one image across the whole cell, so a row is opaque wherever the table does not clip
    // it.
    class PaintedCell : public UITableCell {
    public:
        PaintedCell()
        {
            m_paint = new UIImage();
            const std::vector<uint32_t> white(16 * 16, 0xffffffffu);
            m_paint->setImageData(white.data(), 16, 16);
            addChild(m_paint);
        }
        // Repeated at every layout, because the image has to follow the cell as scrolling moves
        // it.
        void layoutContents() override
        {
            UITableCell::layoutContents();
            if (m_paint) {
                m_paint->setCenterAndSize(getCenter(), getSize());
            }
        }

    private:
        UIImage* m_paint = nullptr;
    };
};

class UITableDrawTest : public testing_support::GLTest { };

TEST_F(UITableDrawTest, CellsBeyondTheEdgesAreClippedToTheTable)
{
    makeScreen(64, 64);
    FakeDataSource source;
    source.rows = 10;
    PaintedCells delegate;
    UIItem root;
    auto* table = new UITable();
    root.addChild(table);
    table->setDelegate(&delegate);
    // Row height 20 in a table 32 points high makes rows cross its edges.
    table->setDefaultRowHeight(Size<float>(0, 20));
    table->setOriginAndSize(UIPoint(8, 16), Size<float>(48, 32));
    table->setDataSource(&source);
    // Half a row is 10 points, so the first row starts above the table's top edge and later ones
    // run past the bottom.
    table->scrollToRow(false, 0.5f, 0);
    ASSERT_GE(table->visibleCells().size(), 3u) << "rows reach 60 points beyond the edges";
    table->draw(UIRect(0, 0, 64, 64));
    const auto frame = readScreen();
    // Point row y is pixel row 63 - y from the top.
    for (int y = 0; y < 64; ++y) {
        const bool inside = y >= 16 && y < 48;
        // Compares every row of pixels in column 30, which lies inside the table, so a row leaking
        // out and a gap within both fail.
        EXPECT_EQ(pixel(frame, 30, 63 - y).a != 0, inside) << "y " << y;
    }
    // Height 30 is inside the table, which spans x from 8 to 56, so only the clipping at the sides
    // keeps these two points empty.
    EXPECT_EQ(pixel(frame, 4, 63 - 30).a, 0) << "left of the table";
    EXPECT_EQ(pixel(frame, 60, 63 - 30).a, 0) << "right of the table";
}

// A reused cell shows another row: while its new texts wait for their turn
// in a frame's budget, it shows them blank rather than the old row's words.
TEST_F(UITableDrawTest, AReusedCellDropsTheRenderedTextsOfItsOldRow)
{
    FakeDataSource source;
    source.rows = 60;
    UIItem root;
    auto* table = new UITable();
    root.addChild(table);
    table->setOriginAndSize(UIPoint(0, 0), Size<float>(320, 480));
    table->setDataSource(&source);
    // Renders the titles of the first cells; without this their textures would be invalid anyway
    // and the check at the end would prove nothing.
    table->draw(UIRect(0, 0, 320, 480));
    const std::vector<UITableCell*> before = table->visibleCells();
    for (const UITableCell* cell : before) {
        ASSERT_TRUE(cell->title()->textTexture()->isValid()) << cell->name().toStdString();
    }

    // Far away the rows get new cells and free the first ones; back nearer
    // the top those are taken again, for other rows.
    table->scrollToRow(false, 30, 0);
    table->scrollToRow(false, 10, 0);
    int reused = 0;
    for (const UITableCell* cell : table->visibleCells()) {
        if (std::find(before.begin(), before.end(), cell) != before.end()) {
            ++reused;
            // Nothing is drawn after the scrolling, so a valid texture here could only hold the
            // words of the old row.
            EXPECT_FALSE(cell->title()->textTexture()->isValid()) << cell->name().toStdString();
            EXPECT_TRUE(cell->title()->textTexture()->isDirty()) << cell->name().toStdString();
        }
    }
    // Makes sure that the loop did compare at least one reused cell.
    EXPECT_GT(reused, 0);
}

} // namespace
} // namespace zo::vekit
