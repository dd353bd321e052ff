/*
 * Lets code that knows only CaptureSink, such as a SongLibTask step, record into the sampler's
 * engine.
 */
#pragma once

#include "core/processing/CaptureSink.h"

namespace zo::kesk {

class SynthEngine;

// The capture of the sampler as a capture sink.
class SynthEngineCapture : public CaptureSink {
public:
    explicit SynthEngineCapture(SynthEngine& engine)
        : m_engine(engine)
    {
    }

    bool BeginCapture(const zo::vekit::String& path, const AssetResID& id, const bool& deckB, double seconds) override;
    void AppendCapture(const int16_t* frames, int64_t count) override;
    void EndCapture(bool keep) override;
    bool IsCacheFileClosing(const zo::vekit::String& path) override;

private:
    // Not owned: the engine has to outlive this adapter, which cannot be pointed at another one.
    SynthEngine& m_engine;
};

} // namespace zo::kesk
