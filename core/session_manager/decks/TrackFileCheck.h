#pragma once

#include <atomic>
#include <memory>
#include <string>

namespace zo::kesk {

// Whether a track's file opens for reading, found out on a thread of its
// own: a slow or hung disk must not hold up the main thread. The thread
// keeps what it needs, so the check may be let go before it ends.
class TrackFileCheck {
public:
    explicit TrackFileCheck(std::string path);

    const std::string& path() const { return m_path; }
    bool isDone() const;
    // Once done: the file opened. A check that could not start counts as
    // opened, leaving the decoding to find out.
    bool opened() const;

private:
    enum Outcome : int { kRunning, kOpened, kUnreadable };

    std::string m_path;
    std::shared_ptr<std::atomic<int>> m_outcome;
};

} // namespace zo::kesk
