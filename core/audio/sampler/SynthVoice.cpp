#include "core/audio/sampler/SynthVoice.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/audio/sampler/SampleData.h"
#include "core/audio/stream/StreamEngineMgr.h"
#include "core/audio/stream/StreamReadRequest.h"
#include "core/dsp/CubicInterpolation.h"
#include "core/dsp/DspPrimitives.h"
#include "core/dsp/ModulationMath.h"
#include "vekit/base/DeviceClass.h"
#include "vekit/base/RealtimeLog.h"

namespace zo::kesk {

namespace {

constexpr int64_t kBlockFrames = 128;
constexpr float kStepOne = 524288.0f; // 0x80000: one source frame per output frame
constexpr int64_t kSegmentFade = 1023;
constexpr int64_t kScratchFloor = -441000;
// A scratching voice below this rate fades out, and below kScratchFilterRate
// its low-pass holds this knob.
constexpr float kScratchSilentRate = 0.03f;
constexpr float kScratchFilterRate = 0.2f;

int32_t stepFor(float rate)
{
    return saturateToInt32(static_cast<double>(rate) * kStepOne);
}

// The source frames a voice travels in its kPreRoll pre-roll samples, so that
// its start position sounds exactly at the start sample: rate frames a sample
// when resampled; time-stretched positions count stretched frames, one a
// sample.
int64_t sourcePreRoll(float rate, bool resampled, bool timeStretched)
{
    return (resampled && !timeStretched && rate != 1.0f)
        ? std::llround(static_cast<double>(SynthVoice::kPreRoll) * rate)
        : SynthVoice::kPreRoll;
}

// The source frames a voice reads for `frames` output frames: the resampler
// reads |step| source frames an output frame, and two more to interpolate.
int64_t sourceSpan(int64_t frames, int32_t step, bool resampled)
{
    return resampled ? (frames * std::abs(static_cast<int64_t>(step)) >> 19) + 2 : frames;
}

// What a voice at source frame `position`, reading `span` frames forward, asks
// its stream to hold.
SynthVoice::StreamRange forwardRange(int64_t position, int64_t span)
{
    return { position - SynthVoice::kStreamMargin, position + span + SynthVoice::kStreamMargin };
}

void clearFrames(int32_t* buf, int64_t count)
{
    if (count > 0)
        clearSamples(buf, static_cast<int>(count));
}

} // namespace

SynthVoice::SynthVoice()
    : m_patch(std::make_unique<SynthPatch>())
{
    m_lfo = SynthLfo();
    m_gate.Reset();
    m_ampEnvelope.Clear();
    m_filterEnvelope.Clear();
    m_ampSmoother.Reset();
    m_filterLeft.Clear();
    m_filterRight.Clear();
    m_drive.Reset();
    m_precise = isFastDeviceForSynth();
    Reset();
}

SynthVoice::~SynthVoice() = default;

void SynthVoice::Reset()
{
    m_position = m_carry = 0;
    m_active.store(false, std::memory_order_relaxed);
    m_released.store(false, std::memory_order_relaxed);
    m_releaseNow.store(false, std::memory_order_relaxed);
    m_releaseRequest.store(-1, std::memory_order_relaxed);
    m_resampled = false;
    m_loopStart = m_loopEnd = 0;
    m_startTime = 0;
    m_stopTime.store(0, std::memory_order_relaxed);
    m_ratePosition = 0;
    m_filterType = 0;
    m_started = false;
    m_instrument.store(-1, std::memory_order_relaxed);
    m_output.store(-1, std::memory_order_relaxed);
    m_gainLeft = m_gainRight = kUnityGain;
    m_loopOn = true;
    m_serial.store(0, std::memory_order_relaxed);
    m_rootKey = 0;
    // Group membership is not note state: a group voice stays reserved.
    m_zoneGain = m_pan = 0.0f;
    m_releasedAt.store(0, std::memory_order_relaxed);
    m_mono = true;
    m_rate = 1.0f;
    m_step = 0x80000;
    m_phase = 0;
    m_scratch = false;
    m_scratchGain = 0;
    m_barLength = 0;
    m_lfoSyncPending = true;
    m_lastScratchPosition = kNoScratchPosition;
    m_targetRate = 0.0f;
    m_rampOn = false;
    m_rampStep = 0.0f;
    m_preRoll = m_timeStretched = m_primed = m_jogEngaged = m_streamReady = false;
    m_startWaited = 0;
    m_noteStartPosition = 0;
    m_behind = 0;
    m_runShift = 0;
    m_waitsForStream = true;
    m_followChecked = m_carriesRun = false;
    m_lateFrames = 0;
    m_waitForLoop = false;
    m_sample.store(nullptr, std::memory_order_relaxed);
    m_scratchRate = m_scratchFraction = 0.0f;
    m_jogScale = 1.6f;
    m_rateAverager.Reset(0);
    m_rateSmoother.reset();
    m_preRollDistance = 0;
    m_ending = false;
    m_rateRequested.store(false, std::memory_order_relaxed);
    m_loopRequested.store(false, std::memory_order_relaxed);
    m_scratchMoveRequested.store(false, std::memory_order_relaxed);
    m_reportedPosition.store(0, std::memory_order_relaxed);
    m_reportedScratchRate.store(0.0f, std::memory_order_relaxed);
}

void SynthVoice::SetSample(SampleData* sample)
{
    m_sample.store(sample, std::memory_order_release);
    if (!sample)
        return;
    const SampleInfo& info = sample->GetInfo();
    m_loopStart = info.loopStart;
    m_loopEnd = info.loopEnd;
    m_mono = sample->GetChannels() <= 1;
    if (m_loopEnd == 0)
        m_loopEnd = sample->GetLength();
}

void SynthVoice::SetZone(const SynthZone& zone)
{
    m_rootKey = zone.rootKey;
    m_loopOn = zone.loop;
    m_zoneGain = zone.gain;
    m_pan = zone.pan;
}

void SynthVoice::Configure(const SynthPatch& patch)
{
    *m_patch = patch;
    if (patch.lfoSynced) {
        m_lfo.ResetPeriod(static_cast<int64_t>(static_cast<double>(patch.lfoRate) * m_barLength));
        m_lfoSyncPending = true;
    } else {
        m_lfo.ResetPeriod(patch.lfoRate > 0.0f ? static_cast<int64_t>(44100.0f / patch.lfoRate) : 0);
        m_lfo.SetPhase(patch.lfoPhase);
    }
    m_lfo.shape = patch.lfoShape;
    m_ampEnvelope.Configure(patch.ampEnvelope);
    m_filterEnvelope.Configure(patch.filterEnvelope);
    if (patch.filterOn)
        m_drive.SetAmount(patch.drive);
    else
        m_drive.Reset();
}

void SynthVoice::SetGain(float gain)
{
    m_gate.SetGain(gain);
}

void SynthVoice::SetScratch(bool on, int64_t loopStart, int64_t loopEnd)
{
    m_scratch = on;
    if (!on)
        return;
    m_follower.SetMode(2);
    m_loopOn = loopStart != loopEnd;
    if (m_loopOn) {
        m_loopStart = loopStart;
        m_loopEnd = loopEnd;
    }
}

void SynthVoice::Start(const NoteEvent& event)
{
    SampleData* sample = GetSample();
    m_preRollDistance = 0;
    m_streamReady = false;
    m_startWaited = 0;
    m_behind = 0;
    m_runShift = 0;
    m_waitsForStream = true;
    m_followChecked = m_carriesRun = false;
    m_lateFrames = 0;
    if (event.resampled || event.timeStretched) {
        m_rate = event.rate;
        m_step = stepFor(m_rate);
        m_timeStretched = event.timeStretched;
        m_resampled = event.resampled;
    }
    for (int i = 0; i < std::min(m_patch->routeCount, SynthPatch::kRouteCount); ++i) {
        if (m_patch->routes[i].destination == 1 || m_patch->routes[i].destination == 12)
            m_resampled = true;
    }
    // In double, a 44.1 kHz sample keeps the rate bit for bit: the stream
    // engine finds stretched blocks by their exact rate, and a float product
    // is one unit off for some rates (0.952), which then never match.
    if (sample && !event.scratch)
        m_rate = static_cast<float>(static_cast<double>(m_rate) * sample->GetSampleRate() / 44100.0);
    if (!(m_rate > 0.0f) || !std::isfinite(m_rate))
        return;

    m_step = stepFor(m_rate);
    m_phase = 0;
    if (event.loopStart < event.loopEnd) {
        m_loopOn = true;
        m_loopStart = event.loopStart;
        m_loopEnd = event.loopEnd;
    }

    int64_t t = event.start;
    int64_t p = event.startPosition;
    int64_t base = event.sliceBase != 0 ? event.sliceBase : event.sliceBaseAlternate;
    if (event.preRoll) {
        const int64_t preRolled = sourcePreRoll(m_rate, m_resampled, m_timeStretched);
        t -= kPreRoll;
        p -= preRolled;
        base -= preRolled;
        m_preRoll = true;
    }
    const int64_t pattern = m_patch->patternLength;
    if (m_loopOn && pattern > 0 && !event.scratch && !m_patch->oneShot)
        p = p >= 0 ? p % pattern : p + pattern * ((-p) / pattern + 1);

    m_started = false;
    m_position = m_ratePosition = p;
    m_noteStartPosition = p;
    m_carry = 0;

    if (event.scratch) {
        m_resampled = true;
        m_scratchGain = 0;
        m_filterLeft.Clear();
        m_filterRight.Clear();
        m_filterType = SynthFilter::LowPass;
        m_waitForLoop = event.startPosition < m_loopStart || m_loopEnd < p;
    } else if (m_patch->filterOn) {
        m_filterLeft.Clear();
        m_filterRight.Clear();
        m_filterType = m_patch->filterType;
    }

    if (event.sliceSourceLength != 0) {
        const int64_t s = event.sliceSourceLength;
        const int64_t d = event.sliceDestinationLength;
        m_patch->segments[0] = { base, base };
        m_patch->segments[1] = { base + s, base + d };
        m_patch->segments[2] = { base + s + 4096, base + d + 4096 };
    }

    if (sample && event.prefetch && sample->IsStreamed()) {
        // Start runs on the main thread: its ring is the main one.
        StreamReadRequest request;
        request.wave = static_cast<uint32_t>(sample->GetWaveId());
        request.position = p;
        request.rate = m_resampled ? 1.0f : m_rate;
        request.kind = StreamReadRequest::kPrefetch;
        const int deck = static_cast<int>(event.output);
        StreamEngineMgr::Global().RequestRead(deck, request);
        if (m_loopOn) {
            request.position = m_loopStart;
            StreamEngineMgr::Global().RequestRead(deck, request);
        }
    }

    m_ampSmoother.Reset();
    Trigger(t, event.stop, std::clamp(static_cast<float>(event.velocity) / 127.0f, 0.0f, 1.0f));
}

void SynthVoice::Trigger(int64_t start, int64_t stop, float velocity)
{
    SampleData* sample = GetSample();
    m_velocity = velocity;
    m_lfo.Restart();
    const float db = m_zoneGain + m_patch->gain + velocity * m_patch->velocityGain;
    const double g = std::pow(10.0, db / 20.0);
    m_gainLeft = saturateToInt32(g * (m_pan < 0.0f ? 1.0 : 1.0 - m_pan) * 16777216.0);
    m_gainRight = saturateToInt32(g * (m_pan < 0.0f ? 1.0 + m_pan : 1.0) * 16777216.0);
    m_startTime = start;
    if (m_patch->oneShot && sample) {
        const double length = static_cast<double>(sample->GetLength());
        stop = start + static_cast<int64_t>(m_rate != 0.0f ? length / m_rate : length);
    }
    if (!sample) {
        m_stopTime.store(stop, std::memory_order_relaxed);
        return;
    }
    if (m_patch->ampEnvelopeOn) {
        m_ampEnvelope.Trigger();
    } else {
        m_gate.Open();
        if (m_preRoll && stop != 0)
            stop -= kPreRoll;
    }
    m_stopTime.store(stop, std::memory_order_relaxed);
    m_filterEnvelope.Trigger();
    m_releaseNow.store(false, std::memory_order_relaxed);
    m_releaseRequest.store(-1, std::memory_order_relaxed);
    m_released.store(false, std::memory_order_relaxed);
    m_ending = false;
    m_active.store(true, std::memory_order_release);
}

void SynthVoice::Release(int64_t time)
{
    // Taken by the audio thread at its next chunk, which alone reads the
    // patch and the pre-roll of a voice that may be set up again meanwhile.
    if (time == 0)
        m_releaseNow.store(true, std::memory_order_relaxed);
    else
        m_releaseRequest.store(time, std::memory_order_relaxed);
}

void SynthVoice::Retune(int32_t key, float velocity)
{
    double rate = std::exp2((key - 69) / 12.0) / std::exp2((m_rootKey - 69) / 12.0);
    if (SampleData* sample = GetSample())
        rate = rate * sample->GetSampleRate() / 44100.0;
    m_rate = static_cast<float>(rate);
    m_step = stepFor(m_rate);
    if (!(m_rate > 0.0f))
        return;
    if (!m_patch->legato)
        Trigger(0, 0, velocity);
}

void SynthVoice::SetRate(const float& rate)
{
    m_requestedRate.store(rate, std::memory_order_relaxed);
    m_rateRequested.store(true, std::memory_order_release);
}

void SynthVoice::SetLoop(int64_t start, int64_t end)
{
    m_requestedLoopStart.store(start, std::memory_order_relaxed);
    m_requestedLoopEnd.store(end, std::memory_order_relaxed);
    m_loopRequested.store(true, std::memory_order_release);
}

void SynthVoice::ScratchMove(int64_t position, bool touching, int64_t /*spare*/, int64_t brakeFrames)
{
    m_requestedScratchPosition.store(position, std::memory_order_relaxed);
    m_requestedTouching.store(touching, std::memory_order_relaxed);
    m_requestedBrakeFrames.store(brakeFrames, std::memory_order_relaxed);
    m_scratchMoveRequested.store(true, std::memory_order_release);
}

bool SynthVoice::GetPosition(int64_t& out) const
{
    out = m_reportedPosition.load(std::memory_order_relaxed);
    return IsActive();
}

bool SynthVoice::GetScratchRate(float& out) const
{
    out = std::clamp(m_reportedScratchRate.load(std::memory_order_relaxed), -8.0f, 8.0f);
    return m_scratch;
}

bool SynthVoice::GetReleaseAge(int64_t time, int64_t& out) const
{
    if (!IsActive() || !m_released.load(std::memory_order_relaxed))
        return false;
    out = time - m_releasedAt.load(std::memory_order_relaxed);
    return true;
}

// Audio thread: applies the requests of the main thread once per chunk.
void SynthVoice::TakePendingRequests()
{
    // Releases: nothing for a released or one-shot voice.
    const bool ignoreRelease = m_released.load(std::memory_order_relaxed) || m_patch->oneShot;
    if (ignoreRelease)
        m_releaseNow.store(false, std::memory_order_relaxed);
    const int64_t releaseAt = m_releaseRequest.exchange(-1, std::memory_order_relaxed);
    if (releaseAt > 0 && !ignoreRelease && !m_releaseNow.load(std::memory_order_relaxed)) {
        const int64_t at = m_preRoll ? releaseAt - kPreRoll : releaseAt;
        const int64_t stop = m_stopTime.load(std::memory_order_relaxed);
        if (stop == 0 || at < stop)
            m_stopTime.store(at, std::memory_order_relaxed);
    }
    if (m_rateRequested.exchange(false, std::memory_order_acquire)) {
        const float rate = m_requestedRate.load(std::memory_order_relaxed);
        if (std::isfinite(rate)) {
            m_rate = rate;
            m_step = stepFor(rate);
        }
    }
    if (m_loopRequested.exchange(false, std::memory_order_acquire)) {
        const int64_t start = m_requestedLoopStart.load(std::memory_order_relaxed);
        const int64_t end = m_requestedLoopEnd.load(std::memory_order_relaxed);
        m_loopOn = start != end;
        if (m_loopOn) {
            m_loopStart = start;
            m_loopEnd = end;
        }
    }
    if (m_scratchMoveRequested.exchange(false, std::memory_order_acquire)) {
        const int64_t position = m_requestedScratchPosition.load(std::memory_order_relaxed);
        const bool touching = m_requestedTouching.load(std::memory_order_relaxed);
        const int64_t brake = m_requestedBrakeFrames.load(std::memory_order_relaxed);
        if (m_lastScratchPosition != kNoScratchPosition) {
            if (touching) {
                m_follower.SetMode(2);
                m_follower.Push(true, static_cast<float>(position - m_lastScratchPosition) / 44100.0f / 12.0f);
                m_lastScratchPosition = position;
            } else {
                m_follower.SetMode(0);
                if (brake != 0) {
                    m_targetRate = std::clamp(m_targetRate, -8.0f, 8.0f);
                    m_rampOn = true;
                    m_rampStep = -(m_targetRate / (static_cast<float>(brake) / kBlockFrames));
                }
                m_lastScratchPosition = kNoScratchPosition;
            }
        } else {
            if (touching)
                m_follower.SetMode(2);
            m_lastScratchPosition = position;
        }
    }
}

// Audio thread: the rate of one scratch block.
float SynthVoice::BlockScratchRate(const VoiceRenderContext& context)
{
    float r;
    if (context.jogActive || m_followJog) {
        m_targetRate = context.jogVelocity;
        m_jogScale = context.jogScale;
        if (!m_jogEngaged) {
            m_rateAverager.Reset(0);
            m_rateSmoother.reset();
        }
        m_jogEngaged = true;
        r = m_targetRate;
    } else {
        r = m_rampOn ? m_targetRate + m_rampStep : m_follower.Step(0.0f);
        m_targetRate = r;
        if (m_jogEngaged) {
            r = m_rate;
            m_targetRate = r;
            m_rampOn = true;
            m_rampStep = 0.0f;
        }
        m_jogEngaged = false;
    }
    if (!std::isfinite(r))
        r = 0.0f;
    m_step = stepFor(r);
    m_scratchRate = r;
    const float magnitude = std::fabs(r);
    const float knob = magnitude < kScratchFilterRate ? kScratchFilterRate : std::min(magnitude, 1.0f);
    m_filterLeft.Set(m_filterType, knob, 0.0f);
    m_filterRight.Set(m_filterType, knob, 0.0f);
    return r;
}

// Audio thread: no allocation, lock or log.
void SynthVoice::Render(VoiceRenderContext& c)
{
    SampleData* sample = GetSample();
    if (!sample || !m_active.load(std::memory_order_acquire))
        return;
    m_jogTicks = c.jogTicks;
    TakePendingRequests();
    const int64_t t0 = c.time;
    const int64_t n = c.frames;

    const int64_t stop = m_stopTime.load(std::memory_order_relaxed);
    bool releasing = false;
    if (m_releaseNow.exchange(false, std::memory_order_relaxed)) {
        m_ampEnvelope.SetReleaseAt(0);
        m_filterEnvelope.SetReleaseAt(0);
        m_gate.Close(0);
        m_releasedAt.store(t0, std::memory_order_relaxed);
        releasing = true;
    } else if (!m_released.load(std::memory_order_relaxed) && stop != 0 && stop < t0 + n) {
        m_ampEnvelope.SetReleaseAt(stop - t0);
        m_filterEnvelope.SetReleaseAt(stop - t0);
        m_gate.Close(stop - t0);
        m_releasedAt.store(stop, std::memory_order_relaxed);
        releasing = true;
    }
    if (releasing) {
        m_released.store(true, std::memory_order_relaxed);
        if (!m_started) {
            m_active.store(false, std::memory_order_release);
            return;
        }
    }
    if (t0 + n < m_startTime)
        return;
    const int64_t offset = std::max<int64_t>(m_startTime - t0, 0);
    const int64_t frames = n - offset;
    if (frames < 1)
        return;
    if (!m_patch->ampEnvelopeOn && m_gate.IsMuted()) {
        m_ratePosition += n;
        if (m_released.load(std::memory_order_relaxed))
            m_active.store(false, std::memory_order_release);
        return;
    }

    const int64_t positionBefore = m_position;
    int16_t fadeTarget = m_scratchGain;
    for (int64_t h = 0; h < frames && !m_ending; h += kBlockFrames) {
        const int64_t g = std::min(frames - h, kBlockFrames);
        if (m_scratch) {
            const float r = BlockScratchRate(c);
            fadeTarget = std::fabs(r) < kScratchSilentRate ? 0 : 0x7fff;
        }
        ProcessBlock(c.gridTime + h, c, c.workLeft + h, c.workRight + h, g);
        if (m_ending) {
            clearFrames(c.workLeft + h + g, frames - h - g);
            clearFrames(c.workRight + h + g, frames - h - g);
        }
    }

    const int count = static_cast<int>(frames);
    if (m_scratch) {
        applyGainQ15(c.workLeft, count, m_scratchGain, fadeTarget);
        applyGainQ15(c.workRight, count, m_scratchGain, fadeTarget);
        m_scratchGain = fadeTarget;
        m_filterLeft.Process(c.workLeft, count);
        m_filterRight.Process(c.workRight, count);
    }
    mixSamplesFixedGain(c.workLeft, count, m_gainLeft, c.outLeft + offset);
    mixSamplesFixedGain(c.workRight, count, m_gainRight, c.outRight + offset);

    int64_t reported = m_timeStretched ? std::llround(static_cast<double>(m_ratePosition) * m_rate) : m_position;
    if (m_preRoll) {
        const auto travelled = static_cast<int32_t>(m_position - positionBefore);
        m_preRollDistance += std::abs(static_cast<int64_t>(travelled));
        if (m_preRollDistance <= kPreRoll - 1)
            reported += kPreRoll - m_preRollDistance;
    }
    if (c.positionReport)
        c.positionReport->store(reported, std::memory_order_relaxed);
    if (c.timeReport)
        c.timeReport->store(t0 + n, std::memory_order_relaxed);
    m_reportedPosition.store(reported, std::memory_order_relaxed);
    m_reportedScratchRate.store(m_targetRate, std::memory_order_relaxed);
    m_started = true;
    if (m_ending) {
        ReportLateStream();
        m_ending = false;
        m_active.store(false, std::memory_order_release);
    }
}

// Audio thread.
bool SynthVoice::BeginsIn(int64_t time, int64_t frames) const
{
    return !m_started && !m_followChecked && m_startTime <= time + frames;
}

// Audio thread. The next beat's note is due at its own time from its own
// place in the track; a voice before it that waited for its stream is still
// that many frames short of it, so the note starts where that voice is: the
// track goes on without a splice, late by the wait.
void SynthVoice::FollowOn(const SynthVoice* before, int64_t time)
{
    m_followChecked = true;
    if (m_started || m_scratch || !(m_resampled || m_timeStretched) || m_patch->reverse)
        return;
    // A note that reached the audio thread after its time (its deck's thread
    // held up): the first of a run starts now from its first frame and plays
    // that much behind.
    const int64_t late = std::max<int64_t>(time - m_startTime, 0);
    if (!before) {
        m_carriesRun = true; // the first voice of a deck's run
        m_behind = late;
        return;
    }
    // The voice before may begin in this buffer too (settled just before
    // this one): it has not sounded yet, but its place and lateness are known.
    const bool beforeBegun = before->m_started || before->m_followChecked;
    if (before->m_scratch || !beforeBegun || m_resampled != before->m_resampled
        || m_timeStretched != before->m_timeStretched || m_rate != before->m_rate || before->m_patch->reverse
        || before->m_startTime >= m_startTime)
        return;
    // Source frames a voice travels in `frames` output frames.
    const auto travelled = [this](int64_t frames) {
        return m_timeStretched ? frames : std::llround(static_cast<double>(frames) * m_rate);
    };
    const int64_t due = before->m_noteStartPosition + travelled(m_startTime - before->m_startTime);
    if (std::llabs(due - m_noteStartPosition) > kFollowTolerance)
        return; // a jump, a loop, a new tempo: not the same run
    m_carriesRun = true;
    m_behind = before->m_behind;
    // The deck already sounds (the voice before is past its own wait): a
    // stream late now plays as silence while the deck plays on, so that it
    // comes back on the beats it should be on. Held, the deck would stay
    // behind by the wait for the rest of its play, off its beat in a mix.
    m_waitsForStream = !before->m_streamReady;
    // The run goes on from where the voice before really is: its note's
    // place as it was carried, moved on by the time between the two starts,
    // less the wait. The rounding of the two notes' places (a frame or two,
    // or a tick's worth when a new beat grid lands under a playing deck) is
    // then never heard as a splice. Only where a voice travels whole source
    // frames, though: at any other rate the rounded travel is off by a
    // fraction of a frame a beat, which carried on would add up to a drift
    // against the grid (and against a deck synced to it), so each note there
    // takes its own place again.
    const bool travelsWholeFrames = m_timeStretched || m_rate == 1.0;
    m_runShift = travelsWholeFrames ? before->m_runShift + (due - m_noteStartPosition) : 0;
    // A note that came late starts where the voice before it has got to by
    // then: that voice sounded on until now (or, begun in this buffer too,
    // sounds from now), so the run goes on without a repeat, as far behind
    // as before.
    const int64_t back = travelled(m_behind) - m_runShift - travelled(late);
    m_position -= back;
    m_ratePosition -= back;
}

// Audio thread: a stream that came late on a starved machine is said in
// the log, with the silence it cost, so that a hole in the output can be
// told from one the player made.
void SynthVoice::ReportLateStream()
{
    if (m_lateFrames == 0)
        return;
    zo::logger::RealtimeLog::report(zo::logger::RealtimeEvent::kStreamUnderrun, m_lateFrames, GetOutput());
    m_lateFrames = 0;
}

// Audio thread.
void SynthVoice::ProcessBlock(int64_t gridTime, VoiceRenderContext& c, int32_t* left, int32_t* right, int64_t g)
{
    const int count = static_cast<int>(g);
    bool silence = false;
    if (m_scratch) {
        ReadScratch(c, g, left, right);
        if (m_mono)
            copySamples(left, count, right);
    } else if (!m_streamReady && m_waitsForStream && !HoldsStreamAhead(g, true)
        && m_startWaited < kMaxStartWaitFrames) {
        // Waiting for the stream: silence, the position held.
        m_startWaited += g;
        m_behind += g;
        clearSamples(left, count);
        clearSamples(right, count);
        if (m_released.load(std::memory_order_relaxed))
            End();
        return;
    } else if (m_resampled || m_timeStretched) {
        // A voice that had to wait for its stream (one started again mid-play
        // at a new rate or place, whose blocks a starved streamer had not
        // made yet) played that wait as silence: it is reported with the rest.
        if (!m_streamReady)
            m_lateFrames += m_startWaited;
        m_streamReady = true;
        const bool ok
            = m_resampled ? ReadResampled(c, g, left, right) : ReadStream(g, 0, left, right, m_patch->reverse);
        if (m_resampled && m_mono)
            copySamples(left, count, right);
        silence = !m_primed && !ok;
        if (!ok && (m_primed || !m_waitsForStream)) {
            m_lateFrames += g;
        } else if (ok) {
            ReportLateStream();
            m_primed = true;
        }
        m_ratePosition = m_position;
    } else {
        ReadSegments(m_ratePosition, g, false, c.scratchLeft, c.scratchRight, left);
        ReadSegments(m_ratePosition, g, true, c.scratchLeft, c.scratchRight, right);
        m_ratePosition += g;
        m_position = m_ratePosition;
    }

    if (m_patch->routeCount > 0 || m_patch->filterOn)
        Modulate(gridTime, left, right, g);

    if (m_patch->ampEnvelopeOn) {
        if (m_ampEnvelope.IsEnded() && m_ampSmoother.IsSilent())
            End();
        m_ampSmoother.SetTarget(m_ampEnvelope.GetValue());
        m_ampSmoother.Process(left, right, count);
        m_ampEnvelope.Advance(g);
        return;
    }
    if (silence) {
        clearSamples(left, count);
        clearSamples(right, count);
        if (m_released.load(std::memory_order_relaxed))
            End();
        return;
    }
    m_gate.Process(left, right, g);
    if (m_gate.IsClosed())
        End();
}

// Audio thread: the modulation routes of the patch, once per block.
void SynthVoice::Modulate(int64_t gridTime, int32_t* left, int32_t* right, int64_t g)
{
    const SynthPatch& patch = *m_patch;
    if (m_lfoSyncPending && patch.lfoSynced) {
        m_lfo.SyncToTime(gridTime, m_barLength);
        if (patch.lfoPhase != 0.0f)
            m_lfo.SetPhase(patch.lfoPhase);
    }
    m_lfoSyncPending = false;

    float pitch = 0, cutoff = 0, lfoRate = 0, ampAttack = 0, ampDecay = 0, ampRelease = 0;
    float filterAttack = 0, filterDecay = 0, filterRelease = 0, playRate = 0;
    bool playRateUsed = false;
    const float lfoValue = m_lfo.GetValue();
    const float filterEnvelope = m_filterEnvelope.GetValue();
    auto addClamped = [](float& target, float e) { target = std::clamp(target + e, -1.0f, 1.0f); };
    for (int i = 0; i < std::clamp(patch.routeCount, 0, SynthPatch::kRouteCount); ++i) {
        const ModulationRoute& route = patch.routes[i];
        float s = 0.0f;
        switch (route.source) {
        case 1:
            s = 1.0f;
            break;
        case 2:
            s = m_modwheel;
            break;
        case 3:
            s = lfoValue;
            break;
        case 8:
            s = filterEnvelope;
            break;
        case 9:
            s = m_velocity;
            break;
        default:
            break;
        }
        if (route.invertSource)
            s = 1.0f - s;
        float a = 0.0f;
        switch (route.amountSource) {
        case 2:
            a = m_modwheel;
            break;
        case 3:
            a = lfoValue * 0.5f + 0.5f;
            break;
        case 8:
            a = filterEnvelope;
            break;
        case 9:
            a = m_velocity;
            break;
        default:
            break;
        }
        if (route.invertAmountSource)
            a = 1.0f - a;
        const float amount
            = route.amountSource != 0 ? route.amount + a * (route.amountMax - route.amount) : route.amount;
        const float e = s * amount;
        switch (route.destination) {
        case 1:
            pitch += s * pitchCurve(amount);
            break;
        case 3:
            addClamped(cutoff, e);
            break;
        case 4:
            addClamped(lfoRate, e);
            break;
        case 5:
            addClamped(ampAttack, e);
            break;
        case 6:
            addClamped(ampDecay, e);
            break;
        case 7:
            addClamped(ampRelease, e);
            break;
        case 8:
            addClamped(filterAttack, e);
            break;
        case 9:
            addClamped(filterDecay, e);
            break;
        case 10:
            addClamped(filterRelease, e);
            break;
        case 12:
            playRate += e;
            playRateUsed = true;
            break;
        default:
            break;
        }
    }

    const int count = static_cast<int>(g);
    if (patch.filterOn) {
        const float knob = std::clamp(patch.cutoff + cutoff, 0.0f, 1.0f);
        m_drive.Apply(left, g);
        m_filterLeft.Set(patch.filterType, knob, patch.resonance);
        m_filterLeft.Process(left, count);
        if (m_mono) {
            copySamples(left, count, right);
        } else {
            m_drive.Apply(right, g);
            m_filterRight.Set(patch.filterType, knob, patch.resonance);
            m_filterRight.Process(right, count);
        }
    }

    float factor = centsToRatio(pitch);
    if (!m_timeStretched)
        factor *= m_rate;
    if (playRateUsed)
        factor = playRate * factor;
    m_step = stepFor(factor);

    m_ampEnvelope.ModulateTimes(ampAttack, ampDecay, ampRelease);
    m_filterEnvelope.ModulateTimes(filterAttack, filterDecay, filterRelease);
    m_filterEnvelope.Advance(g);
    m_lfo.ModulateRate(lfoRate);
    m_lfo.Advance(g);
}

// Audio thread: one channel of segment (slice) playback at pattern position a.
void SynthVoice::ReadSegments(int64_t a, int64_t g, bool right, int32_t* tmp, int32_t* headTmp, int32_t* dst)
{
    const int64_t d = m_patch->patternLength;
    if (d <= 0) {
        clearFrames(dst, g);
        return;
    }
    int64_t offset = 0;
    int64_t f = g;
    if (a < 0 && !m_loopOn) {
        const int64_t lead = std::min(g, -a);
        clearFrames(dst, lead);
        offset = lead;
        f -= lead;
        a += lead;
    }
    int64_t e = a % d;
    if (e < 0)
        e += d;
    int64_t repeat = a >= 0 ? a / d : 0;
    const auto& table = m_patch->segments;
    while (f > 0) {
        int j = -1;
        for (int i = 0; i + 1 < SynthPatch::kSegmentCount; ++i) {
            if (table[i].destination <= e && e < table[i + 1].destination) {
                j = i;
                break;
            }
        }
        if (j < 0)
            break;
        const int64_t l = table[j].source;
        const int64_t h = table[j].destination;
        const int64_t m = table[j + 1].source;
        const int64_t gEnd = table[j + 1].destination;
        const int64_t o = m - l;
        const int64_t s = gEnd - h;
        const int64_t k = std::min(o, s);
        int64_t t = h + k - e <= f ? h + k - e : f;
        int32_t* out = dst + offset;
        if (t < 1) {
            // Between the end of a short slice and the end of its slot: silence.
            t = std::min(gEnd - e, f);
            clearFrames(out, t);
        } else {
            const int64_t u = (gEnd == d || o > s) ? kSegmentFade : 0;
            const int64_t fadeStart = l + k - (o < s ? kSegmentFade : u);
            ReadSegmentTail(e + l - h, t, fadeStart, right, tmp, out);
            if (repeat > 0 && e <= 254) {
                applyGainRampQ15(out, static_cast<int>(t), static_cast<int32_t>(e * 0x7fff / 255), 0x7fff);
            }
            const int64_t ov = o < s ? s - o + kSegmentFade : u;
            const int64_t v = gEnd - ov;
            if (v < e + f) {
                const int64_t w = v < e ? e + m - gEnd : m - ov;
                const int64_t headOffset = std::max<int64_t>(v - e, 0);
                const int64_t headCount = std::min(f - headOffset, m - w);
                if (headCount > 0) {
                    if (headOffset > t)
                        clearFrames(out + t, headOffset - t);
                    ReadSegmentHead(w, headCount, m - ov, right, headTmp, out + headOffset);
                    t = std::max(t, headOffset + headCount);
                }
            }
        }
        const int64_t z = d - 255;
        if (gEnd == d && e + f >= z) {
            const int64_t from = std::max<int64_t>(z - e, 0);
            const int32_t startGain = e > z ? static_cast<int32_t>(0x7fff - (e - z) * 0x7fff / 255) : 0x7fff;
            if (t > from)
                applyGainRampQ15(out + from, static_cast<int>(t - from), startGain, 0);
        }
        if (e + t >= d)
            ++repeat;
        e = e + t >= d ? 0 : e + t;
        f -= t;
        offset += t;
        if (t < 1)
            break;
    }
    clearFrames(dst + offset, g - offset);
}

// Audio thread.
void SynthVoice::ReadSegmentTail(int64_t a, int64_t t, int64_t c, bool right, int32_t* tmp, int32_t* dst)
{
    ReadFrames(a, t, right, tmp, false, 1.0f);
    for (int64_t i = 0; i < t; ++i) {
        const int64_t position = a + i;
        if (position < c) {
            dst[i] = tmp[i];
        } else {
            const int64_t gain = std::max<int64_t>(32736 - 32 * (position - c), 0);
            dst[i] = static_cast<int32_t>((int64_t(tmp[i]) * gain) >> 15);
        }
    }
}

// Audio thread.
void SynthVoice::ReadSegmentHead(int64_t a, int64_t b, int64_t c, bool right, int32_t* tmp, int32_t* dst)
{
    ReadFrames(a, b, right, tmp, false, 1.0f);
    for (int64_t i = 0; i < b; ++i) {
        const int64_t position = a + i;
        if (position >= c && position < c + kSegmentFade)
            dst[i] += static_cast<int32_t>((int64_t(tmp[i]) * (32 * (position - c))) >> 15);
        else
            dst[i] = tmp[i];
    }
}

// Audio thread: linear resampling at the step from the stream.
bool SynthVoice::ReadResampled(VoiceRenderContext& c, int64_t g, int32_t* left, int32_t* right)
{
    const int64_t s = std::abs(static_cast<int64_t>(m_step));
    const int64_t p0 = m_phase;
    const int64_t last = (p0 + s * (g - 1)) >> 19;
    const int64_t needed = last + 2;
    if (needed - m_carry < 0 || needed > c.capacity) {
        clearFrames(left, g);
        clearFrames(right, g);
        return false;
    }
    const bool reverse = (m_step < 0) == !m_patch->reverse;
    const bool ok = ReadStream(needed - m_carry, m_carry, c.scratchLeft, c.scratchRight, reverse);
    m_carry = 0;
    for (int64_t i = 0; i < g; ++i) {
        const int64_t q = p0 + i * s;
        const int32_t f = static_cast<int32_t>((q >> 4) & 0x7fff);
        const int64_t index = q >> 19;
        left[i] = crossfadeQ15(c.scratchLeft + index, f);
        if (!m_mono)
            right[i] = crossfadeQ15(c.scratchRight + index, f);
    }
    const int64_t end = p0 + g * s;
    int64_t p = end - (needed << 19);
    if (p < 0) {
        if ((end >> 19) < needed) {
            m_carry = 1;
            p += 0x80000;
        }
        if (last >= (end >> 19)) {
            m_carry = 2;
            p += 0x80000;
        }
        if (p < 0) {
            p = 0;
            m_carry = 0;
        }
    }
    m_phase = static_cast<int32_t>(p);
    return ok;
}

// Audio thread.
bool SynthVoice::ReadFrames(
    int64_t position, int64_t count, bool right, int32_t* dst, bool readBehind, float rate) const
{
    SampleData* sample = GetSample();
    if (!sample || count <= 0)
        return sample != nullptr;
    // Frames before the file's start (a pre-roll) are silence; the stream
    // engine is asked only for the rest.
    if (position < 0) {
        const int64_t leading = std::min(count, -position);
        clearFrames(dst, leading);
        if (leading == count)
            return true;
        return sample->ReadFrames(0, count - leading, right, GetOutput(), dst + leading, readBehind, rate);
    }
    return sample->ReadFrames(position, count, right, GetOutput(), dst, readBehind, rate);
}

bool SynthVoice::HoldsStreamAhead(int64_t frames, bool askAgain) const
{
    SampleData* sample = GetSample();
    if (!IsActive() || !sample || !sample->IsStreamed() || m_scratch || !m_patch)
        return true;
    const float rate = m_timeStretched ? m_rate : 1.0f;
    if (!(rate > 0.0f) || frames <= 0)
        return true;
    if (!m_streamReady)
        frames = std::max(frames, kStartAheadFrames);
    const int64_t span = sourceSpan(frames, m_step, m_resampled);
    const bool backwards = m_resampled ? ((m_step < 0) != m_patch->reverse) : m_patch->reverse;
    const auto length = static_cast<int64_t>(static_cast<double>(sample->GetLength()) / rate);
    const auto wave = static_cast<uint32_t>(sample->GetWaveId());
    const int deck = GetOutput();
    auto holds = [&](int64_t from, int64_t to) {
        from = std::max<int64_t>(from, 0);
        to = std::min(to, length);
        if (to <= from || StreamEngineMgr::Global().HoldsFrames(wave, from, to - from, deck, rate))
            return true;
        if (askAgain)
            sample->RequestStreamRead(from, deck, rate);
        return false;
    };
    if (backwards)
        return holds(m_position - span - kStreamMargin, m_position + kStreamMargin);
    const StreamRange ahead = forwardRange(m_position, span);
    if (m_loopOn && m_loopEnd > m_loopStart && m_position < m_loopEnd && ahead.to > m_loopEnd)
        return holds(ahead.from, m_loopEnd) && holds(m_loopStart, m_loopStart + (ahead.to - m_loopEnd));
    return holds(ahead.from, ahead.to);
}

SynthVoice::StreamRange SynthVoice::StartStreamRange(int64_t start, float rate, bool resampled, bool timeStretched)
{
    return forwardRange(
        start - sourcePreRoll(rate, resampled, timeStretched), sourceSpan(kStartAheadFrames, stepFor(rate), resampled));
}

// Audio thread: n new frames (plus `carry` frames read again) from the stream.
bool SynthVoice::ReadStream(int64_t n, int64_t carry, int32_t* left, int32_t* right, bool reverse)
{
    if (!GetSample())
        return false;
    if (m_loopOn && m_position + n >= m_loopEnd) {
        int64_t e = m_position - carry;
        if (e < m_loopStart)
            e += m_loopEnd - m_loopStart;
        int64_t leftEnd = e;
        const bool ok = ReadStreamLoop(n + carry, leftEnd, false, left);
        if (!m_mono) {
            int64_t rightEnd = e;
            ReadStreamLoop(n + carry, rightEnd, true, right);
        }
        m_position = leftEnd;
        return ok;
    }
    const float rate = m_timeStretched ? m_rate : 1.0f;
    bool ok;
    if (reverse) {
        ok = ReadFrames(m_position - n, n + carry, false, left, false, rate);
        reverseSamples(left, static_cast<int>(n + carry));
        if (!m_mono) {
            ReadFrames(m_position - n, n + carry, true, right, false, rate);
            reverseSamples(right, static_cast<int>(n + carry));
        }
        m_position -= n;
    } else {
        ok = ReadFrames(m_position - carry, n + carry, false, left, false, rate);
        if (!m_mono)
            ReadFrames(m_position - carry, n + carry, true, right, false, rate);
        m_position += n;
    }
    return ok;
}

// Audio thread: count frames from q through the loop. Frames it does not read
// are zeroed, so a block never carries stale audio.
bool SynthVoice::ReadStreamLoop(int64_t count, int64_t& q, bool right, int32_t* dst)
{
    if (!m_loopOn && q >= m_loopEnd) {
        clearFrames(dst, count);
        q += count;
        return true;
    }
    const float rate = m_timeStretched ? m_rate : 1.0f;
    bool ok = true;
    int64_t done = 0;
    while (done < count) {
        if (q >= m_loopEnd) {
            if (q > m_loopStart)
                q = m_loopStart;
            break;
        }
        const int64_t m = std::min(m_loopEnd - q, count - done);
        ok = ReadFrames(q, m, right, dst + done, false, rate) && ok;
        q += m;
        done += m;
        if (m_loopOn) {
            if (q == m_loopEnd)
                q = m_loopStart;
        } else if (q >= m_loopEnd) {
            clearFrames(dst + done, count - done);
            q += count - done;
            done = count;
        }
    }
    clearFrames(dst + done, count - done);
    return ok;
}

// Audio thread: a scratching voice's block, four-point interpolated at the
// scratch rate.
void SynthVoice::ReadScratch(VoiceRenderContext& c, int64_t g, int32_t* left, int32_t* right)
{
    float b = m_scratchRate;
    if (m_jogEngaged)
        b = m_rateSmoother.push(m_rateAverager.Push(m_jogTicks / m_jogScale, b));
    if (!std::isfinite(b))
        b = 0.0f;

    if (m_loopStart < m_loopEnd) {
        if (m_waitForLoop && m_loopStart <= m_position && m_position < m_loopEnd)
            m_waitForLoop = false;
        const int64_t length = m_loopEnd - m_loopStart;
        if (!m_waitForLoop) {
            if (m_loopOn) {
                if (m_position < m_loopStart)
                    m_position += length * ((m_loopStart - m_position + length - 1) / length);
                else if (m_position >= m_loopEnd)
                    m_position -= length * ((m_position - m_loopEnd) / length + 1);
            } else if (m_position < m_loopStart) {
                clearFrames(left, g);
                clearFrames(right, g);
                if (m_position > 0)
                    m_position = m_loopStart;
                m_position = std::max(m_position, kScratchFloor);
                return;
            } else if (m_position > m_loopEnd) {
                m_position = m_loopEnd;
                clearFrames(left, g);
                clearFrames(right, g);
                return;
            }
        }
    }

    int64_t count = std::llround(std::fabs(static_cast<double>(g) * b));
    if (count <= 0 || count + 4 >= c.capacity) {
        clearFrames(left, g);
        clearFrames(right, g);
        return;
    }
    count += 4;
    const int64_t start = m_position - (b < 0.0f ? count : 0);
    if (start < 0) {
        clearFrames(left, g);
        clearFrames(right, g);
        if (!(b < 0.0f && m_position < kScratchFloor + 1))
            m_position += b < 0.0f ? -count : count;
        return;
    }
    ReadFrames(start, count, false, c.scratchLeft, true, 1.0f);
    if (!m_mono)
        ReadFrames(start, count, true, c.scratchRight, true, 1.0f);
    if (b < 0.0f) {
        reverseSamples(c.scratchLeft, static_cast<int>(count));
        if (!m_mono)
            reverseSamples(c.scratchRight, static_cast<int>(count));
    }

    double f = m_scratchFraction;
    if (b < 0.0f && f > 0.0)
        f = 0.0;
    constexpr float toFloat = 1.0f / 16777216.0f;
    int64_t i = 0;
    for (; i < g; ++i) {
        const int64_t index = std::llabs(static_cast<int64_t>(std::trunc(f)));
        if (index + 4 >= count) {
            f = 0.0;
            break;
        }
        const float t = static_cast<float>(std::fabs(f - std::trunc(f)));
        for (int channel = 0; channel < (m_mono ? 1 : 2); ++channel) {
            const int32_t* src = (channel == 0 ? c.scratchLeft : c.scratchRight) + index;
            const float y[4] = { src[0] * toFloat, src[1] * toFloat, src[2] * toFloat, src[3] * toFloat };
            float out = 0.0f;
            if (m_precise)
                interpolateCubicPrecise(y, t, out);
            else
                interpolateCubic(y, t, out);
            (channel == 0 ? left : right)[i] = saturateToInt32(static_cast<double>(out) * 16777216.0);
        }
        f += b;
    }
    clearFrames(left + i, g - i);
    clearFrames(right + i, g - i);
    m_position += static_cast<int64_t>(std::trunc(f));
    const double fraction = std::fabs(f) - std::trunc(std::fabs(f));
    m_scratchFraction = static_cast<float>(b < 0.0f ? -fraction : fraction);
}

} // namespace zo::kesk
