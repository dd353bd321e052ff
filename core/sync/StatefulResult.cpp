/*
 * Hands a bool or an exception from a notifying thread to one waiter through a promise and future
 * that are rebuilt for each outcome. A set promise means pending, a set future means unread;
 * m_mutex guards both.
 */
#include "core/sync/StatefulResult.h"

#include <stdexcept>

namespace zo::kesk {

void StatefulResult::armLocked()
{
    if (m_promise) {
        throw std::logic_error("StatefulResult is already pending");
    }
    // An unread earlier outcome is replaced here: setValue(true), then setValue(false), makes the
    // next get return false.
    m_value.reset();
    m_promise.emplace();
    m_future = m_promise->get_future();
}

void StatefulResult::setPending()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    armLocked();
}

void StatefulResult::setValue(bool value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_promise) {
        armLocked();
    }
    m_promise->set_value(value);
    m_promise.reset();
}

void StatefulResult::setException(std::exception_ptr error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_promise) {
        armLocked();
    }
    m_promise->set_exception(error);
    m_promise.reset();
}

bool StatefulResult::get()
{
    std::future<bool> future;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_future) {
            if (!m_value) {
                throw std::logic_error("StatefulResult has no state");
            }
            return *m_value;
        }
        // The future is moved out so the wait below runs without the mutex, which setValue needs
        // to deliver the outcome.
        future = std::move(*m_future);
        m_future.reset();
    }
    const bool value = future.get(); // waits; rethrows a stored exception
    std::lock_guard<std::mutex> lock(m_mutex);
    m_value = value;
    return value;
}

bool StatefulResult::hasOutcome() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_promise.has_value() || m_future.has_value();
}

} // namespace zo::kesk
