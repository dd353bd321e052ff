/*
 * Moves 32 KB blocks of plot data between plot files and the waveform views through one shared
 * pool of buffers. Callers queue commands, and a single worker thread runs them and does the file
 * reads and writes. For a new plot, ConsumeSamples fills reserved buffers, the worker writes each
 * full one to the file and reserves the next, and finishing reopens the file for reading. The
 * views' reads copy from buffers only: a missing block makes them return false after queuing a
 * load, so the caller has to ask again. m_buffersMutex guards the pool.
 */
#include "core/audio/plot/PlotStreamer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>

#include "core/dsp/DspPrimitives.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/LogMessage.h"
#include "vekit/base/Logger.h"
#include "vekit/base/RealtimeLog.h"

namespace zo::kesk {

namespace {

constexpr int64_t kSampleRate = 44100;
// 65536 bytes hold 16384 mono floats, which is why kMaxConsumeFrames is the most that one
// ConsumeSamples call accepts. Raising one means raising the other, or the conversion overruns
// m_monoScratch.
constexpr int32_t kScratchBytes = 65536;
constexpr int32_t kMaxConsumeFrames = 16384;
// 16-bit plot values per block.
constexpr int32_t kValuesPerBlock = PlotStreamer::kBlockBytes / 2;
// Counts all misses of one ConsumeSamples call, as a successful copy does not reset them. The
// waits add up to 3 times 10 ms plus 38 times 100 ms, about 3.8 seconds.
constexpr int kConsumeMissLimit = 41;
constexpr auto kPlotIdleWait = std::chrono::milliseconds(500);

bool validEntry(int32_t entry)
{
    return entry >= 0 && entry < PlotStreamer::kEntries;
}

} // namespace

PlotStreamer::PlotStreamer()
    : m_monoScratch(kScratchBytes / sizeof(float))
    , m_plotScratch(kScratchBytes)
    , m_fileScratch(kScratchBytes)
    , m_stripScratch(kScratchBytes)
{
    m_worker.streamer = this;
}

PlotStreamer::~PlotStreamer()
{
    Stop();
}

// Takes the reducers once: as soon as one of them is set, later calls return false. The worker
// uses the pointers without a lock, so set them before Start.
bool PlotStreamer::SetReducers(
    IWaveformDataReducer* highRes, IWaveformDataReducer* stripe, IWaveformDataReducer* liveStripe)
{
    if (m_highRes || m_stripe || m_liveStripe) {
        return false;
    }
    m_highRes = highRes;
    m_stripe = stripe;
    m_liveStripe = liveStripe;
    return true;
}

void PlotStreamer::Start()
{
    if (m_worker.isStarted()) {
        return;
    }
    for (BlockBuffer& buffer : m_buffers) {
        buffer.data.reset(new uint8_t[kBlockBytes]());
    }
    // The streams have to exist before the worker starts, because commands use both without a null
    // check. Until then the two stream getters return false.
    for (int32_t i = 0; i < kEntries; ++i) {
        m_entries[i].hiRes = zo::vekit::makeRef<PlotStreamHiRes>(this, i);
        m_entries[i].hiRes->setLength(0, kSampleRate);
        m_entries[i].stripe = zo::vekit::makeRef<PlotStreamStripe>();
    }
    m_keepRunning.store(true);
    if (!m_worker.start("Plot Streamer", SCHED_OTHER, 0)) {
        zo::logger::Logger::instance().logf("CPlotStreamer: unable to start the worker\n");
    }
}

void PlotStreamer::Stop()
{
    if (!m_worker.isStarted()) {
        return;
    }
    // The flag is cleared before the post, so the woken worker finds it cleared and leaves its
    // loop. The join comes before the entries are touched, as the worker uses their files and
    // streams without a lock.
    m_keepRunning.store(false);
    m_wake.post();
    m_worker.join();
    for (Entry& entry : m_entries) {
        entry.file.reset();
        entry.hiRes = nullptr;
        entry.stripe = nullptr;
    }
    std::lock_guard<std::mutex> lock(m_buffersMutex);
    for (BlockBuffer& buffer : m_buffers) {
        buffer.data.reset();
        // Clears the marks that reads and ConsumeSamples search by, so neither can pick a buffer
        // whose memory is gone.
        FreeBuffer(buffer);
    }
}

void PlotStreamer::ThreadMain()
{
    m_running.store(true, std::memory_order_release);
    PlotStreamCommandItem item;
    while (m_keepRunning.load(std::memory_order_acquire)) {
        // The pause is tested before each pop, so a command held back stays in the queue. Block
        // writes below run even during a pause, which lets the worker free buffers for a waiting
        // import.
        while (!m_pause.load(std::memory_order_acquire) && m_commands.pop(item)) {
            Execute(item);
        }
        while (m_writes.pop(item)) {
            if (validEntry(item.entry)) {
                WriteBlock(item.entry, item.firstBlock, true);
            }
        }
        // Producers post the semaphore (commands, block writes, the end of a
        // pause, stop): the timeout is only a safety net.
        if (m_wake.waitFor(kPlotIdleWait)) {
            // Push posts only after it has queued its item, so an item whose post is dropped here
            // is still found on the next pass.
            m_wake.drain();
        }
    }
    m_running.store(false, std::memory_order_release);
}

void PlotStreamer::Push(AtomicQueue<PlotStreamCommandItem>& queue, const PlotStreamCommandItem& item)
{
    // Main, import and plot-builder threads, never the audio thread: a full
    // queue drops the item; a burst of drops is one line with its count.
    bool pushed = false;
    {
        std::lock_guard<std::mutex> lock(m_pushMutex);
        pushed = queue.push(item);
    }
    if (!pushed) {
        zo::logger::RealtimeLog::report(zo::logger::RealtimeEvent::kAtomicQueueOverflow);
    }
    m_wake.post();
}

void PlotStreamer::OpenPlot(const zo::vekit::String& path, int32_t entry)
{
    if (validEntry(entry)) {
        Push(m_commands, { PlotStreamCommandItem::kOpen, entry, 0, 0, path, 0, 0 });
    }
}

void PlotStreamer::CreatePlot(const zo::vekit::String& path, int32_t entry, int64_t expectedSamples)
{
    if (validEntry(entry)) {
        Push(m_commands, { PlotStreamCommandItem::kCreate, entry, 0, 0, path, 0, expectedSamples });
    }
}

void PlotStreamer::FinishPlot(int32_t entry)
{
    if (validEntry(entry)) {
        Push(m_commands, { PlotStreamCommandItem::kFinish, entry, 0, 0, {}, 0, 0 });
    }
}

void PlotStreamer::ReleasePlot(int32_t entry, bool deleteFile)
{
    if (!validEntry(entry)) {
        return;
    }
    if (m_entries[entry].stripe) {
        // Done at once on the caller's thread: strip reads fail from here on, even while the
        // release command waits in the queue.
        m_entries[entry].stripe->setReady(false);
    }
    Push(m_commands, { PlotStreamCommandItem::kRelease, entry, 0, 0, {}, deleteFile ? 1 : 0, 0 });
}

bool PlotStreamer::GetHiResStream(int32_t entry, PlotStream** out)
{
    if (!validEntry(entry) || !m_entries[entry].hiRes || !out) {
        return false;
    }
    *out = zo::vekit::RefPtr<PlotStream>(m_entries[entry].hiRes).detach(); // the caller's reference
    return true;
}

bool PlotStreamer::GetStripeStream(int32_t entry, PlotStream** out)
{
    if (!validEntry(entry) || !m_entries[entry].stripe || !out) {
        return false;
    }
    *out = zo::vekit::RefPtr<PlotStream>(m_entries[entry].stripe).detach(); // the caller's reference
    return true;
}

int32_t PlotStreamer::Blocks(int32_t entry) const
{
    return validEntry(entry) ? m_entries[entry].blocks.load(std::memory_order_acquire) : 0;
}

bool PlotStreamer::LoadPending(int32_t entry) const
{
    return validEntry(entry) && m_entries[entry].loadPending.load(std::memory_order_acquire);
}

void PlotStreamer::Execute(const PlotStreamCommandItem& item)
{
    if (!validEntry(item.entry)) {
        return;
    }
    switch (item.kind) {
    case PlotStreamCommandItem::kOpen:
        Open(item.entry, item.path);
        break;
    case PlotStreamCommandItem::kCreate:
        Create(item.entry, item.path, item.argument);
        break;
    case PlotStreamCommandItem::kFinish:
        Finish(item.entry);
        break;
    case PlotStreamCommandItem::kRelease:
        Release(item.entry, item.value != 0);
        break;
    case PlotStreamCommandItem::kLoad:
        // Cleared before the loading, not after it, so a view that asks for other blocks meanwhile
        // can queue its own load.
        m_entries[item.entry].loadPending.store(false, std::memory_order_release);
        for (int32_t block = item.firstBlock; block <= item.lastBlock; ++block) {
            LoadBlock(item.entry, block);
        }
        break;
    default:
        break;
    }
}

// Attaches an existing plot file to an entry and makes it readable. An entry that still has a file
// ignores the call, so the old plot must be released or finished first.
void PlotStreamer::Open(int32_t index, const zo::vekit::String& path)
{
    Entry& entry = m_entries[index];
    if (entry.file) {
        return;
    }
    auto file = std::make_unique<PlotFile>();
    if (!file->openForRead(path)) {
        zo::logger::Logger::instance().logf("CPlotStreamer: unable to open %s\n", path.c_str());
        return;
    }
    const int64_t bytes = file->length();
    entry.path = path;
    entry.nextWriteBlock = 0;
    // Each 512 plot bytes stand for 2048 samples: a file of 32768 bytes gives 64 * 2048 = 131072
    // samples. A trailing piece under 512 bytes adds nothing.
    const int64_t samples = (bytes / 512) * 2048;
    entry.hiRes->setLength(samples, kSampleRate);
    // When Finish comes here after an import, the strip is still live and already holds what was
    // appended block by block, so it is kept instead of being rebuilt from the file.
    if (!entry.stripe->isLive()) {
        entry.stripe->setLength(samples, kSampleRate);
        if (m_stripe) {
            // The reducer carries state from one chunk to the next, so it starts clean and gets
            // the file in order, at most 64 KB at a time.
            m_stripe->Reset();
            file->seek(0);
            for (int64_t at = 0; at < bytes; at += kScratchBytes) {
                const auto n = static_cast<int32_t>(std::min<int64_t>(kScratchBytes, bytes - at));
                file->read(m_fileScratch.data(), n);
                int32_t produced = 0;
                if (m_stripe->ReduceStripeData(
                        m_fileScratch.data(), n, static_cast<int32_t>(samples), m_stripScratch.data(), produced)) {
                    entry.stripe->append(m_stripScratch.data(), std::min(produced, kScratchBytes));
                }
            }
        }
    }
    entry.stripe->setLive(false);
    entry.file = std::move(file);
    entry.writing.store(false, std::memory_order_release);
    // The extra block covers a partial tail: 70000 bytes give 2 + 1 = 3 blocks, the third
    // zero-filled by the file read. An exact 65536 bytes also give 3, with a third block of zeros
    // only.
    entry.blocks.store(static_cast<int32_t>(bytes / kBlockBytes + 1), std::memory_order_release);
}

// Starts a new plot that ConsumeSamples will fill. Until the worker has run this, no buffer is
// reserved for the entry, so samples that arrive early wait in ConsumeSamples' retry loop.
void PlotStreamer::Create(int32_t index, const zo::vekit::String& path, int64_t expected)
{
    Entry& entry = m_entries[index];
    if (entry.file) {
        return;
    }
    entry.writeFailed = false;
    auto file = std::make_unique<PlotFile>();
    if (!file->openForWrite(path)) {
        zo::logger::Logger::instance().logf("CPlotStreamer: unable to create %s\n", path.c_str());
        ReportUnwritten(index, path);
        return;
    }
    entry.file = std::move(file);
    entry.path = path;
    entry.nextWriteBlock = 0;
    entry.blocks.store(0, std::memory_order_release);
    entry.writing.store(true, std::memory_order_release);
    // The high-resolution reducer belongs to the import thread: it resets it
    // itself before the first samples of this plot.
    entry.resetHighRes.store(true, std::memory_order_release);
    if (m_liveStripe) {
        m_liveStripe->Reset();
    }
    // The expected length is stored in the strip because WriteBlock later reads it back as the
    // target length for the live reducer.
    entry.stripe->setLength(expected, kSampleRate);
    entry.stripe->setLive(true);
    // Reserves blocks 0, 1 and 2, so the import can run ahead of the disk. With 512 bytes per 2048
    // samples, three blocks hold 393216 samples, about 8.9 seconds at 44100 Hz.
    for (int i = 0; i < 3; ++i) {
        ReserveWriteBuffer(index);
    }
    entry.hiRes->setLength(expected, kSampleRate);
}

// Writes out what is still pending, partly filled blocks included, then closes the file and
// reopens it for reading. The lowest block goes first because the live strip is built by
// appending. Each pass clears one pending buffer and reserves no new one, so kBufferCount passes
// are enough.
void PlotStreamer::Finish(int32_t index)
{
    for (int i = 0; i < kBufferCount; ++i) {
        int32_t lowest = -1;
        {
            // The lock covers only the search; WriteBlock takes the same mutex itself and would
            // deadlock if it were still held.
            std::lock_guard<std::mutex> lock(m_buffersMutex);
            for (const BlockBuffer& buffer : m_buffers) {
                if (buffer.writePending && buffer.entry == index && (lowest < 0 || buffer.block < lowest)) {
                    lowest = buffer.block;
                }
            }
        }
        if (lowest < 0) {
            break;
        }
        WriteBlock(index, lowest, false);
    }
    Entry& entry = m_entries[index];
    if (!entry.file) {
        return;
    }
    const zo::vekit::String path = entry.path;
    // The file has to be closed here, since Open returns early for an entry that still has one.
    entry.file.reset(); // an empty created file is removed
    if (entry.writeFailed) {
        // A plot with holes would draw a wrong waveform for good.
        zo::vekit::removeFile(path);
        entry.writing.store(false, std::memory_order_release);
        entry.stripe->setLive(false);
        zo::logger::Logger::instance().logf("CPlotStreamer: %s could not be written whole; removed\n", path.c_str());
        ReportUnwritten(index, path);
        return;
    }
    Open(index, path);
}

void PlotStreamer::ReportUnwritten(int32_t index, const zo::vekit::String& path)
{
    std::lock_guard<std::mutex> lock(m_unwrittenMutex);
    m_unwritten.push_back({ index, path });
}

std::vector<PlotStreamer::UnwrittenPlot> PlotStreamer::TakeUnwrittenPlots()
{
    std::lock_guard<std::mutex> lock(m_unwrittenMutex);
    // Hands the list over and leaves an empty one behind, so each failed plot is returned once.
    return std::exchange(m_unwritten, {});
}

void PlotStreamer::Release(int32_t index, bool deleteFile)
{
    Entry& entry = m_entries[index];
    if (entry.file) {
        entry.file.reset();
        if (deleteFile) {
            zo::vekit::removeFile(entry.path);
        }
    }
    entry.path = "";
    entry.nextWriteBlock = 0;
    entry.blocks.store(0, std::memory_order_release);
    entry.writing.store(false, std::memory_order_release);
    entry.stripe->setLive(false);
    entry.stripe->setReady(false);
    // Pending write buffers are freed as well, dropping bytes not yet written. A buffer left
    // behind would be taken for a block of the next plot in this entry, since blocks are matched
    // by entry and number alone.
    std::lock_guard<std::mutex> lock(m_buffersMutex);
    for (BlockBuffer& buffer : m_buffers) {
        if (buffer.entry == index) {
            FreeBuffer(buffer);
        }
    }
}

// Needs m_buffersMutex held. The use stamp and the memory stay as they are, so a freed buffer
// keeps its place in the order of reuse.
void PlotStreamer::FreeBuffer(BlockBuffer& buffer)
{
    buffer.holdsData = false;
    buffer.writePending = false;
    buffer.entry = -1;
    buffer.fill = 0;
    buffer.block = 0;
}

// Picks the buffer used longest ago, leaving out those that wait to be written: of stamps 5, 0 and
// 9 it takes the one with 0. The result belongs to no entry until the caller fills it in, and -1
// means that every buffer waits for a write. Needs m_buffersMutex held.
int32_t PlotStreamer::AllocateBuffer()
{
    int32_t best = -1;
    for (int32_t i = 0; i < kBufferCount; ++i) {
        const BlockBuffer& buffer = m_buffers[i];
        if (!buffer.writePending && buffer.useStamp < m_useClock
            && (best < 0 || buffer.useStamp < m_buffers[best].useStamp)) {
            best = i;
        }
    }
    if (best < 0) {
        zo::logger::Logger::instance().logf("CPlotStreamer: No buffers available. taking first one\n");
        // Never a write buffer: its plot bytes are not in the file yet.
        for (int32_t i = 0; i < kBufferCount && best < 0; ++i) {
            if (!m_buffers[i].writePending) {
                best = i;
            }
        }
        if (best < 0) {
            return -1;
        }
    }
    FreeBuffer(m_buffers[best]);
    m_buffers[best].useStamp = m_useClock++;
    return best;
}

// Finds only buffers marked as holding data, so a block that is still being filled by an import
// stays hidden from reads. Needs m_buffersMutex held, also for as long as the returned index is
// used.
int32_t PlotStreamer::FindBuffer(int32_t entry, int32_t block) const
{
    for (int32_t i = 0; i < kBufferCount; ++i) {
        const BlockBuffer& buffer = m_buffers[i];
        if (buffer.holdsData && buffer.entry == entry && buffer.block == block) {
            return i;
        }
    }
    return -1;
}

void PlotStreamer::ReserveWriteBuffer(int32_t index)
{
    std::lock_guard<std::mutex> lock(m_buffersMutex);
    const int32_t taken = AllocateBuffer();
    if (taken < 0) {
        return;
    }
    BlockBuffer& buffer = m_buffers[taken];
    buffer.entry = index;
    // The number advances only once a buffer has been found, so a failed reservation leaves no gap
    // in the block sequence.
    buffer.block = m_entries[index].nextWriteBlock++;
    buffer.writePending = true;
}

// Turns one pending buffer into a cached block, then writes its bytes to the file and feeds them
// to the live strip. The bytes are copied to scratch under the lock, so neither the import nor the
// views wait for the disk.
void PlotStreamer::WriteBlock(int32_t index, int32_t block, bool reserveNext)
{
    Entry& entry = m_entries[index];
    int32_t fill = 0;
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(m_buffersMutex);
        for (BlockBuffer& buffer : m_buffers) {
            if (buffer.writePending && buffer.entry == index && buffer.block == block) {
                // Blocks 0 and 1 get a fresh stamp and stay cached. From block 2 on the stamp is
                // 0, so a long import tends to reuse its own buffers instead of pushing out those
                // of other plots.
                buffer.useStamp = block < 2 ? m_useClock++ : 0; // later blocks are reused first
                buffer.holdsData = true;
                buffer.writePending = false;
                fill = buffer.fill;
                std::memcpy(m_fileScratch.data(), buffer.data.get(), static_cast<size_t>(fill));
                found = true;
                break;
            }
        }
    }
    if (found) {
        // The count rises before the bytes are in the file, but loads run on this same worker, so
        // none can read the block from the file in between.
        entry.blocks.store(block + 1, std::memory_order_release);
        if (entry.file && fill != 0) {
            // A shift by 15 multiplies by the block size of 32768: block 3 starts at byte 98304.
            entry.file->seek(static_cast<int64_t>(block) << 15);
            if (!entry.file->write(m_fileScratch.data(), fill) && !entry.writeFailed) {
                // Only the first failure is logged. The flag stays set until the next Create, and
                // Finish uses it to remove the file.
                entry.writeFailed = true;
                zo::logger::Logger::instance().logf("CPlotStreamer: unable to write %s\n", entry.path.c_str());
            }
        }
        if (entry.stripe->isLive() && m_liveStripe) {
            int32_t produced = 0;
            if (m_liveStripe->ReduceStripeData(m_fileScratch.data(), fill,
                    static_cast<int32_t>(entry.stripe->getLength()), m_stripScratch.data(), produced)) {
                entry.stripe->append(m_stripScratch.data(), std::min(produced, kScratchBytes));
            }
        }
    }
    if (reserveNext) {
        ReserveWriteBuffer(index);
    }
}

void PlotStreamer::LoadBlock(int32_t index, int32_t block)
{
    Entry& entry = m_entries[index];
    const int32_t blocks = entry.blocks.load(std::memory_order_acquire);
    int32_t taken = -1;
    {
        std::lock_guard<std::mutex> lock(m_buffersMutex);
        // A block already in memory only gets a new stamp, which protects it from reuse a while
        // longer.
        const int32_t hit = block < blocks ? FindBuffer(index, block) : -1;
        if (hit >= 0) {
            m_buffers[hit].useStamp = m_useClock++;
            return;
        }
        // Readers ask for one block more than they need, so a number past the end is normal here
        // and is dropped quietly.
        if (!entry.file || block >= blocks || block < 0) {
            return;
        }
        taken = AllocateBuffer();
    }
    if (taken < 0) {
        return;
    }
    // Reading happens outside the lock, into scratch. A plot being created has its file open for
    // both directions, and C stdio requires a seek or flush between a write and a read, which this
    // seek provides.
    entry.file->seek(static_cast<int64_t>(block) << 15);
    entry.file->read(m_fileScratch.data(), kBlockBytes);
    std::lock_guard<std::mutex> lock(m_buffersMutex);
    BlockBuffer& buffer = m_buffers[taken];
    if (buffer.entry != -1 || buffer.writePending) {
        return; // taken over meanwhile
    }
    std::memcpy(buffer.data.get(), m_fileScratch.data(), kBlockBytes);
    buffer.entry = index;
    buffer.block = block;
    buffer.fill = kBlockBytes;
    buffer.holdsData = true;
}

// Reduces the frames to plot bytes and copies them into the entry's reserved buffers, waiting when
// none is free. It can sleep for seconds, so it must not run on the audio thread. The scratch
// buffers are shared by all entries and used without a lock, so calls must not overlap.
bool PlotStreamer::ConsumeSamples(int32_t index, int64_t position, const int16_t* frames, int32_t count)
{
    if (!validEntry(index) || count > kMaxConsumeFrames || count <= 0 || !frames) {
        return false;
    }
    int16PairsToFloat(frames, count, m_monoScratch.data());
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(m_monoScratch.data());
    int32_t remaining = count * 4;
    // Without a reducer the mono floats themselves are the plot bytes, 4 per sample.
    int64_t at = position * 4;
    if (m_highRes) {
        if (m_entries[index].resetHighRes.exchange(false, std::memory_order_acq_rel)) {
            m_highRes->Reset();
        }
        int32_t produced = 0;
        if (!m_highRes->ReducePlotData(m_monoScratch.data(), count, m_plotScratch.data(), produced)) {
            return false;
        }
        if (produced <= 0) {
            return true;
        }
        remaining = std::min(produced, kScratchBytes);
        // Scales the position by the reduction just achieved: 2048 samples are 8192 bytes, and 512
        // produced gives a ratio of 16, so position 4096 lands at byte 16384 / 16 = 1024.
        at = (position * 4) / ((static_cast<int64_t>(count) * 4) / remaining);
        bytes = m_plotScratch.data();
    }
    int misses = 0;
    while (remaining > 0) {
        const auto block = static_cast<int32_t>(at / kBlockBytes);
        const auto offset = static_cast<int32_t>(at % kBlockBytes);
        int32_t copied = 0;
        bool full = false;
        {
            std::lock_guard<std::mutex> lock(m_buffersMutex);
            for (BlockBuffer& buffer : m_buffers) {
                if (buffer.writePending && buffer.entry == index && buffer.block == block) {
                    // A piece ends at the block boundary: 2048 bytes at offset 31744 put 1024
                    // here, and the next round puts the other 1024 at the start of the following
                    // block.
                    copied = std::min(kBlockBytes - offset, remaining);
                    std::memcpy(buffer.data.get() + offset, bytes, static_cast<size_t>(copied));
                    // The fill is the furthest byte reached, not a count of bytes copied, so it
                    // marks a complete block only when samples arrive in order.
                    buffer.fill = std::max(buffer.fill, offset + copied);
                    full = buffer.fill == kBlockBytes;
                    break;
                }
            }
        }
        if (copied == 0) {
            // Full buffers: the worker turns to its block writes. A create
            // still queued is another matter: pausing the commands would hold
            // it back, and every sample of this call would be lost.
            if (m_entries[index].writing.load(std::memory_order_acquire)) {
                m_pause.store(true, std::memory_order_release);
            }
            m_wake.post();
            zo::vekit::logMessage(
                "CPlotStreamer: Unable to consume incoming samples = %d, blockIndex = %d, missCount = %d\n", index,
                block, misses);
            std::this_thread::sleep_for(std::chrono::milliseconds(misses < 3 ? 10 : 100));
            if (++misses >= kConsumeMissLimit) {
                break;
            }
            continue;
        }
        if (full) {
            Push(m_writes, { PlotStreamCommandItem::kWriteBlock, index, block, block, {}, 0, 0 });
        }
        bytes += copied;
        at += copied;
        remaining -= copied;
    }
    if (m_pause.exchange(false, std::memory_order_acq_rel)) {
        m_wake.post(); // the commands held back by the pause
    }
    return true;
}

// Allows one queued load per entry. While it waits, further requests are dropped, which is why
// readers repeat their call until the blocks are there.
void PlotStreamer::RequestLoad(int32_t index, int32_t first, int32_t last)
{
    if (!m_entries[index].loadPending.exchange(true, std::memory_order_acq_rel)) {
        m_loadsQueued.fetch_add(1, std::memory_order_relaxed);
        Push(m_commands, { PlotStreamCommandItem::kLoad, index, first, last, {}, 0, 0 });
    }
}

// Tells whether all blocks from first to last are in memory. Those found get a new stamp even when
// others are missing, so they are less likely to be reused while the rest loads. Needs
// m_buffersMutex held.
bool PlotStreamer::CollectBlocks(int32_t index, int32_t first, int32_t last)
{
    std::vector<bool> present(static_cast<size_t>(last - first + 1), false);
    for (BlockBuffer& buffer : m_buffers) {
        if (buffer.holdsData && buffer.entry == index && buffer.block >= first && buffer.block <= last) {
            buffer.useStamp = m_useClock++;
            present[static_cast<size_t>(buffer.block - first)] = true;
        }
    }
    return std::all_of(present.begin(), present.end(), [](bool p) { return p; });
}

// Gives one maximum and one minimum for each of points equal parts of the range. The lock is held
// from the check of the blocks to the last point, so no buffer can be reused halfway through.
bool PlotStreamer::GetPlotData(int32_t index, double from, double to, int32_t points, PlotDataBuffer& out)
{
    out.maxima.clear();
    out.minima.clear();
    // The comparisons are written negated so that a NaN bound is refused too.
    if (!validEntry(index) || points <= 0 || !(from >= 0.0) || !(to >= from)) {
        return false;
    }
    // Bounds are value numbers, 16384 to a block, so value 40000 lies in block 2.
    const auto first = static_cast<int32_t>(static_cast<uint32_t>(from / kValuesPerBlock));
    const auto last = static_cast<int32_t>(static_cast<uint32_t>(to / kValuesPerBlock));
    if (last - first >= kMaxBlocksPerRead) {
        zo::logger::Logger::instance().logf("ERROR: PlotStreamer Requesting too many blocks\n");
        return false;
    }
    const Entry& entry = m_entries[index];
    if (entry.writing.load(std::memory_order_acquire) && entry.blocks.load(std::memory_order_acquire) < last) {
        return false;
    }
    // Queued even when every block is in memory: it reads one block ahead for a view that scrolls
    // on. It comes before the lock because a load needs the same mutex.
    RequestLoad(index, first, last + 1);
    std::lock_guard<std::mutex> lock(m_buffersMutex);
    if (!CollectBlocks(index, first, last)) {
        return false;
    }
    const double step = (to - from) / points;
    // Kept across points for ranges with fewer values than points. From 0 to 2 in 4 points the
    // step is 0.5: points 0 and 2 cover no whole value, so point 0 gives 0 and point 2 repeats
    // point 1.
    int16_t max = 0, min = 0;
    for (int32_t k = 0; k < points; ++k) {
        // Both ends are cut to whole values from the same formula, so parts join without gap or
        // overlap: with a step of 2.5, point 0 takes values 0 and 1 and point 1 takes 2 to 4.
        const auto begin = static_cast<int64_t>(from + k * step);
        const auto end = static_cast<int64_t>(from + (k + 1) * step);
        // Every block piece of the part counts toward its extremes.
        bool any = false;
        int16_t partMax = 0, partMin = 0;
        for (int64_t v = begin; v < end;) {
            const auto block = static_cast<int32_t>(v / kValuesPerBlock);
            const int32_t found = FindBuffer(index, block);
            if (found < 0) {
                zo::logger::Logger::instance().logf("ERROR: PlotStreamer: Unable to fulfill request\n");
                return false;
            }
            const int64_t offset = v % kValuesPerBlock;
            const int64_t n = std::min<int64_t>(kValuesPerBlock - offset, end - v);
            int16_t pieceMax = 0, pieceMin = 0;
            plotMinMaxInt16(
                reinterpret_cast<const int16_t*>(m_buffers[found].data.get()) + offset, n, pieceMax, pieceMin);
            partMax = any ? std::max(partMax, pieceMax) : pieceMax;
            partMin = any ? std::min(partMin, pieceMin) : pieceMin;
            any = true;
            v += n;
        }
        if (any) {
            max = partMax;
            min = partMin;
        }
        out.maxima.push_back(max / 32768.0f);
        out.minima.push_back(min / 32768.0f);
    }
    return true;
}

// Copies raw plot bytes that may span several blocks, and fills with zeros what lies beyond the
// last block.
bool PlotStreamer::GetPlotBulkData(int32_t index, int32_t byteOffset, int32_t byteCount, void* dst)
{
    if (!validEntry(index) || byteCount <= 0 || byteOffset < 0) {
        return false;
    }
    const int32_t first = byteOffset / kBlockBytes;
    // The sum is made in 64 bits, as offset plus count can exceed an int32_t. A range that ends on
    // a block boundary counts the next block too: offset 0 with 32768 bytes gives last = 1.
    int32_t last = static_cast<int32_t>((static_cast<int64_t>(byteOffset) + byteCount) / kBlockBytes);
    if (last - first >= kMaxBlocksPerRead) {
        zo::logger::Logger::instance().logf("ERROR: PlotStreamer Requesting too many blocks\n");
        return false;
    }
    const Entry& entry = m_entries[index];
    const int32_t blocks = entry.blocks.load(std::memory_order_acquire);
    if (entry.writing.load(std::memory_order_acquire) && last >= blocks) {
        return false;
    }
    RequestLoad(index, first, last + 1);
    if (blocks > 0) {
        // Blocks past the end cannot be loaded, so waiting for them would fail on every call.
        last = std::min(last, blocks - 1);
        if (last < first) {
            return true; // past the end of the file: nothing to copy
        }
    }
    std::lock_guard<std::mutex> lock(m_buffersMutex);
    if (!CollectBlocks(index, first, last)) {
        return false;
    }
    auto* out = static_cast<uint8_t*>(dst);
    for (int64_t at = byteOffset, end = static_cast<int64_t>(byteOffset) + byteCount; at < end;) {
        const auto block = static_cast<int32_t>(at / kBlockBytes);
        const auto offset = static_cast<int32_t>(at % kBlockBytes);
        const auto n = static_cast<int32_t>(std::min<int64_t>(kBlockBytes - offset, end - at));
        const int32_t found = FindBuffer(index, block);
        if (found < 0) {
            if (block < blocks) {
                zo::logger::Logger::instance().logf("ERROR: PlotStreamer::GetPlotBulkData data unavailable\n");
                return false;
            }
            // Only a block past the end gets here. With 3 blocks, 16384 bytes from offset 90000
            // copy 8304 bytes up to 98304 and set the remaining 8080 to zero.
            std::memset(out, 0, static_cast<size_t>(end - at));
            return true;
        }
        std::memcpy(out, m_buffers[found].data.get() + offset, static_cast<size_t>(n));
        out += n;
        at += n;
    }
    return true;
}

} // namespace zo::kesk
