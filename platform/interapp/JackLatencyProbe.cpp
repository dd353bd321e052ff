/*
 * Times marked samples from the engine's audio thread to a JACK input port. The impulse source
 * writes marks into the deck's buffers and stores each render time by mark index; the JACK process
 * callback recognises marks by level, recovers the index and stores the arrival time. The report
 * then pairs the two arrays, which connect fills with -1 before the client is activated. The two
 * real-time threads share only atomics, and each keeps its own last callback time.
 */
#include "platform/interapp/JackLatencyProbe.h"

#include "platform/interapp/JackFailedActivation.h"

#include <jack/jack.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/effects/EfxBase.h"
#include "vekit/base/LoggableText.h"
#include "vekit/base/Logger.h"

namespace zo::platform::interapp {

namespace {

constexpr double kRate = 44100.0;
// A mark's level tells its index modulo kCodes: 0.5 + code / 256.
constexpr int kCodes = 64;

// Both real-time threads read this one steady clock, so their times can be subtracted from each
// other.
int64_t nowMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

float markLevel(int64_t index)
{
    // Index 70 has code 6 and gives 0.5234375. Levels run from 0.5 to 0.74609375 in steps of
    // 1/256, which a float holds exactly.
    return 0.5f + static_cast<float>(index % kCodes) / 256.0f;
}

// Writes the marks into a deck; it has a tail so that a deck without voices
// still runs it.
class ImpulseSource : public zo::kesk::EfxBase {
public:
    ImpulseSource(JackLatencyProbe& probe, int64_t interval)
        : m_probe(probe)
        , m_interval(std::max<int64_t>(interval, 1))
    {
    }
    bool HasTail() const override { return true; }
    void SetParameters(float, float, float) override { }
    // Audio thread: no allocation, no lock.
    void Process(int64_t position, int32_t* left, int32_t* right, int64_t frames) override
    {
        // The clock is read once per buffer; a mark's own time is this reading plus its offset in
        // the buffer.
        const int64_t now = nowMicros();
        m_probe.noteEngineBuffer(now, frames);
        for (int64_t i = 0; i < frames; ++i) {
            // With an interval of 4410, a buffer of 512 frames at position 4000 gets its mark at i
            // = 410, with index 1.
            if ((position + i) % m_interval != 0)
                continue;
            const int64_t index = (position + i) / m_interval;
            // The deck's samples are integers with 24 fractional bits: a level of 0.5 becomes
            // 8388608.
            const auto level = static_cast<int32_t>(markLevel(index) * 16777216.0f);
            left[i] = right[i] = level;
            m_probe.noteEmitted(index, now + static_cast<int64_t>(i * 1.0e6 / kRate));
        }
    }

private:
    JackLatencyProbe& m_probe;
    int64_t m_interval;
};

} // namespace

JackLatencyProbe::~JackLatencyProbe()
{
    // This runs before the members are destroyed, so the callback has stopped by the time the
    // arrays it writes are freed.
    if (m_client) {
        jack_deactivate(m_client);
        jack_client_close(m_client);
    }
}

std::unique_ptr<JackLatencyProbe> JackLatencyProbe::connect(
    const std::string& sourcePort, const std::string& clientName)
{
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<JackLatencyProbe> probe(new JackLatencyProbe());
    probe->m_emitted.reset(new std::atomic<int64_t>[kMaxImpulses]);
    probe->m_arrived.reset(new std::atomic<int64_t>[kMaxImpulses]);
    // Zero would count as a time already noted, so each slot needs -1 before either audio thread
    // can run.
    for (int i = 0; i < kMaxImpulses; ++i) {
        probe->m_emitted[i].store(-1);
        probe->m_arrived[i].store(-1);
    }
    jack_status_t status {};
    probe->m_client = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
    if (!probe->m_client) {
        zo::logger::Logger::instance().logf("JackLatencyProbe: no JACK server (status 0x%x)\n", status);
        return nullptr;
    }
    probe->m_input = jack_port_register(probe->m_client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    // The callback gets the raw pointer, which stays valid when the unique_ptr is moved to the
    // caller. It has to be set before activation.
    jack_set_process_callback(probe->m_client, &JackLatencyProbe::processCallback, probe.get());
    // The order matters: JACK connects ports only for an active client, and the short circuit
    // skips the later calls once one has failed.
    if (!probe->m_input || jack_activate(probe->m_client) != 0
        || jack_connect(probe->m_client, sourcePort.c_str(), jack_port_name(probe->m_input)) != 0) {
        zo::logger::Logger::instance().logf(
            "JackLatencyProbe: cannot listen to %s\n", zo::vekit::loggableText(sourcePort.c_str()).c_str());
        closeAfterFailedActivation(probe->m_client);
        // Cleared so that the destructor, which runs on this return, does not close the client a
        // second time.
        probe->m_client = nullptr;
        return nullptr;
    }
    return probe;
}

zo::kesk::EfxBase* JackLatencyProbe::makeImpulseSource(int64_t intervalFrames)
{
    // The source keeps a reference to this probe, so the probe must outlive it.
    return new ImpulseSource(*this, intervalFrames);
}

// Engine's audio thread: no allocation, no lock.
void JackLatencyProbe::noteEmitted(int64_t index, int64_t micros)
{
    // Later marks still sound but are not recorded. With an interval of 4410 frames the array
    // covers 409.6 seconds.
    if (index >= 0 && index < kMaxImpulses)
        m_emitted[index].store(micros, std::memory_order_release);
}

// Engine's audio thread: no allocation, no lock.
void JackLatencyProbe::noteEngineBuffer(int64_t micros, int64_t frames)
{
    // Mark 0 starts the lateness count: nothing is counted until it was noted and one second has
    // passed since.
    const int64_t first = m_emitted[0].load(std::memory_order_relaxed);
    // For 512 frames the limit is 17414 microseconds, one and a half times the buffer's own
    // length.
    if (m_lastEngineMicros > 0 && first >= 0 && micros - first > 1000000
        && micros - m_lastEngineMicros > static_cast<int64_t>(1.5 * frames * 1.0e6 / kRate))
        m_lateEngineBuffers.fetch_add(1, std::memory_order_relaxed);
    m_lastEngineMicros = micros;
}

int JackLatencyProbe::processCallback(jack_nframes_t frames, void* arg)
{
    return static_cast<JackLatencyProbe*>(arg)->process(frames);
}

// JACK's real-time thread: no allocation, no lock.
int JackLatencyProbe::process(jack_nframes_t frames)
{
    // Arrival times are built like emission times, from the start of the callback plus the
    // sample's offset.
    const int64_t now = nowMicros();
    const int64_t first = m_emitted[0].load(std::memory_order_relaxed);
    if (m_lastJackMicros > 0 && first >= 0 && now - first > 1000000
        && now - m_lastJackMicros > static_cast<int64_t>(1.5 * frames * 1.0e6 / kRate))
        m_lateJackCycles.fetch_add(1, std::memory_order_relaxed);
    m_lastJackMicros = now;
    const auto* samples = static_cast<const float*>(jack_port_get_buffer(m_input, frames));
    for (jack_nframes_t i = 0; i < frames; ++i) {
        // The lowest mark is 0.5, so the threshold leaves a small margin below it and skips
        // silence.
        if (samples[i] < 0.45f)
            continue;
        // The mark's code names its index among the next kCodes expected.
        const int code = static_cast<int>(std::lround((samples[i] - 0.5f) * 256.0f));
        // Samples that passed the threshold can still fall outside the codes: 0.45 rounds to -13
        // and 0.75 to 64.
        if (code < 0 || code >= kCodes)
            continue;
        const int64_t expected = m_nextExpected.load(std::memory_order_relaxed);
        // Finds the first index from expected on that has this code. With 70 expected (code 6),
        // code 9 gives 73, while code 3 wraps round to 131. The added kCodes keeps the remainder
        // from going negative. A gap of up to 63 missing marks is resolved this way; a longer one
        // would be taken for a shorter one.
        const int64_t index = expected + ((code - expected % kCodes) + kCodes) % kCodes;
        if (index < kMaxImpulses)
            m_arrived[index].store(now + static_cast<int64_t>(i * 1.0e6 / kRate), std::memory_order_release);
        // Moving past the index leaves skipped marks at -1 in m_arrived, which the report counts
        // as lost.
        m_nextExpected.store(index + 1, std::memory_order_relaxed);
    }
    return 0;
}

JackLatencyProbe::Report JackLatencyProbe::report(double settleSeconds) const
{
    Report r;
    int64_t first = -1;
    double total = 0.0;
    for (int i = 0; i < kMaxImpulses; ++i) {
        const int64_t emitted = m_emitted[i].load(std::memory_order_acquire);
        if (emitted < 0)
            continue;
        // The settling time is measured from the first mark that was noted, whatever its index.
        if (first < 0)
            first = emitted;
        if (emitted - first < static_cast<int64_t>(settleSeconds * 1.0e6))
            continue;
        // The last mark may still be on its way.
        if (i + 1 < kMaxImpulses && m_emitted[i + 1].load(std::memory_order_acquire) < 0
            && m_arrived[i].load(std::memory_order_acquire) < 0)
            continue;
        ++r.emitted;
        const int64_t arrived = m_arrived[i].load(std::memory_order_acquire);
        if (arrived < 0) {
            ++r.lost;
            continue;
        }
        ++r.received;
        // Microseconds become frames at kRate: 23220 microseconds are about 1024 frames.
        const double delay = static_cast<double>(arrived - emitted) * kRate / 1.0e6;
        r.worstDelayFrames = std::max(r.worstDelayFrames, delay);
        total += delay;
    }
    // Without arrivals the mean stays 0 instead of dividing by zero.
    if (r.received > 0)
        r.meanDelayFrames = total / r.received;
    r.lateEngineBuffers = m_lateEngineBuffers.load(std::memory_order_relaxed);
    r.lateJackCycles = m_lateJackCycles.load(std::memory_order_relaxed);
    return r;
}

} // namespace zo::platform::interapp
