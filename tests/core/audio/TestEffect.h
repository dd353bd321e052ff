#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/effects/EfxBase.h"

namespace testing_support {

// An effect that records every call it gets and adds a fixed DC level to the
// signal while enabled (or always, when told). Its destructor counts.
class TestEffect : public zo::kesk::EfxBase {
public:
    explicit TestEffect(int32_t id, bool tail = false, int32_t dc = 0)
        : m_tail(tail)
        , m_dc(dc)
    {
        SetId(id);
        calls.reserve(64);
    }
    ~TestEffect() override { ++destroyed(); }

    static int& destroyed()
    {
        static int count = 0;
        return count;
    }

    void SetEnabled(bool on) override
    {
        record(on ? "SetEnabled(1)" : "SetEnabled(0)");
        EfxBase::SetEnabled(on);
    }
    void UpdateParameters(float p1, float p2, float p3) override
    {
        record("UpdateParameters");
        EfxBase::UpdateParameters(p1, p2, p3);
    }
    void SetParameters(float p1, float p2, float p3) override
    {
        params[0] = p1;
        params[1] = p2;
        params[2] = p3;
    }
    void SetBeatGrid(int64_t origin, double samplesPerBar) override
    {
        record("SetBeatGrid");
        EfxBase::SetBeatGrid(origin, samplesPerBar);
    }
    bool HasTail() const override { return m_tail; }
    void Process(int64_t position, int32_t* left, int32_t* right, int64_t frames) override
    {
        ++processed;
        lastPosition = position;
        if (m_dc != 0 && (m_alwaysOn || IsEnabled())) {
            for (int64_t i = 0; i < frames; ++i) {
                left[i] += m_dc;
                right[i] += m_dc / 2;
            }
        }
    }
    void SetAlwaysOn(bool on) { m_alwaysOn = on; }

    // Fixed-size record of call names (no allocation on the audio thread
    // while fewer than 64 calls were made).
    void record(const char* name)
    {
        if (calls.size() < calls.capacity())
            calls.push_back(name);
    }

    std::vector<const char*> calls;
    float params[3] = { 0, 0, 0 };
    int processed = 0;
    int64_t lastPosition = -1;

private:
    bool m_tail;
    int32_t m_dc;
    bool m_alwaysOn = false;
};

// A sine source standing in for a playing deck: adds a sine of the given
// amplitude (1.0 = full scale) and frequency to both channels, its phase
// following the engine position. It has a tail, so a track runs it although
// no voice renders.
class SineEffect : public zo::kesk::EfxBase {
public:
    SineEffect(int32_t id, double amplitude, double hz)
        : m_amplitude(amplitude * 16777216.0)
        , m_radiansPerSample(2.0 * M_PI * hz / 44100.0)
    {
        SetId(id);
    }
    bool HasTail() const override { return true; }
    void SetParameters(float, float, float) override { }
    void Process(int64_t position, int32_t* left, int32_t* right, int64_t frames) override
    {
        for (int64_t i = 0; i < frames; ++i) {
            const auto v = static_cast<int32_t>(m_amplitude * std::sin(m_radiansPerSample * (position + i)));
            left[i] += v;
            right[i] += v;
        }
    }

private:
    double m_amplitude;
    double m_radiansPerSample;
};

} // namespace testing_support
