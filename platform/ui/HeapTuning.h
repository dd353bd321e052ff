#pragma once

namespace zo::platform::ui {

// Process-wide heap settings for programs that draw frames. Mesa allocates
// and frees large blocks every frame; with glibc's default trimming the heap
// top is handed back to the kernel and faulted in again each frame, which
// made a busy screen's main-thread time swing 15-50x with the heap's state.
class HeapTuning {
public:
    // Raises the trim threshold and the top pad (mallopt); once per process,
    // before the first frame. Later calls do nothing.
    static void applyForDrawing();
    static bool isApplied();
};

} // namespace zo::platform::ui
