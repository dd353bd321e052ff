// The per-frame cost of the deck screen's two track decks.
//   TwoDeckFrame: both decks run update, setPlayPosition and updateDisplay
//     for one frame of playback over a 200-s stream, without drawing;
//     target 0.5 ms or less per frame (3 % of a 16.7-ms frame). Counters
//     "stripeChecks" (per deck and 30 frames: 1) and "headerRelayouts" (0
//     while the header does not move) show the work that must not happen
//     every frame.

#include <benchmark/benchmark.h>

#include "app/ui/deck/UITrackDeck.h"
#include "bench/support/HeadlessDeckScreen.h"
#include "bench/support/SilentPlotStream.h"
#include "core/playback/ClipData.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageType.h"

namespace {

using bench_support::SilentStream;

zo::kesk::UITrackDeck* makeDeck(zo::vekit::UIItem& root, int id, float y, SilentStream* stream)
{
    auto* deck = new zo::kesk::UITrackDeck();
    deck->setId(id);
    root.addChild(deck);
    deck->setOriginAndSize(zo::vekit::UIPoint(0, y), zo::vekit::Size<float>(1024, 300));
    zo::kesk::ClipData clip;
    clip.asset = AssetResID(id, 1);
    clip.length = 200 * 10000000LL;
    deck->setTrack(clip);
    deck->setOverviewPlot(stream);
    deck->setScrollingPlot(stream);
    deck->setDisplayMode(1, nullptr, 0, 0.0f);
    zo::vekit::UIMessage info(kUIMsgTrackInfo);
    clip.asset.writeToMessage(info);
    info.setString("trackname", zo::vekit::String("Bench track"));
    info.setString("artist", zo::vekit::String("Bench artist"));
    info.setFloat("bpm", 124.0f);
    deck->handleEngineMessage(info);
    deck->handleEngineMessage(zo::vekit::UIMessage(kUIMsgDeckPlaying));
    return deck;
}

void TwoDeckFrame(benchmark::State& state)
{
    if (!bench_support::prepareHeadlessDeckScreen(1024, 600)) {
        state.SkipWithError("no headless OpenGL ES context");
        return;
    }
    zo::vekit::UIItem root;
    root.setOriginAndSize(zo::vekit::UIPoint(0, 0), zo::vekit::Size<float>(1024, 600));
    auto* stream = new SilentStream();
    zo::kesk::UITrackDeck* decks[2] = { makeDeck(root, 1, 0, stream), makeDeck(root, 2, 300, stream) };
    stream->release();
    int frame = 0;
    for (zo::kesk::UITrackDeck* deck : decks) {
        deck->update();
    }
    const int checks = decks[0]->stripeChecks();
    const int relayouts = decks[0]->headerRelayouts();
    for (auto _ : state) {
        ++frame;
        for (zo::kesk::UITrackDeck* deck : decks) {
            deck->update();
            DeckPlayPosition position;
            position.m_playTime = static_cast<int64_t>(frame % (190 * 60)) * 10000000 / 60; // within the track
            deck->setPlayPosition(position);
        }
        for (zo::kesk::UITrackDeck* deck : decks) {
            deck->updateDisplay();
        }
    }
    state.counters["stripeChecksPer30Frames"]
        = frame > 0 ? static_cast<double>(decks[0]->stripeChecks() - checks) * 30.0 / frame : 0.0;
    state.counters["headerRelayouts"] = decks[0]->headerRelayouts() - relayouts;
}
BENCHMARK(TwoDeckFrame)->Unit(benchmark::kMicrosecond);

} // namespace
