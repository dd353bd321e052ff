#pragma once

#include <chrono>
#include <thread>

namespace testing_support {

// How long a test waits for another thread or process before it fails: far
// more than anything takes on two loaded cores under the sanitizers, so
// only a fault reaches it.
inline constexpr std::chrono::seconds kGenerousWait { 60 };

// Polls condition every millisecond (or every `every`, for a condition that
// does work of its own, such as rendering a buffer or opening a client) until
// it holds (true) or bound passes (false). A condition that already holds
// costs no wait.
template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds bound = kGenerousWait,
    std::chrono::milliseconds every = std::chrono::milliseconds(1))
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(every);
    }
    return true;
}

} // namespace testing_support
