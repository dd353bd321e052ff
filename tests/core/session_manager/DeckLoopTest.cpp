#include <gtest/gtest.h>

#include "DeckSessionSupport.h"
#include "core/audio/engine/AudioEngine.h"
#include "core/audio/engine/BeatClock.h"
#include "core/session/ControllerFeatures.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/decks/DeckLoops.h"
#include "core/session_manager/decks/DeckSettings.h"
#include "support/FakeDeckHost.h"
#include "tests/support/LogCapture.h"

namespace deck_loop_test {

using namespace session_test;
using zo::kesk::DeckController;
using zo::kesk::DeckLoops;
using zo::kesk::DeckPlayer;
using zo::kesk::SessionMgr;

// A started session's deck A holding an analysed 120-BPM track of ten
// seconds, stopped.
struct LoopDeck {
    LoopDeck()
        : home({}, static_cast<const SessionMgr*>(nullptr), true)
        , session(*home.session)
    {
        home.load(0, home.prepareFirstTrack(120.0f));
        home.update();
    }
    DeckController* deck() { return home.deckAt(0); }
    DeckPlayer* player() { return deck()->getPlayer(); }
    int64_t ticks()
    {
        int64_t time = 0;
        int64_t at = 0;
        player()->GetPosition(session.masterClock(), time, at);
        return player()->TimeToTicks(time);
    }
    void moveTo(int64_t ticks) { player()->SetPosition(player()->TicksToTime(ticks)); }
    Command command(int id)
    {
        Command c(id);
        c.setDeckId(static_cast<int>(player()->GetDeckId()));
        return c;
    }
    void send(Command c) { session.handleCommand(c); }

    DeckHome home;
    SessionMgr& session;
};

TEST(DeckLoopTest, LoopInTakesTheNearestBeatAndLoopOutMakesAtLeastOneBeat)
{
    struct Case {
        int64_t position;
        int64_t loopIn;
    };
    for (const Case& c : { Case { 6143, 4096 }, Case { 6144, 8192 }, Case { 2047, 0 } }) {
        SCOPED_TRACE(c.position);
        LoopDeck loop;
        loop.moveTo(c.position);
        loop.send(loop.command(kCmdLoopIn));
        EXPECT_EQ(loop.deck()->getTouchMode(), 12);
        EXPECT_EQ(loop.deck()->loops().getLoopInTime(), loop.player()->TicksToTime(c.loopIn));
    }

    {
        LoopDeck loop;
        loop.moveTo(8192);
        loop.send(loop.command(kCmdLoopIn));
        loop.moveTo(2000); // before the loop in
        loop.send(loop.command(kCmdLoopOut));
        EXPECT_EQ(loop.deck()->getTouchMode(), 2);
        EXPECT_TRUE(loop.player()->IsLoopActive());
        EXPECT_EQ(loop.player()->GetLoopLength(), 4096);
    }

    // Cancelled loop in: back to scratching, no loop.
    LoopDeck cancelled;
    cancelled.send(cancelled.command(kCmdLoopIn));
    Command cancel = cancelled.command(kCmdLoopIn);
    cancel.setParam(CommandKey::Loop::kCancel, true);
    cancelled.send(cancel);
    EXPECT_EQ(cancelled.deck()->getTouchMode(), 1);
    // Loop out outside the open loop is ignored.
    cancelled.send(cancelled.command(kCmdLoopOut));
    EXPECT_FALSE(cancelled.player()->IsLoopActive());
}

TEST(DeckLoopTest, TheScreenButtonLoopsAndAHardwareReleaseEndsTheLoopOnlyWithDrift)
{
    LoopDeck loop;
    loop.moveTo(4096);
    Command hardwareUp = loop.command(kCmdBeatLoop);
    hardwareUp.setParam(CommandKey::Loop::kButtonDown, false);
    loop.send(hardwareUp); // mode 1: a release does nothing
    EXPECT_FALSE(loop.player()->IsLoopActive());
    EXPECT_EQ(loop.deck()->getTouchMode(), 1);

    loop.send(loop.command(kCmdBeatLoop)); // the screen button: key 34 is the default loop size
    EXPECT_TRUE(loop.player()->IsLoopActive());
    EXPECT_EQ(loop.player()->GetLoopLength(), 4 * 4096);
    EXPECT_EQ(loop.deck()->getTouchMode(), 2);

    loop.send(hardwareUp); // mode 2 without Drift: kept
    EXPECT_TRUE(loop.player()->IsLoopActive());
    loop.player()->SetDriftMode(true);
    loop.send(hardwareUp); // with Drift: a momentary loop ends
    EXPECT_FALSE(loop.player()->IsLoopActive());
    EXPECT_EQ(loop.deck()->getTouchMode(), 1);

    Command hardwareDown = loop.command(kCmdBeatLoop);
    hardwareDown.setParam(CommandKey::Loop::kButtonDown, true);
    hardwareDown.setParam(CommandKey::kLoopBeats, 2.0f);
    loop.send(hardwareDown);
    EXPECT_TRUE(loop.player()->IsLoopActive());
    EXPECT_EQ(loop.player()->GetLoopLength(), 2 * 4096);
}

TEST(DeckLoopTest, BeatJumpsMoveAStoppedDeckAtOnceAndAPlayingDeckOnceItsStreamerIsIdle)
{
    // Stopped: at once, by the loop region's length.
    {
        LoopDeck stopped;
        stopped.player()->SetLoopRegion(true, 0, 8 * 4096);
        stopped.moveTo(20 * 4096);
        Command back = stopped.command(kCmdDeckAction65);
        back.setParam(CommandKey::kSteps, -2);
        stopped.send(back);
        EXPECT_EQ(stopped.ticks(), 4 * 4096);
    }

    // Playing: prepared by the next frame, done by a later one.
    LoopDeck playing;
    playing.player()->SetLoopRegion(true, 0, 8 * 4096);
    playing.moveTo(20 * 4096);
    playing.send(playing.command(kCmdPlayPause));
    ASSERT_TRUE(playing.player()->IsPlaying());
    const int64_t before = playing.ticks();
    Command jump = playing.command(kCmdDeckAction65);
    jump.setParam(CommandKey::kSteps, -2);
    playing.send(jump);
    EXPECT_NEAR(static_cast<double>(playing.ticks()), static_cast<double>(before), 4096.0);
    playing.home.update();
    EXPECT_TRUE(playing.deck()->isJumpPending()); // prepared, waiting for the streamer
    auto* driver = static_cast<zo::platform::audio::OfflineAudioDriver*>(playing.session.engine().driver(0));
    for (int frame = 0; frame < 200 && playing.deck()->isJumpPending(); ++frame) {
        driver->render(1);
        playing.home.update();
    }
    // Done once the streamer had no reads outstanding. (Where a playing deck
    // lands depends on the rendered frames; the controller tests pin the
    // jump itself with a fake streamer.)
    EXPECT_FALSE(playing.deck()->isJumpPending());
}

TEST(DeckLoopTest, ATouchGridPastSixtyFourBitTicksIsRefusedBeforeAnyJump)
{
    LoopDeck loop;
    // A touch grid of 10^15 beats (4.1e18 ticks) from a controller: refused
    // at the command, so the jump that follows moves by the kept beat.
    const int64_t kept = loop.deck()->getTouchGrid();
    testing_support::LogCapture log;
    Command grid = loop.command(kCmdDeckSetTouchBeats);
    grid.setParam(CommandKey::kGridBeats, 1.0e15f);
    loop.send(grid);
    EXPECT_EQ(loop.deck()->getTouchGrid(), kept);
    EXPECT_EQ(log.count("touch grid"), 1);
    loop.moveTo(4096);
    Command jump = loop.command(kCmdDeckAction65);
    jump.setParam(CommandKey::kSteps, 3);
    jump.setParam(CommandKey::Loop::kByTouchGrid, true);
    loop.send(jump);
    EXPECT_EQ(loop.ticks(), 4096 + 3 * kept);
    EXPECT_EQ(log.count("beat jump"), 0);
}

// The loop-size text of a controller with a loop-size display.
TEST(DeckLoopTest, TheLoopSizeTextNamesWholeBeatsOrFractions)
{
    deck_test::FakeDeckHost host;
    DeckLoops loops(host);
    zo::kesk::BeatClock clock;
    const ControllerFeatures loopDisplay(1u << 6);
    zo::kesk::DeckSettings settings;
    settings.masterClock = &clock;
    struct Case {
        int64_t ticks;
        const char* text;
    };
    const Case cases[]
        = { { 16384, "4" }, { 6144, "2" }, { 2048, "1/2" }, { 512, "1/8" }, { 128, "1/32" }, { 3072, "1/1" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        host.getPlayer()->SetLoopRegion(true, 0, c.ticks);
        auto loopTexts = [&host]() {
            std::vector<zo::vekit::UIMessage> texts = host.messagesOf(kUIMsgLoopText);
            host.messages.clear();
            return texts;
        };
        settings.features = nullptr;
        loops.postLoopSizeText(settings); // no display: no text
        EXPECT_TRUE(loopTexts().empty());
        settings.features = &loopDisplay;
        loops.postLoopSizeText(settings);
        const std::vector<zo::vekit::UIMessage> texts = loopTexts();
        ASSERT_EQ(texts.size(), 1u);
        String text;
        float beats = -1.0f;
        EXPECT_TRUE(texts[0].getString("textstring", text));
        EXPECT_EQ(text.toStdString(), c.text);
        EXPECT_TRUE(texts[0].getFloat("fvalue", beats));
        EXPECT_FLOAT_EQ(beats, static_cast<float>(c.ticks) / 4096.0f);
    }
}

// The beat-loop button hands a frozen deck's new loop to the slicer when it
// is one the slicer divides, and takes a slicing deck back to scratching.
TEST(DeckLoopTest, TheBeatLoopButtonStartsAndEndsTheSlicer)
{
    zo::kesk::BeatClock clock;
    zo::kesk::DeckSettings settings;
    settings.masterClock = &clock;
    auto press = [&](DeckLoops& loops, float beats) {
        Command command(kCmdBeatLoop);
        command.setParam(CommandKey::kLoopBeats, beats);
        Command reply(0);
        loops.handleLoopCommand(command, settings, reply);
    };
    struct Case {
        float beats;
        int slicerEntered;
    };
    for (const Case& c : { Case { 4.0f, 1 }, Case { 0.5f, 1 }, Case { 16.0f, 1 }, Case { 32.0f, 0 } }) {
        SCOPED_TRACE(c.beats);
        deck_test::FakeDeckHost host;
        DeckLoops loops(host);
        host.touchMode = 6; // frozen
        press(loops, c.beats);
        EXPECT_EQ(host.slicerEntered, c.slicerEntered);
        EXPECT_TRUE(host.getPlayer()->IsLoopActive());
    }

    deck_test::FakeDeckHost host;
    DeckLoops loops(host);
    host.touchMode = 9; // slicing
    press(loops, 4.0f);
    EXPECT_EQ(host.getTouchMode(), 1);
    EXPECT_EQ(host.slicesReleased, 1);
    EXPECT_EQ(host.loopsLeft, 1);
}

} // namespace deck_loop_test
