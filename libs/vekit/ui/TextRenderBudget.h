#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace zo::vekit {

// How much of a display frame the main thread spends rasterising texts
// (laying out and drawing the glyphs into a bitmap, then uploading it). A
// page that opens with many rows (the browser, the preferences) would
// otherwise render every text in the frame that first draws them, tens of
// milliseconds in one frame.
//
// Inside a Frame a text renders when it goes first in the frame, or while
// the frame's renders so far took less than kPerFrame; the others wait for
// a later frame, and the toolkit asks for one. A waiting text that still
// shows an earlier rendering keeps drawing it, so a changed read-out never
// blinks, and after one frame of waiting it renders whatever the budget
// says: a deck title or a time does not queue behind a page of new rows.
// Outside a Frame (an offline picture, a test of one item) every text
// renders when drawn. Main thread only.
class TextRenderBudget {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // A quarter of a 60 Hz refresh (16.7 ms): a dozen plain rows of a
    // release build, with the rest of the frame left for the session's
    // update, the tree's walk and the GL calls.
    static constexpr std::chrono::microseconds kPerFrame { 4000 };

    // The budget of one display frame, from construction to destruction,
    // timed on clock (the steady clock when empty). Frames do not nest.
    class Frame {
    public:
        explicit Frame(Clock clock = {});
        ~Frame();
        Frame(const Frame&) = delete;
        Frame& operator=(const Frame&) = delete;
    };

    // What a text keeps between frames: the frame it began to wait in.
    class Place {
    public:
        bool isWaiting() const { return m_waitingSince >= 0; }

    private:
        friend class TextRenderBudget;
        int64_t m_waitingSince = -1;
    };

    // Runs render now if the budget lets the text render, charging the time
    // it takes to the frame, and returns true. Otherwise the text waits:
    // counted in waiting(), another frame asked for (UIDisplayDemand), false.
    // shown: the text still draws an earlier rendering.
    static bool render(Place& place, bool shown, const std::function<void()>& render);

    // Texts turned away in the current frame or, between frames, in the last
    // one: an offline picture is complete once a frame turned none away.
    static int waiting();
};

} // namespace zo::vekit
