#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace zo::kesk {

class TimeStretcher;
class WaveFile;

// Produces time-stretched (key-locked) blocks of a 16-bit stereo file for the
// stream engine's worker: it feeds the file's frames from a source position to
// a stretcher and hands the output on as 8.24 samples, continuing its run from
// one block to the next. Worker thread only; priming and rendering allocate
// nothing.
class StreamTimeshifter {
public:
    StreamTimeshifter();
    virtual ~StreamTimeshifter();
    StreamTimeshifter(const StreamTimeshifter&) = delete;
    StreamTimeshifter& operator=(const StreamTimeshifter&) = delete;

    // Creates the buffers; the stretcher (stereo, 44100 Hz) comes with the
    // first Prime.
    void Setup();
    bool HasStretcher() const { return m_stretcher != nullptr; }
    // On: the wide 22050 Hz cut-off at every rate; off: 11025 Hz outside 0.7..1.3.
    void SetMode(bool on) { m_mode = on; }
    // Makes the stretcher the first time, then restarts the run so that the next rendered frame is the first frame of
    // the block (2200 frames each, on the time axis of the rate).
    void Prime(WaveFile& file, int32_t block, float rate);
    // Writes count stretched frames (8.24) and records what was rendered.
    void Render(WaveFile& file, int32_t* left, int32_t* right, int64_t count, int32_t wave, int32_t block,
        int32_t buffer, float rate);

    // What the last Render produced, read by the engine to continue a run.
    int32_t LastBlock() const { return m_lastBlock; }
    int32_t Wave() const { return m_wave; }
    float Rate() const { return m_rate; }
    int32_t Buffer() const { return m_buffer; }
    // A process-wide counter value taken at each rendered block.
    int32_t Stamp() const { return m_stamp; }
    double CutoffFrequency() const;
    // Source frame (at the file's own rate) that the next feed starts at.
    int64_t SourcePosition() const { return m_sourcePosition; }
    // Drops the frames read ahead of the feeds (the file was closed,
    // replaced or rewritten), so the next feed reads the file again.
    void ForgetSource() { m_windowFrames = 0; }

private:
    // Feeds the stretcher frames from the source position (zeros before
    // frame 0) out of the source window and advances the source position.
    void Feed(WaveFile& file, int64_t frames);
    // Makes the source window hold frames from the source position on:
    // reads a whole window at once (one seek and read for many feeds) from
    // a file opened for reading, only what is fed from one being written.
    void FillWindow(WaveFile& file, int64_t frames);
    // Retrieves the stretcher's output into the float outputs; pending = frames.
    int64_t Collect();

    std::unique_ptr<TimeStretcher> m_stretcher;
    std::vector<int16_t> m_input; // interleaved stereo frames
    // Source window: m_windowFrames frames of the file from m_windowStart,
    // as floats (the stretcher's input scale).
    std::vector<float> m_inputLeft, m_inputRight, m_outputLeft, m_outputRight;
    const WaveFile* m_windowFile = nullptr;
    int64_t m_windowStart = 0;
    int64_t m_windowFrames = 0;
    int64_t m_sourcePosition = 0;
    int64_t m_pending = 0;
    int64_t m_outputOffset = 0;
    int32_t m_lastBlock = 0;
    int32_t m_wave = -1;
    float m_rate = 0.0f;
    int32_t m_buffer = 0;
    int32_t m_stamp = 0;
    bool m_mode = true;
};

} // namespace zo::kesk
