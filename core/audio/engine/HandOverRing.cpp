#include "core/audio/engine/HandOverRing.h"

#include <algorithm>

#include "vekit/base/RealtimeLog.h"

namespace zo::kesk {

using zo::logger::RealtimeEvent;
using zo::logger::RealtimeLog;

HandOverRing::HandOverRing(uint32_t capacityFrames, uint32_t maxPullFrames)
    : m_ring(2 * std::max(capacityFrames, 1u))
    , m_maxPull(std::max(maxPullFrames, kFadeFrames))
    , m_scratch(new float[2 * static_cast<size_t>(m_maxPull)]())
{
}

// Producer thread: no allocation, no lock.
bool HandOverRing::push(const float* interleaved, uint32_t frames)
{
    m_pushFrames.store(frames, std::memory_order_relaxed);
    const uint32_t samples = 2 * frames;
    // A buffer goes in whole or not at all: the channels stay aligned.
    if (m_ring.capacity() - m_ring.available() < samples) {
        m_lost.fetch_add(1, std::memory_order_relaxed);
        RealtimeLog::report(RealtimeEvent::kInterAppBufferLost, frames);
        return false;
    }
    m_ring.push(interleaved, samples);
    return true;
}

void HandOverRing::resetWindow()
{
    m_windowPulls = 0;
}

// Consumer thread: no allocation, no lock. Frames from `from` on fall silent,
// fading from the last frame played over kFadeFrames.
void HandOverRing::playSilence(float* left, float* right, uint32_t frames, uint32_t from)
{
    for (uint32_t i = from; i < frames; ++i) {
        const uint32_t k = i - from;
        const float w = k < kFadeFrames ? 1.0f - static_cast<float>(k + 1) / kFadeFrames : 0.0f;
        left[i] = m_last[0] * w;
        right[i] = m_last[1] * w;
    }
    m_last[0] = m_last[1] = 0.0f;
}

// Consumer thread: no allocation, no lock.
void HandOverRing::pull(float* left, float* right, uint32_t frames)
{
    frames = std::min(frames, m_maxPull);
    if (frames == 0)
        return;
    const uint32_t engineFrames = m_pushFrames.load(std::memory_order_relaxed);
    const uint32_t target = frames + engineFrames;
    uint32_t fill = fillFrames();

    if (m_waiting) {
        if (engineFrames == 0 || fill < target) {
            playSilence(left, right, frames, 0);
            if (m_played)
                m_inserted.fetch_add(frames, std::memory_order_relaxed);
            return;
        }
        m_waiting = false;
        m_played = true;
        m_fadeIn = true;
        resetWindow();
    }

    if (fill < frames) {
        // Ran dry: what is there fades out (at most kFadeFrames of it), the
        // rest of the pull is silence; the remainder waits for the refill.
        const uint32_t n = std::min(fill, kFadeFrames);
        m_ring.pop(m_scratch.get(), 2 * n);
        for (uint32_t i = 0; i < n; ++i) {
            const float w = 1.0f - static_cast<float>(i + 1) / kFadeFrames;
            left[i] = m_scratch[2 * i] * w;
            right[i] = m_scratch[2 * i + 1] * w;
            m_last[0] = left[i];
            m_last[1] = right[i];
        }
        playSilence(left, right, frames, n);
        m_waiting = true;
        m_inserted.fetch_add(frames - n, std::memory_order_relaxed);
        RealtimeLog::report(RealtimeEvent::kInterAppSilenceInserted, frames - n);
        return;
    }

    // A standing excess (every one of the last pulls found more than half an
    // engine buffer above the target): drop the oldest frames down to the
    // target.
    m_recentFills[m_windowPulls % kWindowPulls] = fill;
    ++m_windowPulls;
    bool crossfade = false;
    if (m_windowPulls >= kWindowPulls) {
        const uint32_t standing = *std::min_element(std::begin(m_recentFills), std::end(m_recentFills));
        if (standing > target + engineFrames / 2) {
            const uint32_t drop = std::min(fill - target, fill - frames);
            if (drop >= kFadeFrames) {
                m_ring.pop(m_fade, 2 * kFadeFrames);
                m_ring.skip(2 * (drop - kFadeFrames));
                fill -= drop;
                crossfade = true;
                m_dropped.fetch_add(drop, std::memory_order_relaxed);
                RealtimeLog::report(RealtimeEvent::kInterAppFramesDropped, drop);
            }
            resetWindow();
        }
    }

    m_ring.pop(m_scratch.get(), 2 * frames);
    for (uint32_t i = 0; i < frames; ++i) {
        left[i] = m_scratch[2 * i];
        right[i] = m_scratch[2 * i + 1];
    }
    for (uint32_t i = 0; i < kFadeFrames && i < frames; ++i) {
        const float w = static_cast<float>(i + 1) / kFadeFrames;
        if (crossfade) {
            left[i] = m_fade[2 * i] * (1.0f - w) + left[i] * w;
            right[i] = m_fade[2 * i + 1] * (1.0f - w) + right[i] * w;
        } else if (m_fadeIn) {
            left[i] *= w;
            right[i] *= w;
        }
    }
    m_fadeIn = false;
    m_last[0] = left[frames - 1];
    m_last[1] = right[frames - 1];
}

} // namespace zo::kesk
