/*
 * Supplies the phone and tablet deck benchmarks with constant deck data and a screen of a chosen
 * size. A benchmark first calls prepare, which installs the screen and readies OpenGL ES, and
 * skips itself when that returns false. It then builds a session around one stream and passes it
 * to the deck frame, which gets its data through IDeckFrameSession. Before each frame the
 * benchmark moves time on by writing the session's two public counters; the other answers do not
 * change with time, and the editing calls do nothing.
 */
#pragma once

// A session with two loaded, playing decks over silent waveforms and the
// headless OpenGL ES set-up the deck screen benchmarks share.

#include <memory>
#include <vector>

#include "app/ui/frames/IDeckFrameSession.h"
#include "bench/support/HeadlessDeckScreen.h"
#include "bench/support/SilentPlotStream.h"
#include "platform/ui/HeadlessGLContext.h"
#include "vekit/base/Device.h"
#include "vekit/base/ScreenInfoSource.h"

namespace bench_frames {

using bench_support::SilentStream;

class BenchScreen : public zo::vekit::ScreenInfoSource {
public:
    BenchScreen(int idiom, float width, float height)
        : m_idiom(idiom)
        , m_width(width)
        , m_height(height)
    {
    }
    zo::vekit::ScreenMetrics metrics() const override
    {
        zo::vekit::ScreenMetrics metrics;
        metrics.idiom = m_idiom;
        metrics.widthPoints = m_width;
        metrics.heightPoints = m_height;
        return metrics;
    }

private:
    int m_idiom;
    float m_width;
    float m_height;
};

// Two playing decks at positions 0 and 1, both audible, with a running clock.
class BenchSession : public zo::kesk::IDeckFrameSession {
public:
    explicit BenchSession(SilentStream* stream)
        : m_stream(stream)
    {
    }
    // Set by the benchmark loops before updateTick, as frameCount * 4096 / 30: a beat is 4096,
    // reached at frame 30.
    int64_t tick = 0;
    // Counts 10000000 to the second, so frame 60 gives 10000000. The loops wrap it to 0 after 190
    // * 60 frames, which keeps it inside the 200-second clip from getDeckClipData.
    int64_t playTime = 0;

    void handleCommand(Command&) override { }
    void postDeferredUIMessage(const zo::vekit::UIMessage&, int, bool) override { }
    void onFeatureUsed(const zo::vekit::String&) override { }
    // The benchmarks measure the decks; the browser shows no library.
    zo::kesk::AssetDataSource* assetDataSource() override { return nullptr; }
    void insertAssetsIntoPlaylist(int32_t, int32_t, const std::vector<uint32_t>&, int32_t) override { }
    void insertAssetIntoPlaylist(int32_t, int32_t, uint32_t) override { }
    void queueForAutomaticMode(const std::vector<uint32_t>&, int32_t) override { }
    void movePlaylistEntries(int32_t, int32_t, int32_t, const std::vector<uint32_t>&) override { }
    void deletePlaylists(const std::vector<int32_t>&) override { }
    void createPlaylistWithAssets(
        const zo::vekit::String&, const std::vector<uint32_t>&, int32_t, int32_t, int32_t) override
    {
    }
    void createPlaylist(const zo::vekit::String&, uint32_t, int32_t, int32_t) override { }
    bool getDeckInfo(int index, zo::kesk::DeckFrameDeckInfo& out) override
    {
        if (index > 1) {
            return false;
        }
        // Index 0 gives 1, 0 and asset (1, 1); index 1 gives 2, 1 and asset (2, 1).
        // getDeckClipData builds the same assets for deck ids 1 and 2, so the two must change
        // together.
        out = { index + 1, index, AssetResID(index + 1, 1) };
        return true;
    }
    bool isDeckAudible(int) override { return true; }
    bool isLoadBlockEnabled() const override { return false; }
    bool isDeckLoopActive(int) override { return false; }
    void getDeckLoopTimes(int, int64_t& loopIn, int64_t& loopOut) override { loopIn = loopOut = 0; }
    void getDeckClipData(int deckId, std::vector<zo::kesk::ClipData>& out) override
    {
        zo::kesk::ClipData clip;
        clip.asset = AssetResID(deckId, 1);
        clip.length = 200 * 10000000LL;
        out.push_back(clip);
    }
    void getDeckHotCues(
        int, zo::vekit::SimplePtrArray<zo::kesk::CuePoint*>&, std::optional<zo::kesk::CuePoint>&) override
    {
    }
    bool getHotCueTouchTime(int, int64_t& time) override
    {
        // One second before the start, so the time lies outside the clip even if read despite the
        // false result.
        time = -10000000;
        return false;
    }
    // Both decks share one play time, so they move in step.
    void getDeckPlayPosition(int, DeckPlayPosition& out) override { out.m_playTime = playTime; }
    bool getDeckActiveRange(int, int64_t&, int64_t&, bool&) override { return false; }
    int64_t getMasterTick() const override { return tick; }
    zo::kesk::PlotStreamRef recordingStripeStream(const AssetResID&) override
    {
        return zo::kesk::PlotStreamRef(m_stream);
    }
    zo::kesk::PlotStreamRef recordingPlotStream(const AssetResID&) override
    {
        return zo::kesk::PlotStreamRef(m_stream);
    }
    bool getCoverArt(const AssetResID&, zo::kesk::CoverArt&) override { return false; }
    void renamePlaylist(int32_t, const AssetResID&, const zo::vekit::String&) override { }
    bool renameRecording(const AssetResID&, const zo::vekit::String&) override { return true; }
    void createPlaylistFolder(const zo::vekit::String&, int32_t, int32_t) override { }
    bool getListAssetIds(int32_t, std::vector<int32_t>&) override { return false; }
    void addRecentSearchString(const zo::vekit::String&) override { }

private:
    // Not owned: the benchmark creates the stream and calls release on it once the decks are
    // built.
    SilentStream* m_stream;
};

// The screen (idiom, size in points) is set on every call, since the
// phone and tablet benchmarks share one process; GL is set up once.
inline bool prepare(int idiom, float widthPoints, float heightPoints)
{
    // Checked first, so that a failure leaves the device's screen source as it was.
    if (zo::platform::ui::HeadlessGLContext::shared() == nullptr) {
        return false;
    }
    zo::vekit::Device::instance().setScreenSource(std::make_shared<BenchScreen>(idiom, widthPoints, heightPoints));
    // The size is the same for both idioms; only the screen source above differs between phone and
    // tablet.
    return bench_support::prepareHeadlessDeckScreen(1136, 640);
}

} // namespace bench_frames
