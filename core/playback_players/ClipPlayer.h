#pragma once

#include <cstdint>
#include <vector>

#include "core/audio/engine/BeatClock.h"
#include "core/audio/engine/MasterTempo.h"
#include "core/playback/ClipData.h"
#include "core/playback_players/BeatNote.h"
#include "core/playback_players/PlayerUnits.h"
#include "vekit/base/AssetResID.h"
#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/String.h"
#include "vekit/base/TrackAnalysisInfo.h"
#include "vekit/base/UIMessage.h"

namespace zo::kesk {

class AudioEngine;
class SynthEngine;
struct NoteEvent;
struct SampleInfo;
struct SynthPatch;

// Plays one track (or loop, or sample) of a deck as sampler voices, either
// linearly (one voice from a source position at the clip's rate) or as beat
// notes, one note per beat of the track started on the master clock's beat
// grid, which is how a synced track follows the master tempo. Slices and the
// scratch voice are further ways of playing from a position.
//
// Units (PlayerUnits.h): ticks (4096 per beat; master ticks on the master
// clock, clip ticks on the track's beat grid), track time in 100-ns units,
// engine and source samples at 44100 Hz; lengths are plain counts. In
// beat-note mode the two tick clocks run at one speed, so an anchor (the
// master tick at which the clip's position is 0) converts between them.
// Every start and stop is an exact future engine sample; the clip player
// never touches audio itself. Main thread only.
class ClipPlayer {
public:
    static constexpr int64_t kNoLoopExit = -4194304; // -1024 beats
    static constexpr int64_t kNoPosition = -409600; // callers' "none" for StartLooping

    ClipPlayer(AudioEngine& engine, SynthEngine& synth);
    // A new clip player for the same asset, still to be loaded (new clip id).
    ClipPlayer(const ClipPlayer& other);
    ClipPlayer& operator=(const ClipPlayer&) = delete;
    virtual ~ClipPlayer();

    // Asset and loading.
    void SetAsset(const AssetResID& asset, const zo::vekit::String& title, int requestedBeats, uint64_t uid);
    void ClearAsset();
    const AssetResID& GetAsset() const { return m_asset; }
    // The first estimate of the length before loading.
    void SetDurationSeconds(unsigned seconds);
    // Loads the asset's sample as a stream and builds the clip's instrument;
    // false (logged) when the sampler cannot load it. `info` is passed to the
    // sampler unchanged (may be null).
    bool Load(bool clipMode, const TrackAnalysisInfo& analysis, const SampleInfo* info, int deckIndex);
    void SetAnalysis(const TrackAnalysisInfo& analysis);
    void GetAnalysis(TrackAnalysisInfo& out) const { out = m_beatMap; }
    bool IsAnalysed() const { return m_beatMap.hasAutoBPM(); }

    // Conversions between clip ticks and track time (100 ns).
    int64_t TicksToTime(ClipTicks ticks) const;
    int64_t TimeToTicks(TrackTime time) const;
    int64_t TicksToDuration(int64_t ticks) const;
    int64_t DurationToTicks(int64_t duration) const;
    // Track time to source samples (divided by the rate with keylock).
    int64_t TimeToSourceSamples(TrackTime time) const;

    // Positions.
    void GetPosition(const BeatClock& master, MasterTicks tick, int64_t& outTicks);
    // The earliest master tick at which a note started now sounds whole: its
    // voice fades in over a pre-roll before its first sample.
    int64_t EarliestWholeStartTick(const BeatClock& master) const;
    void GetPlayPosition(const BeatClock& master, int64_t& outTime, int64_t& outTicks, int64_t* outSinceAnchor);

    // Transport.
    void Start(const BeatClock& master, MasterTicks tick, ClipTicks position, bool alternateKey);
    void Stop(const BeatClock& master, MasterTicks tick);
    void StopNow();
    void CheckEnded();
    bool IsPlaying() const { return m_playing != 0; }
    bool HasEnded() const { return m_ended != 0; }

    // Loops (clip ticks).
    void SetLooping(bool on) { m_looping = on; }
    bool IsLooping() const { return m_looping != 0; }
    void SetLoopRegion(ClipTicks start, ClipTicks end);
    bool GetLoopRegion(int64_t& start, int64_t& end) const;
    void StartLooping(
        const BeatClock& master, MasterTicks tick, ClipTicks loopStart, ClipTicks loopEnd, ClipTicks position);
    void StartLoop(const BeatClock& master, MasterTicks tick, ClipTicks loopStart, ClipTicks loopEnd, bool jumpIn);
    void EndLooping(const BeatClock& master, MasterTicks tick, ClipTicks position, bool alternateKey);
    void SetLoopArmTick(MasterTicks tick) { m_loopArmTick = tick; }

    // The per-frame scheduler.
    void Service(const BeatClock& master, bool force, bool longHorizon);

    // Sync and tempo.
    void SetSyncMode(bool synced, const BeatClock& master, MasterTicks tick, bool apply);
    bool IsSynced() const { return m_synced != 0; }
    void EnableSync(MasterTicks tick, BeatClock& master);
    void Resync(const BeatClock& master, MasterTicks tick);
    void Retime(const BeatClock& master, const MasterTempo& tempo, MasterTicks tick, bool restart);
    void Reload(const BeatClock& master, const MasterTempo& tempo, MasterTicks tick, const TrackAnalysisInfo& analysis,
        bool restart);
    void SetTempo(float rate, float bpm);
    void ChangeRate(const BeatClock& master, float rate);
    void SetKeylock(const BeatClock& master, bool on);
    bool IsKeylockOn() const { return m_keylock != 0; }
    void Hold();
    bool IsHolding() const { return m_hold != 0; }
    float GetRate() const { return m_rate; }
    float GetTargetBpm() const { return m_targetBpm; }
    bool GetTrackBpm(float& out) const;
    bool BpmToRate(float bpm, float& outRate) const;
    bool RateToBpm(float rate, float& outBpm) const;
    float GetBpm() const { return m_beatMap.getBPM(); }
    bool IsBeatNoteMode() const { return m_beatNoteMode != 0; }

    // Output deck (0 deck A, 1 deck B) of the voices and the stream reads.
    void SetOutput(int deckIndex);
    int GetOutput() const { return m_output; }
    void SetNoteGain(float gain) { m_noteGain = gain; }

    // Stream reads ahead of playback.
    void PrefetchRange(const BeatClock& master, TrackTime from, TrackTime to, TrackTime centre);
    // Whether the stream holds what a voice started at this track time waits
    // for before its first sound (its pre-roll and SynthVoice::kStartAheadFrames);
    // asks for it when not.
    bool StreamHoldsStart(TrackTime time);
    // Whether the clip's track is still being decoded into its stream.
    bool IsStreamImporting();
    void PrefetchSpan(const BeatClock& master, TrackTime from, TrackTime to);
    void PrefetchTimes(const std::vector<int64_t>& times);
    void InvalidateStreamReads();

    // Records and messages.
    void GetClipData(ClipData& out) const;
    void SetClipData(const ClipData* data);
    bool IsAssetModified() const { return m_assetModified != 0; }
    void SetAssetModified(bool on) { m_assetModified = on; }
    bool CollectUIMessages(zo::vekit::SimplePtrArray<zo::vekit::UIMessage*>& out);

    // Slices: a region cut into pieces and replayed as a looping pattern in
    // one of the 17 slice modes.
    void PlaySlice(const BeatClock& master, MasterTicks tick, ClipTicks sliceStart, ClipTicks sliceEnd,
        int32_t pieceCount, int32_t mode, bool continuePlaying);
    void ReleaseSlice(const BeatClock& master, MasterTicks tick);
    int64_t GetSliceStart() const { return m_sliceStart.value; }
    int64_t GetSliceEnd() const { return m_sliceEnd.value; }
    int32_t GetSliceMode() const { return m_sliceMode; }
    bool IsSlicing() const { return m_slicePlaying != 0; }

    // The scratch voice: one voice following a touch or jog to a target time.
    // Spare and brake are durations of track time (100 ns).
    void ScratchTo(TrackTime time, bool release, int64_t spare, int64_t brakeTime, bool voiceFlag);
    void EndScratch(MasterTicks tick, const BeatClock* master = nullptr);
    void PollScratchVoice(const BeatClock& master);
    bool IsBeforeScratchRelease(const BeatClock& master, MasterTicks tick) const;
    void SetScratchLoop(ClipTicks start, ClipTicks end);
    bool GetScratchSpeed(float& out) const;
    void SetJogScratch(bool on) { m_jogScratch = on; }
    bool IsJogScratch() const { return m_jogScratch != 0; }
    bool HasScratchVoice() const { return m_scratchActive != 0; }
    bool IsScratchReleasePending() const { return m_scratchReleasePending != 0; }

    // Read-only state for the deck player and tests.
    uint32_t GetClipId() const { return m_clipId; }
    int32_t GetInstrumentSlot() const { return m_instrumentSlot; }
    uint32_t GetBeats() const { return m_beats; }
    int64_t GetLength() const { return m_length; }
    int64_t GetClipLength() const { return m_clipLength; }
    int64_t GetGridOffset() const { return m_gridOffset.value; }
    int64_t GetPassAnchor() const { return m_passAnchor.value; }
    int64_t GetStartAnchor() const { return m_startAnchor.value; }
    // Moves both anchors (the clip's position at a given master tick moves back).
    void AddToAnchors(int64_t ticks);
    int64_t GetLoopArmTick() const { return m_loopArmTick.value; }
    int64_t GetLoopExitTick() const { return m_loopExitTick.value; }
    const std::vector<BeatNote>& GetBeatNotes() const { return m_beatNotes; }
    const std::vector<BeatNote>& GetSliceNotes() const { return m_sliceNotes; }
    int64_t GetSliceNoteLength() const { return m_sliceNoteLength; }
    const SynthPatch* GetPatch(int key) const;

    // Builds the beat notes for master BPM x (public for the arithmetic tests).
    void BuildBeatNotes(float masterBpm);
    void BuildSliceNotes(ClipTicks start, ClipTicks end, int32_t pieceCount, int32_t mode, float masterBpm);

private:
    bool UsableRate() const;
    SynthPatch* PatchFor(int key) const;
    void ReleaseScratchVoice(EngineSamples sample);
    void StartClip(const BeatClock& master, MasterTicks tick, ClipTicks position, bool alternateKey);
    EngineSamples EngineNow() const;
    // Track time to source samples, undivided by the rate.
    int64_t TimeToSamplesUnlocked(TrackTime time) const;
    ClipTicks SourceSamplesToTicks(int64_t samples, bool dividedByRate) const;
    void RecomputeGridOffset();
    void BuildInstrument(int32_t sampleSlot);
    void SetPatchGains();
    void QueueMessage(uint32_t type);
    void StopNotesAt(const BeatClock& master, MasterTicks tick);
    void FlushAndStop(const BeatClock& master, MasterTicks tick);
    void StartLinearNote(
        const BeatClock& master, MasterTicks tick, ClipTicks position, bool alternateKey, bool withLoop);
    // One linear voice from a source position (samples, after any keylock
    // division) at an engine sample; false when no note started.
    bool StartSourceNote(EngineSamples startSample, int64_t sourcePosition, bool alternateKey, bool withLoop);
    bool NoteOn(NoteEvent& event);
    void ScheduleUpTo(const BeatClock& master, MasterTicks tick, bool firstNote);
    // Starts the notes due from one clip position up to another, the pass
    // playing position 0 at the anchor.
    bool EmitNotes(
        const BeatClock& master, ClipTicks from, ClipTicks to, MasterTicks anchor, bool firstNote, bool& prefetch);
    void AnchorAt(MasterTicks tick, ClipTicks position);
    // The master tick at which this pass plays the position, and back.
    static MasterTicks TickOfPosition(MasterTicks anchor, ClipTicks position) { return anchor + position.value; }
    static ClipTicks PositionAtTick(MasterTicks anchor, MasterTicks tick) { return (tick - anchor).value; }
    void RebuildForTempo(const BeatClock& master, float masterBpm);
    void RestartAt(const BeatClock& master, MasterTicks tick, ClipTicks position);

    uint32_t m_clipId;
    AssetResID m_asset;
    uint64_t m_uid = 0;
    zo::vekit::String m_title;
    zo::vekit::String m_displayName;
    float m_clipGain = 1.0f;
    uint8_t m_continuousPlay = 1;
    int32_t m_instrumentSlot = -1;
    int32_t m_output = 0;
    uint32_t m_requestedBeats = 0;
    uint32_t m_beats = 0;
    int64_t m_length = 0; // source samples
    TrackAnalysisInfo m_beatMap;
    TrackTime m_gridOffset = 0;
    float m_noteGain = 1.0f;
    float m_rate = 1.0f;
    float m_targetBpm = 0.0f;
    uint8_t m_keylock;
    uint8_t m_synced = 0;
    uint8_t m_beatNoteMode = 0;
    uint8_t m_playing = 0;
    uint8_t m_ended = 0;
    uint8_t m_looping = 0;
    uint8_t m_loopRegion = 0;
    ClipTicks m_loopStart = 0;
    int64_t m_loopLength = 0; // ticks
    MasterTicks m_loopArmTick = 0;
    int64_t m_clipLength = 0; // ticks
    ClipTicks m_scheduledPosition = 0;
    MasterTicks m_passAnchor = 0; // where position 0 of this pass plays
    MasterTicks m_startAnchor = 0; // the same for the first pass
    int64_t m_nextBlock = 0; // of kScheduleBlock engine samples
    uint8_t m_firstNotePending = 0;
    MasterTicks m_loopExitTick = kNoLoopExit;
    EngineSamples m_startEngineSample = 0;
    int64_t m_startSourceSample = 0;
    int32_t m_lastSerial = 0;
    uint8_t m_hold = 0;
    int32_t m_holdCountdown = 0;
    uint8_t m_assetModified = 0;
    std::vector<BeatNote> m_beatNotes;
    std::vector<BeatNote> m_sliceNotes;

    // Slice state.
    uint8_t m_slicePlaying = 0;
    ClipTicks m_sliceStart = 0;
    ClipTicks m_sliceEnd = 0;
    int32_t m_sliceMode = 1;
    int32_t m_pieceCount = 0;
    int64_t m_sliceNoteLength = 4096;

    // Scratch state.
    uint8_t m_scratchActive = 0;
    uint8_t m_jogScratch = 0;
    int32_t m_scratchSerial = 0;
    uint8_t m_scratchReleasePending = 0;
    int64_t m_lastScratchPosition = 0; // source samples
    EngineSamples m_scratchReleaseSample = 0;
    ClipTicks m_scratchLoopStart = 0;
    ClipTicks m_scratchLoopEnd = 0;

    zo::vekit::SimplePtrArray<zo::vekit::UIMessage*> m_outbox;
    AudioEngine& m_engine;
    SynthEngine& m_synth;
};

} // namespace zo::kesk
