#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/audio/plot/IPlotStreamHiResDelegate.h"
#include "core/audio/plot/IWaveformDataReducer.h"
#include "core/audio/plot/PlotFile.h"
#include "core/audio/plot/PlotStreamHiRes.h"
#include "core/audio/plot/PlotStreamStripe.h"
#include "vekit/base/AtomicQueue.h"
#include "vekit/base/RefPtr.h"
#include "vekit/base/String.h"
#include "vekit/base/WakeSignal.h"
#include "zolibs/gp/Thread.h"

namespace zo::kesk {

// An item of the plot streamer's two queues.
struct PlotStreamCommandItem {
    enum Kind : int32_t { kNone = 0, kOpen, kCreate, kFinish, kRelease, kLoad, kWriteBlock };
    int32_t kind = kNone;
    int32_t entry = -1;
    int32_t firstBlock = 0;
    int32_t lastBlock = 0;
    zo::vekit::String path;
    // The delete flag of a release.
    int32_t value = 0;
    // The expected length in samples of a create.
    int64_t argument = 0;
};

// Keeps the waveform data of each sampler slot (512 entries) in plot files
// beside the cached audio ("<audio path>.plot": 512 bytes per 2048 samples
// at 44100 Hz, no header), pages it in 32 KB blocks (48 kept in memory) on
// its worker thread, feeds the reducers with the audio of an import, and
// answers the views' reads from memory only. Threads: the main thread
// (commands and the views' reads), the import thread (ConsumeSamples) and
// the worker, which alone touches the files. None of them is real-time, so
// the block buffers are shared under a mutex held only for copies.
class PlotStreamer : public IPlotStreamHiResDelegate {
public:
    static constexpr int32_t kEntries = 512;
    static constexpr int32_t kBlockBytes = 32768;
    static constexpr int32_t kBufferCount = 48;
    static constexpr int32_t kMaxBlocksPerRead = 25;

    PlotStreamer();
    ~PlotStreamer() override;

    // Stores the three reducers the first time; false afterwards.
    bool SetReducers(IWaveformDataReducer* highRes, IWaveformDataReducer* stripe, IWaveformDataReducer* liveStripe);
    void Start();
    void Stop();

    void OpenPlot(const zo::vekit::String& path, int32_t entry);
    void CreatePlot(const zo::vekit::String& path, int32_t entry, int64_t expectedSamples);
    void FinishPlot(int32_t entry);
    void ReleasePlot(int32_t entry, bool deleteFile);
    // Import thread: interleaved 16-bit stereo frames (at most 16384) at a
    // sample position. Waits for a write buffer (10 ms, then 100 ms steps);
    // after 41 misses the rest of this call's plot data is lost.
    bool ConsumeSamples(int32_t entry, int64_t position, const int16_t* frames, int32_t count);
    // Hand out a retained stream; false when there is none.
    bool GetHiResStream(int32_t entry, PlotStream** out);
    bool GetStripeStream(int32_t entry, PlotStream** out);

    // Main thread (the views). Reads only blocks in memory and asks the
    // worker for the rest; false when they are not all there yet.
    bool GetPlotData(int32_t entry, double from, double to, int32_t points, PlotDataBuffer& buffer) override;
    bool GetPlotBulkData(int32_t entry, int32_t byteOffset, int32_t byteCount, void* dst) override;

    int32_t Blocks(int32_t entry) const;
    // Load commands the reads have queued so far.
    uint32_t LoadsQueued() const { return m_loadsQueued.load(std::memory_order_relaxed); }
    // A load command of the entry waits in the queue, not yet taken by the worker.
    bool LoadPending(int32_t entry) const;
    bool IsRunning() const { return m_running.load(std::memory_order_acquire); }

    // A created plot whose file could not be written whole (a full disk): the
    // file is removed, for its owner to create it again once there is space.
    struct UnwrittenPlot {
        int32_t entry = -1;
        zo::vekit::String path;
    };
    // The plots found unwritten since the last call.
    std::vector<UnwrittenPlot> TakeUnwrittenPlots();

private:
    struct BlockBuffer {
        bool holdsData = false;
        bool writePending = false;
        int32_t entry = -1;
        int32_t fill = 0;
        int32_t block = 0;
        uint32_t useStamp = 0;
        std::unique_ptr<uint8_t[]> data;
    };
    struct Entry {
        zo::vekit::RefPtr<PlotStreamHiRes> hiRes; // the streamer's own reference
        zo::vekit::RefPtr<PlotStreamStripe> stripe;
        std::unique_ptr<PlotFile> file; // worker
        zo::vekit::String path;
        int32_t nextWriteBlock = 0;
        std::atomic<int32_t> blocks { 0 };
        std::atomic<bool> writing { false };
        // A load command is waiting in the queue (one at a time per entry).
        std::atomic<bool> loadPending { false };
        // Set by a create; the import thread resets the high-resolution reducer.
        std::atomic<bool> resetHighRes { false };
        // Worker: a write of the plot being created failed.
        bool writeFailed = false;
    };
    struct Worker : ZO::GP::Thread {
        PlotStreamer* streamer = nullptr;
        void run() override { streamer->ThreadMain(); }
    };

    void ThreadMain();
    void Push(AtomicQueue<PlotStreamCommandItem>& queue, const PlotStreamCommandItem& item);
    void Execute(const PlotStreamCommandItem& item);
    void Open(int32_t entry, const zo::vekit::String& path);
    void Create(int32_t entry, const zo::vekit::String& path, int64_t expected);
    void Finish(int32_t entry);
    void Release(int32_t entry, bool deleteFile);
    void LoadBlock(int32_t entry, int32_t block);
    // Writes the entry's pending buffer of that block; with reserveNext, one
    // new write buffer follows whether or not one was found.
    void WriteBlock(int32_t entry, int32_t block, bool reserveNext);
    // With the buffer mutex held.
    int32_t AllocateBuffer();
    int32_t FindBuffer(int32_t entry, int32_t block) const;
    void FreeBuffer(BlockBuffer& buffer);
    void ReserveWriteBuffer(int32_t entry);
    // With the buffer mutex held: stamps the entry's buffers of blocks
    // first..last; true when they are all there.
    bool CollectBlocks(int32_t entry, int32_t first, int32_t last);
    void RequestLoad(int32_t entry, int32_t first, int32_t last);
    // Worker: the plot of the entry is not in its file.
    void ReportUnwritten(int32_t entry, const zo::vekit::String& path);

    std::array<Entry, kEntries> m_entries;
    std::array<BlockBuffer, kBufferCount> m_buffers;
    mutable std::mutex m_buffersMutex;
    uint32_t m_useClock = 1;
    AtomicQueue<PlotStreamCommandItem> m_commands;
    AtomicQueue<PlotStreamCommandItem> m_writes;
    // Each queue takes one producer at a time, and the main thread, the
    // import thread and a recording's plot builder all push.
    std::mutex m_pushMutex;
    Worker m_worker;
    WakeSignal m_wake;
    std::atomic<bool> m_running { false };
    std::atomic<bool> m_keepRunning { true };
    std::atomic<bool> m_pause { false };
    std::atomic<uint32_t> m_loadsQueued { 0 };
    std::mutex m_unwrittenMutex;
    std::vector<UnwrittenPlot> m_unwritten;
    // Import thread: mono floats and plot bytes. Worker: file bytes and strip bytes.
    std::vector<float> m_monoScratch;
    std::vector<uint8_t> m_plotScratch, m_fileScratch, m_stripScratch;
    IWaveformDataReducer* m_highRes = nullptr;
    IWaveformDataReducer* m_stripe = nullptr;
    IWaveformDataReducer* m_liveStripe = nullptr;
};

} // namespace zo::kesk
