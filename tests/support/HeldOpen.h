#pragma once

#include <string>

#include "tests/support/WaitUntil.h"
#include "vekit/base/RegularFile.h"

namespace testing_support {

// Holds every open of path by name while it lives, as a disk that does not
// answer; let go on the way out also when an assertion leaves the test
// early, so no opener is left waiting.
class HeldOpen {
public:
    explicit HeldOpen(const std::string& path) { zo::vekit::OpenGate::hold(path); }
    ~HeldOpen() { zo::vekit::OpenGate::release(); }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;

    // Waits until an open stands at the gate; false when none came in time.
    static bool openerWaits()
    {
        return waitUntil([] { return zo::vekit::OpenGate::waitingOpens() > 0; });
    }
    // The disk answers.
    static void release() { zo::vekit::OpenGate::release(); }
};

} // namespace testing_support
