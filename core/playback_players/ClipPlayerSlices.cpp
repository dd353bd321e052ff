// The clip player's slices and scratch voice.
#include <algorithm>
#include <cmath>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/sampler/NoteEvent.h"
#include "core/audio/sampler/SynthEngine.h"
#include "core/audio/sampler/SynthPatch.h"
#include "core/audio/sampler/SynthVoice.h"
#include "core/dsp/ModulationMath.h"
#include "core/playback_players/ClipPlayer.h"
#include "core/playback_players/SliceMode.h"
#include "core/playback_players/TickMath.h"

namespace zo::kesk {

using namespace tick_math;

namespace {

// No slice note is shorter than this many samples.
constexpr double kMinSliceNoteSamples = 650.0;

} // namespace

// Turns a slice into one BeatNote per piece: it works out the length of a piece on the master
// clock, shortens it by the mode's unit and then points each note at its place in the track. The
// early returns leave m_sliceNotes and m_beatNoteMode as they were.
void ClipPlayer::BuildSliceNotes(
    ClipTicks sliceStart, ClipTicks sliceEnd, int32_t pieceCount, int32_t mode, float masterBpm)
{
    const double x = masterBpm;
    // Written as !(x > 0.0) so that NaN is refused together with zero and negative tempos, since x
    // is a divisor below.
    if (!(x > 0.0) || !std::isfinite(x))
        return;
    // A piece count below 1 counts as one piece.
    const int32_t n = std::max(pieceCount, 1);
    const double trackBpm = GetBpm();
    const double bpm = trackBpm > 0.0 ? trackBpm : 120.0;
    // The tempo at which the track really sounds, so x / d converts track beats to master beats. A
    // track without a BPM gets 1.0.
    const double d = trackBpm > 0.0 ? m_rate * trackBpm : 1.0;
    if (!(d > 0.0) || !std::isfinite(d))
        return;
    // A beat is 4096 ticks. A slice of 16384 ticks in four pieces gives piece = 4096 and p = 1.0;
    // with x = 126 and d = 120 the note then covers truncate(1.05 * 4096) = 4300 master ticks.
    const int64_t piece = truncate((sliceEnd - sliceStart).value / 4096.0 / n * 4096.0);
    const double p = piece / 4096.0;
    const int64_t noteTicks = truncate(p * (x / d) * 4096.0);
    m_sliceNoteLength = noteTicks;
    const int64_t noteSamples = truncate(noteTicks / 4096.0 * 60.0 / x * kSampleRate);
    if (noteSamples <= 0)
        return;
    const int64_t trackNoteSamples = trackBpm > 0.0 ? truncate(noteTicks / 4096.0 * 60.0 / trackBpm * kSampleRate) : 0;
    const int64_t sourceNoteSamples = std::min(noteSamples, trackNoteSamples);
    const int64_t bar = trackBpm > 0.0 ? truncate(240.0 / trackBpm * kSampleRate) : 0;
    const int64_t downbeat = m_beatMap.getDownbeat() == TrackAnalysisInfo::kNoDownbeat ? 0 : m_beatMap.getDownbeat();
    // Keeps only the downbeat's place within a four-beat bar, because the beat positions below
    // count from a bar line and not from the downbeat itself.
    int64_t offset = bar > 0 ? floorMod(downbeat, bar) : 0;
    // With keylock, source positions are counted in stretched samples, so the offset has to be
    // divided by the rate just as sourceStart is below.
    if (m_keylock && m_rate != 0.0f && m_rate != 1.0f && UsableRate())
        offset = truncate(offset / static_cast<double>(m_rate));

    const SliceMode& row = SliceMode::ForMode(mode);
    const double unit = row.firstLength / 4096.0;
    double a = unit;
    // Halving the divisor doubles the note. With 2000 samples and a = 4 a note would have 500, so
    // a becomes 2 and the note gets 1000. A unit of zero or less skips the loop and returns just
    // after it.
    while (a > 0.0 && noteSamples / a < kMinSliceNoteSamples)
        a /= 2.0;
    if (!(a > 0.0))
        return;
    // Divides by the mode's own unit, not by the halved a.
    const int64_t noteLength = truncate(p / unit * 4096.0);
    if (row.key == 9) {
        // A note of a beat or more gets a fixed rate. Shorter ones get a quarter of their length
        // in beats, so 2048 ticks gives 0.125.
        if (SynthPatch* wobble = PatchFor(9))
            wobble->lfoRate = noteLength > 4095 ? 0.125f : static_cast<float>(noteLength / 4096.0 * 0.25);
    }
    // Becomes 0 when a is below 1, which is why the reverse case tests it before dividing.
    const auto wholeA = static_cast<int64_t>(a);
    m_sliceNotes.clear();
    for (int32_t i = 0; i < n; ++i) {
        BeatNote note;
        note.tick = truncate(noteTicks / 4096.0 * i / a * 4096.0);
        note.key = static_cast<uint8_t>(row.key);
        note.velocity = 127;
        note.length = noteLength;
        note.duration = truncate(noteSamples / a);
        note.sliceSourceLength = truncate(sourceNoteSamples / a);
        note.rateFactor = static_cast<float>(row.secondLength / 4096.0);
        // Reverse modes take the pieces from last to first and begin each at its upper edge. With
        // four pieces of 4096 ticks and a = 1, note 0 starts at sliceStart + 16384 and note 1 at
        // sliceStart + 12288.
        if (SliceMode::IsReverse(mode))
            note.sourceTick
                = sliceStart.value + truncate(p * (n - 1 - i) * 4096.0) + (wholeA != 0 ? piece / wholeA : 0);
        else
            note.sourceTick = sliceStart.value + truncate(p * i * 4096.0);
        const double beats = note.sourceTick / 4096.0;
        // Synced keylock audio already runs at the master tempo, so beats convert with x. Unsynced
        // keylock uses the track tempo and divides by the rate; without keylock the track's own
        // samples are addressed directly.
        if (m_keylock && m_synced)
            note.sourceStart = offset + truncate(beats * 60.0 / x * kSampleRate);
        else if (m_keylock && UsableRate())
            note.sourceStart = offset + truncate(truncate(beats * 60.0 / bpm * kSampleRate) / m_rate);
        else
            note.sourceStart = truncate(beats * 60.0 / bpm * kSampleRate) + offset;
        m_sliceNotes.push_back(note);
    }
    m_beatNoteMode = 1;
}

// Brake modes play one long note under a filter envelope; the other modes loop over the slice's
// notes. Both paths end by recording the slice, which later calls compare against.
void ClipPlayer::PlaySlice(const BeatClock& master, MasterTicks tick, ClipTicks sliceStart, ClipTicks sliceEnd,
    int32_t pieceCount, int32_t mode, bool continuePlaying)
{
    const float x = master.GetBpm();
    const int32_t n = std::max(pieceCount, 1);
    ClipTicks position = 0;
    if (SliceMode::IsBrake(mode)) {
        // A repeated call for the same slice must not start the brake again from its beginning.
        if (continuePlaying && m_slicePlaying && sliceStart == m_sliceStart)
            return;
        // While a scratch voice has the clip, only the request is recorded; no notes are built and
        // nothing is started.
        if (m_scratchActive || m_scratchReleasePending) {
            m_slicePlaying = 1;
            m_sliceMode = mode;
            m_sliceStart = sliceStart;
            m_sliceEnd = sliceEnd;
            return;
        }
        FlushAndStop(master, tick);
        m_sliceNotes.clear();
        // The brake runs over the slice (mode 10) or twice its length (mode 9).
        double bpm = GetBpm() > 0.0f ? GetBpm() * m_rate : 120.0 * m_rate;
        if (m_synced)
            bpm = x;
        // A four-beat slice at 120 BPM gives 2 seconds of decay, or 4 seconds in mode 9.
        const double ticks = static_cast<double>((sliceEnd - sliceStart).value) * (mode == 9 ? 2.0 : 1.0);
        const double seconds = bpm > 0.0 ? ticks / 4096.0 * 60.0 / bpm : 0.0;
        if (SynthPatch* brake = PatchFor(2)) {
            brake->filterEnvelope = EnvelopeBlock();
            brake->filterEnvelope.decayKnob = secondsToKnob(static_cast<float>(seconds));
        }
        BuildSliceNotes(sliceStart, sliceStart + kMaxLoopTicks, 1, mode, x);
        if (m_playing)
            EndLooping(master, tick, 0, false);
        else
            Start(master, tick, 0, false);
    } else {
        if (!m_scratchActive && !m_hold)
            FlushAndStop(master, tick);
        int64_t from = 0; // the source tick playing now
        if (continuePlaying) {
            int64_t playing = 0;
            GetPosition(master, tick, playing);
            // Maps the playing tick back to the track through the old notes, so this has to run
            // before BuildSliceNotes replaces them. At tick 5000, a note at tick 4096 with
            // rateFactor 0.5 and sourceTick 8192 gives 8644.
            for (const BeatNote& note : m_sliceNotes) {
                if (note.tick <= playing && playing < note.tick + note.length) {
                    from = truncate((playing - note.tick) / 4096.0 * note.rateFactor * 4096.0) + note.sourceTick;
                    break;
                }
            }
        }
        BuildSliceNotes(sliceStart, sliceEnd, n, mode, x);
        if (continuePlaying && !m_sliceNotes.empty()) {
            bool found = false;
            for (const BeatNote& note : m_sliceNotes) {
                const int64_t range = truncate(note.rateFactor * note.length / 4096.0 * 4096.0);
                // The inverse mapping, through the new notes. A rateFactor of zero or less gives
                // an empty range and cannot match, so the division below it never sees zero.
                if (note.sourceTick <= from && from < note.sourceTick + range) {
                    position = truncate((from - note.sourceTick) / 4096.0 / note.rateFactor * 4096.0) + note.tick;
                    found = true;
                    break;
                }
            }
            if (!found) {
                const BeatNote& first = m_sliceNotes.front();
                const int64_t range = truncate(first.rateFactor * first.length / 4096.0 * 4096.0);
                // No new note covers the old place, so it is wrapped into the first note: with
                // sourceTick 0 and a range of 4096, 5000 becomes 904.
                const int64_t wrapped = range > 0 ? floorMod(from - first.sourceTick, range) : 0;
                position = first.rateFactor > 0.0f ? truncate(wrapped / first.rateFactor) : 0;
            }
        }
        const SliceMode& row = SliceMode::ForMode(mode);
        double beats = ((sliceEnd - sliceStart).value / 4096.0) / (row.firstLength / 4096.0);
        // Doubling zero would never end the loop below, so an empty slice or a stopped master has
        // to leave here.
        if (!(beats > 0.0) || !(x > 0.0f))
            return;
        while (ticksToSamples(beats * 4096.0, x) < n * 650)
            beats *= 2.0;
        const double d = GetBpm() > 0.0f ? m_rate * GetBpm() : 1.0;
        const int64_t loopEnd = truncate(beats * (x / d) * 4096.0);
        StartLooping(
            master, tick, 0, mode == 15 ? truncate(loopEnd * 1.5) : loopEnd, mode == 16 ? kNoPosition : position);
    }
    // Reverse modes count down from the slice's end: in a slice from 0 to 16384, position 1000
    // means source tick 15384.
    const ClipTicks sourceTick = SliceMode::IsReverse(mode) ? sliceEnd - position : sliceStart + position;
    m_startSourceSample = TimeToSamplesUnlocked(TicksToTime(sourceTick));
    m_sliceStart = sliceStart;
    m_sliceEnd = sliceEnd;
    m_pieceCount = n;
    m_sliceMode = mode;
    m_slicePlaying = 1;
}

void ClipPlayer::ReleaseSlice(const BeatClock& master, MasterTicks tick)
{
    FlushAndStop(master, tick);
    m_slicePlaying = 0;
    m_sliceNotes.clear();
    // Undoes the 1 set by BuildSliceNotes: only a synced clip stays in beat note mode.
    m_beatNoteMode = m_synced;
}

// The scratch voice.

void ClipPlayer::ScratchTo(TrackTime time, bool release, int64_t spare, int64_t brakeTime, bool voiceFlag)
{
    if (m_instrumentSlot < 0)
        return;
    const auto slot = static_cast<uint32_t>(m_instrumentSlot);
    const int64_t target = TimeToSamplesUnlocked(time);
    // Only the first call of a scratch starts a voice. Later calls find m_scratchActive set and
    // just move that voice to the new target.
    if (!m_scratchActive) {
        m_synth.NoteOffAll(0, m_instrumentSlot);
        m_scratchActive = 1;
        NoteEvent event;
        event.instrument = slot;
        event.key = 1;
        event.velocity = 127;
        event.gain = m_noteGain;
        event.output = static_cast<uint32_t>(std::max(m_output, 0));
        event.startPosition = target;
        event.scratch = true;
        event.preRoll = true;
        event.prefetch = true;
        event.rate = 1.0f;
        event.followJog = voiceFlag;
        if (m_scratchLoopStart != m_scratchLoopEnd) {
            event.scratchLoopStart = TimeToSamplesUnlocked(TicksToTime(m_scratchLoopStart));
            event.scratchLoopEnd = TimeToSamplesUnlocked(TicksToTime(m_scratchLoopEnd));
            // The loop's end is exclusive, so a target equal to it also starts from the loop's
            // beginning.
            if (m_slicePlaying && (target < event.scratchLoopStart || target >= event.scratchLoopEnd))
                event.startPosition = event.scratchLoopStart;
        }
        m_synth.NoteOn(event);
        // Read after NoteOn, since nothing above sets it. The serial is how later calls find this
        // voice again.
        m_scratchSerial = event.serial;
    }
    m_synth.RequestStreamRead(slot, target, 1.0f, m_output, false);
    m_synth.ScratchVoice(
        m_scratchSerial, target, !release, TimeToSamplesUnlocked(spare), TimeToSamplesUnlocked(brakeTime));
}

// Releases only the scratch voice (the clip's other notes keep playing).
void ClipPlayer::ReleaseScratchVoice(EngineSamples sample)
{
    if (m_scratchSerial == 0)
        return;
    for (int i = 0; i < SynthEngine::kVoiceCount; ++i) {
        SynthVoice* voice = m_synth.GetVoice(i);
        if (voice && voice->IsActive() && voice->GetSerial() == m_scratchSerial)
            voice->Release(sample.value);
    }
}

void ClipPlayer::EndScratch(MasterTicks tick, const BeatClock* master)
{
    if (!m_scratchActive)
        return;
    ReleaseScratchVoice(tick != 0 && master ? master->TickToSample(tick.value) : 0);
    m_scratchActive = 0;
}

void ClipPlayer::PollScratchVoice(const BeatClock& master)
{
    (void)master;
    if ((!m_scratchActive && !m_scratchReleasePending) || m_jogScratch)
        return;
    int64_t position = 0;
    // The voice no longer exists, so both flags are dropped; otherwise the clip would keep
    // reporting a scratch.
    if (!m_synth.GetVoicePosition(m_scratchSerial, position)) {
        m_scratchActive = 0;
        m_scratchReleasePending = 0;
        return;
    }
    // A released voice may still be coasting. It counts as stopped once two polls in a row read
    // the same position, so the last position has to be stored on each poll.
    if (m_scratchReleasePending && position == m_lastScratchPosition) {
        ReleaseScratchVoice(0);
        m_scratchActive = 0;
        m_scratchReleasePending = 0;
    }
    m_lastScratchPosition = position;
}

bool ClipPlayer::IsBeforeScratchRelease(const BeatClock& master, MasterTicks tick) const
{
    return m_scratchReleaseSample != 0 && EngineSamples(master.TickToSample(tick.value)) < m_scratchReleaseSample;
}

void ClipPlayer::SetScratchLoop(ClipTicks start, ClipTicks end)
{
    if (start == m_scratchLoopStart && end == m_scratchLoopEnd)
        return;
    // Stored even when no voice exists, because ScratchTo reads the pair when it starts one. Equal
    // ends mean no loop.
    m_scratchLoopStart = start;
    m_scratchLoopEnd = end;
    if (m_scratchSerial == 0)
        return;
    if (start == end)
        m_synth.SetVoiceLoop(m_scratchSerial, 0, 0);
    else
        m_synth.SetVoiceLoop(
            m_scratchSerial, TimeToSamplesUnlocked(TicksToTime(start)), TimeToSamplesUnlocked(TicksToTime(end)));
}

bool ClipPlayer::GetScratchSpeed(float& out) const
{
    float rate = 0.0f;
    const bool scratching = m_synth.GetScratchRate(m_scratchSerial, rate);
    // out is written even when the result is false; a rate that is not finite becomes 0 before the
    // clamp, which would let NaN through.
    out = std::clamp(std::isfinite(rate) ? rate : 0.0f, -8.0f, 8.0f);
    return scratching;
}

} // namespace zo::kesk
