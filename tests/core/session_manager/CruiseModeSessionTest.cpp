/*
 * Runs the automatic mixing mode through whole sessions and checks its effect on the decks, on
 * "Now Playing" and on its own settings. Commands go in through handleCommand; tracks arrive
 * either straight in the "Now Playing" list or through the library's queue call, and results are
 * read back from the player, the deck queries and the list. Tracks are queued before the mode is
 * switched on, because the switch acts at once on what it finds. The last test goes a level lower
 * and reads the deck adapter over a single deck.
 */
#include <algorithm>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "DeckSessionSupport.h"
#include "DirectDeck.h"
#include "core/analysis/AnalysisArchives.h"
#include "core/library/files/AssetAnalysisFile.h"
#include "core/library/records/PlaylistData.h"
#include "core/playback_players/DeckPlayer.h"
#include "core/session_manager/automatic/CruiseDecks.h"
#include "core/session_manager/automatic/CruiseModePlayer.h"
#include "core/session_manager/decks/DeckQueries.h"

namespace {

using namespace session_test;
using zo::kesk::CruiseModePlayer;
using zo::kesk::SessionMgr;

constexpr uint64_t kCruiseFirst = 0x1111;
constexpr uint64_t kCruiseSecond = 0x2222;
// Its sixteen-digit hex form, 0000000000003333, names the transient archive the first test writes,
// so the two must change together.
constexpr uint64_t kCruiseQueued = 0x3333;

// Carries the switch and no kSeconds, the counterpart of the length-only command in the slider
// test.
Command cruiseModeCommand(bool on)
{
    Command command(kCmdSetCruiseMode);
    command.setParam(CommandKey::kEnable, on);
    return command;
}

TEST(CruiseModeSessionTest, EveryLoadRegistersTheDeckSoTheCommandCanSwitchThePlayerOn)
{
    DeckHome home({ { kCruiseFirst, 120.0f }, { kCruiseSecond, 120.0f }, { kCruiseQueued, 120.0f, true, 40 } });
    SessionMgr& session = *home.session;
    // The queued track's energy jumps at bar 4 (8 s at 120 BPM).
    std::vector<daz::dsp::Transient> jump;
    // A bar lasts 2 s here, so the entries fall at 8, 10, 12, 14 and 16 s.
    for (int bar = 4; bar <= 8; ++bar)
        jump.push_back({ bar * 2.0, 5.0f / 3.0f, 0.0f });
    const std::filesystem::path profiles(home.folders->getProfilesPath().c_str());
    // The archive must be on disk before the mode is switched on: the mix-in cue expected further
    // down lies at its first entry.
    std::filesystem::create_directories(profiles);
    ASSERT_TRUE(daz::dsp::writeTransientArchive(
        jump, (profiles / zo::kesk::assetTransientsFileName(String("0000000000003333")).c_str()).string()));
    CruiseModePlayer& player = session.cruisePlayer();
    auto nowPlaying = session.assetMgr().database()->getNowPlaying();
    nowPlaying->addTrackByPersistentID(kCruiseQueued, false, 1);

    Command on = cruiseModeCommand(true);
    home.load(0, home.idOf(kCruiseFirst));
    home.load(1, home.idOf(kCruiseSecond));
    // Stops the test on a wrong count, since the lines below dereference entries 0 and 1.
    ASSERT_EQ(player.decks().count(), 2u);
    EXPECT_EQ(player.decks().get(0)->position, 0);
    EXPECT_EQ(player.decks().get(0)->assetIndex, home.idOf(kCruiseFirst).resid);
    EXPECT_EQ(player.decks().get(0)->deckId, static_cast<int32_t>(session.getDeckIdAtPosition(0)));
    EXPECT_EQ(player.decks().get(1)->assetIndex, home.idOf(kCruiseSecond).resid);

    // On: the queued track goes onto the first deck and leaves "Now Playing".
    session.handleCommand(on);
    EXPECT_TRUE(player.isEnabled());
    // The deck query answers with the whole id as 64 bits, while assetIndex holds only its resid
    // part.
    EXPECT_EQ(session.deckQueries().getDeckSongId(0), home.idOf(kCruiseQueued).toUInt64());
    EXPECT_TRUE(nowPlaying->m_items.empty());
    // Entry 0 also follows a load the player made itself, not just the two made by hand above.
    EXPECT_EQ(player.decks().get(0)->assetIndex, home.idOf(kCruiseQueued).resid);
    // The track it loaded carries its mix-in as hot cue 0.
    zo::vekit::SimplePtrArray<zo::kesk::CuePoint*> cues;
    std::optional<zo::kesk::CuePoint> floating;
    session.deckQueries().getDeckHotCues(session.getDeckIdAtPosition(0), cues, floating);
    ASSERT_EQ(cues.count(), 1u);
    EXPECT_EQ(cues.get(0)->m_hotCueIndex, 0);
    // Positions count units of 100 ns, so 80000000 is 8 s, the time of the first archive entry.
    EXPECT_EQ(cues.get(0)->m_position, 80000000);

    // Off clears "Now Playing".
    nowPlaying->addTrackByPersistentID(kCruiseFirst, false, 1);
    Command off = cruiseModeCommand(false);
    session.handleCommand(off);
    EXPECT_FALSE(player.isEnabled());
    // One track was added just before, so the empty list comes from switching off and not from the
    // earlier load.
    EXPECT_TRUE(nowPlaying->m_items.empty());
}

// What the screens' "Now Playing" row of the picker does: tracks join the
// queue in the order given, an unknown index is skipped, the browser's
// lists are told, and a running player reads the queue again at once.
TEST(CruiseModeSessionTest, TracksQueuedFromTheScreensFeedThePlayerInOrder)
{
    DeckHome home({ { kCruiseFirst, 120.0f }, { kCruiseSecond, 120.0f }, { kCruiseQueued, 120.0f } });
    SessionMgr& session = *home.session;
    CruiseModePlayer& player = session.cruisePlayer();
    auto nowPlaying = session.assetMgr().database()->getNowPlaying();
    // Takes the messages of the set-up first, so that the one looked for below comes from the
    // queueing.
    home.update();
    // The unknown index sits between two good ones to show that the rest of the batch still goes
    // in.
    session.library().queueForAutomaticMode({ static_cast<uint32_t>(home.idOf(kCruiseSecond).resid), 99999u,
                                                static_cast<uint32_t>(home.idOf(kCruiseFirst).resid) },
        0);
    ASSERT_EQ(nowPlaying->m_items.size(), 2u);
    EXPECT_EQ(nowPlaying->m_items[0]->getPersistentID(), kCruiseSecond);
    EXPECT_EQ(nowPlaying->m_items[1]->getPersistentID(), kCruiseFirst);
    const std::vector<uint32_t> told = home.update();
    EXPECT_NE(std::find(told.begin(), told.end(), kUIMsgTrackListsChanged), told.end());

    // On with the decks still empty: the first queued track loads.
    Command on = cruiseModeCommand(true);
    session.handleCommand(on);
    EXPECT_TRUE(player.isEnabled());
    EXPECT_EQ(session.deckQueries().getDeckSongId(0), home.idOf(kCruiseSecond).toUInt64());
    ASSERT_EQ(nowPlaying->m_items.size(), 1u);

    // Queued while it runs: the player's list has it without waiting.
    session.library().queueForAutomaticMode({ static_cast<uint32_t>(home.idOf(kCruiseQueued).resid) }, 0);
    // One track left from the first batch plus the one just queued makes 2, with no update call in
    // between.
    EXPECT_EQ(session.assetMgr().getListSize(player.workingList()), 2u);
}

TEST(CruiseModeSessionTest, TheSlidersMixLengthLeavesTheSwitchAndNowPlayingAlone)
{
    DeckHome home({ { kCruiseFirst, 120.0f }, { kCruiseQueued, 120.0f } });
    SessionMgr& session = *home.session;
    CruiseModePlayer& player = session.cruisePlayer();
    auto nowPlaying = session.assetMgr().database()->getNowPlaying();
    nowPlaying->addTrackByPersistentID(kCruiseQueued, false, 1);

    // What the preferences page's slider sends: the length alone.
    Command length(kCmdSetCruiseMode);
    // kEnable is left out, and a missing key has to mean no change: read as false, it would switch
    // the mode off and empty the list.
    length.setParam(CommandKey::kSeconds, 95);
    session.handleCommand(length);
    EXPECT_EQ(player.mixSeconds(), 95);
    EXPECT_FALSE(player.isEnabled());
    EXPECT_EQ(nowPlaying->m_items.size(), 1u);

    home.load(0, home.idOf(kCruiseFirst));
    Command on = cruiseModeCommand(true);
    session.handleCommand(on);
    ASSERT_TRUE(player.isEnabled());
    // The same command object is sent again, with 240 replacing the 95 it carried.
    length.setParam(CommandKey::kSeconds, 240);
    session.handleCommand(length);
    EXPECT_EQ(player.mixSeconds(), 240);
    EXPECT_TRUE(player.isEnabled());
}

TEST(CruiseModeSessionTest, TheDecksReportTheirTrackPositionAndTimeLeftAtTheirRate)
{
    deck_test::DirectDeck d; // deck A: ten seconds at 120 BPM, stopped
    zo::kesk::SessionCruiseDecks decks(d.session);
    zo::kesk::CruiseDeckState state;
    // No deck sits at position 5, so the call answers false and the struct is not looked at.
    EXPECT_FALSE(decks.state(5, state));

    ASSERT_TRUE(decks.state(0, state));
    EXPECT_TRUE(state.loaded);
    EXPECT_TRUE(state.ready);
    EXPECT_TRUE(state.decoded);
    EXPECT_FALSE(state.playing);
    EXPECT_EQ(state.deckId, static_cast<int32_t>(d.player()->GetDeckId()));
    EXPECT_EQ(state.time, 0);
    // Ten seconds are 100000000 units of 100 ns, and the tolerance of 10000 is one millisecond.
    EXPECT_NEAR(static_cast<double>(state.timeLeft), 100000000.0, 10000.0);

    Command time(kCmdSetDeckTime, state.deckId);
    time.setParam(CommandKey::kTrackTime, int64_t { 40000000 });
    d.session.handleCommand(time);
    // At half speed the six seconds left last twelve.
    d.player()->ChangeRate(0.5f, d.session.masterClock());
    ASSERT_TRUE(decks.state(0, state));
    EXPECT_EQ(state.time, 40000000);
    // (10 s - 4 s) / 0.5 gives 12 s of playing time, while the position above stays in track time
    // and is not scaled.
    EXPECT_NEAR(static_cast<double>(state.timeLeft), 120000000.0, 10000.0);

    d.play();
    // The struct is a snapshot, so it has to be read again after each change to the deck.
    ASSERT_TRUE(decks.state(0, state));
    EXPECT_TRUE(state.playing);
    decks.pause(0);
    ASSERT_TRUE(decks.state(0, state));
    EXPECT_FALSE(state.playing);

    const int64_t before = decks.outputTime();
    ASSERT_NE(d.home.device(), nullptr);
    ASSERT_TRUE(d.home.device()->render(1));
    const int64_t block = d.home.device()->outputBlock().numFrames();
    // The output clock follows the rendered frames even though the deck is paused: n frames last n
    // / 44100 s, so 441 frames would add 100000 units. The tolerance of 1 covers rounding.
    EXPECT_NEAR(static_cast<double>(decks.outputTime() - before), block * 1e7 / 44100.0, 1.0);
}

} // namespace
