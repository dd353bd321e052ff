#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "StillDeckScreenTest.h"
#include "app/ui/deck/UITrackDeck.h"
#include "app/ui/waveform/UICuePoint.h"
#include "app/ui/waveform/UIPlotThumbnail.h"
#include "app/ui/waveform/UIScrollingPlot.h"
#include "app/ui/waveform/WaveformRenderer.h"
#include "vekit/base/ThreadCpuClock.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/GLTextTexture.h"
#include "vekit/ui/UIImage.h"

namespace {

// No frame that builds and draws the decks takes more than this part of
// their own CPU time in all: one frame doing all of it takes 0.95 or more,
// paced frames 0.35-0.7 (a sanitizer, another renderer or a loaded machine
// scale every frame alike, a tenth of a second would not hold under them).
constexpr double kWorstFrameShare = 0.8;

// A deck screen that is given two loaded decks at once, as a start that
// restores its session does: each deck's scrolling waveform builds its
// tiles and its overview draws its texture when first given their streams.
class DeckPlotPacingTest : public StillDeckScreenTest {
protected:
    // The waveform drawings each plot of the deck views has made so far:
    // per deck its tiles' renders, then its overview's lanes.
    std::vector<int> drawings() const
    {
        std::vector<int> counts;
        for (zo::kesk::UIBaseDeck* deck : frame->deckViews()) {
            zo::kesk::UITrackDeck* track = deck->asTrackDeck();
            counts.push_back(track != nullptr && track->mainPlot() != nullptr ? track->mainPlot()->tileRenders() : 0);
            counts.push_back(track != nullptr && track->thumbnail() != nullptr ? track->thumbnail()->laneDraws() : 0);
        }
        return counts;
    }

    // The first deck's track becomes another one with the same waveforms.
    void giveTheFirstDeckAnotherTrack()
    {
        const AssetResID other(33, 1);
        session.stripes[other] = session.stripes[session.decks[0].asset];
        session.plots[other] = session.plots[session.decks[0].asset];
        session.clips[session.decks[0].deckId].asset = other;
        session.decks[0].asset = other;
    }

    void expectOnePlotDrawnAFrame(bool tablet);
    void expectAViewGivenAnotherTrackHidesItsWaveformsAtOnce();
    void expectTheFloatingCueShownIsTheTracksOwn(bool tablet);
};

} // namespace

// The frame that builds the two decks' views draws no waveform; each later
// frame draws at most one plot's (one deck's tiles or one lane of an
// overview), so no frame pays for more than one, and all are drawn, and the
// overviews shown, within a few frames.
void DeckPlotPacingTest::expectOnePlotDrawnAFrame(bool tablet)
{
    showDeckScreen(tablet);
    if (HasFatalFailure()) {
        return;
    }
    frame->rebuildDecks();
    for (int i = 0; i < 10; ++i) {
        tick();
    }
    session.loadTwoTracks();

    double cpu = zo::vekit::ThreadCpuClock::now();
    frame->rebuildDecks();
    // A start posts a restore of every view's textures with the decks'.
    frame->handleSharedEngineMessage(zo::vekit::UIMessage(kUIMsgRestoreTextures));
    const uint64_t textsBefore = zo::vekit::GLTextTexture::s_renderCount;
    tick();
    double worst = zo::vekit::ThreadCpuClock::now() - cpu;
    double total = worst;
    std::string perFrame = std::to_string(worst);
    std::vector<int> before = drawings();
    ASSERT_EQ(before.size(), 4u);
    EXPECT_EQ(before, std::vector<int>(4, 0)) << "the views' frame draws no waveform";

    for (int i = 0; i < 24; ++i) {
        cpu = zo::vekit::ThreadCpuClock::now();
        tick();
        const double used = zo::vekit::ThreadCpuClock::now() - cpu;
        worst = std::max(worst, used);
        total += used;
        perFrame += " " + std::to_string(used);
        const std::vector<int> after = drawings();
        int plotsDrawn = 0;
        for (std::size_t plot = 0; plot < after.size(); ++plot) {
            plotsDrawn += after[plot] != before[plot] ? 1 : 0;
            if (plot % 2 == 1) {
                EXPECT_LE(after[plot] - before[plot], 1) << "frame " << i + 1 << ": lanes of overview " << plot / 2;
            }
        }
        EXPECT_LE(plotsDrawn, 1) << "frame " << i + 1;
        if (i == 0) {
            EXPECT_EQ(plotsDrawn, 0) << "the textures' frame draws no waveform";
            EXPECT_GT(zo::vekit::GLTextTexture::s_renderCount, textsBefore) << "the textures restored";
        }
        before = after;
    }
    for (std::size_t plot = 0; plot < before.size(); ++plot) {
        EXPECT_GT(before[plot], 0) << "plot " << plot << " was never drawn";
    }
    for (zo::kesk::UIBaseDeck* deck : frame->deckViews()) {
        const zo::kesk::UIPlotThumbnail* overview = deck->asTrackDeck()->thumbnail();
        EXPECT_EQ(overview->laneDraws(), zo::kesk::WaveformRenderer::kStripeLanes) << "each lane drawn once";
        EXPECT_FALSE(overview->textureImage()->isHidden()) << "the overview shows once whole";
    }
    EXPECT_LT(worst, kWorstFrameShare * total) << "the frames' own CPU (s): " << perFrame;
}

// A deck view that gets another track hides the last track's waveforms at
// once rather than showing them under the new title until its turn comes.
void DeckPlotPacingTest::expectAViewGivenAnotherTrackHidesItsWaveformsAtOnce()
{
    zo::kesk::UIBaseDeck* view = frame->findDeck(session.decks[0].deckId);
    zo::kesk::UITrackDeck* deck = view != nullptr ? view->asTrackDeck() : nullptr;
    ASSERT_NE(deck, nullptr);
    ASSERT_FALSE(deck->mainPlot()->isHidden());
    ASSERT_FALSE(deck->thumbnail()->isHidden());

    giveTheFirstDeckAnotherTrack();
    frame->rebuildDecks();
    EXPECT_TRUE(deck->mainPlot()->isHidden());
    EXPECT_TRUE(deck->thumbnail()->isHidden());
    const int lanes = deck->thumbnail()->laneDraws() + zo::kesk::WaveformRenderer::kStripeLanes;
    for (int i = 0; i < 16 && deck->thumbnail()->laneDraws() < lanes; ++i) {
        tick();
    }
    EXPECT_FALSE(deck->mainPlot()->isHidden());
    EXPECT_FALSE(deck->thumbnail()->isHidden());
    EXPECT_FALSE(deck->thumbnail()->textureImage()->isHidden()) << "the new track's overview, drawn";
}

// A deck's waveform shows its track's floating cue once the waveform is
// given, whatever frame that comes in; a view given another track shows
// the new track's cue, never the last one's.
void DeckPlotPacingTest::expectTheFloatingCueShownIsTheTracksOwn(bool tablet)
{
    showDeckScreen(tablet);
    if (HasFatalFailure()) {
        return;
    }
    session.loadTwoTracks();
    const int deckId = session.decks[0].deckId;
    const auto cueAt = [this, deckId](int64_t after) {
        zo::kesk::CuePoint cue;
        cue.m_position = session.playTimes[deckId] + after;
        return cue;
    };
    session.floatingCues[deckId] = cueAt(10000000);
    frame->rebuildDecks();
    zo::kesk::UITrackDeck* deck = frame->findDeck(deckId)->asTrackDeck();
    ASSERT_NE(deck, nullptr);
    const zo::kesk::UIScrollingPlot* plot = deck->mainPlot();
    const zo::vekit::UIItem* marker = plot->floatingMarker();
    for (int i = 0; i < 24; ++i) {
        tick();
    }
    ASSERT_FALSE(plot->isHidden());
    EXPECT_FALSE(marker->isHidden()) << "the first track's floating cue";
    const float firstX = marker->getOrigin().x;

    giveTheFirstDeckAnotherTrack();
    session.floatingCues[deckId] = cueAt(20000000);
    frame->rebuildDecks();
    for (int i = 0; i < 24; ++i) {
        SCOPED_TRACE(i);
        if (!plot->isHidden() && !marker->isHidden()) {
            EXPECT_NE(marker->getOrigin().x, firstX) << "the last track's floating cue is shown";
        }
        tick();
    }
    ASSERT_FALSE(plot->isHidden());
    EXPECT_FALSE(marker->isHidden()) << "the new track's floating cue";
    EXPECT_NE(marker->getOrigin().x, firstX);
}

TEST_F(DeckPlotPacingTest, ThePhoneGivenTwoLoadedDecksDrawsOnePlotAFrame)
{
    expectOnePlotDrawnAFrame(false);
    if (!HasFatalFailure()) {
        expectAViewGivenAnotherTrackHidesItsWaveformsAtOnce();
    }
}

TEST_F(DeckPlotPacingTest, TheTabletGivenTwoLoadedDecksDrawsOnePlotAFrame)
{
    expectOnePlotDrawnAFrame(true);
    if (!HasFatalFailure()) {
        expectAViewGivenAnotherTrackHidesItsWaveformsAtOnce();
    }
}

TEST_F(DeckPlotPacingTest, ThePhoneShowsTheFloatingCueOfTheTrackItHas)
{
    expectTheFloatingCueShownIsTheTracksOwn(false);
}

TEST_F(DeckPlotPacingTest, TheTabletShowsTheFloatingCueOfTheTrackItHas)
{
    expectTheFloatingCueShownIsTheTracksOwn(true);
}
