#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace zo::kesk {

// Whether a track's file opens for reading, found out on a thread of its
// own: a slow or hung disk must not hold up the main thread. The check owns
// its thread and joins it when it goes: its owner lets it go once it is
// done, or keeps it until then (a check no longer wanted).
class TrackFileCheck {
public:
    explicit TrackFileCheck(std::string path);
    ~TrackFileCheck();
    TrackFileCheck(const TrackFileCheck&) = delete;
    TrackFileCheck& operator=(const TrackFileCheck&) = delete;

    const std::string& path() const { return m_path; }
    bool isDone() const;
    // Once done: the file opened. A check that could not start counts as
    // opened, leaving the decoding to find out.
    bool opened() const;

private:
    enum Outcome : int { kRunning, kOpened, kUnreadable };

    const std::string m_path;
    std::atomic<int> m_outcome { kRunning };
    std::thread m_thread;
};

} // namespace zo::kesk
