#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zo::kesk {

// The samples of a stream engine's whole buffer pool in one zero-filled
// block. Asked of the system in one piece, its pages are only resident once
// a buffer is first written, so an idle pool (400 buffers a deck, 7.9 MB)
// holds next to no memory, and the block goes back in one piece instead of
// hundreds of heap blocks each touched again to be freed.
class StreamSampleStore {
public:
    StreamSampleStore() = default;
    // Zero-filled; std::bad_alloc when the memory is not there.
    explicit StreamSampleStore(size_t samples);

    int32_t* data() { return m_samples.get(); }

private:
    struct Release {
        void operator()(int32_t* samples) const;
    };
    std::unique_ptr<int32_t, Release> m_samples;
};

} // namespace zo::kesk
