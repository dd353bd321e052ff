#pragma once

#include "tests/support/WaitUntil.h"
#include "vekit/base/AtomicWriteGate.h"

namespace testing_support {

// Holds every atomic file write at the gate while it lives, as a disk that
// does not answer; released on the way out also when an assertion leaves
// the test early, so no writer is left waiting.
class HeldWriteGate {
public:
    HeldWriteGate() { zo::vekit::AtomicWriteGate::hold(); }
    ~HeldWriteGate() { zo::vekit::AtomicWriteGate::release(); }
    HeldWriteGate(const HeldWriteGate&) = delete;
    HeldWriteGate& operator=(const HeldWriteGate&) = delete;

    // Waits until a write stands at the gate; false when none came in time.
    static bool writerWaits()
    {
        return waitUntil([] { return zo::vekit::AtomicWriteGate::waitingWrites() > 0; });
    }
    static void release() { zo::vekit::AtomicWriteGate::release(); }
    // One waiting write goes through, as on a slow disk; the rest still wait.
    static void letOneThrough() { zo::vekit::AtomicWriteGate::letOneThrough(); }
};

} // namespace testing_support
