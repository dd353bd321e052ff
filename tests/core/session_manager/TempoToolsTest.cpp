/*
 * Tests the tempo tools through a whole session: tempo range, beat quantisation, drift mode and
 * taps, grid snapping, deferred sync and the tempo fader. Where messages matter, a test calls the
 * component, runs `update()` to have them delivered, and compares them with the state left behind.
 * The snapping test works on a transients file it writes itself, and the fader test sends commands
 * whose effect depends on the value stored by the one before.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "DeckSessionSupport.h"
#include "core/analysis/AnalysisArchives.h"
#include "core/library/records/LibraryUuid.h"
#include "core/session_manager/tempo/BeatGridTools.h"
#include "core/session_manager/tempo/MasterClock.h"
#include "core/session_manager/tempo/TempoControl.h"
#include "tests/support/LogCapture.h"
#include "vekit/base/SettingsMgr.h"

namespace {

using namespace session_test;
using zo::kesk::SessionMgr;

TEST(TempoToolsTest, TheTempoRangeWrapsAtBothEnds)
{
    struct Case {
        int stored;
        bool up;
        int option;
        float percent;
    };
    // From 4 up gives 1 and from 1 down gives 4; 2 to 3 is a plain step. The popup's index counts
    // from 0, one less than the option.
    for (const Case& c : { Case { 4, true, 1, 8.0f }, Case { 1, false, 4, 50.0f }, Case { 2, true, 3, 25.0f } }) {
        DeckHome h({});
        SessionMgr& session = *h.session;
        session.settings()->setInt("Tempo Range Option", c.stored);
        h.update();
        session.tempo().cycleTempoRange(c.up);
        EXPECT_EQ(session.settings()->getInt("Tempo Range Option", 0), c.option);
        h.update();
        const auto options = h.messagesOf(kUIMsgTempoRangeOption);
        const auto ranges = h.messagesOf(kUIMsgTempoRangePopup);
        ASSERT_EQ(options.size(), 1u);
        ASSERT_EQ(ranges.size(), 1u);
        int option = 0;
        int index = -1;
        float percent = 0.0f;
        EXPECT_TRUE(options[0].getInt("ivalue", option));
        EXPECT_TRUE(ranges[0].getInt("ivalue", index));
        EXPECT_TRUE(ranges[0].getFloat("fvalue", percent));
        EXPECT_EQ(option, c.option);
        EXPECT_EQ(index, c.option - 1);
        EXPECT_FLOAT_EQ(percent, c.percent);
    }
}

TEST(TempoToolsTest, TheBeatQuantisationStepsThroughItsChoicesAndWraps)
{
    struct Case {
        int64_t ticks;
        bool up;
        int64_t next;
        const char* text;
        int index;
    };
    // A beat is 4096 ticks, so 1024 reads 1/4 and 16384 reads 4. The choice after 4096 (index 2)
    // is 16384 (index 3): there is no 8192.
    for (const Case& c : { Case { 2048, true, 4096, "1", 2 }, Case { 16384, true, 1024, "1/4", 0 },
             Case { 1024, false, 16384, "4", 3 } }) {
        DeckHome h({});
        SessionMgr& session = *h.session;
        session.preferences().setDefaultBeatQuantize(c.ticks);
        h.update();
        h.update(); // the deferred start message
        session.tempo().stepBeatQuantize(c.up);
        EXPECT_EQ(session.defaultBeatQuantize(), c.next);
        // Compares the exact list and order, so a start message left over from the earlier updates
        // would fail it.
        EXPECT_EQ(h.update(), (std::vector<uint32_t> { kUIMsgBeatQuantize, kUIMsgQuantizePopup }));
        const UIMessage shown = h.messagesOf(kUIMsgQuantizePopup).at(0);
        String text;
        int index = -1;
        EXPECT_TRUE(shown.getString("textstring", text));
        EXPECT_TRUE(shown.getInt("ivalue", index));
        EXPECT_EQ(text.toStdString(), c.text);
        EXPECT_EQ(index, c.index);
    }
}

TEST(TempoToolsTest, DriftModeAndTapsAreTheDecksAndReported)
{
    DeckHome h({ { 0x1111, 120.0f } });
    SessionMgr& session = *h.session;
    h.load(0, h.idOf(0x1111));
    h.update();
    const uint32_t deckId = session.getDeckIdAtPosition(0);
    ASSERT_NE(deckId, 0u);
    session.tempo().toggleDriftMode(deckId);
    session.tempo().addDeckTap(deckId);
    session.tempo().addDeckTap(deckId + 99); // no such deck
    h.update();
    const auto drift = h.messagesOf(kUIMsgDeckDriftMode);
    ASSERT_EQ(drift.size(), 1u);
    bool enable = false;
    EXPECT_TRUE(drift[0].getBool("enable", enable) && enable);
    EXPECT_TRUE(h.deckAt(0)->getPlayer()->IsDriftModeOn());
    const auto taps = h.messagesOf(kUIMsgTapCount);
    // One message, not two: the tap for the unknown deck id reports nothing.
    ASSERT_EQ(taps.size(), 1u);
    int count = 0;
    int deck = 0;
    EXPECT_TRUE(taps[0].getInt("ivalue", count));
    EXPECT_TRUE(taps[0].getInt("deckid", deck));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(static_cast<uint32_t>(deck), deckId);
    session.tempo().toggleDriftMode(deckId);
    EXPECT_FALSE(h.deckAt(0)->getPlayer()->IsDriftModeOn());
}

TEST(TempoToolsTest, AGridMoveSnapsToATransientWithinFivePercentOfABeat)
{
    DeckHome h({ { 0x2222, 120.0f } }); // a beat is 0.5 s: the window is 25 ms
    SessionMgr& session = *h.session;
    const AssetResID track = h.idOf(0x2222);
    const std::string path = session.beatGrid().transientFilePath(track).toStdString();
    ASSERT_FALSE(path.empty());
    EXPECT_NE(path.find(zo::kesk::idToText(0x2222)), std::string::npos);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Onset times are in seconds, given out of order here; `snapToTransient` works in 10000000
    // units per second.
    ASSERT_TRUE(daz::dsp::writeTransientArchive({ { 2.0, 1.0f, 0.0f }, { 1.0, 0.5f, 0.0f } }, path));

    struct Case {
        int64_t time;
        int64_t snapped;
    };
    // 1.01 s is 10 ms from the onset at 1 s and 1.98 s is 20 ms from the one at 2 s, so both snap.
    // 1.03 s is 30 ms away, outside the window, and 1.5 s is far from either, so they stay.
    for (const Case& c : { Case { 10100000, 10000000 }, Case { 19800000, 20000000 }, Case { 10300000, 10300000 },
             Case { 15000000, 15000000 } })
        EXPECT_EQ(session.beatGrid().snapToTransient(track, c.time), c.snapped) << c.time;

    // A damaged file, an unknown or unanalysed track: the time as given.
    std::ofstream(path) << "22 serialization::archive 15 0 0";
    // The stream above is a temporary, closed at the end of its statement, so the damaged text is
    // written out before the next read.
    testing_support::LogCapture log;
    // This time snapped to 10000000 before the file was overwritten, so getting it back unchanged
    // also shows that the old onsets are not reused.
    EXPECT_EQ(session.beatGrid().snapToTransient(track, 10100000), 10100000);
    EXPECT_EQ(log.count("transients cannot be read"), 1);
    EXPECT_EQ(session.beatGrid().snapToTransient(AssetResID(999, 1), 10100000), 10100000);
}

TEST(TempoToolsTest, AKeylockedDeckAtAnotherTempoSyncsOnlyWithTheNewClock)
{
    DeckHome h({ { 0x3333, 126.0f }, { 0x4444, 120.0f } });
    SessionMgr& session = *h.session;
    h.load(0, h.idOf(0x3333));
    h.load(1, h.idOf(0x4444));
    h.update();
    session.master().setMasterTempo(120.0f, 1);
    for (const int position : { 0, 1 }) {
        auto* player = h.deckAt(position)->getPlayer();
        // Keylock goes on before sync so that `setSync` meets a keylocked deck: the one at 126
        // must change to 120 and waits, the one at 120 need not.
        player->SetKeylock(session.masterClock(), true);
        session.tempo().setSync(player->GetDeckId(), true);
    }
    auto* differing = h.deckAt(0)->getPlayer();
    EXPECT_TRUE(differing->IsSyncDeferred());
    EXPECT_FALSE(h.deckAt(1)->getPlayer()->IsSyncDeferred()); // already at the master tempo
    session.tempo().resumeDeferredSync();
    EXPECT_FALSE(differing->IsSyncDeferred());
    EXPECT_TRUE(differing->IsSyncOn());
}

} // namespace

namespace {

void sendFaderMove(SessionMgr& session, Command command)
{
    session.handleCommand(command);
}

Command faderMove(float value, bool released = false, bool toRate1 = false)
{
    Command command(kCmdTempoFader);
    command.setParam(Command::kKeyDeckPosition, 0);
    command.setParam(CommandKey::Tempo::kFaderValue, value);
    command.setParam(CommandKey::Tempo::kPickupOnly, released);
    command.setParam(CommandKey::Tempo::kFaderReset, toRate1);
    return command;
}

TEST(TempoToolsTest, TheTempoFaderIgnoresNoiseAndItsFirstValue)
{
    DeckHome h({ { 0x7171, 120.0f } });
    SessionMgr& session = *h.session;
    h.load(0, h.idOf(0x7171));
    h.update();
    auto* player = h.deckAt(0)->getPlayer();
    session.tempo().setTempoRangeOption(1); // 8 %
    auto* deck = h.deckAt(0);
    // A keylocked deck takes a new rate once its stretched stream is ready.
    auto rate = [player, deck] {
        float r = 0.0f;
        player->GetTempoRate(r);
        // A pending rate of 0 means none is waiting, so the deck's own rate counts.
        return deck->getPendingRate() != 0.0f ? deck->getPendingRate() : r;
    };
    const float start = rate();
    // The first value only gives later moves something to be measured from, so the deck does not
    // jump to the fader's position.
    sendFaderMove(session, faderMove(0.5f)); // stored only
    EXPECT_FLOAT_EQ(rate(), start);
    sendFaderMove(session, faderMove(0.5005f)); // within a thousandth
    EXPECT_FLOAT_EQ(rate(), start);
    sendFaderMove(session, faderMove(0.7f, true)); // released: stored, nothing more
    EXPECT_FLOAT_EQ(rate(), start);
    // Measured from the 0.7 stored on release: 0.25 x 0.08 = 0.02. From 0.5 it would be 0.45 x
    // 0.08 = 0.036, so this also shows that the released value was stored.
    sendFaderMove(session, faderMove(0.95f)); // +0.25 of the 8 % range
    EXPECT_NEAR(rate(), start + 0.02f, 1e-4f);
    // The fader has not moved, but the reset flag still takes the deck to rate 1.
    sendFaderMove(session, faderMove(0.95f, false, true)); // the same value, to rate 1
    float direct = 0.0f;
    player->GetTempoRate(direct);
    EXPECT_NEAR(direct, 1.0f, 1e-4f); // rate 1 needs no stretched stream
}

} // namespace
