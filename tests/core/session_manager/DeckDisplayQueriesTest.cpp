/*
 * Exercises the read-only view that screens have of a session's decks: hot cues, the active loop
 * range, and the plot streams of a running recording. Results come back through output arguments,
 * so the tests fill these with stale values first and check that each query overwrites, clears or
 * leaves them as intended. Ids that belong to no deck or recording are tried beside the valid
 * ones. The waveform reducers go the other way, lent to the session by the caller, and are
 * accepted a single time.
 */
#include <optional>

#include <gtest/gtest.h>

#include "LoadedDeckHome.h"
#include "core/audio/plot/IWaveformDataReducer.h"
#include "core/audio/plot/PlotStream.h"
#include "core/session_manager/decks/DeckQueries.h"

namespace {

using namespace session_test;
using zo::kesk::CuePoint;
using zo::kesk::SessionMgr;
using zo::vekit::SimplePtrArray;

TEST(DeckDisplayQueriesTest, HotCuesReplaceWhatTheCallerHeldAndCarryTheFloatingCue)
{
    LoadedDeckHome h(0x7171);
    SessionMgr& session = *h.session;
    h.player->SetHotCue(session.masterClock(), 1, 0, 20000000, 0, false);

    SimplePtrArray<CuePoint*> cues;
    cues.add(new CuePoint()); // the screen's copy of an earlier frame
    // Starts out filled, so that an empty result proves the query reset it and did not merely
    // leave it alone.
    std::optional<CuePoint> floating = CuePoint();
    session.deckQueries().getDeckHotCues(h.deckId, cues, floating);
    ASSERT_EQ(cues.size(), 1u);
    EXPECT_EQ(cues[0]->m_position, 20000000);
    EXPECT_FALSE(floating.has_value()) << "no floating cue was set";

    h.player->SetFloatingCue(session.masterClock(), 0);
    // The array still holds the cue from the first call. A size of 1 afterwards shows that the
    // list is replaced and not appended to.
    session.deckQueries().getDeckHotCues(h.deckId, cues, floating);
    ASSERT_EQ(cues.size(), 1u);
    ASSERT_TRUE(floating.has_value());
    EXPECT_EQ(floating->m_position, h.player->GetFloatingCue().m_position);

    // The copies are the caller's: a change to them leaves the deck's cue.
    cues[0]->m_position = 5;
    SimplePtrArray<CuePoint*> again;
    session.deckQueries().getDeckHotCues(h.deckId, again, floating);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0]->m_position, 20000000);

    // No deck has this id. Both outputs hold values at this point, so their being empty afterwards
    // shows that a failed lookup clears them and leaves no cues of another deck on the screen.
    session.deckQueries().getDeckHotCues(h.deckId + 77, cues, floating);
    EXPECT_EQ(cues.size(), 0u);
    EXPECT_FALSE(floating.has_value());
}

TEST(DeckDisplayQueriesTest, TheActiveRangeIsTheSlicersLoopWhileItSlices)
{
    LoadedDeckHome h(0x7171);
    SessionMgr& session = *h.session;
    int64_t start = -1, end = -1;
    bool momentary = true;
    EXPECT_FALSE(session.deckQueries().getDeckActiveRange(h.deckId, start, end, momentary)) << "not slicing";
    EXPECT_FALSE(session.deckQueries().getDeckActiveRange(h.deckId + 77, start, end, momentary));

    const zo::kesk::BeatClock& master = session.masterClock();
    // The slice is set to begin 1024 ticks after the master's tick at sample 0, yet the player
    // must count as slicing as soon as the call returns.
    const int64_t tick = master.SampleToTick(0) + 1024;
    h.player->PlaySlice(master, tick, h.player->TicksToTime(16384), 0, 16384, 4, 0);
    ASSERT_TRUE(h.player->IsSlicing());
    // The expected range is read from the player instead of being written out here, so the test
    // pins down that the query passes it on unchanged, whatever the slicer computes.
    int64_t wantStart = 0, wantEnd = 0;
    bool wantMomentary = true;
    ASSERT_TRUE(h.player->GetSliceRange(wantStart, wantEnd, wantMomentary));
    EXPECT_TRUE(session.deckQueries().getDeckActiveRange(h.deckId, start, end, momentary));
    EXPECT_EQ(start, wantStart);
    EXPECT_EQ(end, wantEnd);
    EXPECT_LT(start, end);
    EXPECT_EQ(momentary, wantMomentary);
}

// Reduces nothing and reports zero bytes with a failure. The test needs only two distinct objects
// to lend, not their output.
class NullReducer : public zo::kesk::IWaveformDataReducer {
public:
    bool ReducePlotData(const void*, int32_t, void*, int32_t& outBytes) override
    {
        outBytes = 0;
        return false;
    }
    bool ReduceStripeData(const void*, int32_t, int32_t, void*, int32_t& outBytes) override
    {
        outBytes = 0;
        return false;
    }
    void Reset() override { }
};

TEST(DeckDisplayQueriesTest, TheRecordingHasBothPlotStreamsAndTheReducersAreTakenOnce)
{
    DeckHome h({}, static_cast<const SessionMgr*>(nullptr), true);
    SessionMgr& session = *h.session;
    NullReducer first, second;
    EXPECT_TRUE(session.deckQueries().setWaveformReducers(&first, &first, &first));
    // A second set is refused even though it consists of different objects, so whoever lends the
    // reducers has to pass all three in the first call.
    EXPECT_FALSE(session.deckQueries().setWaveformReducers(&second, &second, &second)) << "the screens lend them once";

    zo::kesk::PlotStream* stream = nullptr;
    // While nothing is being recorded, an id that names no recording must give false from both
    // queries and leave the pointer null.
    EXPECT_FALSE(session.deckQueries().getRecordingStripeStream(AssetResID(4242, 1), stream));
    EXPECT_FALSE(session.deckQueries().getRecordingPlotStream(AssetResID(4242, 1), stream));
    EXPECT_EQ(stream, nullptr);

    session.reportAvailableDiskSpace(1000);
    session.recording().toggleRecording(); // the mix recording's id is the null id
    zo::kesk::PlotStream* stripe = nullptr;
    zo::kesk::PlotStream* plot = nullptr;
    ASSERT_TRUE(session.deckQueries().getRecordingStripeStream(AssetResID(), stripe));
    ASSERT_TRUE(session.deckQueries().getRecordingPlotStream(AssetResID(), plot));
    ASSERT_NE(stripe, nullptr);
    ASSERT_NE(plot, nullptr);
    EXPECT_NE(stripe, plot) << "the overview and the detailed stream are two streams";
    // A successful query leaves the caller holding the stream, so each of the two is released
    // once, before the recording is switched off.
    stripe->release();
    plot->release();
    // The same toggle that began the recording ends it; the update then lets the session process
    // the stop before it is torn down.
    session.recording().toggleRecording();
    h.update();
}

} // namespace
