// The reading side of the stream engine: read requests become read jobs that
// the worker serves (timed ones first), loading blocks ahead of the positions
// being read, stretched through the time-shifters when the rate is not 1.0;
// the audio thread copies samples out of the block buffers.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/audio/stream/CStreamEngine.h"
#include "core/dsp/DspPrimitives.h"

namespace zo::kesk {

namespace {

// Blocks loaded around a position: 9 first, then up to 23, and up to 41
// while a recording is written.
constexpr int32_t kFirstRange = 8;
constexpr int32_t kReadRange = 22;
// A voice that plays on asks for its read range again once the block this
// many short of the range's end is gone: the worker then loads this many
// and one more blocks at a wake, instead of one block each time the voice
// enters the next (every 50 ms at rate 1), whose wake-up and cold start of
// the stretcher cost the key-locked decks as much as a tenth of the
// stretching. The voice still has 17 blocks (0.85 s) ahead.
constexpr int32_t kRefillBlocks = 5;
constexpr int32_t kWritingRange = 40;
// Read-ahead jobs beyond this many pending are dropped in one go.
constexpr uint32_t kMaxPendingReadAhead = 256;
// Unity in Q15: gains run from 0 to 32767, and the two sides of the blend in ReadSamples share
// this total between them.
constexpr int32_t kFullGain = 0x7fff;

} // namespace

// The read is counted as issued before the command is pushed, so it shows as outstanding from the
// moment the caller returns until ServeOneJob, or an eviction in QueueJob, counts it as served.
void CStreamEngine::RequestRead(const StreamReadRequest& request)
{
    if (request.wave >= kStreamWaveCount) {
        return;
    }
    (request.kind == StreamReadRequest::kTimed ? m_timedIssued : m_otherIssued).fetch_add(1, std::memory_order_acq_rel);
    StreamCommand command;
    command.kind = StreamCommand::kRead;
    command.wave = static_cast<int32_t>(request.wave);
    command.value = request.position;
    // ExecuteJob takes a second position of 0 to mean there is none, so a negative one is clamped
    // to that instead of being turned into a block.
    command.argument = static_cast<int32_t>(std::max<int64_t>(request.secondPosition, 0));
    command.rate = request.rate;
    command.tag = request.tag;
    command.requestKind = request.kind;
    PushCommand(command);
}

// Takes the same request as RequestRead but through the audio command queue, which can be full.
// Here the issued count goes up only after the push succeeds: a dropped request is never served,
// so counting it would leave the reads outstanding for good.
void CStreamEngine::RequestReadRealtime(const StreamReadRequest& request)
{
    if (request.wave >= kStreamWaveCount) {
        return;
    }
    StreamAudioReadCommand command;
    command.wave = static_cast<int32_t>(request.wave);
    command.position = request.position;
    command.secondPosition = static_cast<int32_t>(std::max<int64_t>(request.secondPosition, 0));
    command.rate = request.rate;
    command.tag = request.tag;
    command.requestKind = request.kind;
    // The number is drawn before the push and is used up even if the push fails. That does no
    // harm, because only its order against a slot's commandMark matters, not that the numbers are
    // gapless.
    command.sequence = m_commandSequence.fetch_add(1, std::memory_order_acq_rel);
    if (!m_audioCommands.push(command)) {
        m_droppedRealtime.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    (request.kind == StreamReadRequest::kTimed ? m_timedIssued : m_otherIssued).fetch_add(1, std::memory_order_acq_rel);
    Wake();
}

// Nothing is removed from a queue here. Each counter holds the next number to hand out, so storing
// it as the mark makes every number drawn earlier count as stale. With the counter at 12, reads
// numbered up to 11 are dropped or stopped, and the next one, number 12, is served.
void CStreamEngine::InvalidateReads(uint32_t wave)
{
    if (wave >= kStreamWaveCount) {
        return;
    }
    m_slots[wave].commandMark.store(m_commandSequence.load(std::memory_order_acquire), std::memory_order_release);
    m_slots[wave].writeMark.store(m_requestSequence.load(std::memory_order_acquire), std::memory_order_release);
}

bool CStreamEngine::IsWaveOpen(uint32_t wave) const
{
    return wave < kStreamWaveCount && m_slots[wave].blocks.load(std::memory_order_acquire) != 0;
}

bool CStreamEngine::IsWaveImporting(uint32_t wave) const
{
    return wave < kStreamWaveCount && m_slots[wave].importing.load(std::memory_order_acquire);
}

// A timed read counts as outstanding while it is queued and while it is being loaded. JobStopped
// relies on this to make the other kinds of job give way.
bool CStreamEngine::TimedOutstanding() const
{
    return m_timedServed.load(std::memory_order_acquire) < m_timedIssued.load(std::memory_order_acquire);
}

void CStreamEngine::GetStatus(StreamStatus& status) const
{
    // The outstanding flag is read before rate and tag. The worker stores those two before it
    // raises m_timedServed, so a caller that sees no timed read outstanding also sees the rate and
    // tag of the last one served, or newer ones.
    status.readsOutstanding = TimedOutstanding()
        || m_otherServed.load(std::memory_order_acquire) < m_otherIssued.load(std::memory_order_acquire);
    status.rate = m_statusRate.load(std::memory_order_acquire);
    status.tag = m_statusTag.load(std::memory_order_acquire);
}

bool CStreamEngine::IsCaughtUp() const
{
    // The queues first: a record taken off them was taken while busy was set.
    if (!m_commands.empty() || !m_audioCommands.empty() || !m_audioRequests.empty() || !m_importRequests.empty()) {
        return false;
    }
    StreamStatus status;
    GetStatus(status);
    return !m_workerBusy.load(std::memory_order_seq_cst) && !status.readsOutstanding;
}

void CStreamEngine::HoldReads(bool held)
{
    // An offline render lets go of the reads twice a buffer: waking a worker
    // that has nothing to serve cost an idle engine two wake-ups per buffer
    // and streamer. The worker stays busy while it keeps reads it may not
    // serve yet, and reads the hold after it says so (both sequentially
    // consistent): either it sees the release, or this sees it busy.
    m_readsHeld.store(held, std::memory_order_seq_cst);
    if (!held && m_workerBusy.load(std::memory_order_seq_cst)) {
        Wake();
    }
}

bool CStreamEngine::JobsPending() const
{
    return !m_timedJobs.empty() || !m_readAheadJobs.empty() || !m_otherJobs.empty();
}

// True means there is nothing to wait for, which is wider than having all the frames: an invalid
// wave, an empty count or a rate that is not served also give true. False means that a needed
// block is still to come.
bool CStreamEngine::HoldsFrames(uint32_t wave, int64_t position, int64_t count, float rate) const
{
    if (wave >= kStreamWaveCount || count <= 0) {
        return true;
    }
    // A stretched read at a rate no timed read prepared is dropped, and a
    // sound card plays silence there: nothing is coming to wait for.
    if (!ServesRate(m_slots[wave], rate)) {
        return true;
    }
    const int32_t blocks = m_slots[wave].blocks.load(std::memory_order_acquire);
    // The last block that holds audio on the rate's time axis.
    const double sourceFrames = static_cast<double>(blocks) * kStreamBlockFrames;
    // A file still being written (a track decoded while it loads) holds only
    // its written blocks: the frames after them are late, not past its end.
    if (m_slots[wave].importing.load(std::memory_order_acquire)
        && static_cast<double>(position + count) > sourceFrames / (rate > 0.0f ? rate : 1.0f)) {
        return false;
    }
    // Blocks are counted on the stretched time axis, so a faster rate has fewer of them. With 100
    // source blocks, rate 2.0 gives 50 here and rate 0.8 gives 125. A rate of zero or less is
    // taken as 1.0 to avoid the division.
    const auto last = static_cast<int32_t>(sourceFrames / (rate > 0.0f ? rate : 1.0f) / kStreamBlockFrames);
    const auto first = static_cast<int32_t>(std::max<int64_t>(position, 0) / kStreamBlockFrames);
    // The last frame wanted is position + count - 1, so a read that ends exactly on a block
    // boundary does not ask for the next block. Clamping to last keeps a read that runs past the
    // recording from waiting for blocks beyond it.
    const auto end = static_cast<int32_t>(std::min<int64_t>((position + count - 1) / kStreamBlockFrames, last));
    for (int32_t block = first; block <= end; ++block) {
        if (FindBuffer(wave, block, rate) < 0) {
            return false;
        }
    }
    return true;
}

// Rates are compared exactly, so a caller must pass the very float the timed read carried. The
// last two timed rates are accepted, which lets reads at the former rate go on across one rate
// change; unstretched reads need no timed read first.
bool CStreamEngine::ServesRate(const StreamWaveSlot& slot, float rate)
{
    return rate == 1.0f || rate == slot.lastTimedRate.load(std::memory_order_acquire)
        || rate == slot.previousTimedRate.load(std::memory_order_acquire);
}

void CStreamEngine::ResetStatus()
{
    m_statusRate.store(0.0f, std::memory_order_release);
    m_statusTag.store(0, std::memory_order_release);
}

void CStreamEngine::QueueJob(const StreamReadJob& job)
{
    // The test runs whichever kind of job is being queued. Read-ahead jobs have no issued or
    // served counters, so moving read up to write is all it takes to forget them.
    if (m_readAheadJobs.read + kMaxPendingReadAhead < m_readAheadJobs.write) {
        m_readAheadJobs.read = m_readAheadJobs.write;
    }
    JobRing& ring = job.kind == StreamReadJob::kTimed ? m_timedJobs
        : job.kind == StreamReadJob::kReadAhead       ? m_readAheadJobs
                                                      : m_otherJobs;
    // An evicted timed or other job was counted when it was issued, so it must be counted as
    // served here. Otherwise TimedOutstanding or GetStatus would report a read that no one will
    // ever finish.
    if (ring.write - ring.read >= kRingSize) {
        ++ring.read; // full: the oldest job gives way
        if (&ring == &m_otherJobs) {
            m_otherServed.fetch_add(1, std::memory_order_acq_rel);
        } else if (&ring == &m_timedJobs) {
            m_timedServed.fetch_add(1, std::memory_order_acq_rel);
        }
    }
    // The read and write counters keep running and are reduced only when indexing, so write - read
    // is the number of waiting jobs.
    ring.jobs[ring.write % kRingSize] = job;
    ++ring.write;
}

// Takes at most one job, so a timed job that arrives meanwhile is picked before the rest on the
// next call. The result says that a job was taken, not that it loaded anything: stale jobs and
// jobs at a rate not served are skipped and still return true.
bool CStreamEngine::ServeOneJob()
{
    if (!m_timedJobs.empty()) {
        const StreamReadJob job = m_timedJobs.jobs[m_timedJobs.read++ % kRingSize];
        // The blocks are loaded before the rate is published to the slot, so ServesRate accepts a
        // new rate only once its timed read has run. If InvalidateReads overtook the job,
        // JobStopped keeps it from loading, but its rate and tag are still published.
        ExecuteJob(job);
        if (job.kind == StreamReadJob::kTimed) {
            m_statusRate.store(job.rate, std::memory_order_release);
            m_statusTag.store(job.tag, std::memory_order_release);
            if (static_cast<uint32_t>(job.wave) < kStreamWaveCount) {
                StreamWaveSlot& slot = m_slots[job.wave];
                // The former rate is saved before lastTimedRate is overwritten, so it stays
                // accepted throughout. With last 1.02 and previous 1.0, a job at 1.05 leaves 1.05
                // and 1.02, and 1.0 is still served as the unstretched rate.
                slot.previousTimedRate.store(
                    slot.lastTimedRate.load(std::memory_order_relaxed), std::memory_order_release);
                slot.lastTimedRate.store(job.rate, std::memory_order_release);
            }
            // Raised last, with release order, so that whoever sees the read as served also sees
            // the status and the slot rates stored above.
            m_timedServed.fetch_add(1, std::memory_order_acq_rel);
        }
        return true;
    }
    if (!m_readAheadJobs.empty()) {
        const StreamReadJob job = m_readAheadJobs.jobs[m_readAheadJobs.read++ % kRingSize];
        if (static_cast<uint32_t>(job.wave) < kStreamWaveCount) {
            const StreamWaveSlot& slot = m_slots[job.wave];
            // Stricter than ServesRate: reading ahead at the previous timed rate is not continued,
            // so the stretchers are not spent on a rate that has been replaced.
            if (job.writeSequence >= slot.writeMark.load(std::memory_order_acquire)
                && (job.rate == 1.0f || job.rate == slot.lastTimedRate.load(std::memory_order_relaxed))) {
                ExecuteJob(job);
            }
        }
        return true;
    }
    if (!m_otherJobs.empty()) {
        const StreamReadJob job = m_otherJobs.jobs[m_otherJobs.read++ % kRingSize];
        if (static_cast<uint32_t>(job.wave) < kStreamWaveCount) {
            const StreamWaveSlot& slot = m_slots[job.wave];
            if (job.commandSequence >= slot.commandMark.load(std::memory_order_acquire) && ServesRate(slot, job.rate)) {
                ExecuteJob(job);
            }
        }
        // Counted even when the job was skipped as stale or at an unserved rate, because its
        // request was counted as issued.
        m_otherServed.fetch_add(1, std::memory_order_acq_rel);
        return true;
    }
    return false;
}

// The block of a position on the time axis of the rate; positions past the
// end wrap (as a looping voice reads them).
int32_t CStreamEngine::BlockOf(const StreamWaveSlot& slot, int64_t position, float rate) const
{
    // The exact frame count is used when it is known; until then the length is taken from the
    // whole blocks available.
    int64_t length = slot.frames != 0
        ? slot.frames
        : static_cast<int64_t>(slot.blocks.load(std::memory_order_relaxed)) * kStreamBlockFrames;
    if (rate > 0.0f) {
        length = static_cast<int64_t>(static_cast<double>(length) / rate);
    }
    // Also protects the modulo below from a zero length, as with an empty wave.
    if (length <= 0) {
        return 0;
    }
    // The remainder keeps the sign of the position, so a negative position goes to block 0 rather
    // than wrapping back from the end. A position 200 frames past the length gives frame 200.
    const int64_t r = std::max<int64_t>(position % length, 0);
    return static_cast<int32_t>(r / kStreamBlockFrames);
}

// The job is taken by value because its blocks are filled in here. JobStopped is asked before each
// block, and a stopped job is not put back in its ring: its remaining blocks stay unloaded until
// another request asks for them.
void CStreamEngine::ExecuteJob(StreamReadJob job)
{
    const auto wave = static_cast<uint32_t>(job.wave);
    if (wave >= kStreamWaveCount) {
        return;
    }
    const StreamWaveSlot& slot = m_slots[wave];
    if (slot.blocks.load(std::memory_order_acquire) == 0) {
        return;
    }
    // A first block of -1 means that only a position was given. It is turned into a block now,
    // when the job is served, so the wrap uses the wave length known at this moment.
    if (job.firstBlock == -1) {
        job.firstBlock = BlockOf(slot, job.position, job.rate);
        if (job.secondPosition != 0) {
            job.secondBlock = BlockOf(slot, job.secondPosition, job.rate);
        }
    }
    // With two positions each gets a full range, the earlier first. Blocks 40 and 10 load 10 to
    // 32, then 40 to 62. Where the ranges overlap, LoadBlock finds the shared blocks already held
    // and only refreshes their stamps.
    if (job.secondBlock >= 0) {
        const int32_t earlier = std::min(job.firstBlock, job.secondBlock);
        const int32_t later = std::max(job.firstBlock, job.secondBlock);
        LoadRange(job, earlier, earlier + kReadRange);
        LoadRange(job, later, later + kReadRange);
        return;
    }
    // LoadRange includes its last block, hence the + 1 where each further range starts. From block
    // 100 this loads 100 to 108, then 109 to 122, and 123 to 140 while writing. A pinned job ends
    // after the first nine, so a pin does not tie up more buffers than that.
    LoadRange(job, job.firstBlock, job.firstBlock + kFirstRange);
    if (job.kind == StreamReadRequest::kPinned) {
        return;
    }
    LoadRange(job, job.firstBlock + kFirstRange + 1, job.firstBlock + kReadRange);
    if (m_writingInProgress) {
        LoadRange(job, job.firstBlock + kReadRange + 1, job.firstBlock + kWritingRange);
    }
}

bool CStreamEngine::JobStopped(const StreamReadJob& job) const
{
    const StreamWaveSlot& slot = m_slots[job.wave];
    // Zero means that the job carries no number from this counter, so the mark does not apply to
    // it.
    if (job.commandSequence != 0 && job.commandSequence < slot.commandMark.load(std::memory_order_acquire)) {
        return true;
    }
    if (job.writeSequence != 0 && job.writeSequence < slot.writeMark.load(std::memory_order_acquire)) {
        return true;
    }
    // Timed jobs do not give way to one another, while any other job stops at its next block once
    // a timed read is outstanding.
    return job.kind != StreamReadJob::kTimed && TimedOutstanding();
}

void CStreamEngine::LoadRange(const StreamReadJob& job, int32_t first, int32_t last)
{
    const StreamWaveSlot& slot = m_slots[job.wave];
    if (slot.writing.load(std::memory_order_relaxed)) {
        // Stay 23 blocks behind the data written so far.
        int64_t written = static_cast<int64_t>(slot.blocks.load(std::memory_order_relaxed)) * kStreamBlockFrames;
        if (job.rate > 0.0f) {
            written = static_cast<int64_t>(static_cast<double>(written) / job.rate);
        }
        // With 100 blocks written at rate 1.0 the last block allowed is 77; at rate 2.0 the time
        // axis has only 50, so it is 27. Below 24 blocks the limit is under 1 and nothing is
        // loaded.
        last = std::min<int32_t>(last, static_cast<int32_t>(written / kStreamBlockFrames) - (kReadRange + 1));
        if (last < 1) {
            return;
        }
    }
    // Compared as unsigned, a negative first block becomes a huge number and ends the loop at
    // once, as long as last is not negative.
    for (int32_t block = first; static_cast<uint32_t>(block) <= static_cast<uint32_t>(last); ++block) {
        if (JobStopped(job)) {
            return;
        }
        LoadBlock(job, block, job.kind == StreamReadRequest::kPinned);
        AfterBlockRead(static_cast<uint32_t>(job.wave));
    }
}

// The acquire load of holdsData must come first: it pairs with the release store made after a
// buffer is filled, which makes the relaxed fields behind it valid. The rate is part of the key
// because the same block number at another rate is different audio.
bool CStreamEngine::BufferHolds(uint32_t index, uint32_t wave, int32_t block, float rate) const
{
    const StreamBuffer& b = m_buffers[index];
    return b.holdsData.load(std::memory_order_acquire)
        && b.wave.load(std::memory_order_relaxed) == static_cast<int32_t>(wave)
        && b.block.load(std::memory_order_relaxed) == block && b.rate.load(std::memory_order_relaxed) == rate;
}

// The map is indexed by block number alone and shared by all waves and rates, so an entry is only
// a hint and is checked against the buffer. If two waves hold block 12, the entry names the one
// stored last; for the other this returns -1 although it is loaded.
int32_t CStreamEngine::MappedBuffer(uint32_t wave, int32_t block, float rate) const
{
    if (block < 0 || block >= kStreamBlockMapSize) {
        return -1;
    }
    const int32_t hint = m_blockMap[block].load(std::memory_order_acquire);
    return hint >= 0 && static_cast<uint32_t>(hint) < m_bufferCount
            && BufferHolds(static_cast<uint32_t>(hint), wave, block, rate)
        ? hint
        : -1;
}

// Tries the map first and scans all buffers only when the hint fails, so -1 from here does mean
// that no buffer holds the block.
int32_t CStreamEngine::FindBuffer(uint32_t wave, int32_t block, float rate) const
{
    const int32_t mapped = MappedBuffer(wave, block, rate);
    if (mapped >= 0) {
        return mapped;
    }
    for (uint32_t i = 0; i < m_bufferCount; ++i) {
        if (BufferHolds(i, wave, block, rate)) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

void CStreamEngine::LoadBlock(const StreamReadJob& job, int32_t block, bool pin)
{
    const auto wave = static_cast<uint32_t>(job.wave);
    const float rate = job.rate;
    const int32_t hit = FindBuffer(wave, block, rate);
    if (hit >= 0) {
        // A hit can add a pin but not take one away, so an ordinary read does not release a block
        // that a pinned read holds.
        m_buffers[hit].pinned = m_buffers[hit].pinned || pin;
        m_buffers[hit].useStamp = m_useClock++;
        return;
    }
    StreamWaveSlot& slot = m_slots[wave];
    if (slot.channels == 0 || !slot.file) {
        return;
    }
    if (rate == 1.0f) {
        const int32_t index = AllocateBuffer();
        // Without a buffer to use, the block is left out; a reader that needs it gets silence and
        // false from ReadSamples.
        if (index < 0) {
            return;
        }
        StreamBuffer& buffer = m_buffers[index];
        // Cleared first because a read near the end of the file may deliver fewer frames than
        // asked; the rest of the block is then silence, not what the scratch held before.
        std::memset(m_scratch.data(), 0, static_cast<size_t>(kStreamBlockFrames) * 2 * sizeof(int16_t));
        slot.file->Seek(static_cast<int64_t>(block) * kStreamBlockFrames);
        slot.file->ReadStereo(m_scratch.data(), kStreamBlockFrames);
        int16StereoToFixed(m_scratch.data(), kStreamBlockFrames, m_scratchLeft.data(), m_scratchRight.data());
        storeSamples(m_scratchLeft.data(), kStreamBlockFrames, buffer.left);
        storeSamples(m_scratchRight.data(), kStreamBlockFrames, buffer.right);
        buffer.wave.store(static_cast<int32_t>(wave), std::memory_order_relaxed);
        buffer.block.store(block, std::memory_order_relaxed);
        buffer.frames.store(kStreamBlockFrames, std::memory_order_relaxed);
        buffer.rate.store(1.0f, std::memory_order_relaxed);
        buffer.pinned = pin;
        // Stored after the samples and the key fields, and before the map entry, so a reader that
        // follows the hint finds a finished buffer.
        buffer.holdsData.store(true, std::memory_order_release);
        if (block >= 0 && block < kStreamBlockMapSize) {
            m_blockMap[block].store(index, std::memory_order_release);
        }
        return;
    }
    StreamTimeshifter& one = m_shifters[0];
    StreamTimeshifter& two = m_shifters[1];
    auto sameRun
        = [&](const StreamTimeshifter& s) { return s.Wave() == static_cast<int32_t>(wave) && s.Rate() == rate; };
    // Going on by one block is tried on both stretchers before any catching up. With one at block
    // 10 and two at 19, block 20 takes a single render on two instead of ten on one. A stretcher
    // at 30 continues with 31, catches up for 32 to 52, and anything else, such as 30 or 53,
    // restarts a stretcher.
    if (sameRun(one) && block == one.LastBlock() + 1) {
        ProduceStretched(one, wave, block, rate, pin);
    } else if (sameRun(two) && block == two.LastBlock() + 1) {
        ProduceStretched(two, wave, block, rate, pin);
    } else if (sameRun(one) && one.LastBlock() < block && block <= one.LastBlock() + kReadRange) {
        CatchUp(one, job, block, pin);
    } else if (sameRun(two) && two.LastBlock() < block && block <= two.LastBlock() + kReadRange) {
        CatchUp(two, job, block, pin);
    } else {
        // The stretcher with the lower stamp is restarted, which leaves the more recent run able
        // to continue; on equal stamps it is the first one.
        StreamTimeshifter& older = two.Stamp() < one.Stamp() ? two : one;
        older.Prime(*slot.file, block, rate);
        ProduceStretched(older, wave, block, rate, pin);
    }
}

// A stretcher has to run through the blocks between its last one and the wanted one, and each is
// stored in a buffer on the way. This can mean 22 renders, so the stop test is repeated here for
// every block, not just once in LoadRange. When stopped, it returns the first block not rendered.
int32_t CStreamEngine::CatchUp(StreamTimeshifter& shifter, const StreamReadJob& job, int32_t block, bool pin)
{
    for (int32_t next = shifter.LastBlock() + 1; next <= block; ++next) {
        if (JobStopped(job)) {
            return next;
        }
        ProduceStretched(shifter, static_cast<uint32_t>(job.wave), next, job.rate, pin);
    }
    return block;
}

void CStreamEngine::ProduceStretched(StreamTimeshifter& shifter, uint32_t wave, int32_t block, float rate, bool pin)
{
    const int32_t index = AllocateBuffer();
    if (index < 0) {
        return;
    }
    StreamBuffer& buffer = m_buffers[index];
    const bool continues
        = shifter.Wave() == static_cast<int32_t>(wave) && shifter.Rate() == rate && shifter.LastBlock() == block - 1;
    int64_t start = 0;
    // Before the tail is reused, the previous buffer must still hold the preceding block of this
    // wave: it may have been given to other audio since, or be the very buffer just allocated. The
    // frame count shows that it has a rendered tail, which unstretched buffers lack.
    if (continues) {
        const int32_t previous = shifter.Buffer();
        if (previous >= 0 && static_cast<uint32_t>(previous) < m_bufferCount && previous != index
            && m_buffers[previous].holdsData.load(std::memory_order_relaxed)
            && m_buffers[previous].wave.load(std::memory_order_relaxed) == static_cast<int32_t>(wave)
            && m_buffers[previous].block.load(std::memory_order_relaxed) == block - 1
            && m_buffers[previous].frames.load(std::memory_order_relaxed) == kStreamBufferFrames) {
            // The run's next frames were rendered into the previous buffer's overlap.
            loadSamples(m_buffers[previous].left + kStreamBlockFrames, kStreamOverlapFrames, m_scratchLeft.data());
            loadSamples(m_buffers[previous].right + kStreamBlockFrames, kStreamOverlapFrames, m_scratchRight.data());
            // The stretcher has already put out these 255 frames, so Render is asked only for what
            // follows them, and the new buffer opens with the same samples the previous one ends
            // with.
            start = kStreamOverlapFrames;
        }
    }
    shifter.Render(*m_slots[wave].file, m_scratchLeft.data() + start, m_scratchRight.data() + start,
        kStreamBufferFrames - start, static_cast<int32_t>(wave), block, index, rate);
    storeSamples(m_scratchLeft.data(), kStreamBufferFrames, buffer.left);
    storeSamples(m_scratchRight.data(), kStreamBufferFrames, buffer.right);
    buffer.wave.store(static_cast<int32_t>(wave), std::memory_order_relaxed);
    buffer.block.store(block, std::memory_order_relaxed);
    buffer.frames.store(kStreamBufferFrames, std::memory_order_relaxed);
    buffer.rate.store(rate, std::memory_order_relaxed);
    buffer.pinned = pin;
    buffer.holdsData.store(true, std::memory_order_release);
    if (block >= 0 && block < kStreamBlockMapSize) {
        m_blockMap[block].store(index, std::memory_order_release);
    }
}

void CStreamEngine::PostBlockRequest(int32_t kind, uint32_t wave, int32_t block, float rate)
{
    // Only the latest posted request is compared, which is enough to stop a voice from queueing
    // the same block again on every buffer it plays.
    if (m_lastPosted.kind == kind && m_lastPosted.wave == static_cast<int32_t>(wave) && m_lastPosted.block == block
        && m_lastPosted.rate == rate) {
        return;
    }
    StreamBlockRequest request;
    request.kind = kind;
    request.wave = static_cast<int32_t>(wave);
    request.block = block;
    request.rate = rate;
    request.writeSequence = m_requestSequence.fetch_add(1, std::memory_order_acq_rel);
    // When the queue is full, m_lastPosted is left as it was, so the next call for this block is
    // not taken for a repeat and tries again.
    if (!m_audioRequests.push(request)) {
        m_droppedRealtime.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    m_lastPosted = request;
    Wake();
}

// Copies what is loaded and does not wait. On a miss it returns false with the frames not yet
// delivered set to silence; those copied before stay. An invalid wave returns false and leaves dst
// untouched.
bool CStreamEngine::ReadSamples(
    uint32_t wave, int64_t position, int64_t count, bool rightChannel, int32_t* dst, bool readBehind, float rate)
{
    if (wave >= kStreamWaveCount) {
        return false;
    }
    const auto here = static_cast<int32_t>(std::max<int64_t>(position, 0) / kStreamBlockFrames);
    // For a voice at block 50 this asks for block 28, whose range of 23 blocks ends at 50, so the
    // audio behind the position is there for reading backwards.
    if (readBehind) {
        PostBlockRequest(StreamBlockRequest::kReadAhead, wave, std::max(here - kReadRange, 0), rate);
    }
    // After a load of 100 to 122, block 117 is the one tested at 100. At 106 the test reaches 123,
    // which is absent, and the request loads 123 to 128. MappedBuffer is used because it avoids
    // scanning all buffers; if it misses a held block, the worker merely finds that block again.
    if (MappedBuffer(wave, here, rate) < 0 || MappedBuffer(wave, here + kReadRange - kRefillBlocks, rate) < 0) {
        PostBlockRequest(StreamBlockRequest::kReadAhead, wave, here, rate);
    }
    // The requests above have been posted by now, so a call with a zero count serves to load ahead
    // without copying.
    if (count <= 0) {
        return true;
    }
    auto miss = [&] {
        std::memset(dst, 0, static_cast<size_t>(count) * sizeof(int32_t));
        return false;
    };
    while (count > 0) {
        const auto block = static_cast<int32_t>(position / kStreamBlockFrames);
        const int32_t index = FindBuffer(wave, block, rate);
        if (index < 0) {
            return miss();
        }
        const StreamBuffer& buffer = m_buffers[index];
        // Remembered before copying and compared afterwards: a changed generation means the worker
        // reused the buffer meanwhile and the copied samples may be mixed.
        const uint32_t generation = buffer.generation.load(std::memory_order_acquire);
        const int64_t blockStart = static_cast<int64_t>(block) * kStreamBlockFrames;
        // Limited to the block itself, so a stretched buffer's overlap tail is not played as part
        // of it; those frames belong to the next block.
        const int64_t end
            = blockStart + std::min<int64_t>(buffer.frames.load(std::memory_order_acquire), kStreamBlockFrames);
        // A position just below zero divides to block 0 but lies before its start, so it ends here
        // as a miss.
        if (position < blockStart || position >= end || !buffer.holdsData.load(std::memory_order_acquire)) {
            return miss();
        }
        int64_t m = std::min(end - position, count);
        const int64_t offset = position - blockStart;
        const int32_t* samples = rightChannel ? buffer.right : buffer.left;
        int32_t previousIndex = -1;
        // Only the first 255 frames of a stretched block are blended. If the previous block is
        // gone or has no tail, this block's own rendering is copied unblended.
        if (rate != 1.0f && offset < kStreamOverlapFrames) {
            const int32_t found = FindBuffer(wave, block - 1, rate);
            if (found >= 0 && m_buffers[found].frames.load(std::memory_order_relaxed) >= kStreamBufferFrames) {
                previousIndex = found;
            }
        }
        if (previousIndex < 0) {
            loadSamples(samples + offset, m, dst);
        } else {
            // Blend from the tail the previous block rendered of this one into
            // this block's own rendering across the 255-frame overlap.
            // The blend ends with the overlap; the rest is copied on the next pass.
            m = std::min<int64_t>(m, kStreamOverlapFrames - offset);
            const StreamBuffer& previous = m_buffers[previousIndex];
            const uint32_t previousGeneration = previous.generation.load(std::memory_order_acquire);
            const int32_t* tail = rightChannel ? previous.right : previous.left;
            // Limits the copy to what the previous buffer holds past its block; any frames of dst
            // beyond that keep the zeros set below, so only this block's own rendering sounds
            // there.
            const int64_t tailFrames = std::min<int64_t>(offset + kStreamBlockFrames + m, kStreamBufferFrames)
                - (offset + kStreamBlockFrames);
            // The share of this block at the current offset. At offset 51 it is 51 * 32767 / 255 =
            // 6553, so the tail starts at 26214 and falls to 0 while this block rises from 6553 to
            // full. A read that begins inside the overlap thus starts partway through the blend.
            const auto g = static_cast<int32_t>(offset * kFullGain / kStreamOverlapFrames);
            int32_t own[kStreamOverlapFrames];
            std::memset(dst, 0, static_cast<size_t>(m) * sizeof(int32_t));
            loadSamples(tail + offset + kStreamBlockFrames, tailFrames, dst);
            applyGainRampQ15(dst, static_cast<int>(tailFrames), kFullGain - g, 0);
            loadSamples(samples + offset, m, own);
            addSamplesRamped(own, static_cast<int>(m), g, kFullGain, dst);
            // The tail comes from a second buffer that can be reused on its own, so it needs its
            // own generation check.
            if (previous.generation.load(std::memory_order_acquire) != previousGeneration) {
                return miss();
            }
        }
        // The samples were loaded with acquire, so this load follows them.
        if (buffer.generation.load(std::memory_order_acquire) != generation) {
            return miss(); // reused while we copied
        }
        // Advanced only after the generation checks, so a miss in this pass overwrites the
        // doubtful samples with silence too.
        position += m;
        dst += m;
        count -= m;
    }
    return true;
}

} // namespace zo::kesk
