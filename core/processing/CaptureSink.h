#pragma once

#include <cstdint>

#include "vekit/base/AssetResID.h"
#include "vekit/base/String.h"

namespace zo::kesk {

// Where a stream import's decoded audio goes: the sampler's capture, which
// writes the song-data cache file and its plot. Begin and End run on the
// main thread, Append on the processing thread.
class CaptureSink {
public:
    virtual ~CaptureSink() = default;

    virtual bool BeginCapture(const zo::vekit::String& path, const AssetResID& id, const bool& deckB, double seconds)
        = 0;
    // Interleaved 16-bit stereo frames; no frames (null, 0) does nothing.
    virtual void AppendCapture(const int16_t* frames, int64_t count) = 0;
    virtual void EndCapture(bool keep) = 0;
    // Main thread, before an import begins: a streamer still has to close
    // and delete an earlier file at the path (the copy of a track let go
    // just before). It deletes by name, so the import waits for it, or the
    // new copy would be the file deleted under the deck playing it.
    virtual bool IsCacheFileClosing(const zo::vekit::String& path)
    {
        (void)path;
        return false;
    }
};

} // namespace zo::kesk
