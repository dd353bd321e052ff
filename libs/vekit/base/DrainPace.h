#pragma once

#include <chrono>

namespace zo::logger {

// How long the logger's drain thread waits before its next look at the
// real-time log. A report never wakes the drain (it makes no system call),
// so the drain looks by itself: every kQuick while reports come, and every
// kQuiet once kQuietAfter looks in a row found nothing, so a quiet process
// wakes for its log once a second instead of ten times. The first report
// after a quiet spell is logged at most kQuiet late.
class DrainPace {
public:
    static constexpr std::chrono::milliseconds kQuick { 100 };
    static constexpr std::chrono::milliseconds kQuiet { 1000 };
    static constexpr int kQuietAfter = 10;

    // The wait before the next look, after a look that logged lines lines.
    std::chrono::milliseconds next(int lines);

private:
    int m_emptyLooks = 0;
};

} // namespace zo::logger
