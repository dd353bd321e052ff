#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/audio/stream/StreamBlock.h"
#include "core/audio/stream/StreamBuffer.h"
#include "core/audio/stream/StreamEngineRecords.h"
#include "core/audio/stream/StreamReadRequest.h"
#include "core/audio/stream/StreamSampleStore.h"
#include "core/audio/stream/StreamTimeshifter.h"
#include "vekit/base/AtomicQueue.h"
#include "vekit/base/String.h"
#include "vekit/base/WakeSignal.h"
#include "zolibs/gp/Thread.h"

namespace zo::kesk {

// Moves audio between 16-bit WAV files and the sampler without letting the
// audio thread touch a file. Files (wave ids 0..511) are cut into blocks of
// 2200 frames that a worker thread loads ahead of the playing position into
// a pool of 8.24 block buffers, stretched through two time-shifters when a
// deck plays key-locked at another rate; recordings and imports are written
// block by block. Ids above 511 are ignored everywhere.
//
// Threads: the main thread pushes commands and asks for status; the audio
// thread reads samples, hands over recorded frames and asks for reads of
// starting voices; the import thread hands over imported frames; the worker
// (started and joined here) does everything that touches a file.
class CStreamEngine {
public:
    static constexpr uint32_t kRingSize = 512;
    static constexpr uint32_t kMaxBuffers = 400;

    CStreamEngine();
    virtual ~CStreamEngine();
    CStreamEngine(const CStreamEngine&) = delete;
    CStreamEngine& operator=(const CStreamEngine&) = delete;

    void SetName(const zo::vekit::String& name) { m_name = name; }
    const zo::vekit::String& Name() const { return m_name; }
    // Sets up the time-shifters, allocates min(bufferCount, 400) buffers and
    // starts the worker.
    void Start(uint32_t bufferCount);
    // Lets the worker drain its commands and tells it to end, without
    // waiting for it: several engines end side by side, then each is joined.
    void RequestStop();
    // Lets the worker drain its commands, joins it and closes every file.
    void Stop();
    // The capture engine reserves 48 write buffers per recording, not 16.
    void SetCaptureEngine(bool capture) { m_capture = capture; }

    // Main thread.
    void OpenWave(const zo::vekit::String& path, uint32_t wave);
    bool CreateWave(const zo::vekit::String& path, uint32_t wave, uint32_t channels);
    // Writes what was recorded, pads with silence or truncates to length
    // frames, stores the beat count and reopens the file for reading (not
    // when it was moved meanwhile: whoever moved it opens it where it is).
    void FinalizeWave(uint32_t wave, int64_t length, int32_t beats);
    // Any thread: a finalise of the wave was asked for and the worker has not
    // carried it out yet. Once false, the file holds every frame, its padding
    // and its header, and is open for reading if it is to be. (IsWaveOpen is
    // no such sign: an import is readable block by block while it is written.)
    bool IsFinalizePending(uint32_t wave) const;
    // Closes (and with deleteFile removes) the file; with wait, returns once
    // the worker has closed a file being written.
    void RemoveWave(uint32_t wave, const bool& deleteFile, bool wait);
    void ReleasePinned(uint32_t wave);
    bool IsPendingDelete(const zo::vekit::String& path) const;
    void SetTimeshifterMode(bool on);

    // Audio thread: no allocation, lock, log or file access. Copies recorded
    // 8.24 frames into the reserved write buffers (mono: left only).
    bool ConsumeCapture(uint32_t wave, int64_t position, const int32_t* samples, int64_t count);
    bool ConsumeCapture(uint32_t wave, int64_t position, const int32_t* left, const int32_t* right, int64_t count);
    // Import thread: interleaved 16-bit stereo frames; waits (50 ms, at most
    // 20 times) for a reserved buffer, then drops the rest.
    void WriteImportSamples(uint32_t wave, int64_t position, const int16_t* frames, int64_t count);

    // Reading side. Main thread.
    void RequestRead(const StreamReadRequest& request);
    // Audio thread (voices that start): its own ring, never waits; a full
    // ring drops the request and counts it.
    void RequestReadRealtime(const StreamReadRequest& request);
    // Reads issued before this are skipped (after a jump or restart of a deck).
    void InvalidateReads(uint32_t wave);
    bool IsWaveOpen(uint32_t wave) const;
    // Any thread: the wave's file is still being written (created and not
    // yet finalised or closed).
    bool IsWaveImporting(uint32_t wave) const;
    void GetStatus(StreamStatus& status) const;
    void ResetStatus();
    // Audio thread: no allocation, lock, log or file access. Copies count
    // samples of one channel from position (frames at the rate's time axis)
    // as 8.24 into dst. A block not in memory zeroes the rest of dst and
    // answers false; read-ahead is requested either way.
    bool ReadSamples(
        uint32_t wave, int64_t position, int64_t count, bool rightChannel, int32_t* dst, bool readBehind, float rate);
    // Any thread: whether every block that a read of count frames from
    // position (at the rate's time axis) touches holds its audio. Blocks past
    // the end of the wave, and stretched reads at a rate the worker drops,
    // hold nothing to wait for and count as held. Asks for nothing.
    bool HoldsFrames(uint32_t wave, int64_t position, int64_t count, float rate) const;

    // Events of the real-time paths, counted there and logged by the worker
    // (the audio thread never calls the logger).
    uint32_t LostCaptureCalls() const { return m_lostCaptureCalls.load(std::memory_order_relaxed); }
    uint32_t DroppedRealtimeRequests() const { return m_droppedRealtime.load(std::memory_order_relaxed); }
    uint32_t BufferCount() const { return m_bufferCount; }
    // Any thread: the error (an errno value) of the first write that failed
    // since the last call, or 0; each failure is answered once. framesKept,
    // when given, gets the frames the file held when that write failed.
    int TakeWriteError(int64_t* framesKept = nullptr)
    {
        const int error = m_writeError.exchange(0, std::memory_order_acq_rel);
        if (framesKept != nullptr)
            *framesKept = m_framesAtWriteError.load(std::memory_order_relaxed);
        return error;
    }
    // Main thread: a wave whose file turned out shorter than its header
    // claims (cut while it was played, or a damaged copy), once per open;
    // false when there is none.
    bool TakeUnreadableWave(uint32_t& wave);
    // While a file is written its header is brought up to date each time
    // this many more frames reached it (5 s at 44100 Hz).
    static constexpr int64_t kHeaderRefreshFrames = 5 * 44100;
    // Any thread: nothing waits for the worker and it is idle: every command,
    // read and block request made so far is served (a render on the caller's
    // thread waits for this, as a sound card's pace gives the worker time).
    bool IsCaughtUp() const;
    // Any thread: while held, the worker serves no read (commands, block
    // requests and writes go on) and does not count as caught up with reads
    // left to serve. An offline render holds the streamer while it mixes a
    // buffer, so what a buffer finds in memory follows from the reads asked
    // for, never from how far the worker got beside it.
    void HoldReads(bool held);
    bool IsRunning() const { return m_running.load(std::memory_order_acquire); }
    const ZO::GP::Thread& WorkerThread() const { return m_worker; }

private:
    struct Worker : ZO::GP::Thread {
        CStreamEngine* engine = nullptr;
        void run() override { engine->ThreadMain(); }
    };
    // The worker's own rings of read jobs (it alone fills and drains them).
    struct JobRing {
        std::array<StreamReadJob, kRingSize> jobs;
        uint32_t read = 0;
        uint32_t write = 0;
        bool empty() const { return read == write; }
    };

    void ThreadMain();
    void Wake() { m_wake.post(); }
    void PushCommand(StreamCommand& command);
    void LogRealtimeEvents();

    // Worker: commands and block requests.
    void ProcessCommands();
    void ExecuteCommand(const StreamCommand& command);
    void ProcessBlockRequests();
    void OpenSlot(uint32_t wave, const zo::vekit::String& path);
    // The slot reads the file, open for reading, under that path.
    void UseReadingFile(uint32_t wave, const zo::vekit::String& path, std::unique_ptr<WaveFile> file);
    void CreateSlot(uint32_t wave, const zo::vekit::String& path, int32_t channels);
    void FinalizeSlot(uint32_t wave, int64_t length, int32_t beats);
    void CloseSlot(uint32_t wave, bool deleteFile);
    void ClearSlot(StreamWaveSlot& slot);
    bool ReserveWriteBuffer(uint32_t wave);
    // False when the block has no write buffer reserved any more: the wave
    // was finalised or closed since the block was handed over.
    bool WriteBlock(uint32_t wave, int32_t block);
    // After a block's write: the header follows the data, or the failure is
    // logged once and reported.
    void AfterBlockWrite(StreamWaveSlot& slot, bool written);
    // After a block's read: a file found shorter than its header is logged
    // and reported once.
    void AfterBlockRead(uint32_t wave);
    // Any thread: the buffer reserved for this block of the wave, or null.
    // No allocation or lock (the audio thread's capture uses it).
    StreamBuffer* FindWriteBuffer(uint32_t wave, int32_t block);
    // The buffer to reuse (least recently used, never write-pending or
    // pinned), reset and stamped; -1 when every buffer is reserved or pinned.
    int32_t AllocateBuffer();
    void FreeBuffer(StreamBuffer& buffer);

    // Worker: reading (block cache).
    void QueueJob(const StreamReadJob& job);
    bool ServeOneJob();
    void ExecuteJob(StreamReadJob job);
    int32_t BlockOf(const StreamWaveSlot& slot, int64_t position, float rate) const;
    void LoadRange(const StreamReadJob& job, int32_t first, int32_t last);
    bool JobStopped(const StreamReadJob& job) const;
    void LoadBlock(const StreamReadJob& job, int32_t block, bool pin);
    void ProduceStretched(StreamTimeshifter& shifter, uint32_t wave, int32_t block, float rate, bool pin);
    int32_t CatchUp(StreamTimeshifter& shifter, const StreamReadJob& job, int32_t block, bool pin);

    // Any thread: the buffer holding this block of the wave at the rate, or -1.
    int32_t FindBuffer(uint32_t wave, int32_t block, float rate) const;
    bool BufferHolds(uint32_t index, uint32_t wave, int32_t block, float rate) const;
    // Any thread: the block map's buffer for the block (the last one loaded
    // for that block number) when it holds the block, or -1; no search
    // beyond it.
    int32_t MappedBuffer(uint32_t wave, int32_t block, float rate) const;
    // Whether reads of the wave at the rate are served (1.0 or a rate a
    // recent timed read prepared) rather than dropped as stale.
    static bool ServesRate(const StreamWaveSlot& slot, float rate);
    // Audio thread: posts a block request unless it equals the last one.
    void PostBlockRequest(int32_t kind, uint32_t wave, int32_t block, float rate);
    bool TimedOutstanding() const;
    // Worker: whether any read job waits in its rings.
    bool JobsPending() const;

    zo::vekit::String m_name;
    Worker m_worker;
    WakeSignal m_wake;
    std::atomic<bool> m_keepRunning { false };
    std::atomic<bool> m_running { false };
    // Set before the worker takes anything off its queues, cleared when it
    // has nothing left to do.
    std::atomic<bool> m_workerBusy { false };
    std::atomic<bool> m_readsHeld { false };
    bool m_capture = false;
    bool m_writingInProgress = false; // worker

    std::unique_ptr<StreamWaveSlot[]> m_slots;
    std::unique_ptr<StreamBuffer[]> m_buffers;
    StreamSampleStore m_samples;
    bool m_samplesResident = false; // worker: made resident at the first file opened to read
    uint32_t m_bufferCount = 0;
    std::unique_ptr<std::atomic<int32_t>[]> m_blockMap;
    uint32_t m_useClock = 1; // worker

    AtomicQueue<StreamCommand, kRingSize> m_commands;
    AtomicQueue<StreamAudioReadCommand, kRingSize> m_audioCommands;
    AtomicQueue<StreamBlockRequest, kRingSize> m_audioRequests;
    AtomicQueue<StreamBlockRequest, kRingSize> m_importRequests;
    std::atomic<uint32_t> m_commandSequence { 1 };
    std::atomic<uint32_t> m_requestSequence { 1 };
    StreamBlockRequest m_lastPosted; // audio thread

    JobRing m_timedJobs, m_readAheadJobs, m_otherJobs;
    std::atomic<uint32_t> m_timedIssued { 0 }, m_timedServed { 0 }, m_otherIssued { 0 }, m_otherServed { 0 };
    std::atomic<float> m_statusRate { 0.0f };
    std::atomic<int32_t> m_statusTag { 0 };

    StreamTimeshifter m_shifters[2];
    // Worker scratch: 11000 stereo 16-bit frames and one buffer's samples.
    std::vector<int16_t> m_scratch;
    std::vector<int32_t> m_scratchLeft, m_scratchRight;

    // Names of files waiting to be deleted: the main thread appends, the
    // worker consumes one entry per close-and-delete.
    std::unique_ptr<zo::vekit::String[]> m_deleteNames;
    std::atomic<uint32_t> m_deleteRead { 0 }, m_deleteWrite { 0 };

    std::atomic<int> m_writeError { 0 };
    // Published before m_writeError (release): the frames of the file whose
    // write failed.
    std::atomic<int64_t> m_framesAtWriteError { 0 };
    // Waves found unreadable and not taken yet: the worker pushes, the main
    // thread pops.
    AtomicQueue<uint32_t, 16> m_unreadableWaves;
    std::atomic<uint32_t> m_lostCaptureCalls { 0 };
    std::atomic<int32_t> m_lostCaptureWave { -1 };
    std::atomic<uint32_t> m_droppedRealtime { 0 };
    uint32_t m_loggedLostCapture = 0, m_loggedDropped = 0; // worker
};

} // namespace zo::kesk
