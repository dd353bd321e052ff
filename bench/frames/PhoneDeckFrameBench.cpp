// The per-frame cost of the phone deck screen with two loaded decks.
//   PhoneDeckFrameTick: updateTick and updateBeforeDraw for one frame of
//     playback (a beat every 30 frames), without drawing; target 1 ms or
//     less of main-thread time per frame.

#include <benchmark/benchmark.h>

#include "BenchDeckFrameSession.h"
#include "app/ui/frames/UIDeckFramePhone.h"

namespace {

using bench_frames::BenchSession;
using bench_frames::SilentStream;

void PhoneDeckFrameTick(benchmark::State& state)
{
    if (!bench_frames::prepare(zo::vekit::ScreenMetrics::kPhone, 320, 568)) {
        state.SkipWithError("no headless OpenGL ES context");
        return;
    }
    auto* stream = new SilentStream();
    BenchSession session(stream);
    zo::vekit::UIItem root;
    root.setOriginAndSize(zo::vekit::UIPoint(0, 0), zo::vekit::Size<float>(1136, 640));
    auto* frame = new zo::kesk::UIDeckFramePhone(session);
    root.addChild(frame);
    frame->setOriginAndSize(zo::vekit::UIPoint(0, 0), zo::vekit::Size<float>(1136, 640));
    frame->relayoutAnimated(0.0f, 3);
    frame->rebuildDecks();
    stream->release();
    int frameCount = 0;
    for (auto _ : state) {
        ++frameCount;
        session.tick = static_cast<int64_t>(frameCount) * 4096 / 30; // 120 beats per minute at 60 frames a second
        session.playTime = static_cast<int64_t>(frameCount % (190 * 60)) * 10000000 / 60;
        frame->updateTick(1);
        frame->updateBeforeDraw();
    }
}
BENCHMARK(PhoneDeckFrameTick)->Unit(benchmark::kMicrosecond);

} // namespace
