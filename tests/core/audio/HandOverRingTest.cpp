#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "core/audio/engine/HandOverRing.h"
#include "tests/support/AllocationCounter.h"

using zo::kesk::HandOverRing;

namespace {

constexpr double kRate = 44100.0;
constexpr uint32_t kBuffer = 256; // engine buffer and JACK period

// Two threads on their own clocks, simulated: the producer pushes a 256-frame
// buffer every `producerFactor` x 256 / 44100 s (plus jitter), the consumer
// pulls 256 frames on the exact clock. Left carries the producer's frame
// number, right 1.0, so an untouched output frame tells where it came from
// and when it was pushed.
struct Simulation {
    explicit Simulation(double producerFactor, double jitterFraction = 0.0, uint32_t seed = 1)
        : factor(producerFactor)
        , jitter(jitterFraction)
        , random(seed)
    {
    }

    void run(double seconds)
    {
        const double consumerPeriod = kBuffer / kRate;
        const double producerPeriod = consumerPeriod * factor;
        std::uniform_real_distribution<double> spread(-jitter, jitter);
        double nextPush = producerPeriod * 0.5;
        double nextPull = consumerPeriod;
        std::vector<float> in(2 * kBuffer), left(kBuffer), right(kBuffer);
        while (nextPull < seconds) {
            if (nextPush <= nextPull) {
                for (uint32_t i = 0; i < kBuffer; ++i) {
                    in[2 * i] = static_cast<float>(pushed * kBuffer + i);
                    in[2 * i + 1] = 1.0f;
                }
                pushTimes.push_back(nextPush);
                testing_support::AllocationGuard guard;
                ring.push(in.data(), kBuffer);
                allocations += guard.count() + guard.lockCount();
                ++pushed;
                nextPush = (pushed + 0.5) * producerPeriod + spread(random) * consumerPeriod;
            } else {
                {
                    testing_support::AllocationGuard guard;
                    ring.pull(left.data(), right.data(), kBuffer);
                    allocations += guard.count() + guard.lockCount();
                }
                for (uint32_t i = 0; i < kBuffer; ++i) {
                    const float step = std::fabs(right[i] - previousRight);
                    largestRightStep = std::max(largestRightStep, step);
                    previousRight = right[i];
                    if (right[i] != 1.0f)
                        continue;
                    const auto frame = static_cast<uint64_t>(left[i]);
                    const double pushedAt = pushTimes[frame / kBuffer] + (frame % kBuffer) / kRate;
                    const double playedAt = nextPull + i / kRate;
                    const double delay = (playedAt - pushedAt) * kRate;
                    if (nextPull > 1.0)
                        worstDelay = std::max(worstDelay, delay);
                    if (frame < lastFrame + 1 && played > 0)
                        ++repeats;
                    lastFrame = frame;
                    ++played;
                }
                ++pulls;
                nextPull = (pulls + 1) * consumerPeriod;
            }
        }
    }

    HandOverRing ring { 8 * kBuffer, 2 * kBuffer };
    double factor;
    double jitter;
    std::mt19937 random;
    std::vector<double> pushTimes;
    uint64_t pushed = 0;
    uint64_t pulls = 0;
    uint64_t played = 0;
    uint64_t lastFrame = 0;
    uint64_t repeats = 0;
    double worstDelay = 0.0;
    float previousRight = 0.0f;
    float largestRightStep = 0.0f;
    size_t allocations = 0;
};

} // namespace

// Equal clocks, equal clocks with jitter of up to half a buffer, a producer 1 %
// faster and 1 % slower: after the first second the delay stays within two
// engine buffers and one pull; the faster producer costs dropped frames, the
// slower one inserted silence, each through a fade (the constant right channel
// never steps by more than one fade step); nothing allocates or locks.
TEST(HandOverRing, HoldsTheDelayNearOneBufferOnAnyClock)
{
    struct Case {
        const char* name;
        double factor;
        double jitter;
        bool drops;
        bool silence;
    };
    const Case cases[] = {
        { "equal clocks", 1.0, 0.0, false, false },
        { "jitter", 1.0, 0.45, false, false },
        { "producer 1 % fast", 0.99, 0.0, true, false },
        { "producer 1 % slow", 1.01, 0.0, false, true },
        { "fast with jitter", 0.995, 0.3, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Simulation sim(c.factor, c.jitter);
        sim.run(30.0);
        EXPECT_LE(sim.worstDelay, 2.0 * kBuffer + kBuffer);
        EXPECT_GT(sim.played, static_cast<uint64_t>(29 * kRate * 0.98));
        EXPECT_EQ(sim.ring.framesDropped() > 0, c.drops) << sim.ring.framesDropped();
        EXPECT_EQ(sim.ring.silenceFramesInserted() > 0, c.silence) << sim.ring.silenceFramesInserted();
        EXPECT_EQ(sim.ring.buffersLost(), 0u);
        EXPECT_EQ(sim.repeats, 0u); // frames come out in order, none twice
        EXPECT_LE(sim.largestRightStep, 1.0f / HandOverRing::kFadeFrames + 1e-6f);
        EXPECT_EQ(sim.allocations, 0u);
    }
}

TEST(HandOverRing, FullRingLosesWholeBuffersAndSilenceBeforeTheFirstPush)
{
    HandOverRing ring(512, 256);
    std::vector<float> in(2 * 256, 0.5f), left(256, 9.0f), right(256, 9.0f);
    ring.pull(left.data(), right.data(), 256);
    EXPECT_EQ(left[0], 0.0f);
    EXPECT_EQ(ring.silenceFramesInserted(), 0u); // nothing played yet
    EXPECT_TRUE(ring.push(in.data(), 256));
    EXPECT_TRUE(ring.push(in.data(), 256));
    EXPECT_FALSE(ring.push(in.data(), 256));
    EXPECT_EQ(ring.buffersLost(), 1u);
    EXPECT_EQ(ring.fillFrames(), 512u);
    ring.pull(left.data(), right.data(), 256);
    EXPECT_FLOAT_EQ(left[0], 0.5f / HandOverRing::kFadeFrames); // fading in
    EXPECT_FLOAT_EQ(left[255], 0.5f);
    ring.pull(left.data(), right.data(), 0); // nothing asked, nothing done
}

// Two real threads (clean under ThreadSanitizer): what comes out is what went
// in, in order, apart from fades, drops and silence.
TEST(HandOverRing, TwoThreads)
{
    HandOverRing ring(16 * kBuffer, kBuffer);
    std::atomic<bool> done { false };
    std::thread producer([&] {
        std::vector<float> in(2 * kBuffer);
        for (uint32_t b = 0; b < 2000; ++b) {
            for (uint32_t i = 0; i < kBuffer; ++i) {
                in[2 * i] = static_cast<float>(b * kBuffer + i);
                in[2 * i + 1] = 1.0f;
            }
            ring.push(in.data(), kBuffer);
            if (b % 4 == 0)
                std::this_thread::yield();
        }
        done = true;
    });
    std::vector<float> left(kBuffer), right(kBuffer);
    float last = -1.0f;
    int outOfOrder = 0;
    // Once the producer is done, a ring that ran dry waits for two buffers
    // before it plays again; the frames left may never reach that, so the
    // drain after the end is bounded.
    int pullsAfterDone = 0;
    while (!done || (ring.fillFrames() > 0 && ++pullsAfterDone <= 64)) {
        ring.pull(left.data(), right.data(), kBuffer);
        for (uint32_t i = 0; i < kBuffer; ++i) {
            if (right[i] != 1.0f)
                continue;
            if (left[i] <= last)
                ++outOfOrder;
            last = left[i];
        }
        if (done && ring.fillFrames() < kBuffer)
            break;
    }
    producer.join();
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_GT(last, 0.0f);
}
