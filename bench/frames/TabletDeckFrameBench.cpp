// The per-frame cost of the tablet deck screen with two loaded decks.
//   TabletDeckFrameTick: updateTick and updateBeforeDraw for one frame of
//     playback (a beat every 30 frames), without drawing; target 1 ms or
//     less of main-thread time per frame.
//   TabletBrowserSlideFrames: one whole rise or fall of the browser (both
//     segments), a display frame at a time on a stepped clock. Counters:
//     heap allocations of trackBrowserSlide per slide in frames inside a
//     segment (target 0), in the frame that crosses into the next segment
//     (the next layout is applied) and in the frame that ends the slide;
//     frames and segment changes per slide.

#include <benchmark/benchmark.h>

#include "BenchDeckFrameSession.h"
#include "app/ui/frames/UIDeckFrameTablet.h"
#include "tests/support/AllocationCounter.h"
#include "vekit/base/CurrentTime.h"
#include "vekit/ui/UIAnimationClock.h"

namespace {

using bench_frames::BenchSession;
using bench_frames::SilentStream;
using zo::kesk::UIDeckFrameTablet;

constexpr float kWidth = 1024;
constexpr float kHeight = 768;
constexpr double kFrameSeconds = 1.0 / 60;

// A clock the slide benchmark steps one display frame at a time, so that a
// slide takes the same frames however long a frame takes to compute.
double g_benchTime = 1000.0;
double benchTime()
{
    return g_benchTime;
}

// The screen with two decks in a root item of the window's size.
struct TabletScreen {
    explicit TabletScreen(BenchSession& session)
    {
        root.setOriginAndSize(zo::vekit::UIPoint(0, 0), zo::vekit::Size<float>(kWidth, kHeight));
        frame = new UIDeckFrameTablet(session);
        root.addChild(frame);
        frame->setOriginAndSize(zo::vekit::UIPoint(0, 0), zo::vekit::Size<float>(kWidth, kHeight));
        frame->relayoutAnimated(0.0f, 3);
        frame->rebuildDecks();
    }
    zo::vekit::UIItem root;
    UIDeckFrameTablet* frame = nullptr;
};

void TabletDeckFrameTick(benchmark::State& state)
{
    if (!bench_frames::prepare(zo::vekit::ScreenMetrics::kTablet, kWidth, kHeight)) {
        state.SkipWithError("no headless OpenGL ES context");
        return;
    }
    auto* stream = new SilentStream();
    BenchSession session(stream);
    TabletScreen screen(session);
    stream->release();
    int frameCount = 0;
    for (auto _ : state) {
        ++frameCount;
        session.tick = static_cast<int64_t>(frameCount) * 4096 / 30; // 120 beats per minute at 60 frames a second
        session.playTime = static_cast<int64_t>(frameCount % (190 * 60)) * 10000000 / 60;
        screen.frame->updateTick(1);
        screen.frame->updateBeforeDraw();
    }
}
BENCHMARK(TabletDeckFrameTick)->Unit(benchmark::kMicrosecond);

void TabletBrowserSlideFrames(benchmark::State& state)
{
    if (!bench_frames::prepare(zo::vekit::ScreenMetrics::kTablet, kWidth, kHeight)) {
        state.SkipWithError("no headless OpenGL ES context");
        return;
    }
    zo::vekit::setCurrentTimeSource(&benchTime);
    zo::vekit::UIAnimationClock::setSource(&benchTime);
    auto* stream = new SilentStream();
    BenchSession session(stream);
    TabletScreen screen(session);
    stream->release();

    std::size_t insideSegment = 0;
    std::size_t atSegmentChange = 0;
    std::size_t atEnd = 0;
    std::size_t frames = 0;
    std::size_t changes = 0;
    bool open = false;
    for (auto _ : state) {
        open = !open;
        if (open) {
            screen.frame->openBrowser(0);
        } else {
            screen.frame->closeBrowser();
        }
        // At most four seconds of frames: a slide that never ends is a fault,
        // not a reason to hang.
        for (int i = 0; i < 240 && !screen.frame->slide().isDone(); ++i) {
            g_benchTime += kFrameSeconds;
            screen.root.stepAnimations();
            const int32_t tagBefore = screen.frame->slide().tag();
            std::size_t count = 0;
            {
                testing_support::AllocationGuard guard;
                screen.frame->trackBrowserSlide();
                count = guard.count();
            }
            ++frames;
            if (screen.frame->slide().tag() != tagBefore) {
                ++changes;
                atSegmentChange += count;
            } else if (screen.frame->slide().isDone()) {
                atEnd += count;
            } else {
                insideSegment += count;
            }
        }
        if (!screen.frame->slide().isDone()) {
            state.SkipWithError("the browser slide did not finish within four seconds");
            break;
        }
    }
    zo::vekit::setCurrentTimeSource(nullptr);
    zo::vekit::UIAnimationClock::setSource(nullptr);
    using benchmark::Counter;
    state.counters["allocs_inside_segment"] = Counter(static_cast<double>(insideSegment), Counter::kAvgIterations);
    state.counters["allocs_at_change"] = Counter(static_cast<double>(atSegmentChange), Counter::kAvgIterations);
    state.counters["allocs_at_end"] = Counter(static_cast<double>(atEnd), Counter::kAvgIterations);
    state.counters["frames"] = Counter(static_cast<double>(frames), Counter::kAvgIterations);
    state.counters["changes"] = Counter(static_cast<double>(changes), Counter::kAvgIterations);
}
BENCHMARK(TabletBrowserSlideFrames)->Unit(benchmark::kMicrosecond);

} // namespace
