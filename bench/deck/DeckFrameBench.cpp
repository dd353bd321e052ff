// The per-frame cost of the deck screen's two track decks.
//   TwoDeckFrame: both decks run update, setPlayPosition and updateDisplay
//     for one frame of playback over a 200-s stream, without drawing;
//     target 0.5 ms or less per frame (3 % of a 16.7-ms frame). Counters
//     "stripeChecks" (per deck and 30 frames: 1) and "headerRelayouts" (0
//     while the header does not move) show the work that must not happen
//     every frame.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "app/ui/deck/DeckViewTypes.h"
#include "app/ui/deck/UITrackDeck.h"
#include "core/audio/plot/IWaveformDataSource.h"
#include "core/audio/plot/PlotStream.h"
#include "core/playback/ClipData.h"
#include "platform/ui/HeadlessGLContext.h"
#include "vekit/base/Bundle.h"
#include "vekit/base/FileDirectoryMap.h"
#include "vekit/base/ScreenMapper.h"
#include "vekit/base/UIMessage.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/ui/GLRenderDest.h"
#include "vekit/ui/GLRenderer.h"
#include "vekit/ui/TextureCache.h"
#include "vekit/ui/UIResource.h"

namespace {

constexpr int64_t kSamples = 200 * 44100;

// Silence in plot units and stripe records.
class SilentSource : public zo::kesk::IWaveformDataSource {
public:
    bool readPlotData(int32_t, int32_t byteCount, void* dst) override
    {
        std::memset(dst, 0, static_cast<size_t>(std::max(0, byteCount)));
        return true;
    }
    bool readStripeData(int32_t, int32_t count, void* dst) override
    {
        std::memset(dst, 0, static_cast<size_t>(std::max(0, count)));
        return true;
    }
};

// A 200-s stream whose data is silence.
class SilentStream : public zo::kesk::PlotStream {
public:
    SilentStream() { m_sampleCount = kSamples; }
    zo::kesk::IWaveformDataSource* getDataSource() override { return &m_source; }
    double getSampleRate() const override { return 44100; }
    int64_t getDuration() const override { return kSamples * 10000000 / 44100; }
    int64_t getLength() const override { return kSamples; }
    bool isReady() const override { return true; }

private:
    SilentSource m_source;
};

bool prepare()
{
    if (zo::platform::ui::HeadlessGLContext::shared() == nullptr) {
        return false;
    }
    static bool done = false;
    if (!done) {
        zo::vekit::g_glRenderer.setProcLoader(&zo::platform::ui::HeadlessGLContext::procAddress);
        zo::vekit::g_glRenderer.initGL();
        zo::vekit::ScreenMapper().setScaleFactor(1);
        zo::vekit::GLRenderDest::s_targetStack.clear();
        zo::vekit::GLRenderDest::createScreenTarget();
        zo::platform::ui::HeadlessGLContext::allocateScreenStorage(1024, 600);
        zo::vekit::GLRenderDest::attachEAGLRenderbuffer();
        zo::vekit::Bundle::setMain(
            std::make_shared<zo::vekit::Bundle>(zo::vekit::String(TURNOVA_RESOURCE_DIR), zo::vekit::String("bench")));
        auto folders = std::make_shared<zo::vekit::FileDirectoryMap>(zo::vekit::String("/tmp"));
        zo::vekit::UIResource::setDirectoryMap(folders);
        zo::vekit::g_textureCache.setDirectoryMap(folders);
        done = zo::kesk::deckViewTypesRegistered();
    }
    return done;
}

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
    if (!prepare()) {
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
