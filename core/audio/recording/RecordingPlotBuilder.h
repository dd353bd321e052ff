#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "vekit/base/String.h"

namespace zo::kesk {

class PlotStreamer;

// Hands 16-bit interleaved stereo frames to the plot streamer in the sizes it
// takes: at most 16384 frames a call, in whole 2048-frame reducer blocks.
void feedPlotStreamer(PlotStreamer& streamer, int32_t entry, int64_t position, const int16_t* frames, int64_t count);

// Builds the plot file of a finished mix recording from its WAV file, on its
// own thread, so that a recording is drawn like any imported track. The
// recorder writes the mix from the audio thread, which may not feed the plot
// streamer; the plot is made once the capture streamer has finalised the
// file instead.
//
// The plot streamer reduces one plot at a time: every feed (this builder's and
// the track import's) holds the feed mutex the owner passes in.
class RecordingPlotBuilder {
public:
    RecordingPlotBuilder(PlotStreamer& streamer, std::mutex& feedMutex);
    ~RecordingPlotBuilder();
    RecordingPlotBuilder(const RecordingPlotBuilder&) = delete;
    RecordingPlotBuilder& operator=(const RecordingPlotBuilder&) = delete;

    // Main thread, after the plot entry was created for the file. Waits (at
    // most 10 s) for the file's header to show `frames`, then feeds the entry
    // and finishes the plot.
    void Build(const zo::vekit::String& wavPath, int32_t entry, int64_t frames);
    // Main thread: forgets a queued or running build of the entry (its slot
    // is being released).
    void Cancel(int32_t entry);
    // Ends the running build and joins the thread; queued builds are dropped.
    void Stop();
    // Whether a build is queued or running.
    bool IsBusy();

private:
    struct Job {
        zo::vekit::String path;
        int32_t entry = -1;
        int64_t frames = 0;
    };

    void Run();
    void BuildPlot(const Job& job);
    bool IsCancelled(int32_t entry);
    bool WaitForFinalFile(const Job& job);

    PlotStreamer& m_streamer;
    std::mutex& m_feedMutex;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    int32_t m_running = -1;
    bool m_cancelRunning = false;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace zo::kesk
