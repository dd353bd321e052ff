/*
 * Checks the arithmetic of the spring and decay animations without a screen. Known parameters are
 * converted and compared with fixed numbers, then the solvers are advanced in frames of 1/60
 * second until they report rest. Time is passed in by the tests, so step counts and end values are
 * repeatable.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "vekit/ui/POPDecayAnimationState.h"
#include "vekit/ui/POPSpringAnimationState.h"

namespace zo::vekit::POP {
namespace {

TEST(POPSpring, BouncinessAndSpeedConvertToTensionAndFriction)
{
    struct Case {
        double bounciness, speed, tension, friction;
    };
    const Case cases[] = {
        { 4, 12, 342.1006, 30.48698 },
        { 10, 7, 235.8962, 18.13098 },
    };
    for (const Case& c : cases) {
        const TensionFriction tf = springParametersToTensionFriction(c.bounciness, c.speed);
        EXPECT_NEAR(tf.tension, c.tension, 1e-4) << c.bounciness << "/" << c.speed;
        EXPECT_NEAR(tf.friction, c.friction, 1e-4) << c.bounciness << "/" << c.speed;
        EXPECT_EQ(tf.mass, 1.0);
    }
    // A new state already holds the conversion of 4 and 12; configureForAnimation replaces it with
    // that of 10 and 7.
    POPSpringAnimationState fresh;
    EXPECT_NEAR(fresh.tension(), 342.1006, 1e-4);
    fresh.configureForAnimation();
    EXPECT_NEAR(fresh.tension(), 235.8962, 1e-4);
    EXPECT_NEAR(fresh.solver().friction(), 18.13098, 1e-4);
}

TEST(POPSpring, AdvanceRunsWholeMillisecondsAndCarriesTheRest)
{
    SpringSolver solver(235.8962, 18.13098, 1.0);
    SpringState state;
    state.x[0] = 100.0;
    // A frame is 16.667 ms: 16 steps run and 0.667 ms is carried. The next frame makes 17.333 ms,
    // so 17 steps run and 0.333 ms remains.
    EXPECT_EQ(solver.advance(state, 1.0 / 60.0), 16);
    EXPECT_NEAR(solver.leftoverTime(), 0.000667, 1e-6);
    EXPECT_EQ(solver.advance(state, 1.0 / 60.0), 17) << "the carried time completes a step";
    EXPECT_NEAR(solver.leftoverTime(), 0.000333, 1e-6);
    EXPECT_LT(state.x[0], 100.0) << "the spring pulls towards 0";

    SpringState before = state;
    EXPECT_EQ(solver.advance(state, 31.0), 0) << "an absurd step resets the solver";
    EXPECT_EQ(state.x[0], before.x[0]);
    EXPECT_EQ(solver.leftoverTime(), 0.0);
}

TEST(POPSpring, OvershootsThenSettlesNearTheTarget)
{
    POPSpringAnimationState spring;
    spring.configureForAnimation();
    float peak = 0.0f;
    int steps = 0;
    bool settled = false;
    // The limit of 600 frames, ten seconds, turns a spring that never settles into a failure
    // instead of an endless loop.
    while (!settled && steps < 600) {
        settled = spring.advance(1.0 / 60.0);
        peak = std::max(peak, (*spring.current)[0]);
        ++steps;
    }
    ASSERT_TRUE(settled);
    EXPECT_GT(peak, 100.0f) << "bounciness 10 overshoots";
    // Two successive earlier values near 100 show the spring at rest there, not merely passing
    // through.
    EXPECT_NEAR((*spring.previous)[0], 100.0f, 0.2f);
    EXPECT_NEAR((*spring.previous2)[0], (*spring.previous)[0], 0.2f);
}

TEST(POPDecay, ComesToRestAfter111Steps)
{
    POPDecayAnimationState decay;
    decay.configureForAnimation(0.5); // 200 units per second
    EXPECT_EQ((*decay.velocity)[0], 200.0f);
    int steps = 0;
    while (!decay.advance(1.0 / 60.0) && steps < 1000) {
        ++steps;
    }
    // The loop body does not run for the advance that reports rest, so that step is added here:
    // 110 + 1.
    ++steps;
    EXPECT_EQ(steps, 111);
    EXPECT_NEAR((*decay.current)[0], 197.3f, 0.05f);
    EXPECT_LT(std::fabs((*decay.velocity)[0]), 5.0f);
}

TEST(POPDecay, DecelerationIsClamped)
{
    POPDecayAnimationState decay;
    decay.setDeceleration(-3.0);
    EXPECT_EQ(decay.deceleration(), 0.0);
    decay.setDeceleration(1.0);
    // The upper bound is 0.999, so a deceleration of 1 cannot be set; 0.9 lies within the range
    // and is kept unchanged.
    EXPECT_EQ(decay.deceleration(), 0.999);
    decay.setDeceleration(0.9);
    EXPECT_EQ(decay.deceleration(), 0.9);
}

} // namespace
} // namespace zo::vekit::POP
