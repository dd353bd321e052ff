#pragma once

#include <cstddef>
#include <memory>

namespace zo::kesk {

// A streaming time-stretcher for stereo or mono float audio: changes the
// duration without changing the pitch. Rate 1.25 plays 1.25 times as fast
// (output is 1 / 1.25 as long as the input). Input and output are planar
// float arrays on any scale (the stream engine uses the 16-bit scale).
// Real-time mode with an engine chosen by the rate (a tonal one where DJs mix,
// whose attacks an AttackKeeper gives their level back,
// a percussive one beyond); channels are stretched together so a stereo image
// keeps its phase relations. Not for the audio thread itself (it is called on
// a streaming worker).
class TimeStretcher {
public:
    TimeStretcher(int channels, int sampleRate);
    ~TimeStretcher();
    TimeStretcher(const TimeStretcher&) = delete;
    TimeStretcher& operator=(const TimeStretcher&) = delete;

    // Forgets all audio fed so far, but for the tonal engine's first 2560
    // output frames after it, which still depend on what it stretched before
    // (callers that need equal output for equal input drop more than that,
    // as the stream engine's priming does).
    void reset();
    // Playback rate: output duration = input duration / rate; pitch kept.
    // Choosing the other engine forgets what was fed, as reset does.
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
    // One of the kit's two stretch engines.
    struct Engine;
    // Whether the tonal engine stretches at the rate last set.
    bool tonal() const;
    // Moves the tonal engine's output into the attack keeper.
    void passToKeeper();
    std::unique_ptr<Kit> m_kit;
    Engine* m_active;
    double m_cutoffHz = 22050.0;
    double m_rate = 1.0;
    // Whether the attack keeper knows where the input fed since the last
    // reset comes out.
    bool m_keeperStarted = false;
};

} // namespace zo::kesk
