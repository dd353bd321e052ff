#include "platform/ui/HeapTuning.h"

#include <malloc.h>

#include <atomic>

#include "vekit/base/Logger.h"

namespace zo::platform::ui {

namespace {

// Free memory above the heap top that stays with the process: more than a
// frame's worth of Mesa's transient buffers, so that they are reused.
constexpr int kTrimThresholdBytes = 128 << 20;
// Extra room asked for whenever the heap grows, so growth is rare.
constexpr int kTopPadBytes = 16 << 20;

std::atomic<bool> g_applied { false };

} // namespace

void HeapTuning::applyForDrawing()
{
    if (g_applied.exchange(true)) {
        return;
    }
    if (mallopt(M_TRIM_THRESHOLD, kTrimThresholdBytes) != 1 || mallopt(M_TOP_PAD, kTopPadBytes) != 1) {
        zo::logger::Logger::instance().logf("Heap: trim threshold and top pad could not be raised\n");
    }
}

bool HeapTuning::isApplied()
{
    return g_applied.load();
}

} // namespace zo::platform::ui
