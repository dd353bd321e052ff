#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/audio/stream/WaveFile.h"
#include "vekit/base/String.h"

namespace zo::kesk {

// The records a stream engine keeps and passes between its threads.

// One wave id's file on an engine. Worker-owned, except the atomics that
// other threads read (blocks, writing) or set (the two invalidation marks),
// and the name last requested, which only the main thread touches.
struct StreamWaveSlot {
    std::unique_ptr<WaveFile> file;
    zo::vekit::String name;
    int32_t nextWriteBlock = 0;
    // Frames of a file opened for reading (0 while writing).
    int64_t frames = 0;
    int32_t channels = 0;
    // Readable blocks: frames / 2200 + 1 when open for reading, grows with an import.
    std::atomic<int32_t> blocks { 0 };
    std::atomic<bool> writing { false };
    // From the create's push (main thread) to the finalise or close (worker):
    // the file is still being written, and frames past its written blocks
    // are still to come rather than past its end.
    std::atomic<bool> importing { false };
    // Sequence numbers at the last invalidation: older read jobs are stale.
    std::atomic<uint32_t> commandMark { 0 };
    std::atomic<uint32_t> writeMark { 0 };
    // Rates of the two most recent completed timed read jobs: stretched
    // reads at any other rate are dropped. Set by the worker, read by the
    // offline render's wait.
    std::atomic<float> lastTimedRate { 0.0f };
    std::atomic<float> previousTimedRate { 0.0f };
    // Main thread: the path of the last open or create pushed for this wave.
    zo::vekit::String requestedName;
    // Finalises pushed (main thread) and carried out (worker): while they
    // differ, the file may still lack frames, its padding or its header.
    std::atomic<uint32_t> finalizesAsked { 0 };
    std::atomic<uint32_t> finalizesDone { 0 };
    // Worker, while writing: the frames the file's header last claimed, and
    // whether a write failed (later blocks are dropped, so the file keeps
    // the audio up to the failure without a gap).
    int64_t headerFrames = 0;
    bool writeFailed = false;
    // Worker: a read found the file shorter than its header (told once).
    bool readFellShort = false;
};

// A command from the main thread to the worker.
struct StreamCommand {
    enum Kind : int32_t { kNone = 0, kOpen, kCreate, kFinalize, kClose, kCloseAndDelete, kRead, kReleasePinned };
    int32_t kind = kNone;
    int32_t wave = -1;
    // Channels (create), frame length (finalise), frame position (read).
    int64_t value = 0;
    // Beat count (finalise), second position (read).
    int32_t argument = 0;
    zo::vekit::String name;
    float rate = 1.0f;
    int32_t tag = 0;
    int32_t requestKind = 0;
    uint32_t sequence = 0;
};

// A read request of a starting voice, from the audio thread (no string, so
// the hand-over never allocates).
struct StreamAudioReadCommand {
    int32_t wave = -1;
    int64_t position = 0;
    int32_t secondPosition = 0;
    float rate = 1.0f;
    int32_t tag = 0;
    int32_t requestKind = 0;
    uint32_t sequence = 0;
};

// From the audio or import thread: read ahead around a block, or a write
// buffer is full.
struct StreamBlockRequest {
    enum Kind : int32_t { kNone = 0, kReadAhead = 1, kWriteFull = 2 };
    int32_t kind = kNone;
    int32_t wave = -1;
    int32_t block = 0;
    float rate = 1.0f;
    uint32_t writeSequence = 0;
};

// What the worker executes to load blocks.
struct StreamReadJob {
    enum Kind : int32_t { kTimed = 1, kReadAhead = 2 };
    int32_t wave = -1;
    // -1: derived from the position.
    int32_t firstBlock = -1;
    int64_t position = 0;
    float rate = 1.0f;
    int32_t tag = 0;
    int32_t kind = 0;
    // 0 for jobs that no command issued.
    uint32_t commandSequence = 0;
    // 0 for jobs from commands.
    uint32_t writeSequence = 0;
    int64_t secondPosition = 0;
    int32_t secondBlock = -1;
};

} // namespace zo::kesk
