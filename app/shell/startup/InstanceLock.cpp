/*
 * Claims a folder through a non-blocking exclusive flock on a file in it. The open descriptor is
 * the claim, so m_fd is -1 whenever the constructor ends without one.
 */
#include "app/shell/startup/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "app/shell/startup/ForkedChildGuard.h"

namespace zo::kesk {

InstanceLock::InstanceLock(const std::string& folder)
{
    const std::string path = folder + "/" + kFileName;
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd < 0)
        return;
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        m_heldElsewhere = errno == EWOULDBLOCK;
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    // A forked copy of the process lets the claim go (ForkedChildGuard).
    ForkedChildGuard::setLockDescriptor(m_fd);
}

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0) {
        // Cleared before the close: the system may reuse the number, and a child forked later
        // would then close an unrelated descriptor.
        ForkedChildGuard::setLockDescriptor(-1);
        ::close(m_fd);
    }
}

} // namespace zo::kesk
