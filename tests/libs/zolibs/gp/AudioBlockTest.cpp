/*
 * Pins down who owns the sample memory of an AudioBlock: buffers it allocates itself are aligned,
 * zeroed and freed by it, while foreign ones given to setup() are only pointed at. The frame count
 * and the per-channel marks are checked alongside.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

#include "zolibs/gp/AudioBlock.h"

using ZO::AB::AudioBlock;

namespace {

TEST(AudioBlockTest, OwnedBuffersAreAlignedZeroedAndFreed)
{
    AudioBlock block;
    ASSERT_TRUE(block.allocateBuffers(4, 256, 8));
    EXPECT_TRUE(block.ownsBuffers());
    EXPECT_EQ(block.numChannels(), 4u);
    EXPECT_EQ(block.frameCapacity(), 256u);
    for (uint32_t c = 0; c < 4; ++c) {
        float* channel = block.channel(c);
        ASSERT_NE(channel, nullptr);
        // The offset of 8 counts floats, so the aligned start lies 8 floats, or 32 bytes, before
        // the pointer that channel() returns.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(channel - 8) % 32, 0u);
        EXPECT_EQ(channel[255], 0.0f);
        EXPECT_TRUE(block.isChannelCleared(c));
        channel[255] = 1.0f; // the whole capacity is writable
    }
    EXPECT_EQ(block.channel(4), nullptr);
    block.freeBuffers();
    EXPECT_EQ(block.numChannels(), 0u);
    EXPECT_EQ(block.numFrames(), 0u);
    EXPECT_EQ(block.frameCapacity(), 0u);
    EXPECT_EQ(block.alignmentOffset(), 0u);
    EXPECT_EQ(block.channel(0), nullptr);
}

TEST(AudioBlockTest, ChannelsWithoutAllocationAreNotFreed)
{
    AudioBlock block;
    ASSERT_TRUE(block.allocateBuffers(2, 0, 4)); // only bare offsets
    block.freeBuffers(); // must not free the marks
    AudioBlock owner;
    ASSERT_TRUE(owner.allocateBuffers(2, 64)); // the destructor frees these
}

TEST(AudioBlockTest, SetupPointsAtForeignBuffersAndKeepsTheDisabledSet)
{
    float left[64] = {};
    float right[64] = {};
    float* channels[] = { left, right };
    AudioBlock block;
    block.setChannelDisabled(1, true);
    block.setup(channels, 2, 64);
    EXPECT_FALSE(block.ownsBuffers());
    EXPECT_EQ(block.channel(0), left);
    EXPECT_TRUE(block.isChannelDisabled(1));
    EXPECT_FALSE(block.isChannelDisabled(0));

    // The top two bits share the word with the count: numFrames() leaves them out, and
    // setNumFrames(64) changes the count but keeps them.
    block.setRawFrameCount(0xC0000000u | 128u);
    EXPECT_EQ(block.numFrames(), 128u);
    block.setNumFrames(64);
    EXPECT_EQ(block.rawFrameCount(), 0xC0000000u | 64u);

    left[3] = 0.5f;
    // The block cannot notice the write through the raw pointer above, so the test drops the
    // cleared mark itself.
    block.setChannelCleared(0, false);
    block.clear();
    EXPECT_EQ(left[3], 0.0f);
    EXPECT_TRUE(block.isChannelCleared(0));

    EXPECT_THROW(
        {
            try {
                // 512 is out of range. The text is checked in the handler and the exception thrown
                // on, because EXPECT_THROW has to see it leave the statement.
                block.setChannelDisabled(512, true);
            } catch (const std::out_of_range& e) {
                EXPECT_STREQ(e.what(), "bitset set argument out of range");
                throw;
            }
        },
        std::out_of_range);
}

} // namespace
