#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "core/audio/stream/StreamBlock.h"
#include "core/audio/stream/StreamSampleStore.h"

namespace {

// Resident pages of the range.
size_t residentPages(const void* start, size_t bytes)
{
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t first = reinterpret_cast<uintptr_t>(start) & ~(page - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(start) + bytes;
    std::vector<unsigned char> pages((end - first + page - 1) / page);
    if (::mincore(reinterpret_cast<void*>(first), end - first, pages.data()) != 0)
        return SIZE_MAX;
    size_t resident = 0;
    for (unsigned char p : pages)
        resident += p & 1u;
    return resident;
}

} // namespace

// A deck's pool of 400 buffers reads as silence and holds memory only where
// a buffer was written (a 4 KiB page, or a 2 MiB one where the system backs
// the pool with them): an idle engine costs no resident memory for it.
TEST(StreamSampleStore, ReadsAsZeroAndHoldsOnlyTheWrittenPages)
{
    const size_t samples = size_t { 400 } * 2 * zo::kesk::kStreamBufferFrames;
    zo::kesk::StreamSampleStore store(samples);
    int32_t* data = store.data();
    ASSERT_NE(data, nullptr);
    const size_t bytes = samples * sizeof(int32_t);
    EXPECT_LE(residentPages(data, bytes), 2u);
    data[samples / 2] = 7;
    const size_t pagesOfTwoMiB = (size_t { 2 } << 20) / static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    EXPECT_LE(residentPages(data, bytes), pagesOfTwoMiB + 2);
    EXPECT_EQ(data[0], 0);
    EXPECT_EQ(data[samples - 1], 0);
    EXPECT_EQ(data[samples / 2], 7);
}

// The system backs only whole, aligned 2 MiB spans with large pages, and a
// pool is used from its start: the block starts at such a boundary and
// ends at one, so that its first buffers do not fall into small pages.
// Made resident, every page is mapped and what was written stays.
TEST(StreamSampleStore, StartsOnALargePageAndBecomesResidentUnchanged)
{
    constexpr size_t kLargePage = size_t { 2 } << 20;
    const size_t samples = size_t { 400 } * 2 * zo::kesk::kStreamBufferFrames;
    zo::kesk::StreamSampleStore store(samples);
    int32_t* data = store.data();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % kLargePage, 0u);
    data[1] = 5;
    data[samples - 1] = -9;
    const size_t bytes = samples * sizeof(int32_t);
    const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    ASSERT_TRUE(store.makeResident());
    EXPECT_EQ(residentPages(data, bytes), (bytes + page - 1) / page);
    EXPECT_EQ(data[0], 0);
    EXPECT_EQ(data[1], 5);
    EXPECT_EQ(data[samples / 2], 0);
    EXPECT_EQ(data[samples - 1], -9);
}
