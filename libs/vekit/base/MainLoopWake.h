#pragma once

namespace zo::vekit {

// How a thread other than the main one tells the main loop that it handed
// it work (a controller's command, a command to run and wait for, an
// inter-app trigger, a device change): a loop that idles sleeps up to a
// fifth of a second between ticks and would otherwise see the work late.
// One waker (the main loop's, see platform/ui) waits for the requests and
// wakes the loop; requests made before the loop took the last one add
// nothing.
class MainLoopWake {
public:
    // Any thread, the real-time ones included: an atomic exchange and, for
    // the first request since the loop took the last, one semaphore post;
    // no lock, no allocation, no log.
    static void request();
    // Waker thread: blocks until a request (true) or interrupt (false).
    static bool waitForRequest();
    // Ends one waitForRequest without a request (the waker stopping).
    static void interrupt();
    // Main thread, when the wake reached the loop: the next request wakes it
    // again.
    static void taken();
    // Whether a request waits for the loop to take it.
    static bool isPending();
};

} // namespace zo::vekit
