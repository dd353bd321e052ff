#include "core/dsp/TimeStretcher.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <rubberband/RubberBandStretcher.h>
#include <vector>

#include "core/dsp/KickOnsets.h"
#include "core/dsp/LevelKeeper.h"
#include "core/dsp/PhaseAlignedHandover.h"
#include "core/dsp/RingCopy.h"

namespace zo::kesk {

namespace {
// Largest feed handed to an engine at once; longer feeds go in pieces (at
// most one kick each). The stream engine feeds what the stretcher asks for
// (a few hundred frames), so a small bound keeps the engines' buffers small.
constexpr size_t kMaxProcessFrames = 2048;
constexpr int kMaxChannels = 2; // stereo or mono
// A fresh engine starts this many frames before a kick and takes over in
// them. It passes its first frames unstretched (its first hop is a phase
// reset), so it is placed this far before where the kick belongs. Shorter
// leads missed some clicks on silence by a hop's stretch (up to 1.3 ms at
// rate 0.85).
constexpr int64_t kKickLeadFrames = PhaseAlignedHandover::kFadeFrames;
// Input kept for a fresh engine: the lead, a block of the onset finder and
// a whole feed, with room to spare.
constexpr int64_t kInputHistoryFrames = 8192;
// Output frames held between the engines and the caller.
constexpr int64_t kOutputRingFrames = 16384;
// The reported start delay holds at rate 1 and below; above, the first
// engine's output runs ahead (measured on click tracks through the stream
// engine) by kLeadAboveFrames x (1 - 1 / rate).
constexpr double kLeadAboveFrames = 30.0;

using Stretcher = RubberBand::RubberBandStretcher;

// The faster engine with the standard window, channels apart (stretched
// together, drums and chords on one channel leaked into the silent other at
// -42 dB). Started
// afresh at a kick it puts the kick within 0.2 ms of its place at every
// rate, where left running it (or the finer engine) scatters kicks over
// chords by up to 7 ms. An engine's first hop is a phase reset only with
// transients crisp; after that the library's own resets are switched off
// (kStartHopFrames): on held bass it found transients of its own above
// rate 1 and each reset cut a bass cycle, and on held tones near a kick its
// resets dipped them by up to 16 dB. The finer engine started afresh places
// a kick by as much as 100 frames differently from a click, so no one rule
// places both; mixed transients smear a click on silence by up to 4 ms; the
// short window loses 2-4 dB more of chords. What the faster engine still
// loses of chords and bass notes (up to 1.8 dB in 50 ms) the level keeper
// gives back. Each bin's phase runs on its own: locked to the peaks around
// it (the library's default), a held tone's bins went over to the kick's
// when a kick came into the analysis window, and the tone dipped by up to
// 23 dB in the 20 ms before the kick.
constexpr Stretcher::Options kStretchOptions = Stretcher::OptionProcessRealTime | Stretcher::OptionChannelsApart
    | Stretcher::OptionEngineFaster | Stretcher::OptionTransientsCrisp | Stretcher::OptionWindowStandard
    | Stretcher::OptionPhaseIndependent;
// Frames an engine takes in after its reset (pad included) before its
// transients go smooth: past its first analysis window, whose phase reset
// places the kick.
constexpr int64_t kStartHopFrames = 3072;

constexpr int64_t kFarFrame = std::numeric_limits<int64_t>::max() / 4;

} // namespace

// One engine and where its output goes: from output frame writeAt on into
// the output ring, up to stopAt; the frames from stageFrom on (and
// PhaseAlignedHandover::kAfterFrames of them) into the handover's staging
// instead.
struct TimeStretcher::Lane {
    std::unique_ptr<Stretcher> engine;
    bool live = false;
    int64_t fedSinceReset = 0; // frames taken in since the engine's reset, pad included
    int64_t writeAt = 0;
    int64_t toDrop = 0;
    int64_t stopAt = kFarFrame;
    int64_t stageFrom = kFarFrame;

    bool done() const { return writeAt >= stopAt; }
    bool staging(int64_t frame) const
    {
        return frame >= stageFrom && frame < stageFrom + PhaseAlignedHandover::kAfterFrames;
    }

    // Restarts the engine: its first hop resets the phases.
    void restart(double rate)
    {
        engine->reset();
        engine->setTransientsOption(Stretcher::OptionTransientsCrisp);
        engine->setTimeRatio(1.0 / rate);
        engine->setPitchScale(1.0);
        fedSinceReset = 0;
    }
    void process(const float* const* input, size_t frames)
    {
        engine->process(input, frames, false);
        const int64_t before = fedSinceReset;
        fedSinceReset += static_cast<int64_t>(frames);
        if (before < kStartHopFrames && fedSinceReset >= kStartHopFrames)
            engine->setTransientsOption(Stretcher::OptionTransientsSmooth);
    }
};

struct TimeStretcher::Kit {
    std::array<Lane, 2> lanes;
    size_t current = 0;
    KickOnsets onsets;
    LevelKeeper keeper;
    PhaseAlignedHandover handover;
    // The handover point of a kick whose handover is under way: output up to
    // PhaseAlignedHandover::kBeforeFrames before it is held in the ring.
    int64_t handoverAt = kFarFrame;
    std::vector<float> staged[kMaxChannels]; // the incoming engine's first output
    std::vector<float> span[kMaxChannels]; // the outgoing engine's output around the point
    std::vector<float> blended[kMaxChannels];
    std::vector<float> history[kMaxChannels];
    std::vector<float> ring[kMaxChannels];
    std::vector<float> scratch[kMaxChannels];
    std::vector<float> silence;
    double inputOrigin = 0.0;
    double outputOrigin = 0.0;

    Kit(int channels, int sampleRate)
        : onsets(static_cast<size_t>(channels), sampleRate)
        , keeper(static_cast<size_t>(channels))
        , handover(static_cast<size_t>(channels))
    {
        for (Lane& lane : lanes) {
            lane.engine = std::make_unique<Stretcher>(
                static_cast<size_t>(sampleRate), static_cast<size_t>(channels), kStretchOptions);
            lane.engine->setMaxProcessSize(kMaxProcessFrames);
        }
        for (int c = 0; c < kMaxChannels; ++c) {
            history[c].assign(kInputHistoryFrames, 0.0f);
            ring[c].assign(kOutputRingFrames, 0.0f);
            scratch[c].assign(kMaxProcessFrames, 0.0f);
            staged[c].assign(PhaseAlignedHandover::kAfterFrames, 0.0f);
            span[c].assign(PhaseAlignedHandover::kBeforeFrames + PhaseAlignedHandover::kAfterFrames, 0.0f);
            blended[c].assign(PhaseAlignedHandover::kRewrittenFrames + PhaseAlignedHandover::kAfterFrames, 0.0f);
        }
        silence.assign(kMaxProcessFrames, 0.0f);
    }
    Lane& active() { return lanes[current]; }
    const Lane& active() const { return lanes[current]; }
    Lane& other() { return lanes[1 - current]; }
    const Lane& other() const { return lanes[1 - current]; }
};

TimeStretcher::TimeStretcher(int channels, int sampleRate)
    : m_kit(std::make_unique<Kit>(std::clamp(channels, 1, kMaxChannels), sampleRate))
    , m_channels(static_cast<size_t>(std::clamp(channels, 1, kMaxChannels)))
{
    reset();
}

TimeStretcher::~TimeStretcher() = default;

void TimeStretcher::reset()
{
    for (Lane& lane : m_kit->lanes) {
        lane.restart(m_rate);
        lane.live = false;
        lane.writeAt = 0;
        lane.toDrop = 0;
        lane.stopAt = kFarFrame;
        lane.stageFrom = kFarFrame;
    }
    m_kit->handoverAt = kFarFrame;
    m_kit->current = 0;
    m_kit->active().live = true;
    m_kit->onsets.reset();
    for (auto& channel : m_kit->ring)
        std::fill(channel.begin(), channel.end(), 0.0f);
    m_fed = 0;
    m_popped = 0;
    m_kit->inputOrigin = static_cast<double>(startPad());
    m_kit->outputOrigin = static_cast<double>(latency());
    m_kit->keeper.reset(m_kit->inputOrigin, m_kit->outputOrigin, m_rate);
}

void TimeStretcher::setRate(double rate)
{
    if (rate > 0.0 && std::isfinite(rate))
        m_rate = rate;
    for (Lane& lane : m_kit->lanes) {
        lane.engine->setTimeRatio(1.0 / m_rate);
        lane.engine->setPitchScale(1.0);
    }
    m_kit->inputOrigin = static_cast<double>(startPad());
    m_kit->outputOrigin = static_cast<double>(latency());
    m_kit->keeper.reset(m_kit->inputOrigin, m_kit->outputOrigin, m_rate);
}

int TimeStretcher::rubberBandOptions(double)
{
    // As the engines run past their first hop.
    return (kStretchOptions & ~Stretcher::OptionTransientsCrisp) | Stretcher::OptionTransientsSmooth;
}

size_t TimeStretcher::maxProcessFrames()
{
    return kMaxProcessFrames;
}

size_t TimeStretcher::startPad() const
{
    return m_kit->active().engine->getPreferredStartPad();
}

size_t TimeStretcher::latency() const
{
    const double lag = m_rate > 1.0 ? -kLeadAboveFrames * (1.0 - 1.0 / m_rate) : 0.0;
    const double delay = static_cast<double>(m_kit->lanes[0].engine->getStartDelay()) + lag;
    return delay > 0.0 ? static_cast<size_t>(std::llround(delay)) : 0;
}

size_t TimeStretcher::framesRequired() const
{
    size_t wanted = m_kit->active().engine->getSamplesRequired();
    if (m_kit->other().live)
        wanted = std::max(wanted, m_kit->other().engine->getSamplesRequired());
    return wanted;
}

double TimeStretcher::outputFrameOf(int64_t input) const
{
    return m_kit->outputOrigin + (static_cast<double>(input) - m_kit->inputOrigin) / m_rate;
}

void TimeStretcher::process(const float* const* input, size_t frames)
{
    const float* piece[kMaxChannels] = {};
    for (size_t done = 0; done < frames;) {
        const size_t n = std::min(frames - done, kMaxProcessFrames);
        for (size_t c = 0; c < m_channels; ++c) {
            piece[c] = input[c] + done;
            copyIntoRing(m_kit->history[c].data(), kInputHistoryFrames, m_fed, piece[c], n);
        }
        const std::optional<int64_t> onset = m_kit->onsets.note(piece, n);
        m_kit->keeper.noteInput(piece, n);
        m_fed += static_cast<int64_t>(n);
        for (Lane& lane : m_kit->lanes) {
            if (lane.live)
                lane.process(piece, n);
        }
        if (onset)
            restartAt(*onset);
        collect();
        passToKeeper();
        done += n;
    }
}

void TimeStretcher::restartAt(int64_t onset)
{
    Lane& old = m_kit->active();
    Lane& fresh = m_kit->other();
    const int64_t from = std::llround(outputFrameOf(onset)) - kKickLeadFrames;
    // Still handing over at the last kick, or too late to turn the running
    // engine's output: it keeps this kick.
    if (fresh.live || m_kit->handoverAt != kFarFrame || from - PhaseAlignedHandover::kBeforeFrames < m_popped)
        return;
    // The running engine goes on past the point, where both are compared.
    old.stopAt = from + PhaseAlignedHandover::kAfterFrames;
    m_kit->handoverAt = from;
    fresh.restart(m_rate);
    Stretcher& engine = *fresh.engine;
    const float* piece[kMaxChannels] = {};
    for (size_t pad = engine.getPreferredStartPad(); pad > 0;) {
        const size_t n = std::min(pad, kMaxProcessFrames);
        for (size_t c = 0; c < m_channels; ++c)
            piece[c] = m_kit->silence.data();
        fresh.process(piece, n);
        pad -= n;
    }
    float* scratch[kMaxChannels] = { m_kit->scratch[0].data(), m_kit->scratch[1].data() };
    for (int64_t at = onset - kKickLeadFrames; at < m_fed;) {
        const auto n = static_cast<size_t>(std::min<int64_t>(m_fed - at, kMaxProcessFrames));
        // Frames before the track's start are silence.
        const auto silent = static_cast<size_t>(std::clamp<int64_t>(-at, 0, static_cast<int64_t>(n)));
        for (size_t c = 0; c < m_channels; ++c) {
            std::fill_n(scratch[c], silent, 0.0f);
            copyFromRing(m_kit->history[c].data(), kInputHistoryFrames, at + static_cast<int64_t>(silent),
                scratch[c] + silent, n - silent);
            piece[c] = scratch[c];
        }
        fresh.process(piece, n);
        at += static_cast<int64_t>(n);
    }
    fresh.live = true;
    fresh.writeAt = from;
    fresh.toDrop = static_cast<int64_t>(engine.getStartDelay());
    fresh.stopAt = kFarFrame;
    fresh.stageFrom = from;
    m_kit->current = 1 - m_kit->current;
}

void TimeStretcher::collect()
{
    float* scratch[kMaxChannels] = { m_kit->scratch[0].data(), m_kit->scratch[1].data() };
    // The running engine writes no further than a kick found later could
    // stop it: past that point its output would lie under the fresh
    // engine's. Onsets are told a few blocks after they begin, so without
    // the bound a large feed could carry it past.
    const int64_t reach
        = std::llround(outputFrameOf(m_kit->onsets.settled())) - kKickLeadFrames + PhaseAlignedHandover::kAfterFrames;
    for (Lane& lane : m_kit->lanes) {
        while (lane.live) {
            const int ready = lane.engine->available();
            int64_t room = lane.toDrop > 0 ? lane.toDrop : m_popped + kOutputRingFrames - lane.writeAt;
            if (lane.toDrop == 0 && &lane == &m_kit->active())
                room = std::min(room, reach - lane.writeAt);
            const auto n = static_cast<size_t>(
                std::min<int64_t>({ ready > 0 ? ready : 0, room, static_cast<int64_t>(kMaxProcessFrames) }));
            if (n == 0)
                break;
            const size_t got = lane.engine->retrieve(scratch, n);
            size_t i = 0;
            const auto dropped = static_cast<size_t>(std::min<int64_t>(lane.toDrop, static_cast<int64_t>(got)));
            lane.toDrop -= static_cast<int64_t>(dropped);
            i += dropped;
            for (; i < got && !lane.done(); ++i, ++lane.writeAt) {
                if (lane.staging(lane.writeAt)) {
                    for (size_t c = 0; c < m_channels; ++c)
                        m_kit->staged[c][static_cast<size_t>(lane.writeAt - lane.stageFrom)] = scratch[c][i];
                    continue;
                }
                const auto at = static_cast<size_t>(lane.writeAt % kOutputRingFrames);
                for (size_t c = 0; c < m_channels; ++c)
                    m_kit->ring[c][at] += scratch[c][i];
            }
            if (lane.done())
                lane.live = false;
        }
    }
    finishHandover();
}

void TimeStretcher::finishHandover()
{
    const int64_t from = m_kit->handoverAt;
    if (from == kFarFrame || m_kit->other().live || m_kit->active().writeAt < from + PhaseAlignedHandover::kAfterFrames)
        return;
    const int64_t spanStart = from - PhaseAlignedHandover::kBeforeFrames;
    const int64_t spanFrames = PhaseAlignedHandover::kBeforeFrames + PhaseAlignedHandover::kAfterFrames;
    for (size_t c = 0; c < m_channels; ++c)
        copyFromRing(m_kit->ring[c].data(), kOutputRingFrames, spanStart, m_kit->span[c].data(),
            static_cast<size_t>(spanFrames));
    const float* outgoing[kMaxChannels] = { m_kit->span[0].data(), m_kit->span[1].data() };
    const float* incoming[kMaxChannels] = { m_kit->staged[0].data(), m_kit->staged[1].data() };
    float* blended[kMaxChannels] = { m_kit->blended[0].data(), m_kit->blended[1].data() };
    m_kit->handover.blend(outgoing, incoming, blended);
    const int64_t blendStart = from - PhaseAlignedHandover::kRewrittenFrames;
    const int64_t blendFrames = PhaseAlignedHandover::kRewrittenFrames + PhaseAlignedHandover::kAfterFrames;
    for (size_t c = 0; c < m_channels; ++c)
        copyIntoRing(
            m_kit->ring[c].data(), kOutputRingFrames, blendStart, blended[c], static_cast<size_t>(blendFrames));
    m_kit->active().stageFrom = kFarFrame;
    m_kit->handoverAt = kFarFrame;
}

int64_t TimeStretcher::settledOutput() const
{
    // A kick found later hands over no earlier than this, and its handover
    // reads the output from this far before it.
    int64_t settled
        = std::llround(outputFrameOf(m_kit->onsets.settled())) - kKickLeadFrames - PhaseAlignedHandover::kBeforeFrames;
    settled = std::min(settled, m_kit->handoverAt - PhaseAlignedHandover::kBeforeFrames);
    for (const Lane& lane : m_kit->lanes) {
        if (lane.live)
            settled = std::min(settled, lane.writeAt);
    }
    return settled;
}

void TimeStretcher::passToKeeper()
{
    float* scratch[kMaxChannels] = { m_kit->scratch[0].data(), m_kit->scratch[1].data() };
    for (;;) {
        const auto settled = static_cast<size_t>(std::max<int64_t>(settledOutput() - m_popped, 0));
        const size_t n = std::min({ settled, m_kit->keeper.room(), kMaxProcessFrames });
        if (n == 0)
            break;
        // The ring's frames go to the keeper and are cleared for the engines
        // to add into again.
        for (size_t c = 0; c < m_channels; ++c) {
            copyFromRing(m_kit->ring[c].data(), kOutputRingFrames, m_popped, scratch[c], n);
            clearRing(m_kit->ring[c].data(), kOutputRingFrames, m_popped, n);
        }
        m_popped += static_cast<int64_t>(n);
        m_kit->keeper.push(scratch, n);
        collect();
    }
}

size_t TimeStretcher::available() const
{
    return m_kit->keeper.ready();
}

size_t TimeStretcher::retrieve(float* const* output, size_t frames)
{
    size_t done = 0;
    float* rest[kMaxChannels] = {};
    while (done < frames) {
        for (size_t c = 0; c < m_channels; ++c)
            rest[c] = output[c] + done;
        const size_t n = m_kit->keeper.pop(rest, frames - done);
        passToKeeper();
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

} // namespace zo::kesk
