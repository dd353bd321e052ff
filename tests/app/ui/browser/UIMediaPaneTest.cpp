/*
 * Checks the media pane as a list with sorting, editing, an optional focus panel and touch
 * handling. The fixture builds a pane of a given kind on a fake data source and drives it through
 * table callbacks, messages, touches and a hand-advanced clock. Results are read from the pane's
 * state, from the calls the source recorded and from the messages sent. Reading the messages
 * empties the queue, so tests read it once to discard what their preparation caused and again for
 * the result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "BrowserViewTest.h"
#include "FakeMediaDataSource.h"
#include "app/ui/browser/UIMediaPane.h"
#include "app/ui/browser/UIMediaPaneFocusPanel.h"
#include "app/ui/deck/UILoadSlider.h"
#include "core/library/records/CoverArt.h"
#include "vekit/base/DeviceClass.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UITable.h"

using browser_test::FakeMediaDataSource;
using zo::kesk::UIMediaPane;
using zo::vekit::Size;
using zo::vekit::UIMessage;
using zo::vekit::UIPoint;

namespace {

// A pane of 480 x 600 points at the origin listing 12 rows of 50 points.
class UIMediaPaneTest : public browser_test::BrowserViewTest {
protected:
    // Replaces any earlier pane, so one test can go through several kinds. The list shown has id
    // 7, which the tests expect back as "datasetid", and row ids start at 100: row 103 is the
    // fourth row.
    UIMediaPane* makePane(int kind, int rows = 12)
    {
        // The old pane leaves the tree before its data source is replaced below, since it was
        // given only a plain pointer to that source.
        if (m_pane != nullptr) {
            m_root->removeChild(m_pane);
        }
        m_source = std::make_unique<FakeMediaDataSource>(rows);
        m_pane = new UIMediaPane(kind);
        m_root->addChild(m_pane);
        m_pane->setOriginAndSize(UIPoint(0, 0), Size<float>(480, 600));
        m_pane->setDataSource(m_source.get());
        m_pane->showList(7);
        // Drops the messages caused by building and filling the pane, so a test sees just its own.
        messages();
        return m_pane;
    }
    // Plays the given time in frames of 1/60 second. Each frame moves the clock first, then the
    // animations, then the pane, so run(0.5) is about 30 updates.
    void run(double seconds)
    {
        for (double t = 0; t < seconds; t += 1.0 / 60) {
            m_clock.advance(1.0 / 60);
            m_root->stepAnimations();
            m_pane->update();
        }
    }
    // Calls the table's row callback on the pane directly, without going through touch handling.
    void tableTap(int rowId) { m_pane->rowTapped(m_pane->table(), UIPoint(), rowId, 1); }
    // Acts as a released button with this id and keeps in m_consumed whether the pane handled the
    // message.
    void release(int id)
    {
        UIMessage message(kUIMsgButtonReleased);
        message.setInt("id", id);
        m_consumed = m_pane->handleMessage(message);
    }
    // Returns -999 when the message has no such field, so an absent value cannot pass for zero.
    static float floatOf(const UIMessage& message, const char* name)
    {
        float value = -999.0f;
        message.getFloat(name, value);
        return value;
    }
    // Takes all waiting messages and keeps those of one type; the others are lost. A test that
    // needs two types must read messages() once and search the result itself.
    std::vector<UIMessage> ofType(uint32_t type)
    {
        std::vector<UIMessage> out;
        for (const UIMessage& message : messages()) {
            if (message.getType() == type) {
                out.push_back(message);
            }
        }
        return out;
    }

    std::unique_ptr<FakeMediaDataSource> m_source;
    UIMediaPane* m_pane = nullptr;
    bool m_consumed = false;
};

TEST_F(UIMediaPaneTest, AKindOutOfRangeBuildsTheRootPaneWithKindZero)
{
    makePane(17);
    EXPECT_EQ(m_pane->kind(), 0);
    EXPECT_STREQ(m_pane->name().c_str(), "resource_root_pane");
    ASSERT_NE(m_pane->table(), nullptr);
    // The table's id is 17 even though the pane's kind has fallen back to 0.
    EXPECT_EQ(m_pane->table()->getId(), 17);
    EXPECT_TRUE(m_pane->sortButtons().empty());
    EXPECT_EQ(m_pane->focusPanel(), nullptr);

    makePane(8);
    EXPECT_STREQ(m_pane->name().c_str(), "detail_pane");
    EXPECT_NE(m_pane->focusPanel(), nullptr);
    EXPECT_TRUE(m_pane->isFocusOpen());
    makePane(1);
    EXPECT_EQ(m_pane->sortButtons().size(), 6u);
    for (const zo::vekit::UIButton* button : m_pane->sortButtons()) {
        // Of the six buttons, only 304 is hidden for this kind.
        EXPECT_EQ(button->isHidden(), button->getId() == 304);
    }
}

// Lists of playlists and of recordings have no track fields to sort by:
// they keep their edit button, not the tracks' sort buttons.
TEST_F(UIMediaPaneTest, PlaylistAndRecordingListsOfferNoSortButtons)
{
    // Both kinds build the same "group_pane", told apart only by the number.
    for (int kind : { 4, 10 }) {
        makePane(kind);
        EXPECT_STREQ(m_pane->name().c_str(), "group_pane");
        EXPECT_TRUE(m_pane->sortButtons().empty()) << kind;
        zo::vekit::UIItem* edit = nullptr;
        EXPECT_TRUE(m_pane->findChildByName(zo::vekit::String("edit"), edit)) << kind;
    }
}

TEST_F(UIMediaPaneTest, ContentRequestsCountPagesOnlyBeyondTheFirstRow)
{
    makePane(1);
    // Asks for rows 0, 3 and 4 and for one that does not exist. The pages expected are 0, 1 and 2,
    // and the unknown row's request is still sent with its id.
    m_pane->rowNeedsContent(m_pane->table(), 100);
    m_pane->rowNeedsContent(m_pane->table(), 103);
    m_pane->rowNeedsContent(m_pane->table(), 104);
    m_pane->rowNeedsContent(m_pane->table(), 999); // unknown row: no page, no index
    const auto sent = ofType(kUIMsgBrowserRowNeedsContent);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(intOf(sent[0], "browserPage"), 0);
    EXPECT_EQ(intOf(sent[0], "tableRowNum"), 0);
    EXPECT_EQ(intOf(sent[1], "browserPage"), 1);
    EXPECT_EQ(intOf(sent[2], "browserPage"), 2);
    EXPECT_EQ(intOf(sent[2], "tableRowNum"), 4);
    // The value -999 means the field is absent from the message.
    EXPECT_EQ(intOf(sent[3], "browserPage"), -999);
    EXPECT_EQ(intOf(sent[3], "tableSelectedID"), 999);
    EXPECT_EQ(intOf(sent[3], "datasetid"), 7);
}

TEST_F(UIMediaPaneTest, RemovalsTellTheBrowserByKind)
{
    // The message types are compared in order, so kind 10 must send 121 before 49. Kind 5 must
    // send nothing at all.
    struct Case {
        int kind;
        std::vector<uint32_t> sent;
    } cases[] = { { 10, { 121, 49 } }, { 5, {} }, { 1, { 103 } }, { 4, { 102 } }, { 13, { 103 } } };
    for (const Case& c : cases) {
        makePane(c.kind);
        m_pane->rowRemovalFinished(m_pane->table(), 104);
        const auto sent = messages();
        EXPECT_EQ(types(sent), c.sent) << c.kind;
        for (const UIMessage& message : sent) {
            EXPECT_EQ(intOf(message, "datasetid"), 7);
            EXPECT_EQ(intOf(message, "tableSelectedID"), 104);
        }
    }
}

TEST_F(UIMediaPaneTest, TapsWhileTickingRowsSendNoRowTap)
{
    for (int kind : { 1, 2 }) {
        makePane(kind);
        ASSERT_NE(m_pane->editButton(), nullptr);
        tableTap(102);
        const auto tapped = ofType(kUIMsgBrowserRowTapped);
        ASSERT_EQ(tapped.size(), 1u);
        EXPECT_EQ(intOf(tapped[0], "tableSelectedID"), 102);
        bool folder = false;
        // getBool tells whether the field exists and the variable holds its value, so both have to
        // be true.
        EXPECT_TRUE(tapped[0].getBool("folder", folder) && folder);
        // With flag 0x4 edit mode ticks rows, and a tap there must not open the row as well.
        m_pane->setListEditFlags(0x4);
        m_pane->setEditMode(true);
        messages();
        tableTap(101);
        EXPECT_TRUE(ofType(kUIMsgBrowserRowTapped).empty()) << kind;
        // The flags change while edit mode stays on, so it is the kind of editing, not edit mode
        // itself, that holds taps back.
        m_pane->setListEditFlags(0x1); // delete controls: taps still select
        tableTap(101);
        EXPECT_EQ(ofType(kUIMsgBrowserRowTapped).size(), 1u) << kind;
    }
}

TEST_F(UIMediaPaneTest, PhoneTapsScrollTheTappedRowNearTheTop)
{
    useDevice(false, 1);
    // The tapped row ends up one below the top, so row 5 scrolls to 4 and row 12 to 11, while row
    // 0 cannot go higher. The value 27 for row 29 is capped further by the last page whenever more
    // than three rows fit.
    struct Case {
        int row;
        float scroll;
    } cases[] = { { 0, 0.0f }, { 29, 27.0f }, { 5, 4.0f }, { 12, 11.0f } };
    for (const Case& c : cases) {
        makePane(8, 30);
        tableTap(100 + c.row);
        // Half a second gives the scroll time to finish before its position is read.
        run(0.5);
        // The list never scrolls past its last page.
        const float lastPage = 30.0f - m_pane->visibleRowCount().first;
        EXPECT_NEAR(m_pane->getScrollRow(), std::min(c.scroll, lastPage), 0.05f) << c.row;
    }
}

TEST_F(UIMediaPaneTest, OnlyWholePixelSizeChangesRedrawAgainTenFramesLater)
{
    makePane(1);
    // Lets the redraws caused by building the pane run out, so the countdown starts from zero.
    run(0.2);
    ASSERT_EQ(m_pane->redrawCountdown(), 0);
    // 480.3 by 600.2 is still 480 by 600 in whole pixels, so no second redraw is due.
    m_pane->setSize(Size<float>(480.3f, 600.2f));
    EXPECT_EQ(m_pane->redrawCountdown(), 0);
    m_pane->setSize(Size<float>(481.0f, 600.0f));
    EXPECT_EQ(m_pane->redrawCountdown(), 10);
    // Each update takes one off the countdown, which reaches zero at the tenth.
    for (int frame = 1; frame <= 10; ++frame) {
        m_pane->update();
        EXPECT_EQ(m_pane->redrawCountdown(), 10 - frame);
    }

    // The cache is on exactly while pane and table are idle.
    EXPECT_TRUE(m_pane->isCacheEnabled());
    m_pane->scrollToRow(3.0f, 0.3f, false);
    // One update is needed for the pane to notice that the table is moving and switch its cache
    // off.
    m_pane->update();
    EXPECT_FALSE(m_pane->isCacheEnabled());
    run(1.0);
    EXPECT_TRUE(m_pane->isCacheEnabled());
}

TEST_F(UIMediaPaneTest, CheckMessagesKeepTheFolderBit)
{
    makePane(1);
    UIMessage tick(kUIMsgCellCheckToggled);
    tick.setInt("id", 102); // a folder row
    tick.setBool("enable", true);
    EXPECT_TRUE(m_pane->handleMessage(tick));
    int state = 0;
    ASSERT_TRUE(m_pane->table()->getRowCheckState(102, &state));
    // The state combines the folder bit 0x10000 with the tick 0x1. Unticking must clear only the
    // low bit and leave 0x10000.
    EXPECT_EQ(state, 0x10001);
    // Without "enable" the message counts as an untick.
    UIMessage untick(kUIMsgCellCheckToggled);
    untick.setInt("id", 102);
    EXPECT_TRUE(m_pane->handleMessage(untick));
    ASSERT_TRUE(m_pane->table()->getRowCheckState(102, &state));
    EXPECT_EQ(state, 0x10000);
    // A message that names no row cannot be applied, so the pane reports it as not handled.
    UIMessage noId(kUIMsgCellCheckToggled);
    EXPECT_FALSE(m_pane->handleMessage(noId));
    UIMessage noIdReveal(kUIMsgCellAlternateState);
    EXPECT_FALSE(m_pane->handleMessage(noIdReveal));
}

TEST_F(UIMediaPaneTest, RowGeometryQueriesSurviveShortListsAndRowsWithoutHeight)
{
    makePane(1, 10);
    const auto [visible, height] = m_pane->visibleRowCount();
    // These two conditions give the next check its meaning: all ten rows fit, yet row 9 lies below
    // the middle. With 12 rows visible, centring it would ask for 9 - 6 = 3, which must be held at
    // 0.
    ASSERT_GT(visible, 10.0f);
    ASSERT_LT(visible / 2, 9.0f);
    EXPECT_GT(height, 0.0f);
    m_pane->centerRow(109, 0.0f); // fewer rows than fit: stays at the top
    EXPECT_FLOAT_EQ(m_pane->getScrollRow(), 0.0f);
    // An empty list has a row height of 0, so centring must cope with that and with a row that
    // does not exist.
    makePane(1, 0);
    EXPECT_EQ(m_pane->visibleRowCount().second, 0.0f);
    m_pane->centerRow(100, 0.0f);
    EXPECT_FLOAT_EQ(m_pane->getScrollRow(), 0.0f);
}

TEST_F(UIMediaPaneTest, FocusPanelCallsPassThroughOnlyWithAPanel)
{
    // This kind has no focus panel, so each call below has nothing to pass on and must leave the
    // pane idle.
    makePane(1);
    m_pane->markIdle(true, false, 1);
    m_pane->updateFocusButtons(1, true);
    m_pane->refreshFocusState(0x2);
    m_pane->showCoverArt(zo::kesk::CoverArt());
    EXPECT_TRUE(m_pane->isIdle());

    makePane(8);
    m_pane->markIdle(true, false, 1); // lights deck A: a change
    EXPECT_FALSE(m_pane->isIdle());
    m_pane->update();
    m_pane->markIdle(true, false, 1); // the same again
    // Where isFastDeviceForSliders() is true, the pane may stay busy even though nothing changed.
    EXPECT_TRUE(m_pane->isIdle() || isFastDeviceForSliders());
    EXPECT_TRUE(m_pane->focusPanel()->loadSlider()->isDeckLit(0));
}

TEST_F(UIMediaPaneTest, RowsListInTheKindOfTheirItemAndUnloadedRowsInNone)
{
    makePane(1);
    EXPECT_EQ(m_pane->rowItemType(103), 1);
    EXPECT_EQ(m_pane->paneKindForRow(103), 1);
    // An id the source does not know gives type and kind 0 and is neither editable nor a folder.
    EXPECT_EQ(m_pane->rowItemType(999), 0);
    EXPECT_EQ(m_pane->paneKindForRow(999), 0);
    EXPECT_FALSE(m_pane->isRowEditable(999));
    EXPECT_FALSE(m_pane->isFolderRow(999));
    // Before anything is selected the pane returns a default id. Row 103 then yields item 4 of
    // type 1.
    EXPECT_EQ(m_pane->selectedAsset(), AssetResID());
    EXPECT_TRUE(m_pane->selectRow(103));
    EXPECT_EQ(m_pane->selectedAsset(), AssetResID(4, 1));
    EXPECT_EQ(m_pane->firstSelectedRowId(), 103);
    makePane(9);
    // In a pane of kind 9 the same row reports 9 instead of the 1 it gave above.
    EXPECT_EQ(m_pane->paneKindForRow(103), 9);
}

// --- Sorting and edit mode ---

TEST_F(UIMediaPaneTest, SortKeysNormaliseAndReportTheirDirection)
{
    makePane(1);
    // Descending order is written as the odd key plus one: 30 sorts by 29 descending and 42 by 41
    // descending. Key 28 is a second way to say 29 descending and is reported as 30.
    struct Case {
        int key;
        int sortedBy;
        bool descending;
        int reported;
    } cases[] = { { 28, 29, true, 30 }, { 30, 29, true, 30 }, { 29, 29, false, 29 }, { 42, 41, true, 42 } };
    for (const Case& c : cases) {
        m_source->sorts.clear();
        m_pane->setSortOrder(c.key);
        ASSERT_EQ(m_source->sorts.size(), 1u);
        EXPECT_EQ(m_source->sorts[0], std::make_pair(c.sortedBy, c.descending)) << c.key;
        const auto sent = ofType(kUIMsgSortOrderChanged);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(intOf(sent[0], "ivalue"), c.reported) << c.key;
        EXPECT_EQ(intOf(sent[0], "datasetid"), 7);
    }
}

TEST_F(UIMediaPaneTest, TogglingFlipsOnlyARepeatedKey)
{
    makePane(1);
    // Key 43 has no direction, so repeating it neither flips the order nor sends a message.
    m_pane->toggleSort(43);
    m_pane->toggleSort(43);
    EXPECT_FALSE(m_pane->isSortDescending());
    EXPECT_TRUE(ofType(kUIMsgSortOrderChanged).empty());

    // The first call picks key 35 ascending, the second flips it and the third flips it back,
    // reported as 35, 36 and 35.
    m_pane->toggleSort(35);
    m_pane->toggleSort(35);
    EXPECT_TRUE(m_pane->isSortDescending());
    m_pane->toggleSort(35);
    EXPECT_FALSE(m_pane->isSortDescending());
    auto sent = ofType(kUIMsgSortOrderChanged);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(intOf(sent[0], "ivalue"), 35);
    EXPECT_EQ(intOf(sent[1], "ivalue"), 36);
    EXPECT_EQ(intOf(sent[2], "ivalue"), 35);

    // Setting the key first makes the toggle below a repeat, so it flips at once.
    m_pane->setSortKey(0);
    m_pane->toggleSort(0); // flips, and still reports 0
    EXPECT_TRUE(m_pane->isSortDescending());
    sent = ofType(kUIMsgSortOrderChanged);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(intOf(sent[0], "ivalue"), 0);
}

TEST_F(UIMediaPaneTest, StoredSortOrdersActivateTheirButton)
{
    makePane(1);
    // The order saved with a list arrives in the message that also brings its row count.
    auto stored = [&](int value) {
        UIMessage message(kUIMsgDataSetCount);
        message.setInt("ivalue", value);
        m_pane->handleEngineMessage(message);
    };
    // 36 is key 35 descending, and 303 is the button for that key.
    stored(36);
    EXPECT_EQ(UIMediaPane::activeButtonId(m_pane->sortButtons()), 303);
    EXPECT_EQ(m_pane->getSortKey(), 35);
    EXPECT_TRUE(m_pane->isSortDescending());
    stored(0); // ignored
    EXPECT_EQ(m_pane->getSortKey(), 35);
    EXPECT_TRUE(m_pane->isSortDescending());
    stored(31); // no button for 31
    EXPECT_EQ(UIMediaPane::activeButtonId(m_pane->sortButtons()), 0);
    EXPECT_EQ(m_pane->getSortKey(), 31);
    EXPECT_FALSE(m_pane->isSortDescending());
    stored(28); // as 29 descending, like a sort order of 28
    EXPECT_EQ(m_pane->getSortKey(), 29);
    EXPECT_TRUE(m_pane->isSortDescending());
}

TEST_F(UIMediaPaneTest, EditingAPlaylistSwitchesToItsOwnOrderAndReloadsAfterwards)
{
    makePane(2);
    // The parent is what lets the pane load its rows again as a child list. The next test shows
    // that without one, the playlist order only sorts.
    m_pane->setParentRow(8, 3);
    m_pane->setListEditFlags(0x1);
    // Starts from another order than 41, so the switch made by edit mode can be seen.
    m_pane->setSortOrder(33);
    messages();
    m_source->childLists.clear();
    m_pane->setEditMode(true);
    const auto sent = messages();
    ASSERT_FALSE(sent.empty());
    // The change of mode has to be announced before the messages that follow from sorting and
    // reloading.
    EXPECT_EQ(sent[0].getType(), static_cast<uint32_t>(kUIMsgEditModeChanged));
    EXPECT_EQ(m_pane->getSortKey(), 41);
    EXPECT_FALSE(m_pane->isSortDescending());
    EXPECT_EQ(m_source->childLists.size(), 1u);
    EXPECT_EQ(UIMediaPane::activeButtonId(m_pane->sortButtons()), 305);
    // Editing works on the playlist's own order, so another sort must not be chosen meanwhile: the
    // buttons are dimmed and refuse touches.
    for (const zo::vekit::UIButton* button : m_pane->sortButtons()) {
        EXPECT_FLOAT_EQ(button->getAlpha(), 0.4f);
        EXPECT_FALSE(button->isTouchable());
    }
    EXPECT_EQ(m_pane->table()->getCellMode(), 0x1);

    // Leaving edit mode only notes that a reload is due. It runs when the cells report their new
    // layout, which also clears the note, so it happens once.
    m_pane->setEditMode(false);
    EXPECT_TRUE(m_pane->reloadsOnCellLayout());
    EXPECT_EQ(m_pane->table()->getCellMode(), 0);
    EXPECT_TRUE(m_pane->handleMessage(UIMessage(kUIMsgCellLayoutChanged)));
    EXPECT_FALSE(m_pane->reloadsOnCellLayout());
    EXPECT_EQ(m_source->childLists.size(), 2u);
    for (const zo::vekit::UIButton* button : m_pane->sortButtons()) {
        EXPECT_FLOAT_EQ(button->getAlpha(), 1.0f);
        EXPECT_TRUE(button->isTouchable());
    }
}

TEST_F(UIMediaPaneTest, APaneWithoutEditButtonIgnoresEditModeAndPlaylistOrderWithoutParentOnlySorts)
{
    makePane(16);
    ASSERT_EQ(m_pane->editButton(), nullptr);
    m_pane->setEditMode(true);
    EXPECT_TRUE(ofType(kUIMsgEditModeChanged).empty());
    EXPECT_FALSE(m_pane->isEditing());

    makePane(1);
    m_source->childLists.clear();
    // Button 305 selects key 41, the playlist's own order, and sets flag 0x2. Button 300 selects
    // key 33 and clears that flag again.
    release(305);
    EXPECT_TRUE(m_consumed);
    EXPECT_TRUE(m_source->childLists.empty());
    EXPECT_EQ(m_pane->getSortKey(), 41);
    EXPECT_EQ(m_pane->listEditFlags() & 0x2, 0x2);
    release(300);
    EXPECT_EQ(m_pane->getSortKey(), 33);
    EXPECT_EQ(m_pane->listEditFlags() & 0x2, 0);
    // No button has this id, so the message must be left for others to handle.
    release(350);
    EXPECT_FALSE(m_consumed);
}

// --- Touches ---

TEST_F(UIMediaPaneTest, ASidewaysFirstMoveSwipesThePanesAndCancelsTheList)
{
    makePane(1);
    const UIPoint start(200, 300);
    touchDown(start);
    // The pane receives the touch and passes it on to the table, so both follow it until the
    // direction is known.
    ASSERT_EQ(m_handler, m_pane);
    EXPECT_EQ(m_pane->table()->openTouchCount(), 1u);
    m_clock.advance(0.05);
    // 60 points sideways against 30 down makes this a swipe. The table's touch is closed, so the
    // list neither scrolls nor takes the release as a tap.
    touchMove(UIPoint(260, 270));
    EXPECT_EQ(m_pane->table()->openTouchCount(), 0u);
    EXPECT_FLOAT_EQ(m_pane->getScrollRow(), 0.0f);
    auto swipes = ofType(kUIMsgPaneSwipe);
    ASSERT_EQ(swipes.size(), 1u);
    EXPECT_FLOAT_EQ(floatOf(swipes[0], "xMoveSize"), 60.0f);
    EXPECT_FLOAT_EQ(floatOf(swipes[0], "xPosStart"), 200.0f);
    touchUp(UIPoint(260, 270));
    swipes = ofType(kUIMsgPaneSwipe);
    ASSERT_EQ(swipes.size(), 1u);
    bool final = false;
    EXPECT_TRUE(swipes[0].getBool("finalUpdate", final) && final);
    EXPECT_FLOAT_EQ(floatOf(swipes[0], "xMoveVelocity"), 0.0f); // released on its first move
    EXPECT_TRUE(m_pane->touches().empty());
}

TEST_F(UIMediaPaneTest, AVerticalDragBelongsToTheListForGood)
{
    makePane(1);
    touchDown(UIPoint(200, 300));
    m_clock.advance(0.02);
    // 2 points sideways and 15 up give the touch to the list. The later jump of almost 100 points
    // sideways must not turn it into a swipe.
    touchMove(UIPoint(202, 315));
    m_clock.advance(0.02);
    touchMove(UIPoint(300, 340)); // far sideways now
    m_clock.advance(0.02);
    touchMove(UIPoint(300, 360));
    // Read once and kept, because both counts below need the same messages.
    const auto sent = messages();
    EXPECT_TRUE(std::none_of(sent.begin(), sent.end(), [](const UIMessage& m) { return m.getType() == 69u; }));
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const UIMessage& m) { return m.getType() == 71u; }), 2);
    ASSERT_EQ(m_pane->touches().count(), 1u);
    EXPECT_EQ(m_pane->touches()[0]->state, zo::kesk::UIMediaPaneTouch::kPassedOn);
    EXPECT_TRUE(std::isfinite(m_pane->touches()[0]->velocityY));
    touchUp(UIPoint(300, 360));
    EXPECT_TRUE(ofType(kUIMsgBrowserRowTapped).empty()); // the drag is no tap
}

TEST_F(UIMediaPaneTest, ShortMovesStayUndecidedAndReachTheTouchedChild)
{
    makePane(1);
    touchDown(UIPoint(200, 540));
    // The clock stands still between these moves, so a speed computed from them would divide by
    // zero time. It has to stay at its starting value of 0.
    touchMove(UIPoint(240, 545)); // 40 sideways, 5 up
    touchMove(UIPoint(250, 550)); // same instant: the speed is kept, never infinite
    ASSERT_EQ(m_pane->touches().count(), 1u);
    EXPECT_EQ(m_pane->touches()[0]->state, zo::kesk::UIMediaPaneTouch::kUndecided);
    EXPECT_EQ(m_pane->touches()[0]->velocityX, 0.0f);
    // A second finger is ignored entirely.
    zo::vekit::UIItem* second = nullptr;
    m_pane->touchBegan(UIPoint(100, 100), 2, &second);
    m_pane->touchMoved(UIPoint(300, 100), 2);
    m_pane->touchEnded(UIPoint(300, 100), 2);
    EXPECT_EQ(m_pane->touches().count(), 1u);
    EXPECT_TRUE(ofType(kUIMsgPaneSwipe).empty());
    m_clock.advance(0.05);
    touchUp(UIPoint(250, 550));
    EXPECT_EQ(m_pane->table()->openTouchCount(), 0u);
    EXPECT_TRUE(m_pane->touches().empty());
}

TEST_F(UIMediaPaneTest, DraggingTheOpenPhoneFocusPanelUpPastItsStripScrollsTheList)
{
    useDevice(false, 1);
    makePane(8, 30);
    run(0.1);
    const float panelTop = 600;
    const float panelHeight = m_pane->focusPanel()->getHeight();
    ASSERT_GT(panelHeight, 40.0f);
    // Heights count upwards here, so a smaller y lies further down and the drag below rises by 20
    // points each step.
    const UIPoint start(100, panelTop - panelHeight - 30); // on the list, below the open panel
    touchDown(start);
    // The drag goes 120 points further than the panel is high, so it first closes the panel and
    // still has movement left for the list.
    for (float dy = 20; dy <= panelHeight + 120; dy += 20) {
        m_clock.advance(0.016);
        touchMove(UIPoint(100, start.y + dy));
    }
    EXPECT_FALSE(m_pane->isFocusOpen());
    // The closed panel leaves a strip of 40 points at the top of the pane, so its origin is at 600
    // - 40 = 560.
    EXPECT_FLOAT_EQ(m_pane->focusPanel()->getOrigin().y, panelTop - 40);
    ASSERT_EQ(m_pane->touches().count(), 1u);
    EXPECT_EQ(m_pane->touches()[0]->state, zo::kesk::UIMediaPaneTouch::kPassedOn);
    // The touch that began by moving the panel now belongs to the table, without the finger being
    // lifted.
    EXPECT_EQ(m_pane->touches()[0]->targetSerial, m_pane->table()->getSerial());
    EXPECT_GT(m_pane->getScrollRow(), 0.5f);
    touchUp(UIPoint(100, start.y + panelHeight + 120));
}

TEST_F(UIMediaPaneTest, OnATabletTheFocusPanelNeverFollowsTheFinger)
{
    makePane(8, 30);
    const float panelY = m_pane->focusPanel()->getOrigin().y;
    // The finger starts in the middle of the panel and moves down 200 points, yet neither the
    // panel's position nor its open state may change.
    const UIPoint start(100, m_pane->focusPanel()->getCenter().y);
    touchDown(start);
    for (float dy = 20; dy <= 200; dy += 20) {
        m_clock.advance(0.016);
        touchMove(UIPoint(100, start.y - dy));
    }
    touchUp(UIPoint(100, start.y - 200));
    EXPECT_FLOAT_EQ(m_pane->focusPanel()->getOrigin().y, panelY);
    EXPECT_TRUE(m_pane->isFocusOpen());
}

} // namespace
