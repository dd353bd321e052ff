#include "core/analysis/BeatTracker.h"

#include <algorithm>
#include <array>
#include <boost/math/special_functions/round.hpp>
#include <cmath>
#include <numbers>

#include "core/analysis/PhaseHistogram.h"

namespace daz::dsp {

namespace {

constexpr float kShortestDuration = 0.005f; // s
constexpr float kDurationRuleBelow = 20.0f; // s
constexpr float kWindowSeconds = 8.0f;
constexpr float kOverlap = 0.75f;
constexpr float kRate = 44100.0f;
constexpr int32_t kWindowSamples = 352800; // 8 s at 44100 Hz
constexpr float kBpmSamples = 2646000.0f; // 60 s at 44100 Hz: interval in samples -> BPM
constexpr int32_t kShortestInterval = 11001;
constexpr int32_t kLongestInterval = 54999;
constexpr float kIntervalLow = 0.98748577f;
constexpr float kIntervalHigh = 1.0125142f;
constexpr float kAgentTolerance = 0.051f;
constexpr float kBarWeightTarget = 2.7f;
constexpr size_t kMaxBars = 1000001;
constexpr float kRangeEdgeTolerance = 0.001f; // fraction of the minimum BPM
constexpr float kOnGrid = 0.125f; // steps either side of a grid step
constexpr int32_t kBarSteps = 16; // where a bar may start: every sixteenth
constexpr float kVoteShare = 0.5f; // of the largest novelty
constexpr double kRepetitionSpan = 4.0; // s
constexpr double kPairTolerance = 0.02; // s
// How many fewer windows than the largest cluster of window tempos another
// may hold and still be weighed against it by how strongly the onsets repeat.
constexpr int32_t kRivalWindows = 1;
constexpr float kMeterMargin = 1.25f; // how much more a 3:2 tempo must repeat to replace the estimate
constexpr float kAudibleStrength = 0.05f; // of the track's largest onset: the music has begun
constexpr float kQuietStrength = 0.0125f; // of the track's largest onset: still the music, not hiss, when it runs on
// Beats an onset may come after the bar line it starts: a soft attack, or a
// pad swelling in, is heard a little after the bar line, and an intro's
// chords played an eighth late or its hats on the off-beats begin on the and
// of beat 1. From beat 2 on it leads into the next bar.
constexpr double kFirstBarLead = 0.625;
// A pad swelling in from silence is heard later still (0.2-0.5 s), its
// attack as a run of onsets: the first audible one is then followed by
// another within kSwellSpan seconds (and well within a beat, so drum hits a
// beat apart are no swell). Such an onset may come up to kSwellLead seconds
// after the bar line it starts, but never from beat 2 on (kSwellLeadBeats):
// a lead-in from there belongs to the next bar.
constexpr double kSwellSpan = 0.3; // s
constexpr double kSwellSpanBeats = 0.6;
constexpr double kSwellLead = 0.6; // s
constexpr double kSwellLeadBeats = 0.9;
// An opening without a drum's click or thump (its onsets' top band rises, and
// their low band falls, under these shares of the loud onsets' mean) is a pad
// or strings fading in: heard up to half a second after its bar line, more
// than a beat at a fast tempo. No pickup played from the bar line before
// sounds that late, nor a drum lead-in, which clicks or thumps.
constexpr double kSoftClickShare = 0.05;
constexpr double kSoftThumpShare = 0.25;
constexpr float kLoudStrength = 0.5f; // of the track's largest onset
constexpr double kSoftLead = 0.6; // s
constexpr double kSoftLeadBeats = 1.5;
// How far before the start of the file a bar line may lie and still start
// bar 1 at 0 s (the grid then moves by at most this).
constexpr double kStartHair = 0.010; // s
// How far from a whole tempo, in beats a minute, a found tempo may move onto
// it, and how sharply the whole tempo must line the onsets up against the
// found one (see phaseCoherence).
constexpr float kWholeTempoReach = 0.0025f;
constexpr double kWholeTempoShare = 0.99;
constexpr double kOnBeatPreference = 1.1; // weight of a whole beat over a half beat as the harmonic bar start
// Weight of the change an eighth after a bar line: pitched parts on the
// off-beats and pads that swell in slowly are heard after the bar line they
// belong to. A change an eighth before a beat counts whole for that beat (a
// chord pushed ahead of the bar line anticipates it), so a change midway
// between two beats belongs to the later one by a wide margin, never by
// where a few milliseconds put it.
constexpr double kLateChange = 0.25;
// A harmonic change whose centre lies this far after a beat (in sixteenths)
// is heard between two beats: chords an eighth before the later one or an
// eighth after the earlier one, or a pad swelling in after it, sound alike.
// Nearer the beat, it is that beat's change, however slowly a pad swells in.
// Where the tempo may have been halved and the harmony may pick half beats,
// the beats are the music's, half as long, and so is the span.
constexpr double kBetweenBeatsFrom = 1.75;
constexpr double kBetweenBeatsTo = 3.25;
// How many times more the low band must fall after the onsets of one
// sixteenth than after those of any other for that sixteenth to hold the
// kicks.
constexpr double kKickContrast = 1.5;
// The least mean onset strength on the kicks' sixteenth, as a share of the
// strongest sixteenth's: a plucked bass or a percussion part on the off-beat
// dies out as fast as a kick, but the kicks are among the strongest onsets.
constexpr double kKickStrengthShare = 0.6;
// Where the low band falls this many times more after one sixteenth's onsets
// than after any other's, they are the kicks even when only this share as
// strong as the strongest sixteenth's: a soft kick under loud snares (a
// dembow) still dies out far faster than anything else in the groove.
constexpr double kClearKickContrast = 2.5;
constexpr double kClearKickStrengthShare = 0.25;
// Such a soft kick still raises the low band at least this share as much as
// the onsets of any other sixteenth do. A plucked bass note struck in the
// tail of a long kick's sub dies out fast too, but barely raises the low
// band the kick already fills: the kicks lie where the low band rises.
constexpr double kSoftKickRiseShare = 0.15;
// A soft kick struck while a bass note held over it from the off-beat fills
// the low band hardly raises it, yet its attack still clicks: where it
// reaches the top band this many times more, per onset, than the strongest
// sixteenth's onsets do, the kick need not raise the low band. A plucked bass
// in a long kick's tail clicks less than the kick.
constexpr double kMaskedKickClickContrast = 2.0;
// The kicks' attacks reach the top band (a beater's click) at least this
// share as much, per onset, as those of the strongest sixteenth do. Short
// bass notes an eighth off a long kick die out faster than it and may be as
// strong, but their attack stays low; a kick, however soft under the snares,
// clicks.
constexpr double kKickClickShare = 0.4;
// How many times more, per onset, the low band must fall after the onsets of
// the drums' entry's sixteenth than after those of any other for a weak entry
// to stay where it is: soft kicks under a bass line that plays with the snares.
constexpr double kEntryFallContrast = 1.35;
// How many times more the low band must fall in all after those onsets than
// after any other sixteenth's: a break's kicks on the beat and on the and
// share the fall nearly evenly, and then neither sixteenth holds soft kicks.
constexpr double kEntryFallLead = 1.2;
// An onset on the kicks' beats in the bar before a drums' entry on a half beat
// whose low band falls at least this share as much as the entry's is a kick:
// the drums were playing already. A fill's toms on the beats and half beats
// before them fall at most 0.35 as much; its ringing toms dull the first
// kick's fall too, to 0.56 as much and more.
constexpr double kEarlierKickFallShare = 0.5;
// Its attack clicks at least this share as much as the entry kick's (the
// toms ringing over it dull its click too) and at most this many times more:
// a chord change ending a held note clicks far less, a clap far more.
constexpr double kEarlierKickClickShare = 0.4;
constexpr double kEarlierKickClickContrast = 1.5;
// The groove plays such a kick at that place in at least this share of the
// later bars that have an onset there: a drum lead-in's hit before the drums
// may fall where the groove has its snare.
constexpr double kLaterKicksShare = 0.5;
// Below this share of the strongest sixteenth's mean onset strength, the odd
// sixteenths of a beat count as empty.
constexpr double kEmptySixteenthShare = 0.1;
// Below this share of the largest mean onset strength on a sixteenth, the
// drums' entry's sixteenth is not where the beats are.
constexpr double kEntryShare = 0.4;
// Below this share of the onsets' weight on the phase's own sixteenth (their
// strength summed over the track), and no stronger on average, the drums'
// entry's sixteenth is not where the beats are (a break or a bass line that
// enters off the beat is heard there less than the beat itself), provided
// its onsets are at least kEntryCountShare as many: kicks masked under a
// loud off-beat bass are found on a few beats only, and the onsets' phase
// then follows the bass. Not where the entry's attacks click more than the
// phase's: chords pushed an eighth early and a lead on the and may outweigh
// the drums, but their attacks hardly reach the top band.
constexpr double kEntryWeightShare = 0.8;
constexpr double kEntryCountShare = 0.5;
// Music in eighths only (its odd sixteenths' onsets weighing under this share
// of the heavier eighth's; a break's fills weigh more) has its beats on either
// eighth, and off-beat stabs and hats may well outweigh the kicks and snares:
// there the weight does not move the beats off the drums' entry.
constexpr double kEighthsOnlyShare = 0.02;
// How many times more the kick an eighth of the music after a pickup must
// click than the pickup's onset (chords pushed ahead of the drums hardly
// click).
constexpr float kPickupContrast = 2.0f;
// When the tempo may have been halved, an entry on the half beat whose
// onsets weigh less than this share of the beat's, and are weak, is a ghost
// note, not a snare or kick of the music's beat.
constexpr double kGhostWeightShare = 0.2;
// The fastest tempo music is played at (BPM): a tempo whose double lies
// above the range but not above this may have been halved into the range,
// and its half beats are then beats of the music.
constexpr float kFastestMusic = 185.0f;
// A tempo whose half is below the range but not below this may have been
// doubled into the range, and a bar of the music then spans two of its bars.
constexpr float kSlowestMusic = 64.0f;
constexpr double kHarmonyContrast = 2.0; // how far the best harmonic bar start must stand above the mean
// The least mean change on the bar lines that counts as chords changing
// there (0..1; chord changes score 0.2 and more, the timbre of clicks or
// drums alone less than 0.1).
constexpr double kLeastHarmonicChange = 0.12;
// How many times more the harmony must change on every other bar line than
// on those between for the bars to pair into the music's bars (chords held
// for a bar of music read at twice its tempo change 8-60 times more on its
// bar lines; a four-chord progression read at half its tempo, whose bar
// lines all hold a change, at most twice as much on either half).
constexpr double kPhraseContrast = 4.0;

using IntervalCluster = BeatTracker::IntervalCluster;

// One beat agent's outcome.
struct AgentSlot {
    float tempo = 0.0f;
    float percentage = 0.0f;
    float strength = 0.0f;
};

// Follows a beat from p0 every q samples through the window's onsets,
// snapping to the nearest onset within the tolerance.
void trackBeats(
    int32_t p0, int32_t q, const std::vector<int32_t>& offsets, const std::vector<float>& strengths, AgentSlot& slot)
{
    if (p0 + q >= kWindowSamples) {
        slot = AgentSlot {};
        return;
    }
    const float beats = kBpmSamples / static_cast<float>(q);
    if (beats * 0.5f > 260.0f)
        q *= 2;
    else if (beats < 140.0f)
        q = static_cast<int32_t>(std::floor(static_cast<float>(q) * 0.5f));
    if (q <= 0) {
        slot = AgentSlot {};
        return;
    }
    int32_t pathLength = 1;
    int32_t previous = p0;
    int32_t intervalEntries = 1; // the leading 0
    float intervalSum = 0.0f;
    int32_t hits = 0;
    float strength = 0.0f;
    int32_t pos = p0 + q;
    size_t k0 = 0;
    while (pos < kWindowSamples) {
        const int32_t tol = static_cast<int32_t>(std::floor(static_cast<float>(q) * kAgentTolerance));
        int32_t found = -1;
        int32_t bestDistance = 0;
        for (size_t k = k0; k < offsets.size(); ++k) {
            const int32_t o = offsets[k];
            if (o > pos + tol)
                break;
            if (o <= pos - tol || o >= pos + tol)
                continue;
            const int32_t distance = std::abs(o - pos);
            if (found < 0 || distance < bestDistance) {
                found = static_cast<int32_t>(k);
                bestDistance = distance;
            }
        }
        int32_t next = pos;
        if (found >= 0) {
            next = offsets[static_cast<size_t>(found)];
            ++hits;
            strength += strengths[static_cast<size_t>(found)];
            k0 = static_cast<size_t>(found);
        }
        ++pathLength;
        intervalSum += static_cast<float>(next - previous);
        ++intervalEntries;
        previous = next;
        pos = next + q;
    }
    if (intervalEntries >= 3)
        slot.tempo = kBpmSamples / (intervalSum / static_cast<float>(intervalEntries - 1));
    slot.percentage = static_cast<float>(hits) * 100.0f / static_cast<float>(pathLength);
    slot.strength = strength;
}

// The working state of one estimate: the current window's onsets.
class WindowTempo {
public:
    WindowTempo(const BeatTracker& tracker)
        : m_tracker(tracker)
    {
        m_offsets.reserve(1024);
        m_strengths.reserve(1024);
        m_clusters.reserve(100);
    }

    void clear()
    {
        m_offsets.clear();
        m_strengths.clear();
    }

    void add(int32_t offset, float strength)
    {
        m_offsets.push_back(offset);
        m_strengths.push_back(strength);
    }

    // The window's tempo given the previous window's (0 at the start).
    float run(float hint)
    {
        if (m_offsets.size() < 2)
            return 0.0f;
        m_clusters = BeatTracker::intervalClusters(m_offsets);
        const std::pair<int32_t, int32_t> start
            = m_offsets.size() > 2 ? std::make_pair(m_offsets[0] + 1, m_offsets[1] + 1) : std::make_pair(0, 0);
        int32_t maxCount = 0;
        for (const IntervalCluster& c : m_clusters)
            maxCount = std::max(maxCount, c.count);
        if (hint != 0.0f) {
            const auto d = static_cast<int32_t>(std::floor(kBpmSamples / hint));
            m_clusters.push_back({ d, maxCount });
            m_clusters.push_back({ static_cast<int32_t>(std::floor(static_cast<float>(d) * 0.5f)), maxCount });
            m_clusters.push_back({ static_cast<int32_t>(std::floor(static_cast<float>(d) * 2.0f)), maxCount });
        }
        const float result = runAgents(start, hint);
        return result == 0.0f ? hint : m_tracker.foldIntoRange(result);
    }

private:
    void runClusterAgents(int32_t q, std::pair<int32_t, int32_t> start, bool withHint)
    {
        if (q != 0 && kWindowSamples / q >= 3) {
            trackBeats(start.first, q, m_offsets, m_strengths, m_slots[0]);
            trackBeats(start.first, q, m_offsets, m_strengths, m_slots[1]);
            trackBeats(start.second, q, m_offsets, m_strengths, m_slots[2]);
            trackBeats(start.second, q, m_offsets, m_strengths, m_slots[3]);
        } else {
            for (size_t i = 0; i < 4; ++i)
                m_slots[i] = AgentSlot {};
        }
        if (withHint && q != 0)
            trackBeats(1, q, m_offsets, m_strengths, m_slots[4]);
    }

    float runAgents(std::pair<int32_t, int32_t> start, float hint)
    {
        const bool withHint = hint != 0.0f;
        const size_t slotCount = withHint ? 5 : 4;
        m_slots.fill(AgentSlot {});
        int32_t largest = 0;
        for (const IntervalCluster& c : m_clusters)
            largest = std::max(largest, c.count);
        const float half = 0.5f * static_cast<float>(largest);
        float result = 0.0f;
        float bestScore = 0.0f;
        float bestStrength = 0.0f;
        bool first = true;
        for (const IntervalCluster& c : m_clusters) {
            const auto count = static_cast<float>(c.count);
            if (first ? count < half : count <= half)
                continue;
            runClusterAgents(c.reference, start, withHint);
            size_t a = 0;
            size_t b = 0;
            for (size_t i = 1; i < slotCount; ++i) {
                if (m_slots[i].percentage > m_slots[a].percentage)
                    a = i;
                if (m_slots[i].strength > m_slots[b].strength)
                    b = i;
            }
            if (first) {
                result = m_slots[a].tempo;
                bestScore = m_slots[a].percentage;
                bestStrength = m_slots[b].strength;
                first = false;
                continue;
            }
            if (m_slots[b].strength > bestStrength) {
                result = m_slots[b].tempo;
                bestStrength = m_slots[b].strength;
            }
            if (m_slots[a].percentage > 90.0f && m_slots[a].percentage > bestScore && result > m_slots[a].tempo) {
                result = m_slots[a].tempo;
                bestScore = m_slots[a].percentage;
            }
        }
        return result;
    }

    const BeatTracker& m_tracker;
    std::vector<int32_t> m_offsets;
    std::vector<float> m_strengths;
    std::vector<IntervalCluster> m_clusters;
    std::array<AgentSlot, 5> m_slots {};
};

// The windows' tempos that lie within 2 % of a seed window's tempo, in the
// order of their seeds: how many windows and their mean tempo.
struct TempoCluster {
    int32_t windows = 0;
    float tempo = 0.0f;
};

std::vector<TempoCluster> tempoClusters(const std::vector<float>& tempos)
{
    std::vector<TempoCluster> clusters;
    std::vector<bool> used(tempos.size(), false);
    for (size_t i = 0; i < tempos.size(); ++i) {
        if (used[i])
            continue;
        used[i] = true;
        const float seed = tempos[i];
        int32_t count = 1;
        float sum = seed;
        for (size_t j = i + 1; j < tempos.size(); ++j) {
            if (!used[j] && 0.98f * seed < tempos[j] && tempos[j] < 1.02f * seed) {
                used[j] = true;
                ++count;
                sum += tempos[j];
            }
        }
        clusters.push_back({ count, sum / static_cast<float>(count) });
    }
    return clusters;
}

// Moves a phase (seconds) onto the weighted mean phase of the transients
// close to it.
float refinePhase(const std::vector<Transient>& transients, float bpm, float phase)
{
    if (!(bpm > 0.0f))
        return phase;
    const float period = 60.0f / bpm;
    float beats = phase / period;
    float sumCw = 0.0f;
    float sumW = 0.0f;
    for (const Transient& t : transients) {
        float c = std::fmod(static_cast<float>(t.position), period) / period - beats;
        if (c < -0.5f)
            c += 1.0f;
        if (c >= 0.5f)
            c -= 1.0f;
        const float w0 = 1.0f - std::min(std::fabs(c) * 64.0f, 1.0f);
        const float w = w0 * w0;
        sumCw += c * w;
        sumW += w;
    }
    if (sumW > 0.0f)
        beats += sumCw / sumW;
    return period * beats;
}

// The transients' beat phases (0..1) at bpm, sorted.
void sortedPhases(const std::vector<Transient>& transients, float bpm, std::vector<double>& phases)
{
    const double period = 60.0 / static_cast<double>(bpm);
    phases.resize(transients.size());
    for (size_t i = 0; i < transients.size(); ++i)
        phases[i] = std::fmod(transients[i].position, period) / period;
    std::sort(phases.begin(), phases.end());
}

// Variance of the sorted beat phases' departure from an even spread.
float phaseSpreadVariance(const std::vector<Transient>& transients, float bpm, std::vector<double>& phases)
{
    const size_t n = transients.size();
    if (n < 2)
        return 0.0f;
    sortedPhases(transients, bpm, phases);
    float sum = 0.0f;
    float sumSquares = 0.0f;
    for (size_t j = 0; j < n; ++j) {
        const float r = static_cast<float>(phases[j]) - static_cast<float>(j) / static_cast<float>(n - 1);
        sum += r;
        sumSquares += r * r;
    }
    const float mean = sum / static_cast<float>(n);
    return (sumSquares - mean * mean * static_cast<float>(n)) / static_cast<float>(n - 1);
}

float scanTapTempo(
    const std::vector<Transient>& transients, float centre, float span, int32_t count, std::vector<double>& phases)
{
    const float lo = centre - span;
    const float hi = centre + span;
    float best = centre;
    float bestVariance = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        const float f = lo + (hi - lo) / static_cast<float>(count - 1) * static_cast<float>(i);
        if (!(f > 0.0f))
            continue;
        const float variance = phaseSpreadVariance(transients, f, phases);
        if (variance > bestVariance) {
            bestVariance = variance;
            best = f;
        }
    }
    return best;
}

// How the track's loud onsets click and thump on average: the top band's
// rise and the low band's fall across those at least kLoudStrength.
struct LoudOnsets {
    double click = 0.0;
    double thump = 0.0;

    // Whether they click and thump at all, as drums do.
    bool drumLike() const { return click > 0.0 && thump > 0.0; }

    // Whether an onset neither clicks nor thumps like them (see
    // kSoftClickShare): a pad or strings, not a drum or a plucked note.
    bool softerThan(const Transient& t) const
    {
        return t.highRise < kSoftClickShare * click && t.lowFall < kSoftThumpShare * thump;
    }
};

LoudOnsets loudOnsets(const std::vector<Transient>& transients)
{
    LoudOnsets loud;
    int32_t count = 0;
    for (const Transient& t : transients) {
        if (t.strength < kLoudStrength)
            continue;
        loud.click += t.highRise;
        loud.thump += t.lowFall;
        ++count;
    }
    if (count > 0) {
        loud.click /= count;
        loud.thump /= count;
    }
    return loud;
}

// The onsets that may vote for where the drums enter (those on the grid of
// sixteenths from phase) and their novelty: an onset's low-band rise less a
// slowly decaying envelope of the rises before it, so the entry of the drums
// after a quiet start stands out, not the bass note after a kick whose low
// band it masks. Every onset of at least half the largest novelty votes;
// onsets that neither click nor thump like the loud ones (see LoudOnsets)
// do not.
struct EntryVotes {
    std::vector<size_t> onGrid;
    std::vector<float> novelty;
    float largest = 0.0f;

    bool votes(size_t j) const { return novelty[j] > 0.0f && novelty[j] >= kVoteShare * largest; }
};

EntryVotes entryVotes(const std::vector<Transient>& transients, float beat, float phase)
{
    const float step = beat / static_cast<float>(kBarSteps / 4);
    EntryVotes votes;
    votes.onGrid.reserve(transients.size());
    for (size_t i = 0; i < transients.size(); ++i) {
        float u = std::fmod(static_cast<float>(transients[i].position) - phase, step) / step;
        if (u < 0.0f)
            u += 1.0f;
        if (u < kOnGrid || u > 1.0f - kOnGrid)
            votes.onGrid.push_back(i);
    }
    const size_t n = votes.onGrid.size();
    votes.novelty.assign(n, 0.0f);
    float envelope = 0.0f;
    double previous = 0.0;
    const LoudOnsets loud = loudOnsets(transients);
    for (size_t j = 0; j < n; ++j) {
        const Transient& t = transients[votes.onGrid[j]];
        // A pad swelling in raises the low band too, but it is no entry of
        // the drums, and its rise must not hide theirs.
        if (loud.drumLike() && loud.softerThan(t))
            continue;
        const float r = t.lowRise;
        const float decay = envelope * std::exp(-0.02f * static_cast<float>(t.position - previous));
        votes.novelty[j] = std::max(r - decay, 0.0f);
        envelope = std::max(r, decay);
        previous = t.position;
        votes.largest = std::max(votes.largest, votes.novelty[j]);
    }
    return votes;
}

// The distance (seconds) of position from a bar start within a bar of four
// beats, about -2..2 beats.
float offsetInBar(double position, float beat, float start)
{
    const float bar = 4.0f * beat;
    float d = std::fmod(static_cast<float>(position), bar) - start;
    if (d < -0.5f * bar)
        d += bar;
    if (d > 0.5f * bar)
        d -= bar;
    return d;
}

// The start of a bar of four beats (seconds, within the four beats from
// phase) that the low-band onsets agree on; the beat grid then runs from it.
// The candidates lie every sixteenth: the phase of the transients'
// histogram may sit on the off-beats or between them (hats, claps and a
// rolling bass outnumbering the kicks), and when the tempo was halved into
// the range a bar of the music spans two beats and may start on the half
// beat. Every voting onset (see entryVotes) votes for the sixteenth it lies
// on; onsets off that grid (a triplet) take no part. -1 without any vote.
float barStart(const std::vector<Transient>& transients, float beat, float phase)
{
    const float step = beat / static_cast<float>(kBarSteps / 4);
    const EntryVotes votes = entryVotes(transients, beat, phase);
    float best = -1.0f;
    float bestScore = 0.0f;
    for (int32_t k = 0; k < kBarSteps; ++k) {
        const float candidate = phase + static_cast<float>(k) * step;
        float score = 0.0f;
        for (size_t j = 0; j < votes.onGrid.size(); ++j) {
            if (!votes.votes(j))
                continue;
            const float d = offsetInBar(transients[votes.onGrid[j]].position, beat, candidate);
            const float w = std::max(1.0f - std::fabs(d) / step, 0.0f);
            score += votes.novelty[j] * w * w;
        }
        if (score > bestScore) {
            bestScore = score;
            best = candidate;
        }
    }
    return best;
}

// The first onset (an index into transients) that votes for the bar start
// (see barStart) on its own sixteenth: where the drums enter. -1 without one.
int64_t entryOnset(const std::vector<Transient>& transients, float beat, float phase, float start)
{
    const float step = beat / static_cast<float>(kBarSteps / 4);
    const float bar = 4.0f * beat;
    float within = std::fmod(start, bar);
    if (within < 0.0f)
        within += bar;
    const EntryVotes votes = entryVotes(transients, beat, phase);
    for (size_t j = 0; j < votes.onGrid.size(); ++j) {
        const size_t i = votes.onGrid[j];
        if (votes.votes(j) && std::fabs(offsetInBar(transients[i].position, beat, within)) < 0.5f * step)
            return static_cast<int64_t>(i);
    }
    return -1;
}

// Whether the first onset voting for the drums' entry at candidate (see
// barStart) is a pickup an eighth of the music (seconds) before them: chords
// pushed ahead of the drums, with a lead's note, raise the low band with
// their bass, but the kick an eighth later rises more, clicks
// kPickupContrast times more and dies out at least as fast (the chords' bass
// note holds).
bool pickupBeforeTheDrums(
    const std::vector<Transient>& transients, float beat, float phase, float candidate, double eighth)
{
    const float step = beat / static_cast<float>(kBarSteps / 4);
    const EntryVotes votes = entryVotes(transients, beat, phase);
    const Transient* pickup = nullptr;
    for (size_t j = 0; j < votes.onGrid.size() && pickup == nullptr; ++j) {
        const Transient& t = transients[votes.onGrid[j]];
        if (votes.votes(j) && std::fabs(offsetInBar(t.position, beat, candidate)) < step)
            pickup = &t;
    }
    if (pickup == nullptr)
        return false;
    const double eighthLater = pickup->position + eighth;
    const double tolerance = static_cast<double>(kOnGrid * step);
    const Transient* kick = nullptr;
    for (const Transient& t : transients) {
        if (std::fabs(t.position - eighthLater) <= tolerance && (kick == nullptr || t.lowRise > kick->lowRise))
            kick = &t;
    }
    if (kick == nullptr || !(kick->lowRise > pickup->lowRise))
        return false;
    const bool clicks = kick->highRise > 0.0f && kick->highRise >= kPickupContrast * pickup->highRise;
    const bool thumps = kick->lowFall > 0.0f && kick->lowFall >= pickup->lowFall;
    return clicks && thumps;
}

// A bar start the harmony names.
struct HarmonicBar {
    float start = -1.0f; // seconds, -1 when the harmony singles no bar line out
    double score = 0.0; // the mean change around its bar lines
};

// Where, in sixteenths from the first candidate (0..kBarSteps), the
// harmony's change around its largest value is centred: the mean of the
// sixteenths either side, weighted by how far each rises above the bar's
// mean change.
double changeCentre(const std::array<double, kBarSteps>& change, int32_t peak)
{
    double mean = 0.0;
    for (double c : change)
        mean += c;
    mean /= kBarSteps;
    double weight = 0.0;
    double moment = 0.0;
    for (int32_t j = -2; j <= 2; ++j) {
        const double rise = std::max(change[static_cast<size_t>((peak + j + kBarSteps) % kBarSteps)] - mean, 0.0);
        weight += rise;
        moment += rise * j;
    }
    const double centre = peak + (weight > 0.0 ? moment / weight : 0.0);
    return std::fmod(centre + kBarSteps, static_cast<double>(kBarSteps));
}

// The start of a bar of four beats (seconds, within the four beats from
// start) where the harmony changes most, or -1 when the harmony does not
// single a bar line out. Chords and bass lines change on bar lines, whatever
// the drums do before them: a pickup, a fill or a fade-in moves the first
// onset, not the bar. But the harmony only tells which beat starts the bar,
// never where the beat lies: it is judged over frames of a quarter second,
// and off-beat bass notes and stabs or a pad swelling in slowly move its
// change by a sixteenth or more. So the candidates are the beats of the
// drums' bar start (start), and with halfBeats (the tempo may have been
// halved into the range, so a bar of the music spans two beats) their half
// beats too, the whole beats preferred by kOnBeatPreference. Each scores the
// mean change over the track's bar lines, summed with the sixteenths either
// side (the change spreads over about three of them) and a share of the
// eighth after (kLateChange). A change heard between two beats (of the
// music: half beats where they are candidates) names either (see
// kBetweenBeatsFrom): where the drums' bar start is one of the two, it
// stays. Music without chord changes on its bar lines (drums alone, one chord
// throughout) leaves the choice to the onsets.
HarmonicBar harmonicBarStart(const HarmonicChange& harmony, float beat, float start, double end, bool halfBeats)
{
    if (harmony.empty() || !(beat > 0.0f) || !std::isfinite(start) || !(end > 0.0))
        return {};
    const double step = static_cast<double>(beat) / (kBarSteps / 4);
    const double bar = 4.0 * static_cast<double>(beat);
    std::array<double, kBarSteps> change {};
    for (int32_t k = 0; k < kBarSteps; ++k) {
        const double candidate = static_cast<double>(start) + k * step;
        int32_t lines = 0;
        for (double t = candidate - std::floor(candidate / bar) * bar; t <= end && lines < 100000; t += bar, ++lines)
            change[static_cast<size_t>(k)] += harmony.at(t, beat);
        if (lines > 0)
            change[static_cast<size_t>(k)] /= lines;
    }
    // The beat that starts the bar counts the change an eighth before it
    // too; how clearly the change sits on these beats rather than on another
    // phase's (score, contrast) is judged around the beat alone: a pad
    // swelling in after the bar line must not draw the beats onto the
    // off-beats through it.
    int32_t best = -1;
    double bestChoice = 0.0;
    double bestScore = 0.0;
    double sum = 0.0;
    const int32_t stride = halfBeats ? kBarSteps / 8 : kBarSteps / 4;
    for (int32_t k = 0; k < kBarSteps; ++k) {
        const double around = change[static_cast<size_t>((k + kBarSteps - 1) % kBarSteps)]
            + change[static_cast<size_t>(k)] + change[static_cast<size_t>((k + 1) % kBarSteps)]
            + kLateChange * change[static_cast<size_t>((k + 2) % kBarSteps)];
        // With half beats a step is already an eighth of the music's beat.
        const double anticipation = halfBeats ? 0.0 : change[static_cast<size_t>((k + kBarSteps - 2) % kBarSteps)];
        sum += around;
        const double preference = k % (kBarSteps / 4) == 0 ? kOnBeatPreference : 1.0;
        const double choice = (around + anticipation) * preference;
        if (k % stride == 0 && choice > bestChoice) {
            bestChoice = choice;
            bestScore = around * preference;
            best = k;
        }
    }
    const auto peakAt = std::max_element(change.begin(), change.end());
    const double peak = *peakAt;
    if (best < 0 || peak < kLeastHarmonicChange || bestScore < kHarmonyContrast * sum / kBarSteps)
        return {};
    if (best != 0) {
        // With half beats the candidates are the music's beats, stride
        // sixteenths apart: between two of them is judged on that beat.
        const double beatSteps = stride;
        const double scale = beatSteps / (kBarSteps / 4);
        const double centre = changeCentre(change, static_cast<int32_t>(peakAt - change.begin()));
        const double afterBeat = std::fmod(centre, beatSteps);
        const auto beatBefore = static_cast<int32_t>(std::floor(centre / beatSteps)) * stride % kBarSteps;
        const int32_t beatAfter = (beatBefore + stride) % kBarSteps;
        if (afterBeat >= kBetweenBeatsFrom * scale && afterBeat <= kBetweenBeatsTo * scale
            && (beatBefore == 0 || beatAfter == 0))
            return { start, bestScore };
    }
    return { static_cast<float>(static_cast<double>(start) + best * step), bestScore };
}

// The first bar of a phrase from firstBar (seconds): the bar line after it
// where, over the bar lines from firstBar on, the harmony changes on every
// other one only (chords held for a bar of music read at twice its tempo,
// whose bar spans two of the grid's bars) and on the second of each pair. A
// drum lead-in of two or three of the music's beats fills a whole bar of
// the grid before the chords begin: it belongs to the bar before bar 1.
double firstBarOfPhrase(const HarmonicChange& harmony, double firstBar, float beat, double end)
{
    if (harmony.empty() || !(beat > 0.0f) || !std::isfinite(firstBar) || !(end > firstBar))
        return firstBar;
    const double bar = 4.0 * static_cast<double>(beat);
    // Two beats a side: the key detector's frames (a quarter second) may
    // leave a beat's span at a fast tempo without a whole frame.
    const double span = 2.0 * static_cast<double>(beat);
    double onFirst = 0.0;
    double onSecond = 0.0;
    int32_t firstLines = 0;
    int32_t secondLines = 0;
    for (double t = firstBar; t <= end && firstLines < 100000; t += 2.0 * bar) {
        onFirst += harmony.at(t, span);
        ++firstLines;
        if (t + bar <= end) {
            onSecond += harmony.at(t + bar, span);
            ++secondLines;
        }
    }
    if (secondLines == 0)
        return firstBar;
    onFirst /= firstLines;
    onSecond /= secondLines;
    const bool phraseOnSecond = onSecond >= kLeastHarmonicChange && onSecond >= kPhraseContrast * onFirst;
    return phraseOnSecond ? firstBar + bar : firstBar;
}

// The sixteenth of a beat (0..3 from phase) an onset at position falls on,
// -1 when it lies off that grid (a triplet).
int32_t sixteenthOf(double position, float beat, float phase)
{
    const double step = static_cast<double>(beat) / 4.0;
    double u = std::fmod(position - static_cast<double>(phase), 4.0 * step) / step;
    if (u < 0.0)
        u += 4.0;
    const double nearest = std::round(u);
    if (std::fabs(u - nearest) > kOnGrid)
        return -1;
    return static_cast<int32_t>(nearest) % 4;
}

// The mean onset strength on each sixteenth of a beat (0..3 from phase);
// onsets off that grid (a triplet) take no part.
std::array<double, 4> sixteenthStrengths(const std::vector<Transient>& transients, float beat, float phase)
{
    std::array<double, 4> sum {};
    std::array<int32_t, 4> count {};
    for (const Transient& t : transients) {
        const int32_t sixteenth = sixteenthOf(t.position, beat, phase);
        if (sixteenth < 0)
            continue;
        const auto j = static_cast<size_t>(sixteenth);
        sum[j] += t.strength;
        ++count[j];
    }
    std::array<double, 4> mean {};
    for (size_t j = 0; j < 4; ++j)
        mean[j] = count[j] > 0 ? sum[j] / count[j] : 0.0;
    return mean;
}

// The onsets on each sixteenth of a beat (0..3 from phase) over the whole
// track: their strength summed (how strongly they mark the grid lines there)
// and their number. Onsets off that grid take no part.
struct SixteenthOnsets {
    std::array<double, 4> weight {};
    std::array<int32_t, 4> count {};
};

SixteenthOnsets sixteenthOnsets(const std::vector<Transient>& transients, float beat, float phase)
{
    SixteenthOnsets onsets;
    for (const Transient& t : transients) {
        const int32_t sixteenth = sixteenthOf(t.position, beat, phase);
        if (sixteenth < 0)
            continue;
        onsets.weight[static_cast<size_t>(sixteenth)] += t.strength;
        ++onsets.count[static_cast<size_t>(sixteenth)];
    }
    return onsets;
}

// The sum of one measure of the onsets (their low-band fall or rise) on each
// sixteenth of a beat (0..3 from phase); onsets off that grid take no part.
std::array<double, 4> sixteenthSums(
    const std::vector<Transient>& transients, float beat, float phase, float Transient::*measure)
{
    std::array<double, 4> sum {};
    for (const Transient& t : transients) {
        const int32_t sixteenth = sixteenthOf(t.position, beat, phase);
        if (sixteenth >= 0)
            sum[static_cast<size_t>(sixteenth)] += t.*measure;
    }
    return sum;
}

std::array<double, 4> sixteenthFalls(const std::vector<Transient>& transients, float beat, float phase)
{
    return sixteenthSums(transients, beat, phase, &Transient::lowFall);
}

std::array<double, 4> sixteenthRises(const std::vector<Transient>& transients, float beat, float phase)
{
    return sixteenthSums(transients, beat, phase, &Transient::lowRise);
}

// The onsets on each sixteenth of a beat (0..3 from phase) that raise the
// low band, and the low band's fall after them summed: a thump dies out
// after it rose. Where chords change (an eighth after the bar line, say),
// the bass note held over the bar ends and the low band falls after an
// onset that did not raise it.
struct SixteenthThumps {
    std::array<double, 4> fall {};
    std::array<int32_t, 4> count {};
};

SixteenthThumps sixteenthThumps(const std::vector<Transient>& transients, float beat, float phase)
{
    SixteenthThumps thumps;
    for (const Transient& t : transients) {
        const int32_t sixteenth = sixteenthOf(t.position, beat, phase);
        if (sixteenth < 0 || !(t.lowRise > 0.0f))
            continue;
        thumps.fall[static_cast<size_t>(sixteenth)] += t.lowFall;
        ++thumps.count[static_cast<size_t>(sixteenth)];
    }
    return thumps;
}

// The mean rise of the top band across the onsets of each sixteenth of a
// beat (0..3 from phase): how far their attacks reach up. When the tempo may
// have been halved the sixteenths pair up as in kickSixteenth.
std::array<double, 4> sixteenthClicks(const std::vector<Transient>& transients, float beat, float phase, bool halved)
{
    std::array<double, 4> sum = sixteenthSums(transients, beat, phase, &Transient::highRise);
    std::array<int32_t, 4> count = sixteenthOnsets(transients, beat, phase).count;
    if (halved) {
        sum = { sum[0] + sum[2], sum[1] + sum[3], 0.0, 0.0 };
        count = { count[0] + count[2], count[1] + count[3], 0, 0 };
    }
    std::array<double, 4> mean {};
    for (size_t j = 0; j < 4; ++j)
        mean[j] = count[j] > 0 ? sum[j] / count[j] : 0.0;
    return mean;
}

// The sixteenth of a beat (0..3 from phase) that holds the kicks: the one
// whose onsets' low band falls clearly most after them (a kick's thump dies
// out within a tenth of a second; a held bass note, a stab or a pad does
// not), where the onsets are not much weaker than on the strongest
// sixteenth, or far weaker where the fall stands out far more and the low
// band rises there too (kSoftKickRiseShare) or their attacks click clearly
// more than the strongest sixteenth's (kMaskedKickClickContrast), and whose
// attacks click (clicks, already paired, from sixteenthClicks;
// kKickClickShare). When the
// tempo may have been halved the music's beats lie every half beat, so the
// sixteenths pair up (0 with 2, 1 with 3) and the answer is 0 or 1. -1 when
// no sixteenth stands out so.
int32_t kickSixteenth(const std::array<double, 4>& falls, const std::array<double, 4>& strengths,
    const std::array<double, 4>& rises, const std::array<double, 4>& clicks, bool halved)
{
    const auto pool = [halved](const std::array<double, 4>& v) {
        return halved ? std::array<double, 4> { v[0] + v[2], v[1] + v[3], 0.0, 0.0 } : v;
    };
    const std::array<double, 4> fall = pool(falls);
    const std::array<double, 4> strength = pool(strengths);
    const std::array<double, 4> rise = pool(rises);
    const auto kick = static_cast<size_t>(std::max_element(fall.begin(), fall.end()) - fall.begin());
    double rest = 0.0;
    for (size_t j = 0; j < fall.size(); ++j) {
        if (j != kick)
            rest = std::max(rest, fall[j]);
    }
    const double strongest = *std::max_element(strength.begin(), strength.end());
    const bool standsOut = fall[kick] > 0.0 && fall[kick] >= kKickContrast * rest;
    const bool strong = strength[kick] >= kKickStrengthShare * strongest;
    const auto strongestAt = static_cast<size_t>(std::max_element(strength.begin(), strength.end()) - strength.begin());
    const bool clicking = clicks[kick] >= kKickClickShare * clicks[strongestAt];
    const bool raisesTheLowBand = rise[kick] >= kSoftKickRiseShare * *std::max_element(rise.begin(), rise.end());
    const bool clicksOverTheStrongest
        = clicks[kick] > 0.0 && clicks[kick] >= kMaskedKickClickContrast * clicks[strongestAt];
    const bool clearly = fall[kick] > 0.0 && fall[kick] >= kClearKickContrast * rest
        && strength[kick] >= kClearKickStrengthShare * strongest && (raisesTheLowBand || clicksOverTheStrongest);
    return ((standsOut && strong) || clearly) && clicking ? static_cast<int32_t>(kick) : -1;
}

// When the tempo may have been halved, the music's beats lie every half beat
// and its sixteenths every eighth of a beat, half of them between the
// sixteenths of the halved beat: the onsets' phase may sit on one of those
// (a bass line on three sixteenths of each of the music's beats outweighing
// the kicks), where the kicks and the whole grid built from it are a
// sixteenth of the music off. Where the kicks stand out on such a sixteenth
// of the music's beat, and are about as strong as the onsets on the phase,
// the phase moves onto them. Soft kicks do not move it: in real music a
// sixteenth whose onsets are far weaker than the phase's and die out fast is
// as often a plucked bass or a percussion part after the beat.
float phaseOnKicksBetweenSixteenths(const std::vector<Transient>& transients, float bpm, float phase)
{
    const float musicsBeat = 30.0f / bpm;
    const std::array<double, 4> strengths = sixteenthStrengths(transients, musicsBeat, phase);
    const int32_t kick = kickSixteenth(sixteenthFalls(transients, musicsBeat, phase), strengths,
        sixteenthRises(transients, musicsBeat, phase), sixteenthClicks(transients, musicsBeat, phase, false), false);
    if (kick != 1 && kick != 3)
        return phase;
    const double strongest = *std::max_element(strengths.begin(), strengths.end());
    if (strengths[static_cast<size_t>(kick)] < kKickStrengthShare * strongest)
        return phase;
    return refinePhase(transients, bpm, phase + static_cast<float>(kick) * musicsBeat / 4.0f);
}

// Whether the onsets on one sixteenth of a beat (0..3 from phase) hold soft
// kicks: of the onsets that raise the low band (see sixteenthThumps), the
// low band falls kEntryFallLead times more after them in all, and on
// average kEntryFallContrast times more after each, than after the onsets of
// any other sixteenth. Under a bass line that plays with the snares, the snares
// and their bass notes outweigh the kicks, and the notes held over the kicks
// mask their fall, so that the summed fall stands out too little to name the
// kicks; yet each kick still dies out faster than a held note does. A
// break's kicks on the and die out as fast, but fall less in all (or about
// as much), or less after each, than the kicks and snares on the beat.
bool holdsSoftKicks(const std::vector<Transient>& transients, float beat, float phase, size_t sixteenth)
{
    const SixteenthThumps thumps = sixteenthThumps(transients, beat, phase);
    const std::array<double, 4>& falls = thumps.fall;
    const auto meanFall = [&](size_t j) { return thumps.count[j] > 0 ? falls[j] / thumps.count[j] : 0.0; };
    const double own = meanFall(sixteenth);
    double othersFall = 0.0;
    for (size_t j = 0; j < 4; ++j) {
        if (j != sixteenth)
            othersFall = std::max(othersFall, falls[j]);
    }
    if (!(own > 0.0) || falls[sixteenth] < kEntryFallLead * othersFall)
        return false;
    for (size_t j = 0; j < 4; ++j) {
        if (j != sixteenth && own < kEntryFallContrast * meanFall(j))
            return false;
    }
    return true;
}

// The onsets from where the drums enter (see entryOnset) on, or all of them
// without an entry: an intro's hats and snares play before the kicks do, and
// their low band, falling after each snare as fast as after a kick masked
// under a held bass note, must not hide where the kicks are.
std::vector<Transient> drumsFromTheirEntry(
    const std::vector<Transient>& transients, float beat, float phase, float start)
{
    const int64_t entry = entryOnset(transients, beat, phase, start);
    if (entry < 0)
        return transients;
    return { transients.begin() + entry, transients.end() };
}

// Whether the half beats from start, of a tempo that may have been halved,
// may be beats of the music: music at twice the tempo has its off-beats on
// both odd sixteenths, so both carry onsets, the lighter at least
// kEmptySixteenthShare of the heavier's weight and the heavier at least that
// share of the heavier even sixteenth's. A groove at this tempo leaves them
// all but empty (hats on the and) or fills one of them only (a dembow's
// snares on the last sixteenth): its half beats are off-beats.
bool halfBeatsMayBeBeats(const std::vector<Transient>& transients, float beat, float start)
{
    const SixteenthOnsets onsets = sixteenthOnsets(transients, beat, start);
    const double lighter = std::min(onsets.weight[1], onsets.weight[3]);
    const double heavier = std::max(onsets.weight[1], onsets.weight[3]);
    const double onTheBeat = std::max(onsets.weight[0], onsets.weight[2]);
    return heavier > 0.0 && lighter >= kEmptySixteenthShare * heavier && heavier >= kEmptySixteenthShare * onTheBeat;
}

// Where the tempo may have been halved and the kicks stand out on a pair of
// sixteenths (kick, 0 or 1 from phase: see kickSixteenth), the one of the
// pair (0..3 from phase) that holds soft kicks alone, or -1. Music at twice
// the tempo may have kicks on either half of the beat. But where onsets fill
// one odd sixteenth from the kicks only (a dembow's snares), the half beats
// are no beats of the music, and soft kicks under a bass line that plays
// with the snares set the beats as at any tempo: the drums' entry, which
// that bass may draw a sixteenth early, only picks the beat. Not where the
// other half's onsets fall nearly as much each (kKickContrast): kicks on
// both halves are the music's beats at twice the tempo (techno read at half
// its tempo), and with both odd sixteenths all but empty a break's kicks on
// the beat and on the and are both kicks.
int32_t kicksHalf(const std::vector<Transient>& transients, float beat, float phase, int32_t kick)
{
    const float kicks = phase + static_cast<float>(kick) * beat / 4.0f;
    const std::array<double, 4> strengths = sixteenthStrengths(transients, beat, kicks);
    const bool oddSixteenthsEmpty
        = std::max(strengths[1], strengths[3]) < kEmptySixteenthShare * std::max(strengths[0], strengths[2]);
    if (oddSixteenthsEmpty || halfBeatsMayBeBeats(transients, beat, kicks))
        return -1;
    const SixteenthThumps thumps = sixteenthThumps(transients, beat, kicks);
    const auto meanFall = [&](size_t j) { return thumps.count[j] > 0 ? thumps.fall[j] / thumps.count[j] : 0.0; };
    for (const size_t half : { size_t { 0 }, size_t { 2 } }) {
        if (holdsSoftKicks(transients, beat, kicks, half) && meanFall(half) >= kKickContrast * meanFall(2 - half))
            return kick + static_cast<int32_t>(half);
    }
    return -1;
}

// Where the tempo may have been halved and the drums enter on a half beat of
// the kicks' beats (kicks, seconds), the kick the drums entered on before it,
// or -1: the first onset on the beats or half beats in the bar before the
// entry onset (a fill's low toms lie between them, or off the sixteenths
// where it swings) whose low band falls at least
// kEarlierKickFallShare as much as the entry's and whose attack clicks like
// a kick's (kEarlierKickClickShare, kEarlierKickClickContrast; not asked
// where the entry's own click is dulled, a kick a sixteenth after a hat), where it
// lies on the kicks' beats and the groove goes on to play kicks at its place
// in the bar. A slow groove's first kick after a tom fill rises little in
// the low band the toms still fill, so its kick on the and, the first heard
// clearly, wins the entry's vote. Music read at half its tempo that enters
// on the half beat has no kick of its groove on the beats before it: a drum
// lead-in's hit there is followed by a snare in the bars after, and a groove
// already playing has a kick on the half beat a bar before.
double kickBeforeHalfBeatEntry(
    const std::vector<Transient>& transients, float beat, float kicks, size_t entry, bool entryClickDulled)
{
    const double step = static_cast<double>(beat) / 4.0;
    const double bar = 4.0 * static_cast<double>(beat);
    const double at = transients[entry].position;
    const double entryFall = transients[entry].lowFall;
    const double entryClick = transients[entry].highRise;
    if (!(entryFall > 0.0) || !(entryClick > 0.0))
        return -1.0;
    const auto kickLike = [&](const Transient& t) {
        const bool clicksLikeIt = entryClickDulled
            || (t.highRise >= kEarlierKickClickShare * entryClick
                && t.highRise <= kEarlierKickClickContrast * entryClick);
        return t.lowFall >= kEarlierKickFallShare * entryFall && clicksLikeIt;
    };
    const auto groovesKickPlace = [&](double position) {
        int32_t onsets = 0;
        int32_t kicksThere = 0;
        for (const Transient& t : transients) {
            const double bars = (t.position - position) / bar;
            if (bars < 0.5 || std::fabs(bars - std::round(bars)) * bar > kOnGrid * step)
                continue;
            ++onsets;
            kicksThere += kickLike(t) ? 1 : 0;
        }
        return onsets > 0 && kicksThere >= kLaterKicksShare * onsets;
    };
    for (const Transient& t : transients) {
        const int32_t sixteenth = sixteenthOf(t.position, beat, kicks);
        if (t.position < at - bar - kOnGrid * step || t.position > at - step || sixteenth < 0 || sixteenth % 2 == 1
            || !kickLike(t))
            continue;
        return sixteenth == 0 && groovesKickPlace(t.position) ? t.position : -1.0;
    }
    return -1.0;
}

// Whether the harmony may start the bar on a half beat of the beats from
// start (a tempo that may have been halved): where the half beats may be
// beats of the music, or where the low band falls more after the onsets on
// the half beats than on the beats (the kicks are there: the drums' entry
// was a fill or a snare on the and). Never off the kicks' half onto an
// off-beat. Only the onsets from the drums' entry (an index into transients)
// on count for the fall: an intro's chords changing an eighth early end the
// notes held over the bar line, and the low band falls after them too.
bool harmonyMayPickAHalfBeat(const std::vector<Transient>& transients, float beat, float start, size_t entry)
{
    if (halfBeatsMayBeBeats(transients, beat, start))
        return true;
    std::array<double, 4> falls {};
    for (size_t i = entry; i < transients.size(); ++i) {
        const int32_t sixteenth = sixteenthOf(transients[i].position, beat, start);
        if (sixteenth >= 0)
            falls[static_cast<size_t>(sixteenth)] += transients[i].lowFall;
    }
    return falls[2] > falls[0];
}

// How strongly the onsets repeat after period seconds and its multiples up
// to kRepetitionSpan: the mean, over the multiples, of the products of the
// strengths of onset pairs that lie that far apart (within kPairTolerance,
// weighted by closeness).
float repetition(const std::vector<Transient>& transients, float period)
{
    if (!(period > 0.0f) || !std::isfinite(period) || transients.empty())
        return 0.0f;
    float sum = 0.0f;
    int32_t multiples = 0;
    for (double lag = period; lag <= kRepetitionSpan; lag += period) {
        ++multiples;
        size_t j = 0;
        for (size_t i = 0; i < transients.size(); ++i) {
            const double from = transients[i].position + lag - kPairTolerance;
            while (j < transients.size() && transients[j].position < from)
                ++j;
            for (size_t k = j; k < transients.size(); ++k) {
                const double d = transients[k].position - transients[i].position - lag;
                if (d > kPairTolerance)
                    break;
                const auto w = static_cast<float>(1.0 - std::fabs(d) / kPairTolerance);
                sum += transients[i].strength * transients[k].strength * w;
            }
        }
    }
    return multiples > 0 ? sum / static_cast<float>(multiples) : 0.0f;
}

// Whether the onsets from..to (seconds) neither click nor thump like the
// track's loud onsets (see kSoftClickShare). False where the loud onsets do
// neither (no drums, or transients read back from an archive).
bool softOpening(const std::vector<Transient>& transients, double from, double to)
{
    const LoudOnsets loud = loudOnsets(transients);
    if (!loud.drumLike())
        return false;
    return std::none_of(transients.begin(), transients.end(), [&](const Transient& t) {
        return t.position >= from && t.position <= to && t.strength >= kQuietStrength && !loud.softerThan(t);
    });
}

// The track's tempo from its windows' tempos: the largest cluster's, the
// earliest on ties; 0 without tempos. Where another cluster holds nearly as
// many windows (at most kRivalWindows fewer: an intro of pads heard at one
// tempo, the drums that follow at another), the tempo is the one whose beat
// the whole track's onsets repeat at more strongly.
float trackTempo(const std::vector<Transient>& transients, const std::vector<float>& tempos)
{
    const std::vector<TempoCluster> clusters = tempoClusters(tempos);
    size_t largest = 0;
    for (size_t i = 1; i < clusters.size(); ++i) {
        if (clusters[i].windows > clusters[largest].windows)
            largest = i;
    }
    if (clusters.empty() || !(clusters[largest].tempo > 0.0f))
        return 0.0f;
    float best = clusters[largest].tempo;
    float bestRepetition = repetition(transients, 60.0f / best);
    for (size_t i = 0; i < clusters.size(); ++i) {
        const TempoCluster& c = clusters[i];
        if (i == largest || !(c.tempo > 0.0f) || c.windows < 2 || c.windows + kRivalWindows < clusters[largest].windows)
            continue;
        const float repeats = repetition(transients, 60.0f / c.tempo);
        if (repeats > bestRepetition) {
            best = c.tempo;
            bestRepetition = repeats;
        }
    }
    return best;
}

} // namespace

std::vector<BeatTracker::IntervalCluster> BeatTracker::intervalClusters(const std::vector<int32_t>& offsets)
{
    std::vector<IntervalCluster> clusters;
    clusters.reserve(100);
    const size_t count = offsets.size();
    for (size_t i = 0; i < count; ++i) {
        for (size_t j = i + 1; j < std::min(i + 5, count); ++j) {
            const int32_t v = offsets[j] - offsets[i];
            if (v < kShortestInterval || v > kLongestInterval)
                continue;
            bool matched = false;
            const float fv = static_cast<float>(v);
            for (IntervalCluster& c : clusters) {
                const float r = static_cast<float>(c.reference);
                if (kIntervalLow * fv < r && r < kIntervalHigh * fv) {
                    ++c.count;
                    matched = true;
                }
            }
            if (!matched)
                clusters.push_back({ v, 1 });
        }
    }
    return clusters;
}

BeatTracker::BeatTracker(float minBPM, float maxBPM)
    : m_minBPM(minBPM)
    , m_maxBPM(maxBPM)
{
}

void BeatTracker::setRange(float minBPM, float maxBPM)
{
    m_minBPM = minBPM;
    m_maxBPM = maxBPM;
}

float BeatTracker::foldIntoRange(float bpm) const
{
    // Bounded: a range that cannot be reached must not spin forever.
    if (!(bpm > 0.0f) || !std::isfinite(bpm))
        return bpm;
    // A range narrower than an octave leaves a gap above the maximum, up to
    // twice the minimum: a tempo there stays, as halving it would leave the
    // range at the bottom.
    if (bpm <= m_maxBPM) {
        for (int i = 0; i < 128 && bpm < m_minBPM; ++i)
            bpm *= 2.0f;
    } else {
        for (int i = 0; i < 128 && bpm > m_maxBPM && bpm * 0.5f >= m_minBPM; ++i)
            bpm *= 0.5f;
    }
    return bpm;
}

BeatTracker::Result BeatTracker::estimate(
    const std::vector<Transient>& transients, int32_t mode, float duration, const HarmonicChange& harmony) const
{
    if (!(duration > kShortestDuration))
        return { 0.0f, 0.0f };
    const size_t n = transients.size();
    if (mode == 1 || duration < kDurationRuleBelow || n < 4)
        return { foldIntoRange(60.0f / duration), 0.0f };

    const double last = transients.back().position;
    if (!std::isfinite(last))
        throw boost::math::rounding_error("BeatTracker: transient position is not finite");
    const float step = 1.0f - kOverlap;
    const float hop = std::floor(step * kWindowSeconds);
    // Bounded for a damaged list: a day of audio is far beyond any track.
    const double windows = std::min(std::floor((last - kWindowSeconds) / step + 1.0), 350000.0);
    std::vector<float> tempos;
    WindowTempo window(*this);
    float hint = 0.0f;
    size_t e = 0;
    for (int64_t i = 0; i < static_cast<int64_t>(windows); ++i) {
        window.clear();
        const double start = static_cast<double>(hop) * static_cast<double>(i);
        const double end = start + kWindowSeconds;
        const double nextStart = static_cast<double>(hop) * static_cast<double>(i + 1);
        if (last > end && e < n && transients[e].position < end) {
            bool handOverChosen = false;
            size_t m = e;
            for (size_t k = e, j = 0; k < n; ++k, ++j) {
                const float offset = static_cast<float>(transients[k].position - start) * kRate;
                window.add(static_cast<int32_t>(boost::math::round(offset)), transients[k].strength);
                if (!handOverChosen && k + 1 < n && transients[k + 1].position >= nextStart) {
                    m = k;
                    handOverChosen = true;
                }
                if (m + j + 2 >= n)
                    break;
                if (k + 1 >= n || !(transients[k + 1].position < end))
                    break;
            }
            e = m;
        }
        hint = window.run(hint);
        tempos.push_back(hint);
    }
    float tempo = trackTempo(transients, tempos);
    if (!(tempo > 0.0f))
        return { 0.0f, 0.0f };
    // A tempo at the minimum may be estimated a hair below it: within the
    // tolerance it still counts as in the range, not as half the tempo twice it.
    while (tempo * 0.5f >= m_minBPM * (1.0f - kRangeEdgeTolerance))
        tempo *= 0.5f;

    float best = tempo;
    float bestDistance = std::fabs(barOnsetMode(transients, true, tempo, 0.2f) - kBarWeightTarget);
    if (!(bestDistance < 1e8f))
        bestDistance = 1e8f;
    for (float c = 2.0f * tempo; c <= m_maxBPM; c *= 2.0f) {
        const float distance = std::fabs(barOnsetMode(transients, true, c, 0.2f) - kBarWeightTarget);
        if (distance < bestDistance) {
            best = c;
            bestDistance = distance;
        }
    }
    float firstBeat = 0.0f;
    float bpm = refineTempo(transients, {}, firstBeat, best, 1.0f, harmony);
    // A shuffle or triplet hats can pull the estimate to 3:2 of the beat; the
    // beat is the period at which the whole pattern repeats.
    for (const float ratio : { 2.0f / 3.0f, 1.5f }) {
        const float other = bpm * ratio;
        if (repetition(transients, 60.0f / other) > kMeterMargin * repetition(transients, 60.0f / bpm)) {
            float otherBeat = 0.0f;
            const float refined = refineTempo(transients, {}, otherBeat, foldIntoRange(other), 1.0f, harmony);
            if (refined > 0.0f) {
                bpm = refined;
                firstBeat = otherBeat;
            }
            break;
        }
    }
    // The refinement may carry a tempo just below the maximum over it; its
    // half is then in the range (the downbeat still starts a bar).
    if (bpm > m_maxBPM && bpm * 0.5f >= m_minBPM * (1.0f - kRangeEdgeTolerance))
        bpm *= 0.5f;
    return { bpm, firstBeat };
}

float BeatTracker::barOnsetMode(const std::vector<Transient>& transients, bool sumStrengths, float bpm, float threshold)
{
    if (!(bpm > 0.0f))
        return -1.0f;
    const float bar = 60.0f / bpm * 4.0f;
    float boundary = bar;
    float accumulator = 0.0f;
    float low = 1e8f;
    float high = -1e8f;
    std::vector<float> sums;
    for (const Transient& t : transients) {
        if (sums.size() >= kMaxBars)
            break;
        while (t.position > boundary && sums.size() < kMaxBars) {
            sums.push_back(accumulator);
            low = std::min(low, accumulator);
            high = std::max(high, accumulator);
            accumulator = 0.0f;
            boundary += bar;
        }
        if (t.strength >= threshold)
            accumulator += sumStrengths ? t.strength : 1.0f;
    }
    if (!(high - low > 0.0f))
        return low;
    std::array<float, 256> histogram {};
    const float range = high - low;
    for (float v : sums) {
        const auto i0 = static_cast<int32_t>(std::floor((v - low) * 256.0f / range)) - 32;
        for (int32_t k = -32; k <= 32; ++k) {
            const int32_t bin = i0 + k + 32;
            if (bin >= 0 && bin < 256)
                histogram[static_cast<size_t>(bin)] += v * (1.0f - static_cast<float>(std::abs(k)) / 33.0f);
        }
    }
    const auto peak = std::max_element(histogram.begin(), histogram.end()) - histogram.begin();
    return low + static_cast<float>(peak) * (1.0f / 256.0f) * range;
}

std::vector<float> BeatTracker::levelCandidates(float lo, float hi, float step)
{
    std::vector<float> candidates;
    const float steps = boost::math::round((hi - lo) / step);
    if (!(steps >= 1.0f) || steps > 1e6f)
        return candidates;
    const auto count = static_cast<int32_t>(steps);
    const float d = (hi - lo) / static_cast<float>(count);
    for (int32_t j = 1; j <= count + 1; ++j)
        candidates.push_back(lo + static_cast<float>(j) * d);
    return candidates;
}

namespace {

// How sharply the onsets line up on a beat of period seconds: the length of
// their strength-weighted mean phase vector, 1 when all fall on one phase.
// Unlike the phase histogram it has no bins whose edges could decide between
// two tempos a few thousandths apart.
double phaseCoherence(const std::vector<Transient>& transients, double period)
{
    double x = 0.0;
    double y = 0.0;
    double total = 0.0;
    for (const Transient& t : transients) {
        const double angle = 2.0 * std::numbers::pi * std::fmod(t.position, period) / period;
        x += t.strength * std::cos(angle);
        y += t.strength * std::sin(angle);
        total += t.strength;
    }
    return total > 0.0 ? std::hypot(x, y) / total : 0.0;
}

// A tempo a few thousandths from a whole number of beats a minute, where the
// whole number lines the onsets up as sharply: the whole number. Music made
// to a clock runs at a whole tempo, and the finest steps of the search
// cannot tell such neighbours apart (the onsets' times come in 1.45-ms
// steps), yet a synced deck at 128.002 against 128 drifts a millisecond a
// minute.
float wholeTempoWhereAsSharp(const std::vector<Transient>& transients, float bpm)
{
    const float whole = std::round(bpm);
    if (whole == bpm || std::fabs(bpm - whole) > kWholeTempoReach)
        return bpm;
    const double found = phaseCoherence(transients, 60.0 / static_cast<double>(bpm));
    return phaseCoherence(transients, 60.0 / static_cast<double>(whole)) >= kWholeTempoShare * found ? whole : bpm;
}

} // namespace

float BeatTracker::refineTempo(const std::vector<Transient>& transients, const std::vector<float>& taps,
    float& firstBeat, float bpm, float span, const HarmonicChange& harmony) const
{
    (void)taps; // the phase search below places the downbeat without taps
    float lo = bpm - span;
    float hi = bpm + span;
    double step = span * 0.1f;
    const auto decades = static_cast<int32_t>(std::log10(span));
    const int32_t levels = decades <= -4 ? 0 : std::min(decades + 3, 3);
    auto bins = static_cast<int32_t>(std::pow(2.0f, 7.0f - std::log10(span)));
    bins = std::clamp(bins, 1, 1 << 20);
    PhaseHistogram accumulator(bins * 8);
    for (int32_t level = 0; level < levels; ++level) {
        const std::vector<float> candidates = levelCandidates(lo, hi, static_cast<float>(step));
        if (candidates.empty())
            break;
        float bestVariance = 0.0f;
        std::vector<float> kept;
        float nextLo = lo;
        float nextHi = hi;
        for (float t : candidates) {
            PhaseHistogram histogram(bins);
            const float variance = histogram.fill(transients, 60.0f / t, 0.0f);
            if (variance > bestVariance) {
                bestVariance = variance;
                kept.resize(static_cast<size_t>(bins));
                for (int32_t k = 0; k < bins; ++k)
                    kept[static_cast<size_t>(k)] = histogram.value(k);
                nextLo = t - static_cast<float>(step);
                nextHi = t + static_cast<float>(step);
            }
        }
        if (!kept.empty()) {
            const int32_t shift = 3 - level;
            std::vector<float> expanded(static_cast<size_t>(accumulator.bins()));
            for (int32_t k = 0; k < accumulator.bins(); ++k)
                expanded[static_cast<size_t>(k)] = kept[static_cast<size_t>(k >> shift)];
            accumulator.add(expanded);
        }
        step *= 0.1;
        bins *= 2;
        lo = nextLo;
        hi = nextHi;
    }
    const float refined = wholeTempoWhereAsSharp(transients, lo + (hi - lo) * 0.5f);
    const int32_t peak = accumulator.peak();
    const float guess = (60.0f / refined) * static_cast<float>(peak) / static_cast<float>(accumulator.bins());
    firstBeat = findFirstBeat(transients, {}, refined, guess, harmony);
    return refined;
}

float BeatTracker::findFirstBeat(const std::vector<Transient>& transients, const std::vector<float>& taps, float bpm,
    float guess, const HarmonicChange& harmony) const
{
    const float period = 60.0f / bpm;
    float downbeat = guess;
    if (taps.empty()) {
        const bool halved = 2.0f * bpm > m_maxBPM && 2.0f * bpm <= kFastestMusic;
        const bool doubled = 0.5f * bpm < m_minBPM && 0.5f * bpm >= kSlowestMusic;
        float phase = refinePhase(transients, bpm, guess);
        if (halved)
            phase = phaseOnKicksBetweenSixteenths(transients, bpm, phase);
        float drums = barStart(transients, period, phase);
        if (drums < 0.0f)
            drums = phase;
        const double end = transients.empty() ? 0.0 : transients.back().position;
        const std::array<double, 4> strengths = sixteenthStrengths(transients, period, phase);
        // The kicks, where they stand out, set the beats: off-beat bass notes
        // and stabs may outweigh them in strength and in the low band's rise.
        // The drums' entry then only picks the beat nearest it.
        const int32_t kick = kickSixteenth(sixteenthFalls(transients, period, phase), strengths,
            sixteenthRises(transients, period, phase), sixteenthClicks(transients, period, phase, halved), halved);
        // When the tempo may have been halved, the drums' entry picks the
        // half of the beat the bars start on, and the harmony may pick a
        // half beat too, unless the odd sixteenths, where music at twice the
        // tempo has its eighths, are all but empty: the half beats are then
        // no beats of the music (a break's kicks on the beat and on the and
        // under chords an eighth early).
        const bool oddSixteenthsEmpty
            = std::max(strengths[1], strengths[3]) < kEmptySixteenthShare * std::max(strengths[0], strengths[2]);
        const bool halfBeats = halved && !oddSixteenthsEmpty;
        const double entryBeats = (static_cast<double>(drums) - static_cast<double>(phase)) / period;
        // An entry far outside any track (a broken phase) moves nothing.
        const bool entryUsable = std::isfinite(entryBeats) && std::fabs(entryBeats) < 1e7;
        if (kick >= 0 && entryUsable) {
            const int32_t half = halved ? kicksHalf(transients, period, phase, kick) : -1;
            const double unit = halved && half < 0 ? 0.5 : 1.0;
            const int32_t at = half >= 0 ? half : kick;
            const double kicks = refinePhase(transients, bpm, phase + static_cast<float>(at) * period / 4.0f) / period;
            const double offset = kicks - static_cast<double>(phase) / period;
            double entryHalves = std::round((entryBeats - offset) / unit) * unit;
            // An entry on an odd sixteenth lies as near the kicks' beat as
            // their half beat, and the rounding alone picks one: the onset
            // that voted for it stays the entry. Such a kick follows a hat on
            // the half beat, whose ring dulls its click.
            const bool betweenBeatAndHalf
                = unit < 1.0 && std::fabs(std::fabs(entryBeats - offset - entryHalves) - 0.25) < 0.25 * kOnGrid;
            const float voted = drums;
            // An entry between the kicks' beats, or a beat before them where
            // the tempo may have been doubled, may be chords pushed an eighth
            // of the music ahead of the drums: the drums enter with the kick
            // that follows.
            const bool betweenTheKicks = unit < 1.0 && std::fmod(std::fabs(entryHalves), 1.0) > 0.25;
            if ((betweenTheKicks || doubled) && pickupBeforeTheDrums(transients, period, phase, drums, unit * period))
                entryHalves += unit;
            drums = static_cast<float>((kicks + entryHalves) * period);
            // An entry still on a half beat may be a slow groove's kick on
            // the and (or a sixteenth off it), its first kick having been
            // masked by a fill.
            const int64_t entry = unit < 1.0 && std::fmod(std::fabs(entryHalves), 1.0) > 0.25
                ? entryOnset(transients, period, phase, betweenBeatAndHalf ? voted : drums)
                : -1;
            const double earlier = entry >= 0
                ? kickBeforeHalfBeatEntry(transients, period, static_cast<float>(kicks * period),
                    static_cast<size_t>(entry), betweenBeatAndHalf)
                : -1.0;
            if (earlier >= 0.0)
                drums = static_cast<float>((kicks + std::round(earlier / period - kicks)) * period);
        }
        // The drums' entry is the first strong rise of the low band; in
        // recorded music that may be a bass note or a pickup off the beat.
        // When the onsets on its sixteenth are weak on average, or weigh
        // clearly less than those on the onsets' phase, the beats stay on the
        // onsets' phase and the entry only picks the beat. (When the tempo may
        // have been halved, its half beats are beats of the music, on which a
        // snare or a weak kick may enter: the entry stays unless a ghost note.)
        if (kick < 0 && entryUsable) {
            const auto entrySixteenth = static_cast<size_t>(
                static_cast<int64_t>(std::round(4.0 * (entryBeats - std::floor(entryBeats)))) % 4);
            const bool weak
                = strengths[entrySixteenth] < kEntryShare * *std::max_element(strengths.begin(), strengths.end());
            const SixteenthOnsets onsets = sixteenthOnsets(transients, period, phase);
            const double entryWeight = onsets.weight[entrySixteenth];
            const bool eighthsOnly = std::max(onsets.weight[1], onsets.weight[3])
                < kEighthsOnlyShare * std::max(onsets.weight[0], onsets.weight[2]);
            const std::array<double, 4> clicks = sixteenthClicks(transients, period, phase, false);
            const bool outweighed = entrySixteenth != 0 && !eighthsOnly
                && entryWeight < kEntryWeightShare * onsets.weight[0] && strengths[entrySixteenth] <= strengths[0]
                && onsets.count[entrySixteenth] >= kEntryCountShare * onsets.count[0]
                && clicks[entrySixteenth] <= clicks[0];
            const bool ghost = entrySixteenth == 2 && weak && entryWeight < kGhostWeightShare * onsets.weight[0];
            // An entry on soft kicks stays on them, however weak they are.
            const bool onSoftKicks
                = holdsSoftKicks(drumsFromTheirEntry(transients, period, phase, drums), period, phase, entrySixteenth);
            // With a tempo that may have been halved, the odd sixteenths are
            // the music's off-beats where the phase is on its beats (the low
            // band falls after the phase's onsets at least as much as after
            // either odd sixteenth's, and their attacks click at least as
            // much, as kicks do): a weak entry there, whose attacks also
            // click less than the phase's, is a pickup (a lead's note an
            // eighth early), not a drum. Chords pushed onto the off-beats
            // through an intro die out about as much as soft kicks and
            // claps, but the claps click far more.
            const std::array<double, 4> falls = sixteenthFalls(transients, period, phase);
            const bool phaseOnTheBeats
                = falls[0] >= std::max(falls[1], falls[3]) && clicks[0] >= std::max(clicks[1], clicks[3]);
            const bool offBeatPickup
                = entrySixteenth % 2 == 1 && weak && phaseOnTheBeats && clicks[entrySixteenth] < clicks[0];
            // Kicks masked under an off-beat bass and stabs are weak beside
            // them, yet die out clearly faster and click more: no bass note or
            // pickup off the beat does both.
            const bool maskedKicks
                = falls[entrySixteenth] >= kKickContrast * falls[0] && clicks[entrySixteenth] > clicks[0];
            if (!onSoftKicks && (halved ? ghost || offBeatPickup : (weak && !maskedKicks) || outweighed))
                drums = static_cast<float>(static_cast<double>(phase) + std::round(entryBeats) * period);
        }
        // The beats come from the onsets: those of the kicks or the drums'
        // entry. The harmony only picks the beat that starts the bar: chords
        // or a bass changing a sixteenth off the beats, or on another strong
        // sixteenth, must not move a grid the drums set; where the tempo may
        // have been halved, nor onto half beats the drums leave as off-beats.
        const int64_t drumsEntry = entryOnset(transients, period, phase, drums);
        const bool harmonyMayHalve = halfBeats
            && harmonyMayPickAHalfBeat(
                transients, period, drums, drumsEntry >= 0 ? static_cast<size_t>(drumsEntry) : size_t { 0 });
        const HarmonicBar bar = harmonicBarStart(harmony, period, drums, end, harmonyMayHalve);
        float start = bar.start;
        // Chords pushed an eighth of the music ahead of the drums change on
        // that eighth: a half beat where the harmony may pick one, a beat
        // where the tempo may have been doubled. Where the pushed chords'
        // onset there is the pickup before the drums' kick, the bar starts
        // with the drums.
        if (start >= 0.0f && (harmonyMayHalve || doubled)) {
            const float eighth = (harmonyMayHalve ? 0.5f : 1.0f) * period;
            const float fourBeats = 4.0f * period;
            const float ahead = std::fmod(drums - start + 2.0f * fourBeats, fourBeats);
            if (std::fabs(ahead - eighth) < 0.125f * period
                && pickupBeforeTheDrums(transients, period, phase, start, static_cast<double>(eighth)))
                start = drums;
        }
        downbeat = start >= 0.0f ? start : drums;
    } else {
        const float t0 = taps.front();
        float mean = 0.0f;
        for (size_t k = 1; k < taps.size(); ++k)
            mean += taps[k] - (t0 + static_cast<float>(k) * period);
        mean /= static_cast<float>(taps.size());
        float phase = std::fmod(t0 + mean, period);
        if (phase < 0.0f)
            phase += period;
        const auto beat = static_cast<int64_t>(std::floor(t0 / period));
        const auto barBeat = static_cast<int32_t>(beat % 4);
        PhaseHistogram histogram(128);
        histogram.fill(transients, period, 0.0f);
        const auto tapBin = static_cast<int32_t>(phase / period * 128.0f);
        float bestValue = 0.0f;
        for (int32_t i = 0; i < 128; ++i) {
            float v = static_cast<float>(tapBin - i) / 128.0f;
            if (v >= 0.5f)
                v -= 1.0f;
            if (v < -0.5f)
                v += 1.0f;
            const float w = std::max(1.0f - std::fabs(4.0f * v), 0.0f);
            const float value = histogram.value(i) * w * w;
            if (value > bestValue) {
                bestValue = value;
                downbeat = period * (static_cast<float>(barBeat) + static_cast<float>(i) / 128.0f);
            }
        }
    }
    if (period > 0.0f && std::isfinite(period)) {
        for (int i = 0; i < 1000000 && downbeat < 0.0f; ++i)
            downbeat += 4.0f * period;
    }
    if (!(bpm > 0.0f))
        return downbeat;
    downbeat = refinePhase(transients, bpm, downbeat);
    if (!taps.empty())
        return downbeat;
    const float firstBar = firstBarOfMusic(transients, downbeat, period);
    // Only a tempo that may have been doubled into the range pairs its bars:
    // at its own tempo, music may hold its chords for two bars from any bar.
    const bool doubled = 0.5f * bpm < m_minBPM && 0.5f * bpm >= kSlowestMusic;
    if (!doubled)
        return firstBar;
    const double end = transients.empty() ? 0.0 : transients.back().position;
    return static_cast<float>(firstBarOfPhrase(harmony, static_cast<double>(firstBar), period, end));
}

float BeatTracker::firstBarOfMusic(const std::vector<Transient>& transients, float downbeat, float period)
{
    if (!(period > 0.0f) || !std::isfinite(period) || !std::isfinite(downbeat))
        return downbeat;
    const auto first = std::find_if(
        transients.begin(), transients.end(), [](const Transient& t) { return t.strength >= kAudibleStrength; });
    if (first == transients.end())
        return downbeat;
    // Quieter onsets that run on into the first audible one without a
    // beat's break are its opening: a pad's slow attack, a fade's first bars.
    double start = first->position;
    for (auto it = std::make_reverse_iterator(first); it != transients.rend(); ++it) {
        if (it->strength < kQuietStrength)
            continue;
        if (start - it->position > static_cast<double>(period))
            break;
        start = it->position;
    }
    const double beat = static_cast<double>(period);
    const double bar = 4.0 * beat;
    const double swellSpan = std::min(kSwellSpan, kSwellSpanBeats * beat);
    bool swell = false;
    for (auto it = std::next(first); it != transients.end() && it->position - first->position <= swellSpan; ++it)
        swell = swell || it->strength >= kAudibleStrength;
    const bool soft = softOpening(transients, start, first->position);
    const double lead = soft ? std::max(kFirstBarLead * beat, std::min(kSoftLead, kSoftLeadBeats * beat))
        : swell              ? std::max(kFirstBarLead * beat, std::min(kSwellLead, kSwellLeadBeats * beat))
                             : kFirstBarLead * beat;
    const double earliest = start - lead;
    const double bars = std::ceil((earliest - static_cast<double>(downbeat)) / bar);
    if (!std::isfinite(bars) || std::fabs(bars) > 1e7)
        return downbeat;
    double placed = static_cast<double>(downbeat) + bars * bar;
    // A bar line a hair before the start of the file starts the music at 0.
    // One further before it (a file cut from a longer track, sounding from
    // its first sample) is not in the file: bar 1 is the next bar line, as
    // moving the downbeat to 0 would move every grid line off the beats.
    if (placed < -kStartHair)
        placed += bar;
    return static_cast<float>(std::max(placed, 0.0));
}

BeatTracker::Result BeatTracker::refineTapTempo(
    const std::vector<Transient>& transients, const std::vector<float>& taps, float bpm) const
{
    constexpr float kSpan = 25.0f;
    std::vector<double> phases;
    float tempo = scanTapTempo(transients, bpm, kSpan, 501, phases);
    tempo = scanTapTempo(transients, tempo, kSpan * 0.05f, 101, phases);
    tempo = scanTapTempo(transients, tempo, kSpan * 0.002f, 101, phases);

    float guess = 0.0f;
    const size_t n = transients.size();
    if (n > 0 && tempo > 0.0f) {
        sortedPhases(transients, tempo, phases);
        // The narrowest run of an eighth of the phases, wrapping round.
        const size_t q = n / 8;
        for (size_t i = 0; i < q; ++i)
            phases.push_back(phases[i] + 1.0);
        double narrowest = 1e7;
        size_t at = 0;
        for (size_t u = 0; u < n; ++u) {
            const double width = phases[u + q] - phases[u];
            if (width < narrowest) {
                narrowest = width;
                at = u;
            }
        }
        const double phase = std::fmod(phases[at + n / 16], 1.0);
        guess = static_cast<float>(phase) * 60.0f / tempo;
    }
    return { tempo, findFirstBeat(transients, taps, tempo, guess) };
}

} // namespace daz::dsp
