/*
 * Tests two wheels that share one fixture template: a tempo control that sends nudges, and a jog
 * wheel that reports grab, turn and release. A touch on the ring turns the wheel, a touch inside
 * the ring holds the centre, and the place of the first contact decides which. Turning speed comes
 * from the clock, so move() sets the time between touches and thereby the expected values.
 * Messages are read in batches, each call to messages() returning what was sent since the last.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DeckViewTest.h"
#include "app/ui/deck/UIBpmControl.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/UIButton.h"
#include "vekit/ui/UILabel.h"

using zo::kesk::UIBpmControl;
using zo::kesk::UIJogWheelHWEmul;
using zo::vekit::Size;
using zo::vekit::UIMessage;
using zo::vekit::UIPoint;

namespace {

// The usage events logged, by name.
class RecordingAnalytics : public IAnalyticsClient {
public:
    void startSession() override { }
    // Only the name is kept; the parameters and the timed flag do not matter to these tests.
    void logEvent(const std::string& name, const std::map<std::string, std::string>&, bool) override
    {
        events.push_back(name);
    }
    void endTimedEvent(const std::string&) override { }
    void logError(const char*, const char*, const char*) noexcept override { }

    std::vector<std::string> events;
};

// The wheel is 240 points square at the origin: centre (120, 120), the ring
// between radii 40 and 110.
constexpr float kCentre = 120.0f;
// Touches exactly on either circle count as neither centre nor ring.
constexpr float kInner = 40.0f;
constexpr float kOuter = 110.0f;
// Halfway between the two circles, (40 + 110) / 2, so small errors in rounding cannot push a touch
// off the ring.
constexpr float kOnRing = 75.0f;

// Gives a point at an angle about the wheel's centre: angle 0 with the default radius is (195,
// 120).
UIPoint atAngle(float radians, float radius = kOnRing)
{
    return UIPoint(kCentre + radius * std::cos(radians), kCentre + radius * std::sin(radians));
}

// A missing flag reads as false, so a test that must tell missing from false calls getBool()
// itself and looks at its result.
bool boolOf(const UIMessage& message, const char* name)
{
    bool value = false;
    message.getBool(name, value);
    return value;
}

// Builds either wheel at the size the constants above assume, with id 4, and records the usage
// events it logs.
template <typename Wheel> class WheelTest : public deck_test::DeckViewTest {
protected:
    void SetUp() override
    {
        DeckViewTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        Analytics::setClient(&m_analytics);
        m_wheel = new Wheel();
        m_wheel->setId(4);
        m_root->addChild(m_wheel);
        m_wheel->setOriginAndSize(UIPoint(0, 0), Size<float>(240, 240));
    }
    void TearDown() override
    {
        // The client is global and points into this fixture, so it is cleared before the fixture
        // goes away.
        Analytics::setClient(nullptr);
        DeckViewTest::TearDown();
    }
    // Moves the clock before the touch, so the wheel sees that much time since the last one. Zero
    // gives two touches with equal time stamps.
    void move(const UIPoint& p, double after = 0.05, int touchId = 1)
    {
        m_clock.advance(after);
        touchMove(p, touchId);
    }
    // Every float parameter of the messages is finite.
    static void expectFinite(const std::vector<UIMessage>& sent)
    {
        // A message without one of these parameters is passed over, so the check suits both
        // wheels.
        for (const UIMessage& message : sent) {
            for (const char* name : { "fvalue", "rotation" }) {
                float value = 0.0f;
                if (message.getFloat(name, value)) {
                    EXPECT_TRUE(std::isfinite(value)) << message.getType() << " " << name;
                }
            }
        }
    }

    RecordingAnalytics m_analytics;
    Wheel* m_wheel = nullptr;
};

using UIBpmControlTest = WheelTest<UIBpmControl>;
using UIJogWheelTest = WheelTest<UIJogWheelHWEmul>;

TEST_F(UIBpmControlTest, RingTurnNudgesByStepTimesMeanSpeed)
{
    // Angle 0 on the ring. The grab only notes where the turn begins.
    touchDown(atAngle(0.0f));
    EXPECT_TRUE(m_wheel->isRingGrabbed());
    EXPECT_TRUE(messages().empty()) << "a grab sends nothing";
    move(atAngle(-0.1f), 0.1); // 1 radian per second clockwise
    move(atAngle(-0.2f), 0.1);
    move(atAngle(-0.3f), 0.1);
    const std::vector<UIMessage> sent = messages();
    ASSERT_EQ(types(sent), std::vector<uint32_t>({ 40, 40, 40 }));
    EXPECT_FLOAT_EQ(deck_test::floatOf(sent[0], "fvalue"), 0.0f) << "the first move after a grab";
    // step -0.1, mean of the speeds so far (-1, 0, 0, 0) / 4: 0.1 x 0.025.
    EXPECT_NEAR(deck_test::floatOf(sent[1], "fvalue"), 0.0025f, 1e-5);
    // By now two speeds of -1 fill two of the four places, so the mean is -0.5 and the nudge is
    // twice the one before: 0.1 x 0.05.
    EXPECT_NEAR(deck_test::floatOf(sent[2], "fvalue"), 0.005f, 1e-5);
    bool final = false;
    // The flag is missing from this message, not just false.
    EXPECT_FALSE(sent[2].getBool("finalUpdate", final)) << "only the last one is final";
    touchUp(atAngle(-0.3f));
    const std::vector<UIMessage> ended = messages();
    ASSERT_EQ(types(ended), std::vector<uint32_t>({ 40 }));
    EXPECT_FLOAT_EQ(deck_test::floatOf(ended[0], "fvalue"), 0.0f);
    EXPECT_TRUE(boolOf(ended[0], "finalUpdate"));
    // The usage event is logged once for the whole turn, not once for each nudge.
    EXPECT_EQ(m_analytics.events, std::vector<std::string>({ "Change Tempo" }));
}

TEST_F(UIBpmControlTest, LeavingTheRingRestartsFromRest)
{
    touchDown(atAngle(0.0f));
    move(atAngle(-0.1f), 0.1);
    move(atAngle(-0.2f), 0.1);
    // A radius of 130 lies beyond the outer circle at 110.
    move(atAngle(-0.3f, kOuter + 20)); // off the ring: no message, speeds cleared
    move(atAngle(-0.4f), 0.1);
    const std::vector<UIMessage> sent = messages();
    ASSERT_EQ(sent.size(), 3u);
    // Back on the ring, the move counts as the first after a grab. Had the old speeds been kept,
    // the value would not be 0.
    EXPECT_FLOAT_EQ(deck_test::floatOf(sent[2], "fvalue"), 0.0f);
}

TEST_F(UIBpmControlTest, EqualTimeStampsGiveFiniteNudges)
{
    touchDown(atAngle(0.0f));
    // No time has passed since the touch, so dividing the step by it would give an infinite speed.
    // Such a move must add no speed.
    move(atAngle(-0.1f), 0.0);
    move(atAngle(-0.2f), 0.0);
    move(atAngle(-0.3f), 0.1);
    move(atAngle(-0.4f), 0.0);
    const std::vector<UIMessage> sent = messages();
    ASSERT_EQ(sent.size(), 4u);
    expectFinite(sent);
    // Only the one move with time between gave a speed: (-1 / 4) x step.
    EXPECT_NEAR(deck_test::floatOf(sent[3], "fvalue"), 0.0025f, 1e-5);
}

TEST_F(UIBpmControlTest, CentreHoldPicksTheDeckTempoUntilTheFingerLeaves)
{
    // 5 points from the centre is well inside the inner circle at 40, so this is a centre hold and
    // not a grab.
    touchDown(UIPoint(kCentre + 5, kCentre));
    std::vector<UIMessage> sent = messages();
    ASSERT_EQ(types(sent), std::vector<uint32_t>({ 163 }));
    EXPECT_TRUE(boolOf(sent[0], "enable"));
    EXPECT_TRUE(m_wheel->isCentreHeld());
    // The finger slides onto the ring, which ends the hold. It does not become a grab, so the
    // second move sends nothing.
    move(atAngle(0.5f));
    move(atAngle(0.6f));
    sent = messages();
    ASSERT_EQ(types(sent), std::vector<uint32_t>({ 163 })) << "false once, and no nudges";
    EXPECT_FALSE(boolOf(sent[0], "enable"));
    touchUp(atAngle(0.6f));
    sent = messages();
    // The release still ends with a final nudge message and one usage event, because the finger
    // had left the centre.
    ASSERT_EQ(types(sent), std::vector<uint32_t>({ 40 }));
    EXPECT_TRUE(boolOf(sent[0], "finalUpdate"));
    EXPECT_EQ(m_analytics.events.size(), 1u);

    // Released while still holding the centre: only 163 false.
    touchDown(UIPoint(kCentre, kCentre));
    touchUp(UIPoint(kCentre, kCentre));
    EXPECT_EQ(types(messages()), std::vector<uint32_t>({ 163, 163 }));
    // The count stays at 1: a press and release in the centre is not logged as a change of tempo.
    EXPECT_EQ(m_analytics.events.size(), 1u);
}

TEST_F(UIBpmControlTest, TouchesOnTheCirclesGrabNothing)
{
    for (float radius : { kInner, kOuter }) {
        touchDown(UIPoint(kCentre + radius, kCentre));
        EXPECT_FALSE(m_wheel->isRingGrabbed()) << radius;
        EXPECT_FALSE(m_wheel->isCentreHeld()) << radius;
        // From the inner circle this move ends at a radius of about 41.2, which is on the ring. It
        // still sends nothing, because only the first contact can grab.
        move(UIPoint(kCentre + radius, kCentre + 10));
        EXPECT_TRUE(messages().empty()) << radius;
        touchUp(UIPoint(kCentre + radius, kCentre + 10));
        const std::vector<UIMessage> sent = messages();
        ASSERT_EQ(types(sent), std::vector<uint32_t>({ 40 })) << radius;
        EXPECT_TRUE(boolOf(sent[0], "finalUpdate"));
    }
    // Each of the two releases logs its event even though nothing was grabbed.
    EXPECT_EQ(m_analytics.events.size(), 2u);
}

TEST_F(UIBpmControlTest, ASecondTouchIsIgnored)
{
    touchDown(atAngle(0.0f), 1);
    zo::vekit::UIItem* handler = nullptr;
    // Called on the wheel directly, so the second finger reaches it whatever the view tree would
    // do with it.
    m_wheel->touchBegan(UIPoint(kCentre, kCentre), 2, &handler);
    EXPECT_EQ(handler, m_wheel) << "claimed all the same";
    EXPECT_EQ(m_wheel->followedTouch(), 1);
    // Neither the move nor the lift of touch 2 may turn the wheel or end the grab of touch 1.
    m_wheel->touchMoved(atAngle(1.0f), 2);
    m_wheel->touchEnded(atAngle(1.0f), 2);
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(m_wheel->isRingGrabbed());
}

TEST_F(UIBpmControlTest, CancelledTouchEndsLikeAReleaseAndFreesTheWheel)
{
    touchDown(atAngle(0.0f), 1);
    move(atAngle(-0.1f), 0.1);
    messages();
    m_wheel->touchCancelled(atAngle(-0.1f), 1);
    std::vector<UIMessage> sent = messages();
    ASSERT_EQ(types(sent), std::vector<uint32_t>({ 40 }));
    EXPECT_TRUE(boolOf(sent[0], "finalUpdate"));
    // 0 means that no touch is followed, so the wheel is free for the next one.
    EXPECT_EQ(m_wheel->followedTouch(), 0);

    touchDown(UIPoint(kCentre, kCentre), 2);
    EXPECT_EQ(m_wheel->followedTouch(), 2) << "the next touch is taken";
    m_wheel->touchCancelled(UIPoint(kCentre, kCentre), 2);
    sent = messages();
    // One message for the press and one for the cancel, which gives up the centre just as a lift
    // would.
    ASSERT_EQ(types(sent), std::vector<uint32_t>({ 163, 163 }));
    EXPECT_FALSE(boolOf(sent[1], "enable"));
    EXPECT_FALSE(m_wheel->isCentreHeld());

    // After both kinds of cancel the ring must still answer a new touch in the usual way.
    touchDown(atAngle(0.0f), 3);
    move(atAngle(-0.1f), 0.1, 3);
    EXPECT_EQ(types(messages()), std::vector<uint32_t>({ 40 }));
}

TEST_F(UIBpmControlTest, DismissReleasesTheCentre)
{
    touchDown(UIPoint(kCentre, kCentre));
    messages();
    // Dismissed with the finger still down, the wheel must send the closing message itself, or the
    // hold would never be ended.
    m_wheel->dismiss();
    const std::vector<UIMessage> sent = messages();
    ASSERT_EQ(types(sent), std::vector<uint32_t>({ 163 }));
    EXPECT_FALSE(boolOf(sent[0], "enable"));
    EXPECT_EQ(m_wheel->followedTouch(), 0);
}

// The centre reads the master tempo, and the tap pad under the wheel sends
// its own button id, which the deck frames turn into tap-tempo commands.
TEST_F(UIBpmControlTest, TheCentreShowsTheMasterTempoAndThePadTapsItIn)
{
    // 68 points taller than wide, which leaves room for the tap pad below the round part.
    m_wheel->setOriginAndSize(UIPoint(0, 0), Size<float>(240, 308));
    zo::vekit::UILabel* value = m_wheel->tempoLabel();
    ASSERT_NE(value, nullptr);
    EXPECT_FALSE(value->isHidden());
    struct Case {
        const char* what;
        float tempo; // negative: no "fvalue"
        const char* shown;
    };
    const Case cases[] = {
        { "a tempo", 127.5f, "127.5" },
        { "rounded to one decimal", 99.96f, "100.0" },
        { "no value: the default", -1.0f, "120.0" },
    };
    for (const Case& c : cases) {
        UIMessage tempo(kUIMsgMasterTempo);
        // The last case sends no value after 100.0 was shown, so it proves that the label goes
        // back to the default and does not keep the old text.
        if (c.tempo >= 0.0f) {
            tempo.setFloat("fvalue", c.tempo);
        }
        m_wheel->showTempo(tempo);
        EXPECT_EQ(value->text(), c.shown) << c.what;
    }
    zo::vekit::UIItem* found = nullptr;
    ASSERT_TRUE(m_wheel->findChildByName("tap", found));
    auto* pad = dynamic_cast<zo::vekit::UIButton*>(found);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->getId(), UIBpmControl::kTapPadId);
    EXPECT_FALSE(pad->isHidden());
    messages();
    tap(pad->getCenter());
    const std::vector<UIMessage> sent = messages();
    ASSERT_FALSE(sent.empty());
    // Only the last message is checked, since the press may send others before the release.
    EXPECT_EQ(sent.back().getType(), static_cast<uint32_t>(kUIMsgButtonReleased));
    EXPECT_EQ(intOf(sent.back(), "id"), UIBpmControl::kTapPadId);
    EXPECT_EQ(m_wheel->followedTouch(), 0) << "the pad's touch is not the wheel's";
}

TEST_F(UIJogWheelTest, ShowsTheWheelAloneWithoutTheTempoTextsAndPad)
{
    // The texts and the pad exist in this wheel too, so the lookup succeeds and what is tested is
    // that they are hidden.
    for (const char* name : { "caption", "tempovalue", "tempounit", "hint", "tap" }) {
        zo::vekit::UIItem* child = nullptr;
        ASSERT_TRUE(m_wheel->findChildByName(name, child)) << name;
        EXPECT_TRUE(child->isHidden()) << name;
    }
    for (const char* name : { "background", "scrollwheelouter", "scrollwheelinner" }) {
        zo::vekit::UIItem* child = nullptr;
        ASSERT_TRUE(m_wheel->findChildByName(name, child)) << name;
        EXPECT_FALSE(child->isHidden()) << name;
    }
}

TEST_F(UIJogWheelTest, GrabTurnReleaseReportsTheJog)
{
    // Just short of pi, so that the next point, at the negative angle, lies 0.1 further on across
    // the seam.
    const float below = 3.14159265f - 0.05f;
    touchDown(atAngle(below));
    move(atAngle(-below), 0.1); // across +-pi: a small positive step
    move(atAngle(-below + 0.1f), 0.1);
    touchUp(atAngle(-below + 0.1f));
    const std::vector<UIMessage> sent = messages();
    // 41 is the grab, 42 a turn and 43 the release.
    ASSERT_EQ(types(sent), std::vector<uint32_t>({ 41, 42, 42, 43 }));
    for (const UIMessage& message : sent) {
        EXPECT_EQ(intOf(message, "id"), 4);
        EXPECT_EQ(intOf(message, "playPos"), 0);
    }
    // The plain difference of the two angles would be about -6.18; brought back into range it is
    // 0.1.
    EXPECT_NEAR(deck_test::floatOf(sent[1], "rotation"), 0.1f, 1e-4);
    EXPECT_FLOAT_EQ(deck_test::floatOf(sent[1], "fvalue"), 0.0f);
    // The speed was 0.1 / 0.1 = 1. Unlike the tempo nudge, this value is not multiplied by the
    // step.
    EXPECT_NEAR(deck_test::floatOf(sent[2], "fvalue"), 0.25f, 1e-3) << "the plain mean of (1, 0, 0, 0)";
    EXPECT_TRUE(m_analytics.events.empty());
}

TEST_F(UIJogWheelTest, CentreTapSendsNothingAndCancelEndsTheJog)
{
    tap(UIPoint(kCentre, kCentre));
    EXPECT_TRUE(messages().empty());
    touchDown(atAngle(0.0f), 1);
    // A turn in no time at all, which must still report finite numbers.
    move(atAngle(0.1f), 0.0);
    m_wheel->touchCancelled(atAngle(0.1f), 1);
    const std::vector<UIMessage> sent = messages();
    EXPECT_EQ(types(sent), std::vector<uint32_t>({ 41, 42, 43 }));
    expectFinite(sent);
    // A new grab is reported at once, so the cancel left no touch behind.
    touchDown(atAngle(0.0f), 2);
    EXPECT_EQ(types(messages()), std::vector<uint32_t>({ 41 }));
}

} // namespace
