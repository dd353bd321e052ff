#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace zo::platform::ui {

// Times each turn of the main loop (from the end of its wait for events to
// the start of the next wait: its events, timers and frame) in the main
// thread's own CPU time, so that a turn that only waited for a core on a
// busy machine does not count. A turn over kLongTurnSeconds of own CPU gets
// one developer's line on standard error, with its wall time, what each
// part of it cost and when it came, so the slow part can be found:
//   main-loop turn of 0.153 s own CPU (0.201 s wall) at 12.4 s: events 0.001, timers 0.150, frame 0.002
// ("at": since the loop's first turn began). The turns of the first second,
// which build the first screens, are told once, long or not:
//   main-loop turns of the first second: 31, the longest 0.182 s own CPU (0.240 s wall)
// Costs two reads of the thread's CPU clock per part. Main thread only.
class MainLoopTurnTimer {
public:
    static constexpr double kLongTurnSeconds = 0.1;

    enum class Part { kEvents, kTimers, kFrame, kCount };

    // Seconds on a clock of its own; the CPU clock counts the calling
    // thread's own CPU time.
    using Clock = std::function<double()>;
    using Report = std::function<void(const std::string&)>;

    static double threadCpuSeconds();
    static double wallSeconds();

    // Real clocks and standard error by default.
    explicit MainLoopTurnTimer(Clock cpuClock = threadCpuSeconds, Clock wallClock = wallSeconds, Report report = {});

    // The wait for events ended: a turn starts.
    void begin();
    // The turn's work since the last mark (or its begin) was `part`.
    void mark(Part part);
    // The loop is about to wait again: the turn ends, logged when long.
    // Nothing without a begun turn.
    void end();

    int longTurns() const { return m_longTurns; }
    double longestCpu() const { return m_longestCpu; }

    // The line of a long turn, as logged.
    static std::string describe(double cpu, double wall, double since, const double (&parts)[3]);

    static constexpr double kFirstSpanSeconds = 1.0;

private:
    Clock m_cpuClock;
    Clock m_wallClock;
    Report m_report;
    double m_origin = -1.0;
    // The first second's turns, until told.
    bool m_firstSpanTold = false;
    int m_firstSpanTurns = 0;
    double m_firstSpanLongestCpu = 0.0;
    double m_firstSpanLongestWall = 0.0;
    bool m_inTurn = false;
    double m_turnCpu = 0.0;
    double m_turnWall = 0.0;
    double m_lastCpu = 0.0;
    double m_parts[3] = { 0.0, 0.0, 0.0 };
    int m_longTurns = 0;
    double m_longestCpu = 0.0;
};

} // namespace zo::platform::ui
