#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zo::kesk {

// Hands a stretched signal over from one engine's output (outgoing) to
// another's (incoming) without cancelling what both hold. Two stretch
// engines started at different times give a held partial different phases;
// faded straight across, a partial half a cycle apart cancels. Here the
// phase difference of every frequency bin is measured where both outputs
// run (the first 1024 frames after the handover point), the outgoing
// output is turned step by step to the incoming's phases over the
// kTurnFrames before the handover point (short-time spectra of 1024
// frames, a quarter apart), and the turned output is faded to the incoming
// over kFadeFrames from the handover point. The overlapping spectra are
// turned by different amounts, and a partial turned by half a cycle over
// one spectrum's length partly cancels itself (a held tone dipped 3 dB in
// the middle of a turn of 1024 frames): the turn takes two spectra's
// length. Memory is taken when constructed only; blend allocates nothing.
class PhaseAlignedHandover {
public:
    static constexpr int64_t kFadeFrames = 128;
    static constexpr int64_t kTurnFrames = 2048;
    // Outgoing output read before and after the handover point, incoming
    // output read after it. After it, one spectrum: every frame the running
    // engine goes on past the point is stretched by both engines.
    static constexpr int64_t kBeforeFrames = 3328;
    static constexpr int64_t kAfterFrames = 1024;
    // Frames before the handover point that blend rewrites.
    static constexpr int64_t kRewrittenFrames = 2560;

    explicit PhaseAlignedHandover(size_t channels);
    ~PhaseAlignedHandover();
    PhaseAlignedHandover(const PhaseAlignedHandover&) = delete;
    PhaseAlignedHandover& operator=(const PhaseAlignedHandover&) = delete;

    // outgoing[c]: kBeforeFrames + kAfterFrames frames, the handover point
    // at kBeforeFrames; incoming[c]: kAfterFrames frames from the handover
    // point. Writes out[c]: kRewrittenFrames + kAfterFrames frames from
    // kRewrittenFrames before the handover point.
    void blend(const float* const* outgoing, const float* const* incoming, float* const* out);

private:
    struct Transform;
    std::unique_ptr<Transform> m_transform;
    size_t m_channels;
};

} // namespace zo::kesk
