#include "core/audio/stream/CStreamEngine.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sched.h>
#include <thread>

#include "core/dsp/DspPrimitives.h"
#include "vekit/base/DeviceClass.h"
#include "vekit/base/FileUtils.h"
#include "vekit/base/LogMessage.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

namespace {

constexpr int kWriteBuffersPerWave = 16;
constexpr int kExtraCaptureWriteBuffers = 32;
// Every producer (commands, the audio thread's block requests, imports, stop)
// posts the wake semaphore, so an idle worker sleeps until then; the timeout
// is only a safety net, long enough that an idle streamer costs nothing.
constexpr auto kIdleWait = std::chrono::milliseconds(500);
// An import waits this long (50 ms steps) for a write buffer: a streamer
// starved on a busy machine reserves its next one late, and decoded audio
// dropped for that would be silence in the cached copy for good. 30 s.
constexpr int kImportMissLimit = 600;
constexpr int kImportMissStepMs = 50;

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The read job of a read request (from either command ring).
StreamReadJob requestJob(
    int32_t wave, int64_t position, float rate, int32_t tag, int32_t kind, uint32_t sequence, int64_t second)
{
    StreamReadJob job;
    job.wave = wave;
    job.position = position;
    job.rate = rate;
    job.tag = tag;
    job.kind = kind;
    job.commandSequence = sequence;
    job.secondPosition = second;
    return job;
}

} // namespace

CStreamEngine::CStreamEngine()
    : m_slots(new StreamWaveSlot[kStreamWaveCount])
    , m_blockMap(new std::atomic<int32_t>[kStreamBlockMapSize])
    , m_deleteNames(new zo::vekit::String[kRingSize])
{
    for (int32_t i = 0; i < kStreamBlockMapSize; ++i) {
        m_blockMap[i].store(0, std::memory_order_relaxed);
    }
    m_worker.engine = this;
}

CStreamEngine::~CStreamEngine()
{
    Stop();
}

void CStreamEngine::Start(uint32_t bufferCount)
{
    if (m_worker.isStarted()) {
        return;
    }
    for (StreamTimeshifter& shifter : m_shifters) {
        shifter.Setup();
    }
    m_bufferCount = std::min(bufferCount, kMaxBuffers);
    m_buffers.reset(new StreamBuffer[m_bufferCount]);
    m_samples = StreamSampleStore(static_cast<size_t>(m_bufferCount) * 2 * kStreamBufferFrames);
    m_samplesResident = false;
    for (uint32_t i = 0; i < m_bufferCount; ++i) {
        m_buffers[i].left = m_samples.data() + static_cast<size_t>(i) * 2 * kStreamBufferFrames;
        m_buffers[i].right = m_buffers[i].left + kStreamBufferFrames;
    }
    m_scratch.assign(static_cast<size_t>(kStreamScratchFrames) * 2, 0);
    m_scratchLeft.assign(kStreamBufferFrames, 0);
    m_scratchRight.assign(kStreamBufferFrames, 0);
    m_keepRunning.store(true);
    const int priority = isSlowDevice() ? sched_get_priority_min(SCHED_RR) + 1 : sched_get_priority_max(SCHED_RR) - 12;
    if (!m_worker.start(m_name.toStdString(), SCHED_RR, priority)) {
        zo::logger::Logger::instance().logf("STREAM: unable to start %s\n", m_name.c_str());
        m_keepRunning.store(false);
        return;
    }
    if (m_worker.policy() != SCHED_RR) {
        zo::logger::Logger::instance().logf("STREAM: %s runs without real-time priority\n", m_name.c_str());
    }
}

void CStreamEngine::RequestStop()
{
    if (!m_worker.isStarted() || !m_keepRunning.load()) {
        return;
    }
    while (!m_commands.empty() || !m_audioCommands.empty()) {
        Wake();
        sleepMs(1);
    }
    m_keepRunning.store(false);
    Wake();
}

void CStreamEngine::Stop()
{
    if (m_worker.isStarted()) {
        RequestStop();
        m_worker.join();
    }
    // The worker is gone: close every file (a file being written gets its header).
    for (uint32_t wave = 0; wave < kStreamWaveCount; ++wave) {
        m_slots[wave].file.reset();
    }
    m_buffers.reset();
    m_samples = StreamSampleStore();
    m_bufferCount = 0;
    m_scratch.clear();
    m_scratchLeft.clear();
    m_scratchRight.clear();
}

void CStreamEngine::ThreadMain()
{
    m_running.store(true, std::memory_order_release);
    while (m_keepRunning.load(std::memory_order_acquire)) {
        m_workerBusy.store(true, std::memory_order_seq_cst);
        ProcessCommands();
        ProcessBlockRequests();
        LogRealtimeEvents();
        const bool held = m_readsHeld.load(std::memory_order_seq_cst);
        const bool served = !held && ServeOneJob();
        // Held with reads to serve, the worker is not idle: it is waiting.
        if (!served && !(held && JobsPending())) {
            m_workerBusy.store(false, std::memory_order_seq_cst);
        }
        if (!served && m_wake.waitFor(kIdleWait)) {
            // One pass serves every post made so far: several posts (one per
            // block request) wake the worker once.
            m_wake.drain();
        }
    }
    m_running.store(false, std::memory_order_release);
}

// The audio thread only counts what it could not do (atomic counters); this
// worker, which may block, turns each burst into one log line.
void CStreamEngine::LogRealtimeEvents()
{
    const uint32_t lost = m_lostCaptureCalls.load(std::memory_order_relaxed);
    if (lost != m_loggedLostCapture) {
        m_loggedLostCapture = lost;
        zo::logger::Logger::instance().logf("Unable to consume capture data waveID = %d, data will be lost.\n",
            m_lostCaptureWave.load(std::memory_order_relaxed));
    }
    const uint32_t dropped = m_droppedRealtime.load(std::memory_order_relaxed);
    if (dropped != m_loggedDropped) {
        zo::logger::Logger::instance().logf(
            "STREAM: %s dropped %u real-time requests, ring full\n", m_name.c_str(), dropped - m_loggedDropped);
        m_loggedDropped = dropped;
    }
}

// Main thread: a full ring is waited out (1 ms steps), never dropped.
void CStreamEngine::PushCommand(StreamCommand& command)
{
    command.sequence = m_commandSequence.fetch_add(1, std::memory_order_acq_rel);
    while (!m_commands.push(command)) {
        Wake();
        sleepMs(1);
    }
    Wake();
}

void CStreamEngine::OpenWave(const zo::vekit::String& path, uint32_t wave)
{
    if (wave >= kStreamWaveCount) {
        return;
    }
    m_slots[wave].requestedName = path;
    StreamCommand command;
    command.kind = StreamCommand::kOpen;
    command.wave = static_cast<int32_t>(wave);
    command.name = path;
    PushCommand(command);
}

bool CStreamEngine::CreateWave(const zo::vekit::String& path, uint32_t wave, uint32_t channels)
{
    if (wave >= kStreamWaveCount) {
        return true;
    }
    m_slots[wave].requestedName = path;
    m_slots[wave].importing.store(true, std::memory_order_release);
    StreamCommand command;
    command.kind = StreamCommand::kCreate;
    command.wave = static_cast<int32_t>(wave);
    command.value = channels;
    command.name = path;
    PushCommand(command);
    return true;
}

void CStreamEngine::FinalizeWave(uint32_t wave, int64_t length, int32_t beats)
{
    if (wave >= kStreamWaveCount) {
        return;
    }
    StreamCommand command;
    command.kind = StreamCommand::kFinalize;
    command.wave = static_cast<int32_t>(wave);
    command.value = length;
    command.argument = beats;
    m_slots[wave].finalizesAsked.fetch_add(1, std::memory_order_acq_rel);
    PushCommand(command);
}

bool CStreamEngine::IsFinalizePending(uint32_t wave) const
{
    return wave < kStreamWaveCount
        && m_slots[wave].finalizesDone.load(std::memory_order_acquire)
        != m_slots[wave].finalizesAsked.load(std::memory_order_acquire);
}

void CStreamEngine::RemoveWave(uint32_t wave, const bool& deleteFile, bool wait)
{
    if (wave >= kStreamWaveCount) {
        return;
    }
    StreamCommand command;
    command.wave = static_cast<int32_t>(wave);
    command.kind = StreamCommand::kClose;
    if (deleteFile) {
        const uint32_t write = m_deleteWrite.load(std::memory_order_relaxed);
        while (write - m_deleteRead.load(std::memory_order_acquire) >= kRingSize) {
            Wake();
            sleepMs(1);
        }
        m_deleteNames[write % kRingSize] = m_slots[wave].requestedName;
        m_deleteWrite.store(write + 1, std::memory_order_release);
        command.kind = StreamCommand::kCloseAndDelete;
    }
    PushCommand(command);
    for (int pass = 1; wait && m_slots[wave].writing.load(std::memory_order_acquire); ++pass) {
        zo::vekit::logMessage("CStreamEngine::RemoveWave - Waiting for write to complete\n");
        if (pass % 100 == 0) {
            Wake();
        }
        sleepMs(10);
    }
}

void CStreamEngine::ReleasePinned(uint32_t wave)
{
    if (wave >= kStreamWaveCount) {
        return;
    }
    StreamCommand command;
    command.kind = StreamCommand::kReleasePinned;
    command.wave = static_cast<int32_t>(wave);
    PushCommand(command);
}

bool CStreamEngine::IsPendingDelete(const zo::vekit::String& path) const
{
    const uint32_t write = m_deleteWrite.load(std::memory_order_acquire);
    for (uint32_t i = m_deleteRead.load(std::memory_order_acquire); i != write; ++i) {
        if (m_deleteNames[i % kRingSize] == path) {
            return true;
        }
    }
    return false;
}

void CStreamEngine::SetTimeshifterMode(bool on)
{
    for (StreamTimeshifter& shifter : m_shifters) {
        shifter.SetMode(on);
    }
}

void CStreamEngine::ProcessCommands()
{
    // Both rings are drained; the sequence numbers order them for the marks.
    StreamCommand command;
    while (m_commands.pop(command)) {
        ExecuteCommand(command);
    }
    StreamAudioReadCommand read;
    while (m_audioCommands.pop(read)) {
        QueueJob(requestJob(
            read.wave, read.position, read.rate, read.tag, read.requestKind, read.sequence, read.secondPosition));
    }
}

void CStreamEngine::ExecuteCommand(const StreamCommand& command)
{
    const auto wave = static_cast<uint32_t>(command.wave);
    if (wave >= kStreamWaveCount) {
        return;
    }
    switch (command.kind) {
    case StreamCommand::kOpen:
        OpenSlot(wave, command.name);
        break;
    case StreamCommand::kCreate:
        CreateSlot(wave, command.name, static_cast<int32_t>(command.value));
        break;
    case StreamCommand::kFinalize:
        FinalizeSlot(wave, command.value, command.argument);
        m_slots[wave].finalizesDone.fetch_add(1, std::memory_order_acq_rel);
        break;
    case StreamCommand::kClose:
        CloseSlot(wave, false);
        break;
    case StreamCommand::kCloseAndDelete:
        // A file that could not be reopened after its finalising (one the
        // disk had no room for) is closed already: it goes by the name the
        // delete was asked for.
        if (!m_slots[wave].file && m_slots[wave].name.isEmpty()) {
            m_slots[wave].name = m_deleteNames[m_deleteRead.load(std::memory_order_acquire) % kRingSize];
        }
        CloseSlot(wave, true);
        m_deleteRead.fetch_add(1, std::memory_order_acq_rel);
        break;
    case StreamCommand::kRead: {
        QueueJob(requestJob(command.wave, command.value, command.rate, command.tag, command.requestKind,
            command.sequence, command.argument));
        break;
    }
    case StreamCommand::kReleasePinned:
        for (uint32_t i = 0; i < m_bufferCount; ++i) {
            if (m_buffers[i].wave.load(std::memory_order_relaxed) == command.wave) {
                m_buffers[i].pinned = false;
            }
        }
        break;
    default:
        break;
    }
}

void CStreamEngine::OpenSlot(uint32_t wave, const zo::vekit::String& path)
{
    StreamWaveSlot& slot = m_slots[wave];
    if (slot.file) {
        return;
    }
    auto file = std::make_unique<WaveFile>();
    if (!file->Open(path)) {
        zo::logger::Logger::instance().logf("STREAM: unable to open %s\n", path.c_str());
        return;
    }
    UseReadingFile(wave, path, std::move(file));
}

void CStreamEngine::UseReadingFile(uint32_t wave, const zo::vekit::String& path, std::unique_ptr<WaveFile> file)
{
    StreamWaveSlot& slot = m_slots[wave];
    slot.name = path;
    slot.nextWriteBlock = 0;
    slot.frames = file->Frames();
    slot.channels = file->Channels();
    slot.file = std::move(file);
    slot.writing.store(false, std::memory_order_release);
    slot.blocks.store(static_cast<int32_t>(slot.frames / kStreamBlockFrames + 1), std::memory_order_release);
    // A pool being read through is soon all resident anyway; its page faults
    // are taken here, once, rather than while a deck plays (up to a few
    // milliseconds each on a virtual machine, for a 2 MiB page).
    if (!m_samplesResident) {
        m_samples.makeResident();
        m_samplesResident = true;
    }
}

void CStreamEngine::CreateSlot(uint32_t wave, const zo::vekit::String& path, int32_t channels)
{
    StreamWaveSlot& slot = m_slots[wave];
    // A close pushed before this create (a slot taken over) cleared it.
    slot.importing.store(true, std::memory_order_release);
    if (!slot.file) {
        auto file = std::make_unique<WaveFile>();
        if (file->Create(path, channels, true)) {
            slot.file = std::move(file);
            slot.name = path;
            slot.nextWriteBlock = 0;
            slot.frames = 0;
            slot.channels = channels;
            slot.blocks.store(0, std::memory_order_release);
            slot.commandMark.store(0, std::memory_order_relaxed);
            slot.writeMark.store(0, std::memory_order_relaxed);
            slot.writing.store(true, std::memory_order_release);
        } else {
            zo::logger::Logger::instance().logf("STREAM: unable to create %s\n", path.c_str());
        }
    }
    const int reservations = kWriteBuffersPerWave + (m_capture ? kExtraCaptureWriteBuffers : 0);
    for (int i = 0; i < reservations; ++i) {
        ReserveWriteBuffer(wave);
    }
    m_writingInProgress = true;
}

void CStreamEngine::FinalizeSlot(uint32_t wave, int64_t length, int32_t beats)
{
    StreamWaveSlot& slot = m_slots[wave];
    for (uint32_t i = 0; i < m_bufferCount; ++i) {
        StreamBuffer& buffer = m_buffers[i];
        if (buffer.writePending.load(std::memory_order_acquire)
            && buffer.wave.load(std::memory_order_relaxed) == static_cast<int32_t>(wave)) {
            if (buffer.frames.load(std::memory_order_acquire) > 0) {
                WriteBlock(wave, buffer.block.load(std::memory_order_relaxed));
            } else {
                FreeBuffer(buffer); // reserved ahead, never filled
            }
        }
    }
    for (StreamTimeshifter& shifter : m_shifters) {
        shifter.ForgetSource(); // the file's frames change
    }
    if (slot.file) {
        WaveFile& file = *slot.file;
        const int64_t frames = file.Frames();
        if (slot.writeFailed) {
            // Nothing more is written where writing failed: the file keeps
            // what reached it, its header saying so.
            file.Truncate(std::min(frames, length));
        } else if (frames < length && slot.channels != 0) {
            // Silence from the end of the data, 2048 zero bytes at a time.
            std::vector<int16_t> zeros(1024, 0);
            const int64_t chunk = 1024 / slot.channels;
            file.Seek(frames);
            for (int64_t left = length - frames; left > 0; left -= chunk) {
                if (!file.WriteFrames(zeros.data(), std::min(chunk, left))) {
                    break;
                }
            }
        } else if (frames > length || length == 0) {
            // Finalised at 0 frames (a discarded capture): an empty file stays.
            file.Truncate(length);
        }
        file.SetBeatCount(beats);
        // Cached blocks past the final length would read frames cut off.
        for (uint32_t i = 0; i < m_bufferCount; ++i) {
            StreamBuffer& buffer = m_buffers[i];
            if (buffer.wave.load(std::memory_order_relaxed) == static_cast<int32_t>(wave)
                && static_cast<int64_t>(buffer.block.load(std::memory_order_relaxed)) * kStreamBlockFrames
                        + buffer.frames.load(std::memory_order_relaxed)
                    > length) {
                FreeBuffer(buffer);
            }
        }
        const zo::vekit::String name = slot.name;
        std::unique_ptr<WaveFile> finished = std::move(slot.file);
        ClearSlot(slot);
        // The session moves a recording to its stored name at any moment,
        // also between a look at the name and an open by it: the file is read
        // on through its own descriptor, never looked up again. One moved
        // already is not reopened (closing it rewrites its header): whoever
        // moved it opens it where it is.
        if (finished->IsAt(name)) {
            if (finished->ReopenForReading()) {
                UseReadingFile(wave, name, std::move(finished));
            } else {
                zo::logger::Logger::instance().logf("STREAM: unable to open %s\n", name.c_str());
            }
        }
    }
    // Only now, with the file open for reading: a voice that asked in
    // between would have found nothing to wait for and played silence.
    slot.importing.store(false, std::memory_order_release);
    m_writingInProgress = false;
}

void CStreamEngine::CloseSlot(uint32_t wave, bool deleteFile)
{
    StreamWaveSlot& slot = m_slots[wave];
    slot.importing.store(false, std::memory_order_release);
    slot.file.reset();
    for (StreamTimeshifter& shifter : m_shifters) {
        shifter.ForgetSource();
    }
    if (deleteFile && !slot.name.isEmpty()) {
        zo::vekit::removeFile(slot.name);
    }
    ClearSlot(slot);
    for (uint32_t i = 0; i < m_bufferCount; ++i) {
        if (m_buffers[i].wave.load(std::memory_order_relaxed) == static_cast<int32_t>(wave)) {
            FreeBuffer(m_buffers[i]);
        }
    }
}

void CStreamEngine::ClearSlot(StreamWaveSlot& slot)
{
    slot.name = "";
    slot.nextWriteBlock = 0;
    slot.frames = 0;
    slot.channels = 0;
    slot.blocks.store(0, std::memory_order_release);
    slot.commandMark.store(0, std::memory_order_relaxed);
    slot.writeMark.store(0, std::memory_order_relaxed);
    slot.writing.store(false, std::memory_order_release);
    slot.headerFrames = 0;
    slot.writeFailed = false;
    slot.readFellShort = false;
}

void CStreamEngine::FreeBuffer(StreamBuffer& buffer)
{
    buffer.generation.fetch_add(1, std::memory_order_acq_rel);
    buffer.holdsData.store(false, std::memory_order_release);
    buffer.writePending.store(false, std::memory_order_release);
    buffer.wave.store(-1, std::memory_order_relaxed);
    buffer.block.store(0, std::memory_order_relaxed);
    buffer.frames.store(0, std::memory_order_relaxed);
    buffer.rate.store(1.0f, std::memory_order_relaxed);
    buffer.pinned = false;
    buffer.raw.store(false, std::memory_order_relaxed);
}

int32_t CStreamEngine::AllocateBuffer()
{
    int32_t best = -1;
    for (uint32_t i = 0; i < m_bufferCount; ++i) {
        const StreamBuffer& buffer = m_buffers[i];
        if (buffer.writePending.load(std::memory_order_relaxed) || buffer.pinned || buffer.useStamp >= m_useClock) {
            continue;
        }
        if (best < 0 || buffer.useStamp < m_buffers[best].useStamp) {
            best = static_cast<int32_t>(i);
        }
    }
    if (best < 0) {
        zo::logger::Logger::instance().logf("STREAM: No buffers available. taking first one\n");
        // A buffer reserved for a recording or pinned is never handed out:
        // its frames are not on disk yet, or a voice relies on them.
        for (uint32_t i = 0; i < m_bufferCount && best < 0; ++i) {
            if (!m_buffers[i].writePending.load(std::memory_order_relaxed) && !m_buffers[i].pinned) {
                best = static_cast<int32_t>(i);
            }
        }
        if (best < 0) {
            return -1;
        }
    }
    StreamBuffer& buffer = m_buffers[best];
    FreeBuffer(buffer);
    buffer.useStamp = m_useClock++;
    return best;
}

bool CStreamEngine::ReserveWriteBuffer(uint32_t wave)
{
    const int32_t index = AllocateBuffer();
    if (index < 0) {
        return false;
    }
    StreamWaveSlot& slot = m_slots[wave];
    StreamBuffer& buffer = m_buffers[index];
    const int32_t block = slot.nextWriteBlock++;
    buffer.wave.store(static_cast<int32_t>(wave), std::memory_order_relaxed);
    buffer.block.store(block, std::memory_order_relaxed);
    buffer.rate.store(1.0f, std::memory_order_relaxed);
    buffer.frames.store(0, std::memory_order_relaxed);
    buffer.writePending.store(true, std::memory_order_release);
    if (block < kStreamBlockMapSize) {
        m_blockMap[block].store(index, std::memory_order_release);
    }
    return true;
}

StreamBuffer* CStreamEngine::FindWriteBuffer(uint32_t wave, int32_t block)
{
    for (uint32_t i = 0; i < m_bufferCount; ++i) {
        StreamBuffer& buffer = m_buffers[i];
        if (buffer.writePending.load(std::memory_order_acquire)
            && buffer.wave.load(std::memory_order_relaxed) == static_cast<int32_t>(wave)
            && buffer.block.load(std::memory_order_relaxed) == block) {
            return &buffer;
        }
    }
    return nullptr;
}

bool CStreamEngine::WriteBlock(uint32_t wave, int32_t block)
{
    StreamBuffer* found = FindWriteBuffer(wave, block);
    if (!found) {
        return false;
    }
    StreamBuffer& buffer = *found;
    if (block >= 2) {
        buffer.useStamp = 0; // first to be reused
    }
    StreamWaveSlot& slot = m_slots[wave];
    if (!slot.file) {
        return true; // stays reserved until the wave is closed
    }
    WaveFile& file = *slot.file;
    const int64_t frames = std::min<int64_t>(buffer.frames.load(std::memory_order_acquire), kStreamBlockFrames);
    file.Seek(static_cast<int64_t>(block) * kStreamBlockFrames);
    if (buffer.raw.load(std::memory_order_relaxed)) {
        // One interleaved stereo 16-bit frame per left entry.
        loadSamples(buffer.left, frames, m_scratchLeft.data());
        std::memcpy(m_scratch.data(), m_scratchLeft.data(), static_cast<size_t>(frames) * 4);
        AfterBlockWrite(slot, !slot.writeFailed && file.WriteFrames(m_scratch.data(), frames));
        FreeBuffer(buffer);
        return true;
    }
    loadSamples(buffer.left, frames, m_scratchLeft.data());
    if (slot.channels == 1) {
        // A one-channel file is written from the left array, 2 bytes a frame.
        for (int64_t i = 0; i < frames; ++i) {
            m_scratch[static_cast<size_t>(i)]
                = static_cast<int16_t>(std::clamp(m_scratchLeft[static_cast<size_t>(i)] >> 9, -32768, 32767));
        }
    } else {
        loadSamples(buffer.right, frames, m_scratchRight.data());
        fixedStereoToInt16(m_scratchLeft.data(), m_scratchRight.data(), static_cast<int>(frames), m_scratch.data());
    }
    AfterBlockWrite(slot, !slot.writeFailed && file.WriteFrames(m_scratch.data(), frames));
    buffer.writePending.store(false, std::memory_order_release);
    buffer.holdsData.store(true, std::memory_order_release);
    return true;
}

void CStreamEngine::AfterBlockWrite(StreamWaveSlot& slot, bool written)
{
    WaveFile& file = *slot.file;
    if (written && file.Frames() - slot.headerFrames >= kHeaderRefreshFrames) {
        written = file.UpdateHeader();
        slot.headerFrames = file.Frames();
    }
    if (written || slot.writeFailed) {
        return;
    }
    const int error = errno != 0 ? errno : EIO;
    slot.writeFailed = true;
    zo::logger::Logger::instance().logf(
        "STREAM: unable to write %s (%s); its later blocks are dropped\n", slot.name.c_str(), std::strerror(error));
    m_framesAtWriteError.store(file.Frames(), std::memory_order_relaxed);
    m_writeError.store(error, std::memory_order_release);
}

void CStreamEngine::AfterBlockRead(uint32_t wave)
{
    StreamWaveSlot& slot = m_slots[wave];
    if (slot.readFellShort || !slot.file || !slot.file->ReadFellShort()) {
        return;
    }
    slot.readFellShort = true;
    zo::logger::Logger::instance().logf(
        "STREAM: %s holds less audio than its header claims; the rest plays as silence\n", slot.name.c_str());
    if (!m_unreadableWaves.push(wave)) {
        zo::logger::Logger::instance().logf("STREAM: too many unreadable files to report %s\n", slot.name.c_str());
    }
}

bool CStreamEngine::TakeUnreadableWave(uint32_t& wave)
{
    return m_unreadableWaves.pop(wave);
}

void CStreamEngine::ProcessBlockRequests()
{
    StreamBlockRequest request;
    while (m_audioRequests.pop(request)) {
        const auto wave = static_cast<uint32_t>(request.wave);
        if (wave >= kStreamWaveCount) {
            continue;
        }
        if (request.kind == StreamBlockRequest::kReadAhead) {
            StreamReadJob job;
            job.wave = request.wave;
            job.firstBlock = request.block;
            job.position = -1;
            job.rate = request.rate;
            job.kind = StreamReadJob::kReadAhead;
            job.writeSequence = request.writeSequence;
            QueueJob(job);
        } else if (request.kind == StreamBlockRequest::kWriteFull && WriteBlock(wave, request.block)) {
            ReserveWriteBuffer(wave);
        }
    }
    // Commands go first, so a finalise may have written these blocks already
    // and reopened the file for reading: its length then stands, and no
    // buffer is reserved for a file no longer written.
    while (m_importRequests.pop(request)) {
        const auto wave = static_cast<uint32_t>(request.wave);
        if (wave >= kStreamWaveCount || request.kind != StreamBlockRequest::kWriteFull
            || !WriteBlock(wave, request.block)) {
            continue;
        }
        m_slots[wave].blocks.store(request.block + 1, std::memory_order_release);
        ReserveWriteBuffer(wave);
    }
}

bool CStreamEngine::ConsumeCapture(uint32_t wave, int64_t position, const int32_t* samples, int64_t count)
{
    return ConsumeCapture(wave, position, samples, nullptr, count);
}

bool CStreamEngine::ConsumeCapture(
    uint32_t wave, int64_t position, const int32_t* left, const int32_t* right, int64_t count)
{
    if (wave >= kStreamWaveCount) {
        return false;
    }
    auto lost = [this, wave] {
        m_lostCaptureWave.store(static_cast<int32_t>(wave), std::memory_order_relaxed);
        m_lostCaptureCalls.fetch_add(1, std::memory_order_relaxed);
        Wake();
        return false;
    };
    // All or nothing: the recorder offers the same position again after a
    // refusal, so taking the first blocks' share would count it twice, or
    // leave it in a block already written away that the retry cannot find.
    for (int64_t at = position; at < position + count; at = (at / kStreamBlockFrames + 1) * kStreamBlockFrames) {
        if (!FindWriteBuffer(wave, static_cast<int32_t>(at / kStreamBlockFrames))) {
            return lost();
        }
    }
    while (count > 0) {
        const auto block = static_cast<int32_t>(position / kStreamBlockFrames);
        StreamBuffer* found = FindWriteBuffer(wave, block);
        if (!found) {
            return lost();
        }
        const int64_t offset = position - static_cast<int64_t>(block) * kStreamBlockFrames;
        const int64_t m = std::min<int64_t>(kStreamBlockFrames - offset, count);
        storeSamples(left, m, found->left + offset);
        if (right) {
            storeSamples(right, m, found->right + offset);
            right += m;
        }
        left += m;
        const int64_t frames = found->frames.load(std::memory_order_relaxed) + m;
        found->frames.store(frames, std::memory_order_release);
        if (frames == kStreamBlockFrames) {
            PostBlockRequest(StreamBlockRequest::kWriteFull, wave, block, 1.0f);
        }
        position += m;
        count -= m;
    }
    return true;
}

void CStreamEngine::WriteImportSamples(uint32_t wave, int64_t position, const int16_t* frames, int64_t count)
{
    if (wave >= kStreamWaveCount || !frames) {
        return;
    }
    int misses = 0;
    while (count > 0) {
        const auto block = static_cast<int32_t>(position / kStreamBlockFrames);
        StreamBuffer* found = FindWriteBuffer(wave, block);
        if (!found) {
            // A closed wave (an import cancelled) or a stopped streamer
            // takes nothing more.
            if (!m_slots[wave].importing.load(std::memory_order_acquire)
                || !m_keepRunning.load(std::memory_order_acquire)) {
                return;
            }
            if (++misses >= kImportMissLimit) {
                zo::logger::Logger::instance().logf(
                    "STREAM: %s took no decoded audio for %d s: %lld frames from %lld lost\n", m_name.c_str(),
                    kImportMissLimit * kImportMissStepMs / 1000, static_cast<long long>(count),
                    static_cast<long long>(position));
                return;
            }
            Wake();
            sleepMs(kImportMissStepMs);
            continue;
        }
        misses = 0;
        found->raw.store(true, std::memory_order_relaxed);
        const int64_t offset = position - static_cast<int64_t>(block) * kStreamBlockFrames;
        const int64_t m = std::min<int64_t>(kStreamBlockFrames - offset, count);
        for (int64_t i = 0; i < m; ++i) {
            int32_t packed;
            std::memcpy(&packed, frames + 2 * i, 4);
            std::atomic_ref<int32_t>(found->left[offset + i]).store(packed, std::memory_order_relaxed);
        }
        const int64_t filled = found->frames.load(std::memory_order_relaxed) + m;
        found->frames.store(filled, std::memory_order_release);
        if (filled == kStreamBlockFrames) {
            StreamBlockRequest request;
            request.kind = StreamBlockRequest::kWriteFull;
            request.wave = static_cast<int32_t>(wave);
            request.block = block;
            while (!m_importRequests.push(request)) {
                Wake();
                sleepMs(1);
            }
            Wake();
        }
        frames += 2 * m;
        position += m;
        count -= m;
    }
}

} // namespace zo::kesk
