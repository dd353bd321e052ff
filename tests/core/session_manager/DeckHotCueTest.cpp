/*
 * Tests hot cues from the pad to the stored track, and the cue button beside them. A tap sets a
 * cue on an empty pad and jumps on a filled one, a hold waits for a touch on the waveform, and the
 * edit flag turns the release into a deletion. PadDeck sends its commands through a session, which
 * carries out the deck's replies and keeps the cues with the track; later tests build a controller
 * or a DeckCues on its own to read a reply or count calls. Times are in units of 100 ns, and ticks
 * count 4096 to a beat.
 */
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "DeckSessionSupport.h"
#include "core/audio/engine/AudioEngine.h"
#include "core/audio/engine/BeatClock.h"
#include "core/library/records/AssetProperties.h"
#include "core/session_manager/decks/DeckController.h"
#include "core/session_manager/decks/DeckCues.h"
#include "core/session_manager/decks/DeckSettings.h"
#include "support/FakeDeckHost.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingAnalytics.h"
#include "tests/support/WaitUntil.h"
#include "vekit/base/AddOwned.h"
#include "vekit/base/CommandKeys.h"
#include "vekit/base/UIMessageType.h"

namespace deck_hot_cue_test {

using namespace session_test;
using zo::kesk::CuePoint;
using zo::kesk::DeckController;
using zo::kesk::DeckPlayer;
using zo::kesk::SessionMgr;

// A started session's deck A holding an analysed 120-BPM track of ten
// seconds, stopped, driven through the session as the screens drive it.
struct PadDeck {
    explicit PadDeck(int64_t downbeatSamples = 0)
        : home({}, static_cast<const SessionMgr*>(nullptr), true)
        , session(*home.session)
        , track(home.prepareFirstTrack(120.0f))
    {
        TrackAnalysisInfo info;
        ASSERT_TRUE_NOFAIL(session.assetMgr().getAnalysisInfo(track, info));
        // The downbeat is written into the stored analysis before the load, so that the deck takes
        // the track up with it. It is counted in samples: 66150 is 1.5 s at 44100 a second.
        info.setAutoDownbeat(downbeatSamples);
        session.assetMgr().setAnalysisInfo(info, 0);
        home.load(0, track);
        home.update();
    }
    // Despite the name this does not stop anything: gtest's fatal assertions return from the
    // function and cannot stand in a constructor, so a failure is only recorded and the set-up
    // goes on.
    static void ASSERT_TRUE_NOFAIL(bool ok) { EXPECT_TRUE(ok); }

    DeckController* deck() { return home.deckAt(0); }
    DeckPlayer* player() { return deck()->getPlayer(); }
    int64_t position()
    {
        int64_t time = 0;
        int64_t ticks = 0;
        player()->GetPosition(session.masterClock(), time, ticks);
        return time;
    }
    void send(int id, std::initializer_list<std::pair<int, int>> ints = {}, bool edit = false)
    {
        Command command(id);
        command.setDeckId(static_cast<int>(player()->GetDeckId()));
        for (const auto& [key, value] : ints)
            command.setParam(key, value);
        if (edit)
            command.setParam(CommandKey::Cue::kPadEdit, true);
        session.handleCommand(command);
    }
    void touchWaveform(int64_t time)
    {
        Command command(kCmdPlotTouchDown);
        command.setDeckId(static_cast<int>(player()->GetDeckId()));
        command.setParam(CommandKey::kTrackTime, time);
        session.handleCommand(command);
    }
    // The track's stored cue points by pad: time, or -1 for none.
    int64_t storedCue(int pad)
    {
        // Reads the track's record anew from the asset manager instead of asking the player, so it
        // shows what was stored and not just what the deck holds.
        zo::kesk::AssetProperties properties(true);
        EXPECT_TRUE(session.assetMgr().getAssetProperties(track, properties));
        for (const CuePoint& cue : properties.getCuePoints())
            if (cue.m_hotCueIndex == pad)
                return cue.m_position;
        return -1;
    }
    size_t count(uint32_t type) const { return home.messagesOf(type).size(); }

    // home comes first because session and track are initialised from it, in this order of
    // declaration.
    DeckHome home;
    SessionMgr& session;
    AssetResID track;
};

TEST(DeckHotCueTest, ATapOnAnEmptyPadSetsACueOnTheTouchGridAndStoresItInTheTrack)
{
    PadDeck pads;
    testing_support::RecordingAnalytics analytics;
    pads.player()->SetPosition(pads.player()->TicksToTime(5325)); // 1.3 beats
    pads.send(kCmdHotCuePadDown, { { CommandKey::kPad, 2 } });
    CuePoint* cue = nullptr;
    // A press on an empty pad may still become a hold, so the cue is set on release.
    EXPECT_FALSE(pads.player()->FindHotCue(2, cue)); // nothing on press
    EXPECT_EQ(pads.storedCue(2), -1);

    pads.send(kCmdHotCuePadUp, { { CommandKey::kPad, 2 } });
    ASSERT_TRUE(pads.player()->FindHotCue(2, cue));
    // The touch grid starts at half a beat: the nearest line is 1.5 beats.
    EXPECT_EQ(cue->m_position, pads.player()->TicksToTime(6144));
    EXPECT_EQ(pads.storedCue(2), pads.player()->TicksToTime(6144));
    zo::kesk::AssetProperties properties(true);
    ASSERT_TRUE(pads.session.assetMgr().getAssetProperties(pads.track, properties));
    EXPECT_EQ(properties.getAuthorType(), 3u);
    ASSERT_EQ(analytics.names(), std::vector<std::string> { "Set Hot Cue" });
    EXPECT_FALSE(analytics.events[0].parameters.at("DateTimeStamp").empty());
    pads.home.update();
    EXPECT_GE(pads.count(kUIMsgDeckRefresh), 1u);

    // A second tap on the same pad jumps to it instead of moving it.
    pads.player()->SetPosition(pads.player()->TicksToTime(20000));
    // A cue set anew from 20000 would land on 20480, so a cue still at 6144 shows that the tap
    // left it alone.
    pads.send(kCmdHotCuePadDown, { { CommandKey::kPad, 2 } });
    pads.send(kCmdHotCuePadUp, { { CommandKey::kPad, 2 } });
    ASSERT_TRUE(pads.player()->FindHotCue(2, cue));
    EXPECT_EQ(cue->m_position, pads.player()->TicksToTime(6144));
}

TEST(DeckHotCueTest, WithTheEditFlagThePressDoesNothingAndTheReleaseDeletesTheCue)
{
    PadDeck pads;
    pads.player()->SetPosition(pads.player()->TicksToTime(8192));
    pads.send(kCmdHotCuePadDown, { { CommandKey::kPad, 4 } });
    pads.send(kCmdHotCuePadUp, { { CommandKey::kPad, 4 } });
    // Without a stored cue the deletion below would have nothing to remove, so this stops the
    // test.
    ASSERT_NE(pads.storedCue(4), -1);
    pads.home.update();

    pads.player()->SetPosition(pads.player()->TicksToTime(20000));
    pads.send(kCmdHotCuePadDown, { { CommandKey::kPad, 4 } }, true);
    EXPECT_EQ(pads.position(), pads.player()->TicksToTime(20000)); // no jump
    // The release carries the edit flag too; it is this command that removes the cue, from the
    // player and from the stored track alike.
    pads.send(kCmdHotCuePadUp, { { CommandKey::kPad, 4 } }, true);
    CuePoint* cue = nullptr;
    EXPECT_FALSE(pads.player()->FindHotCue(4, cue));
    EXPECT_EQ(pads.storedCue(4), -1);
    pads.home.update();
    EXPECT_GE(pads.count(kUIMsgDeckRefresh), 1u);
}

TEST(DeckHotCueTest, ALongPressThenAWaveformTouchPlacesTheCueRoundedDown)
{
    PadDeck pads;
    pads.send(kCmdHotCuePadDown, { { CommandKey::kPad, 3 } });
    // The hold follows a press on a pad without a cue. Mode 11 then waits for a place, and the
    // pending pad number says which cue the next waveform touch sets.
    pads.send(kCmdHotCuePadHeld, { { CommandKey::kPad, 3 } });
    EXPECT_EQ(pads.deck()->getTouchMode(), 11);
    EXPECT_EQ(pads.deck()->cues().getPendingHotCue(), 3);
    // 5000 ticks rounds down to the half-beat line at 4096.
    pads.touchWaveform(pads.player()->TicksToTime(5000));
    CuePoint* cue = nullptr;
    ASSERT_TRUE(pads.player()->FindHotCue(3, cue));
    EXPECT_EQ(cue->m_position, pads.player()->TicksToTime(4096));
    // The cue is set and stored by the touch already; the release only ends the mode and clears
    // the pending pad.
    EXPECT_EQ(pads.storedCue(3), pads.player()->TicksToTime(4096));
    pads.send(kCmdHotCuePadUp, { { CommandKey::kPad, 3 } });
    EXPECT_EQ(pads.deck()->getTouchMode(), 1);
    EXPECT_EQ(pads.deck()->cues().getPendingHotCue(), -1);

    // A long press on a pad that has a cue changes nothing.
    pads.send(kCmdHotCuePadHeld, { { CommandKey::kPad, 3 } });
    EXPECT_EQ(pads.deck()->getTouchMode(), 1);
}

TEST(DeckHotCueTest, APadOnAStoppedDeckPreviewsItsCueAndTheReleaseReturnsToIt)
{
    PadDeck pads;
    const int64_t cue = pads.player()->TicksToTime(8192);
    pads.player()->SetPosition(cue);
    // This first tap finds an empty pad and sets the cue; the same two commands further down find
    // the cue and preview it.
    pads.send(kCmdHotCuePadDown, { { CommandKey::kPad, 1 } });
    pads.send(kCmdHotCuePadUp, { { CommandKey::kPad, 1 } });
    pads.home.update();

    pads.player()->SetPosition(pads.player()->TicksToTime(30000));
    pads.send(kCmdHotCuePadDown, { { CommandKey::kPad, 1 } });
    EXPECT_TRUE(pads.player()->IsMomentary());
    EXPECT_EQ(pads.deck()->cues().getActiveHotCue(), 1);
    pads.home.update();
    const std::vector<UIMessage> jumps = pads.home.messagesOf(kUIMsgCueJump);
    ASSERT_EQ(jumps.size(), 1u);
    int64_t start = -1;
    EXPECT_TRUE(jumps[0].getInt64("start", start));
    EXPECT_EQ(start, cue);
    EXPECT_FALSE(jumps[0].hasParam("end")); // a plain cue
    pads.home.update();

    pads.send(kCmdHotCuePadUp, { { CommandKey::kPad, 1 } });
    EXPECT_FALSE(pads.player()->IsMomentary());
    EXPECT_FALSE(pads.player()->IsPlaying());
    // The release stops the player and puts it at the cue, not back at 30000 where the press found
    // it.
    EXPECT_EQ(pads.position(), cue);
    EXPECT_EQ(pads.deck()->cues().getActiveHotCue(), -1);
}

TEST(DeckHotCueTest, PadIndexesOutsideTheEightPadsAreIgnored)
{
    PadDeck pads;
    // -1 and 8 lie just outside the valid range of 0 to 7; 1000 is far beyond an array of eight.
    for (int index : { -1, 8, 1000 }) {
        SCOPED_TRACE(index);
        pads.send(kCmdHotCuePadDown, { { CommandKey::kPad, index } });
        pads.send(kCmdHotCuePadHeld, { { CommandKey::kPad, index } });
        pads.send(kCmdHotCuePadUp, { { CommandKey::kPad, index } });
        pads.send(kCmdHotCueButtonDown, { { CommandKey::kPad, index } });
        EXPECT_EQ(pads.deck()->getTouchMode(), 1);
        std::vector<int> types(8, -1);
        pads.player()->GetHotCueTypes(types);
        EXPECT_EQ(types, std::vector<int>(8, -1));
    }
}

// A cue jump asks for a loop of so many beats (a loop cue's length, read
// from a library or a collection file, or a remote command's). A length that
// is no number, or at or below zero, sets no loop: a loop running backwards
// was shown and then dropped by the player. A huge one is the longest loop.
TEST(DeckHotCueTest, ACueJumpSetsNoLoopRunningBackwards)
{
    struct Case {
        const char* name;
        float beats;
        bool loops;
        int64_t ticks;
    };
    // Two beats are 2 * 4096 = 8192 ticks. 1e30 beats is far beyond a 64-bit tick count and is cut
    // to 131072 ticks, which is 32 beats.
    const Case cases[] = {
        { "two beats", 2.0f, true, 8192 },
        { "minus two beats", -2.0f, false, 0 },
        { "not a number", std::nanf(""), false, 0 },
        { "far too long", 1e30f, true, 131072 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PadDeck pads;
        Command jump(kCmdCueAction);
        jump.setDeckId(static_cast<int>(pads.player()->GetDeckId()));
        jump.setParam(CommandKey::kTrackTime, pads.player()->TicksToTime(16384));
        jump.setParam(CommandKey::kLoopBeats, c.beats);
        // The grid length is no number in every case, so even the plain two-beat loop has to come
        // out right next to it.
        jump.setParam(CommandKey::kGridBeats, std::nanf(""));
        pads.session.handleCommand(jump);
        pads.home.update();
        EXPECT_EQ(pads.player()->IsLoopActive(), c.loops);
        if (c.loops) {
            EXPECT_EQ(pads.player()->GetLoopOut() - pads.player()->GetLoopIn(), c.ticks);
        }
        EXPECT_LE(pads.player()->GetLoopIn(), pads.player()->GetLoopOut());
    }
}

// An empty deck has no track to keep a cue in: a tap, a long press with a
// waveform touch, a hot-cue button or a cue placed by time sets nothing
// there, and the track loaded next comes without stray cues.
TEST(DeckHotCueTest, AnEmptyDecksPadsSetNoCue)
{
    PadDeck pads;
    // A null track id makes a deck 1 that is there but holds no clip, as the two assertions below
    // confirm.
    pads.session.loadTrack(1, AssetResID());
    DeckController* empty = pads.home.deckAt(1);
    ASSERT_NE(empty, nullptr);
    ASSERT_EQ(empty->getPlayer()->GetClipCount(), 0u);
    const auto send = [&](int id, int pad) {
        Command command(id);
        command.setDeckId(static_cast<int>(empty->getPlayer()->GetDeckId()));
        command.setParam(CommandKey::kPad, pad);
        pads.session.handleCommand(command);
    };
    testing_support::LogCapture log;
    // Four ways to place a cue follow: a tap on pad 0, a hold with a touch on pad 1, the button
    // for pad 2 and a given time for pad 3.
    send(kCmdHotCuePadDown, 0);
    send(kCmdHotCuePadUp, 0);
    send(kCmdHotCuePadDown, 1);
    send(kCmdHotCuePadHeld, 1);
    Command touch(kCmdPlotTouchDown);
    touch.setDeckId(static_cast<int>(empty->getPlayer()->GetDeckId()));
    touch.setParam(CommandKey::kTrackTime, int64_t { 1000000 });
    pads.session.handleCommand(touch);
    send(kCmdHotCuePadUp, 1);
    send(kCmdHotCueButtonDown, 2);
    Command placed(kCmdSetHotCueAt);
    placed.setDeckId(static_cast<int>(empty->getPlayer()->GetDeckId()));
    placed.setParam(CommandKey::kPad, 3);
    placed.setParam(CommandKey::kTrackTime, int64_t { 1000000 });
    pads.session.handleCommand(placed);
    // The hold must be refused as well: a deck left waiting for a place would set its cue by the
    // next touch.
    EXPECT_NE(empty->getTouchMode(), kDeckModeFrozenSetCue);
    std::vector<int> types(8, -1);
    empty->getPlayer()->GetHotCueTypes(types);
    EXPECT_EQ(types, std::vector<int>(8, -1));
    EXPECT_TRUE(log.waitFor("the deck holds no track"));

    // Loads the track that deck 0 already has. A cue kept aside on the empty deck would now turn
    // up on its pads or in the track's record.
    pads.home.load(1, pads.track);
    pads.home.update();
    ASSERT_NE(pads.home.deckAt(1), nullptr);
    pads.home.deckAt(1)->getPlayer()->GetHotCueTypes(types);
    EXPECT_EQ(types, std::vector<int>(8, -1));
    EXPECT_EQ(pads.storedCue(0), -1);
    EXPECT_EQ(pads.storedCue(1), -1);
}

// A deck whose track is still to be decoded takes the pads tapped before
// its audio comes: the cues stay once it comes and are stored with the
// track, on the pads the track's own cues leave free (those keep theirs).
TEST(DeckHotCueTest, PadsTappedBeforeTheAudioComesKeepTheirCues)
{
    DeckHome home({}, static_cast<const SessionMgr*>(nullptr), true);
    SessionMgr& session = *home.session;
    AssetResID track;
    zo::kesk::AssetProperties properties(true);
    // Takes the first library entry among indexes 0 to 15 that has a persistent id; properties
    // then holds its record, which is changed and stored below.
    for (int32_t index = 0; index < 16 && track.isNull(); ++index) {
        if (session.assetMgr().getAssetProperties(AssetResID(index, 1), properties) && properties.m_persistentID != 0)
            track = AssetResID(index, 1);
    }
    ASSERT_FALSE(track.isNull());
    // The track has to be undecoded still when the deck takes it, hence no prepareFirstTrack() as
    // in PadDeck.
    ASSERT_TRUE(session.assetMgr().needsCaching(track));
    constexpr int64_t kOwnCue = 20000000; // 2 s
    {
        // The track gets its own cue on pad 1 before the load, so that pad 0 is free and pad 1 is
        // taken once the audio comes.
        zo::vekit::SimplePtrArray<CuePoint*> own;
        auto cue = std::make_unique<CuePoint>();
        cue->m_hotCueIndex = 1;
        cue->m_position = kOwnCue;
        zo::vekit::addOwned(own, std::move(cue));
        properties.setCuePointsFrom(own);
        session.assetMgr().updateAssetProperties(properties);
    }
    home.load(0, track);
    DeckController* deck = home.deckAt(0);
    ASSERT_NE(deck, nullptr);
    // With a clip already there the taps would come after the audio, and the test would say
    // nothing about waiting.
    ASSERT_EQ(deck->getPlayer()->GetClipCount(), 0u) << "the audio came at once";
    for (int pad : { 0, 1 }) {
        // Press and release together are the tap; pad 1 is tapped too, although the track's cue
        // will claim it.
        for (int id : { kCmdHotCuePadDown, kCmdHotCuePadUp }) {
            Command command(id);
            command.setDeckId(static_cast<int>(deck->getPlayer()->GetDeckId()));
            command.setParam(CommandKey::kPad, pad);
            session.handleCommand(command);
        }
    }
    // Each poll runs a frame, and the wait ends only when the player has the track and the asset
    // manager no longer needs to cache it.
    EXPECT_TRUE(testing_support::waitUntil([&] {
        home.update();
        return deck->getPlayer()->HasAsset(track) && !session.assetMgr().needsCaching(track);
    }));
    home.update();
    // deck is used again below, so it has to be the same controller as before the wait.
    ASSERT_EQ(home.deckAt(0), deck);
    CuePoint* cue = nullptr;
    EXPECT_TRUE(deck->getPlayer()->FindHotCue(0, cue)) << "the tapped cue was lost";
    ASSERT_TRUE(deck->getPlayer()->FindHotCue(1, cue));
    EXPECT_EQ(cue->m_position, kOwnCue);
    ASSERT_TRUE(session.assetMgr().getAssetProperties(track, properties));
    std::vector<int> stored;
    for (const CuePoint& point : properties.getCuePoints()) {
        stored.push_back(point.m_hotCueIndex);
        if (point.m_hotCueIndex == 1) {
            EXPECT_EQ(point.m_position, kOwnCue);
        }
    }
    // The order of the stored cues does not matter. Comparing whole lists also catches a second
    // cue on pad 1.
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, (std::vector<int> { 0, 1 }));
}

TEST(DeckHotCueTest, ShiftCueRestartsOneBarBeforeALateDownbeatElseAtTheDownbeat)
{
    struct Case {
        const char* name;
        int64_t downbeatSamples;
        int64_t restartTicks; // tick 0 is the first downbeat
    };
    // A bar is 4 * 4096 = 16384 ticks, or 2 s at 120 BPM. A downbeat at 1.5 s puts the restart at
    // -0.5 s, before the audio begins; one at 0.2 s restarts at the downbeat itself.
    const Case cases[] = {
        { "downbeat 1.5 s in", 66150, -16384 },
        { "downbeat 0.2 s in", 8820, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PadDeck pads(c.downbeatSamples);
        DeckPlayer* player = pads.player();
        player->SetPosition(player->TicksToTime(40000));
        Command shiftCue(kCmdRestartTrack);
        shiftCue.setDeckId(static_cast<int>(player->GetDeckId()));
        shiftCue.setParam(CommandKey::kShift, true);
        pads.session.handleCommand(shiftCue);
        EXPECT_EQ(pads.position(), player->TicksToTime(c.restartTicks));
        if (c.restartTicks != 0) {
            // One 120-BPM bar (2 s) before the downbeat.
            EXPECT_NEAR(static_cast<double>(player->TicksToTime(0) - pads.position()), 20000000.0, 1000.0);
        } else {
            EXPECT_NEAR(static_cast<double>(pads.position()), 2000000.0, 1000.0);
        }
        // The restart's release does nothing more.
        player->SetPosition(player->TicksToTime(40000));
        // This is the release of the cue button. After a restart it must leave the playhead at
        // 40000.
        pads.send(kCmdDeckJumpPosition);
        EXPECT_EQ(pads.position(), player->TicksToTime(40000));
    }
}

TEST(DeckHotCueTest, ACuePressThatSetTheCueMakesItsReleaseDoNothingThenTheCuePreviews)
{
    PadDeck pads;
    // A quantize of one beat leaves the cue where the playhead is, since 8192 ticks is two whole
    // beats.
    pads.session.settings()->setFloat("Default beat quantize", 0, 1.0f);
    const int64_t cue = pads.player()->TicksToTime(8192);
    pads.player()->SetPosition(cue);
    // No cue stands at the playhead yet, so the press sets one. The second press finds the deck at
    // that cue and plays it instead.
    pads.send(kCmdRestartTrack);
    ASSERT_TRUE(pads.player()->IsFloatingCueSet());
    pads.send(kCmdDeckJumpPosition);
    EXPECT_FALSE(pads.player()->IsMomentary());
    EXPECT_EQ(pads.position(), cue);

    // At the cue the press previews; its release ends the preview at the cue.
    pads.send(kCmdRestartTrack);
    EXPECT_TRUE(pads.player()->IsMomentary());
    for (int frame = 0; frame < 3; ++frame)
        pads.home.update();
    pads.send(kCmdDeckJumpPosition);
    EXPECT_FALSE(pads.player()->IsMomentary());
    EXPECT_EQ(pads.position(), cue);
}

// The jump reply (163) as the deck controller builds it.
TEST(DeckHotCueTest, TheJumpReplyCarriesTheQuantizeOfTheSyncAndTheLoopOfTheCue)
{
    struct Case {
        const char* name;
        bool synced;
        int64_t quantizeTicks;
        float beats;
    };
    // The reply is not a plain division by 4096: 8192 ticks give 2 and 2048 give 0.5, but a whole
    // bar of 16384 gives 1 and not 4. Without sync it is 0, although the quantize is a bar.
    const Case cases[] = {
        { "synced, a bar", true, 16384, 1.0f },
        { "synced, two beats", true, 8192, 2.0f },
        { "synced, half a beat", true, 2048, 0.5f },
        { "unsynced", false, 16384, 0.0f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zo::kesk::AudioEngine engine;
        DeckController deck(std::make_unique<DeckPlayer>(engine));
        zo::kesk::BeatClock clock;
        zo::kesk::DeckSettings settings;
        settings.masterClock = &clock;
        settings.defaultBeatQuantize = c.quantizeTicks;
        deck.getPlayer()->SetSyncMode(nullptr, 0, c.synced, false);
        CuePoint loop;
        loop.m_hotCueIndex = 5;
        loop.m_type = zo::kesk::kCuePointLoop;
        loop.m_position = 20000000;
        // The loop's length is given twice: 8192 ticks match the 2 beats expected in kLoopBeats,
        // and 10000000 time units (1 s) match the end at 30000000 in the jump message.
        loop.m_loopLengthTicks = 8192;
        loop.m_loopLength = 10000000;
        zo::vekit::SimplePtrArray<CuePoint*> cues;
        cues.add(new CuePoint(loop));
        deck.getPlayer()->SetHotCues(cues);

        Command press(kCmdHotCuePadDown);
        press.setParam(CommandKey::kPad, 5);
        Command reply;
        deck.handleCommand(press, settings, reply);
        ASSERT_EQ(reply.getType(), kCmdCueAction);
        float beats = -1.0f;
        float loopBeats = -1.0f;
        int64_t time = 0;
        bool a = false, b = false, d = false, drift = true;
        EXPECT_TRUE(reply.getParam(CommandKey::kGridBeats, beats));
        EXPECT_FLOAT_EQ(beats, c.beats);
        EXPECT_TRUE(reply.getParam(CommandKey::kLoopBeats, loopBeats));
        EXPECT_FLOAT_EQ(loopBeats, 2.0f);
        EXPECT_TRUE(reply.getParam(CommandKey::kTrackTime, time));
        EXPECT_EQ(time, 20000000);
        EXPECT_TRUE(reply.getParam(CommandKey::Cue::kSnapToNearest, a) && a);
        EXPECT_TRUE(reply.getParam(CommandKey::Cue::kMomentary, b) && b);
        EXPECT_TRUE(reply.getParam(CommandKey::Cue::kPhaseToBar, d) && d);
        EXPECT_TRUE(reply.getParam(CommandKey::Cue::kKeepShadow, drift));
        EXPECT_FALSE(drift);
        EXPECT_EQ(deck.getTouchMode(), 2); // a loop cue plays as a loop
        EXPECT_EQ(deck.cues().getActiveHotCue(), 5);

        zo::vekit::SimplePtrArray<zo::vekit::UIMessage*> out;
        deck.collectUIMessages(out);
        // The message checks sit inside the loop and would be skipped if no jump message came, so
        // this flag makes that a failure.
        bool jumped = false;
        for (zo::vekit::UIMessage* m : out) {
            if (m->getType() == kUIMsgCueJump) {
                int64_t start = 0, end = 0;
                EXPECT_TRUE(m->getInt64("start", start));
                EXPECT_TRUE(m->getInt64("end", end));
                EXPECT_EQ(start, 20000000);
                EXPECT_EQ(end, 30000000);
                jumped = true;
            }
        }
        EXPECT_TRUE(jumped);
    }
}

// The cue button in the loop and slicer modes leaves the loop and goes back
// to scratch mode; a position held meanwhile must follow the new play
// position, so the scratch starts over there (shift restarts the track, a
// plain press returns to the cue).
TEST(DeckHotCueTest, TheCueButtonInALoopModeLeavesTheLoopAndReanchorsTheScratch)
{
    struct Case {
        const char* name;
        int mode;
        bool shift;
        int reanchored;
    };
    // The expected count is 1 for a press that leaves a loop mode, with or without shift, and 0
    // when the deck is in scratch mode already.
    const Case cases[] = {
        { "shift, loop", kDeckModeLoop, true, 1 },
        { "shift, slicer", kDeckModeSlicer, true, 1 },
        { "plain, loop", kDeckModeLoop, false, 1 },
        { "plain, slicer", kDeckModeSlicer, false, 1 },
        { "shift, scratch", kDeckModeScratch, true, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        deck_test::FakeDeckHost host;
        zo::kesk::DeckCues cues(host);
        zo::kesk::BeatClock clock;
        zo::kesk::DeckSettings settings;
        settings.masterClock = &clock;
        host.getPlayer()->SetFloatingCue(clock, 0);
        host.touchMode = c.mode;
        Command press(kCmdRestartTrack);
        press.setParam(CommandKey::kShift, c.shift);
        Command reply;
        ASSERT_TRUE(cues.handleCueCommand(press, settings, reply));
        EXPECT_EQ(host.scratchReanchored, c.reanchored);
        // Leaving the loop and starting the scratch over go together, so one expected number
        // serves both.
        EXPECT_EQ(host.loopsLeft, c.reanchored);
        EXPECT_EQ(host.touchMode, kDeckModeScratch);
    }
}

} // namespace deck_hot_cue_test
