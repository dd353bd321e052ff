#pragma once

#include "core/analysis/InterleavedPcmSource.h"
#include "core/analysis/SongLoader.h"

namespace zo::kesk {

// Song loader for an audio file on disk. Its header pad is always 0.
class SongLoaderFile : public SongLoader {
public:
    // Logs "Failed to open URL ..." for a file that cannot be decoded and
    // "Decoded length: N samples" (frames at 44100 Hz) on success.
    bool Open(const std::string& path) override;
    bool Read(int16_t* destination, int64_t& frames) override;
    int64_t GetPrePadFrames() const override { return 0; }
    void SetPrePadFrames(int64_t) override { }
    bool EndedShort() const override { return m_file.EndedShort(); }
    void SetStopFlag(const std::atomic<bool>* stop) override { m_file.SetStopFlag(stop); }

    // Seconds of audio at the file's own rate; 0 until opened.
    double Duration() const { return m_duration; }
    // The decoded length in frames at 44100 Hz, as logged by Open.
    int64_t DecodedFrames() const { return m_decodedFrames; }

private:
    InterleavedPcmSource m_file;
    double m_duration = 0.0;
    int64_t m_decodedFrames = 0;
};

} // namespace zo::kesk
