/*
 * Exercises the recursive mutex and the pooled allocator that supplies its blocks. A mutex takes a
 * slot from a shared pool on init() and gives it back on destroy(), so the mutex tests run between
 * Init_GP and Exit_GP. The allocator tests build their own pools to check slot sizes, chunk growth
 * and the return of emptied chunks. Elements are freed before their allocator is destroyed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <new>
#include <thread>
#include <vector>

#include "zolibs/gp/FourCharCode.h"
#include "zolibs/gp/Init_GP.h"
#include "zolibs/gp/Mutex.h"
#include "zolibs/gp/RegularAllocator.h"

using namespace ZO::GP;

namespace {

class MutexTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Init_GP(fourCharCode("KESK"), "KESK", 0x2030000, 71)); }
    // Shutting down after each test also lets the test without the fixture find the library
    // uninitialised, whatever order the tests run in.
    void TearDown() override { Exit_GP(); }
};

TEST_F(MutexTest, IsRecursiveAndExcludesOtherThreads)
{
    Mutex mutex;
    ASSERT_TRUE(mutex.init());
    EXPECT_TRUE(mutex.init()); // a second init keeps the block
    mutex.lock();
    // The same thread locks twice, so it takes two unlocks before the other thread can enter.
    mutex.lock();

    std::atomic<bool> entered { false };
    std::thread other([&] {
        mutex.lock();
        entered = true;
        mutex.unlock();
    });
    // Gives the other thread time to reach its lock(). On a slow machine it may not get there, but
    // then the check below still holds.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(entered.load());
    mutex.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered.load()); // still held once
    mutex.unlock();
    other.join();
    EXPECT_TRUE(entered.load());
    mutex.destroy();
    EXPECT_FALSE(mutex.isInitialised());
}

TEST(MutexWithoutLibraryTest, InitFailsBeforeInitGP)
{
    Mutex mutex;
    EXPECT_FALSE(mutex.init());
    mutex.lock(); // harmless on an empty handle
    mutex.unlock();
    mutex.destroy();
}

TEST_F(MutexTest, PoolGrowsByDoublingUpToTheLargestChunk)
{
    DA::RegularAllocator& pool = Mutex::pool();
    ASSERT_EQ(pool.chunkCount(), 1u);
    EXPECT_EQ(pool.chunkCapacity(0), 40u);
    // Integer division: a chunk holds only whole slots. If a slot took 64 bytes, the cap would be
    // 320 and the sizes 40, 80, 160, 320, 320, 320.
    const std::size_t cap = 20480 / pool.slotSize();
    EXPECT_EQ(pool.elementsPerChunk(), cap);

    // 40, 80, 160, then doubling until the 20480-byte cap.
    std::vector<std::size_t> expected;
    for (std::size_t count = 40; expected.size() < 6; count = std::min(count * 2, cap)) {
        expected.push_back(count);
    }
    std::size_t total = 0;
    for (std::size_t count : expected) {
        total += count;
    }

    // One mutex more than six full chunks hold, so the last init() has to open a seventh.
    std::vector<Mutex> mutexes(total + 1);
    std::size_t made = 0;
    for (std::size_t chunk = 0; chunk < expected.size(); ++chunk) {
        for (std::size_t i = 0; i < expected[chunk]; ++i) {
            ASSERT_TRUE(mutexes[made++].init());
        }
        // A new chunk is opened only when a slot is needed and none is free, so exactly filling
        // this one does not add the next.
        EXPECT_EQ(pool.chunkCount(), chunk + 1) << "after " << made << " mutexes";
        EXPECT_EQ(pool.chunkCapacity(chunk), expected[chunk]);
    }
    EXPECT_EQ(expected.back(), cap);
    ASSERT_TRUE(mutexes[made].init());
    EXPECT_EQ(pool.chunkCapacity(expected.size()), cap);
    for (Mutex& mutex : mutexes) {
        mutex.destroy();
    }
    // Only the first chunk stays once every mutex is gone.
    EXPECT_EQ(pool.chunkCount(), 1u);
}

// A heap allocator that counts the chunks it hands out and takes back.
class CountingAllocator : public DA::RegularAllocator {
public:
    int allocated = 0;
    int freed = 0;

protected:
    // Both overrides count and then forward to the base, so memory is still obtained and released
    // in the usual way.
    void* allocateChunk(std::size_t size) override
    {
        ++allocated;
        return DA::RegularAllocator::allocateChunk(size);
    }
    void freeChunk(void* chunk) override
    {
        ++freed;
        DA::RegularAllocator::freeChunk(chunk);
    }
};

TEST(RegularAllocatorTest, GivesBackAnEmptiedChunkOtherThanTheFirst)
{
    CountingAllocator allocator;
    // Elements of 16 bytes, 4 in the first chunk. The fifth allocation opens a chunk of 8, and the
    // one after that would hold 16.
    ASSERT_TRUE(allocator.init(16, 4, 0, 0));
    EXPECT_EQ(allocator.slotSize(), 24u);
    std::vector<void*> first;
    for (int i = 0; i < 4; ++i) {
        first.push_back(allocator.allocate());
    }
    void* second = allocator.allocate();
    ASSERT_EQ(allocator.chunkCount(), 2u);
    EXPECT_EQ(allocator.chunkCapacity(1), 8u);
    EXPECT_EQ(allocator.nextChunkCount(), 16u);

    allocator.free(second);
    EXPECT_EQ(allocator.chunkCount(), 1u);
    EXPECT_EQ(allocator.freed, 1);
    EXPECT_EQ(allocator.nextChunkCount(), 8u); // falls back to the size given back

    for (void* element : first) {
        allocator.free(element);
    }
    EXPECT_EQ(allocator.chunkCount(), 1u); // the first chunk stays
    EXPECT_EQ(allocator.chunkUsed(0), 0u);

    // A slot handed back is handed out again, last freed first.
    void* again = allocator.allocate();
    // The elements were freed in the order they were obtained, so the last of them is on top of
    // the free slots.
    EXPECT_EQ(again, first.back());
    allocator.free(again);
    allocator.destroy();
    // Two chunks were obtained. The second went back when it emptied, and destroy() returns the
    // first.
    EXPECT_EQ(allocator.allocated, allocator.freed);
}

TEST(RegularAllocatorTest, HandsOutTheLastSlotFirstAndKeepsSlotsApart)
{
    DA::RegularAllocator allocator;
    ASSERT_TRUE(allocator.init(8, 3, 0, 0));
    auto* a = static_cast<unsigned char*>(allocator.allocate());
    auto* b = static_cast<unsigned char*>(allocator.allocate());
    auto* c = static_cast<unsigned char*>(allocator.allocate());
    // An 8-byte element takes a 16-byte slot, and addresses fall from one allocation to the next.
    EXPECT_EQ(a - b, 16);
    EXPECT_EQ(b - c, 16);
    allocator.free(a);
    allocator.free(b);
    allocator.free(c);
    allocator.destroy();
}

TEST(RegularAllocatorTest, SingleChunkFlagRefusesToGrow)
{
    DA::RegularAllocator allocator;
    // Room for two elements and no growth, so the third request throws instead of opening a chunk.
    ASSERT_TRUE(allocator.init(8, 2, 0, DA::RegularAllocator::kSingleChunk));
    void* a = allocator.allocate();
    void* b = allocator.allocate();
    EXPECT_THROW(allocator.allocate(), std::bad_alloc);
    allocator.free(a);
    allocator.free(b);
    allocator.destroy();
}

TEST(RegularAllocatorTest, AlignedSlotsGive32ByteAlignedElements)
{
    DA::RegularAllocator allocator;
    ASSERT_TRUE(allocator.init(40, 5, 0, DA::RegularAllocator::kAlign32));
    // 96 is a multiple of 32, so once one element in a chunk is aligned, its neighbours are too.
    EXPECT_EQ(allocator.slotSize(), 96u);
    std::vector<void*> elements;
    // Twelve elements overflow the first chunk of 5, so the alignment of a later chunk is checked
    // as well.
    for (int i = 0; i < 12; ++i) {
        elements.push_back(allocator.allocate());
        EXPECT_EQ(reinterpret_cast<uintptr_t>(elements.back()) % 32, 0u);
    }
    for (void* element : elements) {
        allocator.free(element);
    }
    allocator.destroy();
}

TEST(RegularAllocatorTest, LargestChunkCapsTheCountAndHoldsAtLeastOne)
{
    DA::RegularAllocator allocator;
    ASSERT_TRUE(allocator.init(100, 4, 50, 0));
    // Not even one 100-byte element fits in 50 bytes, so the limit is raised to one element, and
    // the 4 asked for are cut to that.
    EXPECT_EQ(allocator.elementsPerChunk(), 1u);
    EXPECT_EQ(allocator.nextChunkCount(), 1u);
    allocator.destroy();
}

} // namespace
