/*
 * Checks how an animator moves and zooms a scrolling plot, with a test clock in place of real
 * time. The fixture joins a plot, a stream and the animator, and starts the play time at 60 s. A
 * test then starts an action, lets frames pass with run() where the action is animated, and reads
 * the position and zoom back from the plot. An animated value has to be given enough frames to
 * settle before it is compared exactly.
 */
#include <gtest/gtest.h>

#include "DeckTestStream.h"
#include "DeckViewTest.h"
#include "app/ui/deck/PlotViewAnimator.h"
#include "app/ui/waveform/UIScrollingPlot.h"

using zo::kesk::PlotViewAnimator;
using zo::kesk::UIScrollingPlot;
using zo::vekit::UIPoint;

namespace {

// Times count 10,000,000 units to a second, the same scale as the test stream's getDuration(), so
// 60 s is 600,000,000.
constexpr int64_t kViewSecond = 10000000;

// A waveform of 800 points over a 200-s stream, driven by an animator.
class PlotViewAnimatorTest : public deck_test::DeckViewTest {
protected:
    void SetUp() override
    {
        DeckViewTest::SetUp();
        // A skipped set-up leaves the pointers null, which is why TearDown() tests them before
        // use.
        if (IsSkipped()) {
            return;
        }
        m_plot = new UIScrollingPlot();
        m_root->addChild(m_plot);
        m_plot->setOriginAndSize(UIPoint(0, 0), zo::vekit::Size<float>(800, 200));
        // 200 x 44100 is 8,820,000 samples, which the stream reports as 200 s.
        m_stream = new deck_test::DeckTestStream(200 * 44100);
        m_plot->setPlotStream(m_stream);
        m_animator.setPlot(m_plot);
        play(60 * kViewSecond);
    }
    void TearDown() override
    {
        // The plot leaves the view tree before the stream it was given is released.
        if (m_plot != nullptr) {
            m_root->removeChild(m_plot);
        }
        if (m_stream != nullptr) {
            m_stream->release();
        }
        DeckViewTest::TearDown();
    }
    void play(int64_t time)
    {
        DeckPlayPosition position;
        position.m_playTime = time;
        m_animator.setPlayPosition(position);
    }
    // Advances the clock before each step, so that the animator sees 1/60 s pass per frame. The
    // whole run takes at least the given time, rounded up to full frames.
    void run(double seconds)
    {
        for (double t = 0; t < seconds; t += 1.0 / 60) {
            m_clock.advance(1.0 / 60);
            m_animator.step();
        }
    }

    UIScrollingPlot* m_plot = nullptr;
    deck_test::DeckTestStream* m_stream = nullptr;
    PlotViewAnimator m_animator;
};

TEST_F(PlotViewAnimatorTest, AMoveEndsHeldAtItsTargetAndAFollowEndsFollowing)
{
    m_animator.scrollTo(80 * kViewSecond, true, false);
    EXPECT_TRUE(m_animator.isAnimating());
    // Part of the way through the move, the position must lie strictly between the start at 60 s
    // and the target at 80 s.
    run(0.05);
    EXPECT_GT(m_plot->getPosition(), 60 * kViewSecond);
    EXPECT_LT(m_plot->getPosition(), 80 * kViewSecond);
    run(0.15);
    EXPECT_FALSE(m_animator.isAnimating());
    EXPECT_TRUE(m_animator.isHeld());
    EXPECT_EQ(m_plot->getPosition(), 80 * kViewSecond);
    play(61 * kViewSecond); // held: the play time does not move the view
    EXPECT_EQ(m_plot->getPosition(), 80 * kViewSecond);

    // Letting go with animation slides the view back to the current play time, now 61 s, and from
    // then on play() moves it directly.
    m_animator.setHeld(false, true);
    run(0.2);
    EXPECT_FALSE(m_animator.isAnimating());
    EXPECT_FALSE(m_animator.isHeld());
    EXPECT_EQ(m_plot->getPosition(), 61 * kViewSecond);
    play(62 * kViewSecond);
    EXPECT_EQ(m_plot->getPosition(), 62 * kViewSecond);
}

TEST_F(PlotViewAnimatorTest, AScrollLetsARunningZoomFinish)
{
    const float before = m_plot->getZoom();
    m_animator.shiftView(0.75f, 2.0f);
    // Started while the zoom is still running: the scroll must not cut off the change of zoom or
    // of playhead place, so that both reach their targets along with the position.
    m_animator.scrollTo(70 * kViewSecond, true, false);
    run(0.3);
    EXPECT_NEAR(m_plot->getZoom(), before * 2.0f, 1e-4);
    EXPECT_NEAR(m_plot->playheadFraction(), 0.75f, 1e-6);
    EXPECT_EQ(m_plot->getPosition(), 70 * kViewSecond);
}

TEST_F(PlotViewAnimatorTest, SavedZoomRules)
{
    // Nothing saved: an animated restore keeps the limits, an immediate one
    // still resets them.
    m_plot->setZoomLimits(0.5f, 2.0f);
    m_animator.restoreZoom(true);
    float min = 0;
    float max = 0;
    m_plot->getZoomLimits(min, max);
    EXPECT_EQ(max, 2.0f);
    m_animator.restoreZoom(false);
    m_plot->getZoomLimits(min, max);
    EXPECT_EQ(max, UIScrollingPlot::kDefaultMaxZoom);

    // Two range zooms save only the zoom from before the first.
    const float original = m_plot->getZoom();
    m_animator.zoomToRange(10 * kViewSecond, 12 * kViewSecond, false);
    run(0.2);
    EXPECT_NE(m_plot->getZoom(), original);
    // The second range is zoomed to while the first zoom is still saved. Saving again here would
    // make the restore below return to the 2-s range instead of the original view.
    m_animator.zoomToRange(10 * kViewSecond, 30 * kViewSecond, false);
    run(0.2);
    ASSERT_EQ(m_animator.savedZooms().size(), 1u);
    EXPECT_FLOAT_EQ(m_animator.savedZooms()[0], original);
    m_animator.restoreZoom(true);
    run(0.2);
    EXPECT_NEAR(m_plot->getZoom(), original, 1e-5);
    EXPECT_TRUE(m_animator.savedZooms().empty());
}

TEST_F(PlotViewAnimatorTest, TwoTouchesFitTheirTimesUnderTheirPoints)
{
    m_animator.fitTwoTouches(40 * kViewSecond, 42 * kViewSecond, UIPoint(300, 50), UIPoint(500, 50), false);
    // 200 points for 2 s is 100 points per second. Divided by 172.265625 points per second at zoom
    // 1, this gives a zoom of about 0.58.
    EXPECT_NEAR(m_plot->getZoom(), 200.0 / (2 * 172.265625), 1e-3);
    EXPECT_NEAR(static_cast<double>(m_plot->xToTime(300)) / kViewSecond, 40.0, 0.01);
    EXPECT_NEAR(static_cast<double>(m_plot->xToTime(500)) / kViewSecond, 42.0, 0.01);
    EXPECT_EQ(m_animator.mode(), PlotViewAnimator::kTwoFingerFit);
    // Equal times or points do not divide by zero.
    m_animator.fitTwoTouches(40 * kViewSecond, 40 * kViewSecond, UIPoint(300, 50), UIPoint(300, 50), false);
    EXPECT_TRUE(std::isfinite(m_plot->getZoom()));
}

TEST_F(PlotViewAnimatorTest, ScaleZoomStopsAtTheLimitsAndFixesTheUserZoomOnlyWhenFinal)
{
    m_animator.zoomToDuration(10 * kViewSecond, 800);
    const float user = m_animator.userZoom();
    // Neither call is final, so the second factor replaces the first: the result is 3 times the
    // starting zoom, not 6 times, and the user zoom stays put.
    m_animator.scaleZoom(false, 2.0f);
    m_animator.scaleZoom(false, 3.0f); // relative to the zoom at the start
    EXPECT_NEAR(m_plot->getZoom(), user * 3.0f, 1e-4);
    EXPECT_EQ(m_animator.userZoom(), user);
    m_animator.scaleZoom(true, 100.0f);
    EXPECT_EQ(m_plot->getZoom(), UIScrollingPlot::kDefaultMaxZoom);
    EXPECT_EQ(m_animator.userZoom(), UIScrollingPlot::kDefaultMaxZoom);
    // A NaN factor must leave the zoom where it was, here at the upper limit.
    m_animator.scaleZoom(true, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(m_plot->getZoom(), UIScrollingPlot::kDefaultMaxZoom);
}

} // namespace
