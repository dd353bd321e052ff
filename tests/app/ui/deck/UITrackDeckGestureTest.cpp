/*
 * Scripts touches on a deck's waveform and overview and checks the numbered commands that come
 * out. The helpers pass finger positions straight to the deck's touch handlers, wait() moves the
 * test clock and runs update() so that timed gestures can fire, and gestures() collects the
 * gesture commands sent meanwhile. It also refills m_last, which last() searches, so a test calls
 * gestures() first and reads parameters afterwards. Open fingers and the clock carry over between
 * the steps of one test, so a step that needs a fresh start depends on the one before it lifting
 * its fingers and draining its commands.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "TrackDeckTest.h"
#include "app/ui/waveform/UIPlotThumbnail.h"
#include "vekit/base/UIMessageType.h"

using deck_test::param;
using zo::vekit::UIPoint;

namespace {

constexpr double kFrame = 1.0 / 60;

// Scripts of fingers on a 120-BPM deck's waveform (1000 points wide at the
// deck's origin) and overview, with the commands they send.
class UITrackDeckGestureTest : public deck_test::TrackDeckTest {
protected:
    void SetUp() override
    {
        TrackDeckTest::SetUp();
        // A skip in the base SetUp() only returns from that function, so this one has to ask;
        // otherwise the lines below would go on with a deck that may not have been built.
        if (IsSkipped()) {
            return;
        }
        loadTrack(120.0f);
        DeckPlayPosition position;
        position.m_playTime = 60 * kSecond;
        m_deck->setPlayPosition(position);
        m_deck->updateDisplay();
        // Drops what loading and seeking sent, so that the first gestures() of a test holds only
        // its own script.
        commands();
    }
    void down(float x, int id = 1, int64_t time = 60 * kSecond)
    {
        m_deck->onPlotTouchBegan(m_deck->mainPlot(), time, UIPoint(x, 100), id);
    }
    void move(float x, int id = 1, float y = 100)
    {
        m_deck->onPlotTouchMoved(m_deck->mainPlot(), 61 * kSecond, UIPoint(x, y), id);
    }
    void up(float x, int id = 1) { m_deck->onPlotTouchEnded(m_deck->mainPlot(), 62 * kSecond, UIPoint(x, 100), id); }
    void wait(double seconds)
    {
        // The 1e-9 keeps rounding in the running sum from adding a frame. Other lengths round up
        // to whole frames: wait(0.1) runs six, and wait(0.03) runs two, which is 0.033 s.
        for (double t = 0; t < seconds - 1e-9; t += kFrame) {
            m_clock.advance(kFrame);
            m_deck->update();
        }
    }
    // The gesture commands sent since the last call.
    std::vector<int> gestures()
    {
        std::vector<int> out;
        // Only the newest batch is kept, so a reference from last() is good until the next
        // gestures().
        m_last.clear();
        for (const Command& c : commands()) {
            // Other commands, such as those for the display, are left out so that tests can
            // compare whole lists.
            if ((c.getType() >= 138 && c.getType() <= 162) || c.getType() == 41 || c.getType() == 198) {
                out.push_back(c.getType());
                m_last.push_back(c);
            }
        }
        return out;
    }
    const Command& last(int type)
    {
        const Command* found = find(m_last, type);
        EXPECT_NE(found, nullptr) << type;
        // A missing command is recorded as a failure, and the empty stand-by lets the caller's
        // parameter lookup run on instead of following a null pointer.
        static Command none;
        return found != nullptr ? *found : none;
    }
    static bool has(const std::vector<int>& list, int type)
    {
        return std::find(list.begin(), list.end(), type) != list.end();
    }

    std::vector<Command> m_last;
};

// Three scripts on the same spot differ only in time and movement. Two frames down give a tap
// (148) without a scratch, six frames let the scratch start (139) before the lift, and a move
// starts it without waiting.
TEST_F(UITrackDeckGestureTest, AQuickTapIsATapAndAStillFingerStartsAScratch)
{
    down(300);
    wait(0.03);
    up(300);
    EXPECT_EQ(gestures(), std::vector<int>({ 138, 146, 148 }));
    // Parameter 54 of the release tells the two cases apart: false when no scratch had begun, true
    // below after one.
    EXPECT_FALSE(param<bool>(last(146), 54));

    down(300);
    wait(0.1);
    up(300);
    EXPECT_EQ(gestures(), std::vector<int>({ 138, 139, 146, 148, 147 }));
    EXPECT_TRUE(param<bool>(last(146), 54));

    down(300);
    wait(0.02);
    move(320);
    move(340);
    up(340);
    auto drag = gestures();
    // The second move must not start the scratch again.
    EXPECT_EQ(std::count(drag.begin(), drag.end(), 139), 1);
    EXPECT_EQ(drag[1], 142);
    EXPECT_EQ(drag[2], 139); // with the first move
    EXPECT_FALSE(has(drag, 148));
    EXPECT_TRUE(has(drag, 147));
}

TEST_F(UITrackDeckGestureTest, TapZonesAreWorthBeats)
{
    // 60 s / 120 beats is half a second a beat, so the rows expect jumps of -0.5 s, 0, +1 s and +2
    // s. The clock stands still between down and up, which keeps each touch a tap.
    const int64_t beat = kSecond / 2; // 120 BPM
    const std::pair<float, int64_t> rows[] = { { 100, -beat }, { 250, 0 }, { 500, 2 * beat }, { 950, 4 * beat } };
    for (const auto& [x, beats] : rows) {
        down(x);
        up(x);
        gestures();
        EXPECT_EQ(param<int64_t>(last(148), 26), beats) << x;
    }
}

// Each row drags for six frames at a steady speed: -2000 points a second is 33.3 points to the
// left a frame, 200 in all. Leftward flicks count as positive, and doubling the speed doubles the
// strength.
TEST_F(UITrackDeckGestureTest, FlicksAddTheirStrength)
{
    const std::pair<float, int> rows[] = { { -2000, 1 }, { -4000, 2 }, { 2000, -1 }, { 4000, -2 }, { 1000, 0 } };
    for (const auto& [speed, fling] : rows) {
        float x = 500;
        down(x);
        for (int i = 0; i < 6; ++i) {
            x += speed * static_cast<float>(kFrame);
            move(x);
            // The clock has to pass between moves, or the distance would have no time to be turned
            // into a speed.
            wait(kFrame);
        }
        up(x);
        gestures();
        const Command& tap = last(147);
        if (fling == 0) {
            // A drag too slow for a flick leaves the parameter out instead of sending 0.
            EXPECT_FALSE(tap.hasParam(CommandKey::Plot::kFling)) << speed;
        } else {
            EXPECT_EQ(param<int>(tap, CommandKey::Plot::kFling), fling) << speed;
        }
    }
}

TEST_F(UITrackDeckGestureTest, TwoQuickFingers)
{
    // Lifted at once: a quick loop.
    down(400, 1);
    wait(kFrame);
    down(600, 2, 61 * kSecond);
    wait(kFrame);
    up(400, 1);
    auto pair = gestures();
    EXPECT_TRUE(has(pair, 140));
    EXPECT_TRUE(has(pair, 150));
    EXPECT_FALSE(has(pair, 149));
    EXPECT_FALSE(has(pair, 141));
    // The pair's command carries the track time under each finger, 29 for the first and 31 for the
    // second; the two differ here so that a swap would show.
    EXPECT_EQ(param<int64_t>(last(140), 29), 60 * kSecond);
    EXPECT_EQ(param<int64_t>(last(140), 31), 61 * kSecond);
    // The second finger goes up too, so that the next script starts with none down.
    up(600, 2);
    gestures();

    // Spread by 100 points: one zoom step, no hold, and a release after it.
    down(400, 1);
    wait(kFrame);
    down(500, 2);
    // The gap grows from 100 to 200 points, which is the ratio 2.0 expected below. The wait that
    // follows is as long as the one that makes a still pair a hold, so the missing 141 is due to
    // the spread.
    move(600, 2);
    wait(0.2);
    auto spread = gestures();
    EXPECT_EQ(std::count(spread.begin(), spread.end(), 151), 1);
    EXPECT_FLOAT_EQ(param<float>(last(151), 9), 2.0f);
    EXPECT_FALSE(has(spread, 141));
    up(600, 2);
    EXPECT_TRUE(has(gestures(), 153));
    up(400, 1);
    gestures();

    // Held still: the hold, then every frame the balance of two still fingers.
    down(400, 1);
    wait(kFrame);
    down(600, 2);
    wait(0.2);
    auto held = gestures();
    EXPECT_TRUE(has(held, 141));
    EXPECT_TRUE(has(held, 145));
    EXPECT_FLOAT_EQ(param<float>(last(145), 33), 0.5f);
    EXPECT_TRUE(has(held, 161));
}

// Fingers 1 and 2 stay down throughout, so the flush has exactly two waveform touches and one
// overview touch to close: two 146, one 156, and 198 after them all.
TEST_F(UITrackDeckGestureTest, AThirdFingerOnlyTouchesDownAndAFlushCancelsEverything)
{
    down(300, 1);
    down(500, 2);
    gestures();
    down(700, 3);
    EXPECT_EQ(gestures(), std::vector<int>({ 138 }));
    move(710, 3);
    up(710, 3);
    auto third = gestures();
    EXPECT_FALSE(has(third, 149));
    EXPECT_FALSE(has(third, 150));
    EXPECT_FALSE(has(third, 153));

    m_deck->onThumbnailTouchBegan(m_deck->thumbnail(), 10 * kSecond, UIPoint(300, 250), 4);
    gestures();
    m_deck->flushPlotRequests();
    auto flushed = gestures();
    ASSERT_FALSE(flushed.empty());
    EXPECT_EQ(flushed.back(), 198);
    EXPECT_EQ(std::count(flushed.begin(), flushed.end(), 146), 2);
    EXPECT_TRUE(has(flushed, 156));
    m_deck->flushPlotRequests(); // nothing open any more
    EXPECT_EQ(gestures(), std::vector<int>({ 198 }));
}

TEST_F(UITrackDeckGestureTest, OverviewTapsJumpAndDragsScrubRelativeToThePlayhead)
{
    auto* thumb = m_deck->thumbnail();
    thumb->setViewportRange(59 * kSecond, 61 * kSecond);
    const UIPoint away(thumb->getOrigin().x + thumb->getWidth() - 5, thumb->getCenter().y);
    // On the viewport a touch would mean something else, so the rest only makes sense if this
    // point misses it.
    ASSERT_FALSE(thumb->viewportHitTest(away));

    m_deck->onThumbnailTouchBegan(thumb, 190 * kSecond, away, 1);
    EXPECT_TRUE(gestures().empty()); // off the viewport: no jump
    m_deck->onThumbnailTouchEnded(thumb, 190 * kSecond, away, 1);
    gestures();
    m_clock.advance(0.2);
    // The second tap comes 0.2 s after the first and 10 points away, near enough to count as a
    // double tap. It jumps to its own time, 185 s, not to the first tap's 190 s.
    m_deck->onThumbnailTouchBegan(thumb, 185 * kSecond, UIPoint(away.x - 10, away.y), 2);
    ASSERT_EQ(gestures(), std::vector<int>({ 154 }));
    EXPECT_EQ(param<int64_t>(last(154), 25), 185 * kSecond);
    m_deck->onThumbnailTouchEnded(thumb, 185 * kSecond, away, 2);
    gestures();

    m_clock.advance(1.0); // no double tap
    int64_t l = 0;
    int64_t r = 0;
    m_deck->mainPlot()->getVisibleRange(l, r);
    const UIPoint start(away.x - 200, away.y);
    m_deck->onThumbnailTouchBegan(thumb, 0, start, 3);
    m_deck->onThumbnailTouchMoved(thumb, 0, UIPoint(start.x + 100, start.y + 10), 3);
    ASSERT_EQ(gestures(), std::vector<int>({ 155 }));
    // The drag is relative to the playhead at 60 s, and 200 points of finger travel equal one
    // width of the main view. With 10 s visible, 100 points would give 60 + 100 * 10 / 200 = 65 s.
    // The touch's own time, passed as 0, plays no part.
    const double expected = 60.0 + 100.0 * (static_cast<double>(r - l) / kSecond) / 200.0;
    EXPECT_NEAR(static_cast<double>(param<int64_t>(last(155), 25)) / kSecond, expected, 0.01);
    // From the start point this is 5 across and 40 down, but from the previous point 95 across and
    // 30 down, so the silence expected here fits a direction judged from the start.
    m_deck->onThumbnailTouchMoved(thumb, 0, UIPoint(start.x + 5, start.y + 40), 3); // mostly vertical
    EXPECT_TRUE(gestures().empty());
    m_deck->onThumbnailTouchEnded(thumb, 70 * kSecond, start, 3);
    EXPECT_EQ(gestures(), std::vector<int>({ 156 }));
}

TEST_F(UITrackDeckGestureTest, TwoOverviewFingersZoom)
{
    auto* thumb = m_deck->thumbnail();
    messages();
    m_deck->onThumbnailTouchBegan(thumb, 0, UIPoint(300, 250), 1);
    m_deck->onThumbnailTouchBegan(thumb, 0, UIPoint(400, 250), 2);
    gestures();
    m_deck->onThumbnailTouchMoved(thumb, 0, UIPoint(500, 250), 2);
    ASSERT_EQ(gestures(), std::vector<int>({ 41 }));
    // The finger distance goes from 100 to 200 points. Parameter 17 is false while the zoom runs
    // and true in the last command, sent when the first of the two fingers lifts.
    EXPECT_FLOAT_EQ(param<float>(last(41), 7), 2.0f);
    EXPECT_FALSE(param<bool>(last(41), 17));
    auto up = types(messages());
    EXPECT_NE(std::find(up.begin(), up.end(), kUIMsgZoomWaveform), up.end());
    m_deck->onThumbnailTouchEnded(thumb, 0, UIPoint(500, 250), 2);
    ASSERT_EQ(gestures(), std::vector<int>({ 41 }));
    EXPECT_TRUE(param<bool>(last(41), 17));
    m_deck->onThumbnailTouchEnded(thumb, 0, UIPoint(300, 250), 1);
    gestures();

    // Fingers at the same x give ratio 1, not a division by zero.
    m_deck->onThumbnailTouchBegan(thumb, 0, UIPoint(300, 250), 1);
    m_deck->onThumbnailTouchBegan(thumb, 0, UIPoint(300, 260), 2);
    m_deck->onThumbnailTouchMoved(thumb, 0, UIPoint(350, 260), 2);
    gestures();
    EXPECT_FLOAT_EQ(param<float>(last(41), 7), 1.0f);
}

// The time counts from the mode message, not from the touch: the first cancel comes 0.5 s after it
// and sends 160, the second 1.5 s after it and does not, though that touch itself lasted no time
// at all.
TEST_F(UITrackDeckGestureTest, AnOverviewTouchCancelledSoonAfterStripeNavigationStartsIsAGesture)
{
    auto* thumb = m_deck->thumbnail();
    engine(kUIMsgDeckTouchMode, { { "ivalue", 5 } });
    m_deck->onThumbnailTouchBegan(thumb, 0, UIPoint(300, 250), 1);
    m_clock.advance(0.5);
    m_deck->onThumbnailTouchCancelled(thumb, 1);
    EXPECT_TRUE(has(gestures(), 160));
    m_clock.advance(1.0);
    m_deck->onThumbnailTouchBegan(thumb, 0, UIPoint(300, 250), 2);
    m_deck->onThumbnailTouchCancelled(thumb, 2);
    EXPECT_FALSE(has(gestures(), 160));
}

} // namespace
