#include <gtest/gtest.h>

#include "MediaBrowserTest.h"
#include "vekit/ui/UITextLabel.h"

using browser_test::floatOf;
using browser_test::MediaBrowserTest;

namespace {

// What a DJ sees of the search: the results or a line saying there are
// none, in the pane that fills the browser.
class MediaBrowserSearchShownTest : public MediaBrowserTest {
protected:
    // True when the item lies inside the browser with some size.
    bool onScreen(const zo::vekit::UIItem* item) const
    {
        const float left = item->getOrigin().x;
        const float right = left + item->getWidth();
        return !item->isHidden() && item->getWidth() > 0 && item->getHeight() > 0 && right > 0
            && left < m_browser->getWidth();
    }
    bool hintShown(int index) const
    {
        const zo::vekit::UITextLabel* hint = pane(index)->emptyHint();
        return hint != nullptr && !hint->isHidden();
    }
    std::string hintText(int index) const
    {
        const zo::vekit::UITextLabel* hint = pane(index)->emptyHint();
        return hint != nullptr ? hint->getText().toStdString() : std::string();
    }
};

TEST_F(MediaBrowserSearchShownTest, TypedTextListsTheResultsOrSaysNothingMatched)
{
    struct Case {
        int results;
        const char* hint; // shown with no results
    };
    for (const Case c : { Case { 4, nullptr }, Case { 0, "No tracks match this search" } }) {
        for (bool tablet : { false, true }) {
            SCOPED_TRACE(std::to_string(c.results) + (tablet ? " tablet" : " phone"));
            if (m_browser != nullptr) {
                m_root->removeChild(m_browser);
            }
            m_source.setDataset(-2, 1, c.results, 700);
            makeBrowser(tablet);
            settle();
            m_browser->setSearchActive(true);
            settle();
            // No recent searches yet: the history pane says how to start.
            ASSERT_EQ(15, pane(0)->kind());
            EXPECT_TRUE(hintShown(0));
            EXPECT_EQ("No recent searches: type to search your music", hintText(0));

            m_browser->setSearchText("la");
            frames(1);
            ASSERT_EQ(14, pane(0)->kind());
            EXPECT_EQ(c.results, pane(0)->rowCount());
            EXPECT_TRUE(onScreen(pane(0)));
            // The results' table fills the pane it was made in again.
            EXPECT_TRUE(onScreen(pane(0)->table()));
            EXPECT_FLOAT_EQ(pane(0)->getWidth(), pane(0)->table()->getWidth());
            EXPECT_EQ(c.hint != nullptr, hintShown(0));
            if (c.hint != nullptr) {
                EXPECT_EQ(c.hint, hintText(0));
                EXPECT_TRUE(onScreen(pane(0)->emptyHint()));
            }
            m_browser->setSearchActive(false);
            settle();
        }
    }
}

// The search pane lies where the lists lie, right of the mode column,
// which keeps its buttons (the modes, the way back to the decks) in reach,
// and it reaches the browser's right edge, as does a result opened from it.
TEST_F(MediaBrowserSearchShownTest, TheSearchPaneLeavesTheModeColumnUncovered)
{
    for (bool tablet : { false, true }) {
        SCOPED_TRACE(tablet ? "tablet" : "phone");
        if (m_browser != nullptr) {
            m_root->removeChild(m_browser);
        }
        m_source.setDataset(-2, 1, 4, 700);
        makeBrowser(tablet);
        settle();
        const float listLeft = m_browser->paneOrigin(2, 0).x;
        const float right = m_browser->getOrigin().x + m_browser->getWidth();
        m_browser->setSearchActive(true);
        settle();
        m_browser->setSearchText("la");
        settle();
        ASSERT_EQ(14, pane(0)->kind());
        EXPECT_FLOAT_EQ(listLeft, pane(0)->getOrigin().x);
        EXPECT_GE(pane(0)->getOrigin().x + pane(0)->getWidth(), right);
        std::vector<const zo::vekit::UIItem*> buttons;
        zo::vekit::UIItem* decks = nullptr;
        if (m_browser->findChildByName(zo::vekit::String("decksbtn"), decks) && decks != nullptr) {
            buttons.push_back(decks);
        }
        for (const zo::vekit::UIItem* child : m_browser->modeBar()->getChildren()) {
            buttons.push_back(child);
        }
        for (const zo::vekit::UIItem* button : buttons) {
            if (onScreen(button)) {
                EXPECT_LE(button->getOrigin().x + button->getWidth(), pane(0)->getOrigin().x)
                    << button->getName().toStdString();
            }
        }
        // An opened result lies in the same area; on the tablet the results
        // narrow to the left half beside it.
        tapRow(0, pane(0)->firstRowId());
        settle();
        ASSERT_GE(m_browser->paneCount(), 2);
        EXPECT_FLOAT_EQ(listLeft, pane(0)->getOrigin().x);
        EXPECT_GE(pane(1)->getOrigin().x, listLeft);
        EXPECT_GE(pane(1)->getOrigin().x + pane(1)->getWidth(), right);
        if (tablet) {
            EXPECT_FLOAT_EQ(pane(0)->getOrigin().x + pane(0)->getWidth(), pane(1)->getOrigin().x + 4.0f);
        }
        m_browser->setSearchActive(false);
        settle();
    }
}

TEST_F(MediaBrowserSearchShownTest, ThePhoneSearchLeadsBackWithAVisibleButton)
{
    makeBrowser(false);
    settle();
    m_browser->setSearchActive(true);
    settle();
    zo::vekit::UIItem* back = nullptr;
    ASSERT_TRUE(m_browser->findChildByName(zo::vekit::String("backbtn"), back) && back != nullptr);
    EXPECT_TRUE(onScreen(back));
    // Nothing of the search layout hides it: the mode bar has slid off and
    // no item drawn after it lies over it.
    EXPECT_LE(m_browser->modeBar()->getOrigin().x + m_browser->modeBar()->getWidth(), back->getOrigin().x);
    const zo::vekit::UIRect backFrame(back->getOrigin(), back->getSize());
    bool after = false;
    for (const zo::vekit::UIItem* child : m_browser->getChildren()) {
        if (child == back) {
            after = true;
            continue;
        }
        if (!after || child->isHidden() || child->getAlpha() == 0.0f) {
            continue;
        }
        const zo::vekit::UIRect frame(child->getOrigin(), child->getSize());
        const bool overlaps = frame.origin.x < backFrame.origin.x + backFrame.size.width
            && backFrame.origin.x < frame.origin.x + frame.size.width
            && frame.origin.y < backFrame.origin.y + backFrame.size.height
            && backFrame.origin.y < frame.origin.y + frame.size.height;
        EXPECT_FALSE(overlaps) << child->getName().toStdString();
    }
    messages();
    EXPECT_TRUE(release(313));
    EXPECT_EQ(1u, ofType(kUIMsgExitSearch).size());
}

TEST_F(MediaBrowserSearchShownTest, EmptyModesSayWhatTheyWouldHold)
{
    struct Case {
        int mode;
        int dataset;
        const char* hint;
    };
    const Case cases[] = {
        { 258, 8, "No playlists yet" },
        { 260, 18, "No history yet: the tracks you play are kept here" },
        { 263, 20, "Nothing in Now Playing yet" },
    };
    makeBrowser(false);
    settle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        m_source.setDataset(c.dataset, 1, 0, 800);
        m_browser->setMode(c.mode, false, true);
        m_browser->setBarMode(c.mode);
        settle();
        EXPECT_EQ(0, pane(0)->rowCount());
        EXPECT_TRUE(hintShown(0));
        EXPECT_EQ(c.hint, hintText(0));
        // A list with rows keeps the line hidden.
        m_source.setDataset(c.dataset, 1, 3, 800);
        m_browser->setMode(c.mode, false, true);
        settle();
        EXPECT_FALSE(hintShown(0));
    }
}

TEST_F(MediaBrowserSearchShownTest, TypedTextStartsRightOfTheMagnifier)
{
    // The tablet's field is the search button, whose left end holds the
    // magnifier. (The phone's lies right of it; a process keeps the
    // browser layout of the first device it met, so only one is checked.)
    makeBrowser(true);
    settle();
    zo::vekit::UIItem* icon = nullptr;
    ASSERT_TRUE(m_browser->findChildByName(zo::vekit::String("searchicon"), icon) && icon != nullptr);
    messages();
    EXPECT_TRUE(release(310));
    const std::vector<zo::vekit::UIMessage> shown = ofType(kUIMsgShowTextEntry);
    ASSERT_EQ(1u, shown.size());
    // The native field writes from 5 points inside the area it is given.
    const float textLeft = floatOf(shown[0], "xpos") - floatOf(shown[0], "xsize") / 2 + 5;
    EXPECT_GE(textLeft, icon->getOrigin().x + icon->getWidth());
    EXPECT_GT(floatOf(shown[0], "xsize"), 100.0f);
}

} // namespace
