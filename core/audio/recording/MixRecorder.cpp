/*
 * Captures a span of the audio stream into a wave slot, with one atomic flag word passing control
 * between threads. SetTarget names the slot and limit, Begin raises the recording bit, and Write
 * then appends buffers from the start sample on. Once a stop is requested or the limit is reached,
 * the word becomes finished alone; PollFinished consumes that and hands out the id, so it has to
 * come before Finish, which clears it.
 */
#include "core/audio/recording/MixRecorder.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/audio/stream/StreamEngineMgr.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

namespace {

constexpr auto kWaitStep = std::chrono::milliseconds(10);
constexpr int kMaxWaitSteps = 50; // 500 ms

} // namespace

MixRecorder::MixRecorder(std::function<bool()> isDeviceRunning)
    : m_isDeviceRunning(std::move(isDeviceRunning))
{
}

// Write reads these plain fields, so they are set before Begin, whose exchange of the flag word
// publishes them. A limit of 0 means none.
void MixRecorder::SetTarget(int32_t wave, const AssetResID& id, int64_t limit)
{
    m_wave = wave;
    m_id = id;
    m_limit = limit;
}

// Audio thread (or the main thread once the audio thread is known idle).
void MixRecorder::end()
{
    uint32_t flags = m_flags.load(std::memory_order_relaxed);
    while (!m_flags.compare_exchange_weak(flags, kFinished, std::memory_order_acq_rel)) { }
}

// Audio thread: no allocation, lock or log.
void MixRecorder::Write(int64_t time, const int32_t* left, const int32_t* right, int64_t frames)
{
    const uint32_t flags = m_flags.load(std::memory_order_acquire);
    if (!(flags & kRecording))
        return;
    if (time + frames < m_start)
        return;
    m_flags.fetch_or(kStarted, std::memory_order_relaxed);
    // A buffer straddling the start loses its head: with m_start 1000, time 900 and 256 frames,
    // offset is 100 and 156 frames remain.
    const int64_t offset = m_start > time ? m_start - time : 0;
    int64_t count = frames - offset;
    if (m_limit != 0)
        count = std::min(count, m_limit - m_written);
    if (count >= 1 && m_wave >= 0) {
        StreamEngineMgr& streams = StreamEngineMgr::Global();
        const auto wave = static_cast<uint32_t>(m_wave);
        const bool ok = right ? streams.ConsumeCaptureStereo(wave, m_written, left + offset, right + offset, count)
                              : streams.ConsumeCapture(wave, m_written, left + offset, count);
        // m_written is also the next write position, so a refused buffer leaves no gap in the
        // slot.
        if (ok)
            m_written += count;
    }
    if (m_limit != 0 && m_written >= m_limit)
        m_flags.fetch_or(kStopRequested, std::memory_order_relaxed);
    if (m_flags.load(std::memory_order_relaxed) & kStopRequested)
        end();
}

void MixRecorder::StopNow()
{
    if (!IsRecording())
        return;
    RequestStop();
    for (int step = 0; step < kMaxWaitSteps && IsRecording() && m_isDeviceRunning && m_isDeviceRunning(); ++step)
        std::this_thread::sleep_for(kWaitStep);
    if (IsRecording()) {
        zo::logger::Logger::instance().logf("MixRecorder: no audio buffers, recording ended here\n");
        end();
    }
}

void MixRecorder::Begin(int64_t start)
{
    StopNow();
    m_start = start;
    m_written = 0;
    uint32_t flags = m_flags.load(std::memory_order_relaxed);
    // An unpolled finished bit survives, while old started and stop bits are dropped.
    while (!m_flags.compare_exchange_weak(flags, (flags & kFinished) | kRecording, std::memory_order_acq_rel)) { }
}

void MixRecorder::RequestStop()
{
    uint32_t flags = m_flags.load(std::memory_order_relaxed);
    // The recording bit is tested again on each retry, so a stop cannot land on a word that the
    // audio thread has just ended.
    while ((flags & kRecording)
        && !m_flags.compare_exchange_weak(flags, flags | kStopRequested, std::memory_order_acq_rel)) { }
}

bool MixRecorder::PollFinished(AssetResID& out)
{
    out = AssetResID();
    uint32_t flags = m_flags.load(std::memory_order_acquire);
    while (flags & kFinished) {
        if (m_flags.compare_exchange_weak(flags, flags & ~kFinished, std::memory_order_acq_rel)) {
            out = m_id;
            return true;
        }
    }
    return false;
}

int64_t MixRecorder::RoundLength(int64_t written, int64_t unit, int64_t limit)
{
    // Without a bar length (no tempo) the recording keeps what was written:
    // finalising it at 0 frames would throw the mix away.
    if (unit <= 0)
        return limit != 0 && written > limit ? limit : written;
    // With a unit of 88200, 200000 written gives 2 bars and a rest of 23600, which is rounded up
    // to 264600; a rest of 0 to 2 samples would keep written as it is.
    const int64_t bars = written / unit;
    const int64_t rest = written % unit;
    const int64_t rounded = rest < bars + 1 ? written : (bars + 1) * unit;
    return limit != 0 && written > limit ? limit : rounded;
}

void MixRecorder::Finish(int64_t unit, int64_t& length)
{
    length = RoundLength(m_written, unit, m_limit);
    m_wave = -1;
    m_id = AssetResID();
}

} // namespace zo::kesk
