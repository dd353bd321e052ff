#pragma once

#include <cstdint>

namespace zo::kesk {

// The main thread's record of one effect slot of a deck: the effect type,
// on/off and locked state, the three pad parameters and usage statistics
// that go to the analytics wrapper. Copies keep the id.
class EffectSlot {
public:
    // Takes the next id of the process-wide counter (starting at 1).
    EffectSlot();

    // Writes the counter's value into id and advances the counter.
    static void NextId(int32_t& id);

    // Flushes the statistics of the old type when the type changes.
    void SetType(int32_t type);
    void SetOn(bool on);
    void SetLocked(bool locked);
    void Set(bool on, bool locked, float p1, float p2, float p3);
    // Without usage reporting.
    void SetLockedParameters(bool locked, float a, float b, float c);
    void SetFlag(const bool& flag) { m_flag = flag; }
    bool IsAssigned() const { return m_id != -1 && m_type != 0 && m_slotIndex != -1; }
    // Sends "Effect Stats" for the current type (when it has a name and was
    // switched on) and clears the statistics.
    void FlushStats();

    void SetId(int32_t id) { m_id = id; }
    void SetSlotIndex(int32_t index) { m_slotIndex = index; }
    int32_t GetId() const { return m_id; }
    int32_t GetType() const { return m_type; }
    const float* GetParameters() const { return m_parameters; }
    const float* GetLockedParameters() const { return m_lockedParameters; }
    bool IsOn() const { return m_on; }
    bool IsLocked() const { return m_locked; }
    int32_t GetSlotIndex() const { return m_slotIndex; }
    bool GetFlag() const { return m_flag; }
    double GetCumulativeTime() const { return m_cumulativeTime; }
    int32_t GetCumulativeEvents() const { return m_cumulativeEvents; }

private:
    void ReportUsage(bool newOn, bool newLocked);

    int32_t m_id;
    int32_t m_type = 0;
    float m_parameters[3] = { 0, 0, 0 };
    float m_lockedParameters[3] = { 0, 0, 0 };
    bool m_on = false;
    bool m_locked = false;
    int32_t m_slotIndex = -1;
    bool m_flag = false;
    bool m_lockReported = false;
    bool m_selectReported = false;
    double m_cumulativeTime = 0.0; // seconds on since the last flush
    double m_onSince = 0.0; // wall clock, seconds
    int32_t m_cumulativeEvents = 0; // switch-ons since the last flush
};

} // namespace zo::kesk
