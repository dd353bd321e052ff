#pragma once

#include <cstdint>

namespace zo::kesk {

// A note the clip players hand to the sampler engine. Times are engine
// samples at 44100 Hz, positions source frames of the sample.
struct NoteEvent {
    uint32_t instrument = 0;
    // 0..127.
    uint32_t key = 60;
    uint32_t velocity = 127;
    // The voice's gate gain, 0..1.
    float gain = 1.0f;
    // Track the voice renders into (0 deck A, 1 deck B, 2 cue bus, 3 master);
    // for streamed samples also the deck streamer that serves the reads.
    uint32_t output = 0;
    // 0 = now.
    int64_t start = 0;
    // 0 = none.
    int64_t stop = 0;
    int64_t startPosition = 0;
    // A loop is set when loopStart < loopEnd.
    int64_t loopStart = 0;
    int64_t loopEnd = 0;
    // Written back by the engine.
    int32_t serial = 0;
    // Carried only.
    int32_t tag = 0;
    // Follows the jog wheel.
    bool scratch = false;
    // Plays at a variable rate by resampling.
    bool resampled = false;
    // The stream engine produces the audio at the rate (key lock).
    bool timeStretched = false;
    // The region a scratching voice stays in (none when equal).
    int64_t scratchLoopStart = 0;
    int64_t scratchLoopEnd = 0;
    // Start 255 samples early and fade in.
    bool preRoll = false;
    // One slice of sliceSourceLength frames played into a slot of
    // sliceDestinationLength frames from the slice base (the alternate base
    // when the base is 0); none when the source length is 0.
    int64_t sliceDestinationLength = 0;
    int64_t sliceSourceLength = 0;
    int64_t sliceBaseAlternate = 0;
    int64_t sliceBase = 0;
    // Source frames per output frame relative to 44100 Hz.
    float rate = 1.0f;
    // Ask the stream engine for the start (and loop start) at once.
    bool prefetch = false;
    // A scratching voice takes the deck's jog rate directly.
    bool followJog = false;
};

} // namespace zo::kesk
