#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;
typedef uint32_t jack_nframes_t;

namespace zo::kesk {
class EfxBase;
}

namespace zo::platform::interapp {

// Measures the delay through the inter-app sender's port. An impulse source,
// placed in a deck's effect slot, writes one marked sample every interval
// frames of engine time and notes when it rendered it; a JACK client
// connected to the port notes when each mark arrives. Both times are taken
// on the monotonic clock. For tests and the engine tool.
class JackLatencyProbe {
public:
    static constexpr int kMaxImpulses = 4096;

    ~JackLatencyProbe();

    // A client named clientName with one input connected to sourcePort; null
    // with one log line when the server or the port is missing.
    static std::unique_ptr<JackLatencyProbe> connect(
        const std::string& sourcePort, const std::string& clientName = "latency probe");

    // A new impulse source (the track it is inserted into owns it). One mark
    // every intervalFrames of engine time, starting at the next multiple.
    zo::kesk::EfxBase* makeImpulseSource(int64_t intervalFrames);

    struct Report {
        int emitted = 0; // marks rendered after the settling time
        int received = 0; // of those, marks that arrived
        int lost = 0;
        double worstDelayFrames = 0.0; // at 44100 Hz
        double meanDelayFrames = 0.0;
        // Buffers the engine rendered, and JACK cycles the probe ran, more
        // than 1.5 buffers after the one before (after the settling time):
        // a machine too busy to keep either clock.
        int lateEngineBuffers = 0;
        int lateJackCycles = 0;
    };
    // Marks rendered at least settleSeconds after the first one; call after
    // rendering stopped (or with rendering paused for a moment).
    Report report(double settleSeconds) const;

    // Audio thread of the engine (through the impulse source).
    void noteEmitted(int64_t index, int64_t micros);
    void noteEngineBuffer(int64_t micros, int64_t frames);

private:
    JackLatencyProbe() = default;
    static int processCallback(jack_nframes_t frames, void* arg);
    int process(jack_nframes_t frames);

    jack_client_t* m_client = nullptr;
    jack_port_t* m_input = nullptr;
    // Emission time (microseconds) by impulse index; -1 = not yet.
    std::unique_ptr<std::atomic<int64_t>[]> m_emitted;
    // Arrival time by impulse index, decoded from the mark's level.
    std::unique_ptr<std::atomic<int64_t>[]> m_arrived;
    std::atomic<int64_t> m_nextExpected { 0 };
    // Lateness, counted from the settling time on (set by report's caller
    // through the first mark): last callback times in microseconds.
    int64_t m_lastEngineMicros = 0;
    int64_t m_lastJackMicros = 0;
    std::atomic<int> m_lateEngineBuffers { 0 };
    std::atomic<int> m_lateJackCycles { 0 };
};

} // namespace zo::platform::interapp
