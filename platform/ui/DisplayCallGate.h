#pragma once

#include <atomic>

namespace zo::platform::ui {

// The main thread's calls into the display's driver (a frame's swap), during
// which it touches none of the application's state. A driver whose display
// went away can keep the main thread there for good (Mesa's swap spins when
// the X server dies under it); a thread that must then end the process may
// take over what the main thread owns, to save the session. From that moment
// on the main thread, should it come back from the call, waits there until
// the process ends, so the two never touch that state at once. One gate per
// process (process()); tests make their own.
class DisplayCallGate {
public:
    // Main thread, around one call into the driver.
    class Call {
    public:
        explicit Call(DisplayCallGate& gate);
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    private:
        DisplayCallGate& m_gate;
    };

    static DisplayCallGate& process();

    // Another thread: true when the main thread is inside a call now; its
    // state is then the caller's for good.
    bool takeOver();
    // The main thread, from a handler that may run inside a call (the X
    // library's): true when its state is still its own (no other thread
    // takes it over before its next call); false when it was taken over
    // already, and the caller must not touch it.
    bool keepOnMainThread();

private:
    enum State : int { kOutside, kInCall, kTakenOver };

    std::atomic<int> m_state { kOutside };
};

} // namespace zo::platform::ui
