#pragma once

#include <cstdint>
#include <memory>

#include "core/audio/sampler/SampleInfo.h"
#include "vekit/base/String.h"

namespace zo::kesk {

// A sound the sampler plays: its length, rate and channels, file, loop points
// and markers, and either its audio in memory (16-bit arrays, one per
// channel) or the wave id under which the stream engine plays it from disk.
class SampleData {
public:
    explicit SampleData(int32_t waveId = -1);
    ~SampleData();
    SampleData(const SampleData&) = delete;
    SampleData& operator=(const SampleData&) = delete;

    // Sizes the arrays for frames of bytesPerSample each (one array per
    // channel, at most two); nothing for a streamed sample. A size beyond the
    // 32-bit byte fields or a failed allocation logs "Memory Allocation
    // Failure" and returns false.
    bool Allocate(int64_t frames, int32_t bytesPerSample, int32_t channels);
    // Appends 16-bit frames of each channel (right only when there is a right array).
    void Append(const int16_t* left, const int16_t* right, int32_t frames);
    // Appends interleaved 16-bit stereo frames.
    void AppendInterleaved(const int16_t* frames, int64_t count);
    void Finish() { }

    // Audio thread (voices that start): asks the deck's streamer to prefetch.
    void RequestStreamRead(int64_t position, const int& deck, float rate);
    // Audio thread: no allocation, lock, log or file access. One channel of
    // count frames from position as 8.24 into dst; zeros outside the data.
    bool ReadFrames(
        int64_t position, int64_t count, bool rightChannel, int deck, int32_t* dst, bool readBehind, float rate) const;
    // Import thread: hands imported frames to the stream engine.
    void WriteImportSamples(int64_t position, const int16_t* frames, int64_t count);

    void SetStreamed(bool streamed) { m_streamed = streamed; }
    bool IsStreamed() const { return m_streamed; }
    int32_t GetChannels() const { return m_channels; }
    int64_t GetLength() const { return m_frames; }
    void SetLength(int64_t frames) { m_frames = frames; }
    void SetPath(const zo::vekit::String& path) { m_path = path; }
    const zo::vekit::String& GetPath() const { return m_path; }
    void SetInfo(const SampleInfo& info) { m_info = info; }
    const SampleInfo& GetInfo() const { return m_info; }
    int32_t GetSampleRate() const { return m_sampleRate; }
    void SetSampleRate(int32_t rate) { m_sampleRate = rate; }
    int32_t GetByteLength() const { return m_byteLength; }
    void SetByteLength(int32_t bytes) { m_byteLength = bytes; }
    int32_t GetWaveId() const { return m_waveId; }
    void SetWaveId(int32_t wave) { m_waveId = wave; }
    int32_t AllocatedBytes() const { return m_allocatedBytes; }
    int32_t FilledBytes() const { return m_filledBytes; }

    // Kept by the sampler engine.
    int32_t referenceCount = 0;
    int32_t rootValue = 64;
    int64_t id = 0;
    bool recording = false;

private:
    std::unique_ptr<uint8_t[]> m_left;
    std::unique_ptr<uint8_t[]> m_right;
    int32_t m_allocatedBytes = 0;
    int32_t m_filledBytes = 0;
    int32_t m_bytesPerSample = 0;
    int32_t m_waveId = -1;
    int32_t m_channels = 2;
    int32_t m_byteLength = 0;
    int64_t m_frames = 0;
    zo::vekit::String m_path;
    bool m_streamed = false;
    int32_t m_sampleRate = 44100;
    SampleInfo m_info;
};

} // namespace zo::kesk
