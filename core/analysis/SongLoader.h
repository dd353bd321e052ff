#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace zo::kesk {

// Turns one track into 44100 Hz stereo 16-bit frames (interleaved, left
// first; one frame is 4 bytes) for the background analysis. Used by one
// thread at a time; never on the audio thread.
class SongLoader {
public:
    virtual ~SongLoader() = default;

    // Prepares decoding from the start of the track at path (a file path or
    // an asset address, by loader).
    virtual bool Open(const std::string& path) = 0;
    // Delivers up to frames frames into destination (room for 2 * frames
    // samples) and sets frames to the number delivered; false at the end of
    // the data or on an error.
    virtual bool Read(int16_t* destination, int64_t& frames) = 0;
    // Frames of silence put before the decoded audio (the header pad).
    virtual int64_t GetPrePadFrames() const = 0;
    // Imposes the header pad before Open, so that a track decodes with the
    // same leading silence every time.
    virtual void SetPrePadFrames(int64_t frames) = 0;
    // After Read has returned false: whether the data ended well before the
    // length the track's header states (a file cut short, a read error), so
    // that what was delivered is not the whole track.
    virtual bool EndedShort() const { return false; }
    // Before Open: a flag (the caller's, outliving the loader) that, once
    // set, makes Open and Read give up at the decoder's next read of the
    // file, so that one huge or slow file never holds a quit. What was read
    // then is not the whole track. Loaders that read no file ignore it.
    virtual void SetStopFlag(const std::atomic<bool>*) { }
};

} // namespace zo::kesk
