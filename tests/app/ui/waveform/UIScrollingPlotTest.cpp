/*
 * Drives the scrolling waveform plot through its public calls and checks what it reports back:
 * tiles, zoom, cue markers, grid lines, segments, highlight and loop region. The fixture builds a
 * plot over a fake stream and keeps a pointer to that stream, so a test can change its sample
 * count or make its data fail while the plot is using it. Tests then set zoom and position, call
 * refresh, updateFromStream or draw, and read the results. Redraw requests, log entries and
 * captured output are taken as read-and-clear values, so they are emptied before the step being
 * measured. The last test needs no plot and checks type registration alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <utility>
#include <vector>

#include "WaveformViewTest.h"
#include "app/ui/waveform/UIChopGridGridOverlay.h"
#include "app/ui/waveform/UICuePoint.h"
#include "app/ui/waveform/UIPlotSegment.h"
#include "app/ui/waveform/UIScrollingPlot.h"
#include "app/ui/waveform/UIScrollingPlotTile.h"
#include "app/ui/waveform/WaveformViewTypes.h"
#include "tests/support/LogCapture.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/ui/TestClock.h"
#include "vekit/ui/UIDisplayDemand.h"
#include "vekit/ui/UIItemFactory.h"
#include "vekit/ui/UIItemRegisterException.h"

using zo::kesk::CuePoint;

using waveform_test::FakePlotStream;
using zo::kesk::UIScrollingPlot;
using zo::kesk::UIScrollingPlotTile;
using zo::vekit::Size;
using zo::vekit::UIPoint;

namespace {

// Times in these tests count ten million ticks to the second, so one tick is 100 ns. The 64-bit
// type matters: a 32-bit count would overflow after about 214 seconds.
constexpr int64_t kSecond = 10000000;

// Shared setup for the plot tests: a 512 by 256 screen, a plot factory and a helper that lists the
// visible tiles. A test makes its plot itself, so it can choose the width, length and sample rate.
class UIScrollingPlotTest : public waveform_test::WaveformViewTest {
protected:
    void SetUp() override
    {
        WaveformViewTest::SetUp();
        // A skip raised in the base SetUp only returns from that function, so control still
        // arrives here. Without this check the screen would be made for a test that is not going
        // to run.
        if (IsSkipped()) {
            return;
        }
        makeScreen(512, 256);
    }
    // A plot at (0, 0) of width x 100 points over a stream of the given
    // length, whose plot data is a constant envelope.
    std::unique_ptr<UIScrollingPlot> makePlot(float width, int64_t samples = 44100 * 60, int64_t rate = 44100)
    {
        auto plot = std::make_unique<UIScrollingPlot>();
        plot->setOriginAndSize(UIPoint(0, 0), Size<float>(width, 100));
        auto* stream = new FakePlotStream(samples, rate);
        // One plot entry stands for 2048 samples, and the extra one covers the remainder: 2646000
        // samples, a minute at 44100 Hz, give 1291 + 1 = 1292 entries.
        stream->source.setConstantPlot(static_cast<int>(samples / 2048 + 1), 8000, 3000, 2000);
        plot->setPlotStream(stream);
        m_stream = stream;
        // Drops the reference held since construction, leaving the plot to keep the stream alive.
        // m_stream is therefore a borrowed pointer that is valid only as long as the plot returned
        // here.
        stream->release();
        return plot;
    }
    // Visible tiles in ascending index order, so front() is the leftmost and back() the rightmost.
    // The pointers belong to the plot, and the list is a snapshot: call this again after anything
    // that may move, hide or replace tiles.
    std::vector<const UIScrollingPlotTile*> shownTiles(const UIScrollingPlot& plot)
    {
        std::vector<const UIScrollingPlotTile*> shown;
        for (const UIScrollingPlotTile* tile : plot.tiles()) {
            if (!tile->isHidden()) {
                shown.push_back(tile);
            }
        }
        std::sort(shown.begin(), shown.end(), [](auto* a, auto* b) { return a->index < b->index; });
        return shown;
    }

    FakePlotStream* m_stream = nullptr; // held by the plot
};

TEST_F(UIScrollingPlotTest, StartZoomByDeviceAndNothingWithoutAStream)
{
    struct Row {
        bool tablet;
        int sizeClass;
        float zoom;
    };
    for (const Row row : { Row { true, 1, 0.86f }, Row { true, 2, 0.86f }, Row { false, 0, 0.414f },
             Row { false, 1, 0.517f }, Row { false, 3, 0.517f } }) {
        // The device has to be chosen before the plot is constructed, because the start zoom is
        // read straight after construction. Both tablet rows expect the same zoom, while on a
        // phone size class 0 starts smaller than 1 and 3.
        useDevice(row.tablet, row.sizeClass);
        UIScrollingPlot plot;
        EXPECT_FLOAT_EQ(plot.getZoom(), row.zoom);
        plot.setZoom(true, 2.0f);
        EXPECT_FLOAT_EQ(plot.getZoom(), row.zoom) << "no stream: not even stored";
        plot.setOriginAndSize(UIPoint(0, 0), Size<float>(500, 100));
        plot.buildTiles();
        EXPECT_EQ(plot.tileRenders(), 0);
    }
}

// With false as first argument, setZoom may keep the rendered tiles and only stretch them; with
// true it renders for the requested zoom. Stretching shows as a zoomScale other than 1 with an
// unchanged pixelDuration.
TEST_F(UIScrollingPlotTest, SmallZoomStepsStretchAndLargeOnesRebuild)
{
    auto plot = makePlot(500);
    plot->setZoom(true, 1.0f);
    const int64_t d = plot->pixelDuration();
    plot->setZoom(false, 1.2f);
    EXPECT_FLOAT_EQ(plot->getZoom(), 1.2f);
    EXPECT_FLOAT_EQ(plot->zoomScale(), 1.2f);
    EXPECT_EQ(plot->pixelDuration(), d);
    ASSERT_FALSE(shownTiles(*plot).empty());
    EXPECT_FLOAT_EQ(shownTiles(*plot)[0]->getWidth(), 256 * 1.2f);

    // From tiles built at zoom 1, a step to 1.2 is still stretched but 1.3 is too far. The rebuild
    // resets the scale to 1 and each point then spans less time.
    plot->setZoom(false, 1.3f);
    EXPECT_FLOAT_EQ(plot->zoomScale(), 1.0f);
    EXPECT_FLOAT_EQ(plot->getZoom(), 1.3f);
    EXPECT_LT(plot->pixelDuration(), d);

    // Samples per tile in floating point: about 76204 at zoom 0.86.
    plot->setZoom(true, 0.86f);
    // The time per point is cut to whole ticks before it is used: 1e7 / (172.265625 * 0.86) gives
    // 67499, and 67499 * 256 * 44100 / 1e7 is about 76203.7 samples. The tolerance of 2 absorbs
    // that truncation.
    EXPECT_NEAR(plot->samplesPerTile(), 76204, 2);

    struct Limits {
        float min, max, request, result;
    };
    // Limits of -1 select the built-in range, which runs from 0.09215 to 16. Requests outside the
    // active range are clamped to its nearer end, not rejected.
    for (const Limits row : { Limits { -1, -1, 100, 16 }, Limits { -1, -1, 0.001f, 0.09215f }, Limits { 0.5f, 2, 3, 2 },
             Limits { 0.5f, 2, 0.1f, 0.5f } }) {
        plot->setZoomLimits(row.min, row.max);
        plot->setZoom(true, row.request);
        EXPECT_FLOAT_EQ(plot->getZoom(), row.result);
    }
}

TEST_F(UIScrollingPlotTest, BeforeTheTrackStartTilesAreEmptyButPlaced)
{
    auto plot = makePlot(500);
    plot->setZoom(true, 1.0f);
    plot->setPosition(0);
    plot->refresh();
    const auto shown = shownTiles(*plot);
    ASSERT_FALSE(shown.empty());
    // Position 0 sits at the middle of the plot, x = 250, so tile 0 starts there. Tile -1 covers
    // the 256 points before it, from x = -6, and has to be shown although it lies before the first
    // sample.
    EXPECT_EQ(shown.front()->index, -1);
    EXPECT_LE(shown.front()->getOrigin().x, 0.0f);
    EXPECT_FALSE(shown.front()->isHidden());
}

TEST_F(UIScrollingPlotTest, GrowingStreamRerendersOnlyTheGrownTiles)
{
    // 25000 Hz and D = 15625 ticks per point: exactly 10000 samples a tile.
    auto plot = makePlot(1300, 200000, 25000);
    // The extra 0.4 tick keeps float rounding from dropping the truncated duration to 15624. With
    // 15625 ticks a point, a tile lasts 256 * 15625 = 4000000 ticks, or 0.4 s, which is 10000
    // samples at 25000 Hz.
    plot->setZoom(true, static_cast<float>(1e7 / (172.265625 * 15625.4)));
    ASSERT_EQ(plot->pixelDuration(), 15625);
    ASSERT_DOUBLE_EQ(plot->samplesPerTile(), 10000);
    // The plot data covers 200000 samples, but the stream now reports half of them. Tiles 10 and
    // up start at or beyond sample 100000, so everything placed in view below is still waiting to
    // grow.
    m_stream->m_sampleCount = 100000;
    plot->updateFromStream();
    // Tiles 10 to 15 in view: 100500 .. 151200 samples.
    plot->setPosition(static_cast<int64_t>((100500 + 650 * 10000 / 256.0) / 25000 * 1e7));
    plot->refresh();
    auto shown = shownTiles(*plot);
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown.front()->index, 10);
    EXPECT_EQ(shown.back()->index, 15);

    // Renders are compared as a difference because the counter has been running since the plot was
    // made. A rise of six equals the number of tiles in view, so tiles outside it add nothing.
    const int before = plot->tileRenders();
    m_stream->m_sampleCount = 150000;
    plot->updateFromStream();
    EXPECT_EQ(plot->tileRenders() - before, 6);
    shown = shownTiles(*plot);
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown.front()->index, 10);
}

// Frames are drawn only on demand, and new pixels in a tile already in place
// move no item: the plot asks for the frame that shows data that came late,
// and a tile whose data is not there yet asks for nothing while it waits.
TEST_F(UIScrollingPlotTest, TileDataThatArrivesAsksForTheFrameThatShowsIt)
{
    auto plot = makePlot(1300, 200000, 25000);
    plot->setZoom(true, static_cast<float>(1e7 / (172.265625 * 15625.4)));
    m_stream->m_sampleCount = 100000;
    plot->updateFromStream();
    plot->setPosition(static_cast<int64_t>((100500 + 650 * 10000 / 256.0) / 25000 * 1e7));
    plot->refresh();
    // Settles whatever the refresh left pending and then empties the demand flag. Otherwise a
    // request from the setup would be mistaken for one caused by the growth below.
    plot->retryPendingTiles();
    ASSERT_FALSE(plot->hasPendingTiles());
    zo::vekit::UIDisplayDemand::take();

    m_stream->m_sampleCount = 150000;
    plot->updateFromStream();
    EXPECT_TRUE(zo::vekit::UIDisplayDemand::take()) << "the grown tiles were rendered again in place";
    plot->updateFromStream();
    EXPECT_FALSE(zo::vekit::UIDisplayDemand::take()) << "nothing new";

    // The failure must be switched on before the stream grows, so that the grown tiles ask for
    // data and get none. They stay pending, and a retry costs a render attempt without requesting
    // a frame.
    m_stream->source.failPlot = true;
    m_stream->m_sampleCount = 160000;
    plot->updateFromStream();
    EXPECT_TRUE(plot->hasPendingTiles());
    zo::vekit::UIDisplayDemand::take();
    const int renders = plot->tileRenders();
    plot->retryPendingTiles();
    EXPECT_GT(plot->tileRenders(), renders) << "tried again";
    EXPECT_FALSE(zo::vekit::UIDisplayDemand::take()) << "still no data: nothing to show";
    EXPECT_TRUE(plot->hasPendingTiles());

    m_stream->source.failPlot = false;
    plot->retryPendingTiles();
    EXPECT_TRUE(zo::vekit::UIDisplayDemand::take()) << "the data came";
    EXPECT_FALSE(plot->hasPendingTiles());
    for (const UIScrollingPlotTile* tile : shownTiles(*plot)) {
        EXPECT_GE(tile->index, 10);
    }
    const int settled = plot->tileRenders();
    // With nothing pending a retry must do no work, so calling it repeatedly is free once all data
    // has arrived.
    plot->retryPendingTiles();
    EXPECT_EQ(plot->tileRenders(), settled);
}

TEST_F(UIScrollingPlotTest, WideStretchedViewIsCoveredByContiguousTiles)
{
    auto plot = makePlot(1000);
    plot->setZoom(true, 1.0f);
    plot->setPosition(20 * kSecond);
    // A step from 1 to 0.8 is small enough to stretch, so each tile shrinks to 204.8 points.
    // Covering 1000 points takes at least five of them, more than the four that would do at full
    // width.
    plot->setZoom(false, 0.8f);
    plot->refresh();
    const auto shown = shownTiles(*plot);
    ASSERT_GE(shown.size(), 5u);
    for (size_t i = 1; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i]->index, shown[i - 1]->index + 1);
        EXPECT_NEAR(shown[i]->getOrigin().x, shown[i - 1]->getOrigin().x + 256 * 0.8f, 0.01f);
    }
    EXPECT_LE(shown.front()->getOrigin().x, 0.0f);
    EXPECT_GE(shown.back()->getOrigin().x + shown.back()->getWidth(), 1000.0f);

    const int renders = plot->tileRenders();
    plot->buildTiles();
    EXPECT_EQ(plot->tileRenders(), renders) << "nothing changed, nothing rendered";
}

TEST_F(UIScrollingPlotTest, OnlyHotCuesZeroToSevenGetMarkers)
{
    auto plot = makePlot(500);
    plot->setZoom(true, 1.0f);
    plot->setPosition(5 * kSecond);
    zo::vekit::SimplePtrArray<CuePoint*> cues;
    // The three cues share one position in the middle of the view, so only the index can decide
    // which of them gets a marker. The index also becomes the marker's id.
    for (const int index : { 8, -1, 3 }) {
        auto* cue = new CuePoint();
        cue->m_hotCueIndex = index;
        cue->m_position = 5 * kSecond;
        cues.add(cue);
    }
    plot->setCuePoints(cues, nullptr, false, 0, 0);
    ASSERT_EQ(plot->markers().size(), 1u);
    EXPECT_EQ(plot->markers()[0]->getId(), 3);
    EXPECT_FALSE(plot->markers()[0]->isHidden());
    // Tablet: 24 points wide, its left edge 2 points left of the cue.
    EXPECT_FLOAT_EQ(plot->markers()[0]->getOrigin().x, 250 - 2);
}

TEST_F(UIScrollingPlotTest, GridLinesFollowRateAnchorAndZoom)
{
    auto plot = makePlot(500);
    plot->setZoom(true, 0.1f);
    plot->setBeatGrid(0, 120);
    plot->setZoom(true, 0.1f); // the tempo scaled the zoom; take 0.1 again
    plot->setRateScale(0.5f);
    auto lines = plot->gridLinesForTile(0);
    ASSERT_GE(lines.size(), 10u);
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].time, static_cast<int64_t>(i) * kSecond);
        EXPECT_EQ(lines[i].width, i % 2 == 0 ? 2.0f : 1.0f) << i;
        // At zoom 0.1 bar lines weigh 0.8, beat lines 0.2.
        EXPECT_NEAR(lines[i].a, i % 2 == 0 ? 0.8f * 0.19f : 0.2f * 0.09f, 1e-6) << i;
    }
    // At zoom 0.5 both kinds of line have reached full weight, so the alphas are the plain 0.19
    // and 0.09. At 0.1 they were 0.152 and 0.018.
    plot->setZoom(true, 0.5f);
    lines = plot->gridLinesForTile(0);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NEAR(lines[0].a, 0.19f, 1e-6);
    EXPECT_NEAR(lines[1].a, 0.09f, 1e-6);

    // Anchors 1, 1.5 and 5 beats after the start, one line a beat.
    plot->setRateScale(1);
    struct Row {
        double anchorBeats;
        int64_t firstLine;
    };
    // The grid extends backwards from the anchor in whole beats until the first beat of the track.
    // An anchor at 0.75 s gives a first line at 0.25 s, and one at 2.5 s gives 0.5 s; an anchor on
    // a whole beat after the start ends at one beat, not at zero.
    for (const Row row : { Row { 1, kSecond / 2 }, Row { 1.5, kSecond / 4 }, Row { 5, kSecond / 2 } }) {
        plot->setBeatGrid(static_cast<int64_t>(row.anchorBeats * kSecond / 2), 120);
        lines = plot->gridLinesForTile(0);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].time, row.firstLine) << row.anchorBeats;
    }

    plot->setSlicerOverlayVisible(true);
    EXPECT_TRUE(plot->gridLinesForTile(0).empty());
    plot->setSlicerOverlayVisible(false);
    plot->setBeatGrid(0, 0);
    EXPECT_EQ(plot->beatLength(), 0);
    EXPECT_TRUE(plot->gridLinesForTile(0).empty()) << "no beat grid, no lines";
    // A negative, NaN or infinite tempo is treated like a tempo of 0: the beat length becomes 0,
    // which stands for having no grid.
    for (const float bad : { -120.0f, std::nanf(""), HUGE_VALF }) {
        plot->setBeatGrid(0, bad);
        EXPECT_EQ(plot->beatLength(), 0);
    }
}

TEST_F(UIScrollingPlotTest, SegmentColoursAndDefaultLabel)
{
    auto plot = makePlot(500);
    struct Row {
        int code;
        float r, g, b, dim;
    };
    // Colour channels are listed as 0 to 255 and stored as fractions, so 155 becomes about 0.608.
    // The default label counts from one, which makes code 0 read as 1.
    const Row rows[] = { { 0, 155, 231, 239, 0.14f }, { 1, 255, 131, 56, 0.16f }, { 2, 20, 195, 13, 0.1f } };
    for (const Row& row : rows) {
        plot->setSegment(row.code, kSecond, 2 * kSecond, row.code, true, "");
        const zo::kesk::UIPlotSegment* segment = plot->segment(row.code);
        EXPECT_FLOAT_EQ(segment->r, row.r / 255);
        EXPECT_FLOAT_EQ(segment->g, row.g / 255);
        EXPECT_FLOAT_EQ(segment->b, row.b / 255);
        EXPECT_FLOAT_EQ(segment->dimFactor, row.dim);
        EXPECT_EQ(segment->label(), zo::vekit::String::format("%d", row.code + 1));
    }
    plot->setSegment(3, kSecond, 2 * kSecond, 0, true, "Drop");
    EXPECT_EQ(plot->segment(3)->label(), "Drop");
    plot->setSegment(9, 0, 1, 0, true, ""); // ignored
}

// The intensity is worked out while drawing, so each clock step is followed by a draw before the
// value is read. The fade is linear: 0.25 s of the half second leaves 0.5, and at 0.55 s the value
// stops at 0 instead of turning negative.
TEST_F(UIScrollingPlotTest, HighlightFadesOverHalfASecond)
{
    testing_support::TestClock clock;
    auto plot = makePlot(500);
    plot->setZoom(true, 1.0f);
    plot->setPosition(10 * kSecond);
    const zo::vekit::UIRect all(0, 0, 512, 256);
    plot->setHighlight(9 * kSecond, 11 * kSecond, 1);
    plot->draw(all);
    EXPECT_FLOAT_EQ(plot->highlightIntensity(), 1.0f);
    clock.advance(0.25);
    plot->draw(all);
    EXPECT_NEAR(plot->highlightIntensity(), 0.5f, 1e-4);
    clock.advance(0.3);
    plot->draw(all);
    EXPECT_FLOAT_EQ(plot->highlightIntensity(), 0.0f);

    // Only mode 1 lights the highlight; the modes on either side of it leave the intensity at 0
    // even with the range in view.
    for (const int mode : { 0, 2 }) {
        plot->setHighlight(9 * kSecond, 11 * kSecond, mode);
        plot->draw(all);
        EXPECT_FLOAT_EQ(plot->highlightIntensity(), 0.0f) << mode;
    }
    // Out of view: the intensity waits.
    plot->setHighlight(100 * kSecond, 101 * kSecond, 1);
    plot->draw(all);
    EXPECT_FLOAT_EQ(plot->highlightIntensity(), 1.0f);
}

TEST_F(UIScrollingPlotTest, PositionLinesAtTheEdgesAreNotDrawn)
{
    auto plot = makePlot(500);
    plot->setZoom(true, 1.0f);
    plot->setPosition(10 * kSecond);
    DeckPlayPosition position;
    // The play time equals the plot position, so the line falls exactly at the playhead fraction.
    // Fractions 0 and 1 put it on the left and right edge, where no line is counted.
    position.m_playTime = 10 * kSecond;
    plot->setPlayState(position);
    const zo::vekit::UIRect all(0, 0, 512, 256);
    for (const float fraction : { 0.0f, 1.0f }) {
        plot->setPlayheadFraction(fraction);
        plot->draw(all);
        EXPECT_EQ(plot->lastTimeLines(), 0) << fraction;
    }
    plot->setPlayheadFraction(0.5f);
    plot->draw(all);
    EXPECT_EQ(plot->lastTimeLines(), 1);
}

// The flags the deck sets for its touch modes are drawn inside the plot's
// area: a change asks for that area alone, setting one again asks nothing.
TEST_F(UIScrollingPlotTest, ATouchModeFlagThatChangesAsksForThePlotsArea)
{
    auto plot = makePlot(500);
    plot->setRedrawnEveryFrame(true);
    const std::pair<const char*, std::function<void(bool)>> flags[] = {
        { "stripe tint", [&plot](bool on) { plot->setStripeTint(on); } },
        { "held loop band", [&plot](bool on) { plot->setHeldLoopBand(on); } },
        { "held loop band offset", [&plot](bool on) { plot->setHeldLoopBandOffset(on ? 30.0f : 0.0f); } },
        { "grid edit line", [&plot](bool on) { plot->setGridEditLine(on); } },
    };
    for (const auto& [name, set] : flags) {
        SCOPED_TRACE(name);
        // Both kinds of request are emptied for each flag, so those left by making the plot or by
        // the previous flag do not count. Each round ends with the flag off, which gives the next
        // one a clean start.
        zo::vekit::UIDisplayDemand::takeWholeScreen();
        zo::vekit::UIDisplayDemand::takeAskedAreas();
        set(true);
        EXPECT_EQ(zo::vekit::UIDisplayDemand::takeAskedAreas(), std::vector<const void*> { plot.get() });
        EXPECT_FALSE(zo::vekit::UIDisplayDemand::takeWholeScreen());
        set(true);
        EXPECT_TRUE(zo::vekit::UIDisplayDemand::takeAskedAreas().empty());
        set(false);
        EXPECT_EQ(zo::vekit::UIDisplayDemand::takeAskedAreas(), std::vector<const void*> { plot.get() });
    }
}

TEST_F(UIScrollingPlotTest, HeldLoopBandAndFirstSegmentLowerTheLoopRegion)
{
    auto plot = makePlot(500);
    plot->setZoom(true, 1.0f);
    plot->setPosition(10 * kSecond);
    const zo::kesk::UIScrollingPlot::GridLine unused {};
    (void)unused;
    const zo::vekit::SimplePtrArray<CuePoint*> none;
    plot->setCuePoints(none, nullptr, true, 9 * kSecond, 11 * kSecond);
    const zo::vekit::UIRect all(0, 0, 512, 256);
    plot->setHeldLoopBand(true);
    plot->draw(all);
    // The band takes 60 of the plot's 100 points, leaving 40 for the loop region. An offset of 80
    // exceeds the band's height, and the region gets its full 100 points back.
    EXPECT_FLOAT_EQ(plot->lastLoopRegion().size.height, 100 - 60);
    plot->setHeldLoopBandOffset(80);
    plot->draw(all);
    EXPECT_FLOAT_EQ(plot->lastLoopRegion().size.height, 100);

    // The band is switched off first so that the region's new top edge can only come from the
    // segment. Segment 0 must be visible for this, hence the check before drawing; it moves the
    // top down to 23.
    plot->setHeldLoopBand(false);
    plot->setSegmentsEnabled(true);
    plot->setSegmentsShown(true);
    plot->setSegment(0, 9 * kSecond, 11 * kSecond, 0, true, "");
    plot->refresh();
    ASSERT_FALSE(plot->segment(0)->isHidden());
    plot->draw(all);
    EXPECT_FLOAT_EQ(plot->lastLoopRegion().origin.y, 23);
}

TEST_F(UIScrollingPlotTest, UnreadableTransientFilesLeaveTheListEmpty)
{
    auto plot = makePlot(500);
    testing_support::LogCapture log;
    plot->loadTransients(zo::vekit::String((m_home / "missing.tnst")));
    EXPECT_TRUE(plot->transients().empty());
    for (const std::string& contents : { std::string("22 serialization::archive 15 0 0 9999999999"),
             std::string("not an archive at all"), std::string("22 serialization::archive 99 0 0 1") }) {
        const std::string path = (m_home / "bad.tnst");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // it is loaded. Opening it also truncates the contents of the previous round.
        std::ofstream(path) << contents;
        // Clears earlier entries, so the count below belongs to this load alone: one log entry for
        // each malformed file, with no exception reaching the caller.
        log.take();
        EXPECT_NO_THROW(plot->loadTransients(zo::vekit::String(path)));
        EXPECT_TRUE(plot->transients().empty()) << contents;
        EXPECT_EQ(log.take().size(), 1u) << contents;
    }
}

TEST(WaveformViewTypes, RegisteredOnceEach)
{
    ASSERT_TRUE(zo::kesk::waveformViewTypesRegistered());
    for (const char* name : { "uiplotthumbnail", "uiscrollingplot" }) {
        EXPECT_TRUE(zo::vekit::UIItemFactory::isRegistered(name));
        std::string thrown;
        // The refused registration also prints to stderr, so the capture has to start before the
        // attempt. The text is compared whole, which means even a trailing newline would fail the
        // test.
        testing_support::OutputCapture debugPrints(stderr);
        try {
            zo::vekit::UIItemFactory::registerType(name, []() -> zo::vekit::UIItem* { return nullptr; });
        } catch (const zo::vekit::UIItemRegisterException& error) {
            thrown = error.what();
        }
        const std::string out = debugPrints.stop();
        // If nothing was thrown the string is still empty and the search finds nothing, so a
        // second registration that is silently accepted fails here too.
        EXPECT_NE(thrown.find("type already registered"), std::string::npos) << name;
        EXPECT_EQ(out, std::string("Exception : ") + name);
    }
}

} // namespace
