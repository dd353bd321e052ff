#pragma once

#include <exception>
#include <future>
#include <mutex>
#include <optional>

namespace zo::kesk {

// The outcome of an asynchronous event that one waiter consumes. An outcome
// that arrives while nobody waits stays stored until the next get reads it.
// Safe between the notifying thread and the one waiter.
class StatefulResult {
public:
    // Throws std::logic_error "StatefulResult is already pending" when pending.
    void setPending();
    // Arms the result when it is not pending, then fulfils it.
    void setValue(bool value);
    void setException(std::exception_ptr error);
    // Waits for and consumes the outcome; rethrows a stored exception. Without
    // an outcome to wait for, the last value read; without one either, throws
    // std::logic_error "StatefulResult has no state".
    bool get();
    // Whether get would wait for or read a new outcome.
    bool hasOutcome() const;

private:
    void armLocked();

    mutable std::mutex m_mutex;
    std::optional<bool> m_value;
    std::optional<std::future<bool>> m_future;
    std::optional<std::promise<bool>> m_promise;
};

} // namespace zo::kesk
