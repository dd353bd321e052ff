/*
 * Tracks one effect slot's state and turns its changes into usage events. Setters that report call
 * ReportUsage before storing the new values, because it finds switch-ons, switch-offs and locks by
 * comparing the new state with the members. On-time and switch-on counts build up there until
 * FlushStats sends and clears them.
 */
#include "core/effects/EffectSlot.h"

#include <map>

#include "core/effects/EffectNameTables.h"
#include "vekit/base/Analytics.h"
#include "vekit/base/CurrentTime.h"
#include "vekit/base/String.h"

namespace zo::kesk {

namespace {

int32_t& idCounter()
{
    static int32_t counter = 1;
    return counter;
}

// Untimed usage event with one "effectType" parameter.
void reportEffectEvent(const char* name, const zo::vekit::String& effectName)
{
    Analytics::logEvent(name, "effectType", effectName, false);
}

} // namespace

EffectSlot::EffectSlot()
{
    NextId(m_id);
}

void EffectSlot::NextId(int32_t& id)
{
    // The caller gets the value before the increment, so the first id is 1 and the next 2.
    id = idCounter()++;
}

void EffectSlot::SetType(int32_t type)
{
    if (type == m_type)
        return;
    // Must run before m_type changes, since the totals are sent under the name of the type they
    // were gathered for.
    FlushStats();
    m_type = type;
}

void EffectSlot::ReportUsage(bool newOn, bool newLocked)
{
    const double now = zo::vekit::currentTime();
    const zo::vekit::String name = effectNameForType(m_type);
    // Sent for the first switch-on after a flush; m_selectReported holds back the later ones.
    if (!m_on && newOn && !m_selectReported)
        reportEffectEvent("Select an Effect", name);
    if (newOn) {
        m_selectReported = true;
        if (!m_on) {
            m_onSince = now;
            ++m_cumulativeEvents;
        }
    } else if (m_on) {
        m_cumulativeTime += now - m_onSince;
    }
    // SetLocked on a slot that is on reports here. On one that is off it only leaves
    // m_lockReported false, and the check at the end reports the lock at the next switch-on.
    if (newLocked && !m_locked) {
        if (newOn)
            reportEffectEvent("Lock Effect", name);
        m_lockReported = m_on;
        return;
    }
    if (m_locked && !m_on && newOn && !m_lockReported)
        reportEffectEvent("Lock Effect", name);
}

void EffectSlot::SetOn(bool on)
{
    ReportUsage(on, m_locked);
    // Set after ReportUsage, which would otherwise skip the event. Switching off and on again
    // under the same lock then stays silent.
    if (on && m_locked)
        m_lockReported = true;
    m_on = on;
}

void EffectSlot::SetLocked(bool locked)
{
    ReportUsage(m_on, locked);
    m_locked = locked;
}

void EffectSlot::Set(bool on, bool locked, float p1, float p2, float p3)
{
    ReportUsage(on, locked);
    m_on = on;
    m_parameters[0] = p1;
    m_parameters[1] = p2;
    m_parameters[2] = p3;
    m_locked = locked;
}

void EffectSlot::SetLockedParameters(bool locked, float a, float b, float c)
{
    m_lockedParameters[0] = a;
    m_lockedParameters[1] = b;
    m_lockedParameters[2] = c;
    m_locked = locked;
}

void EffectSlot::FlushStats()
{
    if (m_type != 0 && m_cumulativeEvents > 0) {
        const zo::vekit::String name = effectNameForType(m_type);
        if (!name.isEmpty()) {
            // A slot still on has its running stretch added and its start moved to now, so no time
            // counts twice: on at 10 s and flushed at 13 s sends 3 s, and switching off at 15 s
            // adds 2 s to the next total.
            if (m_on) {
                const double now = zo::vekit::currentTime();
                m_cumulativeTime += now - m_onSince;
                m_onSince = now;
            }
            const std::map<zo::vekit::String, zo::vekit::String> parameters = {
                { "EffectType", name },
                { "CumulativeTime", zo::vekit::String::format("%.3f", m_cumulativeTime) },
                { "CumulativeEvents", zo::vekit::String::format("%d", m_cumulativeEvents) },
            };
            Analytics::logEvent("Effect Stats", parameters, false);
        }
    }
    // Cleared even when nothing was sent, so a new type starts from zero.
    m_cumulativeTime = 0.0;
    m_cumulativeEvents = 0;
    m_selectReported = false;
}

} // namespace zo::kesk
