/*
 * Switches between idle and active as update is told whether a deck is playing. Activity starts a
 * session and keeps pushing an idle deadline ahead; once the clock has passed it, the session ends
 * and its track counts, length and device names are sent as analytics events. The start is stored
 * in the settings as a day and a second of that day, and serves both the interval reported at the
 * next start and the length reported at the end.
 */
#include "core/library/history/SessionStatistics.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "vekit/base/Analytics.h"
#include "vekit/base/SettingsMgr.h"

namespace zo::kesk {

using zo::vekit::String;

namespace {

constexpr double kSecondsPerDay = 86400.0;
const char* const kStartDaySetting = "Previous Session Start Day";
const char* const kStartSecondSetting = "Previous Session Start Second";

double wallClockSeconds()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

int32_t dayOf(double seconds)
{
    return static_cast<int32_t>(seconds / kSecondsPerDay);
}

// For 1000000 seconds dayOf gives 11, and the rest is 1000000 - 950400 = 49600.
int32_t secondOfDay(double seconds)
{
    return static_cast<int32_t>(seconds - dayOf(seconds) * kSecondsPerDay);
}

// A bin of the analytics texts: seconds up to last.
struct Bin {
    int64_t last;
    const char* text;
};

// The bins must be in ascending order, since the first one whose limit is not below seconds wins.
// Limits are inclusive: in lengthBinText 29 gives "less than 30 seconds" and 30 gives "less than 5
// mins". A negative value lands in the first bin.
template <std::size_t N> const char* binText(const Bin (&bins)[N], int64_t seconds, const char* above)
{
    for (const Bin& bin : bins) {
        if (seconds <= bin.last) {
            return bin.text;
        }
    }
    return above;
}

void sendEvent(const char* name, const char* key, const String& value)
{
    Analytics::logEvent(String(name), String(key), value, false);
}

} // namespace

SessionStatistics::SessionStatistics()
    : SessionStatistics(wallClockSeconds)
{
}

// An empty function is replaced by the system clock, because calling it would throw.
SessionStatistics::SessionStatistics(Clock clock)
    : m_clock(clock ? std::move(clock) : Clock(wallClockSeconds))
{
}

const char* SessionStatistics::intervalBinText(int64_t seconds)
{
    // The empty text of the first bin tells startSession to send no interval event, so a restart
    // within 599 seconds goes unreported.
    static constexpr Bin kBins[]
        = { { 599, "" }, { 3599, "within the hour" }, { 21599, "within the evening" }, { 86399, "within the day" },
              { 604799, "within the week" }, { 2591999, "within the month" }, { 31535999, "within the year" } };
    return binText(kBins, seconds, "more than a year");
}

const char* SessionStatistics::lengthBinText(int64_t seconds)
{
    static constexpr Bin kBins[] = { { 29, "less than 30 seconds" }, { 299, "less than 5 mins" },
        { 1199, "5 - 20 mins" }, { 3599, "20 mins - 1 hour" }, { 14399, "1 - 4 hours" }, { 43199, "4 - 12 hours" } };
    return binText(kBins, seconds, "more than 12 hours");
}

void SessionStatistics::update(bool activity, SettingsMgr& settings)
{
    if (!m_active) {
        if (activity) {
            startSession(settings);
        }
        return;
    }
    const double now = m_clock();
    if (activity) {
        // Each active call moves the deadline: last activity at 1000 sets it to 1600, and the
        // first inactive call after 1600 ends the session.
        m_idleDeadline = now + kIdleSeconds;
    } else if (m_idleDeadline > 0.0 && now > m_idleDeadline) {
        m_idleDeadline = 0.0;
        endSession(settings);
    }
}

// The day term makes up for a negative difference in seconds across midnight: from day 100, second
// 86000 to day 101, second 200 is 86400 - 85800 = 600.
bool SessionStatistics::secondsSinceStoredStart(const SettingsMgr& settings, double now, int64_t& elapsed) const
{
    const int32_t storedDay = settings.getInt(String(kStartDaySetting), 0);
    const int32_t storedSecond = settings.getInt(String(kStartSecondSetting), 0);
    if (storedDay == 0) {
        return false;
    }
    // 64-bit so that a damaged setting cannot overflow the difference.
    elapsed = (int64_t(dayOf(now)) - storedDay) * 86400 + (int64_t(secondOfDay(now)) - storedSecond);
    return true;
}

void SessionStatistics::startSession(SettingsMgr& settings)
{
    if (m_active) {
        return;
    }
    const double now = m_clock();
    // Cleared here and not in endSession, so tracks added between two sessions do not count
    // towards the next.
    m_tracksOver20 = 0;
    m_tracksUpTo20 = 0;
    m_active = true;
    m_idleDeadline = now + kIdleSeconds;
    ++m_periodNumber;
    int64_t elapsed = 0;
    // Has to come before the settings are overwritten below, while they still hold the previous
    // session's start.
    if (secondsSinceStoredStart(settings, now, elapsed)) {
        const char* bin = intervalBinText(elapsed);
        if (*bin != '\0') {
            sendEvent("Session Interval", "elapsed time", String(bin));
        }
    }
    settings.setInt(String(kStartDaySetting), dayOf(now));
    settings.setInt(String(kStartSecondSetting), secondOfDay(now));
    settings.save();
    // Drops names added before this start; those added from here on are reported by endSession.
    m_hardwareNames.clear();
}

void SessionStatistics::endSession(SettingsMgr& settings)
{
    if (!m_active) {
        return;
    }
    sendEvent("Session Tracks Played", "under 20 sec", String::format("%d", static_cast<int>(m_tracksUpTo20)));
    sendEvent("Session Tracks Played", "over 20 sec", String::format("%d", static_cast<int>(m_tracksOver20)));
    int64_t elapsed = 0;
    // The stored start is now this session's own, written by startSession. When update ends the
    // session, the length includes the idle time waited out.
    if (secondsSinceStoredStart(settings, m_clock(), elapsed)) {
        sendEvent("Extended Session Length", "elapsed time", String::format("%lld", static_cast<long long>(elapsed)));
        sendEvent("Extended Session Length Bin", "elapsed time", String(lengthBinText(elapsed)));
    }
    for (const String& name : m_hardwareNames) {
        sendEvent("Use Hardware in this Session", "device", name);
    }
    m_hardwareNames.clear();
    m_active = false;
    m_periodNumber = 0;
}

void SessionStatistics::addPlayedTrack(float seconds)
{
    if (seconds > kShortTrackSeconds) {
        ++m_tracksOver20;
    } else {
        ++m_tracksUpTo20;
    }
}

void SessionStatistics::addHardwareName(const String& name)
{
    // Names stay in the order they were first added, and endSession sends one event for each.
    if (std::find(m_hardwareNames.begin(), m_hardwareNames.end(), name) == m_hardwareNames.end()) {
        m_hardwareNames.push_back(name);
    }
}

} // namespace zo::kesk
