#pragma once

#include <cstdint>

namespace zo::kesk {

// The declicking gate of a sampler voice without an amplitude envelope: it
// fades in on open and out on close at 128 per sample (Q15, 256 samples for
// the whole range), and can hold its gain for a delay before fading out.
class VoiceGate {
public:
    enum State : uint8_t { kIdle = 0, kOpening = 1, kOpen = 2, kClosing = 3, kClosed = 4 };

    uint8_t state = kIdle;
    int16_t target = 0x7fff;
    int16_t current = 0;
    // Frames to hold the gain before the fade-out.
    int64_t closeDelay = 0;
    bool gainPending = false;
    int16_t pendingGain = 0;

    void Reset() { *this = VoiceGate(); }
    // Gain 0..1 (limited); taken at the next block while the gate is in use.
    void SetGain(float gain);
    void Open();
    // Holds the gain for `delay` frames when open, then fades out.
    void Close(int64_t delay);
    bool IsClosed() const { return state == kClosed; }
    bool IsMuted() const { return target == 0 && !gainPending; }
    // Audio thread: gates n frames of both channels in place.
    void Process(int32_t* left, int32_t* right, int64_t n);
};

} // namespace zo::kesk
