/*
 * Measures the time text renders take within a display frame and turns further ones away once the
 * budget is spent. A Frame object resets the shared state when built and closes it when destroyed;
 * render reads that state to run or postpone each text.
 */
#include "vekit/ui/TextRenderBudget.h"

#include "vekit/ui/UIDisplayDemand.h"

namespace zo::vekit {

namespace {

struct FrameState {
    bool open = false;
    // Frames begun since the process started; a Place's wait is dated in them.
    int64_t number = 0;
    TextRenderBudget::Clock clock;
    std::chrono::steady_clock::duration spent {};
    int rendered = 0;
    int waiting = 0;
};

FrameState& state()
{
    static FrameState frame;
    return frame;
}

std::chrono::steady_clock::time_point now()
{
    const FrameState& frame = state();
    return frame.clock ? frame.clock() : std::chrono::steady_clock::now();
}

} // namespace

TextRenderBudget::Frame::Frame(Clock clock)
{
    FrameState& frame = state();
    frame.open = true;
    ++frame.number;
    frame.clock = std::move(clock);
    frame.spent = {};
    frame.rendered = 0;
    frame.waiting = 0;
}

TextRenderBudget::Frame::~Frame()
{
    FrameState& frame = state();
    // The waiting count is left as it is, so waiting() still answers for this frame until the next
    // one begins.
    frame.open = false;
    frame.clock = nullptr;
}

bool TextRenderBudget::render(Place& place, bool shown, const std::function<void()>& render)
{
    FrameState& frame = state();
    // What the DJ already reads waits one frame at most.
    const bool overdue = shown && place.isWaiting() && place.m_waitingSince < frame.number;
    // The first render goes ahead whatever it costs, so a frame with waiting texts makes progress.
    // Time is checked only before a render: with 3.9 ms spent the next still runs, however long it
    // takes.
    const bool admitted = !frame.open || frame.rendered == 0 || frame.spent < kPerFrame || overdue;
    if (!admitted) {
        if (!place.isWaiting()) {
            place.m_waitingSince = frame.number;
        }
        ++frame.waiting;
        UIDisplayDemand::request();
        return false;
    }
    place.m_waitingSince = -1;
    if (!frame.open) {
        render();
        return true;
    }
    const auto start = now();
    render();
    frame.spent += now() - start;
    ++frame.rendered;
    return true;
}

int TextRenderBudget::waiting()
{
    return state().waiting;
}

} // namespace zo::vekit
