#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "core/audio/sampler/NoteEvent.h"
#include "core/audio/sampler/SampleInfo.h"
#include "core/audio/sampler/SynthPatch.h"
#include "core/audio/sampler/SynthZone.h"
#include "vekit/base/AssetResID.h"
#include "vekit/base/String.h"

namespace zo::kesk {

class AudioEngine;
class AudioTrack;
class IWaveformDataReducer;
class MixExport;
class MixRecorder;
class PlotStream;
class PlotStreamer;
class RecordingPlotBuilder;
class SampleData;
class SynthInstrument;
class SynthVoice;
struct StreamStatus;

// The argument of SynthEngine::LoadSample.
struct SampleLoadRequest {
    uint32_t instrument = 0;
    zo::vekit::String path;
    uint32_t rootValue = 64;
    AssetResID id;
    bool streamed = false;
    // Answers.
    uint32_t outSlot = 0;
    int64_t outFrames = 0;
    uint32_t outBeats = 0;
    uint32_t outSampleRate = 0;
    // Root note, beat count and markers that replace the file's when non-zero.
    const SampleInfo* overrides = nullptr;
    bool clipMode = false;
    // 1 = open the stream on deck streamer B, else A.
    uint32_t deck = 0;
};

// The argument of SynthEngine::PrefetchStream.
struct StreamPrefetch {
    uint32_t instrument = 0;
    float rate = 1.0f;
    // Opaque (callers carry a float's bits in it).
    int32_t tag = 0;
    uint32_t spare = 0;
    // 0 = derive it from the instrument's play position.
    int64_t position = 0;
    int64_t secondPosition = 0;
    bool prefetchOnly = false;
};

// The sampler every sound of the decks and clips plays on. It owns the
// sample slots (512; a slot index is also the stream engine's wave id and the
// plot streamer's entry), the instrument slots (1024), up to 256 voices (made
// a block at a time as notes need them), eight voice groups, the mix recorder, the capture slot, the plot streamer and
// the mix export, and renders every sounding voice into the four tracks once per chunk of at most 128 frames.
//
// Threads: Render and the recorder taps run on the audio thread and take no
// lock and allocate nothing; AppendCapture runs on the track-import thread;
// everything else on the main thread. Voices and pending notes are published
// to the audio thread by a release store of their in-use flag, written last;
// a new block of voices by a release store of the count of voices made. Only
// the main thread picks voices for notes (a pooled group's are reserved when
// its instrument is added), so the audio thread never waits for one.
class SynthEngine {
public:
    static constexpr int kVoiceCount = 256;
    // Voices are made this many at a time (about 17 KiB each), never freed
    // while the engine runs.
    static constexpr int kVoiceBlock = 16;
    static_assert(kVoiceCount % kVoiceBlock == 0);
    static constexpr int kSampleSlots = 512;
    static constexpr int kInstrumentSlots = 1024;
    static constexpr int kPendingStarts = 128;
    static constexpr int kVoiceGroups = 8;
    static constexpr int kMaxGroupVoices = 32;
    static constexpr int kGroupZones = 128;
    static constexpr int kBufferFrames = 4096;

    explicit SynthEngine(AudioEngine& engine);
    ~SynthEngine();
    SynthEngine(const SynthEngine&) = delete;
    SynthEngine& operator=(const SynthEngine&) = delete;

    // Life cycle (the engine object).
    void Start();
    void Stop();
    // Audio thread: one chunk. time = engine sample of its first frame,
    // gridTime the same on the beat grid, offset its frame offset in the buffer.
    void Render(int64_t time, int64_t gridTime, AudioTrack* const* tracks, int trackCount, int frames, int offset);
    // Audio thread: the recorder taps, once per buffer.
    void RecordInput(int64_t time, const int32_t* left, const int32_t* right, int64_t frames);
    void RecordOutput(int64_t time, const int32_t* left, const int32_t* right, int64_t frames);
    // Samples per bar of the master beat grid.
    void SetBarLength(int64_t samples) { m_barLength.store(samples, std::memory_order_relaxed); }

    // Samples and instruments.
    bool LoadSample(SampleLoadRequest& request);
    bool FindFreeInstrumentSlot(uint32_t& out);
    // Takes the instrument (deleted by UnloadInstrument); refused ones are deleted.
    void AddInstrument(uint32_t slot, std::unique_ptr<SynthInstrument> instrument);
    void UnloadInstrument(uint32_t slot);
    bool GetInstrument(uint32_t slot, SynthInstrument*& out);
    bool FindSampleSlot(const AssetResID& id, uint32_t& out);
    SampleData* GetSample(uint32_t slot) const;
    void PurgeUnused();
    void ShareSampleStream(const AssetResID& id);
    void SetDeleteOnRelease(bool on) { m_deleteOnRelease = on; }

    // Notes and voices.
    void NoteOn(NoteEvent& event);
    void NoteOffAll(int64_t time, int32_t instrument);
    bool SetPlayRate(uint32_t instrument, const float& rate);
    void SetInstrumentOutput(uint32_t instrument, int32_t output);
    int64_t GetPlayPosition(uint32_t instrument, int64_t* reportTime);
    bool GetVoicePosition(const int32_t& serial, int64_t& out);
    void SetVoiceLoop(int32_t serial, int64_t start, int64_t end);
    void ScratchVoice(int32_t serial, int64_t position, bool touching, int64_t spare, int64_t brakeFrames);
    bool GetScratchRate(const int32_t& serial, float& out);
    // Null for an index at or past VoicesMade().
    SynthVoice* GetVoice(int index) const;
    // Voices made so far: none until the first note needs one.
    int VoicesMade() const { return m_voicesMade.load(std::memory_order_acquire); }
    // Audio thread, between buffers: whether the stream of every sounding
    // voice holds what the voice reads in the next `frames` output frames
    // (SynthVoice::HoldsStreamAhead); with askAgain, missing ranges are
    // asked for again.
    bool HoldsStreamsAhead(int64_t frames, bool askAgain) const;
    // Main thread: whether the deck's streamer holds count frames of the
    // instrument's stream from position at the rate; true for an instrument
    // without a stream. Asks for nothing.
    bool HoldsStream(uint32_t instrument, int64_t position, int64_t count, float rate, int deck);
    // Main thread: whether the instrument's stream is a file still being
    // written (its track decoded as it loads).
    bool IsStreamImporting(uint32_t instrument);
    // Main thread: the track's decoded copy is still being written (imported,
    // or not yet finalised); a load of it shares that sample.
    bool IsTrackBeingCached(const AssetResID& id);

    // Streams; deck 0 is deck streamer A, 1 deck streamer B.
    void RequestStreamRead(
        const uint32_t& instrument, const int64_t& position, const float& rate, const int& deck, const bool& pinned);
    void PrefetchStream(const int& deck, const StreamPrefetch& prefetch);
    void CancelStreamReads(const uint32_t& instrument, const int& deck);
    void InvalidateStreamReads(const uint32_t& instrument, const int& deck);
    void GetStreamStatus(const int& deck, StreamStatus* status);
    void ResetStreamStatus(const int& deck);
    bool IsFilePendingClose(const zo::vekit::String& path);

    // Mix recording.
    bool StartRecordingSample(
        int64_t limit, const AssetResID& id, const zo::vekit::String& path, uint32_t channels, uint32_t& slot);
    void BeginRecording(int64_t time);
    void StopRecording();
    // Main thread: stops the recording and waits for its end (MixRecorder::StopNow).
    void StopRecordingNow();
    bool PollRecordingFinished(AssetResID& out);
    // Main thread: the errno of a write of the recording that failed since
    // the last call, or 0; framesKept gets the frames its file held then.
    int TakeRecordingWriteError(int64_t* framesKept = nullptr);
    // Main thread: the track of a streamed sample whose file turned out
    // shorter than its header claims, once each; false when there is none.
    bool TakeUnreadableSample(AssetResID& out);
    void FinishRecording(int64_t unit, int64_t& length);
    // Main thread: builds the plot of the recording finished last from its
    // file at path, where the session has stored it (the plot file goes
    // beside it); nothing when that recording was empty.
    void BuildRecordingPlot(const zo::vekit::String& path);
    // Main thread: a stored recording's file moved from one path to another
    // (renamed by the user) or, with an empty to, deleted: the slot that holds
    // it, and the reopening of the last recording when the next one starts,
    // follow it.
    void FollowRecordingFile(const zo::vekit::String& from, const zo::vekit::String& to);
    // Main thread: forgets the recording finished last, its file deleted
    // (a recording of which no audio reached the disk).
    void DiscardFinishedRecording();
    // Main thread: builds the plot of a stored recording that holds no slot
    // (one recovered after a kill) from its file at path, frames long, the
    // plot file beside it; false when there is nothing to build or no free
    // slot.
    bool BuildRecordingPlotFromFile(const zo::vekit::String& path, int64_t frames);
    // A stored recording whose plot file could not be written (a full disk).
    struct UnwrittenRecordingPlot {
        zo::vekit::String path; // the recording's audio file
        int64_t frames = 0;
    };
    // Main thread: the recordings whose plot files were found unwritten
    // since the last call (other plots are only logged).
    std::vector<UnwrittenRecordingPlot> TakeUnwrittenRecordingPlots();
    // Main thread: builds the plot of the stored recording at path again, in
    // the slot that still holds it or else as BuildRecordingPlotFromFile.
    bool RebuildRecordingPlot(const zo::vekit::String& path, int64_t frames);
    bool GetRecordingPlotStream(const AssetResID& id, PlotStream*& out);
    bool GetRecordingStripeStream(const AssetResID& id, PlotStream*& out);
    bool SetPlotReducers(IWaveformDataReducer* highRes, IWaveformDataReducer* stripe, IWaveformDataReducer* live);
    MixRecorder* GetRecorder() const { return m_recorder.get(); }

    // Ogg Vorbis export of a finished recording.
    void StartMixExport(const zo::vekit::String& wavPath, const zo::vekit::String& outPath);
    void CancelMixExport();
    bool IsMixExportRunning() const;
    float GetMixExportProgress() const;
    // The last export, once ended, left no output (see MixExport).
    bool HasMixExportFailed() const;
    // Its cause (errno); 0 unless it failed.
    int GetMixExportError() const;

    // Capture (the track import).
    bool BeginCapture(const zo::vekit::String& path, const AssetResID& id, const bool& deckB, double seconds);
    // Track-import thread: interleaved 16-bit stereo frames.
    void AppendCapture(const int16_t* frames, int64_t count);
    void EndCapture(bool keep);

    PlotStreamer& GetPlotStreamer() { return *m_plotStreamer; }
    // Whether the plot of a finished recording is still being made.
    bool IsBuildingRecordingPlot() const;

private:
    struct PendingStreamStart {
        uint32_t instrument = 0;
        int32_t serial = 0;
        int32_t key = 0;
        int64_t start = 0;
        // 0 = not yet known; NoteOffAll sets it while the audio thread reads.
        std::atomic<int64_t> stop { 0 };
        std::atomic<bool> inUse { false };
        bool started = false;
        int32_t velocity = 127;
        int32_t tag = 0;
        int32_t output = 0;
    };
    struct VoiceGroup {
        int32_t instrument = -1;
        std::atomic<bool> inUse { false };
        bool streamed = false;
        uint32_t voices[kMaxGroupVoices] = {};
        uint32_t voiceCount = 0;
        std::unique_ptr<SynthPatch> patch;
        uint32_t zoneCount = 0;
        std::unique_ptr<SynthZone[]> zones;
        // The sample of each copied zone, taken on the main thread.
        std::unique_ptr<SampleData*[]> zoneSamples;
    };

    // Main thread: a free voice index, making the next block when every
    // voice made is busy; -1 (logged) when all kVoiceCount are.
    int FindFreeVoice();
    // The voices made so far; the audio thread reads no others.
    std::span<const std::unique_ptr<SynthVoice>> MadeVoices() const;
    void FollowOnVoiceBefore(SynthVoice& voice, int64_t time, int64_t frames);
    void SetUpVoice(SynthVoice& voice, const SynthPatch& patch, const SynthZone& zone, SampleData* sample,
        uint32_t instrument, int32_t output, int32_t serial);
    void AllocateVoicePool(uint32_t slot);
    void ReleaseVoicePool(uint32_t slot);
    // Audio thread.
    void ServicePooledGroup(VoiceGroup& group, int64_t time, int frames);
    void ServiceStreamedGroup(VoiceGroup& group, int64_t time, int frames);
    void PlayStreamedNote(VoiceGroup& group, int32_t key, int32_t serial, int32_t output, float velocity);
    uint32_t StealGroupVoice(VoiceGroup& group, int64_t time);
    int32_t FirstZoneWave(uint32_t instrument);
    SynthVoice* VoiceWithSerial(int32_t serial) const;
    void ReleaseSlot(uint32_t slot);
    int64_t Now() const;

    AudioEngine& m_engine;
    std::unique_ptr<int32_t[]> m_scratchLeft, m_scratchRight, m_workLeft, m_workRight;
    std::array<std::unique_ptr<SynthVoice>, kVoiceCount> m_voices;
    // Written by the main thread after the voices it counts are made.
    std::atomic<int> m_voicesMade { 0 };
    std::atomic<bool> m_voicesReady { false };
    std::array<std::unique_ptr<SampleData>, kSampleSlots> m_samples;
    std::array<std::unique_ptr<SynthInstrument>, kInstrumentSlots> m_instruments;
    std::unique_ptr<std::atomic<int64_t>[]> m_playPositions;
    std::unique_ptr<std::atomic<int64_t>[]> m_reportTimes;
    std::unique_ptr<std::atomic<float>[]> m_modwheels;
    std::unique_ptr<MixRecorder> m_recorder;
    uint32_t m_voiceCursor = 0;
    std::atomic<int64_t> m_lastBufferFrames { 0 };
    std::atomic<int64_t> m_barLength { 1 };
    int32_t m_noteSerial = 1;
    std::array<PendingStreamStart, kPendingStarts> m_pending;
    std::array<VoiceGroup, kVoiceGroups> m_groups;
    int32_t m_captureSlot = -1;
    int32_t m_finishedRecordingWave = -1; // its plot not built yet
    int64_t m_capturePosition = 0;
    std::unique_ptr<PlotStreamer> m_plotStreamer;
    // The plot streamer reduces one plot at a time: imports and recordings
    // take turns.
    std::mutex m_plotFeedMutex;
    std::unique_ptr<RecordingPlotBuilder> m_plotBuilder;
    bool m_deleteOnRelease = true;
    std::unique_ptr<MixExport> m_export;
};

} // namespace zo::kesk
