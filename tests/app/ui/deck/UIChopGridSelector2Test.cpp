/*
 * Checks a column of three mode buttons that stands against the left edge of a region on the
 * waveform, with a highlight behind the active button and a label that flashes when a mode is
 * picked. The tests pick modes by id, move the region and send hit tests, then read alpha,
 * position and hidden state. Label fades need run() to step the clock, while the column's own fade
 * depends on the order of setRegionEdges() calls, as each call reads the position left by the one
 * before.
 */
#include <gtest/gtest.h>

#include "DeckViewTest.h"
#include "app/ui/deck/UIChopGridSelector2.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UIImage.h"

using zo::kesk::UIChopGridSelector2;
using zo::vekit::Size;
using zo::vekit::UIPoint;

namespace {

class UIChopGridSelector2Test : public deck_test::DeckViewTest {
protected:
    void SetUp() override
    {
        DeckViewTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        // A plain item of the same size, added first so that it lies behind the selector. It shows
        // which touches the selector lets through.
        m_below = new zo::vekit::UIItem();
        m_root->addChild(m_below);
        m_below->setOriginAndSize(UIPoint(0, 0), Size<float>(800, 200));
        m_selector = new UIChopGridSelector2();
        m_root->addChild(m_selector);
        m_selector->setOriginAndSize(UIPoint(0, 0), Size<float>(800, 200));
        // The deck places it every frame; the fade follows one frame behind.
        m_selector->setRegionEdges(300, 600);
        // The second call reads the place set by the first, so every test starts with the column
        // at full alpha.
        m_selector->setRegionEdges(300, 600);
        ASSERT_EQ(m_selector->modeButtons().size(), 3u);
        ASSERT_EQ(m_selector->modeLabels().size(), 3u);
        ASSERT_NE(m_selector->rowHighlight(), nullptr);
    }
    // Steps whole frames until the time is reached, so it can overshoot by about a frame. The
    // checks therefore keep well away from the exact start and end of a fade.
    void run(double seconds)
    {
        for (double t = 0; t < seconds; t += 1.0 / 60) {
            m_clock.advance(1.0 / 60);
            m_root->stepAnimations();
        }
    }
    zo::vekit::UIImage* label(int id)
    {
        for (zo::vekit::UIImage* l : m_selector->modeLabels()) {
            if (l->getId() == id) {
                return l;
            }
        }
        return nullptr;
    }
    // Collects from both label sets and looks at the hidden flag only: a label faded to alpha 0
    // but not hidden still counts as shown.
    std::vector<zo::vekit::UIImage*> shownLabels()
    {
        std::vector<zo::vekit::UIImage*> out;
        for (zo::vekit::UIImage* l : m_selector->modeLabels()) {
            if (!l->isHidden()) {
                out.push_back(l);
            }
        }
        for (zo::vekit::UIImage* l : m_selector->mixedViewLabels()) {
            if (!l->isHidden()) {
                out.push_back(l);
            }
        }
        return out;
    }

    zo::vekit::UIItem* m_below = nullptr;
    UIChopGridSelector2* m_selector = nullptr;
};

TEST_F(UIChopGridSelector2Test, SelectModeActivatesOneButtonMovesTheHighlightAndFlashesTheLabel)
{
    // Each id differs from the one before, so every pass has an old button to switch off and an
    // old label to hide. 1903 comes last and is the label timed below.
    for (int id : { 1904, 1905, 1903 }) {
        m_selector->selectMode(id);
        zo::vekit::UIButton* active = nullptr;
        for (zo::vekit::UIButton* button : m_selector->modeButtons()) {
            EXPECT_EQ(button->isActive(), button->getId() == id);
            if (button->isActive()) {
                active = button;
            }
        }
        ASSERT_NE(active, nullptr);
        // Only the height is compared: the highlight moves up and down the column to the active
        // button.
        EXPECT_FLOAT_EQ(m_selector->rowHighlight()->getCenter().y, active->getCenter().y);
        ASSERT_EQ(shownLabels().size(), 1u);
        EXPECT_EQ(shownLabels()[0], label(id));
    }
    // The label holds for 0.9 s, then fades out over 0.65 s.
    run(0.85);
    // No clock time passed during the loop, so the hold counts from the last selectMode(). The
    // checks fall at 0.85 s (still holding), 1.25 s (0.35 s into the fade) and 1.65 s (past the
    // end at 1.55 s).
    EXPECT_FLOAT_EQ(label(1903)->getAlpha(), 1.0f);
    run(0.4);
    EXPECT_GT(label(1903)->getAlpha(), 0.0f);
    EXPECT_LT(label(1903)->getAlpha(), 1.0f);
    run(0.4);
    EXPECT_FLOAT_EQ(label(1903)->getAlpha(), 0.0f);
}

TEST_F(UIChopGridSelector2Test, AnIdNoButtonCarriesChangesNothingAndShowsNoLabel)
{
    m_selector->selectMode(1904);
    const float highlightY = m_selector->rowHighlight()->getCenter().y;
    // 1902 and 1906 sit just outside the ids in use. An unknown id does switch off the active
    // button and hide the label; what stays as it was is the highlight's position.
    for (int id : { 1902, 1906, -1, 0 }) {
        m_selector->selectMode(id);
        for (zo::vekit::UIButton* button : m_selector->modeButtons()) {
            EXPECT_FALSE(button->isActive()) << id;
        }
        EXPECT_FLOAT_EQ(m_selector->rowHighlight()->getCenter().y, highlightY) << id;
        EXPECT_TRUE(shownLabels().empty()) << id;
    }
}

TEST_F(UIChopGridSelector2Test, AGridTouchCutsTheFlashShortButLeavesAFadingLabel)
{
    m_selector->selectMode(1905);
    // Called during the hold, this starts a fade at once: the label is gone by 0.7 s, when on its
    // own it would still be holding.
    m_selector->fadeModeLabels();
    run(0.7);
    EXPECT_FLOAT_EQ(label(1905)->getAlpha(), 0.0f);

    m_selector->selectMode(1904);
    run(1.0); // fading on its own now
    const float fading = label(1904)->getAlpha();
    // Makes sure the label's own fade has begun; otherwise the call below would meet a label still
    // in its hold, which is the first case again.
    ASSERT_LT(fading, 0.99f);
    m_selector->fadeModeLabels();
    // 1.3 s after the selection, short of the 1.55 s at which the label's own fade ends.
    run(0.3);
    EXPECT_GT(label(1904)->getAlpha(), 0.0f); // still on its own, slower fade
}

TEST_F(UIChopGridSelector2Test, TheColumnFollowsTheRegionAndFadesAtTheLeftEdge)
{
    m_selector->setRegionEdges(300, 600);
    for (zo::vekit::UIButton* button : m_selector->modeButtons()) {
        // The buttons stand outside the region, with their right edges on its left border.
        EXPECT_FLOAT_EQ(button->getOrigin().x + button->getWidth(), 300.0f);
    }
    zo::vekit::UIItem* left = nullptr;
    zo::vekit::UIItem* right = nullptr;
    m_selector->findChildByName("waveblock", left);
    m_selector->findChildByName("waveblockright", right);
    EXPECT_FLOAT_EQ(left->getOrigin().x + left->getWidth(), 300.0f);
    EXPECT_FLOAT_EQ(right->getOrigin().x, 600.0f);

    // The fade is read from where the column stood before the move: the
    // button centre 20 units or more inside gives full alpha.
    const float half = m_selector->modeButtons()[0]->getWidth() / 2;
    // The rows must keep this order, since each alpha comes from the centre the row before left
    // behind, divided by 20 and held to 0..1. The row with 10 + half puts the centre at 10, so the
    // next one reads 10 / 20 = 0.5, whatever its own position.
    struct Case {
        float regionLeft;
        float alpha;
    } cases[] = {
        { 300, 1.0f }, // centre at 280 from the last call
        { 20 + half, 1.0f }, // previous centre 280
        { 10 + half, 1.0f }, // previous centre at 20
        { 0 + half, 0.5f }, // previous centre at 10
        { -100, 0.0f }, // previous centre at 0
        { -200, 0.0f }, // left of the selector
    };
    for (const Case& c : cases) {
        m_selector->setRegionEdges(c.regionLeft, 600);
        for (zo::vekit::UIButton* button : m_selector->modeButtons()) {
            EXPECT_FLOAT_EQ(button->getAlpha(), c.alpha) << c.regionLeft;
        }
        EXPECT_FLOAT_EQ(m_selector->rowHighlight()->getAlpha(), c.alpha) << c.regionLeft;
    }
}

TEST_F(UIChopGridSelector2Test, OnlyVisibleModeButtonsAreHit)
{
    zo::vekit::UIButton* first = m_selector->modeButtons()[0];
    zo::vekit::UIButton* second = m_selector->modeButtons()[1];
    zo::vekit::UIItem* hit = nullptr;
    EXPECT_TRUE(m_selector->hitTest(first->getCenter(), hit));
    EXPECT_EQ(hit, first);

    // Between two buttons, on the dimmed waveform and in the region: the
    // waveform below takes the touch.
    const UIPoint between(
        first->getCenter().x, (first->getOrigin().y + second->getOrigin().y + second->getHeight()) / 2);
    // The first point is the middle of the gap from the bottom of the first button to the top of
    // the second; the others lie left of the region (300 to 600) and inside it.
    for (const UIPoint& p : { between, UIPoint(100, 100), UIPoint(450, 100) }) {
        hit = nullptr;
        EXPECT_FALSE(m_selector->hitTest(p, hit)) << p.x << "," << p.y;
        // Cleared so that only this query can satisfy the comparison below.
        hit = nullptr;
        ASSERT_TRUE(m_root->hitTest(p, hit));
        EXPECT_EQ(hit, m_below);
    }

    // In the mixed view the buttons are hidden, and a hidden button takes no touch even at its own
    // centre.
    m_selector->setMixedView(true);
    EXPECT_TRUE(first->isHidden());
    EXPECT_TRUE(m_selector->rowHighlight()->isHidden());
    EXPECT_FALSE(m_selector->hitTest(first->getCenter(), hit));
}

TEST_F(UIChopGridSelector2Test, WithTheShownFlagOffTheNextAlphaChangeTurnsItTransparent)
{
    // The flag is only stored here. The next setAlpha() applies it, so the 0.8 asked for below
    // turns into 0 for the selector and its buttons alike.
    m_selector->setShown(false);
    EXPECT_FLOAT_EQ(m_selector->getAlpha(), 1.0f); // nothing at once
    m_selector->setAlpha(0.8f);
    EXPECT_FLOAT_EQ(m_selector->getAlpha(), 0.0f);
    for (zo::vekit::UIButton* button : m_selector->modeButtons()) {
        EXPECT_FLOAT_EQ(button->getAlpha(), 0.0f);
    }
    m_selector->setShown(true);
    m_selector->setAlpha(1.0f);
    EXPECT_FLOAT_EQ(m_selector->getAlpha(), 1.0f);
}

TEST_F(UIChopGridSelector2Test, HidingClearsTheLabels)
{
    m_selector->selectMode(1904);
    // Hidden in the middle of the hold, with no clock step: the label must drop to 0 at once
    // instead of fading.
    m_selector->setHidden(true);
    EXPECT_TRUE(m_selector->isHidden());
    EXPECT_FLOAT_EQ(label(1904)->getAlpha(), 0.0f);
    m_selector->setHidden(false);
    // The selection outlives hiding, so the label can be flashed again without a new selectMode().
    m_selector->reflashModeLabel();
    EXPECT_FLOAT_EQ(label(1904)->getAlpha(), 1.0f);
    EXPECT_EQ(m_selector->selectedId(), 1904);
}

} // namespace
