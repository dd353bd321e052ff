#pragma once

#include <atomic>
#include <functional>
#include <mutex>

namespace zo::kesk {

// The display went away for the window (its server, its connection, or the
// window itself): said once, whoever sees it first, and known as gone only
// once the line is said, so that no end it brings about (the main loop's,
// the lost connection's) comes before the line saying why.
class DisplayGoneNotice {
public:
    // Writes one line (the log).
    using Say = std::function<void(const char* why)>;

    explicit DisplayGoneNotice(Say say);

    // The DJ's line "<why>; Turnova DJ ends" on standard output, written
    // there directly: the log may already be stopped for the background (the
    // window hidden as it is destroyed stops it).
    static Say toUser();

    // Any thread but a signal handler: says why, the first time. A caller
    // that comes while another says it returns once it is said.
    void say(const char* why);
    // Any thread: the display is gone, and the line said.
    bool gone() const { return m_gone.load(std::memory_order_acquire); }

private:
    Say m_say;
    std::mutex m_mutex;
    std::atomic<bool> m_gone { false };
};

} // namespace zo::kesk
