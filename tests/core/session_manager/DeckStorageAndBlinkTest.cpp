/*
 * Checks what a session tells the screens when a load is refused for lack of storage or by the
 * load block, and how the deck's blink lights behave afterwards. The storage cases report free
 * space, load a track by command and read the delivered messages. The blink cases replace the wall
 * clock with a variable, so the time since the refusal is set by hand, and count light changes
 * over one beat, either by writing the engine's sample position or by rendering audio offline.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "DeckSessionSupport.h"
#include "core/session/ControlState.h"
#include "core/session_manager/decks/DeckLoader.h"
#include "core/session_manager/tempo/MasterClock.h"
#include "tests/support/OutputCapture.h"
#include "vekit/base/SettingsMgr.h"

namespace storage_blink_test {

using namespace session_test;
using zo::kesk::DeckPlayer;
using zo::kesk::SessionMgr;

constexpr uint64_t kLong = 0x10C1;
constexpr uint64_t kShort = 0x10C2;

// Keeps the order of delivery, so a test can tell which message came before another.
std::vector<uint32_t> typesOf(const std::vector<UIMessage>& messages)
{
    std::vector<uint32_t> out;
    for (const UIMessage& m : messages)
        out.push_back(m.getType());
    return out;
}

TEST(DeckStorageTest, ARefusedLoadTellsTheStorageOnceUnlessTheUserSilencedIt)
{
    for (bool silenced : { false, true }) {
        SCOPED_TRACE(silenced);
        // A 300-second track that needs decoding: 50 MiB against 450 free.
        DeckHome home({ { kLong, 128.0f, false, 300 } });
        // The setting silences only the warning notice; the low memory message itself must arrive
        // in both rounds.
        if (silenced)
            home.session->settings()->setInt("lowmemory", 1);
        home.session->reportAvailableDiskSpace(450);
        home.update();
        home.load(0, home.idOf(kLong));
        home.update();
        const auto refused = home.messagesOf(kUIMsgLowMemory);
        ASSERT_EQ(refused.size(), 1u);
        const auto notices = home.messagesOf(kUIMsgNotifyWarning);
        ASSERT_EQ(notices.size(), silenced ? 0u : 1u);
        if (!silenced) {
            String text;
            notices[0].getString("textstring", text);
            EXPECT_STREQ(text.c_str(), "lowmemory");
        }
        // The screens hear of the decks after the refusal.
        const auto types = typesOf(home.delivered);
        const auto tooLarge = std::find(types.begin(), types.end(), kUIMsgLowMemory);
        // The search starts at the refusal, so a deck change delivered before it does not count.
        // Without a refusal it would start at the end and fail.
        EXPECT_NE(std::find(tooLarge, types.end(), kUIMsgDecksChanged), types.end());
    }
}

TEST(DeckStorageTest, AQueuedLoadIsLoggedBeforeItsProgress)
{
    DeckHome home({ { kLong, 128.0f, false, 300 } });
    // One more than the 450 that is refused above, so the two tests hold the limit from both
    // sides.
    home.session->reportAvailableDiskSpace(451);
    home.update();
    testing_support::OutputCapture debug(stderr);
    home.load(0, home.idOf(kLong));
    // The capture stops before the next update, so the log line has to come from the load command
    // itself.
    EXPECT_NE(debug.stop().find("Pushed asset number"), std::string::npos);
    home.update();
    const auto progress = home.messagesOf(kUIMsgDeckAnalysisProgress);
    ASSERT_FALSE(progress.empty());
    int resid = 0;
    progress[0].getInt("resid", resid);
    EXPECT_EQ(resid, home.idOf(kLong).resid);
    EXPECT_TRUE(home.messagesOf(kUIMsgLowMemory).empty());
}

TEST(DeckStorageTest, ADeckIgnoresAnEleventhClip)
{
    std::vector<LibraryTrack> tracks;
    for (uint64_t i = 0; i < 11; ++i)
        tracks.push_back({ 0x2000 + i, 120.0f });
    DeckHome home(tracks);
    home.load(0, home.idOf(0x2000));
    const uint32_t deckId = home.session->getDeckIdAtPosition(0);
    DeckPlayer* player = home.deckAt(0)->getPlayer();
    // The load above put the first clip on the deck, so nine of these ten fit and the last,
    // 0x200A, is the eleventh.
    for (uint64_t i = 1; i < 11; ++i)
        home.session->loader().openAssetOnDeck(home.idOf(0x2000 + i), deckId);
    EXPECT_EQ(player->GetClipCount(), 10u);
    EXPECT_FALSE(player->HasAsset(home.idOf(0x200A)));
    home.update();
}

// A playing, audible deck at position 0 whose reload was refused by the
// load block at wall-clock second 100, with the master clock running.
struct BlinkHome {
    BlinkHome()
        : home({ { kLong, 120.0f, true, 30 }, { kShort, 120.0f, true, 30 } })
        , session(*home.session)
    {
        // The clock must be in place before the refused load, because the blink's half second is
        // measured from that moment.
        session.setClock([this] { return wallClock; });
        home.load(0, home.idOf(kLong));
        session.master().startMasterClock();
        Command play(kCmdPlayPause);
        play.setDeckId(static_cast<int>(session.getDeckIdAtPosition(0)));
        session.handleCommand(play);
        home.update();
        // Set only now, with the deck already playing: the first load had to succeed, and the
        // second is the one to be refused.
        session.preferences().setLoadBlock(true);
        // The sub-beat blink shows only while the browser lists tracks.
        session.workingControlState().setControlFlagA(true);
        home.load(0, home.idOf(kShort));
        home.update();
        EXPECT_EQ(home.messagesOf(kUIMsgLoadBlocked).size(), 1u);
    }

    // Transitions of a blink over one beat of the master (64-tick steps).
    int transitionsOverABeat(bool subBeat)
    {
        const zo::kesk::BeatClock& clock = session.masterClock();
        // Picks a beat line more than one beat ahead of the master: from tick 5000 it is (1 + 2) *
        // 4096 = 12288. The loop then takes 64 samples up to the next beat line.
        const int64_t first = (session.getMasterTick() / 4096 + 2) * 4096;
        int transitions = 0;
        float last = -1.0f;
        for (int64_t tick = first; tick < first + 4096; tick += 64) {
            // No audio runs here, so the clock moves only by this store, and the control state
            // must be recomputed after it before the blink is read.
            session.engine().samplePosition.store(clock.TickToSample(tick));
            session.updateControlState();
            ControlState state;
            session.getControlState(state);
            const float blink = subBeat ? state.getSubBeatBlink(0) : state.getBeatBlink(0);
            // The first sample has nothing to compare with; the -1 marks that and keeps it from
            // counting as a change.
            if (last >= 0.0f && blink != last)
                ++transitions;
            last = blink;
        }
        return transitions;
    }

    // Declared before home, so it is still alive while the session that reads it through the clock
    // is destroyed. home in turn must come before session, which refers into it.
    double wallClock = 100.0;
    DeckHome home;
    SessionMgr& session;
};

// Transitions of the sub-beat blink of position 0 over one beat (22050
// samples at 120 BPM) of rendered audio.
int subBeatTransitionsWhilePlaying(DeckHome& home)
{
    // Only a started session has an offline device. Without one, or when a render fails, the
    // result is -1, which no real count can be.
    auto* device = home.device();
    if (device == nullptr)
        return -1;
    int transitions = 0;
    float last = -1.0f;
    for (int64_t rendered = 0; rendered < 22050;) {
        if (!device->render(1))
            return -1;
        // Advances by the size of the rendered block, so the last block may run a little past the
        // beat.
        rendered += device->outputBlock().numFrames();
        home.update();
        ControlState state;
        home.session->getControlState(state);
        const float blink = state.getSubBeatBlink(0);
        if (last >= 0.0f && blink != last)
            ++transitions;
        last = blink;
    }
    return transitions;
}

TEST(DeckBlinkTest, ARefusedLoadBlinksFourTimesFasterForHalfASecond)
{
    // A playing deck (its phase moves with the rendered audio) whose reload
    // the load block refuses at wall-clock second 100.
    DeckHome home({ { kLong, 120.0f, true, 10 } }, static_cast<const SessionMgr*>(nullptr), true);
    double wallClock = 100.0;
    home.session->setClock([&wallClock] { return wallClock; });
    // The started session keeps the music folder's tracks rather than the kLong entry, so the test
    // gives the first of those a cache file and a tempo.
    const AssetResID track = home.prepareFirstTrack(120.0f);
    ASSERT_FALSE(track.isNull());
    home.load(0, track);
    Command play(kCmdPlayPause);
    play.setDeckId(static_cast<int>(home.session->getDeckIdAtPosition(0)));
    home.session->handleCommand(play);
    ASSERT_GE(subBeatTransitionsWhilePlaying(home), 0);
    home.session->preferences().setLoadBlock(true);
    home.session->workingControlState().setControlFlagA(true); // the browser lists tracks
    home.load(0, track);
    home.update();
    ASSERT_EQ(home.messagesOf(kUIMsgLoadBlocked).size(), 1u);

    // 0.2 seconds after the refusal, so still in the fast phase. A change every 512 ticks makes
    // 4096 / 512 = 8 in a beat; the bounds leave room for where the blocks fall.
    wallClock = 100.2;
    const int fast = subBeatTransitionsWhilePlaying(home);
    EXPECT_GE(fast, 6) << "every 512 ticks";
    EXPECT_LE(fast, 9);
    // 0.6 seconds after the refusal the fast phase is over, and 4096 / 2048 = 2 changes are
    // expected.
    wallClock = 100.6;
    const int slow = subBeatTransitionsWhilePlaying(home);
    EXPECT_GE(slow, 1) << "every 2048 ticks";
    EXPECT_LE(slow, 3);
}

TEST(DeckBlinkTest, AHalfBeatLoopBlinksWithTheMasterTick)
{
    BlinkHome h;
    // A full second after the refusal, so the fast blink cannot add changes to the count.
    h.wallClock = 101.0;
    DeckPlayer* player = h.home.deckAt(0)->getPlayer();
    ASSERT_TRUE(player->IsPlaying());
    // Half a beat is 2048 ticks, so a light driven by the position inside the loop would never see
    // the second half of a beat.
    player->SetBeatLoop(h.session.masterClock(), h.session.getMasterTick(), false, 0.5f);
    ASSERT_TRUE(h.home.deckAt(0)->getPlayer()->IsLoopActive());
    ASSERT_LT(h.home.deckAt(0)->getPlayer()->GetLoopLength(), 4096);
    // The deck's own phase stays inside the half beat (here it stands
    // still: no audio runs); the master's tick crosses the beat's halves.
    const int transitions = h.transitionsOverABeat(false);
    EXPECT_GE(transitions, 1);
    EXPECT_LE(transitions, 2);
}

} // namespace storage_blink_test
