#pragma once

#include <string>

namespace zo::kesk {

// The claim of one program on a home folder: an exclusive lock on a file
// there, held while the object lives and let go by the system however the
// process ends (a kill included). The application holds it while it runs,
// and each tool that writes a home while it writes: a second program on the
// same home would save over the first's session, library and settings. The
// holder's name and process id are written into the file, so a program
// refused can say who holds the home.
class InstanceLock {
public:
    static constexpr const char* kFileName = ".turnova-instance.lock";
    static constexpr const char* kApplicationName = "Turnova DJ";

    // Tries the lock on kFileName in folder, without waiting; holder names
    // the program that claims it.
    explicit InstanceLock(const std::string& folder, const std::string& holder = kApplicationName);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Another process holds the lock. A home where the file cannot be made
    // (read-only, say) holds no claim and is not taken for another instance.
    bool heldElsewhere() const { return m_heldElsewhere; }
    // Who holds it when heldElsewhere: "turnova-session (process 41)", say;
    // "another program" when the holder has not named itself yet.
    const std::string& holder() const { return m_holder; }
    // The locked file's descriptor, -1 when this object holds no claim.
    int descriptor() const { return m_fd; }

private:
    int m_fd = -1;
    bool m_heldElsewhere = false;
    std::string m_holder;
};

} // namespace zo::kesk
