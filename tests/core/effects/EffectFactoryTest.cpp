/*
 * Pins the mapping from numeric effect types to classes, the flags each type is built with, and
 * the state of a fresh effect. The factory's result goes into a unique_ptr, so the caller owns it,
 * and types without an effect give null. Several types share one class and differ just in mode or
 * flags, so the class check and the flag checks complement each other. The last test exercises the
 * step arithmetic of the base class through an arbitrary effect.
 */
#include <memory>
#include <typeinfo>

#include <gtest/gtest.h>

#include "core/effects/EffectFactory.h"
#include "core/effects/EfxBitCrusher.h"
#include "core/effects/EfxBouncy.h"
#include "core/effects/EfxCompressor.h"
#include "core/effects/EfxDualFilter.h"
#include "core/effects/EfxEQ.h"
#include "core/effects/EfxFixedDelay.h"
#include "core/effects/EfxFlangerLFO.h"
#include "core/effects/EfxGate.h"
#include "core/effects/EfxLimiter.h"
#include "core/effects/EfxPan.h"
#include "core/effects/EfxPump.h"
#include "core/effects/EfxRepeater.h"
#include "core/effects/EfxReverb.h"
#include "core/effects/EfxReverseGrain.h"
#include "core/effects/EfxRingMod.h"
#include "core/effects/EfxStereoFilter.h"
#include "core/effects/EfxTransStretch.h"
#include "core/effects/EfxZFilter.h"
#include "core/effects/EfxZurOdez.h"

using namespace zo::kesk;

TEST(EffectFactory, CreatesEveryClassByType)
{
    struct Row {
        int32_t type;
        const std::type_info& cls;
    };
    // Types 1 and 2 share a class, as do 10, 11, 13 and 21; ConstructionFlags tells those apart.
    const Row rows[] = {
        { 1, typeid(EfxStereoFilter) },
        { 2, typeid(EfxStereoFilter) },
        { 5, typeid(EfxGate) },
        { 8, typeid(EfxBitCrusher) },
        { 9, typeid(EfxRepeater) },
        { 10, typeid(EfxBouncy) },
        { 11, typeid(EfxBouncy) },
        { 13, typeid(EfxBouncy) },
        { 14, typeid(EfxReverb) },
        { 15, typeid(EfxPan) },
        { 16, typeid(EfxCompressor) },
        { 17, typeid(EfxPump) },
        { 18, typeid(EfxEQ) },
        { 19, typeid(EfxRingMod) },
        { 20, typeid(EfxDualFilter) },
        { 21, typeid(EfxBouncy) },
        { 22, typeid(EfxFixedDelay) },
        { 23, typeid(EfxFlangerLFO) },
        { 24, typeid(EfxLimiter) },
        { 25, typeid(EfxZFilter) },
        { 26, typeid(EfxZurOdez) },
        { 28, typeid(EfxTransStretch) },
        { 29, typeid(EfxReverseGrain) },
    };
    for (const Row& row : rows) {
        std::unique_ptr<EfxBase> effect(createEffectOfType(row.type));
        ASSERT_NE(effect, nullptr) << row.type;
        // typeid gives the dynamic class here because the operand is a reference to a polymorphic
        // object; applied to the pointer it would give the pointer type.
        const EfxBase& made = *effect;
        EXPECT_EQ(typeid(made), row.cls) << row.type;
        EXPECT_FALSE(effect->IsEnabled()) << row.type;
        EXPECT_TRUE(effect->AcceptsParameters()) << row.type;
        // A new effect starts with a bar of one sample, not zero, until SetBeatGrid is called.
        EXPECT_EQ(effect->GetSamplesPerBar(), 1.0) << row.type;
    }
    // Covers the gaps between the valid types as well as values below and above the range.
    for (int32_t type : { -1, 0, 3, 4, 6, 7, 12, 27, 30, 1000 })
        EXPECT_EQ(createEffectOfType(type), nullptr) << type;
}

TEST(EffectFactory, ConstructionFlags)
{
    // The cast to a reference throws if the class is wrong, which fails the test instead of giving
    // a null pointer. The mode is returned by value, so it outlives the effect destroyed here.
    auto filter = [](int32_t type) {
        std::unique_ptr<EfxBase> e(createEffectOfType(type));
        return dynamic_cast<EfxStereoFilter&>(*e).GetMode();
    };
    EXPECT_EQ(filter(1), EfxStereoFilter::kLowPass);
    EXPECT_EQ(filter(2), EfxStereoFilter::kHighPass);
    struct Row {
        int32_t type;
        bool synced, stepped, wetDry, gate;
    };
    for (const Row& row : { Row { 10, false, false, false, false }, Row { 11, true, false, false, false },
             Row { 13, false, false, false, true }, Row { 21, true, true, true, false } }) {
        std::unique_ptr<EfxBase> e(createEffectOfType(row.type));
        const auto& bouncy = dynamic_cast<EfxBouncy&>(*e);
        EXPECT_EQ(bouncy.IsSynced(), row.synced) << row.type;
        EXPECT_EQ(bouncy.HasSteppedLengths(), row.stepped) << row.type;
        EXPECT_EQ(bouncy.IsWetDry(), row.wetDry) << row.type;
        EXPECT_EQ(bouncy.IsGate(), row.gate) << row.type;
    }
}

TEST(EffectFactory, TailsOfTheClasses)
{
    // HasTail is asked of fresh effects that have processed nothing, so a true answer describes
    // the class and not any sound left in it.
    for (int32_t type : { 14, 22, 26, 29 }) {
        std::unique_ptr<EfxBase> e(createEffectOfType(type));
        EXPECT_TRUE(e->HasTail()) << type;
    }
    for (int32_t type : { 1, 5, 8, 9, 10, 15, 16, 17, 18, 19, 20, 23, 24, 25, 28 }) {
        std::unique_ptr<EfxBase> e(createEffectOfType(type));
        EXPECT_FALSE(e->HasTail()) << type;
    }
}

// The beat-grid step boundary the synced effects share.
TEST(EfxBaseGrid, NextStepBoundary)
{
    EfxLimiter e; // any class; the operation is the base's
    e.SetBeatGrid(0, 88200.0);
    // The boundary lies strictly after the position: 11024 still gives 11025, but 11025 itself
    // already gives 22050.
    EXPECT_EQ(e.NextStepBoundary(0, 11025), 11025);
    EXPECT_EQ(e.NextStepBoundary(11024, 11025), 11025);
    EXPECT_EQ(e.NextStepBoundary(11025, 11025), 22050);
    // The last whole step ends at the bar line and absorbs the remainder.
    EXPECT_EQ(e.NextStepBoundary(75000, 10000), 88200);
    // Steps are counted anew from each bar line, so position 88205 gives 88200 + 11025 = 99225.
    EXPECT_EQ(e.NextStepBoundary(88200 + 5, 11025), 88200 + 11025);
    // A step length of zero returns 0 whatever the position.
    EXPECT_EQ(e.NextStepBoundary(5, 0), 0);
    // A negative origin and a position before it.
    e.SetBeatGrid(-1000, 88200.0);
    EXPECT_EQ(e.NextStepBoundary(-1000, 11025), -1000 + 11025);
    // Bars extend backwards from the origin too: -2000 lies in the last step of the bar before it,
    // which ends at -1000.
    EXPECT_EQ(e.NextStepBoundary(-2000, 11025), -1000);
    // No grid: steps from 0.
    e.SetBeatGrid(0, 0.0);
    EXPECT_EQ(e.NextStepBoundary(100, 64), 128);
}
