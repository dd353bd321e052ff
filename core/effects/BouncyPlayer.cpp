/*
 * Drives one replay voice over a capture buffer. Start picks unity or resampled reading and resets
 * position and gain, then each Render call fetches source samples and passes them to Envelope,
 * which adds them to the output on top of what is there. Resampled blocks go through ReadResampled
 * in pieces. Between pieces m_pullPosition, m_phase and m_carried together hold the read place, so
 * they must change together. The voice ends when Envelope's release fade reaches zero gain.
 */
#include "core/effects/BouncyPlayer.h"

#include <algorithm>
#include <cmath>

#include "core/dsp/DspPrimitives.h"
#include "core/effects/EfxBouncyBuffer.h"

namespace zo::kesk {

namespace {

double noteFrequency(int32_t note)
{
    return std::pow(2.0, static_cast<double>(static_cast<float>(note - 69) / 12.0f)) * 440.0;
}

} // namespace

// Audio thread: no allocation, no lock.
void BouncyPlayer::Start(int32_t note, float rate)
{
    const int32_t root = m_buffer ? m_buffer->GetRootNote() : kRootNote;
    if (note == root) {
        m_resampling = false;
    } else {
        const float r
            = note != 0 ? static_cast<float>(noteFrequency(note)) / static_cast<float>(noteFrequency(root)) : rate;
        // A ratio that is NaN, not above zero or above 64 leaves the voice untouched, so one that
        // is already playing plays on.
        if (!(r > 0.0f) || r > 64.0f)
            return;
        // Q19 source samples per output sample: a ratio of 1.5 gives 786432.
        m_step = static_cast<uint32_t>(r * 524288.0f);
        m_phase = 0;
        m_resampling = true;
    }
    m_pullPosition = 0;
    m_playing = true;
    m_attacking = true;
    m_releasing = false;
    m_carried = 0;
    m_gain = 0;
    // Replaces any earlier release time, so SetReleaseAfter must follow Start. Left alone, the
    // release begins after a million samples.
    m_releaseCountdown = 1000000;
}

bool BouncyPlayer::ReadResampled(int32_t* readScratch, int32_t* signal, int32_t scratchSize, int32_t n)
{
    // Counts window samples up to the right neighbour of the last read point. From phase 0 at step
    // 0.5, four outputs end at 1.5, so need is 1 + 2 = 3.
    const int64_t need = ((m_phase + static_cast<int64_t>(m_step) * (n - 1)) >> 19) + 2;
    if (need - m_carried < 1)
        return false;
    const int64_t fetch = std::min<int64_t>(need - m_carried, scratchSize - m_carried);
    const int32_t* window = nullptr;
    // Carried samples are not stored; the window starts that much earlier and reads them again.
    m_buffer->GetSamples(m_pullPosition - m_carried, m_carried + fetch, window, readScratch);
    const int64_t available = m_carried + fetch;
    m_pullPosition += fetch;
    m_carried = 0;
    for (int32_t i = 0; i < n; ++i) {
        // The caller's piece size keeps the window inside what was fetched.
        const int64_t index = std::min<int64_t>(m_phase >> 19, available - 2);
        signal[i] = crossfadeQ15(window + std::max<int64_t>(index, 0), static_cast<int32_t>((m_phase >> 4) & 0x7fff));
        m_phase += m_step;
    }
    // Rebases the phase on the next unfetched sample. In the example above it stands at 2.0, and
    // less 3 it is -1.0, so one sample is carried and the next piece starts on sample 2 at phase
    // 0.
    const int64_t old = m_phase;
    m_phase -= need << 19;
    if (m_phase < 0) {
        if ((old >> 19) < need) {
            m_carried = 1;
            m_phase += 1 << 19;
        }
        if ((old >> 19) + 1 < need) {
            m_carried = 2;
            m_phase += 1 << 19;
        }
        if (m_phase < 0)
            m_phase = m_carried = 0;
    }
    return true;
}

void BouncyPlayer::Envelope(const int32_t* signal, int32_t* out, int32_t n)
{
    int32_t done = 0;
    while (done < n && m_playing) {
        int32_t piece = n - done;
        const bool wasReleasing = m_releasing;
        if (!m_releasing) {
            if (m_releaseCountdown <= 0)
                m_releasing = true;
            else
                piece = static_cast<int32_t>(std::min<int64_t>(piece, m_releaseCountdown));
        }
        int32_t reached = m_gain;
        // Tested before the release, so a release due during the attack waits until the attack is
        // over.
        if (m_attacking) {
            addSamplesRamped(signal + done, piece, m_gain, 0x7fff, out + done, &reached);
            m_gain = static_cast<int16_t>(reached);
            if (m_gain >= 0x7f80)
                m_attacking = false;
        } else if (m_releasing) {
            addSamplesRamped(signal + done, piece, m_gain, 0, out + done, &reached);
            m_gain = static_cast<int16_t>(reached);
            if (m_gain == 0)
                Stop();
        } else {
            addSamples(signal + done, piece, out + done);
        }
        if (!wasReleasing && !m_releasing)
            m_releaseCountdown -= piece;
        done += piece;
    }
}

// Audio thread: no allocation, no lock.
void BouncyPlayer::Render(int32_t* readScratch, int32_t* signalScratch, int32_t scratchSize, int32_t* out, int32_t n)
{
    if (!m_buffer || !m_playing || n < 1 || scratchSize < 8)
        return;
    n = std::min(n, scratchSize);
    if (!m_resampling) {
        const int32_t* window = nullptr;
        m_buffer->GetSamples(m_pullPosition, n, window, readScratch);
        m_pullPosition += n;
        copySamples(window, n, signalScratch);
        Envelope(signalScratch, out, n);
        return;
    }
    // Pieces short enough that the read window fits the read scratch with
    // the two carried samples.
    const int64_t longest = std::max<int64_t>(1, (static_cast<int64_t>(scratchSize - 6) << 19) / std::max(m_step, 1u));
    int32_t done = 0;
    while (done < n && m_playing) {
        const int32_t piece = static_cast<int32_t>(std::min<int64_t>(n - done, longest));
        if (!ReadResampled(readScratch, signalScratch, scratchSize, piece))
            return;
        Envelope(signalScratch, out + done, piece);
        done += piece;
    }
}

} // namespace zo::kesk
