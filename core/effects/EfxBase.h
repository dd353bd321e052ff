#pragma once

#include <cstdint>

namespace zo::kesk {

// Base of every audio effect. An effect is built on the main thread by the
// factory, handed to a track's effect slot through the track's message queue
// and from then on called only by the audio thread. Parameters always arrive
// as three floats 0..1 (an effect pad's x and y and a third value); each
// class maps them to its own physical values. Samples are 8.24 integers, left
// and right in separate buffers of at most 4096 frames at 44100 Hz.
class EfxBase {
public:
    EfxBase() = default;
    virtual ~EfxBase() = default;

    EfxBase(const EfxBase&) = delete;
    EfxBase& operator=(const EfxBase&) = delete;

    // Audio thread: no allocation, no lock.
    virtual void SetEnabled(bool on) { m_enabled = on; }
    // Audio thread: switches the effect off.
    virtual void Reset() { SetEnabled(false); }
    // Audio thread: takes new pad values.
    virtual void UpdateParameters(float p1, float p2, float p3)
    {
        if (ParametersAreFinite(p1, p2, p3))
            SetParameters(p1, p2, p3);
    }
    // Audio thread: processes the buffer in place; position is the engine
    // sample of the first frame.
    virtual void Process(int64_t position, int32_t* left, int32_t* right, int64_t frames) = 0;
    // Audio thread: origin is the engine sample of a bar start, samplesPerBar
    // the bar length in samples.
    virtual void SetBeatGrid(int64_t origin, double samplesPerBar)
    {
        m_samplesPerBar = samplesPerBar;
        m_samplesPerBarWhole = static_cast<int64_t>(samplesPerBar);
        m_gridOrigin = origin;
    }
    // True for an effect that still sounds after its input fell silent.
    virtual bool HasTail() const { return false; }
    // Maps the three pad values to the effect's own values.
    virtual void SetParameters(float p1, float p2, float p3) = 0;

    bool IsEnabled() const { return m_enabled; }
    bool AcceptsParameters() const { return m_acceptsParameters; }
    // The id of the effect slot record that created the effect.
    int32_t GetId() const { return m_id; }
    void SetId(int32_t id) { m_id = id; }
    int64_t GetGridOrigin() const { return m_gridOrigin; }
    double GetSamplesPerBar() const { return m_samplesPerBar; }
    int64_t GetSamplesPerBarWhole() const { return m_samplesPerBarWhole; }

    // Audio thread: the engine sample of the next step boundary after
    // position on the beat grid (step in samples). The last whole step of a
    // bar ends at the next bar line, which absorbs the remainder; step 0 (or
    // less) gives 0.
    int64_t NextStepBoundary(int64_t position, int64_t step) const;

    // True when all three pad values are numbers; a message carrying NaN or
    // an infinity changes nothing.
    static bool ParametersAreFinite(float p1, float p2, float p3);

protected:
    // Engine sample of the start of the bar that holds position (0 without a
    // grid); barIndex gets the bar's number counted from the grid origin.
    int64_t BarStartOf(int64_t position, double* barIndex = nullptr) const;

    bool m_enabled = false;
    bool m_acceptsParameters = true;
    int32_t m_id = 0;
    int64_t m_samplesPerBarWhole = 1;
    int64_t m_gridOrigin = 0;
    double m_samplesPerBar = 1.0;
};

} // namespace zo::kesk
