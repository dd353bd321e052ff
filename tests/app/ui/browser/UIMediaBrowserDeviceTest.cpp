/*
 * Checks where panes sit and how swipes move them on a phone and on a tablet. A pane's place is
 * given by its level, which paneOrigin turns into an x position that depends on the device and the
 * width of the mode bar. Swipes are sent as messages: updates drag the pane, and the final one
 * picks the level it settles on. The last tests cover opening the detail of a revealed asset and
 * the variant made by the item factory.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "MediaBrowserTest.h"
#include "vekit/ui/UIItemFactory.h"

using browser_test::MediaBrowserTest;
using zo::vekit::UIMessage;
using zo::vekit::UIPoint;

namespace {

class MediaBrowserDeviceTest : public MediaBrowserTest {
protected:
    // Sends one swipe step for the pane, addressed by its serial and not its index. With
    // finalUpdate false the finger is still down; true is the release that decides the level.
    void swipe(int index, float dx, bool finalUpdate)
    {
        UIMessage message(kUIMsgPaneSwipe);
        message.setInt("mediapaneid", pane(index)->getSerial());
        message.setFloat("xMoveSize", dx);
        message.setBool("finalUpdate", finalUpdate);
        m_browser->handleMessage(message);
    }
    float slotX(int level) const { return m_browser->paneOrigin(level, 0).x; }
};

TEST_F(MediaBrowserDeviceTest, PaneSlotsPerDevice)
{
    makeBrowser(false);
    const float bar = m_browser->modeBarWidth();
    ASSERT_GT(bar, 0.0f);
    for (int level = 0; level <= 4; ++level) {
        // On a phone, levels 0 to 4 share one x, since a single pane fills the space beside the
        // bar. Level 5 lies a full screen width further right, where panes are parked.
        EXPECT_FLOAT_EQ(bar - 4.0f, slotX(level)) << level;
    }
    EXPECT_FLOAT_EQ(bar - 4.0f + 568.0f, slotX(5));
    // The pane starts at bar - 4 and is 568 - bar + 4 wide, so it ends exactly at the right edge,
    // 568.
    EXPECT_FLOAT_EQ(568.0f - bar + 4.0f, m_browser->paneSize().width);

    // makeBrowser overwrites m_browser, so the phone browser has to be detached first.
    m_root->removeChild(m_browser);
    makeBrowser(true);
    const float tabletBar = m_browser->modeBarWidth();
    const float half = (1024.0f - tabletBar) / 2.0f;
    EXPECT_FLOAT_EQ(half, m_browser->paneSize().width);
    // Indexed by level. Levels 0 and 5 are off screen at the right edge, 2 is the slot beside the
    // bar, 3 leaves 118 points of the pane below visible, and 4 is the right half.
    const float expected[] = { 1024.0f, -4.0f, tabletBar, tabletBar + 118.0f, std::round(half) + tabletBar, 1024.0f };
    for (int level = 0; level <= 5; ++level) {
        EXPECT_FLOAT_EQ(expected[level], slotX(level)) << level;
    }
}

TEST_F(MediaBrowserDeviceTest, PhoneSwipeReleasesDecideByTheShareOfTheWidth)
{
    makeBrowser(false);
    // Pane 0 dragged right follows a fifth of the finger and snaps back.
    const float base = slotX(2);
    swipe(0, 100.0f, false);
    EXPECT_FLOAT_EQ(base + 20.0f, pane(0)->getOrigin().x);
    swipe(0, 100.0f, true);
    settle();
    EXPECT_EQ(2, pane(0)->level());
    EXPECT_FLOAT_EQ(base, pane(0)->getOrigin().x);

    struct Case {
        float share;
        bool nextHasContent;
        int draggedLevel;
        int nextLevel;
    };
    // Shares are of the 568 point width. A drag of 0.6 is 340.8 points and parks the pane, while
    // 0.4 is 227.2 points and snaps back. To the left, -0.6 moves on only if the next pane has
    // content, and -0.3 is too short either way.
    const Case cases[] = {
        { 0.6f, true, 5, 5 },
        { 0.4f, true, 2, 5 },
        { -0.3f, true, 2, 5 },
        { -0.6f, true, 3, 2 }, // the next pane becomes the visible one
        { -0.6f, false, 2, 5 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.share);
        // Setting the mode again rebuilds the chain from pane 0, so no case starts from the levels
        // the one before it left.
        m_browser->setMode(259, false, false);
        tapRow(0, 8); // "Playlists" in pane 1
        frames(1);
        tapRow(1, 201); // a playlist in pane 2
        frames(1);
        ASSERT_EQ(3, m_browser->paneCount());
        m_browser->popPane(); // pane 1 on top, pane 2 parked with its list
        ASSERT_EQ(5, pane(2)->level());
        // Set after popPane, to override what the pane got from opening the playlist.
        pane(2)->setHasContent(c.nextHasContent);
        swipe(1, c.share * 568.0f, true);
        EXPECT_EQ(c.draggedLevel, pane(1)->level());
        EXPECT_EQ(c.nextLevel, pane(2)->level());
        settle();
    }
}

TEST_F(MediaBrowserDeviceTest, PhoneReleasesWithoutAWidthAreIgnored)
{
    makeBrowser(false);
    tapRow(0, 8);
    frames(1);
    // With a width of 0 no share of it can be computed, so the release must not park the pane at
    // level 5.
    m_browser->setOriginAndSize(UIPoint(0, 0), zo::vekit::Size<float>(0, 320));
    swipe(1, 300.0f, true);
    EXPECT_NE(5, pane(1)->level());
}

TEST_F(MediaBrowserDeviceTest, TabletSwipesSettleOnTheNearestSlot)
{
    makeBrowser(true);
    frames(1);
    // A level-4 pane dragged left stops at the first slot.
    swipe(1, -5000.0f, false);
    EXPECT_FLOAT_EQ(slotX(2), pane(1)->getOrigin().x);
    // With exactly two panes, pane 1 always ends at level 4.
    swipe(1, -5000.0f, true);
    EXPECT_EQ(4, pane(1)->level());
    settle();

    // Pane 1 at level 3 released nearest the first slot goes there alone.
    tapRow(1, 104);
    frames(1);
    ASSERT_EQ(3, m_browser->paneCount());
    // Both panes are placed by hand, so the release starts from known levels 3 and 4.
    m_browser->placePane(1, 3, false);
    m_browser->placePane(2, 4, false);
    const int before2 = pane(2)->level();
    // Slot 3 is 118 points right of slot 2, so the move is -118 + 5 = -113. The pane ends 5 points
    // from slot 2, which makes that the nearest.
    swipe(1, slotX(2) - slotX(3) + 5.0f, true);
    EXPECT_EQ(2, pane(1)->level());
    EXPECT_EQ(before2, pane(2)->level());
    EXPECT_EQ(2, pane(0)->level());
}

TEST_F(MediaBrowserDeviceTest, RevealingAnAssetOpensItsDetail)
{
    for (bool tablet : { false, true }) {
        SCOPED_TRACE(tablet);
        if (m_browser != nullptr) {
            m_root->removeChild(m_browser);
        }
        makeBrowser(tablet);
        frames(1);
        messages();
        const int count = m_browser->paneCount();
        // A default asset and one whose second part is 0 are both refused: no pane opens and no
        // message goes out.
        m_browser->revealAsset(AssetResID());
        m_browser->revealAsset(AssetResID(5, 0));
        EXPECT_EQ(count, m_browser->paneCount());
        EXPECT_TRUE(messages().empty());

        m_browser->setPendingReveal(AssetResID(1003, 1));
        frames(1);
        EXPECT_TRUE(ofType(kUIMsgShowTrackInfo).empty()); // waits one still frame
        frames(1);
        const auto info = ofType(kUIMsgShowTrackInfo);
        ASSERT_EQ(1u, info.size());
        EXPECT_EQ(1003, intOf(info[0], "resid"));
        // The tablet already shows a list in pane 1, so the detail becomes pane 2. The phone
        // starts with the category pane alone and gets it as pane 1.
        const int detail = tablet ? 2 : 1;
        EXPECT_EQ(8, pane(detail)->kind());
        EXPECT_EQ(4, pane(detail)->level());
        EXPECT_EQ(AssetResID(1003, 1), pane(detail)->focusAsset());
        EXPECT_EQ(AssetResID(1003, 1), m_browser->detailAsset());
        // Five rows are the recommendations that the fixture set up for the detail's table.
        EXPECT_EQ(5, pane(detail)->rowCount());
    }
}

TEST_F(MediaBrowserDeviceTest, TheTabletVariantIsRegistered)
{
    zo::vekit::UIItem* made = zo::vekit::UIItemFactory::create("uimediabrowser");
    ASSERT_NE(nullptr, made);
    EXPECT_NE(nullptr, dynamic_cast<zo::kesk::UIMediaBrowserTablet*>(made));
    // The item was never added to a parent, so the test deletes it.
    delete made;
}

} // namespace
