#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "EffectTestSignals.h"
#include "core/effects/EffectFactory.h"

using namespace effect_test;

namespace {

// FNV-1a over both channels of a noise burst and the tail that follows it,
// run through a switched-on effect in buffers of the given length.
uint64_t responseHash(int32_t type, int64_t block)
{
    std::unique_ptr<zo::kesk::EfxBase> effect(zo::kesk::createEffectOfType(type));
    effect->SetBeatGrid(0, kBar120);
    switchOn(*effect, 0.5f, 0.8f);
    Stereo s = noise(8192, 0.5, 7);
    s.left.resize(65536, 0);
    s.right.resize(65536, 0);
    run(*effect, s, block);
    uint64_t hash = 1469598103934665603ull;
    for (size_t i = 0; i < s.size(); ++i) {
        hash = (hash ^ static_cast<uint32_t>(s.left[i])) * 1099511628211ull;
        hash = (hash ^ static_cast<uint32_t>(s.right[i])) * 1099511628211ull;
    }
    return hash;
}

} // namespace

// The reverb's line mixing and filters and the flanger's ring run in forms
// rearranged for speed; their output is pinned, sample for sample, to the
// one the plain forms gave (the flanger's with its input faded in at the
// switch-on).
TEST(RecordedResponse, ReverbAndFlangerOutputStaysBitExact)
{
    struct Case {
        int32_t type;
        int64_t block;
        uint64_t hash;
    } cases[] = {
        { 14, 64, 0x75a86e12213e1563ull },
        { 14, 256, 0x75a86e12213e1563ull },
        { 14, 1024, 0x75a86e12213e1563ull },
        { 23, 64, 0x230d2e78dd715760ull },
        { 23, 256, 0x328aed97511569ceull },
        { 23, 1024, 0xf532e0ad55a07260ull },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(responseHash(c.type, c.block), c.hash) << "type " << c.type << ", buffers of " << c.block;
    }
}
