/*
 * Passes the capture calls on to the sampler's engine with their arguments unchanged and returns
 * its answers; nothing is stored or checked here, so the engine alone decides the outcome.
 */
#include "core/processing/SynthEngineCapture.h"

#include "core/audio/sampler/SynthEngine.h"

namespace zo::kesk {

bool SynthEngineCapture::BeginCapture(
    const zo::vekit::String& path, const AssetResID& id, const bool& deckB, double seconds)
{
    return m_engine.BeginCapture(path, id, deckB, seconds);
}

void SynthEngineCapture::AppendCapture(const int16_t* frames, int64_t count)
{
    m_engine.AppendCapture(frames, count);
}

void SynthEngineCapture::EndCapture(bool keep)
{
    m_engine.EndCapture(keep);
}

bool SynthEngineCapture::IsCacheFileClosing(const zo::vekit::String& path)
{
    return m_engine.IsFilePendingClose(path);
}

} // namespace zo::kesk
