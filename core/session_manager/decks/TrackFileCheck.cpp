#include "core/session_manager/decks/TrackFileCheck.h"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>
#include <thread>
#include <utility>

#include "vekit/base/RegularFile.h"

namespace zo::kesk {

TrackFileCheck::TrackFileCheck(std::string path)
    : m_path(std::move(path))
    , m_outcome(std::make_shared<std::atomic<int>>(kRunning))
{
    try {
        std::thread([outcome = m_outcome, path = m_path] {
            const int file = zo::vekit::openRegularFile(path, O_RDONLY);
            if (file >= 0)
                ::close(file);
            outcome->store(file >= 0 ? kOpened : kUnreadable, std::memory_order_release);
        }).detach();
    } catch (const std::system_error&) {
        m_outcome->store(kOpened, std::memory_order_release);
    }
}

bool TrackFileCheck::isDone() const
{
    return m_outcome->load(std::memory_order_acquire) != kRunning;
}

bool TrackFileCheck::opened() const
{
    return m_outcome->load(std::memory_order_acquire) == kOpened;
}

} // namespace zo::kesk
