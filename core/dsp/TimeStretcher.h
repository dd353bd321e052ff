#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zo::kesk {

// A streaming time-stretcher for stereo or mono float audio: changes the
// duration without changing the pitch. Rate 1.25 plays 1.25 times as fast
// (output is 1 / 1.25 as long as the input). Input and output are planar
// float arrays on any scale (the stream engine uses the 16-bit scale).
// Real-time mode; channels are stretched apart, so one never leaks into the
// other. Kicks keep their place: at each one (KickOnsets) a second engine
// starts afresh just before it, placed so that the kick comes out where the
// rate puts it, and takes over from the running engine at the kick; the
// running engine's output is first turned to the fresh one's phases
// (PhaseAlignedHandover), so held tones go through without a dip. A level
// keeper after the engines gives the output back the level it lost. Not for
// the audio thread itself (it is called on a streaming worker).
class TimeStretcher {
public:
    TimeStretcher(int channels, int sampleRate);
    ~TimeStretcher();
    TimeStretcher(const TimeStretcher&) = delete;
    TimeStretcher& operator=(const TimeStretcher&) = delete;

    // Forgets all audio fed so far.
    void reset();
    // Playback rate: output duration = input duration / rate; pitch kept.
    // Set it after a reset, before feeding.
    void setRate(double rate);
    // Recorded only: this stretcher has no cut-off of its own.
    void setCutoffFrequency(double hz) { m_cutoffHz = hz; }
    double cutoffFrequency() const { return m_cutoffHz; }
    // Silent input frames to feed after a reset before the first real frame.
    size_t startPad() const;
    // Output frames to drop after a reset (the stretcher's latency at the
    // rate last set).
    size_t latency() const;
    // Input frames wanted before more output can be produced.
    size_t framesRequired() const;
    // Feeds frames of every channel (planar).
    void process(const float* const* input, size_t frames);
    // Output frames ready to be retrieved.
    size_t available() const;
    // Moves up to frames output frames into the arrays; answers how many.
    size_t retrieve(float* const* output, size_t frames);

    // The Rubber Band options (RubberBandStretcher::Options) and largest
    // feed the stretcher runs the library with at a rate, so that the
    // library's own share of its cost can be measured alone.
    static int rubberBandOptions(double rate);
    static size_t maxProcessFrames();

private:
    struct Kit;
    struct Lane;
    // Output frame at which input frame `input` (counted from the reset)
    // comes out.
    double outputFrameOf(int64_t input) const;
    // Starts the idle engine at an onset found at input frame `onset`.
    void restartAt(int64_t onset);
    // Moves what the engines have ready into the output ring.
    void collect();
    // Once both engines have passed a kick's handover, blends their output
    // around it into the ring.
    void finishHandover();
    // Output frames (counted from the reset) that no engine will change.
    int64_t settledOutput() const;
    // Moves settled output into the level keeper.
    void passToKeeper();

    std::unique_ptr<Kit> m_kit;
    double m_cutoffHz = 22050.0;
    double m_rate = 1.0;
    size_t m_channels;
    int64_t m_fed = 0; // input frames fed since the reset
    int64_t m_popped = 0; // output frames retrieved since the reset
};

} // namespace zo::kesk
