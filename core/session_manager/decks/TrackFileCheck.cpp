#include "core/session_manager/decks/TrackFileCheck.h"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>
#include <utility>

#include "vekit/base/RegularFile.h"

namespace zo::kesk {

TrackFileCheck::TrackFileCheck(std::string path)
    : m_path(std::move(path))
{
    try {
        m_thread = std::thread([this] {
            const int file = zo::vekit::openRegularFile(m_path, O_RDONLY);
            if (file >= 0)
                ::close(file);
            m_outcome.store(file >= 0 ? kOpened : kUnreadable, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        m_outcome.store(kOpened, std::memory_order_release);
    }
}

TrackFileCheck::~TrackFileCheck()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool TrackFileCheck::isDone() const
{
    return m_outcome.load(std::memory_order_acquire) != kRunning;
}

bool TrackFileCheck::opened() const
{
    return m_outcome.load(std::memory_order_acquire) == kOpened;
}

} // namespace zo::kesk
