/*
 * Works out where a track can be entered and left, in stateless functions that hand plain values
 * on. barEnergies turns sorted transients into one number per bar, energyThreshold derives a level
 * from that list, and the two find functions look for a jump between neighbouring four-bar windows
 * around that level. barStartTicks then turns the bar found into a time. The default points and
 * the grid snapping need only length, tempo and anchor, so they also serve a track without
 * transients.
 */
#include "core/session_manager/automatic/CruiseMixPoints.h"

#include <algorithm>

#include "vekit/base/BeatTicks.h"

namespace zo::kesk::cruise {

namespace {

constexpr double kAnchorSampleRate = 44100.0;
constexpr double kStepsPerBeat = static_cast<double>(zo::vekit::kTicksPerBeat);
constexpr float kLowRiseDivisor = 150.0f;
constexpr float kLowestValueCap = 1000.0f;
constexpr float kJumpRatio = 3.0f;
constexpr int kWindowBars = 4;
constexpr size_t kMixInMinimumBars = 9;
constexpr size_t kMixOutMinimumBars = 10;
constexpr int kFallbackBars = 8;

// A transient's weight by its position in the bar, in beats: the downbeat
// counts most.
float beatWeight(float beatsFromBarStart)
{
    if (beatsFromBarStart < 1.0f)
        return 3.0f;
    if (beatsFromBarStart < 2.0f)
        return 2.0f;
    if (beatsFromBarStart < 4.0f)
        return 1.0f;
    return 0.0f;
}

// Reads bars first to first + 3; the loop bounds of both searches keep these inside the list.
float windowSum(const std::vector<float>& bars, size_t first)
{
    return ((bars[first] + bars[first + 1]) + bars[first + 2]) + bars[first + 3];
}

// A zero quiet window under any energy counts as a jump; nothing over
// nothing does not.
bool isJump(float loud, float quiet)
{
    if (quiet == 0.0f)
        return loud > 0.0f;
    return loud / quiet > kJumpRatio;
}

int64_t floorDiv(int64_t a, int64_t b)
{
    // C++ division truncates towards zero, so -5 / 16384 gives 0; the correction makes it -1,
    // which keeps the remainder in snapTicksToGrid from going negative.
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

} // namespace

float barSeconds(float bpm)
{
    return bpm > 0.0f ? 240.0f / bpm : 2.0f;
}

int64_t anchorTicks(int64_t anchorSamples)
{
    return static_cast<int64_t>(static_cast<double>(anchorSamples) / kAnchorSampleRate * kTicksPerSecond);
}

namespace {

// Seconds between a mix point and its end of the track.
double defaultLeadSeconds(int32_t durationSeconds)
{
    // The quarter applies below 80 s: a 60 s track gets a lead of 15 s, so it enters at 15 s and
    // leaves at 45 s.
    return std::min(static_cast<double>(kDefaultMixOutLeadSeconds), durationSeconds / 4.0);
}

} // namespace

int64_t defaultMixInTicks(int32_t durationSeconds)
{
    if (durationSeconds <= 0)
        return kDefaultMixInTicks;
    return static_cast<int64_t>(defaultLeadSeconds(durationSeconds) * static_cast<double>(kTicksPerSecond));
}

int64_t defaultMixOutTicks(int32_t durationSeconds)
{
    if (durationSeconds <= 0)
        return 0;
    return static_cast<int64_t>(
        (durationSeconds - defaultLeadSeconds(durationSeconds)) * static_cast<double>(kTicksPerSecond));
}

std::vector<float> barEnergies(
    const std::vector<daz::dsp::Transient>& transients, float barSeconds, double anchorSeconds, int32_t barCount)
{
    std::vector<float> bars;
    if (barCount < 1)
        return bars;
    const float beatSeconds = barSeconds * 0.25f;
    // This index runs on across the bars, so the list is walked once; an unsorted list would put
    // transients in the wrong bar or drop them.
    size_t next = 0;
    int32_t bar = 0;
    do {
        const float start
            = static_cast<float>(anchorSeconds + static_cast<double>(barSeconds * static_cast<float>(bar)));
        const float end = start + barSeconds;
        float sum = 0.0f;
        while (next < transients.size()) {
            const daz::dsp::Transient& t = transients[next];
            if (!(t.position < end))
                break;
            // Transients before bar 0 are stepped over without counting. At 120 BPM one 0.6 s into
            // its bar lies at beat 1.2, so strength 1 with lowRise 300 adds (1 + 2) * 2 = 6.
            if (t.position >= start) {
                const float value = static_cast<float>(
                    static_cast<double>(t.strength) + static_cast<double>(t.lowRise) / kLowRiseDivisor);
                const float beats = static_cast<float>((t.position - start) / static_cast<double>(beatSeconds));
                sum += value * beatWeight(beats);
            }
            ++next;
        }
        bars.push_back(sum);
        ++bar;
    } while (next < transients.size() && bar < barCount);
    return bars;
}

float energyThreshold(const std::vector<float>& bars)
{
    if (bars.empty())
        return 0.0f;
    float high = 0.0f;
    float low = kLowestValueCap;
    float sum = 0.0f;
    for (float value : bars) {
        high = std::max(high, value);
        low = std::min(low, value);
        sum += value;
    }
    // For bars 0, 2 and 10 the mean is 4 and the middle of the range 5, so the threshold is 5.
    const float mean = sum / static_cast<float>(bars.size());
    const float mid = (high + low) * 0.5f;
    return mean > mid ? mean : mid;
}

std::optional<int> findMixInBar(const std::vector<float>& bars, float threshold)
{
    const size_t n = bars.size();
    if (n < kMixInMinimumBars)
        return std::nullopt;
    for (size_t k = 0; k + 8 < n; ++k) {
        // Reached only with 19 bars or more: with 18, k stops at 9, which is not past the middle,
        // and the search ends without this fallback.
        if (static_cast<double>(k) > static_cast<double>(n) / 2.0) {
            // Past the middle: the first loud bar at the start will do.
            for (int b = 0; b < kFallbackBars; ++b) {
                if (bars[static_cast<size_t>(b)] > threshold)
                    return b;
            }
            return std::nullopt;
        }
        // Four bars of 1 followed by five of 5 give a threshold of about 3.2; bar 4 is above it
        // and 20 / 4 exceeds 3, so the result is 4.
        if (bars[k + kWindowBars] > threshold && isJump(windowSum(bars, k + kWindowBars), windowSum(bars, k)))
            return static_cast<int>(k) + kWindowBars;
    }
    return std::nullopt;
}

std::optional<int> findMixOutBar(const std::vector<float>& bars, float threshold)
{
    const size_t n = bars.size();
    if (n < kMixOutMinimumBars)
        return std::nullopt;
    for (size_t p = n - 1; p > 8; --p) {
        const float tail = windowSum(bars, p - 3);
        // The sum of four bars is held against a level for one bar, so the ending must be clearly
        // quiet or the search stops at once.
        if (tail > threshold || static_cast<double>(p) < static_cast<double>(n) / 2.0)
            return std::nullopt;
        // Six bars of 8 and then four of 1 give a threshold of 5.2; at p = 9 the tail is 4 and the
        // four bars before it 32, so the result is bar 6.
        if (bars[p - 3] < threshold && isJump(windowSum(bars, p - 7), tail))
            return static_cast<int>(p) - 3;
    }
    return std::nullopt;
}

int64_t barStartTicks(int64_t anchor, float barSeconds, int bar)
{
    const double seconds
        = static_cast<double>(anchor) / kTicksPerSecond + static_cast<double>(barSeconds * static_cast<float>(bar));
    return static_cast<int64_t>(seconds * kTicksPerSecond);
}

int64_t snapTicksToGrid(int64_t time, int64_t anchorSamples, float bpm, int64_t quantum)
{
    // Keeps the division by bpm below defined; computeMixPoints thus gets 0 for both default
    // points of a track without tempo.
    if (bpm == 0.0f)
        return 0;
    const int64_t anchor = anchorTicks(anchorSamples);
    int64_t steps = static_cast<int64_t>(
        static_cast<double>(time + anchor) / kTicksPerSecond * kStepsPerBeat * static_cast<double>(bpm) / 60.0 + 0.5);
    // At 120 BPM with anchor 0, 20.6 s is 168755 steps; with a quantum of 16384 the remainder 4915
    // is under half, so it falls back to 163840 steps, or 20 s.
    if (quantum != 0) {
        const int64_t multiple = floorDiv(steps, quantum) * quantum;
        const int64_t rest = steps - multiple;
        steps = multiple + (2 * rest >= quantum ? quantum : 0);
    }
    return static_cast<int64_t>(
        static_cast<double>(steps) * (1.0 / kStepsPerBeat) * 60.0 / static_cast<double>(bpm) * kTicksPerSecond);
}

} // namespace zo::kesk::cruise
