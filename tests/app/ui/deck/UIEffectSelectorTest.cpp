/*
 * Checks an effect selector on its own: a select button, a list, a lock button and a pull-down
 * hint, all belonging to one slot. The fixture places it in the deck test tree, and the tests tap
 * it, hit-test it or call its touch methods directly. Button releases are then picked out of the
 * captured messages, where they should carry the button's id and the slot. Where the list is
 * shown, Rows serves as both its data source and its delegate, and it must be set before the list
 * is unhidden.
 */
#include <gtest/gtest.h>

#include "DeckViewTest.h"
#include "app/ui/deck/UIEffectSelector.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/IUITableDataSource.h"
#include "vekit/ui/IUITableDelegate.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIResourceItem.h"
#include "vekit/ui/UITable.h"
#include "vekit/ui/UITableCell.h"
#include "vekit/ui/UITableRowInfo.h"

using zo::kesk::UIEffectSelector;
using zo::vekit::Size;
using zo::vekit::UIMessage;
using zo::vekit::UIPoint;

namespace {

// Forty rows of plain cells.
class Rows : public zo::vekit::IUITableDataSource, public zo::vekit::IUITableDelegate {
public:
    int numberOfRows(zo::vekit::UITable*) override { return 40; }
    // Row infos and cells are new heap objects that pass to the caller; Rows keeps no pointer to
    // them.
    zo::vekit::UITableRowInfo* rowInfo(zo::vekit::UITable*, int) override { return new zo::vekit::UITableRowInfo(); }
    // The row id equals the row number. The counter goes up with each fill, which is how a test
    // sees that the list was really reloaded.
    void fillRow(zo::vekit::UITable*, int row, zo::vekit::UITableRowInfo* info) override
    {
        info->rowId = row;
        ++filled;
    }
    void rowTapped(zo::vekit::UITable*, const UIPoint&, int rowId, int) override { tapped.push_back(rowId); }
    zo::vekit::UITableCell* createCell(zo::vekit::UITable*) override { return new zo::vekit::UITableCell(); }

    int filled = 0;
    std::vector<int> tapped;
};

// Builds a selector for slot 2, 150 wide and starting at x = 100. Children are positioned in the
// same coordinates as the selector, so expected x values include that 100.
class UIEffectSelectorTest : public deck_test::DeckViewTest {
protected:
    void SetUp() override
    {
        DeckViewTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        m_selector = new UIEffectSelector();
        m_root->addChild(m_selector);
        m_selector->setOriginAndSize(UIPoint(100, 0), Size<float>(150, 400));
        // A slot other than 0 shows that the number in a message was really taken from the
        // selector and isn't a default.
        m_selector->setSlotIndex(2);
        ASSERT_NE(m_selector->selectButton(), nullptr);
        ASSERT_NE(m_selector->list(), nullptr);
        ASSERT_NE(m_selector->lockButton(), nullptr);
        ASSERT_NE(m_selector->pullDownButton(), nullptr);
    }
    // Keeps just the button releases. messages() empties the captured list, so other types are
    // dropped here and a second call sees only what came later.
    std::vector<UIMessage> releases()
    {
        std::vector<UIMessage> out;
        for (const UIMessage& m : messages()) {
            if (m.getType() == kUIMsgButtonReleased) {
                out.push_back(m);
            }
        }
        return out;
    }

    // Outlives the tree, which the base tears down first.
    Rows m_rows;
    UIEffectSelector* m_selector = nullptr;
};

TEST_F(UIEffectSelectorTest, StartsWithOnlyTheSelectButton)
{
    EXPECT_EQ(m_selector->selectButton()->getId(), 603);
    EXPECT_EQ(m_selector->lockButton()->getId(), 604);
    EXPECT_TRUE(m_selector->list()->isHidden());
    EXPECT_TRUE(m_selector->lockButton()->isHidden());
    EXPECT_TRUE(m_selector->pullDownButton()->isHidden());
    EXPECT_TRUE(m_selector->pullDownImage()->isHidden());
    EXPECT_FALSE(m_selector->isPullDownHintShown());
    EXPECT_FALSE(m_selector->isOpen());
    EXPECT_FALSE(m_selector->isLocked());
    EXPECT_GT(m_selector->selectButtonHeight(), 0.0f);

    // The two arguments are separate: the first sets the locked state, the second shows or hides
    // the lock button. A selector can therefore be locked with no lock button in view.
    m_selector->setLocked(true, false);
    EXPECT_TRUE(m_selector->isLocked());
    EXPECT_TRUE(m_selector->lockButton()->isHidden());
    m_selector->setLocked(true, true);
    EXPECT_FALSE(m_selector->lockButton()->isHidden());
    m_selector->showPullDownHint(true);
    EXPECT_TRUE(m_selector->isPullDownHintShown());
    EXPECT_FALSE(m_selector->pullDownImage()->isHidden());
}

TEST_F(UIEffectSelectorTest, SelectAndLockReleasesReachTheParentWithTheSlot)
{
    tap(m_selector->selectButton()->getCenter());
    auto sent = releases();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(intOf(sent[0], "id"), 603);
    EXPECT_EQ(intOf(sent[0], "fxslot"), 2);

    // The lock button starts hidden and has to be shown before a tap can land on it.
    m_selector->setLocked(true, true);
    tap(m_selector->lockButton()->getCenter());
    sent = releases();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(intOf(sent[0], "id"), 604);
    EXPECT_EQ(intOf(sent[0], "fxslot"), 2);

    // The hint's button ends its messages in the selector.
    m_selector->showPullDownHint(true);
    tap(m_selector->pullDownButton()->getCenter());
    // Looks at messages of every type, not just releases. The releases() call above has already
    // emptied the list, so anything found would come from this tap.
    EXPECT_TRUE(messages().empty());
}

TEST_F(UIEffectSelectorTest, HandlesComeToTheSelectorTheListAndLockTakeTheirOwnTouches)
{
    zo::vekit::UIItem* hit = nullptr;
    // The select button and the hint's button aren't returned by the hit test. The selector takes
    // their touches itself, while the lock button is returned as its own target.
    ASSERT_TRUE(m_selector->hitTest(m_selector->selectButton()->getCenter(), hit));
    EXPECT_EQ(hit, m_selector);

    m_selector->setLocked(true, true);
    ASSERT_TRUE(m_selector->hitTest(m_selector->lockButton()->getCenter(), hit));
    EXPECT_EQ(hit, m_selector->lockButton());

    m_selector->showPullDownHint(true);
    ASSERT_TRUE(m_selector->hitTest(m_selector->pullDownButton()->getCenter(), hit));
    EXPECT_EQ(hit, m_selector);

    Rows& rows = m_rows;
    m_selector->setTableDelegate(&rows);
    m_selector->setTableDataSource(&rows);
    m_selector->setListHidden(false);
    ASSERT_TRUE(m_selector->hitTest(m_selector->list()->getCenter(), hit));
    EXPECT_NE(hit, m_selector);
    // The list's centre may land on the table or on something nested inside it, so both are
    // accepted. Another direct child of the selector would fail.
    EXPECT_TRUE(hit == m_selector->list() || hit->getParent() != m_selector);
    EXPECT_TRUE(m_selector->ownsTable(m_selector->list()));
    EXPECT_FALSE(m_selector->ownsTable(nullptr));
}

TEST_F(UIEffectSelectorTest, RefreshKeepsTheScrollRowWithoutAnimation)
{
    Rows& rows = m_rows;
    m_selector->setTableDelegate(&rows);
    m_selector->setTableDataSource(&rows);
    m_selector->setListHidden(false);
    m_selector->list()->scrollToRow(true, 7.0f, 0.0);
    // The position is read back instead of assuming 7, so the comparison uses the row the table
    // really reached.
    const float row = m_selector->list()->getScrollRow();
    // A position above 0 is needed, or a refresh that jumped back to the top would look the same
    // as one that kept its place.
    ASSERT_GT(row, 0.0f);
    const int filledBefore = rows.filled;
    m_selector->refreshList();
    // New fills prove that the refresh did its work, so the unchanged row isn't just the result of
    // nothing happening.
    EXPECT_GT(rows.filled, filledBefore);
    EXPECT_FLOAT_EQ(m_selector->list()->getScrollRow(), row);
}

TEST_F(UIEffectSelectorTest, InsetsComeFromTheMarkerSizeOnlyWhenSet)
{
    m_selector->setListInsets(6, 9);
    // 100 + 6 gives 106, and the width is 150 - 6 - 9 = 135.
    EXPECT_FLOAT_EQ(m_selector->list()->getOrigin().x, 106.0f);
    EXPECT_FLOAT_EQ(m_selector->list()->getWidth(), 135.0f);

    zo::vekit::UIResourceItem item;
    // The item's marker size is still unset, so configure leaves the earlier insets of 6 and 9
    // alone.
    m_selector->configure(item, nullptr);
    EXPECT_FLOAT_EQ(m_selector->leftInset(), 6.0f);
    EXPECT_FLOAT_EQ(m_selector->rightInset(), 9.0f);

    // The marker's width becomes the left inset and its height the right one, so the list then
    // starts at 100 + 3 = 103.
    item.markerWidth = 3;
    item.markerHeight = 4;
    m_selector->configure(item, nullptr);
    EXPECT_FLOAT_EQ(m_selector->leftInset(), 3.0f);
    EXPECT_FLOAT_EQ(m_selector->rightInset(), 4.0f);
    EXPECT_FLOAT_EQ(m_selector->list()->getOrigin().x, 103.0f);
}

TEST_F(UIEffectSelectorTest, CancelledTouchesLeaveNoRecordAndNoRelease)
{
    zo::vekit::UIItem* handler = nullptr;
    const UIPoint p = m_selector->selectButton()->getCenter();
    // Calls the selector directly, without a hit test, so the test chooses the touch id. The
    // selector reports itself as handler through the last argument.
    m_selector->touchBegan(p, 5, &handler);
    EXPECT_EQ(handler, m_selector);
    EXPECT_TRUE(m_selector->hasTouch(5));
    m_selector->touchCancelled(p, 5);
    EXPECT_FALSE(m_selector->hasTouch(5));
    EXPECT_TRUE(releases().empty());

    // A new id keeps this half independent of touch 5. It covers the second way to drop a touch,
    // after which the finger's own end can still arrive.
    m_selector->touchBegan(p, 6, &handler);
    m_selector->cancelButtonTouches(p, 6);
    EXPECT_FALSE(m_selector->hasTouch(6));
    m_selector->touchEnded(p, 6); // stray: nothing
    EXPECT_TRUE(releases().empty());
}

} // namespace
