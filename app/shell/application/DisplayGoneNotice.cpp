/*
 * Passes the first reason for the display's loss to the given writer and drops later ones.
 */
#include "app/shell/application/DisplayGoneNotice.h"

#include "vekit/base/UserLine.h"

namespace zo::kesk {

DisplayGoneNotice::Say DisplayGoneNotice::toUser()
{
    return [](const char* why) { zo::vekit::userLine("%s; Turnova DJ ends\n", why); };
}

DisplayGoneNotice::DisplayGoneNotice(Say say)
    : m_say(std::move(say))
{
}

void DisplayGoneNotice::say(const char* why)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Relaxed is enough, since the mutex already orders this read after an earlier store.
    if (m_gone.load(std::memory_order_relaxed))
        return;
    m_say(why);
    m_gone.store(true, std::memory_order_release);
}

} // namespace zo::kesk
