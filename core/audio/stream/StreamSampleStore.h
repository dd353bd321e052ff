#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zo::kesk {

// The samples of a stream engine's whole buffer pool in one zero-filled
// block. Mapped from the system in one piece, its pages are only resident
// once a buffer is first written, so an idle pool (400 buffers a deck,
// 7.9 MB) holds no memory, and the block goes back in one piece instead of
// hundreds of heap blocks each touched again to be freed. The system may
// back it with 2 MiB pages: a written buffer then makes its 2 MiB resident.
// A streamer makes its pool resident once it opens a file to read
// (makeResident): its first pass through the pool then takes no page
// faults while a deck plays.
class StreamSampleStore {
public:
    StreamSampleStore() = default;
    // Zero-filled; std::bad_alloc when the memory is not there.
    explicit StreamSampleStore(size_t samples);

    int32_t* data() { return m_samples.get(); }
    // Maps every page of the block (contents unchanged; safe while other
    // threads read it). False where the system cannot; the pages then come
    // as they are first written, as before.
    bool makeResident();

private:
    struct Release {
        Release() noexcept
            : bytes(0)
        {
        }
        explicit Release(size_t size) noexcept
            : bytes(size)
        {
        }
        void operator()(int32_t* samples) const;
        size_t bytes;
    };
    std::unique_ptr<int32_t, Release> m_samples;
};

} // namespace zo::kesk
