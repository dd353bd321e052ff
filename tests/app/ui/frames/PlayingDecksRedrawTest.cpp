#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <map>
#include <vector>

#include "StillDeckScreenTest.h"
#include "app/ui/deck/UIFreezeButton.h"
#include "app/ui/deck/UITrackDeck.h"
#include "app/ui/waveform/UIPlotThumbnail.h"
#include "app/ui/waveform/UIScrollingPlot.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"
#include "vekit/ui/GLCallCounter.h"
#include "vekit/ui/GLTexture.h"
#include "vekit/ui/ScreenRedraw.h"
#include "vekit/ui/UIDisplayDemand.h"

namespace {

constexpr int64_t kTicksPerFrame = 10000000 / 60; // 100-ns units
// 4096 master ticks a beat: a beat every 30 frames (120 beats a minute).
constexpr int64_t kMasterTicksPerFrame = 4096 / 30;

// A deck screen with two tracks and their waveforms, drawn as the view
// draws it: over the last frame, through the screen redraw.
class PlayingDecksRedrawTest : public StillDeckScreenTest {
protected:
    // Both decks loaded and playing, on the phone's screen or the tablet's.
    void showDecks(bool tablet)
    {
        showDeckScreen(tablet);
        if (HasFatalFailure()) {
            return;
        }
        session.loadTwoTracks();
        frame->rebuildDecks();
        for (const int deck : { 1, 2 }) {
            zo::vekit::UIMessage playing(kUIMsgDeckPlaying);
            playing.setInt(UIKey::kDeckId.wire, deck);
            frame->handleEngineMessage(playing);
        }
    }

    // Both decks' freeze held: their strobes flash on each beat.
    void freezeBothDecks()
    {
        int frozen = 0;
        std::function<void(zo::vekit::UIItem*)> freeze = [&](zo::vekit::UIItem* item) {
            if (auto* button = dynamic_cast<zo::kesk::UIFreezeButton*>(item)) {
                button->setFreezeActive(true);
                ++frozen;
            }
            for (zo::vekit::UIItem* child : item->getChildren()) {
                freeze(child);
            }
        };
        freeze(frame);
        ASSERT_EQ(frozen, 2);
    }

    // Pixels in which the screen differs from what drawing it whole would
    // show (the alpha channel is not shown).
    int differingPixels() { return GLTest::differingPixels(readScreen(), drawnWhole(), 3); }

    // The items of a kind shown on the screen.
    template <typename Item> std::vector<Item*> shown()
    {
        std::vector<Item*> items;
        std::function<void(zo::vekit::UIItem*)> find = [&](zo::vekit::UIItem* item) {
            if (item->isHidden()) {
                return;
            }
            if (auto* found = dynamic_cast<Item*>(item)) {
                items.push_back(found);
            }
            for (zo::vekit::UIItem* child : item->getChildren()) {
                find(child);
            }
        };
        find(frame);
        return items;
    }

    // The scrolling waveforms shown on the screen.
    std::vector<zo::kesk::UIScrollingPlot*> shownPlots() { return shown<zo::kesk::UIScrollingPlot>(); }

    // Plays frames: each waveform's area is redrawn in every one, each
    // overview's only in the few in which its play head or view frame
    // moved a pixel, and the screen then shows what drawing it whole would
    // (so no change inside an overview went without asking).
    void expectOverviewsRedrawnOnlyWhenTheyMove();

    // Both waveforms, playing, are copied from their composed tiles, which
    // are composed again only when a tile enters; the screen shows what
    // drawing the tiles one by one would.
    void expectWaveformsCopiedFromComposedTiles();

    // The smaller deck layouts (mini: 3; the tablet's intermediate: 2) keep
    // the full layout's backdrop: their waveforms are copied too, within a
    // level of their tiles' pixels.
    void expectSmallerDeckLayoutsCopiedWithTheSamePixels(std::initializer_list<int> modes);

    // The screen drawn whole with the waveforms composed equals the screen
    // drawn whole with their tiles one by one, or differs by at most the
    // levels given in a channel.
    void expectComposedEqualsTiles(const std::vector<zo::kesk::UIScrollingPlot*>& plots, int levels);

    // Settles the screen, then plays 90 frames (three beats): none is drawn
    // whole, none redraws the still items named, each fills less than a
    // whole frame, and the screen then shows what drawing it whole would.
    void expectPlayingFramesRedrawOnlyWhatMoves(std::initializer_list<const char*> stillNames);

    // Playing frames fill at most layers times the pixels they redraw on
    // average: the screen's background, one opaque colour, is filled once
    // with the clear, not over it. The screen then shows what a whole draw
    // would.
    void expectBackgroundFilledOnceUnderTheRedrawnAreas(double layers);

    // One display frame: the tick, the positions, the drawing. The pixels
    // it filled.
    uint64_t drawFrame()
    {
        tick();
        const uint64_t before = zo::vekit::GLCallCounter::pixels;
        redraw.drawFrame(zo::vekit::UIRect(0, 0, m_width, m_height), zo::vekit::UIColor(0, 0, 0, 1), 1,
            [this](const zo::vekit::UIRect& bounds) { m_root->draw(bounds); });
        return zo::vekit::GLCallCounter::pixels - before;
    }

    // Both decks a frame further.
    void play()
    {
        for (const int deck : { 1, 2 }) {
            session.playTimes[deck] += kTicksPerFrame;
        }
        session.masterTick += kMasterTicksPerFrame;
    }

    // What the screen would show were the tree drawn whole.
    std::vector<uint8_t> drawnWhole()
    {
        return GLTest::drawnWhole(
            [this] { m_root->draw(zo::vekit::UIRect(0, 0, m_width, m_height)); }, zo::vekit::UIColor(0, 0, 0, 1));
    }

    zo::vekit::ScreenRedraw redraw;
};

} // namespace

void PlayingDecksRedrawTest::expectPlayingFramesRedrawOnlyWhatMoves(std::initializer_list<const char*> stillNames)
{
    // The layout settles and the waveforms' tiles render.
    uint64_t wholeFill = 0;
    for (int i = 0; i < 90; ++i) {
        play();
        const uint64_t fill = drawFrame();
        if (redraw.lastFrameWasWhole()) {
            wholeFill = std::max(wholeFill, fill);
        }
    }
    ASSERT_GT(wholeFill, 0u);

    // The button rows above and below the decks are still.
    std::vector<zo::vekit::PixelBox> still;
    for (const char* name : stillNames) {
        zo::vekit::UIItem* item = nullptr;
        ASSERT_TRUE(frame->findChildByName(zo::vekit::String(name), item)) << name;
        const zo::vekit::UIPoint origin = item->getOrigin();
        still.push_back(zo::vekit::PixelBox { static_cast<int>(origin.x), static_cast<int>(origin.y),
            static_cast<int>(item->getWidth()), static_cast<int>(item->getHeight()) });
    }
    for (int i = 0; i < 90; ++i) {
        SCOPED_TRACE(i);
        play();
        const uint64_t fill = drawFrame();
        ASSERT_FALSE(redraw.lastFrameWasWhole()) << "only what follows the play positions moved";
        long long redrawn = 0;
        for (const zo::vekit::PixelBox& box : redraw.lastRedrawn()) {
            redrawn += box.area();
        }
        // The decks' areas may reach a few pixels into the rows' frames.
        for (const zo::vekit::PixelBox& part : still) {
            long long overlap = 0;
            for (const zo::vekit::PixelBox& box : redraw.lastRedrawn()) {
                overlap += box.intersection(part).area();
            }
            EXPECT_LT(overlap, part.area() / 10) << "a still part was redrawn";
        }
        EXPECT_LT(redrawn, m_width * m_height * 9 / 10);
        EXPECT_LT(fill, wholeFill * 9 / 10);
    }
    EXPECT_EQ(differingPixels(), 0);
}

void PlayingDecksRedrawTest::expectBackgroundFilledOnceUnderTheRedrawnAreas(double layers)
{
    for (int i = 0; i < 90; ++i) {
        play();
        drawFrame();
    }
    uint64_t filled = 0;
    long long redrawn = 0;
    for (int i = 0; i < 30; ++i) {
        play();
        filled += drawFrame();
        ASSERT_FALSE(redraw.lastFrameWasWhole());
        for (const zo::vekit::PixelBox& box : redraw.lastRedrawn()) {
            redrawn += box.area();
        }
    }
    ASSERT_GT(redrawn, 0);
    EXPECT_LT(static_cast<double>(filled), layers * static_cast<double>(redrawn));
    EXPECT_EQ(differingPixels(), 0);
}

void PlayingDecksRedrawTest::expectOverviewsRedrawnOnlyWhenTheyMove()
{
    for (int i = 0; i < 90; ++i) {
        play();
        drawFrame();
    }
    const auto boxOf = [](const zo::vekit::UIItem* item) {
        const zo::vekit::UIPoint origin = item->getOrigin();
        return zo::vekit::PixelBox { static_cast<int>(origin.x), static_cast<int>(origin.y),
            static_cast<int>(item->getWidth()), static_cast<int>(item->getHeight()) };
    };
    // Counts the frames in which most of each item's area was redrawn.
    const auto countRedrawn = [&](const std::vector<zo::vekit::UIItem*>& items, std::vector<int>& counts) {
        for (std::size_t k = 0; k < items.size(); ++k) {
            const zo::vekit::PixelBox box = boxOf(items[k]);
            long long covered = 0;
            for (const zo::vekit::PixelBox& redrawn : redraw.lastRedrawn()) {
                covered += redrawn.intersection(box).area();
            }
            counts[k] += covered > box.area() / 2 ? 1 : 0;
        }
    };
    std::vector<zo::vekit::UIItem*> waveforms;
    for (zo::kesk::UIScrollingPlot* plot : shownPlots()) {
        waveforms.push_back(plot);
    }
    std::vector<zo::vekit::UIItem*> overviews;
    for (zo::kesk::UIPlotThumbnail* overview : shown<zo::kesk::UIPlotThumbnail>()) {
        overviews.push_back(overview);
    }
    ASSERT_EQ(waveforms.size(), 2u);
    ASSERT_EQ(overviews.size(), 2u);
    std::vector<int> waveformFrames(2, 0);
    std::vector<int> overviewFrames(2, 0);
    constexpr int kFrames = 180;
    for (int i = 0; i < kFrames; ++i) {
        play();
        drawFrame();
        ASSERT_FALSE(redraw.lastFrameWasWhole()) << "frame " << i;
        countRedrawn(waveforms, waveformFrames);
        countRedrawn(overviews, overviewFrames);
        // Now and then: a change that did not ask shows at once.
        if (i % 7 == 0) {
            ASSERT_EQ(differingPixels(), 0) << "frame " << i;
        }
    }
    for (std::size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(waveformFrames[k], kFrames);
        EXPECT_GE(overviewFrames[k], 1) << "the play head moved";
        EXPECT_LE(overviewFrames[k], kFrames / 4);
    }
}

void PlayingDecksRedrawTest::expectComposedEqualsTiles(const std::vector<zo::kesk::UIScrollingPlot*>& plots, int levels)
{
    drawFrame();
    for (const zo::kesk::UIScrollingPlot* plot : plots) {
        ASSERT_TRUE(plot->lastDrawComposed());
    }
    const std::vector<uint8_t> composed = drawnWhole();
    for (zo::kesk::UIScrollingPlot* plot : plots) {
        plot->setComposing(false);
    }
    const std::vector<uint8_t> tiles = drawnWhole();
    for (zo::kesk::UIScrollingPlot* plot : plots) {
        plot->setComposing(true);
    }
    ASSERT_EQ(composed.size(), tiles.size());
    int differing = 0;
    int largest = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < composed.size(); i += 4) {
        // The alpha channel is not shown.
        int off = 0;
        for (std::size_t c = i; c < i + 3; ++c) {
            off = std::max(off, std::abs(static_cast<int>(composed[c]) - static_cast<int>(tiles[c])));
        }
        if (off > 0 && ++differing == 1) {
            first = i / 4;
        }
        largest = std::max(largest, off);
    }
    EXPECT_LE(largest, levels) << "first differing pixel " << first % m_width << "," << first / m_width;
    // A tile's rows are filtered down to the waveform's height; where a row
    // samples half-way between two texels, drawing it in another place may
    // round the other way: at most a row of each waveform.
    EXPECT_LE(differing, levels == 0 ? 0 : static_cast<int>(plots.size()) * m_width);
}

void PlayingDecksRedrawTest::expectSmallerDeckLayoutsCopiedWithTheSamePixels(std::initializer_list<int> modes)
{
    std::vector<zo::kesk::UITrackDeck*> decks;
    std::function<void(zo::vekit::UIItem*)> find = [&](zo::vekit::UIItem* item) {
        if (auto* deck = dynamic_cast<zo::kesk::UITrackDeck*>(item)) {
            decks.push_back(deck);
        }
        for (zo::vekit::UIItem* child : item->getChildren()) {
            find(child);
        }
    };
    find(frame);
    ASSERT_EQ(decks.size(), 2u);
    for (const int mode : modes) {
        SCOPED_TRACE(mode);
        for (zo::kesk::UITrackDeck* deck : decks) {
            deck->setDisplayMode(mode, nullptr, 0, 0.0f);
        }
        for (int i = 0; i < 60; ++i) {
            play();
            drawFrame();
        }
        expectComposedEqualsTiles(shownPlots(), 1);
    }
}

void PlayingDecksRedrawTest::expectWaveformsCopiedFromComposedTiles()
{
    for (int i = 0; i < 90; ++i) {
        play();
        drawFrame();
    }
    const std::vector<zo::kesk::UIScrollingPlot*> plots = shownPlots();
    ASSERT_EQ(plots.size(), 2u);
    std::vector<int> before;
    for (const zo::kesk::UIScrollingPlot* plot : plots) {
        ASSERT_TRUE(plot->backdrop().has_value());
        before.push_back(plot->compositions());
    }
    constexpr int kFrames = 120;
    uint64_t composedDraws = 0;
    for (int i = 0; i < kFrames; ++i) {
        play();
        const uint64_t draws = zo::vekit::GLCallCounter::draws;
        drawFrame();
        composedDraws += zo::vekit::GLCallCounter::draws - draws;
        for (const zo::kesk::UIScrollingPlot* plot : plots) {
            ASSERT_TRUE(plot->lastDrawComposed()) << "frame " << i;
        }
    }
    for (std::size_t p = 0; p < plots.size(); ++p) {
        // Two seconds of play bring in a few tiles, not one a frame.
        const int composed = plots[p]->compositions() - before[p];
        EXPECT_GE(composed, 1) << "the waveforms scrolled by whole tiles";
        EXPECT_LE(composed, kFrames / 10);
    }
    for (zo::kesk::UIScrollingPlot* plot : plots) {
        plot->setComposing(false);
    }
    // The same frames again with the tiles (the pixels below are compared
    // where the composed frames left off).
    const std::map<int, int64_t> playTimes = session.playTimes;
    const int64_t masterTick = session.masterTick;
    for (const int deck : { 1, 2 }) {
        session.playTimes[deck] -= kFrames * kTicksPerFrame;
    }
    session.masterTick -= kFrames * kMasterTicksPerFrame;
    uint64_t tileDraws = 0;
    for (int i = 0; i < kFrames; ++i) {
        play();
        const uint64_t draws = zo::vekit::GLCallCounter::draws;
        drawFrame();
        tileDraws += zo::vekit::GLCallCounter::draws - draws;
    }
    EXPECT_LT(composedDraws, tileDraws) << "one copy a waveform against a draw a tile";
    EXPECT_EQ(session.playTimes, playTimes);
    EXPECT_EQ(session.masterTick, masterTick);
    for (zo::kesk::UIScrollingPlot* plot : plots) {
        plot->setComposing(true);
    }
    expectComposedEqualsTiles(plots, 0);

    // A loop's band lies beneath the tiles: the tiles are drawn one by one
    // over it again.
    const int64_t at = plots[0]->getPosition();
    plots[0]->setCuePoints({}, nullptr, true, at - 10000000, at + 10000000);
    drawFrame();
    EXPECT_FALSE(plots[0]->lastDrawComposed());
    EXPECT_GT(plots[0]->lastLoopRegion().size.width, 0.0f);
    plots[0]->setCuePoints({}, nullptr, false, 0, 0);
}

TEST_F(PlayingDecksRedrawTest, PlayingPhoneWaveformsAreCopiedFromTheirComposedTilesWithTheSamePixels)
{
    showDecks(false);
    expectWaveformsCopiedFromComposedTiles();
    expectSmallerDeckLayoutsCopiedWithTheSamePixels({ 3 });
}

TEST_F(PlayingDecksRedrawTest, PlayingTabletWaveformsAreCopiedFromTheirComposedTilesWithTheSamePixels)
{
    showDecks(true);
    expectWaveformsCopiedFromComposedTiles();
    expectSmallerDeckLayoutsCopiedWithTheSamePixels({ 2, 3 });
}

TEST_F(PlayingDecksRedrawTest, APlayingPhoneFrameRedrawsTheWaveformsAndTimesAloneAndShowsWhatAWholeFrameWould)
{
    showDecks(false);
    expectPlayingFramesRedrawOnlyWhatMoves({ "btngrouptop", "btngroupbottom" });
}

TEST_F(PlayingDecksRedrawTest, APlayingTabletFrameShowsWhatAWholeFrameWould)
{
    showDecks(true);
    expectPlayingFramesRedrawOnlyWhatMoves({});
}

TEST_F(PlayingDecksRedrawTest, PlayingPhoneOverviewsAreRedrawnOnlyWhenTheyMove)
{
    showDecks(false);
    expectOverviewsRedrawnOnlyWhenTheyMove();
}

TEST_F(PlayingDecksRedrawTest, PlayingTabletOverviewsAreRedrawnOnlyWhenTheyMove)
{
    showDecks(true);
    expectOverviewsRedrawnOnlyWhenTheyMove();
}

// A held freeze flashes its strobe on each beat: those frames redraw the
// strobes' small areas, not the whole screen.
TEST_F(PlayingDecksRedrawTest, BeatsOfFrozenPhoneDecksFlashTheirStrobesWithoutAWholeFrame)
{
    showDecks(false);
    freezeBothDecks();
    expectPlayingFramesRedrawOnlyWhatMoves({ "btngrouptop", "btngroupbottom" });
}

TEST_F(PlayingDecksRedrawTest, BeatsOfFrozenTabletDecksFlashTheirStrobesWithoutAWholeFrame)
{
    showDecks(true);
    freezeBothDecks();
    expectPlayingFramesRedrawOnlyWhatMoves({});
}

// The deck areas redrawn in a playing frame start with the screen's
// background image of one opaque colour: the area is cleared to that colour
// instead of being cleared and then filled again by the image (3.2 layers a
// redrawn pixel on the phone and 4.2 on the tablet when both were drawn;
// 2.25 and 3.2 now).
TEST_F(PlayingDecksRedrawTest, PlayingPhoneFramesFillTheBackgroundOnceUnderTheDecks)
{
    showDecks(false);
    expectBackgroundFilledOnceUnderTheRedrawnAreas(2.75);
}

TEST_F(PlayingDecksRedrawTest, PlayingTabletFramesFillTheBackgroundOnceUnderTheDecks)
{
    showDecks(true);
    expectBackgroundFilledOnceUnderTheRedrawnAreas(3.7);
}
