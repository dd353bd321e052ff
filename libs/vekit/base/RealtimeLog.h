#pragma once

#include <cstdint>

namespace zo::logger {

// What a real-time thread (the audio thread, JACK's process thread) may
// report. Each has a fixed text; the texts are in RealtimeLog.cpp.
enum class RealtimeEvent : uint8_t {
    kAtomicQueueOverflow, // a full ring dropped a record
    kInterAppFramesDropped, // the inter-app hand-over ran over its high mark: a = frames dropped
    kInterAppSilenceInserted, // the inter-app hand-over ran dry: a = frames of silence played
    kInterAppBufferLost, // the inter-app hand-over ring was full: a = frames of the buffer lost
    kVoiceStolen, // a full sampler voice group took a sounding voice: a = its release age in samples
    kStreamUnderrun, // a sounding voice's stream came late: a = frames of silence (the longest of a burst), b = deck
    kCount
};

// The real-time log path. A real-time thread never calls the logger (it
// formats, allocates and locks); it reports an event here, which bumps that
// event's counter and keeps its two integers, with no lock, no allocation
// and no system call. A thread that may block (the logger's drain thread, or
// whoever calls drain) turns what was reported into ordinary log lines: one
// line per event per drain, with the count when it happened more than once.
class RealtimeLog {
public:
    // Any thread, real-time safe. a and b fill the event's text (the last
    // values reported win within one burst; for a stream underrun, the
    // longest a). Threads that may block report
    // here too, so a burst of failures gives one line with its count.
    static void report(RealtimeEvent event, int64_t a = 0, int64_t b = 0) noexcept;

    // Not on a real-time thread. Logs one line for every event reported since
    // the last drain; answers how many lines it logged. The logger drains by
    // itself while started (at the pace of DrainPace), and once more as it
    // stops.
    static int drain();

    // How many times the event was reported since the last drain.
    static uint32_t pending(RealtimeEvent event) noexcept;

    // The line drain logs for an event reported count times with a and b.
    static void formatLine(RealtimeEvent event, uint32_t count, int64_t a, int64_t b, char* out, int outSize);
};

} // namespace zo::logger
