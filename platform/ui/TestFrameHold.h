#pragma once

namespace zo::platform::ui {

// A frame held for good, as a display driver that never returns holds the
// main thread: for the checks of the process's end while its main thread is
// stuck. Only while the environment variable names a trigger file and that
// file exists: its content says where the frame is held, "present" inside
// the swap (a call into the display's driver, DisplayCallGate), anything else
// before the frame is drawn, while the main thread holds its state. FILE.held
// is made once the frame is held.
class TestFrameHold {
public:
    static constexpr const char* kEnvironmentVariable = "TURNOVADJ_TEST_FRAME_HOLD";
    enum class Place { kBeforeDrawing, kInPresent };

    // Whether the trigger file exists (false at once without the variable).
    static bool armed();
    // Main thread, at that place of every frame; returns at once unless the
    // trigger asks for a hold there.
    static void at(Place place);
};

} // namespace zo::platform::ui
