/*
 * Tests a deck's freeze mode: the two grids of cold cues built from the playhead, how buttons and
 * touches play them, and how paging, zooming and shifted jog turns move them. FrozenDeck starts a
 * session, loads a track and hands most commands straight to the deck controller, so that a reply
 * is read there and not acted on; one test sends its touches through the session to see them
 * played. Screen messages come out with the next frame(). The feature bits given to the
 * constructor decide how many hardware cues are set and whether markers are posted.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "DeckSessionSupport.h"
#include "core/audio/engine/BeatClock.h"
#include "core/session/ControllerFeatures.h"
#include "core/session_manager/decks/DeckColdCues.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/decks/DeckSettings.h"
#include "vekit/base/CommandKeys.h"

namespace deck_freeze_test {

using namespace session_test;
using zo::kesk::DeckController;
using zo::kesk::DeckPlayer;
using zo::kesk::SessionMgr;

// The bits combine: the first alone gives four hardware cues, both give eight, and with neither
// the hardware grid copies the screen grid and no markers are posted.
constexpr uint32_t kHotCueButtons = 1u << 4;
constexpr uint32_t kEightButtons = 1u << 5;

// A started session's deck A holding an analysed 120-BPM track of ten
// seconds (20 beats), stopped. Commands go straight to the deck controller
// so that its reply can be read; frame() hands its messages on.
struct FrozenDeck {
    explicit FrozenDeck(uint32_t bits)
        : home({}, static_cast<const SessionMgr*>(nullptr), true)
        , session(*home.session)
        , features(bits)
    {
        home.load(0, home.prepareFirstTrack(120.0f));
        home.update();
        // settings keeps pointers into the session and into this object, so a copied fixture would
        // still read the original's features.
        settings.masterClock = &session.masterClock();
        settings.features = &features;
        // One beat is 4096 ticks, and the slice sizes in the tests follow from this touch grid:
        // 4096 for a full slice, 2048 for a half one.
        Command grid = command(kCmdDeckSetTouchBeats);
        grid.setParam(CommandKey::kGridBeats, 1.0f); // one beat
        deck()->handleCommand(grid, settings, reply);
    }

    DeckController* deck() { return home.deckAt(0); }
    DeckPlayer* player() { return deck()->getPlayer(); }
    Command command(int id)
    {
        Command out(id);
        out.setDeckId(static_cast<int>(player()->GetDeckId()));
        return out;
    }
    // Clears the reply first, so type 0 afterwards means that the command answered nothing. The
    // result refers to the reply member, which the next send() overwrites. Only int parameters fit
    // the list; times, floats and flags need a command built by hand.
    Command& send(int id, std::initializer_list<std::pair<int, int>> ints = {})
    {
        Command out = command(id);
        for (const auto& [key, value] : ints)
            out.setParam(key, value);
        reply = Command(0);
        deck()->handleCommand(out, settings, reply);
        return reply;
    }
    std::vector<UIMessage> frame()
    {
        home.update();
        return home.delivered;
    }

    // Members are initialised in this order, and session refers to an object reached through home,
    // so home has to stay first.
    DeckHome home;
    SessionMgr& session;
    ControllerFeatures features;
    zo::kesk::DeckSettings settings;
    Command reply { 0 };
};

TEST(DeckFreezeTest, EnteringBuildsBothGridsByTheControllersButtons)
{
    struct Case {
        const char* name;
        uint32_t bits;
        int buttons; // hardware cold cues set
        int64_t screenSlice; // ticks
        bool messages;
    };
    const Case cases[] = {
        { "eight buttons", kHotCueButtons | kEightButtons, 8, 4096, true },
        { "four buttons", kHotCueButtons, 4, 2048, true },
        { "no buttons", 0, 8, 2048, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrozenDeck d(c.bits);
        // 20000 / 4096 is 4.88, so the nearest beat line is the fifth: 5 * 4096 = 20480.
        d.player()->SetPosition(d.player()->TicksToTime(20000)); // nearest line: 20480
        d.frame();
        d.send(kCmdFreezeToggle);
        EXPECT_EQ(d.deck()->getTouchMode(), 6);
        const DeckPlayer& p = *d.player();
        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE(i);
            const auto& screen = d.deck()->coldCues().getScreenColdCue(i);
            EXPECT_TRUE(screen.set);
            EXPECT_EQ(screen.start, p.TicksToTime(20480 + c.screenSlice * i));
            EXPECT_EQ(screen.end, screen.start + p.TicksToDuration(c.screenSlice));
            const auto& hardware = d.deck()->coldCues().getHardwareColdCue(i);
            EXPECT_EQ(hardware.set, i < c.buttons);
            if (c.bits == 0) {
                EXPECT_EQ(hardware.start, screen.start); // a copy of the screen grid
            } else if (hardware.set) {
                // With four buttons the hardware slices stay a whole beat while the screen's are
                // half a beat, so four of one and eight of the other cover the same 16384 ticks.
                EXPECT_EQ(hardware.start, p.TicksToTime(20480 + 4096 * i));
                EXPECT_EQ(hardware.end, hardware.start + p.TicksToDuration(4096));
            }
        }

        // The markers in order: 209, eight 208, then 207.
        std::vector<UIMessage> cold;
        // The same frame may carry other messages; the filter drops them and keeps the order of
        // arrival, which the checks below rely on.
        for (const UIMessage& m : d.frame())
            if (m.getType() == kUIMsgColdCueMarkers || m.getType() == kUIMsgHotCueInfo
                || m.getType() == kUIMsgLoopRange)
                cold.push_back(m);
        if (!c.messages) {
            EXPECT_TRUE(cold.empty());
            continue;
        }
        // One marker message, eight cue infos and one range. A mismatch must stop the test here,
        // since the loop indexes cold[1] to cold[8].
        ASSERT_EQ(cold.size(), 10u);
        EXPECT_EQ(cold.front().getType(), kUIMsgColdCueMarkers);
        EXPECT_EQ(cold.back().getType(), kUIMsgLoopRange);
        for (int n = 0; n < 8; ++n) {
            const UIMessage& info = cold[static_cast<size_t>(n) + 1];
            ASSERT_EQ(info.getType(), kUIMsgHotCueInfo);
            int number = -1;
            EXPECT_TRUE(info.getInt("hotcuenum", number));
            EXPECT_EQ(number, n);
            int colour = -1;
            bool enable = true;
            if (n < c.buttons) {
                EXPECT_TRUE(info.getInt("hotcuecolor", colour));
                EXPECT_EQ(colour, n <= 3 ? 0 : 1) << n;
            } else {
                EXPECT_TRUE(info.getBool("enable", enable));
                EXPECT_FALSE(enable);
            }
        }
        // The range covers eight slices around the shown ones.
        int64_t start = 0;
        int64_t end = 0;
        EXPECT_TRUE(cold.back().getInt64("start", start));
        EXPECT_TRUE(cold.back().getInt64("end", end));
        const int64_t slice = p.TicksToDuration(4096);
        const int64_t first = p.TicksToTime(20480);
        // With eight buttons the widening is 0. With four it is 4096 * 4 / 2 = 8192 ticks on each
        // side, so the range runs from 12288 to 45056, which is 32768 ticks or eight slices.
        const int64_t widen = slice * (8 - c.buttons) / 2;
        EXPECT_EQ(start, first - widen);
        EXPECT_EQ(end, first + slice * c.buttons + widen);
    }
}

TEST(DeckFreezeTest, ColdCuesPlayByButtonAndTouchWithTheirReply)
{
    FrozenDeck d(kHotCueButtons | kEightButtons);
    d.send(kCmdFreezeToggle);
    const DeckPlayer& p = *d.player();

    // A button plays from 3 % of a touch grid after its slice start.
    Command& button = d.send(kCmdHotCueButtonDown, { { CommandKey::kPad, 3 } });
    // button refers to the fixture's reply, so everything in it is read before the next send().
    ASSERT_EQ(button.getType(), kCmdCueAction);
    int64_t time = 0;
    EXPECT_TRUE(button.getParam(CommandKey::kTrackTime, time));
    // The product comes first: 4096 * 3 / 100 is 122 in whole ticks, while 3 / 100 on its own
    // would be 0.
    EXPECT_EQ(time, d.deck()->coldCues().getHardwareColdCue(3).start + p.TicksToDuration(4096 * 3 / 100));
    float beats = 0.0f;
    bool a = true;
    bool c = false;
    bool aligned = false;
    EXPECT_TRUE(button.getParam(CommandKey::kGridBeats, beats));
    EXPECT_FLOAT_EQ(beats, 1.0f);
    EXPECT_TRUE(button.getParam(CommandKey::Cue::kSnapToNearest, a));
    EXPECT_FALSE(a);
    EXPECT_TRUE(button.getParam(CommandKey::Cue::kMomentary, c));
    EXPECT_TRUE(c);
    EXPECT_TRUE(button.getParam(CommandKey::Cue::kPhaseToGrid, aligned));
    EXPECT_TRUE(aligned);

    // Indexes outside 0..7 play nothing.
    for (const int bad : { -1, 8, 99 })
        EXPECT_EQ(d.send(kCmdHotCueButtonDown, { { CommandKey::kPad, bad } }).getType(), 0) << bad;

    // A touch on the stopped deck: mode 7 until the finger lifts.
    Command touch = d.command(kCmdPlotTouchDown);
    touch.setParam(CommandKey::kTrackTime, p.TicksToTime(8192));
    touch.setParam(CommandKey::kTouchId, 7);
    d.reply = Command(0);
    d.deck()->handleCommand(touch, d.settings, d.reply);
    EXPECT_EQ(d.deck()->getTouchMode(), 7);
    ASSERT_EQ(d.reply.getType(), kCmdCueAction);
    EXPECT_TRUE(d.reply.getParam(CommandKey::kTrackTime, time));
    EXPECT_EQ(time, p.TicksToTime(8192));
    d.send(kCmdPlotTouchUp, { { CommandKey::kTouchId, 99 } }); // an unknown finger changes nothing
    EXPECT_EQ(d.deck()->getTouchMode(), 7);
    d.send(kCmdPlotTouchUp, { { CommandKey::kTouchId, 7 } });
    EXPECT_EQ(d.deck()->getTouchMode(), 6);
    // The cue action went only into the reply and no session carried it out, so the player has not
    // started.
    EXPECT_FALSE(d.player()->IsPlaying());
}

TEST(DeckFreezeTest, ATouchPlaysAndLiftingStopsTheStoppedDeckThroughTheSession)
{
    FrozenDeck d(0);
    d.send(kCmdFreezeToggle);
    Command touch = d.command(kCmdPlotTouchDown);
    touch.setParam(CommandKey::kTrackTime, d.player()->TicksToTime(8192));
    touch.setParam(CommandKey::kTouchId, 3);
    // Sent through the session, the touch leads to real playing: the player is momentary until the
    // finger lifts.
    d.session.handleCommand(touch);
    d.frame();
    EXPECT_EQ(d.deck()->getTouchMode(), 7);
    EXPECT_TRUE(d.player()->IsMomentary());
    Command up = d.command(kCmdPlotTouchUp);
    up.setParam(CommandKey::kTouchId, 3);
    d.session.handleCommand(up);
    EXPECT_EQ(d.deck()->getTouchMode(), 6);
    EXPECT_FALSE(d.player()->IsMomentary());
    EXPECT_FALSE(d.player()->IsPlaying());
}

TEST(DeckFreezeTest, TheLatchedFreezeButtonStaysFrozenUntilItsSecondRelease)
{
    FrozenDeck d(kHotCueButtons);
    d.send(kCmdFreezeButtonDown);
    EXPECT_EQ(d.deck()->getTouchMode(), 6);
    d.send(kCmdFreezeButtonUp);
    EXPECT_EQ(d.deck()->getTouchMode(), 6);
    // No second press is sent: the state turns on releases alone, the first keeping the freeze and
    // the second ending it.
    d.send(kCmdFreezeButtonUp);
    EXPECT_EQ(d.deck()->getTouchMode(), 1);

    // Entered by the toggle, the toggle leaves.
    d.send(kCmdFreezeToggle);
    EXPECT_EQ(d.deck()->getTouchMode(), 6);
    d.send(kCmdFreezeToggle);
    EXPECT_EQ(d.deck()->getTouchMode(), 1);
}

TEST(DeckFreezeTest, PagingStaysWithinTheTrack)
{
    FrozenDeck d(kHotCueButtons | kEightButtons);
    d.player()->SetPosition(d.player()->TicksToTime(8192));
    d.send(kCmdFreezeToggle);
    const DeckPlayer& p = *d.player();
    ASSERT_EQ(d.deck()->coldCues().getHardwareColdCue(0).start, p.TicksToTime(8192));

    Command oneSlice = d.command(kCmdDeckAction65); // one slice on
    oneSlice.setParam(CommandKey::kSteps, 1);
    // The flag makes a step one slice: 8192 + 4096 = 12288. Without it a step is eight slices, as
    // in the commands below.
    oneSlice.setParam(CommandKey::Freeze::kByButton, true);
    d.deck()->handleCommand(oneSlice, d.settings, d.reply);
    EXPECT_EQ(d.deck()->coldCues().getHardwareColdCue(0).start, p.TicksToTime(12288));
    d.send(kCmdDeckAction65, { { CommandKey::kSteps, -1 } }); // eight slices back: not before 0
    EXPECT_EQ(d.deck()->coldCues().getHardwareColdCue(0).start, p.TicksToTime(0));
    d.send(kCmdDeckAction65, { { CommandKey::kSteps, 100 } }); // far on: the last full span
    const int64_t length = p.GetLength(); // ticks: 20 beats
    EXPECT_NEAR(static_cast<double>(length), 20.0 * 4096, 4096.0);
    // The end is rounded up to a whole beat, then eight slices are taken off. A length of 81920
    // gives 81920 - 32768 = 49152; one tick more would round up to 86016 and give 53248.
    const int64_t lastStart = (length + 4095) / 4096 * 4096 - 8 * 4096;
    EXPECT_EQ(d.deck()->coldCues().getHardwareColdCue(0).start, p.TicksToTime(lastStart));
    EXPECT_LE(d.deck()->coldCues().getHardwareColdCue(7).end, p.TicksToTime((length + 4095) / 4096 * 4096));
}

TEST(DeckFreezeTest, ZoomingKeepsTheGridAndTheNextTouchGridRebuildsIt)
{
    FrozenDeck d(kHotCueButtons | kEightButtons);
    d.player()->SetPosition(d.player()->TicksToTime(8192));
    d.send(kCmdFreezeToggle);
    const DeckPlayer& p = *d.player();
    // Takes the messages of entering out of the way, so that the eight cue infos counted below
    // come from the zoom alone.
    d.frame();
    auto count = [](const std::vector<UIMessage>& messages, uint32_t type) {
        return std::count_if(
            messages.begin(), messages.end(), [type](const UIMessage& m) { return m.getType() == type; });
    };

    // A zoom that is not final posts the markers but not the range.
    Command zoom = d.command(kCmdZoomWaveform);
    zoom.setParam(CommandKey::kValue, 2.0f);
    zoom.setParam(CommandKey::kFinalUpdate, false);
    d.deck()->handleCommand(zoom, d.settings, d.reply);
    std::vector<UIMessage> out = d.frame();
    EXPECT_EQ(count(out, kUIMsgWaveformZoom), 1);
    EXPECT_EQ(count(out, kUIMsgHotCueInfo), 8);
    EXPECT_EQ(count(out, kUIMsgLoopRange), 0);
    EXPECT_EQ(d.deck()->coldCues().getHardwareColdCue(0).start, p.TicksToTime(8192));

    d.send(kCmdStepWaveformZoom, { { CommandKey::kSteps, 3 } });
    out = d.frame();
    ASSERT_EQ(count(out, kUIMsgWaveformZoom), 1);
    for (const UIMessage& m : out) {
        if (m.getType() != kUIMsgWaveformZoom)
            continue;
        bool frozen = false;
        int steps = 0;
        EXPECT_TRUE(m.getBool("freezemode", frozen));
        EXPECT_TRUE(frozen);
        EXPECT_TRUE(m.getInt("ivalue", steps));
        EXPECT_EQ(steps, 3);
    }
    // The next touch grid (half a beat) rebuilds from the first slice.
    Command grid = d.command(kCmdDeckSetTouchBeats);
    grid.setParam(CommandKey::kGridBeats, 0.5f);
    d.deck()->handleCommand(grid, d.settings, d.reply);
    // Half a beat is 2048 ticks, so slice 1 moves from 12288 to 10240 while slice 0 stays at 8192.
    EXPECT_EQ(d.deck()->coldCues().getHardwareColdCue(1).start, p.TicksToTime(8192 + 2048));
    EXPECT_EQ(d.deck()->coldCues().getScreenColdCue(7).end, p.TicksToTime(8192 + 8 * 2048));
    // Only once.
    grid.setParam(CommandKey::kGridBeats, 1.0f);
    d.deck()->handleCommand(grid, d.settings, d.reply);
    // A second rebuild would put slice 1 at 8192 + 4096 = 12288; staying at 10240 shows that the
    // zooms before allowed for one rebuild.
    EXPECT_EQ(d.deck()->coldCues().getHardwareColdCue(1).start, p.TicksToTime(8192 + 2048));
}

TEST(DeckFreezeTest, AShiftedJogTurnMovesTheViewAndTheButtonsGridWithinTheTrack)
{
    FrozenDeck d(kHotCueButtons | kEightButtons);
    const DeckPlayer& p = *d.player();
    d.player()->SetPosition(p.TicksToTime(40960)); // 5 s
    d.send(kCmdFreezeToggle);
    ASSERT_EQ(d.deck()->getViewPosition(), p.TicksToTime(40960));
    // A step is 10 ms, or 50 ms with kFast, as the first two turns below work out: 10 steps make
    // 0.1 s and 8 fast ones 0.4 s.
    auto turn = [&d](int steps, bool fast) {
        Command jog = d.command(kCmdJogTurn);
        jog.setParam(CommandKey::kSteps, steps);
        jog.setParam(CommandKey::kShift, true);
        jog.setParam(CommandKey::kFast, fast);
        d.deck()->handleCommand(jog, d.settings, d.reply);
    };
    turn(10, false); // 0.1 s: the view at 5.1 s, four slices before it
    EXPECT_EQ(d.deck()->getViewPosition(), p.TicksToTime(40960) + 1000000);
    // On entering, the grid starts at the line nearest the playhead; after a turn it lies around
    // the view. 5.1 s is about 41779 ticks, its line is 40960, and four slices before that is
    // 40960 - 16384 = 24576.
    EXPECT_EQ(d.deck()->coldCues().getHardwareColdCue(0).start, p.TicksToTime(24576));
    turn(8, true); // 0.4 s more: 5.5 s, exactly on a line
    EXPECT_EQ(d.deck()->coldCues().getHardwareColdCue(0).start, p.TicksToTime(45056 - 16384));
    // -100000 fast steps would be 5000 s back; the view stops at 0, and the next turn stops at the
    // track's length.
    turn(-100000, true);
    EXPECT_EQ(d.deck()->getViewPosition(), 0);
    turn(100000, true);
    EXPECT_EQ(d.deck()->getViewPosition(), p.TicksToTime(p.GetLength()));
    EXPECT_EQ(d.deck()->getTouchMode(), 6);
}

} // namespace deck_freeze_test
