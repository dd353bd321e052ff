#pragma once

#include <cstdint>
#include <vector>

#include "core/audio/engine/BeatClock.h"
#include "core/audio/engine/MasterTempo.h"
#include "core/library/records/CuePoint.h"
#include "core/library/sets/SnapshotDeckState.h"
#include "core/playback/ClipData.h"
#include "core/playback/DeckPlayPosition.h"
#include "core/playback_players/ClipPlayer.h"
#include "core/playback_players/DriftShadowClock.h"
#include "core/playback_players/PlayerUnits.h"
#include "core/playback_players/ScratchState.h"
#include "vekit/base/AssetResID.h"
#include "vekit/base/SimplePtrArray.h"
#include "vekit/base/String.h"
#include "vekit/base/TrackAnalysisInfo.h"
#include "vekit/base/UIMessage.h"

namespace zo::kesk {

class AudioEngine;
class Snapshot;
struct SampleInfo;

// The transport of one deck: its clip players, hot cues and floating cue,
// loop, slicer pads, beat sync against the session's master clock and the
// Drift shadow clock; it reports its state to the user interface through UI
// messages that the session manager collects once per frame.
//
// Every operation that starts or stops sound takes the master clock and the
// master tick at which it happens. Units (PlayerUnits.h): master ticks and
// clip ticks (4096 per beat, 16384 per bar; positions are clip ticks of the
// first clip), track time in 100-ns units, engine samples at 44100 Hz. Loop
// lengths, grids and jump lengths are plain tick counts, the same on either
// clock. Main thread only.
class DeckPlayer {
public:
    explicit DeckPlayer(AudioEngine& engine);
    // A duplicate for the other deck, its clips reloaded at once.
    DeckPlayer(const DeckPlayer& other);
    DeckPlayer& operator=(const DeckPlayer&) = delete;
    virtual ~DeckPlayer();

    // State.
    virtual void SetDeckIndex(int index);
    int GetDeckIndex() const { return m_state.deckPosition; }
    uint32_t GetDeckId() const { return m_deckId; }
    AudioEngine& GetEngine() const { return m_engine; }
    void SetClipMode(int mode) { m_state.uiType = mode; }
    int GetClipMode() const { return m_state.uiType; }
    bool IsSyncOn() const { return m_state.sync != 0; }
    bool IsLoopActive() const { return m_state.looping != 0; }
    bool IsDriftModeOn() const { return m_state.driftMode != 0; }
    bool InSlicerMode() const { return m_state.slicerMode != 0; }
    bool IsKeylockOn() const { return m_state.keyLock != 0; }
    bool IsHeld() const { return m_held != 0; }
    bool IsInPhase() const { return m_inPhase != 0; }
    bool IsMomentary() const { return m_momentary != 0; }
    void SetSlicerMode(bool on) { m_state.slicerMode = on; }
    // Set by every change of a hot cue or the floating cue; the session
    // manager reads and clears it.
    bool AreCuesChanged() const { return m_cuesChanged != 0; }
    void ClearCuesChanged() { m_cuesChanged = 0; }

    // Clips and assets.
    uint32_t AddClip(const AssetResID& asset, const zo::vekit::String& title, int requestedBeats, uint64_t uid,
        const TrackAnalysisInfo& analysis, const SampleInfo* info, const BeatClock& master, unsigned seconds);
    void ClearClips();
    size_t GetClipCount() const { return m_clips.count(); }
    ClipPlayer* GetClip(size_t index) const { return m_clips.get(index); }
    uint64_t GetAssetResID() const;
    bool HasAsset(const AssetResID& asset) const;
    void ClearClipAssets();
    bool FlagAssetModified(const AssetResID& asset);
    bool IsAssetModified() const;
    bool GetClipData(std::vector<ClipData>& out) const;
    void SetClipData(uint32_t clipId, const ClipData* data);
    bool HaveAssetPropertiesChanged(const TrackAnalysisInfo& analysis) const;
    bool SetAssetProperties(const TrackAnalysisInfo& analysis);
    void RefreshAssetProperties(
        const TrackAnalysisInfo& analysis, const BeatClock& master, MasterTicks tick, bool hold);
    bool UpdateAssetProperties(const TrackAnalysisInfo& analysis, const BeatClock& master, MasterTicks tick,
        bool restart, bool noPhaseSnap, bool reload);
    void ReloadClips(
        const BeatClock& master, const MasterTempo& tempo, MasterTicks tick, const TrackAnalysisInfo& analysis);
    int64_t GetLength() const;
    // Clip ticks to track time and back, on the clip's beat grid.
    int64_t TicksToTime(ClipTicks ticks, size_t clip = 0) const;
    int64_t TimeToTicks(TrackTime time, size_t clip = 0) const;
    int64_t TicksToDuration(int64_t ticks, size_t clip = 0) const;
    bool GetClipSampleSlot(int32_t& out, size_t clip) const;

    // Transport.
    virtual bool IsPlaying() const;
    virtual void Play(const BeatClock& master, MasterTicks tick, bool noAlignment, bool keepShadow);
    virtual void Stop(const BeatClock& master, MasterTicks tick);
    void MarkPlaying(const BeatClock& master, MasterTicks tick, bool startDrift);
    void SetPlayFlag(bool on);
    void SetPlayPending() { m_playPending = 1; }
    void CuePlay(const BeatClock& master, MasterTicks tick, int64_t length, int64_t grid, bool drift);
    virtual void Service(const BeatClock& master, bool force, bool longHorizon);

    // Positions.
    virtual void GetPosition(const BeatClock& master, int64_t& outTime, int64_t& outTicks);
    int64_t GetPositionTime() const { return m_positionTime.value; }
    int64_t GetPositionTicks() const { return m_positionTicks.value; }
    void SetPosition(TrackTime time);
    void SetPositionSnapped(TrackTime time, int64_t grid, bool roundToNearest, int64_t& outTicks);
    void SetGridAnchor(TrackTime time) { m_gridAnchorTime = time; }
    void GetPlayPosition(const BeatClock& master, DeckPlayPosition& out);
    void Scratch(const ScratchState& state);
    void EndScratch();
    void ScratchToTime(const BeatClock& master, TrackTime time, MasterTicks tick, bool keepShadow);
    bool HasScratchVoice() const;
    void SetJogScratch(bool on);
    bool IsJogScratch() const;
    int64_t GetStartTick() const { return m_startTick.value; }
    int64_t GetStartPosition() const { return m_startPosition.value; }

    // Keylock, prefetch, play time.
    void SetKeylock(const BeatClock& master, bool on);
    void ToggleKeylock(const BeatClock& master);
    void PrefetchRange(const BeatClock& master, TrackTime from, TrackTime to, TrackTime centre);
    void InvalidateStreamReads();
    bool IsStreamBusy() const;
    float GetPlayTime() const;

    // Messages and saved state.
    void PostState();
    bool CollectUIMessages(zo::vekit::SimplePtrArray<zo::vekit::UIMessage*>& out);
    virtual void SaveState(Snapshot& snapshot) const;
    virtual void RestoreState(const Snapshot& snapshot, int deckIndex);

    // Beat sync, phase and tempo.
    void SetSyncMode(const BeatClock* master, MasterTicks tick, bool on, bool apply);
    void EnableSync(MasterTicks tick, BeatClock* master);
    void SetSyncDeferred(bool on) { m_syncDeferred = on; }
    bool IsSyncDeferred() const { return m_syncDeferred != 0; }
    bool IsSyncValid() const;
    void ResyncClip(const BeatClock& master, MasterTicks tick);
    // The position at a track time, moved onto the master's bar phase at the
    // master tick.
    void ComputeSyncStartPos(TrackTime time, MasterTicks tick);
    bool SyncBeatMapToDeck(MasterTicks tick, BeatClock& master, int64_t& outPush);
    void NudgePhase(int64_t push);
    void CheckPhase(ClipTicks position, MasterTicks startTick, bool postState);
    void SetTempo(float rate, float bpm);
    void ChangeRate(float rate, const BeatClock& master);
    bool GetTempoRate(float& out) const;
    bool GetRateForBpm(float bpm, float& outRate, size_t clip) const;
    bool GetBpmForRate(float rate, float& outBpm) const;
    bool GetTrackBpm(float& out) const;
    float GetCurrentBpm() const;
    void SetTempoFromBpm(float bpm);
    void SetBaseTempoRatio(float ratio) { m_baseTempoRatio = ratio; }
    float GetBaseTempoRatio() const { return m_baseTempoRatio; }
    void SetTempoRange(float percent) { m_tempoRange = percent; }
    float GetTempoRange() const { return m_tempoRange; }
    virtual void ApplyTempo(const BeatClock& master, const MasterTempo& tempo, MasterTicks tick);
    // Master ticks of the 12-ms look-ahead of sync restarts at the master BPM.
    static int64_t LookAheadTicks(const BeatClock& master);

    // Drift shadow clock.
    void SetDriftMode(bool on);
    bool IsDriftActive() const { return m_shadow.IsActive(); }
    void StartDrift(const BeatClock& master, MasterTicks tick, bool force);
    void EndDrift(const BeatClock& master, MasterTicks tick, bool loop);
    bool GetShadowTime(const BeatClock& master, int64_t& outTime);
    DriftShadowClock& Shadow() { return m_shadow; }

    // Loops.
    void SetLoopMode(bool on);
    void SetLoopRegion(bool on, ClipTicks loopIn, ClipTicks loopOut);
    int64_t GetLoopIn() const { return m_state.loopIn; }
    int64_t GetLoopOut() const { return m_state.loopOut; }
    int64_t GetLoopLength() const { return m_state.loopOut - m_state.loopIn; }
    void GetLoopTimes(const BeatClock& master, int64_t& outIn, int64_t& outOut) const;
    int64_t ClampToLoop(ClipTicks position) const;
    void SetNextLoopLength(int64_t length);
    void UpdateScratchLoops();
    void SetBeatLoop(const BeatClock& master, MasterTicks tick, bool forceBeat, float beats);
    void EnableLoop(const BeatClock& master, MasterTicks tick, bool on);
    void ResizeLoop(const BeatClock& master, MasterTicks tick, bool startShadow, float factor);
    void SetLoopFromTimes(const BeatClock& master, MasterTicks tick, TrackTime from, TrackTime to, bool snap);
    void SetLoopFromTimesPow2(const BeatClock& master, MasterTicks tick, TrackTime from, TrackTime to, float anchor);
    void SetLoopAnchored(const BeatClock& master, MasterTicks tick, TrackTime centre, int64_t length, float anchor);
    void PrefetchLoop(const BeatClock& master);
    int64_t GetLoopQuantum() const { return m_loopQuantum; }

    // Slicer pads.
    void PlaySlice(const BeatClock& master, MasterTicks tick, TrackTime startTime, TrackTime endTime, int64_t length,
        int32_t count, int32_t slot);
    void ReleaseSlice(const BeatClock& master, MasterTicks tick);
    bool IsSlicing() const;
    bool GetSliceRange(int64_t& outStart, int64_t& outEnd, bool& outMomentary) const;
    void SetSliceSlotMode(int32_t slot, int32_t mode);
    int32_t GetSliceSlotMode(int32_t slot) const;
    void CommitSliceSlotMode();

    // Cue points and beat jumps.
    bool FindHotCue(int32_t index, CuePoint*& out) const;
    void SetHotCue(const BeatClock& master, int32_t index, int32_t count, TrackTime time, int64_t grid, bool roundDown);
    void DeleteHotCue(int32_t index);
    void CopyHotCues(zo::vekit::SimplePtrArray<CuePoint*>& out) const;
    void SetHotCues(const zo::vekit::SimplePtrArray<CuePoint*>& cues);
    void GetHotCueTypes(std::vector<int>& types) const;
    void JumpToHotCue(const BeatClock& master, int32_t index);
    void SetFloatingCue(const BeatClock& master, int64_t grid);
    const CuePoint& GetFloatingCue() const { return m_floatingCue; }
    bool IsFloatingCueSet() const { return m_floatingCueSet != 0; }
    void PrefetchCuePoints();
    // Whether the stream holds where Play(master, tick, noAlignment) would
    // start the deck, so that its first voice need not wait for it; asks for
    // it when not.
    bool StreamHoldsStart(MasterTicks tick, bool noAlignment);
    // Whether the deck's track is still being decoded into its stream.
    bool IsStreamImporting();
    void Jump(const BeatClock& master, int32_t count, int64_t length, int64_t duration);
    void PrepareJump(const BeatClock& master, MasterTicks tick, int32_t count, int64_t length);
    void ExecuteJump(const BeatClock& master, MasterTicks tick, int64_t& outTime);
    int64_t GetJumpDistance() const { return m_jumpDistance; }
    int64_t GetJumpTarget() const { return m_jumpTarget.value; }

private:
    struct JumpPlan {
        ClipTicks target = 0;
        int64_t distance = 0; // ticks
        MasterTicks moment = 0;
    };

    ClipPlayer* FirstClip() const { return m_clips.first(); }
    EngineSamples EngineNow() const;
    void QueueDeckMessage(uint32_t type);
    void QueueSyncState();
    bool FirstClipAnalysed() const;
    void ResetShadow() { m_shadow.Reset(); }
    TrackTime LoopTimeAtMaster(const BeatClock& master, ClipTicks position) const;
    void StoreLoopTimes(const BeatClock& master);
    void StartClipsAt(const BeatClock& master, MasterTicks tick, ClipTicks position);
    JumpPlan ComputeJump(const BeatClock& master, MasterTicks tick, int32_t count, int64_t length);
    void RefreshAssets(const TrackAnalysisInfo& analysis, const BeatClock& master, MasterTicks tick, bool restart,
        bool phaseSnap, bool reload, bool hold);

    AudioEngine& m_engine;
    uint32_t m_deckId;
    SnapshotDeckState m_state; // the effect-snapshot byte is the saved set's, never ours
    zo::vekit::SimplePtrArray<ClipPlayer*> m_clips;
    ClipTicks m_positionTicks = 0;
    TrackTime m_positionTime = 0;
    int32_t m_outputIndex = -1;
    zo::vekit::SimplePtrArray<CuePoint*> m_hotCues;
    CuePoint m_floatingCue;
    uint8_t m_floatingCueSet = 0;
    TrackTime m_loopInTime = 0; // at the master tempo
    TrackTime m_loopOutTime = 0;
    uint8_t m_held = 0;
    uint8_t m_cuesChanged = 0;
    uint8_t m_playing = 0;
    uint8_t m_momentary = 0;
    uint8_t m_playPending = 0;
    uint8_t m_syncDeferred = 0;
    MasterTicks m_loopExitTick = 0;
    uint8_t m_reportedPlaying = 0;
    uint8_t m_reportedLoopMode = 1;
    uint8_t m_reportedKeylock = 1;
    TrackTime m_gridAnchorTime = 0;
    MasterTicks m_startTick = 0;
    ClipTicks m_startPosition = 0;
    float m_clipGain = 1.0f;
    DriftShadowClock m_shadow;
    int64_t m_loopQuantum = 4096;
    uint8_t m_positionPending = 1;
    int32_t m_jumpCount = 0;
    uint64_t m_jumpLength = 0;
    int64_t m_jumpDistance = 0;
    ClipTicks m_jumpTarget = 0;
    uint8_t m_cleanStop = 1;
    int32_t m_sliceSlotModes[3] = { 1, 1, 1 };
    int32_t m_playingSlot = -1;
    int32_t m_pendingSlotMode = 0;
    double m_playStartWallTime = 0.0;
    float m_playedSeconds = 0.0f;
    float m_tempoRange = 8.0f;
    float m_baseTempoRatio = 1.0f;
    zo::vekit::SimplePtrArray<zo::vekit::UIMessage*> m_outbox;
    uint8_t m_inPhase = 1;
    EngineSamples m_loopOnSample = -1;
    EngineSamples m_driftOnSample = -1;
    EngineSamples m_lastSliceTrigger = 0;
};

} // namespace zo::kesk
