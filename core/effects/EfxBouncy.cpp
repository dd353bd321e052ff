/*
 * Records the input and, once switched on, replays the start of the recording again and again.
 * Process first feeds the bar buffers, even while the effect is off, then cuts the buffer at each
 * countdown so that retriggers fall on the exact sample, renders the players into the wet buffers
 * and mixes these with the input. SetEnabled works from the bar offset left by the last Process
 * and the length left by SetParameters, so modes, grid and parameters belong before switching on.
 */
#include "core/effects/EfxBouncy.h"

#include <algorithm>
#include <cmath>

#include "core/dsp/DspPrimitives.h"
#include "vekit/base/MusicalHelpers.h"

namespace zo::kesk {

namespace {

constexpr float kSteppedMultipliers[6] = { 1.0f, 0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f };

} // namespace

EfxBouncy::EfxBouncy()
    : m_barLeft(new int32_t[kBarCapacity]())
    , m_barRight(new int32_t[kBarCapacity]())
{
    m_captureLeft.Allocate(kBarCapacity, 4);
    m_captureRight.Allocate(kBarCapacity, 4);
    m_players[0].Bind(&m_captureLeft);
    m_players[1].Bind(&m_captureRight);
    m_players[2].Bind(&m_captureLeft);
    m_players[3].Bind(&m_captureRight);
    m_quantizerA.SetScale(4);
    m_quantizerA.SetBaseNote(52);
    m_quantizerB.SetScale(4);
    m_quantizerB.SetBaseNote(64);
    m_wetGain.SetTarget(0.0f);
    m_dryGain.SetTarget(1.0f);
    m_ready = true;
}

// The flags take effect on length and rate at the next SetParameters; values already worked out
// stay as they are.
void EfxBouncy::SetModes(bool synced, bool steppedLengths, bool wetDry, bool gate)
{
    m_synced = synced;
    m_steppedLengths = steppedLengths;
    m_wetDry = wetDry;
    m_gate = gate;
}

// Audio thread: no allocation, no lock.
void EfxBouncy::SetParameters(float p1, float p2, float)
{
    const float x = std::clamp(p1, 0.0f, 1.0f);
    const float spb = static_cast<float>(m_samplesPerBar);
    if (m_synced) {
        if (m_steppedLengths) {
            // Six equal zones of x: 0.5 selects entry 3, an eighth of a bar. The clamp catches x =
            // 1, which would give index 6.
            m_lengthMultiplier = kSteppedMultipliers[std::clamp(static_cast<int>(x * 6.0f), 0, 5)];
            m_length = m_lengthMultiplier * spb;
        } else {
            m_length = ::beatDivisionLength(x, spb);
            m_lengthMultiplier = 1.0f;
        }
        m_length = std::clamp(m_length, 1600.0f, static_cast<float>(kBarCapacity));
    } else {
        // Squared curve from 22050 samples at x = 0 down to 1600 at x = 1; x = 0.5 gives 6712.5.
        m_length = std::max(std::min((1.0f - x) * (1.0f - x) * 20450.0f + 1600.0f, 44100.0f), 1600.0f);
        m_lengthMultiplier = 1.0f;
    }
    const float y = std::clamp(p2, 0.0f, 1.0f);
    if (!m_synced) {
        m_note = 0;
        m_currentLength = m_length;
        // Flat from 0.4 to 0.6, so the middle of the pad keeps rate 1; y = 0.2 gives 0.75 and y =
        // 0.8 gives 1.5.
        m_rate = y < 0.4f ? 0.5f + 0.5f * y / 0.4f : y > 0.6f ? 1.0f + (y - 0.6f) / 0.4f : 1.0f;
    } else {
        m_rate = 1.0f;
        if (y < 0.4f)
            m_note = static_cast<uint32_t>(m_quantizerA.Quantize(y / 0.4f));
        else if (y > 0.6f)
            m_note = static_cast<uint32_t>(m_quantizerB.Quantize((y - 0.6f) / 0.4f));
        else
            m_note = 64;
    }
    if (m_gate) {
        m_note = 64;
        m_rate = 1.0f;
    }
    if (m_wetDry) {
        m_note = 0;
        // Fits the capture to the current bar: recorded at 88200 samples per bar and replayed at
        // 80000, it runs at 1.1025. Until something is captured the rate stays as set above.
        if (m_samplesPerBarWhole != 0 && m_captureBarLength != 0)
            m_rate = static_cast<float>(m_captureBarLength) / static_cast<float>(m_samplesPerBar);
        m_wetGain.SetTarget(y);
        m_dryGain.SetTarget(1.0f - y);
    }
    m_gateLength = std::max<int64_t>(static_cast<int64_t>((1.0f - y) * m_length), 1600);
}

// Audio thread: no allocation, no lock.
void EfxBouncy::SetBeatGrid(int64_t origin, double samplesPerBar)
{
    EfxBase::SetBeatGrid(origin, samplesPerBar);
    if (m_synced && m_steppedLengths) {
        // A tempo change rescales the length without waiting for new pad values; Process sees that
        // it differs from m_currentLength and realigns the countdown.
        m_length = std::min(static_cast<float>(m_samplesPerBar) * m_lengthMultiplier, 44100.0f);
        if (m_samplesPerBarWhole != 0 && m_captureBarLength != 0)
            m_rate = static_cast<float>(m_captureBarLength) / static_cast<float>(m_samplesPerBar);
    }
}

void EfxBouncy::AppendCapture(const int32_t* left, const int32_t* right, int64_t count)
{
    // Append counts bytes, and a sample takes 4.
    m_captureLeft.Append(left, count * 4);
    m_captureRight.Append(right, count * 4);
}

// Audio thread: no allocation, no lock.
void EfxBouncy::SetEnabled(bool on)
{
    if (on && !m_enabled) {
        m_captureLeft.Clear();
        m_captureRight.Clear();
        m_captureBarLength = 0;
        m_currentLength = 0.0f;
        m_activePair = false;
        m_loopStarted = false;
        m_gateLength = 0;
        m_captureSkip = 0;
        m_countdown = 0;
        m_startDelay = 0;
        for (BouncyPlayer& player : m_players)
            player.Stop();
        const int64_t eighth = m_samplesPerBarWhole / 8;
        if (eighth > 0) {
            const int64_t sixteenth = m_samplesPerBarWhole / 16;
            const int64_t offset = m_barOffset % eighth;
            const int64_t eighthStart = m_barOffset - offset;
            // Past the middle of an eighth, capture and loop both wait for the next one. With bar
            // 88200 and bar offset 30000, the eighth is 11025 and the offset in it 7950, above
            // 5512, so both wait 3075 samples.
            if (offset > sixteenth) {
                m_captureSkip = m_startDelay = eighth - offset;
            } else {
                // Early in an eighth, its beginning is fetched from the bar buffers so that the
                // capture still starts on the eighth: at bar offset 24050 these are the 2000
                // samples from 22050 on. With a loop of 11025 the start delay is then 9025.
                if (eighthStart >= 0 && m_barOffset <= kBarCapacity)
                    AppendCapture(m_barLeft.get() + eighthStart, m_barRight.get() + eighthStart, offset);
                const int64_t loop = static_cast<int64_t>(m_length);
                m_startDelay = loop >= 1 ? loop - ((m_barOffset % m_samplesPerBarWhole) % loop) : 0;
            }
            m_currentLength = m_length;
            // Spans the delay plus one whole repetition, so the first retrigger comes one length
            // after the loop starts.
            m_countdown = static_cast<int64_t>(static_cast<float>(m_startDelay) + m_length);
        }
        // Only the Razidoriru's p2 sets the mix; the other stutters play
        // fully wet while on.
        if (!m_wetDry) {
            m_wetGain.SetTarget(1.0f);
            m_dryGain.SetTarget(0.0f);
        }
    } else if (!on && m_enabled) {
        // While the start delay runs the loop has not been heard yet, so no fade-out is needed.
        if (m_startDelay < 1) {
            m_turningOff = true;
            m_wetGain.SetTarget(0.0f);
            m_dryGain.SetTarget(1.0f);
        }
    }
    m_enabled = on;
}

bool EfxBouncy::CaptureBar(int64_t position, const int32_t* left, const int32_t* right, int64_t frames)
{
    const int64_t spb = m_samplesPerBarWhole;
    // Taken from the grid anew for each buffer, so the offset follows a moved origin and a
    // fractional bar length.
    m_barOffset = std::min(position - BarStartOf(position), kBarCapacity);
    int64_t done = 0;
    while (done < frames) {
        const int64_t n = std::min(spb - m_barOffset, frames - done);
        if (n < 1 || m_barOffset < 0 || m_barOffset + n > kBarCapacity)
            return false;
        copySamples(left + done, static_cast<int>(n), m_barLeft.get() + m_barOffset);
        copySamples(right + done, static_cast<int>(n), m_barRight.get() + m_barOffset);
        if (m_captureSkip < 1) {
            AppendCapture(left + done, right + done, n);
        } else if (m_captureSkip < n) {
            // With pieces of 1024, a skip of 3075 drops three whole pieces and the first 3 samples
            // of the fourth.
            AppendCapture(left + done + m_captureSkip, right + done + m_captureSkip, n - m_captureSkip);
            m_captureSkip = 0;
        } else {
            m_captureSkip -= n;
        }
        m_barOffset += n;
        if (m_barOffset >= spb)
            m_barOffset = 0;
        done += n;
    }
    if (m_captureBarLength == 0)
        m_captureBarLength = spb;
    return true;
}

void EfxBouncy::Trigger(bool first)
{
    uint32_t note = m_note;
    float rate = m_rate;
    // The first pass plays while the capture is still being filled; a rate above 1 could overtake
    // the write position, past which the buffer reads as zeros.
    if (first) {
        note = std::min<uint32_t>(note, 64);
        rate = std::min(rate, 1.0f);
    }
    // The pairs take turns: one starts while the other is released, so successive repetitions can
    // overlap.
    BouncyPlayer* start = m_activePair ? &m_players[0] : &m_players[2];
    BouncyPlayer* other = m_activePair ? &m_players[2] : &m_players[0];
    for (int i = 0; i < 2; ++i) {
        start[i].Start(static_cast<int32_t>(note), rate);
        if (m_gate)
            start[i].SetReleaseAfter(m_gateLength);
        other[i].Release();
    }
    m_activePair = !m_activePair;
}

void EfxBouncy::RenderPlayers(int32_t* wetLeft, int32_t* wetRight, int32_t n)
{
    m_players[0].Render(m_readScratch, m_signalScratch, kScratchSize, wetLeft, n);
    m_players[2].Render(m_readScratch, m_signalScratch, kScratchSize, wetLeft, n);
    m_players[1].Render(m_readScratch, m_signalScratch, kScratchSize, wetRight, n);
    m_players[3].Render(m_readScratch, m_signalScratch, kScratchSize, wetRight, n);
}

// Audio thread: no allocation, no lock.
void EfxBouncy::Process(int64_t position, int32_t* left, int32_t* right, int64_t frames)
{
    if (!m_ready || frames < 1 || frames > kEffectMaxFrames)
        return;
    if (position >= 0 && m_samplesPerBarWhole != 0 && !CaptureBar(position, left, right, frames))
        return;
    // m_length is 0 until parameters have arrived, and the input then passes unchanged.
    if ((!m_enabled && !m_turningOff) || m_length == 0.0f)
        return;
    if (m_turningOff) {
        for (BouncyPlayer& player : m_players)
            player.Release();
    }
    // Frames inside the start delay are not rendered, so they have to be zero beforehand.
    clearSamples(m_wetLeft, static_cast<int>(frames));
    clearSamples(m_wetRight, static_cast<int>(frames));
    const int64_t loop = std::max<int64_t>(static_cast<int64_t>(m_length), 1);
    int64_t done = 0;
    while (done < frames) {
        const int64_t p = position + done;
        bool trigger = false;
        if (m_synced) {
            if (m_currentLength != m_length) {
                m_currentLength = m_length;
                // A new length moves the countdown to the new grid but retriggers only if the old
                // count had already run out.
                trigger = m_countdown < 1;
                m_countdown = NextStepBoundary(p, loop) - p;
            } else if (m_countdown < 1) {
                m_countdown = NextStepBoundary(p, loop) - p;
                trigger = true;
            }
        } else if (m_countdown <= 0) {
            m_countdown = loop;
            trigger = true;
        }
        // A grid that gives no boundary ahead still moves on by one loop.
        if (m_countdown < 1)
            m_countdown = loop;
        if (trigger && !m_turningOff)
            Trigger(false);
        int64_t n = std::min(frames - done, m_countdown);
        if (n < 1)
            break;
        if (m_startDelay >= 1) {
            n = std::min(n, m_startDelay);
            m_startDelay -= n;
            if (m_startDelay == 0) {
                m_loopStarted = true;
                Trigger(true);
            }
        } else {
            RenderPlayers(m_wetLeft + done, m_wetRight + done, static_cast<int32_t>(n));
        }
        m_countdown -= n;
        done += n;
    }
    // Until the loop starts the input is left as it is; mixing here would blend in the empty wet
    // buffers.
    if (m_startDelay >= 1 && !m_loopStarted && !m_turningOff)
        return;
    const int n = static_cast<int>(frames);
    mixDryWet(m_dryGain, m_wetGain, left, right, m_wetLeft, m_wetRight, n);
    m_loopStarted = false;
    // Turning off lasts one buffer: while the effect stays disabled, the next call returns before
    // rendering.
    m_turningOff = false;
}

} // namespace zo::kesk
