/*
 * Drives a slider and a switch with hand-made touches and checks the messages that reach their
 * root item. Both controls report a requested value and leave their own state alone, so a test
 * sees the handle or knob settle at a new place after setValue or setOn, not after a touch. The
 * two helpers drain the root's messages, so each call returns what has arrived since the previous
 * one. Tests that depend on tap timing or animation move a manual clock forward between calls.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "UITestItems.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/UIImage.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UISlider.h"
#include "vekit/ui/UISwitch.h"

namespace zo::vekit {
namespace {

using testing::drainMessages;
using testing::ManualClock;

struct Reported {
    float value;
    bool final;
};

std::vector<Reported> sliderReports(UIItem& root)
{
    std::vector<Reported> out;
    for (const UIMessage& m : drainMessages(root)) {
        // The checks here are EXPECT, not ASSERT, because a fatal GoogleTest assertion needs a
        // function that returns void.
        EXPECT_EQ(m.getType(), kUIMsgSliderChanged);
        // NaN compares equal to nothing, so a value that was never filled in cannot pass a later
        // comparison by luck.
        Reported r { NAN, false };
        EXPECT_TRUE(m.getFloat("fvalue", r.value));
        EXPECT_TRUE(m.getBool("finalUpdate", r.final));
        EXPECT_TRUE(m.hasParam("id") && m.hasParam("serial"));
        out.push_back(r);
    }
    return out;
}

// A vertical slider 200 points high from y = 0, handle 20 points: travel
// 180, value v at y = 10 + 180 v.
struct SliderFixture : ::testing::Test {
    SliderFixture()
    {
        slider = new UISlider();
        slider->setCenterAndSize(UIPoint(50, 100), Size<float>(20, 200));
        // The fixture keeps a plain pointer after this and never deletes the slider itself.
        root.addChild(slider);
    }
    static float yFor(float value) { return 10 + 180 * value; }
    // Declared before root, so the clock is in place before any item is built and outlives them
    // all on teardown.
    ManualClock clock;
    UIItem root;
    UISlider* slider;
};

TEST_F(SliderFixture, MapsTheTravelToTheRangeAndClampsReports)
{
    EXPECT_FLOAT_EQ(slider->valueForPoint(UIPoint(50, 10)), 0.0f);
    EXPECT_FLOAT_EQ(slider->valueForPoint(UIPoint(50, 190)), 1.0f);
    // 10 + 180 * 0.25 = 55, the inverse of valueForPoint.
    EXPECT_FLOAT_EQ(slider->handleCenterForValue(0.25f).y, 55.0f);
    EXPECT_FLOAT_EQ(slider->handle()->getCenter().y, 100.0f) << "starts in the middle";

    // Grab the handle and drag beyond both ends.
    UIItem* handler = nullptr;
    slider->touchBegan(UIPoint(50, 100), 1, &handler);
    // Unclamped, y = 250 would give (250 - 10) / 180 = 1.33 and y = -40 would give -0.28; the
    // reports must stop at 1 and 0.
    slider->touchMoved(UIPoint(50, 250), 1);
    slider->touchMoved(UIPoint(50, -40), 1);
    const auto reports = sliderReports(root);
    // Fatal on a wrong count, since the lines below index into the vector.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_FLOAT_EQ(reports[0].value, 1.0f);
    EXPECT_FLOAT_EQ(reports[1].value, 0.0f);
    EXPECT_FLOAT_EQ(slider->handle()->getCenter().y, 100.0f) << "the handle waits for setValue";
}

TEST_F(SliderFixture, DetentOnBothSides)
{
    // The detent holds 0.5 for travel fractions from 0.425 to 0.575 and stretches the rest to fill
    // the range, so no value is skipped. Below the zone 0..0.425 maps to 0..0.5, so 0.2125 gives
    // 0.25; above it 0.575..1 maps to 0.5..1, so 0.7875 gives 0.75.
    slider->m_detentEnabled = true;
    const struct {
        float fraction;
        float expected;
    } cases[] = { { 0.425f, 0.5f }, { 0.45f, 0.5f }, { 0.575f, 0.5f }, { 0.2125f, 0.25f }, { 0.0f, 0.0f },
        { 1.0f, 1.0f }, { 0.7875f, 0.75f } };
    for (const auto& c : cases) {
        EXPECT_NEAR(slider->valueForPoint(UIPoint(50, yFor(c.fraction))), c.expected, 1e-5f) << c.fraction;
    }
    // With this setting the lower half is linear again, so 0.45, which gave 0.5 a moment ago, now
    // comes back unchanged.
    slider->m_detentSides = 1;
    EXPECT_NEAR(slider->valueForPoint(UIPoint(50, yFor(0.45f))), 0.45f, 1e-5f) << "below: no dead zone";
}

TEST_F(SliderFixture, GrabNearTheDefaultSnapsSilently)
{
    // 0.45 puts the handle centre at y = 91, close enough to the default of 0.5 for the grab to
    // snap.
    slider->setValue(0.45f);
    UIItem* handler = nullptr;
    slider->touchBegan(UIPoint(50, yFor(0.45f)), 1, &handler);
    // The snap changes the slider's own value directly, unlike a drag, and neither it nor the lift
    // sends a message.
    EXPECT_FLOAT_EQ(slider->getValue(), 0.5f);
    slider->touchEnded(UIPoint(50, yFor(0.45f)), 1);
    EXPECT_TRUE(sliderReports(root).empty());

    // With this flag the same grab and lift send one final report, carrying the snapped 0.5 and
    // not the 0.45 under the finger.
    slider->m_flickAfterSnap = true;
    clock.advance(1);
    slider->touchBegan(UIPoint(50, yFor(0.45f)), 2, &handler);
    slider->touchEnded(UIPoint(50, yFor(0.45f)), 2);
    const auto reports = sliderReports(root);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FLOAT_EQ(reports[0].value, 0.5f);
    EXPECT_TRUE(reports[0].final);
}

TEST_F(SliderFixture, LiftReportsTheValueBeforeTheLastMove)
{
    slider->setValue(0.2f);
    UIItem* handler = nullptr;
    slider->touchBegan(UIPoint(50, yFor(0.2f)), 1, &handler);
    slider->touchMoved(UIPoint(50, yFor(0.5f)), 1);
    slider->touchMoved(UIPoint(50, yFor(0.6f)), 1);
    // The lift position 0.61 is ignored and so is the last move to 0.6: the final report repeats
    // 0.5, the value from the move before. A small slip of the finger while lifting therefore does
    // not alter the result.
    slider->touchEnded(UIPoint(50, yFor(0.61f)), 1);
    const auto reports = sliderReports(root);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_NEAR(reports[0].value, 0.5f, 1e-5f);
    EXPECT_FALSE(reports[0].final);
    EXPECT_NEAR(reports[1].value, 0.6f, 1e-5f);
    EXPECT_NEAR(reports[2].value, 0.5f, 1e-5f);
    EXPECT_TRUE(reports[2].final);
}

TEST_F(SliderFixture, DoubleTapOffTheHandleResets)
{
    // Differs from the starting value of 0.5, so the report shows that the reset uses this field.
    slider->m_defaultValue = 0.3f;
    UIItem* handler = nullptr;
    slider->touchBegan(UIPoint(50, 20), 1, &handler);
    clock.advance(0.05);
    slider->touchEnded(UIPoint(50, 20), 1);
    EXPECT_TRUE(sliderReports(root).empty()) << "one tap changes nothing";
    clock.advance(0.1);
    // The second tap starts 0.1 s after the first lift and about 10 points away, which still
    // counts as a double tap. Both taps miss the handle, which spans y = 90 to 110.
    slider->touchBegan(UIPoint(52, 30), 2, &handler);
    clock.advance(0.05);
    slider->touchEnded(UIPoint(52, 30), 2);
    auto reports = sliderReports(root);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FLOAT_EQ(reports[0].value, 0.3f);
    EXPECT_TRUE(reports[0].final);

    // Too slow, or too far apart: nothing.
    clock.advance(5);
    slider->touchBegan(UIPoint(50, 20), 3, &handler);
    slider->touchEnded(UIPoint(50, 20), 3);
    // A gap of 0.4 s is too long to pair touches 3 and 4. Touch 5 follows touch 4 after only 0.1 s
    // but lands 160 points away, so distance alone rules that pair out.
    clock.advance(0.4);
    slider->touchBegan(UIPoint(50, 20), 4, &handler);
    slider->touchEnded(UIPoint(50, 20), 4);
    clock.advance(0.1);
    slider->touchBegan(UIPoint(50, 180), 5, &handler);
    slider->touchEnded(UIPoint(50, 180), 5);
    EXPECT_TRUE(sliderReports(root).empty());
}

TEST_F(SliderFixture, MomentumAt30PointsPerFrameStopsAtThe15thUpdate)
{
    // The long track leaves 990 points on either side of the handle. Fifteen updates at the full
    // 30 points would cover 450, so the motion dies out by itself before it reaches an end.
    slider->setCenterAndSize(UIPoint(50, 1000), Size<float>(20, 2000));
    slider->m_momentum = true;
    const float y0 = slider->handle()->getCenter().y;
    UIItem* handler = nullptr;
    slider->touchBegan(UIPoint(50, y0), 1, &handler);
    slider->touchMoved(UIPoint(50, y0 + 5), 1);
    // The last step is 35 - 5 = 30 points, and that step alone sets the velocity; the earlier
    // 5-point step is not averaged in.
    slider->touchMoved(UIPoint(50, y0 + 35), 1);
    slider->touchEnded(UIPoint(50, y0 + 35), 1);
    auto reports = sliderReports(root);
    ASSERT_FALSE(reports.empty());
    EXPECT_FALSE(reports.back().final) << "still moving";
    EXPECT_FLOAT_EQ(slider->velocity(), 30.0f);
    int finalAt = 0;
    // Each update must send exactly one report, and the one that stops the motion is marked final.
    // The limit of 20 keeps the loop finite if that never comes.
    for (int frame = 1; frame <= 20 && finalAt == 0; ++frame) {
        slider->updateMomentum();
        reports = sliderReports(root);
        ASSERT_EQ(reports.size(), 1u);
        if (reports[0].final) {
            finalAt = frame;
        }
    }
    EXPECT_EQ(finalAt, 15);
    // Once stopped, further updates must stay silent.
    slider->updateMomentum();
    EXPECT_TRUE(sliderReports(root).empty());
}

TEST_F(SliderFixture, RelativeDragMovesByTheFingerScaledBySensitivity)
{
    slider->setRelativeDrag(true, 0.5f);
    UIItem* handler = nullptr;
    // The finger lands well off the handle, yet the drag works because only its movement counts:
    // 90 points * 0.5 = 45, and 45 / 180 = 0.25 on top of 0.5 gives 0.75.
    slider->touchBegan(UIPoint(50, 30), 1, &handler);
    slider->touchMoved(UIPoint(50, 120), 1);
    slider->touchEnded(UIPoint(50, 120), 1);
    const auto reports = sliderReports(root);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_FLOAT_EQ(reports[0].value, 0.75f);
    EXPECT_FALSE(reports[0].final);
    EXPECT_FLOAT_EQ(reports[1].value, 0.75f);
    EXPECT_TRUE(reports[1].final);
    slider->setRelativeDrag(true, 7);
    slider->touchBegan(UIPoint(50, 30), 2, &handler);
    // 36 points at sensitivity 1 add 0.2 to 0.5. The start is still 0.5 because the first drag
    // only reported 0.75 and nobody called setValue. An unlimited factor of 7 would have run to
    // the end of the range.
    slider->touchMoved(UIPoint(50, 66), 2);
    EXPECT_FLOAT_EQ(sliderReports(root).back().value, 0.7f) << "sensitivity at most 1";
}

TEST_F(SliderFixture, HandOverPassesTheHandleBetweenFingers)
{
    slider->m_handOver = true;
    UIItem* handler = nullptr;
    slider->touchBegan(UIPoint(50, 100), 1, &handler);
    EXPECT_TRUE(sliderReports(root).empty()) << "a grab reports nothing";
    slider->touchBegan(UIPoint(50, yFor(0.8f)), 2, &handler);
    auto reports = sliderReports(root);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NEAR(reports[0].value, 0.8f, 1e-5f) << "the second finger takes over where it lands";
    slider->touchMoved(UIPoint(50, 100), 1);
    EXPECT_TRUE(sliderReports(root).empty()) << "the first finger no longer drives";
    slider->touchMoved(UIPoint(50, yFor(0.9f)), 2);
    EXPECT_NEAR(sliderReports(root).back().value, 0.9f, 1e-5f);
    slider->touchEnded(UIPoint(50, yFor(0.9f)), 2);
    reports = sliderReports(root);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NEAR(reports[0].value, 0.5f, 1e-5f) << "back to the first finger";
    // Not final, because the first finger is still down and may go on dragging.
    EXPECT_FALSE(reports[0].final);
    slider->touchEnded(UIPoint(50, 100), 1);
    // Touch 42 never began; a move or lift with an unknown id only has to return without harm.
    slider->touchMoved(UIPoint(50, 150), 42);
    slider->touchEnded(UIPoint(50, 150), 42);
}

TEST(UISliderTravel, ASliderNoLongerThanItsHandleReportsTheMinimum)
{
    ManualClock clock;
    UIItem root;
    auto* slider = new UISlider();
    // The height equals the 20-point handle, so the travel is zero and a plain division by it
    // would yield NaN or infinity.
    slider->setCenterAndSize(UIPoint(50, 50), Size<float>(20, 20));
    root.addChild(slider);
    // A minimum other than 0 tells "reports the minimum" apart from "reports zero".
    slider->setRange(-1, 1);
    slider->setDoubleTapReset(false);
    EXPECT_FLOAT_EQ(slider->valueForPoint(UIPoint(50, 55)), -1.0f);
    slider->setValue(0.7f);
    EXPECT_FLOAT_EQ(slider->handle()->getCenter().y, 50.0f) << "centred";
    UIItem* handler = nullptr;
    slider->touchBegan(UIPoint(50, 58), 1, &handler);
    slider->touchMoved(UIPoint(50, 70), 1);
    slider->touchEnded(UIPoint(50, 70), 1);
    for (const auto& r : sliderReports(root)) {
        EXPECT_FALSE(std::isnan(r.value));
        EXPECT_FLOAT_EQ(r.value, -1.0f);
    }
    // Now the track is shorter than the handle, which makes the travel negative; the handle
    // position must still be a number.
    slider->setCenterAndSize(UIPoint(50, 50), Size<float>(20, 10));
    EXPECT_FALSE(std::isnan(slider->handle()->getCenter().y));
}

// A switch 100 x 40 at (100, 100) with a 40-point knob: 60 points of travel.
struct SwitchFixture : ::testing::Test {
    SwitchFixture()
    {
        sw = new UISwitch();
        sw->setCenterAndSize(UIPoint(100, 100), Size<float>(100, 40));
        // The switch spans x = 50 to 150, so the knob centre runs from 70 (off) to 130 (on), with
        // the middle at 100.
        sw->setKnobSize(Size<float>(40, 40));
        root.addChild(sw);
    }
    std::vector<bool> requests()
    {
        std::vector<bool> out;
        for (const UIMessage& m : drainMessages(root)) {
            EXPECT_EQ(m.getType(), kUIMsgSwitchChanged);
            bool on = false;
            EXPECT_TRUE(m.getBool("enable", on));
            EXPECT_TRUE(m.hasParam("id") && m.hasParam("serial"));
            out.push_back(on);
        }
        return out;
    }
    ManualClock clock;
    UIItem root;
    UISwitch* sw;
};

TEST_F(SwitchFixture, TapAsksAndTheKnobWaitsForSetOn)
{
    // Nothing in these tests registers the names, so both must already be known to the factory by
    // the time this body runs.
    ASSERT_TRUE(UIItemFactory::isRegistered("uislider"));
    ASSERT_TRUE(UIItemFactory::isRegistered("uiswitch"));
    EXPECT_FLOAT_EQ(sw->knob()->getCenter().x, 70.0f);
    UIItem* handler = nullptr;
    sw->touchBegan(UIPoint(70, 100), 1, &handler);
    sw->touchEnded(UIPoint(70, 100), 1);
    EXPECT_EQ(requests(), std::vector<bool> { true });
    EXPECT_FLOAT_EQ(sw->knob()->getCenter().x, 70.0f);

    sw->setOn(true, true);
    // The clock has to move before stepAnimations for the knob to advance. At 0.05 s it is between
    // the ends, and by 0.11 s in total it has arrived.
    clock.advance(0.05);
    root.stepAnimations();
    const float halfway = sw->knob()->getCenter().x;
    EXPECT_GT(halfway, 70.0f);
    EXPECT_LT(halfway, 130.0f);
    clock.advance(0.06);
    root.stepAnimations();
    EXPECT_FLOAT_EQ(sw->knob()->getCenter().x, 130.0f);
}

TEST_F(SwitchFixture, DragReportsTheSideOfReleaseAndCancelReturnsTheKnob)
{
    UIItem* handler = nullptr;
    sw->touchBegan(UIPoint(70, 100), 1, &handler);
    sw->touchMoved(UIPoint(140, 100), 1);
    EXPECT_FLOAT_EQ(sw->knob()->getCenter().x, 130.0f) << "limited to the travel";
    sw->touchMoved(UIPoint(80, 100), 1);
    // Released at 80, left of the middle at 100, so the request is off. It is sent even though the
    // switch was off already.
    sw->touchEnded(UIPoint(80, 100), 1);
    EXPECT_EQ(requests(), std::vector<bool> { false }) << "dragged over and back";

    sw->touchBegan(UIPoint(70, 100), 2, &handler);
    sw->touchMoved(UIPoint(120, 100), 2);
    sw->touchEnded(UIPoint(120, 100), 2);
    EXPECT_EQ(requests(), std::vector<bool> { true });

    sw->touchBegan(UIPoint(70, 100), 3, &handler);
    sw->touchMoved(UIPoint(125, 100), 3);
    // At 125 a normal release would have asked for on. Cancelling asks for nothing and puts the
    // knob back at 70, the place of the unchanged off state.
    sw->touchCancelled(UIPoint(125, 100), 3);
    EXPECT_TRUE(requests().empty());
    EXPECT_FLOAT_EQ(sw->knob()->getCenter().x, 70.0f);
}

} // namespace
} // namespace zo::vekit
