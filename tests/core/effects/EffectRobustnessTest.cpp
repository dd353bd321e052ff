// Every effect type through buffers of every accepted size, out-of-range and
// NaN parameters and degenerate beat grids: no crash, no access outside the
// effect's buffers (AddressSanitizer and UndefinedBehaviorSanitizer), no
// allocation or lock on the audio-thread calls, no NaN-born garbage.

#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "EffectTestSignals.h"
#include "core/effects/EffectFactory.h"
#include "core/effects/EfxBase.h"
#include "tests/support/AllocationCounter.h"

using namespace zo::kesk;
using namespace effect_test;

namespace {

// The sizes 1 and 63 make the second call start off a multiple of 64 and the third start on one
// again. One pass advances the position by 4608 frames.
constexpr int64_t kSizes[] = { 1, 63, 64, 128, 256, 4096 };
constexpr double kGrids[] = { 0.0, 1.0, 88200.0, 264600.0, 264601.0, 400000.0 };

// Built from the factory's own range and gaps, so a type added there joins the suite without a
// change here.
std::vector<int32_t> effectTypes()
{
    std::vector<int32_t> types;
    for (int32_t t = kFirstEffectType; t <= kLastEffectType; ++t) {
        if (!isEffectlessType(t))
            types.push_back(t);
    }
    return types;
}

class EveryEffectType : public ::testing::TestWithParam<int32_t> { };

} // namespace

TEST_P(EveryEffectType, SurvivesEveryBufferParameterAndGrid)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float parameters[] = { -1.0f, 0.0f, 0.5f, 1.0f, 2.0f, nan };
    // Must hold the largest entry of kSizes, because Process gets raw pointers and a frame count.
    Stereo buffer(4096);
    const Stereo loud = noise(4096, 1.0);
    for (double grid : kGrids) {
        std::unique_ptr<EfxBase> effect(createEffectOfType(GetParam()));
        ASSERT_NE(effect, nullptr);
        effect->SetBeatGrid(grid == 400000.0 ? -123456 : 0, grid);
        // Without a grid the run starts at a negative position. With the 400000 grid it starts
        // 123456 samples into a bar, because the origin is moved back.
        int64_t position = grid == 0.0 ? -5000 : 0;
        // Created after the effect, so allocations made by the constructor are not counted, while
        // those of the calls below are.
        testing_support::AllocationGuard guard;
        for (float p : parameters) {
            effect->SetBeatGrid(grid == 400000.0 ? -123456 : 0, grid);
            // p == p is false just for NaN, so the second parameter stays finite: NaN gives 1, -1
            // gives 2 and 2 gives -1.
            effect->UpdateParameters(p, 1.0f - (p == p ? p : 0.0f), p);
            effect->SetEnabled(true);
            // The second call covers switching on an effect that is already on.
            effect->SetEnabled(true);
            for (int64_t size : kSizes) {
                // Copying between vectors of equal size reuses the storage, so this refill does
                // not trip the allocation guard.
                buffer = loud;
                effect->Process(position, buffer.left.data(), buffer.right.data(), size);
                position += size;
            }
            effect->UpdateParameters(p, p, p);
            for (int64_t size : kSizes) {
                buffer = loud;
                effect->Process(position, buffer.left.data(), buffer.right.data(), size);
                position += size;
            }
            effect->SetEnabled(false);
            // The buffer is not refilled here: the effect is fed its own last output while
            // switched off.
            for (int64_t size : kSizes) {
                effect->Process(position, buffer.left.data(), buffer.right.data(), size);
                position += size;
            }
            // The same instance goes on to the next parameter and the position keeps growing, so
            // state that survives Reset is exercised too.
            effect->Reset();
        }
        EXPECT_EQ(guard.count(), 0u) << "type " << GetParam() << " grid " << grid;
        EXPECT_EQ(guard.lockCount(), 0u) << "type " << GetParam() << " grid " << grid;
    }
}

// A message carrying NaN changes nothing: the output equals that of an
// effect that never saw it.
TEST_P(EveryEffectType, NaNParametersChangeNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::unique_ptr<EfxBase> plain(createEffectOfType(GetParam()));
    std::unique_ptr<EfxBase> poked(createEffectOfType(GetParam()));
    for (EfxBase* e : { plain.get(), poked.get() }) {
        e->SetBeatGrid(0, kBar120);
        switchOn(*e, 0.3f, 0.7f, 0.6f);
    }
    // Each call puts NaN in a different place beside valid values that differ from the current
    // ones. The outputs match only if the whole message is dropped, not just its NaN.
    poked->UpdateParameters(nan, 0.1f, 0.9f);
    poked->UpdateParameters(0.9f, nan, 0.1f);
    poked->UpdateParameters(0.1f, 0.9f, nan);
    Stereo a = sine(44100, 440.0, 0.5);
    Stereo b = a;
    run(*plain, a);
    run(*poked, b);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
}

// GoogleTest needs unique alphanumeric test names, so type 14 becomes "Type14".
INSTANTIATE_TEST_SUITE_P(Effects, EveryEffectType, ::testing::ValuesIn(effectTypes()),
    [](const ::testing::TestParamInfo<int32_t>& info) { return "Type" + std::to_string(info.param); });
