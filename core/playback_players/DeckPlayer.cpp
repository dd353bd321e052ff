/*
 * Runs one deck as a list of clips that share a position, a loop region and the sync and keylock
 * state. The stored position is kept both as time and as ticks, converted through the first clip;
 * while the deck plays, is held or cue-plays, the live position comes from that clip instead. Play
 * takes the stored position, aligns it to the master when sync is on, clamps it to the loop and
 * starts the clips, and Stop writes the live position back. Scratching moves the clips' scratch
 * voices while a shadow position can run on, so that a release can return to it. Messages for the
 * UI gather in m_outbox until CollectUIMessages hands them over, so that call and Service have to
 * be made regularly.
 */
#include "core/playback_players/DeckPlayer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/sampler/SynthEngine.h"
#include "core/audio/stream/StreamReadRequest.h"
#include "core/library/records/PlayableRange.h"
#include "core/library/sets/Snapshot.h"
#include "core/playback_players/TickMath.h"
#include "vekit/base/AddOwned.h"
#include "vekit/base/CurrentTime.h"
#include "vekit/base/DeviceClass.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using namespace tick_math;

namespace {

// Starts at 1, and fetch_add gives decks distinct ids even when they are built on different
// threads.
std::atomic<uint32_t> g_nextDeckId { 1 };

constexpr uint32_t kFloatingCueType = 6;
// Decks count as near their end with less than 30 s left, for tracks longer than a minute.
constexpr double kNearEndSeconds = 30.0;
constexpr int64_t kNearEndMinimumLength = 600000000; // 60 s in 100-ns units

} // namespace

DeckPlayer::DeckPlayer(AudioEngine& engine)
    : m_engine(engine)
    , m_deckId(g_nextDeckId.fetch_add(1))
{
    m_state.sync = 1;
    m_state.keyLock = isFastDevice() ? 1 : 0;
    m_state.loopIn = 0;
    m_state.loopOut = kTicksPerBar;
    m_floatingCue.m_name = zo::vekit::String("Floating Cue Point");
    m_floatingCue.m_type = kFloatingCueType;
    PostState();
}

// The copy is a deck of its own with a new id and its own ClipPlayer objects. The reported keylock
// is set to 255, which matches neither on nor off, so the next CollectUIMessages sends the keylock
// state.
DeckPlayer::DeckPlayer(const DeckPlayer& other)
    : m_engine(other.m_engine)
    , m_deckId(g_nextDeckId.fetch_add(1))
    , m_state(other.m_state)
    , m_floatingCueSet(other.m_floatingCueSet)
    , m_held(other.m_held)
    , m_cuesChanged(other.m_cuesChanged)
    , m_playing(other.m_playing)
    , m_momentary(other.m_momentary)
    , m_playPending(other.m_playPending)
    , m_syncDeferred(other.m_syncDeferred)
    , m_reportedKeylock(255)
    , m_clipGain(other.m_clipGain)
    , m_positionPending(other.m_positionPending)
    , m_cleanStop(other.m_cleanStop)
    , m_playingSlot(other.m_playingSlot)
    , m_pendingSlotMode(other.m_pendingSlotMode)
    , m_playStartWallTime(other.m_playStartWallTime)
    , m_playedSeconds(other.m_playedSeconds)
    , m_tempoRange(other.m_tempoRange)
    , m_baseTempoRatio(other.m_baseTempoRatio)
    , m_inPhase(other.m_inPhase)
{
    m_floatingCue.m_name = other.m_floatingCue.m_name;
    m_floatingCue.m_type = other.m_floatingCue.m_type;
    // The copied clips load for the opposite side: index 0 gives 1, and any other index gives 0.
    const int deckIndex = other.m_state.deckPosition == 0 ? 1 : 0;
    for (size_t i = 0; i < other.m_clips.count(); ++i) {
        const ClipPlayer& source = *other.m_clips[i];
        auto clip = std::make_unique<ClipPlayer>(source);
        TrackAnalysisInfo analysis;
        source.GetAnalysis(analysis);
        clip->Load(false, analysis, nullptr, deckIndex);
        // release() hands the clip to m_clips; until then the unique_ptr frees it if something
        // throws.
        m_clips.add(clip.release());
    }
}

DeckPlayer::~DeckPlayer() = default;

EngineSamples DeckPlayer::EngineNow() const
{
    // The acquire load pairs with a release store by the writer, so what was published before the
    // position is visible after this read.
    return m_engine.samplePosition.load(std::memory_order_acquire);
}

void DeckPlayer::SetDeckIndex(int index)
{
    m_state.deckPosition = index;
    m_outputIndex = index;
    for (ClipPlayer* clip : m_clips)
        clip->SetOutput(index);
}

bool DeckPlayer::FirstClipAnalysed() const
{
    return FirstClip() && FirstClip()->IsAnalysed();
}

// Clips and assets.

uint32_t DeckPlayer::AddClip(const AssetResID& asset, const zo::vekit::String& title, int requestedBeats, uint64_t uid,
    const TrackAnalysisInfo& analysis, const SampleInfo* info, const BeatClock& master, unsigned seconds)
{
    auto owned = std::make_unique<ClipPlayer>(m_engine, m_engine.Sampler());
    ClipPlayer* clip = owned.get();
    clip->SetOutput(m_outputIndex);
    clip->SetNoteGain(m_clipGain);
    clip->SetDurationSeconds(seconds);
    clip->SetAsset(asset, title, requestedBeats, uid);
    // A new clip plays with the deck's keylock (nothing sounds yet).
    clip->SetKeylock(master, IsKeylockOn());
    // The clip joins the deck only after a successful load. On failure the unique_ptr destroys it,
    // the deck stays as it was, and 0 tells the caller that there is no clip id.
    if (!clip->Load(m_state.uiType == 1, analysis, info, m_state.deckPosition)) {
        return 0;
    }
    // A clip joining a looping deck must take the same region, or it would run on past the loop
    // while the others repeat.
    if (IsLoopActive()) {
        clip->SetLoopRegion(m_state.loopIn, m_state.loopOut);
        clip->SetLooping(true);
        clip->SetLoopArmTick(0);
    } else {
        clip->SetLooping(false);
    }
    m_clips.add(owned.release());
    UpdateScratchLoops();
    clip->SetSyncMode(IsSyncOn(), master, 0, true);
    PostState();
    m_playedSeconds = 0.0f;
    m_playStartWallTime = 0.0;
    // While this flag is set only the time is valid. Ticks depend on a clip's beat grid, so they
    // can be worked out only now that a clip is present.
    if (m_positionPending) {
        m_positionTicks = FirstClip()->TimeToTicks(m_positionTime);
        m_positionPending = 0;
    }
    return clip->GetClipId();
}

void DeckPlayer::ClearClips()
{
    while (!m_clips.empty()) {
        // Each clip is stopped before it is removed. Working from the end keeps the remaining
        // indices unchanged.
        m_clips.last()->StopNow();
        m_clips.removeAt(m_clips.count() - 1);
    }
}

uint64_t DeckPlayer::GetAssetResID() const
{
    return FirstClip() ? FirstClip()->GetAsset().toUInt64() : 0;
}

bool DeckPlayer::HasAsset(const AssetResID& asset) const
{
    return std::any_of(m_clips.begin(), m_clips.end(), [&](const ClipPlayer* c) { return c->GetAsset() == asset; });
}

void DeckPlayer::ClearClipAssets()
{
    for (ClipPlayer* clip : m_clips)
        clip->ClearAsset();
}

bool DeckPlayer::FlagAssetModified(const AssetResID& asset)
{
    bool any = false;
    for (ClipPlayer* clip : m_clips) {
        if (clip->GetAsset() == asset) {
            clip->SetAssetModified(true);
            any = true;
        }
    }
    return any;
}

bool DeckPlayer::IsAssetModified() const
{
    return FirstClip() && FirstClip()->IsAssetModified();
}

bool DeckPlayer::GetClipData(std::vector<ClipData>& out) const
{
    // Appends to out without clearing it, so entries the caller already has there stay.
    for (const ClipPlayer* clip : m_clips) {
        ClipData data;
        clip->GetClipData(data);
        out.push_back(data);
    }
    return !m_clips.empty();
}

void DeckPlayer::SetClipData(uint32_t clipId, const ClipData* data)
{
    for (ClipPlayer* clip : m_clips) {
        if (clip->GetClipId() == clipId)
            clip->SetClipData(data);
    }
}

bool DeckPlayer::HaveAssetPropertiesChanged(const TrackAnalysisInfo& analysis) const
{
    for (const ClipPlayer* clip : m_clips) {
        if (clip->GetAsset() != analysis.getResID())
            continue;
        TrackAnalysisInfo held;
        clip->GetAnalysis(held);
        // The clip holds its analysis with out-of-range values dropped. Comparing against the
        // unfiltered one would report a change each time such a value is present.
        TrackAnalysisInfo playable = analysis; // as the clip keeps it
        playable_range::dropOutOfRange(playable);
        if (!(held == playable))
            return true;
    }
    return false;
}

bool DeckPlayer::SetAssetProperties(const TrackAnalysisInfo& analysis)
{
    bool any = false;
    for (ClipPlayer* clip : m_clips) {
        if (clip->GetAsset() == analysis.getResID()) {
            clip->SetAnalysis(analysis);
            any = true;
        }
    }
    if (any)
        PostState();
    return any;
}

// Restarts a playing clip with its phase kept and without reloading it. Unlike
// UpdateAssetProperties it queues no state message itself and does not say whether a clip matched.
void DeckPlayer::RefreshAssetProperties(
    const TrackAnalysisInfo& analysis, const BeatClock& master, MasterTicks tick, bool hold)
{
    RefreshAssets(analysis, master, tick, true, true, false, hold);
}

bool DeckPlayer::UpdateAssetProperties(const TrackAnalysisInfo& analysis, const BeatClock& master, MasterTicks tick,
    bool restart, bool noPhaseSnap, bool reload)
{
    if (!HasAsset(analysis.getResID()))
        return false;
    RefreshAssets(analysis, master, tick, restart, !noPhaseSnap, reload, false);
    PostState();
    return true;
}

// Swaps the analysis under clips that may be playing. Ticks change meaning with the beat grid, so
// positions are carried across as time: tick 8192 at 120 BPM is 1 second, which on a 60 BPM grid
// starting at the same point is tick 4096.
void DeckPlayer::RefreshAssets(const TrackAnalysisInfo& analysis, const BeatClock& master, MasterTicks tick,
    bool restart, bool phaseSnap, bool reload, bool hold)
{
    // The restart lies a little ahead of the given tick, and the position is read for that same
    // moment, so playback continues where it would have been.
    const MasterTicks restartTick = tick + LookAheadTicks(master);
    const MasterTempo tempo { master.GetBpm(), 0, 0 };
    for (ClipPlayer* clip : m_clips) {
        if (clip->GetAsset() != analysis.getResID())
            continue;
        const bool remember = IsPlaying() && restart;
        TrackTime positionTime = 0;
        if (remember) {
            int64_t ticks = 0;
            clip->GetPosition(master, restartTick, ticks);
            positionTime = clip->TicksToTime(ticks);
        }
        // These times have to be taken before Load or SetAnalysis, while the clip still converts
        // with the old grid.
        const TrackTime loopInTime = clip->TicksToTime(m_state.loopIn);
        const TrackTime loopOutTime = clip->TicksToTime(m_state.loopOut);
        const TrackTime pendingTime = m_positionTime;
        if (reload)
            clip->Load(m_state.uiType == 1, analysis, nullptr, m_state.deckPosition);
        else
            clip->SetAnalysis(analysis);
        // Comes after the new analysis is in place, since the clip's playing rate depends on the
        // track tempo found there.
        clip->Retime(master, tempo, restartTick, false);
        if (hold)
            clip->Hold();
        if (IsLoopActive()) {
            m_state.loopIn = clip->TimeToTicks(loopInTime);
            m_state.loopOut = clip->TimeToTicks(loopOutTime);
        }
        if (m_positionPending)
            m_positionTicks = clip->TimeToTicks(pendingTime);
        if (remember) {
            ClipTicks position = clip->TimeToTicks(positionTime);
            // Converting through time can leave the position off the master's beat, so a synced
            // deck adjusts it before the restart.
            if (IsSyncOn() && phaseSnap)
                position = phaseKeepingPlacement(position, restartTick);
            if (IsLoopActive())
                clip->StartLooping(master, restartTick, m_state.loopIn, m_state.loopOut, position);
            else
                clip->Start(master, restartTick, position, false);
        }
    }
}

void DeckPlayer::ReloadClips(
    const BeatClock& master, const MasterTempo& tempo, MasterTicks tick, const TrackAnalysisInfo& analysis)
{
    for (ClipPlayer* clip : m_clips) {
        // As in RefreshAssets, the loop is carried through the reload as time, because its ticks
        // belong to the old grid.
        const TrackTime loopInTime = clip->TicksToTime(m_state.loopIn);
        const TrackTime loopOutTime = clip->TicksToTime(m_state.loopOut);
        clip->Reload(master, tempo, tick, analysis, true);
        if (IsLoopActive()) {
            m_state.loopIn = clip->TimeToTicks(loopInTime);
            m_state.loopOut = clip->TimeToTicks(loopOutTime);
        }
        // A stopped deck asks for the audio at its stored position so that a later start finds it
        // ready.
        if (!IsPlaying())
            clip->PrefetchRange(master, m_positionTime, 0, 0);
    }
}

int64_t DeckPlayer::GetLength() const
{
    int64_t longest = 0;
    for (const ClipPlayer* clip : m_clips)
        longest = std::max(longest, clip->GetClipLength());
    return longest;
}

// Yields 0 when the index has no clip, which a caller cannot tell from a real time of 0.
// TimeToTicks and TicksToDuration do the same.
int64_t DeckPlayer::TicksToTime(ClipTicks ticks, size_t clip) const
{
    const ClipPlayer* c = m_clips.get(clip);
    return c ? c->TicksToTime(ticks) : 0;
}

int64_t DeckPlayer::TimeToTicks(TrackTime time, size_t clip) const
{
    const ClipPlayer* c = m_clips.get(clip);
    return c ? c->TimeToTicks(time) : 0;
}

int64_t DeckPlayer::TicksToDuration(int64_t ticks, size_t clip) const
{
    const ClipPlayer* c = m_clips.get(clip);
    return c ? c->TicksToDuration(ticks) : 0;
}

bool DeckPlayer::GetClipSampleSlot(int32_t& out, size_t clip) const
{
    const ClipPlayer* c = m_clips.get(clip);
    if (!c)
        return false;
    out = c->GetInstrumentSlot();
    return true;
}

// Transport.

bool DeckPlayer::IsPlaying() const
{
    // A pending start counts as playing although no clip runs yet. Otherwise both the flag and a
    // running clip are needed, so the result turns false when the last clip ends while m_playing
    // is still set; Service relies on that gap.
    if (m_playPending)
        return true;
    return m_playing && std::any_of(m_clips.begin(), m_clips.end(), [](const ClipPlayer* c) { return c->IsPlaying(); });
}

void DeckPlayer::StartClipsAt(const BeatClock& master, MasterTicks tick, ClipTicks position)
{
    for (ClipPlayer* clip : m_clips) {
        if (IsLoopActive())
            clip->StartLooping(master, tick, m_state.loopIn, m_state.loopOut, position);
        else
            clip->Start(master, tick, position, false);
    }
}

// Clears the pending and held states, settles the start tick and position, and then starts the
// clips. The order matters: alignment can move the position out of the loop, so the clamp follows
// it.
void DeckPlayer::Play(const BeatClock& master, MasterTicks tick, bool noAlignment, bool keepShadow)
{
    m_playing = 1;
    m_playPending = 0;
    m_held = 0;
    m_positionPending = 0;
    MasterTicks startTick = tick;
    ClipTicks position = m_positionTicks;
    if (IsSyncOn() && !noAlignment && FirstClipAnalysed()) {
        const SyncStart start = alignSyncStart(startTick, position);
        startTick = start.tick;
        position = start.position;
    }
    position = ClampToLoop(position);
    StartClipsAt(master, startTick, position);
    if (!keepShadow)
        ResetShadow();
    CheckPhase(position, startTick, true);
    if (IsSyncOn()) {
        float bpm = 0.0f;
        // The master tempo relative to the track's: 126 over 120 gives 1.05. Without a track BPM
        // it is 1.0.
        m_baseTempoRatio = (FirstClip() && FirstClip()->GetTrackBpm(bpm)) ? master.GetBpm() / bpm : 1.0f;
    }
    // Kept so that GetPlayPosition can show the start position until the start tick is reached.
    m_startTick = startTick;
    m_startPosition = position;
}

// Works out the position as Play would, without changing the deck, and asks the first clip about
// the stream there. The steps have to stay in line with Play, or the wrong place is checked. With
// no clip the answer is true.
bool DeckPlayer::StreamHoldsStart(MasterTicks tick, bool noAlignment)
{
    ClipPlayer* clip = FirstClip();
    if (!clip)
        return true;
    ClipTicks position = m_positionTicks;
    if (IsSyncOn() && !noAlignment && FirstClipAnalysed())
        position = alignSyncStart(tick, position).position;
    position = ClampToLoop(position);
    return clip->StreamHoldsStart(clip->TicksToTime(position));
}

bool DeckPlayer::IsStreamImporting()
{
    ClipPlayer* clip = FirstClip();
    return clip && clip->IsStreamImporting();
}

void DeckPlayer::Stop(const BeatClock& master, MasterTicks tick)
{
    // The live position is saved before the clips stop, so the next Play continues from here. If
    // the first clip is not running, the stored position stands.
    if (FirstClip() && FirstClip()->IsPlaying())
        FirstClip()->GetPlayPosition(master, m_positionTime.value, m_positionTicks.value, nullptr);
    for (ClipPlayer* clip : m_clips)
        clip->Stop(master, tick);
    m_held = m_playing = m_playPending = m_momentary = 0;
    m_cleanStop = 1;
    ResetShadow();
    UpdateScratchLoops();
    PostState();
}

// Changes the flags only and starts no clip; the caller sees to that.
void DeckPlayer::MarkPlaying(const BeatClock& master, MasterTicks tick, bool startDrift)
{
    m_playing = 1;
    m_momentary = 0;
    m_playPending = 0;
    if (startDrift)
        StartDrift(master, tick, false);
}

void DeckPlayer::SetPlayFlag(bool on)
{
    m_playing = on;
    m_playPending = 0;
}

void DeckPlayer::CuePlay(const BeatClock& master, MasterTicks tick, int64_t length, int64_t grid, bool drift)
{
    m_positionPending = 0;
    // Rounds up, so the start is never before tick: tick 5000 with a grid of 4096 starts at 8192.
    const MasterTicks startTick = grid != 0 ? multipleAtOrAbove(tick, grid) : tick;
    bool shadowStarted = false;
    // The shadow has to be started before the clips jump, because it continues from where the deck
    // was playing until now.
    if (IsPlaying() && drift && IsDriftModeOn()) {
        StartDrift(master, tick, false);
        shadowStarted = true;
    }
    for (ClipPlayer* clip : m_clips) {
        if (clip->IsLooping())
            clip->StartLooping(master, startTick, m_state.loopIn, m_state.loopOut, ClipPlayer::kNoPosition);
        else
            clip->Start(master, startTick, m_positionTicks, false);
    }
    m_startTick = startTick;
    m_startPosition = m_positionTicks;
    // Cue play is marked by m_momentary and leaves m_playing alone, so position queries and
    // scratch releases test both flags.
    m_momentary = 1;
    m_held = 0;
    auto* message = zo::vekit::addOwned(m_outbox, std::make_unique<zo::vekit::UIMessage>(kUIMsgDeckCuePlay));
    message->set(UIKey::kDeckId, static_cast<int>(m_deckId));
    message->set(UIKey::kStart, m_positionTime.value);
    // The length is in ticks, so the end goes from time to ticks, has the length added, and is
    // converted back.
    message->set(UIKey::kEnd, TicksToTime(ClipTicks(TimeToTicks(m_positionTime)) + length));
    if (!shadowStarted)
        CheckPhase(m_positionTicks, startTick, true);
}

void DeckPlayer::Service(const BeatClock& master, bool force, bool longHorizon)
{
    for (ClipPlayer* clip : m_clips) {
        clip->Service(master, force, longHorizon);
        clip->CheckEnded();
    }
    // Reached when m_playing is still set but no clip runs any more. A pending start makes
    // IsPlaying true and so is not cancelled here.
    if (m_state.uiType != 1 || !m_playing || IsPlaying())
        return;
    // Every clip has ended: the deck stops by itself at the end.
    m_playing = m_momentary = m_playPending = 0;
    int64_t latestTime = 0, latestTicks = 0;
    for (ClipPlayer* clip : m_clips) {
        int64_t time = 0, ticks = 0;
        clip->GetPlayPosition(master, time, ticks, nullptr);
        // The deck rests at the furthest clip's position. Both maxima start at 0, so a negative
        // position is stored as 0.
        latestTime = std::max(latestTime, time);
        latestTicks = std::max(latestTicks, ticks);
    }
    m_positionTime = latestTime;
    m_positionTicks = latestTicks;
}

// Positions.

void DeckPlayer::GetPosition(const BeatClock& master, int64_t& outTime, int64_t& outTicks)
{
    if (FirstClip() && (m_held || m_playing || m_momentary)) {
        FirstClip()->GetPlayPosition(master, outTime, outTicks, nullptr);
        return;
    }
    outTime = m_positionTime.value;
    outTicks = m_positionTicks.value;
}

void DeckPlayer::SetPosition(TrackTime time)
{
    // Negative times are allowed, down to the same distance as the upper limit.
    time = std::clamp(time, TrackTime(-playable_range::kMaxTime), TrackTime(playable_range::kMaxTime));
    m_positionTime = time;
    // Without a clip there is no grid to convert with, so the ticks and the pending flag are left
    // alone.
    if (FirstClip()) {
        m_positionPending = 0;
        m_positionTicks = FirstClip()->TimeToTicks(time);
    }
    m_held = 0;
    for (ClipPlayer* clip : m_clips)
        clip->EndScratch(0);
}

void DeckPlayer::SetPositionSnapped(TrackTime time, int64_t grid, bool roundToNearest, int64_t& outTicks)
{
    ClipTicks ticks = TimeToTicks(time);
    // With a grid of 4096, tick 7000 becomes 8192 when rounding to the nearest and 4096 otherwise.
    // The time is then taken from the snapped ticks so that the two agree.
    if (grid != 0)
        ticks = roundToNearest ? nearestMultiple(ticks, grid) : multipleAtOrBelow(ticks, grid);
    m_positionTicks = ticks;
    m_positionTime = TicksToTime(ticks);
    outTicks = ticks.value;
}

// More than a query: it polls the scratch voice, clears a stale hold and, during a scratch, writes
// the position back to the deck.
void DeckPlayer::GetPlayPosition(const BeatClock& master, DeckPlayPosition& out)
{
    ClipPlayer* clip = FirstClip();
    if (!clip)
        return;
    const bool scratchVoice = clip->HasScratchVoice() || clip->IsScratchReleasePending();
    // The hold ends once no scratch voice is left and no release is pending, even if no release
    // message ever came.
    if (m_held && !scratchVoice)
        m_held = 0;
    clip->PollScratchVoice(master);
    // The voice state is asked again here because the poll just above can clear it.
    if (m_held || m_playing || m_momentary || clip->HasScratchVoice() || clip->IsScratchReleasePending()) {
        int64_t time = 0, ticks = 0;
        clip->GetPlayPosition(master, time, ticks, nullptr);
        out.m_playTime = time;
        int64_t shadowTime = 0;
        if (GetShadowTime(master, shadowTime) && shadowTime != 0) {
            out.m_shadowTime = shadowTime;
            if (IsLoopActive()) {
                int64_t shadowTicks = clip->TimeToTicks(shadowTime);
                // The wrapped time is filled in only when the shadow really lay outside the loop.
                if (wrapIntoLoopChanged(shadowTicks, m_state.loopIn, m_state.loopOut))
                    out.m_shadowTimeInLoop = clip->TicksToTime(shadowTicks);
            }
        }
        out.m_barPhase = ticks % kTicksPerBar;
        // Finds the bar line nearest the grid anchor and adds the deck's phase within its bar,
        // giving the matching point in the anchor's bar.
        const ClipTicks gridBar = nearestMultiple(ClipTicks(clip->TimeToTicks(m_gridAnchorTime)), kTicksPerBar);
        out.m_gridPhaseTime = clip->TicksToTime(gridBar + out.m_barPhase);
        // Before a scheduled start the display shows the start position, and the clip's current
        // time moves to m_pendingPosition.
        if (m_startTick != 0 && MasterTicks(master.SampleToTick(EngineNow().value)) < m_startTick
            && m_startPosition != 0 && !clip->IsScratchReleasePending()) {
            out.m_pendingPosition = out.m_playTime;
            out.m_playTime = clip->TicksToTime(m_startPosition);
        }
        // The dragged position becomes the stored one, so that playback after the release can
        // start from it.
        if (m_held || clip->HasScratchVoice()) {
            out.m_pendingPosition = 0;
            out.m_gridPhaseTime = 0;
            m_positionTime = time;
            m_positionTicks = ticks;
        }
    } else {
        out.m_playTime = m_positionTime.value;
        out.m_barPhase = (m_positionTicks % kTicksPerBar).value;
    }
    ClipData data;
    clip->GetClipData(data);
    if (data.length > kNearEndMinimumLength) {
        float trackBpm = 0.0f;
        const double masterBpm = master.GetBpm();
        // Scales track time to real time: a 120 BPM track on a 150 BPM master gives 0.8, so 35
        // seconds of track last 28 and already count as near the end.
        const double f
            = (clip->GetTrackBpm(trackBpm) && trackBpm > 0.0f && masterBpm > 0.0) ? trackBpm / masterBpm : 1.0;
        const double remaining = f * static_cast<double>(data.length - out.m_playTime) / kTimeUnitsPerSecond;
        out.m_nearEnd = remaining < kNearEndSeconds;
        out.m_ended = remaining <= 0.0;
    }
}

// Called for each movement and once more for the release. Movements return early with m_held set;
// only a release reaches the last line and clears it.
void DeckPlayer::Scratch(const ScratchState& s)
{
    if (!s.master)
        return;
    const BeatClock& master = *s.master;
    m_positionPending = 0;
    m_positionTime = s.targetTime;
    m_positionTicks = TimeToTicks(s.targetTime);
    if (!m_held) {
        m_held = 1;
        // Drops any scheduled start, or GetPlayPosition would show the start position instead of
        // the scratched one.
        m_startTick = 0;
        m_startPosition = 0;
    }
    if (!s.release) {
        if (s.startDrift || IsDriftModeOn())
            StartDrift(master, s.tick, false);
        for (ClipPlayer* clip : m_clips)
            clip->ScratchTo(s.targetTime, false, 0, 0, s.voiceFlag);
        return;
    }
    if (s.jump != 0 && IsPlaying()) {
        float speed = 0.0f;
        if (FirstClip())
            FirstClip()->GetScratchSpeed(speed);
        // A jump of 1 or -1 lasts two beats and any other non-zero value four. At 120 BPM, two
        // beats give a brake time of 1 second.
        const int64_t jumpTicks = (s.jump == 1 || s.jump == -1) ? 2 * kTicksPerBeat : 4 * kTicksPerBeat;
        const double bpm = master.GetBpm();
        const int64_t brake = bpm > 0.0 ? truncate(jumpTicks / 4096.0 * 60.0 / bpm * kTimeUnitsPerSecond) : 0;
        for (ClipPlayer* clip : m_clips)
            clip->ScratchTo(s.targetTime, true, 0, brake, s.voiceFlag);
        MasterTicks back = s.tick + jumpTicks;
        // Rounds the return up to a half beat so that a synced deck comes back on the grid: 5000 +
        // 8192 = 13192 becomes 14336.
        if (IsSyncOn())
            back = multipleAtOrAbove(back, kTicksPerBeat / 2);
        EndDrift(master, back, false);
        if (!IsDriftModeOn())
            ResetShadow();
    } else {
        for (ClipPlayer* clip : m_clips)
            clip->ScratchTo(s.targetTime, true, 0, 0, s.voiceFlag);
        if (IsPlaying() || m_momentary) {
            // Without a shadow, or in cue play, playback goes on from the scratched position;
            // otherwise EndDrift brings the deck back to the shadow. The default delay at 120 BPM
            // is truncate(95.1) = 95 ticks.
            if (!m_shadow.IsActive() || m_momentary) {
                // Playback resumes 512 samples after the release.
                MasterTicks resumeTick = s.tick + truncate(master.GetBpm() * 47.554466 / 60.0);
                // Position and tick are both rounded to half beats so that they stay in step.
                // Rounding to the nearest can put the resume tick before s.tick: 4500 becomes
                // 4096.
                if (s.snapToHalfBeats) {
                    m_positionTicks = nearestMultiple(m_positionTicks, kTicksPerBeat / 2);
                    resumeTick = nearestMultiple(s.tick, kTicksPerBeat / 2);
                }
                m_positionTime = TicksToTime(m_positionTicks);
                if (m_momentary) {
                    for (ClipPlayer* clip : m_clips) {
                        int64_t position = 0;
                        // A slicing clip restarts at 0, since its position is not read here.
                        if (!clip->IsSlicing())
                            clip->GetPosition(master, resumeTick, position);
                        clip->Start(master, resumeTick, position, false);
                    }
                } else {
                    // Alignment is switched off because the position was just chosen by hand and
                    // must not be moved again.
                    Play(master, resumeTick, true, false);
                }
            } else {
                EndDrift(master, s.tick, IsLoopActive() && IsDriftModeOn());
            }
        }
    }
    m_held = 0;
}

void DeckPlayer::EndScratch()
{
    m_held = 0;
    for (ClipPlayer* clip : m_clips)
        clip->EndScratch(0);
}

void DeckPlayer::ScratchToTime(const BeatClock& master, TrackTime time, MasterTicks tick, bool keepShadow)
{
    int64_t oldShadow = 0;
    // The shadow is read before anything moves, because its fraction of a beat is reused below.
    if (!m_shadow.GetPosition(master, tick, oldShadow, false) && !m_shadow.IsActive())
        oldShadow = 0;
    m_positionTime = time;
    m_positionTicks = TimeToTicks(time);
    for (ClipPlayer* clip : m_clips) {
        // ScratchTo starts a voice only when none is active, so ending the old one first gives a
        // fresh voice at the new time.
        clip->EndScratch(0);
        clip->ScratchTo(time, false, 0, 0, false);
    }
    if (IsDriftModeOn() || keepShadow)
        return;
    // The beat at or below the new position plus the old shadow's fraction of a beat.
    const ClipTicks position = m_positionTicks;
    // Nearest beat, less one beat if that lies above the position. Position 7000 and an old shadow
    // of 5000 give 8192 + 904 - 4096 = 5000.
    const ClipTicks beat = nearestMultiple(position, kTicksPerBeat);
    m_shadow.Start(
        master, tick, beat + oldShadow % kTicksPerBeat - (position < beat ? kTicksPerBeat : 0), master.GetBpm());
}

bool DeckPlayer::HasScratchVoice() const
{
    return std::any_of(m_clips.begin(), m_clips.end(),
        [](const ClipPlayer* c) { return c->HasScratchVoice() || c->IsScratchReleasePending(); });
}

void DeckPlayer::SetJogScratch(bool on)
{
    if (FirstClip())
        FirstClip()->SetJogScratch(on);
}

bool DeckPlayer::IsJogScratch() const
{
    return FirstClip() && FirstClip()->IsJogScratch();
}

// Keylock, prefetch, play time.

void DeckPlayer::SetKeylock(const BeatClock& master, bool on)
{
    // On slower devices the call does nothing, so keylock keeps the off state the constructor gave
    // it.
    if (!isFastDevice())
        return;
    m_state.keyLock = on;
    for (ClipPlayer* clip : m_clips)
        clip->SetKeylock(master, on);
}

void DeckPlayer::ToggleKeylock(const BeatClock& master)
{
    SetKeylock(master, !IsKeylockOn());
}

void DeckPlayer::PrefetchRange(const BeatClock& master, TrackTime from, TrackTime to, TrackTime centre)
{
    if (FirstClip())
        FirstClip()->PrefetchRange(master, from, to, centre);
}

void DeckPlayer::InvalidateStreamReads()
{
    if (FirstClip())
        FirstClip()->InvalidateStreamReads();
}

bool DeckPlayer::IsStreamBusy() const
{
    StreamStatus status;
    m_engine.Sampler().GetStreamStatus(m_state.deckPosition == 1 ? 1 : 0, &status);
    return status.readsOutstanding;
}

float DeckPlayer::GetPlayTime() const
{
    float seconds = m_playedSeconds;
    // The wall time is set in CollectUIMessages, so a run is counted from the first collection
    // that saw the deck playing.
    if (m_playStartWallTime > 0.0 && IsPlaying())
        seconds += static_cast<float>(zo::vekit::currentTime() - m_playStartWallTime);
    return seconds;
}

// Messages and saved state.

void DeckPlayer::QueueDeckMessage(uint32_t type)
{
    auto* message = zo::vekit::addOwned(m_outbox, std::make_unique<zo::vekit::UIMessage>(type));
    message->set(UIKey::kDeckId, static_cast<int>(m_deckId));
}

void DeckPlayer::PostState()
{
    auto* message = zo::vekit::addOwned(m_outbox, std::make_unique<zo::vekit::UIMessage>(kUIMsgDeckSyncState));
    message->set(UIKey::kDeckId, static_cast<int>(m_deckId));
    message->set(UIKey::kSyncMode, m_state.sync);
    // While a shadow is active, the phase saved with it is reported in place of the deck's own. A
    // stopped deck counts as in phase.
    const bool inPhase = m_shadow.IsActive() ? m_shadow.SavedInPhase() : m_inPhase != 0;
    message->set(UIKey::kPhase, inPhase || (!IsPlaying() && !m_momentary));
    if (FirstClipAnalysed())
        message->set(UIKey::kSyncModeValid, true);
}

// Compares the current state with what was last reported and sends a message only on a change,
// then appends the queued ones in order. The result tells whether anything was added.
bool DeckPlayer::CollectUIMessages(zo::vekit::SimplePtrArray<zo::vekit::UIMessage*>& out)
{
    const size_t before = out.count();
    for (ClipPlayer* clip : m_clips)
        clip->CollectUIMessages(out);
    const bool playing = IsPlaying();
    if (playing != (m_reportedPlaying != 0)) {
        auto* message = zo::vekit::addOwned(
            out, std::make_unique<zo::vekit::UIMessage>(playing ? kUIMsgDeckPlaying : kUIMsgDeckPaused));
        message->set(UIKey::kDeckId, static_cast<int>(m_deckId));
        message->set(UIKey::kDeckScreenPosition, m_state.deckPosition);
        if (playing) {
            m_playStartWallTime = zo::vekit::currentTime();
        } else if (m_playStartWallTime > 0.0) {
            // Adds the finished run to the total and zeroes the start time, so that GetPlayTime
            // does not count it twice.
            m_playedSeconds += static_cast<float>(zo::vekit::currentTime() - m_playStartWallTime);
            m_playStartWallTime = 0.0;
        }
        m_reportedPlaying = playing;
    }
    if (m_state.looping != m_reportedLoopMode) {
        if (!m_state.looping) {
            // The next loop gets the power of two nearest the old length.
            const int64_t next = powerOfTwoLoopLength(GetLoopLength());
            // The old length had to be read first, as these lines overwrite the region it comes
            // from.
            m_state.loopIn = 0;
            m_state.loopOut = next;
        }
        auto* message = zo::vekit::addOwned(out, std::make_unique<zo::vekit::UIMessage>(kUIMsgLoopActive));
        message->set(UIKey::kDeckId, static_cast<int>(m_deckId));
        message->set(UIKey::kEnable, m_state.looping);
        m_reportedLoopMode = m_state.looping;
    }
    if (m_state.keyLock != m_reportedKeylock) {
        auto* message = zo::vekit::addOwned(out, std::make_unique<zo::vekit::UIMessage>(kUIMsgKeylockState));
        message->set(UIKey::kDeckId, static_cast<int>(m_deckId));
        message->set(UIKey::kEnable, m_state.keyLock);
        m_reportedKeylock = m_state.keyLock;
    }
    while (!m_outbox.empty())
        out.add(m_outbox.takeAt(0));
    return out.count() > before;
}

void DeckPlayer::SaveState(Snapshot& snapshot) const
{
    SnapshotDeckState state;
    snapshot.getDeckState(state);
    // This flag belongs to the snapshot and not to the deck, so it is saved before the whole state
    // is overwritten and then put back.
    const uint8_t effectSnapshotPresent = state.effectSnapshotPresent;
    state = m_state;
    state.effectSnapshotPresent = effectSnapshotPresent;
    snapshot.setDeckState(state);
    snapshot.m_deckID = static_cast<int32_t>(m_deckId);
    for (const ClipPlayer* clip : m_clips) {
        ClipData data;
        clip->GetClipData(data);
        snapshot.addClip(data);
    }
}

void DeckPlayer::RestoreState(const Snapshot& snapshot, int deckIndex)
{
    SnapshotDeckState state;
    snapshot.getDeckState(state);
    // The reverse of SaveState: the deck keeps its own flag and ignores the one in the snapshot.
    state.effectSnapshotPresent = m_state.effectSnapshotPresent;
    // If either end is out of range both are replaced, so a default end is never paired with a
    // saved one.
    if (!playable_range::isTicks(state.loopIn) || !playable_range::isTicks(state.loopOut)) {
        const SnapshotDeckState fresh;
        state.loopIn = fresh.loopIn;
        state.loopOut = fresh.loopOut;
    }
    m_state = state;
    // Clips already loaded take the restored loop as a clip added now would.
    for (ClipPlayer* clip : m_clips) {
        clip->SetLooping(IsLoopActive());
        if (IsLoopActive()) {
            clip->SetLoopRegion(m_state.loopIn, m_state.loopOut);
            clip->SetLoopArmTick(0);
        }
    }
    UpdateScratchLoops();
    // Has to follow the assignment of m_state, so that the given index wins over the saved
    // deckPosition and reaches the clips as well.
    SetDeckIndex(deckIndex);
    PostState();
}

} // namespace zo::kesk
