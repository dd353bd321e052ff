#include "vekit/base/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace zo::kesk {

namespace {

// The holder's line as written by its claim, without the line end.
std::string readHolder(int fd)
{
    char text[256];
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    std::string holder(text, got > 0 ? static_cast<std::size_t>(got) : 0);
    holder = holder.substr(0, holder.find('\n'));
    return holder.empty() ? "another program" : holder;
}

} // namespace

InstanceLock::InstanceLock(const std::string& folder, const std::string& holder)
{
    const std::string path = folder + "/" + kFileName;
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd < 0)
        return;
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        m_heldElsewhere = errno == EWOULDBLOCK;
        if (m_heldElsewhere)
            m_holder = readHolder(m_fd);
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    // A holder that cannot name itself (a full disk) holds the claim all the
    // same, and is "another program" to those it refuses.
    const std::string line = holder + " (process " + std::to_string(::getpid()) + ")\n";
    [[maybe_unused]] const bool named
        = ::ftruncate(m_fd, 0) == 0 && ::pwrite(m_fd, line.data(), line.size(), 0) == static_cast<ssize_t>(line.size());
}

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace zo::kesk
