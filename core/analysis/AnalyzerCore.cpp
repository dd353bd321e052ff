/*
 * Passes each call on to an engine it owns, which keeps the samples' results. Reading the
 * transients or the timbre model finalises the engine first, so all samples must have been
 * processed by then.
 */
#include "core/analysis/AnalyzerCore.h"

#include "core/analysis/AnalyzerEngine.h"

namespace daz::dsp {

AnalyzerCore::AnalyzerCore()
    : m_engine(std::make_unique<AnalyzerEngine>())
{
}

AnalyzerCore::~AnalyzerCore() = default;

void AnalyzerCore::configure(uint64_t sampleCount, bool transients, bool loudness, bool timbre)
{
    m_transients = transients;
    m_loudness = loudness;
    m_timbre = timbre;
    m_engine->setSwitches(transients, loudness, timbre);
    m_engine->reset(sampleCount);
}

void AnalyzerCore::process(const float* samples, uint32_t count)
{
    m_engine->process(samples, count);
}

const std::vector<Transient>& AnalyzerCore::transients()
{
    m_engine->finalise();
    return m_engine->transients();
}

const TimbreFeatures& AnalyzerCore::timbreFeatures()
{
    m_engine->finalise();
    return m_engine->timbreFeatures();
}

float AnalyzerCore::loudness() const
{
    // Does not finalise, so it can be asked for between buffers.
    return m_engine->computeLoudness();
}

} // namespace daz::dsp
