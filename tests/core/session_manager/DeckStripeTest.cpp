/*
 * Drives a deck controller with touches on the track stripe and checks where the deck goes. A
 * stopped deck jumps at once, while a playing one enters touch mode 5 and holds the target until a
 * waveform tap or the cue button confirms it, or another command cancels it. Commands go through
 * DirectDeck::send, whose reply carries the cue action. Calls to messages() flush what is queued,
 * so that later checks see fresh messages.
 */
#include <gtest/gtest.h>

#include "DirectDeck.h"

namespace deck_stripe_test {

using deck_test::DirectDeck;
using zo::vekit::String;
using zo::vekit::UIMessage;

constexpr uint32_t kHotCueButtons = 1u << 4;

Command stripe(int id, int64_t time)
{
    Command command(id);
    command.setParam(CommandKey::kTrackTime, time);
    return command;
}

bool usedFeature(const std::vector<UIMessage>& features, const char* key)
{
    for (const UIMessage& m : features) {
        String text;
        if (m.getString("textstring", text) && text.toStdString() == key)
            return true;
    }
    return false;
}

TEST(DeckStripeTest, AStoppedDeckMovesAtOnceAndAPlayingOneWaitsForAWaveformTap)
{
    {
        DirectDeck d;
        const int64_t target = d.player()->TicksToTime(3 * 16384 + 1000);
        d.send(stripe(kCmdStripeTouchDown, target));
        EXPECT_EQ(d.deck()->getTouchMode(), 1);
        EXPECT_EQ(d.player()->GetPositionTime(), target);
    }

    DirectDeck d;
    d.play();
    ASSERT_TRUE(d.player()->IsPlaying());
    // Runs an update to pass on what play() queued, so that drained() below finds just what the
    // stripe touch adds.
    d.messages(0);
    const int64_t target = d.player()->TicksToTime(3 * 16384 + 1000);
    d.send(stripe(kCmdStripeTouchDown, target));
    EXPECT_EQ(d.deck()->getTouchMode(), 5);
    // Must come before the next update, because the session consumes feature-use messages.
    EXPECT_TRUE(usedFeature(d.drained(kUIMsgFeatureUsed), "stripenavigate"));
    EXPECT_EQ(d.deck()->getViewPosition(), target);

    Command tap = stripe(kCmdPlotTouchDown, target);
    tap.setParam(CommandKey::kTouchId, 4);
    // The reply refers to a member of DirectDeck that the next send() overwrites, so it has to be
    // read before another command goes out.
    const Command& reply = d.send(tap);
    ASSERT_EQ(reply.getType(), kCmdCueAction);
    float beats = 0.0f;
    int64_t time = 0;
    EXPECT_TRUE(reply.getParam(CommandKey::kGridBeats, beats));
    EXPECT_EQ(beats, 4.0f);
    EXPECT_TRUE(reply.getParam(CommandKey::kTrackTime, time));
    EXPECT_EQ(time, target);
    const std::pair<int, bool> flags[] = { { 44, false }, { 55, false }, { 46, true }, { 36, true } };
    for (const auto& [key, expected] : flags) {
        // Starts as the opposite of the expected value, so a getParam that leaves it untouched
        // fails the comparison.
        bool value = !expected;
        EXPECT_TRUE(reply.getParam(key, value)) << key;
        EXPECT_EQ(value, expected) << key;
    }
    EXPECT_EQ(d.deck()->getTouchMode(), 1);
}

TEST(DeckStripeTest, TheControllerShowsTheTargetBarAsHotCueZero)
{
    DirectDeck d(kHotCueButtons);
    d.play();
    d.send(stripe(kCmdStripeTouchDown, d.player()->TicksToTime(100)));
    ASSERT_EQ(d.deck()->getTouchMode(), 5);
    d.messages(0);
    // 9000 ticks is past the middle of the 16384-tick bar, so rounding to the nearest bar would
    // give bar 3; the expected start is bar 2.
    d.send(stripe(kCmdStripeTouchMove, d.player()->TicksToTime(2 * 16384 + 9000)));
    const std::vector<UIMessage> infos = d.messages(kUIMsgHotCueInfo);
    ASSERT_EQ(infos.size(), 8u);
    int number = -1;
    int64_t start = 0;
    int64_t end = 0;
    String text;
    EXPECT_TRUE(infos[0].getInt("hotcuenum", number));
    EXPECT_EQ(number, 0);
    EXPECT_TRUE(infos[0].getInt64("start", start));
    EXPECT_TRUE(infos[0].getInt64("end", end));
    EXPECT_EQ(start, d.player()->TicksToTime(2 * 16384)); // the bar at or below
    EXPECT_EQ(end, d.player()->TicksToTime(3 * 16384));
    EXPECT_TRUE(infos[0].getString("textstring", text));
    EXPECT_EQ(text.toStdString(), "CUE");
    for (int n = 1; n < 8; ++n) {
        bool enable = true;
        EXPECT_TRUE(infos[static_cast<size_t>(n)].getInt("hotcuenum", number));
        EXPECT_EQ(number, n);
        EXPECT_TRUE(infos[static_cast<size_t>(n)].getBool("enable", enable));
        EXPECT_FALSE(enable);
    }
}

TEST(DeckStripeTest, TheCueButtonJumpsToTheTargetAndCancelsReturnToTheModeBefore)
{
    {
        SCOPED_TRACE("cue button");
        DirectDeck d;
        d.play();
        const int64_t target = d.player()->TicksToTime(40000);
        d.send(stripe(kCmdStripeTouchDown, target));
        // The cue button without shift confirms the pending target: the reply carries the exact
        // time of tick 40000, not the bar start at 32768.
        const Command& reply = d.send(kCmdRestartTrack);
        int64_t time = 0;
        EXPECT_EQ(reply.getType(), kCmdCueAction);
        EXPECT_TRUE(reply.getParam(CommandKey::kTrackTime, time));
        EXPECT_EQ(time, target);
        EXPECT_EQ(d.deck()->getTouchMode(), 1);
    }
    struct Case {
        const char* name;
        bool loop;
        int cancel;
        int mode;
    };
    for (const Case& c : { Case { "freeze toggle", false, kCmdFreezeToggle, 1 },
             Case { "shift cue", false, kCmdRestartTrack, 1 }, Case { "loop plays", true, kCmdFreezeButtonDown, 2 } }) {
        SCOPED_TRACE(c.name);
        DirectDeck d;
        // The loop is set before the stripe touch, so cancelling has to bring back mode 2 instead
        // of mode 1.
        if (c.loop)
            d.send(kCmdBeatLoop);
        d.play();
        d.send(stripe(kCmdStripeTouchDown, d.player()->TicksToTime(40000)));
        ASSERT_EQ(d.deck()->getTouchMode(), 5);
        Command cancel(c.cancel);
        // Shift turns kCmdRestartTrack from confirming the jump into cancelling it. The reply then
        // keeps type 0, the blank value send() puts there first, so no cue action is issued.
        cancel.setParam(CommandKey::kShift, true);
        EXPECT_EQ(d.send(cancel).getType(), 0);
        EXPECT_EQ(d.deck()->getTouchMode(), c.mode);
    }
}

} // namespace deck_stripe_test
