#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "vekit/base/AssetResID.h"

namespace zo::kesk {

// Writes the mix (the master output or the device input) of every buffer
// into the recording's sample slot through the capture streamer, from a
// start sample on, until stopped or until its frame limit.
//
// Threads: Write runs on the audio thread, everything else on the main
// thread. The four state flags live in one 32-bit word; the main thread
// publishes a recording's fields with a release store of that word and the
// audio thread ends a recording with one store of it.
class MixRecorder {
public:
    // Answers whether the audio device is delivering buffers.
    explicit MixRecorder(std::function<bool()> isDeviceRunning);

    // Audio thread: no allocation, lock or log. right may be null (mono).
    void Write(int64_t time, const int32_t* left, const int32_t* right, int64_t frames);
    // Starts writing at engine sample `start`. A running recording is ended
    // first: by the audio thread while buffers flow (waits at most 500 ms),
    // else here.
    void Begin(int64_t start);
    void RequestStop();
    // Stops and waits for the end: by the audio thread while buffers flow
    // (at most 500 ms), else here.
    void StopNow();
    // Once per ended recording: its id.
    bool PollFinished(AssetResID& out);
    // The recording's length rounded to the unit (samples per bar): a part
    // bar longer than the number of whole bars counts as one more bar; the
    // limit when more than the limit was written. A unit of 0 or less (no
    // tempo) keeps the written frames. Then the recorder forgets
    // the recording.
    void Finish(int64_t unit, int64_t& length);

    // The rounding of Finish.
    static int64_t RoundLength(int64_t written, int64_t unit, int64_t limit);

    void SetTarget(int32_t wave, const AssetResID& id, int64_t limit);
    int64_t GetStart() const { return m_start; }
    int32_t GetWave() const { return m_wave; }
    int64_t GetWritten() const { return m_written; }
    bool IsRecording() const { return (m_flags.load(std::memory_order_acquire) & kRecording) != 0; }
    bool HasStarted() const { return (m_flags.load(std::memory_order_acquire) & kStarted) != 0; }

private:
    static constexpr uint32_t kRecording = 1;
    static constexpr uint32_t kStarted = 2;
    static constexpr uint32_t kStopRequested = 4;
    static constexpr uint32_t kFinished = 8;

    void end();

    std::function<bool()> m_isDeviceRunning;
    int32_t m_wave = -1;
    AssetResID m_id;
    std::atomic<uint32_t> m_flags { 0 };
    int64_t m_start = 0;
    int64_t m_limit = 0;
    int64_t m_written = 0;
};

} // namespace zo::kesk
