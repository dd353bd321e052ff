/*
 * Plays one track through a sampler instrument, either as one long voice (linear) or as one note
 * per beat, scheduled ahead against the master clock. Load fills an instrument slot, without which
 * no note starts; SetAnalysis supplies tempo and grid. Start sets the anchors that map master
 * ticks to clip ticks, then starts the long voice or calls Service, which must be called again and
 * again so that ScheduleUpTo and EmitNotes stay ahead of the engine. Changes of loop, tempo or
 * key-lock that restart the clip read its position and stop its notes under the old state, then
 * change it, anchor and start again.
 */
#include "core/playback_players/ClipPlayer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/sampler/NoteEvent.h"
#include "core/audio/sampler/SampleInfo.h"
#include "core/audio/sampler/SynthEngine.h"
#include "core/audio/sampler/SynthInstrument.h"
#include "core/audio/sampler/SynthPatch.h"
#include "core/audio/sampler/SynthVoice.h"
#include "core/dsp/ModulationMath.h"
#include "core/library/records/PlayableRange.h"
#include "core/playback_players/TickMath.h"
#include "vekit/base/AddOwned.h"
#include "vekit/base/DeviceClass.h"
#include "vekit/base/LogMessage.h"
#include "vekit/base/Logger.h"
#include "vekit/base/UIMessageType.h"
#include "vekit/base/UIParamKeys.h"

namespace zo::kesk {

using namespace tick_math;

namespace {

// Shared by all players; fetch_add gives each one, copies included, an id of its own, whatever
// thread creates it.
std::atomic<uint32_t> g_nextClipId { 1 };

constexpr int kPatchCount = 10;
// Notes are scheduled once per block of 16384 engine samples, this far ahead.
constexpr int64_t kScheduleBlock = 16384;
// Five blocks, about 1.86 s at 44100 Hz, so Service may come a few blocks late before the notes
// run out. The long horizon below is thirty blocks, about 11.1 s.
constexpr int64_t kHorizon = 81920;
constexpr int64_t kLongHorizon = 491520;
// Restarts after a tempo change or resync leave the streamer this long.
constexpr int64_t kRestartDelay = 512;
// Key-lock switches: on for known older devices, on for others, off.
constexpr int64_t kKeylockOnKnownDelay = 27170;
// In engine samples at 44100 Hz the three delays are about 0.62 s, 0.12 s and 0.02 s. The old
// voices play on until the delay is over.
constexpr int64_t kKeylockOnDelay = 5120;
constexpr int64_t kKeylockOffDelay = 1024;
// A scheduler pass never needs more rounds than this; more means a bad loop.
constexpr int kMaxSchedulePasses = 4096;

// Modulation numbers of the sampler (sources: 1 constant, 3 LFO, 8 filter
// envelope; destinations: 1 pitch, 3 filter cutoff, 12 play rate).
ModulationRoute route(int32_t source, int32_t destination, float amount)
{
    ModulationRoute r;
    r.source = source;
    r.destination = destination;
    r.amount = amount;
    return r;
}

// Envelope knobs for times in seconds. An attack of zero or less becomes knob 0 without going
// through secondsToKnob.
EnvelopeBlock decayBlock(float attackSeconds, float decaySeconds)
{
    EnvelopeBlock block;
    block.attackKnob = attackSeconds > 0.0f ? secondsToKnob(attackSeconds) : 0.0f;
    block.decayKnob = secondsToKnob(decaySeconds);
    return block;
}

// The ten patches of a clip's instrument, key k playing patch id k.
std::unique_ptr<SynthPatch> makePatch(int key)
{
    auto patch = std::make_unique<SynthPatch>();
    patch->patchId = key;
    // Key 1 is not listed and keeps the patch's defaults: it plays the track plainly.
    // StartSourceNote uses key 2 for an alternate start, and the reversal of key 3 is why
    // EmitNotes moves a late note's source position backwards.
    switch (key) {
    case 2: // brake
        patch->AddModulationRoute(route(8, 12, 1.0f));
        patch->filterEnvelope = decayBlock(0.0f, 0.5f);
        break;
    case 3:
        patch->reverse = true;
        break;
    case 4:
        patch->AddModulationRoute(route(1, 1, 1.0f));
        break;
    case 5:
        patch->AddModulationRoute(route(1, 1, -1.0f));
        break;
    case 6:
        patch->AddModulationRoute(route(1, 12, 1.335f));
        break;
    case 7:
        patch->AddModulationRoute(route(1, 12, 0.749f));
        break;
    case 8: // filter sweep
        patch->filterOn = true;
        patch->filterType = 1;
        patch->resonance = 0.5f;
        patch->AddModulationRoute(route(8, 3, 1.0f));
        patch->filterEnvelope = decayBlock(0.0f, 0.25f);
        break;
    case 9: // wobble
        patch->lfoRate = 0.125f;
        patch->lfoSynced = true;
        patch->lfoShape = 2;
        patch->lfoPhase = 0.85f;
        patch->AddModulationRoute(route(3, 12, 1.0f));
        patch->filterEnvelope = decayBlock(0.4f, 1.2f);
        break;
    case 10: // fast brake
        patch->AddModulationRoute(route(8, 12, 8.0f));
        patch->filterEnvelope = decayBlock(0.0f, 0.03f);
        break;
    default:
        break;
    }
    return patch;
}

} // namespace

// Key-lock starts on only on a fast device. SetKeylock returns at once on the others, so they stay
// without it.
ClipPlayer::ClipPlayer(AudioEngine& engine, SynthEngine& synth)
    : m_clipId(g_nextClipId.fetch_add(1))
    , m_keylock(isFastDevice() ? 1 : 0)
    , m_engine(engine)
    , m_synth(synth)
{
}

// Copies the settings and the transport and loop flags under a new clip id. The instrument slot is
// not taken over: the destructor unloads the slot a player holds, so two players with the same one
// would unload it twice. Title, analysis, notes and anchors are not copied either, so the copy
// needs its own SetAsset and Load before it can sound.
ClipPlayer::ClipPlayer(const ClipPlayer& other)
    : m_clipId(g_nextClipId.fetch_add(1))
    , m_asset(other.m_asset)
    , m_clipGain(other.m_clipGain)
    , m_continuousPlay(other.m_continuousPlay)
    , m_output(other.m_output)
    , m_requestedBeats(other.m_requestedBeats)
    , m_beats(other.m_beats)
    , m_length(other.m_length)
    , m_noteGain(other.m_noteGain)
    , m_rate(other.m_rate)
    , m_targetBpm(other.m_targetBpm)
    , m_keylock(other.m_keylock)
    , m_synced(other.m_synced)
    , m_beatNoteMode(other.m_beatNoteMode)
    , m_playing(other.m_playing)
    , m_ended(other.m_ended)
    , m_looping(other.m_looping)
    , m_loopRegion(other.m_loopRegion)
    , m_loopExitTick(other.m_loopExitTick)
    , m_slicePlaying(other.m_slicePlaying)
    , m_sliceMode(other.m_sliceMode)
    , m_scratchActive(other.m_scratchActive)
    , m_jogScratch(other.m_jogScratch)
    , m_scratchReleasePending(other.m_scratchReleasePending)
    , m_engine(other.m_engine)
    , m_synth(other.m_synth)
{
}

ClipPlayer::~ClipPlayer()
{
    if (m_instrumentSlot >= 0) {
        m_synth.UnloadInstrument(static_cast<uint32_t>(m_instrumentSlot));
        m_synth.PurgeUnused();
    }
}

// The title doubles as the path that Load hands to the sampler, so this comes before Load. A beat
// count of zero or less is kept as 0, which leaves the choice to Load. Nothing is loaded or
// stopped here.
void ClipPlayer::SetAsset(const AssetResID& asset, const zo::vekit::String& title, int requestedBeats, uint64_t uid)
{
    m_asset = asset;
    m_title = title;
    m_requestedBeats = requestedBeats > 0 ? static_cast<uint32_t>(requestedBeats) : 0;
    m_uid = uid;
}

void ClipPlayer::ClearAsset()
{
    SetAsset(AssetResID(), zo::vekit::String(), 0, 0);
}

// Kept in samples at 44100 Hz: 200 s gives 8,820,000. Load and SetAnalysis replace it once the
// file or the analysis gives a length.
void ClipPlayer::SetDurationSeconds(unsigned seconds)
{
    m_length = static_cast<int64_t>(seconds) * 44100;
}

// Puts the track into a free instrument slot. The old instrument goes first and the slot number
// becomes -1; a failure leaves it there, and the methods that start notes or request reads test
// for it, so the player then stays silent.
bool ClipPlayer::Load(bool clipMode, const TrackAnalysisInfo& analysis, const SampleInfo* info, int deckIndex)
{
    if (m_instrumentSlot >= 0)
        m_synth.UnloadInstrument(static_cast<uint32_t>(m_instrumentSlot));
    m_instrumentSlot = -1;
    uint32_t slot = 0;
    if (!m_synth.FindFreeInstrumentSlot(slot)) {
        zo::logger::Logger::instance().logf("ClipPlayer::Load: no free instrument slot\n");
        return false;
    }
    SampleLoadRequest request;
    request.instrument = slot;
    request.path = m_title;
    request.id = m_asset;
    request.streamed = true;
    request.overrides = info;
    request.clipMode = clipMode;
    request.deck = deckIndex == 1 ? 1 : 0;
    if (!m_synth.LoadSample(request)) {
        zo::vekit::logMessage("ClipPlayer::Load: cannot load %s\n", m_title.c_str());
        return false;
    }

    TrackAnalysisInfo playable = analysis;
    playable_range::dropOutOfRange(playable);
    // The analysed length wins. Otherwise the frame count is converted to samples at 44100 Hz by
    // way of 100-ns units: 480,000 frames at 48000 Hz are 10 s, so 441,000 samples. With no frame
    // count the length set earlier stays.
    if (playable.hasAutoBPM() && playable.getSourceLength() > 0) {
        m_length = playable.getSourceLength();
    } else if (request.outSampleRate != 0 && request.outSampleRate != 44100) {
        const int64_t time
            = truncate(static_cast<double>(request.outFrames) / request.outSampleRate * kTimeUnitsPerSecond);
        m_length = roundHalf(static_cast<double>(time) / kTimeUnitsPerSecond * kSampleRate);
    } else if (request.outFrames != 0) {
        m_length = request.outFrames;
    }

    if (m_requestedBeats != 0) {
        m_beats = m_requestedBeats;
    } else if (request.outBeats != 0) {
        m_beats = request.outBeats;
    } else {
        // An estimate at 120 BPM: a power of two of bars, at least one bar.
        const int64_t samples = m_length;
        // 88,200 samples are four beats at 120 BPM. The loop doubles the span until the length
        // lies within one doubling, then takes the nearer end, the longer one on a tie: 200,000
        // samples lie between 176,400 (8 beats) and 352,800 (16) and give 8, while 300,000 give
        // 16. Anything shorter than the first span keeps 4.
        m_beats = 4;
        for (int64_t span = 88200, beats = 4; samples >= span && span < (int64_t(1) << 50); span *= 2, beats *= 2) {
            if (samples < 2 * span) {
                m_beats = static_cast<uint32_t>(samples - span < 2 * span - samples ? beats : beats * 2);
                break;
            }
        }
    }

    // The order counts: BuildInstrument installs into m_instrumentSlot, and SetAnalysis sets the
    // gains of the patches that BuildInstrument adds. The slot number is stored only now, after
    // the sample has loaded.
    m_instrumentSlot = static_cast<int32_t>(slot);
    BuildInstrument(static_cast<int32_t>(request.outSlot));
    m_synth.PurgeUnused();
    SetAnalysis(playable);
    return true;
}

// Gives each key a zone of its own, with low, high and root key the same, so a key selects a patch
// and does not transpose the sample. All zones share one sample. Patches go in by rising key,
// which makes a patch's index its key minus one, as PatchFor expects.
void ClipPlayer::BuildInstrument(int32_t sampleSlot)
{
    auto instrument = std::make_unique<SynthInstrument>();
    for (int key = 1; key <= kPatchCount; ++key) {
        SynthZone zone;
        zone.keyLow = zone.keyHigh = zone.rootKey = key;
        zone.patchId = key;
        zone.loop = false;
        instrument->AddZone(zone, sampleSlot);
        instrument->AddPatch(makePatch(key));
    }
    m_synth.AddInstrument(static_cast<uint32_t>(m_instrumentSlot), std::move(instrument));
}

const SynthPatch* ClipPlayer::GetPatch(int key) const
{
    return PatchFor(key);
}

// Null when nothing is loaded, when the key is outside 1..10, or when the sampler has no such
// instrument or patch. The pointer belongs to the instrument and does not outlive it.
SynthPatch* ClipPlayer::PatchFor(int key) const
{
    SynthInstrument* instrument = nullptr;
    SynthPatch* patch = nullptr;
    if (m_instrumentSlot < 0 || key < 1 || key > kPatchCount
        || !m_synth.GetInstrument(static_cast<uint32_t>(m_instrumentSlot), instrument)
        || !instrument->GetPatch(static_cast<uint32_t>(key - 1), patch))
        return nullptr;
    return patch;
}

// Without an instrument PatchFor gives null for each key and nothing happens; the gains are set
// when Load calls SetAnalysis.
void ClipPlayer::SetPatchGains()
{
    for (int key = 1; key <= kPatchCount; ++key) {
        if (SynthPatch* patch = PatchFor(key))
            patch->gain = m_beatMap.getReplayGain() + 6.0f;
    }
}

// Takes over tempo, grid and length. In beat-note mode the clip length is left alone, because
// BuildBeatNotes sets it together with the notes it belongs to; Reload therefore calls
// RebuildForTempo afterwards.
void ClipPlayer::SetAnalysis(const TrackAnalysisInfo& analysis)
{
    // The record may come from any file or tool: values the tick arithmetic
    // cannot take count as absent.
    m_beatMap = analysis;
    playable_range::dropOutOfRange(m_beatMap);
    if (IsAnalysed()) {
        if (m_beatMap.getSourceLength() > 0)
            m_length = m_beatMap.getSourceLength();
        // The clip is rounded up to whole beats so that its end is not cut. At 120 BPM, 10.1 s are
        // 20.2 beats or 82,739 ticks; the nearest multiple, 81,920, is too short, so a beat is
        // added: 86,016 ticks, 21 beats. This count replaces the one Load chose.
        const int64_t lengthTicks
            = truncate(static_cast<double>(GetBpm()) * (static_cast<double>(m_length) * 4096.0 / kSampleRate) / 60.0);
        int64_t whole = nearestMultiple(lengthTicks, kTicksPerBeat);
        if (whole < lengthTicks)
            whole += kTicksPerBeat;
        m_beats = static_cast<uint32_t>(std::max<int64_t>(whole / kTicksPerBeat, 0));
        if (!m_beatNoteMode)
            m_clipLength = whole;
    } else if (!m_beatNoteMode) {
        // Without a beat grid the clip is its beat count long at 120 BPM.
        m_clipLength = static_cast<int64_t>(m_beats) * kTicksPerBeat;
    }
    SetPatchGains();
    RecomputeGridOffset();
}

// Finds how far the first bar line lies from the start of the file; tick 0 is placed there. At 120
// BPM a bar is 88,200 samples, so a downbeat at sample 100,000 gives a phase of 11,800 samples,
// about 0.268 s. Without an analysis the old offset stays, but the conversions ignore it.
void ClipPlayer::RecomputeGridOffset()
{
    const double bpm = GetBpm();
    if (!(bpm > 0.0) || !IsAnalysed())
        return;
    const int64_t bar = truncate(240.0 / bpm * kSampleRate);
    if (bar <= 0)
        return;
    // A missing downbeat marker (-1) counts as a grid from the first sample.
    const int64_t downbeat = m_beatMap.getDownbeat() == TrackAnalysisInfo::kNoDownbeat ? 0 : m_beatMap.getDownbeat();
    const int64_t phase = floorMod(downbeat, bar);
    m_gridOffset = truncate(static_cast<double>(phase) / kSampleRate * kTimeUnitsPerSecond);
}

// Conversions.

int64_t ClipPlayer::TicksToTime(ClipTicks ticks) const
{
    // Without an analysis ticks run at 120 BPM from the start of the file, with no grid offset.
    // TimeToTicks makes the same choice, so the two stay inverse.
    if (!IsAnalysed())
        return truncate(ticks.value / 4096.0 * 60.0 / 120.0 * kTimeUnitsPerSecond);
    return (TicksToDuration(ticks.value) + m_gridOffset).value;
}

int64_t ClipPlayer::TimeToTicks(TrackTime time) const
{
    return DurationToTicks((IsAnalysed() ? time - m_gridOffset : time).value);
}

// For spans, so the grid offset is left out. 4096 ticks at 120 BPM are 0.5 s, or 5,000,000 units.
// A tempo of 0 gives 0 in place of a division by zero.
int64_t ClipPlayer::TicksToDuration(int64_t ticks) const
{
    if (!IsAnalysed())
        return truncate(ticks / 4096.0 * 60.0 / 120.0 * kTimeUnitsPerSecond);
    const double bpm = GetBpm();
    if (bpm == 0.0)
        return 0;
    return truncate(ticks / 4096.0 * 60.0 / bpm * kTimeUnitsPerSecond);
}

// Rounds where TicksToDuration truncates. The truncation loses less than one 100-ns unit, and a
// tick at 120 BPM is about 1,220 units, so ticks turned into time and back come out unchanged.
int64_t ClipPlayer::DurationToTicks(int64_t duration) const
{
    if (!IsAnalysed())
        return roundHalf(duration / kTimeUnitsPerSecond * 4096.0 * 120.0 / 60.0);
    return roundHalf(GetBpm() * (duration / kTimeUnitsPerSecond * 4096.0) / 60.0);
}

// NaN fails the first comparison and infinity the second. NoteOn refuses a rate that does not
// pass, and the code that divides by the rate or reads the stream tests it too.
bool ClipPlayer::UsableRate() const
{
    return m_rate > 0.0f && std::isfinite(m_rate);
}

int64_t ClipPlayer::TimeToSamplesUnlocked(TrackTime time) const
{
    return roundHalf(time.value / kTimeUnitsPerSecond * kSampleRate);
}

// Gives a position on the axis the sampler reads. Key-locked, that is the stretched stream, which
// is shorter at a higher rate: 10 s at rate 1.25 are 441,000 / 1.25 = 352,800 samples. Without
// key-lock the track's own samples are used.
int64_t ClipPlayer::TimeToSourceSamples(TrackTime time) const
{
    const int64_t samples = TimeToSamplesUnlocked(time);
    // A rate <= 0 would give infinite positions: they stay undivided (and
    // no note starts at such a rate).
    if (m_keylock && UsableRate())
        return truncate(samples / static_cast<double>(m_rate));
    return samples;
}

// The way back from samples to ticks. Pass true only for a position that TimeToSourceSamples has
// divided by the rate; positions reported by the sampler are passed with false.
ClipTicks ClipPlayer::SourceSamplesToTicks(int64_t samples, bool dividedByRate) const
{
    double unlocked = static_cast<double>(samples);
    if (dividedByRate && m_keylock && UsableRate())
        unlocked *= m_rate;
    return TimeToTicks(truncate(unlocked / kSampleRate * kTimeUnitsPerSecond));
}

EngineSamples ClipPlayer::EngineNow() const
{
    return m_engine.samplePosition.load(std::memory_order_acquire);
}

// A voice needs its pre-roll before it is heard, so a start earlier than this tick could not be
// prepared in full.
int64_t ClipPlayer::EarliestWholeStartTick(const BeatClock& master) const
{
    // The margin covers a tick's rounding to samples.
    return master.SampleToTick((EngineNow() + SynthVoice::kPreRoll + 32).value);
}

// Positions.

void ClipPlayer::GetPosition(const BeatClock& master, MasterTicks tick, int64_t& out)
{
    // The scratch voice still counts after the release until the engine reaches the release
    // sample; up to then the clip's anchors do not describe what is heard.
    const bool scratching = m_scratchActive || m_scratchReleasePending
        || (m_scratchReleaseSample != 0 && EngineNow() < m_scratchReleaseSample);
    if (m_beatNoteMode && scratching) {
        int64_t voicePosition = 0;
        out = m_synth.GetVoicePosition(m_scratchSerial, voicePosition)
            ? SourceSamplesToTicks(voicePosition, false).value
            : PositionAtTick(m_startAnchor, tick).value;
        return;
    }
    if (m_beatNoteMode) {
        // The start anchor stays where the clip was started, while ScheduleUpTo moves the pass
        // anchor on by one loop length per pass. A loop that is running, or one that ends at a
        // later tick, is therefore read from the pass anchor.
        ClipTicks position = PositionAtTick(m_startAnchor, tick);
        const bool exitPending = m_loopExitTick != kNoLoopExit && tick < m_loopExitTick;
        if ((m_loopRegion && m_looping && tick >= m_loopArmTick) || exitPending)
            position = PositionAtTick(m_passAnchor, tick);
        // The scheduler works ahead, so the pass anchor may already belong to a later pass and
        // give a position before the loop. Whole loop lengths bring it back: with a loop from 4096
        // of length 16,384, position -10,000 becomes 6384, and 30,000 becomes 13,616. Before the
        // arm tick a position ahead of the loop is genuine and stays.
        if ((m_loopRegion || exitPending) && m_loopLength > 0) {
            const ClipTicks loopEnd = m_loopStart + m_loopLength;
            if (position < m_loopStart && tick >= m_loopArmTick)
                position += (m_loopStart - position + m_loopLength - 1) / m_loopLength * m_loopLength;
            else if (position > loopEnd)
                position -= (position - loopEnd + m_loopLength - 1) / m_loopLength * m_loopLength;
        } else if (!m_loopRegion && m_looping && position < 0 && m_clipLength > 0) {
            // The same correction for a clip that loops as a whole, where a later pass shows as a
            // negative position.
            position += (-position + m_clipLength - 1) / m_clipLength * m_clipLength;
        }
        out = position.value;
        return;
    }
    // Linear: the sampler's reported play position, moved on to the master tick.
    int64_t reportTime = 0;
    const int64_t sourcePosition
        = m_instrumentSlot >= 0 ? m_synth.GetPlayPosition(static_cast<uint32_t>(m_instrumentSlot), &reportTime) : 0;
    // The report is a little old, so the time since it is added at the current rate. An unusable
    // rate counts as standing still and leaves the reported position.
    const double rate = UsableRate() ? m_rate : 0.0;
    const TrackTime time = truncate(rate * static_cast<double>(master.TickToSample(tick.value) - reportTime)
                               / kSampleRate * kTimeUnitsPerSecond)
        + truncate(static_cast<double>(sourcePosition) / kSampleRate * kTimeUnitsPerSecond);
    out = TimeToTicks(time);
}

// More than a getter: it drops a loop exit and a scratch release that have passed, notes the end
// of the track, and stops a clip that has ended without a loop, which queues the stopped message.
// Callers must expect the clip to change state here.
void ClipPlayer::GetPlayPosition(const BeatClock& master, int64_t& outTime, int64_t& outTicks, int64_t* outSinceAnchor)
{
    const EngineSamples now = EngineNow();
    const MasterTicks tick = master.SampleToTick(now.value);
    if (m_loopExitTick != kNoLoopExit && m_loopExitTick < tick)
        m_loopExitTick = kNoLoopExit;
    if (outSinceAnchor)
        *outSinceAnchor = (tick - m_passAnchor).value;
    if (m_scratchReleaseSample != 0 && now >= m_scratchReleaseSample)
        m_scratchReleaseSample = 0;

    ClipTicks position = 0;
    if (!m_beatNoteMode || m_slicePlaying) {
        // Until the engine reaches the start of a linear voice the position it will start from is
        // shown, since the sampler may still report the voice before it.
        int64_t samples = m_startSourceSample;
        if (now >= m_startEngineSample && m_instrumentSlot >= 0) {
            samples = m_synth.GetPlayPosition(static_cast<uint32_t>(m_instrumentSlot), nullptr);
            // A voice stops at the last source sample: reaching it is the end.
            if (samples >= m_length && m_length > 0)
                m_ended = 1;
        }
        position = SourceSamplesToTicks(samples, false);
    } else {
        GetPosition(master, tick, position.value);
        if (position > m_clipLength)
            m_ended = 1;
    }
    // Clamped only after the end test above, which needs to see the position past the clip's
    // length.
    if (position > m_clipLength && !m_looping)
        position = m_clipLength;
    if (m_playing && m_ended && !m_looping)
        StopNow();
    outTicks = position.value;
    outTime = TicksToTime(position);
}

// Transport.

void ClipPlayer::QueueMessage(uint32_t type)
{
    // The message waits in m_outbox, which owns it until CollectUIMessages hands it on.
    auto* message = zo::vekit::addOwned(m_outbox, std::make_unique<zo::vekit::UIMessage>(type));
    message->set(UIKey::kClipId, static_cast<int>(m_clipId));
}

// Moves the waiting messages to out, oldest first, and their ownership with them. Returns false
// when there were none.
bool ClipPlayer::CollectUIMessages(zo::vekit::SimplePtrArray<zo::vekit::UIMessage*>& out)
{
    const bool any = !m_outbox.empty();
    while (!m_outbox.empty())
        out.add(m_outbox.takeAt(0));
    return any;
}

// The one gate through which the notes here reach the sampler: it adds instrument, output and
// gain, and refuses without an instrument or a usable rate. A negative output is sent as 0.
// Callers update their own start state only when it returns true.
bool ClipPlayer::NoteOn(NoteEvent& event)
{
    if (m_instrumentSlot < 0 || !UsableRate())
        return false;
    event.instrument = static_cast<uint32_t>(m_instrumentSlot);
    event.output = static_cast<uint32_t>(std::max(m_output, 0));
    event.gain = m_noteGain;
    m_synth.NoteOn(event);
    m_lastSerial = event.serial;
    return true;
}

void ClipPlayer::StopNotesAt(const BeatClock& master, MasterTicks tick)
{
    if (m_instrumentSlot >= 0)
        m_synth.NoteOffAll(master.TickToSample(tick.value), m_instrumentSlot);
}

// Schedules as far as the tick before stopping there; otherwise a tick beyond the last scheduled
// note would leave a gap before the stop. Scratching or held voices are left to sound. It must run
// while m_playing is still set, because EmitNotes does nothing otherwise.
void ClipPlayer::FlushAndStop(const BeatClock& master, MasterTicks tick)
{
    if (m_scratchActive || m_hold)
        return;
    ScheduleUpTo(master, tick, false);
    StopNotesAt(master, tick);
}

// The note gets its position on the sampler's axis, but m_startSourceSample keeps the track's own
// samples, as GetPlayPosition shows it. It changes only if the note was accepted.
void ClipPlayer::StartLinearNote(
    const BeatClock& master, MasterTicks tick, ClipTicks position, bool alternateKey, bool withLoop)
{
    if (StartSourceNote(
            master.TickToSample(tick.value), TimeToSourceSamples(TicksToTime(position)), alternateKey, withLoop))
        m_startSourceSample = TimeToSamplesUnlocked(TicksToTime(position));
}

// Takes a position already on the sampler's axis, divided by the rate when key-locked. A loop
// region goes before a loop of the whole clip, and the sampler repeats it by itself: linear clips
// get no notes from the scheduler. Key-lock chooses stretching, its absence resampling.
bool ClipPlayer::StartSourceNote(EngineSamples startSample, int64_t sourcePosition, bool alternateKey, bool withLoop)
{
    NoteEvent event;
    event.key = alternateKey ? 2 : 1;
    event.start = startSample.value;
    event.startPosition = sourcePosition;
    if (withLoop && m_loopRegion && m_loopLength > 0) {
        event.loopStart = TimeToSourceSamples(TicksToTime(m_loopStart));
        event.loopEnd = TimeToSourceSamples(TicksToTime(m_loopStart + m_loopLength));
    } else if (withLoop && m_looping && m_clipLength > 0) {
        event.loopStart = TimeToSourceSamples(TicksToTime(0));
        event.loopEnd = TimeToSourceSamples(TicksToTime(m_clipLength));
    }
    event.rate = m_rate;
    event.resampled = !m_keylock;
    event.timeStretched = m_keylock;
    event.preRoll = true;
    event.prefetch = true;
    if (!NoteOn(event))
        return false;
    m_startEngineSample = startSample;
    return true;
}

// From here on, position is tick minus anchor: position 8192 at tick 100,000 gives anchor 91,808,
// and tick 104,096 then reads 12,288. The next regular Service waits for the following block, so a
// caller in beat-note mode has to force the first pass.
void ClipPlayer::AnchorAt(MasterTicks tick, ClipTicks position)
{
    m_scheduledPosition = position;
    m_passAnchor = m_startAnchor = tick - position.value;
    m_nextBlock = EngineNow().value / kScheduleBlock + 1;
}

// Shifts the whole mapping: adding ticks makes the same master tick stand for an earlier clip
// position. Both anchors move together so that loop and start stay in step.
void ClipPlayer::AddToAnchors(int64_t ticks)
{
    m_passAnchor += ticks;
    m_startAnchor += ticks;
}

void ClipPlayer::Start(const BeatClock& master, MasterTicks tick, ClipTicks position, bool alternateKey)
{
    StartClip(master, tick, position, alternateKey);
    QueueMessage(kUIMsgClipStarted);
}

// Start without the message, which EndLooping needs to carry on unannounced.
void ClipPlayer::StartClip(const BeatClock& master, MasterTicks tick, ClipTicks position, bool alternateKey)
{
    // The scratch voice goes on until the new start. GetPosition follows it up to this sample and
    // then turns to the anchors set below.
    if (m_scratchActive && (m_playing || m_scratchReleaseSample != 0)) {
        m_scratchReleaseSample = master.TickToSample(tick.value);
        m_scratchReleasePending = m_scratchActive;
        m_lastScratchPosition = 0;
    }
    if (m_playing && !m_scratchActive && !m_hold) {
        // Has to come before AnchorAt: the remaining old notes are placed by the old anchors.
        ScheduleUpTo(master, tick, false);
        StopNotesAt(master, tick);
    }
    AnchorAt(tick, position);
    m_playing = 1;
    m_ended = 0;
    m_startEngineSample = EngineNow();
    if (m_scratchActive)
        EndScratch(tick, &master);
    // Reads asked for the old position are given up before the new start asks for its own. An
    // alternate start then uses one linear voice even in beat-note mode. For the other path
    // m_playing is already set, as Service returns at once without it.
    InvalidateStreamReads();
    if (!m_beatNoteMode || alternateKey)
        StartLinearNote(master, tick, position, alternateKey, m_looping != 0);
    else
        Service(master, true, false);
}

// Ends the clip at a tick, with its notes filled in up to there. Slices are dropped, and the mode
// goes back to beat notes if the clip is synced and analysed. The stopped message is queued even
// if the clip was not playing.
void ClipPlayer::Stop(const BeatClock& master, MasterTicks tick)
{
    FlushAndStop(master, tick);
    m_playing = 0;
    m_slicePlaying = 0;
    m_sliceNotes.clear();
    m_beatNoteMode = m_synced && IsAnalysed();
    QueueMessage(kUIMsgClipStopped);
}

// Ends the clip at once, without scheduling up to a tick. Unlike Stop it keeps the slices and the
// mode, and it leaves a scratch voice sounding.
void ClipPlayer::StopNow()
{
    m_playing = 0;
    if (!m_scratchActive && m_instrumentSlot >= 0)
        m_synth.NoteOffAll(0, m_instrumentSlot);
    m_loopExitTick = kNoLoopExit;
    QueueMessage(kUIMsgClipStopped);
}

// Acts on the end that GetPlayPosition noted. StopNow clears m_playing, so a second call queues no
// further message.
void ClipPlayer::CheckEnded()
{
    if (m_playing && m_ended && !m_looping)
        StopNow();
}

// Loops.

void ClipPlayer::SetLoopRegion(ClipTicks start, ClipTicks end)
{
    // Only stores the region; looping is not switched on and the playing notes are not touched. An
    // end at or before the start gives a length of zero or less, which the code that wraps or cuts
    // at the loop tests for.
    m_loopStart = start;
    m_loopLength = (end - start).value;
    m_loopRegion = 1;
}

bool ClipPlayer::GetLoopRegion(int64_t& start, int64_t& end) const
{
    if (!m_loopRegion)
        return false;
    start = m_loopStart.value;
    end = (m_loopStart + m_loopLength).value;
    return true;
}

void ClipPlayer::StartLooping(
    const BeatClock& master, MasterTicks tick, ClipTicks loopStart, ClipTicks loopEnd, ClipTicks position)
{
    // More than 40 beats before the clip's start (163,840 / 4096) is no playable position and
    // means starting at the loop's beginning.
    if (position < -163840)
        position = loopStart;
    m_looping = 1;
    m_loopRegion = 1;
    m_loopStart = loopStart;
    m_loopLength = (loopEnd - loopStart).value;
    m_loopArmTick = 0;
    Start(master, tick, position, false);
}

void ClipPlayer::StartLoop(
    const BeatClock& master, MasterTicks tick, ClipTicks loopStart, ClipTicks loopEnd, bool jumpIn)
{
    // A playing clip restarted sooner would sound late by the part of the
    // pre-roll that no longer fits, and keep that lag.
    if (m_playing)
        tick = std::max(tick, MasterTicks(EarliestWholeStartTick(master)));
    ClipTicks position = 0;
    // Read while the fields still describe the earlier loop, since GetPosition wraps by them.
    GetPosition(master, tick, position.value);
    if (m_playing && !m_scratchActive && !m_hold) {
        ScheduleUpTo(master, tick, false);
        StopNotesAt(master, tick);
    }
    const int64_t length = (loopEnd - loopStart).value;
    // An earlier loop still waiting ahead of the playhead (armed) holds off
    // a jump into this one, but not a wrap: a loop moved behind the playhead
    // plays at once, or the scheduler would start from past its end.
    if (position >= loopEnd || (jumpIn && tick >= m_loopArmTick)) {
        if (length > 0) {
            // At or past the end, whole lengths are taken off: with a loop from 0 to 16,384,
            // position 40,000 becomes 7232, and the end itself becomes the start. Before the start
            // they are added: with a loop from 8192 to 24,576, position 1000 becomes 17,384.
            if (position >= loopEnd)
                position -= ((position - loopEnd) / length + 1) * length;
            else if (position < loopStart)
                position += (loopStart - position + length - 1) / length * length;
        }
        m_loopArmTick = 0;
    } else if (loopStart >= position) {
        // The loop lies ahead, so the clip plays up to it first. At tick 50,000 and position
        // 12,288 a loop from 16,384 arms at tick 54,096; until then GetPosition reads the start
        // anchor.
        m_loopArmTick = tick + (loopStart - position).value;
    } else {
        m_loopArmTick = 0; // inside this loop: it plays now
    }
    m_loopLength = length;
    m_loopStart = loopStart;
    m_looping = 1;
    m_loopRegion = 1;
    // A stopped clip just keeps the loop for its next start.
    if (!m_playing)
        return;
    m_scheduledPosition = position;
    // Only the pass anchor moves. The start anchor goes on describing the playback before the loop
    // is armed.
    m_passAnchor = tick - position.value;
    m_nextBlock = EngineNow().value / kScheduleBlock + 1;
    if (m_beatNoteMode)
        Service(master, true, false);
    else if (!m_scratchActive && !m_scratchReleasePending)
        StartLinearNote(master, tick, position, false, true);
}

void ClipPlayer::EndLooping(const BeatClock& master, MasterTicks tick, ClipTicks position, bool alternateKey)
{
    zo::vekit::logMessage("EndLooping: AbsStart = %.3f\n", static_cast<double>(tick.value) / 4096.0);
    if (m_playing) {
        // Runs while the loop fields still hold, so the notes up to the tick wrap as before. The
        // exit tick then tells GetPosition to go on wrapping until the engine has passed it.
        FlushAndStop(master, tick);
        m_loopExitTick = tick;
    } else {
        m_loopExitTick = kNoLoopExit;
    }
    m_looping = 0;
    m_loopRegion = 0;
    m_loopArmTick = 0;
    // m_playing is cleared first so that StartClip does not flush and stop a second time, now
    // without the loop. During a scratch only the loop fields change, and the voice is left alone.
    if (m_playing && !m_scratchActive) {
        // Continues playing linearly from the position: no new start message.
        m_playing = 0;
        StartClip(master, tick, position, alternateKey);
    }
}

// The scheduler.

void ClipPlayer::Service(const BeatClock& master, bool force, bool longHorizon)
{
    if (!m_playing || m_clipLength <= 0 || m_scratchActive)
        return;
    // One pass per block, unless forced or asked for the long horizon. At engine sample 40,000 the
    // block is 2, which starts at 32,768, so notes are scheduled up to 114,688; the next regular
    // pass comes from sample 49,152.
    const int64_t block = floorDiv(EngineNow().value, kScheduleBlock);
    if (block < m_nextBlock && !force && !longHorizon)
        return;
    const int64_t horizon = block * kScheduleBlock + (longHorizon ? kLongHorizon : kHorizon);
    ScheduleUpTo(master, master.SampleToTick(horizon), force);
    m_nextBlock = block + 1;
    // Hold sets the countdown to 8, so eight passes count it down and the ninth ends the hold.
    // Passes during a hold still move the schedule on, so the notes they skip are not made up
    // later.
    if (m_hold) {
        if (m_holdCountdown <= 0)
            m_hold = 0;
        else
            --m_holdCountdown;
    }
}

// Emits the notes between the scheduled position and tick, cutting the span at each loop end. With
// a loop from 0 to 16,384, anchor 0 and tick 40,000 it emits 0..16,384 twice, moving the anchor to
// 32,768, then 0..7232, and stops there. Once the scheduled position has reached the tick, a
// repeated call emits nothing.
void ClipPlayer::ScheduleUpTo(const BeatClock& master, MasterTicks tick, bool firstNote)
{
    if (m_firstNotePending) {
        firstNote = true;
        m_firstNotePending = 0;
    }
    bool ran = false;
    for (int pass = 0; TickOfPosition(m_passAnchor, m_scheduledPosition) < tick; ++pass) {
        if (pass >= kMaxSchedulePasses) {
            zo::logger::Logger::instance().logf("ClipPlayer: scheduling stopped after %d passes\n", pass);
            break;
        }
        MasterTicks passEnd = tick;
        if (m_looping)
            passEnd = TickOfPosition(m_passAnchor, m_loopRegion ? m_loopStart + m_loopLength : m_clipLength);
        const ClipTicks end = PositionAtTick(m_passAnchor, std::min(tick, passEnd));
        if (end < m_scheduledPosition)
            zo::logger::Logger::instance().logf("Error startTime = %.3f, endTime = %.3f\n",
                static_cast<double>(m_scheduledPosition.value) / 4096.0, static_cast<double>(end.value) / 4096.0);
        bool prefetch = firstNote || !ran;
        EmitNotes(master, m_scheduledPosition, end, m_passAnchor, firstNote, prefetch);
        ran = true;
        firstNote = false;
        if (m_looping && passEnd <= tick) {
            const int64_t length = m_loopRegion ? m_loopLength : m_clipLength;
            // A loop without length would never bring the pass nearer to the tick, so looping is
            // switched off.
            if (length <= 0) {
                m_looping = 0;
                break;
            }
            m_passAnchor += length;
            m_scheduledPosition = m_loopRegion ? m_loopStart : 0;
        } else {
            m_scheduledPosition = end;
        }
    }
    // A first note was asked for but there was nothing to schedule yet. The request is kept for
    // the next call, or the note already under way would be left out.
    if (firstNote && !ran)
        m_firstNotePending = 1;
}

// Sends the notes that start in from..to; with firstNote also one that began earlier and still
// reaches past from, played from its middle. Slice notes, if there are any, replace the beat
// notes. prefetch goes in as a request and comes back false once a note has been accepted, so it
// is used for one note only.
bool ClipPlayer::EmitNotes(
    const BeatClock& master, ClipTicks from, ClipTicks to, MasterTicks anchor, bool firstNote, bool& prefetch)
{
    if (!m_playing || m_hold || !m_beatNoteMode)
        return false;
    const std::vector<BeatNote>& notes = m_sliceNotes.empty() ? m_beatNotes : m_sliceNotes;
    // The start of a loop may lie inside a note. Its remainder has to sound on each pass, not just
    // on the first.
    if (m_loopRegion && from == m_loopStart)
        firstNote = true;
    const double bpm = master.GetBpm();
    const ClipTicks loopEnd = m_loopStart + m_loopLength;
    bool any = false;
    for (const BeatNote& note : notes) {
        const ClipTicks noteTick = note.tick;
        const int64_t length = samplesToTicks(static_cast<double>(note.duration), bpm);
        const bool due
            = (from <= noteTick && noteTick < to) || (firstNote && noteTick < to && from < noteTick + length);
        if (!due)
            continue;
        int64_t start = master.TickToSample(TickOfPosition(anchor, noteTick).value);
        int64_t duration = note.duration != 0 ? note.duration : ticksToSamples(static_cast<double>(note.length), bpm);
        int64_t source = note.sourceStart;
        if (noteTick < from) {
            // A late note loses what has gone by. At 120 BPM a note at tick 0 entered at 2048 is
            // 11,025 samples late: its duration falls from 22,050 to 11,025 and its source moves
            // on by as much, times the rate factor. Key 3 plays in reverse, so its source moves
            // back. Without key-lock the source runs at the play rate; the stretched stream has
            // the rate in it already.
            const int64_t lateSamples = ticksToSamples(static_cast<double>((from - noteTick).value), bpm);
            start = master.TickToSample(TickOfPosition(anchor, from).value);
            duration -= lateSamples;
            double moved = static_cast<double>(lateSamples) * note.rateFactor * (note.key == 3 ? -1.0 : 1.0);
            if (!m_keylock)
                moved *= m_rate;
            source += truncate(moved);
        }
        // Cut at the loop's end, or the tail would sound over the next pass.
        if (m_loopRegion && m_loopLength > 0 && noteTick + length > loopEnd)
            duration -= ticksToSamples(static_cast<double>((noteTick + length - loopEnd).value), bpm);
        if (duration <= 0)
            continue;
        NoteEvent event;
        event.key = note.key;
        event.velocity = note.velocity;
        event.start = start;
        event.stop = start + duration;
        event.startPosition = source;
        event.tag = note.tag;
        event.sliceDestinationLength = note.duration;
        event.sliceSourceLength = note.sliceSourceLength;
        event.sliceBaseAlternate = note.sourceStart;
        event.sliceBase = note.sliceBase;
        event.rate = m_rate;
        // Key 2, the brake, is resampled even when key-locked.
        event.resampled = !m_keylock || note.key == 2;
        event.timeStretched = m_keylock;
        event.preRoll = true;
        event.prefetch = prefetch;
        if (NoteOn(event)) {
            prefetch = false;
            any = true;
        }
    }
    return any;
}

// Sync and tempo.

void ClipPlayer::BuildBeatNotes(float masterBpm)
{
    const double x = masterBpm;
    const double bpm = GetBpm();
    // A master tempo of zero, below zero or NaN gives 0 here, and the notes built before are kept.
    const int64_t masterBeatSamples = x > 0.0 ? truncate(60.0 / x * kSampleRate) : 0;
    if (masterBeatSamples <= 0)
        return;
    const int64_t trackBeatSamples = bpm > 0.0 ? truncate(60.0 / bpm * kSampleRate) : 0;
    // A note's source length is never longer than the master beat that plays it: at master 120 and
    // track 100 it is 22,050 samples, not 26,460.
    const int64_t shorterBeat = std::min(masterBeatSamples, trackBeatSamples);
    // Without key-lock the play rate itself makes a track beat fill a master beat: a master of 126
    // on a track of 120 gives 1.05.
    if (!m_keylock && bpm > 0.0)
        m_rate = static_cast<float>(x / bpm);
    const int64_t bar = bpm > 0.0 ? truncate(240.0 / bpm * kSampleRate) : 0;
    const int64_t downbeat = m_beatMap.getDownbeat() == TrackAnalysisInfo::kNoDownbeat ? 0 : m_beatMap.getDownbeat();
    int64_t gridSource = bar > 0 ? floorMod(downbeat, bar) : 0;
    // Key-locked, the notes play the stretched stream at x / BPM (the rate
    // at which the track's beats meet the master's), whatever rate was stored
    // before the tempo reached this clip.
    const double lockedRate = bpm > 0.0 ? x / bpm : static_cast<double>(m_rate);
    if (m_keylock && lockedRate > 0.0 && lockedRate != 1.0 && std::isfinite(lockedRate))
        gridSource = truncate(static_cast<double>(gridSource) / lockedRate);
    // Notes with negative ticks cover the sound before the grid starts. With a beat of 22,050, a
    // grid start of 50,000 gives -3. That extra beat reaches back past the first sample, so
    // nothing at the front is left out.
    const int64_t first = (gridSource > 0 && shorterBeat > 0) ? -(gridSource / shorterBeat) - 1 : 0;
    // The step between source positions on the axis in use: the master's beat on the stretched
    // stream, the track's own otherwise. It stays a fraction and is multiplied by the index, since
    // adding whole samples would drift: at 128 BPM a beat is 20,671.875 samples, and 64 truncated
    // ones would fall 56 short.
    const double beatSamples = (m_keylock ? 60.0 / x : (bpm > 0.0 ? 60.0 / bpm : 0.0)) * kSampleRate;
    m_beatNotes.clear();
    for (int64_t i = first; i < static_cast<int64_t>(m_beats); ++i) {
        BeatNote note;
        note.tick = i * kTicksPerBeat;
        note.key = 1;
        note.velocity = 127;
        note.duration = masterBeatSamples;
        note.sliceSourceLength = shorterBeat;
        note.sourceStart = gridSource + truncate(static_cast<double>(i) * beatSamples);
        m_beatNotes.push_back(note);
    }
    m_clipLength = static_cast<int64_t>(m_beats) * kTicksPerBeat;
    m_sliceNoteLength = kTicksPerBeat;
    m_beatNoteMode = 1;
}

// Beat notes need both sync and an analysis; without them the clip turns linear. Slice notes are
// built again as well, because they depend on the tempo too. Anchors and voices are left to the
// caller.
void ClipPlayer::RebuildForTempo(const BeatClock& master, float masterBpm)
{
    (void)master;
    if (m_synced && IsAnalysed()) {
        BuildBeatNotes(masterBpm);
    } else {
        m_beatNoteMode = 0;
        m_clipLength = static_cast<int64_t>(m_beats) * kTicksPerBeat;
    }
    if (m_slicePlaying)
        BuildSliceNotes(m_sliceStart, m_sliceEnd, m_pieceCount, m_sliceMode, masterBpm);
}

// Expects the old notes to be stopped already. The anchors come first because the scheduler places
// its notes by them.
void ClipPlayer::RestartAt(const BeatClock& master, MasterTicks tick, ClipTicks position)
{
    AnchorAt(tick, position);
    if (m_beatNoteMode)
        Service(master, true, false);
    else
        // A clip that left beat-note mode plays on as one linear voice.
        StartLinearNote(master, tick, position, false, m_looping != 0);
}

// Follows a new master tempo at the same clip position. The old notes are flushed and the position
// is read before the rebuild, which may change the mode that GetPosition goes by. Without restart
// just the anchors move, and notes already handed to the sampler play out. An unsynced clip
// without slices does not follow the master and returns.
void ClipPlayer::Retime(const BeatClock& master, const MasterTempo& tempo, MasterTicks tick, bool restart)
{
    if (!m_synced && m_sliceNotes.empty())
        return;
    if (m_hold) {
        StopNotesAt(master, tick);
        m_hold = 0;
    } else if (m_playing && restart) {
        FlushAndStop(master, tick);
    }
    ClipTicks position = 0;
    GetPosition(master, tick, position.value);
    RebuildForTempo(master, tempo.GetBpm());
    if (!m_playing)
        return;
    if (restart)
        RestartAt(master, tick, position);
    else
        AnchorAt(tick, position);
}

// Swaps the analysis under a synced clip. Ticks mean something else afterwards, so position and
// loop are carried over as times: with a grid offset of 0, tick 8192 at 120 BPM is 1 s, and at a
// corrected 60 BPM that is tick 4096. The times must be taken before SetAnalysis. Without restart
// the tick values are kept as they are.
void ClipPlayer::Reload(const BeatClock& master, const MasterTempo& tempo, MasterTicks tick,
    const TrackAnalysisInfo& analysis, bool restart)
{
    if (!m_synced)
        return;
    ClipTicks position = 0;
    GetPosition(master, tick, position.value);
    const TrackTime positionTime = TicksToTime(position);
    const TrackTime loopStartTime = TicksToTime(m_loopStart);
    const TrackTime loopEndTime = TicksToTime(m_loopStart + m_loopLength);
    if (m_hold) {
        StopNotesAt(master, tick);
        m_hold = 0;
    } else if (m_playing && restart) {
        FlushAndStop(master, tick);
    }
    SetAnalysis(analysis);
    if (restart && m_looping) {
        m_loopStart = TimeToTicks(loopStartTime);
        m_loopLength = (ClipTicks(TimeToTicks(loopEndTime)) - m_loopStart).value;
    }
    if (restart)
        position = TimeToTicks(positionTime);
    RebuildForTempo(master, tempo.GetBpm());
    if (!m_playing)
        return;
    if (restart)
        RestartAt(master, tick, position);
    else
        AnchorAt(tick, position);
}

// Restarts the clip 512 samples after the tick, in the mode its sync flag now asks for. The
// position is taken for that later moment, so the music goes on without a jump, and is wrapped
// into the loop region if there is one. A stopped clip only gets its notes rebuilt.
void ClipPlayer::Resync(const BeatClock& master, MasterTicks tick)
{
    const MasterTicks restartTick = master.SampleToTick(master.TickToSample(tick.value) + kRestartDelay);
    ClipTicks oldPosition = 0;
    GetPosition(master, restartTick, oldPosition.value);
    const TrackTime time = TicksToTime(oldPosition);
    FlushAndStop(master, restartTick);
    RebuildForTempo(master, master.GetBpm());
    if (!m_playing)
        return;
    ClipTicks position = TimeToTicks(time);
    if (m_loopRegion)
        position = wrapIntoLoop(position, m_loopStart, m_loopStart + m_loopLength);
    RestartAt(master, restartTick, position);
}

// With apply false only the flag changes; notes and mode follow at the next rebuild or Stop.
void ClipPlayer::SetSyncMode(bool synced, const BeatClock& master, MasterTicks tick, bool apply)
{
    m_synced = synced;
    if (apply)
        Resync(master, tick);
}

// Here the clip leads: the master takes the tempo the clip is sounding at, so a 120 BPM track at
// rate 1.05 sets it to 126. Position and flush use the old clock and therefore come before master
// is replaced. The clip then goes over to beat notes at the same position.
void ClipPlayer::EnableSync(MasterTicks tick, BeatClock& master)
{
    ClipTicks position = 0;
    GetPosition(master, tick, position.value);
    FlushAndStop(master, tick);
    m_synced = 1;
    const float bpm = m_rate * GetBpm();
    master = master.WithBpm(master.TickToSample(tick.value), bpm);
    BuildBeatNotes(bpm);
    AnchorAt(tick, position);
    if (m_playing)
        Service(master, true, false);
}

// A bpm of 0 means no target was given; at rate 1 the target is then the track's own tempo. Just a
// linear voice without key-lock can be changed while it sounds: beat notes carry the rate they
// were scheduled with, and a stretched voice needs the restart in ChangeRate.
void ClipPlayer::SetTempo(float rate, float bpm)
{
    m_rate = rate;
    if (bpm != 0.0f)
        m_targetBpm = bpm;
    else if (rate == 1.0f)
        m_targetBpm = GetBpm();
    if (!m_beatNoteMode && !m_keylock && UsableRate() && m_instrumentSlot >= 0)
        m_synth.SetPlayRate(static_cast<uint32_t>(m_instrumentSlot), m_rate);
}

// Without key-lock the sampler changes speed directly. Key-locked, the stretched stream depends on
// the rate, so a linear voice is replaced by a new one 512 samples later.
void ClipPlayer::ChangeRate(const BeatClock& master, float rate)
{
    const float oldRate = m_rate;
    if (!m_keylock || !(rate > 0.0f) || !std::isfinite(rate) || !UsableRate()) {
        m_rate = rate;
        if (rate == 1.0f)
            m_targetBpm = GetBpm();
        if (!m_keylock && !m_beatNoteMode && UsableRate() && m_instrumentSlot >= 0)
            m_synth.SetPlayRate(static_cast<uint32_t>(m_instrumentSlot), m_rate);
        return;
    }
    const EngineSamples now = EngineNow();
    ClipTicks position = 0;
    GetPosition(master, master.SampleToTick(now.value), position.value);
    double source = static_cast<double>(TimeToSamplesUnlocked(TicksToTime(position)));
    if (m_beatNoteMode)
        source /= oldRate;
    m_rate = rate;
    if (rate == 1.0f)
        m_targetBpm = GetBpm();
    // Synced, sliced, scratching and stopped clips just keep the new rate for the notes that
    // follow.
    if (m_synced || !m_playing || m_scratchActive || m_slicePlaying || m_instrumentSlot < 0)
        return;
    const EngineSamples restart = now + kRestartDelay;
    m_synth.NoteOffAll(restart.value, m_instrumentSlot);
    InvalidateStreamReads();
    // By the restart the old voice has moved on by 512 samples at the old rate; the sum is then
    // put on the new stream's axis. From source 441,000 at rate 1.0 to rate 1.25 that is (441,000
    // + 512) / 1.25, so 353,209. StartSourceNote reads m_rate, which is why it was set above.
    StartSourceNote(restart, truncate((source + oldRate * kRestartDelay) / rate), false, m_looping && m_loopRegion);
}

// Switches at a later sample, leaving the stream time to be read. The position is taken for that
// sample under the old setting, before the voices are told to stop and m_keylock changes. Does
// nothing on a device that is not fast.
void ClipPlayer::SetKeylock(const BeatClock& master, bool on)
{
    if (!isFastDevice())
        return;
    const int64_t delay = on ? (isKnownDeviceClass() ? kKeylockOnKnownDelay : kKeylockOnDelay) : kKeylockOffDelay;
    const EngineSamples at = EngineNow() + delay;
    const MasterTicks tick = master.SampleToTick(at.value);
    ClipTicks position = 0;
    if (m_playing)
        GetPosition(master, tick, position.value);
    if (m_instrumentSlot >= 0)
        m_synth.NoteOffAll(at.value, m_instrumentSlot);
    InvalidateStreamReads();
    m_keylock = on;
    // The beat notes step through the track on the stretched axis when
    // key-locked and on the track's own otherwise: a stopped deck's notes
    // are built again too, or its next play would read with the other step.
    if (m_beatNoteMode)
        RebuildForTempo(master, master.GetBpm());
    if (!m_playing)
        return;
    if (m_beatNoteMode) {
        AnchorAt(tick, position);
        Service(master, true, false);
        return;
    }
    StartSourceNote(at, TimeToSourceSamples(TicksToTime(position)), false, m_looping && m_loopRegion);
}

// Keeps new notes back while the sounding voices go on: EmitNotes and FlushAndStop both return
// early during a hold. Service ends it after nine passes; Retime and Reload end it at once.
void ClipPlayer::Hold()
{
    if (!m_keylock)
        return;
    m_hold = 1;
    m_holdCountdown = 8;
}

// Writes 0 to out when it returns false. The two conversions below leave their output untouched in
// that case.
bool ClipPlayer::GetTrackBpm(float& out) const
{
    out = GetBpm();
    return out != 0.0f;
}

// For a track of 120 BPM, 126 gives rate 1.05. Without a track tempo there is no ratio, hence
// false.
bool ClipPlayer::BpmToRate(float bpm, float& outRate) const
{
    const float track = GetBpm();
    if (track == 0.0f)
        return false;
    outRate = bpm / track;
    return true;
}

bool ClipPlayer::RateToBpm(float rate, float& outBpm) const
{
    const float track = GetBpm();
    if (track == 0.0f)
        return false;
    outBpm = rate * track;
    return true;
}

// Stored even with nothing loaded, as NoteOn puts it into each note.
void ClipPlayer::SetOutput(int deckIndex)
{
    m_output = deckIndex;
    if (m_instrumentSlot >= 0)
        m_synth.SetInstrumentOutput(static_cast<uint32_t>(m_instrumentSlot), deckIndex);
}

// Stream reads.

void ClipPlayer::PrefetchRange(const BeatClock& master, TrackTime from, TrackTime to, TrackTime centre)
{
    (void)master;
    // Asks for reads every half second from from to to, both ends included. An end of 0 means a
    // single position. A range over 10 s shrinks to 5 s on each side of centre, which limits the
    // call to 21 reads. Key-locked reads name the rate because the stretched stream differs with
    // it.
    if (m_instrumentSlot < 0 || !UsableRate())
        return;
    constexpr int64_t kStep = 5000000; // 0.5 s
    constexpr int64_t kWindow = 100000000; // 10 s
    if (to == 0)
        to = from;
    if (to - from > kWindow) {
        from = centre - kWindow / 2;
        to = centre + kWindow / 2;
    }
    const float rate = m_keylock ? m_rate : 1.0f;
    const auto slot = static_cast<uint32_t>(m_instrumentSlot);
    for (TrackTime time = from; time <= to; time += kStep)
        m_synth.RequestStreamRead(slot, TimeToSourceSamples(time), rate, m_output, false);
}

// True also when there is nothing to wait for, without an instrument or a usable rate, so a caller
// that waits for it does not wait forever. False means a read has been requested and the question
// can be asked again.
bool ClipPlayer::StreamHoldsStart(TrackTime time)
{
    if (m_instrumentSlot < 0 || !UsableRate())
        return true;
    const float rate = m_keylock ? m_rate : 1.0f;
    const auto slot = static_cast<uint32_t>(m_instrumentSlot);
    // What the voice of the start note (StartSourceNote) will wait for.
    const SynthVoice::StreamRange range
        = SynthVoice::StartStreamRange(TimeToSourceSamples(time), m_rate, !m_keylock, m_keylock);
    if (m_synth.HoldsStream(slot, range.from, range.to - range.from, rate, m_output))
        return true;
    // The range may begin before the first sample, where there is nothing to read, so the request
    // starts at 0 at the earliest.
    m_synth.RequestStreamRead(slot, std::max<int64_t>(range.from, 0), rate, m_output, false);
    return false;
}

bool ClipPlayer::IsStreamImporting()
{
    return m_instrumentSlot >= 0 && m_synth.IsStreamImporting(static_cast<uint32_t>(m_instrumentSlot));
}

// Unlike PrefetchRange this makes one request naming the two ends, and asks for nothing in
// between.
void ClipPlayer::PrefetchSpan(const BeatClock& master, TrackTime from, TrackTime to)
{
    (void)master;
    if (m_instrumentSlot < 0 || !UsableRate())
        return;
    StreamPrefetch prefetch;
    prefetch.instrument = static_cast<uint32_t>(m_instrumentSlot);
    prefetch.rate = m_keylock ? m_rate : 1.0f;
    prefetch.position = TimeToSourceSamples(from);
    prefetch.secondPosition = TimeToSourceSamples(to);
    prefetch.prefetchOnly = true;
    m_synth.PrefetchStream(m_output, prefetch);
}

// The new list replaces earlier requests: pending reads are cancelled first, even if times is
// empty.
void ClipPlayer::PrefetchTimes(const std::vector<int64_t>& times)
{
    if (m_instrumentSlot < 0 || !UsableRate())
        return;
    const auto slot = static_cast<uint32_t>(m_instrumentSlot);
    m_synth.CancelStreamReads(slot, m_output);
    const float rate = m_keylock ? m_rate : 1.0f;
    for (int64_t time : times)
        m_synth.RequestStreamRead(slot, TimeToSourceSamples(time), rate, m_output, true);
}

// Called before a voice starts at another position, rate or key-lock setting, where reads for the
// old one no longer help.
void ClipPlayer::InvalidateStreamReads()
{
    if (m_instrumentSlot >= 0)
        m_synth.InvalidateStreamReads(static_cast<uint32_t>(m_instrumentSlot), m_output);
}

// Records.

void ClipPlayer::GetClipData(ClipData& out) const
{
    out.asset = m_asset;
    out.clipId = static_cast<int32_t>(m_clipId);
    out.name = m_displayName;
    out.gain = m_clipGain;
    // From samples to 100-ns units. lengthBpm is beats by minutes: 441,000 samples with 20 beats
    // last 10 s and give 120. A clip without length gives 0, which avoids the division.
    out.length = truncate(static_cast<double>(m_length) / kSampleRate * kTimeUnitsPerSecond);
    const double minutes = static_cast<double>(m_length) / kSampleRate / 60.0;
    out.lengthBpm = m_length > 0
        ? static_cast<float>(static_cast<double>(static_cast<int64_t>(m_beats) * 4096) / 4096.0 / minutes)
        : 0.0f;
    out.bpm = GetBpm();
    out.continuousPlay = m_continuousPlay;
    out.key = m_beatMap.getKey();
    out.uid = m_uid;
}

// Takes over name, gain and continuous play alone. Asset, length, tempo, key and ids in the record
// are ignored, as they come from SetAsset, Load and the constructor. Null changes nothing.
void ClipPlayer::SetClipData(const ClipData* data)
{
    if (!data)
        return;
    m_displayName = data->name;
    m_clipGain = data->gain;
    m_continuousPlay = data->continuousPlay;
}

} // namespace zo::kesk
