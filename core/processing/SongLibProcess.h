#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/analysis/RemoteSession.h"
#include "core/analysis/TempoDetectionRange.h"
#include "core/processing/SongLibTask.h"
#include "core/processing/SongLoadItem.h"
#include "core/processing/SongProcessCommand.h"
#include "core/processing/SongProcessEntry.h"
#include "vekit/base/AtomicQueue.h"
#include "vekit/base/DirectoryMap.h"
#include "vekit/base/Event.h"
#include "vekit/base/MutexToken.h"
#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/UIMessage.h"

namespace zo::kesk {

class AssetProperties;
class CaptureSink;
class SynthEngine;

// The one worker that decodes and analyses tracks, on a thread of its own at
// idle priority. Background analysis: unanalysed songs are queued by
// priority and analysed one after another while processing is enabled (or
// when forced, as for a track loaded onto a deck). Stream import: a track
// that is not in the song-data cache is decoded once into its cache file
// through the capture, and analysed on the way when it has no analysis.
//
// Threads: every public operation runs on the main thread; the thread body,
// the queue and the tasks belong to the processing thread. Commands go
// through one ring, results through another; only the pending songs are
// shared under a lock.
class SongLibProcess {
public:
    static constexpr const char* kZombieMessage
        = "CSongLibProcess ZOMBIE RETURNED FROM THE DEAD: Aborting thread now\n";
    static constexpr const char* kImportFailedMessage = "ERROR with openStreamingImportFile()\n";

    SongLibProcess();
    // Stops the thread when it still runs.
    virtual ~SongLibProcess();
    SongLibProcess(const SongLibProcess&) = delete;
    SongLibProcess& operator=(const SongLibProcess&) = delete;

    // Starts (another) processing thread; an older one leaves at its next pass.
    bool start(std::shared_ptr<zo::kesk::DirectoryMap> directoryMap, SynthEngine& engine);
    bool start(std::shared_ptr<zo::kesk::DirectoryMap> directoryMap, CaptureSink& capture);
    // Cancels the running import, waits for it to end, then for the thread.
    void stop();

    // The tempo range (BPM) of tasks made from now on; the application's
    // default until set.
    void setTempoRange(const float& minBPM, const float& maxBPM);
    float getMinTempo() const { return m_minBPM.load(); }
    float getMaxTempo() const { return m_maxBPM.load(); }
    // Queues the unanalysed songs for background analysis.
    void addSongs(const zo::vekit::SimplePtrArray<SongProcessEntry*>& songs);
    // The same for songs[first, first + count), each queued as its place in
    // the whole list would queue it.
    void addSongs(const zo::vekit::SimplePtrArray<SongProcessEntry*>& songs, std::size_t first, std::size_t count);
    void setProcessingEnabled(const bool& enabled);
    // Background analysis runs; follows setProcessingEnabled once the worker served it.
    bool isProcessingEnabled() const { return m_processingEnabled.load(); }
    // Puts the track at the head of the background queue as forced.
    bool analyseNow(const AssetProperties& track);
    // Requests a stream import into the track's cache file; false while an
    // import of the same track waits or runs. Starts at the next collectMessages.
    bool queueImport(const AssetProperties& track, int& position);
    void cancelImport(const AssetResID& id);
    // Once per frame: starts the next import and turns the results into UI
    // messages; true when it appended any.
    bool collectMessages(zo::vekit::SimplePtrArray<zo::vekit::UIMessage*>& out);

    // The background queue is empty.
    bool isIdle() const { return m_idle.load(std::memory_order_acquire); }
    // A background analysis is running.
    bool isAnalysing() const { return m_analysing.load(std::memory_order_acquire); }
    std::size_t importCount() const { return m_imports.size(); }
    // Any thread: an import has started and the processing thread has not
    // yet posted its end (it is decoding, or about to begin).
    bool isImportDecoding() const
    {
        return m_importsStarted.load(std::memory_order_acquire) != m_importsEnded.load(std::memory_order_acquire);
    }
    // The scheduling policy the newest processing thread got (SCHED_IDLE).
    int threadPolicy() const;

    // Tests: the clock of the stream stall rule, the stream download options.
    void setTaskClock(SongLibTask::Clock clock) { m_clock = std::move(clock); }
    void setStreamOptions(RemoteSession::Options options) { m_streamOptions = std::move(options); }

private:
    class ProcessingThread;

    void threadMain(uint64_t generation);
    void runCommand(const SongProcessCommand& command);
    void stepForeground();
    void stepBackground();
    void mergePendingSongs();
    void beginImport(const SongProcessCommand& command);
    void cancelForeground(const AssetResID& id);
    void queueForcedAnalysis(const SongProcessCommand& command);
    bool isAlreadyAnalysed(const SongProcessCommand& command);
    bool readCompleteProfile(const zo::vekit::String& guid, TrackAnalysisInfo& info) const;
    void startNextTask();
    void postProgress(const AssetResID& id, const zo::vekit::String& name);
    bool startNextImport(zo::vekit::SimplePtrArray<zo::vekit::UIMessage*>& out);
    void appendMessages(const SongProcessCommand& result, zo::vekit::SimplePtrArray<zo::vekit::UIMessage*>& out);
    void post(const SongProcessCommand& command);
    void postResult(const SongProcessCommand& result);
    static void push(AtomicQueue<SongProcessCommand>& ring, const SongProcessCommand& record);
    std::unique_ptr<SongLibTask> makeTask(const SongProcessCommand& command) const;
    // Processing thread: the file's length in seconds, 0 when it cannot be
    // read or the processing stops meanwhile.
    double fileDuration(const zo::vekit::String& path) const;

    std::atomic<int> m_aliveThreads { 0 };
    std::atomic<bool> m_running { true };
    std::atomic<bool> m_processingEnabled { true };
    std::atomic<bool> m_idle { true };
    std::atomic<bool> m_analysing { false };
    // Imports started (main thread) and ended with every result posted
    // (processing thread).
    std::atomic<uint32_t> m_importsStarted { 0 };
    std::atomic<uint32_t> m_importsEnded { 0 };
    Event m_wakeCondition;
    AtomicQueue<SongProcessCommand> m_commands;
    AtomicQueue<SongProcessCommand> m_results;
    std::unique_ptr<SongLibTask> m_backgroundTask;
    // Written by the processing thread; stop() looks whether it is set.
    std::atomic<bool> m_hasForegroundTask { false };
    std::unique_ptr<SongLibTask> m_foregroundTask;
    // Set by cancelImport: the import leaves its wait for stream data and
    // its decoding of a file.
    std::atomic<bool> m_interruptForeground { false };
    // Set by stop: the background analysis ends its decoding of a file at
    // the decoder's next read, however large or slow the file. Cleared by
    // start.
    std::atomic<bool> m_stopDecoding { false };
    zo::vekit::SimplePtrArray<SongLoadItem*> m_imports;
    MutexToken m_pendingLock;
    std::vector<SongProcessCommand> m_pending;
    std::vector<SongProcessCommand> m_queue;
    // The progress total: the most songs or queue entries seen; never lowered.
    std::atomic<int32_t> m_maxCount { 0 };
    std::atomic<float> m_minBPM { daz::dsp::kDefaultTempoRange.minBPM };
    std::atomic<float> m_maxBPM { daz::dsp::kDefaultTempoRange.maxBPM };
    std::shared_ptr<zo::kesk::DirectoryMap> m_directoryMap;
    std::unique_ptr<CaptureSink> m_ownedCapture;
    CaptureSink* m_capture = nullptr;
    SongLibTask::Clock m_clock;
    RemoteSession::Options m_streamOptions;
    // Raised by every start; a thread of an older generation leaves.
    std::atomic<uint64_t> m_generation { 0 };
    std::vector<std::unique_ptr<ProcessingThread>> m_threads;
};

} // namespace zo::kesk
