/*
 * Appends each address under a mutex and returns the list as a copy, so a reader never shares the
 * vector with a concurrent open().
 */
#include "platform/ui/RecordingUrlOpener.h"

#include <cstdio>

namespace zo::platform::ui {

bool RecordingUrlOpener::open(const zo::vekit::String& address)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_opened.push_back(address.toStdString());
    if (m_print) {
        std::printf("open %s\n", address.c_str());
    }
    return true;
}

std::vector<std::string> RecordingUrlOpener::opened() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_opened;
}

} // namespace zo::platform::ui
