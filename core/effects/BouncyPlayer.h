#pragma once

#include <cstdint>

namespace zo::kesk {

class EfxBouncyBuffer;

// The replay voice of the stutter effects: plays one channel of a capture
// buffer from its start, at unity or resampled (linear, Q19 phase), with a
// 256-sample attack and release (Q15 gain moving 128 per sample). Safe on
// the audio thread.
class BouncyPlayer {
public:
    static constexpr int32_t kRootNote = 64;

    void Bind(EfxBouncyBuffer* buffer) { m_buffer = buffer; }
    // note 64 plays at unity; another non-zero note plays at its pitch
    // relative to 64; note 0 plays at rate. A rate of 0 or less starts
    // nothing.
    void Start(int32_t note, float rate);
    void Release() { m_releaseCountdown = 0; }
    void Stop() { m_playing = m_releasing = false; }
    // The release ends samples after now (its 256-sample fade included).
    void SetReleaseAfter(int64_t samples) { m_releaseCountdown = samples - 255 > 0 ? samples - 255 : 0; }
    // Adds n samples of the voice to out (n at most scratchSize).
    void Render(int32_t* readScratch, int32_t* signalScratch, int32_t scratchSize, int32_t* out, int32_t n);

    bool IsPlaying() const { return m_playing; }
    bool IsAttacking() const { return m_attacking; }
    bool IsReleasing() const { return m_releasing; }
    int64_t GetPullPosition() const { return m_pullPosition; }
    uint32_t GetStep() const { return m_step; }
    bool IsResampling() const { return m_resampling; }

private:
    // Fills signal with n samples read at the player's rate.
    bool ReadResampled(int32_t* readScratch, int32_t* signal, int32_t scratchSize, int32_t n);
    // Applies the envelope and adds the signal to out.
    void Envelope(const int32_t* signal, int32_t* out, int32_t n);

    bool m_playing = false;
    bool m_attacking = false;
    bool m_releasing = false;
    int16_t m_gain = 0;
    EfxBouncyBuffer* m_buffer = nullptr;
    int64_t m_pullPosition = 0;
    bool m_resampling = false;
    uint32_t m_step = 1u << 19;
    int64_t m_phase = 0; // Q19 within the current read window
    int32_t m_carried = 0;
    int64_t m_releaseCountdown = 0;
};

} // namespace zo::kesk
