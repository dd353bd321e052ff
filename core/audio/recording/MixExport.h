#pragma once

#include <atomic>
#include <thread>
#include <vector>

#include "vekit/base/String.h"

namespace zo::kesk {

// What the export thread shares with its owner.
struct MixExportState {
    // Set by the owner to stop the export; cleared by the export once it
    // removed its output.
    std::atomic<bool> cancel { false };
    std::atomic<bool> running { false };
    // The last export ended without its output: the recording did not read,
    // or the output could not be created or written whole (a full disk).
    // Set before running is cleared; a cancelled export has not failed.
    std::atomic<bool> failed { false };
    // Its cause (errno; EINVAL for a recording that does not read).
    std::atomic<int> error { 0 };
    // Fraction of the frames handed to the encoder at the start of the last
    // pass (it keeps its value after the export).
    std::atomic<float> progress { 0.0f };
};

// Converts a recorded mix (a 44100 Hz WAV file) into an Ogg Vorbis file
// (VBR quality 0.9, stereo, comment "Encoded by" = "TurnovaDJ") in passes of
// 1024 frames. A one-channel file plays on both channels. A file that does not
// open or has another rate, or an output that cannot be created, ends the
// export without output, as does an output that cannot be written whole
// (what was written is removed), each with a log line; a cancelled export
// removes its output. True when the output is whole. passes, when given,
// receives the frames of each pass (0 for the end of the stream).
bool encodeMixToOgg(MixExportState& state, const zo::vekit::String& wavPath, const zo::vekit::String& oggPath,
    std::vector<int32_t>* passes = nullptr);

// The sampler engine's export: one export thread at a time, owned here and
// joined by Stop (the engine's shutdown) or by the next Start.
class MixExport {
public:
    MixExport() = default;
    ~MixExport() { Stop(); }
    MixExport(const MixExport&) = delete;
    MixExport& operator=(const MixExport&) = delete;

    // False (with a log line) while an export runs.
    bool Start(const zo::vekit::String& wavPath, const zo::vekit::String& oggPath);
    // Sets the cancel flag while an export runs.
    void Cancel();
    // Cancels a running export and waits for its thread.
    void Stop();
    bool IsRunning() const { return m_state.running.load(std::memory_order_acquire); }
    float GetProgress() const { return m_state.progress.load(std::memory_order_relaxed); }
    bool IsCancelPending() const { return m_state.cancel.load(std::memory_order_acquire); }
    // Whether the last export, once it no longer runs, ended without its output.
    bool HasFailed() const { return !IsRunning() && m_state.failed.load(std::memory_order_acquire); }
    // The failed export's cause (errno); 0 unless HasFailed.
    int FailureError() const { return HasFailed() ? m_state.error.load(std::memory_order_relaxed) : 0; }

private:
    MixExportState m_state;
    std::thread m_thread;
};

} // namespace zo::kesk
