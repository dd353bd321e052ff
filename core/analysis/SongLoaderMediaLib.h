#pragma once

#include <string>

#include "core/analysis/InterleavedPcmSource.h"
#include "core/analysis/SongLoader.h"

namespace zo::kesk {

// Song loader for an item of the device music library, addressed by its
// asset address (a "file://" URL). An MP3 gets a header pad of silence that
// lines its decode up with other decoders of the same file: 1685 frames
// when the file names its encoder delay (the decode with the delay trimmed
// starts differently from the one without), else 533.
class SongLoaderMediaLib : public SongLoader {
public:
    static constexpr int64_t kPadWithDelayHeader = 1685;
    static constexpr int64_t kPadWithoutDelayHeader = 533;

    bool Open(const std::string& assetAddress) override;
    bool Read(int16_t* destination, int64_t& frames) override;
    int64_t GetPrePadFrames() const override { return m_prePadFrames; }
    void SetPrePadFrames(int64_t frames) override;
    bool EndedShort() const override { return m_reader.EndedShort(); }
    void SetStopFlag(const std::atomic<bool>* stop) override { m_reader.SetStopFlag(stop); }

    // The local path of a "file://" asset address (percent escapes decoded);
    // empty for any other address.
    static std::string LocalPath(const std::string& assetAddress);

private:
    // Decodes the start twice, with and without the encoder delay trimmed;
    // false when either decode fails. differ tells whether the starts differ.
    static bool checkMp3Priming(const std::string& path, bool& differ);

    InterleavedPcmSource m_reader;
    int64_t m_prePadFrames = 0;
    int64_t m_prePadRemaining = 0;
    bool m_prePadKnown = false;
};

} // namespace zo::kesk
