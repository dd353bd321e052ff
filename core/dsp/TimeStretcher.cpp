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

namespace zo::kesk {

namespace {
// Largest feed handed to an engine at once; longer feeds go in pieces (at
// most one kick each). The stream engine feeds what the stretcher asks for
// (a few hundred frames), so a small bound keeps the engines' buffers small.
constexpr size_t kMaxProcessFrames = 2048;
constexpr int kMaxChannels = 2; // stereo or mono
// A fresh engine starts this many frames before a kick and fades in over
// them. It passes its first frames unstretched (its first hop is a phase
// reset), so it is placed this far before where the kick belongs. Shorter
// leads missed some clicks on silence by a hop's stretch (up to 1.3 ms at
// rate 0.85).
constexpr int64_t kKickLeadFrames = 128;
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

// The faster engine with phase resets at transients and the standard
// window. Started afresh at a kick it puts the kick within 0.2 ms of its
// place at every rate, where left running it (or the finer engine) scatters
// kicks over chords by up to 7 ms. The finer engine started afresh places a
// kick by as much as 100 frames differently from a click, so no one rule
// places both; mixed transients smear a click on silence by up to 4 ms; the
// short window loses 2-4 dB more of chords. What the faster engine still
// loses of chords and bass notes (up to 1.8 dB in 50 ms) the level keeper
// gives back.
constexpr Stretcher::Options kStretchOptions = Stretcher::OptionProcessRealTime | Stretcher::OptionChannelsTogether
    | Stretcher::OptionEngineFaster | Stretcher::OptionTransientsCrisp | Stretcher::OptionWindowStandard;

constexpr int64_t kFarFrame = std::numeric_limits<int64_t>::max() / 4;
} // namespace

// One engine and where its output goes: from output frame writeAt on, faded
// in over kKickLeadFrames from fadeInFrom and out over kKickLeadFrames from
// fadeOutFrom.
struct TimeStretcher::Lane {
    std::unique_ptr<Stretcher> engine;
    bool live = false;
    int64_t writeAt = 0;
    int64_t toDrop = 0;
    int64_t fadeInFrom = -kFarFrame;
    int64_t fadeOutFrom = kFarFrame;

    float weight(int64_t frame) const
    {
        double w = 1.0;
        if (frame < fadeInFrom + kKickLeadFrames)
            w *= std::clamp((static_cast<double>(frame - fadeInFrom) + 0.5) / kKickLeadFrames, 0.0, 1.0);
        if (frame >= fadeOutFrom)
            w *= std::clamp(1.0 - (static_cast<double>(frame - fadeOutFrom) + 0.5) / kKickLeadFrames, 0.0, 1.0);
        return static_cast<float>(w);
    }
    bool done() const { return writeAt >= fadeOutFrom + kKickLeadFrames; }
};

struct TimeStretcher::Kit {
    std::array<Lane, 2> lanes;
    size_t current = 0;
    KickOnsets onsets;
    LevelKeeper keeper;
    std::vector<float> history[kMaxChannels];
    std::vector<float> ring[kMaxChannels];
    std::vector<float> scratch[kMaxChannels];
    std::vector<float> silence;
    double inputOrigin = 0.0;
    double outputOrigin = 0.0;

    Kit(int channels, int sampleRate)
        : onsets(static_cast<size_t>(channels), sampleRate)
        , keeper(static_cast<size_t>(channels))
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
        lane.engine->reset();
        lane.live = false;
        lane.writeAt = 0;
        lane.toDrop = 0;
        lane.fadeInFrom = -kFarFrame;
        lane.fadeOutFrom = kFarFrame;
    }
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
    return kStretchOptions;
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
            for (size_t i = 0; i < n; ++i)
                m_kit->history[c][static_cast<size_t>((m_fed + static_cast<int64_t>(i)) % kInputHistoryFrames)]
                    = piece[c][i];
        }
        const std::optional<int64_t> onset = m_kit->onsets.note(piece, n);
        m_kit->keeper.noteInput(piece, n);
        m_fed += static_cast<int64_t>(n);
        for (Lane& lane : m_kit->lanes) {
            if (lane.live)
                lane.engine->process(piece, n, false);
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
    // Still taking over from the last kick, or too late to fade: the
    // running engine keeps this one.
    if (fresh.live || from < m_popped || from < old.fadeInFrom + kKickLeadFrames)
        return;
    old.fadeOutFrom = from;
    // What the running engine already wrote past the fade's start now fades.
    for (int64_t f = from; f < old.writeAt; ++f) {
        const float w = old.weight(f);
        for (size_t c = 0; c < m_channels; ++c)
            m_kit->ring[c][static_cast<size_t>(f % kOutputRingFrames)] *= w;
    }
    Stretcher& engine = *fresh.engine;
    engine.reset();
    engine.setTimeRatio(1.0 / m_rate);
    engine.setPitchScale(1.0);
    const float* piece[kMaxChannels] = {};
    for (size_t pad = engine.getPreferredStartPad(); pad > 0;) {
        const size_t n = std::min(pad, kMaxProcessFrames);
        for (size_t c = 0; c < m_channels; ++c)
            piece[c] = m_kit->silence.data();
        engine.process(piece, n, false);
        pad -= n;
    }
    float* scratch[kMaxChannels] = { m_kit->scratch[0].data(), m_kit->scratch[1].data() };
    for (int64_t at = onset - kKickLeadFrames; at < m_fed;) {
        const auto n = static_cast<size_t>(std::min<int64_t>(m_fed - at, kMaxProcessFrames));
        for (size_t c = 0; c < m_channels; ++c) {
            for (size_t i = 0; i < n; ++i) {
                const int64_t frame = at + static_cast<int64_t>(i);
                scratch[c][i] = frame >= 0 ? m_kit->history[c][static_cast<size_t>(frame % kInputHistoryFrames)] : 0.0f;
            }
            piece[c] = scratch[c];
        }
        engine.process(piece, n, false);
        at += static_cast<int64_t>(n);
    }
    fresh.live = true;
    fresh.writeAt = from;
    fresh.toDrop = static_cast<int64_t>(engine.getStartDelay());
    fresh.fadeInFrom = from;
    fresh.fadeOutFrom = kFarFrame;
    m_kit->current = 1 - m_kit->current;
}

void TimeStretcher::collect()
{
    float* scratch[kMaxChannels] = { m_kit->scratch[0].data(), m_kit->scratch[1].data() };
    for (Lane& lane : m_kit->lanes) {
        while (lane.live) {
            const int ready = lane.engine->available();
            const int64_t room = lane.toDrop > 0 ? kOutputRingFrames : m_popped + kOutputRingFrames - lane.writeAt;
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
                const float w = lane.weight(lane.writeAt);
                const auto at = static_cast<size_t>(lane.writeAt % kOutputRingFrames);
                for (size_t c = 0; c < m_channels; ++c)
                    m_kit->ring[c][at] += w * scratch[c][i];
            }
            if (lane.done())
                lane.live = false;
        }
    }
}

int64_t TimeStretcher::settledOutput() const
{
    // A kick found later fades in no earlier than this.
    int64_t settled = std::llround(outputFrameOf(m_kit->onsets.settled())) - kKickLeadFrames;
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
        for (size_t i = 0; i < n; ++i) {
            const auto at = static_cast<size_t>((m_popped + static_cast<int64_t>(i)) % kOutputRingFrames);
            for (size_t c = 0; c < m_channels; ++c) {
                scratch[c][i] = m_kit->ring[c][at];
                m_kit->ring[c][at] = 0.0f;
            }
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
