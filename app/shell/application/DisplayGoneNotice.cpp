#include "app/shell/application/DisplayGoneNotice.h"

#include <cstdio>

#include "vekit/base/Logger.h"

namespace zo::kesk {

DisplayGoneNotice::Say DisplayGoneNotice::toLog()
{
    return [](const char* why) {
        auto& logger = zo::logger::Logger::instance();
        if (logger.isStarted()) {
            logger.logf("%s; Turnova DJ ends\n", why);
            return;
        }
        std::fprintf(stdout, "%s; Turnova DJ ends\n", why);
        std::fflush(stdout);
    };
}

DisplayGoneNotice::DisplayGoneNotice(Say say)
    : m_say(std::move(say))
{
}

void DisplayGoneNotice::say(const char* why)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_gone.load(std::memory_order_relaxed))
        return;
    m_say(why);
    m_gone.store(true, std::memory_order_release);
}

} // namespace zo::kesk
