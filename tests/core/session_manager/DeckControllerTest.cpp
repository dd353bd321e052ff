/*
 * Drives a single deck controller on its own audio engine and checks its answers through three
 * outlets: the UI messages it collects, the reply command it fills in, and the states it exposes.
 * Commands go through one helper that returns the reply, while messages are pulled in batches, so
 * a test reads only what was posted since its last pull. Most tests build up state in sequence on
 * the same deck, so the order of their steps matters. Log and analytics recorders catch the side
 * effects that appear in neither messages nor replies.
 */
#include <gtest/gtest.h>

#include <limits>

#include "SessionTestSupport.h"
#include "core/audio/engine/AudioEngine.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/decks/DeckSettings.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingAnalytics.h"
#include "vekit/base/CommandId.h"

namespace {

using zo::kesk::AudioEngine;
using zo::kesk::DeckController;
using zo::kesk::DeckPlayer;
using zo::kesk::DeckSettings;
using zo::vekit::SimplePtrArray;
using zo::vekit::String;
using zo::vekit::UIMessage;

struct ControllerFixture : testing::Test {
    // Position 1 is what the messages must later report as their deck position. The collect at the
    // end throws away whatever the setup posted, so that a test's first pull shows its own
    // messages alone.
    ControllerFixture()
        : deck(std::make_unique<DeckPlayer>(engine))
    {
        deck.getPlayer()->SetDeckIndex(1);
        collect();
    }
    std::vector<UIMessage> collect()
    {
        SimplePtrArray<UIMessage*> out;
        deck.collectUIMessages(out);
        std::vector<UIMessage> copies;
        // The messages are copied by value because the pointer array is local to this call and the
        // caller keeps the result longer.
        for (UIMessage* m : out)
            copies.push_back(*m);
        return copies;
    }
    Command run(Command command)
    {
        // The reply starts out blank; tests read a type of 0 as "the deck handed no command back".
        Command reply;
        deck.handleCommand(command, settings, reply);
        return reply;
    }

    // The engine must stay declared before the deck: members are constructed in this order and
    // destroyed in reverse, and the deck's player is built on the engine.
    AudioEngine engine;
    DeckController deck;
    DeckSettings settings;
};

TEST_F(ControllerFixture, TheTouchModeStartsAtOneAndAnnouncesOnlyRealChanges)
{
    EXPECT_EQ(deck.getTouchMode(), 1);
    // Setting the mode the deck already has must post nothing, which is why the empty pull is
    // checked before the real change.
    deck.setTouchMode(1);
    EXPECT_TRUE(collect().empty());
    deck.setTouchMode(6);
    const auto messages = collect();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].getType(), static_cast<uint32_t>(kUIMsgDeckTouchMode));
    // Both start at values the message must not carry, so a key missing from it fails the checks
    // below.
    int mode = 0;
    int position = -1;
    messages[0].getInt("ivalue", mode);
    messages[0].getInt("DeckUIPos", position);
    EXPECT_EQ(mode, 6);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(deck.getPreviousTouchMode(), 1);
    EXPECT_TRUE(deck.getPlayer()->InSlicerMode());
}

TEST_F(ControllerFixture, PadsOutsideTheRangeAreIgnoredAndAnActedPressSwallowsItsRelease)
{
    // Valid pads run from 0 to `kPadCount` - 1. The list takes the index just below the range, the
    // one just above it and one far away; afterwards each real pad must still be idle.
    for (int index : { -1, 8, 100 }) {
        Command down(kCmdHotCuePadDown);
        down.setParam(CommandKey::kPad, index);
        run(down);
    }
    for (int i = 0; i < DeckController::kPadCount; ++i)
        EXPECT_EQ(deck.getPadState(i), DeckController::kPadIdle);

    Command down(kCmdHotCuePadDown);
    down.setParam(CommandKey::kPad, 3);
    down.setParam(CommandKey::Cue::kPadEdit, true);
    run(down);
    EXPECT_EQ(deck.getPadState(3), DeckController::kPadPressedEdit);
    // Stands in for an action that used up the press. The release that follows must only bring the
    // pad back to idle.
    deck.setPadState(3, DeckController::kPadActed);
    Command up(kCmdHotCuePadUp);
    up.setParam(CommandKey::kPad, 3);
    run(up);
    EXPECT_EQ(deck.getPadState(3), DeckController::kPadIdle);

    Command button(kCmdHotCueButtonDown);
    button.setParam(CommandKey::kPad, 7);
    run(button);
    EXPECT_EQ(deck.getButtonState(7), DeckController::kPadPressed);
}

TEST_F(ControllerFixture, TheTouchGridFollowsSetTouchBeatsAndKeepsItsValueForNoGrid)
{
    struct Case {
        bool set;
        float beats;
        int64_t grid;
    };
    // The cases share one deck and run in order, so a kept grid is the previous row's value. A
    // grid is beats times 4096 ticks: 0.25 gives 1024, and the upper limit of 1024 beats gives
    // 4194304. A command without the parameter falls back to one beat, 4096, whereas an explicit 0
    // or negative value keeps the grid.
    const Case cases[] = { { true, 0.25f, 1024 }, { false, 0.0f, 4096 }, { true, 0.0f, 4096 }, { true, -2.0f, 4096 },
        { true, 2.0f, 8192 }, { true, 0.5f, 2048 }, { true, 0.0f, 2048 }, { true, -1.0f, 2048 },
        // A controller or the robot may send anything: no number, or one whose
        // ticks do not fit the grid; at most 1024 beats make a grid.
        { true, std::numeric_limits<float>::quiet_NaN(), 2048 }, { true, std::numeric_limits<float>::infinity(), 2048 },
        { true, -std::numeric_limits<float>::infinity(), 2048 }, { true, 1e30f, 2048 }, { true, 1025.0f, 2048 },
        { true, 1024.0f, 4194304 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.beats);
        // A fresh capture in each round keeps the count to the lines of this one command.
        testing_support::LogCapture log;
        Command command(kCmdDeckSetTouchBeats);
        if (c.set)
            command.setParam(CommandKey::kGridBeats, c.beats);
        run(command);
        EXPECT_EQ(deck.getTouchGrid(), c.grid);
        // NaN fails both comparisons and so counts as no grid without a test of its own. The row
        // without a parameter also makes no grid here, but `c.set` keeps it from expecting a log
        // line.
        const bool makesAGrid = c.beats > 0.0f && c.beats <= 1024.0f;
        EXPECT_EQ(log.count("touch grid"), c.set && !makesAGrid ? 1 : 0); // a kept grid is logged
    }
}

TEST_F(ControllerFixture, RepeatedActionsAreSentAsOneCountedEvent)
{
    testing_support::RecordingAnalytics analytics;
    deck.setTouchMode(6);
    // Equal actions only raise a pending count. The different name that follows flushes them as
    // one event with "3" touches and becomes the new pending action.
    for (int i = 0; i < 3; ++i)
        deck.countAction(String("Play Hot Cue"));
    deck.countAction(String("Play a Cold Cue"));
    ASSERT_EQ(analytics.events.size(), 1u);
    EXPECT_EQ(analytics.events[0].name, "Play Hot Cue");
    EXPECT_EQ(analytics.events[0].parameters.at("touches"), "3");

    deck.setTouchMode(9); // both count: the count stays
    EXPECT_EQ(analytics.events.size(), 1u);
    // Leaving the counting modes sends what is still pending, here the single cold cue held since
    // before the change to mode 9.
    deck.setTouchMode(1);
    ASSERT_EQ(analytics.events.size(), 2u);
    EXPECT_EQ(analytics.events[1].name, "Play a Cold Cue");
    EXPECT_EQ(analytics.events[1].parameters.at("touches"), "1");
}

TEST_F(ControllerFixture, PlayPauseIsAnsweredWithPlayOnAStoppedDeckAndTapsWithTheJogAlt)
{
    // The controller does not start playback itself: it hands back a play command with its deck's
    // id, which the caller has to carry out.
    const Command reply = run(Command(kCmdPlayPause));
    EXPECT_EQ(reply.getType(), kCmdPlay);
    int id = 0;
    reply.getDeckId(id);
    EXPECT_EQ(static_cast<uint32_t>(id), deck.getPlayer()->GetDeckId());

    deck.setTouchMode(7); // frozen unlatched answers with its own gesture
    EXPECT_EQ(run(Command(kCmdPlayPause)).getType(), 0);

    const Command tap = run(Command(kCmdDeckJogTouchAlt));
    EXPECT_EQ(tap.getType(), kCmdQueryDeckTap);
    // The same touch that was just answered with a tap query gets no answer once the grid is
    // locked.
    deck.setGridLocked(true);
    EXPECT_EQ(run(Command(kCmdDeckJogTouchAlt)).getType(), 0);
}

TEST_F(ControllerFixture, CollectedMessagesListThePlayersBeforeTheControllers)
{
    deck.setTouchMode(2);
    deck.getPlayer()->PostState();
    const auto messages = collect();
    // The player may post more than one message, so only the two ends of the list are checked. The
    // mode was set before the player posted, which shows that the order is by source and not by
    // time.
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages.back().getType(), static_cast<uint32_t>(kUIMsgDeckTouchMode));
    EXPECT_NE(messages.front().getType(), static_cast<uint32_t>(kUIMsgDeckTouchMode));
}

} // namespace
