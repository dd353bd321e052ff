#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/audio/engine/FloatRing.h"

namespace zo::kesk {

// Hands stereo audio from the engine's audio thread to another real-time
// thread that runs on its own clock (JACK's process thread), keeping the
// delay near one engine buffer however the two clocks drift.
//
// The consumer holds the fill, measured at each pull, near a target of one
// pull plus one engine buffer (room for one late engine buffer):
// - when the fill over the last kWindowPulls pulls stood more than half an
//   engine buffer above the target (the producer's clock is faster),
//   the oldest frames down to the target are dropped, crossfading over
//   kFadeFrames;
// - when a pull finds less than it needs (the producer's clock is slower or
//   late), the output fades out over kFadeFrames and plays silence until the
//   fill is back at the target, then fades in. Nothing waiting is discarded.
// Both are counted and reported on the real-time log path. Frames are
// interleaved stereo floats; push and pull never allocate, lock or log.
class HandOverRing {
public:
    static constexpr uint32_t kFadeFrames = 32;
    // A fill is standing when the last this many pulls all found it; a
    // single late or early engine buffer moves it for one pull only.
    static constexpr uint32_t kWindowPulls = 8;

    // capacityFrames: the most frames waiting; maxPullFrames: the largest pull.
    HandOverRing(uint32_t capacityFrames, uint32_t maxPullFrames);

    HandOverRing(const HandOverRing&) = delete;
    HandOverRing& operator=(const HandOverRing&) = delete;

    // Producer: one engine buffer of interleaved stereo frames. A ring without
    // room for all of it loses the buffer (counted); answers whether it fit.
    bool push(const float* interleaved, uint32_t frames);
    // Consumer: fills frames (at most maxPullFrames) of each channel.
    void pull(float* left, float* right, uint32_t frames);

    uint32_t fillFrames() const { return m_ring.available() / 2; }
    uint64_t framesDropped() const { return m_dropped.load(std::memory_order_relaxed); }
    uint64_t silenceFramesInserted() const { return m_inserted.load(std::memory_order_relaxed); }
    uint64_t buffersLost() const { return m_lost.load(std::memory_order_relaxed); }

private:
    void playSilence(float* left, float* right, uint32_t frames, uint32_t from);
    void resetWindow();

    FloatRing m_ring;
    uint32_t m_maxPull;
    std::unique_ptr<float[]> m_scratch;
    float m_fade[2 * kFadeFrames] = {};
    // Producer side: frames of the last engine buffer.
    std::atomic<uint32_t> m_pushFrames { 0 };
    // Consumer side.
    bool m_waiting = true;
    bool m_played = false; // the silence before the first play is not counted
    bool m_fadeIn = false;
    float m_last[2] = { 0.0f, 0.0f };
    // The fills the last pulls found (a ring of kWindowPulls).
    uint32_t m_recentFills[kWindowPulls] = {};
    uint32_t m_windowPulls = 0;
    std::atomic<uint64_t> m_dropped { 0 };
    std::atomic<uint64_t> m_inserted { 0 };
    std::atomic<uint64_t> m_lost { 0 };
};

} // namespace zo::kesk
