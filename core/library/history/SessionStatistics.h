#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "vekit/base/String.h"

namespace zo::kesk {

class SettingsMgr;

// Usage periods for the analytics events: a period begins when a deck
// starts playing and ends ten minutes after any deck last played. Its start
// reports how long ago the previous period began; its end reports the tracks
// played, the period's length and the audio hardware used. The start of the
// last period survives restarts in the settings. Main thread only.
class SessionStatistics {
public:
    // Seconds since 1970.
    using Clock = std::function<double()>;

    static constexpr double kIdleSeconds = 600.0;
    // Tracks played longer than this count as played; up to it as skipped.
    static constexpr float kShortTrackSeconds = 20.0f;

    SessionStatistics();
    explicit SessionStatistics(Clock clock);

    // Every frame, with whether any deck is playing.
    void update(bool activity, SettingsMgr& settings);
    void startSession(SettingsMgr& settings);
    void endSession(SettingsMgr& settings);
    // A deck's track was unloaded or replaced after playing for seconds.
    void addPlayedTrack(float seconds);
    // An external audio device of this name is connected; reported once.
    void addHardwareName(const zo::vekit::String& name);

    bool isActive() const { return m_active; }
    // 1 while a period runs, 0 otherwise.
    int32_t periodNumber() const { return m_periodNumber; }

    // The analytics texts of an interval since the previous start (empty:
    // too short to report) and of a period's length, both in seconds.
    static const char* intervalBinText(int64_t seconds);
    static const char* lengthBinText(int64_t seconds);

private:
    // Seconds from the start stored in the settings to now; false when none
    // is stored (day 0).
    bool secondsSinceStoredStart(const SettingsMgr& settings, double now, int64_t& elapsed) const;

    Clock m_clock;
    uint32_t m_tracksOver20 = 0;
    uint32_t m_tracksUpTo20 = 0;
    bool m_active = false;
    std::vector<zo::vekit::String> m_hardwareNames;
    double m_idleDeadline = 0.0; // seconds since 1970; 0 = none
    int32_t m_periodNumber = 0;
};

} // namespace zo::kesk
