/*
 * Splits the CPU time of each loop turn among its parts and reports the costly turns. begin()
 * takes the starting readings, mark() charges the time since the previous reading to a part, and
 * end() closes the turn and decides what to report. The clocks and the report are passed in as
 * functions, so all of it can run on made-up times.
 */
#include "platform/ui/MainLoopTurnTimer.h"

#include <cstdio>

#include "vekit/base/LogMessage.h"
#include "vekit/base/ThreadCpuClock.h"

namespace zo::platform::ui {

double MainLoopTurnTimer::threadCpuSeconds()
{
    return zo::vekit::ThreadCpuClock::now();
}

double MainLoopTurnTimer::wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

MainLoopTurnTimer::MainLoopTurnTimer(Clock cpuClock, Clock wallClock, Report report)
    : m_cpuClock(std::move(cpuClock))
    , m_wallClock(std::move(wallClock))
    , m_report(std::move(report))
{
    if (!m_report) {
        // A developer's line: standard error, off the log the DJ reads.
        m_report = [](const std::string& line) { zo::vekit::logMessage("%s\n", line.c_str()); };
    }
}

void MainLoopTurnTimer::begin()
{
    m_inTurn = true;
    m_turnCpu = m_cpuClock();
    m_turnWall = m_wallClock();
    // A negative origin means that no turn has begun; the first one sets it for good.
    if (m_origin < 0.0) {
        m_origin = m_turnWall;
    }
    m_lastCpu = m_turnCpu;
    m_parts[0] = m_parts[1] = m_parts[2] = 0.0;
}

void MainLoopTurnTimer::mark(Part part)
{
    // kCount is no part: as an index it would run past the three entries.
    if (!m_inTurn || part == Part::kCount) {
        return;
    }
    const double now = m_cpuClock();
    // Adds up, so a part marked twice in a turn keeps both spans. With CPU readings of 2.00 at
    // begin, 2.01 at kEvents and 2.16 at kTimers, events get 0.01 and timers 0.15.
    m_parts[static_cast<int>(part)] += now - m_lastCpu;
    m_lastCpu = now;
}

void MainLoopTurnTimer::end()
{
    if (!m_inTurn) {
        return;
    }
    m_inTurn = false;
    const double cpu = m_cpuClock() - m_turnCpu;
    const double wallNow = m_wallClock();
    if (!m_firstSpanTold) {
        ++m_firstSpanTurns;
        if (cpu > m_firstSpanLongestCpu) {
            m_firstSpanLongestCpu = cpu;
            m_firstSpanLongestWall = wallNow - m_turnWall;
        }
        // Checked only as a turn ends, so the turn that crosses the limit is still counted in the
        // summary.
        if (wallNow - m_origin >= kFirstSpanSeconds) {
            m_firstSpanTold = true;
            char line[160];
            std::snprintf(line, sizeof line,
                "main-loop turns of the first second: %d, the longest %.3f s own CPU (%.3f s wall)", m_firstSpanTurns,
                m_firstSpanLongestCpu, m_firstSpanLongestWall);
            m_report(line);
        }
    }
    if (cpu <= kLongTurnSeconds) {
        return;
    }
    ++m_longTurns;
    if (cpu > m_longestCpu) {
        m_longestCpu = cpu;
    }
    m_report(describe(cpu, wallNow - m_turnWall, m_turnWall - m_origin, m_parts));
}

std::string MainLoopTurnTimer::describe(double cpu, double wall, double since, const double (&parts)[3])
{
    char line[200];
    std::snprintf(line, sizeof line,
        "main-loop turn of %.3f s own CPU (%.3f s wall) at %.1f s: events %.3f, timers %.3f, frame %.3f", cpu, wall,
        since, parts[0], parts[1], parts[2]);
    return line;
}

} // namespace zo::platform::ui
