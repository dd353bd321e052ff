#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/analysis/RemoteSession.h"
#include "core/processing/SongProcessCommand.h"
#include "vekit/base/DirectoryMap.h"

namespace zo::kesk {

class CaptureSink;
class SongAnalyzer;
class SongLoader;

// Decodes one track from start to end, one step at a time, and hands the
// audio in blocks of 8192 frames (44100 Hz stereo) to the capture (stream
// imports, kinds 2 and 3) and to the analyser (kinds 3 and 8). At the end it
// writes the track's profile files to the profiles folder. Runs on the
// processing thread only, which creates, steps and deletes it.
class SongLibTask {
public:
    enum State : int32_t { kOpen = 0, kRead = 1, kFinish = 2, kDone = 3, kOpenFailed = 4, kAborted = 5 };

    static constexpr int64_t kBlockFrames = 8192;
    static constexpr int64_t kBufferFrames = 65536;
    static constexpr double kMaxAnalysedSeconds = 1200.0;
    // A SoundCloud stream that delivers nothing for longer gives up.
    static constexpr double kStallSeconds = 20.0;

    // Seconds of a monotonic or wall clock; tests give their own.
    using Clock = std::function<double()>;

    SongLibTask(const SongProcessCommand& command, const float& minBPM, const float& maxBPM,
        std::shared_ptr<zo::kesk::DirectoryMap> directoryMap, Clock clock = {},
        RemoteSession::Options streamOptions = {});
    virtual ~SongLibTask();
    SongLibTask(const SongLibTask&) = delete;
    SongLibTask& operator=(const SongLibTask&) = delete;

    // One step of the state machine; capture may be null for kind 8.
    void step(CaptureSink* capture);

    bool isFinished() const { return m_state == kDone || m_state == kOpenFailed || m_state == kAborted; }
    bool succeeded() const { return m_state == kDone; }
    // No decoder opens the track's file.
    bool openFailed() const { return m_state == kOpenFailed; }
    bool isAnalysisKind() const;
    // The next steps do nothing: no capture completion, no files.
    void abort() { m_state = kAborted; }
    // The analysed fraction, for analysing kinds with a known duration.
    bool getProgress(float& out) const;
    void setPrePadFrames(int64_t frames);
    // Before the first step: a flag (owned by the caller) that ends a step's
    // wait for stream data early, so that a cancel is served within 10 ms
    // rather than after the stall window, and ends the decoding of a file at
    // the decoder's next read, so that a huge or slow file never holds a
    // cancel or a quit. A task it ends is aborted: it writes no files and is
    // neither done nor unreadable, so the track is tried again later.
    void setInterrupt(const std::atomic<bool>* flag);

    int32_t state() const { return m_state; }
    const SongProcessCommand& command() const { return m_command; }
    bool hasAnalyzer() const { return m_analyzer != nullptr; }
    int64_t framesFed() const { return m_framesFed; }
    int32_t stepCount() const { return m_stepCount; }
    bool isStalled() const { return m_stalled; }
    bool isStallNotified() const { return m_stallNotified; }
    void setStallNotified() { m_stallNotified = true; }

private:
    void open();
    void readAndFeed(CaptureSink* capture);
    void finish(CaptureSink* capture);
    bool isSoundCloud() const;
    bool interrupted() const;
    const zo::vekit::String& openedPath() const;

    SongProcessCommand m_command;
    int32_t m_state = kOpen;
    std::unique_ptr<SongLoader> m_loader;
    std::unique_ptr<SongAnalyzer> m_analyzer;
    std::vector<int16_t> m_buffer; // interleaved stereo, kBufferFrames frames
    int64_t m_bufferedFrames = 0;
    int64_t m_framesFed = 0;
    int32_t m_stepCount = 0;
    bool m_stallNotified = false;
    bool m_stalled = false;
    std::shared_ptr<zo::kesk::DirectoryMap> m_directoryMap;
    Clock m_clock;
    const std::atomic<bool>* m_interrupt = nullptr;
};

} // namespace zo::kesk
