/*
 * Builds the waveform plot of a finished recording by reading its WAV file back and feeding the
 * frames to the plot streamer. Build queues a job and starts the worker thread if there is none;
 * Run takes jobs in order, and each one waits for the final file, feeds it in chunks and then
 * finishes the plot. The queue, the running entry and the stop and cancel flags share one mutex,
 * while a second one, supplied by the owner, is held around each feed.
 */
#include "core/audio/recording/RecordingPlotBuilder.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "core/audio/plot/PlotStreamer.h"
#include "core/audio/stream/WaveFile.h"
#include "vekit/base/Logger.h"

namespace zo::kesk {

namespace {

constexpr int64_t kPlotChunkFrames = 16384;
constexpr int64_t kPlotBlockFrames = 2048;
// How long the capture streamer may take to finalise a recording's file.
constexpr auto kFinaliseWait = std::chrono::seconds(10);
constexpr auto kFinalisePoll = std::chrono::milliseconds(10);

} // namespace

void feedPlotStreamer(PlotStreamer& streamer, int32_t entry, int64_t position, const int16_t* frames, int64_t count)
{
    for (int64_t done = 0; done < count;) {
        int64_t chunk = std::min(count - done, kPlotChunkFrames);
        // Whole 2048-frame blocks go first and the remainder in a call of its own: 5000 frames
        // become 4096 and 904. A chunk below one block is left alone, since rounding it down would
        // give 0 and the loop would never advance.
        if (chunk >= kPlotBlockFrames)
            chunk -= chunk % kPlotBlockFrames;
        streamer.ConsumeSamples(entry, position + done, frames + 2 * done, static_cast<int32_t>(chunk));
        done += chunk;
    }
}

RecordingPlotBuilder::RecordingPlotBuilder(PlotStreamer& streamer, std::mutex& feedMutex)
    : m_streamer(streamer)
    , m_feedMutex(feedMutex)
{
}

RecordingPlotBuilder::~RecordingPlotBuilder()
{
    Stop();
}

void RecordingPlotBuilder::Build(const zo::vekit::String& wavPath, int32_t entry, int64_t frames)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = false;
    m_jobs.push_back({ wavPath, entry, frames });
    // Stop joins the thread, which makes it unjoinable, so a later Build starts a fresh one.
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Run(); });
    m_wake.notify_one();
}

void RecordingPlotBuilder::Cancel(int32_t entry)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_jobs.erase(std::remove_if(m_jobs.begin(), m_jobs.end(), [entry](const Job& job) { return job.entry == entry; }),
        m_jobs.end());
    // The running job is only flagged here, not waited for; it ends at its next IsCancelled check.
    if (m_running == entry)
        m_cancelRunning = true;
}

void RecordingPlotBuilder::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_jobs.clear();
        m_wake.notify_one();
    }
    // The join happens outside the lock because Run needs the mutex to wake and see m_stop.
    if (m_thread.joinable())
        m_thread.join();
}

bool RecordingPlotBuilder::IsBusy()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running >= 0 || !m_jobs.empty();
}

void RecordingPlotBuilder::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
        if (m_stop)
            return;
        const Job job = m_jobs.front();
        m_jobs.pop_front();
        // Set under the same lock as the pop, so IsBusy never sees a gap between queued and
        // running.
        m_running = job.entry;
        m_cancelRunning = false;
        // BuildPlot calls IsCancelled, which takes this mutex, so holding it here would deadlock.
        lock.unlock();
        BuildPlot(job);
        lock.lock();
        m_running = -1;
    }
}

bool RecordingPlotBuilder::IsCancelled(int32_t entry)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stop || (m_running == entry && m_cancelRunning);
}

bool RecordingPlotBuilder::WaitForFinalFile(const Job& job)
{
    // The capture streamer rewrites the header with the final length last.
    const auto deadline = std::chrono::steady_clock::now() + kFinaliseWait;
    while (!IsCancelled(job.entry)) {
        // A new WaveFile on each pass reads the header afresh; only a frame count equal to the
        // job's is accepted.
        WaveFile file;
        if (file.Open(job.path) && file.Frames() == job.frames)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(kFinalisePoll);
    }
    return false;
}

void RecordingPlotBuilder::BuildPlot(const Job& job)
{
    if (!WaitForFinalFile(job)) {
        // The wait also fails on a cancel or stop, which is not worth a log line.
        if (!IsCancelled(job.entry))
            zo::logger::Logger::instance().logf("Recording plot not built: %s was not finalised\n", job.path.c_str());
        return;
    }
    WaveFile file;
    if (!file.Open(job.path))
        return;
    std::vector<int16_t> frames(static_cast<size_t>(2 * kPlotChunkFrames));
    // For 40000 frames the reads are 16384, 16384 and 7232. Each position stays a multiple of
    // 2048, so only the last read can leave a partial block.
    for (int64_t position = 0; position < job.frames; position += kPlotChunkFrames) {
        if (IsCancelled(job.entry))
            return;
        const int64_t count = std::min(kPlotChunkFrames, job.frames - position);
        file.ReadStereo(frames.data(), count);
        // Locked per chunk and released before the next read, so another holder can get in
        // between.
        std::lock_guard<std::mutex> feed(m_feedMutex);
        feedPlotStreamer(m_streamer, job.entry, position, frames.data(), count);
    }
    m_streamer.FinishPlot(job.entry);
}

} // namespace zo::kesk
