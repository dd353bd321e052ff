#pragma once

#include <memory>

#include "core/dsp/GainSmoother.h"
#include "core/dsp/ScaleQuantizer.h"
#include "core/effects/BouncyPlayer.h"
#include "core/effects/EffectMath.h"
#include "core/effects/EfxBase.h"
#include "core/effects/EfxBouncyBuffer.h"

namespace zo::kesk {

// The stutter effects (types 10, 11, 13 and 21): captures the track from the
// moment it is switched on and replays the start of the capture as a loop
// retriggered on a grid of loop lengths, with short crossfades between
// repetitions. Mode flags chosen by the factory: synced lengths follow the
// bar (11, 21), stepped lengths come from a six-step table (21), wet/dry
// lets p2 set the mix (21), gate cuts each repetition short (13).
class EfxBouncy : public EfxBase {
public:
    static constexpr int64_t kBarCapacity = 264600; // samples, 6 s
    static constexpr int32_t kScratchSize = 4096;

    EfxBouncy();

    // Set by the factory right after construction.
    void SetModes(bool synced, bool steppedLengths, bool wetDry, bool gate);

    void SetEnabled(bool on) override;
    void Process(int64_t position, int32_t* left, int32_t* right, int64_t frames) override;
    void SetBeatGrid(int64_t origin, double samplesPerBar) override;
    void SetParameters(float p1, float p2, float p3) override;

    bool IsSynced() const { return m_synced; }
    bool HasSteppedLengths() const { return m_steppedLengths; }
    bool IsWetDry() const { return m_wetDry; }
    bool IsGate() const { return m_gate; }
    float GetLength() const { return m_length; }
    float GetRate() const { return m_rate; }
    int64_t GetStartDelay() const { return m_startDelay; }
    int64_t GetCaptureSkip() const { return m_captureSkip; }
    int64_t GetCapturedCount() const { return m_captureLeft.Count(); }
    int64_t GetBarOffset() const { return m_barOffset; }

private:
    // Copies the buffer into the bar buffers and, once the skip ran out,
    // into the capture buffers; false when a piece would leave the bar
    // buffers.
    bool CaptureBar(int64_t position, const int32_t* left, const int32_t* right, int64_t frames);
    void Trigger(bool first);
    void AppendCapture(const int32_t* left, const int32_t* right, int64_t count);
    void RenderPlayers(int32_t* wetLeft, int32_t* wetRight, int32_t n);

    std::unique_ptr<int32_t[]> m_barLeft;
    std::unique_ptr<int32_t[]> m_barRight;
    EfxBouncyBuffer m_captureLeft;
    EfxBouncyBuffer m_captureRight;
    // Pair A then pair B, left then right.
    BouncyPlayer m_players[4];
    int32_t m_readScratch[kScratchSize];
    int32_t m_signalScratch[kScratchSize];
    int32_t m_wetLeft[kEffectMaxFrames];
    int32_t m_wetRight[kEffectMaxFrames];
    float m_length = 0.0f;
    float m_currentLength = 0.0f;
    float m_lengthMultiplier = 0.0f;
    int64_t m_countdown = 0;
    int64_t m_startDelay = 0;
    int64_t m_barOffset = 0;
    int64_t m_captureBarLength = 0;
    int64_t m_captureSkip = 0;
    uint32_t m_note = 0;
    float m_rate = 1.0f;
    ScaleQuantizer m_quantizerA;
    ScaleQuantizer m_quantizerB;
    bool m_synced = false;
    bool m_steppedLengths = false;
    bool m_wetDry = false;
    bool m_gate = false;
    bool m_ready = false;
    bool m_activePair = false;
    bool m_turningOff = false;
    bool m_loopStarted = false;
    int64_t m_gateLength = 0;
    GainSmoother m_dryGain;
    GainSmoother m_wetGain;
};

} // namespace zo::kesk
