#pragma once

#include <atomic>
#include <cstdint>

namespace zo::kesk {

// The latest on/off state and three pad values (0..1) of the effect in one
// slot of a track. The main thread writes, the audio thread reads once per
// buffer; only the last values written before a buffer are heard, so a
// controller knob turned fast never fills a queue or lags behind.
//
// A sequence lock over atomics: the writer makes the sequence odd, stores
// the values and makes it even again; a reader that sees an odd or changed
// sequence skips this buffer and tries again at the next. Nothing blocks.
class EffectControlSlot {
public:
    struct Values {
        int32_t effectId = -1;
        bool on = false;
        float p1 = 0.0f;
        float p2 = 0.0f;
        float p3 = 0.0f;
    };

    // Main thread (the one writer).
    void write(const Values& values)
    {
        // Release stores: the odd sequence cannot move after a value, and no
        // value can move after the closing even sequence.
        const uint32_t sequence = m_sequence.load(std::memory_order_relaxed);
        m_sequence.store(sequence + 1, std::memory_order_relaxed);
        m_effectId.store(values.effectId, std::memory_order_release);
        m_on.store(values.on, std::memory_order_release);
        m_p1.store(values.p1, std::memory_order_release);
        m_p2.store(values.p2, std::memory_order_release);
        m_p3.store(values.p3, std::memory_order_release);
        m_sequence.store(sequence + 2, std::memory_order_release);
    }

    // Audio thread: no allocation, no lock. True with a consistent copy and
    // its sequence number when values were written since lastSequence.
    bool readIfNewer(uint32_t lastSequence, Values& values, uint32_t& sequence) const
    {
        const uint32_t before = m_sequence.load(std::memory_order_acquire);
        if (before == lastSequence || (before & 1u) != 0)
            return false;
        // Acquire loads: a value from a later write makes that write's odd
        // sequence visible to the check below.
        values.effectId = m_effectId.load(std::memory_order_acquire);
        values.on = m_on.load(std::memory_order_acquire);
        values.p1 = m_p1.load(std::memory_order_acquire);
        values.p2 = m_p2.load(std::memory_order_acquire);
        values.p3 = m_p3.load(std::memory_order_acquire);
        if (m_sequence.load(std::memory_order_relaxed) != before)
            return false;
        sequence = before;
        return true;
    }

private:
    std::atomic<uint32_t> m_sequence { 0 };
    std::atomic<int32_t> m_effectId { -1 };
    std::atomic<bool> m_on { false };
    std::atomic<float> m_p1 { 0.0f };
    std::atomic<float> m_p2 { 0.0f };
    std::atomic<float> m_p3 { 0.0f };
};

} // namespace zo::kesk
