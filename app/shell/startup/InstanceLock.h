#pragma once

#include <string>

namespace zo::kesk {

// The claim of one running application on its home folder: an exclusive
// lock on a file there, held while the object lives and let go by the
// system however the process ends (a kill included). A second instance on
// the same home would save over the first's session, library and settings.
class InstanceLock {
public:
    static constexpr const char* kFileName = ".turnova-instance.lock";

    // Tries the lock on kFileName in folder, without waiting.
    explicit InstanceLock(const std::string& folder);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Another process holds the lock. A home where the file cannot be made
    // (read-only, say) holds no claim and is not taken for another instance.
    bool heldElsewhere() const { return m_heldElsewhere; }

private:
    int m_fd = -1;
    bool m_heldElsewhere = false;
};

} // namespace zo::kesk
