#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <sys/types.h>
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

// Decodes and analyses tracks on two threads of its own. Background analysis,
// at idle priority: unanalysed songs are queued by priority and analysed one
// after another while processing is enabled (or when forced, as for a track
// loaded onto a deck). Stream import, at normal priority: a track that is not
// in the song-data cache is decoded once into its cache file through the
// capture, and analysed on the way when it has no analysis. A deck may play
// the cache file while it is written, so the import runs ahead of every
// background job; the analysis waits while an import runs.
//
// Threads: every public operation runs on the main thread; the background
// queue and task belong to the processing thread, the running import to the
// import thread. Each thread takes its commands through a ring of its own and
// gives its results through another; only the pending songs are shared under
// a lock.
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
    // The system id of the newest import thread (normal priority), 0 before
    // it runs.
    pid_t importThreadId() const { return m_importThreadId.load(std::memory_order_acquire); }

    // Tests: the clock of the stream stall rule, the stream download options.
    void setTaskClock(SongLibTask::Clock clock) { m_clock = std::move(clock); }
    void setStreamOptions(RemoteSession::Options options) { m_streamOptions = std::move(options); }

private:
    class ProcessingThread;

    void threadMain(uint64_t generation);
    void importMain(uint64_t generation);
    bool startThread(const char* name, int policy, void (SongLibProcess::*body)(uint64_t), uint64_t generation);
    void runCommand(const SongProcessCommand& command);
    void runImportCommand(const SongProcessCommand& command);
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
    // Hands the command to the thread that serves its kind and wakes it.
    void post(const SongProcessCommand& command);
    static bool isImportCommand(int32_t kind);
    // Background results through m_results, the import's through m_importResults.
    void postResult(AtomicQueue<SongProcessCommand>& ring, const SongProcessCommand& result);
    static void push(AtomicQueue<SongProcessCommand>& ring, const SongProcessCommand& record);
    std::unique_ptr<SongLibTask> makeTask(const SongProcessCommand& command) const;
    // Processing or import thread: the file's length in seconds, 0 when it cannot be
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
    Event m_importWake;
    AtomicQueue<SongProcessCommand> m_commands;
    AtomicQueue<SongProcessCommand> m_results;
    AtomicQueue<SongProcessCommand> m_importCommands;
    AtomicQueue<SongProcessCommand> m_importResults;
    std::atomic<pid_t> m_importThreadId { 0 };
    std::unique_ptr<SongLibTask> m_backgroundTask;
    // Written by the import thread; stop() looks whether it is set, and the
    // background analysis waits while it is.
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
    // Both threads of every start; an older generation's leave and are joined at stop.
    std::vector<std::unique_ptr<ProcessingThread>> m_threads;
    int m_threadPolicy = -1;
};

} // namespace zo::kesk
